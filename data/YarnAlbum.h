#pragma once
// The yarn browser's thumbnail cache, "yarn.album": the thumbnails already
// made, keyed by the file's path, size and modification time, so that a
// folder shown before shows again at once. A thumbnail whose file changed is
// not found and is made again.
//
// File layout (little-endian): the word "VXALBUM" with its length byte, a
// version byte, the entry count (UInt32), then per entry the path (UInt16
// length, UTF-8), the file size and modification time (Int64 each, the time
// in milliseconds as the browser reads it), width and height (UInt8, 1 to 32) and the
// pixels (ARGB, 4 bytes a pixel, rows top first) deflated behind their UInt32
// length. The file is read back, so every count and size is checked; a file
// that fails any check is dropped whole.

#include <QImage>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace yarn {

inline constexpr const char* YarnAlbumFileName = "yarn.album";

class TYarnAlbum {
public:
    static constexpr int MaxSide = 32;
    static constexpr uint8_t Version = 1;

    // Replaces the content by the file's; false (and empty) when the file is
    // missing or damaged.
    bool Load(const std::string& FileName);
    bool LoadFromBytes(const uint8_t* Data, size_t Size);
    // Writes through a temporary file renamed over FileName; false when it
    // cannot (the old file then stays).
    bool Save(const std::string& FileName) const;
    std::vector<uint8_t> ToBytes() const;

    // The thumbnail of Path when it was made from a file of this size and time.
    const QImage* Find(const std::string& Path, int64_t Size, int64_t Time) const;
    // Keeps Picture (scaled down to fit 32 x 32) for Path; replaces an older one.
    void Put(const std::string& Path, int64_t Size, int64_t Time, const QImage& Picture);
    void Clear();
    size_t Count() const { return entries_.size(); }
    // Changed since the last Load or Save.
    bool Modified() const { return modified_; }

private:
    struct TEntry {
        int64_t Size = 0, Time = 0;
        QImage Picture; // ARGB32, at most MaxSide on each side
    };
    std::map<std::string, TEntry> entries_;
    mutable bool modified_ = false;
};

} // namespace yarn
