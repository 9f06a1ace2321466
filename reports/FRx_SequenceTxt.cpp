/*
 * Registers the numeric sequence text object as a memo-based class whose only own property is
 * YarnType.
 */
#include "reports/FRx_SequenceTxt.h"

namespace reports {

const QStringList& TfrxSequenceTxtTypeNames()
{
    // Same order as TfrxSequenceTxtType, so each value's index picks its own name.
    static const QStringList n = {QStringLiteral("sttWarp"), QStringLiteral("sttWeft"), QStringLiteral("sttDrafting"),
                                  QStringLiteral("sttDenting")};
    return n;
}

frx::TfrxClassInfo TfrxSequenceTxtView::ClassInfo()
{
    using T = TfrxSequenceTxtView;
    return CadClassInfo<T>(QStringLiteral("TfrxMemoView"), QStringLiteral("Numeric Warp/Weft/drafting Pattern"),
                           QStringLiteral("FRX_SequenceTxtVIEW"),
                           {frx::frxEnumProp<T>(QStringLiteral("YarnType"), &T::YarnType, sttWarp,
                                                TfrxSequenceTxtTypeNames())});
}

} // namespace reports
