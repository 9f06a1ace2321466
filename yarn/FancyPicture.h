#pragma once
// The pictures of the fancy-yarn wizard, without a window: 32-bit bottom-up
// pictures in page-file memory, bytes B, G, R, A of screen RGB, alpha 255 for
// the yarn and 0 for the background. The raw picture stream of the undo ring,
// the picture commands (open, crop, automatic cut, repeat, grey skeleton) and
// the skeleton file ".str".
#include "imaging/ZDataBitmap.h"
#include "imaging/ZTypes.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {
class TStream;
class TMemoryStream;
} // namespace platform

namespace yarn {

// ---- pictures -----------------------------------------------------------------------------
// A new 32-bit bottom-up picture in page-file memory with every byte 0; null
// when the size is not positive or the memory cannot be had.
std::unique_ptr<imaging::TZDataBitMap> NewFancyPicture(int32_t Width, int32_t Height);
// A 32-bit picture with an image.
bool IsFancyPicture(const imaging::TZDataBitMap* Picture);
// Pixel (X, Y), Y counted from the top, as 0xAARRGGBB.
uint32_t FancyPixel(const imaging::TZDataBitMap& Picture, int32_t X, int32_t Y);
void SetFancyPixel(imaging::TZDataBitMap& Picture, int32_t X, int32_t Y, uint32_t Value);
// A wizard picture of any picture: 24 bits with alpha 255 (or 0 for pure
// black when BlackTransparent), 32 bits as they are, other formats drawn with
// alpha 255. Null when it cannot be made.
std::unique_ptr<imaging::TZDataBitMap> ToFancyPicture(const imaging::TZDataBitMap& Source, bool BlackTransparent);
std::unique_ptr<imaging::TZDataBitMap> QImageToFancyPicture(const QImage& Source, bool BlackTransparent);
// A copy of a wizard picture (same size, 32 bits, bottom-up).
std::unique_ptr<imaging::TZDataBitMap> CopyFancyPicture(const imaging::TZDataBitMap& Source);
// The picture as a QImage (ARGB32, deep copy) and back.
QImage FancyPictureToQImage(const imaging::TZDataBitMap& Picture);

// How a picture file came to the wizard.
enum class TPictureKind : uint8_t {
    Rgb24,  // three bytes a pixel: black may become transparent
    Argb32, // four bytes a pixel: taken as they are
    Other   // drawn with alpha 255
};
// Reads a picture file: ".bmp" through the bitmap loader, the rest through
// QImageReader. AskBlack is asked only for 24-bit pictures. False with Error
// (the reader's words) when the file cannot be read; Out is then untouched.
bool LoadFancyPictureFile(const std::string& FileName, const std::function<bool()>& AskBlack,
                          std::unique_ptr<imaging::TZDataBitMap>& Out, std::string& Error);

// ---- the raw picture stream of the undo ring ------------------------------------------------
// Width, height and 32 as signed 32-bit numbers, then the pixel rows from the
// bottom one up, four bytes a pixel. The stream is cleared and pre-sized.
void WritePictureRaw(const imaging::TZDataBitMap& Picture, platform::TMemoryStream& Stream);
// Reads a raw stream from its start into Picture, re-created unless it already
// has a 32-bit image of that size (then a new one takes its place). An empty
// stream leaves the picture as it is (false). Raises platform::EReadError on a
// damaged stream, the picture as it was.
bool ReadPictureRaw(platform::TMemoryStream& Stream, std::unique_ptr<imaging::TZDataBitMap>& Picture);

// ---- picture commands ---------------------------------------------------------------------
// Copies Rows x Cols pixels from (SrcRow, SrcCol) of Source to (DstRow, DstCol)
// of Dest; source rows and columns wrap around the source, destination rows
// and columns outside Dest are skipped.
void CopyPictureWrapped(const imaging::TZDataBitMap& Source, int32_t SrcRow, int32_t SrcCol,
                        imaging::TZDataBitMap& Dest, int32_t DstRow, int32_t DstCol, int32_t Rows, int32_t Cols);
// The part of Source inside Box (right column and bottom row excluded),
// clipped to the picture; null for an empty box.
std::unique_ptr<imaging::TZDataBitMap> CropFancyPicture(const imaging::TZDataBitMap& Source, imaging::TRect Box);
// The opaque bounding box of Source with two rows of transparent margin above
// and below; Top is the source row of the new first row (the first opaque row
// less 2). Null when no pixel is opaque.
std::unique_ptr<imaging::TZDataBitMap> AutoCutFancyPicture(const imaging::TZDataBitMap& Source, int32_t& Top);
// The repeat: Count (1 to 10) copies of the part [PartLeft, PartRight) beside
// the picture, on the left (Position 0) or the right (1); without a part
// (PartRight <= PartLeft) the whole picture is repeated. Null when it cannot
// be made.
std::unique_ptr<imaging::TZDataBitMap> RepeatFancyPicture(const imaging::TZDataBitMap& Source, int32_t Count,
                                                          int32_t Position, int32_t PartLeft, int32_t PartRight);
// Whether any pixel is yarn (alpha other than 0). The grey skeleton itself is
// MakeGreySkeleton of the tools (FancyTools.h).
bool HasYarnPixels(const imaging::TZDataBitMap& Picture);
// Turns Picture by Degrees (counter-clockwise) about its centre onto a canvas
// large enough for the whole of it, the corners white; alpha 255 everywhere.
std::unique_ptr<imaging::TZDataBitMap> RotateFancyPicture(const imaging::TZDataBitMap& Source, double Degrees);

// ---- the skeleton file ----------------------------------------------------------------------
struct TSkeleton {
    std::unique_ptr<imaging::TZDataBitMap> Picture; // grey, 32 bits
    int32_t MeanGrey = 0;
    int32_t LimitUp = 0;
    int32_t LimitDown = 0;
};
enum class TSkeletonError : uint8_t {
    None,
    NoYarn,     // a picture without yarn pixels has no mean grey
    NotSkeleton, // wrong word or version, or the file is too short
    BadPicture, // the picture cannot be read or is not 32 bits
    BadLimits,  // a core limit outside the picture's rows
    CannotWrite
};
// Writes the skeleton of Picture (a grey copy; Picture stays in colour) with
// the core limits, kept inside the picture's rows.
TSkeletonError WriteSkeleton(platform::TStream& Stream, const imaging::TZDataBitMap& Picture, int32_t LimitUp,
                             int32_t LimitDown);
// Reads a skeleton; Out is filled only when the whole file reads.
TSkeletonError ReadSkeleton(platform::TStream& Stream, TSkeleton& Out);
// The same through a file (written through a temporary file and rename).
TSkeletonError ExportSkeletonFile(const std::string& FileName, const imaging::TZDataBitMap& Picture,
                                  int32_t LimitUp, int32_t LimitDown);
TSkeletonError ImportSkeletonFile(const std::string& FileName, TSkeleton& Out);

} // namespace yarn
