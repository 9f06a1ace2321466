/*
 * Applies brightness, contrast, gamma, hue and saturation to a QImage and hosts the dialog that
 * edits these five values. ApplyImageCorrection turns the settings into a 256-entry tone table and
 * a 3x3 colour matrix, then passes every pixel through the matrix and then the table. The dialog
 * keeps each slider in step with its spin box, rebuilds the corrected picture from the untouched
 * source on every change and hands it to OnPreview; SetCorrection silences these previews while it
 * writes all five boxes and then sends a single one. CorrectPicture runs the dialog modally and,
 * on OK, replaces the caller's picture with a freshly computed result.
 */
#include "yarn/ImageCorrectionDialog.h"

#include "resources/Messages.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace yarn {

namespace {

// Texts come from the "Scanner" message table by id.
QString QText(const char* id) { return QString::fromStdString(resources::MessageText("Scanner", id)); }

uint8_t ClampByte(double v)
{
    if (!(v > 0)) // NaN too
        return 0;
    if (v >= 255)
        return 255;
    // lrint rounds to the nearest integer in the default rounding mode, e.g. 127.6 gives 128.
    return uint8_t(std::lrint(v));
}

// Brightness, contrast and gamma as one table of the 256 channel values.
std::array<uint8_t, 256> ToneTable(const TImageCorrection& C)
{
    // Brightness is a percent of 255: 40 shifts every value by 102.
    const double shift = C.Brightness * 255.0 / 100.0;
    const int c = std::clamp(C.Contrast, -100, 100);
    // Contrast 50 gives factor 100 / 50 = 2; 100 gives 100 / max(1, 0) = 100; -50 gives 0.5; -100
    // gives 0, which maps every value to 127.5 and so to a flat grey of 128.
    const double factor = c >= 0 ? 100.0 / std::max(1, 100 - c) : (100.0 + c) / 100.0;
    const double gamma = std::clamp(C.Gamma, 0.1, 5.0);
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
        // Values are scaled about the mid-point 127.5 after the shift, then clamped so that pow
        // only sees 0..1.
        double x = (v + shift - 127.5) * factor + 127.5;
        x = std::clamp(x, 0.0, 255.0);
        if (gamma != 1.0)
            x = 255.0 * std::pow(x / 255.0, 1.0 / gamma);
        t[size_t(v)] = ClampByte(x);
    }
    return t;
}

using TMatrix = std::array<double, 9>;

// Row-major 3x3 product a x b.
TMatrix Multiply(const TMatrix& a, const TMatrix& b)
{
    TMatrix m{};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            m[size_t(r * 3 + k)] = a[size_t(r * 3)] * b[size_t(k)] + a[size_t(r * 3 + 1)] * b[size_t(3 + k)] +
                                   a[size_t(r * 3 + 2)] * b[size_t(6 + k)];
    return m;
}

// Rotation of the hue around the grey axis, then the saturation scaled; both
// keep every grey as it is (each row adds up to 1).
TMatrix ColourMatrix(const TImageCorrection& C)
{
    constexpr double lr = 0.213, lg = 0.715, lb = 0.072;
    // Degrees, clamped to ±180, turned into radians.
    const double a = std::clamp(C.Hue, -180, 180) * M_PI / 180.0;
    const double cs = std::cos(a), sn = std::sin(a);
    const TMatrix hue{lr + cs * (1 - lr) - sn * lr,  lg - cs * lg - sn * lg,       lb - cs * lb + sn * (1 - lb),
                      lr - cs * lr + sn * 0.143,     lg + cs * (1 - lg) + sn * 0.140, lb - cs * lb - sn * 0.283,
                      lr - cs * lr - sn * (1 - lr),  lg - cs * lg + sn * lg,       lb + cs * (1 - lb) + sn * lb};
    // s runs from 0 (every row becomes the luminance weights, so grey) to 2.
    const double s = 1.0 + std::clamp(C.Saturation, -100, 100) / 100.0;
    const TMatrix sat{lr + (1 - lr) * s, lg - lg * s,       lb - lb * s,
                      lr - lr * s,       lg + (1 - lg) * s, lb - lb * s,
                      lr - lr * s,       lg - lg * s,       lb + (1 - lb) * s};
    // Applied to the column (r, g, b), sat x hue means the hue rotation acts first and the
    // saturation second.
    return Multiply(sat, hue);
}

} // namespace

bool TImageCorrection::IsIdentity() const
{
    // Gamma is compared exactly; the spin box's 1.00 equals 1.0.
    return Brightness == 0 && Contrast == 0 && Gamma == 1.0 && Hue == 0 && Saturation == 0;
}

QImage ApplyImageCorrection(const QImage& Source, const TImageCorrection& C)
{
    if (Source.isNull())
        return QImage();
    const bool alpha = Source.hasAlphaChannel();
    // Either format lets every scan line be read as QRgb below.
    QImage img = Source.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // An identity correction still returns the converted format, as the header promises.
    if (img.isNull() || C.IsIdentity())
        return img;
    const auto tone = ToneTable(C);
    // The matrix is skipped when neither hue nor saturation is set; greys are also skipped because
    // the matrix maps them onto themselves, and skipping avoids rounding their channels.
    const bool colour = C.Hue != 0 || C.Saturation != 0;
    const TMatrix m = ColourMatrix(C);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = row[x];
            int r = qRed(p), g = qGreen(p), b = qBlue(p);
            if (colour && !(r == g && g == b)) {
                const uint8_t r2 = ClampByte(m[0] * r + m[1] * g + m[2] * b);
                const uint8_t g2 = ClampByte(m[3] * r + m[4] * g + m[5] * b);
                const uint8_t b2 = ClampByte(m[6] * r + m[7] * g + m[8] * b);
                r = r2;
                g = g2;
                b = b2;
            }
            // The tone table acts after the matrix; alpha is copied from the source pixel.
            row[x] = qRgba(tone[size_t(r)], tone[size_t(g)], tone[size_t(b)], qAlpha(p));
        }
    }
    return img;
}

// ---- the dialog ---------------------------------------------------------------------------

TImageCorrectionDialog::TImageCorrectionDialog(const QImage& Source, QWidget* Parent)
    : QDialog(Parent), source_(Source)
{
    setObjectName("TImageCorrectionDialog");
    setWindowTitle(QText("IDS_20"));
    auto* grid = new QGridLayout;
    int row = 0;
    // Builds one label, slider and spin box row and returns the spin box. The two are linked both
    // ways; the loop ends because setValue emits valueChanged only when the value really changes.
    // Only the spin box calls Changed, so moving the slider previews once, through the spin box.
    auto addInt = [&](const char* label, const char* name, int min, int max) {
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setRange(min, max);
        slider->setMinimumWidth(240);
        auto* spin = new QSpinBox(this);
        spin->setObjectName(name);
        spin->setRange(min, max);
        connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
        connect(spin, qOverload<int>(&QSpinBox::valueChanged), slider, &QSlider::setValue);
        connect(spin, qOverload<int>(&QSpinBox::valueChanged), this, [this] { Changed(); });
        grid->addWidget(new QLabel(QText(label), this), row, 0);
        grid->addWidget(slider, row, 1);
        grid->addWidget(spin, row, 2);
        ++row;
        return spin;
    };
    BrightnessEdit = addInt("IDS_21", "BrightnessEdit", -100, 100);
    ContrastEdit = addInt("IDS_22", "ContrastEdit", -100, 100);
    {
        auto* slider = new QSlider(Qt::Horizontal, this);
        // The gamma slider counts hundredths: 10..500 stand for 0.1..5.0.
        slider->setRange(10, 500);
        slider->setValue(100);
        GammaEdit = new QDoubleSpinBox(this);
        GammaEdit->setObjectName("GammaEdit");
        GammaEdit->setRange(0.1, 5.0);
        GammaEdit->setDecimals(2);
        GammaEdit->setSingleStep(0.05);
        GammaEdit->setValue(1.0);
        connect(slider, &QSlider::valueChanged, GammaEdit, [this](int v) {
            // Skips the write when the spin box already rounds to the slider's value, so the two
            // do not bounce values back and forth.
            if (std::lrint(GammaEdit->value() * 100) != v)
                GammaEdit->setValue(v / 100.0);
        });
        connect(GammaEdit, qOverload<double>(&QDoubleSpinBox::valueChanged), slider,
                [slider](double v) { slider->setValue(int(std::lrint(v * 100))); });
        connect(GammaEdit, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this] { Changed(); });
        grid->addWidget(new QLabel(QText("IDS_23"), this), row, 0);
        grid->addWidget(slider, row, 1);
        grid->addWidget(GammaEdit, row, 2);
        ++row;
    }
    HueEdit = addInt("IDS_24", "HueEdit", -180, 180);
    SaturationEdit = addInt("IDS_25", "SaturationEdit", -100, 100);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QText("IDS_19"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QText("IDS_16"));
    auto* reset = buttons->addButton(QText("IDS_26"), QDialogButtonBox::ResetRole);
    // Reset writes the default correction (zeros and gamma 1) through SetCorrection, giving one
    // preview.
    connect(reset, &QPushButton::clicked, this, [this] { SetCorrection(TImageCorrection()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* v = new QVBoxLayout(this);
    v->addLayout(grid);
    v->addWidget(buttons);
}

TImageCorrection TImageCorrectionDialog::Correction() const
{
    TImageCorrection c;
    c.Brightness = BrightnessEdit->value();
    c.Contrast = ContrastEdit->value();
    c.Gamma = GammaEdit->value();
    c.Hue = HueEdit->value();
    c.Saturation = SaturationEdit->value();
    return c;
}

void TImageCorrectionDialog::SetCorrection(const TImageCorrection& C)
{
    // Each setValue below would call Changed; the flag turns these into the single call at the
    // end.
    setting_ = true;
    BrightnessEdit->setValue(C.Brightness);
    ContrastEdit->setValue(C.Contrast);
    GammaEdit->setValue(C.Gamma);
    HueEdit->setValue(C.Hue);
    SaturationEdit->setValue(C.Saturation);
    setting_ = false;
    Changed();
}

// Always computed from source_, so successive corrections never stack.
QImage TImageCorrectionDialog::Result() const { return ApplyImageCorrection(source_, Correction()); }

void TImageCorrectionDialog::Changed()
{
    if (setting_ || !OnPreview)
        return;
    OnPreview(Result());
}

void TImageCorrectionDialog::done(int r)
{
    // Cancel, Escape or closing hands the original back to the preview; OK leaves the last preview
    // shown.
    if (r != QDialog::Accepted && OnPreview)
        OnPreview(source_);
    QDialog::done(r);
}

bool CorrectPicture(QWidget* Parent, QImage& Picture, const std::function<void(const QImage&)>& Preview)
{
    if (Picture.isNull())
        return false;
    TImageCorrectionDialog dlg(Picture, Parent);
    dlg.OnPreview = Preview;
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // The result is recomputed from the dialog's final values rather than taken from a preview.
    Picture = dlg.Result();
    return true;
}

} // namespace yarn
