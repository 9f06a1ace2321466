/*
 * Implements the program's main window, TFrmMain, with shared globals, small helpers and the
 * recent-files list. The constructor builds actions, ribbon, docks, status bar and menu;
 * FormCreate then sets up folders, model defaults and grids, and connects the window to the data
 * module and the yarn model through sink and hook callbacks, which the destructor removes or
 * restores. Colour edits schedule a rebuild on a 150 ms single-shot timer; RebuildYarn brackets
 * the build with BeginLongWork and EndLongWork, which disable the work commands while busy_ is
 * above zero so nothing re-enters the simulation. Opening and saving go through the replaceable
 * OpenYarnFileCommand and SaveYarnFileCommand and feed TRecentFiles, kept in Registry.ini.
 */
#include "yarn/MainF.h"

#include "colour/CMProfile.h"
#include "colour/LabSRGB.h"
#include "colourtools/cpicker.h"
#include "data/DM.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "imaging/Dib.h"
#include "imaging/ZBitMap.h"
#include "imaging/ZDataBitmap.h"
#include "imaging/ZResample.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "platform/TempFiles.h"
#include "platform/Tick.h"
#include "resources/Cursors.h"
#include "resources/Messages.h"
#include "data/YarnFile.h"
#include "data/YarnModel.h"
#include "data/YarnUnit.h"
#include "yarn/AlertWindow.h"
#include "yarn/ColorListBox.h"
#include "data/LabChart.h"
#include "yarn/QtTranslations.h"
#include "yarn/aboutf.h"
#include "yarn/fancyf.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QProgressBar>
#include <QSaveFile>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <type_traits>

namespace yarn {

std::string ProductFolder;
std::string MainProgramFolder;
bool UnicodeCaptions = false;
bool ClosingForUpdate = false;
TFrmMain* FrmMain = nullptr;

// Replaceable hooks: FormCreate fills the open and save commands only when they are empty, and
// ColorCellDoubleClicked falls back to the colour picker while ChooseYarnColor is empty.
std::function<bool()> IsColorLibraryModified;
std::function<bool(const std::string&)> OpenYarnFileCommand;
std::function<bool(const std::string&)> SaveYarnFileCommand;
std::function<bool(uint32_t&, std::string&)> ChooseYarnColor;

namespace {

constexpr const char* MainTable = "Main";

QString TextOf(const char* id) { return QString::fromStdString(resources::MessageText(MainTable, id)); }

// ---- colours ----------------------------------------------------------------------

// Lab pixel to sRGB without a profile; byte 3 kept as the alpha.
QRgb LabToSRGB(uint32_t px)
{
    uint8_t r, g, b;
    // Byte 0 is L, byte 1 a, byte 2 b, and byte 3 is passed on as alpha.
    colour::LabBytesToSRGB(uint8_t(px), uint8_t(px >> 8), uint8_t(px >> 16), r, g, b);
    return qRgba(r, g, b, static_cast<int>(px >> 24));
}

QColor DisplayColor(uint32_t lab)
{
    // Alpha is forced to 255; the converted pixel is read with red in bits 16-23. When there is no
    // profile or the conversion fails, plain sRGB is used.
    uint32_t px = lab | 0xFF000000u;
    if (YarnDisplayProfile &&
        colour::TCMProfile::LabPixelsToRGB(&px, 1, colour::PixelType32Bits, YarnDisplayProfile))
        return QColor((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
    return QColor(LabToSRGB(lab | 0xFF000000u));
}

// A 32-bit picture as a Qt image; Lab pictures are converted without a profile.
QImage DibToImage(const TDibImage& pic, bool labPixels)
{
    // Only 32-bit pictures are converted; anything else gives a null image.
    if (!pic.HasImage() || pic.GetBitCount() != 32)
        return {};
    const int w = pic.GetWidth(), h = pic.GetHeight();
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto* dst = reinterpret_cast<uint32_t*>(img.scanLine(y));
        // Each row's w x 4 bytes are copied as they are; without labPixels they are taken as Qt
        // ARGB32 pixels unchanged.
        std::memcpy(dst, pic.ScanLine(y), static_cast<size_t>(w) * 4);
        if (labPixels)
            for (int x = 0; x < w; ++x)
                dst[x] = LabToSRGB(dst[x]);
    }
    return img;
}

} // namespace

// ---- utility routines ------------------------------------------------------------

std::string GetUserDataFolder()
{
    std::string f = platform::AppDataFolder();
    // Without an application-data folder the working directory is used.
    if (f.empty())
        f = QDir::currentPath().toStdString();
    return f;
}

void ReportProgress(int Step, int Count)
{
    // The same throttle as the data module's, against the same last forward.
    data::ProgressStep(Step, Count);
}


std::vector<std::string> MaterialNames()
{
    // In the order of the French alphabet.
    return {"Abaca",  "Acétate", "Acrylique", "Alpaga",    "Angora",   "Cachemire",     "Chanvre", "Coton",
            "Cupro",  "Elasthanne", "Jute",   "Laine",     "Lin",      "Lyocell",       "Modal",   "Mohair",
            "Polyamide", "Polyester", "Polypropylène", "Ramie", "Soie", "Viscose"};
}

// Each channel is inverted to give a text colour that stands out on the cell, e.g. (200, 30, 30)
// gives (55, 225, 225).
QColor ComplementaryColor(const QColor& c) { return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue()); }

std::string WithYarnExtension(const std::string& FileName)
{
    // A suffix is added only when there is none: "pull" gives "pull.fil", while "pull.txt" and an
    // empty name (a cancelled dialog) stay unchanged.
    if (FileName.empty() || !QFileInfo(QString::fromStdString(FileName)).suffix().isEmpty())
        return FileName;
    return FileName + ".fil";
}

std::string CommandLineYarnFile(const QStringList& Arguments)
{
    // Argument 0 is the program and options start with '-'; the first other argument is taken and
    // any later ones are ignored.
    for (qsizetype i = 1; i < Arguments.size(); ++i) {
        const QString& a = Arguments[i];
        if (a.isEmpty() || a.startsWith('-'))
            continue;
        // A desktop may pass a URL for "%f" when the file is local.
        const QUrl url(a);
        const QString path = url.isLocalFile() ? url.toLocalFile() : a;
        // A relative path is resolved against the current directory.
        return QFileInfo(path).absoluteFilePath().toStdString();
    }
    return {};
}

// ---- recent files -----------------------------------------------------------------

std::string RegistryFileName()
{
    return platform::PathJoin(platform::ProductSettingsFolder(), "Registry.ini");
}

void TRecentFiles::Load()
{
    items_.clear();
    platform::TIniFile ini(RegistryFileName());
    for (int i = 0; i < MaxCount; ++i) {
        // Keys run File1 to File<MaxCount>; empty entries and repeats are dropped, keeping the
        // first occurrence and the stored order.
        std::string f = ini.ReadString(RecentFilesKey, "File" + std::to_string(i + 1), "");
        if (!f.empty() && std::find(items_.begin(), items_.end(), f) == items_.end())
            items_.push_back(f);
    }
}

void TRecentFiles::Save() const
{
    // One run of writes: the file is written once.
    platform::TIniFile ini(RegistryFileName());
    ini.BeginUpdate();
    // Erasing first means keys beyond the present count do not remain from a longer list.
    ini.EraseSection(RecentFilesKey);
    for (size_t i = 0; i < items_.size(); ++i)
        ini.WriteString(RecentFilesKey, "File" + std::to_string(i + 1), items_[i]);
    ini.EndUpdate();
}

void TRecentFiles::Add(const std::string& FileName)
{
    if (FileName.empty())
        return;
    // Removing before inserting moves a file already listed to the top instead of listing it
    // twice; the list is then trimmed to MaxCount.
    Remove(FileName);
    items_.insert(items_.begin(), FileName);
    if (items_.size() > static_cast<size_t>(MaxCount))
        items_.resize(MaxCount);
}

void TRecentFiles::Remove(const std::string& FileName)
{
    // Erase-remove drops every entry equal to FileName.
    items_.erase(std::remove(items_.begin(), items_.end(), FileName), items_.end());
}

// ---- the window -----------------------------------------------------------------------

TFrmMain::TFrmMain(QWidget* parent) : QMainWindow(parent)
{
    // The global points at the window before the builders run.
    FrmMain = this;
    setWindowTitle("Vexo-Yarn");
    setWindowIcon(QIcon(QPixmap::fromImage(ProgramIconImage())));
    MatiereCb = MaterialNames();
    // The widgets have to exist before FormCreate, which uses ColorGrid, ColorsWindow, Ribbon and
    // the actions.
    BuildActions();
    BuildRibbon();
    BuildDocks();
    BuildStatusBar();
    BuildApplicationMenu();
    // Each start restarts the 150 ms wait, so a burst of edits leads to one rebuild.
    rebuildTimer_ = new QTimer(this);
    rebuildTimer_->setSingleShot(true);
    rebuildTimer_->setInterval(150);
    QObject::connect(rebuildTimer_, &QTimer::timeout, this, [this] { RebuildYarn(); });
    UpdateMinimumSize();
    resize(1280, 820);
    FormCreate();
}

TFrmMain::~TFrmMain()
{
    // A listener id below 0 means none was added.
    if (languageListener_ >= 0)
        resources::RemoveLanguageListener(languageListener_);
    // Every sink and hook that captures this window is cleared, so later calls from the data
    // module or the model cannot reach the destroyed window.
    data::SetMainWindowSinks({});
    data::ColorLibraryListSink() = {};
    // The list empties itself as the widgets go, after this part of the window.
    if (ColorListBox)
        QObject::disconnect(ColorListBox->model(), nullptr, this, nullptr);
    data::SettingsHooks().CheckLanguageAction = nullptr;
    ShowYarnPicture = nullptr;
    YarnFileNameChanged = nullptr;
    RemoveSimulationWindow();
    // Puts back the hooks FormCreate found before installing its own.
    if (hooksTaken_) {
        ShowMainMessage = previousShowMainMessage_;
        yarn::UpdateYarnTypeUI = previousUpdateYarnTypeUI_;
    }
    if (FrmMain == this)
        FrmMain = nullptr;
}

QString TFrmMain::Tr(const char* id) const { return TextOf(id); }

void TFrmMain::BindText(const char* id, std::function<void(const QString&)> setter)
{
    // The text is set now and the setter is kept so Retranslate can set it again in another
    // language.
    setter(TextOf(id));
    texts_.emplace_back(id, std::move(setter));
}

void TFrmMain::Retranslate()
{
    // The texts are set on the expanded ribbon, and the former compact state is restored
    // afterwards.
    const bool compact = ribbonCompact_;
    SetRibbonCompact(false);
    for (auto& [id, setter] : texts_)
        setter(TextOf(id.c_str()));
    FillRecentMenu();
    SetRibbonCompact(compact);
    // Other texts, other widths.
    UpdateMinimumSize();
    FitRibbon();
}

void TFrmMain::FillRecentMenu()
{
    if (!HistoryMenu)
        return;
    HistoryMenu->clear();
    const QString hint = Tr("IDS_509");
    for (const auto& f : RecentMenu1.Items()) {
        QString name = QFileInfo(QString::fromStdString(f)).fileName();
        // '&' is doubled so it is shown as it is instead of marking a shortcut letter.
        name.replace('&', "&&");
        QAction* a = HistoryMenu->addAction(name);
        QString tip = hint;
        // The hint's %s is replaced by the full path, while the entry itself shows only the file
        // name.
        tip.replace("%s", QString::fromStdString(f));
        a->setStatusTip(tip);
        a->setToolTip(tip);
        // Each entry captures its own copy of the path; the menu is rebuilt from scratch every
        // time.
        const std::string file = f;
        QObject::connect(a, &QAction::triggered, this, [this, file] { RecentMenu1Click(file); });
    }
    HistoryMenu->setEnabled(!RecentMenu1.Items().empty());
}

void TFrmMain::SetGridHeaders(bool afterLanguageChange)
{
    ColorGrid->setHorizontalHeaderLabels({Tr("IDS_12"), Tr("IDS_16"), Tr("IDS_35")});
    // IDS_114 at start-up and IDS_36 after a language change, matching the header row FormCreate
    // and siLangmainChangeLanguage write into GrilleMatiereCells.
    GrilleMatiere->setHorizontalHeaderLabels(
        {afterLanguageChange ? Tr("IDS_36") : Tr("IDS_114"), Tr("IDS_115")});
}

void TFrmMain::FillColorGrid()
{
    // The counter is raised for as long as cells are being written; it nests, so RefreshFromModel
    // may call this while already refreshing.
    ++refreshing_;
    const int n = EditorColorCount();
    for (int r = 0; r < MainWindowSlotCount; ++r) {
        // An existing item is reused; a new one is handed to ColorGrid, which owns it.
        auto cell = [this, r](int c) {
            QTableWidgetItem* it = ColorGrid->item(r, c);
            if (!it) {
                it = new QTableWidgetItem;
                ColorGrid->setItem(r, c, it);
            }
            return it;
        };
        QTableWidgetItem* no = cell(0);
        // Row 0 of ColorGridCells is the header, so slot r sits in row r + 1, with columns number,
        // name and repeat.
        no->setText(QString::fromStdString(ColorGridCells[size_t(r + 1)][0]));
        no->setFlags(Qt::ItemIsEnabled);
        QTableWidgetItem* col = cell(1);
        QColor c = DisplayColor(YarnColors[size_t(r)].Base);
        // A jaspé slot shows the mean colour of its component yarn.
        if (YarnType == ykJaspe && ComponentYarnImages[size_t(r)] && ComponentYarnImages[size_t(r)]->HasImage()) {
            // Neutral starting values (L 0, a 128, b 128) in case the average leaves them unset.
            uint8_t L8 = 0, a8 = 128, b8 = 128;
            AverageYarnColorLab(ComponentYarnImages[size_t(r)].get(), YarnColorCount, ykJaspe, L8, a8, b8);
            c = DisplayColor(LabPixel(L8, a8, b8, 255));
        }
        col->setBackground(c);
        col->setForeground(ComplementaryColor(c));
        std::string name = YarnColorNames[size_t(r)];
        // Without a stored name the grid's own name cell is shown.
        if (name.empty())
            name = ColorGridCells[size_t(r + 1)][1];
        col->setText(QString::fromStdString(name));
        col->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        col->setToolTip(Tr("IDS_577"));
        QTableWidgetItem* rep = cell(2);
        rep->setText(QString::fromStdString(ColorGridCells[size_t(r + 1)][2]));
        rep->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        // Slots beyond the editor's colour count are hidden, not removed, so their contents
        // survive.
        ColorGrid->setRowHidden(r, r >= n);
    }
    --refreshing_;
}

void TFrmMain::FillCompositionGrid()
{
    ++refreshing_;
    // Row 0 of GrilleMatiereCells is the header, so an empty or header-only table gives 0 rows.
    const int rows = std::max(0, static_cast<int>(GrilleMatiereCells.size()) - 1);
    GrilleMatiere->setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 2; ++c) {
            // Each cell gets a new item, which replaces the previous one.
            auto* it = new QTableWidgetItem(QString::fromStdString(GrilleMatiereCells[size_t(r + 1)][size_t(c)]));
            GrilleMatiere->setItem(r, c, it);
        }
    --refreshing_;
}

void TFrmMain::RefreshFromModel()
{
    ++refreshing_;
    // The refreshers run inside one counter raise; the grids then take their own.
    for (auto& f : refreshers_)
        f();
    --refreshing_;
    FillColorGrid();
    FillCompositionGrid();
    SyncYarnTypeButtons();
}

void TFrmMain::FormCreate()
{
    CreationSteps.clear();
    // 1. The per-user folders.
    SettingsFolder.clear();
    ProductFolder.clear();
    const std::string settings = platform::ProductSettingsFolder();
    // A folder stays empty when it cannot be created; otherwise it ends with '/', and later code
    // appends file names directly.
    if (platform::ForceDirectories(settings))
        SettingsFolder = settings + "/";
    if (platform::ForceDirectories(settings + "/Vexo-Yarn"))
        ProductFolder = settings + "/Vexo-Yarn/";
    CreationSteps.push_back(1);
    // 2.
    UnicodeCaptions = platform::FileExists(SettingsFolder + "unicode.txt");
    CreationSteps.push_back(2);
    // 3. Busy until the end, also on failure.
    platform::TBusyCursor busy(906);
    CreationSteps.push_back(3);
    // 4.-5. Fonts and skins: the desktop's own.
    // 6.
    MainProgramFolder = platform::ProgramFolder() + "/";
    CreationSteps.push_back(6);
    // 7. Grid styles.
    for (QTableWidget* t : {ColorGrid, GrilleMatiere})
        t->setAlternatingRowColors(false);
    // 8.
    MultiColorToolbar->hide();
    NoWeaveDefined = true;
    CreationSteps.push_back(8);
    // 9. Panels.
    ColorsWindow->setFloating(true);
    ColorsWindow->move(600, 338);
    ColorsWindow->resize(320, 240);
    {
        QFont f = ColorGridPanel->font();
        f.setBold(false);
        f.setItalic(false);
        ColorGridPanel->setFont(f);
        ColorGridPanel->setStyleSheet("QDockWidget::title { background: #FFC176; padding-left: 4px; }");
    }
    if (resources::HasScreenCursor(13))
        ImageEn1->setCursor(resources::ScreenCursor(13));
    CreationSteps.push_back(9);
    // 10.-11. The yarn model's defaults (hand-over stream and picture, zoom,
    // slub and space-dye tables, type, relief, colour rows).
    SetYarnModelDefaults();
    SimulationYarnPicture = std::make_unique<TDibImage>(true);
    YarnType = 0;
    YarnContrast = 25;
    // Every slot's repeat column starts as "1", matching YarnColorRepeats below.
    for (int r = 1; r <= MainWindowSlotCount; ++r)
        ColorGridCells[size_t(r)][2] = "1";
    for (int i = 0; i < MainWindowSlotCount; ++i)
        YarnColorRepeats[size_t(i)] = 1;
    YarnColorCount = EditorColorCount();
    YarnTopRow = 0;
    YarnBottomRow = 19;
    UndoCapacity = 16;
    CoreLimitUp = 0;
    CoreLimitDown = 19;
    Ribbon->setCurrentIndex(0);
    CreationSteps.push_back(10);
    CreationSteps.push_back(11);
    // 12. Composition grid.
    if (GrilleMatiereCells.size() < 2)
        GrilleMatiereCells.resize(2);
    GrilleMatiereCells[0] = {resources::MessageText(MainTable, "IDS_114"),
                             resources::MessageText(MainTable, "IDS_115")};
    GrilleMatiereCells[1] = {"100", "Coton"};
    SetGridHeaders(false);
    CreationSteps.push_back(12);
    // 13. The open and save dialogs start in the user's folders (YarnDialogFolder).
    CreationSteps.push_back(13);
    // 14. Recent files.
    RecentMenu1.Load();
    FillRecentMenu();
    CreationSteps.push_back(14);
    // 15. The type buttons follow their actions while idle.
    if (!idleTimer_) {
        idleTimer_ = new QTimer(this);
        idleTimer_->setInterval(250);
        QObject::connect(idleTimer_, &QTimer::timeout, this, [this] {
            SyncYarnTypeButtons();
            UpdateCommandStates();
        });
    }
    idleTimer_->start();
    CreationSteps.push_back(15);

    // The window's side of the data module and of the yarn model.
    data::TMainWindowSinks sinks;
    sinks.DisplayMessage = [this](const std::string& t) { DisplayMessage(t); };
    sinks.SetProgress = [this](int v) { SetProgress(v); };
    sinks.StepProgress = [this] { StepProgress(); };
    sinks.ResetProgress = [this] { ResetProgress(); };
    sinks.StartupProgress = [this](int v) { StartupProgress(v); };
    sinks.AlertWindow = AdvAlertWindow1;
    data::SetMainWindowSinks(std::move(sinks));
    InstallColorLibrarySink();
    // The previous hooks are captured only the first time, so a second FormCreate cannot save this
    // window's own hooks as the ones to restore.
    if (!hooksTaken_) {
        previousShowMainMessage_ = ShowMainMessage;
        previousUpdateYarnTypeUI_ = yarn::UpdateYarnTypeUI;
        hooksTaken_ = true;
    }
    ShowMainMessage = [](const TMainMessage& m) {
        std::string text;
        // A negative Id skips the table; when no text is found, the French text is used for French
        // and the English text for any other language.
        if (m.Id >= 0)
            text = resources::MessageText(MainTable, "IDS_" + std::to_string(m.Id));
        if (text.empty())
            text = resources::ActiveLanguage() == resources::lgFrench ? m.French : m.English;
        platform::Dialogs().MessageBox(text, "Vexo-Yarn", platform::mkInformation, platform::mbOK);
    };
    yarn::UpdateYarnTypeUI = [this] { UpdateYarnTypeUI(); };
    if (languageListener_ < 0)
        languageListener_ = resources::AddLanguageListener([this](int l) { siLangmainChangeLanguage(l); });
    // The data module checks the language it reads from the settings.
    data::SettingsHooks().CheckLanguageAction = [this](int l) { CheckLanguageAction(l); };
    CheckLanguageAction(resources::ActiveLanguage());
    InstallQtTranslation(resources::ActiveLanguage());
    // The yarn file commands.
    if (!OpenYarnFileCommand)
        OpenYarnFileCommand = [](const std::string& f) { return OpenYarnFile(f); };
    if (!SaveYarnFileCommand)
        SaveYarnFileCommand = [](const std::string& f) { return SaveYarnFile(f); };
    YarnFileNameChanged = [this](const std::string& f) {
        currentFile_ = f;
        setWindowTitle(f.empty() ? QString("Vexo-Yarn")
                                 : QFileInfo(QString::fromStdString(f)).fileName() + " - Vexo-Yarn");
    };
    InstallSimulationWindow();
    // The file commands are available only while their hooks exist.
    ActOpen->setEnabled(static_cast<bool>(OpenYarnFileCommand));
    ActSave->setEnabled(static_cast<bool>(SaveYarnFileCommand));
    ActSaveAs->setEnabled(static_cast<bool>(SaveYarnFileCommand));
    UpdateYarnTypeUI();
    RefreshFromModel();
    UpdateCommandStates();
    // The window starts with the yarn unmodified, whatever the steps above set.
    YarnModified = false;
}

std::string TFrmMain::YarnDialogFolder()
{
    // Example: DataFolder "/d" with YarnFolderName "Fils" gives "/d/Fils" when it exists, else
    // "/d", else Documents, else the home folder.
    if (!data::DataFolder.empty()) {
        std::string f = data::DataFolder;
        if (!data::YarnFolderName.empty())
            f += "/" + data::YarnFolderName;
        if (platform::DirectoryExists(f))
            return f;
        if (platform::DirectoryExists(data::DataFolder))
            return data::DataFolder;
    }
    const std::string documents = platform::DocumentsFolder();
    return platform::DirectoryExists(documents) ? documents : platform::HomeFolder();
}

// ---- sinks -----------------------------------------------------------------------------

void TFrmMain::SetProgress(int Value)
{
    // A hidden window skips the bar, but events are always processed so the interface keeps
    // responding during long work.
    if (isVisible())
        ProgressBar1->setValue(std::clamp(Value, 0, 100));
    platform::ProcessMessages();
}

void TFrmMain::StepProgress()
{
    if (isVisible())
        ProgressBar1->setValue(std::min(ProgressBar1->value() + 1, ProgressBar1->maximum()));
    platform::ProcessMessages();
}

void TFrmMain::ResetProgress()
{
    if (isVisible())
        ProgressBar1->setValue(0);
    platform::ProcessMessages();
}

void TFrmMain::DisplayMessage(const std::string& Text)
{
    // The text keeps its Unicode characters.
    platform::Dialogs().MessageBox(Text, "Vexo-Yarn", platform::mkInformation, platform::mbOK);
}

void TFrmMain::StartupProgress(int Value)
{
    // During start-up the progress goes to the about form while one is shown.
    if (aboutForm)
        aboutForm->SetProgress(Value);
    else
        SetProgress(Value);
}

// ---- yarn type ----------------------------------------------------------------------------

void TFrmMain::UpdateYarnTypeUI()
{
    const int index = Ribbon->indexOf(ArtificialPage);
    // Only types 1 to 3 show the artificial page.
    Ribbon->setTabVisible(index, YarnType >= 1 && YarnType <= 3);
    ChineToolbar->setVisible(YarnType == ykChine);
    MulticoToolbar->setVisible(YarnType == ykMultico || YarnType == ykImprime);
    CheckPresentYarnTypeAction();
    SyncYarnTypeButtons();
}

void TFrmMain::SyncYarnTypeButtons()
{
    for (int i = 0; i < YarnKindCount; ++i) {
        // YarnKindChecked decides; both the actions and the buttons follow it.
        const bool on = YarnKindChecked[size_t(i)];
        if (TypeActions[size_t(i)]->isChecked() != on) {
            if (on)
                TypeActions[size_t(i)]->setChecked(true);
            else if (TypeActions[size_t(i)]->actionGroup()) {
                // An exclusive group keeps one action checked; allow none.
                TypeActions[size_t(i)]->actionGroup()->setExclusionPolicy(
                    QActionGroup::ExclusionPolicy::ExclusiveOptional);
                TypeActions[size_t(i)]->setChecked(false);
            }
        }
        TypeButtons[size_t(i)]->setDown(on);
    }
}

// ---- languages ------------------------------------------------------------------------------

void TFrmMain::CheckLanguageAction(int Language)
{
    for (auto& [tag, a] : LanguageActions)
        a->setChecked(tag == Language);
}

void TFrmMain::FrenchExecute(int Tag)
{
    CheckLanguageAction(Tag);
    platform::TIniFile ini(SettingsFolder + data::SettingsFileName);
    // The choice is stored under Langue/Langage in the settings file.
    ini.WriteString("Langue", "Langage", std::to_string(Tag));
    if (Tag > 6)
        resources::SetActiveLanguage(resources::lgEnglish);
    resources::SetActiveLanguage(Tag);
    const int lang = resources::ActiveLanguage();
    // The report language is loaded for every language but Italian and Portuguese, and only when
    // the hook exists.
    if (lang != resources::lgItalian && lang != resources::lgPortuguese && data::SettingsHooks().LoadReportLanguage)
        data::SettingsHooks().LoadReportLanguage(lang);
}

void TFrmMain::siLangmainChangeLanguage(int Language)
{
    InstallQtTranslation(Language);
    const QFont f = LanguageHeaderFont(Language, font().pointSize());
    ColorGrid->horizontalHeader()->setFont(f);
    GrilleMatiere->horizontalHeader()->setFont(f);
    // The header row of the composition cells follows the new language.
    if (GrilleMatiereCells.size() >= 1)
        GrilleMatiereCells[0] = {resources::MessageText(MainTable, "IDS_36"),
                                 resources::MessageText(MainTable, "IDS_115")};
    SetGridHeaders(true);
    Retranslate();
    FillColorGrid();
    CheckLanguageAction(Language);
}

// ---- closing -----------------------------------------------------------------------------------

bool TFrmMain::FormCloseQuery()
{
    // Closing for an update asks nothing.
    if (ClosingForUpdate)
        return true;
    const bool modified = IsColorLibraryModified && IsColorLibraryModified();
    // Unsaved yarn: save, discard or stay; once answered, only the colour
    // library is asked about.
    if (YarnModified) {
        // Cases: yarn unchanged goes on to the question below; yarn changed and answered with the
        // library unchanged closes at once; saving that fails or Cancel keeps the window open.
        if (!ConfirmDiscardChanges())
            return false;
        if (!modified)
            return true;
    }
    // IDS_72 when the library is modified, IDS_73 otherwise; only Cancel keeps the window open.
    const std::string text = resources::MessageText(MainTable, modified ? "IDS_72" : "IDS_73");
    const int r = platform::Dialogs().MessageBox(text, "Vexo-Yarn", platform::mkQuestion, platform::mbOKCancel);
    return r != platform::idCancel;
}

void TFrmMain::FormClose()
{
    // The timers stop first so no rebuild runs after the simulation picture is released.
    if (idleTimer_)
        idleTimer_->stop();
    rebuildTimer_->stop();
    SimulationYarnPicture.reset();
}

void TFrmMain::closeEvent(QCloseEvent* e)
{
    // A simulation renders under this event: the window closes once it ends.
    if (simulating_ || ranging_) {
        // The flag records that a close was asked for while the work was running.
        closeAfterWork_ = true;
        e->ignore();
        return;
    }
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    FormClose();
    e->accept();
}

// ---- small handlers ------------------------------------------------------------------------------

void TFrmMain::Showtoolbarbelow1Click()
{
    // The ribbon holder's layout is a QVBoxLayout; the quick-access bar is moved to its end, or to
    // its start below.
    auto* v = static_cast<QVBoxLayout*>(ribbonHolder_->layout());
    v->removeWidget(QuickAccess);
    v->addWidget(QuickAccess);
    quickBelow_ = true;
}

void TFrmMain::Showtoolbarontop1Click()
{
    auto* v = static_cast<QVBoxLayout*>(ribbonHolder_->layout());
    v->removeWidget(QuickAccess);
    v->insertWidget(0, QuickAccess);
    quickBelow_ = false;
}

void TFrmMain::AddRecentFile(const std::string& FileName)
{
    RecentMenu1.Add(FileName);
    RecentMenu1.Save();
    FillRecentMenu();
}

bool TFrmMain::ConfirmDiscardChanges()
{
    if (!YarnModified)
        return true;
    const int r = platform::Dialogs().MessageBox(Tr("IDS_592").toStdString(), "Vexo-Yarn", platform::mkQuestion,
                                                 platform::mbYesNoCancel);
    // Cancel keeps the yarn, Yes saves it and the save's result decides, and No discards it.
    if (r == platform::idCancel)
        return false;
    if (r == platform::idYes)
        return SaveCommand(false);
    return true;
}

void TFrmMain::RecentMenu1Click(const std::string& FileName)
{
    if (Busy() || !OpenYarnFileCommand || !ConfirmDiscardChanges())
        return;
    OpenYarnFileNow(FileName);
}

bool TFrmMain::OpenYarnFileNow(const std::string& FileName)
{
    // Nothing of the window changes when the open fails.
    if (!OpenYarnFileCommand(FileName))
        return false;
    currentFile_ = FileName;
    AddRecentFile(FileName);
    RefreshFromModel();
    UpdateYarnTypeUI();
    RebuildYarn(); // shows the picture the file gave
    YarnModified = false;
    return true;
}

void TFrmMain::OpenCommand()
{
    if (Busy() || !OpenYarnFileCommand || !ConfirmDiscardChanges())
        return;
    const std::string name = platform::Dialogs().OpenFileName(
        Tr("IDS_501").toStdString(), YarnDialogFolder(), {{Tr("IDS_579").toStdString(), "*.fil"}});
    if (!name.empty())
        OpenYarnFileNow(name);
}

bool TFrmMain::OpenCommandLine(const QStringList& Arguments)
{
    const std::string name = CommandLineYarnFile(Arguments);
    // No file, a busy window or no open command returns false without showing anything.
    if (name.empty() || Busy() || !OpenYarnFileCommand)
        return false;
    return OpenYarnFileNow(name);
}

bool TFrmMain::SaveCommand(bool askName)
{
    if (Busy() || !SaveYarnFileCommand)
        return false;
    std::string name = currentFile_;
    if (askName || name.empty()) {
        // In the yarn folder, under the present name when there is one.
        const std::string start =
            YarnDialogFolder() + "/" + (name.empty() ? std::string() : QFileInfo(QString::fromStdString(name)).fileName().toStdString());
        name = platform::Dialogs().SaveFileName(Tr("IDS_503").toStdString(), start,
                                                {{Tr("IDS_579").toStdString(), "*.fil"}});
        // A cancelled dialog gives an empty name, which stays empty and ends the save below.
        name = WithYarnExtension(name);
    }
    if (name.empty())
        return false;
    return SaveYarnTo(name);
}

bool TFrmMain::SaveYarnTo(const std::string& name)
{
    if (!SaveYarnFileCommand)
        return false;
    // Saving renders the fabric preview: nothing starts another render meanwhile.
    BeginLongWork();
    bool saved = false;
    // The catch keeps busy_ balanced when the save throws, then passes the exception on.
    try {
        saved = SaveYarnFileCommand(name);
    } catch (...) {
        EndLongWork();
        throw;
    }
    EndLongWork();
    if (!saved)
        return false;
    currentFile_ = name;
    AddRecentFile(name);
    YarnModified = false;
    return true;
}

void TFrmMain::ColorCellDoubleClicked(int row, int column)
{
    // Only the colour column of a valid slot reacts.
    if (column != 1 || Busy() || row < 0 || row >= MainWindowSlotCount)
        return;
    // The slot's contrast is taken from the editor at the moment of the pick.
    YarnContrast = YarnEditors.ContrastEdit;
    if (YarnType == ykJaspe) {
        // The slot takes a component yarn.
        const std::string name = platform::Dialogs().OpenFileName(
            Tr("IDS_631").toStdString(), YarnDialogFolder(), {{Tr("IDS_630").toStdString(), "*.y2t"}});
        if (name.empty())
            return;
        const bool loaded = LoadComponentYarn(name, row);
        // The yarn counts as modified even when the component fails to load, and the grid is
        // refreshed in both cases.
        YarnModified = true;
        if (loaded) {
            QString text = QFileInfo(QString::fromStdString(name)).fileName();
            // chop(4) drops the ".y2t" extension from the displayed name.
            text.chop(4);
            YarnColorNames[size_t(row)] = text.toStdString();
            ColorGridCells[size_t(row + 1)][1] = text.toStdString();
            ActSimulate->setEnabled(!Busy());
        }
        FillColorGrid();
        ScheduleRebuild();
        return;
    }
    const uint32_t base = YarnColors[size_t(row)].Base;
    // The slot's Lab is packed as L in the low byte, then a, then b.
    PickerLab = {uint8_t(base), uint8_t(base >> 8), uint8_t(base >> 16)};
    const QTableWidgetItem* cell = ColorGrid->item(row, 1);
    std::string name = cell ? cell->text().toStdString() : std::string();
    PickerColorName = name;
    uint32_t lab = base;
    // The colour picker (or the hook in its place) hands back the colour in Lab
    // and its name.
    const bool chosen = ChooseYarnColor ? ChooseYarnColor(lab, name) : colourtools::PickColor(this, lab, name);
    // The name is kept even when the choice is cancelled.
    PickerColorName = name;
    if (!chosen)
        return;
    PickerLab = {uint8_t(lab), uint8_t(lab >> 8), uint8_t(lab >> 16)};
    // The slot is rebuilt from the chosen Lab with alpha 255 and the present contrast.
    YarnColors[size_t(row)] = MakeYarnColorSlot(LabPixel(PickerLab[0], PickerLab[1], PickerLab[2], 255), YarnContrast);
    YarnColorNames[size_t(row)] = PickerColorName;
    ColorGridCells[size_t(row + 1)][1] = PickerColorName;
    YarnModified = true;
    ActSimulate->setEnabled(!Busy());
    FillColorGrid();
    ScheduleRebuild();
}

// ---- the yarn picture --------------------------------------------------------------------------------

std::vector<QAction*> TFrmMain::WorkCommands() const
{
    // Every command that could open, save, print or simulate; BeginLongWork disables them all.
    std::vector<QAction*> commands{ActOpen,        ActSave,   ActSaveAs,      ActSimulate, ActPrint,
                                   ActDobbyWizard, ActUpdate, ActCreateGamme, ActAdjustColor};
    if (HistoryMenu)
        commands.push_back(HistoryMenu->menuAction());
    return commands;
}

void TFrmMain::BeginLongWork()
{
    // Only the outermost call saves and disables; nested calls only count.
    if (busy_++ == 0) {
        // Nothing that would start another simulation, or open, save or print
        // a yarn, while this work runs: the simulation is not re-entrant and
        // the event loop keeps running under it.
        for (QAction* a : WorkCommands())
            a->setProperty("enabledBeforeWork", a->isEnabled());
        for (QAction* a : WorkCommands())
            a->setEnabled(false);
        for (QAction* a : TypeActions)
            a->setEnabled(false);
    }
}

void TFrmMain::EndLongWork()
{
    // The last EndLongWork restores the saved states, while the type actions are re-enabled
    // unconditionally.
    if (--busy_ == 0) {
        for (QAction* a : WorkCommands())
            a->setEnabled(a->property("enabledBeforeWork").toBool());
        for (QAction* a : TypeActions)
            a->setEnabled(true);
    }
}

void TFrmMain::ShowPicture(const QImage& img) { ImageEn1->SetPicture(img); }

void TFrmMain::ScheduleRebuild() { rebuildTimer_->start(); }

void TFrmMain::RebuildYarn()
{
    if (Busy()) {
        // Rebuilt once the running build has ended.
        rebuildTimer_->start();
        return;
    }
    rebuildTimer_->stop();
    // The textured and fancy kinds come from their wizards' picture; without
    // one the strip shows what the yarn has (the build would ask for a file).
    // Space-dyed and slub yarns show the picture their file or wizard gave.
    if ((YarnType == ykTexture || YarnType == ykFancy) && !WizardYarnPicture) {
        ShowPicture(CurrentYarnPicture ? DibToImage(*CurrentYarnPicture, true) : QImage());
        return;
    }
    BeginLongWork();
    BuildAndShowYarn();
    EndLongWork();
}

bool TFrmMain::BuildAndShowYarn()
{
    const bool withProfile = YarnDisplayProfile != nullptr;
    // The build's display hook is swapped in and the previous one put back afterwards.
    auto previous = ShowYarnPicture;
    if (withProfile)
        ShowYarnPicture = [this](TDibImage& display) { ShowPicture(DibToImage(display, false)); };
    else
        ShowYarnPicture = nullptr; // shown below without a profile
    const bool ok = BuildYarnImage();
    ShowYarnPicture = previous;
    // Without a profile the Lab picture is converted here through sRGB.
    if (ok && !withProfile && CurrentYarnPicture)
        ShowPicture(DibToImage(*CurrentYarnPicture, true));
    else if (!ok)
        ShowPicture(QImage()); // never the picture of another yarn
    // Refreshed after the build, since jaspé slots show colours averaged from their component
    // yarns.
    FillColorGrid();
    return ok;
}

// ---- the data module ------------------------------------------------------------------------------------

void CreateDataModule()
{
    // A second call does nothing while a data module exists.
    if (DM)
        return;
    DM = new TDM;
    DM->DataModuleCreate();
}

void DestroyDataModule()
{
    if (!DM)
        return;
    // Torn down before deletion and then set to null, so a second call is a no-op.
    DM->DataModuleDestroy();
    delete DM;
    DM = nullptr;
}

} // namespace yarn
