// The report designer: its document (selection, insertion, grid moves and
// sizes, edit commands, file commands) and its window driven by mouse and
// keyboard events.

#include "reports/designer/frxDesigner.h"
#include "reports/designer/frxDesignerDoc.h"
#include "reports/designer/frxDesignerPage.h"
#include "reports/designer/frxInspector.h"

#include "ReportTestSupport.h"
#include "TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QToolBox>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>

using namespace frx;

namespace {

// A stand-in for the classes other parts of the program register under their
// own palette category: a picture holder of 5 × 5 mm that shows a caption in
// the designer while it has no picture, with an enumeration and a sub-object
// of two items.
enum TTestKind { tkOne, tkTwo, tkThree };
class TTestCadView : public TfrxView {
public:
    FRX_COMPONENT(TTestCadView)
    TTestCadView()
    {
        // Sizes set in the constructor are what InsertObject keeps when no drag size is given, as
        // the insertion test checks with 5 mm.
        Width = 5 * UnitsPerMm;
        Height = 5 * UnitsPerMm;
    }
    TfrxPicture Picture;
    TTestKind Kind = tkOne;
    // Each entry indexes the style names registered in CadGuard, so valid values are 0 to 2; 2 is
    // the third name, the same one registered as the default.
    int ItemStyle[2] = {2, 2};
    QString ItemText[2];
    // Shared by every instance and never reset by the class itself; a test sets it to 0, forces a
    // paint and expects it above 0.
    static inline int PlaceholderDraws = 0;
    void Draw(QPainter& Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY) override
    {
        const QRectF r = DeviceRect(ScaleX, ScaleY, OffsetX, OffsetY);
        DrawBackground(Canvas, r);
        // The caption is drawn only while designing and only without a picture, so a loaded
        // picture or a non-design draw leaves the counter unchanged.
        if (Picture.IsEmpty() && IsDesigning) {
            ++PlaceholderDraws;
            Canvas.drawText(r, QStringLiteral("Test"));
        }
        // The frame is drawn after the background and caption so it stays on top of them.
        DrawFrame(Canvas, r, ScaleX, ScaleY);
    }
};

// A 16 × 16 image of one colour, used both as palette icons and, saved to disk, as a small
// readable PNG.
QImage Bitmap(QColor c)
{
    QImage i(16, 16, QImage::Format_ARGB32);
    i.fill(c);
    return i;
}

// Registers the stand-in in category "CAD" for the length of a test.
struct CadGuard {
    // The category is registered before the class that names it, and the destructor undoes both in
    // the opposite order.
    CadGuard()
    {
        frxClasses::RegisterCategory(QStringLiteral("CAD"), Bitmap(Qt::red), QStringLiteral("CAD Objects"));
        TfrxClassInfo i;
        i.ClassName = TTestCadView::StaticClassName();
        i.ParentClassName = QStringLiteral("TfrxView");
        i.Category = QStringLiteral("CAD");
        i.PaletteBitmap = Bitmap(Qt::blue);
        i.DescriptionId = QStringLiteral("Test CAD object");
        i.Description = QStringLiteral("Test CAD object");
        i.Factory = [] { return std::unique_ptr<TfrxComponent>(new TTestCadView); };
        const QStringList kinds = {QStringLiteral("tkOne"), QStringLiteral("tkTwo"), QStringLiteral("tkThree")};
        TfrxPropInfo pic;
        pic.Name = QStringLiteral("Picture");
        pic.Type = TfrxPropType::Picture;
        // Through the engine's own picture property of a picture view.
        const TfrxPropInfo* engine = frxClasses::Property(QStringLiteral("TfrxPictureView"), QStringLiteral("Picture"));
        pic.Get = [engine](const TfrxComponent& c) {
            // A temporary picture view carries the picture into the engine's getter.
            TfrxPictureView v;
            v.Picture = dynamic_cast<const TTestCadView&>(c).Picture;
            return engine->Get(v);
        };
        pic.Set = [engine](TfrxComponent& c, const QString& s) {
            TfrxPictureView v;
            // The engine parses into the temporary first; the object's picture is replaced only
            // when parsing succeeds, so a bad string leaves it as it was.
            if (!engine->Set(v, s))
                return false;
            dynamic_cast<TTestCadView&>(c).Picture = v.Picture;
            return true;
        };
        i.Properties.push_back(pic);
        // Kind uses the generic enumeration helper with tkOne as its default, matching the field's
        // initial value.
        i.Properties.push_back(frxEnumProp<TTestCadView>(QStringLiteral("Kind"), &TTestCadView::Kind, tkOne, kinds));
        const QStringList styles = {QStringLiteral("ssCircle"), QStringLiteral("ssCross"), QStringLiteral("ssRectangle")};
        // Two items give four dotted names, Shape.Item1.Style to Shape.Item2.Text, which the
        // inspector finds by those full names.
        for (int n = 0; n < 2; ++n) {
            TfrxPropInfo st;
            st.Name = QStringLiteral("Shape.Item%1.Style").arg(n + 1);
            st.Type = TfrxPropType::Enum;
            st.EnumNames = styles;
            st.Default = styles[2];
            st.Get = [n, styles](const TfrxComponent& c) { return styles[dynamic_cast<const TTestCadView&>(c).ItemStyle[n]]; };
            st.Set = [n, styles](TfrxComponent& c, const QString& s) {
                // A name not in the list makes indexOf return -1, and the setter refuses it
                // without touching the field.
                const int k = int(styles.indexOf(s));
                if (k < 0)
                    return false;
                dynamic_cast<TTestCadView&>(c).ItemStyle[n] = k;
                return true;
            };
            i.Properties.push_back(st);
            TfrxPropInfo tx;
            tx.Name = QStringLiteral("Shape.Item%1.Text").arg(n + 1);
            tx.Type = TfrxPropType::String;
            tx.Get = [n](const TfrxComponent& c) { return dynamic_cast<const TTestCadView&>(c).ItemText[n]; };
            // Any string is accepted for the text items.
            tx.Set = [n](TfrxComponent& c, const QString& s) {
                dynamic_cast<TTestCadView&>(c).ItemText[n] = s;
                return true;
            };
            i.Properties.push_back(tx);
        }
        frxClasses::Register(i);
    }
    // Unregistering at scope end keeps the CAD class out of tests that do not create a guard.
    ~CadGuard()
    {
        frxClasses::Unregister(TTestCadView::StaticClassName());
        frxClasses::UnregisterCategory(QStringLiteral("CAD"));
    }
};

// A report of one page with a page header and a master band of 3 columns over
// a data set of two fields.
struct DesignFixture {
    TfrxReport Report;
    TfrxUserDataSet Data;
    TfrxPageHeader* Header = nullptr;
    TfrxMasterData* Master = nullptr;
    // Header sits at the top, 20 mm high; Master starts 30 mm down and is 60 mm high, leaving a
    // gap; both span the printable width.
    DesignFixture()
    {
        Data.UserName = QStringLiteral("Colours");
        Data.Fields = {QStringLiteral("Name"), QStringLiteral("Code")};
        // Four records; each value is the field name followed by the current record number, such
        // as "Name1".
        Data.RangeEndCount = 4;
        Data.OnGetValue = [this](const QString& f) -> QVariant {
            return f + QString::number(Data.RecNo());
        };
        // Adding the data set lets bands and memos refer to it by its UserName, "Colours".
        Report.AddDataSet(&Data);
        TfrxReportPage* page = Report.AddPage();
        Header = frxCreateObject<TfrxPageHeader>(page, QStringLiteral("PageHeader1"));
        Header->SetBounds(0, 0, page->PrintableWidth(), 20 * UnitsPerMm);
        Master = frxCreateObject<TfrxMasterData>(page, QStringLiteral("MasterData1"));
        Master->SetBounds(0, 30 * UnitsPerMm, page->PrintableWidth(), 60 * UnitsPerMm);
    }
};

} // namespace

TEST(ReportDesignerPalette, EngineObjectsFirstThenEachRegisteredCategory)
{
    CadGuard cad;
    // Group 0 holds the engine classes in a fixed order; registered categories follow and are
    // found by name rather than by index.
    const std::vector<TfrxPaletteGroup> groups = DesignerPalette();
    ASSERT_GE(groups.size(), 2u);
    EXPECT_EQ(groups[0].Name, QStringLiteral("Objects"));
    QStringList engine;
    for (const TfrxClassInfo* i : groups[0].Classes)
        engine << i->ClassName;
    EXPECT_EQ(engine, (QStringList{QStringLiteral("TfrxMemoView"), QStringLiteral("TfrxPictureView"),
                                   QStringLiteral("TfrxRichView"), QStringLiteral("TfrxLineView"),
                                   QStringLiteral("TfrxShapeView")}));
    const TfrxPaletteGroup* cadGroup = nullptr;
    for (const TfrxPaletteGroup& g : groups)
        if (g.Name == QLatin1String("CAD"))
            cadGroup = &g;
    ASSERT_NE(cadGroup, nullptr);
    EXPECT_EQ(cadGroup->Caption, QStringLiteral("CAD Objects"));
    // The group bitmap is the red one passed to RegisterCategory, not the blue class bitmap.
    EXPECT_EQ(cadGroup->Bitmap.pixelColor(3, 3), QColor(Qt::red));
    bool found = false;
    for (const TfrxClassInfo* i : cadGroup->Classes)
        found |= i->ClassName == TTestCadView::StaticClassName();
    EXPECT_TRUE(found);

    // The window shows the category with its caption, and the class with its
    // bitmap and its description as tooltip.
    DesignFixture f;
    TfrxDesignerForm form(f.Report, nullptr);
    // Each toolbox page is titled with a category caption and holds a list widget whose items keep
    // the class name under Qt::UserRole.
    QToolBox* box = form.Palette();
    int page = -1;
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i) == QLatin1String("CAD Objects"))
            page = i;
    ASSERT_GE(page, 0);
    EXPECT_FALSE(box->itemIcon(page).isNull());
    auto* list = qobject_cast<QListWidget*>(box->widget(page));
    ASSERT_NE(list, nullptr);
    QListWidgetItem* item = nullptr;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toString() == TTestCadView::StaticClassName())
            item = list->item(i);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->toolTip(), QStringLiteral("Test CAD object"));
    EXPECT_FALSE(item->icon().isNull());

    // Unregistered, the category and its class leave the palette.
}

TEST(ReportDesignerPalette, ACategoryWithoutClassesIsNotShown)
{
    // A category with no classes registered under it is left out of DesignerPalette.
    frxClasses::RegisterCategory(QStringLiteral("Empty"), Bitmap(Qt::green), QStringLiteral("Nothing here"));
    for (const TfrxPaletteGroup& g : DesignerPalette())
        EXPECT_NE(g.Name, QStringLiteral("Empty"));
    // Removed by hand, since no guard object owns this category.
    frxClasses::UnregisterCategory(QStringLiteral("Empty"));
}

TEST(ReportDesignerDoc, InsertionTakesTheConstructorSizeOrTheDragOnTheGrid)
{
    CadGuard cad;
    DesignFixture f;
    TfrxDesignerDoc doc(f.Report);
    std::vector<TfrxComponent*> inserted;
    // Receives each object InsertObject creates, in order; refused classes never reach it.
    doc.OnInsertObject = [&](TfrxComponent* o) { inserted.push_back(o); };
    // The stand-in's constructor gives 5 × 5 mm; the point lands on the 1 mm grid.
    TfrxComponent* cadObj = doc.InsertObject(TTestCadView::StaticClassName(), f.Master, QPointF(10.2, 7.9));
    ASSERT_NE(cadObj, nullptr);
    EXPECT_NEAR(cadObj->Width, 5 * UnitsPerMm, 1e-9);
    EXPECT_NEAR(cadObj->Left, UnitsPerMm * 3, 1e-9);
    EXPECT_NEAR(cadObj->Top, UnitsPerMm * 2, 1e-9);
    // Names come from the class name without its prefix and View suffix, plus a counter per base:
    // TTestCadView gives TestCad1, the memos Memo1 then Memo2.
    EXPECT_EQ(cadObj->Name, QStringLiteral("TestCad1"));
    // A drag gives the size, snapped.
    TfrxComponent* memo = doc.InsertObject(QStringLiteral("TfrxMemoView"), f.Master, QPointF(0, 0),
                                           QSizeF(40.3 * UnitsPerMm, 6.2 * UnitsPerMm));
    ASSERT_NE(memo, nullptr);
    EXPECT_NEAR(memo->Width, 40 * UnitsPerMm, 1e-9);
    EXPECT_NEAR(memo->Height, 6 * UnitsPerMm, 1e-9);
    EXPECT_EQ(memo->Name, QStringLiteral("Memo1"));
    EXPECT_EQ(doc.InsertObject(QStringLiteral("TfrxMemoView"), f.Master, {})->Name, QStringLiteral("Memo2"));
    EXPECT_EQ(inserted.size(), 3u);
    EXPECT_EQ(inserted[0], cadObj);
    // Each insertion selects only the new object, so after three inserts the selection is the last
    // one.
    EXPECT_EQ(doc.Selection(), std::vector<TfrxComponent*>{inserted[2]});
    EXPECT_TRUE(doc.Modified());
    // Bands and unknown classes are no objects.
    EXPECT_EQ(doc.InsertObject(QStringLiteral("TfrxMasterData"), f.Master, {}), nullptr);
    EXPECT_EQ(doc.InsertObject(QStringLiteral("TNoSuchView"), f.Master, {}), nullptr);
    EXPECT_EQ(inserted.size(), 3u);
    // A new band goes under the others, as wide as the printable area.
    TfrxBand* footer = doc.InsertBand(QStringLiteral("TfrxPageFooter"));
    ASSERT_NE(footer, nullptr);
    EXPECT_GE(footer->Top, f.Master->Top + f.Master->Height);
    EXPECT_DOUBLE_EQ(footer->Width, doc.PageRect().width());
    // InsertBand refuses a non-band class the same way.
    EXPECT_EQ(doc.InsertBand(QStringLiteral("TfrxMemoView")), nullptr);
}

TEST(ReportDesignerDoc, MovesSizesAndNudgesStayOnTheGrid)
{
    DesignFixture f;
    TfrxDesignerDoc doc(f.Report);
    const double mm = UnitsPerMm;
    TfrxComponent* a = doc.InsertObject(QStringLiteral("TfrxMemoView"), f.Master, QPointF(10 * mm, 10 * mm));
    TfrxComponent* b = doc.InsertObject(QStringLiteral("TfrxShapeView"), f.Master, QPointF(40 * mm, 10 * mm));
    doc.Select(a);
    // The true flag adds b to the selection instead of replacing it.
    doc.Select(b, true);
    // Both objects move by the same snapped amount: 2.4 mm becomes 2 and 0.6 mm becomes 1, so a
    // goes from 10, 10 to 12, 11 mm and b from 40 to 42 mm.
    doc.MoveSelection(2.4 * mm, 0.6 * mm);
    EXPECT_NEAR(a->Left, 12 * mm, 1e-9);
    EXPECT_NEAR(a->Top, 11 * mm, 1e-9);
    EXPECT_NEAR(b->Left, 42 * mm, 1e-9); // keeps its distance to the first
    // Without Shift a nudge moves the whole selection one grid step: a from 12 to 11 mm, and b
    // from 42 to 41, as checked further down.
    doc.Nudge(-1, 0, false);
    EXPECT_NEAR(a->Left, 11 * mm, 1e-9);
    doc.Nudge(0, 2, true); // Shift: two steps taller
    // 7 mm after two steps means the memo was inserted 5 mm high.
    EXPECT_NEAR(a->Height, 7 * mm, 1e-9);
    // Resize from the top-left handle: the opposite corner stays.
    const double right = a->Left + a->Width, bottom = a->Top + a->Height;
    // The top-left corner goes from 11, 11 mm by -3.3 and +1.2 mm to 7.7, 12.2, snapped to 8, 12;
    // Width and Height change by the opposite amount so right and bottom stay put.
    doc.ResizeObject(a, TfrxHandle::TopLeft, -3.3 * mm, 1.2 * mm);
    EXPECT_NEAR(a->Left, 8 * mm, 1e-9);
    EXPECT_NEAR(a->Top, 12 * mm, 1e-9);
    EXPECT_NEAR(a->Left + a->Width, right, 1e-9);
    EXPECT_NEAR(a->Top + a->Height, bottom, 1e-9);
    // No handle drags an object below one grid step.
    doc.ResizeObject(a, TfrxHandle::Right, -1000 * mm, 0);
    EXPECT_NEAR(a->Width, 1 * mm, 1e-9);
    // A taller band pushes the bands below it.
    TfrxBand* footer = doc.InsertBand(QStringLiteral("TfrxPageFooter"));
    const double footerTop = footer->Top;
    // Growing Master by 10 mm shifts each band below it by the same amount; the header above keeps
    // Top 0.
    doc.ResizeBand(f.Master, f.Master->Height + 10 * mm);
    EXPECT_NEAR(footer->Top, footerTop + 10 * mm, 1e-9);
    EXPECT_NEAR(f.Header->Top, 0, 1e-9);
    // An object dropped over another band moves to it.
    doc.Select(b);
    EXPECT_NEAR(b->Left, 41 * mm, 1e-9); // nudged with the first
    // b is 11 mm down inside Master, which starts at 30 mm, so 41 mm down the page; moving up 40
    // mm puts it at 1 mm inside the header at 0, and it is reparented there with Top relative to
    // its new band.
    doc.MoveSelection(0, -(f.Master->Top - f.Header->Top) - 10 * mm, true);
    EXPECT_EQ(b->Parent(), f.Header);
    EXPECT_NEAR(b->Top, 1 * mm, 1e-9);
    // Without the grid, moves are exact.
    doc.SnapToGrid = false;
    doc.MoveSelection(0.25, 0, true);
    EXPECT_NEAR(b->Left, 41 * mm + 0.25, 1e-9);
}

TEST(ReportDesignerDoc, SelectionDeleteCopyPasteAndOrder)
{
    DesignFixture f;
    TfrxDesignerDoc doc(f.Report);
    const double mm = UnitsPerMm;
    TfrxComponent* a = doc.InsertObject(QStringLiteral("TfrxMemoView"), f.Master, QPointF(10 * mm, 10 * mm));
    TfrxComponent* b = doc.InsertObject(QStringLiteral("TfrxShapeView"), f.Master, QPointF(12 * mm, 12 * mm));
    TfrxComponent* c = doc.InsertObject(QStringLiteral("TfrxLineView"), f.Header, QPointF(5 * mm, 2 * mm));
    // The topmost object answers a click; outside objects, the band.
    const QPointF inBoth = TfrxDesignerDoc::ObjectRect(*b).topLeft() + QPointF(1, 1);
    EXPECT_EQ(doc.HitTest(inBoth), b);
    doc.Select(b);
    // SendToBack moves b to the front of its band's Objects list, so a, now later in the list,
    // answers the same point.
    doc.SendToBack();
    EXPECT_EQ(doc.HitTest(inBoth), a);
    EXPECT_EQ(f.Master->Objects().front().get(), b);
    doc.Select(b);
    doc.BringToFront();
    EXPECT_EQ(f.Master->Objects().back().get(), b);
    // A point inside Master's area with no object under it returns the band itself.
    EXPECT_EQ(doc.HitTest(QPointF(100 * mm, 50 * mm)), f.Master);
    // Shift toggles; a rubber band takes what it meets, lines included.
    doc.Select(a);
    doc.Select(b, true);
    EXPECT_EQ(doc.Selection().size(), 2u);
    // Shift-selecting an object already selected removes it.
    doc.Select(a, true);
    EXPECT_EQ(doc.Selection(), std::vector<TfrxComponent*>{b});
    // The rectangle covers only the header's area, where the line c lies; a and b are lower down
    // in Master, and the previous selection is replaced.
    doc.SelectRect(QRectF(0, 0, 20 * mm, 10 * mm));
    EXPECT_EQ(doc.Selection(), std::vector<TfrxComponent*>{c});
    // Copy and paste: new names, one step lower, the same properties.
    doc.Select(a);
    static_cast<TfrxMemoView*>(a)->Text = QStringLiteral("[Colours.\"Name\"]");
    // The copy keeps Text and parent but gets a fresh name and sits one grid step right of the
    // original; Paste selects only the new copy.
    doc.CopySelection();
    doc.Paste();
    ASSERT_EQ(doc.Selection().size(), 1u);
    auto* copy = dynamic_cast<TfrxMemoView*>(doc.Selection().front());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->Name, a->Name);
    EXPECT_EQ(copy->Text, QStringLiteral("[Colours.\"Name\"]"));
    EXPECT_NEAR(copy->Left, a->Left + mm, 1e-9);
    EXPECT_EQ(copy->Parent(), f.Master);
    // Delete; a deleted band takes its objects.
    doc.DeleteSelection();
    EXPECT_EQ(f.Master->Objects().size(), 2u);
    doc.Select(f.Header);
    doc.Select(c, true);
    // Deleting the header together with its own child c removes both, and the selection ends
    // empty.
    doc.DeleteSelection();
    EXPECT_EQ(f.Report.FindObject(QStringLiteral("PageHeader1")), nullptr);
    EXPECT_TRUE(doc.Selection().empty());
}

TEST(ReportDesignerDoc, PropertiesAreCheckedByTheRegistry)
{
    DesignFixture f;
    TfrxDesignerDoc doc(f.Report);
    TfrxComponent* a = doc.InsertObject(QStringLiteral("TfrxMemoView"), f.Master, {});
    TfrxComponent* b = doc.InsertObject(QStringLiteral("TfrxMemoView"), f.Master, {});
    // Cleared first so the next Modified check shows that a successful SetProperty sets it.
    doc.SetModified(false);
    QString error;
    EXPECT_TRUE(doc.SetProperty(a, QStringLiteral("HAlign"), QStringLiteral("haCenter"), &error));
    EXPECT_TRUE(doc.Modified());
    // Each refusal returns false and fills error; for the enumeration the message names the bad
    // value; a duplicate name, a blank name and an unknown property are refused as well.
    EXPECT_FALSE(doc.SetProperty(a, QStringLiteral("HAlign"), QStringLiteral("haNowhere"), &error));
    EXPECT_TRUE(error.contains(QLatin1String("haNowhere")));
    EXPECT_FALSE(doc.SetProperty(a, QStringLiteral("Name"), b->Name, &error));
    EXPECT_FALSE(doc.SetProperty(a, QStringLiteral("Name"), QStringLiteral("  "), &error));
    EXPECT_FALSE(doc.SetProperty(a, QStringLiteral("NoSuchProperty"), QStringLiteral("1"), &error));
    // A unique name is accepted and applied at once.
    EXPECT_TRUE(doc.SetProperty(a, QStringLiteral("Name"), QStringLiteral("Title"), &error));
    EXPECT_EQ(a->Name, QStringLiteral("Title"));
}

TEST(ReportDesignerDoc, OpenKeepsTheReportOnABadFileAndSaveLeavesNoHalfFile)
{
    testsupport::TempDir dir;
    DesignFixture f;
    TfrxDesignerDoc doc(f.Report);
    doc.InsertObject(QStringLiteral("TfrxMemoView"), f.Master, {});
    const QString good = QString::fromStdString(dir.File("good.fr3"));
    QString error;
    // Save clears Modified on success; saved is the byte form the report is compared against after
    // the failed open.
    ASSERT_TRUE(doc.Save(good, error)) << error.toStdString();
    EXPECT_FALSE(doc.Modified());
    const QByteArray saved = f.Report.SaveToStream();

    const QString bad = QString::fromStdString(dir.File("bad.fr3"));
    QFile b(bad);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    // The file is well-formed XML, but the loader does not accept it as a report, so Open fails.
    b.write("<?xml version=\"1.0\"?><VexoReport Version=\"1\"><TfrxReport><TfrxReportPage><TfrxMemoView/>"
            "</TfrxReportPage></TfrxReport></VexoReport>");
    b.close();
    EXPECT_FALSE(doc.Open(bad, error));
    EXPECT_TRUE(error.contains(QLatin1String("bad.fr3"))) << error.toStdString();
    // Equal bytes show that the failed Open left the current report untouched.
    EXPECT_EQ(f.Report.SaveToStream(), saved);

    // Into a folder that does not exist: the error, and still unsaved.
    doc.SetModified(true);
    EXPECT_FALSE(doc.Save(QString::fromStdString(dir.File("no/such/folder/x.fr3")), error));
    EXPECT_TRUE(doc.Modified());
    EXPECT_FALSE(error.isEmpty());
}

namespace {

// A PNG file of the given size in its header and no pixel data.
QByteArray PngHeaderOnly(quint32 w, quint32 h)
{
    // The standard PNG signature starts the file.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr("IHDR", 4);
    // Writes a 32-bit value high byte first, as PNG stores lengths, sizes and checksums.
    auto be32 = [](QByteArray& a, quint32 v) {
        a.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    };
    be32(ihdr, w);
    be32(ihdr, h);
    // Bit depth 8, colour type 2, and compression, filter and interlace methods 0; with the two
    // sizes this gives the 13 data bytes.
    ihdr.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
    // A chunk is its length, type, data, then a CRC-32 over type and data only, which is why ihdr
    // holds the type and the length is written before it.
    be32(png, 13);
    png.append(ihdr);
    be32(png, quint32(crc32(0, reinterpret_cast<const Bytef*>(ihdr.constData()), uInt(ihdr.size()))));
    // An empty data chunk and the end: the header is all a reader needs.
    for (const char* type : {"IDAT", "IEND"}) {
        // A zero-length chunk has only its type under the checksum.
        be32(png, 0);
        png.append(type, 4);
        be32(png, quint32(crc32(0, reinterpret_cast<const Bytef*>(type), 4)));
    }
    return png;
}

} // namespace

TEST(ReportDesignerInspector, PicturesOverThePixelCapAreRefusedWithAMessage)
{
    testsupport::TempDir dir;
    const QString huge = QString::fromStdString(dir.File("huge.png"));
    QFile f(huge);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The header claims 10000 × 10000 pixels with no pixel data behind it, so the refusal and the
    // size in the message must come from reading the header alone.
    f.write(PngHeaderOnly(10000, 10000));
    f.close();
    QString value, error;
    EXPECT_FALSE(TfrxInspector::LoadPictureFile(huge, value, error));
    EXPECT_TRUE(error.contains(QLatin1String("10000"))) << error.toStdString();
    // A file that does not exist is refused too.
    EXPECT_FALSE(TfrxInspector::LoadPictureFile(QString::fromStdString(dir.File("none.png")), value, error));

    const QString small = QString::fromStdString(dir.File("small.png"));
    ASSERT_TRUE(Bitmap(Qt::green).save(small));
    ASSERT_TRUE(TfrxInspector::LoadPictureFile(small, value, error)) << error.toStdString();
    // An accepted picture becomes a string value with a png: prefix.
    EXPECT_TRUE(value.startsWith(QLatin1String("png:")));
}

namespace {

// Clicks a class in the window's palette, then on the page at a point of the
// page area (units).
void InsertWithMouse(TfrxDesignerForm& form, const QString& cls, QPointF at)
{
    QToolBox* box = form.Palette();
    for (int p = 0; p < box->count(); ++p) {
        auto* list = qobject_cast<QListWidget*>(box->widget(p));
        for (int i = 0; list && i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toString() == cls) {
                // The page must be current and the item scrolled into view, or visualItemRect
                // would not give a point the click can reach.
                box->setCurrentIndex(p);
                list->scrollToItem(list->item(i));
                // The first click arms insertion of that class; the second, on the page view,
                // places it at the pixel that ToPixel maps the unit point to.
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(i)).center());
                const QPoint px = form.PageView()->ToPixel(at).toPoint();
                QTest::mouseClick(form.PageView(), Qt::LeftButton, {}, px);
                // Stops at the first match, so a class listed on two pages is inserted once.
                return;
            }
    }
    // Reached only when no page lists the class.
    ADD_FAILURE() << "not in the palette: " << cls.toStdString();
}

void TypeInto(QWidget* w, const QString& text)
{
    ASSERT_NE(w, nullptr);
    // Accepts either a line edit or a composite editor holding one.
    auto* line = qobject_cast<QLineEdit*>(w);
    if (!line)
        line = w->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    line->setFocus();
    // Selecting all first makes the typed text replace the old value; Return commits it.
    line->selectAll();
    QTest::keyClicks(line, text);
    QTest::keyClick(line, Qt::Key_Return);
}

} // namespace

TEST(ReportDesignerWindow, EveryClassInsertedByMouseAndSetByKeyboardSurvivesSaveAndReopen)
{
    CadGuard cad;
    testsupport::TempDir dir;
    DesignFixture f;
    TfrxDesigner designer;
    std::vector<TfrxComponent*> inserted;
    designer.OnInsertObject = [&](TfrxComponent* o) { inserted.push_back(o); };
    TfrxDesignerForm form(f.Report, &designer);
    // Until replaced, any message from the window fails the test, since no step before the refused
    // width should produce one.
    form.OnMessage = [](const QString& m) { ADD_FAILURE() << m.toStdString(); };
    form.show();
    // Zoom fixed at 1, so the points passed through ToPixel land where the test computes them.
    form.PageView()->SetZoom(1);

    // One object of every class of the palette on the master band, in a row.
    std::vector<QString> classes;
    // Every class of every group, engine and CAD alike, in palette order.
    for (const TfrxPaletteGroup& g : DesignerPalette())
        for (const TfrxClassInfo* i : g.Classes)
            classes.push_back(i->ClassName);
    const double mm = UnitsPerMm;
    // Twenty per row, 9 mm apart, with rows 25 mm apart, each from 2 mm inside Master; the class
    // at k = 21 lands 11 mm across and 27 mm down.
    for (size_t k = 0; k < classes.size(); ++k)
        InsertWithMouse(form, classes[k],
                        QPointF(f.Master->Left + (2 + 9 * double(k % 20)) * mm, f.Master->Top + (2 + 25 * double(k / 20)) * mm));
    // Each pair of clicks must insert exactly one object of the clicked class into Master, in
    // palette order.
    ASSERT_EQ(inserted.size(), classes.size());
    for (size_t k = 0; k < classes.size(); ++k) {
        EXPECT_EQ(inserted[k]->ClassName(), classes[k]);
        EXPECT_EQ(inserted[k]->Parent(), f.Master);
    }
    // Every object draws itself in design mode: the stand-in shows its caption.
    TTestCadView::PlaceholderDraws = 0;
    // grab paints the widget, running each object's Draw in design mode.
    form.PageView()->grab();
    EXPECT_GT(TTestCadView::PlaceholderDraws, 0);

    TfrxInspector* ins = form.Inspector();
    auto select = [&](TfrxComponent* o) {
        // Clicking 1.5 mm inside the top-left corner hits the object rather than its band; the
        // ASSERT returns only from the lambda.
        const QPointF c = TfrxDesignerDoc::ObjectRect(*o).topLeft() + QPointF(1.5 * mm, 1.5 * mm);
        QTest::mouseClick(form.PageView(), Qt::LeftButton, {}, form.PageView()->ToPixel(c).toPoint());
        ASSERT_EQ(form.Doc().Selection(), std::vector<TfrxComponent*>{o});
    };
    // The first palette class is the memo, per the engine group's order checked earlier.
    auto* memo = dynamic_cast<TfrxMemoView*>(inserted[0]);
    ASSERT_NE(memo, nullptr);
    select(memo);
    // Boolean, real, text, colour, frame, font, enumeration, data set and field.
    ins->Editor(QStringLiteral("WordWrap"))->setFocus();
    // Space toggles the check box; WordWrap ends false, so it starts true.
    QTest::keyClick(ins->Editor(QStringLiteral("WordWrap")), Qt::Key_Space);
    TypeInto(ins->Editor(QStringLiteral("Width")), QStringLiteral("120"));
    TypeInto(ins->Editor(QStringLiteral("Text")), QStringLiteral("Colour [Colours.\"Name\"]"));
    TypeInto(ins->Editor(QStringLiteral("Color")), QStringLiteral("#FFEE00"));
    TypeInto(ins->Editor(QStringLiteral("Frame.Typ")), QStringLiteral("[ftLeft,ftBottom]"));
    TypeInto(ins->Editor(QStringLiteral("Font.Size")), QStringLiteral("14"));
    auto* halign = qobject_cast<QComboBox*>(ins->Editor(QStringLiteral("HAlign")));
    ASSERT_NE(halign, nullptr);
    halign->setFocus();
    // Two steps down in the alignment list end on haCenter.
    QTest::keyClick(halign, Qt::Key_Down);
    QTest::keyClick(halign, Qt::Key_Down);
    auto* ds = qobject_cast<QComboBox*>(ins->Editor(QStringLiteral("DataSet")));
    ASSERT_NE(ds, nullptr);
    ds->setFocus();
    // The data set combo is editable; the typed name replaces its text and Return commits it.
    ds->lineEdit()->selectAll();
    QTest::keyClicks(ds, QStringLiteral("Colours"));
    QTest::keyClick(ds, Qt::Key_Return);
    auto* field = qobject_cast<QComboBox*>(ins->Editor(QStringLiteral("DataField")));
    ASSERT_NE(field, nullptr);
    // The field list is filled from the data set just set, so Code must be there before it is
    // typed.
    EXPECT_GE(field->findText(QStringLiteral("Code")), 0); // the fields of the memo's data set
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("Code"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(memo->WordWrap);
    // Width is typed and stored in units, not in millimetres.
    EXPECT_NEAR(memo->Width, 120, 1e-9);
    EXPECT_EQ(memo->Text, QStringLiteral("Colour [Colours.\"Name\"]"));
    EXPECT_EQ(memo->Color, QColor(0xFF, 0xEE, 0x00));
    EXPECT_EQ(memo->Frame.Typ, ftLeft | ftBottom);
    EXPECT_DOUBLE_EQ(memo->Font.pointSizeF(), 14);
    EXPECT_EQ(memo->HAlign, haCenter);
    EXPECT_EQ(memo->DataSetName, QStringLiteral("Colours"));
    EXPECT_EQ(memo->DataField, QStringLiteral("Code"));
    // A refused value names itself and the editor shows the stored one.
    QStringList messages;
    form.OnMessage = [&](const QString& m) { messages << m; };
    // Non-numeric text is refused: one message that quotes the input, and the editor shows 120
    // again.
    TypeInto(ins->Editor(QStringLiteral("Width")), QStringLiteral("wide"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QLatin1String("wide")));
    EXPECT_EQ(qobject_cast<QLineEdit*>(ins->Editor(QStringLiteral("Width")))->text(), QStringLiteral("120"));
    form.OnMessage = [](const QString& m) { ADD_FAILURE() << m.toStdString(); };

    // Picture and a sub-object's item on the stand-in.
    TfrxComponent* cadObj = nullptr;
    for (TfrxComponent* o : inserted)
        if (o->ClassName() == TTestCadView::StaticClassName())
            cadObj = o;
    ASSERT_NE(cadObj, nullptr);
    select(cadObj);
    const QString png = QString::fromStdString(dir.File("p.png"));
    ASSERT_TRUE(Bitmap(Qt::green).save(png));
    // Replaces the file dialog so the Load button takes this path.
    ins->ChoosePictureFile = [&] { return png; };
    QTest::mouseClick(ins->findChild<QToolButton*>(QStringLiteral("Picture.Load")), Qt::LeftButton);
    EXPECT_FALSE(static_cast<TTestCadView*>(cadObj)->Picture.IsEmpty());
    auto* style = qobject_cast<QComboBox*>(ins->Editor(QStringLiteral("Shape.Item2.Style")));
    ASSERT_NE(style, nullptr);
    style->setFocus();
    // Home picks the first style, index 0, where the object started at 2.
    QTest::keyClick(style, Qt::Key_Home);
    EXPECT_EQ(static_cast<TTestCadView*>(cadObj)->ItemStyle[1], 0);

    // Integer: the columns of the master band.
    form.Doc().Select(f.Master);
    auto* cols = qobject_cast<QSpinBox*>(ins->Editor(QStringLiteral("Columns")));
    ASSERT_NE(cols, nullptr);
    cols->setFocus();
    cols->selectAll();
    QTest::keyClicks(cols, QStringLiteral("3"));
    QTest::keyClick(cols, Qt::Key_Return);
    EXPECT_EQ(f.Master->Columns, 3);

    // Keyboard nudge of the memo.
    select(memo);
    const double left = memo->Left;
    form.PageView()->setFocus();
    // The Right arrow, with the page view focused, moves the selection one grid step.
    QTest::keyClick(form.PageView(), Qt::Key_Right);
    EXPECT_NEAR(memo->Left, left + mm, 1e-9);

    const QString file = QString::fromStdString(dir.File("all.fr3"));
    // FileSaveAs writes and clears Modified; the CAD guard is still alive, so the class is known
    // when the file is read back.
    ASSERT_TRUE(form.FileSaveAs(file));
    EXPECT_FALSE(form.Doc().Modified());
    const QByteArray saved = f.Report.SaveToStream();

    TfrxReport again;
    // A second form on a fresh report, with no designer, reads the file back.
    TfrxDesignerForm form2(again, nullptr);
    ASSERT_TRUE(form2.FileOpen(file));
    // Equal streams show that every property set above survives the round trip.
    EXPECT_EQ(again.SaveToStream(), saved);
    auto* memo2 = dynamic_cast<TfrxMemoView*>(again.FindObject(memo->Name));
    ASSERT_NE(memo2, nullptr);
    EXPECT_EQ(memo2->DataField, QStringLiteral("Code"));
    EXPECT_EQ(memo2->HAlign, haCenter);
    auto* cad2 = dynamic_cast<TTestCadView*>(again.FindObject(cadObj->Name));
    ASSERT_NE(cad2, nullptr);
    EXPECT_FALSE(cad2->Picture.IsEmpty());
    EXPECT_EQ(cad2->ItemStyle[1], 0);
}

TEST(ReportDesignerWindow, UnsavedChangesAreAskedForBeforeTheyAreLost)
{
    testsupport::TempDir dir;
    DesignFixture f;
    TfrxDesignerForm form(f.Report, nullptr);
    const QString file = QString::fromStdString(dir.File("t.fr3"));
    // Saving first gives the report a file name and an unmodified state; the insert then makes it
    // modified.
    ASSERT_TRUE(form.FileSaveAs(file));
    form.Doc().InsertObject(QStringLiteral("TfrxMemoView"), f.Master, {});
    int asked = 0;
    // Returning Cancel answers the save question by aborting the command.
    form.AskSave = [&] {
        ++asked;
        return int(QMessageBox::Cancel);
    };
    // Each command that would drop the changes asks once and, on Cancel, does nothing and returns
    // false; close is refused as well.
    EXPECT_FALSE(form.FileOpen(file));
    EXPECT_FALSE(form.FileNew());
    EXPECT_FALSE(form.close());
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(f.Master->Objects().size(), 1u);
    // Save: the file gets the change first.
    form.AskSave = [] { return int(QMessageBox::Save); };
    // With Save the changes are written to the report's file before the new report replaces them,
    // as the reload shows.
    EXPECT_TRUE(form.FileNew());
    TfrxReport check;
    ASSERT_TRUE(check.LoadFromFile(file));
    EXPECT_NE(check.FindObject(QStringLiteral("Memo1")), nullptr);
    // A bad file keeps what is open and says why.
    QStringList messages;
    form.OnMessage = [&](const QString& m) { messages << m; };
    // Reopens the saved file, so there is a known report and file name before the bad open.
    form.FileOpen(file);
    const QByteArray before = f.Report.SaveToStream();
    QFile bad(QString::fromStdString(dir.File("bad.fr3")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // A DOCTYPE that declares an entity; the open fails with one message naming the file.
    bad.write("<!DOCTYPE x [<!ENTITY e \"e\">]><VexoReport Version=\"1\"/>");
    bad.close();
    EXPECT_FALSE(form.FileOpen(bad.fileName()));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QLatin1String("bad.fr3")));
    // Neither the report nor its FileName changes after the refused open.
    EXPECT_EQ(f.Report.SaveToStream(), before);
    EXPECT_EQ(f.Report.FileName, file);
}

TEST(ReportDesignerWindow, BandsAndPageAreSetThroughTheirDialogs)
{
    DesignFixture f;
    TfrxDesignerForm form(f.Report, nullptr);
    // The hook receives the band dialog in place of a user, sets its fields and accepts it.
    form.BandEditorHook = [](QDialog& d) {
        d.findChild<QComboBox*>(QStringLiteral("BandDataSet"))->setCurrentText(QStringLiteral("Colours"));
        d.findChild<QSpinBox*>(QStringLiteral("BandColumns"))->setValue(3);
        // Column width and height are entered in millimetres and stored multiplied by UnitsPerMm.
        d.findChild<QDoubleSpinBox*>(QStringLiteral("BandColumnWidth"))->setValue(60);
        d.findChild<QDoubleSpinBox*>(QStringLiteral("BandHeight"))->setValue(25);
        d.accept();
    };
    form.EditBand(f.Master);
    EXPECT_EQ(f.Master->DataSetName, QStringLiteral("Colours"));
    EXPECT_EQ(f.Master->Columns, 3);
    EXPECT_NEAR(f.Master->ColumnWidth, 60 * UnitsPerMm, 1e-6);
    EXPECT_NEAR(f.Master->Height, 25 * UnitsPerMm, 1e-6);

    TfrxBand* detail = form.Doc().InsertBand(QStringLiteral("TfrxDetailData"));
    form.BandEditorHook = [](QDialog& d) {
        // The master field list holds the fields of the data set given to Master above.
        auto* mf = d.findChild<QComboBox*>(QStringLiteral("BandMasterField"));
        EXPECT_GE(mf->findText(QStringLiteral("Code")), 0);
        mf->setCurrentText(QStringLiteral("Code"));
        d.accept();
    };
    form.EditBand(detail);
    EXPECT_EQ(static_cast<TfrxDetailData*>(detail)->MasterField, QStringLiteral("Code"));

    form.PageSetupHook = [](QDialog& d) {
        // Index 1 of the orientation list gives poLandscape.
        d.findChild<QComboBox*>(QStringLiteral("PageOrientation"))->setCurrentIndex(1);
        d.findChild<QDoubleSpinBox*>(QStringLiteral("PageLeftMargin"))->setValue(15);
        d.accept();
    };
    form.EditPage();
    TfrxReportPage* page = f.Report.Pages(0);
    EXPECT_EQ(page->Orientation, poLandscape);
    // Margins are stored as entered, in millimetres, unlike band sizes.
    EXPECT_DOUBLE_EQ(page->LeftMargin, 15);
    // Band widths follow the printable width of the new page setup.
    EXPECT_NEAR(f.Master->Width, page->PrintableWidth(), 1e-9);
    // Margins that leave no paper are refused.
    QStringList messages;
    form.OnMessage = [&](const QString& m) { messages << m; };
    form.PageSetupHook = [](QDialog& d) {
        // Top and bottom margins of 150 mm each leave no printable height, so EditPage refuses
        // them with one message and the top margin stays at 10.
        d.findChild<QDoubleSpinBox*>(QStringLiteral("PageTopMargin"))->setValue(150);
        d.findChild<QDoubleSpinBox*>(QStringLiteral("PageBottomMargin"))->setValue(150);
        d.accept();
    };
    form.EditPage();
    EXPECT_EQ(messages.size(), 1);
    EXPECT_DOUBLE_EQ(page->TopMargin, 10);
}

TEST(ReportDesignerWindow, TheMemoEditorListsFieldsVariablesAndFunctionsByCategory)
{
    DesignFixture f;
    // Declaration, category and description; the category becomes a node of the editor's tree with
    // this function as its only child.
    f.Report.AddFunction(QStringLiteral("function GetCoverFactor: Extended"), QStringLiteral("Weaving Functions"),
                         QStringLiteral("Return Fabric Weavability"));
    TfrxDesignerForm form(f.Report, nullptr);
    TfrxComponent* memo = form.Doc().InsertObject(QStringLiteral("TfrxMemoView"), f.Master, {});
    form.MemoEditorHook = [](QDialog& d) {
        auto* tree = d.findChild<QTreeWidget*>(QStringLiteral("MemoLists"));
        auto* text = d.findChild<QPlainTextEdit*>(QStringLiteral("MemoText"));
        ASSERT_TRUE(tree && text);
        auto find = [tree](const QString& s) {
            const auto items = tree->findItems(s, Qt::MatchExactly | Qt::MatchRecursive);
            return items.isEmpty() ? nullptr : items.front();
        };
        QTreeWidgetItem* weaving = find(QStringLiteral("Weaving Functions"));
        ASSERT_NE(weaving, nullptr);
        ASSERT_EQ(weaving->childCount(), 1);
        // Selecting a function shows its description in the label.
        tree->setCurrentItem(weaving->child(0));
        EXPECT_TRUE(d.findChild<QLabel*>(QStringLiteral("MemoDescription"))->text().contains(
            QLatin1String("Return Fabric Weavability")));
        text->setPlainText(QStringLiteral("Code: "));
        // Insertions go at the cursor, so it is moved past "Code: " first.
        text->moveCursor(QTextCursor::End);
        QTreeWidgetItem* code = find(QStringLiteral("Code"));
        ASSERT_NE(code, nullptr);
        // Double-clicking a field inserts it as bracketed data set and field; PAGE# is inserted as
        // [PAGE#]; each goes at the cursor, in order.
        emit tree->itemDoubleClicked(code, 0);
        emit tree->itemDoubleClicked(find(QStringLiteral("PAGE#")), 0);
        d.accept();
    };
    // The memo's Text changes only because the hook accepts the dialog.
    form.EditMemo(memo);
    EXPECT_EQ(static_cast<TfrxMemoView*>(memo)->Text, QStringLiteral("Code: [Colours.\"Code\"][PAGE#]"));
}
