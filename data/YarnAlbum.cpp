/*
 * Keeps small thumbnails in a map keyed by path and reads and writes them as one self-checking
 * byte image. Put scales each picture down to at most MaxSide on a side and stores it with the
 * file's size and time, and Find returns it only while both still match. ToBytes writes the
 * header, the count and each entry with its pixels deflated by zlib. LoadFromBytes parses into a
 * local map that replaces the content only when every field passed, so a failed load leaves the
 * album empty. Load wraps it with the platform's whole-file read; Save uses the atomic write and
 * clears the modified flag only when writing succeeds.
 */
#include "data/YarnAlbum.h"

#include "platform/Stream.h"

#include <zlib.h>

#include <cstring>

namespace yarn {

namespace {

constexpr char Word[] = "VXALBUM";
// sizeof counts the terminating zero, so the word's length is 7 and the header is 9 bytes with its
// length and version bytes.
constexpr size_t WordLength = sizeof Word - 1;
// Path length, size, time, width, height, packed length.
constexpr size_t MinEntryBytes = 2 + 8 + 8 + 1 + 1 + 4;
// The largest path length accepted both on reading and in Put; it fits the UInt16 length field, so
// writing never truncates a length.
constexpr uint32_t MaxPathBytes = 32767;

// A bounded reader over the file's bytes; every take is checked.
class TReader {
public:
    TReader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    size_t Remaining() const { return n_ - pos_; }
    // On a short read nothing is copied and the position stays, so a failed take never reads past
    // the end of the buffer.
    bool Take(void* out, size_t n)
    {
        if (n > Remaining())
            return false;
        std::memcpy(out, p_ + pos_, n);
        pos_ += n;
        return true;
    }
    const uint8_t* Here() const { return p_ + pos_; }
    bool Skip(size_t n)
    {
        if (n > Remaining())
            return false;
        pos_ += n;
        return true;
    }
    // Assembles sizeof(T) bytes low byte first into a 64-bit value, whatever the host byte order;
    // for the Int64 size and time the cast back gives the two's-complement value the writer put
    // in.
    template <typename T> bool Get(T& v)
    {
        uint8_t b[sizeof(T)];
        if (!Take(b, sizeof b))
            return false;
        uint64_t x = 0;
        for (size_t i = 0; i < sizeof b; ++i)
            x |= uint64_t(b[i]) << (8 * i);
        v = static_cast<T>(x);
        return true;
    }

private:
    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
};

// Grows out by n bytes and copies into the new tail; an empty append leaves out untouched.
void Append(std::vector<uint8_t>& out, const void* p, size_t n)
{
    if (n == 0)
        return;
    const size_t at = out.size();
    out.resize(at + n);
    std::memcpy(out.data() + at, p, n);
}

// The mirror of TReader::Get: v goes through its 64-bit form and is written low byte first.
template <typename T> void PutLE(std::vector<uint8_t>& out, T v)
{
    uint8_t b[sizeof(T)];
    const auto x = static_cast<uint64_t>(v);
    for (size_t i = 0; i < sizeof(T); ++i)
        b[i] = static_cast<uint8_t>(x >> (8 * i));
    Append(out, b, sizeof b);
}

// Only pictures larger than MaxSide on some side are scaled, keeping the aspect ratio, so a 64 x
// 16 picture becomes 32 x 8. Every result is converted to ARGB32, the layout ToBytes copies row by
// row.
QImage Fitted(const QImage& picture)
{
    QImage img = picture;
    if (img.width() > TYarnAlbum::MaxSide || img.height() > TYarnAlbum::MaxSide)
        img = img.scaled(TYarnAlbum::MaxSide, TYarnAlbum::MaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return img.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// A file that cannot be read leaves the album empty and unmodified, just as a damaged one does.
bool TYarnAlbum::Load(const std::string& FileName)
{
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(FileName, bytes)) {
        Clear();
        modified_ = false;
        return false;
    }
    return LoadFromBytes(bytes.data(), bytes.size());
}

bool TYarnAlbum::LoadFromBytes(const uint8_t* Data, size_t Size)
{
    // Clearing first makes every early false below leave an empty album; modified_ is reset after
    // Clear because Clear marks a non-empty album as changed.
    Clear();
    modified_ = false;
    TReader r(Data, Size);
    uint8_t head[1 + WordLength + 1];
    if (!r.Take(head, sizeof head) || head[0] != WordLength || std::memcmp(head + 1, Word, WordLength) != 0 ||
        head[1 + WordLength] != Version)
        return false;
    uint32_t count = 0;
    // Each entry takes at least MinEntryBytes (24) bytes, so a count that the remaining bytes
    // could not hold is refused before the loop; for example 100 bytes left allow at most 4
    // entries.
    if (!r.Get(count) || count > r.Remaining() / MinEntryBytes)
        return false;
    // Entries are gathered here and moved into entries_ only once the whole file has checked out;
    // a path that repeats keeps the last entry read.
    std::map<std::string, TEntry> entries;
    std::vector<uint8_t> pixels;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t pathLength = 0;
        if (!r.Get(pathLength) || pathLength == 0 || pathLength > MaxPathBytes || pathLength > r.Remaining())
            return false;
        // The length was just checked against Remaining, so the path bytes lie within the buffer
        // and the Skip that follows cannot fail.
        std::string path(reinterpret_cast<const char*>(r.Here()), pathLength);
        r.Skip(pathLength);
        TEntry e;
        uint8_t w = 0, h = 0;
        uint32_t packed = 0;
        if (!r.Get(e.Size) || !r.Get(e.Time) || !r.Get(w) || !r.Get(h) || !r.Get(packed))
            return false;
        // Size must not be negative, as Put also demands; sides outside 1 to MaxSide or a packed
        // length beyond the bytes left drop the whole file.
        if (w < 1 || w > MaxSide || h < 1 || h > MaxSide || e.Size < 0 || packed == 0 || packed > r.Remaining())
            return false;
        // The sides bound the pixel buffer whatever the file claims: at 32 x 32 it is 4096 bytes.
        const uLong expected = uLong(w) * h * 4;
        pixels.assign(expected, 0);
        uLongf got = expected;
        // The block must inflate to exactly w*h*4 bytes; one that gives fewer, or does not fit the
        // buffer, drops the file.
        if (uncompress(pixels.data(), &got, r.Here(), packed) != Z_OK || got != expected)
            return false;
        r.Skip(packed);
        e.Picture = QImage(w, h, QImage::Format_ARGB32);
        if (e.Picture.isNull())
            return false;
        // Rows are copied one scanLine at a time, top row first, as ToBytes wrote them.
        for (int y = 0; y < h; ++y)
            std::memcpy(e.Picture.scanLine(y), pixels.data() + size_t(y) * w * 4, size_t(w) * 4);
        entries[path] = std::move(e);
    }
    // Bytes after the last entry also count as damage.
    if (r.Remaining() != 0)
        return false;
    entries_ = std::move(entries);
    return true;
}

std::vector<uint8_t> TYarnAlbum::ToBytes() const
{
    std::vector<uint8_t> out;
    uint8_t head[1 + WordLength + 1];
    head[0] = uint8_t(WordLength);
    std::memcpy(head + 1, Word, WordLength);
    head[1 + WordLength] = Version;
    Append(out, head, sizeof head);
    // entries_ is a std::map, so entries come out sorted by path.
    PutLE(out, uint32_t(entries_.size()));
    std::vector<uint8_t> pixels, packed;
    for (const auto& [path, e] : entries_) {
        PutLE(out, uint16_t(path.size()));
        Append(out, path.data(), path.size());
        PutLE(out, e.Size);
        PutLE(out, e.Time);
        const int w = e.Picture.width(), h = e.Picture.height();
        // Every stored picture is at most MaxSide (32) on each side, so the UInt8 casts keep the
        // full sides.
        PutLE(out, uint8_t(w));
        PutLE(out, uint8_t(h));
        pixels.resize(size_t(w) * h * 4);
        for (int y = 0; y < h; ++y)
            std::memcpy(pixels.data() + size_t(y) * w * 4, e.Picture.constScanLine(y), size_t(w) * 4);
        uLongf n = compressBound(uLong(pixels.size()));
        packed.resize(n);
        if (compress2(packed.data(), &n, pixels.data(), uLong(pixels.size()), Z_BEST_SPEED) != Z_OK)
            n = 0; // cannot happen with compressBound; an empty block would be refused on reading
        PutLE(out, uint32_t(n));
        Append(out, packed.data(), n);
    }
    return out;
}

bool TYarnAlbum::Save(const std::string& FileName) const
{
    const auto bytes = ToBytes();
    // On failure modified_ stays as it was, so the album remains marked as changed.
    if (!platform::WriteWholeFileAtomic(FileName, bytes.data(), bytes.size()))
        return false;
    // modified_ is mutable so that this const Save can clear it.
    modified_ = false;
    return true;
}

const QImage* TYarnAlbum::Find(const std::string& Path, int64_t Size, int64_t Time) const
{
    auto it = entries_.find(Path);
    // A changed file yields null although its old thumbnail stays in the map until Put replaces
    // it.
    if (it == entries_.end() || it->second.Size != Size || it->second.Time != Time)
        return nullptr;
    return &it->second.Picture;
}

void TYarnAlbum::Put(const std::string& Path, int64_t Size, int64_t Time, const QImage& Picture)
{
    // Input that the reading checks would refuse is ignored without any change, so ToBytes never
    // writes an entry that LoadFromBytes would drop.
    if (Path.empty() || Path.size() > MaxPathBytes || Picture.isNull() || Size < 0)
        return;
    TEntry e;
    e.Size = Size;
    e.Time = Time;
    e.Picture = Fitted(Picture);
    if (e.Picture.isNull() || e.Picture.width() < 1 || e.Picture.height() < 1)
        return;
    entries_[Path] = std::move(e);
    modified_ = true;
}

void TYarnAlbum::Clear()
{
    // Clearing an album that is already empty does not mark it as changed.
    if (!entries_.empty())
        modified_ = true;
    entries_.clear();
}

} // namespace yarn
