#pragma once
// Animated busy cursors: a reader of Windows animated-cursor files (RIFF form
// "ACON": an "anih" header, optional "rate" and "seq " chunks, and a "LIST"
// of type "fram" whose "icon" chunks are .cur/.ico files), the loader of the
// program's own cursors (resource type "ANICURSOR") and the start-up step that
// installs them in the screen cursor table.
//
// The reader treats its input as hostile: every length is checked, frame and
// step counts and image sizes are bounded, and a malformed file raises
// EAnimatedCursorError with a plain message.

#include "resources/Cursors.h"

#include <QImage>
#include <QPoint>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace imaging {

class EAnimatedCursorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Limits of the reader.
constexpr int kMaxAniFrames = 256;
constexpr int kMaxAniSteps = 4096;
constexpr int kMaxCursorSide = 256;

struct TAniFrame {
    QImage Image;   // Format_ARGB32 (not premultiplied)
    QPoint HotSpot; // inside the image
};

struct TAniStep {
    int Frame;        // index into Frames
    uint32_t Jiffies; // display time in 1/60 s, as stored
};

struct TAniCursor {
    std::vector<TAniFrame> Frames;
    std::vector<TAniStep> Steps;   // the order of display, from the sequence
    uint32_t DefaultJiffies = 0;   // the header's display rate
};

// Reads an animated-cursor file from memory.
TAniCursor ReadAnimatedCursor(const void* data, size_t size);
// Reads one .cur or .ico file (the image nearest the 32 x 32 cursor size).
// An icon has no hot spot of its own: its centre is taken.
TAniFrame ReadCursorImage(const void* data, size_t size);

// Step time in milliseconds for a display time in jiffies (at least one
// jiffy, at most ten minutes).
int JiffiesToMilliseconds(uint32_t jiffies);

// The cursor, ready for the screen cursor table (needs the GUI application).
std::shared_ptr<const resources::TAnimatedCursor> MakeAnimatedCursor(const TAniCursor& ani);

// Loads the "ANICURSOR" resource Name of the program straight from memory.
// A missing resource or a malformed file raises EAnimatedCursorError.
std::shared_ptr<const resources::TAnimatedCursor> LoadAnimatedCursor(std::string_view Name);

// Loads the nine busy cursors and installs them under their numbers (901,
// -11 the hourglass, 902 to 908; -17, the database wait, shows 906's cursor).
// Called once at start-up, before the main window exists; raises
// EAnimatedCursorError when a cursor cannot be loaded.
void InstallAnimatedCursors();

} // namespace imaging
