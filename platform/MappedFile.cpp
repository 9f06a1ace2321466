// TMappedFileRange: see MappedFile.h.

#include "platform/MappedFile.h"

#include <algorithm>
#include <limits>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool TMappedFileRange::Map(int Fd, int64_t Offset, size_t Length, size_t Padding)
{
    Unmap();
    struct stat st {};
    if (Fd < 0 || Offset < 0 || Length == 0 || ::fstat(Fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int64_t fileSize = st.st_size;
    if (Offset > fileSize || int64_t(Length) > fileSize - Offset)
        return false;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize <= 0)
        return false;
    const auto page = static_cast<uint64_t>(pageSize);
    const uint64_t start = uint64_t(Offset) / page * page; // mmap offsets are whole pages
    const uint64_t lead = uint64_t(Offset) - start;
    if (Length > std::numeric_limits<size_t>::max() - Padding - lead - page)
        return false;
    const uint64_t span = lead + Length + Padding;
    const size_t areaSize = size_t((span + page - 1) / page * page);

    // Zero pages for the whole span first, then the file laid over the part
    // of it the file covers: the padding past the end of the file reads as
    // zero instead of faulting.
    void* area = ::mmap(nullptr, areaSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        return false;
    const uint64_t fileSpan = uint64_t(fileSize) - start;
    const size_t fileBytes = size_t(std::min<uint64_t>((fileSpan + page - 1) / page * page, areaSize));
    void* view = ::mmap(area, fileBytes, PROT_READ, MAP_PRIVATE | MAP_FIXED, Fd, off_t(start));
    if (view == MAP_FAILED) {
        ::munmap(area, areaSize);
        return false;
    }
    area_ = area;
    areaSize_ = areaSize;
    data_ = static_cast<const uint8_t*>(area) + lead;
    length_ = Length;
    return true;
}

void TMappedFileRange::Unmap()
{
    if (area_)
        ::munmap(area_, areaSize_);
    area_ = nullptr;
    areaSize_ = 0;
    data_ = nullptr;
    length_ = 0;
}

} // namespace platform
