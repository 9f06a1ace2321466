#pragma once
// The one random generator of the system, with the classic Pascal semantics:
//   RandSeed := RandSeed * 134775813 + 1 (mod 2^32)
//   Random(N) = (uint64(RandSeed) * N) >> 32, Random(0) = 0
//   Random    = RandSeed / 2^32 (a float in [0, 1))
// Tests set RandSeed; Randomize seeds it from the clock.

#include <cstdint>

namespace platform {

extern uint32_t RandSeed;

inline uint32_t NextRandSeed()
{
    RandSeed = RandSeed * 134775813u + 1u;
    return RandSeed;
}

// An integer in [0, n) for n > 0; 0 for n <= 0 (the seed still advances).
inline int32_t Random(int32_t n)
{
    uint32_t s = NextRandSeed();
    if (n <= 0)
        return 0;
    return static_cast<int32_t>((static_cast<uint64_t>(s) * static_cast<uint32_t>(n)) >> 32);
}

// An extended value in [0, 1).
inline double RandomFloat()
{
    uint32_t s = NextRandSeed();
    return static_cast<double>(s) * (1.0 / 4294967296.0);
}

void Randomize();

} // namespace platform
