#pragma once
// "Numeric Peg Plan": a text object whose text the report run fills with the
// lines of PegPlanTextLines.

#include "reports/FRx_Common.h"

namespace reports {

class TfrxCartonTxtView : public frx::TfrxMemoView {
public:
    FRX_COMPONENT(TfrxCartonTxtView)
    TfrxCartonTxtView() { SetBounds(0, 0, CadSide5, CadSide5); }
    static frx::TfrxClassInfo ClassInfo();
};

} // namespace reports
