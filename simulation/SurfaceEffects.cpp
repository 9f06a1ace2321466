// Over-printing, pressure, shadow and sine waves, and the installation of the
// surface effects: see SurfaceEffects.h.

#include "simulation/SurfaceEffects.h"

#include "data/DataModule.h"
#include "data/EffectSettings.h"
#include "data/FabricModel.h"
#include "data/Settings.h"
#include "simulation/BandEffects.h"
#include "simulation/DelaveEffect.h"
#include "simulation/EffectRows.h"
#include "simulation/FeltingEffect.h"
#include "simulation/SimulationGlobals.h"
#include "simulation/ThreadLayout.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace simulation {

// Every yarn slot starts flagged for over-printing; the weft array is copied from this one, which
// is defined just above it.
std::array<bool, 16> OverPrintWarpYarns = [] {
    std::array<bool, 16> a{};
    a.fill(true);
    return a;
}();
std::array<bool, 16> OverPrintWeftYarns = OverPrintWarpYarns;
imaging::TBitmap32 OverPrintPicture;
double OverPrintWidthMM = 0, OverPrintHeightMM = 0;
imaging::TDibImage PressurePicture;
double PressureWidthMM = 0, PressureHeightMM = 0;
// The grey level of the pressure picture that leaves a pixel unchanged.
uint8_t PressureReference = 0;

namespace {

// Marks an entry of a 16-bit index map where no thread lies.
constexpr uint16_t NoThread = 0xFFFF;

// An 8-bit picture with pixels to read.
bool IsGrey(const imaging::TDibImage& Dib)
{
    // The height may be negative (a top-down DIB), so only zero is refused; a zero row step is
    // refused too.
    return Dib.HasImage() && Dib.GetBitCount() == 8 && Dib.GetWidth() > 0 && Dib.GetHeight() != 0 &&
           Dib.RowStep != 0;
}

int32_t DibHeight(const imaging::TDibImage& Dib) { return std::abs(Dib.GetHeight()); }

// round(V) modulo N (N > 0), never negative.
int32_t WrapRound(double V, int32_t N)
{
    if (!std::isfinite(V))
        return 0;
    double r = std::fmod(std::nearbyint(V), static_cast<double>(N));
    if (r < 0)
        r += N;
    return static_cast<int32_t>(r);
}

// (V × S) shr 13, the shift arithmetic.
int64_t Scaled(int64_t V, int64_t S) { return (V * S) >> 13; }

// The blend table's block: 2,056 bytes, the table at its first 8-byte boundary.
struct TBlendBlock {
    alignas(8) std::array<std::array<uint32_t, 2>, 256> Table;
};
std::unique_ptr<TBlendBlock>& BlendBlock()
{
    // A function-local static, created on first use.
    static std::unique_ptr<TBlendBlock> block;
    return block;
}

// Built when the unit starts, freed when it ends.
struct TBlendTableLife {
    // The table exists from the static initialisation of this unit; BlendTable returns nullptr
    // once the table is freed.
    TBlendTableLife() { InitBlendTable(); }
    ~TBlendTableLife() { FreeBlendTable(); }
} blendTableLife;

} // namespace

double PictureScale(int32_t PicturePixels, double PictureMM, long double FabricPixelsPerMM)
{
    // Any size or density that is not positive and finite gives 0. PictureGrid turns that into an
    // empty grid, so the effect is skipped.
    if (PicturePixels <= 0 || !(PictureMM > 0) || !std::isfinite(PictureMM) || !(FabricPixelsPerMM > 0) ||
        !std::isfinite(FabricPixelsPerMM))
        return 0;
    // Picture pixels per millimetre divided by fabric pixels per millimetre. Example: 1000 pixels
    // over 100 mm (10 per mm) on fabric at 600 dpi (about 23.62 per mm) give about 0.423.
    const long double scale = (static_cast<long double>(PicturePixels) / PictureMM) / FabricPixelsPerMM;
    return std::isfinite(scale) && scale > 0 ? static_cast<double>(scale) : 0;
}

// ---- over-printing ----------------------------------------------------------------------

uint32_t BlendPixel(uint32_t P, uint32_t T, int32_t Opacity)
{
    // The weight combines the opacity with the picture pixel's byte 3. Example: opacity 255 and
    // byte 3 = 255 give (256 × 255) >> 8 = 255, the picture colour alone; opacity 127 and byte 3 =
    // 200 give 100.
    const uint32_t w = ((uint32_t(std::clamp(Opacity, 0, 255)) + 1) * (P >> 24)) >> 8;
    // A zero weight returns the fabric pixel untouched, byte 3 included.
    if (w == 0)
        return T;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t p = (P >> shift) & 0xFF, t = (T >> shift) & 0xFF;
        // Each of bytes 0 to 2 becomes p × w / 256 plus t × (255 - w) / 256, with each term
        // rounded.
        out |= ((((p * w + 128) >> 8) + ((t * (255 - w) + 128) >> 8)) & 0xFF) << shift;
    }
    return out;
}

void InitBlendTable()
{
    auto& block = BlendBlock();
    if (!block)
        block = std::make_unique<TBlendBlock>();
    for (uint32_t i = 0; i < 256; ++i)
        block->Table[i] = {i * 65537u, i * 65537u};
}

void FreeBlendTable() { BlendBlock().reset(); }

const std::array<std::array<uint32_t, 2>, 256>* BlendTable()
{
    const auto& block = BlendBlock();
    return block ? &block->Table : nullptr;
}

TPictureGrid PictureGrid(int32_t PictureWidth, int32_t PictureHeight, int32_t BandWidth, int32_t BandHeight,
                         int64_t RowOffset, double ScaleX, double ScaleY)
{
    TPictureGrid g;
    // Bad sizes or scales return an empty grid, which every effect treats as nothing to do.
    if (PictureWidth <= 0 || PictureHeight <= 0 || BandWidth <= 0 || BandHeight <= 0 || !(ScaleX > 0) ||
        !(ScaleY > 0) || !std::isfinite(ScaleX) || !std::isfinite(ScaleY))
        return g;
    g.Columns.resize(size_t(BandWidth));
    for (int32_t x = 0; x < BandWidth; ++x)
        g.Columns[size_t(x)] = WrapRound(static_cast<double>(x) * ScaleX, PictureWidth);
    g.Rows.resize(size_t(BandHeight));
    for (int32_t y = 0; y < BandHeight; ++y)
        g.Rows[size_t(y)] = WrapRound(static_cast<double>(y + RowOffset) * ScaleY, PictureHeight);
    return g;
}

void SurImpressionRows(imaging::TBitmap32& Band, const TSurImpressionJob& Job, int32_t First, int32_t Last)
{
    if (!Job.Picture || Job.Picture->Empty() || Job.Grid.Empty())
        return;
    // Limits the work to what both the band and the grid cover; the caller's row range is clipped
    // the same way.
    const int32_t width = std::min<int32_t>(Band.Width(), int32_t(Job.Grid.Columns.size()));
    First = std::max(First, 0);
    Last = std::min({Last, Band.Height() - 1, int32_t(Job.Grid.Rows.size()) - 1});
    for (int32_t y = First; y <= Last; ++y) {
        const uint32_t* picture = Job.Picture->ScanLine(Job.Grid.Rows[size_t(y)]);
        uint32_t* line = Band.ScanLine(y);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p = picture[Job.Grid.Columns[size_t(x)]];
            // Picture pixels with byte 3 at 20 or below leave the fabric as it is.
            if ((p >> 24) <= 20)
                continue;
            const uint32_t slot = line[x] >> 24;
            // Unless every pixel is to be printed, only pixels showing a thread (slot below 32) of
            // a flagged yarn are blended.
            if (!Job.EveryPixel && (slot >= 32 || !Job.Flagged[slot]))
                continue;
            line[x] = BlendPixel(p, line[x], Job.Opacity);
        }
    }
}

void TSurImpressionThread::Execute() { SurImpressionRows(*Band, *Job, First, Last); }

void SurImpressionEffect(const imaging::TBitmap32& Picture, imaging::TBitmap32& Band, int64_t RowOffset,
                         double ScaleX, double ScaleY)
{
    if (Picture.Empty() || Band.Empty())
        return;
    TSurImpressionJob job;
    job.Picture = &Picture;
    job.Grid = PictureGrid(Picture.Width(), Picture.Height(), Band.Width(), Band.Height(), RowOffset, ScaleX, ScaleY);
    if (job.Grid.Empty())
        return;
    job.Opacity = OverPrintOpacity;
    // With tufts on, every pixel takes the print, whatever its slot.
    job.EveryPixel = TuftsEnabled;
    // Flagged follows the slot numbering of byte 3: 0..15 warp, 16..31 weft.
    for (size_t k = 0; k < 16; ++k) {
        job.Flagged[k] = OverPrintWarpYarns[k];
        job.Flagged[16 + k] = OverPrintWeftYarns[k];
    }
    // With one thread, all rows run here without a worker.
    if (data::ThreadCount <= 1) {
        SurImpressionRows(Band, job, 0, Band.Height() - 1);
        return;
    }
    // The job and the band are handed over by address, so the workers must have finished before
    // this function returns.
    RunRowWorkers(Band.Height(), data::ThreadCount, [&](int32_t First, int32_t Last) {
        return std::make_unique<TSurImpressionThread>(&Band, &job, First, Last);
    });
}

// ---- pressure -------------------------------------------------------------------------

uint32_t PressPixel(uint32_t Pixel, uint8_t Grey, uint8_t Reference, int32_t Strength)
{
    // Strength 100 gives s = 8200, close to 8192, so a grey step moves L by about one step.
    // Example: grey 50 above the reference at strength 100 adds (50 × 8200) >> 13 = 50.
    const int64_t s = int64_t(Strength) * 82;
    const int64_t L = Pixel & 0xFF;
    // Grey above the reference brightens and grey below darkens; an equal grey leaves L as it is.
    const int64_t v = Grey > Reference ? L + Scaled(int64_t(Grey) - Reference, s)
                                       : L - Scaled(int64_t(Reference) - Grey, s);
    return WithL(Pixel, v);
}

void PressureRows(imaging::TBitmap32& Band, const TPressureJob& Job, int32_t First, int32_t Last)
{
    if (!Job.Picture || !IsGrey(*Job.Picture) || Job.Grid.Empty())
        return;
    const int32_t width = std::min<int32_t>(Band.Width(), int32_t(Job.Grid.Columns.size()));
    First = std::max(First, 0);
    Last = std::min({Last, Band.Height() - 1, int32_t(Job.Grid.Rows.size()) - 1});
    for (int32_t y = First; y <= Last; ++y) {
        // The row and column of the pressure picture come from the grid, which repeats the picture
        // across the fabric.
        const uint8_t* grey = Job.Picture->ScanLine(Job.Grid.Rows[size_t(y)]);
        uint32_t* line = Band.ScanLine(y);
        for (int32_t x = 0; x < width; ++x)
            line[x] = PressPixel(line[x], grey[Job.Grid.Columns[size_t(x)]], Job.Reference, Job.Strength);
    }
}

void TPressureThread::Execute() { PressureRows(*Band, *Job, First, Last); }

void PressureEffect(imaging::TBitmap32& Band, int64_t RowOffset, int32_t Strength, double ScaleX, double ScaleY)
{
    if (!IsGrey(PressurePicture) || Band.Empty())
        return;
    TPressureJob job;
    job.Picture = &PressurePicture;
    // DIB heights may be negative, so the grid uses the absolute row count.
    job.Grid = PictureGrid(PressurePicture.GetWidth(), DibHeight(PressurePicture), Band.Width(), Band.Height(),
                           RowOffset, ScaleX, ScaleY);
    if (job.Grid.Empty())
        return;
    job.Strength = Strength;
    job.Reference = PressureReference;
    if (data::ThreadCount <= 1) {
        PressureRows(Band, job, 0, Band.Height() - 1);
        return;
    }
    RunRowWorkers(Band.Height(), data::ThreadCount, [&](int32_t First, int32_t Last) {
        return std::make_unique<TPressureThread>(&Band, &job, First, Last);
    });
}

// ---- shadow ------------------------------------------------------------------------------

void ShadowRows(imaging::TBitmap32& Band, const TShadowJob& Job, int32_t First, int32_t Last)
{
    if (!Job.Texture || !IsGrey(*Job.Texture))
        return;
    const int32_t tw = Job.Texture->GetWidth(), th = DibHeight(*Job.Texture);
    First = std::max(First, 0);
    Last = std::min(Last, Band.Height() - 1);
    for (int32_t y = First; y <= Last; ++y) {
        // The texture tiles at its own pixel size with no scaling, with rows counted from the top
        // of the output. The correction keeps ty non-negative.
        int64_t ty = (Job.RowOffset + y) % th;
        if (ty < 0)
            ty += th;
        const uint8_t* grey = Job.Texture->ScanLine(static_cast<int32_t>(ty));
        uint32_t* line = Band.ScanLine(y);
        for (int32_t x = 0, tx = 0; x < Band.Width(); ++x) {
            // ShadowNeutral is the grey that leaves a pixel unchanged.
            line[x] = PressPixel(line[x], grey[tx], ShadowNeutral, Job.Strength);
            if (++tx == tw)
                tx = 0;
        }
    }
}

void TShadowThread::Execute() { ShadowRows(*Band, *Job, First, Last); }

void ShadowEffect(imaging::TBitmap32& Band, int32_t Level, int64_t RowOffset)
{
    if (!IsGrey(data::FiberPicture) || Band.Empty())
        return;
    TShadowJob job;
    job.Texture = &data::FiberPicture;
    // Only the low byte of Level is used as the strength.
    job.Strength = Level & 0xFF;
    job.RowOffset = RowOffset;
    if (data::ThreadCount <= 1) {
        ShadowRows(Band, job, 0, Band.Height() - 1);
        return;
    }
    RunRowWorkers(Band.Height(), data::ThreadCount, [&](int32_t First, int32_t Last) {
        return std::make_unique<TShadowThread>(&Band, &job, First, Last);
    });
}

// ---- sine waves -----------------------------------------------------------------------

namespace {

bool Is16(const imaging::TDibImage& Map)
{
    return Map.HasImage() && Map.GetBitCount() == 16 && Map.GetWidth() > 0 && Map.GetHeight() != 0 && Map.RowStep != 0;
}

int32_t SineByte(size_t Index)
{
    // Cycles through SineWaveBytes, and gives 0 when it is empty.
    return SineWaveBytes.empty() ? 0 : SineWaveBytes[Index % SineWaveBytes.size()];
}

uint32_t Waved(uint32_t Pixel, double Argument)
{
    // L is moved by SineAmplitude × sin(argument) and clamped to -1..256 before WithL; a
    // non-finite result writes 0.
    const double v = std::sin(Argument) * static_cast<double>(SineAmplitude) + static_cast<double>(Pixel & 0xFF);
    return WithL(Pixel, std::isfinite(v) ? static_cast<int64_t>(std::clamp(std::nearbyint(v), -1.0, 256.0)) : 0);
}

} // namespace

void WarpSineWaves(imaging::TBitmap32& Band, const imaging::TDibImage& WarpMap, int64_t RowOffset)
{
    if (std::none_of(SineWarpYarns.begin(), SineWarpYarns.end(), [](bool b) { return b; }) || !Is16(WarpMap) ||
        Band.Empty())
        return;
    const int32_t width = std::min(Band.Width(), WarpMap.GetWidth());
    const int32_t height = std::min(Band.Height(), std::abs(WarpMap.GetHeight()));
    const float period = static_cast<float>(SinePeriod) / 100.0f;
    for (int32_t y = 0; y < height; ++y) {
        const auto* ends = reinterpret_cast<const uint16_t*>(WarpMap.ScanLine(y));
        uint32_t* line = Band.ScanLine(y);
        size_t k = 0;
        const double row = static_cast<double>(RowOffset + y);
        for (int32_t x = 0; x < width; ++x) {
            const uint16_t e = ends[x];
            // Skips pixels with no end, pixels whose byte 3 is 32 or above, and ends beyond
            // EndYarns.
            if (e == NoThread || (line[x] >> 24) >= 32 || e >= EndYarns.size())
                continue;
            const uint8_t slot = EndYarns[e];
            if (slot < SineWarpYarns.size() && SineWarpYarns[slot]) {
                // Example: a byte of 20 gives phase 0.8. k starts at 0 on every row and moves on
                // only at pixels of unflagged yarns.
                const float phase = static_cast<float>(100 - SineByte(k)) / 100.0f;
                // The argument grows with the output row, RowOffset included, so the wave runs
                // along the warp and continues across bands.
                line[x] = Waved(line[x], static_cast<double>(phase) * static_cast<double>(period) * row);
            } else {
                ++k;
            }
        }
    }
}

void WeftSineWaves(imaging::TBitmap32& Band, const imaging::TDibImage& WeftMap)
{
    if (std::none_of(SineWeftYarns.begin(), SineWeftYarns.end(), [](bool b) { return b; }) || !Is16(WeftMap) ||
        Band.Empty())
        return;
    const int32_t width = std::min(Band.Width(), WeftMap.GetWidth());
    const int32_t height = std::min(Band.Height(), std::abs(WeftMap.GetHeight()));
    const float period = static_cast<float>(SinePeriod) / 100.0f;
    // columns is at least 1 here, since an empty band returned above.
    const size_t columns = size_t(Band.Width());
    size_t index = 0;
    auto flagged = [](uint16_t Pick) {
        if (Pick >= PickYarns.size())
            return false;
        const uint8_t slot = PickYarns[Pick];
        return slot < SineWeftYarns.size() && SineWeftYarns[slot];
    };
    for (int32_t y = 0; y < height; ++y) {
        const auto* picks = reinterpret_cast<const uint16_t*>(WeftMap.ScanLine(y));
        uint32_t* line = Band.ScanLine(y);
        bool weft = false, waved = false;
        // Each row gets one phase, taken from the current index.
        const float phase = static_cast<float>(100 - SineByte(index)) / 100.0f;
        for (int32_t x = 0; x < width; ++x) {
            const uint16_t p = picks[x];
            if (p == NoThread)
                continue;
            weft = true;
            if (!flagged(p))
                continue;
            waved = true;
            // The argument grows with the column, so the weft wave runs across the fabric.
            line[x] = Waved(line[x], static_cast<double>(period) * x * static_cast<double>(phase));
        }
        // The index moves on, modulo the band width, only after a row that held weft but had no
        // waved pixel.
        if (weft && !waved)
            index = (index + 1) % columns;
    }
}

// ---- installation ------------------------------------------------------------------------

void InstallSurfaceEffects()
{
    TBandEffectHooks& hooks = BandEffectHooks();
    hooks.Delave = DelaveEffect;
    hooks.DelaveFlagged = DelaveFlaggedEffect;
    hooks.Feutrage = FeutrageEffect;
    hooks.WarpSineWaves = WarpSineWaves;
    hooks.WeftSineWaves = WeftSineWaves;
    // The lambda reads OverPrintPicture at each call, so a picture loaded later is used without
    // installing the hooks again.
    hooks.SurImpression = [](imaging::TBitmap32& Band, int64_t RowOffset, double ScaleX, double ScaleY) {
        SurImpressionEffect(OverPrintPicture, Band, RowOffset, ScaleX, ScaleY);
    };
    hooks.Pressure = PressureEffect;
    hooks.Shadow = ShadowEffect;
    hooks.Economic = EconomicEffect;
}

} // namespace simulation
