#pragma once
// TThumbForm: the yarn browser. A folder tree rooted at the yarn folder, an
// address box and a list of the folder's sub-folders and yarn files as
// thumbnails; a double-click browses into a folder or opens a yarn file.
//
// The folder is read on a worker thread and handed to the GUI thread in
// batches, so a large folder fills in while the window stays responsive. The
// thumbnails are made on a pool of workers (data::ThreadCount), which build
// only QImages; pixmaps are made on the GUI thread. Made thumbnails are kept
// in "yarn.album" in the product folder and shown at once the next time.
// Workers stop when the folder changes or the browser closes: their results
// carry the folder's generation, and the window joins them before it goes.
#include "data/YarnAlbum.h"

#include <QAbstractListModel>
#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QAction;
class QComboBox;
class QFileSystemModel;
class QListView;
class QTreeView;

namespace yarn {

// Files (not folders) directly in Folder whose name ends in Ext (case ignored).
int CountFilesWithExt(const std::string& Folder, const std::string& Ext);

// The thumbnail of a file: the yarn and fabric loaders by extension (small
// when Width or Height is below 41), Qt's image readers for any other file,
// scaled to fit. Nothing when a loader raised or no reader took the file; an
// empty picture when a loader gave one.
std::optional<QImage> ExtractFileThumbnail(const std::string& Path, int Width, int Height);

// One entry of a folder as the enumeration hands it over.
struct TThumbEntry {
    std::string Name;
    std::string Path;
    bool Folder = false;
    int64_t Size = 0;
    int64_t Time = 0; // modification time, ms of the file clock
};

// The list's items: sorted, folders first, names without regard to case.
class TThumbModel : public QAbstractListModel {
public:
    explicit TThumbModel(QObject* parent);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex&, const QVariant&, int) override { return false; } // no renaming

    void Clear();
    // Inserts in sorted place; returns the row.
    int Add(const TThumbEntry& Entry);
    // Row of Path, -1 when absent.
    int Find(const TThumbEntry& Entry) const;
    void SetThumbnail(int Row, const QPixmap& Thumbnail);
    const TThumbEntry& Entry(int Row) const { return items_[size_t(Row)].Entry; }
    bool HasThumbnail(int Row) const { return !items_[size_t(Row)].Thumbnail.isNull(); }

private:
    struct TItem {
        TThumbEntry Entry;
        QString Name;
        QPixmap Thumbnail;
    };
    std::vector<TItem> items_;
    QIcon folderIcon_, fileIcon_;
};

class TThumbForm : public QWidget {
public:
    explicit TThumbForm(QWidget* parent = nullptr);
    ~TThumbForm() override;

    static constexpr int ThumbnailSide = 32;

    // Event handlers.
    void FormCreate();
    void TntFormShow();
    void iethumbRootRebuild();
    // True when the entry is shown.
    bool iethumbEnumFolder(const TThumbEntry& Entry);
    void iethumbEnumFinished();
    void iethumbItemDblClick(const QModelIndex& Index);
    bool TntFormCloseQuery();
    void FormClose();

    // Shows Folder: address, tree and a fresh enumeration.
    void BrowseTo(const std::string& Folder);
    const std::string& Folder() const { return folder_; }
    // The folder is read and every thumbnail asked for has come back.
    bool Idle() const;
    // Thumbnails taken from the cache for the present folder.
    int CacheHits() const { return cacheHits_; }
    std::string CacheFileName() const;

    // Opens a yarn file (default: the main window's open, which asks about
    // unsaved changes first).
    std::function<void(const std::string& FileName)> OpenYarn;

    QTreeView* VirtualExplorerTreeview1 = nullptr;
    QFileSystemModel* TreeModel = nullptr;
    QComboBox* VirtualExplorerComboBox1 = nullptr;
    QListView* iethumb = nullptr;
    TThumbModel* Items = nullptr;
    QAction* ActLoadCache = nullptr;
    QAction* ActClearCache = nullptr;

    int EnumCount = 0;
    int YarnFileTotal = 0;
    bool SavedColorGridVisible = false;
    std::string RootFolder;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    struct TTask {
        uint64_t Generation;
        TThumbEntry Entry;
    };
    void StopEnumeration();
    void StartPool();
    void StopPool();
    void Worker();
    void Enumerate(std::string Folder, uint64_t Generation, std::shared_ptr<std::atomic<bool>> Stop);
    void TakeBatch(uint64_t Generation, std::vector<TThumbEntry> Entries, bool Finished);
    void TakeThumbnail(uint64_t Generation, const TThumbEntry& Entry, std::optional<QImage> Picture);
    void AskThumbnail(int Row);
    void SaveCache();

    std::string folder_;
    uint64_t generation_ = 0;
    std::thread enumThread_;
    std::shared_ptr<std::atomic<bool>> enumStop_;
    std::deque<TThumbEntry> pending_;
    bool draining_ = false;
    bool enumDone_ = true;
    bool finishedSignalled_ = true;
    int outstanding_ = 0;
    int cacheHits_ = 0;
    bool shown_ = false;
    bool closed_ = false;
    TYarnAlbum album_;

    std::vector<std::thread> pool_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<TTask> tasks_;
    bool poolStop_ = false;
};

} // namespace yarn
