/*
 * TLibraryTab shows data::ColorLibrary as a checkable list in which row i is library entry i. Its
 * toolbar actions edit, sort, copy and paste through ColorClipboard, open, save and print that
 * library. After each change the tab rebuilds its list with FillColorList and updates the main
 * window's list through RefreshMainList. UpdateActions enables actions from the checked rows, the
 * clipboard and whether the print hooks are set, and a 250 ms timer keeps this current.
 * DrawLibraryItem and DeltaEColor also draw the hue-range tab's list.
 */
#include "colourtools/cpickerLibrary.h"

#include "colour/CMProfile.h"
#include "colour/CMProfile_curves.h"
#include "colourtools/ColorReadouts.h"
#include "colourtools/PickerWidgets.h"
#include "colourtools/UnitCloseQTXColorsFinderForm.h"
#include "colourtools/cpicker.h"
#include "data/DM.h"
#include "data/DataModule.h"
#include "data/LabChart.h"
#include "data/Messages.h"
#include "platform/Dialogs.h"
#include "resources/Messages.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <filesystem>

namespace colourtools {

// These are global hooks; while one is empty, its action is disabled and its handler does nothing.
std::function<void(QWidget*, const std::vector<int>&)> PrintColorLibrary;
std::function<void(QWidget*, const TGradientCells&, long double, long double, long double)> PrintColorGradient;
std::function<void(QWidget*)> CustomizeColorLibraryReport;

namespace {

// Shared by the delegate's size hint and each item's size hint, so the list rows stay uniform.
constexpr int ItemHeight = 16;
const std::vector<platform::TFileFilter> ClrFilter = {{"CIELab Color File", "*.clr"}};

// The item's library colour; its dE text and marks are drawn over the
// standard check-list item.
class TColorListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Relies on row i being data::ColorLibrary[i], which FillColorList keeps by adding one row per
    // entry, null entries included.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(p, option, index);
        const int i = index.row();
        if (i < 0 || size_t(i) >= data::ColorLibrary.size() || !data::ColorLibrary[size_t(i)])
            return;
        const colour::TColorLib& c = *data::ColorLibrary[size_t(i)];
        DrawLibraryItem(*p, option.rect, c.L, c.A, c.B, true, true);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(ItemHeight);
        return s;
    }
};

} // namespace

// The swatch, the out-of-gamut marks and the " dE " text of a library item.
void DrawLibraryItem(QPainter& p, const QRect& r, long double L, long double A, long double B, bool DisplayMark,
                     bool ShowDeltaE, int PrinterMarkTop)
{
    // The L*a*b* value is converted once here and then used for the display swatch.
    const auto bytes = LabToBytes(L, A, B);
    p.save();
    if (data::DisplayProfile) {
        // The swatch sits 4 px in from the right edge and spans from r.right()-46 to r.right()-4,
        // inset 2 px top and bottom.
        const QRect swatch(QPoint(r.right() - 46, r.top() + 2), QPoint(r.right() - 4, r.bottom() - 2));
        p.fillRect(swatch, ToQColor(LabBytesToColor(*data::DisplayProfile, bytes)));
    }
    // A red 2x2 dot just left of the swatch marks colours the printer profile cannot reproduce.
    // Its height is PrinterMarkTop, which the hue-range tab passes as 7.
    if (data::PrinterProfile && !data::PrinterProfile->IsReproducible(float(L), float(A), float(B)))
        p.fillRect(QRect(r.right() - 50, r.top() + PrinterMarkTop, 2, 2), Qt::red);
    // A blue dot at a fixed 10 px down marks colours outside the display gamut, but only when
    // DisplayMark is set.
    if (DisplayMark && data::DisplayProfile && !data::DisplayProfile->IsReproducible(float(L), float(A), float(B)))
        p.fillRect(QRect(r.right() - 50, r.top() + 10, 2, 2), Qt::blue);
    if (ShowDeltaE && data::PrinterProfile) {
        const double d = data::PrinterProfile->DeltaE2000ToReproduced(float(L), float(A), float(B));
        // The text box starts 100 px from the right and is 54 px wide. It is coloured by
        // DeltaEColor and falls back to the current pen colour.
        p.setPen(DeltaEColor(d, p.pen().color()));
        p.drawText(QRect(r.right() - 100, r.top(), 54, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(DeltaEText(d)));
    }
    // Restoring the painter keeps the changed pen from affecting later items.
    p.restore();
}

// Both thresholds are strict: 5.0 is purple, 2.0 returns Default, 5.1 is red.
QColor DeltaEColor(double DeltaE, const QColor& Default)
{
    if (DeltaE > 5)
        return QColor(255, 0, 0);
    if (DeltaE > 2)
        return QColor(128, 0, 128);
    return Default;
}

TLibraryTab::TLibraryTab(TCPickerForm& Form, QWidget* Page) : QObject(&Form), form_(Form)
{
    ToolBar = new QToolBar(Page);
    ToolBar->setObjectName("LibraryToolBar");
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar2 = new QToolBar(Page);
    ToolBar2->setObjectName("LibraryToolBar2");
    ToolBar2->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QToolBar* bar = ToolBar;
    // The lambda captures bar by reference, so reassigning bar further down sends the later
    // actions to ToolBar2.
    auto make = [&](QAction*& action, const char* name, const char* caption, const char* hint,
                    void (TLibraryTab::*execute)()) {
        action = new QAction(Text(caption), Page);
        action->setObjectName(name);
        action->setToolTip(Text(hint));
        action->setStatusTip(Text(hint));
        // Each action calls its handler through the member pointer captured for it.
        QObject::connect(action, &QAction::triggered, this, [this, execute] { (this->*execute)(); });
        bar->addAction(action);
    };
    make(ActAddColor, "ActAddColor", "ACT_ADD", "ACT_ADD_HINT", &TLibraryTab::ActAddColorExecute);
    make(ActDelete, "ActDelete", "ACT_DELETE", "ACT_DELETE_HINT", &TLibraryTab::ActDeleteExecute);
    make(ActRename, "ActRename", "ACT_RENAME", "ACT_RENAME_HINT", &TLibraryTab::ActRenameExecute);
    make(ActSort, "ActSort", "ACT_SORT", "ACT_SORT_HINT", &TLibraryTab::ActSortExecute);
    make(ActSortByhue, "ActSortByhue", "ACT_SORT_HUE", "ACT_SORT_HUE_HINT", &TLibraryTab::ActSortByhueExecute);
    ToolBar->addSeparator();
    make(ActCopy, "ActCopy", "ACT_COPY", "ACT_COPY_HINT", &TLibraryTab::ActCopyExecute);
    make(ActCut, "ActCut", "ACT_CUT", "ACT_CUT_HINT", &TLibraryTab::ActCutExecute);
    make(ActPaste, "ActPaste", "ACT_PASTE", "ACT_PASTE_HINT", &TLibraryTab::ActPasteExecute);
    make(ActFindColor, "ActFindColor", "ACT_FIND", "ACT_FIND_HINT", &TLibraryTab::ActFindColorExecute);
    bar = ToolBar2;
    make(ActNew, "ActNew", "ACT_NEW", "ACT_NEW_HINT", &TLibraryTab::ActNewExecute);
    make(ActOpen, "ActOpen", "ACT_OPEN", "ACT_OPEN_HINT", &TLibraryTab::ActOpenExecute);
    make(ActSave, "ActSave", "ACT_SAVE", "ACT_SAVE_HINT", &TLibraryTab::ActSaveExecute);
    make(ActSaveAs, "ActSaveAs", "ACT_SAVE_AS", "ACT_SAVE_AS_HINT", &TLibraryTab::ActSaveAsExecute);
    ToolBar2->addSeparator();
    make(ActCustomizePrinting, "ActCustomizePrinting", "ACT_CUSTOMIZE", "ACT_CUSTOMIZE_HINT",
         &TLibraryTab::ActCustomizePrintingExecute);
    make(ActGradient, "ActGradient", "ACT_GRADIENT", "ACT_GRADIENT_HINT", &TLibraryTab::ActGradientExecute);
    make(ActPrint, "ActPrint", "ACT_PRINT", "ACT_PRINT_HINT", &TLibraryTab::ActPrintExecute);
    make(ActFindMultiInstrument, "ActFindMultiInstrument", "ACT_QTX", "ACT_QTX_HINT",
         &TLibraryTab::ActFindMultiInstrumentExecute);

    ColorList = new QListWidget(Page);
    ColorList->setObjectName("ColorList");
    ColorList->setUniformItemSizes(true);
    ColorList->setItemDelegate(new TColorListDelegate(ColorList));
    ColorList->setContextMenuPolicy(Qt::CustomContextMenu);
    ColorListMenu = new QMenu(ColorList);
    // The form's find-in-chart action is the only menu entry and is added only when it exists.
    if (form_.ActFindInchart)
        ColorListMenu->addAction(form_.ActFindInchart);
    QObject::connect(ColorList, &QListWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The action's state is refreshed before the menu pops up, so it matches the row under the
        // pointer.
        form_.ActFindInchartUpdate();
        ColorListMenu->popup(ColorList->viewport()->mapToGlobal(pos));
    });
    QObject::connect(ColorList, &QListWidget::itemDoubleClicked, this, [this] { ColorListDblClick(); });
    QObject::connect(ColorList, &QListWidget::currentRowChanged, this, [this](int row) {
        // Keeps the form's SelectedLibraryColor in step with the list, and sets it to -1 when
        // there is no current row.
        form_.SelectedLibraryColor = row;
        UpdateActions();
    });
    // itemChanged fires when a check box is toggled, so copy and cut follow the checks at once.
    QObject::connect(ColorList, &QListWidget::itemChanged, this, [this] { UpdateHasCheckedColors(); });

    auto* v = new QVBoxLayout(Page);
    v->addWidget(ToolBar);
    v->addWidget(ToolBar2);
    v->addWidget(ColorList, 1);

    // The actions follow the list while idle.
    idle_ = new QTimer(this);
    // Any change the signals miss shows up in the actions within a quarter second.
    idle_->setInterval(250);
    QObject::connect(idle_, &QTimer::timeout, this, [this] { UpdateHasCheckedColors(); });
    idle_->start();
}

QString TLibraryTab::Text(const char* Id) const
{
    return QString::fromStdString(resources::MessageText(ColorsMessageTable, Id));
}

void TLibraryTab::Warn(const std::string& Message) const
{
    platform::Dialogs().MessageBox(Message, form_.windowTitle().toStdString(), platform::mkWarning, platform::mbOK);
}

// Returns -1 unless there is a current row and at least one selected item.
int TLibraryTab::Selected() const
{
    const int row = ColorList->currentRow();
    const auto selected = ColorList->selectedItems();
    if (row < 0 || row >= ColorList->count() || selected.isEmpty())
        return -1;
    return row;
}

// ---- the list -----------------------------------------------------------------------------------

void TLibraryTab::FillColorList()
{
    // The row number is remembered and restored by number, not by entry. After a sort,
    // SortKeepingSelection sets it again.
    const int keep = ColorList->currentRow();
    {
        // Blocking signals stops itemChanged and currentRowChanged from firing for each inserted
        // row. That is why SelectedLibraryColor and the checked state are updated by hand
        // afterwards.
        const QSignalBlocker block(ColorList);
        ColorList->clear();
        for (const auto& c : data::ColorLibrary) {
            // A null entry still gets an empty-named row, so row indices stay equal to library
            // indices.
            auto* item = new QListWidgetItem(QString::fromStdString(c ? c->Name : std::string()), ColorList);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // Every rebuild clears all check marks.
            item->setCheckState(Qt::Unchecked);
            item->setSizeHint(QSize(0, ItemHeight));
            if (c && data::PrinterProfile) {
                const double d = data::PrinterProfile->DeltaE2000ToReproduced(float(c->L), float(c->A), float(c->B));
                if (d > 2)
                    item->setForeground(DeltaEColor(d, QColor()));
            }
        }
    }
    // Example: with five rows and row 4 current, deleting the last entry leaves four rows, so the
    // row is not restored.
    if (keep >= 0 && keep < ColorList->count())
        ColorList->setCurrentRow(keep);
    form_.SelectedLibraryColor = ColorList->currentRow();
    UpdateHasCheckedColors();
}

void TLibraryTab::ColorListDblClick()
{
    if (ColorList->count() == 0)
        return;
    const int i = Selected();
    if (i < 0 || size_t(i) >= data::ColorLibrary.size() || !data::ColorLibrary[size_t(i)]) {
        Warn(Text("IDS_47").toStdString());
        return;
    }
    const colour::TColorLib& c = *data::ColorLibrary[size_t(i)];
    form_.Edit1->setText(QString::fromStdString(c.Name));
    // The form's spectrum is always replaced. An entry without a curve leaves an empty curve
    // rather than the previous colour's spectrum.
    auto spectrum = std::make_unique<colour::TSpectralCurveSingle>();
    if (c.Curve)
        spectrum->Assign(*c.Curve);
    form_.Spectrum = std::move(spectrum);
    form_.SetCurrentColor(c.L, c.A, c.B);
}

std::vector<int> TLibraryTab::CheckedIndices() const
{
    std::vector<int> out;
    for (int i = 0; i < ColorList->count(); ++i)
        if (ColorList->item(i)->checkState() == Qt::Checked)
            out.push_back(i);
    return out;
}

void TLibraryTab::UpdateHasCheckedColors()
{
    HasCheckedColors = false;
    // The scan stops at the first checked row.
    for (int i = 0; i < ColorList->count() && !HasCheckedColors; ++i)
        HasCheckedColors = ColorList->item(i)->checkState() == Qt::Checked;
    UpdateActions();
}

void TLibraryTab::UpdateActions()
{
    ActCopy->setEnabled(HasCheckedColors);
    ActCut->setEnabled(HasCheckedColors);
    ActPaste->setEnabled(!ColorClipboard.empty());
    ActFindColor->setEnabled(ColorList->count() > 0);
    ActPrint->setEnabled(bool(PrintColorLibrary));
    ActGradient->setEnabled(bool(PrintColorGradient));
    ActCustomizePrinting->setEnabled(bool(CustomizeColorLibraryReport));
    if (form_.ActFindInchart)
        form_.ActFindInchartUpdate();
}

namespace {

// The main window's colour list follows every change of the library.
void RefreshMainList()
{
    if (DM)
        DM->UpdateColorLibraryList();
    // With an empty library, the main list and its count caption are cleared through the sink
    // directly.
    if (data::ColorLibrary.empty()) {
        auto& sink = data::ColorLibraryListSink();
        if (sink.SetColors)
            sink.SetColors({});
        if (sink.SetCountCaption)
            sink.SetCountCaption("0" + data::TextById("IDS_1455"));
    }
}

} // namespace

// ---- editing ------------------------------------------------------------------------------------

void TLibraryTab::ActAddColorExecute()
{
    // The colour comes from the form's name field and current L*a*b* and spectrum. A name that is
    // already present asks before overwriting.
    const std::string name = form_.Edit1->text().toStdString();
    const int found = FindColorByName(data::ColorLibrary, name);
    if (found >= 0) {
        const int answer = platform::Dialogs().MessageBox(Text("IDS_48").toStdString() + name,
                                                          form_.windowTitle().toStdString(), platform::mkQuestion,
                                                          platform::mbYesNo);
        if (answer == platform::idYes) {
            // Answering No leaves the entry and the modified flag unchanged, though the lists are
            // still refilled.
            ColorLibraryModified = true;
            data::ColorLibrary[size_t(found)]->SetColor(form_.Spectrum.get(), name, form_.LabL, form_.LabA,
                                                        form_.LabB);
        }
    } else {
        ColorLibraryModified = true;
        auto c = std::make_unique<colour::TColorLib>();
        c->SetColor(form_.Spectrum.get(), name, form_.LabL, form_.LabA, form_.LabB);
        data::ColorLibrary.push_back(std::move(c));
    }
    FillColorList();
    RefreshMainList();
}

void TLibraryTab::ActDeleteExecute()
{
    // The checked state is refreshed first because the timer may lag behind. Checked rows take
    // precedence over the selected row.
    UpdateHasCheckedColors();
    std::vector<bool> remove(data::ColorLibrary.size(), false);
    if (HasCheckedColors) {
        for (int i : CheckedIndices())
            if (size_t(i) < remove.size())
                remove[size_t(i)] = true;
    } else {
        if (ColorList->count() == 0)
            return;
        const int i = Selected();
        if (i < 0 || size_t(i) >= remove.size()) {
            Warn(Text("IDS_47").toStdString());
            return;
        }
        remove[size_t(i)] = true;
    }
    ColorLibraryModified = true;
    // The mask has one flag per library entry, set only at the chosen indices.
    DeleteColors(data::ColorLibrary, remove);
    FillColorList();
    RefreshMainList();
}

void TLibraryTab::ActRenameExecute()
{
    if (ColorList->count() == 0)
        return;
    const int i = Selected();
    if (i < 0 || size_t(i) >= data::ColorLibrary.size() || !data::ColorLibrary[size_t(i)]) {
        Warn(Text("IDS_47").toStdString());
        return;
    }
    ColorLibraryModified = true;
    std::string name = data::ColorLibrary[size_t(i)]->Name;
    if (!platform::Dialogs().InputQuery(Text("IDS_50").toStdString(), Text("IDS_51").toStdString(), name))
        return;
    data::ColorLibrary[size_t(i)]->Name = name;
    FillColorList();
    RefreshMainList();
}

// The selected entry is remembered by pointer because sorting changes indices. After the refill,
// the loop finds its new row and overrides the row number FillColorList restored.
void TLibraryTab::SortKeepingSelection(void (*Sort)(colour::TColorLibList&))
{
    const int row = Selected();
    const colour::TColorLib* selected =
        row >= 0 && size_t(row) < data::ColorLibrary.size() ? data::ColorLibrary[size_t(row)].get() : nullptr;
    Sort(data::ColorLibrary);
    FillColorList();
    for (size_t i = 0; selected && i < data::ColorLibrary.size(); ++i)
        if (data::ColorLibrary[i].get() == selected)
            ColorList->setCurrentRow(int(i));
    RefreshMainList();
}

void TLibraryTab::ActSortExecute() { SortKeepingSelection(SortColorLibraryByName); }
void TLibraryTab::ActSortByhueExecute() { SortKeepingSelection(SortColorLibraryByHue); }

// The clipboard is replaced, not appended to, and holds copies of the checked entries, skipping
// null ones.
void TLibraryTab::ActCopyExecute()
{
    UpdateHasCheckedColors();
    if (!HasCheckedColors)
        return;
    colour::TColorLibList copies;
    for (int i : CheckedIndices())
        if (size_t(i) < data::ColorLibrary.size() && data::ColorLibrary[size_t(i)])
            copies.push_back(CopyColor(*data::ColorLibrary[size_t(i)]));
    ColorClipboard = std::move(copies);
    UpdateActions();
}

void TLibraryTab::ActCutExecute()
{
    UpdateHasCheckedColors();
    if (!HasCheckedColors)
        return;
    // Cut is copy then delete. Delete sees the same checked rows, since nothing changes them
    // between the two calls.
    ActCopyExecute();
    ActDeleteExecute();
}

void TLibraryTab::ActPasteExecute()
{
    // The clipboard is not emptied, so the same colours can be pasted again. A name already in the
    // library asks before that entry is overwritten; other names are appended as copies.
    for (const auto& c : ColorClipboard) {
        if (!c)
            continue;
        const int found = FindColorByName(data::ColorLibrary, c->Name);
        if (found >= 0) {
            const int answer = platform::Dialogs().MessageBox(Text("IDS_48").toStdString() + c->Name,
                                                              form_.windowTitle().toStdString(),
                                                              platform::mkQuestion, platform::mbYesNo);
            if (answer == platform::idYes) {
                ColorLibraryModified = true;
                data::ColorLibrary[size_t(found)]->Assign(*c);
            }
        } else {
            ColorLibraryModified = true;
            data::ColorLibrary.push_back(CopyColor(*c));
        }
    }
    FillColorList();
    RefreshMainList();
}

void TLibraryTab::ActFindColorExecute()
{
    if (ColorList->count() == 0)
        return;
    std::string text;
    if (!platform::Dialogs().InputQuery(Text("IDS_112").toStdString(), Text("IDS_113").toStdString(), text))
        return;
    std::vector<std::string> items;
    // The search runs over the displayed names; because row equals library index, the row found is
    // the entry's index.
    for (int i = 0; i < ColorList->count(); ++i)
        items.push_back(ColorList->item(i)->text().toStdString());
    const int found = FindNameInItems(text, items);
    if (found < 0) {
        Warn(Text("IDS_114").toStdString());
        return;
    }
    ColorList->setCurrentRow(found);
    ColorList->scrollToItem(ColorList->item(found), QAbstractItemView::PositionAtTop);
    // The found row is made current and scrolled to the top, then loaded into the form as a
    // double-click would.
    ColorListDblClick();
}

// ---- files --------------------------------------------------------------------------------------

void TLibraryTab::ActNewExecute()
{
    const int answer = platform::Dialogs().MessageBox(Text("IDS_83").toStdString(), form_.windowTitle().toStdString(),
                                                      platform::mkQuestion, platform::mbOKCancel);
    if (answer != platform::idOK)
        return;
    // The file name is forgotten even when the list is already empty.
    SaveFileName.clear();
    if (ColorList->count() > 0) {
        ColorLibraryModified = true;
        while (!data::ColorLibrary.empty())
            data::ColorLibrary.pop_back();
        ColorList->clear();
        form_.SelectedLibraryColor = -1;
        RefreshMainList();
    }
    UpdateHasCheckedColors();
}

void TLibraryTab::ActOpenExecute()
{
    const std::string start = SaveFileName.empty() ? data::ColorLibraryFile : SaveFileName;
    const std::string name = platform::Dialogs().OpenFileName(Text("ACT_OPEN_HINT").toStdString(), start, ClrFilter);
    if (name.empty())
        return;
    std::string error;
    if (!OpenColorLibraryFile(name, error)) {
        Warn(error);
        return;
    }
    // Clearing the current row first means FillColorList restores no stale row from the previous
    // library.
    ColorList->setCurrentRow(-1);
    FillColorList();
    // The file name is remembered only after a successful open.
    SaveFileName = name;
}

namespace {

std::string WithDefaultExtension(const std::string& Name)
{
    // ".clr" is added only when there is no extension: "lib" becomes "lib.clr", "lib.txt" stays as
    // it is, and an empty name from a cancelled dialog stays empty.
    if (Name.empty() || !std::filesystem::path(Name).extension().empty())
        return Name;
    return Name + ".clr";
}

} // namespace

void TLibraryTab::ActSaveExecute()
{
    std::error_code ec;
    // This falls back to Save As when there is no name yet or the path is no longer a regular
    // file. Errors from the check are taken as "not a regular file".
    if (SaveFileName.empty() || !std::filesystem::is_regular_file(SaveFileName, ec)) {
        ActSaveAsExecute();
        return;
    }
    std::string error;
    if (!SaveColorLibraryFile(SaveFileName, error))
        Warn(error);
}

void TLibraryTab::ActSaveAsExecute()
{
    const std::string start = SaveFileName.empty() ? data::ColorLibraryFile : SaveFileName;
    const std::string name =
        WithDefaultExtension(platform::Dialogs().SaveFileName(Text("ACT_SAVE_AS_HINT").toStdString(), start, ClrFilter));
    if (name.empty())
        return;
    // The name is kept even if the save that follows fails.
    SaveFileName = name;
    std::string error;
    if (!SaveColorLibraryFile(name, error))
        Warn(error);
}

// ---- printing -----------------------------------------------------------------------------------

void TLibraryTab::ActCustomizePrintingExecute()
{
    if (CustomizeColorLibraryReport)
        CustomizeColorLibraryReport(&form_);
}

void TLibraryTab::ActGradientExecute()
{
    if (!PrintColorGradient)
        return;
    // The step stays 2 when the input dialog is cancelled; otherwise GradientStep turns the typed
    // text into the step.
    int step = 2;
    std::string typed = "2";
    if (platform::Dialogs().InputQuery(Text("IDS_64").toStdString(), Text("IDS_65").toStdString(), typed))
        step = GradientStep(typed);
    // The cells are kept in GradientCells and passed to the hook with the form's current L*a*b*.
    GradientCells = MakeGradientCells(form_.LabL, form_.LabA, form_.LabB, step);
    PrintColorGradient(&form_, GradientCells, form_.LabL, form_.LabA, form_.LabB);
}

void TLibraryTab::ActPrintExecute()
{
    if (data::ColorLibrary.empty() || !PrintColorLibrary)
        return;
    UpdateHasCheckedColors();
    // With no checked rows, an empty index list is passed to the hook. PrintIndices is cleared
    // again after the call.
    PrintIndices = HasCheckedColors ? CheckedIndices() : std::vector<int>{};
    PrintColorLibrary(&form_, PrintIndices);
    PrintIndices.clear();
}

void TLibraryTab::ActFindMultiInstrumentExecute()
{
    // The chosen colours stay with the picker and are offered again next time.
    ShowCloseQTXColorsFinder(form_.QTXChosenColors, resources::ActiveLanguage(), &form_);
}

} // namespace colourtools
