/*
 * Shows a printer profile's colour solid in CIELAB space in a modal dialog. A QOpenGLWidget view
 * draws the form's TGamutScene through a TGamutRenderer. The form's toolbars and a timer edit that
 * shared scene and request repaints: opacity and wireframe for each of two solids, rotation,
 * background colour, a comparison profile and library points. ShowGamutViewer first probes OpenGL,
 * then creates a form or reuses the one in VisuGamutForm. It sets the profile and both markers and
 * runs the modal loop. FormClose stops the timer and clears VisuGamutForm.
 */
#include "colourtools/VisuGamut.h"

#include "colour/CMProfile.h"
#include "colour/ColorLib.h"
#include "data/DataModule.h"
#include "data/Settings.h"
#include "platform/Dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPainter>
#include <QPixmap>
#include <QSlider>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

namespace colourtools {

// ShowGamutViewer reuses this form when it is set, and FormClose clears it only when it points at
// the form being closed.
TVisuGamutForm* VisuGamutForm = nullptr;
// By default runs the dialog's own modal loop and returns the code from exec.
std::function<int(TVisuGamutForm&)> VisuGamutFormExec = [](TVisuGamutForm& f) { return f.exec(); };
// By default builds a throwaway context and renderer to see whether drawing can start.
std::function<bool(std::string&)> GamutOpenGLProbe = ProbeOpenGL;

namespace {

// Slider steps times kOpacityPerStep give the opacity, so 0..25 maps to 0.0..1.0; for example,
// value 10 gives 0.4.
constexpr int kOpacitySteps = 25;
constexpr float kOpacityPerStep = 0.04f;
constexpr int kCadencerInterval = 15; // ms
// Box item i takes text IDS_(20+i), so the 16 background colours use IDS_20 to IDS_35.
constexpr int kFirstColorName = 20;   // IDS_20.. name the background colours

// Builds the key from the number, for example 7 gives "IDS_7".
QString Tr(const resources::TMessageTable& table, int id)
{
    return QString::fromStdString(table.Text("IDS_" + std::to_string(id)));
}

// Replaces only the first occurrence of from, and returns the text unchanged when from is absent.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// Both the probe and the view use this format, so the probe tests exactly what the view will ask
// for: 4x multisampling and a 24-bit depth buffer.
QSurfaceFormat ViewFormat()
{
    QSurfaceFormat f = QSurfaceFormat::defaultFormat();
    f.setSamples(4);
    f.setDepthBufferSize(24);
    return f;
}

} // namespace

// Why gets the first failure met: creating the context, making it current on an offscreen surface,
// or the renderer's own Initialize error.
bool ProbeOpenGL(std::string& Why)
{
    QOpenGLContext context;
    context.setFormat(ViewFormat());
    if (!context.create()) {
        Why = "no OpenGL context can be created";
        return false;
    }
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) {
        Why = "the OpenGL context cannot be made current";
        return false;
    }
    std::string error;
    TGamutRenderer probe;
    const bool ok = probe.Initialize(error);
    // Release runs while the probe context is still current, since the renderer's GL objects
    // belong to it.
    probe.Release();
    context.doneCurrent();
    if (!ok)
        Why = error;
    return ok;
}

// ---- the view -----------------------------------------------------------------------

TGamutView::TGamutView(TGamutScene& Scene, QWidget* Parent) : QOpenGLWidget(Parent), scene_(Scene)
{
    // The format must be set before the widget is first shown for Qt to use it.
    setFormat(ViewFormat());
    // Tracking sends moves without a button through OnMouseMove as well, so the scene sees every
    // pointer position.
    setMouseTracking(true);
    setMinimumSize(320, 240);
}

TGamutView::~TGamutView()
{
    // GL resources are freed here while the context still exists.
    ReleaseGL();
    // The base class destroys the context after this object's members are gone.
    disconnect(contextGone_);
}

void TGamutView::ReleaseGL()
{
    // With no initialized renderer or no context there is nothing to free; otherwise the context
    // is made current, because GL objects can only be deleted in their own context.
    if (!renderer_.Initialized() || !context())
        return;
    makeCurrent();
    renderer_.Release();
    doneCurrent();
}

void TGamutView::initializeGL()
{
    // initializeGL can run again when the widget gets a new context, so the old connection is
    // dropped before the new one is made.
    disconnect(contextGone_);
    contextGone_ = connect(
        context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] { ReleaseGL(); }, Qt::DirectConnection);
    std::string error;
    if (!renderer_.Initialize(error))
        renderError_ = error.empty() ? "OpenGL cannot draw here" : error;
}

void TGamutView::paintGL()
{
    // Renders in physical pixels; for example, an 800x600 widget at ratio 2 renders 1600x1200.
    const qreal ratio = devicePixelRatioF();
    renderer_.Render(scene_, int(width() * ratio), int(height() * ratio));
}

void TGamutView::mousePressEvent(QMouseEvent* Event)
{
    // A press without a move before it starts the drag where the pointer is.
    scene_.LastX = int(Event->position().x());
    scene_.LastY = int(Event->position().y());
}

void TGamutView::mouseMoveEvent(QMouseEvent* Event)
{
    if (OnMouseMove)
        OnMouseMove(Event->buttons(), int(Event->position().x()), int(Event->position().y()));
}

// ---- the form -----------------------------------------------------------------------

TVisuGamutForm::TVisuGamutForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName("VisuGamutForm");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    TopToolBar = new QToolBar(this);
    TopToolBar->setObjectName("TopToolBar");
    // ChangeLanguage finds caption labels as the unnamed labels, in toolbar order. That is three
    // on the top bar and two on the bottom, so named labels such as LabeProfCourant are left out.
    TopToolBar->addWidget(new QLabel(this));
    LabeProfCourant = new QLabel(this);
    LabeProfCourant->setObjectName("LabeProfCourant");
    LabeProfCourant->setMinimumWidth(160);
    TopToolBar->addWidget(LabeProfCourant);
    TopToolBar->addSeparator();
    TopToolBar->addWidget(new QLabel(this));
    Opacite1TB = new QSlider(Qt::Horizontal, this);
    Opacite1TB->setObjectName("Opacite1TB");
    Opacite1TB->setRange(0, kOpacitySteps);
    // Starts at full opacity, matching Opacity1 = 1.0 set in FormCreate.
    Opacite1TB->setValue(kOpacitySteps);
    Opacite1TB->setMaximumWidth(140);
    TopToolBar->addWidget(Opacite1TB);
    ActModeFilaire1 = TopToolBar->addAction(QString());
    ActModeFilaire1->setObjectName("ActModeFilaire1");
    ActModeFilaire1->setCheckable(true);
    ActRotate = TopToolBar->addAction(QString());
    ActRotate->setObjectName("ActRotate");
    ActRotate->setCheckable(true);
    // Rotation is on at start; FormCreate copies this state into Scene.Rotate.
    ActRotate->setChecked(true);
    TopToolBar->addSeparator();
    TopToolBar->addWidget(new QLabel(this));
    BackColorBox = new QComboBox(this);
    BackColorBox->setObjectName("BackColorBox");
    for (const QColor& c : BackgroundColors()) {
        QPixmap swatch(16, 16);
        swatch.fill(c);
        // The temporary painter outlines the swatch with its default pen; item texts come later
        // from ChangeLanguage.
        QPainter(&swatch).drawRect(0, 0, 15, 15);
        BackColorBox->addItem(QIcon(swatch), QString());
    }
    TopToolBar->addWidget(BackColorBox);
    layout->addWidget(TopToolBar);

    // The view draws the form's own Scene by reference, and its mouse moves come back to the form.
    GLSceneViewer1 = new TGamutView(Scene, this);
    GLSceneViewer1->setObjectName("GLSceneViewer1");
    GLSceneViewer1->OnMouseMove = [this](Qt::MouseButtons b, int x, int y) { GLSceneViewer1MouseMove(b, x, y); };
    layout->addWidget(GLSceneViewer1, 1);

    BottomToolBar = new QToolBar(this);
    BottomToolBar->setObjectName("BottomToolBar");
    BottomToolBar->addWidget(new QLabel(this));
    LabeProfCompar = new QLabel(this);
    LabeProfCompar->setObjectName("LabeProfCompar");
    LabeProfCompar->setMinimumWidth(160);
    BottomToolBar->addWidget(LabeProfCompar);
    ActOpen = BottomToolBar->addAction(QString());
    ActOpen->setObjectName("ActOpen");
    BottomToolBar->addSeparator();
    BottomToolBar->addWidget(new QLabel(this));
    Opacite2TB = new QSlider(Qt::Horizontal, this);
    Opacite2TB->setObjectName("Opacite2TB");
    Opacite2TB->setRange(0, kOpacitySteps);
    Opacite2TB->setValue(kOpacitySteps);
    Opacite2TB->setMaximumWidth(140);
    // The comparison controls stay disabled until LoadComparisonProfile succeeds.
    Opacite2TB->setEnabled(false);
    BottomToolBar->addWidget(Opacite2TB);
    ActModeFilaire2 = BottomToolBar->addAction(QString());
    ActModeFilaire2->setObjectName("ActModeFilaire2");
    ActModeFilaire2->setCheckable(true);
    ActModeFilaire2->setEnabled(false);
    BottomToolBar->addSeparator();
    ActOpenCLR = BottomToolBar->addAction(QString());
    ActOpenCLR->setObjectName("ActOpenCLR");
    layout->addWidget(BottomToolBar);

    GLCadencer1 = new QTimer(this);
    GLCadencer1->setInterval(kCadencerInterval);
    connect(GLCadencer1, &QTimer::timeout, this, [this] {
        // The measured time since the last tick is used rather than the nominal interval; for
        // example, a 15 ms gap gives 0.015 s.
        const double seconds = double(clock_.restart()) / 1000.0;
        GLCadencer1Progress(seconds);
    });

    connect(Opacite1TB, &QSlider::valueChanged, this, [this] { Opacite1TBChange(); });
    connect(Opacite2TB, &QSlider::valueChanged, this, [this] { Opacite2TBChange(); });
    connect(ActModeFilaire1, &QAction::triggered, this, [this] { ActModeFilaire1Execute(); });
    connect(ActModeFilaire2, &QAction::triggered, this, [this] { ActModeFilaire2Execute(); });
    connect(ActRotate, &QAction::triggered, this, [this] { ActRotateExecute(); });
    connect(ActOpen, &QAction::triggered, this, [this] { ActOpenExecute(); });
    connect(ActOpenCLR, &QAction::triggered, this, [this] { ActOpenCLRExecute(); });
    connect(BackColorBox, &QComboBox::currentIndexChanged, this, [this] { BackColorBoxChange(); });

    resize(900, 700);
    // The listener id is kept for removal in the destructor; the call right after sets the first
    // texts.
    languageListener_ = resources::AddLanguageListener([this](int) { ChangeLanguage(); });
    ChangeLanguage();
    // Comes last because it reads ActRotate and starts GLCadencer1, so both must exist.
    FormCreate();
}

TVisuGamutForm::~TVisuGamutForm()
{
    // Removing the listener first keeps a language change from reaching a form being destroyed.
    // FormClose does nothing when ShowModal already ran it.
    resources::RemoveLanguageListener(languageListener_);
    FormClose();
}

const std::vector<QColor>& TVisuGamutForm::BackgroundColors()
{
    // Order is the box order and the order of the name ids.
    static const std::vector<QColor> colors = {
        QColor(0, 0, 0),       QColor(128, 0, 0),   QColor(0, 128, 0),   QColor(128, 128, 0),
        QColor(0, 0, 128),     QColor(128, 0, 128), QColor(0, 128, 128), QColor(128, 128, 128),
        QColor(192, 192, 192), QColor(255, 0, 0),   QColor(0, 255, 0),   QColor(255, 255, 0),
        QColor(0, 0, 255),     QColor(255, 0, 255), QColor(0, 255, 255), QColor(255, 255, 255)};
    return colors;
}

void TVisuGamutForm::ChangeLanguage()
{
    setWindowTitle(Tr(siLangGamut, 1));
    auto labels = [](QToolBar* bar) {
        std::vector<QLabel*> result;
        for (QAction* a : bar->actions())
            if (auto* l = qobject_cast<QLabel*>(bar->widgetForAction(a)); l && l->objectName().isEmpty())
                result.push_back(l);
        return result;
    };
    const auto top = labels(TopToolBar), bottom = labels(BottomToolBar);
    // These indexes rely on the three top and two bottom caption labels found above.
    top[0]->setText(Tr(siLangGamut, 2) + " ");
    top[1]->setText(Tr(siLangGamut, 3));
    top[2]->setText(Tr(siLangGamut, 6) + " ");
    bottom[0]->setText(Tr(siLangGamut, 7) + " ");
    bottom[1]->setText(Tr(siLangGamut, 3));
    ActModeFilaire1->setText(Tr(siLangGamut, 4));
    ActModeFilaire2->setText(Tr(siLangGamut, 4));
    ActRotate->setText(Tr(siLangGamut, 5));
    ActOpen->setText(Tr(siLangGamut, 8));
    ActOpen->setToolTip(Tr(siLangGamut, 9));
    ActOpenCLR->setText(Tr(siLangGamut, 10));
    for (int i = 0; i < BackColorBox->count(); ++i)
        BackColorBox->setItemText(i, Tr(siLangGamut, kFirstColorName + i));
}

void TVisuGamutForm::FormCreate()
{
    Opacity1 = Opacity2 = 1.0f;
    Scene.Marker1.Visible = false;
    Scene.Marker2.Visible = false;
    // Starts with no library points; the markers stay hidden until SetMarker1 and SetMarker2.
    Scene.SetLibraryPoints({});
    Scene.Rotate = ActRotate->isChecked();
    clock_.start();
    GLCadencer1->start();
}

void TVisuGamutForm::FormClose()
{
    // Both ShowModal and the destructor call this, and closed_ makes the second call do nothing.
    if (closed_)
        return;
    closed_ = true;
    GLCadencer1->stop();
    // Frees only the comparison profile the form owns; Profile1 belongs to the caller.
    Profile2.reset();
    if (VisuGamutForm == this)
        VisuGamutForm = nullptr;
}

void TVisuGamutForm::Repaint() { GLSceneViewer1->update(); }

void TVisuGamutForm::SetProfile(colour::TCMProfile* Profile)
{
    Profile1 = Profile;
    // A null profile empties the name and the solid instead of drawing the old one.
    if (!Profile) {
        LabeProfCourant->clear();
        Scene.GLFreeForm1.Clear();
        Repaint();
        return;
    }
    // Converters are chosen before the solid is built, as LoadComparisonProfile also does.
    Profile->SelectConverters();
    LabeProfCourant->setText(QString::fromStdString(Profile->GetName()));
    if (!BuildGamutMesh(Profile, Scene.GLFreeForm1, Opacity1))
        Scene.GLFreeForm1.Clear();
    Repaint();
}

void TVisuGamutForm::SetMarker1(float L, float a, float b)
{
    Scene.SetMarker1(L, a, b);
    Repaint();
}

void TVisuGamutForm::SetMarker2(float L, float a, float b)
{
    Scene.SetMarker2(L, a, b);
    Repaint();
}

int TVisuGamutForm::ShowModal()
{
    // Restarting here keeps time spent outside the modal loop from counting toward the first tick.
    clock_.restart();
    const int result = VisuGamutFormExec(*this);
    FormClose();
    return result;
}

void TVisuGamutForm::GLSceneViewer1MouseMove(Qt::MouseButtons Buttons, int X, int Y)
{
    Scene.MouseMove(Buttons, X, Y);
    // Only drags with a button held repaint; plain moves only update the scene.
    if (Buttons & (Qt::LeftButton | Qt::MiddleButton | Qt::RightButton))
        Repaint();
}

void TVisuGamutForm::GLCadencer1Progress(double DeltaTime)
{
    // With rotation off, ticks still restart the clock in the timer lambda but change nothing.
    if (!ActRotate->isChecked())
        return;
    Scene.Progress(DeltaTime);
    Repaint();
}

void TVisuGamutForm::Opacite1TBChange()
{
    // For example, slider value 13 gives an opacity of 0.52; the solid is rebuilt with it.
    Opacity1 = float(Opacite1TB->value()) * kOpacityPerStep;
    BuildGamutMesh(Profile1, Scene.GLFreeForm1, Opacity1);
    Repaint();
}

void TVisuGamutForm::Opacite2TBChange()
{
    Opacity2 = float(Opacite2TB->value()) * kOpacityPerStep;
    BuildGamutMesh(Profile2.get(), Scene.GLFreeForm2, Opacity2);
    Repaint();
}

void TVisuGamutForm::ActModeFilaire1Execute()
{
    Scene.Wire1 = ActModeFilaire1->isChecked();
    Repaint();
}

void TVisuGamutForm::ActModeFilaire2Execute()
{
    Scene.Wire2 = ActModeFilaire2->isChecked();
    Repaint();
}

void TVisuGamutForm::ActRotateExecute()
{
    Scene.Rotate = ActRotate->isChecked();
    // Restarting drops the part of an interval that came before the toggle.
    clock_.restart();
}

void TVisuGamutForm::BackColorBoxChange()
{
    const int i = BackColorBox->currentIndex();
    // Guards index -1, which means no selection.
    if (i >= 0 && i < int(BackgroundColors().size()))
        Scene.Background = BackgroundColors()[size_t(i)];
    Repaint();
}

void TVisuGamutForm::Fail(const char* Id, const std::string& FileName, const std::string& Why)
{
    // The message text gets %1 replaced by the file name and %2 by the reason; the title is IDS_1.
    std::string text = Replace(siLangGamut.Text(Id), "%1", FileName);
    text = Replace(text, "%2", Why);
    platform::Dialogs().MessageBox(text, siLangGamut.Text("IDS_1"), platform::mkError, platform::mbOK);
}

void TVisuGamutForm::ActOpenExecute()
{
    const std::string file = platform::Dialogs().OpenFileName(
        siLangGamut.Text("IDS_8"), data::SystemFolder,
        {{siLangGamut.Text("IDS_13"), "*.cmp"}, {siLangGamut.Text("IDS_14"), "*.cmr"}});
    if (!file.empty())
        LoadComparisonProfile(file);
}

bool TVisuGamutForm::LoadComparisonProfile(const std::string& FileName)
{
    std::unique_ptr<colour::TCMProfile> profile;
    try {
        std::string ext = std::filesystem::path(FileName).extension().string();
        // The extension is lowercased, so ".CMR" also opens as the reduced kind.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        // A reduced profile holds only the tables; it is read as what it is.
        profile = colour::TCMProfile::OpenProfile(FileName, ext == ".cmr", nullptr);
        if (!profile) {
            // A null result without an exception is reported with the IDS_18 reason.
            Fail("IDS_15", FileName, siLangGamut.Text("IDS_18"));
            return false;
        }
        profile->SelectConverters();
    } catch (const std::exception& e) {
        Fail("IDS_15", FileName, e.what());
        return false;
    }
    // Profile2 is replaced only after a successful read, so a failure leaves the previous profile
    // shown.
    Profile2 = std::move(profile);
    LabeProfCompar->setText(QString::fromStdString(Profile2->GetName()));
    // A profile without a device solid shows none, rather than the last one's.
    if (!BuildGamutMesh(Profile2.get(), Scene.GLFreeForm2, Opacity2))
        Scene.GLFreeForm2.Clear();
    ActModeFilaire2->setEnabled(true);
    Opacite2TB->setEnabled(true);
    Repaint();
    return true;
}

void TVisuGamutForm::ActOpenCLRExecute()
{
    std::string folder;
    // The dialog starts in the folder of the current library file; with none set, the folder is
    // empty.
    if (!data::ColorLibraryFile.empty())
        folder = std::filesystem::path(data::ColorLibraryFile).parent_path().string();
    const std::string file = platform::Dialogs().OpenFileName(siLangGamut.Text("IDS_11"), folder,
                                                              {{siLangGamut.Text("IDS_12"), "*.CLR;*.clr"}});
    if (!file.empty())
        LoadLibraryPoints(file);
}

bool TVisuGamutForm::LoadLibraryPoints(const std::string& FileName)
{
    colour::TColorLibList list;
    try {
        if (!colour::LoadColorLibList(list, FileName)) {
            Fail("IDS_16", FileName, siLangGamut.Text("IDS_19"));
            return false;
        }
    } catch (const std::exception& e) {
        Fail("IDS_16", FileName, e.what());
        return false;
    }
    std::vector<std::array<float, 3>> points;
    points.reserve(list.size());
    // Values a float cannot hold have no place in the scene.
    auto fits = [](long double v) { return std::isfinite(v) && std::fabs(v) <= 1e6L; };
    for (const auto& c : list)
        if (c && fits(c->L) && fits(c->A) && fits(c->B))
            points.push_back({float(c->L), float(c->A), float(c->B)});
    // Replaces all previous points.
    Scene.SetLibraryPoints(std::move(points));
    Repaint();
    return true;
}

// ---- opening ------------------------------------------------------------------------

void ShowGamutViewer(float L, float a, float b, QWidget* Parent)
{
    colour::TCMProfile* printer = data::PrinterProfile;
    if (!printer)
        return;
    std::string why;
    // The probe runs before any form is built, so no GL widget is created where it cannot draw;
    // the reason fills %1 of IDS_17.
    if (!GamutOpenGLProbe(why)) {
        const resources::TMessageTable table("Gamut");
        platform::Dialogs().MessageBox(Replace(table.Text("IDS_17"), "%1", why), table.Text("IDS_1"),
                                       platform::mkWarning, platform::mbOK);
        return;
    }
    // Holds only a form created here, which is freed when this function returns; a form already in
    // VisuGamutForm stays with its owner.
    std::unique_ptr<TVisuGamutForm> owned;
    if (!VisuGamutForm) {
        owned = std::make_unique<TVisuGamutForm>(Parent);
        // Setting the global lets FormClose clear it when this form closes.
        VisuGamutForm = owned.get();
    }
    TVisuGamutForm& form = *VisuGamutForm;
    form.SetProfile(printer);
    form.SetMarker1(L, a, b);
    float L2 = 0, a2 = 0, b2 = 0;
    // The second marker shows what the printer reproduces for the picker's colour.
    printer->ReproducedLab(L, a, b, L2, a2, b2);
    form.SetMarker2(L2, a2, b2);
    form.ShowModal();
}

} // namespace colourtools
