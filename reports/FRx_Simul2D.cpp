/*
 * Holds a picture as the bytes of its file together with the QImage decoded from them. Files over
 * 64 MiB and images over 2^26 pixels are rejected. Every load, assignment or clear is counted
 * before OnChange fires. The view draws the image stretched over its device rectangle. ClassInfo
 * reads the picture back through LoadFromBytes, so text that fails to decode leaves the picture
 * empty and the setter returns false.
 */
#include "reports/FRx_Simul2D.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <cmath>

namespace reports {

namespace {

// 2^26 = 67,108,864 pixels, checked against the declared size before decoding and against the
// decoded size after it.
constexpr qint64 MaxPixels = qint64(1) << 26;
constexpr qsizetype MaxFileBytes = 64 * 1024 * 1024;

// a × b / c rounded to the nearest (halves away from zero), 0 for c = 0.
int MulDiv(qint64 a, qint64 b, qint64 c)
{
    if (c == 0)
        return 0;
    // The product is formed in long double, so a × b cannot overflow: MulDiv(1, 3, 2) = 1.5, which
    // rounds to 2.
    const long double v = (long double)a * b / c;
    return int(std::llround(v));
}

// Hundredths of a millimetre of Pixels at DotsPerMeter, then pixels at 96 dpi.
int Size96(int Pixels, int DotsPerMeter)
{
    // A resolution of zero or less falls back to 3780. Example: 100 pixels at 3780 give 100 ×
    // 100000 / 3780 = 2645.5, rounded to 2646, then 2646 × 96 / 2540 = 100.006, so 100.
    const qint64 dpm = DotsPerMeter > 0 ? DotsPerMeter : 3780;
    const int himetric = MulDiv(Pixels, 100000, dpm);
    return MulDiv(himetric, 96, 2540);
}

} // namespace

void TfrxMorvanePicture::Changed()
{
    ++FChanges;
    if (OnChange)
        OnChange();
}

void TfrxMorvanePicture::LoadFromBytes(const QByteArray& Bytes)
{
    // Clearing first means any rejected input leaves the picture empty rather than keeping the old
    // one.
    FBytes.clear();
    FImage = QImage();
    if (!Bytes.isEmpty() && Bytes.size() <= MaxFileBytes) {
        QBuffer buffer;
        buffer.setData(Bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // An oversized header is refused without decoding anything; an invalid size means the
        // reader could not tell, and then only the decoded size is checked.
        const QSize size = reader.size();
        QImage image;
        if ((!size.isValid() || qint64(size.width()) * size.height() <= MaxPixels) && reader.read(&image) &&
            !image.isNull() && qint64(image.width()) * image.height() <= MaxPixels) {
            FBytes = Bytes;
            FImage = image;
        }
    }
    Changed();
}

void TfrxMorvanePicture::Assign(const TfrxMorvanePicture& Source)
{
    // A self-assignment copies nothing but still counts as a change; neither the count nor
    // OnChange is copied.
    if (&Source != this) {
        FBytes = Source.FBytes;
        FImage = Source.FImage;
    }
    Changed();
}

void TfrxMorvanePicture::AssignImage(const QImage& Image)
{
    if (Image.isNull()) {
        Clear();
        return;
    }
    // The image is stored through its PNG encoding, so SaveToBytes then returns PNG bytes; if
    // nothing is written, the picture ends up empty.
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    Image.save(&b, "PNG");
    LoadFromBytes(png);
}

void TfrxMorvanePicture::Clear()
{
    FBytes.clear();
    FImage = QImage();
    Changed();
}

int TfrxMorvanePicture::Width() const { return FImage.isNull() ? 0 : Size96(FImage.width(), FImage.dotsPerMeterX()); }
int TfrxMorvanePicture::Height() const
{
    return FImage.isNull() ? 0 : Size96(FImage.height(), FImage.dotsPerMeterY());
}

void TfrxSimul2DView::Draw(QPainter& Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY)
{
    // Background first, then the picture or placeholder, and the frame last so it stays on top of
    // the picture.
    const QRect r = DeviceRectOf(*this, ScaleX, ScaleY, OffsetX, OffsetY);
    const QRectF rf(r.left(), r.top(), r.width(), r.height());
    DrawBackground(Canvas, rf);
    if (!Picture.GetEmpty()) {
        Canvas.save();
        // Smooth scaling is off while printing; save and restore keep the hint from reaching later
        // drawing.
        Canvas.setRenderHint(QPainter::SmoothPixmapTransform, !IsPrinting);
        Canvas.drawImage(rf, Picture.Image());
        Canvas.restore();
    } else if (IsDesigning && !IsPrinting) {
        DrawDesignPlaceholder(Canvas, r, QStringLiteral("2D Simulation"));
    }
    DrawFrame(Canvas, rf, ScaleX, ScaleY);
}

frx::TfrxClassInfo TfrxSimul2DView::ClassInfo()
{
    using T = TfrxSimul2DView;
    // Written only when the picture changed and holds something: the bytes of
    // its file ("png:" for a PNG file, else "file:"), both in Base64.
    frx::TfrxPropInfo picture = CadProp(
        QStringLiteral("Picture"), frx::TfrxPropType::Picture, {},
        [](const frx::TfrxComponent& c) {
            // Changes starts at 0, so a view whose picture was never loaded or assigned stores
            // nothing.
            const TfrxMorvanePicture& p = dynamic_cast<const T&>(c).Picture;
            if (p.Changes() == 0 || p.GetEmpty())
                return QString();
            const QByteArray& bytes = p.SaveToBytes();
            const bool png = bytes.startsWith(QByteArrayLiteral("\x89PNG"));
            return (png ? QStringLiteral("png:") : QStringLiteral("file:")) + QString::fromLatin1(bytes.toBase64());
        },
        [](frx::TfrxComponent& c, const QString& s) {
            TfrxMorvanePicture& p = dynamic_cast<T&>(c).Picture;
            if (s.isEmpty()) {
                p.Clear();
                return true;
            }
            // Base64 grows data by 4/3, so this caps the text at what MaxFileBytes of file could
            // encode, plus a small margin, before decoding.
            if (s.size() > MaxFileBytes * 4 / 3 + 64)
                return false;
            // colon is the index of the ':' ending the prefix, so mid(colon + 1) keeps only the
            // Base64; both prefixes decode alike.
            qsizetype colon = -1;
            if (s.startsWith(QLatin1String("png:")))
                colon = 3;
            else if (s.startsWith(QLatin1String("file:")))
                colon = 4;
            if (colon < 0)
                return false;
            const QByteArray bytes =
                QByteArray::fromBase64(s.mid(colon + 1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            p.LoadFromBytes(bytes);
            // Invalid Base64 decodes to empty bytes, which LoadFromBytes turns into an empty
            // picture, so false is returned.
            return !p.GetEmpty();
        });
    // Contrast is an integer property with default 0, limited to -1000..1000.
    return CadClassInfo<T>(QStringLiteral("TfrxView"), QStringLiteral("2D Simulation"), QStringLiteral("FRX_Simul2DVIEW"),
                           {std::move(picture), frx::frxIntProp<T>(QStringLiteral("Contrast"), &T::Contrast, 0, -1000, 1000)});
}

} // namespace reports
