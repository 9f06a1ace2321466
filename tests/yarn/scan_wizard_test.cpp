// The textured-yarn wizard: the core's sizes, the build of "Créer le fil"
// (repeats, modulation, alpha, irregularity, twist direction), its refusals,
// and the window's commands (open, select, cut, undo, create) and the main
// window's command with OK and Cancel.
#include "colour/CMProfile.h"
#include "colour/TripletInterp.h"
#include "imageview/ZImage.h"
#include "imageview/ZImageBox.h"
#include "data/YarnModel.h"
#include "data/YarnUnit.h"
#include "imaging/Dib.h"
#include "resources/Messages.h"
#include "yarn/ScanWizardF.h"

#include "YarnTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace yarn;
using yarntest::Px;
using yarntest::YarnFixture;

namespace {

// The worked example: 24 Nm, one ply, material factor 18, twist 400.
TScanParams Example()
{
    // Unit is left at its default. The loop in the first test gives the same results as this
    // default when the count is converted into units 1 to 4.
    TScanParams p;
    p.Count = 24;
    p.Plies = 1;
    p.MaterialFactor = 18;
    p.Twist = 400;
    p.Irregularity = 0;
    return p;
}

// A picture of one colour, so every pixel of the built yarn depends only on the core.
QImage Plain(int w, int h, QRgb c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// An identity printer profile is installed, so going from Lab to printer RGB only swaps bytes. The
// texture source is cleared before and after each test, so no test sees a source left by another.
class ScanWizardTest : public YarnFixture {
protected:
    void SetUp() override
    {
        YarnFixture::SetUp();
        printer = yarntest::IdentityProfile();
        YarnPrinterProfile = printer.get();
        TextureSourcePicture.reset();
    }
    void TearDown() override
    {
        TextureSourcePicture.reset();
        YarnFixture::TearDown();
    }
    std::unique_ptr<colour::TCMProfile> printer;
};

} // namespace

TEST_F(ScanWizardTest, WorkedExampleOfTheCore)
{
    TCoreGeometry g;
    ASSERT_EQ(ComputeCoreGeometry(Example(), g), TScanRefusal::None);
    // These sizes follow from Example(). The core picture is CoreWidth columns wide and 20 rows
    // high.
    EXPECT_EQ(g.S, 40.0f);
    EXPECT_EQ(g.D, 14);
    EXPECT_EQ(g.L, 500);
    EXPECT_EQ(g.CoreWidth, 143);
    EXPECT_FLOAT_EQ(g.Slope, 500.0f / 105.0f);
    TDibImage core;
    ASSERT_TRUE(BuildCorePicture(Example(), g, core));
    EXPECT_EQ(core.GetWidth(), 143);
    EXPECT_EQ(core.GetHeight(), 20);
    // Other units reach the same count in Nm.
    for (auto [count, unit] : {std::pair{1000.0 / 24, 1}, {10000.0 / 24, 2}, {9000.0 / 24, 3}, {24 * 36.0 / 61, 4}}) {
        TScanParams p = Example();
        p.Count = count;
        p.Unit = unit;
        TCoreGeometry h;
        ASSERT_EQ(ComputeCoreGeometry(p, h), TScanRefusal::None);
        EXPECT_NEAR(h.Nm, 24.0, 1e-9) << unit;
        EXPECT_EQ(h.CoreWidth, 143) << unit;
    }
}

TEST_F(ScanWizardTest, CoreSetsTheReliefSlotAndPoolAndOnlyZMirrors)
{
    TCoreGeometry g;
    ASSERT_EQ(ComputeCoreGeometry(Example(), g), TScanRefusal::None);
    // Slot 0 repeated three times gives a colour pool of three entries.
    YarnColorRepeats[0] = 3;
    TScanParams p = Example();
    // A relief of 40 becomes YarnContrast. Light and Dark are the base lightness 128 plus and
    // minus 40, which is 168 and 88.
    p.Relief = 40;
    TDibImage s, none, z;
    ASSERT_TRUE(BuildCorePicture(p, g, s));
    EXPECT_EQ(YarnContrast, 40);
    EXPECT_EQ(YarnColors[0].Base, LabPixel(128, 128, 128, 255));
    EXPECT_EQ(YarnColors[0].Light, LabPixel(168, 128, 128, 255));
    EXPECT_EQ(YarnColors[0].Dark, LabPixel(88, 128, 128, 255));
    EXPECT_EQ(ChinePoolCount, 3);
    ASSERT_EQ(ChinePool.size(), 3u);
    EXPECT_EQ(ChinePool[2].Base, YarnColors[0].Base);
    // Direction 2 gives the same bytes as the default. Direction 1 mirrors each row: column x
    // equals column 142 - x of the default.
    p.TwistDirection = 2;
    ASSERT_TRUE(BuildCorePicture(p, g, none));
    p.TwistDirection = 1;
    ASSERT_TRUE(BuildCorePicture(p, g, z));
    EXPECT_EQ(yarntest::Bytes(none), yarntest::Bytes(s));
    bool differs = false;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 143; ++x) {
            EXPECT_EQ(Px(z, x, y), Px(s, 142 - x, y));
            differs |= Px(z, x, y) != Px(s, x, y);
        }
    // The mirror is checked only if the picture is not symmetric, so it must differ somewhere.
    EXPECT_TRUE(differs);
}

TEST_F(ScanWizardTest, BuildModulatesTheStripByTheCore)
{
    // 1000 x 40 becomes a strip of 500 x 20: f = round(500 / 143) = 3.
    const QImage picture = Plain(1000, 40, qRgb(90, 128, 128));
    // The strip is 20 rows high, so 1000 x 40 is halved to 500 x 20.
    TScanParams p = Example();
    TScanBuild b;
    ASSERT_EQ(CreateScannedYarn(picture, p, b), TScanRefusal::None);
    EXPECT_EQ(b.Repeats, 3);
    ASSERT_TRUE(WizardYarnPicture && TextureSourcePicture && b.Core);
    EXPECT_EQ(TextureSourcePicture->GetWidth(), 500);
    EXPECT_EQ(TextureSourcePicture->GetHeight(), 20);
    // The identity profile swaps bytes 0 and 2: L8 is the red byte, 90.
    EXPECT_EQ(yarntest::L8(Px(*TextureSourcePicture, 7, 7)), 90);
    const TDibImage& y = *WizardYarnPicture;
    ASSERT_EQ(y.GetWidth(), 3 * 143);
    ASSERT_EQ(y.GetHeight(), 20);
    for (int row = 0; row < 20; ++row)
        for (int x = 0; x < y.GetWidth(); ++x) {
            const uint32_t v = Px(y, x, row);
            ASSERT_EQ(yarntest::Alpha(v), 255);
            const uint32_t core = yarntest::L8(Px(*b.Core, x % 143, row));
            // The core's lightness scales the picture's by core / 128, capped at 255. A core of
            // 128 keeps 90; a core of 140 gives (90 x 140) >> 7 = 98. The second colour byte stays
            // 128 and alpha stays 255.
            ASSERT_EQ(yarntest::L8(v), std::min<uint32_t>(255, (90 * core) >> 7)) << x << "," << row;
            ASSERT_EQ(yarntest::A8(v), 128);
        }
    EXPECT_EQ(p.IrregularSections, 4); // irregularity 0: the count stays
    // The result is the core repeated three times, by the 20 rows of the strip.
    EXPECT_EQ(b.Result.size(), QSize(3 * 143, 20));
}

TEST_F(ScanWizardTest, BrightProductsCapAndNarrowStripsTakeOneCore)
{
    // 10 x 20 is narrower than one core: f = 1, stretched onto 143 columns.
    const QImage picture = Plain(10, 20, qRgb(250, 128, 128));
    TScanParams p = Example();
    TScanBuild b;
    ASSERT_EQ(CreateScannedYarn(picture, p, b), TScanRefusal::None);
    EXPECT_EQ(b.Repeats, 1);
    ASSERT_EQ(WizardYarnPicture->GetWidth(), 143);
    int capped = 0;
    for (int row = 0; row < 20; ++row)
        for (int x = 0; x < 143; ++x) {
            const uint32_t core = yarntest::L8(Px(*b.Core, x, row));
            const uint32_t v = Px(*WizardYarnPicture, x, row);
            EXPECT_EQ(yarntest::L8(v), std::min<uint32_t>(255, (250 * core) >> 7));
            // (250 x 131) >> 7 = 255, while 132 gives 257. So every core above 131 reaches the
            // cap.
            capped += core > 131;
            if (core > 131) {
                EXPECT_EQ(yarntest::L8(v), 255);
            }
        }
    EXPECT_GT(capped, 0);
}

TEST_F(ScanWizardTest, IrregularityWritesTheCountBack)
{
    const QImage picture = Plain(1000, 40, qRgb(90, 128, 128));
    TScanParams p = Example();
    p.Irregularity = 30;
    // With irregularity on, the section count is computed and written back into p, always between
    // 1 and the 40 asked for.
    p.IrregularSections = 40;
    TScanBuild b;
    ASSERT_EQ(CreateScannedYarn(picture, p, b), TScanRefusal::None);
    EXPECT_GE(p.IrregularSections, 1);
    EXPECT_LE(p.IrregularSections, 40);
    // The alpha of every seventh column on the middle row stays opaque.
    for (int x = 0; x < WizardYarnPicture->GetWidth(); x += 7)
        EXPECT_EQ(yarntest::Alpha(Px(*WizardYarnPicture, x, 10)), 255);
}

TEST_F(ScanWizardTest, RefusalsChangeNothing)
{
    // 11 marks the old relief: no refusal may change it, nor make either picture.
    YarnContrast = 11;
    const QImage photo = Plain(100, 40, qRgb(90, 128, 128));
    struct Case {
        const char* what;
        QImage picture;
        std::function<void(TScanParams&)> change;
        TScanRefusal expected;
    } cases[] = {
        {"no picture", QImage(), [](TScanParams&) {}, TScanRefusal::NoPicture},
        {"count 0", photo, [](TScanParams& p) { p.Count = 0; }, TScanRefusal::NotPositive},
        {"count below 0 in Tex", photo, [](TScanParams& p) { p.Count = -3;
             p.Unit = 1; }, TScanRefusal::NotPositive},
        {"plies 0", photo, [](TScanParams& p) { p.Plies = 0; }, TScanRefusal::NotPositive},
        {"material factor 0", photo, [](TScanParams& p) { p.MaterialFactor = 0; }, TScanRefusal::NotPositive},
        {"twist 0", photo, [](TScanParams& p) { p.Twist = 0; }, TScanRefusal::NotPositive},
        {"twist below 0", photo, [](TScanParams& p) { p.Twist = -400; }, TScanRefusal::NotPositive},
        {"diameter below 1", photo, [](TScanParams& p) { p.MaterialFactor = 1000; }, TScanRefusal::TooThin},
        {"core below 1", photo, [](TScanParams& p) { p.Twist = 100000000; }, TScanRefusal::TooThin},
        {"strip too wide", Plain(30000, 1, qRgb(1, 2, 3)), [](TScanParams&) {}, TScanRefusal::TooLarge},
        {"core too wide", photo,
         [](TScanParams& p) {
             p.Twist = 1;
             p.MaterialFactor = 200;
         },
         TScanRefusal::TooLarge},
    };
    for (const auto& c : cases) {
        TScanParams p = Example();
        c.change(p);
        TScanBuild b;
        EXPECT_EQ(CreateScannedYarn(c.picture, p, b), c.expected) << c.what;
        EXPECT_FALSE(WizardYarnPicture) << c.what;
        EXPECT_FALSE(TextureSourcePicture) << c.what;
        EXPECT_EQ(YarnContrast, 11) << c.what;
        // Each refusal has a message for the user.
        EXPECT_FALSE(ScanRefusalText(c.expected).empty()) << c.what;
    }
}

// ---- the window ------------------------------------------------------------------------------

TEST_F(ScanWizardTest, WindowOpensSelectsCutsUndoesAndCreates)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("yarn.png");
    // The dark pixel at (150,40) marks the place. After cutting at (100,20) it must show at
    // (50,20).
    QImage photo = Plain(400, 100, qRgb(200, 100, 50));
    photo.setPixel(150, 40, qRgb(1, 2, 3));
    ASSERT_TRUE(photo.save(file));

    // A new form starts from these editor values and a zoom range of 5 to 2000.
    TScanForm form;
    EXPECT_EQ(form.windowTitle().toStdString(), resources::MessageText("ScanWizardF", "IDS_1"));
    EXPECT_EQ(form.fil_titre->value(), 24.0);
    EXPECT_EQ(form.fil_densite->value(), 18.0);
    EXPECT_EQ(form.fil_irregularite->value(), 25);
    EXPECT_EQ(form.F_Irregularite->value(), 4);
    EXPECT_EQ(form.fil_prix->value(), 30.0);
    EXPECT_EQ(form.TB1->minimum(), 5);
    EXPECT_EQ(form.TB1->maximum(), 2000);
    // Nothing to undo does nothing; "Créer le fil" without a picture refuses.
    EXPECT_FALSE(form.UndoClick());
    EXPECT_FALSE(form.CreateYarn());
    // The refusal is shown to the user as one message.
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_FALSE(WizardYarnPicture);

    // The scripted file dialog answers with this path.
    dialogs.fileNames = {file.toStdString()};
    ASSERT_TRUE(form.OpenImageClick());
    EXPECT_EQ(form.WorkingPicture().size(), QSize(400, 100));
    // The views show 100 % until the zoom bar moves.
    EXPECT_EQ(form.ImageEnView1->GetImage()->ScaleX(), 1.0);
    // A file that cannot be read is said and keeps the picture.
    EXPECT_FALSE(form.OpenPicture(dir.filePath("missing.png").toStdString()));
    EXPECT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(form.WorkingPicture().size(), QSize(400, 100));

    // The select tool must be on for the selection to be set. The cut turns it off and clears the
    // selection.
    form.ActSelect->setChecked(true);
    form.SetSelection(QRect(100, 20, 200, 50));
    EXPECT_EQ(form.Selection(), QRect(100, 20, 200, 50));
    ASSERT_TRUE(form.CutClick());
    EXPECT_EQ(form.WorkingPicture().size(), QSize(200, 50));
    EXPECT_EQ(form.WorkingPicture().pixel(50, 20), qRgb(1, 2, 3));
    EXPECT_FALSE(form.ActSelect->isChecked());
    EXPECT_FALSE(form.CutClick()); // no selection any more
    ASSERT_TRUE(form.UndoClick());
    EXPECT_EQ(form.WorkingPicture().size(), QSize(400, 100));
    EXPECT_FALSE(form.UndoClick()); // the open had nothing before it

    // Zoom of both views.
    form.TB1->setValue(200);
    EXPECT_EQ(form.TB1->toolTip(), "200");
    EXPECT_EQ(form.ImageEnView1->GetImage()->ScaleX(), 2.0);

    form.fil_torsion->setValue(400);
    form.fil_irregularite->setValue(0);
    ASSERT_TRUE(form.CreateYarn());
    ASSERT_TRUE(WizardYarnPicture);
    ASSERT_TRUE(form.CorePicture);
    EXPECT_EQ(form.CorePicture->GetWidth(), 143);
    // 400 x 100 gives a strip of 80: f = round(80 / 143) = 1.
    EXPECT_EQ(WizardYarnPicture->GetWidth(), 143);
    // The twist editor is unbounded: 0 and below are refused with a message.
    form.fil_torsion->setValue(-5);
    const size_t shown = dialogs.messages.size();
    EXPECT_FALSE(form.CreateYarn());
    EXPECT_EQ(dialogs.messages.size(), shown + 1);
    EXPECT_EQ(WizardYarnPicture->GetWidth(), 143);
}

TEST_F(ScanWizardTest, FormShowsTheTextureSourceAgain)
{
    TScanParams p = Example();
    TScanBuild b;
    // 300 x 60 becomes a strip of 100 x 20.
    ASSERT_EQ(CreateScannedYarn(Plain(300, 60, qRgb(10, 20, 30)), p, b), TScanRefusal::None);
    // A new form takes the texture source as its working picture. Loading it is not an undo step.
    TScanForm form;
    EXPECT_EQ(form.WorkingPicture().size(), QSize(100, 20));
    // Lab to printer RGB gives the picture back through the identity profile.
    EXPECT_EQ(form.WorkingPicture().pixel(5, 5), qRgb(10, 20, 30));
    EXPECT_EQ(form.UndoDepth(), 0);
}

TEST_F(ScanWizardTest, CommandCopiesBackOnOkOnly)
{
    YarnEditors.fil_titre = 24;
    YarnEditors.fil_densite = 18;
    YarnEditors.fil_torsion = 400;
    YarnEditors.fil_irregularite_Longueur = 0;
    YarnEditors.fil_prix = 12.5;
    YarnEditors.ContrastEdit = 25;
    YarnType = 0;
    const QImage photo = Plain(600, 60, qRgb(90, 128, 128));
    // The timer fires inside the modal loop of TexturedWizardExecute, where the wizard is the
    // active modal widget. Its editors start from YarnEditors. It changes the contrast and the
    // count, builds the yarn, then closes with OK or Cancel.
    auto drive = [&](bool ok) {
        QTimer::singleShot(0, [&, ok] {
            auto* form = dynamic_cast<TScanForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->fil_torsion->value(), 400);
            EXPECT_EQ(form->fil_prix->value(), 12.5);
            form->SetWorkingPicture(photo);
            form->ContrastEdit->setValue(33);
            form->fil_titre->setValue(30);
            EXPECT_TRUE(form->CreateYarn());
            ok ? form->accept() : form->reject();
        });
        TexturedWizardExecute(nullptr);
    };
    // Cancel keeps the new pictures, slot 0, the pool and the relief; the
    // type and the editors stay.
    drive(false);
    EXPECT_TRUE(WizardYarnPicture);
    EXPECT_TRUE(TextureSourcePicture);
    EXPECT_EQ(YarnContrast, 33);
    EXPECT_EQ(YarnColors[0].Base, LabPixel(128, 128, 128, 255));
    EXPECT_EQ(YarnType, 0);
    EXPECT_EQ(YarnEditors.fil_titre, 24);
    EXPECT_EQ(YarnEditors.ContrastEdit, 25);
    // OK copies the editors back and makes the yarn textured.
    drive(true);
    // OK makes YarnType 5 and copies the editors back. It also sets the current yarn picture to
    // one as wide as the wizard's.
    EXPECT_EQ(YarnType, 5);
    EXPECT_EQ(YarnEditors.fil_titre, 30);
    EXPECT_EQ(YarnEditors.ContrastEdit, 33);
    EXPECT_EQ(YarnEditors.fil_prix, 12.5);
    ASSERT_TRUE(CurrentYarnPicture);
    EXPECT_EQ(CurrentYarnPicture->GetWidth(), WizardYarnPicture->GetWidth());
}
