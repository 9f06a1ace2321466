/*
 * Tests the colour-adjust dialog and the Lab data-entry dialog by setting their widgets and
 * calling their slots directly, with no window shown. Before each test the Adjust fixture zeroes
 * the global wanted and printed Lab values and ColorCorrection, resets the settings and picks one
 * language. After each test it resets the settings again and puts the simulated Eye One spectrum
 * back to 36 samples of 0.5, because the measurement test changes that spectrum. Messages the
 * forms raise are captured by the scripted dialogs member and read back through messages and
 * LastText. A second form opened after the first shows which entries were remembered in the
 * settings.
 */
#include "colour/CMProfile.h"
#include "colour/EyeOneSimulator.h"
#include "colourtools/ADjustF.h"
#include "colourtools/DataColorF.h"
#include "data/Instruments.h"
#include "data/Settings.h"
#include "imageview/TntFloatSpinEdit.h"
#include "platform/Dialogs.h"
#include "resources/Messages.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace colourtools;

namespace {

class Adjust : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These globals are shared with TADjustForm, so they are zeroed to keep values from an
        // earlier test out of this one.
        AdjustWantedL = AdjustWantedA = AdjustWantedB = 0;
        AdjustPrintedL = AdjustPrintedA = AdjustPrintedB = 0;
        ColorCorrection = {};
        // The settings hold the remembered origin and found entries, so resetting them keeps each
        // test's first form at its defaults.
        data::ResetSettings();
        // Every test runs with the same active language, so the label and message texts compared
        // below come from one table.
        resources::SetActiveLanguage(resources::lgFrench);
    }
    void TearDown() override
    {
        data::ResetSettings();
        // The measurement test overwrites the simulated spectrum; this restores it to 36 samples
        // of 0.5 for the next test.
        data::SimulatedEyeOne()->Spectrum.SetDefault();
        data::SimulatedEyeOne()->Spectrum.values.assign(36, 0.5f);
    }
    // Captures each message a form would show, in order, instead of opening a dialog.
    platform::TScopedScriptedDialogs dialogs;
};

TEST_F(Adjust, CorrectionIsTheScaledDeviationAndLowersTheYarnColour)
{
    TADjustForm f;
    f.LOrigin->setText("50");
    f.LFound->setText("54");
    // Unchecked so that setting CoeffL alone does not copy 0.5 into the a and b coefficients.
    f.PropCB->setChecked(false);
    f.CoeffL->setText("0.5");
    f.okbtnClick();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    // Found minus origin times the coefficient: (54 - 50) x 0.5 = 2; a and b were left equal, so
    // they give 0.
    EXPECT_FLOAT_EQ(ColorCorrection.dL, 2.0f);
    EXPECT_FLOAT_EQ(ColorCorrection.da, 0.0f);
    EXPECT_FLOAT_EQ(ColorCorrection.db, 0.0f);
    // round(2 x 2.55) = 5 off L8.
    const uint32_t pixel = 0xFF808064u; // L8 100
    EXPECT_EQ(colour::TCMProfile::CorrectLabPixelClamped(pixel, ColorCorrection), 0xFF80805Fu);
    // The wrapping and clamped forms agree while no byte leaves 0..255: 100 - 5 = 95 = 0x5F, with
    // a, b and alpha unchanged.
    EXPECT_EQ(colour::TCMProfile::CorrectLabPixel(pixel, ColorCorrection), 0xFF80805Fu);
    // Remembered for the next opening.
    TADjustForm again;
    EXPECT_EQ(again.LOrigin->Value(), 50);
    EXPECT_EQ(again.LFound->Value(), 54);
}

TEST_F(Adjust, ClampedCorrectionKeepsNearBlackBlack)
{
    // The correction is taken away from the bytes: dL 4 removes round(4 x 2.55) = 10 from L8, da
    // -3 adds 3 to a8 and db 200 removes 200 from b8.
    const colour::TLabCorrection up{4.0f, -3.0f, 200.0f};
    // L8 5 lowered by 10: the wrapping form turns it white, the clamped one black.
    const uint32_t nearBlack = 0x7F01FE05u;
    // Without clamping, 5 - 10 = -5 is kept modulo 256, which gives 251.
    EXPECT_EQ(colour::TCMProfile::CorrectLabPixel(nearBlack, up) & 0xFFu, 251u);
    const uint32_t c = colour::TCMProfile::CorrectLabPixelClamped(nearBlack, up);
    EXPECT_EQ(c & 0xFFu, 0u);            // L8 5 - 10
    EXPECT_EQ((c >> 8) & 0xFFu, 255u);   // a8 254 + 3
    EXPECT_EQ((c >> 16) & 0xFFu, 0u);    // b8 1 - 200
    EXPECT_EQ(c >> 24, 0x7Fu);           // alpha kept
    uint32_t pixels[2] = {nearBlack, 0x00808080u};
    // The array form must give each pixel the same result as the single-pixel clamped call.
    colour::TCMProfile::CorrectLabPixelsClamped(pixels, 2, up);
    EXPECT_EQ(pixels[0], c);
    const colour::TLabCorrection nan{std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f};
    // A NaN dL leaves L8 at 0x80, 1e30 off a8 clamps it to 0 and -1e30 off b8 clamps it to 255,
    // with nothing spilling into the neighbouring bytes.
    EXPECT_EQ(colour::TCMProfile::CorrectLabPixelClamped(0x00808080u, nan), 0x00FF0080u);
}

TEST_F(Adjust, ProportionalCopiesACoefficientIntoTheOthers)
{
    TADjustForm f;
    // A fresh form starts in proportional mode with every coefficient at 1.
    ASSERT_TRUE(f.PropCB->isChecked());
    EXPECT_EQ(f.CoeffL->text(), "1");
    // In proportional mode, editing any coefficient copies its text into the other two.
    f.Coeffa->setText("0.8");
    EXPECT_EQ(f.CoeffL->text(), "0.8");
    EXPECT_EQ(f.Coeffb->text(), "0.8");
    f.PropCB->setChecked(false);
    // Once proportional mode is off, an edit changes only its own field.
    f.Coeffb->setText("0.3");
    EXPECT_EQ(f.CoeffL->text(), "0.8");
    EXPECT_EQ(f.Coeffa->text(), "0.8");
}

TEST_F(Adjust, CancelRemembersTheEntriesAndKeepsTheCorrection)
{
    // Set beforehand, because cancelling must leave this correction untouched.
    ColorCorrection = {1.5f, -2.f, 3.f};
    {
        TADjustForm f;
        f.LOrigin->setText("40");
        f.AOrigin->setText("-12.5");
        f.BOrigin->setText("7");
        f.LFound->setText("45");
        f.AFound->setText("3");
        f.BFound->setText("-9.25");
        // Cancelling still saves all six entries, and the texts come back exactly, decimals
        // included.
        f.CancelButton->click();
        EXPECT_EQ(f.result(), QDialog::Rejected);
    }
    EXPECT_EQ(ColorCorrection.dL, 1.5f);
    EXPECT_EQ(ColorCorrection.da, -2.f);
    EXPECT_EQ(ColorCorrection.db, 3.f);
    TADjustForm f;
    EXPECT_EQ(f.LOrigin->text(), "40");
    EXPECT_EQ(f.AOrigin->text(), "-12.5");
    EXPECT_EQ(f.BOrigin->text(), "7");
    EXPECT_EQ(f.LFound->text(), "45");
    EXPECT_EQ(f.AFound->text(), "3");
    EXPECT_EQ(f.BFound->text(), "-9.25");
}

TEST_F(Adjust, EqualColoursGiveAZeroVectorAndZeroDifference)
{
    TADjustForm f;
    for (auto* e : {f.LOrigin, f.LFound})
        e->setText("62.5");
    for (auto* e : {f.AOrigin, f.AFound})
        e->setText("-10");
    for (auto* e : {f.BOrigin, f.BFound})
        e->setText("25");
    // Writes the DeltaE 2000 between origin and found into the label; equal colours show 0 with no
    // decimals.
    f.DeltaEBtnClick();
    EXPECT_EQ(f.DeltaELabel->text(), "DelatE 2000 : 0");
    // Found minus origin is zero on every axis, so the correction is zero whatever the
    // coefficients are.
    f.okbtnClick();
    EXPECT_EQ(ColorCorrection.dL, 0.f);
    EXPECT_EQ(ColorCorrection.da, 0.f);
    EXPECT_EQ(ColorCorrection.db, 0.f);
    // A real difference is shown with its digits.
    TADjustForm g;
    g.LFound->setText("50");
    g.DeltaEBtnClick();
    EXPECT_TRUE(g.DeltaELabel->text().startsWith("DelatE 2000 : "));
    // mid(14) skips the 14-character label prefix so that only the number is parsed.
    EXPECT_GT(g.DeltaELabel->text().mid(14).toDouble(), 10.0);
}

TEST_F(Adjust, MeasuresBothColoursWithTheSimulatedEyeOne)
{
    // Selects the simulator in place of the instrument driver.
    data::InstrumentsSimulated = true;
    auto sim = data::SimulatedEyeOne();
    TADjustForm f;
    EXPECT_EQ(f.SpectroRGItems->button(0)->text(), "Eye One (simulation)");
    // Calibrating the simulator raises no message and marks the form connected.
    f.CalibBtnClick();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(f.SpectroConnected);
    f.MesureOriginBtnClick();
    const double greyL = f.LOrigin->Value();
    EXPECT_NEAR(greyL, 76.069, 1e-3);
    // Lowering every reflectance to 0.3 makes the found colour more than 10 L darker; the origin
    // is not measured again.
    for (float& v : sim->Spectrum.values)
        v = 0.3f;
    f.MesureFoundBtnClick();
    EXPECT_LT(f.LFound->Value(), greyL - 10);
    EXPECT_EQ(f.LOrigin->Value(), greyL);
    EXPECT_TRUE(dialogs.messages.empty());

    // A failed measurement says so and keeps the values.
    sim->TriggerResults = {5};
    const QString before = f.LFound->text();
    f.MesureFoundBtnClick();
    EXPECT_EQ(dialogs.LastText(), resources::MessageText(AdjustMessageTable, "IDS_1"));
    EXPECT_EQ(f.LFound->text(), before);
    // A queued failing calibration result shows IDS_3 instead.
    sim->CalibrateResults = {5};
    f.CalibBtnClick();
    EXPECT_EQ(dialogs.LastText(), resources::MessageText(AdjustMessageTable, "IDS_3"));
}

TEST_F(Adjust, AnInstrumentThatCannotBeMadeGivesTheMessageWithItsReason)
{
    data::InstrumentsSimulated = false;
    // No library can be loaded from this path, so making the instrument fails on the first
    // measurement.
    data::EyeOneLibraryPath = "/nonexistent/libEyeOne.so";
    TADjustForm f;
    f.MesureOriginBtnClick();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const std::string text = dialogs.LastText();
    const std::string head = resources::MessageText(AdjustMessageTable, "IDS_0");
    EXPECT_EQ(text.substr(0, head.size()), head);
    // The message is the IDS_0 text with the driver's reason after it.
    EXPECT_GT(text.size(), head.size() + 1); // the driver's reason follows
    EXPECT_FALSE(f.SpectroConnected);
    // The origin keeps its reset value, because nothing was measured.
    EXPECT_EQ(f.LOrigin->text(), "0");
}

TEST(DataColorForm, RangesAndOk)
{
    // The data-entry spin edits use L 0..100, a from -127, b up to 128, in steps of 0.1.
    TDataColorForm f;
    EXPECT_EQ(f.DataL->MinValue, 0);
    EXPECT_EQ(f.DataL->MaxValue, 100);
    EXPECT_EQ(f.DataA->MinValue, -127);
    EXPECT_EQ(f.DataB->MaxValue, 128);
    EXPECT_DOUBLE_EQ(f.DataA->Increment, 0.1);
    // 120 is above L's maximum; ok brings it down to 100, while -20.5 and the limit 128 are kept.
    f.DataL->setText("120");
    f.DataA->setText("-20.5");
    f.DataB->setText("128");
    f.okbtnClick();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(f.DataL->Value(), 100);
    EXPECT_EQ(f.DataA->Value(), -20.5);
    EXPECT_EQ(f.DataB->Value(), 128);
}

} // namespace
