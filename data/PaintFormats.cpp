/*
 * Readers and writers of the paint-family design files and the pattern file, registered with the
 * design-format table by RegisterPaintFormats. Most readers take a design header and a few
 * integers, then the second of two BMP files. Older paint designs instead carry zlib-packed
 * palette-indexed or BGR rows, which ReadPaintDesign unpacks row by row. Each reader runs inside
 * GuardedRead and assigns Picture and Params only at its end, so a read that stops part-way leaves
 * the caller's values as they were. Writers catch exceptions themselves and turn them into Error
 * text.
 */
#include "data/PaintFormats.h"

#include "data/DesignHeader.h"
#include "data/DffFormat.h"

#include <zlib.h>

#include <array>
#include <cstring>

namespace data {

namespace {

// Checks that four bytes remain, with What naming the field in the error, before reading one
// 32-bit integer.
int32_t ReadInt(platform::TStream& Stream, const char* What)
{
    RequireBytes(Stream, 4, What);
    return Stream.ReadI32();
}

// The second of two BMP files, as a 24-bit picture.
QImage SecondBmp(platform::TStream& Stream)
{
    // The first BMP is a preview that only has to be skipped; the picture itself follows it.
    SkipBmpFile(Stream, "preview picture");
    return ReadBmpFile(Stream, true, "picture");
}

// Bytes of a 24-bit row padded to a multiple of four: width 5 gives 15 + 3 = 18, masked down to
// 16.
uint32_t Stride24(int32_t Width) { return (uint32_t(Width) * 3 + 3) & ~3u; }

// Palette length written for a picture: its own table, capped at 256, when indexed, and 256 for
// any other format.
int32_t PaletteSizeOf(const QImage& Picture)
{
    if (Picture.format() == QImage::Format_Indexed8)
        return int32_t(std::min<qsizetype>(Picture.colorTable().size(), 256));
    return 256;
}

// An indexed picture's table padded with zeros to 256 entries; any other format gets a grey ramp
// where entry i is (i, i, i).
std::array<QRgb, 256> PaletteOf(const QImage& Picture)
{
    std::array<QRgb, 256> pal{};
    const QList<QRgb> table = Picture.format() == QImage::Format_Indexed8 ? Picture.colorTable() : QList<QRgb>();
    for (int i = 0; i < 256; ++i)
        pal[size_t(i)] = Picture.format() == QImage::Format_Indexed8 ? (i < table.size() ? table[i] : 0u)
                                                                      : qRgb(i, i, i);
    return pal;
}

} // namespace

// Progress after a row: Row + 1 times Step, truncated; with 200 rows Step is 0.5, so row 0 reports
// 0 and row 199 reports 100.
int32_t RowPercent(int32_t Row, double Step) { return int32_t(double(Row + 1) * Step); }

bool ReadPaintDesign(platform::TStream& Stream, QImage& Picture, TDesignPictureParams& Params,
                     const TDesignProgress& Progress, bool Preview, std::string& Error)
{
    return GuardedRead(
        [&] {
            const TDesignHeader h = ReadDesignHeaderOrRefuse(Stream, PaintDesignWord);
            // The version chooses the layout: from 2 an unpacked-size field follows, from 3 rows
            // are stored bottom-up, from 4 the resolution is present, and above 5 the picture is a
            // pair of BMP files instead of packed rows.
            const int32_t v = ReadInt(Stream, "version");
            for (int k = 0; k < 3; ++k)
                ReadInt(Stream, "version fields");
            const int32_t bits = ReadInt(Stream, "bits");
            if (bits != 8 && bits != 24)
                throw EDesignFileError(DamagedText("bits"));
            TDesignPictureParams p;
            p.Width = h.Width;
            p.Height = h.Height;
            p.BitsPerSample = 8;
            p.SamplesPerPixel = bits == 24 ? 3 : 1;
            if (v < 4) {
                // Versions below 4 carry no resolution and are read as 92 by 92.
                p.DpiX = p.DpiY = 92;
            } else {
                p.DpiX = ReadInt(Stream, "resolution");
                p.DpiY = ReadInt(Stream, "resolution");
            }
            QImage img;
            // A preview of a version 5 or older file reads no pixels, so Picture keeps its value
            // while Params is still replaced.
            if (v > 5) {
                img = SecondBmp(Stream);
            } else if (!Preview) {
                CheckDesignPictureSize(h.Width, h.Height, "header");
                // -1 means the file gives no unpacked size to check.
                const int64_t given = v > 1 ? int64_t(ReadInt(Stream, "unpacked size")) : -1;
                const int64_t w = h.Width, H = h.Height;
                TInflateReader z(Stream);
                // Unpacked data may be at most MaxInflateRatio times the compressed size; this is
                // checked before the picture is allocated.
                const int64_t most = z.CompressedSize() * MaxInflateRatio;
                std::array<QRgb, 256> palette{};
                int64_t needed;
                int32_t colours = 0;
                if (bits == 8) {
                    if (given != -1 && given < 4)
                        throw EDesignFileError(DamagedText("unpacked size"));
                    uint8_t c4[4];
                    // The colour count is a little-endian 32-bit value inside the packed data;
                    // anything outside 0 to 256 is refused.
                    z.Read(c4, 4, "colour count");
                    colours = int32_t(uint32_t(c4[0]) | (uint32_t(c4[1]) << 8) | (uint32_t(c4[2]) << 16) |
                                      (uint32_t(c4[3]) << 24));
                    if (colours < 0 || colours > 256)
                        throw EDesignFileError(DamagedText("colour count"));
                    // Example: 2 colours and a 3 x 2 picture need 4 + 6 + 6 = 16 bytes; a 24-bit 5
                    // x 2 picture needs 16 x 2 = 32.
                    needed = 4 + 3 * int64_t(colours) + w * H;
                } else {
                    needed = int64_t(Stride24(h.Width)) * H;
                }
                // A given size must match exactly; without one only the ratio bound applies.
                if ((given != -1 && given != needed) || needed > most)
                    throw EDesignFileError(DamagedText("unpacked size"));
                if (bits == 8) {
                    std::vector<uint8_t> raw(size_t(colours) * 3);
                    if (!raw.empty())
                        z.Read(raw.data(), raw.size(), "palette");
                    // Entries beyond the colour count stay 0, so any byte value indexes the
                    // 256-entry palette and unused ones come out black.
                    for (int32_t i = 0; i < colours; ++i)
                        palette[size_t(i)] = qRgb(raw[size_t(i) * 3], raw[size_t(i) * 3 + 1], raw[size_t(i) * 3 + 2]);
                    p.Note = ColourCountNote + std::to_string(colours);
                }
                img = QImage(h.Width, h.Height, QImage::Format_RGB888);
                // QImage gives a null image when it cannot allocate; this is turned into bad_alloc
                // so the read fails like any other.
                if (img.isNull())
                    throw std::bad_alloc();
                std::vector<uint8_t> row(bits == 8 ? size_t(w) : size_t(Stride24(h.Width)));
                const double step = 100.0 / double(H);
                for (int32_t r = 0; r < h.Height; ++r) {
                    z.Read(row.data(), row.size(), "rows");
                    // Version 3 and later store the last row first, so row r lands on line Height
                    // - 1 - r.
                    const int32_t y = v > 2 ? h.Height - 1 - r : r;
                    uint8_t* out = img.scanLine(y);
                    if (bits == 8) {
                        for (int64_t x = 0; x < w; ++x) {
                            const QRgb c = palette[row[size_t(x)]];
                            out[x * 3] = uint8_t(qRed(c));
                            out[x * 3 + 1] = uint8_t(qGreen(c));
                            out[x * 3 + 2] = uint8_t(qBlue(c));
                        }
                    } else {
                        for (int64_t x = 0; x < w; ++x) {
                            // 24-bit rows are stored blue, green, red and are swapped into the
                            // RGB888 line; the padding bytes of each row are read and ignored.
                            out[x * 3] = row[size_t(x) * 3 + 2];
                            out[x * 3 + 1] = row[size_t(x) * 3 + 1];
                            out[x * 3 + 2] = row[size_t(x) * 3];
                        }
                    }
                    if (Progress)
                        Progress(RowPercent(r, step));
                }
                // The packed data must end right after the last row.
                z.ExpectEnd("rows");
            }
            if (!img.isNull())
                Picture = std::move(img);
            Params = std::move(p);
        },
        Error);
}

bool WritePaintDesign(platform::TStream& Stream, const QImage& Picture, const TDesignPictureParams&,
                      const TDesignProgress& Progress, std::string& Error)
{
    if (Picture.isNull()) {
        Error = CannotWriteText("empty picture");
        return false;
    }
    try {
        const bool eight = IsEightBitPicture(Picture);
        const int32_t w = Picture.width(), h = Picture.height();
        WriteDesignHeader(Stream, PaintDesignWord, w, h);
        // Writes version 1 with fields 0, 2, 0, so ReadPaintDesign takes the packed branch with no
        // unpacked-size check, top-down rows and resolution 92; Params is not written.
        Stream.WriteI32(1);
        Stream.WriteI32(0);
        Stream.WriteI32(2);
        Stream.WriteI32(0);
        Stream.WriteI32(eight ? 8 : 24);
        TDeflateWriter z(Stream, Z_DEFAULT_COMPRESSION);
        QImage src = Picture;
        std::vector<uint8_t> row;
        if (eight) {
            const int32_t n = PaletteSizeOf(Picture);
            const auto pal = PaletteOf(Picture);
            // The count goes into four little-endian bytes; n is at most 256, so the upper two
            // stay 0.
            uint8_t c4[4] = {uint8_t(n), uint8_t(n >> 8), 0, 0};
            z.Write(c4, 4);
            for (int32_t i = 0; i < n; ++i) {
                const uint8_t rgb[3] = {uint8_t(qRed(pal[size_t(i)])), uint8_t(qGreen(pal[size_t(i)])),
                                        uint8_t(qBlue(pal[size_t(i)]))};
                z.Write(rgb, 3);
            }
        } else {
            // BGR888 gives each line the byte order the file stores; each line is copied into a
            // zeroed row of padded length so the padding is written as zeros.
            src = Picture.convertToFormat(QImage::Format_BGR888);
            row.assign(Stride24(w), 0);
        }
        const double step = 100.0 / double(h);
        for (int32_t y = 0; y < h; ++y) {
            if (eight) {
                // Eight-bit lines are written unpadded, w bytes each, matching the w x Height the
                // reader expects.
                z.Write(src.constScanLine(y), size_t(w));
            } else {
                std::memcpy(row.data(), src.constScanLine(y), size_t(w) * 3);
                z.Write(row.data(), row.size());
            }
            if (Progress)
                Progress(RowPercent(y, step));
        }
        z.Finish();
    } catch (const std::exception& e) {
        Error = CannotWriteText(e.what());
        return false;
    }
    return true;
}

bool ReadSeparatedFile(platform::TStream& Stream, QImage& Picture, TDesignPictureParams& Params,
                       const TDesignProgress&, bool, std::string& Error)
{
    return GuardedRead(
        [&] {
            const TDesignHeader h = ReadDesignHeaderOrRefuse(Stream, SeparatedFileWord);
            ReadInt(Stream, "version");
            // The colour count is only kept in Params.Note.
            const int32_t colours = ReadInt(Stream, "colour count");
            for (int k = 0; k < 3; ++k)
                ReadInt(Stream, "version fields");
            const int32_t bits = ReadInt(Stream, "bits");
            TDesignPictureParams p;
            p.DpiX = ReadInt(Stream, "resolution");
            p.DpiY = ReadInt(Stream, "resolution");
            QImage img = SecondBmp(Stream);
            // Size comes from the design header, not from the BMP read.
            p.Width = h.Width;
            p.Height = h.Height;
            p.Note = ColourCountNote + std::to_string(colours);
            p.BitsPerSample = 8;
            p.SamplesPerPixel = bits == 24 ? 3 : 1;
            Picture = std::move(img);
            Params = std::move(p);
        },
        Error);
}

bool WriteSeparatedFile(platform::TStream& Stream, const QImage& Picture, const TDesignPictureParams& Params,
                        const TDesignProgress& Progress, std::string& Error)
{
    imaging::TDibImage thumb;
    // The thumbnail becomes the first BMP, the one SecondBmp skips when reading; a picture that
    // yields none is refused before anything is written.
    if (!PictureThumb32(Picture, thumb)) {
        Error = CannotWriteText("empty picture");
        return false;
    }
    try {
        const bool eight = IsEightBitPicture(Picture);
        WriteDesignHeader(Stream, SeparatedFileWord, Picture.width(), Picture.height());
        Stream.WriteI32(1);
        // The field order mirrors ReadSeparatedFile: version, colour count (palette length for
        // eight-bit pictures, 0 otherwise), three version fields, bits, resolution.
        Stream.WriteI32(eight ? PaletteSizeOf(Picture) : 0);
        Stream.WriteI32(0);
        Stream.WriteI32(2);
        Stream.WriteI32(0);
        Stream.WriteI32(eight ? 8 : 24);
        Stream.WriteI32(Params.DpiX);
        Stream.WriteI32(Params.DpiY);
        if (!thumb.SaveToStream(Stream, true))
            throw platform::EWriteError();
        WriteBmpFile(Stream, Picture, true);
    } catch (const std::exception& e) {
        Error = CannotWriteText(e.what());
        return false;
    }
    // Progress reports only once, at 100, after everything is written.
    if (Progress)
        Progress(100);
    return true;
}

bool ReadStampFile(platform::TStream& Stream, QImage& Picture, TDesignPictureParams& Params,
                   const TDesignProgress&, bool, std::string& Error)
{
    return GuardedRead(
        [&] {
            const TDesignHeader h = ReadDesignHeaderOrRefuse(Stream, StampFileWord);
            ReadInt(Stream, "version");
            QImage img = SecondBmp(Stream);
            TDesignPictureParams p;
            // Unlike the other formats, the stamp's resolution follows the pictures.
            p.DpiX = ReadInt(Stream, "resolution");
            p.DpiY = ReadInt(Stream, "resolution");
            p.Width = h.Width;
            p.Height = h.Height;
            p.BitsPerSample = 8;
            p.SamplesPerPixel = 1;
            Picture = std::move(img);
            Params = std::move(p);
        },
        Error);
}

bool ReadColorwayDesign(platform::TStream& Stream, QImage& Picture, TDesignPictureParams& Params,
                        const TDesignProgress&, bool, std::string& Error)
{
    return GuardedRead(
        [&] {
            ReadDesignHeaderOrRefuse(Stream, ColorwayDesignWord);
            ReadInt(Stream, "version");
            TDesignPictureParams p;
            // The colorway design's size comes from its own fields after the version, not from the
            // design header.
            p.Width = ReadInt(Stream, "width");
            p.Height = ReadInt(Stream, "height");
            p.DpiX = ReadInt(Stream, "resolution");
            p.DpiY = ReadInt(Stream, "resolution");
            ReadInt(Stream, "version fields");
            QImage img = SecondBmp(Stream);
            p.BitsPerSample = 24;
            p.SamplesPerPixel = 1;
            Picture = std::move(img);
            Params = std::move(p);
        },
        Error);
}

bool ReadSclDesign(platform::TStream& Stream, QImage& Picture, TDesignPictureParams& Params,
                   const TDesignProgress&, bool, std::string& Error)
{
    return GuardedRead(
        [&] {
            const TDesignHeader h = ReadDesignHeaderOrRefuse(Stream, SclDesignWord);
            ReadInt(Stream, "version");
            ReadInt(Stream, "version fields");
            QImage img = SecondBmp(Stream);
            // No resolution is stored, so DpiX and DpiY stay as a fresh TDesignPictureParams has
            // them.
            TDesignPictureParams p;
            p.Width = h.Width;
            p.Height = h.Height;
            p.BitsPerSample = 24;
            p.SamplesPerPixel = 1;
            Picture = std::move(img);
            Params = std::move(p);
        },
        Error);
}

namespace {

// Shared by DAD and coloring files, which differ only in their header word: version, colour count,
// then the two BMPs.
bool ReadCountedDesign(platform::TStream& Stream, const char* Word, QImage& Picture, TDesignPictureParams& Params,
                       std::string& Error)
{
    return GuardedRead(
        [&] {
            const TDesignHeader h = ReadDesignHeaderOrRefuse(Stream, Word);
            ReadInt(Stream, "version");
            const int32_t colours = ReadInt(Stream, "colour count");
            QImage img = SecondBmp(Stream);
            TDesignPictureParams p;
            p.Width = h.Width;
            p.Height = h.Height;
            p.Note = ColourCountNote + std::to_string(colours);
            p.BitsPerSample = 8;
            p.SamplesPerPixel = 1;
            Picture = std::move(img);
            Params = std::move(p);
        },
        Error);
}

} // namespace

bool ReadDadFile(platform::TStream& Stream, QImage& Picture, TDesignPictureParams& Params, const TDesignProgress&,
                 bool, std::string& Error)
{
    return ReadCountedDesign(Stream, DadFileWord, Picture, Params, Error);
}

bool ReadColoringFile(platform::TStream& Stream, QImage& Picture, TDesignPictureParams& Params,
                      const TDesignProgress&, bool, std::string& Error)
{
    return ReadCountedDesign(Stream, ColoringFileWord, Picture, Params, Error);
}

bool ReadPatternFile(platform::TStream& Stream, QImage& Picture, TDesignPictureParams& Params,
                     const TDesignProgress& Progress, bool, std::string& Error)
{
    return GuardedRead(
        [&] {
            // The pattern file has no design header: 1536 header bytes hold the size and three
            // 256-byte colour tables, then one index byte per pixel.
            const int64_t base = Stream.Position();
            RequireBytes(Stream, 1536, "pattern header");
            uint8_t head[1536];
            Stream.ReadBuffer(head, 1536);
            // Width and height are big-endian 16-bit values: bytes 1 and 44 give 300.
            const int32_t w = (head[0] << 8) | head[1];
            const int32_t h = (head[2] << 8) | head[3];
            CheckDesignPictureSize(w, h, "pattern header");
            // All pixel bytes are checked to be present before the image is allocated.
            RequireBytes(Stream, int64_t(w) * h, "pattern pixels");
            QImage img(w, h, QImage::Format_RGB888);
            if (img.isNull())
                throw std::bad_alloc();
            std::vector<uint8_t> row(static_cast<size_t>(w));
            const double step = 100.0 / double(h);
            Stream.SetPosition(base + 1536);
            for (int32_t y = 0; y < h; ++y) {
                Stream.ReadBuffer(row.data(), w);
                uint8_t* out = img.scanLine(y);
                for (int32_t x = 0; x < w; ++x) {
                    const uint8_t i = row[size_t(x)];
                    // Each index picks red from the table at 768, green from 512 and blue from
                    // 1024.
                    out[x * 3] = head[768 + i];     // red
                    out[x * 3 + 1] = head[512 + i]; // green
                    out[x * 3 + 2] = head[1024 + i]; // blue
                }
                if (Progress)
                    Progress(RowPercent(y, step));
            }
            TDesignPictureParams p;
            p.Width = w;
            p.Height = h;
            p.BitsPerSample = 8;
            p.SamplesPerPixel = 1;
            Picture = std::move(img);
            Params = std::move(p);
        },
        Error);
}

bool TryPatternFile(platform::TStream& Stream, const std::string& FileName)
{
    // Recognised only by a case-insensitive ".pat" ending and a non-empty stream: "A.PAT"
    // qualifies, while "pat" is too short.
    if (FileName.size() < 4)
        return false;
    std::string ext = FileName.substr(FileName.size() - 4);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return ext == ".pat" && Stream.Size() > 0;
}

void RegisterPaintFormats()
{
    // Only the paint and separated formats have a writer here; the others pass nullptr in its
    // place.
    const TDesignFormat paint{10111, "Vexo Paint Design", "kfj;bpt", ReadPaintDesign, WritePaintDesign,
                              TryWord(PaintDesignWord)};
    RegisterDesignFormat(paint);
    RegisterDesignFormat({10129, "Vexo-Paint Stamp", "STP", ReadStampFile, nullptr, TryWord(StampFileWord)});
    RegisterDesignFormat(
        {10130, "Vexo-Paint Colorway design", "kqn", ReadColorwayDesign, nullptr, TryWord(ColorwayDesignWord)});
    RegisterDesignFormat({10131, "Vexo-Paint Colorway design", "SCL", ReadSclDesign, nullptr, TryWord(SclDesignWord)});
    RegisterDesignFormat({10132, "Design and Densisties", "DAD", ReadDadFile, nullptr, TryWord(DadFileWord)});
    RegisterDesignFormat(paint);
    RegisterDesignFormat({10133, "Vexo Separated File", "msf", ReadSeparatedFile, WriteSeparatedFile,
                          TryWord(SeparatedFileWord)});
    RegisterDesignFormat(
        {10134, "Vexo-Coloring Colorway file", "clw", ReadColoringFile, nullptr, TryWord(ColoringFileWord)});
    // The pattern format is found by TryPatternFile instead of a header word, since the file has
    // none.
    RegisterDesignFormat({10135, "NEDGRAPHICS Pattern file", "pat", ReadPatternFile, nullptr, TryPatternFile});
}

} // namespace data
