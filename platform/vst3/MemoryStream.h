/*
 * Keeps bytes in a vector with one position that read, write, seek and tell share, so reading back
 * what was just written needs a seek to the start first. The position may lie past the end: a read
 * there delivers 0 bytes, and only a write extends the vector.
 */
#pragma once

// A growable in-memory IBStream for state chunks. Header-only: hosts use it too.

#include "platform/vst3/FObject.h"
#include "platform/vst3/Stream.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

namespace vst3 {

class MemoryStream : public FObject, public IBStream {
public:
    MemoryStream() = default;
    MemoryStream(const void* data, std::size_t size)
        : m_bytes(static_cast<const char*>(data), static_cast<const char*>(data) + size)
    { }

    tresult queryInterface(const TUID queriedIid, void** obj) override
    {
        return answerInterfaces<IBStream>(this, queriedIid, obj);
    }
    VST3_REFCOUNT_METHODS

    // A read past the end delivers what is there and still answers kResultOk.
    tresult read(void* buffer, int32 numBytes, int32* numBytesRead = nullptr) override
    {
        // Set before the checks, so that a refused call also reports 0 bytes.
        if (numBytesRead)
            *numBytesRead = 0;
        if (numBytes < 0 || (numBytes > 0 && !buffer))
            return kInvalidArgument;
        // After a seek past the end the unsigned difference would wrap, hence the test. With 10
        // bytes, position 8 and numBytes 5, available and n are both 2.
        const std::size_t available = m_position < m_bytes.size() ? m_bytes.size() - m_position : 0;
        const std::size_t n = std::min(available, static_cast<std::size_t>(numBytes));
        if (n > 0)
            std::memcpy(buffer, m_bytes.data() + m_position, n);
        m_position += n;
        if (numBytesRead)
            *numBytesRead = static_cast<int32>(n);
        return kResultOk;
    }

    // Writing beyond the end fills the gap with zeros.
    tresult write(void* buffer, int32 numBytes, int32* numBytesWritten = nullptr) override
    {
        if (numBytesWritten)
            *numBytesWritten = 0;
        if (numBytes < 0 || (numBytes > 0 && !buffer))
            return kInvalidArgument;
        const std::size_t n = static_cast<std::size_t>(numBytes);
        // Only grows, so overwriting in the middle keeps the tail. With 4 bytes, position 6 and n
        // 2, the size becomes 8 and bytes 4 and 5 are zero.
        if (m_bytes.size() < m_position + n)
            m_bytes.resize(m_position + n);
        if (n > 0)
            std::memcpy(m_bytes.data() + m_position, buffer, n);
        m_position += n;
        if (numBytesWritten)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult seek(int64 pos, int32 mode, int64* result = nullptr) override
    {
        int64 base;
        switch (mode) {
        case kIBSeekSet:
            base = 0;
            break;
        case kIBSeekCur:
            base = static_cast<int64>(m_position);
            break;
        case kIBSeekEnd:
            base = static_cast<int64>(m_bytes.size());
            break;
        default:
            return kInvalidArgument;
        }
        // The upper limit is tested by subtraction, because base + pos could overflow for a huge
        // pos. Moving by -3 from position 2 would give -1 and is refused; a refused seek leaves
        // the position unchanged.
        if ((pos < 0 && base + pos < 0) || (pos > 0 && pos > kMaxSize - base))
            return kInvalidArgument;
        m_position = static_cast<std::size_t>(base + pos);
        if (result)
            *result = static_cast<int64>(m_position);
        return kResultOk;
    }

    tresult tell(int64* pos) override
    {
        if (!pos)
            return kInvalidArgument;
        *pos = static_cast<int64>(m_position);
        return kResultOk;
    }

    const std::vector<char>& bytes() const { return m_bytes; }
    std::size_t size() const { return m_bytes.size(); }
    std::size_t position() const { return m_position; }

private:
    // Positions stay within what a 32-bit write count can still extend.
    static constexpr int64 kMaxSize = std::numeric_limits<int32>::max();

    std::vector<char> m_bytes;
    std::size_t m_position = 0;
};

} // namespace vst3
