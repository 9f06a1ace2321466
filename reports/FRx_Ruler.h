#pragma once
// "Ruler": a scale of ticks (RulerTicksHorizontal / RulerTicksVertical) drawn
// by the report run into the picture, which fills the whole object. In the
// designer the object always shows its placeholder. The unit also registers
// the palette category "CAD" of all the woven-article objects.

#include "reports/FRx_Common.h"

namespace reports {

enum TfrxRulerOrientation { ROHorizontal, ROVertical, ROHorizontalMirrored, ROVerticalFlipped };
const QStringList& TfrxRulerOrientationNames();

class TfrxRulerView : public TfrxCadPictureView {
public:
    FRX_COMPONENT(TfrxRulerView)
    TfrxRulerView();
    TfrxRulerOrientation Orientation = ROHorizontal;
    QString DesignCaption() const override { return QStringLiteral("Ruler"); }
    static frx::TfrxClassInfo ClassInfo();
    // The category "CAD" ("CAD Objects", bitmap "FRX_CAD", no button index).
    static frx::TfrxCategoryInfo CategoryInfo();

protected:
    bool PlacesPicture() const override { return false; }
    bool AlwaysPlaceholderInDesign() const override { return true; }
};

} // namespace reports
