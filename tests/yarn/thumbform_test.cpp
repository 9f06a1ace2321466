// The yarn browser on the offscreen platform: a folder of yarn files, a text
// file and a sub-folder, read on a worker thread; thumbnails from the files'
// previews and, when opened again, from "yarn.album".
#include "data/Messages.h"
#include "data/Settings.h"
#include "data/YarnThumbnails.h"
#include "platform/Dialogs.h"
#include "yarn/MainF.h"
#include "yarn/ThumbF.h"

#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

#include <cstring>

using namespace yarn;

namespace {

std::vector<uint8_t> Bmp(int side, int seed)
{
    // Each pixel's colour is made from x, y and seed, so a test can predict any pixel: at (3, 4)
    // with seed 10 it is (31, 52, 10).
    QImage img(side, side, QImage::Format_RGB888);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            img.setPixel(x, y, qRgb((x * 7 + seed) & 255, (y * 13) & 255, seed));
    QByteArray a;
    QBuffer b(&a);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "BMP");
    return {a.begin(), a.end()};
}

std::vector<uint8_t> YarnFileBytes(int version, int seed)
{
    // A 24-byte zeroed header whose first byte is the length of the 13-character text copied after
    // it, then the version, two more header parts and, from version 11, three bytes more.
    std::vector<uint8_t> f(24, 0);
    f[0] = 13;
    std::memcpy(f.data() + 1, "FILFILEFORMAT", 13);
    f.push_back(uint8_t(version));
    f.push_back(1);
    f.insert(f.end(), {0, 0, 0, 0});
    if (version > 10)
        f.insert(f.end(), {50, 128, 128});
    // A 32-pixel bitmap and then a 123-pixel one follow the header; the tests expect the 32-pixel
    // one as the thumbnail.
    const auto s = Bmp(32, seed), l = Bmp(123, seed);
    f.insert(f.end(), s.begin(), s.end());
    f.insert(f.end(), l.begin(), l.end());
    f.insert(f.end(), 16, 0);
    return f;
}

template <class F> bool WaitFor(F done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    // Runs the event loop in slices of 20 ms until done() holds or ms passes, since the folder is
    // read on a worker thread and its results arrive as events.
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class ThumbFormFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The main window puts the thumbnail cache in the settings folder:
        // the temporary home keeps it apart from the other tests'.
        env.SetHome(home.Path());
        // The three globals are saved here and restored in TearDown, since the fixture points them
        // at its temporary folder.
        savedProduct_ = ProductFolder;
        savedData_ = data::DataFolder;
        savedYarns_ = data::YarnFolderName;
        data::DataFolder = home.Path() + "/datas";
        data::YarnFolderName = "Yarns";
        yarns = data::DataFolder + "/Yarns";
        QDir().mkpath(QString::fromStdString(yarns + "/sub"));
        testsupport::WriteFile(yarns + "/a.fil", YarnFileBytes(21, 10));
        testsupport::WriteFile(yarns + "/b.FIL", YarnFileBytes(10, 90));
        auto bad = YarnFileBytes(21, 10);
        // Byte 2 lies inside the header text, so this file is listed but its header is refused.
        bad[2] = 'X';
        testsupport::WriteFile(yarns + "/damaged.fil", bad);
        testsupport::WriteFile(yarns + "/notes.txt", {'h', 'i'});
        auto cut = YarnFileBytes(21, 10);
        // 60 bytes end inside the first bitmap, so this file cannot be shown.
        cut.resize(60);
        testsupport::WriteFile(yarns + "/sub/cut.fil", cut);
        // Each progress report is recorded as (step, count).
        data::ProgressObserver = [this](int step, int count) { progress.emplace_back(step, count); };
        RunRegistrationTools = false;
        window = std::make_unique<TFrmMain>();
        window->show();
    }
    void TearDown() override
    {
        // The window goes first and its deferred deletions are run before the globals it read are
        // put back.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        data::ProgressObserver = nullptr;
        ProductFolder = savedProduct_;
        data::DataFolder = savedData_;
        data::YarnFolderName = savedYarns_;
    }
    TThumbForm* Open()
    {
        // The helper returns the form, so it uses EXPECT rather than ASSERT and leaves the caller
        // to check for null.
        window->ActBrowse->trigger();
        TThumbForm* f = window->ThumbForm;
        EXPECT_NE(f, nullptr);
        if (f) {
            EXPECT_TRUE(WaitFor([f] { return f->Idle(); }));
        }
        return f;
    }
    static std::vector<std::string> Names(TThumbForm* f)
    {
        std::vector<std::string> n;
        for (int r = 0; r < f->Items->rowCount(); ++r)
            n.push_back(f->Items->Entry(r).Name);
        return n;
    }
    static QImage Thumb(TThumbForm* f, int row)
    {
        if (!f->Items->HasThumbnail(row))
            return {};
        return f->Items->data(f->Items->index(row), Qt::DecorationRole).value<QPixmap>().toImage();
    }
    static int Row(TThumbForm* f, const std::string& name)
    {
        const auto n = Names(f);
        auto it = std::find(n.begin(), n.end(), name);
        // A name not listed gives -1.
        return it == n.end() ? -1 : int(it - n.begin());
    }

    testsupport::TempDir home;
    testsupport::ScopedEnv env;
    platform::TScopedScriptedDialogs dialogs;
    std::unique_ptr<TFrmMain> window;
    std::string yarns;
    std::vector<std::pair<int, int>> progress;

private:
    std::string savedProduct_, savedData_, savedYarns_;
};

} // namespace

TEST_F(ThumbFormFixture, ShowsTheYarnFilesAndFoldersWithTheirPreviewsAndOpensOnDoubleClick)
{
    window->ColorGridPanel->show();
    ASSERT_TRUE(window->ActBrowse->isEnabled());
    dialogs.cursors.clear();
    TThumbForm* f = Open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), QString::fromUtf8("Explorateur de fils"));
    EXPECT_FALSE(window->ColorGridPanel->isVisible());
    ASSERT_EQ(window->MdiArea->subWindowList().size(), 1);
    // The browser is the only sub-window and opens maximized.
    EXPECT_TRUE(window->MdiArea->subWindowList()[0]->isMaximized());
    EXPECT_EQ(f->Folder(), QDir::cleanPath(QString::fromStdString(yarns)).toStdString());
    EXPECT_EQ(f->VirtualExplorerComboBox1->currentText().toStdString(), f->Folder());

    // The folder first, then the yarn files; the text file is not shown.
    EXPECT_EQ(Names(f), (std::vector<std::string>{"sub", "a.fil", "b.FIL", "damaged.fil"}));
    EXPECT_EQ(f->YarnFileTotal, 3);
    EXPECT_EQ(f->EnumCount, 3);
    // One report for each of the three yarn files, counted from 0.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));
    EXPECT_EQ(dialogs.cursors.front(), -11);
    EXPECT_EQ(dialogs.cursors.back(), 0);

    // Version 21 and version 10 previews; a blank one for the damaged header.
    const QImage a = Thumb(f, Row(f, "a.fil")), b = Thumb(f, Row(f, "b.FIL")), d = Thumb(f, Row(f, "damaged.fil"));
    ASSERT_EQ(a.size(), QSize(32, 32));
    // At (3, 4) with seed 10 the preview pixel is (31, 52, 10), so the 32-pixel bitmap was used.
    EXPECT_EQ(a.pixel(3, 4), qRgb(3 * 7 + 10, 4 * 13, 10));
    ASSERT_EQ(b.size(), QSize(32, 32));
    EXPECT_EQ(b.pixel(3, 4), qRgb(3 * 7 + 90, 4 * 13, 90));
    ASSERT_EQ(d.size(), QSize(32, 32));
    EXPECT_EQ(d.pixel(16, 16), qRgb(255, 255, 255));
    EXPECT_TRUE(dialogs.messages.empty());

    // Renaming is refused.
    EXPECT_FALSE(f->Items->flags(f->Items->index(1)) & Qt::ItemIsEditable);
    EXPECT_EQ(f->iethumb->editTriggers(), QAbstractItemView::NoEditTriggers);

    // A folder browses into it: the truncated file shows the message and no
    // thumbnail.
    f->iethumbItemDblClick(f->Items->index(Row(f, "sub")));
    ASSERT_TRUE(WaitFor([f] { return f->Idle(); }));
    ASSERT_TRUE(WaitFor([this] { return !dialogs.messages.empty(); }));
    EXPECT_EQ(Names(f), (std::vector<std::string>{"cut.fil"}));
    EXPECT_FALSE(f->Items->HasThumbnail(0));
    EXPECT_EQ(dialogs.LastText(), "Cannot display " + yarns + "/sub/cut.fil");
    EXPECT_EQ(f->YarnFileTotal, 1);

    // The address box takes a folder.
    f->VirtualExplorerComboBox1->setEditText(QString::fromStdString(yarns));
    // Setting the text alone does nothing; the browse happens on the line edit's returnPressed.
    emit f->VirtualExplorerComboBox1->lineEdit()->returnPressed();
    ASSERT_TRUE(WaitFor([f] { return f->Idle(); }));
    EXPECT_EQ(f->Items->rowCount(), 4);

    // A second use of the command brings the same browser to the front.
    window->ActBrowse->trigger();
    // The command reuses the open browser rather than making another.
    EXPECT_EQ(window->ThumbForm, f);

    // A yarn file opens and the browser closes, giving the panel back.
    std::string opened;
    // The hook stands in for opening the yarn and records the full path.
    f->OpenYarn = [&](const std::string& name) { opened = name; };
    f->iethumbItemDblClick(f->Items->index(Row(f, "b.FIL")));
    EXPECT_EQ(opened, yarns + "/b.FIL");
    // The pointer is cleared at once; the sub-window goes only after the deferred deletions run.
    EXPECT_EQ(window->ThumbForm, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(WaitFor([this] { return window->MdiArea->subWindowList().empty(); }));
    EXPECT_TRUE(window->ColorGridPanel->isVisible());
    // Closing the browser leaves the thumbnail album in ProductFolder.
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(ProductFolder + "yarn.album")));
}

TEST_F(ThumbFormFixture, ReopeningShowsTheThumbnailsFromTheCacheAndRemakesStaleOnes)
{
    window->ColorGridPanel->hide();
    TThumbForm* f = Open();
    ASSERT_NE(f, nullptr);
    // The first opening has no album yet, so no thumbnail comes from the cache.
    EXPECT_EQ(f->CacheHits(), 0);
    f->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The panel was hidden before the browser opened, and closing it leaves the panel hidden.
    EXPECT_FALSE(window->ColorGridPanel->isVisible());

    // a.fil changes: its thumbnail is made again.
    testsupport::WriteFile(yarns + "/a.fil", YarnFileBytes(21, 200));
    f = Open();
    ASSERT_NE(f, nullptr);
    // Two files are unchanged and come from the album; a.fil, rewritten with seed 200, is made
    // again, so its pixel (0, 0) is (200, 0, 200).
    EXPECT_EQ(f->CacheHits(), 2);
    EXPECT_EQ(Thumb(f, Row(f, "a.fil")).pixel(0, 0), qRgb(200, 0, 200));
    EXPECT_EQ(Thumb(f, Row(f, "b.FIL")).pixel(0, 0), qRgb(90, 0, 90));
    f->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A damaged cache is ignored and rebuilt.
    testsupport::WriteFile(ProductFolder + "yarn.album", {7, 'V', 'X', 'A', 'L', 'B', 'U', 'M', 1, 0xFF, 0xFF});
    f = Open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->CacheHits(), 0);
    EXPECT_TRUE(f->Items->HasThumbnail(Row(f, "a.fil")));
}

// Without its yarn folder the browser opens in the data folder, where the
// yarn dialogs open, not at the file system's root.
TEST_F(ThumbFormFixture, WithoutTheYarnFolderOpensInTheDataFolder)
{
    data::YarnFolderName = "Missing";
    TThumbForm* f = Open();
    ASSERT_NE(f, nullptr);
    // RootFolder falls back to the data folder, which lists the real yarn folder as a row.
    EXPECT_EQ(f->RootFolder, data::DataFolder);
    EXPECT_NE(Row(f, "Yarns"), -1);
}

TEST_F(ThumbFormFixture, ClosingWhileAFolderIsReadStopsTheWorkers)
{
    // Enough files that the read is still running when the form closes.
    for (int i = 0; i < 300; ++i)
        testsupport::WriteFile(yarns + "/many" + std::to_string(i) + ".fil", YarnFileBytes(21, i));
    window->ActBrowse->trigger();
    TThumbForm* f = window->ThumbForm;
    ASSERT_NE(f, nullptr);
    QCoreApplication::processEvents();
    // Two browses in a row start reads that are cut short by the close just after.
    f->BrowseTo(yarns + "/sub");
    f->BrowseTo(yarns);
    f->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The pending events that follow run with the form gone.
    EXPECT_EQ(window->ThumbForm, nullptr);
    // Results still queued for the freed window are dropped with it.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}
