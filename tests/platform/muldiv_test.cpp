#include "platform/MulDiv.h"

#include <gtest/gtest.h>

#include <climits>

using platform::MulDiv;

// The documented behaviour of the Windows service: a 64-bit product, the
// quotient rounded to the nearest integer with halves away from zero, -1 for a
// zero divisor or a result beyond 32 bits.
TEST(MulDiv, RoundsHalvesAwayFromZeroAndReportsOverflow)
{
    struct {
        int32_t a, b, c, r;
    } cases[] = {
        {1, 1, 2, 1},    {-1, 1, 2, -1},  {1, -1, 2, -1}, {-1, -1, 2, 1}, {1, 1, -2, -1},
        {3, 1, 2, 2},    {5, 1, 2, 3},    {7, 1, -2, -4}, {1, 1, 3, 0},   {2, 1, 3, 1},
        {-2, 1, 3, -1},  {12, 1024, 144, 85},             {128, 1024, 256, 512},
        {0, 5, 7, 0},    {5, 0, 0, -1},   {INT32_MAX, 2, 1, -1},          {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
        {INT32_MIN, 1, 1, INT32_MIN},     {INT32_MIN, -1, 1, -1},         {65536, 65536, 65536, 65536},
        {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},     {1000000, 1000000, 3, -1},
    };
    for (const auto& t : cases)
        EXPECT_EQ(MulDiv(t.a, t.b, t.c), t.r) << t.a << " * " << t.b << " / " << t.c;
}
