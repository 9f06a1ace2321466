#pragma once
// What the slub and space-dye wizards share: pixel access to their 32-bit Lab
// pictures, an integer line routine, the twist stripes laid over the yarn's
// core, the checks that refuse input before a build, and the screen copy of a
// Lab picture.
//
// Lab pixels hold L8 in the low byte, then a8, b8 and alpha (LabPixel).
#include "imaging/ZDataBitmap.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace imaging {
class TDibImage;
}

namespace yarn {

// ---- pixels --------------------------------------------------------------------------
uint32_t GetLabPx(const imaging::TZDataBitMap& Picture, int32_t X, int32_t Y);
void SetLabPx(imaging::TZDataBitMap& Picture, int32_t X, int32_t Y, uint32_t Value);
// A new 32-bit top-down picture in memory with every byte set to Fill; null
// when it cannot be made.
std::unique_ptr<imaging::TZDataBitMap> NewLabPicture(int32_t Width, int32_t Height, uint8_t Fill);
// L8 raised by Delta, clamped to 0..255; the other bytes kept.
inline uint32_t RaiseL8(uint32_t Pixel, int32_t Delta)
{
    int32_t v = static_cast<int32_t>(Pixel & 0xFFu) + Delta;
    v = v < 0 ? 0 : (v > 255 ? 255 : v);
    return (Pixel & 0xFFFFFF00u) | static_cast<uint32_t>(v);
}

// ---- lines -----------------------------------------------------------------------------
// Calls Plot(x, y) for every pixel of the line from (X0, Y0) to (X1, Y1), the
// end point left out (so joined lines draw each joint once). The pixels are
// 8-connected: each step moves one pixel along the major axis.
template <class Plot>
void TraceLine(int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, Plot&& plot)
{
    const int64_t dx = std::llabs(int64_t(X1) - X0);
    const int64_t dy = -std::llabs(int64_t(Y1) - Y0);
    const int32_t sx = X0 < X1 ? 1 : -1;
    const int32_t sy = Y0 < Y1 ? 1 : -1;
    int64_t err = dx + dy;
    while (X0 != X1 || Y0 != Y1) {
        plot(X0, Y0);
        const int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            X0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            Y0 += sy;
        }
    }
}
// The line on a picture, clipped to it.
void DrawLabLine(imaging::TZDataBitMap& Picture, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, uint32_t Color);

// ---- twist stripes -------------------------------------------------------------------------
// The stripe picture: 20 columns, one row per pixel of the twist period (or
// fewer: a picture no higher than its rows never asks for the others).
struct TStripePicture {
    static constexpr int32_t Width = 20;
    int32_t Height = 0; // rows made
    int32_t Period = 0; // the twist period: a picture's row i takes row i mod Period
    std::vector<uint32_t> Pixels;
    uint32_t& At(int32_t X, int32_t Y) { return Pixels[size_t(Y) * Width + size_t(X)]; }
    uint32_t At(int32_t X, int32_t Y) const { return Pixels[size_t(Y) * Width + size_t(X)]; }
};
// The stripes of a twist period P (P >= 1): every byte 128; for an "S" (0) or
// "Z" (1) twist two families of slanted lines, the lower grey 128 - relief and
// the higher 128 + relief; then the roundness shading across the columns; a
// "Z" twist mirrored left to right. "Sans" (2) keeps only the shading.
// Only the first min(P, MaxRows) rows are made. The work grows with P and
// the rows made, not with their product.
TStripePicture MakeTwistStripes(int32_t P, double Contrast, double Roundness, int32_t TwistDirection,
                                int32_t MaxRows = INT32_MAX);
// Raises the L8 of every pixel of columns X0 .. X0 + 19 by 128 minus the L8 of
// the stripe pixel of its column and row modulo the period, clamped (rows the
// stripes were not made for are left alone).
void LayTwistStripes(imaging::TZDataBitMap& Picture, int32_t X0, const TStripePicture& Stripes);

// ---- refusals ----------------------------------------------------------------------------
struct TWizardCheck {
    enum TCode { Ok = 0, NotPositive, ZeroLength, TwistTooHigh, BadCell, TooLarge };
    TCode Code = Ok;
    int32_t Row = 0;    // of a bad cell
    int32_t Column = 0; // of a bad cell
    std::string Cell;   // its text
    bool IsOk() const { return Code == Ok; }
    static TWizardCheck Refusal(TCode Code)
    {
        TWizardCheck c;
        c.Code = Code;
        return c;
    }
};
// The refusal in the active language ("" for Ok).
std::string WizardCheckText(const TWizardCheck& Check);
// Shows it (the main window's message for a picture too large).
void ShowWizardCheck(const TWizardCheck& Check);
// A whole number in a grid cell (blanks around allowed).
bool ParseCellInt(const std::string& Text, int32_t& Value);
// The pixels a length in millimetres takes when 1 mm = 20 / Diameter pixels:
// round(Mm x 20 / Diameter), ties to even.
int64_t MmToPixels(double Mm, double Diameter);
// The twist period in pixels: round(20000 / Diameter) div round(Twist); 0
// when the twist rounds to 0.
int32_t TwistPeriod(double Diameter, double Twist);
// The longest twist period a build takes, in pixels: four times the longest
// yarn picture (a yarn finer than any spun needs more).
constexpr int32_t MaxTwistPeriod = 2000000;

// The yarn picture of a validation: as wide as Picture is high and as high as
// it is wide; Picture's row i, column j becomes column i, row j counted from
// the bottom (the yarn runs from left to right again). False when it cannot
// be made.
bool WizardToYarnPicture(const imaging::TZDataBitMap& Picture, imaging::TDibImage& Out);

// ---- screen copy -------------------------------------------------------------------------
// Target := Source converted from Lab to screen RGB (through the display
// profile when there is one, through sRGB otherwise). False when the profile's
// conversion failed; Target then holds the unconverted copy.
bool LabPictureToScreen(const imaging::TZDataBitMap& Source, imaging::TZDataBitMap& Target);

} // namespace yarn

// ---- the wizards' windows -----------------------------------------------------------------
class QDoubleSpinBox;
class QEvent;
class QMimeData;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

namespace yarn {
// A number editor of the wizards: range, decimals, and a value taken when
// the edit ends (no keyboard tracking).
QDoubleSpinBox* WizardDoubleEdit(QWidget* Parent, const char* Name, double Min, double Max, int Decimals);
// The item of a grid cell, made when the cell has none.
QTableWidgetItem* WizardCell(QTableWidget* Grid, int Row, int Column);
// A cell that can be edited, or only selected when Fixed.
void SetWizardCellFixed(QTableWidgetItem* It, bool Fixed);
// A section's colour cell: its name on its screen colour, in the complementary colour.
void WizardColorCell(QTableWidgetItem* It, uint32_t Lab, const std::string& Name);
// A drag over a grid's viewport: Drop(row, column, data, dropping) says
// whether the cell under it takes the data (and takes it when dropping).
bool WizardGridDragEvent(QTableWidget* Grid, QEvent* e,
                         const std::function<bool(int, int, const QMimeData*, bool)>& Drop);
// A wizard window in the main window's MDI area: shown when Created, brought
// to the front otherwise. Nothing without a main window.
void ShowWizardWindow(QWidget* Form, bool Created);
// Closes a wizard window (with its MDI frame).
void CloseWizardWindow(QWidget* Form);
// After a validation: the main window's type interface and editors follow
// the model, the yarn picture is rebuilt and the simulate command is on.
void WizardValidated();
} // namespace yarn
