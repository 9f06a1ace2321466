/*
 * Exercises the INI reader and writer on in-memory bytes and on files in temporary folders, then
 * the helpers that locate the home, XDG, settings and system folders. Reads find sections and keys
 * without regard to letter case, the first occurrence wins, quotes are stripped only in matching
 * pairs, and numbers parse strictly. Writes change one line in place, keep the rest of the file
 * with its line ends and encoding, refuse names that cannot be stored, and leave the file as it
 * was on failure. An object sees changes made on disk by others, and BeginUpdate with EndUpdate
 * gathers writes into one file write.
 */
#include "TestSupport.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>

using namespace platform;

namespace {
// Returns the file's bytes unchanged, so the tests compare exact bytes, CR LF and single-byte
// characters included.
std::string ReadText(const std::string& path)
{
    auto b = testsupport::ReadFile(path);
    return std::string(b.begin(), b.end());
}
void WriteText(const std::string& path, const std::string& s)
{
    testsupport::WriteFile(path, std::vector<uint8_t>(s.begin(), s.end()));
}
} // namespace

// Names and values are trimmed of spaces, a comment line and a key before any section are dropped,
// keys under the second [SIMULATION] header are hidden by the first, and the bytes 0xA0, 0xE9 and
// 0x80 read as Windows-1252 characters.
TEST(IniFile, ReadsWithWindowsSemantics)
{
    TIniFile ini = TIniFile::FromBytes(
        "; comment=1\r\n"
        "orphan=before any section\r\n"
        "[Simulation]\r\n"
        "  Number of Core =  3 \r\n"
        "number OF core=9\r\n"          // duplicate: the first wins
        "Quoted=\"  padded  \"\r\n"
        "Single='x'\r\n"
        "Mixed=\"x'\r\n"
        "Inner=a \"b\" c\r\n"
        "Hex1=0x1F\r\n"
        "Hex2=$ff\r\n"
        "Neg=-12\r\n"
        "Bad=12abc\r\n"
        "Big=2147483648\r\n"
        "BoolText=True\r\n"
        "BoolZero=0\r\n"
        "BoolNum=7\r\n"
        "Float=2.5e1\r\n"
        "FloatComma=2,5\r\n"
        "Eq=a=b\r\n"
        "[ Display ]\r\n"
        "Premier Cadre a\xA0 Droite=True\r\n"
        "Name=Caf\xE9 \x80\r\n"
        "[SIMULATION]\r\n"
        "Later=not seen\r\n");

    EXPECT_EQ(ini.ReadString("simulation", "NUMBER of core", "d"), "3");
    EXPECT_EQ(ini.ReadInteger("Simulation", "Number of Core", 0), 3);
    EXPECT_EQ(ini.ReadString("Simulation", "Quoted", ""), "  padded  ");
    EXPECT_EQ(ini.ReadString("Simulation", "Single", ""), "x");
    // Quotes come off only when the value starts and ends with the same quote mark; a double quote
    // paired with a single quote stays as written.
    EXPECT_EQ(ini.ReadString("Simulation", "Mixed", ""), "\"x'");
    EXPECT_EQ(ini.ReadString("Simulation", "Inner", ""), "a \"b\" c");
    // Only the first equals sign splits the key from the value.
    EXPECT_EQ(ini.ReadString("Simulation", "Eq", ""), "a=b");
    EXPECT_EQ(ini.ReadString("Simulation", "Later", "none"), "none");
    EXPECT_EQ(ini.ReadString("", "orphan", "none"), "none");
    // A line starting with a semicolon is a comment, so its text never becomes a key.
    EXPECT_EQ(ini.ReadString("Simulation", "; comment", "none"), "none");

    // Both 0x and $ mark hexadecimal. Any text that is not wholly a valid int32 gives the default
    // rather than a partial value: 12abc does not yield 12, 2147483648 is out of range, and True
    // is not a number.
    struct { const char* key; int32_t want; } ints[] = {
        {"Hex1", 31}, {"Hex2", 255}, {"Neg", -12}, {"Bad", -5}, {"Big", -5}, {"BoolText", -5}, {"Missing", -5}};
    for (auto c : ints)
        EXPECT_EQ(ini.ReadInteger("Simulation", c.key, -5), c.want) << c.key;

    // ReadBool reads the value as a number, so True falls back to whichever default is passed,
    // while any non-zero number is true.
    EXPECT_FALSE(ini.ReadBool("Simulation", "BoolText", false)); // text is not a number
    EXPECT_TRUE(ini.ReadBool("Simulation", "BoolText", true));
    EXPECT_FALSE(ini.ReadBool("Simulation", "BoolZero", true));
    EXPECT_TRUE(ini.ReadBool("Simulation", "BoolNum", false));
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Simulation", "Float", 0), 25.0);
    // A comma is not a decimal separator, so 2,5 gives the default 1.5.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Simulation", "FloatComma", 1.5), 1.5);

    // The key with the no-break space (0xA0 in the file) matches only itself.
    EXPECT_EQ(ini.ReadString("Display", "Premier Cadre a\u00A0 Droite", ""), "True");
    // Two ordinary spaces do not match the stored no-break space; letter case is the only
    // difference key lookup ignores.
    EXPECT_EQ(ini.ReadString("Display", "Premier Cadre a  Droite", "no"), "no");
    EXPECT_EQ(ini.ReadString("display", "name", ""), "Caf\u00E9 \u20AC");

    // Names keep the spelling and order of their first header, with the spaces inside the brackets
    // trimmed; the duplicate [SIMULATION] adds no entry.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Simulation", "Display"}));
    EXPECT_EQ(ini.ReadSection("Display").size(), 2u);
    EXPECT_TRUE(ini.SectionExists("DISPLAY"));
    EXPECT_TRUE(ini.ValueExists("Display", "NAME"));
    EXPECT_FALSE(ini.ValueExists("Display", "Nope"));
}

// TryStrToInt accepts leading spaces, a sign, and decimal, 0x or $ hexadecimal, and refuses
// trailing spaces, fractions, words and anything outside int32. Hexadecimal is read as 32 bits, so
// $FFFFFFFF is -1 while $100000000 is refused.
TEST(IniFile, StrictConversions)
{
    struct { const char* text; bool ok; int32_t v; } ints[] = {
        {"0", true, 0}, {" 42", true, 42}, {"+7", true, 7}, {"-2147483648", true, INT32_MIN},
        {"2147483647", true, INT32_MAX}, {"2147483648", false, 0}, {"$FFFFFFFF", true, -1},
        {"0x10", true, 16}, {"-$10", true, -16}, {"$100000000", false, 0}, {"", false, 0},
        {"-", false, 0}, {"$", false, 0}, {"1 ", false, 0}, {"1.0", false, 0}, {"True", false, 0}};
    for (auto c : ints) {
        int32_t v = 0;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.v) << c.text;
        }
    }
    // TryStrToFloat allows spaces on both sides, a missing integer or fraction part and an
    // exponent, but refuses a bare exponent, inf, nan, a comma and a value that overflows a
    // double.
    struct { const char* text; bool ok; double v; } floats[] = {
        {"50", true, 50}, {" -1.25 ", true, -1.25}, {"+.5", true, 0.5}, {"3.", true, 3}, {"1e3", true, 1000},
        {"1e", false, 0}, {".", false, 0}, {"inf", false, 0}, {"nan", false, 0}, {"1,5", false, 0},
        {"1e999", false, 0}, {"", false, 0}};
    for (auto c : floats) {
        double v = 0;
        EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.v) << c.text;
        }
    }
}

// An existing key is replaced in place with the key spelling passed in, so Folder becomes folder.
// A new key goes after its section's last key, ahead of the blank line. A new section is appended
// in the file's CR LF style, and the missing final line end after Density=0 is added. A value with
// edge spaces is quoted, a line break in a value becomes a space, and é is stored as the single
// byte 0xE9.
TEST(IniFile, SingleKeyWritesKeepTheRestOfTheFile)
{
    testsupport::TempDir dir;
    std::string path = dir.File("Vexo.ini");
    WriteText(path,
              "; settings\r\n"
              "[Datas]\r\n"
              "Folder=/old\r\n"
              "yarns = Yarns\r\n"
              "\r\n"
              "[Units]\r\n"
              "Density=0");
    TIniFile ini(path);
    ASSERT_TRUE(ini.WriteString("DATAS", "folder", "/new/place"));
    ASSERT_TRUE(ini.WriteString("Datas", "Ignore Folder", "x"));
    ASSERT_TRUE(ini.WriteString("Units", "Width", "1"));
    ASSERT_TRUE(ini.WriteString("Temp", "Weave Folder", " spaced "));
    ASSERT_TRUE(ini.WriteString("Langue", "Texte", "Caf\u00E9\nevil=1"));
    EXPECT_EQ(ReadText(path),
              "; settings\r\n"
              "[Datas]\r\n"
              "folder=/new/place\r\n"
              "yarns = Yarns\r\n"
              "Ignore Folder=x\r\n"
              "\r\n"
              "[Units]\r\n"
              "Density=0\r\n"
              "Width=1\r\n"
              "[Temp]\r\n"
              "Weave Folder=\" spaced \"\r\n"
              "[Langue]\r\n"
              "Texte=Caf\xE9 evil=1\r\n");

    // A second object on the same file, and the first after a change on disk.
    TIniFile other(path);
    EXPECT_EQ(other.ReadString("Temp", "Weave Folder", ""), " spaced ");
    EXPECT_EQ(other.ReadString("Langue", "Texte", ""), "Caf\u00E9 evil=1");
    // Because the line break became a space, no separate evil key exists.
    EXPECT_EQ(other.ReadString("Langue", "evil", "none"), "none");
    // The write made through other reaches ini on its next read, with no explicit reload.
    ASSERT_TRUE(other.WriteInteger("Units", "Density", 2));
    EXPECT_EQ(ini.ReadInteger("Units", "Density", 0), 2);

    // Names that cannot be stored are refused and change nothing.
    std::string before = ReadText(path);
    // An equals sign in a key, a closing bracket in a section, an empty key or a line break in a
    // key each make the write return false.
    EXPECT_FALSE(ini.WriteString("Units", "a=b", "1"));
    EXPECT_FALSE(ini.WriteString("Un]its", "a", "1"));
    EXPECT_FALSE(ini.WriteString("Units", "", "1"));
    EXPECT_FALSE(ini.WriteString("Units", "x\ny", "1"));
    EXPECT_EQ(ReadText(path), before);

    ASSERT_TRUE(ini.WriteBool("Units", "Flag", true));
    EXPECT_TRUE(ini.ReadBool("Units", "Flag", false));
    ASSERT_TRUE(ini.WriteFloat("Display", "Width", 48.25));
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Display", "Width", 0), 48.25);
    // Deleting and erasing match names without regard to case; erasing Temp leaves the following
    // Langue section intact.
    ASSERT_TRUE(ini.DeleteKey("Units", "flag"));
    EXPECT_FALSE(ini.ValueExists("Units", "Flag"));
    ASSERT_TRUE(ini.EraseSection("temp"));
    EXPECT_FALSE(ini.SectionExists("Temp"));
    EXPECT_TRUE(ini.SectionExists("Langue"));
}

// A missing file reads as empty, with no sections.
TEST(IniFile, NewFilesAndLineEnds)
{
    testsupport::TempDir dir;
    // A missing file reads as empty and is created by the first write, with LF.
    TIniFile fresh(dir.File("new.ini"));
    EXPECT_EQ(fresh.ReadString("A", "B", "def"), "def");
    EXPECT_TRUE(fresh.ReadSections().empty());
    ASSERT_TRUE(fresh.WriteString("A", "B", "1"));
    EXPECT_EQ(ReadText(dir.File("new.ini")), "[A]\nB=1\n");

    // LF files stay LF; a UTF-8 file (byte-order mark) stays UTF-8.
    WriteText(dir.File("u.ini"), "\xEF\xBB\xBF[S]\nK=\xC3\xA9t\xC3\xA9\n");
    // The byte-order mark switches decoding to UTF-8, so é is read from its two-byte form, and the
    // mark is kept when the euro sign is written as three UTF-8 bytes.
    TIniFile u(dir.File("u.ini"));
    EXPECT_EQ(u.ReadString("s", "k", ""), "\u00E9t\u00E9");
    ASSERT_TRUE(u.WriteString("S", "L", "\u20AC"));
    EXPECT_EQ(ReadText(dir.File("u.ini")), "\xEF\xBB\xBF[S]\nK=\xC3\xA9t\xC3\xA9\nL=\xE2\x82\xAC\n");

    // A write that cannot replace the file leaves it as it was.
    std::filesystem::create_directory(dir.File("ro"));
    WriteText(dir.File("ro/x.ini"), "[S]\nK=1\n");
    TIniFile ro(dir.File("ro/x.ini"));
    // Only the folder becomes read-only, not the file, so the write failing shows that replacing
    // the file needs to write into the folder.
    std::filesystem::permissions(dir.File("ro"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (::access(dir.File("ro").c_str(), W_OK) != 0) { // not when running as root
        EXPECT_FALSE(ro.WriteString("S", "K", "2"));
        EXPECT_EQ(ReadText(dir.File("ro/x.ini")), "[S]\nK=1\n");
        // After the failed write the object still reports the value on disk, not the refused one.
        EXPECT_EQ(ro.ReadString("S", "K", ""), "1");
    }
    // Gives write access back so the temporary folder can be removed.
    std::filesystem::permissions(dir.File("ro"), std::filesystem::perms::owner_all);
}

// A missing key returns the default with its trailing spaces removed, while leading spaces and a
// trailing tab stay and an all-space default becomes empty. Files using CR alone behave the same,
// and a value found in the file is trimmed unless it is quoted.
TEST(IniFile, DefaultsLoseTheirTrailingSpaces)
{
    struct Case {
        const char* file;
        const char* key;
        const char* def;
        const char* expected;
    } cases[] = {
        {"[S]\r\nK=v\r\n", "missing", "default  ", "default"},
        {"[S]\rK=v\r", "missing", "default  ", "default"},
        {"[S]\rK=v", "missing", "  lead", "  lead"},
        {"[S]\r\nK=v\r\n", "missing", "   ", ""},
        {"[S]\r\nK=v\r\n", "missing", "tab\t", "tab\t"},
        {"[S]\r\nK=v \r\n", "K", "default  ", "v"},
        {"[S]\r\nK=\"v  \"\r\n", "K", "", "v  "},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        WriteText(dir.File("d.ini"), c.file);
        TIniFile ini(dir.File("d.ini"));
        EXPECT_EQ(ini.ReadString("S", c.key, c.def), c.expected) << c.file << " / " << c.def;
        // The same bytes parsed in memory must give the same result as the file-backed object.
        EXPECT_EQ(TIniFile::FromBytes(c.file).ReadString("S", c.key, c.def), c.expected);
    }
}

// Change detection cannot rest on size and modification time alone: the file is rewritten with the
// same inode, size and times, and the next read must still see the new value.
TEST(IniFile, ARewriteOfTheSameSizeAndTimeIsSeen)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("Vexo.ini");
    WriteText(path, "[Units]\r\nDensity=1\r\n");
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("Units", "Density", 0), 1);
    // Rewritten in place (same inode and size), its time put back: a clock
    // that did not tick between the two writes.
    WriteText(path, "[Units]\r\nDensity=2\r\n");
    // Puts back the saved access and modification times, so the file's metadata matches what the
    // object first read.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // These confirm that the rewrite really kept the inode and size, without which the test would
    // not reach this case.
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(ini.ReadInteger("Units", "Density", 0), 2);
    // Our own writes are stamped without being read back, and still seen by
    // a second object.
    ASSERT_TRUE(ini.WriteInteger("Units", "Density", 3));
    TIniFile other(path);
    EXPECT_EQ(other.ReadInteger("Units", "Density", 0), 3);
    // A write by another object must again reach ini, even after ini stamped the file for its own
    // write.
    ASSERT_TRUE(other.WriteInteger("Units", "Density", 4));
    EXPECT_EQ(ini.ReadInteger("Units", "Density", 0), 4);
}

// Writes between BeginUpdate and EndUpdate stay in memory; EndUpdate writes the file once, and the
// object's index must then match a fresh parse of the written bytes, duplicate section name
// included.
TEST(IniFile, ARunOfWritesIsWrittenOnceAndIndexedAsAParseWould)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("Registry.ini");
    WriteText(path, "[Recent]\r\nFile1=a\r\n\r\n[Other]\r\nX=1\r\n[recent]\r\nFile9=dup\r\n");
    TIniFile ini(path);
    const std::string original = ReadText(path);
    ini.BeginUpdate();
    for (int i = 1; i <= 10; ++i)
        ASSERT_TRUE(ini.WriteString("Recent", "File" + std::to_string(i), "f" + std::to_string(i)));
    ASSERT_TRUE(ini.WriteString("Other", "Y", "2"));
    ASSERT_TRUE(ini.WriteString("New", "Z", "3"));
    // Differing only in case, this updates the pending Z instead of adding a second key, and the
    // stored key name becomes z.
    ASSERT_TRUE(ini.WriteString("new", "z", "4"));
    // Nothing written yet; the object reads its own writes.
    EXPECT_EQ(ReadText(path), original);
    EXPECT_EQ(ini.ReadString("recent", "file10", ""), "f10");
    EXPECT_EQ(ini.ReadString("New", "Z", ""), "4");
    ASSERT_TRUE(ini.EndUpdate());
    const TIniFile parsed = TIniFile::FromBytes(ReadText(path));
    EXPECT_EQ(ini.ReadSections(), parsed.ReadSections());
    for (const auto& section : parsed.ReadSections())
        EXPECT_EQ(ini.ReadSectionValues(section), parsed.ReadSectionValues(section)) << section;
    // File9 is set in the first [Recent], so a parse, where the first occurrence wins, reads f9
    // rather than the dup line left under [recent].
    EXPECT_EQ(parsed.ReadString("Recent", "File9", ""), "f9");
    EXPECT_EQ(parsed.ReadString("Other", "Y", ""), "2");
    EXPECT_EQ(parsed.ReadSection("New"), std::vector<std::string>{"z"});
    // The key written into the first [Recent] lands before the duplicate section.
    const std::string text = ReadText(path);
    // File10 did not exist, so it is added to the first [Recent] rather than at the end of the
    // file.
    EXPECT_LT(text.find("File10=f10"), text.find("[Other]"));
    EXPECT_NE(text.find("[recent]\r\nFile9=dup"), std::string::npos);
}

// A file larger than kMaxFileSize is neither parsed nor written: reads find nothing, single and
// batched writes return false, and the file keeps its size.
TEST(IniFile, AFileBeyondTheSizeCapReadsAsEmptyAndIsNeverOverwritten)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("Vexo.ini");
    std::string big = "[Datas]\r\n";
    // A million short lines make the file larger than kMaxFileSize.
    for (int i = 0; i < 1000000; ++i)
        big += "Key" + std::to_string(i) + "=1\r\n";
    WriteText(path, big);
    TIniFile ini(path);
    EXPECT_FALSE(ini.SectionExists("Datas"));
    EXPECT_EQ(ini.ReadString("Datas", "Key5", "none"), "none");
    EXPECT_FALSE(ini.WriteString("Datas", "Key5", "2"));
    ini.BeginUpdate();
    EXPECT_FALSE(ini.WriteString("Datas", "Key6", "2"));
    EXPECT_FALSE(ini.EndUpdate());
    EXPECT_EQ(ReadText(path).size(), big.size());
    // At the cap it is read.
    std::string atCap = "[S]\nK=";
    // Builds a file of exactly kMaxFileSize bytes: the 6-byte header and key prefix, the filler,
    // and a final newline.
    atCap += std::string(size_t(TIniFile::kMaxFileSize) - atCap.size() - 1, 'v') + "\n";
    WriteText(path, atCap);
    // Reload reads the file again explicitly.
    ini.Reload();
    // The value is the whole file less the 6-byte prefix and the final newline, so 7 bytes
    // shorter.
    EXPECT_EQ(ini.ReadString("S", "K", "").size(), atCap.size() - 7);
}

// HOME points to a temporary folder and the XDG and system-folder variables are cleared, so each
// lookup falls back to its default under that home; every variable is set back, or unset, at the
// end.
TEST(Folders, FollowHomeAndXdg)
{
    testsupport::TempDir home;
    struct Saved {
        const char* name;
        std::string value;
        bool set;
    } saved[] = {{"HOME", "", false}, {"XDG_CONFIG_HOME", "", false}, {"XDG_DATA_HOME", "", false},
                 {"XDG_DOCUMENTS_DIR", "", false}, {"VEXO_SYSTEM_FOLDER", "", false}};
    for (auto& s : saved)
        if (const char* v = std::getenv(s.name)) {
            s.value = v;
            s.set = true;
        }
    ::setenv("HOME", home.Path().c_str(), 1);
    for (auto& s : saved)
        if (std::string(s.name) != "HOME")
            ::unsetenv(s.name);

    EXPECT_EQ(HomeFolder(), home.Path());
    EXPECT_EQ(AppDataFolder(), home.Path() + "/.config");
    EXPECT_EQ(UserDataFolder(), home.Path() + "/.local/share");
    EXPECT_EQ(DocumentsFolder(), home.Path() + "/Documents");
    EXPECT_EQ(ProductSettingsFolder(), home.Path() + "/.config/MORVANE");

    ASSERT_TRUE(ForceDirectories(home.File("cfg")));
    // The documents folder comes from user-dirs.dirs under the config folder, with $HOME expanded
    // and the quotes removed.
    WriteText(home.File("cfg/user-dirs.dirs"), "# x\nXDG_DOCUMENTS_DIR=\"$HOME/Docs Fr\"\n");
    ::setenv("XDG_CONFIG_HOME", home.File("cfg/").c_str(), 1);
    // A trailing slash on XDG_CONFIG_HOME is dropped.
    EXPECT_EQ(AppDataFolder(), home.File("cfg"));
    EXPECT_EQ(DocumentsFolder(), home.Path() + "/Docs Fr");
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    // A relative XDG_CONFIG_HOME is ignored and the default under HOME is used.
    EXPECT_EQ(AppDataFolder(), home.Path() + "/.config");

    // The system folder: environment, then the setting, then the default.
    ::unsetenv("XDG_CONFIG_HOME");
    // This default is expected only when no system folder sits beside the program.
    if (!DirectoryExists(ProgramFolder() + "/system")) {
        EXPECT_EQ(SystemFolder(), home.Path() + "/.local/share/Vexo-Yarn/system");
    }
    ASSERT_TRUE(ForceDirectories(ProductSettingsFolder()));
    TIniFile(ProductSettingsFolder() + "/Vexo.ini").WriteString("System", "Folder", "/opt/vexo/system/");
    // With no environment variable set, the Folder setting in the product's Vexo.ini is used, its
    // trailing slash removed.
    EXPECT_EQ(SystemFolder(), "/opt/vexo/system");
    ::setenv("VEXO_SYSTEM_FOLDER", home.File("sys").c_str(), 1);
    // VEXO_SYSTEM_FOLDER comes before the setting.
    EXPECT_EQ(SystemFolder(), home.File("sys"));

    EXPECT_TRUE(DirectoryExists(home.Path()));
    // FileExists is false for a directory.
    EXPECT_FALSE(FileExists(home.Path()));
    EXPECT_TRUE(FileExists(ProductSettingsFolder() + "/Vexo.ini"));

    for (auto& s : saved) {
        if (s.set)
            ::setenv(s.name, s.value.c_str(), 1);
        else
            ::unsetenv(s.name);
    }
}
