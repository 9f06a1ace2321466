#pragma once
// The 2 x 2 x 2 identity grid of a colour profile: byte triplets pass
// unchanged (Lab bytes straight to RGB, or RGB straight to Lab bytes), so that
// tests, fuzz targets and benchmarks can follow colours without a real profile.

#include "colour/CMProfile.h"
#include "colour/TripletInterp.h"

#include <memory>

namespace testsupport {

inline std::unique_ptr<colour::TInterpLinearTriplet> IdentityGrid()
{
    auto grid = std::make_unique<colour::TInterpLinearTriplet>();
    grid->dim1 = grid->dim2 = grid->dim3 = 2;
    grid->count = 8;
    grid->points.resize(8);
    for (int i = 0; i < 8; ++i)
        grid->points[size_t(i)] =
            colour::TTriplet{(i & 4) ? 255.f : 0.f, (i & 2) ? 255.f : 0.f, (i & 1) ? 255.f : 0.f};
    return grid;
}

// A display profile that shows Lab bytes (L8, a8, b8) as RGB (L8, a8, b8).
inline std::unique_ptr<colour::TCMProfile> IdentityDisplayProfile()
{
    auto p = std::make_unique<colour::TCMProfile>();
    p->LabToRGBInterp = IdentityGrid();
    p->SelectConverters();
    return p;
}

} // namespace testsupport
