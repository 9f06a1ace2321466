/*
 * Prints a high-resolution simulation picture stored as an uncompressed 32-bit BMP. The file is
 * first checked from its 54-byte header. It is then either loaded whole or read in horizontal
 * passes sized by a memory budget, which comes from free memory, the largest mappable block and an
 * ini reserve. Each pass is resampled tile by tile onto the device rectangle and drawn losslessly.
 * The global settings pick, inside DrawSimulationPicture, between this anti-moire path and chunked
 * DIB printing; on screen only the preview picture is drawn.
 */
#include "reports/FRx_Simul.h"

#include "data/DataModule.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "imaging/UWinMemory.h"
#include "platform/IniFile.h"
#include "platform/LittleEndian.h"
#include "platform/PasMath.h"
#include "platform/TempFiles.h"
#include "reports/ChunkDIBUnit.h"
#include "reports/PrintLayer.h"
#include "resources/Messages.h"
#include "simulation/SimThreads.h"

#include <QImage>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace reports {

// Process-wide print settings read by DrawSimulationPicture and the resampler;
// ResetHighResolutionSettings must restore exactly these initial values.
bool ReduceMemoryNeeds = false;
bool ResamplePrintOutputs = false;
bool DisableOptimizations = false;
bool WindowsReduction = false;
bool PrinterCompression = false;
int32_t CompressionRate = 0;
int32_t PrintThreadCount = int32_t(std::max(1u, std::thread::hardware_concurrency()));

void ResetHighResolutionSettings()
{
    ReduceMemoryNeeds = false;
    ResamplePrintOutputs = false;
    DisableOptimizations = false;
    WindowsReduction = false;
    PrinterCompression = false;
    CompressionRate = 0;
    PrintThreadCount = int32_t(std::max(1u, std::thread::hardware_concurrency()));
}

namespace {

// Message text looked up by id in the printing table, so errors come out in the active language.
std::string Text(const char* Id) { return resources::MessageText(PrintingMessageTable, Id); }

// Assembles values byte by byte, so the BMP header's little-endian fields read the same on any
// host; p must have 4 (or 2) readable bytes.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Reads Bytes at Offset in full; false at the end of the file or on an error.
bool ReadFull(int Fd, uint64_t Offset, void* Dst, size_t Bytes)
{
    auto* p = static_cast<uint8_t*>(Dst);
    while (Bytes > 0) {
        const ssize_t n = ::pread(Fd, p, Bytes, off_t(Offset));
        // An interrupted call retries. A short read just advances, so the loop ends only when all
        // bytes have arrived, at end of file (n == 0), or on another error.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        Offset += uint64_t(n);
        Bytes -= size_t(n);
    }
    return true;
}

class TFile {
public:
    // On failure fd_ is -1 and callers check Fd() before use; O_CLOEXEC keeps the descriptor out
    // of child processes.
    explicit TFile(const std::string& Name) : fd_(::open(Name.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~TFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
};

// File rows First .. First + Rows − 1 (from the bottom of the picture) into
// Bitmap, the first of them into its last row, so that the band keeps the
// picture's orientation. Raises when the file ends before.
void ReadRowsUpwards(int Fd, const TBandFileInfo& Info, int32_t First, int32_t Rows, imaging::TBitmap32& Bitmap)
{
    // Rows are 4 bytes a pixel with no padding, as in 32-bit BMP. For example, Width 4 gives 16
    // bytes, and First 10 reads its first row at 54 + 160 = 214.
    const uint64_t rowBytes = uint64_t(Info.Width) * 4;
    for (int32_t i = 0; i < Rows; ++i) {
        const uint64_t at = 54 + uint64_t(First + i) * rowBytes;
        if (!ReadFull(Fd, at, Bitmap.ScanLine(Rows - 1 - i), size_t(rowBytes)))
            throw std::runtime_error(Text("SIMULATION_FILE_SHORT"));
    }
}

void DrawTile(QPainter& Painter, int32_t X, int32_t Y, const imaging::TBitmap32& Tile)
{
    // The tile's own pixels, opaque device RGB: nothing converts or blends them.
    const QImage image(reinterpret_cast<const uchar*>(Tile.Bits()), Tile.Width(), Tile.Height(), Tile.RowStride(),
                       QImage::Format_RGB32);
    // The QImage wraps the tile's buffer without copying, so the tile must stay unchanged until
    // drawImage returns. Drawing at a point keeps one tile pixel per device pixel.
    Painter.drawImage(QPoint(X, Y), image);
}

} // namespace

// ---- the band picture file ----------------------------------------------------------

bool CheckBandFileHeader(const uint8_t* Header, size_t Length, int64_t FileSize, TBandFileInfo& Info,
                         std::string& Error)
{
    Info = {};
    // Offsets follow the BMP layout: 10 pixel data offset, 14 info header size, 26 planes, 28 bits
    // per pixel, 30 compression. Length is tested first, so no byte past the buffer is read.
    if (Length < 54 || Header[0] != 'B' || Header[1] != 'M' || Le32(Header + 10) != 54 || Le32(Header + 14) != 40 ||
        Le16(Header + 26) != 1 || Le16(Header + 28) != 32 || Le32(Header + 30) != 0) {
        Error = Text("SIMULATION_FILE_BAD");
        return false;
    }
    const int32_t width = int32_t(Le32(Header + 18));
    // Height is read signed, so a top-down BMP with negative height fails the check below, just as
    // a zero size does.
    const int32_t height = int32_t(Le32(Header + 22));
    if (width < 1 || height < 1 || width > MaxBandFileSide || height > MaxBandFileSide) {
        Error = Text("SIMULATION_FILE_BAD");
        return false;
    }
    // Both sides are at most 262144, so the product fits in int64; for example, 1000 × 500 needs
    // 54 + 2,000,000 bytes.
    if (FileSize < 54 + int64_t(width) * int64_t(height) * 4) {
        Error = Text("SIMULATION_FILE_SHORT");
        return false;
    }
    Info.Width = width;
    Info.Height = height;
    Info.FileSize = FileSize;
    return true;
}

bool CheckBandFile(const std::string& FileName, TBandFileInfo& Info, std::string& Error)
{
    TFile file(FileName);
    struct stat st {};
    uint8_t header[54];
    if (file.Fd() < 0 || ::fstat(file.Fd(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Info = {};
        Error = Text("SIMULATION_FILE_BAD");
        return false;
    }
    if (!ReadFull(file.Fd(), 0, header, sizeof header)) {
        Info = {};
        Error = Text("SIMULATION_FILE_SHORT");
        return false;
    }
    return CheckBandFileHeader(header, sizeof header, int64_t(st.st_size), Info, Error);
}

// ---- memory ----------------------------------------------------------------------------

int64_t LargestAllocatableBlock()
{
    // Each candidate is mapped and unmapped at once, never touched: the system
    // answers as it would a large allocation, and no page is committed.
    int64_t found = 0;
    // Greedy search from 1 TiB down to 1 MiB: each bit is kept when found plus that bit can be
    // mapped. The result is a multiple of 1 MiB, or 0 when not even 1 MiB maps. For example, with
    // 3 GiB mappable, bits 31 and 30 stick.
    for (int bit = 40; bit >= 20; --bit) {
        const int64_t candidate = found | (int64_t(1) << bit);
        void* p = ::mmap(nullptr, size_t(candidate), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            ::munmap(p, size_t(candidate));
            found = candidate;
        }
    }
    return found;
}

// Returns unused malloc heap memory to the system; the 0 asks to keep no extra padding at the heap
// top.
void TrimWorkingSet() { ::malloc_trim(0); }

int64_t MemoryReserve()
{
    const platform::TIniFile ini(platform::PathJoin(data::SettingsFolder, "Morvane.Ini"));
    // The value is in decimal megabytes, so the default 128 gives 128,000,000 bytes.
    return int64_t(ini.ReadInteger("Simulation", "Memoire", 128)) * 1000000;
}

int64_t AntiMoireBudget(bool CheckMemory, int64_t FreeMemory, int64_t LargestBlock, int64_t Reserve)
{
    if (!CheckMemory)
        return FixedPrintBudget;
    const int64_t avail = std::min(FreeMemory, LargestBlock);
    int64_t budget = avail - Reserve;
    if (budget > MaxPrintBudget)
        budget = MaxPrintBudget;
    // When the reserve eats everything, the whole available amount is used instead of a zero or
    // negative budget. For example, avail 100,000,000 with reserve 128,000,000 gives 100,000,000,
    // while 1,500,000,000 less 128,000,000 is capped at 1,000,000,000.
    if (budget <= 0)
        budget = avail;
    return budget;
}

int64_t AntiMoireBudget()
{
    if (!data::AlwaysCheckMemory)
        return FixedPrintBudget;
    imaging::TWindowsMemoryInfo info;
    info.Refresh();
    return AntiMoireBudget(true, info.GetAvailPhys(0), LargestAllocatableBlock(), MemoryReserve());
}

// ---- plans ------------------------------------------------------------------------------

std::vector<TAntiMoirePass> AntiMoirePasses(int32_t Width, int32_t Height, int64_t Budget, int32_t Top,
                                            int32_t Bottom)
{
    std::vector<TAntiMoirePass> passes;
    if (Width <= 0 || Height <= 0)
        return passes;
    const int64_t total = int64_t(Width) * Height * 4;
    if (total <= Budget) {
        passes.push_back({0, Height, Top, Bottom});
        return passes;
    }
    // Never less than one row a pass, whatever the budget.
    const int64_t rowsInBudget = std::max<int64_t>(1, Budget / (int64_t(Width) * 4));
    // The pass count is how many budgets fit in Height, and the rows are then shared evenly. For
    // example, Width 1000, Height 2500, Budget 4,000,000 fits 1000 rows, so count is 2 with 1250
    // rows a pass. With Top 0 and Bottom 500, that gives {0, 1250, 250, 500} and {1250, 1250, 0,
    // 250}.
    const int64_t count = std::max<int64_t>(1, Height / rowsInBudget);
    const int32_t rowsPerPass = int32_t(Height / count);
    const int32_t remainder = int32_t(Height % count);
    const int32_t bandHeight = int32_t((int64_t(Bottom) - Top) / count);
    // Pass t takes file rows from the bottom of the picture, and its band is stacked from Bottom
    // upward, matching the bottom-up file order.
    for (int64_t t = 0; t < count; ++t)
        passes.push_back({int32_t(t * rowsPerPass), rowsPerPass, int32_t(Bottom - (t + 1) * bandHeight),
                          int32_t(Bottom - t * bandHeight)});
    if (remainder > 0)
        passes.push_back({int32_t(count * rowsPerPass), remainder, Top, int32_t(Bottom - count * bandHeight)});
    return passes;
}

std::vector<TAntiMoireTile> AntiMoireTiles(const imaging::TRect& Dest, int32_t SourceWidth, int32_t SourceHeight,
                                           int32_t TileSize)
{
    std::vector<TAntiMoireTile> tiles;
    const int64_t destW = int64_t(Dest.Right) - Dest.Left;
    const int64_t destH = int64_t(Dest.Bottom) - Dest.Top;
    if (destW <= 0 || destH <= 0 || SourceWidth <= 0 || SourceHeight <= 0 || TileSize <= 0)
        return tiles;
    const float scaleX = float(SourceWidth) / float(destW);
    const float scaleY = float(SourceHeight) / float(destH);
    const int64_t across = (destW + TileSize - 1) / TileSize;
    const int64_t down = (destH + TileSize - 1) / TileSize;
    for (int64_t c = 0; c < across; ++c)
        for (int64_t r = 0; r < down; ++r) {
            TAntiMoireTile t;
            t.Dest.Left = int32_t(Dest.Left + c * TileSize);
            t.Dest.Top = int32_t(Dest.Top + r * TileSize);
            t.Dest.Right = int32_t(std::min<int64_t>(t.Dest.Left + int64_t(TileSize), Dest.Right));
            t.Dest.Bottom = int32_t(std::min<int64_t>(t.Dest.Top + int64_t(TileSize), Dest.Bottom));
            t.Source.Left = int32_t(platform::Round(float(c * TileSize) * scaleX));
            t.Source.Top = int32_t(platform::Round(float(r * TileSize) * scaleY));
            // The last column and row take the source up to its full size, so rounding never
            // leaves a strip unread. For example, Dest 2000 × 1500 from a 1000 × 750 picture at
            // tile size 1024 gives source columns 0..512 and 512..1000.
            t.Source.Right =
                c == across - 1 ? SourceWidth : int32_t(platform::Round(float((c + 1) * TileSize) * scaleX));
            t.Source.Bottom =
                r == down - 1 ? SourceHeight : int32_t(platform::Round(float((r + 1) * TileSize) * scaleY));
            t.Source.Right = std::min(t.Source.Right, SourceWidth);
            t.Source.Bottom = std::min(t.Source.Bottom, SourceHeight);
            tiles.push_back(t);
        }
    return tiles;
}

// ---- printing ------------------------------------------------------------------------

void PrintBitmapAntiMoire(QPainter& Painter, imaging::TBitmap32& Source, const imaging::TRect& Rect,
                          int32_t TileSize)
{
    if (Source.Empty()) {
        data::ShowMsg(Text("NO_MEMORY_ANTIMOIRE"));
        return;
    }
    imaging::TColor32* p = Source.Bits();
    // Sets every pixel's alpha byte to opaque, because Format_RGB32 expects 0xFF in the top byte;
    // this changes the caller's bitmap.
    for (size_t i = 0, n = size_t(Source.Width()) * size_t(Source.Height()); i < n; ++i)
        p[i] |= 0xFF000000u;
    // The hints are set between save and restore, so the caller's painter state comes back
    // unchanged. Smoothing is off because each tile is already at device size.
    Painter.save();
    Painter.setRenderHint(QPainter::LosslessImageRendering, true);
    Painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    imaging::TBitmap32 tile;
    for (const TAntiMoireTile& t : AntiMoireTiles(Rect, Source.Width(), Source.Height(), TileSize)) {
        const int32_t w = t.Dest.Right - t.Dest.Left;
        const int32_t h = t.Dest.Bottom - t.Dest.Top;
        if (w <= 0 || h <= 0 || t.Source.Right <= t.Source.Left || t.Source.Bottom <= t.Source.Top)
            continue;
        // The tile buffer is reused and reallocated only when a tile's size differs, as at the
        // right and bottom edges.
        if (tile.Width() != w || tile.Height() != h) {
            if (!tile.SetSize(w, h)) {
                data::ShowMsg(Text("NO_MEMORY_ANTIMOIRE"));
                // On allocation failure the loop stops and later tiles stay undrawn; restore still
                // runs after the loop.
                break;
            }
        }
        // t.Source is resampled into the whole tile; at least one worker is passed even when
        // PrintThreadCount is 0 or less.
        simulation::ResampleBanded(Source, tile, imaging::Rect(0, 0, w, h), t.Source, std::max(1, PrintThreadCount),
                                   data::VeryHighQuality);
        DrawTile(Painter, t.Dest.Left, t.Dest.Top, tile);
    }
    Painter.restore();
}

bool PrintBmpFileAntiMoire(const std::string& FileName, const imaging::TRect& Rect, QPainter& Painter)
{
    return PrintBmpFileAntiMoire(FileName, Rect, Painter, AntiMoireBudget());
}

bool PrintBmpFileAntiMoire(const std::string& FileName, const imaging::TRect& Rect, QPainter& Painter,
                           int64_t Budget)
{
    TBandFileInfo info;
    std::string error;
    // The file is checked before any pass, so a bad or short file raises without drawing.
    if (!CheckBandFile(FileName, info, error))
        throw std::runtime_error(error);
    TFile file(FileName);
    if (file.Fd() < 0)
        throw std::runtime_error(Text("SIMULATION_FILE_BAD"));
    const std::vector<TAntiMoirePass> passes = AntiMoirePasses(info.Width, info.Height, Budget, Rect.Top, Rect.Bottom);
    const bool onePass = passes.size() == 1 && passes[0].Rows == info.Height;
    imaging::TBitmap32 band;
    for (const TAntiMoirePass& pass : passes) {
        // The band is reallocated only when the row count changes, so equal passes share one
        // buffer.
        if (band.Height() != pass.Rows && !band.SetSize(info.Width, pass.Rows)) {
            data::ShowMsg(Text(onePass ? "NO_MEMORY_ONE_PASS" : "NO_MEMORY_MULTIPLE_PASS"));
            return false;
        }
        ReadRowsUpwards(file.Fd(), info, pass.FirstFileRow, pass.Rows, band);
        // A band 0 device pixels high has nothing to show.
        if (pass.DestBottom > pass.DestTop)
            PrintBitmapAntiMoire(Painter, band, imaging::Rect(Rect.Left, pass.DestTop, Rect.Right, pass.DestBottom));
    }
    return true;
}

void DrawGraphicGdiPlus(QPainter& Painter, const imaging::TRect& Rect, const QImage& Picture)
{
    if (Picture.isNull())
        return;
    Painter.save();
    Painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    Painter.setRenderHint(QPainter::LosslessImageRendering, true);
    Painter.drawImage(QRect(Rect.Left, Rect.Top, Rect.Right - Rect.Left, Rect.Bottom - Rect.Top), Picture);
    Painter.restore();
}

// ---- the report object "3D Simulation" ----------------------------------------------

namespace {

std::string ObjectText(const char* Id) { return resources::MessageText("ReportObjects", Id); }

constexpr int64_t SimulationChunkBytes = 6400000;

// The whole band picture file into Bitmap (top row first); false when the
// memory cannot be had. Raises when the file is not such a file.
bool LoadBandFile(const std::string& FileName, imaging::TBitmap32& Bitmap)
{
    TBandFileInfo info;
    std::string error;
    if (!CheckBandFile(FileName, info, error))
        throw std::runtime_error(error);
    TFile file(FileName);
    if (file.Fd() < 0)
        throw std::runtime_error(Text("SIMULATION_FILE_BAD"));
    if (!Bitmap.SetSize(info.Width, info.Height))
        return false;
    ReadRowsUpwards(file.Fd(), info, 0, info.Height, Bitmap);
    return true;
}

bool FileExists(const QString& Name) { return !Name.isEmpty() && QFileInfo(Name).isFile(); }

} // namespace

TfrxSimulView::TfrxSimulView() { Color = Qt::white; }

void TfrxSimulView::DrawGraphic(QPainter& Canvas, const QRect& Place)
{
    DrawSimulationPicture(Canvas, Place);
}

void TfrxSimulView::DrawSimulationPicture(QPainter& Canvas, const QRect& Rect)
{
    // TRect keeps right and bottom exclusive, so it uses left + width instead of QRect::right(),
    // which is one less.
    const imaging::TRect r = imaging::Rect(Rect.left(), Rect.top(), Rect.left() + Rect.width(), Rect.top() + Rect.height());
    // Outside printing only the preview is drawn: a loaded bitmap is scaled smoothly, otherwise
    // the generic picture drawing is used.
    if (!IsPrinting) {
        if (!Picture.Bitmap.isNull())
            DrawGraphicGdiPlus(Canvas, r, Picture.Bitmap);
        else
            DrawPictureInto(Canvas, QRectF(Rect), Picture, false);
        return;
    }
    // The background is filled before the file check, so a missing file still leaves the colour on
    // the page.
    if (UseCustomBackGround)
        Canvas.fillRect(Rect, CustomBackGroundColor);
    if (!FileExists(Filename)) {
        data::ShowMsg(ObjectText("HIGH_RESOLUTION_NOT_FOUND"));
        return;
    }
    const std::string file = Filename.toStdString();
    try {
        // ReduceMemoryNeeds selects the budgeted paths: either the anti-moire passes or fixed
        // 6,400,000-byte chunks.
        if (ReduceMemoryNeeds) {
            if (ResamplePrintOutputs) {
                // A false result has already shown its memory message, so it is not checked here.
                PrintBmpFileAntiMoire(file, r, Canvas);
            } else if (!PrintBmpFileInChunks(file, Canvas, Rect.left(), Rect.top(), Rect.width() + 1,
                                             Rect.height() + 1, SimulationChunkBytes, DisableOptimizations)) {
                data::ShowMsg(ObjectText("SIMULATION_PRINT_ERROR"));
            }
            return;
        }
        if (!FileExists(Filename)) {
            data::ShowMsg(ObjectText("BITMAP_TO_PRINT_NOT_FOUND"));
            return;
        }
        if (ResamplePrintOutputs) {
            imaging::TBitmap32 bitmap;
            // A failed allocation leaves the bitmap cleared, so PrintBitmapAntiMoire shows its
            // memory message and the monobloc message follows.
            if (!LoadBandFile(file, bitmap))
                bitmap.Clear();
            PrintBitmapAntiMoire(Canvas, bitmap, r);
            if (bitmap.Empty())
                data::ShowMsg(ObjectText("NO_MEMORY_MONOBLOC"));
            bitmap.Clear();
        } else {
            // The whole picture in one band, stretched onto the rectangle.
            const QFileInfo info(Filename);
            // The chunk is at least the file size, so the whole file goes out as one chunk; for
            // example, a 40,000,000-byte file gives a 40,000,000-byte chunk.
            if (!PrintBmpFileInChunks(file, Canvas, Rect.left(), Rect.top(), Rect.width() + 1, Rect.height() + 1,
                                      std::max<int64_t>(SimulationChunkBytes, info.size()), DisableOptimizations))
                data::ShowMsg(ObjectText("SIMULATION_PRINT_ERROR"));
        }
    } catch (const std::exception& e) {
        // Exceptions from the file checks and reads end as a message with their text instead of
        // leaving this method.
        data::ShowMsg(ObjectText("SIMULATION_PRINT_ERROR") + " " + e.what());
    }
    // Reached after the full-picture paths and after the handler; returns memory freed by the
    // large bitmaps.
    TrimWorkingSet();
}

frx::TfrxClassInfo TfrxSimulView::ClassInfo()
{
    using T = TfrxSimulView;
    return CadClassInfo<T>(
        QStringLiteral("TfrxView"), QStringLiteral("3D Simulation"), QStringLiteral("FRX_SIMULVIEW"),
        {frx::frxStringProp<T>(QStringLiteral("Filename"), &T::Filename, {}, 4096),
         frx::frxBoolProp<T>(QStringLiteral("BackSide"), &T::BackSide, false),
         frx::frxBoolProp<T>(QStringLiteral("OnlyOneRepeat"), &T::OnlyOneRepeat, false),
         CadPictureProp<T>(QStringLiteral("Picture"), &T::Picture), CadCenterProp(), CadKeepAspectRatioProp(),
         CadStretchedProp(), frx::frxBoolProp<T>(QStringLiteral("UseCustomBackGround"), &T::UseCustomBackGround, false),
         frx::frxColorProp<T>(QStringLiteral("CustomBackGroundColor"), &T::CustomBackGroundColor, Qt::white),
         frx::frxIntProp<T>(QStringLiteral("Scale"), &T::Scale, 100, 0, 100000),
         frx::frxBoolProp<T>(QStringLiteral("RemoveScisors"), &T::RemoveScisors, false)});
}

} // namespace reports

