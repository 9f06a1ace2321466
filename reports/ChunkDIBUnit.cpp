/*
 * Prints an uncompressed bitmap onto a painter band by band, keeping only one band of its rows in
 * memory. The two entry points wrap their source in a read-at callback: a file descriptor read
 * with pread, or a memory block read with a bounds check. Both hand it to PrintChunks, which
 * checks the file header, parses the info header and palette through the bitmap-header reader,
 * then walks destination bands from top to bottom. Each band is matched to a run of source rows,
 * read in stored order and passed to the DIB printer. The first failed read, allocation or refused
 * band ends the run with false.
 */
#include "reports/ChunkDIBUnit.h"

#include "imaging/BmpHeader.h"
#include "platform/LittleEndian.h"
#include "reports/DibPrinter.h"

#include <QPainter>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace reports {

namespace {

// Reads Bytes at Offset in full; false when the source has fewer.
using TReadAt = std::function<bool(uint64_t Offset, void* Dst, size_t Bytes)>;

// Half-up as the chunk sizes round: the fraction is dropped unless above 0.5.
int64_t HalfUp(double Value)
{
    // Worked numbers: 2.5 gives 2 because the fraction 0.5 is not above 0.5; 2.6 gives 3; -1.5
    // gives -2.
    const double f = std::floor(Value);
    return int64_t(Value - f > 0.5 ? f + 1 : f);
}

// Builds the value from four bytes, low byte first, so it needs no alignment and works on any host
// byte order.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

bool PrintChunks(const TReadAt& ReadAt, uint64_t FileSize, QPainter& DC, int32_t X, int32_t Y, int32_t Width,
                 int32_t Height, int64_t ChunkBytes, bool Direct)
{
    // Fewer than 14 bytes cannot hold the file header, so such a file is refused before any read.
    if (Width <= 0 || Height <= 0 || FileSize < 14)
        return false;
    uint8_t fileHeader[14];
    if (!ReadAt(0, fileHeader, sizeof fileHeader) || fileHeader[0] != 'B' || fileHeader[1] != 'M')
        return false;
    // Bytes 10 to 13 of the file header hold the offset of the pixel data from the start of the
    // file.
    const uint64_t offset = Le32(fileHeader + 10);
    // The pixel offset, the header block and the pixel data all there.
    if (offset <= 14 || offset >= FileSize)
        return false;
    // Everything between the 14-byte file header and the pixels: the info header and the colour
    // table.
    const uint64_t headerBytes = offset - 14;
    if (headerBytes > (1u << 20)) // a header and colour table this large are no bitmap's
        return false;
    std::vector<uint8_t> header;
    try {
        header.resize(size_t(headerBytes));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!ReadAt(14, header.data(), header.size()))
        return false;
    // Only 12- and 40-byte headers pass the check below. Uncompressed data is the only kind
    // accepted.
    static constexpr imaging::TBmpHeaderRules rules{.CoreHeader = true, .LongerHeaders = false,
                                                    .RunLength = false, .StrictFields = false,
                                                    .CappedColourTable = true};
    imaging::TBmpHeader h;
    if (!imaging::ReadBmpHeader(header.data(), header.size(), rules, h))
        return false;
    if (h.HeaderSize != 12 && h.HeaderSize != 40)
        return false;
    if (h.Compression != imaging::BI_RGB || h.RunLength())
        return false;
    // The header, its colour table and every row lie inside the file.
    if (h.TableEnd > headerBytes || h.RowSize == 0 || h.BitsSize > FileSize - offset)
        return false;
    // A negative height marks rows stored from the top down. Otherwise the last stored row is the
    // top of the picture.
    const bool topDown = h.Height < 0;
    const int64_t fileRows = int64_t(h.Rows());

    TDibInfo info;
    info.Width = h.Width;
    info.BitCount = h.BitCount;
    if (h.BitCount <= 8) {
        // A colour count of 0 means the full table for the bit depth, for example 256 entries at 8
        // bits.
        const uint32_t entries = h.ColourEntries ? h.ColourEntries : (1u << h.BitCount);
        const uint64_t tableStart = h.HeaderSize;
        // Each entry takes EntrySize bytes. The whole declared table must fit before the pixel
        // offset, even when fewer entries are kept.
        if (tableStart + uint64_t(entries) * h.EntrySize > headerBytes)
            return false;
        // At most 2^BitCount entries are kept, so a header that declares more colours still yields
        // a table the pixel values can index.
        info.Palette.resize(size_t(std::min<uint32_t>(entries, 1u << h.BitCount)));
        for (size_t i = 0; i < info.Palette.size(); ++i) {
            const uint8_t* e = header.data() + tableStart + i * h.EntrySize;
            // Entries are stored blue, green, red, and are packed here as 0xRRGGBB.
            info.Palette[i] = uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
        }
        if (info.Palette.empty())
            return false;
    }

    const int64_t rowSize = int64_t(h.RowSize);
    // Source rows per band: with ChunkBytes 1,000,000 and rows of 3000 bytes, 333.3 gives 333. A
    // ChunkBytes below one row still gives one row.
    const int64_t rowsPerChunk = std::max<int64_t>(1, HalfUp(double(std::max(ChunkBytes, rowSize)) / double(rowSize)));
    // Device rows per band, scaled from the source rows: with Height 1000, 2000 file rows and 333
    // rows per band, 166.5 gives 166. The minimum is 4.
    const int64_t destRowsPerChunk =
        std::max<int64_t>(4, HalfUp(double(Height) / double(fileRows) * double(rowsPerChunk)));

    std::vector<uint8_t> rows;
    int64_t done = 0; // rows of the picture printed, from the top
    for (int64_t ty = 0; ty < Height && done < fileRows; ty += destRowsPerChunk) {
        const int64_t tileHeight = std::min<int64_t>(destRowsPerChunk, Height - ty);
        if (tileHeight <= 0)
            continue;
        const bool last = ty + tileHeight >= Height;
        // The last band takes every remaining row, so rounding can never leave rows unprinted. Any
        // other band ends in proportion: 166 device rows of 1000 over 2000 file rows give 332.
        int64_t end = last ? fileRows : done + HalfUp(double(tileHeight) * double(fileRows) / double(Height));
        end = std::min(end, fileRows);
        const int64_t srcRows = end - done;
        // When rounding gives no source rows, done stays unchanged and the next band takes those
        // rows.
        if (srcRows <= 0)
            continue;
        try {
            rows.resize(size_t(srcRows * rowSize));
        } catch (const std::bad_alloc&) {
            return false;
        }
        // A bottom-up file stores the picture's top rows last. With 2000 rows, the band [0, 332)
        // starts at stored row 1668.
        const int64_t firstStored = topDown ? done : fileRows - end;
        if (!ReadAt(offset + uint64_t(firstStored) * uint64_t(rowSize), rows.data(), rows.size()))
            return false;
        // The sign of the height tells the DIB printer which way this band's rows run.
        info.Height = int32_t(topDown ? -srcRows : srcRows);
        const int32_t result = PrintDibToDevice(DC, X, int32_t(Y + ty), Width, int32_t(tileHeight), 0, 0, info.Width,
                                                int32_t(srcRows), info, rows.data(), rows.size(), false, false, 0,
                                                0, 65535, 65535, nullptr, nullptr, Direct);
        if (result != DibPrinted)
            return false;
        // Advanced only after the band printed, so done counts the picture rows already on the
        // device.
        done = end;
    }
    return true;
}

} // namespace

bool PrintBmpFileInChunks(const std::string& FileName, QPainter& DC, int32_t X, int32_t Y, int32_t Width,
                          int32_t Height, int64_t ChunkBytes, bool Direct)
{
    // O_CLOEXEC keeps the descriptor out of any child process.
    const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Closes the descriptor on every return path below.
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Only a regular file is read, and its st_size is the size that every offset is checked
    // against.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const TReadAt readAt = [fd](uint64_t Offset, void* Dst, size_t Bytes) {
        auto* p = static_cast<uint8_t*>(Dst);
        while (Bytes > 0) {
            // pread uses an explicit offset and leaves the file position alone. Short reads loop,
            // EINTR retries, and end of file or an error fails.
            const ssize_t n = ::pread(fd, p, Bytes, off_t(Offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n;
            Offset += uint64_t(n);
            Bytes -= size_t(n);
        }
        return true;
    };
    return PrintChunks(readAt, uint64_t(st.st_size), DC, X, Y, Width, Height, ChunkBytes, Direct);
}

bool PrintBmpBytesInChunks(const uint8_t* Data, size_t Size, QPainter& DC, int32_t X, int32_t Y, int32_t Width,
                           int32_t Height, int64_t ChunkBytes, bool Direct)
{
    const TReadAt readAt = [Data, Size](uint64_t Offset, void* Dst, size_t Bytes) {
        // Written as Bytes > Size - Offset so that Offset + Bytes cannot overflow.
        if (Offset > Size || Bytes > Size - Offset)
            return false;
        std::memcpy(Dst, Data + Offset, Bytes);
        return true;
    };
    return PrintChunks(readAt, Size, DC, X, Y, Width, Height, ChunkBytes, Direct);
}

} // namespace reports
