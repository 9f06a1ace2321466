#pragma once
// The small drawn controls of the colour picker: colour panels, the slider
// ramps, the gamut indicator, the chart's paint box and the page list's
// thumbnails. They only draw what the picker computed for them.

#include <QFrame>
#include <QStyledItemDelegate>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

namespace colourtools {

// $00BBGGRR to a Qt colour and back.
QColor ToQColor(uint32_t Color);
uint32_t FromQColor(const QColor& Color);

// A sunken panel filled with one colour, its caption written across it.
class TColorPanel : public QFrame {
public:
    explicit TColorPanel(QWidget* parent = nullptr);
    void SetColor(uint32_t Color);
    uint32_t Color() const { return color_; }
    void SetCaption(const QString& Caption);
    QString Caption() const { return caption_; }
    // The caption's colour ($00BBGGRR); until set, black or white by the
    // panel's lightness.
    void SetFontColor(uint32_t Color);
    uint32_t FontColor() const { return fontColor_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    uint32_t color_ = 0;
    QString caption_;
    uint32_t fontColor_ = 0;
    bool hasFontColor_ = false;
};

// A 256 x 24 ramp: one-pixel vertical lines of the given colours.
class TRampBox : public QWidget {
public:
    explicit TRampBox(QWidget* parent = nullptr);
    void SetColors(const std::array<uint32_t, 256>& Colors);
    const std::array<uint32_t, 256>& Colors() const { return colors_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<uint32_t, 256> colors_{};
};

// The 46 x 21 gamut indicator: the printer icon (image 1 of the picker's
// image list) at (0, 0) when the printer cannot reproduce the colour, the
// screen icon (image 0) at (24, 0) when the screen cannot.
class TGamutPanel : public QWidget {
public:
    explicit TGamutPanel(QWidget* parent = nullptr);
    void SetOutOfGamut(bool Printer, bool Display);
    bool PrinterIconShown() const { return printer_; }
    bool DisplayIconShown() const { return display_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool printer_ = false, display_ = false;
};
// The two icons, 22 x 21: 0 the screen, 1 the printer.
QPixmap GamutImage(int Index);

// The chart's 240 x 240 paint box: shows a picture made by the picker and
// reports the pointer.
class TPaintBook : public QWidget {
public:
    explicit TPaintBook(QWidget* parent = nullptr);
    void SetPicture(const QImage& Picture);
    const QImage& Picture() const { return picture_; }
    std::function<void(int x, int y)> OnMouseMove;
    std::function<void(int x, int y)> OnMouseUp;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage picture_;
};

// Draws the page list's items with a thumbnail painter given by the picker.
class TChartThumbnailDelegate : public QStyledItemDelegate {
public:
    TChartThumbnailDelegate(std::function<void(QPainter&, const QRect&, int index)> Draw, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    std::function<void(QPainter&, const QRect&, int)> draw_;
};

} // namespace colourtools
