/*
 * Manages the graphic layers hosted by one view and a floating tool window that shows them.
 * TZLayerSupport keeps the layer list and the one active layer, plus a clipboard watch while the
 * active layer uses the clipboard; AddLayer, RemoveLayer and SetActiveLayer keep these in step.
 * The tool window stacks two bands of TLayerTB buttons: one button per toolbar layer, and one per
 * command of the active layer. Changes only bump FPendingRelayout, and a LayerChanged call with
 * code -200 then lays everything out at once. PaintLayers draws layers sorted by ZOrder with the
 * active one last, and mouse input on the bands moves or sizes the window.
 */
#include "imageview/ZLayerSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "imageview/ZImage.h"

namespace imageview {

// ---------------------------------------------------------------------------
// TLayerTB

TLayerTB::TLayerTB(TLayerToolBar* Bar) : QToolButton(Bar), FBar(Bar)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setIconSize(QSize(16, 16));
    // The size comes from the bar, so Relayout's grid steps of ButtonWidth and ButtonHeight match
    // each button it creates.
    setFixedSize(Bar->ButtonWidth(), Bar->ButtonHeight());
    hide(); // joins the band at the next relayout
}

// Command buttons, buttons without a layer and owner-drawn buttons get 0. Otherwise earlier layer
// buttons with the same caption are counted: of three buttons captioned Grid, the first shows
// nothing, the second 2 and the third 3.
int32_t TLayerTB::DuplicateNumber() const
{
    if (State == CommandState || !Layer || (Layer->LayerState & lsOwnerDrawButton))
        return 0;
    int32_t n = 0;
    for (TLayerTB* b : FBar->Buttons()) {
        if (b == this)
            break;
        if (b->State != CommandState && b->Layer && b->Layer->Caption == Layer->Caption)
            ++n;
    }
    return n > 0 ? n + 1 : 0;
}

void TLayerTB::paintEvent(QPaintEvent* Event)
{
    QToolButton::paintEvent(Event);
    QPainter p(this);
    if (Indeterminate && !isChecked())
        p.fillRect(rect(), QColor(255, 255, 255, 110)); // a hidden layer: greyed
    if (const int32_t n = DuplicateNumber()) {
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::red);
        const QFontMetrics fm(f);
        // The number is drawn at the bottom right, one digit width plus 2 pixels in from the right
        // edge.
        const int x = width() - 2 - fm.horizontalAdvance(QStringLiteral("1"));
        const int y = height() - 2 - fm.height();
        p.drawText(QRect(x, y, width(), fm.height()), Qt::AlignLeft | Qt::AlignTop, QString::number(n));
    }
    // The layer's own draw handler runs last, over the greying and the number.
    if (Layer && Layer->OnDrawButton)
        Layer->OnDrawButton(Layer, this, p);
}

// ---------------------------------------------------------------------------
// TLayerToolBar

TLayerToolBar::TLayerToolBar(QWidget* Parent) : QWidget(Parent) { setAttribute(Qt::WA_NoMousePropagation, false); }

void TLayerToolBar::FreeButton(TLayerTB* Button)
{
    // The button leaves the list before it is deleted, so later Relayout passes never touch it.
    FButtons.erase(std::remove(FButtons.begin(), FButtons.end(), Button), FButtons.end());
    delete Button;
}

void TLayerToolBar::Relayout(int32_t Width)
{
    const int32_t bw = ButtonWidth(), bh = ButtonHeight();
    // Buttons fill rows from left to right with at least one column. A width of 100 with buttons
    // 24 wide gives 4 columns, and 9 shown buttons then take 3 rows; buttons with Shown false take
    // no cell.
    const int32_t columns = std::max(1, Width / bw);
    int32_t i = 0;
    for (TLayerTB* b : FButtons) {
        if (!b->Shown) {
            b->hide();
            continue;
        }
        b->move((i % columns) * bw, (i / columns) * bh);
        b->show();
        ++i;
    }
    // This is a rounded-up division; with no shown button the height is 0, which ArrangeBands
    // treats as a band that is not shown.
    const int32_t rows = (i + columns - 1) / columns;
    resize(std::max(Width, 1), rows * bh);
}

// ---------------------------------------------------------------------------
// TZLayerSupport

TZLayerSupport::TZLayerSupport(QObject* View) : QWidget(nullptr), FView(View)
{
    // The window starts unparented and hidden; ParentToView later puts it on the view's host
    // window.
    setObjectName(QStringLiteral("LayerSupport"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, platform::ToQColor(platform::clBtnFace));
    setPalette(pal);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    hide();
}

TZLayerSupport::~TZLayerSupport()
{
    // The clipboard watch is cut first. Each layer is then told to forget the view, walking a copy
    // so that changes to FLayers during ForgetHost do not disturb the loop.
    QObject::disconnect(FClipboardWatch);
    // The layers forget this view: it can no longer be asked for its host.
    if (QObject* view = FView)
        for (TCustomZGraphLayer* l : std::vector<TCustomZGraphLayer*>(FLayers))
            l->ForgetHost(view);
}

QWidget* TZLayerSupport::ViewParent() const { return HostWindowOf(FView); }

IZCanvasSupport* TZLayerSupport::Canvas() const { return dynamic_cast<IZCanvasSupport*>(FView.data()); }

// The window is reparented only when the host differs, then clamped inside it. It is shown and
// raised only while it should be visible and no BeginHide is open.
void TZLayerSupport::ParentToView()
{
    QWidget* w = ViewParent();
    if (!w)
        return;
    if (parentWidget() != w) {
        setParent(w);
        PlaceInParent(x(), y());
    }
    if (FVisible && FHideCount == 0) {
        show();
        raise();
    }
}

TCustomZGraphLayer* TZLayerSupport::GetLayer(int32_t Index)
{
    // An index out of range gives null rather than failing.
    return Index >= 0 && Index < int32_t(FLayers.size()) ? FLayers[size_t(Index)] : nullptr;
}

int32_t TZLayerSupport::VisibleLayerCount() const
{
    // Counts the layers that may have a toolbar button; RemoveLayer and SetAutoToolbar show the
    // toolbar only while this is above zero.
    return int32_t(std::count_if(FLayers.begin(), FLayers.end(),
                                 [](TCustomZGraphLayer* l) { return !(l->LayerState & lsHideFromToolbar); }));
}

void TZLayerSupport::AddLayer(QObject* Object)
{
    auto* layer = dynamic_cast<TCustomZGraphLayer*>(Object);
    // Objects that are not layers, and layers already held, are ignored. Adding clears FSorted, so
    // the next paint sorts by ZOrder again.
    if (!layer || std::find(FLayers.begin(), FLayers.end(), layer) != FLayers.end())
        return;
    FSorted = false;
    FLayers.push_back(layer);
    if (FAutoToolbar)
        AddLayerButton(layer);
    // An active newcomer asks the old active layer to deactivate. If that layer stays active, the
    // newcomer stays in the list without becoming active.
    if (layer->Active()) {
        TCustomZGraphLayer* old = FActive;
        if (old && old != layer) {
            old->SetActive(false);
            if (old->Active() && FActive == old) {
                // The host keeps the one active layer it has.
                LayerChanged(nullptr, -200);
                return;
            }
        }
        SetActiveLayer(layer);
    } else
        LayerChanged(nullptr, -200);
}

void TZLayerSupport::RemoveLayer(QObject* Object)
{
    // The layer is found by object identity; an unknown object is ignored.
    auto it = std::find_if(FLayers.begin(), FLayers.end(),
                           [Object](TCustomZGraphLayer* l) { return static_cast<QObject*>(l) == Object; });
    if (it == FLayers.end())
        return;
    TCustomZGraphLayer* layer = *it;
    FSorted = false;
    // The layer is deactivated before removal, so its clipboard watch and command band are
    // released while it is still held.
    if (FActive == layer)
        SetActiveLayer(nullptr);
    FLayers.erase(std::find(FLayers.begin(), FLayers.end(), layer));
    FreeCommandButtons(layer, false);
    if (FAutoToolbar && FLayerToolbar) {
        if (TLayerTB* b = LayerButton(layer)) {
            FLayerToolbar->FreeButton(b);
            ++FPendingRelayout;
        }
        // Each remaining layer button is refreshed with its own State, walking a copy of the list.
        for (TLayerTB* b : std::vector<TLayerTB*>(FLayerToolbar->Buttons()))
            if (b->Layer)
                LayerChanged(b->Layer, b->State);
    }
    LayerChanged(nullptr, -200);
    // The toolbar hides once no toolbar layer remains.
    SetToolbarVisible(VisibleLayerCount() > 0);
}

bool TZLayerSupport::ClipboardLayer(TCustomZGraphLayer* Layer)
{
    // A layer takes part in the clipboard only if it implements IZClipboard and has it enabled.
    auto* clip = dynamic_cast<IZClipboard*>(Layer);
    return clip && clip->ClipboardEnabled();
}

void TZLayerSupport::ClipboardChanged()
{
    // Clipboard changes go only to the active layer, and only while its clipboard is enabled.
    if (auto* clip = dynamic_cast<IZClipboard*>(FActive))
        if (clip->ClipboardEnabled())
            clip->ClipboardChanged();
}

void TZLayerSupport::SetActiveLayer(TCustomZGraphLayer* Layer)
{
    if (Layer == FActive)
        return;
    // These two flags decide the clipboard hand-over. The watch is dropped when moving from a
    // clipboard layer to another kind of layer, and made for the reverse move; between two
    // clipboard layers the existing watch stays.
    const bool oldClip = ClipboardLayer(FActive);
    const bool newClip = ClipboardLayer(Layer);
    if (oldClip && !newClip) {
        dynamic_cast<IZClipboard*>(FActive)->DoneClipboard();
        QObject::disconnect(FClipboardWatch);
        FClipboardWatch = {};
    }
    // Clearing the active layer empties and hides the command band, but only when the auto toolbar
    // and a command band exist.
    if (!Layer) {
        if (FAutoToolbar && FCommandToolbar) {
            if (FVisible && VisibleLayerCount() > 0)
                ParentToView();
            FCommandToolbar->BandShown = false;
            FreeCommandButtons(nullptr, true);
            LayerChanged(nullptr, -200);
        }
        FActive = nullptr;
        return;
    }
    // An inactive layer is not made active; only a pending relayout runs.
    if (!Layer->Active()) {
        LayerChanged(nullptr, -200);
        return;
    }
    FActive = Layer;
    // The command band shows the active layer's commands only.
    FreeCommandButtons(Layer, false);
    if (newClip && !oldClip) {
        FClipboardWatch = QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
                                           [this] { ClipboardChanged(); });
        auto* clip = dynamic_cast<IZClipboard*>(Layer);
        clip->InitClipboard();
        clip->ClipboardChanged();
    }
    // The layer then fills the command band through AddCommand.
    Layer->BuildCommands(this);
}

void TZLayerSupport::FreeCommandButtons(TCustomZGraphLayer* Layer, bool All)
{
    // Buttons are walked last to first over a copy of the list. With All, every command button is
    // freed; otherwise the buttons of other layers are freed, and each freed button bumps the
    // relayout count.
    if (!FCommandToolbar)
        return;
    const std::vector<TLayerTB*> buttons = FCommandToolbar->Buttons();
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
        if (All || (*it)->Layer != Layer) {
            FCommandToolbar->FreeButton(*it);
            ++FPendingRelayout;
        }
}

void TZLayerSupport::ArrangeBands()
{
    // Bands stack from the top, layer band first. A band not flagged shown, or with zero height,
    // is hidden and takes no room, and the window height becomes their sum, at least 1.
    int32_t y = 0;
    for (TLayerToolBar* band : {FLayerToolbar, FCommandToolbar}) {
        if (!band)
            continue;
        const bool shown = band->BandShown && band->height() > 0;
        band->setVisible(shown);
        if (!shown)
            continue;
        band->move(0, y);
        y += band->height();
    }
    resize(width(), std::max(y, 1));
}

void TZLayerSupport::LayerChanged(TCustomZGraphLayer* Layer, int32_t Code)
{
    // Code -200 means lay out pending changes; it does nothing unless something bumped
    // FPendingRelayout.
    if (Code == -200) {
        if (FPendingRelayout <= 0)
            return;
        const int32_t n = std::max(FLayerToolbar ? FLayerToolbar->ComponentCount() : -1,
                                   FCommandToolbar ? FCommandToolbar->ComponentCount() : -1);
        if (n > 0) {
            // The width becomes about sqrt(1.6·n)+1 buttons, rounded by RoundView, where n is the
            // larger band's ComponentCount; n = 10 gives sqrt(16)+1 = 5 buttons per row.
            const int32_t per = RoundView(std::sqrt(1.6L * n) + 1);
            const int32_t bw = FLayerToolbar     ? FLayerToolbar->ButtonWidth()
                               : FCommandToolbar ? FCommandToolbar->ButtonWidth()
                                                 : 1;
            resize(per * bw, height());
        }
        for (TLayerToolBar* band : {FLayerToolbar, FCommandToolbar})
            if (band)
                band->Relayout(width());
        ArrangeBands();
        // The counter is cleared after the layout, so later changes start a new batch.
        FPendingRelayout = 0;
        return;
    }
    TLayerTB* b = LayerButton(Layer);
    if (!b)
        return;
    // Code -100 refreshes only the icon, from the layer's glyph and caption.
    if (Code == -100) {
        const QImage& g = Layer->Glyph();
        b->setIcon(LayerImageList()->Icon(AddLayerGlyph(g.isNull() ? nullptr : &g, Layer->Caption)));
        return;
    }
    // An active layer shows checked; an inactive one shows unchecked, and greyed when it is also
    // hidden.
    if (Layer->Active()) {
        b->setChecked(true);
        b->Indeterminate = false;
    } else {
        b->setChecked(false);
        b->Indeterminate = !Layer->Visible();
    }
    // A positive code becomes the button's State; zero and other negative codes leave State alone.
    if (Code > 0)
        b->State = Code;
    b->update();
}

void TZLayerSupport::RepaintLayerButton(TCustomZGraphLayer* Layer)
{
    if (TLayerTB* b = LayerButton(Layer))
        b->update();
}

TLayerTB* TZLayerSupport::LayerButton(TCustomZGraphLayer* Layer) const
{
    if (!FLayerToolbar || !Layer)
        return nullptr;
    for (TLayerTB* b : FLayerToolbar->Buttons())
        if (b->Layer == Layer)
            return b;
    return nullptr;
}

// Command buttons are keyed by their tooltip, which AddCommand sets to the caption, so a repeat
// AddCommand with that caption updates the existing button.
TLayerTB* TZLayerSupport::CommandButton(const QString& Caption) const
{
    if (!FCommandToolbar)
        return nullptr;
    for (TLayerTB* b : FCommandToolbar->Buttons())
        if (b->toolTip() == Caption)
            return b;
    return nullptr;
}

TLayerToolBar* TZLayerSupport::NewBand()
{
    auto* band = new TLayerToolBar(this);
    // The window filters the band's mouse events, so dragging a band moves or sizes the window.
    band->installEventFilter(this);
    band->show();
    return band;
}

void TZLayerSupport::AddLayerButton(TCustomZGraphLayer* Layer)
{
    // Layers hidden from the toolbar, and layers that already have a button, get no new button.
    if (!Layer || (Layer->LayerState & lsHideFromToolbar) || LayerButton(Layer))
        return;
    if (FLayerToolbar)
        FLayerToolbar->BandShown = true;
    else {
        // The first layer button parents the window to the view before the band is created.
        ParentToView();
        FLayerToolbar = NewBand();
    }
    auto* b = new TLayerTB(FLayerToolbar);
    b->setCheckable(true);
    b->Layer = Layer;
    // State 1 means hidden, 2 visible and 3 active; ClickLayerButton steps between them.
    b->State = 1;
    if (Layer->Visible()) {
        b->State = 2;
        if (Layer->Active()) {
            b->setChecked(true);
            b->State = 3;
        }
    } else
        b->Indeterminate = true;
    const QImage& g = Layer->Glyph();
    b->setIcon(LayerImageList()->Icon(AddLayerGlyph(g.isNull() ? nullptr : &g, Layer->Caption)));
    b->setToolTip(Layer->Caption);
    const QPointer<TLayerTB> guard(b);
    connect(b, &QToolButton::clicked, this, [this, guard] {
        if (guard)
            ClickLayerButton(guard);
    });
    // Filtered so that a right press on the button opens its layer menu.
    b->installEventFilter(this);
    FLayerToolbar->AddButton(b);
    ++FPendingRelayout;
    if (FAutoToolbar && VisibleLayerCount() > 0) {
        // Hidden when the last toolbar layer left, shown again with the next.
        if (!parentWidget())
            FVisible = true;
        ParentToView();
    }
}

void TZLayerSupport::AddCommand(TCustomZGraphLayer* Layer, const QString& Caption, const QString& Hint,
                                const TNotifyEvent& OnClick, int32_t GroupIndex, bool AllowAllUp, bool Checked,
                                bool Enabled, bool Visible, const QImage* Glyph, int32_t Tag)
{
    // The call is dropped unless the window is parented, the auto toolbar is on and the window is
    // shown.
    if (!parentWidget() || !FAutoToolbar || isHidden())
        return;
    TLayerTB* b = CommandButton(Caption);
    if (!b) {
        if (FCommandToolbar)
            FCommandToolbar->BandShown = true;
        else
            FCommandToolbar = NewBand();
        b = new TLayerTB(FCommandToolbar);
        b->State = TLayerTB::CommandState;
        b->AllowAllUp = AllowAllUp;
        b->GroupIndex = GroupIndex;
        // GroupIndex 0 gives a plain push button; any other value gives a check button that
        // CommandClicked groups.
        b->setCheckable(GroupIndex != 0);
        b->setIcon(LayerImageList()->Icon(AddLayerGlyph(Glyph, Hint)));
        b->setToolTip(Caption);
        b->Layer = Layer;
        const QPointer<TLayerTB> guard(b);
        connect(b, &QToolButton::clicked, this, [this, guard] {
            if (guard)
                CommandClicked(guard);
        });
        FCommandToolbar->AddButton(b);
        ++FPendingRelayout;
    }
    // For an existing button, its check state, enabled state, visibility, tag and handler are all
    // updated; only a change of visibility needs a relayout.
    if (b->isCheckable())
        b->setChecked(Checked);
    b->setEnabled(Enabled);
    if (b->Shown != Visible) {
        b->Shown = Visible;
        ++FPendingRelayout;
    }
    platform::SetTag(b, Tag);
    b->OnClick = OnClick;
}

void TZLayerSupport::CommandClicked(TLayerTB* Button)
{
    // Check groups: one button down, or none when all may be up.
    if (Button->GroupIndex > 0 && Button->isCheckable()) {
        // Checking a button unchecks the others in its group; unchecking is reverted unless
        // AllowAllUp is set.
        if (Button->isChecked()) {
            for (TLayerTB* b : FCommandToolbar->Buttons())
                if (b != Button && b->GroupIndex == Button->GroupIndex)
                    b->setChecked(false);
        } else if (!Button->AllowAllUp)
            Button->setChecked(true);
    }
    // The handler is copied before the call and runs only for buttons that still have a layer.
    const TNotifyEvent click = Button->OnClick;
    if (Button->Layer && click)
        click(Button);
}

void TZLayerSupport::SetHostFlags(uint8_t Flags)
{
    // Flags pass through only when the view implements IZHostView; otherwise GetHostFlags returns
    // 0.
    if (auto* v = dynamic_cast<IZHostView*>(FView.data()))
        v->SetViewHostFlags(Flags);
}

uint8_t TZLayerSupport::GetHostFlags()
{
    auto* v = dynamic_cast<IZHostView*>(FView.data());
    return v ? v->ViewHostFlags() : 0;
}

void TZLayerSupport::SetActiveViewLayer(IZViewLayer* Layer)
{
    SetActiveLayer(dynamic_cast<TCustomZGraphLayer*>(Layer));
}

void TZLayerSupport::SetToolbarVisible(bool Value)
{
    // Without the auto toolbar this call changes nothing; it also returns when the wanted state
    // already holds and the window is parented.
    if (!FAutoToolbar || (Value == FVisible && parentWidget()))
        return;
    FVisible = Value;
    // Showing rebuilds any missing layer buttons and the active layer's commands. Hiding also
    // unparents the window, and AddLayerButton later checks for that to set FVisible again.
    if (Value && VisibleLayerCount() > 0) {
        ParentToView();
        for (TCustomZGraphLayer* l : std::vector<TCustomZGraphLayer*>(FLayers))
            AddLayerButton(l);
        if (FActive)
            FActive->BuildCommands(this);
        else
            LayerChanged(nullptr, -200);
    } else {
        hide();
        setParent(nullptr);
    }
}

void TZLayerSupport::SetAutoToolbar(bool Value)
{
    if (Value == FAutoToolbar)
        return;
    // Turning off hides first while FAutoToolbar is still true, since SetToolbarVisible ignores
    // calls once it is false.
    if (!Value)
        SetToolbarVisible(false);
    FAutoToolbar = Value;
    SetToolbarVisible(VisibleLayerCount() > 0);
}

void TZLayerSupport::SortLayers()
{
    if (FSorted)
        return;
    // This is a selection sort by ZOrder that runs only after changes; it is not stable, so layers
    // with equal ZOrder may swap places.
    for (size_t i = 0; i + 1 < FLayers.size(); ++i) {
        size_t m = i;
        for (size_t j = i + 1; j < FLayers.size(); ++j)
            if (FLayers[j]->ZOrder() < FLayers[m]->ZOrder())
                m = j;
        std::swap(FLayers[i], FLayers[m]);
    }
    FSorted = true;
}

void TZLayerSupport::PaintLayers(IZCanvasSupport* C, int Pass)
{
    if (!C || !C->GetCanvas())
        return;
    SortLayers();
    // A paint handler may change the list: walk a copy of it.
    const std::vector<TCustomZGraphLayer*> layers = FLayers;
    TCustomZGraphLayer* active = FActive;
    for (TCustomZGraphLayer* l : layers) {
        // Pass 0 draws only negative ZOrders and stops at the first non-negative one, relying on
        // the sort; other passes draw the rest and paint the active layer last. With ZOrders -1, 0
        // and 2, and 2 active, pass 0 draws -1 and pass 1 draws 0 and then 2.
        if (Pass == 0 && l->ZOrder() >= 0)
            break;
        if (l == active || !l->Visible() || (Pass != 0 && l->ZOrder() < 0))
            continue;
        l->Paint(C);
    }
    if (Pass != 0 && active)
        active->Paint(C);
}

void TZLayerSupport::PaintLayers(bool Pass1) { PaintLayers(Canvas(), Pass1 ? 1 : 0); }

void TZLayerSupport::AppendActiveLayerCommands(QMenu* Popup)
{
    if (FActive)
        FActive->AppendLayerCommands(Popup);
}

void TZLayerSupport::BeginHide()
{
    // Calls nest: only the first BeginHide saves the position and hides. After two BeginHide calls
    // and one EndHide, the window stays hidden.
    if (FHideCount++ == 0) {
        FSavedLeft = x();
        FSavedTop = y();
        hide();
    }
}

void TZLayerSupport::EndHide()
{
    // EndHide calls beyond the open count are ignored.
    if (FHideCount <= 0 || --FHideCount > 0)
        return;
    PlaceInParent(FSavedLeft, FSavedTop);
    if (parentWidget() && FVisible)
        show();
}

void TZLayerSupport::PlaceInParent(int32_t X, int32_t Y)
{
    QWidget* p = parentWidget();
    if (!p)
        return;
    X = std::max(X, 0);
    Y = std::max(Y, 0);
    // The position is clamped to non-negative values, then pulled back so the right and bottom
    // edges fit. With a parent 300 wide, a window 120 wide and X 250, X becomes 180; a window
    // wider than its parent ends at a negative X.
    if (X + width() > p->width())
        X = p->width() - width();
    if (Y + height() > p->height())
        Y = p->height() - height();
    if (QPoint(X, Y) != pos())
        move(X, Y);
}

void TZLayerSupport::DetachLayersFrom(TZLayerSupport* Other)
{
    if (!Other || Other == this)
        return;
    // If both share the active layer, the other drops it; then each layer held by both is unlinked
    // from the other's view.
    if (FActive && FActive == Other->FActive)
        Other->SetActiveLayer(nullptr);
    for (TCustomZGraphLayer* l : std::vector<TCustomZGraphLayer*>(FLayers))
        if (std::find(Other->FLayers.begin(), Other->FLayers.end(), l) != Other->FLayers.end())
            l->SetHostLink(Other->View(), false);
}

void TZLayerSupport::AttachLayersTo(TZLayerSupport* Other)
{
    if (!Other || Other == this)
        return;
    // Each layer here is linked to the other's view, and this active layer is made active there
    // too.
    for (TCustomZGraphLayer* l : std::vector<TCustomZGraphLayer*>(FLayers))
        l->SetHostLink(Other->View(), true);
    if (FActive)
        Other->SetActiveLayer(FActive);
}

void TZLayerSupport::AttachLayersTo(IZLayerSupport* Other) { AttachLayersTo(dynamic_cast<TZLayerSupport*>(Other)); }

void TZLayerSupport::DetachLayersFrom(IZLayerSupport* Other)
{
    DetachLayersFrom(dynamic_cast<TZLayerSupport*>(Other));
}

// ---------------------------------------------------------------------------
// Layer buttons

void TZLayerSupport::ClickLayerButton(TLayerTB* Button)
{
    if (!Button)
        return;
    // The guarded pointers let the updates below be skipped if the button or layer is destroyed by
    // the calls in between.
    const QPointer<TLayerTB> guard(Button);
    const QPointer<TCustomZGraphLayer> layer = Button->Layer;
    if (!layer)
        return;
    const TLayerStateSet ls = layer->LayerState;
    int32_t state = Button->State;
    // From 1, show the layer if allowed, else activate it; from 2, activate it, else hide it; from
    // 3, deactivate it, else hide it; from 4, only hide it. The LayerState flags decide what is
    // allowed, and with none of them the state stays the same.
    switch (Button->State) {
    case 1:
        if (ls & lsShow) {
            layer->SetVisible(true);
            state = 2;
        } else if (ls & lsActivate) {
            layer->SetActive(true);
            state = 3;
        }
        break;
    case 2:
        if (ls & lsActivate) {
            layer->SetActive(true);
            state = 3;
        } else if (ls & lsHide) {
            layer->SetVisible(false);
            state = 1;
        }
        break;
    case 3:
        if (ls & lsDeActivate) {
            layer->SetActive(false);
            state = 2;
        } else if (ls & lsHide) {
            layer->SetVisible(false);
            state = 1;
        }
        break;
    case 4:
        if (ls & lsHide) {
            layer->SetVisible(false);
            state = 1;
        }
        break;
    default: break;
    }
    FlushHostInvalidates();
    if (guard) {
        guard->State = state;
        if (layer) { // the button shows the layer as it is
            guard->setChecked(layer->Active());
            guard->Indeterminate = !layer->Active() && !layer->Visible();
        }
        guard->update();
    }
}

QMenu* TZLayerSupport::BuildLayerButtonMenu(TLayerTB* Button)
{
    if (!Button || !Button->Layer)
        return nullptr;
    TCustomZGraphLayer* layer = Button->Layer;
    PrepareLayerPopup();
    QMenu* popup = LayerPopup();
    const QPointer<TCustomZGraphLayer> guard(layer);
    const TNotifyEvent toggle = [guard](QObject* Sender) {
        if (guard)
            guard->ToggleCommand(Sender);
    };
    const TLayerStateSet ls = layer->LayerState;
    const bool active = layer->Active(), visible = layer->Visible();
    struct TItem {
        const char* id;
        bool enabled;
        int32_t tag;
    };
    // Each pair shares a tag, 0 for activation and 1 for visibility, and only the entry that
    // applies to the current state can be enabled.
    const TItem items[] = {{"Deactivate", active && (ls & lsDeActivate), 0},
                           {"Activate", !active && (ls & lsActivate), 0},
                           {"Hide", visible && (ls & lsHide), 1},
                           {"Show", !visible && (ls & lsShow), 1}};
    for (const TItem& i : items)
        popup->addAction(NewMenuItem(LayerText(i.id), QKeySequence(), false, i.enabled, toggle, 0,
                                     QString::fromLatin1(i.id), i.tag, -1, popup));
    if (active) {
        popup->addSeparator();
        layer->AppendLayerCommands(popup);
    }
    return popup;
}

void TZLayerSupport::LayerButtonMouseDown(TLayerTB* Button, const QPoint& GlobalPos)
{
    if (QMenu* popup = BuildLayerButtonMenu(Button))
        popup->popup(GlobalPos);
}

// ---------------------------------------------------------------------------
// Moving and sizing the tool window

TZLayerSupport::TDragAction TZLayerSupport::MoveOrSizeToolbar(TMouseButton Button, int32_t X,
                                                              const QPoint& GlobalPos)
{
    if (Button != mbLeft)
        return daNone;
    // A press within 2 pixels of the left or right edge sizes from that side, and a press
    // elsewhere moves the window. With a width of 200, X 1 sizes from the left and X 199 from the
    // right.
    FDrag = X <= 2 ? daSizeLeft : X >= width() - 2 ? daSizeRight : daMove;
    FDragStart = GlobalPos;
    FDragGeometry = geometry();
    return FDrag;
}

void TZLayerSupport::DragTo(const QPoint& GlobalPos)
{
    const QPoint d = GlobalPos - FDragStart;
    // The width never drops below one button width, or below 8 when no band exists.
    const int32_t minWidth = FLayerToolbar     ? FLayerToolbar->ButtonWidth()
                             : FCommandToolbar ? FCommandToolbar->ButtonWidth()
                                               : 8;
    switch (FDrag) {
    // A move only clamps the position and returns without a relayout.
    case daMove: PlaceInParent(FDragGeometry.x() + d.x(), FDragGeometry.y() + d.y()); return;
    case daSizeRight: resize(std::max(minWidth, FDragGeometry.width() + d.x()), height()); break;
    case daSizeLeft: {
        const int32_t w = std::max(minWidth, FDragGeometry.width() - d.x());
        // Sizing from the left keeps the right edge fixed. Starting at x 50 with width 200,
        // dragging 30 pixels left gives w 230 and x 20.
        move(FDragGeometry.right() + 1 - w, y());
        resize(w, height());
        break;
    }
    default: return;
    }
    for (TLayerToolBar* band : {FLayerToolbar, FCommandToolbar})
        if (band)
            band->Relayout(width());
    ArrangeBands();
}

void TZLayerSupport::mousePressEvent(QMouseEvent* Event)
{
    MoveOrSizeToolbar(MouseButtonOf(Event->button()), int32_t(Event->position().x()),
                      Event->globalPosition().toPoint());
}

void TZLayerSupport::mouseMoveEvent(QMouseEvent* Event)
{
    if (FDrag != daNone)
        DragTo(Event->globalPosition().toPoint());
}

void TZLayerSupport::mouseReleaseEvent(QMouseEvent*) { EndDrag(); }

bool TZLayerSupport::eventFilter(QObject* Watched, QEvent* Event)
{
    const auto type = Event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(Watched, Event);
    auto* me = static_cast<QMouseEvent*>(Event);
    // On a button, only a right press on a layer button is taken, to open its menu; every other
    // event goes on to the button.
    if (auto* button = dynamic_cast<TLayerTB*>(Watched)) {
        if (type == QEvent::MouseButtonPress && me->button() == Qt::RightButton && button->State != TLayerTB::CommandState) {
            LayerButtonMouseDown(button, me->globalPosition().toPoint());
            return true;
        }
        return false;
    }
    // The bands: their mouse moves and sizes the window.
    if (auto* band = qobject_cast<QWidget*>(Watched)) {
        // The press is mapped into window coordinates, so edge detection works for a press
        // anywhere on a band; band mouse events are then consumed.
        const QPoint inWindow = band->mapTo(this, me->position().toPoint());
        if (type == QEvent::MouseButtonPress)
            MoveOrSizeToolbar(MouseButtonOf(me->button()), inWindow.x(), me->globalPosition().toPoint());
        else if (type == QEvent::MouseMove && FDrag != daNone)
            DragTo(me->globalPosition().toPoint());
        else if (type == QEvent::MouseButtonRelease)
            EndDrag();
        return true;
    }
    return false;
}

} // namespace imageview
