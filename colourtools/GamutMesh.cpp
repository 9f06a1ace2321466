/*
 * Builds the triangle mesh of a profile's gamut. Each of the 18 x 18 x 18 device RGB grid points
 * is converted to Lab by the profile, placed in scene space, and coloured by its own RGB. The
 * index list over the cube's six faces is laid only on the first build and reused after that.
 * Every build recomputes area-weighted vertex normals and takes a new revision from one
 * process-wide atomic counter, which lets a renderer notice a changed mesh.
 */
#include "colourtools/GamutMesh.h"

#include "colour/CMProfile.h"

#include <atomic>

namespace colourtools {

QVector3D LabToScenePoint(float L, float a, float b)
{
    // For example, L 50, a 20, b -30 maps to (-2, 0, -3).
    return QVector3D(-a / 10.0f, L / 5.0f - 10.0f, b / 10.0f);
}

uint64_t NextGamutRevision()
{
    // Shared by every mesh and atomic, so revisions stay distinct across threads. The first value
    // handed out is 1, which leaves 0 for "never built".
    static std::atomic<uint64_t> last{0};
    return ++last;
}

void TGamutMesh::Clear()
{
    Vertices.clear();
    Colors.clear();
    Normals.clear();
    Indices.clear();
    // Empties Indices too, so the next BuildGamutMesh lays the triangles again.
    Revision = NextGamutRevision();
}

std::vector<uint32_t> GamutTriangles()
{
    // 17 cells per side, each split into two triangles: 17 x 17 x 2 x 6 = 3,468.
    constexpr int n = GamutSteps - 1; // cells per face side
    constexpr int last = GamutSteps - 1;
    std::vector<uint32_t> t;
    t.reserve(size_t(GamutTriangleCount) * 3);
    auto tri = [&t](uint32_t v1, uint32_t v2, uint32_t v3) {
        t.push_back(v1);
        t.push_back(v2);
        t.push_back(v3);
    };
    const auto v = GamutVertex;
    for (int i = 0; i < n; ++i) {
        // Faces B = 0 and B = 17.
        for (int k = 0; k < n; ++k) {
            tri(v(i + 1, k, 0), v(i, k, 0), v(i + 1, k + 1, 0));
            tri(v(i + 1, k + 1, 0), v(i, k, 0), v(i, k + 1, 0));
            // The far face reverses the near face's winding, so both face outward from the cube.
            tri(v(i, k, last), v(i + 1, k, last), v(i + 1, k + 1, last));
            tri(v(i, k, last), v(i + 1, k + 1, last), v(i, k + 1, last));
        }
        // Faces G = 0 and G = 17.
        for (int l = 0; l < n; ++l) {
            tri(v(i, 0, l), v(i + 1, 0, l), v(i + 1, 0, l + 1));
            tri(v(i, 0, l), v(i + 1, 0, l + 1), v(i, 0, l + 1));
            tri(v(i + 1, last, l), v(i, last, l), v(i + 1, last, l + 1));
            tri(v(i + 1, last, l + 1), v(i, last, l), v(i, last, l + 1));
        }
    }
    // Faces R = 0 and R = 17.
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) {
            tri(v(0, k, j), v(0, k, j + 1), v(0, k + 1, j + 1));
            tri(v(0, k, j), v(0, k + 1, j + 1), v(0, k + 1, j));
            tri(v(last, k, j + 1), v(last, k, j), v(last, k + 1, j + 1));
            tri(v(last, k + 1, j + 1), v(last, k, j), v(last, k + 1, j));
        }
    return t;
}

void BuildGamutNormals(TGamutMesh& Mesh)
{
    Mesh.Normals.assign(Mesh.Vertices.size(), QVector3D());
    const size_t count = Mesh.Vertices.size();
    // The t + 2 bound ignores a trailing partial triple. Triangles naming a vertex past the end
    // are skipped.
    for (size_t t = 0; t + 2 < Mesh.Indices.size(); t += 3) {
        const uint32_t i1 = Mesh.Indices[t], i2 = Mesh.Indices[t + 1], i3 = Mesh.Indices[t + 2];
        if (i1 >= count || i2 >= count || i3 >= count)
            continue;
        // The cross product's length is twice the area: large triangles weigh more.
        const QVector3D n = QVector3D::crossProduct(Mesh.Vertices[i2] - Mesh.Vertices[i1],
                                                    Mesh.Vertices[i3] - Mesh.Vertices[i1]);
        Mesh.Normals[i1] += n;
        Mesh.Normals[i2] += n;
        Mesh.Normals[i3] += n;
    }
    for (QVector3D& n : Mesh.Normals)
        n = n.lengthSquared() > 0 ? n.normalized() : QVector3D();
}

bool BuildGamutMesh(const colour::TCMProfile* Profile, TGamutMesh& Mesh, float Alpha)
{
    // Returns before touching Mesh, so a previous solid stays as it was.
    if (!Profile || Profile->GetDeviceKind() == 2)
        return false;
    Mesh.Vertices.clear();
    Mesh.Colors.clear();
    Mesh.Vertices.reserve(GamutVertexCount);
    Mesh.Colors.reserve(GamutVertexCount);
    for (int r = 0; r < GamutSteps; ++r)
        for (int g = 0; g < GamutSteps; ++g)
            for (int b = 0; b < GamutSteps; ++b) {
                // r = 17 gives 255, so the uint8_t cast never wraps.
                const int R = r * GamutStepValue, G = g * GamutStepValue, B = b * GamutStepValue;
                float L = 0, A = 0, Bl = 0;
                Profile->RGBToLab(uint8_t(R), uint8_t(G), uint8_t(B), L, A, Bl);
                Mesh.Vertices.push_back(LabToScenePoint(L, A, Bl));
                // The colour comes from the device RGB, not from the converted Lab.
                Mesh.Colors.emplace_back(float(R) / 255.0f, float(G) / 255.0f, float(B) / 255.0f, Alpha);
            }
    // The grid's layout never changes, so existing indices stay valid for the refilled vertices.
    if (!Mesh.HasMeshObject())
        Mesh.Indices = GamutTriangles();
    BuildGamutNormals(Mesh);
    Mesh.Revision = NextGamutRevision();
    return true;
}

} // namespace colourtools
