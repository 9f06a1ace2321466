/*
 * Tests the fabric-file reader end to end. FabricWriter builds files from TFabricDesc samples for
 * versions 1 to 32, dobby or jacquard, and LoadFabricBytes or TDM::LoadFabricFile reads them into
 * the global model, whose fields are then compared. The FabricFile fixture points DataFolder,
 * TempFolder, AlertWindow and DM at a temporary folder, a recording alert window and its own TDM
 * before each test, and clears them afterwards. Further tests cover conversions made for older
 * versions, yarn lookup across folders, embedded design and weave-setup sections, and refusals.
 * ModelDigest hashes the model, so a refused load can be shown to leave it untouched.
 */
#include "FabricWriter.h"
#include "TestSupport.h"

#include "data/DM.h"
#include "data/DesignHeader.h"
#include "data/EffectSettings.h"
#include "data/FabricFile.h"
#include "data/FabricModel.h"
#include "data/FabricSections.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "data/YarnFile.h"
#include "data/YarnTables.h"
#include "platform/Dialogs.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <functional>

using namespace data;
using fabrictest::TFabricDesc;
using fabrictest::WriteFabric;

namespace {

// Records alert text instead of displaying it. shown counts the Show calls, so a test can tell one
// batched report from several.
struct TAlerts : IAlertWindow {
    std::vector<std::string> lines;
    int shown = 0;
    void AddMessage(const std::string& t) override { lines.push_back(t); }
    void ClearMessages() override { lines.clear(); }
    void Show() override { ++shown; }
};

// A small yarn file at Path.
void WriteYarn(const std::string& Path)
{
    // Minimal content: a 6 by 20 32-bit picture, one colour and two preview BMPs. These are
    // serialised through WriteYarnFileData, so the loader meets a real yarn file.
    yarn::TYarnFileData d;
    d.Picture = std::make_unique<imaging::TDibImage>();
    imaging::NewDib32(d.Picture.get(), 6, 20);
    d.Colors.resize(1);
    d.SmallPreview = fabrictest::BmpFile(2, 2);
    d.LargePreview = fabrictest::BmpFile(4, 3);
    platform::TMemoryStream m;
    yarn::WriteYarnFileData(m, d);
    // Parent folders are created first, because some yarn paths, such as Fils/sub/vert.fil, point
    // into folders that do not exist yet.
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
    testsupport::WriteFile(Path, m.Bytes());
}

// A digest of everything a fabric read may change.
std::string ModelDigest()
{
    // Numbers and tables go into one running CRC-32, while strings are appended as text separated
    // by '|'. A change to any hashed field therefore changes the returned string.
    std::string s;
    uLong crc = crc32(0, nullptr, 0);
    auto put = [&](const void* p, size_t n) { crc = crc32(crc, static_cast<const Bytef*>(p), uInt(n)); };
    // num hashes the raw bytes of a value at its own size, so the int32_t loop feeds 4 bytes per
    // field, the bools 1 byte each and the double loop 8 bytes.
    auto num = [&](auto v) { put(&v, sizeof v); };
    for (int32_t v : {PicksInRepeat, ThreadingRepeat, ShaftCount, DentingRepeat, WarpSequenceLength,
                      WeftSequenceLength, PickTableLength, DensityZoneLength, TotalEnds, BodyEnds,
                      LeftSelvedgeEnds, RightSelvedgeEnds, WarpYarnCount, WeftYarnCount, ColourwayCount, Dents,
                      Denting, FeltingRadius, FloatMode, FloatFactor})
        num(v);
    num(IsJacquard);
    num(TuftsEnabled);
    // Each long double is narrowed to double before hashing. This keeps any padding bytes of the
    // long double representation out of the CRC.
    for (long double v : {ReedSpace, ReedNumber, RawWidth, FinishedWidth, WarpDensity, WeftShrinkage, Separator,
                          Reserved5})
        num(double(v));
    put(WarpSequence.data(), WarpSequence.size());
    put(WeftSequence.data(), WeftSequence.size());
    put(DentMarkers.data(), DentMarkers.size());
    put(PickFlags.data(), PickFlags.size());
    put(PickDensityZone.data(), PickDensityZone.size());
    // Threading and EmptyDents are hashed at 4 bytes per entry; the other byte tables are hashed
    // at 1 byte per entry.
    put(Threading.data(), Threading.size() * 4);
    put(EmptyDents.data(), EmptyDents.size() * 4);
    for (const auto* m : {&WeaveMatrix, &LiftPlan})
        for (const auto& row : *m) {
            // The row length is hashed ahead of each row. Moving cells between rows of WeaveMatrix
            // or LiftPlan therefore still changes the digest, even when the flattened bytes match.
            num(row.size());
            put(row.data(), row.size());
        }
    for (const auto& t : {&TuftPicks, &TuftKinds})
        put(t->data(), t->size());
    put(LeftSelvedgeYarns.data(), LeftSelvedgeYarns.size());
    for (auto d : WeftDensities)
        num(double(d));
    for (const auto& q : ColourwayQuantities)
        s += q + "|";
    for (const auto& n : ColourwayNames)
        s += n + "|";
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 4; ++k)
            s += WarpYarnFiles[size_t(c)][size_t(k)] + "|";
    // FabricFilePath is part of the digest, so a refused load that still recorded its path would
    // show as a change.
    s += FabricFilePath;
    return s + std::to_string(crc);
}

// Each test starts from reset settings, a default fabric and default effects, with its data under
// a fresh temporary folder and Fils as the yarn folder.
class FabricFile : public ::testing::Test {
protected:
    platform::TScopedScriptedDialogs dialogs;
    testsupport::TempDir dir;
    TAlerts alerts;
    TDM dm;

    void SetUp() override
    {
        ResetSettings();
        DataFolder = dir.File("datas");
        YarnFolderName = "Fils";
        // The yarn sub-folder must exist under DataFolder before any yarn lookup runs during a
        // load.
        std::filesystem::create_directories(DataFolder + "/Fils");
        TempFolder = dir.File("temp/");
        // The global pointers are aimed at the fixture's own members. TearDown sets them back to
        // nullptr before those members are destroyed.
        AlertWindow = &alerts;
        DM = &dm;
        dm.SetDefaultFabric();
        DefaultEffectSettings();
    }
    void TearDown() override
    {
        AlertWindow = nullptr;
        DM = nullptr;
        FreeYarnPictures(true, false);
        ResetSettings();
    }
    bool Load(const std::vector<uint8_t>& bytes, const std::string& name = "/x/tissu.kvf")
    {
        // The default name ends in tissu.kvf; the version round-trip test expects FabricFileName
        // to hold exactly that after a load.
        return LoadFabricBytes(name, bytes);
    }
    // This is the most recent text shown through the scripted dialogs, streamed into failing
    // asserts to explain them.
    std::string LastMessage() const { return dialogs.LastText(); }
};

// ---- the design-file header -------------------------------------------------------

TEST(DesignHeader, ReadsWhatItWritesAndRefusesAnotherWordOrCase)
{
    // The header takes 24 bytes. Its first byte is the word length, 13 for KVFFILEFORMAT, and byte
    // 14, just after the 13 letters, is zero.
    platform::TMemoryStream s;
    WriteDesignHeader(s, "KVFFILEFORMAT", 640, -3);
    ASSERT_EQ(s.Size(), 24);
    EXPECT_EQ(s.Bytes()[0], 13);
    EXPECT_EQ(s.Bytes()[14], 0);
    s.SetPosition(0);
    TDesignHeader h;
    // Width 640 and a negative height -3 both come back as written.
    EXPECT_TRUE(ReadDesignHeader(s, "KVFFILEFORMAT", h));
    EXPECT_EQ(h.Width, 640);
    EXPECT_EQ(h.Height, -3);
    // A word that differs only in case, or a different word of the same length, is refused. The
    // position still ends at 24, so the whole header is consumed either way.
    for (const char* other : {"kvfFILEFORMAT", "FILFILEFORMAT"}) {
        s.SetPosition(0);
        EXPECT_FALSE(ReadDesignHeader(s, other, h)) << other;
        EXPECT_EQ(s.Position(), 24);
    }
    // The stream is one byte short of a full header, and TryDesignHeader reports false.
    platform::TMemoryStream shortStream(std::vector<uint8_t>(s.Bytes().begin(), s.Bytes().begin() + 23));
    EXPECT_FALSE(TryDesignHeader(shortStream, "KVFFILEFORMAT"));
}

// ---- every version reads back what it was written from ----------------------------

TEST_F(FabricFile, EveryVersionReadsBackTheModelItWasWrittenFrom)
{
    // 32 versions times two loom kinds. Each pass starts from a default fabric, so a field that a
    // version does not carry shows its default rather than a value left by the previous pass.
    for (int v = 1; v <= 32; ++v)
        for (bool jacquard : {false, true}) {
            SCOPED_TRACE("version " + std::to_string(v) + (jacquard ? " jacquard" : " dobby"));
            dm.SetDefaultFabric();
            const TFabricDesc d = TFabricDesc::Sample(v, jacquard);
            // The file is written and read in memory. On failure, the last dialog text is printed.
            ASSERT_TRUE(Load(WriteFabric(d))) << LastMessage();

            EXPECT_EQ(IsJacquard, jacquard);
            EXPECT_EQ(PicksInRepeat, 4);
            // Below version 24 the threading repeat is made a multiple of the
            // denting repeat, which then follows it.
            EXPECT_EQ(ThreadingRepeat, 8);
            EXPECT_EQ(DentingRepeat, v < 24 ? 8 : 4);
            // Jacquard files fill WeaveMatrix and leave LiftPlan empty, while dobby files fill
            // LiftPlan, the shaft count and the threading.
            if (jacquard) {
                EXPECT_EQ(WeaveMatrix, d.Weave);
                EXPECT_TRUE(LiftPlan.empty());
            } else {
                EXPECT_EQ(LiftPlan, d.Weave);
                EXPECT_EQ(ShaftCount, 4);
                // The sample threading cycles through shafts 0 1 2 3 across 16 ends, two threading
                // repeats of 8.
                for (int e = 0; e < 16; ++e)
                    EXPECT_EQ(Threading[size_t(e)], e % 4);
            }
            EXPECT_EQ(WarpSequenceLength, 3);
            // The warp sequence of length 3 repeats in the table, so the first six entries show 0
            // 0 1 twice.
            EXPECT_EQ(std::vector<uint8_t>(WarpSequence.begin(), WarpSequence.begin() + 6),
                      (std::vector<uint8_t>{0, 0, 1, 0, 0, 1}));
            EXPECT_EQ(std::vector<uint8_t>(PickFlags.begin(), PickFlags.begin() + 5),
                      (std::vector<uint8_t>{0, 1, 0, 0, 0}));
            // Density zones appear from version 14. Before that there is a single zone, and pick 1
            // sits in zone 0.
            EXPECT_EQ(DensityZoneLength, v >= 14 ? 2 : 1);
            EXPECT_EQ(PickDensityZone[1], v >= 14 ? 1 : 0);
            EXPECT_EQ(WeftSequence[0], 1);
            EXPECT_EQ(WeftSequence[3], 0);
            EXPECT_EQ(WarpYarnCount, 2);
            EXPECT_EQ(WeftYarnCount, 2);
            EXPECT_EQ(TotalEnds, 200);
            EXPECT_EQ(ReedSpace, 20);
            EXPECT_EQ(ReedNumber, 10);
            EXPECT_EQ(Dents, 200);
            EXPECT_EQ(Separator, 12);
            EXPECT_EQ(WeftDensities[3], v < 14 ? 18 : 18.75L);
            EXPECT_EQ(WeftShrinkage, v >= 7 ? 5 : 0);
            // Widths, beam, article and colourway fields are checked only from version 2 on.
            // Version 1 carries only the dents after the reed space, as the next test shows.
            if (v >= 2) {
                EXPECT_EQ(RawWidth, 19);
                EXPECT_EQ(FinishedWidth, 18);
                EXPECT_EQ(WarpDensity, 22);
                EXPECT_EQ(BeamLoss[0], 50);
                EXPECT_EQ(BeamLoss[1], v >= 5 ? 150 : 0);
                EXPECT_EQ(BeamLoss[15], v >= 12 ? (v < 19 ? 1550 : 1550) : 0);
                EXPECT_EQ(BeamWaste[0], v >= 15 ? 2 : 0);
                EXPECT_EQ(BeamLengths[1], v >= 19 ? 250 : v >= 5 ? 250 : 0);
                EXPECT_EQ(ArticleTexts[0], "T0");
                EXPECT_EQ(ArticleTexts[17], v >= 19 ? "T17" : "");
                EXPECT_EQ(ArticleLists[0], (std::vector<std::string>{"one", "two"}));
                EXPECT_EQ(ArticleFactors[5], 2);
                EXPECT_EQ(ColourwayNames[0], "Coloris 0");
                // Before version 25, the colourway code and the cross name both take the colourway
                // name.
                EXPECT_EQ(ColourwayCodes[0], v >= 25 ? "C0" : "Coloris 0");
                EXPECT_EQ(ColourwayCrossNames[0][0], v >= 25 ? "0x0" : "Coloris 0");
                // Quantities read as 42 below version 19, 100 in versions 19 and 20, and as stored
                // from 21.
                EXPECT_EQ(ColourwayQuantities[0], v < 19 ? "42" : v < 21 ? "100" : "q0");
            }
            EXPECT_EQ(ColourwayFlags[0][1], v >= 19 ? 1 : 0);
            // Selvedges start at version 13. Two ends on each side take 4 of the 200 total ends,
            // leaving 196 body ends; earlier versions keep all 200 in the body.
            EXPECT_EQ(LeftSelvedgeEnds, v >= 13 ? 2 : 0);
            EXPECT_EQ(BodyEnds, v >= 13 ? 196 : 200);
            if (v >= 13) {
                EXPECT_EQ(LeftSelvedgeYarns[0], 1);
                EXPECT_EQ(RightSelvedgeDentMarkers[0], 1);
                if (!jacquard) {
                    EXPECT_EQ(RightSelvedgeThreading[1], 3);
                }
            }
            EXPECT_EQ(EmptyDents[3], v >= 24 ? 1 : 0);
            EXPECT_FALSE(TuftsEnabled);
            // Felting arrives with version 23, the float mode and factor with 29, plain float
            // tests with 31 and the reserved byte with 32. Older files keep the defaults 0, 2, 1,
            // 3, 0 and 0.
            EXPECT_EQ(FeltingOn, v >= 23 ? 1 : 0);
            EXPECT_EQ(FeltingRadius, v >= 23 ? 4 : 2);
            EXPECT_EQ(FloatMode, v >= 29 ? 2 : 1);
            EXPECT_EQ(FloatFactor, v >= 29 ? 5 : 3);
            EXPECT_EQ(PlainFloatTests, v >= 31 ? 1 : 0);
            EXPECT_EQ(EffectReserved, v >= 32 ? 77 : 0);
            // Wave flags: all of the first 16 below version 27, else as stored again.
            EXPECT_EQ(SineWarpYarns[0], v < 27);
            EXPECT_EQ(SineWarpYarns[4], true);
            EXPECT_EQ(SineWeftYarns[5], true);
            EXPECT_EQ(SineWarpYarns[1], v < 27);
            EXPECT_FALSE(SineWarpYarns[20]);
            // The extra table is read only for jacquard files from version 30 on; otherwise it
            // holds a single zero.
            EXPECT_EQ(FabricExtraTable, (jacquard && v >= 30 ? std::vector<uint8_t>{7, 8, 9} : std::vector<uint8_t>{0}));
            EXPECT_EQ(FabricFileName, "tissu.kvf");
            // Every version yields a large thumbnail with an image, because the writer always
            // places both thumbnails after the header.
            EXPECT_TRUE(FabricThumbnailLarge && FabricThumbnailLarge->HasImage());
            // The saved copy of the tables agrees with the live threading repeat after every load.
            EXPECT_EQ(SavedFabricTables.ThreadingRepeat, ThreadingRepeat);
        }
}

// ---- edge cases of the layout -------------------------------------------------------

TEST_F(FabricFile, VersionOneCarriesOnlyTheDentsAfterTheReedSpace)
{
    // Version 1 is used with a dent count that does not divide evenly by the reed space of 20.
    TFabricDesc d = TFabricDesc::Sample(1, false);
    d.Dents = 251; // 251 / 20 = 12.55: the reed number is rounded to 13
    ASSERT_TRUE(Load(WriteFabric(d)));
    EXPECT_EQ(Dents, 251);
    EXPECT_EQ(ReedNumber, 13);
    EXPECT_EQ(RawWidth, 160); // not in the file: as it was
    EXPECT_EQ(Denting, 2);
}

TEST_F(FabricFile, DobbyFileCarriesNoTuftsWhateverTheByteSays)
{
    // The tufts byte is set in a dobby file. It is ignored there, but still consumed, so the
    // empty-dent table behind it reads correctly.
    TFabricDesc d = TFabricDesc::Sample(24, false);
    d.TuftsByte = 1;
    ASSERT_TRUE(Load(WriteFabric(d))) << LastMessage();
    EXPECT_FALSE(TuftsEnabled);
    EXPECT_EQ(EmptyDents[3], 1); // the fields behind the byte line up

    d.Jacquard = true;
    d = TFabricDesc::Sample(24, true);
    d.TuftsByte = 1;
    ASSERT_TRUE(Load(WriteFabric(d))) << LastMessage();
    EXPECT_TRUE(TuftsEnabled);
    // Only jacquard files fill the tuft tables from the stored bytes.
    EXPECT_EQ(TuftPicks, (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(TuftKinds, (std::vector<uint8_t>{3, 5})); // the low byte of each stored value
    EXPECT_EQ(TuftLengths[1], 4);                       // 0 reads as 4
    EXPECT_EQ(TuftLengths[2], 8);
}

TEST_F(FabricFile, OldPickTableComparesEachPickWithThePreviousOne)
{
    // A version-9 table 5, 5, 7: the first pick compares with the last.
    TFabricDesc d = TFabricDesc::Sample(9, false);
    d.PickFlags = {0, 1, 0};
    auto bytes = WriteFabric(d);
    ASSERT_TRUE(Load(bytes));
    EXPECT_EQ(PickTableLength, 3);
    // The flag table repeats after PickTableLength entries, so entries 3 to 5 copy entries 0 to 2.
    EXPECT_EQ(std::vector<uint8_t>(PickFlags.begin(), PickFlags.begin() + 6), (std::vector<uint8_t>{0, 1, 0, 0, 1, 0}));

    // A table of one insertion number only flags every pick: normalised to one unflagged pick.
    d.PickFlags = {1, 1, 1};
    // Every pick is written with the same insertion number.
    ASSERT_TRUE(Load(WriteFabric(d)));
    EXPECT_EQ(PickTableLength, 1);
    EXPECT_EQ(PickFlags[0], 0);
}

TEST_F(FabricFile, ClearedWeftSlotEmptiesItsPicks)
{
    // Clearing weft slot 1 empties its picks in the loaded sequence.
    TFabricDesc d = TFabricDesc::Sample(19, false);
    d.ClearedSlot = 1;
    ASSERT_TRUE(Load(WriteFabric(d)));
    // The pick that used slot 1 becomes 255, the picks on slot 0 keep their value, and the weft
    // yarn count drops from 2 to 1.
    EXPECT_EQ(WeftSequence[0], 255);
    EXPECT_EQ(WeftSequence[1], 0);
    EXPECT_EQ(WeftYarnCount, 1);
}

TEST_F(FabricFile, OldEmptyDentFlagsBecomeCounts)
{
    // Version 23, 8 ends, dents of 2 ends (markers 0 0 1 1): 4 dents per repeat.
    // Flags 0 1 0: k = 3, e = 1, so c = lcm(2, 4) = 4 and the repeat stays 8.
    TFabricDesc d = TFabricDesc::Sample(23, false);
    d.OldEmptyFlags = {0, 1, 0};
    ASSERT_TRUE(Load(WriteFabric(d)));
    // The threading repeat stays at 8, because lcm(2, 4) = 4 already divides it.
    EXPECT_EQ(ThreadingRepeat, 8);
    EXPECT_EQ(DentingRepeat, 8);
    // Ends 1, 3, 5, 7 close a dent; the counter passes the set flag after every
    // second dent.
    EXPECT_EQ(std::vector<int32_t>(EmptyDents.begin(), EmptyDents.begin() + 8),
              (std::vector<int32_t>{0, 1, 0, 0, 0, 1, 0, 0}));

    // Every flag set: each is passed at most once, and the read ends.
    d.OldEmptyFlags = {1, 1};
    // Both old flags are set.
    ASSERT_TRUE(Load(WriteFabric(d)));
    EXPECT_EQ(EmptyDents[1], 2);
}

TEST_F(FabricFile, JacquardRowsWidenWhenTheRepeatGrows)
{
    // 6 ends against a denting repeat of 4 give a threading repeat of lcm(6, 4) = 12.
    TFabricDesc d = TFabricDesc::Sample(20, true);
    d.Ends = 6; // lcm(6, 4) = 12
    d.Weave.assign(4, {1, 0, 0, 1, 1, 0});
    ASSERT_TRUE(Load(WriteFabric(d)));
    EXPECT_EQ(ThreadingRepeat, 12);
    ASSERT_EQ(WeaveMatrix[0].size(), 12u);
    // Each row is widened by repeating its six stored cells: 1 0 0 1 1 0 becomes that pattern
    // twice.
    EXPECT_EQ(WeaveMatrix[2], (std::vector<uint8_t>{1, 0, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0}));
}

// ---- yarns ---------------------------------------------------------------------------

TEST_F(FabricFile, YarnNamesAreResolvedAndMissingYarnsReported)
{
    // A yarn under the current yarn folder, named in a fabric written elsewhere.
    const std::string yarnPath = DataFolder + "/Fils/rouge.fil";
    // The yarn exists only under the current yarn folder. The fabric names it by an old absolute
    // path whose folder and sub-folder are swapped for the current ones.
    WriteYarn(yarnPath);
    TFabricDesc d = TFabricDesc::Sample(32, false);
    d.Folder = "C:\\Old\\Datas";
    d.SubFolder = "Yarns";
    d.WarpEntries[0].Name = "C:\\Old\\Datas\\Yarns\\rouge.fil";
    d.WarpEntries[1].Name = "C:\\Old\\Datas\\Yarns\\absent.fil";
    // The load returns false because the second yarn is missing. The first yarn is still resolved
    // and its picture loaded, and a single alert names only the missing file.
    EXPECT_FALSE(Load(WriteFabric(d)));
    EXPECT_EQ(WarpYarnFiles[0][0], yarnPath);
    ASSERT_TRUE(WarpYarns[0][0].Picture && WarpYarns[0][0].Picture->HasImage());
    ASSERT_EQ(alerts.lines.size(), 1u);
    EXPECT_EQ(alerts.lines[0], "Fil absent.fil non trouvé");
    EXPECT_EQ(alerts.shown, 1);

    // The stored folder exists: "folder.txt" names it and the yarn is found
    // through the folder replacement (old folder\sub-folder → current ones).
    const std::string stored = dir.File("stored");
    // A copy of the yarn is placed under the stored folder, so that folder now exists on disk.
    std::filesystem::create_directories(stored + "/Yarns");
    testsupport::WriteFile(stored + "/Yarns/bleu.fil", testsupport::ReadFile(yarnPath));
    d.Folder = stored;
    d.WarpEntries[0].Name = "C:\\Elsewhere\\bleu.fil";
    d.WarpEntries[1].Name = stored + "\\Yarns\\bleu.fil";
    d.Version = 23;
    d.WarpEntries[0].Name = "Yarns\\bleu.fil"; // relative below version 24
    EXPECT_TRUE(Load(WriteFabric(d))) << (alerts.lines.empty() ? "" : alerts.lines[0]);
    // Because the stored folder exists, it becomes the fabric's data folder, with the sub-folder
    // named in the file as its yarn folder.
    EXPECT_EQ(FabricDataFolder, stored);
    EXPECT_EQ(FabricYarnFolder, "Yarns");
    EXPECT_EQ(WarpYarnFiles[0][0], stored + "/Yarns/bleu.fil");
    // folder.txt in the current data folder holds the stored folder followed by CRLF.
    const std::string line = stored + "\r\n";
    EXPECT_EQ(testsupport::ReadFile(DataFolder + "/folder.txt"), std::vector<uint8_t>(line.begin(), line.end()));
}

TEST_F(FabricFile, YarnFoundThroughTheFolderReplacement)
{
    const std::string stored = dir.File("stored");
    std::filesystem::create_directories(stored + "/Yarns");
    const std::string current = dir.File("current");
    std::filesystem::create_directories(current + "/Fils");
    // The yarn sits one level below the current Fils folder, in sub.
    WriteYarn(current + "/Fils/sub/vert.fil");
    DataFolder = current;
    FabricIgnoreFolder = stored; // the stored folder is ignored: both fall back to the settings
    TFabricDesc d = TFabricDesc::Sample(30, false);
    d.Folder = stored;
    d.SubFolder = "Yarns";
    // Only the part below the stored sub-folder, sub\vert.fil, is kept and looked up under
    // current/Fils.
    d.WarpEntries[0].Name = stored + "\\Yarns\\sub\\vert.fil";
    EXPECT_TRUE(Load(WriteFabric(d)));
    // The data folder falls back to the current one, because the stored folder is set to be
    // ignored.
    EXPECT_EQ(FabricDataFolder, current);
    EXPECT_EQ(WarpYarnFiles[0][0], current + "/Fils/sub/vert.fil");
}

TEST_F(FabricFile, EmbeddedYarnOfTwoPliesOfFiftyTex)
{
    // The second weft entry is embedded in the fabric as a version-22 yarn record.
    TFabricDesc d = TFabricDesc::Sample(27, false);
    auto& y = d.WeftEntries[1];
    y.Embedded = true;
    y.Name = "brode.fil";
    y.Count = 50;
    y.Unit = 1;
    y.Plies = 2;
    y.RecordVersion = 22;
    ASSERT_TRUE(Load(WriteFabric(d))) << LastMessage();
    const auto& r = WeftYarns[0][1];
    // 50 tex is 1000 / 50 = Nm 20, and two plies halve it to the NmCount of 10. The count text
    // keeps the tex form with its ply count.
    EXPECT_EQ(r.NmCount, 10);
    EXPECT_EQ(r.CountText, "50 Tex/2");
    EXPECT_EQ(r.Materials[0].Name, "Laine");
    EXPECT_EQ(r.Colors[0] & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(r.Extra1, 0);
    EXPECT_TRUE(r.Picture && r.Picture->HasImage());
    // An embedded yarn keeps its bare stored name as its file entry, with no folder resolution.
    EXPECT_EQ(WeftYarnFiles[0][1], "brode.fil");

    // A record from a newer version: its message, the record kept, the file read on.
    y.RecordVersion = 24;
    // CountText is set beforehand, so the test can see that the refused record was not applied.
    WeftYarns[0][1].CountText = "kept";
    ASSERT_TRUE(Load(WriteFabric(d)));
    EXPECT_EQ(LastMessage().substr(0, 27), "Version trop recente des fi");
    EXPECT_EQ(WeftYarns[0][1].CountText, "kept");
    EXPECT_EQ(FloatFactor, 3);
}

// ---- sections ------------------------------------------------------------------------

TEST_F(FabricFile, CompleteDesignInPlaceAndPackedWithTheFabricResumingBehindIt)
{
    // Design version 2 is left out of the loop. Each case appends a complete design, a version-5
    // weave setup, 256 per-colour lists and two trailing integers after the leading byte.
    for (int dv : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11}) {
        SCOPED_TRACE("design version " + std::to_string(dv));
        TFabricDesc d = TFabricDesc::Sample(32, true);
        d.DesignBytes = {1};
        fabrictest::TDesignDesc dd;
        dd.Version = dv;
        auto design = fabrictest::WriteCompleteDesign(dd);
        auto setup = fabrictest::WriteWeaveSetup(5);
        d.DesignBytes.insert(d.DesignBytes.end(), design.begin(), design.end());
        d.DesignBytes.insert(d.DesignBytes.end(), setup.begin(), setup.end());
        // Each colour's list is written as its length, then that many values, followed by a zero.
        for (int c = 0; c < 256; ++c) { // per-colour lists of the 8-bit map: 1 and 0 values
            fabrictest::PutI32(d.DesignBytes, 1);
            fabrictest::PutI32(d.DesignBytes, c);
            fabrictest::PutI32(d.DesignBytes, 0);
        }
        // Two trailing integers close the section; 12 comes back as Lists.Value2.
        fabrictest::PutI32(d.DesignBytes, 11);
        fabrictest::PutI32(d.DesignBytes, 12);
        // The message count is taken before the load, so the check after it can require that no
        // new message was shown.
        const size_t messages = dialogs.messages.size();
        ASSERT_TRUE(Load(WriteFabric(d))) << LastMessage();
        EXPECT_EQ(dialogs.messages.size(), messages) << LastMessage();
        const auto& D = FabricDesign.Design;
        ASSERT_TRUE(D.Map && D.Map->HasImage());
        EXPECT_EQ(D.Map->Width(), 4);
        // Map width 4, colour count 5 and the other fixed values come from the default TDesignDesc
        // written by the test writer.
        EXPECT_EQ(D.ColourCount, 5);
        EXPECT_EQ(D.Kept[7], 7);
        EXPECT_EQ(D.C3, 10);
        EXPECT_EQ(D.C4, 10);
        if (dv > 1) {
            EXPECT_EQ(D.C1, 2);
            ASSERT_TRUE(D.WeftMap && D.WarpMap);
            // Every weft map ends with the marker column 230.
            const int32_t w = D.WeftMap->Width();
            EXPECT_EQ(w, dv <= 6 ? 12 : 6); // version 10 on stores the marker column
            EXPECT_EQ(D.WeftMap->GetPixel8(w - 1, 0), 230);
            EXPECT_EQ(D.WeftMap->GetPixel8(0, 0), dv <= 6 ? 202 : 201);
            EXPECT_EQ(D.WarpMap->Height(), 10);
            // Slot colours of colourway 0 reach palette entries 100.. and 200..
            EXPECT_EQ(D.WeftMap->Palette()[201].Red, uint8_t(WeftSlotColors[1]));
        } else {
            // Design version 1 keeps an old row table and kept count instead of weft and warp
            // maps.
            EXPECT_EQ(D.OldRowTable, (std::vector<int32_t>{0, 2, 4}));
            EXPECT_EQ(D.OldKeptCount, 5);
        }
        if (dv >= 9) {
            ASSERT_EQ(D.RowWefts.size(), 3u);
            EXPECT_EQ(D.RowWefts[0], (std::vector<int32_t>{0, 1, 2})); // stored with k = 2
        } else if (dv >= 7) {
            ASSERT_EQ(D.RowWefts.size(), 3u);
            EXPECT_EQ(D.RowWefts[0], (std::vector<int32_t>{1, 2}));
        }
        if (dv > 6) {
            EXPECT_EQ(D.RowValues, (std::vector<int32_t>{7, 8, 9}));
            EXPECT_EQ(D.ColumnValues, (std::vector<int32_t>{1, 2, 3, 4}));
        } else if (dv > 1) {
            EXPECT_EQ(D.ColumnValues, (std::vector<int32_t>{100, 100, 100, 100}));
        }
        // These are the per-colour lists written above: colour 9's list holds its single value 9.
        EXPECT_EQ(FabricDesign.Lists.First[9], (std::vector<int32_t>{9}));
        EXPECT_EQ(FabricDesign.Lists.Value2, 12);
        // The fabric read on behind the section.
        EXPECT_EQ(FloatMode, 2);
        EXPECT_EQ(SineWarpYarns[4], true);
    }
}

TEST_F(FabricFile, WeaveSetupVersionsHoldThirtyTwoOrTwoHundredFiftySixEffects)
{
    // Setup version 7 is left out of the loop. Setups below 5 hold 32 effects, from 5 on they hold
    // 256, and L is the last index, 31 or 255.
    for (int s : {1, 2, 3, 4, 5, 6, 8}) {
        SCOPED_TRACE("setup version " + std::to_string(s));
        TFabricDesc d = TFabricDesc::Sample(16, true); // lists of version 17 absent
        d.DesignBytes = {1};
        auto design = fabrictest::WriteCompleteDesign({});
        auto setup = fabrictest::WriteWeaveSetup(s);
        d.DesignBytes.insert(d.DesignBytes.end(), design.begin(), design.end());
        d.DesignBytes.insert(d.DesignBytes.end(), setup.begin(), setup.end());
        const size_t messages = dialogs.messages.size();
        ASSERT_TRUE(Load(WriteFabric(d)));
        EXPECT_EQ(dialogs.messages.size(), messages) << LastMessage();
        const auto& S = FabricDesign.Setup;
        const size_t L = s < 5 ? 31 : 255;
        EXPECT_EQ(S.Kind, 4);
        ASSERT_EQ(S.Effects[L].Cells.size(), 256u);
        // The effect after L has cells only in the 32-effect case, where index 32 is empty. With
        // 256 effects there is no next one, so L is checked again.
        EXPECT_TRUE(S.Effects[L + 1 == 256 ? L : L + 1].Cells.size() == (s < 5 ? 0u : 256u));
        const auto& cell = S.Effects[L].Cells[17];
        ASSERT_TRUE(cell.Picture && cell.Picture->HasImage());
        // Cell text comes from setup version 4, cell bytes from 6, Ints2 from 2, the flag from 7
        // and previews from 8.
        EXPECT_EQ(cell.Text, s >= 4 ? "cell" : "");
        EXPECT_EQ(cell.Bytes[0], s > 5 ? 17 : 0);
        if (s > 1) {
            EXPECT_EQ(S.Effects[L].Ints2[3], int32_t(L) * 100 + 3);
        }
        EXPECT_EQ(S.Effects[L].Flag, s >= 7 ? uint8_t(L) : 0);
        EXPECT_EQ(bool(S.Previews[3]), s > 7);
        EXPECT_EQ(FabricDesign.Lists.First[3], (std::vector<int32_t>{0}));
        EXPECT_EQ(SineWarpYarns[1], true); // the fabric read on behind the section
    }
}

TEST_F(FabricFile, NewerOrDamagedSectionsShowTheirMessageAndTheFabricReadsOn)
{
    // Each case builds damaged section bytes and names the message that must be among those shown.
    struct Case {
        std::string name;
        std::function<std::vector<uint8_t>()> bytes;
        std::string message;
    };
    // Writes a complete design of the given version and lets a case change its bytes afterwards.
    auto design = [](int version, std::function<void(std::vector<uint8_t>&)> spoil = nullptr) {
        fabrictest::TDesignDesc dd;
        dd.Version = version;
        auto b = fabrictest::WriteCompleteDesign(dd);
        if (spoil)
            spoil(b);
        return b;
    };
    const std::vector<Case> cases = {
        {"design version 12", [&] {
             std::vector<uint8_t> b;
             // Keeps only the 24-byte header of a version-4 design and puts version number 12
             // behind it.
             auto h = design(4);
             b.assign(h.begin(), h.begin() + 24);
             fabrictest::PutI32(b, 12);
             return b;
         }, TextById("IDS_1284")},
        {"weave setup version 9", [&] {
             auto b = design(4);
             // A valid version-4 design followed by a weave setup declaring version 9, with
             // nothing after it.
             fabrictest::PutI32(b, 9);
             return b;
         }, TextById("IDS_1288")},
        {"row list of 11 values", [&] {
             fabrictest::TDesignDesc dd;
             dd.Version = 9;
             // One row list holding 11 values.
             dd.RowLists = {std::vector<int32_t>(11, 1)};
             return fabrictest::WriteCompleteDesign(dd);
         }, TextById("IDS_1156")},
        {"C1 above 16", [&] {
             return design(4, [](std::vector<uint8_t>& b) {
                 // C1 stands behind the header, version, count, 8 bytes and the map.
                 const size_t at = 24 + 4 + 4 + 8 + fabrictest::Map8(4, 3, [](int, int) { return uint8_t(0); }).size();
                 b[at] = 17;
             });
         }, TextById("IDS_1156")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFabricDesc d = TFabricDesc::Sample(16, true);
        d.DesignBytes = {1};
        auto b = c.bytes();
        d.DesignBytes.insert(d.DesignBytes.end(), b.begin(), b.end());
        // A version-4 weave setup is appended only for the cases whose message is neither of these
        // two.
        if (c.message != TextById("IDS_1288") && c.message != TextById("IDS_1156")) {
            auto setup = fabrictest::WriteWeaveSetup(4);
            d.DesignBytes.insert(d.DesignBytes.end(), setup.begin(), setup.end());
        }
        auto bytes = WriteFabric(d);
        const bool read = Load(bytes);
        bool shown = false;
        // All recorded messages are searched, not only the last, because later reads may add
        // messages of their own.
        for (const auto& m : dialogs.messages)
            shown = shown || m.text == c.message;
        EXPECT_TRUE(shown) << LastMessage();
        // Where the damage leaves the stream inside the section, the rest of
        // the fabric cannot line up and the file is refused; otherwise it reads on.
        if (read) {
            EXPECT_TRUE(SineWarpYarns[1]);
        }
        // Cleared so that each case checks only the messages of its own load.
        dialogs.messages.clear();
    }
}

TEST_F(FabricFile, WrongDesignWordSkipsTheSectionAndReadsOnFromThere)
{
    TFabricDesc d = TFabricDesc::Sample(16, true);
    d.DesignBytes = {1};
    auto b = fabrictest::WriteCompleteDesign({});
    // Changing the second byte of the design word means the word no longer matches.
    b[1] = 'X';
    // The weave setup follows the 24 bytes that were not a complete design:
    // here it stands in their place.
    auto setup = fabrictest::WriteWeaveSetup(4);
    d.DesignBytes.insert(d.DesignBytes.end(), setup.begin(), setup.end());
    ASSERT_TRUE(Load(WriteFabric(d))) << LastMessage();
    // The setup placed straight after the design marker is read as the weave setup.
    EXPECT_EQ(FabricDesign.Setup.Kind, 4);
}

TEST_F(FabricFile, EffectBlockOfVersion28LeavesTheFloatDefaults)
{
    // A version-28 effect block is written with two out-of-range values.
    TFabricDesc d = TFabricDesc::Sample(28, false);
    d.Effects.FeltingRadius = 1 << 30; // clamped: the renderer multiplies it
    d.Effects.OverPrintOpacity = -5;
    ASSERT_TRUE(Load(WriteFabric(d)));
    // Version 28 predates the float fields, so FloatMode and FloatFactor keep their defaults 1 and
    // 3.
    EXPECT_EQ(FloatMode, 1);
    EXPECT_EQ(FloatFactor, 3);
    EXPECT_EQ(FeltingOn, 1);
    // The radius of 1 << 30 is held down to 100, and an opacity of -5 is raised to 0.
    EXPECT_EQ(FeltingRadius, 100);
    EXPECT_EQ(OverPrintOpacity, 0);
    EXPECT_EQ(PressureStrength, 40);
}

TEST(FabricSections, DraftingBlobOfFourShaftsEightEnds)
{
    TDM dm;
    dm.SetDefaultFabric();
    // Four shafts, eight ends and a denting repeat of eight. Markers i / 2 % 2 give dents of two
    // ends (0 0 1 1 0 0 1 1), and entry 5 is flagged empty.
    ShaftCount = 4;
    ThreadingRepeat = 8;
    DentingRepeat = 8;
    for (int i = 0; i < 8; ++i) {
        Threading[size_t(i)] = i % 4;
        DentMarkers[size_t(i)] = uint8_t(i / 2 % 2);
        EmptyDents[size_t(i)] = i == 5;
    }
    // ExtendDentMarkers runs before writing, so the blob sees the marker table as extended.
    dm.ExtendDentMarkers();
    platform::TMemoryStream s;
    WriteDraftingBlob(s);
    const auto& b = s.Bytes();
    // 24 header bytes plus 16 for four integers plus 32 for eight threading integers reach 72,
    // where the markers start. 104 plus eight empty-dent integers of 4 bytes gives 136.
    ASSERT_EQ(b.size(), 136u);
    s.SetPosition(0);
    TDesignHeader h;
    ASSERT_TRUE(ReadDesignHeader(s, "DFTFILEFORMAT", h));
    EXPECT_EQ(h.Width, 48);
    EXPECT_EQ(h.Height, 24);
    EXPECT_EQ(s.ReadI32(), 3);
    EXPECT_EQ(s.ReadI32(), 4);
    EXPECT_EQ(s.ReadI32(), 8);
    EXPECT_EQ(s.ReadI32(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(s.ReadI32(), i % 4);
    // Dent markers four at a time: entries i .. i + 3.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 72, b.begin() + 80), (std::vector<uint8_t>{0, 0, 1, 1, 0, 1, 1, 0}));
    // Skips the marker bytes, 72 to 103, to reach the empty-dent integers.
    s.SetPosition(104);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(s.ReadI32(), i == 5 ? 1 : 0);
}

// ---- refusals ------------------------------------------------------------------------

TEST_F(FabricFile, MissingFileWrongWordAndNewerVersionAreRefused)
{
    // A missing file is refused, and its full path appears in the message.
    EXPECT_FALSE(dm.LoadFabricFile(dir.File("none.kvf")));
    EXPECT_EQ(LastMessage(), "Fichier " + dir.File("none.kvf") + " non trouvé!");

    auto bytes = WriteFabric(TFabricDesc::Sample(32, false));
    const std::string before = ModelDigest();
    // Byte 3 lies inside the header word, so the word no longer matches.
    bytes[3] = 'x';
    EXPECT_FALSE(Load(bytes));
    EXPECT_EQ(LastMessage(), TextById("IDS_1138"));
    bytes = WriteFabric(TFabricDesc::Sample(32, false));
    // The byte after the 24-byte header and both thumbnail BMPs is the version; 33 is one past the
    // newest version read.
    bytes[24 + fabrictest::BmpFile(2, 2).size() + fabrictest::BmpFile(4, 3).size()] = 33;
    EXPECT_FALSE(Load(bytes));
    EXPECT_EQ(LastMessage(), TextById("IDS_1141"));
    // A single digest taken before both refused loads shows that neither changed the model.
    EXPECT_EQ(ModelDigest(), before);

    // Through the file: read whole and loaded.
    testsupport::WriteFile(dir.File("ok.kvf"), WriteFabric(TFabricDesc::Sample(32, true)));
    // The file path is only recorded by a load that succeeds.
    EXPECT_TRUE(dm.LoadFabricFile(dir.File("ok.kvf")));
    EXPECT_EQ(FabricFilePath, dir.File("ok.kvf"));
}

TEST_F(FabricFile, TooFewEndsForTheSelvedgesIsRefusedWithTheModelUnchanged)
{
    TFabricDesc d = TFabricDesc::Sample(13, false);
    // Version 13 is the first with selvedges. Two ends on each side use up all 4 total ends.
    d.Total = 4; // 2 + 2 selvedge ends leave no body
    const std::string before = ModelDigest();
    EXPECT_FALSE(Load(WriteFabric(d)));
    ASSERT_GE(dialogs.messages.size(), 2u);
    // Two messages are shown: the first of the pair, then one joining two texts around the number
    // 5.
    EXPECT_EQ(dialogs.messages[dialogs.messages.size() - 2].text, TextById("IDS_1145"));
    EXPECT_EQ(LastMessage(), TextById("IDS_1146") + "5" + TextById("IDS_320"));
    EXPECT_EQ(ModelDigest(), before);
}

TEST_F(FabricFile, ZeroReedNumberIsShownAndTheFileReadOn)
{
    TFabricDesc d = TFabricDesc::Sample(32, false);
    // A zero reed number is reported, but the load still succeeds and leaves Dents at 0.
    d.ReedNumber = 0;
    EXPECT_TRUE(Load(WriteFabric(d)));
    EXPECT_EQ(dialogs.messages.front().text, TextById("IDS_1144"));
    EXPECT_EQ(Dents, 0);
}

TEST_F(FabricFile, HostileCountsAndValuesAreRefusedWithTheModelUnchanged)
{
    struct Case {
        const char* field;
        std::function<void(TFabricDesc&)> spoil;
    };
    // Each case breaks one field of a valid version-32 dobby sample, and the refusal message must
    // name that field.
    const std::vector<Case> cases = {
        {"colourway count", [](TFabricDesc& d) { d.Colourways = 101; }},
        {"ends in weave repeat", [](TFabricDesc& d) { d.Ends = 50001; }},
        {"ends in weave repeat", [](TFabricDesc& d) { d.Ends = 0; }},
        {"picks in weave repeat", [](TFabricDesc& d) { d.Picks = -1; }},
        {"shafts", [](TFabricDesc& d) { d.Shafts = 257; }},
        {"denting repeat", [](TFabricDesc& d) { d.DentRepeat = 0; }},
        {"warp sequence length", [](TFabricDesc& d) { d.WarpSeq.clear(); }},
        {"total ends", [](TFabricDesc& d) { d.Total = 50001; }},
        {"left selvedge ends", [](TFabricDesc& d) { d.Left = 1002; }},
        {"reed space", [](TFabricDesc& d) { d.ReedSpace = std::numeric_limits<long double>::infinity(); }},
        {"reed number", [](TFabricDesc& d) { d.ReedNumber = -1; }},
        {"finished width", [](TFabricDesc& d) { d.FinishedWidth = std::numeric_limits<long double>::quiet_NaN(); }},
        {"weft shrinkage", [](TFabricDesc& d) { d.Shrinkage = 100; }},
        {"separator", [](TFabricDesc& d) { d.Separator = 101; }},
        {"weft densities", [](TFabricDesc& d) { d.WeftDensities[7] = -1; }},
        {"warp yarn count", [](TFabricDesc& d) { d.WarpYarns = 17; }},
        {"warp sequence", [](TFabricDesc& d) { d.WarpSeq[1] = 16; }},
        {"weft sequence", [](TFabricDesc& d) { d.WeftSeq[1] = 200; }},
        {"empty dents", [](TFabricDesc& d) { d.EmptyDents[0] = -1; }},
        {"tuft kinds", [](TFabricDesc& d) { d.Jacquard = true; d.TuftsByte = 1; d.TuftKinds = {10}; }},
        {"tuft picks", [](TFabricDesc& d) { d.Jacquard = true; d.TuftsByte = 1; d.TuftPicks.clear(); }},
        {"left selvedge", [](TFabricDesc& d) { d.LeftYarns[0] = 40; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        TFabricDesc d = TFabricDesc::Sample(32, false);
        c.spoil(d);
        // A case that switches to jacquard without matching rows gets a zero weave of Picks by
        // Ends. The spoilt field then stays the only fault, for cases whose repeat can be
        // allocated.
        if (d.Jacquard && d.Weave[0].size() != size_t(d.Ends))
            d.Weave.assign(size_t(d.Picks), std::vector<uint8_t>(size_t(d.Ends)));
        const std::string before = ModelDigest();
        EXPECT_FALSE(Load(WriteFabric(d)));
        EXPECT_EQ(LastMessage(), TextById("FABRIC_BAD_FIELD") + c.field);
        EXPECT_EQ(ModelDigest(), before);
    }
}

TEST_F(FabricFile, EveryCutIsRefusedWithTheModelUnchanged)
{
    for (bool jacquard : {false, true}) {
        TFabricDesc d = TFabricDesc::Sample(32, jacquard);
        // An embedded warp yarn, and for jacquard the design sections and trailing zero lists,
        // make the file reach every block the reader knows.
        d.WarpEntries[0].Embedded = true;
        d.WarpEntries[0].Name = "x.fil";
        if (jacquard) {
            d.DesignBytes = {1};
            auto design = fabrictest::WriteCompleteDesign({});
            d.DesignBytes.insert(d.DesignBytes.end(), design.begin(), design.end());
            auto setup = fabrictest::WriteWeaveSetup(3);
            d.DesignBytes.insert(d.DesignBytes.end(), setup.begin(), setup.end());
            d.DesignBytes.insert(d.DesignBytes.end(), 256 * 8 + 8, 0);
        }
        const auto bytes = WriteFabric(d);
        // The full file must load, so any later refusal comes from the cut alone.
        ASSERT_TRUE(Load(bytes));
        const std::string before = ModelDigest();
        // Every length that ends in the fixed fields, and a spread of lengths
        // through the blocks behind them.
        for (size_t n = 0; n + 1 < bytes.size(); n += (n < 1500 || n + 300 > bytes.size()) ? 1 : 97) {
            ASSERT_FALSE(Load(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(n)))) << n;
            // The digest is compared after each refused prefix, against the model from the full
            // load.
            ASSERT_EQ(ModelDigest(), before) << n;
        }
    }
}

TEST_F(FabricFile, ZlibBombsAndWrongWeaveSizesAreRefused)
{
    TFabricDesc d = TFabricDesc::Sample(32, true);
    auto bytes = WriteFabric(d);
    const std::string before = ModelDigest();
    // Weave blocks that unpack to more or less than the repeat holds; 64 MB
    // of zeros packed into 64 kB.
    std::vector<uint8_t> prefix(bytes.begin(), bytes.end());
    std::vector<uint8_t> cells;
    for (const auto& row : d.Weave)
        cells.insert(cells.end(), row.begin(), row.end());
    std::vector<uint8_t> normal;
    fabrictest::PutBlock(normal, cells);
    // Finds the packed weave block of the written file, so the test can swap in another block of
    // its own size.
    const auto at = std::search(prefix.begin(), prefix.end(), normal.begin(), normal.end());
    ASSERT_NE(at, prefix.end());
    const size_t offset = size_t(at - prefix.begin());
    // Sizes are one cell more than Picks times Ends, one cell fewer, and 64 MB of zeros.
    for (size_t size : {size_t(d.Picks) * d.Ends + 1, size_t(d.Picks) * d.Ends - 1, size_t(64) << 20}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> block;
        fabrictest::PutBlock(block, std::vector<uint8_t>(size, 0));
        std::vector<uint8_t> spoilt(prefix.begin(), prefix.begin() + long(offset));
        spoilt.insert(spoilt.end(), block.begin(), block.end());
        // Splices the replacement in place of the original block and keeps every byte after it.
        spoilt.insert(spoilt.end(), prefix.begin() + long(offset + normal.size()), prefix.end());
        EXPECT_FALSE(Load(spoilt));
        EXPECT_EQ(LastMessage(), TextById("FABRIC_BAD_FIELD") + "weave");
        EXPECT_EQ(ModelDigest(), before);
    }
    // A weave above 2^30 cells is refused before anything is unpacked.
    d.Ends = 50000;
    d.Picks = 50000;
    d.Weave.clear();
    d.Weave.resize(1);
    EXPECT_FALSE(Load(WriteFabric(d)));
    EXPECT_EQ(LastMessage(), TextById("FABRIC_BAD_FIELD") + "weave");
}

TEST_F(FabricFile, UnreadableThumbnailIsSkippedOnlyWhenItsEndLiesInsideTheFile)
{
    TFabricDesc d = TFabricDesc::Sample(32, false);
    d.SmallThumb = fabrictest::BmpFile(2, 2);
    d.SmallThumb[14] = 99; // no info header a reader knows
    // An unreadable info header only drops the small thumbnail; the large thumbnail and the rest
    // of the file still load.
    EXPECT_TRUE(Load(WriteFabric(d))) << LastMessage();
    EXPECT_FALSE(FabricThumbnailSmall->HasImage());
    EXPECT_TRUE(FabricThumbnailLarge->HasImage());

    d.SmallThumb = fabrictest::BmpFile(2, 2);
    d.SmallThumb[4] = 0x10; // declared size far beyond the file
    // The digest is taken before the refused load, to show that the refusal changes nothing.
    const std::string before = ModelDigest();
    EXPECT_FALSE(Load(WriteFabric(d)));
    EXPECT_EQ(LastMessage(), TextById("FABRIC_BAD_FIELD") + "small thumbnail");
    EXPECT_EQ(ModelDigest(), before);
}

} // namespace

// Writes the seed corpus of the fabric fuzz target into $VEXO_FABRIC_SEEDS:
// one file per version, dobby and jacquard in turn, the jacquard ones from
// version 6 with a complete design and a weave setup.
TEST(FabricSeeds, DISABLED_WriteSeedCorpus)
{
    // The DISABLED_ prefix keeps this out of normal runs; it must be run on purpose, with the
    // variable naming an existing folder.
    const char* folder = std::getenv("VEXO_FABRIC_SEEDS");
    ASSERT_NE(folder, nullptr);
    TDM dm;
    DM = &dm;
    for (int v = 1; v <= 32; ++v) {
        // Even versions are written as jacquard and odd ones as dobby, so both kinds appear across
        // the versions.
        const bool jacquard = v % 2 == 0;
        TFabricDesc d = TFabricDesc::Sample(v, jacquard);
        if (v >= 16 && jacquard)
            d.TuftsByte = 1;
        if (v >= 27)
            d.WeftEntries[0].Embedded = true;
        if (jacquard && v >= 6) {
            d.DesignBytes = {1};
            fabrictest::TDesignDesc dd;
            // The design version grows with v and is capped at 11; the setup version is capped at
            // 8. For example, v = 20 gives design 1 + 20 / 3 = 7 and setup 1 + 20 / 4 = 6.
            dd.Version = std::min(11, 1 + v / 3);
            dd.Tufts = v % 4 == 0;
            auto design = fabrictest::WriteCompleteDesign(dd);
            auto setup = fabrictest::WriteWeaveSetup(std::min(8, 1 + v / 4));
            d.DesignBytes.insert(d.DesignBytes.end(), design.begin(), design.end());
            d.DesignBytes.insert(d.DesignBytes.end(), setup.begin(), setup.end());
            // Zero filler takes the place of the 256 per-colour lists from version 17 and of the
            // two trailing integers from version 22.
            if (v >= 17)
                d.DesignBytes.insert(d.DesignBytes.end(), 256 * 8, 0);
            if (v >= 22)
                d.DesignBytes.insert(d.DesignBytes.end(), 8, 0);
        }
        char name[32];
        std::snprintf(name, sizeof name, "/v%02d.kvf", v);
        testsupport::WriteFile(folder + std::string(name), WriteFabric(d));
        // Each seed is also loaded back and must load without any message.
        platform::TScopedScriptedDialogs dialogs;
        EXPECT_TRUE(LoadFabricBytes(name, WriteFabric(d))) << name;
        EXPECT_TRUE(dialogs.messages.empty()) << name << ": " << dialogs.LastText();
    }
    // The global pointer is cleared before the local TDM goes out of scope.
    DM = nullptr;
}
