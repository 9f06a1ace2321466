// The yarn range's file names and colour list, and the clamped colour
// correction.
#include "colour/CMProfile.h"
#include "colour/ColorLib.h"
#include "data/LabChart.h"
#include "yarn/libF.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using namespace yarn;

TEST(YarnRange, FileNames)
{
    const std::string f = "/tmp/yarns";
    const struct {
        const char* prefix;
        const char* colour;
        int position;
        const char* expected; // "" for refused
    } cases[] = {
        {"Serie", "Rouge", 0, "/tmp/yarns/Serie Rouge.fil"},
        {"Serie", "Rouge", 1, "/tmp/yarns/Rouge Serie.fil"},
        // The proposed "Test " keeps its blank before the colour; after it the
        // right trim takes it.
        {"Test ", "Rouge", 0, "/tmp/yarns/Test  Rouge.fil"},
        {"Test ", "Rouge", 1, "/tmp/yarns/Rouge Test.fil"},
        // Names read from a library file cannot leave the folder.
        {"", "../evil", 1, "/tmp/yarns/.._evil.fil"},
        {"x", "../../etc/passwd", 1, "/tmp/yarns/.._.._etc_passwd x.fil"},
        {"a", "b/c", 0, "/tmp/yarns/a b_c.fil"},
        {"a", "b\x01\x1f" "c", 0, "/tmp/yarns/a b__c.fil"},
        {"", "", 0, ""},
        {"", "..", 1, ""},
        {"", ".", 1, ""},
        {"\t", "", 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RangeYarnFileName(f, c.prefix, c.colour, c.position), c.expected)
            << c.prefix << "|" << c.colour << "|" << c.position;
}

// The difference is rounded to two decimals, then shown with two significant
// digits; purple above 2 up to 5, red above 5.
TEST(YarnRange, DeltaETextAndColour)
{
    const struct {
        double dE;
        const char* text;
        int colour;
    } cases[] = {
        {5.0, " dE 5", 1},     {5.01, " dE 5", 2},   {3.456, " dE 3.5", 1}, {2.0, " dE 2", 0},
        {2.004, " dE 2", 1},   {0.004, " dE 0", 0},  {1.25, " dE 1.3", 0},  {12.345, " dE 12", 2},
        {99.96, " dE 1E2", 2}, {123.4, " dE 1.2E2", 2}, {0.456, " dE 0.46", 0}, {0.05, " dE 0.05", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RangeDeltaEText(c.dE), c.text) << c.dE;
        EXPECT_EQ(RangeDeltaEColor(c.dE), c.colour) << c.dE;
    }
}

TEST(YarnRange, DialogTicksAndEmptyLibrary)
{
    data::ColorLibrary.clear();
    {
        TLibraryForm form;
        form.FormCreate();
        EXPECT_EQ(form.ColorList->count(), 0);
        form.ActSelectAll->trigger();
        form.OKClick();
        EXPECT_TRUE(RangeSelection.empty());
        EXPECT_EQ(RangeColorCount, 0);
    }
    for (const char* n : {"Rouge", "Vert", "Bleu"}) {
        auto c = std::make_unique<colour::TColorLib>();
        c->Name = n;
        c->L = 50;
        data::ColorLibrary.push_back(std::move(c));
    }
    RangeYarnName = "Test ";
    TLibraryForm form;
    form.FormCreate();
    ASSERT_EQ(form.ColorList->count(), 3);
    EXPECT_EQ(form.yarnname->text().toStdString(), "Test ");
    form.ActSelectAll->trigger();
    form.ColorList->item(1)->setCheckState(Qt::Unchecked);
    form.ActInvert->trigger();
    form.ActInvert->trigger();
    form.RGAfter->setChecked(true);
    form.OKClick();
    EXPECT_EQ(RangeSelection, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(RangeColorCount, 3);
    EXPECT_EQ(RangeNamePosition, 1);
    EXPECT_EQ(RangeYarnName, "Test ");
    data::ColorLibrary.clear();
}

// The wrapping correction turns a near-black lowered past 0 into white; the
// clamped one keeps it black, and leaves alpha alone.
TEST(YarnRange, ClampedCorrectionHoldsTheBytes)
{
    colour::TLabCorrection c;
    c.dL = 4;   // 10 lightness bytes down
    c.da = -20; // 20 up
    c.db = 3;
    const uint32_t nearBlack = 0x80000000u | (uint32_t(130) << 16) | (uint32_t(245) << 8) | 6u;
    EXPECT_EQ(colour::TCMProfile::CorrectLabPixel(nearBlack, c) & 0xFF, 252u);
    const uint32_t clamped = colour::TCMProfile::CorrectLabPixelClamped(nearBlack, c);
    EXPECT_EQ(clamped, 0x80000000u | (uint32_t(127) << 16) | (uint32_t(255) << 8) | 0u);
    // Away from the ends both forms agree.
    const uint32_t mid = 0xFF000000u | (uint32_t(128) << 16) | (uint32_t(128) << 8) | 100u;
    EXPECT_EQ(colour::TCMProfile::CorrectLabPixelClamped(mid, c), colour::TCMProfile::CorrectLabPixel(mid, c));
    c.dL = std::numeric_limits<float>::infinity();
    EXPECT_EQ(colour::TCMProfile::CorrectLabPixelClamped(mid, c) & 0xFF, 100u);
}
