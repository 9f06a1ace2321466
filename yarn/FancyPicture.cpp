/*
 * Builds, converts, edits and stores yarn pictures as 32-bit images with an alpha byte, where
 * alpha 0 marks a pixel without yarn. Every picture is created through NewFancyPicture, which caps
 * the pixel count and starts all pixels at zero, and IsFancyPicture is the test each operation
 * makes before touching rows. Pixel access goes through row pointers from Rows() instead of
 * assuming one contiguous block. Pictures come from QImage, from other TZDataBitMap formats or
 * from files, and go back out as a QImage. They are also written to a raw memory stream with the
 * rows reversed, and to a skeleton file of a 40-byte header followed by a greyed copy of the
 * picture.
 */
#include "yarn/FancyPicture.h"

#include "platform/Stream.h"
#include "yarn/FancyTools.h"

#include <QImageReader>
#include <QPainter>
#include <QString>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace yarn {

using imaging::TZDataBitMap;

namespace {

// A picture the wizard takes: at most 2^28 pixels (1 GiB of pixels).
constexpr int64_t MaxFancyPixels = int64_t(1) << 28;

// ReadSkeleton accepts only headers that carry this version.
constexpr int32_t SkeletonVersion = 1;
constexpr char SkeletonWord[] = "STRFILEFORMAT";
// Bytes 0 to 15 hold the word's length and text, and five little-endian 32-bit fields fill bytes
// 16 to 39.
constexpr int64_t SkeletonHeaderSize = 40;

uint8_t* Row(const TZDataBitMap& p, int32_t y) { return p.Rows()[size_t(y)]; }

int32_t Wrap(int64_t v, int32_t n)
{
    // Folds any coordinate into 0 to n-1. For example, v = -1 and n = 5 gives 4. n must be
    // positive.
    const int64_t r = v % n;
    return int32_t(r < 0 ? r + n : r);
}

} // namespace

// ---- pictures ---------------------------------------------------------------------------------

std::unique_ptr<TZDataBitMap> NewFancyPicture(int32_t Width, int32_t Height)
{
    // The product is taken in 64 bits so that a large width times height cannot overflow before it
    // is compared.
    if (Width < 1 || Height < 1 || int64_t(Width) * Height > MaxFancyPixels)
        return nullptr;
    auto p = std::make_unique<TZDataBitMap>();
    try {
        p->CreateImage(imaging::mmMemory, "", Width, Height, imaging::pf32bit, false);
    } catch (const std::exception&) {
        return nullptr;
    }
    // An image that could not be made whole at the asked size counts as a failure, the same as an
    // exception.
    if (!p->HasImage() || p->Width() != Width || p->Height() != Height || int64_t(p->Rows().size()) < Height)
        return nullptr;
    // Zeroed row by row because only row pointers are used. Each pixel starts with alpha 0,
    // meaning no yarn.
    for (int32_t y = 0; y < Height; ++y)
        std::memset(Row(*p, y), 0, size_t(Width) * 4);
    return p;
}

bool IsFancyPicture(const TZDataBitMap* Picture)
{
    return Picture && Picture->HasImage() && Picture->PixelFormat() == imaging::pf32bit && Picture->Width() > 0 &&
           Picture->Height() > 0 && int64_t(Picture->Rows().size()) >= Picture->Height();
}

uint32_t FancyPixel(const TZDataBitMap& Picture, int32_t X, int32_t Y)
{
    uint32_t v;
    // Copied by memcpy so that no aligned uint32_t access is assumed on the row bytes. X and Y are
    // not checked, so the caller keeps them inside the picture.
    std::memcpy(&v, Row(Picture, Y) + 4 * size_t(X), 4);
    return v;
}

void SetFancyPixel(TZDataBitMap& Picture, int32_t X, int32_t Y, uint32_t Value)
{
    std::memcpy(Row(Picture, Y) + 4 * size_t(X), &Value, 4);
}

std::unique_ptr<TZDataBitMap> QImageToFancyPicture(const QImage& Source, bool BlackTransparent)
{
    if (Source.isNull())
        return nullptr;
    // Both formats give one 32-bit word per pixel, so each scan line can be copied word by word.
    const QImage src = Source.hasAlphaChannel() ? Source.convertToFormat(QImage::Format_ARGB32)
                                                : Source.convertToFormat(QImage::Format_RGB32);
    if (src.isNull())
        return nullptr;
    auto p = NewFancyPicture(src.width(), src.height());
    if (!p)
        return nullptr;
    const bool keepAlpha = Source.hasAlphaChannel();
    for (int32_t y = 0; y < src.height(); ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(src.constScanLine(y));
        auto* out = reinterpret_cast<uint32_t*>(Row(*p, y));
        for (int32_t x = 0; x < src.width(); ++x) {
            uint32_t v = in[x];
            if (!keepAlpha)
                v = (BlackTransparent && (v & 0xFFFFFFu) == 0) ? 0u : (v | 0xFF000000u);
            out[x] = v;
        }
    }
    return p;
}

std::unique_ptr<TZDataBitMap> ToFancyPicture(const TZDataBitMap& Source, bool BlackTransparent)
{
    if (!Source.HasImage() || Source.Width() < 1 || Source.Height() < 1 ||
        int64_t(Source.Rows().size()) < Source.Height())
        return nullptr;
    const int32_t w = Source.Width(), h = Source.Height();
    if (Source.PixelFormat() == imaging::pf24bit) {
        auto p = NewFancyPicture(w, h);
        if (!p)
            return nullptr;
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* in = Row(Source, y);
            uint8_t* out = Row(*p, y);
            for (int32_t x = 0; x < w; ++x, in += 3, out += 4) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                // The first three bytes are copied in their order, and the alpha byte is added as
                // 255 or as 0 for pure black.
                out[3] = (BlackTransparent && in[0] == 0 && in[1] == 0 && in[2] == 0) ? 0 : 255;
            }
        }
        return p;
    }
    if (Source.PixelFormat() == imaging::pf32bit) {
        auto p = NewFancyPicture(w, h);
        if (!p)
            return nullptr;
        // A 32-bit source is copied as it is, so its alpha bytes stay and BlackTransparent has no
        // effect.
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(Row(*p, y), Row(Source, y), size_t(w) * 4);
        return p;
    }
    // Other formats: drawn with alpha 255.
    TZDataBitMap& src = const_cast<TZDataBitMap&>(Source);
    QImage* handle = src.GetHandle();
    if (!handle || handle->isNull())
        return nullptr;
    return QImageToFancyPicture(handle->convertToFormat(QImage::Format_RGB32), false);
}

std::unique_ptr<TZDataBitMap> CopyFancyPicture(const TZDataBitMap& Source)
{
    if (!IsFancyPicture(&Source))
        return nullptr;
    // Passing IsFancyPicture means the source is 32-bit, so the copy takes the byte-for-byte path.
    return ToFancyPicture(Source, false);
}

QImage FancyPictureToQImage(const TZDataBitMap& Picture)
{
    if (!IsFancyPicture(&Picture))
        return {};
    QImage out(Picture.Width(), Picture.Height(), QImage::Format_ARGB32);
    if (out.isNull())
        return {};
    for (int32_t y = 0; y < Picture.Height(); ++y)
        std::memcpy(out.scanLine(y), Row(Picture, y), size_t(Picture.Width()) * 4);
    return out;
}

bool LoadFancyPictureFile(const std::string& FileName, const std::function<bool()>& AskBlack,
                          std::unique_ptr<TZDataBitMap>& Out, std::string& Error)
{
    std::string ext;
    // Only a dot after the last '/' starts an extension, so "a.b/file" has none. The extension is
    // lowercased, so ".BMP" matches too.
    if (const size_t dot = FileName.rfind('.'); dot != std::string::npos && FileName.find('/', dot) == std::string::npos)
        ext = FileName.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    std::unique_ptr<TZDataBitMap> result;
    if (ext == ".bmp") {
        TZDataBitMap bmp;
        try {
            bmp.LoadFromFile(FileName, imaging::mmMemory);
        } catch (const std::exception& e) {
            Error = e.what();
            return false;
        }
        if (!bmp.HasImage() || int64_t(bmp.Width()) * bmp.Height() > MaxFancyPixels) {
            Error = "unreadable picture";
            return false;
        }
        // Only a 24-bit bitmap asks the question. An empty AskBlack counts as "no".
        const bool black = bmp.PixelFormat() == imaging::pf24bit && AskBlack && AskBlack();
        result = ToFancyPicture(bmp, black);
    } else {
        QImageReader reader(QString::fromStdString(FileName));
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        // The size is read from the header, so an oversized picture is refused before it is
        // decoded. If the header gives no size, the limit in NewFancyPicture applies after
        // decoding.
        if (size.isValid() && int64_t(size.width()) * size.height() > MaxFancyPixels) {
            Error = "picture too large";
            return false;
        }
        const QImage img = reader.read();
        if (img.isNull()) {
            Error = reader.errorString().toStdString();
            return false;
        }
        if (img.hasAlphaChannel()) {
            result = QImageToFancyPicture(img, false);
        } else if (img.depth() >= 24) {
            const bool black = AskBlack && AskBlack();
            result = QImageToFancyPicture(img, black);
        } else {
            result = QImageToFancyPicture(img.convertToFormat(QImage::Format_RGB32), false);
        }
    }
    // Every conversion fails only by returning null. Out is assigned only on success, so on
    // failure it keeps what it held.
    if (!result) {
        Error = "not enough memory";
        return false;
    }
    Out = std::move(result);
    return true;
}

// ---- raw stream -------------------------------------------------------------------------------

void WritePictureRaw(const TZDataBitMap& Picture, platform::TMemoryStream& Stream)
{
    // Cleared first, so an invalid picture leaves an empty stream.
    Stream.Clear();
    if (!IsFancyPicture(&Picture))
        return;
    const int32_t w = Picture.Width(), h = Picture.Height();
    const size_t rowBytes = size_t(w) * 4;
    Stream.Bytes().reserve(12 + rowBytes * size_t(h));
    // The 12-byte header holds width, height and the bit count 32. The rows follow from the last
    // one to the first.
    Stream.WriteI32(w);
    Stream.WriteI32(h);
    Stream.WriteI32(32);
    for (int32_t y = h - 1; y >= 0; --y)
        Stream.WriteBuffer(Row(Picture, y), int64_t(rowBytes));
}

bool ReadPictureRaw(platform::TMemoryStream& Stream, std::unique_ptr<TZDataBitMap>& Picture)
{
    // An empty stream returns false. A header or a data size that does not fit throws instead.
    if (Stream.Size() == 0)
        return false;
    Stream.SetPosition(0);
    const int32_t w = Stream.ReadI32();
    const int32_t h = Stream.ReadI32();
    (void)Stream.ReadI32();
    if (w < 1 || h < 1 || int64_t(w) * h > MaxFancyPixels || Stream.Remaining() < int64_t(w) * h * 4)
        throw platform::EReadError();
    // A picture of the same size is reused. Otherwise a new one replaces it.
    if (!(Picture && IsFancyPicture(Picture.get()) && Picture->Width() == w && Picture->Height() == h)) {
        auto fresh = NewFancyPicture(w, h);
        if (!fresh)
            throw platform::EReadError();
        Picture = std::move(fresh);
    }
    const size_t rowBytes = size_t(w) * 4;
    const uint8_t* bytes = Stream.Memory() + Stream.Position();
    for (int32_t i = 0; i < h; ++i)
        std::memcpy(Row(*Picture, h - 1 - i), bytes + size_t(i) * rowBytes, rowBytes);
    Picture->BitmapChanged();
    return true;
}

// ---- picture commands ---------------------------------------------------------------------------

void CopyPictureWrapped(const TZDataBitMap& Source, int32_t SrcRow, int32_t SrcCol, TZDataBitMap& Dest,
                        int32_t DstRow, int32_t DstCol, int32_t Rows, int32_t Cols)
{
    if (!IsFancyPicture(&Source) || !IsFancyPicture(&Dest))
        return;
    const int32_t sw = Source.Width(), sh = Source.Height(), dw = Dest.Width(), dh = Dest.Height();
    for (int32_t r = 0; r < Rows; ++r) {
        const int64_t dy = int64_t(DstRow) + r;
        if (dy < 0 || dy >= dh)
            continue;
        // The source row and column wrap, while the destination is clipped. For example, with a
        // source 4 wide, SrcCol 3 and Cols 3 read columns 3, 0 and 1. Rows or Cols of 0 or less
        // copy nothing.
        const uint8_t* in = Row(Source, Wrap(int64_t(SrcRow) + r, sh));
        uint8_t* out = Row(Dest, int32_t(dy));
        for (int32_t c = 0; c < Cols; ++c) {
            const int64_t dx = int64_t(DstCol) + c;
            if (dx < 0 || dx >= dw)
                continue;
            std::memcpy(out + 4 * size_t(dx), in + 4 * size_t(Wrap(int64_t(SrcCol) + c, sw)), 4);
        }
    }
}

std::unique_ptr<TZDataBitMap> CropFancyPicture(const TZDataBitMap& Source, imaging::TRect Box)
{
    if (!IsFancyPicture(&Source))
        return nullptr;
    // The box is clipped to the picture, with Right and Bottom exclusive. For example, Box (-5, 2,
    // 10, 6) on an 8 × 8 picture gives left 0, right 8, top 2 and bottom 6, so the crop is 8 × 4.
    const int32_t left = std::max(Box.Left, 0), top = std::max(Box.Top, 0);
    const int32_t right = std::min(Box.Right, Source.Width()), bottom = std::min(Box.Bottom, Source.Height());
    if (right <= left || bottom <= top)
        return nullptr;
    auto p = NewFancyPicture(right - left, bottom - top);
    if (p)
        CopyPictureWrapped(Source, top, left, *p, 0, 0, bottom - top, right - left);
    return p;
}

std::unique_ptr<TZDataBitMap> AutoCutFancyPicture(const TZDataBitMap& Source, int32_t& Top)
{
    if (!IsFancyPicture(&Source))
        return nullptr;
    const int32_t w = Source.Width(), h = Source.Height();
    int32_t x0 = w, x1 = -1, y0 = h, y1 = -1;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* px = Row(Source, y);
        for (int32_t x = 0; x < w; ++x) {
            if (px[4 * size_t(x) + 3] != 0) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                // Rows are scanned top-down in y, so the last row with yarn stays in y1.
                y1 = y;
            }
        }
    }
    // Without any yarn pixel, the result is null and Top is left unchanged.
    if (x1 < 0)
        return nullptr;
    // Two rows of margin go above and below the yarn. For example, yarn in rows 5 to 9 gives Top 3
    // and 9 rows (3 to 11). Margin rows outside the source stay transparent. Top is set before the
    // new picture is made, even if making it then fails.
    Top = y0 - 2;
    const int32_t nh = y1 - y0 + 1 + 4;
    auto p = NewFancyPicture(x1 - x0 + 1, nh);
    if (!p)
        return nullptr;
    for (int32_t r = 0; r < nh; ++r) {
        const int32_t sy = Top + r;
        if (sy >= 0 && sy < h)
            std::memcpy(Row(*p, r), Row(Source, sy) + 4 * size_t(x0), size_t(x1 - x0 + 1) * 4);
    }
    return p;
}

std::unique_ptr<TZDataBitMap> RepeatFancyPicture(const TZDataBitMap& Source, int32_t Count, int32_t Position,
                                                 int32_t PartLeft, int32_t PartRight)
{
    if (!IsFancyPicture(&Source) || Count < 1)
        return nullptr;
    const int32_t W = Source.Width(), H = Source.Height();
    // A clamped part with PartRight <= PartLeft means no part, and the whole width then repeats.
    PartLeft = std::clamp(PartLeft, 0, W);
    PartRight = std::clamp(PartRight, 0, W);
    const bool part = PartRight > PartLeft;
    const int32_t w = part ? PartRight - PartLeft : W;
    // For example, W = 100, part 20 to 50 (w = 30) and Count 2 give 160 columns. Without a part,
    // the width is (Count + 1) × W.
    const int64_t total = int64_t(W) + int64_t(Count) * w;
    if (total > std::numeric_limits<int32_t>::max())
        return nullptr;
    auto p = NewFancyPicture(int32_t(total), H);
    if (!p)
        return nullptr;
    if (!part) {
        for (int32_t k = 0; k <= Count; ++k)
            CopyPictureWrapped(Source, 0, 0, *p, 0, k * W, H, W);
    } else if (Position == 0) {
        for (int32_t k = 0; k < Count; ++k)
            CopyPictureWrapped(Source, 0, PartLeft, *p, 0, k * w, H, w);
        CopyPictureWrapped(Source, 0, 0, *p, 0, Count * w, H, W);
    } else {
        CopyPictureWrapped(Source, 0, 0, *p, 0, 0, H, W);
        for (int32_t k = 0; k < Count; ++k)
            CopyPictureWrapped(Source, 0, PartLeft, *p, 0, W + k * w, H, w);
    }
    return p;
}

bool HasYarnPixels(const TZDataBitMap& Picture)
{
    if (!IsFancyPicture(&Picture))
        return false;
    for (int32_t y = 0; y < Picture.Height(); ++y) {
        const uint8_t* px = Row(Picture, y);
        for (int32_t x = 0; x < Picture.Width(); ++x, px += 4)
            if (px[3] != 0)
                return true;
    }
    return false;
}

std::unique_ptr<TZDataBitMap> RotateFancyPicture(const TZDataBitMap& Source, double Degrees)
{
    // The alpha bytes are dropped in the conversion below. The rotated picture is therefore fully
    // opaque on a white ground.
    QImage src = FancyPictureToQImage(Source);
    if (src.isNull() || !std::isfinite(Degrees))
        return nullptr;
    src = src.convertToFormat(QImage::Format_RGB888); // the rotation works on 24 bits
    QTransform t;
    // QTransform angles turn clockwise when y points down, so the negation turns the picture
    // counterclockwise for a positive Degrees.
    t.rotate(-Degrees);
    const QRectF box = t.mapRect(QRectF(0, 0, src.width(), src.height()));
    // The small epsilon keeps rounding noise from adding a column or a row. For example, 90° on a
    // 10 × 20 picture gives exactly 20 × 10.
    const int32_t w = std::max(1, int32_t(std::ceil(box.width() - 1e-6)));
    const int32_t h = std::max(1, int32_t(std::ceil(box.height() - 1e-6)));
    if (int64_t(w) * h > MaxFancyPixels)
        return nullptr;
    QImage out(w, h, QImage::Format_RGB32);
    if (out.isNull())
        return nullptr;
    out.fill(Qt::white);
    {
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The source is drawn centred in the output, so the rotation turns about its middle.
        p.translate(w / 2.0, h / 2.0);
        p.rotate(-Degrees);
        p.drawImage(QPointF(-src.width() / 2.0, -src.height() / 2.0), src);
    }
    return QImageToFancyPicture(out, false);
}

// ---- skeleton file ------------------------------------------------------------------------------

TSkeletonError WriteSkeleton(platform::TStream& Stream, const TZDataBitMap& Picture, int32_t LimitUp,
                             int32_t LimitDown)
{
    // A picture without yarn pixels has no mean grey.
    if (!HasYarnPixels(Picture))
        return TSkeletonError::NoYarn;
    auto grey = CopyFancyPicture(Picture);
    if (!grey)
        return TSkeletonError::CannotWrite;
    // The grey copy is written to the file, and its mean grey goes into the header.
    const int32_t mean = MakeGreySkeleton(*grey);
    grey->BitmapChanged();
    const int32_t last = Picture.Height() - 1;
    uint8_t head[SkeletonHeaderSize] = {};
    // A length byte of 13, the number of characters in SkeletonWord, comes before the word. Bytes
    // 14 and 15 stay zero.
    head[0] = 13;
    std::memcpy(head + 1, SkeletonWord, 13);
    // Writes v little-endian at byte offset at, whatever the host's byte order.
    auto put = [&head](int at, int32_t v) {
        const uint32_t u = uint32_t(v);
        for (int i = 0; i < 4; ++i)
            head[at + i] = uint8_t(u >> (8 * i));
    };
    put(16, 123);
    put(20, 123);
    put(24, SkeletonVersion);
    put(28, mean);
    // Both limits are clamped into the picture's rows, 0 to Height-1.
    put(32, std::clamp(LimitUp, 0, last));
    put(36, std::clamp(LimitDown, 0, last));
    try {
        Stream.WriteBuffer(head, SkeletonHeaderSize);
        grey->SaveToStream(Stream);
    } catch (const std::exception&) {
        return TSkeletonError::CannotWrite;
    }
    return TSkeletonError::None;
}

TSkeletonError ReadSkeleton(platform::TStream& Stream, TSkeleton& Out)
{
    uint8_t head[SkeletonHeaderSize];
    if (Stream.Read(head, SkeletonHeaderSize) != SkeletonHeaderSize)
        return TSkeletonError::NotSkeleton;
    // Reads the little-endian field written by put in WriteSkeleton.
    auto get = [&head](int at) {
        uint32_t u = 0;
        for (int i = 0; i < 4; ++i)
            u |= uint32_t(head[at + i]) << (8 * i);
        return int32_t(u);
    };
    // The fields at 16 and 20 are not checked.
    if (head[0] != 13 || std::memcmp(head + 1, SkeletonWord, 13) != 0 || get(24) != SkeletonVersion)
        return TSkeletonError::NotSkeleton;
    const int32_t mean = get(28), up = get(32), down = get(36);
    auto pic = std::make_unique<TZDataBitMap>();
    try {
        pic->LoadFromStream(Stream, imaging::mmMemory);
    } catch (const std::exception&) {
        return TSkeletonError::BadPicture;
    }
    if (!IsFancyPicture(pic.get()) || int64_t(pic->Width()) * pic->Height() > MaxFancyPixels)
        return TSkeletonError::BadPicture;
    auto picture = ToFancyPicture(*pic, false); // bottom-up, whatever the file's row order
    if (!picture)
        return TSkeletonError::BadPicture;
    const int32_t last = picture->Height() - 1;
    // The limits can only be checked once the picture's height is known. A bad limit reports
    // BadLimits even when the mean grey is also out of range.
    if (up < 0 || up > last || down < 0 || down > last)
        return TSkeletonError::BadLimits;
    if (mean < 0 || mean > 255)
        return TSkeletonError::NotSkeleton;
    // Out changes only here, after every check has passed.
    Out.Picture = std::move(picture);
    Out.MeanGrey = mean;
    Out.LimitUp = up;
    Out.LimitDown = down;
    return TSkeletonError::None;
}

TSkeletonError ExportSkeletonFile(const std::string& FileName, const TZDataBitMap& Picture, int32_t LimitUp,
                                  int32_t LimitDown)
{
    // The whole file is built in memory first, and the disk is written only when that succeeds.
    platform::TMemoryStream ms;
    const TSkeletonError e = WriteSkeleton(ms, Picture, LimitUp, LimitDown);
    if (e != TSkeletonError::None)
        return e;
    if (!platform::WriteWholeFileAtomic(FileName, ms.Memory(), size_t(ms.Size())))
        return TSkeletonError::CannotWrite;
    return TSkeletonError::None;
}

TSkeletonError ImportSkeletonFile(const std::string& FileName, TSkeleton& Out)
{
    try {
        platform::TFileStream fs(FileName, platform::fmOpenRead);
        return ReadSkeleton(fs, Out);
    } catch (const std::exception&) {
        // A file that cannot be opened, or a header read that throws, reports NotSkeleton.
        // ReadSkeleton reports its own picture errors as BadPicture.
        return TSkeletonError::NotSkeleton;
    }
}

} // namespace yarn
