/*
 * A tool window that shows and edits one marker layer. It has a ten-row list of layer settings, an
 * object list, and a node list for the chosen object. Each time the window is activated it copies
 * the layer into FBackup and FBackupSettings and refills all three lists. An edit to a value cell
 * goes straight to the layer through StringsChange. Cancel restores the copy and OK only closes.
 * FUpdating keeps the window's own writes to the value cells from being handled as user edits.
 */
#include "imageview/ZGraphProperties.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <limits>

#include "platform/ClassicTypes.h"
#include "platform/Dialogs.h"

namespace imageview {

namespace {

// Value rows (1-based, as the window numbers them).
enum : int32_t {
    // Row numbers are 1-based and are turned into table rows with Row - 1. The order must match
    // the rows[] texts in the constructor.
    rowLineWidth = 1,
    rowLineColor,
    rowLineStyle,
    rowActiveColor,
    rowShowNumbers,
    rowShowNodes,
    rowMarkerStyle,
    rowMarkerSize,
    rowSmooth,
    rowZOrder,
};

// The value stored under this role is a TColor as an unsigned number, and it makes TCellDelegate
// paint the cell in that colour.
constexpr int kColourRole = Qt::UserRole + 1;
// Under this role a cell holds a string list, which its editor offers in a combo box.
constexpr int kPickRole = Qt::UserRole + 2;
// Upper bound for line width and marker size.
constexpr int32_t kMaxWidth = 1000;

// Cells with a colour are drawn in it: the text 2 pixels in from the left
// and top, and a frame along the cell's edges. Cells with a pick list edit
// in a combo box that also takes typed text.
class TCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        const QVariant colour = Index.data(kColourRole);
        if (!colour.isValid()) {
            QStyledItemDelegate::paint(Painter, Option, Index);
            return;
        }
        Painter->save();
        const QColor c = platform::ToQColor(TColor(colour.toUInt()));
        // Filled with the base colour even when the cell is selected, so coloured cells show no
        // selection highlight.
        Painter->fillRect(Option.rect, Option.palette.base());
        Painter->setPen(c);
        const QRect r = Option.rect;
        Painter->drawText(r.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, Index.data().toString());
        Painter->drawRect(r.adjusted(0, 0, -1, -1));
        Painter->restore();
    }

    // Cells without a pick list get the default editor.
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        const QVariant pick = Index.data(kPickRole);
        if (!pick.isValid())
            return QStyledItemDelegate::createEditor(Parent, Option, Index);
        auto* box = new QComboBox(Parent);
        // The box is editable, so text outside the list can be entered. StringsChange ignores such
        // text for the style rows.
        box->setEditable(true);
        box->addItems(pick.toStringList());
        return box;
    }
    void setEditorData(QWidget* Editor, const QModelIndex& Index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(Editor))
            box->setCurrentText(Index.data().toString());
        else
            QStyledItemDelegate::setEditorData(Editor, Index);
    }
    void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override
    {
        // Writing the text back raises itemChanged, which leads into StringsChange.
        if (auto* box = qobject_cast<QComboBox*>(Editor))
            Model->setData(Index, box->currentText());
        else
            QStyledItemDelegate::setModelData(Editor, Model, Index);
    }
};

// Builds a read-only grid with whole-row single selection, no row header and 16-pixel rows.
QTableWidget* NewGrid(QWidget* Parent, const QStringList& Titles)
{
    auto* g = new QTableWidget(0, int(Titles.size()), Parent);
    g->setHorizontalHeaderLabels(Titles);
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(16);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    g->setFont(f);
    return g;
}

// Table cells start without an item, so one is created on first use.
QTableWidgetItem* Cell(QTableWidget* Grid, int Row, int Column)
{
    QTableWidgetItem* item = Grid->item(Row, Column);
    if (!item) {
        item = new QTableWidgetItem;
        Grid->setItem(Row, Column, item);
    }
    return item;
}

// Two decimal places.
QString Fixed2(double V) { return QString::number(V, 'f', 2); }

} // namespace

// A tool window that stays on top. FBackup is a separate layer used only as the snapshot Cancel
// restores.
TfrmGraphProperties::TfrmGraphProperties(QWidget* Parent)
    : QWidget(Parent, Qt::Tool | Qt::WindowStaysOnTopHint), FBackup(std::make_unique<TZMarkerLayer>())
{
    // Closing deletes the window, which sends the destroyed signal the layer listens for.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(442, 388);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);

    // Ten rows, one for each value in the row enum.
    FValues = new QTableWidget(10, 2, this);
    FValues->setHorizontalHeaderLabels({LayerText("PropProperty"), LayerText("PropValue")});
    FValues->verticalHeader()->hide();
    FValues->setColumnWidth(0, 150);
    FValues->setColumnWidth(1, 278);
    FValues->setFixedHeight(213);
    FValues->setItemDelegate(new TCellDelegate(FValues));
    // Only value cells edit: the key cells are made non-editable below.
    FValues->setEditTriggers(QAbstractItemView::AllEditTriggers);

    FObjects = NewGrid(this, {LayerText("PropN"), LayerText("PropObject"), LayerText("PropLength"),
                              LayerText("PropSmoothness"), LayerText("PropAngle")});
    FObjects->setItemDelegate(new TCellDelegate(FObjects));
    FNodes = NewGrid(this, {LayerText("PropN"), QStringLiteral("X"), QStringLiteral("Y")});
    FNodes->setFixedWidth(217);

    FColorButton = new QPushButton(LayerText("PropColor"), this);
    auto* ok = new QPushButton(LayerText("PropOK"), this);
    auto* cancel = new QPushButton(LayerText("PropCancel"), this);
    ok->setDefault(true);

    auto* grids = new QHBoxLayout;
    grids->addWidget(FObjects, 1);
    grids->addWidget(FNodes);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FColorButton);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(FValues);
    page->addLayout(grids, 1);
    page->addLayout(buttons);

    // The value rows, each a translatable "key=default" text.
    FLineStyles = {QStringLiteral("Solid"), QStringLiteral("Dash"), QStringLiteral("Dot"), QStringLiteral("DashDot"),
                   QStringLiteral("DashDotDot")};
    FBooleans = {QStringLiteral("False"), QStringLiteral("True")};
    FMarkerStyles = {LayerText("StyleCross"),          LayerText("StyleDiagCross"),   LayerText("StyleCircle"),
                     LayerText("StyleCircleCross"),    LayerText("StyleCircleDiag"),  LayerText("StyleRect"),
                     LayerText("StyleRectCross"),      LayerText("StyleRectDiag")};
    static const char* const rows[] = {"PropLineWidth",   "PropLineColor",   "PropLineStyle", "PropActiveColor",
                                       "PropShowNumbers", "PropShowNodes",   "PropMarkerStyle", "PropMarkerSize",
                                       "PropSmoothness2", "PropZOrder"};
    // Keeps the cells written here from being handled as edits.
    FUpdating = true;
    for (int r = 0; r < 10; ++r) {
        // A text "A=B" gives key A and default value B. A text without '=' becomes the key with an
        // empty value.
        const QString text = LayerText(rows[r]);
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        QTableWidgetItem* key = Cell(FValues, r, 0);
        key->setText(eq < 0 ? text : text.left(eq));
        key->setFlags(Qt::ItemIsEnabled);
        QTableWidgetItem* value = Cell(FValues, r, 1);
        value->setText(eq < 0 ? QString() : text.mid(eq + 1));
        const int32_t row = r + 1;
        if (row == rowLineStyle)
            value->setData(kPickRole, FLineStyles);
        else if (row == rowShowNumbers || row == rowShowNodes)
            value->setData(kPickRole, FBooleans);
        else if (row == rowMarkerStyle)
            value->setData(kPickRole, FMarkerStyles);
        else if (row == rowLineColor || row == rowActiveColor)
            value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    FUpdating = false;

    connect(FValues, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* Item) {
        // Only value-column changes count. The row is passed on 1-based.
        if (Item->column() == 1)
            StringsChange(Item->row() + 1);
    });
    // A double-click reaches EditButtonClick for every row, but only the two colour rows act on
    // it.
    connect(FValues, &QTableWidget::cellDoubleClicked, this, [this](int Row, int) { EditButtonClick(Row + 1); });
    // With no current row, Row is -1 and SelectRow gets 0, which clears the node list.
    connect(FObjects, &QTableWidget::currentCellChanged, this, [this](int Row, int, int, int) { SelectRow(Row + 1); });
    connect(FObjects, &QTableWidget::cellDoubleClicked, this, [this](int, int) { ColorClick(); });
    connect(FColorButton, &QPushButton::clicked, this, [this] { ColorClick(); });
    connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(cancel, &QPushButton::clicked, this, [this] { CancelClick(); });
    // Stays disabled until an object row is chosen.
    FColorButton->setEnabled(false);
}

TfrmGraphProperties::~TfrmGraphProperties() = default;

QString TfrmGraphProperties::ColorText(TColor Color)
{
    // "$" followed by eight uppercase hex digits. Example: 0xFF gives "$000000FF".
    return QStringLiteral("$") + QStringLiteral("%1").arg(uint32_t(Color), 8, 16, QLatin1Char('0')).toUpper();
}

bool TfrmGraphProperties::event(QEvent* Event)
{
    // Each activation of the window runs FormActivate before the normal event handling.
    if (Event->type() == QEvent::WindowActivate)
        FormActivate();
    return QWidget::event(Event);
}

void TfrmGraphProperties::FormActivate()
{
    if (!FLayer)
        return;
    try {
        // The snapshot is retaken on every activation. Cancel therefore undoes only the changes
        // made since the window last became active.
        FBackup->Assign(*FLayer);
        FBackupSettings = TSettings{FLayer->Pen(), FLayer->ActiveColor(), FLayer->MLState(), FLayer->ZOrder()};
        setWindowTitle(LayerText("PropCaption") + FLayer->Caption);
        RefreshObjects();
        FillValues();
    } catch (const std::exception& e) {
        platform::ShowMessage(e.what());
    }
}

void TfrmGraphProperties::SetRowText(int32_t Row, const QString& Text)
{
    // The previous state is saved and restored, so a caller that already set FUpdating keeps it.
    const bool was = FUpdating;
    FUpdating = true;
    Cell(FValues, Row - 1, 1)->setText(Text);
    FUpdating = was;
}

void TfrmGraphProperties::FillValues()
{
    if (!FLayer)
        return;
    const TCustomMarkerLayer& l = *FLayer;
    FUpdating = true;
    SetRowText(rowLineWidth, QString::number(l.Pen().Width));
    SetRowText(rowLineColor, ColorText(l.Pen().Color));
    Cell(FValues, rowLineColor - 1, 1)->setData(kColourRole, uint32_t(l.Pen().Color));
    // A style index outside the list leaves the row empty.
    SetRowText(rowLineStyle, l.Pen().Style < FLineStyles.size() ? FLineStyles[l.Pen().Style] : QString());
    SetRowText(rowActiveColor, ColorText(l.ActiveColor()));
    Cell(FValues, rowActiveColor - 1, 1)->setData(kColourRole, uint32_t(l.ActiveColor()));
    SetRowText(rowShowNumbers, FBooleans[l.HasMLState(mlsShowNumbers) ? 1 : 0]);
    SetRowText(rowShowNodes, FBooleans[l.HasMLState(mlsShowNodes) ? 1 : 0]);
    // An owner-drawn marker style has no text of its own: the row stays empty.
    SetRowText(rowMarkerStyle, l.MarkerStyle() < FMarkerStyles.size() ? FMarkerStyles[l.MarkerStyle()] : QString());
    SetRowText(rowMarkerSize, QString::number(l.Size()));
    SetRowText(rowSmooth, QString::number(l.Smooth()));
    SetRowText(rowZOrder, QString::number(l.ZOrder()));
    FUpdating = false;
}

void TfrmGraphProperties::RefreshObjects()
{
    if (!FLayer)
        return;
    // Seven names. Kinds past otEllipse get no kind text written.
    static const char* const kinds[] = {"Point", "Line", "Polygon", "Rectangle", "Vector", "Circle", "Ellipse"};
    const TZMarkerObjectCollection* objects = FLayer->Objects();
    const int current = FObjects->currentRow();
    // Blocked so that resizing the grid does not call SelectRow. SelectRow is called once at the
    // end with the earlier row instead.
    const QSignalBlocker block(FObjects);
    FObjects->setRowCount(objects->Count());
    for (int32_t i = 0; i < objects->Count(); ++i) {
        const TZMarkerObject* o = objects->Items(i);
        Cell(FObjects, i, 0)->setText(QString::number(i + 1));
        if (o->OType <= otEllipse)
            Cell(FObjects, i, 1)->setText(LayerText(kinds[o->OType]));
        Cell(FObjects, i, 2)->setText(QString::number(o->NodeCount()));
        Cell(FObjects, i, 3)->setText(QString::number(o->Smooth()));
        Cell(FObjects, i, 4)->setText(Fixed2(o->Angle()));
        // The object's colour on each data column makes TCellDelegate paint the row in it.
        for (int c = 1; c < 5; ++c)
            Cell(FObjects, i, c)->setData(kColourRole, uint32_t(o->Color()));
    }
    SelectRow(current + 1);
}

void TfrmGraphProperties::SelectRow(int32_t Row)
{
    if (!FLayer)
        return;
    TCustomMarkerLayer& l = *FLayer;
    // Row is 1-based. Row 0 means no object and disables the colour button.
    FColorButton->setEnabled(Row > 0);
    const TZMarkerObject* o = l.Objects()->Items(Row - 1);
    if (!o) {
        FNodes->setRowCount(0);
        return;
    }
    // The grid is moved to the row without signals, to avoid calling SelectRow again.
    if (FObjects->currentRow() != Row - 1) {
        const QSignalBlocker block(FObjects);
        FObjects->setCurrentCell(Row - 1, 0);
    }
    l.SetCurrentObject(Row - 1);
    l.ScrollToObject(Row - 1);
    // Fetched again because SetCurrentObject and ScrollToObject act on the layer, and the object
    // at that index may have changed.
    o = l.Objects()->Items(Row - 1);
    if (!o) {
        FNodes->setRowCount(0);
        return;
    }
    FNodes->setRowCount(o->NodeCount());
    for (int32_t j = 0; j < o->NodeCount(); ++j) {
        const TDoublePoint p = o->GetNode(j);
        Cell(FNodes, j, 0)->setText(QString::number(j + 1));
        Cell(FNodes, j, 1)->setText(Fixed2(p.X));
        Cell(FNodes, j, 2)->setText(Fixed2(p.Y));
    }
}

QString TfrmGraphProperties::Value(int32_t Row) const
{
    const QTableWidgetItem* item = FValues->item(Row - 1, 1);
    // An empty string when the cell has no item yet.
    return item ? item->text() : QString();
}

void TfrmGraphProperties::SetValue(int32_t Row, const QString& Text)
{
    if (Row < 1 || Row > 10)
        return;
    // Through the list, as the user's edit would come.
    Cell(FValues, Row - 1, 1)->setText(Text);
}

bool TfrmGraphProperties::WholeNumber(int32_t Row, const QString& Text, int64_t Lo, int64_t Hi, int32_t& Out)
{
    bool ok = false;
    // Surrounding spaces are allowed. Example: " 12 " with limits 0 to 1000 gives 12. "1200" gives
    // the out-of-range message, and "1.5" the not-whole one.
    const qlonglong v = Text.trimmed().toLongLong(&ok);
    if (ok && v >= Lo && v <= Hi) {
        Out = int32_t(v);
        return true;
    }
    const QString key = Cell(FValues, Row - 1, 0)->text();
    platform::ShowMessage(
        (ok ? LayerText("PropOutOfRange").arg(key).arg(Lo).arg(Hi) : LayerText("PropNotWhole").arg(Text, key))
            .toStdString());
    FillValues(); // the row shows the layer's value again
    return false;
}

void TfrmGraphProperties::StringsChange(int32_t Row)
{
    // Returns on the window's own writes, and when no layer is attached.
    if (FUpdating || !FLayer)
        return;
    try {
        TCustomMarkerLayer& l = *FLayer;
        const QString v = Value(Row);
        // An empty cell changes nothing, but the hosts are still repainted.
        if (!v.isEmpty()) {
            int32_t n = 0;
            switch (Row) {
            case rowLineWidth:
                if (WholeNumber(Row, v, 0, kMaxWidth, n)) {
                    platform::TPen pen = l.Pen();
                    pen.Width = n;
                    l.SetPen(pen);
                }
                break;
            case rowLineStyle:
                // Text not found in the list is ignored without a message.
                if (const qsizetype i = FLineStyles.indexOf(v); i >= 0) {
                    platform::TPen pen = l.Pen();
                    pen.Style = platform::TPenStyle(i);
                    l.SetPen(pen);
                }
                break;
            case rowShowNumbers:
            case rowShowNodes: {
                const TMLStateSet bit = MLBit(Row == rowShowNumbers ? mlsShowNumbers : mlsShowNodes);
                // Only the exact False or True texts change the state; anything else is ignored.
                if (v == FBooleans[0])
                    l.SetMLState(l.MLState() & TMLStateSet(~bit));
                else if (v == FBooleans[1])
                    l.SetMLState(l.MLState() | bit);
                break;
            }
            case rowMarkerStyle:
                if (const qsizetype i = FMarkerStyles.indexOf(v); i >= 0)
                    l.SetMarkerStyle(TMarkerStyle(i));
                break;
            case rowMarkerSize:
                if (WholeNumber(Row, v, 0, kMaxWidth, n))
                    l.SetSize(n);
                break;
            case rowSmooth:
                if (WholeNumber(Row, v, 0, MaxSmooth, n))
                    l.SetSmooth(n);
                break;
            case rowZOrder:
                // Any 32-bit value is allowed, negatives included.
                if (WholeNumber(Row, v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), n))
                    l.SetZOrder(n);
                break;
            default: break;
            }
        }
        // Hosts are repainted after every handled edit, whether it was accepted or not.
        if (FLayer)
            FLayer->InvalidateHosts();
    } catch (const std::exception& e) {
        platform::ShowMessage(e.what());
    }
}

void TfrmGraphProperties::EditButtonClick(int32_t Row)
{
    if (!FLayer || (Row != rowLineColor && Row != rowActiveColor))
        return;
    try {
        const TColor initial = Row == rowLineColor ? FLayer->Pen().Color : FLayer->ActiveColor();
        uint32_t chosen = 0;
        // The layer is checked again after the dialog returns.
        if (!platform::Dialogs().ChooseColor(initial, chosen) || !FLayer)
            return;
        if (Row == rowLineColor) {
            platform::TPen pen = FLayer->Pen();
            pen.Color = TColor(chosen);
            FLayer->SetPen(pen);
            // Only the line colour repaints here. The SetValue below repaints the hosts for both
            // rows through StringsChange.
            FLayer->InvalidateHosts();
        } else
            FLayer->SetActiveColor(TColor(chosen));
        // The new colour is stored on the cell so it is painted in it.
        Cell(FValues, Row - 1, 1)->setData(kColourRole, chosen);
        SetValue(Row, ColorText(TColor(chosen)));
    } catch (const std::exception& e) {
        platform::ShowMessage(e.what());
    }
}

void TfrmGraphProperties::ColorClick()
{
    if (!FLayer)
        return;
    try {
        // currentRow() is 0-based, so it is used directly as the object index.
        TZMarkerObject* o = FLayer->Objects()->Items(FObjects->currentRow());
        if (o) {
            uint32_t chosen = 0;
            // The object is changed only when a different colour was chosen.
            if (platform::Dialogs().ChooseColor(o->Color(), chosen) && FLayer && TColor(chosen) != o->Color()) {
                o->SetColor(TColor(chosen));
                FLayer->InvalidateHosts();
            }
        }
        RefreshObjects();
        FObjects->viewport()->update();
    } catch (const std::exception& e) {
        platform::ShowMessage(e.what());
    }
}

// Edits are already on the layer, so OK only closes the window.
void TfrmGraphProperties::OkClick() { close(); }

void TfrmGraphProperties::CancelClick()
{
    if (TCustomMarkerLayer* l = FLayer) {
        try {
            // The link from Other() is cleared while the backup is restored and set back
            // afterwards.
            TCustomZGraphLayer* other = l->Other();
            l->SetOther(nullptr);
            l->Assign(*FBackup);
            // The settings the list edits go back as well.
            l->SetPen(FBackupSettings.Pen);
            l->SetActiveColor(FBackupSettings.ActiveColor);
            l->SetMLState(FBackupSettings.MLState);
            l->SetZOrder(FBackupSettings.ZOrder);
            l->SetOther(other);
            // The hosts are repainted and the window closes, even when restoring threw.
            l->InvalidateHosts();
        } catch (const std::exception& e) {
            platform::ShowMessage(e.what());
        }
    }
    close();
}

} // namespace imageview
