// The data module's report run: the document handlers, the colourway of a
// record, the multi-fabric loading, the lift plan, the colour palette, the
// care labels and the 3-D simulation picture's restores.

#include "reports/DataModuleReport.h"

#include "ReportTestSupport.h"
#include "TestSupport.h"
#include "data/WeavingIndices.h"
#include "data/DM.h"
#include "data/DataModule.h"
#include "data/FabricModel.h"
#include "data/Settings.h"
#include "data/Tables.h"
#include "data/YarnTables.h"
#include "reports/FRx_Common.h"
#include "reports/FRx_Simul.h"
#include "reports/engine/frxClass.h"
#include "reports/engine/frxReport.h"
#include "simulation/PrintOutputs.h"
#include "simulation/SimulationGlobals.h"

#include <QPaintEngine>
#include <QPainter>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace {

using namespace reports;

using reporttest::TextRecorder;

// Drives the data module's report callbacks directly on global weaving state and checks what they
// leave behind. The areas covered are document-start reading of printer settings and the footer,
// and the before-print hook that sets colourways and loads multi-fabric files. Further tests cover
// the lift-plan, palette, care-label and simulation pictures, and a whole fabric sheet exported to
// PDF and read back with pdftotext and pdftoppm. The fixture gives each test a default fabric, a
// temporary settings folder and a saved copy of the report run state, and puts the state and
// folder back in TearDown. Render draws a picture onto a grey RGB32 image so that single pixel
// colours can be read.
QImage Render(const QPicture& picture, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // The grey background tells unpainted pixels apart from the black and white cells the
    // lift-plan checks look for.
    image.fill(Qt::gray);
    QPainter p(&image);
    p.drawPicture(0, 0, picture);
    return image;
}

class DataModuleReportRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        dm.SetDefaultFabric();
        // Copies the shared run state so TearDown can put it back after a test has changed
        // colourway pairs, multi-fabric entries or the loader and simulation callbacks.
        run = reports::ReportRun();
        savedFolder = data::SettingsFolder;
        // Settings are read from an empty temporary folder, so the settings file holds only what
        // Ini writes.
        data::SettingsFolder = dir.Path() + "/";
    }
    void TearDown() override
    {
        // Undoes every change made through ReportRun() during the test, including replaced
        // callbacks that capture locals of the finished test.
        reports::ReportRun() = run;
        data::SettingsFolder = savedFolder;
        // Tables exist only when a test called CreateTables, directly or through Articles.
        if (data::TablesOpen())
            data::CloseTables();
    }
    void Ini(const std::string& text)
    {
        // Rewrites the whole file on each call, so keys left out of a later call fall back to
        // their defaults, as the second half of the printer-settings test relies on.
        std::ofstream(dir.File(data::SettingsFileName)) << text;
    }
    void Articles(std::initializer_list<int> varNumbers)
    {
        // The tables live on the in-memory connection that the insert query below writes to.
        dm.CreateTables();
        QSqlQuery q(QSqlDatabase::database(data::MemoryConnection));
        for (int v : varNumbers)
            ASSERT_TRUE(q.exec(QString("INSERT INTO \"Article\" (\"VarNumber\") VALUES (%1)").arg(v)));
        auto& sets = DataModuleDataSets();
        ASSERT_TRUE(sets.frxArticle.Open());
        // Leaves the article dataset on its first record; tests call Next to reach later ones.
        sets.frxArticle.First();
    }

    TDM dm;
    testsupport::TempDir dir;
    TReportRunState run;
    std::string savedFolder;
};

TEST_F(DataModuleReportRun, UnitsToMillimetres)
{
    // 96 units make an inch of 25.4 mm, which rounds to 25.
    EXPECT_EQ(UnitsToMm(96), 25);     // an inch
    EXPECT_EQ(UnitsToMm(378), 100);   // 100.0125
    // 378 units are 1000.125 tenths of a millimetre, which rounds to 1000.
    EXPECT_EQ(UnitsToTenthsMm(378), 1000);
    // Fractional units are taken too: 18.9 × 254 / 96 = 50.006 tenths, rounded to 50.
    EXPECT_EQ(UnitsToTenthsMm(18.9), 50);
}

TEST_F(DataModuleReportRun, PrinterSettingsAtDocumentStart)
{
    // Every key of the Printer Settings section is set away from its default; "Windows Reduction"
    // is written in lower case on purpose.
    Ini("[Printer Settings]\nDesactivate optimizations=True\nWindows Reduction=true\nPrinter Compression=True\n"
        "Compression Rate=3\nReduce memory needs=False\nResample Print outputs=True\n");
    frx::TfrxReport report;
    // A fabric file remembered from an earlier run must be forgotten when a document starts.
    reports::ReportRun().LoadedFabricFile = "old.kvf";
    frxReport1BeginDoc(report);
    EXPECT_TRUE(DisableOptimizations);
    EXPECT_FALSE(WindowsReduction); // exactly "True"
    EXPECT_TRUE(PrinterCompression);
    EXPECT_EQ(CompressionRate, 3);
    EXPECT_FALSE(ReduceMemoryNeeds);
    EXPECT_TRUE(ResamplePrintOutputs);
    EXPECT_EQ(reports::ReportRun().LoadedFabricFile, "");

    // A rate that is not a whole number keeps 1; no key gives the defaults.
    Ini("[Printer Settings]\nCompression Rate=2.5\n");
    frxReport1BeginDoc(report);
    // The 3 read by the first call is not kept either: the unparsable 2.5 yields 1.
    EXPECT_EQ(CompressionRate, 1);
    EXPECT_FALSE(DisableOptimizations);
    EXPECT_TRUE(ReduceMemoryNeeds);
    EXPECT_FALSE(ResamplePrintOutputs);
    // Puts the printer-setting globals back so later tests start from the defaults.
    ResetHighResolutionSettings();
}

TEST_F(DataModuleReportRun, DocumentStartAddsTheFooterOnceUnlessTheMarkerIsThere)
{
    // The marker path is global, so it is saved here and restored at the end of the test.
    const std::string savedMarker = data::NoAdvertisementMarker;
    auto footerMemos = [](frx::TfrxReport& r) {
        int n = 0;
        for (int p = 0; p < r.PagesCount(); ++p)
            for (frx::TfrxBand* b : r.Pages(p)->Bands())
                if (dynamic_cast<frx::TfrxPageFooter*>(b))
                    n += int(b->Objects().size());
        // Counts the objects of every page-footer band on every page of the report.
        return n;
    };
    frx::TfrxReport report;
    report.AddPage();
    report.AddPage();
    // The marker file does not exist yet, so the footer is added.
    data::NoAdvertisementMarker = dir.File("NoAdvertissement.dat");
    frxReport1BeginDoc(report);
    frxReport1BeginDoc(report); // prepared again: still one footer a page
    // Two pages with three footer objects each give 6; a second start that added them again would
    // give 12.
    EXPECT_EQ(footerMemos(report), 6);

    frx::TfrxReport quiet;
    quiet.AddPage();
    // Creating the marker file, even an empty one, is enough to keep the footer out.
    std::ofstream(data::NoAdvertisementMarker) << "";
    frxReport1BeginDoc(quiet);
    EXPECT_EQ(footerMemos(quiet), 0);
    data::NoAdvertisementMarker = savedMarker;
    ResetHighResolutionSettings();
}

TEST_F(DataModuleReportRun, AnUnlistedObjectPassesWhileTheColourwayIsSet)
{
    // Two article records with VarNumber 0 and 7; Next moves to the one with 7.
    Articles({0, 7});
    auto& sets = DataModuleDataSets();
    sets.frxArticle.Next();
    frx::TfrxReport report;
    frx::TfrxMemoView memo;
    // The memo's text names no known report field, so the hook must leave its text and width alone
    // while still setting the colourways from the record.
    memo.Text = "[Nothing]";
    memo.Width = 33;
    frxReport1BeforePrint(report, &memo);
    // Without pairs, the record's VarNumber is used for the colourway, the warp colourway and the
    // weft colourway.
    EXPECT_EQ(CurrentColourway, 7);
    EXPECT_EQ(CurrentWarpColourway, 7);
    EXPECT_EQ(CurrentWeftColourway, 7);
    EXPECT_EQ(memo.Text, "[Nothing]");
    EXPECT_EQ(memo.Width, 33);

    // Paired colourways.
    reports::ReportRun().UseColorwayPairs = true;
    // The pair for colourway 7 splits warp and weft into 2 and 5, while CurrentColourway stays at
    // the record's 7.
    reports::ReportRun().ColorwayPairs[7] = {2, 5};
    frxReport1BeforePrint(report, &memo);
    EXPECT_EQ(CurrentColourway, 7);
    EXPECT_EQ(CurrentWarpColourway, 2);
    EXPECT_EQ(CurrentWeftColourway, 5);
}

TEST_F(DataModuleReportRun, MultiFabricRecordsNamingOneFileLoadItOnce)
{
    dm.CreateTables();
    QSqlQuery q(QSqlDatabase::database(data::MemoryConnection));
    // Three multi-fabric records, ItemIndex 0 to 2, one for each entry of MultiFabricPrints below.
    ASSERT_TRUE(q.exec("INSERT INTO \"MultiFabric\" (\"ItemIndex\", \"VarNumber\") VALUES (0, 0), (1, 0), (2, 0)"));
    auto& sets = DataModuleDataSets();
    ASSERT_TRUE(sets.frxMultiFabric.Open());
    sets.frxMultiFabric.First();
    auto& state = reports::ReportRun();
    state.UseMultiFabricPrints = true;
    // Each entry is a file name and a colourway; the first two records share a.kvf.
    state.MultiFabricPrints = {{"a.kvf", 1}, {"a.kvf", 2}, {"b.kvf", 3}};
    std::vector<std::string> loads;
    // Replacing the loader lets the test count loads without reading any fabric file; returning
    // true reports a successful load.
    state.LoadFabricFile = [&](const std::string& f) {
        loads.push_back(f);
        return true;
    };
    frx::TfrxReport report;
    frx::TfrxMemoView memo;
    std::vector<int> colourways;
    for (; !sets.frxMultiFabric.Eof(); sets.frxMultiFabric.Next()) {
        frxReport1BeforePrint(report, &memo);
        // The second call for the same record must not load the file again.
        frxReport1BeforePrint(report, &memo);
        colourways.push_back(CurrentWeftColourway);
    }
    // Six hook calls load only twice: a.kvf once for its two consecutive records, and b.kvf once.
    EXPECT_EQ(loads, (std::vector<std::string>{"a.kvf", "b.kvf"}));
    // Each record's entry colourway ends up as the weft colourway.
    EXPECT_EQ(colourways, (std::vector<int>{1, 2, 3}));
    // Ending the document forgets the loaded file, so the next run loads afresh.
    frxReport1EndDoc();
    EXPECT_EQ(state.LoadedFabricFile, "");
}

TEST_F(DataModuleReportRun, LiftPlanColumnsCellsAndPickNumbers)
{
    // Zoom 5, 8 shafts: cells of 10, columns of 90 tenths of a millimetre.
    const QSize size(300, 120);
    const TLiftPlanLayout l = LiftPlanLayout(size, 5, 8);
    EXPECT_EQ(l.Cell, 10);
    EXPECT_EQ(l.Column, 90);
    // Twelve rows of 10 fill the 120-high picture.
    EXPECT_EQ(l.Rows, 12);

    // 24 picks of a 1/7 twill: pick p raises shaft p mod 8.
    IsJacquard = false;
    ShaftCount = 8;
    PicksInRepeat = 24;
    LiftPlan.assign(24, std::vector<uint8_t>(8, 0));
    for (int p = 0; p < 24; ++p)
        LiftPlan[size_t(p)][size_t(p % 8)] = 1;
    data::FirstShaftRight = false;
    const QPicture picture = LiftPlanPicture(size, 5, false);

    TextRecorder recorder;
    // Replays the picture into a recording paint device that collects the drawn texts instead of
    // pixels.
    QPainter(&recorder).drawPicture(0, 0, picture);
    std::vector<QString> numbers;
    for (const auto& t : recorder.engine.Texts)
        numbers.push_back(t.second);
    // Every tenth pick, pick 0 in the bottom row too.
    EXPECT_EQ(numbers, (std::vector<QString>{"0", "10", "20"}));

    // 24 picks in columns of 12 rows fill exactly two columns, picks 0 to 11 and then 12 to 23,
    // each column counted from its bottom row.
    const QImage image = Render(picture, size);
    // Pick 1 (row 11, y 100..110): shaft 1 raised (white), shaft 0 not (black).
    EXPECT_EQ(image.pixelColor(15, 105), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(5, 105), QColor(Qt::black));
    // Pick 12 starts the second column at x 90, row 12: shaft 4 raised.
    EXPECT_EQ(image.pixelColor(90 + 45, 115), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(90 + 35, 115), QColor(Qt::black));
    // Reverse mirrors the shafts.
    const QImage reversed = Render(LiftPlanPicture(size, 5, true), size);
    EXPECT_EQ(reversed.pixelColor(65, 105), QColor(Qt::white)); // shaft 1 in column 6
    EXPECT_EQ(reversed.pixelColor(15, 105), QColor(Qt::black));
}

TEST_F(DataModuleReportRun, ColourPaletteOfThreeWarpYarns)
{
    // Three warp yarns in colourway 0; colours are stored as 0x00BBGGRR, so the values below are
    // pure red, green and blue.
    WarpYarnCount = 3;
    CurrentWarpColourway = 0;
    data::WarpYarnColors[0][0] = 0x0000FF; // red (R in the low byte)
    data::WarpYarnColors[0][1] = 0x00FF00;
    data::WarpYarnColors[0][2] = 0xFF0000;
    for (int i = 0; i < 3; ++i) {
        auto& y = data::WarpYarns[0][size_t(i)];
        // With the yarns' Lab values and colours zeroed and no printer profile, the expected
        // patches are exactly the WarpYarnColors values.
        y.AverageLab = {0, 0, 0};
        y.Colors[0] = 0;
    }
    colour::TCMProfile* savedProfile = data::PrinterProfile;
    // The profile pointer is saved and restored right after the call, so the null profile does not
    // reach other tests.
    data::PrinterProfile = nullptr;
    TColorPaletteOptions o;
    const TColorPalettePictures p = ColorPalettePictures(o);
    data::PrinterProfile = savedProfile;
    // The 1000-wide picture is split in three: 1000 / 3 = 333 per patch, truncated.
    EXPECT_EQ(p.PatchWidth, 333);
    EXPECT_EQ(p.Display.size(), QSize(1000, 40));
    // Patch centres are 166, 500 and 832; the print picture is checked to carry the same colours
    // as the display picture.
    EXPECT_EQ(p.Print.pixelColor(166, 20), QColor(255, 0, 0));
    EXPECT_EQ(p.Print.pixelColor(500, 20), QColor(0, 255, 0));
    EXPECT_EQ(p.Display.pixelColor(832, 20), QColor(0, 0, 255));
    EXPECT_EQ(p.Display.pixelColor(333, 20), QColor(Qt::black)); // the frame
    // Three patches of 333 end at 999, so the last column is left as background.
    EXPECT_EQ(p.Display.pixelColor(999, 20), QColor(Qt::white)); // past the last patch

    o.SmallRectangleMode = true;
    o.NBColorMax = 10;
    // Small rectangles size patches for NBColorMax colours: 1000 / 10 = 100, whatever the yarn
    // count.
    EXPECT_EQ(ColorPalettePictures(o).PatchWidth, 100);
    WarpYarnCount = 0;
    o.SmallRectangleMode = false;
    EXPECT_EQ(ColorPalettePictures(o).PatchWidth, 0); // no yarn: no patch, no division by zero
}

TEST_F(DataModuleReportRun, CareLabelsOfTheColourway)
{
    // Five symbol lists of three 30×25 pixmaps each; only index 2 of each list has that list's own
    // colour, the rest are yellow.
    const QColor colours[5] = {Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::magenta};
    for (int k = 0; k < 5; ++k) {
        CareSymbolLists[size_t(k)].clear();
        for (int i = 0; i < 3; ++i) {
            QPixmap pm(30, 25);
            pm.fill(i == 2 ? colours[k] : QColor(Qt::yellow));
            CareSymbolLists[size_t(k)].push_back(pm);
        }
    }
    // Colourway 4 takes symbol 2 from each of the five lists.
    CareSymbolIndices[4] = {2, 2, 2, 2, 2};
    const QImage label = CareLabelPicture(4);
    ASSERT_GT(label.height(), 25);
    // The symbols are expected in the bottom 25 rows of the label, side by side at 30 pixels each.
    const int top = label.height() - 25;
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(label.pixelColor(30 * k + 15, top + 12), colours[k]) << k;
    // Empties the global symbol lists so later tests do not see these pixmaps.
    for (auto& l : CareSymbolLists)
        l.clear();
}

TEST_F(DataModuleReportRun, SimulationPictureRestoresOnEveryPath)
{
    IsJacquard = true;
    // Two picks by three ends; the copy in front checks that the matrix is restored on every path.
    WeaveMatrix = {{1, 0, 0}, {0, 1, 1}};
    PicksInRepeat = 2;
    ThreadingRepeat = 3;
    const TMatrix front = WeaveMatrix;
    // Scissor cut on and zoom 2 are expected to be off and 1 during the simulation and back to
    // these values after it.
    data::ScissorCut = true;
    SimulationZoom = 2.0;
    data::NeedleLoom = false;

    TMatrix seen;
    bool mirrored = false;
    auto& state = reports::ReportRun();
    // The simulation callback records the matrix and mirror flag it receives and checks the
    // temporary settings at the moment of the call.
    state.Simulate = [&](int32_t, bool, long double, long double, int32_t, int32_t, bool Mirror) {
        seen = WeaveMatrix;
        mirrored = Mirror;
        EXPECT_FALSE(data::ScissorCut);
        EXPECT_DOUBLE_EQ(SimulationZoom, 1.0);
        return true;
    };
    TSimulationRequest r;
    r.Width = r.Height = 378;
    r.Scale = 50;
    r.RemoveScisors = true;
    // The back side must hand the simulation the back's matrix together with the mirror flag.
    r.BackSide = true;
    const TSimulationResult result = SimulateReportPicture(r);
    EXPECT_TRUE(result.Simulated);
    EXPECT_TRUE(mirrored);
    EXPECT_EQ(seen, (TMatrix{{0, 1, 1}, {1, 0, 0}})); // the back
    EXPECT_EQ(WeaveMatrix, front);
    EXPECT_TRUE(data::ScissorCut);
    EXPECT_DOUBLE_EQ(SimulationZoom, 2.0);
    EXPECT_FALSE(simulation::ReportPicture);

    // A simulation that raises leaves everything as it was too.
    state.Simulate = [](int32_t, bool, long double, long double, int32_t, int32_t, bool) -> bool {
        // The exception passes out of SimulateReportPicture, and the same restorations are checked
        // on that path.
        throw std::runtime_error("render failed");
    };
    EXPECT_THROW(SimulateReportPicture(r), std::runtime_error);
    EXPECT_EQ(WeaveMatrix, front);
    EXPECT_TRUE(data::ScissorCut);
    EXPECT_DOUBLE_EQ(SimulationZoom, 2.0);
    EXPECT_FALSE(simulation::ReportPicture);

    // A failed one gives no picture.
    state.Simulate = [](int32_t, bool, long double, long double, int32_t, int32_t, bool) {
        // Setting the failure flag and returning false must give a result with no picture while
        // the matrix is still restored.
        simulation::SimulationFailed = true;
        return false;
    };
    EXPECT_FALSE(SimulateReportPicture(r).Simulated);
    EXPECT_EQ(WeaveMatrix, front);
}

TEST_F(DataModuleReportRun, SimulationFilesGoWithTheirPreparedReport)
{
    const std::string file = dir.File("JQW1-2.bmp");
    // The file's content does not matter; only its deletion is checked.
    std::ofstream(file) << "x";
    reports::ReportRun().SimulationFiles = {file};
    frx::TfrxReport report;
    frxReport1BeginDoc(report); // the next document replaces the prepared report
    // The listed file is deleted and the list emptied when the next document starts.
    EXPECT_FALSE(std::ifstream(file).good());
    EXPECT_TRUE(reports::ReportRun().SimulationFiles.empty());
}

// A fabric sheet of the weaving functions on a 2/2 twill, exported to PDF and
// read back: the values worked by hand from the fabric.
TEST_F(DataModuleReportRun, FabricSheetPrintsTheWeavingFunctions)
{
    // 2/2 twill on four shafts; 2000 ends of Ne 16 in 100 cm of reed, two
    // ends a dent; 20 picks/cm of Ne 16.
    IsJacquard = false;
    ShaftCount = 4;
    PicksInRepeat = 4;
    ThreadingRepeat = 4;
    for (int i = 0; i < 4; ++i)
        Threading[size_t(i)] = i;
    dm.ExtendThreading();
    // Each pick raises two neighbouring shafts, one further on than the previous pick: the 2/2
    // twill.
    LiftPlan = {{1, 1, 0, 0}, {0, 1, 1, 0}, {0, 0, 1, 1}, {1, 0, 0, 1}};
    // 2000 ends over a reed space of 100 give the 20 ends per cm used in the expected values.
    TotalEnds = 2000;
    LeftSelvedgeEnds = RightSelvedgeEnds = 0;
    ReedSpace = 100;
    WeftDensities[0] = 20;
    WarpYarnCount = WeftYarnCount = 1;
    WarpSequenceLength = WeftSequenceLength = 1;
    WarpSequence[0] = WeftSequence[0] = 0;
    // Ne 16 as a metric count: 16 × 61 / 36 ≈ 27.11 Nm, the figure in the weavability and
    // saturation sums.
    data::WarpYarns[0][0].NmCount = 16.0L * 61 / 36;
    data::WeftYarns[0][0].NmCount = 16.0L * 61 / 36;
    // One article record, so the master band prints once.
    Articles({0});

    RegisterCadObjects();
    frx::TfrxReport report;
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<VexoReport Version="1">
 <TfrxReport Name="frxReport1">
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297">
   <TfrxMasterData Name="MasterData1" Top="20" Width="700" Height="560" DataSet="frxArticle">
    <TfrxMemoView Name="M1" Top="0" Width="600" Height="20" Text="Weavability: [GetArticleWeavability]"/>
    <TfrxMemoView Name="M2" Top="25" Width="600" Height="20" Text="Cover factor: [GetCoverFactor]"/>
    <TfrxMemoView Name="M3" Top="50" Width="600" Height="20" Text="Warp saturation: [GetWarpSaturationIndex]"/>
    <TfrxMemoView Name="M4" Top="75" Width="600" Height="20" Text="Weft saturation: [GetWeftSaturationIndex]"/>
    <TfrxMemoView Name="M5" Top="100" Width="600" Height="20" Text="Saturation: [GetSaturationIndex]"/>
    <TfrxMemoView Name="M6" Top="125" Width="600" Height="20" Text="Weave coefficient: [GetGlobalWeaveCoef]"/>
    <TfrxMemoView Name="M7" Top="150" Width="600" Height="20" Text="Ends per dent: [GetMediumDenting]"/>
    <TfrxMemoView Name="M8" Top="175" Width="600" Height="20" Text="Reed: [GetReedOccupation(0.5)]"/>
    <TfrxMemoView Name="M9" Top="200" Width="600" Height="20" Text="Air gap 1000: [GetReedOccupation(1000)]"/>
    <TfrxSequenceTxtView Name="T1" Top="225" Width="600" Height="20" YarnType="sttDrafting"/>
    <TfrxArmureView Name="W1" Top="250" Width="100" Height="100" Zoom="5"/>
   </TfrxMasterData>
  </TfrxReportPage>
 </TfrxReport>
</VexoReport>
)";
    // On failure, Errors shows where the template was refused.
    ASSERT_TRUE(report.LoadFromStream(xml)) << report.Errors.toStdString();
    // Declares every weaving function to the report, so the bracketed calls in the memos can be
    // evaluated.
    for (const auto& f : data::WeavingFunctions)
        report.AddFunction(QString::fromLatin1(f.Declaration), QString::fromLatin1(data::WeavingFunctionsCategory),
                           QString::fromLatin1(f.Description));
    // Each user-function call is answered by the data module's frxReport1UserFunction from its
    // name and parameters.
    report.OnUserFunction = [](const QString& Name, const QVariantList& Params, QVariant& Result) {
        Result = data::frxReport1UserFunction(Name, Params);
    };
    InstallDataModuleReport(report);
    ASSERT_TRUE(report.PrepareReport()) << report.Errors.toStdString();
    const QString pdf = QString::fromStdString(dir.File("sheet.pdf"));
    ASSERT_TRUE(report.ExportPdf(pdf)) << report.Errors.toStdString();
    // Layout mode keeps each memo's text on one line for the substring checks below.
    const QString text = reporttest::Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // 20 ends/cm × 20 picks/cm / 27.11 Nm × 0.5 = 7.377.
    EXPECT_TRUE(text.contains("Weavability: 7.38")) << text.toStdString();
    // 12.7 + 12.7 - 12.7² / 28 = 19.6396.
    EXPECT_TRUE(text.contains("Cover factor: 19.64")) << text.toStdString();
    // (1 + 0.5) / √27.11 × 9.29516 × 20 = 53.556 both ways; 53.56² / 100 = 28.686.
    EXPECT_TRUE(text.contains("Warp saturation: 53.56")) << text.toStdString();
    EXPECT_TRUE(text.contains("Weft saturation: 53.56")) << text.toStdString();
    EXPECT_TRUE(text.contains("Saturation: 28.69")) << text.toStdString();
    EXPECT_TRUE(text.contains("Weave coefficient: 0.5")) << text.toStdString();
    EXPECT_TRUE(text.contains("Ends per dent: 2")) << text.toStdString();
    // 2 × 0.95 / √16 / 0.5 × 100 = 95.
    EXPECT_TRUE(text.contains("Reed: 95")) << text.toStdString();
    EXPECT_TRUE(text.contains("Air gap 1000: 10000000")) << text.toStdString();
    // The drafting text lists the four shafts one-based, in threading order.
    EXPECT_TRUE(text.contains("1,2,3,4")) << text.toStdString(); // the straight draft

    // The weave object's cells in the raster: the dark cells of the four
    // picks, the first pick at the bottom. A 2/2 twill leaves two shafts down
    // (dark) on every pick: 2 and 3, then 0 and 3, 0 and 1, 1 and 2.
    const QString prefix = QString::fromStdString(dir.File("sheet"));
    // At 254 dpi a millimetre is exactly 10 pixels and a report unit 254 / 96 pixels.
    reporttest::Run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-png"),
                                                 QStringLiteral("-singlefile"), pdf, prefix});
    const QImage page(prefix + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    // Below the drafting text: the band starts 10 mm + 20 units down, the
    // weave object 250 units further.
    const int top = int(100 + (20 + 250) * 254.0 / 96) - 5;
    QRect box;
    // The bounding box of all dark pixels in a 600 by 300 window from that line is taken as the
    // weave object.
    for (int y = top; y < std::min(page.height(), top + 300); ++y)
        for (int x = 0; x < 600; ++x)
            if (qGray(page.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
    ASSERT_FALSE(box.isEmpty());
    // Four shafts across and four picks up give the cell size.
    const double cw = box.width() / 4.0, ch = box.height() / 4.0;
    EXPECT_NEAR(cw, ch, 2.0); // square cells
    // down[pick][shaft] is the complement of LiftPlan: pick 0 raises shafts 0 and 1, so 2 and 3
    // are dark.
    const bool down[4][4] = {{false, false, true, true}, {true, false, false, true}, {true, true, false, false},
                             {false, true, true, false}};
    for (int pick = 0; pick < 4; ++pick)
        for (int shaft = 0; shaft < 4; ++shaft) {
            if (pick == 0 && shaft == 0)
                continue; // the number of pick 0 stands in that cell
            const int x = box.left() + int((shaft + 0.5) * cw);
            // Picks are counted up from the box's bottom edge and shafts from its left edge, each
            // sampled at the cell centre.
            const int y = box.bottom() - int((pick + 0.5) * ch);
            EXPECT_EQ(qGray(page.pixel(x, y)) < 128, down[pick][shaft]) << pick << " " << shaft;
        }
    // Zeroed so later tests do not use these yarn counts.
    data::WarpYarns[0][0].NmCount = 0;
    data::WeftYarns[0][0].NmCount = 0;
}

TEST_F(DataModuleReportRun, ProgressOverThePages)
{
    frx::TfrxReport report;
    frxReport1Progress(report, 3); // no pages yet: nothing, no division by zero
    // Stopping the progress straight after must be harmless too.
    frxReport1ProgressStop();
}

} // namespace
