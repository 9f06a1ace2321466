// Display conversion of data pixels, the opacity tables, key colours and the
// unscaled drawing paths, each against a plain reference.

#include <gtest/gtest.h>

#include <functional>

#include "imaging/ZDataDraw.h"
#include "imaging/ZResample.h"
#include "zdraw_helpers.h"

using namespace imaging;
using namespace zdrawtest;

namespace {

// Checks every table entry against the truncating (a * v) / 255. Then it checks the tables' life:
// after AlphaTables(false, false) nothing is built, SetMode(tmOpacity) with the hook set leaves
// them built, and OpacityTables still answers after they are dropped again.
TEST(OpacityTables, ProductDiv255AndTheirLife)
{
    const TOpacityTables& T = OpacityTables();
    for (int a = 0; a < 256; ++a)
        for (int v = 0; v < 256; ++v)
            ASSERT_EQ(T[a][v], (a * v) / 255) << a << " " << v;
    // Opacity 128: a black source over white gives 0 + 127.
    EXPECT_EQ(T[128][0] + T[127][255], 127);

    AlphaTables(false, false); // drop whatever was built
    EXPECT_FALSE(AlphaTablesBuilt());
    TZTransparency t;
    EnsureOpacityTables = [] { AlphaTables(true, false); };
    t.SetMode(tmOpacity);
    EXPECT_TRUE(AlphaTablesBuilt());
    AlphaTables(false, false);
    EXPECT_FALSE(AlphaTablesBuilt());
    // 200 * 100 / 255 = 78.4, truncated to 78.
    EXPECT_EQ(OpacityTables()[200][100], 78); // still readable
}

TEST(GetDataPixel, WorkedExamples)
{
    // A type-7 channel with scale 255/1000: 1000 and 2000 show as 255, -5 as 0.
    auto d = MakeData(3, 1, 1, 7);
    // 1000 * 0.255 = 255; 2000 gives 510 and -5 gives -1.275, which Clamp brings to 255 and 0.
    int32_t samples[3] = {1000, 2000, -5};
    std::memcpy(d->Rows()[0], samples, sizeof samples);
    // GetDataPixel reads the row chosen here, and the samples were written into row 0.
    d->SetCurrentRow(0);
    for (int x = 0; x < 3; ++x) {
        TDataPixelParams p;
        p.Mode = 1;
        p.Clamp = true;
        // All three outputs read channel 0, the picture's only channel.
        p.Channel[0] = p.Channel[1] = p.Channel[2] = 0;
        for (int i = 0; i < 3; ++i)
            p.Scale[i] = 255.0 / 1000.0;
        d->GetDataPixel(x, p);
        EXPECT_EQ(p.I[0], x == 2 ? 0 : 255) << x;
        EXPECT_EQ(p.Kind, 0);
    }
    // A position past the row reads nothing.
    {
        TDataPixelParams q;
        q.I[0] = 77;
        // Position 3 is past the three samples, so q keeps the 77 it was given.
        d->GetDataPixel(3, q);
        EXPECT_EQ(q.I[0], 77);
    }
    // Without Clamp the value stands; Mode 2 keeps fractions.
    {
        TDataPixelParams p;
        p.Mode = 1;
        p.Scale[0] = 255.0 / 1000.0;
        p.Channel[0] = 0;
        d->GetDataPixel(1, p);
        // 2000 * 0.255 = 510 stays above 255 without Clamp.
        EXPECT_EQ(p.I[0], 510);
        p.Mode = 2;
        d->GetDataPixel(2, p);
        // Mode 2 leaves the unrounded -1.275 in D and reports Kind 2, where mode 1 reported Kind
        // 0.
        EXPECT_DOUBLE_EQ(p.D[0], -5 * 255.0 / 1000.0);
        EXPECT_EQ(p.Kind, 2);
    }
    // A 5-6-5 pixel 0xFFFF shows as (248, 252, 248); 5-5-5 0x7FFF as 248s.
    for (int type : {12, 13}) {
        auto h = MakeData(1, 1, 1, type);
        h->Rows()[0][0] = 0xFF;
        // Low byte first: 0xFF, 0xFF is 0xFFFF for 5-6-5, and 0xFF, 0x7F is 0x7FFF, all fifteen
        // bits set, for 5-5-5.
        h->Rows()[0][1] = type == 13 ? 0xFF : 0x7F;
        h->SetCurrentRow(0);
        TDataPixelParams p;
        p.Expand = true;
        h->GetDataPixel(0, p);
        EXPECT_EQ(p.I[0], 248);
        EXPECT_EQ(p.I[1], type == 13 ? 252 : 248);
        EXPECT_EQ(p.I[2], 248);
        p.Expand = false;
        // Without Expand the fields keep their bit widths (31, 63 or 31), and IMean is their
        // integer mean: (31 + 63 + 31) / 3 = 41 for 5-6-5.
        p.Grey = true;
        h->GetDataPixel(0, p);
        EXPECT_EQ(p.I[1], type == 13 ? 63 : 31);
        EXPECT_EQ(p.IMean, (31 + (type == 13 ? 63 : 31) + 31) / 3);
    }
    // Rounding is half to even: 0.5 -> 0, 1.5 -> 2, 2.5 -> 2.
    auto r = MakeData(3, 1, 1, 8);
    float f[3] = {0.5f, 1.5f, 2.5f};
    std::memcpy(r->Rows()[0], f, sizeof f);
    r->SetCurrentRow(0);
    const int expect[3] = {0, 2, 2};
    for (int x = 0; x < 3; ++x) {
        TDataPixelParams p;
        p.Mode = 1;
        p.Clamp = true;
        r->GetDataPixel(x, p);
        EXPECT_EQ(p.I[0], expect[x]);
    }
}

// The row converter (used by every drawing path) and GetDataPixel agree with
// the reference for every type, bottom-up and top-down.
TEST(GetDataPixel, EveryTypeAgreesWithReferenceAndConverter)
{
    // Each index gets its own colour, so reading the wrong index shows as a wrong colour.
    TPalArray pal(256);
    for (int i = 0; i < 256; ++i)
        pal[i] = TPalEntry{uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 3), 0};
    // Types 1 to 15, with type 4 both as one and as five channels.
    struct Case {
        int type, channels;
    } cases[] = {{1, 1}, {2, 3}, {3, 4}, {4, 1}, {4, 5}, {5, 3}, {6, 2}, {7, 3}, {8, 3},
                 {9, 2}, {10, 1}, {11, 4}, {12, 1}, {13, 1}, {14, 1}, {15, 1}};
    for (const Case& c : cases) {
        for (bool topDown : {false, true}) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << " top-down " << topDown);
            const int w = 19, h = 3;
            // Each type and orientation gets a different seed; only type 1 gets the colour table.
            auto d = MakeData(w, h, c.channels, c.type, topDown, uint32_t(c.type * 31 + topDown),
                              c.type == 1 ? pal : TPalArray{});
            // Where DataTypeHasTrailer holds, channel i gets the range -200(i+1)..300(i+1), and
            // the first display byte shows the last channel, so both channel choice and scaling
            // are exercised.
            if (DataTypeHasTrailer(c.type)) {
                TVarDynArray lo, hi;
                for (int i = 0; i < c.channels; ++i) {
                    lo.push_back(TVarNumber::Int(-200 * (i + 1)));
                    hi.push_back(TVarNumber::Int(300 * (i + 1)));
                }
                d->SetMinMax(lo, hi);
                d->SetDisplayChannel(0, uint32_t(c.channels - 1));
            }
            TDataRowConverter conv(d.get());
            ASSERT_TRUE(conv.Valid());
            std::vector<uint8_t> out(size_t(w) * 4);
            TDisplayCoefficients co;
            GetDisplayCoefficients(d.get(), co);
            for (int y = 0; y < h; ++y) {
                // Converts columns 2..w-1 only; out starts at column 2, so byte 4(x - 2) of out
                // belongs to column x.
                conv.Convert(d->Rows()[y], 2, w - 2, out.data());
                d->SetCurrentRow(y);
                for (int x = 2; x < w; ++x) {
                    auto ref = RefDisplay(*d, x, y);
                    for (int i = 0; i < 4; ++i)
                        ASSERT_EQ(out[size_t(x - 2) * 4 + i], ref[i]) << "x " << x << " byte " << i;
                    TDataPixelParams p;
                    p.Expand = true;
                    bool raw = DataTypeHasTrailer(c.type);
                    // The position is a sample index for trailer types, a byte index for types 2
                    // and 3 (3 or 4 bytes a pixel), and a pixel index for the rest.
                    int pos = x;
                    if (raw) {
                        // Uses the channels, Scales and Offsets from GetDisplayCoefficients, with
                        // Clamp, so the rounding and clamping match RefByte.
                        p.Mode = 1;
                        p.Clamp = true;
                        pos = x * c.channels;
                        for (int i = 0; i < 3; ++i) {
                            p.Channel[i] = int32_t(co.Channels[i]);
                            p.Scale[i] = co.Scale[i];
                            p.Offset[i] = co.Offset[i];
                        }
                    } else if (c.type == 2 || c.type == 3) {
                        pos = x * (c.type == 2 ? 3 : 4);
                    }
                    d->GetDataPixel(pos, p);
                    for (int i = 0; i < 3; ++i)
                        ASSERT_EQ(p.I[i], ref[i]) << "x " << x << " output " << i;
                }
            }
        }
    }
}

// SetTranspColor takes red in the low byte, and TransparencyKey answers 0x00RRGGBB. An index
// inside the colour table wins: entry 3 (red 30, green 20, blue 10) gives 0x1E140A. Index 300,
// past the 256 entries, falls back to the colour, and so does a picture with no table.
TEST(KeyColour, ColourAndIndex)
{
    TPalArray pal(256);
    pal[3] = TPalEntry{10, 20, 30, 0};
    auto d = MakeData(2, 2, 1, 1, false, 1, pal);
    TZTransparency t;
    t.SetTranspColor(0x000000FF); // red
    EXPECT_EQ(TransparencyKey(d.get(), t), 0x00FF0000u);
    t.SetTranspIndex(3);
    EXPECT_EQ(TransparencyKey(d.get(), t), 0x001E140Au);
    t.SetTranspIndex(300);
    EXPECT_EQ(TransparencyKey(d.get(), t), 0x00FF0000u);
    auto rgb = MakeData(2, 2, 3, 2);
    t.SetTranspIndex(0); // no colour table: the colour counts
    EXPECT_EQ(TransparencyKey(rgb.get(), t), 0x00FF0000u);

    // A stored pixel (0, 0, 255) is red and is left out.
    auto src = MakeData(2, 1, 4, 3);
    // Bytes are blue, green, red, fourth: pixel 0 is pure red and matches the key, while pixel 1
    // has red 254 and does not.
    uint8_t red[8] = {0, 0, 255, 0, 0, 0, 254, 0};
    std::memcpy(src->Rows()[0], red, 8);
    auto dest = MakeDest(2, 1);
    std::vector<uint8_t> before(Px(*dest, 0, 0), Px(*dest, 0, 0) + 8);
    t.SetTranspIndex(-1);
    t.SetMode(tmTranspColor);
    // Offsets 0 and mode 0, which the unscaled test below reads as key only, over columns 0 and 1
    // of row 0.
    CopyDataRectBlend(src.get(), dest.get(), 0, 0, TRect{0, 0, 1, 0}, 0, t);
    // The keyed pixel leaves the destination bytes as they were.
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 4, Px(*dest, 0, 0)));
    EXPECT_EQ(Px(*dest, 1, 0)[2], 254);
}

// The mode number bits as read here are 1 key, 2 opacity, 4 mask blend and 8 32-bit alpha. The
// mask bit needs a mask the picture's size (the 5-wide mask gives 0). The alpha bit needs a
// four-channel type 3 source, and with it set the mask is not looked at (11 with a wrong mask).
TEST(TransparencyModeNumber, ByModeMaskAndType)
{
    auto rgb32 = MakeData(4, 4, 4, 3);
    auto rgb24 = MakeData(4, 4, 3, 2);
    auto mask = MakeData(4, 4, 1, 1);
    auto wrongMask = MakeData(5, 4, 1, 1);
    struct Case {
        TTransparencyMode mode;
        TZDataBitMap* source;
        TZDataBitMap* mask;
        int m;
    } cases[] = {
        {0, rgb32.get(), nullptr, 0},
        {tmTranspColor, rgb32.get(), nullptr, 1},
        {tmOpacity, rgb32.get(), nullptr, 2},
        {tmTranspColor | tmOpacity, rgb32.get(), nullptr, 3},
        {tmAlphaBlend, rgb32.get(), mask.get(), 4},
        {tmAlphaBlend | tmOpacity | tmTranspColor, rgb24.get(), mask.get(), 7},
        {tmAlphaBlend, rgb24.get(), wrongMask.get(), 0},
        {tmAlphaBlend | tmOpacity, rgb24.get(), nullptr, 2},
        {tmAlpha32, rgb32.get(), nullptr, 8},
        {tmAlpha32 | tmOpacity | tmTranspColor, rgb32.get(), wrongMask.get(), 11},
        {tmAlpha32, rgb24.get(), nullptr, 0},
    };
    for (const Case& c : cases) {
        TZTransparency t;
        t.SetMode(c.mode);
        t.AlphaMask = c.mask;
        EXPECT_EQ(TransparencyModeNumber(c.source, &t), c.m) << int(c.mode);
    }
    // No transparency object gives 0.
    EXPECT_EQ(TransparencyModeNumber(rgb32.get(), nullptr), 0);
}

// Every unscaled mode against the rules computed plainly, pixel by pixel, with
// a source rectangle that runs off the destination on two sides.
TEST(UnscaledDrawing, EveryModeMatchesReference)
{
    const int w = 23, h = 17;
    TPalArray pal(256);
    for (int i = 0; i < 256; ++i)
        pal[i] = TPalEntry{uint8_t(i), uint8_t(i / 2), uint8_t(255 - i), 0};
    struct Source {
        int type, channels;
    } sources[] = {{3, 4}, {1, 1}, {2, 3}, {4, 3}};
    enum Path { Plain, Blend, Mask, Alpha32 };
    // Destination = source minus offset: rectangle columns 2..21 land on -3..16 and rows 1..15 on
    // 4..18, so the 15 by 12 destination clips them left, right and at the bottom.
    const int offX = 5, offY = -3;
    for (const Source& s : sources) {
        auto src = MakeData(w, h, s.channels, s.type, false, uint32_t(s.type), s.type == 1 ? pal : TPalArray{});
        // Make a few pixels carry the key colour (display 0x00RRGGBB 0x203040).
        auto mask = MakeData(w, h, 1, 1, true, 99);
        for (Path path : {Plain, Blend, Mask, Alpha32}) {
            // 32-bit alpha needs a four-channel type 3 source.
            if (path == Alpha32 && s.type != 3)
                continue;
            // Blend modes are 0 key, 1 opacity, 2 both; Mask and Alpha32 modes use bit 1 for key
            // and bit 2 for opacity, so 0..3.
            const int modes = path == Plain ? 1 : (path == Blend ? 3 : 4);
            for (int mode = 0; mode < modes; ++mode) {
                for (bool invert : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "type " << s.type << " path " << path << " mode " << mode
                                                    << " invert " << invert);
                    TZTransparency t;
                    t.SetOpacity(77);
                    t.SetInvertAlpha(invert);
                    t.AlphaMask = mask.get();
                    // Key: the display colour of source pixel (8, 4), which is shown.
                    auto k = RefDisplay(*src, 8, 4);
                    // The key is passed with red low, green in the middle and blue high.
                    t.SetTranspColor(uint32_t(k[2]) | (uint32_t(k[1]) << 8) | (uint32_t(k[0]) << 16));
                    // Same size and default seed, so dest and ref start out byte for byte alike.
                    auto dest = MakeDest(15, 12);
                    auto ref = MakeDest(15, 12);
                    const TRect r{2, 1, w - 1, h - 2};
                    switch (path) {
                    case Plain: CopyDataRect(src.get(), dest.get(), offX, r, offY); break;
                    case Blend: CopyDataRectBlend(src.get(), dest.get(), offX, mode, r, offY, t); break;
                    case Mask: CopyDataRectMask(src.get(), dest.get(), offX, mode, r, offY, t); break;
                    case Alpha32: CopyDataRectAlpha32(src.get(), dest.get(), offX, mode, r, offY, t); break;
                    }
                    bool key = (path == Blend && mode != 1) || ((path == Mask || path == Alpha32) && (mode & 1));
                    bool opacity = (path == Blend && mode != 0) || ((path == Mask || path == Alpha32) && (mode & 2));
                    int keyHits = 0;
                    for (int y = r.Top; y <= r.Bottom; ++y)
                        for (int x = r.Left; x <= r.Right; ++x) {
                            int dx = x - offX, dy = y - offY;
                            if (dx < 0 || dy < 0 || dx >= 15 || dy >= 12)
                                continue;
                            auto sp = RefDisplay(*src, x, y);
                            uint8_t* d = Px(*ref, dx, dy);
                            // The Mask path uses the mask's byte at the same data position; the
                            // other paths use the source's fourth display byte.
                            int a = path == Mask ? mask->Rows()[y][x] : sp[3];
                            if (invert)
                                a = 255 - a;
                            // Alpha32 writes the fourth byte before the key test, so keyed pixels
                            // get it too.
                            if (path == Alpha32)
                                d[3] = uint8_t(a);
                            if (key && sp[0] == k[0] && sp[1] == k[1] && sp[2] == k[2]) {
                                ++keyHits;
                                continue;
                            }
                            // Plain and Blend mode 0 copy all four display bytes, the fourth
                            // included.
                            if (path == Plain || (path == Blend && mode == 0)) {
                                std::memcpy(d, sp.data(), 4);
                                continue;
                            }
                            // Per-pixel alpha comes first, then opacity over the destination byte
                            // as it was. With a = 255 and opacity 77, source 200 over 100 gives 60
                            // + 69 = 129. Only colour bytes change here.
                            for (int c = 0; c < 3; ++c) {
                                int v = sp[c];
                                if (path == Mask || path == Alpha32)
                                    v = Div255(a, v) + Div255(255 - a, d[c]);
                                if (opacity)
                                    v = Div255(77, v) + Div255(255 - 77, d[c]);
                                d[c] = uint8_t(v);
                            }
                        }
                    if (key) {
                        EXPECT_GT(keyHits, 0);
                    }
                    for (int y = 0; y < 12; ++y)
                        ASSERT_EQ(std::memcmp(dest->Rows()[y], ref->Rows()[y], 15 * 4), 0) << "row " << y;
                }
            }
        }
    }
}

TEST(UnscaledDrawing, DrawScaledAtScaleOne)
{
    // Opacity 128: black over white gives 127; the fourth byte stays.
    auto src = MakeData(4, 4, 3, 2);
    // Black over white: 128 * 0 / 255 + 127 * 255 / 255 = 127.
    src->Fill(0);
    auto dest = MakeDest(4, 4);
    for (int y = 0; y < 4; ++y)
        std::memset(dest->Rows()[y], 255, 16);
    TZTransparency t;
    t.SetMode(tmOpacity);
    t.SetOpacity(128);
    TResampleCache cache(true);
    src->DrawScaled(dest.get(), 0, 0, 1.0, 1.0, TRect{0, 0, 3, 3}, sfBox, &t, false, &cache);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(Px(*dest, x, y)[0], 127);
            EXPECT_EQ(Px(*dest, x, y)[3], 255);
        }
    EXPECT_EQ(cache.RenderCount, 0);
    EXPECT_EQ(cache.FScaleX, -1.0); // a cache is emptied at scale 1

    // A raw picture is shown through its ranges: type 7 from -100 to 900.
    auto raw = MakeData(2, 1, 1, 7);
    int32_t v[2] = {900, 500};
    std::memcpy(raw->Rows()[0], v, 8);
    // The range -100..900 maps 900 to 255 and 500 to (500 + 100) * 255 / 1000 = 153.
    raw->SetMinMax({TVarNumber::Int(-100)}, {TVarNumber::Int(900)});
    // Redraws the black source, so the 4 by 4 corner starts at 0 again.
    src->DrawScaled(dest.get(), 0, 0, 1.0, 1.0, TRect{0, 0, 3, 3}, sfBox, nullptr, false, nullptr);
    // View offset (-1, -2) puts data pixel (0, 0) at destination (1, 2); destination (0, 0) lies
    // outside the raw picture and stays 0.
    raw->DrawScaled(dest.get(), -1, -2, 1.0, 1.0, TRect{0, 0, 1, 0}, sfBox, nullptr, false, nullptr);
    EXPECT_EQ(Px(*dest, 1, 2)[0], 255);
    EXPECT_EQ(Px(*dest, 2, 2)[1], 153);
    EXPECT_EQ(Px(*dest, 0, 0)[0], 0);
}

} // namespace
