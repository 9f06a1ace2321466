#include "reports/PrintLayer.h"

#include "data/Messages.h"
#include "data/Settings.h"
#include "platform/Folders.h"
#include "platform/PasRandom.h"
#include "platform/TempFiles.h"
#include "reports/PrnUtils.h"
#include "reports/engine/frxReport.h"
#include "resources/Messages.h"

#include <QDialogButtonBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace reports {

std::string PendingPrintOutput;
bool StartDocHookInstalled = false;

namespace {

std::unique_ptr<QPrinter> programPrinter;
int installCount = 0;

std::string Text(const char* id) { return resources::MessageText(PrintingMessageTable, id); }

// The printing system's dialog on the printer; as the set-up dialog its
// accepting button reads "OK".
bool QtPrintDialog(QPrinter& printer, bool setup)
{
    QPrintDialog dialog(&printer);
    if (setup) {
        dialog.setWindowTitle(QString::fromStdString(Text("SETUP_CAPTION")));
        for (QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>())
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
                    b->setText(QStringLiteral("OK"));
    }
    return dialog.exec() == QDialog::Accepted;
}

TPrintDialogs& DialogsInForce()
{
    static TPrintDialogs dialogs{[](QPrinter& p) { return QtPrintDialog(p, false); },
                                 [](QPrinter& p) { return QtPrintDialog(p, true); }};
    return dialogs;
}

} // namespace

QPrinter& Printer()
{
    if (!programPrinter)
        programPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *programPrinter;
}

void ReleasePrinter() { programPrinter.reset(); }

std::string CurrentPrinterName() { return Printer().printerName().toStdString(); }

void SetPrinterName(QPrinter& Printer, const std::string& Name)
{
    const QString name = QString::fromStdString(Name);
    if (Printer.printerName() == name)
        return;
    if (!name.isEmpty() && QPrinterInfo::availablePrinterNames().contains(name))
        Printer.setPrinterName(name);
    else // not a printer of this system: the name alone, the output stays
        Printer.printEngine()->setProperty(QPrintEngine::PPK_PrinterName, name);
}

std::vector<std::string> InstalledPrinterNames()
{
    std::vector<std::string> names;
    for (const QString& n : QPrinterInfo::availablePrinterNames())
        names.push_back(n.toStdString());
    return names;
}

bool BeginPrintJob(QPainter& Painter, QPrinter& Printer)
{
    if (!StartDocHookInstalled || PendingPrintOutput.empty())
        return Painter.begin(&Printer);
    // The name is taken before the job starts: whatever happens to this job,
    // the next one prints normally.
    const QString output = QString::fromStdString(PendingPrintOutput);
    PendingPrintOutput.clear();
    const QString previous = Printer.outputFileName();
    // Through the engine, so that neither name changes the printer's output
    // format (the printer's own name may be "" or a PDF file).
    QPrintEngine* engine = Printer.printEngine();
    engine->setProperty(QPrintEngine::PPK_OutputFileName, output);
    const bool begun = Painter.begin(&Printer);
    // The job has opened its file: the printer's setting is the user's again.
    engine->setProperty(QPrintEngine::PPK_OutputFileName, previous);
    return begun;
}

bool InstallStartDocHook()
{
    if (StartDocHookInstalled)
        return true;
    // Every job begins through BeginPrintJob, which gives the pending file to
    // its job: there is nothing to patch, only the switch to turn on.
    StartDocHookInstalled = true;
    ++installCount;
    return true;
}

int StartDocHookInstallCount() { return installCount; }

std::string MakeTempPrintName()
{
    const std::string folder = data::SpoolFolder;
    if (folder.empty() || !platform::DirectoryExists(folder)) {
        data::ShowMsg(Text(folder.empty() ? "NO_SPOOL_FOLDER" : "SPOOL_FOLDER_MISSING") + folder);
        return {};
    }
    // A taken number is never overwritten: the next try draws another one.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string name =
            platform::PathJoin(folder, "Print" + std::to_string(platform::Random(1000000)) + ".prn");
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST)
            break;
    }
    data::ShowMsg(Text("SPOOL_FILE_FAILED") + folder);
    return {};
}

TPrintDialogs& PrintDialogs() { return DialogsInForce(); }

void InstallPrintLayer()
{
    data::SettingsHooks().InstallStartDocHook = [] { return InstallStartDocHook(); };
    data::SettingsHooks().InstalledPrinters = [] { return InstalledPrinterNames(); };
    // The report engine prints on the program's printer, each job begun here.
    frx::TfrxReport::PrintHooks().Printer = [] { return &Printer(); };
    frx::TfrxReport::PrintHooks().BeginPrintJob = [](QPainter& Painter, QPrinter& P) {
        return BeginPrintJob(Painter, P);
    };
    // The simulation's printing targets print through this layer.
    InstallSimulationPrinting();
}

} // namespace reports
