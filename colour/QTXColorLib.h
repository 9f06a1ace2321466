#pragma once
// QTX colour libraries: the text exchange format of colour measurement
// systems, one section per colour with its name and reflectance spectrum.
//
// A line starting with "[" opens a colour; the keys of the colour are prefixed
// "STD" when that line contains "STANDARD_DATA ", otherwise "BAT":
//   <prefix>_NAME=, _REFLPOINTS=, _REFLINTERVAL=, _REFLLOW=, _R= (percent
//   values separated by commas), _X=, _Y=, _Z=.
// Numbers use "." as the decimal mark whatever the locale; lines end with CR,
// LF or CR LF.

#include "colour/CMProfile_curves.h"
#include "colour/ColorLib.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace colour {

struct TQTXColor {
    std::string Name;                             // UTF-8
    std::unique_ptr<TSpectralCurveSingle> Curve;  // reflectance, 0 to 1
    float X = -1, Y = -1, Z = -1;                 // as given in the file, -1 when absent
    float L = 0, A = 0, B = 0;                    // computed from Curve by ComputeLab
};

class TQTXColorLib;
using TQTXProgressEvent = std::function<void(TQTXColorLib* Sender, int32_t Percent)>;

// A value of a QTX file that is not a valid number.
class EQTXConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TQTXColorLib {
public:
    std::vector<TQTXColor> Colors;
    int32_t Count = 0;

    TQTXColorLib() = default;
    virtual ~TQTXColorLib() = default;
    TQTXColorLib(const TQTXColorLib&) = delete;
    TQTXColorLib& operator=(const TQTXColorLib&) = delete;

    // Frees the owned objects of one record.
    static void FreeColor(TQTXColor& Record);

    // Reads a QTX file. A missing file changes nothing. A value that is not a
    // valid number, a point count above MaxReflPoints, a wavelength range
    // beyond 32 bits or a file beyond the budgets below raises
    // EQTXConvertError and the library keeps the colours it had. OnProgress (may be empty) receives rising percentages while the
    // colours are read, then 0 at the end.
    void LoadFromFile(const std::string& FileName, const TQTXProgressEvent& OnProgress = nullptr);
    // The same on the bytes of a file already read.
    void LoadFromText(std::string_view Text, const TQTXProgressEvent& OnProgress = nullptr);

    // First colour whose name equals Name, ASCII letters compared without
    // regard to case; -1 when none.
    int32_t IndexOfName(const std::string& Name) const;

    // L*a*b* of every colour from its curve under the current illuminant and
    // observer. A colour without a usable spectrum gets 0, 0, 0.
    void ComputeLab();

    // One new library colour per colour, in file order, with the name, the
    // L*a*b* of its curve, a single-precision copy of the curve and the
    // current illuminant and observer. A colour without a usable spectrum
    // becomes (0, 0, 0) without a curve.
    TColorLibList ToColorLibList() const;

    // A spectrum is usable when it has a start, a step and a count above 0.
    static bool HasUsableCurve(const TQTXColor& Color);
    // Each colour's curve when it is usable, else null.
    std::vector<const TSpectralCurve*> UsableCurves() const;

    static constexpr int32_t MaxReflPoints = 10000;
    // Budgets of one file: its colours, and the spectrum points of all its
    // colours together (also never more than the text's length, since every
    // point a real file declares is written out in it).
    static constexpr int32_t MaxColors = MaxColorLibColors;
    static constexpr int64_t MaxTotalReflPoints = int64_t(16) << 20;
    // Largest QTX file read (a library of 10,000 colours is a few megabytes).
    static constexpr int64_t MaxFileBytes = int64_t(256) << 20;
};

} // namespace colour
