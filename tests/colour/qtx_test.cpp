/*
 * Tests TQTXColorLib, which reads text made of bracketed sections and KEY=value lines into colours
 * holding a name, a reflectance curve, X, Y, Z and a Lab computed from the curve. Before each test
 * the fixture builds the spectral references, initialises the weighting mode and selects D65 with
 * observer 2. It selects them again afterwards, so Lab values compared against SpectrumToLab refer
 * to a known selection. The cases cover line ends, number syntax, progress reports, refused input
 * that leaves the library unchanged, and limits on points and colours.
 */
#include "colour/QTXColorLib.h"
#include "colour/CMProfile_colorimetry.h"
#include "colour/SpectralReferences.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace colour;

namespace {

class QTXTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildSpectralReferences();
        InitWeightingMode();
        SelectIlluminant(ilD65, 2);
    }
    // SelectIlluminant is a free function, so the selection outlives the test; restoring it keeps
    // a test that selects illuminant A with observer 10 from changing the Lab seen by later tests.
    void TearDown() override { SelectIlluminant(ilD65, 2); }

    // Binary mode keeps the chosen line ends unchanged, and the temporary stream closes at the end
    // of the statement, so the text is on disk before the path is returned.
    std::string Write(const std::string& text, const std::string& name = "lib.qtx")
    {
        const std::string path = dir.File(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    testsupport::TempDir dir;
};

// The ending follows every line, the last included; an empty list gives an empty string.
std::string Join(const std::vector<std::string>& lines, const std::string& eol)
{
    std::string s;
    for (const auto& l : lines) s += l + eol;
    return s;
}

// Two colours: the first standard data, the second a batch, with keys of the
// other kind mixed in that must be ignored.
const std::vector<std::string> TwoColours = {
    "comment before any section",
    "STD_NAME=ignored",
    "[STANDARD_DATA 1]",
    "STD_NAME=Bleu ciel",
    "BAT_NAME=not this one",
    "STD_REFLPOINTS=31",
    "STD_REFLINTERVAL=10,",
    "STD_REFLLOW=400",
    "STD_R=5.25,10.5,20,30,40,50,60,70,80,90,90,90,90,90,90,90,90,90,90,90,90,90,90,90,90,90,90,90,90,90,91,99",
    "STD_X=41.2",
    "STD_Y=",
    "STD_Z= 1,234.5",
    "[BATCH_DATA 2]",
    "BAT_NAME=RED",
    "STD_NAME=not this one",
    "BAT_REFLLOW= 400",
    "BAT_REFLINTERVAL=20",
    "BAT_REFLPOINTS=16",
    "BAT_R=10, 10,10,10,10,10,10,10,10,10,10,10,50,80,90,90,",
};

} // namespace

TEST_F(QTXTest, ReadsStandardAndBatchSectionsWithAnyLineEnd)
{
    // The end wavelength is derived: 400 + (31 - 1) x 10 = 700 for the first colour and 400 + (16
    // - 1) x 20 = 700 for the second.
    for (const std::string eol : {"\r\n", "\n", "\r"}) {
        TQTXColorLib lib;
        lib.LoadFromFile(Write(Join(TwoColours, eol)));
        ASSERT_EQ(lib.Count, 2) << int(eol[0]);
        ASSERT_EQ(lib.Colors.size(), 2u);
        const TQTXColor& a = lib.Colors[0];
        EXPECT_EQ(a.Name, "Bleu ciel");
        EXPECT_EQ(a.Curve->start, 400);
        EXPECT_EQ(a.Curve->end, 700);
        EXPECT_EQ(a.Curve->step, 10);
        ASSERT_EQ(a.Curve->count, 31);
        // Reflectance is read in percent, so 5.25 becomes 0.0525; the comma after the interval and
        // the space before the batch's low wavelength are accepted.
        EXPECT_EQ(a.Curve->values[0], 0.0525f);
        EXPECT_EQ(a.Curve->values[1], 0.105f);
        EXPECT_EQ(a.Curve->values[2], 0.2f);
        EXPECT_EQ(a.Curve->values[30], 0.91f);  // the 32nd value is beyond the count
        EXPECT_EQ(a.X, 41.2f);
        // An empty value reads as -1, like the batch's absent X below; in Z the comma groups
        // thousands, whereas in a reflectance list it separates values.
        EXPECT_EQ(a.Y, -1.0f);
        EXPECT_EQ(a.Z, 1234.5f);
        const TQTXColor& b = lib.Colors[1];
        EXPECT_EQ(b.Name, "RED");
        EXPECT_EQ(b.Curve->start, 400);
        EXPECT_EQ(b.Curve->end, 700);
        ASSERT_EQ(b.Curve->count, 16);
        EXPECT_EQ(b.Curve->values[15], 0.9f);
        EXPECT_EQ(b.X, -1.0f);
        // Lab computed from the curves under the current selection.
        float l, aa, bb;
        // The stored Lab must equal exactly what SpectrumToLab gives for the same curve under the
        // selection made in SetUp.
        SpectrumToLab(*b.Curve, l, aa, bb);
        EXPECT_EQ(b.L, l);
        EXPECT_EQ(b.A, aa);
        EXPECT_EQ(b.B, bb);
        EXPECT_GT(b.A, 20.0f);  // a reflectance rising in the reds
    }
}

TEST_F(QTXTest, ReflectanceValuesAndTrailingComma)
{
    // A trailing comma adds no value, spaces around a value are skipped, and the space inside "2
    // 0" is dropped, so it reads as 20, that is 0.2.
    for (const char* r : {"BAT_R=5.25,10.5,20", "BAT_R=5.25,10.5,20,", "BAT_R= 5.25 , 10.5 ,2 0"}) {
        TQTXColorLib lib;
        lib.LoadFromFile(Write(Join({"[x]", "BAT_REFLPOINTS=3", r}, "\n")));
        ASSERT_EQ(lib.Count, 1);
        const auto& v = lib.Colors[0].Curve->values;
        ASSERT_EQ(v.size(), 3u);
        EXPECT_EQ(v[0], 0.0525f) << r;
        EXPECT_EQ(v[1], 0.105f) << r;
        EXPECT_EQ(v[2], 0.2f) << r;
    }
}

TEST_F(QTXTest, PerfectWhiteIsLightnessOneHundred)
{
    std::string r = "BAT_R=";
    for (int i = 0; i < 36; ++i) r += "100,";
    // Thirty-six points from 380 nm in steps of 10 reach 730 nm; a perfect reflector must give L
    // 100 and a, b 0 within 0.01.
    TQTXColorLib lib;
    lib.LoadFromFile(Write(Join({"[W]", "BAT_NAME=White", "BAT_REFLPOINTS=36", "BAT_REFLINTERVAL=10",
                                 "BAT_REFLLOW=380", r},
                                "\n")));
    ASSERT_EQ(lib.Count, 1);
    EXPECT_NEAR(lib.Colors[0].L, 100.0f, 0.01f);
    EXPECT_NEAR(lib.Colors[0].A, 0.0f, 0.01f);
    EXPECT_NEAR(lib.Colors[0].B, 0.0f, 0.01f);
}

TEST_F(QTXTest, IndexOfNameIgnoresCase)
{
    TQTXColorLib lib;
    lib.LoadFromFile(Write(Join(TwoColours, "\n")));
    // The result is the position in Colors, in file order, or -1 when no name matches.
    EXPECT_EQ(lib.IndexOfName("red"), 1);
    EXPECT_EQ(lib.IndexOfName("BLEU CIEL"), 0);
    EXPECT_EQ(lib.IndexOfName("green"), -1);
}

TEST_F(QTXTest, ProgressRisesThenEndsAtZero)
{
    // Openings at lines 0, 3, 6, 9 of 12 lines: 0 (not reported), 25, 50, 75.
    std::vector<std::string> lines;
    for (int k = 0; k < 4; ++k) {
        lines.push_back("[c]");
        lines.push_back("BAT_NAME=C" + std::to_string(k));
        lines.push_back("BAT_X=1");
    }
    std::vector<int> calls;
    TQTXColorLib lib;
    // The sender is the library being loaded; after the reports at openings comes one last call
    // with 0.
    lib.LoadFromFile(Write(Join(lines, "\r\n")), [&](TQTXColorLib* sender, int32_t p) {
        EXPECT_EQ(sender, &lib);
        calls.push_back(p);
    });
    EXPECT_EQ(calls, (std::vector<int>{25, 50, 75, 0}));
    EXPECT_EQ(lib.Count, 4);

    // No section at all: an empty library and one call with 0.
    calls.clear();
    // This file has no section, and the four colours loaded before are gone, so a load replaces
    // rather than appends.
    lib.LoadFromFile(Write("BAT_NAME=x\nnothing\n"), [&](TQTXColorLib*, int32_t p) { calls.push_back(p); });
    EXPECT_EQ(lib.Count, 0);
    EXPECT_EQ(calls, (std::vector<int>{0}));
}

TEST_F(QTXTest, MissingFileChangesNothing)
{
    TQTXColorLib lib;
    lib.LoadFromFile(Write(Join(TwoColours, "\n")));
    int calls = 0;
    // A missing file throws nothing and never calls the callback.
    lib.LoadFromFile(dir.File("absent.qtx"), [&](TQTXColorLib*, int32_t) { ++calls; });
    EXPECT_EQ(lib.Count, 2);
    EXPECT_EQ(calls, 0);
}

TEST_F(QTXTest, BadValuesAreRefusedAndKeepTheLibrary)
{
    // Each line alone spoils an otherwise valid colour: an empty field, a letter or semicolon, a
    // second decimal point, an exponent without digits, inf, nan, 1e999, a fractional or
    // comma-grouped count, no digits, a sign, a count or wavelength too large, or hex.
    const char* bad[] = {
        "BAT_R=1,,2",          "BAT_R=1,abc",          "BAT_R=1;2",       "BAT_X=4 1.2.3",
        "BAT_X=1e",            "BAT_X=inf",            "BAT_X=nan",       "BAT_R=1e999",
        "BAT_REFLPOINTS=3.5",  "BAT_REFLPOINTS=1,000", "BAT_REFLPOINTS=", "BAT_REFLPOINTS=-1",
        "BAT_REFLPOINTS=99999999", "BAT_REFLLOW=99999999999", "BAT_REFLINTERVAL=0x10",
    };
    for (const char* line : bad) {
        TQTXColorLib lib;
        lib.LoadFromFile(Write(Join(TwoColours, "\n")));
        EXPECT_THROW(lib.LoadFromFile(Write(Join({"[a]", "BAT_NAME=A", "BAT_REFLPOINTS=3", line}, "\n"),
                                            "bad.qtx")),
                     EQTXConvertError)
            << line;
        // After a refused load the library holds what was loaded before, names included.
        EXPECT_EQ(lib.Count, 2) << line;
        EXPECT_EQ(lib.Colors[1].Name, "RED") << line;
    }
    // A wavelength range that does not fit 32 bits.
    TQTXColorLib lib;
    // The end would be 2,000,000,000 + 29 x 100,000,000 = 4,900,000,000, beyond both signed and
    // unsigned 32-bit range.
    EXPECT_THROW(lib.LoadFromFile(Write("[a]\nBAT_REFLLOW=2000000000\nBAT_REFLINTERVAL=100000000\n"
                                        "BAT_REFLPOINTS=30\n")),
                 EQTXConvertError);
    EXPECT_EQ(lib.Count, 0);
}

TEST_F(QTXTest, RecordWithoutUsableSpectrum)
{
    // No start; a step of 0; no count: no spectrum to evaluate.
    TQTXColorLib lib;
    // A lacks a low wavelength, B has a step of 0 and C lacks a point count; each still becomes a
    // colour with Lab left at 0.
    lib.LoadFromFile(Write(Join({"[a]", "BAT_NAME=A", "BAT_REFLPOINTS=3", "BAT_REFLINTERVAL=10",
                                 "BAT_R=10,20,30", "[b]", "BAT_NAME=B", "BAT_REFLPOINTS=3",
                                 "BAT_REFLINTERVAL=0", "BAT_REFLLOW=400", "[c]", "BAT_NAME=C",
                                 "BAT_REFLINTERVAL=10", "BAT_REFLLOW=400", "BAT_R=10,20"},
                                "\n")));
    ASSERT_EQ(lib.Count, 3);
    for (const auto& c : lib.Colors) {
        EXPECT_FALSE(TQTXColorLib::HasUsableCurve(c)) << c.Name;
        EXPECT_EQ(c.L, 0.0f);
        EXPECT_EQ(c.A, 0.0f);
        EXPECT_EQ(c.B, 0.0f);
    }
    // Records without a usable curve stay in the list, with a null curve and zero Lab.
    const TColorLibList list = lib.ToColorLibList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2]->Name, "C");
    EXPECT_EQ(list[2]->Curve, nullptr);
    EXPECT_EQ(list[2]->L, 0);
}

TEST_F(QTXTest, ToColorLibListUnderTheCurrentSelection)
{
    TQTXColorLib lib;
    lib.LoadFromFile(Write(Join(TwoColours, "\n")));
    // Changed after loading, the selection must be the one the list's Lab and its Illuminant and
    // Observer fields follow.
    SelectIlluminant(ilA, 10);
    const TColorLibList list = lib.ToColorLibList();
    ASSERT_EQ(list.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const TColorLib& c = *list[i];
        EXPECT_EQ(c.Name, lib.Colors[i].Name);
        float l, a, b;
        SpectrumToLab(*lib.Colors[i].Curve, l, a, b);
        EXPECT_EQ(c.L, static_cast<long double>(l));
        EXPECT_EQ(c.A, static_cast<long double>(a));
        EXPECT_EQ(c.B, static_cast<long double>(b));
        ASSERT_NE(c.Curve, nullptr);
        // Each entry owns a separate copy of the curve with equal values; the reference
        // dynamic_cast throws if the copy is not a TSpectralCurveSingle.
        EXPECT_NE(c.Curve.get(), lib.Colors[i].Curve.get());
        EXPECT_EQ(dynamic_cast<const TSpectralCurveSingle&>(*c.Curve).values, lib.Colors[i].Curve->values);
        EXPECT_EQ(c.Illuminant, ilA);
        EXPECT_EQ(c.Observer, 10);
    }
}

TEST_F(QTXTest, PointsAndColoursStayWithinWhatTheTextHolds)
{
    // Every point a file declares must fit in its text: 24 bytes cannot
    // declare 10,000 points, and many such lines cannot add up to gigabytes.
    std::string many;
    for (int i = 0; i < 1000; ++i)
        many += "[c]\nBAT_REFLPOINTS=10000\n";
    TQTXColorLib lib;
    EXPECT_THROW(lib.LoadFromText(many), EQTXConvertError);
    EXPECT_EQ(lib.Count, 0);
    // Declared and written out, the same points are read.
    std::string full = "[c]\nBAT_REFLLOW=400\nBAT_REFLINTERVAL=10\nBAT_REFLPOINTS=2000\nBAT_R=";
    for (int i = 0; i < 2000; ++i)
        full += i ? ",5" : "5";
    lib.LoadFromText(full + "\n");
    ASSERT_EQ(lib.Count, 1);
    EXPECT_EQ(lib.Colors[0].Curve->count, 2000);
    // A count given twice gives its first points back.
    lib.LoadFromText("[c]\nBAT_REFLPOINTS=20\nBAT_REFLPOINTS=40\n" + std::string(5, ' ')); // 45 bytes
    EXPECT_EQ(lib.Colors[0].Curve->count, 40);

    // Colours: at the library limit, and one more.
    std::string colours;
    // One opening per colour up to MaxColors loads; one more is refused and the previous MaxColors
    // colours stay.
    for (int i = 0; i < TQTXColorLib::MaxColors; ++i)
        colours += "[c]\n";
    lib.LoadFromText(colours);
    EXPECT_EQ(lib.Count, TQTXColorLib::MaxColors);
    EXPECT_THROW(lib.LoadFromText(colours + "[c]\n"), EQTXConvertError);
    EXPECT_EQ(lib.Count, TQTXColorLib::MaxColors);
}
