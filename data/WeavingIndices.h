#pragma once
// Weaving indices of the fabric model for report scripts: weave coefficients,
// medium counts, weavability, cover factor, saturation, sow-box and reed
// occupation and the medium denting, computed in extended precision from the
// fabric model and the yarn records of CurrentColourway; nothing is cached.
//
// A formula that would divide by zero (a yarn count of 0, no counted yarn, a
// reed width or an air gap of 0) gives 0: an index is never infinite or NaN.

#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>

namespace data {

// x × 100 rounded to the nearest integer (ties to even), divided by 100.
long double Round2(long double X);

// Cotton count from metric count: Nm × 36 / 61.
long double NeFromNm(long double Nm);

// The saturation constant √(2000 / 3) × 0.36.
long double SaturationConstant();

// Picks whose cell at End differs from the previous pick's, cyclically.
long double CountEndChanges(int32_t End);
// Ends along Pick whose cell differs from the previous end's, cyclically.
long double CountPickChanges(int32_t Pick);
// Largest end (pick) changes over the repeat, the first end (pick) not
// examined, divided by the picks (ends); a dobby weave is rebuilt first.
long double WarpWeaveCoef();
long double WeftWeaveCoef();
// The larger of the two.
long double GetGlobalWeaveCoef();
// Sets BodyEnds and counts the body ends of warp yarn Yarn.
long double CountBodyEndsOfYarn(int32_t Yarn);
long double CountSelvedgeEndsOfYarn(int32_t Yarn);
long double CountPicksOfYarn(int32_t Yarn);
// Harmonic means of the yarn counts (Nm) weighted by ends, by picks.
long double GetWarpMediumNm();
long double GetWeftMediumNm();
long double GetArticleWeavability();
// Peirce's cover factor.
long double GetCoverFactor();
long double GetWarpSaturationIndex();
long double GetWeftSaturationIndex();
long double GetSaturationIndex();
long double GetSowBoxOccupation();
// The fullest dent of the body in percent; 10,000,000 for an air gap of
// exactly 1000; 0 without body ends. Sets BodyEnds.
long double GetReedOccupation(long double AirGap);
long double DentOccupation(int32_t End, int32_t EndsInDent, long double AirGap);

// The weaving functions of report scripts: MethodName upper-cased (as the
// report engine passes it); an unknown name gives an empty (invalid) variant,
// "GetMediumDenting" an integer, the others a floating-point value.
QVariant frxReport1UserFunction(const QString& MethodName, const QVariantList& Params);

// The eleven script functions in the order they are registered: declaration,
// description.
struct TWeavingFunction {
    const char* Declaration;
    const char* Description;
};
inline constexpr const char* WeavingFunctionsCategory = "Weaving Functions";
inline constexpr TWeavingFunction WeavingFunctions[] = {
    {"function GetArticleWeavability: Extended", "Return Fabric Weavability"},
    {"function GetWarpSaturationIndex: Extended", "Return Fabric Weavability"},
    {"function GetWeftSaturationIndex: Extended", "Return Fabric Weavability"},
    {"function GetGlobalWeaveCoef: Extended", "Return Fabric Weavability"},
    {"function GetWarpMediumNm: extended", "Return Fabric Weavability"},
    {"function GetWeftMediumNm: extended", "Return Fabric Weavability"},
    {"function GetCoverFactor: Extended", "Return Fabric Weavability"},
    {"function GetSaturationIndex: Extended", "Return Fabric Weavability"},
    {"function GetSowBoxOccupation: extended", "Return Fabric Weavability"},
    {"function GetReedOccupation(AirGap:extended): extended", "Return Fabric Weavability"},
    {"function GetMediumDenting:extended", "Return number of ends per dent"},
};

} // namespace data
