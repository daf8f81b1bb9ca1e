#pragma once

#include <cstdint>
#include <cstring>

// Little-endian fields of the content archive and its bank files, read from
// bytes of any alignment. Zones and sample data are used in place, so the
// engine only builds for little-endian machines.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "content files are read in place as little-endian");

namespace strata {

inline std::uint16_t readU16(const std::uint8_t* p)
{
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline std::uint32_t readU32(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline std::int32_t readI32(const std::uint8_t* p)
{
    std::int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace strata
