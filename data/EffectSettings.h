#pragma once
// The surface-effect settings of the simulation: unit-level state of the data
// side, in the order in which a fabric file's effect block stores them. Byte
// switches are 0 (off) or non-zero (on). Only the effect block of a fabric file
// changes them; DefaultEffectSettings gives every one its default.

#include <cstdint>

extern uint32_t BackgroundColour;       // RGB, R in the low byte; $FFFFFF = plain Lab white
extern uint8_t FeltingOn;
extern int32_t FeltingRadius;
extern int32_t FeltingChance;           // out of 20
extern uint8_t AllOverPileOn;
extern int32_t AllOverPileScatter;
extern int32_t AllOverPileHairLength;
extern int32_t AllOverPileDensity;      // out of 200
extern uint8_t ShadowOn;
extern int32_t ShadowLevel;             // the effect takes the low byte
extern uint8_t WashDownOn;
extern uint8_t WashDownFlaggedYarns;    // wash-down on fading yarns only
extern uint8_t WashDownAllYarns;        // wash-down on every pixel of the region
extern int32_t WashDownStrength;        // percent
extern uint8_t SineWavesOn;
extern int32_t SinePeriod;              // phase factor in percent
extern int32_t SineAmplitude;
extern uint8_t WavesOn;                 // irregular waves
extern int32_t WaveVertical;
extern int32_t WaveHorizontal;
extern uint8_t OverPrintOn;
extern int32_t OverPrintOpacity;
extern uint8_t FloatReliefOn;
extern int32_t FloatReliefAmplitude;
extern int32_t FloatMode;               // float shaping mode
extern int32_t FloatFactor;             // float shaping factor
extern uint8_t PlainFloatTests;         // float tests reduce to the weave value
extern int32_t EffectReserved;          // stored and kept, not used

// Never stored in a file.
extern uint8_t PressureOn;
extern int32_t PressureStrength;

// Gives every setting above its default (every switch off). The economic view's
// switch is not one of them and is left alone.
void DefaultEffectSettings();
