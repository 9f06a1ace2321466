// Wash-down and the economic view: see DelaveEffect.h.

#include "simulation/DelaveEffect.h"

#include "data/FabricModel.h"
#include "data/Settings.h"
#include "data/YarnTables.h"
#include "platform/PasRandom.h"
#include "simulation/EffectRows.h"

#include <cmath>
#include <limits>

namespace simulation {

TDiagonalRegion::TDiagonalRegion(int32_t Width, int64_t FabricHeight) : width_(Width)
{
    // For width 101 and height 500 the ratio is 500 / 100 = 5. With a width below 2 or no height,
    // ratio_ stays 0 and the region is empty.
    if (Width >= 2 && FabricHeight > 0)
        ratio_ = static_cast<float>(static_cast<double>(FabricHeight) / static_cast<double>(Width - 1));
}

bool TDiagonalRegion::Contains(int64_t Row, int32_t X) const
{
    // Column x holds the rows strictly below x × ratio, so column 0 never holds a row. Column W −
    // 1 holds rows up to about H − 1, within the single's rounding.
    return !Empty() && X >= 0 && X < width_ && static_cast<double>(Row) < static_cast<double>(X) * ratio_;
}

int32_t TDiagonalRegion::FirstColumn(int64_t Row) const
{
    // An empty region answers the width, so a loop from there to the width runs over no column.
    if (Empty())
        return width_ < 0 ? 0 : width_;
    // From the estimate, step to the first column that holds the row.
    const double estimate = std::floor(static_cast<double>(Row) / ratio_);
    // The float product can round, so the floor estimate may be off by a column; the two loops
    // settle on the exact first column by Contains. With ratio 5 and row 12 the estimate is 2.
    // Since 12 < 10 is false, x steps to 3, where 12 < 15 holds, and column 2 fails, so 3 is kept.
    int32_t x = static_cast<int32_t>(std::clamp(estimate, 0.0, static_cast<double>(width_)));
    while (x < width_ && !Contains(Row, x))
        ++x;
    while (x > 0 && Contains(Row, x - 1))
        --x;
    return x;
}

// ---- wash-down -----------------------------------------------------------------------

TRandomTable MakeDelaveTable(int32_t Strength)
{
    // Scales percent to 0..255: 100 gives nearbyint(255) = 255, and 40 gives 102. Zero or less
    // gives a range of 0, and a huge strength is capped at the int32 maximum.
    const long double bound = std::nearbyint(static_cast<long double>(Strength) * 2.55L);
    const int32_t range = bound <= 0 ? 0
                          : bound >= std::numeric_limits<int32_t>::max()
                              ? std::numeric_limits<int32_t>::max()
                              : static_cast<int32_t>(bound);
    return TRandomTable::Uniform(DelaveTableSize, range);
}

std::array<bool, 32> FadingSlots()
{
    std::array<bool, 32> flagged{};
    // Colourway indices are clamped, so an out-of-range current colourway still reads the first or
    // last table.
    auto& warp = data::WarpYarns[std::clamp(CurrentWarpColourway, 0, data::YarnColorwayCount - 1)];
    auto& weft = data::WeftYarns[std::clamp(CurrentWeftColourway, 0, data::YarnColorwayCount - 1)];
    for (size_t k = 0; k < 16; ++k) {
        flagged[k] = warp[k].Fades;
        // Warp yarns fill slots 0..15 and weft yarns slots 16..31, matching the slot that byte 3
        // of a pixel carries.
        flagged[16 + k] = weft[k].Fades;
    }
    return flagged;
}

void DelaveRows(imaging::TBitmap32& Band, const TDelaveJob& Job, int32_t First, int32_t Last)
{
    if (!Job.Table || Band.Empty())
        return;
    const TDiagonalRegion region(Band.Width(), Job.FabricHeight);
    if (region.Empty())
        return;
    const TRandomTable& table = *Job.Table;
    const int32_t* values = table.Values().data();
    const int32_t width = Band.Width();
    // A row range past the band is cut down to its rows.
    First = std::max(First, 0);
    Last = std::min(Last, Band.Height() - 1);
    for (int32_t y = First; y <= Last; ++y) {
        const int64_t row = Job.RowOffset + y;
        // The walk starts from the output row, not the band row, so each row gets the same values
        // whichever band or worker treats it.
        int32_t p = table.RowStart(row);
        uint32_t* line = Band.ScanLine(y);
        for (int32_t x = region.FirstColumn(row); x < width; ++x) {
            const uint32_t pixel = line[x];
            if (Job.FlaggedOnly) {
                const uint32_t slot = pixel >> 24;
                // A skipped pixel does not advance p, so the table position moves only for treated
                // pixels. In flagged mode a byte 3 of 32 or above is never treated.
                if (slot >= 32 || !Job.Flagged[slot])
                    continue;
            }
            p = table.Next(p);
            // WithL keeps L plus the table value within 0..255 and leaves the other three bytes
            // alone.
            line[x] = WithL(pixel, int64_t(pixel & 0xFF) + values[p]);
        }
    }
}

void TDelaveThread::Execute() { DelaveRows(*Band, *Job, First, Last); }

void DelaveOneThread(imaging::TBitmap32& Band, const TDelaveJob& Job) { DelaveRows(Band, Job, 0, Band.Height() - 1); }

void DelaveBanded(imaging::TBitmap32& Band, const TDelaveJob& Job, int32_t Threads)
{
    // Each worker writes only its own rows and reads the shared job and table. RunRowWorkers waits
    // for all of them, so Band and Job outlive every worker.
    RunRowWorkers(Band.Height(), Threads, [&](int32_t First, int32_t Last) {
        return std::make_unique<TDelaveThread>(&Band, &Job, First, Last);
    });
}

namespace {

void Delave(imaging::TBitmap32& Band, int32_t Strength, int64_t RowOffset, int64_t FabricHeight, bool FlaggedOnly)
{
    // The table is drawn here, on the calling thread and before any worker starts, so its content
    // does not depend on the thread count. It lives on this stack frame until the work is done.
    const TRandomTable table = MakeDelaveTable(Strength);
    TDelaveJob job;
    job.Table = &table;
    job.FlaggedOnly = FlaggedOnly;
    if (FlaggedOnly)
        job.Flagged = FadingSlots();
    job.RowOffset = RowOffset;
    job.FabricHeight = FabricHeight;
    if (data::ThreadCount <= 1)
        DelaveOneThread(Band, job);
    else
        DelaveBanded(Band, job, data::ThreadCount);
}

} // namespace

void DelaveEffect(imaging::TBitmap32& Band, int32_t Strength, int64_t RowOffset, int64_t FabricHeight)
{
    Delave(Band, Strength, RowOffset, FabricHeight, false);
}

void DelaveFlaggedEffect(imaging::TBitmap32& Band, int32_t Strength, int64_t RowOffset, int64_t FabricHeight)
{
    Delave(Band, Strength, RowOffset, FabricHeight, true);
}

// ---- economic view ------------------------------------------------------------------

void EconomicRows(imaging::TBitmap32& Band, int64_t RowOffset, int64_t FabricHeight, int32_t First, int32_t Last)
{
    const TDiagonalRegion region(Band.Width(), FabricHeight);
    if (Band.Empty() || region.Empty())
        return;
    // Built once at compile time: the white pixel with byte 3 = 255.
    constexpr uint32_t white = LabPixel(255, 128, 128, 255);
    First = std::max(First, 0);
    Last = std::min(Last, Band.Height() - 1);
    for (int32_t y = First; y <= Last; ++y) {
        uint32_t* line = Band.ScanLine(y);
        // The row's region runs from its first column to the band's right edge; an empty row range
        // fills nothing.
        std::fill(line + region.FirstColumn(RowOffset + y), line + Band.Width(), white);
    }
}

void TEconomicThread::Execute() { EconomicRows(*Band, RowOffset, FabricHeight, First, Last); }

void EconomicEffect(imaging::TBitmap32& Band, int64_t RowOffset, int64_t FabricHeight)
{
    // One thread means the rows are filled inline, with no worker created.
    if (data::ThreadCount <= 1) {
        EconomicRows(Band, RowOffset, FabricHeight, 0, Band.Height() - 1);
        return;
    }
    RunRowWorkers(Band.Height(), data::ThreadCount, [&](int32_t First, int32_t Last) {
        return std::make_unique<TEconomicThread>(&Band, RowOffset, FabricHeight, First, Last);
    });
}

} // namespace simulation
