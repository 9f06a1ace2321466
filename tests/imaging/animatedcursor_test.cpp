// Animated cursors: the reader against a file written independently by
// tools/make_cursors.py (tests/imaging/data/anicursor/sample.ani, frames of
// every kind with known pixels), malformed files, the program's nine cursors
// in the screen cursor table, and the animation through the override cursor.

#include "imaging/AnimatedCursor.h"
#include "platform/Dialogs.h"
#include "resources/Cursors.h"
#include "resources/Resources.h"
#include "yarn/MainF.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>

using namespace imaging;

namespace {

// Reads the fixture afresh on every call, so each case can spoil its own copy.
std::vector<uint8_t> Sample()
{
    return testsupport::ReadFile(testsupport::DataPath("imaging/data/anicursor/sample.ani"));
}

TAniCursor Read(const std::vector<uint8_t>& b) { return ReadAnimatedCursor(b.data(), b.size()); }

// A linear scan for a four-byte chunk id from offset from. When the id is missing, it records a
// non-fatal failure and returns 0, so the test still goes on.
size_t Find(const std::vector<uint8_t>& b, const char* id, size_t from = 0)
{
    for (size_t i = from; i + 4 <= b.size(); ++i)
        if (std::memcmp(b.data() + i, id, 4) == 0)
            return i;
    ADD_FAILURE() << "no " << id;
    return 0;
}

uint32_t Get32(const std::vector<uint8_t>& b, size_t at)
{
    // Little-endian: bytes 01 02 03 04 give 0x04030201. The top byte is widened to uint32_t first,
    // since shifting a promoted int left by 24 could overflow.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

// The inverse of Get32: writes v little-endian, lowest byte first.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

QRgb Px(const TAniFrame& f, int x, int y) { return f.Image.pixel(x, y); }

} // namespace

TEST(AnimatedCursorReader, SampleFramesStepsAndPixels)
{
    // 7 is the rate the header sets for steps that name none; each step here carries its own rate.
    const TAniCursor ani = Read(Sample());
    EXPECT_EQ(ani.DefaultJiffies, 7u);

    // The sequence and its rates, in order.
    const std::vector<int> seq = {0, 1, 2, 1, 3, 4, 5};
    const std::vector<uint32_t> rates = {5, 10, 15, 20, 25, 30, 35};
    ASSERT_EQ(ani.Steps.size(), seq.size());
    for (size_t i = 0; i < seq.size(); ++i) {
        EXPECT_EQ(ani.Steps[i].Frame, seq[i]) << i;
        EXPECT_EQ(ani.Steps[i].Jiffies, rates[i]) << i;
    }

    ASSERT_EQ(ani.Frames.size(), 6u);
    const struct {
        int w, h, hx, hy;
    } geometry[] = {{32, 32, 3, 5}, {16, 16, 7, 8}, {24, 24, 23, 1}, {32, 32, 16, 16}, {8, 8, 2, 2}, {16, 16, 8, 8}};
    for (size_t i = 0; i < 6; ++i) {
        const auto& f = ani.Frames[i];
        EXPECT_EQ(f.Image.format(), QImage::Format_ARGB32) << i;
        EXPECT_EQ(f.Image.size(), QSize(geometry[i].w, geometry[i].h)) << i;
        EXPECT_EQ(f.HotSpot, QPoint(geometry[i].hx, geometry[i].hy)) << i;
    }

    // Pixels of each kind of frame, as the script wrote them.
    const auto& f = ani.Frames;
    const struct {
        int frame, x, y;
        QRgb expected;
    } pixels[] = {
        // 32-bit with alpha: (x*8, y*8, 128, 255-y); columns 0..3 transparent.
        {0, 10, 3, qRgba(80, 24, 128, 252)},
        {0, 31, 31, qRgba(248, 248, 128, 224)},
        {0, 3, 7, qRgba(0, 0, 0, 0)},
        // 8-bit: colour (x+y)%4 of black, red, green, blue; left half masked.
        {1, 8, 0, qRgba(0, 0, 0, 255)},
        {1, 9, 0, qRgba(255, 0, 0, 255)},
        {1, 9, 1, qRgba(0, 255, 0, 255)},
        {1, 15, 0, qRgba(0, 0, 255, 255)},
        {1, 7, 5, qRgba(0, 0, 0, 0)},
        // PNG: (255, x*10, y*10, 200 on even columns).
        {2, 0, 0, qRgba(255, 0, 0, 200)},
        {2, 5, 7, qRgba(255, 50, 70, 255)},
        {2, 22, 23, qRgba(255, 220, 230, 200)},
        // 1-bit, the 32 x 32 of two images: 4 x 4 checker, last row masked.
        {3, 0, 0, qRgba(0, 0, 0, 255)},
        {3, 4, 0, qRgba(255, 255, 255, 255)},
        {3, 4, 4, qRgba(0, 0, 0, 255)},
        {3, 31, 30, qRgba(0, 0, 0, 255)},
        {3, 5, 31, qRgba(0, 0, 0, 0)},
        // 32-bit without alpha: the AND mask (the diagonal) is the transparency.
        {4, 1, 0, qRgba(10, 20, 30, 255)},
        {4, 3, 3, qRgba(0, 0, 0, 0)},
        // 4-bit icon: grey i*17 by column.
        {5, 0, 9, qRgba(0, 0, 0, 255)},
        {5, 1, 9, qRgba(17, 17, 17, 255)},
        {5, 15, 2, qRgba(255, 255, 255, 255)},
    };
    for (const auto& p : pixels)
        EXPECT_EQ(Px(f[size_t(p.frame)], p.x, p.y), p.expected)
            << "frame " << p.frame << " at " << p.x << "," << p.y;
}

TEST(AnimatedCursorReader, MalformedFilesAreRefused)
{
    const std::vector<uint8_t> good = Sample();
    // +8 skips a chunk's id and size, so anih and seq point at their data. The fields changed
    // below are named by each case.
    const size_t anih = Find(good, "anih") + 8;
    const size_t seq = Find(good, "seq ") + 8;
    const size_t fram = Find(good, "fram");
    const size_t icon = fram + 4;          // the first "icon" chunk
    const size_t cur = icon + 8;           // its .cur file
    // The bitmap header is found by adding the image offset read from the .cur directory entry to
    // the start of the .cur data.
    const size_t bmp = cur + Get32(good, cur + 6 + 12); // its bitmap header

    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
        const char* message; // part of the error
    } cases[] = {
        {"not RIFF", [](auto& b) { b[0] = 'X'; }, "no RIFF"},
        {"RIFF size past the end", [](auto& b) { Put32(b, 4, uint32_t(b.size())); }, "truncated"},
        {"absurd frame count", [&](auto& b) { Put32(b, anih + 4, 0x7FFFFFFF); }, "frames"},
        {"no frames", [&](auto& b) { Put32(b, anih + 4, 0); }, "no frames"},
        {"more frames than the list holds", [&](auto& b) { Put32(b, anih + 4, 7); }, "holds 6 frames"},
        {"absurd step count", [&](auto& b) { Put32(b, anih + 8, 0xFFFFFFFF); }, "steps"},
        {"steps past the sequence", [&](auto& b) { Put32(b, anih + 8, 200); }, "\"seq \""},
        {"raw frames", [&](auto& b) { Put32(b, anih + 32, 2); }, "raw bitmaps"},
        {"step shows a missing frame", [&](auto& b) { Put32(b, seq + 8, 6); }, "shows frame 6"},
        {"icon chunk longer than its list", [&](auto& b) { Put32(b, icon + 4, 0x10000000); }, "longer"},
        {"directory count past the chunk", [&](auto& b) { b[cur + 4] = 0xFF; b[cur + 5] = 0xFF; }, "directory"},
        {"image offset past the chunk", [&](auto& b) { Put32(b, cur + 6 + 12, 0xFFFFFFF0); }, "outside"},
        {"image too wide", [&](auto& b) { Put32(b, bmp + 4, 100000); }, "a side"},
        {"negative height", [&](auto& b) { Put32(b, bmp + 8, uint32_t(-64)); }, "a side"},
        {"compressed image", [&](auto& b) { Put32(b, bmp + 16, 1); }, "compressed"},
        {"odd bit count", [&](auto& b) { b[bmp + 14] = 7; }, "bits per pixel"},
        {"pixel rows past the chunk", [&](auto& b) { Put32(b, bmp + 4, 250); }, "truncated"},
    };
    // Each case spoils a fresh copy of one field. Reading must throw EAnimatedCursorError whose
    // message contains the given text; a read that succeeds is a failure.
    for (const auto& c : cases) {
        std::vector<uint8_t> b = good;
        c.spoil(b);
        try {
            Read(b);
            ADD_FAILURE() << c.what << ": read";
        } catch (const EAnimatedCursorError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }

    // Every truncation is refused (the RIFF size no longer fits).
    for (size_t n = 0; n < good.size(); n += 37)
        EXPECT_THROW(ReadAnimatedCursor(good.data(), n), EAnimatedCursorError) << n;
    // A null pointer with zero length is refused with the same exception.
    EXPECT_THROW(ReadAnimatedCursor(nullptr, 0), EAnimatedCursorError);
}

TEST(AnimatedCursorReader, ProgramCursorsLoadAndMissingOnesRaise)
{
    // Every cursor of the program reads; one without a sequence shows each
    // frame once at the header's rate.
    for (const char* name : {"MACOSXBUSY", "BGBUSY", "WORKINBG", "BUSY", "BUSYSWIRL", "SWIRL", "WORKINBGAQUA",
                             "MACNEW", "MACBUSYNEW"}) {
        std::string_view bytes;
        ASSERT_TRUE(resources::FindResource("ANICURSOR", name, bytes)) << name;
        const TAniCursor ani = ReadAnimatedCursor(bytes.data(), bytes.size());
        // Each of the nine named cursors reads with at least four frames of 32 x 32.
        EXPECT_GE(ani.Frames.size(), 4u) << name;
        for (const auto& f : ani.Frames)
            EXPECT_EQ(f.Image.size(), QSize(32, 32)) << name;
    }
    std::string_view bytes;
    ASSERT_TRUE(resources::FindResource("ANICURSOR", "MACOSXBUSY", bytes));
    const TAniCursor plain = ReadAnimatedCursor(bytes.data(), bytes.size());
    // MACOSXBUSY has no sequence, so step i shows frame i at the default rate.
    ASSERT_EQ(plain.Steps.size(), plain.Frames.size());
    for (size_t i = 0; i < plain.Steps.size(); ++i) {
        EXPECT_EQ(plain.Steps[i].Frame, int(i));
        EXPECT_EQ(plain.Steps[i].Jiffies, plain.DefaultJiffies);
    }

    try {
        // A missing name raises an error that quotes the name.
        LoadAnimatedCursor("COFFEE");
        ADD_FAILURE() << "loaded a cursor that is not there";
    } catch (const EAnimatedCursorError& e) {
        EXPECT_NE(std::string(e.what()).find("\"COFFEE\""), std::string::npos) << e.what();
    }
    // A zero rate still gives a nonzero interval of 17 ms. Six jiffies at sixty per second give
    // 100 ms.
    EXPECT_EQ(JiffiesToMilliseconds(0), 17);
    EXPECT_EQ(JiffiesToMilliseconds(6), 100);
}

namespace {
// Images from a pixmap and from the reader are put in one format before comparing.
QImage Premultiplied(const QImage& i) { return i.convertToFormat(QImage::Format_ARGB32_Premultiplied); }

QImage Shown()
{
    const QCursor* c = QGuiApplication::overrideCursor();
    // With no override cursor this returns a null QImage, so it differs from any real frame.
    return c ? Premultiplied(c->pixmap().toImage()) : QImage();
}
} // namespace

TEST(AnimatedCursorRegistry, InstalledNumbersShowTheirCursors)
{
    InstallAnimatedCursors();
    // Ten numbers are checked: eight positive ones and the negative -11 and -17.
    for (int id : {901, -11, 902, 903, 904, 905, 906, 907, 908, -17}) {
        ASSERT_TRUE(resources::HasScreenCursor(id)) << id;
        EXPECT_NE(resources::AnimatedScreenCursor(id), nullptr) << id;
    }
    // The database wait is the very cursor of 906.
    EXPECT_EQ(resources::AnimatedScreenCursor(906).get(), resources::AnimatedScreenCursor(-17).get());
    EXPECT_NE(resources::AnimatedScreenCursor(906).get(), resources::AnimatedScreenCursor(905).get());

    // The hourglass number shows "BGBUSY": its frames, hot spots and steps.
    std::string_view bytes;
    ASSERT_TRUE(resources::FindResource("ANICURSOR", "BGBUSY", bytes));
    const TAniCursor ani = ReadAnimatedCursor(bytes.data(), bytes.size());
    const auto hourglass = resources::AnimatedScreenCursor(-11);
    ASSERT_EQ(hourglass->Frames.size(), ani.Frames.size());
    ASSERT_EQ(hourglass->Steps.size(), ani.Steps.size());
    // The cursor installed for -11 must match each BGBUSY frame, both hot spot and pixels.
    for (size_t i = 0; i < ani.Frames.size(); ++i) {
        EXPECT_EQ(hourglass->Frames[i].hotSpot(), ani.Frames[i].HotSpot) << i;
        EXPECT_EQ(Premultiplied(hourglass->Frames[i].pixmap().toImage()), Premultiplied(ani.Frames[i].Image)) << i;
    }
    // The still cursor of the hourglass number is its first frame.
    EXPECT_EQ(Premultiplied(resources::ScreenCursor(-11).pixmap().toImage()), Premultiplied(ani.Frames[0].Image));
}

TEST(AnimatedCursorRegistry, TimerStepsFramesThroughTheOverrideCursor)
{
    InstallAnimatedCursors();
    // The animation is tested from a clean state with no override cursor.
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    const auto busy = resources::AnimatedScreenCursor(903);
    // Maps a step to the image of the frame it shows, through Steps.
    auto frameImage = [&](int step) { return Premultiplied(busy->Frames[size_t(busy->Steps[size_t(step)].Frame)].pixmap().toImage()); };

    resources::ShowScreenCursor(903);
    EXPECT_EQ(resources::ShownScreenCursor(), 903);
    EXPECT_EQ(resources::ShownCursorStep(), 0);
    EXPECT_EQ(Shown(), frameImage(0));
    ASSERT_NE(resources::ScreenCursorTimer(), nullptr);
    EXPECT_TRUE(resources::ScreenCursorTimer()->isActive());
    // The timer's interval is the step's own duration in milliseconds.
    EXPECT_EQ(resources::ScreenCursorTimer()->interval(), busy->Steps[0].Milliseconds);

    // One step by hand: the next frame is on screen.
    EXPECT_TRUE(resources::AdvanceScreenCursor());
    EXPECT_EQ(resources::ShownCursorStep(), 1);
    EXPECT_EQ(Shown(), frameImage(1));
    EXPECT_NE(Shown(), frameImage(0));

    // The timer steps on its own.
    QElapsedTimer clock;
    clock.start();
    // Waits up to 5 seconds, in 20 ms slices, for the timer's own step.
    while (resources::ShownCursorStep() == 1 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(resources::ShownCursorStep(), 2);
    EXPECT_EQ(Shown(), frameImage(2));

    // A message box's arrow above ours is left alone until it goes.
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    EXPECT_TRUE(resources::AdvanceScreenCursor());
    EXPECT_EQ(resources::ShownCursorStep(), 2);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    QGuiApplication::restoreOverrideCursor();
    // Once that override is gone, stepping resumes from step 2.
    EXPECT_TRUE(resources::AdvanceScreenCursor());
    EXPECT_EQ(resources::ShownCursorStep(), 3);

    // The sequence wraps around.
    for (size_t i = 3; i < busy->Steps.size(); ++i)
        resources::AdvanceScreenCursor();
    // Advancing through the remaining steps wraps back to step 0.
    EXPECT_EQ(resources::ShownCursorStep(), 0);

    // Another number replaces the animation; a plain cursor stops it.
    resources::ShowScreenCursor(901);
    EXPECT_EQ(resources::ShownCursorStep(), 0);
    EXPECT_EQ(Shown(), Premultiplied(resources::ScreenCursor(901).pixmap().toImage()));
    // A number with nothing installed falls back to the wait shape, with no step and the timer
    // stopped.
    resources::ShowScreenCursor(123456); // nothing installed: the fallback
    EXPECT_EQ(resources::ShownCursorStep(), -1);
    EXPECT_FALSE(resources::ScreenCursorTimer()->isActive());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);

    // Restoring ends it all and leaves no override cursor behind.
    resources::ShowScreenCursor(905);
    resources::RestoreScreenCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(resources::ShownCursorStep(), -1);
    EXPECT_FALSE(resources::ScreenCursorTimer()->isActive());

    // Restored behind our back: the animation stops by itself.
    resources::ShowScreenCursor(905);
    // The override is removed outside the registry, so the next advance finds it gone, stops the
    // timer and clears the shown number to 0.
    QGuiApplication::restoreOverrideCursor();
    EXPECT_FALSE(resources::AdvanceScreenCursor());
    EXPECT_EQ(resources::ShownScreenCursor(), 0);
    EXPECT_FALSE(resources::ScreenCursorTimer()->isActive());
    resources::RestoreScreenCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(AnimatedCursorRegistry, BusyCursorOfTheProgramAnimates)
{
    InstallAnimatedCursors();
    // The dialogs object lives on the stack and is unset again at the end, so no later test holds
    // a pointer to it.
    yarn::TQtDialogs dialogs;
    platform::SetDialogs(&dialogs);
    {
        // Nested busy cursors: the inner -17 starts at step 0, and when it ends the outer -11 is
        // shown again.
        platform::TBusyCursor busy; // the hourglass, -11
        EXPECT_EQ(resources::ShownScreenCursor(), -11);
        EXPECT_EQ(resources::ShownCursorStep(), 0);
        const QImage first = Shown();
        resources::AdvanceScreenCursor();
        EXPECT_NE(Shown(), first);
        {
            platform::TBusyCursor sql(-17);
            EXPECT_EQ(resources::ShownScreenCursor(), -17);
            EXPECT_EQ(resources::ShownCursorStep(), 0);
        }
        EXPECT_EQ(resources::ShownScreenCursor(), -11);
    }
    // Once the outer one ends, no override cursor remains and no step is shown.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(resources::ShownCursorStep(), -1);
    platform::SetDialogs(nullptr);
}
