// The painting and colouring tools of the fancy-yarn wizard: their actions and
// editors on the tool bar, the drawing layer's mouse events handed to the
// tool engine, the overlays over the picture and the colour choices.

#include "yarn/fancyf.h"

#include "colourtools/cpicker.h"
#include "data/YarnModel.h"
#include "data/YarnUnit.h"
#include "imageview/ZBasLayer.h"
#include "imageview/ZImage.h"
#include "imageview/ZImageBox.h"
#include "platform/Dialogs.h"
#include "resources/Messages.h"
#include "yarn/MainF.h"

#include <QAction>
#include <QActionGroup>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPixmap>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace yarn {

namespace {

QString ToolText(const char* id) { return QString::fromStdString(resources::MessageText("FancyTools", id)); }

// A colour editor shows its colour ($00BBGGRR) as a swatch beside its caption.
void ShowSwatch(QToolButton* Button, int32_t Color)
{
    QPixmap swatch(16, 16);
    // The colour is read as $00BBGGRR, so the low byte is red: 0x00FF8000 gives red 0x00, green
    // 0x80 and blue 0xFF.
    swatch.fill(QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF));
    Button->setIcon(QIcon(swatch));
}

uint32_t PackLab(const std::array<uint8_t, 3>& Lab)
{
    // Packs the three Lab bytes with Lab[0] in the low byte, so {50, 128, 200} becomes 0x00C88032;
    // PickYarnColour unpacks the picker's result in the same order.
    return uint32_t(Lab[0]) | (uint32_t(Lab[1]) << 8) | (uint32_t(Lab[2]) << 16);
}

} // namespace

void TFancyForm::CreateTools()
{
    struct {
        QAction** Action;
        const char* Name;
        TFancyTool Tool;
    } tools[] = {
        {&ActLimitUp, "ActLimitUp", TFancyTool::LimitUp},
        {&Actlimitdown, "ActLimitDown", TFancyTool::LimitDown},
        {&ActCleanUp, "ActCleanUp", TFancyTool::CleanUp},
        {&ActCleanDown, "ActCleanDown", TFancyTool::CleanDown},
        {&ActCrayon, "ActCrayon", TFancyTool::Crayon},
        {&ActClean, "ActClean", TFancyTool::Clean},
        {&ActPipette, "ActPipette", TFancyTool::Pipette},
        {&ActFil, "ActFil", TFancyTool::Fill},
        {&ActShadowedFill, "ActShadowedFill", TFancyTool::ShadowedFill},
    };
    // Each tool becomes a checkable action in the exclusive ToolGroup and on ToolBar, and its
    // address is written back into the matching member so the rest of the form can reach it.
    for (const auto& t : tools) {
        auto* a = new QAction(ToolText(t.Name), this);
        // The LimitDown action takes the object name "Actlimitdown", the member's spelling, while
        // its text is still looked up under "ActLimitDown".
        a->setObjectName(t.Name == std::string("ActLimitDown") ? "Actlimitdown" : t.Name);
        a->setCheckable(true);
        ToolGroup->addAction(a);
        ToolBar->addAction(a);
        const TFancyTool tool = t.Tool;
        // toggled fires both when a tool is checked and when the group unchecks it, so ToolClick
        // gets both edges and sorts them out.
        connect(a, &QAction::toggled, this, [this, tool](bool on) { ToolClick(tool, on); });
        *t.Action = a;
    }
    // "Selectionner" belongs to the same group: the tools stop while it is on.
    connect(ActSelect, &QAction::toggled, this, [this](bool on) {
        // Only checking "Selectionner" sets the engine's tool; unchecking it leaves Tools.Tool as
        // Select until another tool is checked.
        if (on)
            Tools.Tool = TFancyTool::Select;
    });
    // The switches and editors on a bar of their own under the tools, so that
    // none of them hides behind the bar's overflow button.
    auto* options = new QToolBar(this);
    options->setObjectName("ToolOptionsBar");
    options->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The options bar is inserted just below ToolBar only when the form's layout is a QVBoxLayout;
    // under any other layout it is not placed in a layout.
    if (auto* box = qobject_cast<QVBoxLayout*>(layout()))
        box->insertWidget(box->indexOf(ToolBar) + 1, options);
    ActKeepShadow = options->addAction(ToolText("ActKeepShadow"));
    ActKeepShadow->setObjectName("ActKeepShadow");
    ActKeepShadow->setCheckable(true);
    ActKeepShadow->setChecked(true);
    ActKeepShadows = options->addAction(ToolText("ActKeepShadows"));
    ActKeepShadows->setObjectName("ActKeepShadows");
    ActKeepShadows->setCheckable(true);
    ActKeepShadows->setChecked(false);
    options->addSeparator();

    auto label = [options](const char* id) { options->addWidget(new QLabel(ToolText(id), options)); };
    label("Tolerance");
    ToleranceEdit = new QDoubleSpinBox(options);
    ToleranceEdit->setObjectName("ToleranceEdit");
    ToleranceEdit->setDecimals(0);
    ToleranceEdit->setRange(0, 255);
    ToleranceEdit->setSingleStep(10);
    // Tolerance runs from 0 to 255 in steps of 10 and starts at 20; Pictures reads it again on
    // every mouse event.
    ToleranceEdit->setValue(20);
    options->addWidget(ToleranceEdit);
    label("Taille");
    TailleBrosseEdit = new QDoubleSpinBox(options);
    TailleBrosseEdit->setObjectName("TailleBrosseEdit");
    TailleBrosseEdit->setDecimals(0);
    TailleBrosseEdit->setRange(1, 100);
    // The brush size runs from 1 to 100 and starts at 11.
    TailleBrosseEdit->setValue(11);
    options->addWidget(TailleBrosseEdit);
    // A new size shows at once in the outline under the mouse.
    connect(TailleBrosseEdit, &QDoubleSpinBox::valueChanged, this, [this] {
        Tools.BrushSize = TailleBrosseEdit->value();
        // Called with no rectangle and no pixel change, so the view repaints and the brush outline
        // is drawn again at its new size.
        Z->GetImage()->InvalidateImageRect(false, nullptr);
    });

    auto colourButton = [options](const char* name, const char* id) {
        auto* b = new QToolButton(options);
        b->setObjectName(name);
        b->setText(ToolText(id));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        options->addWidget(b);
        return b;
    };
    FondColor = colourButton("FondColor", "Fond");
    PinceauColor = colourButton("PinceauColor", "Pinceau");
    ColoriserColor = colourButton("ColoriserColor", "Coloriser");
    connect(FondColor, &QToolButton::clicked, this, [this] { FondClick(); });
    connect(PinceauColor, &QToolButton::clicked, this, [this] { PinceauClick(); });
    connect(ColoriserColor, &QToolButton::clicked, this, [this] { ColoriserClick(); });

    label("Luminosite");
    IntensiteTB = new QSlider(Qt::Horizontal, options);
    IntensiteTB->setObjectName("IntensiteTB");
    // A lightness offset from -255 to 255; moving the slider only records the value, and the yarn
    // is recoloured when the slider is released.
    IntensiteTB->setRange(-255, 255);
    IntensiteTB->setValue(0);
    IntensiteTB->setMinimumWidth(120);
    IntensiteTB->setToolTip("0");
    options->addWidget(IntensiteTB);
    LuminositeVal = new QLabel("0", options);
    LuminositeVal->setObjectName("LuminositeVal");
    LuminositeVal->setMinimumWidth(32);
    options->addWidget(LuminositeVal);
    connect(IntensiteTB, &QSlider::valueChanged, this, [this](int v) { IntensiteTBChange(v); });
    connect(IntensiteTB, &QSlider::sliderReleased, this, [this] { IntensiteTBRelease(); });

    // White background and black brush, both in $00BBGGRR.
    Tools.FondColor = 0x00FFFFFF;
    Tools.PinceauColor = 0;
    // The engine brackets its edits with these callbacks, so its strokes go into the form's undo
    // ring.
    Tools.SaveUndoState = [this] { SaveUndoState(); };
    Tools.SaveRedoState = [this] { SaveRedoState(); };
    Tools.InvalidateImageRect = [this](const imaging::TRect& R, bool PixelsChanged) {
        // One pixel more all round: the outline's pen reaches past the rectangle.
        const imaging::TRect r{R.Left - 1, R.Top - 1, R.Right + 2, R.Bottom + 2};
        Z->GetImage()->InvalidateImageRect(PixelsChanged, &r);
    };
    Tools.RepaintOverlays = [this] { Z->GetImage()->InvalidateImageRect(false, nullptr); };

    CrayonLayer->OnMouseDown = [this](QObject*, platform::TMouseButton B, platform::TShiftState S, double X,
                                      double Y) { CrayonLayerMouseDown(B, S, X, Y); };
    CrayonLayer->OnMouseMove = [this](QObject*, platform::TShiftState S, double X, double Y) {
        CrayonLayerMouseMove(S, X, Y);
    };
    CrayonLayer->OnMouseUp = [this](QObject*, platform::TMouseButton B, platform::TShiftState S, double X,
                                    double Y) { CrayonLayerMouseUp(B, S, X, Y); };
    // The overlays are drawn from the image control's background paint hook, so they are drawn
    // again on every repaint.
    Z->GetImage()->OnPaintBackground = [this](QObject*) { PaintToolOverlays(); };

    ShowSwatch(FondColor, Tools.FondColor);
    ShowSwatch(PinceauColor, Tools.PinceauColor);
    ShowSwatch(ColoriserColor, LabToWindowsColor(PickerLab, YarnDisplayProfile));
    UpdateToolCommands();
}

void TFancyForm::UpdateToolCommands()
{
    // Returns when the tools have not been created yet, because ActKeepShadows is still null then.
    if (!ActKeepShadows)
        return;
    // The shaded-brush switch is enabled according to the grey skeleton, as the engine judges it
    // from ShadeReference, which may be null.
    const bool skeleton = TFancyToolEngine::KeepShadowsEnabled(ShadeReference.get());
    ActKeepShadows->setEnabled(skeleton);
}

void TFancyForm::ToolClick(TFancyTool Tool, bool Checked)
{
    // Because of the check on the current tool, an uncheck that arrives after another tool was
    // checked does not reset the tool to None, whatever order the group sends its toggles in.
    if (Checked)
        Tools.Tool = Tool;
    else if (Tools.Tool == Tool)
        Tools.Tool = TFancyTool::None;
    if (Checked && Tool == TFancyTool::ShadowedFill)
        PrepareFillReference(WorkPicture.get(), FillReference, FillBaseGrey);
    // The drawing layer is made active on every toggle, including an uncheck.
    CrayonLayer->SetActive(true);
    Z->GetImage()->InvalidateImageRect(false, nullptr);
}

namespace {

// The window's state handed to the engine for one event.
TFancyToolPictures Pictures(TFancyForm& F)
{
    // Holds the pictures' pointers only, so it must not outlive the event. Building it also copies
    // the current picker colour, profile, editors, slider and switches into the engine, so each
    // mouse event works with the settings shown at that moment.
    TFancyToolPictures p;
    p.WorkPicture = F.WorkPicture.get();
    p.ShadeReference = F.ShadeReference.get();
    p.FillReference = F.FillReference.get();
    p.ShownPicture = F.Z->GetImage()->Bitmap();
    p.BaseGrey = F.BaseGrey;
    p.FillBaseGrey = F.FillBaseGrey;
    F.Tools.Lab = PickerLab;
    F.Tools.Profile = YarnDisplayProfile;
    F.Tools.Tolerance = F.ToleranceEdit->value();
    F.Tools.BrushSize = F.TailleBrosseEdit->value();
    F.Tools.LightnessOffset = F.IntensiteTB->value();
    F.Tools.KeepShadow = F.ActKeepShadow->isChecked();
    F.Tools.KeepShadowsChecked = F.ActKeepShadows->isChecked();
    return p;
}

// The window's copies of the stroke state follow the engine.
void KeepStrokeState(TFancyForm& F)
{
    // PaintToolOverlays tests CursorRow, so the window's copies have to be refreshed after each
    // event for the cursor row to follow the mouse.
    F.CursorRow = F.Tools.CursorRow;
    F.LastCleanColumn = F.Tools.LastCleanColumn;
    F.BrushLeft = F.Tools.BrushRectangle.Left;
    F.BrushTop = F.Tools.BrushRectangle.Top;
    F.BrushRight = F.Tools.BrushRectangle.Right;
    F.BrushBottom = F.Tools.BrushRectangle.Bottom;
}

} // namespace

void TFancyForm::CrayonLayerMouseDown(platform::TMouseButton Button, platform::TShiftState Shift, double X, double Y)
{
    // The brush colour is remembered before the press so its swatch is redrawn only when the
    // engine changed that colour during the press.
    const int32_t pinceau = Tools.PinceauColor;
    Tools.MouseDown(Pictures(*this), Button, Shift, X, Y);
    KeepStrokeState(*this);
    if (Tools.PinceauColor != pinceau)
        ShowSwatch(PinceauColor, Tools.PinceauColor);
}

void TFancyForm::CrayonLayerMouseMove(platform::TShiftState Shift, double X, double Y)
{
    Tools.MouseMove(Pictures(*this), Shift, X, Y);
    KeepStrokeState(*this);
}

void TFancyForm::CrayonLayerMouseUp(platform::TMouseButton Button, platform::TShiftState Shift, double X, double Y)
{
    Tools.MouseUp(Pictures(*this), Button, Shift, X, Y);
    KeepStrokeState(*this);
}

void TFancyForm::PaintToolOverlays()
{
    imageview::TZBitmapControl* image = Z->GetImage();
    const imaging::TZBitmap* shown = image->Bitmap();
    // With no picture shown there is nothing to draw over, so no overlay is drawn.
    if (!shown || !shown->HasImage())
        return;
    platform::TCanvas* c = image->GetCanvas();
    if (!c)
        return;
    const double w = shown->Width();
    c->Brush.Style = platform::bsClear;
    c->Pen.Width = 1;
    c->Pen.Color = platform::clRed;
    // The two core limit rows are drawn in red through the middle of the pixel row, at row + 0.5,
    // across the picture's whole width.
    for (int32_t row : {CoreLimitUp, CoreLimitDown}) {
        image->MoveTo(0, row + 0.5);
        image->LineTo(w, row + 0.5);
    }
    // The yellow cursor row is drawn only while the drawing layer is active and the row lies
    // inside the picture.
    if (CrayonLayer->Active() && CursorRow >= 0 && CursorRow < shown->Height()) {
        c->Pen.Color = platform::clYellow;
        image->MoveTo(0, CursorRow + 0.5);
        image->LineTo(w, CursorRow + 0.5);
    }
    const imaging::TRect& r = Tools.BrushRectangle;
    // Right below Left means there is no brush outline; the ellipse's far edges take +1, so a
    // rectangle {5, 5, 15, 15} is drawn from 5 to 16.
    if (Tools.IsBrush() && r.Right >= r.Left) {
        c->Pen.Color = platform::clRed;
        image->Ellipse(r.Left, r.Top, r.Right + 1, r.Bottom + 1);
    }
}

// ---- colours ------------------------------------------------------------------------------

namespace {

// The colour picker on PickerLab; on OK PickerLab holds the chosen colour.
bool PickYarnColour(QWidget* Parent)
{
    uint32_t lab = PackLab(PickerLab);
    std::string name = PickerColorName;
    // A ChooseYarnColor hook, when one is set, takes the place of the colourtools picker. On
    // cancel, PickerLab and PickerColorName are left as they were.
    const bool chosen = ChooseYarnColor ? ChooseYarnColor(lab, name) : colourtools::PickColor(Parent, lab, name);
    if (!chosen)
        return false;
    PickerLab = {uint8_t(lab), uint8_t(lab >> 8), uint8_t(lab >> 16)};
    PickerColorName = name;
    return true;
}

} // namespace

bool TFancyForm::ColoriserClick()
{
    // Step 1: the first time, the yarn turns grey and its skeleton is kept;
    // it stays grey even when the picker is cancelled.
    if (BaseGrey == 0) {
        if (!IsFancyPicture(WorkPicture.get()))
            return false;
        if (!ShadeReference)
            ShadeReference = std::make_unique<imaging::TZDataBitMap>();
        // Fills ShadeReference with the grey skeleton and sets BaseGrey; on failure nothing is
        // recoloured.
        if (!BeginColouring(WorkPicture.get(), *ShadeReference, BaseGrey))
            return false;
        ShowWorkPicture();
        // A skeleton now exists, so the shaded-brush switch may become enabled.
        UpdateToolCommands();
    }
    // Step 2: the colour.
    if (!PickYarnColour(this))
        return false;
    // Step 3: the whole yarn recoloured.
    if (WorkPicture && ShadeReference)
        RecolourYarn(*WorkPicture, *ShadeReference, PickerLab, BaseGrey, IntensiteTB->value(), YarnDisplayProfile);
    ShowWorkPicture();
    ShowSwatch(ColoriserColor, LabToWindowsColor(PickerLab, YarnDisplayProfile));
    return true;
}

bool TFancyForm::PinceauClick()
{
    if (!PickYarnColour(this))
        return false;
    // The brush gets the picked Lab colour converted to $00BBGGRR through the display profile; the
    // colouring swatch follows as well, because both use the shared PickerLab.
    Tools.PinceauColor = LabToWindowsColor(PickerLab, YarnDisplayProfile);
    ShowSwatch(PinceauColor, Tools.PinceauColor);
    ShowSwatch(ColoriserColor, LabToWindowsColor(PickerLab, YarnDisplayProfile));
    return true;
}

bool TFancyForm::FondClick()
{
    uint32_t chosen = 0;
    if (!platform::Dialogs().ChooseColor(uint32_t(Tools.FondColor), chosen))
        return false;
    // Only the low 24 bits are kept, which gives the form $00BBGGRR.
    Tools.FondColor = int32_t(chosen & 0xFFFFFF);
    ShowSwatch(FondColor, Tools.FondColor);
    if (WorkPicture) {
        // The new background colour is written into the picture at once, not only into the brush
        // settings.
        SetBackgroundColor(*WorkPicture, Tools.FondColor);
        ShowWorkPicture();
    }
    return true;
}

void TFancyForm::IntensiteTBChange(int Position)
{
    // Only the label, the tooltip and the engine's offset change while the slider moves;
    // recolouring waits for the release.
    LuminositeVal->setText(QString::number(Position));
    IntensiteTB->setToolTip(QString::number(Position));
    Tools.LightnessOffset = Position;
}

void TFancyForm::IntensiteTBRelease()
{
    // The skeleton's shading kept for the brush freezes the slider.
    if ((ActKeepShadows->isEnabled() && ActKeepShadows->isChecked()) || BaseGrey == 0)
        return;
    if (!WorkPicture || !ShadeReference)
        return;
    RecolourYarn(*WorkPicture, *ShadeReference, PickerLab, BaseGrey, IntensiteTB->value(), YarnDisplayProfile);
    ShowWorkPicture();
}

} // namespace yarn
