#pragma once
// Chunked printing of a bitmap file: any uncompressed bitmap file (core or
// 40-byte header, 1 to 32 bits, bottom-up or top-down) stretched onto a device
// rectangle while only a band of its rows is in memory at a time.

#include <cstdint>
#include <string>

class QPainter;

namespace reports {

// Prints FileName onto (X, Y, X + Width, Y + Height) of DC in bands of about
// ChunkBytes bytes of file rows, each through the DIB printer (Direct as
// given). True when every band printed; false, without printing anything
// more, for a file that is not such a bitmap (every offset, size and colour
// count is checked against the file), a read or allocation failure or a band
// the DIB printer refused.
bool PrintBmpFileInChunks(const std::string& FileName, QPainter& DC, int32_t X, int32_t Y, int32_t Width,
                          int32_t Height, int64_t ChunkBytes, bool Direct);
// The same on a file held in memory (fuzzing).
bool PrintBmpBytesInChunks(const uint8_t* Data, size_t Size, QPainter& DC, int32_t X, int32_t Y, int32_t Width,
                           int32_t Height, int64_t ChunkBytes, bool Direct);

} // namespace reports
