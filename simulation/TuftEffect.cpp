// Tuft map and tuft stamps: see TuftEffect.h.

#include "simulation/TuftEffect.h"

#include "data/FabricModel.h"
#include "data/Settings.h"
#include "data/YarnTables.h"
#include "platform/PasRandom.h"
#include "simulation/BandEffects.h"
#include "simulation/PileShape.h"
#include "simulation/SimulationGlobals.h"

#include <algorithm>
#include <cmath>

namespace simulation {

namespace {

// At most ten tuft kinds; MakeTuftStamps clamps the highest kind found in TuftKinds to
// TuftKindCount − 1.
constexpr int32_t TuftKindCount = 10;
constexpr int32_t TuftVariantCount = 10;
// Thickness and both variation values go unchanged to MakePileTuft for every stamp.
constexpr int32_t TuftThickness = 27;
constexpr int32_t TuftVariation = 75;
constexpr int32_t ScrambleRadius = 4;
// A tuft is at most this many pixels high or wide (as well as at most the
// output's height and width), and all stamps together hold at most about
// StampBudget pixels: the stamps past the budget stay empty.
constexpr int64_t MaxTuftSide = 4096;
// 2^26 pixels, checked before each stamp, so the stamp that crosses the budget is still made in
// full.
constexpr int64_t StampBudget = int64_t(1) << 26;

template <typename T> T Cyclic(const std::vector<T>& Table, int64_t Index)
{
    // An empty table reads as T{}, so an empty TuftEndRuns acts as all zero and every run then
    // lasts a whole repeat.
    return Table.empty() ? T{} : Table[static_cast<size_t>(Index % static_cast<int64_t>(Table.size()))];
}

// Every pixel takes the pixel at a random offset of −Radius .. Radius − 1 in
// both directions (clamped to the picture), rows first.
void ScramblePixels(imaging::TBitmap32& Bitmap, int32_t Radius)
{
    if (Bitmap.Empty())
        return;
    // Reads come from this unchanged copy, so a pixel that has already moved is never moved again
    // in the same pass.
    const imaging::TBitmap32 source = Bitmap;
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* dst = Bitmap.ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            if (platform::Random(20) >= 20)
                continue;
            // With Radius 4, Random(8) − 4 spans −4 .. 3; offsets past an edge are clamped and
            // read the edge pixel.
            const int32_t sy = std::clamp(y + platform::Random(2 * Radius) - Radius, 0, h - 1);
            const int32_t sx = std::clamp(x + platform::Random(2 * Radius) - Radius, 0, w - 1);
            dst[x] = source.ScanLine(sy)[sx];
        }
    }
}

// round(V) limited to 0 .. Limit.
int32_t PixelsWithin(long double V, int64_t Limit)
{
    // NaN, infinities and non-positive values give 0; Limit is clamped to 0 .. INT32_MAX first, so
    // V = 12.6 with Limit 10 gives 10.
    if (!std::isfinite(V) || V <= 0)
        return 0;
    return static_cast<int32_t>(std::min<long double>(std::nearbyint(V), static_cast<long double>(
                                                                              std::clamp<int64_t>(Limit, 0, INT32_MAX))));
}

} // namespace

void BuildTuftMap()
{
    const int32_t picks = std::max(PicksInRepeat, 0), ends = std::max(ThreadingRepeat, 0);
    // The map is sized and zeroed before any early return, so it holds PicksInRepeat ×
    // ThreadingRepeat cells even when nothing gets a tuft; negative repeats count as 0.
    TuftMap.assign(static_cast<size_t>(picks), std::vector<uint8_t>(static_cast<size_t>(ends), 0));
    if (picks == 0 || ends == 0 || TuftPicks.empty())
        return;
    // A zero weave entry at (Pick modulo the repeat, End) counts as covering; an End past its
    // row's length never does.
    auto coversWeft = [](int64_t Pick, int32_t End) {
        const auto& row = WeaveMatrix[static_cast<size_t>(Pick % PicksInRepeat)];
        return static_cast<size_t>(End) < row.size() && row[static_cast<size_t>(End)] == 0;
    };
    // With fewer weave rows than picks, the counting loop never runs, so no crossing counts as
    // covered and no tuft is set.
    const bool weaveComplete = WeaveMatrix.size() >= static_cast<size_t>(picks);
    for (int32_t e = 1; e < ends; e += 2) {
        int64_t p = 0;
        while (p < picks) {
            if (Cyclic(TuftPicks, p) == 0) {
                ++p;
                continue;
            }
            // The run's last pick: the first with an end mark, within one repeat.
            int64_t q = p;
            // Example: 8 picks, a tuft pick at 2 and the first TuftEndRuns mark at 4 give the run
            // 2 .. 4, n = 3, so the end must cover at least 2 of those picks.
            while (q < p + picks - 1 && Cyclic(TuftEndRuns, q) == 0)
                ++q;
            const int64_t n = q - p + 1;
            int64_t covered = 0;
            for (int64_t i = p; i <= q && weaveComplete; ++i)
                covered += coversWeft(i, e);
            if (covered > n / 2)
                TuftMap[static_cast<size_t>(p)][static_cast<size_t>(e)] = 1;
            // Runs may reach past the repeat; their picks are read cyclically, and the loop ends
            // once p passes the last pick.
            p = q + 1;
        }
    }
}

void MakeTuftStamps()
{
    TuftStamps.assign(static_cast<size_t>(TuftStampCount), imaging::TBitmap32{});
    int32_t highest = 0;
    for (uint8_t k : TuftKinds)
        highest = std::max<int32_t>(highest, k);
    // An empty TuftKinds leaves the highest kind at 0, so stamps for kind 0 are still made.
    highest = std::min(highest, TuftKindCount - 1);
    const int32_t slots = std::clamp(WarpYarnCount, 0, data::UsedYarnSlots);
    int64_t pixels = 0;
    for (int32_t i = 0; i <= highest; ++i)
        for (int32_t s = 0; s < slots; ++s) {
            const std::array<uint8_t, 3> colour = data::WarpYarns[CurrentWarpColourway][s].AverageLab;
            for (int32_t v = 0; v < TuftVariantCount && pixels <= StampBudget; ++v) {
                const int32_t a = platform::Random(4);
                const int32_t h = PixelsWithin(static_cast<long double>(DentPixelWidth) *
                                                   TuftLengths[static_cast<size_t>(i)] * ReedNumber / 10,
                                               std::min(OutputHeight, MaxTuftSide));
                // Width is h × 10 / (a + 18) with a random a of 0 .. 3: h = 90 gives 50 for a = 0
                // and 43 for a = 3.
                const int32_t w = PixelsWithin(static_cast<long double>(h) * 10 / (a + 18),
                                               std::min(OutputWidth, MaxTuftSide));
                // Kind, slot and variant select the stamp at i × 256 + s × 16 + v; variants use
                // the first 10 of each block of 16.
                imaging::TBitmap32& stamp = TuftStamps[static_cast<size_t>(i * 256 + s * 16 + v)];
                MakePileTuft(w, h, data::PileRelief, stamp, colour, TuftThickness, TuftVariation, TuftVariation);
                ScramblePixels(stamp, ScrambleRadius);
                pixels += int64_t(stamp.Width()) * stamp.Height();
            }
        }
}

void FreeTuftStamps() { TuftStamps.clear(); }

} // namespace simulation
