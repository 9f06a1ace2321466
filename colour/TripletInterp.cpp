/*
 * Maps colour triplets in two ways. A grid read by LoadFromStream is sampled by Interpolate, which
 * turns each input byte into a pair of nodes and a fraction and hands the eight surrounding nodes
 * to BlendNodes and Blend8; Usable guards every lookup because the grid's fields are public. A
 * control-point set read by its own LoadFromStream is sampled by taking the nearest interior point
 * in each octant around P, keeping the groups of four that contain P, scoring them, and passing
 * the best one to TetraInterpolate. The grid reader clears first; the control-point reader assigns
 * its fields only after every value has been read.
 */
#include "colour/TripletInterp.h"

#include "colour/CMProfile_deltae.h"
#include "platform/Stream.h"

#include <cmath>
#include <cstring>

using platform::EReadError;
using platform::TStream;

namespace colour {


// ---------------------------------------------------------------------------
// Trilinear grid

float TInterpLinearTriplet::Blend8(float t1, float t2, float t3, float c000, float c100, float c010,
                                   float c001, float c110, float c011, float c101, float c111)
{
    // Three stages of linear blending: the four edges along the first axis with t1, the two
    // results along the second axis with t2, then the last pair with t3. Example: c000 = 0, c100 =
    // 10 and t1 = 0.25 give e00 = 2.5. A t outside 0..1 extrapolates rather than clamps.
    const float e00 = c000 + (c100 - c000) * t1;
    const float e10 = c010 + (c110 - c010) * t1;
    const float e01 = c001 + (c101 - c001) * t1;
    const float e11 = c011 + (c111 - c011) * t1;
    const float f0 = e00 + (e10 - e00) * t2;
    const float f1 = e01 + (e11 - e01) * t2;
    return f0 + (f1 - f0) * t3;
}

namespace {

// Blends the eight nodes (a0|a1, b0|b1, c0|c1); indices already within the grid.
inline void BlendNodes(const TInterpLinearTriplet& g, float t1, float t2, float t3, int32_t a0,
                       int32_t a1, int32_t b0, int32_t b1, int32_t c0, int32_t c1, TTriplet& V)
{
    // No bounds check here: callers pass node numbers already clamped to their axis (by NodeOf or
    // the loop in Interpolate), and Usable has confirmed that points holds dim1 * dim2 * dim3
    // entries.
    const TTriplet* p = g.points.data();
    const TTriplet& v000 = p[g.CellIndex(a0, b0, c0)];
    const TTriplet& v100 = p[g.CellIndex(a1, b0, c0)];
    const TTriplet& v010 = p[g.CellIndex(a0, b1, c0)];
    const TTriplet& v001 = p[g.CellIndex(a0, b0, c1)];
    const TTriplet& v110 = p[g.CellIndex(a1, b1, c0)];
    const TTriplet& v011 = p[g.CellIndex(a0, b1, c1)];
    const TTriplet& v101 = p[g.CellIndex(a1, b0, c1)];
    const TTriplet& v111 = p[g.CellIndex(a1, b1, c1)];
    V.x = TInterpLinearTriplet::Blend8(t1, t2, t3, v000.x, v100.x, v010.x, v001.x, v110.x, v011.x,
                                       v101.x, v111.x);
    V.y = TInterpLinearTriplet::Blend8(t1, t2, t3, v000.y, v100.y, v010.y, v001.y, v110.y, v011.y,
                                       v101.y, v111.y);
    V.z = TInterpLinearTriplet::Blend8(t1, t2, t3, v000.z, v100.z, v010.z, v001.z, v110.z, v011.z,
                                       v101.z, v111.z);
}

// Turns a float node number into a valid index on an axis of dim nodes. A negative or NaN value
// gives 0. Larger values are capped at dim before the cast so a huge float cannot overflow the int
// conversion, then rounded and clamped to dim - 1. Example: n = 2.6 and dim = 3 round to 3, which
// is clamped to 2.
inline int32_t NodeOf(float n, int32_t dim)
{
    if (!(n >= 0)) return 0;
    const int32_t i = static_cast<int32_t>(std::nearbyint(n < float(dim) ? n : float(dim)));
    return i >= dim ? dim - 1 : i;
}

// The grid's fields agree with its values (they are public and may be set by hand).
inline bool Usable(const TInterpLinearTriplet& g)
{
    // The product is taken in size_t so three large dimensions cannot overflow int32; entries
    // beyond the product are allowed.
    return g.dim1 > 0 && g.dim2 > 0 && g.dim3 > 0 &&
           g.points.size() >= size_t(g.dim1) * size_t(g.dim2) * size_t(g.dim3);
}

} // namespace

void TInterpLinearTriplet::InterpolateAt(float t1, float t2, float t3, float i1, float j1, float i2,
                                         float j2, float i3, float j3, TTriplet& V) const
{
    // An empty grid, or one whose fields disagree with points, yields (0, 0, 0) instead of reading
    // outside points.
    if (!Usable(*this)) {
        V = TTriplet{};
        return;
    }
    BlendNodes(*this, t1, t2, t3, NodeOf(i1, dim1), NodeOf(j1, dim1), NodeOf(i2, dim2),
               NodeOf(j2, dim2), NodeOf(i3, dim3), NodeOf(j3, dim3), V);
}

void TInterpLinearTriplet::Interpolate(uint8_t c1, uint8_t c2, uint8_t c3, TTriplet& V) const
{
    if (!Usable(*this)) {
        V = TTriplet{};
        return;
    }
    float t[3];
    int32_t i[3], j[3];
    const uint8_t c[3] = {c1, c2, c3};
    const int32_t dims[3] = {dim1, dim2, dim3};
    // Each byte c maps to the position p = (dim - 1) * c / 255 on its axis; the integer part picks
    // the lower node and the remainder is its blend weight. Example: dim = 17 and c = 128 give p ≈
    // 8.031, nodes 8 and 9, and t ≈ 0.031.
    for (int k = 0; k < 3; ++k) {
        const float f = static_cast<float>(c[k]) / 255.0f;
        const float p = static_cast<float>(dims[k] - 1) * f;
        int32_t ik = static_cast<int32_t>(p);
        // Keeps ik on the axis even if the float product lands above the last node.
        if (ik > dims[k] - 1) ik = dims[k] - 1;
        t[k] = p - static_cast<float>(ik);
        i[k] = ik;
        // At the last node (c = 255, or any c on a one-node axis) both neighbours are the same
        // node with t = 0, so no index past the axis is read.
        j[k] = ik == dims[k] - 1 ? ik : ik + 1;
    }
    BlendNodes(*this, t[0], t[1], t[2], i[0], j[0], i[1], j[1], i[2], j[2], V);
}

void TInterpLinearTriplet::Clear()
{
    points.clear();
    // Asks to release the storage as well as the elements.
    points.shrink_to_fit();
    count = 0;
    dim1 = dim2 = dim3 = 0;
}

void TInterpLinearTriplet::LoadFromStream(TStream& Stream, int32_t FileVersion)
{
    // Clearing first means any exception below leaves the grid empty, and Usable then rejects it.
    Clear();
    uint8_t dims[3];
    Stream.ReadBuffer(dims, 3);
    if (dims[0] == 0 || dims[1] == 0 || dims[2] == 0)
        throw EReadError("Interpolation grid with a dimension of 0");
    // Dimensions are bytes, so n is at most 255^3 = 16,581,375 and bytes is at most about 199
    // million at 12 per node; 64-bit arithmetic keeps both exact.
    const int64_t n = int64_t(dims[0]) * dims[1] * dims[2];
    const bool singles = FileVersion >= 6;
    const int64_t bytes = n * (singles ? 12 : 3);
    // Checked before raw is allocated, so a short stream cannot trigger a large allocation.
    if (Stream.Remaining() < bytes) throw EReadError("Interpolation grid cut short");
    std::vector<uint8_t> raw(static_cast<size_t>(bytes));
    Stream.ReadBuffer(raw.data(), bytes);
    TTabTriplets values(static_cast<size_t>(n));
    for (int64_t k = 0; k < n; ++k) {
        TTriplet& v = values[static_cast<size_t>(k)];
        if (singles) {
            float f[3];
            for (int c = 0; c < 3; ++c) {
                const uint8_t* s = &raw[static_cast<size_t>(k * 12 + c * 4)];
                // Each component is four little-endian bytes rebuilt into a uint32 and copied bit
                // for bit into a float, so the result does not depend on the host's byte order.
                const uint32_t u = uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16 |
                                   uint32_t(s[3]) << 24;
                std::memcpy(&f[c], &u, 4);
            }
            v = TTriplet{f[0], f[1], f[2]};
        } else {
            const uint8_t* s = &raw[static_cast<size_t>(k * 3)];
            // Older files store one byte per component, kept as 0..255 with no scaling.
            v = TTriplet{float(s[0]), float(s[1]), float(s[2])};
        }
    }
    // The dimensions are set only after the values, so points and the dimensions agree once the
    // load returns.
    points = std::move(values);
    count = static_cast<int32_t>(n);
    dim1 = dims[0];
    dim2 = dims[1];
    dim3 = dims[2];
}

void TInterpLinearTriplet::LoadFromMemoryStream(TStream& Stream, int32_t FileVersion)
{
    // Both stream variants share one reader, so the format does not depend on the kind of stream.
    LoadFromStream(Stream, FileVersion);
}

void TInterpLinearTriplet::LoadFromFileStream(TStream& Stream, int32_t FileVersion)
{
    LoadFromStream(Stream, FileVersion);
}

// ---------------------------------------------------------------------------
// Control points

int OctantOf(const TTriplet& Reference, const TTriplet& Point)
{
    // Bit 2 is x, bit 1 is z and bit 0 is y. Equal coordinates count as the upper side, so a point
    // equal to Reference is octant 7. Example: a point above in x and y but below in z gives 4 + 0
    // + 1 = 5.
    return 4 * (Point.x >= Reference.x ? 1 : 0) + 2 * (Point.z >= Reference.z ? 1 : 0) +
           (Point.y >= Reference.y ? 1 : 0);
}

namespace {

TTriplet Sub(const TTriplet& a, const TTriplet& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TTriplet Add(const TTriplet& a, const TTriplet& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TTriplet Scale(const TTriplet& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(const TTriplet& a, const TTriplet& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
TTriplet Cross(const TTriplet& a, const TTriplet& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(const TTriplet& a) { return std::sqrt(Dot(a, a)); }
// Unit vector; the zero vector stays zero.
TTriplet Normalised(const TTriplet& a)
{
    const float len = Length(a);
    // The negated test also sends NaN lengths to the zero vector.
    if (!(len > 0)) return TTriplet{};
    return {a.x / len, a.y / len, a.z / len};
}

bool InBox(const TTriplet& P, const TTriplet* v)
{
    // Axis-aligned bounding box of the four vertices, inclusive at both ends; it is a cheap
    // rejection before the face tests.
    float lo[3] = {v[0].x, v[0].y, v[0].z}, hi[3] = {v[0].x, v[0].y, v[0].z};
    for (int k = 1; k < 4; ++k) {
        const float c[3] = {v[k].x, v[k].y, v[k].z};
        for (int a = 0; a < 3; ++a) {
            if (c[a] < lo[a]) lo[a] = c[a];
            if (c[a] > hi[a]) hi[a] = c[a];
        }
    }
    const float p[3] = {P.x, P.y, P.z};
    for (int a = 0; a < 3; ++a)
        if (!(p[a] >= lo[a] && p[a] <= hi[a])) return false;
    return true;
}

// P on the inner side of the face (f0, f1, f2), the side of the opposite vertex.
bool FaceTest(const TTriplet& P, const TTriplet& f0, const TTriplet& f1, const TTriplet& f2,
              const TTriplet& opposite)
{
    // The face normal is flipped if needed so it points toward the opposite vertex. Both the
    // normal and the direction to P are unit vectors, so the test compares an angle and the
    // -0.000001 tolerance accepts points on the face at any distance. A degenerate face, or P
    // equal to f0, gives a zero vector and a dot product of 0, which passes.
    TTriplet n = Cross(Sub(f1, f0), Sub(f2, f0));
    if (!(Dot(n, Sub(opposite, f0)) > 0)) n = Scale(n, -1.0f);
    n = Normalised(n);
    const TTriplet toP = Normalised(Sub(P, f0));
    return Dot(n, toP) > -0.000001f;
}

bool Contains(const TTriplet& P, const TTriplet* v)
{
    // Inside means inside the box and on the inner side of all four faces, each face paired with
    // the one vertex it does not contain.
    return InBox(P, v) && FaceTest(P, v[0], v[1], v[2], v[3]) && FaceTest(P, v[0], v[1], v[3], v[2]) &&
           FaceTest(P, v[0], v[2], v[3], v[1]) && FaceTest(P, v[1], v[2], v[3], v[0]);
}

} // namespace

void TInterpTriplNonLinearCtrlPts::LoadFromStream(TStream& Stream)
{
    // Header layout: bytes 0-3 are not read further, bytes 4 and 5 are the flags, and bytes 6-9
    // hold the little-endian count.
    uint8_t head[10];
    Stream.ReadBuffer(head, sizeof head);
    const bool f1 = head[4] != 0;
    const bool f2 = head[5] != 0;
    const int32_t n = static_cast<int32_t>(uint32_t(head[6]) | uint32_t(head[7]) << 8 |
                                           uint32_t(head[8]) << 16 | uint32_t(head[9]) << 24);
    // A count with its top bit set becomes negative here and is rejected along with counts that
    // are too small.
    if (n < 8) throw EReadError("Control-point set with fewer than eight points");
    // Each pair is six Singles, 24 bytes; dividing the remaining size avoids overflowing n * 24.
    if (Stream.Remaining() / 24 < n) throw EReadError("Control-point set cut short");
    TTab_sTriplets src(static_cast<size_t>(n)), dst(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) {
        src[k].x = Stream.ReadF32();
        src[k].y = Stream.ReadF32();
        src[k].z = Stream.ReadF32();
        dst[k].x = Stream.ReadF32();
        dst[k].y = Stream.ReadF32();
        dst[k].z = Stream.ReadF32();
    }
    // Fields are assigned only after every pair has been read, so a failure above leaves the
    // previous set.
    sources = std::move(src);
    destinations = std::move(dst);
    count = n;
    flag1 = f1;
    flag2 = f2;
}

void TInterpTriplNonLinearCtrlPts::TetraInterpolate(const TTriplet& P, const TTriplet& A,
                                                    const TTriplet& B, const TTriplet& C,
                                                    const TTriplet& D, const TTriplet& A2,
                                                    const TTriplet& B2, const TTriplet& C2,
                                                    const TTriplet& D2, TTriplet& Q)
{
    // dA..dD are the vertex displacements. n is the unit normal of face BCD, and t says how far
    // the plane through P parallel to BCD lies on the way from A (t = 0) to that face (t = 1). A
    // nearly flat tetrahedron (|denom| < 0.0001) keeps t = -1.
    const TTriplet dA = Sub(A2, A), dB = Sub(B2, B), dC = Sub(C2, C), dD = Sub(D2, D);
    const TTriplet n = Normalised(Cross(Sub(C, B), Sub(D, B)));
    const float denom = Dot(n, Sub(B, A));
    float t = -1.0f;
    if (!(std::fabs(denom) < 0.0001f)) t = Dot(n, Sub(P, A)) / denom;
    // XB, XC and XD are where that plane meets edges AB, AC and AD; eB, eC and eD are the
    // displacements interpolated linearly to those points.
    const TTriplet XB = Add(A, Scale(Sub(B, A), t));
    const TTriplet XC = Add(A, Scale(Sub(C, A), t));
    const TTriplet XD = Add(A, Scale(Sub(D, A), t));
    const TTriplet eB = Add(dA, Scale(Sub(dB, dA), t));
    const TTriplet eC = Add(dA, Scale(Sub(dC, dA), t));
    const TTriplet eD = Add(dA, Scale(Sub(dD, dA), t));
    const float rB = Length(Sub(P, XB)), rC = Length(Sub(P, XC)), rD = Length(Sub(P, XD));
    TTriplet disp;
    // If P lies within 0.0001 of a cross-section vertex, that vertex's displacement is taken
    // directly, which also avoids dividing by zero below.
    if (rB < 0.0001f) {
        disp = eB;
    } else if (rC < 0.0001f) {
        disp = eC;
    } else if (rD < 0.0001f) {
        disp = eD;
    } else {
        // The weights are inversely proportional to the distances and normalised to sum to 1.
        // Example: rB = 1, rC = 1 and rD = 2 give s = 4 and weights 4, 4 and 2, which sum to 10,
        // so the result is 0.4, 0.4 and 0.2.
        const float s = rB + rC + rD;
        float wB = s / rB, wC = s / rC, wD = s / rD;
        const float sum = wB + wC + wD;
        wB = wB / sum;
        wC = wC / sum;
        wD = wD / sum;
        disp = Add(Add(Scale(eB, wB), Scale(eC, wC)), Scale(eD, wD));
    }
    Q = Add(P, disp);
}

void TInterpTriplNonLinearCtrlPts::Interpolate(const TTriplet& P, TTriplet& Q) const
{
    // Uses the smaller of the two vector sizes rather than count, so neither vector is indexed
    // past its end; fewer than the eight corners means the identity mapping.
    const int32_t n = static_cast<int32_t>(sources.size() < destinations.size() ? sources.size()
                                                                                 : destinations.size());
    if (n < 8) {
        Q = P;
        return;
    }
    // 1-2. Nearest non-corner point per octant; an exact hit ends the search.
    int32_t nearest[8];
    float nearestDist[8];
    for (int o = 0; o < 8; ++o) {
        nearest[o] = -1;
        nearestDist[o] = 1e8f;
    }
    // Starts at 8, so the corners take no part in the exact-hit test or the per-octant search. The
    // strict comparison keeps the lower index when distances are equal.
    for (int32_t k = 8; k < n; ++k) {
        const float d = Length(Sub(sources[k], P));
        if (d < 0.01f) {
            Q = destinations[k];
            return;
        }
        const int o = OctantOf(P, sources[k]);
        if (d < nearestDist[o]) {
            nearestDist[o] = d;
            nearest[o] = k;
        }
    }

    std::vector<int32_t> candidates;
    TTab_Tetraedre tetras;
    candidates.reserve(8);
    tetras.reserve(70);
    // Pass 0 uses interior points only. Pass 1 runs only when no group of candidates contains P,
    // after the empty octants have been filled with corners.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            // 6. Fill the empty octants with the corners that lie in them.
            for (int o = 0; o < 8; ++o) {
                if (nearest[o] >= 0) continue;
                for (int32_t j = 0; j < 8; ++j)
                    if (OctantOf(P, sources[j]) == o) nearest[o] = j;
            }
        }
        // 3. Candidates in octant order.
        candidates.clear();
        // There are at most eight candidates, so at most C(8,4) = 70 groups of four, which the
        // reserve above covers.
        for (int o = 0; o < 8; ++o)
            if (nearest[o] >= 0) candidates.push_back(nearest[o]);
        // 4-5. Every set of four candidates, in lexicographic order, that contains P.
        tetras.clear();
        const int32_t m = static_cast<int32_t>(candidates.size());
        for (int32_t r = 0; r < m; ++r)
            for (int32_t s = r + 1; s < m; ++s)
                for (int32_t u = s + 1; u < m; ++u)
                    for (int32_t v = u + 1; v < m; ++v) {
                        const TTriplet verts[4] = {sources[candidates[r]], sources[candidates[s]],
                                                   sources[candidates[u]], sources[candidates[v]]};
                        // Tetrahedra store positions in candidates, not point indices.
                        if (Contains(P, verts)) tetras.push_back(TTetraedre{{r, s, u, v}});
                    }
        if (!tetras.empty()) break;
    }

    if (tetras.empty()) {
        // Outside the corners' domain: no tetrahedron can hold P. Move it like
        // its nearest control point.
        int32_t best = 0;
        // Searches every point, corners included; the strict comparison keeps the first of equal
        // distances.
        float bestDist = Length(Sub(sources[0], P));
        for (int32_t k = 1; k < n; ++k) {
            const float d = Length(Sub(sources[k], P));
            if (d < bestDist) {
                bestDist = d;
                best = k;
            }
        }
        Q = Add(P, Sub(destinations[best], sources[best]));
        return;
    }

    // 7. Score: 9 x the smallest colour difference to a vertex + the edge lengths.
    float bestScore = 1e9f;
    int32_t bestTetra = 0;
    for (size_t k = 0; k < tetras.size(); ++k) {
        const TTriplet& A = sources[candidates[tetras[k].v[0]]];
        const TTriplet& B = sources[candidates[tetras[k].v[1]]];
        const TTriplet& C = sources[candidates[tetras[k].v[2]]];
        const TTriplet& D = sources[candidates[tetras[k].v[3]]];
        // m is the smallest CIEDE2000 difference between P and a vertex, with the triplets taken
        // as L*, a* and b* and unit weights.
        float m = 0;
        for (int q = 0; q < 4; ++q) {
            const TTriplet& S = sources[candidates[tetras[k].v[q]]];
            const float de = DeltaE2000Direct(P.x, P.y, P.z, S.x, S.y, S.z, 1, 1, 1);
            if (q == 0 || de < m) m = de;
        }
        // Sums the five edges AB, BC, CD, DA and BD.
        const float e = Length(Sub(B, A)) + Length(Sub(C, B)) + Length(Sub(D, C)) +
                        Length(Sub(A, D)) + Length(Sub(D, B));
        // A lower score is better. Example: m = 2 with edges summing to 30 gives 48. The strict
        // comparison keeps the first of equal scores.
        const float score = 9.0f * m + e;
        if (score < bestScore) {
            bestScore = score;
            bestTetra = static_cast<int32_t>(k);
        }
    }
    const TTetraedre& t = tetras[static_cast<size_t>(bestTetra)];
    // Candidate positions are mapped back to point indices before the source and destination
    // vertices are fetched.
    const int32_t a = candidates[t.v[0]], b = candidates[t.v[1]], c = candidates[t.v[2]],
                  d = candidates[t.v[3]];
    TetraInterpolate(P, sources[a], sources[b], sources[c], sources[d], destinations[a],
                     destinations[b], destinations[c], destinations[d], Q);
}

} // namespace colour
