/*
 * A Qt main window that edits a report template. The report is wrapped in a TfrxDesignerDoc, which
 * holds the selection and the editing commands; a page widget in a scroll area draws it, with an
 * inspector dock and a palette dock beside it. Actions in the menus and the toolbar call the
 * document, and DocChanged then refreshes the views, the enabled actions and the caption. Each
 * TfrxDesigner registers itself in a static list, and the newest one still alive supplies the
 * form's callbacks and start folders. File commands first offer to save changes, and window
 * layout, zoom and grid snapping are kept in the report's ini file.
 */
#include "reports/designer/frxDesigner.h"

#include "platform/IniFile.h"
#include "reports/designer/frxDesignerPage.h"
#include "reports/designer/frxInspector.h"
#include "reports/engine/frxReport.h"
#include "reports/engine/frxRes.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolBox>

#include <algorithm>
#include <vector>

namespace frx {

namespace {

// Looks up a text by its id and passes the English wording along with it; every caption, title and
// prompt in the form goes through here.
QString Tr(const char* Id, const char* English)
{
    return frxResources::Get(QString::fromLatin1(Id), QString::fromUtf8(English));
}

std::vector<TfrxDesigner*>& Designers()
{
    // A function-local static, so the list is built on first use, whenever the first designer is
    // constructed.
    static std::vector<TfrxDesigner*> list;
    return list;
}

const QString StateSection = QStringLiteral("Designer");

// A palette list whose items drag their class name onto the page.
class TPaletteList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    // Only the first dragged item's class name is put into the data, as UTF-8 under the page's
    // class MIME type; with no items an empty QMimeData is returned.
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override
    {
        auto* m = new QMimeData;
        if (!items.isEmpty())
            m->setData(TfrxDesignerPage::ClassMimeType(), items.front()->data(Qt::UserRole).toString().toUtf8());
        return m;
    }
    QStringList mimeTypes() const override { return {TfrxDesignerPage::ClassMimeType()}; }
};

} // namespace

TfrxDesigner::TfrxDesigner() { Designers().push_back(this); }

TfrxDesigner::~TfrxDesigner()
{
    auto& l = Designers();
    // Erase-remove drops every entry for this designer, so Default never returns a destroyed
    // object.
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

// The most recently constructed designer still alive, or null when there is none.
TfrxDesigner* TfrxDesigner::Default() { return Designers().empty() ? nullptr : Designers().back(); }

void DesignReport(TfrxReport& Report, QWidget* Parent)
{
    // The form deletes itself on close, and the local loop quits on its destroyed signal, so
    // DesignReport returns only after the window is gone; application modality blocks the other
    // windows in the meantime.
    auto* form = new TfrxDesignerForm(Report, TfrxDesigner::Default(), Parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
    form->show();
    loop.exec();
}

TfrxDesignerForm::TfrxDesignerForm(TfrxReport& Report, TfrxDesigner* Designer, QWidget* Parent)
    : QMainWindow(Parent), R(Report), FDesigner(Designer), FDoc(std::make_unique<TfrxDesignerDoc>(Report))
{
    setObjectName(QStringLiteral("frxDesignerForm"));
    // Without this flag, a QMainWindow given a parent would be embedded inside that parent instead
    // of opening as its own window.
    if (Parent)
        setWindowFlag(Qt::Window);
    FDoc->Page(); // a report without pages gets one
    // The designer's callback is looked up at each insertion, so one set after the form opened
    // still fires; with no designer, insertions go unreported.
    FDoc->OnInsertObject = [this](TfrxComponent* Object) {
        if (FDesigner && FDesigner->OnInsertObject)
            FDesigner->OnInsertObject(Object);
    };
    // The destructor clears both handlers because they capture this.
    FDoc->OnChange = [this] { DocChanged(); };

    FPage = new TfrxDesignerPage(*FDoc);
    FScroll = new QScrollArea(this);
    FScroll->setWidget(FPage);
    FScroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    FScroll->setBackgroundRole(QPalette::Dark);
    setCentralWidget(FScroll);

    FInspector = new TfrxInspector(*FDoc);
    FInspector->OnError = [this](const QString& m) { Message(m); };
    FInspector->OnEditText = [this](TfrxComponent* o) { EditMemo(o); };
    auto* inspectorDock = new QDockWidget(Tr("dsInspector", "Object inspector"), this);
    inspectorDock->setObjectName(QStringLiteral("InspectorDock"));
    inspectorDock->setWidget(FInspector);
    addDockWidget(Qt::RightDockWidgetArea, inspectorDock);

    FPalette = new QToolBox;
    FPalette->setObjectName(QStringLiteral("Palette"));
    auto* paletteDock = new QDockWidget(Tr("dsPalette", "Objects"), this);
    paletteDock->setObjectName(QStringLiteral("PaletteDock"));
    paletteDock->setWidget(FPalette);
    addDockWidget(Qt::LeftDockWidgetArea, paletteDock);

    FPosLabel = new QLabel(this);
    statusBar()->addPermanentWidget(FPosLabel);
    // Shows the pointer position with one decimal, so (12.34, 5) reads "12.3; 5.0 mm".
    connect(FPage, &TfrxDesignerPage::PointerMoved, this, [this](QPointF mm) {
        FPosLabel->setText(QStringLiteral("%1; %2 mm").arg(mm.x(), 0, 'f', 1).arg(mm.y(), 0, 'f', 1));
    });
    // Memos open the text editor and bands open the band editor; a double-click on any other
    // object does nothing.
    connect(FPage, &TfrxDesignerPage::ObjectDoubleClicked, this, [this](TfrxComponent* o) {
        if (dynamic_cast<TfrxMemoView*>(o))
            EditMemo(o);
        else if (dynamic_cast<TfrxBand*>(o))
            EditBand(o);
    });

    // Order matters: the actions and the zoom box must exist before LoadState sets the grid action
    // and DocChanged reads them, and LoadState comes after resize so a saved geometry overrides
    // the default size.
    BuildActions();
    BuildPalette();
    resize(1100, 760);
    LoadState();
    DocChanged();
    FPage->setFocus();
}

TfrxDesignerForm::~TfrxDesignerForm()
{
    // The document's handlers point here.
    FDoc->OnChange = nullptr;
    FDoc->OnInsertObject = nullptr;
}

void TfrxDesignerForm::BuildActions()
{
    QStyle* st = style();
    // Builds an action owned by the form, with its translated caption and its id as object name;
    // the shortcut is set only when one is given, and fn is copied into the slot.
    auto cmd = [this](const char* id, const char* english, const QIcon& icon, const QKeySequence& key,
                      std::function<void()> fn) {
        auto* a = new QAction(icon, Tr(id, english), this);
        a->setObjectName(QString::fromLatin1(id));
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, [fn] { fn(); });
        return a;
    };
    NewAction = cmd("dsNew", "&New", st->standardIcon(QStyle::SP_FileIcon), QKeySequence::New, [this] { FileNew(); });
    OpenAction = cmd("dsOpen", "&Open…", st->standardIcon(QStyle::SP_DialogOpenButton), QKeySequence::Open,
                     [this] { FileOpen(); });
    SaveAction = cmd("dsSave", "&Save", st->standardIcon(QStyle::SP_DialogSaveButton), QKeySequence::Save,
                     [this] { FileSave(); });
    SaveAsAction = cmd("dsSaveAs", "Save &as…", QIcon(), QKeySequence::SaveAs, [this] { FileSaveAs(); });
    PreviewAction = cmd("dsPreview", "Pre&view", st->standardIcon(QStyle::SP_FileDialogContentsView),
                        QKeySequence(Qt::CTRL | Qt::Key_P), [this] { FilePreview(); });
    PageSetupAction = cmd("dsPageSetup", "Page set&up…", QIcon(), {}, [this] { EditPage(); });
    CloseAction = cmd("dsClose", "&Close", st->standardIcon(QStyle::SP_DialogCloseButton), QKeySequence::Close,
                      [this] { close(); });
    CopyAction = cmd("dsCopy", "&Copy", QIcon::fromTheme(QStringLiteral("edit-copy")), QKeySequence::Copy,
                     [this] { FDoc->CopySelection(); DocChanged(); });
    CutAction = cmd("dsCut", "Cu&t", QIcon::fromTheme(QStringLiteral("edit-cut")), QKeySequence::Cut, [this] {
        FDoc->CopySelection();
        FDoc->DeleteSelection();
    });
    PasteAction = cmd("dsPaste", "&Paste", QIcon::fromTheme(QStringLiteral("edit-paste")), QKeySequence::Paste,
                      [this] { FDoc->Paste(); });
    DeleteAction = cmd("dsDelete", "&Delete", QIcon::fromTheme(QStringLiteral("edit-delete")), {},
                       [this] { FDoc->DeleteSelection(); });
    SelectAllAction = cmd("dsSelectAll", "Select &all", QIcon(), QKeySequence::SelectAll,
                          [this] { FDoc->SelectRect(FDoc->PageRect().adjusted(-1e5, -1e5, 1e5, 1e5)); });
    FrontAction = cmd("dsFront", "Bring to &front", st->standardIcon(QStyle::SP_ArrowUp), {},
                      [this] { FDoc->BringToFront(); });
    BackAction = cmd("dsBack", "Send to &back", st->standardIcon(QStyle::SP_ArrowDown), {},
                     [this] { FDoc->SendToBack(); });
    ZoomInAction = cmd("dsZoomIn", "Zoom &in", QIcon::fromTheme(QStringLiteral("zoom-in")), QKeySequence::ZoomIn,
                       [this] { FPage->SetZoom(FPage->Zoom() * 1.25); DocChanged(); });
    ZoomOutAction = cmd("dsZoomOut", "Zoom &out", QIcon::fromTheme(QStringLiteral("zoom-out")),
                        QKeySequence::ZoomOut, [this] { FPage->SetZoom(FPage->Zoom() / 1.25); DocChanged(); });
    GridAction = cmd("dsGrid", "Snap to the &grid", QIcon(), {}, [this] {
        // By the time triggered fires, the action's check state has already toggled, so that state
        // is copied into the document and the page is repainted.
        FDoc->SnapToGrid = GridAction->isChecked();
        FPage->update();
    });
    GridAction->setCheckable(true);
    GridAction->setChecked(FDoc->SnapToGrid);
    BandSettingsAction = cmd("dsBandSettings", "Band &settings…", QIcon(), {}, [this] {
        // Opens the editor for the first selected object that is a band, or whose parent is one;
        // when nothing selected qualifies, nothing happens.
        for (TfrxComponent* c : FDoc->Selection())
            if (dynamic_cast<TfrxBand*>(c) || dynamic_cast<TfrxBand*>(c->Parent())) {
                EditBand(dynamic_cast<TfrxBand*>(c) ? c : c->Parent());
                return;
            }
    });

    QMenu* file = menuBar()->addMenu(Tr("dsFileMenu", "&File"));
    file->addActions({NewAction, OpenAction, SaveAction, SaveAsAction});
    file->addSeparator();
    file->addActions({PreviewAction, PageSetupAction});
    file->addSeparator();
    file->addAction(CloseAction);
    QMenu* edit = menuBar()->addMenu(Tr("dsEditMenu", "&Edit"));
    edit->addActions({CutAction, CopyAction, PasteAction, DeleteAction, SelectAllAction});
    edit->addSeparator();
    edit->addActions({FrontAction, BackAction});
    QMenu* bands = menuBar()->addMenu(Tr("dsBandsMenu", "&Bands"));
    // The Bands menu lists only registered band classes that are not hidden and have a factory;
    // each entry inserts its class by name, captured by value.
    for (const TfrxClassInfo* i : frxClasses::All()) {
        if (i->Kind != TfrxCategory::Band || i->Hidden || !i->Factory)
            continue;
        const QString cls = i->ClassName;
        QAction* a = bands->addAction(QIcon(QPixmap::fromImage(i->PaletteBitmap)), frxClasses::Description(*i));
        a->setObjectName(QStringLiteral("Insert") + cls);
        connect(a, &QAction::triggered, this, [this, cls] { FDoc->InsertBand(cls); });
    }
    bands->addSeparator();
    bands->addAction(BandSettingsAction);
    QMenu* view = menuBar()->addMenu(Tr("dsViewMenu", "&View"));
    view->addActions({ZoomInAction, ZoomOutAction, GridAction});

    QToolBar* tb = addToolBar(Tr("dsToolbar", "Standard"));
    tb->setObjectName(QStringLiteral("StandardToolbar"));
    tb->addActions({NewAction, OpenAction, SaveAction, PreviewAction});
    tb->addSeparator();
    tb->addActions({CutAction, CopyAction, PasteAction, DeleteAction});
    tb->addSeparator();
    tb->addActions({FrontAction, BackAction});
    tb->addSeparator();
    FZoomBox = new QComboBox(tb);
    FZoomBox->setObjectName(QStringLiteral("ZoomBox"));
    FZoomBox->setEditable(false);
    // Each entry stores its factor as item data, so "150 %" carries 1.5.
    for (int z : {50, 75, 100, 150, 200, 300})
        FZoomBox->addItem(QStringLiteral("%1 %").arg(z), z / 100.0);
    // activated is emitted only on a user choice, not by the setCurrentIndex in DocChanged, so
    // syncing the box does not set the zoom again.
    connect(FZoomBox, &QComboBox::activated, this, [this](int i) {
        FPage->SetZoom(FZoomBox->itemData(i).toDouble());
        DocChanged();
    });
    tb->addWidget(FZoomBox);
    tb->addActions({ZoomOutAction, ZoomInAction});
}

void TfrxDesignerForm::BuildPalette()
{
    // The first page starts with the pointer: picking it returns to selecting.
    for (const TfrxPaletteGroup& g : DesignerPalette()) {
        auto* list = new TPaletteList;
        list->setObjectName(QStringLiteral("Palette_") + g.Name);
        list->setDragEnabled(true);
        list->setDragDropMode(QAbstractItemView::DragOnly);
        list->setIconSize(QSize(16, 16));
        for (const TfrxClassInfo* i : g.Classes) {
            const QString desc = frxClasses::Description(*i);
            auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(i->PaletteBitmap)), desc, list);
            item->setToolTip(desc);
            item->setData(Qt::UserRole, i->ClassName);
        }
        connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
            // Whether Shift is held during the click is stored before the class is set on the
            // page.
            FPage->KeepInsertClass = QApplication::keyboardModifiers() & Qt::ShiftModifier;
            FPage->SetInsertClass(item->data(Qt::UserRole).toString());
            FPage->setFocus();
        });
        const int index = FPalette->addItem(list, QIcon(QPixmap::fromImage(g.Bitmap)), g.Caption);
        FPalette->setItemToolTip(index, g.Caption);
    }
    // When the page goes back to selecting (an empty class), every palette list loses its
    // highlighted item.
    connect(FPage, &TfrxDesignerPage::InsertClassChanged, this, [this](const QString& cls) {
        if (cls.isEmpty())
            for (QListWidget* l : FPalette->findChildren<QListWidget*>())
                l->clearSelection();
    });
}

void TfrxDesignerForm::DocChanged()
{
    // The guard stops a refresh that reports a change from re-entering DocChanged; it is cleared
    // again at the end.
    if (FInChange)
        return;
    FInChange = true;
    FPage->updateGeometry();
    FPage->update();
    FInspector->Refresh();
    const bool sel = !FDoc->Selection().empty();
    CopyAction->setEnabled(sel);
    CutAction->setEnabled(sel);
    DeleteAction->setEnabled(sel);
    FrontAction->setEnabled(sel);
    BackAction->setEnabled(sel);
    PasteAction->setEnabled(FDoc->CanPaste());
    // The zoom is rounded to whole percent and matched against the box's data: 0.75 finds the "75
    // %" entry, while 1.25 finds none and falls to the text branch.
    const int z = int(FPage->Zoom() * 100 + 0.5);
    const int i = FZoomBox->findData(z / 100.0);
    if (i >= 0)
        FZoomBox->setCurrentIndex(i);
    else
        FZoomBox->setCurrentText(QStringLiteral("%1 %").arg(z));
    UpdateCaption();
    FInChange = false;
}

void TfrxDesignerForm::UpdateCaption()
{
    // The title shows only the file's name, "(untitled)" for a template never saved, and " *"
    // while there are unsaved changes.
    const QString file = R.FileName.isEmpty() ? Tr("dsUntitled", "(untitled)") : QFileInfo(R.FileName).fileName();
    setWindowTitle(Tr("dsCaption", "Report designer") + QStringLiteral(" - ") + file +
                   (FDoc->Modified() ? QStringLiteral(" *") : QString()));
}

void TfrxDesignerForm::Message(const QString& Text)
{
    // An OnMessage handler replaces the warning box entirely.
    if (OnMessage)
        OnMessage(Text);
    else
        QMessageBox::warning(this, Tr("dsCaption", "Report designer"), Text);
}

QString TfrxDesignerForm::StartDir(bool ForSave) const
{
    // The start folder is the current template's folder first, then the designer's save or open
    // folder, else empty, which leaves the choice to the dialog.
    if (!R.FileName.isEmpty())
        return QFileInfo(R.FileName).absolutePath();
    if (FDesigner)
        return ForSave ? FDesigner->SaveDir : FDesigner->OpenDir;
    return {};
}

bool TfrxDesignerForm::CheckModified()
{
    // Returns true when the caller may go on: nothing changed, the save succeeded, or the changes
    // were discarded; Cancel, a failed save and any other AskSave answer return false.
    if (!FDoc->Modified())
        return true;
    int answer = QMessageBox::Cancel;
    if (AskSave)
        answer = AskSave();
    else
        answer = QMessageBox::question(this, Tr("dsCaption", "Report designer"),
                                       Tr("dsSaveChanges", "The report has changed. Save the changes?"),
                                       QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                       QMessageBox::Save);
    // A template without a file name goes through Save As here, so cancelling that dialog also
    // stops the caller.
    if (answer == QMessageBox::Save)
        return FileSave();
    return answer == QMessageBox::Discard;
}

bool TfrxDesignerForm::FileNew()
{
    if (!CheckModified())
        return false;
    FDoc->New();
    return true;
}

bool TfrxDesignerForm::FileOpen(const QString& FileName)
{
    if (!CheckModified())
        return false;
    QString name = FileName;
    if (name.isEmpty())
        name = QFileDialog::getOpenFileName(this, Tr("dsOpenTitle", "Open a report template"), StartDir(false),
                                            Tr("dsTemplates", "Report templates") + QStringLiteral(" (*.fr3)"));
    if (name.isEmpty())
        return false;
    QString error;
    // On failure the error text is shown and the current document is left as it was.
    if (!FDoc->Open(name, error)) {
        Message(error);
        return false;
    }
    FPage->SetZoom(FPage->Zoom());
    return true;
}

bool TfrxDesignerForm::FileSave()
{
    // A template that was never saved asks for a name through Save As.
    if (R.FileName.isEmpty())
        return FileSaveAs();
    QString error;
    if (!FDoc->Save(R.FileName, error)) {
        Message(error);
        return false;
    }
    return true;
}

bool TfrxDesignerForm::FileSaveAs(const QString& FileName)
{
    QString name = FileName;
    if (name.isEmpty()) {
        QString start = StartDir(true);
        // When the template already has a file, the dialog starts at that file rather than at its
        // folder.
        if (!R.FileName.isEmpty())
            start = R.FileName;
        name = QFileDialog::getSaveFileName(this, Tr("dsSaveTitle", "Save the report template"), start,
                                            Tr("dsTemplates", "Report templates") + QStringLiteral(" (*.fr3)"));
    }
    if (name.isEmpty())
        return false;
    // A name without a suffix gets ".fr3": "week" becomes "week.fr3", while "week.old" is kept as
    // it is.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".fr3");
    QString error;
    if (!FDoc->Save(name, error)) {
        Message(error);
        return false;
    }
    return true;
}

void TfrxDesignerForm::FilePreview()
{
    // The owner's events stay on the report, so the preview shows what it
    // prints; what they add to the report while it runs (a page footer ...)
    // is not kept in the template being designed.
    const QByteArray design = R.SaveToStream();
    // The modified flag is kept so it can be restored after the reload, and the selection is
    // cleared before the report is prepared and reloaded.
    const bool modified = FDoc->Modified();
    FDoc->ClearSelection();
    if (!R.PrepareReport())
        Message(R.Errors);
    else if (PreviewHook)
        PreviewHook(R);
    else
        R.ShowReport(this, true);
    // The saved design replaces whatever preparation added; the stream is named after the file, or
    // "design" when there is none.
    R.LoadFromStream(design, R.FileName.isEmpty() ? QStringLiteral("design") : R.FileName);
    FDoc->SetModified(modified);
}

void TfrxDesignerForm::closeEvent(QCloseEvent* e)
{
    // Closing is refused when the user cancels or the save fails; the window state is saved only
    // when the close goes ahead.
    if (!CheckModified()) {
        e->ignore();
        return;
    }
    SaveState();
    e->accept();
}

void TfrxDesignerForm::LoadState()
{
    // Without an ini file, the defaults from the constructor stay.
    if (R.IniFile.isEmpty())
        return;
    platform::TIniFile ini(R.IniFile.toStdString());
    // Geometry and dock state are stored as hex text; a missing or empty value leaves the window
    // as it is.
    const QByteArray geometry =
        QByteArray::fromHex(QByteArray::fromStdString(ini.ReadString("Designer", "Geometry", "")));
    const QByteArray state = QByteArray::fromHex(QByteArray::fromStdString(ini.ReadString("Designer", "State", "")));
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    if (!state.isEmpty())
        restoreState(state);
    const double zoom = ini.ReadFloat("Designer", "Zoom", 1.0);
    // A stored zoom outside 0.25 .. 8 is ignored, so 10 leaves the current zoom.
    if (zoom >= 0.25 && zoom <= 8)
        FPage->SetZoom(zoom);
    FDoc->SnapToGrid = ini.ReadBool("Designer", "SnapToGrid", true);
    // setChecked does not emit triggered, which is why the document's flag is set directly on the
    // line before.
    GridAction->setChecked(FDoc->SnapToGrid);
}

void TfrxDesignerForm::SaveState()
{
    if (R.IniFile.isEmpty())
        return;
    platform::TIniFile ini(R.IniFile.toStdString());
    ini.BeginUpdate();
    // Binary Qt state is written as hex so it fits an ini string; LoadState reads the same keys
    // back with fromHex.
    ini.WriteString("Designer", "Geometry", saveGeometry().toHex().toStdString());
    ini.WriteString("Designer", "State", saveState().toHex().toStdString());
    ini.WriteFloat("Designer", "Zoom", FPage->Zoom());
    ini.WriteBool("Designer", "SnapToGrid", FDoc->SnapToGrid);
    ini.EndUpdate();
}

} // namespace frx
