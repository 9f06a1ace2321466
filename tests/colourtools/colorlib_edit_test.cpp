// The colour-library editor's rules without a window: hue angle and sorts,
// finding names, deleting entries, opening and saving ".clr" files, the
// hue-range search and the gradient cells.

#include "colour/CMProfile.h"
#include "colour/CMProfile_curves.h"
#include "colour/ColorLib.h"
#include "colourtools/ColorLibEdit.h"
#include "data/DataModule.h"
#include "data/LabChart.h"
#include "data/Settings.h"
#include "platform/IniFile.h"
#include "platform/Stream.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace colourtools;

namespace {

// Builds a library colour from a name and Lab values. With WithCurve it also gets a default
// spectral curve with sample 3 set to 0.25, an Extra1 text, illuminant 5 and observer 10, so tests
// can check that these fields survive copies, deletions and files.
std::unique_ptr<colour::TColorLib> Color(const std::string& Name, long double L, long double A, long double B,
                                         bool WithCurve = false)
{
    auto c = std::make_unique<colour::TColorLib>();
    c->Name = Name;
    c->L = L;
    c->A = A;
    c->B = B;
    if (WithCurve) {
        auto curve = std::make_unique<colour::TSpectralCurveSingle>();
        curve->SetDefault();
        curve->SetValue(3, 0.25f);
        c->Curve = std::move(curve);
        c->Extra1 = "extra " + Name;
        c->Illuminant = 5;
        c->Observer = 10;
    }
    return c;
}

// Returns the names in list order, for comparing orders.
std::vector<std::string> Names(const colour::TColorLibList& List)
{
    std::vector<std::string> out;
    for (const auto& c : List)
        out.push_back(c->Name);
    return out;
}

// Writes the list into a memory stream and returns the bytes, so two lists can be compared record
// by record, curves and extras included.
std::vector<uint8_t> Records(const colour::TColorLibList& List)
{
    platform::TMemoryStream s;
    colour::SaveColorLibListToStream(List, s);
    return s.Bytes();
}

// Points SettingsFolder at a temporary folder and loads a two-colour library whose second colour
// has a curve. It names kept.clr as both ColorLibraryFile and the "Color Lib"/"Name" setting.
// TearDown empties the library and restores the folder and the file name.
class LibraryFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedFolder_ = data::SettingsFolder;
        data::SettingsFolder = dir.Path() + "/";
        savedFile_ = data::ColorLibraryFile;
        data::ColorLibrary.clear();
        data::ColorLibrary.push_back(Color("Rouge", 50, 60, 30));
        data::ColorLibrary.push_back(Color("Bleu", 40, 10, -50, true));
        data::ColorLibraryFile = dir.File("kept.clr");
        // Tests compare against this starting name to see whether an open or a save changed the
        // setting.
        platform::TIniFile(Settings()).WriteString("Color Lib", "Name", data::ColorLibraryFile);
    }
    void TearDown() override
    {
        data::ColorLibrary.clear();
        data::ColorLibraryFile = savedFile_;
        data::SettingsFolder = savedFolder_;
    }
    // The settings file inside the temporary folder.
    std::string Settings() const { return dir.File(data::SettingsFileName); }
    std::string SettingName() const
    {
        return platform::TIniFile(Settings()).ReadString("Color Lib", "Name", "");
    }
    testsupport::TempDir dir;

private:
    std::string savedFolder_, savedFile_;
};

} // namespace

// The angle of (a, b) in degrees within 0..360: the +b axis is at 90, -b at 270, grey (0, 0) at 0,
// and (10, -10) wraps to 315 rather than -45.
TEST(ColorLibEdit, HueAngleOnTheAxesAndThroughLittleCms)
{
    EXPECT_EQ(ColorHueAngle(50, 0, 0), 0.0);
    EXPECT_EQ(ColorHueAngle(50, 0, 20), 90.0);
    EXPECT_EQ(ColorHueAngle(50, 0, -20), 270.0);
    EXPECT_NEAR(ColorHueAngle(50, 10, 10), 45.0, 1e-9);
    EXPECT_NEAR(ColorHueAngle(50, -10, 0), 180.0, 1e-9);
    EXPECT_NEAR(ColorHueAngle(50, 10, -10), 315.0, 1e-9);
}

TEST(ColorLibEdit, SortsByHueAndByNameBytes)
{
    colour::TColorLibList list;
    list.push_back(Color("minus b", 50, 0, -30));
    list.push_back(Color("red", 50, 40, 1));
    list.push_back(Color("plus b", 50, 0, 30));
    list.push_back(Color("grey", 50, 0, 0));
    list.push_back(Color("green", 50, -40, 0));
    // Ascending hue: grey at 0, red with b = 1 just above 0, +b at 90, green at 180 and -b at 270.
    SortColorLibraryByHue(list);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"grey", "red", "plus b", "green", "minus b"}));

    // Names are ordered by their bytes, with no folding of case.
    SortColorLibraryByName(list);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"green", "grey", "minus b", "plus b", "red"}));
    // Ordinal: capitals before small letters, bytes above 127 last.
    colour::TColorLibList bytes;
    bytes.push_back(Color("\xC3\xA9t\xC3\xA9", 1, 0, 0));
    bytes.push_back(Color("b", 1, 0, 0));
    bytes.push_back(Color("Z", 1, 0, 0));
    SortColorLibraryByName(bytes);
    EXPECT_EQ(Names(bytes), (std::vector<std::string>{"Z", "b", "\xC3\xA9t\xC3\xA9"}));
}

TEST(ColorLibEdit, FindsNamesByPartAndExactly)
{
    const std::vector<std::string> items = {"Rouge Vif", "Bleu NUIT", "bleu clair"};
    // Case-insensitive part matching that returns the first hit: "BLEU" matches both blue names
    // and gives 1. An empty text matches item 0, and no hit gives -1.
    EXPECT_EQ(FindNameInItems("nuit", items), 1);
    EXPECT_EQ(FindNameInItems("BLEU", items), 1);
    EXPECT_EQ(FindNameInItems("vert", items), -1);
    EXPECT_EQ(FindNameInItems("", items), 0);
    colour::TColorLibList list;
    list.push_back(Color("Rouge", 1, 0, 0));
    list.push_back(Color("rouge", 1, 0, 0));
    // Exact and case-sensitive: "rouge" finds index 1 and not "Rouge" at 0, and a prefix finds
    // nothing.
    EXPECT_EQ(FindColorByName(list, "rouge"), 1);
    EXPECT_EQ(FindColorByName(list, "Roug"), -1);
}

TEST(ColorLibEdit, DeletingKeepsEverythingOfTheOtherColours)
{
    colour::TColorLibList list;
    list.push_back(Color("one", 10, 1, 1));
    list.push_back(Color("two", 20, 2, 2, true));
    list.push_back(Color("three", 30, 3, 3, true));
    colour::TColorLibList expected;
    // Copies of "two" and "three" are taken before the deletion so they can be compared with what
    // is left.
    expected.push_back(CopyColor(*list[1]));
    expected.push_back(CopyColor(*list[2]));

    // One flag per index; true removes that colour.
    DeleteColors(list, {true, false, false});
    ASSERT_EQ(list.size(), 2u);
    ASSERT_TRUE(list[0]->Curve && list[1]->Curve);
    EXPECT_EQ(list[0]->Extra1, "extra two");
    EXPECT_EQ(list[1]->Illuminant, 5);
    // Saved and read back, the two records are the ones they were before.
    EXPECT_EQ(Records(list), Records(expected));
    testsupport::TempDir dir;
    colour::SaveColorLibList(list, dir.File("two.clr"));
    colour::SaveColorLibList(expected, dir.File("before.clr"));
    colour::TColorLibList reread, rereadBefore;
    ASSERT_TRUE(colour::LoadColorLibList(reread, dir.File("two.clr")));
    ASSERT_TRUE(colour::LoadColorLibList(rereadBefore, dir.File("before.clr")));
    EXPECT_EQ(Records(reread), Records(rereadBefore));
    // The curve of "three" survives the file round trip.
    EXPECT_TRUE(reread[1]->Curve);

    // Several at once, flags shorter than the list.
    DeleteColors(list, {false, true});
    EXPECT_EQ(Names(list), std::vector<std::string>{"two"});
    // A flag list longer than the list is accepted and empties it.
    DeleteColors(list, {true, true, true});
    EXPECT_TRUE(list.empty());
}

TEST(ColorLibEdit, GradientCellsAroundTheColour)
{
    // Whole numbers are read with surrounding spaces allowed, and negatives too.
    EXPECT_EQ(GradientStep("5"), 5);
    EXPECT_EQ(GradientStep(" 12 "), 12);
    EXPECT_EQ(GradientStep("-3"), -3);
    // A fraction, letters, trailing text or a value too large for the parse all fall back to 2.
    for (const char* bad : {"", "2.5", "abc", "7x", "99999999999"})
        EXPECT_EQ(GradientStep(bad), 2) << bad;

    // A 7 x 7 grid around (a, b) = (100, -10) in steps of 50, stored at (i + 3) x 7 + (j + 3),
    // with i stepping a and j stepping b. Each a and b is clamped to -127..127, so 100 + 50 i is
    // 127 for every i above 0.
    const TGradientCells cells = MakeGradientCells(60, 100, -10, 50);
    for (int i = -3; i <= 3; ++i)
        for (int j = -3; j <= 3; ++j) {
            const TGradientCell& c = cells[size_t((i + 3) * 7 + (j + 3))];
            EXPECT_EQ(c.L, 60);
            if (i > 0) {
                EXPECT_EQ(c.A, 127) << i << " " << j;
            }
            EXPECT_GE(c.B, -127);
            EXPECT_LE(c.B, 127);
        }
    EXPECT_EQ(cells[24].Text, "60 | 100 | -10");
    // Cell 0 has i = j = -3: a = 100 - 150 = -50 and b = -10 - 150 = -160, clamped to -127; cell 6
    // has b = -10 + 150 = 140, clamped to 127.
    EXPECT_EQ(cells[0].Text, "60 | -50 | -127");
    EXPECT_EQ(cells[6].Text, "60 | -50 | 127");
    // L is shown to one decimal (53.456 becomes 53.5), while a keeps 1.25.
    EXPECT_EQ(MakeGradientCells(53.456L, 1.25L, 0, 2)[24].Text, "53.5 | 1.25 | 0");
}

TEST(ColorLibEdit, HueRangeTakesAnyLibrarySize)
{
    colour::TColorLibList list;
    for (int i = 0; i < 12000; ++i)
        list.push_back(Color("c" + std::to_string(i), 50, (i % 200) - 100, 0, i == 11999));
    colour::TColorLibList out;
    // A stale entry in the output list that the search must remove.
    out.push_back(Color("stale", 1, 1, 1));
    FindColorsInRange(list, 50, 99, 0, 0.1, out);
    // a* = 99 only (one unit of a* at this chroma is about 0.18 in dE 2000).
    ASSERT_FALSE(out.empty());
    for (const auto& c : out) {
        EXPECT_EQ(c->A, 99);
        // Entries put into the output have no curve, not even c11999, whose source has one.
        EXPECT_FALSE(c->Curve);
    }
    // All 60 matches are kept in library order, with the last colour last.
    EXPECT_EQ(out.size(), 60u);
    EXPECT_EQ(out.back()->Name, "c11999");
    // Each value has two decimals and is followed by three spaces.
    EXPECT_EQ(HueRangeLabText(53.234, -1.5, 20), "L=53.23   a=-1.50   b=20.00   ");
}

TEST(ColorLibEdit, TextsOfTheListsAndReports)
{
    // A leading space, then the value rounded: 3.456 becomes 3.5, 12.34 becomes 12 and 0.004
    // becomes 0.
    EXPECT_EQ(DeltaEText(3.456), " dE 3.5");
    EXPECT_EQ(DeltaEText(12.34), " dE 12");
    EXPECT_EQ(DeltaEText(0.004), " dE 0");
    // Values are written without trailing zeros.
    EXPECT_EQ(LibraryColorCode(50.25L, -3, 0.1L), "L : 50.25 a : -3 b : 0.1");
    // With 15 digits, a very small value is written in exponent form with a capital E and no
    // padded exponent.
    EXPECT_EQ(FormatGeneral(1e-7, 15), "1E-7");
}

TEST_F(LibraryFiles, OpenReadsIntoANewListFirst)
{
    // A good file replaces the library and names itself in the settings.
    colour::TColorLibList other;
    other.push_back(Color("Vert", 60, -40, 20));
    const std::string good = dir.File("good.clr");
    colour::SaveColorLibList(other, good);
    std::string error;
    // A successful open replaces the library and records the path both in ColorLibraryFile and in
    // the settings.
    ASSERT_TRUE(OpenColorLibraryFile(good, error)) << error;
    EXPECT_EQ(Names(data::ColorLibrary), std::vector<std::string>{"Vert"});
    EXPECT_EQ(data::ColorLibraryFile, good);
    EXPECT_EQ(SettingName(), good);

    // Truncated, refused and missing files: a message naming the file, nothing lost.
    auto bytes = testsupport::ReadFile(good);
    const std::string truncated = dir.File("cut.clr");
    // A copy with its last 9 bytes cut off.
    testsupport::WriteFile(truncated, std::vector<uint8_t>(bytes.begin(), bytes.end() - 9));
    const std::string refused = dir.File("refused.clr");
    // The first byte is changed to 99, which the reader refuses.
    bytes[0] = 99;
    testsupport::WriteFile(refused, bytes);
    // Each failure returns false with an error naming the file, and leaves the library, the file
    // name and the setting exactly as they were after the good open.
    for (const std::string& bad : {truncated, refused, dir.File("missing.clr")}) {
        error.clear();
        EXPECT_FALSE(OpenColorLibraryFile(bad, error));
        EXPECT_NE(error.find(bad), std::string::npos) << error;
        EXPECT_EQ(Names(data::ColorLibrary), std::vector<std::string>{"Vert"});
        EXPECT_EQ(data::ColorLibraryFile, good);
        EXPECT_EQ(SettingName(), good);
    }
}

TEST_F(LibraryFiles, FailedSaveKeepsTheSettingAndTheOldFile)
{
    std::string error;
    const std::string target = dir.File("saved.clr");
    // A successful save writes the file and names it in the settings.
    ASSERT_TRUE(SaveColorLibraryFile(target, error)) << error;
    EXPECT_EQ(SettingName(), target);
    colour::TColorLibList reread;
    ASSERT_TRUE(colour::LoadColorLibList(reread, target));
    EXPECT_EQ(Names(reread), Names(data::ColorLibrary));
    // The second colour's curve is written to the file.
    EXPECT_TRUE(reread[1]->Curve);

    // A folder that does not exist makes the save fail; the error names the path, and the setting
    // still names the last good save.
    const std::string unwritable = dir.File("no/such/folder/x.clr");
    EXPECT_FALSE(SaveColorLibraryFile(unwritable, error));
    EXPECT_NE(error.find(unwritable), std::string::npos);
    EXPECT_EQ(SettingName(), target);
}
