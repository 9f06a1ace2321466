#pragma once
// Small system services: a snapshot of the machine's memory status (from
// /proc/meminfo), the system fonts through Qt, and the operating-system test
// that chooses the per-user folders.

#include <cstddef>
#include <cstdint>
#include <string>

class QFont;

namespace imaging {

// Size units of the getters: 0 bytes, 1 kilobytes, 2 megabytes, 3 gigabytes.
// A unit above 3 counts in gigabytes.
class TWindowsMemoryInfo {
public:
    int32_t FreePercent = 100;  // 100 minus the memory load
    int32_t MemoryLoad = 0;     // physical memory in use, percent
    int64_t TotalPhys = 0;
    int64_t AvailPhys = 0;
    int64_t TotalPageFile = 0;  // physical memory plus swap: what can be committed
    int64_t AvailPageFile = 0;
    int64_t TotalVirtual = 0;   // address space of the process
    int64_t AvailVirtual = 0;

    TWindowsMemoryInfo(); // takes a first snapshot
    // Takes a new snapshot. When the status cannot be read every size is 0,
    // MemoryLoad 0 and FreePercent 100.
    void Refresh();
    // The same from the text of a meminfo file and the process's VmSize in
    // bytes (for tests and for callers that already hold the text); false and
    // zeros when MemTotal is missing or 0.
    bool RefreshFrom(const std::string& MemInfoText, int64_t ProcessVmSize);

    int64_t GetAvailPhys(uint8_t Unit) const;
    int64_t GetAvailVirtual(uint8_t Unit) const;
    int64_t GetTotalPhys(uint8_t Unit) const;

    static int64_t UnitDivisor(uint8_t Unit);
};

// The one instance, created with a first snapshot when the program starts.
extern TWindowsMemoryInfo* WinMemoryInfo;

// Gives Font the system's default user-interface font.
void SetDefaultGuiFont(QFont& Font);
// Gives Font the font the desktop uses for item titles; the default
// user-interface font when there is none.
void SetIconTitleFont(QFont& Font);
// True: the system always runs with per-user application-data folders.
bool IsVistaOrLater();

// Asks the system to back a large, freshly allocated block with huge pages,
// so that its first touch costs one fault per 2 MB rather than per 4 KB (the
// band buffers of a simulation are filled right after they are made). Blocks
// under 4 MB and a refusal are left as they are.
void AdviseHugePages(void* Block, size_t Bytes);

} // namespace imaging
