#pragma once
// Rounding as the system defines it: round is half to even (the processor's
// default mode); trunc, div and mod cut toward zero.

#include <cmath>
#include <cstdint>

namespace platform {

// Round half to even, as Pascal's Round in the default rounding mode.
inline int64_t Round(long double x) { return static_cast<int64_t>(std::llrint(x)); }
inline int64_t Round(double x) { return static_cast<int64_t>(std::llrint(x)); }
inline int64_t Round(float x) { return static_cast<int64_t>(std::llrint(x)); }
inline int32_t Round32(double x) { return static_cast<int32_t>(std::lrint(x)); }

inline int64_t Trunc(double x) { return static_cast<int64_t>(x); }
inline int64_t Trunc(long double x) { return static_cast<int64_t>(x); }

inline double Frac(double x) { return x - std::trunc(x); }

// Non-negative modulo, for tables that wrap.
inline int64_t PosMod(int64_t a, int64_t m) { int64_t r = a % m; return r < 0 ? r + m : r; }

template <typename T> inline T Clamp(T v, T lo, T hi) { return v < lo ? lo : (v > hi ? hi : v); }

inline uint8_t ClampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Lab bytes: L8 = round(L * 2.55), a8 = round(a + 128), b8 = round(b + 128).
// The product is taken in extended precision, so L = 50 gives 128.
inline int LabLToByteRounded(long double L) { return static_cast<int>(std::llrint(L * 2.55L)); }

} // namespace platform
