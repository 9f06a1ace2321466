#pragma once
// TImageCorrectionDialog: brightness, contrast, gamma, hue and saturation of a
// picture, with a live preview in the caller's view. OK keeps the corrected
// picture; Cancel (or closing) shows the original again. The correction
// itself (ApplyImageCorrection) needs no window.
#include <QDialog>
#include <QImage>

#include <functional>

class QDoubleSpinBox;
class QLabel;
class QSpinBox;

namespace yarn {

struct TImageCorrection {
    int Brightness = 0;  // -100 .. 100: percent of full scale added
    int Contrast = 0;    // -100 .. 100: -100 flat grey, 100 steepest
    double Gamma = 1.0;  // 0.1 .. 5: above 1 lightens the mid-tones
    int Hue = 0;         // -180 .. 180 degrees around the grey axis
    int Saturation = 0;  // -100 (grey) .. 100 (twice as saturated)
    bool IsIdentity() const;
};

// Source corrected: the colour (hue, saturation) first, then brightness,
// contrast and gamma on each channel. Alpha is kept. The result has the
// format ARGB32 when Source has alpha, RGB32 otherwise; a null image gives a
// null image.
QImage ApplyImageCorrection(const QImage& Source, const TImageCorrection& C);

class TImageCorrectionDialog : public QDialog {
public:
    explicit TImageCorrectionDialog(const QImage& Source, QWidget* Parent = nullptr);

    // Called with the corrected picture at each change, and with the
    // original when the dialog is cancelled.
    std::function<void(const QImage&)> OnPreview;

    TImageCorrection Correction() const;
    void SetCorrection(const TImageCorrection& C);
    // The source with the present correction.
    QImage Result() const;

    QSpinBox* BrightnessEdit = nullptr;
    QSpinBox* ContrastEdit = nullptr;
    QDoubleSpinBox* GammaEdit = nullptr;
    QSpinBox* HueEdit = nullptr;
    QSpinBox* SaturationEdit = nullptr;

    void done(int r) override;

private:
    void Changed();
    QImage source_;
    bool setting_ = false;
};

// The wizards' command: runs the dialog on Picture with Preview as its live
// preview; on OK Picture is replaced and true returned.
bool CorrectPicture(QWidget* Parent, QImage& Picture, const std::function<void(const QImage&)>& Preview);

} // namespace yarn
