/*
 * Serves a byte vector through the engine's file interface: seek sets one shared position, read
 * copies from there and advances it.
 */
#include "tools/common/MemoryStrataFile.h"

#include <algorithm>
#include <cstring>

namespace ormel2test {

MemoryStrataFile::MemoryStrataFile(std::vector<char> bytes, bool* deleted)
    : m_bytes(std::move(bytes))
    , m_deleted(deleted)
{
    // The flag is cleared here and set in the destructor, so it must outlive this object.
    if (m_deleted)
        *m_deleted = false;
}

MemoryStrataFile::MemoryStrataFile(const std::uint8_t* data, std::size_t size)
    : m_bytes(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size)
    , m_deleted(nullptr)
{ }

MemoryStrataFile::~MemoryStrataFile()
{
    if (m_deleted)
        *m_deleted = true;
}

std::uint32_t MemoryStrataFile::size()
{
    return static_cast<std::uint32_t>(m_bytes.size());
}

bool MemoryStrataFile::seek(std::int32_t position)
{
    // A position past the end is accepted; the next read there returns 0.
    if (position < 0)
        return false;
    m_position = static_cast<std::size_t>(position);
    return true;
}

int MemoryStrataFile::read(std::uint8_t* buffer, int count)
{
    // Counted before the checks, so a read that returns nothing counts too.
    ++m_reads;
    if (!buffer || count <= 0 || m_position >= m_bytes.size())
        return 0;
    const std::size_t n = std::min(m_bytes.size() - m_position, static_cast<std::size_t>(count));
    std::memcpy(buffer, m_bytes.data() + m_position, n);
    m_position += n;
    return static_cast<int>(n);
}

} // namespace ormel2test
