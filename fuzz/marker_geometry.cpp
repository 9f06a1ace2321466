// Marker objects of every kind with arbitrary nodes, smoothing, marker
// sizes, angles, arrows and styles, in a layer and in a free collection:
// outline, hit tests, inside test, bounds and painting into a small view at
// an arbitrary scale. Never a crash, a read outside a list or a hang.

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEXO_LSAN 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
// Defined only under AddressSanitizer, from either the clang feature test or the GCC macro. It
// guards the leak-checker calls below.
#define VEXO_LSAN 1
#endif

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#ifdef VEXO_LSAN
#include <sanitizer/lsan_interface.h>
#endif

#include "imageview/ZImage.h"
#include "imageview/ZLayerSupport.h"
#include "imageview/ZMarkerLayer.h"

using namespace imageview;

namespace {

// Reads the input as a byte source that gives 0 once it is exhausted, so every parameter stays
// defined after the input ends.
class TReader {
public:
    TReader(const uint8_t* d, size_t n) : p_(d), n_(n) {}
    uint8_t Byte() { return n_ ? (--n_, *p_++) : 0; }
    // Chooses a table entry by a byte modulo the count. With the 30 coordinates, a byte of 45
    // picks entry 15, which is 1e6.
    template <typename T> T Pick(const T* Table, size_t Count) { return Table[Byte() % Count]; }
    // Builds a double from eight input bytes, so any bit pattern can reach a node, including NaN,
    // infinities and denormals. Bytes past the end of the input count as zero.
    double Raw()
    {
        double v = 0;
        uint8_t b[8] = {};
        for (uint8_t& x : b)
            x = Byte();
        std::memcpy(&v, b, 8);
        return v;
    }
    size_t Left() const { return n_; }

private:
    const uint8_t* p_;
    size_t n_;
};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Coordinates in and around the 40 by 30 picture, at its edges, and at extremes: huge, tiny,
// infinite and NaN.
const double kCoords[] = {0, 1, -1, 0.3, 0.5, 2.5, 10, 20, 31.7, 40, 47, 63, 64, 100, -20, 1e6, -1e9, 1e300,
                          -1e308, 1e-300, kInf, kNaN, 5, 6, 7, 8, 12.25, 30, 33, 50};
// Smoothing and size values include zero, negatives and both int32 limits, so arithmetic on them
// meets overflow boundaries.
const int32_t kSmooth[] = {-5, 0, 1, 2, 3, 4, 10, 1000, 5000, std::numeric_limits<int32_t>::max(),
                           std::numeric_limits<int32_t>::min()};
const int32_t kSizes[] = {7, 0, 1, 3, -7, 11, 100, -100000, 1 << 30, std::numeric_limits<int32_t>::max(),
                          std::numeric_limits<int32_t>::min()};
// The angles include very large, tiny negative, NaN and infinite values next to ordinary degrees.
const float kAngles[] = {0, 1, -1, 45, 90, 180, -180, 359.5f, 1e30f, -1e-30f, std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity()};
const double kScales[] = {1, 2, 3.5, 0.25, 0.01, 1e-6, 17, 400, 1e7};
const int32_t kPenWidths[] = {1, 0, 2, 3, 5, -1, 9};

QApplication& App()
{
    static int argc = 1;
    static char name[] = "fuzz_marker_geometry";
    static char* argv[] = {name, nullptr};
    // Created once and never deleted, so the application lives across every input.
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        // The font library keeps what it loads for the process: loaded here,
        // once, it is no leak of any input.
#ifdef VEXO_LSAN
        __lsan_disable();
#endif
        // Drawing text once forces the fonts to load while leak checking is off.
        QImage probe(8, 8, QImage::Format_RGB32);
        QPainter(&probe).drawText(0, 8, QStringLiteral("0123456789"));
#ifdef VEXO_LSAN
        __lsan_enable();
#endif
        return a;
    }();
    return *app;
}

// A window with one bitmap view, as the layers find their views.
class TWindow : public QWidget, public IZWorkWindow {
public:
    // Sets up a 64 by 48 window that is never shown, with one view over a 40 by 30 one-channel
    // picture. The view is the only control it reports, at index 0.
    TWindow()
    {
        resize(64, 48);
        setAttribute(Qt::WA_DontShowOnScreen);
        pic.CreateData(40, 30, 1, 3, true);
        view = new TZBitmapControl(this);
        view->SetLayerSupport(std::make_unique<TZLayerSupport>(view));
        view->SetBounds(0, 0, 64, 48);
        view->SetAlign(alLeftTop);
        view->SetBitmap(&pic);
    }
    ~TWindow() override
    {
        // Detaches the picture before the view is deleted, since the view holds a pointer to this
        // member.
        view->SetBitmap(nullptr);
        delete view;
    }
    int32_t GetControlCount() override { return 1; }
    QObject* GetControl(int32_t Index) override { return Index == 0 ? view : nullptr; }
    QObject* GetLens() override { return nullptr; }
    bool IsStereo() override { return false; }
    // Paints the whole view into a throwaway image the size of the window.
    void Paint()
    {
        QImage screen(size(), QImage::Format_RGB32);
        QPainter p(&screen);
        view->PaintClipBox(&p, TRect{0, 0, 64, 48});
    }

    TZDataBitMap pic;
    TZBitmapControl* view;
};

// Gives an object one of 9 kinds and up to 12 nodes. A node takes raw bit patterns when the byte's
// low three bits are zero. One byte's bits then choose which style settings are applied.
void Fill(TReader& r, TZMarkerObject* o)
{
    o->OType = TObjectType(r.Byte() % 9);
    const int nodes = r.Byte() % 13;
    for (int i = 0; i < nodes; ++i) {
        const bool raw = (r.Byte() & 7) == 0;
        const double x = raw ? r.Raw() : r.Pick(kCoords, std::size(kCoords));
        const double y = raw ? r.Raw() : r.Pick(kCoords, std::size(kCoords));
        // When the byte's low two bits are zero, the node is added with an index from -2 to 13
        // rather than -1.
        o->AddNode((r.Byte() & 3) == 0 ? int32_t(r.Byte() % 16) - 2 : -1, x, y);
    }
    const uint8_t what = r.Byte();
    if (what & 1)
        o->SetSmooth(r.Pick(kSmooth, std::size(kSmooth)));
    if (what & 2)
        o->SetMarkerSize(r.Pick(kSizes, std::size(kSizes)));
    if (what & 4)
        o->SetAngle(r.Pick(kAngles, std::size(kAngles)));
    if (what & 8)
        o->SetArrowStyle(TArrowStyle(r.Byte() & 15));
    if (what & 16)
        o->SetMarkerStyle(TMarkerStyle(r.Byte() % 9));
    if (what & 32) {
        o->SetPenWidth(r.Pick(kPenWidths, std::size(kPenWidths)));
        o->SetPenStyle(platform::TPenStyle(r.Byte() % 7));
        o->SetBrushStyle(platform::TBrushStyle(r.Byte() % 8));
    }
    if (what & 64)
        o->SetMarchingAnts(true);
    if (what & 128) {
        o->SetShowNodes(r.Byte() & 1);
        o->SetShowNumber(r.Byte() & 1);
    }
    // This last step may set a node at an index from -2 to 13, which can lie beyond the nodes the
    // object holds.
    if ((r.Byte() & 3) == 0)
        o->SetNode(int32_t(r.Byte() % 16) - 2, TDoublePoint{r.Pick(kCoords, std::size(kCoords)), 3});
}

// Queries and paints one object: outline points at indices from -8 to 247 and at the last one, hit
// and containment tests at three table points, every form of bounds, a corner index 0..5, and
// painting through the view.
void Exercise(TReader& r, TZMarkerObject* o, IZCanvasSupport* IZC)
{
    const int32_t count = o->OutlineCount();
    for (int i = 0; i < 4; ++i)
        o->OutlinePoint(int32_t(r.Byte()) - 8);
    if (count > 0)
        o->OutlinePoint(count - 1);
    std::vector<TDoublePoint> outline;
    o->GetOutline(outline);
    for (int i = 0; i < 3; ++i) {
        const double x = r.Pick(kCoords, std::size(kCoords)), y = r.Pick(kCoords, std::size(kCoords));
        TObjectHit hit;
        o->HitTest(IZC, r.Byte() & 1, x, y, hit);
        o->ContainsPoint(x, y);
    }
    TRect bounds;
    o->GetBoundsRect(IZC, bounds);
    double x1, y1, x2, y2;
    o->GetGroupBounds(x1, y1, x2, y2, r.Byte() & 1);
    o->GetIntBounds(bounds);
    o->GetRectCorner(int32_t(r.Byte() % 6));
    o->PaintObject(IZC);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    App();
    TReader r(data, size);
    // Made once and kept across inputs, so the view and its back bitmap are reused. Each input
    // sets the zoom and scale again first.
    static TWindow* window = new TWindow; // one view for every input
    TWindow& w = *window;
    const double scale = r.Pick(kScales, std::size(kScales));
    w.view->SetUseZoom(false);
    w.view->SetScale(false, scale, scale);
    w.Paint(); // the back bitmap exists from here on

    TZMarkerLayer layer;
    layer.SetParent(&w);
    layer.SetActive(true);
    // The state set is built from two bytes, the first as the low byte.
    layer.SetMLState(TMLStateSet(r.Byte() | (r.Byte() << 8)));
    layer.SetSmooth(r.Pick(kSmooth, std::size(kSmooth)));
    layer.SetSize(r.Pick(kSizes, std::size(kSizes)));
    TZMarkerObjectCollection free(nullptr);

    // One to six objects, stopping early once the input is used up. Each object goes to the layer
    // or to the free collection by the low bit of one byte.
    const int objects = 1 + r.Byte() % 6;
    for (int i = 0; i < objects && r.Left() > 0; ++i) {
        TZMarkerObject* o = (r.Byte() & 1) ? layer.Objects()->Add() : free.Add();
        Fill(r, o);
        // An object that reports an owner layer joins the first layer object's group when the next
        // byte's low two bits are zero and the layer holds more than one object.
        if (o->OwnerLayer() && (r.Byte() & 3) == 0 && layer.Objects()->Count() > 1)
            o->Group = layer.Objects()->Items(0)->Group;
        Exercise(r, o, w.view);
    }
    TObjectHit hit;
    layer.ObjectAt(w.view, hit, r.Pick(kCoords, std::size(kCoords)), r.Pick(kCoords, std::size(kCoords)));
    // Indices from -1 to 6 are used here and for the deletion below, so -1 and indices past the
    // last object are tried too.
    layer.SetCurrentObject(int32_t(r.Byte() % 8) - 1);
    layer.SetSelection(true, true);
    // The resize takes coordinates from the table, so infinite, NaN and huge values reach it.
    layer.ResizeSelection(0, oaResize, r.Pick(kCoords, std::size(kCoords)), 0, r.Pick(kCoords, std::size(kCoords)),
                          0);
    // Painted again after selection and resizing, and once more after deletion, so painting meets
    // the layer in each state.
    w.Paint();
    layer.DeleteObject(int32_t(r.Byte() % 8) - 1);
    SameObjects(layer.Objects(), &free);
    w.Paint();
    return 0;
}
