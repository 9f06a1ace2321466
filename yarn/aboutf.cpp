/*
 * Builds a frameless window from a painted yarn picture, a version line, a message and a progress
 * bar. The global aboutForm points at the open window, and both closing and destruction clear it
 * when it is this one. SplashClosedOnce picks the mode: before the first close the bar and message
 * show and the window stays until closed. After that they are hidden and a single-shot 4-second
 * timer closes the window. Clicking the picture also closes it, and WA_DeleteOnClose makes every
 * close delete the window.
 */
#include "yarn/aboutf.h"

#include "resources/Messages.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#ifndef VEXO_VERSION_MAJOR
// These values apply only when the build defines no version of its own.
#define VEXO_VERSION_MAJOR 0
#define VEXO_VERSION_MINOR 1
#define VEXO_VERSION_RELEASE 0
#define VEXO_VERSION_BUILD 0
#endif

namespace yarn {

TaboutForm* aboutForm = nullptr;
bool SplashClosedOnce = false;

TFileVersion ProgramVersion()
{
    return {VEXO_VERSION_MAJOR, VEXO_VERSION_MINOR, VEXO_VERSION_RELEASE, VEXO_VERSION_BUILD};
}

std::string VersionLabelText(const TFileVersion& v)
{
    return "Version : " + std::to_string(v.Major) + "." + std::to_string(v.Minor) +
           std::to_string(v.Release) + std::to_string(v.Build);
}

QPixmap SplashPicture(int width, int height)
{
    QPixmap pm(width, height);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, height);
    bg.setColorAt(0, QColor(38, 52, 84));
    bg.setColorAt(1, QColor(18, 24, 40));
    p.fillRect(pm.rect(), bg);
    // A faint plain weave.
    p.setPen(QPen(QColor(255, 255, 255, 18), 3));
    // Faint lines every 8 pixels form the weave. The vertical lines use alpha 18 and the
    // horizontal ones the fainter 12.
    for (int x = 0; x < width; x += 8)
        p.drawLine(x, 0, x, height);
    p.setPen(QPen(QColor(255, 255, 255, 12), 3));
    for (int y = 0; y < height; y += 8)
        p.drawLine(0, y, width, y);
    // Two plies twisted together across the picture.
    const int mid = height / 2 + 10;
    const QColor plies[2] = {QColor(214, 64, 72), QColor(236, 196, 92)};
    // Segments repeat every 22 pixels, from 20 before the left edge to 20 past the right, so both
    // ends are covered. The second ply is offset by 11, half a step, so the two plies alternate
    // along the yarn.
    for (int ply = 0; ply < 2; ++ply) {
        for (double x = -20; x < width + 20; x += 22) {
            QPainterPath seg;
            const double off = ply * 11;
            seg.moveTo(x + off, mid - 14);
            seg.cubicTo(x + off + 8, mid - 6, x + off + 6, mid + 6, x + off + 14, mid + 14);
            seg.lineTo(x + off + 24, mid + 14);
            seg.cubicTo(x + off + 16, mid + 6, x + off + 18, mid - 6, x + off + 10, mid - 14);
            seg.closeSubpath();
            // Each slanted band is shaded lighter at its upper end and darker at its lower end,
            // which gives it a rounded look.
            QLinearGradient g(x + off, mid - 14, x + off + 14, mid + 14);
            g.setColorAt(0, plies[ply].lighter(140));
            g.setColorAt(0.5, plies[ply]);
            g.setColorAt(1, plies[ply].darker(160));
            p.fillPath(seg, g);
        }
    }
    QFont f = p.font();
    f.setPointSize(28);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 16, width, 50), Qt::AlignHCenter | Qt::AlignVCenter, "Vexo-Yarn");
    return pm;
}

TaboutForm::TaboutForm(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    // Closing deletes the window. The destructor then clears aboutForm if it still points here.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Vexo-Yarn");
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 8);
    Image1 = new QLabel(this);
    Image1->setPixmap(SplashPicture(460, 220));
    // The filter on the picture label lets a click on the picture close the window.
    Image1->installEventFilter(this);
    versionlabel = new QLabel(this);
    Label1 = new QLabel(this);
    pb = new QProgressBar(this);
    pb->setFormat("%p%");
    pb->setRange(0, 100);
    lay->addWidget(Image1);
    lay->addWidget(versionlabel, 0, Qt::AlignHCenter);
    lay->addWidget(Label1, 0, Qt::AlignHCenter);
    auto* barRow = new QVBoxLayout;
    barRow->setContentsMargins(16, 0, 16, 0);
    barRow->addWidget(pb);
    lay->addLayout(barRow);
    Timer1 = new QTimer(this);
    Timer1->setInterval(4000);
    Timer1->setSingleShot(true);
    QObject::connect(Timer1, &QTimer::timeout, this, [this] { close(); });

    pb->setValue(0);
    Label1->setText(QString::fromStdString(resources::MessageText("Main", "IDS_500")));
    // Before the first close this is the splash, which stays open while progress is shown.
    // Afterwards it is the about window, with no bar and a timer that closes it.
    if (!SplashClosedOnce) {
        Timer1->stop();
        pb->setVisible(true);
        Label1->setVisible(true);
    } else {
        pb->setVisible(false);
        Label1->setVisible(false);
        Timer1->start();
    }
    versionlabel->setText(QString::fromStdString(VersionLabelText(ProgramVersion())));
    adjustSize();
}

TaboutForm::~TaboutForm()
{
    // The pointer is cleared only when it refers to this window, so a window registered later is
    // kept.
    if (aboutForm == this)
        aboutForm = nullptr;
}

void TaboutForm::SetProgress(int Value)
{
    pb->setValue(Value);
    // repaint draws at once rather than waiting for the event loop, so the bar moves even while
    // start-up work blocks that loop.
    repaint();
}

void TaboutForm::closeEvent(QCloseEvent* e)
{
    // Every window opened after this close is an about window.
    SplashClosedOnce = true;
    if (aboutForm == this)
        aboutForm = nullptr;
    QWidget::closeEvent(e);
}

bool TaboutForm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == Image1 && e->type() == QEvent::MouseButtonRelease) {
        close();
        // Returning true consumes the release, so the label does not also handle it.
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace yarn
