/*
 * Computes the weaving indices of the fabric model on demand from global tables. The weave matrix
 * gives the change counts behind the weave coefficients, and the warp and weft sequences, read
 * with the yarn records of the clamped colourway, give the harmonic medium counts. These feed
 * weavability, cover factor, saturation, sow-box and reed occupation. WarpWeaveCoef and
 * WeftWeaveCoef let the data module rebuild a non-Jacquard matrix first, and CountBodyEndsOfYarn
 * and GetReedOccupation rewrite BodyEnds. frxReport1UserFunction maps report-script names to these
 * functions and hands back finite values.
 */
#include "data/WeavingIndices.h"

#include "data/DM.h"
#include "data/FabricModel.h"
#include "data/Settings.h"
#include "data/YarnTables.h"

#include <algorithm>
#include <cmath>

#include <QString>
#include <QVariant>
#include <vector>

namespace data {

long double Round2(long double X)
{
    if (!std::isfinite(X))
        return 0;
    // nearbyint follows the current rounding mode, which is ties to even by default: 0.125 gives
    // 12.5, rounded to 12, so 0.12.
    return std::nearbyint(X * 100.0L) / 100.0L;
}

// Example: Nm 61 gives Ne 36.
long double NeFromNm(long double Nm) { return Nm * 36.0L / 61.0L; }

// About 9.295: √666.67 ≈ 25.82, times 0.36.
long double SaturationConstant() { return std::sqrt(2000.0L / 3.0L) * 0.36L; }

namespace {

// The data module's operations on the fabric model (any instance works on the
// same model; the program's own one when it exists).
TDM& Module()
{
    // Function-local static: built on first use when DM is null and kept for the rest of the
    // program.
    static TDM local;
    return DM ? *DM : local;
}

// A quotient that is 0 instead of infinite or NaN.
long double Quotient(long double a, long double b)
{
    // A b of exactly 0 gives 0 before any division; an overflowing or NaN quotient also gives 0.
    if (b == 0)
        return 0;
    const long double q = a / b;
    return std::isfinite(q) ? q : 0;
}

long double Finite(long double x) { return std::isfinite(x) ? x : 0; }

// 1 / √x, 0 for x <= 0.
long double InverseRoot(long double x) { return x > 0 ? 1.0L / std::sqrt(x) : 0; }

// Clamping keeps an out-of-range CurrentColourway on the first or last colourway instead of
// indexing outside the yarn tables.
int32_t Colourway() { return std::clamp(CurrentColourway, 0, YarnColorwayCount - 1); }

long double WarpNm(int32_t Yarn)
{
    // A yarn outside the slot range counts as Nm 0, which GetWarpMediumNm treats as an unknown
    // count.
    if (Yarn < 0 || Yarn >= YarnSlotCount)
        return 0;
    return WarpYarns[Colourway()][static_cast<size_t>(Yarn)].NmCount;
}

long double WeftNm(int32_t Yarn)
{
    if (Yarn < 0 || Yarn >= YarnSlotCount)
        return 0;
    return WeftYarns[Colourway()][static_cast<size_t>(Yarn)].NmCount;
}

// Bounded by the table size, so that k % repeat stays inside WarpSequence.
int32_t WarpRepeat() { return std::min(WarpSequenceLength, MaxTableEntries); }

uint8_t WeaveCell(int32_t Pick, int32_t End)
{
    // Out-of-range cells read as 0 and any non-zero cell as 1, so the change counts compare only 0
    // and 1.
    if (Pick < 0 || End < 0 || static_cast<size_t>(Pick) >= WeaveMatrix.size())
        return 0;
    const auto& row = WeaveMatrix[static_cast<size_t>(Pick)];
    return static_cast<size_t>(End) < row.size() ? (row[static_cast<size_t>(End)] != 0) : 0;
}

// Both clamp to 0..MaxTableEntries; a count of 0 makes the change loops empty and the coefficients
// 0.
int32_t Picks() { return std::clamp(PicksInRepeat, 0, MaxTableEntries); }
int32_t Ends() { return std::clamp(ThreadingRepeat, 0, MaxTableEntries); }

// The warp yarn of body end i (independent selvedges: the sequence starts
// with the body; else with the left selvedge).
int32_t BodyEndYarn(int64_t i)
{
    const int32_t repeat = WarpRepeat();
    if (repeat < 1)
        return -1;
    // With shared selvedges, the left selvedge takes the first entries of the sequence, so body
    // end i lies LeftSelvedgeEnds further on. Example: left 4, repeat 10, end 7 reads entry 11 %
    // 10 = 1.
    const int64_t k = SelvedgesIndependent ? i : i + std::max(LeftSelvedgeEnds, 0);
    return WarpSequence[static_cast<size_t>(k % repeat)];
}

// Negative when the selvedges exceed TotalEnds; loops bounded by BodyEnds then run zero times.
void SetBodyEnds() { BodyEnds = TotalEnds - LeftSelvedgeEnds - RightSelvedgeEnds; }

} // namespace

long double CountEndChanges(int32_t End)
{
    const int32_t p = Picks();
    int32_t changes = 0;
    // Pick 0 is compared with the last pick, because k + p - 1 wraps to p - 1. Example: a column
    // 1,0,0,1 over 4 picks changes at picks 1 and 3, giving 2.
    for (int32_t k = 0; k < p; ++k)
        if (WeaveCell(k, End) != WeaveCell((k + p - 1) % p, End))
            ++changes;
    return changes;
}

long double CountPickChanges(int32_t Pick)
{
    const int32_t e = Ends();
    int32_t changes = 0;
    for (int32_t k = 0; k < e; ++k)
        if (WeaveCell(Pick, k) != WeaveCell(Pick, (k + e - 1) % e))
            ++changes;
    return changes;
}

long double WarpWeaveCoef()
{
    // A Jacquard design keeps its current matrix; otherwise the data module rebuilds WeaveMatrix
    // before it is read.
    if (!IsJacquard)
        Module().BuildWeaveMatrix();
    long double most = 0;
    // Starts at end 1, so end 0 never contributes; the column of the example above alone would
    // give 2 / 4 = 0.5.
    for (int32_t e = 1; e < Ends(); ++e)
        most = std::max(most, CountEndChanges(e));
    return Quotient(most, Picks());
}

long double WeftWeaveCoef()
{
    if (!IsJacquard)
        Module().BuildWeaveMatrix();
    long double most = 0;
    for (int32_t p = 1; p < Picks(); ++p)
        most = std::max(most, CountPickChanges(p));
    return Quotient(most, Ends());
}

long double GetGlobalWeaveCoef()
{
    const long double warp = WarpWeaveCoef();
    const long double weft = WeftWeaveCoef();
    return warp > weft ? warp : weft;
}

long double CountBodyEndsOfYarn(int32_t Yarn)
{
    // BodyEnds is refreshed first, because the loop bound depends on it.
    SetBodyEnds();
    if (WarpRepeat() < 1)
        return 0;
    int64_t count = 0;
    for (int64_t k = 0; k < BodyEnds; ++k)
        if (BodyEndYarn(k) == Yarn)
            ++count;
    return static_cast<long double>(count);
}

long double CountSelvedgeEndsOfYarn(int32_t Yarn)
{
    const int32_t left = std::max(LeftSelvedgeEnds, 0);
    const int32_t right = std::max(RightSelvedgeEnds, 0);
    int64_t count = 0;
    if (SelvedgesIndependent) {
        // Independent selvedges have their own yarn lists, read only up to SelvedgeEntries even
        // when more selvedge ends are declared.
        for (int32_t k = 0; k < std::min(left, SelvedgeEntries); ++k)
            if (LeftSelvedgeYarns[static_cast<size_t>(k)] == Yarn)
                ++count;
        for (int32_t k = 0; k < std::min(right, SelvedgeEntries); ++k)
            if (RightSelvedgeYarns[static_cast<size_t>(k)] == Yarn)
                ++count;
        return static_cast<long double>(count);
    }
    const int32_t repeat = WarpRepeat();
    if (repeat < 1)
        return 0;
    // Shared selvedges: the left ones are the first entries of the warp sequence.
    for (int32_t k = 0; k < left; ++k)
        if (WarpSequence[static_cast<size_t>(k % repeat)] == Yarn)
            ++count;
    for (int32_t k = 0; k < right; ++k) {
        // The right selvedge ends are the last right ends of the full width. Example: TotalEnds
        // 105, right 3, repeat 10 gives entries 2, 3 and 4. A negative remainder, which occurs
        // when TotalEnds is below right, is folded back into range.
        int64_t i = (int64_t(TotalEnds) - right + k) % repeat;
        if (i < 0)
            i += repeat;
        if (WarpSequence[static_cast<size_t>(i)] == Yarn)
            ++count;
    }
    return static_cast<long double>(count);
}

long double CountPicksOfYarn(int32_t Yarn)
{
    // Counts picks over one repeat of the weft sequence only; GetWeftMediumNm divides by the same
    // length.
    const int32_t n = std::clamp(WeftSequenceLength, 0, MaxTableEntries);
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i)
        if (WeftSequence[static_cast<size_t>(i)] == Yarn)
            ++count;
    return count;
}

long double GetWarpMediumNm()
{
    // s sums ends over count for each yarn, and the result is TotalEnds / s. Example: 100 ends at
    // Nm 50 and 100 at Nm 25 give s = 2 + 4 = 6 and, with TotalEnds 200, 200 / 6 ≈ 33.33.
    long double s = 0;
    bool zeroCount = false;
    for (int32_t i = 0; i < std::clamp(WarpYarnCount, 0, UsedYarnSlots); ++i) {
        // Ends of this yarn over the whole width, body and selvedges together.
        const long double n = CountBodyEndsOfYarn(i) + CountSelvedgeEndsOfYarn(i);
        if (n == 0)
            continue;
        const long double nm = WarpNm(i);
        if (!(nm > 0))
            zeroCount = true;
        else
            s += n / nm;
    }
    // A counted yarn without a count leaves the medium count unknown: 0.
    return zeroCount ? 0 : Quotient(TotalEnds, s);
}

long double GetWeftMediumNm()
{
    long double s = 0;
    bool zeroCount = false;
    for (int32_t i = 0; i < std::clamp(WeftYarnCount, 0, UsedYarnSlots); ++i) {
        const long double m = CountPicksOfYarn(i);
        if (m == 0)
            continue;
        const long double nm = WeftNm(i);
        if (!(nm > 0))
            zeroCount = true;
        else
            s += m / nm;
    }
    // A weft yarn that has picks but no positive count makes the whole medium count 0, as on the
    // warp side.
    return zeroCount ? 0 : Quotient(WeftSequenceLength, s);
}

long double GetArticleWeavability()
{
    const long double warp = GetWarpMediumNm();
    const long double weft = GetWeftMediumNm();
    const long double coef = GetGlobalWeaveCoef();
    // An unknown side (0) halves the average instead of zeroing it; only 0 on both sides gives 0.
    const long double medium = (warp + weft) / 2;
    if (medium <= 0)
        return 0;
    // Ends per unit of reed width times the first weft density, divided by the medium count, times
    // the weave coefficient.
    return Round2(Quotient(Quotient(TotalEnds, ReedSpace) * WeftDensities[0], medium) * coef);
}

long double GetCoverFactor()
{
    const long double warpNe = NeFromNm(GetWarpMediumNm());
    const long double weftNe = NeFromNm(GetWeftMediumNm());
    // Densities become per-inch values through 2.54 and are divided by √Ne; a side with count 0
    // contributes 0 through InverseRoot.
    const long double a = Quotient(TotalEnds * 2.54L, ReedSpace) * InverseRoot(warpNe);
    const long double c = WeftDensities[0] * 2.54L * InverseRoot(weftNe);
    return Round2(Finite(a + c - a * c / 28.0L));
}

long double GetWarpSaturationIndex()
{
    const long double warp = InverseRoot(GetWarpMediumNm());
    // The weft term is weighted by the weft weave coefficient, while the warp term enters
    // unweighted.
    const long double weft = WeftWeaveCoef() * InverseRoot(GetWeftMediumNm());
    return Round2(Finite((warp + weft) * SaturationConstant() * Quotient(TotalEnds, ReedSpace)));
}

long double GetWeftSaturationIndex()
{
    const long double weft = InverseRoot(GetWeftMediumNm());
    const long double warp = WarpWeaveCoef() * InverseRoot(GetWarpMediumNm());
    // Mirrors the warp index: here the warp term carries the warp weave coefficient, and the first
    // weft density replaces ends per reed width.
    return Round2(Finite((weft + warp) * SaturationConstant() * WeftDensities[0]));
}

long double GetSaturationIndex()
{
    return Round2(Finite(GetWarpSaturationIndex() * GetWeftSaturationIndex() / 100.0L));
}

long double GetSowBoxOccupation()
{
    // An unknown warp count (0) gives 0 through InverseRoot.
    return Finite(1.35L * InverseRoot(GetWarpMediumNm()) * (TotalEnds / 1860.0L));
}

long double DentOccupation(int32_t End, int32_t EndsInDent, long double AirGap)
{
    // An air gap of exactly 1000 returns before any yarn is looked up.
    if (AirGap == 1000)
        return 10000000.0L;
    // End is read as a body end, and a negative one as end 0. An empty warp sequence gives yarn -1
    // and thus 0.
    const int32_t yarn = BodyEndYarn(std::max(End, 0));
    if (yarn < 0 || AirGap == 0)
        return 0;
    const long double root = InverseRoot(NeFromNm(WarpNm(yarn)));
    // Example: 2 ends per dent, Ne 36 (so 1/6) and AirGap 0.5 give 2 × 0.95 / 6 / 0.5 × 100 ≈
    // 63.33.
    return Finite(EndsInDent * 0.95L * root / AirGap * 100.0L);
}

long double GetReedOccupation(long double AirGap)
{
    SetBodyEnds();
    // The dent pattern repeats with the tables: their entries cover every dent
    // an end of the width can reach.
    const int32_t body = std::clamp(BodyEnds, 0, MaxTableEntries - 1);
    // The clamp above stays one below the table size, because DentMarkers[i + 1] is read for the
    // last end.
    if (body < 1)
        return 0;
    // Dent of each body end: the dents taken by the ends before it, empty
    // dents included, counted as CountReedDents counts them.
    const int32_t repeat = std::clamp(ThreadingRepeat, 1, MaxTableEntries);
    std::vector<int64_t> dent(static_cast<size_t>(body));
    int64_t d = 0;
    for (int32_t i = 0; i < body; ++i) {
        dent[static_cast<size_t>(i)] = d;
        // A change of marker between ends i and i + 1 starts a new dent, and the EmptyDents entry
        // of i's threading position adds skipped dents. With no empty dents, markers 0,0,1 put
        // ends 0 and 1 in dent 0 and end 2 in dent 1.
        if (DentMarkers[static_cast<size_t>(i + 1)] != DentMarkers[static_cast<size_t>(i)])
            ++d;
        d += EmptyDents[static_cast<size_t>(i % repeat)];
    }
    // Ends per dent. Dents are counted in order (empty dents only add to the
    // number), so equal dents are neighbours.
    std::vector<int32_t> endsInDent(static_cast<size_t>(body), 1);
    // Runs of equal dent numbers are grouped, and each end gets the size of its run.
    for (int32_t i = 0; i < body;) {
        int32_t j = i + 1;
        while (j < body && dent[static_cast<size_t>(j)] == dent[static_cast<size_t>(i)])
            ++j;
        for (int32_t k = i; k < j; ++k)
            endsInDent[static_cast<size_t>(k)] = j - i;
        i = j;
    }
    long double most = 0;
    for (int32_t i = 0; i < body; ++i)
        most = std::max(most, DentOccupation(i, endsInDent[static_cast<size_t>(i)], AirGap));
    return most;
}

QVariant frxReport1UserFunction(const QString& MethodName, const QVariantList& Params)
{
    // Names are compared upper-cased, so any letter case from the script matches.
    const QString name = MethodName.toUpper();
    // Every floating result passes through Finite once more, so the script never receives infinity
    // or NaN.
    auto real = [](long double v) { return QVariant(static_cast<double>(Finite(v))); };
    if (name == QLatin1String("GETARTICLEWEAVABILITY"))
        return real(GetArticleWeavability());
    if (name == QLatin1String("GETWARPSATURATIONINDEX"))
        return real(GetWarpSaturationIndex());
    if (name == QLatin1String("GETWEFTSATURATIONINDEX"))
        return real(GetWeftSaturationIndex());
    if (name == QLatin1String("GETGLOBALWEAVECOEF"))
        return real(GetGlobalWeaveCoef());
    if (name == QLatin1String("GETWARPMEDIUMNM"))
        return real(GetWarpMediumNm());
    if (name == QLatin1String("GETWEFTMEDIUMNM"))
        return real(GetWeftMediumNm());
    if (name == QLatin1String("GETCOVERFACTOR"))
        return real(GetCoverFactor());
    if (name == QLatin1String("GETSATURATIONINDEX"))
        return real(GetSaturationIndex());
    if (name == QLatin1String("GETSOWBOXOCCUPATION"))
        return real(GetSowBoxOccupation());
    if (name == QLatin1String("GETREEDOCCUPATION")) {
        bool ok = false;
        // A missing or non-numeric parameter gives an air gap of 0, and therefore an occupation of
        // 0.
        const double gap = Params.isEmpty() ? 0 : Params.front().toDouble(&ok);
        return real(GetReedOccupation(ok ? gap : 0));
    }
    if (name == QLatin1String("GETMEDIUMDENTING"))
        return QVariant(static_cast<int>(Module().GetMediumDenting(true)));
    return {};
}

} // namespace data
