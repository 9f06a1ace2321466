/*
 * Turns a TBitmap32 into the bytes of one of six simple formats and can write them to a file.
 * EncodePlainPicture clears the output, rejects empty pictures and hands the picture to one
 * encoder by format. Each encoder appends a fixed little-endian header built with Put16 and Put32,
 * then the pixel rows. The BMP, PCX and TGA encoders first refuse sizes their header fields cannot
 * hold. SavePlainPicture encodes into memory and passes the finished buffer to one atomic file
 * write, so nothing reaches the disk unless encoding succeeded.
 */
#include "imaging/PlainPictureWriters.h"

#include "imaging/Bitmap32.h"
#include "platform/Stream.h"

#include <string>

namespace imaging {

namespace {

// Appends the low 16 bits of v, low byte first; every multi-byte header field of these formats is
// little-endian.
void Put16(std::vector<uint8_t>& o, uint32_t v)
{
    o.push_back(uint8_t(v));
    o.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& o, uint32_t v)
{
    Put16(o, v & 0xFFFF);
    Put16(o, v >> 16);
}

void PutText(std::vector<uint8_t>& o, const std::string& s) { o.insert(o.end(), s.begin(), s.end()); }

// Blue, green, red of every pixel of row y.
void PutRowBGR(std::vector<uint8_t>& o, const TBitmap32& p, int32_t y)
{
    const TColor32* row = p.ScanLine(y);
    for (int32_t x = 0; x < p.Width(); ++x) {
        o.push_back(BlueComponent(row[x]));
        o.push_back(GreenComponent(row[x]));
        o.push_back(RedComponent(row[x]));
    }
}

bool EncodeOs2Bmp(const TBitmap32& p, std::vector<uint8_t>& o)
{
    // Width and height are 16-bit fields of the core header.
    if (p.Width() > 0xFFFF || p.Height() > 0xFFFF)
        return false;
    // Each row is 3 bytes a pixel rounded up to a multiple of 4, e.g. width 5 gives 15, and (15 +
    // 3) & ~3 is 16.
    const uint64_t rowBytes = (uint64_t(p.Width()) * 3 + 3) & ~uint64_t(3);
    const uint64_t fileSize = 14 + 12 + rowBytes * uint64_t(p.Height());
    // The file size must fit the 32-bit field written next.
    if (fileSize > 0xFFFFFFFFull)
        return false;
    o.reserve(size_t(fileSize));
    PutText(o, "BM");
    Put32(o, uint32_t(fileSize));
    Put32(o, 0);
    // 26 is the offset of the pixel data: the two headers with no palette between them.
    Put32(o, 14 + 12);
    Put32(o, 12);
    Put16(o, uint32_t(p.Width()));
    Put16(o, uint32_t(p.Height()));
    Put16(o, 1);
    Put16(o, 24);
    // Rows are stored bottom-up, so the last scan line comes first.
    for (int32_t y = p.Height() - 1; y >= 0; --y) {
        PutRowBGR(o, p, y);
        for (uint64_t pad = uint64_t(p.Width()) * 3; pad < rowBytes; ++pad)
            o.push_back(0);
    }
    return true;
}

// One plane of one row, run-length coded: a run of 2 to 63 equal bytes, or a
// single byte of 192 or more, is written as 192 + count followed by the byte.
void PutPcxRuns(std::vector<uint8_t>& o, const std::vector<uint8_t>& line)
{
    size_t i = 0;
    while (i < line.size()) {
        const uint8_t v = line[i];
        size_t n = 1;
        // The count is capped at 63 because it must fit in the six bits below the 0xC0 marker: 100
        // zero bytes become 0xFF 0x00 and then 0xE5 0x00.
        while (i + n < line.size() && line[i + n] == v && n < 63)
            ++n;
        // A lone byte of 0xC0 or more would be read as a count, so it gets a count of one, e.g.
        // 0xC5 is written as 0xC1 0xC5.
        if (n > 1 || v >= 0xC0)
            o.push_back(uint8_t(0xC0 | n));
        o.push_back(v);
        i += n;
    }
}

bool EncodePcx(const TBitmap32& p, int32_t dpiX, int32_t dpiY, std::vector<uint8_t>& o)
{
    // The header stores the last column and row (width - 1 and height - 1), so 65,536 still fits
    // 16 bits.
    if (p.Width() > 0x10000 || p.Height() > 0x10000)
        return false;
    // Lines must have an even byte count: width 5 gives 6. The extra byte stays 0 because only the
    // first Width bytes of line are rewritten for each row.
    const uint32_t bytesPerLine = (uint32_t(p.Width()) + 1) & ~1u;
    // A resolution of 0, a negative one or one above 65,535 is written as 96.
    auto dpi = [](int32_t v) { return v > 0 && v <= 0xFFFF ? uint32_t(v) : 96u; };
    o.push_back(10); // manufacturer
    o.push_back(5);  // version
    o.push_back(1);  // run-length coding
    o.push_back(8);  // bits per pixel and plane
    Put16(o, 0);
    Put16(o, 0);
    Put16(o, uint32_t(p.Width() - 1));
    Put16(o, uint32_t(p.Height() - 1));
    Put16(o, dpi(dpiX));
    Put16(o, dpi(dpiY));
    o.insert(o.end(), 48, 0); // 16-colour palette, unused
    o.push_back(0);
    o.push_back(3);           // planes: red, green, blue
    Put16(o, bytesPerLine);
    Put16(o, 1);              // colour palette
    Put16(o, 0);
    Put16(o, 0);
    o.insert(o.end(), 54, 0);
    std::vector<uint8_t> line(bytesPerLine, 0);
    for (int32_t y = 0; y < p.Height(); ++y) {
        const TColor32* row = p.ScanLine(y);
        // The three planes of a row follow one another, taken from bits 16-23, 8-15 and 0-7 of
        // each pixel in that order.
        for (int shift : {16, 8, 0}) {
            for (int32_t x = 0; x < p.Width(); ++x)
                line[size_t(x)] = uint8_t(row[x] >> shift);
            PutPcxRuns(o, line);
        }
    }
    return true;
}

bool EncodeTga(const TBitmap32& p, std::vector<uint8_t>& o)
{
    if (p.Width() > 0xFFFF || p.Height() > 0xFFFF)
        return false;
    o.reserve(18 + size_t(p.Width()) * size_t(p.Height()) * 3);
    o.push_back(0); // no identification field
    o.push_back(0); // no colour map
    o.push_back(2); // uncompressed true colour
    o.insert(o.end(), 5, 0);
    Put16(o, 0);
    Put16(o, 0);
    Put16(o, uint32_t(p.Width()));
    Put16(o, uint32_t(p.Height()));
    o.push_back(24);
    // A zero descriptor means the first stored row is the bottom one, hence the reverse loop
    // below.
    o.push_back(0); // bottom-left origin, no alpha bits
    for (int32_t y = p.Height() - 1; y >= 0; --y)
        PutRowBGR(o, p, y);
    return true;
}

void EncodeAnyMap(const TBitmap32& p, TPlainPictureFormat f, std::vector<uint8_t>& o)
{
    // Any format other than PPM and PGM reaching here is PBM.
    const char* magic = f == TPlainPictureFormat::Ppm ? "P6" : f == TPlainPictureFormat::Pgm ? "P5" : "P4";
    PutText(o, std::string(magic) + "\n" + std::to_string(p.Width()) + " " + std::to_string(p.Height()) + "\n");
    // PBM has no maximum-value line.
    if (f != TPlainPictureFormat::Pbm)
        PutText(o, "255\n");
    for (int32_t y = 0; y < p.Height(); ++y) {
        const TColor32* row = p.ScanLine(y);
        if (f == TPlainPictureFormat::Ppm) {
            for (int32_t x = 0; x < p.Width(); ++x) {
                o.push_back(RedComponent(row[x]));
                o.push_back(GreenComponent(row[x]));
                o.push_back(BlueComponent(row[x]));
            }
        } else if (f == TPlainPictureFormat::Pgm) {
            for (int32_t x = 0; x < p.Width(); ++x)
                o.push_back(PlainGrey(RedComponent(row[x]), GreenComponent(row[x]), BlueComponent(row[x])));
        } else {
            // Bits are packed leftmost pixel in the highest bit; a set bit marks a dark pixel.
            uint8_t bits = 0;
            for (int32_t x = 0; x < p.Width(); ++x) {
                if (PlainGrey(RedComponent(row[x]), GreenComponent(row[x]), BlueComponent(row[x])) < 128)
                    bits |= uint8_t(0x80 >> (x & 7));
                // Each row ends on a byte boundary: a width of 10 writes one byte after x = 7 and
                // a second, half-filled one after x = 9.
                if ((x & 7) == 7 || x == p.Width() - 1) {
                    o.push_back(bits);
                    bits = 0;
                }
            }
        }
    }
}

} // namespace

bool EncodePlainPicture(const TBitmap32& Picture, TPlainPictureFormat Format, int32_t DpiX, int32_t DpiY,
                        std::vector<uint8_t>& Out)
{
    // Cleared before any check so that every false return leaves Out empty.
    Out.clear();
    if (Picture.Empty())
        return false;
    bool ok = true;
    switch (Format) {
    case TPlainPictureFormat::Os2Bmp: ok = EncodeOs2Bmp(Picture, Out); break;
    case TPlainPictureFormat::Pcx: ok = EncodePcx(Picture, DpiX, DpiY, Out); break;
    case TPlainPictureFormat::Tga: ok = EncodeTga(Picture, Out); break;
    case TPlainPictureFormat::Ppm:
    case TPlainPictureFormat::Pgm:
    // The any-map writers have no size limit, so ok stays true for them.
    case TPlainPictureFormat::Pbm: EncodeAnyMap(Picture, Format, Out); break;
    }
    if (!ok)
        Out.clear();
    return ok;
}

bool SavePlainPicture(const std::string& FileName, const TBitmap32& Picture, TPlainPictureFormat Format,
                      int32_t DpiX, int32_t DpiY)
{
    try {
        std::vector<uint8_t> bytes;
        if (!EncodePlainPicture(Picture, Format, DpiX, DpiY, bytes))
            return false;
        // The encoded bytes are written only after encoding succeeded, in a single call.
        return platform::WriteWholeFileAtomic(FileName, bytes.data(), bytes.size());
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace imaging
