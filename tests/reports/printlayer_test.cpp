// The print layer: the program's printer, the one routine every print job
// begins through, and the printing server's spool files.

#include "TestSupport.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "platform/PasRandom.h"
#include "reports/PrintLayer.h"
#include "resources/Messages.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPrinter>
#include <QProcess>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, so size
// and prefix checks on it fail instead of throwing.
std::string FileText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The text of a PDF as poppler reads it ("" when it cannot).
std::string PdfText(const std::string& path)
{
    QProcess p;
    p.start("pdftotext", {QString::fromStdString(path), "-"});
    // Waits at most 30 seconds; a timeout, a missing pdftotext or a non-zero exit all give the
    // empty string, which the spool test takes as "the text cannot be checked".
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput().toStdString();
}

// "Print" + 1 to 6 digits + ".prn".
bool IsSpoolName(const std::string& name)
{
    // The fixed parts are "Print" (5) and ".prn" (4), so 1 to 6 digits means 10 to 15 characters;
    // "Print42.prn" has 11. rfind at position 0 tests only the prefix.
    if (name.size() < 10 || name.size() > 15 || name.rfind("Print", 0) != 0 ||
        name.compare(name.size() - 4, 4, ".prn") != 0)
        return false;
    // Every character between the prefix and the suffix must be a decimal digit.
    return std::all_of(name.begin() + 5, name.end() - 4, [](char c) { return c >= '0' && c <= '9'; });
}

// Each test gets its own temporary folder, collects the messages shown through the main window
// sink, and has the shared printer write into a PDF in that folder.
class PrintLayerTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::vector<std::string> messages;
    std::string printerFile;

    void SetUp() override
    {
        data::TMainWindowSinks sinks;
        sinks.DisplayMessage = [this](const std::string& t) { messages.push_back(t); };
        data::SetMainWindowSinks(sinks);
        data::ResetSettings();
        // The pending output name and the hook flag are globals; clearing them keeps one test's
        // redirection from reaching the next.
        reports::PendingPrintOutput.clear();
        reports::StartDocHookInstalled = false;
        // The program's printer prints into a PDF of this test, under a name
        // of its own.
        printerFile = dir.File("printer.pdf");
        // Printer() returns one shared object, so setting it up here sets up the printer that
        // every job in these tests uses.
        QPrinter& printer = reports::Printer();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(printerFile));
        reports::SetPrinterName(printer, "Test Printer");
    }
    void TearDown() override
    {
        // TearDown clears the same globals again and then resets the sinks and settings, so no
        // later test sees this fixture's state.
        reports::PendingPrintOutput.clear();
        reports::StartDocHookInstalled = false;
        reports::ReleasePrinter();
        data::SetMainWindowSinks({});
        data::ResetSettings();
    }

    // One page with Text on the program's printer, begun through the layer.
    static bool PrintPage(const QString& text)
    {
        QPainter painter;
        // If the layer does not begin the job, the painter was never begun and there is nothing to
        // end; otherwise end() reports whether the page was written.
        if (!reports::BeginPrintJob(painter, reports::Printer()))
            return false;
        painter.setFont(QFont("DejaVu Sans", 24));
        painter.drawText(QPointF(600, 1200), text);
        return painter.end();
    }
};

TEST_F(PrintLayerTest, OneSharedHighResolutionPrinterThatTestsName)
{
    QPrinter& printer = reports::Printer();
    // Two calls give the same address: the printer is shared, not created per call.
    EXPECT_EQ(&printer, &reports::Printer());
    EXPECT_GE(printer.resolution(), 600);
    EXPECT_EQ(reports::CurrentPrinterName(), "Test Printer");
    EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(printer.outputFileName().toStdString(), printerFile);
}

TEST_F(PrintLayerTest, OnlyTheFirstJobAfterOneSpoolNameGoesToTheFile)
{
    data::SpoolFolder = dir.File("spool");
    fs::create_directories(data::SpoolFolder);
    // The redirection has effect only once the hook is installed; without it the pending name is
    // left waiting, as the next test shows.
    ASSERT_TRUE(reports::InstallStartDocHook());

    const std::string spool = reports::MakeTempPrintName();
    ASSERT_FALSE(spool.empty()) << (messages.empty() ? "" : messages.back());
    EXPECT_TRUE(IsSpoolName(fs::path(spool).filename().string())) << spool;
    EXPECT_EQ(fs::path(spool).parent_path(), fs::path(data::SpoolFolder));
    // Reserved: the file exists, empty, before any job.
    ASSERT_TRUE(fs::exists(spool));
    EXPECT_EQ(fs::file_size(spool), 0u);

    // The pending name is used by the next job only: after job one it is empty, and job two goes
    // to the printer's own file.
    reports::PendingPrintOutput = spool;
    ASSERT_TRUE(PrintPage("job one"));
    EXPECT_TRUE(reports::PendingPrintOutput.empty());
    // The printer's own output is untouched by the redirection.
    EXPECT_EQ(reports::Printer().outputFileName().toStdString(), printerFile);
    EXPECT_FALSE(fs::exists(printerFile));
    ASSERT_TRUE(PrintPage("job two"));

    const std::string first = FileText(spool);
    ASSERT_GT(first.size(), 100u);
    EXPECT_EQ(first.substr(0, 5), "%PDF-");
    EXPECT_NE(first.find("%%EOF"), std::string::npos);
    ASSERT_TRUE(fs::exists(printerFile));
    EXPECT_EQ(FileText(printerFile).substr(0, 5), "%PDF-");
    const std::string spoolText = PdfText(spool), printerText = PdfText(printerFile);
    // The content checks run only when poppler could read at least one file; the byte checks above
    // hold either way.
    if (!spoolText.empty() || !printerText.empty()) {
        EXPECT_NE(spoolText.find("job one"), std::string::npos) << spoolText;
        // No "two" in the spool file shows that the second job was not appended to the first.
        EXPECT_EQ(spoolText.find("two"), std::string::npos) << spoolText;
        EXPECT_NE(printerText.find("job two"), std::string::npos) << printerText;
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(PrintLayerTest, WithoutTheRedirectionInstalledThePendingFileWaits)
{
    // The hook is not installed here, so the job goes to the printer file and the pending name is
    // neither used nor cleared.
    reports::PendingPrintOutput = dir.File("Print1.prn");
    ASSERT_TRUE(PrintPage("plain"));
    EXPECT_TRUE(fs::exists(printerFile));
    EXPECT_FALSE(fs::exists(dir.File("Print1.prn")));
    EXPECT_EQ(reports::PendingPrintOutput, dir.File("Print1.prn"));
}

TEST_F(PrintLayerTest, InstallingTwiceInstallsOnce)
{
    // Counting from the value before the calls keeps the test independent of earlier installs; two
    // calls raise the count by one, and the second still returns true.
    const int before = reports::StartDocHookInstallCount();
    EXPECT_TRUE(reports::InstallStartDocHook());
    EXPECT_TRUE(reports::StartDocHookInstalled);
    EXPECT_TRUE(reports::InstallStartDocHook());
    EXPECT_EQ(reports::StartDocHookInstallCount(), before + 1);
}

TEST_F(PrintLayerTest, TheSettingsPassInstallsTheRedirectionThroughTheLayer)
{
    // InstallPrintLayer changes the global settings hooks, so they are saved here and put back at
    // the end.
    const auto saved = data::SettingsHooks();
    reports::InstallPrintLayer();
    testsupport::TempDir settings;
    std::ofstream(settings.File("Vexo.ini")) << "[Printer Settings]\nUse Printing Server=True\n";
    data::ReadVexoIni(settings.File("Vexo.ini"), settings.Path());
    EXPECT_TRUE(data::UsePrintingServer);
    EXPECT_TRUE(reports::StartDocHookInstalled);
    data::SettingsHooks() = saved;
}

TEST_F(PrintLayerTest, ASpoolNameIsNeverOneThatIsTaken)
{
    data::SpoolFolder = dir.File("spool");
    fs::create_directories(data::SpoolFolder);
    // The number the generator draws first is taken already.
    platform::RandSeed = 4242;
    const std::string taken =
        data::SpoolFolder + "/Print" + std::to_string(platform::Random(1000000)) + ".prn";
    std::ofstream(taken) << "waiting job";
    platform::RandSeed = 4242;
    const std::string name = reports::MakeTempPrintName();
    ASSERT_FALSE(name.empty());
    EXPECT_NE(name, taken);
    EXPECT_EQ(FileText(taken), "waiting job");
    EXPECT_EQ(fs::file_size(name), 0u);
}

TEST_F(PrintLayerTest, NoSpoolFolderMeansAMessageAndANormalJob)
{
    ASSERT_TRUE(reports::InstallStartDocHook());
    // Both an empty folder setting and a folder that does not exist give an empty name and exactly
    // one message.
    const struct {
        const char* what;
        std::string folder;
        const char* id;
    } cases[] = {
        {"empty", "", "NO_SPOOL_FOLDER"},
        {"missing", dir.File("gone"), "SPOOL_FOLDER_MISSING"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        data::SpoolFolder = c.folder;
        const std::string name = reports::MakeTempPrintName();
        EXPECT_EQ(name, "");
        ASSERT_EQ(messages.size(), 1u);
        // The message is the table's text followed by the folder, which is empty in the first
        // case.
        EXPECT_EQ(messages[0], resources::MessageText(reports::PrintingMessageTable, c.id) + c.folder);
        // The missing folder is not created as a side effect of asking for a name.
        EXPECT_FALSE(fs::exists(dir.File("gone")));
        // The caller hands the empty name on: the job goes to the printer.
        reports::PendingPrintOutput = name;
        fs::remove(printerFile);
        ASSERT_TRUE(PrintPage("normal"));
        EXPECT_TRUE(fs::exists(printerFile));
    }
}

} // namespace
