// DataColor conversion file reader ("SF600.cmi"): the deciphered and inflated
// block goes through the control-point reader; a loaded mapping maps a few
// probes. The seeds are enciphered with the default pass phrase, so the
// fuzzer reaches past the cipher.
#include "colour/TripletInterp.h"
#include "colourtools/ConversionFile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    colour::TInterpTriplNonLinearCtrlPts m;
    if (!colourtools::LoadConversionData(data, size, m).empty())
        return 0;
    colour::TTriplet q;
    const colour::TTriplet probes[] = {{50, 0, 0}, {0, -128, -128}, {100, 127, 128}, {99.9f, 127.9f, -126.9f}};
    for (const auto& p : probes)
        m.Interpolate(p, q);
    // The pieces on their own, on the raw bytes.
    std::vector<uint8_t> bytes(data, data + size), plain, payload;
    colourtools::DecryptConversionData(bytes, plain);
    colourtools::UnpackConversionData(bytes, payload);
    return 0;
}
