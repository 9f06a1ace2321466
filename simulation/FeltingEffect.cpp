// Felting: see FeltingEffect.h.

#include "simulation/FeltingEffect.h"

#include "data/Settings.h"
#include "simulation/EffectRows.h"

#include <algorithm>
#include <cstring>

namespace simulation {

namespace {

// Radii beyond this reach past any band (and 2 × radius stays an int32).
constexpr int32_t MaxFeltingRadius = 1 << 24;

} // namespace

// Draws both tables on the calling thread before any worker starts, so every band reads the same
// tables.
void MakeFeutrageTables(TFeutrageJob& Job)
{
    // A negative radius acts as 0, and the upper bound keeps 2 × radius inside int32.
    const int32_t radius = std::clamp(Job.Radius, 0, MaxFeltingRadius);
    Job.Offsets = TRandomTable::Uniform(FeltingOffsetCount, 2 * radius);
    Job.Chances = TRandomTable::Uniform(FeltingChanceCount, 20);
}

void FeutrageRows(imaging::TBitmap32& Band, const TFeutrageJob& Job, int32_t First, int32_t Last)
{
    const imaging::TBitmap32* copy = Job.Copy;
    // No copy, an empty band, or a Chance of 0 or below leaves the band untouched.
    if (!copy || copy->Empty() || Band.Empty() || Job.Chance <= 0)
        return;
    const int64_t radius = std::clamp(Job.Radius, 0, MaxFeltingRadius);
    // Only the columns both bitmaps have are felted.
    const int32_t width = std::min(Band.Width(), copy->Width());
    const int64_t maxRow = copy->Height() - 1, maxColumn = copy->Width() - 1;
    const int32_t* offsets = Job.Offsets.Values().data();
    const int32_t* chances = Job.Chances.Values().data();
    First = std::max(First, 0);
    Last = std::min(Last, Band.Height() - 1);
    for (int32_t r = First; r <= Last; ++r) {
        // The walks start from the output row rather than the band row, which is why the result
        // does not depend on how rows are split among threads.
        const int64_t row = Job.RowOffset + r;
        int32_t c = Job.Chances.RowStart(row);
        int32_t k = Job.Offsets.RowStart(row);
        int32_t j = static_cast<int32_t>((int64_t(k) + FeltingRowLead) % Job.Offsets.Size());
        uint32_t* line = Band.ScanLine(r);
        for (int32_t x = 0; x < width; ++x) {
            c = Job.Chances.Next(c);
            // Chances are drawn below 20, so Chance 5 moves about a quarter of the pixels, and a
            // Chance of 20 or more moves every pixel.
            if (chances[c] >= Job.Chance)
                continue;
            k = Job.Offsets.Next(k);
            j = Job.Offsets.Next(j);
            // Subtracting the radius centres the offset: with radius 3, offset 5 reads 2 rows
            // down, and the result is clamped to the copy's rows.
            const int64_t sy = std::clamp<int64_t>(r + offsets[j] - radius, 0, maxRow);
            const int64_t sx = std::clamp<int64_t>(x + offsets[k] - radius, 0, maxColumn);
            // Pixels are read from the untouched copy, so pixels already moved in this pass are
            // never read again.
            line[x] = copy->Pixel(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
        }
    }
}

void TFeutrageThread::Execute() { FeutrageRows(*Band, *Job, First, Last); }

void FeutrageEffect(imaging::TBitmap32& Band, imaging::TBitmap32& Copy, int32_t Chance, int32_t Radius,
                    int64_t RowOffset)
{
    if (Band.Empty())
        return;
    if ((Copy.Width() != Band.Width() || Copy.Height() != Band.Height()) &&
        !Copy.SetSize(Band.Width(), Band.Height()))
        return;
    // The whole copy must be ready before any row is felted, because offsets read rows that belong
    // to other bands.
    std::memcpy(Copy.Bits(), Band.Bits(), Band.ByteSize());
    TFeutrageJob job;
    job.Copy = &Copy;
    job.Chance = Chance;
    job.Radius = Radius;
    job.RowOffset = RowOffset;
    MakeFeutrageTables(job);
    if (data::ThreadCount <= 1) {
        FeutrageRows(Band, job, 0, Band.Height() - 1);
        return;
    }
    RunRowWorkers(Band.Height(), data::ThreadCount, [&](int32_t First, int32_t Last) {
        return std::make_unique<TFeutrageThread>(&Band, &job, First, Last);
    });
}

} // namespace simulation
