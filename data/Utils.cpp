/*
 * Backs the data side's small shared routines with POSIX and Qt calls. Temporary file names come
 * from platform::MakeTempFile in the picture or system temporary folder. DeleteFilesByMask walks a
 * folder by descriptor through DeleteInFolder, so every name is resolved relative to the open
 * folder and links are not followed. The memory probe reads /proc/meminfo, and the three
 * FixAlpha200 overloads share one per-pixel rule across raw buffers, QImage and TBitmap32. The
 * resource loaders and MakeColorDragCursor fetch raw bytes through resources::FindResource before
 * Qt or the DIB class decodes them.
 */
#include "data/Utils.h"

#include "data/DM.h"
#if __has_include("imaging/ZBitMap.h")
#include "imaging/ZBitMap.h"
// Set only when the imaging header exists, so that PicturesTempFolder can consult
// imaging::PixTempFolder; without it, pictures go to the system temporary folder.
#define VEXO_HAVE_PIX_TEMP_FOLDER 1
#endif
#include "imaging/Bitmap32.h"
#include "imaging/Dib.h"
#include "platform/Folders.h"
#include "platform/PasRandom.h"
#include "platform/Tick.h"
#include "platform/TempFiles.h"
#include "resources/Cursors.h"
#include "resources/Resources.h"

#include <QBitmap>
#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRect>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace data {

namespace {

std::string PicturesTempFolder()
{
#ifdef VEXO_HAVE_PIX_TEMP_FOLDER
    // An empty picture folder setting falls back to the system temporary folder; a set one loses
    // any trailing delimiter before it reaches MakeTempFile.
    if (!imaging::PixTempFolder.empty())
        return platform::ExcludeTrailingPathDelimiter(imaging::PixTempFolder);
#endif
    return platform::TempFolder();
}

bool MaskMatches(const std::string& mask, const char* name)
{
    // "*.*" stands for every file, as the classic wildcard rules have it.
    if (mask == "*.*" || mask == "*")
        return true;
    // fnmatch with no flags, so "*" and "?" also match a leading dot. Only a full match (result 0)
    // counts, and any other result is treated as no match.
    return ::fnmatch(mask.c_str(), name, 0) == 0;
}

// Deletes inside the open folder dirFd; takes ownership of dirFd.
void DeleteInFolder(int dirFd, const std::string& mask, bool recurse)
{
    // On success fdopendir takes over dirFd, and the closedir at the end closes it; on failure the
    // descriptor is still open and is closed here.
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    // Names are gathered first and acted on only after the listing ends, so deleting entries does
    // not disturb readdir's walk.
    std::vector<std::string> files, folders;
    while (dirent* e = ::readdir(dir)) {
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW classifies a symbolic link as itself, never as its target, so a link
        // to a folder lands among the files and is tested against the mask.
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // Folders are collected whatever their name, because the mask applies to files only;
        // recursion therefore reaches every sub-folder.
        if (S_ISDIR(st.st_mode))
            folders.emplace_back(name);
        else if (MaskMatches(mask, name))
            files.emplace_back(name);
    }
    for (const std::string& name : files) {
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // A file without write permission stands for a read-only file: only
        // the simulation's own temporary pictures ("JQW...") go anyway.
        bool readOnly = !S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
        // A link is never treated as read-only, since its own mode bits say nothing about its
        // target. A read-only "JQW" file is made writable before it is unlinked; failures of chmod
        // or unlink are ignored.
        if (readOnly) {
            if (name.compare(0, 3, "JQW") != 0)
                continue;
            ::fchmodat(dirFd, name.c_str(), st.st_mode | S_IWUSR, 0);
        }
        ::unlinkat(dirFd, name.c_str(), 0);
    }
    if (recurse) {
        for (const std::string& name : folders) {
            // O_NOFOLLOW makes openat fail on a link, so an entry that became a link after the
            // listing is skipped rather than entered.
            int sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0)
                continue;
            // The recursive call owns sub and closes it through its own closedir.
            DeleteInFolder(sub, mask, true);
            // A folder that is not empty stays.
            ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
        }
    }
    ::closedir(dir);
}

} // namespace

void MakeTempFabricName(std::string& Name)
{
    // Whatever MakeTempFile returns, an empty name included, is passed straight through to the
    // caller.
    Name = platform::MakeTempFile(PicturesTempFolder(), "KVF-", ".tmp");
}

void MakeTempYarnName(std::string& Name)
{
    // The random number 0..9999 is part of the suffix, so it follows the unique part of the name
    // and comes before ".fmp".
    Name = platform::MakeTempFile(platform::TempFolder(), "KVF",
                                  std::to_string(platform::Random(10000)) + ".fmp");
}

void DeleteFilesByMask(const std::string& Folder, const std::string& Mask, bool Recurse)
{
    // Folder and mask are joined directly: without its trailing separator the
    // folder's own files are not matched, and neither are those of its parent.
    if (Folder.empty() || Folder.back() != '/' || Mask.empty() || Mask.find('/') != std::string::npos)
        return;
    // No O_NOFOLLOW here, so Folder itself may be a link to a folder; only the entries inside it
    // are opened without following links.
    int fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // DeleteInFolder takes ownership of fd and closes it on every path.
    DeleteInFolder(fd, Mask, Recurse);
}

void GetSystemFolder(std::string& Folder)
{
    Folder = platform::SystemFolder();
}

std::string GetSystemFolder()
{
    return platform::SystemFolder();
}

void SystemTempFolder(std::string& Folder)
{
    Folder = platform::IncludeTrailingPathDelimiter(platform::TempFolder());
}

int64_t LargestFreeBlockMB()
{
    // If /proc/meminfo cannot be read, both values stay at -1 and the result below is 0.
    std::ifstream in("/proc/meminfo");
    std::string line;
    int64_t availKb = -1, freeKb = -1;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string key;
        int64_t kb = 0;
        // Values are in kB. A line whose number fails to parse leaves kb at 0.
        s >> key >> kb;
        if (key == "MemAvailable:")
            availKb = kb;
        else if (key == "MemFree:")
            freeKb = kb;
    }
    // MemAvailable wins whenever it is present, even when it is lower than MemFree.
    int64_t kb = availKb >= 0 ? availKb : freeKb;
    if (kb <= 0)
        return 0;
    // Converts kB to bytes, then to decimal megabytes, truncated: 2,000,000 kB gives 2,048,000,000
    // bytes, so 2048.
    return kb * 1024 / 1000000;
}

int DetectProcessorCount()
{
    return platform::ProcessorCount();
}

int64_t PercentToByte(long double X)
{
    // llrint follows the current rounding mode; 100 gives 255 and 0 gives 0, and the result is not
    // clamped to a byte.
    return static_cast<int64_t>(std::llrint(X * 2.55L));
}

int64_t ABToByte(long double X)
{
    // -128 maps to 0 and 127 to 255; values outside that range are not clamped.
    return static_cast<int64_t>(std::llrint(X + 128.0L));
}

int CountRepeats(const std::vector<std::string>& Values, const std::vector<std::string>& Group, int Limit, int Len)
{
    // Len is checked both before and after it is bounded by Group, so an empty Group also yields
    // 1.
    if (Len < 1)
        return 1;
    if (Len > static_cast<int>(Group.size()))
        Len = static_cast<int>(Group.size());
    if (Len < 1)
        return 1;
    if (Limit > static_cast<int>(Values.size()))
        Limit = static_cast<int>(Values.size());
    // The first copy at Values[0..Len-1] is counted without comparing it, so the count starts at 1
    // and the scan starts at pos = Len.
    int result = 1;
    int pos = Len;
    // Stops at the first copy that would run past Limit or that differs. Example: Values
    // a,b,a,b,a, Group a,b, Len 2, Limit 5: pos 2 matches (2), then 4 + 2 > 5 ends the loop,
    // giving 2.
    while (pos < Limit && pos + Len <= Limit) {
        bool same = true;
        for (int j = 0; j < Len; ++j)
            if (Values[static_cast<size_t>(pos + j)] != Group[static_cast<size_t>(j)]) {
                same = false;
                break;
            }
        if (!same)
            break;
        pos += Len;
        ++result;
    }
    return result;
}

void FixAlpha200(uint32_t* pixels, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        // Only an alpha of exactly 200 becomes transparent; every other value, 0 included, becomes
        // fully opaque.
        uint32_t a = pixels[i] >> 24;
        pixels[i] = (pixels[i] & 0x00FFFFFFu) | (a == 200 ? 0u : 0xFF000000u);
    }
}

void FixAlpha200(QImage& Bitmap)
{
    if (Bitmap.isNull())
        return;
    // A non-32-bit image is converted to ARGB32 first, so each scan line holds one uint32_t per
    // pixel; a 32-bit image is processed in its own format.
    if (Bitmap.depth() != 32)
        Bitmap = Bitmap.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < Bitmap.height(); ++y)
        FixAlpha200(reinterpret_cast<uint32_t*>(Bitmap.scanLine(y)), static_cast<size_t>(Bitmap.width()));
}

bool Bitmap32ToDib(imaging::TBitmap32& Source, imaging::TDibImage& Target)
{
    // Flipping Source before the copy puts its rows into the DIB's bottom-up order, so a single
    // block copy of all rows is enough.
    Source.FlipVert();
    if (!imaging::NewDib32(&Target, Source.Width(), Source.Height()))
        return false;
    size_t bytes = size_t(Source.Width()) * size_t(Source.Height()) * 4;
    // The copy is skipped for an empty picture or a DIB buffer smaller than the pixel data, yet
    // true is still returned.
    if (bytes > 0 && Target.Bits && Target.BitsSize >= bytes)
        std::memcpy(Target.Bits, Source.Bits(), bytes);
    return true;
}

bool DibToBitmap32(const imaging::TDibImage& Source, imaging::TBitmap32& Target)
{
    if (!Source.HasImage() || Source.GetBitCount() != 32)
        return false;
    int32_t w = Source.GetWidth(), h = Source.GetHeight();
    // A failing SetSize returns before any pixel is written.
    if (!Target.SetSize(w, h))
        return false;
    // Row by row from the top, which gives the picture upright whichever way
    // the source is stored.
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(Target.ScanLine(y), Source.ScanLine(y), size_t(w) * 4);
    return true;
}

void FixAlpha200(imaging::TBitmap32& Bitmap)
{
    // Treats the pixels from row 0 onward as one run of Width × Height values.
    if (!Bitmap.Empty())
        FixAlpha200(Bitmap.ScanLine(0), size_t(Bitmap.Width()) * size_t(Bitmap.Height()));
}

void LoadDibResource(const std::string& Name, imaging::TDibImage& Target)
{
    std::string_view bytes;
    if (!resources::FindResource("RCDATA", Name, bytes))
        throw std::runtime_error("Resource " + Name + " not found");
    if (!Target.LoadFromMemory(bytes.data(), bytes.size()))
        throw std::runtime_error("Resource " + Name + " is not a bitmap");
}

void LoadImageResource(const std::string& Name, QImage& Target)
{
    std::string_view bytes;
    if (!resources::FindResource("Image", Name, bytes))
        throw std::runtime_error("Resource " + Name + " not found");
    // Decoding into a local image means Target changes only after a successful read.
    QImage img;
    if (!img.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())))
        throw std::runtime_error("Resource " + Name + " cannot be read");
    Target = img;
}

void DrawImageListCentered(QPainter& Canvas, const QRect& Rect, const std::vector<QPixmap>& List, int Index)
{
    if (Index < 0 || Index >= static_cast<int>(List.size()))
        return;
    // The picture size is fixed at 30 × 25 and the offset uses integer division: a Rect 41 wide
    // puts x 5 pixels in. A Rect narrower than the picture gives a negative offset, and the
    // picture overhangs it.
    int x = Rect.left() + (Rect.width() - 30) / 2;
    int y = Rect.top() + (Rect.height() - 25) / 2;
    Canvas.drawPixmap(x, y, List[static_cast<size_t>(Index)]);
}

void MakeColorDragCursor(uint32_t Color)
{
    std::string_view maskBytes, pictureBytes;
    if (!resources::FindResource("BITMAP", "DRAG1MASK", maskBytes) ||
        !resources::FindResource("BITMAP", "DRAG1", pictureBytes))
        throw std::runtime_error("Resource DRAG1 not found");
    QImage mask, picture;
    // A bitmap that fails to decode yields a null image, and the loops below then run zero times
    // over it.
    mask.loadFromData(reinterpret_cast<const uchar*>(maskBytes.data()), static_cast<int>(maskBytes.size()));
    picture.loadFromData(reinterpret_cast<const uchar*>(pictureBytes.data()), static_cast<int>(pictureBytes.size()));
    // RGB32 holds pixels as 0xFFRRGGBB, so the low 24 bits compare directly against the colour
    // constants.
    mask = mask.convertToFormat(QImage::Format_RGB32);
    picture = picture.convertToFormat(QImage::Format_RGB32);
    // $00BBGGRR to an RGB value.
    QRgb colour = qRgb(int(Color & 0xFF), int((Color >> 8) & 0xFF), int((Color >> 16) & 0xFF));
    for (int y = 0; y < picture.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            QRgb p = row[x] & 0x00FFFFFFu;
            // Any other pixel keeps its colour; the alpha of every pixel is set to opaque by the
            // ARGB32 conversion below.
            if (p == 0x00FF00u)
                row[x] = qRgb(255, 255, 255);
            else if (p == 0x0000FFu)
                row[x] = colour;
            else if (p == 0xFFFFFFu)
                row[x] = qRgb(0, 0, 0);
        }
    }
    // The mask follows the classic cursor rule: white mask pixels are
    // transparent, black ones show the colour picture.
    QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    // Only the area the picture and the mask share is masked; picture pixels outside the mask stay
    // opaque.
    for (int y = 0; y < argb.height() && y < mask.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(argb.scanLine(y));
        const QRgb* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < argb.width() && x < mask.width(); ++x)
            if ((m[x] & 0x00FFFFFFu) == 0x00FFFFFFu)
                row[x] = 0;
    }
    resources::SetScreenCursor(999, QCursor(QPixmap::fromImage(argb), 18, 18));
}

} // namespace data

void TDM::CombineOpaquePixel(uint32_t Source, uint32_t& Target, uint32_t /*Master*/)
{
    // Source counts as opaque when its top byte is non-zero, i.e. when it is above 0xFFFFFF;
    // otherwise Target is left as it is. Master is not used.
    if (Source > 0xFFFFFFu)
        Target = Source;
}
