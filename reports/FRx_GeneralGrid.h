#pragma once
// "General Pattern Layout": drafting, peg plan, weave and both patterns in one
// picture drawn by the report run.

#include "reports/FRx_Common.h"

namespace reports {

class TfrxGeneralGridView : public TfrxCadPictureView {
public:
    FRX_COMPONENT(TfrxGeneralGridView)
    int WeaveZoom = 10;
    bool UseDrafting = true;
    bool UsePegPlan = true;
    bool UseWarpSequence = true;
    bool UseWeftSequence = true;
    bool UseLongName = false;
    QString DesignCaption() const override { return QStringLiteral("Pattern"); }
    static frx::TfrxClassInfo ClassInfo();
};

} // namespace reports
