#pragma once
// The colour-library editor's rules, free of widgets: the modified flag and
// the hue-range result the whole program shares, the two sort orders, the
// hue angle, finding names, deleting entries, opening and saving ".clr" files
// without losing the library in use, the hue-range search and the gradient
// cells printed around the current colour.

#include "colour/ColorLib.h"

#include <array>
#include <string>
#include <vector>

namespace colourtools {

// True once the editor changed the library; the main window asks about it
// when the user quits. Saving does not clear it.
extern bool ColorLibraryModified;
// The colours of the last hue-range search (name and L*a*b* copies). Made
// empty at the start; emptied at exit.
extern colour::TColorLibList ColorRangeList;

// The LCh hue in degrees of (L, a, b) when a is not 0; with a = 0: 90 for
// b > 0, 270 for b < 0, 0 for b = 0.
double ColorHueAngle(long double L, long double A, long double B);
// Sort orders: ordinal comparison of the names' bytes; ascending hue angle.
bool CompareColorNames(const colour::TColorLib& C1, const colour::TColorLib& C2);
bool CompareColorHues(const colour::TColorLib& C1, const colour::TColorLib& C2);
void SortColorLibraryByName(colour::TColorLibList& List);
void SortColorLibraryByHue(colour::TColorLibList& List);

// The first item whose lower-cased text contains the lower-cased Text; -1 for none.
int FindNameInItems(const std::string& Text, const std::vector<std::string>& Items);
// The first colour whose name is exactly Name (case counts); -1 for none.
int FindColorByName(const colour::TColorLibList& List, const std::string& Name);

// Removes the colours whose Remove flag is set; the others stay as they were,
// curves, further texts, illuminant and observer included. Flags beyond the
// list are ignored; colours beyond the flags stay.
void DeleteColors(colour::TColorLibList& List, const std::vector<bool>& Remove);
// A full copy of a colour (curve, texts, illuminant, observer).
std::unique_ptr<colour::TColorLib> CopyColor(const colour::TColorLib& Source);
// A copy of name and L*a*b* only: no curve, the current illuminant and observer.
std::unique_ptr<colour::TColorLib> CopyColorValues(const colour::TColorLib& Source);

// ---- files -----------------------------------------------------------------------------
// Reads FileName into a new list; on success it replaces data::ColorLibrary,
// ColorLibraryFile := FileName, the main window's list is refreshed and
// "Color Lib"/"Name" of the settings file names the file. On failure (missing,
// refused or damaged file) Error says why, naming the file, and the library,
// its file name and the setting stay as they were.
bool OpenColorLibraryFile(const std::string& FileName, std::string& Error);
// Writes data::ColorLibrary to FileName (through a temporary file); only then
// "Color Lib"/"Name" names it. On failure Error says why, naming the file.
bool SaveColorLibraryFile(const std::string& FileName, std::string& Error);

// ---- hue range ----------------------------------------------------------------------------
// Copies (name, L*a*b*) of the colours of List within CIEDE2000 Limit of
// (L, a, b), in list order, into Out (emptied first). Any list size.
void FindColorsInRange(const colour::TColorLibList& List, double L, double A, double B, double Limit,
                       colour::TColorLibList& Out);
// "L=..   a=..   b=..   " with two decimals each.
std::string HueRangeLabText(double L, double A, double B);

// ---- gradient -----------------------------------------------------------------------------
struct TGradientCell {
    std::string Text;
    long double L = 0, A = 0, B = 0;
};
using TGradientCells = std::array<TGradientCell, 49>;
// The step typed in the gradient's input box: the integer typed, 2 when the
// text is no integer.
int GradientStep(const std::string& Typed);
// Cell (i + 3) x 7 + (j + 3) for i, j in -3..3: L, A + i x Step, B + j x Step,
// a and b held to -127..127, text "L | a | b" in general format, 3 digits.
TGradientCells MakeGradientCells(long double L, long double A, long double B, int Step);

// ---- texts of the lists and reports --------------------------------------------------------
// Value in general format with Digits significant digits ("53.2", "1E-7").
std::string FormatGeneral(double Value, int Digits);
// " dE " + the difference rounded to 0.01, 2 significant digits.
std::string DeltaEText(double DeltaE);
// "L : .. a : .. b : .." with 15 significant digits each.
std::string LibraryColorCode(long double L, long double A, long double B);

} // namespace colourtools
