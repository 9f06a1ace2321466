#pragma once
// The picture clipboard of the image windows. Pictures held in mappings pass
// by name in the "CF_ZCOPY" format, a block of little-endian entries:
//
//   Int32 Count, then Count entries of
//     4 bytes reserved (zero), 1 byte mapping mode (0 page file, 1 disk file),
//     3 bytes reserved (zero), Int32 N, N bytes of the name (UTF-8).
//
// A disk picture is named by its file and opens in any instance of the
// program; a page-file picture is named by its mapping, known only inside the
// instance that holds it: another instance receives it without a name, so
// that opening it fails rather than finding a picture of its own.
//
// A plain clipboard picture becomes a page-file picture of the pasted list,
// which owns it until the paste's handler lets it go or the program ends.

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/ZBitMap.h"

namespace imageview {

using TMappingModeArray = std::vector<imaging::TMappingMode>;
using TFileNameArray = std::vector<std::string>;

// The clipboard format's name.
inline constexpr char ZCopyFormat[] = "CF_ZCOPY";
// What a block may hold.
constexpr int32_t ZCopyMaxCount = 1024;
constexpr int32_t ZCopyMaxName = 4096;

// The block of Modes and Names (one entry each, in order).
QByteArray MakeZCopyBlock(const TMappingModeArray& Modes, const TFileNameArray& Names);
// Reads a block; false, with Modes and Names empty, for anything but a block
// of 1 to ZCopyMaxCount entries, each of mode 0 or 1 and a name of 1 to
// ZCopyMaxName bytes without a zero byte, all inside Size.
bool ParseZCopyBlock(const uint8_t* Data, size_t Size, TMappingModeArray& Modes, TFileNameArray& Names);

// Puts the pictures that hold pixels on the clipboard by name; false, with
// the clipboard untouched, when none does.
bool WriteZCopy(const std::vector<imaging::TZBitmap*>& Pictures);
// What the clipboard offers: the entries of a "CF_ZCOPY" block (IsZCopy), or
// a plain picture made into a new entry of the pasted list (IsZCopy false).
// False when there is neither, the block is refused, or the picture cannot
// be taken (a message says why).
bool ReadZCopy(TMappingModeArray& Modes, TFileNameArray& Names, bool& IsZCopy);
// The clipboard offers a "CF_ZCOPY" block or a plain picture.
bool ClipboardHasPictures();

// The pictures pasted from plain clipboard pictures (null before the first).
std::vector<std::unique_ptr<imaging::TZBitmap>>* PastedPictures();
// Frees the last pasted picture; the list goes with its last picture.
void FreeLastPastedPicture();
// Frees every pasted picture and the list (at program end).
void FreePastedPictures();

} // namespace imageview
