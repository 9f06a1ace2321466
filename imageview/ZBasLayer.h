#pragma once
// The layer component: a non-visual object of a form that belongs to a work
// window, paints on its views, takes their mouse and keys while it is the
// active layer and offers commands in the view's popup, on the command
// toolbar and as shortcuts.
//
// A layer is owned by its form (its QObject parent); its Parent is the work
// window it belongs to, through which it finds the views that host it. Forms
// are built in code: BeginLoading and EndLoading bracket the setting of a
// layer's properties, inside which permissions are not checked, and
// EndLoading ends in Loaded.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imageview/ZILayer.h"

class QPainter;

namespace imageview {

class TCustomZGraphLayer;
class TLayerTB;

using TChangeEvent = std::function<void(QObject* Sender, bool& Change)>;
using TPaintLayerEvent = std::function<void(QObject* Sender, IZCanvasSupport* IZC)>;
// Draws on a layer's toolbar button after the standard painting.
using TDrawButtonEvent = std::function<void(TCustomZGraphLayer* Layer, TLayerTB* Button, QPainter& Canvas)>;

// One command of a layer.
struct TLayerCommand {
    QString Path;    // submenu ("" directly in the popup)
    QString Caption; // menu caption, toolbar hint
    QString Hint;    // glyph name when Glyph is nil
    TNotifyEvent OnClick;
    int32_t GroupIndex = 0; // toolbar: 0 plain, else check button, above 0 grouped
    bool AllowAllUp = false;
    bool Checked = false;
    bool Enabled = true;
    bool Visible = true;
    const QImage* Glyph = nullptr; // not owned
    int32_t Tag = 0;
    uint8_t Placement = 3; // 1 popup only, 2 toolbar only, 3 both
    TShiftState ShortcutShift = 0;
    uint16_t ShortcutKey = 0; // virtual key; 0 none
};

// Group indexes of the built-in commands.
constexpr int32_t ActiveCommandGroup = 1003;
constexpr int32_t VisibleCommandGroup = 1004;

class TCustomZGraphLayer : public QObject, public IZViewLayer {
public:
    explicit TCustomZGraphLayer(QObject* Owner = nullptr);
    ~TCustomZGraphLayer() override;

    // ---- Properties
    bool Active() const { return FActive; }
    void SetActive(bool Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    QObject* Parent() const { return FParent; }
    void SetParent(QObject* Value);
    TStereoImage Stereo() const { return FStereo; }
    void SetStereo(TStereoImage Value);
    TCustomZGraphLayer* Other() const { return FOther; }
    virtual void SetOther(TCustomZGraphLayer* Value);
    QMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu* Value);
    const QImage& Glyph() const { return FGlyph; }
    // Copies Value (nil leaves an empty glyph); the hosts show the new glyph.
    void SetGlyph(const QImage* Value);
    int32_t ZOrder() const { return FZOrder; }
    void SetZOrder(int32_t Value);

    QString Caption;
    TLayerStateSet LayerState = DefaultLayerState;
    bool ShowMenu = true;

    TPaintLayerEvent OnPaint;
    TDoubleMouseMoveEvent OnMouseMove;
    TDoubleMouseEvent OnMouseDown, OnMouseUp;
    TNotifyEvent OnDblClick;
    TDoubleDragOverEvent OnDragOver;
    TDoubleDragDropEvent OnDragDrop;
    TNotifyEvent OnMouseEnter, OnMouseLeave;
    TKeyEvent OnKeyDown, OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnChangeVisible, OnChangeActive;
    TChangeEvent OnChangingVisible, OnChangingActive;
    TNotifyEvent OnUpdateCommand;
    TDrawButtonEvent OnDrawButton;

    // ---- Loading bracket
    void BeginLoading() { ++FLoading; }
    void EndLoading();
    bool Loading() const { return FLoading > 0; }
    virtual void Loaded();

    // ---- State changes without permission checks (events may veto)
    bool DoSetActive(bool Value);
    bool DoSetVisible(bool Value);

    // ---- Hosts
    void LinkToWindow(QObject* Window, bool Attach);
    void SetHostLink(QObject* View, bool Attach);
    int32_t HostCount() const { return int32_t(FHosts.size()); }
    QObject* GetHost(int32_t Index) const;
    // Drops a host that goes away, without asking anything of it.
    void ForgetHost(QObject* View);
    void SetHostFlagBits(uint8_t SetBits, uint8_t ClearBits);
    // Queues every host for a full repaint and flushes.
    void InvalidateHosts();

    // ---- Commands
    // Text is "Caption|Hint" (or one text for both).
    void DefineCommand(const QString& Path, const QString& Text, const TNotifyEvent& OnClick, int32_t GroupIndex,
                       bool AllowAllUp, bool Checked, bool Enabled, bool Visible, const QImage* Glyph,
                       int32_t Tag, uint8_t Placement, TShiftState Shift, uint16_t Key);
    const std::vector<std::unique_ptr<TLayerCommand>>& Commands() const { return FCommands; }
    void PublishCommands(IZLayerHost* Host);
    // Tag 0 toggles Active, Tag 1 Visible (the Sender's Tag).
    void ToggleCommand(QObject* Sender);
    void AppendLayerCommands(QMenu* Popup);

    // ---- Virtual operations
    virtual void ChangedActive();
    virtual void ChangedVisible();
    void Paint(IZCanvasSupport* IZC) override;
    void MouseUp(QObject* Sender, TMouseButton Button, TShiftState Shift, double X, double Y) override;
    void MouseDown(QObject* Sender, TMouseButton Button, TShiftState Shift, double X, double Y) override;
    void MouseMove(QObject* Sender, TShiftState Shift, double X, double Y) override;
    void DblClick(QObject* Sender) override;
    void MouseEnter(QObject* Sender) override;
    void MouseLeave(QObject* Sender) override;
    void KeyDown(QObject* Sender, uint16_t& Key, TShiftState Shift) override;
    void KeyUp(QObject* Sender, uint16_t& Key, TShiftState Shift) override;
    void KeyPress(QObject* Sender, char32_t& Key) override;
    virtual void BuildCommands(IZLayerHost* Host);

    // ---- As a view sees it
    bool LayerVisible() override { return FVisible; }
    int32_t LayerZOrder() override { return FZOrder; }
    uint16_t LayerStateBits() override { return LayerState; }

protected:
    // The mirroring guard: closed while a change passes to the twin, so the
    // twin's echo of that change does nothing here.
    bool MirrorOpen() const { return FMirror; }
    // Runs Step on the twin (when there is one) with the guard closed.
    void RunOnOther(const std::function<void(TCustomZGraphLayer*)>& Step);

private:
    void ParentGone();
    void RunOnHosts(const std::function<void(IZLayerHost*)>& Step);
    void QueueHosts();

    QPointer<QMenu> FPopupMenu;
    TStereoImage FStereo = spLeft;
    bool FMirror = true; // off while a change passes to the twin
    QPointer<TCustomZGraphLayer> FOther;
    int32_t FZOrder = 0;
    QObject* FParent = nullptr;
    QMetaObject::Connection FParentGone;
    struct THostLink {
        QObject* View;
        QMetaObject::Connection Gone;
    };
    std::vector<THostLink> FHosts;
    std::vector<std::unique_ptr<TLayerCommand>> FCommands;
    bool FVisible = false;
    bool FActive = false;
    QImage FGlyph;
    int FLoading = 0;
};

// The layer as forms use it.
class TZGraphLayer : public TCustomZGraphLayer {
public:
    using TCustomZGraphLayer::TCustomZGraphLayer;
};

} // namespace imageview
