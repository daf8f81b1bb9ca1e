#pragma once

#include "engine/content/KZStrataFile.h"

#include <cstdint>
#include <vector>

namespace ormel2test {

// An engine file over bytes in memory. When deleted it sets *deleted, so that
// tests can see who deleted it; reads and seeks are counted.
class MemoryStrataFile : public KZStrataFile {
public:
    explicit MemoryStrataFile(std::vector<char> bytes, bool* deleted = nullptr);
    MemoryStrataFile(const std::uint8_t* data, std::size_t size);
    ~MemoryStrataFile() override;

    std::uint32_t size() override;
    bool seek(std::int32_t position) override;
    int read(std::uint8_t* buffer, int count) override;

    int reads() const { return m_reads; }

private:
    std::vector<char> m_bytes;
    std::size_t m_position = 0;
    bool* m_deleted;
    int m_reads = 0;
};

} // namespace ormel2test
