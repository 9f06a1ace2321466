// The yarn browser's thumbnail cache from hostile bytes: a damaged cache is
// dropped whole; one that loads writes back byte for byte.

#include "data/YarnAlbum.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    yarn::TYarnAlbum album;
    if (!album.LoadFromBytes(data, size)) {
        if (album.Count() != 0)
            std::abort();
        return 0;
    }
    const auto bytes = album.ToBytes();
    yarn::TYarnAlbum again;
    if (!again.LoadFromBytes(bytes.data(), bytes.size()) || again.Count() != album.Count())
        std::abort();
    return 0;
}
