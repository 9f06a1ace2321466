#pragma once
// Routines on 32-bit TDibImage pictures: fast copies, a transparent copy that
// also writes a 16-bit index picture, the stretching variants of both, flip,
// mirror, clearing, rectangle fills and a wrapping line.
//
// Pixels are 32-bit values stored as bytes 0, 1, 2 (blue, green, red or L, a,
// b) and a fourth byte (alpha or the yarn slot), the top byte of the value.
// "Opaque" means a fourth byte of 255. Coordinates count from the top-left
// corner of the pictures.
//
// Stretches map destination pixel u (counted from the unclipped destination
// origin) to source pixel SrcX + u * SrcWidth / DestWidth, in exact integer
// arithmetic, so a clipped destination shows the same pixels as the unclipped
// one would there and no column drifts however wide the picture. Source
// pixels outside the source rectangle (or the source picture) are never read:
// the destination pixels that would take them stay as they are.

#include "imaging/Dib.h"

#include <atomic>
#include <cstdint>

namespace imaging {

// Number of worker threads a copy may split its rows over (1: the calling
// thread does all the work). Set to 1 at start.
extern int32_t BlitThreadCount;
// Workers of the current threaded copy that have not finished yet.
extern std::atomic<int32_t> RunningBlitThreads;

void SwapInt(int32_t& A, int32_t& B);

// Copies the rectangle unchanged (all four bytes), after ClipBlt; nothing
// unless both images are 32-bit.
void BltDibToDib32Fast(TDibImage* Dest, TDibImage* Src, int32_t SrcX, int32_t SrcY, int32_t DestX, int32_t DestY,
                       int32_t Width, int32_t Height);
// Copies the opaque source pixels of the clipped rectangle with their fourth
// byte replaced by Alpha, and writes Index at the same place of IndexImage (a
// 16-bit picture at least as large as Dest; otherwise nothing is done).
void TransBltDibToDib32FastAlphaIndex(TDibImage* Dest, TDibImage* Src, int32_t SrcX, int32_t SrcY, int32_t DestX,
                                      int32_t DestY, int32_t Width, int32_t Height, uint8_t Alpha, uint16_t Index,
                                      TDibImage*& IndexImage);
// Nearest-pixel stretch, all four bytes.
void StretchBltDibToDib32Fast(TDibImage* Dest, TDibImage* Src, int32_t SrcX, int32_t SrcY, int32_t SrcWidth,
                              int32_t SrcHeight, int32_t DestX, int32_t DestY, int32_t DestWidth, int32_t DestHeight);
// Stretching variant of the transparent copy.
void TransStretchBltDibToDib32FastAlphaIndex(TDibImage* Dest, TDibImage* Src, int32_t SrcX, int32_t SrcY,
                                             int32_t SrcWidth, int32_t SrcHeight, int32_t DestX, int32_t DestY,
                                             int32_t DestWidth, int32_t DestHeight, uint8_t Alpha, uint16_t Index,
                                             TDibImage*& IndexImage);

// Swaps picture rows top to bottom / reverses every row; 32-bit images only.
void FlipDib32Vertical(TDibImage* Dib);
void MirrorDib32Horizontal(TDibImage* Dib);
// 32-bit: every pixel becomes Color. 8-bit: every index becomes 0. 24-bit:
// every pixel becomes bytes 0, 1, 2 of Color. 1-, 4- and 16-bit: all pixel
// bytes become 0.
void ClearDib(TDibImage* Dib, uint32_t Color);
// Fills rows Top .. Bottom - 1, columns Left .. Right - 1 with Color, then
// Changed. The rectangle must lie inside the picture: one that does not is
// refused (nothing is written).
void FillRectDib32(TDibImage* Dib, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, uint32_t Color);
// Clips the rectangle to the picture first.
void FillRectDib32Clipped(TDibImage* Dib, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, uint32_t Color);
// One-pixel line from (X1, Y1) up to, not including, (X2, Y2); every point is
// written at (X mod width, Y mod height), wrapped into the picture.
void DrawLineDib32(TDibImage* Dib, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, uint32_t Color);

// Our line rasteriser: calls Plot for every point from (X1, Y1) up to, not
// including, (X2, Y2), stepping one pixel along the longer axis each time.
template <class F>
void LineDDA(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, F&& Plot);
// Sets the pixel (X mod width, Y mod height) to Dib->LineColor.
void LineDDAPixel32(int32_t X, int32_t Y, TDibImage* Dib);

// ---- row workers -------------------------------------------------------------
// For i < Count: where Src[i] is opaque, Dest[i] = Src[i] with top byte Alpha
// and IndexRow[i] = Index.
void TransBltRow32AlphaIndex(int32_t Count, const uint32_t* Src, uint32_t* Dest, uint8_t Alpha, uint16_t* IndexRow,
                             uint16_t Index);
// DestRow[i] = SrcRow[Columns[i]] for i < Count.
void StretchRow32(const uint32_t* SrcRow, uint32_t* DestRow, const int32_t* Columns, int32_t Count);
// As StretchRow32 for the opaque source pixels only, with the top byte
// replaced by Alpha and Index written to IndexRow.
void TransStretchRow32AlphaIndex(const uint32_t* SrcRow, uint32_t* DestRow, uint16_t* IndexRow,
                                 const int32_t* Columns, int32_t Count, uint8_t Alpha, uint16_t Index);

// ---- worker threads ------------------------------------------------------------
// One band of rows of a threaded copy. Execute does the rows FirstRow ..
// LastRow (counted within the clipped rectangle).
struct TBltDibToDib32FastThread {
    TDibImage* Src = nullptr;
    TDibImage* Dest = nullptr;
    int32_t Width = 0, SrcX = 0, SrcY = 0, DestX = 0, DestY = 0, FirstRow = 0, LastRow = -1;
    bool Done = false;
    void Execute();
};

struct TTransBltDibToDib32FastAlphaIndexThread {
    TDibImage* Src = nullptr;
    TDibImage* Dest = nullptr;
    TDibImage* IndexImage = nullptr;
    uint8_t Alpha = 0;
    uint16_t Index = 0;
    int32_t Width = 0, SrcX = 0, SrcY = 0, DestX = 0, DestY = 0, FirstRow = 0, LastRow = -1;
    bool Done = false;
    void Execute();
};

struct TTransStretchBltDibToDib32FastAlphaIndexThread {
    TDibImage* Src = nullptr;
    TDibImage* Dest = nullptr;
    TDibImage* IndexImage = nullptr;
    uint8_t Alpha = 0;
    uint16_t Index = 0;
    const int32_t* Rows = nullptr;    // source row of destination row DestRect.Top + k, or -1
    const int32_t* Columns = nullptr; // source column of each destination column in the run
    int32_t FirstColumn = 0;          // first destination column of the run
    int32_t ColumnCount = 0;
    int32_t FirstRow = 0, LastRow = -1;
    TRect SrcRect, DestRect;
    double ScaleX = 0, ScaleY = 0;
    bool Done = false;
    void Execute();
};

// ---- template definitions ---------------------------------------------------------

template <class F>
void LineDDA(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, F&& Plot)
{
    // Point i of n lies i/n of the way; the minor coordinate is rounded to the
    // nearest pixel, halves away from the start point.
    int64_t dx = int64_t(X2) - X1, dy = int64_t(Y2) - Y1;
    int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    int64_t n = adx > ady ? adx : ady;
    int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    for (int64_t i = 0; i < n; ++i) {
        int64_t ox = int64_t((__int128(2) * i * adx + n) / (__int128(2) * n));
        int64_t oy = int64_t((__int128(2) * i * ady + n) / (__int128(2) * n));
        Plot(int32_t(X1 + sx * ox), int32_t(Y1 + sy * oy));
    }
}

} // namespace imaging
