/*
 * Reads three stored kinds as pictures for the design-format registry: yarn and fabric files
 * through the BMP stored in them, and the foreign colourweave file by locating its pixel block in
 * the raw bytes. Each reader runs its work in a lambda passed to GuardedRead; the lambda throws on
 * short, damaged or unallocatable input. Picture and Params are assigned only at the very end, so
 * a throw midway leaves the caller's objects as they were. The register functions hand each reader
 * to RegisterDesignFormat with no writer.
 */
#include "data/PreviewFormats.h"

#include "data/DesignHeader.h"
#include "data/DffFormat.h"
#include "data/FabricFile.h"
#include "data/PaintFormats.h"
#include "data/YarnFile.h"

#include <cstring>

namespace data {

namespace {

constexpr const char* YarnWord = yarn::YarnFileFormatWord;
constexpr const char* FabricWord = FabricFileFormatWord;

// What is passed to RequireBytes as the name of the field being read.
uint8_t ReadByte(platform::TStream& Stream, const char* What)
{
    RequireBytes(Stream, 1, What);
    return Stream.ReadU8();
}

} // namespace

bool ReadYarnFilePreview(platform::TStream& Stream, QImage& Picture, TDesignPictureParams& Params,
                         const TDesignProgress&, bool, std::string& Error)
{
    return GuardedRead(
        [&] {
            ReadDesignHeaderOrRefuse(Stream, YarnWord);
            const int v = ReadByte(Stream, "version");
            const bool lab = ReadByte(Stream, "colour model") != 0;
            // The mean colour is four bytes read and discarded; from version 11 three more bytes
            // follow and are skipped by seeking.
            RequireBytes(Stream, 4, "mean colour");
            Stream.ReadI32();
            if (v > 10) {
                RequireBytes(Stream, 3, "mean colour");
                Stream.Seek(3, platform::TSeekOrigin::soCurrent);
            }
            // Of the two BMPs the first is only skipped; the second becomes the picture unchanged.
            SkipBmpFile(Stream, "small preview");
            QImage img = ReadBmpFile(Stream, false, "preview");
            TDesignPictureParams p;
            p.BitsPerSample = 8;
            p.SamplesPerPixel = 3;
            p.Width = img.width();
            p.Height = img.height();
            p.DpiX = p.DpiY = 72;
            p.Note = std::string(lab ? "Lab Yarns version " : "RGB Yarns version ") + std::to_string(v);
            Picture = std::move(img);
            Params = std::move(p);
        },
        Error);
}

bool ReadFabricFilePreview(platform::TStream& Stream, QImage& Picture, TDesignPictureParams& Params,
                           const TDesignProgress&, bool Preview, std::string& Error)
{
    return GuardedRead(
        [&] {
            const TDesignHeader h = ReadDesignHeaderOrRefuse(Stream, FabricWord);
            CheckDesignPictureSize(h.Width, h.Height, "header");
            TDesignPictureParams p;
            p.BitsPerSample = 8;
            p.SamplesPerPixel = 3;
            p.Width = h.Width;
            p.Height = h.Height;
            // A preview stops after the header and reads no BMP. A null QImage means the
            // allocation failed, and is reported as bad_alloc.
            if (Preview) {
                QImage blank(h.Width, h.Height, QImage::Format_RGB888);
                if (blank.isNull())
                    throw std::bad_alloc();
                blank.fill(Qt::white);
                Picture = std::move(blank);
                Params = std::move(p);
                return;
            }
            SkipBmpFile(Stream, "small preview");
            QImage img = ReadBmpFile(Stream, true, "preview");
            // The version, flag and kind bytes follow the BMPs, so only a full read fills the note
            // and second text.
            const int v = ReadByte(Stream, "version");
            bool notExported = false;
            if (v > 3)
                notExported = ReadByte(Stream, "export flag") != 0;
            else {
                RequireBytes(Stream, 6, "reserved bytes");
                Stream.Seek(6, platform::TSeekOrigin::soCurrent);
            }
            // Any kind byte other than 1 is labelled Dobby.
            const bool jacquard = ReadByte(Stream, "kind") == 1;
            p.Note = std::string(jacquard ? "Jacquard - " : "Dobby - ") + "Version " + std::to_string(v);
            p.SecondText = notExported ? "Non Exported" : "Exported";
            Picture = std::move(img);
            Params = std::move(p);
        },
        Error);
}

bool ReadColorweaveFile(platform::TStream& Stream, QImage& Picture, TDesignPictureParams& Params,
                        const TDesignProgress& Progress, bool, std::string& Error)
{
    return GuardedRead(
        [&] {
            // The rest of the stream from its current position is read into memory and searched
            // there. A stream already at its end gives an empty buffer, and so the final error.
            const int64_t start = Stream.Position();
            const int64_t size = Stream.Size();
            std::vector<uint8_t> bytes(size_t(std::max<int64_t>(0, size - start)));
            if (!bytes.empty())
                Stream.ReadBuffer(bytes.data(), int64_t(bytes.size()));
            const int64_t n = int64_t(bytes.size());
            auto u16 = [&](int64_t at) { return int32_t(bytes[size_t(at)] | (bytes[size_t(at) + 1] << 8)); };
            // Scan while at least four bytes remain after the position.
            for (int64_t p = 0; p < n - 4; ++p) {
                if (std::memcmp(&bytes[size_t(p)], "VIGN", 4) != 0)
                    continue;
                // DATA must sit exactly 10 bytes after VIGN; a VIGN without it is passed over and
                // the scan goes on.
                const int64_t d = p + 10;
                if (d + 4 > n || std::memcmp(&bytes[size_t(d)], "DATA", 4) != 0)
                    continue;
                // Once the pair is found, a short block is an error instead of a reason to keep
                // scanning: 32 bytes are needed to reach past the height.
                if (d + 32 > n)
                    throw EDesignFileError(DamagedText("pixel block header"));
                const int32_t w = u16(d + 24), h = u16(d + 28);
                CheckDesignPictureSize(w, h, "pixel block");
                // The rows need width x height x 3 bytes after the 32-byte block header, computed
                // in 64 bits. Example: 100 x 50 needs 15000 bytes.
                if (int64_t(w) * h * 3 > n - (d + 32))
                    throw EDesignFileError(DamagedText("pixel rows"));
                QImage img(w, h, QImage::Format_RGB888);
                if (img.isNull())
                    throw std::bad_alloc();
                const uint8_t* src = &bytes[size_t(d + 32)];
                const double step = 100.0 / double(h);
                for (int32_t y = 0; y < h; ++y) {
                    uint8_t* out = img.scanLine(y);
                    for (int32_t x = 0; x < w; ++x, src += 3) {
                        out[x * 3] = src[2];
                        out[x * 3 + 1] = src[1];
                        out[x * 3 + 2] = src[0];
                    }
                    if (Progress)
                        Progress(RowPercent(y, step));
                }
                // Leaves the stream just after the last pixel row, as if only the bytes up to
                // there had been read.
                Stream.SetPosition(start + (src - bytes.data()));
                TDesignPictureParams prm;
                prm.BitsPerSample = 8;
                prm.SamplesPerPixel = 3;
                prm.Width = w;
                prm.Height = h;
                prm.DpiX = prm.DpiY = 72;
                Picture = std::move(img);
                Params = std::move(prm);
                return;
            }
            throw EDesignFileError(DesignText(6));
        },
        Error);
}

void RegisterYarnPreviewFormat()
{
    RegisterDesignFormat({10004, "Vexo-Yarn File", "fil", ReadYarnFilePreview, nullptr, TryWord(YarnWord)});
}

void RegisterFabricPreviewFormats()
{
    RegisterDesignFormat({10001, "Vexo-Weave Fabric", "kvf", ReadFabricFilePreview, nullptr, TryWord(FabricWord)});
    // Given no recognition function, unlike the two kinds that carry a header word.
    RegisterDesignFormat({10071, "Lectra Colorweave file", "tis", ReadColorweaveFile, nullptr, nullptr});
}

} // namespace data
