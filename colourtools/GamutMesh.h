#pragma once
// The colour solid of a profile in CIELAB space, as a triangle mesh: the 18 x 18
// x 18 grid of device RGB colours (0, 15, ..., 255) converted through the
// profile, and the six faces of the RGB cube laid over it. Nothing here needs
// OpenGL; the gamut viewer's renderer uploads what this builds.

#include <QVector3D>
#include <QVector4D>

#include <cstdint>
#include <vector>

namespace colour {
class TCMProfile;
}

namespace colourtools {

constexpr int GamutSteps = 18;      // grid values per channel: 0, 15, ..., 255
constexpr int GamutStepValue = 15;  // between two grid values
constexpr int GamutVertexCount = GamutSteps * GamutSteps * GamutSteps;     // 5,832
constexpr int GamutTriangleCount = 6 * (GamutSteps - 1) * (GamutSteps - 1) * 2; // 3,468

// The number of grid point (r, g, b), each index 0..17: R outermost, B innermost.
constexpr uint32_t GamutVertex(int r, int g, int b)
{
    return uint32_t(r * GamutSteps * GamutSteps + g * GamutSteps + b);
}

// Where a CIELAB colour stands in the scene: x = -a/10, y = L/5 - 10, z = b/10.
// L 0 to 100 runs from y = -10 to 10; positive a* lies toward negative x.
QVector3D LabToScenePoint(float L, float a, float b);

// One solid. Vertices, Colors and Normals run in parallel (one per grid point);
// Indices holds three vertex numbers per triangle.
struct TGamutMesh {
    std::vector<QVector3D> Vertices;
    std::vector<QVector4D> Colors; // R/255, G/255, B/255, alpha
    std::vector<QVector3D> Normals;
    std::vector<uint32_t> Indices;
    // Changes at every build and clear, unique across all meshes, so that a
    // renderer knows when to upload again (0: never built).
    uint64_t Revision = 0;

    // The first build made the triangles; later builds only refill the vertices.
    bool HasMeshObject() const { return !Indices.empty(); }
    bool Empty() const { return Vertices.empty(); }
    // Drops everything (a profile that gives no solid).
    void Clear();
};

// A number not handed out before (for the revision stamps of scene data).
uint64_t NextGamutRevision();

// The triangles over the six faces of the RGB cube, two per grid cell, all
// turning outward (counter-clockwise seen from outside the cube).
std::vector<uint32_t> GamutTriangles();

// Fills Mesh from Profile with vertex colours of the given alpha. Nothing (false,
// Mesh untouched) for no profile or a profile of device kind 2, whose RGB side is
// not a device's. The first build lays the triangles; later builds keep them and
// refill vertices, colours and normals. The profile's converters must be chosen.
bool BuildGamutMesh(const colour::TCMProfile* Profile, TGamutMesh& Mesh, float Alpha);

// Per-vertex normals: the sum of the adjacent triangles' area-weighted normals,
// normalised; zero where every adjacent triangle has collapsed.
void BuildGamutNormals(TGamutMesh& Mesh);

} // namespace colourtools
