// Printing of simulations: the pass and tile plans of the high-resolution
// output, its memory budget, the band-file check, the chunked bitmap printer,
// the page metrics and the print routines, with the printed pages read back
// by poppler's tools.

#include "TestSupport.h"
#include "data/DataModule.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "imaging/Bitmap32.h"
#include "platform/Dialogs.h"
#include "reports/ChunkDIBUnit.h"
#include "reports/DibPrinter.h"
#include "reports/FRx_Simul.h"
#include "reports/PrintLayer.h"
#include "reports/PrnUtils.h"
#include "reports/selimpf.h"
#include "simulation/BandPictureFile.h"
#include "simulation/PrintOutputs.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace reports;
using imaging::Rect;
using imaging::TBitmap32;
using imaging::TColor32;

namespace {

// Checks how simulation pictures are printed: the row-pass and tile plans, the memory budget, the
// band-file header check, the chunked and DIB printers, the page metrics and the whole print jobs.
// Pictures are written to disk in the simulation's bottom-up band format by WriteBandFile or as
// plain bitmaps by BmpFile, then printed onto a white QImage or into a PDF through the shared
// Printer(). PDF pages are read back by running poppler's pdftoppm, pdfinfo and pdftotext, and
// compared by colour within a tolerance. Each fixture resets the global message sink, settings and
// print script on entry and exit, so tests leave no state behind.
constexpr TColor32 Red = imaging::Color32(220, 20, 20);
constexpr TColor32 Green = imaging::Color32(20, 200, 40);
constexpr TColor32 Blue = imaging::Color32(30, 40, 210);
constexpr TColor32 Yellow = imaging::Color32(240, 220, 30);

// A W × H picture in four quadrants: red top-left, green top-right, blue
// bottom-left, yellow bottom-right.
TBitmap32 Quadrants(int32_t W, int32_t H)
{
    // Rows from 0 to H/2 − 1 and columns from 0 to W/2 − 1 take the first colour of each pair; for
    // H = 150 the change from red to blue falls between rows 74 and 75.
    TBitmap32 b(W, H);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            b.SetPixel(x, y, y < H / 2 ? (x < W / 2 ? Red : Green) : (x < W / 2 ? Blue : Yellow));
    return b;
}

// Writes Picture as the simulation writes its band picture file: the bottom
// row first, in bands.
void WriteBandFile(const std::string& Name, const TBitmap32& Picture)
{
    simulation::TBandPictureFile file;
    file.Create(Name, Picture.Width(), Picture.Height(), 32);
    // The file's first band holds the picture's bottom row; each band copies rows y, y − 1, …
    // upward, so for a height of 150 the bands hold 64, 64 and 22 rows.
    for (int32_t y = Picture.Height() - 1; y >= 0;) {
        const int32_t rows = std::min(y + 1, 64);
        TBitmap32 band(Picture.Width(), rows);
        for (int32_t i = 0; i < rows; ++i)
            std::memcpy(band.ScanLine(i), Picture.ScanLine(y - i), size_t(Picture.RowStride()));
        file.AppendBand(band);
        y -= rows;
    }
    file.Close();
}

// Within a few levels of each channel.
bool Near(QRgb A, TColor32 B, int Tolerance = 6)
{
    // Only the colour channels are compared; alpha is ignored, since rendered pages come back
    // opaque.
    return std::abs(qRed(A) - int(imaging::RedComponent(B))) <= Tolerance &&
           std::abs(qGreen(A) - int(imaging::GreenComponent(B))) <= Tolerance &&
           std::abs(qBlue(A) - int(imaging::BlueComponent(B))) <= Tolerance;
}

std::string Run(const QString& Program, const QStringList& Args)
{
    QProcess p;
    p.start(Program, Args);
    // Waits up to 120 seconds; a timeout or a non-zero exit gives an empty string, which callers
    // treat as no output rather than as an error.
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput().toStdString();
}

// Page Page of a PDF rendered by poppler at Dpi, cropped to (X, Y, W, H)
// pixels of that rendering.
QImage RenderPdf(const std::string& Pdf, int Dpi, int Page, int X, int Y, int W, int H, const std::string& Out)
{
    // pdftoppm writes Out with ".png" added because of -singlefile; if it fails, the QImage loaded
    // below is null, which the tests check.
    Run("pdftoppm", {"-r", QString::number(Dpi), "-f", QString::number(Page), "-l", QString::number(Page), "-x",
                     QString::number(X), "-y", QString::number(Y), "-W", QString::number(W), "-H",
                     QString::number(H), "-png", "-singlefile", QString::fromStdString(Pdf),
                     QString::fromStdString(Out)});
    return QImage(QString::fromStdString(Out + ".png"));
}

int PdfPages(const std::string& Pdf)
{
    const std::string info = Run("pdfinfo", {QString::fromStdString(Pdf)});
    const size_t at = info.find("Pages:");
    // An empty answer, as from a missing file, gives −1; atoi skips the spaces after "Pages:".
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// ---- plans ------------------------------------------------------------------------------

TEST(AntiMoirePlan, PassesFromTheBottomUp)
{
    // 10,000 rows, a budget of 3,000 rows: three passes of 3,333 and one row.
    const int32_t w = 1000;
    // The budget is in bytes at four bytes a pixel, here 3,000 rows of 1,000 pixels; file row 0 is
    // the picture's bottom, so pass i fills destination rows from 10000 − 3333 × (i + 1) up to
    // 10000 − 3333 × i.
    const auto passes = AntiMoirePasses(w, 10000, int64_t(3000) * w * 4, 0, 10000);
    ASSERT_EQ(passes.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(passes[size_t(i)].Rows, 3333);
        EXPECT_EQ(passes[size_t(i)].FirstFileRow, 3333 * i);
        EXPECT_EQ(passes[size_t(i)].DestBottom, 10000 - 3333 * i);
        EXPECT_EQ(passes[size_t(i)].DestTop, 10000 - 3333 * (i + 1));
    }
    EXPECT_EQ(passes[3].Rows, 1);
    EXPECT_EQ(passes[3].FirstFileRow, 9999);
    EXPECT_EQ(passes[3].DestTop, 0);
    EXPECT_EQ(passes[3].DestBottom, 1);

    // The whole picture within the budget: one pass into the whole rectangle.
    const auto one = AntiMoirePasses(w, 100, int64_t(100) * w * 4, 5, 305);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].Rows, 100);
    EXPECT_EQ(one[0].DestTop, 5);
    EXPECT_EQ(one[0].DestBottom, 305);

    // A budget below one row reads a row a pass; bands of 0 device rows stay empty.
    const auto rows = AntiMoirePasses(w, 7, 10, 0, 3);
    ASSERT_EQ(rows.size(), 7u);
    for (const auto& p : rows) {
        EXPECT_EQ(p.Rows, 1);
        EXPECT_EQ(p.DestTop, p.DestBottom);
    }
}

TEST(AntiMoirePlan, TilesOf1024)
{
    // The destination is 2,500 × 1,000 pixels and the source 5,000 × 2,000, a scale of 2;
    // 1,024-pixel columns give widths 1,024, 1,024 and 452, each covering twice its width of
    // source, and the height of 1,000 needs only one row of tiles.
    const auto tiles = AntiMoireTiles(Rect(100, 50, 2600, 1050), 5000, 2000, 1024);
    ASSERT_EQ(tiles.size(), 3u); // three columns, one row
    const int widths[] = {1024, 1024, 452};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tiles[i].Dest.Right - tiles[i].Dest.Left, widths[i]);
        EXPECT_EQ(tiles[i].Dest.Top, 50);
        EXPECT_EQ(tiles[i].Dest.Bottom, 1050);
        EXPECT_EQ(tiles[i].Source.Top, 0);
        EXPECT_EQ(tiles[i].Source.Bottom, 2000);
    }
    EXPECT_EQ(tiles[0].Source.Left, 0);
    EXPECT_EQ(tiles[0].Source.Right, 2048);
    EXPECT_EQ(tiles[1].Source.Left, 2048);
    EXPECT_EQ(tiles[2].Source.Right, 5000); // the last column reaches the picture's edge
    // Columns first, then rows within a column.
    const auto grid = AntiMoireTiles(Rect(0, 0, 2048, 2048), 10, 10, 1024);
    ASSERT_EQ(grid.size(), 4u);
    // With 2 × 2 tiles, the second tile is the lower tile of the first column, so tiles run down
    // each column before the next one.
    EXPECT_EQ(grid[1].Dest.Left, 0);
    EXPECT_EQ(grid[1].Dest.Top, 1024);
    EXPECT_TRUE(AntiMoireTiles(Rect(0, 0, 0, 10), 10, 10, 1024).empty());
}

TEST(AntiMoirePlan, Budget)
{
    // With the flag false the budget is a fixed 100,000,000 whatever the memory figures.
    EXPECT_EQ(AntiMoireBudget(false, 8000000000LL, 8000000000LL, 0), 100000000);
    // Free memory less the reserve, capped at 1,000,000,000.
    EXPECT_EQ(AntiMoireBudget(true, 600000000, 900000000, 128000000), 472000000);
    EXPECT_EQ(AntiMoireBudget(true, 8000000000LL, 8000000000LL, 128000000), 1000000000);
    // A reserve above the free memory: the free memory itself.
    EXPECT_EQ(AntiMoireBudget(true, 300000000, 900000000, 500000000), 300000000);
    EXPECT_GT(LargestAllocatableBlock(), 0);
}

TEST(AntiMoirePlan, ReserveFromMorvaneIni)
{
    testsupport::TempDir dir;
    // The settings folder is global; it is saved here and restored at the end so later tests read
    // their usual settings.
    const std::string saved = data::SettingsFolder;
    data::SettingsFolder = dir.Path() + "/";
    // Without a settings file the reserve is 128,000,000 bytes.
    EXPECT_EQ(MemoryReserve(), 128000000);
    // A value of 512 under [Simulation] gives 512,000,000, so the setting is read in units of
    // 1,000,000 bytes.
    std::ofstream(dir.File("Morvane.Ini")) << "[Simulation]\r\nMemoire=512\r\n";
    EXPECT_EQ(MemoryReserve(), 512000000);
    data::SettingsFolder = saved;
}

// ---- page metrics ---------------------------------------------------------------------------

TEST(PageMetrics, EqualMarginAndFit)
{
    TDeviceCaps caps;
    caps.PhysWidth = 5100;
    caps.PhysHeight = 6600;
    caps.PhysOffsetX = 100;
    caps.PhysOffsetY = 120;
    // Printable width 4,920 after a left offset of 100 leaves 80 unprintable pixels on the right;
    // the height likewise leaves 150 at the bottom.
    caps.HorzRes = 5100 - 100 - 80;
    caps.VertRes = 6600 - 120 - 150;
    caps.DpiX = caps.DpiY = 600;
    TPageMetrics m;
    ASSERT_TRUE(GetPageMetrics(&caps, &m));
    EXPECT_EQ(m.UnprintableRight, 80);
    EXPECT_EQ(m.UnprintableBottom, 150);
    // Every margin takes the largest unprintable edge, max(100, 120, 80, 150) = 150, so the usable
    // area is 5,100 − 300 by 6,600 − 300.
    EXPECT_EQ(m.MarginLeft, 150);
    EXPECT_EQ(m.MarginTop, 150);
    EXPECT_EQ(m.MarginRight, 150);
    EXPECT_EQ(m.MarginBottom, 150);
    EXPECT_EQ(m.UsableWidth, 4800);
    EXPECT_EQ(m.UsableHeight, 6300);
    // The origin is the margin less the printer's own offset: 150 − 100 = 50 across, 150 − 120 =
    // 30 down.
    EXPECT_EQ(m.OriginX, 50);
    EXPECT_EQ(m.OriginY, 30);
    EXPECT_FALSE(GetPageMetrics(&caps, nullptr));
    // A device without a paper size: the printable area.
    caps.PhysWidth = caps.PhysHeight = 0;
    ASSERT_TRUE(GetPageMetrics(&caps, &m));
    EXPECT_EQ(m.PhysWidth, caps.HorzRes);

    // Fields are the source size, the target size, then the two scales; 2,000 × 1,000 into 4,000 ×
    // 4,000 takes scale 2 from the width and gives 4,000 × 2,000.
    TFitToPage fit{2000, 1000, 4000, 4000, 0, 0};
    ASSERT_TRUE(FitToPage(fit));
    EXPECT_DOUBLE_EQ(fit.TargetWidth, 4000);
    EXPECT_DOUBLE_EQ(fit.TargetHeight, 2000);
    TFitToPage tall{1000, 2000, 4000, 4000, 0, 0};
    ASSERT_TRUE(FitToPage(tall));
    EXPECT_DOUBLE_EQ(tall.TargetWidth, 2000);
    EXPECT_DOUBLE_EQ(tall.TargetHeight, 4000);
    // A zero source width fails, and the target and scale fields keep the values passed in.
    TFitToPage none{0, 1000, 4000, 4000, 7, 7};
    EXPECT_FALSE(FitToPage(none));
    EXPECT_DOUBLE_EQ(none.TargetWidth, 4000);
    EXPECT_DOUBLE_EQ(none.ScaleX, 7);
}

// ---- the band file check --------------------------------------------------------------------

TEST(BandFileCheck, HeaderFieldsAndLength)
{
    testsupport::TempDir dir;
    const std::string name = dir.File("b.bmp");
    WriteBandFile(name, Quadrants(10, 6));
    const std::vector<uint8_t> good = testsupport::ReadFile(name);
    TBandFileInfo info;
    std::string error;
    ASSERT_TRUE(CheckBandFile(name, info, error)) << error;
    EXPECT_EQ(info.Width, 10);
    EXPECT_EQ(info.Height, 6);

    // Each case overwrites bytes at a fixed offset of the standard bitmap file header: signature
    // at 0, data offset at 10, header size at 14, width at 18, height at 22, bit count at 28 and
    // compression at 30.
    struct TCase {
        const char* What;
        size_t At;
        std::vector<uint8_t> Bytes;
    };
    const TCase cases[] = {
        {"magic", 0, {'B', 'A'}},
        {"offset", 10, {55, 0, 0, 0}},
        {"header", 14, {108, 0, 0, 0}},
        {"24 bits", 28, {24, 0}},
        {"run length", 30, {1, 0, 0, 0}},
        {"width 0", 18, {0, 0, 0, 0}},
        {"negative height", 22, {0xFA, 0xFF, 0xFF, 0xFF}},
        {"width too large", 18, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"height larger than the rows", 22, {7, 0, 0, 0}},
    };
    for (const TCase& c : cases) {
        std::vector<uint8_t> bad = good;
        std::copy(c.Bytes.begin(), c.Bytes.end(), bad.begin() + long(c.At));
        // The check is given the bytes and a separate file length, so a short file is tested here
        // by passing a length smaller than the buffer.
        EXPECT_FALSE(CheckBandFileHeader(bad.data(), bad.size(), int64_t(bad.size()), info, error)) << c.What;
        EXPECT_FALSE(error.empty()) << c.What;
    }
    // One byte short of the last row; a header alone; no file.
    EXPECT_FALSE(CheckBandFileHeader(good.data(), good.size(), int64_t(good.size()) - 1, info, error));
    // The first 40 bytes alone hold less than the file and information headers together.
    std::vector<uint8_t> cut(good.begin(), good.begin() + 40);
    testsupport::WriteFile(name, cut);
    EXPECT_FALSE(CheckBandFile(name, info, error));
    EXPECT_FALSE(CheckBandFile(dir.File("none.bmp"), info, error));
}

// ---- printing onto a picture ----------------------------------------------------------------

class PrintOnImage : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::vector<std::string> messages;
    QImage page{600, 400, QImage::Format_RGB32};

    void SetUp() override
    {
        // Messages the code would show to the user are collected in messages, so each test can
        // count them and compare their text.
        data::TMainWindowSinks sinks;
        sinks.DisplayMessage = [this](const std::string& t) { messages.push_back(t); };
        data::SetMainWindowSinks(sinks);
        data::ResetSettings();
        // The high-resolution settings are global and are reset on entry and on exit, along with
        // pixel replication and band output.
        ResetHighResolutionSettings();
        page.fill(Qt::white);
    }
    void TearDown() override
    {
        data::SetMainWindowSinks({});
        data::ResetSettings();
        ResetHighResolutionSettings();
        SetPixelReplication(1, 1);
        SetBandOutput(false);
    }

    // The quadrant colours at the centres of the four quarters of R.
    void ExpectQuadrants(const QImage& Image, const QRect& R, const char* What)
    {
        // Sampling at the quarter points keeps away from the centre lines, where smoothing mixes
        // neighbouring colours.
        const int qx = R.width() / 4, qy = R.height() / 4;
        EXPECT_TRUE(Near(Image.pixel(R.left() + qx, R.top() + qy), Red)) << What;
        EXPECT_TRUE(Near(Image.pixel(R.left() + 3 * qx, R.top() + qy), Green)) << What;
        EXPECT_TRUE(Near(Image.pixel(R.left() + qx, R.top() + 3 * qy), Blue)) << What;
        EXPECT_TRUE(Near(Image.pixel(R.left() + 3 * qx, R.top() + 3 * qy), Yellow)) << What;
    }
};

TEST_F(PrintOnImage, AntiMoireInOneOrManyPassesAndAnyThreadCount)
{
    const std::string name = dir.File("q.bmp");
    const TBitmap32 picture = Quadrants(200, 150);
    WriteBandFile(name, picture);
    QImage reference;
    // One pass; then passes of a few rows (the seams between passes must not
    // show); each for one and four workers.
    for (int64_t budget : {int64_t(100000000), int64_t(200 * 4 * 7)})
        for (int threads : {1, 4}) {
            page.fill(Qt::white);
            // PrintThreadCount is global and stays set after the loop.
            PrintThreadCount = threads;
            QPainter p(&page);
            // The 400 × 300 rectangle doubles the 200 × 150 picture; Right and Bottom are
            // exclusive, so pixel (499, 349) is inside and column 500 and row 350 are outside.
            ASSERT_TRUE(PrintBmpFileAntiMoire(name, Rect(100, 50, 500, 350), p, budget));
            p.end();
            ExpectQuadrants(page, QRect(100, 50, 400, 300), "quadrants");
            // The edges of the rectangle, and nothing outside.
            EXPECT_TRUE(Near(page.pixel(100, 50), Red));
            EXPECT_TRUE(Near(page.pixel(499, 349), Yellow));
            EXPECT_EQ(page.pixel(99, 50), qRgb(255, 255, 255));
            EXPECT_EQ(page.pixel(500, 349), qRgb(255, 255, 255));
            EXPECT_EQ(page.pixel(100, 350), qRgb(255, 255, 255));
            // Every row of the left half is red or blue: no seam, no gap.
            for (int y = 50; y < 350; ++y) {
                const QRgb c = page.pixel(150, y);
                // Picture row 75 lands at device row 50 + 2 × 75 = 200; rows 196 to 203 around
                // that edge are allowed to blend, and a wide tolerance of 40 is used elsewhere.
                ASSERT_TRUE(Near(c, y < 200 ? Red : Blue, 40) || (y >= 196 && y <= 203))
                    << "row " << y << " budget " << budget;
            }
            // The single-pass, single-thread page is the reference; the four-thread single-pass
            // page must match it byte for byte, while multi-pass pages are checked only by colour.
            if (threads == 1 && budget == 100000000) {
                reference = page.copy();
            } else if (budget == 100000000) {
                EXPECT_EQ(page, reference) << "threads change the bytes";
            }
        }
    EXPECT_TRUE(messages.empty());
}

TEST_F(PrintOnImage, AntiMoireRefusesABadFile)
{
    const std::string name = dir.File("bad.bmp");
    // Thirty bytes of 'B' fail the header check, and the call reports it by throwing, as does a
    // missing file.
    testsupport::WriteFile(name, std::vector<uint8_t>(30, 'B'));
    QPainter p(&page);
    EXPECT_THROW(PrintBmpFileAntiMoire(name, Rect(0, 0, 100, 100), p), std::runtime_error);
    EXPECT_THROW(PrintBmpFileAntiMoire(dir.File("none.bmp"), Rect(0, 0, 100, 100), p), std::runtime_error);
    TBitmap32 empty;
    // An empty bitmap does not throw; across the three calls exactly one user message is expected.
    PrintBitmapAntiMoire(p, empty, Rect(0, 0, 10, 10));
    ASSERT_EQ(messages.size(), 1u);
}

// A bitmap file of the picture: HeaderSize 40 or 12, 24 or 32 bits, top-down or not.
std::vector<uint8_t> BmpFile(const TBitmap32& Picture, int Bits, bool TopDown, uint32_t HeaderSize = 40,
                             uint32_t Compression = 0)
{
    // Rows are padded to whole 32-bit words: 64 pixels at 24 bits take (1,536 + 31) / 32 = 48
    // words, 192 bytes.
    const uint32_t rowBytes = ((uint32_t(Picture.Width()) * uint32_t(Bits) + 31) / 32) * 4;
    const uint32_t offset = 14 + HeaderSize;
    std::vector<uint8_t> f(offset + rowBytes * uint32_t(Picture.Height()), 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            f[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    auto put16 = [&](size_t at, uint32_t v) {
        f[at] = uint8_t(v);
        f[at + 1] = uint8_t(v >> 8);
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, uint32_t(f.size()));
    put32(10, offset);
    put32(14, HeaderSize);
    // The 12-byte core header stores width, height, planes and bit count as 16-bit values and has
    // no compression field and no negative height, so TopDown only moves rows here.
    if (HeaderSize == 12) {
        put16(18, uint32_t(Picture.Width()));
        put16(20, uint32_t(Picture.Height()));
        put16(22, 1);
        put16(24, uint32_t(Bits));
    } else {
        put32(18, uint32_t(Picture.Width()));
        // A negative height marks a top-down bitmap in this header.
        put32(22, TopDown ? uint32_t(-Picture.Height()) : uint32_t(Picture.Height()));
        put16(26, 1);
        put16(28, uint32_t(Bits));
        put32(30, Compression);
    }
    for (int32_t y = 0; y < Picture.Height(); ++y) {
        const int32_t stored = TopDown ? y : Picture.Height() - 1 - y;
        uint8_t* row = f.data() + offset + size_t(stored) * rowBytes;
        for (int32_t x = 0; x < Picture.Width(); ++x) {
            const TColor32 c = Picture.Pixel(x, y);
            // Pixels are stored blue, green, red, then an opaque alpha byte at 32 bits.
            uint8_t* px = row + size_t(x) * size_t(Bits / 8);
            px[0] = imaging::BlueComponent(c);
            px[1] = imaging::GreenComponent(c);
            px[2] = imaging::RedComponent(c);
            if (Bits == 32)
                px[3] = 255;
        }
    }
    return f;
}

TEST_F(PrintOnImage, ChunkedPrinting)
{
    const TBitmap32 picture = Quadrants(64, 48);
    struct TCase {
        const char* What;
        int Bits;
        bool TopDown;
        uint32_t Header;
    };
    for (const TCase& c : {TCase{"bottom-up 24", 24, false, 40}, TCase{"top-down 32", 32, true, 40},
                           TCase{"core 24", 24, false, 12}}) {
        const std::string name = dir.File("c.bmp");
        testsupport::WriteFile(name, BmpFile(picture, c.Bits, c.TopDown, c.Header));
        page.fill(Qt::white);
        QPainter p(&page);
        // Bands of a few rows.
        ASSERT_TRUE(PrintBmpFileInChunks(name, p, 40, 20, 320, 240, 64 * 4 * 5, false)) << c.What;
        p.end();
        ExpectQuadrants(page, QRect(40, 20, 320, 240), c.What);
        EXPECT_TRUE(Near(page.pixel(40, 20), Red)) << c.What;
        EXPECT_TRUE(Near(page.pixel(359, 259), Yellow)) << c.What;
        EXPECT_EQ(page.pixel(40, 260), qRgb(255, 255, 255)) << c.What;
    }
    // Refused without printing: run length, a 108-byte header, a file cut
    // short, an offset beyond the file, no file.
    std::vector<std::vector<uint8_t>> refused = {BmpFile(picture, 24, false, 40, 1), BmpFile(picture, 24, false, 108)};
    std::vector<uint8_t> cut = BmpFile(picture, 24, false);
    cut.resize(cut.size() - 10);
    refused.push_back(cut);
    std::vector<uint8_t> far = BmpFile(picture, 24, false);
    // Byte 12 is the third byte of the little-endian data offset at 10, so the offset jumps to at
    // least 0x7F0000, far beyond the file.
    far[12] = 0x7F;
    refused.push_back(far);
    for (size_t i = 0; i < refused.size(); ++i) {
        page.fill(Qt::white);
        QPainter p(&page);
        EXPECT_FALSE(PrintBmpBytesInChunks(refused[i].data(), refused[i].size(), p, 0, 0, 100, 100, 6400000, false))
            << i;
        p.end();
        // A refused file must leave the page untouched, so nothing is drawn before the check
        // fails.
        EXPECT_EQ(page.pixel(50, 50), qRgb(255, 255, 255)) << i;
    }
    QPainter p(&page);
    EXPECT_FALSE(PrintBmpFileInChunks(dir.File("none.bmp"), p, 0, 0, 10, 10, 6400000, false));
}

// The DIB printer's results and callback.
TEST_F(PrintOnImage, DibPrinterResults)
{
    TBitmap32 picture = Quadrants(8, 8);
    TDibInfo info;
    info.Width = 8;
    // A negative height marks the DIB as top-down, which matches the bitmap's own row order.
    info.Height = -8;
    const auto* bits = reinterpret_cast<const uint8_t*>(picture.Bits());
    QPainter p(&page);
    EXPECT_EQ(PrintDibToDevice(p, 0, 0, 80, 80, 0, 0, 8, 8, info, bits, picture.ByteSize(), false, false, 0, 0, 600,
                               400, nullptr, nullptr, true),
              DibPrinted);
    // A destination starting at x 700 lies past the 600 × 400 bounds passed in, so nothing is
    // drawn and that is reported as DibNothing.
    EXPECT_EQ(PrintDibToDevice(p, 700, 0, 80, 80, 0, 0, 8, 8, info, bits, picture.ByteSize(), false, false, 0, 0, 600,
                               400, nullptr, nullptr, true),
              DibNothing);
    // A source width of 9 exceeds the 8-pixel DIB.
    EXPECT_EQ(PrintDibToDevice(p, 0, 0, 80, 80, 0, 0, 9, 8, info, bits, picture.ByteSize(), false, false, 0, 0, 600,
                               400, nullptr, nullptr, true),
              DibBadParameter);
    // A buffer one byte smaller than the pixel data cannot be read in full.
    EXPECT_EQ(PrintDibToDevice(p, 0, 0, 80, 80, 0, 0, 8, 8, info, bits, picture.ByteSize() - 1, false, false, 0, 0,
                               600, 400, nullptr, nullptr, true),
              DibReadFailed);
    // Banded with a callback that stops at the first band.
    int calls = 0;
    // The callback counts its calls through the user pointer and returns false to ask the printer
    // to stop.
    auto stop = [](int64_t, int64_t, void* d) {
        ++*static_cast<int*>(d);
        return false;
    };
    // A 600 × 2,000 destination with the last flag false is drawn in bands; the first callback
    // stops it, giving DibStopped after one call.
    EXPECT_EQ(PrintDibToDevice(p, 0, 0, 600, 2000, 0, 0, 8, 8, info, bits, picture.ByteSize(), false, false, 0, 0,
                               600, 4000, stop, &calls, false),
              DibStopped);
    EXPECT_EQ(calls, 1);
    p.end();
    // The first call drew the 8 × 8 picture at 80 × 80 from the origin, so (5, 5) lies in its red
    // quarter.
    EXPECT_TRUE(Near(page.pixel(5, 5), Red));
}

// ---- print jobs into PDF files -------------------------------------------------------------

class SimulationPrintJob : public PrintOnImage {
protected:
    std::string pdf;
    platform::TScriptedDialogs dialogs;

    void SetUp() override
    {
        PrintOnImage::SetUp();
        // Dialogs answer from dialogs.answers instead of asking, and every message box is kept in
        // dialogs.messages.
        platform::SetDialogs(&dialogs);
        pdf = dir.File("job.pdf");
        QPrinter& printer = Printer();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        // At 300 dpi with A4 portrait, one PDF point of output maps to the pixels rendered back
        // below at the same resolution.
        printer.setResolution(300);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        printer.setFullPage(false);
        printer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // The print area in millimetres from the paper's corner: left 20, top 30, right 120,
        // bottom 100.
        PrintArea = TPrintArea{20, 30, 120, 100};
        SimulationPrintScript() = {};
    }
    void TearDown() override
    {
        SimulationPrintScript() = {};
        // The printer is released before the dialogs are unset and the base fixture restores the
        // global state.
        ReleasePrinter();
        platform::SetDialogs(nullptr);
        PrintOnImage::TearDown();
    }
};

TEST_F(SimulationPrintJob, PrintsTheAreaWhereItWasDrawn)
{
    // The area's millimetres from the paper's corner, whatever margins the
    // printer keeps.
    Printer().setPageMargins(QMarginsF(7, 9, 7, 9), QPageLayout::Millimeter);
    const std::string name = dir.File("JQW1-2.bmp");
    WriteBandFile(name, Quadrants(400, 280));
    // The file is printed into PrintArea and then deleted.
    PrintSimulationFile(name);
    EXPECT_FALSE(fs::exists(name)) << "the file is deleted after printing";
    EXPECT_TRUE(messages.empty()) << messages.front();
    ASSERT_TRUE(fs::exists(pdf));
    // Rendered at the job's resolution: 300 dpi, so 20 mm = 236.2 pixels.
    const int dpi = 300;
    auto px = [&](double mm) { return int(std::lround(mm * dpi / 25.4)); };
    // At 300 dpi: left 236, top 354, right 1,417 and bottom 1,181 pixels.
    const int left = px(20), top = px(30), right = px(120), bottom = px(100);
    const QImage img = RenderPdf(pdf, dpi, 1, 0, 0, px(210), px(297), dir.File("page"));
    ASSERT_FALSE(img.isNull());
    ExpectQuadrants(img, QRect(left, top, right - left, bottom - top), "page");
    // The corners sit at their millimetre places within one device pixel.
    EXPECT_TRUE(Near(img.pixel(left + 1, top + 1), Red, 20));
    EXPECT_EQ(img.pixel(left - 2, top + 10), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(left + 10, top - 2), qRgb(255, 255, 255));
    EXPECT_TRUE(Near(img.pixel(right - 2, bottom - 2), Yellow, 20));
    EXPECT_EQ(img.pixel(right + 1, bottom - 10), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(right - 10, bottom + 1), qRgb(255, 255, 255));
    // The middle column: no seam between the halves' rows.
    const int mid = (left + right) / 2 - 30;
    for (int y = top + 2; y < bottom - 2; ++y)
        if (std::abs(y - (top + bottom) / 2) > 2) {
            ASSERT_TRUE(Near(img.pixel(mid, y), y < (top + bottom) / 2 ? Red : Blue, 20)) << y;
        }
    // The footer line.
    QProcess p;
    p.start("pdftotext", {QString::fromStdString(pdf), "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    // The job also writes a line of footer text, found by pdftotext in the page's text.
    EXPECT_NE(p.readAllStandardOutput().toStdString().find("Simulation made with JQ-Yarn Corvalium"),
              std::string::npos);
}

TEST_F(SimulationPrintJob, SeveralPassesShowNoSeam)
{
    // A file of 2,000 rows against a small budget would take four passes; the
    // routine's own budget is fixed, so a fifth of the rows per pass is made
    // by a picture wider than the budget allows in one.
    const std::string name = dir.File("JQW3-4.bmp");
    WriteBandFile(name, Quadrants(400, 280));
    TBandFileInfo info;
    std::string error;
    ASSERT_TRUE(CheckBandFile(name, info, error));
    QPainter painter;
    ASSERT_TRUE(BeginPrintJob(painter, Printer()));
    // The budget of 400 × 4 × 50 bytes allows about 50 of the 280 rows a pass, so several passes
    // are stacked in the 1,200 × 840 rectangle.
    ASSERT_TRUE(PrintBmpFileAntiMoire(name, Rect(300, 300, 1500, 1140), painter, 400 * 4 * 50));
    painter.end();
    // The crop takes exactly the destination rectangle, so its corners and centre line match the
    // picture's.
    const QImage img = RenderPdf(pdf, 300, 1, 300, 300, 1200, 840, dir.File("crop"));
    ASSERT_EQ(img.size(), QSize(1200, 840));
    ExpectQuadrants(img, QRect(0, 0, 1200, 840), "passes");
    for (int y = 1; y < 839; ++y)
        if (std::abs(y - 420) > 3) {
            ASSERT_TRUE(Near(img.pixel(200, y), y < 420 ? Red : Blue, 20)) << y;
        }
}

TEST_F(SimulationPrintJob, MissingBadOrUnprintable)
{
    // No file: IDS_1325 and no job.
    PrintSimulationFile(dir.File("none.bmp"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], data::TextById("IDS_1325"));
    EXPECT_FALSE(fs::exists(pdf));
    // A short file: its message, no job, the file deleted.
    const std::string name = dir.File("JQW5-6.bmp");
    WriteBandFile(name, Quadrants(40, 20));
    // Removing four bytes leaves the last row incomplete, which the band-file check refuses.
    fs::resize_file(name, fs::file_size(name) - 4);
    PrintSimulationFile(name);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_FALSE(fs::exists(name));
    EXPECT_FALSE(fs::exists(pdf));
    // A job that cannot begin: IDS_1414, the file deleted, nothing raised.
    WriteBandFile(name, Quadrants(40, 20));
    // A PDF in a folder that does not exist cannot be opened, so the job cannot begin.
    Printer().setOutputFileName(QString::fromStdString(dir.File("no/such/folder/x.pdf")));
    EXPECT_NO_THROW(PrintSimulationFile(name));
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2], data::TextById("IDS_1414"));
    EXPECT_FALSE(fs::exists(name));
}

TEST_F(SimulationPrintJob, InstalledInTheSimulationHooks)
{
    // The hooks are global; they are cleared before and after so no other test calls into this
    // printing code.
    simulation::SimulationPrintHooks() = {};
    InstallSimulationPrinting();
    auto& hooks = simulation::SimulationPrintHooks();
    EXPECT_TRUE(hooks.PrintSimulationFile && hooks.PrintMultipage && hooks.PrintBanded &&
                hooks.PrintSimulationCentered);
    const std::string name = dir.File("JQW7-8.bmp");
    WriteBandFile(name, Quadrants(100, 100));
    hooks.PrintSimulationFile(name);
    EXPECT_FALSE(fs::exists(name));
    EXPECT_TRUE(fs::exists(pdf));
    simulation::SimulationPrintHooks() = {};
}

TEST_F(SimulationPrintJob, CentredOnOnePage)
{
    const std::string name = dir.File("JQW9-10.bmp");
    WriteBandFile(name, Quadrants(200, 100));
    // Unlike PrintSimulationFile, this leaves the file on disk.
    PrintSimulationCentered(name, 200, 100);
    EXPECT_TRUE(fs::exists(name)) << "the target deletes its own file";
    const QImage img = RenderPdf(pdf, 300, 1, 0, 0, 2480, 3508, dir.File("c"));
    ASSERT_FALSE(img.isNull());
    // 2:1 fitted into the page width: 2480 × 1240, centred vertically.
    const int h = 1240, top = 3508 / 2 - h / 2;
    ExpectQuadrants(img, QRect(0, top, 2480, h), "centred");
    EXPECT_EQ(img.pixel(1240, top - 20), qRgb(255, 255, 255));
}

TEST_F(SimulationPrintJob, MultipageCentringAndCancel)
{
    const std::string name = dir.File("multi.bmp");
    WriteBandFile(name, Quadrants(100, 100));
    TBitmap32 buffer;
    // Smaller than a page: one page, centred when asked.
    dialogs.answers = {platform::idYes, platform::idYes};
    // Sizes are in inches: 2.0 at 300 dpi is 600 pixels, centred on the page's middle at (1,240,
    // 1,754).
    PrintMultipage(name, buffer, 2.0, 2.0);
    EXPECT_EQ(PdfPages(pdf), 1);
    const QImage img = RenderPdf(pdf, 300, 1, 0, 0, 2480, 3508, dir.File("m"));
    ASSERT_FALSE(img.isNull());
    ExpectQuadrants(img, QRect(1240 - 300, 1754 - 300, 600, 600), "centred page");
    // A 3 × 2 grid cancelled after page 2: two pages, the job ended.
    fs::remove(pdf);
    int progressCalls = 0;
    // Returning Page < 2 lets page 1 continue and stops after page 2, so two calls and two pages.
    SimulationPrintScript().MultipageProgress = [&](int32_t Page, int32_t Pages) {
        ++progressCalls;
        EXPECT_EQ(Pages, 6);
        return Page < 2;
    };
    dialogs.answers = {platform::idNo, platform::idYes};
    // 2.5 A4 widths by 1.5 A4 heights in inches need a 3 × 2 grid, six pages, and the count is
    // shown in the last message box.
    PrintMultipage(name, buffer, 8.27 * 2.5, 11.69 * 1.5);
    EXPECT_EQ(progressCalls, 2);
    EXPECT_EQ(PdfPages(pdf), 2);
    EXPECT_NE(dialogs.messages.back().text.find("6"), std::string::npos);
    // Declining the page count prints nothing.
    fs::remove(pdf);
    dialogs.answers = {platform::idNo, platform::idNo};
    PrintMultipage(name, buffer, 2.0, 2.0);
    // Declining prints nothing, so pdfinfo finds no file and gives −1.
    EXPECT_LE(PdfPages(pdf), 0);
}

TEST_F(SimulationPrintJob, BandedCancelAndStop)
{
    TBitmap32 picture = Quadrants(120, 80);
    // The flip stores the first row at the bottom, as in a band file.
    picture.FlipVert(); // first row at the bottom
    // Cancelled before the page: IDS_1445.
    SimulationPrintScript().AbortRequested = [] { return true; };
    PrintBanded(picture, 2.0, 1.5);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], data::TextById("IDS_1445"));
    // Cancelled during the bands: the DIB printer's −5, IDS_1450.
    int asks = 0;
    // The first question gets false and every later one true, so the stop comes during the bands
    // and gives IDS_1450.
    SimulationPrintScript().AbortRequested = [&] { return ++asks > 1; };
    PrintBanded(picture, 6.0, 4.0);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], data::TextById("IDS_1450"));
    // Printed to its end.
    SimulationPrintScript().AbortRequested = nullptr;
    fs::remove(pdf);
    // 2 by 4/3 inches is 600 × 400 pixels at 300 dpi, centred on the page, with no new message.
    PrintBanded(picture, 2.0, 4.0 / 3.0);
    EXPECT_EQ(messages.size(), 2u);
    const QImage img = RenderPdf(pdf, 300, 1, 0, 0, 2480, 3508, dir.File("b"));
    ASSERT_FALSE(img.isNull());
    ExpectQuadrants(img, QRect(1240 - 300, 1754 - 200, 600, 400), "banded");
}

} // namespace
