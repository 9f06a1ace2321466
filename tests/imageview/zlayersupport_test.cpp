/*
 * Checks the layer host TZLayerSupport and the layer services beside it. Layers join the host of a
 * view when they are parented to the window the view belongs to. The host then keeps a toolbar of
 * layer buttons, which it shows and parents only while some layer has a button. It also fills a
 * command band from the active layer, paints layers in two passes and gives clipboard duty to the
 * active layer. The later tests call free functions directly: a queue that merges invalidations
 * per host, a glyph list keyed by name, menu copying, image-to-parent rectangle mapping and cursor
 * loading. The glyph list and the invalidation queue keep state from call to call, so the glyph
 * test measures counts against what was there before and the queue test empties the queue at its
 * end.
 */
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>

#include "LayerTestSupport.h"
#include "resources/Cursors.h"

using namespace layertest;

namespace {

// Creates n layers captioned caption0 to caption(n-1) and attaches each one to the window's host
// with SetParent. The returned owners destroy them at the end of the caller's scope, and a
// destroyed layer leaves its host, as the hidden-toolbar test relies on.
std::vector<std::unique_ptr<TZGraphLayer>> Layers(TWindow& w, int n, const QString& caption = "L")
{
    std::vector<std::unique_ptr<TZGraphLayer>> out;
    for (int i = 0; i < n; ++i) {
        out.push_back(std::make_unique<TZGraphLayer>());
        out.back()->Caption = caption + QString::number(i);
        out.back()->SetParent(&w);
    }
    return out;
}

} // namespace

TEST(ZLayerSupport, AddingLayersShowsTheirButtonsAndTheActiveOne)
{
    TWindow w;
    TView view(&w);
    TZLayerSupport* host = view.host();
    // Before any layer arrives, the toolbar is hidden and has no parent widget.
    EXPECT_FALSE(host->ToolbarVisible());
    EXPECT_EQ(host->parentWidget(), nullptr);

    TZGraphLayer a, b, c;
    // b is made active while loading, before it has a host; once attached it is the host's active
    // layer and its button is the only checked one.
    b.BeginLoading();
    b.SetActive(true);
    b.EndLoading();
    for (TZGraphLayer* l : {&a, &b, &c})
        l->SetParent(&w);
    EXPECT_EQ(host->GetActiveLayer(), &b);
    EXPECT_TRUE(host->ToolbarVisible());
    EXPECT_EQ(host->parentWidget(), &w);
    ASSERT_EQ(host->LayerToolbar()->ComponentCount(), 3);
    const auto& buttons = host->LayerToolbar()->Buttons();
    EXPECT_EQ(std::vector<bool>({buttons[0]->isChecked(), buttons[1]->isChecked(), buttons[2]->isChecked()}),
              std::vector<bool>({false, true, false}));
    // State 3 marks the active layer's button, matching the click cycle checked further down.
    EXPECT_EQ(buttons[1]->State, 3);
    EXPECT_TRUE(buttons[0]->Indeterminate);

    // Repeats, null and objects that are not layers are all ignored, so the count stays 3; index
    // 3, one past the last, gives null.
    host->AddLayer(&a); // already listed
    host->AddLayer(nullptr);
    QObject notALayer;
    host->AddLayer(&notALayer);
    EXPECT_EQ(host->GetLayerCount(), 3);
    EXPECT_EQ(host->LayerToolbar()->ComponentCount(), 3);
    EXPECT_EQ(host->GetLayer(3), nullptr);

    // The active layer's toolbar commands fill the command band.
    TZGraphLayer tools;
    // This runs when the layer's commands are refreshed. Of the three commands defined, the band
    // ends up with two buttons, Pen and Erase, and Pen starts down.
    tools.OnUpdateCommand = [&tools](QObject*) {
        tools.DefineCommand("", "Pen|LAYER", [](QObject*) {}, 1, false, true, true, true, nullptr, 0, 2, 0, 0);
        tools.DefineCommand("", "Erase|LAYER", [](QObject*) {}, 1, false, false, true, true, nullptr, 0, 3, 0, 0);
        tools.DefineCommand("", "Menu only", [](QObject*) {}, 0, false, false, true, true, nullptr, 0, 1, 0, 0);
    };
    tools.SetParent(&w);
    tools.SetActive(true);
    ASSERT_NE(host->CommandToolbar(), nullptr);
    EXPECT_EQ(host->CommandToolbar()->ComponentCount(), 2);
    EXPECT_TRUE(host->CommandButton("Pen")->isChecked());
    // A grouped check button: one down at a time.
    host->CommandButton("Erase")->click();
    EXPECT_FALSE(host->CommandButton("Pen")->isChecked());
    host->CommandButton("Erase")->click();
    EXPECT_TRUE(host->CommandButton("Erase")->isChecked());
    // Deactivating empties the command band.
    tools.SetActive(false);
    // After deactivation the command band still exists but holds no buttons.
    EXPECT_EQ(host->CommandToolbar()->ComponentCount(), 0);
}

TEST(ZLayerSupport, TheToolbarIsARoughlySquareBlockOfButtons)
{
    // The host lays out round(sqrt(1.6 n) + 1) buttons a row and ceil(n / perRow) rows. For
    // example, n = 1 gives 2.26, so 2; n = 3 gives 3.19, so 3; n = 10 gives sqrt 16 + 1 = 5; n =
    // 20 gives 6.66, so 7, with 3 rows.
    for (const auto& [n, perRow] : std::vector<std::pair<int, int>>{{1, 2}, {3, 3}, {10, 5}, {20, 7}}) {
        TWindow w(600, 600);
        TView view(&w);
        auto layers = Layers(w, n);
        TZLayerSupport* host = view.host();
        // No relayout is pending once the layers are attached, so the sizes read below are final.
        EXPECT_EQ(host->PendingRelayout(), 0);
        EXPECT_EQ(perRow, int(std::lround(std::sqrt(1.6 * n) + 1)));
        EXPECT_EQ(host->width(), perRow * host->LayerToolbar()->ButtonWidth()) << n;
        const int rows = (n + perRow - 1) / perRow;
        EXPECT_EQ(host->height(), rows * host->LayerToolbar()->ButtonHeight()) << n;
        // The last button sits in the last row.
        EXPECT_EQ(host->LayerToolbar()->Buttons().back()->y(), (rows - 1) * host->LayerToolbar()->ButtonHeight());
    }
}

TEST(ZLayerSupport, EqualCaptionsAreNumbered)
{
    TWindow w;
    TView view(&w);
    // a and b share the caption Marks. With lsOwnerDrawButton cleared, the host draws their
    // buttons and numbers the second of the pair; a gets 0, meaning no number, and c, captioned
    // Other, gets none.
    TZGraphLayer a, b, c;
    for (TZGraphLayer* l : {&a, &b, &c}) {
        l->Caption = "Marks";
        l->LayerState = DefaultLayerState & ~lsOwnerDrawButton;
    }
    c.Caption = "Other";
    for (TZGraphLayer* l : {&a, &b, &c})
        l->SetParent(&w);
    const auto& buttons = view.host()->LayerToolbar()->Buttons();
    EXPECT_EQ(buttons[0]->DuplicateNumber(), 0);
    EXPECT_EQ(buttons[1]->DuplicateNumber(), 2);
    EXPECT_EQ(buttons[2]->DuplicateNumber(), 0);
    // The "2" is painted in red in the lower right corner.
    const QImage shot = buttons[1]->grab().toImage();
    int red = 0;
    for (int y = shot.height() / 2; y < shot.height(); ++y)
        for (int x = shot.width() / 2; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    EXPECT_GT(red, 3);
    int drawn = 0;
    // Even with lsOwnerDrawButton cleared, the layer's OnDrawButton runs, once for the single
    // grab.
    b.OnDrawButton = [&drawn](TCustomZGraphLayer*, TLayerTB*, QPainter&) { ++drawn; };
    buttons[1]->grab();
    EXPECT_EQ(drawn, 1);

    // With the default state the layers draw their own buttons: no number.
    b.LayerState = DefaultLayerState;
    EXPECT_EQ(buttons[1]->DuplicateNumber(), 0);
}

TEST(ZLayerSupport, HiddenFromToolbarIsPaintedButHasNoButton)
{
    TWindow w;
    TView view(&w);
    TZGraphLayer quiet;
    // lsHideFromToolbar keeps the layer in the host's list but out of the visible count and off
    // the toolbar: it has no button and the toolbar stays hidden, yet the pass run with true still
    // paints it.
    quiet.LayerState |= lsHideFromToolbar;
    std::vector<int> painted;
    quiet.OnPaint = [&painted](QObject*, IZCanvasSupport*) { painted.push_back(1); };
    quiet.SetParent(&w);
    quiet.SetVisible(true);
    TZLayerSupport* host = view.host();
    EXPECT_EQ(host->GetLayerCount(), 1);
    EXPECT_EQ(host->VisibleLayerCount(), 0);
    EXPECT_FALSE(host->ToolbarVisible());
    EXPECT_EQ(host->LayerButton(&quiet), nullptr);
    host->PaintLayers(true);
    EXPECT_EQ(painted.size(), 1u);

    // A toolbar layer shows the toolbar; its removal hides it again.
    auto shown = std::make_unique<TZGraphLayer>();
    shown->SetParent(&w);
    EXPECT_TRUE(host->ToolbarVisible());
    shown.reset();
    EXPECT_FALSE(host->ToolbarVisible());
    // Removing the last toolbar layer also takes away the toolbar's parent widget.
    EXPECT_EQ(host->parentWidget(), nullptr);
    TZGraphLayer next;
    // Attaching another layer afterwards shows the toolbar again and leaves it not hidden.
    next.SetParent(&w);
    EXPECT_TRUE(host->ToolbarVisible());
    EXPECT_FALSE(host->isHidden());
}

TEST(ZLayerSupport, LayersPaintInZOrderInTwoPasses)
{
    TWindow w;
    TView view(&w);
    std::vector<std::string> order;
    auto layers = Layers(w, 5);
    // These are the ZOrders by layer index, and layer 4 is invisible so it never paints. The pass
    // with false paints only layer 2, the one ZOrder below 0. The pass with true paints the rest
    // by ascending ZOrder: 1 and 3, both at 0, in the order they were attached, then 0 at 2.
    const int zorders[] = {2, 0, -1, 0, 5};
    for (int i = 0; i < 5; ++i) {
        layers[size_t(i)]->SetZOrder(zorders[i]);
        layers[size_t(i)]->SetVisible(i != 4);
        layers[size_t(i)]->OnPaint = [&order, i](QObject*, IZCanvasSupport*) {
            order.push_back(std::to_string(i));
        };
    }
    TZLayerSupport* host = view.host();
    host->PaintLayers(false);
    order.push_back("|");
    host->PaintLayers(true);
    EXPECT_EQ(order, std::vector<std::string>({"2", "|", "1", "3", "0"}));

    // The active layer paints last, whatever its ZOrder.
    order.clear();
    // Once active, layer 2 leaves the first pass and paints at the end of the second, though its
    // ZOrder is the lowest.
    layers[2]->SetActive(true);
    host->PaintLayers(false);
    order.push_back("|");
    host->PaintLayers(true);
    EXPECT_EQ(order[0], "|");
    EXPECT_EQ(order.back(), "2");
    // No canvas, no painting.
    order.clear();
    // withCanvas is a switch of the test view; with it off, PaintLayers paints nothing.
    view.withCanvas = false;
    host->PaintLayers(true);
    EXPECT_TRUE(order.empty());
}

TEST(ZLayerSupport, ClickingAButtonCyclesTheLayer)
{
    TWindow w;
    TView view(&w);
    TZGraphLayer layer;
    layer.SetParent(&w);
    TLayerTB* b = view.host()->LayerButton(&layer);
    ASSERT_NE(b, nullptr);
    // A new layer's button starts in State 1. Clicks then go 1 to 2 (visible, inactive), 2 to 3
    // (active, checked) and 3 back to 2 (visible, inactive, unchecked).
    EXPECT_EQ(b->State, 1);
    b->click();
    EXPECT_TRUE(layer.Visible() && !layer.Active());
    EXPECT_EQ(b->State, 2);
    b->click();
    EXPECT_TRUE(layer.Active());
    EXPECT_TRUE(b->isChecked());
    EXPECT_EQ(b->State, 3);
    b->click();
    EXPECT_TRUE(layer.Visible() && !layer.Active());
    EXPECT_FALSE(b->isChecked());
    EXPECT_EQ(b->State, 2);

    // A hidden layer that may not be shown but may be activated is activated.
    TZGraphLayer noShow;
    // The rights given are activate, deactivate and hide, but not show. A click still makes the
    // layer both active and visible, and takes the active role away from layer.
    noShow.LayerState = lsActivate | lsDeActivate | lsHide;
    noShow.SetParent(&w);
    view.host()->ClickLayerButton(view.host()->LayerButton(&noShow));
    EXPECT_TRUE(noShow.Active() && noShow.Visible());
    EXPECT_EQ(view.host()->LayerButton(&noShow)->State, 3);
    EXPECT_FALSE(layer.Active());

    // Without the right to deactivate, a click on the active one hides it
    // (and so deactivates it).
    noShow.LayerState = lsActivate | lsHide;
    view.host()->ClickLayerButton(view.host()->LayerButton(&noShow));
    EXPECT_FALSE(noShow.Active() || noShow.Visible());
    EXPECT_EQ(view.host()->LayerButton(&noShow)->State, 1);
    // A refused change leaves the layer as it was, the button in the State
    // of the table.
    layer.OnChangingActive = [](QObject*, bool& change) { change = false; };
    TLayerTB* b2 = view.host()->LayerButton(&layer);
    view.host()->ClickLayerButton(b2);
    EXPECT_FALSE(layer.Active());
    EXPECT_EQ(b2->State, 3);
    EXPECT_FALSE(b2->isChecked());
}

TEST(ZLayerSupport, TheButtonMenuOffersWhatTheLayerMayDo)
{
    TWindow w;
    TView view(&w);
    TZGraphLayer layer;
    layer.SetParent(&w);
    layer.SetVisible(true);
    // The menu is the shared popup that LayerPopup returns, rebuilt for the given button. For a
    // visible, inactive layer its four entries are enabled false, true, true, false; index 1
    // activates and index 2 hides.
    QMenu* menu = view.host()->BuildLayerButtonMenu(view.host()->LayerButton(&layer));
    ASSERT_EQ(menu, LayerPopup());
    ASSERT_EQ(menu->actions().size(), 4);
    std::vector<bool> enabled;
    for (QAction* a : menu->actions())
        enabled.push_back(a->isEnabled());
    EXPECT_EQ(enabled, std::vector<bool>({false, true, true, false}));
    menu->actions()[1]->trigger(); // Activate
    EXPECT_TRUE(layer.Active());
    // The active layer's commands follow a separator.
    menu = view.host()->BuildLayerButtonMenu(view.host()->LayerButton(&layer));
    EXPECT_GT(menu->actions().size(), 5);
    EXPECT_TRUE(menu->actions()[4]->isSeparator());
    menu->actions()[2]->trigger(); // Hide
    // Hiding the layer also deactivates it.
    EXPECT_FALSE(layer.Visible() || layer.Active());
    // ClearLayerPopup(true) releases the shared menu, after which LayerPopup gives null.
    ClearLayerPopup(true);
    EXPECT_EQ(LayerPopup(), nullptr);
}

TEST(ZLayerSupport, ClipboardDutyFollowsTheActiveLayer)
{
    TWindow w;
    TView view(&w);
    // c1, c2 and c3 count the clipboard calls they receive in inits, changes and dones.
    TClipLayer c1, c2;
    TZGraphLayer plain;
    for (TCustomZGraphLayer* l : std::initializer_list<TCustomZGraphLayer*>{&c1, &c2, &plain})
        l->SetParent(&w);
    TZLayerSupport* host = view.host();
    // Activating a clipboard layer puts the host in the clipboard chain and gives that layer one
    // init and one change.
    c1.SetActive(true);
    EXPECT_TRUE(host->InClipboardChain());
    EXPECT_EQ(c1.inits, 1);
    EXPECT_EQ(c1.changes, 1);
    // Activating another layer deactivates the first, whose duty ends.
    c2.SetActive(true);
    EXPECT_TRUE(host->InClipboardChain());
    EXPECT_EQ(c1.dones, 1);
    EXPECT_EQ(c2.inits, 1);
    // Handed straight from one clipboard layer to another, the duty stays.
    TClipLayer c3;
    // c3 is made active while loading and is never parented. SetActiveLayer then hands the active
    // role straight from c2 to c3: c2 gets no done, c3 gets no init, and the host stays in the
    // chain.
    c3.BeginLoading();
    c3.SetActive(true);
    c3.EndLoading();
    host->SetActiveLayer(&c3);
    EXPECT_TRUE(host->InClipboardChain());
    EXPECT_EQ(c3.inits, 0);
    EXPECT_EQ(c2.dones, 0);
    host->SetActiveLayer(&c2);
    // The role goes back to c2 and then to a plain layer, so the chain is left and c2 receives its
    // one done.
    plain.SetActive(true);
    EXPECT_FALSE(host->InClipboardChain());
    EXPECT_EQ(c2.dones, 1);
}

TEST(ZLayerSupport, AutoToolbarHidingPlacingAndLenses)
{
    TWindow w(300, 200);
    TView view(&w);
    auto layers = Layers(w, 3);
    TZLayerSupport* host = view.host();
    ASSERT_TRUE(host->ToolbarVisible());
    // Turning the automatic toolbar off hides it even with three layers present; turning it back
    // on shows it.
    host->SetAutoToolbar(false);
    EXPECT_FALSE(host->ToolbarVisible());
    host->SetAutoToolbar(true);
    EXPECT_TRUE(host->ToolbarVisible());

    // Out-of-range positions are clamped into the 300 x 200 window: x -20 becomes 0, and y 1000
    // becomes 200 minus the toolbar height, the lowest place it fits.
    host->PlaceInParent(-20, 1000);
    EXPECT_EQ(host->pos(), QPoint(0, 200 - host->height()));
    host->PlaceInParent(50, 20);
    // BeginHide nests: two calls need two EndHide calls before the toolbar shows again, back at
    // the (50, 20) it was placed at.
    host->BeginHide();
    host->BeginHide();
    EXPECT_TRUE(host->isHidden());
    host->EndHide();
    EXPECT_TRUE(host->isHidden());
    host->EndHide();
    EXPECT_FALSE(host->isHidden());
    EXPECT_EQ(host->pos(), QPoint(50, 20));

    // A lens view shows the same layers and the same active one.
    TWindow lensWindow;
    TView lens(&lensWindow);
    layers[1]->SetActive(true);
    // Attaching shares the layers and the active one with the lens host, and each layer then
    // counts two hosts; detaching undoes all three.
    host->AttachLayersTo(lens.host());
    EXPECT_EQ(lens.host()->GetLayerCount(), 3);
    EXPECT_EQ(lens.host()->GetActiveLayer(), layers[1].get());
    EXPECT_EQ(layers[1]->HostCount(), 2);
    host->DetachLayersFrom(lens.host());
    EXPECT_EQ(lens.host()->GetLayerCount(), 0);
    EXPECT_EQ(lens.host()->GetActiveLayer(), nullptr);
    EXPECT_EQ(layers[1]->HostCount(), 1);
}

TEST(ZLayerSupport, DraggingMovesTheToolbarAndItsEdgesSizeIt)
{
    TWindow w(400, 300);
    TView view(&w);
    // Six layers give round(sqrt(9.6) + 1) = round(4.10) = 4 buttons a row, so the toolbar is 4
    // button widths wide.
    auto layers = Layers(w, 6);
    TZLayerSupport* host = view.host();
    host->PlaceInParent(100, 100);
    const int bw = host->LayerToolbar()->ButtonWidth();
    ASSERT_EQ(host->width(), 4 * bw);
    QWidget* band = host->LayerToolbar();
    // Sends mouse events to the button band synchronously, in the band's own coordinates.
    auto send = [band](QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(local), QPointF(band->mapToGlobal(local)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(band, &e);
    };
    // The body moves it.
    send(QEvent::MouseButtonPress, {30, 5}, Qt::LeftButton, Qt::LeftButton);
    // Moving from (30, 5) to (40, 25) shifts the toolbar by (10, 20), from (100, 100) to (110,
    // 120).
    send(QEvent::MouseMove, {40, 25}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {40, 25}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(host->pos(), QPoint(110, 120));
    // The right edge sizes it: two buttons a row, three rows.
    send(QEvent::MouseButtonPress, {host->width() - 1, 5}, Qt::LeftButton, Qt::LeftButton);
    // Pressing on the last column and moving two button widths left leaves room for two buttons a
    // row, so six layers need three rows. The position stays the same, and the release point does
    // not matter.
    send(QEvent::MouseMove, {host->width() - 1 - 2 * bw, 5}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {0, 0}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(host->width(), 2 * bw);
    EXPECT_EQ(host->height(), 3 * host->LayerToolbar()->ButtonHeight());
    EXPECT_EQ(host->pos(), QPoint(110, 120));
    // The left edge sizes it and keeps the right edge in place.
    const int right = host->geometry().right();
    // Called directly, a left press at local (0, 0) on the left edge starts a left-edge resize.
    // DragTo one button width further left then widens the toolbar to 3 buttons while its right
    // edge stays put; a right press starts no drag.
    EXPECT_EQ(host->MoveOrSizeToolbar(mbLeft, 1, QPoint(0, 0)), TZLayerSupport::daSizeLeft);
    host->DragTo(QPoint(-bw, 0));
    host->EndDrag();
    EXPECT_EQ(host->width(), 3 * bw);
    EXPECT_EQ(host->geometry().right(), right);
    EXPECT_EQ(host->MoveOrSizeToolbar(mbRight, 1, QPoint(0, 0)), TZLayerSupport::daNone);
}

// ---------------------------------------------------------------------------
// Unit services

TEST(ZILayer, InvalidationQueueMergesPerHost)
{
    TWindow w(200, 100);
    w.show();
    TView view(&w);
    QApplication::processEvents();
    // Drops what the first show painted, so only the flushes below are recorded.
    w.painted.clear();

    const TRect r{10, 10, 20, 20};
    // Requests for one host merge into a single entry: null asks for the whole window, and a later
    // rectangle adds nothing to that.
    QueueHostInvalidate(&view, &r);
    QueueHostInvalidate(&view, nullptr);
    QueueHostInvalidate(&view, &r); // the whole window already
    EXPECT_EQ(HostInvalidateCount(), 1);
    FlushHostInvalidates();
    EXPECT_EQ(HostInvalidateCount(), 0);
    QApplication::processEvents();
    ASSERT_EQ(w.painted.size(), 1u);
    // The whole 200 x 100 window is painted, and only once.
    EXPECT_EQ(w.painted[0], QRegion(0, 0, 200, 100));

    w.painted.clear();
    const TRect r2{30, 40, 50, 45};
    QueueHostInvalidate(&view, &r);
    QueueHostInvalidate(&view, &r2);
    // While disabled, a flush keeps the queued entry. Once re-enabled, the flush repaints the
    // union of r (10, 10 to 20, 20) and r2 (30, 40 to 50, 45), a region at (10, 10) sized 40 x 35.
    HostInvalidateEnabled() = false;
    FlushHostInvalidates();
    EXPECT_EQ(HostInvalidateCount(), 1);
    HostInvalidateEnabled() = true;
    FlushHostInvalidates();
    QApplication::processEvents();
    ASSERT_EQ(w.painted.size(), 1u);
    EXPECT_EQ(w.painted[0], QRegion(10, 10, 40, 35)); // the union, once

    // A host that goes away while queued is skipped.
    auto gone = std::make_unique<TView>(&w);
    QueueHostInvalidate(gone.get(), nullptr);
    QueueHostInvalidate(&view, &r);
    gone.reset();
    w.painted.clear();
    FlushHostInvalidates();
    QApplication::processEvents();
    ASSERT_EQ(w.painted.size(), 1u);
    EXPECT_EQ(w.painted[0], QRegion(10, 10, 10, 10));
    QueueHostInvalidate(&view, nullptr);
    // UnqueueHostInvalidate drops one host's entry; ClearHostInvalidates empties the whole queue.
    UnqueueHostInvalidate(&view);
    EXPECT_EQ(HostInvalidateCount(), 0);
    QueueHostInvalidate(&view, nullptr);
    ClearHostInvalidates();
    EXPECT_EQ(HostInvalidateCount(), 0);
}

TEST(ZILayer, GlyphsAreFoundByTheirKey)
{
    // Keys that differ only in case and a space find the same glyph, and the second lookup adds no
    // entry.
    const int32_t i = AddLayerGlyph(nullptr, "la yer");
    ASSERT_GE(i, 0);
    const int32_t before = LayerImageList()->Count();
    EXPECT_EQ(AddLayerGlyph(nullptr, "LAYER"), i);
    EXPECT_EQ(LayerImageList()->Count(), before);
    // Masked by the bottom-left pixel.
    const QImage g = LayerImageList()->Image(i);
    EXPECT_EQ(g.size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(g.pixel(0, 15)), 0);
    EXPECT_EQ(qAlpha(g.pixel(7, 5)), 255);
    // An unknown key gives -1.
    EXPECT_EQ(AddLayerGlyph(nullptr, "no such glyph"), -1);
    // A bitmap is always added, even under a known name.
    QImage own(16, 16, QImage::Format_RGB32);
    own.fill(Qt::green);
    own.setPixel(0, 15, qRgb(1, 2, 3));
    // The new bitmap goes at the end, so its index equals the count taken before, and its
    // bottom-left pixel is made transparent too. Looking the name up afterwards still finds the
    // first glyph.
    const int32_t j = AddLayerGlyph(&own, "layer");
    EXPECT_EQ(j, before);
    EXPECT_EQ(qAlpha(LayerImageList()->Image(j).pixel(0, 15)), 0);
    EXPECT_EQ(AddLayerGlyph(nullptr, "Layer"), i);
}

TEST(ZILayer, AppendMenuItemsCopiesTopLevelItems)
{
    QMenu source, dest;
    // A source with no actions adds nothing, and neither does a null source.
    AppendMenuItems(&source, &dest, "P", true);
    AppendMenuItems(nullptr, &dest, "P", true);
    EXPECT_TRUE(dest.actions().isEmpty());

    int clicks = 0;
    QAction* a = source.addAction("Cut");
    a->setShortcut(QKeySequence("Ctrl+X"));
    QObject::connect(a, &QAction::triggered, [&clicks] { ++clicks; });
    QMenu* sub = source.addMenu("More");
    sub->addAction("Inner");
    // The copies of top-level actions keep their text and shortcut and trigger the original
    // action. The submenu comes across as a plain entry with no menu.
    AppendMenuItems(&source, &dest, "", false);
    ASSERT_EQ(dest.actions().size(), 2);
    EXPECT_EQ(dest.actions()[0]->text(), "Cut");
    EXPECT_EQ(dest.actions()[0]->shortcut(), QKeySequence("Ctrl+X"));
    EXPECT_EQ(dest.actions()[1]->menu(), nullptr); // sub-items are not copied
    dest.actions()[0]->trigger();
    EXPECT_EQ(clicks, 1);
    // Appending again with the caption Layer puts a separator after the two earlier copies and
    // prefixes each text with "Layer: ".
    AppendMenuItems(&source, &dest, "Layer", false);
    ASSERT_EQ(dest.actions().size(), 5);
    EXPECT_TRUE(dest.actions()[2]->isSeparator());
    EXPECT_EQ(dest.actions()[3]->text(), "Layer: Cut");
}

TEST(ZILayer, ImageRectToParentRect)
{
    TWindow w;
    // The view's two extra arguments, 7 and 4, appear added to x and y. The unordered rectangle
    // 9,5,1,2 is read as columns 1 to 9 and rows 2 to 5. At scale 2, left and top become 2 and 4,
    // while right and bottom become (9 + 1) * 2 - 1 = 19 and (5 + 1) * 2 - 1 = 11, so each edge
    // pixel keeps its whole scaled width.
    TView view(&w, 7, 4);
    view.scale = 2;
    TRect r{9, 5, 1, 2};
    ImageRectToParentRect(r, &view, &view);
    EXPECT_EQ(std::make_tuple(r.Left, r.Top, r.Right, r.Bottom), std::make_tuple(2 + 7, 4 + 4, 19 + 7, 11 + 4));
}

TEST(ZILayer, LayerCursorsAreInstalled)
{
    // After loading, each of the four numbers has a cursor with its hot spot at (16, 16).
    LoadLayerCursors();
    for (int n : {252, 253, 315, 316}) {
        ASSERT_TRUE(resources::HasScreenCursor(n)) << n;
        const QCursor c = resources::ScreenCursor(n);
        EXPECT_EQ(c.hotSpot(), QPoint(16, 16)) << n;
    }
    EXPECT_FALSE(resources::HasScreenCursor(257)); // not a layer cursor
    // A resource name that is not found installs nothing under 900.
    LoadCursorResource(900, "NOSUCHCURSOR");
    EXPECT_FALSE(resources::HasScreenCursor(900));
}
