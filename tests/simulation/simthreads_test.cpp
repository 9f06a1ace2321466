// The fork-join launcher, the buffer fills, the banded rectangle resampler
// (against Pillow's LANCZOS on the same pictures) and the random tables.

#include "simulation/SimThreads.h"

#include "colour/CMProfile.h"
#include "data/DataModule.h"
#include "data/EffectSettings.h"
#include "data/Settings.h"
#include "platform/PasRandom.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

using namespace simulation;
using imaging::Rect;

namespace {

// Thread counts for the fill tests; 1 covers the single-thread path beside the split ones.
const int32_t kThreadCounts[] = {1, 2, 4, 8};

// ---- fork-join ----------------------------------------------------------------

TEST(ForkJoin, BandsOfTheRows)
{
    // Each case gives h rows split into n bands with the expected first and last row of each band;
    // last below first marks an empty band. For 10 rows in 4 bands each band gets 10 / 4 = 2 rows
    // and the last takes the rest, 6 to 9; for 3 rows in 4 bands each gets 0, so only the last
    // works.
    struct {
        int32_t h, n;
        std::vector<std::pair<int32_t, int32_t>> bands;
    } cases[] = {
        {10, 4, {{0, 1}, {2, 3}, {4, 5}, {6, 9}}},
        {3, 4, {{0, -1}, {0, -1}, {0, -1}, {0, 2}}}, // fewer rows than threads: only the last band works
        {5, 1, {{0, 4}}},
        {8, 8, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}},
    };
    for (const auto& c : cases)
        for (int32_t i = 0; i < c.n; ++i) {
            const TRowBand b = RowBandOf(c.h, c.n, i);
            // An expected empty band is checked only through Empty(), since its First and Last are
            // not compared.
            if (c.bands[size_t(i)].second < c.bands[size_t(i)].first) {
                EXPECT_TRUE(b.Empty()) << c.h << "/" << c.n << " band " << i;
            } else {
                EXPECT_EQ(b.First, c.bands[size_t(i)].first) << c.h << "/" << c.n << " band " << i;
                EXPECT_EQ(b.Last, c.bands[size_t(i)].second) << c.h << "/" << c.n << " band " << i;
            }
        }
    // With no rows even the last band, which otherwise takes the remainder, is empty.
    EXPECT_TRUE(RowBandOf(0, 3, 2).Empty());
}

TEST(ForkJoin, EveryRowOnceWhateverTheSplit)
{
    for (int32_t h : {0, 1, 3, 10, 257})
        for (int32_t n : {1, 2, 4, 8, 16}) {
            // Atomic counters, because bands may run on different threads at once.
            std::vector<std::atomic<int>> hits(static_cast<size_t>(h));
            std::atomic<int> calls{0};
            ParallelBands(h, n, [&](int32_t first, int32_t last) {
                ASSERT_LE(first, last);
                ++calls;
                for (int32_t r = first; r <= last; ++r)
                    ++hits[size_t(r)];
            });
            for (int32_t r = 0; r < h; ++r)
                EXPECT_EQ(hits[size_t(r)].load(), 1) << h << " rows, " << n << " bands, row " << r;
            // Empty bands do nothing.
            EXPECT_EQ(calls.load(), h == 0 ? 0 : (h < n ? 1 : n)) << h << "/" << n;
        }
}

TEST(ForkJoin, OneBandRunsInlineAndBandsRunAtOnce)
{
    const std::thread::id self = std::this_thread::get_id();
    // A single band runs on the calling thread itself.
    ParallelBands(5, 1, [&](int32_t, int32_t) { EXPECT_EQ(std::this_thread::get_id(), self); });

    // Four bands that wait for each other can only finish when they all run at once.
    std::atomic<int> arrived{0};
    std::mutex m;
    std::set<std::thread::id> ids;
    // Each band spins until all four have arrived, so the call only returns if the four run at the
    // same time; the set of thread ids then shows four distinct threads.
    ParallelBands(4, 4, [&](int32_t, int32_t) {
        {
            std::lock_guard<std::mutex> lk(m);
            ids.insert(std::this_thread::get_id());
        }
        ++arrived;
        while (arrived.load() < 4)
            std::this_thread::yield();
    });
    EXPECT_EQ(ids.size(), 4u);
}

TEST(ForkJoin, AFailingBandLetsTheOthersFinishAndRaisesInTheCaller)
{
    for (int32_t n : {1, 4}) {
        std::atomic<int> done{0};
        EXPECT_THROW(ParallelBands(8, n,
                                   [&](int32_t first, int32_t last) {
                                       if (first == 0)
                                           throw std::runtime_error("band 0");
                                       done += last - first + 1;
                                   }),
                     std::runtime_error);
        // One band throws before counting anything, so done stays 0; with 4 bands of 2 rows each,
        // band 0 throws while the other three count 2 rows each, 6 in all, before the exception
        // reaches the caller.
        EXPECT_EQ(done.load(), n == 1 ? 0 : 6) << n;
    }
    // The pool is still usable afterwards, also from inside a band (inline).
    std::atomic<int> rows{0};
    // Four outer bands each run a three-row, three-band split: 4 × 3 = 12 rows counted.
    ParallelBands(4, 4, [&](int32_t, int32_t) { ParallelBands(3, 3, [&](int32_t f, int32_t l) { rows += l - f + 1; }); });
    EXPECT_EQ(rows.load(), 12);
}

// ---- fills ----------------------------------------------------------------------

// A printer profile that counts its conversions and halves every channel.
struct TCountingProfile : colour::TCMProfile {
    // Atomic, since fills may convert on several threads; inline static keeps one counter for the
    // type.
    static inline std::atomic<int> Calls{0};
    void Convert(uint8_t R, uint8_t G, uint8_t B, uint8_t& L8, uint8_t& a8, uint8_t& b8) const
    {
        ++Calls;
        L8 = R / 2;
        a8 = G / 2;
        b8 = B / 2;
    }
    // Installs Convert as the profile's RGB-to-Lab routine through a cast member-function pointer,
    // so every conversion goes through the counter.
    TCountingProfile() { SetRGBToLabConverter(static_cast<TRGBToLabRoutine>(&TCountingProfile::Convert)); }
};

class Fills : public ::testing::Test {
protected:
    // Installs the counting profile and saves each global the tests change, which TearDown puts
    // back.
    void SetUp() override
    {
        savedProfile = data::PrinterProfile;
        savedColour = BackgroundColour;
        savedThreads = data::ThreadCount;
        data::PrinterProfile = &profile;
        TCountingProfile::Calls = 0;
    }
    void TearDown() override
    {
        data::PrinterProfile = savedProfile;
        BackgroundColour = savedColour;
        data::ThreadCount = savedThreads;
    }

    // Owns 13 × 5 buffers: three 16-bit index maps, three 32-bit layers and the band. Make
    // allocates them and returns pointers into them, so the TBuffers must outlive what Make
    // returns.
    struct TBuffers {
        TDibImage maps[3], layers[3];
        TBitmap32 band;
        TBandBuffers Make()
        {
            for (auto& m : maps)
                imaging::NewDib16(&m, 13, 5);
            for (auto& l : layers)
                imaging::NewDib32(&l, 13, 5);
            band.SetSize(13, 5);
            TBandBuffers b;
            b.WarpIndexMap = &maps[0];
            b.WeftIndexMap = &maps[1];
            b.WeftOverIndexMap = &maps[2];
            b.SimulationBuffer = &band;
            b.WarpLayer = &layers[0];
            b.WeftLayer = &layers[1];
            b.WeftOverLayer = &layers[2];
            return b;
        }
    };

    static bool AllWords16(const TDibImage& d, uint16_t v)
    {
        for (int32_t y = 0; y < d.GetHeight(); ++y)
            for (int32_t x = 0; x < d.GetWidth(); ++x) {
                uint16_t p;
                // Read through memcpy one 2-byte word at a time along each scan line, so only the
                // first Width words of a row count and row padding is skipped.
                std::memcpy(&p, d.ScanLine(y) + x * 2, 2);
                if (p != v)
                    return false;
            }
        return true;
    }
    static bool AllWords32(const TDibImage& d, uint32_t v)
    {
        for (int32_t y = 0; y < d.GetHeight(); ++y)
            for (int32_t x = 0; x < d.GetWidth(); ++x) {
                uint32_t p;
                std::memcpy(&p, d.ScanLine(y) + x * 4, 4);
                if (p != v)
                    return false;
            }
        return true;
    }
    static bool AllWords32(const TBitmap32& b, uint32_t v)
    {
        // Assumes the bitmap's pixels are contiguous, Width × Height words with no padding.
        return std::all_of(b.Bits(), b.Bits() + size_t(b.Width()) * size_t(b.Height()),
                           [v](uint32_t p) { return p == v; });
    }

    TCountingProfile profile;
    colour::TCMProfile* savedProfile = nullptr;
    uint32_t savedColour = 0;
    int savedThreads = 1;
};

TEST_F(Fills, LabWhiteAndBackgroundPixels)
{
    // The top byte is alpha: 0xFF opaque, 0xC8 (200) when transparent, 0 for LabWhiteClear,
    // matching LabPixel's last argument used further down.
    EXPECT_EQ(LabWhite(false), 0xFF8080FFu);
    EXPECT_EQ(LabWhite(true), 0xC88080FFu);
    EXPECT_EQ(LabWhiteClear, 0x008080FFu);
    // White never goes through the profile.
    EXPECT_EQ(BackgroundLab(0xFFFFFF, false), LabWhite(false));
    EXPECT_EQ(BackgroundLab(0xFFFFFF, true), LabWhite(true));
    EXPECT_EQ(TCountingProfile::Calls.load(), 0);
    // Red in the low byte: R = 0x20, G = 0x40, B = 0x80.
    EXPECT_EQ(BackgroundLab(0x804020, false), LabPixel(0x10, 0x20, 0x40, 255));
    EXPECT_EQ(BackgroundLab(0x804020, true), LabPixel(0x10, 0x20, 0x40, 200));
    // Two conversions, one for each non-white call above.
    EXPECT_EQ(TCountingProfile::Calls.load(), 2);
    data::PrinterProfile = nullptr;
    // Without a printer profile a non-white background falls back to white.
    EXPECT_EQ(BackgroundLab(0x804020, false), LabWhite(false));
}

TEST_F(Fills, ClearSimulationBuffersForEveryThreadCount)
{
    // third says whether the weft-over map and layer are cleared too; transparent gives background
    // pixels alpha 200 rather than 255.
    struct {
        uint32_t colour;
        bool transparent, third;
        uint32_t expected;
    } cases[] = {
        {0xFFFFFF, false, false, LabWhite(false)},
        {0xFFFFFF, true, true, LabWhite(true)},
        {0x804020, false, true, LabPixel(0x10, 0x20, 0x40, 255)},
        {0x804020, true, false, LabPixel(0x10, 0x20, 0x40, 200)},
    };
    for (const auto& c : cases)
        for (int32_t threads : kThreadCounts) {
            SCOPED_TRACE(testing::Message() << std::hex << c.colour << " transparent " << c.transparent << " third "
                                            << c.third << " threads " << std::dec << threads);
            BackgroundColour = c.colour;
            data::ThreadCount = threads;
            TCountingProfile::Calls = 0;
            TBuffers bufs;
            ClearSimulationBuffers(bufs.Make(), c.third, c.transparent);
            // Index maps are filled with 0xFFFF whatever the colour.
            EXPECT_TRUE(AllWords16(bufs.maps[0], 0xFFFF));
            EXPECT_TRUE(AllWords16(bufs.maps[1], 0xFFFF));
            EXPECT_EQ(AllWords16(bufs.maps[2], 0xFFFF), c.third);
            EXPECT_TRUE(AllWords32(bufs.band, c.expected));
            EXPECT_TRUE(AllWords32(bufs.layers[0], c.expected));
            EXPECT_TRUE(AllWords32(bufs.layers[1], c.expected));
            EXPECT_EQ(AllWords32(bufs.layers[2], c.expected), c.third);
            // White skips the profile for every thread count, not only for one.
            if (c.colour == 0xFFFFFF) {
                EXPECT_EQ(TCountingProfile::Calls.load(), 0);
            }
        }
    // Missing buffers are left alone.
    data::ThreadCount = 4;
    TBitmap32 only(3, 2);
    TBandBuffers b;
    // Only the band buffer is given; the other pointers stay null and must be skipped while the
    // band is still filled.
    b.SimulationBuffer = &only;
    ClearSimulationBuffers(b, true, false);
    EXPECT_TRUE(AllWords32(only, BackgroundLab(BackgroundColour, false)));
}

TEST_F(Fills, LargeFillsAndOddAddresses)
{
    // Large enough for the cache-bypassing stores, with a 16-bit map whose
    // rows are padded.
    TBitmap32 big(1023, 1031);
    // 1023 × 1031 words, an odd width, so the fill cannot rely on rows of whole vector blocks.
    TFillWhiteG32(&big, LabWhiteClear).Execute();
    EXPECT_TRUE(AllWords32(big, LabWhiteClear));
    TDibImage map;
    imaging::NewDib16(&map, 7, 3);
    TFill16(&map).Execute();
    EXPECT_TRUE(AllWords16(map, 0xFFFF));
    // Parts of a fill cover the buffer once, whatever the split.
    TBitmap32 odd(7, 5);
    for (int32_t parts : {1, 3, 8, 40}) {
        odd.Clear(0);
        for (int32_t k = 0; k < parts; ++k) {
            // Part k writes alpha byte k + 1, so each pixel records which part filled it.
            TFillWhiteG32 f(&odd, 0x01000000u * uint32_t(k + 1));
            f.Part = k;
            f.Parts = parts;
            f.Execute();
        }
        uint32_t last = 0;
        // Every one of the 35 pixels must be non-zero, so filled, and the part numbers never go
        // down in pixel order, which shows the parts are contiguous, in order and not overlapping;
        // with 40 parts for 35 pixels some parts are empty.
        for (int32_t i = 0; i < 35; ++i) {
            const uint32_t p = odd.Bits()[i];
            ASSERT_NE(p, 0u) << parts << " parts, pixel " << i;
            ASSERT_GE(p, last) << parts << " parts, pixel " << i; // parts in order, none overlapping
            last = p;
        }
    }
    // Wrong formats are not touched.
    TDibImage map32;
    imaging::NewDib32(&map32, 4, 4);
    // Each fill checks the image's bit depth: the 16-bit fill leaves a 32-bit image at 0, and the
    // 32-bit white fill leaves the 16-bit map at 0xFFFF.
    TFill16(&map32).Execute();
    EXPECT_TRUE(AllWords32(map32, 0));
    TFillWhiteDib32(&map, LabWhite(false)).Execute();
    EXPECT_TRUE(AllWords16(map, 0xFFFF));
}

// ---- banded resampling ------------------------------------------------------------

TBitmap32 Pattern(int32_t w, int32_t h, uint32_t seed)
{
    // A linear congruential stream supplies random alpha and third bytes over a smooth gradient, x
    // in the low byte and y in the next, and its top four bits are XORed into the lowest bits so
    // neighbouring pixels differ.
    TBitmap32 b(w, h);
    uint32_t s = seed;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            const uint32_t smooth = uint32_t((x * 255) / std::max(w - 1, 1)) | (uint32_t((y * 255) / std::max(h - 1, 1)) << 8);
            b.SetPixel(x, y, (smooth | ((s >> 8) & 0xFF0000u) | (s & 0xFF000000u)) ^ (s >> 28));
        }
    return b;
}

bool SameBytes(const TBitmap32& a, const TBitmap32& b)
{
    // Equal sizes first, so the memcmp over a.ByteSize() never reads past b.
    return a.Width() == b.Width() && a.Height() == b.Height() &&
           std::memcmp(a.Bits(), b.Bits(), a.ByteSize()) == 0;
}

TEST(ResampleBanded, SameBytesForEveryBandCount)
{
    // Rectangles are Left, Top, Right, Bottom; the cases cover reduction, enlargement, a single
    // source pixel, inner and out-of-bounds rectangles, long filter windows and fewer rows than
    // bands.
    struct {
        int32_t sw, sh;
        imaging::TRect src;
        int32_t dw, dh;
        imaging::TRect dst;
    } cases[] = {
        {37, 23, {0, 0, 37, 23}, 11, 7, {0, 0, 11, 7}},          // odd reduction
        {1, 1, {0, 0, 1, 1}, 5, 3, {0, 0, 5, 3}},                // one pixel
        {16, 12, {0, 0, 16, 12}, 41, 29, {0, 0, 41, 29}},        // enlargement
        {100, 100, {0, 0, 100, 100}, 3, 97, {0, 0, 3, 97}},      // mixed
        {60, 40, {10, 5, 50, 35}, 30, 30, {4, 3, 26, 28}},       // inner rectangles
        {20, 20, {-5, -5, 25, 25}, 9, 9, {-3, -2, 12, 11}},      // rectangles beyond both bitmaps
        {500, 3, {0, 0, 500, 3}, 2, 2, {0, 0, 2, 2}},            // a far reduction (long windows)
        {8, 9, {0, 0, 8, 9}, 8, 2, {0, 0, 8, 2}},                // fewer rows than bands
    };
    for (const auto& c : cases)
        for (bool lanczos : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " lanczos "
                                            << lanczos);
            const TBitmap32 src = Pattern(c.sw, c.sh, 7);
            TBitmap32 one(c.dw, c.dh);
            // A fixed fill value shows any pixel the resampler leaves untouched, so equal bytes
            // prove the bands wrote the same pixels.
            one.Clear(0x12345678);
            ResampleBanded(src, one, c.dst, c.src, 1, lanczos);
            for (int32_t bands : {2, 4, 8, 3, 64}) {
                TBitmap32 many(c.dw, c.dh);
                many.Clear(0x12345678);
                ResampleBanded(src, many, c.dst, c.src, bands, lanczos);
                // Any number of bands must give byte-for-byte the result of one band, including 64
                // bands on images of only a few rows.
                EXPECT_TRUE(SameBytes(one, many)) << bands << " bands";
            }
            // Pixels outside the destination rectangle are left alone.
            for (int32_t y = 0; y < c.dh; ++y)
                for (int32_t x = 0; x < c.dw; ++x)
                    if (x < c.dst.Left || x >= c.dst.Right || y < c.dst.Top || y >= c.dst.Bottom) {
                        // Pixels outside the destination rectangle keep the fill value.
                        EXPECT_EQ(one.Pixel(x, y), 0x12345678u) << x << "," << y;
                    }
        }
}

TEST(ResampleBanded, ConstantStaysConstant)
{
    const std::pair<int32_t, int32_t> sizes[] = {{7, 5}, {1, 1}, {64, 3}, {300, 200}, {13, 17}};
    for (bool lanczos : {true, false})
        for (auto [sw, sh] : sizes)
            for (auto [dw, dh] : sizes) {
                TBitmap32 src(sw, sh);
                // A constant source must come out exactly constant in every channel, alpha
                // included, for every size pair and both filters, so the weights of each output
                // pixel sum to exactly one after rounding.
                src.Clear(0xC8FF0180);
                TBitmap32 dst(dw, dh);
                ResampleBanded(src, dst, Rect(0, 0, dw, dh), Rect(0, 0, sw, sh), 4, lanczos);
                for (int32_t i = 0; i < dw * dh; ++i)
                    ASSERT_EQ(dst.Bits()[i], 0xC8FF0180u) << sw << "x" << sh << " -> " << dw << "x" << dh;
            }
}

TEST(ResampleBanded, HalvedCheckerboardGivesItsMean)
{
    TBitmap32 src(64, 48);
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x)
            src.SetPixel(x, y, ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u);
    for (bool lanczos : {true, false}) {
        TBitmap32 dst(32, 24);
        ResampleBanded(src, dst, Rect(0, 0, 32, 24), Rect(0, 0, 64, 48), 3, lanczos);
        // Opaque black and white halved must give mid-grey, 127.5 within 1 in each colour channel;
        // a 3-pixel border is left out of the check.
        for (int32_t y = 3; y < 21; ++y)
            for (int32_t x = 3; x < 29; ++x)
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR((dst.Pixel(x, y) >> (8 * c)) & 0xFF, 127.5, 1.0) << x << "," << y << " " << lanczos;
    }
}

TEST(ResampleBanded, DraftReductionByWholeFactorsIsTheBlockMean)
{
    const TBitmap32 src = Pattern(12, 9, 3);
    TBitmap32 dst(4, 3);
    // The draft filter (lanczos false) reducing 12 × 9 to 4 × 3 is a factor of 3 each way, so each
    // output pixel, alpha included, is compared with the mean of its 3 × 3 source block.
    ResampleBanded(src, dst, Rect(0, 0, 4, 3), Rect(0, 0, 12, 9), 2, false);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int32_t j = 0; j < 3; ++j)
                    for (int32_t i = 0; i < 3; ++i)
                        sum += (src.Pixel(x * 3 + i, y * 3 + j) >> (8 * c)) & 0xFF;
                // Two passes of rounded means: within one of the exact mean.
                EXPECT_NEAR(double((dst.Pixel(x, y) >> (8 * c)) & 0xFF), sum / 9.0, 1.0) << x << "," << y;
            }
}

// Pillow's resize(LANCZOS) of the same pictures (tests/simulation/data/make_pillow_lanczos.py).
TEST(ResampleBanded, LanczosMatchesPillow)
{
    // The file holds records of four int32 values (source width and height, target width and
    // height) followed by target width × height RGB bytes; the loop ends at the first header it
    // cannot read.
    std::ifstream in(std::string(VEXO_TEST_DATA_DIR) + "/simulation/data/pillow_lanczos.bin", std::ios::binary);
    ASSERT_TRUE(in) << "fixture missing";
    int cases = 0;
    for (;;) {
        int32_t hdr[4];
        if (!in.read(reinterpret_cast<char*>(hdr), sizeof hdr))
            break;
        const int32_t sw = hdr[0], sh = hdr[1], dw = hdr[2], dh = hdr[3];
        std::vector<uint8_t> ref(size_t(dw) * size_t(dh) * 3);
        ASSERT_TRUE(in.read(reinterpret_cast<char*>(ref.data()), std::streamsize(ref.size())));
        TBitmap32 src(sw, sh);
        for (int32_t y = 0; y < sh; ++y)
            for (int32_t x = 0; x < sw; ++x)
                src.SetPixel(x, y,
                             imaging::Color32(uint8_t(64 + ((x * x * 3 + y * 5) & 127)),
                                              uint8_t(64 + (((x * 11) ^ (y * 7)) & 127)),
                                              uint8_t(64 + (((x + y) * 9) & 127))));
        TBitmap32 dst(dw, dh);
        ResampleBanded(src, dst, Rect(0, 0, dw, dh), Rect(0, 0, sw, sh), 4, true);
        int worst = 0;
        double total = 0;
        for (int32_t y = 0; y < dh; ++y)
            for (int32_t x = 0; x < dw; ++x) {
                const uint32_t p = dst.Pixel(x, y);
                const uint8_t ours[3] = {imaging::RedComponent(p), imaging::GreenComponent(p), imaging::BlueComponent(p)};
                for (int c = 0; c < 3; ++c) {
                    const int d = std::abs(int(ours[c]) - int(ref[(size_t(y) * size_t(dw) + size_t(x)) * 3 + size_t(c)]));
                    worst = std::max(worst, d);
                    total += d;
                }
            }
        // Pillow weighs in 22-bit fixed point, we in 10 bits: a level or two apart.
        EXPECT_LE(worst, 2) << sw << "x" << sh << " -> " << dw << "x" << dh;
        // Besides the worst channel, the mean absolute difference per channel must stay under 0.35
        // levels.
        EXPECT_LT(total / (double(dw) * dh * 3), 0.35) << sw << "x" << sh << " -> " << dw << "x" << dh;
        ++cases;
    }
    // Exactly four records must be read, so a truncated or empty file fails here.
    EXPECT_EQ(cases, 4);
}

TEST(ResampleBanded, NothingDrawnForEmptyRectangles)
{
    const TBitmap32 src = Pattern(10, 10, 1);
    // Pairs of source and destination rectangles: zero-width source, zero-width destination,
    // source wholly outside the source bitmap, destination wholly outside the 5 × 5 target, and an
    // inverted source.
    const imaging::TRect empties[][2] = {
        {{0, 0, 0, 10}, {0, 0, 5, 5}}, {{0, 0, 10, 10}, {3, 3, 3, 5}}, {{20, 20, 30, 30}, {0, 0, 5, 5}},
        {{0, 0, 10, 10}, {6, 6, 9, 9}}, {{5, 5, 2, 2}, {0, 0, 5, 5}},
    };
    for (const auto& e : empties) {
        TBitmap32 dst(5, 5);
        dst.Clear(0xABCDEF01);
        ResampleBanded(src, dst, e[1], e[0], 4, true);
        for (int32_t i = 0; i < 25; ++i)
            ASSERT_EQ(dst.Bits()[i], 0xABCDEF01u);
    }
}

TEST(ResampleBanded, RectanglesOutOfAllProportionDrawNothingAndReturn)
{
    // Every one of 100,000 target pixels would weigh all 60,000 source pixels.
    TBitmap32 src(60000, 1), dst(100000, 1);
    src.Clear(0xFF102030);
    dst.Clear(0xABCDEF01);
    // The source rectangle spans INT32_MIN + 1 to INT32_MAX, a width too large for int32; the call
    // must return with the target untouched.
    ResampleBanded(src, dst, Rect(0, 0, 100000, 1), Rect(INT32_MIN + 1, 0, INT32_MAX, 1), 4, true);
    EXPECT_TRUE(std::all_of(dst.Bits(), dst.Bits() + 100000, [](uint32_t p) { return p == 0xABCDEF01u; }));
}

// ---- random tables ------------------------------------------------------------------

TEST(RandomTables, DrawnFromTheSystemGeneratorAndReadByRowNumber)
{
    platform::RandSeed = 1234;
    // Uniform(1000, 20) takes its values from platform::Random(20) in order, so replaying the same
    // seed gives them one by one.
    const TRandomTable t = TRandomTable::Uniform(1000, 20);
    const uint32_t after = platform::RandSeed;
    platform::RandSeed = 1234;
    for (int32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(t.At(i), platform::Random(20)) << i;
    platform::NextRandSeed(); // the draw for the row starts
    // Uniform consumes one more draw than its 1000 values; that single NextRandSeed brings the
    // seed to where Uniform left it.
    EXPECT_EQ(platform::RandSeed, after);

    platform::RandSeed = 1234;
    const TRandomTable same = TRandomTable::Uniform(1000, 20);
    std::set<int32_t> starts;
    for (int64_t row = 0; row < 200; ++row) {
        const int32_t s = t.RowStart(row);
        ASSERT_GE(s, 0);
        ASSERT_LT(s, 1000);
        // Row starts lie in 0 to 999 and depend only on the table and the row, so an equal table
        // gives the same start for each row.
        EXPECT_EQ(s, same.RowStart(row));
        starts.insert(s);
    }
    EXPECT_GT(starts.size(), 150u); // rows do not all start at the same place
    // Indices wrap modulo the size, so -1 reads 999 and 1000 reads 0; Next wraps 999 to 0.
    EXPECT_EQ(t.At(-1), t.At(999));
    EXPECT_EQ(t.At(1000), t.At(0));
    EXPECT_EQ(t.Next(999), 0);
    EXPECT_EQ(t.Next(5), 6);

    const TRandomTable zero = TRandomTable::Uniform(16, 0);
    for (int32_t v : zero.Values())
        EXPECT_EQ(v, 0);
    // A requested size of 0 still gives a table of one value.
    EXPECT_EQ(TRandomTable(0, [] { return 7; }).Size(), 1);

    TRowRandom a(99, 12), b(99, 12), c(99, 13);
    int32_t differ = 0;
    for (int i = 0; i < 50; ++i) {
        const int32_t va = a.Random(1000);
        // The same two arguments give the same stream; changing the second, 12 to 13, changes more
        // than 40 of 50 draws.
        EXPECT_EQ(va, b.Random(1000));
        differ += va != c.Random(1000);
        EXPECT_GE(va, 0);
        EXPECT_LT(va, 1000);
    }
    EXPECT_GT(differ, 40);
    // Random(0) gives 0, as Uniform with a maximum of 0 gives all zeros.
    EXPECT_EQ(a.Random(0), 0);
}

} // namespace
