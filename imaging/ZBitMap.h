#pragma once
// TZBitmap: a device-independent bitmap whose whole image, laid out exactly as
// a BMP file (file header, info header, colour table, pixel rows, then an
// optional trailer written by subclasses), lives in one memory mapping: either
// anonymous shared memory (mmMemory) or a file on disk (mmDisk).
//
// Page-file mappings are named; a name is known only inside this process, and
// another bitmap can open the same pixels by that name. Images whose headers or
// pixels live elsewhere in the process carry a handle of that process-wide
// registry in the reserved words of the file header, never an address: a
// reserved word read from a file is never followed.
//
// On top of the mapping the class keeps a row table (entry 0 is the top row
// whatever the orientation), a copy of the colour table and, on demand, a
// QImage over the mapped pixel rows with a painter (TZCanvas) drawing into the
// very same pixels.

#include <QImage>
#include <QList>
#include <QPainter>
#include <QRgb>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/ZTypes.h"
#include "platform/LittleEndian.h"

namespace platform {
class TStream;
}

namespace imaging {

// The general exception of the mapped bitmaps ("Failed to open ", "Failed to
// create ", "Failed to map file", "Failed to view map file", "Bitmap image is
// not valid").
class EZBitmapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum TMappingMode : uint8_t { mmMemory = 0, mmDisk = 1 };

enum TPixelFormat : uint8_t {
    pfDevice = 0,
    pf1bit = 1,
    pf4bit = 2,
    pf8bit = 3,
    pf15bit = 4,
    pf16bit = 5,
    pf24bit = 6,
    pf32bit = 7,
    pfCustom = 8,
};

// Bits per pixel and default colour-table entries by format ordinal.
extern const int PixelFormatBits[9];
extern const int DefaultPaletteCounts[9];

struct TPalEntry {
    uint8_t Blue = 0;
    uint8_t Green = 0;
    uint8_t Red = 0;
    uint8_t Reserved = 0;
    friend bool operator==(const TPalEntry&, const TPalEntry&) = default;
};
using TPalArray = std::vector<TPalEntry>;

// Folder of the "PIX-" temporary files; empty means the system temporary folder.
extern std::string PixTempFolder;
// Process-wide counter used in generated mapping names.
extern uint32_t MappingCounter;

// FileName := <folder>/PIX-<GUID>.tmp; an existing file of that name is deleted.
void MakePixTempFileName(std::string& FileName);

[[noreturn]] void RaiseInvalidBitmap();

// A mapping object: the memory that holds an image (internal).
struct TMappingObject;
using TMappingHandle = std::shared_ptr<TMappingObject>;

class TZBitmap;

// The canvas handed out by GetCanvas. For 15-, 16- and 24-bit bitmaps stored
// top row first a painter straight over the bitmap's own pixels. For every
// other one a painter over a 32-bit work picture: Flush writes the pixels the
// drawing changed back into the bitmap, each as the nearest colour of the
// colour table (an exact entry first) for indexed formats, as bytes 0 to 2 for
// 32-bit ones, whose byte 3 (a yarn slot or an alpha) is kept, and as the
// format's own bytes otherwise.
class TZCanvas : public QPainter {
public:
    TZCanvas() = default;
    // Ends the painting before the work picture goes.
    ~TZCanvas();
    TZCanvas(const TZCanvas&) = delete;
    TZCanvas& operator=(const TZCanvas&) = delete;
    // What was drawn since the last flush into the bitmap; nothing for a canvas
    // straight over the pixels.
    void Flush();
    bool HasWorkPicture() const { return FOwner != nullptr; }

private:
    friend class TZBitmap;
    TZBitmap* FOwner = nullptr; // set when drawing goes through FWork
    QImage FWork;               // RGB32, top row first
    QImage FShown;              // FWork as last written back
};

class TZBitmap {
public:
    // Virtual operations, in slot order.
    // A QImage over the pixels (the linked QImage for a linked bitmap). QImage
    // has no 4-bit format: for a 4-bit bitmap, a copy widened to 8 bits with
    // the colour table, made afresh by every call.
    virtual QImage* GetHandle();
    virtual void ReadTrailer();
    virtual void WriteTrailer(bool Full);
    // Trailer size in bytes. Reading an existing image passes the stored
    // trailer and the number of bytes available there; creating passes nullptr.
    virtual int64_t GetTrailerSize(const uint8_t* StoredTrailer, int64_t Available);
    virtual void MapExistingForWrite(TMappingMode Mode, const std::string& Name);
    TZBitmap();
    virtual void CreateImage(TMappingMode Mode, const std::string& FileName, int32_t Width,
                             int32_t Height, TPixelFormat PixelFormat, bool TopDown,
                             const TPalArray& Palette = {});
    virtual void CreateMemoryImage(int32_t Width, int32_t Height, TPixelFormat PixelFormat,
                                   bool TopDown, const TPalArray& Palette = {});
    virtual void CreateOnBits(uint8_t* Bits, const std::string& Name, int32_t Width, int32_t Height,
                              TPixelFormat PixelFormat, bool TopDown, const TPalArray& Palette = {});
    virtual void LinkBitmap(QImage* Bitmap);
    // Returns Target, or a new bitmap (owned by the caller) when Target is null.
    // A null Palette takes this image's palette.
    virtual TZBitmap* CopyTo(TMappingMode Mode, const std::string& FileName, TZBitmap* Target,
                             const TPalArray* Palette, bool CopyPixels);
    virtual void Fill(uint8_t Value);
    virtual void CreateFromInfo(uint8_t* InfoHeader, const std::string& Name, uint8_t* Bits);
    virtual void MapExisting(TMappingMode Mode, const std::string& Name, bool ReadOnly);
    virtual void FreeImage();
    virtual void SaveToBmpFile(const std::string& FileName);
    virtual ~TZBitmap();

    TZBitmap(const TZBitmap&) = delete;
    TZBitmap& operator=(const TZBitmap&) = delete;

    // Colour table.
    void ReadPalette();
    void WritePalette();
    void SetPalette(const TPalArray& P);
    TPalArray GetPalette() const;
    // The bitmap's own copy of the colour table (2^bits entries for indexed
    // formats); entries written here are what the renderers show.
    TPalArray& Palette() { return FPalette; }
    void SetGrayPalette();
    const QList<QRgb>* GetPaletteHandle();
    void SetPaletteHandle(const QList<QRgb>* H);

    // Geometry.
    static int32_t BytesPerLine(int32_t Width, int32_t Bits, int32_t Align);
    static TPixelFormat BitCountToPixelFormat(int BitCount, uint32_t Compression);
    bool IsTopDown() const;
    void BuildRowTable();
    uint8_t* GetTrailer(int64_t Size, bool Creating);

    // Pixels. GetPixel returns the address of the pixel, or of a scratch
    // B, G, R triple for packed formats.
    uint8_t* GetPixel(int32_t Col, int32_t Row);
    void SetPixel(int32_t Col, int32_t Row, const uint8_t* Sample);
    uint8_t GetPixel8(int32_t X, int32_t Row) const { return FFirstRow[X + static_cast<int64_t>(Row) * FRowStride]; }
    void SetPixel8(int32_t X, int32_t Row, uint8_t Value)
    {
        FFirstRow[X + static_cast<int64_t>(Row) * FRowStride] = Value;
    }
    // Rect is clipped in place (inclusive Right and Bottom).
    void GetRowPointers(TRect& Rect, int32_t& Width, TArrayOfPointer& Rows, int32_t& Height);

    // Drawing objects: 0 the image handle, 1 the palette handle, 2 the canvas.
    bool HasGdiObject(int Kind) const;
    void FreeHandle(bool Keep);
    // A painter over the pixels (see TZCanvas), y growing downwards from the
    // top row; null without an image, for a read-only mapping or a custom
    // format. What is drawn through a work picture reaches the pixels
    // when the canvas is flushed: by FlushCanvas, FreeCanvas (kept or not),
    // FreeHandle, FreeImage, and before the bitmap is drawn, copied, turned
    // into a QImage or saved.
    TZCanvas* GetCanvas();
    void FreeCanvas(bool Keep);
    void FlushCanvas();

    // Links a QImage again when its size or format changed.
    void BitmapChanged();

    static void MakeMappingName(const std::string& FileName, std::string& Name, std::string& MappingName);

    // Streams and files.
    void LoadFromStream(platform::TStream& Stream, TMappingMode Mode);
    void LoadFromFile(const std::string& FileName, TMappingMode Mode);
    void SaveToStream(platform::TStream& Stream);
    void SaveToFile(const std::string& FileName);

    // A top-down copy of the picture as a QImage (null image without one).
    QImage ToQImage();

    // Read access to the state.
    TMappingMode Mode() const { return FMode; }
    const std::string& FileName() const { return FFileName; }
    const std::string& MappingName() const { return FMappingName; }
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    int32_t PaletteCount() const { return FPaletteCount; }
    bool HasImage() const { return FHasImage; }
    uint8_t* View() const { return FView; }
    uint8_t* FileHeader() const { return FFileHeader; }
    uint8_t* InfoHeader() const { return FInfoHeader; }
    uint8_t* FirstRow() const { return FFirstRow; }
    uint8_t* Bits() const { return FBits; }
    int32_t RowStride() const { return FRowStride; }
    const TArrayOfPointer& Rows() const { return FRows; }
    bool ReadOnly() const { return FReadOnly; }
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    bool OwnsFile() const { return FOwnsFile; }
    TPixelFormat PixelFormat() const { return static_cast<TPixelFormat>(FPixelFormat); }
    uint8_t* Trailer() const { return FTrailer; }
    int32_t BytesPerPixel() const { return FBytesPerPixel; }
    bool Packed() const { return FPacked; }
    int32_t PaletteKind() const { return FPaletteKind; }
    QImage* LinkedBitmap() const { return FLinkedBitmap; }
    // The bfSize of the mapped image.
    int64_t ImageSize() const;
    // True when the pixels (or headers) live outside the mapping.
    bool HasForeignPixels() const { return FForeignHandle != 0; }
    // Bytes of the pixel block: |stride| x height.
    int64_t PixelBlockSize() const;

protected:
    // The common path of every creation. Bits: foreign pixels (or null);
    // Align 8 rounds the pixel offset up to a multiple of 8.
    void DoCreateImage(TMappingMode Mode, const std::string& FileName, int32_t Width, int32_t Height,
                       TPixelFormat PixelFormat, bool TopDown, const TPalArray& Palette, uint8_t* Bits,
                       int Align, bool OwnsFile = false);
    // Reads and checks the headers of the mapped view; raises "Bitmap image is
    // not valid" (after releasing the view) when they do not describe an image
    // inside the mapping.
    void AttachMappedView(int64_t MapSize);
    // Facts about a mapped image read by a probe (used by MapExistingForWrite).
    struct TStoredLayout {
        uint32_t OffBits = 0;
        uint32_t InfoSize = 0;
        int32_t Entries = 0;
    };
    TStoredLayout StoredLayout() const;
    // Unmaps and closes without touching anything else.
    void ReleaseMapping();

    TMappingHandle FMapping;
    TMappingMode FMode = mmMemory;
    std::string FFileName;
    std::string FMappingName;
    TPalArray FPalette;
    uint8_t* FView = nullptr;
    int64_t FViewSize = 0;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int32_t FPaletteCount = 0;
    bool FHasImage = false;
    uint8_t* FFileHeader = nullptr;
    uint8_t* FInfoHeader = nullptr;
    uint8_t* FBitmapInfo = nullptr;
    uint8_t* FColorTable = nullptr;
    uint8_t* FFirstRow = nullptr;
    uint8_t* FBits = nullptr;
    int32_t FRowStride = 0;
    uint8_t FPixelScratch[3] = {0, 0, 0};
    std::unique_ptr<TZCanvas> FCanvas;
    std::unique_ptr<QList<QRgb>> FPaletteHandle;
    bool FReadOnly = false;
    QImage* FLinkedBitmap = nullptr;
    bool FModified = true;
    bool FOwnsFile = false;
    std::unique_ptr<QImage> FHandle;
    uint8_t FPixelFormat = pfDevice;
    uint8_t* FTrailer = nullptr;
    int32_t FBytesPerPixel = -1;
    bool FPacked = false;
    TArrayOfPointer FRows;
    int32_t FPaletteKind = 0;
    uint32_t FForeignHandle = 0;
};

// The target takes the QImage's size, pixel format, colour table and rows.
void ZBitmapFromBitmap(const QImage* Bitmap, TZBitmap* Target, TMappingMode Mode);
// The QImage takes the source's size, format, colour table and rows.
void ZBitmapToBitmap(QImage* Bitmap, TZBitmap* Source);
// Draws the whole bitmap with its top-left corner at (X, Y).
void DrawZBitmap(QPainter& Canvas, int X, int Y, TZBitmap* Bitmap);

// Little-endian field access inside mapped headers.
using platform::PeekI32;
using platform::PeekU16;
using platform::PeekU32;
using platform::PokeI32;
using platform::PokeU16;
using platform::PokeU32;

} // namespace imaging
