#pragma once
// Wash-down and the economic view: both work on the part of the fabric above
// its diagonal from the top-left to the bottom-right corner. Wash-down lightens
// the pixels there by random amounts (on every yarn, or on the yarns that
// fade); the economic view leaves that part white.
//
// Each has an inline form and a banded form (one worker per row band); both
// run the same algorithm on the same random table, drawn once per call on the
// calling thread, and every row starts its walk through the table where its row
// of the whole output says, so the pixels do not depend on the thread count.

#include <array>
#include <cstdint>

#include "imaging/Bitmap32.h"
#include "simulation/SimThreads.h"

namespace simulation {

// The part of a band above the fabric's diagonal: pixel (x, y), y counted over
// the whole output, lies in it when y < x × H / (W − 1), H the output height
// and W the band width; the ratio H / (W − 1) is a single. A band one pixel
// wide has no region.
class TDiagonalRegion {
public:
    TDiagonalRegion(int32_t Width, int64_t FabricHeight);
    bool Empty() const { return width_ < 2 || ratio_ <= 0; }
    bool Contains(int64_t Row, int32_t X) const;
    // The first column of output row Row that lies in the region (Width when
    // none): the region is the columns from there to the band's right edge.
    int32_t FirstColumn(int64_t Row) const;

private:
    int32_t width_;
    float ratio_ = 0;
};

// ---- wash-down -----------------------------------------------------------------------

// Entries of the wash-down table.
constexpr int32_t DelaveTableSize = 65536;

// The wash-down table: DelaveTableSize values Random(round(Strength × 2.55))
// from the system generator (all 0 for a strength of 0 or below).
TRandomTable MakeDelaveTable(int32_t Strength);

// The yarn slots (byte 3 below 32) that fade: warp slots 0..15 of the current
// warp colourway, weft slots 16..31 of the current weft colourway.
std::array<bool, 32> FadingSlots();

// One wash-down: the table, which pixels take part (every one, or those whose
// byte 3 is a flagged slot below 32), the band's first output row and the
// fabric's height.
struct TDelaveJob {
    const TRandomTable* Table = nullptr;
    bool FlaggedOnly = false;
    std::array<bool, 32> Flagged{};
    int64_t RowOffset = 0;
    int64_t FabricHeight = 0;
};

// Rows First .. Last of Band. Each row's position starts at the table's
// RowStart of its output row and advances by one before every treated pixel,
// whose L byte becomes min(L + table[position], 255); a8, b8 and byte 3 are
// kept.
void DelaveRows(imaging::TBitmap32& Band, const TDelaveJob& Job, int32_t First, int32_t Last);

// The inline and banded forms of one wash-down.
void DelaveOneThread(imaging::TBitmap32& Band, const TDelaveJob& Job);
void DelaveBanded(imaging::TBitmap32& Band, const TDelaveJob& Job, int32_t Threads);

class TDelaveThread : public TSimWorker {
public:
    TDelaveThread(imaging::TBitmap32* Band, const TDelaveJob* Job, int32_t First, int32_t Last)
        : Band(Band), Job(Job), First(First), Last(Last)
    {
    }
    void Execute() override;
    imaging::TBitmap32* Band;
    const TDelaveJob* Job;
    int32_t First, Last;
};

// Wash-down on every pixel of the region, or only on the pixels of fading
// yarns: Strength in percent, the band's first output row, the output height.
// Inline with ThreadCount 1, banded otherwise.
void DelaveEffect(imaging::TBitmap32& Band, int32_t Strength, int64_t RowOffset, int64_t FabricHeight);
void DelaveFlaggedEffect(imaging::TBitmap32& Band, int32_t Strength, int64_t RowOffset, int64_t FabricHeight);

// ---- economic view ------------------------------------------------------------------

// Rows First .. Last of Band: every pixel of the region becomes Lab white with
// byte 3 = 255.
void EconomicRows(imaging::TBitmap32& Band, int64_t RowOffset, int64_t FabricHeight, int32_t First, int32_t Last);

class TEconomicThread : public TSimWorker {
public:
    TEconomicThread(imaging::TBitmap32* Band, int64_t RowOffset, int64_t FabricHeight, int32_t First, int32_t Last)
        : Band(Band), RowOffset(RowOffset), FabricHeight(FabricHeight), First(First), Last(Last)
    {
    }
    void Execute() override;
    imaging::TBitmap32* Band;
    int64_t RowOffset, FabricHeight;
    int32_t First, Last;
};

// The economic view on a band: inline with ThreadCount 1, banded otherwise.
void EconomicEffect(imaging::TBitmap32& Band, int64_t RowOffset, int64_t FabricHeight);

} // namespace simulation
