/*
 * The print-area dialog: a preview of the printer page on which a drag draws a rectangle, an
 * orientation picker and a list of colourways. A mouse press inside the box (the page less its
 * margins) starts a drag and stores the first corner in PrintArea. Left-button moves inside the
 * box set the second corner, redraw the rectangle and enable OK, and a release ends the drag.
 * Orientation clicks change the printer's layout, refit the preview and recompute the box, which
 * also clears the drawing. OK refuses a rectangle without area, orders its corners and stores the
 * chosen colourway in the global colourway variables.
 */
#include "reports/selimpf.h"

#include "data/FabricFile.h"
#include "data/FabricModel.h"
#include "platform/Dialogs.h"
#include "reports/PagePreview.h"
#include "reports/PrintLayer.h"
#include "resources/Messages.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace reports {

// Shared with the print command and not reset by the dialog, so it holds the last rectangle drawn.
TPrintArea PrintArea;
int32_t SavedColourway = 0;
TSelImp* SelImp = nullptr;

namespace {

// Looks id up in the dialog's table in the active language; the result is empty when the id is
// missing.
QString Text(const char* id) { return QString::fromStdString(resources::MessageText(SelImpMessageTable, id)); }

// The number of colourways the list can show.
int ListedColourways() { return std::clamp<int32_t>(ColourwayCount, 0, data::FabricColourways); }

} // namespace

QString TSelImp::Number(long double Value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(double(Value), 'g', 15);
}

// printer_ is a reference, so the printer must outlive the dialog; orientation clicks change that
// printer itself.
TSelImp::TSelImp(QWidget* parent, QPrinter* Printer)
    : QDialog(parent), printer_(Printer ? *Printer : reports::Printer())
{
    setObjectName("SelImp");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Text("CAPTION"));
    setModal(true);

    GmPreview1 = new TPagePreview(this);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setStyleSheet("color: navy");
    Label2 = new QLabel(this);
    Label2->setObjectName("Label2");
    Label2->setStyleSheet("color: red");
    // Wide enough for the longest read-out from the start, so the dialog
    // keeps its size while the area is drawn.
    const int readout =
        Label2->fontMetrics().horizontalAdvance("Left : 8888.88 mm Top : 8888.88 mm  /  Width : 8888.88 mm Height : 8888.88 mm");
    for (QLabel* l : {Label1, Label2})
        l->setMinimumWidth(std::max(TPagePreview::PreviewSize, readout));

    SeSkinGroupBox1 = new QGroupBox(Text("OPTIONS"), this);
    SeSkinGroupBox1->setObjectName("SeSkinGroupBox1");
    Label3 = new QLabel(Text("ORIENTATION"), SeSkinGroupBox1);
    GmOrientationImage1 = new TOrientationPicker(SeSkinGroupBox1);
    GmOrientationImage1->PortraitButton->setToolTip(Text("PORTRAIT"));
    GmOrientationImage1->LandscapeButton->setToolTip(Text("LANDSCAPE"));
    auto* options = new QVBoxLayout(SeSkinGroupBox1);
    options->addWidget(Label3);
    options->addWidget(GmOrientationImage1);

    Label4 = new QLabel(Text("LABEL4"), this);
    VARCBList = new QListWidget(this);
    VARCBList->setObjectName("VARCBList");
    VARCBList->setSelectionMode(QAbstractItemView::SingleSelection);
    VARCBList->setMinimumWidth(180);

    okBtn = new QPushButton("OK", this);
    okBtn->setObjectName("okBtn");
    okBtn->setEnabled(false);
    okBtn->setDefault(true);
    SeSkinButton2 = new QPushButton(Text("CANCEL"), this);
    SeSkinButton2->setObjectName("SeSkinButton2");

    auto* left = new QVBoxLayout;
    left->addWidget(GmPreview1);
    left->addWidget(Label1);
    left->addWidget(Label2);
    auto* right = new QVBoxLayout;
    right->addWidget(SeSkinGroupBox1);
    right->addWidget(Label4);
    right->addWidget(VARCBList, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okBtn);
    buttons->addWidget(SeSkinButton2);
    right->addLayout(buttons);
    auto* h = new QHBoxLayout(this);
    h->addLayout(left);
    h->addLayout(right);
    // The dialog takes the size of its layout and cannot be resized.
    h->setSizeConstraint(QLayout::SetFixedSize);

    // The preview hands over page coordinates in millimetres; the press handler ignores which
    // buttons were pressed.
    GmPreview1->OnPageMouseDown = [this](Qt::MouseButtons, long double X, long double Y) {
        GmPreview1PageMouseDown(X, Y);
    };
    GmPreview1->OnPageMouseMove = [this](Qt::MouseButtons b, long double X, long double Y) {
        GmPreview1PageMouseMove(b, X, Y);
    };
    GmPreview1->OnPageMouseUp = [this] { GmPreview1PageMouseUp(); };
    // A move reported outside the page clears the position read-out.
    GmPreview1->OnMouseMove = [this] { GmPreview1MouseMove(); };
    GmOrientationImage1->OnClickPortrait = [this] { GmOrientationImage1ClickPortrait(); };
    GmOrientationImage1->OnClickLandscape = [this] { GmOrientationImage1ClickLandscape(); };
    // When okBtnClick refuses, the dialog stays open.
    QObject::connect(okBtn, &QPushButton::clicked, this, [this] {
        if (okBtnClick())
            accept();
    });
    QObject::connect(SeSkinButton2, &QPushButton::clicked, this, [this] { reject(); });
    // Every end (OK, Cancel, the window's close box) closes and frees the dialog.
    QObject::connect(this, &QDialog::finished, this, [this] { FormClose(); });

    // Runs last because it uses the preview, the picker and the list made above.
    FormCreate();
}

void TSelImp::FitPrinterPage()
{
    QPageLayout layout = printer_.pageLayout();
    layout.setUnits(QPageLayout::Millimeter);
    const QRectF full = layout.fullRect(QPageLayout::Millimeter);
    // The minimum margins are those of the upright page.
    QMarginsF unprintable = layout.minimumMargins();
    // Rotates the upright margins a quarter turn: left 3, top 5, right 4, bottom 6 become left 5,
    // top 4, right 6, bottom 3.
    if (layout.orientation() == QPageLayout::Landscape)
        unprintable = QMarginsF(unprintable.top(), unprintable.right(), unprintable.bottom(), unprintable.left());
    // fullRect already follows the orientation, so the preview gets the page as it will print.
    GmPreview1->SetPage(full.size(), layout.margins(), unprintable);
    GmPreview1->FitWholePage();
}

void TSelImp::FormCreate()
{
    GmOrientationImage1->SetLandscape(printer_.pageLayout().orientation() == QPageLayout::Landscape);
    // The page must be fitted first, because GetBoxLimit reads the preview's page size and
    // margins.
    FitPrinterPage();
    GetBoxLimit();
    Dragging = false;
    VARCBList->clear();
    const QString var = Text("IDS_0");
    // Lines are numbered from 1, and line k shows the name at index k - 1.
    for (int k = 1; k <= ListedColourways(); ++k)
        VARCBList->addItem(QString::number(k) + " - " + var +
                           QString::fromStdString(data::ColourwayNames[size_t(k - 1)]));
    // Recorded before anything can change CurrentColourway, so the print command can put it back.
    SavedColourway = CurrentColourway;
    if (CurrentColourway >= 0 && CurrentColourway < VARCBList->count())
        VARCBList->setCurrentRow(CurrentColourway);
}

void TSelImp::GetBoxLimit()
{
    // For a 210 x 297 mm page with 10 mm margins the box runs from 10 to 200 across and from 10 to
    // 287 down.
    const QSizeF page = GmPreview1->PageSize();
    const QMarginsF m = GmPreview1->Margins();
    BoxTop = m.top();
    BoxLeft = m.left();
    BoxRight = page.width() - m.right();
    BoxBottom = page.height() - m.bottom();
    // Any rectangle drawn for the old page is wiped.
    GmPreview1->ClearPage();
}

bool TSelImp::InBox(long double X, long double Y) const
{
    // The edges count as inside.
    return BoxLeft <= X && X <= BoxRight && BoxTop <= Y && Y <= BoxBottom;
}

void TSelImp::GmPreview1PageMouseDown(long double X, long double Y)
{
    // A second press during a drag is ignored, and a press outside the box starts nothing; the
    // second corner is set only by moves.
    if (Dragging)
        return;
    if (InBox(X, Y)) {
        Dragging = true;
        PrintArea.X1 = X;
        PrintArea.Y1 = Y;
    }
}

void TSelImp::GmPreview1PageMouseMove(Qt::MouseButtons Buttons, long double X, long double Y)
{
    // The position read-out follows every move, even outside the box or without a drag.
    Label1->setText("x : " + Number(X) + " mm    y : " + Number(Y) + " mm");
    // Moves outside the box are dropped, so the rectangle stays at the last point inside.
    if (!(Buttons & Qt::LeftButton) || !Dragging || !InBox(X, Y))
        return;
    // OK becomes enabled with the first drawn rectangle and stays enabled.
    if (!okBtn->isEnabled())
        okBtn->setEnabled(true);
    PrintArea.X2 = X;
    PrintArea.Y2 = Y;
    GmPreview1->ClearPage();
    GmPreview1->DrawRectangle(PrintArea.X1, PrintArea.Y1, PrintArea.X2, PrintArea.Y2);
    GmPreview1->repaint();
    // Sizes from the hundredths, so that they read with two decimals at most.
    auto span = [](long double a, long double b) { return std::fabs(std::rint((b - a) * 100)) / 100; };
    Label2->setText("Left : " + Number(PrintArea.X1) + " mm " + "Top : " + Number(PrintArea.Y1) + " mm " +
                    " /  Width : " + Number(span(PrintArea.X1, PrintArea.X2)) + " mm " +
                    "Height : " + Number(span(PrintArea.Y1, PrintArea.Y2)) + " mm ");
}

void TSelImp::GmPreview1PageMouseUp()
{
    // The drag ends wherever the button is released, and the final rectangle is drawn again.
    Dragging = false;
    GmPreview1->ClearPage();
    GmPreview1->DrawRectangle(PrintArea.X1, PrintArea.Y1, PrintArea.X2, PrintArea.Y2);
    GmPreview1->repaint();
}

void TSelImp::GmPreview1MouseMove() { Label1->clear(); }

bool TSelImp::okBtnClick()
{
    // The simulation divides by the area: a line is no print area.
    if (PrintArea.X1 == PrintArea.X2 || PrintArea.Y1 == PrintArea.Y2) {
        platform::Dialogs().MessageBox(Text("NO_AREA").toStdString(), windowTitle().toStdString(), platform::mkWarning,
                                       platform::mbOK);
        return false;
    }
    // After these swaps X1 <= X2 and Y1 <= Y2, whichever way the drag went.
    if (PrintArea.X1 > PrintArea.X2)
        std::swap(PrintArea.X1, PrintArea.X2);
    if (PrintArea.Y1 > PrintArea.Y2)
        std::swap(PrintArea.Y1, PrintArea.Y2);
    // Only an existing colourway is stored; without a selected line the
    // colourway stays the one the dialog started with.
    const QList<QListWidgetItem*> selected = VARCBList->selectedItems();
    const int index = selected.isEmpty() ? -1 : VARCBList->row(selected.front());
    // The warp and weft colourways follow the chosen one.
    if (index >= 0 && index < ListedColourways()) {
        CurrentColourway = index;
        CurrentWarpColourway = CurrentColourway;
        CurrentWeftColourway = CurrentColourway;
    } else {
        CurrentColourway = SavedColourway;
    }
    return true;
}

void TSelImp::GmOrientationImage1ClickPortrait()
{
    // Only the box is recomputed; PrintArea keeps its corners while GetBoxLimit clears the
    // drawing.
    printer_.setPageOrientation(QPageLayout::Portrait);
    FitPrinterPage();
    GetBoxLimit();
}

void TSelImp::GmOrientationImage1ClickLandscape()
{
    printer_.setPageOrientation(QPageLayout::Landscape);
    FitPrinterPage();
    GetBoxLimit();
}

void TSelImp::FormClose()
{
    // The close frees the dialog (Qt::WA_DeleteOnClose).
    if (SelImp == this)
        SelImp = nullptr;
}

void TSelImp::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Centred on the usable area of its own screen, or of the primary screen when it has none yet.
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

} // namespace reports
