// Reading colour-profile files (".cmp" full profiles, ".cmr" reduced ones).
//
// Header, 32 bytes: length byte 19, "cmprofileFILEFORMAT", Int32 version (0 to 7),
// Double creation date. A file that does not begin with it is read as version 0
// from its first byte. Main file kind, after the header (versions in brackets):
//   [3+] Int32 n, n bytes: owner, Base64 of the RC4-enciphered text
//   [2+] name: length byte and 255 character bytes
//   [2+] Int32 s, s bytes: description 1 (lines)
//   [4+] Int32 device kind, flag byte, Int32 description number, generation byte
//   [2+] Int32 s, s bytes: description 2
//   [7+] illuminant byte, Int32 observer, Int32 colour record version,
//        3 x (present byte, colour record)
//   [5+] RGB-to-Lab-is-table byte, 2 x (present byte, control-point set)
//   [all] Lab-to-RGB-is-table byte, then 2^24 x (R, G, B) or a grid
//   [all] 2^24 x (L8, a8, b8) when RGB-to-Lab-is-table, else a grid
// Table-only kind, after the header: [2+] name, description flag byte (non-zero:
// no description follows), Lab-to-RGB-is-table byte, table or grid, RGB->Lab grid.
//
// Every length, count and table is checked against the bytes that remain: a
// damaged or truncated file is refused with EProfileError and yields no profile.

#include "colour/CMProfile.h"

#include "colour/TripletInterp.h"

#include "platform/Cp1252.h"
#include "platform/Dialogs.h"

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace colour {

namespace {

constexpr int kBusyCursorProfile = 902;
constexpr int32_t kMainProgressEvery = 1000000;
constexpr int32_t kTablesProgressEvery = 500000;
constexpr double kSecondGenerationDate = 38487.0; // 2005-05-15 00:00

[[noreturn]] void Refuse(const std::string& why)
{
    throw EProfileError("Colour profile cannot be read: " + why);
}

void Need(platform::TStream& s, int64_t bytes, const char* what)
{
    if (bytes < 0 || s.Remaining() < bytes)
        Refuse(std::string("the file ends inside ") + what);
}

bool ReadBool(platform::TStream& s) { return s.ReadU8() != 0; }

// Text of s bytes split into lines as a string list takes it: lines end at CR,
// LF or CR LF, a final line break adds no empty line, a NUL ends the text.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && text[i] != '\0') {
        size_t start = i;
        while (i < n && text[i] != '\0' && text[i] != '\r' && text[i] != '\n')
            ++i;
        lines.push_back(text.substr(start, i - start));
        if (i < n && text[i] == '\r')
            ++i;
        if (i < n && text[i] == '\n')
            ++i;
    }
    return lines;
}

// Description lines, ANSI as stored (the derived attributes test stored characters).
std::vector<std::string> ReadDescription(platform::TStream& s)
{
    const int32_t size = s.ReadI32();
    if (size <= 0)
        return {};
    Need(s, size, "a description");
    std::string text(size_t(size), '\0');
    s.ReadBuffer(text.data(), size);
    return SplitLines(text);
}

std::vector<std::string> ToUtf8(const std::vector<std::string>& ansi)
{
    std::vector<std::string> out;
    out.reserve(ansi.size());
    for (const auto& l : ansi)
        out.push_back(platform::AnsiToUtf8(l));
    return out;
}

std::string ReadShortString(platform::TStream& s)
{
    uint8_t buf[256];
    s.ReadBuffer(buf, 256);
    return platform::AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(buf + 1), buf[0]));
}

// An integer as the classic string-to-integer conversion reads it: leading blanks,
// a sign, decimal digits or "$" and hexadecimal digits, nothing after.
bool ParseClassicInt(const std::string& t, int32_t& value)
{
    size_t i = 0;
    while (i < t.size() && t[i] == ' ')
        ++i;
    bool neg = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+'))
        neg = t[i++] == '-';
    int base = 10;
    if (i < t.size() && t[i] == '$') {
        base = 16;
        ++i;
    }
    if (i >= t.size())
        return false;
    int64_t v = 0;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * base + d;
    }
    value = int32_t(neg ? -v : v);
    return true;
}

// The file name without its folder and without its last four characters.
std::string NameFromFileName(const std::string& fileName)
{
    const size_t slash = fileName.find_last_of('/');
    std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    return base.size() > 4 ? base.substr(0, base.size() - 4) : std::string();
}

double FileDateOf(const std::string& fileName)
{
    struct stat st {};
    if (stat(fileName.c_str(), &st) != 0)
        return 0;
    struct tm local {};
    const time_t t = st.st_mtime;
    localtime_r(&t, &local);
    return (double(t) + double(local.tm_gmtoff)) / 86400.0 + 25569.0;
}

// The reader's bracket: busy cursor on entry; on the way out, whether reading
// succeeded or not, the final progress call with 0 and the cursor restored.
template <typename F> void WithProfileBracket(TCMProfile& prof, F&& read)
{
    platform::TBusyCursor cursor(kBusyCursorProfile);
    try {
        read();
    } catch (...) {
        try {
            if (prof.OnProgress)
                prof.OnProgress(&prof, 0);
        } catch (...) {
        }
        throw;
    }
    if (prof.OnProgress)
        prof.OnProgress(&prof, 0);
}

} // namespace

// Hooks into the library colours and the colorimetry, defined with them.
std::shared_ptr<TColorLib> ReadProfileColorReference(platform::TStream& Stream, int32_t RecordVersion);
void SelectProfileIlluminant(uint8_t Illuminant, int32_t Observer);

void TCMProfile::Progress(int32_t Percent)
{
    if (OnProgress)
        OnProgress(this, Percent);
}

void TCMProfile::ReadHeader(platform::TStream& s, double FileDate)
{
    uint8_t raw[32] = {};
    const int64_t got = s.Read(raw, 32);
    const bool ok = got == 32 && raw[0] == 19 && std::memcmp(raw + 1, CMProfileSignature, 19) == 0;
    if (!ok) {
        Header = TCMProfileHeader();
        Header.Version = 0;
        Header.CreationDate = FileDate;
        s.SetPosition(0);
        return;
    }
    int32_t version;
    double date;
    std::memcpy(&version, raw + 20, 4);
    std::memcpy(&date, raw + 24, 8);
    if (version < 0 || version > CMProfileCurrentVersion)
        Refuse("unknown file version " + std::to_string(version));
    Header.Version = version;
    Header.CreationDate = date;
}

void TCMProfile::ReadTable(platform::TStream& s, TCMProfileLUT& table, int64_t every)
{
    Need(s, TCMProfileLUT::Bytes, "a conversion table");
    // A table in a file is mapped where it lies: nothing is read until a
    // conversion looks an entry up. The progress is told as for a read.
    if (auto* file = dynamic_cast<platform::TFileStream*>(&s)) {
        const int64_t at = s.Position();
        if (table.MapFile(file->Handle(), at)) {
            if (OnProgress)
                for (int64_t i = 0; i < CMProfileLUTEntries; i += every)
                    Progress(int32_t(i * 100 / CMProfileLUTEntries));
            s.SetPosition(at + TCMProfileLUT::Bytes);
            return;
        }
    }
    // Read straight into place: every entry is written, so no zero-filling
    // first. A table cut short is freed rather than left half read.
    table.Allocate(false);
    uint8_t* d = table.Data();
    try {
        for (int64_t i = 0; i < CMProfileLUTEntries; i += every) {
            if (OnProgress)
                Progress(int32_t(i * 100 / CMProfileLUTEntries));
            const int64_t n = std::min<int64_t>(every, CMProfileLUTEntries - i);
            s.ReadBuffer(d + i * 3, n * 3);
        }
    } catch (...) {
        table.Free();
        throw;
    }
}

void TCMProfile::LoadProfileFromStream(platform::TStream& s, const std::string& FileName, double FileDate)
{
    ReadHeader(s, FileDate);
    const int32_t version = Header.Version;

    if (version < 2) {
        Name = NameFromFileName(FileName);
        Description1.clear();
        Description2.clear();
    } else {
        if (version == 2) {
            Owner = "MORVANE";
        } else {
            const int32_t n = s.ReadI32();
            Need(s, n, "the owner");
            std::string owner(size_t(n), '\0');
            s.ReadBuffer(owner.data(), n);
            ProfileOwnerCipher(owner);
            Owner = owner;
        }
        Name = ReadShortString(s);
        const std::vector<std::string> desc1 = ReadDescription(s);
        if (version >= 4) {
            const int32_t kind = s.ReadI32();
            if (kind >= 0 && kind <= 2)
                DeviceKind = uint8_t(kind);
            DescriptionFlag = ReadBool(s);
            DescriptionNumber = s.ReadI32();
            Generation = s.ReadU8();
        } else if (!desc1.empty()) {
            // Versions 2 and 3 keep these attributes inside the first description.
            if (desc1.size() < 3)
                Refuse("the description has fewer than three lines");
            const std::string& l1 = desc1[0];
            const std::string& l2 = desc1[1];
            const std::string& l3 = desc1[2];
            DeviceKind = (l1.size() >= 24 && l1[23] == 'I') ? 0 : 1;
            DescriptionFlag = l2.size() >= 51 && l2[50] == 'A';
            const std::string tail = l3.size() >= 2 ? l3.substr(l3.size() - 2) : l3;
            int32_t number = 0;
            if (!ParseClassicInt(tail, number))
                Refuse("'" + platform::AnsiToUtf8(tail) + "' is not a valid integer value");
            DescriptionNumber = number;
            Generation = Header.CreationDate > kSecondGenerationDate ? 2 : 1;
        }
        Description1 = ToUtf8(desc1);
        Description2 = ToUtf8(ReadDescription(s));
    }

    for (auto& ref : ColorRef)
        ref.reset();
    if (version >= 7) {
        Illuminant = s.ReadU8();
        Observer = s.ReadI32();
        if (Illuminant > 18 || (Observer != 2 && Observer != 10))
            Refuse("unknown illuminant or observer");
        const int32_t recordVersion = s.ReadI32();
        for (auto& ref : ColorRef)
            if (ReadBool(s))
                ref = ReadProfileColorReference(s, recordVersion);
    } else {
        Illuminant = 2;
        Observer = 2;
    }

    CtrlPts1.reset();
    CtrlPts2.reset();
    if (version >= 5) {
        RGBToLabIsTable = ReadBool(s);
        for (auto* set : {&CtrlPts1, &CtrlPts2}) {
            if (ReadBool(s)) {
                auto pts = std::make_unique<TInterpTriplNonLinearCtrlPts>();
                pts->LoadFromStream(s);
                *set = std::move(pts);
            }
        }
    } else {
        RGBToLabIsTable = false;
    }

    LabToRGBIsTable = ReadBool(s);
    LabToRGBInterp.reset();
    LabToRGBLUTData.Free();
    if (LabToRGBIsTable) {
        ReadTable(s, LabToRGBLUTData, kMainProgressEvery);
        labToRGB_ = &TCMProfile::LabToRGBLUT;
    } else {
        auto grid = std::make_unique<TInterpLinearTriplet>();
        grid->LoadFromMemoryStream(s, version);
        LabToRGBInterp = std::move(grid);
        labToRGB_ = &TCMProfile::LabToRGBGrid;
    }

    RGBToLabInterp.reset();
    RGBToLabLUTData.Free();
    if (RGBToLabIsTable) {
        ReadTable(s, RGBToLabLUTData, kMainProgressEvery);
        rgbToLab_ = &TCMProfile::RGBToLabLUT;
    } else {
        auto grid = std::make_unique<TInterpLinearTriplet>();
        grid->LoadFromMemoryStream(s, version);
        RGBToLabInterp = std::move(grid);
        rgbToLab_ = &TCMProfile::RGBToLabGrid;
    }

    // Only a profile read whole changes the colorimetry of the whole system.
    if (DeviceKind == 0)
        SelectProfileIlluminant(Illuminant, Observer);
}

void TCMProfile::LoadProfileTablesFromStream(platform::TStream& s, const std::string& FileName, double FileDate)
{
    ReadHeader(s, FileDate);
    const int32_t version = Header.Version;
    Description1.clear();
    if (version < 2) {
        Name = NameFromFileName(FileName);
        Description2.clear();
    } else {
        Name = ReadShortString(s);
        // A zero flag says that description text follows up to the end of the
        // file, which leaves no room for the conversions.
        if (!ReadBool(s))
            Refuse("the file holds a description but no conversion tables");
    }

    LabToRGBIsTable = ReadBool(s);
    LabToRGBInterp.reset();
    LabToRGBLUTData.Free();
    if (LabToRGBIsTable) {
        ReadTable(s, LabToRGBLUTData, kTablesProgressEvery);
    } else {
        auto grid = std::make_unique<TInterpLinearTriplet>();
        grid->LoadFromFileStream(s, version);
        LabToRGBInterp = std::move(grid);
    }
    RGBToLabIsTable = false;
    RGBToLabLUTData.Free();
    auto grid = std::make_unique<TInterpLinearTriplet>();
    grid->LoadFromFileStream(s, version);
    RGBToLabInterp = std::move(grid);
}

void TCMProfile::LoadProfile(const std::string& FileName)
{
    WithProfileBracket(*this, [&] {
        platform::TFileStream f(FileName, platform::fmOpenRead);
        LoadProfileFromStream(f, FileName, FileDateOf(FileName));
    });
}

void TCMProfile::LoadProfileTables(const std::string& FileName)
{
    WithProfileBracket(*this, [&] {
        platform::TFileStream f(FileName, platform::fmOpenRead);
        LoadProfileTablesFromStream(f, FileName, FileDateOf(FileName));
    });
}

std::unique_ptr<TCMProfile> TCMProfile::OpenProfile(const std::string& FileName, bool TablesOnly,
                                                    TCMProfileProgressEvent OnProgress)
{
    std::error_code ec;
    if (FileName.empty() || !std::filesystem::is_regular_file(FileName, ec))
        return nullptr;
    auto prof = std::make_unique<TCMProfile>();
    prof->OnProgress = std::move(OnProgress);
    if (TablesOnly)
        prof->LoadProfileTables(FileName);
    else
        prof->LoadProfile(FileName);
    return prof;
}

std::unique_ptr<TCMProfile> TCMProfile::OpenProfileFile(const std::string& FileName)
{
    return OpenProfile(FileName, false, nullptr);
}

} // namespace colour
