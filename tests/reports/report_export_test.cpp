// The report exporters, each file read back by a reader that is not ours:
// poppler for PDF, Python's zipfile, csv and XML parser for the ODF packages,
// the spreadsheet and the CSV file, ImageMagick, pngcheck and tiffinfo for
// the pictures.

#include "ReportTestSupport.h"
#include "TestSupport.h"

#include "data/DM.h"
#include "platform/Dialogs.h"
#include "reports/DMExport.h"
#include "reports/engine/frxRtf.h"
#include "reports/export/frxExport.h"
#include "resources/Messages.h"

#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace frx;
using reporttest::ColourLibraryReport;

namespace {

// A two-page report (45 cells on the first page, 15 on the second) with a
// header text holding a comma, quotes and accents.
struct ExportFixture : ColourLibraryReport {
    // Builds a 60-cell colour report, adds a memo to PageHeader1, then prepares the pages, so
    // every test exports ready pages. If preparing fails, the constructor throws with the report's
    // Errors text, and the test fails before it starts.
    ExportFixture() : ColourLibraryReport(60)
    {
        auto* header = dynamic_cast<TfrxBand*>(Report.FindObject(QStringLiteral("PageHeader1")));
        auto* note = frxCreateObject<TfrxMemoView>(header, QStringLiteral("Note"));
        // Placed at x = 400 and 300 wide on the right of the header. In the CSV export this places
        // the note between the second and third cell columns, which gives it a column of its own.
        note->SetBounds(400, 10, 300, 20);
        note->Text = QStringLiteral("Café, \"écru\"");
        if (!Report.PrepareReport())
            throw std::runtime_error(Report.Errors.toStdString());
    }
};

// Runs an inline script with python3 -c; the extra arguments arrive as sys.argv[1] and so on. The
// exit status is stored through code only when a pointer is given.
QString Python(const QString& script, const QStringList& args, int* code = nullptr)
{
    return reporttest::Run(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args, code);
}

QByteArray ReadAll(const QString& name)
{
    QFile f(name);
    // Returns an empty array when the file cannot be opened. A missing file therefore simply
    // compares unequal to the expected bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads an ODF package: the first entry's name and method, every part's XML
// parsed, the text of content.xml.
const char* const OdfReader = R"(
import sys, zipfile, xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.argv[1])
first = z.infolist()[0]
print(first.filename, first.compress_type, z.read('mimetype').decode())
assert z.testzip() is None
for n in z.namelist():
    if n.endswith('.xml'):
        ET.fromstring(z.read(n))
root = ET.fromstring(z.read('content.xml'))
print('TEXT', '|'.join(t for t in root.itertext() if t.strip()))
tables = [e for e in root.iter() if e.tag.endswith('}table')]
print('TABLES', len(tables))
print('PICTURES', len([n for n in z.namelist() if n.startswith('Pictures/')]))
)";

} // namespace

TEST(ReportExport, PdfCarriesTextPagesAndMetadata)
{
    testsupport::TempDir dir;
    ExportFixture r;
    // The extension is compared lower-cased.
    const QString pdf = QString::fromStdString(dir.File("report.PDF"));
    QString error;
    ASSERT_TRUE(reports::ExportReportToFile(r.Report, pdf, error)) << error.toStdString();
    // 60 cells at 45 per page give two pages.
    EXPECT_EQ(reporttest::PdfPageCount(pdf), 2);
    const QString text = reporttest::Run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Colour 0001")));
    EXPECT_TRUE(text.contains(QStringLiteral("Colour 0060")));
    EXPECT_TRUE(text.contains(QStringLiteral("Café")));
    const QString meta = reporttest::Run(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), pdf});
    // pdfinfo -meta prints the XMP packet, so both the producer text and the creator entry in
    // rdf:li must be in the metadata.
    EXPECT_TRUE(meta.contains(QStringLiteral("Morvane® PDF export"))) << meta.toStdString();
    EXPECT_TRUE(meta.contains(QStringLiteral("<rdf:li>Morvane®</rdf:li>"))) << meta.toStdString();
}

TEST(ReportExport, UnlistedExtensionExportsNothingWithAMessage)
{
    testsupport::TempDir dir;
    ExportFixture r;
    // Each name has an extension that is not in the list, or no extension at all. The export must
    // refuse it, give a message and create no file.
    for (const char* name : {"report.doc", "report", "report.html", "report.jpeg"}) {
        const QString file = QString::fromStdString(dir.File(name));
        QString error;
        EXPECT_FALSE(reports::ExportReportToFile(r.Report, file, error)) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
        EXPECT_FALSE(QFileInfo::exists(file)) << name;
    }
    // dir.File("") is the folder itself. No file of any kind is left in it, so a refused export
    // leaves no partial or temporary file behind.
    EXPECT_TRUE(QDir(QString::fromStdString(dir.File(""))).entryList(QDir::Files).isEmpty());
}

TEST(ReportExport, FailedExportLeavesTheOldFileAndSaysWhy)
{
    testsupport::TempDir dir;
    ExportFixture r;
    QString error;
    // The target folder does not exist, so the export fails, and the message names the file.
    EXPECT_FALSE(reports::ExportReportToFile(r.Report, QString::fromStdString(dir.File("no/such/folder.txt")), error));
    EXPECT_TRUE(error.contains(QStringLiteral("folder.txt"))) << error.toStdString();
    // Only a complete file replaces the old one: an export from a report
    // that cannot be prepared keeps it.
    const QString file = QString::fromStdString(dir.File("old.csv"));
    // Fills the file with the bytes "old", so the test can see whether a later export touched it.
    testsupport::WriteFile(file.toStdString(), {'o', 'l', 'd'});
    TfrxReport empty;
    empty.AddPage()->SetReport(&empty);
    auto* m = frxCreateObject<TfrxMemoView>(frxCreateObject<TfrxReportTitle>(empty.Pages(0), QStringLiteral("T")),
                                            QStringLiteral("M"));
    // "[1 +]" is an expression that cannot be parsed, so preparing the report fails, and old.csv
    // must keep its three bytes.
    m->Text = QStringLiteral("[1 +]");
    EXPECT_FALSE(reports::ExportReportToFile(empty, file, error));
    EXPECT_EQ(ReadAll(file), QByteArray("old"));
}

TEST(ReportExport, OdfPackagesStartWithTheStoredMimetype)
{
    testsupport::TempDir dir;
    ExportFixture r;
    const struct {
        const char* file;
        const char* mime;
        const char* tables;
    } cases[] = {{"r.odt", "application/vnd.oasis.opendocument.text", "TABLES 0"},
                 {"r.ods", "application/vnd.oasis.opendocument.spreadsheet", "TABLES 2"}};
    for (const auto& c : cases) {
        const QString file = QString::fromStdString(dir.File(c.file));
        QString error;
        ASSERT_TRUE(reports::ExportReportToFile(r.Report, file, error)) << error.toStdString();
        int code = -1;
        // Exit code 0 means the zip opened, testzip found no bad entry, and every .xml part
        // parsed.
        const QString out = Python(QString::fromLatin1(OdfReader), {file}, &code);
        ASSERT_EQ(code, 0) << c.file;
        // The first printed line holds the first entry's name, its compress_type (0 means stored,
        // without compression) and the mimetype text. An ODF package must start with this
        // uncompressed mimetype entry.
        EXPECT_TRUE(out.startsWith(QStringLiteral("mimetype 0 %1\n").arg(QLatin1String(c.mime)))) << out.toStdString();
        // The first entry's data sits at offset 38 (30 + "mimetype").
        EXPECT_EQ(ReadAll(file).mid(38, qsizetype(strlen(c.mime))), QByteArray(c.mime));
        EXPECT_TRUE(out.contains(QStringLiteral("Colour 0001"))) << c.file;
        EXPECT_TRUE(out.contains(QStringLiteral("Colour 0060"))) << c.file;
        EXPECT_TRUE(out.contains(QStringLiteral("Café, \"écru\""))) << c.file;
        EXPECT_TRUE(out.contains(QLatin1String(c.tables))) << out.toStdString();
    }
    // The text document carries the 60 colour tiles as pictures.
    const QString odt = Python(QString::fromLatin1(OdfReader), {QString::fromStdString(dir.File("r.odt"))});
    // Each of the 60 colour tiles becomes one file under Pictures/.
    EXPECT_TRUE(odt.contains(QStringLiteral("PICTURES 60"))) << odt.toStdString();
}

TEST(ReportExport, CsvAndSpreadsheetPlaceTextsInRowsAndColumns)
{
    testsupport::TempDir dir;
    ExportFixture r;
    QString error;
    const QString csv = QString::fromStdString(dir.File("r.csv"));
    ASSERT_TRUE(reports::ExportReportToFile(r.Report, csv, error)) << error.toStdString();
    int code = -1;
    // csv.reader with newline='' handles quoted fields that contain commas and quotes. The rows
    // are dumped as JSON, so the test compares one stable text.
    const QString rows = Python(QStringLiteral("import csv,sys,json\n"
                                               "print(json.dumps(list(csv.reader(open(sys.argv[1], encoding='utf-8', newline='')))))"),
                                {csv}, &code);
    ASSERT_EQ(code, 0);
    // Three cells a row, left to right; the header's second text, between
    // the second and third cell, has a column of its own.
    EXPECT_TRUE(rows.contains(QStringLiteral("[\"Colour 0001\", \"Colour 0002\", \"\", \"Colour 0003\"]")))
        << rows.toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("\"Caf\\u00e9, \\\"\\u00e9cru\\\"\""))) << rows.toStdString();

    const QString xls = QString::fromStdString(dir.File("r.xls"));
    // The .xls file is an XML workbook, so ElementTree parses it with the ss namespace, and no
    // spreadsheet program is needed.
    ASSERT_TRUE(reports::ExportReportToFile(r.Report, xls, error)) << error.toStdString();
    const QString sheets = Python(
        QStringLiteral("import sys, xml.etree.ElementTree as ET\n"
                       "ns={'ss':'urn:schemas-microsoft-com:office:spreadsheet'}\n"
                       "root=ET.parse(sys.argv[1]).getroot()\n"
                       "for ws in root.findall('ss:Worksheet', ns):\n"
                       "  rows=ws.findall('ss:Table/ss:Row', ns)\n"
                       "  print(ws.get('{urn:schemas-microsoft-com:office:spreadsheet}Name'), len(rows),"
                       " '|'.join(d.text for d in ws.iter('{urn:schemas-microsoft-com:office:spreadsheet}Data')))\n"),
        {xls}, &code);
    ASSERT_EQ(code, 0) << sheets.toStdString();
    // The script prints one line per worksheet: its name, its row count and all its Data texts
    // joined with "|". Two lines therefore mean one worksheet per page.
    const QStringList lines = sheets.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << sheets.toStdString();
    // Page 1: the header row, 15 rows of cells, the footer row.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Page 1 17 "))) << lines[0].toStdString();
    // "Colour 0060" is followed directly by "Page 2 of 2", so on the last sheet the footer row
    // comes right after the last cell row.
    EXPECT_TRUE(lines[1].contains(QStringLiteral("Colour 0060|Page 2 of 2"))) << lines[1].toStdString();
}

TEST(ReportExport, TextXmlRtfAndPreparedReportReadBack)
{
    testsupport::TempDir dir;
    ExportFixture r;
    QString error;
    const QString txt = QString::fromStdString(dir.File("r.txt"));
    ASSERT_TRUE(reports::ExportReportToFile(r.Report, txt, error)) << error.toStdString();
    // Pages are separated by form feeds. Exactly two parts means there is no form feed after the
    // last page.
    const QStringList pages = QString::fromUtf8(ReadAll(txt)).split(QLatin1Char('\f'));
    ASSERT_EQ(pages.size(), 2);
    // The three cells of a row share one line and are separated by single spaces.
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Colour 0001 Colour 0002 Colour 0003\n")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Colour 0058 Colour 0059 Colour 0060\n")));
    // On page 1 the header text comes before the first cell; on page 2 the footer comes after the
    // last cell.
    EXPECT_LT(pages[0].indexOf(QStringLiteral("Café")), pages[0].indexOf(QStringLiteral("Colour 0001")));
    EXPECT_GT(pages[1].indexOf(QStringLiteral("Page 2 of 2")), pages[1].indexOf(QStringLiteral("Colour 0060")));

    // Both extensions produce prepared-page XML. It must parse as XML and load back with
    // LoadPreparedPages as two pages.
    for (const char* name : {"r.xml", "r.fp3"}) {
        const QString file = QString::fromStdString(dir.File(name));
        ASSERT_TRUE(reports::ExportReportToFile(r.Report, file, error)) << error.toStdString();
        int code = -1;
        Python(QStringLiteral("import sys, xml.etree.ElementTree as ET; ET.parse(sys.argv[1])"), {file}, &code);
        EXPECT_EQ(code, 0) << name;
        TfrxReport back;
        ASSERT_TRUE(back.LoadPreparedPages(file)) << back.Errors.toStdString();
        EXPECT_EQ(back.PreparedPages.Count(), 2);
    }

    const QString rtf = QString::fromStdString(dir.File("r.rtf"));
    ASSERT_TRUE(reports::ExportReportToFile(r.Report, rtf, error)) << error.toStdString();
    QTextDocument doc;
    // The RTF is parsed back into a QTextDocument with ReadRtf, so the text can be checked without
    // a word processor.
    ASSERT_TRUE(ReadRtf(ReadAll(rtf), doc));
    const QString plain = doc.toPlainText();
    EXPECT_TRUE(plain.contains(QStringLiteral("Colour 0001")));
    EXPECT_TRUE(plain.contains(QStringLiteral("Café, \"écru\"")));
    const QByteArray raw = ReadAll(rtf);
    // The RTF holds one \pngblip picture for each of the 60 colour tiles.
    EXPECT_EQ(raw.count("\\pngblip"), 60);
    // Two pages need only one section break between them, so \sect\sectd appears exactly once.
    EXPECT_EQ(raw.count("\\sect\\sectd"), 1);
}

TEST(ReportExport, PicturesOnePerPageAtTheResolution)
{
    testsupport::TempDir dir;
    ExportFixture r;
    // A4 at 96 dpi: 794 x 1123 pixels.
    for (const char* name : {"p.bmp", "p.jpg", "p.tif", "p.gif"}) {
        const QString first = QString::fromStdString(dir.File(name));
        QString error;
        ASSERT_TRUE(reports::ExportReportToFile(r.Report, first, error)) << error.toStdString();
        QString second = first;
        // The second page goes to a file with "_2" before the extension, so p.bmp gives p_2.bmp,
        // while the first page keeps the chosen name.
        second.insert(second.lastIndexOf(QLatin1Char('.')), QStringLiteral("_2"));
        for (const QString& f : {first, second}) {
            int code = -1;
            const QString id = reporttest::Run(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h\n"), f}, &code);
            EXPECT_EQ(code, 0) << f.toStdString();
            // An A4 page is 210 x 297 mm. 210 / 25.4 × 96 = 793.7, which rounds to 794, and 297 /
            // 25.4 × 96 = 1122.5, which rounds to 1123.
            EXPECT_EQ(id.trimmed(), QStringLiteral("794 1123")) << f.toStdString();
        }
        QString third = first;
        third.insert(third.lastIndexOf(QLatin1Char('.')), QStringLiteral("_3"));
        // No "_3" file exists, so the two pages give exactly two pictures.
        EXPECT_FALSE(QFileInfo::exists(third));
    }
    int code = -1;
    const QString tiff = reporttest::Run(QStringLiteral("tiffinfo"), {QString::fromStdString(dir.File("p.tif"))}, &code);
    EXPECT_EQ(code, 0);
    // The TIFF also records the 96 dpi resolution, not just the pixel size.
    EXPECT_TRUE(tiff.contains(QStringLiteral("Resolution: 96, 96 pixels/inch"))) << tiff.toStdString();

    // A higher resolution through the filter itself.
    TfrxBMPExport bmp;
    // The size follows from the page in millimetres, not from doubling 794 x 1123. 210 / 25.4 ×
    // 192 = 1587.4, giving 1587, and 297 / 25.4 × 192 = 2244.9, giving 2245.
    bmp.Resolution = 192;
    bmp.FileName = QString::fromStdString(dir.File("big.bmp"));
    ASSERT_TRUE(bmp.Export(r.Report)) << bmp.Errors.toStdString();
    const QString id = reporttest::Run(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h"), bmp.FileName});
    EXPECT_EQ(id.trimmed(), QStringLiteral("1587 2245"));
}

TEST(ReportExport, HtmlPlacesPageBlocksWithPngPicturesBeside)
{
    testsupport::TempDir dir;
    ExportFixture r;
    const QString htm = QString::fromStdString(dir.File("r.htm"));
    QString error;
    ASSERT_TRUE(reports::ExportReportToFile(r.Report, htm, error)) << error.toStdString();
    int code = -1;
    // The parser counts div elements of class "page", collects every img src, and joins the
    // non-blank text runs with "|".
    const QString out = Python(
        QStringLiteral("import sys, html.parser\n"
                       "class P(html.parser.HTMLParser):\n"
                       "  pages=0; imgs=[]; text=''\n"
                       "  def handle_starttag(s, t, a):\n"
                       "    a=dict(a)\n"
                       "    if t=='div' and a.get('class')=='page': s.pages+=1\n"
                       "    if t=='img': s.imgs.append(a['src'])\n"
                       "  def handle_data(s, d):\n"
                       "    if d.strip(): s.text+=d.replace('\\n', ' ')+'|'\n"
                       "p=P(); p.feed(open(sys.argv[1], encoding='utf-8').read())\n"
                       "print(p.pages, len(p.imgs)); print(p.imgs[0]); print(p.text)\n"),
        {htm}, &code);
    ASSERT_EQ(code, 0);
    const QStringList lines = out.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3);
    // Two page blocks and 60 images, one image per colour tile.
    EXPECT_EQ(lines[0], QStringLiteral("2 60"));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("Café, \"écru\"")));
    // The image src is relative to the HTML file's folder, so it is joined to the temp folder
    // before pngcheck checks the first picture.
    const QString png = QString::fromStdString(dir.File(lines[1].toStdString()));
    reporttest::Run(QStringLiteral("pngcheck"), {png}, &code);
    EXPECT_EQ(code, 0) << png.toStdString();
}

TEST(ReportExport, DialogOffersTheListedFormats)
{
    QFileDialog d;
    reports::SetupExportDialog(d);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Exporter l'impression"));
    // The dialog appends this suffix when the user types a name without an extension.
    EXPECT_EQ(d.defaultSuffix(), QStringLiteral("pdf"));
    const QStringList filters = d.nameFilters();
    // The dialog offers fourteen filters in a fixed order: PDF first and the prepared report last.
    ASSERT_EQ(filters.size(), 14);
    EXPECT_EQ(filters.first(), QStringLiteral("Adobe PDF (*.pdf)"));
    EXPECT_EQ(filters.last(), QStringLiteral("Prepared Report (*.fp3)"));
}

namespace fake {
// Stand-ins named as the two symbol objects of the report run.
class TfrxEntretienView : public frx::TfrxView {
public:
    FRX_COMPONENT(TfrxEntretienView)
};
class Tfrx_PerformanceCodeView : public frx::TfrxView {
public:
    FRX_COMPONENT(Tfrx_PerformanceCodeView)
};
} // namespace fake

TEST(ReportExport, SymbolObjectsShowTheirNoticeOnceWhenInserted)
{
    platform::TScopedScriptedDialogs dialogs;
    TDM dm;
    fake::TfrxEntretienView care;
    fake::Tfrx_PerformanceCodeView code;
    TfrxMemoView memo;
    // Inserting an ordinary memo shows no notice.
    dm.frxDesigner1InsertObject(&memo);
    EXPECT_TRUE(dialogs.messages.empty());
    // The first symbol class brings one notice with its own text.
    dm.frxDesigner1InsertObject(&care);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "THE CARE SYMBOLS ARE REGISTERED TRADEMARKS AND THE PROPERTY OF GINETEX.\n"
                                        "You should contact GINETEX to have the right to use these symbols");
    // The second symbol class brings a second notice, which names a different owner than the
    // first.
    dm.frxDesigner1InsertObject(&code);
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].text,
              "THE CARE SYMBOLS ARE REGISTERED TRADEMARKS AND THE PROPERTY OF PREMIERE VISION.\n"
              "You should contact PREMIERE VISION to have the right to use these symbols");
}

TEST(ReportExport, DoExportRunsTheDialogAndExportsTheDataModuleReport)
{
    platform::TScopedScriptedDialogs dialogs;
    testsupport::TempDir dir;
    ExportFixture r;
    TDM dm;
    // DoExport works through the global DM, so the local data module is put in its place and the
    // old pointer is restored at the end.
    TDM* saved = DM;
    DM = &dm;
    dm.frxReport1 = &r.Report;
    // RunExportDialog is a replaceable function. The lambda returns chosen by reference, so each
    // change to chosen steers the next export.
    const auto savedRun = reports::RunExportDialog;
    // The mixed-case ".Csv" is accepted, because the extension is compared lower-cased.
    QString chosen = QString::fromStdString(dir.File("out.Csv"));
    reports::RunExportDialog = [&] { return chosen; };
    dm.DoExport(0);
    EXPECT_TRUE(QFileInfo::exists(chosen));
    EXPECT_TRUE(dialogs.messages.empty());
    chosen = QString::fromStdString(dir.File("out.doc"));
    // ".doc" is not a listed format. No file is written, and the single message names the
    // extension.
    dm.DoExport(0);
    EXPECT_FALSE(QFileInfo::exists(chosen));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].text.find("doc"), std::string::npos);
    // Cancelled: nothing.
    chosen.clear();
    dm.DoExport(0);
    EXPECT_EQ(dialogs.messages.size(), 1u);
    // The preview's button runs the same.
    reports::InstallExportButtons(r.Report);
    chosen = QString::fromStdString(dir.File("preview.txt"));
    r.Report.OnExport(r.Report);
    EXPECT_TRUE(QFileInfo::exists(chosen));
    reports::RunExportDialog = savedRun;
    // Cleared before dm goes away, so dm keeps no pointer to the fixture's report.
    dm.frxReport1 = nullptr;
    DM = saved;
}
