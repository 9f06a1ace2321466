/*
 * Turns yarn counts into diameters and scales each used yarn's body picture, and the top and
 * bottom margins of split yarns, into six tables of scaled pictures. A picture's height comes
 * either from a pixel count for the thinnest yarn or from the simulation resolution. Slots are
 * numbered with warp slots from 0 and weft slots from data::UsedYarnSlots, and the
 * extreme-diameter searches and YarnOfSlot share that numbering. The second half sizes ends within
 * a dent and picks within an insertion, then gives the last member of each group the room its
 * group leaves over. Every scaling call installs FreeScaledYarnPictures as the data module's hook
 * for freeing these tables.
 */
#include "simulation/YarnGeometry.h"

#include "data/FabricModel.h"
#include "data/Messages.h"
#include "simulation/SimulationGlobals.h"
#include "simulation/YarnStrips.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace simulation {

TScaledPictures ScaledWeftPictures;
TScaledPictures ScaledWarpPictures;
TScaledPictures ScaledWeftTops;
TScaledPictures ScaledWeftBottoms;
TScaledPictures ScaledWarpTops;
TScaledPictures ScaledWarpBottoms;

std::vector<TYarnGeometry> PickGeometry;
std::vector<TYarnGeometry> EndGeometry;
std::vector<TParamDent> InsertionGroups;
std::vector<TParamDent> DentEnds;

namespace {

// Lets the pick warning of SetGroupSpare show at most once until ResetGroupSpareWarning clears it.
bool groupSpareWarned = false;

int32_t UsedWarpSlots() { return std::clamp(WarpYarnCount, 0, data::UsedYarnSlots); }
int32_t UsedWeftSlots() { return std::clamp(WeftYarnCount, 0, data::UsedYarnSlots); }

data::TParamYarnImage& WarpYarn(int32_t k) { return data::WarpYarns[CurrentWarpColourway][k]; }
data::TParamYarnImage& WeftYarn(int32_t k) { return data::WeftYarns[CurrentWeftColourway][k]; }

int32_t PictureHeight(const TDibImage& Picture) { return std::abs(Picture.GetHeight()); }

bool Is32BitPicture(const TDibImage* Picture)
{
    // Any picture that is missing, not 32-bit or zero-sized is refused here, so the scaling code
    // can divide by its height.
    return Picture && Picture->HasImage() && Picture->GetBitCount() == 32 && Picture->GetWidth() > 0 &&
           PictureHeight(*Picture) > 0;
}

// round(x), at least 1; 0 when it does not fit a picture side.
int32_t PixelSize(long double x)
{
    // NaN, infinities and values too large for int32 give 0; anything that rounds to 0 or below
    // gives 1.
    if (!std::isfinite(x))
        return 0;
    const long double r = std::nearbyint(x);
    if (r > std::numeric_limits<int32_t>::max())
        return 0;
    return std::max<int32_t>(1, static_cast<int32_t>(r));
}

// The slot's scaled height for the pixel-size method and for the resolution.
int32_t HeightForPixels(const data::TParamYarnImage& Yarn, int32_t Pixels)
{
    if (!(ThinnestDiameter > 0))
        return 0;
    // Heights are relative to the thinnest yarn: diameters 0.3 and 0.2 with Pixels 4 give 6.
    return PixelSize(static_cast<long double>(Yarn.Diameter) * Pixels / ThinnestDiameter);
}

int32_t HeightForResolution(const data::TParamYarnImage& Yarn)
{
    // The diameter is scaled by resolution / 25.4 (millimetres to inches): 0.5 at 254 gives 5
    // pixels.
    return PixelSize(static_cast<long double>(Yarn.Diameter) * SimulationResolution / 25.4L);
}

// Body picture of Yarn scaled to height H into Target.
bool ScaleBody(data::TParamYarnImage& Yarn, std::unique_ptr<TDibImage>& Target, int32_t H, bool Smooth)
{
    // The old scaled picture is dropped first, so a failure leaves the slot empty rather than
    // stale.
    Target.reset();
    TDibImage* body = Yarn.Picture.get();
    if (!Is32BitPicture(body) || H < 1)
        return false;
    // The width keeps the body's aspect ratio: a 100 × 20 body scaled to H = 5 becomes 25 wide.
    const int32_t w = PixelSize(static_cast<long double>(body->GetWidth()) * H / PictureHeight(*body));
    if (w < 1)
        return false;
    // Lanczos smoothing is used only when asked for, for yarns that are not split and pictures at
    // least 4 × 4; every other case uses nearest-pixel stretching.
    if (Smooth && !Yarn.Split && w >= 4 && H >= 4) {
        auto scaled = data::NewYarnPicture();
        if (!NewDib32(scaled.get(), w, H))
            return false;
        LanczosResize(*body, *scaled);
        Target = std::move(scaled);
    } else {
        Target = StretchNearest(*body, w, H);
    }
    return Target != nullptr;
}

// One margin of a split yarn: the body's scaled width, the margin's height
// scaled like the body's. A margin without picture stays empty.
bool ScaleMargin(const TDibImage& Body, const std::unique_ptr<TDibImage>& Margin,
                 std::unique_ptr<TDibImage>& Target, int32_t H)
{
    Target.reset();
    if (!Margin || !Margin->HasImage() || Margin->GetWidth() < 1 || PictureHeight(*Margin) < 1)
        return true;
    if (!Is32BitPicture(Margin.get()))
        return false;
    const long double bodyHeight = PictureHeight(Body);
    const int32_t w = PixelSize(Body.GetWidth() * static_cast<long double>(H) / bodyHeight);
    // The margin keeps its share of the body's height: body 20, margin 4 and H = 5 give a 1-pixel
    // margin.
    const int32_t mh = PixelSize(static_cast<long double>(H) * PictureHeight(*Margin) / bodyHeight);
    if (w < 1 || mh < 1)
        return false;
    Target = StretchNearest(*Margin, w, mh);
    return Target != nullptr;
}

template <typename HeightOf>
bool ScaleAllBodies(HeightOf heightOf, bool Smooth)
{
    bool ok = true;
    for (int32_t k = 0; k < UsedWeftSlots(); ++k)
        ok = ScaleBody(WeftYarn(k), ScaledWeftPictures[k], heightOf(WeftYarn(k)), Smooth) && ok;
    for (int32_t k = 0; k < UsedWarpSlots(); ++k)
        ok = ScaleBody(WarpYarn(k), ScaledWarpPictures[k], heightOf(WarpYarn(k)), Smooth) && ok;
    return ok;
}

template <typename HeightOf>
bool ScaleAllMargins(HeightOf heightOf)
{
    bool ok = true;
    auto one = [&](data::TParamYarnImage& y, std::unique_ptr<TDibImage>& top, std::unique_ptr<TDibImage>& bottom) {
        top.reset();
        bottom.reset();
        // Yarns that are not split get no margins, and their old margins are dropped.
        if (!y.Split)
            return;
        if (!Is32BitPicture(y.Picture.get())) {
            ok = false;
            return;
        }
        const int32_t h = heightOf(y);
        ok = ScaleMargin(*y.Picture, y.TopPicture, top, h) && ok;
        ok = ScaleMargin(*y.Picture, y.BottomPicture, bottom, h) && ok;
    };
    for (int32_t k = 0; k < UsedWeftSlots(); ++k)
        one(WeftYarn(k), ScaledWeftTops[k], ScaledWeftBottoms[k]);
    for (int32_t k = 0; k < UsedWarpSlots(); ++k)
        one(WarpYarn(k), ScaledWarpTops[k], ScaledWarpBottoms[k]);
    return ok;
}

// The extreme slot: warp slots first, then weft slots as 16 + slot; a slot
// replaces the current one only when Better says so strictly.
template <typename Better>
int32_t ExtremeSlot(Better better)
{
    int32_t slot = -1;
    double best = 0;
    auto visit = [&](int32_t s, double d) {
        // The first slot visited is always taken; ties keep the earlier slot, so warp slots win
        // over weft slots. With no used slots the result is −1.
        if (slot < 0 || better(d, best)) {
            slot = s;
            best = d;
        }
    };
    for (int32_t k = 0; k < UsedWarpSlots(); ++k)
        visit(k, WarpYarn(k).Diameter);
    for (int32_t k = 0; k < UsedWeftSlots(); ++k)
        visit(data::UsedYarnSlots + k, WeftYarn(k).Diameter);
    return slot;
}

struct HookInstaller {
    // Runs during static initialisation; each scaling call installs the hook again.
    HookInstaller() { InstallScaledPictureHook(); }
};
const HookInstaller hookInstaller;

} // namespace

void FreeScaledYarnPictures()
{
    for (TScaledPictures* t : {&ScaledWeftPictures, &ScaledWarpPictures, &ScaledWeftTops, &ScaledWeftBottoms,
                               &ScaledWarpTops, &ScaledWarpBottoms})
        for (auto& p : *t)
            p.reset();
}

void InstallScaledPictureHook() { data::FreeSimulationYarnPictures = FreeScaledYarnPictures; }

// ---- diameters ----------------------------------------------------------------------------

double YarnDiameter(long double NmCount, long double MaterialFactor)
{
    if (!(NmCount > 0) || !(MaterialFactor > 0) || !std::isfinite(NmCount) || !std::isfinite(MaterialFactor))
        return 0;
    // sqrt(830 / Nm) / factor: Nm 83 with factor 1 gives sqrt(10) ≈ 3.16.
    const double d = static_cast<double>(std::sqrt(830.0L / NmCount) / MaterialFactor);
    return (std::isfinite(d) && d > 0) ? d : 0;
}

int32_t ComputeYarnDiameters(int32_t* MissingSlot)
{
    for (int32_t k = 0; k < UsedWeftSlots(); ++k)
        WeftYarn(k).Diameter = YarnDiameter(WeftYarn(k).NmCount, WeftYarn(k).MaterialFactor);
    for (int32_t k = 0; k < UsedWarpSlots(); ++k)
        WarpYarn(k).Diameter = YarnDiameter(WarpYarn(k).NmCount, WarpYarn(k).MaterialFactor);
    // A yarn without diameter: the first one, warp slots before weft slots.
    int32_t missing = -1;
    for (int32_t k = 0; k < UsedWarpSlots() && missing < 0; ++k)
        if (!(WarpYarn(k).Diameter > 0))
            missing = k;
    for (int32_t k = 0; k < UsedWeftSlots() && missing < 0; ++k)
        if (!(WeftYarn(k).Diameter > 0))
            missing = data::UsedYarnSlots + k;
    // MissingSlot is −1 when every used yarn has a diameter.
    if (MissingSlot)
        *MissingSlot = missing;
    if (missing >= 0)
        return -1;
    // With all diameters present the result is the thinnest slot; otherwise −1.
    return ExtremeSlot([](double d, double best) { return d < best; });
}

int32_t FindThickestYarn()
{
    return ExtremeSlot([](double d, double best) { return d > best; });
}

data::TParamYarnImage& YarnOfSlot(int32_t Slot)
{
    // Out-of-range slots are clamped: weft slots to the last one, negative slots to warp slot 0.
    if (Slot >= data::UsedYarnSlots)
        return WeftYarn(std::min(Slot - data::UsedYarnSlots, data::UsedYarnSlots - 1));
    return WarpYarn(std::max(Slot, 0));
}

// ---- scaling ----------------------------------------------------------------------------------

std::unique_ptr<TDibImage> StretchNearest(TDibImage& Source, int32_t Width, int32_t Height)
{
    if (!Is32BitPicture(&Source) || Width < 1 || Height < 1)
        return nullptr;
    auto target = data::NewYarnPicture();
    if (!NewDib32(target.get(), Width, Height))
        return nullptr;
    const int64_t sw = Source.GetWidth(), sh = PictureHeight(Source);
    std::vector<int32_t> columns(static_cast<size_t>(Width));
    for (int32_t x = 0; x < Width; ++x)
        columns[static_cast<size_t>(x)] = static_cast<int32_t>(x * sw / Width);
    for (int32_t y = 0; y < Height; ++y) {
        const auto* src = reinterpret_cast<const uint32_t*>(Source.ScanLine(static_cast<int32_t>(y * sh / Height)));
        auto* dst = reinterpret_cast<uint32_t*>(target->ScanLine(y));
        for (int32_t x = 0; x < Width; ++x)
            dst[x] = src[columns[static_cast<size_t>(x)]];
    }
    return target;
}

bool ScaleYarnPicturesToPixels(int32_t Pixels)
{
    InstallScaledPictureHook();
    return ScaleAllBodies([Pixels](const data::TParamYarnImage& y) { return HeightForPixels(y, Pixels); }, false);
}

bool ScaleYarnMarginsToPixels(int32_t Pixels)
{
    InstallScaledPictureHook();
    return ScaleAllMargins([Pixels](const data::TParamYarnImage& y) { return HeightForPixels(y, Pixels); });
}

bool ScaleYarnPicturesToResolution()
{
    InstallScaledPictureHook();
    return ScaleAllBodies([](const data::TParamYarnImage& y) { return HeightForResolution(y); }, true);
}

bool ScaleYarnMarginsToResolution()
{
    InstallScaledPictureHook();
    return ScaleAllMargins([](const data::TParamYarnImage& y) { return HeightForResolution(y); });
}

// ---- room inside a dent or an insertion --------------------------------------------------------

void SetEndGeometry(TYarnGeometry& Record, int32_t Size, int32_t Total, int32_t Separator, int32_t Dent)
{
    const int32_t scale = std::max(Record.Scale, 1);
    const float room = static_cast<float>(Dent) - static_cast<float>(Separator);
    // Threads wider than the dent's room (dent minus separator) shrink in proportion: room 18,
    // Total 24, Size 8 gives 6 with no gap.
    if (static_cast<float>(Total) >= room) {
        Record.Size = Total > 0 ? static_cast<int32_t>(std::nearbyint(room * static_cast<float>(Size) / static_cast<float>(Total))) : 0;
        Record.Gap = 0;
        Record.Gap2 = 0;
    } else {
        Record.Size = Size;
        // Otherwise the size is kept and the spare room is shared per Scale: room 18, Total 12 and
        // Scale 2 give Gap 3, while Gap2 ignores the separator: (20 − 12) / 2 = 4.
        Record.Gap = static_cast<int32_t>(std::nearbyint((room - static_cast<float>(Total)) / static_cast<float>(scale)));
        Record.Gap2 = static_cast<int32_t>(std::nearbyint(static_cast<double>(static_cast<int64_t>(Dent) - Total) / scale));
    }
}

void SetPickGeometry(TYarnGeometry& Record, int32_t Size, int32_t Total, int32_t Height)
{
    const int32_t scale = std::max(Record.Scale, 1);
    // Total equal to Height takes the shrinking branch, which keeps the size and leaves no gap.
    if (Total < Height) {
        Record.Size = Size;
        Record.Gap = static_cast<int32_t>(std::nearbyint(static_cast<double>(static_cast<int64_t>(Height) - Total) / scale));
    } else {
        // Height 30, Total 40 and Size 12 give 9.
        Record.Size = Total > 0 ? static_cast<int32_t>(std::nearbyint(static_cast<double>(Size) * Height / Total)) : 0;
        Record.Gap = 0;
    }
}

void ResetGroupSpareWarning() { groupSpareWarned = false; }

void SetGroupSpare(int32_t Index, int32_t Available, bool IsEnd)
{
    std::vector<TYarnGeometry>& records = IsEnd ? EndGeometry : PickGeometry;
    const std::vector<TParamDent>& groups = IsEnd ? DentEnds : InsertionGroups;
    if (Index < 0 || static_cast<size_t>(Index) >= records.size())
        return;
    TYarnGeometry& record = records[static_cast<size_t>(Index)];
    const size_t next = static_cast<size_t>(Index) + 1;
    // Only the last record of its group gets a spare; every other member gets 0.
    if (next < records.size() && records[next].Group == record.Group) {
        record.Spare = 0;
        return;
    }
    // Faulty groups or members warn once, with IDS_1093, and only for picks; ends stay silent.
    auto fault = [IsEnd]() {
        if (!IsEnd && !groupSpareWarned) {
            groupSpareWarned = true;
            data::ShowMsg(data::TextById("IDS_1093"));
        }
    };
    int64_t used = 0;
    if (record.Group < 0 || static_cast<size_t>(record.Group) >= groups.size()) {
        fault();
    } else {
        for (int32_t m : groups[static_cast<size_t>(record.Group)].Members) {
            if (m < 0 || static_cast<size_t>(m) >= records.size()) {
                fault();
                // Out-of-range members are skipped, so the spare counts only the members that
                // exist.
                continue;
            }
            used += static_cast<int64_t>(records[static_cast<size_t>(m)].Size) + records[static_cast<size_t>(m)].Gap;
        }
    }
    // Available minus each member's Size + Gap: 50 with members 10 + 2 and 12 + 3 gives 23.
    record.Spare = static_cast<float>(static_cast<int64_t>(Available) - used);
}

} // namespace simulation
