/*
 * Tests a series of Lab measurements that may each carry a spectrum, plus the helpers that format
 * the counter and the Lab text and that correct L for yarn. Add with its first argument true
 * appends to the current series, and with false starts a new series of one. Mean and
 * AverageSpectrum read whatever the current series holds; Reset empties it. A series holds at most
 * Capacity measurements, and further multiple adds are refused.
 */
#include "colourtools/MeasureSeries.h"

#include <gtest/gtest.h>

using namespace colourtools;

namespace {

// Builds 36 points from 380 to 730 nm in steps of 10, since (730 - 380) / 10 + 1 = 36, all set to
// v.
colour::TSpectralCurveSingle Flat(float v)
{
    colour::TSpectralCurveSingle c;
    c.start = 380;
    c.end = 730;
    c.step = 10;
    c.SetCount(36);
    for (float& x : c.values)
        x = v;
    return c;
}

TEST(MeasureSeries, MultipleSeriesAveragesAndSingleStartsAgain)
{
    TMeasureSeries s;
    const auto a = Flat(0.2f), b = Flat(0.6f);
    ASSERT_TRUE(s.Add(true, 40, 10, -20, &a));
    ASSERT_TRUE(s.Add(true, 60, -10, 20, &b));
    EXPECT_EQ(s.MeasureCount, 2);
    float L, A, B;
    ASSERT_TRUE(s.Mean(L, A, B));
    // The mean is plain per channel: (40 + 60) / 2 = 50, (10 - 10) / 2 = 0 and (-20 + 20) / 2 = 0.
    EXPECT_EQ(L, 50);
    EXPECT_EQ(A, 0);
    EXPECT_EQ(B, 0);
    colour::TSpectralCurveSingle avg;
    ASSERT_TRUE(s.AverageSpectrum(avg));
    ASSERT_EQ(avg.count, 36);
    // Each wavelength is averaged separately: (0.2 + 0.6) / 2 = 0.4.
    EXPECT_FLOAT_EQ(avg.values[0], 0.4f);
    EXPECT_EQ(MeasureCounterText(s.MeasureCount, true, " mesures"), "2 mesures");
    EXPECT_EQ(MeasureCounterText(s.MeasureCount, false, " mesures"), "");

    // Unchecked: every measurement is a series of one.
    ASSERT_TRUE(s.Add(false, 70, 5, 5, nullptr));
    EXPECT_EQ(s.MeasureCount, 1);
    ASSERT_TRUE(s.Mean(L, A, B));
    EXPECT_EQ(L, 70);
    s.Reset();
    EXPECT_FALSE(s.Mean(L, A, B));
    // On an empty series Mean returns false and leaves its outputs untouched, so L still holds 70
    // from the earlier call.
    EXPECT_EQ(L, 70);
}

TEST(MeasureSeries, TheFiftyFirstIsRefusedAndTheSeriesKept)
{
    TMeasureSeries s;
    for (int i = 0; i < TMeasureSeries::Capacity; ++i)
        ASSERT_TRUE(s.Add(true, float(i), 0, 0, nullptr));
    EXPECT_TRUE(s.Full());
    EXPECT_FALSE(s.Add(true, 1000, 0, 0, nullptr));
    EXPECT_EQ(s.MeasureCount, 50);
    float L, A, B;
    s.Mean(L, A, B);
    // Only the 50 accepted values 0 to 49 count, giving 49 / 2 = 24.5; the refused 1000 leaves no
    // trace.
    EXPECT_FLOAT_EQ(L, 24.5f);
    // A single measurement still starts a new series.
    EXPECT_TRUE(s.Add(false, 3, 0, 0, nullptr));
    EXPECT_EQ(s.MeasureCount, 1);
}

TEST(MeasureSeries, SpectraAreAveragedOnlyWhenEveryMeasurementHasOne)
{
    TMeasureSeries s;
    const auto a = Flat(0.2f), b = Flat(0.6f);
    s.Add(true, 40, 0, 0, &a);
    s.Add(true, 60, 0, 0, &b);
    s.Reset();
    // A new series: one with a spectrum, one without (the earlier curve at
    // position 1 must not count).
    s.Add(true, 50, 0, 0, &b);
    s.Add(true, 52, 0, 0, nullptr);
    colour::TSpectralCurveSingle avg = Flat(0.9f);
    // When the averaging is refused, the output curve is not touched and keeps its 0.9.
    EXPECT_FALSE(s.AverageSpectrum(avg));
    EXPECT_FLOAT_EQ(avg.values[0], 0.9f);
    s.Reset();
    s.Add(true, 50, 0, 0, &a);
    ASSERT_TRUE(s.AverageSpectrum(avg));
    EXPECT_FLOAT_EQ(avg.values[5], 0.2f);
}

TEST(MeasureSeries, YarnCorrectionAndLabel)
{
    // The result tops out at 100: 95 and 97 both give 100, while 60 gives 65.
    EXPECT_EQ(YarnCorrectedL(97), 100);
    EXPECT_EQ(YarnCorrectedL(60), 65);
    EXPECT_EQ(YarnCorrectedL(95), 100);
    // Every value is printed with two decimals and followed by three spaces, the last one
    // included.
    EXPECT_EQ(MeasuredLabText(52.346f, -3.1f, 0), "L=52.35   a=-3.10   b=0.00   ");
}

} // namespace
