// The woven-article report objects: registration, properties and defaults,
// template round trip, placement and drawing, colour tile, blob pictures,
// 2-D simulation picture and the report footer.

#include "reports/FRx_Armure.h"
#include "reports/FRx_Carton.h"
#include "reports/FRx_CartonTxt.h"
#include "reports/FRx_Chart.h"
#include "reports/FRx_Coloris.h"
#include "reports/FRx_Common.h"
#include "reports/FRx_DataGrid.h"
#include "reports/FRx_DensityRichText.h"
#include "reports/FRx_Entretien.h"
#include "reports/FRx_Footer.h"
#include "reports/FRx_GeneralGrid.h"
#include "reports/FRx_LissesRichText.h"
#include "reports/FRx_PVCode.h"
#include "reports/FRx_Rentrage.h"
#include "reports/FRx_Ruler.h"
#include "reports/FRx_Sequence.h"
#include "reports/FRx_SequenceTxt.h"
#include "reports/FRx_Simul.h"
#include "reports/FRx_Simul2D.h"
#include "reports/FRx_Technique.h"
#include "reports/engine/frxDataSet.h"
#include "reports/engine/frxRegistry.h"
#include "reports/engine/frxReport.h"

#include <QBuffer>
#include <QPainter>

#include <gtest/gtest.h>

using namespace reports;
using frx::frxClasses;

namespace {

// Registers the CAD classes before each test, since the first test unregisters them at its end and
// later tests create objects through the registry.
struct CadRegistered : ::testing::Test {
    void SetUp() override { RegisterCadObjects(); }
};

// Saves the image into a byte array in the given format; 95 is the quality used for lossy formats
// such as JPEG.
QByteArray Encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, format, 95);
    return bytes;
}

QImage Filled(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// Puts an 8-byte little-endian header in front of the payload: a 16-bit 1, a 16-bit 256 and the
// 32-bit payload length, so for 100 bytes the length field reads 100. The recogniser must skip
// this header only when the length matches.
QByteArray Prefixed(const QByteArray& payload)
{
    QByteArray blob;
    auto put16 = [&](uint16_t v) { blob.append(char(v & 255)).append(char(v >> 8)); };
    put16(1);
    put16(256);
    const uint32_t n = uint32_t(payload.size());
    for (int i = 0; i < 4; ++i)
        blob.append(char((n >> (8 * i)) & 255));
    return blob + payload;
}

// One expected registry entry; a Width of 0 means the default size is not checked.
struct TClassCase {
    const char* Name;
    const char* Parent;
    const char* Caption;
    const char* Bitmap;
    double Width, Height;
};

// Eighteen entries; only the colour tile has no size to check.
const TClassCase Classes[] = {
    {"TfrxColorChartView", "TfrxPictureView", "Color Tile", "FRX_COLORCHARTVIEW", 0, 0},
    {"Tfrx_PerformanceCodeView", "TfrxView", "Premiere Vision Performance Code", "FRX_PerformanceCodeVIEW", 5, 5},
    {"TfrxEntretienView", "TfrxView", "Care Labelling", "FRX_ENTRETIENVIEW", 5, 1},
    {"TfrxDataGridView", "TfrxView", "Data Grid", "FRX_DataGridVIEW", 5, 5},
    {"TfrxDensityTxtView", "TfrxRichView", "Density Listing", "FRX_DensityTxtVIEW", 5, 5},
    {"TfrxHeddlesTxtView", "TfrxRichView", "Heddles Listing", "FRX_HeddlesTxtVIEW", 5, 5},
    {"TfrxSequenceTxtView", "TfrxMemoView", "Numeric Warp/Weft/drafting Pattern", "FRX_SequenceTxtVIEW", 5, 5},
    {"TfrxCartonTxtView", "TfrxMemoView", "Numeric Peg Plan", "FRX_CartonTxtVIEW", 5, 5},
    {"TfrxRulerView", "TfrxView", "Ruler", "FRX_RulerVIEW", 5, 1},
    {"TfrxRentrageView", "TfrxView", "Drafting", "FRX_RentrageVIEW", 5, 5},
    {"TfrxArmureView", "TfrxView", "Weave", "FRX_ARMUREVIEW", 5, 5},
    {"TfrxCartonView", "TfrxView", "Peg Plan", "FRX_CARTONVIEW", 5, 5},
    {"TfrxSimul2DView", "TfrxView", "2D Simulation", "FRX_Simul2DVIEW", 5, 5},
    {"TfrxTechniqueView", "TfrxView", "DrawDown", "FRX_TechniqueVIEW", 5, 5},
    {"TfrxColorisView", "TfrxView", "Color Palette", "FRX_ColorisVIEW", 5, 5},
    {"TfrxSequenceView", "TfrxView", "Warp/Weft Pattern", "FRX_SequenceVIEW", 5, 5},
    {"TfrxSimulView", "TfrxView", "3D Simulation", "FRX_SIMULVIEW", 5, 5},
    {"TfrxGeneralGridView", "TfrxView", "General Pattern Layout", "FRX_GENERALGRIDVIEW", 5, 5},
};

} // namespace

TEST_F(CadRegistered, EighteenClassesInCategoryCadWithCaptionsBitmapsAndSizes)
{
    // The category is looked up by its key "CAD", while its caption is the longer text checked
    // below.
    const frx::TfrxCategoryInfo* cat = frxClasses::FindCategory(QStringLiteral("CAD"));
    ASSERT_NE(cat, nullptr);
    EXPECT_EQ(cat->Caption, QStringLiteral("CAD Objects"));
    EXPECT_EQ(cat->ButtonIndex, -1);
    EXPECT_FALSE(cat->Bitmap.isNull());
    for (const TClassCase& c : Classes) {
        SCOPED_TRACE(c.Name);
        const frx::TfrxClassInfo* i = frxClasses::Find(QLatin1String(c.Name));
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->ParentClassName, QLatin1String(c.Parent));
        EXPECT_EQ(i->Category, QStringLiteral("CAD"));
        // The caption is read through Description, not stored on the class info itself.
        EXPECT_EQ(frxClasses::Description(*i), QString::fromUtf8(c.Caption));
        EXPECT_EQ(i->PaletteBitmap.size(), QSize(16, 16));
        // The palette bitmap must be the very resource named in the table, at 16 by 16.
        EXPECT_EQ(i->PaletteBitmap, CadResourceBitmap(QLatin1String(c.Bitmap)));
        std::unique_ptr<frx::TfrxComponent> o = frxClasses::Create(QLatin1String(c.Name));
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->ClassName(), QLatin1String(c.Name));
        if (c.Width > 0) {
            // The sizes in the table are multiplied by 3.77953 pixels per millimetre at 96 dpi, so
            // 5 becomes 18.89765.
            EXPECT_NEAR(o->Width, c.Width * 3.77953, 1e-9);
            EXPECT_NEAR(o->Height, c.Height * 3.77953, 1e-9);
        }
    }
    // Unregistering removes the CAD classes and their category but leaves the engine's own
    // classes, such as TfrxMemoView, registered.
    UnregisterCadObjects();
    EXPECT_EQ(frxClasses::Find(QStringLiteral("TfrxArmureView")), nullptr);
    EXPECT_EQ(frxClasses::FindCategory(QStringLiteral("CAD")), nullptr);
    EXPECT_NE(frxClasses::Find(QStringLiteral("TfrxMemoView")), nullptr);
}

TEST_F(CadRegistered, EnumerationsListTheirValuesInOrder)
{
    struct {
        const char* Class;
        const char* Prop;
        QStringList Names;
    } cases[] = {
        {"Tfrx_PerformanceCodeView", "Code", TFrxCodeNames()},
        {"TfrxColorisView", "YarnType", {"ctWarp", "ctWeft"}},
        {"TfrxSequenceView", "Pattern", {"ptWarp", "ptWeft"}},
        {"TfrxSequenceView", "PatternUnit", {"ptThread", "ptMM"}},
        {"TfrxRulerView", "Orientation", {"ROHorizontal", "ROVertical", "ROHorizontalMirrored", "ROVerticalFlipped"}},
        {"TfrxRentrageView", "SelvedgesStyle", {"ssCircle", "ssCross", "ssRectangle"}},
        {"TfrxDataGridView", "GridType", {"GtWarpColorway", "GtWeftColorway", "GtYarnPerBeam", "GtHeddlesPerShaft"}},
        {"TfrxDataGridView", "Orientation", {"oLandScape", "oPortrait"}},
        {"TfrxColorChartView", "Shape", {"csNone", "csBrush"}},
        {"TfrxSequenceTxtView", "YarnType", {"sttWarp", "sttWeft", "sttDrafting", "sttDenting"}},
    };
    for (const auto& c : cases) {
        // Property metadata is found by class and property name, and EnumNames must keep the
        // declaration order, which the saved templates write as text.
        const frx::TfrxPropInfo* p = frxClasses::Property(QLatin1String(c.Class), QLatin1String(c.Prop));
        ASSERT_NE(p, nullptr) << c.Class << "." << c.Prop;
        EXPECT_EQ(p->EnumNames, c.Names) << c.Class << "." << c.Prop;
    }
    // The performance code list has 20 names, from mono_stretch to reflecting.
    EXPECT_EQ(TFrxCodeNames().size(), 20);
    EXPECT_EQ(TFrxCodeNames().first(), QStringLiteral("mono_stretch"));
    EXPECT_EQ(TFrxCodeNames().last(), QStringLiteral("reflecting"));
}

TEST_F(CadRegistered, ConstructorValuesAndStoredDefaults)
{
    TfrxRentrageView r;
    EXPECT_EQ(r.MissDentColor, QColor(Qt::white));
    // The constructor sets white while the stored default is red, so a fresh object differs from
    // its default, as the save below shows.
    EXPECT_EQ(frxClasses::Property(r.ClassName(), QStringLiteral("MissDentColor"))->Default, QStringLiteral("#FF0000"));
    EXPECT_TRUE(r.OnlyRepeat && r.ShowRepeat && r.ShowYarnColor);
    // Custom drafting items are numbered from 1 to 10, and item 10 starts as a rectangle.
    EXPECT_EQ(r.CustomDraftingShape.Item(10).Style, ssRectangle);
    TfrxDataGridView g;
    EXPECT_FALSE(g.Stretched);
    EXPECT_TRUE(g.KeepAspectRatio);
    TfrxColorChartView chart;
    EXPECT_FALSE(chart.KeepAspectRatio);
    EXPECT_EQ(chart.FillPoint, QPoint(20, 20));
    TfrxRulerView ruler;
    EXPECT_EQ(ruler.Frame.Typ, frx::ftLeft | frx::ftRight | frx::ftTop | frx::ftBottom);
    TfrxColorisView col;
    EXPECT_EQ(col.NBColorMax, 16);
    EXPECT_TRUE(col.Font.bold());
    EXPECT_EQ(col.Font.family(), frx::ResolveFontFamily(QStringLiteral("Arial")));
    TfrxSimulView sim;
    EXPECT_EQ(sim.Color, QColor(Qt::white));
    EXPECT_EQ(sim.Scale, 100);
    TfrxCartonView carton;
    EXPECT_TRUE(carton.NewStyle);
    EXPECT_FALSE(carton.ShowRepeat);
    TfrxTechniqueView tech;
    EXPECT_EQ(tech.Zoom, 100);
    TfrxSequenceView seq;
    EXPECT_EQ(seq.BracketColor, QColor(255, 0, 0));

    // A new drafting object writes its white miss-dent colour, since the
    // stored default is red.
    frx::TfrxReport report;
    auto* band = frx::frxCreateObject<frx::TfrxMasterData>(report.AddPage(), QStringLiteral("MasterData1"));
    frx::frxCreateObject<TfrxRentrageView>(band, QStringLiteral("Drafting1"));
    // Only values that differ from the stored default are written, so the white colour appears in
    // the template.
    EXPECT_TRUE(report.SaveToStream().contains("MissDentColor=\"#FFFFFF\""));
}

TEST(CadDrafting, ShapesAndItemsAssignStyleAndText)
{
    TCustomDraftingShape a, b;
    for (int i = 1; i <= 10; ++i) {
        // i % 3 cycles through ssCircle, ssCross and ssRectangle; item 4 gets 4 % 3 = 1, which is
        // ssCross, as checked below.
        a.Item(i).Style = TfrxShapeStyle(i % 3);
        a.Item(i).Text = QString::number(i);
    }
    // Assign copies both the style and the text of all ten items.
    b.Assign(a);
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(b.Item(i).Style, a.Item(i).Style);
        EXPECT_EQ(b.Item(i).Text, a.Item(i).Text);
    }
    TCustomDraftingItem item;
    item.Assign(a.Item(4));
    EXPECT_EQ(item.Style, ssCross);
    EXPECT_EQ(item.Text, QStringLiteral("4"));
}

// Every one of the eighteen classes is placed on one band with at least one value changed from its
// default, so each non-default property is written, read back and written again.
TEST_F(CadRegistered, TemplateOfAllEighteenWithNonDefaultValuesSavesLoadsAndSavesTheSame)
{
    frx::TfrxReport report;
    auto* band = frx::frxCreateObject<frx::TfrxMasterData>(report.AddPage(), QStringLiteral("MasterData1"));
    band->Height = 400;
    const QImage red = Filled(8, 4, Qt::red);
    auto* chart = frx::frxCreateObject<TfrxColorChartView>(band, QStringLiteral("Chart1"));
    chart->SetColor(10, 20, 30);
    auto* pv = frx::frxCreateObject<Tfrx_PerformanceCodeView>(band, QStringLiteral("PV1"));
    pv->Code = anti_UV;
    pv->Center = true;
    frx::TfrxPicture pic;
    pic.SetBitmap(red);
    pv->SetPicture(pic);
    frx::frxCreateObject<TfrxEntretienView>(band, QStringLiteral("Care1"))->Picture.SetBitmap(red);
    auto* grid = frx::frxCreateObject<TfrxDataGridView>(band, QStringLiteral("Grid1"));
    grid->GridType = GtHeddlesPerShaft;
    grid->Orientation = oPortrait;
    frx::frxCreateObject<TfrxDensityTxtView>(band, QStringLiteral("Density1"))->GapX = 4;
    frx::frxCreateObject<TfrxHeddlesTxtView>(band, QStringLiteral("Heddles1"))->GapY = 3;
    frx::frxCreateObject<TfrxSequenceTxtView>(band, QStringLiteral("SeqTxt1"))->YarnType = sttDenting;
    frx::frxCreateObject<TfrxCartonTxtView>(band, QStringLiteral("CartonTxt1"))->Text = QStringLiteral("NW  01");
    frx::frxCreateObject<TfrxRulerView>(band, QStringLiteral("Ruler1"))->Orientation = ROVerticalFlipped;
    auto* draft = frx::frxCreateObject<TfrxRentrageView>(band, QStringLiteral("Drafting1"));
    draft->NeedleLoom = true;
    draft->SelvedgesStyle = ssCross;
    draft->SelvedgesText = QStringLiteral("L\nR");
    draft->CustomDraftingShape.Item(3).Style = ssCircle;
    draft->CustomDraftingShape.Item(3).Text = QStringLiteral("x");
    auto* weave = frx::frxCreateObject<TfrxArmureView>(band, QStringLiteral("Weave1"));
    weave->Zoom = 25;
    weave->Reverse = true;
    auto* carton = frx::frxCreateObject<TfrxCartonView>(band, QStringLiteral("Carton1"));
    carton->NewStyle = false;
    carton->ShowDensities = true;
    auto* s2d = frx::frxCreateObject<TfrxSimul2DView>(band, QStringLiteral("Simul2D1"));
    s2d->Contrast = 12;
    // The Simul2D picture takes the encoded JPEG bytes, which the loaded copy must give back
    // unchanged.
    s2d->Picture.LoadFromBytes(Encode(Filled(6, 6, Qt::blue), "JPEG"));
    auto* tech = frx::frxCreateObject<TfrxTechniqueView>(band, QStringLiteral("Tech1"));
    tech->OnlyWeave = true;
    tech->Stretched = false;
    auto* coloris = frx::frxCreateObject<TfrxColorisView>(band, QStringLiteral("Coloris1"));
    coloris->YarnType = ctWeft;
    coloris->Font.setItalic(true);
    coloris->PictureDisplay.SetBitmap(red);
    auto* seq = frx::frxCreateObject<TfrxSequenceView>(band, QStringLiteral("Seq1"));
    seq->PatternUnit = ptMM;
    seq->BracketColor = Qt::blue;
    auto* sim = frx::frxCreateObject<TfrxSimulView>(band, QStringLiteral("Simul1"));
    sim->Filename = QStringLiteral("/tmp/simulation.bmp");
    sim->UseCustomBackGround = true;
    sim->Scale = 50;
    auto* general = frx::frxCreateObject<TfrxGeneralGridView>(band, QStringLiteral("General1"));
    general->UsePegPlan = false;
    general->WeaveZoom = 7;

    // Saving, loading and saving again must give the same bytes, which proves that every written
    // property reads back to the same value.
    const QByteArray first = report.SaveToStream();
    frx::TfrxReport again;
    ASSERT_TRUE(again.LoadFromStream(first)) << again.Errors.toStdString();
    const QByteArray second = again.SaveToStream();
    EXPECT_EQ(first, second);
    // Enumerations are written by name, custom drafting items by indexed path, and pictures as an
    // attribute beginning with file:.
    for (const char* attr : {"Code=\"anti_UV\"", "GridType=\"GtHeddlesPerShaft\"", "YarnType=\"sttDenting\"",
                             "CustomDraftingShape.Item3.Style=\"ssCircle\"", "PatternUnit=\"ptMM\"",
                             "Picture=\"file:"})
        EXPECT_TRUE(first.contains(attr)) << attr;
    auto* loaded = dynamic_cast<TfrxSimul2DView*>(again.FindObject(QStringLiteral("Simul2D1")));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Picture.SaveToBytes(), s2d->Picture.SaveToBytes());
}

TEST(CadPlacement, StretchedKeepAspectCentredAndPlain)
{
    const QRect r(0, 0, 200, 200);
    // The fourth to sixth arguments act as stretch, keep-aspect and centre flags, as the cases
    // show. A 100 by 50 picture kept in proportion fills the 200-wide rectangle as 200 by 100;
    // centred, it moves down by (200 - 100) / 2 = 50.
    EXPECT_EQ(PlacePicture(r, 100, 50, true, true, false, 1, 1), QRect(0, 0, 200, 100));
    EXPECT_EQ(PlacePicture(r, 100, 50, true, true, true, 1, 1), QRect(0, 50, 200, 100));
    EXPECT_EQ(PlacePicture(r, 50, 100, true, true, true, 1, 1), QRect(50, 0, 100, 200));
    // Stretched without keeping the aspect, the picture fills the whole rectangle.
    EXPECT_EQ(PlacePicture(r, 100, 50, true, false, true, 1, 1), r);
    EXPECT_EQ(PlacePicture(r, 100, 50, false, true, false, 1, 1), QRect(0, 0, 100, 50));
    // Not stretched, it keeps its size, and centring gives (200 - 100) / 2 = 50 and (200 - 50) / 2
    // = 75.
    EXPECT_EQ(PlacePicture(r, 100, 50, false, true, true, 1, 1), QRect(50, 75, 100, 50));
    // The last two arguments scale an unstretched picture, 100 by 50 times 2 giving 200 by 100.
    EXPECT_EQ(PlacePicture(r, 100, 50, false, false, false, 2, 2), QRect(0, 0, 200, 100));
}

namespace {

// Draws the view at scale 1 with no offset onto a white 120 by 60 image. The designing and
// printing flags are set first because they choose what Draw shows.
QImage Render(frx::TfrxView& v, bool designing, bool printing)
{
    QImage img(120, 60, QImage::Format_RGB32);
    img.fill(Qt::white);
    v.IsDesigning = designing;
    v.IsPrinting = printing;
    QPainter p(&img);
    v.Draw(p, 1, 1, 0, 0);
    return img;
}

// Compares only the RGB bits, so the alpha byte of a pixel does not count.
int CountColour(const QImage& img, QRgb c)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF);
    return n;
}

} // namespace

TEST(CadDrawing, EmptyPictureShowsThePlaceholderInTheDesignerAndOnlyBackgroundAndFrameOnPaper)
{
    TfrxArmureView v;
    v.SetBounds(0, 0, 100, 40);
    v.Color = QColor(0, 255, 0);
    v.Frame.Typ = frx::ftLeft | frx::ftTop;
    const QImage design = Render(v, true, false);
    // The placeholder bitmap is drawn at (1, 2), so the rendered pixel (4, 5) must match the
    // bitmap's (3, 3).
    EXPECT_EQ(design.pixel(1 + 3, 2 + 3), CadResourceBitmap(QStringLiteral("frxEMPTY")).pixel(3, 3));
    // The caption sits from x = 20.
    int dark = 0;
    for (int y = 3; y < 16; ++y)
        for (int x = 20; x < 60; ++x)
            dark += qGray(design.pixel(x, y)) < 100;
    EXPECT_GT(dark, 10);

    // On paper an empty picture leaves only the green background, the black left and top frame
    // lines, and white outside the view; the sum below must cover all 7200 pixels.
    const QImage paper = Render(v, false, true);
    EXPECT_EQ(paper.pixel(50, 20), qRgb(0, 255, 0));
    EXPECT_EQ(paper.pixel(30, 10), qRgb(0, 255, 0));
    EXPECT_EQ(qGray(paper.pixel(0, 20)), 0);
    EXPECT_EQ(CountColour(paper, qRgb(0, 255, 0)) + CountColour(paper, qRgb(0, 0, 0)) + CountColour(paper, qRgb(255, 255, 255)),
              120 * 60);
}

TEST(CadDrawing, PictureIsPlacedAndTheRulerKeepsItsPlaceholderInTheDesigner)
{
    TfrxArmureView v;
    v.SetBounds(0, 0, 100, 50);
    v.Center = true;
    v.Picture.SetBitmap(Filled(20, 20, Qt::red));
    // The 20 by 20 picture is scaled to the 50-pixel height and centred across the 100 width, so
    // it covers x from 25 to 74 and leaves x = 10 white.
    const QImage img = Render(v, false, true);
    EXPECT_EQ(img.pixel(50, 25), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(10, 25), qRgb(255, 255, 255));  // centred 50 × 50
    EXPECT_EQ(CountColour(img, qRgb(255, 0, 0)), 50 * 50);

    TfrxRulerView ruler;
    ruler.SetBounds(0, 0, 100, 40);
    ruler.Picture.SetBitmap(Filled(10, 10, Qt::red));
    // The designer shows the ruler's placeholder even though it holds a picture.
    EXPECT_EQ(CountColour(Render(ruler, true, false), qRgb(255, 0, 0)), 0);
    // On paper it fills the whole rectangle, no placement.
    const QImage paper = Render(ruler, false, true);
    EXPECT_EQ(paper.pixel(50, 20), qRgb(255, 0, 0));
    EXPECT_EQ(paper.pixel(95, 35), qRgb(255, 0, 0));
}

TEST(CadDrawing, ColorisPrintsPicturePrintShowsPictureDisplayThenItsText)
{
    TfrxColorisView v;
    v.SetBounds(0, 0, 40, 40);
    v.PictureDisplay.SetBitmap(Filled(4, 4, Qt::green));
    v.PicturePrint.SetBitmap(Filled(4, 4, Qt::blue));
    // Not printing, the palette shows PictureDisplay; printing, it shows PicturePrint.
    EXPECT_EQ(Render(v, false, false).pixel(20, 20), qRgb(0, 255, 0));
    EXPECT_EQ(Render(v, false, true).pixel(20, 20), qRgb(0, 0, 255));
    QImage text(4, 4, QImage::Format_ARGB32);
    text.fill(Qt::transparent);
    text.setPixel(0, 0, qRgba(255, 0, 0, 255));
    // The text layer is drawn over the printed picture: its one opaque pixel, scaled ten times to
    // the 40 by 40 view, covers (2, 2), while its transparent rest keeps the blue at (30, 30).
    v.PictureText.SetBitmap(text);
    const QImage img = Render(v, false, true);
    EXPECT_EQ(img.pixel(2, 2), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(30, 30), qRgb(0, 0, 255));
}

TEST(CadColorTile, BrushToNoneDropsThePictureAndSetColorGivesATile)
{
    TfrxColorChartView v;
    v.IsDesigning = true;
    // The brush shape makes a picture and turns keep-aspect on.
    v.SetShape(csBrush);
    EXPECT_TRUE(v.KeepAspectRatio);
    EXPECT_FALSE(v.Picture.IsEmpty());
    v.SetColor(200, 10, 10);
    // The brush stroke takes the colour set here; the corner stays white since it lies outside the
    // stroke.
    const QImage brush = v.Picture.Bitmap;
    EXPECT_EQ(brush.pixel(20, 20), qRgb(200, 10, 10));
    EXPECT_EQ(brush.pixel(0, 0), qRgb(255, 255, 255));  // outside the stroke
    // Going back to no shape drops the picture and turns keep-aspect off again.
    v.SetShape(csNone);
    EXPECT_TRUE(v.Picture.IsEmpty());
    EXPECT_FALSE(v.KeepAspectRatio);
    // Without a shape, SetColor gives a plain 10 by 10 tile, so all 100 pixels take the colour.
    v.SetColor(1, 2, 3);
    ASSERT_EQ(v.Picture.Bitmap.size(), QSize(10, 10));
    EXPECT_EQ(CountColour(v.Picture.Bitmap, qRgb(1, 2, 3)), 100);
}

TEST(CadColorTile, FloodFillStaysInsideThePictureAndTheRegion)
{
    QImage img = Filled(300, 300, Qt::white);
    {
        QPainter p(&img);
        p.setPen(Qt::black);
        // The outline runs along x and y equal to 10 and 110, leaving an inside of 11 to 109, that
        // is 99 pixels on each side, for the fill to cover.
        p.drawRect(10, 10, 100, 100);
    }
    FloodFill(img, QPoint(50, 50), qRgb(0, 0, 255));
    EXPECT_EQ(CountColour(img, qRgb(0, 0, 255)), 99 * 99);
    // Starting points outside the image change nothing.
    FloodFill(img, QPoint(-1, 5), qRgb(1, 1, 1));
    FloodFill(img, QPoint(300, 5), qRgb(1, 1, 1));
    EXPECT_EQ(CountColour(img, qRgb(1, 1, 1)), 0);
    // A whole large picture of one colour: no recursion to overflow.
    QImage big = Filled(2000, 2000, Qt::white);
    FloodFill(big, QPoint(0, 0), qRgb(9, 9, 9));
    EXPECT_EQ(big.pixel(1999, 1999), qRgb(9, 9, 9));
}

TEST(CadBlobPictures, FormatsAreRecognisedOnlyOnBytesThatAreThere)
{
    const QImage img = Filled(7, 5, QColor(10, 120, 200));
    const QByteArray jpeg = Encode(img, "JPEG");
    const QByteArray bmp = Encode(img, "BMP");
    qsizetype start = -1;
    // The length in the header matches, so the JPEG is found after the 8 header bytes and start is
    // set to 8.
    EXPECT_EQ(RecognizeBlobPicture(Prefixed(jpeg), &start), TBlobPictureFormat::Jpeg);
    EXPECT_EQ(start, 8);
    // An unprefixed picture is found at offset 0.
    EXPECT_EQ(RecognizeBlobPicture(bmp, &start), TBlobPictureFormat::Bitmap);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(RecognizeBlobPicture(QByteArray("\xD7\xCD\xC6\x9A", 4)), TBlobPictureFormat::Metafile);
    QByteArray emf(60, '\x01');
    // The enhanced metafile mark is expected at byte 40 of a blob long enough to hold it.
    emf.replace(40, 4, " EMF");
    EXPECT_EQ(RecognizeBlobPicture(emf), TBlobPictureFormat::EnhancedMetafile);
    EXPECT_EQ(RecognizeBlobPicture(QByteArray("\0\0\1\0", 4)), TBlobPictureFormat::Icon);
    // Empty, one-byte and cut blobs give None; the last case is just the first four header bytes
    // that Prefixed writes, with no length or payload.
    for (const QByteArray& b : {QByteArray(), QByteArray("B"), QByteArray("\xFF"), QByteArray("\0\0\x05", 3),
                                QByteArray("\x01\x00\x00\x01", 4)})
        EXPECT_EQ(RecognizeBlobPicture(b), TBlobPictureFormat::None) << b.toHex().toStdString();
    // A prefix whose length does not match is not skipped.
    QByteArray wrong = Prefixed(jpeg);
    wrong.append('x');
    EXPECT_EQ(RecognizeBlobPicture(wrong, &start), TBlobPictureFormat::None);

    frx::TfrxPicture p;
    // Loading decodes after the header, giving the 7 by 5 size back.
    EXPECT_TRUE(LoadBlobPicture(Prefixed(jpeg), p));
    EXPECT_EQ(p.Bitmap.size(), QSize(7, 5));
    EXPECT_TRUE(LoadBlobPicture(bmp, p));
    EXPECT_EQ(p.Bitmap.pixel(3, 3), img.pixel(3, 3));
    // A failed load empties the picture, even though it held the bitmap from the call before.
    EXPECT_FALSE(LoadBlobPicture(QByteArray("J"), p));
    EXPECT_TRUE(p.IsEmpty());
    EXPECT_FALSE(LoadBlobPicture(bmp.left(20), p));
    EXPECT_TRUE(p.IsEmpty());
    // A signature that is recognised, with nothing behind it that can be decoded, still fails and
    // leaves the picture empty.
    EXPECT_FALSE(LoadBlobPicture(QByteArray("\xD7\xCD\xC6\x9A\0\0\0\0", 8), p));
    EXPECT_TRUE(p.IsEmpty());
}

TEST_F(CadRegistered, PerformanceCodeReadsItsBlobWhileTheReportIsPreparedAndStoresThePicture)
{
    frx::TfrxReport report;
    frx::TfrxUserDataSet ds;
    ds.UserName = QStringLiteral("Codes");
    ds.Fields = {QStringLiteral("Symbol")};
    ds.RangeEndCount = 2;
    const QByteArray jpeg = Prefixed(Encode(Filled(9, 6, Qt::yellow), "JPEG"));
    // The first record gives the prefixed JPEG and the second a byte array that is no picture, so
    // exactly one printed copy should get a bitmap.
    ds.OnGetValue = [&](const QString&) { return QVariant(ds.RecNo() == 0 ? jpeg : QByteArray("?")); };
    report.AddDataSet(&ds);
    auto* band = frx::frxCreateObject<frx::TfrxMasterData>(report.AddPage(), QStringLiteral("MasterData1"));
    band->DataSetName = QStringLiteral("Codes");
    band->Height = 30;
    auto* pv = frx::frxCreateObject<Tfrx_PerformanceCodeView>(band, QStringLiteral("PV1"));
    pv->DataSetName = QStringLiteral("Codes");
    pv->DataField = QStringLiteral("Symbol");
    // With AutoSize on, the printed object takes the picture's size, so its width becomes 9.
    pv->AutoSize = true;
    ASSERT_TRUE(report.PrepareReport()) << report.Errors.toStdString();
    ASSERT_EQ(report.PreparedPages.Count(), 1);
    std::vector<Tfrx_PerformanceCodeView*> printed;
    for (auto& o : report.PreparedPages.Page(0).Objects)
        if (auto* p = dynamic_cast<Tfrx_PerformanceCodeView*>(o.get()))
            printed.push_back(p);
    // One printed copy is made for each of the two records.
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0]->Picture.Bitmap.size(), QSize(9, 6));
    EXPECT_DOUBLE_EQ(printed[0]->Width, 9);
    EXPECT_TRUE(printed[1]->Picture.IsEmpty());
    // The prepared report stores the first picture and not the empty one.
    const QByteArray fp3 = report.SavePreparedPagesToStream();
    // The prepared pages write the loaded picture as PNG once and skip the empty one; loading them
    // back must then succeed.
    EXPECT_EQ(fp3.count("Picture=\"png:"), 1);
    frx::TfrxReport back;
    ASSERT_TRUE(back.LoadPreparedPagesFromStream(fp3)) << back.Errors.toStdString();
}

TEST(CadSimul2D, MorvanePictureKeepsTheFileBytesAndGivesItsSizeAt96Dpi)
{
    QImage img = Filled(40, 20, Qt::darkCyan);
    // 7559 dots per metre is 192 dpi, twice 96, so the 40 by 20 image reports half its size below.
    img.setDotsPerMeterX(7559);  // 192 dpi
    img.setDotsPerMeterY(7559);
    const QByteArray png = Encode(img, "PNG");
    TfrxMorvanePicture p;
    int changes = 0;
    p.OnChange = [&] { ++changes; };
    EXPECT_TRUE(p.GetEmpty());
    p.LoadFromBytes(png);
    EXPECT_FALSE(p.GetEmpty());
    // The picture keeps the loaded file bytes and gives them back exactly.
    EXPECT_EQ(p.SaveToBytes(), png);
    EXPECT_EQ(p.Width(), 20);
    EXPECT_EQ(p.Height(), 10);
    TfrxMorvanePicture q;
    q.Assign(p);
    EXPECT_EQ(q.SaveToBytes(), png);
    // The assigned copy shares the same decoded image, as the equal cache keys show.
    EXPECT_EQ(q.Image().cacheKey(), p.Image().cacheKey());
    // Bytes that do not decode leave the picture empty with no bytes to save.
    p.LoadFromBytes(QByteArray("not a picture"));
    EXPECT_TRUE(p.GetEmpty());
    EXPECT_TRUE(p.SaveToBytes().isEmpty());
    // Both LoadFromBytes calls on p raise OnChange; the Assign into q does not touch p's handler.
    EXPECT_EQ(changes, 2);
}

TEST_F(CadRegistered, ReportFooterOnTwoPagesGivesEachItsBandAndThreeMemos)
{
    frx::TfrxReport report;
    report.AddPage();
    auto* second = report.AddPage();
    // The second page already has a 10-high page footer, which must be reused rather than joined
    // by a second one.
    auto* low = frx::frxCreateObject<frx::TfrxPageFooter>(second, QStringLiteral("Low"));
    low->SetBounds(0, 0, 300, 10);
    report.AddPage()->Name = QStringLiteral("Page3");
    // Each of the three pages should end with exactly one page footer holding the three grey
    // memos.
    AddReportFooter(report, QStringLiteral("Vexo-Yarns"));
    for (int p = 0; p < report.PagesCount(); ++p) {
        std::vector<frx::TfrxPageFooter*> footers;
        for (frx::TfrxBand* b : report.Pages(p)->Bands())
            if (auto* f = dynamic_cast<frx::TfrxPageFooter*>(b))
                footers.push_back(f);
        ASSERT_EQ(footers.size(), 1u) << p;
        frx::TfrxPageFooter* f = footers[0];
        EXPECT_GE(f->Height, 22);
        ASSERT_EQ(f->Objects().size(), 3u);
        QStringList texts;
        for (const auto& o : f->Objects()) {
            auto* m = dynamic_cast<frx::TfrxMemoView*>(o.get());
            ASSERT_NE(m, nullptr);
            texts << m->Text;
            EXPECT_DOUBLE_EQ(m->Height, 20);
            // The memos are 20 high and placed from the band's height, 24 above its bottom edge,
            // across the band's full width.
            EXPECT_DOUBLE_EQ(m->Top, f->Height - 24);
            EXPECT_DOUBLE_EQ(m->Width, f->Width);
            EXPECT_EQ(m->FontColor, QColor(0x80, 0x80, 0x80));
        }
        EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Printed with Vexo-Yarns")));
        EXPECT_EQ(texts[1], QStringLiteral("Page [PAGE#] of [TOTALPAGES#]"));
        EXPECT_EQ(texts[2], QStringLiteral("[DATE] - [TIME]"));
    }
    // The existing footer got the three memos and grew from 10 to 22.
    EXPECT_EQ(low->Objects().size(), 3u);
    EXPECT_DOUBLE_EQ(low->Height, 22);
    ASSERT_TRUE(report.PrepareReport()) << report.Errors.toStdString();
    // The report still prepares, with one prepared page for each of the three pages.
    EXPECT_EQ(report.PreparedPages.Count(), 3);
}
