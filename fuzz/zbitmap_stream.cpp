// Feeds arbitrary bytes to the mapped-bitmap loaders: streams in memory and
// disk mode, and files mapped read-only and for writing, as plain and as data
// bitmaps; whatever loads is then read, saved, ranged, turned and traced.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

#include <QDir>

#include "imaging/ZBitMap.h"
#include "imaging/ZDataBitmap.h"
#include "imaging/ZGems.h"
#include "platform/Stream.h"

using namespace imaging;

namespace {

const std::string& Folder()
{
    static const std::string folder = [] {
        std::string f = QDir::tempPath().toStdString() + "/vexo-fuzz-zbitmap-" + std::to_string(::getpid());
        QDir().mkpath(QString::fromStdString(f));
        return f;
    }();
    return folder;
}

// Only for time: the pixel walks, rotations and conversions below visit every
// pixel; loading itself is never limited here.
constexpr int64_t MaxWalkedPixels = int64_t(1) << 22;

void Exercise(TZBitmap& b)
{
    if (!b.HasImage())
        return;
    // Every pixel through the row table, when there are not too many.
    int64_t pixels = int64_t(b.Width()) * b.Height();
    if (pixels <= MaxWalkedPixels && b.BytesPerPixel() >= 0) {
        volatile uint32_t sum = 0;
        for (int32_t y = 0; y < b.Height(); ++y)
            for (int32_t x = 0; x < b.Width() && (b.BytesPerPixel() > 0 ? x * int64_t(b.BytesPerPixel()) < std::abs(b.RowStride()) : true); ++x)
                sum = sum + b.GetPixel(x, y)[0];
    }
    (void)b.GetPalette();
    platform::TMemoryStream out;
    b.SaveToStream(out);
    if (pixels <= MaxWalkedPixels)
        (void)b.ToQImage();

    if (auto* d = dynamic_cast<TZDataBitMap*>(&b)) {
        d->UpdateMinMax();
        TPoint2DArray outlines;
        TraceMaskOutlines(d, TPoint{0, 0}, outlines);
        if (pixels <= MaxWalkedPixels) {
            TZDataBitMap* turned = nullptr;
            RotateDataBitmap90(true, d, turned, mmMemory, "");
            delete turned;
        }
        if (d->DataWidth() > 2 && d->DataHeight() > 2) {
            d->SelectSubRect(TRect{1, 1, d->DataWidth() - 1, d->DataHeight() - 1});
            d->ComputeMinMax();
            std::unique_ptr<TZBitmap> copy(d->CopyTo(mmMemory, "", nullptr, nullptr, true));
            d->IsSubRect(true);
        }
    }
}

template <typename T>
void Try(const uint8_t* data, size_t size, int how, const std::string& file)
{
    T b;
    try {
        switch (how) {
        case 0: {
            platform::TReadOnlyMemoryStream s(data, int64_t(size));
            b.LoadFromStream(s, mmMemory);
            break;
        }
        case 1: {
            platform::TReadOnlyMemoryStream s(data, int64_t(size));
            b.LoadFromStream(s, mmDisk);
            break;
        }
        case 2: b.MapExisting(mmDisk, file, true); break;
        case 3: b.MapExisting(mmDisk, file, false); break;
        }
    } catch (const std::exception&) {
        return;
    }
    Exercise(b);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Each input takes one of eight ways in (chosen by its length, so that
    // the mapping work per input stays small): stream in memory or disk
    // mode, file mapped read-only or for writing; plain or data bitmap.
    PixTempFolder = Folder();
    const int how = int(size % 4);
    const bool asData = (size / 4) % 2 == 1;
    std::string file;
    if (how >= 2) {
        file = Folder() + "/input.bmp";
        FILE* f = std::fopen(file.c_str(), "wb");
        if (!f)
            return 0;
        if (size > 0)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    if (asData)
        Try<TZDataBitMap>(data, size, how, file);
    else
        Try<TZBitmap>(data, size, how, file);
    if (!file.empty())
        std::remove(file.c_str());
    return 0;
}
