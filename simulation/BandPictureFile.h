#pragma once
// The band picture file: a bottom-up Windows bitmap file that the printing and
// export outputs write band after band, so that a picture far larger than the
// memory passes through a band buffer only.
//
// Its 54-byte header: "BM", file size 0, two reserved words 0, pixel offset
// 54, info header size 40, the width, the height (positive: bottom-up),
// 1 plane, 32 bits per pixel (24 for the CIELab picture), then compression,
// image size, both resolutions and both colour counts 0. The rows follow in
// the order they were rendered, so that the first rendered row is the bottom
// row of the picture. Rows of 24 bits are padded to a multiple of 4 bytes.
//
// A file being written is deleted unless it was closed after all its rows:
// a band that raises leaves no partial picture behind.

#include <cstdint>
#include <string>

namespace imaging {
class TBitmap32;
}

namespace simulation {

constexpr int32_t BandPictureHeaderBytes = 54;

// Bytes of one row of a band picture file.
int64_t BandPictureRowBytes(int64_t Width, int32_t BitsPerPixel);
// True when a Width × Height picture of BitsPerPixel can be held in a band
// picture file: both sides fit the header's signed 32-bit fields and the
// whole file stays within the 4 GiB that a bitmap file's 32-bit sizes state.
bool BandPictureFits(int64_t Width, int64_t Height, int32_t BitsPerPixel);

// The folder of the program's temporary files (the system's when none is set
// or it does not exist).
std::string SimulationTempFolder();

class TBandPictureFile {
public:
    TBandPictureFile() = default;
    ~TBandPictureFile();
    TBandPictureFile(const TBandPictureFile&) = delete;
    TBandPictureFile& operator=(const TBandPictureFile&) = delete;

    // A new file "JQW" + Random(65000) + "-" + Random(65000) + ".bmp" in
    // Folder, created exclusively: when the name exists another one is drawn,
    // so no other file is ever overwritten. Writes the header. Raises when no
    // file can be created.
    void CreatePrintFile(const std::string& Folder, int64_t Width, int64_t Height, int32_t BitsPerPixel);
    // The file FileName, made anew: an older file of that name is removed
    // first, and the new one is created exclusively (never through a link).
    // Writes the header. Raises when it cannot be created.
    void Create(const std::string& FileName, int64_t Width, int64_t Height, int32_t BitsPerPixel);

    // Appends the rows of a 32-bit band (top row first, as rendered).
    void AppendBand(const imaging::TBitmap32& Band);
    // Appends Rows rows of 24-bit CIELab pixels made from a band of Lab
    // pixels: per pixel b8 − 128, a8 − 128, L8, each row padded.
    void AppendLabBand24(const imaging::TBitmap32& Band);

    // Closes the file after its last row; raises when the rows written are not
    // those of the header or the close fails (the file is then deleted).
    void Close();
    // Closes and deletes the file (nothing raises).
    void Discard();

    const std::string& FileName() const { return name_; }
    bool IsOpen() const { return fd_ >= 0; }
    int64_t RowsWritten() const { return rowsWritten_; }

private:
    void Open(int Fd, const std::string& Name, int64_t Width, int64_t Height, int32_t BitsPerPixel);
    void Write(const void* Data, size_t Bytes);
    [[noreturn]] void Fail(int Error);
    void CheckBand(const imaging::TBitmap32& Band) const;

    int fd_ = -1;
    std::string name_;
    int64_t width_ = 0;
    int64_t height_ = 0;
    int32_t bits_ = 32;
    int64_t rowsWritten_ = 0;
};

} // namespace simulation
