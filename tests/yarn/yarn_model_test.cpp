// The yarn model: shades, automatic limits, repeat scaling, the colour-count
// and composition editors, the type actions and the zoom.

#include "YarnTestSupport.h"

using namespace yarn;
using namespace yarntest;

// Values after the fixture's set-up, before any editor has changed.
TEST_F(YarnFixture, DefaultsOfTheMainWindow)
{
    EXPECT_EQ(YarnType, 0);
    EXPECT_EQ(YarnContrast, 25);
    EXPECT_EQ(YarnZoomPercent, 100);
    EXPECT_TRUE(NoWeaveDefined);
    EXPECT_EQ(YarnTopRow, 0);
    EXPECT_EQ(YarnBottomRow, 19);
    EXPECT_EQ(YarnColorCount, 1);
    EXPECT_EQ(ColorGridRowCount, 2);
    for (int r = 1; r <= 10; ++r)
        EXPECT_EQ(ColorGridCells[r][2], "1");
    EXPECT_EQ(GrilleMatiereCells[1][0], "100");
    EXPECT_EQ(GrilleMatiereCells[1][1], "Coton");
    ASSERT_TRUE(SimulationYarnPicture);
    EXPECT_TRUE(SimulationYarnPicture->DiskMapping);
    ASSERT_TRUE(YarnHandOverStream);
    EXPECT_EQ(TwistDirectionItems.size(), 3u); // one colour offers "Sans"
    EXPECT_EQ(SpaceDyeSectionCount, 4);
    EXPECT_EQ(SpaceDyeSections[20].Color, LabPixel(255, 127, 127, 255));
    EXPECT_EQ(SpaceDyeSections[0].Length, 10);
    EXPECT_EQ(SlubSectionCount, 2);
    EXPECT_EQ(SlubContrast, 4);
    EXPECT_EQ(SlubSections[0].Length, 30);
    EXPECT_EQ(SlubSections[1].Length, 150);
    EXPECT_EQ(SlubSections[1].LeftSlope, 75);
    EXPECT_EQ(SlubSections[1].RightSlope, 75);
    EXPECT_EQ(YarnTypeName(0), "Mouliné");
    EXPECT_EQ(YarnTypeName(8), "Flammés");
    // Index 9 is past the last kind, so the name is empty.
    EXPECT_EQ(YarnTypeName(9), "");
    // Every editor starts at its default, inside its range.
    for (const TEditorRange& r : YarnEditorRanges) {
        EXPECT_LE(r.Min, r.Default) << r.Editor;
        EXPECT_LE(r.Default, r.Max) << r.Editor;
    }
}

TEST_F(YarnFixture, ShadesFollowBaseAndRelief)
{
    struct {
        uint8_t L, light, dark;
    } cases[] = {{250, 255, 225}, {10, 35, 0}, {128, 153, 103}};
    for (auto c : cases) {
        const TYarnColorSlot s = MakeYarnColorSlot(LabPixel(c.L, 90, 170, 0), 25);
        EXPECT_EQ(s.Base, LabPixel(c.L, 90, 170, 255));
        EXPECT_EQ(s.Light, LabPixel(c.light, 90, 170, 255)) << int(c.L);
        EXPECT_EQ(s.Dark, LabPixel(c.dark, 90, 170, 255)) << int(c.L);
    }
    // The relief editor recomputes every slot in use, and only those.
    SetColours(2);
    YarnColorCount = 2;
    const uint32_t third = YarnColors[2].Light;
    YarnEditors.ContrastEdit = 40;
    ContrastEditChange();
    EXPECT_EQ(YarnContrast, 40);
    // The first slot's L is 60 and the second's is 75, so a relief of 40 gives 100 and 35. The
    // third slot is beyond YarnColorCount, so it keeps its shade.
    EXPECT_EQ(L8(YarnColors[0].Light), 60 + 40);
    EXPECT_EQ(L8(YarnColors[1].Dark), 75 - 40);
    EXPECT_EQ(YarnColors[2].Light, third);
}

TEST_F(YarnFixture, AutomaticReliefAndRoundnessLimits)
{
    YarnEditors.fil_nbcolor = 2;
    YarnColorCount = 2;
    SetSlot(0, 240, 128, 128);
    SetSlot(1, 30, 128, 128);

    // Off, or for a jaspé yarn: nothing changes.
    LimitRelief();
    EXPECT_EQ(YarnEditors.ContrastEdit, 25);
    YarnEditors.CompressReliefCB = true;
    YarnType = 4;
    LimitRelief();
    EXPECT_EQ(YarnEditors.ContrastEdit, 25);

    YarnType = 0;
    // With relief 25, the shades would be 265 and 5. The relief is cut to 15, so 240 + 15 gives
    // 255 and 30 − 15 gives 15.
    LimitRelief();
    EXPECT_EQ(YarnEditors.ContrastEdit, 15);
    EXPECT_EQ(YarnContrast, 15);
    EXPECT_EQ(L8(YarnColors[0].Light), 255);
    EXPECT_EQ(L8(YarnColors[1].Dark), 15);

    // Roundness: limited by the lightest and darkest shade in use (255 and 15).
    YarnEditors.CompressRondeurCB = true;
    YarnEditors.RondeurEdit = 50;
    LimitRoundness();
    // The lightest shade is already 255, which leaves no room, so the roundness drops to 0.
    EXPECT_EQ(YarnEditors.RondeurEdit, 0);
    YarnEditors.ContrastEdit = 25;
    SetSlot(0, 200, 128, 128);
    SetSlot(1, 100, 128, 128);
    YarnEditors.RondeurEdit = 50;
    LimitRoundness(); // shades 225/175 and 125/75: limit 30
    EXPECT_EQ(YarnEditors.RondeurEdit, 30);
}

TEST_F(YarnFixture, NormalizeColorRepeats)
{
    // When the largest repeat is over 15, all repeats are scaled so the largest becomes 15 and
    // rounded half to even. A nonzero repeat never falls below 1: 30,10,1 gives 15,5,1 and 255,1
    // gives 15,1. A zero stays zero. Sets whose repeats are all 15 or less are kept as they are.
    struct {
        std::vector<int32_t> in, out;
    } cases[] = {
        {{30, 10, 1}, {15, 5, 1}},
        {{14, 3}, {14, 3}},
        {{100, 0, 50}, {15, 0, 8}}, // 7.5 rounds to even
        {{255, 1}, {15, 1}},
    };
    for (auto& c : cases) {
        YarnColorCount = static_cast<int32_t>(c.in.size());
        for (size_t i = 0; i < c.in.size(); ++i)
            YarnColorRepeats[i] = c.in[i];
        NormalizeColorRepeats();
        for (size_t i = 0; i < c.in.size(); ++i)
            EXPECT_EQ(YarnColorRepeats[i], c.out[i]) << i;
    }
}

TEST_F(YarnFixture, ColourCountEditorAndTwistChoices)
{
    YarnEditors.RG_sens_fil = 2; // "Sans"
    YarnEditors.fil_nbcolor = 2;
    // With two colours, "Sans" leaves the twist list and the selected index 2 is reset to 0. The
    // grid has one row more than the colour count.
    fil_nbcolorValueChanged();
    EXPECT_EQ(ColorGridRowCount, 3);
    EXPECT_EQ(TwistDirectionItems, (std::vector<std::string>{"S", "Z"}));
    EXPECT_EQ(YarnEditors.RG_sens_fil, 0);

    YarnEditors.fil_nbcolor = 1;
    fil_nbcolorValueChanged();
    EXPECT_EQ(TwistDirectionItems, (std::vector<std::string>{"S", "Z", "Sans"}));
    fil_nbcolorValueChanged(); // added once only
    EXPECT_EQ(TwistDirectionItems.size(), 3u);

    // Z survives a change of colour count; out-of-range counts are clamped.
    YarnEditors.RG_sens_fil = 1;
    YarnEditors.fil_nbcolor = 14;
    fil_nbcolorValueChanged();
    // A count of 14 gives an 11-row grid, and −3 gives a 1-row grid.
    EXPECT_EQ(ColorGridRowCount, 11);
    EXPECT_EQ(YarnEditors.RG_sens_fil, 1);
    YarnEditors.fil_nbcolor = -3;
    fil_nbcolorValueChanged();
    EXPECT_EQ(ColorGridRowCount, 1);

    // The composition grid: rows + 1, at least 2.
    for (auto [rows, gridRows] : {std::pair{1, 2}, {0, 2}, {4, 5}, {10, 11}}) {
        YarnEditors.RangeEdit = rows;
        RangeEditChange();
        EXPECT_EQ(GrilleMatiereRowCount, gridRows);
        EXPECT_GE(GrilleMatiereCells.size(), static_cast<size_t>(gridRows));
    }
}

TEST_F(YarnFixture, TypeActionsAndZoom)
{
    ActChineExecute(2);
    EXPECT_EQ(YarnType, 2);
    EXPECT_TRUE(YarnKindChecked[2]);
    EXPECT_FALSE(YarnKindChecked[0]);

    // A wizard's kind cannot be chosen directly.
    ActChineExecute(0);
    // Kind 8 is refused with the wizard message. The type and checked items stay as they were
    // after the call for kind 0.
    ActChineExecute(8);
    EXPECT_EQ(YarnType, 0);
    EXPECT_TRUE(YarnKindChecked[0]);
    EXPECT_FALSE(YarnKindChecked[8]);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.LastText(), MsgUseTheWizards.French);

    N301Click(800);
    EXPECT_EQ(YarnZoomPercent, 800);
    N301Click(30);
    EXPECT_EQ(YarnZoomPercent, 30);
    // A value with no matching item leaves the zoom unchanged.
    N301Click(0); // no such item
    EXPECT_EQ(YarnZoomPercent, 30);
}
