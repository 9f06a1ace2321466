// Whole-image Lab to RGB conversion through a complete table against LittleCMS
// (cmsDoTransform, 8-bit Lab to 8-bit RGB), on one thread and on all cores, on
// the same 4096 x 4096 picture of packed 32-bit Lab pixels, coherent (smooth
// gradients, as simulated fabrics are) and random. A plain read-and-write pass
// over the same memory gives the memory speed for comparison. The crossing
// point: pictures of 32 K to 4 M pixels on one thread and on every core with
// no minimum share, against the default minimum share per worker.

#include "colour/CMProfile.h"
#include "platform/PasRandom.h"
#include "platform/Tick.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace colour;

namespace {

constexpr int64_t kSide = 4096;
constexpr int64_t kPixels = kSide * kSide;
// L, a, b and a fourth byte carried through; the device side B, G, R and the byte.
constexpr cmsUInt32Number kLabA8 = COLORSPACE_SH(PT_Lab) | CHANNELS_SH(3) | BYTES_SH(1) | EXTRA_SH(1);

struct Fixture {
    TCMProfile profile;
    std::vector<uint32_t> coherent, random;
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();

    Fixture()
    {
        cmsHTRANSFORM tr = NewTransform();
        std::vector<uint8_t> in(size_t(CMProfileLUTEntries) * 3);
        for (int64_t i = 0; i < CMProfileLUTEntries; ++i) {
            in[size_t(i) * 3] = uint8_t(i >> 16);
            in[size_t(i) * 3 + 1] = uint8_t(i >> 8);
            in[size_t(i) * 3 + 2] = uint8_t(i);
        }
        cmsHTRANSFORM tr3 = cmsCreateTransform(lab, TYPE_Lab_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
        profile.DeviceKind = 1;
        profile.LabToRGBIsTable = true;
        profile.LabToRGBLUTData.Allocate();
        cmsDoTransform(tr3, in.data(), profile.LabToRGBLUTData.Data(), cmsUInt32Number(CMProfileLUTEntries));
        cmsDeleteTransform(tr3);
        cmsDeleteTransform(tr);
        profile.SelectConverters();

        coherent.resize(size_t(kPixels));
        random.resize(size_t(kPixels));
        platform::RandSeed = 2024;
        for (int64_t y = 0; y < kSide; ++y)
            for (int64_t x = 0; x < kSide; ++x) {
                const uint32_t L = uint32_t(40 + (x * 160) / kSide), a = uint32_t(90 + (y * 80) / kSide),
                               b = uint32_t(100 + ((x + y) * 40) / (2 * kSide));
                coherent[size_t(y * kSide + x)] = L | a << 8 | b << 16 | 0xFF000000u;
            }
        for (auto& v : random)
            v = uint32_t(platform::Random(0x10000)) | uint32_t(platform::Random(0x10000)) << 16;
    }
    cmsHTRANSFORM NewTransform() const
    {
        return cmsCreateTransform(lab, kLabA8, srgb, TYPE_BGRA_8, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_COPY_ALPHA);
    }
};

Fixture& F()
{
    static Fixture f;
    return f;
}

const std::vector<uint32_t>& Source(int kind) { return kind == 0 ? F().coherent : F().random; }
int Threads(int all) { return all ? platform::ProcessorCount() : 1; }

void Label(benchmark::State& state)
{
    state.SetLabel(std::string(state.range(0) == 0 ? "coherent" : "random") + ", " +
                   std::to_string(Threads(int(state.range(1)))) + " thread(s)");
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
    state.SetBytesProcessed(int64_t(state.iterations()) * kPixels * 8); // read and write
}

void BM_TableConvertImageLab2RGB(benchmark::State& state)
{
    const auto& src = Source(int(state.range(0)));
    std::vector<uint32_t> img(src.size());
    const int32_t saved = ConversionThreadCount;
    ConversionThreadCount = Threads(int(state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(img.data(), src.data(), src.size() * 4);
        state.ResumeTiming();
        TCMProfile::ConvertImageLab2RGB(img.data(), kSide, kSide, &F().profile);
        benchmark::DoNotOptimize(img.data());
    }
    ConversionThreadCount = saved;
    Label(state);
}

void BM_LittleCMSDoTransform(benchmark::State& state)
{
    const auto& src = Source(int(state.range(0)));
    std::vector<uint32_t> out(src.size());
    const int n = Threads(int(state.range(1)));
    std::vector<cmsHTRANSFORM> tr(static_cast<size_t>(n));
    for (auto& t : tr)
        t = F().NewTransform();
    for (auto _ : state) {
        const int64_t share = kPixels / n;
        std::vector<std::thread> workers;
        for (int i = 0; i < n; ++i) {
            const int64_t first = i * share, count = i == n - 1 ? kPixels - first : share;
            auto run = [&, i, first, count] {
                cmsDoTransform(tr[size_t(i)], src.data() + first, out.data() + first, cmsUInt32Number(count));
            };
            if (n == 1)
                run();
            else
                workers.emplace_back(run);
        }
        for (auto& w : workers)
            w.join();
        benchmark::DoNotOptimize(out.data());
    }
    for (auto& t : tr)
        cmsDeleteTransform(t);
    Label(state);
}

// Memory speed: every pixel read and written once, nothing else.
void BM_MemoryPass(benchmark::State& state)
{
    std::vector<uint32_t> img(Source(0));
    const int n = Threads(int(state.range(1)));
    for (auto _ : state) {
        const int64_t share = kPixels / n;
        std::vector<std::thread> workers;
        for (int i = 0; i < n; ++i) {
            const int64_t first = i * share, count = i == n - 1 ? kPixels - first : share;
            auto run = [&img, first, count] {
                uint32_t* p = img.data() + first;
                for (int64_t k = 0; k < count; ++k)
                    p[k] ^= 0x00010101u;
            };
            if (n == 1)
                run();
            else
                workers.emplace_back(run);
        }
        for (auto& w : workers)
            w.join();
        benchmark::DoNotOptimize(img.data());
    }
    Label(state);
}

// Size where workers start to pay: range(0) pixels, range(1) 0 one thread,
// 1 every core with no minimum share, 2 every core with the default share.
void BM_ConvertImageCrossing(benchmark::State& state)
{
    const int64_t n = state.range(0);
    const auto& src = Source(0);
    std::vector<uint32_t> img(src.begin(), src.begin() + n);
    const int mode = int(state.range(1));
    const int32_t threads = mode == 0 ? 1 : platform::ProcessorCount();
    const int64_t share = mode == 2 ? TCMProfile::ConversionMinShare : 1;
    for (auto _ : state) {
        TCMProfile::ConvertImageLab2RGBThreads(img.data(), n, 1, &F().profile, threads, share);
        benchmark::DoNotOptimize(img.data());
    }
    state.SetLabel(std::to_string(n / 1024) + " K pixels, " +
                   (mode == 0 ? std::string("1 thread") : std::to_string(threads) + " threads") +
                   (mode == 2 ? ", default share" : mode == 1 ? ", no minimum share" : ""));
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

} // namespace

BENCHMARK(BM_ConvertImageCrossing)
    ->ArgsProduct({{32 << 10, 64 << 10, 128 << 10, 256 << 10, 512 << 10, 1 << 20, 4 << 20}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_TableConvertImageLab2RGB)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LittleCMSDoTransform)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemoryPass)->ArgsProduct({{0}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
