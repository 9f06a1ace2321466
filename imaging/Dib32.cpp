// Routines on 32-bit TDibImage pictures: see Dib32.h.

#include "imaging/Dib32.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace imaging {

// Read by every copy when it starts. A value of 1 or less keeps the whole copy on the calling
// thread; a larger value becomes the band count used by SplitBands.
int32_t BlitThreadCount = 1;
// RunWorkers sets this to the band count and each band decrements it when it finishes, including
// bands run inline because no thread could be started.
std::atomic<int32_t> RunningBlitThreads{0};

namespace {

inline int32_t RectWidth(const TRect& r) { return r.Right - r.Left; }
inline int32_t RectHeight(const TRect& r) { return r.Bottom - r.Top; }

// A RowStep of 0 marks pixels that are not stored row by row (BindOperations treats them as
// run-length), so ScanLine offsets would mean nothing. Such pictures are refused along with null,
// empty and non-32-bit ones.
bool Is32(const TDibImage* d) { return d != nullptr && d->HasImage() && d->GetBitCount() == 32 && d->RowStep != 0; }

inline uint32_t* Row32(const TDibImage* d, int32_t y) { return reinterpret_cast<uint32_t*>(d->ScanLine(y)); }
inline uint16_t* Row16(const TDibImage* d, int32_t y) { return reinterpret_cast<uint16_t*>(d->ScanLine(y)); }

// The index picture must be a 16-bit picture covering the destination.
bool IndexFits(const TDibImage* Index, const TDibImage* Dest)
{
    // Index pixels are addressed with the destination's coordinates, so the index picture must be
    // at least as wide and as tall as Dest. Any extra area of a larger one is never touched.
    return Index != nullptr && Index->HasImage() && Index->GetBitCount() == 16 && Index->RowStep != 0 &&
           Index->GetWidth() >= Dest->GetWidth() && Index->GetHeight() >= Dest->GetHeight();
}

// Runs one worker per band on its own thread and waits for all of them.
template <class W>
void RunWorkers(std::vector<W>& Workers)
{
    // Set before any band starts, so every decrement below counts down from the full band count.
    RunningBlitThreads = int32_t(Workers.size());
    std::vector<std::thread> threads;
    threads.reserve(Workers.size());
    for (auto& w : Workers) {
        // The band is captured by reference. This holds only because the Workers vector is never
        // resized while threads run, and every thread is joined before RunWorkers returns.
        auto body = [&w] {
            w.Execute();
            w.Done = true;
            --RunningBlitThreads;
        };
        try {
            threads.emplace_back(body);
        } catch (...) {
            body(); // no thread to be had: do the band here
        }
    }
    // Joining every started thread makes the copy synchronous. Callers release their row tables
    // and other locals as soon as this returns.
    for (auto& t : threads)
        t.join();
}

// Splits Height rows into BlitThreadCount bands.
template <class W, class Init>
void SplitBands(int32_t Height, Init&& init)
{
    // The vector is sized once, so the references that RunWorkers hands to threads stay valid.
    // init fills each worker in place before its rows are assigned.
    std::vector<W> workers(static_cast<size_t>(BlitThreadCount));
    // Rows are dealt out in blocks of Height / BlitThreadCount and the last band takes the
    // remainder. Example: Height 10 over 3 threads gives rows 0-2, 3-5 and 6-9.
    int32_t b = Height / BlitThreadCount;
    for (int32_t i = 0; i < BlitThreadCount; ++i) {
        W& w = workers[size_t(i)];
        init(w);
        w.FirstRow = i * b;
        // If BlitThreadCount exceeds Height, b is 0. Every band but the last then gets LastRow -1
        // and does nothing, while the last band does all rows.
        w.LastRow = i == BlitThreadCount - 1 ? Height - 1 : (i + 1) * b - 1;
    }
    RunWorkers(workers);
}

// Source column (or row) of each destination pixel of the clipped destination
// run [First, First + Count) of an unclipped run starting at DestOrigin; -1 when
// it falls outside [Lo, Hi).
std::vector<int32_t> MapRun(int32_t First, int32_t Count, int32_t DestOrigin, int32_t SrcOrigin, int32_t SrcSize,
                            int32_t DestSize, int32_t Lo, int32_t Hi)
{
    // A negative Count gives an empty map instead of a huge allocation.
    std::vector<int32_t> map(size_t(std::max(Count, 0)));
    for (int32_t i = 0; i < Count; ++i) {
        // Positions count from the unclipped origin and are kept 64-bit, so u * SrcSize cannot
        // overflow for wide pictures.
        int64_t u = int64_t(First) - DestOrigin + i;
        // Example: DestOrigin 10, SrcOrigin 0, SrcSize 4, DestSize 8, First 12. Then u = 2 and s =
        // 2 * 4 / 8 = 1, so destination columns 12 and 13 both show source column 1.
        int64_t s = SrcOrigin + (u * SrcSize) / DestSize;
        // Lo and Hi are the clipped source rectangle. A position past the picture or the requested
        // rectangle is marked -1 and is never read.
        map[size_t(i)] = (s >= Lo && s < Hi) ? int32_t(s) : -1;
    }
    return map;
}

// The run of destination columns whose sources are inside: as the mapping is
// monotone, they form one run.
void ValidRun(const std::vector<int32_t>& map, int32_t& first, int32_t& count)
{
    int32_t n = int32_t(map.size());
    int32_t a = 0;
    // Leading -1 entries are destination pixels whose sources lie before Lo. The run starts at the
    // first mapped entry.
    while (a < n && map[size_t(a)] < 0)
        ++a;
    int32_t b = a;
    // Stops at the first -1 after the run. An empty or all -1 map gives count 0, which callers
    // treat as nothing to draw.
    while (b < n && map[size_t(b)] >= 0)
        ++b;
    first = a;
    count = b - a;
}

} // namespace

void SwapInt(int32_t& A, int32_t& B) { std::swap(A, B); }

// ---------------------------------------------------------------------------
// Row workers

void TransBltRow32AlphaIndex(int32_t Count, const uint32_t* Src, uint32_t* Dest, uint8_t Alpha, uint16_t* IndexRow,
                             uint16_t Index)
{
    // Precomputed so each opaque pixel needs one mask and one OR: bytes 0 to 2 of the source stay
    // and byte 3 becomes Alpha.
    const uint32_t top = uint32_t(Alpha) << 24;
    for (int32_t i = 0; i < Count; ++i) {
        uint32_t s = Src[i];
        // Only a fourth byte of exactly 255 counts. Any other pixel, even 254, leaves both Dest
        // and IndexRow as they were.
        if ((s >> 24) == 255) {
            IndexRow[i] = Index;
            Dest[i] = top | (s & 0xFFFFFFu);
        }
    }
}

void StretchRow32(const uint32_t* SrcRow, uint32_t* DestRow, const int32_t* Columns, int32_t Count)
{
    int32_t i = 0;
    // Four pixels per pass. Columns may repeat an entry, as when enlarging, and the tail loop
    // handles a Count that is not a multiple of 4.
    for (; i + 4 <= Count; i += 4) {
        uint32_t a = SrcRow[Columns[i]], b = SrcRow[Columns[i + 1]];
        uint32_t c = SrcRow[Columns[i + 2]], d = SrcRow[Columns[i + 3]];
        DestRow[i] = a;
        DestRow[i + 1] = b;
        DestRow[i + 2] = c;
        DestRow[i + 3] = d;
    }
    for (; i < Count; ++i)
        DestRow[i] = SrcRow[Columns[i]];
}

void TransStretchRow32AlphaIndex(const uint32_t* SrcRow, uint32_t* DestRow, uint16_t* IndexRow,
                                 const int32_t* Columns, int32_t Count, uint8_t Alpha, uint16_t Index)
{
    const uint32_t top = uint32_t(Alpha) << 24;
    for (int32_t i = 0; i < Count; ++i) {
        uint32_t s = SrcRow[Columns[i]];
        if ((s >> 24) == 255) {
            DestRow[i] = top | (s & 0xFFFFFFu);
            IndexRow[i] = Index;
        }
    }
}

// ---------------------------------------------------------------------------
// Workers

void TBltDibToDib32FastThread::Execute()
{
    // FirstRow and LastRow are offsets within the clipped rectangle, so each band adds them to
    // both SrcY and DestY. memmove keeps a same-row overlap correct when both are one picture.
    for (int32_t k = FirstRow; k <= LastRow; ++k)
        std::memmove(Row32(Dest, DestY + k) + DestX, Row32(Src, SrcY + k) + SrcX, size_t(Width) * 4);
}

void TTransBltDibToDib32FastAlphaIndexThread::Execute()
{
    // The index row is offset by DestX like the destination row; IndexFits guarantees that this
    // position lies inside the index picture.
    for (int32_t k = FirstRow; k <= LastRow; ++k)
        TransBltRow32AlphaIndex(Width, Row32(Src, SrcY + k) + SrcX, Row32(Dest, DestY + k) + DestX, Alpha,
                                Row16(IndexImage, DestY + k) + DestX, Index);
}

void TTransStretchBltDibToDib32FastAlphaIndexThread::Execute()
{
    for (int32_t k = FirstRow; k <= LastRow; ++k) {
        // Rows[k] is -1 where the destination row maps outside the source rectangle, and such rows
        // are left untouched.
        int32_t r = Rows[k];
        if (r < 0)
            continue;
        int32_t y = DestRect.Top + k;
        // The source row gets no X offset because Columns already holds absolute source columns
        // taken from MapRun.
        TransStretchRow32AlphaIndex(Row32(Src, r), Row32(Dest, y) + FirstColumn, Row16(IndexImage, y) + FirstColumn,
                                    Columns, ColumnCount, Alpha, Index);
    }
}

// ---------------------------------------------------------------------------
// Copies

void BltDibToDib32Fast(TDibImage* Dest, TDibImage* Src, int32_t SrcX, int32_t SrcY, int32_t DestX, int32_t DestY,
                       int32_t Width, int32_t Height)
{
    if (Dest == nullptr || Src == nullptr)
        return;
    // ClipBlt rewrites all six coordinates in place to the part inside both pictures, and returns
    // false when nothing is left.
    if (!Dest->ClipBlt(Src, SrcX, SrcY, DestX, DestY, Width, Height))
        return;
    if (!Is32(Dest) || !Is32(Src))
        return;
    // If the destination lies below the source in the same picture, a top-down copy would
    // overwrite source rows before reading them. The rows therefore run bottom to top.
    if (Src == Dest && DestY > SrcY) {
        // Overlapping copy within one picture: bottom rows first.
        for (int32_t k = Height - 1; k >= 0; --k)
            std::memmove(Row32(Dest, DestY + k) + DestX, Row32(Src, SrcY + k) + SrcX, size_t(Width) * 4);
        return;
    }
    // A band on another thread could read rows of a shared picture while another band writes them.
    // So a copy within one picture stays on this thread, as does any copy of fewer than 4 rows.
    if (BlitThreadCount <= 1 || Height < 4 || Src == Dest) {
        TBltDibToDib32FastThread w;
        w.Src = Src; w.Dest = Dest; w.Width = Width; w.SrcX = SrcX; w.SrcY = SrcY; w.DestX = DestX; w.DestY = DestY;
        w.FirstRow = 0;
        w.LastRow = Height - 1;
        w.Execute();
        return;
    }
    SplitBands<TBltDibToDib32FastThread>(Height, [&](TBltDibToDib32FastThread& w) {
        w.Src = Src; w.Dest = Dest; w.Width = Width; w.SrcX = SrcX; w.SrcY = SrcY; w.DestX = DestX; w.DestY = DestY;
    });
}

void TransBltDibToDib32FastAlphaIndex(TDibImage* Dest, TDibImage* Src, int32_t SrcX, int32_t SrcY, int32_t DestX,
                                      int32_t DestY, int32_t Width, int32_t Height, uint8_t Alpha, uint16_t Index,
                                      TDibImage*& IndexImage)
{
    if (Dest == nullptr || Src == nullptr)
        return;
    if (!Dest->ClipBlt(Src, SrcX, SrcY, DestX, DestY, Width, Height))
        return;
    if (!Is32(Dest) || !Is32(Src) || !IndexFits(IndexImage, Dest) || IndexImage == Dest || IndexImage == Src)
        return;
    auto init = [&](TTransBltDibToDib32FastAlphaIndexThread& w) {
        w.Src = Src; w.Dest = Dest; w.IndexImage = IndexImage; w.Alpha = Alpha; w.Index = Index; w.Width = Width;
        w.SrcX = SrcX; w.SrcY = SrcY; w.DestX = DestX; w.DestY = DestY;
    };
    // Src == Dest is accepted here, but such a copy stays on one thread for the same reason as in
    // BltDibToDib32Fast.
    if (BlitThreadCount <= 1 || Height < 4 || Src == Dest) {
        TTransBltDibToDib32FastAlphaIndexThread w;
        init(w);
        w.FirstRow = 0;
        w.LastRow = Height - 1;
        w.Execute();
        return;
    }
    SplitBands<TTransBltDibToDib32FastAlphaIndexThread>(Height, init);
}

void StretchBltDibToDib32Fast(TDibImage* Dest, TDibImage* Src, int32_t SrcX, int32_t SrcY, int32_t SrcWidth,
                              int32_t SrcHeight, int32_t DestX, int32_t DestY, int32_t DestWidth, int32_t DestHeight)
{
    if (Dest == nullptr || Src == nullptr)
        return;
    TRect sr, dr;
    double sx = 0, sy = 0;
    // ClipStretchBlt also returns false when the sizes are equal, after doing a plain copy itself.
    // Returning here therefore covers both the already-copied case and the empty case.
    if (!Dest->ClipStretchBlt(Src, SrcX, SrcY, SrcWidth, SrcHeight, DestX, DestY, DestWidth, DestHeight, sr, dr, sx,
                              sy))
        return;
    // Stretching within one picture could read pixels that are already overwritten, so it is
    // refused.
    if (!Is32(Dest) || !Is32(Src) || Src == Dest)
        return;
    // cols has one entry per clipped destination column. Only its contiguous mapped run is used,
    // which begins first columns into dr.
    std::vector<int32_t> cols = MapRun(dr.Left, RectWidth(dr), DestX, SrcX, SrcWidth, DestWidth, sr.Left, sr.Right);
    int32_t first = 0, count = 0;
    ValidRun(cols, first, count);
    if (count == 0)
        return;
    const int32_t* table = cols.data() + first;
    int32_t prev = -1;
    uint32_t* prevRow = nullptr;
    for (int32_t k = 0; k < RectHeight(dr); ++k) {
        // Uses the same exact mapping as MapRun, but computed inline because each row is visited
        // once and in order.
        int64_t u = int64_t(dr.Top) - DestY + k;
        int64_t r = SrcY + (u * SrcHeight) / DestHeight;
        if (r < sr.Top || r >= sr.Bottom)
            continue;
        uint32_t* d = Row32(Dest, dr.Top + k) + dr.Left + first;
        // Every row uses the same column table, so a row that maps to the same source row as the
        // last written row already holds these exact pixels. Example: doubling the height writes
        // each source row once by lookup and once by copy.
        if (r == prev && prevRow != nullptr) // same source row as the row above: copy it
            std::memcpy(d, prevRow, size_t(count) * 4);
        else
            StretchRow32(Row32(Src, int32_t(r)), d, table, count);
        prev = int32_t(r);
        prevRow = d;
    }
}

void TransStretchBltDibToDib32FastAlphaIndex(TDibImage* Dest, TDibImage* Src, int32_t SrcX, int32_t SrcY,
                                             int32_t SrcWidth, int32_t SrcHeight, int32_t DestX, int32_t DestY,
                                             int32_t DestWidth, int32_t DestHeight, uint8_t Alpha, uint16_t Index,
                                             TDibImage*& IndexImage)
{
    if (Dest == nullptr || Src == nullptr)
        return;
    TRect sr, dr;
    double sx = 0, sy = 0;
    if (!Dest->ClipStretchBltEx(Src, SrcX, SrcY, SrcWidth, SrcHeight, DestX, DestY, DestWidth, DestHeight, sr, dr,
                                sx, sy, Alpha, Index, IndexImage))
        return;
    if (!Is32(Dest) || !Is32(Src) || Src == Dest || !IndexFits(IndexImage, Dest) || IndexImage == Dest ||
        IndexImage == Src)
        return;
    std::vector<int32_t> cols = MapRun(dr.Left, RectWidth(dr), DestX, SrcX, SrcWidth, DestWidth, sr.Left, sr.Right);
    int32_t first = 0, count = 0;
    ValidRun(cols, first, count);
    if (count == 0 || RectHeight(dr) <= 0)
        return;
    // Unlike the plain stretch, the row map is built as an array so bands on other threads can
    // read it. It lives until SplitBands returns, after all threads are joined.
    std::vector<int32_t> rows = MapRun(dr.Top, RectHeight(dr), DestY, SrcY, SrcHeight, DestHeight, sr.Top, sr.Bottom);
    auto init = [&](TTransStretchBltDibToDib32FastAlphaIndexThread& w) {
        w.Src = Src; w.Dest = Dest; w.IndexImage = IndexImage; w.Alpha = Alpha; w.Index = Index;
        w.Rows = rows.data(); w.Columns = cols.data() + first; w.FirstColumn = dr.Left + first;
        w.ColumnCount = count; w.SrcRect = sr; w.DestRect = dr; w.ScaleX = sx; w.ScaleY = sy;
    };
    // Fewer than 5 destination rows are never split into bands.
    if (BlitThreadCount <= 1 || RectHeight(dr) < 5) {
        TTransStretchBltDibToDib32FastAlphaIndexThread w;
        init(w);
        w.FirstRow = 0;
        w.LastRow = RectHeight(dr) - 1;
        w.Execute();
        return;
    }
    SplitBands<TTransStretchBltDibToDib32FastAlphaIndexThread>(RectHeight(dr), init);
}

// ---------------------------------------------------------------------------
// Flip, mirror, clear, fill, line

void FlipDib32Vertical(TDibImage* Dib)
{
    if (!Is32(Dib))
        return;
    int32_t h = Dib->GetHeight();
    size_t bytes = size_t(Dib->GetWidth()) * 4;
    // Only h / 2 pairs are swapped, so with an odd height the middle row stays put. Exactly Width
    // * 4 bytes per row are exchanged.
    for (int32_t i = 0; i < h / 2; ++i) {
        uint8_t* a = Dib->ScanLine(i);
        uint8_t* b = Dib->ScanLine(h - 1 - i);
        std::swap_ranges(a, a + bytes, b);
    }
}

void MirrorDib32Horizontal(TDibImage* Dib)
{
    if (!Is32(Dib))
        return;
    int32_t w = Dib->GetWidth(), h = Dib->GetHeight();
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* r = Row32(Dib, y);
        std::reverse(r, r + w);
    }
}

void ClearDib(TDibImage* Dib, uint32_t Color)
{
    // Unlike the other routines, ClearDib accepts any bit count; only null, empty or
    // non-row-stored pictures are skipped.
    if (Dib == nullptr || !Dib->HasImage() || Dib->RowStep == 0)
        return;
    int32_t w = Dib->GetWidth(), h = Dib->GetHeight();
    switch (Dib->GetBitCount()) {
    case 32: {
        // The 32-bit case writes Width * Height pixels from Bits in one pass rather than row by
        // row.
        uint32_t* p = reinterpret_cast<uint32_t*>(Dib->Bits);
        std::fill(p, p + size_t(w) * size_t(h), Color);
        break;
    }
    case 24:
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* r = Dib->ScanLine(y);
            for (int32_t x = 0; x < w; ++x) {
                // Bytes 0, 1 and 2 of Color go to bytes 0, 1 and 2 of each pixel. Byte 3 of Color
                // is dropped.
                r[3 * x] = uint8_t(Color);
                r[3 * x + 1] = uint8_t(Color >> 8);
                r[3 * x + 2] = uint8_t(Color >> 16);
            }
        }
        break;
    case 8:
        for (int32_t y = 0; y < h; ++y)
            std::memset(Dib->ScanLine(y), 0, size_t(w));
        break;
    default: // 1, 4, 16 bits: all pixel bytes 0
        for (int32_t y = 0; y < h; ++y)
            std::memset(Dib->ScanLine(y), 0, Dib->RowSize);
        break;
    }
}

void FillRectDib32(TDibImage* Dib, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, uint32_t Color)
{
    if (!Is32(Dib))
        return;
    // Negative or past-the-edge bounds are refused outright. A Right below Left gives empty rows
    // through the max below, and Top >= Bottom gives no rows.
    if (Left < 0 || Top < 0 || Right > Dib->GetWidth() || Bottom > Dib->GetHeight())
        return; // outside the picture: refused rather than written past it
    for (int32_t y = Top; y < Bottom; ++y) {
        uint32_t* r = Row32(Dib, y);
        std::fill(r + Left, r + std::max(Left, Right), Color);
    }
    // Changed runs only when the rectangle was accepted and written.
    Dib->Changed();
}

void FillRectDib32Clipped(TDibImage* Dib, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, uint32_t Color)
{
    if (Dib == nullptr || !Dib->HasImage())
        return;
    int32_t w = Dib->GetWidth(), h = Dib->GetHeight();
    // Empty rectangles and those wholly outside the picture stop here, so FillRectDib32 only
    // receives bounds inside the picture. Its Is32 test still applies.
    if (Left >= Right || Top >= Bottom || Left >= w || Top >= h || Right <= 0 || Bottom <= 0)
        return;
    FillRectDib32(Dib, std::max(Left, 0), std::max(Top, 0), std::min(Right, w), std::min(Bottom, h), Color);
}

void LineDDAPixel32(int32_t X, int32_t Y, TDibImage* Dib)
{
    int32_t w = Dib->GetWidth(), h = Dib->GetHeight();
    // The C++ % operator keeps the sign of the dividend, so the next lines move negative
    // remainders into range. Example: X -3 with width 10 gives -3, then 7.
    int32_t x = X % w, y = Y % h;
    if (x < 0)
        x += w;
    if (y < 0)
        y += h;
    // The colour arrives through Dib->LineColor, which DrawLineDib32 sets before running the
    // rasteriser.
    Row32(Dib, y)[x] = Dib->LineColor;
}

void DrawLineDib32(TDibImage* Dib, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, uint32_t Color)
{
    // A zero width or height would make the modulo in LineDDAPixel32 divide by zero.
    if (!Is32(Dib) || Dib->GetWidth() == 0 || Dib->GetHeight() == 0)
        return;
    Dib->LineColor = Color;
    LineDDA(X1, Y1, X2, Y2, [Dib](int32_t X, int32_t Y) { LineDDAPixel32(X, Y, Dib); });
}

} // namespace imaging
