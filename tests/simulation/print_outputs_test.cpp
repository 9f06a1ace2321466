// The printing, report and export outputs: the band picture file of the
// printer (its header, its rows band after band from the bottom, its exclusive
// names, nothing left when a band fails), the print hooks, the report
// pictures and the export files with their sizes and resolutions, read back
// with Qt's and libtiff's readers.

#include "outputs_fixture.h"

#include "TestSupport.h"
#include "data/EffectSettings.h"
#include "platform/PasRandom.h"
#include "platform/TempFiles.h"
#include "simulation/BandPictureFile.h"
#include "simulation/PrintOutputs.h"
#include "simulation/SimulationBuffer.h"

#include <QImage>
#include <QImageReader>

#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

using namespace simulation;
using namespace simtest;

namespace {

uint32_t Get32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}

// The files of a folder whose names start with Prefix.
std::vector<std::string> FilesStarting(const std::string& Folder, const std::string& Prefix)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Folder))
        if (e.path().filename().string().rfind(Prefix, 0) == 0)
            names.push_back(e.path().filename().string());
    return names;
}

class PrintOutputs : public OutputsFixture {
protected:
    void SetUp() override
    {
        OutputsFixture::SetUp();
        printer = IdentityProfile();
        data::PrinterProfile = printer.get();
        data::TempFolder = tmp.Path();
        SimulationPrintHooks() = TSimulationPrintHooks{};
        ReportPicture.reset();
        ReportAreaPicture.reset();
        ReportBitmaps[0].Clear();
        ReportBitmaps[1].Clear();
        ReportPreview = ReportScreenColours = ExportScreenColours = ExportMappingCopy = false;
        TransparentBackground = false;
        PrintFileName.clear();
        ExportFileName.clear();
    }
    void TearDown() override
    {
        SimulationPrintHooks() = TSimulationPrintHooks{};
        ReportPicture.reset();
        ReportAreaPicture.reset();
        ReportBitmaps[0].Clear();
        ReportBitmaps[1].Clear();
        TransparentBackground = false;
        data::PrinterProfile = nullptr;
        OutputsFixture::TearDown();
    }

    // 10 finished dents per centimetre.
    void TenDentsPerCm()
    {
        ReedNumber = 10;
        FinishedWidth = std::nearbyint(dm.CountTotalDents() * 100.0L / ReedNumber) / 100;
    }

    // Target 13 on W × H mm; the print hook keeps the file (and its name).
    bool Print(long double W, long double H, int32_t Dpi = 600)
    {
        printed.clear();
        // The same irregularities for every call.
        platform::RandSeed = 12345;
        SimulationPrintHooks().PrintSimulationFile = [this](const std::string& Name) { printed = Name; };
        SimulationTarget = 13;
        SimulationResolution = Dpi;
        return dm.SimulateFabric(10, true, W, H, 0, 0, false);
    }

    // Bands of a little more than a third of the last picture's height: two
    // full bands and a part one.
    void ThreeBands()
    {
        data::SecureMemoryStack = true;
        data::MemoryLimitMB = static_cast<int>(std::ceil(double(OutputHeight) / 3.0 * double(OutputWidth) * 20 / 1e6));
    }

    bool Render(int32_t Target, int32_t Dpi = 300, long double W = 20, long double H = 20)
    {
        SimulationTarget = Target;
        SimulationResolution = Dpi;
        return dm.SimulateFabric(10, true, W, H, 0, 0, false);
    }

    testsupport::TempDir tmp;
    std::unique_ptr<colour::TCMProfile> printer;
    std::string printed;
};

TEST(BandPictureFile, SizesTheHeaderCannotStateAreRefused)
{
    struct TCase {
        int64_t W, H;
        int32_t Bits;
        bool Fits;
    } cases[] = {
        {2400, 1181, 32, true},
        {int64_t(1) << 20, int64_t(1) << 20, 32, false}, // 4 TiB
        {32768, 32767, 32, true},                         // 54 + 4 × 32768 × 32767 < 2^32
        {32768, 32768, 32, false},                        // 2^32 + 54
        {(int64_t(1) << 31), 1, 32, false},               // a width the header cannot hold
        {1, 0, 32, false},
        {43690, 32767, 24, true},                         // rows of 131,072 bytes
        {43691, 32767, 24, false},                        // rows of 131,076 bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(BandPictureFits(c.W, c.H, c.Bits), c.Fits) << c.W << " x " << c.H << " x " << c.Bits;
}

TEST_F(PrintOutputs, APrintAreaOf100By50mmWritesAFile2400PixelsWideThatQtReads)
{
    TenDentsPerCm();
    ASSERT_TRUE(Print(100, 50));
    ASSERT_EQ(OutputWidth, 2400);
    ASSERT_EQ(printed, PrintFileName);
    const std::string name = std::filesystem::path(PrintFileName).filename().string();
    EXPECT_EQ(std::filesystem::path(PrintFileName).parent_path(), std::filesystem::path(tmp.Path()));
    int a = -1, b = -1;
    char tail[8] = {};
    ASSERT_EQ(std::sscanf(name.c_str(), "JQW%d-%d%7s", &a, &b, tail), 3) << name;
    EXPECT_TRUE(a >= 0 && a < 65000 && b >= 0 && b < 65000);
    EXPECT_STREQ(tail, ".bmp");
    // The 96-dpi size of the print area.
    EXPECT_EQ(DisplayWidth, 378);
    EXPECT_EQ(DisplayHeight, 189);

    const auto bytes = testsupport::ReadFile(PrintFileName);
    ASSERT_EQ(bytes.size(), 54 + size_t(OutputWidth) * size_t(OutputHeight) * 4);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(Get32(bytes, 2), 0u);  // file size
    EXPECT_EQ(Get32(bytes, 6), 0u);  // reserved
    EXPECT_EQ(Get32(bytes, 10), 54u);
    EXPECT_EQ(Get32(bytes, 14), 40u);
    EXPECT_EQ(Get32(bytes, 18), 2400u);
    EXPECT_EQ(int64_t(Get32(bytes, 22)), OutputHeight); // positive: bottom-up
    EXPECT_EQ(bytes[26] | (bytes[27] << 8), 1);
    EXPECT_EQ(bytes[28] | (bytes[29] << 8), 32);
    for (size_t at = 30; at < 54; at += 4)
        EXPECT_EQ(Get32(bytes, at), 0u) << at;

    QImageReader reader(QString::fromStdString(PrintFileName));
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(image.width(), 2400);
    EXPECT_EQ(image.height(), OutputHeight);
}

TEST_F(PrintOutputs, ThreeBandsFillTheFileFromTheBottomAndMatchOneBandAwayFromTheirBoundaries)
{
    SetWeave(TWeave::Twill22);

    // One band.
    ASSERT_TRUE(Print(60, 60));
    ASSERT_EQ(BandCount, 1);
    const QImage one(QString::fromStdString(PrintFileName));
    ASSERT_FALSE(one.isNull());

    // Three bands (and a part one): the first band's rows, in printer RGB
    // (identity: L8 in red, a8 in green, b8 in blue), are the file's bottom rows.
    ThreeBands();
    std::vector<std::vector<uint32_t>> firstBand;
    std::vector<int64_t> offsets;
    BandRenderedHook = [&](const imaging::TBitmap32& Band, int64_t RowOffset) {
        offsets.push_back(RowOffset);
        if (RowOffset == 0)
            for (int32_t y = 0; y < Band.Height(); ++y)
                firstBand.emplace_back(Band.ScanLine(y), Band.ScanLine(y) + Band.Width());
    };
    ASSERT_TRUE(Print(60, 60));
    ASSERT_GE(BandCount + int(PartialLastBand), 3);
    const QImage three(QString::fromStdString(PrintFileName));
    ASSERT_EQ(three.size(), one.size());
    const int h = three.height(), w = three.width();
    ASSERT_EQ(int64_t(firstBand.size()), BandRows);
    for (int y = 0; y < int(firstBand.size()); ++y)
        for (int x = 0; x < w; x += 7) {
            const uint32_t lab = firstBand[size_t(y)][size_t(x)];
            const QRgb rgb = three.pixel(x, h - 1 - y);
            ASSERT_EQ(qRed(rgb), int(lab & 0xFF)) << x << "," << y;
            ASSERT_EQ(qGreen(rgb), int((lab >> 8) & 0xFF)) << x << "," << y;
            ASSERT_EQ(qBlue(rgb), int((lab >> 16) & 0xFF)) << x << "," << y;
        }

    // Rows further than a few picks from a band boundary (the end of the
    // last band too) are those of the one-band picture.
    const int margin = 4 * PickPixelHeights[0];
    int compared = 0;
    for (int r = 0; r < h; ++r) {
        bool nearBoundary = h - r <= margin;
        for (int64_t o : offsets)
            nearBoundary = nearBoundary || (o > 0 && std::abs(r - int(o)) < margin);
        if (nearBoundary)
            continue;
        ++compared;
        const int fileRow = h - 1 - r;
        ASSERT_EQ(std::memcmp(one.constScanLine(fileRow), three.constScanLine(fileRow), size_t(w) * 4), 0)
            << "rendered row " << r;
    }
    EXPECT_GT(compared, h / 2);
}

TEST_F(PrintOutputs, ABandThatFailsLeavesNothingToPrint)
{
    ASSERT_TRUE(Print(12, 12));
    ThreeBands();
    std::filesystem::remove(PrintFileName);
    int bands = 0;
    BandRenderedHook = [&](const imaging::TBitmap32&, int64_t) {
        if (++bands == 2)
            throw std::runtime_error("band failed");
    };
    printed.clear();
    EXPECT_THROW(Print(12, 12), std::runtime_error);
    EXPECT_TRUE(printed.empty());
    EXPECT_TRUE(FilesStarting(tmp.Path(), "JQW").empty());
    EXPECT_TRUE(SimulationBuffer.Empty());

    // Target 1 the same (failing in its first band): "multi.bmp" is gone and
    // nothing was printed.
    bands = 1;
    bool multipage = false;
    SimulationPrintHooks().PrintMultipage = [&](const std::string&, imaging::TBitmap32&, double, double) {
        multipage = true;
    };
    EXPECT_THROW(Render(1, 100), std::runtime_error);
    EXPECT_FALSE(multipage);
    EXPECT_FALSE(std::filesystem::exists(tmp.File("multi.bmp")));
}

TEST_F(PrintOutputs, PrintFileNamesAreNeverTakenTwice)
{
    // The first name the generator draws already exists.
    platform::RandSeed = 777;
    const int32_t a = platform::Random(65000), b = platform::Random(65000);
    const std::string taken = tmp.File("JQW" + std::to_string(a) + "-" + std::to_string(b) + ".bmp");
    testsupport::WriteFile(taken, {1, 2, 3});
    SimulationPrintHooks().PrintSimulationFile = [this](const std::string& Name) { printed = Name; };
    SimulationTarget = 13;
    // The driver draws no random number before the output on this fabric.
    platform::RandSeed = 777;
    ASSERT_TRUE(dm.SimulateFabric(10, true, 5, 5, 0, 0, false));
    EXPECT_NE(PrintFileName, taken);
    EXPECT_EQ(testsupport::ReadFile(taken), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(FilesStarting(tmp.Path(), "JQW").size(), 2u);
}

TEST_F(PrintOutputs, APictureTooLargeForABitmapFileIsRefusedBeforeRendering)
{
    TenDentsPerCm();
    int rendered = 0;
    BandRenderedHook = [&](const imaging::TBitmap32&, int64_t) { ++rendered; };
    SimulationTarget = 13;
    // 1,700 × 1,400 mm at 600 dpi: about 40,800 × 33,100 pixels, 5.4 GB.
    dialogs.messages.clear();
    EXPECT_FALSE(dm.SimulateFabric(10, true, 1700, 1400, 0, 0, false));
    EXPECT_TRUE(SimulationFailed);
    EXPECT_EQ(rendered, 0);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.LastText().find("too large for a bitmap file"), std::string::npos) << dialogs.LastText();
    EXPECT_TRUE(FilesStarting(tmp.Path(), "JQW").empty());
}

TEST_F(PrintOutputs, PrintingTargetsWithoutThePrintingLayerSaySoBeforeRendering)
{
    int rendered = 0;
    BandRenderedHook = [&](const imaging::TBitmap32&, int64_t) { ++rendered; };
    for (int32_t target : {1, 2, 10}) {
        try {
            Render(target, 100);
            ADD_FAILURE() << target;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), data::TextById("SIM_PRINT_MISSING")) << target;
        }
    }
    EXPECT_EQ(rendered, 0);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.Path()));

    // Target 13 leaves its file for the caller.
    ASSERT_TRUE(Render(13, 100, 10, 10));
    EXPECT_TRUE(std::filesystem::exists(PrintFileName));
}

TEST_F(PrintOutputs, ThePrintHooksReceiveTheirFilesAndSizes)
{
    TenDentsPerCm();
    // Target 1: "multi.bmp" of the whole repeat, its printed size in inches,
    // deleted afterwards.
    std::string file;
    double widthIn = 0, heightIn = 0;
    int64_t fileBytes = 0;
    SimulationPrintHooks().PrintMultipage = [&](const std::string& Name, imaging::TBitmap32&, double W, double H) {
        file = Name;
        widthIn = W;
        heightIn = H;
        fileBytes = int64_t(std::filesystem::file_size(Name));
    };
    PrintScalePercent = 200;
    ASSERT_TRUE(Render(1, 254));
    PrintScalePercent = 100;
    EXPECT_EQ(file, tmp.File("multi.bmp"));
    EXPECT_EQ(fileBytes, 54 + OutputWidth * OutputHeight * 4);
    EXPECT_FALSE(std::filesystem::exists(file));
    // 10 dents per cm of DentPixelWidth pixels: OutputWidth / (10 × DentPixelWidth × 2.54) inches, doubled.
    EXPECT_NEAR(widthIn, 2.0 * OutputWidth / (10.0 * DentPixelWidth * 2.54), 1e-4);
    EXPECT_NEAR(heightIn, 2.0 * OutputHeight / (PickPixelHeights[0] * double(WeftFinishedDensity) * 2.54), 1e-4);

    // Target 10: the file centred on a page, then deleted.
    int64_t w = 0, h = 0;
    bool existed = false;
    SimulationPrintHooks().PrintSimulationCentered = [&](const std::string& Name, int64_t W, int64_t H) {
        file = Name;
        w = W;
        h = H;
        existed = std::filesystem::exists(Name);
    };
    ASSERT_TRUE(Render(10, 100));
    EXPECT_TRUE(existed);
    EXPECT_EQ(file, PrintFileName);
    EXPECT_EQ(w, OutputWidth);
    EXPECT_EQ(h, OutputHeight);
    EXPECT_FALSE(std::filesystem::exists(file));

    // Target 2: nothing rendered; the print area in inches.
    int rendered = 0;
    BandRenderedHook = [&](const imaging::TBitmap32&, int64_t) { ++rendered; };
    SimulationPrintHooks().PrintBanded = [&](imaging::TBitmap32& Picture, double W, double H) {
        widthIn = W;
        heightIn = H;
        w = Picture.Width();
    };
    ASSERT_TRUE(Render(2, 100, 50.8, 25.4));
    EXPECT_EQ(rendered, 0);
    EXPECT_NEAR(widthIn, 2.0, 1e-6);
    EXPECT_NEAR(heightIn, 1.0, 1e-6);
    EXPECT_EQ(w, OutputWidth);
}

TEST_F(PrintOutputs, TheCIELabTiffHasTheFirstPickAtTheBottomAndTheFirstEndAtTheLeft)
{
    SetWeave(TWeave::Twill22);
    ExportFileName = tmp.File("fabric.tif");
    std::vector<uint32_t> firstRow;
    BandRenderedHook = [&](const imaging::TBitmap32& Band, int64_t RowOffset) {
        if (RowOffset == 0)
            firstRow.assign(Band.ScanLine(0), Band.ScanLine(0) + Band.Width());
    };
    for (bool right : {false, true}) {
        data::FirstEndRight = right;
        ASSERT_TRUE(Render(8, 200));
        EXPECT_FALSE(std::filesystem::exists(tmp.File("multi.bmp")));
        TIFF* tif = TIFFOpen(ExportFileName.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        uint32_t tw = 0, th = 0;
        uint16_t photometric = 0, samples = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &tw);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &th);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        EXPECT_EQ(photometric, PHOTOMETRIC_CIELAB);
        EXPECT_EQ(samples, 3);
        EXPECT_EQ(int64_t(tw), OutputWidth);
        EXPECT_EQ(int64_t(th), OutputHeight);
        std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)));
        ASSERT_EQ(TIFFReadScanline(tif, row.data(), th - 1, 0), 1);
        TIFFClose(tif);
        ASSERT_EQ(firstRow.size(), size_t(tw));
        for (uint32_t x = 0; x < tw; ++x) {
            const uint32_t lab = firstRow[right ? tw - 1 - x : x];
            ASSERT_EQ(row[3 * x], lab & 0xFF) << x;                              // L
            ASSERT_EQ(int8_t(row[3 * x + 1]), int((lab >> 8) & 0xFF) - 128) << x;  // a, signed
            ASSERT_EQ(int8_t(row[3 * x + 2]), int((lab >> 16) & 0xFF) - 128) << x; // b
        }
    }
}

TEST_F(PrintOutputs, ExportsHaveTheirSizesAndResolutions)
{
    // Target 11: the longer side 1,200 pixels.
    ExportFileName = tmp.File("picture.jpg");
    ASSERT_TRUE(Render(11, 300));
    QImage jpeg(QString::fromStdString(ExportFileName));
    ASSERT_FALSE(jpeg.isNull());
    const bool wide = OutputWidth >= OutputHeight;
    EXPECT_EQ(std::max(jpeg.width(), jpeg.height()), 1200);
    EXPECT_EQ(wide ? jpeg.height() : jpeg.width(),
              std::lround(1200.0 * double(wide ? OutputHeight : OutputWidth) / double(wide ? OutputWidth : OutputHeight)));
    EXPECT_NEAR(jpeg.dotsPerMeterX() * 0.0254, std::round(300.0 * jpeg.width() / double(OutputWidth)), 0.5);

    // Targets 12 and 9: the output reduced by "Mapping" (3), at the resolution
    // of the reduced picture.
    data::MappingMode = 3;
    for (int32_t target : {12, 9}) {
        ExportFileName = tmp.File("export" + std::to_string(target) + ".png");
        ASSERT_TRUE(Render(target, 600));
        QImage png(QString::fromStdString(ExportFileName));
        ASSERT_FALSE(png.isNull()) << target;
        EXPECT_EQ(int64_t(png.width()), OutputWidth / 3) << target;
        EXPECT_EQ(int64_t(png.height()), OutputHeight / 3) << target;
        EXPECT_NEAR(png.dotsPerMeterX() * 0.0254, std::round(600.0 * png.width() / double(OutputWidth)), 0.5);
        EXPECT_FALSE(png.hasAlphaChannel() && png.pixelColor(0, 0).alpha() != 255) << target;
    }
    EXPECT_FALSE(std::filesystem::exists(tmp.File("multi.bmp")));

    // A ".dff" and a mapping copy.
    ExportFileName = tmp.File("export.dff");
    ExportMappingCopy = true;
    ASSERT_TRUE(Render(12, 600));
    EXPECT_TRUE(std::filesystem::exists(ExportFileName));
    QImage mapping(QString::fromStdString(tmp.File("mapping.bmp")));
    EXPECT_EQ(int64_t(mapping.width()), OutputWidth / 3);

    // An unknown type raises with its message.
    ExportFileName = tmp.File("export.xyz");
    try {
        Render(12, 600);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("export.xyz"), std::string::npos);
    }
}

TEST_F(PrintOutputs, ATransparentBackgroundComesOutTransparent)
{
    // Thin yarns leave the background between them.
    data::WarpYarns[0][0].NmCount = NmFor(0.3);
    data::WeftYarns[0][0].NmCount = NmFor(0.3);
    TransparentBackground = true;
    data::MappingMode = 1;
    ExportFileName = tmp.File("clear.png");
    ASSERT_TRUE(Render(12, 300));
    QImage png(QString::fromStdString(ExportFileName));
    ASSERT_TRUE(png.hasAlphaChannel());
    int clear = 0, opaque = 0;
    for (int y = 0; y < png.height(); ++y)
        for (int x = 0; x < png.width(); ++x) {
            const int a = qAlpha(png.pixel(x, y));
            clear += a == 0;
            opaque += a == 255;
            if (a == 0) {
                EXPECT_EQ(png.pixel(x, y) & 0xFFFFFF, 0xFF8080u) << x << "," << y; // Lab white in identity RGB
            }
        }
    EXPECT_GT(clear, 0);
    EXPECT_GT(opaque, 0);
    EXPECT_EQ(clear + opaque, png.width() * png.height());
}

TEST_F(PrintOutputs, ReportPictures)
{
    // Target 4 with a preview: the band picture file and the 96-dpi preview.
    ReportPicture = std::make_unique<imaging::TDibImage>();
    ReportPreview = true;
    ASSERT_TRUE(Render(4, 300, 30, 20));
    EXPECT_TRUE(std::filesystem::exists(PrintFileName));
    ASSERT_TRUE(ReportPicture->HasImage());
    EXPECT_EQ(ReportPicture->GetWidth(), 113); // round(3.77953 × 30)
    EXPECT_EQ(std::abs(ReportPicture->GetHeight()), 76);
    // With the irregular waves the file is bent and stays a picture of its size.
    WavesOn = 1;
    WaveVertical = 3;
    WaveHorizontal = 2;
    ASSERT_TRUE(Render(4, 300, 30, 20));
    QImage bent(QString::fromStdString(PrintFileName));
    EXPECT_EQ(int64_t(bent.width()), OutputWidth);
    EXPECT_EQ(int64_t(bent.height()), OutputHeight);
    WavesOn = 0;

    // Target 5 fills the first slot, then replaces the second.
    ASSERT_TRUE(Render(5, 100));
    EXPECT_EQ(ReportBitmaps[0].Width(), 800);
    EXPECT_TRUE(ReportBitmaps[1].Empty());
    ASSERT_TRUE(Render(5, 100));
    EXPECT_EQ(ReportBitmaps[1].Height(), 800);
    EXPECT_EQ(ReportBitmaps[0].Pixel(0, 0) >> 24, 255u);

    // Target 7: the print area at the screen's scale.
    data::ScreenCalibrationWidth = 38.1; // 100 pixels per inch
    ASSERT_TRUE(Render(7, 300, 50.8, 25.4));
    ASSERT_TRUE(ReportAreaPicture && ReportAreaPicture->HasImage());
    EXPECT_EQ(ReportAreaPicture->GetWidth(), 200);
    EXPECT_EQ(std::abs(ReportAreaPicture->GetHeight()), 100);
}

// The band files go to the program's temporary folder, or to the system's
// while the program's does not exist (a first start has no data folder).
TEST_F(PrintOutputs, BandFilesGoToAnExistingTemporaryFolder)
{
    EXPECT_EQ(SimulationTempFolder(), platform::ExcludeTrailingPathDelimiter(tmp.Path()));
    data::TempFolder = tmp.File("not/made/yet/");
    EXPECT_EQ(SimulationTempFolder(), platform::TempFolder());
    data::TempFolder.clear();
    EXPECT_EQ(SimulationTempFolder(), platform::TempFolder());
}

} // namespace
