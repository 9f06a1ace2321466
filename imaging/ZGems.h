#pragma once
// Two operations on data bitmaps: a copy turned a quarter turn, and the
// outlines of the non-zero areas of a byte mask as closed pixel-edge polygons.

#include <string>
#include <vector>

#include "imaging/ZDataBitmap.h"
#include "imaging/ZTypes.h"

namespace imaging {

// Target (created when null; the caller owns it) becomes Source turned a
// quarter turn: clockwise maps source (x, y) to (H - 1 - y, x), counter-
// clockwise to (y, W - 1 - x). Width and height swap; the target's ranges
// start unknown. Nothing happens when Source is null, has no image, or is
// the target itself.
void RotateDataBitmap90(bool Clockwise, TZDataBitMap* Source, TZDataBitMap*& Target, TMappingMode Mode,
                        const std::string& FileName);

// One polygon per outer boundary (clockwise on the screen) and per hole
// (counter-clockwise), in pixel-corner coordinates shifted by Offset, the
// closing point not repeated. A pixel is inside when its byte is non-zero;
// pixels that touch at a corner only lie on different outlines. Polygons
// hold corners only; each starts at the corner whose leaving edge comes
// first when every run of f pixels numbers 2 f + 2 unit edges, row by row
// (its top edges, right edge, bottom edges from the right, left edge), and
// the polygons follow in that order. The mask is walked run by run, so the
// work grows with the rows and the boundary, not with the inside.
// Outlines is emptied for a missing or empty mask, or one that cannot be
// traced (packed pixels, or more edges than can be counted).
void TraceMaskOutlines(TZDataBitMap* Mask, const TPoint& Offset, TPoint2DArray& Outlines);

// A byte mask of W x H pixels given by its runs of set pixels: row y holds
// the column pairs Spans[RowStart[y]] .. Spans[RowStart[y + 1] - 1], each
// pair a start and an end (exclusive), in column order.
struct TMaskRuns {
    int32_t W = 0, H = 0;
    std::vector<int32_t> Spans;
    std::vector<size_t> RowStart; // H + 1 entries
};

// The outlines of a mask given by its runs, exactly as TraceMaskOutlines
// gives them for the mask those runs fill: a shape rasterised into runs is
// traced without filling a mask first. Runs that touch are joined; runs out
// of column order give no outline.
void TraceRunOutlines(const TMaskRuns& Mask, const TPoint& Offset, TPoint2DArray& Outlines);

} // namespace imaging
