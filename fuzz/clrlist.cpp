// The colour-library list reader (".clr") on hostile bytes.

#include "colour/CMProfile.h"
#include "colour/ColorLib.h"
#include "platform/Stream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Reads the input bytes in place. The list is saved again only when loading reports success,
    // so the writer meets exactly what the reader accepted.
    platform::TReadOnlyMemoryStream s(data, int64_t(size));
    colour::TColorLibList list;
    // Only stream errors from the load or the save are caught. Any other exception reaches the
    // fuzzer.
    try {
        if (colour::LoadColorLibListFromStream(list, s)) {
            platform::TMemoryStream out;
            colour::SaveColorLibListToStream(list, out);
        }
    } catch (const platform::EStreamError&) {
    }
    return 0;
}
