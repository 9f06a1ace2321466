/*
 * Checks that DefaultEffectSettings puts every effect setting back to its default. A table built
 * by the SETTING macro pairs each global with a reader, a spoiler and its expected default. The
 * test spoils every entry, asserts that each now differs, resets, then compares each value and
 * checks that every on/off switch ends at zero.
 */
#include "data/EffectSettings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Setting {
    std::string name;
    int64_t (*get)();
    void (*spoil)();
    int64_t expected;
};

// Each entry captures the global by its own name. The reader widens it to int64_t, and the spoiler
// adds 77 and casts back to decltype(n), so the write also compiles for narrow switch types.
#define SETTING(n, d) {#n, [] { return static_cast<int64_t>(n); }, [] { n = static_cast<decltype(n)>(n + 77); }, d}

const std::vector<Setting>& Settings() {
    // A function-local static builds the table once on first call, so all three loops of the test
    // walk the same entries in the same order.
    static const std::vector<Setting> table = {
        SETTING(BackgroundColour, 0xFFFFFF), SETTING(FeltingOn, 0), SETTING(FeltingRadius, 2),
        SETTING(FeltingChance, 8), SETTING(AllOverPileOn, 0), SETTING(AllOverPileScatter, 2),
        SETTING(AllOverPileHairLength, 20), SETTING(AllOverPileDensity, 3), SETTING(ShadowOn, 0),
        SETTING(ShadowLevel, 5), SETTING(WashDownOn, 0), SETTING(WashDownFlaggedYarns, 1),
        SETTING(WashDownAllYarns, 0), SETTING(WashDownStrength, 30), SETTING(SineWavesOn, 0),
        SETTING(SinePeriod, 8), SETTING(SineAmplitude, 25), SETTING(WavesOn, 0),
        SETTING(WaveVertical, 5), SETTING(WaveHorizontal, 5), SETTING(OverPrintOn, 0),
        SETTING(OverPrintOpacity, 250), SETTING(FloatReliefOn, 0), SETTING(FloatReliefAmplitude, 17),
        SETTING(FloatMode, 1), SETTING(FloatFactor, 3), SETTING(PlainFloatTests, 0),
        SETTING(EffectReserved, 0), SETTING(PressureOn, 0), SETTING(PressureStrength, 40),
    };
    return table;
}

} // namespace

TEST(EffectSettings, DefaultsRestoreEverySettingWithEverySwitchOff) {
    for (const auto& s : Settings()) s.spoil();
    // ASSERT stops the test if spoiling left any value at its default, since the check after the
    // reset would then pass without DefaultEffectSettings doing anything.
    for (const auto& s : Settings()) ASSERT_NE(s.get(), s.expected) << s.name;
    DefaultEffectSettings();
    for (const auto& s : Settings()) EXPECT_EQ(s.get(), s.expected) << s.name;

    const uint8_t switches[] = {FeltingOn, AllOverPileOn, ShadowOn, WashDownOn, SineWavesOn,
                                WavesOn, OverPrintOn, FloatReliefOn, PressureOn};
    for (uint8_t on : switches) EXPECT_EQ(on, 0);
}
