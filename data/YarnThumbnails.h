#pragma once
// Thumbnails of yarn files (".fil") and fabric files (".kvf") for the yarn
// browser. Both files carry two previews as complete BMP files: a small one
// (32 x 32) and a large one (123 x 123). The loaders read only the header and
// those previews, so they are cheap and may run on any thread: they touch
// nothing but their own file and the picture they fill.

#include <QImage>

#include <cstdint>
#include <functional>
#include <string>

namespace yarn {

// Pictures above this many pixels are refused as previews.
constexpr int64_t MaxThumbnailPixels = int64_t(1) << 24;
// Requested sizes below this side take the small preview.
constexpr int SmallThumbnailLimit = 41;

// Small: the first preview; when the file is not a yarn file, a blank 32 x 32
// picture. A file that cannot be read shows "Cannot display <file>" (on the
// GUI thread) and returns false with Bitmap as far as it got (empty when the
// read failed before the preview).
// Large: the second preview; blank 123 x 123 when the file is not a yarn file;
// a file that cannot be read raises (no message).
// True when the file's own preview was read. Bitmap is 24 bits per pixel.
bool LoadYarnThumbnail(const std::string& FileName, bool Small, QImage& Bitmap);

// The same for a fabric file: small is the preview right behind the header,
// large the one after it. Large gives a blank picture for a missing file as
// well; nothing shows a message, errors raise.
bool LoadWeaveThumbnail(const std::string& FileName, bool Small, QImage& Bitmap);

// Shows the small yarn loader's message. The default queues
// platform::ShowMessage to the GUI thread (or shows it at once when there is no
// application object).
extern std::function<void(const std::string& Text)> ShowThumbnailMessage;

} // namespace yarn
