// The colour profile object, its converters and the conversion of single colours
// and single pixels.

#include "colour/CMProfile.h"

#include "colour/CMProfile_deltae.h"
#include "colour/ColorLib.h"
#include "colour/NearestColors.h"
#include "colour/TripletInterp.h"

#include "platform/MappedFile.h"
#include "platform/Tick.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace colour {

namespace {

// Lab bytes: the product or sum formed in single precision, rounded half to
// even, low 8 bits kept.
inline uint8_t LToByte(float L)
{
    // L* is scaled to 0..255 in single precision and rounded half to even. L* 100 gives 255;
    // values past that range wrap instead of clamping.
    const float p = L * 2.55f;
    return static_cast<uint8_t>(std::lrintf(p) & 0xFF);
}
inline uint8_t ABToByte(float ab)
{
    const float p = ab + 128.0f;
    // a* and b* are offset by 128, so -128 gives 0 and 0 gives 128. Overflow wraps: 127.5 gives
    // 255.5, which rounds to 256 and is kept as 0.
    return static_cast<uint8_t>(std::lrintf(p) & 0xFF);
}
// A grid value rounded half to even, low 8 bits kept (no clamping).
inline uint8_t GridByte(float v) { return static_cast<uint8_t>(std::lrintf(v) & 0xFF); }

// The header's date form: Unix seconds plus the local UTC offset, divided by 86400, plus 25569,
// the day count from 1899-12-30 to 1970-01-01. Local midnight on 1970-01-01 gives 25569.0.
double NowAsDateTime()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const time_t t = system_clock::to_time_t(now);
    struct tm local {};
    localtime_r(&t, &local);
    const double secs = duration<double>(now.time_since_epoch()).count() + double(local.tm_gmtoff);
    return secs / 86400.0 + 25569.0;
}

// 2 MiB, the large-page size; the table allocation is rounded up to whole pages of this size.
constexpr size_t kHugePage = size_t(2) << 20;
// aligned_alloc needs a size that is a multiple of the alignment. Bytes is 50,331,648, exactly 24
// pages; the 4 bytes of padding push it to 25 pages, 52,428,800 bytes.
constexpr size_t LUTAllocBytes()
{
    // 4 bytes of padding so that the last entry can be fetched as one 32-bit load.
    return (size_t(TCMProfileLUT::Bytes) + 4 + kHugePage - 1) / kHugePage * kHugePage;
}

} // namespace

// ---- tables ------------------------------------------------------------------

TCMProfileLUT::TCMProfileLUT() = default;
TCMProfileLUT::~TCMProfileLUT() { Free(); }

// Only a mapped table holds a non-empty mapping; an allocated table has none.
bool TCMProfileLUT::Mapped() const { return mapping_ && !mapping_->Empty(); }

// Free runs first, so when Map fails both mapping_ and data_ are null and Empty() is true.
bool TCMProfileLUT::MapFile(int Fd, int64_t Offset)
{
    Free();
    auto mapping = std::make_unique<platform::TMappedFileRange>();
    // The same padding as a table in memory.
    if (!mapping->Map(Fd, Offset, size_t(Bytes), 4))
        return false;
    mapping_ = std::move(mapping);
    data_ = const_cast<uint8_t*>(mapping_->Data());
    return true;
}

// A mapped table is released because it is read-only. An existing allocated buffer is reused as it
// is, cleared only when Zeroed is set.
void TCMProfileLUT::Allocate(bool Zeroed)
{
    if (Mapped())
        Free();
    if (data_) {
        if (Zeroed)
            std::memset(data_, 0, LUTAllocBytes());
        return;
    }
    void* p = std::aligned_alloc(kHugePage, LUTAllocBytes());
    if (!p)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // Random lookups over 48 MiB: large pages spare most of the TLB misses.
    madvise(p, LUTAllocBytes(), MADV_HUGEPAGE);
#endif
    // Without Zeroed only the padding is cleared: the caller fills every entry, and the 4 bytes
    // past the last entry must read as zero when that entry is fetched as 32 bits.
    if (Zeroed)
        std::memset(p, 0, LUTAllocBytes());
    else // only the padding past the entries
        std::memset(static_cast<uint8_t*>(p) + Bytes, 0, LUTAllocBytes() - size_t(Bytes));
    data_ = static_cast<uint8_t*>(p);
}

// A mapped table is released by resetting the mapping; otherwise the aligned_alloc buffer is
// freed. Because data_ ends null, Empty() holds afterwards and a second Free does nothing.
void TCMProfileLUT::Free()
{
    if (Mapped())
        mapping_.reset();
    else
        std::free(data_);
    data_ = nullptr;
}

// ---- small shared types ----------------------------------------------------------

int CompareItemTriDeltaE(const TItemTriDeltaE& Item1, const TItemTriDeltaE& Item2)
{
    // NaN differences compare neither below nor above, so they give 0 against anything.
    if (Item1.Difference < Item2.Difference)
        return -1;
    if (Item1.Difference > Item2.Difference)
        return 1;
    return 0;
}

// ---- life ----------------------------------------------------------------------

TCMProfile::TCMProfile()
    : ColorDifference(&colour::DefaultDeltaE), labToRGB_(&TCMProfile::LabToRGBGrid),
      rgbToLab_(&TCMProfile::RGBToLabGrid)
{
    // Each new profile is dated with the current local date and time.
    Header.CreationDate = NowAsDateTime();
}

TCMProfile::~TCMProfile() = default;

// Sets the member-function pointers that every conversion goes through. A table counts only when
// its flag is set and its data is loaded.
void TCMProfile::SelectConverters()
{
    const bool labTable = LabToRGBIsTable && !LabToRGBLUTData.Empty();
    const bool rgbTable = RGBToLabIsTable && !RGBToLabLUTData.Empty();
    if (DeviceKind == 2) {
        // Device kind 2 uses the Lab->RGB grid whenever one exists, even when the table flag is
        // set.
        labToRGB_ = (LabToRGBInterp || !labTable) ? &TCMProfile::LabToRGBGrid : &TCMProfile::LabToRGBLUT;
        rgbToLab_ = rgbTable ? &TCMProfile::RGBToLabLUT : &TCMProfile::RGBToLabGrid;
        // With no flag and no grid, a loaded table is still chosen over a grid routine that would
        // write nothing.
        if (!rgbTable && !RGBToLabInterp && !RGBToLabLUTData.Empty())
            rgbToLab_ = &TCMProfile::RGBToLabLUT;
    } else {
        // Kinds other than 2 mirror this: RGB->Lab uses the grid whenever one exists or no table
        // is loaded.
        rgbToLab_ = (RGBToLabInterp || RGBToLabLUTData.Empty()) ? &TCMProfile::RGBToLabGrid
                                                                : &TCMProfile::RGBToLabLUT;
        labToRGB_ = labTable ? &TCMProfile::LabToRGBLUT : &TCMProfile::LabToRGBGrid;
        if (!labTable && !LabToRGBInterp && !LabToRGBLUTData.Empty())
            labToRGB_ = &TCMProfile::LabToRGBLUT;
    }
}

// ---- converter routines ------------------------------------------------------------

namespace {

// One entry of a 3-byte lookup table; nothing when there is no table.
inline void LookupLUT(const uint8_t* Table, size_t Index, uint8_t& O0, uint8_t& O1, uint8_t& O2)
{
    // Without a table the outputs are left as they are; the callers here start them at 0.
    if (!Table)
        return;
    // Entries are 3 bytes each at LUTIndex x 3. The highest index, 16,777,215, starts at byte
    // 50,331,645.
    const uint8_t* e = Table + Index * 3;
    O0 = e[0];
    O1 = e[1];
    O2 = e[2];
}

// One interpolated value of a grid; nothing when there is no grid.
inline void LookupGrid(const TInterpLinearTriplet* Grid, uint8_t I0, uint8_t I1, uint8_t I2, uint8_t& O0,
                       uint8_t& O1, uint8_t& O2)
{
    // A grid with no points is treated as absent.
    if (!Grid || Grid->count <= 0)
        return;
    TTriplet v;
    Grid->Interpolate(I0, I1, I2, v);
    // Grid values are rounded and wrapped, not clamped: 256.0 gives 0 and -1.0 gives 255.
    O0 = GridByte(v.x);
    O1 = GridByte(v.y);
    O2 = GridByte(v.z);
}

} // namespace

void TCMProfile::LabToRGBLUT(uint8_t L8, uint8_t a8, uint8_t b8, uint8_t& R, uint8_t& G, uint8_t& B) const
{
    LookupLUT(LabToRGBLUTData.Data(), size_t(LUTIndex(L8, a8, b8)), R, G, B);
}

void TCMProfile::LabToRGBGrid(uint8_t L8, uint8_t a8, uint8_t b8, uint8_t& R, uint8_t& G, uint8_t& B) const
{
    LookupGrid(LabToRGBInterp.get(), L8, a8, b8, R, G, B);
}

// The per-colour path is used unless the active converter is the table routine and a table is
// loaded. The fast path reads the same entries LabToRGBLUT would, so the results are identical.
void TCMProfile::LabBytesToRGBMany(const uint8_t* Lab, uint8_t* RGB, size_t Count) const
{
    const uint8_t* table = LabToRGBLUTData.Data();
    if (labToRGB_ != &TCMProfile::LabToRGBLUT || !table) {
        for (size_t i = 0; i < Count; ++i, Lab += 3, RGB += 3)
            LabBytesToRGB(Lab[0], Lab[1], Lab[2], RGB[0], RGB[1], RGB[2]);
        return;
    }
    // The table is 48 MB: nearly every entry is a cache miss. Asking for the
    // entries some colours ahead lets the misses run side by side.
    constexpr size_t Ahead = 16;
    auto entry = [table](const uint8_t* c) { return table + size_t(LUTIndex(c[0], c[1], c[2])) * 3; };
    // Requests up to the first 16 entries before any of them is read.
    for (size_t i = 0; i < Count && i < Ahead; ++i)
        __builtin_prefetch(entry(Lab + 3 * i));
    for (size_t i = 0; i < Count; ++i, Lab += 3, RGB += 3) {
        // Lab has already advanced to colour i, so Lab + 3 x Ahead is colour i + 16. This keeps 16
        // fetches in flight, and the test stops any fetch past the last colour.
        if (i + Ahead < Count)
            __builtin_prefetch(entry(Lab + 3 * Ahead));
        const uint8_t* e = entry(Lab);
        RGB[0] = e[0];
        RGB[1] = e[1];
        RGB[2] = e[2];
    }
}

void TCMProfile::RGBToLabLUT(uint8_t R, uint8_t G, uint8_t B, uint8_t& L8, uint8_t& a8, uint8_t& b8) const
{
    LookupLUT(RGBToLabLUTData.Data(), size_t(LUTIndex(R, G, B)), L8, a8, b8);
}

void TCMProfile::RGBToLabGrid(uint8_t R, uint8_t G, uint8_t B, uint8_t& L8, uint8_t& a8, uint8_t& b8) const
{
    LookupGrid(RGBToLabInterp.get(), R, G, B, L8, a8, b8);
}

// ---- single colours and pixels ---------------------------------------------------------

void TCMProfile::LabToRGB(float L, float a, float b, uint8_t& R, uint8_t& G, uint8_t& B) const
{
    LabBytesToRGB(LToByte(L), ABToByte(a), ABToByte(b), R, G, B);
}

void TCMProfile::RGBToLab(uint8_t R, uint8_t G, uint8_t B, float& L, float& a, float& b) const
{
    uint8_t L8 = 0, a8 = 0, b8 = 0;
    RGBToLabBytes(R, G, B, L8, a8, b8);
    // Divides in long double before narrowing: L8 255 gives 100 and a8 128 gives a* 0.
    L = static_cast<float>(static_cast<long double>(L8) / 2.55L);
    a = static_cast<float>(int(a8) - 128);
    b = static_cast<float>(int(b8) - 128);
}

// Lab comes from bytes 0..2, B is written to byte 0, G to 1 and R to 2, and byte 3 passes through.
uint32_t TCMProfile::LabPixelToRGBPixel(uint32_t Pixel) const
{
    uint8_t R = 0, G = 0, B = 0;
    LabBytesToRGB(uint8_t(Pixel), uint8_t(Pixel >> 8), uint8_t(Pixel >> 16), R, G, B);
    return uint32_t(B) | (uint32_t(G) << 8) | (uint32_t(R) << 16) | (Pixel & 0xFF000000u);
}

uint32_t TCMProfile::RGBPixelToLabPixel(uint32_t Pixel) const
{
    uint8_t L8 = 0, a8 = 0, b8 = 0;
    // The packed RGB pixel holds R in byte 2 and B in byte 0.
    RGBToLabBytes(uint8_t(Pixel >> 16), uint8_t(Pixel >> 8), uint8_t(Pixel), L8, a8, b8);
    return uint32_t(L8) | (uint32_t(a8) << 8) | (uint32_t(b8) << 16) | (Pixel & 0xFF000000u);
}

// Writes in B, G, R order, as a 3-byte RGB record; byte 3 of Pixel is dropped.
void TCMProfile::LabPixelToRGBBytes(uint8_t* Record, uint32_t Pixel) const
{
    uint8_t R = 0, G = 0, B = 0;
    LabBytesToRGB(uint8_t(Pixel), uint8_t(Pixel >> 8), uint8_t(Pixel >> 16), R, G, B);
    Record[0] = B;
    Record[1] = G;
    Record[2] = R;
}

void TCMProfile::RGBPixelToLabBytes(uint8_t* Record, uint32_t Pixel) const
{
    uint8_t L8 = 0, a8 = 0, b8 = 0;
    RGBToLabBytes(uint8_t(Pixel >> 16), uint8_t(Pixel >> 8), uint8_t(Pixel), L8, a8, b8);
    Record[0] = L8;
    Record[1] = a8;
    Record[2] = b8;
}

// ---- reproduction ------------------------------------------------------------------------

bool TCMProfile::IsReproducibleBytes(uint8_t L8, uint8_t a8, uint8_t b8) const
{
    uint8_t R = 0, G = 0, B = 0;
    LabBytesToRGB(L8, a8, b8, R, G, B);
    // When no channel is at 0 or 255 the colour counts as reproducible with no round trip. A
    // clipped channel instead requires the round trip to land within 1 of every Lab byte: L8 200
    // returning as 198 fails.
    auto inside = [](uint8_t c) { return c != 0 && c != 255; };
    if (inside(R) && inside(G) && inside(B))
        return true;
    uint8_t L2 = 0, a2 = 0, b2 = 0;
    RGBToLabBytes(R, G, B, L2, a2, b2);
    return std::abs(int(L8) - int(L2)) <= 1 && std::abs(int(a8) - int(a2)) <= 1 &&
           std::abs(int(b8) - int(b2)) <= 1;
}

bool TCMProfile::IsReproducible(float L, float a, float b) const
{
    return IsReproducibleBytes(LToByte(L), ABToByte(a), ABToByte(b));
}

// A round trip through the active converters. The result is quantised: L* in steps of 1/2.55, and
// a* and b* in whole units.
void TCMProfile::ReproducedLab(float L, float a, float b, float& L2, float& a2, float& b2) const
{
    uint8_t R = 0, G = 0, B = 0;
    LabToRGB(L, a, b, R, G, B);
    RGBToLab(R, G, B, L2, a2, b2);
}

float TCMProfile::DeltaE2000ToReproduced(float L, float a, float b) const
{
    float L2, a2, b2;
    ReproducedLab(L, a, b, L2, a2, b2);
    return DeltaE2000(L, a, b, L2, a2, b2, 1, 1, 1);
}

float TCMProfile::DeltaE94ToReproduced(float L, float a, float b) const
{
    float L2, a2, b2;
    ReproducedLab(L, a, b, L2, a2, b2);
    return DeltaE94(L, a, b, L2, a2, b2);
}

// ---- colour differences ----------------------------------------------------------------

float TCMProfile::DeltaE2000(double L1, double a1, double b1, double L2, double a2, double b2,
                             double kL, double kC, double kH)
{
    return colour::DeltaE2000(L1, a1, b1, L2, a2, b2, kL, kC, kH);
}

float TCMProfile::DefaultDeltaE(float L1, float a1, float b1, float L2, float a2, float b2)
{
    return colour::DefaultDeltaE(L1, a1, b1, L2, a2, b2);
}

float TCMProfile::DeltaE94(float L1, float a1, float b1, float L2, float a2, float b2)
{
    return colour::DeltaE94(L1, a1, b1, L2, a2, b2);
}

float TCMProfile::DeltaE2000Direct(double L1, double a1, double b1, double L2, double a2, double b2,
                                   double kL, double kC, double kH)
{
    return colour::DeltaE2000Direct(L1, a1, b1, L2, a2, b2, kL, kC, kH);
}

// ---- nearest colours ---------------------------------------------------------------------

void TCMProfile::FindNearestColors(const TColorLibList& Colors, bool UseThreshold, float L, float a,
                                   float b, float Threshold, int32_t& Count, TTabInteger& Indices,
                                   bool ReproducibleOnly) const
{
    // One point per colour, so result indices are positions in Colors; a null colour keeps its
    // slot, marked by a NaN L.
    std::vector<TLabPoint> lab(Colors.size());
    for (size_t i = 0; i < Colors.size(); ++i) {
        if (const TColorLib* c = Colors[i].get())
            lab[i] = {double(c->L), double(c->A), double(c->B)};
        else
            lab[i].L = std::numeric_limits<double>::quiet_NaN();
    }
    FindNearestLab(*this, lab, UseThreshold, L, a, b, Threshold, Count, Indices, ReproducibleOnly);
}

// ---- corrections ------------------------------------------------------------------------------

void TCMProfile::ComputeLabCorrection(TLabCorrection& Correction, float LOrigin, float AOrigin,
                                      float BOrigin, float LFound, float AFound, float BFound,
                                      float CoeffL, float Coeffa, float Coeffb)
{
    // Found minus origin, scaled per axis: origin L 50, found 53 and CoeffL 0.5 give dL 1.5.
    Correction.dL = (LFound - LOrigin) * CoeffL;
    Correction.da = (AFound - AOrigin) * Coeffa;
    Correction.db = (BFound - BOrigin) * Coeffb;
}

namespace {
struct TByteShifts {
    uint8_t dL8, da8, db8;
};
// Shifts in Lab-byte units. dL 1.5 becomes 3.825, which rounds to 4. Negative shifts wrap, so da
// -2 becomes 254, and subtracting 254 modulo 256 adds 2.
TByteShifts ShiftsOf(const TLabCorrection& c)
{
    // round(2.55 x dL), round(da), round(db), half to even, modulo 256.
    const float pL = 2.55f * c.dL;
    return {uint8_t(std::lrintf(pL) & 0xFF), uint8_t(std::lrintf(c.da) & 0xFF),
            uint8_t(std::lrintf(c.db) & 0xFF)};
}
} // namespace

// Subtracts modulo 256: L8 2 minus a shift of 4 gives 254. Byte 3 is kept.
uint32_t TCMProfile::ShiftLabPixel(uint32_t Pixel, uint8_t dL8, uint8_t da8, uint8_t db8)
{
    const uint8_t L = uint8_t(uint8_t(Pixel) - dL8);
    const uint8_t a = uint8_t(uint8_t(Pixel >> 8) - da8);
    const uint8_t b = uint8_t(uint8_t(Pixel >> 16) - db8);
    return uint32_t(L) | (uint32_t(a) << 8) | (uint32_t(b) << 16) | (Pixel & 0xFF000000u);
}

// The same subtraction written into a 3-byte Lab record; note that db8 comes after Pixel in the
// argument list.
void TCMProfile::ShiftLabBytes(uint8_t dL8, uint8_t da8, uint32_t Pixel, uint8_t db8, uint8_t* Record)
{
    Record[0] = uint8_t(uint8_t(Pixel) - dL8);
    Record[1] = uint8_t(uint8_t(Pixel >> 8) - da8);
    Record[2] = uint8_t(uint8_t(Pixel >> 16) - db8);
}

uint32_t TCMProfile::CorrectLabPixel(uint32_t Pixel, const TLabCorrection& Correction)
{
    const TByteShifts s = ShiftsOf(Correction);
    return ShiftLabPixel(Pixel, s.dL8, s.da8, s.db8);
}

// Runs the array form on a one-element array.
uint32_t TCMProfile::CorrectLabPixelClamped(uint32_t Pixel, const TLabCorrection& Correction)
{
    CorrectLabPixelsClamped(&Pixel, 1, Correction);
    return Pixel;
}

void TCMProfile::CorrectLabPixelsClamped(uint32_t* Pixels, int64_t Count, const TLabCorrection& Correction)
{
    // The shifts of the wrapping form, before they are cut to a byte.
    auto shift = [](float v) {
        // NaN or infinity gives no shift. Clamping to ±1024 keeps the rounded value within int32
        // before lrintf.
        return std::isfinite(v) ? static_cast<int32_t>(std::lrintf(std::clamp(v, -1024.0f, 1024.0f))) : 0;
    };
    const int32_t dL = shift(2.55f * Correction.dL), da = shift(Correction.da), db = shift(Correction.db);
    auto byte = [](int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
    // Each byte is clamped, not wrapped: L8 3 with dL 4 gives 0, where the wrapping form gives
    // 255.
    for (int64_t i = 0; i < Count; ++i) {
        const uint32_t p = Pixels[i];
        Pixels[i] = byte(int32_t(p & 0xFF) - dL) | (byte(int32_t((p >> 8) & 0xFF) - da) << 8) |
                    (byte(int32_t((p >> 16) & 0xFF) - db) << 16) | (p & 0xFF000000u);
    }
}

bool TCMProfile::CorrectLabPixels(void* Pixels, int64_t Count, int32_t PixelType,
                                  const TLabCorrection& Correction)
{
    // Any other type returns false and changes nothing.
    if (PixelType != PixelType3Bytes && PixelType != PixelType32Bits)
        return false;
    const TByteShifts s = ShiftsOf(Correction);
    if (PixelType == PixelType32Bits) {
        auto* p = static_cast<uint32_t*>(Pixels);
        // Pixels are independent, so walking from the end gives the same result.
        for (int64_t i = Count - 1; i >= 0; --i)
            p[i] = ShiftLabPixel(p[i], s.dL8, s.da8, s.db8);
    } else {
        auto* p = static_cast<uint8_t*>(Pixels);
        for (int64_t i = Count - 1; i >= 0; --i) {
            // A 3-byte record is L8, a8, b8 and has no fourth byte to carry through.
            uint8_t* q = p + i * 3;
            q[0] = uint8_t(q[0] - s.dL8);
            q[1] = uint8_t(q[1] - s.da8);
            q[2] = uint8_t(q[2] - s.db8);
        }
    }
    return true;
}

void TCMProfile::CorrectLabPixels(void* Pixels, int64_t Count, const TLabCorrection& Correction,
                                  int32_t PixelType)
{
    // The throwing form, for the callers' argument order.
    if (!CorrectLabPixels(Pixels, Count, PixelType, Correction))
        throw EConversionError("Lab correction failed: unknown pixel type");
}

} // namespace colour
