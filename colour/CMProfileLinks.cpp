// Where a profile file meets the library colours and the colorimetry.

#include "colour/CMProfile.h"

#include "colour/CMProfile_colorimetry.h"
#include "colour/ColorLib.h"

namespace colour {

std::shared_ptr<TColorLib> ReadProfileColorReference(platform::TStream& Stream, int32_t RecordVersion)
{
    auto c = std::make_shared<TColorLib>();
    c->LoadFromStream(Stream, RecordVersion);
    return c;
}

void SelectProfileIlluminant(uint8_t Illuminant, int32_t Observer)
{
    SelectIlluminant(Illuminant, Observer);
}

} // namespace colour
