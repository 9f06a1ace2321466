#pragma once
// "Heddles Listing": a rich text the report run fills with the heddles per shaft.

#include "reports/FRx_Common.h"

namespace reports {

class TfrxHeddlesTxtView : public frx::TfrxRichView {
public:
    FRX_COMPONENT(TfrxHeddlesTxtView)
    TfrxHeddlesTxtView() { SetBounds(0, 0, CadSide5, CadSide5); }
    static frx::TfrxClassInfo ClassInfo();
};

} // namespace reports
