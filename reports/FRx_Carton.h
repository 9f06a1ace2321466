#pragma once
// "Peg Plan": the lifting plan of the article, drawn by the report run into
// the picture.

#include "reports/FRx_Common.h"

namespace reports {

class TfrxCartonView : public TfrxCadPictureView {
public:
    FRX_COMPONENT(TfrxCartonView)
    int NBColumn = 3;
    int Zoom = 10;
    bool Reverse = false;
    bool OnlyRepeat = false;
    bool ShowRepeat = false;
    bool ShowYarnColor = false;
    bool ShowDensities = false;
    bool AutoSize = false;
    bool NewStyle = true;
    QString DesignCaption() const override { return QStringLiteral("Peg Plan"); }
    static frx::TfrxClassInfo ClassInfo();
};

} // namespace reports
