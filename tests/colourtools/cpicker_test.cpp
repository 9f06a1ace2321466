// The colour picker offscreen, with the shipped screen and printer profiles:
// the calling contract, the sliders and read-outs, the chart tab's code entry
// and pointing.

#include "colour/CMProfile.h"
#include "colour/ColorLib.h"
#include "colourtools/ColorChart.h"
#include "colourtools/PickerWidgets.h"
#include "colourtools/VisuGamut.h"
#include "colourtools/cpicker.h"
#include "data/DataModule.h"
#include "data/LabChart.h"
#include "data/Settings.h"
#include "data/YarnModel.h"
#include "platform/Dialogs.h"
#include "resources/Messages.h"

#include "ShippedProfilesFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace colourtools;

namespace {

// Checks the picker form with the shipped display and printer profiles. Open stores the caller's
// Lab bytes in yarn::PickerLab and builds the form, which the tests drive through its sliders,
// labels, chart code entry, mouse handlers and the PickColor entry point. The fixture forces the
// standard chart and French texts, and restores ChartOptimized and clears the library afterwards.
// Most checks compare the form's long double LabL, LabA and LabB with the byte triple LabToBytes
// makes of them, because that triple is what leaves the picker.
std::string Fr(const char* Id) { return resources::MessageText(ColorsMessageTable, Id, resources::lgFrench); }

class Picker : public pickertest::ShippedProfiles {
protected:
    void SetUp() override
    {
        ShippedProfiles::SetUp();
        if (IsSkipped())
            return;
        savedOptimized_ = data::ChartOptimized;
        // With this off, the standard 361-hue chart is built unless a test turns the optimized
        // chart on.
        data::ChartOptimized = false;
        resources::SetActiveLanguage(resources::lgFrench);
    }
    void TearDown() override
    {
        if (!ProfilesInstalled())
            return;
        form.reset();
        ShippedProfiles::TearDown();
        data::ChartOptimized = savedOptimized_;
        data::ColorLibrary.clear();
    }
    TCPickerForm& Open(std::array<uint8_t, 3> Lab)
    {
        yarn::PickerLab = Lab;
        form = std::make_unique<TCPickerForm>();
        CPickerForm = form.get();
        return *form;
    }
    static std::array<uint8_t, 3> Bytes(const TCPickerForm& f) { return LabToBytes(f.LabL, f.LabA, f.LabB); }

    platform::TScopedScriptedDialogs dialogs;
    std::unique_ptr<TCPickerForm> form;

private:
    bool savedOptimized_ = false;
};

// WindowText is the palette role that ColorDeltaELabel recolours.
QColor TextColor(const QLabel* Label) { return Label->palette().color(QPalette::WindowText); }

} // namespace

TEST_F(Picker, OpensOnTheLibraryWithTheCallersColour)
{
    // The bytes {0, 128, 128} are L 0, a 0, b 0, so the sliders sit at 0 and Panel4 is black.
    TCPickerForm& f = Open({0, 128, 128});
    EXPECT_EQ(f.windowTitle().toStdString(), "Selecteur de couleurs");
    ASSERT_EQ(f.TntPageControl2->count(), 5);
    const char* tabs[] = {"Nuancier", "Selecteur L*a*b", "Bibliotheque", "Gamme de couleurs", "Mesurer"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(f.TntPageControl2->tabText(i).toStdString(), tabs[i]);
    EXPECT_EQ(f.TntPageControl2->currentWidget(), f.TabLibrary);
    EXPECT_EQ(f.TBL->value(), 0);
    EXPECT_EQ(f.TBA->value(), 0);
    EXPECT_EQ(f.TBB->value(), 0);
    // The sliders work in tenths, so ±1270 means ±127.
    EXPECT_EQ(f.TBA->minimum(), -1270);
    EXPECT_EQ(f.TBB->maximum(), 1270);
    EXPECT_EQ(f.Panel4->Color(), 0u);
    EXPECT_EQ(yarn::PickerLab, (std::array<uint8_t, 3>{0, 128, 128}));
    EXPECT_EQ(f.CodeLetters[0], "A");
    EXPECT_EQ(f.CodeLetters[15], "P");
    // The standard chart: 361 hues.
    EXPECT_EQ(f.ListBox1->count(), 361);
    EXPECT_EQ(f.ListBox1->item(6)->text().toStdString(), "Hue 6");
    EXPECT_EQ(f.NuancierEdit->text().toStdString(), "Nuancier Standard");
}

TEST_F(Picker, SlidersSetTheColourAtOnce)
{
    TCPickerForm& f = Open({128, 128, 128});
    // 655 sets L 65.5. The bytes follow as L × 2.55 and a or b + 128, rounded half to even, as the
    // trailing figures show.
    f.TBL->setValue(655);
    EXPECT_EQ(f.LabL, 65.5L);
    EXPECT_EQ(yarn::PickerLab[0], 167); // 167.025
    f.TBA->setValue(-305);
    EXPECT_EQ(yarn::PickerLab[1], 98); // 97.5 to even
    f.TBB->setValue(125);
    EXPECT_EQ(yarn::PickerLab[2], 140); // 140.5 to even
    EXPECT_EQ(f.TBLLabel->text().toStdString(), "L: 65.5");
    EXPECT_EQ(f.TBALabel->text().toStdString(), "a: -30.5");
    EXPECT_EQ(f.TBBLabel->text().toStdString(), "b: +12.5");
    // The L ramp shows whole L units: pixels 0 and 1 are both L 0.
    EXPECT_EQ(f.PaintBoxL->Colors()[0], f.PaintBoxL->Colors()[1]);
    EXPECT_EQ(f.PaintBoxL->Colors()[0], LabBytesToColor(*display_, 0, 98, 140));
    // Each ramp varies one byte along its pixels and holds the other two at their current values.
    EXPECT_EQ(f.PaintBoxA->Colors()[200], LabBytesToColor(*display_, 167, 200, 140));
    EXPECT_EQ(f.PaintBoxB->Colors()[3], LabBytesToColor(*display_, 167, 98, 3));
    // The letter buttons take the slider's value without a refresh.
    f.LabL = 10;
    f.LBtnClick();
    EXPECT_EQ(f.LabL, 65.5L);
}

TEST_F(Picker, PrinterGamutReadOuts)
{
    TCPickerForm& f = Open({128, 128, 128});
    const QColor normal = QApplication::palette(f.DeltaE2000LabelPrinter).color(QPalette::WindowText);
    // Inside: no icon, the same colour in both panels, a small difference.
    f.SetCurrentColor(60, 20, -30);
    EXPECT_FALSE(f.GamutPanel->PrinterIconShown());
    EXPECT_EQ(f.Panel1->Color(), f.Panel6->Color());
    EXPECT_EQ(f.Panel1->Color(), f.CurrentRGB);
    EXPECT_LE(f.DeltaE2000LabelPrinter->text().toDouble(), 2);
    EXPECT_EQ(TextColor(f.DeltaE2000LabelPrinter), normal);
    EXPECT_TRUE(f.NearestLab->text().startsWith(QString::fromStdString(Fr("IDS_14"))));
    const uint32_t rgb = f.CurrentRGB;
    // CurrentRGB keeps red in the low byte and blue in bits 16 to 23.
    EXPECT_EQ(f.RGBLabel->text(), QString("R: %1  G: %2  B: %3").arg(rgb & 0xFF).arg((rgb >> 8) & 0xFF).arg(rgb >> 16));
    // Outside: the printer icon, the reproduced colour and a red difference.
    f.SetCurrentColor(50, 127, -127);
    EXPECT_TRUE(f.GamutPanel->PrinterIconShown());
    EXPECT_TRUE(f.GamutPanel->DisplayIconShown());
    float L2, a2, b2;
    // ReproducedLab gives the colour the printer would produce. Panel6 and NearestLab show it, and
    // the difference from the requested colour exceeds 5.
    printer_->ReproducedLab(50, 127, -127, L2, a2, b2);
    EXPECT_EQ(f.Panel6->Color(), LabBytesToColor(*display_, LabToBytes(L2, a2, b2)));
    EXPECT_GT(f.DeltaE2000LabelPrinter->text().toDouble(), 5);
    EXPECT_EQ(TextColor(f.DeltaE2000LabelPrinter), QColor(255, 0, 0));
    EXPECT_EQ(f.NearestLab->text().toStdString(),
              Fr("IDS_14") + FormatGeneral3(L2) + " | a : " + FormatGeneral3(a2) + " | b : " + FormatGeneral3(b2));
    // The icons are drawn where they belong.
    const QImage shown = f.GamutPanel->grab().toImage();
    EXPECT_NE(shown.pixelColor(10, 10), f.GamutPanel->palette().color(QPalette::Window));
    f.SetCurrentColor(60, 20, -30);
    const QImage clear = f.GamutPanel->grab().toImage();
    EXPECT_EQ(clear.pixelColor(10, 10), f.GamutPanel->palette().color(QPalette::Window));
    EXPECT_EQ(clear.pixelColor(34, 10), f.GamutPanel->palette().color(QPalette::Window));
}

TEST_F(Picker, DeltaELabelsByTheirCaption)
{
    TCPickerForm& f = Open({128, 128, 128});
    QLabel* label = f.DeltaE94LabelDisplay;
    const QColor normal = QApplication::palette(label).color(QPalette::WindowText);
    struct Case {
        const char* caption;
        QColor color;
    } cases[] = {{"7.5", QColor(255, 0, 0)}, {"2", normal},   {"2.01", QColor(128, 0, 128)},
                 {"5", QColor(128, 0, 128)}, {"5.01", QColor(255, 0, 0)}, {"0", normal},
                 {"abc", normal},            {"", normal}};
    for (const Case& c : cases) {
        label->setText(c.caption);
        TCPickerForm::ColorDeltaELabel(label);
        EXPECT_EQ(TextColor(label), c.color) << c.caption;
    }
    // A caption that is no number keeps the colour it had.
    label->setText("9");
    TCPickerForm::ColorDeltaELabel(label);
    label->setText("n/a");
    TCPickerForm::ColorDeltaELabel(label);
    EXPECT_EQ(TextColor(label), QColor(255, 0, 0));
}

TEST_F(Picker, ColoursBeyondTheSlidersKeepTheirValue)
{
    TCPickerForm& f = Open({128, 128, 128});
    // b 135 is beyond the slider, so TBB stops at 1270 while LabB keeps 135. Its byte 263 is
    // capped at 255, a −20 becomes 108, and L 50 × 2.55 = 127.5 rounds to 128.
    f.SetCurrentColor(50, -20, 135);
    EXPECT_EQ(f.LabB, 135);
    EXPECT_EQ(f.TBB->value(), 1270);
    EXPECT_EQ(yarn::PickerLab, (std::array<uint8_t, 3>{128, 108, 255}));
    // Setting the sliders does not cut the values to tenths.
    f.SetCurrentColor(54.1176470588L, 13, 29);
    EXPECT_EQ(f.LabL, 54.1176470588L);
    EXPECT_EQ(f.TBL->value(), 541);
}

TEST_F(Picker, ChartCodesSetTheColourThroughTheBytes)
{
    TCPickerForm& f = Open({128, 128, 128});
    // Lower case is accepted and upper-cased. The colour comes from the patch bytes 138, 141 and
    // 157: L 138 / 2.55 = 54.1176, a 13, b 29.
    f.codenuancier->setText("12cf");
    f.ActValidChart->trigger();
    EXPECT_EQ(f.codenuancier->text().toStdString(), "12CF");
    EXPECT_EQ(yarn::PickerLab, (std::array<uint8_t, 3>{138, 141, 157}));
    EXPECT_NEAR(double(f.LabL), 54.1176, 1e-4);
    EXPECT_EQ(f.LabA, 13);
    EXPECT_EQ(f.LabB, 29);
    EXPECT_EQ(f.Panel4->Color(), f.CurrentRGB);
    // The grey page of code entry: 61LL is L 27 on the 16 x 16 ramp.
    f.codenuancier->setText("61LL");
    f.ActValidChart->trigger();
    // 27.0588 is 69 / 2.55, so the grey value also arrives through a byte.
    EXPECT_NEAR(double(f.LabL), 27.0588, 1e-4);
    // Errors leave the colour as it was.
    const std::array<uint8_t, 3> before = yarn::PickerLab;
    // These three codes give IDS_93, while the shorter or malformed ones below give IDS_97. None
    // of them changes the colour.
    for (const char* bad : {"63AA", "12AQ", "12AM"}) {
        f.codenuancier->setText(bad);
        f.ActValidChart->trigger();
        EXPECT_EQ(dialogs.LastText(), Fr("IDS_93")) << bad;
    }
    for (const char* bad : {"AA", "XYZ"}) {
        f.codenuancier->setText(bad);
        f.ActValidChart->trigger();
        EXPECT_EQ(dialogs.LastText(), Fr("IDS_97")) << bad;
    }
    EXPECT_EQ(yarn::PickerLab, before);
    EXPECT_NEAR(double(f.LabL), 27.0588, 1e-4);
    // Nothing entered: nothing happens.
    const size_t shown = dialogs.messages.size();
    f.codenuancier->clear();
    f.ActValidChart->trigger();
    EXPECT_EQ(dialogs.messages.size(), shown);
}

TEST_F(Picker, PointingAtTheStandardChart)
{
    TCPickerForm& f = Open({128, 128, 128});
    f.SELINE->setValue(7); // cells of 34 pixels, a strip of 2 on the right and below
    f.ListBox1->setCurrentRow(0);
    const std::array<uint8_t, 3> before = yarn::PickerLab;
    // 7 × 34 = 238, so x 239 and y 238 fall in the strip past the last cell, and −1 is left of the
    // chart. None of the three clicks changes the colour.
    f.PaintBookMouseUp(239, 10);
    f.PaintBookMouseUp(10, 238);
    f.PaintBookMouseUp(-1, 10);
    EXPECT_EQ(yarn::PickerLab, before);
    // (40, 5) falls in column 1 of row 0. Label7 shows that position as 2 and 1.
    f.PaintBookMouseUp(40, 5);
    const TLab patch = StandardPatchLab(0, 7, 1, 0);
    EXPECT_EQ(yarn::PickerLab, LabToBytes(patch.L, patch.A, patch.B));
    EXPECT_EQ(f.Label1->text().toStdString(), " L : " + FormatUpTo4Decimals(patch.L));
    EXPECT_EQ(f.Label7->text().toStdString(), Fr("IDS_26") + "2" + Fr("IDS_27") + "1");
    EXPECT_EQ(f.Panel3->Color(), f.CurrentRGB);
    // Hidden out-of-gamut patches are white, yet pointing shows their values.
    f.SELINE->setValue(12);
    // At 12 patches per line the cells are 20 pixels wide, hence 11 × 20 + 10. With gamutcb
    // checked the unprintable patch is drawn white, yet MouseMove still reports its A 127.
    f.gamutcb->setChecked(true);
    const TLab vivid = StandardPatchLab(0, 12, 11, 0); // L 92, a 127
    ASSERT_FALSE(printer_->IsReproducible(float(vivid.L), float(vivid.A), float(vivid.B)));
    EXPECT_EQ(f.PaintBook->Picture().pixelColor(11 * 20 + 10, 10), QColor(255, 255, 255));
    f.PaintBookMouseMove(11 * 20 + 10, 10);
    EXPECT_EQ(f.Label2->text().toStdString(), " A : 127");
    // Grey mode hides the page list and draws the ramp.
    f.GrayscaleCB->setChecked(true);
    EXPECT_TRUE(f.ListBox1->isHidden());
    // In grey mode the top-left corner reads L 100.
    f.PaintBookMouseMove(5, 5);
    EXPECT_EQ(f.Label1->text().toStdString(), " L : 100");
}

TEST_F(Picker, OptimizedChartPages)
{
    // Every patch is mid-grey except the first, which is 200, 100, 160. The optimized chart then
    // gives 60 pages and hides SELINE at 16.
    std::vector<uint8_t> chart(size_t(data::LabChartSize), 128);
    chart[0] = 200;
    chart[1] = 100;
    chart[2] = 160;
    const std::vector<uint8_t> saved = data::LabChart;
    data::LabChart = chart;
    data::ChartOptimized = true;
    const bool fromSettings = data::PrinterProfileFromSettings;
    data::PrinterProfileFromSettings = false;
    {
        TCPickerForm& f = Open({128, 128, 128});
        EXPECT_EQ(f.ListBox1->count(), 60);
        EXPECT_EQ(f.ListBox1->item(59)->text().toStdString(), "Page 60");
        EXPECT_TRUE(f.SELINE->isHidden());
        EXPECT_EQ(f.SELINE->value(), 16);
        EXPECT_EQ(f.NuancierEdit->text().toStdString(), Fr("IDS_19"));
        // 1AA reads the first patch. Page 61 is the grey ramp, from L 100 at AA to L 0 at PP.
        f.codenuancier->setText("1AA");
        f.ActValidChart->trigger();
        EXPECT_EQ(yarn::PickerLab, (std::array<uint8_t, 3>{200, 100, 160}));
        f.codenuancier->setText("61AA");
        f.ActValidChart->trigger();
        EXPECT_NEAR(double(f.LabL), 100, 1e-9);
        f.codenuancier->setText("61PP");
        f.ActValidChart->trigger();
        EXPECT_NEAR(double(f.LabL), 0, 1e-9);
        // A mouse pick on the first patch.
        f.PaintBookMouseUp(3, 3);
        EXPECT_EQ(yarn::PickerLab, (std::array<uint8_t, 3>{200, 100, 160}));
        // The nearest chart code of a library colour.
        auto c = std::make_unique<colour::TColorLib>();
        // The library colour lies nearest the first patch. ActFindInchartUpdate stays false until
        // a library row is selected; the search then writes 1AA into the field and shows it.
        c->L = 200 / 2.55L;
        c->A = -28;
        c->B = 33;
        data::ColorLibrary.push_back(std::move(c));
        EXPECT_FALSE(f.ActFindInchartUpdate());
        f.SelectedLibraryColor = 0;
        EXPECT_TRUE(f.ActFindInchartUpdate());
        f.ActFindInchart->trigger();
        EXPECT_EQ(f.codenuancier->text().toStdString(), "1AA");
        EXPECT_EQ(dialogs.LastText(), "1AA");
        form.reset();
    }
    {
        // No printable patch: said, and the code stays.
        data::LabChart.assign(size_t(data::LabChartSize), 255);
        TCPickerForm& f = Open({128, 128, 128});
        f.codenuancier->setText("5BB");
        f.SelectedLibraryColor = 0;
        f.ActFindInchartExecute();
        EXPECT_EQ(dialogs.LastText(), Fr("NO_PRINTABLE_PATCH"));
        EXPECT_EQ(f.codenuancier->text().toStdString(), "5BB");
        form.reset();
    }
    data::LabChart = saved;
    data::PrinterProfileFromSettings = fromSettings;
}

TEST_F(Picker, ProfileShowsTheGamutWithTheColour)
{
    TCPickerForm& f = Open({128, 128, 128});
    f.SetCurrentColor(50, 20, -30);
    const auto savedExec = VisuGamutFormExec;
    const auto savedProbe = GamutOpenGLProbe;
    // Both hooks are replaced so no OpenGL check runs and no modal viewer opens. The lambda checks
    // that the marker for L 50, a 20, b −30 is visible and sits at (−2, 0, −3).
    GamutOpenGLProbe = [](std::string&) { return true; };
    int shown = 0;
    VisuGamutFormExec = [&](TVisuGamutForm& viewer) {
        ++shown;
        EXPECT_TRUE(viewer.Scene.Marker1.Visible);
        EXPECT_EQ(viewer.Scene.Marker1.Position, QVector3D(-2, 0, -3));
        return int(QDialog::Rejected);
    };
    EXPECT_TRUE(f.ProfilBtn->isEnabled());
    f.ProfilBtn->click();
    EXPECT_EQ(shown, 1);
    VisuGamutFormExec = savedExec;
    GamutOpenGLProbe = savedProbe;
}

TEST_F(Picker, PickColorKeepsTheCallingContract)
{
    // L is in the low byte, a and b in the next two, and 0xFF in the top byte; 0x80 everywhere is
    // mid-grey.
    uint32_t lab = 0xFF808080u;
    std::string name = "Gris";
    std::string seenName;
    // A zero timer fires once PickColor's modal dialog is running, and CPickerForm is set by then.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(CPickerForm);
        seenName = CPickerForm->Edit1->text().toStdString();
        CPickerForm->codenuancier->setText("12CF");
        CPickerForm->ActValidChart->trigger();
        CPickerForm->Edit1->setText("Ocre 12CF");
        CPickerForm->okbtn->click();
    });
    EXPECT_TRUE(PickColor(nullptr, lab, name));
    EXPECT_EQ(seenName, "Gris");
    // The caller gets the bytes of 12CF, packed in the same layout, together with the edited name.
    EXPECT_EQ(lab, 0xFF000000u | 138u | (141u << 8) | (157u << 16));
    EXPECT_EQ(name, "Ocre 12CF");
    EXPECT_EQ(yarn::PickerColorName, "Ocre 12CF");
    EXPECT_EQ(CPickerForm, nullptr);

    // Cancelled: nothing comes back.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(CPickerForm);
        CPickerForm->SetCurrentColor(10, 10, 10);
        CPickerForm->CancelButton->click();
    });
    EXPECT_FALSE(PickColor(nullptr, lab, name));
    EXPECT_EQ(name, "Ocre 12CF");
    EXPECT_EQ(lab, 0xFF000000u | 138u | (141u << 8) | (157u << 16));
    EXPECT_EQ(CPickerForm, nullptr);
    // Closed by its window frame: a cancel.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(CPickerForm);
        CPickerForm->close();
    });
    EXPECT_FALSE(PickColor(nullptr, lab, name));
    EXPECT_EQ(CPickerForm, nullptr);
    // Pending events from the closed dialog are handled before the test ends.
    QCoreApplication::processEvents();
}

TEST(PickerTable, EveryCaptionHasItsEightLanguages)
{
    const std::vector<std::string> ids = resources::MessageIds(ColorsMessageTable);
    // Each listed id must exist. No entry of MissingTexts starts with "Colors ", which the test
    // takes as meaning this table lacks no translation.
    for (const char* id : {"CAPTION", "IDS_0", "IDS_13", "IDS_14", "IDS_15", "IDS_16", "IDS_19", "IDS_26", "IDS_27",
                           "IDS_93", "IDS_97", "NO_PRINTABLE_PATCH"})
        EXPECT_TRUE(resources::HasMessage(ColorsMessageTable, id)) << id;
    for (const std::string& missing : resources::MissingTexts())
        EXPECT_NE(missing.rfind("Colors ", 0), 0u) << missing;
    EXPECT_EQ(resources::MessageText(ColorsMessageTable, "IDS_93", resources::lgEnglish), "Wrong value entered");
    EXPECT_EQ(resources::MessageText(ColorsMessageTable, "CAPTION", resources::lgEnglish), "Color Picker");
    EXPECT_FALSE(ids.empty());
}
