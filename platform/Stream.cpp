/*
 * Implements the stream family over a growable vector, borrowed memory, a file descriptor and a
 * temporary file renamed into place. The base class builds sized reads and writes, little-endian
 * helpers, Size and copying on the virtual Read, Write, Seek and SetSize, so each subclass
 * supplies only those. TAtomicFileStream forwards to a TFileStream it owns on its temporary file
 * until Commit renames it. ReadWholeFile and WriteWholeFileAtomic wrap these and turn stream
 * exceptions into false.
 */
#include "platform/Stream.h"

#include "platform/TempFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int64_t TStream::Size()
{
    // Finds the size by seeking to the end and back, so a subclass without its own Size moves its
    // position twice before it is restored.
    int64_t pos = Seek(0, TSeekOrigin::soCurrent);
    int64_t end = Seek(0, TSeekOrigin::soEnd);
    Seek(pos, TSeekOrigin::soBeginning);
    return end;
}

int64_t TStream::Remaining()
{
    // The position may lie past the end after a Seek: size 10 at position 14 gives 0, not -4.
    int64_t r = Size() - Position();
    return r < 0 ? 0 : r;
}

void TStream::ReadBuffer(void* buffer, int64_t count)
{
    if (count < 0)
        throw EReadError();
    // A zero count never calls Read. A short read raises even though the bytes already read have
    // advanced the position.
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError();
}

void TStream::WriteBuffer(const void* buffer, int64_t count)
{
    if (count < 0)
        throw EWriteError();
    if (count != 0 && Write(buffer, count) != count)
        throw EWriteError();
}

int64_t TStream::CopyFrom(TStream& source, int64_t count)
{
    // Count 0 rewinds the source and takes its whole size, which is also what is returned.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    // The buffer is capped at 1 MiB, so 3 MiB are copied in three rounds; a short read or write
    // throws midway.
    std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(count, 1 << 20)));
    int64_t left = count;
    while (left > 0) {
        int64_t n = std::min<int64_t>(left, static_cast<int64_t>(buf.size()));
        source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        left -= n;
    }
    return count;
}

uint8_t TStream::ReadU8() { uint8_t v; ReadBuffer(&v, 1); return v; }
uint16_t TStream::ReadU16()
{
    uint8_t b[2];
    ReadBuffer(b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
uint32_t TStream::ReadU32()
{
    uint8_t b[4];
    ReadBuffer(b, 4);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}
int64_t TStream::ReadI64()
{
    // The low word comes first: bytes 01 00 00 00 02 00 00 00 give 0x0000000200000001.
    uint64_t lo = ReadU32();
    uint64_t hi = ReadU32();
    return static_cast<int64_t>(lo | (hi << 32));
}
float TStream::ReadF32() { uint32_t u = ReadU32(); float f; std::memcpy(&f, &u, 4); return f; }
// The bits are copied unchanged, with no numeric conversion.
double TStream::ReadF64() { uint64_t u = static_cast<uint64_t>(ReadI64()); double d; std::memcpy(&d, &u, 8); return d; }
void TStream::WriteU16(uint16_t v) { uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)}; WriteBuffer(b, 2); }
void TStream::WriteU32(uint32_t v)
{
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    WriteBuffer(b, 4);
}
void TStream::WriteI64(int64_t v)
{
    WriteU32(static_cast<uint32_t>(static_cast<uint64_t>(v)));
    WriteU32(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
}
void TStream::WriteF32(float v) { uint32_t u; std::memcpy(&u, &v, 4); WriteU32(u); }
void TStream::WriteF64(double v) { uint64_t u; std::memcpy(&u, &v, 8); WriteI64(static_cast<int64_t>(u)); }

// ---- TMemoryStream

int64_t TMemoryStream::Read(void* buffer, int64_t count)
{
    // At or past the end this returns 0 rather than raising.
    if (count <= 0 || pos_ >= Size())
        return 0;
    int64_t n = std::min<int64_t>(count, Size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    // Writing past the end grows the vector and zero-fills the gap: writing 2 bytes at position 10
    // of a 4-byte stream gives size 12, with bytes 4 to 9 zero.
    if (pos_ + count > Size())
        data_.resize(static_cast<size_t>(pos_ + count));
    std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
    pos_ += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? pos_ : Size();
    int64_t p = base + offset;
    // Negative targets clamp to 0. Positions past the end are kept, and only the next Read or
    // Write acts on them.
    pos_ = p < 0 ? 0 : p;
    return pos_;
}

void TMemoryStream::SetSize(int64_t newSize)
{
    if (newSize < 0)
        newSize = 0;
    data_.resize(static_cast<size_t>(newSize));
    // Keeps the position within the shrunk data.
    if (pos_ > newSize)
        pos_ = newSize;
}

void TMemoryStream::LoadFromFile(const std::string& fileName)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(fileName, bytes))
        throw EFOpenError("Cannot open file \"" + fileName + "\"");
    // Replaces the contents and rewinds.
    data_ = std::move(bytes);
    pos_ = 0;
}

void TMemoryStream::SaveToFile(const std::string& fileName)
{
    // Goes through a temporary file and rename, so a failed save leaves any earlier file as it
    // was.
    if (!WriteWholeFileAtomic(fileName, data_.data(), data_.size()))
        throw EFCreateError("Cannot create file \"" + fileName + "\"");
}

// ---- TReadOnlyMemoryStream

int64_t TReadOnlyMemoryStream::Read(void* buffer, int64_t count)
{
    if (count <= 0 || pos_ >= size_)
        return 0;
    int64_t n = std::min<int64_t>(count, size_ - pos_);
    std::memcpy(buffer, data_ + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
}

int64_t TReadOnlyMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? pos_ : size_;
    int64_t p = base + offset;
    pos_ = p < 0 ? 0 : p;
    return pos_;
}

// ---- TFileStream

TFileStream::TFileStream(const std::string& fileName, uint32_t mode) : fileName_(fileName)
{
    int flags;
    // fmCreate is matched on the whole high byte. It opens read-write and truncates an existing
    // file to zero.
    if ((mode & 0xFF00) == fmCreate) {
        flags = O_RDWR | O_CREAT | O_TRUNC;
    } else {
        // Only the low two bits choose the access; the value 3 falls to read-only.
        switch (mode & 0x3) {
        case fmOpenWrite: flags = O_WRONLY; break;
        case fmOpenReadWrite: flags = O_RDWR; break;
        default: flags = O_RDONLY; break;
        }
    }
    // The 0644 mode applies only when the file is created, and the umask reduces it further.
    fd_ = ::open(fileName.c_str(), flags | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        if ((mode & 0xFF00) == fmCreate)
            throw EFCreateError("Cannot create file \"" + fileName + "\". " + std::strerror(errno));
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
    }
    struct stat st {};
    // A directory opens read-only without error, so it is rejected here.
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw EFOpenError("Cannot open file \"" + fileName + "\". Is a directory");
    }
}

TFileStream::~TFileStream()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int64_t TFileStream::Read(void* buffer, int64_t count)
{
    int64_t done = 0;
    auto* p = static_cast<uint8_t*>(buffer);
    while (done < count) {
        // Reads in chunks of at most 1 GiB and continues after partial reads, retrying on EINTR.
        // The end of the file or an error stops the loop, and the bytes read so far are returned.
        ssize_t n = ::read(fd_, p + done, static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count)
{
    int64_t done = 0;
    auto* p = static_cast<const uint8_t*>(buffer);
    while (done < count) {
        ssize_t n = ::write(fd_, p + done, static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
    // When the seek fails, the position stays where it was and that position is returned.
    if (r < 0)
        r = ::lseek(fd_, 0, SEEK_CUR);
    return static_cast<int64_t>(r);
}

void TFileStream::SetSize(int64_t newSize)
{
    if (::ftruncate(fd_, static_cast<off_t>(newSize)) != 0)
        throw EWriteError("Cannot set the size of \"" + fileName_ + "\"");
    // ftruncate does not move the file offset, so a position past the new end is pulled back.
    if (Position() > newSize)
        Seek(newSize, TSeekOrigin::soBeginning);
}

// ---- TAtomicFileStream

TAtomicFileStream::TAtomicFileStream(const std::string& fileName) : target_(fileName)
{
    std::string dir = ".";
    auto slash = fileName.find_last_of('/');
    std::string base = fileName;
    if (slash != std::string::npos) {
        // "/x" gives folder "/" and base "x"; "a/b" gives "a" and "b"; a name without "/" uses
        // ".". The temporary file ".b.<GUID>.tmp" sits in the target's own folder, so the rename
        // stays within one file system.
        dir = fileName.substr(0, slash == 0 ? 1 : slash);
        base = fileName.substr(slash + 1);
    }
    int fd = CreateExclusiveTempFile(dir, "." + base + ".", ".tmp", tempName_);
    if (fd < 0)
        throw EFCreateError("Cannot create file \"" + fileName + "\". " + std::strerror(errno));
    ::close(fd);
    // The exclusively created, empty file is reopened by name for reading and writing, without
    // truncation.
    file_ = new TFileStream(tempName_, fmOpenReadWrite);
}

TAtomicFileStream::~TAtomicFileStream()
{
    delete file_;
    // Without a Commit that reached the rename, the temporary file is removed and the target is
    // untouched.
    if (!committed_)
        ::unlink(tempName_.c_str());
}

void TAtomicFileStream::Commit()
{
    // A second Commit does nothing.
    if (committed_)
        return;
    int fd = file_->Handle();
    // The data is flushed before the rename, so the target name never points at unflushed content.
    if (::fsync(fd) != 0)
        throw EWriteError("Cannot write file \"" + target_ + "\"");
    // Keep the permissions of a file we replace.
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0) {
        ::fchmod(fd, st.st_mode & 07777);
    } else {
        // A new file gets the permissions any new file of the user gets.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    // Closes the temporary file before renaming it.
    delete file_;
    file_ = nullptr;
    // rename replaces the target in one step. On failure the temporary file is removed here and
    // committed_ is set, so the destructor does not try again.
    if (::rename(tempName_.c_str(), target_.c_str()) != 0) {
        ::unlink(tempName_.c_str());
        committed_ = true;
        throw EWriteError("Cannot write file \"" + target_ + "\". " + std::strerror(errno));
    }
    committed_ = true;
}

bool ReadWholeFile(const std::string& fileName, std::vector<uint8_t>& out)
{
    try {
        TFileStream f(fileName, fmOpenRead);
        int64_t size = f.Size();
        // A failed lseek reports -1.
        if (size < 0)
            return false;
        out.resize(static_cast<size_t>(size));
        // A short read raises EReadError, which the handler below turns into false, with out
        // already resized.
        f.ReadBuffer(out.data(), size);
        return true;
    } catch (const EStreamError&) {
        return false;
    }
}

bool WriteWholeFileAtomic(const std::string& fileName, const void* data, size_t size)
{
    try {
        // If the write or Commit throws, the destructor removes the temporary file.
        TAtomicFileStream f(fileName);
        f.WriteBuffer(data, static_cast<int64_t>(size));
        f.Commit();
        return true;
    } catch (const EStreamError&) {
        return false;
    }
}

} // namespace platform
