#include "yarn/MainF.h"

#include "colour/CMProfile.h"
#include "colour/LabSRGB.h"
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
#include "yarn/QtTranslations.h"
#include "yarn/aboutf.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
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

std::function<bool()> IsColorLibraryModified;
std::function<bool(const std::string&)> OpenYarnFileCommand;
std::function<bool(const std::string&)> SaveYarnFileCommand;
std::function<bool(uint32_t&)> ChooseYarnColor;

namespace {

constexpr const char* MainTable = "Main";

QString TextOf(const char* id) { return QString::fromStdString(resources::MessageText(MainTable, id)); }

// ---- colours ----------------------------------------------------------------------

// Lab pixel to sRGB without a profile; byte 3 kept as the alpha.
QRgb LabToSRGB(uint32_t px)
{
    uint8_t r, g, b;
    colour::LabBytesToSRGB(uint8_t(px), uint8_t(px >> 8), uint8_t(px >> 16), r, g, b);
    return qRgba(r, g, b, static_cast<int>(px >> 24));
}

QColor DisplayColor(uint32_t lab)
{
    uint32_t px = lab | 0xFF000000u;
    if (YarnDisplayProfile &&
        colour::TCMProfile::LabPixelsToRGB(&px, 1, colour::PixelType32Bits, YarnDisplayProfile))
        return QColor((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
    return QColor(LabToSRGB(lab | 0xFF000000u));
}

// A 32-bit picture as a Qt image; Lab pictures are converted without a profile.
QImage DibToImage(const TDibImage& pic, bool labPixels)
{
    if (!pic.HasImage() || pic.GetBitCount() != 32)
        return {};
    const int w = pic.GetWidth(), h = pic.GetHeight();
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto* dst = reinterpret_cast<uint32_t*>(img.scanLine(y));
        std::memcpy(dst, pic.ScanLine(y), static_cast<size_t>(w) * 4);
        if (labPixels)
            for (int x = 0; x < w; ++x)
                dst[x] = LabToSRGB(dst[x]);
    }
    return img;
}

// ---- icons --------------------------------------------------------------------------

QIcon KindIcon(int kind)
{
    static const QColor colours[9][2] = {
        {{200, 60, 60}, {240, 210, 90}},  {{90, 90, 200}, {230, 230, 230}}, {{60, 160, 90}, {220, 80, 160}},
        {{230, 140, 40}, {60, 120, 200}}, {{150, 80, 40}, {220, 200, 170}}, {{120, 120, 120}, {200, 200, 200}},
        {{180, 60, 160}, {250, 220, 120}}, {{40, 170, 200}, {250, 120, 80}}, {{110, 90, 60}, {240, 230, 200}}};
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(16, 16);
    p.rotate(-35);
    for (int i = -3; i <= 3; ++i) {
        QPainterPath seg;
        seg.addRoundedRect(QRectF(i * 5 - 2.5, -7, 5, 14), 2, 2);
        const QColor c = colours[kind][(i + 3) % 2];
        p.fillPath(seg, kind == ykSlub && i == 0 ? c.darker(130) : c);
    }
    if (kind == ykFancy)
        p.drawEllipse(QPointF(0, -9), 4, 4);
    return QIcon(pm);
}

QIcon StdIcon(QStyle::StandardPixmap sp) { return QApplication::style()->standardIcon(sp); }

// The program's icon: two twisted plies in a circle.
QImage ProgramIconImage()
{
    QImage img(64, 64, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(38, 52, 84));
    p.setPen(Qt::NoPen);
    p.drawEllipse(2, 2, 60, 60);
    p.translate(32, 32);
    p.rotate(-35);
    for (int i = -4; i <= 4; ++i) {
        QPainterPath seg;
        seg.addRoundedRect(QRectF(i * 6 - 3, -10, 6, 20), 3, 3);
        p.fillPath(seg, i % 2 ? QColor(214, 64, 72) : QColor(236, 196, 92));
    }
    return img;
}

// ---- the composition and colour grids' editors ------------------------------------------

class TRepeatDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* s = new QSpinBox(parent);
        s->setRange(1, 100);
        return s;
    }
};

class TMaterialDelegate : public QStyledItemDelegate {
public:
    TMaterialDelegate(const std::vector<std::string>* names, QObject* parent)
        : QStyledItemDelegate(parent), names_(names) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* c = new QComboBox(parent);
        c->setEditable(true);
        for (const auto& n : *names_)
            c->addItem(QString::fromStdString(n));
        return c;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        static_cast<QComboBox*>(editor)->setCurrentText(index.data().toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        model->setData(index, static_cast<QComboBox*>(editor)->currentText());
    }

private:
    const std::vector<std::string>* names_;
};

// Writes Bytes to Path through a temporary file unless the file already holds them.
bool WriteIfDifferent(const std::string& path, const QByteArray& bytes)
{
    QFile existing(QString::fromStdString(path));
    if (existing.open(QIODevice::ReadOnly)) {
        if (existing.size() == bytes.size() && existing.readAll() == bytes)
            return false;
        existing.close();
    }
    platform::ForceDirectories(QFileInfo(QString::fromStdString(path)).absolutePath().toStdString());
    QSaveFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(bytes);
    return f.commit();
}

// Quotes one argument of a desktop entry's Exec key.
std::string QuoteExecArgument(const std::string& arg)
{
    std::string q = "\"";
    for (char c : arg) {
        if (c == '\n' || c == '\r')
            continue;
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            q += '\\';
        if (c == '%') {
            q += "%%";
            continue;
        }
        q += c;
    }
    q += '"';
    // The value itself escapes backslashes once more.
    std::string v;
    for (char c : q) {
        if (c == '\\')
            v += "\\\\";
        else
            v += c;
    }
    return v;
}

} // namespace

bool RunRegistrationTools = true;

// ---- utility routines ------------------------------------------------------------

std::string GetUserDataFolder()
{
    std::string f = platform::AppDataFolder();
    if (f.empty())
        f = QDir::currentPath().toStdString();
    return f;
}

void ReportProgress(int Step, int Count)
{
    // The same throttle as the data module's, against the same last forward.
    data::ProgressStep(Step, Count);
}

std::string YarnDesktopEntry(const std::string& ProgramPath)
{
    std::ostringstream s;
    s << "[Desktop Entry]\n"
      << "Type=Application\n"
      << "Name=Vexo-Yarn\n"
      << "GenericName=Yarn designer\n"
      << "Comment=Vexo-Yarn file\n"
      << "Exec=" << QuoteExecArgument(ProgramPath) << " %f\n"
      << "Icon=vexo-yarn\n"
      << "MimeType=" << YarnMimeType << ";\n"
      << "Terminal=false\n"
      << "Categories=Graphics;\n";
    return s.str();
}

std::string YarnMimeTypeXml()
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                       "  <mime-type type=\"") +
           YarnMimeType +
           "\">\n"
           "    <comment>Vexo-Yarn file</comment>\n"
           "    <icon name=\"vexo-yarn\"/>\n"
           "    <glob pattern=\"*.fil\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

std::vector<std::string> RegisterYarnFileType(const std::string& ProgramPath)
{
    std::vector<std::string> written;
    const std::string dataHome = platform::UserDataFolder();
    const std::string desktop = dataHome + "/applications/vexo-yarn.desktop";
    const std::string mime = dataHome + "/mime/packages/vexo-yarn.xml";
    const std::string icon = dataHome + "/icons/hicolor/64x64/apps/vexo-yarn.png";
    const std::string entry = YarnDesktopEntry(ProgramPath);
    const std::string xml = YarnMimeTypeXml();
    if (WriteIfDifferent(desktop, QByteArray(entry.data(), static_cast<qsizetype>(entry.size()))))
        written.push_back(desktop);
    bool mimeChanged = false;
    if (WriteIfDifferent(mime, QByteArray(xml.data(), static_cast<qsizetype>(xml.size())))) {
        written.push_back(mime);
        mimeChanged = true;
    }
    QByteArray png;
    {
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        ProgramIconImage().save(&buf, "PNG");
    }
    if (WriteIfDifferent(icon, png))
        written.push_back(icon);
    // The desktop's databases learn of the change (fixed arguments, no shell).
    if (RunRegistrationTools && mimeChanged)
        QProcess::startDetached("update-mime-database", {QString::fromStdString(dataHome + "/mime")});
    if (RunRegistrationTools && !written.empty() && written.front() == desktop)
        QProcess::startDetached("update-desktop-database",
                                {QString::fromStdString(dataHome + "/applications")});
    return written;
}

std::vector<std::string> MaterialNames()
{
    // In the order of the French alphabet.
    return {"Abaca",  "Acétate", "Acrylique", "Alpaga",    "Angora",   "Cachemire",     "Chanvre", "Coton",
            "Cupro",  "Elasthanne", "Jute",   "Laine",     "Lin",      "Lyocell",       "Modal",   "Mohair",
            "Polyamide", "Polyester", "Polypropylène", "Ramie", "Soie", "Viscose"};
}

QColor ComplementaryColor(const QColor& c) { return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue()); }

std::string WithYarnExtension(const std::string& FileName)
{
    if (FileName.empty() || !QFileInfo(QString::fromStdString(FileName)).suffix().isEmpty())
        return FileName;
    return FileName + ".fil";
}

std::string CommandLineYarnFile(const QStringList& Arguments)
{
    for (qsizetype i = 1; i < Arguments.size(); ++i) {
        const QString& a = Arguments[i];
        if (a.isEmpty() || a.startsWith('-'))
            continue;
        // A desktop may pass a URL for "%f" when the file is local.
        const QUrl url(a);
        const QString path = url.isLocalFile() ? url.toLocalFile() : a;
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
    ini.EraseSection(RecentFilesKey);
    for (size_t i = 0; i < items_.size(); ++i)
        ini.WriteString(RecentFilesKey, "File" + std::to_string(i + 1), items_[i]);
    ini.EndUpdate();
}

void TRecentFiles::Add(const std::string& FileName)
{
    if (FileName.empty())
        return;
    Remove(FileName);
    items_.insert(items_.begin(), FileName);
    if (items_.size() > static_cast<size_t>(MaxCount))
        items_.resize(MaxCount);
}

void TRecentFiles::Remove(const std::string& FileName)
{
    items_.erase(std::remove(items_.begin(), items_.end(), FileName), items_.end());
}

// ---- Qt dialogs -----------------------------------------------------------------------

int TQtDialogs::MessageBox(const std::string& text, const std::string& caption, platform::TMsgKind kind,
                           platform::TMsgButtons buttons)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QString::fromStdString(caption.empty() ? std::string("Vexo-Yarn") : caption));
    box.setText(QString::fromStdString(text));
    switch (kind) {
    case platform::mkWarning: box.setIcon(QMessageBox::Warning); break;
    case platform::mkError: box.setIcon(QMessageBox::Critical); break;
    case platform::mkQuestion: box.setIcon(QMessageBox::Question); break;
    default: box.setIcon(QMessageBox::Information); break;
    }
    switch (buttons) {
    case platform::mbOKCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case platform::mbYesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case platform::mbYesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    // A busy cursor would hide that the box waits for the user.
    const bool overridden = QApplication::overrideCursor() != nullptr;
    if (overridden)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int r = box.exec();
    if (overridden)
        QApplication::restoreOverrideCursor();
    switch (r) {
    case QMessageBox::Cancel: return platform::idCancel;
    case QMessageBox::Yes: return platform::idYes;
    case QMessageBox::No: return platform::idNo;
    default: return platform::idOK;
    }
}

namespace {
QString FilterText(const std::vector<platform::TFileFilter>& filters)
{
    QStringList parts;
    for (const auto& f : filters) {
        QString pats = QString::fromStdString(f.patterns);
        pats.replace(';', ' ');
        parts << QString::fromStdString(f.description) + " (" + pats + ")";
    }
    return parts.join(";;");
}
} // namespace

namespace {
// The nearest folder of Path that exists (the home folder at worst).
QString ExistingFolder(QString path)
{
    while (!path.isEmpty() && !QFileInfo(path).isDir()) {
        const QString up = QFileInfo(path).absolutePath();
        if (up == path)
            break;
        path = up;
    }
    return QFileInfo(path).isDir() ? path : QDir::homePath();
}

// A file dialog that starts in Start's folder with Start's file name (none
// when Start is a folder or ends with "/").
std::string RunFileDialog(const std::string& title, const std::string& start,
                          const std::vector<platform::TFileFilter>& filters, bool save)
{
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(title));
    dialog.setNameFilter(FilterText(filters));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QString s = QString::fromStdString(start);
    const bool isFolder = s.isEmpty() || s.endsWith('/') || QFileInfo(s).isDir();
    dialog.setDirectory(ExistingFolder(isFolder ? s : QFileInfo(s).absolutePath()));
    dialog.selectFile(isFolder ? QString() : QFileInfo(s).fileName());
    const bool overridden = QApplication::overrideCursor() != nullptr;
    if (overridden)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    if (overridden)
        QApplication::restoreOverrideCursor();
    return accepted ? dialog.selectedFiles().front().toStdString() : std::string();
}
} // namespace

std::string TQtDialogs::OpenFileName(const std::string& title, const std::string& folder,
                                     const std::vector<platform::TFileFilter>& filters)
{
    return RunFileDialog(title, folder, filters, false);
}

std::string TQtDialogs::SaveFileName(const std::string& title, const std::string& fileName,
                                     const std::vector<platform::TFileFilter>& filters)
{
    return RunFileDialog(title, fileName, filters, true);
}

void TQtDialogs::SetCursor(int cursorId)
{
    if (cursorId == cursor_)
        return;
    // Through the screen cursor table, so that animated cursors animate.
    if (cursorId == 0)
        resources::RestoreScreenCursor();
    else
        resources::ShowScreenCursor(cursorId, QCursor(Qt::WaitCursor));
    cursor_ = cursorId;
}

// ---- the yarn strip -----------------------------------------------------------------

TYarnView::TYarnView(QWidget* parent)
    : QWidget(parent), cache_(std::make_unique<imaging::TResampleCache>(true)),
      alpha_(std::make_unique<imaging::TZTransparency>())
{
    setMinimumHeight(120);
    alpha_->SetMode(imaging::tmAlpha32);
}

TYarnView::~TYarnView() = default;

int TYarnView::RenderCount() const { return cache_->RenderCount; }

void TYarnView::SetPicture(const QImage& img)
{
    picture = img;
    data_.reset();
    cache_->Reset();
    if (!img.isNull()) {
        // The picture as a 32-bit data bitmap, top row first.
        const QImage argb = img.convertToFormat(QImage::Format_ARGB32);
        data_ = std::make_unique<imaging::TZDataBitMap>();
        data_->CreateData(argb.width(), argb.height(), 4, 3, true);
        for (int y = 0; y < argb.height(); ++y)
            std::memcpy(data_->Rows()[y], argb.constScanLine(y), size_t(argb.width()) * 4);
    }
    update();
}

void TYarnView::RenderStrip()
{
    if (!data_ || picture.height() <= 0) {
        strip_ = QImage();
        dest_.reset();
        return;
    }
    const double s = std::clamp(double(height() - 16) / picture.height(), 1.0, 8.0);
    const int w = int(s * picture.width()), h = int(s * picture.height());
    if (!dest_ || dest_->Width() != w || dest_->Height() != h) {
        dest_ = std::make_unique<imaging::TZBitmap>();
        dest_->CreateMemoryImage(w, h, imaging::pf32bit, true);
        strip_ = QImage(dest_->Rows()[0], w, h, w * 4, QImage::Format_RGB32);
    }
    // The scaled picture is composed over the background.
    strip_.fill(Background());
    data_->DrawScaled(dest_.get(), 0, 0, s, s, imaging::TRect{0, 0, picture.width() - 1, picture.height() - 1},
                      imaging::sfTriangle, alpha_.get(), false, cache_.get());
}

void TYarnView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Background());
    RenderStrip();
    if (strip_.isNull())
        return;
    const int top = (height() - strip_.height()) / 2;
    p.drawTiledPixmap(QRect(0, top, width(), strip_.height()), QPixmap::fromImage(strip_));
}

// ---- the window -----------------------------------------------------------------------

TFrmMain::TFrmMain(QWidget* parent) : QMainWindow(parent)
{
    FrmMain = this;
    setWindowTitle("Vexo-Yarn");
    setWindowIcon(QIcon(QPixmap::fromImage(ProgramIconImage())));
    MatiereCb = MaterialNames();
    BuildActions();
    BuildRibbon();
    BuildDocks();
    BuildStatusBar();
    BuildApplicationMenu();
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
    if (languageListener_ >= 0)
        resources::RemoveLanguageListener(languageListener_);
    data::SetMainWindowSinks({});
    data::SettingsHooks().CheckLanguageAction = nullptr;
    ShowYarnPicture = nullptr;
    YarnFileNameChanged = nullptr;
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
    setter(TextOf(id));
    texts_.emplace_back(id, std::move(setter));
}

void TFrmMain::Retranslate()
{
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

void TFrmMain::BuildActions()
{
    auto* typeGroup = new QActionGroup(this);
    typeGroup->setExclusive(true);
    for (int i = 0; i < YarnKindCount; ++i) {
        auto* a = new QAction(KindIcon(i), QString(), this);
        a->setObjectName(YarnKinds[size_t(i)].Action);
        a->setCheckable(true);
        typeGroup->addAction(a);
        const std::string id = "IDS_" + std::to_string(510 + i);
        BindText(id.c_str(), [a](const QString& t) { a->setText(t); });
        QObject::connect(a, &QAction::triggered, this, [this, i] {
            if (Busy())
                return;
            const int before = YarnType;
            ActChineExecute(i);
            if (YarnType != before)
                YarnModified = true;
            UpdateYarnTypeUI();
            RefreshFromModel();
            if (i <= ykJaspe)
                RebuildYarn();
        });
        TypeActions[size_t(i)] = a;
    }
    auto make = [this](const char* id, QStyle::StandardPixmap sp, const char* name) {
        auto* a = new QAction(StdIcon(sp), QString(), this);
        a->setObjectName(name);
        BindText(id, [a](const QString& t) { a->setText(t); });
        return a;
    };
    ActOpen = make("IDS_501", QStyle::SP_DialogOpenButton, "ActOpen");
    ActSave = make("IDS_502", QStyle::SP_DialogSaveButton, "ActSave");
    ActSaveAs = make("IDS_503", QStyle::SP_DriveFDIcon, "ActSaveAs");
    ActQuit = make("IDS_504", QStyle::SP_DialogCloseButton, "ActQuit");
    ActPrint = make("IDS_505", QStyle::SP_FileDialogContentsView, "ActPrint");
    ActSimulate = make("IDS_506", QStyle::SP_MediaPlay, "ActSimulate");
    ActOpen->setShortcut(QKeySequence::Open);
    ActSave->setShortcut(QKeySequence::Save);
    ActQuit->setShortcut(QKeySequence::Quit);
    QObject::connect(ActOpen, &QAction::triggered, this, [this] { OpenCommand(); });
    QObject::connect(ActSave, &QAction::triggered, this, [this] { SaveCommand(false); });
    QObject::connect(ActSaveAs, &QAction::triggered, this, [this] { SaveCommand(true); });
    QObject::connect(ActQuit, &QAction::triggered, this, [this] { close(); });
    // Commands whose work comes with later parts of the program.
    ActSimulate->setEnabled(false);
    ActPrint->setEnabled(false);
    LaterCommands = {ActSimulate, ActPrint};
    const struct {
        const char* id;
        QStyle::StandardPixmap sp;
        const char* name;
    } later[] = {
        {"IDS_550", QStyle::SP_FileDialogNewFolder, "ActFancyWizard"},
        {"IDS_551", QStyle::SP_FileDialogNewFolder, "ActSlubWizard"},
        {"IDS_552", QStyle::SP_FileDialogNewFolder, "ActSpaceDyeWizard"},
        {"IDS_553", QStyle::SP_FileDialogNewFolder, "ActTextureWizard"},
        {"IDS_554", QStyle::SP_FileDialogListView, "ActWeaveWizard"},
        {"IDS_555", QStyle::SP_DirOpenIcon, "ActYarnBrowser"},
        {"IDS_556", QStyle::SP_FileDialogDetailedView, "ActYarnRange"},
        {"IDS_557", QStyle::SP_DialogHelpButton, "ActColorPicker"},
        {"IDS_558", QStyle::SP_DirIcon, "ActColorLibrary"},
        {"IDS_559", QStyle::SP_BrowserReload, "ActColorAdjust"},
        {"IDS_560", QStyle::SP_FileDialogInfoView, "ActTechnicalData"},
        {"IDS_561", QStyle::SP_DirHomeIcon, "ActDefaultFolders"},
    };
    for (const auto& l : later) {
        QAction* a = make(l.id, l.sp, l.name);
        a->setEnabled(false);
        LaterCommands.push_back(a);
    }
    // Languages: Italian and Portuguese are not offered.
    auto* langGroup = new QActionGroup(this);
    // Italian and Portuguese check none.
    langGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    const struct {
        int tag;
        const char* name;
        const char* caption;
    } langs[] = {{1, "French", "Français"}, {2, "English", "English"}, {3, "German", "Deutsch"},
                 {5, "Spanish", "Español"}, {7, "Turkish", "Türkçe"},  {8, "Chinese", "中文"}};
    for (const auto& l : langs) {
        auto* a = new QAction(QString::fromUtf8(l.caption), this);
        a->setObjectName(l.name);
        a->setCheckable(true);
        langGroup->addAction(a);
        const int tag = l.tag;
        QObject::connect(a, &QAction::triggered, this, [this, tag] { FrenchExecute(tag); });
        LanguageActions[tag] = a;
    }
}

QWidget* TFrmMain::NewGroup(QWidget* page, const char* captionId, QGridLayout*& grid)
{
    auto* box = new QFrame(page);
    box->setFrameShape(QFrame::StyledPanel);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(6, 4, 6, 2);
    v->setSpacing(2);
    grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    v->addLayout(grid);
    v->addStretch();
    auto* caption = new QLabel(box);
    caption->setAlignment(Qt::AlignHCenter);
    QPalette pal = caption->palette();
    pal.setColor(QPalette::WindowText, QColor(70, 80, 110));
    caption->setPalette(pal);
    BindText(captionId, [caption](const QString& t) { caption->setText(t); });
    v->addWidget(caption);
    static_cast<QHBoxLayout*>(page->layout())->insertWidget(page->layout()->count() - 1, box);
    return box;
}

// An editor's new value reaches the model (not while the window itself shows
// the model), then the follow-up runs and the window and the yarn catch up.
template <class T, class V>
void TFrmMain::EditorChanged(T* member, V value, const std::function<void()>& after)
{
    if (refreshing_)
        return;
    *member = value;
    YarnModified = true;
    if (after)
        after();
    RefreshFromModel();
    ScheduleRebuild();
}

// A labelled spin editor bound to a model member: editing writes the member,
// runs the follow-up, and refreshes the window; a refresh shows the member.
template <class Spin, class T>
void TFrmMain::AddSpinEditor(QGridLayout* g, int row, const char* labelId, const char* name, Spin* s,
                             T* member, std::function<void()> after, int col)
{
    auto* label = new QLabel(g->parentWidget());
    BindText(labelId, [label](const QString& t) { label->setText(t); });
    s->setObjectName(name);
    s->setValue(*member);
    g->addWidget(label, row, col);
    g->addWidget(s, row, col + 1);
    Editors[name] = s;
    QObject::connect(s, &Spin::valueChanged, this, [this, member, after](auto v) { EditorChanged(member, v, after); });
    refreshers_.push_back([s, member] { s->setValue(*member); });
}

void TFrmMain::AddIntEditor(QGridLayout* g, int row, const char* labelId, const char* name, int32_t* member,
                            int min, int max, std::function<void()> after, int col)
{
    auto* s = new QSpinBox(g->parentWidget());
    s->setRange(min, max);
    AddSpinEditor(g, row, labelId, name, s, member, std::move(after), col);
}

void TFrmMain::AddDoubleEditor(QGridLayout* g, int row, const char* labelId, const char* name, double* member,
                               double min, double max, int decimals, std::function<void()> after,
                               int col)
{
    auto* s = new QDoubleSpinBox(g->parentWidget());
    s->setDecimals(decimals);
    s->setRange(min, max);
    AddSpinEditor(g, row, labelId, name, s, member, std::move(after), col);
}

void TFrmMain::AddCheck(QGridLayout* g, int row, const char* labelId, const char* name, bool* member,
                        std::function<void()> after)
{
    auto* c = new QCheckBox(g->parentWidget());
    c->setObjectName(name);
    BindText(labelId, [c](const QString& t) { c->setText(t); });
    c->setChecked(*member);
    g->addWidget(c, row, 0, 1, 2);
    Editors[name] = c;
    QObject::connect(c, &QCheckBox::toggled, this, [this, member, after](bool v) { EditorChanged(member, v, after); });
    refreshers_.push_back([c, member] { c->setChecked(*member); });
}

namespace {
const TEditorRange& RangeOf(const char* name)
{
    for (const auto& r : YarnEditorRanges)
        if (std::strcmp(r.Editor, name) == 0)
            return r;
    static const TEditorRange none{"", 0, 1000000, 0};
    return none;
}

QWidget* NewPage()
{
    auto* page = new QWidget;
    auto* h = new QHBoxLayout(page);
    h->setContentsMargins(4, 4, 4, 4);
    h->setSpacing(6);
    h->addStretch();
    return page;
}

QToolButton* LargeButton(QWidget* parent, QAction* a)
{
    auto* b = new QToolButton(parent);
    b->setDefaultAction(a);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIconSize(QSize(32, 32));
    b->setAutoRaise(true);
    b->setMinimumWidth(64);
    return b;
}

QToolButton* SmallButton(QWidget* parent, QAction* a)
{
    auto* b = new QToolButton(parent);
    b->setDefaultAction(a);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setIconSize(QSize(16, 16));
    b->setAutoRaise(true);
    b->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    return b;
}
} // namespace

void TFrmMain::BuildRibbon()
{
    ribbonHolder_ = new QWidget(this);
    auto* v = new QVBoxLayout(ribbonHolder_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    QuickAccess = new QToolBar(ribbonHolder_);
    QuickAccess->setIconSize(QSize(16, 16));
    QuickAccess->setObjectName("QuickAccess");
    Ribbon = new QTabWidget(ribbonHolder_);
    Ribbon->setDocumentMode(true);
    Ribbon->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    v->addWidget(QuickAccess);
    v->addWidget(Ribbon);
    setMenuWidget(ribbonHolder_);

    QGridLayout* g = nullptr;
    auto addPage = [this](QWidget* page, const char* id) {
        const int index = Ribbon->addTab(page, QString());
        BindText(id, [this, index](const QString& t) { Ribbon->setTabText(index, t); });
    };

    // Main interface and simulation.
    QWidget* main = NewPage();
    addPage(main, "IDS_31");
    NewGroup(main, "IDS_18", g);
    for (int i = 0; i < YarnKindCount; ++i) {
        TypeButtons[size_t(i)] = SmallButton(g->parentWidget(), TypeActions[size_t(i)]);
        TypeButtons[size_t(i)]->setObjectName(
            QString::fromLatin1(YarnKinds[size_t(i)].Action + 3) + "Btn"); // MoulineBtn ...
        g->addWidget(TypeButtons[size_t(i)], i % 3, i / 3);
    }
    NewGroup(main, "IDS_20", g);
    g->addWidget(LargeButton(g->parentWidget(), ActOpen), 0, 0, 3, 1);
    g->addWidget(LargeButton(g->parentWidget(), ActSave), 0, 1, 3, 1);
    g->addWidget(SmallButton(g->parentWidget(), ActSaveAs), 0, 2);
    g->addWidget(SmallButton(g->parentWidget(), ActPrint), 1, 2);
    g->addWidget(SmallButton(g->parentWidget(), ActQuit), 2, 2);
    for (int i = 0; i < 4; ++i)
        g->addWidget(SmallButton(g->parentWidget(), LaterCommands[size_t(2 + i)]), i % 3, 3 + i / 3);
    g->addWidget(SmallButton(g->parentWidget(), LaterCommands[7]), 1, 4);
    g->addWidget(SmallButton(g->parentWidget(), LaterCommands[8]), 2, 4);
    NewGroup(main, "IDS_41", g);
    g->addWidget(LargeButton(g->parentWidget(), LaterCommands[6]), 0, 0);

    // Properties.
    QWidget* props = NewPage();
    addPage(props, "IDS_32");
    NewGroup(props, "IDS_21", g);
    TYarnEditors& e = YarnEditors;
    AddDoubleEditor(g, 0, "IDS_520", "fil_titre", &e.fil_titre, 0.01, 100000, 2, nullptr);
    {
        auto* label = new QLabel(g->parentWidget());
        BindText("IDS_521", [label](const QString& t) { label->setText(t); });
        auto* c = new QComboBox(g->parentWidget());
        c->setObjectName("TitreCb");
        for (const char* n : CountUnitNames)
            c->addItem(n);
        g->addWidget(label, 1, 0);
        g->addWidget(c, 1, 1);
        Editors["TitreCb"] = c;
        QObject::connect(c, &QComboBox::currentIndexChanged, this, [this](int i) {
            if (refreshing_ || i < 0)
                return;
            YarnEditors.TitreCb = i;
            YarnModified = true;
            ScheduleRebuild();
        });
        refreshers_.push_back([c] { c->setCurrentIndex(YarnEditors.TitreCb); });
    }
    AddDoubleEditor(g, 2, "IDS_522", "RetorsEdit", &e.RetorsEdit, RangeOf("RetorsEdit").Min,
                    RangeOf("RetorsEdit").Max, 0, nullptr);
    AddIntEditor(g, 0, "IDS_524", "fil_torsion", &e.fil_torsion, 0, 5000, nullptr, 2);
    {
        auto* label = new QLabel(g->parentWidget());
        BindText("IDS_525", [label](const QString& t) { label->setText(t); });
        auto* c = new QComboBox(g->parentWidget());
        c->setObjectName("RG_sens_fil");
        g->addWidget(label, 1, 2);
        g->addWidget(c, 1, 3);
        Editors["RG_sens_fil"] = c;
        QObject::connect(c, &QComboBox::currentIndexChanged, this, [this](int i) {
            if (refreshing_ || i < 0)
                return;
            YarnEditors.RG_sens_fil = i;
            YarnModified = true;
            ScheduleRebuild();
        });
        refreshers_.push_back([c] {
            c->clear();
            for (const auto& t : TwistDirectionItems)
                c->addItem(QString::fromStdString(t));
            c->setCurrentIndex(std::min<int>(YarnEditors.RG_sens_fil, c->count() - 1));
        });
    }
    AddDoubleEditor(g, 2, "IDS_523", "fil_densite", &e.fil_densite, 0.01, 1000, 2, nullptr, 2);
    NewGroup(props, "IDS_22", g);
    AddDoubleEditor(g, 0, "IDS_527", "fil_nbcolor", &e.fil_nbcolor, RangeOf("fil_nbcolor").Min,
                    RangeOf("fil_nbcolor").Max, 0, [this] {
                        fil_nbcolorValueChanged();
                        YarnColorCount = EditorColorCount();
                        FillColorGrid();
                    });
    AddIntEditor(g, 1, "IDS_528", "RangeEdit", &e.RangeEdit, int(RangeOf("RangeEdit").Min),
                 int(RangeOf("RangeEdit").Max), [this] {
                     RangeEditChange();
                     FillCompositionGrid();
                 });
    AddDoubleEditor(g, 2, "IDS_526", "fil_prix", &e.fil_prix, 0, 100000, 2, nullptr);

    // Appearance.
    QWidget* aspect = NewPage();
    addPage(aspect, "IDS_33");
    NewGroup(aspect, "IDS_23", g);
    AddIntEditor(g, 0, "IDS_529", "ContrastEdit", &e.ContrastEdit, 1, 100, [] { ContrastEditChange(); });
    AddCheck(g, 1, "IDS_530", "CompressReliefCB", &e.CompressReliefCB, [] {
        if (YarnEditors.CompressReliefCB)
            LimitRelief();
    });
    AddIntEditor(g, 2, "IDS_531", "RondeurEdit", &e.RondeurEdit, 0, 100, nullptr);
    AddCheck(g, 3, "IDS_530", "CompressRondeurCB", &e.CompressRondeurCB, [] {
        if (YarnEditors.CompressRondeurCB)
            LimitRoundness();
    });
    NewGroup(aspect, "IDS_24", g);
    AddIntEditor(g, 0, "IDS_532", "PilositeEdit", &e.PilositeEdit, 0, 1000, nullptr);
    AddIntEditor(g, 1, "IDS_533", "DensPoilEdit", &e.DensPoilEdit, 0, 100, nullptr);
    NewGroup(aspect, "IDS_25", g);
    AddCheck(g, 0, "IDS_534", "DelavableCB", &e.DelavableCB, nullptr);
    AddIntEditor(g, 1, "IDS_535", "PrelavageEdit", &e.PrelavageEdit, 0, 100, nullptr);
    NewGroup(aspect, "IDS_27", g);
    AddIntEditor(g, 0, "IDS_536", "fil_irregularite_Longueur", &e.fil_irregularite_Longueur, 0, 100, nullptr);
    AddIntEditor(g, 1, "IDS_537", "F_Irregularite", &e.F_Irregularite, 1, 40, nullptr);
    AddIntEditor(g, 2, "IDS_538", "DiametreEdit", &e.DiametreEdit, 0, 100, nullptr);
    NewGroup(aspect, "IDS_26", g);
    g->addWidget(LargeButton(g->parentWidget(), LaterCommands[11]), 0, 0);

    // Artificial engine: shown for the mottled, multicolour and printed kinds.
    ArtificialPage = NewPage();
    addPage(ArtificialPage, "IDS_34");
    ChineToolbar = NewGroup(ArtificialPage, "IDS_28", g);
    AddCheck(g, 0, "IDS_539", "FibreCB", &e.FibreCB, nullptr);
    AddIntEditor(g, 1, "IDS_540", "Edit_TailleCarreau", &e.Edit_TailleCarreau, 1, 20, nullptr);
    AddIntEditor(g, 2, "IDS_541", "EspacementEdit", &e.EspacementEdit, 0, 100, nullptr);
    MulticoToolbar = NewGroup(ArtificialPage, "IDS_29", g);
    AddIntEditor(g, 0, "IDS_542", "multico_random_max", &e.multico_random_max, 1, 20, nullptr);
    AddIntEditor(g, 1, "IDS_543", "multico_rapport", &e.multico_rapport, 1, 10, nullptr);
    AddIntEditor(g, 2, "IDS_544", "space_rapport", &e.space_rapport, 1, 20, nullptr);

    // Simulation.
    QWidget* sim = NewPage();
    addPage(sim, "IDS_17");
    NewGroup(sim, "IDS_17", g);
    g->addWidget(LargeButton(g->parentWidget(), ActSimulate), 0, 0, 2, 1);
    {
        auto* label = new QLabel(g->parentWidget());
        BindText("IDS_545", [label](const QString& t) { label->setText(t); });
        auto* zoom = new QComboBox(g->parentWidget());
        zoom->setObjectName("ZoomCb");
        for (int z : YarnZoomChoices)
            zoom->addItem(QString::number(z) + " %", z);
        g->addWidget(label, 0, 1);
        g->addWidget(zoom, 1, 1);
        QObject::connect(zoom, &QComboBox::currentIndexChanged, this, [zoom](int i) {
            if (i >= 0)
                N301Click(zoom->itemData(i).toInt());
        });
        refreshers_.push_back([zoom] {
            const int i = zoom->findData(YarnZoomPercent);
            if (i >= 0)
                zoom->setCurrentIndex(i);
        });
    }
    NewGroup(sim, "IDS_30", g);
    g->addWidget(LargeButton(g->parentWidget(), LaterCommands[9]), 0, 0);
    g->addWidget(LargeButton(g->parentWidget(), LaterCommands[10]), 0, 1);

    // The multicolour toolbar of the wizards' sections stays hidden.
    MultiColorToolbar = new QWidget(this);
    MultiColorToolbar->hide();

    QuickAccess->addAction(ActOpen);
    QuickAccess->addAction(ActSave);
    QuickAccess->addAction(ActSimulate);
    QuickAccess->addAction(ActQuit);
}

void TFrmMain::BuildDocks()
{
    auto* central = new QSplitter(Qt::Vertical, this);
    ImageEn1 = new TYarnView(central);
    ImageEn1->setObjectName("ImageEn1");
    MdiArea = new QMdiArea(central);
    MdiArea->setBackground(QColor(120, 128, 140));
    central->addWidget(ImageEn1);
    central->addWidget(MdiArea);
    central->setStretchFactor(0, 2);
    central->setStretchFactor(1, 3);
    central->setSizes({260, 360});
    auto* holder = new QWidget(this);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    AdvAlertWindow1 = new TAlertWindow(holder);
    column->addWidget(AdvAlertWindow1);
    column->addWidget(central, 1);
    setCentralWidget(holder);

    ColorGridPanel = new QDockWidget(this);
    ColorGridPanel->setObjectName("ColorGridPanel");
    BindText("IDS_30", [this](const QString& t) { ColorGridPanel->setWindowTitle(t); });
    ColorGrid = new QTableWidget(MainWindowSlotCount, 3, ColorGridPanel);
    ColorGrid->setObjectName("ColorGrid");
    ColorGrid->verticalHeader()->hide();
    ColorGrid->horizontalHeader()->setStretchLastSection(true);
    ColorGrid->setColumnWidth(0, 48);
    ColorGrid->setColumnWidth(1, 104);
    ColorGrid->setItemDelegateForColumn(2, new TRepeatDelegate(ColorGrid));
    ColorGridPanel->setWidget(ColorGrid);
    addDockWidget(Qt::LeftDockWidgetArea, ColorGridPanel);
    QObject::connect(ColorGrid, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (refreshing_ || column != 2)
            return;
        ColorGridCells[size_t(row + 1)][2] = ColorGrid->item(row, 2)->text().toStdString();
        YarnModified = true;
        ScheduleRebuild();
    });
    QObject::connect(ColorGrid, &QTableWidget::cellDoubleClicked, this,
                     [this](int row, int column) { ColorCellDoubleClicked(row, column); });

    CompositionPanel = new QDockWidget(this);
    CompositionPanel->setObjectName("CompositionPanel");
    BindText("IDS_22", [this](const QString& t) { CompositionPanel->setWindowTitle(t); });
    GrilleMatiere = new QTableWidget(1, 2, CompositionPanel);
    GrilleMatiere->setObjectName("GrilleMatiere");
    GrilleMatiere->verticalHeader()->hide();
    GrilleMatiere->horizontalHeader()->setStretchLastSection(true);
    GrilleMatiere->setItemDelegateForColumn(1, new TMaterialDelegate(&MatiereCb, GrilleMatiere));
    CompositionPanel->setWidget(GrilleMatiere);
    addDockWidget(Qt::LeftDockWidgetArea, CompositionPanel);
    QObject::connect(GrilleMatiere, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (refreshing_)
            return;
        if (static_cast<size_t>(row + 1) < GrilleMatiereCells.size())
            GrilleMatiereCells[size_t(row + 1)][size_t(column)] =
                GrilleMatiere->item(row, column)->text().toStdString();
        YarnModified = true;
    });

    ColorsWindow = new QDockWidget(this);
    ColorsWindow->setObjectName("ColorsWindow");
    BindText("IDS_558", [this](const QString& t) { ColorsWindow->setWindowTitle(t); });
    auto* none = new QLabel(ColorsWindow);
    none->setAlignment(Qt::AlignCenter);
    BindText("IDS_591", [none](const QString& t) { none->setText(t); });
    ColorsWindow->setWidget(none);
    addDockWidget(Qt::RightDockWidgetArea, ColorsWindow);
    ColorsWindow->hide();
}

void TFrmMain::BuildStatusBar()
{
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setFixedWidth(200);
    StatusText = new QLabel(this);
    statusBar()->addWidget(ProgressBar1);
    statusBar()->addWidget(StatusText, 1);
}

void TFrmMain::BuildApplicationMenu()
{
    ApplicationMenu = new QMenu(this);
    ApplicationMenu->addAction(ActOpen);
    ApplicationMenu->addAction(ActSave);
    ApplicationMenu->addAction(ActSaveAs);
    HistoryMenu = ApplicationMenu->addMenu(QString());
    HistoryMenu->setObjectName("HistoryMenu");
    BindText("IDS_507", [this](const QString& t) { HistoryMenu->setTitle(t); });
    LanguageMenu = ApplicationMenu->addMenu(QString());
    BindText("IDS_508", [this](const QString& t) { LanguageMenu->setTitle(t); });
    for (auto& [tag, a] : LanguageActions)
        LanguageMenu->addAction(a);
    QMenu* options = ApplicationMenu->addMenu(QString());
    BindText("IDS_574", [options](const QString& t) { options->setTitle(t); });
    QAction* below = options->addAction(QString());
    BindText("IDS_570", [below](const QString& t) { below->setText(t); });
    QObject::connect(below, &QAction::triggered, this, [this] { Showtoolbarbelow1Click(); });
    QAction* above = options->addAction(QString());
    BindText("IDS_571", [above](const QString& t) { above->setText(t); });
    QObject::connect(above, &QAction::triggered, this, [this] { Showtoolbarontop1Click(); });
    ApplicationMenu->addSeparator();
    ApplicationMenu->addAction(ActQuit);

    auto* fileButton = new QToolButton(Ribbon);
    fileButton->setObjectName("AdvPreviewMenu1");
    BindText("IDS_575", [fileButton](const QString& t) { fileButton->setText(t); });
    fileButton->setPopupMode(QToolButton::InstantPopup);
    fileButton->setMenu(ApplicationMenu);
    fileButton->setStyleSheet("QToolButton { background: #2f5fa7; color: white; padding: 3px 12px; "
                              "font-weight: bold; border-radius: 3px; }");
    Ribbon->setCornerWidget(fileButton, Qt::TopLeftCorner);
    auto* search = new QToolButton(Ribbon);
    search->setObjectName("AdvGlowButton24");
    search->setIcon(StdIcon(QStyle::SP_FileDialogContentsView));
    BindText("IDS_576", [search](const QString& t) { search->setToolTip(t); });
    search->setAutoRaise(true);
    QObject::connect(search, &QToolButton::clicked, this,
                     [this] { DisplayMessage(Tr("IDS_573").toStdString()); });
    Ribbon->setCornerWidget(search, Qt::TopRightCorner);
}

void TFrmMain::FillRecentMenu()
{
    if (!HistoryMenu)
        return;
    HistoryMenu->clear();
    const QString hint = Tr("IDS_509");
    for (const auto& f : RecentMenu1.Items()) {
        QString name = QFileInfo(QString::fromStdString(f)).fileName();
        name.replace('&', "&&");
        QAction* a = HistoryMenu->addAction(name);
        QString tip = hint;
        tip.replace("%s", QString::fromStdString(f));
        a->setStatusTip(tip);
        a->setToolTip(tip);
        const std::string file = f;
        QObject::connect(a, &QAction::triggered, this, [this, file] { RecentMenu1Click(file); });
    }
    HistoryMenu->setEnabled(!RecentMenu1.Items().empty());
}

void TFrmMain::SetGridHeaders(bool afterLanguageChange)
{
    ColorGrid->setHorizontalHeaderLabels({Tr("IDS_12"), Tr("IDS_16"), Tr("IDS_35")});
    GrilleMatiere->setHorizontalHeaderLabels(
        {afterLanguageChange ? Tr("IDS_36") : Tr("IDS_114"), Tr("IDS_115")});
}

void TFrmMain::FillColorGrid()
{
    ++refreshing_;
    const int n = EditorColorCount();
    for (int r = 0; r < MainWindowSlotCount; ++r) {
        auto cell = [this, r](int c) {
            QTableWidgetItem* it = ColorGrid->item(r, c);
            if (!it) {
                it = new QTableWidgetItem;
                ColorGrid->setItem(r, c, it);
            }
            return it;
        };
        QTableWidgetItem* no = cell(0);
        no->setText(QString::fromStdString(ColorGridCells[size_t(r + 1)][0]));
        no->setFlags(Qt::ItemIsEnabled);
        QTableWidgetItem* col = cell(1);
        const QColor c = DisplayColor(YarnColors[size_t(r)].Base);
        col->setBackground(c);
        col->setForeground(ComplementaryColor(c));
        std::string name = YarnColorNames[size_t(r)];
        if (name.empty())
            name = ColorGridCells[size_t(r + 1)][1];
        col->setText(QString::fromStdString(name));
        col->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        col->setToolTip(Tr("IDS_577"));
        QTableWidgetItem* rep = cell(2);
        rep->setText(QString::fromStdString(ColorGridCells[size_t(r + 1)][2]));
        rep->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        ColorGrid->setRowHidden(r, r >= n);
    }
    --refreshing_;
}

void TFrmMain::FillCompositionGrid()
{
    ++refreshing_;
    const int rows = std::max(0, static_cast<int>(GrilleMatiereCells.size()) - 1);
    GrilleMatiere->setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 2; ++c) {
            auto* it = new QTableWidgetItem(QString::fromStdString(GrilleMatiereCells[size_t(r + 1)][size_t(c)]));
            GrilleMatiere->setItem(r, c, it);
        }
    --refreshing_;
}

void TFrmMain::RefreshFromModel()
{
    ++refreshing_;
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
    for (int r = 1; r <= MainWindowSlotCount; ++r)
        ColorGridCells[size_t(r)][2] = "1";
    for (int i = 0; i < MainWindowSlotCount; ++i)
        YarnColorRepeats[size_t(i)] = 1;
    YarnColorCount = EditorColorCount();
    YarnTopRow = 0;
    YarnBottomRow = 19;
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
        QObject::connect(idleTimer_, &QTimer::timeout, this, [this] { SyncYarnTypeButtons(); });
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
    if (!hooksTaken_) {
        previousShowMainMessage_ = ShowMainMessage;
        previousUpdateYarnTypeUI_ = yarn::UpdateYarnTypeUI;
        hooksTaken_ = true;
    }
    ShowMainMessage = [](const TMainMessage& m) {
        std::string text;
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
    ActOpen->setEnabled(static_cast<bool>(OpenYarnFileCommand));
    ActSave->setEnabled(static_cast<bool>(SaveYarnFileCommand));
    ActSaveAs->setEnabled(static_cast<bool>(SaveYarnFileCommand));
    UpdateYarnTypeUI();
    RefreshFromModel();
    YarnModified = false;
}

std::string TFrmMain::YarnDialogFolder() const
{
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
    if (aboutForm)
        aboutForm->SetProgress(Value);
    else
        SetProgress(Value);
}

// ---- yarn type ----------------------------------------------------------------------------

void TFrmMain::UpdateYarnTypeUI()
{
    const int index = Ribbon->indexOf(ArtificialPage);
    Ribbon->setTabVisible(index, YarnType >= 1 && YarnType <= 3);
    ChineToolbar->setVisible(YarnType == ykChine);
    MulticoToolbar->setVisible(YarnType == ykMultico || YarnType == ykImprime);
    CheckPresentYarnTypeAction();
    SyncYarnTypeButtons();
}

void TFrmMain::SyncYarnTypeButtons()
{
    for (int i = 0; i < YarnKindCount; ++i) {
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
    ini.WriteString("Langue", "Langage", std::to_string(Tag));
    if (Tag > 6)
        resources::SetActiveLanguage(resources::lgEnglish);
    resources::SetActiveLanguage(Tag);
    const int lang = resources::ActiveLanguage();
    if (lang != resources::lgItalian && lang != resources::lgPortuguese && data::SettingsHooks().LoadReportLanguage)
        data::SettingsHooks().LoadReportLanguage(lang);
}

void TFrmMain::siLangmainChangeLanguage(int Language)
{
    InstallQtTranslation(Language);
    const QFont f = LanguageHeaderFont(Language, font().pointSize());
    ColorGrid->horizontalHeader()->setFont(f);
    GrilleMatiere->horizontalHeader()->setFont(f);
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
    if (ClosingForUpdate)
        return true;
    const bool modified = IsColorLibraryModified && IsColorLibraryModified();
    // Unsaved yarn: save, discard or stay; once answered, only the colour
    // library is asked about.
    if (YarnModified) {
        if (!ConfirmDiscardChanges())
            return false;
        if (!modified)
            return true;
    }
    const std::string text = resources::MessageText(MainTable, modified ? "IDS_72" : "IDS_73");
    const int r = platform::Dialogs().MessageBox(text, "Vexo-Yarn", platform::mkQuestion, platform::mbOKCancel);
    return r != platform::idCancel;
}

void TFrmMain::FormClose()
{
    if (idleTimer_)
        idleTimer_->stop();
    rebuildTimer_->stop();
    SimulationYarnPicture.reset();
}

// ---- the ribbon's size -----------------------------------------------------------------------

int TFrmMain::RibbonPagesWidth() const
{
    // Layouts catch up with changed texts and button styles from the
    // innermost group outwards, one level per pass.
    for (int pass = 0; pass < 4; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    int w = 0;
    for (int i = 0; i < Ribbon->count(); ++i)
        w = std::max(w, Ribbon->widget(i)->sizeHint().width());
    return w;
}

void TFrmMain::SetRibbonCompact(bool Compact)
{
    ribbonCompact_ = Compact;
    for (int i = 0; i < Ribbon->count(); ++i)
        for (QToolButton* b : Ribbon->widget(i)->findChildren<QToolButton*>()) {
            // Each button remembers the style it has with its text.
            if (!b->property("fullStyle").isValid())
                b->setProperty("fullStyle", int(b->toolButtonStyle()));
            b->setToolButtonStyle(Compact ? Qt::ToolButtonIconOnly
                                          : Qt::ToolButtonStyle(b->property("fullStyle").toInt()));
            if (Compact)
                b->setToolTip(b->text()); // the text stays at hand
        }
}

void TFrmMain::FitRibbon()
{
    // The groups keep their texts while they fit and shrink to icons before
    // anything would be cut.
    const int available = std::max(width(), minimumWidth());
    if (ribbonCompact_) {
        SetRibbonCompact(false);
        fullRibbonWidth_ = RibbonPagesWidth();
    } else {
        fullRibbonWidth_ = RibbonPagesWidth();
    }
    if (fullRibbonWidth_ > available)
        SetRibbonCompact(true);
}

void TFrmMain::UpdateMinimumSize()
{
    // The smallest window in which every label and editor reads whole: the
    // ribbon with icons only, the docks and the views at their least.
    const bool was = ribbonCompact_;
    SetRibbonCompact(true);
    int w = RibbonPagesWidth() + 8;
    SetRibbonCompact(was);
    const QSize least = QMainWindow::minimumSizeHint();
    w = std::max(w, least.width());
    setMinimumSize(w, std::max(least.height(), 480));
}

void TFrmMain::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    FitRibbon();
}

void TFrmMain::closeEvent(QCloseEvent* e)
{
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
        name = WithYarnExtension(name);
    }
    if (name.empty())
        return false;
    if (!SaveYarnFileCommand(name))
        return false;
    currentFile_ = name;
    AddRecentFile(name);
    YarnModified = false;
    return true;
}

void TFrmMain::ColorCellDoubleClicked(int row, int column)
{
    if (column != 1 || Busy() || row < 0 || row >= MainWindowSlotCount)
        return;
    uint32_t lab = YarnColors[size_t(row)].Base;
    bool chosen = false;
    if (ChooseYarnColor) {
        chosen = ChooseYarnColor(lab);
    } else {
        if (!YarnDisplayProfile) {
            DisplayMessage(Tr("IDS_578").toStdString());
            return;
        }
        const QColor c = QColorDialog::getColor(DisplayColor(lab), this, Tr("IDS_577"));
        if (c.isValid()) {
            // Screen RGB back to Lab through the display profile (blue first).
            uint32_t px = static_cast<uint32_t>(c.blue()) | (static_cast<uint32_t>(c.green()) << 8) |
                          (static_cast<uint32_t>(c.red()) << 16) | 0xFF000000u;
            chosen = colour::TCMProfile::RGBPixelsToLab(&px, 1, colour::PixelType32Bits, YarnDisplayProfile);
            lab = px;
        }
    }
    if (!chosen)
        return;
    YarnColors[size_t(row)] = MakeYarnColorSlot(lab & 0x00FFFFFFu, YarnEditors.ContrastEdit);
    YarnColorNames[size_t(row)].clear();
    ColorGridCells[size_t(row + 1)][1].clear();
    YarnModified = true;
    FillColorGrid();
    ScheduleRebuild();
}

// ---- the yarn picture --------------------------------------------------------------------------------

void TFrmMain::BeginLongWork()
{
    if (busy_++ == 0) {
        for (QAction* a : {ActOpen, ActSave, ActSaveAs})
            a->setProperty("enabledBeforeWork", a->isEnabled());
        for (QAction* a : {ActOpen, ActSave, ActSaveAs})
            a->setEnabled(false);
        for (QAction* a : TypeActions)
            a->setEnabled(false);
    }
}

void TFrmMain::EndLongWork()
{
    if (--busy_ == 0) {
        for (QAction* a : {ActOpen, ActSave, ActSaveAs})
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
    const bool withProfile = YarnDisplayProfile != nullptr;
    auto previous = ShowYarnPicture;
    if (withProfile)
        ShowYarnPicture = [this](TDibImage& display) { ShowPicture(DibToImage(display, false)); };
    else
        ShowYarnPicture = nullptr; // shown below without a profile
    const bool ok = BuildYarnImage();
    ShowYarnPicture = previous;
    if (ok && !withProfile && CurrentYarnPicture)
        ShowPicture(DibToImage(*CurrentYarnPicture, true));
    else if (!ok)
        ShowPicture(QImage()); // never the picture of another yarn
    EndLongWork();
    FillColorGrid();
}

// ---- the data module ------------------------------------------------------------------------------------

void CreateDataModule()
{
    if (DM)
        return;
    DM = new TDM;
    DM->DataModuleCreate();
}

void DestroyDataModule()
{
    if (!DM)
        return;
    DM->DataModuleDestroy();
    delete DM;
    DM = nullptr;
}

} // namespace yarn
