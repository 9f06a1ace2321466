// The band renderer and the tuft loop: see RenderBand.h and BandEffects.h.

#include "simulation/RenderBand.h"

#include "data/EffectSettings.h"
#include "data/FabricModel.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "simulation/BandEffects.h"
#include "simulation/Interlacing.h"
#include "simulation/SimThreads.h"
#include "simulation/SimulationBuffer.h"
#include "simulation/SimulationDriver.h"
#include "simulation/SimulationGlobals.h"
#include "simulation/ThreadLayout.h"
#include "simulation/YarnLayers.h"

#include <algorithm>

namespace simulation {

// Switches step 15 of RenderBand on; the economic view is drawn only when its hook is also
// installed.
bool EconomicOn = false;
// Tuft stamps indexed by kind × 256 + slot × 16 + variant. DrawTufts uses only kinds 0 to 9, slots
// below 16 and variants 0 to 9, and skips empty stamps.
std::vector<imaging::TBitmap32> TuftStamps;
// Rows are taken by pick modulo PicksInRepeat and columns by end modulo ThreadingRepeat; a nonzero
// cell puts a tuft at that crossing.
TMatrix TuftMap;

// A function-local static built on first use. Each hook left empty makes RenderBand skip its
// effect step instead of failing.
TBandEffectHooks& BandEffectHooks()
{
    static TBandEffectHooks hooks;
    return hooks;
}

namespace {

// Binds every step to the driver's global buffers. Clear attaches the weft-over index map and
// layer only when asked, so the two stay unset in the buffer set otherwise.
TRenderBandSteps DefaultSteps()
{
    TRenderBandSteps s;
    s.Clear = [](bool WithWeftOver) {
        TBandBuffers b;
        b.WarpIndexMap = &WarpIndexMap;
        b.WeftIndexMap = &WeftIndexMap;
        b.SimulationBuffer = &SimulationBuffer;
        b.WarpLayer = &WarpLayer;
        b.WeftLayer = &WeftLayer;
        if (WithWeftOver) {
            b.WeftOverIndexMap = &WeftOverIndexMap;
            b.WeftOverLayer = &WeftOverLayer;
        }
        ClearSimulationBuffers(b, WithWeftOver, TransparentBackground);
    };
    s.DrawWeftLayer = DrawWeftLayer;
    s.DrawWarpLayer = DrawWarpLayer;
    s.DrawYarnLayersThreaded = DrawYarnLayersThreaded;
    s.ShapeWarpFloats = ShapeWarpFloats;
    s.ShapeWeftFloats = ShapeWeftFloats;
    s.HideCoveredWeftOver = [] { HideCoveredWeftOver(WarpLayer, WeftOverLayer, WarpIndexMap, WeftOverIndexMap); };
    s.MergeWeftOver = [] { MergeWeftOver(WeftLayer, WeftOverLayer, WeftIndexMap, WeftOverIndexMap); };
    s.CrossYarns = [] { CrossYarns(SimulationBuffer, WarpLayer, WeftLayer, WarpIndexMap, WeftIndexMap); };
    s.FloatRelief = [] { FloatRelief(SimulationBuffer); };
    return s;
}

// Pixels per millimetre of the picture, for the fibre effects.
double PixelsPerMM()
{
    // Resolution is taken as pixels per inch here, so 254 gives 10 pixels per millimetre.
    // Otherwise the yarn's pixel width over the thinnest diameter is used, and 0 when that
    // diameter is not positive.
    if (data::RenderMethodZero)
        return SimulationResolution / 25.4;
    return ThinnestDiameter > 0 ? YarnPixels / ThinnestDiameter : 0.0;
}

// The blend of a stamp pixel over a band pixel, by the stamp's byte 3: a
// transparent pixel leaves the band, an opaque one replaces it, the others mix
// the three colour bytes.
uint32_t BlendOver(uint32_t F, uint32_t B)
{
    // Each colour byte becomes b + ((f − b) × a + 127) / 255. For a = 128, f = 200 and b = 100
    // that is 100 + 12927 / 255 = 150.
    const uint32_t a = F >> 24;
    if (a == 0)
        return B;
    if (a == 255)
        return F;
    // The result keeps the band pixel's byte 3, so a part-transparent stamp never changes the
    // band's own opacity.
    uint32_t out = B & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const int32_t f = int32_t((F >> shift) & 0xFF), b = int32_t((B >> shift) & 0xFF);
        const int32_t v = b + ((f - b) * int32_t(a) + 127) / 255;
        out |= uint32_t(std::clamp(v, 0, 255)) << shift;
    }
    return out;
}

// Places the stamp's top-left corner at (X, Y) in band coordinates. Rows and columns falling
// outside the band are skipped, so stamps may overhang any edge, even with negative X or Y.
void Stamp(imaging::TBitmap32& Band, const imaging::TBitmap32& S, int64_t X, int64_t Y)
{
    for (int32_t sy = 0; sy < S.Height(); ++sy) {
        const int64_t y = Y + sy;
        if (y < 0 || y >= Band.Height())
            continue;
        const uint32_t* src = S.ScanLine(sy);
        uint32_t* dst = Band.ScanLine(static_cast<int32_t>(y));
        for (int32_t sx = 0; sx < S.Width(); ++sx) {
            const int64_t x = X + sx;
            if (x >= 0 && x < Band.Width())
                dst[x] = BlendOver(src[sx], dst[x]);
        }
    }
}

// Wraps Index round the table. An empty table yields T{}, which callers read as "no tuft" or kind
// 0.
template <typename T> T Cyclic(const std::vector<T>& Table, int64_t Index)
{
    return Table.empty() ? T{} : Table[static_cast<size_t>(Index % static_cast<int64_t>(Table.size()))];
}

} // namespace

TRenderBandSteps& RenderBandSteps()
{
    // Built once on first call; tests may replace members through the returned reference.
    static TRenderBandSteps steps = DefaultSteps();
    return steps;
}

// Puts back the real routines after a test has wrapped them.
void ResetRenderBandSteps() { RenderBandSteps() = DefaultSteps(); }

void DrawTufts(imaging::TBitmap32& Band, int32_t First, int32_t End, int64_t RowOffset)
{
    if (TuftStamps.empty() || Band.Empty() || TuftMap.empty() || PicksInRepeat <= 0 || ThreadingRepeat <= 0)
        return;
    // Looks 20 picks beyond each side of the band, so tufts of neighbouring picks that hang into
    // it are still drawn. The upper end is capped at the last laid pick.
    const int64_t from = std::max<int64_t>(0, int64_t(First) - 20);
    const int64_t to = std::min<int64_t>(int64_t(End) - 1 + 20, int64_t(FirstPick) + PicksLaid - 1);
    // Goes from the last pick down. Earlier picks are stamped later and so lie over the tufts of
    // later picks.
    for (int64_t p = to; p >= from; --p) {
        if (Cyclic(TuftPicks, p) == 0 || p >= static_cast<int64_t>(PickPlacement.size()))
            continue;
        const auto& mapRow = TuftMap[static_cast<size_t>(p % PicksInRepeat)];
        const int64_t y = PickPlacement[static_cast<size_t>(p)].Row - RowOffset;
        const int32_t kind = Cyclic(TuftKinds, p);
        if (kind > 9)
            continue; // no stamps beyond the ten kinds
        for (int64_t e = FirstEnd; e < int64_t(FirstEnd) + EndsLaid; ++e) {
            const auto column = static_cast<size_t>(e % ThreadingRepeat);
            if (column >= mapRow.size() || mapRow[column] == 0 || e >= static_cast<int64_t>(EndPlacement.size()) ||
                e >= static_cast<int64_t>(EndYarns.size()))
                continue;
            // One variant per end and pick, each taken modulo 100. End 123 and pick 45 read entry
            // 2345; entries past the table give variant 0.
            const size_t variantAt = static_cast<size_t>((e % 100) * 100 + p % 100);
            const int32_t variant = variantAt < TuftVariants.size() ? TuftVariants[variantAt] : 0;
            const int32_t slot = EndYarns[static_cast<size_t>(e)];
            // Kind 2, slot 3 and variant 4 select stamp 512 + 48 + 4 = 564.
            const int64_t index = int64_t(kind) * 256 + int64_t(slot) * 16 + variant;
            if (slot >= 16 || variant > 9 || index >= static_cast<int64_t>(TuftStamps.size()))
                continue;
            const imaging::TBitmap32& s = TuftStamps[static_cast<size_t>(index)];
            if (s.Empty())
                continue;
            const TEndPlacement& at = EndPlacement[static_cast<size_t>(e)];
            // Centres the stamp on its end's column span; its top row sits on the pick's row.
            Stamp(Band, s, int64_t(at.Column2) + at.Size / 2 - s.Width() / 2, y);
        }
    }
}

void RenderBand(int32_t First, int32_t End, int64_t RowOffset)
{
    const TRenderBandSteps& steps = RenderBandSteps();
    const TBandEffectHooks& effects = BandEffectHooks();
    // A partial last band or several bands make the whole picture, not this band, the unit of
    // progress.
    const bool oneBand = BandCount == 1 && !PartialLastBand;
    auto progress = [oneBand](int Step) {
        if (oneBand)
            data::ProgressStep(Step, 14);
    };
    // The weft-over pair is used only for split wefts without tufts, and only when that layer
    // holds an image.
    const bool weftOver = !TuftsEnabled && WeftSplit && WeftOverLayer.HasImage();
    const bool inline1 = data::ThreadCount <= 1;

    // 1. Clear.
    steps.Clear(weftOver);
    progress(1);

    // 2. Layers. The inline routines report steps 3 and 4 themselves; the
    // workers cannot, so they are reported here after the join.
    if (inline1) {
        steps.DrawWeftLayer(First, End, RowOffset, FirstEnd, FirstPick, oneBand);
        steps.DrawWarpLayer(First, End, RowOffset, FirstEnd, FirstPick, oneBand);
    } else {
        // Workers shape the floats themselves when tufts are on or the weft is not split. That is
        // why step 3 below runs only inline or for split wefts without tufts.
        steps.DrawYarnLayersThreaded(First, End, RowOffset, TuftsEnabled || !WeftSplit, FirstEnd, FirstPick);
        progress(3);
        progress(4);
    }
    // Steps 5 and 6 have no work of their own here; they keep the count reaching 14.
    progress(5);
    progress(6);

    // 3. Floats, unless the layer workers have shaped them.
    if (inline1 || (!TuftsEnabled && WeftSplit)) {
        steps.ShapeWarpFloats(First, End, RowOffset, FirstEnd, FirstPick);
        if (weftOver) {
            // Covered weft-over pixels are hidden before the merge, so only the visible ones reach
            // the weft layer.
            steps.HideCoveredWeftOver();
            steps.MergeWeftOver();
        }
        steps.ShapeWeftFloats(First, End, RowOffset, FirstEnd, FirstPick);
    }
    progress(7);

    // 4. Interlacing.
    steps.CrossYarns();
    progress(8);

    // 5. Float relief.
    if (FloatReliefOn)
        steps.FloatRelief();
    progress(9);

    // 6. Wash-down.
    if (WashDownOn) {
        if (WashDownAllYarns) {
            // All-yarn wash-down takes precedence over the flagged-yarn one when both flags are
            // set.
            if (effects.Delave)
                effects.Delave(SimulationBuffer, WashDownStrength, RowOffset, OutputHeight);
        } else if (WashDownFlaggedYarns) {
            if (effects.DelaveFlagged)
                effects.DelaveFlagged(SimulationBuffer, WashDownStrength, RowOffset, OutputHeight);
        }
    }
    progress(10);

    // 7. Hairs of the yarns.
    if (effects.Pile && AnyYarnHasPile())
        effects.Pile(EffectBuffer, SimulationBuffer, PixelsPerMM(), RowOffset);
    progress(11);

    // 8. Felting.
    if (FeltingOn && effects.Feutrage)
        effects.Feutrage(SimulationBuffer, EffectBuffer, FeltingChance, FeltingRadiusPixels, RowOffset);
    progress(12);

    // 9. All-over pile.
    if (AllOverPileOn && effects.PileAllOver)
        effects.PileAllOver(EffectBuffer, SimulationBuffer, AllOverPileDensity, AllOverPileHairLength,
                            AllOverPileScatterPixels, PixelsPerMM(), RowOffset);
    progress(13);

    // 10. Sine waves.
    if (SineWavesOn) {
        if (effects.WarpSineWaves)
            effects.WarpSineWaves(SimulationBuffer, WarpIndexMap, RowOffset);
        if (effects.WeftSineWaves)
            effects.WeftSineWaves(SimulationBuffer, WeftIndexMap);
    }

    // 11. Tufts.
    if (TuftsEnabled)
        DrawTufts(SimulationBuffer, First, End, RowOffset);

    // 12. Over-printing.
    if (OverPrintOn && effects.SurImpression)
        effects.SurImpression(SimulationBuffer, RowOffset, OverPrintScaleX, OverPrintScaleY);

    // 13. Pressure.
    if (PressureOn && effects.Pressure)
        effects.Pressure(SimulationBuffer, RowOffset, PressureStrength, PressureScaleX, PressureScaleY);

    // 14. Shadow.
    if (ShadowOn && effects.Shadow)
        effects.Shadow(SimulationBuffer, ShadowLevel, RowOffset);

    // 15. Economic view.
    if (EconomicOn && effects.Economic)
        effects.Economic(SimulationBuffer, RowOffset, OutputHeight);
    // Tufts, over-printing, pressure, shadow and the economic view report no steps of their own. A
    // one-band picture reaches 14 only after all of them.
    progress(14);
}

} // namespace simulation
