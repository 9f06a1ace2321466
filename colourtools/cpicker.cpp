/*
 * Builds the colour picker dialog and keeps its one current CIELAB colour in LabL, LabA and LabB.
 * The constructor lays out the tabs and the common panel, then FormCreate loads the start colour
 * from yarn::PickerLab while Creating holds UpdateColor off. Slider moves and SetCurrentColor end
 * in UpdateColor, which judges the colour against the printer and screen profiles, refreshes the
 * read-outs and writes yarn::PickerLab back. OK stores the name and accepts; FormClose then runs
 * once, whether reached from done, closeEvent or the destructor. PickColor wraps the whole modal
 * exchange through the yarn globals.
 */
#include "colourtools/cpicker.h"

#include "colour/CMProfile.h"
#include "colour/CMProfile_curves.h"
#include "colour/TripletInterp.h"
#include "colourtools/FindColorF.h"
#include "colourtools/PickerWidgets.h"
#include "colourtools/VisuGamut.h"
#include "colourtools/cpickerHueRange.h"
#include "colourtools/cpickerLibrary.h"
#include "data/DataModule.h"
#include "data/LabChart.h"
#include "data/YarnModel.h"
#include "platform/IniFile.h"
#include "resources/Messages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <lcms2.h>

#include <cmath>

namespace colourtools {

// Points at the picker while it is open; PickColor sets it, and FormClose clears it only if it
// still points at the closing window.
TCPickerForm* CPickerForm = nullptr;
std::function<void(const data::TMailSettings&)> ReportMailSettings;

namespace {

// Slider positions hold ten times the value.
int SliderPosition(long double Value)
{
    // Values are scaled by ten first, so L 53.27 becomes 532.7 and rounds to the nearest position,
    // 533; the slider's own range then clamps further.
    const long double p = Value * 10;
    // Keeps the int conversion in range; the negated comparisons also catch NaN, which lands on
    // -100000.
    if (!(p > -100000) || !(p < 100000))
        return p > 0 ? 100000 : -100000;
    return int(std::nearbyint(p));
}

QString SliderCaption(const char* Name, int Position, bool Signed)
{
    // A position goes back to its value by dividing by ten, e.g. 533 gives 53.3; for signed
    // channels a positive value gets a leading plus.
    QString value = QString::fromStdString(FormatUpTo4Decimals(Position / 10.0L));
    if (Signed && Position > 0)
        value.prepend('+');
    return QString("%1: %2").arg(Name, value);
}

QLabel* NamedLabel(const QString& Text, const char* Name, QWidget* Parent)
{
    auto* label = new QLabel(Text, Parent);
    label->setObjectName(Name);
    return label;
}

} // namespace

// Looks Id up in the picker's message table.
QString TCPickerForm::Text(const char* Id) const
{
    return QString::fromStdString(resources::MessageText(ColorsMessageTable, Id));
}

TCPickerForm::TCPickerForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("CPickerForm");
    // The dialog is deleted when it closes, so callers must not keep a raw pointer to it;
    // PickColor holds it through a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Text("CAPTION"));
    TntPageControl2 = new QTabWidget(this);
    TntPageControl2->setObjectName("TntPageControl2");
    TabChart = new QWidget;
    TabLab = new QWidget;
    TabLibrary = new QWidget;
    TabRange = new QWidget;
    TabMeasure = new QWidget;
    TntPageControl2->addTab(TabChart, Text("TAB_CHART"));
    TntPageControl2->addTab(TabLab, Text("TAB_LAB"));
    TntPageControl2->addTab(TabLibrary, Text("TAB_LIBRARY"));
    TntPageControl2->addTab(TabRange, Text("TAB_RANGE"));
    TntPageControl2->addTab(TabMeasure, Text("TAB_MEASURE"));
    // Order matters: these builders create the widgets that FormCreate and UpdateColor use (Panel4
    // lives on the chart tab), and the library and hue-range tabs are built on the finished form.
    BuildLabTab();
    BuildChartTab();
    BuildMeasureTab();
    BuildCommonPanel();
    Library = new TLibraryTab(*this, TabLibrary);
    HueRange = new THueRangeTab(*this, TabRange);
    auto* v = new QVBoxLayout(this);
    v->addWidget(TntPageControl2, 1);
    v->addWidget(Panel2);
    // The library tab is the one shown first.
    TntPageControl2->setCurrentWidget(TabLibrary);
    // Runs last, once every widget and tab object exists.
    FormCreate();
}

TCPickerForm::~TCPickerForm()
{
    // Guarded by closed_, so this call does nothing after done or closeEvent have already closed
    // the form.
    FormClose();
}

void TCPickerForm::BuildCommonPanel()
{
    Panel2 = new QFrame(this);
    Panel2->setObjectName("Panel2");
    Label8 = NamedLabel(Text("LABEL8"), "Label8", Panel2);
    Edit1 = new QLineEdit(Panel2);
    Edit1->setObjectName("Edit1");
    Edit1->setMinimumWidth(220);
    Label8->setBuddy(Edit1);
    GamutPanel = new TGamutPanel(Panel2);
    GamutPanel->setObjectName("GamutPanel");
    GamutPanel->setToolTip(Text("GAMUT_HINT"));
    okbtn = new QPushButton(Text("OK"), Panel2);
    okbtn->setObjectName("okbtn");
    okbtn->setDefault(true);
    CancelButton = new QPushButton(Text("CANCEL"), Panel2);
    CancelButton->setObjectName("CancelButton");
    ProfilBtn = new QPushButton(Text("PROFILE"), Panel2);
    ProfilBtn->setObjectName("ProfilBtn");
    FindBtn = new QPushButton(Text("FIND"), Panel2);
    FindBtn->setObjectName("FindBtn");
    auto* h = new QHBoxLayout(Panel2);
    h->setContentsMargins(0, 4, 0, 0);
    h->addWidget(Label8);
    h->addWidget(Edit1, 1);
    h->addWidget(GamutPanel);
    h->addSpacing(12);
    h->addWidget(ProfilBtn);
    h->addWidget(FindBtn);
    h->addStretch();
    h->addWidget(okbtn);
    h->addWidget(CancelButton);
    QObject::connect(okbtn, &QPushButton::clicked, this, [this] { okbtnClick(); });
    QObject::connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    QObject::connect(ProfilBtn, &QPushButton::clicked, this, [this] { ProfilBtnClick(); });
    QObject::connect(FindBtn, &QPushButton::clicked, this, [this] { FindBtnClick(); });
}

void TCPickerForm::BuildLabTab()
{
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    // Builds one channel on two grid rows: button, slider and caption on row*2, the ramp under the
    // slider on row*2+1. Ranges are in tenths: 0..1000 is L 0 to 100, and -1270..1270 is a or b
    // from -127 to +127.
    auto addChannel = [&](int row, const char* letter, const char* name, QToolButton*& button, QSlider*& slider,
                          QLabel*& caption, TRampBox*& ramp, int low, int high) {
        button = new QToolButton(TabLab);
        button->setText(letter);
        button->setObjectName(QString(letter == std::string("L") ? "L" : letter) + "Btn");
        slider = new QSlider(Qt::Horizontal, TabLab);
        slider->setObjectName(name);
        slider->setRange(low, high);
        slider->setFixedWidth(256 + 16);
        slider->setSingleStep(1);
        slider->setPageStep(50);
        caption = new QLabel(TabLab);
        caption->setObjectName(QString(name) + "Label");
        caption->setMinimumWidth(90);
        ramp = new TRampBox(TabLab);
        ramp->setObjectName(QString("PaintBox") + letter);
        grid->addWidget(button, row * 2, 0);
        grid->addWidget(slider, row * 2, 1);
        grid->addWidget(caption, row * 2, 2);
        // The ramp lies under the slider's groove.
        grid->addWidget(ramp, row * 2 + 1, 1, Qt::AlignHCenter);
    };
    addChannel(0, "L", "TBL", LBtn, TBL, TBLLabel, PaintBoxL, 0, 1000);
    addChannel(1, "a", "TBA", aBtn, TBA, TBALabel, PaintBoxA, -1270, 1270);
    addChannel(2, "b", "TBB", bBtn, TBB, TBBLabel, PaintBoxB, -1270, 1270);
    // Each slider move sets its channel from the position in tenths and recomputes;
    // SetCurrentColor blocks these signals while it moves the sliders itself.
    QObject::connect(TBL, &QSlider::valueChanged, this, [this] { TBLChange(); });
    QObject::connect(TBA, &QSlider::valueChanged, this, [this] { TBAChange(); });
    QObject::connect(TBB, &QSlider::valueChanged, this, [this] { TBBChange(); });
    QObject::connect(LBtn, &QToolButton::clicked, this, [this] { LBtnClick(); });
    QObject::connect(aBtn, &QToolButton::clicked, this, [this] { aBtnClick(); });
    QObject::connect(bBtn, &QToolButton::clicked, this, [this] { bBtnClick(); });

    NearestLab = NamedLabel(QString(), "NearestLab", TabLab);
    RGBLabel = NamedLabel(QString(), "RGBLabel", TabLab);
    Panel1 = new TColorPanel(TabLab);
    Panel1->setObjectName("Panel1");
    Panel1->SetCaption(Text("PANEL1"));
    Panel1->setMinimumSize(130, 60);
    Panel6 = new TColorPanel(TabLab);
    Panel6->setObjectName("Panel6");
    Panel6->SetCaption(Text("PANEL6"));
    Panel6->setMinimumSize(130, 60);
    auto* panels = new QHBoxLayout;
    panels->addWidget(Panel1);
    panels->addWidget(Panel6);
    panels->addStretch();

    // Builds a group with a DE2000 and a DE94 read-out, both starting at "0"; UpdateColor fills
    // them and ColorDeltaELabel colours them.
    auto makeGroup = [this](const char* titleId, const char* name, QLabel*& de2000, const char* name2000,
                            QLabel*& de94, const char* name94) {
        auto* group = new QGroupBox(Text(titleId), TabLab);
        group->setObjectName(name);
        de2000 = NamedLabel("0", name2000, group);
        de94 = NamedLabel("0", name94, group);
        de2000->setMinimumWidth(50);
        de94->setMinimumWidth(50);
        auto* g = new QGridLayout(group);
        g->addWidget(new QLabel(Text("DE2000"), group), 0, 0);
        g->addWidget(de2000, 0, 1);
        g->addWidget(new QLabel(Text("DE94"), group), 1, 0);
        g->addWidget(de94, 1, 1);
        return group;
    };
    DisplayGroup = makeGroup("SCREEN", "DisplayGroup", DeltaE2000LabelDisplay, "DeltaE2000LabelDisplay",
                             DeltaE94LabelDisplay, "DeltaE94LabelDisplay");
    PrinterGroup = makeGroup("PRINTER", "PrinterGroup", DeltaE2000LabelPrinter, "DeltaE2000LabelPrinter",
                             DeltaE94LabelPrinter, "DeltaE94LabelPrinter");
    auto* groups = new QHBoxLayout;
    groups->addWidget(DisplayGroup);
    groups->addWidget(PrinterGroup);
    groups->addStretch();

    auto* v = new QVBoxLayout(TabLab);
    v->addLayout(grid);
    v->addSpacing(8);
    v->addWidget(NearestLab);
    v->addWidget(RGBLabel);
    v->addLayout(panels);
    v->addLayout(groups);
    v->addStretch();
}

// ---- creation and closing --------------------------------------------------------------------

void TCPickerForm::FormCreate()
{
    Spectrum = std::make_unique<colour::TSpectralCurveSingle>();
    // The report previews' e-mail export takes the mail settings as they are now.
    if (ReportMailSettings) {
        const platform::TIniFile ini(data::SettingsFolder + data::SettingsFileName);
        ReportMailSettings(data::ReadMailSettings(ini, {"smtp.example.com", "user", "", "vexo@example.com"}));
    }
    // Creating stops UpdateColor while the start colour, chart pages, conversion file and hue
    // range are set up; the single UpdateColor below computes the read-outs once.
    Creating = true;
    TBA->setRange(-1270, 1270);
    TBB->setRange(-1270, 1270);
    // Colours a transform cannot reach come out white.
    const cmsUInt16Number white[cmsMAXCHANNELS] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                                   0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    // Little CMS keeps the alarm codes in its context rather than per transform, so this setting
    // reaches beyond this window.
    cmsSetAlarmCodes(white);
    // Copies each code letter into a one-character string.
    for (size_t i = 0; i < CodeLetters.size(); ++i)
        CodeLetters[i] = std::string(1, colourtools::CodeLetters[i]);

    // The start colour is the one the caller left in yarn::PickerLab, decoded from its three
    // bytes.
    const std::array<uint8_t, 3> start = yarn::PickerLab;
    const TLab lab = BytesToLab(start);
    SetCurrentColor(lab.L, lab.A, lab.B);
    // Panel4 gets the start colour only when a display profile is loaded.
    if (data::DisplayProfile)
        Panel4->SetColor(LabBytesToColor(*data::DisplayProfile, start));

    FillChartPages();
    LoadDataColorConversion();
    // The library list; "Sauver" writes the library's own file.
    Library->FillColorList();
    Library->SaveFileName = data::ColorLibraryFile;
    // The hue range starts on the box's colour.
    HueRange->HSVBox1Change();
    Creating = false;
    UpdateColor();
    // The gamut viewer needs the printer profile.
    ProfilBtn->setEnabled(data::PrinterProfile != nullptr);
}

void TCPickerForm::FormClose()
{
    // Done, closeEvent and the destructor all call this; closed_ makes only the first call do the
    // work.
    if (closed_)
        return;
    closed_ = true;
    FreeMeasuring();
    Spectrum.reset();
    QTXChosenColors.clear();
    // Clears the global only if it still points at this window.
    if (CPickerForm == this)
        CPickerForm = nullptr;
}

void TCPickerForm::done(int r)
{
    FormClose();
    QDialog::done(r);
}

void TCPickerForm::closeEvent(QCloseEvent* event)
{
    // Closing the window is a cancel; it is always allowed.
    StopMeasureLoop();
    FormClose();
    QDialog::closeEvent(event);
    event->accept();
}

// ---- the colour -------------------------------------------------------------------------------

void TCPickerForm::SetCurrentColor(long double L, long double A, long double B)
{
    LabL = L;
    LabA = A;
    LabB = B;
    {
        // The sliders follow the values; their own change handlers would cut
        // the values to tenths.
        const QSignalBlocker bl(TBL), ba(TBA), bb(TBB);
        // Example: L 53.27 puts TBL at 533 while LabL stays 53.27; an unblocked TBLChange would
        // have cut it to 53.3.
        TBL->setValue(SliderPosition(L));
        TBA->setValue(SliderPosition(A));
        TBB->setValue(SliderPosition(B));
    }
    // Called directly because UpdateColor returns early while Creating and would leave the
    // captions stale.
    ShowSliderCaptions();
    UpdateColor();
}

void TCPickerForm::ShowSliderCaptions()
{
    TBLLabel->setText(SliderCaption("L", TBL->value(), false));
    TBALabel->setText(SliderCaption("a", TBA->value(), true));
    TBBLabel->setText(SliderCaption("b", TBB->value(), true));
}

void TCPickerForm::UpdateColor()
{
    // During FormCreate nothing is computed; FormCreate calls UpdateColor once Creating is false
    // again.
    if (Creating)
        return;
    // Each profile falls back to the other, so one loaded profile serves both judgements; with
    // neither, only PickerLab is written.
    const colour::TCMProfile* printer = data::PrinterProfile ? data::PrinterProfile : data::DisplayProfile;
    const colour::TCMProfile* display = data::DisplayProfile ? data::DisplayProfile : data::PrinterProfile;
    if (!printer || !display) {
        // No profile to judge the colour by: only the colour itself is handed on.
        yarn::PickerLab = LabToBytes(LabL, LabA, LabB);
        return;
    }
    // ComputeColorReadouts fills the Readouts member in place, so the last computation stays
    // available to the other tabs.
    TColorReadouts& r = Readouts;
    ComputeColorReadouts(LabL, LabA, LabB, *printer, *display, r);

    GamutPanel->SetOutOfGamut(!r.Printable, !r.DisplayReproducible);
    NearestLab->setText(Text("IDS_14") + QString::fromStdString(FormatGeneral3(r.ReproducedL)) + " | a : " +
                        QString::fromStdString(FormatGeneral3(r.ReproducedA)) + " | b : " +
                        QString::fromStdString(FormatGeneral3(r.ReproducedB)));
    // The bytes written here are the value PickColor returns on OK.
    yarn::PickerLab = r.Lab;
    CurrentRGB = r.CurrentRGB;

    auto showDeltaE = [](QLabel* label, float value) {
        label->setText(QString::fromStdString(FormatGeneral3(value)));
        ColorDeltaELabel(label);
    };
    showDeltaE(DeltaE2000LabelPrinter, r.DeltaE2000Printer);
    showDeltaE(DeltaE94LabelPrinter, r.DeltaE94Printer);
    showDeltaE(DeltaE2000LabelDisplay, r.DeltaE2000Display);
    showDeltaE(DeltaE94LabelDisplay, r.DeltaE94Display);

    // CurrentRGB is $00BBGGRR with red in the low byte: 0x00336699 shows R: 153 G: 102 B: 51.
    RGBLabel->setText(QString("R: %1  G: %2  B: %3")
                          .arg(CurrentRGB & 0xFF)
                          .arg((CurrentRGB >> 8) & 0xFF)
                          .arg((CurrentRGB >> 16) & 0xFF));
    Panel1->SetColor(CurrentRGB);
    Panel4->SetColor(CurrentRGB);
    // Panel6 shows the printable RGB from the read-outs beside the wanted colour in Panel1.
    Panel6->SetColor(r.PrintableRGB);
    PaintBoxL->SetColors(r.RampL);
    PaintBoxA->SetColors(r.RampA);
    PaintBoxB->SetColors(r.RampB);
    ShowSliderCaptions();
}

void TCPickerForm::ColorDeltaELabel(QLabel* Label)
{
    QPalette palette = Label->palette();
    // DeltaEBand classes the caption text, so the colour follows the rounded number the label
    // shows; any other band returns with the palette untouched.
    switch (DeltaEBand(Label->text().toStdString())) {
    case 0:
        palette.setColor(QPalette::WindowText, QApplication::palette(Label).color(QPalette::WindowText));
        break;
    case 1:
        palette.setColor(QPalette::WindowText, QColor(128, 0, 128));
        break;
    case 2:
        palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
        break;
    default:
        return;
    }
    Label->setPalette(palette);
}

void TCPickerForm::TBLChange()
{
    // Positions are tenths: 533 gives L 53.3, so finer precision set by SetCurrentColor is lost
    // once the slider moves.
    LabL = TBL->value() / 10.0L;
    UpdateColor();
}

void TCPickerForm::TBAChange()
{
    LabA = TBA->value() / 10.0L;
    UpdateColor();
}

void TCPickerForm::TBBChange()
{
    LabB = TBB->value() / 10.0L;
    UpdateColor();
}

// The channel buttons read the slider position into the value without calling UpdateColor.
void TCPickerForm::LBtnClick() { LabL = TBL->value() / 10.0L; }
void TCPickerForm::aBtnClick() { LabA = TBA->value() / 10.0L; }
void TCPickerForm::bBtnClick() { LabB = TBB->value() / 10.0L; }

// ---- buttons ------------------------------------------------------------------------------------

void TCPickerForm::okbtnClick()
{
    // Stops a running measuring loop first; the name goes to yarn::PickerColorName, where
    // PickColor reads it after exec.
    StopMeasureLoop();
    yarn::PickerColorName = Edit1->text().toStdString();
    accept();
}

void TCPickerForm::CancelButtonClick()
{
    StopMeasureLoop();
    reject();
}

void TCPickerForm::ProfilBtnClick()
{
    // Returns without a printer profile, matching the button state set in FormCreate.
    if (!data::PrinterProfile)
        return;
    ShowGamutViewer(float(LabL), float(LabA), float(LabB), this);
}

void TCPickerForm::FindBtnClick()
{
    // Nothing happens while the colour library is empty.
    if (data::ColorLibrary.empty())
        return;
    ShowFindColorForm(*this);
}

// ---- the calling contract ----------------------------------------------------------------------

bool PickColor(QWidget* Parent, uint32_t& LabPixel, std::string& Name)
{
    // Byte 0 becomes L, byte 1 a, byte 2 b; FormCreate reads these as the start colour, and the
    // fourth byte is not passed on.
    yarn::PickerLab = {uint8_t(LabPixel), uint8_t(LabPixel >> 8), uint8_t(LabPixel >> 16)};
    // The dialog deletes itself on close, so it may already be gone when exec returns; the
    // QPointer then reads null and deleteLater is skipped.
    QPointer<TCPickerForm> form = new TCPickerForm(Parent);
    CPickerForm = form;
    form->Edit1->setText(QString::fromStdString(Name));
    // After exec the results come only from the yarn globals, never from the form.
    const int result = form->exec();
    if (form)
        form->deleteLater();
    if (result != QDialog::Accepted)
        return false;
    // Example: LabPixel 0xAA000000 with PickerLab {200, 128, 90} gives 0xAA5A80C8.
    LabPixel = (LabPixel & 0xFF000000u) | uint32_t(yarn::PickerLab[0]) | (uint32_t(yarn::PickerLab[1]) << 8) |
               (uint32_t(yarn::PickerLab[2]) << 16);
    Name = yarn::PickerColorName;
    return true;
}

} // namespace colourtools
