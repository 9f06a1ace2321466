// The picker's measuring tab: a sample measured with a spectrophotometer
// (once, as an averaged series, or at every press of the instrument's button),
// or the values a DataColor SF600 displays, typed and mapped onto the
// Eye-One's scale through the conversion file of the system folder.

#include "colour/CMProfile.h"
#include "colour/CMProfile_colorimetry.h"
#include "colour/EyeOne.h"
#include "colour/TripletInterp.h"
#include "colourtools/ConversionFile.h"
#include "colourtools/DataColorF.h"
#include "colourtools/PickerWidgets.h"
#include "colourtools/SpectroDrivers.h"
#include "colourtools/cpicker.h"
#include "data/DataModule.h"
#include "data/Instruments.h"
#include "imageview/TntFloatSpinEdit.h"
#include "platform/Dialogs.h"
#include "resources/Messages.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

namespace colourtools {

namespace {

// Both overloads end in one warning box with only an OK button.
void Message(const std::string& Text)
{
    platform::Dialogs().MessageBox(Text, "Vexo-Yarn", platform::mkWarning, platform::mbOK);
}
void Message(const QString& Text) { Message(Text.toStdString()); }

// The instruments' names; the driven ones say when they are simulated.
QString InstrumentName(int Item)
{
    // The Eye-One and the Spectrocam take their captions from data::InstrumentCaption; any other
    // id, siDataColor included, is named as the typed-entry instrument.
    switch (Item) {
    case siEyeOne:
        return QString::fromStdString(data::InstrumentCaption("Eye One"));
    case siSpectroCam:
        return QString::fromStdString(data::InstrumentCaption("Spectrocam"));
    default:
        return "DataColor SF600";
    }
}

} // namespace

// Each radio button's id in SpectroRGItems is its instrument constant, so checkedId, read by
// SpectroItem, gives the instrument directly. Texts are set only after every widget exists,
// because SetMeasureTexts touches each of them. ActAutomeasureUpdate then leaves automatic
// measuring disabled, since no driver is connected yet.
void TCPickerForm::BuildMeasureTab()
{
    QWidget* tab = TabMeasure;
    SpectroRG = new QGroupBox(tab);
    SpectroRG->setObjectName("SpectroRG");
    SpectroRGItems = new QButtonGroup(this);
    auto* items = new QHBoxLayout(SpectroRG);
    // The ids from siEyeOne to siDataColor must be contiguous for this loop to create one button
    // per instrument.
    for (int i = siEyeOne; i <= siDataColor; ++i) {
        auto* b = new QRadioButton(InstrumentName(i), SpectroRG);
        b->setObjectName(QString("SpectroRG%1").arg(i));
        SpectroRGItems->addButton(b, i);
        items->addWidget(b, 1);
    }
    // Checking a button here means SpectroItem never returns -1 before the user's first choice.
    SpectroRGItems->button(siEyeOne)->setChecked(true);

    auto newButton = [tab](const char* name) {
        auto* b = new QPushButton(tab);
        b->setObjectName(name);
        return b;
    };
    CalibBtn = newButton("CalibBtn");
    MesureBtn = newButton("MesureBtn");
    ValidBtn = newButton("ValidBtn");
    ResetBtn = newButton("ResetBtn");
    // The action's checked state is the loop's on/off switch that ActAutomeasureExecute reads.
    ActAutomeasure = new QAction(this);
    ActAutomeasure->setObjectName("ActAutomeasure");
    ActAutomeasure->setCheckable(true);
    AutomeasureBtn = new QToolButton(tab);
    AutomeasureBtn->setObjectName("AutomeasureBtn");
    AutomeasureBtn->setDefaultAction(ActAutomeasure);
    AutomeasureBtn->setToolButtonStyle(Qt::ToolButtonTextOnly);
    MultipleCB = new QCheckBox(tab);
    MultipleCB->setObjectName("MultipleCB");
    CB_YarnMeasure = new QCheckBox(tab);
    CB_YarnMeasure->setObjectName("CB_YarnMeasure");
    LabelLab = new QLabel(tab);
    LabelLab->setObjectName("LabelLab");
    LabelLab->setTextInteractionFlags(Qt::TextSelectableByMouse);
    CounterLabel = new QLabel(tab);
    CounterLabel->setObjectName("CounterLabel");
    Panel5 = new TColorPanel(tab);
    Panel5->setObjectName("Panel5");
    Panel5->setMinimumSize(130, 60);
    OutofGamutImageSpectro = new QLabel(tab);
    OutofGamutImageSpectro->setObjectName("OutofGamutImageSpectro");
    OutofGamutImageSpectro->setPixmap(GamutImage(1));
    OutofGamutImageSpectro->setFixedSize(GamutImage(1).size());
    // AddMeasurement shows the mark only when the printer profile cannot reproduce the series
    // mean.
    OutofGamutImageSpectro->hide();

    auto* buttons = new QGridLayout;
    buttons->addWidget(CalibBtn, 0, 0);
    buttons->addWidget(MesureBtn, 0, 1);
    buttons->addWidget(AutomeasureBtn, 0, 2);
    buttons->addWidget(ValidBtn, 1, 1);
    buttons->addWidget(ResetBtn, 1, 2);
    AutomeasureBtn->setSizePolicy(MesureBtn->sizePolicy());
    buttons->setColumnStretch(3, 1);
    auto* checks = new QHBoxLayout;
    checks->addWidget(MultipleCB);
    checks->addWidget(CB_YarnMeasure);
    checks->addStretch();
    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(Panel5);
    colourRow->addWidget(OutofGamutImageSpectro, 0, Qt::AlignTop);
    colourRow->addSpacing(12);
    colourRow->addWidget(CounterLabel, 0, Qt::AlignTop);
    colourRow->addStretch();
    auto* v = new QVBoxLayout(tab);
    v->addWidget(SpectroRG);
    v->addLayout(buttons);
    v->addLayout(checks);
    v->addWidget(LabelLab);
    v->addLayout(colourRow);
    v->addStretch();

    // The clicked id is ignored: SpectroRGClick reads the instrument back through SpectroItem.
    QObject::connect(SpectroRGItems, &QButtonGroup::idClicked, this, [this](int) { SpectroRGClick(); });
    QObject::connect(CalibBtn, &QPushButton::clicked, this, [this] { CalibBtnClick(); });
    QObject::connect(MesureBtn, &QPushButton::clicked, this, [this] { MesureBtnClick(); });
    QObject::connect(ValidBtn, &QPushButton::clicked, this, [this] { ValidBtnClick(); });
    QObject::connect(ResetBtn, &QPushButton::clicked, this, [this] { ResetBtnClick(); });
    QObject::connect(ActAutomeasure, &QAction::triggered, this, [this] { ActAutomeasureExecute(); });
    SetMeasureTexts();
    ActAutomeasureUpdate();
}

void TCPickerForm::SetMeasureTexts()
{
    SpectroRG->setTitle(Text("SPECTRO_RG"));
    CalibBtn->setText(Text("CALIB_BTN"));
    MesureBtn->setText(Text("MESURE_BTN"));
    ActAutomeasure->setText(Text("AUTOMEASURE"));
    ValidBtn->setText(Text("VALID_BTN"));
    ResetBtn->setText(Text("RESET_BTN"));
    MultipleCB->setText(Text("MULTIPLE_CB"));
    CB_YarnMeasure->setText(Text("YARN_MEASURE_CB"));
    OutofGamutImageSpectro->setToolTip(Text("OUT_OF_GAMUT"));
}

// ---- the conversion file ----------------------------------------------------------------------

void TCPickerForm::LoadDataColorConversion()
{
    // State is cleared first, so a missing folder or file leaves DataColor entry unavailable
    // instead of keeping an earlier mapping.
    DataColorAvailable = false;
    DataColorMapping.reset();
    const std::filesystem::path file = std::filesystem::path(data::SystemFolder) / ConversionFileName;
    std::error_code ec;
    // The error_code overload does not throw; a file-system error counts as no file.
    if (data::SystemFolder.empty() || !std::filesystem::is_regular_file(file, ec))
        return;
    LoadConversionFile(file.string());
}

bool TCPickerForm::LoadConversionFile(const std::string& FileName)
{
    // The mapping is read into a fresh object and moved in only on success, so a file that half
    // reads never becomes the active mapping.
    auto mapping = std::make_unique<colour::TInterpTriplNonLinearCtrlPts>();
    const std::string error = colourtools::LoadConversionFile(FileName, *mapping);
    if (!error.empty()) {
        // A file that does not read gives no mapping at all: DataColor entry
        // then says so rather than passing the values through unconverted.
        DataColorAvailable = false;
        DataColorMapping.reset();
        platform::Dialogs().MessageBox(error, "Vexo-Yarn", platform::mkError, platform::mbOK);
        return false;
    }
    DataColorMapping = std::move(mapping);
    DataColorAvailable = true;
    return true;
}

// ---- the instrument ------------------------------------------------------------------------------

int TCPickerForm::SpectroItem() const { return SpectroRGItems->checkedId(); }

// Changing the instrument stops any loop and drops the driver and the connection; the next measure
// or calibration reconnects. Calibration is disabled for DataColor because its values are typed.
void TCPickerForm::SpectroRGClick()
{
    StopMeasureLoop();
    SpectroConnected = false;
    FreeSpectroDriver(Spectro);
    CalibBtn->setEnabled(SpectroItem() != siDataColor);
    ActAutomeasureUpdate();
}

bool TCPickerForm::CreateSpectroDriver()
{
    // Only one driver exists at a time. The error text is discarded, so callers see failure only
    // as a null Spectro.
    FreeSpectroDriver(Spectro);
    std::string error;
    Spectro = colourtools::CreateSpectroDriver(SpectroItem(), this, error);
    return Spectro != nullptr;
}

bool TCPickerForm::ConnectSpectro()
{
    std::string reason;
    const bool ok = colourtools::ConnectSpectro(Spectro, SpectroItem(), this, reason);
    // The reason the driver gives is appended to the IDS_32 message.
    if (!ok)
        Message(WithReason(Text("IDS_32").toStdString(), reason));
    return ok;
}

void TCPickerForm::CalibBtnClick()
{
    if (SpectroItem() == siDataColor)
        return;
    // The instrument connects lazily on first use. ActAutomeasureUpdate runs after the attempt,
    // whatever its result, so the automeasure action follows the connection state.
    if (!SpectroConnected)
        SpectroConnected = ConnectSpectro();
    ActAutomeasureUpdate();
    if (!SpectroConnected)
        return;
    Message(Text("IDS_66"));
    if (!Spectro->CalibrateWhite())
        Message(Text("IDS_34"));
}

// ---- measuring ------------------------------------------------------------------------------------

bool TCPickerForm::AddMeasurement(float L, float A, float B, const colour::TSpectralCurveSingle* Curve)
{
    const bool multiple = MultipleCB->isChecked();
    // Add returns false when the series is full; nothing shown then changes.
    if (!Measures.Add(multiple, L, A, B, Curve)) {
        Message(Text("SERIES_FULL"));
        return false;
    }
    CounterLabel->setText(
        QString::fromStdString(MeasureCounterText(Measures.MeasureCount, multiple, Text("IDS_80").toStdString())));
    // The spectrum of the colour is the series's, when every measurement has one.
    if (Curve && Spectrum && !Measures.AverageSpectrum(*Spectrum))
        Spectrum->values.clear();
    // These start as the single measurement, so they still hold it if Mean produces nothing.
    float l = L, a = A, b = B;
    Measures.Mean(l, a, b);
    const std::array<uint8_t, 3> bytes = LabToBytes(l, a, b);
    // The swatch shows the series mean, and only when a display profile exists. With no printer
    // profile the gamut mark stays hidden.
    if (data::DisplayProfile)
        Panel5->SetColor(LabBytesToColor(*data::DisplayProfile, bytes));
    OutofGamutImageSpectro->setVisible(data::PrinterProfile && !data::PrinterProfile->IsReproducible(l, a, b));
    return true;
}

void TCPickerForm::MesureBtnClick()
{
    // Typed SF600 values go through the conversion mapping and get no yarn correction. LabelLab
    // shows the mapped single values, not the series mean.
    if (SpectroItem() == siDataColor) {
        if (!DataColorAvailable || !DataColorMapping) {
            platform::Dialogs().MessageBox(MsgNoConversionFile, "Vexo-Yarn", platform::mkWarning, platform::mbOK);
            return;
        }
        TDataColorForm form(this);
        if (DataColorFormExec(form) != QDialog::Accepted)
            return;
        const float typedL = float(form.DataL->Value()), typedA = float(form.DataA->Value()),
                    typedB = float(form.DataB->Value());
        float L = 0, A = 0, B = 0;
        MapDataColor(*DataColorMapping, typedL, typedA, typedB, L, A, B);
        if (AddMeasurement(L, A, B, nullptr))
            LabelLab->setText(QString::fromStdString(MeasuredLabText(L, A, B)));
        return;
    }
    if (!SpectroConnected)
        SpectroConnected = ConnectSpectro();
    ActAutomeasureUpdate();
    if (!SpectroConnected)
        return;
    float L = 0, A = 0, B = 0;
    colour::TSpectralCurveSingle curve;
    bool hasCurve = false;
    // Only the Eye-One driver measures a spectrum, which is then turned into L*a*b*. Any other
    // driver reports L*a*b* only.
    if (auto* eyeOne = dynamic_cast<colour::TEyeOne*>(Spectro.get())) {
        if (!eyeOne->MeasureSpectrum(curve)) {
            Message(Text("IDS_39"));
            return;
        }
        colour::SpectrumToLab(curve, L, A, B);
        hasCurve = true;
    } else if (!Spectro->MeasureLab(L, A, B)) {
        // The Spectrocam gives no reflectance spectrum: its own L*a*b*.
        Message(Text("IDS_39"));
        return;
    }
    // The yarn correction changes only L and is applied before the value joins the series, so the
    // mean is of corrected values.
    if (CB_YarnMeasure->isChecked())
        L = YarnCorrectedL(L);
    if (!AddMeasurement(L, A, B, hasCurve ? &curve : nullptr))
        return;
    LabelLab->setText(QString::fromStdString(MeasuredLabText(L, A, B)));
    // AddMeasurement leaves Spectrum alone without a curve, so it is cleared here; a stale
    // spectrum no longer describes the colour.
    if (!hasCurve && Spectrum)
        Spectrum->values.clear();
}

// Called by the Eye-One loop for each press. A full series is reported by AddMeasurement; LabelLab
// is not updated on this path.
void TCPickerForm::SpectrumMeasured(colour::TSpectralCurveSingle& Curve)
{
    float L = 0, A = 0, B = 0;
    colour::SpectrumToLab(Curve, L, A, B);
    if (CB_YarnMeasure->isChecked())
        L = YarnCorrectedL(L);
    AddMeasurement(L, A, B, &Curve);
}

void TCPickerForm::LabMeasured(float L, float A, float B)
{
    if (CB_YarnMeasure->isChecked())
        L = YarnCorrectedL(L);
    // The spectrum is cleared only when the measurement was actually added.
    if (AddMeasurement(L, A, B, nullptr) && Spectrum)
        Spectrum->values.clear();
}

// The series mean becomes the current colour, and the spectrum is re-averaged except for
// DataColor. The series is then reset so the next measurement starts a new one.
void TCPickerForm::ValidBtnClick()
{
    float L = 0, A = 0, B = 0;
    if (!Measures.Mean(L, A, B))
        return; // nothing measured yet
    if (SpectroItem() != siDataColor && Spectrum && !Measures.AverageSpectrum(*Spectrum))
        Spectrum->values.clear();
    SetCurrentColor(L, A, B);
    ResetBtnClick();
}

void TCPickerForm::ResetBtnClick()
{
    // Only the series and counter are cleared; Panel5 and LabelLab keep the last values.
    Measures.Reset();
    CounterLabel->clear();
}

// ---- automatic measuring -----------------------------------------------------------------------

bool TCPickerForm::ActAutomeasureUpdate()
{
    // Automatic measuring needs a driver, a live connection and a real instrument.
    const bool enabled = Spectro && SpectroConnected && SpectroItem() != siDataColor;
    ActAutomeasure->setEnabled(enabled);
    return enabled;
}

void TCPickerForm::ActAutomeasureExecute()
{
    // Unchecking stops the running loop. Checking when measuring is impossible, or while a loop
    // already runs, undoes the check.
    if (!ActAutomeasure->isChecked()) {
        if (Spectro)
            Spectro->StopLoop();
        return;
    }
    if (!ActAutomeasureUpdate() || Spectro->Looping) {
        ActAutomeasure->setChecked(false);
        return;
    }
    // The loop runs here, handling the window's events, until it is stopped
    // (this action again, OK, Cancel, another instrument, closing).
    const std::shared_ptr<colour::TBaseSpectro> driver = Spectro;
    // The form may be destroyed while the loop handles events. The QPointer turns the callbacks
    // and the final uncheck into no-ops then.
    QPointer<TCPickerForm> self(this);
    colour::TQtSpectroApplication app;
    if (dynamic_cast<colour::TEyeOne*>(driver.get())) {
        driver->StartSpectrumLoop(&app, [self](colour::TSpectralCurveSingle& Curve) {
            if (self)
                self->SpectrumMeasured(Curve);
        });
    } else {
        // The Spectrocam has no spectrum loop: it measures L*a*b* at each press.
        driver->StartLabLoop(&app, [self](float L, float A, float B) {
            if (self)
                self->LabMeasured(L, A, B);
        });
    }
    // When the loop ends some other way, the action would otherwise stay checked.
    if (self && ActAutomeasure->isChecked())
        ActAutomeasure->setChecked(false);
}

void TCPickerForm::StopMeasureLoop()
{
    // ActAutomeasure is tested for null so this works before BuildMeasureTab has run. setChecked
    // does not emit triggered, so ActAutomeasureExecute is not re-entered.
    if (Spectro && Spectro->Looping)
        Spectro->StopLoop();
    if (ActAutomeasure && ActAutomeasure->isChecked())
        ActAutomeasure->setChecked(false);
}

void TCPickerForm::FreeMeasuring()
{
    // The loop is stopped before its driver is freed. After this, DataColor entry needs
    // LoadDataColorConversion again.
    StopMeasureLoop();
    FreeSpectroDriver(Spectro);
    SpectroConnected = false;
    for (auto& curve : Measures.MeasuredSpectra)
        curve.reset();
    DataColorMapping.reset();
    DataColorAvailable = false;
}

} // namespace colourtools
