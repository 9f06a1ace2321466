/*
 * Runs a modal dialog for a Lab colour correction. The wanted (origin) and printed (found) L*a*b*
 * values are typed in or measured with the instrument chosen in SpectroRG, DeltaEBtn shows their
 * CIEDE2000 difference, and OK computes ColorCorrection from both colours and the three
 * coefficients. The file-level globals carry the six values between openings: FormCreate loads
 * them into the edits, and FormClose, reached through done on every close, stores them back. The
 * instrument is connected on the first measure or calibrate, and the driver is freed when the
 * instrument choice changes, on close and on destruction.
 */
#include "colourtools/ADjustF.h"

#include "colourtools/FormParts.h"
#include "colourtools/SpectroDrivers.h"
#include "data/DataModule.h"
#include "data/Instruments.h"
#include "imageview/TntFloatSpinEdit.h"
#include "platform/Dialogs.h"
#include "resources/Messages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace colourtools {

// Shared by every dialog instance; ColorCorrection is written only by OK, and the six values by
// FormClose on any close.
colour::TLabCorrection ColorCorrection;
float AdjustWantedL = 0, AdjustWantedA = 0, AdjustWantedB = 0;
float AdjustPrintedL = 0, AdjustPrintedA = 0, AdjustPrintedB = 0;

// The dialog's run step as a replaceable function; the default shows the dialog modally with exec.
std::function<int(TADjustForm&)> ADjustFormExec = [](TADjustForm& f) { return f.exec(); };

namespace {

std::string Text(const char* id) { return resources::MessageText(AdjustMessageTable, id); }
QString QText(const char* id) { return QString::fromStdString(Text(id)); }

void Message(const std::string& text)
{
    platform::Dialogs().MessageBox(text, "Vexo-Yarn", platform::mkWarning, platform::mbOK);
}

// Rounds and clamps to a byte; for example, 255.6 gives 255 and -3 gives 0.
uint8_t Byte(double v) { return uint8_t(std::clamp(std::nearbyint(v), 0.0, 255.0)); }

QFrame* NewPanel(QWidget* parent, const char* name)
{
    auto* p = new QFrame(parent);
    p->setObjectName(name);
    p->setFrameShape(QFrame::Panel);
    p->setFrameShadow(QFrame::Sunken);
    p->setMinimumSize(64, 48);
    // Needed for the palette colour set in ShowPanelColor to be painted.
    p->setAutoFillBackground(true);
    return p;
}

} // namespace

TADjustForm::TADjustForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName("ADjustForm");
    setModal(true);
    auto* main = new QVBoxLayout(this);

    // Builds one colour group: the L* (0..100), a* and b* (-128..128) edits in rows 0-2, the
    // colour panel over rows 0-1 of column 2, and the measure button below it.
    auto ColourGroup = [&](QGroupBox*& group, const char* name, yarn::TTNTFloatSpinEdit*& L,
                           yarn::TTNTFloatSpinEdit*& A, yarn::TTNTFloatSpinEdit*& B, const char* nl, const char* na,
                           const char* nb, QFrame*& panel, const char* np, QPushButton*& button, const char* nbtn) {
        group = new QGroupBox(this);
        group->setObjectName(name);
        auto* g = new QGridLayout(group);
        L = NewFloatEdit(group, nl, 0, 100, 0.1, 0);
        A = NewFloatEdit(group, na, -128, 128, 0.1, 0);
        B = NewFloatEdit(group, nb, -128, 128, 0.1, 0);
        const char* labels[] = {"L*", "a*", "b*"};
        yarn::TTNTFloatSpinEdit* edits[] = {L, A, B};
        for (int i = 0; i < 3; ++i) {
            g->addWidget(new QLabel(labels[i], group), i, 0);
            g->addWidget(edits[i], i, 1);
        }
        panel = NewPanel(group, np);
        g->addWidget(panel, 0, 2, 2, 1);
        button = new QPushButton(group);
        button->setObjectName(nbtn);
        g->addWidget(button, 2, 2);
    };
    auto* colours = new QHBoxLayout;
    ColourGroup(OriginGroup, "OriginGroup", LOrigin, AOrigin, BOrigin, "LOrigin", "AOrigin", "BOrigin", PanelOrigin,
                "PanelOrigin", MesureOriginBtn, "MesureOriginBtn");
    ColourGroup(FoundGroup, "FoundGroup", LFound, AFound, BFound, "LFound", "AFound", "BFound", PanelFound,
                "PanelFound", MesureFoundBtn, "MesureFoundBtn");
    colours->addWidget(OriginGroup);
    colours->addWidget(FoundGroup);
    main->addLayout(colours);

    CoeffGroup = new QGroupBox(this);
    CoeffGroup->setObjectName("CoeffGroup");
    auto* cg = new QHBoxLayout(CoeffGroup);
    // The coefficients range over 0..100 and start at 1.0.
    CoeffL = NewFloatEdit(CoeffGroup, "CoeffL", 0, 100, 0.1, 1.0);
    Coeffa = NewFloatEdit(CoeffGroup, "Coeffa", 0, 100, 0.1, 1.0);
    Coeffb = NewFloatEdit(CoeffGroup, "Coeffb", 0, 100, 0.1, 1.0);
    const char* labels[] = {"L", "a", "b"};
    yarn::TTNTFloatSpinEdit* coeffs[] = {CoeffL, Coeffa, Coeffb};
    for (int i = 0; i < 3; ++i) {
        cg->addWidget(new QLabel(labels[i], CoeffGroup));
        cg->addWidget(coeffs[i]);
    }
    PropCB = new QCheckBox(CoeffGroup);
    PropCB->setObjectName("PropCB");
    // Checked by default, so editing one coefficient copies it to the other two through
    // CopyCoefficient.
    PropCB->setChecked(true);
    cg->addWidget(PropCB);
    main->addWidget(CoeffGroup);

    auto* tools = new QHBoxLayout;
    SpectroRG = new QGroupBox(this);
    SpectroRG->setObjectName("SpectroRG");
    auto* rg = new QHBoxLayout(SpectroRG);
    SpectroRGItems = new QButtonGroup(this);
    // The button ids 0 and 1 are what SpectroItem passes to the driver functions; SetTexts gives
    // them their instrument captions.
    for (int i = 0; i < 2; ++i) {
        auto* b = new QRadioButton(SpectroRG);
        b->setObjectName(QString("SpectroRG%1").arg(i));
        rg->addWidget(b);
        SpectroRGItems->addButton(b, i);
        items_.push_back(b);
    }
    // One button starts checked, so checkedId gives a valid id from the start.
    items_[0]->setChecked(true);
    tools->addWidget(SpectroRG, 1);
    CalibBtn = new QPushButton(this);
    CalibBtn->setObjectName("CalibBtn");
    tools->addWidget(CalibBtn);
    DeltaEBtn = new QPushButton(this);
    DeltaEBtn->setObjectName("DeltaEBtn");
    tools->addWidget(DeltaEBtn);
    DeltaELabel = new QLabel(this);
    DeltaELabel->setObjectName("DeltaELabel");
    // Reserves the width of the longest expected result so the fixed-size dialog does not resize
    // when DeltaE is shown.
    DeltaELabel->setMinimumWidth(fontMetrics().horizontalAdvance("DelatE 2000 : 88.8888888888888"));
    tools->addWidget(DeltaELabel);
    main->addLayout(tools);

    AddOkCancelRow(this, main, okbtn, CancelButton);
    main->setSizeConstraint(QLayout::SetFixedSize);

    QObject::connect(SpectroRGItems, &QButtonGroup::idClicked, this, [this](int) { SpectroRGClick(); });
    QObject::connect(MesureOriginBtn, &QPushButton::clicked, this, [this] { MesureOriginBtnClick(); });
    QObject::connect(MesureFoundBtn, &QPushButton::clicked, this, [this] { MesureFoundBtnClick(); });
    QObject::connect(CalibBtn, &QPushButton::clicked, this, [this] { CalibBtnClick(); });
    QObject::connect(DeltaEBtn, &QPushButton::clicked, this, [this] { DeltaEBtnClick(); });
    QObject::connect(okbtn, &QPushButton::clicked, this, [this] { okbtnClick(); });
    QObject::connect(CoeffL, &QLineEdit::textChanged, this, [this] { CoeffLChange(); });
    QObject::connect(Coeffa, &QLineEdit::textChanged, this, [this] { CoeffaChange(); });
    QObject::connect(Coeffb, &QLineEdit::textChanged, this, [this] { CoeffbChange(); });

    SetTexts();
    // Texts are reapplied on each language change; the listener is removed in the destructor.
    languageListener_ = resources::AddLanguageListener([this](int) { SetTexts(); });
    // Loads the values saved by the previous dialog.
    FormCreate();
}

TADjustForm::~TADjustForm()
{
    resources::RemoveLanguageListener(languageListener_);
    FreeSpectroDriver(Spectro);
}

void TADjustForm::SetTexts()
{
    setWindowTitle(QText("IDS_10"));
    OriginGroup->setTitle(QText("IDS_11"));
    FoundGroup->setTitle(QText("IDS_12"));
    MesureOriginBtn->setText(QText("IDS_13"));
    MesureFoundBtn->setText(QText("IDS_13"));
    CoeffGroup->setTitle(QText("IDS_14"));
    PropCB->setText(QText("IDS_15"));
    SpectroRG->setTitle(QText("IDS_16"));
    items_[0]->setText(QString::fromStdString(data::InstrumentCaption("Eye One")));
    items_[1]->setText(QString::fromStdString(data::InstrumentCaption("Spectrocam")));
    CalibBtn->setText(QText("IDS_17"));
    CalibBtn->setToolTip(QText("IDS_18"));
    DeltaEBtn->setText("DeltaE");
    DeltaEBtn->setToolTip(QText("IDS_19"));
    okbtn->setText(QText("IDS_20"));
    CancelButton->setText(QText("IDS_21"));
}

void TADjustForm::FormCreate()
{
    SpectroConnected = false;
    LOrigin->SetValue(AdjustWantedL);
    AOrigin->SetValue(AdjustWantedA);
    BOrigin->SetValue(AdjustWantedB);
    LFound->SetValue(AdjustPrintedL);
    AFound->SetValue(AdjustPrintedA);
    BFound->SetValue(AdjustPrintedB);
}

void TADjustForm::FormClose()
{
    // Runs once per dialog, so a second done changes nothing.
    if (closed_)
        return;
    closed_ = true;
    FreeSpectroDriver(Spectro);
    SpectroConnected = false;
    // The values are stored whether the dialog was accepted or cancelled.
    AdjustWantedL = float(LOrigin->Value());
    AdjustWantedA = float(AOrigin->Value());
    AdjustWantedB = float(BOrigin->Value());
    AdjustPrintedL = float(LFound->Value());
    AdjustPrintedA = float(AFound->Value());
    AdjustPrintedB = float(BFound->Value());
}

// accept, reject and the close button all end here, so FormClose runs on every way out.
void TADjustForm::done(int Result)
{
    FormClose();
    QDialog::done(Result);
}

// -1 only when no button is checked.
int TADjustForm::SpectroItem() const { return SpectroRGItems->checkedId(); }

// A new instrument choice drops the driver and the connection; the next measure or calibrate
// reconnects.
void TADjustForm::SpectroRGClick()
{
    SpectroConnected = false;
    FreeSpectroDriver(Spectro);
}

bool TADjustForm::CreateSpectroDriver()
{
    FreeSpectroDriver(Spectro);
    std::string error;
    // The error text is discarded; callers learn only whether a driver was created.
    Spectro = colourtools::CreateSpectroDriver(SpectroItem(), this, error);
    return Spectro != nullptr;
}

bool TADjustForm::ConnectSpectro()
{
    std::string reason;
    // On failure, the IDS_0 message is shown combined with the driver's reason.
    const bool ok = colourtools::ConnectSpectro(Spectro, SpectroItem(), this, reason);
    if (!ok)
        Message(WithReason(Text("IDS_0"), reason));
    return ok;
}

bool TADjustForm::EnsureConnected()
{
    // Connects only while not connected; a failed attempt leaves SpectroConnected false, so the
    // next click tries again.
    if (!SpectroConnected)
        SpectroConnected = ConnectSpectro();
    return SpectroConnected;
}

void TADjustForm::ShowPanelColor(QFrame* Panel, float L, float A, float B)
{
    QPalette p = Panel->palette();
    if (data::DisplayProfile) {
        uint8_t r = 0, g = 0, b = 0;
        // L* (0..100) is scaled to 0..255, and a* and b* are offset by 128 into bytes. Example: L*
        // 40, a* -20 and b* 10 give 102, 108 and 138. Without a display profile, the palette is
        // reapplied unchanged.
        data::DisplayProfile->LabBytesToRGB(Byte(L * 2.55), Byte(A + 128.0), Byte(B + 128.0), r, g, b);
        p.setColor(QPalette::Window, QColor(r, g, b));
    }
    Panel->setPalette(p);
}

void TADjustForm::Measure(yarn::TTNTFloatSpinEdit* L, yarn::TTNTFloatSpinEdit* A, yarn::TTNTFloatSpinEdit* B,
                          QFrame* Panel)
{
    if (!EnsureConnected())
        return;
    float l = 0, a = 0, b = 0;
    // The edits and panel change only when the measurement succeeds.
    if (!Spectro->MeasureLab(l, a, b)) {
        Message(Text("IDS_1"));
        return;
    }
    L->SetValue(l);
    A->SetValue(a);
    B->SetValue(b);
    ShowPanelColor(Panel, l, a, b);
}

void TADjustForm::MesureOriginBtnClick() { Measure(LOrigin, AOrigin, BOrigin, PanelOrigin); }
void TADjustForm::MesureFoundBtnClick() { Measure(LFound, AFound, BFound, PanelFound); }

void TADjustForm::CalibBtnClick()
{
    if (!EnsureConnected())
        return;
    if (!Spectro->CalibrateWhite())
        Message(Text("IDS_3"));
}

void TADjustForm::DeltaEBtnClick()
{
    // CIEDE2000 of origin against found, with unit weights.
    const float d = colour::TCMProfile::DeltaE2000(LOrigin->Value(), AOrigin->Value(), BOrigin->Value(),
                                                   LFound->Value(), AFound->Value(), BFound->Value(), 1.0, 1.0, 1.0);
    DeltaELabel->setText(QString::fromStdString("DelatE 2000 : " + yarn::FormatGeneral(d)));
}

void TADjustForm::CopyCoefficient(yarn::TTNTFloatSpinEdit* From)
{
    // copying_ stops recursion: setText on the other edits fires their textChanged, which calls
    // back here. The text is copied, not the value.
    if (copying_ || !PropCB->isChecked())
        return;
    copying_ = true;
    for (yarn::TTNTFloatSpinEdit* e : {CoeffL, Coeffa, Coeffb})
        if (e != From)
            e->setText(From->text());
    copying_ = false;
}

void TADjustForm::CoeffLChange() { CopyCoefficient(CoeffL); }
void TADjustForm::CoeffaChange() { CopyCoefficient(Coeffa); }
void TADjustForm::CoeffbChange() { CopyCoefficient(Coeffb); }

void TADjustForm::okbtnClick()
{
    // A value typed and not yet confirmed counts as shown, kept to its range;
    // confirming one coefficient does not copy it over the others.
    copying_ = true;
    for (yarn::TTNTFloatSpinEdit* e : {LOrigin, AOrigin, BOrigin, LFound, AFound, BFound, CoeffL, Coeffa, Coeffb})
        e->SetValue(e->Value());
    copying_ = false;
    // The correction goes into the shared ColorCorrection; accept then reaches done and FormClose,
    // which store the six values.
    colour::TCMProfile::ComputeLabCorrection(ColorCorrection, float(LOrigin->Value()), float(AOrigin->Value()),
                                             float(BOrigin->Value()), float(LFound->Value()),
                                             float(AFound->Value()), float(BFound->Value()), float(CoeffL->Value()),
                                             float(Coeffa->Value()), float(Coeffb->Value()));
    accept();
}

} // namespace colourtools
