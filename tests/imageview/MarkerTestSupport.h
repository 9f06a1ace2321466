#pragma once
// A work window with one real bitmap view (and its layer host) for the marker
// tests: the picture shows at scale 1 from the window's top-left corner, so
// image and client coordinates agree. Mouse sequences go to the window as Qt
// events, through the view's routing to the active layer.

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMouseEvent>

#include <memory>
#include <vector>

#include "ViewTestSupport.h"
#include "imageview/ZLayerSupport.h"
#include "imageview/ZMarkerLayer.h"

namespace markertest {

using namespace imageview;

class TWorkWindow : public QWidget, public IZScrollSupport, public IZWorkWindow {
public:
    explicit TWorkWindow(int w = 200, int h = 160, double scale = 1.0) : pic(viewtest::Picture(w, h, 0xFF808080))
    {
        resize(w, h);
        setAttribute(Qt::WA_DontShowOnScreen);
        view = new TZBitmapControl(this);
        view->SetLayerSupport(std::make_unique<TZLayerSupport>(view));
        view->SetBounds(0, 0, w, h);
        view->SetAlign(alLeftTop);
        view->SetBitmap(pic.get());
        if (scale != 1.0) {
            view->SetUseZoom(false);
            view->SetScale(false, scale, scale);
        }
        Paint();
    }
    ~TWorkWindow() override
    {
        view->SetBitmap(nullptr);
        delete view;
    }

    // ---- IZWorkWindow
    int32_t GetControlCount() override { return 1; }
    QObject* GetControl(int32_t Index) override { return Index == 0 ? view : nullptr; }
    QObject* GetLens() override { return nullptr; }
    bool IsStereo() override { return false; }
    // ---- IZScrollSupport
    bool CenterImagePoint(int32_t, double X, double Y) override
    {
        centred.push_back({X, Y});
        return true;
    }
    bool ScrollImagePointTo(int32_t, const TPoint&, double, double) override { return false; }
    void PaintBackground(imaging::TZBitmap* Bitmap, const TRect* Rect) override {}
    void Refresh() override {}

    // Renders the whole view into its back bitmap (layers included).
    void Paint() { viewtest::PaintAll(*view); }
    uint32_t Px(int x, int y) { return viewtest::Px(*view, x, y); }

    void Mouse(QEvent::Type Type, Qt::MouseButton Button, Qt::MouseButtons Buttons, double X, double Y,
               Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
    {
        const QPointF p(view->ImageToClientX(X), view->ImageToClientY(Y));
        QMouseEvent e(Type, p, mapToGlobal(p), Button, Buttons, Modifiers);
        QCoreApplication::sendEvent(this, &e);
    }
    void Press(double X, double Y, Qt::MouseButton B = Qt::LeftButton) { Mouse(QEvent::MouseButtonPress, B, B, X, Y); }
    void Release(double X, double Y, Qt::MouseButton B = Qt::LeftButton)
    {
        Mouse(QEvent::MouseButtonRelease, B, Qt::NoButton, X, Y);
    }
    void Move(double X, double Y, Qt::MouseButtons Held = Qt::NoButton)
    {
        Mouse(QEvent::MouseMove, Qt::NoButton, Held, X, Y);
    }
    void Click(double X, double Y)
    {
        Move(X, Y);
        Press(X, Y);
        Release(X, Y);
    }
    void DoubleClick(double X, double Y)
    {
        Click(X, Y);
        Mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, X, Y);
        Release(X, Y);
    }
    // A right click, then the context-menu request it makes; true when a
    // popup would have been offered.
    bool RightClick(double X, double Y)
    {
        Press(X, Y, Qt::RightButton);
        Release(X, Y, Qt::RightButton);
        return view->GetPopupMenu() != nullptr;
    }
    void Drag(double X1, double Y1, double X2, double Y2, int Steps = 4)
    {
        Move(X1, Y1);
        Press(X1, Y1);
        for (int i = 1; i <= Steps; ++i)
            Move(X1 + (X2 - X1) * i / Steps, Y1 + (Y2 - Y1) * i / Steps, Qt::LeftButton);
        Release(X2, Y2);
    }

    std::unique_ptr<TZDataBitMap> pic;
    TZBitmapControl* view;
    std::vector<TDoublePoint> centred;
};

// The events a layer fired, as text: "b:add:0" (before, action, number) or
// "m:move:1:2" (marker after, action, object, node).
struct TEventLog {
    std::vector<std::string> lines;
    void Attach(TCustomMarkerLayer& L)
    {
        static const char* objectNames[] = {"add",    "delete", "resize", "move",  "rotate",
                                            "clear",  "smooth", "marker", "select", "unselect",
                                            "copy",   "paste",  "high",   "remhigh", "none"};
        static const char* markerNames[] = {"add", "insert", "delete", "move"};
        L.OnBeforeObject = [this](QObject*, TObjectAction A, int32_t N) {
            lines.push_back(std::string("B:") + objectNames[A] + ":" + std::to_string(N));
        };
        L.OnObject = [this](QObject*, TObjectAction A, int32_t N) {
            lines.push_back(std::string("A:") + objectNames[A] + ":" + std::to_string(N));
        };
        L.OnBeforeMarker = [this](QObject*, TMarkerAction A, int32_t O, int32_t M) {
            lines.push_back(std::string("b:") + markerNames[A] + ":" + std::to_string(O) + ":" + std::to_string(M));
        };
        L.OnMarker = [this](QObject*, TMarkerAction A, int32_t O, int32_t M) {
            lines.push_back(std::string("a:") + markerNames[A] + ":" + std::to_string(O) + ":" + std::to_string(M));
        };
    }
    int Count(const std::string& Line) const { return int(std::count(lines.begin(), lines.end(), Line)); }
};

} // namespace markertest
