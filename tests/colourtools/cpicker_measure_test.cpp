// The picker's measuring tab on the simulated instruments, with the shipped
// screen and printer profiles: series and their mean, the yarn correction,
// the DataColor entry through a conversion file, the measuring loop.

#include "colour/CMProfile.h"
#include "colour/EyeOneSimulator.h"
#include "colour/TripletInterp.h"
#include "colourtools/ColorChart.h"
#include "colourtools/ConversionFile.h"
#include "colourtools/DataColorF.h"
#include "colourtools/PickerWidgets.h"
#include "colourtools/cpicker.h"
#include "data/DataModule.h"
#include "data/Instruments.h"
#include "data/Settings.h"
#include "data/YarnModel.h"
#include "imageview/TntFloatSpinEdit.h"
#include "platform/Dialogs.h"
#include "resources/Messages.h"

#include "ConversionWriter.h"
#include "ShippedProfilesFixture.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace colourtools;

namespace {

// Drives the picker's measuring tab against simulated instruments. The Measure fixture turns
// simulation on, points data::SystemFolder at a temp folder where the conversion file is written,
// and resets the simulated Eye One to a flat 0.5 spectrum. Tests queue key presses and trigger and
// calibrate results on the simulator, and replace DataColorFormExec to play the DataColor entry
// dialog. TearDown restores every one of these, so later tests see the defaults. Measurements
// build up in f.Measures, and the tests check that they reach the picked colour only when Valider
// is pressed.
std::string Fr(const char* Id) { return resources::MessageText(ColorsMessageTable, Id, resources::lgFrench); }

// The simulator reports this curve, so one reflectance across all 36 bands fixes the measured
// colour.
void Flat(colour::TSpectralCurveSingle& Curve, float Value) { Curve.values.assign(36, Value); }

// Control points that map every colour onto itself.
std::vector<uint8_t> IdentityConversionFile()
{
    std::vector<conversiontest::TPointPair> pts;
    for (int i = 0; i < 8; ++i) {
        // The eight corners of the box L 0 or 100, a and b ±128 are each paired with themselves,
        // so the mapping is the identity. Bit 2 of i chooses L, bit 1 chooses a and bit 0 chooses
        // b.
        const float L = (i & 4) ? 100.f : 0.f, a = (i & 2) ? 128.f : -128.f, b = (i & 1) ? 128.f : -128.f;
        pts.push_back({{L, a, b}, {L, a, b}});
    }
    return conversiontest::File(
        conversiontest::Encipher(conversiontest::Compressed(conversiontest::Payload(pts)), "KTW8590"));
}

class Measure : public pickertest::ShippedProfiles {
protected:
    void SetUp() override
    {
        // The base SetUp skips when the profiles are absent. Returning then leaves the globals
        // untouched, which matches TearDown's own early return.
        ShippedProfiles::SetUp();
        if (IsSkipped())
            return;
        data::ResetSettings();
        data::InstrumentsSimulated = true;
        savedSystem_ = data::SystemFolder;
        // An empty name gives the temp folder's path, so a conversion file is looked for in this
        // test's folder.
        data::SystemFolder = dir.File("");
        resources::SetActiveLanguage(resources::lgFrench);
        Flat(data::SimulatedEyeOne()->Spectrum, 0.5f);
    }
    void TearDown() override
    {
        if (!ProfilesInstalled())
            return;
        // The form is destroyed first, so it is gone before the profiles are torn down and the
        // globals restored.
        form.reset();
        ShippedProfiles::TearDown();
        data::SystemFolder = savedSystem_;
        data::ResetSettings();
        auto sim = data::SimulatedEyeOne();
        Flat(sim->Spectrum, 0.5f);
        sim->KeyPresses.clear();
        sim->TriggerResults.clear();
        sim->CalibrateResults.clear();
        DataColorFormExec = [](TDataColorForm& f) { return f.exec(); };
    }
    TCPickerForm& Open()
    {
        // Mid-grey bytes are the starting colour, and CPickerForm is set to the new form for the
        // code that reads that global.
        yarn::PickerLab = {128, 128, 128};
        form = std::make_unique<TCPickerForm>();
        CPickerForm = form.get();
        return *form;
    }

    testsupport::TempDir dir;
    platform::TScopedScriptedDialogs dialogs;
    std::unique_ptr<TCPickerForm> form;

private:
    std::string savedSystem_;
};

} // namespace

TEST_F(Measure, CalibrationSaysWhatToDoAndWhatFailed)
{
    TCPickerForm& f = Open();
    // The Eye One simulation is the default instrument, and automeasure stays off until a
    // calibration succeeds.
    EXPECT_EQ(f.SpectroRGItems->checkedId(), 0);
    EXPECT_EQ(f.SpectroRGItems->button(0)->text().toStdString(), "Eye One (simulation)");
    EXPECT_EQ(f.SpectroRGItems->button(2)->text().toStdString(), "DataColor SF600");
    EXPECT_FALSE(f.ActAutomeasure->isEnabled());
    f.CalibBtnClick();
    EXPECT_TRUE(f.SpectroConnected);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.LastText(), Fr("IDS_66"));
    EXPECT_TRUE(f.ActAutomeasure->isEnabled());
    // A queued calibrate result of 5 makes the next calibration fail with IDS_34.
    data::SimulatedEyeOne()->CalibrateResults = {5};
    f.CalibBtnClick();
    EXPECT_EQ(dialogs.LastText(), Fr("IDS_34"));
    // Another instrument drops the driver and the connection.
    f.SpectroRGItems->button(2)->click();
    EXPECT_FALSE(f.Spectro);
    EXPECT_FALSE(f.SpectroConnected);
    EXPECT_FALSE(f.CalibBtn->isEnabled());
    EXPECT_FALSE(f.ActAutomeasure->isEnabled());
    f.SpectroRGItems->button(0)->click();
    EXPECT_TRUE(f.CalibBtn->isEnabled());
    // An instrument that cannot be made: the message with the driver's reason.
    data::InstrumentsSimulated = false;
    data::EyeOneLibraryPath = "/nonexistent/libEyeOne.so";
    f.SpectroRGClick();
    const size_t shown = dialogs.messages.size();
    f.MesureBtnClick();
    ASSERT_EQ(dialogs.messages.size(), shown + 1);
    EXPECT_EQ(dialogs.LastText().rfind(Fr("IDS_32") + "\n", 0), 0u);
    EXPECT_GT(dialogs.LastText().size(), Fr("IDS_32").size() + 1);
    EXPECT_EQ(f.Measures.MeasureCount, 0);
}

TEST_F(Measure, MultipleSeriesShowsItsMeanAndValidTakesIt)
{
    TCPickerForm& f = Open();
    auto sim = data::SimulatedEyeOne();
    f.MultipleCB->setChecked(true);
    f.MesureBtnClick();
    const float L1 = f.Measures.MeasuredL[0];
    // A flat 0.5 spectrum measures as L 76.069 under the shipped profiles.
    EXPECT_NEAR(L1, 76.069, 1e-3);
    EXPECT_EQ(f.LabelLab->text().toStdString(), MeasuredLabText(L1, f.Measures.MeasuredA[0], f.Measures.MeasuredB[0]));
    // The second measurement at 0.3 gives no message and a count of 2. The label shows the latest
    // measurement, while Panel5 shows the series mean.
    Flat(sim->Spectrum, 0.3f);
    f.MesureBtnClick();
    EXPECT_TRUE(dialogs.messages.empty());
    ASSERT_EQ(f.Measures.MeasureCount, 2);
    EXPECT_EQ(f.CounterLabel->text().toStdString(), "2" + Fr("IDS_80"));
    const TMeasureSeries& s = f.Measures;
    EXPECT_EQ(f.LabelLab->text().toStdString(), MeasuredLabText(s.MeasuredL[1], s.MeasuredA[1], s.MeasuredB[1]));
    float L = 0, A = 0, B = 0;
    ASSERT_TRUE(s.Mean(L, A, B));
    EXPECT_EQ(f.Panel5->Color(), LabBytesToColor(*display_, LabToBytes(L, A, B)));
    EXPECT_FALSE(f.OutofGamutImageSpectro->isVisibleTo(&f));
    // The spectrum of the series is the average of its two.
    ASSERT_EQ(f.Spectrum->values.size(), 36u);
    // The series spectrum is the average of its members: (0.5 + 0.3) / 2 = 0.4.
    EXPECT_FLOAT_EQ(f.Spectrum->values[0], 0.4f);
    // The colour does not change before "Valider".
    EXPECT_EQ(yarn::PickerLab, (std::array<uint8_t, 3>{128, 128, 128}));
    // Valider copies the mean into LabL, LabA, LabB and PickerLab, then empties the series and its
    // counter.
    f.ValidBtn->click();
    EXPECT_EQ(f.LabL, L);
    EXPECT_EQ(f.LabA, A);
    EXPECT_EQ(f.LabB, B);
    EXPECT_EQ(yarn::PickerLab, LabToBytes(L, A, B));
    EXPECT_EQ(f.Measures.MeasureCount, 0);
    EXPECT_TRUE(f.CounterLabel->text().isEmpty());
    // "Valider" with nothing measured does nothing.
    f.SetCurrentColor(20, 5, 5);
    // The series is empty now, so L stays at 20.
    f.ValidBtnClick();
    EXPECT_EQ(f.LabL, 20);

    // Unchecked: every measurement is a series of one.
    f.MultipleCB->setChecked(false);
    // Without MultipleCB each measurement replaces the last, so two clicks still leave a count of
    // 1 and no counter text.
    f.MesureBtnClick();
    f.MesureBtnClick();
    EXPECT_EQ(f.Measures.MeasureCount, 1);
    EXPECT_TRUE(f.CounterLabel->text().isEmpty());
    // A failed measurement says so and keeps the series.
    sim->TriggerResults = {5};
    f.MesureBtnClick();
    EXPECT_EQ(dialogs.LastText(), Fr("IDS_39"));
    EXPECT_EQ(f.Measures.MeasureCount, 1);
}

TEST_F(Measure, FullSeriesRefusesTheNextMeasurement)
{
    TCPickerForm& f = Open();
    f.MultipleCB->setChecked(true);
    // Capacity is 50, as the counter text confirms.
    for (int i = 0; i < TMeasureSeries::Capacity; ++i)
        f.MesureBtnClick();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(f.CounterLabel->text().toStdString(), "50" + Fr("IDS_80"));
    const QString lab = f.LabelLab->text();
    Flat(data::SimulatedEyeOne()->Spectrum, 0.1f);
    // The 51st measurement, taken on a different spectrum, is refused with SERIES_FULL. The count,
    // the label and the 0.5 spectrum all stay as they were.
    f.MesureBtnClick();
    EXPECT_EQ(dialogs.LastText(), Fr("SERIES_FULL"));
    EXPECT_EQ(f.Measures.MeasureCount, 50);
    EXPECT_EQ(f.LabelLab->text(), lab);
    EXPECT_FLOAT_EQ(f.Spectrum->values[0], 0.5f);
}

TEST_F(Measure, YarnMeasureAddsFiveUpToOneHundred)
{
    TCPickerForm& f = Open();
    Flat(data::SimulatedEyeOne()->Spectrum, 0.925f); // L about 97
    f.MesureBtnClick();
    const float plain = f.Measures.MeasuredL[0];
    ASSERT_GT(plain, 95.f);
    ASSERT_LT(plain, 98.f);
    f.CB_YarnMeasure->setChecked(true);
    // Yarn measure adds 5 to L, capped at 100: about 97 + 5 gives exactly 100. For the dark 0.3
    // sample the difference is a plain 5.
    f.MesureBtnClick();
    EXPECT_EQ(f.Measures.MeasuredL[0], 100.f);
    EXPECT_EQ(f.LabelLab->text().left(8).toStdString(), "L=100.00");
    Flat(data::SimulatedEyeOne()->Spectrum, 0.3f);
    f.MesureBtnClick();
    const float dark = f.Measures.MeasuredL[0];
    f.CB_YarnMeasure->setChecked(false);
    f.MesureBtnClick();
    EXPECT_FLOAT_EQ(dark, f.Measures.MeasuredL[0] + 5);
}

TEST_F(Measure, SpectrocamMeasuresLabAndLeavesNoSpectrum)
{
    TCPickerForm& f = Open();
    f.MesureBtnClick(); // an Eye One spectrum first
    ASSERT_EQ(f.Spectrum->values.size(), 36u);
    // The series started with an Eye One reading, so after switching to button 1 with MultipleCB
    // checked the count is 2. This instrument gives Lab only and empties the spectrum.
    f.SpectroRGItems->button(1)->click();
    f.MultipleCB->setChecked(true);
    f.MesureBtnClick();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.LastText();
    EXPECT_EQ(f.Measures.MeasureCount, 2);
    EXPECT_TRUE(f.Spectrum->values.empty());
    EXPECT_NEAR(f.Measures.MeasuredL[1], 76.069, 0.5);
    f.ValidBtnClick();
    EXPECT_TRUE(f.Spectrum->values.empty());
    EXPECT_NEAR(double(f.LabL), 76.069, 0.5);
}

TEST_F(Measure, DataColorEntryThroughTheConversionFile)
{
    {
        // No conversion file: said, nothing measured.
        TCPickerForm& f = Open();
        EXPECT_FALSE(f.DataColorAvailable);
        f.SpectroRGItems->button(2)->click();
        int shown = 0;
        // The exec hook counts the dialogs shown. It stays at zero because the missing file is
        // reported first.
        DataColorFormExec = [&](TDataColorForm&) { return ++shown, int(QDialog::Accepted); };
        f.MesureBtnClick();
        EXPECT_EQ(shown, 0);
        EXPECT_EQ(dialogs.LastText(), MsgNoConversionFile);
        EXPECT_EQ(f.Measures.MeasureCount, 0);
        form.reset();
    }
    {
        // A damaged file: its message when the picker opens, and no mapping.
        std::vector<uint8_t> bytes = IdentityConversionFile();
        // A file cut to 30 bytes is reported with MsgConversionProcessing as the picker opens, and
        // no mapping is built.
        bytes.resize(30);
        testsupport::WriteFile(dir.File(ConversionFileName), bytes);
        TCPickerForm& f = Open();
        EXPECT_FALSE(f.DataColorAvailable);
        EXPECT_FALSE(f.DataColorMapping);
        EXPECT_EQ(dialogs.LastText(), MsgConversionProcessing);
        form.reset();
    }
    testsupport::WriteFile(dir.File(ConversionFileName), IdentityConversionFile());
    // The intact file loads silently: no message is added at open.
    const size_t before = dialogs.messages.size();
    TCPickerForm& f = Open();
    EXPECT_EQ(dialogs.messages.size(), before);
    ASSERT_TRUE(f.DataColorAvailable);
    f.SpectroRGItems->button(2)->click();
    f.MultipleCB->setChecked(true);
    struct Typed {
        double L, A, B;
        const char* shown;
    } cases[] = {
        {100, 128, -127, "L=99.90   a=127.90   b=-126.90   "},
        {99.99, -126.9, 127.9, "L=99.99   a=-126.90   b=127.90   "},
        {0, 12.3, -4.5, "L=0.10   a=12.30   b=-4.50   "},
    };
    // Each case pairs the values typed into the dialog with the caption LabelLab must show after
    // the conversion.
    for (const Typed& c : cases) {
        DataColorFormExec = [&](TDataColorForm& d) {
            d.DataL->SetValue(c.L);
            d.DataA->SetValue(c.A);
            d.DataB->SetValue(c.B);
            d.okbtnClick();
            return d.result();
        };
        f.MesureBtnClick();
        EXPECT_EQ(f.LabelLab->text().toStdString(), c.shown);
    }
    EXPECT_EQ(f.Measures.MeasureCount, 3);
    // The first case is stored as shown in its caption, L 99.9 and b -126.9.
    EXPECT_FLOAT_EQ(f.Measures.MeasuredL[0], 99.9f);
    EXPECT_FLOAT_EQ(f.Measures.MeasuredB[0], -126.9f);
    // Cancelled: nothing measured.
    DataColorFormExec = [](TDataColorForm&) { return int(QDialog::Rejected); };
    f.MesureBtnClick();
    EXPECT_EQ(f.Measures.MeasureCount, 3);
    // The DataColor gives no spectrum; the one there stays.
    EXPECT_TRUE(f.Spectrum->values.empty());
    f.ValidBtnClick();
    // Valider takes the mean of the three L values: (99.9 + 99.99 + 0.1) / 3 = 66.663.
    EXPECT_NEAR(double(f.LabL), (99.9 + 99.99 + 0.1) / 3, 1e-4);
    EXPECT_TRUE(f.CounterLabel->text().isEmpty());
}

TEST_F(Measure, ButtonPressesMeasureOnceEachUntilStopped)
{
    TCPickerForm& f = Open();
    auto sim = data::SimulatedEyeOne();
    f.MultipleCB->setChecked(true);
    f.CalibBtnClick();
    ASSERT_TRUE(f.ActAutomeasure->isEnabled());
    // The loop takes two measurements from this queued sequence of key codes before the timer
    // stops it.
    sim->KeyPresses = {4, 0, 4, 4, 0, 4};
    // The timer fires while the loop runs. It checks Looping, then triggers the action again to
    // stop the loop, which lets the blocking trigger below return.
    QTimer::singleShot(300, &f, [&] {
        EXPECT_TRUE(f.Spectro->Looping);
        f.ActAutomeasure->trigger();
    });
    f.ActAutomeasure->trigger(); // returns when the loop stops
    EXPECT_FALSE(f.ActAutomeasure->isChecked());
    EXPECT_FALSE(f.Spectro->Looping);
    EXPECT_EQ(f.Measures.MeasureCount, 2);
    EXPECT_EQ(f.CounterLabel->text().toStdString(), "2" + Fr("IDS_80"));
    // The loop leaves LabelLab alone.
    EXPECT_TRUE(f.LabelLab->text().isEmpty());
    EXPECT_EQ(f.Spectrum->values.size(), 36u);
}

TEST_F(Measure, OkStopsTheLoop)
{
    yarn::PickerLab = {128, 128, 128};
    // The form is created bare and watched through a QPointer, because OK may destroy it; the
    // QPointer then becomes null.
    QPointer<TCPickerForm> f = new TCPickerForm;
    CPickerForm = f;
    f->CalibBtnClick();
    data::SimulatedEyeOne()->KeyPresses = {0};
    int result = -1, measured = -1;
    // finished is caught so that the result and the count can be read at the moment OK ends the
    // dialog.
    QObject::connect(f, &QDialog::finished, [&](int r) {
        result = r;
        measured = f->Measures.MeasureCount;
    });
    QTimer::singleShot(200, f, [&] { f->okbtn->click(); });
    f->ActAutomeasure->trigger(); // returns once OK has stopped the loop
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(measured, 1);
    // Closing clears the global form pointer.
    EXPECT_EQ(CPickerForm, nullptr);
    if (f) {
        EXPECT_FALSE(f->Spectro);
        delete f;
    }
}
