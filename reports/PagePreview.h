#pragma once
// A picture of the printer page on which the print area is drawn: the whole
// page fitted into a fixed square, the page-layout margins as navy dotted
// lines, the printer's unprintable margins as silver dotted lines and one red
// filled rectangle. Positions are reported in millimetres from the page's
// top-left corner, to whole hundredths of a millimetre.
//
// TOrientationPicker: the portrait and landscape pictures that choose the
// page's orientation.

#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>

class QToolButton;

namespace reports {

class TPagePreview : public QWidget {
public:
    static constexpr int PreviewSize = 297; // pixels, both ways
    static constexpr int PageGap = 8;       // pixels around the fitted page

    explicit TPagePreview(QWidget* parent = nullptr);

    // The page in millimetres: its size, the layout margins and the margins the
    // printer cannot print.
    void SetPage(const QSizeF& PageSize, const QMarginsF& Margins, const QMarginsF& Unprintable);
    // Fits the whole page into the preview.
    void FitWholePage();
    QSizeF PageSize() const { return page_; }
    QMarginsF Margins() const { return margins_; }
    QMarginsF UnprintableMargins() const { return unprintable_; }
    // The page in widget pixels.
    QRectF PageRect() const { return pageRect_; }

    // Removes the rectangle from the page; draws a rectangle (millimetres,
    // corners in any order) with the red brush.
    void ClearPage();
    void DrawRectangle(long double X1, long double Y1, long double X2, long double Y2);
    bool HasRectangle() const { return hasRect_; }
    QRectF Rectangle() const { return rect_; }

    // A widget position on the page in millimetres, whole hundredths.
    void PageCoordinates(const QPointF& Pos, long double& X, long double& Y) const;
    // The widget position of a page point in millimetres.
    QPointF WidgetPosition(double X, double Y) const;

    // Mouse events on the page (positions in millimetres) and moves off it.
    std::function<void(Qt::MouseButtons Buttons, long double X, long double Y)> OnPageMouseDown;
    std::function<void(Qt::MouseButtons Buttons, long double X, long double Y)> OnPageMouseMove;
    std::function<void()> OnPageMouseUp;
    std::function<void()> OnMouseMove;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QSizeF page_{210, 297};
    QMarginsF margins_, unprintable_;
    QRectF pageRect_;
    double scale_ = 1; // pixels per millimetre
    bool hasRect_ = false;
    QRectF rect_;
};

class TOrientationPicker : public QWidget {
public:
    explicit TOrientationPicker(QWidget* parent = nullptr);
    void SetLandscape(bool Landscape);
    bool Landscape() const;
    QToolButton* PortraitButton = nullptr;
    QToolButton* LandscapeButton = nullptr;
    std::function<void()> OnClickPortrait;
    std::function<void()> OnClickLandscape;
};

} // namespace reports
