#pragma once
// Mappings of a triplet of numbers (a colour in one space) to a triplet in
// another: a regular grid over the byte cube sampled trilinearly, and a
// scattered set of control points mapped through tetrahedra.

#include <cstdint>
#include <vector>

namespace platform { class TStream; }

namespace colour {

// Three Singles.
struct TTriplet {
    float x = 0, y = 0, z = 0;
};
using TTabTriplets = std::vector<TTriplet>;
using TTab_sTriplets = std::vector<TTriplet>;

// Regular 3-D grid of output triplets over the byte cube. The node (i1, i2, i3)
// is at (i1 * dim2 + i2) * dim3 + i3; node i of an axis of n nodes stands for
// the byte value i * 255 / (n - 1).
class TInterpLinearTriplet {
public:
    TTabTriplets points;
    int32_t count = 0;
    int32_t dim1 = 0, dim2 = 0, dim3 = 0;

    TInterpLinearTriplet() = default;
    virtual ~TInterpLinearTriplet() = default;

    // The grid value at the byte input, blended trilinearly in single precision.
    // An empty grid gives (0, 0, 0).
    void Interpolate(uint8_t c1, uint8_t c2, uint8_t c3, TTriplet& V) const;
    // Blends the eight nodes (i1 or j1, i2 or j2, i3 or j3) with t1, t2, t3;
    // the node numbers are rounded back to integers.
    void InterpolateAt(float t1, float t2, float t3, float i1, float j1, float i2, float j2,
                       float i3, float j3, TTriplet& V) const;
    // Trilinear blend of one component: first axis with t1, then t2, then t3.
    static float Blend8(float t1, float t2, float t3, float c000, float c100, float c010,
                        float c001, float c110, float c011, float c101, float c111);
    int32_t CellIndex(int32_t i1, int32_t i2, int32_t i3) const
    {
        return (i1 * dim2 + i2) * dim3 + i3;
    }

    // Read a grid: three dimension bytes, then the values in index order, one
    // byte per component below FileVersion 6, one Single per component from 6
    // on. A dimension of 0 or a stream too short for the values raises
    // platform::EReadError and leaves the grid empty.
    void LoadFromMemoryStream(platform::TStream& Stream, int32_t FileVersion);
    void LoadFromFileStream(platform::TStream& Stream, int32_t FileVersion);

private:
    void LoadFromStream(platform::TStream& Stream, int32_t FileVersion);
    void Clear();
};

// 4 * [Point.x >= Reference.x] + 2 * [Point.z >= Reference.z] + [Point.y >= Reference.y]
int OctantOf(const TTriplet& Reference, const TTriplet& Point);

// A tetrahedron: four indices into the candidate list.
struct TTetraedre {
    int32_t v[4];
};
using TTab_Tetraedre = std::vector<TTetraedre>;

// Scattered control points on CIELAB-like triplets. The first eight points are
// the corners of the domain. A point within 0.01 of a control point maps to its
// destination; any other point is mapped through a tetrahedron of the nearest
// control points per octant.
class TInterpTriplNonLinearCtrlPts {
public:
    TTab_sTriplets sources;
    TTab_sTriplets destinations;
    int32_t count = 0;
    bool flag1 = false, flag2 = false;  // kept from the stream; the mapping ignores them

    TInterpTriplNonLinearCtrlPts() = default;
    virtual ~TInterpTriplNonLinearCtrlPts() = default;

    // Reserved Int32, two flag bytes, count n, n pairs of triplets. Fewer than
    // eight points, a count larger than the stream holds, or a short stream
    // raise platform::EReadError and leave the set as it was.
    void LoadFromStream(platform::TStream& Stream);

    // Maps P. Without control points Q = P. A point that no tetrahedron
    // contains (outside the corners' domain) takes the displacement of the
    // nearest control point.
    void Interpolate(const TTriplet& P, TTriplet& Q) const;

    // Maps P through the tetrahedron (A, B, C, D) whose vertices move to
    // (A', B', C', D'): the displacements are blended on the cross-section of
    // the tetrahedron through P parallel to BCD.
    static void TetraInterpolate(const TTriplet& P, const TTriplet& A, const TTriplet& B,
                                 const TTriplet& C, const TTriplet& D, const TTriplet& A2,
                                 const TTriplet& B2, const TTriplet& C2, const TTriplet& D2,
                                 TTriplet& Q);
};

} // namespace colour
