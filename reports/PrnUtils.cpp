/*
 * Prints simulation pictures on the program's shared printer and holds the page arithmetic they
 * use. DeviceCapsOf reads the printer's paper and printable page in device pixels. GetPageMetrics
 * turns these into one margin used on all four sides, a usable area and an origin. The print
 * routines place the picture in that area: into the print area, centred and scaled to fit, tiled
 * over a page grid, or as bands from a bitmap in memory with a cancel window. Each routine begins
 * its job through BeginPrintJob and sets pixel replication and band output first;
 * InstallSimulationPrinting registers the routines as the simulation's hooks.
 */
#include "reports/PrnUtils.h"

#include "data/DataModule.h"
#include "data/FabricFile.h"
#include "data/FabricModel.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "platform/Dialogs.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "platform/PasMath.h"
#include "platform/TempFiles.h"
#include "reports/DibPrinter.h"
#include "reports/FRx_Simul.h"
#include "reports/PrintLayer.h"
#include "reports/selimpf.h"
#include "resources/Messages.h"
#include "simulation/PrintOutputs.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unistd.h>

namespace reports {

namespace {

std::string Text(const char* Id) { return resources::MessageText(PrintingMessageTable, Id); }
std::string Ids(const char* Id) { return data::TextById(Id); }

// The document titles and the footer's maker. No web address is published
// for the maker yet: until one is, the footer ends with the product's name.
constexpr const char* SimulationDocTitle = "Simulation made with JQ-Weave Corvalium";
constexpr const char* BandedDocTitle = "JQ-Weave Corvalium";
constexpr const char* MakerWebAddress = "";

// Deletes the named file when the holder leaves scope, on every return and on exceptions; an empty
// name deletes nothing.
struct TRemoveFile {
    std::string Name;
    ~TRemoveFile()
    {
        if (!Name.empty())
            ::unlink(Name.c_str());
    }
};

bool AskYesNo(const std::string& Question)
{
    return platform::Dialogs().MessageBox(Question, "", platform::mkQuestion, platform::mbYesNo) ==
           platform::idYes;
}

// The four "Printer Settings" keys of "Vexo.ini", applied as
// ApplyPrintOptimizations does (the thread count stays).
void ApplyIniPrintSettings()
{
    // Each flag is true only for the exact text "True"; a missing key reads as "False", and a
    // missing compression rate as 1.
    const platform::TIniFile ini(platform::PathJoin(data::SettingsFolder, data::SettingsFileName));
    auto flag = [&](const char* Key) { return ini.ReadString("Printer Settings", Key, "False") == "True"; };
    DisableOptimizations = flag("Desactivate optimizations");
    WindowsReduction = flag("Windows Reduction");
    PrinterCompression = flag("Printer Compression");
    CompressionRate = ini.ReadInteger("Printer Settings", "Compression Rate", 1);
    // ApplyPrintOptimizations also sets PrintThreadCount from data::ThreadCount, so the current
    // count is saved before the call and put back after it.
    const int32_t threads = PrintThreadCount;
    ApplyPrintOptimizations();
    PrintThreadCount = threads;
}

// The painter counts from the paper's top-left corner.
void CountFromPaperCorner(QPainter& Painter, const TPageMetrics& M)
{
    // A Qt printer's painter starts at the printable area's corner. Shifting back by the physical
    // offset makes 0,0 the paper's corner, which the print area is measured from.
    Painter.translate(-M.PhysOffsetX, -M.PhysOffsetY);
}

// Opens the print job of a simulation picture: a picture that is not all
// there is never half printed, and a printer that cannot start says so.
bool StartSimulationJob(const std::string& FileName, QPrinter& printer, QPainter& painter)
{
    TBandFileInfo info;
    std::string error;
    // The band file is checked before any job begins, so a faulty file leaves no document;
    // CheckBandFile's own error text is shown.
    if (!CheckBandFile(FileName, info, error)) {
        data::ShowMsg(error);
        return false;
    }
    ApplyPrintOptimizations();
    // The document name is set before the job begins, because beginning the job hands the document
    // to the printing system.
    printer.setDocName(SimulationDocTitle);
    if (!BeginPrintJob(painter, printer)) {
        data::ShowMsg(Ids("IDS_1414"));
        return false;
    }
    return true;
}

} // namespace

// One script for the whole run. Functions left empty mean the real windows and dialogs are used.
TSimulationPrintScript& SimulationPrintScript()
{
    static TSimulationPrintScript script;
    return script;
}

// ---- page metrics ---------------------------------------------------------------

TDeviceCaps DeviceCapsOf(const QPrinter& Printer)
{
    // Paper is the whole sheet and page the printable part, both in device pixels; the offset is
    // where the printable part starts on the sheet. For paper 4960 wide and a page from 100 to
    // 4860: HorzRes 4760, PhysOffsetX 100.
    TDeviceCaps c;
    const QRectF paper = Printer.paperRect(QPrinter::DevicePixel);
    const QRectF page = Printer.pageRect(QPrinter::DevicePixel);
    c.PhysWidth = int32_t(std::lround(paper.width()));
    c.PhysHeight = int32_t(std::lround(paper.height()));
    c.HorzRes = int32_t(std::lround(page.width()));
    c.VertRes = int32_t(std::lround(page.height()));
    c.PhysOffsetX = int32_t(std::lround(page.left() - paper.left()));
    c.PhysOffsetY = int32_t(std::lround(page.top() - paper.top()));
    c.DpiX = Printer.logicalDpiX();
    c.DpiY = Printer.logicalDpiY();
    return c;
}

// A zero physical size falls back to the printable size. The margin is the widest unprintable
// strip on any side, used on all four. With PhysWidth 4960, HorzRes 4760 and offset 100, the right
// strip is 100; with a top of 120 and bottom of 80 the margin is 120, UsableWidth 4720 and OriginX
// 20 (measured from the printable corner).
bool GetPageMetrics(const TDeviceCaps* Caps, TPageMetrics* Metrics)
{
    if (!Caps || !Metrics)
        return false;
    TPageMetrics& m = *Metrics;
    m.PhysOffsetX = Caps->PhysOffsetX;
    m.PhysOffsetY = Caps->PhysOffsetY;
    m.HorzRes = Caps->HorzRes;
    m.VertRes = Caps->VertRes;
    m.PhysWidth = Caps->PhysWidth != 0 ? Caps->PhysWidth : Caps->HorzRes;
    m.PhysHeight = Caps->PhysHeight != 0 ? Caps->PhysHeight : Caps->VertRes;
    m.UnprintableRight = m.PhysWidth - m.HorzRes - m.PhysOffsetX;
    m.UnprintableBottom = m.PhysHeight - m.VertRes - m.PhysOffsetY;
    const int32_t margin = std::max({m.PhysOffsetX, m.UnprintableRight, m.PhysOffsetY, m.UnprintableBottom});
    m.MarginLeft = m.MarginTop = m.MarginRight = m.MarginBottom = margin;
    m.UsableWidth = m.PhysWidth - 2 * margin;
    m.UsableHeight = m.PhysHeight - 2 * margin;
    m.OriginX = margin - m.PhysOffsetX;
    m.OriginY = margin - m.PhysOffsetY;
    m.DpiX = Caps->DpiX;
    m.DpiY = Caps->DpiY;
    return true;
}

// The smaller scale wins and the other target side is recomputed with it, so proportions are kept
// and the result fits. For a source of 2000×1000 into 4000×4000, ScaleX is 2 and ScaleY 4, so
// TargetHeight becomes 2000. A zero source side returns false and changes nothing.
bool FitToPage(TFitToPage& Fit)
{
    if (Fit.SourceWidth == 0 || Fit.SourceHeight == 0)
        return false;
    Fit.ScaleX = Fit.TargetWidth / Fit.SourceWidth;
    Fit.ScaleY = Fit.TargetHeight / Fit.SourceHeight;
    if (Fit.ScaleX >= Fit.ScaleY)
        Fit.TargetWidth = Fit.SourceWidth * Fit.ScaleY;
    else
        Fit.TargetHeight = Fit.SourceHeight * Fit.ScaleX;
    return true;
}

// With optimizations disabled, replication and band output are left as they were. Band output
// (WindowsReduction) always prints at replication 1; without it, PrinterCompression replicates by
// CompressionRate both ways. The thread count is at least 1 in every case.
void ApplyPrintOptimizations()
{
    if (!DisableOptimizations) {
        if (WindowsReduction) {
            SetPixelReplication(1, 1);
            SetBandOutput(true);
        } else {
            SetBandOutput(false);
            if (PrinterCompression)
                SetPixelReplication(CompressionRate, CompressionRate);
            else
                SetPixelReplication(1, 1);
        }
    }
    PrintThreadCount = std::max(1, data::ThreadCount);
}

// ---- the abort window ---------------------------------------------------------------

TAbortDialog::TAbortDialog(QWidget* Owner) : QDialog(Owner)
{
    // A cancel window that stays on top and does not block, so the user can cancel while the job
    // runs. Its button calls suitempbtnCancelClick, and its height is fixed to its contents.
    setWindowTitle(QString::fromStdString(Text("ABORT_CAPTION")));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    auto* layout = new QVBoxLayout(this);
    btnCancel = new QPushButton(QString::fromStdString(Text("ABORT_CANCEL")), this);
    btnCancel->setDefault(true);
    layout->addWidget(btnCancel);
    QObject::connect(btnCancel, &QPushButton::clicked, this, [this] { suitempbtnCancelClick(); });
    setMinimumWidth(320);
    setFixedHeight(sizeHint().height());
}

// processEvents paints the window before printing holds the event loop. Any exception while
// building it gives nullptr, which PrintBanded treats as a failure to start.
TAbortDialog* ShowAbortDialog(QWidget* Owner)
{
    try {
        auto* d = new TAbortDialog(Owner);
        d->setModal(false);
        d->show();
        QApplication::processEvents();
        return d;
    } catch (...) {
        return nullptr;
    }
}

// A null dialog is ignored, so progress reporting also works without a window.
void SetAbortDialogText(TAbortDialog* Dialog, const std::string& Text)
{
    if (!Dialog)
        return;
    Dialog->setWindowTitle(QString::fromStdString(Text));
    QApplication::processEvents();
}

// Processes events first so that a click on Cancel has arrived. 0 means go on. A scripted
// AbortRequested that returns true sets -1.
int32_t AbortDialogCancelled(TAbortDialog* Dialog)
{
    if (!Dialog)
        return 0;
    QApplication::processEvents();
    if (SimulationPrintScript().AbortRequested && SimulationPrintScript().AbortRequested())
        Dialog->Cancelled = -1;
    return Dialog->Cancelled;
}

// Exceptions from destroying the window are swallowed, so the failure paths that call this still
// go on to end the job.
void FreeAbortDialog(TAbortDialog* Dialog)
{
    try {
        delete Dialog;
    } catch (...) {
    }
}

// Shows the page's column:row and a truncated percentage in the window title; 333 of 1000 shows
// 33%, and a zero Total shows 0%. The result is false, which stops printing, once the window
// reports a cancel. Without data, printing goes on.
bool PrintProgressCallback(int64_t Done, int64_t Total, void* Data)
{
    auto* p = static_cast<TPrintProgressData*>(Data);
    if (!p)
        return true;
    const int64_t percent = Total > 0 ? int64_t(std::trunc(double(Done) / double(Total) * 100.0)) : 0;
    SetAbortDialogText(p->Dialog, Ids("IDS_1397") + std::to_string(p->Column) + ":" + std::to_string(p->Row) +
                                      " - " + std::to_string(percent) + "%");
    return AbortDialogCancelled(p->Dialog) == 0;
}

// ---- the print routines ---------------------------------------------------------------

std::string SimulationFooter()
{
    std::string footer = "Simulation made with JQ-Yarn Corvalium";
    // The address is added after "  -  " only when MakerWebAddress holds text.
    if (*MakerWebAddress)
        footer += std::string("  -  ") + MakerWebAddress;
    return footer;
}

void PrintSimulationFile(const std::string& FileName)
{
    if (!platform::FileExists(FileName)) {
        data::ShowMsg(Ids("IDS_1325"));
        return;
    }
    // From here on the file is removed on every exit, whether the job starts, fails or throws.
    const TRemoveFile remove{FileName};
    QPrinter& printer = Printer();
    QPainter painter;
    if (!StartSimulationJob(FileName, printer, painter))
        return;
    try {
        const TDeviceCaps caps = DeviceCapsOf(printer);
        TPageMetrics m;
        GetPageMetrics(&caps, &m);
        painter.save();
        CountFromPaperCorner(painter, m);
        // PrintArea is converted from millimetres from the paper's corner to device pixels as dpi
        // × mm / 25.4; 600 dpi and 50.8 mm give 1200.
        const imaging::TRect area =
            imaging::Rect(int32_t(platform::Round(m.DpiX * PrintArea.X1 / 25.4L)),
                          int32_t(platform::Round(m.DpiY * PrintArea.Y1 / 25.4L)),
                          int32_t(platform::Round(m.DpiX * PrintArea.X2 / 25.4L)),
                          int32_t(platform::Round(m.DpiY * PrintArea.Y2 / 25.4L)));
        PrintBmpFileAntiMoire(FileName, area, painter);
        // restore removes the paper-corner shift, so the footer below counts from the printable
        // corner.
        painter.restore();
        // The footer, centred under the usable area.
        const QString footer = QString::fromStdString(SimulationFooter());
        const QFontMetrics fm(painter.font(), painter.device());
        const int tw = fm.horizontalAdvance(footer);
        const int th = fm.height();
        painter.setBrush(Qt::NoBrush);
        painter.setPen(Qt::black);
        painter.drawText(QRect((m.UsableWidth - tw) / 2, m.UsableHeight - th, tw, th), Qt::AlignLeft | Qt::AlignTop,
                         footer);
        painter.end();
    } catch (...) {
        painter.end();
        throw;
    }
}

void PrintMultipage(const std::string& FileName, imaging::TBitmap32& Picture, double WidthInches,
                    double HeightInches)
{
    (void)Picture;
    // The centring question comes first, before the printer's state is checked.
    const bool centre = AskYesNo(Ids("IDS_1688"));
    QPrinter& printer = Printer();
    // A job already running on the shared printer blocks this one.
    if (printer.printerState() == QPrinter::Active) {
        data::ShowMsg(Ids("IDS_1398"));
        return;
    }
    ApplyIniPrintSettings();
    // The page count is asked before the job begins, so that a No leaves no
    // document behind (the page is the printer's whether a job runs or not).
    const TDeviceCaps caps = DeviceCapsOf(printer);
    TPageMetrics m;
    GetPageMetrics(&caps, &m);
    const int64_t widthPx = platform::Round(WidthInches * m.DpiX);
    const int64_t heightPx = platform::Round(HeightInches * m.DpiY);
    if (m.UsableWidth <= 0 || m.UsableHeight <= 0 || widthPx <= 0 || heightPx <= 0)
        return;
    // Pages across and down are ceiling divisions: 10000 px over a usable width of 4720 gives 3
    // pages across.
    const int64_t across = (widthPx + m.UsableWidth - 1) / m.UsableWidth;
    const int64_t down = (heightPx + m.UsableHeight - 1) / m.UsableHeight;
    const int64_t pages = across * down;
    if (!AskYesNo(Ids("IDS_1416") + std::to_string(pages) + Ids("IDS_1417")))
        return;
    QPainter painter;
    if (!BeginPrintJob(painter, printer)) {
        data::ShowMsg(Ids("IDS_1414"));
        return;
    }
    // Centring shifts the picture by half the spare room of the whole page grid: 3 pages of 4720
    // and a 10000 px picture give offsetX = 7080 − 5000 = 2080.
    const int64_t offsetX = centre ? (across * m.UsableWidth) / 2 - widthPx / 2 : 0;
    const int64_t offsetY = centre ? (down * m.UsableHeight) / 2 - heightPx / 2 : 0;

    std::unique_ptr<QProgressDialog> progress;
    // A scripted MultipageProgress replaces the progress window and also decides cancelling.
    if (!SimulationPrintScript().MultipageProgress) {
        progress = std::make_unique<QProgressDialog>();
        progress->setWindowTitle(QString::fromStdString(Ids("IDS_1711")));
        progress->setRange(0, int(pages));
        progress->setValue(0);
        progress->show();
    }
    bool cancelled = false;
    for (int64_t row = 1; row <= down && !cancelled; ++row)
        for (int64_t column = 1; column <= across && !cancelled; ++column) {
            painter.save();
            // Each page is drawn from the margin origin and clipped to the usable area, so it
            // shows only its own tile.
            painter.translate(m.OriginX, m.OriginY);
            painter.setClipRect(QRect(0, 0, m.UsableWidth, m.UsableHeight));
            const int32_t page = int32_t((row - 1) * across + column);
            // The file is checked on every page. If it is gone, the page still gets its label but
            // no picture.
            if (platform::FileExists(FileName)) {
                QApplication::processEvents();
                // Page (column, row) shifts the picture left and up by whole usable widths and
                // heights; with the numbers above, column 2 draws it from 2080 − 4720 = −2640.
                const int32_t left = int32_t(offsetX - (column - 1) * m.UsableWidth);
                const int32_t top = int32_t(offsetY - (row - 1) * m.UsableHeight);
                PrintBmpFileAntiMoire(FileName,
                                      imaging::Rect(left, top, int32_t(left + widthPx), int32_t(top + heightPx)),
                                      painter);
                if (progress) {
                    progress->setValue(page);
                    progress->setLabelText(QString::fromStdString(Text("MULTIPAGE_PROGRESS") + std::to_string(page) +
                                                                  "\n" + std::to_string(column) + ":" +
                                                                  std::to_string(row)));
                    QApplication::processEvents();
                }
            }
            QFont font("Arial");
            // The 10-point size is scaled by the metrics' DpiY over the device's logical dpi.
            font.setPointSizeF(10.0 * m.DpiY / painter.device()->logicalDpiY());
            painter.setFont(font);
            painter.setPen(Qt::black);
            const int32_t cw = std::clamp(::CurrentColourway, 0, int32_t(data::ColourwayNames.size()) - 1);
            const int32_t ww = std::clamp(::CurrentWeftColourway, 0, int32_t(data::ColourwayNames.size()) - 1);
            // Whether the fabric colourway has a name selects the form; the name written is the
            // weft colourway's.
            const std::string label =
                !data::ColourwayNames[size_t(cw)].empty()
                    ? data::NewFabricName + " col " + data::ColourwayNames[size_t(ww)] + std::to_string(column) +
                          " : " + std::to_string(row)
                    : data::NewFabricName + " " + std::to_string(column) + " : " + std::to_string(row);
            painter.drawText(QPoint(0, QFontMetrics(font, painter.device()).ascent()), QString::fromStdString(label));
            painter.restore();
            // A cancel stops later pages; the current page is already drawn.
            if (SimulationPrintScript().MultipageProgress)
                cancelled = !SimulationPrintScript().MultipageProgress(page, int32_t(pages));
            else if (progress)
                cancelled = progress->wasCanceled();
            // newPage is not called after the last page or after a cancel, so no blank page
            // follows the document.
            if (!cancelled && page < pages)
                printer.newPage();
        }
    painter.end();
    progress.reset();
    data::MainWindowSinks().ResetProgress ? data::MainWindowSinks().ResetProgress() : void();
}

// Prints from the bitmap in memory, not a file. It prints only the first page (column 1, row 1) of
// the grid, centred as in PrintMultipage. Band output is always on, with replication 2 under
// PrinterCompression, whatever the optimization flags say.
void PrintBanded(imaging::TBitmap32& Picture, double WidthInches, double HeightInches)
{
    QPrinter& printer = Printer();
    if (printer.printerState() == QPrinter::Active) {
        data::ShowMsg(Ids("IDS_1424"));
        return;
    }
    ApplyIniPrintSettings();
    printer.setDocName(BandedDocTitle);
    QPainter painter;
    if (!BeginPrintJob(painter, printer)) {
        data::ShowMsg(Ids("IDS_1441"));
        return;
    }
    TAbortDialog* dialog = ShowAbortDialog(QApplication::activeWindow());
    // Without a cancel window the job is aborted and ended before the message appears.
    if (!dialog) {
        printer.abort();
        painter.end();
        data::ShowMsg(Ids("IDS_1442"));
        return;
    }
    SetPixelReplication(PrinterCompression ? 2 : 1, PrinterCompression ? 2 : 1);
    SetBandOutput(true);
    const TDeviceCaps caps = DeviceCapsOf(printer);
    TPageMetrics m;
    GetPageMetrics(&caps, &m);
    const int64_t widthPx = platform::Round(WidthInches * m.DpiX);
    const int64_t heightPx = platform::Round(HeightInches * m.DpiY);
    // Across and down are at least 1 and fall back to 1 when the usable area is empty;
    // PrintMultipage returns instead.
    const int64_t across = m.UsableWidth > 0 ? std::max<int64_t>(1, (widthPx + m.UsableWidth - 1) / m.UsableWidth) : 1;
    const int64_t down = m.UsableHeight > 0 ? std::max<int64_t>(1, (heightPx + m.UsableHeight - 1) / m.UsableHeight) : 1;
    const int64_t offsetX = (across * m.UsableWidth) / 2 - widthPx / 2;
    const int64_t offsetY = (down * m.UsableHeight) / 2 - heightPx / 2;
    const int32_t column = 1, row = 1;
    // The common exit for every failure after the window is open: frees it, aborts and ends the
    // job, then shows the message.
    auto fail = [&](const std::string& Message) {
        FreeAbortDialog(dialog);
        printer.abort();
        painter.end();
        data::ShowMsg(Message);
    };
    SetAbortDialogText(dialog, Ids("IDS_1443") + std::to_string(column) + ":" + std::to_string(row) + " - 0%");
    // A cancel before drawing starts aborts the job with nothing printed.
    if (AbortDialogCancelled(dialog) != 0) {
        fail(Ids("IDS_1445"));
        return;
    }
    painter.save();
    painter.translate(m.OriginX, m.OriginY);
    painter.setClipRect(QRect(0, 0, m.UsableWidth, m.UsableHeight));
    TDibInfo info;
    info.Width = Picture.Width();
    info.Height = Picture.Height(); // rows stored first pick first: bottom-up
    info.BitCount = 32;
    TPrintProgressData data{dialog, column, row};
    // The whole bitmap is stretched to widthPx × heightPx at the page's offset and clipped to the
    // usable area. The callback reports progress and can stop printing.
    const int32_t result = PrintDibToDevice(
        painter, int32_t(offsetX - (column - 1) * m.UsableWidth), int32_t(offsetY - (row - 1) * m.UsableHeight),
        int32_t(widthPx), int32_t(heightPx), 0, 0, Picture.Width(), Picture.Height(), info,
        reinterpret_cast<const uint8_t*>(Picture.Bits()), Picture.ByteSize(), true, false, 0, 0, m.UsableWidth,
        m.UsableHeight, PrintProgressCallback, &data, DisableOptimizations);
    painter.restore();
    if (result < 0) {
        static const char* const ids[] = {"IDS_1446", "IDS_1447", "IDS_1448", "IDS_1449", "IDS_1450"};
        // Results -1 to -4 each select their own message; -5 and anything lower all select the
        // fifth.
        fail(Ids(ids[std::min(-result, 5) - 1]));
        return;
    }
    FreeAbortDialog(dialog);
    painter.end();
}

// Scales the picture to fit PageWidth × PageHeight with its proportions kept, then centres it.
// 2000×1000 on 4000×4000 is drawn 4000×2000 at left 0, top 1000; a zero size draws nothing.
void PrintSimulationCentered(const std::string& FileName, QPainter& Canvas, int32_t PageWidth, int32_t PageHeight,
                             int64_t WidthPx, int64_t HeightPx)
{
    TFitToPage fit;
    fit.SourceWidth = double(WidthPx);
    fit.SourceHeight = double(HeightPx);
    fit.TargetWidth = PageWidth;
    fit.TargetHeight = PageHeight;
    if (!FitToPage(fit))
        return;
    const int32_t left = PageWidth / 2 - int32_t(std::trunc(fit.TargetWidth / 2));
    const int32_t top = PageHeight / 2 - int32_t(std::trunc(fit.TargetHeight / 2));
    PrintBmpFileAntiMoire(FileName,
                          imaging::Rect(left, top, left + int32_t(std::trunc(fit.TargetWidth)),
                                        top + int32_t(std::trunc(fit.TargetHeight))),
                          Canvas);
}

void PrintSimulationCentered(const std::string& FileName, int64_t WidthPx, int64_t HeightPx)
{
    QPrinter& printer = Printer();
    QPainter painter;
    if (!StartSimulationJob(FileName, printer, painter))
        return;
    try {
        const TDeviceCaps caps = DeviceCapsOf(printer);
        // Uses the printable size with no paper-corner shift, so the picture is centred on the
        // printable area.
        PrintSimulationCentered(FileName, painter, caps.HorzRes, caps.VertRes, WidthPx, HeightPx);
        painter.end();
    } catch (...) {
        painter.end();
        throw;
    }
}

void InstallSimulationPrinting()
{
    // Each hook forwards to the routine of the same name.
    auto& hooks = simulation::SimulationPrintHooks();
    hooks.PrintSimulationFile = [](const std::string& FileName) { PrintSimulationFile(FileName); };
    hooks.PrintMultipage = [](const std::string& FileName, imaging::TBitmap32& Picture, double W, double H) {
        PrintMultipage(FileName, Picture, W, H);
    };
    hooks.PrintBanded = [](imaging::TBitmap32& Picture, double W, double H) { PrintBanded(Picture, W, H); };
    hooks.PrintSimulationCentered = [](const std::string& FileName, int64_t W, int64_t H) {
        PrintSimulationCentered(FileName, W, H);
    };
}

} // namespace reports
