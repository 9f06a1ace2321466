#include "data/YarnUnit.h"

#include "imaging/Dib.h"
#include "platform/PasMath.h"
#include "platform/PasRandom.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace yarn {

std::array<TYarnColorSlot, YarnSlotCapacity> YarnColors{};
std::array<int32_t, YarnSlotCapacity> YarnColorRepeats{};
std::array<std::string, YarnSlotCapacity> YarnColorNames{};
int32_t YarnColorCount = 1;
int32_t YarnContrast = 25;
std::array<uint8_t, 3> YarnMeanLab{};

std::vector<std::vector<int32_t>> ChineRows;
int32_t ChineRowCount = 0;
std::vector<TYarnColorSlot> ChinePool;
int32_t ChinePoolCount = 0;
int32_t ChineSquareSize = 4;

colour::TCMProfile* YarnDisplayProfile = nullptr;
colour::TCMProfile* YarnPrinterProfile = nullptr;

std::array<std::unique_ptr<TDibImage>, MainWindowSlotCount> ComponentYarnImages;
std::array<std::unique_ptr<TDibImage>, MainWindowSlotCount> ComponentYarnTextures;
std::array<int32_t, MainWindowSlotCount> ComponentYarnTwist{};

std::string YarnFileName;
std::unique_ptr<TDibImage> CurrentYarnPicture;
std::unique_ptr<TDibImage> ExportYarnPicture;
std::unique_ptr<TDibImage> WizardYarnPicture;
std::unique_ptr<TDibImage> TextureSourcePicture;

TYarnColorSlot MakeYarnColorSlot(uint32_t Base, int32_t Relief)
{
    TYarnColorSlot s;
    s.Base = Base | 0xFF000000u;
    s.Light = LighterPixel(s.Base, Relief);
    s.Dark = DarkerPixel(s.Base, Relief);
    return s;
}

namespace {

// Row access to a 32-bit picture with wrapping columns.
class TPixels {
public:
    explicit TPixels(TDibImage& p)
        : pic_(p), ok_(p.HasImage() && p.GetBitCount() == 32 && p.GetWidth() > 0), w_(ok_ ? p.GetWidth() : 0),
          h_(ok_ ? p.GetHeight() : 0)
    {
    }
    bool Ok() const { return ok_; }
    int32_t Width() const { return w_; }
    int32_t Height() const { return h_; }
    uint32_t* Row(int32_t y) const { return reinterpret_cast<uint32_t*>(pic_.ScanLine(y)); }
    int32_t Wrap(int64_t x) const { return static_cast<int32_t>(platform::PosMod(x, w_)); }
    uint32_t& At(int32_t y, int64_t x) const { return Row(y)[Wrap(x)]; }
    // Writes Count pixels of one colour from column x, wrapping.
    void Run(int32_t y, int64_t x, int64_t count, uint32_t color) const
    {
        if (count <= 0)
            return;
        uint32_t* row = Row(y);
        if (count >= w_) {
            // Only the last w_ pixels survive; they cover the whole row.
            std::fill(row, row + w_, color);
            return;
        }
        int32_t start = Wrap(x);
        int64_t first = std::min<int64_t>(count, w_ - start);
        std::fill(row + start, row + start + first, color);
        std::fill(row, row + (count - first), color);
    }
    // Applies f to Count pixels from column x, wrapping, in order.
    template <class F> void Apply(int32_t y, int64_t x, int64_t count, F f) const
    {
        uint32_t* row = Row(y);
        int32_t col = Wrap(x);
        for (int64_t i = 0; i < count; ++i) {
            row[col] = f(row[col], col, i);
            if (++col == w_)
                col = 0;
        }
    }

private:
    TDibImage& pic_;
    bool ok_;
    int32_t w_, h_;
};

int32_t RoundShift(float slope, int32_t y)
{
    // A Single times a small integer is exact in double precision.
    return static_cast<int32_t>(platform::Round(static_cast<double>(slope) * y));
}

struct TTwistGeometry {
    int32_t t; // rows of a third
    int32_t e; // stripe width
};

TTwistGeometry TwistGeometry(int32_t Len, int32_t H)
{
    TTwistGeometry g;
    g.t = static_cast<int32_t>(platform::Round(static_cast<double>(H) / 3.0));
    g.e = static_cast<int32_t>(platform::Round(static_cast<double>(Len) / 3.0));
    if (g.e > 2 * g.t)
        g.e = 2 * g.t;
    return g;
}

bool ValidSlot(int32_t s) { return s >= 0 && s < YarnSlotCapacity; }

} // namespace

void DrawTwistedSection(TDibImage& Picture, int32_t X, int32_t Len, float Slope, int32_t Slot,
                        int32_t H)
{
    TPixels px(Picture);
    if (!px.Ok() || Len <= 0 || !ValidSlot(Slot))
        return;
    const TYarnColorSlot& c = YarnColors[Slot];
    const TTwistGeometry g = TwistGeometry(Len, H);
    const int32_t rows = std::min(H, px.Height());
    for (int32_t y = 0; y < rows; ++y) {
        const int64_t x0 = static_cast<int64_t>(X) + RoundShift(Slope, y);
        uint32_t body = y < g.t ? c.Light : (y >= 2 * g.t ? c.Dark : c.Base);
        px.Run(y, x0, Len, body);
        if (y < g.t) {
            px.Run(y, x0, g.e, c.Base);
        } else if (y <= H - g.t) {
            px.Run(y, x0, g.e, c.Dark);
            px.Run(y, x0 + Len - g.e, g.e, c.Light);
        } else {
            px.Run(y, x0 + Len - g.e, g.e, c.Base);
        }
    }
}

void DrawTwistedTextureSection(TDibImage& Picture, int32_t X, int32_t Len, float Slope,
                               int32_t Slot, int32_t H)
{
    TPixels px(Picture);
    if (!px.Ok() || Len <= 0 || Slot < 0 || Slot >= MainWindowSlotCount)
        return;
    TDibImage* tex = ComponentYarnTextures[Slot].get();
    if (!tex)
        return;
    TPixels tx(*tex);
    if (!tx.Ok())
        return;
    const int32_t rows = std::min({H, px.Height()});
    if (tx.Height() < rows)
        return; // a component picture must cover the strip
    const TTwistGeometry g = TwistGeometry(Len, H);
    const int32_t r = YarnContrast;
    const int32_t tw = tx.Width();
    for (int32_t y = 0; y < rows; ++y) {
        const uint32_t* trow = tx.Row(y);
        auto sample = [&](int32_t col) { return trow[col % tw]; };
        const int64_t x0 = static_cast<int64_t>(X) + RoundShift(Slope, y);
        px.Apply(y, x0, Len, [&](uint32_t, int32_t col, int64_t) {
            uint32_t s = sample(col);
            return y < g.t ? LighterPixel(s, r) : (y >= 2 * g.t ? DarkerPixel(s, r) : s);
        });
        if (y < g.t) {
            px.Apply(y, x0, g.e, [&](uint32_t, int32_t col, int64_t) { return sample(col); });
        } else if (y <= H - g.t) {
            px.Apply(y, x0, g.e, [&](uint32_t, int32_t col, int64_t) { return DarkerPixel(sample(col), r); });
            px.Apply(y, x0 + Len - g.e, g.e,
                     [&](uint32_t, int32_t col, int64_t) { return LighterPixel(sample(col), r); });
        } else {
            px.Apply(y, x0 + Len - g.e, g.e, [&](uint32_t, int32_t col, int64_t) { return sample(col); });
        }
    }
}

void DrawTwistedGradientSection(TDibImage& Picture, int32_t X, int32_t Len, float Slope,
                                int32_t SlotTo, int32_t SlotFrom, int32_t H)
{
    TPixels px(Picture);
    if (!px.Ok() || Len <= 0 || !ValidSlot(SlotTo) || !ValidSlot(SlotFrom))
        return;
    const uint32_t from = YarnColors[SlotFrom].Base;
    const uint32_t to = YarnColors[SlotTo].Base;
    const TTwistGeometry g = TwistGeometry(Len, H);
    const int32_t r = YarnContrast;
    const int32_t rows = std::min(H, px.Height());
    // The blend depends only on the column within the section.
    std::vector<uint32_t> blend(static_cast<size_t>(Len));
    for (int32_t c = 0; c < Len; ++c)
        blend[c] = BlendColor(from, to, c, Len - 1);
    for (int32_t y = 0; y < rows; ++y) {
        const int64_t x0 = static_cast<int64_t>(X) + RoundShift(Slope, y);
        px.Apply(y, x0, Len, [&](uint32_t, int32_t, int64_t c) {
            uint32_t b = blend[c];
            return y < g.t ? LighterPixel(b, r) : (y >= 2 * g.t ? DarkerPixel(b, r) : b);
        });
        auto darker = [&](uint32_t p, int32_t, int64_t) { return DarkerPixel(p, r); };
        auto lighter = [&](uint32_t p, int32_t, int64_t) { return LighterPixel(p, r); };
        if (y < g.t) {
            px.Apply(y, x0, g.e, darker);
        } else if (y <= H - g.t) {
            px.Apply(y, x0, g.e, darker);
            px.Apply(y, x0 + Len - g.e, g.e, lighter);
        } else {
            px.Apply(y, x0 + Len - g.e, g.e, lighter);
        }
    }
}

void DrawStraightSection(TDibImage& Picture, int32_t X, int32_t Len, int32_t Slot, int32_t H)
{
    TPixels px(Picture);
    if (!px.Ok() || Len <= 0 || !ValidSlot(Slot))
        return;
    const TYarnColorSlot& c = YarnColors[Slot];
    const int32_t rows = std::min(H, px.Height());
    for (int32_t y = 0; y < rows; ++y) {
        // y < H / 4 and y > 3H / 4 in real division: 4y < H and 4y > 3H.
        uint32_t col = 4 * y < H ? c.Light : (4 * y > 3 * H ? c.Dark : c.Base);
        px.Run(y, X, Len, col);
    }
}

void DrawGradientSection(TDibImage& Picture, int32_t X, int32_t Len, int32_t SlotTo,
                         int32_t SlotFrom, int32_t H)
{
    TPixels px(Picture);
    if (!px.Ok() || Len <= 0 || !ValidSlot(SlotTo) || !ValidSlot(SlotFrom))
        return;
    const uint32_t from = YarnColors[SlotFrom].Base;
    const uint32_t to = YarnColors[SlotTo].Base;
    const int32_t r = YarnContrast;
    const int32_t rows = std::min(H, px.Height());
    for (int32_t y = 0; y < rows; ++y) {
        px.Apply(y, X, Len, [&](uint32_t, int32_t, int64_t c) {
            uint32_t b = BlendColor(from, to, static_cast<int32_t>(c), Len - 1);
            return 4 * y < H ? LighterPixel(b, r) : (4 * y > 3 * H ? DarkerPixel(b, r) : b);
        });
    }
}

void ShadeTwistStripes(TDibImage& Picture, int32_t X, int32_t Len, float Slope, int32_t Mode,
                       int32_t H)
{
    TPixels px(Picture);
    if (!px.Ok() || Len <= 0)
        return;
    const TTwistGeometry g = TwistGeometry(Len, H);
    const int32_t r = YarnContrast;
    const int32_t rows = std::min(H, px.Height());
    auto darker = [&](uint32_t p, int32_t, int64_t) { return DarkerPixel(p, r); };
    auto lighter = [&](uint32_t p, int32_t, int64_t) { return LighterPixel(p, r); };
    for (int32_t y = 0; y < rows; ++y) {
        const int64_t x0 = static_cast<int64_t>(X) + RoundShift(Slope, y);
        if (y < g.t) {
            px.Apply(y, x0 + g.e, Len - g.e, lighter);
        } else if (Mode != 2 && y <= H - g.t) {
            px.Apply(y, x0, g.e, darker);
            px.Apply(y, x0 + Len - g.e, g.e, lighter);
        }
    }
}

uint32_t BlendColor(uint32_t A, uint32_t B, int32_t i, int32_t n)
{
    // The step is taken in extended precision with n as a Single, as the
    // shades were always computed; n below 1 would divide by zero.
    const long double ln = static_cast<long double>(static_cast<float>(n < 1 ? 1 : n));
    uint32_t out = 0xFF000000u;
    for (int k = 0; k < 3; ++k) {
        const int a = static_cast<int>((A >> (8 * k)) & 0xFFu);
        const int b = static_cast<int>((B >> (8 * k)) & 0xFFu);
        const int64_t step = platform::Round(static_cast<long double>(std::abs(b - a)) / ln * i);
        const int64_t v = a < b ? a + step : a - step;
        out |= (static_cast<uint32_t>(v) & 0xFFu) << (8 * k);
    }
    return out;
}

int64_t ChineRowCountFor(int32_t Spacing)
{
    const int32_t n = std::clamp(YarnColorCount, 0, YarnSlotCapacity);
    if (Spacing <= 0)
        return 20;
    int64_t rows = 0;
    for (int32_t j = 0; j < n; ++j) {
        const int64_t a = YarnColorRepeats[j];
        if (a >= 1)
            rows += static_cast<int64_t>(Spacing) * (2 * a - 1);
    }
    return rows;
}

bool BuildChineRows(int32_t Spacing)
{
    ChineRows.clear();
    ChineRowCount = 0;
    const int32_t n = std::clamp(YarnColorCount, 0, YarnSlotCapacity);
    const int64_t total = ChineRowCountFor(Spacing);
    if (total > MaxChineRows)
        return false;
    std::vector<int32_t> base(YarnColorRepeats.begin(), YarnColorRepeats.begin() + n);
    if (Spacing <= 0) {
        ChineRows.assign(20, base);
    } else {
        ChineRows.reserve(static_cast<size_t>(total));
        for (int32_t j = 0; j < n; ++j) {
            const int32_t a = YarnColorRepeats[j];
            if (a < 1)
                continue;
            for (int32_t v = 2 * a - 1; v >= 1; --v) {
                std::vector<int32_t> row = base;
                row[j] = std::abs(v - a) + 1;
                for (int32_t k = 0; k < Spacing; ++k)
                    ChineRows.push_back(row);
            }
        }
    }
    ChineRowCount = static_cast<int32_t>(ChineRows.size());
    return true;
}

void FillChinePool(int32_t Row)
{
    ChinePool.clear();
    ChinePoolCount = 0;
    if (Row < 0 || Row >= static_cast<int32_t>(ChineRows.size()))
        return;
    const std::vector<int32_t>& counts = ChineRows[Row];
    for (size_t j = 0; j < counts.size() && j < YarnColors.size(); ++j)
        for (int32_t k = 0; k < counts[j]; ++k)
            ChinePool.push_back(YarnColors[j]);
    ChinePoolCount = static_cast<int32_t>(ChinePool.size());
}

namespace {
uint32_t RandomPoolBase()
{
    return ChinePool[static_cast<size_t>(platform::Random(ChinePoolCount))].Base;
}

// The classic line DDA: every point from (x1, y1) up to (x2, y2), the end
// point itself not drawn.
template <class F> void ForEachLinePoint(int64_t x1, int64_t y1, int64_t x2, int64_t y2, F f)
{
    const int64_t dx = std::llabs(x2 - x1), dy = std::llabs(y2 - y1);
    const int64_t sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    const int64_t steps = std::max(dx, dy);
    int64_t x = x1, y = y1;
    int64_t err = 0;
    for (int64_t i = 0; i < steps; ++i) {
        f(x, y);
        if (dx >= dy) {
            x += sx;
            err += 2 * dy;
            if (err > dx) {
                y += sy;
                err -= 2 * dx;
            }
        } else {
            y += sy;
            err += 2 * dx;
            if (err > dy) {
                x += sx;
                err -= 2 * dy;
            }
        }
    }
}

// The points of a line from (0, 0) to (dx, dy), rows wrapped into the
// picture, as runs of consecutive columns in one row.
struct TLineSpan {
    int32_t row;
    int64_t a;   // first column
    int64_t len; // columns
};
std::vector<TLineSpan> LineSpans(int64_t dx, int64_t dy, int32_t height)
{
    std::vector<TLineSpan> spans;
    ForEachLinePoint(0, 0, dx, dy, [&](int64_t x, int64_t y) {
        const int32_t row = static_cast<int32_t>(platform::PosMod(y, height));
        if (!spans.empty() && spans.back().row == row) {
            TLineSpan& s = spans.back();
            if (x == s.a + s.len) {
                ++s.len;
                return;
            }
            if (x == s.a - 1) {
                --s.a;
                ++s.len;
                return;
            }
        }
        spans.push_back({row, x, 1});
    });
    return spans;
}
} // namespace

void DrawChineSquares(TDibImage& Picture, int32_t X, int32_t Len, int32_t Size)
{
    TPixels px(Picture);
    if (!px.Ok() || Len <= 0 || Size <= 0 || ChinePoolCount <= 0)
        return;
    // The squares tile a picture four times as large in both directions, which
    // is then shrunk by nearest pixel onto the section: section pixel (c, y)
    // shows the square under (4c, 4y). The squares are coloured in the same
    // order, but only the sampled pixels are written.
    const int64_t tw = 4 * static_cast<int64_t>(Len);
    const int64_t th = 4 * static_cast<int64_t>(px.Height());
    const int64_t cols = tw / Size, rowsq = th / Size;
    for (int64_t ci = 0; ci <= cols; ++ci) {
        // Section columns c with ci * Size <= 4c < (ci + 1) * Size.
        const int64_t c0 = (ci * Size + 3) / 4;
        const int64_t c1 = std::min<int64_t>(((ci + 1) * Size + 3) / 4, Len);
        for (int64_t ri = 0; ri <= rowsq; ++ri) {
            const uint32_t color = RandomPoolBase();
            const int64_t y0 = (ri * Size + 3) / 4;
            const int64_t y1 = std::min<int64_t>(((ri + 1) * Size + 3) / 4, px.Height());
            for (int64_t y = y0; y < y1; ++y)
                px.Run(static_cast<int32_t>(y), static_cast<int64_t>(X) + c0, c1 - c0, color);
        }
    }
}

void DrawChineLines(TDibImage& Picture, int32_t X, int32_t Len, float Slope, int32_t Size,
                    int32_t H)
{
    TPixels px(Picture);
    if (!px.Ok() || Len <= 0 || ChinePoolCount <= 0)
        return;
    // The colour of the fibre of each column, drawn in column order.
    std::vector<uint32_t> colors(static_cast<size_t>(Len));
    uint32_t color = RandomPoolBase();
    int32_t counter = 0;
    for (int32_t c = 0; c < Len; ++c) {
        if (counter == Size)
            color = RandomPoolBase();
        colors[c] = color;
        if (counter + 1 > Size)
            counter = 0;
        else
            ++counter;
    }

    // Fibre c is a line from (X + c + round(Slope), 0) to
    // (X + c + round((H - 1) x Slope), H), drawn over the fibres before it; all
    // fibres are the same line moved by whole columns. Rather than drawing
    // every line in full (a steep twist makes each one thousands of pixels
    // long), each row takes, at every column, the colour of the last fibre
    // that passes there, exactly as drawing them in order would leave it.
    const int64_t W = px.Width();
    const int64_t top = RoundShift(Slope, 1);
    const int64_t bottom = RoundShift(Slope, H - 1);
    // Fibre c and fibre c + W fall on the same pixels: only the last W count.
    const int64_t lo = Len > W ? Len - W : 0;
    const int64_t n = Len - lo;
    const std::vector<TLineSpan> spans = LineSpans(bottom - top, H, px.Height());

    std::vector<std::vector<const TLineSpan*>> byRow(static_cast<size_t>(px.Height()));
    for (const TLineSpan& s : spans)
        byRow[s.row].push_back(&s);
    std::vector<int64_t> best;
    for (int32_t row = 0; row < px.Height(); ++row) {
        const auto& rs = byRow[row];
        if (rs.empty())
            continue;
        int64_t minA = rs.front()->a, extent = 0;
        for (const TLineSpan* s : rs)
            minA = std::min(minA, s->a);
        for (const TLineSpan* s : rs)
            extent = std::max(extent, s->a - minA + n - 1 + s->len);
        const int64_t size = std::min(W, extent);
        best.assign(static_cast<size_t>(size), -1);
        for (const TLineSpan* s : rs) {
            // Offset u from the start of fibre 0's run is covered by fibre c
            // when (u - c) mod W < len; the last such fibre wins.
            const int64_t cover = std::min(W, n - 1 + s->len);
            for (int64_t u = 0; u < cover; ++u) {
                const int64_t v = platform::PosMod(u - (n - 1), W);
                int64_t cp;
                if (v < s->len) {
                    cp = n - 1;
                } else {
                    const int64_t j = W - v;
                    if (j > n - 1)
                        continue;
                    cp = n - 1 - j;
                }
                const int64_t idx = platform::PosMod(s->a - minA + u, W);
                if (cp > best[idx])
                    best[idx] = cp;
            }
        }
        uint32_t* out = px.Row(row);
        const int64_t start = static_cast<int64_t>(X) + top + lo + minA;
        for (int64_t idx = 0; idx < size; ++idx)
            if (best[idx] >= 0)
                out[px.Wrap(start + idx)] = colors[lo + best[idx]];
    }
}

void MirrorYarnPicture(TDibImage& Picture)
{
    TPixels px(Picture);
    if (!px.Ok())
        return;
    for (int32_t y = 0; y < px.Height(); ++y)
        std::reverse(px.Row(y), px.Row(y) + px.Width());
}

void ShadeRoundness(TDibImage& Picture, int32_t A, bool Shiny)
{
    TPixels px(Picture);
    if (!px.Ok())
        return;
    const int32_t w = px.Width();
    // 64-bit throughout: any roundness clamps the lightness instead of wrapping.
    auto setL = [](uint32_t& p, int64_t v) {
        p = (p & 0xFFFFFF00u) | static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255));
    };
    if (Shiny) {
        // Every shaded row takes its value from row 0 as it was before shading.
        std::vector<uint8_t> top(static_cast<size_t>(w));
        const uint32_t* row0 = px.Row(0);
        for (int32_t x = 0; x < w; ++x)
            top[x] = static_cast<uint8_t>(row0[x] & 0xFFu);
        for (int32_t i = 0; i <= 9; ++i) {
            const int64_t delta = int64_t(A) * (i - 5) / 5;
            for (int32_t y : {9 - i, 10 + i}) {
                if (y >= px.Height())
                    continue;
                uint32_t* row = px.Row(y);
                for (int32_t x = 0; x < w; ++x)
                    setL(row[x], int64_t(top[x]) - delta);
            }
        }
    } else {
        for (int32_t y = 0; y < px.Height(); ++y) {
            const int64_t delta = int64_t(A) * (y - 10) / 10;
            uint32_t* row = px.Row(y);
            for (int32_t x = 0; x < w; ++x)
                setL(row[x], static_cast<int64_t>(row[x] & 0xFFu) - delta);
        }
    }
}

void ApplyLengthIrregularity(TDibImage& Picture, int32_t P, int32_t& Count)
{
    TPixels px(Picture);
    if (!px.Ok())
        return;
    const int64_t w = px.Width();
    const int32_t h = px.Height();
    if (Count < 1)
        Count = 1;
    if (Count > MaxIrregularYarnWidth)
        Count = static_cast<int32_t>(MaxIrregularYarnWidth);
    std::vector<int64_t> lengths;
    int64_t total = 0;
    for (;;) {
        lengths.assign(1, w);
        total = w;
        for (int32_t k = 1; k < Count; ++k) {
            // 64-bit: w * (100 + R - P / 2) stays below 2^63 for any P, and a
            // section beyond the limit is counted as just above it, so that
            // the total cannot overflow either (such a draw is redone anyway).
            const int64_t R = platform::Random(
                static_cast<int32_t>(std::clamp<int64_t>(2 * int64_t(P), INT32_MIN, INT32_MAX)));
            int64_t len = w * (100 + R - int64_t(P) / 2) / 100;
            if (len < 1)
                len = 1; // an amplitude beyond 200 % must not give empty sections
            len = std::min<int64_t>(len, MaxIrregularYarnWidth + 1);
            lengths.push_back(len);
            total += len;
        }
        // One section is the picture itself: a picture already longer than the
        // limit is kept as it is.
        if (total <= MaxIrregularYarnWidth || Count == 1)
            break;
        const int64_t div = std::max<int64_t>(2, platform::Round(static_cast<double>(total) / 60000.0));
        Count = static_cast<int32_t>(std::max<int64_t>(1, Count / div));
    }
    TDibImage out;
    if (!imaging::NewDib32(&out, static_cast<int32_t>(total), h))
        return;
    TPixels op(out);
    // Nearest pixel: column i of a section of length len shows column
    // i * w / len of the picture.
    std::vector<int32_t> from(static_cast<size_t>(total));
    int64_t offset = 0;
    for (int64_t len : lengths) {
        for (int64_t i = 0; i < len; ++i)
            from[offset + i] = static_cast<int32_t>(i * w / len);
        offset += len;
    }
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t* src = px.Row(y);
        uint32_t* dst = op.Row(y);
        for (int64_t i = 0; i < total; ++i)
            dst[i] = src[from[i]];
    }
    Picture.Assign(&out);
}

void AddSineBrightness(TDibImage& Picture, int32_t A)
{
    TPixels px(Picture);
    if (!px.Ok())
        return;
    const int32_t w = px.Width();
    if (w < 2)
        return; // the wave starts and ends at 0: a one-pixel picture stays as it is
    const int64_t amp = platform::Round(static_cast<long double>(A) * 2.55L);
    const long double pi = 3.14159265358979323846264338327950288L;
    std::vector<int64_t> add(static_cast<size_t>(w));
    for (int32_t x = 0; x < w; ++x)
        add[x] = platform::Round(std::sin(pi * x / (w - 1)) * amp);
    for (int32_t y = 0; y < px.Height(); ++y) {
        uint32_t* row = px.Row(y);
        for (int32_t x = 0; x < w; ++x) {
            if ((row[x] >> 24) != 255u)
                continue;
            int64_t v = static_cast<int64_t>(row[x] & 0xFFu) + add[x];
            v = std::min<int64_t>(255, std::max<int64_t>(0, v));
            row[x] = (row[x] & 0xFFFFFF00u) | static_cast<uint32_t>(v);
        }
    }
}

void ScatterPixels(TDibImage& Source, TDibImage& Target, int32_t Radius, int32_t Amount)
{
    if (&Source == &Target)
        return;
    if (!Target.Assign(&Source))
        return;
    TPixels src(Source), dst(Target);
    if (!src.Ok() || !dst.Ok())
        return;
    const int32_t w = src.Width(), h = src.Height();
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* drow = dst.Row(y);
        for (int32_t x = 0; x < w; ++x) {
            if (platform::Random(20) < Amount) {
                const int32_t r1 = platform::Random(2 * Radius);
                const int32_t r2 = platform::Random(2 * Radius);
                const int32_t sy = std::clamp(y + r1 - Radius, 0, h - 1);
                const int32_t sx = std::clamp(x + r2 - Radius, 0, w - 1);
                drow[x] = src.Row(sy)[sx];
            }
        }
    }
}

void FinalizeYarnUnit()
{
    ChineRows.clear();
    ChineRows.shrink_to_fit();
    ChineRowCount = 0;
    YarnFileName.clear();
    for (auto& n : YarnColorNames)
        n.clear();
}

} // namespace yarn
