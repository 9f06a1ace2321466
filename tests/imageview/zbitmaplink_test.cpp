// The bitmap link: broadcasts to the listeners of its owner, its play
// commands in a listener's popup, and the image window as a listener.

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ViewTestSupport.h"
#include "imageview/ZBitmapLink.h"
#include "imageview/ZImageBox.h"

using namespace imageview;

namespace {

// A stub source whose frame count, current frame and start and stop indices the tests change
// between calls.
class TSource : public TBitmapLinkSource {
public:
    int32_t frames = 2, start = -1, stop = -1;
    TZDataBitMap* current = nullptr;
    int32_t FrameCount() override { return frames; }
    TZDataBitMap* CurrentFrame() override { return current; }
    int32_t StartIndex() override { return start; }
    int32_t StopIndex() override { return stop; }
};

// A listener that names its links and records what it is told.
class TListener : public QObject, public IZBitmapLink {
public:
    // Records every index and state it receives. onFrame lets a test log the serving order, or
    // delete another listener in the middle of a broadcast.
    TListener(QObject* Owner, TBLArray Links) : QObject(Owner), links(std::move(Links)) {}
    void LinkStateChanged(bool Active) override { states.push_back(Active); }
    bool SetLinkBitmap(int32_t Index, TZDataBitMap* Bitmap) override
    {
        indices.push_back(Index);
        if (onFrame)
            onFrame();
        return true;
    }
    // The list is handed back as given, so duplicates and other links keep their positions. Those
    // positions are the indices that reach SetLinkBitmap.
    void GetBitmapLinks(TBLArray& Links) override { Links = links; }
    TBLArray links;
    std::vector<int32_t> indices;
    std::vector<bool> states;
    std::function<void()> onFrame;
};

// Start and stop are logged as 100 and 101, so they stay apart from the command numbers in the
// same log.
class TSequenceListener : public TListener, public IZBitmapLinkSequence {
public:
    using TListener::TListener;
    void SequenceCommand(uint8_t Command) override { log.push_back(Command); }
    void SequenceStart() override { log.push_back(100); }
    void SequenceStop() override { log.push_back(101); }
    std::vector<int> log;
};

// Logs each command before passing it to the base class, so a test sees both the link and the
// listener act.
class TRecordingLink : public TCustomBitmapLink {
public:
    using TCustomBitmapLink::TCustomBitmapLink;
    bool ExecuteCommand(uint8_t Command) override
    {
        executed.push_back(Command);
        return TCustomBitmapLink::ExecuteCommand(Command);
    }
    std::vector<int> executed;
};

} // namespace

TEST(ZBitmapLink, BroadcastServesEveryMentionOfTheLinkLastComponentFirst)
{
    QObject form;
    TCustomBitmapLink link(&form);
    TCustomBitmapLink other(&form);
    auto frame = viewtest::Picture(3, 3);
    auto* source = new TSource;
    source->current = frame.get();
    link.SetSource(std::unique_ptr<TBitmapLinkSource>(source));
    std::vector<QObject*> order;
    TListener first(&form, {&link});
    TListener twice(&form, {&link, &other, &link});
    QObject panel(&form);
    TSequenceListener nested(&panel, {&link}); // a component further down the form
    first.onFrame = [&] { order.push_back(&first); };
    twice.onFrame = [&] { order.push_back(&twice); };
    nested.onFrame = [&] { order.push_back(&nested); };
    int changes = 0;
    link.OnChange = [&](QObject* Sender) {
        EXPECT_EQ(Sender, &link);
        ++changes;
    };
    // Changed hands the current frame to every listener and fires OnChange once, with the link as
    // sender.
    link.Changed();
    EXPECT_EQ(first.indices, std::vector<int32_t>{0});
    // twice names this link at positions 0 and 2. The entry for other at position 1 is not served
    // by this link.
    EXPECT_EQ(twice.indices, (std::vector<int32_t>{0, 2}));
    // Listeners are served in the reverse of their creation order: nested, then twice (once per
    // mention), then first.
    EXPECT_EQ(order, (std::vector<QObject*>{&nested, &twice, &twice, &first}));
    EXPECT_EQ(changes, 1);

    link.SetActive(true);
    EXPECT_TRUE(first.states.empty()); // no notice by itself
    // After SetActive, only Broadcast code 1 delivers the active state. Codes 2 and 3 reach the
    // sequence listener as start and stop. None of codes 1, 2, 3 or 9 delivers a frame.
    link.Broadcast(1, nullptr);
    EXPECT_EQ(first.states, std::vector<bool>{true});
    link.Broadcast(2, nullptr);
    link.Broadcast(3, nullptr);
    link.Broadcast(9, nullptr);
    EXPECT_EQ(nested.log, (std::vector<int>{100, 101}));
    EXPECT_EQ(first.indices.size(), 1u);

    // A link owned by nothing tells nobody.
    TCustomBitmapLink orphan;
    TListener named(&form, {&orphan});
    orphan.Broadcast(0, frame.get());
    EXPECT_TRUE(named.indices.empty());
}

TEST(ZBitmapLink, ListenersDestroyedDuringABroadcastAreSkipped)
{
    QObject form;
    TCustomBitmapLink link(&form);
    // Listeners are served last-created first, so killer runs first and deletes early before
    // early's turn. early is heap-allocated so that it can be deleted mid-broadcast.
    auto* early = new TListener(&form, {&link});
    TListener killer(&form, {&link});
    killer.onFrame = [&] { delete early; };
    auto frame = viewtest::Picture(2, 2);
    link.Broadcast(0, frame.get());
    EXPECT_EQ(killer.indices.size(), 1u);
}

TEST(ZBitmapLink, PlayCommandsInTheListenersPopup)
{
    QObject form;
    TRecordingLink link(&form);
    auto* source = new TSource;
    link.SetSource(std::unique_ptr<TBitmapLinkSource>(source));
    TSequenceListener listener(&form, {&link});
    QMenu popup;

    // Three empty popups in turn: the link is inactive, then there is a single frame with no
    // start, then CommandSet is 0.
    link.AppendPopup(&listener, &listener, &popup);
    EXPECT_TRUE(popup.isEmpty()); // inactive
    link.SetActive(true);
    source->frames = 1;
    source->start = -1;
    source->stop = 0;
    link.AppendPopup(&listener, &listener, &popup);
    EXPECT_TRUE(popup.isEmpty()); // one frame, no sequence
    source->start = 0;
    // With start 0 and stop 0 over one frame, the sequence counts as valid. The next empty popup
    // is therefore due to CommandSet 0 alone.
    EXPECT_TRUE(IsSequenceValid(source));
    link.CommandSet = 0;
    link.AppendPopup(&listener, &listener, &popup);
    EXPECT_TRUE(popup.isEmpty());

    popup.addAction("Mine");
    link.CommandSet = PlayCommandBit(pcPlay) | PlayCommandBit(pcFirst);
    link.Playing = true;
    // The link adds a separator and its two commands after the existing "Mine" entry. Play is
    // checked because Playing is set. In this state First is added unchecked and disabled.
    link.AppendPopup(&listener, &listener, &popup);
    const QList<QAction*> items = popup.actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->text(), TCustomBitmapLink::CommandCaption(pcPlay));
    EXPECT_TRUE(items[2]->isChecked());
    EXPECT_TRUE(items[2]->isEnabled());
    EXPECT_EQ(items[3]->text(), TCustomBitmapLink::CommandCaption(pcFirst));
    EXPECT_FALSE(items[3]->isChecked());
    EXPECT_FALSE(items[3]->isEnabled());
    EXPECT_EQ(link.Listener, &listener);

    // Triggering Play runs ExecuteCommand with code 1 on the link and passes 1 on to the
    // listener's SequenceCommand.
    items[2]->trigger();
    EXPECT_EQ(listener.log, std::vector<int>{1});
    EXPECT_EQ(link.executed, std::vector<int>{1});
    TCustomBitmapLink base;
    // A link with no owner or source reports pcNext as not executed.
    EXPECT_FALSE(base.ExecuteCommand(pcNext));

    link.ShowMenu = false;
    QMenu none;
    link.AppendPopup(&listener, &listener, &none);
    EXPECT_TRUE(none.isEmpty());
}

TEST(ZBitmapLink, TheImageWindowShowsTheFramesAndForgetsAGoneLink)
{
    QWidget form;
    auto* box = new TZImageBox(&form);
    auto frame1 = viewtest::Picture(6, 4), frame2 = viewtest::Picture(8, 8);
    auto* link = new TCustomBitmapLink(&form);
    auto* source = new TSource;
    source->current = frame1.get();
    link->SetSource(std::unique_ptr<TBitmapLinkSource>(source));
    // Attaching the link shows its current frame at once.
    box->SetBitmapLink(link);
    EXPECT_EQ(box->GetBitmap(), frame1.get());
    TBLArray links;
    box->GetBitmapLinks(links);
    EXPECT_EQ(links, TBLArray{link});
    // Showing the form and processing events lets it paint first. The RenderCount compared after
    // Changed then proves a render without waiting for events.
    form.show();
    QApplication::processEvents();
    source->current = frame2.get();
    const int32_t renders = box->GetImage()->RenderCount;
    link->Changed();
    EXPECT_EQ(box->GetBitmap(), frame2.get());
    EXPECT_GT(box->GetImage()->RenderCount, renders); // shown at once

    // The link's entries come after the window's, even without ShowMenu.
    link->SetActive(true);
    box->ShowMenu = false;
    box->BuildSharedPopup();
    ASSERT_EQ(LayerPopup()->actions().size(), 6);
    EXPECT_EQ(link->Listener, box);

    // Deleting the link clears the box's link and picture. GetBitmapLinks still reports one slot,
    // now null.
    delete link;
    EXPECT_EQ(box->BitmapLink(), nullptr);
    EXPECT_EQ(box->GetBitmap(), nullptr);
    box->GetBitmapLinks(links);
    EXPECT_EQ(links, TBLArray{nullptr});
}
