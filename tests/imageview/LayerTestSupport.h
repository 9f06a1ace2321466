/*
 * Layer test helpers built on Qt objects. A TView registers itself in its TWindow's views on
 * construction and removes itself on destruction, and the window's destructor deletes any views
 * still listed before Qt tears the window down. Each view owns a TZLayerSupport created with the
 * view as its host, and maps image and client coordinates by a scale and a Left, Top offset, while
 * every drawing call does nothing. Tests steer behaviour through public fields such as scale,
 * flags, withCanvas, stereo and lens.
 */
#pragma once
// A stand-in view and work window for the layer tests: the view offers a
// canvas that records what it is asked and owns a TZLayerSupport; the window
// hosts one or two views (a stereo pair) and can have a lens window.

#include <QPaintEvent>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <memory>
#include <vector>

#include "imageview/ZBasLayer.h"
#include "imageview/ZLayerSupport.h"
#include "platform/Canvas.h"

namespace layertest {

using namespace imageview;

// A window that records the regions it is asked to repaint.
class TWindow : public QWidget, public IZWorkWindow {
public:
    // The default size is 400 × 300.
    explicit TWindow(int w = 400, int h = 300)
    {
        resize(w, h);
    }
    ~TWindow() override;
    // The controls are the registered views, counted and indexed in registration order.
    int32_t GetControlCount() override { return int32_t(views.size()); }
    QObject* GetControl(int32_t Index) override;
    QObject* GetLens() override { return lens; }
    bool IsStereo() override { return stereo; }

    // Filled by TView's constructor and pruned by its destructor; the window deletes whatever
    // remains.
    std::vector<QObject*> views;
    QWidget* lens = nullptr;
    bool stereo = false;
    // paintEvent only records the region, so tests can check what was invalidated without any
    // drawing.
    std::vector<QRegion> painted;

protected:
    void paintEvent(QPaintEvent* e) override { painted.push_back(e->region()); }
};

// The stand-in view: identity transform at Left, Top; a small back bitmap.
class TView : public QObject, public IZCanvasSupport, public IZHostView {
public:
    // A null window is allowed, and the view then joins no list. Members initialise in declaration
    // order, so image exists before canvas takes its address, and support is built last with this
    // view as its host.
    explicit TView(TWindow* Window, int32_t Left = 0, int32_t Top = 0)
        : QObject(Window), window(Window), left(Left), top(Top), image(64, 64, QImage::Format_RGB32),
          canvas(std::make_unique<TCanvas>(&image)), support(new TZLayerSupport(this))
    {
        if (Window)
            Window->views.push_back(this);
    }
    ~TView() override
    {
        // window is a QPointer, so it is null once the window is gone and no erase is tried.
        if (window)
            std::erase(window->views, static_cast<QObject*>(this));
        // If the support was already deleted, the QPointer is null and deleting it does nothing.
        delete support.data();
    }
    TZLayerSupport* host() { return support.data(); }

    // ---- IZHostView
    IZLayerHost* LayerHost() override { return support.data(); }
    QWidget* HostWindow() override { return window; }
    uint8_t ViewHostFlags() override { return flags; }
    void SetViewHostFlags(uint8_t Flags) override { flags = Flags; }

    // ---- IZCanvasSupport
    TCanvas* GetCanvas() override { return withCanvas ? canvas.get() : nullptr; }
    imaging::TZBitmap* GetBitmap() override { return nullptr; }
    // The view rectangle matches the 64 × 64 back image.
    void GetViewRect(TRect& R) override { R = TRect{0, 0, 64, 64}; }
    void SetTransform(int32_t, int32_t, double, double, double, double) override {}
    void GetTransform(double& sx, double& ox, double& sy, double& oy, int32_t& hx, int32_t& hy) override
    {
        sx = scale, ox = 0, sy = scale, oy = 0, hx = 0, hy = 0;
    }
    double ImageToViewX(double X) override { return X * scale; }
    double ImageToViewY(double Y) override { return Y * scale; }
    double ViewToImageX(double X) override { return X / scale; }
    double ViewToImageY(double Y) override { return Y / scale; }
    // The Sub and Add methods shift by the offset only, without scaling.
    double SubLeft(double X) override { return X - left; }
    double SubTop(double Y) override { return Y - top; }
    double AddLeft(double X) override { return X + left; }
    double AddTop(double Y) override { return Y + top; }
    // Client coordinates are image coordinates scaled and then shifted: with left 10 and scale 2,
    // image x 5 is client 20, and client 20 maps back to 5.
    double ClientToImageX(double X) override { return (X - left) / scale; }
    double ClientToImageY(double Y) override { return (Y - top) / scale; }
    double ImageToClientX(double X) override { return left + X * scale; }
    double ImageToClientY(double Y) override { return top + Y * scale; }
    void PaintBackground(imaging::TZBitmap*, const TRect*) override {}
    void Pixel(double, double) override {}
    void MoveTo(double, double) override {}
    void Line(double, double, double, double) override {}
    void LineTo(double, double) override {}
    // Reports success without calling the callback.
    bool LineDDA(const platform::TLineDDAProc&, intptr_t, double, double, double, double) override { return true; }
    void Rectangle(double, double, double, double) override {}
    void Polyline(const std::vector<TDoublePoint>&, bool) override {}
    void DrawDataBitmap(imaging::TZDataBitMap*, const TRect*, double, double, double, double, uint8_t,
                        const imaging::TZTransparency*, bool, imaging::TResampleCache*) override
    {
    }
    void Arc(double, double, double, double, double, double, double, double) override {}
    void Chord(double, double, double, double, double, double, double, double) override {}
    void Draw(const QImage&, bool, double, double) override {}
    void Ellipse(double, double, double, double) override {}
    void Circle(bool, double, double, double) override {}
    void FillRect(double, double, double, double) override {}
    void FloodFill(TColor, platform::TFillStyle, double, double) override {}
    void Pie(double, double, double, double, double, double, double, double) override {}
    void PolyBezier(const std::vector<TDoublePoint>&) override {}
    void Polygon(const std::vector<TDoublePoint>&) override {}
    void RoundRect(double, double, double, double, double, double) override {}
    void StretchDraw(const QImage&, double, double, double, double) override {}

    QPointer<TWindow> window;
    int32_t left, top;
    double scale = 1.0;
    // flags start at 1 and are read and written through the IZHostView methods.
    uint8_t flags = 1;
    bool withCanvas = true;
    QImage image;
    std::unique_ptr<TCanvas> canvas;
    QPointer<TZLayerSupport> support;
};

inline TWindow::~TWindow()
{
    // Views go first, while the window can still be asked.
    for (QObject* v : std::vector<QObject*>(views))
        delete v;
}

inline QObject* TWindow::GetControl(int32_t Index)
{
    // Out-of-range indexes give null.
    return Index >= 0 && Index < int32_t(views.size()) ? views[size_t(Index)] : nullptr;
}

// A layer class of its own, to tell twins of different classes apart.
class TOtherLayer : public TCustomZGraphLayer {
public:
    using TCustomZGraphLayer::TCustomZGraphLayer;
};

// A layer that takes part in clipboard handling.
class TClipLayer : public TZGraphLayer, public IZClipboard {
public:
    using TZGraphLayer::TZGraphLayer;
    // Always enabled; each clipboard hook only bumps its counter, so tests can check how often it
    // ran.
    bool ClipboardEnabled() override { return true; }
    void InitClipboard() override { ++inits; }
    void DoneClipboard() override { ++dones; }
    void ClipboardChanged() override { ++changes; }
    int inits = 0, dones = 0, changes = 0;
};

} // namespace layertest
