// The main window's commands around the yarn: the colour-library panel with
// its list, the colour grid's drops, re-saving yarn files, technical data,
// default folders, the data and picture exports and the update check; where
// they sit on the ribbon and in the application menu, and when they are on.
#include "yarn/MainF.h"

#include "data/DM.h"
#include "data/LabChart.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "data/YarnFile.h"
#include "data/YarnModel.h"
#include "data/YarnUnit.h"
#include "platform/IniFile.h"
#include "platform/Tick.h"
#include "resources/Messages.h"
#include "yarn/ColorListBox.h"
#include "yarn/DataExport.h"
#include "yarn/DataF.h"
#include "yarn/PrefF.h"
#include "yarn/UpdateCheck.h"
#include "yarn/aboutf.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace yarn {

namespace {

// Returns the standard icon of the style the application is currently using, so the action icons
// follow the platform look rather than shipped image files.
QIcon StdIcon(QStyle::StandardPixmap sp) { return QApplication::style()->standardIcon(sp); }

// Forwards the events of one object to a function (true: consumed).
class TEventHook : public QObject {
public:
    // The watched object becomes the hook's parent, so the hook is deleted together with it and
    // the callers' bare `new` needs no matching delete.
    TEventHook(QObject* watched, std::function<bool(QEvent*)> f) : QObject(watched), f_(std::move(f))
    {
        watched->installEventFilter(this);
    }
    // Returning true stops the event before it reaches the watched object; the hooks below return
    // false for events they only observe.
    bool eventFilter(QObject*, QEvent* e) override { return f_(e); }

private:
    std::function<bool(QEvent*)> f_;
};

// Large buttons show the text under a 32-pixel icon with at least 64 pixels of width, and callers
// give them three grid rows; small buttons show the text beside a 16-pixel icon, keep a fixed
// height and stretch across their column.
QToolButton* RibbonButton(QWidget* parent, QAction* a, bool large)
{
    auto* b = new QToolButton(parent);
    b->setDefaultAction(a);
    b->setToolButtonStyle(large ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
    b->setIconSize(large ? QSize(32, 32) : QSize(16, 16));
    b->setAutoRaise(true);
    if (large)
        b->setMinimumWidth(64);
    else
        b->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    return b;
}

} // namespace

// ---- actions ------------------------------------------------------------------------------

void TFrmMain::BuildYarnCommands()
{
    // Each action starts with an icon but no text, and is parented to the window; its caption
    // arrives only through the BindText callback for the given id.
    auto make = [this](const char* id, QStyle::StandardPixmap sp, const char* name) {
        auto* a = new QAction(StdIcon(sp), QString(), this);
        a->setObjectName(name);
        BindText(id, [a](const QString& t) { a->setText(t); });
        return a;
    };
    // Checkable, because its toggled signal drives the visibility of the colour-library panel.
    ActShowPalette = make("IDS_558", QStyle::SP_DirIcon, "ActShowPalette");
    ActShowPalette->setCheckable(true);
    ActColorsClose = make("IDS_610", QStyle::SP_DialogCloseButton, "ActColorsClose");
    ActShowColorGrid = make("IDS_611", QStyle::SP_FileDialogDetailedView, "ActShowColorGrid");
    ActShowColorGrid->setCheckable(true);
    // Starts checked, because its toggled signal shows or hides the grid panel, so unchecking it
    // hides the panel.
    ActShowColorGrid->setChecked(true);
    ActOpenPalette = make("IDS_612", QStyle::SP_DialogOpenButton, "ActOpenPalette");
    ActfindColor = make("IDS_613", QStyle::SP_FileDialogContentsView, "ActfindColor");
    ActUpdate = make("IDS_614", QStyle::SP_BrowserReload, "ActUpdate");
    ActDatas = make("IDS_560", QStyle::SP_FileDialogInfoView, "ActDatas");
    ActPref = make("IDS_561", QStyle::SP_DirHomeIcon, "ActPref");
    ActExportDatas = make("IDS_615", QStyle::SP_ArrowRight, "ActExportDatas");
    ActExportImage = make("IDS_616", QStyle::SP_DriveFDIcon, "ActExportImage");
    ActCheckUpdate = make("IDS_617", QStyle::SP_MessageBoxQuestion, "ActCheckUpdate");
    // Gets no icon, text or connection here; this code only manages its enabled state in
    // UpdateCommandStates.
    ActImportDatas = new QAction(this);
    ActImportDatas->setObjectName("ActImportDatas");

    // ColorsWindow is created in BuildColorsWindow, which must run before the action can first be
    // toggled.
    QObject::connect(ActShowPalette, &QAction::toggled, this, [this](bool on) { ColorsWindow->setVisible(on); });
    // Unchecking after the hide emits toggled(false), which calls setVisible(false) on a panel
    // that is already hidden, so the check mark and the panel stay in step.
    QObject::connect(ActColorsClose, &QAction::triggered, this, [this] {
        ColorsWindow->hide();
        ActShowPalette->setChecked(false);
    });
    QObject::connect(ActShowColorGrid, &QAction::toggled, this, [this](bool on) { ColorGridPanel->setVisible(on); });
    QObject::connect(ActOpenPalette, &QAction::triggered, this, [this] { ActOpenPaletteExecute(); });
    QObject::connect(ActfindColor, &QAction::triggered, this, [this] { ActfindColorExecute(); });
    QObject::connect(ActUpdate, &QAction::triggered, this, [this] { ActUpdateExecute(); });
    QObject::connect(ActDatas, &QAction::triggered, this, [this] { ActDatasExecute(); });
    QObject::connect(ActPref, &QAction::triggered, this, [this] { ActPrefExecute(); });
    QObject::connect(ActExportDatas, &QAction::triggered, this, [this] { ActExportDatasExecute(); });
    QObject::connect(ActExportImage, &QAction::triggered, this, [this] { ActExportImageExecute(); });
    QObject::connect(ActCheckUpdate, &QAction::triggered, this, [this] { ActCheckUpdateExecute(); });
    // The states that follow other actions catch up whenever those change.
    for (QAction* leader : {ActSave, ActSaveAs, ActSimulate})
        QObject::connect(leader, &QAction::changed, this, [this] { UpdateCommandStates(); });
}

// Recomputes the enabled state of the yarn commands from other actions, from the optional
// callbacks and from the colour list; the signal connections set up in this file call it again
// whenever those inputs change.
void TFrmMain::UpdateCommandStates()
{
    // ActExportDatas is still null before BuildYarnCommands has run, so an early call changes
    // nothing.
    if (!ActExportDatas)
        return;
    // Exporting data follows Save As, and importing follows Simulate.
    ActExportDatas->setEnabled(ActSaveAs->isEnabled());
    ActImportDatas->setEnabled(ActSimulate->isEnabled());
    // The adjust, create and print actions may not exist; while work is busy their current state
    // is left unchanged rather than being switched off.
    if (ActAdjustColor && !Busy())
        ActAdjustColor->setEnabled(ActSave->isEnabled() && static_cast<bool>(AskColorCorrection));
    if (ActCreateGamme && !Busy())
        ActCreateGamme->setEnabled(static_cast<bool>(SaveYarnFileCommand));
    if (ActPrint && !Busy())
        ActPrint->setEnabled(static_cast<bool>(PrintSimulationArea));
    // Needs a picture component that already holds an image.
    ActExportImage->setEnabled(ExportYarnPicture && ExportYarnPicture->HasImage());
    // Searching only makes sense when the library list has at least one colour.
    ActfindColor->setEnabled(ColorListBox && ColorListBox->count() > 0);
    // Re-saving needs both the open and the save callbacks, because each file is opened and then
    // saved again.
    ActUpdate->setEnabled(!Busy() && OpenYarnFileCommand && SaveYarnFileCommand);
}

// ---- places ---------------------------------------------------------------------------------

void TFrmMain::PlaceColorCommands(QGridLayout* g)
{
    // The large palette button fills rows 0 to 2 of column 0, and the three small buttons stack in
    // rows 0, 1 and 2 of column 1.
    g->addWidget(RibbonButton(g->parentWidget(), ActShowPalette, true), 0, 0, 3, 1);
    g->addWidget(RibbonButton(g->parentWidget(), ActOpenPalette, false), 0, 1);
    g->addWidget(RibbonButton(g->parentWidget(), ActfindColor, false), 1, 1);
    g->addWidget(RibbonButton(g->parentWidget(), ActShowColorGrid, false), 2, 1);
}

void TFrmMain::BuildToolsPage()
{
    auto* page = new QWidget;
    auto* h = new QHBoxLayout(page);
    h->setContentsMargins(4, 4, 4, 4);
    h->setSpacing(6);
    h->addStretch();
    // The caption callback keeps this index, so it renames the right tab only while no tab is
    // inserted in front of this one.
    const int index = Ribbon->addTab(page, QString());
    BindText("IDS_626", [this, index](const QString& t) { Ribbon->setTabText(index, t); });
    // Set by each NewGroup call to the grid of the group that call created; the buttons that
    // follow go into that group.
    QGridLayout* g = nullptr;
    NewGroup(page, "IDS_627", g);
    g->addWidget(RibbonButton(g->parentWidget(), ActUpdate, true), 0, 0, 3, 1);
    g->addWidget(RibbonButton(g->parentWidget(), ActExportDatas, false), 0, 1);
    g->addWidget(RibbonButton(g->parentWidget(), ActExportImage, false), 1, 1);
    NewGroup(page, "IDS_628", g);
    g->addWidget(RibbonButton(g->parentWidget(), ActDatas, true), 0, 0, 3, 1);
    NewGroup(page, "IDS_629", g);
    g->addWidget(RibbonButton(g->parentWidget(), ActPref, true), 0, 0, 3, 1);
    // Preferences and the update check sit side by side, each spanning all three rows.
    g->addWidget(RibbonButton(g->parentWidget(), ActCheckUpdate, true), 0, 1, 3, 1);
}

// Adds three separated blocks to the application menu: the yarn file tools, the palette commands,
// then preferences and the update check.
void TFrmMain::AddYarnCommandsToMenu()
{
    ApplicationMenu->addSeparator();
    for (QAction* a : {ActUpdate, ActExportDatas, ActExportImage, ActDatas})
        ApplicationMenu->addAction(a);
    ApplicationMenu->addSeparator();
    for (QAction* a : {ActOpenPalette, ActShowPalette, ActColorsClose, ActShowColorGrid})
        ApplicationMenu->addAction(a);
    ApplicationMenu->addSeparator();
    ApplicationMenu->addAction(ActPref);
    ApplicationMenu->addAction(ActCheckUpdate);
}

// ---- the colour-library panel ------------------------------------------------------------------

void TFrmMain::BuildColorsWindow()
{
    ColorsWindow = new QDockWidget(this);
    ColorsWindow->setObjectName("ColorsWindow");
    BindText("IDS_558", [this](const QString& t) { ColorsWindow->setWindowTitle(t); });
    auto* holder = new QWidget(ColorsWindow);
    auto* v = new QVBoxLayout(holder);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(2);
    auto* top = new QHBoxLayout;
    LibraryFilename = new QLabel(holder);
    LibraryFilename->setObjectName("LibraryFilename");
    QFont bold = LibraryFilename->font();
    bold.setBold(true);
    LibraryFilename->setFont(bold);
    // The placeholder caption is applied only while the list is empty and no library file is set,
    // so a language change does not overwrite the name of a loaded library.
    BindText("IDS_591", [this](const QString& t) {
        if (ColorListBox && ColorListBox->count() == 0 && data::ColorLibraryFile.empty())
            LibraryFilename->setText(t);
    });
    // Stretch factor 1 gives the label all the spare width and pushes the tool buttons to the
    // right edge.
    top->addWidget(LibraryFilename, 1);
    // These buttons reuse the existing actions, so their enabled and checked states follow the
    // ribbon and the menu.
    auto addTool = [holder, top](QAction* a) {
        auto* b = new QToolButton(holder);
        b->setDefaultAction(a);
        b->setAutoRaise(true);
        top->addWidget(b);
    };
    addTool(ActOpenPalette);
    addTool(ActfindColor);
    addTool(ActColorsClose);
    v->addLayout(top);
    ColorCountTxt = new QLabel(holder);
    ColorCountTxt->setObjectName("ColorCountTxt");
    v->addWidget(ColorCountTxt);
    ColorListBox = new TColorListBox(holder);
    v->addWidget(ColorListBox, 1);
    ColorsWindow->setWidget(holder);
    // Docked on the right and then hidden, which matches ActShowPalette starting unchecked.
    addDockWidget(Qt::RightDockWidgetArea, ColorsWindow);
    ColorsWindow->hide();
    // Both a row insert and a model reset can change the colour count that decides whether Find is
    // enabled.
    QObject::connect(ColorListBox->model(), &QAbstractItemModel::rowsInserted, this, [this] { UpdateCommandStates(); });
    QObject::connect(ColorListBox->model(), &QAbstractItemModel::modelReset, this, [this] { UpdateCommandStates(); });

    // A panel closed by its own button unchecks its command.
    new TEventHook(ColorsWindow, [this](QEvent* e) {
        // Only mirrors the close into the action's check mark; returning false lets the panel
        // close normally.
        if (e->type() == QEvent::Close)
            ActShowPalette->setChecked(false);
        return false;
    });
    // ColorGridPanel must already exist when this runs, since the hook is installed on it.
    new TEventHook(ColorGridPanel, [this](QEvent* e) {
        if (e->type() == QEvent::Close)
            ActShowColorGrid->setChecked(false);
        return false;
    });

    // Library colours dropped on the colour grid.
    ColorGrid->setAcceptDrops(true);
    // Drag and drop events are delivered to the viewport, so both the viewport and the hook have
    // to sit there.
    ColorGrid->viewport()->setAcceptDrops(true);
    // The grid only receives drops and never starts drags of its own.
    ColorGrid->setDragDropMode(QAbstractItemView::DropOnly);
    new TEventHook(ColorGrid->viewport(), [this](QEvent* e) {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* d = static_cast<QDropEvent*>(e);
            // The cell under the cursor, in viewport coordinates, decides whether the drop can
            // land there.
            const QModelIndex at = ColorGrid->indexAt(d->position().toPoint());
            // A drop fits only when it carries a library colour, lands on a visible row in column
            // 1 and no work is running; for example, a colour over column 0 is refused.
            const bool fits = d->mimeData()->hasFormat(LibraryColorMimeType) && at.isValid() &&
                              at.column() == 1 && !ColorGrid->isRowHidden(at.row()) && !Busy();
            if (fits)
                d->acceptProposedAction();
            else
                d->ignore();
            // A move event must be answered even when it is refused, and the
            // enter event must be accepted for any move to follow.
            if (e->type() == QEvent::DragEnter && d->mimeData()->hasFormat(LibraryColorMimeType))
                d->acceptProposedAction();
            // Consumed, so the view's own drag handling cannot overturn the accept or ignore
            // decided above.
            return true;
        }
        case QEvent::Drop: {
            auto* d = static_cast<QDropEvent*>(e);
            // ColorGridDrop checks the data, the cell and the busy state again at drop time before
            // it changes anything.
            if (ColorGridDrop(d->position().toPoint(), d->mimeData()))
                d->acceptProposedAction();
            else
                d->ignore();
            return true;
        }
        // Every other viewport event, such as painting or the mouse, passes on to the view.
        default: return false;
        }
    });
}

void TFrmMain::InstallColorLibrarySink()
{
    // Gives the data layer three callbacks for updating this panel: the colour names, the count
    // caption and the file caption.
    auto& sink = data::ColorLibraryListSink();
    // Refreshes the command states after filling the list, because Find depends on the colour
    // count.
    sink.SetColors = [this](const std::vector<std::string>& names) {
        ColorListBox->SetColors(names);
        UpdateCommandStates();
    };
    sink.SetCountCaption = [this](const std::string& t) { ColorCountTxt->setText(QString::fromStdString(t)); };
    sink.SetFileCaption = [this](const std::string& t) { LibraryFilename->setText(QString::fromStdString(t)); };
}

bool TFrmMain::LoadPalette(const std::string& FileName)
{
    colour::TColorLibList loaded;
    std::string reason;
    bool ok = false;
    try {
        // Loads into a local list, so the library that is currently open is untouched if loading
        // fails or throws.
        ok = colour::LoadColorLibList(loaded, FileName);
        // If the path is an existing file, the message says it could not be read; otherwise it
        // names the file that was not found.
        if (!ok)
            reason = QFileInfo(QString::fromStdString(FileName)).isFile() ? Tr("IDS_599").toStdString()
                                                                          : Tr("IDS_597").toStdString() + FileName;
    } catch (const std::exception& e) {
        // The exception text becomes the reason shown to the user.
        reason = e.what();
    }
    if (!ok) {
        // The open library, its list and its setting stay as they were.
        DisplayMessage(Tr("IDS_621").toStdString() + FileName + (reason.empty() ? "" : "\n" + reason));
        return false;
    }
    // The swap installs the new library only after it has loaded; the old entries end up in
    // `loaded` and are released when the function returns.
    data::ColorLibrary.swap(loaded);
    data::ColorLibraryFile = FileName;
    // DM may still be null, for example while the window is starting up.
    if (DM)
        DM->UpdateColorLibraryList();
    std::vector<std::string> names;
    // Null entries get an empty name, so each list row keeps the same index as its library entry.
    for (const auto& c : data::ColorLibrary)
        names.push_back(c ? c->Name : std::string());
    ColorListBox->SetColors(names);
    // For example, 12 colours give the text "12" followed by the IDS_1455 caption.
    ColorCountTxt->setText(QString::number(names.size()) + QString::fromStdString(data::TextById("IDS_1455")));
    LibraryFilename->setText(QFileInfo(QString::fromStdString(FileName)).fileName());
    // The settings store the full path under the section "Color Lib" and the key "Name".
    platform::TIniFile ini(SettingsFolder + data::SettingsFileName);
    ini.WriteString("Color Lib", "Name", FileName);
    UpdateCommandStates();
    return true;
}

void TFrmMain::ActOpenPaletteExecute()
{
    // The dialog opens at the current library file, or at the yarn folder when no library is set.
    const std::string start = data::ColorLibraryFile.empty() ? YarnDialogFolder() : data::ColorLibraryFile;
    // The '&' that marks the menu shortcut is removed from the action text before it is used as
    // the dialog title.
    const std::string name =
        platform::Dialogs().OpenFileName(Tr("IDS_612").remove('&').toStdString(), start, {{"CIELab Color File", "*.clr"}});
    // An empty name means the dialog was cancelled.
    if (name.empty())
        return;
    // The panel is shown only after a successful load.
    if (LoadPalette(name)) {
        ActShowPalette->setChecked(true);
        ColorsWindow->show();
    }
}

void TFrmMain::ActfindColorExecute()
{
    if (!ColorListBox || ColorListBox->count() == 0)
        return;
    std::string text;
    // Cancelling the input dialog leaves the current selection as it is.
    if (!platform::Dialogs().InputQuery(Tr("IDS_618").toStdString(), Tr("IDS_619").toStdString(), text))
        return;
    // Matching ignores case, looks for the text anywhere in the name and takes the first row from
    // the top; "blu" finds "Navy Blue". Empty text matches the first row.
    const QString wanted = QString::fromStdString(text).toLower();
    for (int i = 0; i < ColorListBox->count(); ++i) {
        QListWidgetItem* it = ColorListBox->item(i);
        if (it->text().toLower().contains(wanted)) {
            ColorListBox->setCurrentRow(i);
            ColorListBox->scrollToItem(it, QAbstractItemView::PositionAtTop);
            return;
        }
    }
    // Reached only when no colour name contains the text.
    DisplayMessage(Tr("IDS_620").toStdString());
}

// ---- the colour grid's drops ------------------------------------------------------------------

bool TFrmMain::ColorGridDrop(const QPoint& Pos, const QMimeData* Data)
{
    // Zero-initialised, then filled by ReadLibraryColorMime only when the data holds a library
    // colour.
    std::array<uint8_t, 3> lab{};
    std::string name;
    if (Busy() || !ReadLibraryColorMime(Data, lab, name))
        return false;
    const QModelIndex at = ColorGrid->indexAt(Pos);
    // The same cell rules as the drag-move check, applied again at the moment of the drop.
    if (!at.isValid() || at.column() != 1 || ColorGrid->isRowHidden(at.row()))
        return false;
    const int row = at.row();
    // The row must be a valid index both into the window's slot arrays and into the editor's
    // colours.
    if (row < 0 || row >= MainWindowSlotCount || row >= EditorColorCount())
        return false;
    DragLab = lab;
    PickerColorName = name;
    YarnContrast = YarnEditors.ContrastEdit;
    // The slot is built from the Lab values with full alpha (255) and the contrast taken from the
    // editor.
    YarnColors[size_t(row)] = MakeYarnColorSlot(LabPixel(lab[0], lab[1], lab[2], 255), YarnContrast);
    YarnColorNames[size_t(row)] = name;
    // The cell table is one row ahead of the view: view row 0 writes cells[1][1].
    ColorGridCells[size_t(row + 1)][1] = name;
    YarnModified = true;
    // After a change, simulation becomes possible again unless work is running.
    ActSimulate->setEnabled(!Busy());
    // The grid is redrawn from the updated cells first, and the rebuild is then scheduled rather
    // than run at once.
    FillColorGrid();
    ScheduleRebuild();
    return true;
}

// ---- re-saving yarn files -----------------------------------------------------------------------

int TFrmMain::ActUpdateExecute()
{
    // Returns 0 without asking for files when work is running, when either file callback is
    // missing, or when the user keeps unsaved changes.
    if (Busy() || !OpenYarnFileCommand || !SaveYarnFileCommand || !ConfirmDiscardChanges())
        return 0;
    // The user can select several .fil files; each is saved back under its own name.
    const std::vector<std::string> names = platform::Dialogs().OpenFileNames(
        Tr("IDS_614").toStdString(), YarnDialogFolder(), {{Tr("IDS_579").toStdString(), "*.fil"}});
    int rewritten = 0;
    for (const std::string& name : names) {
        // A file that does not open is left as it is: saving now would write
        // the previous yarn over it.
        bool done = false;
        try {
            // The save runs inside a long-work bracket; the inner catch closes that bracket before
            // rethrowing, so a throwing save never leaves it open.
            if (OpenYarnFileNow(name)) {
                BeginLongWork();
                try {
                    done = SaveYarnFileCommand(name);
                } catch (...) {
                    EndLongWork();
                    throw;
                }
                EndLongWork();
            }
        } catch (const std::exception&) {
            // A std::exception from opening or saving counts as a failure for that file only, and
            // the loop goes on to the next file.
            done = false;
        }
        if (done)
            ++rewritten;
        else
            DisplayMessage(Tr("IDS_77").toStdString() + name);
        // Pending events are handled between files so the window keeps repainting during a long
        // batch.
        platform::ProcessMessages();
    }
    // After at least one successful save, the yarn that is left open matches a saved file.
    if (rewritten > 0)
        YarnModified = false;
    // The count of files saved again; 0 also covers cancelling the file dialog.
    return rewritten;
}

// ---- technical data and folders ---------------------------------------------------------------

void TFrmMain::ActDatasExecute()
{
    TDataForm form(this);
    // Accepting the technical-data dialog marks the yarn as changed.
    if (form.exec() == QDialog::Accepted)
        YarnModified = true;
}

void TFrmMain::ActPrefExecute()
{
    TPrefFrom form(this);
    form.exec();
}

// ---- exports --------------------------------------------------------------------------------------

void TFrmMain::ActExportDatasExecute()
{
    // The same rule as the enabled state: exporting data needs Save As to be available.
    if (!ActExportDatas->isEnabled())
        return;
    TDataExportForm form(this);
    if (form.exec() != QDialog::Accepted)
        return;
    // The suggested name is the yarn file name without its last suffix ("a.b.fil" gives "a.b"), or
    // "Export" when there is no yarn file.
    QString base = QFileInfo(QString::fromStdString(YarnFileName)).completeBaseName();
    if (base.isEmpty())
        base = "Export";
    const std::string name = platform::Dialogs().SaveFileName(
        "Vexo-Yarn Export", YarnDialogFolder() + "/" + base.toStdString() + ".csv",
        {{Tr("IDS_642").toStdString(), "*.csv"}});
    if (name.empty())
        return;
    // ".csv" is added only when the chosen name has no suffix: "report" becomes "report.csv",
    // while "report.txt" is kept.
    const std::string file = QFileInfo(QString::fromStdString(name)).suffix().isEmpty() ? name + ".csv" : name;
    std::string error;
    // On failure the message shows the path and the writer's error; on success the status bar
    // shows the path.
    if (!WriteExportCsv(file, form.Selection(), error)) {
        DisplayMessage(Tr("IDS_594").toStdString() + file + "\n" + error);
        return;
    }
    StatusText->setText(Tr("IDS_645") + QString::fromStdString(file));
}

void TFrmMain::ActExportImageExecute()
{
    if (!ExportYarnPicture || !ExportYarnPicture->HasImage())
        return;
    const std::string name = platform::Dialogs().SaveFileName(
        Tr("IDS_632").toStdString(), YarnDialogFolder() + "/", {{Tr("IDS_630").toStdString(), "*.y2t"}});
    // The picture component is checked again after the dialog before it is used.
    if (name.empty() || !ExportYarnPicture)
        return;
    // ".y2t" is added only when the chosen name has no suffix.
    const std::string file = QFileInfo(QString::fromStdString(name)).suffix().isEmpty() ? name + ".y2t" : name;
    SaveComponentYarn(file, YarnEditors.RG_sens_fil);
}

// ---- update check ---------------------------------------------------------------------------------

void TFrmMain::ActCheckUpdateExecute()
{
    // The check URL and the download page come from the settings section "Internet" and fall back
    // to empty strings.
    platform::TIniFile ini(SettingsFolder + data::SettingsFileName);
    const std::string url = ini.ReadString("Internet", "Update URL", "");
    const std::string page = ini.ReadString("Internet", "Download Page", "");
    // The command stays disabled, and the status text stays shown, until CheckForUpdates returns.
    ActCheckUpdate->setEnabled(false);
    StatusText->setText(Tr("IDS_646"));
    CheckForUpdates(url, page, ProgramVersion());
    StatusText->clear();
    ActCheckUpdate->setEnabled(true);
}

} // namespace yarn
