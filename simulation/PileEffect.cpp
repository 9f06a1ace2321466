// Hairs and all-over pile: see PileEffect.h.

#include "simulation/PileEffect.h"

#include "data/Settings.h"
#include "data/YarnTables.h"
#include "platform/PasRandom.h"
#include "simulation/BandEffects.h"
#include "simulation/PileShape.h"
#include "simulation/SimThreads.h"
#include "simulation/SimulationDriver.h"
#include "simulation/SimulationGlobals.h"
#include "simulation/ThreadLayout.h"
#include "simulation/TuftEffect.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace simulation {

namespace {

// Length of every random table; Step wraps each walk at it, so a row longer than 1000 pixels
// reuses its values.
constexpr int32_t TableSize = 1000;
constexpr int32_t SlotCount = 2 * data::UsedYarnSlots; // warp 0..15, weft 16..31
// Longest fibre, and widest scatter, in pixels: far beyond any picture's band.
constexpr int32_t MaxFibreRange = 1 << 20;

// round(PixelsPerMM / 10): the hair length unit in pixels.
int32_t LengthUnit(double PixelsPerMM)
{
    // A non-finite or non-positive scale gives unit 0, so every hair length range becomes 0.
    if (!std::isfinite(PixelsPerMM) || PixelsPerMM <= 0)
        return 0;
    // For example, 47 pixels per millimetre gives 4.7, rounded to 5; the cap keeps the cast within
    // int32.
    return static_cast<int32_t>(std::min(std::nearbyint(PixelsPerMM / 10), double(MaxFibreRange)));
}

// The product is taken in 64 bits and then clamped, so a negative length gives 0, and HairLength
// 12 with unit 5 gives 60 with no overflow.
int32_t LengthRange(int32_t HairLength, int32_t Unit)
{
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(HairLength) * Unit, 0, MaxFibreRange));
}

// HairAngle is clamped so that 2 × a fits in int32; the −90 centres the angles on a fibre whose Dy
// is −length, that is, pointing to lower row numbers.
int32_t DrawAngle()
{
    const int32_t a = std::clamp(data::HairAngle, -(1 << 28), 1 << 28);
    return platform::Random(2 * a) - a - 90;
}

// The walks step before they read, so a row's first value is the one after its start; position 999
// steps to 0.
int32_t Step(int32_t Position) { return Position + 1 >= TableSize ? 0 : Position + 1; }

// Byte 3 becomes 0xFF, above every yarn slot, so fibre pixels never read as yarn.
uint32_t FibreColour(uint32_t Pixel) { return (Pixel & 0x00FFFFFFu) | 0xFF000000u; }

// Copy becomes a copy of Band (rows shared among the workers); false when it
// cannot be made.
bool CopyBand(imaging::TBitmap32& Copy, const imaging::TBitmap32& Band)
{
    // The copy is resized only when its size differs; a failed or empty resize makes the effect
    // return 0 with Band untouched.
    if ((Copy.Width() != Band.Width() || Copy.Height() != Band.Height()) &&
        (!Copy.SetSize(Band.Width(), Band.Height()) || Copy.Empty()))
        return false;
    const size_t rowBytes = size_t(Band.Width()) * sizeof(uint32_t);
    ParallelBands(Band.Height(), data::ThreadCount, [&](int32_t First, int32_t Last) {
        // Each worker copies its rows First .. Last in one block, which relies on consecutive rows
        // following each other in memory.
        std::memcpy(Copy.ScanLine(First), Band.ScanLine(First), rowBytes * size_t(Last - First + 1));
    });
    return true;
}

// A fibre seeded on row Row from (X0, Y0) to (X1, Y1), drawn into the rows
// ClipTop .. ClipBottom of Band only.
inline void Fibre(imaging::TBitmap32& Band, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, uint32_t Colour,
                  int32_t ClipTop, int32_t ClipBottom)
{
    // A cheap early out for fibres whose vertical span misses the worker's rows; DrawFibreLine
    // would clip them to nothing anyway.
    if (std::max(Y0, Y1) < ClipTop || std::min(Y0, Y1) > ClipBottom)
        return;
    DrawFibreLine(Band, X0, Y0, X1, Y1, Colour, ClipTop, ClipBottom);
}

// Runs SeedRow(row, first own row, last own row) over the seed rows of each
// worker's rows and the Reach rows around them, and sums what it returns.
template <typename F> int64_t SproutInBands(int32_t Height, int64_t Reach, const F& SeedRow)
{
    std::atomic<int64_t> total{0};
    // Seed rows within Reach of a band edge are scanned by both neighbouring workers, and each
    // draws only its own rows of the fibre, so together they draw it whole.
    ParallelBands(Height, data::ThreadCount, [&](int32_t First, int32_t Last) {
        const int64_t from = std::max<int64_t>(0, First - Reach);
        const int64_t to = std::min<int64_t>(Height - 1, Last + Reach);
        // Only seeds on the worker's own rows are counted, so a fibre seen by two workers counts
        // once and the sum is the same for any thread count.
        int64_t own = 0;
        for (int64_t r = from; r <= to; ++r)
            own += SeedRow(int32_t(r), First, Last);
        total += own;
    });
    return total.load();
}

// Cosine and sine of each table angle are computed once, so the walk index k picks a ready
// direction per fibre.
std::vector<TFibreDirection> Directions(const TRandomTable& Angles)
{
    std::vector<TFibreDirection> d;
    d.reserve(size_t(Angles.Size()));
    for (int32_t a : Angles.Values())
        d.emplace_back(a);
    return d;
}

} // namespace

int64_t PileEffect(imaging::TBitmap32& Copy, imaging::TBitmap32& Band, double PixelsPerMM, int64_t RowOffset)
{
    if (Band.Empty())
        return 0;
    // Densities and hair lengths of the 32 slots.
    std::array<int32_t, SlotCount> density{};
    std::array<int32_t, SlotCount> range{};
    const int32_t unit = LengthUnit(PixelsPerMM);
    for (int32_t s = 0; s < SlotCount; ++s) {
        const bool weft = s >= data::UsedYarnSlots;
        const data::TParamYarnImage& y = weft ? data::WeftYarns[CurrentWeftColourway][s - data::UsedYarnSlots]
                                              : data::WarpYarns[CurrentWarpColourway][s];
        density[size_t(s)] = y.HairDensity;
        range[size_t(s)] = LengthRange(y.HairLength, unit);
    }
    // The tables, on the calling thread.
    const TRandomTable chances = TRandomTable::Uniform(TableSize, 200);
    const TRandomTable angles(TableSize, DrawAngle);
    // The lengths table holds SlotCount blocks of TableSize values; this counter moves to the next
    // slot after every TableSize calls, so block s is drawn with range[s].
    int32_t slot = 0, drawn = 0;
    const TRandomTable lengths(TableSize * SlotCount, [&] {
        const int32_t v = platform::Random(range[size_t(slot)]);
        if (++drawn == TableSize)
            drawn = 0, ++slot;
        return v;
    });
    if (!CopyBand(Copy, Band))
        return 0;
    const std::vector<TFibreDirection> dirs = Directions(angles);
    const auto& chance = chances.Values();
    const auto& length = lengths.Values();
    // |Dy(len)| is at most about len, so a seed further than the longest length plus 1 from a
    // worker's rows cannot reach them.
    const int64_t reach = *std::max_element(length.begin(), length.end()) + 1;
    const int32_t width = Band.Width();

    return SproutInBands(Band.Height(), reach, [&](int32_t Row, int32_t ClipTop, int32_t ClipBottom) {
        // Start positions come from the row's place in the whole output, so a row gets the same
        // random values whatever band or worker handles it.
        const int64_t outputRow = RowOffset + Row;
        int32_t j = chances.RowStart(outputRow), k = angles.RowStart(outputRow),
                l = lengths.RowStart(outputRow) % TableSize;
        const bool own = Row >= ClipTop && Row <= ClipBottom;
        int64_t count = 0;
        const uint32_t* src = Copy.ScanLine(Row);
        for (int32_t x = 0; x < width; ++x) {
            // Seeds are read from the copy, not Band, so fibres drawn in this pass never seed new
            // ones.
            const uint32_t s = src[x] >> 24;
            if (s >= uint32_t(SlotCount))
                continue;
            const int32_t d = density[s];
            // j advances only for pixels with positive density, and k and l only when a fibre
            // sprouts, so each walk depends only on the row's own pixels.
            if (d <= 0)
                continue;
            j = Step(j);
            if (chance[size_t(j)] >= d)
                continue;
            k = Step(k);
            l = Step(l);
            // Slot s reads its own block at s × 1000 + l, drawn with that slot's hair length
            // range.
            const int32_t len = length[size_t(s) * TableSize + size_t(l)];
            const TFibreDirection& dir = dirs[size_t(k)];
            count += own;
            // A length of 0 draws nothing, since DrawFibreLine needs at least one step, but the
            // fibre is still counted.
            Fibre(Band, x, Row, x + dir.Dx(len), Row + dir.Dy(len), FibreColour(src[x]), ClipTop, ClipBottom);
        }
        return count;
    });
}

int64_t PileAllOverEffect(imaging::TBitmap32& Copy, imaging::TBitmap32& Band, int32_t Density, int32_t HairLength,
                          int32_t Scatter, double PixelsPerMM, int64_t RowOffset)
{
    if (Band.Empty())
        return 0;
    const int32_t range = LengthRange(HairLength, LengthUnit(PixelsPerMM));
    const int32_t scatter = std::clamp(Scatter, -MaxFibreRange, MaxFibreRange);
    const int32_t width = Band.Width(), height = Band.Height();

    // This path draws straight from the generator on the calling thread, so its result follows the
    // generator's state, and RowOffset plays no part.
    if (data::RandomRaising) {
        // "New raising": random pixels, the values drawn per fibre, inline.
        if (!CopyBand(Copy, Band))
            return 0;
        int64_t count = 0;
        const int64_t tries = int64_t(width) * height;
        // Pixels are picked at random, so one pixel may be tried several times and another never.
        for (int64_t n = 0; n < tries; ++n) {
            const int32_t row = platform::Random(height - 1);
            const int32_t col = platform::Random(width - 1);
            const uint32_t p = Copy.ScanLine(row)[col];
            // Random(200) is drawn only for yarn pixels, because the slot test short-circuits
            // first.
            if ((p >> 24) >= uint32_t(SlotCount) || platform::Random(200) >= Density)
                continue;
            // Unlike the table path, the across and down offsets are drawn separately.
            const int32_t dx = platform::Random(2 * scatter) - scatter;
            const int32_t dy = platform::Random(2 * scatter) - scatter;
            const TFibreDirection dir(DrawAngle());
            const int32_t len = platform::Random(range);
            ++count;
            DrawFibreLine(Band, col + dx, row + dy, col + dx + dir.Dx(len), row + dy + dir.Dy(len), FibreColour(p), 0,
                          height - 1);
        }
        return count;
    }

    const TRandomTable chances = TRandomTable::Uniform(TableSize, 200);
    const TRandomTable offsets = TRandomTable::Uniform(TableSize, 2 * scatter);
    const TRandomTable angles(TableSize, DrawAngle);
    const TRandomTable lengths = TRandomTable::Uniform(TableSize, range);
    if (!CopyBand(Copy, Band))
        return 0;
    const std::vector<TFibreDirection> dirs = Directions(angles);
    const auto& chance = chances.Values();
    const auto& offset = offsets.Values();
    const auto& length = lengths.Values();
    // The reach adds |scatter| because a seed's start is moved by up to scatter rows before its
    // fibre is drawn.
    const int64_t reach =
        int64_t(*std::max_element(length.begin(), length.end())) + std::abs(int64_t(scatter)) + 1;

    return SproutInBands(height, reach, [&](int32_t Row, int32_t ClipTop, int32_t ClipBottom) {
        const int32_t s = chances.RowStart(RowOffset + Row);
        // All four walks start from one position taken from chances, staggered by 10, 15 and 20: a
        // start of 995 gives j = 995, o = 5, k = 10 and l = 15.
        int32_t j = s, o = (s + 10) % TableSize, k = (s + 15) % TableSize, l = (s + 20) % TableSize;
        const bool own = Row >= ClipTop && Row <= ClipBottom;
        int64_t count = 0;
        const uint32_t* src = Copy.ScanLine(Row);
        for (int32_t x = 0; x < width; ++x) {
            if ((src[x] >> 24) >= uint32_t(SlotCount))
                continue;
            j = Step(j);
            if (chance[size_t(j)] >= Density)
                continue;
            o = Step(o);
            k = Step(k);
            l = Step(l);
            // One value serves both axes, so a shift of 3 moves the start from (x, Row) to (x + 3,
            // Row + 3).
            const int32_t shift = offset[size_t(o)] - scatter;
            const int32_t len = length[size_t(l)];
            const TFibreDirection& dir = dirs[size_t(k)];
            const int32_t x0 = x + shift, y0 = Row + shift;
            count += own;
            Fibre(Band, x0, y0, x0 + dir.Dx(len), y0 + dir.Dy(len), FibreColour(src[x]), ClipTop, ClipBottom);
        }
        return count;
    });
}

// The installed entries discard the fibre counts that the effects return.
void InstallPileEffects()
{
    auto& e = BandEffectHooks();
    e.Pile = [](imaging::TBitmap32& Copy, imaging::TBitmap32& Band, double PixelsPerMM, int64_t RowOffset) {
        PileEffect(Copy, Band, PixelsPerMM, RowOffset);
    };
    e.PileAllOver = [](imaging::TBitmap32& Copy, imaging::TBitmap32& Band, int32_t Density, int32_t HairLength,
                       int32_t Scatter, double PixelsPerMM, int64_t RowOffset) {
        PileAllOverEffect(Copy, Band, Density, HairLength, Scatter, PixelsPerMM, RowOffset);
    };
    // The stamps are made before the map is built.
    BuildTuftData = [] {
        MakeTuftStamps();
        BuildTuftMap();
    };
    SimulationDriverHooks().FreeTuftStamps = FreeTuftStamps;
}

} // namespace simulation
