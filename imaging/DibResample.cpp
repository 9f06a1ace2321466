// Clamps, filter kernels and the two-pass resampling of 32-bit pictures: see
// DibResample.h.

#include "imaging/DibResample.h"

#include "imaging/Dib.h"

#include "platform/Tick.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <numbers>
#include <thread>
#include <utility>
#include <vector>

// SSE2 sums where the processor has them (every x86-64); elsewhere the plain
// C++ sums, which give the same bytes.
#if defined(__SSE2__)
#include <emmintrin.h>
#define VEXO_RESAMPLE_SSE2 1
#else
#define VEXO_RESAMPLE_SSE2 0
#endif

namespace imaging {

int32_t IntMin(int32_t A, int32_t B) { return A < B ? A : B; }
int32_t IntMax(int32_t A, int32_t B) { return A > B ? A : B; }
uint8_t ClampByte(int32_t X) { return X < 0 ? 0 : X > 255 ? 255 : uint8_t(X); }
int32_t ClampMax255(int32_t X) { return X > 254 ? 255 : X; }
int32_t ClampMin0(int32_t X) { return X < 1 ? 0 : X; }

uint32_t SubClampedLowByte(uint32_t Color, int32_t Amount)
{
    int32_t v = ClampMin0(int32_t(Color & 0xFF) - Amount);
    return (Color & 0xFFFFFF00u) | (uint32_t(v) & 0xFFu);
}

uint32_t AddClampedLowByte(uint32_t Color, int32_t Amount)
{
    int32_t v = ClampMax255(int32_t(Color & 0xFF) + Amount);
    return (Color & 0xFFFFFF00u) | (uint32_t(v) & 0xFFu);
}

void IncByteClamped(uint8_t& B, int32_t Delta) { B = ClampByte(int32_t(B) + Delta); }

// ---------------------------------------------------------------------------
// Kernels: single-precision values in and out, the formula evaluated in double.

float Sinc(float X)
{
    if (X == 0.0f)
        return 1.0f;
    double px = std::numbers::pi * double(X);
    return float(std::sin(px) / px);
}

float BoxFilter(float X) { return (X > -0.5f && X <= 0.5f) ? 1.0f : 0.0f; }

float TriangleFilter(float X)
{
    double a = std::fabs(double(X));
    return a < 1.0 ? float(1.0 - a) : 0.0f;
}

float HermiteFilter(float X)
{
    double a = std::fabs(double(X));
    return a < 1.0 ? float(a * a * (2.0 * a - 3.0) + 1.0) : 0.0f;
}

float BellFilter(float X)
{
    double a = std::fabs(double(X));
    if (a < 0.5)
        return float(0.75 - a * a);
    if (a < 1.5)
        return float(0.5 * (a - 1.5) * (a - 1.5));
    return 0.0f;
}

float BSplineFilter(float X)
{
    double a = std::fabs(double(X));
    if (a < 1.0)
        return float(a * a * a / 2.0 - a * a + 2.0 / 3.0);
    if (a < 2.0) {
        double t = 2.0 - a;
        return float(t * t * t / 6.0);
    }
    return 0.0f;
}

float Lanczos3Filter(float X)
{
    float a = std::fabs(X);
    if (a < 3.0f)
        return float(double(Sinc(a)) * double(Sinc(float(double(a) / 3.0))));
    return 0.0f;
}

float MitchellFilter(float X)
{
    double a = std::fabs(double(X));
    if (a < 1.0)
        return float((7.0 * a * a * a - 12.0 * a * a + 16.0 / 3.0) / 6.0);
    if (a < 2.0)
        return float((-7.0 / 3.0 * a * a * a + 12.0 * a * a - 20.0 * a + 32.0 / 3.0) / 6.0);
    return 0.0f;
}

float NearestFilter(float X) { return (X > -0.5f && X <= 0.5f) ? 1.0f : 0.0f; }

float LinearFilter(float X)
{
    if (X >= -1.0f && X < 0.0f)
        return X + 1.0f;
    if (X >= 0.0f && X < 1.0f)
        return 1.0f - X;
    return 0.0f;
}

const TDibFilterRecord DibFilterTable[DibFilterCount] = {
    {"Box", BoxFilter, 0.5f},           {"Triangle", TriangleFilter, 1.0f}, {"Hermite", HermiteFilter, 1.0f},
    {"Bell", BellFilter, 1.5f},         {"B-Spline", BSplineFilter, 2.0f},  {"Lanczos3", Lanczos3Filter, 3.0f},
    {"Mitchell", MitchellFilter, 2.0f}, {"Nearest", NearestFilter, 1.0f},   {"Linear", LinearFilter, 1.0f},
};

// ---------------------------------------------------------------------------
// Resampling

int32_t ResampleThreadCount = platform::ProcessorCount();

namespace {

// The contributors of one axis, padded to the same number of taps for every
// destination pixel: destination pixel i uses Pixel/Weight[i * Taps .. (i + 1) * Taps).
// Padding taps have weight 0 and read the pixel's last real contributor:
// adding 0 × byte leaves a single-precision sum exactly as it was. Last[i] is
// the last real contributor (its byte 3 is kept), -1 for a pixel without any.
struct TContributors {
    int32_t Taps = 0;
    std::vector<int32_t> Pixel;
    std::vector<float> Weight;
    std::vector<int32_t> Last;
    std::vector<int32_t> Count; // real contributors of each destination pixel
};

// Divides the weights by their sum and hands what single-precision rounding
// leaves over to the largest, so that their sum in the order they are added
// is exactly 1: a flat picture stays flat whatever the kernel and scale.
void NormaliseWeights(float* W, size_t N)
{
    double sum = 0;
    for (size_t k = 0; k < N; ++k)
        sum += double(W[k]);
    if (N == 0 || !(sum > 0) || !std::isfinite(sum))
        return;
    size_t big = 0;
    for (size_t k = 0; k < N; ++k) {
        W[k] = float(double(W[k]) / sum);
        if (std::fabs(W[k]) > std::fabs(W[big]))
            big = k;
    }
    for (int round = 0; round < 4; ++round) {
        float f = 0;
        for (size_t k = 0; k < N; ++k)
            f += W[k];
        if (f == 1.0f)
            break;
        W[big] += 1.0f - f;
    }
}

// The contributors of one axis: D destination pixels over S source pixels at
// scale Scale (destination pixels per source pixel).
TContributors BuildContributors(int32_t D, int32_t S, float Scale, float Radius, TDibFilterProc Kernel)
{
    std::vector<std::vector<std::pair<int32_t, float>>> lists(static_cast<size_t>(D));
    bool reduce = Scale < 1.0f;
    // On reduction the kernel spans Radius / Scale source pixels.
    float width = reduce ? float((long double)Radius / (long double)Scale) : Radius;
    size_t taps = 0;
    std::vector<float> w;
    for (int32_t i = 0; i < D; ++i) {
        auto& list = lists[size_t(i)];
        float center;
        if (D == 1 && S > 1)
            center = float((long double)(S - 1) / 2.0L); // one pixel across: the middle of the source
        else
            center = float((long double)i / (long double)Scale);
        int64_t left = int64_t(std::floor((long double)center - (long double)width));
        int64_t right = int64_t(std::ceil((long double)center + (long double)width));
        for (int64_t j = left; j <= right; ++j) {
            float v;
            if (reduce)
                v = float(double(Kernel(float((double(center) - double(j)) * double(Scale)))) * double(Scale));
            else
                v = Kernel(float(double(center) - double(j)));
            if (v == 0.0f)
                continue;
            int64_t n = j;
            if (n < 0)
                n = -n;
            else if (n >= S)
                n = 2 * int64_t(S) - 1 - n;
            if (n < 0)
                n = 0;
            else if (n > S - 1)
                n = S - 1;
            list.emplace_back(int32_t(n), v);
        }
        w.resize(list.size());
        for (size_t k = 0; k < list.size(); ++k)
            w[k] = list[k].second;
        NormaliseWeights(w.data(), w.size());
        for (size_t k = 0; k < list.size(); ++k)
            list[k].second = w[k];
        taps = std::max(taps, list.size());
    }
    TContributors c;
    c.Taps = int32_t(std::max<size_t>(taps, 1));
    c.Pixel.assign(size_t(D) * size_t(c.Taps), 0);
    c.Weight.assign(size_t(D) * size_t(c.Taps), 0.0f);
    c.Last.assign(size_t(D), -1);
    c.Count.assign(size_t(D), 0);
    for (int32_t i = 0; i < D; ++i) {
        const auto& list = lists[size_t(i)];
        size_t base = size_t(i) * size_t(c.Taps);
        for (size_t k = 0; k < size_t(c.Taps); ++k) {
            if (k < list.size()) {
                c.Pixel[base + k] = list[k].first;
                c.Weight[base + k] = list[k].second;
            } else if (!list.empty()) {
                c.Pixel[base + k] = list.back().first;
            }
        }
        c.Count[size_t(i)] = int32_t(list.size());
        if (!list.empty())
            c.Last[size_t(i)] = list.back().first;
    }
    return c;
}

// Aligned end pixels: (D - 1) / (S - 1), or D / S for a source of one pixel
// (and for a destination of one pixel, whose single pixel is placed apart).
float AxisScale(int32_t D, int32_t S)
{
    if (S == 1 || D == 1)
        return float((long double)D / (long double)S);
    return float((long double)(D - 1) / (long double)(S - 1));
}

// The arithmetic of both passes, in two forms with the same results: four
// bytes of a pixel as four floats, multiplied and added one rounding at a time
// (no fused multiply-add), clamped to 0 .. 255 and rounded to nearest, halves
// to even. Byte 3 of a result comes from Alpha.
struct TPlainOps {
    struct V {
        float F[4];
    };
    static V Zero() { return {{0.0f, 0.0f, 0.0f, 0.0f}}; }
    static V Load(uint32_t p)
    {
        return {{float(p & 0xFF), float((p >> 8) & 0xFF), float((p >> 16) & 0xFF), float(p >> 24)}};
    }
    static void Load4(const uint32_t* p, V* out)
    {
        for (int k = 0; k < 4; ++k)
            out[k] = Load(p[k]);
    }
    static V MulAdd(V Acc, V X, float W)
    {
        for (int k = 0; k < 4; ++k) {
            float m = X.F[k] * W;
            Acc.F[k] = Acc.F[k] + m;
        }
        return Acc;
    }
    static uint32_t Store(V Sum, uint32_t Alpha)
    {
        uint32_t out = 0;
        for (int k = 0; k < 3; ++k) {
            float v = Sum.F[k] > 0.0f ? Sum.F[k] : 0.0f;
            v = v < 255.0f ? v : 255.0f;
            out |= uint32_t(std::lrintf(v)) << (8 * k);
        }
        return out | (Alpha << 24);
    }
};

#if VEXO_RESAMPLE_SSE2
struct TSse2Ops {
    struct V {
        __m128 M;
    };
    static V Zero() { return {_mm_setzero_ps()}; }
    static V Load(uint32_t p)
    {
        __m128i z = _mm_setzero_si128();
        return {_mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p)), z), z))};
    }
    static void Load4(const uint32_t* p, V* out)
    {
        __m128i z = _mm_setzero_si128();
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i lo = _mm_unpacklo_epi8(v, z), hi = _mm_unpackhi_epi8(v, z);
        out[0].M = _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, z));
        out[1].M = _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, z));
        out[2].M = _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, z));
        out[3].M = _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, z));
    }
    static V MulAdd(V Acc, V X, float W) { return {_mm_add_ps(Acc.M, _mm_mul_ps(X.M, _mm_set1_ps(W)))}; }
    static uint32_t Store(V Sum, uint32_t Alpha)
    {
        __m128 s = _mm_min_ps(_mm_max_ps(Sum.M, _mm_setzero_ps()), _mm_set1_ps(255.0f));
        __m128i i = _mm_cvtps_epi32(s);
        i = _mm_packs_epi32(i, i);
        i = _mm_packus_epi16(i, i);
        return (uint32_t(_mm_cvtsi128_si32(i)) & 0x00FFFFFFu) | (Alpha << 24);
    }
};
#endif

// Rows First .. Last of the work picture (DW × H, top row first) from the
// same source rows.
template <class Ops>
void HorizontalBand(TDibImage* Source, uint32_t* Work, int32_t W, int32_t DW, const TContributors& C,
                    int32_t LastFull, int32_t First, int32_t Last)
{
    using V = typename Ops::V;
    std::unique_ptr<V[]> row(new V[size_t(W) + 4]);
    const int32_t T = C.Taps;
    // The alpha of the pixel computed just before the band: the previous row's
    // last pixel that had contributors.
    uint32_t lastAlpha = 0;
    if (First > 0 && LastFull >= 0)
        lastAlpha = reinterpret_cast<const uint32_t*>(Source->ScanLine(First - 1))[C.Last[size_t(LastFull)]] >> 24;
    for (int32_t y = First; y <= Last; ++y) {
        const uint32_t* s = reinterpret_cast<const uint32_t*>(Source->ScanLine(y));
        int32_t x = 0;
        for (; x + 4 <= W; x += 4)
            Ops::Load4(s + x, &row[size_t(x)]);
        for (; x < W; ++x)
            row[size_t(x)] = Ops::Load(s[x]);
        uint32_t* out = Work + size_t(y) * size_t(DW);
        int32_t i = 0;
        // Four destination pixels at a time: four independent chains of adds.
        for (; i + 4 <= DW; i += 4) {
            const int32_t* p = C.Pixel.data() + size_t(i) * size_t(T);
            const float* w = C.Weight.data() + size_t(i) * size_t(T);
            V a0 = Ops::Zero(), a1 = Ops::Zero(), a2 = Ops::Zero(), a3 = Ops::Zero();
            for (int32_t k = 0; k < T; ++k) {
                a0 = Ops::MulAdd(a0, row[size_t(p[k])], w[k]);
                a1 = Ops::MulAdd(a1, row[size_t(p[k + T])], w[k + T]);
                a2 = Ops::MulAdd(a2, row[size_t(p[k + 2 * T])], w[k + 2 * T]);
                a3 = Ops::MulAdd(a3, row[size_t(p[k + 3 * T])], w[k + 3 * T]);
            }
            const V sums[4] = {a0, a1, a2, a3};
            for (int32_t q = 0; q < 4; ++q) {
                int32_t last = C.Last[size_t(i + q)];
                if (last < 0) {
                    out[i + q] = lastAlpha << 24;
                    continue;
                }
                lastAlpha = s[last] >> 24;
                out[i + q] = Ops::Store(sums[q], lastAlpha);
            }
        }
        for (; i < DW; ++i) {
            int32_t last = C.Last[size_t(i)];
            if (last < 0) {
                out[i] = lastAlpha << 24;
                continue;
            }
            const int32_t* p = C.Pixel.data() + size_t(i) * size_t(T);
            const float* w = C.Weight.data() + size_t(i) * size_t(T);
            V a = Ops::Zero();
            for (int32_t k = 0; k < T; ++k)
                a = Ops::MulAdd(a, row[size_t(p[k])], w[k]);
            lastAlpha = s[last] >> 24;
            out[i] = Ops::Store(a, lastAlpha);
        }
    }
}

// Destination rows First .. Last from the work picture. Each destination row
// sums whole work rows, in the order of its contributors.
template <class Ops>
void VerticalBand(const uint32_t* Work, TDibImage* Dest, int32_t DW, const TContributors& C, int32_t First,
                  int32_t Last)
{
    using V = typename Ops::V;
    std::unique_ptr<V[]> acc(new V[size_t(DW) + 4]);
    std::vector<uint32_t> prevAlpha(static_cast<size_t>(DW), 0u);
    const int32_t T = C.Taps;
    for (int32_t j = First - 1; j >= 0; --j)
        if (C.Last[size_t(j)] >= 0) {
            const uint32_t* r = Work + size_t(C.Last[size_t(j)]) * size_t(DW);
            for (int32_t x = 0; x < DW; ++x)
                prevAlpha[size_t(x)] = r[x] >> 24;
            break;
        }
    V quad[4];
    for (int32_t j = First; j <= Last; ++j) {
        uint32_t* d = reinterpret_cast<uint32_t*>(Dest->ScanLine(j));
        if (C.Last[size_t(j)] < 0) {
            for (int32_t x = 0; x < DW; ++x)
                d[x] = prevAlpha[size_t(x)] << 24;
            continue;
        }
        const int32_t* p = C.Pixel.data() + size_t(j) * size_t(T);
        const float* wt = C.Weight.data() + size_t(j) * size_t(T);
        for (int32_t k = 0, n = C.Count[size_t(j)]; k < n; ++k) {
            const uint32_t* r = Work + size_t(p[k]) * size_t(DW);
            const float w = wt[k];
            int32_t x = 0;
            if (k == 0) {
                for (; x + 4 <= DW; x += 4) {
                    Ops::Load4(r + x, quad);
                    for (int q = 0; q < 4; ++q)
                        acc[size_t(x + q)] = Ops::MulAdd(Ops::Zero(), quad[q], w);
                }
                for (; x < DW; ++x)
                    acc[size_t(x)] = Ops::MulAdd(Ops::Zero(), Ops::Load(r[x]), w);
                continue;
            }
            for (; x + 4 <= DW; x += 4) {
                Ops::Load4(r + x, quad);
                for (int q = 0; q < 4; ++q)
                    acc[size_t(x + q)] = Ops::MulAdd(acc[size_t(x + q)], quad[q], w);
            }
            for (; x < DW; ++x)
                acc[size_t(x)] = Ops::MulAdd(acc[size_t(x)], Ops::Load(r[x]), w);
        }
        const uint32_t* last = Work + size_t(C.Last[size_t(j)]) * size_t(DW);
        for (int32_t x = 0; x < DW; ++x) {
            uint32_t alpha = last[x] >> 24;
            prevAlpha[size_t(x)] = alpha;
            d[x] = Ops::Store(acc[size_t(x)], alpha);
        }
    }
}

// Rows 0 .. Rows - 1 in Threads bands, the last on the calling thread; an
// exception of any band reaches the caller after every band has ended.
void RunBands(int32_t Rows, int32_t Threads, const std::function<void(int32_t, int32_t)>& Band)
{
    int32_t n = std::max(1, std::min(Threads, Rows));
    if (n == 1) {
        Band(0, Rows - 1);
        return;
    }
    std::vector<std::exception_ptr> errors(static_cast<size_t>(n));
    std::vector<std::thread> workers;
    workers.reserve(size_t(n) - 1);
    auto bandOf = [&](int32_t b) {
        int32_t first = int32_t(int64_t(Rows) * b / n), last = int32_t(int64_t(Rows) * (b + 1) / n) - 1;
        try {
            Band(first, last);
        } catch (...) {
            errors[size_t(b)] = std::current_exception();
        }
    };
    try {
        for (int32_t b = 0; b < n - 1; ++b)
            workers.emplace_back(bandOf, b);
    } catch (...) {
        for (auto& t : workers)
            t.join();
        throw;
    }
    bandOf(n - 1);
    for (auto& t : workers)
        t.join();
    for (auto& e : errors)
        if (e)
            std::rethrow_exception(e);
}

// Threads for a pass of Rows rows of Pixels pixels each: every worker gets at
// least about 64 K output pixels unless the caller named a count.
int32_t PassThreads(const TResampleOptions& Options, int32_t Rows, int64_t Pixels)
{
    if (Options.Threads > 0)
        return std::min(Options.Threads, Rows);
    int64_t n = std::max(1, ResampleThreadCount);
    n = std::min<int64_t>(n, std::max<int64_t>(1, int64_t(Rows) * Pixels / (64 * 1024)));
    return int32_t(std::min<int64_t>(n, Rows));
}

template <class Ops>
void ResamplePasses(TDibImage* Source, TDibImage* Dest, TDibFilterProc Kernel, float Radius,
                    const TResampleOptions& Options)
{
    int32_t W = Source->GetWidth(), H = Source->GetHeight();
    int32_t DW = Dest->GetWidth(), DH = Dest->GetHeight();
    float xscale = AxisScale(DW, W);
    float yscale = AxisScale(DH, H);

    // Every pixel of the work picture is written by the horizontal pass.
    std::unique_ptr<uint32_t[]> work(new uint32_t[size_t(DW) * size_t(H)]);
    {
        TContributors cx = BuildContributors(DW, W, xscale, Radius, Kernel);
        int32_t lastFull = -1;
        for (int32_t i = DW - 1; i >= 0 && lastFull < 0; --i)
            if (cx.Last[size_t(i)] >= 0)
                lastFull = i;
        RunBands(H, PassThreads(Options, H, DW), [&](int32_t first, int32_t last) {
            HorizontalBand<Ops>(Source, work.get(), W, DW, cx, lastFull, first, last);
        });
    }
    TContributors cy = BuildContributors(DH, H, yscale, Radius, Kernel);
    RunBands(DH, PassThreads(Options, DH, DW), [&](int32_t first, int32_t last) {
        VerticalBand<Ops>(work.get(), Dest, DW, cy, first, last);
    });
}

} // namespace

void ResampleDib(TDibImage* Source, TDibImage* Dest, TDibFilterProc Kernel, float Radius)
{
    ResampleDib(Source, Dest, Kernel, Radius, TResampleOptions{});
}

void ResampleDib(TDibImage* Source, TDibImage* Dest, TDibFilterProc Kernel, float Radius,
                 const TResampleOptions& Options)
{
    if (Source == nullptr)
        throw EDibResampleError("Source bitmap too small");
    int32_t W = Source->GetWidth(), H = Source->GetHeight();
    if (W < 1 || H < 1 || !Source->HasImage())
        throw EDibResampleError("Source bitmap too small");
    if (Dest == nullptr || Kernel == nullptr || !Dest->HasImage())
        return;
    int32_t DW = Dest->GetWidth(), DH = Dest->GetHeight();
    if (DW < 1 || DH < 1)
        return;
    if (Source->GetBitCount() != 32 || Dest->GetBitCount() != 32 || Source->RowStep == 0 || Dest->RowStep == 0)
        return;
#if VEXO_RESAMPLE_SSE2
    if (!Options.PlainPath) {
        ResamplePasses<TSse2Ops>(Source, Dest, Kernel, Radius, Options);
        return;
    }
#endif
    ResamplePasses<TPlainOps>(Source, Dest, Kernel, Radius, Options);
}

bool ResampleHasSimdPath()
{
    return VEXO_RESAMPLE_SSE2 != 0;
}

} // namespace imaging
