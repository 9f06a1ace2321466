// The scrolling work window: scroll positions, scrolling and repainting,
// keys, the wheel, enter and leave, clipboard changes and lens pairing.

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ViewTestSupport.h"
#include "imageview/ZWindow.h"

using namespace imageview;

namespace {

// A view that records what the window hands it.
class TProbeView : public TZControl {
public:
    using TZControl::TZControl;
    // Each override only appends to a public record and passes nothing on, so a test reads exactly
    // what the window delivered and in which order.
    void KeyDown(uint16_t& Key, TShiftState Shift) override { keysDown.push_back(Key); }
    void KeyUp(uint16_t& Key, TShiftState Shift) override { keysUp.push_back(Key); }
    void KeyPress(char32_t& Key) override { pressed.push_back(Key); }
    void MouseWheel(TShiftState Shift, TPoint MousePos, bool Down) override { wheel.push_back(Down); }
    void MouseEnter() override { ++enters; }
    void MouseLeave() override { ++leaves; }
    void ClipboardChanged() override { ++clipboard; }
    // Key codes as the window translated them: Qt::Key_C arrives as 'C'. The wheel record keeps
    // one Down flag per whole notch, and the counters count calls.
    std::vector<uint16_t> keysDown, keysUp;
    std::vector<char32_t> pressed;
    std::vector<bool> wheel;
    int enters = 0, leaves = 0, clipboard = 0;
};

// Records the regions the client area paints.
class TPaintRecorder : public QObject {
public:
    // The filter is installed on construction, so only paints after this point are recorded;
    // eventFilter returns false, so the widget still paints as usual.
    explicit TPaintRecorder(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        // A view hands the same event to the window once more: counted once.
        if (e->type() == QEvent::Paint && e != last) {
            regions.push_back(static_cast<QPaintEvent*>(e)->region());
            last = e;
        }
        return false;
    }
    QEvent* last = nullptr;
    // Adds up the area of every rectangle of every recorded region, in 64 bits. A 50 x 400 strip
    // gives 20000. Regions that overlap one another are counted twice.
    int64_t Area() const
    {
        int64_t a = 0;
        for (const QRegion& r : regions)
            for (const QRect& b : r)
                a += int64_t(b.width()) * b.height();
        return a;
    }
    std::vector<QRegion> regions;
};

// A window of exactly Width x Height client pixels with one view.
struct TBox {
    TZScrollBox box;
    TProbeView* view;
    TBox(int Width, int Height, int ViewW, int ViewH)
    {
        // With no frame and both bars off, the client area is the widget size, 600 x 400 in the
        // tests.
        box.setFrameShape(QFrame::NoFrame);
        box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box.resize(Width, Height);
        view = new TProbeView(nullptr);
        box.AddView(view);
        view->SetBounds(0, 0, ViewW, ViewH);
        box.show();
        // Pending show and resize events are handled first, so UpdateScrollRanges works from the
        // final client size.
        QApplication::processEvents();
        box.UpdateScrollRanges();
    }
};

// sendEvent delivers synchronously, so the view's records are up to date when this returns. Text
// is what reaches KeyPress, e.g. QChar(3) with Ctrl+C.
void SendKey(QWidget* w, QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& text = {})
{
    QKeyEvent e(type, key, mods, text);
    QApplication::sendEvent(w, &e);
}

void SendWheel(QWidget* w, int delta, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const QPointF p(10, 10);
    // Only the vertical angle delta is set; positive turns up. The pixel delta is empty, so the
    // window has only the angle to accumulate.
    QWheelEvent e(p, w->mapToGlobal(p), QPoint(), QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

} // namespace

// Content 1000 x 800 in a 600 x 400 client gives a bar maximum of 400. ScrollTo(1000, 0) stops at
// 399, and the view moves to Left -399. -5 clamps to 0, and 9999 clamps to 800-400-1 = 399.
TEST(ZScrollBox, ScrollToStopsOneShortOfTheRangeAndIgnoresTheCurrentPosition)
{
    TBox t(600, 400, 1000, 800);
    ASSERT_EQ(t.box.ClientWidth(), 600);
    ASSERT_EQ(t.box.ClientHeight(), 400);
    EXPECT_EQ(t.box.horizontalScrollBar()->maximum(), 400);
    EXPECT_TRUE(t.box.ScrollTo(1000, 0));
    EXPECT_EQ(t.box.HorzPosition(), 399);
    EXPECT_EQ(t.view->Left(), -399);
    EXPECT_TRUE(t.box.ScrollTo(-5, 9999));
    EXPECT_EQ(t.box.HorzPosition(), 0);
    EXPECT_EQ(t.box.VertPosition(), 399);
    EXPECT_EQ(t.view->Top(), -399);

    // Earlier paints are flushed before recording starts, so an empty record means the repeated
    // ScrollTo painted nothing.
    QApplication::processEvents();
    TPaintRecorder paints(t.box.viewport());
    int scrolls = 0;
    t.box.OnScroll = [&](QObject*) { ++scrolls; };
    // The position is already (0, 399), so ScrollTo reports false.
    EXPECT_FALSE(t.box.ScrollTo(0, 399));
    QApplication::processEvents();
    EXPECT_TRUE(paints.regions.empty());
    EXPECT_EQ(scrolls, 0); // a programmatic scroll is no scroll message
}

TEST(ZScrollBox, ScrollImagePointToAndTheImageViewRect)
{
    TBox t(600, 400, 1000, 800);
    // Puts image point (100, 50) at client point (300.4, 200.6). 300.4-100 = 200.4 rounds to 200,
    // and 200.6-50 = 150.6 rounds to 151.
    EXPECT_TRUE(t.box.ScrollImagePointTo(0, TPoint{100, 50}, 300.4, 200.6));
    EXPECT_EQ(t.box.HorzPosition(), 200);
    EXPECT_EQ(t.box.VertPosition(), 151);
    // There is only view 0, so index 1 is refused.
    EXPECT_FALSE(t.box.ScrollImagePointTo(1, TPoint{0, 0}, 10, 10));
    // Centres (500, 400) in the 600 x 400 client: 500-300 = 200 and 400-200 = 200.
    EXPECT_TRUE(t.box.CenterImagePoint(0, 500, 400));
    EXPECT_EQ(t.box.HorzPosition(), 200);
    EXPECT_EQ(t.box.VertPosition(), 200);
    TRect r{1, 1, 1, 1};
    // The visible part of the image: from the scroll position (200, 200) to that plus the client
    // size, (800, 600).
    t.box.GetImageViewRect(0, r);
    EXPECT_EQ(r.Left, 200);
    EXPECT_EQ(r.Top, 200);
    EXPECT_EQ(r.Right, 800);
    EXPECT_EQ(r.Bottom, 600);
    // For a view index that does not exist, the rect is overwritten with zeros rather than left at
    // {1,1,1,1}.
    t.box.GetImageViewRect(3, r);
    EXPECT_EQ(r.Left, 0);
    EXPECT_EQ(r.Right, 0);
}

TEST(ZScrollBox, ScrollingRepaintsUnderAGradientAndMovesPixelsWithout)
{
    // Both background styles are run through the same drag, 50 pixels to the right, and differ
    // only in what gets repainted.
    for (const TGradientStyle style : {gsNone, gsHorizontal}) {
        SCOPED_TRACE(int(style));
        TBox t(600, 400, 1000, 800);
        t.box.Background()->SetEndColor(0xFF0000);
        t.box.Background()->SetStyle(style);
        // The first full paint is forced and flushed before the recorder exists, so only the
        // scroll's paints are measured.
        t.box.viewport()->repaint();
        QApplication::processEvents();
        int scrolls = 0;
        t.box.OnScroll = [&](QObject*) { ++scrolls; };
        TPaintRecorder paints(t.box.viewport());
        // Moving the bar itself, unlike ScrollTo, fires OnScroll once.
        t.box.horizontalScrollBar()->setValue(50);
        QApplication::processEvents();
        EXPECT_EQ(scrolls, 1);
        EXPECT_EQ(t.view->Left(), -50);
        if (style == gsNone)
            EXPECT_EQ(paints.Area(), 50 * 400); // only the strip that came into view
        else
            EXPECT_EQ(paints.Area(), 600 * 400);
    }
}

TEST(ZScrollBox, KeysReachTheViewsExceptALoneModifier)
{
    // Each key goes to the window itself, not the viewport.
    TBox t(300, 200, 300, 200);
    // A modifier's own press reads with its modifier held (Qt adds it).
    SendKey(&t.box, QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    EXPECT_TRUE(t.view->keysDown.empty());
    // One press yields both a KeyDown with the key code and a KeyPress with the event's text.
    SendKey(&t.box, QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QString(QChar(3)));
    ASSERT_EQ(t.view->keysDown.size(), 1u);
    EXPECT_EQ(t.view->keysDown[0], 'C');
    ASSERT_EQ(t.view->pressed.size(), 1u);
    EXPECT_EQ(t.view->pressed[0], char32_t(3));
    SendKey(&t.box, QEvent::KeyRelease, Qt::Key_C, Qt::ControlModifier);
    // Lone Shift and Alt presses are dropped like Ctrl, so keysDown still holds only 'C'.
    SendKey(&t.box, QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    SendKey(&t.box, QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_EQ(t.view->keysDown.size(), 1u);
    ASSERT_EQ(t.view->keysUp.size(), 1u);
    EXPECT_EQ(t.view->keysUp[0], 'C');
    // The window's own handler runs first and may swallow the key.
    t.box.OnKeyDown = [](QObject*, uint16_t& Key, TShiftState) { Key = 0; };
    SendKey(&t.box, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    EXPECT_EQ(t.view->keysDown.size(), 1u);
}

TEST(ZScrollBox, WheelNotchesAddUpFromSmallSteps)
{
    TBox t(300, 200, 300, 200);
    int ups = 0;
    t.box.OnMouseWheelUp = [&](QObject*, TShiftState, TPoint, bool&) { ++ups; };
    // Steps of 40 add up: 40 and 80 stay below a notch of 120, and the third step reaches 120,
    // giving one notch up (Down false) and one OnMouseWheelUp call.
    SendWheel(t.box.viewport(), 40);
    SendWheel(t.box.viewport(), 40);
    EXPECT_TRUE(t.view->wheel.empty());
    SendWheel(t.box.viewport(), 40);
    ASSERT_EQ(t.view->wheel.size(), 1u);
    EXPECT_FALSE(t.view->wheel[0]);
    EXPECT_EQ(ups, 1);
    // 60 is held as a remainder; the -30 that follows drops it and leaves -30.
    SendWheel(t.box.viewport(), 60);
    SendWheel(t.box.viewport(), -30); // a turn the other way starts afresh
    EXPECT_EQ(t.box.WheelRemainder(), -30);
    // -30-240 = -270 gives two notches down and leaves -30.
    SendWheel(t.box.viewport(), -240);
    ASSERT_EQ(t.view->wheel.size(), 3u);
    EXPECT_TRUE(t.view->wheel[1]);
    EXPECT_TRUE(t.view->wheel[2]);
    EXPECT_EQ(t.box.WheelRemainder(), -30);
}

TEST(ZScrollBox, EnterOnlyWhileActiveLeaveAlwaysAndClipboardChanges)
{
    TBox t(300, 200, 300, 200);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QEvent leave(QEvent::Leave);
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::processEvents();
    int enters = t.view->enters;
    // The activation checks guard each expectation, since the platform may not grant focus; the
    // enter is only checked where the active state is known.
    if (!t.box.isActiveWindow()) {
        QApplication::sendEvent(&t.box, &enter);
        EXPECT_EQ(t.view->enters, enters);
    }
    t.box.activateWindow();
    QApplication::processEvents();
    enters = t.view->enters;
    if (t.box.isActiveWindow()) {
        QApplication::sendEvent(&t.box, &enter);
        EXPECT_EQ(t.view->enters, enters + 1);
    }
    const int leaves = t.view->leaves;
    // A leave is passed on whether or not the window is active.
    QApplication::sendEvent(&t.box, &leave);
    EXPECT_EQ(t.view->leaves, leaves + 1);

    const int before = t.view->clipboard;
    QGuiApplication::clipboard()->setText("changed");
    QApplication::processEvents();
    // At least one notification, as the platform may report a change more than once.
    EXPECT_GT(t.view->clipboard, before);
}

TEST(ZScrollBox, LensPairsViewsOfWindowsOfTheSameShape)
{
    // Plain windows with no size or show, so the pairing rules are tested apart from geometry.
    TZScrollBox master, lens, other;
    auto picture = viewtest::Picture(40, 30);
    auto* mv = new TZBitmapControl(nullptr);
    auto* lv = new TZBitmapControl(nullptr);
    master.AddView(mv);
    lens.AddView(lv);
    mv->SetBitmap(picture.get());
    // Views are paired by index, and the lens view takes the master view's bitmap.
    master.SetLens(&lens);
    EXPECT_EQ(master.Lens(), &lens);
    EXPECT_EQ(lens.Master(), &master);
    EXPECT_EQ(mv->Lens(), lv);
    EXPECT_EQ(lv->Bitmap(), picture.get());
    // Pointing a window at itself is ignored, and the earlier lens stays.
    master.SetLens(&master); // never itself
    EXPECT_EQ(master.Lens(), &lens);
    // Clearing the lens also unpairs the views and takes the bitmap off the lens view.
    master.SetLens(nullptr);
    EXPECT_EQ(lens.Master(), nullptr);
    EXPECT_EQ(mv->Lens(), nullptr);
    EXPECT_EQ(lv->Bitmap(), nullptr);
    // Another number of views: kept as the lens, not paired.
    master.SetLens(&other);
    EXPECT_EQ(master.Lens(), &other);
    EXPECT_EQ(other.Master(), nullptr);
    EXPECT_EQ(mv->Lens(), nullptr);
    {
        TZScrollBox gone;
        gone.AddView(new TZBitmapControl(nullptr));
        // When gone is destroyed at the end of the block, the master forgets it and its view's
        // lens pointer is cleared, as checked below.
        master.SetLens(&gone);
        EXPECT_EQ(mv->Lens(), gone.Views()[0]);
    }
    EXPECT_EQ(master.Lens(), nullptr);
    EXPECT_EQ(mv->Lens(), nullptr);
}

TEST(ZScrollBox, PrivateMessagesOfTheViews)
{
    TBox t(300, 200, 300, 200);
    std::vector<int32_t> codes;
    t.box.OnLensChangeCode = [&](QObject*, int32_t Code) { codes.push_back(Code); };
    // Code 1 is sent to the viewport and comes out unchanged through OnLensChangeCode.
    TZViewEvent lens(WM_ZLENSCHANGED, 1);
    QApplication::sendEvent(t.box.viewport(), &lens);
    EXPECT_EQ(codes, std::vector<int32_t>{1});

    QMenu own;
    own.addAction("Own entry");
    t.box.SetPopupMenu(&own);
    int appended = 0;
    t.box.OnAppendPopup = [&](QObject* Sender, QMenu* Menu) {
        EXPECT_EQ(Sender, &t.box);
        Menu->addAction("Last chance");
        ++appended;
    };
    // The popup is built from the window's own menu, and then OnAppendPopup adds entries after it,
    // once per popup.
    TZViewEvent popup(WM_ZPOPUP);
    QApplication::sendEvent(t.box.viewport(), &popup);
    ASSERT_NE(LayerPopup(), nullptr);
    QStringList texts;
    for (QAction* a : LayerPopup()->actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList{"Own entry", "Last chance"}));
    EXPECT_EQ(appended, 1);
}
