/*
 * Converts the rows of a device-independent bitmap, as a bitmap file stores them, into 32-bit
 * images and paints them stretched onto a painter. Three file-scope switches (pixel replication in
 * X and Y, and banded output) are set through the setters and read by PrintDibToDevice on every
 * call. PrintDibToDevice checks the picture and its byte count and intersects the destination with
 * the clip. Then, for each band of device rows, it decodes only the source rows under that band,
 * shrinks them when replication is on, and draws them clipped to the band. PrintWholeDibToDevice
 * passes the whole picture, with the device's own bounds as the clip.
 */
#include "reports/DibPrinter.h"

#include <QImage>
#include <QPainter>
#include <QPaintDevice>

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace reports {

namespace {

// Both factors stay at least 1, because SetPixelReplication clamps them; the draw loop divides by
// them.
int32_t replicationX = 1;
int32_t replicationY = 1;
// When on, DibBandRows gives bands of 128 device rows instead of 512.
bool bandOutput = false;

// Bits per row rounded up to whole 32-bit words. Example: width 10 at 24 bits is 240 bits; (240 +
// 31) / 32 = 8 words, which is 32 bytes.
uint64_t RowBytes(int64_t Width, int BitCount) { return ((uint64_t(Width) * uint64_t(BitCount) + 31) / 32) * 4; }

// The only bit counts DecodeRow handles; PrintDibToDevice refuses any other.
bool KnownBitCount(int BitCount)
{
    return BitCount == 1 || BitCount == 4 || BitCount == 8 || BitCount == 16 || BitCount == 24 || BitCount == 32;
}

// Pixels X0 .. X0 + Count − 1 of one stored row, as opaque 0xFFRRGGBB.
void DecodeRow(const uint8_t* Row, int BitCount, const std::vector<uint32_t>& Palette, int32_t X0, int32_t Count,
               uint32_t* Out)
{
    // An index past the palette's end gives black instead of reading outside the table; the
    // entry's top byte is dropped and alpha is forced opaque.
    auto entry = [&](uint32_t i) { return 0xFF000000u | (i < Palette.size() ? Palette[i] & 0xFFFFFFu : 0u); };
    for (int32_t i = 0; i < Count; ++i) {
        const uint64_t x = uint64_t(X0 + i);
        switch (BitCount) {
        case 1:
            // Bit 7 of each byte is the leftmost pixel: x = 10 reads byte 1 and shifts right by 7
            // − 2 = 5.
            Out[i] = entry((Row[x >> 3] >> (7 - (x & 7))) & 1u);
            break;
        case 4:
            // The high nibble holds the even pixel.
            Out[i] = entry((Row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15u);
            break;
        case 8:
            Out[i] = entry(Row[x]);
            break;
        case 16: {
            // A little-endian 5-5-5 word: bit 15 is ignored and red sits in bits 10 to 14.
            const uint32_t v = uint32_t(Row[2 * x]) | (uint32_t(Row[2 * x + 1]) << 8);
            const uint32_t r = (v >> 10) & 31u, g = (v >> 5) & 31u, b = v & 31u;
            // Each 5-bit channel is widened to 8 bits by repeating its top bits, so 31 becomes 248
            // | 7 = 255 and 0 stays 0.
            Out[i] = 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
            break;
        }
        case 24:
            // Bytes are stored blue, green, red.
            Out[i] = 0xFF000000u | (uint32_t(Row[3 * x + 2]) << 16) | (uint32_t(Row[3 * x + 1]) << 8) | Row[3 * x];
            break;
        default:
            // Given KnownBitCount, only 32 reaches here; the fourth byte is ignored.
            Out[i] = 0xFF000000u | (uint32_t(Row[4 * x + 2]) << 16) | (uint32_t(Row[4 * x + 1]) << 8) | Row[4 * x];
            break;
        }
    }
}

} // namespace

void SetPixelReplication(int32_t X, int32_t Y)
{
    replicationX = std::max(1, X);
    replicationY = std::max(1, Y);
}

void SetBandOutput(bool On) { bandOutput = On; }
int32_t PixelReplicationX() { return replicationX; }
int32_t PixelReplicationY() { return replicationY; }
bool BandOutput() { return bandOutput; }
int32_t DibBandRows() { return bandOutput ? 128 : 512; }

int32_t PrintDibToDevice(QPainter& DC, int32_t DestX, int32_t DestY, int32_t DestWidth, int32_t DestHeight,
                         int32_t SrcX, int32_t SrcY, int32_t SrcWidth, int32_t SrcHeight, const TDibInfo& Info,
                         const uint8_t* Bits, size_t BitsBytes, bool ForceBackground, bool UsePalette,
                         int32_t ClipLeft, int32_t ClipTop, int32_t ClipRight, int32_t ClipBottom,
                         TDibProgress Callback, void* CallbackData, bool Direct)
{
    (void)UsePalette; // colour tables are always applied: devices here are true colour
    // The row count is taken in 64 bits so that negating INT32_MIN cannot overflow.
    const int64_t rows = Info.Height < 0 ? -int64_t(Info.Height) : int64_t(Info.Height);
    if (!DC.isActive() || Info.Width <= 0 || rows <= 0 || !KnownBitCount(Info.BitCount) || DestWidth <= 0 ||
        DestHeight <= 0 || SrcWidth <= 0 || SrcHeight <= 0 || SrcX < 0 || SrcY < 0 ||
        int64_t(SrcX) + SrcWidth > Info.Width || int64_t(SrcY) + SrcHeight > rows || Bits == nullptr)
        return DibBadParameter;
    if (Info.BitCount <= 8 && Info.Palette.empty())
        return DibBadParameter;
    const uint64_t rowBytes = RowBytes(Info.Width, Info.BitCount);
    // The whole picture is checked against BitsBytes, not just the requested rows, so every stored
    // row index computed below lies inside Bits.
    if (rowBytes * uint64_t(rows) > BitsBytes)
        return DibReadFailed;

    // The destination rows that show: the rectangle within the clip.
    const int64_t left = std::max<int64_t>(DestX, ClipLeft);
    const int64_t right = std::min<int64_t>(int64_t(DestX) + DestWidth, ClipRight);
    const int64_t top = std::max<int64_t>(DestY, ClipTop);
    const int64_t bottom = std::min<int64_t>(int64_t(DestY) + DestHeight, ClipBottom);
    if (left >= right || top >= bottom)
        return DibNothing;

    // The outer save is matched by the restore at the end, so the hints and the fill do not leak
    // into the caller's painter state.
    DC.save();
    DC.setRenderHint(QPainter::LosslessImageRendering, true);
    DC.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (ForceBackground)
        DC.fillRect(QRect(int(left), int(top), int(right - left), int(bottom - top)), Qt::white);

    // Example: 1000 source rows onto 250 device rows gives 4 source rows per device row.
    const double scaleY = double(SrcHeight) / double(DestHeight); // source rows per device row
    // Direct makes the whole visible height one band; otherwise bands are DibBandRows device rows.
    const int64_t band = Direct ? (bottom - top) : DibBandRows();
    const int64_t total = bottom - top;
    int32_t result = DibPrinted;
    for (int64_t by = top; by < bottom; by += band) {
        const int64_t byEnd = std::min(bottom, by + band);
        // The source rows under this band, counted from SrcY.
        const int64_t s0 = std::clamp<int64_t>(int64_t(std::floor(double(by - DestY) * scaleY)), 0, SrcHeight - 1);
        const int64_t s1 = std::clamp<int64_t>(int64_t(std::ceil(double(byEnd - DestY) * scaleY)), s0 + 1, SrcHeight);
        QImage image;
        // A failed allocation can show up either as bad_alloc or as a null image; both end in
        // DibAllocFailed.
        try {
            image = QImage(SrcWidth, int(s1 - s0), QImage::Format_RGB32);
        } catch (const std::bad_alloc&) {
            image = QImage();
        }
        if (image.isNull()) {
            result = DibAllocFailed;
            break;
        }
        for (int64_t r = s0; r < s1; ++r) {
            const int64_t pictureRow = SrcY + r; // from the top
            // A bottom-up picture stores the top row last.
            const int64_t stored = Info.Height < 0 ? pictureRow : rows - 1 - pictureRow;
            DecodeRow(Bits + uint64_t(stored) * rowBytes, Info.BitCount, Info.Palette, SrcX, SrcWidth,
                      reinterpret_cast<uint32_t*>(image.scanLine(int(r - s0))));
        }
        // Where these source rows fall on the device.
        const QRectF target(DestX, DestY + double(s0) / scaleY, DestWidth, double(s1 - s0) / scaleY);
        if (replicationX > 1 || replicationY > 1) {
            // With replication the image is shrunk to 1/X by 1/Y of its target and then stretched
            // back without smoothing, so each kept pixel covers about X × Y device pixels.
            const int w = std::max(1, int(std::lround(target.width() / replicationX)));
            const int h = std::max(1, int(std::lround(target.height() / replicationY)));
            image = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            if (image.isNull()) {
                result = DibAllocFailed;
                break;
            }
        }
        DC.save();
        DC.setClipRect(QRect(int(left), int(by), int(right - left), int(byEnd - by)), Qt::IntersectClip);
        DC.drawImage(target, image);
        DC.restore();
        // Done counts device rows from the top of the visible area; Direct never calls the
        // callback.
        if (!Direct && Callback && !Callback(byEnd - top, total, CallbackData)) {
            result = DibStopped;
            break;
        }
    }
    DC.restore();
    return result;
}

int32_t PrintWholeDibToDevice(QPainter& DC, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                              const TDibInfo& Info, const uint8_t* Bits, size_t BitsBytes, bool Direct)
{
    if (!DC.isActive())
        return DibBadParameter;
    const QPaintDevice* device = DC.device();
    // INT32_MIN has no positive int32 counterpart, so it is refused before the negation below.
    if (Info.Height == INT32_MIN)
        return DibBadParameter;
    const int32_t rows = Info.Height < 0 ? -Info.Height : Info.Height;
    // The clip is the device's own width and height; background fill and palette flag are off.
    return PrintDibToDevice(DC, X, Y, Width, Height, 0, 0, Info.Width, rows, Info, Bits, BitsBytes, false, false, 0,
                            0, device->width(), device->height(), nullptr, nullptr, Direct);
}

} // namespace reports
