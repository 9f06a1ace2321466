#pragma once
// The 10-byte extended-precision number of the x87 (64-bit significand with an
// explicit integer bit, 15-bit biased exponent, sign), as it is stored in the
// system's binary files: little-endian, exactly 10 bytes.
//
// The codec works on the bits, never by casting a long double, so that it gives
// the same bytes on every machine.

#include <cstdint>

namespace platform {

constexpr int ExtendedSize = 10;

// Exact: every double (zeros, subnormals, infinities, NaNs) has an extended
// form. NaNs keep their sign and payload bits.
void DoubleToExtended(double value, uint8_t out[ExtendedSize]);

// Rounds the 64-bit significand to the nearest double, ties to even; values
// beyond the range of a double become infinities, values below it zeros.
// The encodings the x87 itself refuses (an exponent with a clear integer bit,
// pseudo-infinities and pseudo-NaNs) read as a quiet NaN, as the processor
// loads them.
double ExtendedToDouble(const uint8_t in[ExtendedSize]);

// The same on long double. Where long double holds 64 significant bits (x86),
// both directions are exact for every finite value of either type.
void LongDoubleToExtended(long double value, uint8_t out[ExtendedSize]);
long double ExtendedToLongDouble(const uint8_t in[ExtendedSize]);

class TStream;
// Stream helpers: ReadExtended raises EReadError on a short read.
long double ReadExtended(TStream& stream);
void WriteExtended(TStream& stream, long double value);

} // namespace platform
