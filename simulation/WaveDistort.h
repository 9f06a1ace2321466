#pragma once
// Irregular waves: the finished picture bent by sine waves, down the columns
// (vertical wave) and along the rows (horizontal wave). In memory, or through
// files when the picture is held in a band picture file.

#include <cstdint>
#include <string>

#include "imaging/Bitmap32.h"

namespace simulation {

// The colour read outside the source picture.
constexpr uint32_t WaveOuterColour = 0xFFFFFFFF;

// Source read at the fractional point (X, Y), taken in 16.16 fixed point: the
// four pixels around it mixed by the fractions (in 1/256), Outer for those
// outside the picture.
uint32_t ReadBilinear(const imaging::TBitmap32& Source, double X, double Y, uint32_t Outer);

// Target := Source bent down its columns: each target pixel (x, y) is Source
// read at (x, y + A × sin(A × π × x / (W − 1))), W the width. An empty Source
// empties Target; A = 0, or a picture one pixel wide, copies it. Progress per
// row, reset at the end.
void WaveDistort(imaging::TBitmap32& Target, const imaging::TBitmap32& Source, int32_t Amplitude);
// Target := Source bent along its rows: the point (x + A × sin(A × π × y /
// (H − 1)), y), H the height. An empty Source leaves Target unchanged; A = 0,
// or a picture one pixel high, copies it.
void WaveDistortHorizontal(imaging::TBitmap32& Target, const imaging::TBitmap32& Source, int32_t Amplitude);

// The band picture file (a 32-bit bitmap file, bottom-up or top-down) as an
// upright picture; false when it cannot be read or held.
bool LoadPictureFile(const std::string& FileName, imaging::TBitmap32& Picture);
// Writes Picture to FileName as a bottom-up 32-bit bitmap file with the
// 54-byte header, through a temporary file in the same folder that then takes
// the name, so that a failed write leaves the old file. Raises on failure.
void SavePictureFile(const std::string& FileName, const imaging::TBitmap32& Picture);

// Both waves on the picture file FileName, through "wave.bmp" in the
// temporary folder: the vertical wave (amplitude Vertical) is written to
// "wave.bmp" row by row, that file is read back (upside down, the file being
// bottom-up) and bent by the horizontal wave into FileName, which ends upright:
// its row r from the top is shifted by Hz × sin(Hz × π × (H − 1 − r) / (H − 1)).
// A picture that cannot be loaded shows IDS_1081 and changes nothing (false).
// A file that cannot be written raises. "wave.bmp" is removed and the progress
// reset, also after a failure.
bool WaveDistortFile(const std::string& FileName, int32_t Vertical, int32_t Horizontal);

// The irregular waves on a finished band picture file, as the report picture
// output applies them when WavesOn: the file loaded and copied in memory and
// bent there (vertical, then horizontal), then saved back; when the copy
// cannot be held, WaveDistortFile. False when the picture could not be bent.
bool ApplyIrregularWaves(const std::string& FileName);

} // namespace simulation
