// Library-colour record reader: byte 0 is the record version (as a signed
// byte), the rest a run of records as a colour-library list holds them. Every
// record read is written again as version 4 and read back.
#include "colour/ColorLib.h"
#include "colour/CMProfile_colorimetry.h"
#include "colour/SpectralReferences.h"
#include "platform/Stream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        colour::BuildSpectralReferences();
        colour::InitWeightingMode();
        colour::SelectIlluminant(colour::ilD65, 2);
        return true;
    }();
    (void)ready;
    if (size < 1) return 0;
    const int32_t version = static_cast<int8_t>(data[0]);
    platform::TReadOnlyMemoryStream s(data + 1, static_cast<int64_t>(size - 1));
    for (int k = 0; k < 64 && s.Remaining() > 0; ++k) {
        colour::TColorLib c;
        try {
            c.LoadFromStream(s, version);
        } catch (const platform::EReadError&) {
            break;
        }
        if (version <= 0) break;
        platform::TMemoryStream out;
        c.SaveToStream(out);
        out.SetPosition(0);
        colour::TColorLib back;
        back.LoadFromStream(out, 4);  // what was written must read back
        if (out.Remaining() != 0 || back.Name != c.Name || back.Observer != c.Observer ||
            back.Illuminant != c.Illuminant || (back.Curve == nullptr) != (c.Curve == nullptr))
            __builtin_trap();
        colour::TColorLib copy;
        copy.Assign(back);
    }
    return 0;
}
