// The gamut viewer's solid: one build of the 5,832 grid colours through the
// shipped printer profile (RGB to L*a*b*, placed in the scene, coloured, with
// the normals of the 3,468 triangles), first with the triangles laid and then
// as an opacity change rebuilds it; beside LittleCMS converting the same 5,832
// sRGB colours to L*a*b* with one cmsDoTransform.

#include "colour/CMProfile.h"
#include "colourtools/GamutMesh.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace colourtools;

namespace {

struct Fixture {
    std::unique_ptr<colour::TCMProfile> printer;
    std::vector<uint8_t> grid; // the grid's RGB triplets, R outermost
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab = nullptr;

    Fixture()
    {
        const std::string system = std::string(VEXO_BINARY_DIR) + "/system/";
        printer = colour::TCMProfile::OpenProfileFile(system + "OldPrinter.cmp");
        if (!printer)
            throw std::runtime_error("the shipped profiles are not made in " + system);
        printer->SelectConverters();
        toLab = cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_FLT, INTENT_RELATIVE_COLORIMETRIC, 0);
        for (int r = 0; r < GamutSteps; ++r)
            for (int g = 0; g < GamutSteps; ++g)
                for (int b = 0; b < GamutSteps; ++b)
                    grid.insert(grid.end(), {uint8_t(r * GamutStepValue), uint8_t(g * GamutStepValue),
                                             uint8_t(b * GamutStepValue)});
    }
    ~Fixture()
    {
        cmsDeleteTransform(toLab);
        cmsCloseProfile(lab);
        cmsCloseProfile(srgb);
    }
};

Fixture& F()
{
    static Fixture f;
    return f;
}

// The first build: the triangles are laid as well.
void BM_BuildGamutMeshFirst(benchmark::State& state)
{
    Fixture& f = F();
    for (auto _ : state) {
        TGamutMesh mesh;
        BuildGamutMesh(f.printer.get(), mesh, 1.0f);
        benchmark::DoNotOptimize(mesh.Vertices.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * GamutVertexCount);
}

// A rebuild, as an opacity slider moves.
void BM_BuildGamutMeshRebuild(benchmark::State& state)
{
    Fixture& f = F();
    TGamutMesh mesh;
    BuildGamutMesh(f.printer.get(), mesh, 1.0f);
    int step = 0;
    for (auto _ : state) {
        BuildGamutMesh(f.printer.get(), mesh, float(step++ % 26) * 0.04f);
        benchmark::DoNotOptimize(mesh.Vertices.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * GamutVertexCount);
}

void BM_LittleCMSGridToLab(benchmark::State& state)
{
    Fixture& f = F();
    std::vector<cmsCIELab> out(static_cast<size_t>(GamutVertexCount));
    for (auto _ : state) {
        cmsDoTransform(f.toLab, f.grid.data(), out.data(), cmsUInt32Number(GamutVertexCount));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * GamutVertexCount);
}

} // namespace

BENCHMARK(BM_BuildGamutMeshFirst);
BENCHMARK(BM_BuildGamutMeshRebuild);
BENCHMARK(BM_LittleCMSGridToLab);
