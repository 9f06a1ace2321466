// The colour picker's "Nuancier" tab: the pages of the printed colour chart on
// screen, patches picked with the mouse, chart codes read off a paper chart and
// the chart code nearest to a library colour.

#include "colour/CMProfile.h"
#include "colourtools/PickerWidgets.h"
#include "colourtools/cpicker.h"
#include "data/DataModule.h"
#include "data/LabChart.h"
#include "data/Settings.h"
#include "platform/Dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace colourtools {

namespace {

// The chart is drawn into a 240 by 240 pixel image; optimised pages use 15-pixel cells, so 240 /
// 15 = 16 cells fit per side.
constexpr int BookSize = 240;
constexpr int OptimizedCell = 15;

// The hue of a standard page index of the list: 0 when it is <= 0 or > 360.
int HueIndex(int Row) { return (Row <= 0 || Row > 360) ? 0 : Row; }

uint32_t ScreenColor(const TLab& Lab)
{
    // Black (0) when no display profile is loaded; the Lab passes through LabToBytes first, so it
    // is shown at byte precision.
    return data::DisplayProfile ? LabBytesToColor(*data::DisplayProfile, LabToBytes(Lab.L, Lab.A, Lab.B)) : 0;
}

bool Printable(const TLab& Lab)
{
    // With no printer profile every colour counts as printable, so the gamut option whites out
    // nothing.
    return !data::PrinterProfile || data::PrinterProfile->IsReproducible(float(Lab.L), float(Lab.A), float(Lab.B));
}

// A patch as the chart draws it: outlined in the window's colour.
void DrawPatch(QImage& Image, const QRect& Rect, uint32_t Color, const QColor& Outline)
{
    // The whole cell is painted in the outline colour, then the colour inset by one pixel: a
    // 20-pixel cell shows 18 by 18 pixels of colour inside a 1-pixel border.
    QPainter p(&Image);
    p.fillRect(Rect, Outline);
    p.fillRect(Rect.adjusted(1, 1, -1, -1), ToQColor(Color));
}

} // namespace

void TCPickerForm::BuildChartTab()
{
    ListBox1 = new QListWidget(TabChart);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setUniformItemSizes(true);
    ListBox1->setFixedWidth(92);
    // The delegate checks ChartIsOptimized on each paint, so the thumbnails follow the chart in
    // use.
    ListBox1->setItemDelegate(new TChartThumbnailDelegate(
        [this](QPainter& p, const QRect& r, int index) {
            if (ChartIsOptimized())
                DoNewListBoxChart(p, r, index);
            else
                DoListBoxChart(p, r, index);
        },
        ListBox1));
    PaintBook = new TPaintBook(TabChart);
    PaintBook->setObjectName("PaintBook");
    // Moving over the chart only shows a patch's read-out; releasing the button makes that patch
    // the current colour.
    PaintBook->OnMouseMove = [this](int x, int y) { PaintBookMouseMove(x, y); };
    PaintBook->OnMouseUp = [this](int x, int y) { PaintBookMouseUp(x, y); };
    RxLabel5 = new QLabel(Text("RXLABEL5"), TabChart);
    RxLabel5->setObjectName("RxLabel5");
    SELINE = new QSpinBox(TabChart);
    SELINE->setObjectName("SELINE");
    // Patches per side for the standard and grey drawings; ChartSide falls back to 12 if the value
    // is outside 3..25.
    SELINE->setRange(3, 25);
    SELINE->setValue(12);
    RxLabel5->setBuddy(SELINE);
    GrayscaleCB = new QCheckBox(Text("GRAYSCALE"), TabChart);
    GrayscaleCB->setObjectName("GrayscaleCB");
    gamutcb = new QCheckBox(Text("GAMUTCB"), TabChart);
    gamutcb->setObjectName("gamutcb");

    NuancierEdit = new QLabel(TabChart);
    NuancierEdit->setObjectName("NuancierEdit");
    NuancierEdit->setToolTip(Text("NUANCIER_HINT"));
    QFont bold = NuancierEdit->font();
    bold.setBold(true);
    NuancierEdit->setFont(bold);
    Label9 = new QLabel(Text("LABEL9"), TabChart);
    Label9->setObjectName("Label9");
    codenuancier = new QLineEdit(TabChart);
    codenuancier->setObjectName("codenuancier");
    codenuancier->setMaximumWidth(90);
    // The form filters the code edit's keys; see eventFilter.
    codenuancier->installEventFilter(this);
    Label9->setBuddy(codenuancier);
    ActValidChart = new QAction(style()->standardIcon(QStyle::SP_DialogApplyButton), Text("VALID_CHART"), this);
    ActValidChart->setObjectName("ActValidChart");
    ActValidChart->setToolTip(Text("VALID_CHART"));
    CodeBtn = new QToolButton(TabChart);
    CodeBtn->setObjectName("CodeBtn");
    CodeBtn->setDefaultAction(ActValidChart);
    ActFindInchart = new QAction(Text("FIND_IN_CHART"), this);
    ActFindInchart->setObjectName("ActFindInchart");
    // Stays disabled until ActFindInchartUpdate finds a selected library colour.
    ActFindInchart->setEnabled(false);

    Panel3 = new TColorPanel(TabChart);
    Panel3->setObjectName("Panel3");
    Panel3->setFixedSize(120, 50);
    // Panel3 shows the window colour until a patch is pointed at.
    Panel3->SetColor(FromQColor(palette().color(QPalette::Window)));
    Panel4 = new TColorPanel(TabChart);
    Panel4->setObjectName("Panel4");
    Panel4->setFixedSize(120, 50);
    // The labels are created through pointers to the members so that each gets its "LabelN" object
    // name.
    QLabel** labels[] = {&Label1, &Label2, &Label3, &Label4, &Label5, &Label6, &Label7};
    for (int i = 0; i < 7; ++i) {
        *labels[i] = new QLabel(TabChart);
        (*labels[i])->setObjectName(QString("Label%1").arg(i + 1));
    }

    auto* code = new QHBoxLayout;
    code->addWidget(Label9);
    code->addWidget(codenuancier);
    code->addWidget(CodeBtn);
    code->addStretch();
    auto* readout = new QGridLayout;
    readout->addWidget(Label1, 0, 0);
    readout->addWidget(Label4, 0, 1);
    readout->addWidget(Label2, 1, 0);
    readout->addWidget(Label5, 1, 1);
    readout->addWidget(Label3, 2, 0);
    readout->addWidget(Label6, 2, 1);
    readout->addWidget(Label7, 3, 0, 1, 2);
    auto* right = new QVBoxLayout;
    right->addWidget(NuancierEdit);
    right->addLayout(code);
    right->addSpacing(8);
    right->addWidget(Panel3);
    right->addLayout(readout);
    right->addSpacing(8);
    right->addWidget(Panel4);
    right->addStretch();
    auto* options = new QHBoxLayout;
    options->addWidget(RxLabel5);
    options->addWidget(SELINE);
    options->addStretch();
    auto* middle = new QVBoxLayout;
    middle->addWidget(PaintBook);
    middle->addLayout(options);
    middle->addWidget(GrayscaleCB);
    middle->addWidget(gamutcb);
    middle->addStretch();
    auto* h = new QHBoxLayout(TabChart);
    h->addWidget(ListBox1);
    h->addLayout(middle);
    h->addSpacing(12);
    h->addLayout(right, 1);

    // Changing the page or the patch count redraws the chart.
    QObject::connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { DrawChart(); });
    QObject::connect(SELINE, &QSpinBox::valueChanged, this, [this] { DrawChart(); });
    QObject::connect(GrayscaleCB, &QCheckBox::toggled, this, [this] { GrayscaleCBClick(); });
    QObject::connect(gamutcb, &QCheckBox::toggled, this, [this] { gamutcbClick(); });
    QObject::connect(ActValidChart, &QAction::triggered, this, [this] { ActValidChartExecute(); });
    QObject::connect(ActFindInchart, &QAction::triggered, this, [this] { ActFindInchartExecute(); });
}

bool TCPickerForm::eventFilter(QObject* watched, QEvent* event)
{
    // Return in the code edit validates the code instead of closing the window.
    if (watched == codenuancier && event->type() == QEvent::KeyPress) {
        // Without this, Return would reach the dialog, which triggers its default button okbtn and
        // accepts.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ActValidChart->trigger();
            // Returning true consumes the key so it reaches neither the edit nor the dialog.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- pages ------------------------------------------------------------------------------------

void TCPickerForm::FillChartPages()
{
    // Signals stay blocked so clearing and refilling the list does not redraw once per row;
    // DrawChart runs once at the end.
    const QSignalBlocker block(ListBox1);
    ListBox1->clear();
    // Optimised chart: one item per stored page, numbered from 1, the fixed side put into SELINE
    // and the side controls hidden. Standard chart: 361 items, where the row is the hue 0..360.
    if (ChartIsOptimized()) {
        for (int page = 1; page <= ChartColorPages; ++page)
            ListBox1->addItem(Text("IDS_13") + QString::number(page));
        SELINE->setValue(OptimizedChartSide);
        SELINE->hide();
        RxLabel5->hide();
        // Picks one of two headings depending on data::PrinterProfileFromSettings.
        NuancierEdit->setText(Text(data::PrinterProfileFromSettings ? "IDS_15" : "IDS_19"));
    } else {
        for (int hue = 0; hue <= 360; ++hue)
            ListBox1->addItem(Text("IDS_0") + QString::number(hue));
        NuancierEdit->setText(Text("IDS_16"));
    }
    ListBox1->setCurrentRow(0);
    DrawChart();
}

int TCPickerForm::ChartSide() const
{
    const int n = SELINE->value();
    // Guards against a value outside the spin box range.
    return (n < 3 || n > 25) ? 12 : n;
}

void TCPickerForm::DrawChart()
{
    // The greyscale option overrides the optimised pages: grey patches are always drawn by
    // DoChart.
    if (ChartIsOptimized() && !GrayscaleCB->isChecked())
        DoNewChart();
    else
        DoChart();
}

void TCPickerForm::DoChart()
{
    const QColor window = palette().color(QPalette::Window);
    QImage image(BookSize, BookSize, QImage::Format_RGB32);
    image.fill(window);
    const int n = ChartSide();
    // Integer division: n = 12 gives 20-pixel cells filling 240, while n = 7 gives 34 and leaves a
    // 2-pixel strip at the right and bottom.
    const int cell = BookSize / n;
    const bool grey = GrayscaleCB->isChecked();
    // Row -1 (no selection) and rows above 360 fall back to hue 0.
    const int hue = HueIndex(ListBox1->currentRow());
    for (int row = 0; row < n; ++row)
        for (int column = 0; column < n; ++column) {
            const TLab lab = grey ? GreyPatchLab(n, column, row) : StandardPatchLab(hue, n, column, row);
            // With the gamut option on, patches the printer cannot reproduce are drawn white.
            const uint32_t color = (gamutcb->isChecked() && !Printable(lab)) ? 0xFFFFFFu : ScreenColor(lab);
            DrawPatch(image, QRect(cell * column, cell * row, cell, cell), color, window);
        }
    PaintBook->SetPicture(image);
}

void TCPickerForm::DoNewChart()
{
    const QColor window = palette().color(QPalette::Window);
    QImage image(BookSize, BookSize, QImage::Format_RGB32);
    image.fill(window);
    // currentRow is -1 when nothing is selected; page 0 is drawn then.
    const int page = std::max(0, ListBox1->currentRow());
    for (int row = 0; row < OptimizedChartSide; ++row)
        for (int column = 0; column < OptimizedChartSide; ++column) {
            // Optimised pages hold stored Lab bytes, converted for the screen directly; the gamut
            // test uses the same bytes.
            const std::array<uint8_t, 3> bytes = StoredPatchBytes(page, column, row);
            uint32_t color = data::DisplayProfile ? LabBytesToColor(*data::DisplayProfile, bytes) : 0;
            if (gamutcb->isChecked() && data::PrinterProfile &&
                !data::PrinterProfile->IsReproducibleBytes(bytes[0], bytes[1], bytes[2]))
                color = 0xFFFFFFu;
            DrawPatch(image, QRect(OptimizedCell * column, OptimizedCell * row, OptimizedCell, OptimizedCell), color,
                      window);
        }
    PaintBook->SetPicture(image);
}

void TCPickerForm::DoNewListBoxChart(QPainter& Painter, const QRect& Rect, int Index) const
{
    // Without a display profile the thumbnail stays empty.
    if (!data::DisplayProfile)
        return;
    // Each patch becomes a 3-pixel dot; the caption numbers pages from 1, like the list items.
    for (int row = 0; row < OptimizedChartSide; ++row)
        for (int column = 0; column < OptimizedChartSide; ++column)
            Painter.fillRect(Rect.left() + 3 * column, Rect.top() + 3 * row, 3, 3,
                             ToQColor(LabBytesToColor(*data::DisplayProfile, StoredPatchBytes(Index, column, row))));
    Painter.drawText(QRect(Rect.left() + 3, Rect.top() + 48, Rect.width() - 3, 14), Qt::AlignLeft | Qt::AlignTop,
                     Text("IDS_13") + QString::number(Index + 1));
}

void TCPickerForm::DoListBoxChart(QPainter& Painter, const QRect& Rect, int Index) const
{
    if (!data::DisplayProfile)
        return;
    // Standard thumbnails always use 25 patches per side, whatever SELINE holds, drawn as 2-pixel
    // dots covering offsets 2 to 51.
    constexpr int n = 25;
    const int hue = (Index < 1 || Index > 360) ? 0 : Index;
    for (int q = 1; q <= n; ++q)
        for (int k = 1; k <= n; ++k)
            Painter.fillRect(Rect.left() + 2 * k, Rect.top() + 2 * q, 2, 2,
                             ToQColor(ScreenColor(StandardPatchLab(hue, n, k - 1, q - 1))));
    Painter.drawText(QRect(Rect.left() + 3, Rect.top() + 51, Rect.width() - 3, 11), Qt::AlignLeft | Qt::AlignTop,
                     Text("IDS_0") + QString::number(Index));
}

void TCPickerForm::GrayscaleCBClick()
{
    // Grey patches do not depend on the page, so the page list is hidden while grey is on.
    ListBox1->setVisible(!GrayscaleCB->isChecked());
    DrawChart();
}

void TCPickerForm::gamutcbClick()
{
    // Redraws the chart and recomputes the read-outs of the current colour.
    DrawChart();
    UpdateColor();
}

// ---- pointing -------------------------------------------------------------------------------------

bool TCPickerForm::ChartPatchAt(int X, int Y, TChartPatch& Patch, TLab& Lab) const
{
    // Positions outside the 240-pixel book hold no patch.
    if (X < 0 || Y < 0 || X >= BookSize || Y >= BookSize)
        return false;
    if (ChartIsOptimized() && !GrayscaleCB->isChecked()) {
        // Optimised chart: the cell under the pointer, e.g. X 100, Y 40 gives column 6, row 2.
        Patch = {std::max(0, ListBox1->currentRow()), X / OptimizedCell, Y / OptimizedCell};
        Lab = BytesToLab(StoredPatchBytes(Patch.Page, Patch.Column, Patch.Row));
        return true;
    }
    const int n = ChartSide();
    const int cell = BookSize / n;
    // 240 is not always a multiple of N: the strip beyond the last patch holds none.
    const int column = X / cell, row = Y / cell;
    if (column >= n || row >= n)
        return false;
    const bool grey = GrayscaleCB->isChecked();
    const int hue = HueIndex(ListBox1->currentRow());
    // For the standard chart the patch's page is the hue.
    Patch = {hue, column, row};
    Lab = grey ? GreyPatchLab(n, column, row) : StandardPatchLab(hue, n, column, row);
    return true;
}

void TCPickerForm::ShowPatchReadout(const TChartPatch& Patch, const TLab& Lab)
{
    const uint32_t color = ScreenColor(Lab);
    auto number = [](long double v) { return QString::fromStdString(FormatUpTo4Decimals(v)); };
    Label1->setText(" L : " + number(Lab.L));
    Label2->setText(" A : " + number(Lab.A));
    Label3->setText(" B : " + number(Lab.B));
    Label4->setText(QString(" R : %1").arg(color & 0xFF));
    Label5->setText(QString(" G : %1").arg((color >> 8) & 0xFF));
    Label6->setText(QString(" B : %1").arg((color >> 16) & 0xFF));
    Panel3->SetColor(color);
    // Column and row are shown counting from 1.
    Label7->setText(Text("IDS_26") + QString::number(Patch.Column + 1) + Text("IDS_27") +
                    QString::number(Patch.Row + 1));
}

void TCPickerForm::PaintBookMouseMove(int X, int Y)
{
    TChartPatch patch;
    TLab lab;
    if (ChartPatchAt(X, Y, patch, lab))
        ShowPatchReadout(patch, lab);
}

void TCPickerForm::PaintBookMouseUp(int X, int Y)
{
    TChartPatch patch;
    TLab lab;
    if (!ChartPatchAt(X, Y, patch, lab))
        return;
    ShowPatchReadout(patch, lab);
    // The picked Lab goes through ThroughBytes before it becomes current, the same step
    // SetColorFromChartCode takes for a typed code.
    const TLab current = ThroughBytes(lab);
    SetCurrentColor(current.L, current.A, current.B);
}

// ---- codes ----------------------------------------------------------------------------------------

void TCPickerForm::ActValidChartExecute()
{
    // An empty edit is ignored silently, and a malformed code shows its own message. A valid code
    // is written back in ChartCode's form before the colour is set.
    const TChartCode code = ParseChartCode(codenuancier->text().toStdString(), ChartIsOptimized());
    if (code.Status == ccEmpty)
        return;
    if (code.Status != ccOk) {
        platform::Dialogs().MessageBox(Text(code.MessageId()).toStdString(), windowTitle().toStdString(),
                                       platform::mkWarning, platform::mbOK);
        return;
    }
    codenuancier->setText(QString::fromStdString(ChartCode(code.Patch)));
    SetColorFromChartCode(code.Patch.Page, code.Patch.Column, code.Patch.Row);
}

void TCPickerForm::SetColorFromChartCode(int Page, int Column, int Row)
{
    const TLab current = ThroughBytes(ChartCodeLab(Page, Column, Row));
    SetCurrentColor(current.L, current.A, current.B);
}

bool TCPickerForm::ActFindInchartUpdate()
{
    // True only for an index inside the colour library; the action's enabled state is refreshed on
    // every call.
    const bool selected =
        SelectedLibraryColor >= 0 && SelectedLibraryColor < int(data::ColorLibrary.size());
    ActFindInchart->setEnabled(selected);
    return selected;
}

void TCPickerForm::ActFindInchartExecute()
{
    // Checked again here so that a stale enabled state cannot index outside the library.
    if (!ActFindInchartUpdate())
        return;
    const colour::TColorLib& c = *data::ColorLibrary[size_t(SelectedLibraryColor)];
    const std::optional<TChartPatch> found = FindNearestChartPatch(c.L, c.A, c.B, true);
    if (!found) {
        platform::Dialogs().MessageBox(Text("NO_PRINTABLE_PATCH").toStdString(), windowTitle().toStdString(),
                                       platform::mkWarning, platform::mbOK);
        return;
    }
    // The nearest code goes into the code edit and a message; the current colour is left unchanged
    // until ActValidChart applies the code.
    const std::string code = ChartCode(*found);
    codenuancier->setText(QString::fromStdString(code));
    platform::Dialogs().MessageBox(code, windowTitle().toStdString(), platform::mkInformation, platform::mbOK);
}

} // namespace colourtools
