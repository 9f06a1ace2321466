// Canvases of the mapped bitmaps: a painter straight over 15-, 16- and 24-bit
// pixels stored top row first, and a 32-bit work picture written back for
// every other picture (see TZCanvas in ZBitMap.h).

#include "imaging/ZBitMap.h"

#include <algorithm>
#include <cstring>

namespace imaging {

namespace {

// Gives the QImage format a painter is handed for 15-, 16- and 24-bit pixels; every other format
// yields Format_Invalid, which callers read as no direct painting.
QImage::Format DirectFormat(TPixelFormat pf)
{
    switch (pf) {
    case pf15bit: return QImage::Format_RGB555;
    case pf16bit: return QImage::Format_RGB16;
    case pf24bit: return QImage::Format_BGR888;
    default: return QImage::Format_Invalid;
    }
}

// 15-, 16- and 24-bit pictures stored top row first are painted straight;
// every other one through the work picture (a flip of a bottom-up picture
// would move aliased lines by a row).
bool UsesWorkPicture(TPixelFormat pf, bool TopDown)
{
    // A format in neither list gets false here, reaches the direct branch of GetCanvas and is
    // refused there because DirectFormat is invalid.
    return pf == pf1bit || pf == pf4bit || pf == pf8bit || pf == pf32bit ||
           (!TopDown && DirectFormat(pf) != QImage::Format_Invalid);
}

// Repeats a channel's top bits in its low bits so the full value reaches 255: Widen5(31) = 248 | 7
// = 255 and Widen6(63) = 252 | 3 = 255.
inline uint32_t Widen5(uint32_t v) { return (v << 3) | (v >> 2); }
inline uint32_t Widen6(uint32_t v) { return (v << 2) | (v >> 4); }

// An index past the palette's end reads as black instead of outside the array.
QRgb EntryColour(const TPalArray& pal, uint32_t index)
{
    if (index >= pal.size())
        return qRgb(0, 0, 0);
    const TPalEntry& e = pal[index];
    return qRgb(e.Red, e.Green, e.Blue);
}

// The colour table entry for a colour: the first entry of exactly that
// colour, else the nearest (squared distance in red, green and blue; the first
// of equals).
class TNearestEntry {
public:
    // At most Count entries are searched, and never more than the palette holds. The palette is
    // held by reference and must outlive this object.
    explicit TNearestEntry(const TPalArray& Pal, size_t Count) : FPal(Pal), FCount(std::min(Count, Pal.size())) {}
    uint8_t operator()(QRgb c)
    {
        c &= 0x00FFFFFFu;
        // Only the last colour and its entry are remembered, so a colour equal to the previous one
        // skips the search.
        if (FHasLast && c == FLastColour)
            return FLast;
        int best = 0;
        int64_t bestD = -1;
        for (size_t i = 0; i < FCount; ++i) {
            const TPalEntry& e = FPal[i];
            int64_t dr = int64_t(qRed(c)) - e.Red, dg = int64_t(qGreen(c)) - e.Green, db = int64_t(qBlue(c)) - e.Blue;
            int64_t d = dr * dr + dg * dg + db * db;
            // Strict less keeps the first of equally near entries; an empty palette leaves entry
            // 0.
            if (bestD < 0 || d < bestD) {
                bestD = d;
                best = int(i);
                if (d == 0)
                    break;
            }
        }
        FHasLast = true;
        FLastColour = c;
        FLast = uint8_t(best);
        return FLast;
    }

private:
    const TPalArray& FPal;
    size_t FCount;
    bool FHasLast = false;
    QRgb FLastColour = 0;
    uint8_t FLast = 0;
};

} // namespace

// Ends an active painter before the canvas and its work picture go.
TZCanvas::~TZCanvas()
{
    if (isActive())
        end();
}

// Writes back only pixels whose colour differs from FShown, the copy made with the work picture
// and updated as pixels are written. Untouched pixels keep their stored bytes even where the
// nearest-entry search would pick another index of the same colour.
void TZCanvas::Flush()
{
    // Only a work-picture canvas has an owner; direct canvases have nothing to write back.
    if (!FOwner)
        return;
    TZBitmap& b = *FOwner;
    // A bitmap without its image or of another size no longer matches the work picture row for
    // row.
    if (!b.HasImage() || FWork.isNull() || FWork.width() != b.Width() || FWork.height() != b.Height())
        return;
    const TPixelFormat pf = b.PixelFormat();
    const int32_t w = b.Width(), h = b.Height();
    // Limits the search to indices the pixel can hold, for example 16 for 4-bit.
    const size_t entries = pf == pf1bit ? 2 : pf == pf4bit ? 16 : 256;
    TNearestEntry nearest(b.Palette(), entries);
    for (int32_t y = 0; y < h; ++y) {
        const QRgb* now = reinterpret_cast<const QRgb*>(FWork.constScanLine(y));
        QRgb* shown = reinterpret_cast<QRgb*>(FShown.scanLine(y));
        uint8_t* row = b.Rows()[size_t(y)];
        for (int32_t x = 0; x < w; ++x) {
            const QRgb c = now[x];
            if (((c ^ shown[x]) & 0x00FFFFFFu) == 0)
                continue;
            shown[x] = c;
            switch (pf) {
            case pf32bit: {
                uint8_t* p = row + size_t(x) * 4;
                p[0] = uint8_t(qBlue(c));
                p[1] = uint8_t(qGreen(c));
                p[2] = uint8_t(qRed(c));
                break; // byte 3 kept
            }
            case pf8bit: row[x] = nearest(c); break;
            case pf4bit: {
                uint8_t v = nearest(c) & 0x0F;
                uint8_t& cell = row[x / 2];
                // Even columns take the high nibble of byte x / 2: x = 5 writes the low nibble of
                // byte 2.
                cell = (x % 2 == 0) ? uint8_t((cell & 0x0F) | (v << 4)) : uint8_t((cell & 0xF0) | v);
                break;
            }
            case pf1bit: {
                // The leftmost pixel is the top bit: x = 10 uses mask 0x20 in byte 1.
                uint8_t mask = uint8_t(0x80 >> (x % 8));
                if (nearest(c) & 1)
                    row[x / 8] |= mask;
                else
                    row[x / 8] &= uint8_t(~mask);
                break;
            }
            case pf24bit: {
                uint8_t* p = row + size_t(x) * 3;
                p[0] = uint8_t(qBlue(c));
                p[1] = uint8_t(qGreen(c));
                p[2] = uint8_t(qRed(c));
                break;
            }
            case pf15bit:
                // Keeps each channel's top 5 bits, with red at bit 10: red 255 gives 31 << 10 =
                // 0x7C00.
                PokeU16(row + size_t(x) * 2, uint16_t((qRed(c) >> 3) << 10 | (qGreen(c) >> 3) << 5 | (qBlue(c) >> 3)));
                break;
            case pf16bit:
                PokeU16(row + size_t(x) * 2, uint16_t((qRed(c) >> 3) << 11 | (qGreen(c) >> 2) << 5 | (qBlue(c) >> 3)));
                break;
            default: break;
            }
        }
    }
    b.SetModified(true);
}

// Returns one cached canvas per bitmap until FreeCanvas drops it. Linked pictures and top-down
// 15-, 16- and 24-bit images are painted directly; other formats get a 32-bit work picture filled
// from the rows. The result is null when there is no image, the bitmap is read-only or any step
// fails, and nothing is cached then.
TZCanvas* TZBitmap::GetCanvas()
{
    if (!FHasImage || FReadOnly)
        return nullptr;
    if (FCanvas)
        return FCanvas.get();
    const TPixelFormat pf = PixelFormat();
    auto canvas = std::make_unique<TZCanvas>();
    if (FLinkedBitmap) {
        QImage::Format f = FLinkedBitmap->format();
        if (f == QImage::Format_Mono || f == QImage::Format_MonoLSB || f == QImage::Format_Indexed8 ||
            FLinkedBitmap->isNull() || !canvas->begin(FLinkedBitmap))
            return nullptr;
    } else if (UsesWorkPicture(pf, IsTopDown())) {
        if (FWidth <= 0 || FHeight <= 0 || FRows.size() < size_t(FHeight))
            return nullptr;
        QImage work(FWidth, FHeight, QImage::Format_RGB32);
        if (work.isNull())
            return nullptr;
        for (int32_t y = 0; y < FHeight; ++y) {
            QRgb* out = reinterpret_cast<QRgb*>(work.scanLine(y));
            const uint8_t* row = FRows[size_t(y)];
            for (int32_t x = 0; x < FWidth; ++x) {
                switch (pf) {
                case pf32bit: out[x] = 0xFF000000u | (uint32_t(row[x * 4 + 2]) << 16) | (uint32_t(row[x * 4 + 1]) << 8) | row[x * 4]; break;
                case pf8bit: out[x] = EntryColour(FPalette, row[x]); break;
                case pf4bit: out[x] = EntryColour(FPalette, (x % 2 == 0) ? (row[x / 2] >> 4) : (row[x / 2] & 0x0F)); break;
                case pf1bit: out[x] = EntryColour(FPalette, (row[x / 8] >> (7 - x % 8)) & 1); break;
                case pf24bit: out[x] = qRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]); break;
                case pf15bit: {
                    uint32_t v = PeekU16(row + x * 2);
                    out[x] = qRgb(int(Widen5((v >> 10) & 31)), int(Widen5((v >> 5) & 31)), int(Widen5(v & 31)));
                    break;
                }
                // Only 16-bit pixels reach here, read as 5-6-5 with red at bit 11.
                default: {
                    uint32_t v = PeekU16(row + x * 2);
                    out[x] = qRgb(int(Widen5((v >> 11) & 31)), int(Widen6((v >> 5) & 63)), int(Widen5(v & 31)));
                    break;
                }
                }
            }
        }
        canvas->FWork = work;
        // A separate copy, so painting on FWork leaves the baseline Flush compares against
        // unchanged.
        canvas->FShown = work.copy();
        canvas->FOwner = this;
        // The canvas lives on the heap and only its pointer moves into FCanvas, so FWork keeps the
        // address the painter began on.
        if (!canvas->begin(&canvas->FWork))
            return nullptr;
    } else {
        QImage* img = GetHandle();
        if (!img || img->isNull() || DirectFormat(pf) == QImage::Format_Invalid || !canvas->begin(img))
            return nullptr;
    }
    FCanvas = std::move(canvas);
    return FCanvas.get();
}

void TZBitmap::FlushCanvas()
{
    if (FCanvas)
        FCanvas->Flush();
}

// Flushes first so painting reaches the rows; without Keep the canvas is destroyed and the next
// GetCanvas rebuilds it from the rows.
void TZBitmap::FreeCanvas(bool Keep)
{
    FlushCanvas();
    if (!Keep)
        FCanvas.reset();
}

} // namespace imaging
