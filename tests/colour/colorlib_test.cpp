/*
 * Tests the colour record TColorLib. It checks loading from byte streams across record versions
 * and the save/load round trip with and without a spectral curve. It checks that malformed input
 * throws EReadError and leaves the object untouched. It also covers how SetColor, the L/A/B
 * setters and Assign treat the curve and the stored illuminant and observer. Several expectations
 * depend on the global illuminant/observer selection, so the fixture prepares the spectral tables
 * and selects D65 with the 2-degree observer around every test.
 */
#include "colour/ColorLib.h"
#include "colour/CMProfile_colorimetry.h"
#include "colour/CMProfile_curves.h"
#include "colour/CMProfile_deltae.h"
#include "colour/SpectralReferences.h"
#include "platform/Extended.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>

using namespace colour;
using platform::EReadError;
using platform::TMemoryStream;

namespace {

class ColorLibTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The spectral references and the weighting mode are set up before any selection or Lab
        // computation, since SpectrumToLab and SelectIlluminant are used by the tests.
        BuildSpectralReferences();
        InitWeightingMode();
        SelectIlluminant(ilD65, 2);
    }
    // Restoring D65 / 2 degrees after each test keeps one test's SelectIlluminant call, such as
    // the switch to ilA in the setter test, from leaking into the next.
    void TearDown() override { SelectIlluminant(ilD65, 2); }
};

// A reflectance curve 400..700 nm at 10 nm rising from low to high.
std::unique_ptr<TSpectralCurveSingle> Ramp(float low, float high)
{
    auto c = std::make_unique<TSpectralCurveSingle>();
    c->start = 400;
    c->end = 700;
    c->step = 10;
    c->SetCount(31);
    // Linear from low at i = 0 to high at i = 30; for Ramp(0.2, 0.6), sample 15 (550 nm) is 0.2 +
    // 0.4 * 15 / 30 = 0.4.
    for (int i = 0; i < 31; ++i) c->SetValue(i, low + (high - low) * i / 30.0f);
    return c;
}

std::unique_ptr<TSpectralCurveByte> ByteRamp()
{
    auto c = std::make_unique<TSpectralCurveByte>();
    c->start = 400;
    c->end = 700;
    c->step = 10;
    c->SetCount(31);
    // Values run 40, 46, ... up to 40 + 6 * 30 = 220, all within a byte.
    for (int i = 0; i < 31; ++i) c->values[i] = static_cast<uint8_t>(40 + 6 * i);
    return c;
}

void ShortName(TMemoryStream& s, const std::string& name)
{
    // A 21-byte short-string field: a length byte followed by up to 20 characters, zero-padded;
    // the length byte is written as given, so the test at the end can store 21.
    uint8_t f[21] = {};
    f[0] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), f + 1);
    s.WriteBuffer(f, 21);
}

} // namespace

TEST_F(ColorLibTest, OlderRecordVersions)
{
    // Version 1: short name and integers.
    TMemoryStream v1;
    ShortName(v1, "Rouge");
    v1.WriteI32(50);
    v1.WriteI32(-3);
    v1.WriteI32(7);
    // 21 bytes of name plus three 4-byte integers = 33.
    EXPECT_EQ(v1.Size(), 33);
    // Version 2: short name and Extended values; version 3: text name.
    TMemoryStream v2, v3;
    ShortName(v2, "Vert");
    v3.WriteI32(4);
    v3.WriteBuffer("Bleu", 4);
    for (auto* s : {&v2, &v3}) {
        platform::WriteExtended(*s, 50.5L);
        platform::WriteExtended(*s, -3.25L);
        platform::WriteExtended(*s, 0.1L);
    }
    // 21 bytes of name plus three 10-byte Extended values = 51; v3 instead starts with a 4-byte
    // length and the 4 characters.
    EXPECT_EQ(v2.Size(), 51);

    struct Case { TMemoryStream* s; int version; const char* name; long double L, A, B; };
    const Case cases[] = {{&v1, 1, "Rouge", 50, -3, 7},
                          {&v2, 2, "Vert", 50.5L, -3.25L, 0.1L},
                          {&v3, 3, "Bleu", 50.5L, -3.25L, 0.1L}};
    for (const auto& c : cases) {
        TColorLib col;
        col.Curve = Ramp(0.2f, 0.6f);
        col.Illuminant = 7;
        col.Observer = 10;
        col.Extra1 = "kept";
        // Each stream was just written and sits at its end, so it is rewound before loading.
        c.s->SetPosition(0);
        col.LoadFromStream(*c.s, c.version);
        // The load must consume the record exactly, no more and no less.
        EXPECT_EQ(c.s->Position(), c.s->Size());
        EXPECT_EQ(col.Name, c.name);
        EXPECT_EQ(col.L, c.L);
        EXPECT_EQ(col.A, c.A);
        EXPECT_EQ(col.B, c.B);
        // These versions carry no curve, illuminant or observer: loading drops the curve and sets
        // both Illuminant and Observer to 2, whatever they were before.
        EXPECT_EQ(col.Curve, nullptr);
        EXPECT_EQ(col.Illuminant, 2);
        EXPECT_EQ(col.Observer, 2);
        EXPECT_EQ(col.Extra1, "kept");  // not in these versions
    }

    // Version 0 (and below) reads nothing.
    TColorLib col;
    col.Curve = Ramp(0.2f, 0.6f);
    col.L = 12;
    TMemoryStream empty;
    // Versions 0 and -4 read no bytes from the empty stream and leave L alone, yet still drop the
    // curve and reset Illuminant and Observer to 2.
    col.LoadFromStream(empty, 0);
    col.LoadFromStream(empty, -4);
    EXPECT_EQ(col.Curve, nullptr);
    EXPECT_EQ(col.L, 12);
    EXPECT_EQ(col.Illuminant, 2);
    EXPECT_EQ(col.Observer, 2);
}

TEST_F(ColorLibTest, RecordRoundTripWithoutCurve)
{
    TColorLib col;
    col.Name = "Écru naturel";
    col.Extra1 = "ref 12";
    col.Extra2 = "";
    col.Extra3 = "lot ½";
    col.L = 50.123456789L;
    col.A = -3.0L;
    col.B = 7.1L;
    col.Illuminant = 4;
    col.Observer = 10;
    TMemoryStream s;
    col.SaveToStream(s);
    // Four texts (ANSI, one byte per character), three Extended, flag, illuminant, observer.
    EXPECT_EQ(s.Size(), 4 * 4 + 12 + 6 + 0 + 5 + 30 + 1 + 1 + 4);
    // The curve flag and the trailing fields, as written.
    const auto& b = s.Bytes();
    // The sixth byte from the end is the curve flag (0, no curve), and the fifth is the one-byte
    // illuminant, 4.
    EXPECT_EQ(b[b.size() - 6], 0);
    EXPECT_EQ(b[b.size() - 5], 4);
    // Version 7 reads the same layout as version 4.
    for (int version : {4, 7}) {
        TColorLib back;
        s.SetPosition(0);
        back.LoadFromStream(s, version);
        EXPECT_EQ(s.Position(), s.Size());
        EXPECT_EQ(back.Name, col.Name);
        EXPECT_EQ(back.Extra1, col.Extra1);
        EXPECT_EQ(back.Extra2, col.Extra2);
        EXPECT_EQ(back.Extra3, col.Extra3);
        EXPECT_EQ(back.L, col.L);
        EXPECT_EQ(back.A, col.A);
        EXPECT_EQ(back.B, col.B);
        EXPECT_EQ(back.Curve, nullptr);
        EXPECT_EQ(back.Illuminant, 4);
        EXPECT_EQ(back.Observer, 10);
    }
}

TEST_F(ColorLibTest, RecordRoundTripWithCurve)
{
    for (bool byteKind : {false, true}) {
        TColorLib col;
        col.Name = "Sample";
        if (byteKind)
            col.Curve = ByteRamp();
        else
            col.Curve = Ramp(0.05f, 0.8f);
        col.L = 1;
        col.A = 2;
        col.B = 3;
        col.Illuminant = 0;  // stored as measured under D50 / 10 degrees
        col.Observer = 10;
        TMemoryStream s;
        col.SaveToStream(s);
        TColorLib back;
        s.SetPosition(0);
        // The saved record carries a curve, so the loaded object must rebuild it with its original
        // concrete type.
        back.LoadFromStream(s, 4);
        EXPECT_EQ(s.Position(), s.Size());
        ASSERT_NE(back.Curve, nullptr);
        if (byteKind) {
            auto* c = dynamic_cast<TSpectralCurveByte*>(back.Curve.get());
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->values, dynamic_cast<TSpectralCurveByte&>(*col.Curve).values);
        } else {
            auto* c = dynamic_cast<TSpectralCurveSingle*>(back.Curve.get());
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->values, dynamic_cast<TSpectralCurveSingle&>(*col.Curve).values);
        }
        EXPECT_EQ(back.Curve->start, 400);
        EXPECT_EQ(back.Curve->end, 700);
        EXPECT_EQ(back.Curve->step, 10);
        // The values are recomputed from the curve under the current selection
        // (D65 / 2 degrees); the stored illuminant and observer are kept.
        float l, a, b;
        // Exact equality holds because loading recomputes L, A and B with the same SpectrumToLab
        // call under the same selection and widens the floats to long double.
        SpectrumToLab(*col.Curve, l, a, b);
        EXPECT_EQ(back.L, static_cast<long double>(l));
        EXPECT_EQ(back.A, static_cast<long double>(a));
        EXPECT_EQ(back.B, static_cast<long double>(b));
        EXPECT_EQ(back.Illuminant, 0);
        EXPECT_EQ(back.Observer, 10);
    }
}

TEST_F(ColorLibTest, MalformedRecordsAreRefusedAndLeaveTheColour)
{
    TColorLib full;
    full.Name = "Name";
    full.Extra1 = "x";
    full.Curve = ByteRamp();
    full.Illuminant = 3;
    full.Observer = 10;
    TMemoryStream good;
    full.SaveToStream(good);

    std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
    // Every cut of a complete record.
    for (size_t n = 0; n < good.Bytes().size(); ++n)
        cases.push_back({"cut at " + std::to_string(n),
                         std::vector<uint8_t>(good.Bytes().begin(), good.Bytes().begin() + n)});
    // The first text's 4-byte length becomes -1.
    auto negative = good.Bytes();
    negative[0] = 0xFF, negative[1] = 0xFF, negative[2] = 0xFF, negative[3] = 0xFF;
    cases.push_back({"negative text length", negative});
    auto huge = good.Bytes();
    // Setting the top byte of the first length to 0x7F makes it far larger than the record.
    huge[3] = 0x7F;
    cases.push_back({"huge text length", huge});
    auto curveCount = good.Bytes();
    // The curve's count field: after 4 texts, 30 bytes of values, flag, kind, start, end, step.
    const size_t countAt = (4 + 4) + (4 + 1) + 4 + 4 + 30 + 2 + 12;
    curveCount[countAt + 3] = 0x80;
    cases.push_back({"negative curve count", curveCount});

    // Each failing load must throw and leave Name, L, the curve and Illuminant as they were:
    // loading is all-or-nothing.
    for (const auto& [what, bytes] : cases) {
        TColorLib col;
        col.Name = "Before";
        col.L = 42;
        col.Curve = Ramp(0.1f, 0.2f);
        col.Illuminant = 9;
        col.Observer = 10;
        TMemoryStream s(bytes);
        EXPECT_THROW(col.LoadFromStream(s, 4), EReadError) << what;
        EXPECT_EQ(col.Name, "Before") << what;
        EXPECT_EQ(col.L, 42) << what;
        EXPECT_NE(col.Curve, nullptr) << what;
        EXPECT_EQ(col.Illuminant, 9) << what;
    }

    // A short name longer than 20 characters.
    TMemoryStream s;
    // A length byte of 21 exceeds the 20 characters the field can hold.
    uint8_t f[21] = {21};
    s.WriteBuffer(f, 21);
    s.WriteI32(1);
    s.WriteI32(2);
    s.WriteI32(3);
    s.SetPosition(0);
    TColorLib col;
    EXPECT_THROW(col.LoadFromStream(s, 1), EReadError);
}

TEST_F(ColorLibTest, SetColorKeepsTheCurveOnlyWhenItAgrees)
{
    auto byteCurve = ByteRamp();
    float l, a, b;
    SpectrumToLab(*byteCurve, l, a, b);
    struct Case { float dL; bool keeps; };
    // A lightness difference of d gives a CIEDE2000 of at most d.
    const Case cases[] = {{0.0f, true}, {0.05f, true}, {-0.05f, true}, {0.3f, false}, {-2.0f, false}};
    SelectIlluminant(ilD65, 2);
    for (const auto& c : cases) {
        TColorLib col;
        // A flat curve is set beforehand so that a dropped curve shows as nullptr rather than as
        // the old one.
        col.Curve = Ramp(0.3f, 0.3f);
        // The given curve is kept only when its own Lab under the current selection is within a
        // CIEDE2000 of 0.1 of the Lab passed in. Name and L are stored either way, and the current
        // selection is stamped.
        col.SetColor(byteCurve.get(), "Given", l + c.dL, a, b);
        EXPECT_EQ(col.Name, "Given");
        EXPECT_EQ(col.L, static_cast<long double>(l + c.dL));
        EXPECT_EQ(col.Illuminant, ilD65);
        EXPECT_EQ(col.Observer, 2);
        EXPECT_EQ(col.Curve != nullptr, c.keeps) << c.dL;
        if (col.Curve) {
            // A single-precision copy, even of a byte curve; the caller keeps its own.
            auto* single = dynamic_cast<TSpectralCurveSingle*>(col.Curve.get());
            ASSERT_NE(single, nullptr);
            // Byte samples are scaled by 1/255: sample 5 is 40 + 30 = 70, giving 70 / 255.
            EXPECT_FLOAT_EQ(single->values[5], byteCurve->values[5] / 255.0f);
            EXPECT_NE(col.Curve.get(), byteCurve.get());
        }
    }
    // The threshold itself: a difference of exactly 0.1 or more drops the curve.
    for (float dL = 0.08f; dL < 0.2f; dL += 0.001f) {
        TColorLib col;
        col.SetColor(byteCurve.get(), "T", l + dL, a, b);
        const float de = DeltaE2000(l, a, b, l + dL, a, b, 1, 1, 1);
        EXPECT_EQ(col.Curve != nullptr, de < 0.1f) << dL << " " << de;
    }
    // No samples, or no curve: no curve.
    TSpectralCurveSingle empty;
    TColorLib col;
    col.SetColor(&empty, "E", 50, 0, 0);
    EXPECT_EQ(col.Curve, nullptr);
    col.SetColor(nullptr, "N", 50, 0, 0);
    EXPECT_EQ(col.Curve, nullptr);
}

TEST_F(ColorLibTest, SettersDropTheCurveAndStampTheSelection)
{
    using Setter = void (TColorLib::*)(long double);
    for (Setter set : {&TColorLib::SetL, &TColorLib::SetA, &TColorLib::SetB}) {
        TColorLib col;
        col.Curve = Ramp(0.1f, 0.9f);
        col.Illuminant = 2;
        col.Observer = 2;
        // The selection is changed after the fields are set so the stamp must come from the setter
        // call itself.
        SelectIlluminant(ilA, 10);
        (col.*set)(12.5L);
        EXPECT_EQ(col.Curve, nullptr);
        EXPECT_EQ(col.Illuminant, ilA);
        EXPECT_EQ(col.Observer, 10);
        // The default selection is restored so the next setter starts from D65 / 2 degrees.
        SelectIlluminant(ilD65, 2);
    }
    TColorLib col;
    col.SetL(1);
    col.SetA(2);
    col.SetB(3);
    EXPECT_EQ(col.L, 1);
    EXPECT_EQ(col.A, 2);
    EXPECT_EQ(col.B, 3);
}

TEST_F(ColorLibTest, AssignCopiesEverythingWithTheCurveKind)
{
    for (bool byteKind : {true, false}) {
        TColorLib src;
        if (byteKind)
            src.Curve = ByteRamp();
        else
            src.Curve = Ramp(0.1f, 0.5f);
        src.Name = "N";
        src.Extra1 = "1";
        src.Extra2 = "2";
        src.Extra3 = "3";
        src.L = 1.5L;
        src.A = -2.5L;
        src.B = 3.5L;
        src.Illuminant = 6;
        src.Observer = 10;
        TColorLib dst;
        // Assign makes a deep copy of the curve that keeps its byte or single kind, and copies
        // every other field as well.
        dst.Assign(src);
        ASSERT_NE(dst.Curve, nullptr);
        EXPECT_NE(dst.Curve.get(), src.Curve.get());
        EXPECT_EQ(dynamic_cast<TSpectralCurveByte*>(dst.Curve.get()) != nullptr, byteKind);
        // 555 nm lies between two 10 nm samples, so the copies must agree away from the sample
        // points too.
        EXPECT_EQ(dst.Curve->ValueAt(555), src.Curve->ValueAt(555));
        EXPECT_EQ(dst.Name, "N");
        EXPECT_EQ(dst.Extra1 + dst.Extra2 + dst.Extra3, "123");
        EXPECT_EQ(dst.L, 1.5L);
        EXPECT_EQ(dst.A, -2.5L);
        EXPECT_EQ(dst.B, 3.5L);
        EXPECT_EQ(dst.Illuminant, 6);
        EXPECT_EQ(dst.Observer, 10);
    }
    TColorLib plain, dst;
    dst.Curve = Ramp(0, 1);
    // Assigning from an object with no curve clears the destination's curve.
    dst.Assign(plain);
    EXPECT_EQ(dst.Curve, nullptr);
}
