// Colour-library list files (".clr").

#include "TestSupport.h"

#include "colour/CMProfile.h"
#include "colour/ColorLib.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace colour;

namespace {

// Each colour gets distinct values for i = 0, 1, 2: L 20, 50, 80; A 0, -5.25, -10.5; B 7.5, 8.5,
// 9.5. The third name has a non-ASCII letter.
TColorLibList ThreeColours()
{
    TColorLibList l;
    const char* names[] = {"Rouge", "Bleu nuit", "Écru"};
    for (int i = 0; i < 3; ++i) {
        auto c = std::make_unique<TColorLib>();
        c->Name = names[i];
        c->L = 20 + 30 * i;
        c->A = -5.25L * i;
        c->B = 7.5L + i;
        c->Illuminant = 2;
        c->Observer = 10;
        l.push_back(std::move(c));
    }
    return l;
}

// Names come out in list order, so comparing two of these vectors checks both the names and their
// order.
std::vector<std::string> Names(const TColorLibList& l)
{
    std::vector<std::string> n;
    for (const auto& c : l)
        n.push_back(c->Name);
    return n;
}

} // namespace

TEST(ClrList, SaveAndLoad)
{
    testsupport::TempDir dir;
    const std::string file = dir.File("lib.clr");
    const TColorLibList saved = ThreeColours();
    SaveColorLibList(saved, file);

    // The header holds byte 0 = record version 4, byte 1 = reserved 0, then the colour count as an
    // Int32. The memcpy reads it in host byte order.
    const auto bytes = testsupport::ReadFile(file);
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(bytes[0], 4);
    EXPECT_EQ(bytes[1], 0);
    int32_t n;
    memcpy(&n, &bytes[2], 4);
    EXPECT_EQ(n, 3);

    TColorLibList loaded;
    // A stale entry sits in the list before loading, so the name comparison below shows that a
    // load replaces the list rather than appending to it.
    loaded.push_back(std::make_unique<TColorLib>());
    ASSERT_TRUE(LoadColorLibList(loaded, file));
    ASSERT_EQ(Names(loaded), Names(saved));
    for (size_t i = 0; i < saved.size(); ++i) {
        EXPECT_EQ(loaded[i]->L, saved[i]->L);
        EXPECT_EQ(loaded[i]->A, saved[i]->A);
        EXPECT_EQ(loaded[i]->B, saved[i]->B);
        EXPECT_EQ(loaded[i]->Observer, 10);
    }

    // Saving again replaces the file whole.
    TColorLibList one;
    one.push_back(std::make_unique<TColorLib>());
    SaveColorLibList(one, file);
    // The one-colour file loads as exactly one entry, so the three earlier records are gone from
    // both the file and the list.
    ASSERT_TRUE(LoadColorLibList(loaded, file));
    EXPECT_EQ(loaded.size(), 1u);
}

TEST(ClrList, OlderRecordVersions)
{
    // Version 1: short name (length byte and 20 bytes), L*, a*, b* as Int32.
    platform::TMemoryStream m;
    // The header reads version 1, reserved byte 0, count 1.
    m.WriteU8(1);
    m.WriteU8(0);
    m.WriteI32(1);
    // The length byte 3 and "Old" are zero-padded to the fixed 21-byte name field.
    uint8_t name[21] = {3, 'O', 'l', 'd'};
    m.WriteBuffer(name, 21);
    m.WriteI32(50);
    m.WriteI32(-3);
    m.WriteI32(7);
    m.SetPosition(0);
    TColorLibList l;
    ASSERT_TRUE(LoadColorLibListFromStream(l, m));
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0]->Name, "Old");
    EXPECT_EQ(l[0]->L, 50);
    EXPECT_EQ(l[0]->A, -3);
    EXPECT_EQ(l[0]->B, 7);
}

TEST(ClrList, RefusalsKeepTheLoadedLibrary)
{
    testsupport::TempDir dir;
    const std::string file = dir.File("lib.clr");
    SaveColorLibList(ThreeColours(), file);
    const auto good = testsupport::ReadFile(file);

    TColorLibList lib;
    lib.push_back(std::make_unique<TColorLib>());
    lib[0]->Name = "kept";
    // After every failed load, the list must still hold only the "kept" entry.
    auto expectKept = [&] { ASSERT_EQ(Names(lib), std::vector<std::string>{"kept"}); };

    // A missing file returns false instead of raising.
    EXPECT_FALSE(LoadColorLibList(lib, dir.File("missing.clr")));
    expectKept();

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool raises;
    };
    // Copies the good file and overwrites its bytes from offset at with v.
    auto patched = [&](size_t at, std::vector<uint8_t> v) {
        auto b = good;
        std::copy(v.begin(), v.end(), b.begin() + long(at));
        return b;
    };
    // A bad version or reserved byte gives false. A cut record, a count that is too large or
    // negative, and an empty file raise EReadError.
    const Case cases[] = {
        {"version 5", patched(0, {5}), false},
        {"reserved byte", patched(1, {1}), false},
        {"cut in a record", std::vector<uint8_t>(good.begin(), good.end() - 3), true},
        {"count beyond the file", patched(2, {0xFF, 0xFF, 0xFF, 0x7F}), true},
        {"negative count", patched(2, {0xFF, 0xFF, 0xFF, 0xFF}), true},
        {"empty file", {}, true},
    };
    for (const auto& c : cases) {
        testsupport::WriteFile(file, c.bytes);
        if (c.raises)
            EXPECT_THROW(LoadColorLibList(lib, file), platform::EReadError) << c.what;
        else
            EXPECT_FALSE(LoadColorLibList(lib, file)) << c.what;
        expectKept();
    }
}

TEST(ClrList, EmptyRecordsOfVersionZeroStopAtTheLibraryLimit)
{
    // Records of version 0 read no bytes: beyond the byte per record the size
    // check asks, only the library limit bounds them (8 MiB made 8 million).
    auto file = [](int32_t n) {
        platform::TMemoryStream m;
        m.WriteU8(0);
        m.WriteU8(0);
        m.WriteI32(n);
        // The pad is one zero byte per record, capped at 8 MiB. For INT32_MAX the file still holds
        // only 8 Mi bytes, so the size check alone cannot refuse it.
        const std::vector<uint8_t> pad(size_t(std::min(n, 8 * 1024 * 1024)), 0);
        m.WriteBuffer(pad.data(), int64_t(pad.size()));
        m.SetPosition(0);
        return m;
    };
    TColorLibList lib;
    auto atLimit = file(MaxColorLibColors);
    ASSERT_TRUE(LoadColorLibListFromStream(lib, atLimit));
    EXPECT_EQ(lib.size(), size_t(MaxColorLibColors));
    lib.clear();
    // Counts above the limit raise, and the cleared list stays empty.
    for (int32_t n : {MaxColorLibColors + 1, 8 * 1024 * 1024, INT32_MAX}) {
        auto above = file(n);
        EXPECT_THROW(LoadColorLibListFromStream(lib, above), platform::EReadError) << n;
        EXPECT_TRUE(lib.empty());
    }
}
