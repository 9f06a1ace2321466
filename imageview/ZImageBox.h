#pragma once
// TZImageBox: the image window. A scrolling work window that hosts one
// bitmap view (Image), sizes it to the scaled picture, can show the frames of
// a bitmap link and exchanges pictures with the clipboard ("CF_ZCOPY" or a
// plain picture), with files dropped on it and with BMP files.

#include <QPointer>
#include <QUrl>

#include <cstdint>
#include <functional>

#include "imageview/ZBitmapLink.h"
#include "imageview/ZCopy.h"
#include "imageview/ZWindow.h"

namespace imageview {

// Pasted or dropped pictures: entry i of both arrays describes picture i.
// The handler opens them by mode and name and sets Keep to keep a pasted
// plain picture alive.
using TOnImagePasteEvent = std::function<void(QObject* Sender, const TMappingModeArray& MappingModes,
                                              const TFileNameArray& FileNames, bool& Keep)>;

class TZImageBox : public TZScrollBox, public IZBitmapLink, public IZImageSize, public IZMoveSupport {
    Q_OBJECT
public:
    explicit TZImageBox(QWidget* Parent = nullptr);
    ~TZImageBox() override;

    // The hosted view (owned by the window).
    TZBitmapControl* Image() const { return FImage; }
    TZBitmapControl* GetImage() const { return FImage; }
    void SetImageBitmap(TZDataBitMap* B);
    TZDataBitMap* GetBitmap() const;

    TCustomBitmapLink* BitmapLink() const { return FBitmapLink; }
    void SetBitmapLink(TCustomBitmapLink* Value);
    const TOnImagePasteEvent& OnImagePaste() const { return FOnImagePaste; }
    // Drops are accepted exactly while a handler is set.
    void SetOnImagePaste(TOnImagePasteEvent Value);

    // State of the Ctrl+Shift gesture: 0 idle, 1 pressed.
    int32_t MoveState = 0;

    // ---- Clipboard and file
    void CopyImage();
    bool CanCopy() const;
    void PasteImage();
    bool CanPaste() const;
    void SaveImage();
    // The "Image" submenu's commands: 0 paste, 1 copy, 2 save.
    void ImageCommand(int32_t Tag);
    // Files dropped on the window: the local ones go to OnImagePaste.
    void DropFiles(const QList<QUrl>& Urls);

    // ---- IZBitmapLink
    void LinkStateChanged(bool Active) override {}
    bool SetLinkBitmap(int32_t Index, TZDataBitMap* Bitmap) override;
    void GetBitmapLinks(TBLArray& Links) override;
    // ---- IZImageSize
    bool GetImageSize(int32_t& Width, int32_t& Height) override;
    TZDataBitMap* GetImageBitmap() override;
    // ---- IZMoveSupport
    void MoveImage(uint8_t Kind, int32_t X, int32_t Y) override;

    // ---- Overrides
    void SetLens(QWidget* Value) override;
    void GetImageViewRect(int32_t Index, TRect& Rect) override;
    void BuildPopup(QMenu* Menu) override;
    bool AdjustView() override;
    void KeyDown(uint16_t& Key, TShiftState Shift) override;

protected:
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    bool HasPixels() const;
    void LinkGone();

    TZBitmapControl* FImage;
    QPointer<TCustomBitmapLink> FBitmapLink;
    QMetaObject::Connection FLinkGone;
    TOnImagePasteEvent FOnImagePaste;
};

} // namespace imageview
