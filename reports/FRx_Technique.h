#pragma once
// "DrawDown": the weave draft (threading, denting, weave and lifting plan),
// drawn by the report run into the picture.

#include "reports/FRx_Common.h"

namespace reports {

class TfrxTechniqueView : public TfrxCadPictureView {
public:
    FRX_COMPONENT(TfrxTechniqueView)
    int Zoom = 100;
    bool ShowWeaveInColor = true;
    bool OnlyWeave = false;
    QString DesignCaption() const override { return QStringLiteral("Peg Plan"); }
    static frx::TfrxClassInfo ClassInfo();
};

} // namespace reports
