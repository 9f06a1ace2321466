/*
 * Reads performance-code pictures out of data set blob fields and describes the performance-code
 * view to the report engine. RecognizeBlobPicture skips an optional 8-byte stored-object prefix
 * and classifies the picture by its leading bytes. LoadBlobPicture decodes bitmaps, JPEGs and
 * icons through Qt's image reader under a pixel cap and leaves the vector formats empty. At report
 * time, GetData looks up the named data set and field and passes the loaded picture to SetPicture.
 * SetPicture applies AutoSize again and marks the picture as changed, so its property gets
 * written.
 */
#include "reports/FRx_PVCode.h"

#include "reports/engine/frxDataSet.h"
#include "reports/engine/frxReport.h"

#include <QBuffer>
#include <QImageReader>

namespace reports {

namespace {

// Cap of 2^26 (about 67 million) pixels on a decoded picture, checked against the header size and
// again after decoding.
constexpr qint64 MaxBlobPicturePixels = qint64(1) << 26;

// Little-endian read; the caller must make sure at + 1 lies inside b.
uint16_t Le16(const QByteArray& b, qsizetype at)
{
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

uint32_t Le32(const QByteArray& b, qsizetype at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// Decodes Bytes strictly as Format, since content sniffing is off. A picture is refused before
// decoding when its header size is too large, and again after decoding when the header gave no
// size. Out changes only on success.
bool ReadImage(const QByteArray& Bytes, const char* Format, QImage& Out)
{
    QBuffer buffer;
    buffer.setData(Bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    QImageReader reader(&buffer, Format);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > MaxBlobPicturePixels)
        return false;
    QImage image;
    if (!reader.read(&image) || image.isNull() || qint64(image.width()) * image.height() > MaxBlobPicturePixels)
        return false;
    Out = image;
    return true;
}

} // namespace

// Same order as TFrxCode, so the index of a name is its code.
const QStringList& TFrxCodeNames()
{
    static const QStringList n = {
        QStringLiteral("mono_stretch"),      QStringLiteral("bi_stretch"),          QStringLiteral("easy_care"),
        QStringLiteral("fast_drying_fabric"), QStringLiteral("water_repellent"),   QStringLiteral("water_proof"),
        QStringLiteral("breathable_waterproof"), QStringLiteral("breathing"),      QStringLiteral("coating"),
        QStringLiteral("membrane"),          QStringLiteral("multi_layer"),         QStringLiteral("double_face"),
        QStringLiteral("climatic"),          QStringLiteral("thermal"),             QStringLiteral("fleece"),
        QStringLiteral("stain_resistance"),  QStringLiteral("anti_UV"),             QStringLiteral("anti_bacterial"),
        QStringLiteral("high_resistance"),   QStringLiteral("reflecting")};
    return n;
}

TBlobPictureFormat RecognizeBlobPicture(const QByteArray& Blob, qsizetype* Start)
{
    qsizetype at = 0;
    const qsizetype size = Blob.size();
    // A stored object's prefix: words 1 and 256, then the size of what follows.
    if (size >= 8 && Le16(Blob, 0) == 1 && Le16(Blob, 2) == 256 && qint64(Le32(Blob, 4)) + 8 == qint64(size))
        at = 8;
    if (Start)
        *Start = at;
    const qsizetype left = size - at;
    if (left >= 2 && Blob[at] == 'B' && Blob[at + 1] == 'M')
        return TBlobPictureFormat::Bitmap;
    if (left >= 2 && uint8_t(Blob[at]) == 0xFF && uint8_t(Blob[at + 1]) == 0xD8)
        return TBlobPictureFormat::Jpeg;
    // Tests run in order and the first match wins, so the last, broadest test is reached only
    // after every signature above has failed.
    if (left >= 4 && Le32(Blob, at) == 0x9AC6CDD7u)
        return TBlobPictureFormat::Metafile;
    // The EMF signature sits at byte 40 of its header, so at least 44 bytes must remain.
    if (left >= 44 && Blob.mid(at + 40, 4) == QByteArrayLiteral(" EMF"))
        return TBlobPictureFormat::EnhancedMetafile;
    if (left >= 4 && Le16(Blob, at + 2) < 2)
        return TBlobPictureFormat::Icon;
    return TBlobPictureFormat::None;
}

bool LoadBlobPicture(const QByteArray& Blob, frx::TfrxPicture& Picture)
{
    // Cleared first, so every failing path returns an empty picture.
    Picture.Clear();
    qsizetype start = 0;
    const TBlobPictureFormat format = RecognizeBlobPicture(Blob, &start);
    // Copies from the picture's start, dropping any prefix.
    const QByteArray bytes = Blob.mid(start);
    QImage image;
    bool ok = false;
    switch (format) {
    case TBlobPictureFormat::Bitmap: ok = ReadImage(bytes, "bmp", image); break;
    case TBlobPictureFormat::Jpeg: ok = ReadImage(bytes, "jpeg", image); break;
    case TBlobPictureFormat::Icon: ok = ReadImage(bytes, "ico", image); break;
    // No reader of these vector formats here: the picture stays empty.
    case TBlobPictureFormat::Metafile:
    case TBlobPictureFormat::EnhancedMetafile:
    case TBlobPictureFormat::None: break;
    }
    if (!ok)
        return false;
    Picture.SetBitmap(image);
    return true;
}

Tfrx_PerformanceCodeView::Tfrx_PerformanceCodeView() { Color = Qt::white; }

void Tfrx_PerformanceCodeView::PictureChange()
{
    // Applies the current AutoSize again, so the view takes the new picture's natural size.
    SetAutoSize(AutoSize);
    PictureChanged = true;
}

void Tfrx_PerformanceCodeView::SetPicture(const frx::TfrxPicture& Value)
{
    Picture = Value;
    PictureChange();
}

void Tfrx_PerformanceCodeView::SetAutoSize(bool Value)
{
    AutoSize = Value;
    // An empty picture, or AutoSize off, leaves the size as it was.
    if (AutoSize && !Picture.IsEmpty()) {
        const QSizeF s = Picture.NaturalSize();
        Width = s.width();
        Height = s.height();
    }
}

// Runs when the report fills the view. The picture changes only when both names are set, the data
// set exists and the field holds a byte array; otherwise the current picture stays.
void Tfrx_PerformanceCodeView::GetData(frx::TfrxReport& Report)
{
    if (DataSetName.isEmpty() || DataField.isEmpty())
        return;
    frx::TfrxDataSet* ds = Report.FindDataSet(DataSetName);
    if (!ds)
        return;
    bool found = false;
    const QVariant v = ds->Value(DataField, &found);
    if (!found || v.typeId() != QMetaType::QByteArray)
        return;
    frx::TfrxPicture p;
    // A blob that fails to load still replaces the picture with an empty one and sets
    // PictureChanged.
    LoadBlobPicture(v.toByteArray(), p);
    SetPicture(p);
}

frx::TfrxClassInfo Tfrx_PerformanceCodeView::ClassInfo()
{
    using T = Tfrx_PerformanceCodeView;
    // The picture is written only when it changed and holds something.
    frx::TfrxPropInfo picture = CadProp(
        QStringLiteral("Picture"), frx::TfrxPropType::Picture, {},
        [](const frx::TfrxComponent& c) {
            const T& v = dynamic_cast<const T&>(c);
            return v.PictureChanged && !v.Picture.IsEmpty() ? frx::PictureToText(v.Picture) : QString();
        },
        [](frx::TfrxComponent& c, const QString& s) {
            frx::TfrxPicture p;
            // A value that does not parse is refused, and the view's picture stays as it was.
            if (!frx::TextToPicture(s, p))
                return false;
            // Goes through SetPicture, so loading applies AutoSize again and sets PictureChanged.
            dynamic_cast<T&>(c).SetPicture(p);
            return true;
        });
    frx::TfrxPropInfo autoSize = frx::frxBoolProp<T>(QStringLiteral("AutoSize"), &T::AutoSize, false);
    // Replaces the plain setter so that loading AutoSize resizes the view to its picture; only
    // True or False, in any letter case, is accepted.
    autoSize.Set = [](frx::TfrxComponent& c, const QString& s) {
        if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            dynamic_cast<T&>(c).SetAutoSize(true);
        else if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            dynamic_cast<T&>(c).SetAutoSize(false);
        else
            return false;
        return true;
    };
    return CadClassInfo<T>(QStringLiteral("TfrxView"), QStringLiteral("Premiere Vision Performance Code"),
                           QStringLiteral("FRX_PerformanceCodeVIEW"),
                           {std::move(autoSize), CadCenterProp(), CadKeepAspectRatioProp(), std::move(picture),
                            CadStretchedProp(), frx::frxEnumProp<T>(QStringLiteral("Code"), &T::Code, mono_stretch, TFrxCodeNames()),
                            frx::frxStringProp<T>(QStringLiteral("DataSet"), &T::DataSetName, {}, 256),
                            frx::frxStringProp<T>(QStringLiteral("DataField"), &T::DataField, {}, 256)});
}

} // namespace reports
