// Per-format operations of TDibImage (row conversion, copy, stretch, rotation).
// Until the format members exist every image keeps the no-op operations.

#include "imaging/Dib.h"

namespace imaging {

void TDibImage::BindOperations()
{
    UnbindOperations();
}

} // namespace imaging
