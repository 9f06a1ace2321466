#pragma once
// A bitmap link connects a source of picture frames to the views of its
// form: when the frame changes it hands the new picture to every listener
// (IZBitmapLink) of the same owner that names it, tells them when it is
// switched on or off and when a sequence starts or stops, and offers play
// commands in a listener's popup menu. Playing itself (what a command does to
// the frame position) belongs to a concrete link: the base class carries out
// no command.

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>

#include "imageview/ZILayer.h"

class QMenu;

namespace imageview {

// What a link needs of its frames.
class TBitmapLinkSource {
public:
    virtual ~TBitmapLinkSource() = default;
    virtual int32_t FrameCount() = 0;
    // The frame shown now (not owned by the caller); nil when none.
    virtual imaging::TZDataBitMap* CurrentFrame() = 0;
    // The first and last frame of the sequence; -1 when not set.
    virtual int32_t StartIndex() = 0;
    virtual int32_t StopIndex() = 0;
};

// True when both frame indices of Source are 0 or more.
bool IsSequenceValid(TBitmapLinkSource* Source);

// The play commands (a menu item's Tag carries the number).
enum TPlayCommand : uint8_t {
    pcPlay = 1,
    pcPlayBack = 2,
    pcPingPong = 3,
    pcFirst = 4,
    pcNext = 5,
    pcPrev = 6,
};
// A set of play commands: bit N for command N.
using TPlayCommandSet = uint8_t;
constexpr TPlayCommandSet AllPlayCommands = 0x7E;
constexpr TPlayCommandSet PlayCommandBit(uint8_t Command) { return TPlayCommandSet(1u << Command); }

class TCustomBitmapLink : public QObject {
    Q_OBJECT
public:
    // Owner: the form whose components are the listeners.
    explicit TCustomBitmapLink(QObject* Owner = nullptr);
    ~TCustomBitmapLink() override;

    // ---- Virtual operations
    virtual void SetActive(bool Value) { FActive = Value; }
    virtual void Changed();
    // Carries out a play command; the base class does nothing and answers false.
    virtual bool ExecuteCommand(uint8_t Command) { return false; }
    virtual void AppendPopup(IZBitmapLink* Listener, IZBitmapLinkSequence* Sequence, QMenu* Popup);

    // The source's current frame; nil without a source.
    imaging::TZDataBitMap* GetBitmap();
    // Code 0 a new frame, 1 switched on or off, 2 a sequence starts, 3 it stops.
    void Broadcast(int32_t Code, imaging::TZDataBitMap* Bitmap);
    // A play command chosen in a popup (Sender's Tag).
    void MenuClick(QObject* Sender);

    bool Active() const { return FActive; }
    TBitmapLinkSource* Source() const { return FSource.get(); }
    // The link owns the source.
    void SetSource(std::unique_ptr<TBitmapLinkSource> Source) { FSource = std::move(Source); }

    bool ShowMenu = true;
    bool Playing = false;
    TNotifyEvent OnChange;
    TPlayCommandSet CommandSet = AllPlayCommands;
    // The listener whose popup was last filled, and its sequence control.
    IZBitmapLink* Listener = nullptr;
    IZBitmapLinkSequence* Sequence = nullptr;

    // The caption of a play command in the active language.
    static QString CommandCaption(uint8_t Command);

protected:
    std::unique_ptr<TBitmapLinkSource> FSource;
    bool FActive = false;

private:
    // Guards the popup's sequence control when it is an object: a command
    // chosen after it went is not passed to it.
    QPointer<QObject> FSequenceObject;
    bool FSequenceGuarded = false;
};

} // namespace imageview
