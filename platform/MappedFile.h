#pragma once
// A read-only view of a range of a file, mapped into memory (POSIX mmap,
// private and read-only): the pages are read from the file, or shared with the
// system's file cache, only when they are first touched. Reading a large table
// this way costs nothing up front.
//
// The view may be followed by a few bytes of padding that read as zero even
// where the range ends at the end of the file, so that a reader may fetch its
// last entry with a wider load.
//
// The file must not be shortened while it is mapped (the system would stop
// the program on a read of the lost pages); the files mapped here are the
// program's own tables, which it never writes.

#include <cstddef>
#include <cstdint>

namespace platform {

class TMappedFileRange {
public:
    TMappedFileRange() = default;
    ~TMappedFileRange() { Unmap(); }
    TMappedFileRange(const TMappedFileRange&) = delete;
    TMappedFileRange& operator=(const TMappedFileRange&) = delete;

    // Maps Length bytes of the open file Fd from Offset, followed by Padding
    // readable bytes (zero past the end of the file). False, with nothing
    // mapped, when the range is not inside the file or the system refuses.
    bool Map(int Fd, int64_t Offset, size_t Length, size_t Padding = 0);
    void Unmap();

    const uint8_t* Data() const { return data_; }
    size_t Size() const { return length_; }
    bool Empty() const { return data_ == nullptr; }

private:
    void* area_ = nullptr;
    size_t areaSize_ = 0;
    const uint8_t* data_ = nullptr;
    size_t length_ = 0;
};

} // namespace platform
