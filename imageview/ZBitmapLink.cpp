// TCustomBitmapLink: frames handed to the listeners of a form.

#include "imageview/ZBitmapLink.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <vector>

#include "platform/ClassicTypes.h"

namespace imageview {

// Passes the current frame of a source to listeners found among its owner's descendants, and adds
// play commands to their popup menus. Changed sends the frame through Broadcast with code 0; the
// other codes forward the active state, or a sequence start or stop, to each listener that lists
// this link. AppendPopup records the listener and sequence before adding items, since MenuClick
// later sends each clicked command to that sequence and then to ExecuteCommand. IsSequenceValid
// needs a source whose start and stop indices are both non-negative.
bool IsSequenceValid(TBitmapLinkSource* Source)
{
    return Source && Source->StartIndex() >= 0 && Source->StopIndex() >= 0;
}

TCustomBitmapLink::TCustomBitmapLink(QObject* Owner) : QObject(Owner) { setObjectName("BitmapLink"); }

TCustomBitmapLink::~TCustomBitmapLink()
{
    OnChange = nullptr;
    FSource.reset();
}

// Without a source, listeners are handed null.
imaging::TZDataBitMap* TCustomBitmapLink::GetBitmap() { return FSource ? FSource->CurrentFrame() : nullptr; }

void TCustomBitmapLink::Changed()
{
    // Listeners get the frame before OnChange runs.
    Broadcast(0, GetBitmap());
    if (OnChange)
        OnChange(this);
}

void TCustomBitmapLink::Broadcast(int32_t Code, imaging::TZDataBitMap* Bitmap)
{
    QObject* owner = parent();
    if (!owner)
        return;
    // The owner's components, wherever they sit in its tree, visited from the
    // last to the first; a listener that a served one destroys is skipped.
    const QList<QObject*> components = owner->findChildren<QObject*>();
    std::vector<QPointer<QObject>> listeners;
    listeners.reserve(size_t(components.size()));
    for (QObject* o : components)
        if (dynamic_cast<IZBitmapLink*>(o))
            listeners.emplace_back(o);
    std::vector<QPointer<QObject>> took;
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it) {
        QObject* o = it->data();
        if (!o)
            continue;
        auto* listener = dynamic_cast<IZBitmapLink*>(o);
        if (!listener)
            continue;
        TBLArray links;
        listener->GetBitmapLinks(links);
        bool taken = false;
        // A listener may list this link in several slots, and each matching slot is served; the
        // loop ends early if a call destroyed the listener.
        for (size_t i = 0; i < links.size() && *it; ++i) {
            if (links[i] != this)
                continue;
            switch (Code) {
            // A slot counts as taken only when the listener accepts it and the frame is non-null,
            // so clearing a frame never triggers a repaint.
            case 0: taken = listener->SetLinkBitmap(int32_t(i), Bitmap) && Bitmap; break;
            case 1: listener->LinkStateChanged(FActive); break;
            case 2:
                if (auto* seq = dynamic_cast<IZBitmapLinkSequence*>(o))
                    seq->SequenceStart();
                break;
            case 3:
                if (auto* seq = dynamic_cast<IZBitmapLinkSequence*>(o))
                    seq->SequenceStop();
                break;
            default: break;
            }
        }
        if (taken && *it)
            took.push_back(*it);
    }
    // The new frame shows at once: the listeners that took it repaint now.
    for (const QPointer<QObject>& o : took)
        if (auto* w = qobject_cast<QWidget*>(o.data()))
            if (w->isVisible())
                w->repaint();
}

void TCustomBitmapLink::MenuClick(QObject* Sender)
{
    const auto command = uint8_t(platform::TagOf(Sender));
    // Sequence is called only when it was not a QObject, or when FSequenceObject is still
    // non-null.
    if (Sequence && (!FSequenceGuarded || FSequenceObject))
        Sequence->SequenceCommand(command);
    ExecuteCommand(command);
}

QString TCustomBitmapLink::CommandCaption(uint8_t Command)
{
    static const char* const ids[] = {"", "Play", "PlayBack", "PlayPingPong", "FirstFrame", "NextFrame", "PrevFrame"};
    // Commands 1 to 6 map to caption ids; 0 or anything above 6 gives an empty string.
    return Command >= 1 && Command <= 6 ? LayerText(ids[Command]) : QString();
}

void TCustomBitmapLink::AppendPopup(IZBitmapLink* Listener, IZBitmapLinkSequence* Sequence, QMenu* Popup)
{
    if (!ShowMenu || !FActive || !FSource || !Popup)
        return;
    // The menu is skipped when there is at most one frame and no valid sequence, for example one
    // frame with a start index of -1.
    if (FSource->FrameCount() <= 1 && !IsSequenceValid(FSource.get()))
        return;
    if ((CommandSet & AllPlayCommands) == 0)
        return;
    this->Listener = Listener;
    this->Sequence = Sequence;
    FSequenceObject = dynamic_cast<QObject*>(Sequence);
    FSequenceGuarded = FSequenceObject != nullptr;
    if (!Popup->actions().isEmpty())
        Popup->addSeparator();
    const QPointer<TCustomBitmapLink> self(this);
    // The handler holds a guarded pointer, so a click after this link is destroyed does nothing.
    const TNotifyEvent click = [self](QObject* Sender) {
        if (self)
            self->MenuClick(Sender);
    };
    for (uint8_t c = pcPlay; c <= pcPrev; ++c) {
        if (!(CommandSet & PlayCommandBit(c)))
            continue;
        // The third argument is true only for play commands while Playing; the fourth is false
        // only for stepping commands while Playing.
        const bool play = c <= pcPingPong;
        QAction* item = NewMenuItem(CommandCaption(c), QKeySequence(), play && Playing, play || !Playing, click, 0,
                                    QString(), c, -1, Popup);
        Popup->addAction(item);
    }
}

} // namespace imageview
