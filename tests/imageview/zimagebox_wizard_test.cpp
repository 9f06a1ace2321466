// The image window as the yarn wizards use it: a form with an image window
// "Z" over a 3000 x 2000 picture, drawn on in the paint-background event,
// with a drawing layer, zoomed with Ctrl+wheel, panned with Shift+drag,
// fitted, and its picture handed to a second window through the clipboard.

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "imageview/ZBasLayer.h"
#include "imageview/ZImageBox.h"

using namespace imageview;

namespace {

// Builds a w x h picture whose rows are read as 32-bit pixels. Each pixel is opaque, with red from
// x*7, green from y*5 and blue from x^y, each masked to a byte; pixel (1, 2), for example, gets
// red 7, green 10 and blue 3, giving 0xFF070A03. Neighbouring pixels and rows differ, which lets
// the pixel and row comparisons below tell positions apart.
std::unique_ptr<TZDataBitMap> Pattern(int w, int h)
{
    auto p = std::make_unique<TZDataBitMap>();
    p->CreateData(w, h, 1, 3, true);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(p->Rows()[size_t(y)]);
        for (int x = 0; x < w; ++x)
            row[x] = 0xFF000000u | uint32_t((x * 7) & 0xFF) << 16 | uint32_t((y * 5) & 0xFF) << 8 |
                     uint32_t((x ^ y) & 0xFF);
    }
    return p;
}

// A 900 x 700 form holding the image box Z at (10, 10), sized 800 x 600. The constructor shows the
// form and processes pending events so that Z has been shown and sized before a test reads its
// client size or scroll bars.
struct TWizard : QWidget {
    TZImageBox* Z;
    TWizard()
    {
        resize(900, 700);
        Z = new TZImageBox(this);
        Z->setObjectName("Z");
        Z->setGeometry(10, 10, 800, 600);
        show();
        QApplication::processEvents();
    }
};

// Sends the mouse event straight to the widget with sendEvent, so its handlers have already run
// when this returns; the global position is mapped from the widget-local point.
void Mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers mods)
{
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, buttons, mods);
    QApplication::sendEvent(w, &e);
}

// Delivers only a key press, with no matching release.
void Key(QWidget* w, int key, Qt::KeyboardModifiers mods)
{
    QKeyEvent e(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST(ZImageBoxWizard, ZoomPanFitDrawLayersAndClipboard)
{
    TWizard form;
    TZImageBox& Z = *form.Z;
    TZBitmapControl* image = Z.GetImage();
    auto picture = Pattern(3000, 2000);
    image->SetBitmap(picture.get());
    EXPECT_EQ(Z.GetImage()->Bitmap(), picture.get());
    QWidget* port = Z.viewport();
    // At scale 1 the image is exactly as wide as the picture, so the horizontal scroll range is
    // the part of the 3000 pixels that does not fit in the client width.
    const int cw = Z.ClientWidth(), ch = Z.ClientHeight();
    EXPECT_EQ(image->Width(), 3000);
    EXPECT_EQ(Z.horizontalScrollBar()->maximum(), 3000 - cw);

    // Ctrl+wheel zooms about the pointer.
    Z.ScrollTo(1000, 600);
    const QPointF p(250, 200);
    // These are the image coordinates under the pointer before zooming. One Ctrl wheel notch
    // doubles the scale, so the 3000-pixel picture becomes 6000 wide, and the same image point
    // must still lie under (250, 200) to within half a pixel.
    const double ix = image->ClientToImageX(p.x()), iy = image->ClientToImageY(p.y());
    QWheelEvent wheel(p, port->mapToGlobal(p), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(port, &wheel);
    EXPECT_EQ(image->ScaleX(), 2.0);
    EXPECT_EQ(image->Width(), 6000);
    EXPECT_NEAR(image->ClientToImageX(p.x()), ix, 0.5);
    EXPECT_NEAR(image->ClientToImageY(p.y()), iy, 0.5);
    // The rulers read the positions and subtract them.
    EXPECT_EQ(Z.HorzPosition(), -image->Left());
    EXPECT_EQ(Z.VertPosition(), -image->Top());

    // Shift+drag pans: the middle of the dragged band comes to the middle of the window.
    const int h0 = Z.HorzPosition(), v0 = Z.VertPosition();
    // (300, 250) is midway between the press at (400, 300) and the release at (200, 200). After
    // the drag, the image point that was under it must sit at the client centre (cw / 2, ch / 2)
    // within a pixel, with the scale unchanged.
    const double mx = image->ClientToImageX(300), my = image->ClientToImageY(250);
    Mouse(port, QEvent::MouseButtonPress, {400, 300}, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    Mouse(port, QEvent::MouseMove, {300, 250}, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    Mouse(port, QEvent::MouseMove, {200, 200}, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    Mouse(port, QEvent::MouseButtonRelease, {200, 200}, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
    EXPECT_EQ(image->ScaleX(), 2.0);
    EXPECT_NE(Z.HorzPosition(), h0);
    EXPECT_NE(Z.VertPosition(), v0);
    EXPECT_NEAR(image->ClientToImageX(cw / 2), mx, 1.0);
    EXPECT_NEAR(image->ClientToImageY(ch / 2), my, 1.0);

    // Fit to window.
    image->ZoomCommand(4);
    // The picture is larger than the client area, so fitting shrinks it. Each scaled side,
    // truncated, fits the client, the image control takes exactly the client size, and nothing is
    // left to scroll.
    EXPECT_LT(image->ScaleX(), 1.0);
    EXPECT_LE(std::trunc(3000 * image->ScaleX()), cw);
    EXPECT_LE(std::trunc(2000 * image->ScaleY()), ch);
    EXPECT_EQ(image->Width(), cw);
    EXPECT_EQ(image->Height(), ch);
    EXPECT_EQ(Z.HorzPosition(), 0);
    EXPECT_EQ(Z.horizontalScrollBar()->maximum(), 0);

    // Overlays drawn in the paint-background event, in image coordinates.
    image->ZoomCommand(3);
    Z.ScrollTo(0, 0);
    // The handler draws through the image control in picture coordinates: a horizontal line from x
    // 20 to 120 at y 30, and an ellipse outline over 200 to 260 by 200 to 240. If the canvas is
    // null, ASSERT_NE returns only from the lambda.
    image->OnPaintBackground = [image](QObject*) {
        TCanvas* c = image->GetCanvas();
        ASSERT_NE(c, nullptr);
        c->Pen.Color = platform::clRed;
        c->Brush.Style = platform::bsClear;
        image->MoveTo(20, 30);
        image->LineTo(120, 30);
        image->Ellipse(200, 200, 260, 240);
    };
    port->repaint();
    // Reads the control's rendered buffer, without alpha, at the client pixel nearest to an image
    // point. (70, 30) lies on the line, (200, 220) on the ellipse's left end at its middle height
    // of (200 + 240) / 2, and (230, 220) at its centre, which the clear brush leaves unfilled.
    auto px = [image](double x, double y) {
        const int cx = int(std::lrint(image->ImageToClientX(x))), cy = int(std::lrint(image->ImageToClientY(y)));
        return reinterpret_cast<const uint32_t*>(image->GetBitmap()->Rows()[size_t(cy)])[cx] & 0xFFFFFFu;
    };
    EXPECT_EQ(px(70, 30), 0xFF0000u);
    EXPECT_EQ(px(200, 220), 0xFF0000u);
    EXPECT_NE(px(230, 220), 0xFF0000u);
    // Cleared so that the repaints below draw no overlays.
    image->OnPaintBackground = nullptr;

    // A pixel changed in the picture shows once its rectangle is invalidated.
    image->SetZoom(1);
    Z.ScrollTo(0, 0);
    port->repaint();
    // At scale 1, sampling .25 past the pixel corner keeps the rounding inside image pixels 60 and
    // 64 of row 40.
    const uint32_t before = px(60.25, 40.25), beside = px(64.25, 40.25);
    // Writes into the source picture directly, so the change can only reach the screen through an
    // invalidation.
    reinterpret_cast<uint32_t*>(picture->Rows()[40])[60] = 0xFF00FF00u;
    // Left equals Right and Top equals Bottom, so the rectangle names just pixel (60, 40).
    const TRect changed{60, 40, 60, 40};
    image->InvalidateImageRect(false, &changed); // overlays only: the kept rendering stays
    port->repaint();
    EXPECT_EQ(px(60.25, 40.25), before);
    // With the rendering rebuilt, pixel (60, 40) shows the new colour, while pixel (64, 40),
    // outside the rectangle, stays as it was.
    image->InvalidateImageRect(true, &changed);
    port->repaint();
    EXPECT_NE(px(60.25, 40.25), before);
    EXPECT_EQ(px(64.25, 40.25), beside);
    image->SetZoom(0);

    // A drawing layer takes the mouse in image coordinates while active.
    TZGraphLayer crayon(&form);
    crayon.Caption = "Crayon";
    crayon.SetParent(&Z);
    crayon.SetActive(true);
    EXPECT_TRUE(crayon.Active());
    EXPECT_EQ(image->ActiveLayer(), &crayon);
    std::vector<TDoublePoint> downs;
    crayon.OnMouseDown = [&](QObject*, TMouseButton, TShiftState, double X, double Y) { downs.push_back({X, Y}); };
    // With the view scrolled to (100, 50), a press at client (40, 60) must reach the layer as
    // image point (140, 110), that is 40 + 100 and 60 + 50, which implies a scale of 1 here.
    Z.ScrollTo(100, 50);
    Mouse(port, QEvent::MouseButtonPress, {40, 60}, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    Mouse(port, QEvent::MouseButtonRelease, {40, 60}, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_DOUBLE_EQ(downs[0].X, 140);
    EXPECT_DOUBLE_EQ(downs[0].Y, 110);
    crayon.SetParent(nullptr);

    // Ctrl+Shift+C, then Ctrl+Shift+V into a second window: the same pixels.
    TWizard second;
    std::unique_ptr<TZDataBitMap> received;
    // The paste handler gets parallel arrays of mapping modes and names. It maps the first entry
    // into a new bitmap and shows it in the second box, so the received pixels can be compared
    // with the copied picture.
    second.Z->SetOnImagePaste([&](QObject*, const TMappingModeArray& Modes, const TFileNameArray& Names, bool&) {
        ASSERT_EQ(Names.size(), 1u);
        received = std::make_unique<TZDataBitMap>();
        received->MapExisting(Modes[0], Names[0], true);
        second.Z->SetImageBitmap(received.get());
    });
    // Both keys go through sendEvent, so the paste handler above has run by the time the second
    // call returns.
    Key(&Z, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    Key(second.Z, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(received);
    ASSERT_EQ(second.Z->GetBitmap(), received.get());
    ASSERT_EQ(received->DataWidth(), 3000);
    ASSERT_EQ(received->DataHeight(), 2000);
    // Compares the first, middle and last rows, each over 3000 pixels of 4 bytes.
    for (int y : {0, 999, 1999})
        EXPECT_EQ(std::memcmp(received->Rows()[size_t(y)], picture->Rows()[size_t(y)], 3000 * 4), 0) << y;
    // received was declared after second, so it is destroyed first; clearing the bitmap keeps
    // second.Z from pointing at it in the meantime.
    second.Z->SetImageBitmap(nullptr);
}
