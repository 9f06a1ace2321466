// Lab to screen and printer RGB of rendered pictures.

#include "colour/CMProfile.h"
#include "colour/TripletInterp.h"
#include "data/DM.h"
#include "data/DataModule.h"
#include "imaging/Bitmap32.h"
#include "platform/Dialogs.h"
#include "resources/Messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// A profile whose grid maps (L8, a8, b8) to RGB (L8, a8, b8), or to its
// inverse (255 - each) when Inverse.
std::unique_ptr<colour::TCMProfile> GridProfile(bool Inverse)
{
    // A 2×2×2 grid with one corner per index: bit 2 picks the first component, bit 1 the second
    // and bit 0 the third, so index 5 (binary 101) gets (hi, lo, hi).
    auto grid = std::make_unique<colour::TInterpLinearTriplet>();
    grid->dim1 = grid->dim2 = grid->dim3 = 2;
    grid->count = 8;
    grid->points.resize(8);
    // Swapping lo and hi makes every corner, and so every interpolated value, come out as 255
    // minus the identity value.
    const float lo = Inverse ? 255.f : 0.f, hi = Inverse ? 0.f : 255.f;
    for (int i = 0; i < 8; ++i)
        grid->points[size_t(i)] = colour::TTriplet{(i & 4) ? hi : lo, (i & 2) ? hi : lo, (i & 1) ? hi : lo};
    auto p = std::make_unique<colour::TCMProfile>();
    p->LabToRGBInterp = std::move(grid);
    p->SelectConverters();
    return p;
}

// Installs both grids as the global display and printer profiles while the object lives, and nulls
// the globals on destruction so no later test sees pointers to freed profiles.
struct Profiles {
    std::unique_ptr<colour::TCMProfile> display = GridProfile(false), printer = GridProfile(true);
    Profiles() { data::DisplayProfile = display.get(), data::PrinterProfile = printer.get(); }
    ~Profiles() { data::DisplayProfile = data::PrinterProfile = nullptr; }
};

// An opaque 5 × 3 picture: byte 0 is 40x, byte 1 is 60y and byte 2 is 200 − 30x, so all stay
// within 0..255; at x = 2, y = 1 the pixel is 0xFF8C3C50.
imaging::TBitmap32 LabPicture()
{
    imaging::TBitmap32 b(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            b.SetPixel(x, y, 0xFF000000u | uint32_t(40 * x) | uint32_t(60 * y) << 8 | uint32_t(200 - 30 * x) << 16);
    return b;
}

TEST(SimulConvert, DisplayAndPrinterTakeTheirOwnProfile)
{
    platform::TScopedScriptedDialogs dialogs;
    Profiles profiles;
    TDM dm;
    const imaging::TBitmap32 lab = LabPicture();
    // Separate copies let each conversion work on its own pixels while lab stays the reference.
    imaging::TBitmap32 screen = lab, print = lab;
    dm.ConvertToDisplayRGB(screen);
    dm.ConvertToPrinterRGB(print);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const uint32_t p = lab.Pixel(x, y);
            EXPECT_EQ(screen.Pixel(x, y), profiles.display->LabPixelToRGBPixel(p)) << x << "," << y;
            EXPECT_EQ(print.Pixel(x, y), profiles.printer->LabPixelToRGBPixel(p)) << x << "," << y;
            // The screen grid is the identity: L8 lands in red, stored in byte 2.
            EXPECT_EQ((screen.Pixel(x, y) >> 16) & 0xFF, p & 0xFF);
        }
    // The band form converts the same pixels the same way.
    imaging::TBitmap32 band = lab;
    // The pointer, width and height form must give the bitmap form's buffer byte for byte.
    dm.ConvertToDisplayRGB(band.Bits(), band.Width(), band.Height());
    EXPECT_EQ(0, std::memcmp(band.Bits(), screen.Bits(), screen.ByteSize()));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST(SimulConvert, FailureShowsItsMessageAndAnEmptyPictureNothing)
{
    platform::TScopedScriptedDialogs dialogs;
    TDM dm;
    resources::SetActiveLanguage(resources::lgEnglish);
    data::DisplayProfile = data::PrinterProfile = nullptr;

    // Empty pictures and a null buffer count as nothing to convert, so no message appears even
    // without profiles.
    imaging::TBitmap32 empty;
    dm.ConvertToDisplayRGB(empty);
    dm.ConvertToPrinterRGB(empty);
    dm.ConvertToPrinterRGB(nullptr, 10, 10);
    EXPECT_TRUE(dialogs.messages.empty());

    imaging::TBitmap32 lab = LabPicture();
    const imaging::TBitmap32 before = lab;
    dm.ConvertToDisplayRGB(lab);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.LastText(), "Profile to Profile conversion Failed");
    // A failed conversion leaves the pixels untouched.
    EXPECT_EQ(0, std::memcmp(lab.Bits(), before.Bits(), lab.ByteSize()));
    dm.ConvertToPrinterRGB(lab);
    EXPECT_EQ(dialogs.messages.size(), 2u);
    // English was set only to match the message text, and French is set again afterwards.
    resources::SetActiveLanguage(resources::lgFrench);
}

} // namespace
