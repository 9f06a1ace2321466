/*
 * Keeps bitmaps as one image laid out like a BMP file (a 14-byte file header, a 40-byte info
 * header, 12 optional mask bytes, a colour table, then the pixel rows) inside a memory mapping.
 * The mapping is either a disk file or a memfd registered by name, so that other bitmaps of the
 * process can open it again. DoCreateImage sizes, maps and writes a new image, MapExisting and
 * AttachMappedView check and attach an existing one, and LoadFromStream copies a stream into a
 * fresh mapping and then maps it. BuildRowTable then turns the headers into the per-row pointer
 * table that the pixel, row and QImage methods use. Pixels may also live outside the mapping, in a
 * QImage or a caller's block, found through a handle kept in the file header's reserved words and
 * on the shared TMappingObject.
 */
#include "imaging/ZBitMap.h"

#include "imaging/BmpHeader.h"

#include "platform/PasMath.h"
#include "platform/PasRandom.h"
#include "platform/Stream.h"
#include "platform/TempFiles.h"
#include "platform/Tick.h"

#include <QTransform>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imaging {

// Indexed by TPixelFormat. A 0 entry marks a format with no fixed size, which gives a 0-byte
// stride in DoCreateImage.
const int PixelFormatBits[9] = {0, 1, 4, 8, 16, 16, 24, 32, 0};
// Colour entries used when no palette is given. Only the 1-, 4- and 8-bit formats get any.
const int DefaultPaletteCounts[9] = {0, 2, 16, 256, 0, 0, 0, 0, 0};

// Folder for temporary disk images. When it is empty the platform temp folder is used.
std::string PixTempFolder;
// Incremented for each generated mapping name, so that names made within the same tick still
// differ.
uint32_t MappingCounter = 0;

namespace {

constexpr uint16_t kBM = 0x4D42;
constexpr uint16_t kDM = 0x4D44;
constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
constexpr int kMaxColourEntries = 256;

// Names of page-file mappings, known only to this process. The registry does
// not keep a mapping alive: the last bitmap that holds it releases it.
std::mutex& RegistryLock()
{
    // The lock and the map are allocated once and never freed, so TMappingObject destructors can
    // still use them after static destruction has begun.
    static auto* lock = new std::mutex;
    return *lock;
}

std::map<std::string, std::weak_ptr<TMappingObject>>& Registry()
{
    static auto* registry = new std::map<std::string, std::weak_ptr<TMappingObject>>;
    return *registry;
}

uint32_t NextForeignHandle()
{
    // Handles come from one counter under the registry lock. 0 is skipped on wrap-around because 0
    // in the reserved words means no foreign block.
    std::lock_guard<std::mutex> guard(RegistryLock());
    static uint32_t counter = 0;
    ++counter;
    if (counter == 0)
        ++counter;
    return counter;
}

// Rounds up to a multiple of 8, for example 1078 becomes 1080.
int64_t Round8(int64_t v) { return (v + 7) & ~int64_t(7); }

std::string SanitizeMappingName(const std::string& name)
{
    // Colons and backslashes become underscores, and the result serves as the registry key.
    std::string s = name;
    for (char& c : s)
        if (c == ':' || c == '\\')
            c = '_';
    return s;
}

QImage::Format QtFormatOf(TPixelFormat pf)
{
    // pf4bit and the formats with no fixed layout give Format_Invalid. GetHandle and ToQImage
    // treat pf4bit separately.
    switch (pf) {
    case pf1bit: return QImage::Format_Mono;
    case pf8bit: return QImage::Format_Indexed8;
    case pf15bit: return QImage::Format_RGB555;
    case pf16bit: return QImage::Format_RGB16;
    case pf24bit: return QImage::Format_BGR888;
    case pf32bit: return QImage::Format_RGB32;
    default: return QImage::Format_Invalid;
    }
}

TPixelFormat FormatOfQt(QImage::Format f)
{
    // Both RGB32 and ARGB32 become pf32bit, so alpha stays in the bytes without being marked.
    switch (f) {
    case QImage::Format_Mono: return pf1bit;
    case QImage::Format_Indexed8: return pf8bit;
    case QImage::Format_RGB555: return pf15bit;
    case QImage::Format_RGB16: return pf16bit;
    case QImage::Format_BGR888: return pf24bit;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32: return pf32bit;
    default: return pfCustom;
    }
}

QList<QRgb> ColourTableOf(const TPalArray& pal, size_t count)
{
    QList<QRgb> table;
    table.reserve(static_cast<qsizetype>(count));
    // Stops at the end of the palette as well, so the table can be shorter than count.
    for (size_t i = 0; i < count && i < pal.size(); ++i)
        table.append(qRgb(pal[i].Red, pal[i].Green, pal[i].Blue));
    return table;
}

// The info header fields that decide the layout of a picture, checked.
struct TInfoFacts {
    // Width, height and bit count are copied from the header, and Format is derived from bit count
    // and compression. Entries counts the colour-table entries.
    int32_t Width = 0;
    int32_t Height = 0; // signed, as stored
    int BitCount = 0;
    uint32_t Compression = 0;
    TPixelFormat Format = pfCustom;
    int32_t Entries = 0;
    int32_t MaskBytes = 0; // bit-field masks stored after a 40-byte header
    int64_t Stride = 0;
    int64_t PixelBytes = 0;
};

// Checks what a reader can check from the info header alone (length bytes of
// it are there); false when the header does not describe a picture this class
// can hold: no core header, no run length, a colour table of at most 256
// entries, rows addressable with 32-bit strides.
bool ReadInfoFacts(const uint8_t* info, size_t length, TInfoFacts& f)
{
    TBmpHeader h;
    // ReadBmpHeader, under MappedHeaderRules, does the field checks. The limits added here keep
    // the row size within int32 and the pixel block at most 2^40 bytes.
    if (!ReadBmpHeader(info, length, MappedHeaderRules, h))
        return false;
    if (h.RowSize > uint64_t(INT32_MAX) || h.BitsSize > (uint64_t(1) << 40))
        return false;
    f.Width = h.Width;
    f.Height = h.Height;
    f.BitCount = h.BitCount;
    f.Compression = h.Compression;
    f.Format = TZBitmap::BitCountToPixelFormat(f.BitCount, f.Compression);
    f.Entries = static_cast<int32_t>(h.ColourEntries);
    f.MaskBytes = static_cast<int32_t>(h.MaskCount * 4);
    f.Stride = static_cast<int64_t>(h.RowSize);
    f.PixelBytes = static_cast<int64_t>(h.BitsSize);
    return true;
}

void WriteFileHeader(uint8_t* v, uint16_t type, uint32_t size, uint32_t handle, uint32_t offBits)
{
    // The foreign handle is split high word first across the two reserved 16-bit words at offsets
    // 6 and 8. AttachMappedView joins them back in the same order.
    PokeU16(v, type);
    PokeU32(v + 2, size);
    PokeU16(v + 6, static_cast<uint16_t>(handle >> 16));
    PokeU16(v + 8, static_cast<uint16_t>(handle & 0xFFFF));
    PokeU32(v + 10, offBits);
}

void WriteInfoHeader(uint8_t* info, int32_t width, int32_t height, TPixelFormat pf, bool topDown,
                     int32_t entries)
{
    // A top-down image is stored with a negative height. For pf16bit the compression is 3 and
    // three masks follow the 40 bytes, so the buffer must reach 52 bytes. The fields from offset
    // 20 on, apart from the entry count, are written as 0.
    PokeU32(info, kInfoHeaderSize);
    PokeI32(info + 4, width);
    PokeI32(info + 8, topDown ? -height : height);
    PokeU16(info + 12, 1);
    PokeU16(info + 14, static_cast<uint16_t>(PixelFormatBits[pf]));
    PokeU32(info + 16, pf == pf16bit ? 3u : 0u);
    PokeU32(info + 20, 0);
    PokeU32(info + 24, 0);
    PokeU32(info + 28, 0);
    PokeU32(info + 32, static_cast<uint32_t>(entries));
    PokeU32(info + 36, 0);
    if (pf == pf16bit) {
        PokeU32(info + 40, 0xF800);
        PokeU32(info + 44, 0x07E0);
        PokeU32(info + 48, 0x001F);
    }
}

uint8_t* MapWhole(int fd, int64_t size, bool privateCopy)
{
    if (size <= 0)
        return nullptr;
    // privateCopy gives a copy-on-write view, whose writes never reach the file or memfd. A shared
    // view writes through.
    void* p = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE,
                     privateCopy ? MAP_PRIVATE : MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

bool Reserve(int fd, int64_t size)
{
    // posix_fallocate returns its error instead of setting errno. Where preallocation is
    // unsupported, ftruncate sets the size instead, leaving a sparse file.
    int rc = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
    if (rc == EOPNOTSUPP || rc == EINVAL)
        rc = ::ftruncate(fd, static_cast<off_t>(size)) == 0 ? 0 : errno;
    return rc == 0;
}

bool FileExists(const std::string& name)
{
    struct stat st;
    return ::stat(name.c_str(), &st) == 0;
}

} // namespace

// One mapping object. Page-file mappings keep their memory descriptor so that
// the name can be opened again; disk mappings need nothing after the view.
struct TMappingObject {
    std::string Name;
    // Stays open only for page-file mappings, so their memory can be mapped again. Disk mappings
    // keep -1 because their descriptor is closed once the view exists.
    int Fd = -1;
    int64_t Size = 0;
    bool PageFile = false;
    // Headers or pixels held elsewhere in this process, under a handle that
    // the file header's reserved words carry.
    uint32_t ForeignHandle = 0;
    uint8_t* ForeignInfo = nullptr;
    uint8_t* ForeignBits = nullptr;

    ~TMappingObject()
    {
        // The registry entry is erased only when it has expired, as this object's own weak entry
        // has by now. A newer live object registered under the same name is left in place.
        if (Fd >= 0)
            ::close(Fd);
        if (PageFile) {
            std::lock_guard<std::mutex> guard(RegistryLock());
            auto& reg = Registry();
            auto it = reg.find(Name);
            if (it != reg.end() && it->second.expired())
                reg.erase(it);
        }
    }
};

namespace {

// The mapping of that name, or (when Size > 0) a new one of Size bytes when
// none exists.
TMappingHandle OpenPageFileMapping(const std::string& name, int64_t size = 0)
{
    // A live mapping of that name is returned whatever its size, and the callers compare Size
    // themselves. A size of 0 only looks up and never creates.
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto& reg = Registry();
    auto it = reg.find(name);
    if (it != reg.end())
        if (TMappingHandle h = it->second.lock())
            return h;
    if (size <= 0)
        return nullptr;
    // The memfd is anonymous memory that all views of the descriptor share. Reserve gives it its
    // full size before any view is made.
    int fd = ::memfd_create("vexo-zbitmap", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (!Reserve(fd, size)) {
        ::close(fd);
        return nullptr;
    }
    auto h = std::make_shared<TMappingObject>();
    h->Name = name;
    h->Fd = fd;
    h->Size = size;
    h->PageFile = true;
    // The registry holds a weak reference, so the entry alone never keeps the memory alive.
    reg[name] = h;
    return h;
}

} // namespace

void MakePixTempFileName(std::string& FileName)
{
    std::string folder = PixTempFolder.empty() ? platform::TempFolder()
                                               : platform::ExcludeTrailingPathDelimiter(PixTempFolder);
    // The file is made at once, empty and exclusive, so that no one else can
    // take the name before the bitmap opens it.
    std::string made;
    // On success the empty file stays on disk and only its name is kept.
    int fd = platform::CreateExclusiveTempFile(folder, "PIX-", ".tmp", made);
    if (fd >= 0) {
        ::close(fd);
        FileName = made;
        return;
    }
    // When the exclusive create fails, a GUID name is built instead and any file already under it
    // is removed, so the caller creates it anew.
    FileName = folder + "/PIX-" + platform::NewGuidString() + ".tmp";
    if (FileExists(FileName))
        ::unlink(FileName.c_str());
}

void RaiseInvalidBitmap() { throw EZBitmapError("Bitmap image is not valid"); }

// ---------------------------------------------------------------------------

TZBitmap::TZBitmap() = default;

TZBitmap::~TZBitmap() { FreeImage(); }

// A linked QImage always wins. For pf4bit a fresh copy replaces FHandle on every call, which
// destroys the QImage returned by the previous call.
QImage* TZBitmap::GetHandle()
{
    if (FLinkedBitmap)
        return FLinkedBitmap;
    if (FHasImage && PixelFormat() == pf4bit) {
        // Made afresh: the pixels may have changed since the last call.
        FHandle = std::make_unique<QImage>(ToQImage());
        if (FHandle->isNull())
            FHandle.reset();
        return FHandle.get();
    }
    // Other formats wrap FBits without copying, so the QImage shares the mapped memory. It stays
    // cached until ReleaseMapping or FreeHandle resets it.
    if (FHasImage && !FHandle) {
        QImage::Format f = QtFormatOf(PixelFormat());
        if (f == QImage::Format_Invalid || !FBits || FWidth <= 0 || FHeight <= 0)
            return nullptr;
        // The QImage always gets a positive stride starting at FBits. For a bottom-up image its
        // row 0 is therefore the bottom picture row, which DrawZBitmap flips when drawing.
        int32_t stride = FRowStride < 0 ? -FRowStride : FRowStride;
        FHandle = std::make_unique<QImage>(FBits, FWidth, FHeight, stride, f);
        if (f == QImage::Format_Mono || f == QImage::Format_Indexed8)
            FHandle->setColorTable(ColourTableOf(FPalette, FPalette.size()));
    }
    return FHandle.get();
}

// These trailer hooks do nothing and report size 0, so GetTrailer finds no trailer and FTrailer
// stays null.
void TZBitmap::ReadTrailer() {}
void TZBitmap::WriteTrailer(bool) {}
int64_t TZBitmap::GetTrailerSize(const uint8_t*, int64_t) { return 0; }

TZBitmap::TStoredLayout TZBitmap::StoredLayout() const
{
    TStoredLayout L;
    if (!FHasImage)
        return L;
    // Read from the stored headers: the pixel offset at file-header offset 10 and the info-header
    // size at its start.
    L.OffBits = PeekU32(FFileHeader + 10);
    L.InfoSize = PeekU32(FInfoHeader);
    L.Entries = FPaletteCount;
    return L;
}

void TZBitmap::MapExistingForWrite(TMappingMode Mode, const std::string& Name)
{
    int32_t w, h;
    TPixelFormat pf;
    bool topDown, foreign;
    TPalArray pal;
    TStoredLayout L;
    {
        // A throwaway read-only bitmap reads geometry, palette and layout. It is destroyed, and
        // its view unmapped, before DoCreateImage maps the same name for writing. FOwnsFile passes
        // through unchanged, which is how LoadFromStream keeps ownership of its temporary file.
        TZBitmap probe;
        probe.MapExisting(Mode, Name, true);
        w = probe.Width();
        h = probe.Height();
        pf = probe.PixelFormat();
        topDown = probe.IsTopDown();
        pal = probe.GetPalette();
        L = probe.StoredLayout();
        foreign = probe.HasForeignPixels();
    }
    // The headers are written again in place; only a layout that they describe
    // the same way can be opened for writing.
    int64_t entries = pal.empty() ? DefaultPaletteCounts[pf] : int64_t(pal.size());
    // Recomputes the layout DoCreateImage would write. For example, 8-bit with 256 entries gives
    // headerEnd 1078: a stored offset of 1080 chooses align 8 and matches, and a stored 1078
    // chooses no alignment and matches too.
    int64_t headerEnd = 54 + (pf == pf16bit ? 12 : 0) + 4 * entries;
    int align = (L.OffBits % 8 == 0) ? 8 : 0;
    int64_t off = align == 8 ? Round8(headerEnd) : headerEnd;
    // Foreign pixels, formats with no fixed size, other header sizes and any other pixel offset
    // are refused, because rewriting the headers would move the pixels.
    if (foreign || pf == pfDevice || pf == pfCustom || L.InfoSize != kInfoHeaderSize || off != L.OffBits)
        RaiseInvalidBitmap();
    DoCreateImage(Mode, Name, w, h, pf, topDown, pal, nullptr, align, FOwnsFile);
}

void TZBitmap::CreateImage(TMappingMode Mode, const std::string& FileName, int32_t Width, int32_t Height,
                           TPixelFormat PixelFormat, bool TopDown, const TPalArray& Palette)
{
    // Own pixels start on an 8-byte boundary.
    DoCreateImage(Mode, FileName, Width, Height, PixelFormat, TopDown, Palette, nullptr, 8);
}

void TZBitmap::CreateMemoryImage(int32_t Width, int32_t Height, TPixelFormat PixelFormat, bool TopDown,
                                 const TPalArray& Palette)
{
    CreateImage(mmMemory, "", Width, Height, PixelFormat, TopDown, Palette);
}

void TZBitmap::CreateOnBits(uint8_t* Bits, const std::string& Name, int32_t Width, int32_t Height,
                            TPixelFormat PixelFormat, bool TopDown, const TPalArray& Palette)
{
    // The mapping holds only the headers, and the pixels stay at Bits. Align 0 puts no padding
    // after the colour table.
    DoCreateImage(mmMemory, Name, Width, Height, PixelFormat, TopDown, Palette, Bits, 0);
}

void TZBitmap::DoCreateImage(TMappingMode Mode, const std::string& FileName, int32_t Width, int32_t Height,
                             TPixelFormat PixelFormat, bool TopDown, const TPalArray& Palette, uint8_t* Bits,
                             int Align, bool OwnsFile)
{
    // A held image is freed completely, including an owned temporary file. Otherwise only leftover
    // mapping state is dropped.
    if (FHasImage)
        FreeImage();
    else
        ReleaseMapping();
    if (Width < 0 || Height < 0 || PixelFormat > pfCustom)
        RaiseInvalidBitmap();
    FMode = Mode;
    std::string fileName = FileName;
    if (Mode == mmDisk && fileName.empty()) {
        // A disk image without a name lives in a temporary file of its own.
        MakePixTempFileName(fileName);
        OwnsFile = true;
    }
    FOwnsFile = OwnsFile;

    int bits = PixelFormatBits[PixelFormat];
    // Entries are the palette's size or the format's default, capped at 2^bits for formats of up
    // to 8 bits and at 256 otherwise. A 300-entry palette keeps 256 entries on pf8bit and also on
    // pf24bit.
    int64_t entries = Palette.empty() ? DefaultPaletteCounts[PixelFormat] : int64_t(Palette.size());
    int64_t cap = (bits > 0 && bits <= 8) ? (int64_t(1) << bits) : kMaxColourEntries;
    entries = std::min(entries, cap);
    MakeMappingName(fileName, FFileName, FMappingName);

    int masks = PixelFormat == pf16bit ? 12 : 0;
    // Rows are padded to 4 bytes. Width 10 at 24 bits gives (240 + 31) / 32 * 4 = 32 bytes.
    int64_t stride = ((int64_t(Width) * bits + 31) / 32) * 4;
    if (stride > INT32_MAX)
        throw EZBitmapError("Failed to map file");
    int64_t headerEnd = 54 + masks + 4 * entries;
    // With external Bits the mapping holds only the headers, so no padding is added before pixels
    // it does not contain.
    int64_t off = Bits ? headerEnd : (Align == 8 ? Round8(headerEnd) : headerEnd);
    int64_t trailerSize = GetTrailerSize(nullptr, 0);
    // Example: a 10 by 10 pf24bit image with Align 8 has headerEnd 54, off 56 and imageSize 56 +
    // 32 * 10 = 376.
    int64_t imageSize = trailerSize + off + (Bits ? 0 : stride * Height);
    // The whole image must fit the header's 32-bit size field.
    if (imageSize > int64_t(UINT32_MAX))
        throw EZBitmapError("Failed to map file");

    bool existingDisk = false;
    bool createdFile = false;
    try {
    if (Mode == mmDisk) {
        struct stat st;
        bool exists = ::stat(FFileName.c_str(), &st) == 0;
        if (exists && !S_ISREG(st.st_mode))
            throw EZBitmapError("Failed to open " + FFileName);
        existingDisk = exists && st.st_size > 0; // an empty file holds nothing to keep
        int fd;
        if (existingDisk) {
            fd = ::open(FFileName.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0)
                throw EZBitmapError("Failed to open " + FFileName);
        } else {
            fd = ::open(FFileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (fd < 0)
                throw EZBitmapError("Failed to create " + FFileName);
            createdFile = true;
        }
        int64_t fileSize = existingDisk ? int64_t(st.st_size) : 0;
        // An existing file that is larger is mapped only up to imageSize and is not shrunk. A
        // shorter or new file is grown first.
        if (fileSize < imageSize && !Reserve(fd, imageSize)) {
            ::close(fd);
            throw EZBitmapError("Failed to map file" + FMappingName);
        }
        // A shared writable view, so pixel writes reach the file. The descriptor can be closed at
        // once because the mapping keeps the file open, and FMapping then carries only the size.
        FView = MapWhole(fd, imageSize, false);
        ::close(fd);
        if (!FView)
            throw EZBitmapError("Failed to view map file");
        FViewSize = imageSize;
        FMapping = std::make_shared<TMappingObject>();
        FMapping->Size = imageSize;
    } else {
        // A live mapping already registered under the name is reused with its contents. One
        // smaller than imageSize is refused.
        TMappingHandle h = OpenPageFileMapping(FMappingName, imageSize);
        if (!h)
            throw EZBitmapError("Failed to map file");
        FMapping = h;
        if (h->Size < imageSize)
            throw EZBitmapError("Failed to view map file");
        FView = MapWhole(h->Fd, h->Size, false);
        if (!FView)
            throw EZBitmapError("Failed to view map file");
        FViewSize = h->Size;
    }
    } catch (...) {
        // Nothing of a failed creation stays behind: not the mapping, not a
        // file made for it.
        ReleaseMapping();
        if (createdFile)
            ::unlink(FFileName.c_str());
        FOwnsFile = false;
        throw;
    }

    // Records where the external pixels are, so that MapExisting of this name in the same process
    // finds them through the handle.
    if (Bits) {
        FForeignHandle = NextForeignHandle();
        FMapping->ForeignHandle = FForeignHandle;
        FMapping->ForeignInfo = FView + kFileHeaderSize;
        FMapping->ForeignBits = Bits;
    }
    // Without external Bits, FForeignHandle is still 0 from the release above, so the reserved
    // words are written as 0.
    WriteFileHeader(FView, kBM, static_cast<uint32_t>(imageSize), FForeignHandle, static_cast<uint32_t>(off));
    WriteInfoHeader(FView + kFileHeaderSize, Width, Height, PixelFormat, TopDown, static_cast<int32_t>(entries));
    FFileHeader = FView;
    FInfoHeader = FBitmapInfo = FView + kFileHeaderSize;
    FColorTable = FView + 54 + masks;
    FHasImage = true;
    FReadOnly = false;
    FPixelFormat = PixelFormat;
    FPaletteCount = static_cast<int32_t>(entries);
    // FPaletteCount and FInfoHeader must be set before this call, and FHasImage must be true for
    // the grey ramp that SetPalette falls back to on an empty palette.
    SetPalette(Palette);
    FWidth = Width;
    FHeight = Height;
    FBits = Bits ? Bits : FView + off;
    // Reads the bit count and the signed height back from the info header just written.
    BuildRowTable();
    FTrailer = GetTrailer(imageSize, true);
    // A non-empty existing disk file has its trailer read, and a new image has one written.
    if (existingDisk)
        ReadTrailer();
    else
        WriteTrailer(false);
    FFirstRow = FRows.empty() ? nullptr : FRows[0];
    FModified = true;
}

void TZBitmap::LinkBitmap(QImage* Bitmap)
{
    // FreeImage clears FLinkedBitmap, so the link is set after it. A null QImage, or one of an
    // unsupported format, stays linked with no image held.
    FreeImage();
    if (!Bitmap)
        return;
    FLinkedBitmap = Bitmap;
    if (Bitmap->isNull())
        return;
    TPixelFormat pf = FormatOfQt(Bitmap->format());
    if (pf == pfCustom)
        return;
    TPalArray pal;
    if (pf == pf1bit || pf == pf8bit) {
        const QList<QRgb> table = Bitmap->colorTable();
        // Entries are stored blue first, as in the stored colour table, and at most 256 are taken.
        for (qsizetype i = 0; i < table.size() && i < 256; ++i)
            pal.push_back(TPalEntry{uint8_t(qBlue(table[i])), uint8_t(qGreen(table[i])), uint8_t(qRed(table[i])), 0});
    }
    // A QImage keeps its rows top-down.
    CreateOnBits(Bitmap->bits(), "", Bitmap->width(), Bitmap->height(), pf, true, pal);
    FLinkedBitmap = Bitmap;
}

void TZBitmap::BitmapChanged()
{
    QImage* b = FLinkedBitmap;
    if (!b)
        return;
    // Relinks only when the size, format or pixel address differ.
    if (FHasImage && b->width() == FWidth && b->height() == FHeight && FormatOfQt(b->format()) == PixelFormat() &&
        b->constBits() == FBits)
        return;
    LinkBitmap(b);
}

TZBitmap* TZBitmap::CopyTo(TMappingMode Mode, const std::string& FileName, TZBitmap* Target,
                           const TPalArray* Palette, bool CopyPixels)
{
    // Returns Target unchanged when there is no image or when copying onto itself. A bitmap
    // allocated here is deleted if creation throws, and otherwise belongs to the caller.
    if (!FHasImage || Target == this)
        return Target;
    FlushCanvas();
    TZBitmap* t = Target ? Target : new TZBitmap;
    TPalArray pal = Palette ? *Palette : GetPalette();
    try {
        t->CreateImage(Mode, FileName, FWidth, FHeight, PixelFormat(), IsTopDown(), pal);
    } catch (...) {
        if (!Target)
            delete t;
        throw;
    }
    // Both images have the same width, format and row order, so one block copy keeps every row in
    // place.
    if (CopyPixels && t->FBits && FBits)
        std::memcpy(t->FBits, FBits, static_cast<size_t>(std::min(PixelBlockSize(), t->PixelBlockSize())));
    return t;
}

void TZBitmap::Fill(uint8_t Value)
{
    if (!FHasImage || !FBits)
        return;
    // Sets the row padding bytes too.
    std::memset(FBits, Value, static_cast<size_t>(PixelBlockSize()));
}

// The caller's headers and pixels stay where they are. The mapping holds only a kDM file header,
// which names the foreign block by handle, so those buffers must outlive the bitmap.
void TZBitmap::CreateFromInfo(uint8_t* InfoHeader, const std::string& Name, uint8_t* Bits)
{
    if (FHasImage) {
        FreeImage();
    } else {
        ReleaseMapping();
        FLinkedBitmap = nullptr;
    }
    TInfoFacts f;
    // Only the first 40 bytes are checked. Without Bits, the pixels are taken to follow the masks
    // and the colour table.
    if (!InfoHeader || PeekU32(InfoHeader) < kInfoHeaderSize || !ReadInfoFacts(InfoHeader, kInfoHeaderSize, f))
        RaiseInvalidBitmap();
    FMode = mmMemory;
    FOwnsFile = false;
    MakeMappingName(Name, FFileName, FMappingName);
    int64_t trailerSize = GetTrailerSize(nullptr, 0);
    int64_t size = kFileHeaderSize + trailerSize;
    TMappingHandle h = OpenPageFileMapping(FMappingName, size);
    if (!h)
        throw EZBitmapError("Failed to map file");
    FMapping = h;
    if (h->Size < size)
        throw EZBitmapError("Failed to view map file");
    FView = MapWhole(h->Fd, h->Size, false);
    if (!FView)
        throw EZBitmapError("Failed to view map file");
    FViewSize = h->Size;

    FInfoHeader = FBitmapInfo = InfoHeader;
    FWidth = f.Width;
    // The height is kept as an absolute value, while the sign in the caller's header decides the
    // row order in BuildRowTable.
    FHeight = f.Height < 0 ? -f.Height : f.Height;
    FPixelFormat = f.Format;
    FPaletteCount = f.Entries;
    int masks = f.Compression == 3 ? 12 : 0;
    FColorTable = InfoHeader + kInfoHeaderSize + masks;
    FReadOnly = false;
    ReadPalette();
    FBits = Bits ? Bits : InfoHeader + kInfoHeaderSize + masks + 4 * int64_t(f.Entries);
    FForeignHandle = NextForeignHandle();
    h->ForeignHandle = FForeignHandle;
    h->ForeignInfo = InfoHeader;
    h->ForeignBits = FBits;
    // The offset field holds the distance from the info header to the pixels, not an offset into
    // the file.
    WriteFileHeader(FView, kDM, static_cast<uint32_t>(size), FForeignHandle,
                    static_cast<uint32_t>(FBits - InfoHeader));
    FFileHeader = FView;
    FHasImage = true;
    BuildRowTable();
    // A kDM image never has a trailer, so this gives null.
    FTrailer = GetTrailer(size, true);
    FModified = true;
}

void TZBitmap::MapExisting(TMappingMode Mode, const std::string& Name, bool ReadOnly)
{
    if (FHasImage) {
        FreeImage();
    } else {
        ReleaseMapping();
        FLinkedBitmap = nullptr;
    }
    // Writable opening goes through MapExistingForWrite, which rebuilds the image with
    // DoCreateImage.
    if (!ReadOnly) {
        MapExistingForWrite(Mode, Name);
        return;
    }
    FMode = Mode;
    FMappingName = SanitizeMappingName(Name);
    int64_t mapSize = 0;
    if (Mode == mmDisk) {
        int fd = ::open(Name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw EZBitmapError("Failed to open " + Name);
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
            ::close(fd);
            throw EZBitmapError("Failed to map file" + FMappingName);
        }
        mapSize = st.st_size;
        FFileName = Name;
        // A private view: the file is never written, whatever is done to the pixels.
        FView = MapWhole(fd, mapSize, true);
        ::close(fd);
        if (!FView)
            throw EZBitmapError("Failed to view map file");
        FMapping = std::make_shared<TMappingObject>();
        FMapping->Size = mapSize;
    } else {
        // Only looks up. A name that is not registered, or whose last holder is gone, fails.
        TMappingHandle h = OpenPageFileMapping(FMappingName);
        if (!h)
            throw EZBitmapError("Failed to map file");
        FMapping = h;
        FFileName = Name;
        mapSize = h->Size;
        FView = MapWhole(h->Fd, mapSize, true);
        if (!FView)
            throw EZBitmapError("Failed to view map file");
    }
    FViewSize = mapSize;
    AttachMappedView(mapSize);
}

void TZBitmap::AttachMappedView(int64_t MapSize)
{
    // invalid throws after unmapping, so no member is set from a view that fails a check.
    auto invalid = [this]() {
        ReleaseMapping();
        RaiseInvalidBitmap();
    };
    uint8_t* v = FView;
    if (MapSize < kFileHeaderSize)
        invalid();
    uint16_t type = PeekU16(v);
    if (type != kBM && type != kDM)
        invalid();
    int64_t size = PeekU32(v + 2);
    // Joined high word first, matching WriteFileHeader.
    uint32_t handle = (uint32_t(PeekU16(v + 6)) << 16) | PeekU16(v + 8);
    int64_t offBits = PeekU32(v + 10);
    // Reserved words are followed only when they name a registered block of
    // this very mapping; otherwise they are ignored (or, for "DM", refused).
    bool foreign = handle != 0 && FMapping && FMapping->ForeignHandle == handle && FMapping->ForeignInfo;
    if (type == kDM && !foreign)
        invalid();
    // The recorded size must fit the mapping, and bytes beyond it are ignored.
    if (size < kFileHeaderSize || size > MapSize)
        invalid();

    uint8_t* info;
    uint8_t* table;
    uint8_t* pixels;
    TInfoFacts f;
    if (type == kDM) {
        info = FMapping->ForeignInfo;
        if (!ReadInfoFacts(info, kInfoHeaderSize, f))
            invalid();
        table = info + kInfoHeaderSize + (f.Compression == 3 ? 12 : 0);
        pixels = FMapping->ForeignBits;
    } else {
        // 54 covers the file header and a 40-byte info header.
        if (size < 54)
            invalid();
        info = v + kFileHeaderSize;
        int64_t infoSize = PeekU32(info);
        if (infoSize < kInfoHeaderSize || kFileHeaderSize + infoSize > size)
            invalid();
        if (!ReadInfoFacts(info, size_t(size - kFileHeaderSize), f))
            invalid();
        // Masks are placed after the info header, whatever its size. A 40-byte header with masks
        // and 256 entries gives tableOff 66 and tableEnd 1090.
        int64_t tableOff = kFileHeaderSize + infoSize + f.MaskBytes;
        int64_t tableEnd = tableOff + 4 * int64_t(f.Entries);
        if (tableEnd > size)
            invalid();
        table = v + tableOff;
        // A kBM mapping with foreign pixels comes from CreateOnBits, and its offset field then
        // points past the table rather than to the pixels.
        if (foreign && FMapping->ForeignBits) {
            pixels = FMapping->ForeignBits;
        } else {
            foreign = false;
            // A handle that matches nothing counts as none, and the pixels must then lie after the
            // table and inside the recorded size.
            if (offBits < tableEnd || offBits + f.PixelBytes > size)
                invalid();
            pixels = v + offBits;
        }
    }
    FForeignHandle = foreign ? handle : 0;
    FFileHeader = v;
    FInfoHeader = FBitmapInfo = info;
    FColorTable = table;
    FWidth = f.Width;
    FHeight = f.Height < 0 ? -f.Height : f.Height;
    FPixelFormat = f.Format;
    FPaletteCount = f.Entries;
    FBits = pixels;
    // Read-only stops WritePalette. Pixel writes stay in the private pages and never reach the
    // file or memfd.
    FReadOnly = true;
    ReadPalette();
    FHasImage = true;
    BuildRowTable();
    FFirstRow = FRows.empty() ? nullptr : FRows[0];
    FTrailer = GetTrailer(size, false);
    ReadTrailer();
    FModified = true;
}

void TZBitmap::ReleaseMapping()
{
    // The Qt objects go first because the cached QImage points into the view that is about to be
    // unmapped. Width, height, mode, names and ownership are left for FreeImage.
    FCanvas.reset();
    FHandle.reset();
    FPaletteHandle.reset();
    if (FView)
        ::munmap(FView, static_cast<size_t>(FViewSize));
    FView = nullptr;
    FViewSize = 0;
    FMapping.reset();
    FHasImage = false;
    FFileHeader = FInfoHeader = FBitmapInfo = FColorTable = nullptr;
    FFirstRow = FBits = FTrailer = nullptr;
    FRows.clear();
    FPalette.clear();
    FForeignHandle = 0;
    FBytesPerPixel = -1;
    FPacked = false;
    FReadOnly = false;
}

void TZBitmap::FreeImage()
{
    FlushCanvas();
    // Ownership is read before ReleaseMapping clears the state, and the file is deleted only once
    // the view is unmapped.
    bool del = FMode == mmDisk && FOwnsFile;
    FPaletteHandle.reset();
    FreeCanvas(false);
    FHandle.reset();
    FRows.clear();
    FLinkedBitmap = nullptr;
    ReleaseMapping();
    FWidth = FHeight = 0;
    FPaletteCount = 0;
    if (del && !FFileName.empty() && FileExists(FFileName))
        ::unlink(FFileName.c_str());
    FOwnsFile = false;
}

void TZBitmap::SaveToBmpFile(const std::string& FileName)
{
    FlushCanvas();
    if (!FHasImage)
        return;
    // Written beside the target and renamed over it, so that a failure never
    // leaves a half-written picture in place of a good file.
    std::string dir = ".";
    std::string base = FileName;
    size_t slash = FileName.rfind('/');
    if (slash != std::string::npos) {
        dir = slash == 0 ? "/" : FileName.substr(0, slash);
        base = FileName.substr(slash + 1);
    }
    std::string tmp;
    int fd = platform::CreateExclusiveTempFile(dir, "." + base + ".", ".tmp", tmp);
    if (fd < 0)
        throw EZBitmapError("Failed to create " + FileName);
    struct stat st;
    mode_t mode;
    // The temporary file takes the target's permission bits, or 0666 minus the umask for a new
    // target. The umask can only be read by setting it, so it is set and restored at once.
    if (::stat(FileName.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    ::close(fd);
    try {
        // The temporary file exists and is empty, so DoCreateImage recreates it and writes headers
        // and pixels. The copy does not own the file, so destroying it unmaps without deleting,
        // and only then is the file renamed.
        std::unique_ptr<TZBitmap> copy(CopyTo(mmDisk, tmp, nullptr, nullptr, true));
        if (copy)
            copy.reset();
        else
            throw EZBitmapError("Bitmap image is not valid");
        if (::rename(tmp.c_str(), FileName.c_str()) != 0)
            throw EZBitmapError("Failed to create " + FileName);
    } catch (...) {
        ::unlink(tmp.c_str());
        throw;
    }
}

// ---------------------------------------------------------------------------
// Colour table

void TZBitmap::ReadPalette()
{
    // The palette is sized to 2^bits for up to 8 bits, with unstored entries zero. An 8-bit image
    // with 16 stored entries gives 256 entries, the last 240 of them zero.
    FPaletteKind = 0;
    if (FPaletteCount <= 0 || !FColorTable) {
        FPalette.clear();
        return;
    }
    int bits = PeekU16(FInfoHeader + 14);
    size_t cap = bits <= 8 ? (size_t(1) << bits) : size_t(FPaletteCount);
    FPalette.assign(cap, TPalEntry{});
    for (int32_t i = 0; i < FPaletteCount && size_t(i) < cap; ++i) {
        const uint8_t* e = FColorTable + 4 * i;
        FPalette[i] = TPalEntry{e[0], e[1], e[2], 0};
    }
}

void TZBitmap::WritePalette()
{
    // Only the stored entries are written, and nothing is written to a read-only view.
    if (FReadOnly || FPaletteCount <= 0 || !FColorTable)
        return;
    for (int32_t i = 0; i < FPaletteCount && size_t(i) < FPalette.size(); ++i) {
        uint8_t* e = FColorTable + 4 * i;
        e[0] = FPalette[i].Blue;
        e[1] = FPalette[i].Green;
        e[2] = FPalette[i].Red;
        e[3] = 4;
    }
}

void TZBitmap::SetPalette(const TPalArray& P)
{
    // Short palettes are padded with zero entries and long ones are cut to the cap. Without stored
    // entries the palette is emptied.
    if (FPaletteCount > 0 && FInfoHeader) {
        int bits = PeekU16(FInfoHeader + 14);
        size_t cap = bits <= 8 ? (size_t(1) << bits) : size_t(FPaletteCount);
        if (P.empty()) {
            FPalette.assign(cap, TPalEntry{});
            // SetGrayPalette calls back here with a non-empty palette, so the two calls do not
            // loop.
            SetGrayPalette();
            return;
        }
        TPalArray next(cap, TPalEntry{});
        std::copy_n(P.begin(), std::min(P.size(), cap), next.begin());
        FPalette = std::move(next);
        WritePalette();
        FPaletteKind = 0;
        if (FHandle && (FHandle->format() == QImage::Format_Indexed8 || FHandle->format() == QImage::Format_Mono))
            FHandle->setColorTable(ColourTableOf(FPalette, FPalette.size()));
    } else {
        FPalette.clear();
    }
}

TPalArray TZBitmap::GetPalette() const
{
    // When fewer entries are stored than the format's default, for example 16 of 256 on pf8bit,
    // only the stored ones are returned without the padding.
    if (FPixelFormat <= pfCustom && FPaletteCount < DefaultPaletteCounts[FPixelFormat])
        return TPalArray(FPalette.begin(), FPalette.begin() + std::min<size_t>(FPaletteCount, FPalette.size()));
    return FPalette;
}

void TZBitmap::SetGrayPalette()
{
    if (!FHasImage || FPaletteCount <= 0)
        return;
    int32_t n = FPaletteCount;
    TPalArray grey(n);
    for (int32_t i = 0; i < n; ++i) {
        // For n = 16, entry i becomes round(i * 17), giving 0, 17, … 255. A single entry is black.
        uint8_t g = n < 2 ? 0 : static_cast<uint8_t>(platform::Round(double(i) * 255.0 / double(n - 1)));
        grey[i] = TPalEntry{g, g, g, 0};
    }
    SetPalette(grey);
    FPaletteKind = 2;
}

const QList<QRgb>* TZBitmap::GetPaletteHandle()
{
    // Built once and cached until SetPaletteHandle or ReleaseMapping resets it.
    if (!FPaletteHandle && FPaletteCount > 0)
        FPaletteHandle = std::make_unique<QList<QRgb>>(ColourTableOf(FPalette, size_t(FPaletteCount)));
    return FPaletteHandle.get();
}

void TZBitmap::SetPaletteHandle(const QList<QRgb>* H)
{
    // A handle that existed before is rebuilt at once from the new palette. A null H falls back to
    // the grey ramp.
    bool had = FPaletteHandle != nullptr;
    FPaletteHandle.reset();
    if (H) {
        TPalArray pal;
        for (qsizetype i = 0; i < H->size() && i < FPaletteCount; ++i)
            pal.push_back(TPalEntry{uint8_t(qBlue((*H)[i])), uint8_t(qGreen((*H)[i])), uint8_t(qRed((*H)[i])), 0});
        SetPalette(pal);
        if (had)
            GetPaletteHandle();
    } else {
        SetGrayPalette();
    }
}

// ---------------------------------------------------------------------------
// Geometry

int32_t TZBitmap::BytesPerLine(int32_t Width, int32_t Bits, int32_t Align)
{
    // Align is in bits. Width 10 at 4 bits with Align 32: 40 + 31 = 71, and 71 minus 71 % 32 gives
    // 64 bits, or 8 bytes.
    if (Align <= 0)
        Align = 32;
    int64_t bitsTotal = int64_t(Width) * Bits + Align - 1;
    bitsTotal -= bitsTotal % Align;
    return static_cast<int32_t>(bitsTotal / 8);
}

TPixelFormat TZBitmap::BitCountToPixelFormat(int BitCount, uint32_t Compression)
{
    switch (BitCount) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 16:
        // Compression 3 makes 16-bit pf16bit whatever its masks are.
        if (Compression == 0)
            return pf15bit;
        if (Compression == 3)
            return pf16bit;
        return pfCustom;
    case 24: return pf24bit;
    case 32: return Compression == 0 ? pf32bit : pfCustom;
    default: return pfCustom;
    }
}

bool TZBitmap::IsTopDown() const { return FHasImage && FInfoHeader && PeekI32(FInfoHeader + 8) < 0; }

void TZBitmap::BuildRowTable()
{
    // A positive stored height means bottom-up, and the negative stride then makes FRows[y]
    // picture row y counted from the top. Height 3 with stride 32 gives FRows of FBits + 64, FBits
    // + 32 and FBits.
    int bits = PeekU16(FInfoHeader + 14);
    int32_t stride = BytesPerLine(FWidth, bits, 32);
    int32_t biHeight = PeekI32(FInfoHeader + 8);
    FRows.assign(size_t(std::max(FHeight, 0)), nullptr);
    if (FHeight > 0) {
        uint8_t* first;
        if (biHeight > 0) {
            FRowStride = -stride;
            first = FBits + int64_t(stride) * (FHeight - 1);
        } else {
            FRowStride = stride;
            first = FBits;
        }
        for (int32_t i = 0; i < FHeight; ++i)
            FRows[i] = first + int64_t(i) * FRowStride;
        FFirstRow = FRows[0];
    } else {
        FRowStride = biHeight > 0 ? -stride : stride;
        FFirstRow = nullptr;
    }
    // 0 marks the sub-byte formats and -1 formats with no fixed size. FPacked marks the formats
    // that GetPixel and SetPixel unpack.
    switch (FPixelFormat) {
    case pf8bit: FBytesPerPixel = 1; break;
    case pf15bit: case pf16bit: FBytesPerPixel = 2; break;
    case pf24bit: FBytesPerPixel = 3; break;
    case pf32bit: FBytesPerPixel = 4; break;
    case pf1bit: case pf4bit: FBytesPerPixel = 0; break;
    default: FBytesPerPixel = -1; break;
    }
    FPacked = FPixelFormat == pf1bit || FPixelFormat == pf4bit || FPixelFormat == pf15bit || FPixelFormat == pf16bit;
}

uint8_t* TZBitmap::GetTrailer(int64_t Size, bool Creating)
{
    // The trailer starts right after the pixel block, or at the stored offset when the pixels are
    // foreign.
    if (!FHasImage || !FView)
        return nullptr;
    if (PeekU16(FView) == kDM)
        return nullptr;
    int64_t pos;
    if (FForeignHandle != 0)
        pos = PeekU32(FView + 10);
    else
        pos = (FBits - FView) + PixelBlockSize();
    if (pos < 0 || pos > Size || Size > FViewSize)
        return nullptr;
    // Reading an existing trailer needs more than 20 bytes after its start.
    if (!Creating && pos + 20 >= Size)
        return nullptr;
    int64_t ts = GetTrailerSize(Creating ? nullptr : FView + pos, Size - pos);
    if (ts > 0 && Size - ts >= pos)
        return FView + pos;
    return nullptr;
}

int64_t TZBitmap::ImageSize() const { return FFileHeader ? int64_t(PeekU32(FFileHeader + 2)) : 0; }

int64_t TZBitmap::PixelBlockSize() const
{
    int64_t stride = FRowStride < 0 ? -int64_t(FRowStride) : int64_t(FRowStride);
    // Includes the row padding.
    return stride * std::max(FHeight, 0);
}

// ---------------------------------------------------------------------------
// Pixels

uint8_t* TZBitmap::GetPixel(int32_t Col, int32_t Row)
{
    // There is no bounds check, so Row and Col must be in range. Packed formats unpack into
    // FPixelScratch, which the next call overwrites. For 1-bit, column 0 is the byte's top bit,
    // and for 4-bit the even column is the high nibble. A 16-bit word 0xF800 gives fields 0, 0 and
    // 31.
    uint8_t* row = FRows[Row];
    if (!FPacked)
        return row + int64_t(Col) * FBytesPerPixel;
    switch (FPixelFormat) {
    case pf1bit:
        FPixelScratch[0] = (row[Col / 8] >> (7 - Col % 8)) & 1;
        return FPixelScratch;
    case pf4bit: {
        uint8_t b = row[Col / 2];
        FPixelScratch[0] = (Col % 2 == 0) ? (b >> 4) : (b & 0x0F);
        return FPixelScratch;
    }
    case pf15bit: {
        uint16_t w = PeekU16(row + Col * 2);
        FPixelScratch[0] = w & 0x1F;
        FPixelScratch[1] = (w >> 5) & 0x1F;
        FPixelScratch[2] = (w >> 10) & 0x1F;
        return FPixelScratch;
    }
    case pf16bit: {
        uint16_t w = PeekU16(row + Col * 2);
        FPixelScratch[0] = w & 0x1F;
        FPixelScratch[1] = (w >> 5) & 0x3F;
        FPixelScratch[2] = (w >> 11) & 0x1F;
        return FPixelScratch;
    }
    default:
        return row + int64_t(Col) * FBytesPerPixel;
    }
}

void TZBitmap::SetPixel(int32_t Col, int32_t Row, const uint8_t* Sample)
{
    // The reverse of GetPixel, with each field masked to its width. Row and Col are not checked.
    uint8_t* row = FRows[Row];
    if (!FPacked) {
        if (FBytesPerPixel > 0)
            std::memcpy(row + int64_t(Col) * FBytesPerPixel, Sample, size_t(FBytesPerPixel));
        return;
    }
    switch (FPixelFormat) {
    case pf1bit: {
        uint8_t mask = uint8_t(0x80 >> (Col % 8));
        if (Sample[0] & 1)
            row[Col / 8] |= mask;
        else
            row[Col / 8] &= uint8_t(~mask);
        break;
    }
    case pf4bit: {
        uint8_t& b = row[Col / 2];
        if (Col % 2 == 0)
            b = uint8_t((b & 0x0F) | ((Sample[0] & 0x0F) << 4));
        else
            b = uint8_t((b & 0xF0) | (Sample[0] & 0x0F));
        break;
    }
    case pf15bit:
        PokeU16(row + Col * 2, uint16_t((Sample[0] & 0x1F) | ((Sample[1] & 0x1F) << 5) | ((Sample[2] & 0x1F) << 10)));
        break;
    case pf16bit:
        PokeU16(row + Col * 2, uint16_t((Sample[0] & 0x1F) | ((Sample[1] & 0x3F) << 5) | (Sample[2] << 11)));
        break;
    default:
        if (FBytesPerPixel > 0)
            std::memcpy(row + int64_t(Col) * FBytesPerPixel, Sample, size_t(FBytesPerPixel));
        break;
    }
}

void TZBitmap::GetRowPointers(TRect& R, int32_t& Width, TArrayOfPointer& Rows, int32_t& Height)
{
    // R is clipped in place, and Right and Bottom are inclusive.
    Rows.clear();
    Width = 0;
    Height = 0;
    if (R.Left < 0)
        R.Left = 0;
    if (R.Top < 0)
        R.Top = 0;
    if (R.Right > FWidth - 1)
        R.Right = FWidth - 1;
    if (R.Bottom > FHeight - 1)
        R.Bottom = FHeight - 1;
    if (!(R.Left < R.Right && R.Top <= R.Bottom) || int64_t(R.Bottom) >= int64_t(FRows.size()))
        return;
    int64_t offset;
    // Packed formats point at the byte that holds column Left, for example byte 1 for Left 13 at 1
    // bit.
    switch (FPixelFormat) {
    case pf1bit: offset = R.Left / 8; break;
    case pf4bit: offset = R.Left / 2; break;
    default: offset = int64_t(R.Left) * std::max(FBytesPerPixel, 0); break;
    }
    Rows.reserve(size_t(R.Bottom - R.Top + 1));
    for (int32_t y = R.Top; y <= R.Bottom; ++y)
        Rows.push_back(FRows[y] + offset);
    Width = R.Right - R.Left + 1;
    Height = R.Bottom - R.Top + 1;
}

// ---------------------------------------------------------------------------
// Drawing objects

bool TZBitmap::HasGdiObject(int Kind) const
{
    // Kind 0 is the QImage handle, 1 the colour-table handle and 2 the canvas.
    switch (Kind) {
    case 0: return FHandle != nullptr || FLinkedBitmap != nullptr;
    case 1: return FPaletteHandle != nullptr;
    case 2: return FCanvas != nullptr;
    default: return false;
    }
}

void TZBitmap::FreeHandle(bool Keep)
{
    FlushCanvas();
    // A linked QImage is left alone, and Keep only flushes the canvas.
    if (FLinkedBitmap || Keep)
        return;
    FreeCanvas(false);
    FHandle.reset();
}

void TZBitmap::MakeMappingName(const std::string& FileName, std::string& Name, std::string& MappingName)
{
    if (!FileName.empty()) {
        Name = FileName;
        MappingName = SanitizeMappingName(FileName);
        return;
    }
    // A generated name joins the counter, the tick count and a random number.
    ++MappingCounter;
    Name = std::to_string(MappingCounter) + std::to_string(platform::GetTickCount()) + "F" +
           std::to_string(platform::Random(1000));
    MappingName = Name;
}

QImage TZBitmap::ToQImage()
{
    // Always copies. pf4bit is spread to one byte per pixel in an Indexed8 image.
    if (!FHasImage || FWidth <= 0 || FHeight <= 0)
        return QImage();
    FlushCanvas();
    TPixelFormat pf = PixelFormat();
    QImage::Format f = pf == pf4bit ? QImage::Format_Indexed8 : QtFormatOf(pf);
    if (f == QImage::Format_Invalid)
        return QImage();
    QImage img(FWidth, FHeight, f);
    if (img.isNull())
        return img;
    // Copies the smaller of the two row lengths, so neither buffer is overrun.
    int64_t rowBytes = std::min<int64_t>(img.bytesPerLine(), FRowStride < 0 ? -int64_t(FRowStride) : FRowStride);
    for (int32_t y = 0; y < FHeight; ++y) {
        uint8_t* dst = img.scanLine(y);
        const uint8_t* src = FRows[y];
        if (pf == pf4bit) {
            for (int32_t x = 0; x < FWidth; ++x)
                dst[x] = (x % 2 == 0) ? (src[x / 2] >> 4) : (src[x / 2] & 0x0F);
        } else {
            std::memcpy(dst, src, size_t(rowBytes));
        }
    }
    if (f == QImage::Format_Indexed8 || f == QImage::Format_Mono) {
        // The table is at least the format's full size (2, 16 or 256), with missing entries
        // padded.
        size_t n = pf == pf4bit ? 16 : (pf == pf1bit ? 2 : 256);
        TPalArray pal = FPalette;
        pal.resize(std::max(pal.size(), n));
        img.setColorTable(ColourTableOf(pal, std::max(n, FPalette.size())));
    }
    return img;
}

// ---------------------------------------------------------------------------
// Streams and files

void TZBitmap::LoadFromStream(platform::TStream& Stream, TMappingMode Mode)
{
    // The stream must hold the image from its current position, and it is read forward except
    // where the exact copy or the fallback seek back to start.
    const int64_t start = Stream.Position();
    uint8_t fh[kFileHeaderSize];
    Stream.ReadBuffer(fh, kFileHeaderSize);
    if (PeekU16(fh) != kBM)
        RaiseInvalidBitmap();
    const int64_t bfSize = PeekU32(fh + 2);
    const int64_t offBits = PeekU32(fh + 10);
    uint8_t sizeBytes[4];
    Stream.ReadBuffer(sizeBytes, 4);
    const int64_t infoSize = PeekU32(sizeBytes);
    // The info header must be 40 to 1024 bytes long and must end before the pixel offset.
    if (infoSize < kInfoHeaderSize || infoSize > 1024 || kFileHeaderSize + infoSize > offBits)
        RaiseInvalidBitmap();
    std::vector<uint8_t> info(static_cast<size_t>(infoSize));
    std::memcpy(info.data(), sizeBytes, 4);
    Stream.ReadBuffer(info.data() + 4, infoSize - 4);
    TInfoFacts f;
    if (!ReadInfoFacts(info.data(), info.size(), f))
        RaiseInvalidBitmap();
    int64_t consumed = kFileHeaderSize + infoSize;
    uint32_t masks[3] = {0, 0, 0};
    // The masks are either inside a header of at least 52 bytes or 12 separate bytes after a
    // 40-byte header.
    if (f.Compression == 3) {
        if (infoSize >= 52) {
            for (int i = 0; i < 3; ++i)
                masks[i] = PeekU32(info.data() + 40 + 4 * i);
        } else {
            uint8_t m[12];
            if (consumed + 12 > offBits)
                RaiseInvalidBitmap();
            Stream.ReadBuffer(m, 12);
            consumed += 12;
            for (int i = 0; i < 3; ++i)
                masks[i] = PeekU32(m + 4 * i);
        }
    }
    // 32-bit pictures with the ordinary masks are plain 32-bit pictures.
    TPixelFormat pf = f.Format;
    if (f.BitCount == 32 && f.Compression == 3 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF)
        pf = pf32bit;
    std::vector<uint8_t> table(size_t(4 * f.Entries));
    if (consumed + int64_t(table.size()) > offBits)
        RaiseInvalidBitmap();
    Stream.ReadBuffer(table.data(), int64_t(table.size()));
    consumed += int64_t(table.size());
    // The recorded file size must cover the pixel block.
    if (bfSize < offBits + f.PixelBytes)
        RaiseInvalidBitmap();
    // The pixel rows must be there; what follows them (the trailer) is taken
    // as far as the stream has it.
    int64_t remaining = Stream.Remaining();
    if (remaining < (offBits - consumed) + f.PixelBytes)
        throw platform::EReadError();
    // The bytes copied from the pixel offset on: the recorded size at most, but only what the
    // stream holds.
    int64_t tail = std::min(bfSize - offBits, remaining - (offBits - consumed));

    // The stored layout is kept when it is already the one this class
    // writes; otherwise the headers are written again in that layout.
    const int outMasks = pf == pf16bit ? 12 : 0;
    const int64_t headerEnd = 54 + outMasks + 4 * int64_t(f.Entries);
    // Canonical means a 40-byte header, no format change and the pixels directly after the table
    // or at the next multiple of 8.
    const bool canonical = infoSize == kInfoHeaderSize && pf == f.Format &&
                           (offBits == headerEnd || offBits == Round8(headerEnd));
    // Only a disk image keeps the original bytes. A memory image, or one whose tail the stream
    // cuts short, gets headers rewritten with 8-byte alignment.
    const bool exactCopy = Mode == mmDisk && canonical && tail == bfSize - offBits;
    const int64_t outOff = exactCopy ? offBits : Round8(headerEnd);
    const int64_t outSize = outOff + tail;
    if (outSize > int64_t(UINT32_MAX))
        RaiseInvalidBitmap();

    std::vector<uint8_t> head(size_t(outOff), 0);
    WriteFileHeader(head.data(), kBM, uint32_t(outSize), 0, uint32_t(outOff));
    WriteInfoHeader(head.data() + kFileHeaderSize, f.Width, f.Height < 0 ? -f.Height : f.Height, pf, f.Height < 0,
                    f.Entries);
    if (!table.empty())
        std::memcpy(head.data() + 54 + outMasks, table.data(), table.size());
    if (exactCopy) {
        // The very bytes of the stream, gap included.
        Stream.SetPosition(start);
        // The rewritten headers are replaced by the stream's own bytes, read again from start.
        head.assign(size_t(offBits), 0);
        Stream.ReadBuffer(head.data(), offBits);
    } else {
        Stream.Seek(offBits - consumed, platform::TSeekOrigin::soCurrent);
    }
    const int64_t bodyStart = Stream.Position();

    // The image is written to an owned temporary file and then opened writable through
    // MapExisting.
    if (Mode == mmDisk) {
        std::string name;
        MakePixTempFileName(name);
        bool ok = false;
        {
            int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd >= 0) {
                ok = ::write(fd, head.data(), head.size()) == ssize_t(head.size());
                std::vector<uint8_t> buf(size_t(std::clamp<int64_t>(tail, 1, 1 << 20)));
                int64_t left = tail;
                while (ok && left > 0) {
                    int64_t n = std::min<int64_t>(left, int64_t(buf.size()));
                    if (Stream.Read(buf.data(), n) != n || ::write(fd, buf.data(), size_t(n)) != ssize_t(n))
                        ok = false;
                    left -= n;
                }
                if (::close(fd) != 0)
                    ok = false;
            }
        }
        // Any failure to write removes the file and loads the stream again as a memory image.
        if (!ok) {
            ::unlink(name.c_str());
            Stream.SetPosition(start);
            LoadFromStream(Stream, mmMemory);
            return;
        }
        // FreeImage clears ownership, so it is set again before MapExisting, which passes
        // FOwnsFile on. On failure it is restored so that FreeImage deletes the temporary file.
        FreeImage();
        FMode = mmDisk;
        FFileName = name;
        FOwnsFile = true;
        try {
            MapExisting(mmDisk, name, false);
        } catch (...) {
            FMode = mmDisk;
            FFileName = name;
            FOwnsFile = true;
            FreeImage();
            throw;
        }
        FOwnsFile = true;
        return;
    }

    ++MappingCounter;
    std::string name = std::to_string(MappingCounter) + std::to_string(platform::GetTickCount());
    // Underscores are appended until no live mapping has the name.
    while (OpenPageFileMapping(name))
        name += "_";
    TMappingHandle h = OpenPageFileMapping(name, outSize);
    if (!h)
        throw EZBitmapError("Failed to map file");
    // The local h keeps the memfd registered across the probe that MapExisting makes, so
    // DoCreateImage reopens the same memory and the copied bytes stay.
    uint8_t* v = MapWhole(h->Fd, outSize, false);
    if (!v)
        throw EZBitmapError("Failed to view map file");
    std::memcpy(v, head.data(), head.size());
    Stream.SetPosition(bodyStart);
    Stream.Read(v + outOff, tail);
    ::munmap(v, size_t(outSize));
    MapExisting(mmMemory, name, false);
}

void TZBitmap::LoadFromFile(const std::string& FileName, TMappingMode Mode)
{
    platform::TFileStream s(FileName, platform::fmOpenRead);
    LoadFromStream(s, Mode);
}

void TZBitmap::SaveToStream(platform::TStream& Stream)
{
    if (!FHasImage)
        return;
    FlushCanvas();
    // Foreign pixels are first copied into a self-contained image, so the stream gets headers and
    // pixels together.
    if (FForeignHandle != 0) {
        std::unique_ptr<TZBitmap> copy(CopyTo(mmMemory, "", nullptr, nullptr, true));
        if (copy)
            copy->SaveToStream(Stream);
        return;
    }
    // Writes the view up to the recorded image size.
    int64_t n = std::min<int64_t>(ImageSize(), FViewSize);
    Stream.WriteBuffer(FView, n);
}

void TZBitmap::SaveToFile(const std::string& FileName)
{
    if (FHasImage)
        SaveToBmpFile(FileName);
}

// ---------------------------------------------------------------------------

void ZBitmapFromBitmap(const QImage* Bitmap, TZBitmap* Target, TMappingMode Mode)
{
    // Other formats are converted to 32 bits first. The target is always stored bottom-up, but
    // Rows()[y] is picture row y, so the picture keeps its orientation.
    if (!Bitmap || !Target || Bitmap->isNull())
        return;
    QImage img = *Bitmap;
    TPixelFormat pf = FormatOfQt(img.format());
    if (pf == pfCustom) {
        img = img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        pf = pf32bit;
    }
    Target->CreateImage(Mode, "", img.width(), img.height(), pf, false, {});
    if (pf == pf1bit || pf == pf8bit) {
        QList<QRgb> table = img.colorTable();
        // An empty colour table gives the grey ramp.
        Target->SetPaletteHandle(table.isEmpty() ? nullptr : &table);
    }
    int32_t stride = std::abs(Target->RowStride());
    for (int32_t y = 0; y < Target->Height(); ++y)
        std::memcpy(Target->Rows()[y], img.constScanLine(y), size_t(std::min<qsizetype>(stride, img.bytesPerLine())));
}

void ZBitmapToBitmap(QImage* Bitmap, TZBitmap* Source)
{
    if (!Source || !Source->HasImage() || !Bitmap)
        return;
    *Bitmap = Source->ToQImage();
}

void DrawZBitmap(QPainter& Canvas, int X, int Y, TZBitmap* Bitmap)
{
    if (!Bitmap || !Bitmap->HasImage())
        return;
    // A handle that wraps bottom-up storage holds the bottom row first, so it is drawn flipped
    // around Y plus the height.
    Bitmap->FlushCanvas();
    QImage* h = Bitmap->GetHandle();
    if (!h || h->isNull()) {
        QImage copy = Bitmap->ToQImage();
        if (!copy.isNull())
            Canvas.drawImage(X, Y, copy);
        return;
    }
    if (Bitmap->LinkedBitmap() || Bitmap->IsTopDown()) {
        Canvas.drawImage(X, Y, *h);
        return;
    }
    Canvas.save();
    Canvas.translate(X, Y + Bitmap->Height());
    Canvas.scale(1, -1);
    Canvas.drawImage(0, 0, *h);
    Canvas.restore();
}

} // namespace imaging
