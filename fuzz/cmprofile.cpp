// The colour-profile readers on hostile bytes: the first byte chooses the main
// file kind (even) or the table-only kind (odd); the rest is the file. A profile
// that reads is then used for a few conversions.

#include "colour/CMProfile.h"
#include "platform/Stream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool tablesOnly = data[0] & 1;
    platform::TReadOnlyMemoryStream s(data + 1, int64_t(size - 1));
    colour::TCMProfile p;
    try {
        if (tablesOnly)
            p.LoadProfileTablesFromStream(s, "/fuzz/Fuzz.cmp", 40000.0);
        else
            p.LoadProfileFromStream(s, "/fuzz/Fuzz.cmp", 40000.0);
    } catch (const platform::EStreamError&) {
        return 0;
    }
    for (int pass = 0; pass < 2; ++pass) {
        uint32_t px[4] = {0x00000000u, 0xFFFFFFFFu, 0x12808080u, 0x7F10F0A0u};
        colour::TCMProfile::LabPixelsToRGB(px, 4, colour::PixelType32Bits, &p);
        colour::TCMProfile::RGBPixelsToLab(px, 4, colour::PixelType32Bits, &p);
        p.IsReproducible(50, 10, -10);
        p.SelectConverters();
    }
    return 0;
}
