#pragma once
// The fabric edges of a simulation: the selvedge pictures at the left and right
// of the fabric and the cut ends at its first and last pick, scaled to the
// output once per simulation and drawn into each band.
//
// Sources are FabricEdgePictures 0 to 3 (up, down, left, right) of the data
// module, tinted with BackgroundColour when it is not $FFFFFF; the scaled
// copies go to slots 4 to 7 in the same order. A copy scaled to no row or no
// column stays empty and is not drawn.

#include "imaging/ZTypes.h"

#include <cstdint>

namespace imaging {
class TBitmap32;
class TDibImage;
}

namespace simulation {

// Slots of FabricEdgePictures.
enum TEdgeSlot : int { EdgeUp = 0, EdgeDown = 1, EdgeLeft = 2, EdgeRight = 3, ScaledEdges = 4 };

// The sizes an edge picture of Width x Height is stretched to, with the
// output's pixels per unit across (Sx) and along (Sy): a side picture
// round(Width x 3.9 / Height x Sx) wide and round(Sy x 3.9) high; a top or
// bottom picture the same two numbers exchanged. False (0 x 0) when a size is
// not a number the pictures can have.
bool ScaledEdgeSize(int32_t Width, int32_t Height, bool Side, float Sx, float Sy, int32_t& NewWidth,
                    int32_t& NewHeight);

// Scales for the screen: D = 3810 / the screen calibration width, Sx = D x
// BandWidth / print rectangle width, Sy = D x FabricHeight / its height.
void ScaleEdgesForScreen(const imaging::TRect& PrintRect, int32_t BandWidth, int32_t FabricHeight);
// Scales for print: Sx = BandWidth / (HorizontalSize / 2.5), Sy = FabricHeight /
// (VerticalSize / 2.5), the sizes in centimetres.
void ScaleEdgesForPrint(int32_t BandWidth, int32_t FabricHeight, double VerticalSize, double HorizontalSize);
// Empties the scaled copies.
void FreeScaledEdges();

// Draws the scaled edges into a band of Rows x Width Lab pixels (Stride pixels
// from row to row) whose first row is fabric row FirstRow: the left edge on
// every row, the right edge too unless EconomicView, the up picture over the
// first fabric rows and the down picture ending on LastFabricRow, each across
// the band's width. Only source pixels whose byte 3 is 255 are copied.
void DrawEdges(uint32_t* Band, int32_t Width, int32_t Rows, int64_t Stride, int32_t FirstRow,
               int32_t LastFabricRow, bool EconomicView);
void DrawEdges(imaging::TBitmap32& Band, int32_t FirstRow, int32_t LastFabricRow, bool EconomicView);
void DrawEdges(imaging::TDibImage& Band, int32_t FirstRow, int32_t LastFabricRow, bool EconomicView);

} // namespace simulation
