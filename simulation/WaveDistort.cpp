// Irregular waves: see WaveDistort.h.

#include "simulation/WaveDistort.h"

#include "data/EffectSettings.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "imaging/BmpHeader.h"
#include "platform/TempFiles.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <numbers>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace simulation {

namespace {

// The 14-byte file header plus a 40-byte info header make the 54 bytes read and written here.
constexpr size_t FileHeaderBytes = 14;
constexpr size_t HeaderBytes = 54;

// The progress bar back to empty.
void ResetProgress()
{
    if (data::MainWindowSinks().ResetProgress)
        data::MainWindowSinks().ResetProgress();
}

// Its destructor resets the progress bar when the scope ends, whether by return or by exception.
struct TProgressReset {
    ~TProgressReset() { ResetProgress(); }
};

// A × sin(A × π × i / (N − 1)) for i = 0 .. N − 1; all 0 for N < 2 or A = 0.
std::vector<double> Displacements(int32_t Amplitude, int32_t N)
{
    std::vector<double> d(size_t(std::max(N, 0)), 0.0);
    // Example: A = 3, N = 5 gives 3 × sin(3π × 2 / 4) = −3 at i = 2; the argument grows with A, so
    // A also sets the number of half-waves.
    if (N < 2 || Amplitude == 0)
        return d;
    const double a = Amplitude;
    for (int32_t i = 0; i < N; ++i)
        d[size_t(i)] = a * std::sin(a * std::numbers::pi * i / (N - 1));
    return d;
}

void CopyPicture(imaging::TBitmap32& Target, const imaging::TBitmap32& Source)
{
    if (&Target != &Source)
        Target = Source;
}

// Target sized as Source; false when it cannot be held.
bool SizeLike(imaging::TBitmap32& Target, const imaging::TBitmap32& Source)
{
    if (Target.Width() == Source.Width() && Target.Height() == Source.Height())
        return true;
    // SetSize may succeed and still leave an empty picture, so emptiness is checked as well.
    return Target.SetSize(Source.Width(), Source.Height()) && !Target.Empty();
}

void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The 54-byte header of a bottom-up 32-bit picture file.
std::array<uint8_t, HeaderBytes> FileHeader(int32_t Width, int32_t Height)
{
    std::array<uint8_t, HeaderBytes> h{};
    h[0] = 'B';
    h[1] = 'M';
    // Pixel data starts right after the 54-byte header; the file-size and image-size fields stay
    // zero.
    Put32(&h[10], uint32_t(HeaderBytes));
    Put32(&h[14], 40);
    Put32(&h[18], uint32_t(Width));
    // A positive height marks the file as bottom-up, so the first row written is the bottom row.
    Put32(&h[22], uint32_t(Height));
    h[26] = 1;
    // 32 bits per pixel; the compression field stays 0, which is BI_RGB.
    h[28] = 32;
    return h;
}

// A picture file being written row by row; raises when a write fails.
class TPictureWriter {
public:
    // Fd: a new file open for writing (taken over).
    TPictureWriter(int Fd, std::string Name, int32_t Width, int32_t Height) : fd_(Fd), name_(std::move(Name))
    {
        // The header goes out in the constructor, before any row, so rows always follow it
        // directly.
        const auto h = FileHeader(Width, Height);
        Write(h.data(), h.size());
    }
    ~TPictureWriter()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TPictureWriter(const TPictureWriter&) = delete;
    TPictureWriter& operator=(const TPictureWriter&) = delete;

    // Rows are written in the order the caller gives them; with the bottom-up header the first one
    // becomes the bottom of the picture.
    void Row(const std::vector<uint32_t>& Pixels)
    {
        // Little-endian words: the pixels' bytes as they lie in memory.
        Write(reinterpret_cast<const uint8_t*>(Pixels.data()), Pixels.size() * 4);
    }
    void Close()
    {
        // fd_ is cleared before close so the destructor does not close the descriptor a second
        // time, even when Fail throws.
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            Fail();
    }

private:
    void Write(const uint8_t* p, size_t n)
    {
        // Loops over partial writes and retries on EINTR; any other error, or a write of zero
        // bytes, raises.
        while (n > 0) {
            const ssize_t k = ::write(fd_, p, n);
            if (k < 0 && errno == EINTR)
                continue;
            if (k <= 0)
                Fail();
            p += k;
            n -= size_t(k);
        }
    }
    [[noreturn]] void Fail() const
    {
        // errno 0 is reported as EIO so the message always carries a reason.
        throw std::runtime_error("Cannot write the file " + name_ + ": " + std::strerror(errno ? errno : EIO));
    }
    int fd_;
    std::string name_;
};

// The program's temporary folder, the system's when it has none.
std::string WaveFileName()
{
    const std::string folder = data::TempFolder.empty() ? platform::TempFolder() : data::TempFolder;
    return platform::PathJoin(folder, "wave.bmp");
}

// A new "wave.bmp": an old one is removed first, and the new one is created
// exclusively, never through a link.
int CreateWaveFile(const std::string& Name)
{
    ::unlink(Name.c_str());
    const int fd = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("Cannot create the file " + Name + ": " + std::strerror(errno));
    return fd;
}

// The rows of Picture bent as Read says, written to a new file Fd.
template <typename R>
void WriteBent(int Fd, const std::string& Name, const imaging::TBitmap32& Picture, R&& Read)
{
    const int32_t w = Picture.Width(), h = Picture.Height();
    TPictureWriter out(Fd, Name, w, h);
    std::vector<uint32_t> row(static_cast<size_t>(w));
    for (int32_t y = 0; y < h; ++y) {
        data::ProgressStep(y, h);
        for (int32_t x = 0; x < w; ++x)
            row[size_t(x)] = Read(x, y);
        out.Row(row);
    }
    // Closing explicitly lets a failed close raise; the destructor only closes the file after an
    // exception.
    out.Close();
}

// Writes the file through a temporary name in its folder, then renames it.
template <typename W> void ReplaceFile(const std::string& FileName, W&& WriteTo)
{
    const size_t slash = FileName.find_last_of('/');
    // A name without a slash uses the current folder, so the temporary file and the target are
    // always in the same folder.
    const std::string folder = slash == std::string::npos ? "." : FileName.substr(0, slash);
    std::string temp;
    const int fd = platform::CreateExclusiveTempFile(folder, "wave-", ".tmp", temp);
    if (fd < 0)
        throw std::runtime_error("Cannot write the file " + FileName + ": " + std::strerror(errno));
    try {
        WriteTo(fd, temp);
        // rename within one folder replaces the target in a single step, so readers see either the
        // old file or the complete new one.
        if (::rename(temp.c_str(), FileName.c_str()) != 0)
            throw std::runtime_error("Cannot write the file " + FileName + ": " + std::strerror(errno));
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
}

} // namespace

uint32_t ReadBilinear(const imaging::TBitmap32& Source, double X, double Y, uint32_t Outer)
{
    const int32_t w = Source.Width(), h = Source.Height();
    // Points at or beyond −1 and below the size are still sampled; in that border band the missing
    // neighbours read as Outer.
    if (!(X > -1.0 && X < w && Y > -1.0 && Y < h))
        return Outer;
    // 16.16 fixed point, rounded: a point a rounding error off a pixel reads that pixel.
    const int64_t fx = std::llrint(X * 65536.0), fy = std::llrint(Y * 65536.0);
    // The shift floors, so X = −0.5 gives fx = −32768, x0 = −1 and wx = 128: half Outer, half
    // column 0.
    const auto x0 = static_cast<int32_t>(fx >> 16), y0 = static_cast<int32_t>(fy >> 16);
    // Only the top 8 of the 16 fraction bits are kept: X = 2.5 gives x0 = 2 and wx = 128, an even
    // mix of columns 2 and 3.
    const auto wx = static_cast<uint32_t>((fx & 0xFFFF) >> 8), wy = static_cast<uint32_t>((fy & 0xFFFF) >> 8);
    auto at = [&](int32_t x, int32_t y) {
        return x >= 0 && x < w && y >= 0 && y < h ? Source.Pixel(x, y) : Outer;
    };
    const uint32_t p00 = at(x0, y0);
    // A point exactly on a pixel returns it without mixing, so the neighbours are never read
    // there.
    if (wx == 0 && wy == 0)
        return p00;
    const uint32_t p10 = at(x0 + 1, y0), p01 = at(x0, y0 + 1), p11 = at(x0 + 1, y0 + 1);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t top = ((p00 >> shift) & 0xFF) * (256 - wx) + ((p10 >> shift) & 0xFF) * wx;
        const uint32_t bottom = ((p01 >> shift) & 0xFF) * (256 - wx) + ((p11 >> shift) & 0xFF) * wx;
        // Each byte is mixed separately; the weights multiply to 65536, so adding 32768 before the
        // shift rounds to nearest.
        out |= (((top * (256 - wy) + bottom * wy + 32768) >> 16) & 0xFF) << shift;
    }
    return out;
}

namespace {

// Both waves: Horizontal shifts each row by the displacement of its row,
// otherwise each column by that of its column.
void WaveDistortAlong(imaging::TBitmap32& Target, const imaging::TBitmap32& Source, int32_t Amplitude,
                      bool Horizontal)
{
    // With amplitude 0, or fewer than two rows or columns along the displaced axis, every
    // displacement would be 0, so the source is copied instead.
    if (Amplitude == 0 || (Horizontal ? Source.Height() : Source.Width()) < 2) {
        CopyPicture(Target, Source);
        return;
    }
    if (&Target == &Source) {
        // Writing into the picture being read would sample pixels already bent, so the source is
        // copied first.
        const imaging::TBitmap32 copy(Source);
        WaveDistortAlong(Target, copy, Amplitude, Horizontal);
        return;
    }
    // When Target cannot take the size, it is left as it was and nothing is reported.
    if (!SizeLike(Target, Source))
        return;
    TProgressReset reset;
    Target.Clear(WaveOuterColour);
    const int32_t w = Target.Width(), h = Target.Height();
    // The horizontal wave uses one displacement per row, the vertical wave one per column.
    const std::vector<double> d = Displacements(Amplitude, Horizontal ? h : w);
    for (int32_t y = 0; y < h; ++y) {
        data::ProgressStep(y, h);
        uint32_t* line = Target.ScanLine(y);
        for (int32_t x = 0; x < w; ++x)
            line[x] = Horizontal ? ReadBilinear(Source, x + d[size_t(y)], y, WaveOuterColour)
                                 : ReadBilinear(Source, x, y + d[size_t(x)], WaveOuterColour);
    }
}

} // namespace

void WaveDistort(imaging::TBitmap32& Target, const imaging::TBitmap32& Source, int32_t Amplitude)
{
    if (Source.Empty()) {
        Target.SetSize(0, 0);
        return;
    }
    WaveDistortAlong(Target, Source, Amplitude, false);
}

void WaveDistortHorizontal(imaging::TBitmap32& Target, const imaging::TBitmap32& Source, int32_t Amplitude)
{
    if (Source.Empty())
        return;
    WaveDistortAlong(Target, Source, Amplitude, true);
}

bool LoadPictureFile(const std::string& FileName, imaging::TBitmap32& Picture)
{
    FILE* f = std::fopen(FileName.c_str(), "rb");
    if (!f)
        return false;
    struct TClose {
        FILE* f;
        ~TClose() { std::fclose(f); }
    } close{f};
    struct stat st {};
    // Only regular files at least a header long are read, and fstat's size bounds the offset
    // checks below.
    if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < off_t(HeaderBytes))
        return false;
    const uint64_t fileSize = uint64_t(st.st_size);
    std::array<uint8_t, HeaderBytes> head{};
    if (std::fread(head.data(), 1, head.size(), f) != head.size() || head[0] != 'B' || head[1] != 'M')
        return false;
    imaging::TBmpHeader h;
    // The info header starts after the 14-byte file header; core headers, other bit depths and
    // compressed pictures are refused.
    if (!imaging::ReadBmpHeader(head.data() + FileHeaderBytes, head.size() - FileHeaderBytes,
                                imaging::DibHeaderRules, h) ||
        h.Core || h.BitCount != 32 || h.Compression != imaging::BI_RGB)
        return false;
    const uint64_t offset = Get32(&head[10]);
    const uint64_t rows = h.Rows(), width = uint64_t(h.Width);
    // The data from offset to the file's end must hold rows × width × 4 bytes, so a short file is
    // refused before any row is read.
    if (offset < HeaderBytes || offset > fileSize || (fileSize - offset) / (width * 4) < rows)
        return false;
    if (!Picture.SetSize(h.Width, static_cast<int32_t>(rows)) || Picture.Empty())
        return false;
    if (std::fseek(f, long(offset), SEEK_SET) != 0)
        return false;
    // Bottom-up files fill the picture from its last row upward, so memory row 0 is always the
    // top.
    const bool bottomUp = h.Height > 0;
    for (uint64_t i = 0; i < rows; ++i) {
        const auto y = static_cast<int32_t>(bottomUp ? rows - 1 - i : i);
        if (std::fread(Picture.ScanLine(y), 4, size_t(width), f) != size_t(width)) {
            // A short read empties the picture, so a partly read picture is never returned.
            Picture.SetSize(0, 0);
            return false;
        }
    }
    return true;
}

void SavePictureFile(const std::string& FileName, const imaging::TBitmap32& Picture)
{
    ReplaceFile(FileName, [&](int Fd, const std::string& Temp) {
        const int32_t w = Picture.Width(), h = Picture.Height();
        TPictureWriter out(Fd, Temp, w, h);
        std::vector<uint32_t> row(static_cast<size_t>(w));
        // Rows go out from the bottom row up, matching the bottom-up header, so the saved file
        // reads back upright.
        for (int32_t y = h - 1; y >= 0; --y) {
            std::copy_n(Picture.ScanLine(y), w, row.data());
            out.Row(row);
        }
        out.Close();
    });
}

bool WaveDistortFile(const std::string& FileName, int32_t Vertical, int32_t Horizontal)
{
    const std::string wave = WaveFileName();
    struct TCleanUp {
        const std::string& Wave;
        // The unlink and the progress reset run on every exit, including exceptions; wave is
        // declared first, so it outlives this guard.
        ~TCleanUp()
        {
            ::unlink(Wave.c_str());
            ResetProgress();
        }
    } cleanUp{wave};

    int32_t w = 0, h = 0;
    {
        // picture is freed at the end of this block, so only one copy of the picture is held in
        // each stage.
        imaging::TBitmap32 picture;
        if (!LoadPictureFile(FileName, picture)) {
            data::ShowMsg(data::TextById("IDS_1081"));
            return false;
        }
        w = picture.Width();
        h = picture.Height();
        // 1. The vertical wave into "wave.bmp", the picture's top row first.
        const std::vector<double> dy = Displacements(Vertical, w);
        // Rows go out top first into a bottom-up file, so the file holds the vertically bent
        // picture upside down.
        WriteBent(CreateWaveFile(wave), wave, picture, [&](int32_t x, int32_t y) {
            return ReadBilinear(picture, x, y + dy[size_t(x)], WaveOuterColour);
        });
    }
    // 2. Read back (upside down) and bent along its rows into the picture file.
    imaging::TBitmap32 bent;
    // A wave file that reads back with another size is refused like an unreadable picture.
    if (!LoadPictureFile(wave, bent) || bent.Width() != w || bent.Height() != h) {
        data::ShowMsg(data::TextById("IDS_1081"));
        return false;
    }
    // Row y of bent is row H − 1 − y of the picture, so the horizontal displacement runs upward
    // through the picture.
    const std::vector<double> dx = Displacements(Horizontal, h);
    ReplaceFile(FileName, [&](int Fd, const std::string& Temp) {
        // Rows of bent are written top first into a bottom-up file, which turns the picture
        // upright again.
        WriteBent(Fd, Temp, bent, [&](int32_t x, int32_t y) {
            return ReadBilinear(bent, x + dx[size_t(y)], y, WaveOuterColour);
        });
    });
    return true;
}

bool ApplyIrregularWaves(const std::string& FileName)
{
    imaging::TBitmap32 working, effect;
    // Both pictures take the program's file-mapping setting before they get their size.
    working.FileMapping = data::UseFileMapping;
    effect.FileMapping = data::UseFileMapping;
    if (!LoadPictureFile(FileName, working) || !effect.SetSize(working.Width(), working.Height()) ||
        effect.Empty()) {
        // Both pictures are released before the file route, so their memory is free while
        // WaveDistortFile runs.
        working.SetSize(0, 0);
        effect.SetSize(0, 0);
        return WaveDistortFile(FileName, WaveVertical, WaveHorizontal);
    }
    // The vertical wave goes from working into effect, the horizontal wave from effect back into
    // working, so two pictures are enough.
    WaveDistort(effect, working, WaveVertical);
    WaveDistortHorizontal(working, effect, WaveHorizontal);
    SavePictureFile(FileName, working);
    return true;
}

} // namespace simulation
