/*
 * Defines the surface-effect settings with their starting values, and DefaultEffectSettings writes
 * those same values back. A fabric file without an effect block ends its load with that reset, so
 * a fresh start and such a load agree. A default changed in only one of the two places would make
 * them differ.
 */
#include "data/EffectSettings.h"

uint32_t BackgroundColour = 0xFFFFFF;
uint8_t FeltingOn = 0;
int32_t FeltingRadius = 2;
int32_t FeltingChance = 8;
uint8_t AllOverPileOn = 0;
int32_t AllOverPileScatter = 2;
int32_t AllOverPileHairLength = 20;
int32_t AllOverPileDensity = 3;
uint8_t ShadowOn = 0;
int32_t ShadowLevel = 5;
uint8_t WashDownOn = 0;
uint8_t WashDownFlaggedYarns = 1;
uint8_t WashDownAllYarns = 0;
int32_t WashDownStrength = 30;
uint8_t SineWavesOn = 0;
int32_t SinePeriod = 8;
int32_t SineAmplitude = 25;
uint8_t WavesOn = 0;
int32_t WaveVertical = 5;
int32_t WaveHorizontal = 5;
uint8_t OverPrintOn = 0;
int32_t OverPrintOpacity = 250;
uint8_t FloatReliefOn = 0;
int32_t FloatReliefAmplitude = 17;
int32_t FloatMode = 1;
int32_t FloatFactor = 3;
uint8_t PlainFloatTests = 0;
int32_t EffectReserved = 0;

// Given values and reset with the rest, though no fabric file stores or restores them.
uint8_t PressureOn = 0;
int32_t PressureStrength = 40;

void DefaultEffectSettings() {
    BackgroundColour = 0xFFFFFF;
    FeltingOn = 0;
    FeltingRadius = 2;
    FeltingChance = 8;
    AllOverPileOn = 0;
    AllOverPileScatter = 2;
    AllOverPileHairLength = 20;
    AllOverPileDensity = 3;
    ShadowOn = 0;
    ShadowLevel = 5;
    WashDownOn = 0;
    WashDownFlaggedYarns = 1;
    WashDownAllYarns = 0;
    WashDownStrength = 30;
    SineWavesOn = 0;
    SinePeriod = 8;
    SineAmplitude = 25;
    WavesOn = 0;
    WaveVertical = 5;
    WaveHorizontal = 5;
    OverPrintOn = 0;
    OverPrintOpacity = 250;
    FloatReliefOn = 0;
    FloatReliefAmplitude = 17;
    FloatMode = 1;
    FloatFactor = 3;
    PlainFloatTests = 0;
    EffectReserved = 0;
    PressureOn = 0;
    PressureStrength = 40;
}
