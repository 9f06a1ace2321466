// Where a profile file meets the library colours and the colorimetry.

#include "colour/CMProfile.h"

namespace colour {

std::shared_ptr<TColorLib> ReadProfileColorReference(platform::TStream& Stream, int32_t RecordVersion)
{
    throw EProfileError("Colour profile cannot be read: colour references are not supported yet");
}

void SelectProfileIlluminant(uint8_t Illuminant, int32_t Observer) {}

} // namespace colour
