#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace imaging {
class TZDataBitMap;
}

namespace bridgetest {

// A data bitmap; colours (0x00RRGGBB) become its colour table.
std::shared_ptr<imaging::TZDataBitMap> MakeBitmap(int w, int h, int channels, int type, bool topDown,
                                                  const std::vector<uint32_t>& colours = {});
uint8_t* DataRow(imaging::TZDataBitMap* d, int y);
void Select(imaging::TZDataBitMap* d, int l, int t, int r, int b);

} // namespace bridgetest
