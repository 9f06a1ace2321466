// Data bitmaps for the pixel-view tests, made where the mapped bitmaps'
// headers can be seen (the view header names its pixel formats alike).

#include "bridge_factory.h"

#include "imaging/ZDataBitmap.h"

namespace bridgetest {

std::shared_ptr<imaging::TZDataBitMap> MakeBitmap(int w, int h, int channels, int type, bool topDown,
                                                  const std::vector<uint32_t>& colours)
{
    imaging::TPalArray pal;
    for (uint32_t c : colours)
        pal.push_back(imaging::TPalEntry{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
    auto d = std::shared_ptr<imaging::TZDataBitMap>(new imaging::TZDataBitMap);
    d->CreateData(w, h, channels, uint8_t(type), topDown, pal);
    return d;
}

uint8_t* DataRow(imaging::TZDataBitMap* d, int y) { return d->Rows()[size_t(y)]; }

void Select(imaging::TZDataBitMap* d, int l, int t, int r, int b) { d->SelectSubRect(imaging::TRect{l, t, r, b}); }

} // namespace bridgetest
