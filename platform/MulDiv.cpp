/*
 * Computes a * b / c through a 64-bit product and rounds halves away from zero by dividing the
 * magnitude, so MulDiv(5, 1, 2) gives 3 and MulDiv(-5, 1, 2) gives -3.
 */
#include "platform/MulDiv.h"

#include <cstdlib>

namespace platform {

int32_t MulDiv(int32_t a, int32_t b, int32_t c)
{
    if (c == 0)
        return -1;
    const int64_t p = int64_t(a) * int64_t(b);
    const int64_t d = c < 0 ? -int64_t(c) : int64_t(c);
    // |p| <= 2^62, so adding half the divisor cannot overflow.
    const uint64_t ap = p < 0 ? uint64_t(0) - uint64_t(p) : uint64_t(p);
    const uint64_t q = (ap + uint64_t(d) / 2) / uint64_t(d);
    const bool negative = (p < 0) != (c < 0);
    if (negative) {
        // A negative result may reach one past INT32_MAX, because INT32_MIN is representable.
        if (q > uint64_t(INT32_MAX) + 1)
            return -1;
        return int32_t(-int64_t(q));
    }
    if (q > uint64_t(INT32_MAX))
        return -1;
    return int32_t(q);
}

} // namespace platform
