#pragma once
// Yarn geometry of a simulation: the diameter of every yarn in use, the
// thinnest and thickest of them, every yarn picture scaled to the pixel size
// the simulation works at, and the room each end or pick takes inside its dent
// or insertion.
//
// The routines work on the yarn slots in use (WarpYarnCount, WeftYarnCount) of
// the current colourways of the yarn tables. GUI thread only; the scaled
// pictures are read by the layer workers afterwards.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "data/YarnTables.h"

namespace simulation {

using data::TDibImage;

// ---- scaled pictures ---------------------------------------------------------------
// One entry per yarn slot: body pictures and, for split yarns, the margins, at
// simulation scale. Freed by FreeScaledYarnPictures, which the yarn tables'
// FreeYarnPictures calls through data::FreeSimulationYarnPictures.
using TScaledPictures = std::array<std::unique_ptr<TDibImage>, data::UsedYarnSlots>;
extern TScaledPictures ScaledWeftPictures;
extern TScaledPictures ScaledWarpPictures;
extern TScaledPictures ScaledWeftTops;
extern TScaledPictures ScaledWeftBottoms;
extern TScaledPictures ScaledWarpTops;
extern TScaledPictures ScaledWarpBottoms;

void FreeScaledYarnPictures();
// Installs FreeScaledYarnPictures as data::FreeSimulationYarnPictures (also
// done when the program loads this unit).
void InstallScaledPictureHook();

// ---- geometry records of the layout -------------------------------------------------
// Per end (and per pick): the pixels the yarn takes across its length, the
// spare pixels after it inside its group, the group (dent or insertion) it
// belongs to, the yarns in that group and, on the group's last member, the
// pixels the group leaves over.
struct TYarnGeometry {
    int32_t Size = 0;
    int32_t Gap = 0;   // spare after the yarn; for an end the reed wire deducted
    int32_t Gap2 = 0;  // ends only: the wire not deducted
    int32_t Group = 0;
    int32_t Scale = 1;
    float Spare = 0;
};
static_assert(sizeof(TYarnGeometry) == 24);

// The members of one dent or insertion.
struct TParamDent {
    std::vector<int32_t> Members;
};

extern std::vector<TYarnGeometry> PickGeometry; // FirstPick + 50,000 entries during a call
extern std::vector<TYarnGeometry> EndGeometry;  // FirstEnd + 50,000
extern std::vector<TParamDent> InsertionGroups; // the picks of each insertion
extern std::vector<TParamDent> DentEnds;        // the ends of each dent

// ---- diameters -------------------------------------------------------------------------
// sqrt(830 / Nm) / material factor, in millimetres; 0 when the yarn has no
// diameter (a count or factor of 0 or below, or not finite).
double YarnDiameter(long double NmCount, long double MaterialFactor);

// Computes Diameter of every weft and then every warp yarn in use and returns
// the slot of the thinnest (0..15 warp, 16 + slot weft; ties keep the earlier
// slot, warp before weft). A yarn without diameter gives -1, with its slot in
// MissingSlot: nothing can be scaled from it.
int32_t ComputeYarnDiameters(int32_t* MissingSlot = nullptr);
// Slot of the thickest yarn in use (same numbering and tie rule); -1 when no
// yarn is in use.
int32_t FindThickestYarn();
// The yarn record of a slot numbered as above.
data::TParamYarnImage& YarnOfSlot(int32_t Slot);

// ---- scaling ------------------------------------------------------------------------------
// Every size below is at least 1 pixel. Each returns false when a picture in
// use cannot be scaled (no 32-bit picture, or no memory for the result); the
// entries made so far stay until FreeScaledYarnPictures.
//
// Body pictures so that the thinnest yarn (ThinnestDiameter) is Pixels thick,
// nearest-pixel.
bool ScaleYarnPicturesToPixels(int32_t Pixels);
// The margins of split yarns at the same scale, nearest-pixel.
bool ScaleYarnMarginsToPixels(int32_t Pixels);
// Body pictures at SimulationResolution: nearest-pixel for split yarns and
// targets under 4 pixels either way, Lanczos otherwise.
bool ScaleYarnPicturesToResolution();
bool ScaleYarnMarginsToResolution();

// A new 32-bit picture of Width × Height holding Source stretched
// nearest-pixel; nullptr when Source is no 32-bit picture or no memory.
std::unique_ptr<TDibImage> StretchNearest(TDibImage& Source, int32_t Width, int32_t Height);

// ---- room inside a dent or an insertion -----------------------------------------------------
// Record.Scale must be set (values below 1 count as 1).
// An end of width Size in a dent of Dent pixels whose ends total Total pixels,
// Separator pixels going to the reed wire.
void SetEndGeometry(TYarnGeometry& Record, int32_t Size, int32_t Total, int32_t Separator, int32_t Dent);
// A pick of thickness Size in an insertion of Height pixels whose picks total Total.
void SetPickGeometry(TYarnGeometry& Record, int32_t Size, int32_t Total, int32_t Height);
// On the last member of its group, Spare := Available − the sum of Size + Gap
// of the group's members; 0 on the others. A member of an insertion that does
// not exist shows IDS_1093 (once until ResetGroupSpareWarning); in a dent it is
// skipped silently.
void SetGroupSpare(int32_t Index, int32_t Available, bool IsEnd);
void ResetGroupSpareWarning();

} // namespace simulation
