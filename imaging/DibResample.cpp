// Clamps, filter kernels and the two-pass resampling of 32-bit pictures: see
// DibResample.h.

#include "imaging/DibResample.h"

#include "imaging/Dib.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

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

namespace {

struct TContributors {
    std::vector<int32_t> First;  // destination pixel i uses Items[First[i] .. First[i + 1])
    std::vector<int32_t> Pixel;  // source index
    std::vector<float> Weight;
};

// The contributors of one axis: D destination pixels over S source pixels at
// scale Scale (destination pixels per source pixel).
TContributors BuildContributors(int32_t D, int32_t S, float Scale, float Radius, TDibFilterProc Kernel)
{
    TContributors c;
    c.First.reserve(size_t(D) + 1);
    bool reduce = Scale < 1.0f;
    // On reduction the kernel spans Radius / Scale source pixels.
    float width = reduce ? float((long double)Radius / (long double)Scale) : Radius;
    for (int32_t i = 0; i < D; ++i) {
        c.First.push_back(int32_t(c.Pixel.size()));
        float center;
        if (D == 1 && S > 1)
            center = float((long double)(S - 1) / 2.0L); // one pixel across: the middle of the source
        else
            center = float((long double)i / (long double)Scale);
        int64_t left = int64_t(std::floor((long double)center - (long double)width));
        int64_t right = int64_t(std::ceil((long double)center + (long double)width));
        for (int64_t j = left; j <= right; ++j) {
            float w;
            if (reduce)
                w = float(double(Kernel(float((double(center) - double(j)) * double(Scale)))) * double(Scale));
            else
                w = Kernel(float(double(center) - double(j)));
            if (w == 0.0f)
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
            c.Pixel.push_back(int32_t(n));
            c.Weight.push_back(w);
        }
    }
    c.First.push_back(int32_t(c.Pixel.size()));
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

// Four floats, one per byte of a pixel.
struct alignas(16) TQuad {
    __m128 V;
};

inline __m128 PixelToFloats(uint32_t p)
{
    __m128i z = _mm_setzero_si128();
    __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p)), z), z);
    return _mm_cvtepi32_ps(v);
}

// Sums to bytes: 255 above, 0 below, else nearest with halves to even (the
// processor's default rounding). Byte 3 comes from Alpha.
inline uint32_t FloatsToPixel(__m128 Sum, uint32_t Alpha)
{
    Sum = _mm_min_ps(_mm_max_ps(Sum, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    __m128i i = _mm_cvtps_epi32(Sum);
    i = _mm_packs_epi32(i, i);
    i = _mm_packus_epi16(i, i);
    return (uint32_t(_mm_cvtsi128_si32(i)) & 0x00FFFFFFu) | (Alpha << 24);
}

// Converts four pixels to four float quadruples.
inline void Unpack4(const uint32_t* p, TQuad* out)
{
    __m128i z = _mm_setzero_si128();
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i lo = _mm_unpacklo_epi8(v, z), hi = _mm_unpackhi_epi8(v, z);
    out[0].V = _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, z));
    out[1].V = _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, z));
    out[2].V = _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, z));
    out[3].V = _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, z));
}

} // namespace

void ResampleDib(TDibImage* Source, TDibImage* Dest, TDibFilterProc Kernel, float Radius)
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

    float xscale = AxisScale(DW, W);
    float yscale = AxisScale(DH, H);

    // Horizontal pass: Source rows into the work picture (DW x H, top row first).
    std::vector<uint32_t> work(size_t(DW) * size_t(H));
    {
        TContributors cx = BuildContributors(DW, W, xscale, Radius, Kernel);
        std::vector<TQuad> row(static_cast<size_t>(W));
        uint32_t lastAlpha = 0;
        for (int32_t y = 0; y < H; ++y) {
            const uint32_t* s = reinterpret_cast<const uint32_t*>(Source->ScanLine(y));
            int32_t x = 0;
            for (; x + 4 <= W; x += 4)
                Unpack4(s + x, &row[size_t(x)]);
            for (; x < W; ++x)
                row[size_t(x)].V = PixelToFloats(s[x]);
            uint32_t* out = work.data() + size_t(y) * size_t(DW);
            for (int32_t i = 0; i < DW; ++i) {
                int32_t a = cx.First[size_t(i)], b = cx.First[size_t(i) + 1];
                if (a == b) {
                    out[i] = lastAlpha << 24;
                    continue;
                }
                __m128 sum = _mm_setzero_ps();
                for (int32_t k = a; k < b; ++k)
                    sum = _mm_add_ps(sum, _mm_mul_ps(row[size_t(cx.Pixel[size_t(k)])].V,
                                                     _mm_set1_ps(cx.Weight[size_t(k)])));
                lastAlpha = s[cx.Pixel[size_t(b - 1)]] >> 24;
                out[i] = FloatsToPixel(sum, lastAlpha);
            }
        }
    }

    // Vertical pass: the work picture into Dest. Each destination row sums
    // whole work rows, in the order of its contributors.
    TContributors cy = BuildContributors(DH, H, yscale, Radius, Kernel);
    std::vector<TQuad> acc(static_cast<size_t>(DW) + 4);
    TQuad quad[4];
    std::vector<uint32_t> prevAlpha(static_cast<size_t>(DW), 0u);
    for (int32_t j = 0; j < DH; ++j) {
        uint32_t* d = reinterpret_cast<uint32_t*>(Dest->ScanLine(j));
        int32_t a = cy.First[size_t(j)], b = cy.First[size_t(j) + 1];
        if (a == b) {
            for (int32_t x = 0; x < DW; ++x)
                d[x] = prevAlpha[size_t(x)] << 24;
            continue;
        }
        for (TQuad& q : acc)
            q.V = _mm_setzero_ps();
        for (int32_t k = a; k < b; ++k) {
            const uint32_t* r = work.data() + size_t(cy.Pixel[size_t(k)]) * size_t(DW);
            __m128 w = _mm_set1_ps(cy.Weight[size_t(k)]);
            int32_t x = 0;
            for (; x + 4 <= DW; x += 4) {
                Unpack4(r + x, quad);
                acc[size_t(x)].V = _mm_add_ps(acc[size_t(x)].V, _mm_mul_ps(quad[0].V, w));
                acc[size_t(x) + 1].V = _mm_add_ps(acc[size_t(x) + 1].V, _mm_mul_ps(quad[1].V, w));
                acc[size_t(x) + 2].V = _mm_add_ps(acc[size_t(x) + 2].V, _mm_mul_ps(quad[2].V, w));
                acc[size_t(x) + 3].V = _mm_add_ps(acc[size_t(x) + 3].V, _mm_mul_ps(quad[3].V, w));
            }
            for (; x < DW; ++x)
                acc[size_t(x)].V = _mm_add_ps(acc[size_t(x)].V, _mm_mul_ps(PixelToFloats(r[x]), w));
        }
        const uint32_t* last = work.data() + size_t(cy.Pixel[size_t(b - 1)]) * size_t(DW);
        for (int32_t x = 0; x < DW; ++x) {
            uint32_t alpha = last[x] >> 24;
            prevAlpha[size_t(x)] = alpha;
            d[x] = FloatsToPixel(acc[size_t(x)].V, alpha);
        }
    }
}

} // namespace imaging
