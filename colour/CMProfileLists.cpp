// Colour-library list files (".clr"): byte version (written as 4, read when 4 or
// less), byte 0, Int32 count, then the colour records one after the other.

#include "colour/CMProfile.h"

#include "colour/ColorLib.h"

#include <filesystem>

namespace colour {

namespace {

constexpr uint8_t kListVersion = 4;

// The fewest bytes a colour record of a version can take: a count beyond what
// the file can hold is refused before any colour is made.
int64_t MinRecordBytes(int version)
{
    switch (version) {
    case 1: return 21 + 3 * 4;               // short name, three Int32
    case 2: return 21 + 3 * 10;              // short name, three Extended
    case 3: return 4 + 3 * 10;               // text name, three Extended
    default: return version >= 4 ? 4 * 4 + 3 * 10 + 1 + 1 + 4 : 1; // version 0 reads nothing
    }
}

} // namespace

bool LoadColorLibListFromStream(TColorLibList& List, platform::TStream& Stream)
{
    const uint8_t version = Stream.ReadU8();
    if (version > kListVersion)
        return false;
    if (Stream.ReadU8() != 0)
        return false;
    const int32_t n = Stream.ReadI32();
    // Records of version 0 hold nothing, so only the library limit bounds them.
    if (n > MaxColorLibColors)
        throw platform::EReadError("Colour library cannot be read: " + std::to_string(n) +
                                   " colours is more than a library may hold");
    if (n < 0 || n > Stream.Remaining() / MinRecordBytes(version))
        throw platform::EReadError("Colour library cannot be read: the file ends before its " +
                                   std::to_string(n) + " colours");
    // Read into a new list: a damaged file leaves the loaded library as it was.
    TColorLibList loaded;
    loaded.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        auto c = std::make_unique<TColorLib>();
        c->LoadFromStream(Stream, version);
        loaded.push_back(std::move(c));
    }
    List.swap(loaded);
    return true;
}

bool LoadColorLibList(TColorLibList& List, const std::string& FileName)
{
    std::error_code ec;
    if (FileName.empty() || !std::filesystem::is_regular_file(FileName, ec))
        return false;
    platform::TFileStream f(FileName, platform::fmOpenRead);
    return LoadColorLibListFromStream(List, f);
}

void SaveColorLibListToStream(const TColorLibList& List, platform::TStream& Stream)
{
    Stream.WriteU8(kListVersion);
    Stream.WriteU8(0);
    Stream.WriteI32(int32_t(List.size()));
    for (const auto& c : List) {
        if (c)
            c->SaveToStream(Stream);
        else
            TColorLib().SaveToStream(Stream); // keep the count true
    }
}

void SaveColorLibList(const TColorLibList& List, const std::string& FileName)
{
    platform::TAtomicFileStream f(FileName);
    SaveColorLibListToStream(List, f);
    f.Commit();
}

} // namespace colour
