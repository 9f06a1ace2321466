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

// The coded peg plan of the current dobby fabric as the view's picture:
// identical picks drawn once (with NewStyle), runs and repeats as brackets
// with their counts, in cells of 2 × Zoom tenths of a millimetre. Size is
// the object's size in tenths of a millimetre (replaced with AutoSize).
// Nothing for a jacquard fabric.
void CodedPegPlanPicture(TfrxCartonView& View, QSize Size);

} // namespace reports
