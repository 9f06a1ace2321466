/*
 * Shows a prepared report in a dialog: a toolbar of commands sits above a scroll area holding one
 * widget, which stacks the pages vertically and paints only those in the exposed area. The form
 * keeps a zoom factor and a fit mode. SetZoom rescales the page widget, relays it out and scrolls
 * back to the page that was on top. UpdateLabels then brings the page label, the enabled commands
 * and the zoom box in line, after every zoom or scroll. A viewport resize re-runs a fitted zoom,
 * and ShowReport prepares the report if it has no pages before opening the form.
 */
#include "reports/engine/frxPreview.h"

#include "platform/Dialogs.h"
#include "reports/engine/frxReport.h"
#include "reports/engine/frxRes.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QIcon>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace frx {

namespace {
constexpr int Gap = 10; // pixels between pages and around them
QString T(const char* id, const char* english) { return frxResources::Get(QLatin1String(id), QString::fromUtf8(english)); }
} // namespace

// The pages, one under the other, drawn where they show.
class TfrxPreviewPages : public QWidget {
public:
    // Background filling is off because paintEvent fills the whole exposed area itself.
    TfrxPreviewPages(TfrxReport& r, QWidget* parent) : QWidget(parent), R(r) { setAutoFillBackground(false); }
    double Scale = 1; // pixels per report unit

    // Computes each page's top from the current Scale, with Gap above, between and below the
    // pages, and sizes the widget to the widest page plus Gap on each side. Example: two pages
    // 1000 pixels high give tops 10 and 1020 and a height of 2030.
    void Relayout()
    {
        Tops.clear();
        int y = Gap, w = 0;
        for (int i = 0; i < R.PreparedPages.Count(); ++i) {
            const TfrxPreparedPage& p = R.PreparedPages.Page(i);
            Tops.push_back(y);
            y += int(std::lround(p.HeightUnits() * Scale)) + Gap;
            w = std::max(w, int(std::lround(p.WidthUnits() * Scale)));
        }
        // With no pages the widget still keeps a height and width of 2 * Gap.
        setFixedSize(w + 2 * Gap, std::max(y, 2 * Gap));
        update();
    }
    // A page out of range gives 0.
    int PageTop(int i) const { return i >= 0 && i < int(Tops.size()) ? Tops[size_t(i)] : 0; }
    // Returns the last page whose top is at most Gap below y, so a page counts as shown once it
    // reaches the scroll position. Example: with tops 10 and 1020, y = 1010 gives page 1. Above
    // every top it gives page 0.
    int PageAt(int y) const
    {
        int page = 0;
        for (size_t i = 0; i < Tops.size(); ++i)
            if (Tops[i] <= y + Gap)
                page = int(i);
        return page;
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QPainter p(this);
        // The dark fill is what shows around and between the pages.
        p.fillRect(e->rect(), palette().color(QPalette::Dark));
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        for (int i = 0; i < R.PreparedPages.Count() && i < int(Tops.size()); ++i) {
            const TfrxPreparedPage& page = R.PreparedPages.Page(i);
            const int w = int(std::lround(page.WidthUnits() * Scale));
            const int h = int(std::lround(page.HeightUnits() * Scale));
            // Pages narrower than the widget are centred.
            const int x = (width() - w) / 2;
            const QRect r(x, Tops[size_t(i)], w, h);
            // Pages outside the exposed rectangle are skipped, so a repaint draws only what shows.
            if (!r.intersects(e->rect()))
                continue;
            // A translucent shadow, offset by 3 pixels and then covered by the page, shows only
            // along the right and bottom edges.
            p.fillRect(r.translated(3, 3), QColor(0, 0, 0, 90));
            p.save();
            // The clip keeps objects from painting outside their paper.
            p.setClipRect(r);
            R.PreparedPages.DrawPage(i, p, Scale, x, Tops[size_t(i)], false);
            p.restore();
            p.setPen(Qt::darkGray);
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
    }

private:
    TfrxReport& R;
    std::vector<int> Tops;
};

TfrxPreviewForm::TfrxPreviewForm(TfrxReport& Report, QWidget* Parent) : QDialog(Parent), R(Report)
{
    setWindowTitle(T("frxPreviewCaption", "Preview") + (R.ReportTitle.isEmpty() ? QString() : QStringLiteral(" - ") + R.ReportTitle));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(900, 1000);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QToolBar(this);
    // The commands show their names: the style has no printer picture.
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(bar);
    FScroll = new QScrollArea(this);
    FScroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    FScroll->setBackgroundRole(QPalette::Dark);
    // The scroll area takes over the page widget through setWidget.
    FPages = new TfrxPreviewPages(R, FScroll);
    FScroll->setWidget(FPages);
    layout->addWidget(FScroll, 1);

    PrintAction = bar->addAction(QIcon::fromTheme("document-print"), T("frxPrint", "Print"), this, [this] {
        if (!R.Print() && !R.Errors.isEmpty())
            platform::Dialogs().MessageBox(R.Errors.toStdString(), windowTitle().toStdString(), platform::mkWarning,
                                           platform::mbOK);
    });
    PrintAction->setShortcut(QKeySequence::Print);
    ExportAction = bar->addAction(T("frxExport", "Export"), this, [this] {
        if (R.OnExport)
            R.OnExport(R);
    });
    // Export and e-mail show only if the owner installed their handlers before the form was built;
    // the check runs once, here.
    ExportAction->setVisible(bool(R.OnExport));
    MailAction = bar->addAction(T("frxMail", "E-mail"), this, [this] {
        if (R.OnSendMail)
            R.OnSendMail(R);
    });
    MailAction->setVisible(bool(R.OnSendMail));
    bar->addSeparator();
    // Each step divides or multiplies the zoom by 1.25, and SetZoom clamps the result.
    ZoomOutAction = bar->addAction(QStringLiteral("−"), this, [this] { SetZoom(FZoom / 1.25); });
    ZoomOutAction->setToolTip(T("frxZoomOut", "Zoom out"));
    ZoomOutAction->setShortcut(QKeySequence::ZoomOut);
    FZoomBox = new QComboBox(bar);
    FZoomBox->setEditable(false);
    // Negative data marks the two fit entries; the others carry a percentage, such as 150 for a
    // zoom of 1.5.
    FZoomBox->addItem(T("frxPageWidth", "Page width"), -1);
    FZoomBox->addItem(T("frxWholePage", "Whole page"), -2);
    for (int z : {25, 50, 75, 100, 150, 200, 400})
        FZoomBox->addItem(QStringLiteral("%1 %").arg(z), z);
    bar->addWidget(FZoomBox);
    // activated fires only on a user's choice, so the setCurrentIndex calls in UpdateLabels do not
    // come back here.
    connect(FZoomBox, &QComboBox::activated, this, [this](int i) {
        const int v = FZoomBox->itemData(i).toInt();
        if (v == -1)
            ZoomToWidth();
        else if (v == -2)
            ZoomToPage();
        else
            SetZoom(v / 100.0);
    });
    ZoomInAction = bar->addAction(QStringLiteral("+"), this, [this] { SetZoom(FZoom * 1.25); });
    ZoomInAction->setToolTip(T("frxZoomIn", "Zoom in"));
    ZoomInAction->setShortcut(QKeySequence::ZoomIn);
    bar->addSeparator();
    FirstAction = bar->addAction(QStringLiteral("|◀"), this, [this] { SetPageNo(0); });
    FirstAction->setToolTip(T("frxFirstPage", "First page"));
    PriorAction = bar->addAction(QStringLiteral("◀"), this, [this] { SetPageNo(PageNo() - 1); });
    PriorAction->setToolTip(T("frxPriorPage", "Previous page"));
    PriorAction->setShortcut(Qt::Key_PageUp);
    FPageLabel = new QLabel(bar);
    FPageLabel->setMinimumWidth(90);
    FPageLabel->setAlignment(Qt::AlignCenter);
    bar->addWidget(FPageLabel);
    NextAction = bar->addAction(QStringLiteral("▶"), this, [this] { SetPageNo(PageNo() + 1); });
    NextAction->setToolTip(T("frxNextPage", "Next page"));
    NextAction->setShortcut(Qt::Key_PageDown);
    LastAction = bar->addAction(QStringLiteral("▶|"), this, [this] { SetPageNo(PageCount() - 1); });
    LastAction->setToolTip(T("frxLastPage", "Last page"));
    bar->addSeparator();
    bar->addAction(T("frxClose", "Close"), this, &QDialog::reject);
    connect(FScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { UpdateLabels(); });
    // Viewport resizes reach eventFilter so that a fitted zoom can follow them.
    FScroll->viewport()->installEventFilter(this);
    // The form opens fitted to the page width, matching FFit's starting value of 1.
    ZoomToWidth();
}

TfrxPreviewForm::~TfrxPreviewForm() = default;

int TfrxPreviewForm::PageCount() const { return R.PreparedPages.Count(); }

void TfrxPreviewForm::SetZoom(double Zoom)
{
    // An explicit zoom ends any fit; ZoomToWidth and ZoomToPage set FFit again after calling this.
    FFit = 0;
    // The page on top is read before relayout, because the same scroll position points elsewhere
    // at the new scale.
    const int page = PageNo();
    FZoom = std::clamp(Zoom, 0.1, 8.0);
    // Scale includes the screen's logical dpi over 96, so 100 % on a 144 dpi screen gives 1.5
    // pixels per unit.
    FPages->Scale = FZoom * logicalDpiX() / 96.0;
    FPages->Relayout();
    SetPageNo(page);
    UpdateLabels();
}

void TfrxPreviewForm::ZoomToWidth()
{
    if (PageCount() == 0)
        return;
    const double w = R.PreparedPages.Page(PageNo()).WidthUnits() * logicalDpiX() / 96.0;
    const int avail = FScroll->viewport()->width() - 2 * Gap - FScroll->verticalScrollBar()->sizeHint().width();
    // Room is the viewport less both gaps and a scroll bar, at least 100 pixels. Example: a
    // viewport of 820, a scroll bar of 17 and a page 800 pixels wide give (820 - 20 - 17) / 800 =
    // 0.97875.
    SetZoom(std::max(100, avail) / w);
    FFit = 1;
}

void TfrxPreviewForm::ZoomToPage()
{
    if (PageCount() == 0)
        return;
    const TfrxPreparedPage& p = R.PreparedPages.Page(PageNo());
    const double k = logicalDpiX() / 96.0;
    const double zw = std::max(100, FScroll->viewport()->width() - 2 * Gap) / (p.WidthUnits() * k);
    const double zh = std::max(100, FScroll->viewport()->height() - 2 * Gap) / (p.HeightUnits() * k);
    // The smaller of the width and height ratios lets the whole page fit; each room is at least
    // 100 pixels.
    SetZoom(std::min(zw, zh));
    FFit = 2;
}

int TfrxPreviewForm::PageNo() const { return FPages->PageAt(FScroll->verticalScrollBar()->value()); }

void TfrxPreviewForm::SetPageNo(int Page)
{
    if (PageCount() == 0)
        return;
    Page = std::clamp(Page, 0, PageCount() - 1);
    // Puts the page's top Gap below the view's top, which PageAt reads back as this same page.
    FScroll->verticalScrollBar()->setValue(FPages->PageTop(Page) - Gap);
    UpdateLabels();
}

void TfrxPreviewForm::UpdateLabels()
{
    const int n = PageCount();
    // The number is 1-based for the label, or 0 without pages, which disables every page move and
    // Print.
    const int p = n ? PageNo() + 1 : 0;
    FPageLabel->setText(T("frxPageOf", "%1 / %2").arg(p).arg(n));
    FirstAction->setEnabled(p > 1);
    PriorAction->setEnabled(p > 1);
    NextAction->setEnabled(p < n);
    LastAction->setEnabled(p < n);
    PrintAction->setEnabled(n > 0);
    const int z = int(std::lround(FZoom * 100));
    // A fit mode selects its own entry; otherwise the entry matching the percentage, or index 0
    // until the check below corrects it.
    FZoomBox->setCurrentIndex(FFit == 1 ? 0 : FFit == 2 ? 1 : std::max(0, FZoomBox->findData(z)));
    if (FFit == 0 && FZoomBox->findData(z) < 0) {
        // A zoom between the listed ones shows as it is.
        FZoomBox->setPlaceholderText(QStringLiteral("%1 %").arg(z));
        // Having no current item lets the placeholder text show.
        FZoomBox->setCurrentIndex(-1);
    }
}

bool TfrxPreviewForm::eventFilter(QObject* o, QEvent* e)
{
    // A fitted zoom follows the room the pages have.
    if (o == FScroll->viewport() && e->type() == QEvent::Resize && !FRefitting) {
        FRefitting = true;
        if (FFit == 1)
            ZoomToWidth();
        else if (FFit == 2)
            ZoomToPage();
        FRefitting = false;
    }
    return QDialog::eventFilter(o, e);
}

void TfrxReport::ShowReport(QWidget* Parent, bool Modal)
{
    // Pages already prepared are shown as they stand. Otherwise preparation runs first, and on
    // failure Errors is shown instead of the form.
    if (PreparedPages.Count() == 0 && !PrepareReport()) {
        platform::Dialogs().MessageBox(Errors.toStdString(),
                                       frxResources::Get(QStringLiteral("frxPreviewCaption"), QStringLiteral("Preview")).toStdString(),
                                       platform::mkError, platform::mbOK);
        return;
    }
    auto* form = new TfrxPreviewForm(*this, Parent);
    // The form deletes itself when closed, whether modal or not, so the caller keeps no pointer to
    // free.
    form->setAttribute(Qt::WA_DeleteOnClose);
    if (Modal)
        form->exec();
    else
        form->show();
}

} // namespace frx
