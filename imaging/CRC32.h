#pragma once
// Table-driven CRC-32 over the reflected polynomial 0xEDB88320, as the system
// stores it: the register starts at 0 and is not inverted at the end, so the
// value differs from the common CRC-32 ("123456789" gives 0x2DFD2D88, the empty
// buffer 0).

#include <cstddef>
#include <cstdint>

namespace imaging {

uint32_t ComputeCRC32(const void* Buffer, size_t Length);

} // namespace imaging
