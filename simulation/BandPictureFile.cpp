// The band picture file: see BandPictureFile.h.

#include "simulation/BandPictureFile.h"

#include "data/Messages.h"
#include "data/Settings.h"
#include "imaging/Bitmap32.h"
#include "platform/Folders.h"
#include "platform/PasRandom.h"
#include "platform/TempFiles.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace simulation {

namespace {

// Stores v little-endian, low byte first, as the bitmap header fields need: 54 becomes the bytes
// 0x36, 0, 0, 0.
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Replaces the first two "%s" markers in order, with A and then B. The search goes on after the
// inserted text, so a "%s" inside A is never taken for B's place. When the message has fewer
// markers, the remaining arguments are dropped.
std::string WithArgs(const char* Id, const std::string& A, const std::string& B)
{
    std::string text = data::TextById(Id);
    size_t at = 0;
    for (const std::string* arg : {&A, &B}) {
        at = text.find("%s", at);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, *arg);
        at += arg->size();
    }
    return text;
}

// Enough draws to get past any number of leftover names; each is a new file.
constexpr int MaxNameDraws = 1000;

// O_CREAT with O_EXCL fails with EEXIST when the name already exists, and O_NOFOLLOW refuses a
// symbolic link, so a descriptor is returned only for a file this call made. Mode 0600 limits it
// to its owner.
int OpenNew(const std::string& Name)
{
    return ::open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

} // namespace

// 24-bit rows are rounded up to a multiple of 4 bytes: width 5 gives 15 bytes, padded to 16. Any
// other depth is 4 bytes per pixel and needs no padding.
int64_t BandPictureRowBytes(int64_t Width, int32_t BitsPerPixel)
{
    return BitsPerPixel == 24 ? (Width * 3 + 3) / 4 * 4 : Width * 4;
}

bool BandPictureFits(int64_t Width, int64_t Height, int32_t BitsPerPixel)
{
    constexpr int64_t side = std::numeric_limits<int32_t>::max();
    if (Width <= 0 || Height <= 0 || Width > side || Height > side)
        return false;
    const int64_t row = BandPictureRowBytes(Width, BitsPerPixel);
    const int64_t room = int64_t(std::numeric_limits<uint32_t>::max()) - BandPictureHeaderBytes;
    // Dividing instead of multiplying Height × row cannot overflow. For width 1,000 at 32 bits a
    // row is 4,000 bytes, so at most (4,294,967,295 − 54) / 4,000 = 1,073,741 rows fit.
    return Height <= room / row;
}

std::string SimulationTempFolder()
{
    // A first start has no data folder yet, so no temporary folder inside it:
    // the band files then go to the system's.
    if (data::TempFolder.empty() || !platform::DirectoryExists(data::TempFolder))
        return platform::TempFolder();
    return platform::ExcludeTrailingPathDelimiter(data::TempFolder);
}

TBandPictureFile::~TBandPictureFile() { Discard(); }

void TBandPictureFile::CreatePrintFile(const std::string& Folder, int64_t Width, int64_t Height, int32_t BitsPerPixel)
{
    // A file this object already has open is closed and deleted before the new one takes over fd_.
    Discard();
    int error = 0;
    std::string name;
    for (int i = 0; i < MaxNameDraws; ++i) {
        const int32_t a = platform::Random(65000);
        const int32_t b = platform::Random(65000);
        name = platform::PathJoin(Folder, "JQW" + std::to_string(a) + "-" + std::to_string(b) + ".bmp");
        const int fd = OpenNew(name);
        if (fd >= 0) {
            Open(fd, name, Width, Height, BitsPerPixel);
            return;
        }
        error = errno;
        // Only EEXIST leads to another draw. Any other error ends the loop at once, and the
        // message names the last name tried with that error.
        if (error != EEXIST)
            break;
    }
    throw std::runtime_error(WithArgs("SIM_FILE_CREATE", name, std::strerror(error)));
}

void TBandPictureFile::Create(const std::string& FileName, int64_t Width, int64_t Height, int32_t BitsPerPixel)
{
    Discard();
    ::unlink(FileName.c_str());
    // If the name reappears between the unlink and the exclusive open, the open fails and this
    // raises instead of writing into that file.
    const int fd = OpenNew(FileName);
    if (fd < 0)
        throw std::runtime_error(WithArgs("SIM_FILE_CREATE", FileName, std::strerror(errno)));
    Open(fd, FileName, Width, Height, BitsPerPixel);
}

// From here on the object owns Fd, and Discard closes it and deletes the file. That is why fd_ and
// name_ are set before the size check: a picture too large leaves no empty file behind. Any depth
// other than 24 is written as 32.
void TBandPictureFile::Open(int Fd, const std::string& Name, int64_t Width, int64_t Height, int32_t BitsPerPixel)
{
    fd_ = Fd;
    name_ = Name;
    width_ = Width;
    height_ = Height;
    bits_ = BitsPerPixel == 24 ? 24 : 32;
    rowsWritten_ = 0;
    if (!BandPictureFits(Width, Height, bits_)) {
        Discard();
        throw std::runtime_error(WithArgs("SIM_FILE_TOO_LARGE", std::to_string(Width), std::to_string(Height)));
    }
    // The header starts zeroed, so file size, compression, image size, resolutions and colour
    // counts stay 0. The positive height makes the rows bottom-up.
    std::array<uint8_t, BandPictureHeaderBytes> h{};
    h[0] = 'B';
    h[1] = 'M';
    Put32(&h[10], uint32_t(BandPictureHeaderBytes));
    Put32(&h[14], 40);
    Put32(&h[18], uint32_t(Width));
    Put32(&h[22], uint32_t(Height));
    h[26] = 1;
    h[28] = uint8_t(bits_);
    Write(h.data(), h.size());
}

void TBandPictureFile::Write(const void* Data, size_t Bytes)
{
    auto* p = static_cast<const uint8_t*>(Data);
    // write may store fewer bytes than asked, so the loop continues from where it stopped. EINTR
    // retries the same bytes, and a return of 0 is reported as ENOSPC.
    while (Bytes > 0) {
        const ssize_t k = ::write(fd_, p, Bytes);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            Fail(k < 0 ? errno : ENOSPC);
        p += k;
        Bytes -= size_t(k);
    }
}

// The partial file is deleted before raising, so a failed write never leaves a picture with rows
// missing.
void TBandPictureFile::Fail(int Error)
{
    const std::string name = name_;
    Discard();
    throw std::runtime_error(WithArgs("SIM_FILE_WRITE", name, std::strerror(Error)));
}

void TBandPictureFile::CheckBand(const imaging::TBitmap32& Band) const
{
    if (fd_ < 0)
        throw std::logic_error("band picture file: not open");
    // A band of another width, or one that would pass the header's height, is a programming error,
    // not a file error.
    if (Band.Width() != width_ || rowsWritten_ + Band.Height() > height_)
        throw std::logic_error("band picture file: band does not match the picture");
}

void TBandPictureFile::AppendBand(const imaging::TBitmap32& Band)
{
    CheckBand(Band);
    if (bits_ != 32)
        throw std::logic_error("band picture file: 32-bit band into a 24-bit file");
    // The pixels' bytes as they lie in memory: blue, green, red, fourth byte.
    Write(Band.Bits(), Band.ByteSize());
    rowsWritten_ += Band.Height();
}

void TBandPictureFile::AppendLabBand24(const imaging::TBitmap32& Band)
{
    CheckBand(Band);
    if (bits_ != 24)
        throw std::logic_error("band picture file: CIELab band into a 32-bit file");
    const int32_t w = Band.Width();
    const auto rowBytes = static_cast<size_t>(BandPictureRowBytes(w, 24));
    // Several rows per write, about a megabyte at a time.
    const size_t rowsPerChunk = std::max<size_t>(1, (size_t(1) << 20) / rowBytes);
    // The chunk is zero-filled once, and only the first 3 × width bytes of each row are
    // overwritten, so the padding bytes stay 0 in every write.
    std::vector<uint8_t> chunk(rowBytes * std::min<size_t>(rowsPerChunk, size_t(Band.Height())), 0);
    int32_t y = 0;
    while (y < Band.Height()) {
        const int32_t n = static_cast<int32_t>(std::min<size_t>(rowsPerChunk, size_t(Band.Height() - y)));
        for (int32_t r = 0; r < n; ++r) {
            const uint32_t* src = Band.ScanLine(y + r);
            uint8_t* dst = chunk.data() + size_t(r) * rowBytes;
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t p = src[x];
                // The pixel holds L in its low byte, a in bits 8–15 and b in bits 16–23, each of a
                // and b offset by 128. Subtracting 128 gives a signed byte: a stored a of 100 is
                // written as 228, that is −28. Byte 3 is not written.
                dst[3 * x] = uint8_t(((p >> 16) & 0xFF) - 128); // b
                dst[3 * x + 1] = uint8_t(((p >> 8) & 0xFF) - 128); // a
                dst[3 * x + 2] = uint8_t(p & 0xFF);               // L
            }
        }
        Write(chunk.data(), size_t(n) * rowBytes);
        y += n;
    }
    rowsWritten_ += Band.Height();
}

void TBandPictureFile::Close()
{
    if (fd_ < 0)
        return;
    // A short file is deleted rather than closed, since its header promises rows it lacks.
    if (rowsWritten_ != height_) {
        const std::string name = name_;
        Discard();
        throw std::logic_error("band picture file " + name + ": fewer rows than its header states");
    }
    const int fd = fd_;
    // fd_ is cleared before close, so a failing close is not retried by Discard or the destructor.
    // The file is then deleted here instead.
    fd_ = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(name_.c_str());
        throw std::runtime_error(WithArgs("SIM_FILE_WRITE", name_, std::strerror(error)));
    }
}

void TBandPictureFile::Discard()
{
    // Does nothing when no file is open and ignores close errors, so it can run repeatedly, from
    // the destructor too.
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(name_.c_str());
}

} // namespace simulation
