// TBitmap32: see Bitmap32.h.

#include "imaging/Bitmap32.h"

#include "imaging/Dib.h"

#include <QImage>

#include <algorithm>
#include <cstring>
#include <new>

namespace imaging {

TBitmap32::TBitmap32(const TBitmap32& Other)
    : width_(Other.width_), height_(Other.height_), pixels_(Other.pixels_)
{
}

TBitmap32& TBitmap32::operator=(const TBitmap32& Other)
{
    if (this != &Other) {
        pixels_ = Other.pixels_;
        width_ = Other.width_;
        height_ = Other.height_;
        Changed();
    }
    return *this;
}

TBitmap32::TBitmap32(TBitmap32&& Other) noexcept
    : width_(Other.width_), height_(Other.height_), pixels_(std::move(Other.pixels_))
{
    Other.width_ = Other.height_ = 0;
    Other.pixels_.clear();
}

TBitmap32& TBitmap32::operator=(TBitmap32&& Other) noexcept
{
    if (this != &Other) {
        pixels_ = std::move(Other.pixels_);
        width_ = Other.width_;
        height_ = Other.height_;
        Other.width_ = Other.height_ = 0;
        Other.pixels_.clear();
        Changed();
    }
    return *this;
}

bool TBitmap32::SetSize(int32_t NewWidth, int32_t NewHeight)
{
    if (NewWidth < 0 || NewHeight < 0)
        return false;
    bool ok = true;
    if (NewWidth == 0 || NewHeight == 0) {
        pixels_.clear();
        pixels_.shrink_to_fit();
        width_ = height_ = 0;
    } else {
        uint64_t count = uint64_t(NewWidth) * uint64_t(NewHeight);
        std::vector<TColor32> fresh;
        if (count > (uint64_t(1) << 31)) { // more than 8 GB of pixels: refuse
            ok = false;
        } else {
            try {
                fresh.assign(static_cast<size_t>(count), 0);
            } catch (const std::bad_alloc&) {
                ok = false;
            }
        }
        if (ok) {
            pixels_ = std::move(fresh);
            width_ = NewWidth;
            height_ = NewHeight;
        } else {
            pixels_.clear();
            pixels_.shrink_to_fit();
            width_ = height_ = 0;
        }
    }
    Changed();
    return ok;
}

void TBitmap32::Clear(TColor32 Color)
{
    std::fill(pixels_.begin(), pixels_.end(), Color);
    Changed();
}

TColor32 TBitmap32::PixelS(int32_t X, int32_t Y) const
{
    if (X < 0 || Y < 0 || X >= width_ || Y >= height_)
        return 0;
    return Pixel(X, Y);
}

void TBitmap32::SetPixelS(int32_t X, int32_t Y, TColor32 C)
{
    if (X < 0 || Y < 0 || X >= width_ || Y >= height_)
        return;
    SetPixel(X, Y, C);
}

void TBitmap32::FlipVert()
{
    for (int32_t i = 0, j = height_ - 1; i < j; ++i, --j)
        std::swap_ranges(ScanLine(i), ScanLine(i) + width_, ScanLine(j));
    Changed();
}

void TBitmap32::FlipHorz()
{
    for (int32_t y = 0; y < height_; ++y)
        std::reverse(ScanLine(y), ScanLine(y) + width_);
    Changed();
}

void TBitmap32::EndUpdate()
{
    if (updateCount_ > 0 && --updateCount_ == 0)
        Changed();
}

void TBitmap32::Changed()
{
    if (updateCount_ == 0 && OnChange)
        OnChange(this);
}

QImage TBitmap32::ToQImage() const
{
    if (Empty())
        return QImage();
    QImage img(width_, height_, QImage::Format_ARGB32);
    if (img.isNull())
        return img;
    for (int32_t y = 0; y < height_; ++y)
        std::memcpy(img.scanLine(y), ScanLine(y), size_t(width_) * 4);
    return img;
}

bool TBitmap32::AssignFromQImage(const QImage& Image)
{
    if (Image.isNull())
        return SetSize(0, 0);
    QImage img = Image.format() == QImage::Format_ARGB32 ? Image : Image.convertToFormat(QImage::Format_ARGB32);
    BeginUpdate();
    bool ok = SetSize(img.width(), img.height());
    if (ok) {
        for (int32_t y = 0; y < height_; ++y)
            std::memcpy(ScanLine(y), img.constScanLine(y), size_t(width_) * 4);
    }
    EndUpdate();
    return ok;
}

bool TBitmap32::AssignFromDib(const TDibImage& Dib)
{
    if (!Dib.HasImage() || Dib.GetBitCount() != 32 || Dib.RowStep == 0)
        return false;
    BeginUpdate();
    bool ok = SetSize(Dib.GetWidth(), Dib.GetHeight());
    if (ok) {
        for (int32_t y = 0; y < height_; ++y)
            std::memcpy(ScanLine(y), Dib.ScanLine(y), size_t(width_) * 4);
    }
    EndUpdate();
    return ok;
}

bool TBitmap32::AssignToDib(TDibImage& Dib) const
{
    if (Empty()) {
        Dib.FreeImage();
        return false;
    }
    if (!NewDib32(&Dib, width_, height_))
        return false;
    for (int32_t y = 0; y < height_; ++y)
        std::memcpy(Dib.ScanLine(y), ScanLine(y), size_t(width_) * 4);
    Dib.Changed();
    return true;
}

} // namespace imaging
