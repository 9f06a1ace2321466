// The slub and space-dye wizards' builds from hostile grid cells and editor
// values (a paste can put any text in a cell): refused with a message or
// built, never a crash, an over-read or a hang.
#include "data/YarnUnit.h"
#include "yarn/SlubF.h"
#include "yarn/SpaceDF.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Reads the fuzz input front to back; once the bytes run out every read gives 0, so each parameter
// and cell still gets a value however short the input is.
struct TReader {
    const uint8_t* p;
    size_t n;
    // At the end of the input this returns 0 without moving, which makes every later field read as
    // zero.
    uint8_t Byte() { return n ? (--n, *p++) : 0; }
    // Takes three bytes: a kind, then a value whose whole part is the second byte and whose
    // fraction is the third in 1/256ths; kind % 5 picks plain, negated, times 1000, divided by
    // 1000 or zero. Example: bytes 2, 3, 128 give (3 + 0.5) * 1000 = 3500.
    double Number()
    {
        const uint8_t kind = Byte();
        const double v = double(Byte()) + double(Byte()) / 256.0;
        switch (kind % 5) {
        case 0: return v;
        case 1: return -v;
        case 2: return v * 1000;
        case 3: return v / 1000;
        default: return 0;
        }
    }
    std::string Cell()
    {
        // The length is one byte mod 12, capped at what is left, so a cell holds up to 11 raw
        // bytes, which may be any bytes at all.
        const size_t len = std::min<size_t>(Byte() % 12, n);
        std::string s(reinterpret_cast<const char*>(p), len);
        p += len;
        n -= len;
        return s;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    using namespace yarn;
    TReader r{Data, Size};
    TSlubParams sp;
    sp.Count = r.Number();
    sp.Unit = r.Byte() % 5;
    sp.SlubCount = r.Number();
    sp.MaterialFactor = r.Number();
    sp.Twist = r.Number();
    sp.TwistDirection = r.Byte() % 3;
    sp.Relief = r.Number();
    sp.Roundness = r.Number();
    sp.Contrast = r.Number();
    sp.Wash = r.Byte() & 1;
    sp.Prewash = r.Byte() % 101;
    // Two, four or six slub rows, from 2 + 2 * (byte % 3).
    std::vector<TSlubRow> rows(size_t(2 + 2 * (r.Byte() % 3)));
    for (auto& row : rows) {
        row.Length = r.Cell();
        row.LeftSlope = r.Cell();
        row.RightSlope = r.Cell();
        row.Color = LabPixel(r.Byte(), r.Byte(), r.Byte());
    }
    TSlubBuild out;
    BuildSlubYarn(sp, rows, out);

    TSpaceDyeParams dp;
    dp.Count = r.Number();
    dp.Unit = r.Byte() % 5;
    dp.MaterialFactor = r.Number();
    dp.Twist = r.Number();
    dp.TwistDirection = r.Byte() % 3;
    dp.Transition = r.Number();
    dp.Relief = r.Number();
    dp.Roundness = r.Number();
    // One to six space-dye rows.
    std::vector<TSpaceDyeRow> drows(size_t(1 + r.Byte() % 6));
    for (auto& row : drows) {
        row.Length = r.Cell();
        row.Color = LabPixel(r.Byte(), r.Byte(), r.Byte());
    }
    std::unique_ptr<imaging::TZDataBitMap> pic;
    // Scattering runs only on a picture the build accepted; a refusal or a null picture skips it.
    if (BuildSpaceDyePicture(dp, drows, pic).IsOk() && pic)
        ScatterSpaceDyePicture(*pic);
    return 0;
}
