// The gamut viewer's renderer drawing into a framebuffer object. It needs an
// OpenGL context: scripts/test.sh runs these tests under xvfb-run (Mesa's
// software renderer) with VEXO_REQUIRE_GL=1, which makes a missing context a
// failure; elsewhere they skip and say why.

#include "GamutTestSupport.h"
#include "colourtools/GamutRenderer.h"
#include "colourtools/VisuGamut.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <cstdlib>
#include <dlfcn.h>
#include <link.h>

using namespace colourtools;

namespace {

// The OpenGL driver is unloaded before the leak check runs, and what it keeps
// for the life of the process would then be reported without a name to match
// in tests/lsan.supp: keep every driver library loaded to the end.
void KeepDriversLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            for (const char* part : {"_dri.so", "gallium", "LLVM", "mesa", "glapi", "libGLX", "libEGL", "libdrm"})
                if (name.find(part) != std::string::npos) {
                    dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
                    break;
                }
            return 0;
        },
        nullptr);
}

constexpr int kWidth = 960, kHeight = 720;

class GamutRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSurfaceFormat format;
        format.setSamples(4);
        format.setDepthBufferSize(24);
        context_.setFormat(format);
        std::string why;
        if (!context_.create())
            why = "no OpenGL context can be created here";
        else {
            surface_.setFormat(context_.format());
            surface_.create();
            if (!context_.makeCurrent(&surface_))
                why = "the OpenGL context cannot be made current";
        }
        if (!why.empty()) {
            const char* require = std::getenv("VEXO_REQUIRE_GL");
            if (require && *require && std::string(require) != "0")
                FAIL() << why << " (VEXO_REQUIRE_GL is set)";
            GTEST_SKIP() << why << "; run under xvfb-run -a with Mesa, as scripts/test.sh does";
        }
        KeepDriversLoaded();
        QOpenGLFramebufferObjectFormat f;
        f.setSamples(4);
        f.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(kWidth, kHeight, f);
        ASSERT_TRUE(fbo_->isValid());
        std::string error;
        ASSERT_TRUE(renderer_.Initialize(error)) << error;
        ready_ = true;
    }
    void TearDown() override
    {
        if (ready_) {
            renderer_.Release();
            fbo_.reset();
            context_.doneCurrent();
        }
    }
    QImage Draw(const TGamutScene& scene)
    {
        fbo_->bind();
        renderer_.Render(scene, kWidth, kHeight);
        fbo_->release();
        return fbo_->toImage().convertToFormat(QImage::Format_RGB32);
    }
    QPoint At(const TGamutScene& scene, const QVector3D& p) const
    {
        return scene.Camera.Project(p, kWidth, kHeight).toPoint();
    }

    QOpenGLContext context_;
    QOffscreenSurface surface_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
    TGamutRenderer renderer_;
    bool ready_ = false;
};

// A scene with the identity profile's box and the turn stopped.
void BoxScene(TGamutScene& scene, const colour::TCMProfile& profile, float alpha)
{
    scene.Rotate = false;
    ASSERT_TRUE(BuildGamutMesh(&profile, scene.GLFreeForm1, alpha));
}

// Lab of the identity profile's grid colour (R, G, B).
QVector3D BoxPoint(int R, int G, int B) { return LabToScenePoint(float(R / 2.55), float(G - 128), float(B - 128)); }

} // namespace

TEST_F(GamutRender, SolidShowsItsColoursNearKnownVertices)
{
    auto profile = gamuttest::IdentityProfile();
    TGamutScene scene;
    BoxScene(scene, *profile, 1.0f);
    const QImage image = Draw(scene);
    // The camera looks at the face B = 0; a little inside from its corners.
    struct {
        int R, G, B;
        QColor want;
    } corners[] = {{240, 15, 0, QColor(240, 15, 0)},
                   {15, 240, 0, QColor(15, 240, 0)},
                   {240, 240, 0, QColor(240, 240, 0)},
                   {15, 15, 0, QColor(15, 15, 0)},
                   {128, 128, 0, QColor(128, 128, 0)}};
    for (const auto& c : corners) {
        const QPoint p = At(scene, BoxPoint(c.R, c.G, c.B));
        SCOPED_TRACE(testing::Message() << c.R << "," << c.G << "," << c.B << " at " << p.x() << "," << p.y());
        ASSERT_TRUE(image.rect().contains(p));
        const QColor got = image.pixelColor(p);
        // Lit from near the camera: the vertex colour, a little darker at most.
        EXPECT_NEAR(got.red(), c.want.red() * 0.93, 18);
        EXPECT_NEAR(got.green(), c.want.green() * 0.93, 18);
        EXPECT_LE(got.blue(), 12);
    }
    // Background around it.
    EXPECT_EQ(image.pixelColor(2, 2), QColor(0, 0, 0));
}

TEST_F(GamutRender, Marker1ShowsThroughAnInvisibleSolid)
{
    auto profile = gamuttest::IdentityProfile();
    for (float alpha : {1.0f, 0.0f}) {
        SCOPED_TRACE(alpha);
        TGamutScene scene;
        BoxScene(scene, *profile, alpha);
        scene.Camera.SceneScale = 5.5f; // markers are small
        scene.SetMarker1(40, 30, -20); // inside the box
        const QPoint p = At(scene, scene.Marker1.Position);
        const QColor got = Draw(scene).pixelColor(p);
        if (alpha == 0.0f) {
            EXPECT_GT(got.green(), 150);
            EXPECT_LT(got.red(), 40);
            EXPECT_LT(got.blue(), 40);
        } else {
            // Hidden inside the opaque solid: the face's own colour is seen.
            EXPECT_GT(got.red(), 40);
        }
    }
    // Marker2 is red, and neither is drawn before it is set.
    TGamutScene scene;
    scene.Rotate = false;
    scene.Camera.SceneScale = 5.5f;
    scene.Marker2.Position = LabToScenePoint(65, 20, 20);
    const QPoint p = At(scene, scene.Marker2.Position);
    EXPECT_EQ(Draw(scene).pixelColor(p), QColor(0, 0, 0));
    scene.SetMarker2(65, 20, 20);
    const QColor red = Draw(scene).pixelColor(p);
    EXPECT_GT(red.red(), 150);
    EXPECT_LT(red.green(), 40);
}

TEST_F(GamutRender, WireFrameShowsTheBackgroundBetweenEdges)
{
    auto profile = gamuttest::IdentityProfile();
    TGamutScene scene;
    BoxScene(scene, *profile, 1.0f);
    // A patch of the face B = 0 that no axis crosses behind.
    const QPoint centre = At(scene, BoxPoint(60, 60, 0));
    auto backgroundShare = [&](const QImage& image) {
        int dark = 0, all = 0;
        for (int y = -8; y <= 8; ++y)
            for (int x = -8; x <= 8; ++x, ++all) {
                const QColor c = image.pixelColor(centre + QPoint(x, y));
                dark += c.red() + c.green() + c.blue() < 30;
            }
        return double(dark) / all;
    };
    EXPECT_EQ(backgroundShare(Draw(scene)), 0.0);
    scene.Wire1 = true;
    const QImage wire = Draw(scene);
    const double share = backgroundShare(wire);
    EXPECT_GT(share, 0.4);
    EXPECT_LT(share, 0.98); // the edges themselves are there
}

TEST_F(GamutRender, BackgroundFollowsTheColourBox)
{
    TVisuGamutForm form;
    form.Scene.Rotate = false;
    EXPECT_EQ(Draw(form.Scene).pixelColor(5, 5), QColor(0, 0, 0));
    for (int i : {4, 15, 11}) {
        form.BackColorBox->setCurrentIndex(i);
        EXPECT_EQ(Draw(form.Scene).pixelColor(5, 5), TVisuGamutForm::BackgroundColors()[size_t(i)]) << i;
    }
}

TEST_F(GamutRender, ComparisonSolidAndLibraryPointsAreDrawn)
{
    auto profile = gamuttest::IdentityProfile();
    TGamutScene scene;
    scene.Rotate = false;
    // The comparison solid alone, half see-through over the background.
    ASSERT_TRUE(BuildGamutMesh(profile.get(), scene.GLFreeForm2, 0.5f));
    const QPoint p = At(scene, BoxPoint(240, 15, 0));
    const QColor half = Draw(scene).pixelColor(p);
    EXPECT_NEAR(half.red(), 240 * 0.93 * 0.5, 14);
    // Library points: thousands of them in one go.
    scene.GLFreeForm2.Clear();
    std::vector<std::array<float, 3>> points;
    for (int i = 0; i < 5000; ++i)
        points.push_back({float(20 + i % 60), float(i % 100 - 50), float((i / 100) % 50 - 25)});
    points.push_back({50, 40, -40});
    scene.SetLibraryPoints(points);
    scene.Camera.SceneScale = 5.5f; // points are small
    const QColor point = Draw(scene).pixelColor(At(scene, LabToScenePoint(50, 40, -40)));
    EXPECT_GT(point.lightness(), 60);
}
