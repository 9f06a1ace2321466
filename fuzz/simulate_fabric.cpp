// Feeds arbitrary bytes to the fabric file reader, then renders the fabric it
// leaves as the yarn-file picture (123 x 123 at 100 dpi) with whatever the
// file switches on. Yarn look-ups find nothing, so every yarn in use gets a
// small picture here (and a count where the file gives none); everything else
// comes from the file.
// Outputs above two megapixels are refused through the memory hook, so that a
// run stays short; every message box answers at once.

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "colour/CMProfile.h"
#include "colour/TripletInterp.h"
#include "tests/IdentityGrid.h"
#include "data/DM.h"
#include "data/DataModule.h"
#include "data/EffectSettings.h"
#include "data/FabricFile.h"
#include "data/FabricModel.h"
#include "data/Settings.h"
#include "data/YarnTables.h"
#include "imaging/Dib.h"
#include "platform/Dialogs.h"
#include "platform/PasRandom.h"
#include "simulation/SimulationBuffer.h"
#include "simulation/SimulationGlobals.h"
#include "simulation/SimulationOutputs.h"
#include "simulation/YarnGeometry.h"

namespace {

class TQuietDialogs : public platform::TScriptedDialogs {
public:
    int MessageBox(const std::string&, const std::string&, platform::TMsgKind, platform::TMsgButtons) override
    {
        return 1;
    }
    void SetCursor(int) override {}
};

constexpr int64_t MaxOutputPixels = 2'000'000;

std::unique_ptr<imaging::TDibImage> YarnPicture(uint32_t Seed)
{
    auto p = data::NewYarnPicture();
    if (!imaging::NewDib32(p.get(), 40, 12))
        return p;
    for (int32_t y = 0; y < 12; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(p->ScanLine(y));
        for (int32_t x = 0; x < 40; ++x) {
            Seed = Seed * 1103515245u + 12345u;
            // Opaque inside, a transparent pixel now and then at the edges.
            const bool edge = y == 0 || y == 11;
            row[x] = (Seed >> 8 & 0xFFFFFFu) | (edge && (Seed & 1) ? 0u : 0xFF000000u);
        }
    }
    return p;
}

// A display profile of a 2 x 2 x 2 grid (Lab bytes straight to RGB).
colour::TCMProfile* DisplayGrid()
{
    static std::unique_ptr<colour::TCMProfile> p = testsupport::IdentityDisplayProfile();
    return p.get();
}

// Every yarn record of both tables back to empty.
void ClearYarns()
{
    for (data::TYarnTable* table : {&data::WarpYarns, &data::WeftYarns})
        for (int c = 0; c < data::YarnColorwayCount; ++c)
            if (auto* row = table->Existing(c))
                for (auto& yarn : *row)
                    yarn = data::TParamYarnImage{};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TQuietDialogs dialogs;
    static TDM dm;
    static const bool installed = [] {
        simulation::InstallSimulationOutputs();
        return true;
    }();
    (void)installed;
    platform::SetDialogs(&dialogs);
    DM = &dm;

    data::ResetSettings();
    data::DataFolder = "/nonexistent-vexo-fuzz/datas";
    data::YarnFolderName = "Fils";
    data::TempFolder.clear();
    data::UseFileMapping = false;
    data::ThreadCount = 2;
    data::DisplayProfile = DisplayGrid();
    dm.SetDefaultFabric();
    ::DefaultEffectSettings();
    ClearYarns();
    platform::RandSeed = 1;

    data::LoadFabricBytes("/nonexistent-vexo-fuzz/fuzz.kvf", std::vector<uint8_t>(data, data + size));

    // Pictures for the yarns in use, as the yarn look-up would have given.
    uint32_t seed = 7;
    auto give = [&](data::TYarnTable& Table, int32_t Colourway, int32_t Count) {
        if (Colourway < 0 || Colourway >= data::YarnColorwayCount)
            return;
        for (int32_t k = 0; k < std::min(Count, data::UsedYarnSlots); ++k) {
            data::TParamYarnImage& y = Table[static_cast<size_t>(Colourway)][static_cast<size_t>(k)];
            if (!y.Picture || !y.Picture->HasImage())
                y.Picture = YarnPicture(seed += 977);
            if (!(y.NmCount > 0))
                y.NmCount = 40;
            if (!(y.MaterialFactor > 0))
                y.MaterialFactor = 13;
            if (y.Split) {
                if (!y.TopPicture)
                    y.TopPicture = YarnPicture(seed += 31);
                if (!y.BottomPicture)
                    y.BottomPicture = YarnPicture(seed += 57);
            }
        }
    };
    give(data::WarpYarns, CurrentWarpColourway, WarpYarnCount);
    give(data::WeftYarns, CurrentWeftColourway, WeftYarnCount);

    auto& memory = simulation::SimulationMemoryHooks();
    memory.SizeBitmap = [](imaging::TBitmap32& Bitmap, int32_t Width, int32_t Height) {
        if (simulation::OutputWidth * simulation::OutputHeight > MaxOutputPixels)
            return false;
        return Bitmap.SetSize(Width, Height) && !Bitmap.Empty();
    };

    simulation::SimulationFailed = false;
    simulation::SimulationTarget = 6;
    simulation::SimulationResolution = 100;
    try {
        dm.SimulateFabric(10, true, 0, 0, 0, 0, false);
    } catch (const std::exception&) {
        // A band that raises reaches the caller; the yarn-file writer catches it.
    }
    simulation::FabricThumbnail.reset();
    simulation::FreeScaledYarnPictures();
    ClearYarns();
    return 0;
}
