#pragma once
// The print layer: the program's one printer and the one routine through which
// every print job begins.
//
// The main window's print and printer-setup dialogs, the print-area dialog and
// every later print job (simulation, reports) share Printer(). A job begins
// with BeginPrintJob(Painter, Printer) instead of Painter.begin(&Printer): when
// the printing server is on, the first job begun after PendingPrintOutput was
// set is written into that file (the job as the printing system carries it, a
// PDF) instead of going to the printer, and PendingPrintOutput is emptied.
//
// The printing server watches its spool folder for "Print<n>.prn" files:
// MakeTempPrintName reserves such a name.
//
// All on the GUI thread.

#include <functional>
#include <string>
#include <vector>

class QPainter;
class QPrinter;

namespace reports {

// ---- the program's printer ---------------------------------------------------------
// Made on first use, at high resolution, on the system's default printer (a
// PDF printer when the system has none).
QPrinter& Printer();
// Frees the printer (the shut-down; a later Printer() makes a new one).
void ReleasePrinter();
// The name of Printer's current printer ("" for none).
std::string CurrentPrinterName();
// Chooses the printer by name. A name the printing system does not know is
// still given to the printer (a PDF printer keeps its output), so that tests
// and a printer list from the settings can name any printer.
void SetPrinterName(QPrinter& Printer, const std::string& Name);
// The installed printers, in the printing system's order.
std::vector<std::string> InstalledPrinterNames();

// ---- print jobs ----------------------------------------------------------------------
// The output file of the next print job; empty: no redirection. Consumed by the
// first job begun after it was set, whatever the job's printer.
extern std::string PendingPrintOutput;
// True once the redirection is installed (see InstallStartDocHook).
extern bool StartDocHookInstalled;

// Begins a print job: Painter.begin(&Printer), after giving this one job the
// pending output file when the redirection is installed and a file is pending.
// The printer's own output setting is back as it was as soon as the job has
// begun. The result of begin.
bool BeginPrintJob(QPainter& Painter, QPrinter& Printer);

// Installs the redirection of print jobs to PendingPrintOutput. True at once
// when already installed; installs once per run.
bool InstallStartDocHook();
// Number of times the redirection was really installed (0 or 1).
int StartDocHookInstallCount();

// A new, empty, exclusively created file SpoolFolder + "/Print" + n + ".prn"
// (n a random number below 1,000,000; another one when the name is taken) and
// its name. "" after a message when SpoolFolder is empty or missing or no
// file can be created: the job then prints normally.
std::string MakeTempPrintName();

// ---- dialogs -------------------------------------------------------------------------
// The print and printer-setup dialogs on a printer; false when cancelled. The
// program's defaults show Qt's dialogs; tests script them.
struct TPrintDialogs {
    std::function<bool(QPrinter&)> Print;
    std::function<bool(QPrinter&)> Setup;
};
TPrintDialogs& PrintDialogs();

// Fills the data side's hooks of the print layer (the redirection's
// installation, the installed printers) and the report engine's (its printer
// and the start of its print jobs), and the simulation's print routines
// (PrnUtils.h). The program entry calls it before the
// data module starts.
void InstallPrintLayer();

// The print layer's message table.
inline constexpr const char* PrintingMessageTable = "Printing";

} // namespace reports
