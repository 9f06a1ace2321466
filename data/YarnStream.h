#pragma once
// Reading a yarn file (".fil" layout) into one record of the yarn tables.

#include "data/YarnTables.h"
#include "platform/Stream.h"

#include <cstdint>
#include <string>

namespace data {

// Reads the yarn file held in Stream (from position 0) into Record; Color
// receives the yarn's display colour (RGB, red in the low byte). Name serves
// only in messages. A stream that is not a yarn file, comes from a newer
// version or is damaged (a field cut short, an impossible size or picture)
// shows a message and gives False, and the record is left as it was. A stream
// without a usable picture is read with an empty picture after the "bad yarn
// picture" message. With HandOver a stream flagged as written for the simulation
// takes its picture from the main window's hand-over picture; otherwise such a
// stream must carry its own picture.
bool ReadYarnStream(const std::string& Name, platform::TStream& Stream, TParamYarnImage& Record,
                    uint32_t& Color, bool HandOver = true);

// False when the file does not exist or cannot be read; otherwise the file is
// read whole and ReadYarnStream reads it (never taking the hand-over picture).
bool LoadYarnFile(const std::string& FileName, TParamYarnImage& Record, uint32_t& Color);

// Lab bytes and RGB (red in the low byte) through the yarn display or
// printer profile, or a plain sRGB conversion when that profile is not open.
void RgbToLabBytes(uint32_t Rgb, bool Printer, uint8_t& L8, uint8_t& a8, uint8_t& b8);
uint32_t LabBytesToRgb(uint8_t L8, uint8_t a8, uint8_t b8);

} // namespace data
