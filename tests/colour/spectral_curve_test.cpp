/*
 * Tests the two spectral curve kinds, one holding floats and one holding bytes read as value /
 * 255, which share start, end, step, count and a value array through TSpectralCurve. The cases pin
 * the default 380 to 730 nm grid, the clamping and linear interpolation of ValueAt down to float
 * rounding, byte rounding and wrap-around, and Assign between kinds. They also pin the stream
 * layout of four int32 fields followed by the values, and check that refused streams and broken
 * grids neither change a curve nor read outside its array.
 */
#include "colour/CMProfile_curves.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace colour;

namespace {

// A default grid (380 to 730 nm, 36 values) holding 0.01 * (i + 1) + i * i / 1000.
TSpectralCurveSingle Ramp()
{
    // The values rise and differ between neighbours, from 0.01 at i = 0 and 0.021 at i = 1 to 0.36
    // + 1.225 = 1.585 at i = 35, so any interpolation shows.
    TSpectralCurveSingle c;
    c.SetDefault();
    for (int i = 0; i < 36; ++i)
        c.SetValue(i, 0.01f * float(i + 1) + float(i * i) / 1000.0f);
    return c;
}

} // namespace

TEST(SpectralCurve, NewAndDefault)
{
    // A new curve is empty with -1 in each grid field; SetDefault gives (730 - 380) / 10 + 1 = 36
    // values at full reflectance.
    TSpectralCurveSingle s;
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.start, -1);
    EXPECT_EQ(s.end, -1);
    EXPECT_EQ(s.step, -1);
    s.SetDefault();
    EXPECT_EQ(s.start, 380);
    EXPECT_EQ(s.end, 730);
    EXPECT_EQ(s.step, 10);
    ASSERT_EQ(s.count, 36);
    ASSERT_EQ(s.values.size(), 36u);
    for (float v : s.values)
        EXPECT_EQ(v, 1.0f);

    TSpectralCurveByte b;
    b.SetDefault();
    ASSERT_EQ(b.values.size(), 36u);
    for (uint8_t v : b.values)
        EXPECT_EQ(v, 255);

    // SetCount keeps the values it has and adds zeros.
    s.SetCount(38);
    EXPECT_EQ(s.values[35], 1.0f);
    EXPECT_EQ(s.values[37], 0.0f);
}

TEST(SpectralCurve, ValueAtSingle)
{
    const TSpectralCurveSingle c = Ramp();
    const auto& v = c.values;
    // Below, above and on the grid.
    EXPECT_EQ(c.ValueAt(379), v[0]);
    EXPECT_EQ(c.ValueAt(-100000), v[0]);
    EXPECT_EQ(c.ValueAt(380), v[0]);
    EXPECT_EQ(c.ValueAt(730), v[35]);
    EXPECT_EQ(c.ValueAt(731), v[35]);
    EXPECT_EQ(c.ValueAt(560), v[18]);

    // 383 nm: t = 3/350 and p = 35 t, each rounded to a float, give f = 0.29999998.
    const float t = float(3.0L / 350.0L);
    const float f = float(35.0L * t);
    EXPECT_EQ(f, 0.29999998f);
    // The position is a fraction of the whole range scaled by 35 intervals, each step rounded to
    // float, and the blend of neighbours is done in long double; 0.29999998 instead of 0.3 pins
    // that order.
    EXPECT_EQ(c.ValueAt(383), float(v[0] + ((long double)v[1] - v[0]) * f));
    TSpectralCurveSingle unit;
    unit.SetDefault();
    unit.SetValue(0, 0.0f);
    // With neighbours 0 and 1 the result is the weight itself.
    EXPECT_EQ(unit.ValueAt(383), 0.29999998f);

    // Halfway between two samples is their mean.
    TSpectralCurveSingle two;
    two.SetDefault();
    two.SetValue(0, 0.2f);
    two.SetValue(1, 0.6f);
    EXPECT_FLOAT_EQ(two.ValueAt(385), 0.4f);
}

TEST(SpectralCurve, ByteRoundingAndValueAt)
{
    TSpectralCurveByte b;
    b.SetDefault();
    // A value is stored as value x 255 rounded and cut to a byte; 0.2 x 255 gives 51.
    struct { float v; uint8_t stored; } cases[] = {
        {0.5f, 128}, // 127.5 rounds to the even 128
        {1.0f, 255},
        {0.0f, 0},
        {0.2f, 51},
        {1.002f, 0},   // 255.51 rounds to 256: only the low 8 bits are kept...
        {-1.0f / 255.0f, 255}, // ...and -1 becomes 255
    };
    for (auto c : cases) {
        b.SetValue(3, c.v);
        EXPECT_EQ(b.values[3], c.stored) << c.v;
    }

    b.SetValue(0, 0.0f);
    b.SetValue(1, 1.0f);
    // Reading divides by 255, so 0 and 255 at 380 and 390 nm meet at 0.5 at 385.
    EXPECT_FLOAT_EQ(b.ValueAt(385), 0.5f);
    EXPECT_EQ(b.ValueAt(380), 0.0f);
    EXPECT_EQ(b.ValueAt(390), 1.0f);
    EXPECT_EQ(b.ValueAt(731), 1.0f);
    // A falling pair: the byte difference is signed.
    b.SetValue(2, 0.0f);
    EXPECT_FLOAT_EQ(b.ValueAt(395), 0.5f);
    // Index 4 lies at 380 + 4 x 10 = 420 nm, and 51 / 255 reads back as 0.2.
    b.SetValue(4, 51.0f / 255.0f);
    EXPECT_FLOAT_EQ(b.ValueAt(420), 0.2f);
}

TEST(SpectralCurve, AssignBetweenKinds)
{
    TSpectralCurveSingle s;
    s.start = 400;
    s.end = 700;
    s.step = 20;
    s.SetCount(16);
    for (int i = 0; i < 16; ++i)
        s.SetValue(i, 0.2f);
    s.SetValue(15, 0.5f);

    TSpectralCurveByte b;
    // Assign copies the grid fields and converts each value, so 0.2 gives 51 and 0.5 gives 128.
    b.Assign(s);
    EXPECT_EQ(b.start, 400);
    EXPECT_EQ(b.end, 700);
    EXPECT_EQ(b.step, 20);
    ASSERT_EQ(b.count, 16);
    ASSERT_EQ(b.values.size(), 16u);
    EXPECT_EQ(b.values[0], 51);
    EXPECT_EQ(b.values[15], 128);

    TSpectralCurveSingle back;
    back.Assign(b);
    EXPECT_EQ(back.count, 16);
    EXPECT_EQ(back.values[0], 0.2f); // 51 / 255
    // A byte becomes a float as value / 255 in long double, rounded once.
    EXPECT_EQ(back.values[15], float(128.0L / 255.0L));

    TSpectralCurveSingle copy;
    copy.Assign(s);
    EXPECT_EQ(copy.values, s.values);
    TSpectralCurveByte bcopy;
    bcopy.Assign(b);
    EXPECT_EQ(bcopy.values, b.values);

    copy.Assign(copy); // self-assignment keeps everything
    EXPECT_EQ(copy.values, s.values);
}

TEST(SpectralCurve, StreamRoundTripAndSizes)
{
    TSpectralCurveSingle s = Ramp();
    // These values are compared with memcmp below, since float equality would treat -0 and 0 as
    // equal.
    s.SetValue(7, -0.0f);
    s.SetValue(8, 1.0e-40f); // a subnormal survives bit for bit
    platform::TMemoryStream ms;
    s.SaveToStream(ms);
    // Sixteen header bytes then 36 x 4 = 144 value bytes; the header holds 380 (0x17C), 730
    // (0x2DA), 10 and 36, each low byte first.
    EXPECT_EQ(ms.Size(), 160);
    const uint8_t head[16] = {0x7C, 0x01, 0, 0, 0xDA, 0x02, 0, 0, 10, 0, 0, 0, 36, 0, 0, 0};
    EXPECT_EQ(std::memcmp(ms.Memory(), head, 16), 0);
    ms.SetPosition(0);
    TSpectralCurveSingle s2;
    s2.LoadFromStream(ms);
    EXPECT_EQ(s2.start, 380);
    EXPECT_EQ(s2.end, 730);
    EXPECT_EQ(s2.step, 10);
    EXPECT_EQ(s2.count, 36);
    ASSERT_EQ(s2.values.size(), 36u);
    EXPECT_EQ(std::memcmp(s2.values.data(), s.values.data(), 36 * 4), 0);

    TSpectralCurveByte b;
    b.Assign(s);
    platform::TMemoryStream mb;
    b.SaveToStream(mb);
    // One byte per value: 16 + 36 = 52.
    EXPECT_EQ(mb.Size(), 52);
    mb.SetPosition(0);
    TSpectralCurveByte b2;
    b2.LoadFromStream(mb);
    EXPECT_EQ(b2.values, b.values);
    EXPECT_EQ(b2.count, 36);
}

TEST(SpectralCurve, StreamRefusesBadCountsAndShortData)
{
    auto header = [](int32_t count) {
        platform::TMemoryStream m;
        m.WriteI32(380);
        m.WriteI32(730);
        m.WriteI32(10);
        m.WriteI32(count);
        return m;
    };
    // Negative counts, a count far beyond the 64 bytes that follow, 36 Singles one byte short, and
    // a million with no data must each throw and leave the ramp's fields and values as they were.
    struct { int32_t count; int extraBytes; } cases[] = {
        {-1, 0}, {INT32_MIN, 0}, {INT32_MAX, 64}, {36, 36 * 4 - 1}, {1000000, 0},
    };
    for (auto c : cases) {
        platform::TMemoryStream m = header(c.count);
        for (int i = 0; i < c.extraBytes; ++i)
            m.WriteU8(0);
        m.SetPosition(0);
        TSpectralCurveSingle s = Ramp();
        const auto before = s.values;
        EXPECT_THROW(s.LoadFromStream(m), platform::EReadError) << c.count;
        EXPECT_EQ(s.values, before);
        EXPECT_EQ(s.count, 36);
        EXPECT_EQ(s.start, 380);
    }
    // A byte curve one byte short, and a stream that ends inside the header.
    platform::TMemoryStream m = header(10);
    for (int i = 0; i < 9; ++i)
        m.WriteU8(1);
    m.SetPosition(0);
    TSpectralCurveByte b;
    // Nine bytes for ten values are refused, and the new curve keeps count 0.
    EXPECT_THROW(b.LoadFromStream(m), platform::EReadError);
    EXPECT_EQ(b.count, 0);
    platform::TMemoryStream shortHead;
    shortHead.WriteI32(380);
    shortHead.SetPosition(0);
    EXPECT_THROW(b.LoadFromStream(shortHead), platform::EReadError);
    // An empty curve is a valid stream of 16 bytes.
    platform::TMemoryStream empty = header(0);
    empty.SetPosition(0);
    // A count of 0 loads from the header alone, and ValueAt then returns 0.
    b.LoadFromStream(empty);
    EXPECT_EQ(b.count, 0);
    EXPECT_EQ(b.ValueAt(500), 0.0f);
}

TEST(SpectralCurve, BrokenGridsStaySafe)
{
    // Grids a stream may carry: empty, step 0, negative step, reversed range,
    // a count that does not match the range, a range far beyond int32 sums.
    struct { int32_t start, end, step, count; } grids[] = {
        {380, 730, 10, 0},   {380, 730, 0, 36},  {380, 730, -10, 36}, {730, 380, 10, 36},
        {380, 730, 10, 2},   {380, 730, 10, 500}, {380, 380, 10, 1},   {380, 380, 0, 5},
        {INT32_MIN, INT32_MAX, 7, 3}, {INT32_MAX, INT32_MIN, 1, 3}, {-5, 5, 1, 1},
    };
    // Whatever the fields say, ValueAt must stay within 0.002 of 0.5; the tolerance covers the
    // byte kind, where 0.5 is stored as 128 and reads as 128 / 255, about 0.50196.
    for (auto g : grids) {
        TSpectralCurveSingle s;
        TSpectralCurveByte b;
        for (TSpectralCurve* c : {static_cast<TSpectralCurve*>(&s), static_cast<TSpectralCurve*>(&b)}) {
            c->start = g.start;
            c->end = g.end;
            c->step = g.step;
            c->SetCount(g.count);
            for (int i = 0; i < g.count; ++i)
                c->SetValue(i, 0.5f);
            for (int32_t l : {INT32_MIN, -1, 0, 379, 380, 383, 555, 730, 731, INT32_MAX}) {
                const float v = c->ValueAt(l);
                if (g.count > 0)
                    EXPECT_NEAR(v, 0.5f, 0.002f) << g.start << " " << g.end << " " << g.step << " " << l;
                else
                    EXPECT_EQ(v, 0.0f);
            }
        }
    }
    // A count field larger than the values (set by hand) reads no further than the array.
    TSpectralCurveSingle s;
    s.SetDefault();
    s.count = 1000;
    EXPECT_EQ(s.ValueAt(9999), 1.0f);
    EXPECT_EQ(s.ValueAt(555), 1.0f);
    s.SetValue(5000, 2.0f); // outside the array: ignored
    s.SetValue(-1, 2.0f);
    platform::TMemoryStream m;
    s.SaveToStream(m);
    // Saving writes the 36 values the array holds, 16 + 36 x 4 = 160 bytes, not the 1000 the count
    // field claims.
    EXPECT_EQ(m.Size(), 160);
}
