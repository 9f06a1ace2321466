// The peg-plan and drafting pictures of the report run: the coded peg plan,
// the peg-plan block of the general pattern layout, the compressed drafting
// and the full drafting picture, rendered and read back from a PDF export.

#include "ReportTestSupport.h"
#include "TestSupport.h"
#include "TwillFabric.h"

#include "reports/DataModuleReport.h"
#include "reports/DraftingPicture.h"
#include "reports/FRx_Carton.h"
#include "reports/FRx_Common.h"
#include "reports/FRx_Rentrage.h"
#include "reports/GeneralPegPlanBlock.h"
#include "reports/PegPlanDrawing.h"
#include "data/LabChart.h"

#include <QImage>
#include <QPainter>
#include <QPicture>

#include <gtest/gtest.h>

using namespace reports;
using reporttest::TwillFabric;

namespace {

// The picture at one pixel per tenth of a millimetre.
QImage Render(const frx::TfrxPicture& Picture)
{
    QImage image(Picture.MetafileSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.drawPicture(0, 0, Picture.Metafile);
    p.end();
    if (const char* dir = std::getenv("VEXO_PICTURE_DUMP"))
        image.save(QString::fromUtf8(dir) + QStringLiteral("/%1.png").arg(qulonglong(image.cacheKey())));
    return image;
}

bool IsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80; }
bool IsBlue(QRgb c) { return qBlue(c) > 200 && qRed(c) < 80 && qGreen(c) < 80; }

} // namespace

// Zoom 10: cells of 20; a column is shafts + 11 = 15 cells, the shaft cells
// from cell 4 (x 80 to 160), the flag cell 2 (x 40 to 60).
TEST_F(TwillFabric, CodedPegPlanDrawsTheTwillFromTheBottom)
{
    TfrxCartonView view;
    view.Zoom = 10;
    CodedPegPlanPicture(view, QSize(300, 200));
    ASSERT_EQ(view.Picture.MetafileSize, QSize(300, 200));
    const QImage image = Render(view.Picture);
    // Rows of 9 (200 / 20 less the header), pick 0 at the bottom (y 160 to 180).
    for (int p = 0; p < 4; ++p)
        for (int s = 0; s < 4; ++s) {
            const bool raised = LiftPlan[size_t(p)][size_t(s)] != 0;
            const QRgb c = image.pixel(80 + 20 * s + 10, 180 - 20 * p - 10);
            EXPECT_EQ(qGray(c) > 128, raised) << "pick " << p << " shaft " << s;
        }
    EXPECT_EQ(image.pixel(50, 170), qRgb(255, 255, 255));
}

TEST_F(TwillFabric, CodedPegPlanBracketsRepeatsAndListsPicksWithoutNewStyle)
{
    TfrxCartonView view;
    view.Zoom = 10;
    reporttest::SetLifts(4, true);
    CodedPegPlanPicture(view, QSize(300, 200));
    QImage image = Render(view.Picture);
    // Two rows, then white; the red outer bracket at 160 + 60.
    EXPECT_LT(qGray(image.pixel(90, 170)), 128);
    EXPECT_GT(qGray(image.pixel(90, 150)), 128);
    EXPECT_EQ(qGray(image.pixel(90, 130)), 255);
    EXPECT_TRUE(IsRed(image.pixel(220, 150)));
    EXPECT_TRUE(IsRed(image.pixel(190, 180)));
    EXPECT_TRUE(IsRed(image.pixel(190, 140)));

    reporttest::SetLifts(3, false);
    view.NewStyle = false;
    CodedPegPlanPicture(view, QSize(300, 200));
    image = Render(view.Picture);
    for (int r = 0; r < 3; ++r)
        EXPECT_LT(qGray(image.pixel(130, 170 - 20 * r)), 128) << r;
    EXPECT_EQ(qGray(image.pixel(130, 110)), 255);
    for (int y = 0; y < 200; ++y)
        EXPECT_FALSE(IsRed(image.pixel(220, y)) || IsBlue(image.pixel(200, y))) << y;
}

TEST_F(TwillFabric, PegPlanBlockOfTheGeneralLayoutGrowsUpwardsFromItsHeight)
{
    EXPECT_EQ(GeneralPegPlanBlockSize(10), QSize(160, 60));
    PickFlags[1] = 1;
    QImage image(200, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        DrawGeneralPegPlanBlock(p, 20, 60, 10);
    }
    if (const char* dir = std::getenv("VEXO_PICTURE_DUMP"))
        image.save(QString::fromUtf8(dir) + QStringLiteral("/block.png"));
    // Pick p from y 60 - 10 (p + 1), shafts from x 20 + 40, the flag cell at 40.
    for (int p = 0; p < 4; ++p)
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(qGray(image.pixel(65 + 10 * s, 55 - 10 * p)) > 128, LiftPlan[size_t(p)][size_t(s)] != 0)
                << p << " " << s;
    EXPECT_TRUE(IsRed(image.pixel(45, 45)));
    EXPECT_EQ(image.pixel(45, 55), qRgb(255, 255, 255));

    IsJacquard = true;
    EXPECT_EQ(GeneralPegPlanBlockSize(10), QSize(10, 10));
}

// Zoom 10, cells of 20, four shafts with the first at the bottom.
TEST_F(TwillFabric, CompressedDraftingDrawsEachEndOnceWithItsRepeatBracket)
{
    TfrxRentrageView view;
    view.NewStyle = true;
    view.NeedleLoom = true;
    CodedDraftingPicture(view, QSize(160, 320));
    const QImage image = Render(view.Picture);
    // Rows: yarn colour 1, shafts 3 to 6 (shaft 0 in row 6), dent row 8.
    for (int e = 0; e < 4; ++e) {
        const int x = 20 * e + 10;
        EXPECT_EQ(image.pixel(x, 30), qRgb(e < 2 ? 255 : 0, e < 2 ? 0 : 255, 0)) << e;
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(qGray(image.pixel(x, 20 * (6 - s) + 10)) < 128, s == e) << e << " " << s;
        EXPECT_EQ(image.pixel(x, 170), (e / 2) % 2 ? qRgb(192, 192, 192) : qRgb(0, 0, 128)) << e;
    }
    // The second four ends are the first four again: one red bracket, 3 cells below the dents.
    EXPECT_EQ(qGray(image.pixel(90, 130)), 255);
    EXPECT_TRUE(IsRed(image.pixel(40, 240)));
    EXPECT_TRUE(IsRed(image.pixel(1, 200)));
    EXPECT_TRUE(IsRed(image.pixel(79, 200)));
}

TEST_F(TwillFabric, DraftingPictureShowsEmptyDentsBeamsAndTheLegend)
{
    ThreadingRepeat = DentingRepeat = WarpSequenceLength = 8;
    for (int i = 0; i < 8; ++i)
        Threading[size_t(i)] = i % 4;
    EmptyDents[3] = 1;
    data::WarpYarnBeams[1] = 2;
    data::BeamColors[2] = imaging::TPalEntry{0, 128, 0, 0};
    const auto threading = Threading;
    TfrxRentrageView view;
    view.MissDentColor = QColor(0, 255, 0);
    view.PrintBeamLegend = true;
    view.Reverse = true;
    DraftingPicture(view, QSize(800, 260));
    EXPECT_EQ(Threading, threading);
    const QImage image = Render(view.Picture);
    // Legend boxes of 50 - 20 from y 10 to 40: box 2 in the colour of beam 2.
    EXPECT_EQ(image.pixel(10, 25), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(110, 25), qRgb(0, 128, 0));
    // Bands from y 60: numbers, ticks, yarn colour, shafts in rows 3 to 6,
    // the reed in row 8. Reversed, the ends run 3 2 1 0, an empty dent, 3 2 1 0.
    const int y0 = 60;
    auto shaftY = [&](int s) { return y0 + 20 * (6 - s) + 10; };
    for (int e = 0; e < 4; ++e) {
        const int shaft = 3 - e, x = 20 * e + 10;
        const QRgb on = image.pixel(x + 6, shaftY(shaft) - 6);
        const bool beam2 = WarpSequence[size_t(7 - e)] == 1;
        EXPECT_EQ(on, beam2 ? qRgb(0, 128, 0) : qRgb(0, 0, 0)) << e;
        EXPECT_EQ(image.pixel(x, shaftY((shaft + 1) % 4)), qRgb(255, 255, 255)) << e;
    }
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(image.pixel(90, shaftY(s)), qRgb(0, 255, 0)) << s;
    EXPECT_EQ(image.pixel(50, y0 + 170), qRgb(0, 0, 128));
    EXPECT_EQ(image.pixel(110, y0 + 170), qRgb(192, 192, 192));
}

// The report run prepares the pictures; the exported PDF shows the bracket
// counts as text and the twill's peg-plan cells in black and white.
TEST_F(TwillFabric, PreparedPicturesReadBackFromAPdfExport)
{
    RegisterCadObjects();
    const TMatrix twillLifts = LiftPlan;
    frx::TfrxReport report;
    auto* page = report.AddPage();
    auto* band = frx::frxCreateObject<frx::TfrxReportTitle>(page, QStringLiteral("ReportTitle1"));
    band->Height = 400;
    // 151.18 units are 400 tenths of a millimetre: one picture unit is
    // 96 / 254 of a pixel at 96 dpi.
    const double units = 400 / (0.2645833 * 10);
    auto* twill = frx::frxCreateObject<TfrxCartonView>(band, QStringLiteral("Carton1"));
    twill->SetBounds(20, 10, units, units / 2);
    twill->Frame.Typ = 0;
    auto* runs = frx::frxCreateObject<TfrxCartonView>(band, QStringLiteral("Carton2"));
    runs->SetBounds(20, 120, units, units / 2);
    auto* drafting = frx::frxCreateObject<TfrxRentrageView>(band, QStringLiteral("Rentrage1"));
    drafting->SetBounds(250, 10, units / 2, units);
    drafting->NewStyle = true;
    drafting->NeedleLoom = true;
    auto* full = frx::frxCreateObject<TfrxRentrageView>(band, QStringLiteral("Rentrage2"));
    full->SetBounds(400, 10, units, units / 2);

    EXPECT_TRUE(PrepareReportObject(report, *twill));
    EXPECT_TRUE(PrepareReportObject(report, *drafting));
    EXPECT_TRUE(PrepareReportObject(report, *full));
    EXPECT_EQ(drafting->Picture.MetafileSize, QSize(200, 400));
    EXPECT_FALSE(full->Picture.IsEmpty());
    const auto threading = Threading;
    reporttest::SetLifts(3, false);
    EXPECT_TRUE(PrepareReportObject(report, *runs));
    // A jacquard fabric has neither.
    IsJacquard = true;
    TfrxCartonView jacquard;
    EXPECT_TRUE(PrepareReportObject(report, jacquard));
    EXPECT_TRUE(jacquard.Picture.IsEmpty());
    IsJacquard = false;
    EXPECT_EQ(Threading, threading);

    ASSERT_TRUE(report.PrepareReport()) << report.Errors.toStdString();
    testsupport::TempDir dir;
    const QString pdf = QString::fromStdString(dir.File("pegplan.pdf"));
    ASSERT_TRUE(report.ExportPdf(pdf)) << report.Errors.toStdString();
    // The small counts come out with or without their blank.
    QString text = reporttest::Run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("1 2 3 4"))) << text.toStdString();
    text.remove(QLatin1Char(' '));
    for (const char* t : {"3x", "2x"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t << "\n" << text.toStdString();

    const QImage raster = reporttest::PdfFirstPage(pdf, QString::fromStdString(dir.File("page")));
    ASSERT_FALSE(raster.isNull());
    if (const char* dump = std::getenv("VEXO_PICTURE_DUMP"))
        raster.save(QString::fromUtf8(dump) + QStringLiteral("/page.png"));
    // The page margin is 10 mm; the twill's picture of 400 x 200 tenths of a
    // millimetre has rows of 20 from its bottom row at 160 to 180.
    const double margin = 10 * 96 / 25.4, scale = 96 / 254.0;
    for (int p = 0; p < 4; ++p)
        for (int s = 0; s < 4; ++s) {
            const int x = int(margin + 20 + (80 + 20 * s + 10) * scale);
            const int y = int(margin + 10 + (180 - 20 * p - 10) * scale);
            EXPECT_EQ(qGray(raster.pixel(x, y)) > 128, twillLifts[size_t(p)][size_t(s)] != 0) << p << " " << s;
        }
}

TEST_F(TwillFabric, BracketsAcrossColumnsAndRemainderOfTheLastEnds)
{
    // One row a column: the bracket leaves the first column at its top and
    // enters the second at its bottom, 3 cells right of the shaft cells.
    reporttest::SetLifts(4, true);
    TfrxCartonView view;
    CodedPegPlanPicture(view, QSize(600, 40));
    QImage image = Render(view.Picture);
    EXPECT_TRUE(IsRed(image.pixel(220, 10)));
    EXPECT_TRUE(IsRed(image.pixel(520, 10)));
    EXPECT_TRUE(IsRed(image.pixel(190, 20)));
    EXPECT_TRUE(IsRed(image.pixel(490, 0)));

    // From the right edge: 2 right selvedge ends (crosses), then a repeat of
    // 4 ends; the red line between the selvedge and the repeat.
    LeftSelvedgeEnds = RightSelvedgeEnds = 2;
    TotalEnds = 14;
    for (int k = 0; k < 2; ++k) {
        RightSelvedgeThreading[size_t(k)] = 3 - k;
        RightSelvedgeDentMarkers[size_t(k)] = uint8_t(k);
        RightSelvedgeYarns[size_t(k)] = 1;
    }
    TfrxRentrageView drafting;
    drafting.LastThreads = drafting.PrintSelvedges = true;
    drafting.SelvedgesStyle = ssCross;
    DraftingPicture(drafting, QSize(400, 200));
    image = Render(drafting.Picture);
    // The rightmost column (x 380): right selvedge end 1 on shaft 2, row 4.
    EXPECT_LT(qGray(image.pixel(390, 90)), 128);
    EXPECT_EQ(image.pixel(385, 95), qRgb(255, 255, 255));
    for (int y : {40, 100, 170})
        EXPECT_TRUE(IsRed(image.pixel(360, y))) << y;
}

// A template's zoom and a file's empty-dent counts are outside input: the
// pictures stay bounded.
TEST_F(TwillFabric, HugeZoomsAndEmptyDentCountsStayBounded)
{
    EmptyDents[1] = INT32_MAX;
    TfrxRentrageView drafting;
    drafting.Zoom = 10000;
    drafting.AutoSize = true;
    drafting.Width = drafting.Height = 1;
    DraftingPicture(drafting, QSize(10, 10));
    EXPECT_LE(drafting.Picture.MetafileSize.height(), MaxPictureCoordinate);
    drafting.NewStyle = true;
    CodedDraftingPicture(drafting, QSize(10, 10));
    EXPECT_FALSE(drafting.Picture.IsEmpty());
    TfrxCartonView pegPlan;
    pegPlan.Zoom = 10000;
    CodedPegPlanPicture(pegPlan, QSize(10, 10));
    EXPECT_EQ(pegPlan.Picture.MetafileSize, QSize(10, 10));
}
