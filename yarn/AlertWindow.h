#pragma once
// The main window's alert window: a strip across the top of the window that
// lists messages gathered while a file was read (the fabric reader's pending
// alert) without stopping the user. It shows on demand, sounds the error beep
// each time it does, and closes with its button.

#include "data/Messages.h"

#include <QFrame>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QToolButton;

namespace yarn {

class TAlertWindow : public QFrame, public data::IAlertWindow {
public:
    explicit TAlertWindow(QWidget* Parent = nullptr);
    ~TAlertWindow() override;

    void AddMessage(const std::string& Text) override;
    void ClearMessages() override;
    // Shows the strip with the messages (nothing without messages).
    void Show() override;
    void SetShowMessageEvent(std::function<void()> Event) override;

    const std::vector<std::string>& Messages() const { return messages_; }
    QString ShownText() const;

private:
    void Refresh();

    std::vector<std::string> messages_;
    std::function<void()> onShowMessage_;
    QLabel* text_ = nullptr;
    QToolButton* close_ = nullptr;
};

} // namespace yarn
