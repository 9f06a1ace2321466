/*
 * Builds one process-wide memory snapshot from the /proc text files, supplies Qt's system fonts,
 * and asks the kernel for huge pages on large blocks. Refresh reads the process's VmSize from
 * /proc/self/status and the whole of /proc/meminfo, then hands both to RefreshFrom, which resets
 * every field before it derives the physical, commit and address-space figures. The getters divide
 * the stored byte counts by UnitDivisor. The instance is built, with its first snapshot, during
 * static initialisation, and WinMemoryInfo points at it.
 */
#include "imaging/UWinMemory.h"

#include <sys/mman.h>

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

#include <fstream>
#include <sstream>
#include <sys/resource.h>

namespace imaging {

namespace {

// Value of "Key:   1234 kB" in a /proc style text, in bytes; -1 when absent.
int64_t Field(const std::string& text, const std::string& key)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // A line matches only when the key is followed directly by a colon, so the key "MemFree"
        // skips a line that starts "MemFreeX:". Example: key MemTotal and line "MemTotal:  8000
        // kB" give 8000 * 1024 = 8192000.
        if (line.compare(0, key.size(), key) != 0 || line.size() <= key.size() || line[key.size()] != ':')
            continue;
        std::istringstream v(line.substr(key.size() + 1));
        int64_t n = -1;
        std::string unit;
        // A missing or negative number ends the search with -1 and no later line is tried. A
        // number with no unit after it is returned unscaled.
        if (!(v >> n) || n < 0)
            return -1;
        v >> unit;
        if (unit == "kB")
            n *= 1024;
        return n;
    }
    return -1;
}

std::string ReadText(const char* path)
{
    std::ifstream f(path);
    std::stringstream s;
    // An unreadable path leaves the stream empty, so the text is empty and every Field lookup on
    // it gives -1.
    s << f.rdbuf();
    return s.str();
}

TWindowsMemoryInfo TheInstance;

} // namespace

TWindowsMemoryInfo* WinMemoryInfo = &TheInstance;

TWindowsMemoryInfo::TWindowsMemoryInfo() { Refresh(); }

void TWindowsMemoryInfo::Refresh()
{
    int64_t vm = Field(ReadText("/proc/self/status"), "VmSize");
    // A missing VmSize counts as 0, which makes AvailVirtual the whole address space.
    RefreshFrom(ReadText("/proc/meminfo"), vm < 0 ? 0 : vm);
}

bool TWindowsMemoryInfo::RefreshFrom(const std::string& text, int64_t vmSize)
{
    // Reset before any parsing so that a false return leaves exactly these defaults.
    FreePercent = 100;
    MemoryLoad = 0;
    TotalPhys = AvailPhys = TotalPageFile = AvailPageFile = TotalVirtual = AvailVirtual = 0;

    int64_t total = Field(text, "MemTotal");
    if (total <= 0)
        return false;
    int64_t avail = Field(text, "MemAvailable");
    if (avail < 0) { // kernels before 3.14
        int64_t f = Field(text, "MemFree"), b = Field(text, "Buffers"), c = Field(text, "Cached");
        // Absent (-1) parts count as 0.
        avail = (f > 0 ? f : 0) + (b > 0 ? b : 0) + (c > 0 ? c : 0);
    }
    if (avail > total)
        avail = total;
    int64_t swapTotal = Field(text, "SwapTotal");
    int64_t swapFree = Field(text, "SwapFree");

    TotalPhys = total;
    AvailPhys = avail;
    // Absent swap (-1) adds nothing, so without swap the commit totals equal the physical ones.
    TotalPageFile = total + (swapTotal > 0 ? swapTotal : 0);
    AvailPageFile = avail + (swapFree > 0 ? swapFree : 0);
    rlimit lim{};
    int64_t space = int64_t(1) << 47; // user address space of a 64-bit process
    // Only a finite soft limit below 2^47 bytes replaces the default.
    if (getrlimit(RLIMIT_AS, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY && int64_t(lim.rlim_cur) < space)
        space = int64_t(lim.rlim_cur);
    TotalVirtual = space;
    AvailVirtual = vmSize < space ? space - vmSize : 0;
    // Integer percent, truncated: total 8000 kB and available 3000 kB give 5000 * 100 / 8000 = 62,
    // so FreePercent is 38. total is known to be above 0 here.
    MemoryLoad = static_cast<int32_t>((total - avail) * 100 / total);
    FreePercent = 100 - MemoryLoad;
    return true;
}

int64_t TWindowsMemoryInfo::UnitDivisor(uint8_t Unit)
{
    // Each step is a factor of 1024, and any Unit above 2 means gigabytes. The getters truncate,
    // so 1.5 GB read in unit 3 gives 1.
    switch (Unit) {
    case 0: return 1;
    case 1: return 1024;
    case 2: return 1048576;
    default: return 1073741824;
    }
}

int64_t TWindowsMemoryInfo::GetAvailPhys(uint8_t Unit) const { return AvailPhys / UnitDivisor(Unit); }
int64_t TWindowsMemoryInfo::GetAvailVirtual(uint8_t Unit) const { return AvailVirtual / UnitDivisor(Unit); }
int64_t TWindowsMemoryInfo::GetTotalPhys(uint8_t Unit) const { return TotalPhys / UnitDivisor(Unit); }

void SetDefaultGuiFont(QFont& Font)
{
    if (qGuiApp == nullptr) { // no platform to ask yet
        Font = QFont();
        return;
    }
    Font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

void SetIconTitleFont(QFont& Font)
{
    // The application font follows the desktop's settings once the GUI runs.
    if (qGuiApp != nullptr)
        Font = QGuiApplication::font();
    else
        SetDefaultGuiFont(Font);
}

bool IsVistaOrLater()
{
    return true;
}

void AdviseHugePages(void* Block, size_t Bytes)
{
    // The advised range is the block shrunk inward to whole 2 MB boundaries. Example: a 6 MB block
    // at 0x100000 gives from 0x200000 and to 0x600000, so 4 MB is advised.
    constexpr uintptr_t huge = uintptr_t(2) << 20;
    if (Block == nullptr || Bytes < 2 * huge)
        return;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(Block) + huge - 1) & ~(huge - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(Block) + Bytes) & ~(huge - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

} // namespace imaging
