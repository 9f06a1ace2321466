#pragma once
// Saving the simulation window's picture: the file types offered, the
// resolution the file gets from the screen calibration, and the writing by the
// file's extension. The window only asks for the name.

#include <cstdint>
#include <string>
#include <vector>

namespace imaging {
class TBitmap32;
}

namespace simulation {

// The save dialog's file types, in the dialog's order: a description and its
// pattern ("JPEG Bitmap (JPG)", "*.jpg").
struct TSimulFileType {
    const char* Description;
    const char* Pattern;
};
const std::vector<TSimulFileType>& SimulSaveFileTypes();
// The default extension of the dialog.
inline constexpr const char* SimulSaveDefaultExtension = "jpg";
// Index of "OS/2 Bitmap (BMP)": a ".bmp" name saved with this type is an OS/2
// bitmap, with any other a Windows bitmap.
inline constexpr int SimulOs2BitmapType = 5;

// Dots per inch of a saved picture from the screen calibration (millimetres of
// a 150-pixel line): round(3810 / width) and round(3810 / height) when both are
// non-zero; false (the file keeps its format's default) otherwise.
bool SimulPictureDpi(double CalibrationWidth, double CalibrationHeight, int32_t& DpiX, int32_t& DpiY);

// Writes Picture (32-bit screen RGB; its fourth byte is not saved) to FileName
// in the format of its extension, with the resolution of the calibration
// settings. FileType is the dialog's type index (-1 when unknown). On failure
// Error holds the message to show (active language) and an existing file is
// left as it was.
bool SaveSimulationPicture(const imaging::TBitmap32& Picture, const std::string& FileName, int FileType,
                           std::string& Error);

} // namespace simulation
