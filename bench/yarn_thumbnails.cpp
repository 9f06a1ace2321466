// Yarn-browser thumbnails: files per second for 1,000 yarn files through the
// small yarn loader on one worker and on ThreadCount workers, and from a warm
// "yarn.album", beside Qt's image reader with a 32 x 32 scaled size reading the
// same 1,000 previews saved as BMP files.
#include "data/Settings.h"
#include "data/YarnAlbum.h"
#include "data/YarnThumbnails.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

// Each benchmark walks exactly this many files per iteration: OnWorkers hands out indices
// 0..FileCount-1, and the item count is iterations times FileCount.
constexpr int FileCount = 1000;

// Encodes a side x side RGB888 image as BMP bytes in memory. The pattern depends on seed, so each
// index gets its own pixels, and every channel is masked into 0..255, so any seed is valid.
std::vector<uint8_t> Bmp(int side, int seed)
{
    QImage img(side, side, QImage::Format_RGB888);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            img.setPixel(x, y, qRgb((x * 7 + seed) & 255, (y * 13 + seed) & 255, seed & 255));
    QByteArray a;
    QBuffer b(&a);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "BMP");
    return {a.begin(), a.end()};
}

// The stream is a temporary, so it is flushed and closed before the caller writes the next file.
void Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Builds the test set once. For each index it writes a yarn file, a BMP holding the same small
// preview, and an album entry. QTemporaryDir removes all of them when the object is destroyed.
struct TFolder {
    QTemporaryDir dir;
    std::vector<std::string> yarns, bmps;
    std::string album;
    TFolder()
    {
        const std::string root = dir.path().toStdString();
        QDir().mkpath(QString::fromStdString(root + "/bmp"));
        yarn::TYarnAlbum a;
        for (int i = 0; i < FileCount; ++i) {
            // Each file gets two previews, 32 and 123 pixels square, both seeded by the index.
            // Only the small one is also saved as a BMP for the reader benchmarks.
            const auto small = Bmp(32, i), large = Bmp(123, i);
            // A 24-byte zeroed prefix that begins with a length byte of 13 and the 13-character
            // signature; fixed bytes and then the small and large previews follow it.
            std::vector<uint8_t> f(24, 0);
            f[0] = 13;
            std::memcpy(f.data() + 1, "FILFILEFORMAT", 13);
            f.insert(f.end(), {21, 1, 0, 0, 0, 0, 50, 128, 128});
            f.insert(f.end(), small.begin(), small.end());
            f.insert(f.end(), large.begin(), large.end());
            f.resize(f.size() + 4096, 0); // the rest of a yarn file
            yarns.push_back(root + "/y" + std::to_string(i) + ".fil");
            Write(yarns.back(), f);
            bmps.push_back(root + "/bmp/y" + std::to_string(i) + ".bmp");
            Write(bmps.back(), small);
            QImage img;
            // The album stores exactly the image the loader yields. Put is keyed by path, full
            // file size and index, the same three values BM_YarnAlbumWarm looks up.
            yarn::LoadYarnThumbnail(yarns.back(), true, img);
            a.Put(yarns.back(), int64_t(f.size()), i, img);
        }
        album = root + "/yarn.album";
        a.Save(album);
    }
};

// The first call builds the folder, and every benchmark makes that call before its timed loop, so
// building is never timed; the folder lives until the program exits.
TFolder& Folder()
{
    static TFolder f;
    return f;
}

// Uses ThreadCount when it is positive, otherwise hardware_concurrency. That function may report
// 0, hence the floor of 1.
int Workers()
{
    return data::ThreadCount > 0 ? data::ThreadCount : int(std::max(1u, std::thread::hardware_concurrency()));
}

// Calls each(i) exactly once for every i below FileCount, spread over n threads, and joins them
// all before returning; with n = 0 nothing runs. fetch_add hands out indices as threads ask, so a
// faster thread takes more files.
template <class F> void OnWorkers(int n, F each)
{
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < n; ++t)
        pool.emplace_back([&] {
            // Every fetch_add returns a distinct index, and a thread stops at the first one at or
            // past FileCount, so the counter ends at FileCount + n.
            for (int i; (i = next.fetch_add(1)) < FileCount;)
                each(i);
        });
    for (auto& t : pool)
        t.join();
}

void Yarn(benchmark::State& state, int workers)
{
    auto& f = Folder();
    // The loader's message hook becomes a no-op, so showing messages adds nothing to the timed
    // loop.
    yarn::ShowThumbnailMessage = [](const std::string&) {};
    for (auto _ : state)
        OnWorkers(workers, [&](int i) {
            QImage img;
            yarn::LoadYarnThumbnail(f.yarns[size_t(i)], true, img);
            // Keeps the decoded pixels observable, so the load cannot be optimised away.
            benchmark::DoNotOptimize(img.constBits());
        });
    // Items are files, so the reported rate is files per second.
    state.SetItemsProcessed(state.iterations() * FileCount);
    state.counters["workers"] = workers;
}

void BM_YarnThumbnailSmall_OneWorker(benchmark::State& state) { Yarn(state, 1); }
void BM_YarnThumbnailSmall_ThreadCount(benchmark::State& state) { Yarn(state, Workers()); }

void BM_YarnAlbumWarm(benchmark::State& state)
{
    auto& f = Folder();
    for (auto _ : state) {
        // A new album each pass, so every iteration times loading the album file plus the 1,000
        // lookups.
        yarn::TYarnAlbum a;
        a.Load(f.album);
        int found = 0;
        for (int i = 0; i < FileCount; ++i) {
            std::error_code ec;
            // The error_code form does not throw for a missing file; the size is then the error
            // value and the lookup misses.
            const auto size = std::filesystem::file_size(f.yarns[size_t(i)], ec);
            found += a.Find(f.yarns[size_t(i)], int64_t(size), i) != nullptr;
        }
        // Any miss marks the run as failed, because the timing would no longer measure hits only.
        if (found != FileCount)
            state.SkipWithError("cache missed");
    }
    state.SetItemsProcessed(state.iterations() * FileCount);
}

void Reader(benchmark::State& state, int workers)
{
    auto& f = Folder();
    for (auto _ : state)
        OnWorkers(workers, [&](int i) {
            // The baseline path: Qt decodes each saved BMP with a requested 32 x 32 size, which is
            // already the stored size.
            QImageReader r(QString::fromStdString(f.bmps[size_t(i)]));
            r.setScaledSize(QSize(32, 32));
            QImage img = r.read();
            benchmark::DoNotOptimize(img.constBits());
        });
    state.SetItemsProcessed(state.iterations() * FileCount);
    state.counters["workers"] = workers;
}

void BM_QImageReaderBmp32_OneWorker(benchmark::State& state) { Reader(state, 1); }
void BM_QImageReaderBmp32_ThreadCount(benchmark::State& state) { Reader(state, Workers()); }

} // namespace

// Real time is used because the work runs on worker threads, whose CPU time the calling thread's
// clock would not count.
BENCHMARK(BM_YarnThumbnailSmall_OneWorker)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_YarnThumbnailSmall_ThreadCount)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_YarnAlbumWarm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QImageReaderBmp32_OneWorker)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QImageReaderBmp32_ThreadCount)->Unit(benchmark::kMillisecond)->UseRealTime();
