#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace ormel2test {

// A file written whole or not at all: the bytes go to a new file beside the
// target, which takes the target's name only once every byte is written. A
// failed or abandoned write leaves the target as it was and nothing beside it.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Makes the new file beside path. False with a message when path names
    // something that is not a regular file (a folder, a FIFO, a device) or
    // its folder takes no new file.
    bool open(const std::string& path, std::string& error);
    // False once any write failed; later writes do nothing.
    bool write(const void* data, std::size_t size);
    // Writes out, closes and renames the new file onto the target. False
    // with a message (the new file is removed then).
    bool commit(std::string& error);
    // Removes the new file; the target stays as it was.
    void discard();

    const std::string& path() const { return m_path; }
    // What made the last write fail, as a message.
    std::string failure() const;

private:
    std::string m_path;
    std::string m_partial;
    std::FILE* m_file = nullptr;
    int m_writeError = 0;
};

// False with a message when path names something that is there but is no
// regular file: opening a FIFO waits for a writer, a folder reads as nothing.
bool isRegularFileOrMissing(const std::string& path, std::string& error);

} // namespace ormel2test
