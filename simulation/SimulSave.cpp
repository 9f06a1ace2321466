/*
 * Writes a simulation picture to disk, picking the writer by the name's lower-case extension and
 * the dialog's type index. OS/2 BMP, PCX, TGA, PXM/PPM, PGM and PBM go through SavePlainPicture,
 * and every other extension goes to a GDI+ encoder found by its MIME type. Both paths get their
 * resolution from the screen calibration through SimulPictureDpi. Failures come back as a message
 * from the Simul table with the file name filled in.
 */
#include "simulation/SimulSave.h"

#include "data/Settings.h"
#include "imaging/Bitmap32.h"
#include "imaging/GdipImageIO.h"
#include "imaging/PlainPictureWriters.h"
#include "platform/PasMath.h"
#include "resources/Messages.h"

#include <cmath>
#include <optional>

namespace simulation {

namespace {

constexpr const char* SimulTable = "Simul";

// Only the first %1 in the message text is replaced, and a text without %1 comes back unchanged.
std::string WithName(const char* id, const std::string& FileName)
{
    std::string text = resources::MessageText(SimulTable, id);
    const auto at = text.find("%1");
    if (at != std::string::npos)
        text.replace(at, 2, FileName);
    return text;
}

// Returns "" when there is no dot or the last dot lies in a directory part, so "dir.v2/file" has
// no extension. Only ASCII A-Z are lowered, so "Pic.JPG" gives "jpg".
std::string LowerExtension(const std::string& FileName)
{
    const auto slash = FileName.find_last_of('/');
    const auto dot = FileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = FileName.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return ext;
}

std::optional<imaging::TPlainPictureFormat> PlainFormat(const std::string& ext, int FileType)
{
    using F = imaging::TPlainPictureFormat;
    // A .bmp name is plain only with the OS/2 type. With any other type it falls through to
    // nullopt and goes to the encoder path.
    if (ext == "bmp" && FileType == SimulOs2BitmapType)
        return F::Os2Bmp;
    if (ext == "pcx")
        return F::Pcx;
    if (ext == "tga")
        return F::Tga;
    if (ext == "pxm" || ext == "ppm")
        return F::Ppm;
    if (ext == "pgm")
        return F::Pgm;
    if (ext == "pbm")
        return F::Pbm;
    return std::nullopt;
}

} // namespace

const std::vector<TSimulFileType>& SimulSaveFileTypes()
{
    static const std::vector<TSimulFileType> types = {
        {"JPEG Bitmap (JPG)", "*.jpg"},         {"TIFF Bitmap (TIF)", "*.tif"},
        {"PaintBrush (PCX)", "*.pcx"},          {"Portable Network Graphics (PNG)", "*.png"},
        {"Windows Bitmap (BMP)", "*.bmp"},      {"OS/2 Bitmap (BMP)", "*.bmp"},
        {"Targa Bitmap (TGA)", "*.tga"},        {"Portable PixMap (PXM)", "*.pxm"},
        {"Portable PixMap (PPM)", "*.ppm"},     {"Portable GreyMap (PGM)", "*.pgm"},
        {"Portable Bitmap (PBM)", "*.pbm"}};
    return types;
}

bool SimulPictureDpi(double CalibrationWidth, double CalibrationHeight, int32_t& DpiX, int32_t& DpiY)
{
    DpiX = DpiY = 0;
    if (CalibrationWidth == 0 || CalibrationHeight == 0 || !std::isfinite(CalibrationWidth) ||
        !std::isfinite(CalibrationHeight))
        return false;
    // The calibration is the millimetres of a 150-pixel line, so a width of 25.4 gives 3810 / 25.4
    // = 150 dpi and 38.1 gives 100 dpi.
    const int64_t x = platform::Round(3810.0 / CalibrationWidth);
    const int64_t y = platform::Round(3810.0 / CalibrationHeight);
    // A resolution a file cannot hold (a calibration of a few micrometres, or
    // a negative one) leaves the format's default.
    if (x <= 0 || y <= 0 || x > 65535 || y > 65535)
        return false;
    DpiX = int32_t(x);
    DpiY = int32_t(y);
    return true;
}

bool SaveSimulationPicture(const imaging::TBitmap32& Picture, const std::string& FileName, int FileType,
                           std::string& Error)
{
    Error.clear();
    if (Picture.Empty()) {
        Error = WithName("IDS_5", FileName);
        return false;
    }
    int32_t dpiX = 0, dpiY = 0;
    // The result is ignored: on failure both stay 0, and that 0 is passed on to the writers.
    SimulPictureDpi(data::ScreenCalibrationWidth, data::ScreenCalibrationHeight, dpiX, dpiY);

    const std::string ext = LowerExtension(FileName);
    if (const auto plain = PlainFormat(ext, FileType)) {
        if (!imaging::SavePlainPicture(FileName, Picture, *plain, dpiX, dpiY)) {
            Error = WithName("IDS_5", FileName);
            return false;
        }
        return true;
    }

    imaging::TGuid clsid;
    // A negative result means there is no encoder for the name's MIME type, reported as IDS_6
    // rather than the write failure IDS_5.
    if (imaging::GetEncoderClsid(imaging::MimeTypeForFileName(FileName), clsid) < 0) {
        Error = WithName("IDS_6", FileName);
        return false;
    }
    // The picture as 24-bit colour: the fourth byte (a yarn slot after the
    // conversion) is not an alpha.
    imaging::TPixelView view = imaging::Bitmap32ToGdiPlusBitmap(Picture);
    view.Format = imaging::TViewFormat::RGB32;
    view.DpiX = float(dpiX);
    view.DpiY = float(dpiY);
    if (imaging::SaveImageToFile(view, FileName, clsid) != imaging::StatusOk) {
        Error = WithName("IDS_5", FileName);
        return false;
    }
    return true;
}

} // namespace simulation
