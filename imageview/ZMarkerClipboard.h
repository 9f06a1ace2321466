#pragma once
// The text of marker objects on the clipboard (see ZMarkerClipboard.cpp for
// its form) and the limits its reader keeps to.

#include <QByteArray>

#include <cstdint>
#include <string>

namespace imageview {

class TCustomMarkerLayer;

constexpr int64_t MarkerClipboardMaxBlock = 16 * 1024 * 1024;
constexpr int64_t MarkerClipboardMaxObjects = 100000;
constexpr int64_t MarkerClipboardMaxNodes = 1000000;
constexpr int32_t MarkerClipboardMaxOutline = 4194304;
// Pen widths and marker sizes a block may give.
constexpr int32_t MarkerClipboardMaxWidth = 1000;

// The block of Layer's objects (with the layer properties that differ from
// a new layer's).
QByteArray WriteMarkerBlock(const TCustomMarkerLayer& Layer);
// Replaces Into's objects by the block's; false, with Into empty and a
// message in Error, for anything but a block WriteMarkerBlock could have
// written within the limits above.
bool ReadMarkerBlock(const QByteArray& Block, TCustomMarkerLayer& Into, std::string& Error);

} // namespace imageview
