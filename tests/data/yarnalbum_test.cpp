// The thumbnail cache "yarn.album": round trip, staleness, and damaged files
// dropped whole.

#include "data/YarnAlbum.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {
QImage Picture(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba(x * 5, y * 7, 99, 255 - x));
    return img;
}
} // namespace

TEST(YarnAlbum, SavedThumbnailsComeBackForTheSameFileOnly)
{
    testsupport::TempDir dir;
    yarn::TYarnAlbum a;
    a.Put("/y/a.fil", 100, 5000, Picture(32, 32));
    a.Put("/y/b.fil", 7, 1, Picture(123, 60)); // scaled to fit 32 x 32
    EXPECT_TRUE(a.Modified());
    ASSERT_TRUE(a.Save(dir.File("yarn.album")));
    EXPECT_FALSE(a.Modified());

    yarn::TYarnAlbum b;
    ASSERT_TRUE(b.Load(dir.File("yarn.album")));
    ASSERT_EQ(b.Count(), 2u);
    const QImage* p = b.Find("/y/a.fil", 100, 5000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*p, Picture(32, 32));
    const QImage* q = b.Find("/y/b.fil", 7, 1);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->width(), 32);
    EXPECT_LE(q->height(), 16);
    // Another size or time: stale, made again.
    EXPECT_EQ(b.Find("/y/a.fil", 101, 5000), nullptr);
    EXPECT_EQ(b.Find("/y/a.fil", 100, 5001), nullptr);
    EXPECT_EQ(b.Find("/y/c.fil", 100, 5000), nullptr);
}

TEST(YarnAlbum, DamagedCachesAreDroppedWhole)
{
    yarn::TYarnAlbum a;
    a.Put("/y/a.fil", 100, 5000, Picture(32, 32));
    a.Put("/y/b.fil", 100, 5000, Picture(8, 8));
    const auto good = a.ToBytes();

    auto with = [&](size_t at, uint8_t v) {
        auto b = good;
        b[at] = v;
        return b;
    };
    // Offsets: word 0..7, version 8, count 9..12, first path length 13..14,
    // path 15..22, size, time, then width at 39 and height at 40.
    const std::vector<std::vector<uint8_t>> damaged = {
        {},
        with(1, 'W'),
        with(8, 2),                                   // unknown version
        with(12, 0x7F),                               // count beyond the bytes
        with(14, 0xFF),                               // path longer than the file
        with(39, 0),                                  // width 0
        with(40, 33),                                 // height above 32
        with(good.size() - 3, uint8_t(good[good.size() - 3] ^ 0x55)), // broken deflate
        std::vector<uint8_t>(good.begin(), good.end() - 1),           // cut
        [&] { auto b = good; b.push_back(0); return b; }(),           // trailing bytes
    };
    for (size_t i = 0; i < damaged.size(); ++i) {
        yarn::TYarnAlbum b;
        b.Put("/keep", 1, 1, Picture(2, 2));
        EXPECT_FALSE(b.LoadFromBytes(damaged[i].data(), damaged[i].size())) << i;
        EXPECT_EQ(b.Count(), 0u) << i;
    }
    yarn::TYarnAlbum b;
    EXPECT_TRUE(b.LoadFromBytes(good.data(), good.size()));
    EXPECT_EQ(b.Count(), 2u);
    EXPECT_FALSE(b.Load("/nonexistent/yarn.album"));
}
