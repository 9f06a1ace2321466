// Feeds arbitrary bytes to the reader of "CF_ZCOPY" clipboard blocks; a block
// it takes must come out of the writer byte for byte as far as it was read.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "imageview/ZCopy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    imageview::TMappingModeArray modes;
    imageview::TFileNameArray names;
    if (!imageview::ParseZCopyBlock(data, size, modes, names))
        return 0;
    if (modes.empty() || modes.size() != names.size() || modes.size() > size_t(imageview::ZCopyMaxCount))
        std::abort();
    const QByteArray block = imageview::MakeZCopyBlock(modes, names);
    if (size_t(block.size()) > size)
        std::abort();
    // The writer leaves the reserved bytes zero; everything else matches.
    size_t pos = 4;
    if (std::memcmp(block.constData(), data, 4) != 0)
        std::abort();
    for (size_t i = 0; i < names.size(); ++i) {
        if (block[qsizetype(pos + 4)] != char(data[pos + 4]) ||
            std::memcmp(block.constData() + pos + 8, data + pos + 8, 4 + names[i].size()) != 0)
            std::abort();
        pos += 12 + names[i].size();
    }
    return 0;
}
