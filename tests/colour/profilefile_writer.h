#pragma once
// Writes colour-profile files of every version, for the tests and for the tool
// that makes the profiles the program ships. The program itself never writes
// profiles.

#include "colour/CMProfile.h"
#include "platform/Cp1252.h"
#include "platform/Stream.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace profilewriter {

// A grid in the stream format: three dimension bytes, then dim1 x dim2 x dim3
// triplets, the third axis fastest; bytes below file version 6, Singles from 6 on.
struct TGrid {
    uint8_t dim1 = 2, dim2 = 2, dim3 = 2;
    std::vector<float> values; // 3 per node
    TGrid() : TGrid(2, 2, 2) {}
    TGrid(uint8_t d1, uint8_t d2, uint8_t d3) : dim1(d1), dim2(d2), dim3(d3), values(size_t(d1) * d2 * d3 * 3, 0.0f) {}
    float* Node(int i1, int i2, int i3) { return &values[(size_t(i1 * dim2 + i2) * dim3 + i3) * 3]; }
};

// A control-point set in the stream format.
struct TCtrlPts {
    bool flag1 = false, flag2 = false;
    std::vector<std::array<float, 6>> pairs; // source x, y, z, destination x, y, z
};

struct TProfileContent {
    bool header = true;        // false: no header, the file is read as version 0
    int32_t version = 7;
    double date = 40000.0;     // days since 1899-12-30
    std::string owner = "MORVANE"; // plain text, enciphered on writing (versions 3+)
    std::optional<std::string> rawOwner; // stored bytes as they are, instead of owner
    std::string name = "Test profile";
    std::string description1, description2; // text as stored (lines joined by CR LF)
    int32_t deviceKind = 1;
    uint8_t descriptionFlag = 0;
    int32_t descriptionNumber = 0;
    uint8_t generation = 2;
    uint8_t illuminant = 2;
    int32_t observer = 2;
    int32_t colorRecordVersion = 4;
    std::optional<std::vector<uint8_t>> colorRefs[3]; // raw colour records
    std::optional<TCtrlPts> ctrlPts[2];

    bool labToRGBIsTable = false;
    const uint8_t* labToRGBTable = nullptr; // 2^24 x (R, G, B) when a table
    TGrid labToRGBGrid;
    bool rgbToLabIsTable = false;
    const uint8_t* rgbToLabTable = nullptr; // 2^24 x (L8, a8, b8) when a table
    TGrid rgbToLabGrid;
};

inline void WriteHeader(platform::TStream& s, int32_t version, double date)
{
    s.WriteU8(19);
    s.WriteBuffer(colour::CMProfileSignature, 19);
    s.WriteI32(version);
    s.WriteF64(date);
}

inline void WriteGrid(platform::TStream& s, const TGrid& g, int32_t version)
{
    s.WriteU8(g.dim1);
    s.WriteU8(g.dim2);
    s.WriteU8(g.dim3);
    if (version >= 6) {
        for (float v : g.values)
            s.WriteF32(v);
    } else {
        std::vector<uint8_t> bytes(g.values.size());
        for (size_t i = 0; i < bytes.size(); ++i) {
            const float v = g.values[i];
            bytes[i] = uint8_t(v <= 0 ? 0 : v >= 255 ? 255 : int(v + 0.5f));
        }
        s.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    }
}

inline void WriteTable(platform::TStream& s, const uint8_t* table)
{
    s.WriteBuffer(table, colour::CMProfileLUTEntries * 3);
}

inline void WriteShortString(platform::TStream& s, const std::string& utf8)
{
    const std::string a = platform::Utf8ToAnsi(utf8);
    uint8_t buf[256] = {};
    buf[0] = uint8_t(a.size() > 255 ? 255 : a.size());
    std::memcpy(buf + 1, a.data(), buf[0]);
    s.WriteBuffer(buf, 256);
}

inline void WriteText(platform::TStream& s, const std::string& text)
{
    s.WriteI32(int32_t(text.size()));
    s.WriteBuffer(text.data(), int64_t(text.size()));
}

inline void WriteCtrlPts(platform::TStream& s, const TCtrlPts& c)
{
    s.WriteI32(0);
    s.WriteU8(c.flag1);
    s.WriteU8(c.flag2);
    s.WriteI32(int32_t(c.pairs.size()));
    for (const auto& p : c.pairs)
        for (float v : p)
            s.WriteF32(v);
}

// The main file kind.
inline void WriteProfile(platform::TStream& s, const TProfileContent& p)
{
    const int32_t v = p.header ? p.version : 0;
    if (p.header)
        WriteHeader(s, p.version, p.date);
    if (v >= 2) {
        if (v >= 3) {
            const std::string stored = p.rawOwner ? *p.rawOwner : colour::ProfileOwnerEncipher(p.owner);
            WriteText(s, stored);
        }
        WriteShortString(s, p.name);
        WriteText(s, p.description1);
        if (v >= 4) {
            s.WriteI32(p.deviceKind);
            s.WriteU8(p.descriptionFlag);
            s.WriteI32(p.descriptionNumber);
            s.WriteU8(p.generation);
        }
        WriteText(s, p.description2);
    }
    if (v >= 7) {
        s.WriteU8(p.illuminant);
        s.WriteI32(p.observer);
        s.WriteI32(p.colorRecordVersion);
        for (const auto& r : p.colorRefs) {
            s.WriteU8(r ? 1 : 0);
            if (r)
                s.WriteBuffer(r->data(), int64_t(r->size()));
        }
    }
    if (v >= 5) {
        s.WriteU8(p.rgbToLabIsTable);
        for (const auto& c : p.ctrlPts) {
            s.WriteU8(c ? 1 : 0);
            if (c)
                WriteCtrlPts(s, *c);
        }
    }
    s.WriteU8(p.labToRGBIsTable);
    if (p.labToRGBIsTable)
        WriteTable(s, p.labToRGBTable);
    else
        WriteGrid(s, p.labToRGBGrid, v);
    if (v >= 5 && p.rgbToLabIsTable)
        WriteTable(s, p.rgbToLabTable);
    else
        WriteGrid(s, p.rgbToLabGrid, v);
}

// The table-only file kind (descriptions are never written: flag byte 1).
inline void WriteTablesOnlyProfile(platform::TStream& s, const TProfileContent& p)
{
    const int32_t v = p.header ? p.version : 0;
    if (p.header)
        WriteHeader(s, p.version, p.date);
    if (v >= 2) {
        WriteShortString(s, p.name);
        s.WriteU8(p.descriptionFlag);
    }
    s.WriteU8(p.labToRGBIsTable);
    if (p.labToRGBIsTable)
        WriteTable(s, p.labToRGBTable);
    else
        WriteGrid(s, p.labToRGBGrid, v);
    WriteGrid(s, p.rgbToLabGrid, v);
}

inline void WriteProfileFile(const std::string& fileName, const TProfileContent& p, bool tablesOnly = false)
{
    platform::TAtomicFileStream f(fileName);
    if (tablesOnly)
        WriteTablesOnlyProfile(f, p);
    else
        WriteProfile(f, p);
    f.Commit();
}

} // namespace profilewriter
