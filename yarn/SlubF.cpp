/*
 * Builds the picture of a slub yarn from a table of alternating plain and slub sections, and
 * provides the window that edits that table. CheckSlubInput validates cells, counts and sizes.
 * BuildSlubYarn converts millimetre lengths to pixels, has DrawSectionProfile draw, fill, colour
 * and shade a horizontal profile, turns it upright and lays twist stripes over it. TSlubForm
 * gathers parameters and rows for these functions and shows the result; on validation it copies
 * the picture and settings into shared state (SlubSections, YarnEditors, YarnColors,
 * CurrentYarnPicture) and closes. Sections are 0-based in the functions, with even indexes plain
 * and odd ones slubs, and each appears one row lower in the grid, below its heading.
 */
#include "yarn/SlubF.h"

#include "colourtools/cpicker.h"
#include "data/YarnModel.h"
#include "data/YarnUnit.h"
#include "imageview/ZImage.h"
#include "imageview/ZImageBox.h"
#include "imaging/Dib.h"
#include "imaging/ZGems.h"
#include "platform/Dialogs.h"
#include "resources/Messages.h"
#include "yarn/ColorListBox.h"
#include "yarn/MainF.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace yarn {

// The Lab bytes of the yarn's base colour. FormCreate loads it from YarnColors[0], the colour
// panel changes it, and validation writes it back.
std::array<uint8_t, 3> SlubYarnColor{128, 128, 128};

namespace {

std::string Text(const char* id) { return resources::MessageText("SlubF", id); }
QString QText(const char* id) { return QString::fromStdString(Text(id)); }

// Pixel values on the 32-bit Lab pictures. Outlines and fill are Black and untouched background is
// White; FloodFill and the colouring pass tell them apart by these values and by the top byte.
constexpr uint32_t Black = 0x00000000u;
constexpr uint32_t White = 0xFFFFFFFFu;
constexpr int32_t MaxProfileHeight = 20000; // rows of a profile: the slubs' thickness

// A cubic Bézier flattened and drawn with the line routine, its end point
// left out like a line's.
void DrawBezier(imaging::TZDataBitMap& pic, const std::array<int32_t, 8>& p)
{
    const double x0 = p[0], y0 = p[1], x1 = p[2], y1 = p[3], x2 = p[4], y2 = p[5], x3 = p[6], y3 = p[7];
    // The step count is three times the longest control leg, measured as |dx| + |dy|: legs of 10,
    // 20 and 5 give 60 steps. The clamp keeps at least one step and caps huge spans at 65,536.
    const double span = std::max({std::fabs(x1 - x0) + std::fabs(y1 - y0), std::fabs(x2 - x1) + std::fabs(y2 - y1),
                                  std::fabs(x3 - x2) + std::fabs(y3 - y2)});
    const int32_t n = std::clamp(static_cast<int32_t>(span * 3), 1, 65536);
    int32_t px = p[0], py = p[1];
    for (int32_t i = 1; i <= n; ++i) {
        const double t = double(i) / n, u = 1 - t;
        const double bx = u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3;
        const double by = u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3;
        // The last step lands exactly on the end point, so rounding cannot leave a gap before the
        // next piece. Steps that round to the same pixel draw nothing.
        const int32_t qx = i == n ? p[6] : static_cast<int32_t>(std::lround(bx));
        const int32_t qy = i == n ? p[7] : static_cast<int32_t>(std::lround(by));
        if (qx != px || qy != py) {
            DrawLabLine(pic, px, py, qx, qy, Black);
            px = qx;
            py = qy;
        }
    }
}

// Rounds halves up for positive values, so 2.5 gives 3. Negative values move toward zero after
// adding 0.5, so -2.5 gives -2.
int32_t TruncHalf(double v) { return static_cast<int32_t>(std::trunc(v + 0.5)); }

// The outline of one edge of a slub: from the plain edge Y0 up (or down) to
// the slub's edge Y.
void DrawSlubEdge(imaging::TZDataBitMap& pic, int32_t x0, int32_t len, int32_t gL, int32_t gR, int32_t Y0, int32_t Y)
{
    // The three pieces are a curve from (x0, Y0) to (bx, Y), a straight line from there to (cx,
    // Y), and a curve from (cx, Y) back to (x0 + len, Y0). The first curve leaves vertically and
    // arrives horizontally, and the last mirrors it, so each flank joins the flat parts smoothly.
    const int32_t ax = x0, ay = Y0, bx = x0 + len - gL, by = Y;
    DrawBezier(pic, {ax, ay, ax, by - TruncHalf((by - ay) / 2.0), TruncHalf((bx - ax) / 2.0) + ax, by, bx, by});
    const int32_t cx = x0 + gR, cy = Y;
    DrawLabLine(pic, bx, by, cx, cy, Black);
    const int32_t ex = x0 + len, ey = Y0;
    DrawBezier(pic, {cx, cy, TruncHalf((ex - cx) / 2.0) + cx, cy, ex, ey - TruncHalf((ey - cy) / 2.0), ex, ey});
}

// 4-connected fill of the white area around (X, Y).
void FloodFill(imaging::TZDataBitMap& pic, int32_t X, int32_t Y)
{
    // An explicit stack replaces recursion, so large areas cannot exhaust the call stack. Each
    // pixel is blackened when pushed, so it is pushed at most once. A start outside the picture or
    // not White fills nothing.
    const int32_t w = pic.Width(), h = pic.Height();
    if (X < 0 || Y < 0 || X >= w || Y >= h || GetLabPx(pic, X, Y) != White)
        return;
    std::vector<std::pair<int32_t, int32_t>> stack{{X, Y}};
    SetLabPx(pic, X, Y, Black);
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        const std::pair<int32_t, int32_t> next[4] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
        for (const auto& [nx, ny] : next) {
            if (nx >= 0 && ny >= 0 && nx < w && ny < h && GetLabPx(pic, nx, ny) == White) {
                SetLabPx(pic, nx, ny, Black);
                stack.push_back({nx, ny});
            }
        }
    }
}

// Returns 0 for counts that are not finite or not positive, and for conversions that give such
// values, so callers test one condition.
double CountToNmChecked(double Count, int32_t Unit)
{
    if (!std::isfinite(Count) || Count <= 0)
        return 0;
    const double nm = CountToNm(Count, Unit);
    return std::isfinite(nm) && nm > 0 ? nm : 0;
}

} // namespace

// ---- the core ------------------------------------------------------------------------------

int32_t DrawSectionProfile(const std::vector<TSlubSectionRecord>& Sections, bool Wash, double Contrast,
                           int32_t Prewash, std::unique_ptr<imaging::TZDataBitMap>& Picture)
{
    // Draws the outlines of all sections side by side, fills the inside, colours each column by
    // its section and, when asked, raises the inside across each section's range. Returns the mean
    // inside height per column, or -1 with Picture empty when sizes are out of range. Picture is
    // reset first, so a refusal never leaves an old picture.
    Picture.reset();
    int32_t D = 0;
    int64_t L = 0;
    for (const auto& s : Sections) {
        D = std::max(D, s.Thickness);
        L += std::max(0, s.Length);
    }
    if (L <= 0 || L > MaxYarnPictureWidth || D > MaxProfileHeight)
        return -1;
    const int32_t width = static_cast<int32_t>(L);
    // Plain sections are 20 rows thick, from top to bottom, centred on mid with 15 rows of margin.
    // D = 40 gives mid 35, top 26, bottom 45 and height 71.
    const int32_t height = D + 31;
    const int32_t mid = TruncHalf(D / 2.0) + 15;
    const int32_t top = mid - 9, bottom = mid + 10;
    auto pic = NewLabPicture(width, height, 255);
    if (!pic)
        return -1;
    int32_t x0 = 0;
    for (const auto& s : Sections) {
        const int32_t len = std::max(0, s.Length);
        if (!s.IsSlub) {
            DrawLabLine(*pic, x0, top, x0 + len, top, Black);
            DrawLabLine(*pic, x0, bottom, x0 + len, bottom, Black);
        } else {
            // Slopes run from 0 to 100: beyond, a flank would leave its section
            // (and a huge one would send the outline far off the picture).
            auto slope = [](double v) { return v > 0 ? std::min(v, 100.0) : 0.0; };
            const double left = slope(s.LeftSlope), right = slope(s.RightSlope);
            const int32_t gL = TruncHalf(len * left / 100);
            const int32_t gR = TruncHalf(len * right / 100);
            // With mid 35 and thickness 40, yU = trunc(16.5) = 16 and yD = trunc(55.5) = 55, so
            // the edges are 39 rows apart.
            const int32_t yU = static_cast<int32_t>(std::trunc(mid - s.Thickness / 2.0 + 1 + 0.5));
            const int32_t yD = static_cast<int32_t>(std::trunc(mid + s.Thickness / 2.0 + 0.5));
            DrawSlubEdge(*pic, x0, len, gL, gR, top, yU);
            DrawSlubEdge(*pic, x0, len, gL, gR, bottom, yD);
        }
        x0 += len;
    }
    // The seed is the centre of the picture, which lies inside the yarn band; the fill blackens
    // the area the outlines enclose.
    FloodFill(*pic, width / 2, height / 2);
    // Colour: the drawn and filled pixels take their section's colour.
    const uint32_t outside = LabPixel(255, 127, 127, 0);
    x0 = 0;
    for (const auto& s : Sections) {
        const int32_t len = std::max(0, s.Length);
        const uint32_t inside = (s.Color & 0x00FFFFFFu) | 0xFF000000u;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = x0; x < x0 + len; ++x)
                SetLabPx(*pic, x, y, (GetLabPx(*pic, x, y) >> 24) < 255 ? inside : outside);
        x0 += len;
    }
    // Each column counts its pixels with top byte 255, plus one. Columns with 20, 20 and 40 such
    // pixels give (21 + 21 + 41) / 3 = 27.
    int64_t sum = 0;
    for (int32_t x = 0; x < width; ++x) {
        int32_t n = 1;
        for (int32_t y = 0; y < height; ++y)
            n += (GetLabPx(*pic, x, y) >> 24) == 255;
        sum += n;
    }
    const int32_t mean = static_cast<int32_t>(sum / width);
    if (Wash && Prewash > 0) {
        // Section ranges overlap: each one after the first starts one pixel before the previous
        // end, and the last always runs to the final column. Lengths 10 and 5 give ranges 0 to 9
        // and 8 to 14.
        int64_t s = 0, e = -1;
        for (size_t k = 0; k < Sections.size(); ++k) {
            const int32_t len = std::max(0, Sections[k].Length);
            if (k == 0) {
                s = 0;
                e = len - 1;
            } else {
                s = e - 1;
                e = e + len;
            }
            if (k + 1 == Sections.size())
                e = L - 1;
            if (e <= s)
                continue; // a range of one pixel has no wash
            // Prewash is scaled by 2.55, so 40 gives 102, and plain sections divide this by
            // Contrast, giving 51 at Contrast 2. The raise follows half a sine over the range: 0
            // at both ends and the full amount in the middle. Only pixels with top byte 255
            // receive it.
            const long double a = Prewash * 2.55L;
            const double amplitude =
                std::nearbyint(static_cast<double>(Sections[k].IsSlub ? a : a / static_cast<long double>(Contrast)));
            for (int64_t j = std::max<int64_t>(s, 0); j <= std::min<int64_t>(e, L - 1); ++j) {
                const int32_t add = static_cast<int32_t>(
                    std::nearbyint(std::sin(double(j - s) / double(e - s) * M_PI) * amplitude));
                for (int32_t y = 0; y < height; ++y) {
                    const uint32_t p = GetLabPx(*pic, int32_t(j), y);
                    if ((p >> 24) == 255)
                        SetLabPx(*pic, int32_t(j), y, RaiseL8(p, std::max(0, add)));
                }
            }
        }
    }
    Picture = std::move(pic);
    return mean;
}

// Converts a metric count to Unit. Nm 50 gives 20 for unit 1, 200 for unit 2, 180 for unit 3 and
// 29.51 for unit 4; unit 0 and any other value return Nm unchanged.
double NmToCount(double Nm, int32_t Unit)
{
    switch (Unit) {
    case 1: return 1000.0 / Nm;
    case 2: return 10000.0 / Nm;
    case 3: return 9000.0 / Nm;
    case 4: return Nm * 36.0 / 61.0;
    default: return Nm;
    }
}

// The unit index is clamped to 0..4, so any value names an entry of CountUnitNames. A count of 20
// with unit 1 gives "20.00 " followed by that unit's name.
std::string FormatMeanCount(double Count, int32_t Unit)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", Count);
    return std::string(buf) + " " + CountUnitNames[std::clamp(Unit, 0, 4)];
}

// Rounds Count / Divisor to one decimal: 30 / 1.5 gives 20.0 and 10 / 3 gives 3.3.
double DividedSlubCount(double Count, double Divisor) { return std::nearbyint(Count * 10 / Divisor) / 10; }

// Returns the first refusal found, in this order: a bad or negative cell; a count, factor, twist
// or contrast that is not positive; a total length of 0 pixels; a twist period below 1; sizes over
// the limits. With Lengths false, length cells are not strictly parsed, and an unreadable one then
// counts as 0.
TWizardCheck CheckSlubInput(const TSlubParams& Params, const std::vector<TSlubRow>& Rows, bool Lengths)
{
    TWizardCheck c;
    // Every cell first, so that a refusal changes nothing.
    for (size_t k = 0; k < Rows.size(); ++k) {
        // Column numbers are the grid's, and Row is 1-based like the grid rows below the heading.
        const std::pair<int, const std::string*> cells[3] = {
            {1, &Rows[k].Length}, {3, &Rows[k].LeftSlope}, {4, &Rows[k].RightSlope}};
        for (const auto& [column, text] : cells) {
            if (column == 1 && !Lengths)
                continue;
            if (k % 2 == 0 && column != 1)
                continue; // a plain section's slopes are not read
            int32_t v;
            if (!ParseCellInt(*text, v)) {
                c.Code = TWizardCheck::BadCell;
                c.Row = int32_t(k) + 1;
                c.Column = column;
                c.Cell = *text;
                return c;
            }
        }
        int32_t length = 0;
        // A negative length is refused only when its text parses. With Lengths false, an
        // unreadable length passes here.
        if (ParseCellInt(Rows[k].Length, length) && length < 0) {
            c.Code = TWizardCheck::BadCell;
            c.Row = int32_t(k) + 1;
            c.Column = 1;
            c.Cell = Rows[k].Length;
            return c;
        }
    }
    const double nmY = CountToNmChecked(Params.Count, Params.Unit);
    const double nmS = CountToNmChecked(Params.SlubCount, Params.Unit);
    // The !(x > 0) forms also refuse NaN. A twist that rounds below 1, such as 0.4, is refused.
    if (nmY <= 0 || nmS <= 0 || !(Params.MaterialFactor > 0) || !std::isfinite(Params.MaterialFactor) ||
        !(std::nearbyint(Params.Twist) >= 1) || !std::isfinite(Params.Twist) || !(Params.Contrast > 0)) {
        c.Code = TWizardCheck::NotPositive;
        return c;
    }
    // Diameters use the same formula as in BuildSlubYarn. Counts of 20 and 10 Nm with factor 1
    // give dY = sqrt(50) ≈ 7.07 and dS = 10.
    const double dY = std::sqrt(1000 / nmY) / Params.MaterialFactor;
    const double dS = std::sqrt(1000 / nmS) / Params.MaterialFactor;
    int64_t L = 0;
    for (const auto& r : Rows) {
        int32_t mm = 0;
        if (!ParseCellInt(r.Length, mm))
            mm = 0;
        // The sum stops once it passes the picture width limit, which the size check below then
        // refuses.
        L += std::max<int64_t>(0, MmToPixels(mm, dY));
        if (L > MaxYarnPictureWidth)
            break;
    }
    if (L <= 0) {
        c.Code = TWizardCheck::ZeroLength;
        return c;
    }
    const int32_t period = TwistPeriod(dY, Params.Twist);
    if (period < 1) {
        c.Code = TWizardCheck::TwistTooHigh;
        return c;
    }
    // The stripes trace one line as long as the period.
    if (period > MaxTwistPeriod) {
        c.Code = TWizardCheck::TooLarge;
        return c;
    }
    // Slub thickness in pixels, with the plain yarn drawn 20 pixels thick: dS 10 and dY 7.07 give
    // round(28.28) = 28.
    const double ts = std::nearbyint(dS * 20 / dY);
    // The last test bounds the profile's area, its length times a height of max(20, ts) + 31, to
    // 2^25 = 33,554,432 pixels.
    if (L > MaxYarnPictureWidth || !(ts <= MaxProfileHeight) || L * int64_t(std::max(20.0, ts) + 31) > (int64_t(1) << 25)) {
        c.Code = TWizardCheck::TooLarge;
        return c;
    }
    return c;
}

// Checks first, then repeats the conversions without the checked wrappers, since the check already
// passed. Out is filled only on success.
TWizardCheck BuildSlubYarn(const TSlubParams& Params, const std::vector<TSlubRow>& Rows, TSlubBuild& Out)
{
    TWizardCheck c = CheckSlubInput(Params, Rows, false);
    if (!c.IsOk())
        return c;
    const double nmY = CountToNm(Params.Count, Params.Unit);
    const double nmS = CountToNm(Params.SlubCount, Params.Unit);
    const double dY = std::sqrt(1000 / nmY) / Params.MaterialFactor;
    const double dS = std::sqrt(1000 / nmS) / Params.MaterialFactor;
    const int32_t P = TwistPeriod(dY, Params.Twist);
    const int32_t TS = static_cast<int32_t>(std::nearbyint(dS * 20 / dY));
    std::vector<TSlubSectionRecord> sections;
    for (size_t k = 0; k < Rows.size(); ++k) {
        TSlubSectionRecord s;
        int32_t mm = 0;
        if (!ParseCellInt(Rows[k].Length, mm))
            mm = 0;
        s.Length = static_cast<int32_t>(std::max<int64_t>(0, MmToPixels(mm, dY)));
        // Even indexes are plain sections 20 pixels thick. Odd ones are slubs of thickness TS with
        // their slopes, and an unreadable slope cell stays 0.
        s.IsSlub = int32_t(k % 2);
        if (s.IsSlub) {
            int32_t left = 0, right = 0;
            ParseCellInt(Rows[k].LeftSlope, left);
            ParseCellInt(Rows[k].RightSlope, right);
            s.Thickness = TS;
            s.LeftSlope = left;
            s.RightSlope = right;
        } else {
            s.Thickness = 20;
        }
        s.Color = Rows[k].Color;
        sections.push_back(s);
    }
    std::unique_ptr<imaging::TZDataBitMap> profile;
    const int32_t m = DrawSectionProfile(sections, Params.Wash, Params.Contrast, Params.Prewash, profile);
    if (m < 0 || !profile) {
        c.Code = TWizardCheck::TooLarge;
        return c;
    }
    // The mean thickness is turned back into a count with the inverse of the diameter formula. A
    // mean of 20 gives t = dY, and so exactly the yarn's own Nm.
    const double t = m / 20.0 * dY;
    const double nm = 1000 / ((Params.MaterialFactor * t) * (Params.MaterialFactor * t));
    imaging::TZDataBitMap* turned = nullptr;
    // The turned copy comes back as a raw pointer, and picture owns it from here. The profile's
    // length becomes the picture's height.
    imaging::RotateDataBitmap90(true, profile.get(), turned, imaging::mmMemory, "");
    std::unique_ptr<imaging::TZDataBitMap> picture(turned);
    if (!picture || !picture->HasImage()) {
        c.Code = TWizardCheck::TooLarge;
        return c;
    }
    // The stripes are as long as the picture is high. They are laid with offset (width - 20) / 2,
    // which is 25 for a width of 71.
    const TStripePicture stripes = MakeTwistStripes(P, Params.Relief, Params.Roundness, Params.TwistDirection, picture->Height());
    LayTwistStripes(*picture, (picture->Width() - 20) / 2, stripes);
    Out.Picture = std::move(picture);
    Out.Sections = std::move(sections);
    Out.MeanThickness = m;
    Out.MeanCount = NmToCount(nm, Params.Unit);
    Out.Period = P;
    return c;
}

bool ProfileToYarnPicture(const imaging::TZDataBitMap& Picture, TDibImage& Out)
{
    return WizardToYarnPicture(Picture, Out);
}


// ---- the window ----------------------------------------------------------------------------------

TSlubForm::TSlubForm(QWidget* Parent) : QWidget(Parent)
{
    // Builds the controls, their grid layout, the section table and the preview, then connects the
    // signals and loads saved values through FormCreate. The row spin box steps by 2 between 2 and
    // 20, so plain and slub sections come in pairs. With keyboard tracking off, a typed value
    // reaches RowEditChange only when editing ends.
    setObjectName("SlubForm");
    auto* main = new QVBoxLayout(this);
    auto* bar = new QGridLayout;
    main->addLayout(bar);
    auto label = [this](const char* id) {
        auto* l = new QLabel(QText(id), this);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    fil_titre = WizardDoubleEdit(this, "fil_titre", 0.01, 100000, 2);
    TitreCb = new QComboBox(this);
    TitreCb->setObjectName("TitreCb");
    for (const char* u : CountUnitNames)
        TitreCb->addItem(u);
    flamme_titre = WizardDoubleEdit(this, "flamme_titre", 0.01, 100000, 2);
    fil_densite = WizardDoubleEdit(this, "fil_densite", 0.01, 1000, 2);
    RowEdit = new QSpinBox(this);
    RowEdit->setObjectName("RowEdit");
    RowEdit->setRange(2, 20);
    RowEdit->setSingleStep(2);
    RowEdit->setKeyboardTracking(false);
    ContEdit = WizardDoubleEdit(this, "ContEdit", 1, 10, 1);
    Panelcolor = new QLabel(this);
    Panelcolor->setObjectName("Panelcolor");
    Panelcolor->setFixedSize(48, 22);
    Panelcolor->setFrameShape(QFrame::Box);
    Panelcolor->setAutoFillBackground(true);
    // Double clicks on the colour panel are caught in eventFilter.
    Panelcolor->installEventFilter(this);
    RG_sens_fil = new QComboBox(this);
    RG_sens_fil->setObjectName("RG_sens_fil");
    RG_sens_fil->addItems({"S", "Z", QText("IDS_17")});
    TorsionEdit = WizardDoubleEdit(this, "TorsionEdit", 0, 100000, 0);
    TorsionEdit->setValue(400);
    ContrastEdit = WizardDoubleEdit(this, "ContrastEdit", 1, 100, 0);
    RondeurEdit = WizardDoubleEdit(this, "RondeurEdit", 0, 100, 0);
    DivisorBtn = new QPushButton(QText("IDS_10"), this);
    DivisorBtn->setObjectName("DivisorBtn");

    // Counts on the first row, the sections and the yarn colour on the
    // second, the twist and the shading on the third.
    bar->addWidget(label("IDS_11"), 0, 0);
    bar->addWidget(fil_titre, 0, 1);
    bar->addWidget(TitreCb, 0, 2);
    bar->addWidget(label("IDS_12"), 0, 3);
    bar->addWidget(flamme_titre, 0, 4);
    bar->addWidget(DivisorBtn, 0, 5);
    bar->addWidget(label("IDS_13"), 0, 6);
    bar->addWidget(fil_densite, 0, 7);
    bar->addWidget(label("IDS_14"), 1, 0);
    bar->addWidget(RowEdit, 1, 1);
    bar->addWidget(label("IDS_21"), 1, 3);
    bar->addWidget(Panelcolor, 1, 4);
    bar->addWidget(label("IDS_20"), 1, 6);
    bar->addWidget(ContEdit, 1, 7);
    bar->addWidget(label("IDS_15"), 2, 0);
    bar->addWidget(RG_sens_fil, 2, 1, 1, 2);
    bar->addWidget(label("IDS_16"), 2, 3);
    bar->addWidget(TorsionEdit, 2, 4);
    bar->addWidget(label("IDS_18"), 2, 6);
    bar->addWidget(ContrastEdit, 2, 7);
    bar->addWidget(label("IDS_19"), 2, 8);
    bar->addWidget(RondeurEdit, 2, 9);
    bar->setColumnStretch(10, 1);

    auto* body = new QHBoxLayout;
    main->addLayout(body, 1);
    Grid1 = new QTableWidget(this);
    Grid1->setObjectName("Grid1");
    Grid1->setColumnCount(6);
    Grid1->horizontalHeader()->hide();
    Grid1->verticalHeader()->hide();
    Grid1->setAcceptDrops(true);
    Grid1->viewport()->setAcceptDrops(true);
    // Drags over the table go through eventFilter, which accepts colours only on the colour
    // column.
    Grid1->viewport()->installEventFilter(this);
    Grid1->setMinimumWidth(420);
    body->addWidget(Grid1, 3);
    Z = new imageview::TZImageBox(this);
    Z->setObjectName("Z");
    Z->setMinimumSize(200, 200);
    body->addWidget(Z, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    CreateYarn = new QPushButton(QText("IDS_7"), this);
    CreateYarn->setObjectName("CreateYarn");
    ValidateYarn = new QPushButton(QText("IDS_8"), this);
    ValidateYarn->setObjectName("ValidateYarn");
    ValidateYarn->setEnabled(false);
    buttons->addWidget(CreateYarn);
    buttons->addWidget(ValidateYarn);
    main->addLayout(buttons);

    QObject::connect(RowEdit, &QSpinBox::valueChanged, this, [this](int) { RowEditChange(); });
    // filling_ is set while the code writes cells itself, so only user edits of the length column
    // refresh the footer sum.
    QObject::connect(Grid1, &QTableWidget::cellChanged, this, [this](int, int c) {
        if (!filling_ && c == 1)
            UpdateFooter();
    });
    QObject::connect(CreateYarn, &QPushButton::clicked, this, [this] { CreateYarnClick(); });
    QObject::connect(ValidateYarn, &QPushButton::clicked, this, [this] { ValidateYarnClick(); });
    QObject::connect(DivisorBtn, &QPushButton::clicked, this, [this] { DivisorClick(); });
    setWindowTitle(QText("IDS_1"));
    FormCreate();
}

// The image box is detached before the form's pictures are destroyed, and the main window forgets
// this form.
TSlubForm::~TSlubForm()
{
    if (Z)
        Z->GetImage()->SetBitmap(nullptr);
    if (FrmMain && FrmMain->SlubForm == this)
        FrmMain->SlubForm = nullptr;
}

// Row 0 holds the bold, fixed headings. The saved section count is clamped to 2..20 and rounded up
// to even, so 7 becomes 8.
void TSlubForm::FormCreate()
{
    filling_ = true;
    const char* heads[6] = {"IDS_22", "IDS_2", "IDS_3", "IDS_4", "IDS_5", "IDS_23"};
    Grid1->setRowCount(2);
    for (int c = 0; c < 6; ++c) {
        QTableWidgetItem* it = WizardCell(Grid1, 0, c);
        it->setText(QText(heads[c]));
        SetWizardCellFixed(it, true);
        QFont f = it->font();
        f.setBold(true);
        it->setFont(f);
        it->setBackground(palette().button());
    }
    filling_ = false;
    int n = std::clamp(SlubSectionCount, 2, 20);
    n += n % 2;
    const uint32_t base = YarnColors[0].Base;
    // The low three bytes of the base colour are its Lab bytes, lowest first.
    SlubYarnColor = {uint8_t(base), uint8_t(base >> 8), uint8_t(base >> 16)};
    const TYarnEditors& e = YarnEditors;
    fil_titre->setValue(e.fil_titre);
    TitreCb->setCurrentIndex(std::clamp(e.TitreCb, 0, 4));
    fil_densite->setValue(e.fil_densite);
    RondeurEdit->setValue(e.RondeurEdit);
    ContrastEdit->setValue(e.ContrastEdit);
    RG_sens_fil->setCurrentIndex(std::clamp(e.RG_sens_fil, 0, 2));
    flamme_titre->setValue(static_cast<double>(SlubYarnCount));
    ContEdit->setValue(SlubContrast);
    ShowYarnColor();
    // Signals are blocked so that setting the value does not run RowEditChange. It is then called
    // once explicitly, which works even when the value did not change.
    const QSignalBlocker block(RowEdit);
    RowEdit->setValue(n);
    RowEditChange();
    // Empty pictures are created so ShowPicture always has an object to convert.
    SlubPicture = std::make_unique<imaging::TZDataBitMap>();
    SlubDisplayPicture = std::make_unique<imaging::TZDataBitMap>();
    Grid1->resizeColumnsToContents();
}

// Rebuilds the table for the spin box's count: row 0 headings, rows 1..n from SlubSections, row n
// + 1 the footer. Odd k are slubs with a checked box and editable slopes, while plain rows get
// blank, fixed slope cells. The footer is recomputed at the end, after filling_ is cleared.
void TSlubForm::RowEditChange()
{
    const int n = RowEdit->value();
    SlubSectionCount = n;
    filling_ = true;
    Grid1->setRowCount(n + 2);
    for (int k = 0; k < n; ++k) {
        const int r = k + 1;
        const TSlubSection& s = SlubSections[size_t(k)];
        QTableWidgetItem* no = WizardCell(Grid1, r, 0);
        no->setText(QString::number(r));
        SetWizardCellFixed(no, true);
        QTableWidgetItem* len = WizardCell(Grid1, r, 1);
        len->setText(QString::number(s.Length));
        len->setForeground(Qt::red);
        SetWizardCellFixed(len, false);
        QTableWidgetItem* box = WizardCell(Grid1, r, 2);
        box->setText({});
        box->setFlags(Qt::ItemIsEnabled);
        if (k % 2 == 1)
            box->setCheckState(Qt::Checked);
        else
            box->setData(Qt::CheckStateRole, QVariant());
        for (int c : {3, 4}) {
            QTableWidgetItem* it = WizardCell(Grid1, r, c);
            it->setForeground(palette().text());
            it->setBackground(QBrush());
            if (k % 2 == 1) {
                it->setText(QString::number(c == 3 ? s.LeftSlope : s.RightSlope));
                SetWizardCellFixed(it, false);
            } else {
                it->setText({});
                SetWizardCellFixed(it, true);
            }
        }
        QTableWidgetItem* col = WizardCell(Grid1, r, 5);
        SetWizardCellFixed(col, true);
        WizardColorCell(col, s.Color, s.Name);
    }
    for (int c = 0; c < 6; ++c) {
        QTableWidgetItem* it = WizardCell(Grid1, n + 1, c);
        it->setText({});
        it->setForeground(Qt::red);
        it->setBackground(QBrush());
        it->setData(Qt::CheckStateRole, QVariant());
        SetWizardCellFixed(it, true);
    }
    WizardCell(Grid1, n + 1, 0)->setText(QText("IDS_0"));
    filling_ = false;
    UpdateFooter();
}

// Unreadable lengths add nothing to the sum. filling_ keeps the footer write from triggering
// another update.
void TSlubForm::UpdateFooter()
{
    const int n = Grid1->rowCount() - 2;
    int64_t sum = 0;
    for (int r = 1; r <= n; ++r) {
        int32_t v = 0;
        if (ParseCellInt(WizardCell(Grid1, r, 1)->text().toStdString(), v))
            sum += v;
    }
    filling_ = true;
    WizardCell(Grid1, n + 1, 1)->setText(QString::number(sum));
    filling_ = false;
}

// Wash and Prewash come from the shared yarn editors, not from this window.
TSlubParams TSlubForm::Params() const
{
    TSlubParams p;
    p.Count = fil_titre->value();
    p.Unit = TitreCb->currentIndex();
    p.SlubCount = flamme_titre->value();
    p.MaterialFactor = fil_densite->value();
    p.Twist = TorsionEdit->value();
    p.TwistDirection = RG_sens_fil->currentIndex();
    p.Relief = ContrastEdit->value();
    p.Roundness = RondeurEdit->value();
    p.Contrast = ContEdit->value();
    p.Wash = YarnEditors.DelavableCB;
    p.Prewash = YarnEditors.PrelavageEdit;
    return p;
}

// The text comes from the grid, while colours come from SlubSections, where GridDrop stores them.
std::vector<TSlubRow> TSlubForm::Rows() const
{
    std::vector<TSlubRow> rows;
    const int n = Grid1->rowCount() - 2;
    for (int k = 0; k < n; ++k) {
        auto text = [this, k](int c) {
            const QTableWidgetItem* it = Grid1->item(k + 1, c);
            return it ? it->text().toStdString() : std::string();
        };
        rows.push_back({text(1), text(3), text(4), SlubSections[size_t(k)].Color});
    }
    return rows;
}

void TSlubForm::ShowSectionColor(int Row, uint32_t Lab, const std::string& Name)
{
    WizardColorCell(WizardCell(Grid1, Row, 5), Lab, Name);
}

void TSlubForm::ShowYarnColor()
{
    const uint32_t rgb = LabBytesToScreen(SlubYarnColor, YarnDisplayProfile);
    QPalette pal = Panelcolor->palette();
    // The screen colour is packed with red in the lowest byte.
    pal.setColor(QPalette::Window, QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF)));
    Panelcolor->setPalette(pal);
}

// Only a library colour dropped on the colour column of a section row is taken. It is stored in
// the section with top byte 255 and shown at once.
bool TSlubForm::GridDrop(int Row, int Column, const QMimeData* Data)
{
    std::array<uint8_t, 3> lab{};
    std::string name;
    const int n = Grid1->rowCount() - 2;
    if (!ReadLibraryColorMime(Data, lab, name) || Column != 5 || Row < 1 || Row > n)
        return false;
    TSlubSection& s = SlubSections[size_t(Row - 1)];
    s.Color = LabPixel(lab[0], lab[1], lab[2], 255);
    s.Name = name;
    ShowSectionColor(Row, s.Color, name);
    return true;
}

// When set, the ChooseYarnColor hook replaces the colour picker. A cancelled choice keeps the old
// colour.
void TSlubForm::PanelcolorDblClick()
{
    PickerLab = SlubYarnColor;
    uint32_t lab = LabPixel(SlubYarnColor[0], SlubYarnColor[1], SlubYarnColor[2], 255);
    std::string name = PickerColorName;
    const bool chosen = ChooseYarnColor ? ChooseYarnColor(lab, name) : colourtools::PickColor(this, lab, name);
    if (!chosen)
        return;
    PickerLab = {uint8_t(lab), uint8_t(lab >> 8), uint8_t(lab >> 16)};
    SlubYarnColor = PickerLab;
    ShowYarnColor();
}

// The text may use a comma as decimal mark and must parse completely as a positive finite number;
// anything else shows the not-positive refusal. The slub count becomes the yarn count divided by
// it, to one decimal, so 30 and 1.5 give 20.
void TSlubForm::DivisorClick()
{
    std::string value = "1.5";
    if (!platform::Dialogs().InputQuery(Text("IDS_9"), Text("IDS_10"), value))
        return;
    std::string v = value;
    std::replace(v.begin(), v.end(), ',', '.');
    char* end = nullptr;
    const double divisor = std::strtod(v.c_str(), &end);
    if (v.empty() || !end || *end != '\0' || !std::isfinite(divisor) || divisor <= 0) {
        TWizardCheck c;
        c.Code = TWizardCheck::NotPositive;
        ShowWizardCheck(c);
        return;
    }
    flamme_titre->setValue(DividedSlubCount(fil_titre->value(), divisor));
}

// The box is detached before the old display picture is replaced, since it was given a plain
// pointer to it. A failed conversion is reported, but the display picture is still shown.
void TSlubForm::ShowPicture()
{
    Z->GetImage()->SetBitmap(nullptr);
    SlubDisplayPicture = std::make_unique<imaging::TZDataBitMap>();
    if (!LabPictureToScreen(*SlubPicture, *SlubDisplayPicture) && ShowMainMessage)
        ShowMainMessage(MsgProfileConversionFailed);
    Z->GetImage()->SetBitmap(SlubDisplayPicture.get());
}

// Builds with Lengths false, so unreadable lengths count as 0 here. On success the footer shows
// the mean count in the chosen unit, and validation becomes possible.
bool TSlubForm::CreateYarnClick()
{
    TSlubBuild build;
    const TWizardCheck c = BuildSlubYarn(Params(), Rows(), build);
    if (!c.IsOk()) {
        ShowWizardCheck(c);
        return false;
    }
    Z->GetImage()->SetBitmap(nullptr);
    SlubPicture = std::move(build.Picture);
    Sections = std::move(build.Sections);
    const int n = Grid1->rowCount() - 2;
    filling_ = true;
    WizardCell(Grid1, n + 1, 3)->setText(QText("IDS_6"));
    WizardCell(Grid1, n + 1, 4)->setText(QString::fromStdString(FormatMeanCount(build.MeanCount, TitreCb->currentIndex())));
    filling_ = false;
    ShowPicture();
    ValidateYarn->setEnabled(true);
    return true;
}

// Needs a picture from CreateYarnClick. The cells are checked again with lengths parsed strictly,
// and only a bad cell stops here, since the picture already exists. The picture is then converted,
// and the rows, colour and editor values are stored for the main window.
bool TSlubForm::ValidateYarnClick()
{
    if (!SlubPicture || !SlubPicture->HasImage())
        return false;
    const std::vector<TSlubRow> rows = Rows();
    const TWizardCheck c = CheckSlubInput(Params(), rows, true);
    if (c.Code == TWizardCheck::BadCell) {
        ShowWizardCheck(c);
        return false;
    }
    auto picture = std::make_unique<TDibImage>();
    if (!ProfileToYarnPicture(*SlubPicture, *picture)) {
        ShowWizardCheck(TWizardCheck::Refusal(TWizardCheck::TooLarge));
        return false;
    }
    CurrentYarnPicture = std::move(picture);
    SlubSectionCount = static_cast<int32_t>(rows.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        TSlubSection& s = SlubSections[k];
        ParseCellInt(rows[k].Length, s.Length);
        if (k % 2 == 1) {
            ParseCellInt(rows[k].LeftSlope, s.LeftSlope);
            ParseCellInt(rows[k].RightSlope, s.RightSlope);
        }
    }
    // The top byte of the stored base colour is kept, and only its three Lab bytes are replaced.
    YarnColors[0].Base = (YarnColors[0].Base & 0xFF000000u) |
                         LabPixel(SlubYarnColor[0], SlubYarnColor[1], SlubYarnColor[2], 0);
    TYarnEditors& e = YarnEditors;
    e.fil_nbcolor = 1;
    const int32_t h = CurrentYarnPicture->GetHeight();
    // The core is the middle 20 pixels: a height of 71 gives 25 for the upper limit and 46 for the
    // lower one.
    CoreLimitUp = (h - 20) / 2;
    CoreLimitDown = h - CoreLimitUp;
    e.TitreCb = TitreCb->currentIndex();
    e.fil_titre = fil_titre->value();
    e.RetorsEdit = 1.0;
    e.fil_densite = fil_densite->value();
    e.RondeurEdit = static_cast<int32_t>(std::trunc(RondeurEdit->value()));
    e.ContrastEdit = static_cast<int32_t>(std::trunc(ContrastEdit->value()));
    e.RG_sens_fil = RG_sens_fil->currentIndex();
    e.fil_torsion = static_cast<int32_t>(std::trunc(TorsionEdit->value()));
    SlubYarnCount = flamme_titre->value();
    SlubContrast = static_cast<int32_t>(std::trunc(ContEdit->value()));
    YarnType = ykSlub;
    // The main window is told before this window closes.
    WizardValidated();
    CloseWizardWindow(this);
    return true;
}

// Frees both pictures after detaching the box, so a closed form holds no picture memory.
void TSlubForm::closeEvent(QCloseEvent* e)
{
    Z->GetImage()->SetBitmap(nullptr);
    SlubPicture.reset();
    SlubDisplayPicture.reset();
    if (FrmMain && FrmMain->SlubForm == this)
        FrmMain->SlubForm = nullptr;
    QWidget::closeEvent(e);
}

bool TSlubForm::eventFilter(QObject* o, QEvent* e)
{
    if (o == Panelcolor && e->type() == QEvent::MouseButtonDblClick) {
        PanelcolorDblClick();
        return true;
    }
    if (o == Grid1->viewport())
        return WizardGridDragEvent(Grid1, e, [this](int r, int c, const QMimeData* d, bool drop) {
            if (!drop) {
                std::array<uint8_t, 3> lab{};
                std::string name;
                return ReadLibraryColorMime(d, lab, name) && c == 5 && r >= 1 && r <= Grid1->rowCount() - 2;
            }
            return GridDrop(r, c, d);
        });
    return QWidget::eventFilter(o, e);
}

// ---- the main window's command ------------------------------------------------------------

void TFrmMain::ActSlubWizardExecute()
{
    // The colour grid panel is hidden and its action unchecked. The form is created once and then
    // reused, and created tells ShowWizardWindow whether it is new.
    ColorGridPanel->hide();
    ActShowColorGrid->setChecked(false);
    const bool created = !SlubForm;
    if (created)
        SlubForm = new TSlubForm;
    ShowWizardWindow(SlubForm, created);
}

} // namespace yarn
