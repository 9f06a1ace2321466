// The simulation window: rulers, the window's life, the delivered picture and
// saving it.

#include "simulation/simulf.h"

#include "TestSupport.h"
#include "colour/CMProfile.h"
#include "data/DM.h"
#include "data/DataModule.h"
#include "data/FabricModel.h"
#include "data/Settings.h"
#include "platform/Dialogs.h"
#include "simulation/Ruler.h"
#include "simulation/SimulSave.h"

#include <QApplication>
#include <QImageReader>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>

using namespace simulation;

namespace {

class SimulWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A factor of 0.1 makes every window built in these tests use millimetre rulers, as
        // DensityUnitChoosesTheRulersUnit shows; tests that need another unit set their own.
        data::DensityUnitFactor = 0.1L;
        data::FirstEndRight = false;
        // A calibration of 50 by 50 is the case that SimulSave expects to give 76 dots per inch,
        // and it enters the ruler scale worked out below.
        data::ScreenCalibrationWidth = data::ScreenCalibrationHeight = 50;
        // Both hooks start empty so that no area or dialog from an earlier test leaks in; the
        // tests that need them assign their own.
        SimulMdiArea = nullptr;
        SimulSaveDialog = nullptr;
    }
    void TearDown() override
    {
        // Deleting a null pointer does nothing, so tests that closed their window are covered;
        // processing events afterwards lets any deferred deletion finish before the next test.
        delete SimulForm;
        QApplication::processEvents();
        SimulMdiArea = nullptr;
        SimulSaveDialog = nullptr;
        // Restores the factor of 1.0, which selects centimetres, for whatever runs after this
        // fixture.
        data::DensityUnitFactor = 1.0L;
        data::FirstEndRight = false;
    }
};

TEST(Ruler, TicksAreNumberedFromTheirOrigin)
{
    // 10 pixels a millimetre: numbers every 5 mm (50 px), halves none, small ticks every mm.
    auto t = RulerTicks(101, 10.0, false);
    std::vector<std::pair<int, std::string>> numbered;
    for (const auto& k : t)
        if (k.Level == 0)
            numbered.emplace_back(k.Position, k.Label);
    EXPECT_EQ(numbered, (std::vector<std::pair<int, std::string>>{{0, "0"}, {50, "5"}, {100, "10"}}));
    // Eleven ticks, one every 10 px from 0 to 100, including the three numbered ones.
    EXPECT_EQ(t.size(), 11u);
    // Reversed: the origin at the far end.
    t = RulerTicks(101, 10.0, true);
    // Reversing only mirrors the positions: the origin's label 0 moves to pixel 100 and the label
    // 10 ends up at pixel 0.
    EXPECT_EQ(t.front().Position, 100);
    EXPECT_EQ(t.front().Label, "0");
    EXPECT_EQ(t.back().Position, 0);
    EXPECT_EQ(t.back().Label, "10");
    // Tight scales leave out what would crowd: 3.78 px/mm numbers every 10 mm, no millimetre ticks.
    t = RulerTicks(400, 96 / 25.4, false);
    for (const auto& k : t)
        EXPECT_NE(k.Level, 2);
    // Ten millimetres is about 37.8 px here, and the third tick carries 10, so one unlabelled tick
    // falls between each pair of numbers.
    EXPECT_EQ(t[2].Label, "10");
    // A zero length or a zero scale gives no ticks at all, not a lone origin.
    EXPECT_TRUE(RulerTicks(0, 10, false).empty());
    EXPECT_TRUE(RulerTicks(100, 0, false).empty());
    // Both results fit scale / 100 × dpi / units per inch: 79 / 100 × 96 = 75.84 for inches, and
    // 100 / 100 × 254 / 2.54 = 100 for centimetres.
    EXPECT_NEAR(RulerPixelsPerUnit(TRulerUnit::Inches, 79, 96), 75.84, 1e-9);
    EXPECT_NEAR(RulerPixelsPerUnit(TRulerUnit::Centimeters, 100, 254), 100, 1e-9);
}

TEST_F(SimulWindow, DensityUnitChoosesTheRulersUnit)
{
    // Only 2.54 and 1.0 pick inches and centimetres; 0.5, like 0.1, gives millimetres.
    const std::pair<long double, TRulerUnit> cases[] = {{2.54L, TRulerUnit::Inches},
                                                        {1.0L, TRulerUnit::Centimeters},
                                                        {0.1L, TRulerUnit::Millimeters},
                                                        {0.5L, TRulerUnit::Millimeters}};
    for (const auto& [factor, unit] : cases) {
        data::DensityUnitFactor = factor;
        // Each form lives only for one iteration and is destroyed at the end of its scope.
        TSimulForm form;
        for (TRuler* r : form.Rulers())
            EXPECT_EQ(r->Unit(), unit) << double(factor);
        // The corner piece between the rulers follows the same unit as the four rulers.
        EXPECT_EQ(form.RsRulerCorner1->Unit(), unit) << double(factor);
        // The open flag is lowered by hand after each form built on the stack, so the next
        // iteration starts with no window counted as open.
        SimulFormOpen = false;
    }
}

TEST_F(SimulWindow, FirstEndOnTheRightReversesTopAndBottom)
{
    for (bool right : {false, true}) {
        data::FirstEndRight = right;
        TSimulForm form;
        // Rulers 1 and 2 run along the ends, so they flip with the side of the first end.
        EXPECT_EQ(form.RsRuler1->Reversed(), right);
        EXPECT_EQ(form.RsRuler2->Reversed(), right);
        // Picks count from the bottom either way.
        EXPECT_TRUE(form.RsRuler3->Reversed());
        EXPECT_TRUE(form.RsRuler4->Reversed());
        // The title and the cross cursor do not depend on the first-end side.
        EXPECT_EQ(form.windowTitle(), QString("Simulation"));
        EXPECT_EQ(form.Image1->cursor().shape(), Qt::CrossCursor);
        SimulFormOpen = false;
    }
}

TEST_F(SimulWindow, OneWindowInTheMdiAreaUntilClosed)
{
    QMdiArea area;
    area.resize(900, 700);
    area.show();
    // The hook hands the test's own area to the window code, so the simulation frame opens as a
    // sub-window of it.
    SimulMdiArea = [&area] { return &area; };
    QWidget* other = new QWidget;
    QMdiSubWindow* otherSub = area.addSubWindow(other);
    // A maximized neighbour lets the test check that opening or raising the simulation
    // un-maximizes it.
    otherSub->showMaximized();

    TSimulForm* form = OpenSimulationWindow(1.0);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(SimulFormOpen);
    EXPECT_EQ(SimulForm, form);
    EXPECT_FALSE(otherSub->isMaximized());
    ASSERT_NE(form->Frame(), nullptr);
    EXPECT_EQ(form->Frame()->size(), QSize(300, 300));
    EXPECT_EQ(area.activeSubWindow(), form->Frame());
    int32_t w = 0, h = 0;
    // While the window is open this reports the picture control's size; after closing it returns
    // false.
    ASSERT_TRUE(SimulationPictureSize(w, h));
    EXPECT_GT(w, 100);
    EXPECT_GT(h, 100);
    // Rulers 1 and 3 span the picture's width and height exactly, so ruler pixels line up with
    // picture pixels.
    EXPECT_EQ(form->RsRuler1->width(), w); // rulers span the picture exactly
    EXPECT_EQ(form->RsRuler3->height(), h);

    // Again, as the driver asks: the same window, raised, with the main
    // window's zoom on the rulers.
    otherSub->showMaximized();
    // The zoom is doubled only around this call and reset right after, so later checks and tests
    // see 1.0.
    SimulationZoom = 2.0;
    int32_t winWidth = 0, winHeight = 0;
    // The out-parameters receive the picture size, which must equal the size reported above.
    ShowSimulationWindow(winWidth, winHeight);
    SimulationZoom = 1.0;
    EXPECT_EQ(SimulForm, form);
    EXPECT_EQ(winWidth, w);
    EXPECT_EQ(winHeight, h);
    EXPECT_FALSE(otherSub->isMaximized());
    const int dpi = form->logicalDpiX();
    for (TRuler* r : form->Rulers())
        EXPECT_EQ(r->Scale(), int(std::lrint(3810.0 / 50 * 2.0 * 100 / dpi)));

    // Closing frees it; the next simulation makes a new one.
    form->Frame()->close();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(SimulFormOpen);
    EXPECT_EQ(SimulForm, nullptr);
    EXPECT_FALSE(SimulationPictureSize(w, h));
    imaging::TBitmap32 late(4, 4);
    ShowSimulationPicture(std::move(late)); // the window went away during the render: nothing happens
    EXPECT_NE(OpenSimulationWindow(1.0), nullptr);
    EXPECT_TRUE(SimulFormOpen);
    // The neighbour plus the new frame: the closed frame is no longer in the list.
    EXPECT_EQ(area.subWindowList().size(), 2);
}

TEST_F(SimulWindow, HairLinesFollowTheMouseAndTheMenuOpens)
{
    TSimulForm* form = OpenSimulationWindow(1.0);
    // The move lands at (37, 21) in the picture's coordinates; the horizontal rulers take x and
    // the vertical rulers take y.
    QMouseEvent move(QEvent::MouseMove, QPointF(37, 21), QPointF(37, 21), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(form->Image1, &move);
    EXPECT_EQ(form->RsRuler1->HairLine(), 37);
    EXPECT_EQ(form->RsRuler2->HairLine(), 37);
    EXPECT_EQ(form->RsRuler3->HairLine(), 21);
    EXPECT_EQ(form->RsRuler4->HairLine(), 21);

    // In this window saving the picture is enabled and the e-mail entry is not.
    EXPECT_TRUE(form->SauverLimage1_OLD->isEnabled());
    EXPECT_FALSE(form->Envoyerparemail1_OLD->isEnabled());
    // The global position is mapped from the picture so that the popup has a real place to open;
    // it is hidden afterwards so that it does not outlive the test.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), form->Image1->mapToGlobal(QPointF(5, 5)),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(form->Image1, &press);
    EXPECT_TRUE(form->TBPopupMenu1->isVisible());
    form->TBPopupMenu1->hide();
}

// Lab picture 3 x 2 whose pixel (x, y) carries x in L8 and y in a8.
imaging::TBitmap32 Numbered()
{
    // Pixel (2, 1), for example, is 0xFF80150C: 12 in byte 0, 21 in byte 1, 128 in byte 2 and 255
    // in byte 3.
    imaging::TBitmap32 p(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            p.SetPixel(x, y, 0xFF000000u | uint32_t(10 + x) | uint32_t(20 + y) << 8 | 128u << 16);
    return p;
}

TEST_F(SimulWindow, FirstPickAtTheBottomFirstEndLeftOrRight)
{
    // The scripted dialogs catch the conversion's failure report, so no real message box opens.
    platform::TScopedScriptedDialogs dialogs;
    TDM dm;
    // The global points at a local module for this test only and is reset at the end, before the
    // module goes out of scope.
    DM = &dm;
    // No display profile here: the conversion reports its failure and leaves the
    // Lab bytes, which tell where each pixel went.
    for (bool right : {false, true}) {
        data::FirstEndRight = right;
        OpenSimulationWindow(1.0);
        imaging::TBitmap32 p = Numbered();
        // Delivery takes the picture from the caller and leaves it empty.
        DeliverScreenPicture(p);
        EXPECT_TRUE(p.Empty());
        const imaging::TBitmap32& shown = SimulForm->Image1->Picture();
        ASSERT_EQ(shown.Width(), 3);
        // The first end of the first pick: bottom left, or bottom right.
        const uint32_t corner = shown.Pixel(right ? 2 : 0, 1);
        EXPECT_EQ(corner & 0xFFFF, 10u | 20u << 8) << right;
        // The opposite corner at the top holds source pixel (2, 1), the last end of the last pick.
        EXPECT_EQ(shown.Pixel(right ? 0 : 2, 0) & 0xFFFF, 12u | 21u << 8) << right;
    }
    DM = nullptr;
}

TEST(SimulSave, DotsPerInchFromTheCalibration)
{
    struct Case { double w, h; bool ok; int x, y; };
    // The expected values fit 3810 divided by the calibration and rounded: 50 gives 76.2 → 76,
    // 38.1 gives 100 and 25.4 gives 150; the width goes to x and the height to y.
    const Case cases[] = {{50, 50, true, 76, 76}, {38.1, 25.4, true, 100, 150}, {50, 0, false, 0, 0},
                          {0, 50, false, 0, 0},  {1e-5, 50, false, 0, 0}};
    for (const Case& c : cases) {
        int32_t x = -1, y = -1;
        EXPECT_EQ(SimulPictureDpi(c.w, c.h, x, y), c.ok) << c.w << " " << c.h;
        // On failure both outputs are set to 0, not left at their starting −1.
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
    EXPECT_EQ(SimulSaveFileTypes().size(), 11u);
    EXPECT_STREQ(SimulSaveFileTypes()[SimulOs2BitmapType].Description, "OS/2 Bitmap (BMP)");
}

TEST_F(SimulWindow, SavePictureWritesFilesOthersOpenAt76Dpi)
{
    platform::TScopedScriptedDialogs dialogs;
    testsupport::TempDir tmp;
    TSimulForm* form = OpenSimulationWindow(1.0);
    imaging::TBitmap32 pic(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            pic.SetPixel(x, y, imaging::Color32(uint8_t(x * 6), uint8_t(y * 8), 90, uint8_t(x))); // byte 3: a yarn slot
    ShowSimulationPicture(std::move(pic));

    std::string next;
    int nextType = 0;
    // The hook stands in for the file dialog: it hands back the next name and type and returns
    // true as an accepted choice.
    SimulSaveDialog = [&](QWidget*, std::string& name, int& type) {
        name = next;
        type = nextType;
        return true;
    };
    const std::pair<const char*, int> saves[] = {{"a.png", 3}, {"a.jpg", 0}, {"a.tif", 1}, {"a.bmp", 4},
                                                 {"os2.bmp", SimulOs2BitmapType}, {"a.pcx", 2}, {"a.tga", 6}};
    for (const auto& [name, type] : saves) {
        next = tmp.File(name);
        nextType = type;
        form->SauverLimage1_OLDClick();
        ASSERT_TRUE(std::filesystem::exists(next)) << name;
    }
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.LastText();
    // The BMP file header takes 14 bytes, so offset 14 is the size field of the picture header.
    EXPECT_EQ(testsupport::ReadFile(tmp.File("os2.bmp"))[14], 12); // the OS/2 core header

    // Every file opens, 40 x 30, opaque, and PNG and JPEG say 76 dots per inch
    // (Qt here; Pillow below for TIFF, which Qt may not read).
    for (const char* name : {"a.png", "a.jpg", "a.bmp"}) {
        QImageReader reader(QString::fromStdString(tmp.File(name)));
        const QImage img = reader.read();
        ASSERT_FALSE(img.isNull()) << name;
        EXPECT_EQ(img.size(), QSize(40, 30)) << name;
        EXPECT_EQ(qAlpha(img.pixel(3, 3)), 255) << name;
        // JPEG is lossy, so its exact colour is not compared.
        if (std::string(name) != "a.jpg") {
            EXPECT_EQ(img.pixel(5, 7), qRgb(30, 56, 90)) << name;
        }
        if (std::string(name) == "a.png" || std::string(name) == "a.jpg") {
            // dotsPerMeter × 0.0254 turns metres into inches and gives dots per inch.
            EXPECT_NEAR(img.dotsPerMeterX() * 0.0254, 76, 0.5) << name;
        }
    }
    // The Pillow check is optional: exit code 77 means Pillow is missing and the check is skipped;
    // any other non-zero code fails and prints the file and dpi it saw.
    if (std::filesystem::exists("/usr/bin/python3")) {
        QProcess py;
        py.start("/usr/bin/python3",
                 {"-c",
                  "import sys\ntry:\n from PIL import Image\nexcept ImportError:\n sys.exit(77)\n"
                  "for n in ('a.png','a.jpg','a.tif'):\n im=Image.open(sys.argv[1]+'/'+n)\n d=im.info.get('dpi')\n"
                  " if im.size!=(40,30) or d is None or round(d[0])!=76 or round(d[1])!=76: print(n,d); sys.exit(1)\n"
                  "if Image.open(sys.argv[1]+'/a.tif').convert('RGB').getpixel((5,7))!=(30,56,90): sys.exit(1)\n",
                  QString::fromStdString(tmp.Path())});
        ASSERT_TRUE(py.waitForFinished(60000));
        if (py.exitCode() != 77) {
            EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardOutput().toStdString();
        }
    }

    // A failed save: a clear message, the old file whole.
    testsupport::WriteFile(tmp.File("keep.xyz"), {1, 2, 3});
    const std::pair<std::string, std::string> failures[] = {
        {tmp.File("no/such/folder/x.png"), "could not be saved"}, {tmp.File("keep.xyz"), "Unknown picture format"}};
    // English makes the message words predictable; French is restored afterwards.
    resources::SetActiveLanguage(resources::lgEnglish);
    for (const auto& [name, words] : failures) {
        next = name;
        nextType = 0;
        form->SauverLimage1_OLDClick();
        ASSERT_FALSE(dialogs.messages.empty()) << name;
        EXPECT_NE(dialogs.LastText().find(words), std::string::npos) << dialogs.LastText();
        EXPECT_NE(dialogs.LastText().find(name), std::string::npos);
    }
    resources::SetActiveLanguage(resources::lgFrench);
    EXPECT_EQ(testsupport::ReadFile(tmp.File("keep.xyz")), (std::vector<uint8_t>{1, 2, 3}));
}

} // namespace
