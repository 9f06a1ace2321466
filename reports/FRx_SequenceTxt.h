#pragma once
// "Numeric Warp/Weft/drafting Pattern": a text object whose text the report
// run fills with the sequence texts of the article.

#include "reports/FRx_Common.h"

namespace reports {

enum TfrxSequenceTxtType { sttWarp, sttWeft, sttDrafting, sttDenting };
const QStringList& TfrxSequenceTxtTypeNames();

class TfrxSequenceTxtView : public frx::TfrxMemoView {
public:
    FRX_COMPONENT(TfrxSequenceTxtView)
    TfrxSequenceTxtView() { SetBounds(0, 0, CadSide5, CadSide5); }
    TfrxSequenceTxtType YarnType = sttWarp;
    static frx::TfrxClassInfo ClassInfo();
};

} // namespace reports
