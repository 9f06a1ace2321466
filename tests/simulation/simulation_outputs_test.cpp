// The outputs: the band loop and its strips, the yarn-file picture, the screen
// picture, the same bytes for any thread count, and the weave as it shows in
// the rendered bands and the previews.

#include "outputs_fixture.h"

#include "TestSupport.h"
#include "data/YarnModel.h"
#include "data/YarnUnit.h"
#include "platform/Stream.h"

#include "simulation/FabricEdges.h"
#include "simulation/simulf.h"

#include <QApplication>

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

using namespace simulation;
using namespace simtest;

namespace {

class SimulationOutputs : public OutputsFixture {
protected:
    void TearDown() override
    {
        delete SimulForm;
        QApplication::processEvents();
        OutputsFixture::TearDown();
    }

    // Bands of about a third and a half of the preview's height: three full
    // bands and a partial one.
    void ThreeBandsAndAPartOne()
    {
        ASSERT_TRUE(RenderPreview());
        data::SecureMemoryStack = true;
        data::MemoryLimitMB = static_cast<int>(OutputHeight / 3.5 * OutputWidth * 20 / 1e6);
    }
};

TEST_F(SimulationOutputs, FourStripsCoverThePictureWithoutGap)
{
    // The row rule on its own.
    OutputHeight = 100;
    BandRows = 30;
    BandCount = 3;
    PartialLastBand = true;
    LastBandRows = 10;
    int32_t next = 0;
    for (int32_t b = 0; b <= 3; ++b) {
        int32_t top = 0, bottom = 0;
        BandDestinationRows(b, 123, top, bottom);
        EXPECT_EQ(top, next) << b;
        EXPECT_GE(bottom, top) << b;
        next = bottom;
    }
    EXPECT_EQ(next, 123);
    int32_t top = 0, bottom = 0;
    BandDestinationRows(1, 123, top, bottom);
    EXPECT_EQ(top, 36); // trunc(30 / 100 × 123)
    EXPECT_EQ(bottom, 73);

    // Through the driver: four bands rendered, the partial one in buffers of
    // its own height, and every row of the preview written.
    ThreeBandsAndAPartOne();
    std::vector<std::pair<int64_t, int32_t>> bands;
    BandRenderedHook = [&](const imaging::TBitmap32& Band, int64_t RowOffset) {
        bands.emplace_back(RowOffset, Band.Height());
    };
    ASSERT_TRUE(RenderPreview());
    ASSERT_EQ(BandCount, 3);
    ASSERT_TRUE(PartialLastBand);
    ASSERT_EQ(bands.size(), 4u);
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(bands[size_t(b)], std::make_pair(int64_t(b) * BandRows, int32_t(BandRows)));
    EXPECT_EQ(bands[3], std::make_pair(OutputHeight - LastBandRows, LastBandRows));
    ASSERT_TRUE(FabricThumbnail);
    for (int32_t y = 0; y < 123; ++y) {
        bool black = true;
        for (int32_t x = 0; x < 123 * 3; ++x)
            black = black && FabricThumbnail->ScanLine(y)[x] == 0;
        EXPECT_FALSE(black) << "row " << y;
    }
}

TEST_F(SimulationOutputs, PreviewIs123SquareWhateverTheRepeat)
{
    struct Case {
        int32_t ends, picks;
    };
    for (const Case c : {Case{2, 2}, Case{4, 4}, Case{37, 530}, Case{900, 3}}) {
        SCOPED_TRACE(std::to_string(c.ends) + " x " + std::to_string(c.picks));
        IsJacquard = true;
        ShaftCount = 0;
        ThreadingRepeat = c.ends;
        PicksInRepeat = c.picks;
        WeaveMatrix.assign(size_t(c.picks), std::vector<uint8_t>(size_t(c.ends), 0));
        for (int32_t p = 0; p < c.picks; ++p)
            WeaveMatrix[size_t(p)][size_t((p * 7) % c.ends)] = 1;
        ASSERT_TRUE(RenderPreview());
        EXPECT_EQ(OutputWidth, OutputHeight);
        ASSERT_TRUE(FabricThumbnail);
        EXPECT_EQ(FabricThumbnail->GetWidth(), 123);
        EXPECT_EQ(std::abs(FabricThumbnail->GetHeight()), 123);
        EXPECT_EQ(FabricThumbnail->GetBitCount(), 24);
        // Every buffer of the call is gone.
        EXPECT_TRUE(SimulationBuffer.Empty());
        EXPECT_FALSE(WarpLayer.HasImage());
    }
}

TEST_F(SimulationOutputs, SameBytesForAnyThreadCount)
{
    SetWeave(TWeave::Twill22);
    ThreeBandsAndAPartOne();
    std::vector<uint8_t> reference, preview;
    for (int threads : {1, 2, 4, 8}) {
        data::ThreadCount = threads;
        std::vector<uint8_t> bytes;
        BandRenderedHook = [&](const imaging::TBitmap32& Band, int64_t) {
            const auto* b = reinterpret_cast<const uint8_t*>(Band.Bits());
            bytes.insert(bytes.end(), b, b + Band.ByteSize());
        };
        ASSERT_TRUE(RenderPreview());
        ASSERT_TRUE(FabricThumbnail);
        std::vector<uint8_t> thumb(FabricThumbnail->Bits, FabricThumbnail->Bits + FabricThumbnail->BitsSize);
        if (threads == 1) {
            reference = bytes;
            preview = thumb;
            continue;
        }
        EXPECT_TRUE(bytes == reference) << threads << " threads";
        EXPECT_TRUE(thumb == preview) << threads << " threads";
    }
}

TEST_F(SimulationOutputs, YarnFilePreviewRender)
{
    yarn::RenderYarnFilePreview = RenderYarnFilePreviewPicture;
    SimulationResolution = 600;
    auto preview = yarn::RenderYarnFilePreview();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->GetWidth(), 123);
    EXPECT_EQ(SimulationTarget, 6);
    EXPECT_FALSE(data::SilentYarnRestore);
    EXPECT_FALSE(FabricThumbnail); // handed over

    // A yarn without picture: refused, silently, no picture.
    data::WeftYarns[0][0].Picture.reset();
    EXPECT_FALSE(yarn::RenderYarnFilePreview());
    EXPECT_TRUE(SimulationFailed);
    EXPECT_TRUE(dialogs.messages.empty());

    // A band that raises: the exception goes on and no picture is kept.
    data::WeftYarns[0][0].Picture = Solid(100, 20, BlueLab);
    RenderBandSteps().CrossYarns = [] { throw std::runtime_error("band failed"); };
    EXPECT_THROW(yarn::RenderYarnFilePreview(), std::runtime_error);
    EXPECT_FALSE(FabricThumbnail);
    EXPECT_TRUE(SimulationBuffer.Empty());
}

// The large preview of a yarn file (a BMP file): width, height, bits per
// pixel, and the pixel at the middle (its three colour bytes).
struct TSavedPreview {
    int32_t width = 0, height = 0, bits = 0;
    std::array<uint8_t, 3> middle{};
};

TSavedPreview SavedPreview(const std::string& FileName)
{
    platform::TMemoryStream m;
    const auto bytes = testsupport::ReadFile(FileName);
    m.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    m.SetPosition(0);
    yarn::TYarnFileData d;
    yarn::TYarnReadError error{};
    std::string detail;
    TSavedPreview p;
    EXPECT_TRUE(yarn::ReadYarnFileData(m, d, error, detail)) << detail;
    const auto& b = d.LargePreview;
    if (b.size() < 54)
        return p;
    auto i32 = [&](size_t at) { return int32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24); };
    p.width = i32(18);
    p.height = std::abs(i32(22));
    p.bits = b[28];
    const size_t stride = ((size_t(p.width) * size_t(p.bits / 8)) + 3) & ~size_t(3);
    const size_t at = size_t(i32(10)) + size_t(p.height / 2) * stride + size_t(p.width / 2) * size_t(p.bits / 8);
    if (at + 3 <= b.size())
        p.middle = {b[at], b[at + 1], b[at + 2]};
    return p;
}

TEST_F(SimulationOutputs, SavingAYarnFileStoresTheRenderedPreview)
{
    testsupport::TempDir dir;
    yarn::SetYarnModelDefaults();
    yarn::CurrentYarnPicture = Solid(60, 20, RedLab);
    ASSERT_TRUE(yarn::SaveYarnFile(dir.File("red.fil")));
    const TSavedPreview rendered = SavedPreview(dir.File("red.fil"));
    EXPECT_EQ(rendered.width, 123);
    EXPECT_EQ(rendered.height, 123);
    EXPECT_EQ(rendered.bits, 24); // the built-in previews are 32-bit pictures
    EXPECT_EQ(ColourOf(rendered.middle[0]), 0) << int(rendered.middle[0]); // the red yarn, both ways
    EXPECT_TRUE(dialogs.messages.empty());

    // A yarn without picture: the render is refused and the built-in previews
    // are stored, without a message.
    yarn::CurrentYarnPicture.reset();
    ASSERT_TRUE(yarn::SaveYarnFile(dir.File("none.fil")));
    EXPECT_EQ(SavedPreview(dir.File("none.fil")).bits, 32);
    for (auto& m : dialogs.messages) ADD_FAILURE() << "[" << m.text << "]";
    yarn::SimulationYarnPicture.reset();
    yarn::YarnHandOverStream.reset();
}

// The screen picture: the window's picture control's size, the cut edges
// when "Scisor", the first end at the left (right with "Premier Fil A
// Droite") and the first pick at the bottom.
TEST_F(SimulationOutputs, ScreenPictureWithItsEdges)
{
    SimulationDriverHooks().ShowSimulationWindow = ShowSimulationWindow;
    data::ScreenCalibrationWidth = data::ScreenCalibrationHeight = 50;
    auto& edges = data::FabricEdgePictures;
    std::array<imaging::TDibImage, 4> saved;
    for (size_t i = 0; i < 4; ++i) {
        saved[i].Assign(&edges[i]);
        edges[i].FreeImage();
    }
    constexpr uint32_t Green = LabPixel(120, 40, 128, 255), Yellow = LabPixel(200, 120, 240, 255);
    edges[EdgeLeft].Assign(Solid(2, 100, Green).get());
    edges[EdgeUp].Assign(Solid(100, 2, Yellow).get());
    const int32_t a8Green = 40, b8Yellow = 240;

    for (bool scissor : {false, true})
        for (bool right : {false, true}) {
            SCOPED_TRACE(std::string(scissor ? "scissor" : "no scissor") + (right ? " right" : " left"));
            data::ScissorCut = scissor;
            data::FirstEndRight = right;
            SimulationTarget = 0;
            SimulationResolution = 150;
            ASSERT_TRUE(dm.SimulateFabric(10, true, 0, 0, 0, 0, false));
            ASSERT_TRUE(SimulFormOpen);
            const imaging::TBitmap32& shown = SimulForm->Image1->Picture();
            int32_t w = 0, h = 0;
            ASSERT_TRUE(SimulationPictureSize(w, h));
            ASSERT_EQ(shown.Width(), w);
            ASSERT_EQ(shown.Height(), h);
            // RGB of the identity profile: green holds a8, blue b8.
            auto a8 = [&](int32_t x, int32_t y) { return int32_t((shown.Pixel(x, y) >> 8) & 0xFF); };
            auto b8 = [&](int32_t x, int32_t y) { return int32_t(shown.Pixel(x, y) & 0xFF); };
            const int32_t firstColumn = right ? w - 1 : 0, lastColumn = right ? 0 : w - 1;
            EXPECT_EQ(a8(firstColumn, h / 2) == a8Green, scissor);
            EXPECT_NE(a8(lastColumn, h / 2), a8Green);
            EXPECT_EQ(b8(w / 2, h - 1) == b8Yellow, scissor);
            EXPECT_NE(b8(w / 2, 0), b8Yellow);
            EXPECT_TRUE(edges[ScaledEdges + EdgeLeft].HasImage() == false); // scaled copies freed
        }
    for (size_t i = 0; i < 4; ++i)
        edges[i].Assign(&saved[i]);
}

TEST_F(SimulationOutputs, ScreenPictureOfAFailedOrAbandonedRender)
{
    SimulationDriverHooks().ShowSimulationWindow = ShowSimulationWindow;
    SimulationTarget = 0;
    SimulationResolution = 150;
    // Bands of a megabyte: several of them.
    data::SecureMemoryStack = true;
    data::MemoryLimitMB = 1;

    // A band raises: what was rendered is shown, the exception goes on.
    int bands = 0;
    BandRenderedHook = [&](const imaging::TBitmap32&, int64_t) {
        if (++bands == 2)
            throw std::runtime_error("band failed");
    };
    EXPECT_THROW(dm.SimulateFabric(10, true, 0, 0, 0, 0, false), std::runtime_error);
    EXPECT_GT(BandCount, 1);
    ASSERT_TRUE(SimulFormOpen);
    EXPECT_FALSE(SimulForm->Image1->Picture().Empty());
    EXPECT_TRUE(SimulationBuffer.Empty());
    EXPECT_FALSE(WarpLayer.HasImage());

    // The window is closed during the render: the picture is dropped.
    BandRenderedHook = [&](const imaging::TBitmap32&, int64_t) {
        if (SimulForm) {
            SimulForm->close();
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };
    EXPECT_TRUE(dm.SimulateFabric(10, true, 0, 0, 0, 0, false));
    EXPECT_FALSE(SimulFormOpen);
}

} // namespace
