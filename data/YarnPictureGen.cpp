// Yarn pictures drawn from a record's parameters (default yarns and yarns
// embedded in fabric files), with the texture routines of the yarn picture
// builder.

#include "data/Settings.h"
#include "data/YarnStream.h"
#include "data/YarnTables.h"
#include "platform/Dialogs.h"
#include "platform/PasMath.h"
#include "platform/PasRandom.h"
#include "data/YarnFile.h"
#include "data/YarnUnit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace data {

namespace {

// The picture builder's slot and chiné state belongs to the main window's
// yarn: it is saved before a record's picture is drawn and put back after.
struct TSavedYarnUnitState {
    // Each member copies the matching global when the object is built, so declaring one at the top
    // of a function snapshots the main window's slot and chiné state. The destructor writes it
    // back, also when the drawing throws and the stack unwinds.
    decltype(yarn::YarnColors) Colors = yarn::YarnColors;
    decltype(yarn::YarnColorRepeats) Repeats = yarn::YarnColorRepeats;
    int32_t ColorCount = yarn::YarnColorCount;
    int32_t Contrast = yarn::YarnContrast;
    std::vector<std::vector<int32_t>> ChineRows = yarn::ChineRows;
    int32_t ChineRowCount = yarn::ChineRowCount;
    std::vector<yarn::TYarnColorSlot> ChinePool = yarn::ChinePool;
    int32_t ChinePoolCount = yarn::ChinePoolCount;
    int32_t ChineSquareSize = yarn::ChineSquareSize;
    ~TSavedYarnUnitState()
    {
        yarn::YarnColors = Colors;
        yarn::YarnColorRepeats = Repeats;
        yarn::YarnColorCount = ColorCount;
        yarn::YarnContrast = Contrast;
        // The vectors are moved back because the object is ending; the scalar members are copied.
        yarn::ChineRows = std::move(ChineRows);
        yarn::ChineRowCount = ChineRowCount;
        yarn::ChinePool = std::move(ChinePool);
        yarn::ChinePoolCount = ChinePoolCount;
        yarn::ChineSquareSize = ChineSquareSize;
    }
};

// Turns a computed pixel length into an integer. NaN, infinities, zero and negatives give 0,
// anything above MaxGeneratedYarnWidth is capped, and the rest is rounded (12.6 gives 13).
int32_t Len(double v)
{
    if (!std::isfinite(v) || v <= 0)
        return 0;
    if (v > MaxGeneratedYarnWidth)
        return MaxGeneratedYarnWidth;
    return static_cast<int32_t>(platform::Round(v));
}

// Same as Len but never below 1, so a picture created with this width always has at least one
// column.
int32_t Width(double v) { return std::clamp(Len(v), 1, MaxGeneratedYarnWidth); }

// The height is taken as an absolute value because a DIB may report a negative height; every
// 32-bit pixel of every row is set.
void Fill(TDibImage& pic, uint32_t color)
{
    for (int32_t y = 0; y < std::abs(pic.GetHeight()); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pic.ScanLine(y));
        std::fill(row, row + pic.GetWidth(), color);
    }
}

// The low byte of a pixel, which for the Lab pixels here is the L byte (RebuildYarnPicture unpacks
// the Lab bytes from the low byte upward).
uint8_t LByte(uint32_t p) { return static_cast<uint8_t>(p & 0xFF); }

} // namespace

void GenerateYarnPicture(TParamYarnImage& r, TDibImage& Picture)
{
    platform::TBusyCursor busy(901);
    // From here on the record's colours overwrite the global slots; saved puts the main window's
    // values back when the function returns.
    TSavedYarnUnitState saved;
    const int32_t H = yarn::YarnStripHeight;
    // A record with zero or negative ColorCount is still drawn with its first slot.
    const int32_t n = std::clamp(r.ColorCount, 1, YarnColorSlotCount);

    // With LimitRelief the relief may not exceed any slot's distance from L 0 or L 255. Relief 25
    // with an L byte of 240 drops to 15.
    int32_t relief = std::clamp(r.Relief, 0, 255);
    if (r.LimitRelief)
        for (int32_t i = 0; i < n; ++i)
            relief = std::min({relief, int32_t(LByte(r.Colors[i])), 255 - int32_t(LByte(r.Colors[i]))});
    yarn::YarnContrast = relief;
    yarn::YarnColorCount = n;
    int64_t listLength = 0;
    // Slots beyond n keep their old colour but get repeat 0, so they take no part in the section
    // lists; listLength sums the repeats in use.
    for (int32_t i = 0; i < yarn::YarnSlotCapacity; ++i) {
        if (i < n) {
            yarn::YarnColors[i] = yarn::MakeYarnColorSlot(r.Colors[i], relief);
            yarn::YarnColorRepeats[i] = std::clamp(r.ColorRepeats[i], 0, 1000);
            listLength += yarn::YarnColorRepeats[i];
        } else {
            yarn::YarnColorRepeats[i] = 0;
        }
    }
    // If every repeat is 0, slot 0 gets one repeat, so the divisions by listLength below never
    // divide by zero.
    if (listLength == 0) {
        yarn::YarnColorRepeats[0] = 1;
        listLength = 1;
    }
    auto rep = [](int32_t j) { return yarn::YarnColorRepeats[j]; };

    r.NmCount = YarnNmCount(r.CountValue, r.CountUnit, r.Plies);
    r.CountText = YarnCountText(r.CountValue, r.CountUnit, r.Plies);
    // A zero twist is written back into the record as 100.
    if (r.Twist == 0)
        r.Twist = 100;
    // A count, material factor or twist that cannot make a yarn is drawn as the
    // default 40 Nm cotton would be.
    const long double nm = r.NmCount > 0 ? r.NmCount : 40.0L;
    const long double factor = r.MaterialFactor > 0 && std::isfinite(double(r.MaterialFactor)) ? r.MaterialFactor : 13.0L;
    const double twist = r.Twist > 0 ? r.Twist : 100;
    // For 40 Nm and factor 13, d = sqrt(25)/13 ≈ 0.385 and w ≈ 1.92. Twist 400 gives t = 12.5 and
    // slope = 12.5/2.88 ≈ 4.33.
    const double d = double(std::sqrt(1000.0L / nm) / factor);
    const double w = 5 * d;
    const double t = 5 * 1000 / twist;
    const float slope = static_cast<float>(t / (1.5 * w));
    // The whole strip counts as body, so SplitYarnPicture leaves a 20-row picture unsplit.
    r.BodyTop = 0;
    r.BodyBottom = 19;

    TDibImage pic;
    // Direction 0 is S, 1 is Z and 2 is none, so anything above 1 is drawn straight.
    const bool untwisted = r.TwistDirection > 1;
    switch (r.YarnType) {
    // Untwisted plied yarn shares 100 columns among the slots in proportion to their repeats;
    // repeats 1 and 3 give 25 and 75 columns. Advancing by at least 1 keeps the loop moving past
    // zero-length slots.
    case 0: {
        if (untwisted) {
            imaging::NewDib32(&pic, 100, H);
            for (int32_t x = 0, j = 0; x < 100; j = (j + 1) % n) {
                const int32_t len = Len(double(rep(j)) * 100 / double(listLength));
                if (len > 0)
                    yarn::DrawStraightSection(pic, x, len, j, H);
                x += std::max(len, 1);
            }
            break;
        }
        // The width is one turn per colour scaled by 20/w. Two colours with t 12.5 and w 1.92 give
        // 25 × 20/1.92 ≈ 260 columns, which are then shared by repeats.
        const int32_t width = Width(platform::Round(platform::Round(n * t) * 20.0 / w));
        imaging::NewDib32(&pic, width, H);
        for (int32_t x = 0, j = 0; x < width; j = (j + 1) % n) {
            const int32_t len = Len(double(rep(j)) * width / double(listLength));
            if (len > 0)
                yarn::DrawTwistedSection(pic, x, len, slope, j, H);
            x += std::max(len, 1);
        }
        break;
    }
    // When the chiné rows cannot be built, a 100-column picture of the first colour stands in.
    case 1: {
        const int32_t spacing = std::max(0, r.MottleSpacing);
        if (!yarn::BuildChineRows(spacing) || yarn::ChineRowCount < 1) {
            imaging::NewDib32(&pic, 100, H);
            Fill(pic, yarn::YarnColors[0].Base);
            break;
        }
        // o is the width of one chiné row, 20 × round(t)/w and at least 1; for example, t 10 and w
        // 2 give 100 columns.
        const int32_t o = std::max(1, Len(20.0 * platform::Round(t) / w));
        // Rows are capped so that o × rows stays within MaxGeneratedYarnWidth; at least one row is
        // always drawn.
        const int32_t rows = std::min<int32_t>(yarn::ChineRowCount, std::max(1, MaxGeneratedYarnWidth / o));
        imaging::NewDib32(&pic, o * rows, H);
        // The square size is set on the global that the chiné drawing reads, and saved restores it
        // afterwards.
        yarn::ChineSquareSize = std::clamp(r.MottleSize, 1, 100);
        for (int32_t k = 0; k < rows; ++k) {
            yarn::FillChinePool(k);
            if (r.FibreLines)
                yarn::DrawChineLines(pic, k * o, o, slope, yarn::ChineSquareSize, H);
            else
                yarn::DrawChineSquares(pic, k * o, o, yarn::ChineSquareSize);
        }
        // The twist stripes are shaded in a second pass, over every row band after all bands are
        // drawn.
        for (int32_t k = 0; k < rows; ++k)
            yarn::ShadeTwistStripes(pic, k * o, o, slope, r.TwistDirection, H);
        break;
    }
    // Multicolour repeats the n slots R times. Each section has a random length of at least 1
    // times its slot's repeat, and total sums these.
    case 2: {
        const int32_t R = std::clamp(r.MulticolourRepeat, 1, 255);
        const int32_t maxLen = std::max(1, r.MulticolourRandomMax);
        std::vector<int32_t> list(static_cast<size_t>(n) * R);
        int64_t total = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            list[i] = 1 + platform::Random(maxLen);
            total += int64_t(list[i]) * rep(int32_t(i % n));
        }
        const int32_t width = Width(3.0 * platform::Round(double(total) * t) * 20.0 / w);
        imaging::NewDib32(&pic, width, H);
        int64_t x = 0;
        // Drawing stops at the right edge, and a section that crosses it is cut to the columns
        // left.
        for (size_t i = 0; i < list.size() && x < width; ++i) {
            const int32_t j = int32_t(i % n);
            const int32_t len = Len(double(list[i]) * rep(j) * t * 20.0 / w);
            if (len > 0)
                yarn::DrawTwistedSection(pic, int32_t(x), std::min<int64_t>(len, width - x), slope, j, H);
            x += len;
        }
        break;
    }
    // Space-dye gives each slot rep × SR units of body, then one unit of gradient into the next
    // slot. E counts the units and c is pixels per unit. Two slots with repeat 1 and SR 5 give E =
    // 12.
    case 3: {
        const int32_t SR = std::clamp(r.SpaceRepeat, 0, 255);
        int64_t E = 0;
        for (int32_t j = 0; j < n; ++j)
            E += int64_t(rep(j)) * SR + 1;
        const double c = 20 * t / w;
        const int32_t width = Width(platform::Round(double(E) * c));
        imaging::NewDib32(&pic, width, H);
        int64_t x = 0;
        for (int32_t j = 0; x < width; j = (j + 1) % n) {
            const int32_t body = Len(double(rep(j)) * SR * c);
            // A gradient is at least one pixel, so x advances even when a body and its scaled
            // length are 0.
            const int32_t grad = std::max(1, Len(c));
            const int32_t next = (j + 1) % n;
            if (body > 0) {
                const int32_t len = int32_t(std::min<int64_t>(body, width - x));
                if (r.TwistDirection == 2)
                    yarn::DrawStraightSection(pic, int32_t(x), len, j, H);
                else
                    yarn::DrawTwistedSection(pic, int32_t(x), len, slope, j, H);
            }
            x += body;
            // The loop can end after a body, leaving out the gradient that would follow it.
            if (x >= width)
                break;
            const int32_t len = int32_t(std::min<int64_t>(grad, width - x));
            if (r.TwistDirection == 2)
                yarn::DrawGradientSection(pic, int32_t(x), len, next, j, H);
            else
                yarn::DrawTwistedGradientSection(pic, int32_t(x), len, slope, next, j, H);
            x += grad;
        }
        break;
    }
    default:
        // Kinds drawn from pictures or wizards cannot be redrawn from the
        // parameters: their first colour stands for them.
        imaging::NewDib32(&pic, 100, H);
        Fill(pic, yarn::YarnColors[0].Base);
        break;
    }

    // The finishing passes run only on a picture that was created.
    if (pic.HasImage()) {
        // For the kinds drawn here, a Z twist is the mirror image of the S drawing.
        if (r.TwistDirection == 1 && r.YarnType < 5)
            yarn::MirrorYarnPicture(pic);
        if (r.YarnType < 5) {
            int32_t roundness = std::max(0, r.Roundness);
            // LimitRoundness caps roundness by the L bytes of the light, base and dark shades of
            // every slot in use.
            if (r.LimitRoundness)
                for (int32_t i = 0; i < n; ++i)
                    for (uint32_t p : {yarn::YarnColors[i].Light, yarn::YarnColors[i].Base, yarn::YarnColors[i].Dark})
                        roundness = std::min({roundness, int32_t(LByte(p)), 255 - int32_t(LByte(p))});
            yarn::ShadeRoundness(pic, roundness, ShinyYarns);
        }
        // Length irregularity is applied to plied and chiné yarns only.
        if (r.YarnType <= 1 && r.IrregularityLength > 0) {
            int32_t count = r.Irregularity;
            yarn::ApplyLengthIrregularity(pic, r.IrregularityLength, count);
        }
        if (r.Fades && r.YarnType != 8 && r.FadeWave > 0)
            yarn::AddSineBrightness(pic, r.FadeWave);
        // Scrambling uses chance out of 20, so chiné moves about half its pixels within radius 10
        // and the other kinds about 30% within radius 6. The result replaces pic only when a
        // picture came out.
        if (r.YarnType < 5 && n > 1) {
            TDibImage scrambled;
            if (r.YarnType == 1)
                ScrambleDibPixels(pic, scrambled, 10, 10);
            else
                ScrambleDibPixels(pic, scrambled, 6, 6);
            if (scrambled.HasImage())
                CopyDibPicture(scrambled, pic);
        }
    }
    // Picture is emptied first, so it stays empty when nothing was drawn instead of keeping an
    // older picture.
    Picture.FreeImage();
    if (pic.HasImage())
        CopyDibPicture(pic, Picture);
}

// Redraws the record into a fresh picture. The mean Lab is measured on the picture for several
// colours or kinds above 1, and otherwise read from the first colour's bytes.
void RebuildYarnPicture(TParamYarnImage& r, uint32_t& Rgb)
{
    r.Picture = NewYarnPicture();
    GenerateYarnPicture(r, *r.Picture);
    if (r.ColorCount > 1 || r.YarnType > 1)
        yarn::AverageYarnColorLab(r.Picture.get(), r.ColorCount, r.YarnType, r.AverageLab[0], r.AverageLab[1],
                                  r.AverageLab[2]);
    else
        r.AverageLab = {LByte(r.Colors[0]), uint8_t((r.Colors[0] >> 8) & 0xFF), uint8_t((r.Colors[0] >> 16) & 0xFF)};
    // Picture32 keeps the full unsplit picture before SplitYarnPicture cuts r.Picture down to the
    // body rows.
    r.Picture32 = std::make_unique<TDibImage>();
    if (r.Picture->HasImage())
        CopyDibPicture(*r.Picture, *r.Picture32);
    SplitYarnPicture(r);
    // In low-memory storage the pictures move to temporary files and are released; the old
    // temporary files are removed first.
    if (LowMemoryYarnStorage) {
        DeleteRecordTempFiles(r);
        StoreRecordPictures(r);
    }
    Rgb = LabBytesToRgb(r.AverageLab[0], r.AverageLab[1], r.AverageLab[2]);
    r.Generated = true;
}

} // namespace data
