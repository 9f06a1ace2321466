// Report tables and drafts drawn from the fabric model: ruler ticks, numeric
// peg plan, colour-and-weave picture, weave draft, beams and tables, their
// PDF export read back with poppler, and the yarn file's colour-and-weave
// preview.

#include "ReportTestSupport.h"
#include "TwillFabric.h"
#include "TestSupport.h"

#include "data/DM.h"
#include "data/FabricFile.h"
#include "data/FabricModel.h"
#include "data/Settings.h"
#include "data/YarnFile.h"
#include "data/YarnTables.h"
#include "data/YarnModel.h"
#include "data/YarnUnit.h"
#include "imaging/Dib.h"
#include "platform/Stream.h"
#include "reports/FRx_Common.h"
#include "reports/FRx_DataGrid.h"
#include "reports/FRx_Ruler.h"
#include "reports/FRx_Tables.h"
#include "reports/FRx_Technique.h"
#include "resources/Messages.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace reports;
using namespace reporttest;

namespace {

// Builds a QRgb from a colour packed with red in the low byte, green in the next and blue in the
// third, so 0x00FF0000 gives pure blue.
QRgb Q(uint32_t c) { return qRgb(int(c & 255), int((c >> 8) & 255), int((c >> 16) & 255)); }

} // namespace

TEST(CadRuler, TwentyFiveTicksAreLongAtTensAndMiddleAtFives)
{
    const int h = 30;
    // Width 250 split into 25 ticks puts tick d at x = 10·d. With h = 30 a tick is 27 long when d
    // is a multiple of ten, 20 when it ends in five, and 10 otherwise, all drawn down from y = 0.
    const std::vector<QLine> lines = RulerTicksHorizontalLines(250, h, false, 25);
    ASSERT_EQ(lines.size(), 25u);
    for (int d = 0; d < 25; ++d) {
        const int expected = d % 10 == 0 ? h - h / 10 : d % 10 == 5 ? 2 * h / 3 : h / 3;
        EXPECT_EQ(lines[size_t(d)], QLine(d * 10, 0, d * 10, expected)) << d;
    }
    // Mirrored ticks start at the bottom row h - 1 and rise. The long tick at x = 100 therefore
    // ends at h/10 - 1 = 2, and the middle one at x = 150 ends at 30 - 20 - 1 = 9.
    const std::vector<QLine> mirrored = RulerTicksHorizontalLines(250, h, true, 25);
    EXPECT_EQ(mirrored[10], QLine(100, h - 1, 100, h / 10 - 1));
    EXPECT_EQ(mirrored[15], QLine(150, h - 1, 150, h - 2 * h / 3 - 1));
    // The vertical ruler counts from the bottom: tick 0 sits at y = 249 and tick 5 at y = 199.
    // Each tick runs leftward from the right edge x = 29, to x = 2 for a long tick and x = 9 for a
    // middle one.
    const std::vector<QLine> vertical = RulerTicksVerticalLines(30, 250, false, 25);
    EXPECT_EQ(vertical[0], QLine(29, 249, 30 / 10 - 1, 249));
    EXPECT_EQ(vertical[5], QLine(29, 199, 30 - 2 * 30 / 3 - 1, 199));
    // Flipped vertical ticks grow from x = 0 instead. Tick 20 at y = 249 - 200 = 49 is a long tick
    // reaching x = 27.
    const std::vector<QLine> flipped = RulerTicksVerticalLines(30, 250, true, 25);
    EXPECT_EQ(flipped[20], QLine(0, 49, 27, 49));
    // Zero ticks yield no lines at all.
    EXPECT_TRUE(RulerTicksHorizontalLines(250, h, false, 0).empty());
    // The drawing wrapper must leave something in the picture, not just compute the lines.
    frx::TfrxPicture pic;
    RulerTicksHorizontal(pic, 250, 30, false, 25);
    EXPECT_FALSE(pic.IsEmpty());
}

TEST_F(TwillFabric, PegPlanOfThirtyPicksInTenLines)
{
    PicksInRepeat = 30;
    WeftSequenceLength = 30;
    PickTableLength = 30;
    // Shaft s is lifted on pick p when s is p mod 4 or the shaft after it. Picks 0 and 20
    // therefore lift shafts 0 and 1, and pick 10 lifts shafts 2 and 3.
    LiftPlan.assign(30, std::vector<uint8_t>(4, 0));
    for (int p = 0; p < 30; ++p)
        for (int s = 0; s < 4; ++s)
            LiftPlan[size_t(p)][size_t(s)] = ((s - p % 4 + 4) % 4) < 2;
    // Weft code 255 is printed as NW for pick 10, and the flag on pick 20 adds the S beside it.
    WeftSequence[10] = 255;
    PickFlags[20] = 1;
    QStringList lines;
    // Thirty picks in ten lines leave three columns per line. Each column is closed by its own
    // '|', hence the three separators counted below.
    PegPlanTextLines(lines, 0, 10);
    ASSERT_EQ(lines.size(), 10);
    for (const QString& l : lines)
        EXPECT_EQ(l.count(QLatin1Char('|')), 3) << l.toStdString();
    // Pick 0: weft 1, shafts 1 and 2 lifted; pick 10: no weft, shafts 3 and 4;
    // pick 20: weft 1, same insertion, shafts 1 and 2.
    EXPECT_EQ(lines[9].toStdString(), std::string("    1           03 04  |"
                                       "    NW     01 02        |"
                                       "    1  S        03 04  |"));
    QStringList none;
    // Asking for zero lines adds nothing to the list.
    PegPlanTextLines(none, 0, 0);
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(TwillFabric, ColorAndWeaveOfATwillEqualsTheHandMadeRepeat)
{
    QImage img;
    // An 8 by 8 picture tiles the four-pick, four-end repeat twice in each direction, so every
    // pixel is checked against repeat[y % 4][x % 4].
    ASSERT_TRUE(ColorAndWeavePicture(img, 8, 0, 8));
    ASSERT_EQ(img.size(), QSize(8, 8));
    // Rows from the top: picks 3, 2, 1, 0 (B blue, Y yellow wefts; R red, G green warps).
    const char* repeat[4] = {"YRGY", "RRBB", "RYYG", "BBGG"};
    auto colour = [](char c) {
        switch (c) {
        case 'R': return Q(Red);
        case 'G': return Q(Green);
        case 'B': return Q(Blue);
        default: return Q(Yellow);
        }
    };
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(img.pixel(x, y), colour(repeat[y % 4][x % 4])) << x << "," << y;
    // Darkened warps, mirrored ends.
    data::FirstEndRight = true;
    // The third argument darkens warp colours by 300 here. A red warp end turns black, while weft
    // cells such as pick 0 at row 7 keep their colour.
    ASSERT_TRUE(ColorAndWeavePicture(img, 8, 300, 8));
    EXPECT_EQ(img.pixel(7, 5), qRgb(0, 0, 0));  // end 0 of pick 2: red less 255
    EXPECT_EQ(img.pixel(7, 7), Q(Blue));
}

TEST_F(TwillFabric, PickWithoutWeftAndMissingRepeatsShowWarpColoursAndHugePicturesAreRefused)
{
    // Pick 1 is drawn in row 2 of a four-row picture. Without a weft, that row shows the warp
    // colours, red on ends 0 and 1 and green on ends 2 and 3 of each repeat.
    WeftSequence[1] = 255;
    QImage img;
    ASSERT_TRUE(ColorAndWeavePicture(img, 8, 0, 4));
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(img.pixel(x, 2), Q(x % 4 < 2 ? Red : Green)) << x;
    // Even a zero threading repeat still produces a picture. End 0 of pick 0 then shows its red
    // warp where the blue weft showed before.
    ThreadingRepeat = 0;
    ASSERT_TRUE(ColorAndWeavePicture(img, 8, 0, 4));
    EXPECT_EQ(img.pixel(0, 3), Q(Red));
    PicksInRepeat = 0;
    // With no picks in the repeat, a picture 70000 wide still draws. Its last end, 69999 % 4 = 3,
    // shows the green warp.
    ASSERT_TRUE(ColorAndWeavePicture(img, 70000, 0, 2));
    EXPECT_EQ(img.pixel(69999, 0), Q(Green));
    std::string error;
    // A 100000 by 100000 picture is refused. The image is left null and the error text names the
    // size.
    EXPECT_FALSE(ColorAndWeavePicture(img, 100000, 0, 100000, &error));
    EXPECT_TRUE(img.isNull());
    EXPECT_NE(error.find("100000"), std::string::npos) << error;
}

TEST_F(TwillFabric, BeamsAndTables)
{
    // With every warp yarn on beam 0, that beam carries all width ends and the four ends of one
    // repeat.
    EXPECT_EQ(BeamCount(), 1);
    EXPECT_EQ(CountWidthBeamEnds(0), TotalEnds);
    EXPECT_EQ(CountRepeatBeamEnds(0), 4);
    // Portrait puts the one beam's seven fields in label-value pairs, giving 14 cells in rows 20
    // high. Cell 3 shows the 8 ends that later split 4 and 4.
    const std::vector<TTableCell> portrait = BeamTableCells(true);
    ASSERT_EQ(portrait.size(), 14u);
    EXPECT_EQ(portrait[0].Text, QStringLiteral("Rouleaux"));
    EXPECT_EQ(portrait[1].Text, QStringLiteral("1"));
    EXPECT_EQ(portrait[3].Text, QStringLiteral("8"));
    EXPECT_EQ(portrait[0].Rect.height(), 20);

    // Moving warp yarn 1 to beam 1 creates a second beam and splits the width ends between the two
    // beams.
    data::WarpYarnBeams[1] = 1;
    data::BeamLengths[1] = 12.345;
    data::BeamWeavingIn[1] = 7.5;
    EXPECT_EQ(BeamCount(), 2);
    EXPECT_EQ(CountWidthBeamEnds(0), 4);
    EXPECT_EQ(CountWidthBeamEnds(1), 4);
    // Landscape: a row per field, a column per beam after the headers.
    const std::vector<TTableCell> landscape = BeamTableCells(false);
    // Three columns of seven give 21 cells: labels in cells 0 to 6, beam 0 in 7 to 13 and beam 1
    // in 14 to 20. Beam 1's length of 12.345 is printed to two decimals as 12.35.
    ASSERT_EQ(landscape.size(), 21u);
    EXPECT_EQ(landscape[20].Text, QStringLiteral("12.35"));
    EXPECT_EQ(landscape[17].Text, QStringLiteral("7.5"));
    // Columns abut with no gap, so beam 1's column starts one unit past beam 0's right edge.
    EXPECT_EQ(landscape[14].Rect.left(), landscape[7].Rect.right() + 1);

    // Four shafts give four label-value pairs. Labels are 60 wide and values 120 wide, with rows
    // 20 high.
    const std::vector<TTableCell> heddles = HeddlesTableCells();
    ASSERT_EQ(heddles.size(), 8u);
    EXPECT_EQ(heddles[0].Text, QStringLiteral("Cadres 1"));
    EXPECT_EQ(heddles[1].Text, QStringLiteral("2 fils"));
    EXPECT_EQ(heddles[1].Rect, QRect(60, 0, 120, 20));

    data::ColourwayNames[0] = "Rouge";
    data::ColourwayNames[1] = "Bleu";
    // Only the file name of a yarn file reaches the table, without its folder.
    data::WarpYarnFiles[1][1] = "/yarns/laine.fil";
    const std::vector<TTableCell> colourways = ColorwayTableCells(true);
    ASSERT_EQ(colourways.size(), 9u);
    EXPECT_EQ(colourways[0].Text, QStringLiteral("Variante"));
    EXPECT_EQ(colourways[0].Colour, QColor(Qt::red));
    EXPECT_EQ(colourways[2].Text, QStringLiteral("Bleu"));
    EXPECT_EQ(colourways[6].Text, QStringLiteral("Fil B"));
    EXPECT_EQ(colourways[8].Text, QStringLiteral("laine.fil"));
    frx::TfrxPicture pic;
    // With a first argument of true, nothing is drawn into the picture here, while false fills it.
    ColorwayTableMetafile(true, true, pic);
    EXPECT_TRUE(pic.IsEmpty());
    ColorwayTableMetafile(false, true, pic);
    EXPECT_FALSE(pic.IsEmpty());
}

TEST_F(TwillFabric, WeaveDraftDrawsThreadingDentingAndWeave)
{
    const int zoom = 50;  // cells of 10
    const QSize size = WeaveDraftSize(zoom, false);
    QImage img(size, QImage::Format_RGB32);
    // The magenta fill makes any cell left unpainted stand out, so a white pixel below proves the
    // draft painted it.
    img.fill(Qt::magenta);
    {
        QPainter p(&img);
        DrawWeaveDraft(p, zoom, false, false);
    }
    // The draft is offset by Y0, five cells, and the +5 lands in the middle of a cell. Threading
    // rows 0 to 3 hold shafts 3 down to 0, and the denting row sits at Y0 + 3 cells.
    const int K = 10, Y0 = 5 * K;
    // End 0 on shaft 0, drawn at the bottom row of the threading.
    EXPECT_EQ(img.pixel(Y0 + 5 * K + 5, 3 * K + 5), qRgb(0, 0, 255));
    EXPECT_EQ(img.pixel(Y0 + 5 * K + 5, 0 * K + 5), qRgb(255, 255, 255));
    // Denting of end 0: marker 0, navy.
    EXPECT_EQ(img.pixel(Y0 + 5 * K + 5, Y0 + 3 * K + 5), qRgb(0, 0, 128));
    // Weave, pick 0 at the bottom: end 0 covered by the weft (white).
    EXPECT_EQ(img.pixel(Y0 + 5 * K + 5, size.height() - 5), qRgb(255, 255, 255));
    // End 2 on pick 0 is black because that end's warp is up.
    EXPECT_EQ(img.pixel(Y0 + 7 * K + 5, size.height() - 5), qRgb(0, 0, 0));

    QImage weave(WeaveDraftSize(zoom, true), QImage::Format_RGB32);
    weave.fill(Qt::magenta);
    {
        QPainter p(&weave);
        // With the second argument true the size shrinks to the 4 by 4 weave alone, 40 by 40
        // pixels. This call paints cells in yarn colours, so pick 0 at the bottom shows the blue
        // weft on end 0 and the green warp on end 2.
        DrawWeaveDraft(p, zoom, true, true);
    }
    EXPECT_EQ(weave.size(), QSize(40, 40));
    EXPECT_EQ(weave.pixel(5, 35), Q(Blue));
    EXPECT_EQ(weave.pixel(25, 35), Q(Green));
}

TEST_F(TwillFabric, PdfExportShowsTheRulerTicksAndTheBeamTableTexts)
{
    // The ruler and data grid views must be registered before frxCreateObject can create them.
    RegisterCadObjects();
    frx::TfrxReport report;
    auto* page = report.AddPage();
    auto* band = frx::frxCreateObject<frx::TfrxReportTitle>(page, QStringLiteral("ReportTitle1"));
    band->Height = 200;
    auto* ruler = frx::frxCreateObject<TfrxRulerView>(band, QStringLiteral("Ruler1"));
    ruler->SetBounds(20, 10, 500, 40);
    ruler->Frame.Typ = 0;
    RulerTicksHorizontal(ruler->Picture, 500, 40, false, 25);
    auto* grid = frx::frxCreateObject<TfrxDataGridView>(band, QStringLiteral("Grid1"));
    grid->SetBounds(20, 80, 600, 60);
    grid->GridType = GtYarnPerBeam;
    BeamTableMetafile(true, grid->Picture);
    ASSERT_TRUE(report.PrepareReport()) << report.Errors.toStdString();
    testsupport::TempDir dir;
    const QString pdf = QString::fromStdString(dir.File("tables.pdf"));
    ASSERT_TRUE(report.ExportPdf(pdf)) << report.Errors.toStdString();

    // Text read back from the PDF must contain the beam table's texts.
    const QString text = reporttest::Run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    for (const char* t : {"Rouleaux", "Nb Fils/Chaine", "Longueur (m)"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t << "\n" << text.toStdString();

    const QImage raster = reporttest::PdfFirstPage(pdf, QString::fromStdString(dir.File("page")));
    ASSERT_FALSE(raster.isNull());
    // A row through the short ticks near the top of the ruler: 25 dark runs.
    const int y = int((10 * 96.0 / 25.4) + 10 + 4);
    int runs = 0;
    bool dark = false;
    for (int x = 0; x < raster.width(); ++x) {
        const bool d = qGray(raster.pixel(x, y)) < 160;
        // A run is counted only on a light-to-dark change, so a tick several pixels wide counts
        // once.
        runs += d && !dark;
        dark = d;
    }
    EXPECT_EQ(runs, 25);
}

TEST_F(TwillFabric, SavingAYarnWhoseFabricRenderFailsStoresTheColourAndWeavePreview)
{
    yarn::SetYarnModelDefaults();
    yarn::CurrentYarnPicture = std::make_unique<imaging::TDibImage>();
    ASSERT_TRUE(imaging::NewDib32(yarn::CurrentYarnPicture.get(), 37, 20));
    auto render = yarn::RenderYarnFilePreview;
    auto fallback = yarn::RenderColorAndWeavePreview;
    // The file renderer is made to throw so that saving has to fall back to the colour-and-weave
    // preview.
    yarn::RenderYarnFilePreview = []() -> std::unique_ptr<imaging::TDibImage> { throw std::runtime_error("no render"); };
    yarn::RenderColorAndWeavePreview = ColorAndWeavePreview;
    platform::TMemoryStream s;
    yarn::WriteYarnStream(s);
    // Both hooks are restored straight after writing, before any assertion can stop the test with
    // the throwing renderer still installed.
    yarn::RenderYarnFilePreview = render;
    yarn::RenderColorAndWeavePreview = fallback;
    yarn::CurrentYarnPicture.reset();
    s.SetPosition(0);
    yarn::TYarnFileData d;
    yarn::TYarnReadError err;
    std::string detail;
    ASSERT_TRUE(yarn::ReadYarnFileData(s, d, err, detail)) << detail;
    const QImage large = QImage::fromData(d.LargePreview.data(), int(d.LargePreview.size()), "BMP");
    ASSERT_EQ(large.size(), QSize(123, 123));
    ASSERT_TRUE(ColorWeaveThumbnail);
    EXPECT_EQ(ColorWeaveThumbnail->GetWidth(), 123);
    // The stored preview is the thumbnail, pixel for pixel.
    QImage thumb;
    ASSERT_TRUE(ColorWeaveThumbnail->CopyToBitmap(thumb));
    int same = 0, distinct = 0;
    QRgb first = thumb.pixel(0, 0);
    for (int yy = 0; yy < 123; ++yy)
        for (int x = 0; x < 123; ++x) {
            // Alpha is masked off because the BMP read back and the thumbnail may differ only
            // there.
            same += (large.pixel(x, yy) & 0xFFFFFF) == (thumb.pixel(x, yy) & 0xFFFFFF);
            distinct += (thumb.pixel(x, yy) & 0xFFFFFF) != (first & 0xFFFFFF);
        }
    EXPECT_EQ(same, 123 * 123);
    // More than 1000 pixels differing from the first one shows the preview is a real picture and
    // not a flat fill.
    EXPECT_GT(distinct, 1000);
}
