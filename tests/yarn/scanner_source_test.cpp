// The scanner source: frames of a stand-in SANE library assembled into a
// 24-bit picture (RGB, grey at each depth, three passes), the refusal of
// broken frames before anything is allocated, cancel, and the messages
// without a library or a device. Then the picture correction and the
// wizards' picture-file reader.
#include "platform/Dialogs.h"
#include "resources/Messages.h"
#include "yarn/ImageCorrectionDialog.h"
#include "yarn/ScannerSource.h"
#include "yarn/WizardPicture.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

using namespace yarn;

namespace {

// ---- a stand-in SANE library ----------------------------------------------------------------
struct TFake {
    // Each frame's parameters sit in Frames, and its bytes sit in Data at the same index. Current
    // is -1 until the first start. The counters show how often the source opened, closed,
    // cancelled and read.
    std::vector<sane::Parameters> Frames;
    std::vector<std::vector<uint8_t>> Data;
    bool NoDevices = false;
    // Five bytes per read means the 11-byte lines of the first test arrive split across reads.
    size_t Chunk = 5;   // bytes per read, to cut lines apart
    int Current = -1;    // frame started
    size_t Pos = 0;
    int Cancels = 0, Opens = 0, Closes = 0;
    std::string ModeSet;
    int Reads = 0;
};
// The API lambdas capture nothing, so they reach the fake only through this pointer. SetUp points
// it at the fixture's fake.
TFake* F = nullptr;
// The list ends with null, as SANE string lists do.
const char* const ModeList[] = {"Lineart", "Gray", "Color", nullptr};
sane::Device Dev{"fake:0", "Vexo", "Stand-in", "flatbed scanner"};
// The list ends with null. The empty list holds only that null.
const sane::Device* DevList[] = {&Dev, nullptr};
const sane::Device* NoDevList[] = {nullptr};

// Option 0 is SANE's option count. control_option answers 2 for it, so the source looks at options
// 0 and 1 only.
sane::OptionDescriptor CountOpt()
{
    sane::OptionDescriptor d{};
    d.name = "";
    d.type = sane::TypeInt;
    d.size = 4;
    return d;
}
// A string option named "mode", limited to ModeList. The source reads the modes from this list and
// sets the chosen one.
sane::OptionDescriptor ModeOpt()
{
    sane::OptionDescriptor d{};
    d.name = "mode";
    d.type = sane::TypeString;
    d.size = 16;
    d.constraint_type = sane::ConstraintStringList;
    d.constraint.string_list = ModeList;
    return d;
}
const sane::OptionDescriptor Opt0 = CountOpt();
const sane::OptionDescriptor Opt1 = ModeOpt();

TSaneApi FakeApi()
{
    TSaneApi a;
    // The version is set and the call succeeds. exit does nothing.
    a.init = [](sane::Int* v, sane::AuthCallback) {
        *v = 1;
        return sane::StatusGood;
    };
    a.exit = [] {};
    a.get_devices = [](const sane::Device*** list, sane::Bool) {
        *list = F->NoDevices ? NoDevList : DevList;
        return sane::StatusGood;
    };
    // Only "fake:0" opens. Any other name fails, which the source reports as no device. The handle
    // is the fake itself.
    a.open = [](const char* name, sane::Handle* h) {
        if (std::strcmp(name, "fake:0") != 0)
            return sane::StatusInval;
        ++F->Opens;
        *h = F;
        return sane::StatusGood;
    };
    a.close = [](sane::Handle) { ++F->Closes; };
    a.get_option_descriptor = [](sane::Handle, sane::Int i) -> const sane::OptionDescriptor* {
        return i == 0 ? &Opt0 : i == 1 ? &Opt1 : nullptr;
    };
    a.control_option = [](sane::Handle, sane::Int i, sane::Int action, void* value, sane::Int*) {
        if (i == 0 && action == sane::ActionGetValue) {
            *static_cast<sane::Int*>(value) = 2;
            return sane::StatusGood;
        }
        if (i == 1 && action == sane::ActionSetValue) {
            F->ModeSet = static_cast<const char*>(value);
            return sane::StatusGood;
        }
        return sane::StatusInval;
    };
    // Returns the parameters of the frame last started.
    a.get_parameters = [](sane::Handle, sane::Parameters* p) {
        *p = F->Frames[size_t(F->Current)];
        return sane::StatusGood;
    };
    // Each start moves to the next frame. After the last one, start reports no documents.
    a.start = [](sane::Handle) {
        if (size_t(F->Current + 1) >= F->Frames.size())
            return sane::StatusNoDocs;
        ++F->Current;
        F->Pos = 0;
        return sane::StatusGood;
    };
    // Copies at most Chunk bytes, the caller's max, or what is left of the frame. When nothing is
    // left it reports end of file with a length of 0.
    a.read = [](sane::Handle, sane::Byte* data, sane::Int max, sane::Int* len) {
        ++F->Reads;
        const auto& d = F->Data[size_t(F->Current)];
        const size_t n = std::min({F->Chunk, size_t(max), d.size() - F->Pos});
        *len = sane::Int(n);
        if (n == 0)
            return sane::StatusEof;
        std::memcpy(data, d.data() + F->Pos, n);
        F->Pos += n;
        return sane::StatusGood;
    };
    a.cancel = [](sane::Handle) { ++F->Cancels; };
    a.strstatus = [](sane::Status) { return "stand-in status"; };
    return a;
}

// The fields go in SANE's order: format, last frame, bytes per line, pixels per line, lines,
// depth. Bytes per line rounds the bits up to whole bytes and adds padding. RGB 3 wide at depth 8
// with 2 bytes of padding gives 9 + 2 = 11. Grey 9 wide at depth 1 gives (9 + 7) / 8 = 2.
sane::Parameters Frame(int format, int width, int lines, int depth, bool last, int padding = 0)
{
    const int samples = width * (format == sane::FrameRgb ? 3 : 1);
    return sane::Parameters{format, last ? 1 : 0, (samples * depth + 7) / 8 + padding, width, lines, depth};
}

class ScannerSourceTest : public ::testing::Test {
protected:
    // English is set so that error texts can be compared with T(). The scripted dialogs collect
    // the messages.
    void SetUp() override
    {
        F = &fake;
        resources::SetActiveLanguage(resources::lgEnglish);
        platform::SetDialogs(&dialogs);
    }
    void TearDown() override
    {
        platform::SetDialogs(nullptr);
        resources::SetActiveLanguage(resources::lgFrench);
        F = nullptr;
    }
    // A new source is made for each scan. Its last error is kept for the failure messages.
    TScanStatus Scan(QImage& out, const std::string& mode = "")
    {
        TScannerSource src(FakeApi());
        const TScanStatus s = src.Acquire("fake:0", mode, out);
        error = src.LastError();
        return s;
    }
    TFake fake;
    platform::TScriptedDialogs dialogs;
    std::string error;
};

// The English text of a scanner message id, for matching inside error texts.
std::string T(const char* id) { return resources::MessageText("Scanner", id, resources::lgEnglish); }

} // namespace

TEST_F(ScannerSourceTest, RgbFrameBecomesTheSameColours)
{
    // Three pixels a line, two lines, a line padded by two bytes.
    fake.Frames = {Frame(sane::FrameRgb, 3, 2, 8, true, 2)};
    fake.Data = {{10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0}};
    QImage out;
    ASSERT_EQ(Scan(out, "Color"), TScanStatus::Ok) << error;
    EXPECT_EQ(fake.ModeSet, "Color");
    ASSERT_EQ(out.format(), QImage::Format_RGB888);
    ASSERT_EQ(out.size(), QSize(3, 2));
    EXPECT_EQ(out.pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(out.pixel(2, 0), qRgb(70, 80, 90));
    EXPECT_EQ(out.pixel(1, 1), qRgb(4, 5, 6));
    // The device is closed after its cancel, whatever the end.
    EXPECT_EQ(fake.Cancels, 1);
    EXPECT_EQ(fake.Closes, fake.Opens);
}

TEST_F(ScannerSourceTest, GreyFramesAtEachDepth)
{
    // The words are copied in host byte order. The picture keeps each sample's high byte.
    uint16_t w16[2] = {0x1234, 0xFF00};
    std::vector<uint8_t> d16(4);
    std::memcpy(d16.data(), w16, 4);
    struct Case {
        int depth, width;
        std::vector<uint8_t> bytes;
        std::vector<int> grey;
    } cases[] = {
        {8, 3, {0, 128, 255}, {0, 128, 255}},
        {16, 2, d16, {0x12, 0xFF}},
        // Nine pixels in two bytes; 1 is black, the first pixel in the high bit.
        {1, 9, {0b10100000, 0b10000000}, {0, 255, 0, 255, 255, 255, 255, 255, 0}},
    };
    for (const auto& c : cases) {
        fake = TFake();
        fake.Frames = {Frame(sane::FrameGray, c.width, 1, c.depth, true)};
        fake.Data = {c.bytes};
        QImage out;
        ASSERT_EQ(Scan(out), TScanStatus::Ok) << "depth " << c.depth << ": " << error;
        ASSERT_EQ(out.width(), c.width);
        for (int x = 0; x < c.width; ++x)
            EXPECT_EQ(out.pixel(x, 0), qRgb(c.grey[size_t(x)], c.grey[size_t(x)], c.grey[size_t(x)]))
                << "depth " << c.depth << " x " << x;
    }
}

TEST_F(ScannerSourceTest, ThreePassesFillTheirChannels)
{
    // Blue first: the passes may come in any order.
    fake.Frames = {Frame(sane::FrameBlue, 2, 2, 8, false), Frame(sane::FrameRed, 2, 2, 8, false),
                   Frame(sane::FrameGreen, 2, 2, 8, true)};
    // The red pass gives 10, 20, 30, 40, the green pass 100 to 130, and the blue pass 1 to 4. So
    // pixel (0,0) is (10, 100, 1).
    fake.Data = {{1, 2, 3, 4}, {10, 20, 30, 40}, {100, 110, 120, 130}};
    QImage out;
    ASSERT_EQ(Scan(out), TScanStatus::Ok) << error;
    EXPECT_EQ(out.pixel(0, 0), qRgb(10, 100, 1));
    EXPECT_EQ(out.pixel(1, 1), qRgb(40, 130, 4));
}

TEST_F(ScannerSourceTest, LinesNotAnnouncedGrowThePicture)
{
    // Lines = -1 means the height is unknown. Six bytes at 2 bytes per line make 3 rows.
    fake.Frames = {Frame(sane::FrameGray, 2, -1, 8, true)};
    fake.Data = {{1, 2, 3, 4, 5, 6}};
    QImage out;
    ASSERT_EQ(Scan(out), TScanStatus::Ok) << error;
    EXPECT_EQ(out.size(), QSize(2, 3));
    EXPECT_EQ(out.pixel(1, 2), qRgb(6, 6, 6));
}

TEST_F(ScannerSourceTest, BrokenFramesAreRefusedAndThePictureKept)
{
    // The raw parameters use the field order of Frame(). For example, "line shorter than its
    // pixels" gives 2 bytes per line for 5 RGB pixels, which need 15.
    struct Case {
        const char* what;
        std::vector<sane::Parameters> frames;
        std::vector<std::vector<uint8_t>> data;
        const char* reason;
    } cases[] = {
        {"unknown format", {{7, 1, 3, 3, 1, 8}}, {{1, 2, 3}}, "IDS_7"},
        {"depth 1 in colour", {{sane::FrameRgb, 1, 1, 8, 1, 1}}, {{1}}, "IDS_7"},
        {"depth 12", {{sane::FrameGray, 1, 2, 1, 1, 12}}, {{1, 2}}, "IDS_7"},
        {"line shorter than its pixels", {{sane::FrameRgb, 1, 5, 2, 1, 8}}, {{1, 2, 3, 4, 5}}, "IDS_8"},
        {"no pixels", {{sane::FrameGray, 1, 0, 0, 1, 8}}, {{}}, "IDS_8"},
        {"negative lines", {{sane::FrameGray, 1, 1, 1, -5, 8}}, {{1}}, "IDS_8"},
        // Refused from the parameters alone: no memory for 2^30 lines is asked.
        {"too large", {{sane::FrameGray, 1, 60000, 60000, 1 << 30, 8}}, {{}}, "IDS_9"},
        {"short data", {Frame(sane::FrameGray, 2, 3, 8, true)}, {{1, 2, 3, 4, 5}}, "IDS_10"},
        {"no data", {Frame(sane::FrameGray, 2, -1, 8, true)}, {{}}, "IDS_10"},
        {"more data", {Frame(sane::FrameGray, 2, 1, 8, true)}, {{1, 2, 3, 4}}, "IDS_11"},
        {"a pass twice",
         {Frame(sane::FrameRed, 1, 1, 8, false), Frame(sane::FrameRed, 1, 1, 8, true)},
         {{1}, {2}},
         "IDS_7"},
        {"passes of different widths",
         {Frame(sane::FrameRed, 1, 1, 8, false), Frame(sane::FrameGreen, 2, 1, 8, true)},
         {{1}, {2, 3}},
         "IDS_8"},
        {"two passes only", {Frame(sane::FrameRed, 1, 1, 8, false), Frame(sane::FrameGreen, 1, 1, 8, true)},
         {{1}, {2}},
         "IDS_10"},
    };
    for (const auto& c : cases) {
        fake = TFake();
        fake.Frames = c.frames;
        fake.Data = c.data;
        // The picture starts red and 4 x 4. Every refusal must leave it exactly as it was and
        // close each device it opened.
        QImage out(4, 4, QImage::Format_RGB888);
        out.fill(Qt::red);
        EXPECT_EQ(Scan(out), TScanStatus::Failed) << c.what;
        EXPECT_NE(error.find(T(c.reason)), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(out.size(), QSize(4, 4)) << c.what;
        EXPECT_EQ(out.pixel(0, 0), qRgb(255, 0, 0)) << c.what;
        EXPECT_EQ(fake.Closes, fake.Opens) << c.what;
    }
}

TEST_F(ScannerSourceTest, CancelStopsTheAcquisition)
{
    // A 100 x 100 grey frame is 10000 bytes, read 100 at a time. The progress total is that byte
    // count.
    fake.Frames = {Frame(sane::FrameGray, 100, 100, 8, true)};
    fake.Data = {std::vector<uint8_t>(10000, 7)};
    fake.Chunk = 100;
    TScannerSource src(FakeApi());
    QImage out;
    int calls = 0;
    EXPECT_EQ(src.Acquire("fake:0", "", out, [&](int64_t done, int64_t total) {
        EXPECT_EQ(total, 10000);
        // The callback answers false on its fifth call. The scan then stops after four reads,
        // leaves the picture null, and cancels and closes the device.
        return ++calls < 5;
    }),
              TScanStatus::Cancelled);
    EXPECT_TRUE(out.isNull());
    EXPECT_EQ(fake.Reads, 4);
    EXPECT_EQ(fake.Cancels, 1);
    EXPECT_EQ(fake.Closes, 1);
}

TEST_F(ScannerSourceTest, DevicesAndModesAreListed)
{
    TScannerSource src(FakeApi());
    const auto devices = src.Devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].Name, "fake:0");
    // The label is vendor and model, with the device name in parentheses. The modes come from the
    // mode option's list.
    EXPECT_EQ(devices[0].Label(), "Vexo Stand-in (fake:0)");
    EXPECT_EQ(src.Modes("fake:0"), (std::vector<std::string>{"Lineart", "Gray", "Color"}));
    EXPECT_EQ(fake.Closes, fake.Opens);
    QImage out;
    EXPECT_EQ(src.Acquire("nothing:1", "", out), TScanStatus::NoDevice);
    EXPECT_NE(src.LastError().find("nothing:1"), std::string::npos);
}

TEST_F(ScannerSourceTest, NoLibraryAndNoDeviceAreSaid)
{
    const std::string saved = TScannerSource::LibraryName;
    // LibraryName is shared by every source, so a path that cannot load gives the no-library case.
    // The old name is put back before the second part.
    TScannerSource::LibraryName = "/nonexistent/libsane.so.1";
    {
        TScannerSource src;
        EXPECT_TRUE(src.Devices().empty());
        EXPECT_EQ(src.LastError(), T("IDS_1"));
        QImage out;
        // ScanPicture shows the source's error as a message and returns false.
        EXPECT_FALSE(ScanPicture(nullptr, src, out));
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].text, T("IDS_1"));
        EXPECT_EQ(src.Acquire("x", "", out), TScanStatus::NoLibrary);
    }
    TScannerSource::LibraryName = saved;

    // The library loads but lists no devices. That gives a different message.
    fake.NoDevices = true;
    TScannerSource src(FakeApi());
    QImage out;
    EXPECT_FALSE(ScanPicture(nullptr, src, out));
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].text, T("IDS_2"));
}

TEST_F(ScannerSourceTest, TheCommandScansWhatWasChosen)
{
    fake.Frames = {Frame(sane::FrameGray, 2, 1, 8, true)};
    fake.Data = {{5, 6}};
    auto saved = ChooseScanDevice;
    // The chooser hook picks the last device and the Gray mode without showing any window.
    ChooseScanDevice = [](QWidget*, TScannerSource&, const std::vector<TScanDevice>& d, size_t& i,
                          std::string& mode) {
        i = d.size() - 1;
        mode = "Gray";
        return true;
    };
    TScannerSource src(FakeApi());
    QImage out;
    EXPECT_TRUE(ScanPicture(nullptr, src, out));
    EXPECT_EQ(fake.ModeSet, "Gray");
    EXPECT_EQ(out.size(), QSize(2, 1));
    EXPECT_TRUE(dialogs.messages.empty());
    // A broken frame is said, and a choice cancelled says nothing.
    fake = TFake();
    // The frame announces 2 lines but gives only 2 bytes, so the scan fails for short data.
    fake.Frames = {Frame(sane::FrameGray, 2, 2, 8, true)};
    fake.Data = {{5, 6}};
    EXPECT_FALSE(ScanPicture(nullptr, src, out));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].text.find(T("IDS_10")), std::string::npos);
    // A chooser that returns false ends ScanPicture quietly.
    ChooseScanDevice = [](QWidget*, TScannerSource&, const std::vector<TScanDevice>&, size_t&, std::string&) {
        return false;
    };
    EXPECT_FALSE(ScanPicture(nullptr, src, out));
    EXPECT_EQ(dialogs.messages.size(), 1u);
    ChooseScanDevice = saved;
}

// SANE's own test backend, where the library is installed: a configuration
// folder whose dll.conf names "test".
TEST_F(ScannerSourceTest, SaneTestBackendWhereInstalled)
{
    // The test is skipped unless the real library loads. SANE_CONFIG_DIR points at a folder whose
    // dll.conf lists only the "test" backend, so its devices are named "test:...".
    void* lib = dlopen("libsane.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        GTEST_SKIP() << "libsane.so.1 is not installed here";
    dlclose(lib);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile conf(dir.filePath("dll.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("test\n");
    conf.close();
    setenv("SANE_CONFIG_DIR", dir.path().toLocal8Bit().constData(), 1);
    {
        TScannerSource src;
        const auto devices = src.Devices();
        ASSERT_FALSE(devices.empty()) << src.LastError();
        EXPECT_EQ(devices[0].Name.rfind("test:", 0), 0u);
        QImage out;
        ASSERT_EQ(src.Acquire(devices[0].Name, "Color", out), TScanStatus::Ok) << src.LastError();
        EXPECT_GT(out.width(), 0);
        EXPECT_GT(out.height(), 0);
        QImage other;
        // A callback that refuses at once cancels the scan and leaves the picture null.
        EXPECT_EQ(src.Acquire(devices[0].Name, "Color", other, [](int64_t, int64_t) { return false; }),
                  TScanStatus::Cancelled);
        EXPECT_TRUE(other.isNull());
    }
    unsetenv("SANE_CONFIG_DIR");
}

// ---- picture correction ----------------------------------------------------------------------

TEST(ImageCorrection, ReferenceValues)
{
    // The fields of TImageCorrection are brightness, contrast, gamma, hue and saturation. Alpha
    // must come through every case unchanged (77 and 0).
    QImage src(4, 1, QImage::Format_ARGB32);
    src.setPixel(0, 0, qRgba(64, 64, 64, 255));
    src.setPixel(1, 0, qRgba(200, 50, 10, 77));
    src.setPixel(2, 0, qRgba(0, 0, 0, 255));
    src.setPixel(3, 0, qRgba(255, 255, 255, 0));
    struct Case {
        const char* what;
        TImageCorrection c;
        QRgb p0;
    } cases[] = {
        {"identity", {}, qRgba(64, 64, 64, 255)},
        {"brightness +100 is white", {100, 0, 1.0, 0, 0}, qRgba(255, 255, 255, 255)},
        {"brightness +20", {20, 0, 1.0, 0, 0}, qRgba(115, 115, 115, 255)},
        {"contrast -100 is mid-grey", {0, -100, 1.0, 0, 0}, qRgba(128, 128, 128, 255)},
        {"contrast +50 doubles the distance", {0, 50, 1.0, 0, 0}, qRgba(0, 0, 0, 255)},
        // 255 x (64 / 255)^(1/2) = 127.75
        {"gamma 2", {0, 0, 2.0, 0, 0}, qRgba(128, 128, 128, 255)},
        {"hue and saturation keep grey", {0, 0, 1.0, 120, 80}, qRgba(64, 64, 64, 255)},
    };
    for (const auto& c : cases) {
        const QImage out = ApplyImageCorrection(src, c.c);
        EXPECT_EQ(out.pixel(0, 0), c.p0) << c.what;
        EXPECT_EQ(qAlpha(out.pixel(1, 0)), 77) << c.what;
        EXPECT_EQ(qAlpha(out.pixel(3, 0)), 0) << c.what;
    }
    // Saturation -100 turns a colour grey; a full turn of hue gives it back.
    const QRgb grey = ApplyImageCorrection(src, {0, 0, 1.0, 0, -100}).pixel(1, 0);
    EXPECT_EQ(qRed(grey), qGreen(grey));
    EXPECT_EQ(qGreen(grey), qBlue(grey));
    const QRgb turned = ApplyImageCorrection(src, {0, 0, 1.0, 180, 0}).pixel(1, 0);
    EXPECT_NE(turned, src.pixel(1, 0));
    // A null picture gives a null picture back.
    EXPECT_TRUE(ApplyImageCorrection(QImage(), {10, 0, 1.0, 0, 0}).isNull());
}

TEST(ImageCorrection, DialogPreviewsAndCancelRestores)
{
    QImage src(2, 2, QImage::Format_RGB32);
    src.fill(qRgb(100, 100, 100));
    TImageCorrectionDialog dlg(src);
    std::vector<QImage> shown;
    // Each change to an editor sends the corrected picture to OnPreview. Result holds the same
    // correction.
    dlg.OnPreview = [&](const QImage& img) { shown.push_back(img); };
    dlg.BrightnessEdit->setValue(100);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.back().pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(dlg.Result().pixel(1, 1), qRgb(255, 255, 255));
    // Reject sends the original once more, so the preview is restored.
    dlg.reject();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown.back().pixel(0, 0), qRgb(100, 100, 100));
}

// ---- picture files ------------------------------------------------------------------------------

TEST(WizardPictureFile, ReadsRefusesAndKeeps)
{
    resources::SetActiveLanguage(resources::lgEnglish);
    QTemporaryDir dir;
    QImage img(5, 3, QImage::Format_RGB32);
    img.fill(qRgb(1, 2, 3));
    const QString png = dir.filePath("a.png");
    ASSERT_TRUE(img.save(png));
    QImage out;
    std::string error;
    ASSERT_TRUE(ReadPictureFile(png.toStdString(), out, error)) << error;
    EXPECT_EQ(out.size(), QSize(5, 3));
    EXPECT_EQ(out.pixel(4, 2), qRgb(1, 2, 3));

    QFile bad(dir.filePath("b.png"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The file has a PNG signature but no picture data. Reading it fails, the error names the
    // file, and out keeps the earlier picture.
    bad.write("\x89PNG\r\n\x1a\nnot really");
    bad.close();
    EXPECT_FALSE(ReadPictureFile(bad.fileName().toStdString(), out, error));
    EXPECT_NE(error.find("b.png"), std::string::npos);
    EXPECT_EQ(out.size(), QSize(5, 3));
    EXPECT_FALSE(ReadPictureFile(dir.filePath("none.png").toStdString(), out, error));

    // A picture beyond the readers' budget is refused from its header.
    QImage big(700, 700, QImage::Format_RGB32);
    big.fill(Qt::white);
    const QString bigName = dir.filePath("big.png");
    ASSERT_TRUE(big.save(bigName));
    const int saved = QImageReader::allocationLimit();
    // The limit is in megabytes. At 4 bytes per pixel, 700 x 700 needs about 1.96 MB, which is
    // over 1. So the file is refused from its header, and the error gives the size.
    QImageReader::setAllocationLimit(1);
    EXPECT_FALSE(ReadPictureFile(bigName.toStdString(), out, error));
    QImageReader::setAllocationLimit(saved);
    EXPECT_NE(error.find("700"), std::string::npos) << error;
    EXPECT_EQ(out.size(), QSize(5, 3));

    // The first filter gathers every picture type under "All graphics".
    const auto filters = PictureFileFilters();
    ASSERT_GE(filters.size(), 3u);
    EXPECT_EQ(filters[0].description, "All graphics");
    EXPECT_NE(filters[0].patterns.find("*.png"), std::string::npos);
    EXPECT_NE(filters[0].patterns.find("*.bmp"), std::string::npos);
    EXPECT_NE(filters[0].patterns.find("*.jpg"), std::string::npos);
    resources::SetActiveLanguage(resources::lgFrench);
}
