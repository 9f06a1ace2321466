// Conversions, copies, stretches and rotations of whatever picture a BMP
// holds (any masks, colour-table size, row order), into and out of every
// format; and the 32-bit routines and resampling on it.

#include "imaging/Dib.h"
#include "imaging/Dib32.h"
#include "imaging/DibResample.h"

#include <cstddef>
#include <cstdint>

using namespace imaging;

namespace {

void MakeTarget(TDibImage& d, int i, int w, int h)
{
    static const uint32_t bits[] = {1, 4, 8, 16, 16, 24, 32, 32};
    uint32_t comp = (i == 4 || i == 7) ? BI_BITFIELDS : BI_RGB;
    uint32_t colours = bits[i] <= 8 ? (1u << bits[i]) : 0;
    if (d.NewImage(w, (i & 1) ? -h : h, bits[i], comp, colours, 0, false, nullptr))
        d.SetDefaultMasks();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    // The first bytes steer the offsets; the rest is the BMP.
    int32_t sx = int8_t(data[0]), sy = int8_t(data[1]), dx = int8_t(data[2]), dy = int8_t(data[3]);
    int32_t sw = data[4] % 40, sh = data[5] % 40, dw = data[6] % 40 + 1, dh = data[7] % 40 + 1;
    TDibImage src;
    if (!src.LoadFromMemory(data + 8, size - 8))
        return 0;
    // Only for time: the rotations and copies below walk every pixel.
    if (int64_t(src.GetWidth()) * src.GetHeight() > (int64_t(1) << 22))
        return 0;
    for (int i = 0; i < 8; ++i) {
        TDibImage t;
        MakeTarget(t, i, dw, dh);
        t.CopyRect(&src, sx, sy, dx, dy, sw, sh);
        t.StretchRect(&src, sx, sy, sw, sh, dx, dy, dw + 3, dh + 2);
        src.CopyRect(&t, dx, dy, sx, sy, dw, dh);
        src.StretchRect(&t, 0, 0, dw, dh, sx, sy, sw, sh);
    }
    src.Rotate90();
    src.Rotate180();
    src.Rotate270();
    TDibImage s32, d32, idx;
    if (NewDib32(&s32, dw, dh) && NewDib32(&d32, 23, 19) && NewDib16(&idx, 23, 19)) {
        s32.CopyRect(&src, 0, 0, 0, 0, dw, dh);
        TDibImage* ip = &idx;
        BltDibToDib32Fast(&d32, &s32, sx, sy, dx, dy, sw, sh);
        TransBltDibToDib32FastAlphaIndex(&d32, &s32, sx, sy, dx, dy, sw, sh, 7, 9, ip);
        StretchBltDibToDib32Fast(&d32, &s32, sx, sy, sw, sh, dx, dy, dw, dh);
        TransStretchBltDibToDib32FastAlphaIndex(&d32, &s32, sx, sy, sw, sh, dx, dy, dw, dh, 7, 9, ip);
        DrawLineDib32(&d32, sx, sy, dx * 3, dy * 3, 0xFFFFFFFF);
        FillRectDib32Clipped(&d32, sx, sy, dx, dy, 1);
        ResampleDib(&s32, &d32, Lanczos3Filter, 3.0f);
    }
    return 0;
}
