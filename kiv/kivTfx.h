#pragma once

#include "kiv/FourCC.h"
#include "kiv/refcounted.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Settings files (".tfx"): a sequence of chunks, each behind a 56-byte header
// naming vendor and product. The chunk 'elck' carries the parameter values.

class kivTfxData : public kiv::refcounted {
public:
    static constexpr std::uint32_t kValuesTag = kiv::fourCC("elck");

    kivTfxData() = default;

    // The payload of a tag; an empty one is inserted when the tag is missing.
    std::vector<char>& chunk(const int& tag);
    bool hasChunk(int tag) const { return m_chunks.count(tag) != 0; }
    const std::map<std::int32_t, std::vector<char>>& chunks() const { return m_chunks; }

    // Encodes the value list as the chunk 'elck', replacing an existing one.
    void storeValues();
    // Decodes the chunk 'elck' into the value list; a damaged entry ends the list.
    void loadValues();

    std::vector<float>& values() { return m_values; }
    const std::vector<float>& values() const { return m_values; }

private:
    std::map<std::int32_t, std::vector<char>> m_chunks;
    std::vector<float> m_values;
};

class kivTfxReader : public kiv::refcounted {
public:
    explicit kivTfxReader(std::uint32_t productId);

    // A new contents object with count 0: the caller owns it and takes the
    // first reference (kiv::ref_ptr does). Null when the file cannot be opened
    // or is malformed (a chunk size below the header, past the end of the file,
    // or a file ending inside a header); *error then says why.
    kivTfxData* read(const char* path, std::string* error = nullptr);

private:
    std::uint32_t m_vendorId;
    std::uint32_t m_productId;
};

class kivTfxWriter : public kiv::refcounted {
public:
    explicit kivTfxWriter(std::uint32_t productId);

    // False when the file cannot be opened for writing (nothing is written then).
    bool write(kivTfxData* data, const char* path);
    void writeChunk(std::uint32_t tag, kivTfxData* data, std::FILE* file);

private:
    std::uint32_t m_vendorId;
    std::uint32_t m_productId;
};
