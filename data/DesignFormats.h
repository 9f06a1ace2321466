#pragma once
// The registry of picture formats that the program reads and writes itself:
// the family's design files, the yarn and fabric files and two other vendors'
// pattern files. Each format has a number, a name, its extensions and up to
// three routines (read, write, try). The image-format plug-in of
// DesignImagePlugin.h hands every format of this registry to Qt's image
// readers and writers, so that open dialogs, picture views and thumbnails
// know them.
//
// Readers treat their stream as hostile: every count, size and offset is
// checked against the bytes that remain and against sane limits, and a file
// that does not fit is refused with a message, never over-read.

#include "data/DesignHeader.h"
#include "platform/Stream.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace data {

// What a reader tells about the picture besides its pixels.
struct TDesignPictureParams {
    int32_t Width = 0;          // full size of the design (a preview may be smaller)
    int32_t Height = 0;
    int32_t BitsPerSample = 8;
    int32_t SamplesPerPixel = 3;
    int32_t DpiX = 0;           // 0: not given
    int32_t DpiY = 0;
    std::string Note;           // a free comment shown with the picture
    std::string SecondText;     // fabric files: "Exported" or "Non Exported"
};

// Told the percentage of the rows done; may be empty.
using TDesignProgress = std::function<void(int32_t Percent)>;

// Reads a picture from the stream's present position. Preview asks only for
// what a thumbnail needs (some formats then read no pixels and leave Picture
// null). False with Error set when the file cannot be read; Picture is then
// left as it was.
using TDesignReadProc = std::function<bool(platform::TStream& Stream, QImage& Picture,
                                           TDesignPictureParams& Params, const TDesignProgress& Progress,
                                           bool Preview, std::string& Error)>;
// Writes Picture at the stream's position; false with Error when it cannot.
using TDesignWriteProc = std::function<bool(platform::TStream& Stream, const QImage& Picture,
                                            const TDesignPictureParams& Params,
                                            const TDesignProgress& Progress, std::string& Error)>;
// Answers whether the stream (at its position) holds this format. FileName is
// the name the bytes come from, "" when unknown.
using TDesignTryProc = std::function<bool(platform::TStream& Stream, const std::string& FileName)>;

struct TDesignFormat {
    int32_t Id = 0;
    std::string Name;
    std::string Extensions;   // ";"-separated, as registered ("kfj;bpt")
    TDesignReadProc Read;
    TDesignWriteProc Write;   // empty: the format is read-only
    TDesignTryProc Try;       // empty: known by its extension only
};

// Adds a format; a format whose number is registered already changes nothing.
void RegisterDesignFormat(TDesignFormat Format);
// The formats in the order of registration.
const std::vector<TDesignFormat>& DesignFormats();
const TDesignFormat* FindDesignFormat(int32_t Id);
// The format registered for an extension (without the dot, any case).
const TDesignFormat* FindDesignFormatByExtension(const std::string& Extension);
// The first format whose try routine takes the stream; the stream's position
// is restored.
const TDesignFormat* FindDesignFormatByContent(platform::TStream& Stream, const std::string& FileName);
// The extensions of a format, lower case.
std::vector<std::string> DesignFormatExtensions(const TDesignFormat& Format);

// Reads a picture file through the format of its extension, else of its
// content. False with Error (active language) when no format takes it or
// the file cannot be read.
bool LoadDesignPicture(const std::string& FileName, QImage& Picture, TDesignPictureParams& Params, bool Preview,
                       std::string& Error);
// Saves Picture in the format of FileName's extension through a temporary
// file renamed over the target: a failure, or a format that can only be
// read, leaves no file and keeps an existing one.
bool SaveDesignPicture(const std::string& FileName, const QImage& Picture, const TDesignPictureParams& Params,
                       std::string& Error);

// The format registrations, in the order the program makes them (each once):
// RegisterDffFormats (DffFormat.h), RegisterPaintFormats (PaintFormats.h),
// RegisterYarnPreviewFormat and RegisterFabricPreviewFormats
// (PreviewFormats.h). RegisterDesignFormats makes them all and installs the
// image-format plug-in (DesignImagePlugin.h).

// Largest picture a reader makes, in pixels (width x height).
extern int64_t MaxDesignPicturePixels;

// ---- helpers shared by the readers and writers ---------------------------------------

// Texts of the readers' and writers' messages, in the active language.
std::string DesignText(int Id);
// "The file is not a ... file" with the format's word.
std::string NotThisFormatText(const std::string& Word);
// "The file is damaged or incomplete (what)".
std::string DamagedText(const std::string& What);
// "The picture could not be written (what)".
std::string CannotWriteText(const std::string& What);

// Raised inside the readers for a file that does not fit; the registry's
// routines turn it into their error text.
class EDesignFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Refuses (raises EDesignFileError) a size outside 1..MaxDesignPicturePixels.
void CheckDesignPictureSize(int64_t Width, int64_t Height, const char* What);
// Reads the design header; raises EDesignFileError ("not a ... file") when
// its length byte and word are not Word's, or the file is shorter.
TDesignHeader ReadDesignHeaderOrRefuse(platform::TStream& Stream, const char* Word);
// Raises EDesignFileError unless Count bytes remain in the stream.
void RequireBytes(platform::TStream& Stream, int64_t Count, const char* What);
// Skips a complete BMP file (its size from its file header, checked against the
// bytes that remain).
void SkipBmpFile(platform::TStream& Stream, const char* What);
// Reads a complete BMP file into a picture (any bit count BMPs have); with
// To24 the picture becomes 24-bit RGB.
QImage ReadBmpFile(platform::TStream& Stream, bool To24, const char* What);
// Writes Picture as a complete BMP file: 8-bit with its colour table when it
// is indexed or grey and Indexed allows, else 24-bit.
void WriteBmpFile(platform::TStream& Stream, const QImage& Picture, bool Indexed);
// A picture of 8 bits per pixel (palette or grey levels).
bool IsEightBitPicture(const QImage& Picture);

// Deflates what is written to it straight into a stream (no work file).
class TDeflateWriter {
public:
    TDeflateWriter(platform::TStream& Out, int Level);
    ~TDeflateWriter();
    TDeflateWriter(const TDeflateWriter&) = delete;
    TDeflateWriter& operator=(const TDeflateWriter&) = delete;
    void Write(const void* Data, size_t Count);
    // Ends the zlib stream; nothing may be written after it.
    void Finish();

private:
    void Pump(int Flush);
    platform::TStream& out_;
    struct TState;
    TState* z_;
    bool finished_ = false;
};

// Inflates a zlib stream that runs from the stream's position to its end,
// handing out exactly the bytes asked for; raises EDesignFileError when the
// data ends early or is damaged.
class TInflateReader {
public:
    explicit TInflateReader(platform::TStream& In);
    ~TInflateReader();
    TInflateReader(const TInflateReader&) = delete;
    TInflateReader& operator=(const TInflateReader&) = delete;
    void Read(void* Data, size_t Count, const char* What);
    // Raises EDesignFileError unless the zlib stream ends here (its checksum
    // read and right): a file cut inside its last bytes is damaged too.
    void ExpectEnd(const char* What);
    // The compressed bytes the stream held when reading began.
    int64_t CompressedSize() const { return compressed_; }

private:
    // Fetches compressed bytes when none are left; raises at the end.
    void Refill(const char* What);
    platform::TStream& in_;
    struct TState;
    TState* z_;
    int64_t compressed_ = 0;
    bool ended_ = false;
};

// Deflate packs at most this many bytes into one: a compressed block that
// claims more is damaged before anything is inflated or allocated.
constexpr int64_t MaxInflateRatio = 1032;

// Calls a reader body, turning stream read errors and EDesignFileError into
// false with Error.
bool GuardedRead(const std::function<void()>& Body, std::string& Error);

} // namespace data
