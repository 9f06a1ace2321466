// The weave wizard's store ("Vexo-Yarn.ini") from hostile bytes: the densities
// read, checked, and when taken woven into the dobby fabric, whose tables must
// then hold the whole width.

#include "FuzzTempFile.h"
#include "data/DM.h"
#include "data/FabricModel.h"
#include "yarn/DobbyWF.h"
#include "yarn/MainF.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    yarn::ProductFolder = fuzztemp::Folder() + "/";
    fuzztemp::WriteInput("Vexo-Yarn.ini", data, size);
    long double warp = 0, weft = 0;
    yarn::ReadDefaultContexture(warp, weft);
    if (!std::isfinite(warp) || !std::isfinite(weft))
        std::abort();
    if (!yarn::CheckDobbyDensities(warp, weft).empty())
        return 0;
    static TDM dm;
    yarn::WriteDobbyWeave(yarn::DobbyWeave(size > 0 ? data[0] % 3 : 0), warp, weft);
    yarn::CompleteDobbyFabric(dm);
    if (TotalEnds < 1 || TotalEnds > MaxTableEntries || BodyEnds != TotalEnds || ReedNumber <= 0 ||
        !(WeftFinishedDensity > 0) || ShaftCount != ThreadingRepeat)
        std::abort();
    return 0;
}
