#pragma once
// The simulation window: the fabric picture of a screen simulation, 1:1, with a
// ruler on each side and a context menu to save the picture. It is a child of
// the main window's MDI area (a top-level window where there is none, as in
// tests). At most one exists: SimulForm, with SimulFormOpen telling whether it
// does.
//
// The simulation driver reaches it through three calls: OpenSimulationWindow
// before it sizes the output (creates or raises the window, sets the rulers'
// scale), SimulationPictureSize for the size of the picture control, and
// DeliverScreenPicture with the rendered Lab picture at the end.

#include "imaging/Bitmap32.h"
#include "resources/Messages.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>
#include <string>

class QAction;
class QMdiArea;
class QMenu;

namespace simulation {

class TRuler;
class TRulerCorner;

// The picture control: paints its picture 1:1 from the top-left corner.
class TSimulImage : public QWidget {
    Q_OBJECT
public:
    explicit TSimulImage(QWidget* Parent = nullptr);
    const imaging::TBitmap32& Picture() const { return picture_; }
    void SetPicture(imaging::TBitmap32&& Picture);
    void ClearPicture();

    std::function<void(int x, int y)> OnMouseMove;
    std::function<void(Qt::MouseButton button, QPoint globalPos)> OnMouseDown;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    imaging::TBitmap32 picture_;
    QImage view_; // the picture's pixels seen as RGB32, without a copy
};

class TSimulForm : public QWidget {
    Q_OBJECT
public:
    explicit TSimulForm(QWidget* Parent = nullptr);
    ~TSimulForm() override;

    // ---- controls ----
    TSimulImage* Image1 = nullptr;
    QWidget* Panel2 = nullptr; // top
    QWidget* Panel3 = nullptr; // bottom
    QWidget* Panel5 = nullptr; // left
    QWidget* Panel6 = nullptr; // right
    TRulerCorner* RsRulerCorner1 = nullptr;
    TRulerCorner* RsRulerCorner2 = nullptr;
    TRulerCorner* RsRulerCorner3 = nullptr;
    TRulerCorner* RsRulerCorner4 = nullptr;
    TRuler* RsRuler1 = nullptr; // top
    TRuler* RsRuler2 = nullptr; // bottom
    TRuler* RsRuler3 = nullptr; // left
    TRuler* RsRuler4 = nullptr; // right
    QMenu* TBPopupMenu1 = nullptr;
    QAction* SauverLimage1_OLD = nullptr;
    QAction* Envoyerparemail1_OLD = nullptr;
    resources::TMessageTable siLangSimul{"Simul"};

    std::array<TRuler*, 4> Rulers() const { return {RsRuler1, RsRuler2, RsRuler3, RsRuler4}; }

    // ---- handlers ----
    void FormCreate();
    void FormClose();
    void FormActivate() {}
    void Image1MouseMove(int X, int Y);
    void Image1MouseDown(Qt::MouseButton Button, QPoint GlobalPos);
    void SauverLimage1_OLDClick();
    void Envoyerparemail1_OLDClick() {}
    void ChangeLanguage();

    // The rulers' scale: round(3810 / calibration width x Zoom x 100 / logical
    // dots per inch), set on the first ruler and copied to the others.
    void SetRulerScale(double Zoom);

    // The MDI sub-window that holds the form, when it is in an MDI area.
    QWidget* Frame() const;

protected:
    void closeEvent(QCloseEvent*) override;

private:
    int languageListener_ = -1;
};

extern TSimulForm* SimulForm;
extern bool SimulFormOpen;

// The MDI area the window goes into. The main window sets it; when it is not
// set, the first MDI area of a top-level window, else none (a top-level window).
extern std::function<QMdiArea*()> SimulMdiArea;

// The save dialog: FileName and the chosen type's index (SimulSaveFileTypes);
// false when the user cancels. Tests replace it.
extern std::function<bool(QWidget* Parent, std::string& FileName, int& FileType)> SimulSaveDialog;

// Before a screen simulation: every maximised MDI child other than the
// simulation window goes to normal size; the window is created when it is not
// open and brought to the front; the rulers get the zoom's scale. Returns the
// window.
TSimulForm* OpenSimulationWindow(double Zoom);
// Width and height of the picture control; false (0 x 0) without a window.
bool SimulationPictureSize(int32_t& Width, int32_t& Height);
// The simulation window step of a screen simulation, as the driver calls it:
// OpenSimulationWindow with the main window's zoom (SimulationZoom), then the
// size of the picture control into WinWidth and WinHeight.
void ShowSimulationWindow(int32_t& WinWidth, int32_t& WinHeight);
// Replaces the window's picture (screen RGB, top row first) and repaints; the
// picture is dropped when the window has been closed meanwhile.
void ShowSimulationPicture(imaging::TBitmap32&& Picture);
// The end of a screen simulation: Lab picture P (first pick in its first row)
// to screen RGB, mirrored left to right when the first end is on the right,
// turned upside down, then shown. P is left empty.
void DeliverScreenPicture(imaging::TBitmap32& P);

} // namespace simulation
