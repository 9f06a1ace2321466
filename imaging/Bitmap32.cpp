// TBitmap32: see Bitmap32.h.

#include "imaging/Bitmap32.h"

#include "imaging/Dib.h"
#include "imaging/UWinMemory.h"
#include "platform/TempFiles.h"

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace imaging {

std::string G32TempFolder;

TBitmap32::~TBitmap32() { Release(); }

// The copy takes the FileMapping flag but not OnChange. Its pixels are copied only when a heap
// block can be had; otherwise the copy stays empty, with width and height 0, and nothing is
// thrown.
TBitmap32::TBitmap32(const TBitmap32& Other) : FileMapping(Other.FileMapping)
{
    if (Other.count_ && Allocate(Other.count_, false)) {
        std::memcpy(bits_, Other.bits_, count_ * sizeof(TColor32));
        width_ = Other.width_;
        height_ = Other.height_;
    }
}

// The old pixels are released before the new block is allocated, so a failed allocation leaves
// this picture empty rather than unchanged. FileMapping and OnChange keep their own values, and
// Changed fires in both cases.
TBitmap32& TBitmap32::operator=(const TBitmap32& Other)
{
    if (this != &Other) {
        Release();
        width_ = height_ = 0;
        if (Other.count_ && Allocate(Other.count_, false)) {
            std::memcpy(bits_, Other.bits_, count_ * sizeof(TColor32));
            width_ = Other.width_;
            height_ = Other.height_;
        }
        Changed();
    }
    return *this;
}

// Moves the buffer, its kind and the sides, then empties Other so that its destructor frees
// nothing. It does not free this object's own pixels: the move assignment releases them first, and
// the move constructor starts empty.
void TBitmap32::TakeFrom(TBitmap32& Other) noexcept
{
    heap_ = Other.heap_;
    bits_ = Other.bits_;
    count_ = Other.count_;
    mapped_ = Other.mapped_;
    width_ = Other.width_;
    height_ = Other.height_;
    Other.bits_ = nullptr;
    Other.count_ = 0;
    Other.mapped_ = false;
    Other.heap_ = nullptr;
    Other.width_ = Other.height_ = 0;
}

TBitmap32::TBitmap32(TBitmap32&& Other) noexcept : FileMapping(Other.FileMapping) { TakeFrom(Other); }

TBitmap32& TBitmap32::operator=(TBitmap32&& Other) noexcept
{
    if (this != &Other) {
        Release();
        TakeFrom(Other);
        Changed();
    }
    return *this;
}

// Frees whichever store holds the pixels; std::free ignores the null heap_ of a mapped picture.
// Width and height are left for the caller to reset.
void TBitmap32::Release()
{
    if (mapped_ && bits_)
        ::munmap(bits_, count_ * sizeof(TColor32));
    std::free(heap_);
    heap_ = nullptr;
    bits_ = nullptr;
    count_ = 0;
    mapped_ = false;
}

// The new block is obtained before Release, so on failure the old pixels stay in place.
bool TBitmap32::Allocate(size_t Count, bool Mapped)
{
    if (!Mapped) {
        if (Count > SIZE_MAX / sizeof(TColor32))
            return false;
        auto* fresh = static_cast<TColor32*>(std::calloc(Count, sizeof(TColor32)));
        if (fresh == nullptr)
            return false;
        AdviseHugePages(fresh, Count * sizeof(TColor32));
        Release();
        heap_ = fresh;
        bits_ = heap_;
        count_ = Count;
        return true;
    }
    std::string name;
    int fd = -1;
    if (!G32TempFolder.empty())
        fd = platform::CreateExclusiveTempFile(G32TempFolder, "G32-", ".tmp", name);
    // A configured folder that is missing or read-only does not stop the
    // picture: the system's temporary folder backs it instead.
    if (fd < 0)
        fd = platform::CreateExclusiveTempFile(platform::TempFolder(), "G32-", ".tmp", name);
    if (fd < 0)
        return false;
    const size_t bytes = Count * sizeof(TColor32);
    void* view = MAP_FAILED;
    // ftruncate gives the file Count x 4 zero bytes, so the view starts all zero, like calloc's
    // block. The mapping keeps the data alive after close and unlink. The unlink runs even when
    // mapping fails, so no temporary file stays in the folder.
    if (::ftruncate(fd, static_cast<off_t>(bytes)) == 0)
        view = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    ::unlink(name.c_str());
    if (view == MAP_FAILED)
        return false;
    Release();
    bits_ = static_cast<TColor32*>(view);
    count_ = Count;
    mapped_ = true;
    return true;
}

bool TBitmap32::SetSize(int32_t NewWidth, int32_t NewHeight)
{
    if (NewWidth < 0 || NewHeight < 0)
        return false;
    bool ok = true;
    if (NewWidth == 0 || NewHeight == 0) {
        Release();
        width_ = height_ = 0;
    } else {
        // The count is formed in 64 bits so the product cannot wrap. The cap is 2^31 pixels: 50000
        // x 50000 is 2.5 billion pixels and is refused, while 40000 x 40000, or 1.6 billion, goes
        // on to Allocate.
        const uint64_t count = uint64_t(NewWidth) * uint64_t(NewHeight);
        // More than 8 GB of pixels is refused.
        ok = count <= (uint64_t(1) << 31) && Allocate(static_cast<size_t>(count), FileMapping);
        if (ok) {
            width_ = NewWidth;
            height_ = NewHeight;
        } else {
            Release();
            width_ = height_ = 0;
        }
    }
    // This fires on failure too, since the picture was emptied.
    Changed();
    return ok;
}

void TBitmap32::Clear(TColor32 Color)
{
    // On an empty picture bits_ is null and count_ is 0, so nothing is written.
    std::fill(bits_, bits_ + count_, Color);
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
    // i and j meet in the middle, so the middle row of an odd height stays put, and a height of 0
    // or 1 runs no swap.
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
    // An EndUpdate without a matching BeginUpdate is ignored, so the count never goes below 0.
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
    // Holding the update count keeps SetSize's Changed from firing before the pixels are copied.
    // EndUpdate then fires it once, even when SetSize failed.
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
    // Each row is written through Dib.ScanLine, so the row order is left to TDibImage; Dib.Changed
    // follows once, after all rows.
    for (int32_t y = 0; y < height_; ++y)
        std::memcpy(Dib.ScanLine(y), ScanLine(y), size_t(width_) * 4);
    Dib.Changed();
    return true;
}

} // namespace imaging
