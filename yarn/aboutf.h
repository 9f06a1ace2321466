#pragma once
// TaboutForm: the splash window shown while the program starts, and the about
// window later (then it closes itself after a while).
#include <QWidget>

#include <cstdint>
#include <string>

class QLabel;
class QProgressBar;
class QTimer;

namespace yarn {

struct TFileVersion {
    uint16_t Major = 0, Minor = 0, Release = 0, Build = 0;
};
// The program's version.
TFileVersion ProgramVersion();
// "Version : " + major + "." + minor, release and build written one after the
// other (5.1.2.3 gives "Version : 5.123").
std::string VersionLabelText(const TFileVersion& v);

class TaboutForm : public QWidget {
public:
    explicit TaboutForm(QWidget* parent = nullptr);
    ~TaboutForm() override;

    QLabel* versionlabel = nullptr;
    QProgressBar* pb = nullptr;
    QLabel* Label1 = nullptr;
    QTimer* Timer1 = nullptr;
    QLabel* Image1 = nullptr;

    // Bar position, then the splash repaints itself.
    void SetProgress(int Value);

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
};

// The splash or about window while it is open.
extern TaboutForm* aboutForm;
// Set once the splash has been closed for the first time.
extern bool SplashClosedOnce;

// The picture of the splash: a twisted yarn over a woven background.
QPixmap SplashPicture(int width, int height);

} // namespace yarn
