#pragma once
// The paint-design family's files (paint design ".kfj"/".bpt", stamp, two
// colourway designs, design and densities, separated file, colouring
// colourway file) and the pattern file of another vendor (".pat").
//
// Every file but the pattern file starts with the design header; a version
// and other numbers (Int32) follow, then either two complete BMP files (a
// small preview and the picture) or the deflated rows of the paint design.

#include "data/DesignFormats.h"

namespace data {

constexpr const char* PaintDesignWord = "KFJFILEFORMAT";
constexpr const char* SeparatedFileWord = "MSFFILEFORMAT";
constexpr const char* StampFileWord = "STPFILEFORMAT";
constexpr const char* ColorwayDesignWord = "KQNFILEFORMAT";
constexpr const char* SclDesignWord = "SCLFILEFORMAT";
constexpr const char* DadFileWord = "DADFILEFORMAT";
constexpr const char* ColoringFileWord = "CLWFILEFORMAT";
// The note of the files that give their colour count.
constexpr const char* ColourCountNote = "Nombre de Couleurs : ";

// Registers 10111, 10129, 10130, 10131, 10132, 10111 again (no change),
// 10133, 10134 and the pattern file 10135, in that order.
void RegisterPaintFormats();

// Paint design: header; Int32 version v; three Int32; Int32 bits (8 or 24);
// from version 4 Int32 horizontal and vertical dpi (92 before). From version
// 6 two BMP files, the second the picture. Before: (from version 2) Int32
// unpacked size, then one zlib stream to the end: for 8 bits Int32 colour
// count and that many red-green-blue entries, then the rows (8 bits: width
// indexes; 24 bits: blue-green-red padded to 4 bytes), from version 3 the
// bottom row first. A preview of a version-5-or-older file reads no pixels.
bool ReadPaintDesign(platform::TStream& Stream, QImage& Picture, TDesignPictureParams& Params,
                     const TDesignProgress& Progress, bool Preview, std::string& Error);
// Writes version 1: header, Int32 1, 0, 2, 0, bits, then the deflated palette
// (8 bits) and rows, top first.
bool WritePaintDesign(platform::TStream& Stream, const QImage& Picture, const TDesignPictureParams& Params,
                      const TDesignProgress& Progress, std::string& Error);
// Separated file: header; Int32 version, colour count, three Int32, bits;
// Int32 horizontal and vertical dpi; two BMP files, the second the picture.
bool ReadSeparatedFile(platform::TStream& Stream, QImage& Picture, TDesignPictureParams& Params,
                       const TDesignProgress& Progress, bool Preview, std::string& Error);
bool WriteSeparatedFile(platform::TStream& Stream, const QImage& Picture, const TDesignPictureParams& Params,
                        const TDesignProgress& Progress, std::string& Error);
bool ReadStampFile(platform::TStream& Stream, QImage& Picture, TDesignPictureParams& Params,
                   const TDesignProgress& Progress, bool Preview, std::string& Error);
bool ReadColorwayDesign(platform::TStream& Stream, QImage& Picture, TDesignPictureParams& Params,
                        const TDesignProgress& Progress, bool Preview, std::string& Error);
bool ReadSclDesign(platform::TStream& Stream, QImage& Picture, TDesignPictureParams& Params,
                   const TDesignProgress& Progress, bool Preview, std::string& Error);
bool ReadDadFile(platform::TStream& Stream, QImage& Picture, TDesignPictureParams& Params,
                 const TDesignProgress& Progress, bool Preview, std::string& Error);
bool ReadColoringFile(platform::TStream& Stream, QImage& Picture, TDesignPictureParams& Params,
                      const TDesignProgress& Progress, bool Preview, std::string& Error);

// Pattern file: width and height (16-bit big-endian) at 0 and 2, the palette
// as green, red and blue planes of 256 bytes at 512, 768 and 1024, the
// indexes from 1536, rows top first without padding.
bool ReadPatternFile(platform::TStream& Stream, QImage& Picture, TDesignPictureParams& Params,
                     const TDesignProgress& Progress, bool Preview, std::string& Error);
// The pattern file has no mark of its own: a non-empty stream named ".pat".
bool TryPatternFile(platform::TStream& Stream, const std::string& FileName);

// Progress of row Row (0-based) of Height: trunc((Row + 1) x (100 / Height)).
int32_t RowPercent(int32_t Row, double Step);

} // namespace data
