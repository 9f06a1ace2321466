#pragma once
// "2D Simulation": a picture of the fabric kept as the bytes of its file
// (TfrxMorvanePicture) and drawn over the whole object.

#include "reports/FRx_Common.h"

#include <QByteArray>
#include <QImage>

#include <functional>

namespace reports {

// A picture held as the bytes of its file and the image decoded from them by
// Qt's image readers (any format they read).
class TfrxMorvanePicture {
public:
    TfrxMorvanePicture() = default;
    // A copy shares the decoded image and copies the bytes; the change event
    // stays with the original.
    TfrxMorvanePicture(const TfrxMorvanePicture& o) : FBytes(o.FBytes), FImage(o.FImage), FChanges(o.FChanges) {}
    TfrxMorvanePicture& operator=(const TfrxMorvanePicture& o)
    {
        Assign(o);
        return *this;
    }

    // Takes Bytes as the file and decodes them; an undecodable file (or one
    // over the pixel cap) leaves the picture empty, its bytes dropped. The
    // change event fires either way.
    void LoadFromBytes(const QByteArray& Bytes);
    // The held bytes, unchanged.
    const QByteArray& SaveToBytes() const { return FBytes; }
    void Assign(const TfrxMorvanePicture& Source);
    // Any other picture: saved as PNG and loaded.
    void AssignImage(const QImage& Image);
    void Clear();

    bool GetEmpty() const { return FImage.isNull(); }
    const QImage& Image() const { return FImage; }
    // Size in pixels at 96 per inch, from the picture's size in hundredths of
    // a millimetre.
    int Width() const;
    int Height() const;
    // How often the picture changed (loads and assignments).
    int Changes() const { return FChanges; }
    std::function<void()> OnChange;

private:
    void Changed();
    QByteArray FBytes;
    QImage FImage;
    int FChanges = 0;
};

class TfrxSimul2DView : public frx::TfrxView {
public:
    FRX_COMPONENT(TfrxSimul2DView)
    TfrxSimul2DView() { SetBounds(0, 0, CadSide5, CadSide5); }
    TfrxMorvanePicture Picture;
    int Contrast = 0;
    void Draw(QPainter& Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY) override;
    static frx::TfrxClassInfo ClassInfo();
};

} // namespace reports
