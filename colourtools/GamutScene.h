#pragma once
// What the gamut viewer shows, without OpenGL: the two solids, the markers, the
// library points, the axes and their labels, the background and the camera,
// with the mouse and the steady turn that move the camera. The renderer draws a
// TGamutScene as it stands; the window only forwards its events here.

#include "colourtools/GamutMesh.h"

#include <QColor>
#include <QMatrix4x4>
#include <QPointF>
#include <QVector3D>

#include <array>
#include <string>
#include <vector>

namespace colourtools {

// The camera circles its target (the scene's origin at first). SceneScale
// magnifies the view without moving the camera; the lens is the one of a focal
// length of FocalLength over a frame of LensFrame, so that at scale 1 the view's
// shorter side spans 2 x atan(LensFrame / (2 x FocalLength)).
struct TGamutCamera {
    static constexpr float LensFrame = 160.0f;
    static constexpr float NearPlane = 10.0f;
    static constexpr float MinScale = 1.0f, MaxScale = 6.0f;

    QVector3D Position{100.0f, 100.0f, -500.0f};
    QVector3D Target{0.0f, 0.0f, 0.0f};
    float SceneScale = 2.8f;
    float FocalLength = 500.0f;
    float DepthOfView = 1000.0f;

    // Moves the camera around its target at the same distance: Pitch degrees up
    // (toward the target's zenith; it stops short of both poles), Turn degrees
    // around the vertical, counter-clockwise seen from above.
    void MoveAroundTarget(float Pitch, float Turn);
    // Moves camera and target together along the vertical.
    void Lift(float Dy);
    // The field of view across the view's shorter side, in degrees.
    float FieldOfView() const;

    QMatrix4x4 ViewMatrix() const;
    QMatrix4x4 ProjectionMatrix(int Width, int Height) const;
    // Where a scene point falls in a view of Width x Height pixels, from its top
    // left corner; behind the camera gives (-1, -1).
    QPointF Project(const QVector3D& Point, int Width, int Height) const;
};

struct TGamutMarker {
    bool Visible = false;
    QVector3D Position;
    QColor Color;
    static constexpr float Radius = 0.15f; // a sphere of 0.5 scaled by 0.3
};

// A flat text of the axes: it starts at Position (halfway up the letters) and
// runs along Reading, upright, readable from the side it faces.
struct TGamutLabel {
    std::string Text;
    QVector3D Position;
    QVector3D Reading;
    QVector3D Facing() const { return QVector3D::crossProduct(Reading, QVector3D(0, 1, 0)); }
};

struct TGamutAxis {
    const char* Name;
    QVector3D From, To;
};

class TGamutScene {
public:
    static constexpr float AxisWidth = 3.0f;
    static constexpr float LibraryPointRadius = 0.1f;
    static constexpr float LabelHeight = 1.3f;
    static constexpr float TurnPerSecond = -20.0f;

    TGamutScene();

    TGamutMesh GLFreeForm1; // the shown profile's solid
    TGamutMesh GLFreeForm2; // the comparison solid
    bool Wire1 = false, Wire2 = false;
    TGamutMarker Marker1; // the chosen colour, green
    TGamutMarker Marker2; // what the printer makes of it, red
    QColor Background = Qt::black;
    TGamutCamera Camera;
    bool Rotate = true;
    int LastX = 0, LastY = 0;

    // The loaded library's colours as L*, a*, b*, and where they stand.
    const std::vector<std::array<float, 3>>& LibraryPoints() const { return libraryLab_; }
    const std::vector<QVector3D>& LibraryPositions() const { return libraryPositions_; }
    int LibraryPointCount() const { return int(libraryLab_.size()); }
    uint64_t LibraryRevision() const { return libraryRevision_; }
    // Replaces the points of the previous library.
    void SetLibraryPoints(std::vector<std::array<float, 3>> Lab);

    void SetMarker1(float L, float a, float b);
    void SetMarker2(float L, float a, float b);

    // The pointer moved to (x, y) with these buttons held: the left one turns the
    // camera around its target, the middle one changes the scale (kept between 1
    // and 6, both excluded), the right one lifts camera and target.
    void MouseMove(Qt::MouseButtons Buttons, int x, int y);
    // Time went on by Seconds: the steady turn while Rotate is on.
    void Progress(double Seconds);

    // Axes and labels are drawn in a colour that stands out from the background.
    QColor Foreground() const;

    static const std::vector<TGamutAxis>& Axes();
    static const std::vector<TGamutLabel>& Labels();

private:
    std::vector<std::array<float, 3>> libraryLab_;
    std::vector<QVector3D> libraryPositions_;
    uint64_t libraryRevision_ = 0;
};

} // namespace colourtools
