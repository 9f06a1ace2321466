/*
 * Works out everything the colour picker shows for one L*a*b* colour: the printer's reproduction
 * and whether the printer and the screen can reproduce the colour, the screen colours of the
 * current and printable panels, four DeltaE values to the reproductions, and the three 256-column
 * slider ramps. The ramps are converted together as 768 Lab triples in a single call to the
 * display profile. The helpers format numbers for the readouts and pick a colour band from a
 * DeltaE caption's text.
 */
#include "colourtools/ColorReadouts.h"

#include "colour/CMProfile.h"

#include <array>
#include <cmath>
#include <charconv>

namespace colourtools {

uint32_t LabBytesToColor(const colour::TCMProfile& Display, uint8_t L8, uint8_t A8, uint8_t B8)
{
    uint8_t R = 0, G = 0, B = 0;
    Display.LabBytesToRGB(L8, A8, B8, R, G, B);
    // Packs the screen colour as $00BBGGRR: red in the low byte, blue in bits 16 to 23.
    return uint32_t(R) | (uint32_t(G) << 8) | (uint32_t(B) << 16);
}

void ComputeColorReadouts(long double L, long double A, long double B, const colour::TCMProfile& Printer,
                          const colour::TCMProfile& Display, TColorReadouts& Out)
{
    // The profile calls take float, so the long double inputs are narrowed once here.
    const float l = float(L), a = float(A), b = float(B);
    Printer.ReproducedLab(l, a, b, Out.ReproducedL, Out.ReproducedA, Out.ReproducedB);
    Out.Printable = Printer.IsReproducible(l, a, b);
    Out.DisplayReproducible = Display.IsReproducible(l, a, b);

    Out.Lab = LabToBytes(L, A, B);
    Out.CurrentRGB = LabBytesToColor(Display, Out.Lab);
    // A printable colour reuses the current screen colour instead of converting a second time.
    Out.PrintableRGB = Out.Printable
                           ? Out.CurrentRGB
                           : LabBytesToColor(Display, LabToBytes(Out.ReproducedL, Out.ReproducedA, Out.ReproducedB));

    Out.DeltaE2000Printer = Printer.DeltaE2000ToReproduced(l, a, b);
    Out.DeltaE94Printer = Printer.DeltaE94ToReproduced(l, a, b);
    Out.DeltaE2000Display = Display.DeltaE2000ToReproduced(l, a, b);
    Out.DeltaE94Display = Display.DeltaE94ToReproduced(l, a, b);

    // The three ramps in one pass through the display profile. The L ramp
    // shows whole L units: round(i / 2.55), then its byte; those bytes are
    // the same for every colour.
    static const std::array<uint8_t, 256> RampLBytes = [] {
        std::array<uint8_t, 256> bytes{};
        for (int i = 0; i < 256; ++i)
            bytes[size_t(i)] = LabToBytes(std::nearbyint(static_cast<long double>(i) / 2.55L), 0, 0)[0];
        return bytes;
    }();
    const uint8_t L8 = Out.Lab[0], A8 = Out.Lab[1], B8 = Out.Lab[2];
    // Nine bytes per column, three Lab triples: triple 3i varies L, 3i + 1 varies a and 3i + 2
    // varies b, each keeping the current value of the other two.
    std::array<uint8_t, 3 * 3 * 256> lab, rgb;
    for (size_t i = 0; i < 256; ++i) {
        uint8_t* l = &lab[9 * i];
        l[0] = RampLBytes[i], l[1] = A8, l[2] = B8;
        l[3] = L8, l[4] = uint8_t(i), l[5] = B8;
        l[6] = L8, l[7] = A8, l[8] = uint8_t(i);
    }
    Display.LabBytesToRGBMany(lab.data(), rgb.data(), 3 * 256);
    // Reads triple k of the converted bytes and packs it like LabBytesToColor.
    auto color = [&rgb](size_t k) { return uint32_t(rgb[3 * k]) | (uint32_t(rgb[3 * k + 1]) << 8) | (uint32_t(rgb[3 * k + 2]) << 16); };
    for (size_t i = 0; i < 256; ++i) {
        Out.RampL[i] = color(3 * i);
        Out.RampA[i] = color(3 * i + 1);
        Out.RampB[i] = color(3 * i + 2);
    }
}

// Formatting and parsing ignore the locale: the decimal point is always ".".
std::string FormatGeneral3(double Value)
{
    if (!std::isfinite(Value))
        return "0";
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, Value, std::chars_format::general, 3);
    std::string s(text, r.ptr);
    // Unlike FormatGeneral, the exponent's digits stay as to_chars writes them; only the letter is
    // capitalised, so 1e-7 gives "1E-07".
    for (char& c : s)
        if (c == 'e')
            c = 'E';
    if (s == "-0")
        s = "0";
    return s;
}

std::string FormatUpTo4Decimals(long double Value)
{
    if (!std::isfinite(Value))
        return "0";
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, Value, std::chars_format::fixed, 4);
    std::string s(text, r.ptr);
    // Four fixed decimals, then trailing zeros go: 27.058823 gives "27.0588" and 100 goes from
    // "100.0000" through "100." to "100".
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    // -0.00001 becomes "-0.0000", is trimmed to "-0", and ends as "0".
    if (s == "-0")
        s = "0";
    return s;
}

int DeltaEBand(const std::string& Caption)
{
    size_t first = 0, last = Caption.size();
    while (first < last && Caption[first] == ' ')
        ++first;
    while (last > first && Caption[last - 1] == ' ')
        --last;
    if (first < last && Caption[first] == '+')
        ++first;
    double value = 0;
    const auto r = std::from_chars(Caption.data() + first, Caption.data() + last, value);
    // An empty or non-numeric caption, trailing text, or "inf" and "nan" (which from_chars
    // accepts) all give -1.
    if (first == last || r.ec != std::errc() || r.ptr != Caption.data() + last || !std::isfinite(value))
        return -1;
    // The bounds belong to the lower band: 2 gives band 0, 2.01 and 5 give band 1, 5.5 gives band
    // 2; negative values give band 0.
    if (value <= 2)
        return 0;
    if (value <= 5)
        return 1;
    return 2;
}

} // namespace colourtools
