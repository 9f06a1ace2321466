#pragma once
// "Color Palette": the yarn colours of a colourway. The report run fills a
// picture for the screen (PictureDisplay), one for paper (PicturePrint) and
// the texts over them (PictureText).

#include "reports/FRx_Common.h"

namespace reports {

enum TfrxColorisType { ctWarp, ctWeft };
const QStringList& TfrxColorisTypeNames();

class TfrxColorisView : public TfrxCadPictureView {
public:
    FRX_COMPONENT(TfrxColorisView)
    TfrxColorisView();
    frx::TfrxPicture PictureDisplay;
    frx::TfrxPicture PicturePrint;
    frx::TfrxPicture PictureText;
    int NBColorMax = 16;
    bool AutomaticFontColor = true;
    bool ShowYarnName = true;
    TfrxColorisType YarnType = ctWarp;
    bool SmallRectangleMode = false;
    bool TextBelowPatch = false;
    QFont Font;
    QColor FontColor = Qt::black;
    QString DesignCaption() const override { return QStringLiteral("Color Palette"); }
    static frx::TfrxClassInfo ClassInfo();

protected:
    const frx::TfrxPicture& PlacedPicture() const override { return PictureDisplay; }
    void DrawGraphic(QPainter& Canvas, const QRect& Place) override;
};

} // namespace reports
