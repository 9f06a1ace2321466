// TDM::SimulateFabric and TDM::SimulateFabricDoublePicks: see SimulationDriver.h.

#include "simulation/SimulationDriver.h"

#include "data/DM.h"
#include "data/EffectSettings.h"
#include "data/FabricModel.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "data/YarnTables.h"
#include "imaging/UWinMemory.h"
#include "platform/Dialogs.h"
#include "platform/PasRandom.h"
#include "simulation/PrintOutputs.h"
#include "simulation/SimulationBuffer.h"
#include "simulation/SimulationGlobals.h"
#include "simulation/SimulationSize.h"
#include "simulation/SurfaceEffects.h"
#include "simulation/ThreadLayout.h"
#include "simulation/YarnGeometry.h"
#include "simulation/YarnStrips.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace simulation {

bool SimulationMirror = false;
// Steps copies these sizes into locals, and only the ShowSimulationWindow hook (target 0) can
// change those copies.
int32_t SimulationWindowWidth = 300;
int32_t SimulationWindowHeight = 300;

TSimulationDriverHooks& SimulationDriverHooks()
{
    // The hooks are default-constructed and start empty, and each caller checks a hook before
    // calling it, so a hook left unset is skipped.
    static TSimulationDriverHooks hooks;
    return hooks;
}

// The counts are clamped to the used slots, so a negative count reads no slot and a count that is
// too large reads no slot past UsedYarnSlots.
bool AnyYarnHasPile()
{
    for (int32_t k = 0; k < std::clamp(WarpYarnCount, 0, data::UsedYarnSlots); ++k)
        if (data::WarpYarns[CurrentWarpColourway][k].HairDensity > 0)
            return true;
    for (int32_t k = 0; k < std::clamp(WeftYarnCount, 0, data::UsedYarnSlots); ++k)
        if (data::WeftYarns[CurrentWeftColourway][k].HairDensity > 0)
            return true;
    return false;
}

void SetBands(int64_t Rows)
{
    // A count below 1 is raised to 1, so the division and the modulo below never divide by zero.
    // Example: with an OutputHeight of 2,500 and Rows of 1,000, BandCount is 2, PartialLastBand is
    // true and LastBandRows is 500.
    BandRows = std::max<int64_t>(Rows, 1);
    BandCount = static_cast<int32_t>(OutputHeight / BandRows);
    PartialLastBand = OutputHeight % BandRows != 0;
    LastBandRows = static_cast<int32_t>(OutputHeight % BandRows);
    // Both pick tables get one entry more than BandCount.
    BandFirstPick.assign(static_cast<size_t>(BandCount) + 1, 0);
    BandLastPick.assign(static_cast<size_t>(BandCount) + 1, 0);
}

namespace {

// Text with each "%s" replaced by the next argument.
std::string Format(std::string Text, std::initializer_list<std::string> Args)
{
    // at moves past each inserted argument, so a "%s" inside an argument is never replaced.
    // Arguments beyond the last placeholder are dropped.
    size_t at = 0;
    for (const std::string& a : Args) {
        at = Text.find("%s", at);
        if (at == std::string::npos)
            break;
        Text.replace(at, 2, a);
        at += a.size();
    }
    return Text;
}

std::string SlotName(int32_t Slot)
{
    // Slots from UsedYarnSlots upward are weft slots, numbered again from 0. For example, weft
    // slot UsedYarnSlots + 2 gives the weft text followed by "C".
    const bool weft = Slot >= data::UsedYarnSlots;
    const int32_t k = weft ? Slot - data::UsedYarnSlots : Slot;
    return data::TextById(weft ? "IDS_1488" : "IDS_1487") + std::string(1, static_cast<char>('A' + k));
}

bool Finite(long double x) { return std::isfinite(x); }

// A refusal: SimulationFailed, the message (none when Silent), False.
struct TRefusal {};

// Runs one simulation. The constructor sets the call's globals, Run executes the steps, and the
// destructor runs CleanUp whether Steps finished or a TRefusal cut it short.
class TSimulationCall {
public:
    TSimulationCall(TDM& Dm, int32_t YarnSize, bool FloatEndsArg, long double AreaWidth, long double AreaHeight,
                    int32_t FirstEndArg, int32_t FirstPickArg, bool Mirror)
        : dm_(Dm), yarnSize_(YarnSize), areaWidth_(AreaWidth), areaHeight_(AreaHeight)
    {
        FloatEnds = FloatEndsArg;
        FirstEnd = FirstEndArg;
        FirstPick = FirstPickArg;
        SimulationMirror = Mirror;
    }

    ~TSimulationCall() { CleanUp(); }

    bool Run()
    {
        // Every refusal reaches this point as a TRefusal. Any other exception leaves Run, and the
        // destructor still cleans up as the stack unwinds.
        try {
            Steps();
        } catch (const TRefusal&) {
            refused_ = true;
            SimulationFailed = true;
            return false;
        }
        return true;
    }

private:
    [[noreturn]] void Refuse(const std::string& Text, bool Silent = false)
    {
        // A refusal with Silent set, or with an empty text, shows no message.
        if (!Silent && !Text.empty())
            data::ShowMsg(Text);
        throw TRefusal{};
    }
    [[noreturn]] void RefuseId(const char* Id, bool Silent = false) { Refuse(data::TextById(Id), Silent); }
    [[noreturn]] void RefuseParameter(const char* What)
    {
        Refuse(Format(data::TextById("SIM_BAD_FABRIC"), {data::TextById(What)}));
    }

    void Steps()
    {
        const int32_t target = SimulationTarget;
        // Target 6 silences only the yarn-picture, yarn-count and reed refusals. The other
        // refusals still show their messages.
        const bool silent = target == 6;

        // 1. Start.
        SimulationFailed = false;
        auto& hooks = SimulationDriverHooks();
        // The tuft stamps are freed here unconditionally. CleanUp frees them again, but only when
        // tufts are enabled.
        if (hooks.FreeTuftStamps)
            hooks.FreeTuftStamps();
        // Both start indices must lie in 0..MaxTableEntries − 2.
        if (FirstEnd < 0 || FirstPick < 0 || FirstEnd >= MaxTableEntries - 1 || FirstPick >= MaxTableEntries - 1)
            RefuseParameter("SIM_START");

        // 2. Yarn pictures (restored first with the low-memory storage).
        {
            int32_t index = 0;
            bool isWarp = false;
            // On failure, index and isWarp name the yarn in the message. The index is clamped to
            // 0..25 so that the letter stays between A and Z.
            if (!dm_.CheckYarnPictures(index, isWarp))
                Refuse(data::TextById("IDS_1165") + data::TextById("IDS_1489") +
                           data::TextById(isWarp ? "IDS_1487" : "IDS_1488") +
                           std::string(1, static_cast<char>('A' + std::clamp(index, 0, 25))) +
                           data::TextById("IDS_1490"),
                       silent);
            if (WarpYarnCount < 1 || WeftYarnCount < 1)
                RefuseId("SIM_NO_YARN", silent);
        }

        // 3. Reed.
        if (!(ReedNumber > 0) || !Finite(ReedNumber))
            RefuseId("IDS_1167", silent);

        // 4. Weave and tables.
        if (IsJacquard)
            ShaftCount = 0;
        else if (target != 4 && target != 5)
            dm_.BuildWeaveMatrix();
        dm_.ExtendPickTable();
        dm_.ExtendDentMarkers();
        // The busy cursor is kept in an optional so that CleanUp can end it with reset().
        cursor_.emplace(901);
        BodyEnds = TotalEnds - LeftSelvedgeEnds - RightSelvedgeEnds;

        // 5. Repeats.
        WarpRepeat = data::NeedleLoom ? TotalEnds : std::max(ThreadingRepeat, WarpSequenceLength);
        // Each repeat is the longer of the pattern repeat and the yarn sequence. On a needle loom,
        // the warp repeat is the whole warp.
        WeftRepeat = std::max(PicksInRepeat, WeftSequenceLength);

        // 6. Screen calibration.
        const double calibration = data::ScreenCalibrationWidth;
        // This check also catches NaN and a quotient that overflows from a tiny calibration.
        // Example: a calibration of 100 gives 1.5 pixels per mm.
        if (!(calibration > 0) || !std::isfinite(150.0 / calibration))
            RefuseId("IDS_1168");
        ScreenPixelsPerMM = 150.0 / calibration;

        // 7. Per-end tables.
        BuildEndTables();

        // 8. Zoom and separator.
        const float zoom = static_cast<float>(SimulationZoom);
        // Rejects zero, negative and NaN zooms, and any zoom whose reciprocal is not finite,
        // before InvZoom is set.
        if (!(zoom > 0) || !std::isfinite(zoom) || !std::isfinite(1.0 / zoom))
            RefuseId("IDS_1169");
        InvZoom = 1.0 / zoom;
        // NaN fails the >= 0 test and is refused.
        if (!(Separator >= 0) || Separator > 100)
            RefuseId("IDS_1170");

        // 9. Simulation window.
        int32_t winWidth = SimulationWindowWidth, winHeight = SimulationWindowHeight;
        if (target == 0 && hooks.ShowSimulationWindow)
            hooks.ShowSimulationWindow(winWidth, winHeight);

        // 10. Flags.
        WarpSplit = WeftSplit = false;
        // Each flag is true if any yarn of its current colourway is split.
        for (int32_t k = 0; k < std::clamp(WarpYarnCount, 0, data::UsedYarnSlots); ++k)
            WarpSplit = WarpSplit || data::WarpYarns[CurrentWarpColourway][k].Split;
        for (int32_t k = 0; k < std::clamp(WeftYarnCount, 0, data::UsedYarnSlots); ++k)
            WeftSplit = WeftSplit || data::WeftYarns[CurrentWeftColourway][k].Split;

        // 11. Scale.
        ChooseScale();

        // 12. Output size.
        TSizeInputs size;
        size.Target = target;
        size.AreaWidth = areaWidth_;
        size.AreaHeight = areaHeight_;
        size.WinWidth = winWidth;
        size.WinHeight = winHeight;
        size.YarnScale = !data::RenderMethodZero;
        size.NeedleLoom = data::NeedleLoom;
        // Only these targets size the output from an area, so only they require both area sides to
        // be positive and finite.
        const bool areaTarget = target == 2 || target == 3 || target == 4 || target == 7 || target == 13;
        if (areaTarget && (!(areaWidth_ > 0) || !(areaHeight_ > 0) || !Finite(areaWidth_) || !Finite(areaHeight_)))
            RefuseParameter("SIM_AREA");
        ApplySizeRule(size);
        CheckOutputSize();

        // 13. Memory and bands.
        MakeBuffers();

        // 14. Effect preparation.
        PrepareEffects();

        // 15. Yarn strips.
        MakeStrips();

        // 16. Layout.
        LayOutThreads(dm_);

        // 17. Output.
        if (target >= 0 && target <= 13 && target != 3 && hooks.Outputs[static_cast<size_t>(target)])
            hooks.Outputs[static_cast<size_t>(target)]();
    }

    // Fills the per-end yarn, dent-marker and empty-dent tables for all MaxTableEntries ends. The
    // outside of a needle loom repeats the body pattern only, while a needle loom lays out the
    // whole warp, selvedges included, and then repeats it.
    void BuildEndTables()
    {
        const int32_t left = std::clamp(LeftSelvedgeEnds, 0, SelvedgeEntries);
        const int32_t right = std::clamp(RightSelvedgeEnds, 0, SelvedgeEntries);
        const int32_t body = std::clamp(BodyEnds, 0, MaxTableEntries);
        const int32_t warpLength = std::max(WarpSequenceLength, 1);
        const int32_t threading = std::clamp(ThreadingRepeat, 1, MaxTableEntries);
        const bool independent = data::SelvedgesIndependent;
        // Clamps each empty-dent count into 0..MaxTableEntries − 1.
        auto emptyOf = [](int32_t v) { return std::clamp(v, 0, MaxTableEntries - 1); };
        EmptyDentsInRepeat = 0;
        if (!data::NeedleLoom) {
            // When the selvedges are not independent, the warp sequence is shifted by the left
            // selvedge ends. Example: with a sequence length of 4 and 2 selvedge ends, end 0 takes
            // entry 2.
            const int64_t s = independent ? 0 : std::max(LeftSelvedgeEnds, 0);
            for (int32_t i = 0; i < MaxTableEntries; ++i) {
                EndYarn[static_cast<size_t>(i)] = WarpSequence[static_cast<size_t>((i + s) % warpLength)];
                EndDent[static_cast<size_t>(i)] = DentMarkers[static_cast<size_t>(i)];
                EndEmpty[static_cast<size_t>(i)] = emptyOf(EmptyDents[static_cast<size_t>(i % threading)]);
            }
            return;
        }
        // Needle loom: the whole warp, selvedges included, then repeated.
        int32_t n = 0;
        // Once a table is full, further values are dropped.
        auto put = [](auto& table, int32_t& at, auto value) {
            if (at < MaxTableEntries)
                table[static_cast<size_t>(at++)] = value;
        };
        // Repeats the filled entries cyclically. For example, 3 filled entries a b c continue as a
        // b c a b c. With none filled, the table becomes all zeros.
        auto complete = [](auto& table, int32_t filled) {
            if (filled < 1)
                filled = 1, table[0] = 0;
            for (int32_t i = filled; i < MaxTableEntries; ++i)
                table[static_cast<size_t>(i)] = table[static_cast<size_t>(i % filled)];
        };
        if (independent) {
            for (int32_t i = 0; i < left; ++i)
                put(EndYarn, n, LeftSelvedgeYarns[static_cast<size_t>(i)]);
            for (int32_t k = 0; k < body; ++k)
                put(EndYarn, n, WarpSequence[static_cast<size_t>(k % warpLength)]);
            for (int32_t i = 0; i < right; ++i)
                put(EndYarn, n, RightSelvedgeYarns[static_cast<size_t>(i)]);
            complete(EndYarn, n);
        } else {
            for (int32_t i = 0; i < MaxTableEntries; ++i)
                EndYarn[static_cast<size_t>(i)] = WarpSequence[static_cast<size_t>(i % warpLength)];
        }
        n = 0;
        for (int32_t i = 0; i < left; ++i)
            put(EndDent, n, LeftSelvedgeDentMarkers[static_cast<size_t>(i)]);
        for (int32_t k = 0; k < body; ++k)
            put(EndDent, n, DentMarkers[static_cast<size_t>(k)]);
        for (int32_t i = 0; i < right; ++i)
            put(EndDent, n, RightSelvedgeDentMarkers[static_cast<size_t>(i)]);
        complete(EndDent, n);
        n = 0;
        // Selvedge dents get an empty-dent count of 0.
        for (int32_t i = 0; i < LeftSelvedgeDents(); ++i)
            put(EndEmpty, n, 0);
        for (int32_t k = 0; k < threading; ++k) {
            put(EndEmpty, n, emptyOf(EmptyDents[static_cast<size_t>(k)]));
            // The sum is capped at MaxTableEntries.
            EmptyDentsInRepeat = static_cast<int32_t>(
                std::min<int64_t>(int64_t(EmptyDentsInRepeat) + emptyOf(EmptyDents[static_cast<size_t>(k)]), MaxTableEntries));
        }
        for (int32_t i = 0; i < RightSelvedgeDents(); ++i)
            put(EndEmpty, n, 0);
        complete(EndEmpty, n);
    }

    void RefuseNoDiameter(int32_t Slot) { Refuse(Format(data::TextById("SIM_NO_DIAMETER"), {SlotName(Slot)})); }

    // The thinnest and thickest yarn in use and their diameters.
    void FindExtremes()
    {
        int32_t missing = -1;
        // A negative result means some yarn in use has no diameter, and missing names its slot.
        ThinnestYarn = ComputeYarnDiameters(&missing);
        if (ThinnestYarn < 0)
            RefuseNoDiameter(missing);
        ThickestYarn = FindThickestYarn();
        ThinnestDiameter = YarnOfSlot(ThinnestYarn).Diameter;
        ThickestDiameter = YarnOfSlot(ThickestYarn).Diameter;
    }

    // round(x) as a pixel count of at least 1; refused when it does not fit.
    int32_t PixelCount(long double x)
    {
        // Values at or above MaxThreadPixels + 0.5 would round past the limit and are refused.
        // llrint rounds to the nearest integer, and 0.3 rounds to 0, which is then raised to 1.
        if (!Finite(x) || x >= MaxThreadPixels + 0.5L)
            RefuseParameter("SIM_RESOLUTION");
        return std::max<int32_t>(1, static_cast<int32_t>(std::llrint(x)));
    }

    void ChooseScale()
    {
        const bool method0 = data::RenderMethodZero;
        const int32_t variation = data::YarnVariation;
        if (variation <= 0)
            RefuseParameter("SIM_VARIATION");
        if (!(FinishedWidth > 0) || !Finite(FinishedWidth))
            RefuseParameter("SIM_FINISHED_WIDTH");
        if (!(WeftShrinkage < 100) || !Finite(WeftShrinkage))
            RefuseParameter("SIM_SHRINKAGE");
        // The zones the picks use need a density.
        std::array<bool, DensityZoneCount> used{};
        // Zone 0 always counts as used, and larger zone numbers fall into the last zone.
        used[0] = true;
        for (int32_t i = 0; i < std::clamp(DensityZoneLength, 1, MaxTableEntries); ++i)
            used[std::min<size_t>(PickDensityZone[static_cast<size_t>(i)], DensityZoneCount - 1)] = true;
        for (int32_t z = 0; z < DensityZoneCount; ++z)
            if (used[static_cast<size_t>(z)] && (!(WeftDensities[static_cast<size_t>(z)] > 0) ||
                                                 !Finite(WeftDensities[static_cast<size_t>(z)])))
                RefuseParameter("SIM_WEFT_DENSITY");

        if (method0 && data::OptimizedDPI) {
            FindExtremes();
            // Worked example: with a variation of 100, a thinnest diameter of 0.2 and a thickest
            // of 0.5, the ratio 2.5 exceeds 1, so p is round(100 × 11 × 0.2 / 50), which is
            // round(4.4) = 4, and dpi is round(4 × 25.4 / 0.2), which is 508.
            long double p = 11;
            if (ThickestDiameter / ThinnestDiameter > variation / 100.0)
                p = std::max<long double>(
                    1, std::nearbyint(variation * p * static_cast<long double>(ThinnestDiameter) /
                                      (static_cast<long double>(ThickestDiameter) * 100)));
            const long double dpi = std::nearbyint(p * 25.4L / ThinnestDiameter);
            if (!Finite(dpi) || dpi > std::numeric_limits<int32_t>::max())
                RefuseParameter("SIM_RESOLUTION");
            SimulationResolution = static_cast<int32_t>(dpi);
        } else if (!method0) {
            // A YarnSize of 0 or less gives 11, and a YarnSize at or above the limit gives
            // MaxThreadPixels; any other size is stored plus 1.
            YarnPixels = yarnSize_ <= 0 ? 11 : (yarnSize_ >= MaxThreadPixels ? static_cast<int32_t>(MaxThreadPixels) : yarnSize_ + 1);
            FindExtremes();
        }
        if (method0 && SimulationResolution <= 0)
            RefuseParameter("SIM_RESOLUTION");

        // The buffers are freed before the yarn pictures are rescaled.
        FreeSimulationBuffers();
        if (!method0) {
            // This removes the + 1 added above. YarnSize 10 gives 11 and then 10, and YarnSize 0
            // gives 11 and then 10.
            YarnPixels -= 1;
            // When the thick-to-thin ratio exceeds the allowed variation, the pixel count shrinks
            // by the same factor that p does in the optimized-DPI branch.
            if (ThickestDiameter / ThinnestDiameter > variation / 100.0)
                YarnPixels = PixelCount(std::nearbyint(variation * static_cast<long double>(YarnPixels) * ThinnestDiameter /
                                                       (static_cast<long double>(ThickestDiameter) * 100)));
            bool ok = ScaleYarnPicturesToPixels(YarnPixels);
            if (ok && (WarpSplit || WeftSplit))
                ok = ScaleYarnMarginsToPixels(YarnPixels);
            if (!ok)
                RefuseId("SIM_SCALE_FAILED");
        } else {
            // The diameters again (the thinnest and thickest too, for the
            // layers and the effects).
            FindExtremes();
            bool ok = ScaleYarnPicturesToResolution();
            if (ok && (WarpSplit || WeftSplit))
                ok = ScaleYarnMarginsToResolution();
            if (!ok)
                RefuseId("SIM_SCALE_FAILED");
        }

        // The reed space is rounded to two decimals: 1,000 dents at a reed number of 30 give
        // 33.33.
        ReedSpace = std::nearbyint(dm_.CountTotalDents() * 100.0L / ReedNumber) / 100;
        FinishedDentsPerCm = ReedNumber * ReedSpace / FinishedWidth;
        if (!(FinishedDentsPerCm > 0) || !Finite(FinishedDentsPerCm))
            RefuseId("IDS_1167");
        // Shrinkage raises the density: 20 picks at 20% shrinkage give 25 per cm finished.
        for (int32_t z = 0; z < DensityZoneCount; ++z)
            FinishedPicksPerCm[static_cast<size_t>(z)] = WeftDensities[static_cast<size_t>(z)] * 100 / (100 - WeftShrinkage);

        const long double F = FinishedDentsPerCm;
        auto pickExact = [&](int32_t z) -> long double {
            const long double g = FinishedPicksPerCm[static_cast<size_t>(z)];
            if (!used[static_cast<size_t>(z)] || !(g > 0) || !Finite(g))
                return 1; // a zone no pick uses
            // A used zone with a positive, finite density gets the pick height in pixels, measured
            // either from the resolution or from YarnPixels across the thinnest diameter.
            return method0 ? SimulationResolution * 10.0L / (g * 25.4L) : 10.0L * YarnPixels / g / ThinnestDiameter;
        };
        // Example for render method 0: at 254 dpi and 10 dents per cm, the dent width is 254 × 10
        // / (10 × 25.4), which is 10 pixels.
        ExactDentPixelWidth = method0 ? SimulationResolution * 10.0L / (F * 25.4L) : 10.0L * YarnPixels / F / ThinnestDiameter;
        DentPixelWidth = PixelCount(ExactDentPixelWidth);
        for (int32_t z = 0; z < DensityZoneCount; ++z) {
            ExactPickPixelHeights[static_cast<size_t>(z)] = pickExact(z);
            PickPixelHeights[static_cast<size_t>(z)] = PixelCount(ExactPickPixelHeights[static_cast<size_t>(z)]);
        }
        // Example: a DentPixelWidth of 10 and a Separator of 30 give 2 separator pixels.
        SeparatorPixels = static_cast<int32_t>(std::nearbyint(DentPixelWidth * Separator / 150));
    }

    void CheckOutputSize()
    {
        if (OutputWidth <= 0 || OutputHeight <= 0)
            RefuseId("SIM_OUTPUT_EMPTY");
        if (OutputWidth > MaxOutputSide || OutputHeight > MaxOutputSide)
            Refuse(Format(data::TextById("SIM_OUTPUT_TOO_LARGE"),
                          {std::to_string(OutputWidth), std::to_string(OutputHeight)}));
        // The picture files of the printing and export targets state their
        // size in 32-bit fields.
        if (!TargetFileFits(SimulationTarget, OutputWidth, OutputHeight))
            Refuse(Format(data::TextById("SIM_FILE_TOO_LARGE"),
                          {std::to_string(OutputWidth), std::to_string(OutputHeight)}));
        int64_t ends = 0, picks = 0;
        CountThreadsNeeded(OutputWidth, OutputHeight, ends, picks);
        // Each capacity depends on where the layout starts, so it is taken from FirstEnd and
        // FirstPick.
        const int32_t endCap = LayoutCapacity(FirstEnd), pickCap = LayoutCapacity(FirstPick);
        // In the message, a count over its capacity is shown as "> capacity".
        if (ends > endCap || picks > pickCap)
            Refuse(Format(data::TextById("SIM_TOO_MANY_THREADS"),
                          {ends > endCap ? "> " + std::to_string(endCap) : std::to_string(ends),
                           picks > pickCap ? "> " + std::to_string(pickCap) : std::to_string(picks),
                           std::to_string(endCap), std::to_string(pickCap)}));
    }

    void MakeBuffers()
    {
        imaging::TWindowsMemoryInfo info;
        auto& memoryHooks = SimulationMemoryHooks();
        if (memoryHooks.RefreshMemory)
            memoryHooks.RefreshMemory(info);
        else
            info.Refresh();
        constexpr uint8_t MB = 2;
        TMemoryFigures figures;
        figures.AvailablePhys = info.GetAvailPhys(MB);
        figures.TotalPhys = info.GetTotalPhys(MB);
        figures.AvailableVirtual = info.GetAvailVirtual(MB);
        // When no figure is reported, the address space counts as unlimited. The division by
        // 2,000,000 keeps the × 1,000,000 in BandBudgetBytes within int64.
        if (figures.AvailableVirtual <= 0)
            figures.AvailableVirtual = std::numeric_limits<int64_t>::max() / 2000000; // not reported
        const int64_t budget = BandBudgetBytes(figures, data::SecureMemoryStack, data::MemoryLimitMB);
        int64_t rows = BandRowsFor(budget, OutputWidth, OutputHeight);

        SimulationBuffer.FileMapping = data::UseFileMapping;
        EffectBuffer.FileMapping = data::UseFileMapping;
        const bool needEffect = FeltingOn || AllOverPileOn || AnyYarnHasPile();
        bool ok = SizeSimulationBitmap(SimulationBuffer, OutputWidth, rows);
        // A failed working bitmap is retried once at half the rows.
        if (!ok && rows > 1) {
            rows /= 2;
            ok = SizeSimulationBitmap(SimulationBuffer, OutputWidth, rows);
        }
        // If the effect buffer fails, both bitmaps are sized again at half the rows; with only 1
        // row left, the call fails.
        if (ok && needEffect && !SizeSimulationBitmap(EffectBuffer, OutputWidth, rows)) {
            if (rows > 1) {
                rows /= 2;
                ok = SizeSimulationBitmap(SimulationBuffer, OutputWidth, rows) &&
                     SizeSimulationBitmap(EffectBuffer, OutputWidth, rows);
            } else {
                ok = false;
            }
        }
        // The bands are set before the failure check, so BandRows holds the final height when the
        // layers are created below.
        SetBands(rows);
        if (!ok) {
            SimulationBuffer.SetSize(0, 0);
            EffectBuffer.SetSize(0, 0);
            RefuseId("IDS_1176");
        }
        // The layers match the band height. The weft-over pair is created only when tufts are off
        // and a weft yarn is split.
        if (!CreateSimulationLayers(OutputWidth, BandRows, !TuftsEnabled && WeftSplit)) {
            FreeSimulationBuffers();
            RefuseId("IDS_1177");
        }
    }

    void PrepareEffects()
    {
        // Each output column gets a random byte from platform::Random(50).
        SineWaveBytes.clear();
        if (SineWavesOn) {
            SineWaveBytes.resize(static_cast<size_t>(SimulationBuffer.Width()));
            for (auto& b : SineWaveBytes)
                b = static_cast<uint8_t>(platform::Random(50));
        }
        auto pixels = [&](int32_t Value) {
            // Example: a Value of 5 with a YarnPixels of 10 gives 2 × 5 × 10 / 10, which is 10
            // pixels.
            const int64_t v = data::RenderMethodZero ? (2 * int64_t(Value) * SimulationResolution) / 100
                                                     : (2 * int64_t(Value) * YarnPixels) / 10;
            return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                            std::numeric_limits<int32_t>::max()));
        };
        FeltingRadiusPixels = pixels(FeltingRadius);
        AllOverPileScatterPixels = pixels(AllOverPileScatter);
        // The fabric's pixels per millimetre across and along.
        const long double across = FinishedDentsPerCm * DentPixelWidth / 10;
        const long double along = static_cast<long double>(PickPixelHeights[0]) * WeftFinishedDensity / 10;
        // Each scale stays 0 unless its effect is on and its picture is loaded.
        OverPrintScaleX = OverPrintScaleY = PressureScaleX = PressureScaleY = 0;
        if (OverPrintOn && !OverPrintPicture.Empty()) {
            OverPrintScaleX = PictureScale(OverPrintPicture.Width(), OverPrintWidthMM, across);
            OverPrintScaleY = PictureScale(OverPrintPicture.Height(), OverPrintHeightMM, along);
        }
        if (PressureOn && PressurePicture.HasImage()) {
            PressureScaleX = PictureScale(PressurePicture.GetWidth(), PressureWidthMM, across);
            PressureScaleY = PictureScale(std::abs(PressurePicture.GetHeight()), PressureHeightMM, along);
        }
    }

    // Warp pictures are tiled to the output height and then turned, and weft pictures are tiled to
    // the width. The length of each picture is recorded before tiling.
    void MakeStrips()
    {
        const auto extraH = static_cast<int32_t>(OutputHeight);
        const auto extraW = static_cast<int32_t>(OutputWidth);
        bool ok = true;
        auto warpStrip = [&](std::unique_ptr<TDibImage>& p) {
            // The tiling call comes before && ok, so every strip is still processed after an
            // earlier failure; ok only gathers the result.
            if (p)
                ok = TileYarnPicture(p, extraH) && TurnYarnPicture(p) && ok;
        };
        auto weftStrip = [&](std::unique_ptr<TDibImage>& p) {
            if (p)
                ok = TileYarnPicture(p, extraW) && ok;
        };
        for (int32_t k = 0; k < std::clamp(WarpYarnCount, 0, data::UsedYarnSlots); ++k) {
            auto& body = ScaledWarpPictures[static_cast<size_t>(k)];
            WarpPictureLength[static_cast<size_t>(k)] = body ? body->GetWidth() : 0;
            warpStrip(body);
            if (data::WarpYarns[CurrentWarpColourway][k].Split) {
                warpStrip(ScaledWarpTops[static_cast<size_t>(k)]);
                warpStrip(ScaledWarpBottoms[static_cast<size_t>(k)]);
            }
        }
        for (int32_t k = 0; k < std::clamp(WeftYarnCount, 0, data::UsedYarnSlots); ++k) {
            auto& body = ScaledWeftPictures[static_cast<size_t>(k)];
            WeftPictureLength[static_cast<size_t>(k)] = body ? body->GetWidth() : 0;
            weftStrip(body);
            if (data::WeftYarns[CurrentWeftColourway][k].Split) {
                weftStrip(ScaledWeftTops[static_cast<size_t>(k)]);
                weftStrip(ScaledWeftBottoms[static_cast<size_t>(k)]);
            }
        }
        if (!ok)
            RefuseId("IDS_1177");
    }

    // 18. Clean-up, whatever happened.
    void CleanUp()
    {
        // CleanUp runs from the destructor after both success and refusal, so every release here
        // must work on a partly built state.
        ClearLayout();
        BandFirstPick.clear();
        BandLastPick.clear();
        FreeSimulationBuffers();
        SineWaveBytes.clear();
        FreeScaledYarnPictures();
        cursor_.reset();
        dm_.ResetProgress();
        // With low-memory storage, the yarn pictures restored at the start are freed again.
        if (data::LowMemoryYarnStorage)
            data::FreeYarnPictures(false, false);
        auto& hooks = SimulationDriverHooks();
        if (TuftsEnabled && hooks.FreeTuftStamps)
            hooks.FreeTuftStamps();
    }

    TDM& dm_;
    int32_t yarnSize_;
    long double areaWidth_, areaHeight_;
    bool refused_ = false;
    std::optional<platform::TBusyCursor> cursor_;
};

} // namespace

} // namespace simulation

bool TDM::SimulateFabric(int32_t YarnSize, bool FloatEnds, long double AreaWidth, long double AreaHeight,
                         int32_t FirstEnd, int32_t FirstPick, bool Mirror)
{
    // The call object's destructor runs CleanUp when this function returns, after Run's result has
    // been taken.
    simulation::TSimulationCall call(*this, YarnSize, FloatEnds, AreaWidth, AreaHeight, FirstEnd, FirstPick, Mirror);
    return call.Run();
}

bool TDM::SimulateFabricDoublePicks(int32_t YarnSize, bool FloatEnds, long double AreaWidth, long double AreaHeight,
                                    int32_t FirstEnd, int32_t FirstPick, bool Mirror)
{
    // Double picks apply only to a needle loom; any other loom simulates directly.
    if (!data::NeedleLoom)
        return SimulateFabric(YarnSize, FloatEnds, AreaWidth, AreaHeight, FirstEnd, FirstPick, Mirror);
    if (!DoublePicks(simulation::SimulationTarget)) {
        simulation::SimulationFailed = true;
        data::ShowMsg(data::TextById("SIM_DOUBLE_PICKS"));
        return false;
    }
    // Undo calls UndoDoublePicks when the function returns, after the nested simulation has
    // finished and cleaned up, whether it succeeded or was refused.
    struct Undo {
        TDM& dm;
        ~Undo() { dm.UndoDoublePicks(); }
    } undo{*this};
    return SimulateFabric(YarnSize, FloatEnds, AreaWidth, AreaHeight, FirstEnd, FirstPick, Mirror);
}
