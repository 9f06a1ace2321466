#include "sim_fixture.h"

#include "data/EffectSettings.h"
#include "data/Messages.h"
#include "imaging/Dib32.h"
#include "platform/Tick.h"
#include "simulation/YarnLayers.h"

#include <cstring>
#include <vector>

namespace {

using namespace simulation;
using imaging::TDibImage;

constexpr uint32_t kWhite = 0xFF8080FFu; // Lab white, byte 3 = 255
constexpr uint16_t kNone = 0xFFFF;

// An opaque 32-bit picture whose pixel (x, y) is Tag << 20 | y << 10 | x
// (x, y below 1024), so that every drawn pixel tells where it came from.
std::unique_ptr<TDibImage> Opaque(int32_t Width, int32_t Height, uint32_t Tag)
{
    auto p = data::NewYarnPicture();
    EXPECT_TRUE(imaging::NewDib32(p.get(), Width, Height));
    for (int32_t y = 0; y < Height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(p->ScanLine(y));
        for (int32_t x = 0; x < Width; ++x)
            row[x] = 0xFF000000u | (Tag << 20) | (uint32_t(y & 1023) << 10) | uint32_t(x & 1023);
    }
    return p;
}

uint32_t Pixel(const TDibImage& p, int32_t x, int32_t y) { return reinterpret_cast<const uint32_t*>(p.ScanLine(y))[x]; }
uint16_t Index(const TDibImage& p, int32_t x, int32_t y) { return reinterpret_cast<const uint16_t*>(p.ScanLine(y))[x]; }
// The colour bytes of a pixel, without byte 3.
uint32_t Colour(uint32_t v) { return v & 0xFFFFFFu; }
uint32_t Slot(uint32_t v) { return v >> 24; }

// Rows First .. First + Count - 1 of a picture, as bytes.
std::vector<uint8_t> Rows(const TDibImage& p, int32_t First, int32_t Count)
{
    const size_t bytes = size_t(p.GetWidth()) * size_t(p.GetBitCount() / 8);
    std::vector<uint8_t> out;
    for (int32_t y = First; y < First + Count; ++y) {
        const uint8_t* r = p.ScanLine(y);
        out.insert(out.end(), r, r + bytes);
    }
    return out;
}
std::vector<uint8_t> All(const TDibImage& p) { return p.HasImage() ? Rows(p, 0, p.GetHeight()) : std::vector<uint8_t>{}; }

// Everything the layer routines write.
struct TLayers {
    std::vector<uint8_t> Warp, Weft, WarpMap, WeftMap, Over, OverMap;
    bool operator==(const TLayers&) const = default;
};
TLayers Snapshot()
{
    return {All(WarpLayer), All(WeftLayer), All(WarpIndexMap), All(WeftIndexMap), All(WeftOverLayer),
            All(WeftOverIndexMap)};
}

// A small fabric laid out by the driver's layout: one warp yarn 10 pixels
// wide, one weft yarn 8 pixels thick, two ends a dent, single-pick insertions,
// the weave given as a matrix.
class YarnLayers : public simtest::SimFixture {
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        DefaultEffectSettings();
        TuftsEnabled = false;
        WarpSplit = WeftSplit = false;
        FloatEnds = false;
        FirstEnd = FirstPick = 0;
        ScaledWeftPictures[0] = Opaque(600, 8, 1);
        ScaledWarpPictures[0] = Opaque(10, 600, 2);
        WeftPictureLength[0] = 100;
        WarpPictureLength[0] = 100;
        Insertion(12);
        Dent(24);
        SeparatorPixels = 0;
        OutputWidth = 96;
        OutputHeight = 96;
        SetBands(OutputHeight);
        for (int32_t i = 0; i < MaxTableEntries; ++i) {
            EndYarn[size_t(i)] = 0;
            EndDent[size_t(i)] = uint8_t((i / 2) % 2);
            EndEmpty[size_t(i)] = 0;
        }
        Weave({{1, 1}, {1, 0}, {0, 1}, {1, 0}});
    }
    void TearDown() override
    {
        FreeSimulationBuffers();
        ClearLayout();
        TuftsEnabled = false;
        WarpSplit = WeftSplit = false;
        FloatEnds = true;
        DefaultEffectSettings();
        SimFixture::TearDown();
    }

    void Insertion(int32_t Rows)
    {
        PickPixelHeights.fill(Rows);
        ExactPickPixelHeights.fill(Rows);
    }
    void Dent(int32_t Columns) { DentPixelWidth = Columns; }
    // Rows are picks, columns ends; 1 = the weft covers the end.
    void Weave(const std::vector<std::vector<uint8_t>>& Matrix)
    {
        WeaveMatrix = Matrix;
        PicksInRepeat = int32_t(Matrix.size());
        ThreadingRepeat = int32_t(Matrix[0].size());
    }
    // Split margins: weft 2 rows above and 2 below; warp Top columns left,
    // Bottom right.
    void SplitWeft()
    {
        data::WeftYarns[0][0].Split = true;
        WeftSplit = true;
        ScaledWeftTops[0] = Opaque(600, 2, 3);
        ScaledWeftBottoms[0] = Opaque(600, 2, 4);
    }
    void SplitWarp(int32_t Top = 3, int32_t Bottom = 2)
    {
        data::WarpYarns[0][0].Split = true;
        WarpSplit = true;
        ScaledWarpTops[0] = Opaque(Top, 600, 5);
        ScaledWarpBottoms[0] = Opaque(Bottom, 600, 6);
    }
    // Lays the threads out and makes cleared layers of Rows rows.
    void Lay(int64_t Rows = 0)
    {
        LayOutThreads(dm);
        Layers(Rows);
    }
    void Layers(int64_t Rows = 0)
    {
        FreeSimulationBuffers();
        ASSERT_TRUE(CreateSimulationLayers(OutputWidth, Rows > 0 ? Rows : OutputHeight, !TuftsEnabled && WeftSplit));
        for (TDibImage* l : {&WarpLayer, &WeftLayer, &WeftOverLayer})
            if (l->HasImage())
                imaging::ClearDib(l, kWhite);
        for (TDibImage* m : {&WarpIndexMap, &WeftIndexMap, &WeftOverIndexMap})
            if (m->HasImage())
                for (int32_t y = 0; y < m->GetHeight(); ++y)
                    for (int32_t x = 0; x < m->GetWidth(); ++x)
                        reinterpret_cast<uint16_t*>(m->ScanLine(y))[x] = kNone;
    }
    // Everything inline for the band at RowOffset.
    void DrawAll(int64_t RowOffset = 0)
    {
        DrawWeftLayer(0, PicksLaid, RowOffset, 0, 0, false);
        DrawWarpLayer(0, PicksLaid, RowOffset, 0, 0, false);
        ShapeWarpFloats(0, PicksLaid, RowOffset, 0, 0);
        ShapeWeftFloats(0, PicksLaid, RowOffset, 0, 0);
    }
    static const TPickPlacement& PickAt(int32_t p) { return PickPlacement[size_t(p)]; }
    static const TEndPlacement& EndAt(int32_t e) { return EndPlacement[size_t(e)]; }
};

// ---- layers ---------------------------------------------------------------------------------

TEST_F(YarnLayers, WeftStripsAndPicksWithoutWeft)
{
    WeftSequenceLength = 3;
    WeftSequence[0] = 0;
    WeftSequence[1] = 255;
    WeftSequence[2] = 0;
    dm.ExtendWeftSequence();
    Lay();
    ASSERT_GT(PicksLaid, 6);
    DrawWeftLayer(0, PicksLaid, 0, 0, 0, false);
    for (int32_t p = 0; p < 6; ++p) {
        const TPickPlacement& at = PickAt(p);
        ASSERT_EQ(at.Size, 8);
        for (int32_t k = 0; k < at.Size; ++k)
            for (int32_t x : {0, 37, 95}) {
                const int32_t y = at.Row + k;
                if (p % 3 == 1) { // slot 255: untouched
                    EXPECT_EQ(Index(WeftIndexMap, x, y), kNone) << p;
                    EXPECT_EQ(Pixel(WeftLayer, x, y), kWhite) << p;
                } else {
                    EXPECT_EQ(Index(WeftIndexMap, x, y), p);
                    EXPECT_EQ(Slot(Pixel(WeftLayer, x, y)), 16u);
                    EXPECT_EQ(Colour(Pixel(WeftLayer, x, y)), Colour(Pixel(*ScaledWeftPictures[0], at.Offset + x, k)));
                }
            }
    }
    // Rows between the picks (half the gap of 4 on each side) stay clear.
    EXPECT_EQ(Index(WeftIndexMap, 5, PickAt(0).Row + 8), kNone);
    // The warp layer is no business of the weft routine.
    EXPECT_EQ(Index(WarpIndexMap, 5, 5), kNone);
}

TEST_F(YarnLayers, WarpStripsRunOnAcrossBands)
{
    Lay();
    DrawWarpLayer(0, PicksLaid, 0, 0, 0, false);
    ASSERT_GE(EndsLaid, 8);
    for (int32_t e = 0; e < 8; ++e) {
        const TEndPlacement& at = EndAt(e);
        ASSERT_EQ(at.Size, 10);
        for (int32_t y : {0, 50, 95})
            for (int32_t c = 0; c < at.Size; ++c) {
                EXPECT_EQ(Index(WarpIndexMap, at.Column + c, y), e);
                EXPECT_EQ(Pixel(WarpLayer, at.Column + c, y),
                          Colour(Pixel(*ScaledWarpPictures[0], c, at.Offset + y))); // slot 0
            }
    }
    // The band of rows 50 .. 89 reads its strips from row 50 on: the same
    // rows as the whole picture.
    const std::vector<uint8_t> rows50 = Rows(WarpLayer, 50, 40), map50 = Rows(WarpIndexMap, 50, 40);
    Layers(40);
    DrawWarpLayer(0, PicksLaid, 50, 0, 0, false);
    EXPECT_EQ(All(WarpLayer), rows50);
    EXPECT_EQ(All(WarpIndexMap), map50);
}

TEST_F(YarnLayers, SplitWarpMarginsLieOverTheNeighbours)
{
    // Ends of 10 two to a dent of 24 leave 2 columns between them: end 0 at
    // 1 .. 10, end 1 at 13 .. 22, end 2 at 25 .. 34.
    SplitWarp(3, 1);
    Lay();
    ASSERT_EQ(EndAt(0).Column, 1);
    ASSERT_EQ(EndAt(1).Column, 13);
    ASSERT_EQ(EndAt(2).Column, 25);
    DrawWarpLayer(0, PicksLaid, 0, 0, 0, false);
    for (int32_t y : {0, 40, 95}) {
        // End 1's top margin at 10 .. 12 covers the last column of end 0;
        // end 2's covers end 1's last column and its bottom margin.
        for (int32_t e : {1, 2})
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t x = EndAt(e).Column - 3 + c;
                EXPECT_EQ(Index(WarpIndexMap, x, y), e);
                EXPECT_EQ(Pixel(WarpLayer, x, y), Colour(Pixel(*ScaledWarpTops[0], c, EndAt(e).Offset + y)));
            }
        EXPECT_EQ(Index(WarpIndexMap, 9, y), 0);
    }
    // A top margin of 1 leaves end 1's bottom margin of 2 its first column.
    SplitWarp(1, 2);
    Lay();
    DrawWarpLayer(0, PicksLaid, 0, 0, 0, false);
    for (int32_t y : {0, 40, 95}) {
        EXPECT_EQ(Index(WarpIndexMap, 23, y), 1);
        EXPECT_EQ(Pixel(WarpLayer, 23, y), Colour(Pixel(*ScaledWarpBottoms[0], 0, EndAt(1).Offset + y)));
        EXPECT_EQ(Index(WarpIndexMap, 24, y), 2);
    }
    // With the tufts on, no margins.
    TuftsEnabled = true;
    Layers();
    DrawWarpLayer(0, PicksLaid, 0, 0, 0, false);
    EXPECT_EQ(Index(WarpIndexMap, 10, 40), 0);
    EXPECT_EQ(Index(WarpIndexMap, 11, 40), kNone);
    EXPECT_EQ(Index(WarpIndexMap, 23, 40), kNone);
}

TEST_F(YarnLayers, SplitWeftGoesToTheWeftOverPair)
{
    SplitWeft();
    Lay();
    ASSERT_TRUE(WeftOverLayer.HasImage());
    DrawWeftLayer(0, PicksLaid, 0, 0, 0, false);
    const TPickPlacement& at = PickAt(3); // rows 38 .. 45
    for (int32_t x : {0, 50, 95}) {
        for (int32_t y = at.Row - 2; y < at.Row + at.Size + 2; ++y) {
            EXPECT_EQ(Index(WeftOverIndexMap, x, y), 3) << y;
            EXPECT_EQ(Slot(Pixel(WeftOverLayer, x, y)), 16u);
        }
        EXPECT_EQ(Index(WeftOverIndexMap, x, at.Row - 3), 2); // pick 2's bottom margin
        EXPECT_EQ(Colour(Pixel(WeftOverLayer, x, at.Row - 2)), Colour(Pixel(*ScaledWeftTops[0], at.Offset + x, 0)));
        EXPECT_EQ(Colour(Pixel(WeftOverLayer, x, at.Row + at.Size + 1)),
                  Colour(Pixel(*ScaledWeftBottoms[0], at.Offset + x, 1)));
    }
    for (uint8_t b : All(WeftIndexMap))
        ASSERT_EQ(b, 0xFF) << "the weft layer stays clear";
    // Tufts on: split yarns stay in the weft layer, without margins.
    TuftsEnabled = true;
    Layers();
    EXPECT_FALSE(WeftOverLayer.HasImage());
    DrawWeftLayer(0, PicksLaid, 0, 0, 0, false);
    EXPECT_EQ(Index(WeftIndexMap, 50, at.Row), 3);
    EXPECT_EQ(Index(WeftIndexMap, 50, at.Row - 1), kNone);
}

// A band drawn on its own equals the same rows of the whole picture, for
// every layer and map, floats and margins included: nothing is drawn outside
// the band (the sanitizer catches writes past the buffers).
TEST_F(YarnLayers, BandsAreClippedToTheirRows)
{
    Dent(16);     // ends squeezed to 8 of 10
    Insertion(6); // picks squeezed to 6 of 8
    Weave({{0, 0}, {0, 1}, {1, 1}, {1, 1}, {0, 1}, {1, 0}});
    SplitWeft();
    SplitWarp();
    FloatEnds = true;
    Lay();
    DrawAll(0);
    const TLayers whole = Snapshot();
    for (int64_t offset : {int64_t(0), int64_t(30), int64_t(90)}) {
        const int32_t rows = int32_t(std::min<int64_t>(40, 96 - offset));
        Layers(rows);
        DrawAll(offset);
        // Snapshot rows run top-down.
        auto rowsOf = [&](const TDibImage& p) { return Rows(p, 0, rows); };
        auto wholeRows = [&](const std::vector<uint8_t>& v, size_t bpp) {
            const size_t row = 96 * bpp;
            return std::vector<uint8_t>(v.begin() + ptrdiff_t(size_t(offset) * row),
                                        v.begin() + ptrdiff_t(size_t(offset + rows) * row));
        };
        EXPECT_EQ(rowsOf(WarpLayer), wholeRows(whole.Warp, 4)) << offset;
        EXPECT_EQ(rowsOf(WarpIndexMap), wholeRows(whole.WarpMap, 2)) << offset;
        EXPECT_EQ(rowsOf(WeftLayer), wholeRows(whole.Weft, 4)) << offset;
        EXPECT_EQ(rowsOf(WeftIndexMap), wholeRows(whole.WeftMap, 2)) << offset;
        EXPECT_EQ(rowsOf(WeftOverLayer), wholeRows(whole.Over, 4)) << offset;
        EXPECT_EQ(rowsOf(WeftOverIndexMap), wholeRows(whole.OverMap, 2)) << offset;
    }
}

TEST_F(YarnLayers, ThreadedGivesTheSameBytesAsInline)
{
    Dent(16);
    Insertion(6);
    Weave({{0, 0}, {0, 1}, {1, 1}, {1, 1}, {0, 1}, {1, 0}});
    SplitWarp();
    FloatEnds = true;
    for (bool split : {false, true}) {
        if (split)
            SplitWeft();
        Lay();
        DrawWeftLayer(0, PicksLaid, 0, 0, 0, false);
        DrawWarpLayer(0, PicksLaid, 0, 0, 0, false);
        const TLayers layersOnly = Snapshot();
        ShapeWarpFloats(0, PicksLaid, 0, 0, 0);
        ShapeWeftFloats(0, PicksLaid, 0, 0, 0);
        const TLayers inlineBytes = Snapshot();
        ASSERT_NE(inlineBytes.Warp, layersOnly.Warp) << "warp floats drawn";
        ASSERT_NE(split ? inlineBytes.Over : inlineBytes.Weft, split ? layersOnly.Over : layersOnly.Weft)
            << "weft floats drawn";
        Layers();
        DrawYarnLayersThreaded(0, PicksLaid, 0, true, 0, 0);
        EXPECT_EQ(Snapshot(), inlineBytes) << split;
        // Layers on the workers, floats by the float workers.
        Layers();
        DrawYarnLayersThreaded(0, PicksLaid, 0, false, 0, 0);
        ShapeFloatsThreaded(0, PicksLaid, 0, 0, 0);
        EXPECT_EQ(Snapshot(), inlineBytes) << split;
    }
}

// Steps 3 and 4 of 14 come from the inline layer routines when asked, never
// from the workers.
TEST_F(YarnLayers, ProgressOnlyInlineWhenAsked)
{
    Lay();
    const data::TMainWindowSinks saved = data::MainWindowSinks();
    std::vector<int> forwarded;
    data::TMainWindowSinks sinks;
    sinks.SetProgress = [&](int p) { forwarded.push_back(p); };
    data::SetMainWindowSinks(sinks);
    auto due = [] { data::LastProgressTick = platform::GetTickCount() - 2000; };
    due();
    DrawWeftLayer(0, PicksLaid, 0, 0, 0, true);
    due();
    DrawWarpLayer(0, PicksLaid, 0, 0, 0, true);
    EXPECT_EQ(forwarded, (std::vector<int>{21, 28}));
    forwarded.clear();
    due();
    DrawWeftLayer(0, PicksLaid, 0, 0, 0, false);
    DrawWarpLayer(0, PicksLaid, 0, 0, 0, false);
    DrawYarnLayersThreaded(0, PicksLaid, 0, true, 0, 0);
    EXPECT_TRUE(forwarded.empty());
    data::SetMainWindowSinks(saved);
}

// ---- warp floats ------------------------------------------------------------------------------

// Even ends always under the weft; odd ends cover picks 0 and 1 (a float of
// two picks) and pick 4 (one pick between weft crossings).
class WarpFloats : public YarnLayers {
protected:
    void SetUp() override
    {
        YarnLayers::SetUp();
        Dent(16); // two ends of 10 in 16 columns: 8 wide, no gap
        Weave({{1, 0}, {1, 0}, {1, 1}, {1, 1}, {1, 0}, {1, 1}, {1, 1}, {1, 1}});
    }
    // Draws the warp layer, then the floats; the layer before the floats.
    TLayers LayerThenFloats()
    {
        Lay();
        DrawWarpLayer(0, PicksLaid, 0, 0, 0, false);
        const TLayers before = Snapshot();
        ShapeWarpFloats(0, PicksLaid, 0, 0, 0);
        return before;
    }
    // End e's index in the middle row of the picks First .. Last, over
    // columns From .. To - 1 (relative to the end's column).
    std::vector<int32_t> Across(int32_t e, int32_t First, int32_t Last, int32_t From, int32_t To)
    {
        const int32_t top = First == 0 ? 0 : PickAt(First - 1).Row + PickAt(First - 1).Size;
        const int32_t y = (top + PickAt(Last + 1).Row) / 2;
        std::vector<int32_t> out;
        for (int32_t c = From; c < To; ++c)
            out.push_back(Index(WarpIndexMap, EndAt(e).Column + c, y));
        return out;
    }
};

TEST_F(WarpFloats, RunsLongerThanMinRunAreRedrawnAtFullWidth)
{
    LayerThenFloats();
    ASSERT_EQ(EndAt(3).Column, 24);
    ASSERT_EQ(EndAt(3).Size, 8);
    // Picks 0 and 1 (MinRun + 1): 10 columns, one more on each side.
    EXPECT_EQ(Across(3, 0, 1, -2, 10), (std::vector<int32_t>{2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4}));
    // The redrawn float shows the strip at the float's rows, stretched to 10.
    const int32_t y = (PickAt(2).Row) / 2;
    for (int32_t c = 0; c < 10; ++c)
        EXPECT_EQ(Pixel(WarpLayer, 23 + c, y), Colour(Pixel(*ScaledWarpPictures[0], c, EndAt(3).Offset + y)));
    // Pick 4 alone (MinRun): not redrawn.
    EXPECT_EQ(Across(3, 4, 4, -1, 9), (std::vector<int32_t>{2, 3, 3, 3, 3, 3, 3, 3, 3, 4}));
}

TEST_F(WarpFloats, FloatModeZeroScalesTheWidthAndDrawsSinglePicks)
{
    FloatMode = 0;   // MinRun 0
    FloatFactor = 6; // width round(10 × 6 / 3) = 20, six more on each side
    LayerThenFloats();
    // Columns 18 .. 37; end 5's float (34 .. 53) is drawn over its right
    // part and end 3's over the right part of end 1's (2 .. 21).
    for (int32_t first : {0, 4}) {
        const int32_t last = first == 0 ? 1 : 4;
        EXPECT_EQ(Across(3, first, last, -6, 10), std::vector<int32_t>(16, 3)) << first;
        EXPECT_EQ(Across(3, first, last, -7, -6), (std::vector<int32_t>{1})) << first;
        EXPECT_EQ(Across(3, first, last, 10, 14), std::vector<int32_t>(4, 5)) << first;
    }
    // Factor 2: round(10 × 2 / 3) = 7 is below the drawn 8: no float at all.
    FloatFactor = 2;
    const TLayers before = LayerThenFloats();
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(WarpFloats, NoFloatForEndsNotNarrowedOrWithTufts)
{
    Dent(24); // 10 + 10 fit: the ends keep their own width
    TLayers before = LayerThenFloats();
    EXPECT_EQ(EndAt(3).Size, 10);
    EXPECT_EQ(Snapshot(), before);
    Dent(16);
    TuftsEnabled = true;
    before = LayerThenFloats();
    EXPECT_EQ(Snapshot(), before);
}

// ---- weft floats ------------------------------------------------------------------------------

// Pick 0 of the repeat runs over every end; the others are a plain weave.
class WeftFloats : public YarnLayers {
protected:
    void SetUp() override
    {
        YarnLayers::SetUp();
        Dent(16);
        Insertion(6); // picks of 8 in 6 rows: 6 thick, no gap
        Weave({{1, 1}, {1, 0}, {0, 1}, {1, 0}});
    }
};

TEST_F(WeftFloats, FloatsAreRedrawnAtFullThickness)
{
    Lay();
    ASSERT_EQ(PickAt(4).Size, 6);
    ASSERT_EQ(PickAt(4).Row, 24);
    DrawWeftLayer(0, PicksLaid, 0, 0, 0, false);
    const TLayers before = Snapshot();
    ShapeWeftFloats(0, PicksLaid, 0, 0, 0);
    // Pick 4 over end 2 (columns 16 .. 23): 8 rows from row 23, the strip
    // 1:1 from its first row.
    const TPickPlacement& at = PickAt(4);
    for (int32_t x = 16; x < 24; ++x)
        for (int32_t k = 0; k < 8; ++k) {
            EXPECT_EQ(Index(WeftIndexMap, x, 23 + k), 4) << x << " " << k;
            EXPECT_EQ(Colour(Pixel(WeftLayer, x, 23 + k)), Colour(Pixel(*ScaledWeftPictures[0], at.Offset + x, k)));
        }
    // Pick 5 over end 2 is bound: no float, pick 6 keeps its rows there.
    EXPECT_EQ(Index(WeftIndexMap, 18, PickAt(5).Row + 6), 6);
    // FloatMode 0: no weft float at all.
    FloatMode = 0;
    Layers();
    DrawWeftLayer(0, PicksLaid, 0, 0, 0, false);
    ShapeWeftFloats(0, PicksLaid, 0, 0, 0);
    EXPECT_EQ(Snapshot(), before);
}

// With the tufts on, picks that carry tufts keep their drawn thickness.
TEST_F(WeftFloats, PicksWithTuftsGetNoFloat)
{
    Lay();
    TuftsEnabled = true;
    for (uint8_t tufted : {0, 1}) {
        TuftPicks = {tufted, 0}; // pick 4: entry 0
        Layers();
        ShapeWeftFloats(0, PicksLaid, 0, 0, 0);
        EXPECT_EQ(Index(WeftIndexMap, 18, 23), tufted ? kNone : 4);
        EXPECT_EQ(Index(WeftIndexMap, 18, 24), tufted ? kNone : 4);
    }
    TuftPicks.clear();
}

TEST_F(WeftFloats, SplitFloatsGoToTheWeftOverPairWithTheirMargins)
{
    SplitWeft();
    Lay();
    ShapeWeftFloats(0, PicksLaid, 0, 0, 0);
    // Pick 4 over end 2: the body of 8 rows at the pick's row 24, the top
    // margin (2 rows) directly above it, the bottom margin (2) directly below.
    const TPickPlacement& at = PickAt(4);
    for (int32_t x = 16; x < 24; ++x) {
        for (int32_t y = 22; y < 34; ++y)
            EXPECT_EQ(Index(WeftOverIndexMap, x, y), 4) << x << " " << y;
        EXPECT_EQ(Index(WeftOverIndexMap, x, 21), kNone);
        EXPECT_EQ(Index(WeftOverIndexMap, x, 34), kNone);
        for (int32_t k = 0; k < 2; ++k)
            EXPECT_EQ(Colour(Pixel(WeftOverLayer, x, 22 + k)), Colour(Pixel(*ScaledWeftTops[0], at.Offset + x, k)));
        for (int32_t k = 0; k < 8; ++k)
            EXPECT_EQ(Colour(Pixel(WeftOverLayer, x, 24 + k)),
                      Colour(Pixel(*ScaledWeftPictures[0], at.Offset + x, k)));
        for (int32_t k = 0; k < 2; ++k)
            EXPECT_EQ(Colour(Pixel(WeftOverLayer, x, 32 + k)),
                      Colour(Pixel(*ScaledWeftBottoms[0], at.Offset + x, k)));
    }
    for (uint8_t b : All(WeftIndexMap))
        ASSERT_EQ(b, 0xFF) << "the weft layer stays clear";
}

// With FloatEnds a float's piece before an end in the next dent that covers
// the pick ends in a point at its last column; the piece after a covering end
// starts in one; the others are plain.
TEST_F(WeftFloats, FloatEndsShapeTheFirstAndLastPieces)
{
    Weave({{1, 1, 0, 0}, {0, 0, 1, 1}});
    auto rowsOfPick4 = [&](int32_t x) {
        int32_t n = 0;
        for (int32_t y = 20; y < 34; ++y)
            n += Index(WeftIndexMap, x, y) == 4;
        return n;
    };
    for (bool ends : {false, true}) {
        FloatEnds = ends;
        Lay();
        ShapeWeftFloats(0, PicksLaid, 0, 0, 0);
        // End 0 (columns 0 .. 7) plain; end 1 (8 .. 15) before end 2 of the
        // next dent; end 4 (32 .. 39) after end 3.
        EXPECT_EQ(rowsOfPick4(0), 8);
        EXPECT_EQ(rowsOfPick4(7), 8);
        EXPECT_EQ(rowsOfPick4(8), 8);
        EXPECT_EQ(rowsOfPick4(15), ends ? 1 : 8);
        EXPECT_EQ(rowsOfPick4(32), ends ? 1 : 8);
        EXPECT_EQ(rowsOfPick4(39), 8);
    }
}

} // namespace
