// Feeds arbitrary bytes to the animated-cursor reader, as a whole file and as
// a single cursor image; whatever reads must be consistent.

#include "imaging/AnimatedCursor.h"

#include <cstdlib>

using namespace imaging;

namespace {
void CheckFrame(const TAniFrame& f)
{
    const QImage& img = f.Image;
    if (img.isNull() || img.format() != QImage::Format_ARGB32 || img.width() < 1 ||
        img.height() < 1 || img.width() > kMaxCursorSide || img.height() > kMaxCursorSide ||
        !img.rect().contains(f.HotSpot))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        TAniCursor ani = ReadAnimatedCursor(data, size);
        if (ani.Frames.empty() || ani.Frames.size() > size_t(kMaxAniFrames) || ani.Steps.empty() ||
            ani.Steps.size() > size_t(kMaxAniSteps))
            std::abort();
        for (const auto& f : ani.Frames)
            CheckFrame(f);
        for (const auto& s : ani.Steps)
            if (s.Frame < 0 || size_t(s.Frame) >= ani.Frames.size() || JiffiesToMilliseconds(s.Jiffies) < 1)
                std::abort();
    } catch (const EAnimatedCursorError&) {
    }
    try {
        CheckFrame(ReadCursorImage(data, size));
    } catch (const EAnimatedCursorError&) {
    }
    return 0;
}
