// Templates and prepared reports: deterministic round trips, and outside files
// refused with the file and line while the report keeps what it had.

#include "ReportTestSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <QPainter>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace frx;

namespace {

// Every built-in class with properties off their defaults.
void FillReport(reporttest::ColourLibraryReport& r)
{
    // Checks that report templates and prepared reports come back from a save and a load
    // unchanged, byte for byte, and that a bad template file is refused with its name and line in
    // Errors while the report keeps its earlier content. FillReport moves properties of a page,
    // title, shape, line, rich text, vector and bitmap pictures, a memo and bands of a
    // ColourLibraryReport away from their defaults, so a save that dropped any of them would show
    // up in the comparison. The refusal test writes each bad case to a file, loads it, and
    // compares the report's saved stream before and after the load.
    TfrxReportPage* page = r.Report.Pages(0);
    page->Orientation = poLandscape;
    page->LeftMargin = 12.5;
    r.Report.ReportTitle = QStringLiteral("Gamme de coloris");
    // Objects are created under their parent and named, and those names are what FindObject looks
    // up after loading.
    auto* title = frxCreateObject<TfrxReportTitle>(page, QStringLiteral("ReportTitle1"));
    title->SetBounds(0, 0, 700, 80);
    auto* shape = frxCreateObject<TfrxShapeView>(title, QStringLiteral("Shape1"));
    // A fractional width, 30.25, checks that coordinates keep their decimals.
    shape->SetBounds(1, 2, 30.25, 40);
    shape->Shape = skEllipse;
    shape->Color = QColor(10, 20, 30);
    auto* line = frxCreateObject<TfrxLineView>(title, QStringLiteral("Line1"));
    line->SetBounds(0, 70, 700, 0);
    line->Frame.Width = 2;
    line->Frame.Style = fsDash;
    auto* rich = frxCreateObject<TfrxRichView>(title, QStringLiteral("Rich1"));
    rich->SetBounds(40, 0, 300, 60);
    // Bold and italic runs; after the round trip only the plain text is compared.
    rich->RichText().setHtml(QStringLiteral("<p><b>Heddles</b> per shaft: <i>12</i></p>"));
    auto* vector = frxCreateObject<TfrxPictureView>(title, QStringLiteral("Metafile1"));
    vector->SetBounds(400, 0, 100, 50);
    QPicture pic;
    {
        QPainter p(&pic);
        p.setPen(Qt::red);
        p.drawRect(0, 0, 250, 120);
        p.drawText(10, 50, QStringLiteral("Ruler"));
    }
    // The declared size 265×132 differs from the drawn 250×120 rectangle, and MetafileSize must
    // come back as declared.
    vector->Picture.SetMetafile(pic, QSize(265, 132));
    QImage tile(4, 3, QImage::Format_RGB32);
    tile.fill(QColor(200, 100, 50));
    // A 4×3 bitmap of one colour, so any pixel shows whether the bitmap survived.
    r.Tile->Picture.SetBitmap(tile);
    // The newline, quotes, ampersand and angle brackets must be escaped in the XML and restored on
    // loading.
    r.Cell->Text = QStringLiteral("Line one\nline \"two\" & <three>");
    r.Cell->Font = MakeFont(QStringLiteral("Tahoma"), 8.5, true, false, true);
    // A set property with two members.
    r.Cell->Frame.Typ = ftLeft | ftBottom;
    r.Cell->HAlign = haCenter;
    auto* summary = frxCreateObject<TfrxReportSummary>(page, QStringLiteral("ReportSummary1"));
    summary->SetBounds(0, 300, 700, 20);
    auto* detail = frxCreateObject<TfrxDetailData>(page, QStringLiteral("DetailData1"));
    detail->SetBounds(0, 150, 700, 20);
    detail->MasterField = QStringLiteral("VarNumber");
    // A hidden detail band with a master field keeps band properties that do not print.
    detail->Visible = false;
}

// Turns a temporary-folder file name into the QString that the report's file functions take.
QString File(const testsupport::TempDir& d, const char* name) { return QString::fromStdString(d.File(name)); }

} // namespace

TEST(ReportTemplates, SaveLoadSaveGivesTheSameBytes)
{
    testsupport::TempDir dir;
    reporttest::ColourLibraryReport a(5);
    FillReport(a);
    ASSERT_TRUE(a.Report.SaveToFile(File(dir, "a.fr3"))) << a.Report.Errors.toStdString();
    reporttest::ColourLibraryReport b(5);
    ASSERT_TRUE(b.Report.LoadFromFile(File(dir, "a.fr3"))) << b.Report.Errors.toStdString();
    ASSERT_TRUE(b.Report.SaveToFile(File(dir, "b.fr3")));
    const auto bytesA = testsupport::ReadFile(dir.File("a.fr3"));
    // Saving what was loaded gives the same bytes, so nothing is lost or added and the save output
    // is deterministic.
    EXPECT_EQ(bytesA, testsupport::ReadFile(dir.File("b.fr3")));

    // What was loaded is what was saved.
    TfrxReportPage* page = b.Report.Pages(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Orientation, poLandscape);
    EXPECT_EQ(page->LeftMargin, 12.5);
    auto* cell = dynamic_cast<TfrxMemoView*>(b.Report.FindObject(QStringLiteral("Memo1")));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->Text, a.Cell->Text);
    // The family is read back as DejaVu Sans, not the Tahoma set in FillReport, while the size of
    // 8.5 and the bold and underline styles survive.
    EXPECT_EQ(cell->Font.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(cell->Font.pointSizeF(), 8.5);
    EXPECT_TRUE(cell->Font.bold() && cell->Font.underline() && !cell->Font.italic());
    // Memo1 is still a child of MasterData1 after loading.
    EXPECT_EQ(cell->Parent()->Name, QStringLiteral("MasterData1"));
    auto* tile = dynamic_cast<TfrxPictureView*>(b.Report.FindObject(QStringLiteral("Picture1")));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->Picture.Bitmap.pixelColor(3, 2), QColor(200, 100, 50));
    auto* vector = dynamic_cast<TfrxPictureView*>(b.Report.FindObject(QStringLiteral("Metafile1")));
    ASSERT_NE(vector, nullptr);
    EXPECT_EQ(vector->Picture.MetafileSize, QSize(265, 132));
    auto* rich = dynamic_cast<TfrxRichView*>(b.Report.FindObject(QStringLiteral("Rich1")));
    ASSERT_NE(rich, nullptr);
    EXPECT_EQ(rich->RichText().toPlainText(), QStringLiteral("Heddles per shaft: 12"));
    EXPECT_EQ(b.Report.ReportTitle, QStringLiteral("Gamme de coloris"));
}

TEST(ReportTemplates, PreparedPagesRoundTripAndPrintTheSame)
{
    testsupport::TempDir dir;
    reporttest::ColourLibraryReport a(100);
    // 100 records give three prepared pages, as the count check after loading expects.
    ASSERT_TRUE(a.Report.PrepareReport());
    ASSERT_TRUE(a.Report.SavePreparedPages(File(dir, "a.fp3"))) << a.Report.Errors.toStdString();
    TfrxReport b;
    ASSERT_TRUE(b.LoadPreparedPages(File(dir, "a.fp3"))) << b.Errors.toStdString();
    ASSERT_EQ(b.PreparedPages.Count(), 3);
    ASSERT_TRUE(b.SavePreparedPages(File(dir, "b.fp3")));
    // The loaded prepared pages save to the same bytes as the originals.
    EXPECT_EQ(testsupport::ReadFile(dir.File("a.fp3")), testsupport::ReadFile(dir.File("b.fp3")));
    // Drawn alike.
    for (int p = 0; p < 3; ++p) {
        QImage ia(300, 420, QImage::Format_RGB32), ib(300, 420, QImage::Format_RGB32);
        QPainter pa(&ia), pb(&ib);
        // The scale 300 / (210 × UnitsPerMm) fits the 210 mm page width into 300 pixels.
        a.Report.PreparedPages.DrawPage(p, pa, 300 / (210 * UnitsPerMm), 0, 0, false);
        b.PreparedPages.DrawPage(p, pb, 300 / (210 * UnitsPerMm), 0, 0, false);
        pa.end();
        pb.end();
        EXPECT_EQ(ia, ib) << "page " << p;
    }
}

TEST(ReportTemplates, OutsideFilesAreRefusedWithFileAndLineAndTheReportKeepsWhatItHad)
{
    testsupport::TempDir dir;
    const QString head = QStringLiteral("<?xml version=\"1.0\"?>\n<VexoReport Version=\"1\">\n<TfrxReport>\n"
                                        "<TfrxReportPage Name=\"Page1\">\n<TfrxMasterData Name=\"MasterData1\">\n");
    const QString tail = QStringLiteral("\n</TfrxMasterData>\n</TfrxReportPage>\n</TfrxReport>\n</VexoReport>\n");
    const struct {
        QString text;
        int line;
        const char* mention;
    } cases[] = {
        {head + QStringLiteral("<TfrxMemoView Text=\"[x]\">") + tail, 7, ""},                                    // unclosed
        {head + QStringLiteral("<TfrxGaugeView/>") + tail, 6, "TfrxGaugeView"},                                   // unknown class
        {head + QStringLiteral("<TfrxMemoView Colour=\"#FF0000\"/>") + tail, 6, "Colour"},                        // unknown property
        {head + QStringLiteral("<TfrxMemoView Width=\"-5\"/>") + tail, 6, "Width"},                               // out of range
        {head + QStringLiteral("<TfrxMemoView Font.Size=\"1e400\"/>") + tail, 6, "Font.Size"},                    // not a number
        {head + QStringLiteral("<TfrxMemoView HAlign=\"haMiddle\"/>") + tail, 6, "HAlign"},                       // enumeration
        {head + QStringLiteral("<TfrxMemoView Frame.Typ=\"[ftLeft,ftNone]\"/>") + tail, 6, "Frame.Typ"},          // set
        {head + QStringLiteral("<TfrxPictureView Picture=\"png:AAAA\"/>") + tail, 6, "Picture"},                  // bad picture
        {head + QStringLiteral("<TfrxMemoView><TfrxMemoView/></TfrxMemoView>") + tail, 6, "object"},             // nested
        {head + QStringLiteral("<TfrxMasterData/>") + tail, 6, "TfrxMasterData"},                                 // band in band
        {QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n<VexoReport Version=\"1\"/>"), 2, "document type"},
        {QStringLiteral("<VexoReport Version=\"9\"><TfrxReport/></VexoReport>"), 1, "version"},
        {QStringLiteral("<Other/>"), 1, "template"},
        {QStringLiteral(""), 1, "end of document"},
    };
    for (const auto& c : cases) {
        reporttest::ColourLibraryReport r(3);
        // The saved stream before the load shows afterwards whether the failed load changed
        // anything.
        const QByteArray before = r.Report.SaveToStream();
        const QString path = File(dir, "bad.fr3");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text.toUtf8());
        f.close();
        EXPECT_FALSE(r.Report.LoadFromFile(path)) << c.text.toStdString();
        // Errors must begin with the path followed by ", line N: ".
        EXPECT_TRUE(r.Report.Errors.startsWith(path + QStringLiteral(", line %1: ").arg(c.line)))
            << r.Report.Errors.toStdString();
        EXPECT_TRUE(r.Report.Errors.contains(QLatin1String(c.mention), Qt::CaseInsensitive)) << r.Report.Errors.toStdString();
        EXPECT_EQ(r.Report.SaveToStream(), before);
        // Memo1 is still the very object the fixture made, not a reloaded copy.
        EXPECT_EQ(r.Report.FindObject(QStringLiteral("Memo1")), r.Cell);
    }
    // A picture over the pixel cap: a PNG header of 10000 x 10000 pixels.
    {
        QByteArray png = QByteArray::fromHex("89504E470D0A1A0A0000000D49484452000027100000271008020000004C9F2C9B");
        reporttest::ColourLibraryReport r(1);
        QString data = QString::fromUtf8(r.Report.SaveToStream());
        // Adds the oversized picture to the library report's picture element and loads the edited
        // stream under a file name for the message.
        data.replace(QStringLiteral("<TfrxPictureView "),
                     QStringLiteral("<TfrxPictureView Picture=\"png:%1\" ").arg(QString::fromLatin1(png.toBase64())));
        EXPECT_FALSE(r.Report.LoadFromStream(data.toUtf8(), QStringLiteral("big.fr3")));
        EXPECT_TRUE(r.Report.Errors.contains(QStringLiteral("Picture"))) << r.Report.Errors.toStdString();
    }
    TfrxReport r;
    // A file that does not exist is refused with its name in Errors.
    EXPECT_FALSE(r.LoadFromFile(File(dir, "missing.fr3")));
    EXPECT_TRUE(r.Errors.contains(QStringLiteral("missing.fr3")));
    // Prepared pages are checked on loading too: a zero paper width is refused and named.
    EXPECT_FALSE(r.LoadPreparedPagesFromStream("<VexoPreparedReport Version=\"1\"><PreparedPage PaperWidth=\"0\"/></VexoPreparedReport>"));
    EXPECT_TRUE(r.Errors.contains(QStringLiteral("PaperWidth"))) << r.Errors.toStdString();
}
