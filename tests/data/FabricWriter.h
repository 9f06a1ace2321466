#pragma once
// Writer of fabric files for the tests: a description in, the bytes of any
// version of the layout out. Fields a version does not carry are left out.

#include "data/FabricModel.h"
#include "data/FabricSections.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fabrictest {

struct TYarnDesc {
    std::string Name;
    bool Embedded = false;          // from version 27
    int32_t RecordVersion = 23;
    float Count = 40;
    int32_t Unit = 0;
    int32_t Plies = 1;
    int32_t Twist = 300;
    uint8_t L8 = 128, a8 = 128, b8 = 128;
};

struct TFabricDesc {
    int Version = 32;
    bool Jacquard = false;
    std::string Folder = "C:\\Datas", SubFolder = "Fils";
    int32_t Colourways = 1;
    int32_t Ends = 8, Picks = 4, Shafts = 4, DentRepeat = 4;
    int32_t Total = 200, Left = 0, Right = 0;
    long double ReedSpace = 20, ReedNumber = 10;
    int32_t Dents = 200; // version 1
    long double RawWidth = 19, FinishedWidth = 18;
    int32_t Denting = 2;
    long double Shrinkage = 5, WarpDensity = 22, Separator = 12;
    std::array<long double, 16> WeftDensities{};
    int32_t WarpYarns = 2, WeftYarns = 2;
    TMatrix Weave;                   // Picks × Ends (jacquard) or Picks × Shafts
    std::vector<uint8_t> Markers;    // DentRepeat
    std::vector<uint8_t> WarpSeq, PickFlags, Zones, WeftSeq;
    std::vector<int32_t> Threading;  // Ends (dobby)
    uint8_t TuftsByte = 0;
    std::vector<uint8_t> TuftPicks{1, 0}, TuftEndRuns{0, 1};
    std::vector<int32_t> TuftKinds{3, 0x105};
    std::vector<uint8_t> OldEmptyFlags{0}; // 11 <= v < 24
    std::vector<int32_t> EmptyDents;       // v >= 24: Ends entries
    std::vector<uint8_t> LeftMarkers, LeftYarns, RightMarkers, RightYarns;
    std::vector<int32_t> LeftThreading, RightThreading;
    std::vector<TYarnDesc> WarpEntries, WeftEntries; // Colourways × yarn count
    // Field 65 as it stands (the opening byte included); empty: the byte 0.
    std::vector<uint8_t> DesignBytes;
    int32_t ClearedSlot = 99;
    data::TEffectValues Effects;
    std::vector<uint8_t> SmallThumb, LargeThumb; // BMP files; empty: a 2 × 2 picture
    std::vector<uint8_t> Overview;

    // A small consistent fabric.
    static TFabricDesc Sample(int Version, bool Jacquard);
};

std::vector<uint8_t> WriteFabric(const TFabricDesc& d);

// A 24-bit BMP file of w × h pixels.
std::vector<uint8_t> BmpFile(int w, int h);
// A zlib block (Int64 length, then the stream) of bytes.
void PutBlock(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes);
void PutI32(std::vector<uint8_t>& out, int32_t v);
void PutText(std::vector<uint8_t>& out, const std::string& t);

// A complete design section of version d with an 8-bit 4 × 3 map, C1..C4 of
// 2, 2, 10, 3, a weft map of 3 rows (slots, 255) and a warp map; for d >= 9
// the weft rows are stored as lists (RowLists, each written with k = size - 1).
struct TDesignDesc {
    int Version = 9;
    std::vector<std::vector<int32_t>> RowLists = {{0, 1, 2}, {1}, {2, 0}};
    bool Tufts = false;
};
std::vector<uint8_t> WriteCompleteDesign(const TDesignDesc& d);
// A weave setup section of version s with one cell picture and one preview.
std::vector<uint8_t> WriteWeaveSetup(int s);
// A mapped-bitmap stream of an 8-bit w × h map with a 256-entry palette,
// pixel (x, y) = Pixel(x, y).
std::vector<uint8_t> Map8(int w, int h, uint8_t (*Pixel)(int, int));

} // namespace fabrictest
