// TZImageBox: the image window and its picture exchange.

#include "imageview/ZImageBox.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <exception>

#include "imageview/ZLayerSupport.h"
#include "platform/ClassicTypes.h"
#include "platform/Dialogs.h"

namespace imageview {

namespace {

// The local files among dropped addresses, in order.
std::vector<std::string> LocalFiles(const QList<QUrl>& Urls)
{
    // An empty result makes dragEnterEvent and dragMoveEvent refuse the drag, and makes DropFiles
    // return without calling the handler.
    std::vector<std::string> files;
    for (const QUrl& u : Urls)
        if (u.isLocalFile() && !u.toLocalFile().isEmpty())
            files.push_back(u.toLocalFile().toStdString());
    return files;
}

} // namespace

TZImageBox::TZImageBox(QWidget* Parent) : TZScrollBox(Parent)
{
    setObjectName("ZImageBox");
    // The view lives on the viewport and gets its TZLayerSupport before the first SetBounds, so
    // AdjustView's BeginHide and EndHide calls find a layer support.
    FImage = new TZBitmapControl(Viewport());
    FImage->setObjectName("Image");
    FImage->SetLayerSupport(std::make_unique<TZLayerSupport>(FImage));
    AddView(FImage);
    // The view starts at the client size; AdjustView later grows it to the scaled picture.
    FImage->SetBounds(0, 0, ClientWidth(), ClientHeight());
    // Drops stay off until SetOnImagePaste sets a handler, and that method keeps the window's flag
    // and the viewport's flag equal.
    setAcceptDrops(false);
    Viewport()->setAcceptDrops(false);
}

TZImageBox::~TZImageBox()
{
    // The destroyed connection is cut first, so the link's destruction cannot call LinkGone on a
    // window being torn down; then the view lets go of its bitmap.
    disconnect(FLinkGone);
    FBitmapLink = nullptr;
    FOnImagePaste = nullptr;
    if (FImage)
        FImage->SetBitmap(nullptr);
}

// A picture counts only if the bitmap exists, reports an image and has both data dimensions above
// zero; copy, save, size and clamp all test this first.
bool TZImageBox::HasPixels() const
{
    const TZDataBitMap* b = GetBitmap();
    return b && b->HasImage() && b->DataWidth() > 0 && b->DataHeight() > 0;
}

void TZImageBox::SetImageBitmap(TZDataBitMap* B) { FImage->SetBitmap(B); }

TZDataBitMap* TZImageBox::GetBitmap() const { return FImage->Bitmap(); }

// ---- Bitmap link

void TZImageBox::SetBitmapLink(TCustomBitmapLink* Value)
{
    // Setting the same link again does nothing, so its connection is not rebuilt.
    if (Value == FBitmapLink)
        return;
    // The previous link's connection is dropped before switching, so only the current link can
    // clear the picture.
    disconnect(FLinkGone);
    FBitmapLink = Value;
    if (!Value) {
        SetImageBitmap(nullptr);
        return;
    }
    // When the link object is destroyed, LinkGone clears the picture; FBitmapLink is a QPointer,
    // so it also turns null on its own.
    FLinkGone = connect(Value, &QObject::destroyed, this, [this] { LinkGone(); });
    SetImageBitmap(Value->GetBitmap());
}

void TZImageBox::LinkGone()
{
    disconnect(FLinkGone);
    FBitmapLink = nullptr;
    SetImageBitmap(nullptr);
}

// Index is ignored: any link bitmap goes to the one view, and the call reports success.
bool TZImageBox::SetLinkBitmap(int32_t Index, TZDataBitMap* Bitmap)
{
    SetImageBitmap(Bitmap);
    return true;
}

// The array holds exactly one entry, which is null when no link is set.
void TZImageBox::GetBitmapLinks(TBLArray& Links) { Links = {FBitmapLink.data()}; }

// ---- Picture size

bool TZImageBox::GetImageSize(int32_t& Width, int32_t& Height)
{
    if (!HasPixels())
        return false;
    // The reported size is one less than the data size, so 640×480 gives 639 and 479. A picture
    // only 1 pixel wide or high therefore returns false even though HasPixels held.
    Width = GetBitmap()->DataWidth() - 1;
    Height = GetBitmap()->DataHeight() - 1;
    return Width >= 1 && Height >= 1;
}

TZDataBitMap* TZImageBox::GetImageBitmap() { return HasPixels() ? GetBitmap() : nullptr; }

bool TZImageBox::AdjustView()
{
    const int32_t cw = ClientWidth(), ch = ClientHeight();
    if (HasPixels()) {
        const TZDataBitMap* b = GetBitmap();
        // Each side is the data size times the view scale, truncated. The vertical side also uses
        // ScaleRatio, so 800 wide at ScaleX 1.5 gives 1200.
        const double sw = std::trunc(b->DataWidth() * FImage->ScaleX());
        const double sh = std::trunc(b->DataHeight() * FImage->ScaleY() * FImage->ScaleRatio());
        // Each side is clamped to 0..MaxViewPixels and then kept at least the client size, so a
        // picture scaled to 300 in a 500 client still gets 500.
        const int32_t w = std::max(int32_t(std::clamp(sw, 0.0, TZBitmapControl::MaxViewPixels)), cw);
        const int32_t h = std::max(int32_t(std::clamp(sh, 0.0, TZBitmapControl::MaxViewPixels)), ch);
        if (FImage->Width() == w && FImage->Height() == h)
            return false;
        // The layer tool window is hidden while the bounds change, and EndHide puts it back at its
        // saved place.
        FImage->LayerSupport()->BeginHide();
        FImage->SetBounds(FImage->Left(), FImage->Top(), w, h);
        FImage->LayerSupport()->EndHide();
        return true;
    }
    // Without a picture, scrolling returns to the origin and the view is fitted to the client
    // area; false means nothing changed.
    SetPositions(0, 0);
    if (FImage->Left() == 0 && FImage->Top() == 0 && FImage->Width() == cw && FImage->Height() == ch)
        return false;
    FImage->LayerSupport()->BeginHide();
    FImage->SetBounds(0, 0, cw, ch);
    FImage->LayerSupport()->EndHide();
    return true;
}

void TZImageBox::GetImageViewRect(int32_t Index, TRect& Rect)
{
    // The base rect is clamped into the pixel range, so a Right of 900 on an 800-wide picture
    // becomes 799; without a picture the base rect is left as is.
    TZScrollBox::GetImageViewRect(Index, Rect);
    if (!HasPixels())
        return;
    const TZDataBitMap* b = GetBitmap();
    Rect.Left = std::clamp(Rect.Left, 0, b->DataWidth() - 1);
    Rect.Right = std::clamp(Rect.Right, 0, b->DataWidth() - 1);
    Rect.Top = std::clamp(Rect.Top, 0, b->DataHeight() - 1);
    Rect.Bottom = std::clamp(Rect.Bottom, 0, b->DataHeight() - 1);
}

void TZImageBox::SetLens(QWidget* Value)
{
    // Only another image window pairs with this one.
    if (Value && (Value == this || !qobject_cast<TZImageBox*>(Value)))
        return;
    // A null value passes the test and reaches the base.
    TZScrollBox::SetLens(Value);
}

// ---- Clipboard and files

bool TZImageBox::CanCopy() const { return HasPixels(); }

void TZImageBox::CopyImage()
{
    if (CanCopy())
        WriteZCopy({GetBitmap()});
}

// Paste needs a handler, because pasted pictures arrive only as modes and names for the handler to
// open.
bool TZImageBox::CanPaste() const { return FOnImagePaste && ClipboardHasPictures(); }

void TZImageBox::PasteImage()
{
    TMappingModeArray modes;
    TFileNameArray names;
    bool isZCopy = false;
    // ReadZCopy fills parallel arrays of modes and names and reports whether the data was in the
    // ZCopy format; on failure nothing is pasted.
    if (!ReadZCopy(modes, names, isZCopy))
        return;
    bool keep = false;
    // The handler is copied before the call, so it stays alive even if it replaces FOnImagePaste.
    const TOnImagePasteEvent handler = FOnImagePaste;
    if (handler)
        handler(this, modes, names, keep);
    // A plain clipboard picture is freed after the handler unless the handler set Keep; ZCopy data
    // is never freed here.
    if (!isZCopy && !keep)
        FreeLastPastedPicture();
}

void TZImageBox::SaveImage()
{
    if (!CanCopy())
        return;
    std::string name = platform::Dialogs().SaveFileName(LayerText("SaveImage").toStdString(), "",
                                                         {{LayerText("BmpFilter").toStdString(), "*.BMP"}});
    if (name.empty())
        return;
    // The extension is added only when the last path component has no dot: "/a.b/pic" becomes
    // "/a.b/pic.BMP", while "pic.bmp" stays as it is.
    const size_t slash = name.find_last_of('/');
    if (name.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos)
        name += ".BMP";
    // A failing save shows an error box with the exception text instead of letting the exception
    // escape.
    try {
        GetBitmap()->SaveToFile(name);
    } catch (const std::exception& e) {
        platform::Dialogs().MessageBox(LayerText("SaveImageFailed").toStdString() + " " + e.what(),
                                       LayerText("Image").toStdString(), platform::mkError, platform::mbOK);
    }
}

void TZImageBox::ImageCommand(int32_t Tag)
{
    // The tags match those given to the menu items in BuildPopup; unknown tags do nothing.
    switch (Tag) {
    case 0: PasteImage(); break;
    case 1: CopyImage(); break;
    case 2: SaveImage(); break;
    default: break;
    }
}

void TZImageBox::SetOnImagePaste(TOnImagePasteEvent Value)
{
    FOnImagePaste = std::move(Value);
    // Drops are accepted exactly while a handler exists; clearing the handler makes both widgets
    // refuse drags again.
    const bool accept = bool(FOnImagePaste);
    setAcceptDrops(accept);
    Viewport()->setAcceptDrops(accept);
}

void TZImageBox::DropFiles(const QList<QUrl>& Urls)
{
    const std::vector<std::string> files = LocalFiles(Urls);
    if (files.empty() || !FOnImagePaste)
        return;
    // Every dropped file gets mode mmDisk, so both arrays have one entry per file; Keep is not
    // read afterwards.
    const TMappingModeArray modes(files.size(), imaging::mmDisk);
    bool keep = false;
    const TOnImagePasteEvent handler = FOnImagePaste;
    handler(this, modes, files, keep);
}

void TZImageBox::dragEnterEvent(QDragEnterEvent* Event)
{
    // A drag is accepted only with a handler and at least one local file, and the same test
    // repeats on every move.
    if (FOnImagePaste && Event->mimeData() && !LocalFiles(Event->mimeData()->urls()).empty())
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TZImageBox::dragMoveEvent(QDragMoveEvent* Event)
{
    if (FOnImagePaste && Event->mimeData() && !LocalFiles(Event->mimeData()->urls()).empty())
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TZImageBox::dropEvent(QDropEvent* Event)
{
    if (!FOnImagePaste || !Event->mimeData()) {
        Event->ignore();
        return;
    }
    // The drop is accepted whenever a handler exists, even with no local file among the URLs;
    // DropFiles then does nothing.
    Event->acceptProposedAction();
    DropFiles(Event->mimeData()->urls());
}

// ---- Keys, gesture and popup

void TZImageBox::KeyDown(uint16_t& Key, TShiftState Shift)
{
    // The base sees the key first; copy and paste react only with both Shift and Ctrl held, so
    // plain Ctrl+C is left to the base.
    TZScrollBox::KeyDown(Key, Shift);
    if (!(Shift & ssShift) || !(Shift & ssCtrl))
        return;
    if (Key == 'C') {
        if (CanCopy())
            CopyImage();
    } else if (Key == 'V') {
        if (CanPaste())
            PasteImage();
    }
}

void TZImageBox::MoveImage(uint8_t Kind, int32_t X, int32_t Y)
{
    // Kind 0 records a press; Kind 1 resets the state and pastes only if no press was recorded
    // since the last reset. X and Y are not used.
    if (Kind == 0) {
        if (MoveState == 0)
            MoveState = 1;
    } else if (Kind == 1) {
        const int32_t was = MoveState;
        MoveState = 0;
        if (was == 0 && CanPaste())
            PasteImage();
    }
}

void TZImageBox::BuildPopup(QMenu* Menu)
{
    if (!Menu)
        return;
    // The view's own items come first, then a separator and the Image submenu; the link's items
    // are appended even when ShowMenu is off.
    if (ShowMenu) {
        FImage->AppendPopup(Menu);
        if (!Menu->isEmpty())
            Menu->addSeparator();
        const bool paste = CanPaste(), copy = CanCopy();
        QMenu* image = Menu->addMenu(LayerText("Image"));
        image->menuAction()->setEnabled(paste || copy);
        // The click handler holds a guarded pointer, so an action fired after the window is gone
        // does nothing.
        const QPointer<TZImageBox> self(this);
        const TNotifyEvent click = [self](QObject* Sender) {
            if (self)
                self->ImageCommand(platform::TagOf(Sender));
        };
        // Tags 0, 1 and 2 come back through TagOf into ImageCommand; Save is enabled by the same
        // test as Copy.
        image->addAction(NewMenuItem(LayerText("Paste"), QKeySequence(), false, paste, click, 0, QString(), 0, -1, image));
        image->addAction(NewMenuItem(LayerText("Copy"), QKeySequence(), false, copy, click, 0, QString(), 1, -1, image));
        image->addAction(
            NewMenuItem(LayerText("SaveImage"), QKeySequence(), false, copy, click, 0, QString(), 2, -1, image));
    }
    if (FBitmapLink)
        FBitmapLink->AppendPopup(this, nullptr, Menu);
}

} // namespace imageview
