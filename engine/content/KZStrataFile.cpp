/*
 * Puts one small read interface over two backends, C streams and QFile. Sizes are clamped to 32
 * bits, and a read with a null buffer or no count answers 0 bytes in both, so callers can treat
 * them alike and must compare the answered count with the one they asked for.
 */
#include "engine/content/KZStrataFile.h"

#include <cstdint>
#include <limits>

KZStrataFile::~KZStrataFile() = default;

namespace {

// Sizes beyond 32 bits are reported as the largest size; no reader seeks there.
std::uint32_t clampSize(long long size)
{
    if (size <= 0)
        return 0;
    // A file of 5 GiB is reported as 4294967295 bytes instead of wrapping to 1 GiB.
    if (static_cast<unsigned long long>(size) > std::numeric_limits<std::uint32_t>::max())
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(size);
}

} // namespace

KZStrataFile_stdio::KZStrataFile_stdio(std::FILE* handle, std::uint32_t size)
    : m_handle(handle)
    , m_size(size)
{ }

KZStrataFile_stdio* KZStrataFile_stdio::open(const char* path)
{
    if (!path || !*path)
        return nullptr;
    std::FILE* handle = std::fopen(path, "rb");
    if (!handle)
        return nullptr;
    // Stays -1 when the seek to the end fails, and ftell answers -1 on error, so the one test
    // below rejects failures as well as empty files.
    long size = -1;
    if (std::fseek(handle, 0, SEEK_END) == 0)
        size = std::ftell(handle);
    if (size <= 0 || std::fseek(handle, 0, SEEK_SET) != 0) {
        std::fclose(handle);
        return nullptr;
    }
    // The new object owns handle from here on and closes it in its destructor.
    return new KZStrataFile_stdio(handle, clampSize(size));
}

KZStrataFile_stdio::~KZStrataFile_stdio()
{
    if (m_handle)
        std::fclose(m_handle);
}

std::uint32_t KZStrataFile_stdio::size()
{
    return m_size;
}

bool KZStrataFile_stdio::seek(std::int32_t position)
{
    if (position < 0)
        return false;
    return std::fseek(m_handle, position, SEEK_SET) == 0;
}

int KZStrataFile_stdio::read(std::uint8_t* buffer, int count)
{
    if (!buffer || count <= 0)
        return 0;
    return static_cast<int>(std::fread(buffer, 1, static_cast<std::size_t>(count), m_handle));
}

KZStrataFile_QFile::KZStrataFile_QFile(const QString& path)
    : m_file(path)
{ }

KZStrataFile_QFile::~KZStrataFile_QFile()
{
    m_file.close();
}

std::uint32_t KZStrataFile_QFile::size()
{
    return clampSize(m_file.size());
}

bool KZStrataFile_QFile::seek(std::int32_t position)
{
    if (position < 0)
        return false;
    return m_file.seek(position);
}

int KZStrataFile_QFile::read(std::uint8_t* buffer, int count)
{
    if (!buffer || count <= 0)
        return 0;
    const qint64 n = m_file.read(reinterpret_cast<char*>(buffer), count);
    // QFile answers -1 on error; that becomes 0 here, so a caller cannot tell an error from the
    // end of the file.
    return n > 0 ? static_cast<int>(n) : 0;
}
