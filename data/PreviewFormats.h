#pragma once
// Yarn files, fabric files and the colourweave file of another vendor as
// pictures: the readers take only what a picture needs (the preview stored in
// the file, or the foreign file's pixel block). The yarn and fabric kinds are
// read-only: a picture saved under their names would be a file that no yarn
// or fabric reader takes.

#include "data/DesignFormats.h"

namespace data {

// Registers the yarn file (10004).
void RegisterYarnPreviewFormat();
// Registers the fabric file (10001) and the colourweave file (10071).
void RegisterFabricPreviewFormats();

// Yarn file: header "FILFILEFORMAT"; version byte v; colour-model byte
// (non-zero: Lab); Int32; from version 11 three bytes; a BMP skipped and the
// picture's BMP, taken as it is. Note "Lab Yarns version " or
// "RGB Yarns version " and v; 72 dpi.
bool ReadYarnFilePreview(platform::TStream& Stream, QImage& Picture, TDesignPictureParams& Params,
                         const TDesignProgress& Progress, bool Preview, std::string& Error);
// Fabric file: header "KVFFILEFORMAT". As a preview: a blank (white) picture
// of the header's size. Else a BMP skipped, the picture's BMP (24 bits), a
// version byte v, from version 4 the non-exported flag byte, before it six
// bytes skipped, a kind byte (1 Jacquard). Note "Jacquard - " or "Dobby - "
// and "Version " v; second text "Exported" or "Non Exported".
bool ReadFabricFilePreview(platform::TStream& Stream, QImage& Picture, TDesignPictureParams& Params,
                           const TDesignProgress& Progress, bool Preview, std::string& Error);
// Colourweave file: the first "VIGN" tag followed 10 bytes on by "DATA";
// from "DATA": 4 bytes tag, 20 skipped, width (16-bit little-endian), 2
// skipped, height, 2 skipped, then the rows top first, width x 3 bytes
// (blue, green, red). A file without the pair holds no picture (an error).
bool ReadColorweaveFile(platform::TStream& Stream, QImage& Picture, TDesignPictureParams& Params,
                        const TDesignProgress& Progress, bool Preview, std::string& Error);

} // namespace data
