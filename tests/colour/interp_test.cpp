/*
 * Checks the trilinear grid reader and its byte-indexed interpolation, then the control-point
 * mapper that moves points through tetrahedra of point pairs. GridStream and ControlStream build
 * the byte layouts that the loaders read. Each test loads a grid or set from one of these streams,
 * or fills the fields by hand, and then compares Interpolate results with values worked out from
 * the node formula. The malformed cases check that a refused load throws EReadError and leaves the
 * object as it was: empty for a grid, the earlier set for control points.
 */
#include "colour/TripletInterp.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace colour;
using platform::EReadError;
using platform::TMemoryStream;

namespace {

// A grid stream of the given dimensions whose node values come from f.
TMemoryStream GridStream(int d1, int d2, int d3, bool singles,
                         const std::function<TTriplet(int, int, int)>& f)
{
    // The layout is three dimension bytes, then d1*d2*d3 nodes with the third index running
    // fastest, each node as three components.
    TMemoryStream s;
    s.WriteU8(uint8_t(d1));
    s.WriteU8(uint8_t(d2));
    s.WriteU8(uint8_t(d3));
    for (int i1 = 0; i1 < d1; ++i1)
        for (int i2 = 0; i2 < d2; ++i2)
            for (int i3 = 0; i3 < d3; ++i3) {
                const TTriplet v = f(i1, i2, i3);
                // The tests pair Singles with loader versions 6 and 7 and bytes with version 5, so
                // this flag must match the version handed to the loader.
                if (singles) {
                    s.WriteF32(v.x);
                    s.WriteF32(v.y);
                    s.WriteF32(v.z);
                } else {
                    // The cast to uint8_t truncates, and values outside 0..255 wrap, so byte grids
                    // must be given whole values within that range.
                    s.WriteU8(uint8_t(v.x));
                    s.WriteU8(uint8_t(v.y));
                    s.WriteU8(uint8_t(v.z));
                }
            }
    // The loaders read from the current position, so the stream is rewound after writing.
    s.SetPosition(0);
    return s;
}

// With the default tol of 0, EXPECT_NEAR requires exact equality.
void ExpectTriplet(const TTriplet& v, float x, float y, float z, float tol = 0)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

} // namespace

TEST(InterpLinearTriplet, CornersOfATwoNodeGridAreExact)
{
    // Node (a, b, c) gets x = 100a + 10b + c + 0.25, y = -a and z = b*c, so each corner has
    // distinct, easily checked values.
    auto s = GridStream(2, 2, 2, true, [](int a, int b, int c) {
        return TTriplet{float(a * 100 + b * 10 + c) + 0.25f, float(-a), float(b * c)};
    });
    TInterpLinearTriplet g;
    g.LoadFromMemoryStream(s, 6);
    // 2 * 2 * 2 = 8 nodes.
    EXPECT_EQ(g.count, 8);
    TTriplet v;
    g.Interpolate(0, 0, 0, v);
    ExpectTriplet(v, 0.25f, 0, 0);
    // Byte 255 falls on the last node of each axis, node (1, 1, 1): x = 111.25, y = -1, z = 1.
    g.Interpolate(255, 255, 255, v);
    ExpectTriplet(v, 111.25f, -1, 1);
    // (255, 0, 255) is node (1, 0, 1): x = 101.25, y = -1, z = 0 * 1 = 0.
    g.Interpolate(255, 0, 255, v);
    ExpectTriplet(v, 101.25f, -1, 0);
    // Halfway between the nodes on the first axis only (t1 = 128/255).
    g.Interpolate(128, 0, 0, v);
    // Only the first axis moves, so x = 0.25 + 100 * 0.50196, about 50.45.
    EXPECT_FLOAT_EQ(v.x, 0.25f + 100.0f * (128.0f / 255.0f));
}

TEST(InterpLinearTriplet, LinearGridReproducesItsInput)
{
    // Node values equal to the byte value each node stands for: trilinear
    // interpolation must give the input back on every axis, whatever the
    // number of nodes.
    const int d[3] = {3, 5, 17};
    // Node k of an axis with d nodes holds 255k/(d-1); for d = 5, node 2 holds 127.5. A linear
    // function is reproduced exactly by trilinear interpolation.
    auto s = GridStream(d[0], d[1], d[2], true, [&](int a, int b, int c) {
        return TTriplet{a * 255.0f / (d[0] - 1), b * 255.0f / (d[1] - 1), c * 255.0f / (d[2] - 1)};
    });
    TInterpLinearTriplet g;
    // This is the file-stream entry with version 7, fed the same Singles layout.
    g.LoadFromFileStream(s, 7);
    // Steps of 7 and 11 spread the samples over 0..255, and the c3 list adds both ends and the
    // bytes around the middle node.
    for (int c1 = 0; c1 < 256; c1 += 7)
        for (int c2 = 0; c2 < 256; c2 += 11)
            for (int c3 : {0, 1, 127, 128, 200, 254, 255}) {
                TTriplet v;
                g.Interpolate(uint8_t(c1), uint8_t(c2), uint8_t(c3), v);
                // The tolerance of 2e-4 leaves room for float rounding of the fractions.
                ExpectTriplet(v, float(c1), float(c2), float(c3), 2e-4f);
            }
}

TEST(InterpLinearTriplet, SingleNodeAxisAndByteValues)
{
    // A dimension of 1 always uses node 0 with fraction 0; below version 6 the
    // components are bytes taken as they are (200 stays 200.0).
    auto s = GridStream(1, 2, 2, false, [](int, int b, int c) {
        // With dim1 = 1, every c1 gives the same result. The y nodes 0 and 255 return c2 unchanged
        // (51), and the z nodes 0 and 10 at c3 = 255 give 10.
        return TTriplet{200.0f, float(b * 255), float(c * 10)};
    });
    TInterpLinearTriplet g;
    g.LoadFromMemoryStream(s, 5);
    EXPECT_EQ(g.dim1, 1);
    // 1 * 2 * 2 = 4 nodes.
    EXPECT_EQ(g.points.size(), 4u);
    for (int c1 : {0, 77, 255}) {
        TTriplet v;
        g.Interpolate(uint8_t(c1), 51, 255, v);
        ExpectTriplet(v, 200.0f, 51.0f, 10.0f, 1e-4f);
    }
}

TEST(InterpLinearTriplet, MalformedGridsAreRefused)
{
    struct Case { const char* what; std::vector<uint8_t> bytes; int version; };
    std::vector<uint8_t> cut = {2, 2, 2};
    // A 2x2x2 byte grid needs 3 + 8*3 = 27 bytes; this one gets 26, the extra bytes filled with 9.
    cut.resize(3 + 8 * 3 - 1, 9);  // one byte short of a version-5 grid
    std::vector<uint8_t> cutSingles = {2, 2, 2};
    // These 27 bytes would be a complete byte grid, but Singles need 3 + 8*12 = 99.
    cutSingles.resize(3 + 8 * 3, 9);  // enough for bytes, not for Singles
    const Case cases[] = {
        {"empty stream", {}, 6},
        {"two dimension bytes", {2, 2}, 6},
        {"dimension 0", {0, 2, 2}, 6},
        {"dimension 0 last", {2, 2, 0}, 5},
        {"values cut short", cut, 5},
        {"singles cut short", cutSingles, 6},
        {"255 cubed promised", {255, 255, 255, 1, 2, 3}, 6},
    };
    for (const auto& c : cases) {
        TMemoryStream s(c.bytes);
        TInterpLinearTriplet g;
        // Every case must fail with EReadError.
        EXPECT_THROW(g.LoadFromMemoryStream(s, c.version), EReadError) << c.what;
        // After the throw, the grid must still be empty: no count and no partial points.
        EXPECT_EQ(g.count, 0) << c.what;
        EXPECT_TRUE(g.points.empty()) << c.what;
        TTriplet v{1, 1, 1};
        // v is preset to 1s so that the zeros can only come from Interpolate.
        g.Interpolate(10, 20, 30, v);  // an empty grid gives zeros
        ExpectTriplet(v, 0, 0, 0);
    }
}

// ---------------------------------------------------------------------------

namespace {

// A control point's source position and the position it is mapped to.
struct Pair { TTriplet src, dst; };

// The eight corners of [lo, hi]^3, each moved by (1, 2, 3).
std::vector<Pair> BoxCorners(float lo, float hi)
{
    std::vector<Pair> p;
    for (int k = 0; k < 8; ++k) {
        // Bit 4 of k chooses x, bit 1 chooses y and bit 2 chooses z; k = 1 is (lo, hi, lo).
        TTriplet s{(k & 4) ? hi : lo, (k & 1) ? hi : lo, (k & 2) ? hi : lo};
        p.push_back({s, {s.x + 1, s.y + 2, s.z + 3}});
    }
    return p;
}

// The header is an I32, a flag1 byte written as 7 (ReadsTheStream expects it to read as true), a
// flag2 byte, an I32 count, and then each pair's source and destination as six F32s.
TMemoryStream ControlStream(const std::vector<Pair>& pairs, bool f1 = true, bool f2 = false,
                            int64_t countOverride = -1)
{
    TMemoryStream s;
    s.WriteI32(0x12345678);
    s.WriteU8(f1 ? 7 : 0);
    s.WriteU8(f2 ? 1 : 0);
    // The override is stored bit for bit: 0xFFFFFFF8 becomes -8, and 0x7FFFFFFF is the largest
    // int32.
    s.WriteI32(countOverride >= 0 ? int32_t(uint32_t(countOverride)) : int32_t(pairs.size()));
    for (const auto& p : pairs)
        for (const TTriplet& t : {p.src, p.dst}) {
            s.WriteF32(t.x);
            s.WriteF32(t.y);
            s.WriteF32(t.z);
        }
    s.SetPosition(0);
    return s;
}

TInterpTriplNonLinearCtrlPts LoadSet(const std::vector<Pair>& pairs)
{
    TInterpTriplNonLinearCtrlPts set;
    auto s = ControlStream(pairs);
    set.LoadFromStream(s);
    return set;
}

} // namespace

TEST(InterpTriplNonLinearCtrlPts, ReadsTheStream)
{
    auto pairs = BoxCorners(0, 100);
    pairs.push_back({{50, 1, 2}, {51, 3, 4}});
    TInterpTriplNonLinearCtrlPts set = LoadSet(pairs);
    // Eight corners plus one extra point gives 9.
    EXPECT_EQ(set.count, 9);
    EXPECT_TRUE(set.flag1);
    EXPECT_FALSE(set.flag2);
    ASSERT_EQ(set.sources.size(), 9u);
    ExpectTriplet(set.sources[8], 50, 1, 2);
    ExpectTriplet(set.destinations[8], 51, 3, 4);
}

TEST(InterpTriplNonLinearCtrlPts, MalformedSetsAreRefused)
{
    auto corners = BoxCorners(0, 100);
    auto seven = std::vector<Pair>(corners.begin(), corners.begin() + 7);
    struct Case { const char* what; TMemoryStream stream; };
    // Eight bytes, while the header needs 4 + 1 + 1 + 4 = 10.
    TMemoryStream shortHead(std::vector<uint8_t>{0, 0, 0, 0, 1, 1, 8, 0});
    TMemoryStream cut = ControlStream(corners);
    // Dropping the last byte cuts the final F32 of the last destination.
    cut.SetSize(cut.Size() - 1);
    Case cases[] = {
        {"fewer than eight points", ControlStream(seven)},
        {"negative count", ControlStream(corners, true, false, 0xFFFFFFF8)},
        {"huge count", ControlStream(corners, true, false, 0x7FFFFFFF)},
        {"header cut short", std::move(shortHead)},
        {"points cut short", std::move(cut)},
    };
    for (auto& c : cases) {
        // Each case starts from a valid eight-point set so that a refused load can be seen to
        // leave it unchanged.
        TInterpTriplNonLinearCtrlPts set = LoadSet(BoxCorners(-1, 1));
        EXPECT_THROW(set.LoadFromStream(c.stream), EReadError) << c.what;
        EXPECT_EQ(set.count, 8) << c.what;  // the set as it was
        EXPECT_EQ(set.sources.size(), 8u) << c.what;
    }
}

TEST(InterpTriplNonLinearCtrlPts, OnlyCornersMoveEveryInnerPointLikeThem)
{
    // All eight corners move by (1, 2, 3), so every inner point must move by the same amount.
    TInterpTriplNonLinearCtrlPts set = LoadSet(BoxCorners(0, 100));
    for (float x : {0.5f, 25.0f, 50.0f, 99.0f})
        for (float y : {3.0f, 50.0f, 97.5f})
            for (float z : {1.0f, 60.0f, 99.9f}) {
                TTriplet q;
                set.Interpolate({x, y, z}, q);
                ExpectTriplet(q, x + 1, y + 2, z + 3, 1e-3f);
            }
}

TEST(InterpTriplNonLinearCtrlPts, ExactHitWithinOneHundredth)
{
    auto pairs = BoxCorners(0, 100);
    // k = 8..11 add points (20, 20, 30) to (50, 20, 30), each mapped to itself.
    for (int k = 8; k < 12; ++k) pairs.push_back({{10.0f * k - 60, 20, 30}, {10.0f * k - 60, 20, 30}});
    // Point 12 moves by (7, 1, 2).
    pairs.push_back({{40, 60, 50}, {47, 61, 52}});  // control point 12
    TInterpTriplNonLinearCtrlPts set = LoadSet(pairs);
    TTriplet q;
    // An offset of 0.009 on one axis is within 0.01, so the result is point 12's destination
    // exactly.
    set.Interpolate({40.009f, 60, 50}, q);
    ExpectTriplet(q, 47, 61, 52);
    // Two offsets of 0.005 still count as a hit.
    set.Interpolate({40, 59.995f, 50.005f}, q);
    ExpectTriplet(q, 47, 61, 52);
    // At 0.0105 the point is mapped through a tetrahedron: not point 12's
    // destination, and moved by less than point 12 moves.
    set.Interpolate({40.0105f, 60, 50}, q);
    EXPECT_NE(q.x, 47.0f);
    EXPECT_GT(q.x - 40.0105f, 0.0f);
    EXPECT_LT(q.x - 40.0105f, 7.0f);
}

TEST(InterpTriplNonLinearCtrlPts, OutsideTheDomainTakesTheNearestDisplacement)
{
    auto pairs = BoxCorners(0, 100);
    pairs.push_back({{50, 50, 50}, {55, 50, 50}});
    TInterpTriplNonLinearCtrlPts set = LoadSet(pairs);
    TTriplet q;
    // The point lies far outside the box, and its nearest control point is (100, 100, 100), moved
    // by (1, 2, 3): the result is (1000+1, 900+2, 800+3).
    set.Interpolate({1000, 900, 800}, q);  // nearest: the corner (100, 100, 100)
    ExpectTriplet(q, 1001, 902, 803, 1e-3f);
    // Only finiteness is checked here, not the value.
    set.Interpolate({-5, 50, 50}, q);  // just outside one face
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z));
    set.Interpolate({NAN, 0, 0}, q);  // must end, whatever it yields
}

TEST(InterpTriplNonLinearCtrlPts, EmptySetIsTheIdentity)
{
    // A set with no control points returns its input unchanged.
    TInterpTriplNonLinearCtrlPts set;
    TTriplet q;
    set.Interpolate({1, 2, 3}, q);
    ExpectTriplet(q, 1, 2, 3);
}

TEST(InterpTriplNonLinearCtrlPts, TetraInterpolateAtTheVertices)
{
    // A right tetrahedron with legs of 10, and destinations that differ from the vertices in one
    // or two components.
    const TTriplet A{0, 0, 0}, B{10, 0, 0}, C{0, 10, 0}, D{0, 0, 10};
    const TTriplet A2{1, 0, 0}, B2{10, 2, 0}, C2{0, 10, 3}, D2{-4, 0, 10};
    struct Case { TTriplet p, expected; };
    const Case cases[] = {{A, A2}, {B, B2}, {C, C2}, {D, D2}};
    for (const auto& c : cases) {
        TTriplet q;
        TInterpTriplNonLinearCtrlPts::TetraInterpolate(c.p, A, B, C, D, A2, B2, C2, D2, q);
        ExpectTriplet(q, c.expected.x, c.expected.y, c.expected.z, 1e-5f);
    }
    // On the edge AB the cross-section vertex XB is the point itself.
    TTriplet q;
    // (5, 0, 0) is the midpoint of AB, so the result is the mean of A2 and B2: (5.5, 1, 0).
    TInterpTriplNonLinearCtrlPts::TetraInterpolate({5, 0, 0}, A, B, C, D, A2, B2, C2, D2, q);
    ExpectTriplet(q, 5.5f, 1.0f, 0.0f, 1e-5f);
    // A flat tetrahedron does not divide by zero.
    TInterpTriplNonLinearCtrlPts::TetraInterpolate({1, 1, 0}, A, B, C, {5, 5, 0}, A2, B2, C2, D2, q);
    EXPECT_TRUE(std::isfinite(q.x));
}

TEST(InterpTriplNonLinearCtrlPts, OctantOfOrdersXThenZThenY)
{
    const TTriplet r{0, 0, 0};
    // In the code below, x above the reference sets 4, z sets 2 and y sets 1, which matches the
    // corner bits of BoxCorners.
    EXPECT_EQ(OctantOf(r, {-1, -1, -1}), 0);
    EXPECT_EQ(OctantOf(r, {-1, 1, -1}), 1);
    EXPECT_EQ(OctantOf(r, {-1, -1, 1}), 2);
    EXPECT_EQ(OctantOf(r, {1, -1, -1}), 4);
    // A point equal to the reference counts as above it on every axis, giving 7.
    EXPECT_EQ(OctantOf(r, {0, 0, 0}), 7);
}

TEST(InterpLinearTriplet, InterpolateAtNamesTheNodes)
{
    TInterpLinearTriplet g;
    // The fields are set directly: 2x2x2 nodes, with node k holding (k, 10k, 0).
    g.dim1 = g.dim2 = g.dim3 = 2;
    g.count = 8;
    for (int k = 0; k < 8; ++k) g.points.push_back(TTriplet{float(k), float(10 * k), 0});
    TTriplet v;
    // Node numbers travel as Singles; (j1, i2, j3) = (1, 0, 1) is index 5.
    g.InterpolateAt(1, 0, 1, 0, 1, 0, 1, 0, 1, v);
    ExpectTriplet(v, 5, 50, 0);
    g.InterpolateAt(0.5f, 0, 0, 0, 1, 0, 1, 0, 1, v);
    ExpectTriplet(v, 2, 20, 0);
    // Fields that promise more values than the grid holds: zeros, no over-read.
    g.dim3 = 3;
    g.Interpolate(255, 255, 255, v);
    ExpectTriplet(v, 0, 0, 0);
}
