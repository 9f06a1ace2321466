// Per-format operations of TDibImage: row conversion rules of every format,
// conversions between all pairs of formats, copies, nearest-pixel stretches,
// rotations and progress.

#include "imaging/Dib.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace imaging;

namespace {

struct TBgr {
    uint8_t b, g, r;
    bool operator==(const TBgr&) const = default;
};

const char* FormatName(TDibFormat f)
{
    switch (f) {
    case TDibFormat::F1: return "1";
    case TDibFormat::F4: return "4";
    case TDibFormat::F8: return "8";
    case TDibFormat::F16: return "16";
    case TDibFormat::F16Masks: return "16masks";
    case TDibFormat::F24: return "24";
    case TDibFormat::F32: return "32";
    case TDibFormat::F32Masks: return "32masks";
    default: return "none";
    }
}

const TDibFormat AllFormats[] = {TDibFormat::F1,  TDibFormat::F4,       TDibFormat::F8,  TDibFormat::F16,
                                 TDibFormat::F16Masks, TDibFormat::F24, TDibFormat::F32, TDibFormat::F32Masks};

// One colour table for all palette formats: the 1-bit table is the start of
// the 4-bit one, which is the start of the 8-bit one, so that copies from a
// smaller table into a larger one find every colour.
std::vector<TRGBQuad> SharedPalette()
{
    std::mt19937 rng(77);
    std::vector<TRGBQuad> p(256);
    p[0] = {0, 0, 0, 0};
    p[1] = {255, 255, 255, 0};
    for (int i = 2; i < 256; ++i)
        p[size_t(i)] = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
    return p;
}

// A picture of format f (bottom-up unless topDown).
void Make(TDibImage& d, TDibFormat f, int w, int h, bool topDown = false)
{
    static const std::vector<TRGBQuad> pal = SharedPalette();
    int hh = topDown ? -h : h;
    bool ok = false;
    switch (f) {
    case TDibFormat::F1: ok = d.NewImage(w, hh, 1, BI_RGB, 2, 0, false, nullptr); break;
    case TDibFormat::F4: ok = d.NewImage(w, hh, 4, BI_RGB, 16, 0, false, nullptr); break;
    case TDibFormat::F8: ok = d.NewImage(w, hh, 8, BI_RGB, 256, 0, false, nullptr); break;
    case TDibFormat::F16: ok = d.NewImage(w, hh, 16, BI_RGB, 0, 0, false, nullptr); break;
    case TDibFormat::F16Masks:
        ok = d.NewImage(w, hh, 16, BI_BITFIELDS, 0, 0, false, nullptr);
        d.SetDefaultMasks(); // 565
        break;
    case TDibFormat::F24: ok = d.NewImage(w, hh, 24, BI_RGB, 0, 0, false, nullptr); break;
    case TDibFormat::F32: ok = d.NewImage(w, hh, 32, BI_RGB, 0, 0, false, nullptr); break;
    case TDibFormat::F32Masks:
        ok = d.NewImage(w, hh, 32, BI_BITFIELDS, 0, 0, false, nullptr);
        d.SetDefaultMasks();
        break;
    default: break;
    }
    ASSERT_TRUE(ok);
    ASSERT_EQ(d.GetFormat(), f);
    if (d.Palette)
        std::memcpy(d.Palette, pal.data(), d.PaletteSize);
}

void FillRandom(TDibImage& d, uint32_t seed)
{
    std::mt19937 rng(seed);
    for (uint32_t i = 0; i < d.BitsSize; ++i)
        d.Bits[i] = uint8_t(rng());
}

std::vector<TBgr> Colours(TDibImage& d)
{
    std::vector<uint8_t> buf(size_t(d.GetRowSize24()));
    std::vector<TBgr> out;
    for (int y = 0; y < d.GetHeight(); ++y) {
        d.ReadRow(y, buf.data());
        for (int x = 0; x < d.GetWidth(); ++x)
            out.push_back({buf[3 * x], buf[3 * x + 1], buf[3 * x + 2]});
    }
    return out;
}

int Dist2(const TRGBQuad& q, TBgr c)
{
    int db = q.rgbBlue - c.b, dg = q.rgbGreen - c.g, dr = q.rgbRed - c.r;
    return db * db + dg * dg + dr * dr;
}

// The writer rules, written from their description: the colour a triple
// becomes in format f.
TBgr Quantise(TDibFormat f, TBgr c)
{
    static const std::vector<TRGBQuad> pal = SharedPalette();
    auto entry = [&](size_t i) { return TBgr{pal[i].rgbBlue, pal[i].rgbGreen, pal[i].rgbRed}; };
    switch (f) {
    case TDibFormat::F1:
        return Dist2(pal[0], c) < Dist2(pal[1], c) ? entry(0) : entry(1);
    case TDibFormat::F4:
    case TDibFormat::F8: {
        size_t n = f == TDibFormat::F4 ? 16 : 256, best = 0;
        for (size_t i = 0; i < n; ++i)
            if (entry(i) == c)
                return c;
        for (size_t i = 1; i < n; ++i)
            if (Dist2(pal[i], c) < Dist2(pal[best], c))
                best = i;
        return entry(best);
    }
    case TDibFormat::F16:
        return {uint8_t(c.b & 0xF8), uint8_t(c.g & 0xF8), uint8_t(c.r & 0xF8)};
    case TDibFormat::F16Masks:
        return {uint8_t(c.b & 0xF8), uint8_t(c.g & 0xFC), uint8_t(c.r & 0xF8)};
    default:
        return c;
    }
}

} // namespace

// Every pair of formats, both ways, on random pictures whose width leaves
// partial bytes and row padding: the destination holds exactly the colours the
// writer rules give, and where the destination keeps every source colour the
// picture comes back unchanged, down to the stored values.
TEST(DibFormat, AllPairsConvertBothWays)
{
    const int W = 13, H = 5;
    for (TDibFormat a : AllFormats) {
        for (TDibFormat b : AllFormats) {
            SCOPED_TRACE(std::string(FormatName(a)) + " -> " + FormatName(b));
            TDibImage src, mid, back;
            Make(src, a, W, H);
            FillRandom(src, 1000 + unsigned(a) * 10 + unsigned(b));
            Make(mid, b, W, H, true);
            Make(back, a, W, H);
            std::vector<TBgr> original = Colours(src);

            mid.CopyRect(&src, 0, 0, 0, 0, W, H);
            std::vector<TBgr> there = Colours(mid);
            for (size_t i = 0; i < original.size(); ++i)
                ASSERT_EQ(there[i], Quantise(b, original[i])) << "pixel " << i;

            back.CopyRect(&mid, 0, 0, 0, 0, W, H);
            std::vector<TBgr> again = Colours(back);
            for (size_t i = 0; i < original.size(); ++i)
                ASSERT_EQ(again[i], Quantise(a, there[i])) << "pixel " << i;

            bool lossless = b == TDibFormat::F24 || b == TDibFormat::F32 || b == TDibFormat::F32Masks || a == b ||
                            (a == TDibFormat::F1 && (b == TDibFormat::F4 || b == TDibFormat::F8)) ||
                            (a == TDibFormat::F4 && b == TDibFormat::F8) ||
                            (a == TDibFormat::F16 && b == TDibFormat::F16Masks);
            if (lossless) {
                EXPECT_EQ(again, original);
                if (a != TDibFormat::F32 && a != TDibFormat::F32Masks && a != TDibFormat::F16) {
                    // same stored values (the fourth byte of 32-bit pixels and
                    // bit 15 of 555 words are not colour, and do not travel)
                    for (int y = 0; y < H; ++y) {
                        int bytes = (W * back.GetBitCount() + 7) / 8;
                        if (a == TDibFormat::F1 || a == TDibFormat::F4) {
                            // compare pixels, not the unused bits of the last byte
                            bytes = (W * back.GetBitCount()) / 8;
                        }
                        ASSERT_EQ(std::memcmp(back.ScanLine(y), src.ScanLine(y), size_t(bytes)), 0) << "row " << y;
                    }
                }
            }
        }
    }
}

TEST(DibFormat, RowRulesOfTheParticularFormats)
{
    // 1 bit, black and white: mid grey goes to white, one step darker to black.
    TDibImage one;
    Make(one, TDibFormat::F1, 2, 1);
    uint8_t grey[8] = {128, 128, 128, 127, 127, 127, 0, 0};
    one.WriteRow(0, grey);
    EXPECT_EQ(one.ScanLine(0)[0] >> 6, 0b10);

    // 555 word 0x7FFF reads as 248 grey, and 565 reads green with 6 bits.
    TDibImage w16, w565;
    Make(w16, TDibFormat::F16, 1, 1);
    Make(w565, TDibFormat::F16Masks, 1, 1);
    w16.ScanLine(0)[0] = 0xFF;
    w16.ScanLine(0)[1] = 0x7F;
    EXPECT_EQ(Colours(w16)[0], (TBgr{248, 248, 248}));
    w565.ScanLine(0)[0] = 0xE0; // green bits 5..7
    w565.ScanLine(0)[1] = 0x07; // green bits 8..10
    EXPECT_EQ(Colours(w565)[0], (TBgr{0, 252, 0}));

    // 32 bits keeps its fourth byte; standard masks set it to 0.
    TDibImage p32, m32;
    Make(p32, TDibFormat::F32, 1, 1);
    Make(m32, TDibFormat::F32Masks, 1, 1);
    p32.ScanLine(0)[3] = 0x5A;
    m32.ScanLine(0)[3] = 0x5A;
    uint8_t c[4] = {1, 2, 3, 0};
    p32.WriteRow(0, c);
    m32.WriteRow(0, c);
    EXPECT_EQ(p32.ScanLine(0)[3], 0x5A);
    EXPECT_EQ(m32.ScanLine(0)[3], 0);
    EXPECT_EQ(m32.ScanLine(0)[2], 3);

    // A palette index past a short colour table reads as black.
    TDibImage shortPal;
    ASSERT_TRUE(shortPal.NewImage(2, 1, 8, BI_RGB, 2, 0, false, nullptr));
    shortPal.Palette[1] = {10, 20, 30, 0};
    shortPal.ScanLine(0)[0] = 1;
    shortPal.ScanLine(0)[1] = 200;
    auto cols = Colours(shortPal);
    EXPECT_EQ(cols[0], (TBgr{10, 20, 30}));
    EXPECT_EQ(cols[1], (TBgr{0, 0, 0}));
}

TEST(DibFormat, OtherMasks)
{
    // 10-10-10 masks stacked from bit 0 (blue lowest): the stacked rule.
    TDibImage a;
    ASSERT_TRUE(a.NewImage(1, 1, 32, BI_BITFIELDS, 0, 0, false, nullptr));
    a.Masks[0] = 0x3FF00000;
    a.Masks[1] = 0x000FFC00;
    a.Masks[2] = 0x000003FF;
    uint32_t v = (0x3FFu << 20) | (0x200u << 10) | 0x004u;
    std::memcpy(a.ScanLine(0), &v, 4);
    EXPECT_EQ(Colours(a)[0], (TBgr{1, 128, 255}));
    uint8_t t[3] = {0x12, 0x34, 0x56};
    a.WriteRow(0, t);
    std::memcpy(&v, a.ScanLine(0), 4);
    EXPECT_EQ(v, (0x56u << 22) | (0x34u << 12) | (0x12u << 2));
    EXPECT_EQ(Colours(a)[0], (TBgr{0x12, 0x34, 0x56}));

    // Channels above a padding byte are read from where they are, so what is
    // written comes back.
    TDibImage b;
    ASSERT_TRUE(b.NewImage(1, 1, 32, BI_BITFIELDS, 0, 0, false, nullptr));
    b.Masks[0] = 0xFF000000;
    b.Masks[1] = 0x00FF0000;
    b.Masks[2] = 0x0000FF00;
    b.WriteRow(0, t);
    std::memcpy(&v, b.ScanLine(0), 4);
    EXPECT_EQ(v, 0x56341200u);
    EXPECT_EQ(Colours(b)[0], (TBgr{0x12, 0x34, 0x56}));

    // 16-bit 4-4-4 masks, and a zero mask that leaves its channel 0.
    TDibImage c;
    ASSERT_TRUE(c.NewImage(1, 1, 16, BI_BITFIELDS, 0, 0, false, nullptr));
    c.Masks[0] = 0x0F00;
    c.Masks[1] = 0x00F0;
    c.Masks[2] = 0;
    uint8_t u[3] = {0xFF, 0xA5, 0x5A};
    c.WriteRow(0, u);
    EXPECT_EQ(c.ScanLine(0)[0] | (c.ScanLine(0)[1] << 8), 0x05A0);
    EXPECT_EQ(Colours(c)[0], (TBgr{0, 0xA0, 0x50}));
}

TEST(DibFormat, ClipBltCases)
{
    TDibImage dst, src;
    Make(dst, TDibFormat::F24, 10, 8);
    Make(src, TDibFormat::F24, 6, 5);
    struct Case {
        std::array<int32_t, 6> in; // SrcX, SrcY, DestX, DestY, Width, Height
        bool ok;
        std::array<int32_t, 6> out;
    } cases[] = {
        {{0, 0, 0, 0, 6, 5}, true, {0, 0, 0, 0, 6, 5}},
        {{-2, -1, 0, 0, 6, 5}, true, {0, 0, 2, 1, 4, 4}},
        {{0, 0, -3, -2, 6, 5}, true, {3, 2, 0, 0, 3, 3}},
        {{1, 1, 8, 6, 6, 5}, true, {1, 1, 8, 6, 2, 2}},
        {{6, 0, 0, 0, 3, 3}, false, {}},  // starts at the source's right edge
        {{7, 0, 0, 0, 3, 3}, false, {}},  // beyond it
        {{0, 0, 11, 0, 3, 3}, false, {}}, // beyond the destination
        {{0, 0, -4, 0, 3, 3}, false, {}}, // ends left of the destination
        {{0, 0, 0, 0, 0, 3}, false, {}},
        {{0, 0, 0, 0, -2, 3}, false, {}},
    };
    for (const Case& c : cases) {
        auto v = c.in;
        bool ok = dst.ClipBlt(&src, v[0], v[1], v[2], v[3], v[4], v[5]);
        EXPECT_EQ(ok, c.ok) << c.in[0] << "," << c.in[1] << "," << c.in[2] << "," << c.in[3];
        if (ok && c.ok) {
            EXPECT_EQ(v, c.out);
        }
    }
    TDibImage empty;
    int32_t a = 0, b = 0, x = 0, y = 0, w = 1, h = 1;
    EXPECT_FALSE(dst.ClipBlt(&empty, a, b, x, y, w, h));
}

// Sub-byte formats copy the pixels of a rectangle and keep the neighbouring
// bits that share its bytes.
TEST(DibFormat, SubBytePartialCopies)
{
    for (TDibFormat f : {TDibFormat::F1, TDibFormat::F4}) {
        SCOPED_TRACE(FormatName(f));
        TDibImage src, dst, before;
        Make(src, f, 21, 4);
        Make(dst, f, 19, 5, true);
        FillRandom(src, 5);
        FillRandom(dst, 6);
        Make(before, f, 19, 5, true);
        before.CopyRect(&dst, 0, 0, 0, 0, 19, 5);
        std::vector<uint32_t> progress;
        dst.OnProgress = [&](TDibImage*, int32_t cur, int32_t last) {
            progress.push_back(uint32_t(cur * 100 + last));
            return true;
        };
        dst.CopyRect(&src, 5, 1, 3, 2, 11, 3);
        EXPECT_EQ(progress, (std::vector<uint32_t>{103, 203, 303}));
        auto s = Colours(src), d = Colours(dst), o = Colours(before);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 19; ++x) {
                bool in = x >= 3 && x < 14 && y >= 2 && y < 5;
                TBgr want = in ? s[size_t((y - 1) * 21 + x + 2)] : o[size_t(y * 19 + x)];
                ASSERT_EQ(d[size_t(y * 19 + x)], want) << x << "," << y;
            }
    }
}

TEST(DibFormat, CopyWithinOnePictureOverlapping)
{
    TDibImage d, ref;
    Make(d, TDibFormat::F4, 12, 6);
    FillRandom(d, 9);
    Make(ref, TDibFormat::F4, 12, 6);
    ref.CopyRect(&d, 0, 0, 0, 0, 12, 6);
    d.CopyRect(&d, 0, 0, 2, 1, 10, 5); // down and right over itself
    auto r = Colours(ref), c = Colours(d);
    for (int y = 1; y < 6; ++y)
        for (int x = 2; x < 12; ++x)
            ASSERT_EQ(c[size_t(y * 12 + x)], r[size_t((y - 1) * 12 + x - 2)]);
}

// Nearest-pixel stretches, in the same format and across formats.
TEST(DibFormat, StretchUpAndDown)
{
    for (TDibFormat f : {TDibFormat::F1, TDibFormat::F4, TDibFormat::F8, TDibFormat::F24, TDibFormat::F32}) {
        for (TDibFormat g : {TDibFormat::F24, f}) {
            SCOPED_TRACE(std::string(FormatName(f)) + " -> " + FormatName(g));
            TDibImage src, up, down;
            Make(src, f, 10, 10);
            FillRandom(src, 3);
            Make(up, g, 20, 20);
            Make(down, g, 5, 5, true);
            up.StretchFromDib(&src);
            down.StretchFromDib(&src);
            auto s = Colours(src), u = Colours(up), d = Colours(down);
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x)
                    ASSERT_EQ(u[size_t(y * 20 + x)], Quantise(g, s[size_t((y / 2) * 10 + x / 2)]));
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 5; ++x)
                    ASSERT_EQ(d[size_t(y * 5 + x)], Quantise(g, s[size_t(y * 2 * 10 + x * 2)]));
        }
    }
}

TEST(DibFormat, StretchOfEqualSizesIsACopy)
{
    TDibImage src, a, b;
    Make(src, TDibFormat::F8, 7, 6);
    FillRandom(src, 4);
    Make(a, TDibFormat::F16, 9, 9);
    Make(b, TDibFormat::F16, 9, 9);
    a.StretchRect(&src, 1, 1, 5, 4, 2, 3, 5, 4);
    b.CopyRect(&src, 1, 1, 2, 3, 5, 4);
    EXPECT_EQ(std::memcmp(a.Bits, b.Bits, a.BitsSize), 0);
}

// A destination clipped at the left or top shows what the unclipped stretch
// shows there.
TEST(DibFormat, ClippedStretchMapsFromTheClippedPosition)
{
    TDibImage src, whole, clipped;
    Make(src, TDibFormat::F24, 10, 7);
    FillRandom(src, 8);
    Make(whole, TDibFormat::F24, 25, 17);
    Make(clipped, TDibFormat::F24, 20, 13);
    whole.StretchRect(&src, 0, 0, 10, 7, 0, 0, 25, 17);
    clipped.StretchRect(&src, 0, 0, 10, 7, -5, -4, 25, 17);
    auto w = Colours(whole), c = Colours(clipped);
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(c[size_t(y * 20 + x)], w[size_t((y + 4) * 25 + x + 5)]) << x << "," << y;
}

// A source rectangle reaching outside the source picture: destination pixels
// whose source is outside stay as they were.
TEST(DibFormat, StretchFromBeyondTheSourceLeavesThosePixels)
{
    TDibImage src, dst;
    Make(src, TDibFormat::F32, 4, 4);
    FillRandom(src, 2);
    Make(dst, TDibFormat::F32, 8, 8);
    std::memset(dst.Bits, 0xEE, dst.BitsSize);
    dst.StretchRect(&src, 2, 2, 4, 4, 0, 0, 8, 8); // source columns and rows 4, 5 do not exist
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            uint32_t v;
            std::memcpy(&v, dst.ScanLine(y) + 4 * x, 4);
            if (x < 4 && y < 4) {
                uint32_t s;
                std::memcpy(&s, src.ScanLine(2 + y / 2) + 4 * (2 + x / 2), 4);
                EXPECT_EQ(v, s);
            } else {
                EXPECT_EQ(v, 0xEEEEEEEEu);
            }
        }
}

// Rotations of a 3 x 2 picture in every format, bottom-up and top-down.
TEST(DibFormat, Rotations)
{
    for (TDibFormat f : AllFormats) {
        for (bool topDown : {false, true}) {
            SCOPED_TRACE(std::string(FormatName(f)) + (topDown ? " top-down" : ""));
            TDibImage d;
            Make(d, f, 3, 2, topDown);
            FillRandom(d, 11 + unsigned(f));
            auto c = Colours(d); // c[y * 3 + x]
            TDibImage r;
            Make(r, f, 3, 2, topDown);
            r.CopyRect(&d, 0, 0, 0, 0, 3, 2);

            r.Rotate90();
            ASSERT_EQ(r.GetWidth(), 2);
            ASSERT_EQ(r.GetHeight(), 3);
            EXPECT_EQ(r.IsTopDown(), topDown);
            auto q = Colours(r);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 2; ++x) // new (x, y) = old (y, H - 1 - x)
                    ASSERT_EQ(q[size_t(y * 2 + x)], c[size_t((1 - x) * 3 + y)]);

            r.Rotate270();
            EXPECT_EQ(Colours(r), c);
            r.Rotate180();
            auto h = Colours(r);
            for (int i = 0; i < 6; ++i)
                ASSERT_EQ(h[size_t(i)], c[size_t(5 - i)]);
            r.Rotate180();
            r.Rotate90();
            r.Rotate90();
            r.Rotate90();
            r.Rotate90();
            EXPECT_EQ(Colours(r), c);
        }
    }
}

TEST(DibFormat, ProgressOfRotationsAndStopping)
{
    TDibImage d;
    Make(d, TDibFormat::F24, 4, 3);
    std::memset(d.Bits, 0xAB, d.BitsSize);
    std::vector<std::pair<int, int>> calls;
    d.OnProgress = [&](TDibImage*, int32_t cur, int32_t last) {
        calls.push_back({cur, last});
        return false;
    };
    d.Rotate90();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::pair<int, int>{1, 3}));
    // Only the first source row (now the right column) was turned.
    ASSERT_EQ(d.GetWidth(), 3);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(d.ScanLine(y)[6], 0xAB);
        EXPECT_EQ(d.ScanLine(y)[0], 0);
    }

    // A one-row picture reports 1 of 1, never a last value of 0.
    TDibImage one;
    Make(one, TDibFormat::F8, 5, 1);
    calls.clear();
    one.OnProgress = [&](TDibImage*, int32_t cur, int32_t last) {
        calls.push_back({cur, last});
        return true;
    };
    one.Rotate180();
    one.Rotate270();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (std::pair<int, int>{1, 1}));
    EXPECT_EQ(calls[1], (std::pair<int, int>{1, 1}));
}

// A run-length picture is expanded before it is copied from; its own
// operations wait for that.
TEST(DibFormat, RunLengthSource)
{
    // 4 x 2, 8 bits, RLE8: bottom row four pixels of index 1, top row of 2.
    std::vector<uint8_t> dib(40 + 3 * 4);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&dib[at], &v, 4); };
    put32(0, 40);
    put32(4, 4);
    put32(8, 2);
    dib[12] = 1;
    dib[14] = 8;
    put32(16, BI_RLE8);
    put32(32, 3);
    uint8_t pal[12] = {0, 0, 0, 0, 10, 20, 30, 0, 40, 50, 60, 0};
    std::memcpy(&dib[40], pal, 12);
    const uint8_t rle[] = {4, 1, 0, 0, 4, 2, 0, 1};
    dib.insert(dib.end(), rle, rle + sizeof rle);
    put32(20, sizeof rle);
    TDibImage src;
    ASSERT_TRUE(src.LoadFromMemory(dib.data(), dib.size()));
    ASSERT_EQ(src.InfoHeader->biCompression, BI_RLE8);

    TDibImage dst;
    Make(dst, TDibFormat::F24, 4, 2);
    dst.CopyRect(&src, 0, 0, 0, 0, 4, 2);
    auto c = Colours(dst);
    EXPECT_EQ(c[0], (TBgr{40, 50, 60}));
    EXPECT_EQ(c[7], (TBgr{10, 20, 30}));
    EXPECT_EQ(src.InfoHeader->biCompression, BI_RGB);
}
