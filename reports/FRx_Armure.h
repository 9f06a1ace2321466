#pragma once
// "Weave": the weave repeat of the article, drawn by the report run into the
// picture.

#include "reports/FRx_Common.h"

namespace reports {

class TfrxArmureView : public TfrxCadPictureView {
public:
    FRX_COMPONENT(TfrxArmureView)
    int NBColumn = 3;
    int Zoom = 10;
    bool Reverse = false;
    QString DesignCaption() const override { return QStringLiteral("Weave"); }
    static frx::TfrxClassInfo ClassInfo();
};

} // namespace reports
