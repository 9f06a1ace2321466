// TDibImage: memory, layout, creation and copies; BMP input and output.

#include "imaging/Dib.h"
#include "imaging/UWinMemory.h"

#include "platform/Dialogs.h"
#include "platform/LittleEndian.h"
#include "platform/Stream.h"
#include "platform/TempFiles.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace imaging {

namespace {

// Holds OnChange back for the life of the object.
class THoldChange {
public:
    // Moves the handler out and leaves OnChange null, so Changed() calls made meanwhile (by
    // FreeImage or NewImage) reach nobody. The caller then raises Changed() once after Restore.
    explicit THoldChange(TDibImage& dib) : dib_(dib), saved_(std::move(dib.OnChange)) { dib.OnChange = nullptr; }
    ~THoldChange() { Restore(); }
    // Runs only once. Callers restore explicitly before their final Changed(), which makes the
    // destructor's call do nothing; on an early return the destructor does the restoring.
    void Restore()
    {
        if (!restored_) {
            dib_.OnChange = std::move(saved_);
            restored_ = true;
        }
    }

private:
    TDibImage& dib_;
    TDibNotifyEvent saved_;
    bool restored_ = false;
};

// Bytes per row, padded to a multiple of 4: width 3 at 24 bpp is 72 bits, rounded up to 96, which
// gives 12 bytes. The sum is done in 64 bits so that large widths do not wrap.
uint64_t RowBytes(uint64_t width, uint32_t bitCount)
{
    return ((width * bitCount + 31) & ~uint64_t(31)) / 8;
}

// The depths NewImage accepts.
bool ValidBitCount(uint32_t b)
{
    return b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32;
}

} // namespace

// Writes the 14-byte file header in little-endian order: type at 0, size at 2, the reserved words
// at 6 and 8, and the bits offset at 10. o must have room for 14 bytes.
void EncodeFileHeader(const TBitmapFileHeader& h, uint8_t* o)
{
    o[0] = uint8_t(h.bfType);
    o[1] = uint8_t(h.bfType >> 8);
    for (int i = 0; i < 4; ++i) {
        o[2 + i] = uint8_t(h.bfSize >> (8 * i));
        o[10 + i] = uint8_t(h.bfOffBits >> (8 * i));
    }
    o[6] = uint8_t(h.bfReserved1);
    o[7] = uint8_t(h.bfReserved1 >> 8);
    o[8] = uint8_t(h.bfReserved2);
    o[9] = uint8_t(h.bfReserved2 >> 8);
}

// Inverse of EncodeFileHeader; p must point to at least 14 bytes.
TBitmapFileHeader DecodeFileHeader(const uint8_t* p)
{
    TBitmapFileHeader h;
    h.bfType = platform::PeekU16(p);
    h.bfSize = platform::PeekU32(p + 2);
    h.bfReserved1 = platform::PeekU16(p + 6);
    h.bfReserved2 = platform::PeekU16(p + 8);
    h.bfOffBits = platform::PeekU32(p + 10);
    return h;
}

// What a DIB header says, with every size computed in 64 bits.
struct TDibImage::Layout {
    // True when the header was the 12-byte core form, whose colour-table entries have to be
    // widened when copied.
    bool core = false;
    uint32_t headerSize = 0;   // 12 or 40
    int64_t width = 0;
    int64_t height = 0;        // signed: negative is top-down
    uint32_t bitCount = 0;
    uint32_t compression = BI_RGB;
    uint32_t paletteCount = 0;
    uint32_t maskCount = 0;
    uint32_t entrySize = 4;    // bytes per colour-table entry as stored
    uint64_t tableEnd = 0;     // header + masks + colour table, as stored
    uint64_t rowSize = 0;      // 0 for run-length images
    uint64_t bitsSize = 0;
    uint64_t bitsOffset = 0;   // from the start of the header

    // Run-length bits have no fixed row size. Such images get rowSize 0 and no row addressing
    // (TopRow at Bits, RowStep 0).
    bool RunLength() const { return compression == BI_RLE8 || compression == BI_RLE4; }
    // The size of the block once converted to the 40-byte layout.
    uint64_t ConvertedBlockSize() const { return 40 + uint64_t(maskCount) * 4 + uint64_t(paletteCount) * 4 + bitsSize; }
};

// Reads the core or info header at dib (length bytes available). False when the
// header is not one we accept or the sizes it implies cannot be addressed.
bool TDibImage::ParseHeader(const uint8_t* dib, size_t length, Layout& L)
{
    // Reset first so that a refused header leaves no stale fields.
    L = Layout{};
    TBmpHeader h;
    if (!ReadBmpHeader(dib, length, DibHeaderRules, h))
        return false;
    L.core = h.Core;
    L.headerSize = h.HeaderSize;
    L.width = h.Width;
    L.height = h.Height;
    L.bitCount = h.BitCount;
    L.compression = h.Compression;
    L.paletteCount = h.ColourEntries;
    L.maskCount = h.MaskCount;
    L.entrySize = h.EntrySize;
    L.rowSize = h.RowSize;
    L.bitsSize = h.BitsSize;
    L.tableEnd = h.TableEnd;
    // Without a file header the bits are taken to follow the colour table directly; PlaceBits may
    // move them.
    L.bitsOffset = L.tableEnd;
    // The image must be writable as a BMP file again: 14 + block within 32 bits.
    if (L.ConvertedBlockSize() + 14 > MaxDibFileSize || L.tableEnd + L.bitsSize + 14 > MaxDibFileSize)
        return false;
    return true;
}

// Places the bits (file header given: at bfOffBits) and checks that the colour
// table and the bits lie inside the length bytes really there.
bool TDibImage::PlaceBits(Layout& L, size_t length, const TBitmapFileHeader* fh)
{
    // bfOffBits counts from the start of the file, so minus the 14-byte file header it is an
    // offset from the DIB header: 54 becomes 40. Bits that would start inside the header or the
    // colour table are refused.
    if (fh != nullptr) {
        if (fh->bfOffBits < 14)
            return false;
        uint64_t off = uint64_t(fh->bfOffBits) - 14;
        if (off < L.tableEnd)
            return false;
        L.bitsOffset = off;
    }
    if (L.tableEnd > length)
        return false;
    // The size test is written as a subtraction so that the sum cannot wrap.
    if (L.bitsOffset > length || L.bitsSize > length - L.bitsOffset)
        return false;
    if (L.bitsOffset + L.bitsSize + 14 > MaxDibFileSize)
        return false;
    return true;
}

// ---------------------------------------------------------------------------
// Construction and memory

TDibImage::TDibImage(bool DiskMapping_) : DiskMapping(DiskMapping_)
{
    // FileHeaderPtr points at the member, so it stays valid across loads. The operations start
    // unbound because there is no image yet.
    FileHeaderPtr = &FileHeader;
    UnbindOperations();
}

TDibImage::~TDibImage()
{
    // OnChange is cleared first so that no handler runs on a half-destroyed object. FreeImage
    // releases the current block, and any blocks still listed are then unmapped and their
    // temporary files deleted.
    OnChange = nullptr;
    FreeImage();
    while (!Blocks.empty()) {
        TDibMappedBlock* b = Blocks.back();
        Blocks.pop_back();
        if (b->View)
            ::munmap(b->View, b->Size);
        if (!b->FileName.empty())
            ::unlink(b->FileName.c_str());
        delete b;
    }
}

void TDibImage::Changed()
{
    if (OnChange)
        OnChange(this);
}

// Binds each row operation to this image with no implementation. This runs whenever the image goes
// away; BindOperations is called once a block is installed.
void TDibImage::UnbindOperations()
{
    ReadRow.Bind(this, nullptr);
    WriteRow.Bind(this, nullptr);
    CopyRect.Bind(this, nullptr);
    StretchRect.Bind(this, nullptr);
    Rotate90.Bind(this, nullptr);
    Rotate180.Bind(this, nullptr);
    Rotate270.Bind(this, nullptr);
}

bool TDibImage::FreeImage()
{
    // Returns true only when there was a block to release. Every pointer and size is reset and the
    // operations are unbound, so queries then report no image. Changed() is raised even when
    // nothing was freed.
    bool released = false;
    if (Block != nullptr) {
        FreeBlock(Block);
        released = true;
    }
    FileHeader = TBitmapFileHeader{};
    Block = nullptr;
    BlockSize = 0;
    BitmapInfo = nullptr;
    InfoHeader = nullptr;
    Masks = nullptr;
    MaskCount = 0;
    MaskSize = 0;
    Palette = nullptr;
    PaletteCount = 0;
    PaletteSize = 0;
    Bits = nullptr;
    BitsSize = 0;
    RowSize = 0;
    TopRow = nullptr;
    RowStep = 0;
    UnbindOperations();
    Changed();
    return released;
}

std::string TDibImage::GetDibTempFileName()
{
    return platform::MakeTempFile(platform::TempFolder(), "tmp", ".tmp");
}

void TDibImage::AllocBlock(void*& Block_, size_t Size)
{
    // Gives zeroed memory. It uses calloc when DiskMapping is off and memory is available, and
    // otherwise a shared mapping of a new temporary file sized with ftruncate. A size of 0 is
    // raised to 1, and on any failure Block_ stays null. Mapped blocks are recorded in Blocks,
    // which is how FreeBlock tells them from heap blocks.
    Block_ = nullptr;
    if (Size == 0)
        Size = 1;
    if (!DiskMapping) {
        Block_ = std::calloc(1, Size);
        if (Block_ != nullptr) {
            AdviseHugePages(Block_, Size);
            return;
        }
    }
    std::string name;
    int fd = platform::CreateExclusiveTempFile(platform::TempFolder(), "tmp", ".tmp", name);
    if (fd < 0)
        return;
    auto* rec = new (std::nothrow) TDibMappedBlock;
    if (rec == nullptr) {
        ::close(fd);
        ::unlink(name.c_str());
        return;
    }
    rec->FileName = name;
    rec->Size = Size;
    rec->FileHandle = fd;
    if (::ftruncate(fd, static_cast<off_t>(Size)) != 0) {
        ::close(fd);
        ::unlink(name.c_str());
        delete rec;
        return;
    }
    void* view = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        int err = errno;
        platform::Dialogs().MessageBox(std::strerror(err), "", platform::mkError, platform::mbOK);
        ::close(fd);
        ::unlink(name.c_str());
        delete rec;
        return;
    }
    ::close(fd);
    rec->FileHandle = -1;
    rec->View = view;
    Blocks.push_back(rec);
    Block_ = view;
}

void TDibImage::FreeBlock(void* Block_)
{
    // Null is ignored. A pointer found among the mapped views is unmapped and its file deleted;
    // any other pointer goes to std::free, so Block_ must be the start of a block from AllocBlock.
    if (Block_ == nullptr)
        return;
    for (auto it = Blocks.begin(); it != Blocks.end(); ++it) {
        if ((*it)->View == Block_) {
            TDibMappedBlock* b = *it;
            Blocks.erase(it);
            ::munmap(b->View, b->Size);
            ::unlink(b->FileName.c_str()); // a failure to delete is ignored
            delete b;
            return;
        }
    }
    std::free(Block_);
}

// ---------------------------------------------------------------------------
// Queries

int32_t TDibImage::GetWidth() const { return InfoHeader ? InfoHeader->biWidth : 0; }

int32_t TDibImage::GetHeight() const
{
    if (!InfoHeader)
        return 0;
    int32_t h = InfoHeader->biHeight;
    return h < 0 ? -h : h; // biHeight is never INT32_MIN here (refused on load and creation)
}

int32_t TDibImage::GetBitCount() const { return InfoHeader ? InfoHeader->biBitCount : 0; }

uint32_t TDibImage::GetFileSize() const
{
    if (!InfoHeader)
        return 0;
    // 54 is the 14-byte file header plus the 40-byte info header, added to the masks, the table
    // and the bits.
    return 54 + MaskSize + PaletteSize + BitsSize;
}

bool TDibImage::IsTopDown() const { return InfoHeader && InfoHeader->biHeight < 0; }

int32_t TDibImage::GetRowSize24() const
{
    if (!InfoHeader)
        return 0;
    // Bytes of a 24 bpp row at this width, whatever the image's own depth.
    return static_cast<int32_t>(RowBytes(static_cast<uint64_t>(InfoHeader->biWidth), 24));
}

TDibFormat TDibImage::GetFormat() const
{
    // The format comes from depth and compression together. An image without bits, a run-length
    // image or any unmatched pair gives None; at 16 and 32 bpp BI_BITFIELDS (masks) is told apart
    // from BI_RGB.
    if (!InfoHeader || !Bits)
        return TDibFormat::None;
    uint32_t c = InfoHeader->biCompression;
    switch (InfoHeader->biBitCount) {
    case 1: return c == BI_RGB ? TDibFormat::F1 : TDibFormat::None;
    case 4: return c == BI_RGB ? TDibFormat::F4 : TDibFormat::None;
    case 8: return c == BI_RGB ? TDibFormat::F8 : TDibFormat::None;
    case 16: return c == BI_BITFIELDS ? TDibFormat::F16Masks : (c == BI_RGB ? TDibFormat::F16 : TDibFormat::None);
    case 24: return c == BI_RGB ? TDibFormat::F24 : TDibFormat::None;
    case 32: return c == BI_BITFIELDS ? TDibFormat::F32Masks : (c == BI_RGB ? TDibFormat::F32 : TDibFormat::None);
    default: return TDibFormat::None;
    }
}

void TDibImage::BuildFileHeader()
{
    FileHeader.bfType = BmpSignature;
    // bfSize is the whole block plus the file header. bfOffBits is the bits' offset inside the
    // block plus 14, so it stays right when an adopted block has its bits further on than the
    // colour table.
    FileHeader.bfSize = BlockSize + 14;
    FileHeader.bfReserved1 = 0;
    FileHeader.bfReserved2 = 0;
    FileHeader.bfOffBits = static_cast<uint32_t>(Bits - reinterpret_cast<uint8_t*>(InfoHeader)) + 14;
}

// ---------------------------------------------------------------------------
// Creation

bool TDibImage::NewImage(int32_t Width, int32_t Height, uint32_t BitCount, uint32_t Compression,
                         uint32_t ColorsUsed, uint32_t SizeImage, bool UseScreenFormat,
                         TDibImage* Template)
{
    // Every exit goes through finish, which frees a partial image on failure, restores OnChange
    // and raises Changed() exactly once, on success and failure alike.
    THoldChange hold(*this);
    FreeImage();
    auto finish = [&](bool ok) {
        if (!ok)
            FreeImage();
        hold.Restore();
        Changed();
        return ok;
    };

    // A zero size always fails, which Assign uses to empty the image.
    if (Width == 0 || Height == 0)
        return finish(false);
    // A negative width has no meaning (only the height carries the row order),
    // and the most negative height has no absolute value.
    if (Width < 0 || Height == INT32_MIN)
        return finish(false);

    bool screenDefaults = false;
    bool screenMasks = false;
    uint32_t masks[3] = {0, 0, 0};
    // The depth is the primary screen's, or 32 without a GUI application or a screen. Depths 1, 4
    // and 8 become indexed BI_RGB with a default table, 15 and 16 become masked 16 bpp, 24 stays
    // plain and anything else becomes masked 32 bpp. The chosen values override BitCount and
    // Compression.
    if (UseScreenFormat) {
        int depth = 32;
        if (qGuiApp != nullptr) {
            if (QScreen* s = QGuiApplication::primaryScreen())
                depth = s->depth();
        }
        switch (depth) {
        case 1:
        case 4:
        case 8:
            BitCount = static_cast<uint32_t>(depth);
            Compression = BI_RGB;
            screenDefaults = true;
            break;
        case 15:
        case 16:
            // 5-5-5 or 5-6-5, with the masks written out.
            BitCount = 16;
            Compression = BI_BITFIELDS;
            masks[0] = depth == 15 ? 0x7C00 : 0xF800;
            masks[1] = depth == 15 ? 0x03E0 : 0x07E0;
            masks[2] = 0x001F;
            screenMasks = true;
            break;
        case 24:
            BitCount = 24;
            Compression = BI_RGB;
            break;
        default:
            BitCount = 32;
            Compression = BI_BITFIELDS;
            masks[0] = 0xFF0000; masks[1] = 0x00FF00; masks[2] = 0x0000FF;
            screenMasks = true;
            break;
        }
    }

    // A template with an image overrides depth, compression and table size, even after the screen
    // format. For run-length templates, its bits size stands in for a missing SizeImage.
    bool templ = Template != nullptr && Template->HasImage();
    if (templ) {
        BitCount = static_cast<uint32_t>(Template->GetBitCount());
        Compression = Template->InfoHeader->biCompression;
        ColorsUsed = Template->PaletteCount;
        if ((Compression == BI_RLE8 || Compression == BI_RLE4) && SizeImage == 0)
            SizeImage = Template->BitsSize;
    }

    // The rules are: a depth that ValidBitCount accepts; compression no higher than BI_BITFIELDS;
    // RLE4 only at 4 bpp and RLE8 only at 8; run-length only with a nonzero SizeImage; masks only
    // at 16 or 32 bpp.
    if (!ValidBitCount(BitCount) || Compression > BI_BITFIELDS)
        return finish(false);
    if (Compression == BI_RLE4 && BitCount != 4)
        return finish(false);
    if (Compression == BI_RLE8 && BitCount != 8)
        return finish(false);
    bool runLength = Compression == BI_RLE8 || Compression == BI_RLE4;
    if (runLength && SizeImage == 0)
        return finish(false);
    if (Compression == BI_BITFIELDS && BitCount != 16 && BitCount != 32)
        return finish(false);

    // The height is taken in 64 bits, since its sign only gives the row order.
    uint64_t absHeight = static_cast<uint64_t>(Height < 0 ? -int64_t(Height) : int64_t(Height));
    uint32_t maskCount = Compression == BI_BITFIELDS ? 3 : 0;
    uint64_t maskSize = maskCount * 4ull;
    uint64_t paletteSize = uint64_t(ColorsUsed) * 4;
    uint64_t rowSize = 0, bitsSize = 0;
    if (runLength) {
        bitsSize = SizeImage;
    } else {
        rowSize = RowBytes(static_cast<uint64_t>(Width), BitCount);
        bitsSize = rowSize * absHeight;
    }
    if (!runLength && (rowSize == 0 || bitsSize == 0))
        return finish(false);
    // Block layout: the 40-byte header, three masks under BI_BITFIELDS, ColorsUsed 4-byte entries,
    // then the bits. For 10 by 10 at 24 bpp, rows are 32 bytes, bits 320, the block 360 and the
    // file 374.
    uint64_t blockSize = maskSize + 40 + paletteSize + bitsSize;
    if (blockSize + 14 > MaxDibFileSize)
        return finish(false); // too large to be held or written as a BMP

    void* blk = nullptr;
    AllocBlock(blk, static_cast<size_t>(blockSize));
    if (blk == nullptr) {
        // Neither memory nor a temporary file could hold the picture.
        platform::Dialogs().MessageBox("pas assez de memoire", "", platform::mkError, platform::mbOK);
        platform::Dialogs().MessageBox(std::to_string(blockSize), "", platform::mkError, platform::mbOK);
        return finish(false);
    }

    auto* base = static_cast<uint8_t*>(blk);
    Block = blk;
    BlockSize = static_cast<uint32_t>(blockSize);
    InfoHeader = reinterpret_cast<TBitmapInfoHeader*>(base);
    BitmapInfo = reinterpret_cast<TBitmapInfo*>(base);
    MaskCount = maskCount;
    MaskSize = static_cast<uint32_t>(maskSize);
    Masks = maskCount ? reinterpret_cast<uint32_t*>(base + 40) : nullptr;
    PaletteCount = ColorsUsed;
    PaletteSize = static_cast<uint32_t>(paletteSize);
    Palette = ColorsUsed ? reinterpret_cast<TRGBQuad*>(base + 40 + maskSize) : nullptr;
    Bits = base + 40 + maskSize + paletteSize;
    BitsSize = static_cast<uint32_t>(bitsSize);
    RowSize = static_cast<uint32_t>(rowSize);
    // A positive height is bottom-up, so the top row is the last stored row and RowStep is
    // negative. With 2 rows of 32 bytes, TopRow is Bits + 32 and RowStep is -32.
    if (runLength) {
        TopRow = Bits;
        RowStep = 0;
    } else if (Height > 0) {
        TopRow = Bits + BitsSize - RowSize;
        RowStep = -static_cast<int32_t>(RowSize);
    } else {
        TopRow = Bits;
        RowStep = static_cast<int32_t>(RowSize);
    }
    InfoHeader->biSize = 40;
    InfoHeader->biWidth = Width;
    InfoHeader->biHeight = Height;
    InfoHeader->biPlanes = 1;
    InfoHeader->biBitCount = static_cast<uint16_t>(BitCount);
    InfoHeader->biCompression = Compression;
    InfoHeader->biSizeImage = BitsSize;
    InfoHeader->biXPelsPerMeter = 0;
    InfoHeader->biYPelsPerMeter = 0;
    InfoHeader->biClrUsed = ColorsUsed;
    InfoHeader->biClrImportant = 0;
    // BuildFileHeader needs Bits and InfoHeader in place. The operations are bound only once the
    // header describes the image.
    BuildFileHeader();
    BindOperations();

    // Default tables are written only into entries that exist, so with ColorsUsed 0 an indexed
    // screen image gets no table.
    if (UseScreenFormat) {
        if (screenDefaults)
            SetDefaultMasks();
        else if (screenMasks && Masks)
            std::memcpy(Masks, masks, 12);
    }
    // Masks and table are copied only when the counts match, which the template override above
    // ensures for a template that has them.
    if (templ) {
        if (Template->MaskCount != 0 && Template->MaskCount == MaskCount && Template->Masks && Masks)
            std::memcpy(Masks, Template->Masks, MaskSize);
        if (Template->PaletteCount != 0 && Template->PaletteCount == PaletteCount && Template->Palette && Palette)
            std::memcpy(Palette, Template->Palette, PaletteSize);
    }
    return finish(true);
}

void TDibImage::SetDefaultMasks()
{
    // Defaults follow the depth: black and white at 1 bpp, a 16-colour table at 4, the first and
    // last ten entries of a 256 table at 8, and standard masks at 16 and 32 bpp when the image has
    // three masks. Entries beyond PaletteCount are left alone.
    if (!HasImage())
        return;
    auto set = [&](uint32_t i, uint8_t r, uint8_t g, uint8_t b) {
        if (i < PaletteCount && Palette) {
            Palette[i].rgbRed = r;
            Palette[i].rgbGreen = g;
            Palette[i].rgbBlue = b;
            Palette[i].rgbReserved = 0;
        }
    };
    static const uint8_t vga16[16][3] = {
        {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128}, {128, 0, 128},
        {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0}, {0, 255, 0},
        {255, 255, 0}, {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    static const uint8_t low8[10][3] = {
        {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128}, {128, 0, 128},
        {0, 128, 128}, {192, 192, 192}, {192, 220, 192}, {166, 202, 240}};
    static const uint8_t high8[10][3] = {
        {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},
        {255, 255, 0}, {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    bool masksPresent = MaskCount >= 3 && MaskSize >= 12 && Masks != nullptr;
    switch (GetBitCount()) {
    case 1:
        set(0, 0, 0, 0);
        set(1, 255, 255, 255);
        break;
    case 4:
        for (uint32_t i = 0; i < 16; ++i)
            set(i, vga16[i][0], vga16[i][1], vga16[i][2]);
        break;
    case 8:
        for (uint32_t i = 0; i < 10; ++i)
            set(i, low8[i][0], low8[i][1], low8[i][2]);
        for (uint32_t i = 0; i < 10; ++i)
            set(246 + i, high8[i][0], high8[i][1], high8[i][2]);
        break;
    case 16:
        if (masksPresent) {
            if (InfoHeader->biCompression == BI_RGB) {
                Masks[0] = 0x7C00; Masks[1] = 0x03E0; Masks[2] = 0x001F;
            } else if (InfoHeader->biCompression == BI_BITFIELDS) {
                Masks[0] = 0xF800; Masks[1] = 0x07E0; Masks[2] = 0x001F;
            }
        }
        break;
    case 32:
        if (masksPresent && (InfoHeader->biCompression == BI_RGB || InfoHeader->biCompression == BI_BITFIELDS)) {
            Masks[0] = 0xFF0000; Masks[1] = 0x00FF00; Masks[2] = 0x0000FF;
        }
        break;
    default:
        break;
    }
}

void TDibImage::SetGrayPalette()
{
    // Only rewrites a table with room for 256 entries, and then counts all 256 as used.
    if (!HasImage() || Palette == nullptr || PaletteSize < 256 * 4)
        return; // the image must already have a 256-entry colour table
    PaletteCount = 256;
    for (int i = 0; i < 256; ++i)
        Palette[i] = TRGBQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
}

bool TDibImage::Assign(TDibImage* Source)
{
    // Assigning to itself leaves the image as it is and reports whether there is one.
    if (Source == this)
        return HasImage();
    // A null or empty source empties this image and returns false.
    if (Source == nullptr || !Source->HasImage()) {
        NewImage(0, 0, 0, BI_RGB, 0, 0, false, nullptr);
        return false;
    }
    // Source is passed as template, so depth, compression, masks and table come from it. The bits
    // are then copied up to the smaller of the two sizes.
    if (!NewImage(Source->GetWidth(), Source->GetHeight(), static_cast<uint32_t>(Source->GetBitCount()), BI_RGB, 0,
                  0, false, Source))
        return false;
    std::memcpy(Bits, Source->Bits, std::min(BitsSize, Source->BitsSize));
    return true;
}

bool TDibImage::CopyPixelsFrom(TDibImage* Source)
{
    // Refused when either image is missing or both are the same.
    if (Source == nullptr || !Source->HasImage() || !HasImage() || Source == this)
        return false;
    // At the same depth above 8 bpp this is a plain byte copy, refused unless width, height and
    // bits size all match. Every other case goes through the bound CopyRect over the whole source
    // at the origin and reports true.
    if (Source->GetBitCount() == GetBitCount() && GetBitCount() > 8) {
        if (Source->GetWidth() != GetWidth() || Source->GetHeight() != GetHeight() ||
            Source->BitsSize != BitsSize)
            return false;
        std::memcpy(Bits, Source->Bits, BitsSize);
        return true;
    }
    CopyRect(Source, 0, 0, 0, 0, Source->GetWidth(), Source->GetHeight());
    return true;
}

void TDibImage::StretchFromDib(TDibImage* Source)
{
    // Scales the whole source onto the whole image through the bound StretchRect. Nothing happens
    // for a null source.
    if (Source == nullptr)
        return;
    StretchRect(Source, 0, 0, Source->GetWidth(), Source->GetHeight(), 0, 0, GetWidth(), GetHeight());
}

bool NewDib32(TDibImage* Dib, int32_t Width, int32_t Height)
{
    // A fresh 32 bpp BI_RGB image; false for a null Dib or a size NewImage refuses.
    return Dib && Dib->NewImage(Width, Height, 32, BI_RGB, 0, 0, false, nullptr);
}

bool NewDib24(TDibImage* Dib, int32_t Width, int32_t Height)
{
    return Dib && Dib->NewImage(Width, Height, 24, BI_RGB, 0, 0, false, nullptr);
}

bool NewDib16(TDibImage* Dib, int32_t Width, int32_t Height)
{
    return Dib && Dib->NewImage(Width, Height, 16, BI_RGB, 0, 0, false, nullptr);
}

// ---------------------------------------------------------------------------
// Exchange with QImage

bool TDibImage::CopyToBitmap(QImage& Bitmap)
{
    // Formats Qt can take row by row are copied directly, row y as ScanLine(y) returns it. 4 bpp
    // is widened to one byte per pixel, and anything else is saved as a BMP in memory and decoded
    // by Qt. A failure leaves Bitmap unchanged, except without an image, which gives a null
    // QImage.
    if (!HasImage()) {
        Bitmap = QImage();
        return false;
    }
    const int w = GetWidth();
    const int h = GetHeight();
    auto copyRows = [&](QImage::Format fmt, size_t bytes) -> bool {
        QImage img(w, h, fmt);
        if (img.isNull())
            return false;
        for (int y = 0; y < h; ++y)
            std::memcpy(img.scanLine(y), ScanLine(y), bytes);
        Bitmap = std::move(img);
        return true;
    };
    auto colourTable = [&](int size) {
        QList<QRgb> table(size, qRgb(0, 0, 0));
        for (int i = 0; i < size && uint32_t(i) < PaletteCount; ++i)
            table[i] = qRgb(Palette[i].rgbRed, Palette[i].rgbGreen, Palette[i].rgbBlue);
        return table;
    };
    // Each test reads Masks only after GetFormat has reported a masked format, so the masks exist.
    bool std32 = GetFormat() == TDibFormat::F32Masks && Masks[0] == 0xFF0000 && Masks[1] == 0xFF00 && Masks[2] == 0xFF;
    bool m555 = GetFormat() == TDibFormat::F16Masks && Masks[0] == 0x7C00 && Masks[1] == 0x3E0 && Masks[2] == 0x1F;
    bool m565 = GetFormat() == TDibFormat::F16Masks && Masks[0] == 0xF800 && Masks[1] == 0x7E0 && Masks[2] == 0x1F;
    // F16 is 5-5-5 without masks, which Qt's RGB555 matches. 24 bpp is stored blue first, which
    // matches BGR888.
    switch (GetFormat()) {
    case TDibFormat::F32:
        return copyRows(QImage::Format_ARGB32, size_t(w) * 4);
    case TDibFormat::F24:
        return copyRows(QImage::Format_BGR888, size_t(w) * 3);
    case TDibFormat::F16:
        return copyRows(QImage::Format_RGB555, size_t(w) * 2);
    case TDibFormat::F8:
        if (!copyRows(QImage::Format_Indexed8, size_t(w)))
            return false;
        Bitmap.setColorTable(colourTable(256));
        return true;
    case TDibFormat::F1:
        if (!copyRows(QImage::Format_Mono, (size_t(w) + 7) / 8))
            return false;
        Bitmap.setColorTable(colourTable(2));
        return true;
    case TDibFormat::F4: {
        QImage img(w, h, QImage::Format_Indexed8);
        if (img.isNull())
            return false;
        for (int y = 0; y < h; ++y) {
            const uint8_t* s = ScanLine(y);
            uchar* d = img.scanLine(y);
            for (int x = 0; x < w; ++x)
                d[x] = (x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4);
        }
        img.setColorTable(colourTable(16));
        Bitmap = std::move(img);
        return true;
    }
    default:
        if (std32)
            return copyRows(QImage::Format_ARGB32, size_t(w) * 4);
        if (m555)
            return copyRows(QImage::Format_RGB555, size_t(w) * 2);
        if (m565)
            return copyRows(QImage::Format_RGB16, size_t(w) * 2);
        break;
    }
    // Run-length and unusual masks: let Qt's own BMP reader decode it.
    platform::TMemoryStream ms;
    // The file header is written so that Qt reads the data as a complete BMP.
    if (!SaveToStream(ms, true))
        return false;
    QImage img;
    if (!img.loadFromData(ms.Memory(), static_cast<int>(ms.Size()), "BMP"))
        return false;
    Bitmap = std::move(img);
    return true;
}

bool TDibImage::CopyFromBitmap(const QImage& Bitmap)
{
    // Picks the nearest DIB depth for the Qt format and copies the rows; formats not listed are
    // converted to ARGB32 first. A null image or a failed NewImage leaves this image empty and
    // returns false, and Changed() is raised once at the end.
    THoldChange hold(*this);
    FreeImage();
    bool ok = false;
    if (!Bitmap.isNull()) {
        const int w = Bitmap.width();
        const int h = Bitmap.height();
        auto copyRows = [&](const QImage& img, size_t bytes) {
            for (int y = 0; y < h; ++y)
                std::memcpy(ScanLine(y), img.constScanLine(y), bytes);
        };
        auto takeTable = [&](const QImage& img, uint32_t count) {
            const QList<QRgb> table = img.colorTable();
            for (uint32_t i = 0; i < count; ++i) {
                QRgb c = i < uint32_t(table.size()) ? table[int(i)] : qRgb(0, 0, 0);
                // Qt colours are stored blue, green, red, reserved. Entries missing from Qt's
                // table become black.
                Palette[i] = TRGBQuad{uint8_t(qBlue(c)), uint8_t(qGreen(c)), uint8_t(qRed(c)), 0};
            }
        };
        switch (Bitmap.format()) {
        case QImage::Format_ARGB32:
        case QImage::Format_RGB32:
            if ((ok = NewImage(w, h, 32, BI_RGB, 0, 0, false, nullptr)))
                copyRows(Bitmap, size_t(w) * 4);
            break;
        case QImage::Format_BGR888:
            if ((ok = NewImage(w, h, 24, BI_RGB, 0, 0, false, nullptr)))
                copyRows(Bitmap, size_t(w) * 3);
            break;
        case QImage::Format_RGB888:
            // Qt's RGB888 is red first and the DIB's 24 bpp is blue first, so bytes 0 and 2 of
            // each pixel are swapped.
            if ((ok = NewImage(w, h, 24, BI_RGB, 0, 0, false, nullptr))) {
                for (int y = 0; y < h; ++y) {
                    const uchar* s = Bitmap.constScanLine(y);
                    uint8_t* d = ScanLine(y);
                    for (int x = 0; x < w; ++x) {
                        d[3 * x] = s[3 * x + 2];
                        d[3 * x + 1] = s[3 * x + 1];
                        d[3 * x + 2] = s[3 * x];
                    }
                }
            }
            break;
        case QImage::Format_RGB555:
            if ((ok = NewImage(w, h, 16, BI_RGB, 0, 0, false, nullptr)))
                copyRows(Bitmap, size_t(w) * 2);
            break;
        case QImage::Format_RGB16:
            // Qt's RGB16 is 5-6-5, so the image carries explicit masks.
            if ((ok = NewImage(w, h, 16, BI_BITFIELDS, 0, 0, false, nullptr))) {
                Masks[0] = 0xF800; Masks[1] = 0x07E0; Masks[2] = 0x001F;
                copyRows(Bitmap, size_t(w) * 2);
            }
            break;
        case QImage::Format_Indexed8:
            if ((ok = NewImage(w, h, 8, BI_RGB, 256, 0, false, nullptr))) {
                takeTable(Bitmap, 256);
                copyRows(Bitmap, size_t(w));
            }
            break;
        case QImage::Format_Grayscale8:
            if ((ok = NewImage(w, h, 8, BI_RGB, 256, 0, false, nullptr))) {
                SetGrayPalette();
                copyRows(Bitmap, size_t(w));
            }
            break;
        case QImage::Format_Mono:
        case QImage::Format_MonoLSB: {
            // MonoLSB puts the first pixel in the low bit. Converting to Mono gives the
            // high-bit-first order the DIB rows use.
            QImage mono = Bitmap.format() == QImage::Format_Mono ? Bitmap : Bitmap.convertToFormat(QImage::Format_Mono);
            if ((ok = NewImage(w, h, 1, BI_RGB, 2, 0, false, nullptr))) {
                takeTable(mono, 2);
                copyRows(mono, (size_t(w) + 7) / 8);
            }
            break;
        }
        default: {
            QImage argb = Bitmap.convertToFormat(QImage::Format_ARGB32);
            if (!argb.isNull() && (ok = NewImage(w, h, 32, BI_RGB, 0, 0, false, nullptr)))
                copyRows(argb, size_t(w) * 4);
            break;
        }
        }
    }
    hold.Restore();
    Changed();
    return ok;
}

// ---------------------------------------------------------------------------
// BMP input

bool TDibImage::IsValidFileHeader(const void* Header, size_t Length)
{
    // A file header is recognised by its signature and by both reserved words being 0; bfSize and
    // bfOffBits are not checked here.
    if (Header == nullptr || Length < 14)
        return false;
    TBitmapFileHeader fh = DecodeFileHeader(static_cast<const uint8_t*>(Header));
    return fh.bfType == BmpSignature && fh.bfReserved1 == 0 && fh.bfReserved2 == 0;
}

bool TDibImage::IsValidInfoHeader(const void* Header, size_t Length)
{
    Layout L;
    // Valid exactly when ParseHeader accepts it, including its 32-bit size limits.
    return ParseHeader(static_cast<const uint8_t*>(Header), Length, L);
}

bool TDibImage::IsCoreHeader(const void* Header, size_t Length)
{
    if (Header == nullptr || Length < 4)
        return false;
    // Only tests that the header-size field reads 12.
    return platform::PeekU32(static_cast<const uint8_t*>(Header)) == 12;
}

// Installs a block that holds an info header at its start; the layout has been
// checked against the bytes of the block.
bool TDibImage::InstallBlock(uint8_t* NewBlock, const Layout& L, uint32_t BitsOffset)
{
    // Masks sit right after the 40-byte header and the table after them. Bits may lie further on
    // when BitsOffset keeps a gap from the source, and BlockSize ends at the last bit. Always
    // returns true, and run-length images get no row addressing.
    Block = NewBlock;
    InfoHeader = reinterpret_cast<TBitmapInfoHeader*>(NewBlock);
    BitmapInfo = reinterpret_cast<TBitmapInfo*>(NewBlock);
    MaskCount = L.maskCount;
    MaskSize = L.maskCount * 4;
    Masks = L.maskCount ? reinterpret_cast<uint32_t*>(NewBlock + 40) : nullptr;
    PaletteCount = L.paletteCount;
    PaletteSize = L.paletteCount * 4;
    Palette = L.paletteCount ? reinterpret_cast<TRGBQuad*>(NewBlock + 40 + MaskSize) : nullptr;
    Bits = NewBlock + BitsOffset;
    BitsSize = static_cast<uint32_t>(L.bitsSize);
    RowSize = static_cast<uint32_t>(L.rowSize);
    BlockSize = BitsOffset + BitsSize;
    if (L.RunLength()) {
        TopRow = Bits;
        RowStep = 0;
    } else if (InfoHeader->biHeight > 0) {
        TopRow = Bits + BitsSize - RowSize;
        RowStep = -static_cast<int32_t>(RowSize);
    } else {
        TopRow = Bits;
        RowStep = static_cast<int32_t>(RowSize);
    }
    BuildFileHeader();
    BindOperations();
    return true;
}

// Makes the image a copy, in the 40-byte layout, of the DIB at Dib.
bool TDibImage::CopyDib(const uint8_t* Dib, size_t Length, const TBitmapFileHeader* FileHdr)
{
    Layout L;
    // Allocates the 40-byte layout. A core header is rebuilt as an info header; otherwise header,
    // masks and table are copied as they are. The bits are copied from their placed offset, so any
    // gap before them is dropped. The new block is installed without freeing an earlier one, so
    // callers free the image first.
    if (!ParseHeader(Dib, Length, L) || !PlaceBits(L, Length, FileHdr))
        return false;
    uint64_t size = L.ConvertedBlockSize();
    void* blk = nullptr;
    AllocBlock(blk, static_cast<size_t>(size));
    if (blk == nullptr)
        return false;
    auto* nb = static_cast<uint8_t*>(blk);
    // For 8 bpp with 256 entries and no masks, the bits start at 40 + 1024 = 1064.
    uint32_t bitsOffset = 40 + L.maskCount * 4 + L.paletteCount * 4;
    if (L.core) {
        TBitmapInfoHeader ih{};
        ih.biSize = 40;
        ih.biWidth = static_cast<int32_t>(L.width);
        ih.biHeight = static_cast<int32_t>(L.height);
        ih.biPlanes = 1;
        ih.biBitCount = static_cast<uint16_t>(L.bitCount);
        ih.biCompression = BI_RGB;
        ih.biSizeImage = static_cast<uint32_t>(L.bitsSize);
        ih.biClrUsed = L.paletteCount;
        ih.biClrImportant = L.paletteCount;
        std::memcpy(nb, &ih, 40);
        auto* pal = reinterpret_cast<TRGBQuad*>(nb + 40);
        // Core entries are 3 bytes each, blue, green, red, right after the 12-byte header; each is
        // widened to a 4-byte entry.
        const uint8_t* src = Dib + 12;
        for (uint32_t i = 0; i < L.paletteCount; ++i)
            pal[i] = TRGBQuad{src[3 * i], src[3 * i + 1], src[3 * i + 2], 0};
    } else {
        std::memcpy(nb, Dib, bitsOffset);
    }
    std::memcpy(nb + bitsOffset, Dib + L.bitsOffset, static_cast<size_t>(L.bitsSize));
    Layout C = L;
    C.core = false;
    return InstallBlock(nb, C, bitsOffset);
}

// Takes the DIB at Dib (Length bytes, inside the block Owner obtained with
// AllocBlock) as the image's block. A DIB that cannot be used in place is copied
// and Owner released. On failure Owner is released as well.
bool TDibImage::AdoptDib(uint8_t* Dib, size_t Length, const TBitmapFileHeader* FileHdr, void* Owner)
{
    // The block is used in place only when the header is not core, the DIB starts at Owner, and
    // both Dib and the bits offset are 4-aligned. CoreConverted then stays false; it is true after
    // any copy, whether or not the copy succeeded.
    CoreConverted = false;
    Layout L;
    if (!ParseHeader(Dib, Length, L) || !PlaceBits(L, Length, FileHdr)) {
        FreeBlock(Owner);
        return false;
    }
    bool aligned = (reinterpret_cast<uintptr_t>(Dib) % 4) == 0 && (L.bitsOffset % 4) == 0;
    if (L.core || !aligned || Dib != Owner) {
        bool ok = CopyDib(Dib, Length, FileHdr);
        FreeBlock(Owner);
        CoreConverted = true;
        if (!ok)
            FreeImage();
        return ok;
    }
    return InstallBlock(Dib, L, static_cast<uint32_t>(L.bitsOffset));
}

bool TDibImage::AttachMemory(void* Memory, size_t Length)
{
    // Takes ownership of Memory, which must come from AllocBlock, because it is either kept as the
    // block or released. With a file header the DIB starts 14 bytes into Memory, so AdoptDib then
    // always copies it.
    THoldChange hold(*this);
    FreeImage();
    bool ok = false;
    if (Memory != nullptr) {
        auto* m = static_cast<uint8_t*>(Memory);
        if (IsValidFileHeader(m, Length)) {
            TBitmapFileHeader fh = DecodeFileHeader(m);
            ok = AdoptDib(m + 14, Length - 14, &fh, Memory);
        } else {
            ok = AdoptDib(m, Length, nullptr, Memory);
        }
    }
    hold.Restore();
    Changed();
    return ok;
}

bool TDibImage::LoadFromMemory(const void* Memory, size_t Length)
{
    // Copies the data, so the caller keeps Memory. A valid file header is skipped and its
    // bfOffBits used to find the bits; otherwise the data must start with a DIB header.
    THoldChange hold(*this);
    FreeImage();
    bool ok = false;
    if (Memory != nullptr) {
        auto* m = static_cast<const uint8_t*>(Memory);
        if (IsValidFileHeader(m, Length)) {
            TBitmapFileHeader fh = DecodeFileHeader(m);
            ok = CopyDib(m + 14, Length - 14, &fh);
        } else {
            ok = CopyDib(m, Length, nullptr);
        }
        if (!ok)
            FreeImage();
    }
    hold.Restore();
    Changed();
    return ok;
}

bool TDibImage::LoadFromDib(TDibImage* Source)
{
    THoldChange hold(*this);
    // A null Source, or one without header or bits, empties the image and returns false.
    bool ok = false;
    if (Source != nullptr && Source->InfoHeader != nullptr && Source->Bits != nullptr) {
        // Source's header area (header, masks, colour table) and its bits, as one
        // packed DIB; built before the image is freed, so Source may be this.
        size_t head = 40 + size_t(Source->MaskSize) + Source->PaletteSize;
        std::vector<uint8_t> packed(head + Source->BitsSize);
        std::memcpy(packed.data(), Source->InfoHeader, head);
        std::memcpy(packed.data() + head, Source->Bits, Source->BitsSize);
        FreeImage();
        ok = CopyDib(packed.data(), packed.size(), nullptr);
        if (!ok)
            FreeImage();
    } else {
        FreeImage();
    }
    hold.Restore();
    Changed();
    return ok;
}

bool TDibImage::LoadFromFile(const std::string& FileName, int64_t Offset)
{
    // Reads everything from Offset to the end of the file into a new block and adopts it, skipping
    // a file header when there is one. The block then begins at the DIB header and may be kept in
    // place. An Offset outside the file, a remainder over MaxDibFileSize, a read error or any
    // exception leaves the image empty and returns false.
    THoldChange hold(*this);
    FreeImage();
    bool ok = false;
    try {
        platform::TFileStream f(FileName, platform::fmOpenRead);
        int64_t size = f.Size();
        if (Offset >= 0 && Offset < size) {
            f.SetPosition(Offset);
            int64_t rest = size - Offset;
            uint8_t head[14];
            TBitmapFileHeader fh{};
            bool withHeader = false;
            if (rest >= 14 && f.Read(head, 14) == 14 && IsValidFileHeader(head, 14)) {
                fh = DecodeFileHeader(head);
                withHeader = true;
                rest -= 14;
            } else {
                // No file header, so the DIB header starts at Offset.
                f.SetPosition(Offset);
            }
            if (rest > 0 && uint64_t(rest) <= MaxDibFileSize) {
                void* blk = nullptr;
                AllocBlock(blk, static_cast<size_t>(rest));
                if (blk != nullptr) {
                    bool read = false;
                    try {
                        f.ReadBuffer(blk, rest);
                        read = true;
                    } catch (const platform::EStreamError&) {
                        FreeBlock(blk);
                    }
                    if (read)
                        ok = AdoptDib(static_cast<uint8_t*>(blk), static_cast<size_t>(rest),
                                      withHeader ? &fh : nullptr, blk);
                }
            }
        }
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok)
        FreeImage();
    CoreConverted = false;
    hold.Restore();
    Changed();
    return ok;
}

bool TDibImage::LoadFromStream(platform::TStream& Stream, int64_t Offset)
{
    THoldChange hold(*this);
    // Offset counts from the current position. With a file header, bfSize gives the length to
    // read; without one, it comes from the DIB header in the first 40 bytes. On failure the
    // position is put back, and on success it is left after the DIB.
    int64_t P = 0;
    bool ok = false;
    try {
        P = Stream.Position();
    } catch (const std::exception&) {
        FreeImage();
        hold.Restore();
        Changed();
        return false;
    }
    FreeImage();
    auto giveUp = [&]() {
        try {
            Stream.SetPosition(P);
        } catch (const std::exception&) {
        }
    };
    try {
        const int64_t start = P + Offset;
        const int64_t size = Stream.Size();
        if (Offset < 0 || start > size) {
            giveUp();
        } else {
            Stream.SetPosition(start);
            uint8_t head[40];
            int64_t got = Stream.Read(head, 14);
            TBitmapFileHeader fh{};
            bool withHeader = false;
            uint64_t N = 0;
            bool known = false;
            if (got == 14 && IsValidFileHeader(head, 14)) {
                fh = DecodeFileHeader(head);
                withHeader = true;
                N = fh.bfSize;
                known = true;
            } else {
                Stream.SetPosition(start);
                got = Stream.Read(head, 40);
                Layout L;
                if (got > 0 && ParseHeader(head, static_cast<size_t>(got), L)) {
                    N = L.tableEnd + L.bitsSize;
                    known = true;
                }
            }
            const uint64_t available = static_cast<uint64_t>(size - start);
            // The length must be known, nonzero, larger than the file header it includes, within
            // the stream's remaining bytes and within MaxDibFileSize. With bfSize 374, the 360
            // bytes after the file header are read.
            if (!known || N == 0 || (withHeader && N <= 14) || N > available || N > MaxDibFileSize) {
                giveUp();
            } else {
                size_t len = static_cast<size_t>(withHeader ? N - 14 : N);
                void* blk = nullptr;
                AllocBlock(blk, len);
                if (blk == nullptr) {
                    giveUp();
                } else {
                    bool read = false;
                    try {
                        Stream.SetPosition(withHeader ? start + 14 : start);
                        Stream.ReadBuffer(blk, static_cast<int64_t>(len));
                        read = true;
                    } catch (const std::exception&) {
                        FreeBlock(blk);
                        giveUp();
                    }
                    if (read)
                        ok = AdoptDib(static_cast<uint8_t*>(blk), len, withHeader ? &fh : nullptr, blk);
                }
            }
        }
    } catch (const std::exception&) {
        giveUp();
        ok = false;
    }
    if (!ok)
        FreeImage();
    CoreConverted = false;
    hold.Restore();
    Changed();
    return ok;
}

// ---------------------------------------------------------------------------
// BMP output

bool TDibImage::SaveToStream(platform::TStream& Stream, bool WithFileHeader)
{
    // Writes the optional 14-byte file header and then BlockSize bytes from the info header on:
    // masks, table, any gap and the bits. Returns false without an image or when the stream
    // throws.
    if (!HasImage())
        return false;
    try {
        if (WithFileHeader) {
            uint8_t fh[14];
            EncodeFileHeader(FileHeader, fh);
            Stream.WriteBuffer(fh, 14);
        }
        Stream.WriteBuffer(InfoHeader, BlockSize);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool TDibImage::SaveToFile(const std::string& FileName)
{
    // The file header is always written, so the file is a complete BMP.
    if (!HasImage())
        return false;
    try {
        // Written beside the target and renamed over it, so that a failed save
        // never leaves a half-written picture in place of the old one.
        platform::TAtomicFileStream f(FileName);
        uint8_t fh[14];
        EncodeFileHeader(FileHeader, fh);
        f.WriteBuffer(fh, 14);
        f.WriteBuffer(InfoHeader, BlockSize);
        f.Commit();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Run-length expansion

bool TDibImage::Decompress()
{
    // Expands run-length bits into plain rows. Returns false for any other compression or without
    // an image.
    if (!HasImage())
        return false;
    if (InfoHeader->biCompression == BI_RLE8)
        return DecodeRLE8();
    if (InfoHeader->biCompression == BI_RLE4)
        return DecodeRLE4();
    return false;
}

bool TDibImage::DecompressQuiet()
{
    // With OnChange held here, the Changed() that DecodeRLE raises at the end reaches no handler,
    // so the expansion happens without notification.
    THoldChange hold(*this);
    return Decompress();
}

bool TDibImage::DecodeRLE8() { return DecodeRLE(8); }
bool TDibImage::DecodeRLE4() { return DecodeRLE(4); }

bool TDibImage::DecodeRLE(int Bpp)
{
    // Compression and depth must agree: RLE8 at 8 bpp, RLE4 at 4 bpp.
    if (!HasImage() || InfoHeader->biCompression != (Bpp == 8 ? BI_RLE8 : BI_RLE4) || GetBitCount() != Bpp)
        return false;
    // Builds a new block of 40-byte header, the same table and plain bottom-up rows, then frees
    // the old block and installs the new one. Pixels never written stay 0, since AllocBlock
    // zeroes. Truncated or malformed input stops the decoding, but the call still succeeds with
    // the rows decoded so far.
    THoldChange hold(*this);
    const int64_t width = GetWidth();
    const int64_t height = GetHeight();
    // Row and image sizes come from width and height, since run-length images carry none. Width 5
    // at 4 bpp is 20 bits, which gives 4-byte rows.
    const uint64_t rowSize = RowBytes(static_cast<uint64_t>(width), static_cast<uint32_t>(Bpp));
    const uint64_t bitsSize = rowSize * static_cast<uint64_t>(height);
    const uint64_t paletteSize = PaletteSize;
    const uint64_t size = 40 + paletteSize + bitsSize;
    // On this failure and the next, the run-length image stays untouched.
    if (size + 14 > MaxDibFileSize) {
        hold.Restore();
        return false;
    }
    void* blk = nullptr;
    AllocBlock(blk, static_cast<size_t>(size));
    if (blk == nullptr) {
        hold.Restore();
        return false;
    }
    auto* nb = static_cast<uint8_t*>(blk);
    TBitmapInfoHeader ih = *InfoHeader;
    ih.biCompression = BI_RGB;
    ih.biSizeImage = static_cast<uint32_t>(bitsSize);
    ih.biHeight = static_cast<int32_t>(height); // expanded rows are stored bottom-up
    std::memcpy(nb, &ih, 40);
    if (paletteSize)
        std::memcpy(nb + 40, Palette, static_cast<size_t>(paletteSize));
    uint8_t* out = nb + 40 + paletteSize;

    const uint8_t* src = Bits;
    const uint64_t srcSize = BitsSize;
    uint64_t pos = 0;
    int64_t x = 0, y = 0; // y counts stored rows (bottom first)
    // Writes one pixel and ignores any outside the picture. At 4 bpp an even x fills the high
    // nibble and an odd x the low one.
    auto put = [&](int64_t px, int64_t py, uint8_t v) {
        if (px < 0 || px >= width || py < 0 || py >= height)
            return;
        uint8_t* row = out + static_cast<uint64_t>(py) * rowSize;
        if (Bpp == 8) {
            row[px] = v;
        } else {
            uint8_t& b = row[px >> 1];
            if (px & 1)
                b = static_cast<uint8_t>((b & 0xF0) | (v & 0x0F));
            else
                b = static_cast<uint8_t>((b & 0x0F) | (v << 4));
        }
    };
    // Each step reads a count byte and a value byte. Decoding stops when fewer than two bytes
    // remain or every row is done.
    while (pos + 2 <= srcSize && y < height) {
        uint8_t n = src[pos];
        uint8_t v = src[pos + 1];
        pos += 2;
        if (n > 0) {
            // Encoded run; clipped to the row, the rest is skipped.
            for (int i = 0; i < n && x < width; ++i, ++x) {
                // At 4 bpp the value byte gives two alternating pixels: 0x12 over 3 pixels gives
                // 1, 2, 1.
                uint8_t px = Bpp == 8 ? v : ((i & 1) ? (v & 0x0F) : (v >> 4));
                put(x, y, px);
            }
            continue;
        }
        if (v == 0) { // end of row
            x = 0;
            ++y;
        } else if (v == 1) { // end of picture
            break;
        } else if (v == 2) { // delta
            // A delta moves right by its first byte and on by its second in stored rows. A delta
            // cut short by the end of the input ends decoding.
            if (pos + 2 > srcSize)
                break;
            x += src[pos];
            y += src[pos + 1];
            pos += 2;
        } else { // absolute run of v pixels
            // Absolute data is padded to an even byte count: 5 pixels at 4 bpp use 3 bytes, padded
            // to 4. A run longer than the remaining input ends decoding.
            uint64_t bytes = Bpp == 8 ? v : (uint64_t(v) + 1) / 2;
            uint64_t padded = (bytes + 1) & ~uint64_t(1);
            if (pos + bytes > srcSize)
                break;
            for (int i = 0; i < v; ++i, ++x) {
                uint8_t px = Bpp == 8 ? src[pos + i] : ((i & 1) ? (src[pos + i / 2] & 0x0F) : (src[pos + i / 2] >> 4));
                if (x < width)
                    put(x, y, px);
            }
            // The padding may reach past the end of the input, so the step is clamped to what
            // remains.
            pos += std::min(padded, srcSize - pos);
        }
    }

    // Layout for InstallBlock, with no masks, since the expanded block has none.
    Layout L;
    L.headerSize = 40;
    L.width = width;
    L.height = height;
    L.bitCount = static_cast<uint32_t>(Bpp);
    L.compression = BI_RGB;
    L.paletteCount = PaletteCount;
    L.maskCount = 0;
    L.rowSize = rowSize;
    L.bitsSize = bitsSize;
    // Releases the run-length block, with its Changed() held back, before the new block takes its
    // place.
    FreeImage();
    InstallBlock(nb, L, static_cast<uint32_t>(40 + paletteSize));
    hold.Restore();
    Changed();
    return true;
}

} // namespace imaging
