#pragma once
// Two marker layers with fixed presets. TZImageRectLayer holds one rectangle
// kept inside the image (a crop frame). TZRegionLayer holds selection shapes
// (rectangle, polygon, circle, ellipse), turns them into a region on demand
// and can show the selection as its exact pixel outline, with marching ants,
// instead of the drawn shapes.
//
// Region and mask come from one rasterisation: every object's outline points,
// truncated to whole pixels, form one polygon; a pixel belongs to the
// selection when its centre lies inside an odd number of the polygons (so
// overlaps cancel). Region and mask therefore agree on every pixel.

#include <QRegion>

#include <memory>
#include <vector>

#include "imageview/ZMarkerLayer.h"
#include "imaging/ZGems.h"

namespace imaging {
class TZDataBitMap;
}

namespace imageview {

// A region's box, right and bottom exclusive; false (R empty) for a null or
// empty region.
bool GetRgnBox(const QRegion* Region, TRect& R);

// The pixels a set of closed polygons covers under the alternate rule, as
// runs [X1, X2) per row, rows Top .. Top + Rows.size() - 1, clipped to Clip
// (right and bottom exclusive). Rows that would need more than MaxPixels
// pixels of mask are not made (false).
struct TPolygonSpans {
    int32_t Top = 0;
    std::vector<std::vector<int32_t>> Rows; // X1, X2 pairs, ascending
};
bool RasterisePolygons(const std::vector<std::vector<TPoint>>& Polygons, const TRect& Clip, TPolygonSpans& Spans);

class TZImageRectLayer : public TCustomMarkerLayer {
public:
    explicit TZImageRectLayer(QObject* Owner = nullptr);

    bool Clip() const { return FClip; }
    void SetClip(bool Value);
    // The first object is an otRect with two nodes that differ in X and in Y.
    bool IsRectangleRegion() const;
    // The union of the objects' integer bounds, cut to the image with Clip;
    // (0, 0, 0, 0) without objects.
    void GetRect(TRect& R);
    // The layer's objects become the one rectangle R (cut to the image with Clip).
    void SetRect(const TRect& R);

private:
    bool FClip = true;
};

class TZRegionLayer : public TZImageRectLayer {
public:
    explicit TZRegionLayer(QObject* Owner = nullptr);
    ~TZRegionLayer() override;

    // The first object decides: a rectangle region, a polygon of more than
    // two nodes, or a circle or ellipse of two nodes.
    bool HasClosedRegion() const;
    // The selection as a region, owned by the layer and kept until the
    // objects change and it is asked for again; nil without a closed shape.
    const QRegion* GetRegion();
    // The region of the current objects (a new one every time).
    std::unique_ptr<QRegion> BuildRegion();
    // The one-byte mask of the selection (255 inside) and the image position
    // of its pixel (0, 0); nil without a closed shape, for an unrotated
    // rectangle with whole-number corners, outside a clipped image or above
    // MaxMaskPixels.
    imaging::TZDataBitMap* BuildMask();
    TPoint MaskOrigin() const { return FMaskOrigin; }

    bool PixelOutline() const { return FPixelOutline_; }
    void SetPixelOutline(bool Value);
    bool OutlineShown() const { return FOutlineShown; }
    void FreeRegionCache();

    static constexpr int64_t MaxMaskPixels = int64_t(1) << 28;

protected:
    void ObjectsChanging(bool Before, TObjectAction Action, int32_t Num) override;
    void MarkersChanging(bool Before, TMarkerAction Action, int32_t MarkerIndex, int32_t ObjectIndex) override;

private:
    // The objects' truncated outlines, one polygon each.
    std::vector<std::vector<TPoint>> Polygons() const;
    bool UnrotatedRectangle() const;
    void TraceOutline();
    // The runs of the mask and its origin; false when the shape is empty or
    // its mask would pass MaxMaskPixels.
    bool MaskRuns(imaging::TMaskRuns& Runs, TPoint& Origin);
    void ReactToEdit(bool Before, bool Highlight, bool KeepOutline);

    std::unique_ptr<QRegion> FRegion;
    std::unique_ptr<imaging::TZDataBitMap> FMask;
    std::unique_ptr<TCustomMarkerLayer> FRegionCache;
    std::unique_ptr<TCustomMarkerLayer> FMaskCache;
    TPoint FMaskOrigin{};
    imaging::TMaskRuns FRuns;
    bool FPixelOutline_ = false;
};

} // namespace imageview
