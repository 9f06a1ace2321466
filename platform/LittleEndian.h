#pragma once
// Little-endian fields in byte buffers (file headers, mapped images, resource
// blocks), read and written a byte at a time: no alignment needed.

#include <cstdint>

namespace platform {

inline uint16_t PeekU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t PeekU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t PeekI32(const uint8_t* p) { return static_cast<int32_t>(PeekU32(p)); }
inline void PokeU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PokeU32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline void PokeI32(uint8_t* p, int32_t v) { PokeU32(p, static_cast<uint32_t>(v)); }

} // namespace platform
