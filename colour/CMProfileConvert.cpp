// Conversion of pixel arrays and of whole images through a colour profile, the
// latter on worker threads (fork and join, one contiguous range per worker).

#include "colour/CMProfile.h"

#include "imaging/Dib.h"
#include "platform/Dialogs.h"
#include "platform/Tick.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <thread>
#include <vector>

namespace colour {

// Read once at static initialisation; a value of 1 or less sends whole images down the
// single-thread path.
int32_t ConversionThreadCount = platform::ProcessorCount();

namespace {

constexpr int kBusyCursorConvert = 903;

inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Packed Lab pixels to packed RGB pixels straight through the Lab->RGB table.
// The pixel's bytes L8, a8, b8 (bytes 0, 1, 2) byte-swapped give the table index
// L8 << 16 | a8 << 8 | b8; the entry's bytes R, G, B byte-swapped give the RGB
// pixel's B, G, R in bytes 0, 1, 2. Byte 3 passes through. Entries are fetched
// ahead of use: a picture of scattered colours misses the caches on nearly
// every pixel.
constexpr int64_t kAhead = 32;

// Load32 reads four bytes, and the fourth belongs to the next entry and is shifted out. Example:
// pixel bytes 10 20 30 xx give index 0x102030, byte offset 0x102030 × 3.
inline uint32_t TablePixel(uint32_t v, const uint8_t* table)
{
    const uint32_t e = Load32(table + size_t(__builtin_bswap32(v) >> 8) * 3);
    return (__builtin_bswap32(e) >> 8) | (v & 0xFF000000u);
}

void LabPixelsThroughTableScalar(uint32_t* p, int64_t n, const uint8_t* table)
{
    int64_t i = 0;
    // Prefetching stops kAhead pixels before the end, so p[i + kAhead] is always in range; the
    // rest, or a whole run of kAhead pixels or fewer, goes through the plain loop.
    for (; i + kAhead < n; ++i) {
        __builtin_prefetch(table + size_t(__builtin_bswap32(p[i + kAhead]) >> 8) * 3);
        p[i] = TablePixel(p[i], table);
    }
    for (; i < n; ++i)
        p[i] = TablePixel(p[i], table);
}

#if defined(__x86_64__)
// Eight pixels at a time: the same byte swaps as shuffles and one gather of the
// eight entries (each a 32-bit load at index x 3; the table has the padding).
__attribute__((target("avx2"))) void LabPixelsThroughTableAVX2(uint32_t* p, int64_t n, const uint8_t* table)
{
    // The same mask serves both directions: bytes 2, 1, 0 of each 32-bit pixel move to 0, 1, 2 and
    // -128 zeroes byte 3, matching bswap32(v) >> 8. The pattern repeats because the byte shuffle
    // works within each 128-bit half.
    const __m256i swap = _mm256_setr_epi8(2, 1, 0, -128, 6, 5, 4, -128, 10, 9, 8, -128, 14, 13, 12, -128,
                                          2, 1, 0, -128, 6, 5, 4, -128, 10, 9, 8, -128, 14, 13, 12, -128);
    const __m256i byte3 = _mm256_set1_epi32(int(0xFF000000u));
    const __m256i three = _mm256_set1_epi32(3);
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // The prefetch only runs while the eight pixels kAhead ahead lie inside the array.
        if (i + kAhead + 8 <= n)
            for (int k = 0; k < 8; ++k)
                __builtin_prefetch(table + size_t(__builtin_bswap32(p[i + kAhead + k]) >> 8) * 3);
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        // The largest offset is (2^24 - 1) × 3, which fits a signed 32-bit lane, so the gather
        // uses scale 1 on byte offsets.
        const __m256i offset = _mm256_mullo_epi32(_mm256_shuffle_epi8(v, swap), three);
        const __m256i e = _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), offset, 1);
        const __m256i out = _mm256_or_si256(_mm256_shuffle_epi8(e, swap), _mm256_and_si256(v, byte3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), out);
    }
    for (; i < n; ++i)
        p[i] = TablePixel(p[i], table);
}
#endif

void LabPixelsThroughTable(uint32_t* p, int64_t n, const uint8_t* table)
{
#if defined(__x86_64__)
    // The CPU check runs once per process; later calls reuse the result.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        LabPixelsThroughTableAVX2(p, n, table);
        return;
    }
#endif
    LabPixelsThroughTableScalar(p, n, table);
}

// The table path is taken only when the LUT converter is selected and its table holds data.
// Otherwise each pixel goes through the profile's own converter.
bool UsesLabTable(const TCMProfile& prof)
{
    return prof.LabToRGBConverter() == &TCMProfile::LabToRGBLUT && !prof.LabToRGBLUTData.Empty();
}
bool UsesRGBTable(const TCMProfile& prof)
{
    return prof.RGBToLabConverter() == &TCMProfile::RGBToLabLUT && !prof.RGBToLabLUTData.Empty();
}

} // namespace

// First and Last are inclusive: First 0, Last 9 converts ten pixels. An empty range (First > Last)
// does nothing, which the threaded split relies on.
void TCMProfile::ConvertLab2RGBRange(uint32_t* Pixels, int64_t First, int64_t Last, const TCMProfile* Profile)
{
    if (!Profile || First > Last || !Pixels)
        return;
    uint32_t* p = Pixels + First;
    const int64_t n = Last - First + 1;
    if (UsesLabTable(*Profile)) {
        LabPixelsThroughTable(p, n, Profile->LabToRGBLUTData.Data());
        return;
    }
    for (int64_t i = 0; i < n; ++i)
        p[i] = Profile->LabPixelToRGBPixel(p[i]);
}

bool TCMProfile::LabPixelsToRGB(void* Pixels, int64_t Count, int32_t PixelType, const TCMProfile* Profile)
{
    // False only for a missing profile or an unknown pixel type; the throwing overloads pick their
    // message from this.
    if (!Profile || (PixelType != PixelType3Bytes && PixelType != PixelType32Bits))
        return false;
    // An empty or missing buffer counts as success with nothing converted.
    if (Count <= 0 || !Pixels)
        return true;
    if (PixelType == PixelType32Bits) {
        ConvertLab2RGBRange(static_cast<uint32_t*>(Pixels), 0, Count - 1, Profile);
        return true;
    }
    auto* p = static_cast<uint8_t*>(Pixels);
    if (UsesLabTable(*Profile)) {
        const uint8_t* t = Profile->LabToRGBLUTData.Data();
        for (int64_t i = 0; i < Count; ++i) {
            uint8_t* q = p + i * 3;
            // The entry is stored R, G, B and is written back as B, G, R, the byte order of a
            // 3-byte RGB pixel.
            const uint8_t* e = t + size_t(LUTIndex(q[0], q[1], q[2])) * 3;
            const uint8_t R = e[0], G = e[1], B = e[2];
            q[0] = B;
            q[1] = G;
            q[2] = R;
        }
    } else {
        for (int64_t i = 0; i < Count; ++i) {
            uint8_t* q = p + i * 3;
            // The three bytes are packed like a 32-bit pixel with byte 3 zero.
            Profile->LabPixelToRGBBytes(q, uint32_t(q[0]) | (uint32_t(q[1]) << 8) | (uint32_t(q[2]) << 16));
        }
    }
    return true;
}

bool TCMProfile::RGBPixelsToLab(void* Pixels, int64_t Count, int32_t PixelType, const TCMProfile* Profile)
{
    if (!Profile || (PixelType != PixelType3Bytes && PixelType != PixelType32Bits))
        return false;
    if (Count <= 0 || !Pixels)
        return true;
    const bool table = UsesRGBTable(*Profile);
    const uint8_t* t = Profile->RGBToLabLUTData.Data();
    if (PixelType == PixelType32Bits) {
        auto* p = static_cast<uint32_t*>(Pixels);
        if (table) {
            // RGB pixel bytes B, G, R: index R << 16 | G << 8 | B is the pixel's low
            // 24 bits; the entry's bytes L8, a8, b8 are the Lab pixel's bytes 0..2.
            for (int64_t i = 0; i < Count; ++i) {
                const uint32_t v = p[i];
                // The mask keeps the entry's three bytes and drops the fourth byte Load32 read.
                // Byte 3 of the source pixel is kept.
                p[i] = (Load32(t + size_t(v & 0xFFFFFFu) * 3) & 0xFFFFFFu) | (v & 0xFF000000u);
            }
        } else {
            for (int64_t i = 0; i < Count; ++i)
                p[i] = Profile->RGBPixelToLabPixel(p[i]);
        }
        return true;
    }
    // 3-byte pixels always go through the per-pixel converter, even when a table is loaded.
    auto* p = static_cast<uint8_t*>(Pixels);
    for (int64_t i = 0; i < Count; ++i) {
        uint8_t* q = p + i * 3;
        Profile->RGBPixelToLabBytes(q, uint32_t(q[0]) | (uint32_t(q[1]) << 8) | (uint32_t(q[2]) << 16));
    }
    return true;
}

void TCMProfile::LabPixelsToRGB(void* Pixels, int64_t Count, const TCMProfile* Profile, int32_t PixelType)
{
    if (!LabPixelsToRGB(Pixels, Count, PixelType, Profile))
        throw EConversionError(Profile ? "Lab to RGB conversion failed: unknown pixel type"
                                       : "Lab to RGB conversion failed: no colour profile");
}

void TCMProfile::RGBPixelsToLab(void* Pixels, int64_t Count, const TCMProfile* Profile, int32_t PixelType)
{
    if (!RGBPixelsToLab(Pixels, Count, PixelType, Profile))
        throw EConversionError(Profile ? "RGB to Lab conversion failed: unknown pixel type"
                                       : "RGB to Lab conversion failed: no colour profile");
}

// ---- whole images --------------------------------------------------------------------

bool TCMProfile::ConvertImageLab2RGB(uint32_t* Pixels, int64_t Width, int64_t Height, const TCMProfile* Profile)
{
    if (ConversionThreadCount <= 1)
        return ConvertImageLab2RGBOneThread(Pixels, Width, Height, Profile);
    return ConvertImageLab2RGBThreads(Pixels, Width, Height, Profile, ConversionThreadCount);
}

void TCMProfile::ConvertImageLab2RGB(const TCMProfile* Profile, uint32_t* Pixels, int64_t Width, int64_t Height)
{
    // Both worker paths return false only for a null profile, so this message covers every
    // failure.
    if (!ConvertImageLab2RGB(Pixels, Width, Height, Profile))
        throw EConversionError("Lab to RGB conversion failed: no colour profile");
}

bool TCMProfile::ConvertImageLab2RGB(imaging::TDibImage& Image, const TCMProfile* Profile)
{
    if (!Profile)
        return false;
    if (!Image.HasImage())
        return true;
    // Height is taken as its absolute value, since a DIB's sign gives only the row order. Rows of
    // 32-bit pixels have no padding, so the buffer must hold at least width × |height| pixels.
    // Example: 100 × -50 needs BitsSize of 20000 bytes or more.
    if (Image.GetBitCount() != 32 || Image.BitsSize / 4 < uint64_t(Image.GetWidth()) * uint64_t(std::abs(Image.GetHeight())))
        return false;
    return ConvertImageLab2RGB(reinterpret_cast<uint32_t*>(Image.Bits), Image.GetWidth(),
                               std::abs(int64_t(Image.GetHeight())), Profile);
}

void TCMProfile::ConvertImageLab2RGB(const TCMProfile* Profile, imaging::TDibImage& Image)
{
    // With a profile present, failure comes from the bit-count or buffer-size check.
    if (!ConvertImageLab2RGB(Image, Profile))
        throw EConversionError(Profile ? "Lab to RGB conversion failed: not a 32-bit bitmap"
                                       : "Lab to RGB conversion failed: no colour profile");
}

bool TCMProfile::ConvertImageLab2RGBOneThread(uint32_t* Pixels, int64_t Width, int64_t Height,
                                              const TCMProfile* Profile)
{
    platform::TBusyCursor cursor(kBusyCursorConvert);
    if (!Profile)
        return false;
    if (Width > 0 && Height > 0)
        ConvertLab2RGBRange(Pixels, 0, Width * Height - 1, Profile);
    return true;
}

bool TCMProfile::ConvertImageLab2RGBThreads(uint32_t* Pixels, int64_t Width, int64_t Height,
                                            const TCMProfile* Profile, int32_t ThreadCount, int64_t MinShare)
{
    platform::TBusyCursor cursor(kBusyCursorConvert);
    if (!Profile)
        return false;
    // A non-positive dimension gives zero pixels; the run still reports success.
    const int64_t total = (Width > 0 && Height > 0) ? Width * Height : 0;
    int64_t want = ThreadCount < 1 ? 1 : ThreadCount;
    // MinShare caps the thread count so each worker gets at least MinShare pixels. Example: 10000
    // pixels with MinShare 4096 gives 2 threads. With zero pixels the cap still leaves one thread.
    if (MinShare > 0)
        want = std::min(want, std::max<int64_t>(1, total / MinShare));
    const int32_t n = int32_t(want);
    if (n == 1) {
        if (total > 0)
            ConvertLab2RGBRange(Pixels, 0, total - 1, Profile);
        return true;
    }
    // The last worker also takes the remainder. Example: 10 pixels over 3 threads gives ranges
    // 0–2, 3–5 and 6–9. With fewer pixels than threads, share is 0 and all but the last worker get
    // an empty range.
    const int64_t share = total / n;

    // One slot per worker, so no two threads write the same exception_ptr. The workers' pixel
    // ranges are disjoint.
    std::vector<std::exception_ptr> errors(static_cast<size_t>(n));
    std::vector<std::thread> workers;
    workers.reserve(size_t(n));
    auto joinAll = [&] {
        for (auto& w : workers)
            if (w.joinable())
                w.join();
    };
    try {
        for (int32_t i = 0; i < n; ++i) {
            const int64_t first = int64_t(i) * share;
            const int64_t last = (i == n - 1) ? total - 1 : first + share - 1;
            workers.emplace_back([=, &errors] {
                try {
                    ConvertLab2RGBRange(Pixels, first, last, Profile);
                } catch (...) {
                    errors[size_t(i)] = std::current_exception();
                }
            });
        }
    } catch (...) {
        // emplace_back throws if a thread cannot start. Started threads must be joined first,
        // because destroying a joinable std::thread calls std::terminate.
        joinAll(); // a worker could not be started: wait for the others, then report
        throw;
    }
    joinAll();
    // Errors are rethrown only after every worker has finished; if several failed, the
    // lowest-numbered worker's error is thrown.
    for (auto& e : errors)
        if (e)
            std::rethrow_exception(e);
    return true;
}

} // namespace colour
