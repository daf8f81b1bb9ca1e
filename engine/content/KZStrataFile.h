#pragma once

#include <QFile>

#include <cstdint>
#include <cstdio>

// The minimal random-access file the engine reads its content through.
class KZStrataFile {
public:
    virtual ~KZStrataFile();
    virtual std::uint32_t size() = 0;
    // Absolute position; false on failure, always for negative positions.
    virtual bool seek(std::int32_t position) = 0;
    // Reads up to count bytes at the current position; answers how many arrived.
    virtual int read(std::uint8_t* buffer, int count) = 0;
};

// A bank's own file, read through the runtime's buffered streams.
class KZStrataFile_stdio : public KZStrataFile {
public:
    // Null when the file cannot be opened or is empty.
    static KZStrataFile_stdio* open(const char* path);
    ~KZStrataFile_stdio() override;
    KZStrataFile_stdio(const KZStrataFile_stdio&) = delete;
    KZStrataFile_stdio& operator=(const KZStrataFile_stdio&) = delete;

    std::uint32_t size() override;
    bool seek(std::int32_t position) override;
    int read(std::uint8_t* buffer, int count) override;

private:
    KZStrataFile_stdio(std::FILE* handle, std::uint32_t size);

    std::FILE* m_handle;
    std::uint32_t m_size;
};

// The content archive, read through Qt. The creator opens file() read-only
// before handing the object to KZStrataContent::open.
class KZStrataFile_QFile : public KZStrataFile {
public:
    explicit KZStrataFile_QFile(const QString& path);
    ~KZStrataFile_QFile() override;

    QFile& file() { return m_file; }

    std::uint32_t size() override;
    bool seek(std::int32_t position) override;
    int read(std::uint8_t* buffer, int count) override;

private:
    QFile m_file;
};
