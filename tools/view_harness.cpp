// A small window for trying the zoomable view by hand (not part of the
// program): vexo-view-harness [picture.bmp] [gradient style 0-5].
// Ctrl+click or Ctrl+wheel zooms in, Alt zooms out, Shift+drag zooms to a
// rectangle as a pan, the right button opens the view's menu, "m" switches
// image moving, "t" plays a transition to a second picture. Three layers sit
// on the view with the layer toolbar: a grid below the picture, a sketch that
// takes clicks while active, and marks with toolbar commands.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>
#include <memory>

#include "imageview/ZBasLayer.h"
#include "imageview/ZImage.h"
#include "imageview/ZLayerSupport.h"
#include "resources/Resources.h"

using namespace imageview;

namespace {

class TViewport : public QWidget, public IZScrollSupport, public IZWorkWindow {
public:
    QObject* hosted = nullptr;
    int32_t GetControlCount() override { return hosted ? 1 : 0; }
    QObject* GetControl(int32_t Index) override { return Index == 0 ? hosted : nullptr; }
    QObject* GetLens() override { return nullptr; }
    bool IsStereo() override { return false; }
    std::function<bool(int32_t, const TPoint&, double, double)> scrollTo;
    std::function<void()> adjust;
    TZBackground background{this};
    TColor colour = 0x505050;

    bool CenterImagePoint(int32_t Index, double X, double Y) override
    {
        return ScrollImagePointTo(Index, TPoint{width() / 2, height() / 2}, X, Y);
    }
    bool ScrollImagePointTo(int32_t Index, const TPoint& P, double X, double Y) override
    {
        return scrollTo && scrollTo(Index, P, X, Y);
    }
    void PaintBackground(imaging::TZBitmap* Bitmap, const TRect* Rect) override
    {
        const TRect r = Rect ? TRect{Rect->Left, Rect->Top, Rect->Right + 1, Rect->Bottom + 1}
                             : TRect{0, 0, width(), height()};
        background.Paint(Bitmap, r, colour);
    }
    void Refresh() override
    {
        repaint();
        QCoreApplication::processEvents();
    }
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::Type(WM_ZVIEWCHANGED)) {
            if (adjust)
                adjust();
            return true;
        }
        if (e->type() == QEvent::Type(WM_ZPOPUP)) {
            if (!LayerPopup())
                LayerPopup() = new QMenu(this);
            LayerPopup()->clear();
            for (QObject* c : children())
                if (auto* v = qobject_cast<TZControl*>(c))
                    v->AppendPopup(LayerPopup());
            return true;
        }
        return QWidget::event(e);
    }
};

class TWindow : public QAbstractScrollArea {
public:
    TWindow()
    {
        port = new TViewport;
        setViewport(port);
        view = new TZBitmapControl(port);
        view->SetLayerSupport(std::make_unique<TZLayerSupport>(view));
        port->hosted = view;
        port->adjust = [this] { AdjustView(); };
        port->scrollTo = [this](int32_t, const TPoint& P, double X, double Y) {
            const int h = horizontalScrollBar()->value(), v = verticalScrollBar()->value();
            horizontalScrollBar()->setValue(h + int(std::lrint(view->ImageToClientX(X))) - P.X);
            verticalScrollBar()->setValue(v + int(std::lrint(view->ImageToClientY(Y))) - P.Y);
            return h != horizontalScrollBar()->value() || v != verticalScrollBar()->value();
        };
    }
    void AdjustView()
    {
        int32_t w = port->width(), h = port->height();
        if (TZDataBitMap* b = view->Bitmap()) {
            w = std::max(int32_t(std::trunc(b->DataWidth() * view->ScaleX())), w);
            h = std::max(int32_t(std::trunc(b->DataHeight() * view->ScaleY() * view->ScaleRatio())), h);
        }
        view->SetBounds(view->Left(), view->Top(), w, h);
        horizontalScrollBar()->setRange(0, std::max(0, w - port->width()));
        verticalScrollBar()->setRange(0, std::max(0, h - port->height()));
        horizontalScrollBar()->setPageStep(port->width());
        verticalScrollBar()->setPageStep(port->height());
        scrollContentsBy(0, 0);
        port->update();
    }
    void scrollContentsBy(int, int) override
    {
        view->SetBounds(-horizontalScrollBar()->value(), -verticalScrollBar()->value(), view->Width(),
                        view->Height());
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QAbstractScrollArea::resizeEvent(e);
        view->Resize();
        AdjustView();
    }
    void wheelEvent(QWheelEvent* e) override
    {
        const QPoint g = e->globalPosition().toPoint();
        view->MouseWheel(ShiftStateOf(e->modifiers(), e->buttons()), TPoint{g.x(), g.y()}, e->angleDelta().y() < 0);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_M)
            view->SetMoveImage(!view->MoveImage());
        else if (e->key() == Qt::Key_T && second) {
            std::swap(first, second);
            view->SetBitmap(first.get());
        }
    }
    TViewport* port;
    TZBitmapControl* view;
    std::unique_ptr<TZDataBitMap> first, second;
};

std::unique_ptr<TZDataBitMap> Pattern(int w, int h, int seed)
{
    auto p = std::make_unique<TZDataBitMap>();
    p->CreateData(w, h, 1, 3, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t r = uint32_t((x * 255) / w), g = uint32_t((y * 255) / h);
            const uint32_t b = ((x / 16 + y / 16 + seed) & 1) ? 220 : 60;
            reinterpret_cast<uint32_t*>(p->Rows()[size_t(y)])[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    StartViewLibrary();
    TWindow w;
    w.resize(900, 600);
    if (argc > 1 && std::string(argv[1]) != "-") {
        w.first = std::make_unique<TZDataBitMap>();
        w.first->LoadFromFile(argv[1], imaging::mmMemory);
    } else {
        w.first = Pattern(640, 400, 0);
    }
    w.second = Pattern(500, 500, 1);
    if (argc > 2) {
        w.port->background.SetEndColor(0xC08040);
        w.port->background.SetStyle(TGradientStyle(std::atoi(argv[2]) % 6));
    }
    w.view->Transition()->Effect = trLSlide;
    w.view->Transition()->Speed = tsFast;
    w.view->SetGridScale(16);
    w.view->SetBitmap(w.first.get());
    // The layers.
    TZGraphLayer grid(&w), sketch(&w), marks(&w);
    grid.Caption = "Grid";
    grid.SetZOrder(-1);
    grid.OnPaint = [](QObject*, IZCanvasSupport* c) {
        c->GetCanvas()->Pen.Color = 0x00FFFF;
        for (int x = 0; x <= 640; x += 80)
            c->Line(x, 0, x, 400);
    };
    sketch.Caption = "Sketch";
    std::vector<TDoublePoint> points;
    sketch.OnPaint = [&points](QObject*, IZCanvasSupport* c) {
        c->GetCanvas()->Pen.Color = 0x0000FF;
        c->GetCanvas()->Pen.Width = 3;
        for (const TDoublePoint& p : points)
            c->Circle(false, p.X, p.Y, 6);
        c->GetCanvas()->Pen.Width = 1;
    };
    sketch.OnMouseDown = [&points, &sketch](QObject*, TMouseButton, TShiftState, double X, double Y) {
        points.push_back({X, Y});
        sketch.InvalidateHosts();
    };
    marks.Caption = "Marks";
    marks.OnUpdateCommand = [&marks](QObject*) {
        marks.DefineCommand("", "Pen|LAYER", [](QObject*) {}, 1, false, true, true, true, nullptr, 0, 3, 0, 0);
        marks.DefineCommand("", "Eye|VISIBLE", [](QObject*) {}, 1, false, false, true, true, nullptr, 0, 3, 0, 0);
    };
    const char* glyphs[] = {"LAYER", "ACTIVE", "VISIBLE"};
    int g = 0;
    for (TZGraphLayer* l : {&grid, &sketch, &marks}) {
        std::string_view bytes;
        QImage glyph;
        if (resources::FindResource("BITMAP", glyphs[g++], bytes))
            glyph.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()));
        l->SetGlyph(&glyph);
        l->SetParent(w.port);
    }
    grid.SetVisible(true);
    sketch.SetActive(true);
    points.push_back({200, 150});
    w.show();
    w.AdjustView();
    return app.exec();
}
