// The weave wizard: its weaves, what OK writes into the fabric model and the
// product's INI file, the refused densities, cancel, the preview.
#include "data/DM.h"
#include "data/FabricFile.h"
#include "data/FabricModel.h"
#include "data/Settings.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "resources/Messages.h"
#include "simulation/YarnGeometry.h"
#include "yarn/DobbyWF.h"
#include "yarn/MainF.h"
#include "yarn/UnitSpin.h"

#include "TestSupport.h"

#include <QApplication>
#include <QButtonGroup>
#include <QImage>
#include <QKeyEvent>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <filesystem>

using namespace yarn;

namespace {

// Turns each matrix row into a string of '1' and '0', so weaves compare readably and show clearly
// in failure messages.
std::vector<std::string> Rows(const TMatrix& m)
{
    std::vector<std::string> rows;
    for (const auto& r : m) {
        std::string s;
        for (uint8_t c : r)
            s += c ? '1' : '0';
        rows.push_back(s);
    }
    return rows;
}

// Selects everything in the editor and types s as the keyboard would.
void Type(QWidget* w, const std::string& s)
{
    // w must be a TUnitSpinEdit. '.' maps to Key_Period, '-' to Key_Minus, and a digit to Key_0
    // plus its value. Each character is sent as a press followed by a release carrying it as text,
    // so the editor takes it as typed input replacing the selection.
    auto* e = static_cast<TUnitSpinEdit*>(w);
    e->setFocus();
    e->selectAll();
    for (char c : s) {
        const int key = c == '.' ? Qt::Key_Period : c == '-' ? Qt::Key_Minus : Qt::Key_0 + (c - '0');
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(w, &release);
    }
}

// ProductFolder is pointed at a temporary directory so the INI file lands there. The unit factor
// is 1, meaning per centimetre, and messages are in English. TearDown restores the folder, the
// factor and French, clears the quantities and resets the fabric.
class DobbyWizard : public ::testing::Test {
protected:
    void SetUp() override
    {
        dm.SetDefaultFabric();
        savedFolder_ = ProductFolder;
        savedFactor_ = data::DensityUnitFactor;
        ProductFolder = dir.Path() + "/";
        data::DensityUnitFactor = 1.0L;
        resources::SetActiveLanguage(resources::lgEnglish);
    }
    void TearDown() override
    {
        ProductFolder = savedFolder_;
        data::DensityUnitFactor = savedFactor_;
        resources::SetActiveLanguage(resources::lgFrench);
        for (auto& q : data::ColourwayQuantities)
            q.clear();
        dm.SetDefaultFabric();
    }
    std::string Ini() const { return dir.File("Vexo-Yarn.ini"); }
    void StoreDensities(const std::string& warp, const std::string& weft)
    {
        platform::TIniFile ini(Ini());
        ASSERT_TRUE(ini.WriteString("Default contexture", "Warp Density", warp));
        ASSERT_TRUE(ini.WriteString("Default contexture", "Weft Density", weft));
    }
    std::string Stored(const char* key) const
    {
        // "none" comes back when the key is missing, which keeps an absent key apart from any
        // stored value.
        return platform::TIniFile(Ini()).ReadString("Default contexture", key, "none");
    }
    // Traces of a former fabric that OK clears.
    void DirtyTheModel()
    {
        // Values are set at scattered indices so the checks after OK can see that each table was
        // cleared across its range.
        data::ColourwayFlags[7][3] = 9;
        data::ColourwayQuantities[99] = "12";
        data::ColourwayCrossNames[5][6] = "Navy";
        EmptyDents[20000] = 3;
        simulation::EndGeometry.resize(10);
        simulation::PickGeometry.resize(10);
        WeaveMatrix.assign(2, std::vector<uint8_t>(2, 1));
    }

    TDM dm;
    testsupport::TempDir dir;
    platform::TScopedScriptedDialogs dialogs;

private:
    std::string savedFolder_;
    long double savedFactor_ = 1.0L;
};

} // namespace

TEST(DobbyWeaves, EachItemGivesItsRows)
{
    // Item 0 is a 4 × 4 checker. In item 1, each row shifts its two set ends one place right. In
    // item 2, rows come in pairs, and each pair shifts its four set ends two places right.
    EXPECT_EQ(Rows(DobbyWeave(0)), (std::vector<std::string>{"0101", "1010", "0101", "1010"}));
    EXPECT_EQ(Rows(DobbyWeave(1)), (std::vector<std::string>{"1100", "0110", "0011", "1001"}));
    EXPECT_EQ(Rows(DobbyWeave(2)), (std::vector<std::string>{"11110000", "11110000", "00111100", "00111100",
                                                            "00001111", "00001111", "11000011", "11000011"}));
}

// A new user without an INI file: plain weave, 28 and 20 per centimetre; OK
// writes the plain dobby fabric and remembers the densities.
TEST_F(DobbyWizard, OkWithTheDefaultsWritesThePlainWeave)
{
    ASSERT_FALSE(std::filesystem::exists(Ini()));
    DirtyTheModel();
    TDobbyWizardFrom w;
    EXPECT_EQ(w.windowTitle().toStdString(), "Dobby wizard");
    EXPECT_EQ(w.ItemIndex(), 0);
    EXPECT_EQ(w.ChaineEdit->text().toStdString(), "28.00");
    EXPECT_EQ(w.TrameEdit->text().toStdString(), "20.00");
    ASSERT_TRUE(w.GoBtnClick());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.LastText();

    EXPECT_EQ(Rows(LiftPlan), Rows(DobbyWeave(0)));
    EXPECT_EQ(ShaftCount, 4);
    EXPECT_EQ(PicksInRepeat, 4);
    EXPECT_EQ(ThreadingRepeat, 4);
    EXPECT_EQ(FinishedWidth, 150.0L);
    EXPECT_EQ(RawWidth, 150.0L);
    // 150 cm at 28 ends per centimetre gives 4200 ends, all in the body, with no selvedge ends.
    EXPECT_EQ(TotalEnds, 4200);
    EXPECT_EQ(BodyEnds, 4200);
    EXPECT_EQ(LeftSelvedgeEnds, 0);
    EXPECT_EQ(RightSelvedgeEnds, 0);
    EXPECT_NEAR(static_cast<double>(ReedNumber), 12.13872832369942, 1e-12);
    for (long double d : WeftDensities)
        EXPECT_EQ(d, 20.0L);
    EXPECT_EQ(WarpDensity, 28.0L);
    EXPECT_EQ(WarpFinishedDensity, 28.0L);
    // The former fabric's traces are gone; the window's close empties the weave matrix.
    EXPECT_EQ(data::ColourwayFlags[7][3], 0);
    // The quantities are reset to the text "0", not emptied.
    EXPECT_EQ(data::ColourwayQuantities[99], "0");
    EXPECT_EQ(data::ColourwayQuantities[0], "0");
    EXPECT_TRUE(data::ColourwayCrossNames[5][6].empty());
    EXPECT_EQ(EmptyDents[20000], 0);
    EXPECT_TRUE(simulation::EndGeometry.empty());
    EXPECT_TRUE(simulation::PickGeometry.empty());
    EXPECT_TRUE(WeaveMatrix.empty());

    // The densities are stored as plain numbers, without the two decimals the editors show.
    EXPECT_EQ(Stored("Warp Density"), "28");
    EXPECT_EQ(Stored("Weft Density"), "20");
}

// The other two weaves: the preview follows the click, OK writes their repeats.
TEST_F(DobbyWizard, TwillsGiveTheirRepeats)
{
    for (int item : {1, 2}) {
        TDobbyWizardFrom w;
        w.findChild<QRadioButton*>(QString("RGArmure%1").arg(item))->click();
        EXPECT_EQ(w.ItemIndex(), item);
        EXPECT_EQ(Rows(w.Weave), Rows(DobbyWeave(item)));
        ASSERT_TRUE(w.GoBtnClick());
        const int n = item == 2 ? 8 : 4;
        EXPECT_EQ(ShaftCount, n);
        EXPECT_EQ(PicksInRepeat, n);
        EXPECT_EQ(ThreadingRepeat, n);
        EXPECT_EQ(Rows(LiftPlan), Rows(DobbyWeave(item)));
    }
}

// Densities shown in inches; what is typed there is stored per centimetre.
TEST_F(DobbyWizard, InchesAreShownAndCentimetresStored)
{
    // Densities are shown per inch, so 28 per centimetre shows as 28 × 2.54 = 71.12 and 20 as
    // 50.80, while Value() stays in centimetres.
    data::DensityUnitFactor = data::DensityUnitFactors[2];
    StoreDensities("28.0", "20.0");
    TDobbyWizardFrom w;
    EXPECT_EQ(w.ChaineEdit->text().toStdString(), "71.12");
    EXPECT_EQ(w.TrameEdit->text().toStdString(), "50.80");
    EXPECT_DOUBLE_EQ(static_cast<double>(w.ChaineEdit->Value()), 28.0);
    // 76.2 per inch is 30 per centimetre and 25.4 per inch is 10, so 150 cm holds 150 × 30 = 4500
    // ends.
    Type(w.ChaineEdit, "76.2");
    Type(w.TrameEdit, "25.4");
    ASSERT_TRUE(w.GoBtnClick());
    EXPECT_EQ(TotalEnds, 4500);
    EXPECT_NEAR(static_cast<double>(WeftDensities[15]), 10.0, 1e-12);
    EXPECT_EQ(Stored("Warp Density"), "30");
    EXPECT_EQ(Stored("Weft Density"), "10");

    // Reopened, the wizard shows them again.
    TDobbyWizardFrom again;
    EXPECT_EQ(again.ChaineEdit->text().toStdString(), "76.20");
    EXPECT_EQ(again.TrameEdit->text().toStdString(), "25.40");
}

// Unreadable stored values give the defaults.
TEST_F(DobbyWizard, UnreadableStoredDensitiesGiveTheDefaults)
{
    // "lots" is not a number and "1e999" is out of range, so both fall back to 28 and 20.
    StoreDensities("lots", "1e999");
    long double warp = 0, weft = 0;
    ReadDefaultContexture(warp, weft);
    EXPECT_EQ(warp, 28.0L);
    EXPECT_EQ(weft, 20.0L);
}

// Densities the tables cannot hold are refused: a message, the dialog stays
// open, nothing is written.
TEST_F(DobbyWizard, ImpossibleDensitiesAreRefused)
{
    // A warp of 0, a negative warp, 334 or 0.001 gives message IDS_9. A weft of 0 or a negative
    // weft gives IDS_10.
    StoreDensities("28", "20");
    const std::vector<uint8_t> iniBefore = testsupport::ReadFile(Ini());
    const struct {
        long double warp, weft;
        const char* id;
    } cases[] = {{0, 20, "IDS_9"},   {-1, 20, "IDS_9"},     {334, 20, "IDS_9"},
                 {0.001L, 20, "IDS_9"}, {28, 0, "IDS_10"}, {28, -5, "IDS_10"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<double>(c.warp));
        dialogs.messages.clear();
        data::ColourwayQuantities[3] = "kept";
        TDobbyWizardFrom w;
        w.ChaineEdit->SetValue(c.warp);
        w.TrameEdit->SetValue(c.weft);
        EXPECT_FALSE(w.GoBtnClick());
        EXPECT_NE(w.result(), QDialog::Accepted);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.LastText(), resources::MessageText("DobbyWF", c.id));
        // After each refusal, the default fabric's end count and reed number are unchanged, as are
        // the quantities and the INI bytes.
        EXPECT_EQ(TotalEnds, 4480);
        EXPECT_EQ(ReedNumber, 12.93L);
        EXPECT_EQ(data::ColourwayQuantities[3], "kept");
        EXPECT_EQ(testsupport::ReadFile(Ini()), iniBefore);
    }
    // The widest fabric the tables hold is taken.
    TDobbyWizardFrom w;
    // 333 × 150 = 49950 ends is accepted, whereas 334 would give 50100.
    w.ChaineEdit->SetValue(333);
    EXPECT_TRUE(w.GoBtnClick());
    EXPECT_EQ(TotalEnds, 49950);
}

// Cancel only empties the weave matrix.
TEST_F(DobbyWizard, CancelWritesNothingButTheEmptyWeaveMatrix)
{
    // The matrix is filled first, so its emptying on cancel can be seen.
    WeaveMatrix.assign(4, std::vector<uint8_t>(4, 1));
    {
        TDobbyWizardFrom w;
        w.findChild<QRadioButton*>("RGArmure2")->click();
        w.ChaineEdit->SetValue(40);
        // The weave and density are changed before the reject. The block then closes the window,
        // so its close runs before the checks.
        w.reject();
    }
    EXPECT_TRUE(WeaveMatrix.empty());
    EXPECT_EQ(ShaftCount, 4);
    // The default fabric's 4 shafts and all-zero lift plan stay as they were.
    EXPECT_EQ(Rows(LiftPlan), (std::vector<std::string>(4, "0000")));
    EXPECT_EQ(TotalEnds, 4480);
    EXPECT_EQ(WarpDensity, 28.0L);
    EXPECT_FALSE(std::filesystem::exists(Ini()));
}

// The main window's completion: a dobby fabric with a straight draw, one warp
// and one weft yarn, two ends per dent, its densities computed.
TEST_F(DobbyWizard, CompletedFabricIsAStraightDraw)
{
    // These values are set so the test can see completion overwrite each of them.
    IsJacquard = true;
    TuftsEnabled = true;
    WarpSequenceLength = 3;
    WarpSequence[0] = 2;
    PickTableLength = 2;
    PickFlags[0] = 1;
    Threading.fill(5);
    TDobbyWizardFrom w;
    w.findChild<QRadioButton*>("RGArmure2")->click();
    ASSERT_TRUE(w.GoBtnClick());
    CompleteDobbyFabric(dm);
    EXPECT_FALSE(IsJacquard);
    EXPECT_FALSE(TuftsEnabled);
    EXPECT_EQ(ThreadingRepeat, 8);
    EXPECT_EQ(PicksInRepeat, 8);
    EXPECT_EQ(ColourwayCount, 1);
    EXPECT_EQ(WarpSequenceLength, 1);
    EXPECT_EQ(WeftSequenceLength, 1);
    EXPECT_EQ(WarpSequence[0], 0);
    EXPECT_EQ(WarpSequence[49999], 0);
    EXPECT_EQ(PickTableLength, 1);
    EXPECT_EQ(PickFlags[1], 0);
    EXPECT_EQ(DentingRepeat, 4);
    // Every 997th end is sampled. The threading is the straight draw e % 8, and the dent marker is
    // set when e % 4 is 2 or 3. For example, end 997 has shaft 5 and no marker.
    for (int e = 0; e < 50000; e += 997) {
        EXPECT_EQ(Threading[size_t(e)], e % 8);
        EXPECT_EQ(DentMarkers[size_t(e)], (e % 4) > 1 ? 1 : 0);
    }
    EXPECT_EQ(dm.GetMediumDenting(false), 2);
    EXPECT_EQ(WarpFinishedDensity, 28.0L);
    EXPECT_EQ(WeftFinishedDensity, 20.0L);
    // With a straight draw, the weave matrix built from the threading and the lift plan equals the
    // 8 × 8 weave itself.
    dm.BuildWeaveMatrix();
    EXPECT_EQ(Rows(WeaveMatrix), Rows(DobbyWeave(2)));
}

// The preview, painted offscreen: 8 × 8 cells, white where the end is over
// the weft, row 0 at the bottom, navy outlines.
TEST_F(DobbyWizard, PreviewShowsTheSelectedWeave)
{
    // The preview is 80 × 80 pixels with 10-pixel cells. Cell (i, j) has its centre at (10j + 5,
    // 75 − 10i) and its left edge at x = 10j. The 4 × 4 weaves wrap by their size, so they repeat
    // twice. For example, cell (1, 2) has its centre at (25, 65).
    TDobbyWizardFrom w;
    for (int item : {0, 1, 2}) {
        SCOPED_TRACE(item);
        w.findChild<QRadioButton*>(QString("RGArmure%1").arg(item))->click();
        const QImage img = w.PaintBox1->grab().toImage();
        ASSERT_EQ(img.size(), QSize(80, 80));
        const TMatrix weave = DobbyWeave(item);
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j) {
                const bool up = weave[size_t(i) % weave.size()][size_t(j) % weave.size()];
                EXPECT_EQ(img.pixelColor(10 * j + 5, 75 - 10 * i), up ? QColor(Qt::white) : QColor(Qt::black))
                    << i << "," << j;
                EXPECT_EQ(img.pixelColor(10 * j, 75 - 10 * i), QColor(0, 0, 128));
            }
    }
}
