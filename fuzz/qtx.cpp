// QTX text reader: the input is the file's text. A loaded library is turned
// into library colours and searched by name.
#include "colour/QTXColorLib.h"
#include "colour/SpectralReferences.h"
#include "colour/CMProfile_colorimetry.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        colour::BuildSpectralReferences();
        colour::InitWeightingMode();
        colour::SelectIlluminant(colour::ilD65, 2);
        return true;
    }();
    (void)ready;
    colour::TQTXColorLib lib;
    int last = 0;
    try {
        lib.LoadFromText(std::string_view(reinterpret_cast<const char*>(data), size),
                         [&](colour::TQTXColorLib*, int32_t p) {
                             if (p != 0 && (p <= last || p > 100)) __builtin_trap();
                             last = p;
                         });
    } catch (const colour::EQTXConvertError&) {
        if (lib.Count != 0) __builtin_trap();  // a failed load keeps the library as it was
        return 0;
    }
    if (lib.Count != static_cast<int32_t>(lib.Colors.size())) __builtin_trap();
    const colour::TColorLibList list = lib.ToColorLibList();
    if (list.size() != lib.Colors.size()) __builtin_trap();
    if (!lib.Colors.empty()) lib.IndexOfName(lib.Colors.back().Name);
    return 0;
}
