// The main window's alert strip: see AlertWindow.h.

#include "yarn/AlertWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

namespace yarn {

namespace {
// Messages shown at once; older ones scroll away.
constexpr size_t kShownMessages = 6;
} // namespace

// Builds one row of a warm-coloured panel: a warning icon, a word-wrapped, mouse-selectable text
// label and an auto-raised close button. The strip starts hidden, so nothing appears until Show
// runs with messages.
TAlertWindow::TAlertWindow(QWidget* Parent) : QFrame(Parent)
{
    setObjectName("AdvAlertWindow1");
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 244, 206));
    pal.setColor(QPalette::WindowText, QColor(60, 40, 0));
    setPalette(pal);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 4, 4);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(20, 20));
    row->addWidget(icon, 0, Qt::AlignTop);
    text_ = new QLabel(this);
    text_->setObjectName("AlertText");
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(text_, 1);
    close_ = new QToolButton(this);
    close_->setObjectName("AlertClose");
    close_->setAutoRaise(true);
    close_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    row->addWidget(close_, 0, Qt::AlignTop);
    // The close button only hides the strip. The gathered messages stay, so a later Show brings
    // them back.
    connect(close_, &QToolButton::clicked, this, [this] { hide(); });
    hide();
}

TAlertWindow::~TAlertWindow()
{
    // Clears each global pointer that still names this window, so that none keeps pointing at a
    // destroyed object.
    if (data::AlertWindow == this)
        data::AlertWindow = nullptr;
    if (data::MainWindowSinks().AlertWindow == this)
        data::MainWindowSinks().AlertWindow = nullptr;
}

void TAlertWindow::AddMessage(const std::string& Text)
{
    messages_.push_back(Text);
    // Refresh only updates the label text. Showing the strip waits for Show.
    Refresh();
}

void TAlertWindow::ClearMessages()
{
    messages_.clear();
    Refresh();
    hide();
}

void TAlertWindow::Show()
{
    // With no messages Show returns at once: the strip stays hidden and the show event is not
    // called.
    if (messages_.empty())
        return;
    Refresh();
    show();
    raise();
    // The event runs after show and raise, on every Show that has messages.
    if (onShowMessage_)
        onShowMessage_();
}

void TAlertWindow::SetShowMessageEvent(std::function<void()> Event) { onShowMessage_ = std::move(Event); }

QString TAlertWindow::ShownText() const { return text_->text(); }

void TAlertWindow::Refresh()
{
    QStringList lines;
    // Only the last kShownMessages are joined, one per line. With 9 messages, first is 3 and
    // messages 3 to 8 are shown.
    size_t first = messages_.size() > kShownMessages ? messages_.size() - kShownMessages : 0;
    for (size_t i = first; i < messages_.size(); ++i)
        lines << QString::fromStdString(messages_[i]);
    text_->setText(lines.join('\n'));
}

} // namespace yarn
