#pragma once
// TDibImage: the system's device-independent bitmap. One picture of 1, 4, 8, 16,
// 24 or 32 bits per pixel held as a packed DIB (info header, optional colour
// masks, optional colour table, pixel rows) in one block of memory, which comes
// from the heap or from a memory-mapped temporary file. The 14-byte BMP file
// header is kept beside the block, so that the image is written as a BMP file by
// writing the file header and then the block.
//
// Rows are counted from the top of the picture whatever the storage order: the
// address of picture row r is TopRow + r * RowStep. A 32-bit image has no row
// padding, so its pixels also form one contiguous array starting at Bits (bottom
// row first for a bottom-up image).
//
// Sizes read from outside are never trusted: every loader takes the length of
// the bytes it is given and checks each header field, offset and computed size
// against it (in 64 bits) before it touches a pixel.
//
// The per-format row, copy, stretch and rotate operations live in their own
// source files (DibFormats.cpp); BindOperations() installs the members that
// match the image's format.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "imaging/BmpHeader.h"
#include "imaging/ZTypes.h"

class QImage;

namespace platform {
class TStream;
}

namespace imaging {

constexpr uint16_t BmpSignature = 0x4D42; // "BM"

// The file header. In a file it takes 14 bytes (no padding): use
// EncodeFileHeader / DecodeFileHeader to move it to and from those bytes.
struct TBitmapFileHeader {
    uint16_t bfType;
    uint32_t bfSize;
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;
};
constexpr size_t BmpFileHeaderSize = 14;
void EncodeFileHeader(const TBitmapFileHeader& Header, uint8_t* Out14);
TBitmapFileHeader DecodeFileHeader(const uint8_t* In14);

#pragma pack(push, 1)
// The 12-byte header of the oldest DIBs.
struct TBitmapCoreHeader {
    uint32_t bcSize;
    uint16_t bcWidth;
    uint16_t bcHeight;
    uint16_t bcPlanes;
    uint16_t bcBitCount;
};
#pragma pack(pop)
static_assert(sizeof(TBitmapCoreHeader) == 12);

// The 40-byte info header. Inside a TDibImage it always starts on a 4-byte
// boundary, so its fields may be read directly.
struct TBitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight; // negative: top-down rows
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(TBitmapInfoHeader) == 40);

// One colour-table entry: blue, green, red, 0.
struct TRGBQuad {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
};

// The info header followed by its colour table, as GDI sees a packed DIB.
struct TBitmapInfo {
    TBitmapInfoHeader bmiHeader;
    TRGBQuad bmiColors[1];
};

// One block of memory obtained from a mapped temporary file.
struct TDibMappedBlock {
    void* View = nullptr;     // address of the mapping, handed out as the block
    int FileHandle = -1;      // closed again once the view exists
    int MappingHandle = -1;   // unused here (the view keeps the mapping alive)
    size_t Size = 0;
    std::string FileName;     // the temporary file, deleted with the block
};

class TDibImage;

// A method bound to an image (the counterpart of a method pointer "of object").
// An unbound operation does nothing when called.
template <class... Args>
class TDibMethod {
public:
    using Method = void (TDibImage::*)(Args...);
    TDibMethod() = default;
    void Bind(TDibImage* self, Method m) { self_ = self; method_ = m; }
    void Clear() { method_ = nullptr; }
    bool IsBound() const { return method_ != nullptr; }
    Method Get() const { return method_; }
    template <class... A>
    void operator()(A&&... a) const
    {
        if (self_ && method_)
            (self_->*method_)(std::forward<A>(a)...);
    }

private:
    TDibImage* self_ = nullptr;
    Method method_ = nullptr;
};

// (Row, Buffer): Buffer holds GetWidth() blue-green-red triples.
using TDibRowOperation = TDibMethod<int32_t, void*>;
// (Source, SrcX, SrcY, DestX, DestY, Width, Height)
using TDibBltOperation = TDibMethod<TDibImage*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>;
// (Source, SrcX, SrcY, SrcWidth, SrcHeight, DestX, DestY, DestWidth, DestHeight)
using TDibStretchOperation = TDibMethod<TDibImage*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                        int32_t, int32_t, int32_t>;
using TDibRotateOperation = TDibMethod<>;
// (Sender, Current, Last) -> false asks the running operation to stop.
using TDibProgressEvent = std::function<bool(TDibImage* Sender, int32_t Current, int32_t Last)>;
using TDibNotifyEvent = std::function<void(TDibImage* Sender)>;

// The pixel formats that the per-format operations distinguish.
enum class TDibFormat { None, F1, F4, F8, F16, F16Masks, F24, F32, F32Masks };

class TDibImage {
public:
    explicit TDibImage(bool DiskMapping = false);
    ~TDibImage();
    TDibImage(const TDibImage&) = delete;
    TDibImage& operator=(const TDibImage&) = delete;

    // ---- state, in the order of the data model ----------------------------
    std::vector<TDibMappedBlock*> Blocks; // disk blocks mapped by this image; owned
    bool DiskMapping = false;
    TDibNotifyEvent OnChange;
    bool CoreConverted = false;

    TBitmapFileHeader FileHeader{};
    void* Block = nullptr;       // start of the block (the info header)
    uint32_t BlockSize = 0;      // info header .. end of the pixel bits
    TBitmapFileHeader* FileHeaderPtr = nullptr;
    TBitmapInfo* BitmapInfo = nullptr;
    TBitmapInfoHeader* InfoHeader = nullptr;
    uint32_t* Masks = nullptr;   // red, green, blue (BI_BITFIELDS only)
    uint32_t MaskCount = 0;
    uint32_t MaskSize = 0;
    TRGBQuad* Palette = nullptr;
    uint32_t PaletteCount = 0;
    uint32_t PaletteSize = 0;
    uint8_t* Bits = nullptr;     // first stored byte (the bottom row when bottom-up)
    uint32_t BitsSize = 0;
    uint32_t RowSize = 0;        // 0 for run-length images
    uint8_t* TopRow = nullptr;
    int32_t RowStep = 0;

    TDibRowOperation ReadRow;
    TDibRowOperation WriteRow;
    TDibBltOperation CopyRect;
    TDibStretchOperation StretchRect;
    TDibRotateOperation Rotate90;
    TDibRotateOperation Rotate180;
    TDibRotateOperation Rotate270;
    TDibProgressEvent OnProgress;
    uint32_t LineColor = 0;

    // ---- memory --------------------------------------------------------------
    void Changed();
    // Releases the image; true when a block was released.
    bool FreeImage();
    // Obtains Size zero-filled bytes: heap first (unless DiskMapping), else a
    // mapped temporary file. Block is nullptr when nothing could be obtained.
    void AllocBlock(void*& Block, size_t Size);
    // Releases a block of AllocBlock (a mapped one deletes its file).
    void FreeBlock(void* Block);
    // A new, unique, already created file "tmp…" in the temporary folder.
    static std::string GetDibTempFileName();

    // ---- queries ---------------------------------------------------------------
    bool HasImage() const { return InfoHeader != nullptr && Bits != nullptr; }
    int32_t GetWidth() const;
    int32_t GetHeight() const;
    int32_t GetBitCount() const;
    uint32_t GetFileSize() const;
    bool IsTopDown() const;
    int32_t GetRowSize24() const;
    uint8_t* ScanLine(int32_t Row) const { return TopRow + static_cast<ptrdiff_t>(Row) * RowStep; }
    TDibFormat GetFormat() const;

    // ---- creation and copies ---------------------------------------------------
    bool NewImage(int32_t Width, int32_t Height, uint32_t BitCount, uint32_t Compression,
                  uint32_t ColorsUsed, uint32_t SizeImage, bool UseScreenFormat,
                  TDibImage* Template);
    void SetDefaultMasks();
    void SetGrayPalette();
    bool Assign(TDibImage* Source);
    // Same bit count above 8: one byte copy, refused unless both images have the
    // same size. Otherwise CopyRect of the whole source.
    bool CopyPixelsFrom(TDibImage* Source);
    void StretchFromDib(TDibImage* Source);
    // Exchange with QImage. Pixels are copied directly (32-bit pictures keep
    // their fourth byte); formats without a direct counterpart go through a BMP
    // stream.
    bool CopyToBitmap(QImage& Bitmap);
    bool CopyFromBitmap(const QImage& Bitmap);

    // ---- BMP input and output --------------------------------------------------
    static bool IsValidFileHeader(const void* Header, size_t Length);
    static bool IsValidInfoHeader(const void* Header, size_t Length);
    static bool IsCoreHeader(const void* Header, size_t Length);
    bool LoadFromFile(const std::string& FileName, int64_t Offset = 0);
    bool SaveToFile(const std::string& FileName);
    bool LoadFromStream(platform::TStream& Stream, int64_t Offset = 0);
    bool SaveToStream(platform::TStream& Stream, bool WithFileHeader = true);
    // Copies a BMP (file header optional) or packed DIB of Length bytes.
    bool LoadFromMemory(const void* Memory, size_t Length);
    // Adopts Memory (obtained with this image's AllocBlock, Length bytes). When
    // the DIB cannot be used in place (a core header, or a file header that
    // leaves the header or the bits off a 4-byte boundary) it is copied and
    // Memory is released at once; CoreConverted then tells the caller so. On
    // failure Memory is released too.
    bool AttachMemory(void* Memory, size_t Length);
    bool LoadFromDib(TDibImage* Source);
    bool Decompress();
    bool DecompressQuiet();
    bool DecodeRLE8();
    bool DecodeRLE4();

    // ---- per-format operations (DibFormats.cpp) ----------------------------------
    // Installs the seven operations for GetFormat(); no-ops for run-length and
    // empty images.
    void BindOperations();
    void UnbindOperations();

    // Clips a copy rectangle against Source and this image, adjusting all six
    // values; false when nothing is left.
    bool ClipBlt(TDibImage* Source, int32_t& SrcX, int32_t& SrcY, int32_t& DestX, int32_t& DestY,
                 int32_t& Width, int32_t& Height);
    // Prepares a stretch: the source and destination rectangles clipped to the
    // pictures and the scale (source pixels per destination pixel). With equal
    // sizes it makes the plain copy itself and returns false, as it does when
    // nothing is left to draw.
    bool ClipStretchBlt(TDibImage* Source, int32_t SrcX, int32_t SrcY, int32_t SrcWidth, int32_t SrcHeight,
                        int32_t DestX, int32_t DestY, int32_t DestWidth, int32_t DestHeight, TRect& SrcRect,
                        TRect& DestRect, double& ScaleX, double& ScaleY);
    // The same for the transparent stretch; its plain copy is the transparent
    // copy with Alpha, Index and IndexImage.
    bool ClipStretchBltEx(TDibImage* Source, int32_t SrcX, int32_t SrcY, int32_t SrcWidth, int32_t SrcHeight,
                          int32_t DestX, int32_t DestY, int32_t DestWidth, int32_t DestHeight, TRect& SrcRect,
                          TRect& DestRect, double& ScaleX, double& ScaleY, uint8_t Alpha, uint16_t Index,
                          TDibImage*& IndexImage);

    // The members bound for each format: ReadRow1 .. Rotate270For32Masks.
#define VEXO_DIB_FORMAT_MEMBERS(F)                                                                     \
    void ReadRow##F(int32_t Row, void* Buffer);                                                      \
    void WriteRow##F(int32_t Row, void* Buffer);                                                     \
    void CopyRectFrom##F(TDibImage* Source, int32_t SrcX, int32_t SrcY, int32_t DestX, int32_t DestY,  \
                         int32_t Width, int32_t Height);                                               \
    void StretchRectFrom##F(TDibImage* Source, int32_t SrcX, int32_t SrcY, int32_t SrcWidth,           \
                            int32_t SrcHeight, int32_t DestX, int32_t DestY, int32_t DestWidth,        \
                            int32_t DestHeight);                                                       \
    void Rotate90For##F();                                                                           \
    void Rotate180For##F();                                                                          \
    void Rotate270For##F();
    VEXO_DIB_FORMAT_MEMBERS(1)
    VEXO_DIB_FORMAT_MEMBERS(4)
    VEXO_DIB_FORMAT_MEMBERS(8)
    VEXO_DIB_FORMAT_MEMBERS(16)
    VEXO_DIB_FORMAT_MEMBERS(16Masks)
    VEXO_DIB_FORMAT_MEMBERS(24)
    VEXO_DIB_FORMAT_MEMBERS(32)
    VEXO_DIB_FORMAT_MEMBERS(32Masks)
#undef VEXO_DIB_FORMAT_MEMBERS

private:
    struct Layout;
    static bool ParseHeader(const uint8_t* Dib, size_t Length, Layout& L);
    static bool PlaceBits(Layout& L, size_t Length, const TBitmapFileHeader* FileHdr);
    bool AdoptDib(uint8_t* Dib, size_t Length, const TBitmapFileHeader* FileHdr, void* Owner);
    bool CopyDib(const uint8_t* Dib, size_t Length, const TBitmapFileHeader* FileHdr);
    bool InstallBlock(uint8_t* NewBlock, const Layout& L, uint32_t BitsOffset);
    void BuildFileHeader();
    bool DecodeRLE(int BitsPerPixel);
};

// 32-, 24- and 16-bit bottom-up images without masks or colour table.
bool NewDib32(TDibImage* Dib, int32_t Width, int32_t Height);
bool NewDib24(TDibImage* Dib, int32_t Width, int32_t Height);
bool NewDib16(TDibImage* Dib, int32_t Width, int32_t Height);

// Largest BMP we accept or make: its file size must fit the 32-bit bfSize.
constexpr uint64_t MaxDibFileSize = 0xFFFFFFFFull;

} // namespace imaging
