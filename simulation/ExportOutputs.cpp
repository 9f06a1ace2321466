// The export outputs (targets 8, 9, 11 and 12): see PrintOutputs.h.

#include "data/DM.h"
#include "data/DffFormat.h"
#include "data/EffectSettings.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "imaging/DibTiffWriter.h"
#include "imaging/GdipImageIO.h"
#include "platform/PasMath.h"
#include "platform/Stream.h"
#include "platform/TempFiles.h"
#include "simulation/BandPictureFile.h"
#include "simulation/OutputSteps.h"
#include "simulation/PrintOutputs.h"
#include "simulation/SimThreads.h"
#include "simulation/SimulationBuffer.h"
#include "simulation/SimulationGlobals.h"
#include "simulation/SimulationOutputs.h"
#include "simulation/WaveDistort.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unistd.h>

namespace simulation {

namespace {

std::string WithName(const char* Id, const std::string& Name)
{
    std::string text = data::TextById(Id);
    // Only the first "%s" is replaced. A message without one is returned unchanged.
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, Name);
    return text;
}

std::string LowerExtension(const std::string& FileName)
{
    const size_t slash = FileName.find_last_of('/');
    const size_t dot = FileName.find_last_of('.');
    // A dot before the last slash belongs to a folder, so "/a.b/file" has no extension. A name
    // ending in a dot also gives an empty string.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = FileName.substr(dot + 1);
    // Only ASCII letters are lowered: "Pic.TIF" gives "tif".
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return ext;
}

// Removes a file when the output ends, whichever way.
struct TRemoveFile {
    std::string Name;
    // The unlink result is ignored, so a file that was never made, or is already gone, is not an
    // error.
    ~TRemoveFile() { ::unlink(Name.c_str()); }
};

// The global settings of the TIFF writer for one write.
struct TTiffSettings {
    // The members are set from the globals before the constructor body overwrites them, so they
    // hold the earlier values. The destructor puts those back even when the write raises.
    long double dpiX = imaging::TiffDpiX, dpiY = imaging::TiffDpiY;
    bool lab = imaging::TiffLabPhotometric;
    TTiffSettings(long double DpiX, long double DpiY, bool Lab)
    {
        imaging::TiffDpiX = DpiX;
        imaging::TiffDpiY = DpiY;
        imaging::TiffLabPhotometric = Lab;
    }
    ~TTiffSettings()
    {
        imaging::TiffDpiX = dpiX;
        imaging::TiffDpiY = dpiY;
        imaging::TiffLabPhotometric = lab;
    }
};

// Dots per inch of a picture Side pixels long showing Output pixels of the
// fabric rendered at SimulationResolution.
int32_t ScaledDpi(int64_t Side, int64_t Output)
{
    // With resolution 300, an output width of 6,000 and a picture width of 3,000, this gives 300 ×
    // 3,000 / 6,000 = 150. The result is 0 when the output or the resolution is not positive, and
    // at least 1 otherwise.
    if (Output <= 0 || SimulationResolution <= 0)
        return 0;
    return static_cast<int32_t>(std::max<int64_t>(
        1, platform::Round(static_cast<double>(SimulationResolution) * double(Side) / double(Output))));
}

// Side × Other with the longer side Limit (the ratio kept, at least 1).
void LimitLongerSide(int64_t& Width, int64_t& Height, int64_t Limit)
{
    // 6,000 × 4,000 with limit 3,000 becomes 3,000 × 2,000; a picture within the limit is left as
    // it is.
    const int64_t longer = std::max(Width, Height);
    if (longer <= Limit)
        return;
    if (Width >= Height) {
        Height = std::max<int64_t>(1, platform::Round(double(Height) * double(Limit) / double(Width)));
        Width = Limit;
    } else {
        Width = std::max<int64_t>(1, platform::Round(double(Width) * double(Limit) / double(Height)));
        Height = Limit;
    }
}

// The picture of targets 9 and 12: the output reduced by "Mapping", limited
// to 3,000 pixels for ".dff" or a mapping copy, cleared to the background
// with a transparent background.
void MakeExportPicture(imaging::TBitmap32& P)
{
    // A mapping mode below 1 counts as 1, and each side stays at least 1 pixel.
    const int64_t m = std::max(data::MappingMode, 1);
    int64_t w = std::max<int64_t>(1, OutputWidth / m), h = std::max<int64_t>(1, OutputHeight / m);
    if (LowerExtension(ExportFileName) == "dff" || ExportMappingCopy)
        LimitLongerSide(w, h, MappingSideLimit);
    MakeOutputPicture(P, w, h);
    if (TransparentBackground)
        P.Clear(BackgroundColour == WhiteRgb ? LabWhite(true) : BackgroundLab(BackgroundColour, true));
}

// Converted, its alpha made, mirrored (turned when Turn), the mapping copy
// saved and the picture written to ExportFileName.
void FinishExport(imaging::TBitmap32& P, bool ScreenColours, bool Turn)
{
    // Without DM, no colour conversion is done.
    if (DM) {
        if (ScreenColours)
            DM->ConvertToDisplayRGB(P);
        else
            DM->ConvertToPrinterRGB(P);
    }
    if (TransparentBackground) {
        data::FixAlpha200(P);
    } else {
        uint32_t* p = P.Bits();
        for (size_t i = 0, n = size_t(P.Width()) * size_t(P.Height()); i < n; ++i)
            p[i] |= 0xFF000000u;
    }
    if (data::FirstEndRight)
        P.FlipHorz();
    if (Turn)
        P.FlipVert();
    // The dots per inch come from the final picture size against the output size, so a reduced
    // picture keeps the fabric's physical size.
    const int32_t dpiX = ScaledDpi(P.Width(), OutputWidth), dpiY = ScaledDpi(P.Height(), OutputHeight);
    if (ExportMappingCopy)
        WriteExportPicture(P, platform::PathJoin(SimulationTempFolder(), "mapping.bmp"), dpiX, dpiY);
    WriteExportPicture(P, ExportFileName, dpiX, dpiY);
}

} // namespace

void WriteExportPicture(imaging::TBitmap32& Picture, const std::string& FileName, int32_t DpiX, int32_t DpiY)
{
    const std::string ext = LowerExtension(FileName);
    bool ok = false;
    // These types go through GDI+, .tif and .tiff through a DIB, and .dff through a stream. Any
    // other extension raises before anything is written.
    if (ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "bmp") {
        ok = imaging::SaveBitmap32WithGdiPlus(FileName, &Picture, float(DpiX), float(DpiY)) == imaging::StatusOk;
    } else if (ext == "tif" || ext == "tiff") {
        imaging::TDibImage dib;
        // Bitmap32ToDib turns the picture over; it is turned back after.
        const bool made = data::Bitmap32ToDib(Picture, dib);
        // The flip runs whether or not the conversion succeeded, so the caller always gets its
        // picture back the right way up.
        Picture.FlipVert();
        if (made) {
            TTiffSettings tiff(DpiX, DpiY, false);
            try {
                ok = imaging::SaveDibAsTiff(FileName, dib);
            } catch (const std::exception&) {
                // Errors raised by the writer become a plain failure, so the caller always gets
                // the same export-failed message.
                ok = false;
            }
        }
    } else if (ext == "dff") {
        try {
            platform::TAtomicFileStream stream(FileName);
            ok = data::SaveBitmap32ToDff(Picture, DpiX, DpiY, stream, "");
            // Commit is reached only when the save reports success.
            if (ok)
                stream.Commit();
        } catch (const std::exception&) {
            ok = false;
        }
    } else {
        throw std::runtime_error(WithName("SIM_EXPORT_TYPE", FileName));
    }
    if (!ok)
        throw std::runtime_error(WithName("SIM_EXPORT_FAILED", FileName));
}

// Renders every band into a 24-bit Lab band file in the temporary folder, then reads it back whole
// and writes it as a Lab TIFF at SimulationResolution. The file is closed within the inner block,
// before it is read back. TRemoveFile is declared outside that block, so the temporary file is
// deleted at the end however the output ends.
void OutputLabTiff()
{
    const std::string name = platform::PathJoin(SimulationTempFolder(), "multi.bmp");
    TRemoveFile remove{name};
    {
        TBandPictureFile file;
        file.Create(name, OutputWidth, OutputHeight, 24);
        WithFinish(
            [&] {
                RenderBands([&](int32_t, int64_t) {
                    // Mirroring happens in the band buffer before it is written.
                    if (data::FirstEndRight)
                        SimulationBuffer.FlipHorz();
                    file.AppendLabBand24(SimulationBuffer);
                });
                // Close raises when fewer rows arrived than the header states.
                file.Close();
            },
            [&] {
                file.Discard();
                FreeSimulationBuffers();
            });
    }
    // Read back: bottom-up, so the first pick ends at the bottom of the TIFF.
    imaging::TDibImage picture;
    if (!picture.LoadFromFile(name))
        throw std::runtime_error(WithName("SIM_EXPORT_FAILED", ExportFileName));
    // The TIFF settings hold only until this function returns.
    TTiffSettings tiff(SimulationResolution, SimulationResolution, true);
    bool ok = false;
    try {
        ok = imaging::SaveDibAsTiff(ExportFileName, picture);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok)
        throw std::runtime_error(WithName("SIM_EXPORT_FAILED", ExportFileName));
}

// Renders at full size into a 32-bit band file, loads it whole, and resamples it into the export
// picture. The file already reads upright, so FinishExport does no turn here, and it always
// converts to printer colours.
void OutputExportThroughFile()
{
    const std::string name = platform::PathJoin(SimulationTempFolder(), "multi.bmp");
    TRemoveFile remove{name};
    imaging::TBitmap32 P;
    MakeExportPicture(P);
    {
        TBandPictureFile file;
        file.Create(name, OutputWidth, OutputHeight, 32);
        WithFinish(
            [&] {
                RenderBands([&](int32_t, int64_t) { file.AppendBand(SimulationBuffer); });
                file.Close();
            },
            [&] {
                file.Discard();
                FreeSimulationBuffers();
            });
    }
    // The whole file, upright (first pick at the bottom), into P.
    imaging::TBitmap32 whole;
    // With file mapping set, the whole picture may be kept in a mapped file rather than in memory.
    whole.FileMapping = data::UseFileMapping;
    if (!LoadPictureFile(name, whole))
        throw std::runtime_error(data::TextById("IDS_1176"));
    ResampleBanded(whole, P, imaging::Rect(0, 0, P.Width(), P.Height()),
                   imaging::Rect(0, 0, whole.Width(), whole.Height()), data::ThreadCount, true);
    // The full-size picture is released before the colour conversion and the writes.
    whole.Clear();
    FinishExport(P, false, false);
}

// Resamples each band straight into the export picture, with no temporary file, so FinishExport
// turns it over and uses the screen-colour choice.
void OutputExportByBands()
{
    imaging::TBitmap32 P;
    MakeExportPicture(P);
    WithFinish([&] { RenderBands([&](int32_t Band, int64_t) { ResampleBandInto(P, Band); }); },
               [&] { FreeSimulationBuffers(); });
    FinishExport(P, ExportScreenColours, true);
}

void OutputPictureFile()
{
    int64_t w = OutputWidth, h = OutputHeight;
    // Unlike LimitLongerSide, this also scales up: 8,000 × 2,000 with a side of 1,000 becomes
    // 1,000 × 250.
    if (w >= h) {
        h = std::max<int64_t>(1, platform::Round(double(PictureFileSide) * double(h) / double(w)));
        w = PictureFileSide;
    } else {
        w = std::max<int64_t>(1, platform::Round(double(PictureFileSide) * double(w) / double(h)));
        h = PictureFileSide;
    }
    imaging::TBitmap32 P;
    MakeOutputPicture(P, w, h);
    WithFinish([&] { RenderBands([&](int32_t Band, int64_t) { ResampleBandInto(P, Band); }); },
               [&] { FreeSimulationBuffers(); });
    if (DM)
        DM->ConvertToDisplayRGB(P);
    if (data::FirstEndRight)
        P.FlipHorz();
    // Turned over every time, whereas the horizontal mirror depends on FirstEndRight.
    P.FlipVert();
    // 24 bits: the fourth byte is not kept.
    imaging::TPixelView view = imaging::Bitmap32ToGdiPlusBitmap(P);
    view.Format = imaging::TViewFormat::RGB32;
    view.DpiX = float(ScaledDpi(w, OutputWidth));
    view.DpiY = float(ScaledDpi(h, OutputHeight));
    // Quality 100 applies to those encoders that take a quality setting.
    view.Quality = 100;
    imaging::TGuid clsid;
    // The encoder is looked up by the MIME type of the file name, and a negative result means the
    // type has no encoder.
    if (imaging::GetEncoderClsid(imaging::MimeTypeForFileName(ExportFileName), clsid) < 0)
        throw std::runtime_error(WithName("SIM_EXPORT_TYPE", ExportFileName));
    if (imaging::SaveImageToFile(view, ExportFileName, clsid) != imaging::StatusOk)
        throw std::runtime_error(WithName("SIM_EXPORT_FAILED", ExportFileName));
}

} // namespace simulation
