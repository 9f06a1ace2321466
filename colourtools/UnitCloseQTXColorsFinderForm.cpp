/*
 * A modal dialog for finding library colours close to a wanted colour and collecting them into a
 * chosen list. The wanted colour comes from a .qtx file, and the reference library is loaded into
 * Finder. Each change of the search settings reruns Finder.FindCloseColors and then Refresh, which
 * rebuilds the two TQTXColorListBox lists from Finder.CloseIndices and Finder.ChosenColors. Items
 * move between the lists through buttons, checks or a drag onto the other list. SelectedColor
 * points into Finder's storage, so each step that drops or replaces entries clears it first. The
 * chosen colours are copied in by SetUpCloseQTXColorsFinder and copied back out only when the
 * dialog is accepted.
 */
#include "colourtools/UnitCloseQTXColorsFinderForm.h"

#include "colour/CMProfile.h"
#include "colour/CMProfile_colorimetry.h"
#include "colourtools/ColorChart.h"
#include "colourtools/ColorReadouts.h"
#include "colourtools/PickerWidgets.h"
#include "data/DataModule.h"
#include "platform/Dialogs.h"
#include "platform/Folders.h"
#include "resources/Messages.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QVBoxLayout>

#include <filesystem>

namespace colourtools {

// Hook that prints a report. While it is unset, the print actions do nothing.
std::function<void(QWidget*, const std::vector<TQTXReportRecord>&, const std::string&)> PrintQTXFinderReport;

namespace {

constexpr int ItemHeight = 18;
// Carries the object name of the list a drag starts from; Accepts compares that name with the one
// the receiving list expects.
constexpr const char* DragMime = "application/x-vexo-qtx-colour";

std::string FileNamePart(const std::string& Path)
{
    // "/x/y/lib.qtx" gives "lib.qtx"; the labels show only this part.
    return std::filesystem::path(Path).filename().string();
}

uint32_t ScreenColor(long double L, long double A, long double B)
{
    // Without a display profile every swatch is mid grey.
    if (!data::DisplayProfile)
        return 0x808080;
    return LabBytesToColor(*data::DisplayProfile, LabToBytes(L, A, B));
}

uint32_t Complement(uint32_t Color)
{
    // Inverts each of the three colour bytes and drops the top byte, so 0x102030 gives 0xEFDFCF;
    // the result is used as the caption colour that stands out on the panel.
    return (0xFF - (Color & 0xFF)) | ((0xFF - ((Color >> 8) & 0xFF)) << 8) | ((0xFF - ((Color >> 16) & 0xFF)) << 16);
}

// Swatch, printer-gamut mark and name of a colour of either list.
class TQTXItemDelegate : public QStyledItemDelegate {
public:
    TQTXItemDelegate(TQTXColorListBox& List) : QStyledItemDelegate(&List), list_(List) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The base paint draws the check box and name first, and the swatch is drawn over the
        // item's right end.
        QStyledItemDelegate::paint(p, option, index);
        // Rows with no colour behind them, such as a null chosen entry or an index out of range,
        // keep only the base drawing.
        const colour::TColorLib* c = list_.ColorAt ? list_.ColorAt(index.row()) : nullptr;
        if (!c)
            return;
        const QRect r = option.rect;
        p->save();
        // The swatch spans from 46 to 4 pixels left of the item's right edge, 2 pixels inside its
        // top and bottom.
        p->fillRect(QRect(QPoint(r.right() - 46, r.top() + 2), QPoint(r.right() - 4, r.bottom() - 2)),
                    ToQColor(ScreenColor(c->L, c->A, c->B)));
        // A 2 x 2 red dot just left of the swatch marks a colour the printer profile cannot
        // reproduce. Without a printer profile no dot is drawn.
        if (data::PrinterProfile && !data::PrinterProfile->IsReproducible(float(c->L), float(c->A), float(c->B)))
            p->fillRect(QRect(r.right() - 50, r.top() + 7, 2, 2), Qt::red);
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // Every row is 18 pixels high whatever the base delegate proposes, in line with the size
        // hints Refresh puts on the items.
        s.setHeight(ItemHeight);
        return s;
    }

private:
    TQTXColorListBox& list_;
};

} // namespace

// ---- the two lists ------------------------------------------------------------------------------

TQTXColorListBox::TQTXColorListBox(const QString& Name, const QString& AcceptFrom, QWidget* Parent)
    : QListWidget(Parent), acceptFrom_(AcceptFrom)
{
    setObjectName(Name);
    setUniformItemSizes(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // The delegate reads colours back through ColorAt, so the owner must set ColorAt for swatches
    // to appear.
    setItemDelegate(new TQTXItemDelegate(*this));
    setMinimumWidth(260);
}

bool TQTXColorListBox::Accepts(const QObject* Source) const
{
    // A list accepts drops only from a different object whose name equals acceptFrom_, which keeps
    // drops to the partner list.
    return Source && Source != this && Source->objectName() == acceptFrom_;
}

void TQTXColorListBox::mousePressEvent(QMouseEvent* event)
{
    QListWidget::mousePressEvent(event);
    // Only a left press arms a drag; the press point is the origin of the 5-pixel threshold in
    // mouseMoveEvent.
    pressed_ = event->button() == Qt::LeftButton;
    pressAt_ = event->position().toPoint();
}

void TQTXColorListBox::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_ || !(event->buttons() & Qt::LeftButton) || !currentItem())
        return;
    const QPoint d = event->position().toPoint() - pressAt_;
    // Movement up to 5 pixels on both axes still counts as a click.
    if (std::abs(d.x()) <= 5 && std::abs(d.y()) <= 5)
        return;
    // Disarms so that one press starts at most one drag.
    pressed_ = false;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setData(DragMime, objectName().toUtf8());
    drag->setMimeData(mime);
    // exec blocks until the drop ends. The data carries only the source's name, and the drop
    // target works from the source list's current row.
    drag->exec(Qt::MoveAction);
}

void TQTXColorListBox::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(DragMime) && Accepts(event->source()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TQTXColorListBox::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(DragMime) && Accepts(event->source()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TQTXColorListBox::dropEvent(QDropEvent* event)
{
    auto* source = qobject_cast<QListWidget*>(event->source());
    if (!event->mimeData()->hasFormat(DragMime) || !Accepts(source)) {
        event->ignore();
        return;
    }
    // Only the decision is made here; the finder's lists change through OnDropped, and Refresh
    // then rebuilds the items.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (OnDropped)
        OnDropped(static_cast<TQTXColorListBox*>(source));
}

// ---- the window -----------------------------------------------------------------------------

TCloseQTXColorsFinderForm::TCloseQTXColorsFinderForm(int Language, QWidget* Parent)
    : QDialog(Parent), language_(Language)
{
    setObjectName("CloseQTXColorsFinderForm");
    setWindowTitle(Text("CAPTION"));

    ToolBar = new QToolBar(this);
    ToolBar->setObjectName("ToolBar");
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Builds a tool bar action whose text and tip come from the message table, and runs the given
    // member function when it is triggered.
    auto make = [&](QAction*& action, const char* name, const char* caption, void (TCloseQTXColorsFinderForm::*run)()) {
        action = new QAction(Text(caption), this);
        action->setObjectName(name);
        action->setToolTip(Text(caption));
        QObject::connect(action, &QAction::triggered, this, [this, run] { (this->*run)(); });
        ToolBar->addAction(action);
    };
    make(LoadAskedCol, "LoadAskedCol", "LOAD_ASKED", &TCloseQTXColorsFinderForm::LoadAskedColExecute);
    make(FindCloseColors, "FindCloseColors", "FIND_CLOSE", &TCloseQTXColorsFinderForm::FindCloseColorsExecute);
    ToolBar->addSeparator();
    make(ActLoadCLR, "ActLoadCLR", "LOAD_CLR", &TCloseQTXColorsFinderForm::ActLoadCLRExecute);
    make(ActSavCLR, "ActSavCLR", "SAVE_CLR", &TCloseQTXColorsFinderForm::ActSavCLRExecute);
    ToolBar->addSeparator();
    make(ActPrintListeProches, "ActPrintListeProches", "PRINT_CLOSE",
         &TCloseQTXColorsFinderForm::ActPrintListeProchesExecute);
    make(ActPrintListeChoisis, "ActPrintListeChoisis", "PRINT_CHOSEN",
         &TCloseQTXColorsFinderForm::ActPrintListeChoisisExecute);
    LabelParamCoul = new QLabel(this);
    LabelParamCoul->setObjectName("LabelParamCoul");

    // Settings of the search.
    auto* nbLabel = new QLabel(Text("NB_MAX"), this);
    SE_NbMaxCol = new QSpinBox(this);
    SE_NbMaxCol->setObjectName("SE_NbMaxCol");
    // The spin box stops at the library's colour limit. Its value becomes Finder.MaxCount on each
    // search.
    SE_NbMaxCol->setRange(1, colour::MaxColorLibColors);
    SE_NbMaxCol->setValue(10);
    nbLabel->setBuddy(SE_NbMaxCol);
    CB_UseSeuil = new QCheckBox(Text("USE_THRESHOLD"), this);
    CB_UseSeuil->setObjectName("CB_UseSeuil");
    se_DE_Threshold = new QDoubleSpinBox(this);
    se_DE_Threshold->setObjectName("se_DE_Threshold");
    se_DE_Threshold->setDecimals(2);
    se_DE_Threshold->setRange(0, 100);
    se_DE_Threshold->setSingleStep(0.1);
    se_DE_Threshold->setValue(2.0);
    // The threshold stays hidden until CB_UseSeuil is checked; the click handler shows it and
    // reruns the search.
    se_DE_Threshold->setVisible(false);
    InsideGamutCB = new QCheckBox(Text("INSIDE_GAMUT"), this);
    InsideGamutCB->setObjectName("InsideGamutCB");

    // The wanted colour and the selection.
    PanelAskedColor = new TColorPanel(this);
    PanelAskedColor->setObjectName("PanelAskedColor");
    PanelAskedColor->setMinimumSize(160, 60);
    PanelAskedColor->setToolTip(Text("LOAD_ASKED"));
    PanelAskedColor->setCursor(Qt::PointingHandCursor);
    // A click on the wanted colour's panel opens the file dialog, through eventFilter.
    PanelAskedColor->installEventFilter(this);
    LabelLabAskedCol = new QLabel(this);
    LabelLabAskedCol->setObjectName("LabelLabAskedCol");
    PanelSelectedExistingCol = new TColorPanel(this);
    PanelSelectedExistingCol->setObjectName("PanelSelectedExistingCol");
    PanelSelectedExistingCol->setMinimumSize(160, 60);
    LabelLabSelectedExistingCol = new QLabel(this);
    LabelLabSelectedExistingCol->setObjectName("LabelLabSelectedExistingCol");
    LabelLabEyeOneSelectedExistingCol = new QLabel(this);
    LabelLabEyeOneSelectedExistingCol->setObjectName("LabelLabEyeOneSelectedExistingCol");
    LabelNomCLRRef = new QLabel(this);
    LabelNomCLRRef->setObjectName("LabelNomCLRRef");
    LabelNomQTXRef = new QLabel(this);
    LabelNomQTXRef->setObjectName("LabelNomQTXRef");

    // Each list accepts drops only from the other list, named here as the source it expects.
    ColorList = new TQTXColorListBox("ColorList", "ColChoisisList", this);
    ColorList->ColorAt = [this](int row) { return CloseColor(row); };
    ColChoisisList = new TQTXColorListBox("ColChoisisList", "ColorList", this);
    ColChoisisList->ColorAt = [this](int row) { return ChosenColor(row); };
    // A drop on the close list removes from the chosen list; a drop on the chosen list adds to it.
    ColorList->OnDropped = [this](TQTXColorListBox* source) { ColorListDragDrop(source); };
    ColChoisisList->OnDropped = [this](TQTXColorListBox* source) { ColChoisisListDragDrop(source); };
    for (QListWidget* list : {static_cast<QListWidget*>(ColorList), static_cast<QListWidget*>(ColChoisisList)})
        list->viewport()->installEventFilter(this);

    ActAddColToChoice = new QAction(Text("ADD"), this);
    ActAddColToChoice->setObjectName("ActAddColToChoice");
    RemColFromChoice = new QAction(Text("REMOVE"), this);
    RemColFromChoice->setObjectName("RemColFromChoice");
    ActClearColChoisis = new QAction(Text("CLEAR"), this);
    ActClearColChoisis->setObjectName("ActClearColChoisis");
    QObject::connect(ActAddColToChoice, &QAction::triggered, this, [this] { ActAddColToChoiceExecute(); });
    QObject::connect(RemColFromChoice, &QAction::triggered, this, [this] { RemColFromChoiceExecute(); });
    QObject::connect(ActClearColChoisis, &QAction::triggered, this, [this] { ActClearColChoisisExecute(); });
    TntBitBtn1 = new QPushButton(Text("ADD_ALL"), this);
    TntBitBtn1->setObjectName("TntBitBtn1");
    TntBitBtn1->setToolTip(Text("ADD_ALL_HINT"));
    QObject::connect(TntBitBtn1, &QPushButton::clicked, this, [this] { AddAllExecute(); });
    auto* addOne = new QPushButton(Text("ADD"), this);
    addOne->setObjectName("AddButton");
    // The buttons trigger the same actions as the menu entries, so both paths run the same code.
    QObject::connect(addOne, &QPushButton::clicked, ActAddColToChoice, &QAction::trigger);
    auto* removeOne = new QPushButton(Text("REMOVE"), this);
    removeOne->setObjectName("RemoveButton");
    QObject::connect(removeOne, &QPushButton::clicked, RemColFromChoice, &QAction::trigger);
    auto* clear = new QPushButton(Text("CLEAR"), this);
    clear->setObjectName("ClearButton");
    QObject::connect(clear, &QPushButton::clicked, ActClearColChoisis, &QAction::trigger);

    btnok = new QPushButton(Text("OK"), this);
    btnok->setObjectName("btnok");
    btnok->setDefault(true);
    btncancel = new QPushButton(Text("CANCEL"), this);
    btncancel->setObjectName("btncancel");
    QObject::connect(btnok, &QPushButton::clicked, this, &QDialog::accept);
    QObject::connect(btncancel, &QPushButton::clicked, this, &QDialog::reject);

    // Each change of a setting reruns the search, and the search also clears the selection.
    QObject::connect(SE_NbMaxCol, &QSpinBox::valueChanged, this, [this] { FindCloseColorsExecute(); });
    QObject::connect(se_DE_Threshold, &QDoubleSpinBox::valueChanged, this, [this] { FindCloseColorsExecute(); });
    QObject::connect(CB_UseSeuil, &QCheckBox::clicked, this, [this] {
        se_DE_Threshold->setVisible(CB_UseSeuil->isChecked());
        FindCloseColorsExecute();
    });
    QObject::connect(InsideGamutCB, &QCheckBox::clicked, this, [this] { FindCloseColorsExecute(); });

    // Layout: tool bar and settings; wanted colour and selection; the two
    // lists with the transfer buttons between them; OK and Cancel.
    auto* top = new QVBoxLayout(this);
    top->addWidget(ToolBar);
    auto* settings = new QHBoxLayout;
    settings->addWidget(nbLabel);
    settings->addWidget(SE_NbMaxCol);
    settings->addSpacing(12);
    settings->addWidget(CB_UseSeuil);
    settings->addWidget(se_DE_Threshold);
    settings->addSpacing(12);
    settings->addWidget(InsideGamutCB);
    settings->addStretch();
    settings->addWidget(LabelParamCoul);
    top->addLayout(settings);
    auto* names = new QHBoxLayout;
    names->addWidget(new QLabel(Text("REFERENCE"), this));
    names->addWidget(LabelNomCLRRef);
    names->addSpacing(24);
    names->addWidget(new QLabel(Text("QTX_LIBRARY"), this));
    names->addWidget(LabelNomQTXRef);
    names->addStretch();
    top->addLayout(names);
    auto* colours = new QGridLayout;
    colours->addWidget(PanelAskedColor, 0, 0);
    colours->addWidget(LabelLabAskedCol, 1, 0);
    colours->addWidget(PanelSelectedExistingCol, 0, 1);
    colours->addWidget(LabelLabSelectedExistingCol, 1, 1);
    colours->addWidget(LabelLabEyeOneSelectedExistingCol, 2, 1);
    colours->setColumnStretch(2, 1);
    top->addLayout(colours);
    auto* lists = new QHBoxLayout;
    auto* closeColumn = new QVBoxLayout;
    closeColumn->addWidget(new QLabel(Text("CLOSE_LIST"), this));
    closeColumn->addWidget(ColorList, 1);
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(addOne);
    middle->addWidget(TntBitBtn1);
    middle->addWidget(removeOne);
    middle->addWidget(clear);
    middle->addStretch();
    auto* chosenColumn = new QVBoxLayout;
    chosenColumn->addWidget(new QLabel(Text("CHOSEN_LIST"), this));
    chosenColumn->addWidget(ColChoisisList, 1);
    lists->addLayout(closeColumn, 1);
    lists->addLayout(middle);
    lists->addLayout(chosenColumn, 1);
    top->addLayout(lists, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnok);
    buttons->addWidget(btncancel);
    top->addLayout(buttons);
    resize(820, 640);
    // Shows the empty state of the panels and lists before any library or colour is loaded.
    Refresh();
}

TCloseQTXColorsFinderForm::~TCloseQTXColorsFinderForm() = default;

QString TCloseQTXColorsFinderForm::Text(const char* Id) const
{
    // Looks up the message Id in the finder's table for the dialog's language.
    return QString::fromStdString(resources::MessageText(QTXFinderMessageTable, Id, language_));
}

void TCloseQTXColorsFinderForm::Warn(const std::string& Message)
{
    platform::Dialogs().MessageBox(Message, windowTitle().toStdString(), platform::mkWarning, platform::mbOK);
}

bool TCloseQTXColorsFinderForm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::MouseButtonRelease) {
        if (Watched == PanelAskedColor) {
            // Consumes the release so the panel opens the file dialog and nothing else.
            LoadAskedColExecute();
            return true;
        }
        // Queued, so ListMouseUp runs only after the list has handled the release and updated its
        // current row and selection; the release itself is passed on.
        if (Watched == ColorList->viewport())
            QMetaObject::invokeMethod(this, [this] { ListMouseUp(ColorList); }, Qt::QueuedConnection);
        else if (Watched == ColChoisisList->viewport())
            QMetaObject::invokeMethod(this, [this] { ListMouseUp(ColChoisisList); }, Qt::QueuedConnection);
    }
    return QDialog::eventFilter(Watched, Event);
}

// ---- libraries and the wanted colour -----------------------------------------------------------------

void TCloseQTXColorsFinderForm::LoadLibraries(const TQTXFinderPaths& Paths)
{
    std::string error;
    // Each failure gets its own warning. The error text is cleared between the loads so that the
    // second message does not carry the first.
    if (!Finder.LoadQTXLibrary(Paths.QTXFile, error))
        Warn(error);
    error.clear();
    if (!Finder.LoadReference(Paths.ReferenceFile, error))
        Warn(error);
    // The labels show the configured file names even when a load failed.
    LabelNomCLRRef->setText(QString::fromStdString(FileNamePart(Paths.ReferenceFile)));
    LabelNomQTXRef->setText(QString::fromStdString(FileNamePart(Paths.QTXFile)));
}

void TCloseQTXColorsFinderForm::LoadAskedColExecute()
{
    const std::string file = platform::Dialogs().OpenFileName(Text("IDS_5").toStdString(), std::string(),
                                                              {{Text("QTX_FILTER").toStdString(), "*.qtx"}});
    // A cancelled dialog returns an empty name and leaves the wanted colour as it was.
    if (!file.empty())
        LoadAskedColFile(file);
    Refresh();
}

void TCloseQTXColorsFinderForm::LoadAskedColFile(const std::string& FileName)
{
    // Only a successful load starts a new search; any other result only warns.
    if (Finder.LoadAskedColor(FileName) == TCloseQTXColorsFinder::TAskedResult::Loaded)
        FindCloseColorsExecute();
    else
        Warn(Text("IDS_6").toStdString());
    Refresh();
}

void TCloseQTXColorsFinderForm::FindCloseColorsExecute()
{
    // The search rebuilds the close list, so a selection made in either list is dropped.
    SelectedColor = nullptr;
    Finder.MaxCount = SE_NbMaxCol->value();
    Finder.Threshold = se_DE_Threshold->value();
    Finder.UseThreshold = CB_UseSeuil->isChecked();
    Finder.InsideGamut = InsideGamutCB->isChecked();
    if (data::PrinterProfile)
        Finder.FindCloseColors(*data::PrinterProfile);
    else {
        colour::TCMProfile none;
        // Without a printer profile the search runs against a default profile with the gamut limit
        // off, whatever InsideGamutCB shows. The next search takes the checkbox again.
        Finder.InsideGamut = false;
        Finder.FindCloseColors(none);
    }
    Refresh();
}

// ---- showing ------------------------------------------------------------------------------

void TCloseQTXColorsFinderForm::Refresh()
{
    ShowSelection();
    std::string illuminant;
    // The header line shows the current illuminant and observer, the conditions the Lab values
    // refer to.
    colour::IlluminantName(colour::CurrentIlluminant, illuminant);
    LabelParamCoul->setText(Text("IDS_2") + " : " + QString::fromStdString(illuminant) + "   " + Text("IDS_3") +
                            " : " + QString::number(colour::CurrentObserver) + " " + Text("IDS_4"));
    auto fill = [](QListWidget* list, const std::vector<std::string>& names) {
        // The current row is kept when it is still in range after the rebuild, and set without
        // changing the selection. Signals stay blocked while the items are replaced.
        const int keep = list->currentRow();
        const QSignalBlocker block(list);
        list->clear();
        for (const std::string& name : names) {
            auto* item = new QListWidgetItem(QString::fromStdString(name), list);
            // Every item is checkable and starts unchecked; the checks mark rows for adding,
            // removing and printing.
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            item->setSizeHint(QSize(0, ItemHeight));
        }
        if (keep >= 0 && keep < list->count())
            list->setCurrentRow(keep, QItemSelectionModel::NoUpdate);
    };
    std::vector<std::string> close, chosen;
    for (int32_t i : Finder.CloseIndices)
        close.push_back(Finder.ReferenceColors[size_t(i)]->Name);
    for (const auto& c : Finder.ChosenColors)
        chosen.push_back(c ? c->Name : std::string());
    // Checks survive a refresh only where the list did not change.
    auto sameNames = [](const QListWidget* list, const std::vector<std::string>& names) {
        if (list->count() != int(names.size()))
            return false;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().toStdString() != names[size_t(i)])
                return false;
        return true;
    };
    if (!sameNames(ColorList, close))
        fill(ColorList, close);
    if (!sameNames(ColChoisisList, chosen))
        fill(ColChoisisList, chosen);
    // Swatches are redrawn even when the items were kept, since the delegate reads colours from
    // the finder on each paint.
    ColorList->viewport()->update();
    ColChoisisList->viewport()->update();
}

void TCloseQTXColorsFinderForm::ShowSelection()
{
    // Every part starts hidden and captionless; each is shown only when its data exists.
    PanelAskedColor->setVisible(false);
    LabelLabAskedCol->setVisible(false);
    PanelSelectedExistingCol->setVisible(false);
    PanelSelectedExistingCol->SetCaption(QString());
    LabelLabSelectedExistingCol->setVisible(false);
    LabelLabEyeOneSelectedExistingCol->setVisible(false);
    float L, A, B;
    if (Finder.AskedLab(L, A, B)) {
        LabelLabAskedCol->setText(QString::fromStdString(QTXFinderLabText("DataColor Lab ", L, A, B)));
        const uint32_t color = ScreenColor(L, A, B);
        PanelAskedColor->SetColor(color);
        // The caption is drawn in the inverted colour so that it stays readable on the swatch.
        PanelAskedColor->SetFontColor(Complement(color));
        PanelAskedColor->setVisible(true);
        LabelLabAskedCol->setVisible(true);
    } else {
        // Without a wanted colour the panel is where it is chosen.
        PanelAskedColor->SetColor(0xF0F0F0);
        PanelAskedColor->SetFontColor(0);
        PanelAskedColor->SetCaption(Text("LOAD_ASKED_PANEL"));
        PanelAskedColor->setVisible(true);
    }
    // A wanted colour that has a spectrum shows no caption.
    if (Finder.AskedSpectrum)
        PanelAskedColor->SetCaption(QString());
    if (const colour::TColorLib* c = SelectedColor) {
        LabelLabEyeOneSelectedExistingCol->setText(
            QString::fromStdString(QTXFinderLabText("EyeOne Lab ", double(c->L), double(c->A), double(c->B))));
        const uint32_t color = ScreenColor(c->L, c->A, c->B);
        PanelSelectedExistingCol->SetColor(color);
        PanelSelectedExistingCol->SetFontColor(Complement(color));
        PanelSelectedExistingCol->setVisible(true);
        LabelLabEyeOneSelectedExistingCol->setVisible(true);
        float L3, A3, B3;
        // The DataColor values and the DeltaE caption appear only when the selected name is also
        // found in the .qtx library.
        if (Finder.QTXLabOf(c->Name, L3, A3, B3)) {
            LabelLabSelectedExistingCol->setText(QString::fromStdString(QTXFinderLabText("DataColor Lab ", L3, A3, B3)));
            LabelLabSelectedExistingCol->setVisible(true);
            double d = 0;
            if (Finder.DeltaEToAsked(c->Name, d))
                PanelSelectedExistingCol->SetCaption(QString::fromStdString("DeltaE " + QTXFinderNumber(d)));
        }
    }
}

const colour::TColorLib* TCloseQTXColorsFinderForm::CloseColor(int Row) const
{
    // Both the row and the stored index are range checked, so a stale row gives null instead of a
    // wrong entry.
    if (Row < 0 || size_t(Row) >= Finder.CloseIndices.size())
        return nullptr;
    const int32_t i = Finder.CloseIndices[size_t(Row)];
    return i >= 0 && size_t(i) < Finder.ReferenceColors.size() ? Finder.ReferenceColors[size_t(i)].get() : nullptr;
}

const colour::TColorLib* TCloseQTXColorsFinderForm::ChosenColor(int Row) const
{
    return Row >= 0 && size_t(Row) < Finder.ChosenColors.size() ? Finder.ChosenColors[size_t(Row)].get() : nullptr;
}

std::vector<int> TCloseQTXColorsFinderForm::CheckedRows(const QListWidget* List)
{
    std::vector<int> out;
    // Rows come out in ascending order.
    for (int i = 0; i < List->count(); ++i)
        if (List->item(i)->checkState() == Qt::Checked)
            out.push_back(i);
    return out;
}

void TCloseQTXColorsFinderForm::ListMouseUp(QListWidget* List)
{
    const int row = List->currentRow();
    const bool selected = row >= 0 && !List->selectedItems().isEmpty();
    // The colour is taken from the list that was clicked. Nothing is selected when there is no
    // current row or no highlighted item.
    SelectedColor = !selected ? nullptr : List == ColorList ? CloseColor(row) : ChosenColor(row);
    ShowSelection();
}

// ---- the chosen list --------------------------------------------------------------------------

void TCloseQTXColorsFinderForm::ActAddColToChoiceExecute()
{
    const int row = ColorList->currentRow();
    // The highlighted close colour is added first, and then AddAllExecute adds every checked one
    // and refreshes.
    if (row >= 0 && !ColorList->selectedItems().isEmpty())
        if (const colour::TColorLib* c = CloseColor(row))
            Finder.AddChosen(*c);
    AddAllExecute();
}

void TCloseQTXColorsFinderForm::AddAllExecute()
{
    for (int row : CheckedRows(ColorList))
        if (const colour::TColorLib* c = CloseColor(row))
            Finder.AddChosen(*c);
    Refresh();
}

void TCloseQTXColorsFinderForm::RemColFromChoiceExecute()
{
    std::vector<int> rows = CheckedRows(ColChoisisList);
    // With no checked rows, the highlighted row is removed instead; with neither, nothing happens.
    if (rows.empty()) {
        const int row = ColChoisisList->currentRow();
        if (row < 0 || ColChoisisList->selectedItems().isEmpty())
            return;
        rows.push_back(row);
    }
    // Clears the selection when it is one of the entries about to go, so the panel does not keep
    // pointing at a removed entry.
    for (int row : rows)
        if (SelectedColor == ChosenColor(row))
            SelectedColor = nullptr;
    Finder.RemoveChosen(rows);
    Refresh();
}

void TCloseQTXColorsFinderForm::ActClearColChoisisExecute()
{
    // Clearing needs a Yes answer.
    if (platform::Dialogs().MessageBox(Text("IDS_16").toStdString(), windowTitle().toStdString(),
                                       platform::mkQuestion, platform::mbYesNo) != platform::idYes)
        return;
    for (const auto& c : Finder.ChosenColors)
        if (SelectedColor == c.get())
            SelectedColor = nullptr;
    Finder.ChosenColors.clear();
    Refresh();
}

void TCloseQTXColorsFinderForm::ColChoisisListDragDrop(QObject* Source)
{
    // Dropping a close colour on the chosen list works like the Add button: the close list's
    // current row and its checked rows.
    if (!ColChoisisList->Accepts(Source))
        return;
    ActAddColToChoiceExecute();
}

void TCloseQTXColorsFinderForm::ColorListDragDrop(QObject* Source)
{
    if (!ColorList->Accepts(Source))
        return;
    // The row moved is the chosen list's current row, the one the drag began from.
    const int row = ColChoisisList->currentRow();
    if (row < 0 || ColChoisisList->selectedItems().isEmpty())
        return;
    if (SelectedColor == ChosenColor(row))
        SelectedColor = nullptr;
    Finder.RemoveChosen({row});
    Refresh();
}

void TCloseQTXColorsFinderForm::ActLoadCLRExecute()
{
    const std::string file = platform::Dialogs().OpenFileName(Text("LOAD_CLR").toStdString(), std::string(),
                                                              {{Text("CLR_FILTER").toStdString(), "*.clr"}});
    if (file.empty())
        return;
    std::string error;
    // Cleared before loading, because the load can replace the chosen entries the selection points
    // into.
    SelectedColor = nullptr;
    if (!Finder.LoadChosen(file, error))
        Warn(error);
    Refresh();
}

void TCloseQTXColorsFinderForm::ActSavCLRExecute()
{
    const std::string file = platform::Dialogs().SaveFileName(Text("SAVE_CLR").toStdString(), std::string(),
                                                              {{Text("CLR_FILTER").toStdString(), "*.clr"}});
    if (file.empty())
        return;
    std::string error;
    // Nothing on show changes on a save, so there is no Refresh.
    if (!Finder.SaveChosen(file, error))
        Warn(error);
}

// ---- reports ------------------------------------------------------------------------------------

std::vector<TQTXReportRecord> TCloseQTXColorsFinderForm::ReportRecords() const
{
    std::vector<TQTXReportRecord> out;
    // PrintIndices are positions in ChosenColors when PrintChosen is set, otherwise in
    // ReferenceColors; indices out of range are skipped.
    for (int i : PrintIndices) {
        const colour::TColorLib* c = nullptr;
        if (PrintChosen)
            c = i >= 0 && size_t(i) < Finder.ChosenColors.size() ? Finder.ChosenColors[size_t(i)].get() : nullptr;
        else
            c = i >= 0 && size_t(i) < Finder.ReferenceColors.size() ? Finder.ReferenceColors[size_t(i)].get() : nullptr;
        if (!c)
            continue;
        TQTXReportRecord r{c->Name, c->L, c->A, c->B, std::string()};
        double d = 0;
        // DeltaE stays empty for colours that the finder cannot compare with the wanted one.
        if (Finder.DeltaEToAsked(c->Name, d))
            r.DeltaE = QTXFinderNumber(d);
        out.push_back(std::move(r));
    }
    return out;
}

void TCloseQTXColorsFinderForm::PrintReport(const std::vector<int>& Indices)
{
    // PrintIndices hold only for this call; ReportRecords reads them and they are emptied
    // afterwards.
    PrintIndices = Indices;
    if (PrintQTXFinderReport && !PrintIndices.empty())
        PrintQTXFinderReport(this, ReportRecords(), Finder.ReferenceFile);
    PrintIndices.clear();
}

void TCloseQTXColorsFinderForm::ActPrintListeProchesExecute()
{
    PrintChosen = false;
    if (Finder.CloseIndices.empty())
        return;
    std::vector<int> indices;
    const std::vector<int> rows = CheckedRows(ColorList);
    // With no checks every close colour is printed. Otherwise checked rows map through
    // CloseIndices: with {7, 3, 12} and rows 0 and 2 checked, reference colours 7 and 12 are
    // printed.
    if (rows.empty())
        indices.assign(Finder.CloseIndices.begin(), Finder.CloseIndices.end());
    else
        for (int row : rows)
            indices.push_back(Finder.CloseIndices[size_t(row)]);
    PrintReport(indices);
}

void TCloseQTXColorsFinderForm::ActPrintListeChoisisExecute()
{
    PrintChosen = true;
    if (Finder.ChosenColors.empty())
        return;
    std::vector<int> indices = CheckedRows(ColChoisisList);
    // With no checks the whole chosen list is printed in order.
    if (indices.empty())
        for (size_t i = 0; i < Finder.ChosenColors.size(); ++i)
            indices.push_back(int(i));
    PrintReport(indices);
}

// ---- opening ------------------------------------------------------------------------------------

void SetUpCloseQTXColorsFinder(TCloseQTXColorsFinderForm& Form, const colour::TColorLibList& Chosen)
{
    // Library paths are read from the product's settings folder, and the wanted colour is asked
    // for right away, before the chosen colours are copied in.
    Form.LoadLibraries(ReadQTXFinderPaths(platform::ProductSettingsFolder()));
    Form.LoadAskedColExecute();
    for (const auto& c : Chosen)
        if (c) {
            auto copy = std::make_unique<colour::TColorLib>();
            // The form works on its own copies, so the caller's list is left alone until the
            // dialog is accepted.
            copy->Assign(*c);
            Form.Finder.ChosenColors.push_back(std::move(copy));
        }
    Form.Refresh();
}

void TakeChosenColors(const TCloseQTXColorsFinderForm& Form, colour::TColorLibList& Chosen)
{
    // Replaces the caller's list with copies of the form's chosen colours; null entries are left
    // out.
    Chosen.clear();
    for (const auto& c : Form.Finder.ChosenColors)
        if (c) {
            auto copy = std::make_unique<colour::TColorLib>();
            copy->Assign(*c);
            Chosen.push_back(std::move(copy));
        }
}

void ShowCloseQTXColorsFinder(colour::TColorLibList& Chosen, int Language, QWidget* Parent)
{
    TCloseQTXColorsFinderForm form(Language, Parent);
    SetUpCloseQTXColorsFinder(form, Chosen);
    // Cancel leaves the caller's list untouched.
    if (form.exec() == QDialog::Accepted)
        TakeChosenColors(form, Chosen);
}

} // namespace colourtools
