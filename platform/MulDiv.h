#pragma once
// MulDiv: a * b / c with a 64-bit intermediate product, rounded to the nearest
// integer with halves away from zero. -1 when c is 0 or when the result does
// not fit in 32 bits (so -1 is also an ordinary result: callers that care
// check the divisor themselves).

#include <cstdint>

namespace platform {

int32_t MulDiv(int32_t a, int32_t b, int32_t c);

} // namespace platform
