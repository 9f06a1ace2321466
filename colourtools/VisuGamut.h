#pragma once
// The gamut viewer: the printer profile's colour solid in CIELAB space, turning
// in 3-D, with the picker's colour and what the printer makes of it, a second
// profile for comparison and a colour library as points. Modal; one instance at
// a time in VisuGamutForm, freed when it closes.

#include "colourtools/GamutRenderer.h"
#include "colourtools/GamutScene.h"
#include "resources/Messages.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QOpenGLWidget>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QComboBox;
class QLabel;
class QSlider;
class QTimer;
class QToolBar;

namespace colour {
class TCMProfile;
}

namespace colourtools {

// The 3-D view: draws its scene through a TGamutRenderer and hands mouse moves
// to OnMouseMove.
class TGamutView : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit TGamutView(TGamutScene& Scene, QWidget* Parent = nullptr);
    ~TGamutView() override;

    std::function<void(Qt::MouseButtons Buttons, int X, int Y)> OnMouseMove;
    // Empty while drawing works; the reason once the context could not draw.
    const std::string& RenderError() const { return renderError_; }

protected:
    void initializeGL() override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;

private:
    void ReleaseGL();
    TGamutScene& scene_;
    TGamutRenderer renderer_;
    std::string renderError_;
    QMetaObject::Connection contextGone_;
};

class TVisuGamutForm : public QDialog {
    Q_OBJECT
public:
    explicit TVisuGamutForm(QWidget* Parent = nullptr);
    ~TVisuGamutForm() override;

    // ---- what the picker calls ----------------------------------------------------
    // Shows Profile's solid (not owned; the printer profile): chooses its
    // converters, names it and builds the first solid.
    void SetProfile(colour::TCMProfile* Profile);
    void SetMarker1(float L, float a, float b);
    void SetMarker2(float L, float a, float b);
    int ShowModal();

    // ---- state ------------------------------------------------------------------------
    colour::TCMProfile* Profile1 = nullptr;
    std::unique_ptr<colour::TCMProfile> Profile2;
    float Opacity1 = 1.0f, Opacity2 = 1.0f;
    TGamutScene Scene;
    resources::TMessageTable siLangGamut{"Gamut"};

    // ---- controls ---------------------------------------------------------------------
    QToolBar* TopToolBar = nullptr;
    QToolBar* BottomToolBar = nullptr;
    QLabel* LabeProfCourant = nullptr;
    QSlider* Opacite1TB = nullptr;
    QAction* ActModeFilaire1 = nullptr;
    QAction* ActRotate = nullptr;
    QComboBox* BackColorBox = nullptr;
    QLabel* LabeProfCompar = nullptr;
    QAction* ActOpen = nullptr;
    QSlider* Opacite2TB = nullptr;
    QAction* ActModeFilaire2 = nullptr;
    QAction* ActOpenCLR = nullptr;
    TGamutView* GLSceneViewer1 = nullptr;
    QTimer* GLCadencer1 = nullptr;

    // ---- events -----------------------------------------------------------------------
    void FormCreate();
    void FormClose();
    void GLSceneViewer1MouseMove(Qt::MouseButtons Buttons, int X, int Y);
    void GLCadencer1Progress(double DeltaTime);
    void Opacite1TBChange();
    void Opacite2TBChange();
    void ActOpenExecute();
    void ActOpenCLRExecute();
    void ActModeFilaire1Execute();
    void ActModeFilaire2Execute();
    void ActRotateExecute();
    void BackColorBoxChange();

    // The comparison profile from FileName (".cmr": the reduced kind). False, with
    // a message naming the file, when it does not read; the previous one stays.
    bool LoadComparisonProfile(const std::string& FileName);
    // The library file's colours as points. False, with a message naming the
    // file, when it does not read; the previous points stay.
    bool LoadLibraryPoints(const std::string& FileName);

    // The standard colours of the background box, in its order.
    static const std::vector<QColor>& BackgroundColors();

private:
    void ChangeLanguage();
    void Repaint();
    void Fail(const char* Id, const std::string& FileName, const std::string& Why);
    int languageListener_ = -1;
    bool closed_ = false;
    QElapsedTimer clock_;
};

// The one viewer while it is open.
extern TVisuGamutForm* VisuGamutForm;

// Runs the viewer's modal loop; tests replace it.
extern std::function<int(TVisuGamutForm&)> VisuGamutFormExec;
// Whether OpenGL can draw here; the reason in Why when not. Tests replace it.
extern std::function<bool(std::string& Why)> GamutOpenGLProbe;
bool ProbeOpenGL(std::string& Why);

// The picker's "Profile" button: the printer profile's solid with the colour
// (L, a, b) and its reproduction on the printer, modal. Nothing without a
// printer profile; a message instead of the window where OpenGL cannot draw.
void ShowGamutViewer(float L, float a, float b, QWidget* Parent = nullptr);

} // namespace colourtools
