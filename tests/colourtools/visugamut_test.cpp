// The gamut viewer's window without a display: opening from the picker, the
// opacity sliders, wire frames, the comparison profile, library points, the
// background box, the turn and the language.

#include "GamutTestSupport.h"
#include "colour/ColorLib.h"
#include "colourtools/VisuGamut.h"
#include "data/DataModule.h"
#include "platform/Dialogs.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QSlider>

using namespace colourtools;

namespace {

// Makes one library colour per Lab triple, in the order given, each named "c"; the tests save the
// result with SaveColorLibList to get .clr files.
std::vector<std::unique_ptr<colour::TColorLib>> Colours(std::initializer_list<std::array<float, 3>> lab)
{
    colour::TColorLibList list;
    for (const auto& c : lab) {
        auto colour = std::make_unique<colour::TColorLib>();
        colour->SetColor(nullptr, "c", c[0], c[1], c[2]);
        list.push_back(std::move(colour));
    }
    return list;
}

// Puts a printer profile in place for one test.
class PrinterProfileGuard {
public:
    // Saves the global printer profile and restores it on destruction, so a test that swaps it,
    // even for nullptr, leaves later tests unaffected; the guard does not own either pointer.
    explicit PrinterProfileGuard(colour::TCMProfile* p) : saved_(data::PrinterProfile) { data::PrinterProfile = p; }
    ~PrinterProfileGuard() { data::PrinterProfile = saved_; }

private:
    colour::TCMProfile* saved_;
};

// Records the filters of each file dialog.
class FilterRecorder : public platform::TScopedScriptedDialogs {
public:
    // One entry per OpenFileName call, in call order, holding the filters that dialog was given.
    std::vector<std::vector<platform::TFileFilter>> filters;
    std::string OpenFileName(const std::string& Title, const std::string& Start,
                             const std::vector<platform::TFileFilter>& Filters) override
    {
        filters.push_back(Filters);
        // Forwards to the scripted dialogs so scripted names and cancels still behave as in the
        // other tests.
        return TScopedScriptedDialogs::OpenFileName(Title, Start, Filters);
    }
};

} // namespace

// The slider runs 0..25, so alpha is position / 25: 0 → 0, 10 → 0.4, 25 → 1.
TEST(VisuGamut, OpacitySlidersGiveAlphaZeroToOne)
{
    auto profile = gamuttest::IdentityProfile();
    TVisuGamutForm form;
    EXPECT_EQ(form.Opacite1TB->minimum(), 0);
    EXPECT_EQ(form.Opacite1TB->maximum(), 25);
    EXPECT_EQ(form.Opacite1TB->value(), 25);
    form.SetProfile(profile.get());
    EXPECT_EQ(form.LabeProfCourant->text(), "Identity");
    ASSERT_EQ(form.Scene.GLFreeForm1.Vertices.size(), size_t(5832));
    // Copied before the slider moves, so each pass can check that opacity rewrites only the
    // colours and never the triangle indices.
    const std::vector<uint32_t> indices = form.Scene.GLFreeForm1.Indices;
    for (auto [position, alpha] : {std::pair{0, 0.0f}, std::pair{10, 0.4f}, std::pair{25, 1.0f}}) {
        form.Opacite1TB->setValue(position);
        EXPECT_FLOAT_EQ(form.Opacity1, alpha);
        for (const QVector4D& c : form.Scene.GLFreeForm1.Colors)
            ASSERT_FLOAT_EQ(c.w(), alpha) << position;
        // At the two ends the alpha must be exact, not just close, so these compare with plain
        // equality.
        if (position == 0 || position == 25) { // fully transparent, fully opaque
            EXPECT_EQ(form.Scene.GLFreeForm1.Colors.back().w(), alpha);
        }
        EXPECT_EQ(form.Scene.GLFreeForm1.Indices, indices);
    }
    // Wire frame follows its action.
    form.ActModeFilaire1->trigger();
    EXPECT_TRUE(form.Scene.Wire1);
    form.ActModeFilaire1->trigger();
    EXPECT_FALSE(form.Scene.Wire1);
}

TEST(VisuGamut, DeviceKindTwoShowsOnlyTheMarkers)
{
    // A profile of device kind 2 gives no gamut solid, only the two markers.
    auto profile = gamuttest::IdentityProfile(2, "Lab device");
    TVisuGamutForm form;
    form.SetProfile(profile.get());
    EXPECT_EQ(form.LabeProfCourant->text(), "Lab device");
    EXPECT_TRUE(form.Scene.GLFreeForm1.Empty());
    form.SetMarker1(50, 20, -30);
    form.SetMarker2(50, 18, -28);
    EXPECT_TRUE(form.Scene.Marker1.Visible);
    EXPECT_TRUE(form.Scene.Marker2.Visible);
    // Lab (50, 20, -30) lands at scene point (-2, 0, -3); the library and picker tests expect the
    // same point for the same Lab.
    EXPECT_EQ(form.Scene.Marker1.Position, QVector3D(-2, 0, -3));
    form.Opacite1TB->setValue(3);
    // Moving the slider must not build a solid for this kind of profile either.
    EXPECT_TRUE(form.Scene.GLFreeForm1.Empty());
}

TEST(VisuGamut, ComparisonProfileLoadsOrSaysWhyNot)
{
    testsupport::TempDir dir;
    platform::TScopedScriptedDialogs dialogs;
    TVisuGamutForm form;
    // The comparison controls stay disabled until a second profile has loaded.
    EXPECT_FALSE(form.Opacite2TB->isEnabled());
    EXPECT_FALSE(form.ActModeFilaire2->isEnabled());

    // Full and reduced profiles, chosen in the dialog that starts in the system folder.
    gamuttest::WriteIdentityProfile(dir.File("full.cmp"), false, "Full one");
    gamuttest::WriteIdentityProfile(dir.File("reduced.cmr"), true, "Reduced one");
    const std::string savedSystem = data::SystemFolder;
    data::SystemFolder = dir.Path();
    dialogs.fileNames = {dir.File("full.cmp")};
    form.ActOpen->trigger();
    // Restored straight after the trigger, before any ASSERT can leave the test early with the
    // folder still changed.
    data::SystemFolder = savedSystem;
    ASSERT_EQ(dialogs.fileDialogStarts.size(), size_t(1));
    EXPECT_EQ(dialogs.fileDialogStarts[0], dir.Path());
    ASSERT_TRUE(form.Profile2);
    EXPECT_EQ(form.LabeProfCompar->text(), "Full one");
    EXPECT_EQ(form.Scene.GLFreeForm2.Vertices.size(), size_t(5832));
    EXPECT_TRUE(form.Opacite2TB->isEnabled());
    EXPECT_TRUE(form.ActModeFilaire2->isEnabled());
    EXPECT_TRUE(dialogs.messages.empty());

    ASSERT_TRUE(form.LoadComparisonProfile(dir.File("reduced.cmr"))) << dialogs.LastText();
    EXPECT_EQ(form.LabeProfCompar->text(), "Reduced one");
    EXPECT_EQ(form.Scene.GLFreeForm2.Vertices.size(), size_t(5832));
    // The reduced profile's RGB side is converted like the full one's.
    EXPECT_EQ(form.Scene.GLFreeForm2.Vertices[GamutVertex(17, 0, 0)], LabToScenePoint(100, -128, -128));

    form.Opacite2TB->setValue(0);
    EXPECT_EQ(form.Scene.GLFreeForm2.Colors[7].w(), 0.0f);
    form.ActModeFilaire2->trigger();
    EXPECT_TRUE(form.Scene.Wire2);

    // Files that do not read: a message naming the file, the last profile stays.
    const colour::TCMProfile* kept = form.Profile2.get();
    testsupport::WriteFile(dir.File("broken.cmp"), {19, 'c', 'm', 'p', 'r', 'o', 'f', 'i', 'l', 'e'});
    std::vector<uint8_t> cut = testsupport::ReadFile(dir.File("full.cmp"));
    // Dropping the last 10 bytes gives a file that starts right but ends early.
    cut.resize(cut.size() - 10);
    testsupport::WriteFile(dir.File("cut.cmp"), cut);
    // Each failure must give exactly one message naming the file, and leave the profile pointer,
    // label and solid of the last good load untouched.
    for (const std::string name : {"broken.cmp", "cut.cmp", "missing.cmp"}) {
        SCOPED_TRACE(name);
        dialogs.messages.clear();
        EXPECT_FALSE(form.LoadComparisonProfile(dir.File(name)));
        ASSERT_EQ(dialogs.messages.size(), size_t(1));
        EXPECT_NE(dialogs.LastText().find(dir.File(name)), std::string::npos) << dialogs.LastText();
        EXPECT_EQ(form.Profile2.get(), kept);
        EXPECT_EQ(form.LabeProfCompar->text(), "Reduced one");
        EXPECT_EQ(form.Scene.GLFreeForm2.Vertices.size(), size_t(5832));
    }
    // Cancelling the dialog changes nothing.
    dialogs.messages.clear();
    form.ActOpen->trigger();
    EXPECT_EQ(form.Profile2.get(), kept);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST(VisuGamut, LibraryPointsReplaceTheLastLibraryOrStay)
{
    testsupport::TempDir dir;
    platform::TScopedScriptedDialogs dialogs;
    colour::SaveColorLibList(Colours({{50, 20, -30}, {80, 0, 0}, {20, 10, 10}}), dir.File("first.clr"));
    colour::SaveColorLibList(Colours({{60, -10, 10}}), dir.File("second.clr"));
    TVisuGamutForm form;
    EXPECT_EQ(form.Scene.LibraryPointCount(), 0);
    dialogs.fileNames = {dir.File("first.clr")};
    form.ActOpenCLR->trigger();
    // All three colours of the first library become points.
    ASSERT_EQ(form.Scene.LibraryPointCount(), 3);
    // The first point is at the same scene position as a marker for the same Lab.
    EXPECT_EQ(form.Scene.LibraryPositions()[0], QVector3D(-2, 0, -3));
    ASSERT_TRUE(form.LoadLibraryPoints(dir.File("second.clr")));
    // Loading a second library replaces the points rather than adding to them: one left, and its
    // first Lab value is the new L of 60.
    ASSERT_EQ(form.Scene.LibraryPointCount(), 1);
    EXPECT_FLOAT_EQ(form.Scene.LibraryPoints()[0][0], 60.0f);
    EXPECT_TRUE(dialogs.messages.empty());

    // A damaged file, one of an unknown version, a missing one: the points stay.
    std::vector<uint8_t> cut = testsupport::ReadFile(dir.File("first.clr"));
    // Five bytes short of the end, so the file breaks partway through.
    cut.resize(cut.size() - 5);
    testsupport::WriteFile(dir.File("cut.clr"), cut);
    testsupport::WriteFile(dir.File("version.clr"), {9, 0, 1, 0, 0, 0});
    for (const std::string name : {"cut.clr", "version.clr", "missing.clr"}) {
        SCOPED_TRACE(name);
        dialogs.messages.clear();
        EXPECT_FALSE(form.LoadLibraryPoints(dir.File(name)));
        ASSERT_EQ(dialogs.messages.size(), size_t(1));
        EXPECT_NE(dialogs.LastText().find(dir.File(name)), std::string::npos) << dialogs.LastText();
        // After every failed load the single point from the second library is still there.
        EXPECT_EQ(form.Scene.LibraryPointCount(), 1);
    }
}

TEST(VisuGamut, BackgroundRotationAndMouse)
{
    TVisuGamutForm form;
    EXPECT_EQ(form.Scene.Background, QColor(0, 0, 0));
    EXPECT_EQ(form.BackColorBox->count(), 16);
    // The last of the 16 entries is white; the start colour is black.
    form.BackColorBox->setCurrentIndex(15);
    EXPECT_EQ(form.Scene.Background, QColor(255, 255, 255));

    EXPECT_TRUE(form.ActRotate->isChecked());
    const QVector3D start = form.Scene.Camera.Position;
    // With rotation on, one cadencer step moves the camera.
    form.GLCadencer1Progress(0.5);
    EXPECT_NE(form.Scene.Camera.Position, start);
    form.ActRotate->trigger();
    EXPECT_FALSE(form.Scene.Rotate);
    const QVector3D stopped = form.Scene.Camera.Position;
    form.GLCadencer1Progress(2.0);
    // With rotation off, even a longer step leaves the camera where it stopped.
    EXPECT_EQ(form.Scene.Camera.Position, stopped);

    // The button-less move gives the starting point, so the right-button move is a 30-pixel drag
    // down, which must move the target's y to 2.
    form.GLSceneViewer1MouseMove(Qt::NoButton, 10, 10);
    form.GLSceneViewer1MouseMove(Qt::RightButton, 10, 40);
    EXPECT_NEAR(form.Scene.Camera.Target.y(), 2.0f, 1e-5f);
}

TEST(VisuGamut, FollowsTheProgramLanguage)
{
    const int saved = resources::ActiveLanguage();
    // Made before the switch, so the texts must follow a later language change, not just the one
    // in place at construction.
    TVisuGamutForm form;
    resources::SetActiveLanguage(resources::lgFrench);
    EXPECT_EQ(form.windowTitle(), "Visualisation du Gamut");
    EXPECT_EQ(form.ActModeFilaire1->text(), "Mode Filaire");
    resources::SetActiveLanguage(resources::lgEnglish);
    EXPECT_EQ(form.windowTitle(), "Gamut View");
    EXPECT_EQ(form.BackColorBox->itemText(0), "Black");
    // Puts back the language that was active, so later tests see it unchanged.
    resources::SetActiveLanguage(saved);
}

TEST(VisuGamut, PickerOpensTheViewerOnThePrinterProfile)
{
    platform::TScopedScriptedDialogs dialogs;
    auto printer = gamuttest::IdentityProfile(0, "Printer");
    int shown = 0;
    auto savedExec = VisuGamutFormExec;
    auto savedProbe = GamutOpenGLProbe;
    // The probe is replaced so the window path runs whether or not the machine has OpenGL.
    GamutOpenGLProbe = [](std::string&) { return true; };
    // Stands in for showing the window: it checks the form while it is open and returns at once.
    VisuGamutFormExec = [&](TVisuGamutForm& form) {
        ++shown;
        // While open, the global VisuGamutForm points at this very form.
        EXPECT_EQ(VisuGamutForm, &form);
        EXPECT_EQ(form.Profile1, printer.get());
        EXPECT_EQ(form.LabeProfCourant->text(), "Printer");
        EXPECT_EQ(form.Scene.GLFreeForm1.Vertices.size(), size_t(5832));
        EXPECT_EQ(form.Scene.Marker1.Position, QVector3D(-2, 0, -3));
        float L = 0, a = 0, b = 0;
        printer->ReproducedLab(50, 20, -30, L, a, b);
        EXPECT_TRUE(form.Scene.Marker2.Visible);
        // The second marker shows the printer's reproduction of the picked colour, found through
        // ReproducedLab.
        EXPECT_EQ(form.Scene.Marker2.Position, LabToScenePoint(L, a, b));
        return 1;
    };
    {
        // No printer profile: nothing at all.
        PrinterProfileGuard none(nullptr);
        ShowGamutViewer(50, 20, -30);
        // Without a printer profile the viewer neither opens nor shows a message.
        EXPECT_EQ(shown, 0);
    }
    {
        PrinterProfileGuard guard(printer.get());
        ShowGamutViewer(50, 20, -30);
        EXPECT_EQ(shown, 1);
        // After the exec hook returns, the global must be cleared.
        EXPECT_EQ(VisuGamutForm, nullptr); // freed when it closed
        EXPECT_TRUE(dialogs.messages.empty());

        // Without OpenGL: a message instead of the window.
        GamutOpenGLProbe = [](std::string& why) {
            why = "no display";
            return false;
        };
        // A failing probe must stop the viewer before the exec hook: the count stays 1.
        ShowGamutViewer(50, 20, -30);
        EXPECT_EQ(shown, 1);
        ASSERT_EQ(dialogs.messages.size(), size_t(1));
        EXPECT_NE(dialogs.LastText().find("OpenGL"), std::string::npos);
        // The message must carry both the word OpenGL and the probe's own reason.
        EXPECT_NE(dialogs.LastText().find("no display"), std::string::npos);
    }
    // Both hooks go back to what they were, so other tests get the real window and probe.
    VisuGamutFormExec = savedExec;
    GamutOpenGLProbe = savedProbe;
}

TEST(VisuGamut, ProbeSaysWhyWithoutAContext)
{
    // Under ctest's offscreen platform without a display there is no context;
    // under xvfb-run there is one. Either way the probe answers, and explains a no.
    std::string why;
    // Only a failed probe is checked, and then only that it left a reason.
    if (!ProbeOpenGL(why)) {
        EXPECT_FALSE(why.empty());
    }
}

TEST(VisuGamut, FileDialogsOfferTheProfileKindsAndLibraries)
{
    const int saved = resources::ActiveLanguage();
    // French is switched on before the form is made, so the recorded filter names are the French
    // ones.
    resources::SetActiveLanguage(resources::lgFrench);
    FilterRecorder dialogs;
    TVisuGamutForm form;
    form.ActOpen->trigger();
    form.ActOpenCLR->trigger();
    // One record per dialog: first the profile dialog, then the library dialog.
    ASSERT_EQ(dialogs.filters.size(), size_t(2));
    // The file dialog puts the patterns after each description: "Profil Plein (*.cmp)".
    ASSERT_EQ(dialogs.filters[0].size(), size_t(2));
    EXPECT_EQ(dialogs.filters[0][0].description, "Profil Plein");
    EXPECT_EQ(dialogs.filters[0][0].patterns, "*.cmp");
    EXPECT_EQ(dialogs.filters[0][1].description, "Profil Réduit");
    EXPECT_EQ(dialogs.filters[0][1].patterns, "*.cmr");
    ASSERT_EQ(dialogs.filters[1].size(), size_t(1));
    EXPECT_EQ(dialogs.filters[1][0].description, "Bilbliothèques de couleurs");
    resources::SetActiveLanguage(saved);
}
