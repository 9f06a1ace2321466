#pragma once
// "Density Listing": a rich text the report run fills with the densities.

#include "reports/FRx_Common.h"

namespace reports {

class TfrxDensityTxtView : public frx::TfrxRichView {
public:
    FRX_COMPONENT(TfrxDensityTxtView)
    TfrxDensityTxtView() { SetBounds(0, 0, CadSide5, CadSide5); }
    static frx::TfrxClassInfo ClassInfo();
};

} // namespace reports
