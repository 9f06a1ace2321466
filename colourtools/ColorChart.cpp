/*
 * Turns chart positions into Lab colours and back: Lab converts to and from three bytes, patches
 * of either chart kind are computed or read from the loaded LAB chart, chart codes are parsed and
 * written, and the nearest patch to a colour is found by CIEDE2000. ChartIsOptimized selects the
 * kind on each call from the settings flag and from whether a whole LAB chart is loaded, so a
 * later load or settings change takes effect on the next call. The patch functions and the nearest
 * search use the same selection, so a found patch's code names the same colour it was matched
 * with.
 */
#include "colourtools/ColorChart.h"

#include "colour/CMProfile.h"
#include "data/DataModule.h"
#include "data/LabChart.h"
#include "data/Settings.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace colourtools {

namespace {

uint8_t ClampedByte(long double X)
{
    // NaN becomes 0 like any value below the range.
    if (!(X > 0))
        return 0;
    if (X >= 255)
        return 255;
    // llrint rounds in the current rounding mode; under the default, L 50 gives 127.5 and then
    // 128.
    return uint8_t(std::llrint(X));
}

// The radian factor of the chart's hues (the printed charts were made with it).
constexpr long double HueRadians = 6.28318530718L / 360;

// Adds 0.5 and truncates toward zero: 92.3 gives 92, but -2.7 gives -2.
long double TruncHalfUp(long double X) { return std::trunc(X + 0.5L); }

// A chart loaded only in part counts as no chart: stored patches and the optimised search both
// read from it directly.
bool WholeChart() { return int64_t(data::LabChart.size()) >= data::LabChartSize; }

} // namespace

std::array<uint8_t, 3> LabToBytes(long double L, long double A, long double B)
{
    return {ClampedByte(L * 2.55L), ClampedByte(A + 128), ClampedByte(B + 128)};
}

TLab BytesToLab(uint8_t L8, uint8_t A8, uint8_t B8)
{
    return {L8 / 2.55L, static_cast<long double>(A8) - 128, static_cast<long double>(B8) - 128};
}

TLab ThroughBytes(const TLab& Lab) { return BytesToLab(LabToBytes(Lab.L, Lab.A, Lab.B)); }

bool ChartIsOptimized() { return data::ChartOptimized && WholeChart(); }

TLab StandardPatchLab(long double HueDegrees, int N, int Column, int Row)
{
    const long double h = HueDegrees * HueRadians;
    // Chroma rises linearly by column and reaches 127 at the last one: N 12, column 11 gives 127.
    const long double C = (Column + 1) * 127.0L / N;
    // Lightness falls by row and never reaches 0 or 100: N 12, row 0 gives 92.3, which becomes 92.
    return {TruncHalfUp((N - Row) * 100.0L / (N + 1)), TruncHalfUp(std::cos(h) * C), TruncHalfUp(std::sin(h) * C)};
}

TLab GreyPatchLab(int N, int Column, int Row)
{
    // N 16: column 0, row 0 gives 255 x 100 / 255 = 100; column 15, row 15 gives 0.
    return {TruncHalfUp(static_cast<long double>(N * (N - Row) - Column - 1) * 100 / (N * N - 1)), 0, 0};
}

std::array<uint8_t, 3> StoredPatchBytes(int Page, int Column, int Row)
{
    // Any position outside the stored chart gives the bytes of L 0, a 0, b 0.
    if (!WholeChart() || Page < 0 || Page >= ChartColorPages || Column < 0 || Column >= OptimizedChartSide ||
        Row < 0 || Row >= OptimizedChartSide)
        return {0, 128, 128};
    const size_t at = size_t(data::LabChartOffset(Page, Row, Column));
    return {data::LabChart[at], data::LabChart[at + 1], data::LabChart[at + 2]};
}

TLab ChartPatchLab(int Page, int Column, int Row)
{
    if (ChartIsOptimized()) {
        if (Page >= ChartColorPages)
            return GreyPatchLab(OptimizedChartSide, Column, Row);
        return BytesToLab(StoredPatchBytes(Page, Column, Row));
    }
    if (Page >= ChartColorPages)
        return GreyPatchLab(StandardChartSide, Column, Row);
    return StandardPatchLab(Page * 6.0L, StandardChartSide, Column, Row);
}

TLab ChartCodeLab(int Page, int Column, int Row)
{
    // Unlike ChartPatchLab, code entry reads grey pages as 16 x 16 on both charts, since
    // ParseChartCode accepts A to P on them.
    if (Page >= ChartColorPages)
        return GreyPatchLab(OptimizedChartSide, Column, Row);
    if (ChartIsOptimized())
        return BytesToLab(StoredPatchBytes(Page, Column, Row));
    return StandardPatchLab(Page * 6.0L, StandardChartSide, Column, Row);
}

const char* TChartCode::MessageId() const
{
    switch (Status) {
    case ccWrongValue:
        return "IDS_93";
    case ccNoParse:
        return "IDS_97";
    default:
        return "";
    }
}

TChartCode ParseChartCode(const std::string& Text, bool Optimized)
{
    TChartCode code;
    size_t first = 0, last = Text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(Text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(Text[last - 1])))
        --last;
    if (first == last)
        return code;
    std::string text = Text.substr(first, last - first);
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (text.size() < 3) {
        code.Status = ccNoParse;
        return code;
    }
    // The page part: an optional sign and decimal digits, nothing else.
    const std::string pagePart = text.substr(0, text.size() - 2);
    size_t i = (pagePart[0] == '+' || pagePart[0] == '-') ? 1 : 0;
    if (i == pagePart.size()) {
        code.Status = ccNoParse;
        return code;
    }
    long long number = 0;
    for (; i < pagePart.size(); ++i) {
        const char c = pagePart[i];
        if (c < '0' || c > '9') {
            code.Status = ccNoParse;
            return code;
        }
        // Held at 1,000,000 so that long digit runs cannot overflow; any such value falls outside
        // the page range below.
        number = std::min<long long>(number * 10 + (c - '0'), 1000000);
    }
    if (pagePart[0] == '-')
        number = -number;
    // "12CF": page part "12", page 11, column C = 2, row F = 5. "0AA" gives page -1, and so
    // ccWrongValue.
    const long long page = number - 1;
    if (page > 61 || page < 0) {
        code.Status = ccWrongValue;
        return code;
    }
    auto letter = [](char c) {
        const char* at = std::find(CodeLetters, CodeLetters + 16, c);
        return at == CodeLetters + 16 ? -1 : int(at - CodeLetters);
    };
    const int column = letter(text[text.size() - 2]);
    const int row = letter(text[text.size() - 1]);
    // The standard chart's colour pages have 12 steps each way.
    const int steps = (Optimized || page >= ChartColorPages) ? OptimizedChartSide : StandardChartSide;
    if (column < 0 || row < 0 || column >= steps || row >= steps) {
        code.Status = ccWrongValue;
        return code;
    }
    code.Status = ccOk;
    code.Patch = {int(page), column, row};
    return code;
}

std::string ChartCode(int Page, int Column, int Row)
{
    std::string code = std::to_string(Page + 1);
    // Positions outside 0 to 15 show as '?' and are not clamped.
    code += (Column >= 0 && Column < 16) ? CodeLetters[Column] : '?';
    code += (Row >= 0 && Row < 16) ? CodeLetters[Row] : '?';
    return code;
}

std::optional<TChartPatch> FindNearestChartPatch(long double L, long double A, long double B, bool PrintableOnly,
                                                 const colour::TCMProfile* Printer)
{
    const bool testPrintable = PrintableOnly && Printer;
    // With a strict comparison below, the first patch with the smallest distance is kept.
    double best = 9999999;
    std::optional<TChartPatch> found;
    if (ChartIsOptimized()) {
        const int count = ChartColorPages * 256;
        for (int i = 0; i < count; ++i) {
            const uint8_t* p = data::LabChart.data() + size_t(i) * 3;
            if (testPrintable && !Printer->IsReproducibleBytes(p[0], p[1], p[2]))
                continue;
            const TLab lab = BytesToLab(p[0], p[1], p[2]);
            const double dE = colour::TCMProfile::DeltaE2000(double(lab.L), double(lab.A), double(lab.B), double(L),
                                                             double(A), double(B), 1, 1, 1);
            if (dE < best) {
                best = dE;
                // Storage order is column fastest, 16 per row and 256 per page: i = 300 is page 1,
                // column 12, row 2.
                found = TChartPatch{i / 256, i % 16, (i % 256) / 16};
            }
        }
        return found;
    }
    // The bound includes page 60, so the 12 x 12 grey page is searched here, unlike on the
    // optimised chart.
    for (int page = 0; page <= ChartColorPages; ++page)
        for (int column = 0; column < StandardChartSide; ++column)
            for (int row = 0; row < StandardChartSide; ++row) {
                const TLab lab = ChartPatchLab(page, column, row);
                if (testPrintable && !Printer->IsReproducible(float(lab.L), float(lab.A), float(lab.B)))
                    continue;
                const double dE = colour::TCMProfile::DeltaE2000(double(lab.L), double(lab.A), double(lab.B),
                                                                 double(L), double(A), double(B), 1, 1, 1);
                if (dE < best) {
                    best = dE;
                    found = TChartPatch{page, column, row};
                }
            }
    return found;
}

std::optional<TChartPatch> FindNearestChartPatch(long double L, long double A, long double B, bool PrintableOnly)
{
    return FindNearestChartPatch(L, A, B, PrintableOnly, data::PrinterProfile);
}

} // namespace colourtools
