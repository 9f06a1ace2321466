#pragma once
// "Care Labelling": the care-label symbols of the article, a picture filled by
// the report run.

#include "reports/FRx_Common.h"

namespace reports {

class TfrxEntretienView : public TfrxCadPictureView {
public:
    FRX_COMPONENT(TfrxEntretienView)
    TfrxEntretienView() { Height = CadSide1; }
    QString DesignCaption() const override { return QStringLiteral("Care Labelling"); }
    static frx::TfrxClassInfo ClassInfo();
};

} // namespace reports
