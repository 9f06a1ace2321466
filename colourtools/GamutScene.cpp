/*
 * Camera movement, projection and the fixed contents of the gamut scene. MoveAroundTarget, Lift
 * and the scale keep the camera's state, and MouseMove and Progress are the only callers here that
 * change it. ViewMatrix and ProjectionMatrix are rebuilt from that state on every call, and
 * Project chains them. The library setter keeps the L*a*b* values and their scene positions in
 * step and stamps each change with a new revision.
 */
#include "colourtools/GamutScene.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace colourtools {

namespace {
const QVector3D kUp(0.0f, 1.0f, 0.0f);
constexpr float kPoleMargin = 1.0f; // degrees kept between the camera and either pole
} // namespace

void TGamutCamera::MoveAroundTarget(float Pitch, float Turn)
{
    QVector3D v = Position - Target;
    const float distance = v.length();
    // A camera sitting on its target has no direction to turn, so it stays put.
    if (distance <= 0.0f)
        return;
    // Turn around the vertical through the target.
    QMatrix4x4 turn;
    turn.rotate(Turn, kUp);
    v = turn.map(v);
    // Pitch: change the elevation, stopping short of the poles.
    const float horizontal = std::hypot(v.x(), v.z());
    const float elevation = qRadiansToDegrees(std::atan2(v.y(), horizontal));
    // The limits are -89 and 89 degrees. For example, an elevation of 88 with Pitch 5 gives 89
    // rather than 93, so the camera never passes over the pole and flips the up vector used by
    // lookAt.
    const float wanted = std::clamp(elevation + Pitch, -90.0f + kPoleMargin, 90.0f - kPoleMargin);
    const float azimuth = std::atan2(v.z(), v.x());
    const float e = qDegreesToRadians(wanted);
    // The camera is rebuilt from the kept azimuth and the clamped elevation at the original
    // distance, so the radius never drifts.
    v = QVector3D(std::cos(e) * std::cos(azimuth), std::sin(e), std::cos(e) * std::sin(azimuth)) * distance;
    Position = Target + v;
}

void TGamutCamera::Lift(float Dy)
{
    Position.setY(Position.y() + Dy);
    Target.setY(Target.y() + Dy);
}

float TGamutCamera::FieldOfView() const
{
    const float scale = SceneScale > 0.0f ? SceneScale : 1.0f;
    // With the defaults, 160 / (2 x 500) = 0.16, divided by a scale of 2.8 gives about 0.057, and
    // that doubles to about 6.5 degrees. At scale 1 the result is about 18.2 degrees. A scale of
    // zero or less counts as 1.
    return 2.0f * qRadiansToDegrees(std::atan(LensFrame / (2.0f * FocalLength) / scale));
}

QMatrix4x4 TGamutCamera::ViewMatrix() const
{
    QMatrix4x4 m;
    m.lookAt(Position, Target, kUp);
    return m;
}

QMatrix4x4 TGamutCamera::ProjectionMatrix(int Width, int Height) const
{
    // Sizes below 1 are raised to 1 so that the aspect ratios never divide by zero.
    const float w = float(std::max(Width, 1)), h = float(std::max(Height, 1));
    // The field of view spans the shorter side; the longer one shows more.
    const float scale = SceneScale > 0.0f ? SceneScale : 1.0f;
    const float half = NearPlane * LensFrame / (2.0f * FocalLength) / scale;
    // For 800 x 600 at the default scale, half is 10 x 0.16 / 2.8, about 0.571, so hx is about
    // 0.762 and hy is about 0.571.
    const float hx = w >= h ? half * w / h : half;
    const float hy = w >= h ? half : half * h / w;
    QMatrix4x4 m;
    // The far plane is kept at least one unit beyond the near plane so the frustum never
    // collapses.
    m.frustum(-hx, hx, -hy, hy, NearPlane, std::max(DepthOfView, NearPlane + 1.0f));
    return m;
}

QPointF TGamutCamera::Project(const QVector3D& Point, int Width, int Height) const
{
    const QVector4D clip = ProjectionMatrix(Width, Height) * ViewMatrix() * QVector4D(Point, 1.0f);
    // A w of zero or less means the point is on or behind the camera's plane, where dividing would
    // mirror it.
    if (clip.w() <= 0.0f)
        return QPointF(-1, -1);
    const float x = clip.x() / clip.w(), y = clip.y() / clip.w();
    // Normalised coordinates run from -1 to 1 and are mapped to pixels with y flipped, so y = 1
    // lands on row 0 and x = 0 lands at Width / 2.
    return QPointF((x + 1.0) * 0.5 * Width, (1.0 - y) * 0.5 * Height);
}

TGamutScene::TGamutScene()
{
    Marker1.Color = QColor(0, 255, 0);
    Marker2.Color = QColor(255, 0, 0);
}

void TGamutScene::SetLibraryPoints(std::vector<std::array<float, 3>> Lab)
{
    libraryLab_ = std::move(Lab);
    libraryPositions_.clear();
    libraryPositions_.reserve(libraryLab_.size());
    for (const auto& c : libraryLab_)
        libraryPositions_.push_back(LabToScenePoint(c[0], c[1], c[2]));
    // The new revision lets anyone comparing LibraryRevision see that the points changed.
    libraryRevision_ = NextGamutRevision();
}

void TGamutScene::SetMarker1(float L, float a, float b)
{
    Marker1.Visible = true;
    Marker1.Position = LabToScenePoint(L, a, b);
}

void TGamutScene::SetMarker2(float L, float a, float b)
{
    Marker2.Visible = true;
    Marker2.Position = LabToScenePoint(L, a, b);
}

void TGamutScene::MouseMove(Qt::MouseButtons Buttons, int x, int y)
{
    if (Buttons & Qt::LeftButton) {
        // Dragging up makes LastY - y positive and pitches the camera up. Dragging right turns it
        // by LastX - x degrees.
        Camera.MoveAroundTarget(float(LastY - y), float(LastX - x));
    } else if (Buttons & Qt::MiddleButton) {
        // Each 100 pixels dragged down lowers the scale by 1. A step that would reach or pass
        // either limit is dropped rather than clamped.
        const float s = Camera.SceneScale - float(y - LastY) / 100.0f;
        if (s > TGamutCamera::MinScale && s < TGamutCamera::MaxScale)
            Camera.SceneScale = s;
    } else if (Buttons & Qt::RightButton) {
        // One unit of lift for each 15 pixels, upward when the pointer moves down.
        Camera.Lift(float(y - LastY) / 15.0f);
    }
    // The last position is updated even with no button held, so the next drag starts from where
    // the pointer is.
    LastX = x;
    LastY = y;
}

void TGamutScene::Progress(double Seconds)
{
    // TurnPerSecond is negative, so the steady turn runs clockwise seen from above. A zero or
    // negative time step does nothing.
    if (Rotate && Seconds > 0)
        Camera.MoveAroundTarget(0.0f, float(TurnPerSecond * Seconds));
}

QColor TGamutScene::Foreground() const
{
    // The channels are weighted with Rec. 709 luminance weights on the stored components. A black
    // background gives 0, so the foreground is light grey.
    const double luminance = 0.2126 * Background.redF() + 0.7152 * Background.greenF() + 0.0722 * Background.blueF();
    return luminance < 0.5 ? QColor(235, 235, 235) : QColor(20, 20, 20);
}

const std::vector<TGamutAxis>& TGamutScene::Axes()
{
    // Built once on first call. The L axis spans 10 either way, and a and b span 12.8.
    static const std::vector<TGamutAxis> axes = {
        {"Axe_L", {0.0f, -10.0f, 0.0f}, {0.0f, 10.0f, 0.0f}},
        {"Axe_a", {-12.8f, 0.0f, 0.0f}, {12.8f, 0.0f, 0.0f}},
        {"Axe_b", {0.0f, 0.0f, -12.8f}, {0.0f, 0.0f, 12.8f}},
    };
    return axes;
}

const std::vector<TGamutLabel>& TGamutScene::Labels()
{
    // Each text twice, back to back, so that it reads from both sides.
    const QVector3D px(1, 0, 0), nx(-1, 0, 0), pz(0, 0, 1), nz(0, 0, -1);
    // Each pair starts at two points and reads in opposite directions. Facing, Reading x up, then
    // points opposite ways: for example px gives +z and nx gives -z.
    static const std::vector<TGamutLabel> labels = {
        {"-a*", {14, 0, 0}, px},    {"-a*", {16, 0, 0}, nx},     {"+a*", {-16, 0, 0}, px},
        {"+a*", {-14, 0, 0}, nx},   {"-b*", {0, 0, -16}, pz},    {"-b*", {0, 0, -14}, nz},
        {"+b*", {0, 0, 14}, pz},    {"+b*", {0, 0, 16}, nz},     {"L*0", {-1, -12, 0}, px},
        {"L*0", {1, -12, 0}, nx},   {"L*100", {-2, 12, 0}, px},  {"L*100", {2, 12, 0}, nx},
    };
    return labels;
}

} // namespace colourtools
