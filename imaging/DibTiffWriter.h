#pragma once
// Writes a TDibImage as an uncompressed, single-strip, little-endian TIFF.
//
// 1-bit pictures are written as black-is-zero, 4- and 8-bit pictures with
// their colour map, 24- and 32-bit pictures as three 8-bit samples per pixel
// (RGB, or CIELab when TiffLabPhotometric is set: the caller's pixels then
// hold b, a, L in blue, green, red order). Rows are written top row first.
// The picture is never changed: rows are converted through a buffer.

#include <string>

namespace platform {
class TStream;
}

namespace imaging {

class TDibImage;

extern long double TiffDpiX;
extern long double TiffDpiY;
extern bool TiffLabPhotometric;

// The text written in the Software field (with its terminating NUL).
extern const char* const TiffSoftwareText;

// Writes the picture from the stream's position 0 onward. False, with nothing
// written, when there is no picture or its bit count or compression is not
// one that can be written (1, 4, 8, 24, 32 bits, uncompressed rows).
bool WriteDibAsTiff(platform::TStream& Stream, const TDibImage& Image);

// Writes the file through a temporary file and rename: false, and no file
// created or replaced, when there is nothing to write. Raises the file
// stream's error when the file cannot be created.
bool SaveDibAsTiff(const std::string& FileName, const TDibImage& Image);

} // namespace imaging
