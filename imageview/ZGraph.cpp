/*
 * Marker objects (points, lines, polygons, rectangles, vectors, circles, ellipses) keep their
 * nodes un-turned and turn them about an anchor by their own style's angle whenever they are read.
 * Outlines, hit tests, bounds and painting all start from those turned nodes, and smoothed lines
 * and polygons are traced as Catmull-Rom curves through them. Each style value comes from the
 * object's own style if it has one, else from its owning layer, else a fixed default. The first
 * setter given a differing value snapshots all values into an own style. A collection owns its
 * objects, keeps each FIndex equal to its position, and reports node and object changes to its
 * layer before and after they happen. Objects with marching ants share one timer that shifts a
 * dash phase and invalidates them while any stays registered.
 */
#include "imageview/ZGraph.h"

#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "imageview/ZImage.h"
#include "imageview/ZMarkerLayer.h"
#include "platform/PasMath.h"

namespace imageview {

namespace {

// One row per object type, indexed by the type's value. The columns are read as NodesRequired,
// OutlineClosed, PathClosed, CentreMarker and ArrowsAllowed, and -1 in the first column means any
// number of nodes.
constexpr TObjectKind kKinds[] = {
    {1, false, false, false, false},  // otPoint
    {-1, false, false, false, true},  // otLine
    {-1, true, true, false, false},   // otPolygon
    {2, true, false, false, false},   // otRect
    {2, false, false, false, true},   // otVector
    {2, true, false, true, false},    // otCircle
    {2, true, false, false, false},   // otEllipse
    {2, true, false, false, false},   // otRatioEllipse
    {0, false, false, false, false},  // otNone
};

// Group numbers for objects made without an owning layer. Objects with a layer take theirs from
// the layer instead.
uint32_t& FreeGroupCounter()
{
    static uint32_t counter = 0;
    return counter;
}

bool IsEllipse(TObjectType T) { return T == otEllipse || T == otRatioEllipse; }

// Rounded to a pixel, kept within what the canvas takes.
int32_t Pix(double V) { return RoundViewDouble(V); }

// Clamps a 64-bit sum to the int32 range, so pixel arithmetic near the limits saturates instead of
// wrapping.
int32_t Sat32(int64_t V)
{
    return int32_t(std::clamp<int64_t>(V, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

double Distance(const TDoublePoint& A, const TDoublePoint& B) { return std::hypot(A.X - B.X, A.Y - B.Y); }

// Round(V) points per half turn (circle) or turn (ellipse), at most Cap.
int32_t CurveSteps(double V, int32_t Cap)
{
    // The negated comparison also sends NaN to Cap. Example: a circle of radius 37.4 gives 37
    // steps per half turn, and one of radius 5000 is held at Cap.
    if (!(V < double(Cap)))
        return Cap; // also NaN
    return int32_t(platform::Round(V));
}

// The Catmull-Rom point of outline index I (0 <= I < count) through the
// (turned) nodes N of a smoothed line or polygon.
template <typename NodeAt>
TDoublePoint SplinePoint(const NodeAt& N, int32_t d, int32_t s, bool Closed, int32_t I)
{
    int32_t c = I / s;
    const double t = double(I % s) / s;
    int32_t p0, p1, p2, p3;
    if (Closed) {
        // For a closed path c is always below d, because count = d * s. The wrap keeps c + 1 to c
        // + 3 in range, and point 0 falls on node 1.
        if (c >= d)
            c -= d;
        auto wrap = [d](int32_t k) { return k >= d ? k - d : k; };
        p0 = wrap(c), p1 = wrap(c + 1), p2 = wrap(c + 2), p3 = wrap(c + 3);
    } else {
        // For an open path the spans shift back by one, so point 0 is node 0 and the last point, I
        // = (d - 1) * s, is node d - 1. Neighbours past either end repeat the end node.
        c -= 1;
        if (c >= d)
            c = d - 1;
        p1 = std::min(c + 1, d - 1), p2 = std::min(c + 2, d - 1), p3 = std::min(c + 3, d - 1);
        p0 = std::max(c, 0);
    }
    const double t2 = t * t, t3 = t2 * t;
    // These are the Catmull-Rom weights doubled, and the 0.5 below halves them. At t = 0 they are
    // 0, 2, 0, 0 and at t = 1 they are 0, 0, 2, 0, so each span starts and ends on a node.
    const double w0 = -t + 2 * t2 - t3, w1 = 2 - 5 * t2 + 3 * t3, w2 = t + 4 * t2 - 3 * t3, w3 = -t2 + t3;
    const TDoublePoint a = N(p0), b = N(p1), c2 = N(p2), e = N(p3);
    return TDoublePoint{0.5 * (w0 * a.X + w1 * b.X + w2 * c2.X + w3 * e.X),
                        0.5 * (w0 * a.Y + w1 * b.Y + w2 * c2.Y + w3 * e.Y)};
}

} // namespace

// Any type value past otNone reads the otNone row.
const TObjectKind& ObjectKind(TObjectType T) { return kKinds[T <= otNone ? T : otNone]; }

// ---------------------------------------------------------------------------
// Object

TZMarkerObject::TZMarkerObject(TZMarkerObjectCollection* Collection) : FCollection(Collection)
{
    // With a layer the object starts without an own style and follows the layer. Without one, it
    // snapshots the defaults at once into its own style.
    FOwner = Collection ? Collection->Owner() : nullptr;
    if (FOwner)
        Group = FOwner->NextGroup();
    else {
        EnsureOwnStyle();
        Group = FreeGroupCounter()++;
    }
}

// Unregistering here keeps the shared timer from ever reaching a destroyed object.
TZMarkerObject::~TZMarkerObject() { UnregisterMarchingAnts(this); }

// Group and FIndex are not copied, so the copy stays in its own group. The anchors are set after
// the angle: SetAngle recomputes the group's anchor, and the source's anchor must then replace it
// on this object.
void TZMarkerObject::Assign(const TZMarkerObject& Source)
{
    if (&Source == this)
        return;
    OType = Source.OType;
    FNodes = Source.FNodes;
    SetColor(Source.Color());
    SetPenWidth(Source.PenWidth());
    SetPenStyle(Source.PenStyle());
    SetBrushColor(Source.BrushColor());
    SetBrushStyle(Source.BrushStyle());
    SetAngle(Source.Angle());
    SetAnchorX(Source.AnchorX());
    SetAnchorY(Source.AnchorY());
    SetSmooth(Source.Smooth());
    SetMarchingAnts(Source.MarchingAnts());
    SetShowNodes(Source.ShowNodes());
    SetShowNumber(Source.ShowNumber());
    SetMarkerStyle(Source.MarkerStyle());
    SetMarkerSize(Source.MarkerSize());
    SetArrowStyle(Source.ArrowStyle());
}

// ---- Style

void TZMarkerObject::EnsureOwnStyle()
{
    // The snapshot copies the current effective values, so giving an object its own style does not
    // change how it looks. From then on it no longer follows later layer changes to any field.
    if (FStyle)
        return;
    auto s = std::make_unique<TObjectStyle>();
    s->Color = Color();
    s->PenWidth = PenWidth();
    s->PenStyle = PenStyle();
    s->BrushColor = BrushColor();
    s->BrushStyle = BrushStyle();
    s->Smooth = Smooth();
    s->MarkerStyle = MarkerStyle();
    s->MarkerSize = MarkerSize();
    s->MarchingAnts = MarchingAnts();
    s->ArrowStyle = ArrowStyle();
    s->ShowNodes = ShowNodes();
    s->ShowNumber = ShowNumber();
    FStyle = std::move(s);
}

TObjectStyle& TZMarkerObject::OwnStyle()
{
    EnsureOwnStyle();
    return *FStyle;
}

// Writes only a value that differs from the effective one. Setting a value equal to the layer's
// therefore leaves an object without an own style still following the layer.
template <typename T, typename G> void TZMarkerObject::StoreStyle(T Value, T Current, G TObjectStyle::*Field)
{
    if (Value != Current)
        OwnStyle().*Field = Value;
}

TColor TZMarkerObject::Color() const
{
    // Own style first, then the layer's pen, then the fixed default colour. The other getters
    // below chain the same way.
    return FStyle ? FStyle->Color : FOwner ? FOwner->Pen().Color : DefaultMarkerColor;
}
void TZMarkerObject::SetColor(TColor Value) { StoreStyle(Value, Color(), &TObjectStyle::Color); }

int32_t TZMarkerObject::PenWidth() const { return FStyle ? FStyle->PenWidth : FOwner ? FOwner->Pen().Width : 1; }
void TZMarkerObject::SetPenWidth(int32_t Value) { StoreStyle(Value, PenWidth(), &TObjectStyle::PenWidth); }

platform::TPenStyle TZMarkerObject::PenStyle() const
{
    return FStyle ? FStyle->PenStyle : FOwner ? FOwner->Pen().Style : platform::psSolid;
}
void TZMarkerObject::SetPenStyle(platform::TPenStyle Value) { StoreStyle(Value, PenStyle(), &TObjectStyle::PenStyle); }

TColor TZMarkerObject::BrushColor() const { return FStyle ? FStyle->BrushColor : FOwner ? FOwner->Brush().Color : 0; }
void TZMarkerObject::SetBrushColor(TColor Value) { StoreStyle(Value, BrushColor(), &TObjectStyle::BrushColor); }

platform::TBrushStyle TZMarkerObject::BrushStyle() const
{
    return FStyle ? FStyle->BrushStyle : FOwner ? FOwner->Brush().Style : platform::bsClear;
}
void TZMarkerObject::SetBrushStyle(platform::TBrushStyle Value)
{
    StoreStyle(Value, BrushStyle(), &TObjectStyle::BrushStyle);
}

int32_t TZMarkerObject::Smooth() const { return FStyle ? FStyle->Smooth : FOwner ? FOwner->Smooth() : 1; }
void TZMarkerObject::SetSmooth(int32_t Value)
{
    // Values above MaxSmooth are cut to it; smaller values, 0 and negatives included, pass. Values
    // below 2 turn smoothing off in OutlineCount.
    StoreStyle(std::min(Value, MaxSmooth), Smooth(), &TObjectStyle::Smooth);
}

TMarkerStyle TZMarkerObject::MarkerStyle() const
{
    return FStyle ? FStyle->MarkerStyle : FOwner ? FOwner->MarkerStyle() : msCross;
}
void TZMarkerObject::SetMarkerStyle(TMarkerStyle Value)
{
    StoreStyle(Value, MarkerStyle(), &TObjectStyle::MarkerStyle);
}

int32_t TZMarkerObject::MarkerSize() const { return FStyle ? FStyle->MarkerSize : FOwner ? FOwner->Size() : 7; }
void TZMarkerObject::SetMarkerSize(int32_t Value) { StoreStyle(Value, MarkerSize(), &TObjectStyle::MarkerSize); }

bool TZMarkerObject::MarchingAnts() const
{
    return FStyle ? FStyle->MarchingAnts : FOwner ? FOwner->MarchingAnts() : false;
}
void TZMarkerObject::SetMarchingAnts(bool Value)
{
    // Registration follows Value even when StoreStyle writes nothing because the layer already
    // gives that value.
    if (Value)
        RegisterMarchingAnts(this);
    else
        UnregisterMarchingAnts(this);
    StoreStyle(Value, MarchingAnts(), &TObjectStyle::MarchingAnts);
}

TArrowStyle TZMarkerObject::ArrowStyle() const
{
    return FStyle ? FStyle->ArrowStyle : FOwner ? FOwner->ArrowStyle() : TArrowStyle(0);
}
void TZMarkerObject::SetArrowStyle(TArrowStyle Value) { StoreStyle(Value, ArrowStyle(), &TObjectStyle::ArrowStyle); }

bool TZMarkerObject::ShowNodes() const
{
    return FStyle ? FStyle->ShowNodes : FOwner ? FOwner->HasMLState(mlsShowNodes) : true;
}
void TZMarkerObject::SetShowNodes(bool Value) { StoreStyle(Value, ShowNodes(), &TObjectStyle::ShowNodes); }

bool TZMarkerObject::ShowNumber() const
{
    return FStyle ? FStyle->ShowNumber : FOwner ? FOwner->HasMLState(mlsShowNumbers) : true;
}
void TZMarkerObject::SetShowNumber(bool Value) { StoreStyle(Value, ShowNumber(), &TObjectStyle::ShowNumber); }

void TZMarkerObject::SetAngle(float Value)
{
    // An angle that is not a number would turn every node into one.
    if (Value == Angle() || !std::isfinite(Value))
        return;
    TObjectStyle& s = OwnStyle();
    s.Angle = Value;
    // Degrees to radians; cos and sin are cached for RotatePoint. Example: 90 gives about 0 and 1.
    const float radians = float(double(Value) * 3.1415926 / 180.0);
    s.Cos = std::cos(radians);
    s.Sin = std::sin(radians);
    // A new angle moves the anchor of every object in the group to the mean of the group's nodes.
    if (NodeCount() >= 1)
        UpdateGroupAnchor();
}

void TZMarkerObject::SetAnchorX(float Value)
{
    // Without an own style the anchor is dropped. RotatePoint then leaves points unturned, so no
    // anchor is needed.
    if (FStyle)
        FStyle->AnchorX = Value;
}

void TZMarkerObject::SetAnchorY(float Value)
{
    if (FStyle)
        FStyle->AnchorY = Value;
}

// ---- Nodes

void TZMarkerObject::AddNode(int32_t Index, double X, double Y)
{
    // A non-finite coordinate, or an insert position past the end, adds nothing and sends no
    // events. Index -1 or below appends, and the events then report -1.
    if (!std::isfinite(X) || !std::isfinite(Y) || Index > NodeCount())
        return;
    const TMarkerAction action = Index >= 0 ? maInsert : maAdd;
    const int32_t reported = Index >= 0 ? Index : -1;
    if (FCollection)
        FCollection->NotifyMarker(true, action, reported, FIndex);
    if (Index < 0)
        FNodes.push_back(TZMarker{X, Y});
    else if (Index <= NodeCount()) // an event may have changed the nodes
        FNodes.insert(FNodes.begin() + Index, TZMarker{X, Y});
    if (FCollection)
        FCollection->NotifyMarker(false, action, reported, FIndex);
}

void TZMarkerObject::DeleteNode(int32_t Index)
{
    if (Index < 0 || Index >= NodeCount())
        return;
    if (FCollection)
        FCollection->NotifyMarker(true, maDelete, Index, FIndex);
    // Checked again after the before-event, whose handler may have removed nodes.
    if (Index < NodeCount())
        FNodes.erase(FNodes.begin() + Index);
    if (FCollection)
        FCollection->NotifyMarker(false, maDelete, Index, FIndex);
}

// Dir 1 turns a stored point into its shown place and Dir -1 turns it back. Example: angle 90,
// anchor (0, 0), P = (1, 0) and Dir 1 give (0, -1); Dir -1 on (0, -1) gives (1, 0) again.
TDoublePoint TZMarkerObject::RotatePoint(TDoublePoint P, int Dir) const
{
    if (!FStyle || FStyle->Angle == 0)
        return P;
    const double ax = FStyle->AnchorX, ay = FStyle->AnchorY, c = FStyle->Cos, s = FStyle->Sin;
    const double dx = P.X - ax, dy = P.Y - ay;
    return TDoublePoint{ax + dx * c + Dir * dy * s, ay - Dir * dx * s + dy * c};
}

TDoublePoint TZMarkerObject::GetNode(int32_t I) const
{
    // Out-of-range indices answer (-1, -1).
    if (I < 0 || I >= NodeCount())
        return TDoublePoint{-1, -1};
    return RotatePoint(TDoublePoint{FNodes[size_t(I)].X, FNodes[size_t(I)].Y}, 1);
}

void TZMarkerObject::SetNode(int32_t I, const TDoublePoint& P)
{
    if (I < 0 || I >= NodeCount() || !std::isfinite(P.X) || !std::isfinite(P.Y))
        return;
    // Stored un-turned, so GetNode(I) afterwards returns P.
    const TDoublePoint q = RotatePoint(P, -1);
    FNodes[size_t(I)] = TZMarker{q.X, q.Y};
}

TDoublePoint TZMarkerObject::GetRectCorner(int32_t K) const
{
    // Corners run from node 0 through (b.X, a.Y), node 1 and (a.X, b.Y), built from the un-turned
    // nodes and then turned. Any K outside 1 to 3, including the rectangle's fifth outline point
    // 4, gives corner 0 and closes the outline.
    if (NodeCount() != 2)
        return TDoublePoint{-1, -1};
    const TZMarker &a = FNodes[0], &b = FNodes[1];
    TDoublePoint p;
    switch (K) {
    case 1: p = {b.X, a.Y}; break;
    case 2: p = {b.X, b.Y}; break;
    case 3: p = {a.X, b.Y}; break;
    default: p = {a.X, a.Y}; break;
    }
    return RotatePoint(p, 1);
}

void TZMarkerObject::UpdateGroupAnchor()
{
    if (!FCollection)
        return;
    // The anchor is the float mean of the stored, un-turned nodes of every object in the group. An
    // object without an own style ignores the new anchor.
    float sx = 0, sy = 0;
    int64_t n = 0;
    for (const auto& o : FCollection->FItems)
        if (o->Group == Group)
            for (const TZMarker& m : o->FNodes) {
                sx += float(m.X);
                sy += float(m.Y);
                ++n;
            }
    if (n == 0)
        return;
    const float ax = sx / float(n), ay = sy / float(n);
    for (const auto& o : FCollection->FItems)
        if (o->Group == Group) {
            o->SetAnchorX(ax);
            o->SetAnchorY(ay);
        }
}

// ---- Outline

int32_t TZMarkerObject::OutlineCount() const
{
    const int64_t n = NodeCount();
    if (n == 0)
        return 0;
    // With two nodes, a rectangle, circle or ellipse gets its own outline count and ignores
    // Smooth. A circle gets 2 points per unit of radius and an ellipse 1 per unit of node
    // distance, each held at MaxCurvePoints.
    if (n == 2) {
        if (OType == otRect)
            return 5;
        if (OType == otCircle)
            return 2 * CurveSteps(Distance(GetNode(0), GetNode(1)), MaxCurvePoints / 2);
        if (IsEllipse(OType))
            return CurveSteps(Distance(TDoublePoint{FNodes[0].X, FNodes[0].Y}, TDoublePoint{FNodes[1].X, FNodes[1].Y}),
                              MaxCurvePoints);
    }
    const int64_t s = Smooth();
    if (s < 2 || n < 3)
        return Sat32(n);
    // Example with 4 nodes and Smooth 3: an open line gives (4 - 1) * 3 + 1 = 10 points, and a
    // polygon gives 4 * 3 = 12. Sat32 catches a product beyond int32.
    return Sat32(ObjectKind(OType).PathClosed ? n * s : (n - 1) * s + 1);
}

TDoublePoint TZMarkerObject::OutlinePoint(int32_t I) const
{
    const int32_t count = OutlineCount();
    if (count <= 0 || I < 0 || I >= count)
        return TDoublePoint{-1, -1};
    const int32_t d = NodeCount();
    if (d == 2) {
        if (OType == otRect)
            return GetRectCorner(I);
        if (OType == otCircle) {
            const TDoublePoint c = GetNode(0);
            const double r = Distance(c, GetNode(1));
            // count / 2 is the whole number of steps per half turn. Example: centre (10, 10),
            // radius 5, count 10, I = 5 gives angle pi and the point (5, 10). The centre and
            // radius are already turned, so the circle needs no further turning.
            const double a = double(I) / (count / 2) * std::numbers::pi;
            return TDoublePoint{c.X + r * std::cos(a), c.Y + r * std::sin(a)};
        }
        if (IsEllipse(OType)) {
            // The ellipse is laid out on the axes of the box of its un-turned nodes and then
            // turned as a whole.
            const TZMarker &p = FNodes[0], &q = FNodes[1];
            const double a = double(I) / count * 2 * std::numbers::pi;
            return RotatePoint(TDoublePoint{std::abs(p.X - q.X) / 2 * std::cos(a) + (p.X + q.X) / 2,
                                            std::abs(p.Y - q.Y) / 2 * std::sin(a) + (p.Y + q.Y) / 2},
                               1);
        }
    }
    if (count == d)
        return GetNode(I);
    return SplinePoint([this](int32_t k) { return GetNode(k); }, d, Smooth(), ObjectKind(OType).PathClosed, I);
}

void TZMarkerObject::GetOutline(std::vector<TDoublePoint>& Points) const
{
    const int32_t count = OutlineCount();
    Points.resize(size_t(std::max(count, 0)));
    if (count <= 0)
        return;
    const int32_t d = NodeCount();
    // The same cases OutlinePoint tells apart: only a smoothed line or polygon takes the spline
    // path.
    const bool smoothed = count != d && (d != 2 || (OType != otRect && OType != otCircle && !IsEllipse(OType)));
    if (!smoothed) {
        for (int32_t i = 0; i < count; ++i)
            Points[size_t(i)] = OutlinePoint(i);
        return;
    }
    // The nodes are turned once, not four times per point.
    std::vector<TDoublePoint> nodes(static_cast<size_t>(d));
    for (int32_t k = 0; k < d; ++k)
        nodes[size_t(k)] = GetNode(k);
    const auto at = [&nodes](int32_t k) { return nodes[size_t(k)]; };
    const int32_t s = Smooth();
    const bool closed = ObjectKind(OType).PathClosed;
    for (int32_t i = 0; i < count; ++i)
        Points[size_t(i)] = SplinePoint(at, d, s, closed, i);
}

bool TZMarkerObject::OutlineBox(double& X1, double& Y1, double& X2, double& Y2) const
{
    const int32_t count = OutlineCount(), d = NodeCount();
    if (count <= 0)
        return false;
    // The box starts inverted at plus and minus infinity, so the first point taken sets it.
    X1 = Y1 = std::numeric_limits<double>::infinity();
    X2 = Y2 = -X1;
    auto take = [&](const TDoublePoint& p) {
        X1 = std::min(X1, p.X), X2 = std::max(X2, p.X), Y1 = std::min(Y1, p.Y), Y2 = std::max(Y2, p.Y);
    };
    // A circle's box is its centre plus and minus the radius on both axes, whatever the angle.
    if (d == 2 && OType == otCircle) {
        const TDoublePoint c = GetNode(0);
        const double r = Distance(c, GetNode(1));
        take({c.X - r, c.Y - r});
        take({c.X + r, c.Y + r});
        return true;
    }
    if (d == 2 && (OType == otRect || IsEllipse(OType))) {
        for (int32_t k = 0; k < 4; ++k) // an ellipse lies in its (turned) box
            take(GetRectCorner(k));
        return true;
    }
    for (int32_t k = 0; k < d; ++k)
        take(GetNode(k));
    if (count != d) {
        // A Catmull-Rom point weighs four nodes by weights of sum 1 whose
        // absolute values add up to less than 1.3: it stays within the node
        // box grown by 15 % of its size on every side.
        const double m = 0.16 * std::max(X2 - X1, Y2 - Y1);
        // The growth uses 0.16 of the larger side, a little above the 15 % the bound needs.
        X1 -= m, Y1 -= m, X2 += m, Y2 += m;
    }
    return true;
}

void TZMarkerObject::MarkerExtent(int32_t& SX1, int32_t& SY1, int32_t& SX2, int32_t& SY2) const
{
    // The default extent is half the marker size on each side. An owner-drawn marker's layer may
    // replace it through OnMeasureMarker.
    const int32_t h = MarkerSize() / 2;
    SX1 = SY1 = -h;
    SX2 = SY2 = h;
    if (FOwner && MarkerStyle() == msOwnerDraw && FOwner->OnMeasureMarker)
        FOwner->OnMeasureMarker(FOwner, FIndex, SX1, SY1, SX2, SY2);
}

int32_t TZMarkerObject::NumberExtentX(IZCanvasSupport* IZC, int32_t& Height) const
{
    Height = 0;
    TCanvas* canvas = IZC ? IZC->GetCanvas() : nullptr;
    if (!canvas)
        return 0;
    // The number shown is FIndex + 1, so the first object reads 1.
    const platform::TCanvasPoint e = canvas->TextExtent(std::to_string(int64_t(FIndex) + 1));
    Height = e.Y;
    return e.X;
}

// ---- Hit tests and bounds

bool TZMarkerObject::HitTest(IZCanvasSupport* IZC, bool Inside, double X, double Y, TObjectHit& Hit) const
{
    Hit.NodeIndex = -1;
    Hit.SegmentIndex = -1;
    Hit.Position = 0;
    Hit.Inside = false;
    const TObjectKind& kind = ObjectKind(OType);
    // The inside test runs only when Inside is asked for and the type's outline is closed, and it
    // takes priority over nodes and edges.
    if (Inside && kind.OutlineClosed && ContainsPoint(X, Y)) {
        Hit.Inside = true;
        return true;
    }
    if (!IZC)
        return false;
    const double vx = IZC->ImageToViewX(X), vy = IZC->ImageToViewY(Y);
    int32_t sx1, sy1, sx2, sy2;
    MarkerExtent(sx1, sy1, sx2, sy2);
    const int32_t d = NodeCount();
    int32_t numberW = 0, numberH = 0;
    const bool number = d > 0 && ShowNumber();
    if (number)
        numberW = NumberExtentX(IZC, numberH);
    // Every node box lies in the box of the nodes grown by the marker extent
    // (and the number): a point outside it hits no node.
    bool nearNodes = false;
    if (d > 0) {
        double x1 = std::numeric_limits<double>::infinity(), y1 = x1, x2 = -x1, y2 = -x1;
        for (int32_t i = 0; i < d; ++i) {
            const TDoublePoint p = GetNode(i);
            x1 = std::min(x1, p.X), x2 = std::max(x2, p.X), y1 = std::min(y1, p.Y), y2 = std::max(y2, p.Y);
        }
        int64_t l = Pix(IZC->ImageToViewX(x1)), r = Pix(IZC->ImageToViewX(x2));
        int64_t t = Pix(IZC->ImageToViewY(y1)), b = Pix(IZC->ImageToViewY(y2));
        if (l > r)
            std::swap(l, r);
        if (t > b)
            std::swap(t, b);
        const int64_t growX = number ? int64_t(numberW) + 1 : 0, growY = number ? int64_t(numberH) + 1 : 0;
        nearNodes = vx >= double(l + sx1) && vx <= double(r + sx2 + 1 + growX) && vy >= double(t + sy1) &&
                    vy <= double(b + sy2 + 1 + growY);
    }
    for (int32_t i = 0; nearNodes && i < d; ++i) {
        const TDoublePoint p = GetNode(i);
        const int64_t nx = Pix(IZC->ImageToViewX(p.X)), ny = Pix(IZC->ImageToViewY(p.Y));
        int64_t right = nx + sx2 + 1, bottom = ny + sy2 + 1;
        if (i == 0 && number) {
            right += numberW + 1;
            bottom += numberH + 1;
        }
        if (vx >= double(nx + sx1) && vx <= double(right) && vy >= double(ny + sy1) && vy <= double(bottom)) {
            Hit.NodeIndex = i;
            return true;
        }
    }
    // Only types with a free node count, lines and polygons, get edge hits. Fixed-count types are
    // hit only inside or on a node, and so is any object with fewer than 2 nodes.
    if (kind.NodesRequired >= 1 || d <= 1)
        return false;
    // Integer halving: a pen of width 5 gives a tolerance of 2 + 3 = 5 view pixels.
    const double tol = PenWidth() / 2 + 3;
    // Whether the point lies within the tolerance of segment a-b (view
    // coordinates); u is where along it.
    auto onSegment = [&](const TDoublePoint& a, const TDoublePoint& b, double& u) {
        // The distance from the point to the segment's line is the cross product divided by the
        // length, and u is the projection along the segment. Example: a = (0, 0), b = (10, 0),
        // point (4, 2), tol 3 gives distance 2 and u = 0.4, a hit. A segment of zero or infinite
        // length never hits.
        const double ex = b.X - a.X, ey = b.Y - a.Y;
        const double l2 = ex * ex + ey * ey;
        if (!(l2 > 0) || !std::isfinite(l2))
            return false;
        const double l = std::sqrt(l2);
        if (!(std::abs((vx - a.X) * ey - (vy - a.Y) * ex) / l < tol))
            return false;
        u = ((vx - a.X) * ex + (vy - a.Y) * ey) / l2;
        return u >= 0 && u <= 1;
    };
    auto toView = [IZC](const TDoublePoint& p) { return TDoublePoint{IZC->ImageToViewX(p.X), IZC->ImageToViewY(p.Y)}; };
    // Far from the outline's box no edge can be within the tolerance.
    double bx1, by1, bx2, by2;
    if (!OutlineBox(bx1, by1, bx2, by2))
        return false;
    {
        double l = IZC->ImageToViewX(bx1), r = IZC->ImageToViewX(bx2), t = IZC->ImageToViewY(by1),
               b = IZC->ImageToViewY(by2);
        if (l > r)
            std::swap(l, r);
        if (t > b)
            std::swap(t, b);
        if (vx < l - tol || vx > r + tol || vy < t - tol || vy > b + tol)
            return false;
    }
    const bool closed = kind.PathClosed;
    const int32_t s = Smooth();
    double u = 0;
    if (s > 1 && d > 2) {
        std::vector<TDoublePoint> outline;
        GetOutline(outline);
        const int64_t count = int64_t(outline.size());
        for (auto& p : outline)
            p = toView(p);
        for (int32_t i = 0; i < d; ++i) {
            if (i == d - 1 && !closed)
                break;
            // Outline points i * s to (i + 1) * s - 1 form node span i. In an open path the last
            // point starts no segment; in a closed one it joins back to point 0.
            for (int64_t k = int64_t(i) * s; k < int64_t(i + 1) * s && k < count; ++k) {
                int64_t next = k + 1;
                if (next == count) {
                    if (!closed)
                        continue;
                    next = 0;
                }
                if (onSegment(outline[size_t(k)], outline[size_t(next)], u)) {
                    Hit.Position = float(u);
                    // NodeIndex names the node that starts the hit span. In a closed spline span i
                    // begins at node i + 1, wrapped to 0 at the end. SegmentIndex is the outline
                    // segment and Position the fraction along it.
                    Hit.NodeIndex = closed ? (i + 1 == d ? 0 : i + 1) : i;
                    Hit.SegmentIndex = int32_t(k);
                    return true;
                }
            }
        }
        return false;
    }
    for (int32_t i = 0; i < d; ++i) {
        if (i == d - 1 && !closed)
            break;
        // Unsmoothed edges run from node i to node i + 1, and the last edge closes back to node 0
        // only when the path is closed. SegmentIndex stays -1 here.
        const TDoublePoint a = toView(GetNode(i)), b = toView(GetNode(i + 1 == d ? 0 : i + 1));
        if (onSegment(a, b, u)) {
            Hit.Position = float(u);
            Hit.NodeIndex = i;
            return true;
        }
    }
    return false;
}

bool TZMarkerObject::ContainsPoint(double X, double Y) const
{
    double x1, y1, x2, y2;
    if (!OutlineBox(x1, y1, x2, y2) || X < x1 || X > x2 || Y < y1 || Y > y2)
        return false;
    std::vector<TDoublePoint> outline;
    GetOutline(outline);
    const size_t n = outline.size();
    if (n == 0)
        return false;
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const TDoublePoint& p = outline[i];
        const TDoublePoint& q = outline[i == 0 ? n - 1 : i - 1];
        const double ax = p.X - X, ay = p.Y - Y, bx = q.X - X, by = q.Y - Y;
        const double dd = std::hypot(ax, ay) * std::hypot(bx, by);
        // A point on, or within rounding of, an outline vertex counts as inside.
        if (dd < 1e-5)
            return true;
        // s and c are the sine and cosine of the angle between the vectors to two neighbouring
        // outline points. The atan with quadrant correction gives that angle in the range minus pi
        // to pi.
        const double s = (ax * by - bx * ay) / dd, c = (ax * bx + ay * by) / dd;
        double a;
        if (c == 0)
            a = s >= 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
        else {
            a = std::atan(s / c);
            if (c < 0)
                a += s >= 0 ? std::numbers::pi : -std::numbers::pi;
        }
        sum += a;
    }
    // The turns add up to about plus or minus 2 pi around a point inside and about 0 outside. Any
    // sum of at least pi / 100 therefore counts as inside.
    return std::abs(sum) >= std::numbers::pi / 100;
}

void TZMarkerObject::GetBoundsRect(IZCanvasSupport* IZC, TRect& R) const
{
    if (!IZC) {
        R = TRect{};
        return;
    }
    auto vx = [IZC](double x) { return int64_t(Pix(IZC->ImageToViewX(x))); };
    auto vy = [IZC](double y) { return int64_t(Pix(IZC->ImageToViewY(y))); };
    // The box starts inverted in the int32 range, so the first point taken sets it.
    int64_t l = std::numeric_limits<int32_t>::max(), t = l, r = std::numeric_limits<int32_t>::min(), b = r;
    auto take = [&](const TDoublePoint& p) {
        const int64_t x = vx(p.X), y = vy(p.Y);
        l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
    };
    const int32_t d = NodeCount();
    if (d == 2 && OType == otCircle) {
        const TDoublePoint c = GetNode(0);
        const double rad = Distance(c, GetNode(1));
        take(TDoublePoint{c.X - rad, c.Y - rad});
        take(TDoublePoint{c.X + rad, c.Y + rad});
    } else if (d == 2 && IsEllipse(OType) && Angle() == 0) {
        take(GetNode(0));
        take(GetNode(1));
    } else {
        std::vector<TDoublePoint> outline;
        GetOutline(outline);
        for (const TDoublePoint& p : outline)
            take(p);
        if (d == 2 && IsEllipse(OType)) {
            take(GetNode(0));
            take(GetNode(1));
        }
    }
    // With no outline points the box collapses to the origin before it is grown.
    if (l > r) // nothing to bound
        l = r = t = b = 0;
    int32_t sx1, sy1, sx2, sy2;
    MarkerExtent(sx1, sy1, sx2, sy2);
    // Grown in view pixels by the marker extent, one more pixel on the left and top and two on the
    // right and bottom, then by the number's text. The result is mapped back to image units and
    // widened by 2 there.
    l += sx1 - 1, t += sy1 - 1, r += int64_t(sx2) + 2, b += int64_t(sy2) + 2;
    if (ShowNumber()) {
        int32_t h;
        r += NumberExtentX(IZC, h) + 1;
        b += h + 1;
    }
    int32_t x1 = Pix(IZC->ViewToImageX(double(l))), x2 = Pix(IZC->ViewToImageX(double(r)));
    int32_t y1 = Pix(IZC->ViewToImageY(double(t))), y2 = Pix(IZC->ViewToImageY(double(b)));
    // A flipped view can map left past right, so the corners are put back in order.
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    R = TRect{x1 - 2, y1 - 2, x2 + 2, y2 + 2};
}

void TZMarkerObject::GetGroupBounds(double& MinX, double& MinY, double& MaxX, double& MaxY, bool WithMarkers) const
{
    // An outline with no points leaves min above max at plus and minus 1e10.
    MinX = MinY = 1e10;
    MaxX = MaxY = -1e10;
    auto take = [&](double x, double y) {
        MinX = std::min(MinX, x), MaxX = std::max(MaxX, x), MinY = std::min(MinY, y), MaxY = std::max(MaxY, y);
    };
    std::vector<TDoublePoint> outline;
    auto visit = [&](const TZMarkerObject& o) {
        o.GetOutline(outline);
        for (const TDoublePoint& p : outline)
            take(p.X, p.Y);
        if (WithMarkers && o.ShowNodes()) {
            // Half the marker size, in integer division, is added around each node of every object
            // that shows its nodes.
            const double h = o.MarkerSize() / 2;
            for (int32_t i = 0; i < o.NodeCount(); ++i) {
                const TDoublePoint p = o.GetNode(i);
                take(p.X - h, p.Y - h);
                take(p.X + h, p.Y + h);
            }
        }
    };
    // A free object has no group to walk, so it bounds only itself.
    if (!FCollection) {
        visit(*this);
        return;
    }
    for (const auto& o : FCollection->FItems)
        if (o->Group == Group)
            visit(*o);
}

void TZMarkerObject::GetIntBounds(TRect& R) const
{
    double x1, y1, x2, y2;
    GetGroupBounds(x1, y1, x2, y2, false);
    auto cut = [](double v) {
        // Truncated toward zero and clamped to int32. An empty group therefore gives left and top
        // at the int32 maximum and right and bottom at the minimum.
        return int32_t(std::clamp(std::trunc(v), double(std::numeric_limits<int32_t>::min()),
                                  double(std::numeric_limits<int32_t>::max())));
    };
    R = TRect{cut(x1), cut(y1), cut(x2), cut(y2)};
}

// ---- Painting

void TZMarkerObject::DrawNodeMarker(IZCanvasSupport* IZC, int32_t X, int32_t Y)
{
    TCanvas* c = IZC ? IZC->GetCanvas() : nullptr;
    if (!c)
        return;
    // Beyond this a marker covers any canvas; within it the corners stay in range.
    const int64_t h = std::clamp<int64_t>(MarkerSize() / 2, -(1 << 28), 1 << 28);
    const int32_t l = Sat32(X - h), r = Sat32(X + h), t = Sat32(Y - h), b = Sat32(Y + h);
    // The right and bottom ends reach one pixel further so the canvas draws lines and ellipses up
    // to the marker's far edge. The second diagonal runs from (r, t) to one pixel left of the box.
    const int32_t r1 = Sat32(X + h + 1), b1 = Sat32(Y + h + 1), l1 = Sat32(X - h - 1);
    auto line = [c](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        c->MoveTo(x1, y1);
        c->LineTo(x2, y2);
    };
    auto cross = [&] {
        line(l, Y, r1, Y);
        line(X, t, X, b1);
    };
    auto diagonal = [&] {
        line(l, t, r1, b1);
        line(r, t, l1, b1);
    };
    auto circle = [&] { c->Ellipse(l, t, r1, b1); };
    auto square = [&] { c->Polygon({{l, t}, {r, t}, {r, b}, {l, b}, {l, t}}); };
    switch (MarkerStyle()) {
    case msCross: cross(); break;
    case msDiagCross: diagonal(); break;
    case msCircle:
        circle();
        // The circle and square styles also set the centre pixel in the pen colour.
        c->SetPixel(X, Y, c->Pen.Color);
        break;
    case msCircleCross:
        cross();
        circle();
        break;
    case msCircleDiagCross:
        diagonal();
        circle();
        break;
    case msRect:
        square();
        c->SetPixel(X, Y, c->Pen.Color);
        break;
    case msRectCross:
        cross();
        square();
        break;
    case msRectDiagCross:
        diagonal();
        square();
        break;
    case msOwnerDraw:
        if (FOwner && FOwner->OnDrawMarker)
            FOwner->OnDrawMarker(this, X, Y, c);
        break;
    }
}

void TZMarkerObject::DrawArrows(IZCanvasSupport* IZC, const TDoublePoint& A0, const TDoublePoint& A1,
                                const TDoublePoint& B1, const TDoublePoint& B2)
{
    TCanvas* c = IZC ? IZC->GetCanvas() : nullptr;
    if (!c)
        return;
    const double h = std::clamp(MarkerSize() / 2, -(1 << 28), 1 << 28);
    const TArrowStyle style = ArrowStyle();
    // The arrow offsets of the pair P-Q in client pixels; false when the pair
    // is too short (or of no length at all, whatever the marker size).
    auto pair = [&](const TDoublePoint& P, const TDoublePoint& Q, int64_t& px, int64_t& py, int64_t& qx,
                    int64_t& qy, int64_t& a, int64_t& b) {
        // Both ends are taken in client pixels. (a, b) is the direction from P to Q scaled to the
        // arrow length h. Example: P = (0, 0), Q = (20, 0) and h = 5 give a = 5 and b = 0.
        px = Pix(IZC->ImageToClientX(P.X)), py = Pix(IZC->ImageToClientY(P.Y));
        qx = Pix(IZC->ImageToClientX(Q.X)), qy = Pix(IZC->ImageToClientY(Q.Y));
        const double dx = double(qx - px), dy = double(qy - py);
        const double l = std::sqrt(dx * dx + dy * dy);
        if (l == 0 || !(h < l))
            return false;
        a = platform::Round(h * dx / l), b = platform::Round(h * dy / l);
        return true;
    };
    auto pt = [](int64_t x, int64_t y) { return platform::TCanvasPoint{Sat32(x), Sat32(y)}; };
    int64_t px, py, qx, qy, a, b;
    if ((style & (aStartArrow | aStartSide)) && pair(A0, A1, px, py, qx, qy, a, b)) {
        // The two side points are (a, b) turned by 45 degrees each way. With a = 5 and b = 0 the
        // start arrow is (0, 0), (5, -5), (5, 5): its tip at P opens toward Q. The side bar runs
        // across P along (-b, a).
        const int64_t cc = a - b, dd = a + b;
        if (style & aStartArrow)
            c->Polygon({pt(px, py), pt(px + dd, py - cc), pt(px + cc, py + dd)});
        if (style & aStartSide)
            c->Polyline({pt(px - b, py + a), pt(px + b, py - a)});
    }
    if ((style & (aEndArrow | aEndSide)) && pair(B1, B2, px, py, qx, qy, a, b)) {
        const int64_t cc = a - b, dd = a + b;
        // The end arrow points the other way: its tip at Q opens back toward the second-last
        // point.
        if (style & aEndArrow)
            c->Polygon({pt(qx, qy), pt(qx - cc, qy - dd), pt(qx - dd, qy + cc)});
        if (style & aEndSide)
            c->Polyline({pt(qx - b, qy + a), pt(qx + b, qy - a)});
    }
}

void TZMarkerObject::PaintObject(IZCanvasSupport* IZC)
{
    TCanvas* c = IZC ? IZC->GetCanvas() : nullptr;
    if (!c)
        return;
    TColor colour = Color();
    if (FOwner) {
        // The shadow colour wins. Otherwise the active colour marks the layer's current object,
        // but only inside the layer's own collection.
        if (FOwner->ShadowPass())
            colour = FOwner->ShadowColor();
        else if (FOwner->CurrentObject() == FIndex && FCollection == FOwner->Objects())
            colour = FOwner->ActiveColor();
    }
    c->Pen.Color = colour;
    c->Pen.Width = PenWidth();
    c->Pen.Style = PenStyle();
    c->Brush.Color = BrushColor();
    c->Brush.Style = BrushStyle();
    std::vector<TDoublePoint> outline;
    GetOutline(outline);
    const int32_t n = int32_t(outline.size());
    const TObjectKind& kind = ObjectKind(OType);
    auto client = [IZC](const TDoublePoint& p) {
        return platform::TCanvasPoint{Pix(IZC->ImageToClientX(p.X)), Pix(IZC->ImageToClientY(p.Y))};
    };
    if (OType != otPoint) {
        if (MarchingAnts()) {
            const uint32_t rgb = platform::ColorToRGB(colour);
            // Each paint starts the dash pattern from the shared phase, so the dashes shift only
            // when MarchingAntsTick changes the phase.
            AntsBit() = AntsPhase();
            const platform::TLineDDAProc walk = [IZC, rgb](int32_t x, int32_t y, intptr_t) {
                MarchingAntsPixel(x, y, IZC, rgb);
            };
            for (int32_t i = 1; i < n; ++i)
                IZC->LineDDA(walk, 0, outline[size_t(i - 1)].X, outline[size_t(i - 1)].Y, outline[size_t(i)].X,
                             outline[size_t(i)].Y);
            if (kind.OutlineClosed && n > 2)
                IZC->LineDDA(walk, 0, outline[size_t(n - 1)].X, outline[size_t(n - 1)].Y, outline[0].X, outline[0].Y);
        } else if (n > 0) {
            std::vector<platform::TCanvasPoint> points(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i)
                points[size_t(i)] = client(outline[size_t(i)]);
            if (kind.OutlineClosed)
                c->Polygon(points);
            else
                c->Polyline(points);
        }
    }
    // Node markers, arrows and the number are drawn with a solid pen of width 1, whatever the
    // outline's pen.
    c->Pen.Width = 1;
    c->Pen.Style = platform::psSolid;
    const int32_t d = NodeCount();
    const bool showNodes = ShowNodes();
    auto marker = [&](int32_t i) {
        const platform::TCanvasPoint p = client(GetNode(i));
        DrawNodeMarker(IZC, p.X, p.Y);
    };
    // A type that wants a centre marker and has exactly its required nodes shows node 0 even when
    // nodes are hidden. For a circle that node is its centre.
    if (kind.CentreMarker && d == kind.NodesRequired && !showNodes)
        marker(0);
    // When arrows are drawn, the first and last nodes carry them and get no marker. The arrows
    // follow the first two and last two outline points, so on a smoothed line they point along the
    // curve.
    const bool arrows = kind.ArrowsAllowed && ArrowStyle() != 0 && n > 1;
    if (d == 1 || showNodes) {
        if (arrows)
            for (int32_t i = 1; i < d - 1; ++i)
                marker(i);
        else
            for (int32_t i = 0; i < d; ++i)
                marker(i);
    }
    if (arrows)
        DrawArrows(IZC, outline[0], outline[1], outline[size_t(n - 2)], outline[size_t(n - 1)]);
    if (d > 0 && ShowNumber()) {
        int32_t sx1, sy1, sx2, sy2;
        MarkerExtent(sx1, sy1, sx2, sy2);
        const platform::TCanvasPoint p = client(GetNode(0));
        // The number takes the pen colour, so it also turns active or shadow coloured. It sits at
        // node 0 offset by the marker extent's lower-right corner.
        c->Font.Color = c->Pen.Color;
        // Far off the canvas the text is kept where its box still fits in int.
        auto at = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, -(1 << 30), 1 << 30)); };
        c->TextOut(at(int64_t(p.X) + sx2), at(int64_t(p.Y) + sy2), std::to_string(int64_t(FIndex) + 1));
    }
}

// ---------------------------------------------------------------------------
// Collection

TZMarkerObjectCollection::TZMarkerObjectCollection(TCustomMarkerLayer* Owner) : FOwner(Owner) {}

TZMarkerObjectCollection::~TZMarkerObjectCollection() { Clear(); }

TZMarkerObject* TZMarkerObjectCollection::Items(int32_t Index) const
{
    return Index >= 0 && Index < Count() ? FItems[size_t(Index)].get() : nullptr;
}

TZMarkerObject* TZMarkerObjectCollection::Add()
{
    FItems.push_back(std::make_unique<TZMarkerObject>(this));
    // Each FIndex equals its position in FItems. Numbers, hit tests and events all rely on it, so
    // every change to the list renumbers.
    FItems.back()->FIndex = Count() - 1;
    return FItems.back().get();
}

TZMarkerObject* TZMarkerObjectCollection::Insert(int32_t Index)
{
    // Out-of-range positions are clamped, so Insert always inserts. Every object from the position
    // on is renumbered.
    Index = std::clamp(Index, 0, Count());
    FItems.insert(FItems.begin() + Index, std::make_unique<TZMarkerObject>(this));
    for (int32_t i = Index; i < Count(); ++i)
        FItems[size_t(i)]->FIndex = i;
    return FItems[size_t(Index)].get();
}

void TZMarkerObjectCollection::Delete(int32_t Index)
{
    if (Index < 0 || Index >= Count())
        return;
    // Out of the list first: the object's end may look at the collection.
    std::unique_ptr<TZMarkerObject> gone = std::move(FItems[size_t(Index)]);
    FItems.erase(FItems.begin() + Index);
    for (int32_t i = Index; i < Count(); ++i)
        FItems[size_t(i)]->FIndex = i;
    // The removed object is marked -1 and destroyed when gone leaves scope, after the list and the
    // numbers are already right.
    gone->FIndex = -1;
}

void TZMarkerObjectCollection::Clear()
{
    std::vector<std::unique_ptr<TZMarkerObject>> gone;
    // Swapped out first, so the collection is already empty while its objects are destroyed.
    gone.swap(FItems);
    gone.clear();
}

void TZMarkerObjectCollection::Assign(const TZMarkerObjectCollection& Source)
{
    if (&Source == this)
        return;
    // The copies are new objects in new groups, because TZMarkerObject::Assign does not copy
    // Group.
    Clear();
    for (const auto& o : Source.FItems)
        Add()->Assign(*o);
}

void TZMarkerObjectCollection::NotifyObject(bool Before, TObjectAction Action, int32_t Num)
{
    if (!FOwner)
        return;
    // Only the layer's current collection reports changes to the layer itself. The user events
    // also need the action's bit in ObjectActions.
    if (FOwner->Objects() == this)
        FOwner->ObjectsChanging(Before, Action, Num);
    if (Action < oaNone && (ObjectActions & ObjectActionBit(Action))) {
        const TObjectEvent& e = Before ? FOwner->OnBeforeObject : FOwner->OnObject;
        if (e)
            e(FOwner, Action, Num);
    }
}

void TZMarkerObjectCollection::NotifyMarker(bool Before, TMarkerAction Action, int32_t MarkerIndex,
                                            int32_t ObjectIndex)
{
    if (!FOwner)
        return;
    if (FOwner->Objects() == this)
        FOwner->MarkersChanging(Before, Action, MarkerIndex, ObjectIndex);
    // Filtered by the action's bit in MarkerActions. The event receives the object index before
    // the marker index, the reverse of this call.
    if (MarkerActions & (1u << Action)) {
        const TMarkerEvent& e = Before ? FOwner->OnBeforeMarker : FOwner->OnMarker;
        if (e)
            e(FOwner, Action, ObjectIndex, MarkerIndex);
    }
}

void TZMarkerObjectCollection::ApplyLayerStyle(int Kind)
{
    // Applies only when the layer's ApplyToAll is set. Kind picks the style values to push: 0
    // numbers, 1 nodes, 2 marker size, 3 smoothing, 4 marker style, 5 arrows, 6 marching ants, 7
    // brush, 8 pen. Other kinds do nothing.
    if (!FOwner || !FOwner->ApplyToAll())
        return;
    const TCustomMarkerLayer& l = *FOwner;
    for (int32_t i = 0; i < Count(); ++i) {
        TZMarkerObject& o = *FItems[size_t(i)];
        switch (Kind) {
        case 0: o.SetShowNumber(l.HasMLState(mlsShowNumbers)); break;
        case 1: o.SetShowNodes(l.HasMLState(mlsShowNodes)); break;
        case 2: o.SetMarkerSize(l.Size()); break;
        case 3: o.SetSmooth(l.Smooth()); break;
        case 4: o.SetMarkerStyle(l.MarkerStyle()); break;
        case 5: o.SetArrowStyle(l.ArrowStyle()); break;
        case 6: o.SetMarchingAnts(l.MarchingAnts()); break;
        case 7:
            o.SetBrushColor(l.Brush().Color);
            o.SetBrushStyle(l.Brush().Style);
            break;
        case 8:
            o.SetColor(l.Pen().Color);
            o.SetPenStyle(l.Pen().Style);
            o.SetPenWidth(l.Pen().Width);
            break;
        default: break;
        }
    }
}

bool TZMarkerObjectCollection::HasSelection() const
{
    return std::any_of(FItems.begin(), FItems.end(), [](const auto& o) { return o->SelectionIndex >= 0; });
}

bool SameObjectNodes(const TZMarkerObject* A, const TZMarkerObject* B)
{
    if (!A || !B)
        return !A && !B;
    if (A->NodeCount() != B->NodeCount() || A->OutlineCount() != B->OutlineCount())
        return false;
    for (int32_t i = 0; i < A->NodeCount(); ++i) {
        const TDoublePoint p = A->GetNode(i), q = B->GetNode(i);
        // The comparison is on turned positions, within 1e-5 per axis. A NaN coordinate never
        // matches.
        if (!(std::abs(p.X - q.X) <= 1e-5) || !(std::abs(p.Y - q.Y) <= 1e-5))
            return false;
    }
    return true;
}

bool SameObjects(const TZMarkerObjectCollection* C1, const TZMarkerObjectCollection* C2)
{
    // Two nulls are the same. Otherwise objects are compared in index order, so the same objects
    // in another order differ.
    if (!C1 || !C2)
        return !C1 && !C2;
    if (C1->Count() != C2->Count())
        return false;
    for (int32_t i = 0; i < C1->Count(); ++i)
        if (!SameObjectNodes(C1->Items(i), C2->Items(i)))
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// Marching ants

namespace {

// One list for the whole program. The timer exists only while the list is not empty.
struct TAnts {
    std::vector<TZMarkerObject*> list;
    std::unique_ptr<QTimer> timer;
    uint8_t phase = 0;
    uint8_t bit = 0;
};

TAnts& Ants()
{
    static TAnts a;
    return a;
}

} // namespace

uint8_t& AntsPhase() { return Ants().phase; }
uint8_t& AntsBit() { return Ants().bit; }

void RegisterMarchingAnts(TZMarkerObject* Object)
{
    TAnts& a = Ants();
    // Null and duplicate objects are ignored. The first registration starts a 500 ms timer.
    if (!Object || std::find(a.list.begin(), a.list.end(), Object) != a.list.end())
        return;
    a.list.push_back(Object);
    if (!a.timer) {
        a.timer = std::make_unique<QTimer>();
        a.timer->setInterval(500);
        QObject::connect(a.timer.get(), &QTimer::timeout, [] { MarchingAntsTick(); });
        a.timer->start();
    }
}

void UnregisterMarchingAnts(TZMarkerObject* Object)
{
    TAnts& a = Ants();
    const auto it = std::find(a.list.begin(), a.list.end(), Object);
    if (it == a.list.end())
        return;
    a.list.erase(it);
    // The last object leaving stops and deletes the timer.
    if (a.list.empty() && a.timer) {
        a.timer->stop();
        a.timer.reset();
    }
}

bool MarchingAntsRegistered(const TZMarkerObject* Object)
{
    const TAnts& a = Ants();
    return std::find(a.list.begin(), a.list.end(), Object) != a.list.end();
}

QObject* MarchingAntsTimer() { return Ants().timer.get(); }

void MarchingAntsTick()
{
    TAnts& a = Ants();
    // The phase steps 128, 16, 2 and then back to 128, since 2 >> 3 is 0. Each tick therefore
    // moves the dashes along.
    a.phase = uint8_t(a.phase >> 3);
    if (a.phase == 0)
        a.phase = 128;
    // An invalidation may not change the list, but walk a copy all the same.
    const std::vector<TZMarkerObject*> objects = a.list;
    for (TZMarkerObject* o : objects)
        if (MarchingAntsRegistered(o))
            if (TCustomMarkerLayer* layer = o->OwnerLayer())
                layer->InvalidateObject(o);
    FlushHostInvalidates();
}

void MarchingAntsPixel(int32_t X, int32_t Y, IZCanvasSupport* IZC, uint32_t Rgb)
{
    // bit runs 1, 2 up to 128 and back to 1, one step per pixel. Pixels at 32, 64 and 128 take the
    // colour and the other five are black, giving 3 on and 5 off. The bit advances even for pixels
    // off the bitmap, so the pattern stays continuous.
    uint8_t& bit = Ants().bit;
    bit = uint8_t(bit << 1);
    if (bit == 0)
        bit = 1;
    imaging::TZBitmap* b = IZC ? IZC->GetBitmap() : nullptr;
    if (!b || !b->HasImage() || X < 0 || Y < 0 || X >= b->Width() || Y >= b->Height())
        return;
    auto* row = reinterpret_cast<uint32_t*>(b->Rows()[size_t(Y)]);
    // Written straight into the bitmap's row as an opaque 32-bit pixel, bypassing the canvas.
    row[X] = (bit == 32 || bit == 64 || bit == 128) ? (Rgb | 0xFF000000u) : 0xFF000000u;
}

void LoadMarkerCursors()
{
    // Loads the cursors for editing a node and for turning an object.
    LoadCursorResource(crEditPoint, QStringLiteral("CUR_EDITPOINT"));
    LoadCursorResource(crRotate, QStringLiteral("CUR_ROTATE"));
}

} // namespace imageview
