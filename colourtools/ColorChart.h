#pragma once
// The printed colour chart, free of widgets: the colour of every patch, chart
// codes (page number, column letter, row letter: "12CF") and the search for
// the patch nearest to a colour.
//
// Two kinds of chart exist. The optimised chart is 60 pages of 16 x 16 patches
// whose Lab bytes come from the LAB chart file (data::LabChart); it is in use
// when that file was loaded and the settings ask for it (data::ChartOptimized).
// The standard chart computes its pages from a hue angle: N x N patches (12 on
// paper) whose lightness falls by rows and whose chroma grows by columns.
// Both kinds are followed by grey pages. Pages, columns and rows are 0-based
// here; a code's page number is the page index + 1.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace colour {
class TCMProfile;
}

namespace colourtools {

struct TLab {
    long double L = 0, A = 0, B = 0;
};

struct TChartPatch {
    int Page = 0, Column = 0, Row = 0;
    bool operator==(const TChartPatch&) const = default;
};

// Letters of columns and rows, "A" to "P" for 0 to 15.
inline constexpr char CodeLetters[17] = "ABCDEFGHIJKLMNOP";
inline constexpr int ChartColorPages = 60;       // colour pages of either kind
inline constexpr int OptimizedChartSide = 16;    // patches per side, optimised chart
inline constexpr int StandardChartSide = 12;     // patches per side, printed standard chart

// ---- Lab bytes -----------------------------------------------------------------
// L8 = round(L x 2.55), a8 = round(a + 128), b8 = round(b + 128) in extended
// precision, ties to even, each held to 0..255: a colour beyond the bytes'
// range (b* 135) gives the nearest byte, never a wrapped one.
std::array<uint8_t, 3> LabToBytes(long double L, long double A, long double B);
// L = L8 / 2.55, a = a8 - 128, b = b8 - 128.
TLab BytesToLab(uint8_t L8, uint8_t A8, uint8_t B8);
inline TLab BytesToLab(const std::array<uint8_t, 3>& Bytes) { return BytesToLab(Bytes[0], Bytes[1], Bytes[2]); }
// Through the bytes and back: the colour as a chart patch becomes current.
TLab ThroughBytes(const TLab& Lab);

// ---- the chart in use ------------------------------------------------------------
// The optimised chart is in use when the settings ask for it and a whole LAB
// chart is loaded; otherwise the standard chart.
bool ChartIsOptimized();

// ---- patch rules --------------------------------------------------------------------
// A patch of a standard page drawn N x N for a hue in degrees (the printed
// chart is N = 12, hue = page index x 6): L = trunc((N - r) x 100 / (N + 1) + 0.5),
// C = (c + 1) x 127 / N, a = trunc(cos h x C + 0.5), b = trunc(sin h x C + 0.5).
TLab StandardPatchLab(long double HueDegrees, int N, int Column, int Row);
// The grey ramp of N x N patches, L 100 at the top left down to 0 at the bottom
// right: L = trunc((N x (N - r) - c - 1) x 100 / (N x N - 1) + 0.5), a = b = 0.
TLab GreyPatchLab(int N, int Column, int Row);
// A stored patch of the LAB chart (page 0..59, column and row 0..15), converted
// from its bytes; L 0, a 0, b 0 when no whole chart is loaded.
std::array<uint8_t, 3> StoredPatchBytes(int Page, int Column, int Row);

// The patch as the nearest-code search sees it: pages 0..59 of the chart in
// use; page 60 is the grey page (12 x 12 on the standard chart, 16 x 16 on the
// optimised one).
TLab ChartPatchLab(int Page, int Column, int Row);
// The patch a chart code names (code entry): pages 60 and 61 are the 16 x 16
// grey page on either chart; pages 0..59 are the optimised chart's stored
// patches or the standard chart's 12 x 12 rule.
TLab ChartCodeLab(int Page, int Column, int Row);

// ---- codes ----------------------------------------------------------------------------
enum TChartCodeStatus {
    ccEmpty,      // nothing entered: nothing happens
    ccOk,
    ccWrongValue, // page or letter out of range: "IDS_93"
    ccNoParse,    // text too short or a page part that is no integer: "IDS_97"
};
struct TChartCode {
    TChartCodeStatus Status = ccEmpty;
    TChartPatch Patch;
    // The message of the status ("" for ccEmpty and ccOk).
    const char* MessageId() const;
};
// Reads a code, case-insensitively and without the blanks around it: the page
// number (1..62), then the column letter and the row letter (A..P). On the
// standard chart the colour pages have 12 steps: letters beyond L give
// ccWrongValue there; the grey pages 61 and 62 take A to P on either chart.
TChartCode ParseChartCode(const std::string& Text, bool Optimized);
// "12CF" for page 11, column 2, row 5.
std::string ChartCode(int Page, int Column, int Row);
inline std::string ChartCode(const TChartPatch& P) { return ChartCode(P.Page, P.Column, P.Row); }

// ---- nearest patch -----------------------------------------------------------------
// The patch nearest to (L, a, b) by CIEDE2000 (kL = kC = kH = 1). Optimised:
// the 15,360 stored patches in storage order (the grey page is not searched);
// standard: page 0..60, then column 0..11, then row 0..11 (page 60 the 12 x 12
// grey page). With PrintableOnly, patches Printer cannot reproduce are skipped
// (no profile: none is skipped). The first of equal minima wins. None when no
// patch qualifies.
std::optional<TChartPatch> FindNearestChartPatch(long double L, long double A, long double B, bool PrintableOnly,
                                                 const colour::TCMProfile* Printer);
// The same through the data module's printer profile.
std::optional<TChartPatch> FindNearestChartPatch(long double L, long double A, long double B, bool PrintableOnly);

} // namespace colourtools
