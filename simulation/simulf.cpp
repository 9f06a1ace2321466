/*
 * Builds the simulation window and the calls the simulation driver uses to reach it. The single
 * form lives in SimulForm with SimulFormOpen beside it; creation sets both, and closing or
 * destruction clears them only while they still name that form. The driver opens and sizes the
 * window first, then reads the picture control's size, and the finished picture arrives last
 * through DeliverScreenPicture, which converts and flips it before handing it to the image
 * control, whose QImage only views the bitmap's memory.
 */
#include "simulation/simulf.h"

#include "data/DM.h"
#include "data/FabricModel.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "platform/PasMath.h"
#include "simulation/Ruler.h"
#include "simulation/SimulSave.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace simulation {

TSimulForm* SimulForm = nullptr;
bool SimulFormOpen = false;
// Hooks set from outside; when empty, FindMdiArea searches the top-level widgets and the built-in
// file dialog is used.
std::function<QMdiArea*()> SimulMdiArea;
std::function<bool(QWidget*, std::string&, int&)> SimulSaveDialog;

namespace {

QString Text(const resources::TMessageTable& table, const char* id)
{
    return QString::fromStdString(table.Text(id));
}

QMdiArea* FindMdiArea()
{
    if (SimulMdiArea)
        return SimulMdiArea();
    // Falls back to the first top-level widget holding a QMdiArea anywhere below it; with none the
    // form becomes a top-level window.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* area = w->findChild<QMdiArea*>())
            return area;
    return nullptr;
}

bool ShowSaveDialog(QWidget* parent, std::string& fileName, int& fileType)
{
    QFileDialog dlg(parent, Text(resources::TMessageTable("Simul"), "IDS_9"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    // Filters follow the order of SimulSaveFileTypes, so a filter's index in this list is its file
    // type's index.
    for (const TSimulFileType& t : SimulSaveFileTypes())
        filters << QString("%1 (%2)").arg(QString::fromLatin1(t.Description), QString::fromLatin1(t.Pattern));
    dlg.setNameFilters(filters);
    dlg.setDefaultSuffix(QString::fromLatin1(SimulSaveDefaultExtension));
    // A name typed without extension takes the extension of the chosen type.
    QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg, filters](const QString& f) {
        const int i = int(filters.indexOf(f));
        if (i >= 0)
            dlg.setDefaultSuffix(QString::fromLatin1(SimulSaveFileTypes()[size_t(i)].Pattern + 2));
    });
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    fileName = dlg.selectedFiles().first().toStdString();
    // indexOf gives -1 when the chosen filter is not in the list.
    fileType = int(filters.indexOf(dlg.selectedNameFilter()));
    return true;
}

} // namespace

// ---- TSimulImage ---------------------------------------------------------------------

TSimulImage::TSimulImage(QWidget* Parent) : QWidget(Parent)
{
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    // paintEvent fills the whole rectangle itself, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(1, 1);
}

void TSimulImage::SetPicture(imaging::TBitmap32&& Picture)
{
    picture_ = std::move(Picture);
    // view_ points into picture_'s own pixels, so it is rebuilt after every change of picture_ and
    // must not outlive it; an empty bitmap gives a null image that paints nothing.
    view_ = picture_.Empty() ? QImage()
                             : QImage(reinterpret_cast<const uchar*>(picture_.Bits()), picture_.Width(),
                                      picture_.Height(), picture_.RowStride(), QImage::Format_RGB32);
    update();
}

void TSimulImage::ClearPicture() { SetPicture(imaging::TBitmap32()); }

void TSimulImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Everything outside the picture shows the window colour; the picture sits 1:1 at the top-left
    // corner.
    p.fillRect(rect(), palette().color(QPalette::Window));
    if (!view_.isNull())
        p.drawImage(0, 0, view_);
}

void TSimulImage::mouseMoveEvent(QMouseEvent* e)
{
    if (OnMouseMove)
        OnMouseMove(int(e->position().x()), int(e->position().y()));
}

void TSimulImage::mousePressEvent(QMouseEvent* e)
{
    if (OnMouseDown)
        OnMouseDown(e->button(), e->globalPosition().toPoint());
}

// ---- TSimulForm -----------------------------------------------------------------------

TSimulForm::TSimulForm(QWidget* Parent) : QWidget(Parent)
{
    setObjectName("SimulForm");
    setAttribute(Qt::WA_DeleteOnClose);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    // Top and bottom bars: a corner at each end and the ruler stretching between them; the side
    // bars hold a ruler only.
    auto bar = [this](QWidget*& panel, TRulerCorner*& first, TRuler*& ruler, TRulerDirection d,
                      TRulerCorner*& last) {
        panel = new QWidget(this);
        auto* h = new QHBoxLayout(panel);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        first = new TRulerCorner(panel);
        ruler = new TRuler(d, panel);
        last = new TRulerCorner(panel);
        h->addWidget(first);
        h->addWidget(ruler, 1);
        h->addWidget(last);
    };
    bar(Panel2, RsRulerCorner1, RsRuler1, TRulerDirection::Top, RsRulerCorner4);
    bar(Panel3, RsRulerCorner2, RsRuler2, TRulerDirection::Bottom, RsRulerCorner3);
    auto side = [this](QWidget*& panel, TRuler*& ruler, TRulerDirection d) {
        panel = new QWidget(this);
        auto* v = new QVBoxLayout(panel);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        ruler = new TRuler(d, panel);
        v->addWidget(ruler, 1);
    };
    side(Panel5, RsRuler3, TRulerDirection::Left);
    side(Panel6, RsRuler4, TRulerDirection::Right);

    Image1 = new TSimulImage(this);
    Image1->setObjectName("Image1");
    Image1->OnMouseMove = [this](int x, int y) { Image1MouseMove(x, y); };
    Image1->OnMouseDown = [this](Qt::MouseButton b, QPoint at) { Image1MouseDown(b, at); };

    // Three by three grid: top and bottom bars span all columns, and the stretch on row 1, column
    // 1 gives all spare room to the picture.
    grid->addWidget(Panel2, 0, 0, 1, 3);
    grid->addWidget(Panel5, 1, 0);
    grid->addWidget(Image1, 1, 1);
    grid->addWidget(Panel6, 1, 2);
    grid->addWidget(Panel3, 2, 0, 1, 3);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);

    TBPopupMenu1 = new QMenu(this);
    // Item texts come from ChangeLanguage; the second item stays disabled and its handler does
    // nothing.
    SauverLimage1_OLD = TBPopupMenu1->addAction(QString());
    Envoyerparemail1_OLD = TBPopupMenu1->addAction(QString());
    Envoyerparemail1_OLD->setEnabled(false);
    connect(SauverLimage1_OLD, &QAction::triggered, this, [this] { SauverLimage1_OLDClick(); });
    connect(Envoyerparemail1_OLD, &QAction::triggered, this, [this] { Envoyerparemail1_OLDClick(); });

    // Removed again in the destructor. FormCreate runs last because ChangeLanguage needs the
    // corners and menu actions built above.
    languageListener_ = resources::AddLanguageListener([this](int) { ChangeLanguage(); });
    FormCreate();
}

TSimulForm::~TSimulForm()
{
    resources::RemoveLanguageListener(languageListener_);
    // Clears the globals only while they still name this form, so a form created later is not
    // forgotten.
    if (SimulForm == this) {
        SimulForm = nullptr;
        SimulFormOpen = false;
    }
}

void TSimulForm::ChangeLanguage()
{
    setWindowTitle(Text(siLangSimul, "IDS_1"));
    SauverLimage1_OLD->setText(Text(siLangSimul, "IDS_3"));
    Envoyerparemail1_OLD->setText(Text(siLangSimul, "IDS_4"));
    // Any unit other than centimetres or inches takes IDS_2.
    const char* hint = RsRulerCorner1->Unit() == TRulerUnit::Centimeters ? "IDS_7"
                       : RsRulerCorner1->Unit() == TRulerUnit::Inches    ? "IDS_8"
                                                                         : "IDS_2";
    RsRulerCorner1->setToolTip(Text(siLangSimul, hint));
}

void TSimulForm::FormCreate()
{
    const TRulerUnit unit = RulerUnitForDensityFactor(data::DensityUnitFactor);
    for (TRuler* r : Rulers())
        r->SetUnit(unit);
    for (TRulerCorner* c : {RsRulerCorner1, RsRulerCorner2, RsRulerCorner3, RsRulerCorner4})
        c->SetUnit(unit);
    // Ends count from the first end, picks from the bottom.
    RsRuler1->SetReversed(data::FirstEndRight);
    RsRuler2->SetReversed(data::FirstEndRight);
    RsRuler3->SetReversed(true);
    RsRuler4->SetReversed(true);
    ChangeLanguage();
    SimulFormOpen = true;
    resize(300, 300);
}

void TSimulForm::closeEvent(QCloseEvent* e)
{
    FormClose();
    e->accept();
}

void TSimulForm::FormClose()
{
    Image1->ClearPicture();
    if (SimulForm == this) {
        SimulFormOpen = false;
        SimulForm = nullptr;
    }
    // The MDI frame is deleted along with its form; a top-level form has no frame.
    if (QWidget* f = Frame())
        f->setAttribute(Qt::WA_DeleteOnClose);
}

QWidget* TSimulForm::Frame() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }

void TSimulForm::Image1MouseMove(int X, int Y)
{
    RsRuler1->SetHairLine(X);
    RsRuler2->SetHairLine(X);
    RsRuler3->SetHairLine(Y);
    RsRuler4->SetHairLine(Y);
}

void TSimulForm::Image1MouseDown(Qt::MouseButton, QPoint GlobalPos) { TBPopupMenu1->popup(GlobalPos); }

void TSimulForm::SetRulerScale(double Zoom)
{
    const double width = data::ScreenCalibrationWidth;
    const int dpi = logicalDpiX();
    // A non-positive or NaN calibration width, a non-positive or non-finite zoom, or a dpi of 0 or
    // less leaves the rulers as they were.
    if (!(width > 0) || !(Zoom > 0) || dpi <= 0 || !std::isfinite(Zoom))
        return;
    // Example: width 38.1, zoom 1 and 96 dpi give 3810 / 38.1 = 100, times 100 = 10000, over 96 =
    // 104.17, rounded to 104; then held within 1 to 1000000.
    const int64_t scale = platform::Round(3810.0 / width * Zoom * 100.0 / dpi);
    RsRuler1->SetScale(int(std::clamp<int64_t>(scale, 1, 1000000)));
    for (TRuler* r : {RsRuler2, RsRuler3, RsRuler4})
        r->SetScale(RsRuler1->Scale());
}

void TSimulForm::SauverLimage1_OLDClick()
{
    if (Image1->Picture().Empty())
        return;
    std::string fileName;
    int fileType = -1;
    // The hook replaces the built-in dialog when set; an empty file name counts as a cancel.
    const auto& dialog = SimulSaveDialog ? SimulSaveDialog : ShowSaveDialog;
    if (!dialog(this, fileName, fileType) || fileName.empty())
        return;
    std::string error;
    if (!SaveSimulationPicture(Image1->Picture(), fileName, fileType, error))
        data::ShowMsg(error);
}

// ---- the driver's side ------------------------------------------------------------------

TSimulForm* OpenSimulationWindow(double Zoom)
{
    QMdiArea* area = FindMdiArea();
    if (area)
        for (QMdiSubWindow* sub : area->subWindowList())
            if (sub->widget() != SimulForm && sub->isMaximized())
                sub->showNormal();
    // A new form is made when the flag is down or the pointer empty; its sub-window deletes itself
    // on close.
    if (!SimulFormOpen || !SimulForm) {
        auto* form = new TSimulForm;
        SimulForm = form;
        SimulFormOpen = true;
        if (area) {
            QMdiSubWindow* sub = area->addSubWindow(form);
            sub->setAttribute(Qt::WA_DeleteOnClose);
            sub->resize(300, 300);
            sub->show();
        } else {
            form->show();
        }
    }
    QWidget* frame = SimulForm->Frame();
    if (frame) {
        frame->raise();
        if (area)
            area->setActiveSubWindow(static_cast<QMdiSubWindow*>(frame));
    } else {
        SimulForm->raise();
        SimulForm->activateWindow();
    }
    SimulForm->SetRulerScale(Zoom);
    // The picture control gets its size now: the driver reads it next.
    if (SimulForm->layout())
        SimulForm->layout()->activate();
    return SimulForm;
}

bool SimulationPictureSize(int32_t& Width, int32_t& Height)
{
    Width = Height = 0;
    if (!SimulFormOpen || !SimulForm)
        return false;
    Width = SimulForm->Image1->width();
    Height = SimulForm->Image1->height();
    return true;
}

void ShowSimulationWindow(int32_t& WinWidth, int32_t& WinHeight)
{
    OpenSimulationWindow(SimulationZoom);
    // The result is dropped: without a window the sizes stay 0 x 0.
    SimulationPictureSize(WinWidth, WinHeight);
}

void ShowSimulationPicture(imaging::TBitmap32&& Picture)
{
    if (!SimulFormOpen || !SimulForm) {
        Picture.Clear();
        return;
    }
    // The old picture and its view go before the new one moves in; repaint draws at once instead
    // of waiting for the event loop.
    SimulForm->Image1->ClearPicture();
    SimulForm->Image1->SetPicture(std::move(Picture));
    SimulForm->Image1->repaint();
}

void DeliverScreenPicture(imaging::TBitmap32& P)
{
    // Without DM the Lab bytes are shown unconverted.
    if (DM)
        DM->ConvertToDisplayRGB(P);
    if (data::FirstEndRight)
        P.FlipHorz();
    // The vertical flip puts the first pick in the bottom row, matching rulers that count picks
    // from the bottom.
    P.FlipVert();
    ShowSimulationPicture(std::move(P));
    // Clear leaves P empty whatever the move left in it.
    P.Clear();
}

} // namespace simulation
