#pragma once
// "Premiere Vision Performance Code": one performance-code symbol. The picture
// comes from the report run or from a blob field of a data set, whose picture
// format is recognised from its bytes (RecognizeBlobPicture).

#include "reports/FRx_Common.h"

#include <QByteArray>

namespace reports {

enum TFrxCode {
    mono_stretch, bi_stretch, easy_care, fast_drying_fabric, water_repellent, water_proof, breathable_waterproof,
    breathing, coating, membrane, multi_layer, double_face, climatic, thermal, fleece, stain_resistance, anti_UV,
    anti_bacterial, high_resistance, reflecting
};
const QStringList& TFrxCodeNames();

// The picture formats a blob may hold.
enum class TBlobPictureFormat { None, Bitmap, Jpeg, Metafile, EnhancedMetafile, Icon };
// The format of Blob and where its picture starts (after the 8-byte prefix of
// a stored object, when there is one). Every test reads only bytes that are
// there; None when no test matches.
TBlobPictureFormat RecognizeBlobPicture(const QByteArray& Blob, qsizetype* Start = nullptr);
// Loads the picture of Blob into Picture; an unknown, short or unreadable blob
// (or a picture over the pixel cap) leaves it empty and gives false.
bool LoadBlobPicture(const QByteArray& Blob, frx::TfrxPicture& Picture);

class Tfrx_PerformanceCodeView : public TfrxCadPictureView {
public:
    FRX_COMPONENT(Tfrx_PerformanceCodeView)
    Tfrx_PerformanceCodeView();
    bool AutoSize = false;
    TFrxCode Code = mono_stretch;
    QString DataSetName; // with DataField: a blob field holding the picture
    QString DataField;
    // Set by every change of the picture (after AutoSize is applied again).
    bool PictureChanged = false;

    // The picture changes: a copy of Value, AutoSize applied.
    void SetPicture(const frx::TfrxPicture& Value);
    void SetAutoSize(bool Value);
    void GetData(frx::TfrxReport& Report) override;
    QString DesignCaption() const override { return QStringLiteral("Performance code"); }
    static frx::TfrxClassInfo ClassInfo();

private:
    void PictureChange();
};

} // namespace reports
