// The fancy-yarn wizard's painting and colouring tools in the window: the
// exclusive tools, the switches, the drawing layer's mouse events with the
// undo ring, the colour choices and the lightness slider.

#include "YarnTestSupport.h"

#include "IdentityGrid.h"
#include "imageview/ZBasLayer.h"
#include "imageview/ZImage.h"
#include "imageview/ZImageBox.h"
#include "yarn/FancyPicture.h"
#include "yarn/MainF.h"
#include "yarn/fancyf.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSlider>

using namespace yarn;
using platform::mbLeft;
using platform::ssLeft;

namespace {

// A yarn band on rows 2 to 7 of a 12 x 10 picture, shaded across; the rest
// background.
std::unique_ptr<imaging::TZDataBitMap> Yarn()
{
    // Rows 2 to 7 hold R = 80 + 10x, G 0x60 (96), B 0x40 (64), opaque; every other pixel is
    // 0x00FFFFFF, white with alpha 0. At x = 11, R = 190, which is the pipette value expected
    // later.
    auto p = NewFancyPicture(12, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            SetFancyPixel(*p, x, y,
                          y >= 2 && y <= 7 ? 0xFF000000u | uint32_t(80 + 10 * x) << 16 | 0x6040u : 0x00FFFFFFu);
    return p;
}

// The pixels are flattened row by row so that whole pictures compare with one equality.
std::vector<uint32_t> Pixels(const imaging::TZDataBitMap& p)
{
    std::vector<uint32_t> v;
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x)
            v.push_back(FancyPixel(p, x, y));
    return v;
}

class FancyToolsWindow : public yarntest::YarnFixture {
protected:
    void SetUp() override
    {
        YarnFixture::SetUp();
        UndoCapacity = 16;
        CoreLimitUp = 0;
        CoreLimitDown = 0;
        YarnDisplayProfile = Profile.get();
        PickerLab = {128, 128, 128};
    }
    // The display profile belongs to this fixture, so the shared pointer to it is cleared before
    // the profile is destroyed, and the picker stub of one test does not carry over into the next.
    void TearDown() override
    {
        ChooseYarnColor = nullptr;
        YarnDisplayProfile = nullptr;
        YarnFixture::TearDown();
    }
    // Points must not be empty, because the first point is dereferenced. The layer gets a press at
    // the first point, a held-button move through every point including the first, and a release
    // back at the first point.
    void Stroke(TFancyForm& f, std::initializer_list<std::pair<double, double>> Points)
    {
        auto first = *Points.begin();
        f.CrayonLayerMouseDown(mbLeft, ssLeft, first.first, first.second);
        for (auto p : Points)
            f.CrayonLayerMouseMove(ssLeft, p.first, p.second);
        f.CrayonLayerMouseUp(mbLeft, 0, first.first, first.second);
    }
    std::unique_ptr<colour::TCMProfile> Profile = testsupport::IdentityDisplayProfile();
};

} // namespace

TEST_F(FancyToolsWindow, ToolsAreExclusiveAndTheSwitchesStartAsSet)
{
    TFancyForm form;
    form.SetWorkPicture(Yarn());
    QAction* tools[] = {form.ActLimitUp, form.Actlimitdown,  form.ActCleanUp, form.ActCleanDown,   form.ActCrayon,
                        form.ActClean,   form.ActPipette,    form.ActFil,     form.ActShadowedFill, form.ActSelect};
    // Triggering each tool in turn must leave exactly that tool's action checked.
    for (QAction* a : tools) {
        ASSERT_NE(a, nullptr);
        a->trigger();
        for (QAction* b : tools)
            EXPECT_EQ(b->isChecked(), a == b) << a->objectName().toStdString() << " " << b->objectName().toStdString();
    }
    form.ActCrayon->trigger();
    EXPECT_EQ(form.Tools.Tool, TFancyTool::Crayon);
    EXPECT_TRUE(form.CrayonLayer->Active());
    form.ActFil->trigger();
    EXPECT_EQ(form.Tools.Tool, TFancyTool::Fill);
    form.ActFil->trigger();
    EXPECT_FALSE(form.ActFil->isChecked());
    EXPECT_EQ(form.Tools.Tool, TFancyTool::None);

    EXPECT_TRUE(form.ActKeepShadow->isChecked());
    EXPECT_FALSE(form.ActKeepShadows->isChecked());
    EXPECT_FALSE(form.ActKeepShadows->isEnabled()) << "no skeleton yet";
    EXPECT_EQ(form.ToleranceEdit->value(), 20);
    EXPECT_EQ(form.TailleBrosseEdit->value(), 11);
    EXPECT_EQ(form.IntensiteTB->minimum(), -255);
    EXPECT_EQ(form.IntensiteTB->maximum(), 255);

    // The skeleton appears with the first "Coloriser": the switch is enabled.
    ChooseYarnColor = [](uint32_t&, std::string&) { return false; };
    // Even with the picker cancelled, colouring builds the skeleton, and the shadow-keeping switch
    // becomes enabled.
    form.ColoriserClick();
    EXPECT_TRUE(form.ActKeepShadows->isEnabled());

    // "Remplissage intelligent" prepares its grey reference.
    form.ActShadowedFill->trigger();
    ASSERT_TRUE(form.FillReference && form.FillReference->HasImage());
    EXPECT_GT(form.FillBaseGrey, 0);
}

TEST_F(FancyToolsWindow, LimitClickLeavesTheUndoRingAloneAndStrokesUndo)
{
    TFancyForm form;
    form.SetWorkPicture(Yarn());
    const auto original = Pixels(*form.WorkPicture);
    // A stroke with the brush: undone, then redone.
    form.ActCrayon->trigger();
    form.TailleBrosseEdit->setValue(3);
    // The brush is black and opaque until a colour is picked, as the check at (5, 4) shows.
    Stroke(form, {{3, 4}, {6, 4}});
    const auto painted = Pixels(*form.WorkPicture);
    ASSERT_NE(painted, original);
    EXPECT_EQ(FancyPixel(*form.WorkPicture, 5, 4), 0xFF000000u) << "the brush colour, black, opaque";

    // A limit click records nothing: the next undo takes back the stroke.
    form.ActLimitUp->trigger();
    const int32_t index = form.UndoIndex;
    form.CrayonLayerMouseDown(mbLeft, ssLeft, 4.8, 3.2);
    form.CrayonLayerMouseUp(mbLeft, 0, 4.8, 3.2);
    // The limit click at y 3.2 is truncated to row 3.
    EXPECT_EQ(CoreLimitUp, 3);
    EXPECT_EQ(form.UndoIndex, index);
    form.Actlimitdown->trigger();
    form.CrayonLayerMouseDown(mbLeft, ssLeft, 1, 8);
    form.CrayonLayerMouseUp(mbLeft, 0, 1, 8);
    EXPECT_EQ(CoreLimitDown, 8);
    form.ActPipette->trigger();
    form.CrayonLayerMouseDown(mbLeft, ssLeft, 11, 2);
    form.CrayonLayerMouseUp(mbLeft, 0, 11, 2);
    // The pipette at (11, 2) reads R 190, G 96, B 64 and stores it as 0x00BBGGRR.
    EXPECT_EQ(form.Tools.PinceauColor, 0x004060BE) << "pipette: R 190, G 96, B 64";
    EXPECT_EQ(form.UndoIndex, index);

    // Undo must skip the limit and pipette clicks and take back the stroke, since they recorded
    // nothing.
    form.Undo();
    EXPECT_EQ(Pixels(*form.WorkPicture), original);
    form.Redo();
    EXPECT_EQ(Pixels(*form.WorkPicture), painted);
}

TEST_F(FancyToolsWindow, CleaningAboveTheCoreAndTheBackgroundColour)
{
    TFancyForm form;
    form.SetWorkPicture(Yarn());
    form.ActCleanUp->trigger();
    // Rows 2 and 3 are yarn above row 3, so every column from 1 to 7 loses its alpha at row 3.
    Stroke(form, {{1, 3}, {7, 3}}); // one jump of six columns
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(FancyPixel(*form.WorkPicture, x, 3) >> 24, x >= 1 && x <= 7 ? 0u : 255u) << x;
    EXPECT_EQ(form.LastCleanColumn, -1);

    dialogs.colors = {0x00102030}; // R 0x30, G 0x20, B 0x10
    ASSERT_TRUE(form.FondClick());
    // The chosen colour 0x00102030 reappears as the pixel 0x00302010 (R 0x30, G 0x20, B 0x10,
    // alpha 0) on every transparent pixel, including the ones just cleaned. The opaque yarn at (0,
    // 4) keeps its alpha.
    EXPECT_EQ(FancyPixel(*form.WorkPicture, 0, 0), 0x00302010u);
    EXPECT_EQ(FancyPixel(*form.WorkPicture, 3, 3), 0x00302010u);
    EXPECT_EQ(FancyPixel(*form.WorkPicture, 0, 4) >> 24, 255u);
    dialogs.colors.clear();
    EXPECT_FALSE(form.FondClick()) << "cancelled";
    EXPECT_EQ(form.Tools.FondColor, 0x00102030);
}

TEST_F(FancyToolsWindow, ColouringKeepsTheYarnGreyWhenCancelledAndFollowsTheSlider)
{
    TFancyForm form;
    form.SetWorkPicture(Yarn());
    ChooseYarnColor = [](uint32_t&, std::string&) { return false; };
    // A cancelled picker returns false, but the yarn is already grey and the mean grey is set.
    EXPECT_FALSE(form.ColoriserClick());
    ASSERT_GT(form.BaseGrey, 0);
    const uint32_t p = FancyPixel(*form.WorkPicture, 4, 4);
    EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF) << "grey after a cancelled picker";
    EXPECT_EQ(p & 0xFF, (p >> 16) & 0xFF);

    ChooseYarnColor = [](uint32_t& lab, std::string&) {
        // The packed Lab has L 90 in the low byte, then a8 150, then b8 100.
        lab = 90u | 150u << 8 | 100u << 16;
        return true;
    };
    ASSERT_TRUE(form.ColoriserClick());
    // Every yarn pixel: L from the skeleton, a8 and b8 of the colour.
    for (int x = 0; x < 12; ++x) {
        const uint32_t g = FancyPixel(*form.ShadeReference, x, 4) & 0xFF;
        const uint32_t L = ShadedLightness(int32_t(g), 90, form.BaseGrey, 0);
        // Through the identity profile, G and B show a8 and b8 unchanged, and R shows the
        // lightness derived from the skeleton's grey.
        EXPECT_EQ(FancyPixel(*form.WorkPicture, x, 4), 0xFF000000u | L << 16 | 150u << 8 | 100u) << x;
    }
    EXPECT_EQ(FancyPixel(*form.WorkPicture, 4, 0), 0x00FFFFFFu) << "background untouched";

    // The slider shows its position and recolours on release.
    form.IntensiteTB->setValue(30);
    // Moving the slider only updates the label and tooltip; the picture is recoloured with offset
    // 30 on release.
    EXPECT_EQ(form.LuminositeVal->text(), "30");
    EXPECT_EQ(form.IntensiteTB->toolTip(), "30");
    form.IntensiteTBRelease();
    const uint32_t g4 = FancyPixel(*form.ShadeReference, 4, 4) & 0xFF;
    EXPECT_EQ((FancyPixel(*form.WorkPicture, 4, 4) >> 16) & 0xFF, ShadedLightness(int32_t(g4), 90, form.BaseGrey, 30));

    // Frozen while the skeleton's shading is kept for the brush.
    form.ActKeepShadows->setChecked(true);
    const auto before = Pixels(*form.WorkPicture);
    form.IntensiteTB->setValue(-40);
    form.IntensiteTBRelease();
    EXPECT_EQ(Pixels(*form.WorkPicture), before);

    // The shaded brush: the mean grey gives L8 plus the offset.
    form.ActCrayon->trigger();
    form.TailleBrosseEdit->setValue(1);
    Stroke(form, {{4, 4}});
    EXPECT_EQ((FancyPixel(*form.WorkPicture, 4, 4) >> 16) & 0xFF, ShadedLightness(int32_t(g4), 90, form.BaseGrey, -40));
}

TEST_F(FancyToolsWindow, PickerColoursTheBrushAndFillsTakeTheColour)
{
    TFancyForm form;
    form.SetWorkPicture(Yarn());
    ChooseYarnColor = [](uint32_t& lab, std::string&) {
        lab = 60u | 70u << 8 | 80u << 16;
        return true;
    };
    ASSERT_TRUE(form.PinceauClick());
    // The picker's Lab 60, 70, 80 passes through the identity profile as R 60, G 70, B 80, stored
    // as 0x00BBGGRR.
    EXPECT_EQ(form.Tools.PinceauColor, 0x0050463C);

    // The flat fill: the yarn within the tolerance of the clicked pixel.
    form.ActShadowedFill->trigger();
    form.ActKeepShadow->setChecked(false);
    form.ToleranceEdit->setValue(15);
    form.CrayonLayerMouseDown(mbLeft, ssLeft, 5, 5); // R 130: columns 4 to 6
    form.CrayonLayerMouseUp(mbLeft, 0, 5, 5);
    // The fill gives R 60, G 70, B 80 opaque to columns 4 to 6 on every yarn row. Column 7 (R 150,
    // a difference of 20) stays, and undo brings back (4, 2)'s original R 120.
    EXPECT_EQ(FancyPixel(*form.WorkPicture, 4, 2), 0xFF3C4650u);
    EXPECT_EQ(FancyPixel(*form.WorkPicture, 6, 7), 0xFF3C4650u);
    EXPECT_EQ(FancyPixel(*form.WorkPicture, 7, 7), 0xFF966040u);
    form.Undo();
    EXPECT_EQ(FancyPixel(*form.WorkPicture, 4, 2), 0xFF786040u);

    // The background fill removes the clicked colour everywhere.
    form.ActFil->trigger();
    form.ToleranceEdit->setValue(1);
    // With tolerance 1, only the exact colour R 80 of column 0 is replaced by the white,
    // transparent background on all yarn rows. Column 1 (R 90) stays opaque.
    form.CrayonLayerMouseDown(mbLeft, ssLeft, 0, 3);
    form.CrayonLayerMouseUp(mbLeft, 0, 0, 3);
    for (int y = 2; y <= 7; ++y)
        EXPECT_EQ(FancyPixel(*form.WorkPicture, 0, y), 0x00FFFFFFu);
    EXPECT_EQ(FancyPixel(*form.WorkPicture, 1, 3) >> 24, 255u);
}
