// The colour solid's mesh: grid, numbering, placement, the six faces and their
// winding, rebuilds, and a real printer profile against LittleCMS.

#include "GamutTestSupport.h"
#include "colourtools/GamutMesh.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <filesystem>
#include <map>
#include <set>

using namespace colourtools;

namespace {

struct GridPoint {
    int r, g, b;
};
GridPoint PointOf(uint32_t v)
{
    return {int(v) / (GamutSteps * GamutSteps), (int(v) / GamutSteps) % GamutSteps, int(v) % GamutSteps};
}

void ExpectNear(const QVector3D& got, const QVector3D& want, float tolerance)
{
    EXPECT_NEAR(got.x(), want.x(), tolerance);
    EXPECT_NEAR(got.y(), want.y(), tolerance);
    EXPECT_NEAR(got.z(), want.z(), tolerance);
}

} // namespace

TEST(GamutMesh, PlacesLabColoursInTheScene)
{
    ExpectNear(LabToScenePoint(50, 20, -30), QVector3D(-2, 0, -3), 1e-6f);
    ExpectNear(LabToScenePoint(0, 0, 0), QVector3D(0, -10, 0), 1e-6f);
    ExpectNear(LabToScenePoint(100, -128, 127), QVector3D(12.8f, 10, 12.7f), 1e-5f);
}

TEST(GamutMesh, GridOfEighteenStepsNumberedRedOutermost)
{
    auto profile = gamuttest::IdentityProfile();
    TGamutMesh mesh;
    ASSERT_TRUE(BuildGamutMesh(profile.get(), mesh, 0.5f));
    ASSERT_EQ(mesh.Vertices.size(), size_t(5832));
    ASSERT_EQ(mesh.Colors.size(), size_t(5832));
    ASSERT_EQ(mesh.Normals.size(), size_t(5832));
    EXPECT_EQ(mesh.Indices.size(), size_t(3468 * 3));
    EXPECT_EQ(GamutVertex(1, 0, 0), 324u);
    EXPECT_EQ(GamutVertex(0, 1, 0), 18u);
    EXPECT_EQ(GamutVertex(17, 17, 17), 5831u);
    for (uint32_t v : {0u, 1u, 18u, 324u, 2345u, 5831u}) {
        SCOPED_TRACE(v);
        const GridPoint p = PointOf(v);
        const int R = p.r * 15, G = p.g * 15, B = p.b * 15;
        // The identity profile gives Lab bytes (R, G, B).
        ExpectNear(mesh.Vertices[v], LabToScenePoint(float(R / 2.55L), float(G - 128), float(B - 128)), 1e-4f);
        EXPECT_EQ(mesh.Colors[v], QVector4D(R / 255.0f, G / 255.0f, B / 255.0f, 0.5f));
    }
}

TEST(GamutMesh, TrianglesCoverTheSixFacesInLoopOrder)
{
    const std::vector<uint32_t> t = GamutTriangles();
    ASSERT_EQ(t.size(), size_t(3468 * 3));
    const auto v = GamutVertex;
    // The first cell of the B faces, then of the G faces, opens the i loop; the
    // R faces follow all of it.
    const std::vector<uint32_t> start = {v(1, 0, 0),   v(0, 0, 0),   v(1, 1, 0),   v(1, 1, 0),   v(0, 0, 0),
                                         v(0, 1, 0),   v(0, 0, 17),  v(1, 0, 17),  v(1, 1, 17),  v(0, 0, 17),
                                         v(1, 1, 17),  v(0, 1, 17)};
    EXPECT_EQ(std::vector<uint32_t>(t.begin(), t.begin() + 12), start);
    const size_t g0 = 17 * 4 * 3; // after the first i's B faces
    EXPECT_EQ(std::vector<uint32_t>(t.begin() + g0, t.begin() + g0 + 6),
              (std::vector<uint32_t>{v(0, 0, 0), v(1, 0, 0), v(1, 0, 1), v(0, 0, 0), v(1, 0, 1), v(0, 0, 1)}));
    const size_t r0 = 17 * 17 * 8 * 3; // after the whole i loop
    EXPECT_EQ(std::vector<uint32_t>(t.begin() + r0, t.begin() + r0 + 12),
              (std::vector<uint32_t>{v(0, 0, 0), v(0, 0, 1), v(0, 1, 1), v(0, 0, 0), v(0, 1, 1), v(0, 1, 0),
                                     v(17, 0, 1), v(17, 0, 0), v(17, 1, 1), v(17, 1, 1), v(17, 0, 0),
                                     v(17, 1, 0)}));

    // Every triangle lies on one face, 578 to a face; every grid point of the
    // cube's surface is used and no inner one; and each edge is walked once in
    // each direction, so the surface is closed and turned one way throughout.
    std::map<std::string, int> perFace;
    std::set<uint32_t> used;
    std::map<std::pair<uint32_t, uint32_t>, int> edges;
    for (size_t i = 0; i < t.size(); i += 3) {
        const GridPoint a = PointOf(t[i]), b = PointOf(t[i + 1]), c = PointOf(t[i + 2]);
        std::string face;
        for (int ch = 0; ch < 3; ++ch)
            for (int side : {0, 17}) {
                auto get = [ch](const GridPoint& p) { return ch == 0 ? p.r : ch == 1 ? p.g : p.b; };
                if (get(a) == side && get(b) == side && get(c) == side)
                    face = std::string("RGB").substr(size_t(ch), 1) + std::to_string(side);
            }
        EXPECT_FALSE(face.empty()) << "triangle " << i / 3 << " is not on a face";
        ++perFace[face];
        for (int k = 0; k < 3; ++k) {
            used.insert(t[i + size_t(k)]);
            ++edges[{t[i + size_t(k)], t[i + size_t((k + 1) % 3)]}];
        }
    }
    EXPECT_EQ(perFace.size(), size_t(6));
    for (const auto& [face, n] : perFace)
        EXPECT_EQ(n, 578) << face;
    EXPECT_EQ(used.size(), size_t(5832 - 16 * 16 * 16));
    for (const auto& [edge, n] : edges) {
        EXPECT_EQ(n, 1) << edge.first << "-" << edge.second;
        EXPECT_EQ(edges.count({edge.second, edge.first}), size_t(1)) << edge.first << "-" << edge.second;
    }
}

TEST(GamutMesh, NormalsPointOutOfTheSolid)
{
    auto profile = gamuttest::IdentityProfile();
    TGamutMesh mesh;
    ASSERT_TRUE(BuildGamutMesh(profile.get(), mesh, 1.0f));
    QVector3D centre;
    for (const QVector3D& p : mesh.Vertices)
        centre += p;
    centre /= float(mesh.Vertices.size());
    std::set<uint32_t> surface(mesh.Indices.begin(), mesh.Indices.end());
    for (uint32_t v : surface)
        EXPECT_GT(QVector3D::dotProduct(mesh.Normals[v], mesh.Vertices[v] - centre), 0.0f) << v;
    // Inner grid points belong to no triangle and get no normal.
    EXPECT_EQ(mesh.Normals[GamutVertex(5, 5, 5)], QVector3D());
}

TEST(GamutMesh, NoSolidWithoutADeviceProfile)
{
    TGamutMesh mesh;
    EXPECT_FALSE(BuildGamutMesh(nullptr, mesh, 1.0f));
    EXPECT_TRUE(mesh.Empty());
    auto kind2 = gamuttest::IdentityProfile(2);
    EXPECT_FALSE(BuildGamutMesh(kind2.get(), mesh, 1.0f));
    EXPECT_TRUE(mesh.Empty());
    EXPECT_FALSE(mesh.HasMeshObject());
    EXPECT_EQ(mesh.Revision, 0u);
}

TEST(GamutMesh, RebuildKeepsTheTrianglesAndRefillsTheVertices)
{
    auto first = gamuttest::IdentityProfile();
    TGamutMesh mesh;
    ASSERT_TRUE(BuildGamutMesh(first.get(), mesh, 1.0f));
    const std::vector<uint32_t> indices = mesh.Indices;
    const uint32_t* storage = mesh.Indices.data();
    std::set<uint64_t> revisions = {mesh.Revision};

    for (float alpha : {0.0f, 1.0f, 0.4f}) {
        ASSERT_TRUE(BuildGamutMesh(first.get(), mesh, alpha));
        EXPECT_EQ(mesh.Indices, indices);
        EXPECT_EQ(mesh.Indices.data(), storage);
        EXPECT_EQ(mesh.Vertices.size(), size_t(5832));
        EXPECT_TRUE(revisions.insert(mesh.Revision).second); // a renderer uploads it again
        for (const QVector4D& c : mesh.Colors)
            ASSERT_EQ(c.w(), alpha);
    }

    // Another profile on the same mesh: new places and normals, same triangles.
    auto second = gamuttest::IdentityProfile();
    for (auto& p : second->RGBToLabInterp->points)
        p.x = (p.x + p.y) / 2; // L* rises with green as well as with red
    ASSERT_TRUE(BuildGamutMesh(second.get(), mesh, 1.0f));
    EXPECT_EQ(mesh.Indices, indices);
    EXPECT_NEAR(mesh.Vertices[GamutVertex(17, 0, 0)].y(), 0.0f, 0.05f); // L* 50
    TGamutMesh fresh;
    ASSERT_TRUE(BuildGamutMesh(second.get(), fresh, 1.0f));
    EXPECT_EQ(mesh.Normals, fresh.Normals);
    EXPECT_NE(mesh.Normals[GamutVertex(17, 8, 8)], QVector3D(0, 1, 0)); // the top is tilted now
}

TEST(GamutMesh, ShippedPrinterProfileFollowsLittleCMS)
{
    const std::string file = gamuttest::ShippedProfile("OldPrinter.cmp");
    if (!std::filesystem::exists(file))
        GTEST_SKIP() << "the shipped profiles are not made in " << file;
    auto profile = colour::TCMProfile::OpenProfileFile(file);
    ASSERT_TRUE(profile);
    profile->SelectConverters();
    TGamutMesh mesh;
    ASSERT_TRUE(BuildGamutMesh(profile.get(), mesh, 1.0f));

    // The profile is sRGB against CIELAB D50: every grid colour where LittleCMS
    // puts it, within the rounding of the Lab bytes (a tenth of a scene unit).
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                             cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    float worst = 0;
    for (uint32_t v = 0; v < uint32_t(GamutVertexCount); ++v) {
        const GridPoint p = PointOf(v);
        const uint8_t rgb[3] = {uint8_t(p.r * 15), uint8_t(p.g * 15), uint8_t(p.b * 15)};
        cmsCIELab want;
        cmsDoTransform(toLab, rgb, &want, 1);
        const QVector3D d = mesh.Vertices[v] - LabToScenePoint(float(want.L), float(want.a), float(want.b));
        worst = std::max({worst, std::abs(d.x()), std::abs(d.y()), std::abs(d.z())});
    }
    EXPECT_LT(worst, 0.12f);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    // White on top, black at the bottom.
    EXPECT_NEAR(mesh.Vertices[GamutVertex(17, 17, 17)].y(), 10.0f, 0.1f);
    EXPECT_NEAR(mesh.Vertices[0].y(), -10.0f, 0.1f);
}
