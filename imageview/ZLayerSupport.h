#pragma once
// The layer host of a view: the list of layers in paint order, the active
// layer and a small floating tool window over the work window, with a band of
// layer buttons (a click cycles a layer through hidden, visible and active; a
// right click offers a menu) and a band of the active layer's command
// buttons. The bands wrap their buttons in rows, so the window is sized to a
// roughly square block of buttons; dragging its body moves it, dragging a
// side edge sizes it.
//
// The host reaches the view that owns it only through the view's
// IZCanvasSupport and IZHostView. The tool window is parented to the view's
// window while shown and has no parent while hidden.

#include <QMetaObject>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "imageview/ZBasLayer.h"
#include "imageview/ZILayer.h"

namespace imageview {

class TLayerToolBar;

// A button of either band. State: 1 hidden, 2 visible, 3 active, 4 hide
// only, 10 command button.
class TLayerTB : public QToolButton {
public:
    explicit TLayerTB(TLayerToolBar* Bar);
    static constexpr int32_t CommandState = 10;

    QPointer<TCustomZGraphLayer> Layer;
    int32_t State = 1;
    // A hidden layer's button looks undecided.
    bool Indeterminate = false;
    // Command buttons: the check group and its rule.
    int32_t GroupIndex = 0;
    bool AllowAllUp = false;
    // Command buttons: shown on the band (the command's Visible).
    bool Shown = true;
    TNotifyEvent OnClick;

    // The number painted on a layer button whose caption an earlier button
    // of the band carries too (2 for the second); 0 when none is painted.
    int32_t DuplicateNumber() const;
    TLayerToolBar* Bar() const { return FBar; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TLayerToolBar* FBar;
};

// One band: buttons of one size laid in rows across the band's width.
class TLayerToolBar : public QWidget {
public:
    explicit TLayerToolBar(QWidget* Parent);
    static constexpr int32_t DefaultButtonWidth = 23;
    static constexpr int32_t DefaultButtonHeight = 22;
    int32_t ButtonWidth() const { return DefaultButtonWidth; }
    int32_t ButtonHeight() const { return DefaultButtonHeight; }
    const std::vector<TLayerTB*>& Buttons() const { return FButtons; }
    int32_t ComponentCount() const { return int32_t(FButtons.size()); }
    // Places the shown buttons in rows of Width and takes their height.
    void Relayout(int32_t Width);
    void AddButton(TLayerTB* Button) { FButtons.push_back(Button); }
    void FreeButton(TLayerTB* Button);
    bool BandShown = true;

private:
    std::vector<TLayerTB*> FButtons;
};

class TZLayerSupport : public QWidget, public IZLayerHost, public IZLayerSupport {
public:
    // View owns the host; it implements IZCanvasSupport and IZHostView.
    explicit TZLayerSupport(QObject* View);
    ~TZLayerSupport() override;

    QObject* View() const { return FView; }

    // ---- IZLayerList
    int32_t GetLayerCount() override { return int32_t(FLayers.size()); }
    TCustomZGraphLayer* GetLayer(int32_t Index) override;
    void AddLayer(QObject* Layer) override;
    void RemoveLayer(QObject* Layer) override;
    // ---- IZLayerHost
    void SetActiveLayer(TCustomZGraphLayer* Layer) override;
    TCustomZGraphLayer* GetActiveLayer() override { return FActive; }
    void LayerChanged(TCustomZGraphLayer* Layer, int32_t Code) override;
    void ZOrderChanged() override { FSorted = false; }
    void RepaintLayerButton(TCustomZGraphLayer* Layer) override;
    void AddCommand(TCustomZGraphLayer* Layer, const QString& Caption, const QString& Hint, const TNotifyEvent& OnClick,
                    int32_t GroupIndex, bool AllowAllUp, bool Checked, bool Enabled, bool Visible,
                    const QImage* Glyph, int32_t Tag) override;
    void SetHostFlags(uint8_t Flags) override;
    uint8_t GetHostFlags() override;
    // ---- IZLayerSupport (what the view asks)
    int32_t LayerCount() override { return GetLayerCount(); }
    IZViewLayer* ViewLayer(int32_t Index) override { return GetLayer(Index); }
    IZViewLayer* ActiveViewLayer() override { return FActive; }
    void SetActiveViewLayer(IZViewLayer* Layer) override;
    void PaintLayers(IZCanvasSupport* Canvas, int Pass) override;
    bool ToolbarVisible() override { return FVisible && parentWidget() != nullptr; }
    bool AutoToolbar() override { return FAutoToolbar; }
    void SetAutoToolbar(bool Value) override;
    void AppendActiveLayerCommands(QMenu* Popup) override;
    void BeginHide() override;
    void EndHide() override;
    void AttachLayersTo(IZLayerSupport* Other) override;
    void DetachLayersFrom(IZLayerSupport* Other) override;

    // ---- Other operations
    int32_t VisibleLayerCount() const;
    void AddLayerButton(TCustomZGraphLayer* Layer);
    void SetToolbarVisible(bool Value);
    void SortLayers();
    // The two layer passes of a repaint on the view's canvas.
    void PaintLayers(bool Pass1);
    void PlaceInParent(int32_t X, int32_t Y);
    void AttachLayersTo(TZLayerSupport* Other);
    void DetachLayersFrom(TZLayerSupport* Other);
    void ClickLayerButton(TLayerTB* Button);
    // Fills the shared popup for a layer button; LayerButtonMouseDown opens it.
    QMenu* BuildLayerButtonMenu(TLayerTB* Button);
    void LayerButtonMouseDown(TLayerTB* Button, const QPoint& GlobalPos);
    // The button of a layer on the layer band; nil when it has none.
    TLayerTB* LayerButton(TCustomZGraphLayer* Layer) const;
    // The command button captioned Caption; nil when there is none.
    TLayerTB* CommandButton(const QString& Caption) const;
    TLayerToolBar* LayerToolbar() const { return FLayerToolbar; }
    TLayerToolBar* CommandToolbar() const { return FCommandToolbar; }
    int32_t PendingRelayout() const { return FPendingRelayout; }
    bool Sorted() const { return FSorted; }
    // The view takes part in clipboard-change notices.
    bool InClipboardChain() const { return bool(FClipboardWatch); }
    int32_t HideCount() const { return FHideCount; }

    // Mouse-down of the window and its bands: Action of the drag started.
    enum TDragAction : uint8_t { daNone, daMove, daSizeLeft, daSizeRight };
    TDragAction MoveOrSizeToolbar(TMouseButton Button, int32_t X, const QPoint& GlobalPos);
    void DragTo(const QPoint& GlobalPos);
    void EndDrag() { FDrag = daNone; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    QWidget* ViewParent() const;
    IZCanvasSupport* Canvas() const;
    void ParentToView();
    TLayerToolBar* NewBand();
    void CommandClicked(TLayerTB* Button);
    void FreeCommandButtons(TCustomZGraphLayer* ExceptLayer, bool All);
    void ArrangeBands();
    void ClipboardChanged();
    static bool ClipboardLayer(TCustomZGraphLayer* Layer);

    QPointer<QObject> FView;
    TCustomZGraphLayer* FActive = nullptr;
    std::vector<TCustomZGraphLayer*> FLayers;
    bool FAutoToolbar = true;
    bool FSorted = false;
    bool FVisible = true;
    int32_t FSavedLeft = 0, FSavedTop = 0;
    int32_t FHideCount = 0;
    TLayerToolBar* FLayerToolbar = nullptr;
    TLayerToolBar* FCommandToolbar = nullptr;
    int32_t FPendingRelayout = 0;
    QMetaObject::Connection FClipboardWatch;
    TDragAction FDrag = daNone;
    QPoint FDragStart;
    QRect FDragGeometry;
};

} // namespace imageview
