/*
 * Prepares 32-bit yarn pictures for drawing: a Lanczos resample split into row bands across worker
 * threads, horizontal tiling, a blocked transpose and a random strip start. Tiling and turning
 * build a new picture and swap it into the caller's pointer only on success, so a refusal leaves
 * the old picture in place.
 */
#include "simulation/YarnStrips.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "data/Settings.h"
#include "data/YarnTables.h"
#include "platform/PasRandom.h"
#include "simulation/SimThreads.h"

namespace simulation {

namespace {

bool Usable32(const TDibImage& P)
{
    return P.HasImage() && P.GetBitCount() == 32 && P.GetWidth() > 0 && P.GetHeight() > 0;
}

} // namespace

bool LanczosResize(const TDibImage& Source, TDibImage& Target)
{
    if (!Usable32(Source) || !Usable32(Target))
        return false;
    // The same picture as source and target counts as already resized and is left untouched.
    if (&Source == &Target)
        return true;
    const int32_t sw = Source.GetWidth(), sh = Source.GetHeight();
    const int32_t tw = Target.GetWidth(), th = Target.GetHeight();
    // One plan for the full rectangles is shared read-only by every band, and each band writes
    // only its own target rows.
    const TRectResampler plan(sw, sh, imaging::Rect(0, 0, sw, sh), tw, th, imaging::Rect(0, 0, tw, th), true);
    ParallelBands(th, data::ThreadCount,
                  [&](int32_t First, int32_t Last) { plan.Run(Source, Target, First, Last); });
    Target.Changed();
    return true;
}

bool TileYarnPicture(std::unique_ptr<TDibImage>& Picture, int32_t Extra)
{
    if (!Picture || !Usable32(*Picture) || Extra < 0)
        return false;
    const int32_t w = Picture->GetWidth(), h = Picture->GetHeight();
    const int64_t nw = int64_t(w) + Extra;
    if (nw > INT32_MAX)
        return false;
    auto tiled = data::NewYarnPicture();
    if (!imaging::NewDib32(tiled.get(), int32_t(nw), h) || !tiled->HasImage())
        return false;
    // Example: width 100 and Extra 250 give width 350, three whole copies and 50 more columns; an
    // Extra below the width gives one copy and Extra columns.
    const int64_t whole = nw / w, rest = nw % w;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* src = Picture->ScanLine(y);
        uint8_t* dst = tiled->ScanLine(y);
        for (int64_t c = 0; c < whole; ++c, dst += size_t(w) * 4)
            std::memcpy(dst, src, size_t(w) * 4);
        // dst now points just past the last whole copy; a rest of 0 copies nothing.
        std::memcpy(dst, src, size_t(rest) * 4);
    }
    Picture = std::move(tiled);
    return true;
}

bool TurnYarnPicture(std::unique_ptr<TDibImage>& Picture)
{
    if (!Picture || !Usable32(*Picture))
        return false;
    const int32_t w = Picture->GetWidth(), h = Picture->GetHeight();
    auto turned = data::NewYarnPicture();
    if (!imaging::NewDib32(turned.get(), h, w) || !turned->HasImage())
        return false;
    // Storage rows of both pictures: the old row r, column c lands on the new
    // row c, column r. Done in blocks so that both sides stay in the cache.
    const uint8_t* src = Picture->Bits;
    uint8_t* dst = turned->Bits;
    constexpr int32_t kBlock = 32;
    for (int32_t r0 = 0; r0 < h; r0 += kBlock) {
        const int32_t r1 = std::min(h, r0 + kBlock);
        for (int32_t c0 = 0; c0 < w; c0 += kBlock) {
            const int32_t c1 = std::min(w, c0 + kBlock);
            for (int32_t r = r0; r < r1; ++r) {
                // Source offset (r x w + c) x 4, destination (c x h + r) x 4: the new picture is h
                // wide, so old row r becomes new column r.
                const uint8_t* s = src + (size_t(r) * size_t(w) + size_t(c0)) * 4;
                for (int32_t c = c0; c < c1; ++c, s += 4)
                    std::memcpy(dst + (size_t(c) * size_t(h) + size_t(r)) * 4, s, 4);
            }
        }
    }
    Picture = std::move(turned);
    return true;
}

int32_t RandomStart(int32_t Length, bool Flip)
{
    const int32_t r = platform::Random(Length);
    // Flip mirrors the draw: a draw of 3 in a strip of 10 gives 7.
    return Flip ? Length - r : r;
}

} // namespace simulation
