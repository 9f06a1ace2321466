/*
 * Computes, for each output target, the pixel size of the simulated fabric from the scale the
 * driver has chosen, and writes the results into the shared output globals. Millimetres become
 * dents through the finished dent density, and pick rows through a walk over the pick tables.
 * RoundSize saturates every rounded result, so later arithmetic on the sizes cannot overflow.
 * ApplySizeRule must run after the scale globals (dent and pick pixel sizes, densities, repeats
 * and zoom) are set.
 */
#include "simulation/SimulationSize.h"

#include "data/FabricModel.h"
#include "simulation/SimulationGlobals.h"

#include <algorithm>
#include <cmath>

namespace simulation {

namespace {

// Larger than any output the driver accepts, and safe to add to.
constexpr int64_t Huge = int64_t(1) << 40;

int64_t RoundSize(long double x)
{
    // NaN gives 0, and values beyond ±Huge give ±Huge; the rest round with llrint in the current
    // rounding mode.
    if (std::isnan(x))
        return 0;
    if (x >= static_cast<long double>(Huge))
        return Huge;
    if (x <= -static_cast<long double>(Huge))
        return -Huge;
    return std::llrint(x);
}

int32_t ZoneOf(int64_t p)
{
    // A zone length below 1 counts as 1, which avoids a modulus of zero. Zones past the last one
    // are read as the last.
    const int32_t length = std::max(DensityZoneLength, 1);
    return std::min<int32_t>(PickDensityZone[static_cast<size_t>(p % length)], DensityZoneCount - 1);
}

// The whole-warp width of a needle loom.
int64_t NeedleLoomWidth()
{
    return (static_cast<int64_t>(CountAllDents()) + EmptyDentsInRepeat) * DentPixelWidth;
}

} // namespace

int64_t DentsIn(long double Millimetres)
{
    // A density that is zero, negative or NaN gives 0 dents.
    if (!(FinishedDentsPerCm > 0))
        return 0;
    // Example: F = 20 dents per cm makes a dent 0.5 mm wide, so 100 mm hold 200 dents.
    return RoundSize(Millimetres / (10.0L / FinishedDentsPerCm));
}

int64_t PickRowsPx(long double Millimetres)
{
    long double mm = 0;
    int64_t px = 0;
    const int32_t flags = std::max(PickTableLength, 1);
    // The walk stops after twice the picks the tables hold: the layout, which
    // packs the picks of an insertion into one pick height, would need more
    // picks than that for this height, and the driver refuses it.
    const int64_t first = std::max(FirstPick, 0);
    for (int64_t p = first; mm < Millimetres && p - first < 2 * int64_t(MaxTableEntries); ++p) {
        // Picks flagged 255 add neither millimetres nor pixels.
        if (PickFlags[static_cast<size_t>(p % flags)] == 255)
            continue;
        const int32_t z = ZoneOf(p);
        const long double g = FinishedPicksPerCm[static_cast<size_t>(z)];
        // A zone without a positive density could never fill the height, so the result saturates.
        if (!(g > 0))
            return Huge;
        mm += 10.0L / g;
        px += PickPixelHeights[static_cast<size_t>(z)];
        if (px >= (int64_t(1) << 31))
            return Huge; // no picture of ours is that high
    }
    return px;
}

void ApplySizeRule(const TSizeInputs& In)
{
    const int32_t t = In.Target;
    if (t > 15)
        return;
    if (t == 0 || t == 5) {
        const int32_t winW = t == 5 ? 800 : In.WinWidth;
        const int32_t winH = t == 5 ? 800 : In.WinHeight;
        int64_t width;
        if (In.YarnScale) {
            // Window pixels divided by ScreenPixelsPerMM give millimetres. Example: 600 pixels at
            // 3 per mm, zoom 1, YarnPixels 10 and a thinnest yarn of 0.5 mm give 200 mm × 10 / 0.5
            // = 4000 pixels. A zero diameter saturates at Huge.
            width = RoundSize(winW / static_cast<long double>(ScreenPixelsPerMM) * YarnPixels * InvZoom / ThinnestDiameter);
            OutputHeight = RoundSize(winH / static_cast<long double>(ScreenPixelsPerMM) * YarnPixels * InvZoom / ThinnestDiameter);
        } else {
            width = RoundSize(static_cast<long double>(DentsIn(winW / static_cast<long double>(ScreenPixelsPerMM) * InvZoom)) *
                              DentPixelWidth);
            OutputHeight = PickRowsPx(winH / static_cast<long double>(ScreenPixelsPerMM) * InvZoom);
        }
        OutputWidth = width;
        DisplayWidth = winW;
        DisplayHeight = winH;
        if (In.NeedleLoom) {
            // Example: a width of 4000 and a loom of 3000 pixels with a 600-pixel window give
            // OutputWidth 3000 and DisplayWidth 450.
            OutputWidth = std::min(NeedleLoomWidth(), width);
            DisplayWidth = width > 0 ? static_cast<int32_t>(RoundSize(static_cast<long double>(winW) * OutputWidth / width)) : 0;
        }
        return;
    }
    if (t == 2 || t == 3 || t == 4 || t == 7 || t == 13) {
        const long double aw = In.AreaWidth, ah = In.AreaHeight;
        int64_t width;
        if (In.YarnScale) {
            width = RoundSize(DentPixelWidth * aw * FinishedDentsPerCm / 10 * InvZoom);
            // Yarn scale keeps the area's aspect: height = width × AreaHeight / AreaWidth.
            OutputHeight = aw != 0 ? RoundSize(width * ah / aw) : 0;
        } else {
            width = RoundSize(static_cast<long double>(DentsIn(aw * InvZoom)) * DentPixelWidth);
            OutputHeight = PickRowsPx(ah * InvZoom);
        }
        OutputWidth = width;
        PrintWidth = static_cast<float>(aw);
        PrintHeight = static_cast<float>(ah);
        if (In.NeedleLoom) {
            OutputWidth = std::min(NeedleLoomWidth(), width);
            if (In.YarnScale)
                PrintWidth = width != 0 ? static_cast<float>(OutputWidth * aw / width) : 0.0f;
            else
                PrintWidth = OutputHeight != 0 ? static_cast<float>(OutputWidth * ah / OutputHeight) : 0.0f;
        }
        return;
    }
    if (t == 6) {
        // A square of the dents of the longer of the two repeats; the delivered picture is always
        // 123 × 123.
        const int32_t dents = CountDents(std::max(ClampedPickRepeat(), ClampedEndRepeat()));
        OutputWidth = OutputHeight = RoundSize(static_cast<long double>(dents) * DentPixelWidth);
        DisplayWidth = DisplayHeight = 123;
        return;
    }
    // 1, 8 to 12, 14, 15: the whole repeat.
    OutputWidth = static_cast<int64_t>(CountDents(WarpRepeat)) * DentPixelWidth;
    // With density zones, the weft repeat's height comes from PicksPixelHeight; otherwise every
    // insertion has the first zone's pick height.
    OutputHeight = UsesDensityZones() ? PicksPixelHeight(WeftRepeat)
                                      : static_cast<int64_t>(CountInsertions(WeftRepeat)) * PickPixelHeights[0];
    if (t == 14)
        OutputHeight = std::max<int64_t>(OutputHeight, 320);
    if (t == 15 && SimulationResolution > 0) {
        // Converts to inches: pixels divided by dots per inch.
        PrintWidth = static_cast<float>(static_cast<long double>(OutputWidth) / SimulationResolution);
        PrintHeight = static_cast<float>(static_cast<long double>(OutputHeight) / SimulationResolution);
    }
}

} // namespace simulation
