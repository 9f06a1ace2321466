// The build of the textured-yarn wizard: picture to strip, core, repeats,
// modulation and irregularity (the window is in ScanWizardF.cpp).
#include "yarn/ScanWizardF.h"

#include "data/Settings.h"
#include "data/YarnModel.h"
#include "data/YarnUnit.h"
#include "imaging/Dib.h"
#include "imaging/DibResample.h"
#include "resources/Messages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace yarn {

namespace {

// Height in pixels of the strip, the core and every intermediate picture the build makes, so their
// rows line up one to one.
constexpr int32_t StripHeight = 20;

// Round half to even, of a finite value inside the 32-bit range.
int64_t RoundEven(double v) { return std::llrint(v); }

// Rejects NaN and infinities as well as zero and negatives.
bool Positive(double v) { return std::isfinite(v) && v > 0; }

// Expects 32-bit pixels and writes v into every pixel. It goes through ScanLine row by row, so it
// does not depend on the row stride.
void FillDib(TDibImage& pic, uint32_t v)
{
    for (int32_t y = 0; y < pic.GetHeight(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pic.ScanLine(y));
        std::fill(row, row + pic.GetWidth(), v);
    }
}

} // namespace

// Maps a refusal to its message in the "ScanWizardF" table; None gives an empty string without a
// lookup.
std::string ScanRefusalText(TScanRefusal R)
{
    const char* id = nullptr;
    switch (R) {
    case TScanRefusal::None: return "";
    case TScanRefusal::NoPicture: id = "IDS_40"; break;
    case TScanRefusal::NotPositive: id = "IDS_41"; break;
    case TScanRefusal::TooThin: id = "IDS_42"; break;
    case TScanRefusal::TooLarge: id = "IDS_43"; break;
    }
    return resources::MessageText("ScanWizardF", id);
}

// Worked example, assuming a calibration width of 400 and CountToNm giving 24: S = 200/400*10 = 5;
// d = sqrt(1000/24)/18*5 ≈ 1.79, so D = 2; a twist of 500 gives P = 1000/500*5 = 10, L = 50,
// CoreWidth = 20*50/(5*2) = 100 and Slope = 50/15 ≈ 3.33.
TScanRefusal ComputeCoreGeometry(const TScanParams& Params, TCoreGeometry& G)
{
    const double W = data::ScreenCalibrationWidth;
    // Twist is an integer, so a plain test is enough for it.
    if (!Positive(Params.Count) || !Positive(Params.Plies) || !Positive(Params.MaterialFactor) ||
        Params.Twist <= 0 || !Positive(W))
        return TScanRefusal::NotPositive;
    // G is reset only after the first checks; a later refusal leaves it partly filled.
    G = TCoreGeometry();
    G.S = 200.0f / float(W) * 10.0f;
    G.Nm = CountToNm(Params.Count, Params.Unit);
    if (!Positive(G.Nm) || !std::isfinite(G.S) || !(G.S > 0))
        return TScanRefusal::NotPositive;
    const double d = std::sqrt(1000.0 / (G.Nm / Params.Plies)) / Params.MaterialFactor * G.S;
    // The cap keeps d inside the range that RoundEven requires before it is rounded.
    if (!std::isfinite(d) || d > 1e6)
        return TScanRefusal::TooLarge;
    G.D = int32_t(RoundEven(d));
    if (G.D < 1)
        return TScanRefusal::TooThin;
    G.P = (1000.0f / float(Params.Twist)) * G.S;
    const double l = 5.0 * double(G.P);
    // The same bound is applied to five pitches before rounding; the width itself is checked again
    // at 256.
    if (!std::isfinite(l) || l > double(MaxYarnPictureWidth) * 10)
        return TScanRefusal::TooLarge;
    G.L = int32_t(RoundEven(l));
    const double cw = 20.0 * G.L / (5.0 * G.D);
    if (cw > double(MaxYarnPictureWidth))
        return TScanRefusal::TooLarge;
    G.CoreWidth = int32_t(RoundEven(cw));
    // A very thick yarn with a short pitch can round cw to 0, which is refused here.
    if (G.CoreWidth < 1)
        return TScanRefusal::TooThin;
    G.Slope = 5.0f * G.P / (5.0f * float(G.D) * 1.5f);
    return TScanRefusal::None;
}

// Sets shared globals first: the contrast, colour slot 0 as mid-grey, and a chiné pool of
// YarnColorRepeats[0] copies of that slot (a negative repeat count gives an empty pool). Then it
// creates Core and fills it with the same grey before drawing the twisted section.
bool BuildCorePicture(const TScanParams& Params, const TCoreGeometry& G, TDibImage& Core)
{
    YarnContrast = Params.Relief;
    YarnColors[0] = MakeYarnColorSlot(LabPixel(128, 128, 128, 255), YarnContrast);
    const int32_t n = std::max(0, YarnColorRepeats[0]);
    ChinePool.assign(size_t(n), YarnColors[0]);
    ChinePoolCount = n;
    if (!imaging::NewDib32(&Core, G.CoreWidth, StripHeight))
        return false;
    FillDib(Core, LabPixel(128, 128, 128, 255));
    DrawTwistedSection(Core, 0, G.CoreWidth, G.Slope, 0, StripHeight);
    // Only a "Z" twist (1) is mirrored; S (0) and none (2) stay as drawn.
    if (Params.TwistDirection == 1)
        MirrorYarnPicture(Core);
    return true;
}

TScanRefusal CreateScannedYarn(const QImage& Picture, TScanParams& Params, TScanBuild& Out)
{
    if (Picture.isNull() || Picture.width() < 1 || Picture.height() < 1)
        return TScanRefusal::NoPicture;
    TCoreGeometry g;
    const TScanRefusal r = ComputeCoreGeometry(Params, g);
    if (r != TScanRefusal::None)
        return r;
    // Every size is known before anything is changed.
    const int64_t stripWidth =
        std::max<int64_t>(1, RoundEven(double(Picture.width()) * StripHeight / Picture.height()));
    // f is the number of whole cores closest to the strip width. With a strip of 80 and a core of
    // 100, f is 1 and the final width is 100; f is never below 1.
    const int64_t f = std::max<int64_t>(1, RoundEven(double(stripWidth) / g.CoreWidth));
    // All size checks run here, before any global picture or colour is touched.
    if (stripWidth > MaxYarnPictureWidth || f * g.CoreWidth > MaxYarnPictureWidth)
        return TScanRefusal::TooLarge;
    const int32_t width = int32_t(f * g.CoreWidth);

    // 1. The strip.
    TDibImage source;
    if (!source.CopyFromBitmap(Picture.convertToFormat(QImage::Format_RGB32)))
        return TScanRefusal::NoPicture;
    auto strip = std::make_unique<TDibImage>();
    if (!imaging::NewDib32(strip.get(), int32_t(stripWidth), StripHeight))
        return TScanRefusal::TooLarge;
    strip->StretchFromDib(&source);
    source.FreeImage();
    // Opaque RGB for the conversion (the copy's fourth byte is not alpha).
    for (int32_t y = 0; y < StripHeight; ++y) {
        uint8_t* row = strip->ScanLine(y);
        for (int32_t x = 0; x < strip->GetWidth(); ++x)
            row[size_t(x) * 4 + 3] = 255;
    }
    auto core = std::make_unique<TDibImage>();
    auto resampled = std::make_unique<TDibImage>();
    TDibImage tiled;
    if (!imaging::NewDib32(resampled.get(), width, StripHeight) || !imaging::NewDib32(&tiled, width, StripHeight))
        return TScanRefusal::TooLarge;

    // 2. Lab, kept as the texture source.
    ConvertRGBToLab(*strip);
    // The texture source is created on first use and kept between builds; it receives the strip
    // already in Lab.
    if (!TextureSourcePicture)
        TextureSourcePicture = std::make_unique<TDibImage>();
    TextureSourcePicture->Assign(strip.get());
    // 3. The core.
    if (!BuildCorePicture(Params, g, *core))
        return TScanRefusal::TooLarge;
    // 4, 5. Resampled onto f repeats of the core.
    imaging::ResampleDib(strip.get(), resampled.get(), imaging::Lanczos3Filter, 3.0f);
    strip.reset();
    // 6. Tiled core.
    for (int32_t y = 0; y < StripHeight; ++y)
        for (int64_t i = 0; i < f; ++i)
            std::memcpy(tiled.ScanLine(y) + size_t(i) * size_t(g.CoreWidth) * 4, core->ScanLine(y),
                        size_t(g.CoreWidth) * 4);
    // 7. Lightness modulated by the core; alpha 255.
    for (int32_t y = 0; y < StripHeight; ++y) {
        uint8_t* p = resampled->ScanLine(y);
        const uint8_t* c = tiled.ScanLine(y);
        for (int32_t x = 0; x < width; ++x, p += 4, c += 4) {
            // Channel 0 is scaled by the core's channel 0 over 128. A core value of 128 leaves it
            // unchanged; with p = 100 and c = 192 the result is 19200 >> 7 = 150; a result over
            // 255 is capped.
            p[0] = uint8_t(std::min<uint32_t>(255, (uint32_t(p[0]) * c[0]) >> 7));
            p[3] = 255;
        }
    }
    tiled.FreeImage();
    // 8. Irregular length.
    if (Params.Irregularity > 0) {
        int32_t count = Params.IrregularSections;
        ApplyLengthIrregularity(*resampled, Params.Irregularity, count);
        Params.IrregularSections = count;
    }
    // 9. The wizard's yarn.
    if (!WizardYarnPicture)
        WizardYarnPicture = std::make_unique<TDibImage>();
    WizardYarnPicture->Assign(resampled.get());
    // 10. The screen copy.
    ConvertLabToPrinterRGB(*resampled);
    QImage shown;
    resampled->CopyToBitmap(shown);
    Out.Result = shown.convertToFormat(QImage::Format_RGB32);
    Out.Core = std::move(core);
    Out.Repeats = int32_t(f);
    return TScanRefusal::None;
}

} // namespace yarn
