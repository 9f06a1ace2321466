/*
 * Builds three engine reports in code: the colour library, the 7 x 7 gradient chart and the
 * multi-instrument search. It also holds the commands that show them. Each report class lays out
 * an A4 page in its constructor, with a page header, a master band over a user dataset, a
 * stretched picture and memos, and it routes the engine's begin-doc, before-print, get-value and
 * end-doc events to its own methods. Prepare stores the records and sets the dataset's record
 * count, then calls PrepareReport. During that call, before-print paints each swatch as a tile
 * converted through the printer profile, and get-value resolves the bracketed names for the
 * current record. Begin-doc adds the footer and resets the flag that loads the printer profile
 * once per document.
 */
#include "reports/ColorLibraryReports.h"

#include "reports/ChoixImpF.h"
#include "reports/designer/frxDesigner.h"

#include "colour/CMProfile.h"
#include "colour/ColorLib.h"
#include "data/DM.h"
#include "data/DataModule.h"
#include "data/LabChart.h"
#include "data/Settings.h"
#include "platform/Dialogs.h"
#include "platform/Folders.h"
#include "reports/PrintLayer.h"
#include "reports/engine/frxRegistry.h"

#include <QColor>
#include <QImage>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace reports {

// When set, Show hands the prepared report here instead of opening the preview.
std::function<void(frx::TfrxReport&)> ColorReportOutput;

namespace {

constexpr double Mm = frx::UnitsPerMm;

// NaN and values of 0 or below give 0, and values of 255 or above give 255. The rest round to the
// nearest integer under the current rounding mode, so with ties to even 127.5 gives 128.
uint8_t ClampedByte(long double X)
{
    if (!(X > 0))
        return 0;
    if (X >= 255)
        return 255;
    return uint8_t(std::llrint(X));
}

// Writes Value with at most Digits significant digits. A non-finite value or "-0" becomes "0", and
// an exponent is rewritten without its plus sign and leading zeros: "1.5e-07" becomes "1.5E-7" and
// "1e+20" becomes "1E20".
std::string General(double Value, int Digits)
{
    if (!std::isfinite(Value))
        return "0";
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, Value, std::chars_format::general, Digits);
    std::string s(text, r.ptr);
    const auto e = s.find('e');
    if (e != std::string::npos) {
        std::string exponent = s.substr(e + 1);
        const bool negative = !exponent.empty() && exponent[0] == '-';
        if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+'))
            exponent.erase(exponent.begin());
        while (exponent.size() > 1 && exponent[0] == '0')
            exponent.erase(exponent.begin());
        s = s.substr(0, e) + "E" + (negative ? "-" : "") + exponent;
    }
    return s == "-0" ? "0" : s;
}

// Fixed format: rounded to 3 significant digits, written with 2 decimals.
std::string Fixed2(double Value)
{
    if (!std::isfinite(Value))
        Value = 0;
    // Rounds through General before printing: 12.345 goes through "12.3" to "12.30", 1234.5 goes
    // through "1.23E3" to "1230.00", and -0.001 prints as "-0.00", which the line after the call
    // turns into "0.00".
    const double rounded = std::stod(General(Value, 3));
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", rounded);
    std::string s = text;
    return s == "-0.00" ? "0.00" : s;
}

// A 10 x 10 tile of one colour. The picture views are stretched without keeping the aspect ratio,
// so the tile fills the whole swatch.
QImage Tile(uint8_t R, uint8_t G, uint8_t B)
{
    QImage tile(10, 10, QImage::Format_RGB32);
    tile.fill(QColor(R, G, B));
    return tile;
}

// Creates the object under Parent with the given name, then sets its left, top, width and height
// in report units.
template <class T> T* Add(frx::TfrxComponent* Parent, const QString& Name, double L, double T_, double W, double H)
{
    T* o = frx::frxCreateObject<T>(Parent, Name);
    o->SetBounds(L, T_, W, H);
    return o;
}

// Every text of these layouts is Arial without word wrap. The size defaults to 10 points, not
// bold.
frx::TfrxMemoView* Memo(frx::TfrxComponent* Parent, const QString& Name, const QString& Text, double L, double T,
                        double W, double H, double Points = 10, bool Bold = false)
{
    auto* m = Add<frx::TfrxMemoView>(Parent, Name, L, T, W, H);
    m->Text = Text;
    m->Font = frx::MakeFont("Arial", Points, Bold);
    m->WordWrap = false;
    return m;
}

// The page header of both reports: the title, a caption with its value, the
// date and the time, and a rule under them.
void AddPageHeader(frx::TfrxReportPage* Page, const QString& Title, const QString& Caption, const QString& Value)
{
    const double width = Page->PrintableWidth();
    auto* header = Add<frx::TfrxPageHeader>(Page, "PageHeader1", 0, 0, width, 90);
    // The title spans the printable width, centred, at 16 points bold. The caption and its value
    // sit at 38, the date and time at 60, and a rule at 84 inside the 90-high band.
    Memo(header, "Memo1", Title, 0, 0, width, 30, 16, true)->HAlign = frx::haCenter;
    Memo(header, "Memo2", Caption, 0, 38, 110, 20);
    // Value is a bracketed name such as "[nomfichier]" or "[CodeCoul]", which the report's
    // get-value handler resolves.
    Memo(header, "Memo3", Value, 110, 38, width - 110, 20);
    Memo(header, "Memo4", "Date :", 0, 60, 50, 20);
    Memo(header, "Memo5", "[DATE]", 50, 60, 150, 20);
    Memo(header, "Memo6", "Time :", 220, 60, 50, 20);
    Memo(header, "Memo7", "[TIME]", 270, 60, 150, 20);
    auto* rule = Add<frx::TfrxLineView>(header, "Line1", 0, 84, width, 0);
    rule->Frame.Typ = frx::ftTop;
}

// The printer profile of the current printer, once per document.
void LoadPrinterProfileOnce(bool& Ready)
{
    // Ready is the report's own flag, reset at begin and end of document. It is set even without a
    // data module, so loading is never retried within the document.
    if (Ready)
        return;
    if (DM)
        DM->LoadPrinterProfile();
    Ready = true;
}

void SetPendingOutput()
{
    // Names a new spool file for the next print job when the printing server is on. Otherwise it
    // empties the name.
    PendingPrintOutput = data::UsePrintingServer ? MakeTempPrintName() : std::string();
}

void Show(QWidget* Parent, frx::TfrxReport& Report, bool Prepared)
{
    // A report that could not be prepared shows its errors in a message box, and no preview opens.
    if (!Prepared) {
        platform::Dialogs().MessageBox(Report.Errors.toStdString(), "Vexo-Yarn", platform::mkError, platform::mbOK);
        return;
    }
    if (ColorReportOutput)
        ColorReportOutput(Report);
    else
        Report.ShowReport(Parent, true);
}

// The A4 page of the library reports: the header with the library's file
// name, and a master band of three columns over "ColorXDataset" holding a
// framed, stretched swatch at its left. The band is returned for its texts.
frx::TfrxMasterData* AddSwatchPage(frx::TfrxReport& Report, double BandHeight, const char* SwatchName,
                                   double SwatchHeight)
{
    // A4 paper, 210 by 297. The band starts at 100, below the 90-high page header, and holds three
    // columns 222 wide. Its swatch sits at the left, 56 wide, with the height each report asks
    // for.
    frx::TfrxReportPage* page = Report.AddPage();
    page->PaperWidth = 210;
    page->PaperHeight = 297;
    AddPageHeader(page, "Gamme de coloris", "Nom du fichier :", "[nomfichier]");
    auto* band = Add<frx::TfrxMasterData>(page, "MasterData1", 0, 100, page->PrintableWidth(), BandHeight);
    band->DataSetName = "ColorXDataset";
    band->Columns = 3;
    band->ColumnWidth = 222;
    auto* swatch = Add<frx::TfrxPictureView>(band, SwatchName, 2, 4, 56, SwatchHeight);
    swatch->KeepAspectRatio = false;
    swatch->Stretched = true;
    swatch->Frame.Typ = frx::ftLeft | frx::ftRight | frx::ftTop | frx::ftBottom;
    return band;
}

// The swatch of the master band about to print, emptied, with the printer's
// profile loaded once per document; null for every other object.
frx::TfrxPictureView* SwatchToFill(frx::TfrxComponent* Sender, bool& ReportPrinterReady)
{
    // Only picture views inside the band named "MasterData1" count as swatches. Every other object
    // gets null and is left as it was laid out.
    auto* picture = dynamic_cast<frx::TfrxPictureView*>(Sender);
    if (!picture || !picture->Band() || picture->Band()->Name != "MasterData1")
        return nullptr;
    LoadPrinterProfileOnce(ReportPrinterReady);
    // Emptied before the caller looks up the record, so a record left without a tile (no colour,
    // no profile) shows no earlier tile.
    picture->Picture.Clear();
    return picture;
}

} // namespace

// ---- footer ---------------------------------------------------------------------------------

void AddColorReportFooter(frx::TfrxReport& Report, const QString& ProductName)
{
    // While the no-advertisement marker file exists, no footer is added.
    if (!data::NoAdvertisementMarker.empty() && platform::FileExists(data::NoAdvertisementMarker))
        return;
    // Once per report, however often it is prepared.
    for (int p = 0; p < Report.PagesCount(); ++p)
        if (Report.Pages(p)->FindObject(QString("FooterMemo%1a").arg(p + 1)))
            return;
    // The first page-footer band of the whole report, searched page by page.
    frx::TfrxPageFooter* first = nullptr;
    for (int p = 0; p < Report.PagesCount() && !first; ++p)
        for (frx::TfrxBand* b : Report.Pages(p)->Bands())
            if ((first = dynamic_cast<frx::TfrxPageFooter*>(b)))
                break;
    for (int p = 0; p < Report.PagesCount(); ++p) {
        frx::TfrxReportPage* page = Report.Pages(p);
        // On the page that holds the first footer, that footer is used. Any other page uses its
        // own first page footer, or gets a new one.
        frx::TfrxPageFooter* footer = first && first->Page() == page ? first : nullptr;
        if (!footer)
            for (frx::TfrxBand* b : page->Bands())
                if ((footer = dynamic_cast<frx::TfrxPageFooter*>(b)))
                    break;
        if (!footer)
            footer = Add<frx::TfrxPageFooter>(page, QString("PageFooter%1").arg(p + 1), 0, 0, page->PrintableWidth(),
                                              22);
        // Raised to 22 so that the 18-high texts placed at 2 fit inside the band.
        if (footer->Height < 22)
            footer->Height = 22;
        const double width = page->PrintableWidth();
        // The link and its separator are added only when the web address has text.
        const bool linked = *ColorReportWebAddress != 0;
        // Named by 1-based page number. The check above looks for these names, which keeps a
        // second preparation from adding the footer again.
        auto* centre = Memo(footer, QString("FooterMemo%1a").arg(p + 1),
                            "Printed with " + ProductName + (linked ? QString("  -  ") + ColorReportWebAddress : QString()),
                            0, 2, width, 18, 8);
        centre->HAlign = frx::haCenter;
        centre->Color = Qt::white;
        if (linked)
            centre->URL = QString("https://") + ColorReportWebAddress;
        // The page count sits in a 200-wide memo at the right edge, and the date and time in a
        // 200-wide memo at the left.
        Memo(footer, QString("FooterMemo%1b").arg(p + 1), "Page [PAGE#] of [TOTALPAGES#]", width - 200, 2, 200, 18, 8)
            ->HAlign = frx::haRight;
        Memo(footer, QString("FooterMemo%1c").arg(p + 1), "[DATE] - [TIME]", 0, 2, 200, 18, 8)->HAlign = frx::haLeft;
    }
}

// ---- library report -------------------------------------------------------------------------

TColorLibraryReport::TColorLibraryReport()
{
    frxReport1.Name = "frxReport1";
    frxReport1.ReportTitle = "Gamme de coloris";
    ColorXDataset.UserName = "ColorXDataset";
    // The dataset is registered under the name the band's DataSetName refers to.
    frxReport1.AddDataSet(&ColorXDataset);
    frx::TfrxMasterData* band = AddSwatchPage(frxReport1, 34, "ColorChart1", 26);
    // The colour's name sits to the right of the 26-high swatch, inside a 34-high band.
    Memo(band, "Memo8", "[Cell]", 62, 8, 156, 20);

    // The handlers capture this. The class cannot be copied, which keeps that pointer tied to the
    // one object.
    frxReport1.OnBeginDoc = [this] { frxReport1BeginDoc(); };
    frxReport1.OnBeforePrint = [this](frx::TfrxComponent* c) { frxReport1BeforePrint(c); };
    frxReport1.OnGetValue = [this](const QString& n, QVariant& v) { frxReport1GetValue(n, v); };
    frxReport1.OnEndDoc = [this] { frxReport1EndDoc(); };
}

bool TColorLibraryReport::Prepare(const std::vector<int>& Indices)
{
    PrintIndices = Indices;
    // The record count is the selection's size, or the whole library's size when nothing is
    // selected.
    ColorXDataset.RangeEndCount = PrintIndices.empty() ? int(data::ColorLibrary.size()) : int(PrintIndices.size());
    return frxReport1.PrepareReport();
}

const colour::TColorLib* TColorLibraryReport::CurrentColor() const
{
    // With a selection, the record number indexes the selection: for Indices {4, 9}, record 1 is
    // library colour 9. Any number outside the selection or the library gives null.
    const int n = ColorXDataset.RecNo();
    int i = n;
    if (!PrintIndices.empty())
        i = n >= 0 && size_t(n) < PrintIndices.size() ? PrintIndices[size_t(n)] : -1;
    if (i < 0 || size_t(i) >= data::ColorLibrary.size())
        return nullptr;
    return data::ColorLibrary[size_t(i)].get();
}

void TColorLibraryReport::frxReport1BeginDoc()
{
    // Reset for each document, so the printer profile loads once for each one.
    ReportPrinterReady = false;
    AddColorReportFooter(frxReport1, ColorReportProduct);
}

void TColorLibraryReport::frxReport1BeforePrint(frx::TfrxComponent* Sender)
{
    frx::TfrxPictureView* picture = SwatchToFill(Sender, ReportPrinterReady);
    if (!picture)
        return;
    const colour::TColorLib* c = CurrentColor();
    // With no colour or no printer profile, the swatch stays empty.
    if (!c || !data::PrinterProfile)
        return;
    uint8_t r = 0, g = 0, b = 0;
    data::PrinterProfile->LabToRGB(float(c->L), float(c->A), float(c->B), r, g, b);
    picture->Picture.SetBitmap(Tile(r, g, b));
}

void TColorLibraryReport::frxReport1GetValue(const QString& VarName, QVariant& Value)
{
    const QString name = VarName.toLower();
    if (name == "nomfichier") {
        // Only the file name of the library, without its folder. This name does not depend on the
        // current record.
        Value = QString::fromStdString(std::filesystem::path(data::ColorLibraryFile).filename().string());
        return;
    }
    const colour::TColorLib* c = CurrentColor();
    // Names are compared in lower case, so "[Cell]" and "[CodeCoul]" match. An unknown name, or
    // "codecoul" without a record, leaves Value untouched.
    if (name == "cell")
        Value = c ? QString::fromStdString(c->Name) : QString();
    else if (name == "codecoul" && c)
        Value = QString::fromStdString("L : " + General(double(c->L), 15) + " a : " + General(double(c->A), 15) +
                                       " b : " + General(double(c->B), 15));
}

void TColorLibraryReport::frxReport1EndDoc()
{
    // The selection lasts for one document only.
    PrintIndices.clear();
    ReportPrinterReady = false;
}

// ---- gradient report ------------------------------------------------------------------------

TColorGradientReport::TColorGradientReport()
{
    frxReport2.Name = "frxReport2";
    frxReport2.ReportTitle = "Tableau de dégradés";
    GradientXDataset.UserName = "GradientXDataset";
    frxReport2.AddDataSet(&GradientXDataset);
    frx::TfrxReportPage* page = frxReport2.AddPage();
    page->PaperWidth = 210;
    page->PaperHeight = 297;
    AddPageHeader(page, "Tableau de dégradés", "Coloris de base :", "[CodeCoul]");
    // A 112-high band of 7 columns 95 wide: its 49 records make 7 rows of 7 tiles. Each tile is 80
    // x 84, with its 7-point label centred under it.
    auto* band = Add<frx::TfrxMasterData>(page, "MasterData1", 0, 100, page->PrintableWidth(), 112);
    band->DataSetName = "GradientXDataset";
    band->Columns = 7;
    band->ColumnWidth = 95;
    auto* picture = Add<frx::TfrxPictureView>(band, "Picture1", 6, 2, 80, 84);
    picture->KeepAspectRatio = false;
    picture->Stretched = true;
    auto* memo = Memo(band, "Memo8", "[Cell]", 0, 88, 92, 18, 7);
    memo->HAlign = frx::haCenter;

    frxReport2.OnBeginDoc = [this] { frxReport2BeginDoc(); };
    frxReport2.OnBeforePrint = [this](frx::TfrxComponent* c) { frxReport2BeforePrint(c); };
    frxReport2.OnGetValue = [this](const QString& n, QVariant& v) { frxReport2GetValue(n, v); };
    frxReport2.OnEndDoc = [this] { frxReport2EndDoc(); };
}

bool TColorGradientReport::Prepare(const std::array<TGradientReportCell, 49>& Cells, long double L, long double A,
                                   long double B)
{
    GradientCells = Cells;
    BaseL = L;
    BaseA = A;
    BaseB = B;
    // Always 49 records, one for each cell.
    GradientXDataset.RangeEndCount = 49;
    return frxReport2.PrepareReport();
}

void TColorGradientReport::frxReport2BeginDoc()
{
    ReportPrinterReady = false;
    AddColorReportFooter(frxReport2, ColorReportProduct);
}

void TColorGradientReport::frxReport2BeforePrint(frx::TfrxComponent* Sender)
{
    // Unlike the other two reports, every picture view is taken as the cell's tile, with no check
    // of its band and no emptying first.
    auto* picture = dynamic_cast<frx::TfrxPictureView*>(Sender);
    if (!picture)
        return;
    LoadPrinterProfileOnce(ReportPrinterReady);
    const int n = GradientXDataset.RecNo();
    // A record number outside 0 to 48, or a missing profile, leaves the picture as it is.
    if (n < 0 || n >= 49 || !data::PrinterProfile)
        return;
    const TGradientReportCell& c = GradientCells[size_t(n)];
    uint8_t r = 0, g = 0, b = 0;
    // L is scaled by 2.55, and a and b are moved up by 128, each clamped to a byte. L 50, a -20
    // and b 10 give 128, 108 and 138.
    data::PrinterProfile->LabBytesToRGB(ClampedByte(c.L * 2.55L), ClampedByte(c.A + 128), ClampedByte(c.B + 128), r,
                                        g, b);
    picture->Picture.SetBitmap(Tile(r, g, b));
}

void TColorGradientReport::frxReport2GetValue(const QString& VarName, QVariant& Value)
{
    const QString name = VarName.toLower();
    const int n = GradientXDataset.RecNo();
    if (name == "cell")
        Value = n >= 0 && n < 49 ? QString::fromStdString(GradientCells[size_t(n)].Text) : QString();
    else if (name == "codecoul")
        Value = QString::fromStdString("L : " + Fixed2(double(BaseL)) + " a : " + Fixed2(double(BaseA)) +
                                       " b : " + Fixed2(double(BaseB)));
}

void TColorGradientReport::frxReport2EndDoc() { ReportPrinterReady = false; }

// ---- multi-instrument search report ---------------------------------------------------------

TQTXFinderReport::TQTXFinderReport()
{
    frxReport1.Name = "frxReport1";
    frxReport1.ReportTitle = "Gamme de coloris";
    ColorXDataset.UserName = "ColorXDataset";
    frxReport1.AddDataSet(&ColorXDataset);
    // A 52-high band with a 40-high swatch. The name sits at 4, and the colour difference on a
    // second line at 26, in 9 points.
    frx::TfrxMasterData* band = AddSwatchPage(frxReport1, 52, "Picture1", 40);
    Memo(band, "Memo8", "[Cell]", 62, 4, 156, 20);
    Memo(band, "Memo9", "DeltaE :", 62, 26, 60, 18, 9);
    Memo(band, "Memo10", "[DeltaE]", 122, 26, 96, 18, 9);

    frxReport1.OnBeginDoc = [this] { frxReport1BeginDoc(); };
    frxReport1.OnBeforePrint = [this](frx::TfrxComponent* c) { frxReport1BeforePrint(c); };
    frxReport1.OnGetValue = [this](const QString& n, QVariant& v) { frxReport1GetValue(n, v); };
    frxReport1.OnEndDoc = [this] { frxReport1EndDoc(); };
}

bool TQTXFinderReport::Prepare(const std::vector<TQTXReportRecord>& Records_, const std::string& ReferenceFile_)
{
    Records = Records_;
    ReferenceFile = ReferenceFile_;
    // One record for each given colour.
    ColorXDataset.RangeEndCount = int(Records.size());
    return frxReport1.PrepareReport();
}

const TQTXReportRecord* TQTXFinderReport::CurrentRecord() const
{
    const int n = ColorXDataset.RecNo();
    return n >= 0 && size_t(n) < Records.size() ? &Records[size_t(n)] : nullptr;
}

void TQTXFinderReport::frxReport1BeginDoc()
{
    ReportPrinterReady = false;
    AddColorReportFooter(frxReport1, ColorReportProduct);
}

void TQTXFinderReport::frxReport1BeforePrint(frx::TfrxComponent* Sender)
{
    frx::TfrxPictureView* picture = SwatchToFill(Sender, ReportPrinterReady);
    if (!picture)
        return;
    const TQTXReportRecord* c = CurrentRecord();
    if (!c || !data::PrinterProfile)
        return;
    uint8_t r = 0, g = 0, b = 0;
    // Same byte conversion as the gradient report, through the profile's byte entry.
    data::PrinterProfile->LabBytesToRGB(ClampedByte(c->L * 2.55L), ClampedByte(c->A + 128), ClampedByte(c->B + 128),
                                        r, g, b);
    picture->Picture.SetBitmap(Tile(r, g, b));
}

void TQTXFinderReport::frxReport1GetValue(const QString& VarName, QVariant& Value)
{
    const QString name = VarName.toLower();
    if (name == "nomfichier") {
        // Only the file name of the reference library, not its folder.
        Value = QString::fromStdString(std::filesystem::path(ReferenceFile).filename().string());
        return;
    }
    const TQTXReportRecord* c = CurrentRecord();
    if (name == "cell")
        Value = c ? QString::fromStdString(c->Name) : QString();
    else if (name == "codecoul" && c)
        Value = QString::fromStdString("L : " + General(double(c->L), 15) + " a : " + General(double(c->A), 15) +
                                       " b : " + General(double(c->B), 15));
    else if (name == "deltae")
        Value = c ? QString::fromStdString(c->DeltaE) : QString();
}

void TQTXFinderReport::frxReport1EndDoc() { ReportPrinterReady = false; }

// ---- the picker's commands ------------------------------------------------------------------

void PrintColorLibraryReport(QWidget* Parent, const std::vector<int>& Indices)
{
    // An empty library shows neither the chooser nor a report.
    if (data::ColorLibrary.empty())
        return;
    TColorLibraryReport report;
    // A saved template takes the place of the built-in layout when chosen.
    ChooseReportTemplate(Parent, [&report](const QString& File, QString& Error) {
        if (report.frxReport1.LoadFromFile(File))
            return true;
        Error = report.frxReport1.Errors;
        return false;
    });
    // The spool name is set before preparation and preview, for the job the preview prints.
    SetPendingOutput();
    Show(Parent, report.frxReport1, report.Prepare(Indices));
}

void CustomizeColorLibraryReport(QWidget* Parent)
{
    TColorLibraryReport report;
    // The records of the whole library, for the designer's preview.
    report.ColorXDataset.RangeEndCount = int(data::ColorLibrary.size());
    // The program's default designer, or a local one when there is none. The unique_ptr keeps the
    // local one alive until DesignReport returns.
    frx::TfrxDesigner* designer = frx::TfrxDesigner::Default();
    std::unique_ptr<frx::TfrxDesigner> own;
    if (!designer) {
        own = std::make_unique<frx::TfrxDesigner>();
        designer = own.get();
    }
    const QString folder = QString::fromStdString(data::PrinterFolder);
    // The designer opens and saves templates in the printer folder.
    designer->OpenDir = folder;
    designer->SaveDir = folder;
    frx::DesignReport(report.frxReport1, Parent);
}

void PrintColorGradientReport(QWidget* Parent, const std::array<TGradientReportCell, 49>& Cells, long double L,
                              long double A, long double B)
{
    // Unlike the library report, there is no template chooser: the built-in layout always prints.
    SetPendingOutput();
    TColorGradientReport report;
    Show(Parent, report.frxReport2, report.Prepare(Cells, L, A, B));
}

void PrintQTXFinderReport(QWidget* Parent, const std::vector<TQTXReportRecord>& Records,
                          const std::string& ReferenceFile)
{
    // Without records, no report is made and no spool name is set.
    if (Records.empty())
        return;
    SetPendingOutput();
    TQTXFinderReport report;
    Show(Parent, report.frxReport1, report.Prepare(Records, ReferenceFile));
}

} // namespace reports
