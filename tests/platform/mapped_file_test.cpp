// Read-only mapped ranges of a file.
#include "TestSupport.h"
#include "platform/MappedFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

using namespace platform;

namespace {

// A file of Size bytes whose byte i is i * 7 + 1 (mod 256); opened read-only.
int MakeFile(const testsupport::TempDir& dir, size_t Size)
{
    std::vector<uint8_t> bytes(Size);
    for (size_t i = 0; i < Size; ++i)
        bytes[i] = uint8_t(i * 7 + 1);
    testsupport::WriteFile(dir.File("f.bin"), bytes);
    return ::open(dir.File("f.bin").c_str(), O_RDONLY);
}

} // namespace

// A range anywhere in the file shows the file's bytes; the padding after a
// range that ends with the file reads as zero, also when the file ends on a
// page boundary; ranges outside the file are refused.
TEST(MappedFile, RangesShowTheFileAndPaddingPastItsEndIsZero)
{
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    for (const size_t size : {page * 3, page * 3 + 5}) {
        testsupport::TempDir dir;
        const int fd = MakeFile(dir, size);
        ASSERT_GE(fd, 0);
        struct Case {
            int64_t offset;
            size_t length;
        } cases[] = {{0, size}, {1, size - 1}, {int64_t(page) + 3, size - page - 3}, {17, 100}};
        for (const auto& c : cases) {
            TMappedFileRange m;
            ASSERT_TRUE(m.Map(fd, c.offset, c.length, 4)) << size << " " << c.offset;
            ASSERT_EQ(m.Size(), c.length);
            for (size_t i = 0; i < c.length; i += 97)
                ASSERT_EQ(m.Data()[i], uint8_t((size_t(c.offset) + i) * 7 + 1));
            EXPECT_EQ(m.Data()[c.length - 1], uint8_t((size_t(c.offset) + c.length - 1) * 7 + 1));
            const bool atEnd = size_t(c.offset) + c.length == size;
            for (size_t k = 0; k < 4; ++k)
                EXPECT_EQ(m.Data()[c.length + k],
                          atEnd ? 0 : uint8_t((size_t(c.offset) + c.length + k) * 7 + 1));
        }
        TMappedFileRange m;
        EXPECT_FALSE(m.Map(fd, 1, size, 0)); // one byte too many
        EXPECT_FALSE(m.Map(fd, int64_t(size) + 1, 1, 0));
        EXPECT_FALSE(m.Map(fd, -1, 1, 0));
        EXPECT_FALSE(m.Map(fd, 0, 0, 0));
        EXPECT_FALSE(m.Map(-1, 0, 1, 0));
        EXPECT_TRUE(m.Empty());
        // The view outlives the descriptor.
        ASSERT_TRUE(m.Map(fd, 0, size, 0));
        ::close(fd);
        EXPECT_EQ(m.Data()[size - 1], uint8_t((size - 1) * 7 + 1));
        m.Unmap();
        EXPECT_TRUE(m.Empty());
        EXPECT_EQ(m.Data(), nullptr);
    }
}
