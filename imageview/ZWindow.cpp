// TZScrollBox: the scrolling work window of the views.

#include "imageview/ZWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "imageview/ZLayerSupport.h"

namespace imageview {

namespace {

// One notch of a mouse wheel, in the units of a wheel event.
constexpr int32_t WheelNotch = 120;

// Drops the fraction toward zero before RoundView makes it an integer: 3.9 gives 3 and -2.7 gives
// -2, so partial pixels at either edge are not counted.
int32_t TruncView(double V) { return RoundView(std::trunc(V)); }

} // namespace

// ---------------------------------------------------------------------------
// TZViewport

TZViewport::TZViewport(TZScrollBox* Box) : QWidget(Box), FBox(Box)
{
    setObjectName("ZViewport");
    // The views paint every pixel: nothing is erased before they do.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // With no system background and opaque painting, a region nobody paints keeps stale pixels;
    // the views and paintEvent must cover all of it.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    // The views receive mouse moves even when no button is held.
    setMouseTracking(true);
}

// The viewport's interface methods forward to the box, so a view that only knows its parent
// reaches the scroll window's logic.
bool TZViewport::CenterImagePoint(int32_t ControlIndex, double X, double Y)
{
    return FBox->CenterImagePoint(ControlIndex, X, Y);
}

bool TZViewport::ScrollImagePointTo(int32_t ControlIndex, const TPoint& ClientPoint, double X, double Y)
{
    return FBox->ScrollImagePointTo(ControlIndex, ClientPoint, X, Y);
}

void TZViewport::PaintBackground(imaging::TZBitmap* Bitmap, const TRect* Rect) { FBox->PaintBackground(Bitmap, Rect); }
void TZViewport::Refresh() { FBox->Refresh(); }
int32_t TZViewport::GetControlCount() { return FBox->GetControlCount(); }
QObject* TZViewport::GetControl(int32_t Index) { return FBox->GetControl(Index); }
QObject* TZViewport::GetLens() { return FBox->GetLens(); }
bool TZViewport::IsStereo() { return FBox->IsStereo(); }

void TZViewport::MoveImage(uint8_t Action, int32_t X, int32_t Y)
{
    // Moving is done only when the box is of a subclass that also implements IZMoveSupport;
    // otherwise the request is ignored.
    if (auto* move = dynamic_cast<IZMoveSupport*>(FBox))
        move->MoveImage(Action, X, Y);
}

bool TZViewport::event(QEvent* Event)
{
    const int type = int(Event->type());
    // The three private messages of the views go to the box; one of these types that is not a
    // TZViewEvent is swallowed so that QWidget never handles it.
    if (type == WM_ZPOPUP || type == WM_ZVIEWCHANGED || type == WM_ZLENSCHANGED) {
        if (auto* e = dynamic_cast<TZViewEvent*>(Event))
            return FBox->ViewMessage(e);
        return true;
    }
    return QWidget::event(Event);
}

// ---------------------------------------------------------------------------
// TZScrollBox

TZScrollBox::TZScrollBox(QWidget* Parent)
    : QAbstractScrollArea(Parent), FViewport(new TZViewport(this)),
      FBackground(std::make_unique<TZBackground>(nullptr))
{
    setObjectName("ZScrollBox");
    setViewport(FViewport);
    // The background paints on behalf of the client area, not of the scroll area around it.
    FBackground->Owner = FViewport;
    setFocusPolicy(Qt::StrongFocus);
    horizontalScrollBar()->setSingleStep(8);
    verticalScrollBar()->setSingleStep(8);
    // Clipboard changes reach the views through ClipboardChanged, which skips hosts that follow
    // the clipboard themselves.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { ClipboardChanged(); });
}

TZScrollBox::~TZScrollBox()
{
    // Set before anything else so that view-changed messages sent during teardown skip AdjustView.
    FDestroying = true;
    SetLens(nullptr);
    // A window used as some master's lens clears the master's link to it, so the master never
    // reaches a destroyed lens.
    if (FMaster && FMaster->FLens == this)
        FMaster->FLens = nullptr;
    FMaster = nullptr;
    // The views go first, while the window can still be asked.
    const std::vector<TZControl*> views = FViews;
    FViews.clear();
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        delete *it;
}

int32_t TZScrollBox::ClientWidth() const { return FViewport->width(); }
int32_t TZScrollBox::ClientHeight() const { return FViewport->height(); }
int32_t TZScrollBox::HorzPosition() const { return horizontalScrollBar()->value(); }
int32_t TZScrollBox::VertPosition() const { return verticalScrollBar()->value(); }

void TZScrollBox::AddView(TZControl* View)
{
    // A null view and one already hosted are ignored, so a view is never listed twice.
    if (!View || std::find(FViews.begin(), FViews.end(), View) != FViews.end())
        return;
    View->setParent(FViewport);
    View->SetParent(FViewport);
    // The index is the view's place in the list at the time it is added.
    View->ControlIndex = int32_t(FViews.size());
    FViews.push_back(View);
    // The view is compared by address only: it is past its own destructor.
    connect(View, &QObject::destroyed, this,
            [this, View] { FViews.erase(std::remove(FViews.begin(), FViews.end(), View), FViews.end()); });
    UpdateScrollRanges();
}

// Unhosting neither reparents nor deletes the view; the disconnect keeps its later destruction
// from touching the list.
void TZScrollBox::RemoveView(TZControl* View)
{
    auto it = std::find(FViews.begin(), FViews.end(), View);
    if (it == FViews.end())
        return;
    FViews.erase(it);
    disconnect(View, &QObject::destroyed, this, nullptr);
    UpdateScrollRanges();
}

QObject* TZScrollBox::GetControl(int32_t Index)
{
    // Any index outside the list yields nullptr instead of failing.
    return Index >= 0 && Index < int32_t(FViews.size()) ? FViews[size_t(Index)] : nullptr;
}

// ---- Scrolling

void TZScrollBox::UpdateScrollRanges()
{
    const int32_t h = HorzPosition(), v = VertPosition();
    int64_t w = 0, ht = 0;
    for (TZControl* c : FViews) {
        // A view's Left is already moved by the scroll position, so adding the position gives its
        // place in the content: Left -100 at position 100 with width 800 reaches 800, and a
        // 600-wide client gets a range of 0..200.
        w = std::max<int64_t>(w, int64_t(c->Left()) + h + c->Width());
        ht = std::max<int64_t>(ht, int64_t(c->Top()) + v + c->Height());
    }
    const int32_t cw = ClientWidth(), ch = ClientHeight();
    QScrollBar* hb = horizontalScrollBar();
    QScrollBar* vb = verticalScrollBar();
    // A page step of at least 1 keeps the bars usable while the client area has no size.
    hb->setPageStep(std::max(1, cw));
    vb->setPageStep(std::max(1, ch));
    hb->setRange(0, int32_t(std::clamp<int64_t>(w - cw, 0, INT32_MAX)));
    vb->setRange(0, int32_t(std::clamp<int64_t>(ht - ch, 0, INT32_MAX)));
}

// Scrolls all views together, so the smallest view limits how far any of them may go.
bool TZScrollBox::ScrollTo(int32_t X, int32_t Y)
{
    const int32_t cw = ClientWidth(), ch = ClientHeight();
    for (TZControl* c : FViews) {
        // One less than the scroll range.
        X = int32_t(std::min<int64_t>(X, int64_t(c->Width()) - cw - 1));
        Y = int32_t(std::min<int64_t>(Y, int64_t(c->Height()) - ch - 1));
    }
    // A view smaller than the client makes the limit negative; the position then stays at 0.
    X = std::max(X, 0);
    Y = std::max(Y, 0);
    if (X == HorzPosition() && Y == VertPosition())
        return false;
    // The ranges are set before the values so the bars do not clamp the new position to stale
    // ranges; with updates off, the views' moves inside SetPositions are not painted piecemeal,
    // and one update repaints everything afterwards.
    UpdateScrollRanges();
    HideToolbars();
    FViewport->setUpdatesEnabled(false);
    SetPositions(X, Y);
    FViewport->setUpdatesEnabled(true);
    ShowToolbars();
    FViewport->update();
    return true;
}

void TZScrollBox::SetPositions(int32_t X, int32_t Y)
{
    // A counter rather than a flag, so nested calls leave the quiet path only when the outermost
    // one ends.
    ++FScrollTo;
    horizontalScrollBar()->setValue(X);
    verticalScrollBar()->setValue(Y);
    --FScrollTo;
}

void TZScrollBox::scrollContentsBy(int DX, int DY)
{
    // Inside SetPositions the views are only moved: no pixels scrolled, no toolbar hiding and no
    // OnScroll.
    if (FScrollTo) {
        for (TZControl* c : FViews)
            c->ScrollBy(DX, DY);
        return;
    }
    HideToolbars();
    for (TZControl* c : FViews)
        c->ScrollBy(DX, DY);
    if (FBackground->Style() != gsNone) {
        // The background stays fixed to the window: repainted, not moved.
        FViewport->update();
    } else {
        // Moves the pixels already shown; Qt repaints only the strip that is uncovered.
        FViewport->scroll(DX, DY);
    }
    ShowToolbars();
    if (OnScroll)
        OnScroll(this);
}

void TZScrollBox::HideToolbars()
{
    // Toolbars are hidden last view first, the reverse of their order in the list.
    for (auto it = FViews.rbegin(); it != FViews.rend(); ++it)
        (*it)->LayerSupport()->BeginHide();
}

void TZScrollBox::ShowToolbars()
{
    for (auto it = FViews.rbegin(); it != FViews.rend(); ++it)
        (*it)->LayerSupport()->EndHide();
    // Lens frames are drawn in a second pass, once every toolbar is back, so a later toolbar does
    // not cover a frame just drawn.
    for (auto it = FViews.rbegin(); it != FViews.rend(); ++it)
        (*it)->DrawLensFrame();
}

bool TZScrollBox::CenterImagePoint(int32_t ControlIndex, double X, double Y)
{
    // The integer centre of the client area: 601 pixels wide gives 300.
    return ScrollImagePointTo(ControlIndex, TPoint{ClientWidth() / 2, ClientHeight() / 2}, X, Y);
}

bool TZScrollBox::ScrollImagePointTo(int32_t ControlIndex, const TPoint& ClientPoint, double X, double Y)
{
    if (ControlIndex < 0 || ControlIndex >= int32_t(FViews.size()))
        return false;
    int32_t vx, vy;
    // The image point goes through the view's mapping when the view has one; otherwise image
    // coordinates are taken as view coordinates.
    if (auto* c = dynamic_cast<IZCanvasSupport*>(FViews[size_t(ControlIndex)])) {
        vx = RoundView(c->ImageToViewX(X));
        vy = RoundView(c->ImageToViewY(Y));
    } else {
        vx = RoundView(X);
        vy = RoundView(Y);
    }
    // The subtraction is done in 64 bits and clamped, so points near the int32 limits cannot
    // overflow: view X 1000 with client X 300 scrolls to 700.
    return ScrollTo(int32_t(std::clamp<int64_t>(int64_t(vx) - ClientPoint.X, INT32_MIN, INT32_MAX)),
                    int32_t(std::clamp<int64_t>(int64_t(vy) - ClientPoint.Y, INT32_MIN, INT32_MAX)));
}

void TZScrollBox::PaintBackground(imaging::TZBitmap* Bitmap, const TRect* Rect)
{
    // An inclusive rectangle becomes right and bottom exclusive by adding 1; without one, the
    // whole client area is painted.
    const TRect r = Rect ? TRect{Rect->Left, Rect->Top, Rect->Right + 1, Rect->Bottom + 1}
                         : TRect{0, 0, ClientWidth(), ClientHeight()};
    FBackground->Paint(Bitmap, r, Color);
}

void TZScrollBox::Refresh()
{
    FViewport->update();
    // Runs pending events so the repaint happens before the call returns; other queued events run
    // too, and a handler may then change the window.
    QCoreApplication::processEvents();
}

// ---- Painting and resizing

void TZScrollBox::paintEvent(QPaintEvent* Event)
{
    // Only the area no view covers is painted here (the views paint theirs
    // over it right after).
    QRegion free = Event->region();
    for (TZControl* c : FViews)
        free -= QRect(c->Left(), c->Top(), c->Width(), c->Height());
    if (free.isEmpty())
        return;
    const int32_t w = ClientWidth(), h = ClientHeight();
    if (w <= 0 || h <= 0)
        return;
    // The bitmap of the free area is kept between paints and only remade when the client area
    // changes size.
    if (!FFreeArea)
        FFreeArea = std::make_unique<TZBitmap>();
    if (!FFreeArea->HasImage() || FFreeArea->Width() != w || FFreeArea->Height() != h) {
        FFreeArea->FreeImage();
        FFreeArea->CreateImage(imaging::mmMemory, "", w, h, imaging::pf32bit, true);
    }
    const QRect box = free.boundingRect();
    // The background is painted over the whole client bitmap, but only the part inside the free
    // region's bounds is copied, and the clip leaves the views' areas untouched.
    PaintBackground(FFreeArea.get(), nullptr);
    QImage* img = FFreeArea->GetHandle();
    if (!img || img->isNull())
        return;
    QPainter p(FViewport);
    p.setClipRegion(free);
    p.drawImage(box.topLeft(), *img, box);
}

void TZScrollBox::resizeEvent(QResizeEvent* Event)
{
    QAbstractScrollArea::resizeEvent(Event);
    // The views adjust to the new size before AdjustView and the scroll ranges see them.
    for (TZControl* c : FViews)
        c->Resize();
    // A false AdjustView means nothing was adjusted, so the client area is repainted here instead.
    if (!AdjustView())
        FViewport->update();
    UpdateScrollRanges();
    // Once sizes and ranges are final, each layer host is asked to place itself again at its
    // current position.
    for (TZControl* c : FViews)
        if (auto* support = dynamic_cast<TZLayerSupport*>(c->LayerSupport()))
            support->PlaceInParent(support->x(), support->y());
}

// ---- Messages of the views

bool TZScrollBox::ViewMessage(TZViewEvent* Event)
{
    switch (int(Event->type())) {
    case WM_ZPOPUP: BuildSharedPopup(); return true;
    case WM_ZVIEWCHANGED:
        if (FDestroying)
            return true; // the window is going: nothing to adjust
        if (!AdjustView())
            FViewport->update();
        UpdateScrollRanges();
        return true;
    case WM_ZLENSCHANGED:
        // The event's WParam is passed on as the lens change code.
        if (OnLensChangeCode)
            OnLensChangeCode(this, int32_t(Event->WParam));
        return true;
    default: return false;
    }
}

void TZScrollBox::BuildSharedPopup()
{
    // The window's own entries come after the layer entries, then the popup menu's copies, and
    // OnAppendPopup runs last so it sees the full menu.
    PrepareLayerPopup();
    QMenu* menu = LayerPopup();
    BuildPopup(menu);
    if (FPopupMenu)
        AppendMenuItems(FPopupMenu, menu, QString(), false);
    if (OnAppendPopup)
        OnAppendPopup(this, menu);
}

// ---- Lens

void TZScrollBox::SetLens(QWidget* Value)
{
    // Setting the current lens again, or the window itself, changes nothing.
    if (Value == FLens || Value == this)
        return;
    if (FLens) {
        // The old lens forgets this window as its master only when it still points here.
        if (auto* old = qobject_cast<TZScrollBox*>(FLens.data()))
            if (old->FMaster == this)
                old->FMaster = nullptr;
        disconnect(FLensGone);
        for (TZControl* c : FViews)
            c->SetLens(nullptr);
    }
    FLens = Value;
    auto* lens = qobject_cast<TZScrollBox*>(Value);
    // Views are paired by index, and only with a TZScrollBox holding as many views; any other
    // widget is stored as the lens without pairing.
    if (lens && lens->FViews.size() == FViews.size()) {
        lens->FMaster = this;
        FLensGone = connect(lens, &QObject::destroyed, this, [this] { LensGone(); });
        for (size_t i = 0; i < FViews.size(); ++i)
            FViews[i]->SetLens(lens->FViews[i]);
    }
    // Invalidations held back while the lens changed are flushed once the new pairing stands.
    FlushHostInvalidates();
}

void TZScrollBox::LensGone()
{
    // The destroyed signal fires once; the connection is dropped so a new lens gets a fresh one.
    FLens = nullptr;
    disconnect(FLensGone);
}

void TZScrollBox::GetImageViewRect(int32_t Index, TRect& Rect)
{
    // An invalid index or a view without a canvas mapping yields the empty rectangle.
    Rect = TRect{0, 0, 0, 0};
    if (Index < 0 || Index >= int32_t(FViews.size()))
        return;
    auto* c = dynamic_cast<IZCanvasSupport*>(FViews[size_t(Index)]);
    if (!c)
        return;
    const double h = HorzPosition(), v = VertPosition();
    // The left and top edges come from the scroll positions and the right and bottom from the
    // positions plus the client size, each mapped to image coordinates and truncated.
    Rect = TRect{TruncView(c->ViewToImageX(h)), TruncView(c->ViewToImageY(v)),
                 TruncView(c->ViewToImageX(ClientWidth() + h)), TruncView(c->ViewToImageY(ClientHeight() + v))};
}

// ---- Keys

bool TZScrollBox::LoneModifier(uint16_t Key, TShiftState Shift)
{
    // True for a press of Ctrl, Shift or Alt alone, i.e. the key's own modifier flag is set; such
    // keys are not passed to the views.
    return (Key == platform::VK_CONTROL && (Shift & ssCtrl)) || (Key == platform::VK_SHIFT && (Shift & ssShift)) ||
           (Key == platform::VK_MENU && (Shift & ssAlt));
}

void TZScrollBox::KeyDown(uint16_t& Key, TShiftState Shift)
{
    // The handler runs first and may change Key through its reference; setting it to 0 keeps it
    // from the views.
    if (OnKeyDown)
        OnKeyDown(this, Key, Shift);
    PassKey(true, Key, Shift);
}

void TZScrollBox::KeyUp(uint16_t& Key, TShiftState Shift)
{
    if (OnKeyUp)
        OnKeyUp(this, Key, Shift);
    PassKey(false, Key, Shift);
}

void TZScrollBox::PassKey(bool Down, uint16_t& Key, TShiftState Shift)
{
    if (Key == 0 || LoneModifier(Key, Shift))
        return;
    // A copy is walked so a view removed during its key handling cannot invalidate the iteration;
    // keys go last view first.
    const std::vector<TZControl*> views = FViews;
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        Down ? (*it)->KeyDown(Key, Shift) : (*it)->KeyUp(Key, Shift);
}

void TZScrollBox::KeyPress(char32_t& Key)
{
    if (OnKeyPress)
        OnKeyPress(this, Key);
    // Characters go to the views first to last, unlike key downs and ups.
    const std::vector<TZControl*> views = FViews;
    for (TZControl* c : views)
        c->KeyPress(Key);
}

void TZScrollBox::keyPressEvent(QKeyEvent* Event)
{
    // A key with no virtual-key code skips KeyDown but still delivers its text; every character is
    // its own KeyPress, and the event is always accepted so it does not travel to the parent.
    uint16_t key = platform::VirtualKeyOf(Event->key(), Event->modifiers());
    const TShiftState shift = ShiftStateOf(Event->modifiers(), QGuiApplication::mouseButtons());
    if (key)
        KeyDown(key, shift);
    for (char32_t ch : Event->text().toUcs4()) {
        char32_t c = ch;
        KeyPress(c);
    }
    Event->accept();
}

void TZScrollBox::keyReleaseEvent(QKeyEvent* Event)
{
    uint16_t key = platform::VirtualKeyOf(Event->key(), Event->modifiers());
    const TShiftState shift = ShiftStateOf(Event->modifiers(), QGuiApplication::mouseButtons());
    if (key)
        KeyUp(key, shift);
    Event->accept();
}

// ---- Wheel, enter and leave, clipboard

void TZScrollBox::wheelEvent(QWheelEvent* Event)
{
    int32_t delta = Event->angleDelta().y();
    // Vertical wheel movement wins; horizontal movement is used only when there is no vertical
    // part.
    if (delta == 0)
        delta = Event->angleDelta().x();
    // Small steps (a touchpad's) add up to notches; a turn the other way
    // starts afresh.
    if (FWheelRemainder != 0 && delta != 0 && (delta > 0) != (FWheelRemainder > 0))
        FWheelRemainder = 0;
    // The clamp keeps the running sum within int32 however many events arrive before a notch is
    // used.
    FWheelRemainder = int32_t(std::clamp<int64_t>(int64_t(FWheelRemainder) + delta, -(1 << 24), 1 << 24));
    const TShiftState shift = ShiftStateOf(Event->modifiers(), Event->buttons());
    const QPoint g = Event->globalPosition().toPoint();
    const TPoint pos{g.x(), g.y()};
    // A wheel handler may delete the window; the guarded pointer ends the loops at once if so.
    QPointer<TZScrollBox> alive(this);
    // Positive deltas are wheel-up notches: touchpad steps of 50, 50, 50 make 150, one notch, and
    // 30 is kept for later.
    while (alive && FWheelRemainder >= WheelNotch) {
        FWheelRemainder -= WheelNotch;
        DoMouseWheelUp(shift, pos);
    }
    while (alive && FWheelRemainder <= -WheelNotch) {
        FWheelRemainder += WheelNotch;
        DoMouseWheelDown(shift, pos);
    }
    Event->accept();
}

bool TZScrollBox::DoMouseWheelDown(TShiftState Shift, TPoint MousePos)
{
    // The views get the notch before OnMouseWheelDown; the handler's Handled answer is not used
    // and the call always reports true.
    PassWheel(true, Shift, MousePos);
    bool handled = false;
    if (OnMouseWheelDown)
        OnMouseWheelDown(this, Shift, MousePos, handled);
    return true;
}

bool TZScrollBox::DoMouseWheelUp(TShiftState Shift, TPoint MousePos)
{
    PassWheel(false, Shift, MousePos);
    bool handled = false;
    if (OnMouseWheelUp)
        OnMouseWheelUp(this, Shift, MousePos, handled);
    return true;
}

void TZScrollBox::PassWheel(bool Down, TShiftState Shift, TPoint MousePos)
{
    const std::vector<TZControl*> views = FViews;
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        (*it)->MouseWheel(Shift, MousePos, Down);
}

void TZScrollBox::enterEvent(QEnterEvent* Event)
{
    QAbstractScrollArea::enterEvent(Event);
    // Entering an inactive window is not passed on to the views; leaving always is.
    if (!isActiveWindow())
        return;
    const std::vector<TZControl*> views = FViews;
    for (TZControl* c : views)
        c->MouseEnter();
}

void TZScrollBox::leaveEvent(QEvent* Event)
{
    QAbstractScrollArea::leaveEvent(Event);
    const std::vector<TZControl*> views = FViews;
    for (TZControl* c : views)
        c->MouseLeave();
}

void TZScrollBox::ClipboardChanged()
{
    const std::vector<TZControl*> views = FViews;
    for (TZControl* c : views) {
        // A layer host that follows the clipboard itself has heard already.
        if (auto* support = dynamic_cast<TZLayerSupport*>(c->LayerSupport()))
            if (support->InClipboardChain())
                continue;
        // Each remaining view is told directly, walked on a copy in case a view goes away
        // meanwhile.
        c->ClipboardChanged();
    }
}

} // namespace imageview
