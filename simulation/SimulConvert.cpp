// Conversion of rendered fabric pictures from Lab to the RGB of the screen or
// of the printer, in place.

#include "colour/CMProfile.h"
#include "data/DM.h"
#include "data/DataModule.h"
#include "data/Messages.h"
#include "imaging/Bitmap32.h"

namespace {

// Converts Width x Height Lab pixels to RGB in place through Profile; a null buffer or a zero or
// negative size returns before the profile is used.
void ConvertInPlace(uint32_t* Pixels, int32_t Width, int32_t Height, const colour::TCMProfile* Profile)
{
    if (!Pixels || Width <= 0 || Height <= 0)
        return;
    // Any exception from the conversion is caught here and shown as message IDS_1248, so it does
    // not reach callers of the TDM methods.
    try {
        colour::TCMProfile::ConvertImageLab2RGB(Profile, Pixels, Width, Height);
    } catch (...) {
        data::ShowMsg(data::TextById("IDS_1248"));
    }
}

} // namespace

void TDM::ConvertToDisplayRGB(imaging::TBitmap32& Bitmap)
{
    ConvertInPlace(Bitmap.Bits(), Bitmap.Width(), Bitmap.Height(), data::DisplayProfile);
}

void TDM::ConvertToPrinterRGB(imaging::TBitmap32& Bitmap)
{
    ConvertInPlace(Bitmap.Bits(), Bitmap.Width(), Bitmap.Height(), data::PrinterProfile);
}

// Raw-buffer forms for pixels held outside a TBitmap32, with the same checks and profiles as the
// bitmap forms.
void TDM::ConvertToDisplayRGB(uint32_t* Pixels, int32_t Width, int32_t Height)
{
    ConvertInPlace(Pixels, Width, Height, data::DisplayProfile);
}

void TDM::ConvertToPrinterRGB(uint32_t* Pixels, int32_t Width, int32_t Height)
{
    ConvertInPlace(Pixels, Width, Height, data::PrinterProfile);
}
