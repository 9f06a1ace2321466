/*
 * Turns marker objects into pixel shapes. The image rectangle layer keeps one rectangle that can
 * be cut to the picture. The region layer builds from its objects a QRegion, a mask of one byte
 * per pixel and a traced pixel outline. All three come from one even-odd scanline pass,
 * ScanPolygons, over the objects' outlines truncated to integer points. The region and the mask
 * are each cached with a copy of the layer made by Assign, and are rebuilt only when SameObjects
 * reports a change. The object and marker notices reach the layer through ObjectsChanging and
 * MarkersChanging, which hide the outline before an edit and retrace it after.
 */
#include "imageview/ZRegionLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "imaging/ZDataBitmap.h"
#include "imaging/ZGems.h"

namespace imageview {

namespace {

// Regions are made within this window (image coordinates), which keeps the
// work finite for shapes far off any picture.
constexpr int32_t kRegionReach = 1 << 22;

// Clamps to ±2^30 and then truncates toward zero; NaN fails the first test and gives -2^30, so no
// double reaches the int32 cast out of range.
int32_t TruncCoord(double V)
{
    constexpr double lim = 1073741824.0; // 2^30
    if (!(V > -lim))
        return -int32_t(lim);
    if (V > lim)
        return int32_t(lim);
    return int32_t(std::trunc(V));
}

// One non-horizontal polygon edge, stored top to bottom; its x at row y is X0 + DX * (y - YTop).
struct TSpanEdge {
    int32_t YTop, YBottom; // rows YTop .. YBottom - 1
    double X0, DX;         // x at row YTop's centre, step per row
};

using TRowSink = std::function<void(int32_t Y, const std::vector<int32_t>& Spans)>;

// Calls Sink for every row of Clip that the polygons reach (rows without
// pixels included), with the covered runs of that row, in order.
void ScanPolygons(const std::vector<std::vector<TPoint>>& Polygons, const TRect& Clip, const TRowSink& Sink)
{
    std::vector<TSpanEdge> edges;
    int32_t minY = INT32_MAX, maxY = INT32_MIN;
    for (const auto& poly : Polygons) {
        // A polygon of fewer than three points encloses nothing and adds no edges.
        if (poly.size() < 3)
            continue;
        // Point i is joined to the next and the last point to the first, so the polygon closes
        // without repeating its first point; horizontal edges cross no row centre and are dropped.
        for (size_t i = 0; i < poly.size(); ++i) {
            TPoint a = poly[i], b = poly[i + 1 == poly.size() ? 0 : i + 1];
            if (a.Y == b.Y)
                continue;
            if (a.Y > b.Y)
                std::swap(a, b);
            const double dx = double(b.X - a.X) / double(b.Y - a.Y);
            // X0 is the edge's x at the centre of its first row: for an edge from (0,0) to (4,2),
            // dx = 2 and X0 = 1.
            edges.push_back(TSpanEdge{a.Y, b.Y, a.X + 0.5 * dx, dx});
            minY = std::min(minY, a.Y);
            maxY = std::max(maxY, b.Y);
        }
    }
    if (edges.empty())
        return;
    // Rows run half-open from the larger of the edges' and the clip's tops to the smaller of their
    // bottoms, so a clip that misses the shape, or one with no width, gives no callbacks.
    const int32_t y0 = std::max(minY, Clip.Top), y1 = std::min(maxY, Clip.Bottom);
    if (y0 >= y1 || Clip.Left >= Clip.Right)
        return;
    std::sort(edges.begin(), edges.end(), [](const TSpanEdge& a, const TSpanEdge& b) { return a.YTop < b.YTop; });
    std::vector<const TSpanEdge*> active;
    std::vector<double> xs;
    std::vector<int32_t> spans;
    size_t next = 0;
    for (int32_t y = y0; y < y1; ++y) {
        // Edges are sorted by top row, so next only moves forward; an edge that starts above y0 is
        // taken on the first row if it still reaches that row.
        while (next < edges.size() && edges[next].YTop <= y) {
            if (edges[next].YBottom > y)
                active.push_back(&edges[next]);
            ++next;
        }
        active.erase(std::remove_if(active.begin(), active.end(), [y](const TSpanEdge* e) { return e->YBottom <= y; }),
                     active.end());
        xs.clear();
        for (const TSpanEdge* e : active)
            xs.push_back(e->X0 + e->DX * double(y - e->YTop));
        std::sort(xs.begin(), xs.end());
        spans.clear();
        // Sorted crossings pair up even-odd (0 with 1, 2 with 3, ...), and a lone last crossing is
        // dropped. Example: the square (0,0),(4,0),(4,4),(0,4) gives crossings 0 and 4 on rows
        // 0..3, so l = ceil(-0.5) = 0, r = ceil(3.5) = 4 and the run is [0,4), four pixels.
        for (size_t i = 0; i + 1 < xs.size(); i += 2) {
            // Pixel x is inside when its centre x + 0.5 lies in [xl, xr).
            double l = std::ceil(xs[i] - 0.5), r = std::ceil(xs[i + 1] - 0.5);
            l = std::max(l, double(Clip.Left));
            r = std::min(r, double(Clip.Right));
            if (l >= r)
                continue;
            // Runs arrive in ascending order, so only the last one can touch or overlap the new
            // run and is widened; each row's start, end pairs stay ascending and disjoint, which
            // the mask fill relies on.
            if (!spans.empty() && spans.back() >= int32_t(l))
                spans.back() = std::max(spans.back(), int32_t(r));
            else {
                spans.push_back(int32_t(l));
                spans.push_back(int32_t(r));
            }
        }
        // Called even when spans is empty, so callers see every row from y0 to y1 - 1 in turn.
        Sink(y, spans);
    }
}

} // namespace

// Spans.Top is the first row the scan reports, and Rows holds one list for it and for each row
// after it, empty rows included; returns false, with Top 0 and no rows, when no row of Clip is
// reached.
bool RasterisePolygons(const std::vector<std::vector<TPoint>>& Polygons, const TRect& Clip, TPolygonSpans& Spans)
{
    Spans.Top = 0;
    Spans.Rows.clear();
    bool first = true;
    ScanPolygons(Polygons, Clip, [&](int32_t Y, const std::vector<int32_t>& Row) {
        if (first)
            Spans.Top = Y;
        first = false;
        Spans.Rows.push_back(Row);
    });
    return !first;
}

// Converts the bounding box to an exclusive right and bottom; for a null or empty region R stays
// empty and false is returned.
bool GetRgnBox(const QRegion* Region, TRect& R)
{
    R = TRect{};
    if (!Region || Region->isEmpty())
        return false;
    const QRect b = Region->boundingRect();
    R = TRect{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
    return true;
}

// ---------------------------------------------------------------------------
// The image rectangle

TZImageRectLayer::TZImageRectLayer(QObject* Owner) : TCustomMarkerLayer(Owner)
{
    BeginLoading();
    SetMarchingAnts(true);
    SetSelRectOffset(0);
    SetObjectType(ObjectTypeBit(otRect));
    // Only rectangles are allowed, and mlsOnly keeps just the newest one.
    SetMLState(MLBit(mlsDragFull) | MLBit(mlsOnly) | MLBit(mlsFixObjectButtons));
    SetStandardCommand(StandardBit(scDrag) | StandardBit(scOnlyMoveNode) | StandardBit(scRotate) |
                       StandardBit(scDelete) | StandardBit(scShowNodes) | StandardBit(scClear) |
                       StandardBit(scSelectAll) | StandardBit(scProperties) | StandardBit(scFinishObject) |
                       StandardBit(scFreeHandDraw));
    SetSmooth(1);
    Caption = LayerText("Rectangle");
    UseGlyph("RECTANGLE");
    EndLoading();
}

// True only when the first object is a two-node rectangle whose nodes differ in both x and y, so
// it has a nonzero width and height.
bool TZImageRectLayer::IsRectangleRegion() const
{
    const TZMarkerObject* o = Objects()->Items(0);
    if (!o || o->OType != otRect || o->NodeCount() != 2)
        return false;
    const TDoublePoint a = o->GetNode(0), b = o->GetNode(1);
    return a.X != b.X && a.Y != b.Y;
}

// R is the union of every object's integer bounds, zero when there are none, cut to the image
// rectangle when clipping is on.
void TZImageRectLayer::GetRect(TRect& R)
{
    R = TRect{};
    if (Objects()->Count() == 0)
        return;
    for (int32_t i = 0; i < Objects()->Count(); ++i) {
        TRect b;
        Objects()->Items(i)->GetIntBounds(b);
        if (i == 0)
            R = b;
        else
            R = TRect{std::min(R.Left, b.Left), std::min(R.Top, b.Top), std::max(R.Right, b.Right),
                      std::max(R.Bottom, b.Bottom)};
    }
    TRect image;
    if (FClip && GetImageRect(image))
        R = TRect{std::max(R.Left, image.Left), std::max(R.Top, image.Top), std::min(R.Right, image.Right),
                  std::min(R.Bottom, image.Bottom)};
}

// Replaces every object with the one rectangle R, cut to the image when clipping is on, inside a
// pair of add notices. The before notice carries Count() - 1 as it stands after Clear, the after
// notice the new object's index. ApplyOnly then keeps only the newest object, and the commands are
// rebuilt.
void TZImageRectLayer::SetRect(const TRect& R)
{
    TRect r = R;
    TRect image;
    if (FClip && GetImageRect(image))
        r = TRect{std::max(r.Left, image.Left), std::max(r.Top, image.Top), std::min(r.Right, image.Right),
                  std::min(r.Bottom, image.Bottom)};
    Clear(this);
    Objects()->NotifyObject(true, oaAdd, Objects()->Count() - 1);
    AddRectangles({r}, 0);
    FFinished = true;
    ApplyOnly();
    Objects()->NotifyObject(false, oaAdd, Objects()->Count() - 1);
    BuildCommands(nullptr);
}

// A rectangle region is set again through GetRect and SetRect, so the new setting applies at once;
// other shapes are left as they are. Turning clipping off does not bring back a part already cut.
void TZImageRectLayer::SetClip(bool Value)
{
    if (Value == FClip)
        return;
    FClip = Value;
    if (IsRectangleRegion()) {
        TRect r;
        GetRect(r);
        SetRect(r);
    }
}

// ---------------------------------------------------------------------------
// The region layer

TZRegionLayer::TZRegionLayer(QObject* Owner) : TZImageRectLayer(Owner)
{
    // Widens the rectangle-only base to the closed shape kinds, adds the object type, smoothing,
    // node editing and fix buttons commands, and replaces the image rectangle's modes with the
    // defaults.
    BeginLoading();
    SetSmooth(1);
    SetObjectType(ObjectTypeBit(otPolygon) | ObjectTypeBit(otRect) | ObjectTypeBit(otCircle) |
                  ObjectTypeBit(otEllipse) | ObjectTypeBit(otRatioEllipse));
    SetStandardCommand(StandardBit(scObjectType) | StandardBit(scSmooth) | StandardBit(scDrag) |
                       StandardBit(scOnlyMoveNode) | StandardBit(scEditNode) | StandardBit(scRotate) |
                       StandardBit(scFixObjectButtons) | StandardBit(scDelete) | StandardBit(scShowNodes) |
                       StandardBit(scClear) | StandardBit(scSelectAll) | StandardBit(scProperties) |
                       StandardBit(scFinishObject) | StandardBit(scFreeHandDraw));
    Caption = LayerText("Region");
    UseGlyph("REGION");
    SetMLState(DefaultMLState);
    EndLoading();
}

TZRegionLayer::~TZRegionLayer() { FreeRegionCache(); }

void TZRegionLayer::FreeRegionCache()
{
    FRegionCache.reset();
    FMaskCache.reset();
    FRegion.reset();
    FMask.reset();
}

// Only the first object decides: a rectangle with width and height, a polygon of three or more
// nodes, or a circle or ellipse kind with exactly two nodes.
bool TZRegionLayer::HasClosedRegion() const
{
    if (IsRectangleRegion())
        return true;
    const TZMarkerObject* o = Objects()->Items(0);
    if (!o)
        return false;
    if (o->OType == otPolygon)
        return o->NodeCount() > 2;
    return (o->OType == otCircle || o->OType == otEllipse || o->OType == otRatioEllipse) && o->NodeCount() == 2;
}

// One integer polygon per object, made from its outline with each coordinate passed through
// TruncCoord; the outline buffer is reused from object to object.
std::vector<std::vector<TPoint>> TZRegionLayer::Polygons() const
{
    std::vector<std::vector<TPoint>> polys;
    std::vector<TDoublePoint> outline;
    for (int32_t i = 0; i < Objects()->Count(); ++i) {
        Objects()->Items(i)->GetOutline(outline);
        std::vector<TPoint>& p = polys.emplace_back();
        p.reserve(outline.size());
        for (const TDoublePoint& q : outline)
            p.push_back(TPoint{TruncCoord(q.X), TruncCoord(q.Y)});
    }
    return polys;
}

// Null without objects. Otherwise the scan runs within ±kRegionReach, and consecutive rows with
// identical run lists are joined into bands, each run of a band becoming one rectangle. Example:
// the 4×4 square gives four equal rows and so the single QRect(0, 0, 4, 4).
std::unique_ptr<QRegion> TZRegionLayer::BuildRegion()
{
    if (Objects()->Count() == 0)
        return nullptr;
    // Rows with the same runs become one band of rectangles.
    QVector<QRect> rects;
    std::vector<int32_t> band;
    int32_t bandTop = 0, bandRows = 0;
    auto flush = [&] {
        for (size_t i = 0; i + 1 < band.size(); i += 2)
            rects.append(QRect(band[i], bandTop, band[i + 1] - band[i], bandRows));
        bandRows = 0;
    };
    ScanPolygons(Polygons(), TRect{-kRegionReach, -kRegionReach, kRegionReach, kRegionReach},
                 [&](int32_t Y, const std::vector<int32_t>& Spans) {
                     // ScanPolygons reports consecutive rows, so a row joins the band when its
                     // runs equal the band's; an empty row flushes the band and starts one that
                     // adds no rectangles.
                     if (bandRows > 0 && Spans == band && Y == bandTop + bandRows) {
                         ++bandRows;
                         return;
                     }
                     flush();
                     band = Spans;
                     bandTop = Y;
                     bandRows = 1;
                 });
    flush();
    auto region = std::make_unique<QRegion>();
    if (!rects.isEmpty())
        region->setRects(rects.constData(), int(rects.size()));
    return region;
}

// Null, with both caches freed, when there is no closed region. Otherwise the cached region is
// returned while the layer copy kept with it has the same objects; when they differ, both are
// rebuilt from a fresh copy.
const QRegion* TZRegionLayer::GetRegion()
{
    if (!HasClosedRegion()) {
        FreeRegionCache();
        return nullptr;
    }
    if (FRegionCache && FRegion && SameObjects(Objects(), FRegionCache->Objects()))
        return FRegion.get();
    auto cache = std::make_unique<TCustomMarkerLayer>();
    cache->Assign(*this);
    // The new region is made before the old one goes, so the two never share
    // an address.
    std::unique_ptr<QRegion> region = BuildRegion();
    FRegion = std::move(region);
    FRegionCache = std::move(cache);
    return FRegion.get();
}

bool TZRegionLayer::UnrotatedRectangle() const
{
    // Whole-number corners of an unturned rectangle already lie on pixel
    // edges: its drawn frame is its outline. A fractional corner is traced.
    const TZMarkerObject* o = Objects()->Items(0);
    if (!IsRectangleRegion() || Objects()->Count() != 1 || o->Angle() != 0)
        return false;
    auto whole = [](const TDoublePoint& p) { return p.X == std::trunc(p.X) && p.Y == std::trunc(p.Y); };
    return whole(o->GetNode(0)) && whole(o->GetNode(1));
}

// Fills Runs relative to Origin over the inclusive bounding box of every polygon point. Returns
// false when that box is empty (with no points min stays above max), when it exceeds MaxMaskPixels
// (checked in 64 bits) or when memory runs out. Example: the square (0,0)..(4,4) gives a 5×5 box;
// rows 0..3 hold the run [0,4), and row 4 and column 4 stay empty.
bool TZRegionLayer::MaskRuns(imaging::TMaskRuns& Runs, TPoint& Origin)
{
    const std::vector<std::vector<TPoint>> polys = Polygons();
    int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
    for (const auto& p : polys)
        for (const TPoint& q : p) {
            minX = std::min(minX, q.X), maxX = std::max(maxX, q.X);
            minY = std::min(minY, q.Y), maxY = std::max(maxY, q.Y);
        }
    // The shape is filled whole and cut at the picture's edge (the image
    // rectangle's right and bottom are its last pixels).
    TRect image;
    if (Clip() && GetImageRect(image)) {
        minX = std::max(minX, image.Left), maxX = std::min(maxX, image.Right);
        minY = std::max(minY, image.Top), maxY = std::min(maxY, image.Bottom);
    }
    const int64_t w = int64_t(maxX) - minX + 1, h = int64_t(maxY) - minY + 1;
    if (w <= 0 || h <= 0 || w * h > MaxMaskPixels)
        return false;
    try {
        Runs.W = int32_t(w);
        Runs.H = int32_t(h);
        Runs.Spans.clear();
        // RowStart has h + 1 entries: row k's runs are Spans[RowStart[k] .. RowStart[k+1]), so the
        // last entry closes the last row.
        Runs.RowStart.assign(size_t(h) + 1, 0);
        int32_t done = 0; // rows whose start is set
        ScanPolygons(polys, TRect{minX, minY, maxX + 1, maxY + 1}, [&](int32_t Y, const std::vector<int32_t>& Spans) {
            const int32_t row = Y - minY;
            // Rows the scan did not report, above the shape, get the current start and so are
            // empty; the loop after the scan does the same for the rows below and for the closing
            // entry.
            for (; done <= row; ++done)
                Runs.RowStart[size_t(done)] = Runs.Spans.size();
            for (int32_t x : Spans)
                Runs.Spans.push_back(x - minX);
        });
        for (; done <= int32_t(h); ++done)
            Runs.RowStart[size_t(done)] = Runs.Spans.size();
    } catch (const std::bad_alloc&) {
        return false;
    }
    Origin = TPoint{minX, minY};
    return true;
}

// Gives 255 inside the shape and 0 outside, with FMaskOrigin as the mask's top left in image
// pixels. Returns null, with the caches freed, when there is no closed region, when the shape is
// an unrotated whole-pixel rectangle, or when the runs or the bitmap cannot be made. The layer
// copy is stored before the runs are made, so a failure frees it with the rest.
imaging::TZDataBitMap* TZRegionLayer::BuildMask()
{
    if (!HasClosedRegion() || UnrotatedRectangle()) {
        FreeRegionCache();
        return nullptr;
    }
    if (FMaskCache && FMask && SameObjects(Objects(), FMaskCache->Objects()))
        return FMask.get();
    FMaskCache = std::make_unique<TCustomMarkerLayer>();
    FMaskCache->Assign(*this);
    imaging::TMaskRuns runs;
    TPoint origin{};
    if (!MaskRuns(runs, origin)) {
        FreeRegionCache();
        return nullptr;
    }
    try {
        if (!FMask)
            FMask = std::make_unique<imaging::TZDataBitMap>();
        // A 256-entry grey palette: entry i is (i, i, i).
        imaging::TPalArray grey(256);
        for (int i = 0; i < 256; ++i)
            grey[size_t(i)] = imaging::TPalEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
        FMask->CreateData(runs.W, runs.H, 1, 1, false, grey);
    } catch (...) {
        FreeRegionCache();
        return nullptr;
    }
    // Each row is written once: its gaps cleared, its runs set.
    const imaging::TArrayOfPointer& rows = FMask->Rows();
    for (int32_t y = 0; y < runs.H; ++y) {
        uint8_t* row = rows[size_t(y)];
        int32_t x = 0;
        // Within a row, runs are ascending, disjoint and inside [0, W), so x never passes the next
        // start and no memset length is negative.
        for (size_t i = runs.RowStart[size_t(y)]; i + 1 < runs.RowStart[size_t(y) + 1]; i += 2) {
            std::memset(row + x, 0, size_t(runs.Spans[i] - x));
            std::memset(row + runs.Spans[i], 255, size_t(runs.Spans[i + 1] - runs.Spans[i]));
            x = runs.Spans[i + 1];
        }
        std::memset(row + x, 0, size_t(runs.W - x));
    }
    FMaskOrigin = origin;
    return FMask.get();
}

void TZRegionLayer::TraceOutline()
{
    // The outline is traced from the runs the mask would be filled from, so
    // it is the mask's outline without the mask being made.
    // The runs' lists are kept for the next trace.
    imaging::TPoint2DArray outlines;
    TPoint origin{};
    // FPixelOutline ends up empty when there is no closed region, when the shape is an unrotated
    // whole-pixel rectangle, or when MaskRuns fails.
    if (HasClosedRegion() && !UnrotatedRectangle() && MaskRuns(FRuns, origin))
        imaging::TraceRunOutlines(FRuns, origin, outlines);
    // A span buffer that has grown past 2 << 20 entries is released rather than kept for the next
    // trace.
    if (FRuns.Spans.capacity() > (size_t(2) << 20))
        FRuns = imaging::TMaskRuns{};
    FPixelOutline = std::move(outlines);
}

// FPixelOutline_ is the on/off setting and FPixelOutline the traced polygons; FOutlineShown
// follows whether any polygon is there, and the hosts are repainted.
void TZRegionLayer::SetPixelOutline(bool Value)
{
    if (Value == FPixelOutline_)
        return;
    FPixelOutline_ = Value;
    if (!Value || UnrotatedRectangle())
        FPixelOutline.clear();
    else
        TraceOutline();
    FOutlineShown = !FPixelOutline.empty();
    InvalidateHosts();
}

// Before an edit, and for a highlight, the outline is hidden but kept. After an edit it is
// retraced, except that KeepOutline shows the kept polygons again. With the setting off, an after
// notice leaves FOutlineShown as it was. Hosts are repainted only when the shown state changes and
// the layer is not being destroyed.
void TZRegionLayer::ReactToEdit(bool Before, bool Highlight, bool KeepOutline)
{
    const bool was = FOutlineShown;
    if (Before || Highlight)
        FOutlineShown = false;
    else if (FPixelOutline_) {
        if (UnrotatedRectangle())
            FPixelOutline.clear();
        else if (!KeepOutline)
            TraceOutline();
        FOutlineShown = !FPixelOutline.empty();
    }
    if (was != FOutlineShown && !Destroying())
        InvalidateHosts();
}

void TZRegionLayer::ObjectsChanging(bool Before, TObjectAction Action, int32_t)
{
    // Shape-changing actions retrace after the change. A highlight hides the outline, and its
    // removal shows it again without a retrace; other actions are ignored.
    switch (Action) {
    case oaAdd:
    case oaDelete:
    case oaResize:
    case oaMove:
    case oaRotate:
    case oaClearAll:
    case oaSmooth: ReactToEdit(Before, false, false); break;
    case oaHighlight: ReactToEdit(Before, true, false); break;
    case oaRemHighLight: ReactToEdit(Before, false, true); break;
    default: break;
    }
}

void TZRegionLayer::MarkersChanging(bool Before, TMarkerAction Action, int32_t, int32_t)
{
    // Deleting or moving a node is handled like an object edit.
    if (Action == maDelete || Action == maMove)
        ReactToEdit(Before, false, false);
}

} // namespace imageview
