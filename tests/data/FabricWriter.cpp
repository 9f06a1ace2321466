/*
 * Builds, in memory, the bytes of three file kinds: fabric files headed "KVFFILEFORMAT", design
 * files headed "MECFILEFORMAT", and weave setups, each laid out by a version number that switches
 * fields on or off. The byte helpers write integers low byte first, 10-byte extended reals through
 * the platform converter, floats and doubles as they lie in memory, texts with a 32-bit length,
 * and blocks compressed with zlib behind a 64-bit length. TFabricDesc::Sample fills a description
 * whose fields depend on the version, and WriteFabric serialises it. A design image from
 * WriteCompleteDesign can be placed in DesignBytes, and WriteFabric copies it in unchanged.
 */
#include "FabricWriter.h"

#include "imaging/ZDataBitmap.h"
#include "platform/Extended.h"
#include "platform/Stream.h"

#include <zlib.h>

#include <cstring>

namespace fabrictest {

namespace {

void U8(std::vector<uint8_t>& o, uint8_t v) { o.push_back(v); }
// Low byte first, eight bytes; the cast through uint64_t writes negative values in two's
// complement.
void I64(std::vector<uint8_t>& o, int64_t v)
{
    for (int i = 0; i < 8; ++i)
        o.push_back(uint8_t(uint64_t(v) >> (8 * i)));
}
// Ten bytes as produced by the platform's extended-real converter.
void Ext(std::vector<uint8_t>& o, long double v)
{
    uint8_t b[10];
    platform::LongDoubleToExtended(v, b);
    o.insert(o.end(), b, b + 10);
}
// Copied as the float lies in memory, so the byte order is the host's, unlike PutI32 and I64,
// which always write low byte first.
void F32(std::vector<uint8_t>& o, float v)
{
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    o.insert(o.end(), b, b + 4);
}
void F64(std::vector<uint8_t>& o, double v)
{
    uint8_t b[8];
    std::memcpy(b, &v, 8);
    o.insert(o.end(), b, b + 8);
}
void Raw(std::vector<uint8_t>& o, const std::vector<uint8_t>& b) { o.insert(o.end(), b.begin(), b.end()); }
// A length byte of 13, then 13 characters of the word (both words used are 13 letters long), two
// zero bytes, then width and height.
void Header(std::vector<uint8_t>& o, const char* word, int32_t w, int32_t h)
{
    U8(o, 13);
    o.insert(o.end(), word, word + 13);
    U8(o, 0);
    U8(o, 0);
    PutI32(o, w);
    PutI32(o, h);
}

// The version is always written; from version 24 nothing else follows it.
void EmbeddedRecord(std::vector<uint8_t>& o, const TYarnDesc& y)
{
    PutI32(o, y.RecordVersion);
    if (y.RecordVersion >= 24)
        return;
    U8(o, 0);         // Generated
    U8(o, 0);         // YarnType
    F32(o, y.Count);
    PutI32(o, y.Unit);
    // Plies exist only from record version 22.
    if (y.RecordVersion >= 22)
        PutI32(o, y.Plies);
    PutI32(o, y.Twist);
    U8(o, 0);
    // Ten colour slots, each with an int (1 only for the first) and the bytes b, a, L in that
    // order, then 255.
    for (int i = 0; i < 10; ++i) {
        PutI32(o, i == 0 ? 1 : 0);
        U8(o, y.b8);
        U8(o, y.a8);
        U8(o, y.L8);
        U8(o, 255);
    }
    U8(o, 0);
    U8(o, 0);
    PutI32(o, 50);
    PutI32(o, 50);
    U8(o, 0);
    PutI32(o, 0);
    PutI32(o, 0);
    U8(o, 0);
    for (int i = 0; i < 7; ++i)
        PutI32(o, i == 6 ? 1 : 0); // ... MaterialCount 1
    Ext(o, 13);
    U8(o, 0);
    I64(o, 12345);
    for (int32_t v : {0, 0, 0, 0, 19, 1})
        PutI32(o, v);
    // Ten name and share pairs; only the first is filled, "Laine" at 100.
    for (int i = 0; i < 10; ++i) {
        PutText(o, i == 0 ? "Laine" : "");
        PutI32(o, i == 0 ? 100 : 0);
    }
    // From record version 23, three more ints follow: 7, 8, 9.
    if (y.RecordVersion >= 23)
        for (int i = 0; i < 3; ++i)
            PutI32(o, 7 + i);
}

} // namespace

// Four bytes, low byte first, whatever the host byte order.
void PutI32(std::vector<uint8_t>& o, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        o.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

// A 32-bit byte count, then the raw bytes with no terminator; an empty string writes only the four
// zero bytes.
void PutText(std::vector<uint8_t>& o, const std::string& t)
{
    PutI32(o, int32_t(t.size()));
    o.insert(o.end(), t.begin(), t.end());
}

// Compresses at zlib level 6; n starts as the bound and compress2 shrinks it to the packed size,
// which is written as 64 bits before the data. The unpacked size is not written.
void PutBlock(std::vector<uint8_t>& o, const std::vector<uint8_t>& bytes)
{
    uLongf n = compressBound(bytes.size());
    std::vector<uint8_t> packed(n);
    compress2(packed.data(), &n, bytes.data(), bytes.size(), 6);
    packed.resize(n);
    I64(o, int64_t(n));
    Raw(o, packed);
}

std::vector<uint8_t> BmpFile(int w, int h)
{
    // Rows are padded to a multiple of 4 bytes: width 3 gives (9 + 3) / 4 * 4 = 12 bytes per row,
    // width 2 gives 8.
    const int row = (w * 3 + 3) / 4 * 4;
    std::vector<uint8_t> o = {'B', 'M'};
    // File size is the 54-byte header plus the pixel bytes; 54 is also the pixel offset and 40 the
    // info header size.
    PutI32(o, 54 + row * h);
    PutI32(o, 0);
    PutI32(o, 54);
    PutI32(o, 40);
    PutI32(o, w);
    PutI32(o, h);
    o.push_back(1), o.push_back(0), o.push_back(24), o.push_back(0);
    // Six ints follow the planes and bit depth; only the second, the pixel byte count, is nonzero.
    for (int i = 0; i < 6; ++i)
        PutI32(o, i == 1 ? row * h : 0);
    // Pixel bytes follow i * 7 cut to a byte, so images of different sizes give different bytes.
    for (int i = 0; i < row * h; ++i)
        o.push_back(uint8_t(i * 7));
    return o;
}

std::vector<uint8_t> Map8(int w, int h, uint8_t (*Pixel)(int, int))
{
    imaging::TZDataBitMap m;
    imaging::TPalArray pal(256);
    // Each palette entry i is {i, 255 - i, i / 2, 0}.
    for (int i = 0; i < 256; ++i)
        pal[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    m.CreateMemoryImage(w, h, imaging::pf8bit, false, pal);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.SetPixel8(x, y, Pixel(x, y));
    platform::TMemoryStream s;
    // Saved in the bitmap class's own stream format, not as a BMP file.
    m.SaveToStream(s);
    return s.Bytes();
}

std::vector<uint8_t> WriteCompleteDesign(const TDesignDesc& d)
{
    std::vector<uint8_t> o;
    // The version is written outside the body, so it stays readable when the body is compressed.
    Header(o, "MECFILEFORMAT", 4, 3);
    PutI32(o, d.Version);
    std::vector<uint8_t> b;
    PutI32(b, 5);                          // colour count
    for (int i = 0; i < 8; ++i)
        U8(b, uint8_t(i));
    // After version 10 the map is written field by field instead of through the bitmap stream.
    if (d.Version > 10) {
        // The raw map: width, height, bits, palette, rows as they lie in memory.
        for (int32_t v : {4, 3, 8, 256})
            PutI32(b, v);
        for (int i = 0; i < 256; ++i)
            Raw(b, {uint8_t(i / 2), uint8_t(255 - i), uint8_t(i)});
        // Rows go bottom to top, from y = 2 to 0, yet each pixel is still x + 4y, the same picture
        // Map8 gives for older versions.
        for (int y = 2; y >= 0; --y)
            for (int x = 0; x < 4; ++x)
                U8(b, uint8_t(x + 4 * y));
    } else {
        Raw(b, Map8(4, 3, [](int x, int y) { return uint8_t(x + 4 * y); }));
    }
    if (d.Version >= 8)
        U8(b, 0);
    // Version 1 carries none of the maps below, only three ints: 0, 2, 4.
    if (d.Version > 1) {
        for (int32_t c : {2, 2, 10, 3})
            PutI32(b, c);
        if (d.Version > 2)
            Raw(b, {1, 2, 3, 4});
        if (d.Version >= 4) {
            Raw(b, {5, 6});
            U8(b, 1);
        }
        U8(b, 0); // first optional map
        U8(b, 0); // second optional map
        // Weft map: slots 200 + s from column 0, 255 ending, the marker column;
        // rows top to bottom.
        // Old maps carry a first column of row values and one spare column;
        // from version 10 the map carries its marker column.
        U8(b, 1);
        // Up to version 6 the weft map is 6 columns wide, versions 7 to 9 use 5, and from 10 it is
        // 6 again with column 5 holding 230 as the marker.
        if (d.Version <= 6)
            Raw(b, Map8(6, 3, [](int x, int) { return uint8_t(x == 0 ? 201 : x == 1 ? 202 : 255); }));
        else if (d.Version < 10)
            Raw(b, Map8(5, 3, [](int x, int) { return uint8_t(x == 0 ? 201 : x == 1 ? 202 : 255); }));
        else
            Raw(b, Map8(6, 3, [](int x, int) { return uint8_t(x == 0 ? 201 : x == 1 ? 202 : x == 5 ? 230 : 255); }));
        U8(b, 1);
        // The second map is 4 wide, 11 rows up to version 6 and 10 after; only row 0 holds 100.
        Raw(b, Map8(4, d.Version <= 6 ? 11 : 10, [](int, int y) { return uint8_t(y == 0 ? 100 : 255); }));
        if (d.Version > 6) {
            if (d.Version >= 9) {
                U8(b, 1);
                PutI32(b, int32_t(d.RowLists.size()));
                for (const auto& row : d.RowLists) {
                    // Each row list starts with its size minus one, so a list of three values
                    // writes 2, and an empty one would write -1.
                    PutI32(b, int32_t(row.size()) - 1);
                    for (int32_t v : row)
                        PutI32(b, v);
                }
            }
            U8(b, 1);
            PutI32(b, 3);
            for (int32_t v : {7, 8, 9})
                PutI32(b, v);
            U8(b, 1);
            PutI32(b, 4);
            for (int32_t v : {1, 2, 3, 4})
                PutI32(b, v);
        }
        // The tufts flag exists from version 6; when set, it is followed by a presence flag, a 2 ×
        // 2 map of ones and two colour triples.
        if (d.Version > 5) {
            U8(b, d.Tufts ? 1 : 0);
            if (d.Tufts) {
                U8(b, 1);
                Raw(b, Map8(2, 2, [](int, int) { return uint8_t(1); }));
                for (int r = 0; r < 2; ++r)
                    Raw(b, {9, 8, 7});
            }
        }
    } else {
        for (int r = 0; r < 3; ++r)
            PutI32(b, r * 2);
    }
    // From version 5 the whole body is compressed; before that it is written as is.
    if (d.Version > 4)
        PutBlock(o, b);
    else
        Raw(o, b);
    return o;
}

std::vector<uint8_t> WriteWeaveSetup(int s)
{
    std::vector<uint8_t> o;
    PutI32(o, s);
    std::vector<uint8_t> b;
    // L is the last entry index: below setup version 5 the tables hold 32 entries, from 5 they
    // hold 256.
    const int L = s < 5 ? 31 : 255;
    PutI32(b, 4); // kind
    PutI32(b, 2);
    PutI32(b, 2);
    // From setup version 2, two byte tables and two int tables of (L + 1) × 16 values; from 7, one
    // more byte per entry.
    if (s > 1) {
        for (int t = 0; t < 2; ++t)
            for (int e = 0; e <= L; ++e)
                for (int i = 0; i < 16; ++i)
                    U8(b, uint8_t(e + i));
        for (int t = 0; t < 2; ++t)
            for (int e = 0; e <= L; ++e)
                for (int i = 0; i < 16; ++i)
                    PutI32(b, e * 100 + i);
        if (s >= 7)
            for (int e = 0; e <= L; ++e)
                U8(b, uint8_t(e));
    } else {
        b.insert(b.end(), 160, 0);
        for (int k = 0; k < 10; ++k)
            PutI32(b, k == 2 ? 3 : 0);
        b.insert(b.end(), 40, 0);
        for (int i = 0; i < 3; ++i)
            PutI32(b, i);
        PutI32(b, 2);
        PutI32(b, 0);
        PutI32(b, 1);
        PutI32(b, 2);
        b.insert(b.end(), 512, 0);
    }
    // Every cell of (L + 1) × 256 gets a picture flag; only entry L, cell 17, carries a picture, a
    // 3 × 2 BMP.
    for (int e = 0; e <= L; ++e)
        for (int c = 0; c < 256; ++c) {
            const bool picture = e == L && c == 17;
            U8(b, picture ? 1 : 0);
            if (picture)
                Raw(b, BmpFile(3, 2));
            // From version 4 each cell has a text, "cell  " with two trailing spaces for the
            // picture cell; from 6, two more bytes: the cell number and 1.
            if (s >= 4)
                PutText(b, picture ? "cell  " : "");
            if (s > 5)
                Raw(b, {uint8_t(c), 1});
        }
    // From version 8, 16 more picture flags; only entry 3 carries one, a 2 × 2 BMP.
    if (s > 7)
        for (int i = 0; i < 16; ++i) {
            U8(b, i == 3 ? 1 : 0);
            if (i == 3)
                Raw(b, BmpFile(2, 2));
        }
    if (s > 2)
        PutBlock(o, b);
    else
        Raw(o, b);
    return o;
}

TFabricDesc TFabricDesc::Sample(int v, bool jacquard)
{
    TFabricDesc d;
    d.Version = v;
    d.Jacquard = jacquard;
    for (size_t i = 0; i < 16; ++i)
        d.WeftDensities[i] = v < 14 ? 18 : 18 + static_cast<long double>(i) / 4;
    // Picks rows of Ends cells for jacquard or Shafts cells otherwise, set to 1 where (p + e) % 3
    // == 0.
    d.Weave.assign(size_t(d.Picks), std::vector<uint8_t>(size_t(jacquard ? d.Ends : d.Shafts)));
    for (size_t p = 0; p < d.Weave.size(); ++p)
        for (size_t e = 0; e < d.Weave[p].size(); ++e)
            d.Weave[p][e] = uint8_t((p + e) % 3 == 0);
    d.Markers = {0, 0, 1, 1};
    d.WarpSeq = {0, 0, 1};
    d.PickFlags = {0, 1, 0, 0};
    // From version 14 there are two zones, before it one.
    d.Zones = v >= 14 ? std::vector<uint8_t>{0, 1} : std::vector<uint8_t>{0};
    d.WeftSeq = {1, 0};
    for (int32_t e = 0; e < d.Ends; ++e)
        d.Threading.push_back(e % d.Shafts);
    if (v >= 24)
        d.EmptyDents.assign(size_t(d.Ends), 0), d.EmptyDents[3] = 1;
    // Selvedges of two ends on each side exist only from version 13.
    if (v >= 13) {
        d.Left = d.Right = 2;
        d.LeftMarkers = {0, 1};
        d.LeftYarns = {1, 1};
        d.LeftThreading = {0, 1};
        d.RightMarkers = {1, 0};
        d.RightYarns = {0, 1};
        d.RightThreading = {2, 3};
    }
    // One yarn entry per colourway and yarn slot.
    d.WarpEntries.resize(size_t(d.Colourways * d.WarpYarns));
    d.WeftEntries.resize(size_t(d.Colourways * d.WeftYarns));
    // Several effects get nonzero values so that a field read from the wrong position shows up.
    d.Effects.FeltingOn = 1;
    d.Effects.FeltingRadius = 4;
    d.Effects.WaveVertical = 9;
    d.Effects.FloatMode = 2;
    d.Effects.FloatFactor = 5;
    d.Effects.PlainFloatTests = 1;
    d.Effects.EffectReserved = 77;
    return d;
}

std::vector<uint8_t> WriteFabric(const TFabricDesc& d)
{
    const int v = d.Version;
    std::vector<uint8_t> o;
    Header(o, "KVFFILEFORMAT", 10, 10);
    Raw(o, d.SmallThumb.empty() ? BmpFile(2, 2) : d.SmallThumb);
    Raw(o, d.LargeThumb.empty() ? BmpFile(4, 3) : d.LargeThumb);
    U8(o, uint8_t(v));
    // From version 4 one padding byte follows the version, before it six.
    o.insert(o.end(), v >= 4 ? 1 : 6, 0);
    U8(o, d.Jacquard ? 1 : 0);
    if (v >= 6) {
        PutText(o, d.Folder);
        PutText(o, d.SubFolder);
    }
    PutI32(o, d.Colourways);
    PutI32(o, d.Ends);
    PutI32(o, d.Picks);
    if (!d.Jacquard)
        PutI32(o, d.Shafts);
    PutI32(o, d.DentRepeat);
    PutI32(o, int32_t(d.WarpSeq.size()));
    PutI32(o, int32_t(d.PickFlags.size()));
    if (v >= 14)
        PutI32(o, int32_t(d.Zones.size()));
    PutI32(o, int32_t(d.WeftSeq.size()));
    PutI32(o, d.Total);
    Ext(o, d.ReedSpace);
    // Version 1 stores only the dent count where later versions store the reed, widths and all
    // that follows down to the notes.
    if (v == 1) {
        PutI32(o, d.Dents);
    } else {
        Ext(o, d.ReedNumber);
        Ext(o, d.RawWidth);
        Ext(o, d.FinishedWidth);
        PutI32(o, d.Denting);
        PutI32(o, d.Left);
        PutI32(o, d.Right);
        // Beams: 16 from version 12, 2 from 5, otherwise 1.
        const int beams = v >= 12 ? 16 : v >= 5 ? 2 : 1;
        for (int i = 0; i < beams; ++i)
            Ext(o, v < 19 ? 0.5L + i : 50 + i * 100);
        for (int i = 0; i < beams; ++i)
            Ext(o, 3 + i);
        if (v >= 15)
            for (int i = 0; i < 16; ++i)
                Ext(o, 2);
        Ext(o, 6);
        if (v >= 7)
            Ext(o, d.Shrinkage);
        Ext(o, d.WarpDensity);
        if (v < 19) {
            F32(o, 1.5f);
            F32(o, 2.5f);
            F32(o, 3.5f);
        } else {
            Ext(o, 150);
            Ext(o, 250);
            Ext(o, 350);
        }
        if (v < 19)
            PutI32(o, 42);
        // Text count by version: 5 at version 2, 15 from 3, 17 from 12, 18 from 19.
        const int texts = 5 + (v >= 3 ? 10 : 0) + (v >= 12 ? 2 : 0) + (v >= 19 ? 1 : 0);
        for (int i = 0; i < texts; ++i)
            PutText(o, "T" + std::to_string(i));
        // Seven doubles, each but the last followed by a float of 2.
        for (int i = 0; i < 7; ++i) {
            F64(o, 45000 + i);
            if (i < 6)
                F32(o, 2);
        }
        // Four notes; the first holds a CR LF line break.
        for (int i = 0; i < 4; ++i)
            PutText(o, i == 0 ? "one\r\ntwo" : "");
    }
    Ext(o, d.Separator);
    // Before version 14 only the first weft density is stored; from 14 all 16.
    if (v < 14)
        Ext(o, d.WeftDensities[0]);
    else
        for (auto w : d.WeftDensities)
            Ext(o, w);
    U8(o, uint8_t(d.WarpYarns));
    U8(o, uint8_t(d.WeftYarns));
    std::vector<uint8_t> cells;
    for (const auto& row : d.Weave)
        cells.insert(cells.end(), row.begin(), row.end());
    // Weave cells go row by row, compressed only for jacquard from version 9.
    if (d.Jacquard && v >= 9)
        PutBlock(o, cells);
    else
        Raw(o, cells);
    Raw(o, d.Markers);
    Raw(o, d.WarpSeq);
    if (v >= 5)
        for (int i = 0; i < 32; ++i)
            U8(o, uint8_t(i % 3));
    if (v >= 10) {
        Raw(o, d.PickFlags);
    } else {
        // The old table: one number per insertion.
        uint8_t id = 10;
        for (uint8_t f : d.PickFlags) {
            if (f == 0)
                ++id;
            U8(o, id);
        }
    }
    if (v >= 14)
        Raw(o, d.Zones);
    Raw(o, d.WeftSeq);
    if (!d.Jacquard)
        for (int32_t t : d.Threading)
            PutI32(o, t);
    if (v >= 18)
        for (int i = 0; i < 32; ++i) {
            U8(o, uint8_t(i == 1));
            U8(o, uint8_t(i == 2));
        }
    if (v >= 16) {
        U8(o, d.TuftsByte);
        // Tuft details follow only when the byte is nonzero and the fabric is jacquard.
        if (d.TuftsByte && d.Jacquard) {
            PutI32(o, int32_t(d.TuftPicks.size()));
            Raw(o, d.TuftPicks);
            PutI32(o, int32_t(d.TuftEndRuns.size()));
            Raw(o, d.TuftEndRuns);
            PutI32(o, int32_t(d.TuftKinds.size()));
            for (int32_t k : d.TuftKinds)
                PutI32(o, k);
            for (int i = 0; i < 16; ++i)
                Ext(o, i == 1 ? 0 : 6 + i);
        }
    }
    // Versions 11 to 23 write a count here and the flag bytes after it; since the branch in
    // between only runs from 24, the two sit side by side.
    if (v >= 11 && v < 24)
        PutI32(o, int32_t(d.OldEmptyFlags.size()));
    // From version 24 one int per end replaces them, with no count.
    if (v >= 24)
        for (int32_t e : d.EmptyDents)
            PutI32(o, e);
    if (v >= 11 && v < 24)
        Raw(o, d.OldEmptyFlags);
    if (v >= 30 && d.Jacquard) {
        PutI32(o, 3);
        Raw(o, {7, 8, 9});
    }
    // From version 2: colourway names, from 25 a code for each and a text for every ordered pair
    // of colourways, then the warp entries followed by the weft entries.
    if (v >= 2) {
        for (int c = 0; c < d.Colourways; ++c) {
            PutText(o, "Coloris " + std::to_string(c));
            if (v >= 25)
                PutText(o, "C" + std::to_string(c));
        }
        if (v >= 25)
            for (int a = 0; a < d.Colourways; ++a)
                for (int b = 0; b < d.Colourways; ++b)
                    PutText(o, std::to_string(a) + "x" + std::to_string(b));
        for (const auto* list : {&d.WarpEntries, &d.WeftEntries})
            for (const auto& y : *list) {
                if (v >= 27) {
                    U8(o, y.Embedded ? 1 : 0);
                    if (y.Embedded)
                        EmbeddedRecord(o, y);
                }
                // Each yarn name is written with two trailing spaces.
                PutText(o, y.Name + "  ");
            }
    }
    if (d.Jacquard && v >= 6) {
        // An empty design still writes one zero byte.
        if (d.DesignBytes.empty())
            U8(o, 0);
        else
            Raw(o, d.DesignBytes);
    }
    // From version 8 an overview BMP, 3 × 3 unless one is given; ClearedSlot is present only in
    // versions 8 to 19.
    if (v >= 8)
        Raw(o, d.Overview.empty() ? BmpFile(3, 3) : d.Overview);
    if (v >= 8 && v < 20)
        PutI32(o, d.ClearedSlot);
    if (v >= 13) {
        // Each selvedge side is written only when it has ends, with threading only for a
        // non-jacquard fabric.
        if (d.Left > 0) {
            Raw(o, d.LeftMarkers);
            Raw(o, d.LeftYarns);
            if (!d.Jacquard)
                for (int32_t t : d.LeftThreading)
                    PutI32(o, t);
        }
        if (d.Right > 0) {
            Raw(o, d.RightMarkers);
            Raw(o, d.RightYarns);
            if (!d.Jacquard)
                for (int32_t t : d.RightThreading)
                    PutI32(o, t);
        }
    }
    // From version 19 five bytes per colourway, then a text from version 21 or an int before it.
    if (v >= 19)
        for (int c = 0; c < d.Colourways; ++c) {
            Raw(o, {uint8_t(c), 1, 2, 3, 4});
            if (v >= 21)
                PutText(o, "q" + std::to_string(c));
            else
                PutI32(o, 100 + c);
        }
    // Effects in fixed order from version 23; float mode and factor are added at 29, the plain
    // float tests at 31 and the reserved int at 32.
    if (v >= 23) {
        const auto& e = d.Effects;
        PutI32(o, int32_t(e.BackgroundColour));
        U8(o, e.FeltingOn);
        PutI32(o, e.FeltingRadius);
        PutI32(o, e.FeltingChance);
        U8(o, e.AllOverPileOn);
        PutI32(o, e.AllOverPileScatter);
        PutI32(o, e.AllOverPileHairLength);
        PutI32(o, e.AllOverPileDensity);
        U8(o, e.ShadowOn);
        PutI32(o, e.ShadowLevel);
        U8(o, e.WashDownOn);
        U8(o, e.WashDownFlaggedYarns);
        U8(o, e.WashDownAllYarns);
        PutI32(o, e.WashDownStrength);
        U8(o, e.SineWavesOn);
        PutI32(o, e.SinePeriod);
        PutI32(o, e.SineAmplitude);
        U8(o, e.WavesOn);
        PutI32(o, e.WaveVertical);
        PutI32(o, e.WaveHorizontal);
        U8(o, e.OverPrintOn);
        PutI32(o, e.OverPrintOpacity);
        U8(o, e.FloatReliefOn);
        PutI32(o, e.FloatReliefAmplitude);
        if (v >= 29) {
            PutI32(o, e.FloatMode);
            PutI32(o, e.FloatFactor);
        }
        if (v >= 31)
            U8(o, e.PlainFloatTests);
        if (v >= 32)
            PutI32(o, e.EffectReserved);
    }
    // From version 27, 16 flag pairs; only entry 4 sets the first byte and entry 5 the second.
    if (v >= 27)
        for (int i = 0; i < 16; ++i) {
            U8(o, uint8_t(i == 4));
            U8(o, uint8_t(i == 5));
        }
    return o;
}

} // namespace fabrictest
