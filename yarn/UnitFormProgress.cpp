/*
 * Builds the modeless, always-on-top progress window: an animated label, two status lines, a bar
 * and a centred cancel button. While the window lives it is published through the global
 * FormProgress, and its cancel button sets ProgressCancelled and closes it. An 80 ms timer,
 * started and stopped by SetAnimationActive, advances frame_ and redraws the animation. The
 * destructor and closeEvent clear FormProgress only while it still points at this window, so a
 * later window stays registered.
 */
#include "yarn/UnitFormProgress.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace yarn {

TForm_Progress* FormProgress = nullptr;
bool ProgressCancelled = false;

TForm_Progress::TForm_Progress(QWidget* parent) : QDialog(parent)
{
    // An accepted close also deletes the dialog, so no holder may keep the pointer past a close;
    // FormProgress is the pointer to test.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(false);

    Animate_SelectedAvi = new QLabel(this);
    Animate_SelectedAvi->setFixedSize(272, 60);
    Label_ProcessStatus1 = new QLabel(this);
    Label_ProcessStatus2 = new QLabel(this);
    ProgressBar_StatusIndicator = new QProgressBar(this);
    Bitbtn_Cancel = new QPushButton(QString::fromUtf8("Annuler"), this);

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(Animate_SelectedAvi, 0, Qt::AlignHCenter);
    lay->addWidget(Label_ProcessStatus1);
    lay->addWidget(Label_ProcessStatus2);
    lay->addWidget(ProgressBar_StatusIndicator);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(Bitbtn_Cancel);
    row->addStretch();
    lay->addLayout(row);

    // The flag is set before close() because it outlives the window, which the close deletes.
    QObject::connect(Bitbtn_Cancel, &QPushButton::clicked, this, [this] {
        ProgressCancelled = true;
        close();
    });
    animTimer_ = new QTimer(this);
    animTimer_->setInterval(80);
    QObject::connect(animTimer_, &QTimer::timeout, this, [this] {
        ++frame_;
        DrawFrame();
    });
    // Frame 0 is drawn once here so the label has a picture before the timer is ever started.
    DrawFrame();
    resize(340, sizeHint().height());
    FormProgress = this;
}

TForm_Progress::~TForm_Progress()
{
    if (FormProgress == this)
        FormProgress = nullptr;
}

void TForm_Progress::SetAnimationActive(bool active)
{
    if (active)
        animTimer_->start();
    else
        animTimer_->stop();
}

void TForm_Progress::DrawFrame()
{
    // Sheets travelling from one folder to the other.
    QPixmap pm(Animate_SelectedAvi->size());
    pm.fill(palette().window().color());
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = pm.width(), h = pm.height();
    p.setBrush(QColor(230, 190, 90));
    p.setPen(QColor(140, 110, 40));
    p.drawRect(10, h / 2 - 12, 40, 30);
    p.drawRect(w - 50, h / 2 - 12, 40, 30);
    // t steps 0, 0.05 … 0.95 and wraps every 20 frames (1.6 s at 80 ms); with w = 272 the sheet's
    // x runs from 50 to 50 + int(0.95 × 162) = 203, and at t = 0.5 it is 18 pixels higher than at
    // the ends (y = 2 with h = 60).
    const double t = (frame_ % 20) / 20.0;
    const int x = 50 + static_cast<int>(t * (w - 110));
    const int y = h / 2 - 10 - static_cast<int>(std::sin(t * 3.14159265) * 18);
    p.setBrush(Qt::white);
    p.setPen(Qt::darkGray);
    p.drawRect(x, y, 14, 18);
    p.end();
    Animate_SelectedAvi->setPixmap(pm);
}

void TForm_Progress::closeEvent(QCloseEvent* e)
{
    animTimer_->stop();
    if (FormProgress == this)
        FormProgress = nullptr;
    // Accepted here: the dialog's own handling would call reject(), which
    // closes, and a close inside a close is refused, leaving the window up.
    e->accept();
}

// Escape and other rejects go through close(), so they reach closeEvent and its deregistration,
// and the deletion that follows.
void TForm_Progress::reject()
{
    close();
}

} // namespace yarn
