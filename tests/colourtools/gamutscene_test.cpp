// The gamut viewer's scene without OpenGL: camera, mouse, steady turn, library
// points, and what the view shows at opening.

#include "GamutTestSupport.h"
#include "colourtools/GamutScene.h"

#include <gtest/gtest.h>

#include <QRectF>

using namespace colourtools;

TEST(GamutScene, MiddleButtonScalesOnlyBetweenOneAndSix)
{
    TGamutScene scene;
    scene.LastX = 0;
    scene.LastY = 500;
    EXPECT_FLOAT_EQ(scene.Camera.SceneScale, 2.8f);
    // Up by 100 pixels: + 1.
    scene.MouseMove(Qt::MiddleButton, 0, 400);
    EXPECT_NEAR(scene.Camera.SceneScale, 3.8f, 1e-5f);
    // A move that would reach 6 is refused, and so is one past it; the pointer
    // is followed all the same.
    scene.Camera.SceneScale = 5.0f;
    scene.LastY = 100;
    scene.MouseMove(Qt::MiddleButton, 0, 0);
    EXPECT_EQ(scene.Camera.SceneScale, 5.0f);
    EXPECT_EQ(scene.LastY, 0);
    scene.MouseMove(Qt::MiddleButton, 0, -50);
    EXPECT_EQ(scene.Camera.SceneScale, 5.5f);
    scene.MouseMove(Qt::MiddleButton, 0, -150);
    EXPECT_EQ(scene.Camera.SceneScale, 5.5f);
    // Down toward 1: it stops short of it.
    scene.Camera.SceneScale = 2.0f;
    scene.LastY = 0;
    scene.MouseMove(Qt::MiddleButton, 0, 100);
    EXPECT_EQ(scene.Camera.SceneScale, 2.0f);
    scene.MouseMove(Qt::MiddleButton, 0, 150);
    EXPECT_EQ(scene.Camera.SceneScale, 1.5f);
    scene.MouseMove(Qt::MiddleButton, 0, 300);
    EXPECT_EQ(scene.Camera.SceneScale, 1.5f);
    // The view magnifies as the scale grows.
    TGamutCamera wide, narrow;
    wide.SceneScale = 1.5f;
    narrow.SceneScale = 5.0f;
    EXPECT_GT(wide.FieldOfView(), narrow.FieldOfView());
}

TEST(GamutScene, LeftButtonCirclesTheTargetRightButtonLiftsBoth)
{
    TGamutScene scene;
    const float distance = scene.Camera.Position.length();
    scene.LastX = 100;
    scene.LastY = 100;
    scene.MouseMove(Qt::LeftButton, 70, 100); // turn 30 degrees
    EXPECT_NEAR((scene.Camera.Position - scene.Camera.Target).length(), distance, 1e-3f);
    EXPECT_NEAR(scene.Camera.Position.y(), 100.0f, 1e-3f);
    const QVector3D before(100, 0, -500), after(scene.Camera.Position.x(), 0, scene.Camera.Position.z());
    EXPECT_NEAR(qRadiansToDegrees(std::acos(QVector3D::dotProduct(before.normalized(), after.normalized()))), 30.0f,
                1e-2f);
    // Pitch: up by 10 degrees, and never over the pole.
    const float elevation0 = qRadiansToDegrees(std::asin(scene.Camera.Position.y() / distance));
    scene.MouseMove(Qt::LeftButton, 70, 90);
    EXPECT_NEAR(qRadiansToDegrees(std::asin(scene.Camera.Position.y() / distance)), elevation0 + 10.0f, 1e-2f);
    scene.MouseMove(Qt::LeftButton, 70, -400);
    EXPECT_NEAR(qRadiansToDegrees(std::asin(scene.Camera.Position.y() / distance)), 89.0f, 1e-2f);
    EXPECT_NEAR((scene.Camera.Position - scene.Camera.Target).length(), distance, 1e-2f);

    // Right button: camera and target move up together by dy / 15.
    TGamutScene lifted;
    lifted.LastY = 10;
    lifted.MouseMove(Qt::RightButton, 0, 40);
    EXPECT_NEAR(lifted.Camera.Position.y(), 102.0f, 1e-5f);
    EXPECT_NEAR(lifted.Camera.Target.y(), 2.0f, 1e-5f);
    // No button: only the pointer is followed.
    lifted.MouseMove(Qt::NoButton, 300, 300);
    EXPECT_NEAR(lifted.Camera.Target.y(), 2.0f, 1e-5f);
    EXPECT_EQ(lifted.LastX, 300);
}

TEST(GamutScene, TurnsTwentyDegreesASecondWhileRotating)
{
    TGamutScene scene;
    auto azimuth = [&] { return qRadiansToDegrees(std::atan2(scene.Camera.Position.z(), scene.Camera.Position.x())); };
    const float a0 = azimuth();
    scene.Progress(0.5);
    scene.Progress(0.25);
    // 15 degrees, clockwise seen from above (the azimuth of atan2(z, x) grows).
    EXPECT_NEAR(azimuth() - a0, 15.0f, 1e-2f);
    scene.Rotate = false;
    const QVector3D still = scene.Camera.Position;
    scene.Progress(3.0);
    EXPECT_EQ(scene.Camera.Position, still);
}

TEST(GamutScene, SecondLibraryReplacesTheFirst)
{
    TGamutScene scene;
    scene.SetLibraryPoints({{50, 20, -30}, {100, 0, 0}, {0, 0, 0}});
    EXPECT_EQ(scene.LibraryPointCount(), 3);
    const uint64_t r = scene.LibraryRevision();
    scene.SetLibraryPoints({{60, -10, 10}});
    ASSERT_EQ(scene.LibraryPointCount(), 1);
    EXPECT_EQ(scene.LibraryPositions().size(), size_t(1));
    EXPECT_EQ(scene.LibraryPositions()[0], LabToScenePoint(60, -10, 10));
    EXPECT_GT(scene.LibraryRevision(), r);
}

TEST(GamutScene, MarkersHiddenUntilSet)
{
    TGamutScene scene;
    EXPECT_FALSE(scene.Marker1.Visible);
    EXPECT_FALSE(scene.Marker2.Visible);
    scene.SetMarker1(50, 20, -30);
    EXPECT_TRUE(scene.Marker1.Visible);
    EXPECT_EQ(scene.Marker1.Position, QVector3D(-2, 0, -3));
    EXPECT_FALSE(scene.Marker2.Visible);
    EXPECT_EQ(scene.Marker1.Color, QColor(0, 255, 0));
    EXPECT_EQ(scene.Marker2.Color, QColor(255, 0, 0));
}

TEST(GamutScene, WholeSolidInViewAtOpeningFromEverySide)
{
    // The largest solid there is (every Lab byte the profile can give) and the
    // labels, seen while the view turns a full circle.
    auto profile = gamuttest::IdentityProfile();
    TGamutScene scene;
    ASSERT_TRUE(BuildGamutMesh(profile.get(), scene.GLFreeForm1, 1.0f));
    std::vector<QVector3D> points = scene.GLFreeForm1.Vertices;
    for (const TGamutLabel& l : TGamutScene::Labels())
        points.push_back(l.Position);
    for (auto [w, h] : {std::pair{900, 560}, std::pair{560, 900}, std::pair{400, 300}}) {
        TGamutScene view;
        const QRectF frame(0, 0, w, h);
        float smallest = 1e9f;
        for (int step = 0; step < 36; ++step) {
            QRectF used;
            for (const QVector3D& p : points) {
                const QPointF at = view.Camera.Project(p, w, h);
                ASSERT_TRUE(frame.contains(at)) << w << "x" << h << " step " << step;
                used |= QRectF(at, QSizeF(1, 1));
            }
            smallest = std::min(smallest, float(std::max(used.width() / w, used.height() / h)));
            view.Progress(0.5);
        }
        // ... and not lost in it: it fills a good part of the view.
        EXPECT_GT(smallest, 0.3f) << w << "x" << h;
    }
    // The target is in the middle.
    TGamutCamera camera;
    EXPECT_NEAR(camera.Project(QVector3D(0, 0, 0), 800, 600).x(), 400.0, 1e-3);
    EXPECT_NEAR(camera.Project(QVector3D(0, 0, 0), 800, 600).y(), 300.0, 1e-3);
}

TEST(GamutScene, AxesAndLabelsStandOutFromTheBackground)
{
    TGamutScene scene;
    EXPECT_GT(scene.Foreground().lightness(), 200);
    scene.Background = Qt::white;
    EXPECT_LT(scene.Foreground().lightness(), 60);
    // Labels come in back-to-back pairs: same text, opposite sides.
    const auto& labels = TGamutScene::Labels();
    ASSERT_EQ(labels.size(), size_t(12));
    for (size_t i = 0; i < labels.size(); i += 2) {
        EXPECT_EQ(labels[i].Text, labels[i + 1].Text);
        EXPECT_EQ(labels[i].Facing(), -labels[i + 1].Facing());
    }
}
