#pragma once
// TBitmap32: a plain 32-bit picture held top-down in one contiguous array.
// Every pixel is a TColor32 (0xAARRGGBB), so in memory the bytes of a pixel are
// blue, green, red, alpha: the same layout as a 32-bit TDibImage pixel and as
// QImage::Format_ARGB32. Row y starts at Bits() + y * Width(); there is no row
// padding.
//
// Resizing gives zero-filled pixels. A size the memory cannot hold is refused
// (SetSize returns false and the picture is left empty), never half made.
//
// With FileMapping set, the pixels of the next SetSize live in a mapped
// temporary file ("G32-<GUID>.tmp" in the temporary folder, removed from the
// folder as soon as it is mapped) instead of the heap, so that a very large
// working picture is paged to disk rather than to swap.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QImage;

namespace imaging {

// Folder for the files that large 32-bit pictures may be backed by; the data
// module sets it to PixTempFolder at start-up (empty: the system's). When no
// file can be made there, the system's temporary folder is used.
extern std::string G32TempFolder;

class TDibImage;

using TColor32 = uint32_t;

constexpr TColor32 Color32(uint8_t R, uint8_t G, uint8_t B, uint8_t A = 255)
{
    return (TColor32(A) << 24) | (TColor32(R) << 16) | (TColor32(G) << 8) | TColor32(B);
}
constexpr uint8_t AlphaComponent(TColor32 C) { return uint8_t(C >> 24); }
constexpr uint8_t RedComponent(TColor32 C) { return uint8_t(C >> 16); }
constexpr uint8_t GreenComponent(TColor32 C) { return uint8_t(C >> 8); }
constexpr uint8_t BlueComponent(TColor32 C) { return uint8_t(C); }

class TBitmap32 {
public:
    TBitmap32() = default;
    TBitmap32(int32_t Width, int32_t Height) { SetSize(Width, Height); }
    ~TBitmap32();
    TBitmap32(const TBitmap32& Other);
    TBitmap32& operator=(const TBitmap32& Other);
    TBitmap32(TBitmap32&& Other) noexcept;
    TBitmap32& operator=(TBitmap32&& Other) noexcept;

    // Width and height of 0 (either) empty the picture. Negative sizes, and
    // sizes whose bytes do not fit, are refused. Existing pixels are not kept:
    // the new picture is all zero. Fires OnChange (unless updating).
    bool SetSize(int32_t NewWidth, int32_t NewHeight);
    void Clear() { SetSize(0, 0); }
    // Every pixel becomes Color.
    void Clear(TColor32 Color);

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    size_t ByteSize() const { return count_ * sizeof(TColor32); }
    int32_t RowStride() const { return width_ * 4; }

    TColor32* Bits() { return bits_; }
    const TColor32* Bits() const { return bits_; }
    TColor32* ScanLine(int32_t Row) { return bits_ + size_t(Row) * size_t(width_); }
    const TColor32* ScanLine(int32_t Row) const { return bits_ + size_t(Row) * size_t(width_); }

    // Where the pixels of the next SetSize live (see above); copies always
    // take the heap.
    bool FileMapping = false;
    // True when the current pixels live in a mapped file.
    bool IsMapped() const { return mapped_; }

    // Unchecked access (the caller keeps X and Y inside the picture).
    TColor32 Pixel(int32_t X, int32_t Y) const { return ScanLine(Y)[X]; }
    void SetPixel(int32_t X, int32_t Y, TColor32 C) { ScanLine(Y)[X] = C; }
    // Checked access: outside the picture reads 0 and writes nothing.
    TColor32 PixelS(int32_t X, int32_t Y) const;
    void SetPixelS(int32_t X, int32_t Y, TColor32 C);

    // Reverses the row order in place.
    void FlipVert();
    // Reverses every row in place.
    void FlipHorz();

    // Change notification; BeginUpdate/EndUpdate nest, and the outermost
    // EndUpdate fires OnChange once.
    std::function<void(TBitmap32*)> OnChange;
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
    void Changed();

    // A deep copy as QImage::Format_ARGB32 (a null image when empty).
    QImage ToQImage() const;
    // Takes a QImage of any format (converted to ARGB32, not premultiplied).
    bool AssignFromQImage(const QImage& Image);
    // The pixels of a 32-bit TDibImage, rows taken top first whatever its row
    // order; false (and nothing changed) for other images.
    bool AssignFromDib(const TDibImage& Dib);
    // Makes Dib a bottom-up 32-bit picture with these pixels.
    bool AssignToDib(TDibImage& Dib) const;

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    int updateCount_ = 0;
    TColor32* bits_ = nullptr;   // heap_ or the mapped view
    size_t count_ = 0;
    bool mapped_ = false;
    TColor32* heap_ = nullptr;   // from calloc, so large blocks come as untouched zero pages

    // Takes Count zero pixels from the heap or a mapped file; false (and
    // nothing changed) when they cannot be had.
    bool Allocate(size_t Count, bool Mapped);
    void Release();
    void TakeFrom(TBitmap32& Other) noexcept;
};

} // namespace imaging
