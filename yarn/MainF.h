#pragma once
// TFrmMain: the main window of the yarn designer. It is the frame around the
// yarn model (YarnModel.h): a ribbon of commands, the yarn editors, the
// composition and colour grids, the yarn strip, the MDI area of the simulation
// window and wizards, and a status bar whose first panel shows progress. It
// installs the progress and message sinks of the data module, keeps the
// recent yarn files and registers the ".fil" file type for the current user.
//
// Start-up order: the main window is created and its FormCreate runs before
// the data module exists (CreateDataModule comes second).
#include "data/DataModule.h"
#include "platform/Dialogs.h"

#include <QColor>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QComboBox;
class QDockWidget;
class QGridLayout;
class QImage;
class QLabel;
class QMimeData;
class QMdiArea;
class QMenu;
class QProgressBar;
class QTabWidget;
class QTableWidget;
class QToolBar;
class QToolButton;
class QTimer;
class QWidget;

namespace imaging {
class TZBitmap;
class TZDataBitMap;
class TResampleCache;
class TZTransparency;
} // namespace imaging

namespace colour {
struct TLabCorrection;
} // namespace colour

namespace yarn {
struct TMainMessage;
class TAlertWindow;
class TColorListBox;
class TSlubForm;
class TFancyForm;
class TSpaceDyeForm;
class TThumbForm;

// ---- folders and flags of the program ---------------------------------------------
// The settings folder is the data module's ("<app data>/MORVANE/"): the main
// window names it first, the data module again, both from
// platform::ProductSettingsFolder().
using data::SettingsFolder;
extern std::string ProductFolder;     // SettingsFolder + "Vexo-Yarn/"
extern std::string MainProgramFolder; // the program file's folder, with a trailing "/"
extern bool UnicodeCaptions;          // "unicode.txt" exists in the settings folder
extern bool ClosingForUpdate;         // set when an update is about to run

// The user's application-data folder (the current directory when there is none).
std::string GetUserDataFolder();

// Forwards Step of Count as a percentage to the progress bar when more than
// 1000 ms have passed since the last forward; processes window events on every
// call; nothing when Count is 0.
void ReportProgress(int Step, int Count);

// ---- ".fil" file type -------------------------------------------------------------
// Writes the desktop entry and the shared-MIME type of ".fil" for the current
// user ($XDG_DATA_HOME/applications, $XDG_DATA_HOME/mime/packages) and the
// program's icon. A file is written only when its content differs, so every
// start leaves the same files. Returns the files that were (re)written.
std::vector<std::string> RegisterYarnFileType(const std::string& ProgramPath);
// When set (the default) a change also runs the desktop's database tools.
extern bool RunRegistrationTools;
// The program's icon (64 x 64): two twisted plies in a circle.
QImage ProgramIconImage();
// The texts written (for tests).
std::string YarnDesktopEntry(const std::string& ProgramPath);
std::string YarnMimeTypeXml();
inline constexpr const char* YarnMimeType = "application/x-vexo-yarn";

// The material names of the composition grid, sorted.
std::vector<std::string> MaterialNames();
// The colour a colour's name is written in on that colour.
QColor ComplementaryColor(const QColor& c);

// Name with ".fil" added when it has no extension ("" stays "").
std::string WithYarnExtension(const std::string& FileName);
// The yarn file named on a command line (the program's name first; options
// starting with "-" skipped; a local "file:" URL taken as its path), absolute;
// "" when none.
std::string CommandLineYarnFile(const QStringList& Arguments);

// ---- recent files -------------------------------------------------------------
// The registry of this program: an INI file in the settings folder, one
// section per key path.
std::string RegistryFileName();
inline constexpr const char* RecentFilesKey = "Software\\Vexo\\Vexo-Yarn\\RecentFiles";

// Up to ten file names, the newest first, kept in the registry.
class TRecentFiles {
public:
    static constexpr int MaxCount = 10;
    void Load();
    void Save() const;
    // Puts FileName first (once).
    void Add(const std::string& FileName);
    void Remove(const std::string& FileName);
    const std::vector<std::string>& Items() const { return items_; }

private:
    std::vector<std::string> items_;
};

// ---- hooks of later parts of the program ----------------------------------------
// True while the colour library has unsaved changes (set by the colour tools).
extern std::function<bool()> IsColorLibraryModified;
// Opens a yarn file into the model; installed by the yarn-file code. While it
// is empty the open commands are disabled.
extern std::function<bool(const std::string& FileName)> OpenYarnFileCommand;
// Saves the model to a yarn file; the save commands are disabled while empty.
extern std::function<bool(const std::string& FileName)> SaveYarnFileCommand;
// Prints the fabric into the area the print-area dialog chose; installed with
// the simulation's print output. While it is empty the print command is off.
extern std::function<void()> PrintSimulationArea;
// Asks for a colour in place of the colour picker: receives and returns a Lab
// pixel and the colour's name. While it is empty the colour picker is shown.
extern std::function<bool(uint32_t& LabPixel, std::string& Name)> ChooseYarnColor;
// Asks for the correction of the yarn's colours against a print (the colour
// adjustment dialog); false when cancelled. The command is off while empty.
extern std::function<bool(colour::TLabCorrection& Correction)> AskColorCorrection;
// The colour adjustment dialog (colourtools::TADjustForm), the default of
// AskColorCorrection.
bool AskColorCorrectionDialog(colour::TLabCorrection& Correction);

// ---- Qt dialogs -------------------------------------------------------------------
class TQtDialogs : public platform::IDialogs {
public:
    int MessageBox(const std::string& text, const std::string& caption, platform::TMsgKind kind,
                   platform::TMsgButtons buttons) override;
    std::string OpenFileName(const std::string& title, const std::string& folder,
                             const std::vector<platform::TFileFilter>& filters) override;
    std::string SaveFileName(const std::string& title, const std::string& fileName,
                             const std::vector<platform::TFileFilter>& filters) override;
    void SetCursor(int cursorId) override;
    std::vector<std::string> OpenFileNames(const std::string& title, const std::string& folder,
                                           const std::vector<platform::TFileFilter>& filters) override;
    bool InputQuery(const std::string& title, const std::string& prompt, std::string& value) override;
    std::string SelectDirectory(const std::string& title, const std::string& start) override;
    bool ChooseColor(uint32_t initial, uint32_t& chosen) override;

private:
    int cursor_ = 0;
};

// ---- the window --------------------------------------------------------------------
// The yarn strip: the screen copy of the yarn picture, enlarged by a whole
// factor and repeated along the strip.
// The yarn strip: the yarn picture scaled to the view's height (one to eight
// times) with a smooth filter, its alpha over the background, repeated along
// the view. The scaled rendering is kept between paints.
class TYarnView : public QWidget {
public:
    explicit TYarnView(QWidget* parent);
    ~TYarnView() override;
    void SetPicture(const QImage& img);
    QImage picture;
    static QColor Background() { return QColor(138, 144, 154); } // light and dark yarns both show
    // The strip as last painted (scaled, over the background).
    const QImage& Strip() const { return strip_; }
    // Renderings made so far (a paint with nothing changed makes none).
    int RenderCount() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void RenderStrip();
    std::unique_ptr<imaging::TZDataBitMap> data_;
    std::unique_ptr<imaging::TResampleCache> cache_;
    std::unique_ptr<imaging::TZTransparency> alpha_;
    std::unique_ptr<imaging::TZBitmap> dest_; // the strip's pixels
    QImage strip_;                            // a view of dest_'s rows
    QPixmap pixmap_;                          // the strip as painted
    int columns_ = 0;                         // picture columns in data_
    std::array<double, 3> stripKey_{};        // scale and size of the kept strip
};

class TFrmMain : public QMainWindow {
public:
    explicit TFrmMain(QWidget* parent = nullptr);
    ~TFrmMain() override;

    // Creation, in the documented steps.
    void FormCreate();
    // Sinks of the data module.
    void SetProgress(int Value);
    void StepProgress();
    void ResetProgress();
    void DisplayMessage(const std::string& Text);
    void StartupProgress(int Value);

    void UpdateYarnTypeUI();
    void SyncYarnTypeButtons();
    // A language action (tag 1 French ... 8 Chinese).
    void FrenchExecute(int Tag);
    // Checks the action of Language (none for the languages not offered).
    void CheckLanguageAction(int Language);
    void siLangmainChangeLanguage(int Language);

    // Closing: true when the window may close.
    bool FormCloseQuery();
    void FormClose();

    void Showtoolbarbelow1Click();
    void Showtoolbarontop1Click();
    // Opens a recent file; unsaved changes are asked about first.
    void RecentMenu1Click(const std::string& FileName);
    // Opens the yarn file named on the command line, with the refusals of the
    // open command; false when there is none or it is refused.
    bool OpenCommandLine(const QStringList& Arguments);
    // Unsaved changes: asks save / discard / cancel; false to stay.
    bool ConfirmDiscardChanges();
    // The save and save-as commands; true when the yarn was written.
    bool SaveCommand(bool askName);
    void OpenCommand();
    void AddRecentFile(const std::string& FileName);

    // Editors and grids show the model; the yarn picture is rebuilt.
    void RefreshFromModel();
    // Builds the yarn picture now (no-op while a build runs).
    void RebuildYarn();
    // Asks for a rebuild shortly after the last editor change.
    void ScheduleRebuild();
    // Folder in which the open and save dialogs start.
    static std::string YarnDialogFolder();
    // The simulate command: the yarn picture, the yarn handed to the data
    // module, the woven fabric rendered into the simulation window. Nothing
    // while long work runs or before the data module exists.
    void ActSimulExecute();
    // The weave command: the weave wizard, then the dobby fabric of its weave;
    // false when it was cancelled or could not run (long work going on).
    bool ActDobbyWizardExecute();
    // The browse command: the yarn browser, made on first use, then brought
    // to the front.
    void ActBrowseExecute();
    // The slub and space-dye wizards (SlubF.cpp, SpaceDF.cpp): made on first
    // use, then brought to the front; the slub wizard hides the colour grid.
    void ActSlubWizardExecute();
    void ActSpaceDyeWizardExecute();
    // The textured-yarn wizard (ScanWizardF.cpp): modal, made and freed at each use.
    void ActTexturedWizardExecute();
    // The fancy-yarn wizard (fancyf.cpp): made on first use, then brought to
    // the front; at every use it takes the yarn's texture picture when there is one.
    void ActFancyWizardExecute();
    // The yarn range (MainFRange.cpp): one yarn per ticked library colour,
    // simulated and saved in the yarn folder; the number of yarns saved.
    int ActCreateGammeExecute();
    // The colour adjustment: the correction asked through AskColorCorrection
    // applied to the yarn, then the simulate command.
    void ActAdjustColorExecute();
    // Corrects the yarn's colours by kind: the slots' bases (kinds 0 to 3),
    // the component pictures (4), the wizard and yarn pictures (5 to 7);
    // nothing for a slub yarn.
    void ApplyColorCorrection(const colour::TLabCorrection& Correction);

    // ---- colour library, colour grid and the yarn's data (MainFCommands.cpp) ---
    // Loads a ".clr" file into the library list: the library and the list
    // change only when the whole file reads; false after a message.
    bool LoadPalette(const std::string& FileName);
    void ActOpenPaletteExecute();
    void ActfindColorExecute();
    // A library colour dropped at Pos of the colour grid's viewport: taken by
    // column 1 of a colour row only; false when nothing changed.
    bool ColorGridDrop(const QPoint& Pos, const QMimeData* Data);
    // Opens and saves again every chosen yarn file; the number rewritten.
    int ActUpdateExecute();
    void ActDatasExecute();
    void ActPrefExecute();
    void ActExportDatasExecute();
    void ActExportImageExecute();
    void ActCheckUpdateExecute();
    // Enabled states that follow other actions or the model.
    void UpdateCommandStates();

    // ---- printing (MainFPrint.cpp) ----------------------------------------------
    // The printer-setup dialog on the program's printer, then the colour
    // profile linked to the chosen printer.
    void ActPrinterSetupExecute();
    // The print dialog, the weave when there is none yet, the print-area
    // dialog; on OK the area is printed (PrintSimulationArea). The colourway
    // current before the dialog is current again afterwards in every case.
    void ActPrintExecute();

    // ---- widgets (public for the commands of the other parts) ------------------
    QTabWidget* Ribbon = nullptr;
    QToolBar* QuickAccess = nullptr;
    QWidget* ArtificialPage = nullptr;
    QWidget* ChineToolbar = nullptr;
    QWidget* MulticoToolbar = nullptr;
    QWidget* MultiColorToolbar = nullptr;
    QMdiArea* MdiArea = nullptr;
    TAlertWindow* AdvAlertWindow1 = nullptr; // the non-modal alert strip above the yarn view
    TYarnView* ImageEn1 = nullptr;
    QTableWidget* ColorGrid = nullptr;
    QTableWidget* GrilleMatiere = nullptr;
    QDockWidget* ColorGridPanel = nullptr;
    QDockWidget* CompositionPanel = nullptr;
    QDockWidget* ColorsWindow = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* StatusText = nullptr;
    QMenu* ApplicationMenu = nullptr;
    QMenu* HistoryMenu = nullptr;
    QMenu* LanguageMenu = nullptr;
    std::vector<std::string> MatiereCb; // material names of the composition grid

    std::array<QAction*, 9> TypeActions{};          // ActMouline .. ActSlub
    std::array<QToolButton*, 9> TypeButtons{};      // MoulineBtn .. SlubBtn
    std::map<int, QAction*> LanguageActions;        // by tag
    QAction* ActOpen = nullptr;
    QAction* ActSave = nullptr;
    QAction* ActSaveAs = nullptr;
    QAction* ActQuit = nullptr;
    QAction* ActSimulate = nullptr;
    QAction* ActPrint = nullptr;
    QAction* ActDobbyWizard = nullptr;
    QAction* ActBrowse = nullptr;
    QAction* ActCreateGamme = nullptr; // the yarn range
    QAction* ActAdjustColor = nullptr; // the colour adjustment against a print
    TThumbForm* ThumbForm = nullptr; // the open yarn browser
    QAction* ActSlubWizard = nullptr;
    QAction* ActSpaceDyeWizard = nullptr;
    QAction* ActTexturedWizard = nullptr;
    TSlubForm* SlubForm = nullptr;         // the open slub wizard
    TSpaceDyeForm* SpaceDyeForm = nullptr; // the open space-dye wizard
    QAction* ActFancyWizard = nullptr;
    TFancyForm* FancyForm = nullptr;       // the open fancy-yarn wizard
    std::vector<QAction*> LaterCommands; // present, disabled until their parts come
    QAction* ActShowPalette = nullptr;   // the colour-library panel
    QAction* ActColorsClose = nullptr;
    QAction* ActShowColorGrid = nullptr; // the colour-grid panel
    QAction* ActOpenPalette = nullptr;
    QAction* ActfindColor = nullptr;
    QAction* ActUpdate = nullptr;
    QAction* ActDatas = nullptr;
    QAction* ActPref = nullptr;
    QAction* ActExportDatas = nullptr;
    QAction* ActExportImage = nullptr;
    QAction* ActCheckUpdate = nullptr;
    QAction* ActImportDatas = nullptr;   // follows the simulate command; no command of its own
    QAction* ActPrinterSetup = nullptr;
    TColorListBox* ColorListBox = nullptr;
    QLabel* ColorCountTxt = nullptr;
    QLabel* LibraryFilename = nullptr;
    TRecentFiles RecentMenu1;
    // Every editor widget by the name of its model member.
    std::map<std::string, QWidget*> Editors;

    // Order of the creation steps that ran (for checks).
    std::vector<int> CreationSteps;
    // The yarn was edited since it was opened, saved or started.
    bool YarnModified = false;
    bool RibbonCompact() const { return ribbonCompact_; }
    // Set while long work runs; the commands that would re-enter it are off.
    bool Busy() const { return busy_ > 0; }
    // Set while a simulation renders.
    bool Simulating() const { return simulating_; }
    // Renders the print area chosen in the print-area dialog at the printer
    // resolution and prints it (the print command after the dialog's OK);
    // the yarn tables are those of the last simulation.
    void PrintAreaNow();

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // The ribbon shows its buttons with icons only while its pages do not
    // fit with their texts; the window is never smaller than that.
    int RibbonPagesWidth() const;
    void SetRibbonCompact(bool Compact);
    void FitRibbon();
    void UpdateMinimumSize();
    void BuildActions();
    void BuildRibbon();
    void BuildDocks();
    void BuildStatusBar();
    void BuildApplicationMenu();
    // MainFCommands.cpp: the commands above, their places and the library panel.
    void BuildYarnCommands();
    void BuildColorsWindow();
    void PlaceColorCommands(QGridLayout* g);
    void BuildToolsPage();
    void AddYarnCommandsToMenu();
    // MainFPrint.cpp: the print commands and their menu entries.
    void BuildPrintCommands();
    void AddPrintCommandsToMenu();
    void InstallColorLibrarySink();
    void FillRecentMenu();
    void FillColorGrid();
    void FillCompositionGrid();
    void SetGridHeaders(bool afterLanguageChange);
    void Retranslate();
    void BeginLongWork();
    void EndLongWork();
    // The simulation window goes into the MDI area and the simulation driver
    // shows it (installed at creation, removed with the window).
    void InstallSimulationWindow();
    void RemoveSimulationWindow();
    // The commands switched off while long work runs.
    std::vector<QAction*> WorkCommands() const;
    void ShowPicture(const QImage& img);
    // Builds the yarn picture and shows it in the strip; false after the
    // build's refusal message.
    bool BuildAndShowYarn();
    bool OpenYarnFileNow(const std::string& FileName);
    // Saves the yarn under name (no dialog); true when written.
    bool SaveYarnTo(const std::string& name);
    // The simulation of the simulate command, without its guard and without
    // the weave wizard: nothing while no weave is defined.
    void SimulateNow();
    void ColorCellDoubleClicked(int row, int column);
    QString Tr(const char* id) const;
    void BindText(const char* id, std::function<void(const QString&)> setter);
    QWidget* NewGroup(QWidget* page, const char* captionId, QGridLayout*& grid);
    template <class T, class V>
    void EditorChanged(T* member, V value, const std::function<void()>& after);
    template <class Spin, class T>
    void AddSpinEditor(QGridLayout* g, int row, const char* labelId, const char* name, Spin* s, T* member,
                       std::function<void()> after, int col);
    void AddIntEditor(QGridLayout* g, int row, const char* labelId, const char* name,
                      int32_t* member, int min, int max, std::function<void()> after, int col = 0);
    void AddDoubleEditor(QGridLayout* g, int row, const char* labelId, const char* name,
                         double* member, double min, double max, int decimals,
                         std::function<void()> after, int col = 0);
    void AddCheck(QGridLayout* g, int row, const char* labelId, const char* name, bool* member,
                  std::function<void()> after);

    std::vector<std::pair<std::string, std::function<void(const QString&)>>> texts_;
    std::vector<std::function<void()>> refreshers_;
    QTimer* rebuildTimer_ = nullptr;
    QTimer* idleTimer_ = nullptr;
    int busy_ = 0;
    bool simulating_ = false;
    bool ranging_ = false;        // a yarn range runs
    bool closeAfterWork_ = false; // the window was asked to close during a simulation
    int refreshing_ = 0;
    int languageListener_ = -1;
    // The model's hooks as they were before this window took them; given back
    // when the window goes.
    bool hooksTaken_ = false;
    std::function<void(const TMainMessage&)> previousShowMainMessage_;
    std::function<void()> previousUpdateYarnTypeUI_;
    bool quickBelow_ = false;
    bool ribbonCompact_ = false;
    int fullRibbonWidth_ = 0;
    QWidget* ribbonHolder_ = nullptr;
    std::string currentFile_;
};

extern TFrmMain* FrmMain;

// Creates the data module (after the main window) and runs its creation.
void CreateDataModule();
// Destroys the data module (before the main window).
void DestroyDataModule();

} // namespace yarn
