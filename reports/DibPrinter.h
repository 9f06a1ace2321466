#pragma once
// The DIB printer: prints the pixels of a device-independent bitmap (as a
// bitmap file stores them) onto a print job's painter, stretched into a device
// rectangle and clipped, in bands with a progress callback or in one call.
//
// Results: DibPrinted (1), DibNothing (0: the rectangles do not meet),
// DibBadParameter (−1), DibAllocFailed (−2), DibReadFailed (−3: the pixels
// given are shorter than the picture), DibWriteFailed (−4), DibStopped (−5:
// the callback said stop).
//
// Painter coordinates are device pixels; the pixels go to the device as they
// are (device RGB), drawn losslessly. GUI thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

class QPainter;

namespace reports {

enum : int32_t {
    DibPrinted = 1,
    DibNothing = 0,
    DibBadParameter = -1,
    DibAllocFailed = -2,
    DibReadFailed = -3,
    DibWriteFailed = -4,
    DibStopped = -5,
};

// The picture the pixels belong to.
struct TDibInfo {
    int32_t Width = 0;
    int32_t Height = 0;              // negative: rows top-down
    uint16_t BitCount = 32;          // 1, 4, 8, 16 (5-5-5), 24 or 32
    std::vector<uint32_t> Palette;   // 0x00RRGGBB entries of the colour table (1 to 8 bits)
};

// Each source pixel is sent as X × Y device pixels (1, 1: off); start 1, 1.
void SetPixelReplication(int32_t X, int32_t Y);
// Banded output (smaller bands); start off.
void SetBandOutput(bool On);
int32_t PixelReplicationX();
int32_t PixelReplicationY();
bool BandOutput();
// Rows of a band of device pixels (the banded output's are smaller).
int32_t DibBandRows();

// Progress of a banded print; false stops it.
using TDibProgress = bool (*)(int64_t Done, int64_t Total, void* Data);

// Stretches (SrcX, SrcY, SrcWidth, SrcHeight) of the picture, rows counted
// from the top, onto the device rectangle (DestX, DestY, DestWidth,
// DestHeight), clipped to (ClipLeft, ClipTop, ClipRight, ClipBottom).
// Bits holds BitsBytes bytes of rows as a bitmap file stores them (padded to
// 4 bytes). ForceBackground first fills the clipped rectangle white. Unless
// Direct, the picture goes in bands and Callback (when given) hears after each
// one.
int32_t PrintDibToDevice(QPainter& DC, int32_t DestX, int32_t DestY, int32_t DestWidth, int32_t DestHeight,
                         int32_t SrcX, int32_t SrcY, int32_t SrcWidth, int32_t SrcHeight, const TDibInfo& Info,
                         const uint8_t* Bits, size_t BitsBytes, bool ForceBackground, bool UsePalette,
                         int32_t ClipLeft, int32_t ClipTop, int32_t ClipRight, int32_t ClipBottom,
                         TDibProgress Callback, void* CallbackData, bool Direct);
// The whole picture onto (X, Y, Width, Height), clipped to the painter's
// device.
int32_t PrintWholeDibToDevice(QPainter& DC, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                              const TDibInfo& Info, const uint8_t* Bits, size_t BitsBytes, bool Direct);

} // namespace reports
