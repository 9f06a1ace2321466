#pragma once
// Felting: fibres migrating into their neighbourhood. The band is copied
// whole first; then each pixel, by chance, takes the copy's pixel at a random
// offset of up to the felting radius in both directions.
//
// The inline and banded forms run one algorithm on tables drawn once per call
// on the calling thread; every row starts its walks through the tables where
// its row of the whole output says, so the pixels do not depend on the thread
// count.

#include <cstdint>

#include "imaging/Bitmap32.h"
#include "simulation/SimThreads.h"

namespace simulation {

constexpr int32_t FeltingOffsetCount = 65536;
constexpr int32_t FeltingChanceCount = 1000;
// How far the row-offset walk runs ahead of the column-offset walk.
constexpr int32_t FeltingRowLead = 1000;

// One felting: the copy of the band, the chance out of 20, the radius in
// pixels, the tables (offsets Random(2 × radius), chances Random(20)) and the
// band's first output row.
struct TFeutrageJob {
    const imaging::TBitmap32* Copy = nullptr;
    int32_t Chance = 0;
    int32_t Radius = 0;
    TRandomTable Offsets;
    TRandomTable Chances;
    int64_t RowOffset = 0;
};

// The tables of a felting of Radius pixels, from the system generator.
void MakeFeutrageTables(TFeutrageJob& Job);

// Rows First .. Last of Band. For row r (output row RowOffset + r) the chance
// position c starts at the chance table's RowStart, the column-offset position
// k at the offset table's RowStart and the row-offset position j
// FeltingRowLead entries after k. For each pixel c advances; when chance[c] <
// Chance, k and j advance and the pixel becomes the copy's pixel at row
// r + offset[j] − radius and column x + offset[k] − radius, both clamped to
// the copy; otherwise it keeps its value.
void FeutrageRows(imaging::TBitmap32& Band, const TFeutrageJob& Job, int32_t First, int32_t Last);

class TFeutrageThread : public TSimWorker {
public:
    TFeutrageThread(imaging::TBitmap32* Band, const TFeutrageJob* Job, int32_t First, int32_t Last)
        : Band(Band), Job(Job), First(First), Last(Last)
    {
    }
    void Execute() override;
    imaging::TBitmap32* Band;
    const TFeutrageJob* Job;
    int32_t First, Last;
};

// Felting of Band through Copy (made the band's size when it is not; nothing
// happens when it cannot be): the chance out of 20, the radius in pixels, the
// band's first output row. Inline with ThreadCount 1, banded otherwise.
void FeutrageEffect(imaging::TBitmap32& Band, imaging::TBitmap32& Copy, int32_t Chance, int32_t Radius,
                    int64_t RowOffset);

} // namespace simulation
