#pragma once
// "Warp/Weft Pattern": the warp or weft colour pattern of the article, drawn
// by the report run into the picture.

#include "reports/FRx_Common.h"

namespace reports {

enum TfrxPatternType { ptWarp, ptWeft };
enum TfrxPatternUnit { ptThread, ptMM };
const QStringList& TfrxPatternTypeNames();
const QStringList& TfrxPatternUnitNames();

class TfrxSequenceView : public TfrxCadPictureView {
public:
    FRX_COMPONENT(TfrxSequenceView)
    int NBColumn = 3;
    bool ShowRepeat = true;
    bool ShowYarnColor = true;
    bool ShowHeader = true;
    TfrxPatternType Pattern = ptWarp;
    TfrxPatternUnit PatternUnit = ptThread;
    bool ShowExtraYarns = true;
    bool ReverseWarpPattern = false;
    bool DontShowName = false;
    QColor BracketColor = QColor(255, 0, 0);
    QString DesignCaption() const override { return QStringLiteral("Pattern"); }
    static frx::TfrxClassInfo ClassInfo();
};

} // namespace reports
