#pragma once
// Helpers of the view tests: a work window stand-in that records what the
// views ask of it, pictures of known colours, and back-bitmap pixel reads.

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "imageview/ZImage.h"

namespace viewtest {

using namespace imageview;

// A parent window that implements the work window's scroll support: it
// records the requests and paints its background with a TZBackground.
class THost : public QWidget, public IZScrollSupport {
public:
    THost(int w, int h) : background(this)
    {
        resize(w, h);
        setAttribute(Qt::WA_DontShowOnScreen);
    }
    bool CenterImagePoint(int32_t Index, double X, double Y) override
    {
        centred.push_back({X, Y});
        return true;
    }
    bool ScrollImagePointTo(int32_t Index, const TPoint& P, double X, double Y) override
    {
        scrolledTo.push_back({P, TDoublePoint{X, Y}});
        return true;
    }
    void PaintBackground(imaging::TZBitmap* Bitmap, const TRect* Rect) override
    {
        const TRect r = Rect ? TRect{Rect->Left, Rect->Top, Rect->Right + 1, Rect->Bottom + 1}
                             : TRect{0, 0, width(), height()};
        background.Paint(Bitmap, r, colour);
    }
    void Refresh() override
    {
        ++refreshes;
        if (onRefresh)
            onRefresh();
    }

    TZBackground background;
    TColor colour = 0x404040;
    std::vector<TDoublePoint> centred;
    std::vector<std::pair<TPoint, TDoublePoint>> scrolledTo;
    int refreshes = 0;
    std::function<void()> onRefresh;
};

// A 32-bit top-down picture filled with one colour (0xAARRGGBB).
inline std::unique_ptr<TZDataBitMap> Picture(int w, int h, uint32_t argb = 0xFF2080C0)
{
    auto d = std::make_unique<TZDataBitMap>();
    d->CreateData(w, h, 1, 3, true);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(d->Rows()[size_t(y)]);
        std::fill(row, row + w, argb);
    }
    return d;
}

// Back-bitmap pixel as 0xRRGGBB.
inline uint32_t Px(TZControl& v, int x, int y)
{
    return reinterpret_cast<const uint32_t*>(v.GetBitmap()->Rows()[size_t(y)])[x] & 0xFFFFFFu;
}

// Paints the whole client area of the view's parent once.
inline void PaintAll(TZControl& v)
{
    QImage screen(v.Parent()->size(), QImage::Format_RGB32);
    QPainter p(&screen);
    v.PaintClipBox(&p, TRect{-v.Left(), -v.Top(), v.Parent()->width() - v.Left(), v.Parent()->height() - v.Top()});
}

} // namespace viewtest
