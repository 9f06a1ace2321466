#pragma once
// The scrolling work window: a QAbstractScrollArea whose viewport is the
// client area of one or more windowless views (TZControl). The scroll
// positions are the scroll bars' values; the views sit at their own place in
// the scrolled content, moved by the positions. The window paints the free
// area with its TZBackground, keeps the views' layer toolbars out of the way
// while it scrolls, hands keys, the wheel, enter and leave and clipboard
// changes to the views, answers their scroll and popup requests and can be
// paired with a second window of the same shape as its lens.

#include <QAbstractScrollArea>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imageview/ZILayer.h"
#include "imageview/ZImage.h"

#include <QMenu>

namespace imageview {

class TZScrollBox;

using TLensChangeEvent = std::function<void(QObject* Sender, int32_t Code)>;
using TMouseWheelUpDownEvent = std::function<void(QObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled)>;

// The client area: the parent of the hosted views. The views ask their
// parent for scrolling, moving and the work window; it answers for its box.
class TZViewport : public QWidget, public IZScrollSupport, public IZWorkWindow, public IZMoveSupport {
public:
    explicit TZViewport(TZScrollBox* Box);
    TZScrollBox* Box() const { return FBox; }

    bool CenterImagePoint(int32_t ControlIndex, double X, double Y) override;
    bool ScrollImagePointTo(int32_t ControlIndex, const TPoint& ClientPoint, double X, double Y) override;
    void PaintBackground(imaging::TZBitmap* Bitmap, const TRect* Rect) override;
    void Refresh() override;
    int32_t GetControlCount() override;
    QObject* GetControl(int32_t Index) override;
    QObject* GetLens() override;
    bool IsStereo() override;
    void MoveImage(uint8_t Action, int32_t X, int32_t Y) override;

protected:
    bool event(QEvent* Event) override;

private:
    TZScrollBox* FBox;
};

class TZScrollBox : public QAbstractScrollArea, public IZWorkWindow, public IZScrollSupport {
    Q_OBJECT
public:
    explicit TZScrollBox(QWidget* Parent = nullptr);
    ~TZScrollBox() override;

    TZViewport* Viewport() const { return FViewport; }
    int32_t ClientWidth() const;
    int32_t ClientHeight() const;
    // The scroll positions (what the views are moved by).
    int32_t HorzPosition() const;
    int32_t VertPosition() const;

    // ---- The hosted views (owned by the window as its children)
    const std::vector<TZControl*>& Views() const { return FViews; }
    // Parents View to the client area and appends it to the view list.
    void AddView(TZControl* View);
    void RemoveView(TZControl* View);

    // ---- IZWorkWindow
    int32_t GetControlCount() override { return int32_t(FViews.size()); }
    QObject* GetControl(int32_t Index) override;
    QObject* GetLens() override { return FLens; }
    bool IsStereo() override { return false; }

    // ---- IZScrollSupport
    bool CenterImagePoint(int32_t ControlIndex, double X, double Y) override;
    bool ScrollImagePointTo(int32_t ControlIndex, const TPoint& ClientPoint, double X, double Y) override;
    void PaintBackground(imaging::TZBitmap* Bitmap, const TRect* Rect) override;
    void Refresh() override;

    // Scrolls to (X, Y); false when the position stays as it is.
    bool ScrollTo(int32_t X, int32_t Y);
    void HideToolbars();
    void ShowToolbars();
    // The scroll ranges follow the views' bounds.
    void UpdateScrollRanges();

    // ---- Virtual operations
    virtual void SetLens(QWidget* Value);
    virtual void GetImageViewRect(int32_t Index, TRect& Rect);
    virtual void BuildPopup(QMenu* Menu) {}
    virtual bool AdjustView() { return true; }
    virtual void KeyDown(uint16_t& Key, TShiftState Shift);
    virtual void KeyUp(uint16_t& Key, TShiftState Shift);
    virtual void KeyPress(char32_t& Key);
    virtual bool DoMouseWheelDown(TShiftState Shift, TPoint MousePos);
    virtual bool DoMouseWheelUp(TShiftState Shift, TPoint MousePos);

    // The private messages of the views (sent to the client area).
    bool ViewMessage(TZViewEvent* Event);
    // The shared popup menu, built for a view that asks for it.
    void BuildSharedPopup();

    // ---- Properties
    QWidget* Lens() const { return FLens; }
    TZScrollBox* Master() const { return FMaster; }
    TZBackground* Background() { return FBackground.get(); }
    void SetBackground(const TZBackground& Value) { FBackground->Assign(Value); }
    // The window's own popup menu, copied after the window's entries.
    QMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu* Menu) { FPopupMenu = Menu; }
    // Start colour of the background.
    TColor Color = platform::clBtnFace;
    bool ShowMenu = true;
    TNotifyEvent OnScroll;
    TAppendPopupEvent OnAppendPopup;
    TLensChangeEvent OnLensChangeCode;
    TKeyEvent OnKeyDown, OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TMouseWheelUpDownEvent OnMouseWheelDown, OnMouseWheelUp;

    // Wheel units that did not yet make a notch (a touchpad's small steps).
    int32_t WheelRemainder() const { return FWheelRemainder; }

protected:
    void scrollContentsBy(int DX, int DY) override;
    void resizeEvent(QResizeEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    // The lens window went away.
    void LensGone();
    // Sets the scroll positions without a scroll message (no OnScroll, no
    // pixels moved): the caller repaints.
    void SetPositions(int32_t X, int32_t Y);

private:
    void ClipboardChanged();
    static bool LoneModifier(uint16_t Key, TShiftState Shift);
    // Keys and wheel notches to the views, last to first.
    void PassKey(bool Down, uint16_t& Key, TShiftState Shift);
    void PassWheel(bool Down, TShiftState Shift, TPoint MousePos);

    TZViewport* FViewport;
    QPointer<QWidget> FLens;
    QPointer<TZScrollBox> FMaster;
    QMetaObject::Connection FLensGone;
    std::unique_ptr<TZBackground> FBackground;
    std::vector<TZControl*> FViews;
    QPointer<QMenu> FPopupMenu;
    std::unique_ptr<TZBitmap> FFreeArea; // background of the area no view covers
    int32_t FWheelRemainder = 0;
    int FScrollTo = 0; // inside ScrollTo: the bars move without a scroll message
    bool FDestroying = false;
};

} // namespace imageview
