#pragma once
// Vector marker objects: points, lines, polygons, rectangles, vectors,
// circles and ellipses made of nodes in image coordinates, drawn over a
// picture by a marker layer (ZMarkerLayer.h).
//
// An object reads its style from the layer that owns it until its style is
// first changed; then it keeps a style record of its own. Nodes are stored
// unrotated: GetNode and SetNode turn them about the object's anchor by its
// angle. The outline is what painting, hit tests, bounds and regions use: the
// corners of a rectangle, points around a circle or ellipse, or the nodes of
// a line or polygon smoothed by a Catmull-Rom spline.
//
// Sizes are kept within what can be painted and tested at once: Smooth is at
// most MaxSmooth, a circle or ellipse is traced with at most MaxCurvePoints
// points, and nodes are finite.

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imageview/ZILayer.h"

namespace imageview {

class TCustomMarkerLayer;
class TZMarkerObjectCollection;

enum TObjectType : uint8_t {
    otPoint,
    otLine,
    otPolygon,
    otRect,
    otVector,
    otCircle,
    otEllipse,
    otRatioEllipse,
    otNone,
};
// A set of kinds, one bit per kind.
using TObjectTypeSet = uint16_t;
constexpr TObjectTypeSet ObjectTypeBit(TObjectType T) { return TObjectTypeSet(1u << T); }
constexpr TObjectTypeSet AllObjectTypes = 255; // otPoint .. otRatioEllipse

// What every kind is, for the geometry: the nodes it needs (-1 any number),
// whether its outline is closed (filled, inside test), whether its path is
// closed (smoothing and edges wrap), whether the centre marker shows without
// nodes, and whether arrows apply.
struct TObjectKind {
    int32_t NodesRequired;
    bool OutlineClosed;
    bool PathClosed;
    bool CentreMarker;
    bool ArrowsAllowed;
};
const TObjectKind& ObjectKind(TObjectType T);

enum TMarkerStyle : uint8_t {
    msCross,
    msDiagCross,
    msCircle,
    msCircleCross,
    msCircleDiagCross,
    msRect,
    msRectCross,
    msRectDiagCross,
    msOwnerDraw,
};

enum TArrowStyleItem : uint8_t { aStartArrow = 1, aEndArrow = 2, aStartSide = 4, aEndSide = 8 };
using TArrowStyle = uint8_t;

enum TObjectOperationItem : uint8_t { opActive = 1, opVisible = 2 };
using TObjectOperation = uint8_t;

enum TObjectAction : uint8_t {
    oaAdd,
    oaDelete,
    oaResize,
    oaMove,
    oaRotate,
    oaClearAll,
    oaSmooth,
    oaMarker,
    oaSelect,
    oaUnSelect,
    oaCopy,
    oaPaste,
    oaHighlight,
    oaRemHighLight,
    oaNone,
};
using TObjectActions = uint16_t;
constexpr TObjectActions ObjectActionBit(TObjectAction A) { return TObjectActions(1u << A); }
constexpr TObjectActions DefaultObjectActions = 4095; // oaAdd .. oaPaste

enum TMarkerAction : uint8_t { maAdd, maInsert, maDelete, maMove };
using TMarkerActions = uint8_t;
constexpr TMarkerActions DefaultMarkerActions = 15;

// Default colours of an object without a layer.
constexpr TColor DefaultMarkerColor = 65280;
constexpr int32_t MaxSmooth = 1000;
constexpr int32_t MaxCurvePoints = 65536;

// What a hit test found: the node under the point (or the node at which the
// hit edge starts), the outline segment of a smoothed edge, where on the edge
// (0 .. 1), and whether the point lies inside a closed outline.
struct TObjectHit {
    int32_t ObjectIndex = -1;
    int32_t NodeIndex = -1;
    int32_t SegmentIndex = -1;
    float Position = 0;
    bool Inside = false;
};

struct TObjectStyle {
    TColor Color = DefaultMarkerColor;
    int32_t PenWidth = 1;
    platform::TPenStyle PenStyle = platform::psSolid;
    TColor BrushColor = 0;
    platform::TBrushStyle BrushStyle = platform::bsClear;
    int32_t Smooth = 1;
    TMarkerStyle MarkerStyle = msCross;
    int32_t MarkerSize = 7;
    bool MarchingAnts = false;
    TArrowStyle ArrowStyle = 0;
    float Angle = 0;
    float Cos = 1;
    float Sin = 0;
    float AnchorX = 0;
    float AnchorY = 0;
    bool ShowNodes = true;
    bool ShowNumber = true;
};

// One node.
struct TZMarker {
    double X = 0;
    double Y = 0;
    void Assign(const TZMarker& Source)
    {
        X = Source.X;
        Y = Source.Y;
    }
};

class TZMarkerObject {
public:
    explicit TZMarkerObject(TZMarkerObjectCollection* Collection);
    virtual ~TZMarkerObject();
    TZMarkerObject(const TZMarkerObject&) = delete;
    TZMarkerObject& operator=(const TZMarkerObject&) = delete;

    // The kind, nodes and style of Source; not its group, operation or selection.
    virtual void Assign(const TZMarkerObject& Source);

    TZMarkerObjectCollection* Collection() const { return FCollection; }
    // The layer that owns the collection; nil for a collection of another owner.
    TCustomMarkerLayer* OwnerLayer() const { return FOwner; }
    int32_t Index() const { return FIndex; }

    // ---- Kind, operation, group, selection
    TObjectType OType = otPoint;
    TObjectOperation Operation = opActive | opVisible;
    uint32_t Group = 0;
    // The index of the object's selection frame; -1 when not selected.
    int32_t SelectionIndex = -1;

    // ---- Nodes
    const std::vector<TZMarker>& Marker() const { return FNodes; }
    std::vector<TZMarker>& Marker() { return FNodes; }
    int32_t NodeCount() const { return int32_t(FNodes.size()); }
    // Appends (Index < 0) or inserts a node, stored as given; coordinates
    // that are not finite and indices beyond the end are refused.
    void AddNode(int32_t Index, double X, double Y);
    // Removes node Index between the marker notices; nothing when out of range.
    void DeleteNode(int32_t Index);
    // Node I turned by the angle; (-1, -1) when out of range.
    virtual TDoublePoint GetNode(int32_t I) const;
    // Stores P turned back by the angle; nothing when out of range or not finite.
    virtual void SetNode(int32_t I, const TDoublePoint& P);
    // Corner K (0 and 4 the first node, then clockwise) of a two-node box,
    // turned; (-1, -1) unless the object has exactly two nodes.
    virtual TDoublePoint GetRectCorner(int32_t K) const;
    // P turned about the anchor: Dir +1 forwards, -1 back.
    TDoublePoint RotatePoint(TDoublePoint P, int Dir) const;
    // Sets the anchor of every object of the group to the mean of their stored nodes.
    void UpdateGroupAnchor();

    // ---- Style (the layer's until the first change)
    bool HasOwnStyle() const { return FStyle != nullptr; }
    void EnsureOwnStyle();
    TColor Color() const;
    void SetColor(TColor Value);
    int32_t PenWidth() const;
    void SetPenWidth(int32_t Value);
    platform::TPenStyle PenStyle() const;
    void SetPenStyle(platform::TPenStyle Value);
    TColor BrushColor() const;
    void SetBrushColor(TColor Value);
    platform::TBrushStyle BrushStyle() const;
    void SetBrushStyle(platform::TBrushStyle Value);
    int32_t Smooth() const;
    // At most MaxSmooth.
    void SetSmooth(int32_t Value);
    TMarkerStyle MarkerStyle() const;
    void SetMarkerStyle(TMarkerStyle Value);
    int32_t MarkerSize() const;
    void SetMarkerSize(int32_t Value);
    bool MarchingAnts() const;
    void SetMarchingAnts(bool Value);
    TArrowStyle ArrowStyle() const;
    void SetArrowStyle(TArrowStyle Value);
    float Angle() const { return FStyle ? FStyle->Angle : 0.0f; }
    void SetAngle(float Value);
    float AnchorX() const { return FStyle ? FStyle->AnchorX : 0.0f; }
    void SetAnchorX(float Value);
    float AnchorY() const { return FStyle ? FStyle->AnchorY : 0.0f; }
    void SetAnchorY(float Value);
    bool ShowNodes() const;
    void SetShowNodes(bool Value);
    bool ShowNumber() const;
    void SetShowNumber(bool Value);
    const TObjectStyle* Style() const { return FStyle.get(); }

    // ---- Geometry
    int32_t OutlineCount() const;
    // Outline point I in image coordinates; (-1, -1) without outline.
    TDoublePoint OutlinePoint(int32_t I) const;
    // All outline points at once (what OutlinePoint gives for 0 .. count - 1).
    void GetOutline(std::vector<TDoublePoint>& Points) const;
    // The node marker box around a node's pixel.
    void MarkerExtent(int32_t& SX1, int32_t& SY1, int32_t& SX2, int32_t& SY2) const;
    bool HitTest(IZCanvasSupport* IZC, bool Inside, double X, double Y, TObjectHit& Hit) const;
    // Whether (X, Y) lies inside the closed outline (on a vertex counts).
    bool ContainsPoint(double X, double Y) const;
    // The image rectangle to repaint for this object.
    void GetBoundsRect(IZCanvasSupport* IZC, TRect& R) const;
    // Bounds of the outlines of the object's group (+-1e10 reversed when empty).
    void GetGroupBounds(double& MinX, double& MinY, double& MaxX, double& MaxY, bool WithMarkers) const;
    void GetIntBounds(TRect& R) const;

    // ---- Painting
    void PaintObject(IZCanvasSupport* IZC);
    void DrawNodeMarker(IZCanvasSupport* IZC, int32_t X, int32_t Y);
    void DrawArrows(IZCanvasSupport* IZC, const TDoublePoint& A0, const TDoublePoint& A1, const TDoublePoint& B1,
                    const TDoublePoint& B2);

private:
    friend class TZMarkerObjectCollection;
    TObjectStyle& OwnStyle();
    template <typename T, typename G> void StoreStyle(T Value, T Current, G TObjectStyle::*Field);
    int32_t NumberExtentX(IZCanvasSupport* IZC, int32_t& Height) const;
    // A box that holds every outline point, found from the nodes alone;
    // false without outline.
    bool OutlineBox(double& X1, double& Y1, double& X2, double& Y2) const;

    TZMarkerObjectCollection* FCollection;
    TCustomMarkerLayer* FOwner = nullptr;
    int32_t FIndex = -1;
    std::vector<TZMarker> FNodes;
    std::unique_ptr<TObjectStyle> FStyle;
};

// The objects of a layer (or of a layer's selection frames). Objects are
// owned; each knows its index.
class TZMarkerObjectCollection {
public:
    // Owner: the layer whose style objects read and whose events fire; nil
    // for a free collection.
    explicit TZMarkerObjectCollection(TCustomMarkerLayer* Owner);
    virtual ~TZMarkerObjectCollection();
    TZMarkerObjectCollection(const TZMarkerObjectCollection&) = delete;
    TZMarkerObjectCollection& operator=(const TZMarkerObjectCollection&) = delete;

    TCustomMarkerLayer* Owner() const { return FOwner; }
    int32_t Count() const { return int32_t(FItems.size()); }
    TZMarkerObject* Items(int32_t Index) const;
    TZMarkerObject* operator[](int32_t Index) const { return Items(Index); }
    TZMarkerObject* Add();
    // A new object at Index (clamped to 0 .. Count), the later ones moving up.
    TZMarkerObject* Insert(int32_t Index);
    // Removes and frees object Index; nothing when out of range.
    void Delete(int32_t Index);
    void Clear();
    // Copies Source's objects (kinds, nodes, styles) over this collection's.
    void Assign(const TZMarkerObjectCollection& Source);

    TObjectActions ObjectActions = DefaultObjectActions;
    TMarkerActions MarkerActions = DefaultMarkerActions;

    void NotifyObject(bool Before, TObjectAction Action, int32_t Num);
    void NotifyMarker(bool Before, TMarkerAction Action, int32_t MarkerIndex, int32_t ObjectIndex);
    // Gives every object the layer's setting of one kind (0 numbers, 1 nodes,
    // 2 marker size, 3 smooth, 4 marker style, 5 arrows, 6 marching ants,
    // 7 brush, 8 pen); only with the layer's ApplyToAll.
    void ApplyLayerStyle(int Kind);
    bool HasSelection() const;

private:
    friend class TZMarkerObject;
    TCustomMarkerLayer* FOwner;
    std::vector<std::unique_ptr<TZMarkerObject>> FItems;
};

// Equal node counts, outline counts and nodes within 1e-5 (kinds aside).
bool SameObjectNodes(const TZMarkerObject* A, const TZMarkerObject* B);
bool SameObjects(const TZMarkerObjectCollection* C1, const TZMarkerObjectCollection* C2);

// ---- The marching ants, shared by all objects

// Registers or unregisters an object whose outline is drawn with moving ants;
// the 500 ms timer lives exactly while one is registered.
void RegisterMarchingAnts(TZMarkerObject* Object);
void UnregisterMarchingAnts(TZMarkerObject* Object);
bool MarchingAntsRegistered(const TZMarkerObject* Object);
// The timer step: the phase moves on and every registered object repaints.
void MarchingAntsTick();
// The timer; nil while no object is registered.
QObject* MarchingAntsTimer();
uint8_t& AntsPhase();
uint8_t& AntsBit();
// The walk callback: Data is the IZCanvasSupport, the colour the pen's.
void MarchingAntsPixel(int32_t X, int32_t Y, IZCanvasSupport* IZC, uint32_t Rgb);

// Installs the marker cursors "CUR_EDITPOINT" (2) and "CUR_ROTATE" (3).
void LoadMarkerCursors();
constexpr int crEditPoint = 2;
constexpr int crRotate = 3;

} // namespace imageview
