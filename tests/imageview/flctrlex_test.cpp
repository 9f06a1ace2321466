// The file list box: patterns in turn, sub-folders in brackets, the busy
// cursor of long lists, the fixed version.
#include "imageview/FlCtrlEx.h"
#include "platform/Dialogs.h"

#include "TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace imageview;

namespace {

// Collects each item's shown text in list order, so a single expectation checks both the order and
// the brackets that folders get.
std::vector<std::string> Texts(const TFileListBoxEx& l)
{
    std::vector<std::string> t;
    for (int i = 0; i < l.count(); ++i)
        t.push_back(l.item(i)->text().toStdString());
    return t;
}

// Records each cursor with the number of items listed at that moment.
class TCursorWatch : public platform::TScriptedDialogs {
public:
    // Installs the watcher as the dialogs object and remembers the previous one; the destructor
    // puts that one back, or clears it if the watcher itself was the previous one.
    explicit TCursorWatch(const TFileListBoxEx& l) : list(l) { previous = &platform::Dialogs(); platform::SetDialogs(this); }
    ~TCursorWatch() override { platform::SetDialogs(previous == this ? nullptr : previous); }
    // Pairs each cursor id with the item count at that moment, so the test can see at which point
    // of the filling the cursor changed.
    void SetCursor(int id) override { seen.emplace_back(id, list.count()); }
    const TFileListBoxEx& list;
    platform::IDialogs* previous;
    std::vector<std::pair<int, int>> seen;
};

} // namespace

TEST(FileListBoxEx, ListsEachPatternInTurnWithFoldersInBracketsByFileType)
{
    testsupport::TempDir dir;
    // The .doc file, the dot-named file and the folder give the type and mask filters something to
    // leave out.
    for (const char* n : {"b.fr3", "a.fr3", "z.txt", "c.txt", "x.doc", ".hidden.fr3"})
        testsupport::WriteFile(dir.File(n), {'x'});
    QDir().mkpath(QString::fromStdString(dir.File("sub")));
    // The file is made read-only so the ftReadOnly case can pick it out; its mode is put back at
    // the end of the test.
    testsupport::WriteFile(dir.File("ro.fr3"), {'x'});
    ::chmod(dir.File("ro.fr3").c_str(), 0444);
    const std::string cwd = QDir::currentPath().toStdString();

    TFileListBoxEx l;
    l.SetMask("*.fr3;*.txt");
    l.SetDirectory(dir.Path());
    // Each pattern is listed in turn and sorted within itself, so the .txt files follow all the
    // .fr3 ones; the dot-named file is absent under the default type.
    EXPECT_EQ(Texts(l), (std::vector<std::string>{"a.fr3", "b.fr3", "ro.fr3", "c.txt", "z.txt"}));
    EXPECT_EQ(QDir::currentPath().toStdString(), cwd); // the current folder stays

    // Each row sets a mask and then a type. In the first row the folder, shown as [sub], sits
    // among the files where its name falls. A system or volume type lists nothing.
    const struct {
        uint32_t type;
        const char* mask;
        std::vector<std::string> expected;
    } cases[] = {
        {ftNormal | ftDirectory, "*", {"a.fr3", "b.fr3", "c.txt", "ro.fr3", "[sub]", "x.doc", "z.txt"}},
        {ftDirectory, "*", {"[sub]"}},
        {ftReadOnly, "*.fr3", {"ro.fr3"}},
        {ftNormal | ftHidden, "*.fr3", {".hidden.fr3", "a.fr3", "b.fr3", "ro.fr3"}},
        {ftSystem | ftVolumeID, "*", {}},
        {ftArchive, "*.txt", {"c.txt", "z.txt"}},
    };
    for (const auto& c : cases) {
        l.SetMask(c.mask);
        l.SetFileType(c.type);
        EXPECT_EQ(Texts(l), c.expected) << c.type;
    }
    ::chmod(dir.File("ro.fr3").c_str(), 0644);
}

TEST(FileListBoxEx, LongListsKeepTheBusyCursorUntilTheEnd)
{
    testsupport::TempDir dir;
    // 150 files, enough for the busy cursor, which the expectations below show being set once 101
    // items are listed.
    for (int i = 0; i < 150; ++i)
        testsupport::WriteFile(dir.File("t" + std::to_string(1000 + i) + ".fr3"), {'x'});
    TFileListBoxEx l;
    TCursorWatch watch(l);
    int changes = 0;
    l.Changed = [&] { ++changes; };
    l.SetMask("*.fr3");
    l.SetDirectory(dir.Path());
    EXPECT_EQ(l.count(), 150);
    ASSERT_EQ(watch.seen.size(), 2u);
    // Cursor -11 is set when 101 items are in; cursor 0 comes only after all 150, so the busy
    // cursor lasts to the end.
    EXPECT_EQ(watch.seen[0], std::make_pair(-11, 101));
    EXPECT_EQ(watch.seen[1], std::make_pair(0, 150));
    EXPECT_EQ(changes, 2);

    // A short list sets no cursor; a missing folder lists nothing.
    watch.seen.clear();
    // "t100*" matches only t1000 to t1009, which gives ten files, too few to set a cursor.
    l.SetMask("t100*.fr3");
    EXPECT_EQ(l.count(), 10);
    l.SetDirectory(dir.File("none"));
    EXPECT_EQ(l.count(), 0);
    EXPECT_TRUE(watch.seen.empty());
}

TEST(FileListBoxEx, VersionIgnoresWritesAndItemsAreAsHighAsTheirText)
{
    TFileListBoxEx l;
    // The version is fixed, and the write on the next line leaves it as it was.
    EXPECT_EQ(l.Version(), "1.2.1.1");
    l.SetVersion("9.9");
    EXPECT_EQ(l.Version(), "1.2.1.1");
    EXPECT_TRUE(l.NewShell);
    // An item's height is the bounding height of "gh" in the list's font, plus 2.
    EXPECT_EQ(l.ItemHeight(), l.fontMetrics().boundingRect("gh").height() + 2);
    l.addItem("a.fr3");
    l.SetShowGlyphs(true);
    // Turning glyphs on leaves the row height equal to ItemHeight.
    EXPECT_EQ(l.sizeHintForRow(0), l.ItemHeight());
}
