/*
 * Shows a folder's contents as a thumbnail grid beside a folder tree, and opens a yarn file when
 * it is double-clicked. BrowseTo stops the previous listing, bumps generation_ and starts a thread
 * that reads the folder and posts entries in batches to the GUI thread. TakeBatch keeps folders
 * and .fil files, inserts them in sorted order and asks for thumbnails. A thumbnail comes from the
 * album_ cache or from a pool of worker threads fed through tasks_ under mutex_, whose results
 * return to TakeThumbnail. Each posted batch or result carries its generation, so ones from an
 * earlier folder, or arriving after closing, are dropped.
 */
#include "yarn/ThumbF.h"

#include "data/Settings.h"
#include "data/YarnThumbnails.h"
#include "platform/Dialogs.h"
#include "yarn/MainF.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QImageReader>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QDockWidget>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

namespace yarn {

namespace {

constexpr int crHourGlass = -11;
constexpr int crDefault = 0;
// Sets how many entries the listing thread hands over at once, so the GUI thread gets one queued
// call per 64 entries rather than one per entry.
constexpr size_t BatchSize = 64;

// Gives the lower-case extension with its dot, taken after the last dot: "Wool.FIL" gives ".fil",
// and a name with no dot gives ".".
std::string LowerExtension(const std::string& Path)
{
    return QFileInfo(QString::fromStdString(Path)).suffix().toLower().prepend('.').toStdString();
}

// Expresses the write time in milliseconds of the file clock; with the size, it tells whether a
// cached thumbnail still matches the file.
int64_t MilliTime(const fs::file_time_type& t)
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(t.time_since_epoch()).count();
}

// Folders first, then names without regard to case, then as they are.
bool Before(const TThumbEntry& a, const TThumbEntry& b)
{
    // When only one entry is a folder, it sorts first. Names equal without regard to case fall
    // back to exact order, so "AB" comes before "ab".
    if (a.Folder != b.Folder)
        return a.Folder;
    const int c = QString::fromStdString(a.Name).compare(QString::fromStdString(b.Name), Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a.Name < b.Name;
}

} // namespace

// Counts non-folders whose name ends with Ext, ignoring case. A folder that cannot be opened
// counts 0, an error while iterating stops with the count so far, and an entry whose type cannot
// be read is treated as a file.
int CountFilesWithExt(const std::string& Folder, const std::string& Ext)
{
    std::error_code ec;
    int n = 0;
    const QString ext = QString::fromStdString(Ext).toLower();
    for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (!it->is_directory(e2) && QString::fromStdString(it->path().filename().string()).toLower().endsWith(ext))
            ++n;
    }
    return n;
}

// Yarn and weave files go to their own loaders, with the small flag set when either side is below
// SmallThumbnailLimit. Other images are decoded already scaled to fit, never below 1 by 1 pixel.
// An exception or an unreadable image gives no thumbnail. A result still larger than the box is
// scaled down keeping its proportions, so 800 by 200 into 96 by 96 becomes 96 by 24.
std::optional<QImage> ExtractFileThumbnail(const std::string& Path, int Width, int Height)
{
    const bool small = Width < SmallThumbnailLimit || Height < SmallThumbnailLimit;
    const std::string ext = LowerExtension(Path);
    QImage bitmap;
    try {
        if (ext == ".fil") {
            LoadYarnThumbnail(Path, small, bitmap);
        } else if (ext == ".kvf") {
            LoadWeaveThumbnail(Path, small, bitmap);
        } else {
            QImageReader reader(QString::fromStdString(Path));
            const QSize size = reader.size();
            if (size.isValid() && (size.width() > Width || size.height() > Height))
                reader.setScaledSize(size.scaled(Width, Height, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
            if (!reader.read(&bitmap))
                return std::nullopt;
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (bitmap.width() > Width || bitmap.height() > Height)
        bitmap = bitmap.scaled(Width, Height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return bitmap;
}

// ---- the list's model ---------------------------------------------------------------

TThumbModel::TThumbModel(QObject* parent) : QAbstractListModel(parent)
{
    QFileIconProvider icons;
    folderIcon_ = icons.icon(QFileIconProvider::Folder);
    fileIcon_ = icons.icon(QFileIconProvider::File);
}

// The model is a flat list: only the invisible root has rows.
int TThumbModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(items_.size()); }

QVariant TThumbModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(items_.size()))
        return {};
    const TItem& it = items_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return it.Name;
    case Qt::DecorationRole:
        // Shows the thumbnail once one arrives, otherwise the system's folder or file icon.
        if (!it.Thumbnail.isNull())
            return it.Thumbnail;
        return it.Entry.Folder ? folderIcon_ : fileIcon_;
    case Qt::ToolTipRole:
        return QString::fromStdString(it.Entry.Path);
    default:
        return {};
    }
}

Qt::ItemFlags TThumbModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void TThumbModel::Clear()
{
    beginResetModel();
    items_.clear();
    endResetModel();
}

int TThumbModel::Add(const TThumbEntry& Entry)
{
    // items_ stays sorted by Before, so the lower bound is where the entry belongs; the row is
    // returned so the caller can request its thumbnail.
    auto at = std::lower_bound(items_.begin(), items_.end(), Entry,
                               [](const TItem& i, const TThumbEntry& e) { return Before(i.Entry, e); });
    const int row = int(at - items_.begin());
    beginInsertRows(QModelIndex(), row, row);
    items_.insert(at, TItem{Entry, QString::fromStdString(Entry.Name), QPixmap()});
    endInsertRows();
    return row;
}

int TThumbModel::Find(const TThumbEntry& Entry) const
{
    // Rows move as entries are inserted, so a result is located again by sort order and confirmed
    // by path; the result is -1 if the list was cleared or the entry is absent.
    auto at = std::lower_bound(items_.begin(), items_.end(), Entry,
                               [](const TItem& i, const TThumbEntry& e) { return Before(i.Entry, e); });
    if (at == items_.end() || at->Entry.Path != Entry.Path)
        return -1;
    return int(at - items_.begin());
}

void TThumbModel::SetThumbnail(int Row, const QPixmap& Thumbnail)
{
    // Row must be a current row; only the decoration role is reported as changed.
    items_[size_t(Row)].Thumbnail = Thumbnail;
    const QModelIndex i = index(Row);
    emit dataChanged(i, i, {Qt::DecorationRole});
}

// ---- the window ------------------------------------------------------------------------

TThumbForm::TThumbForm(QWidget* parent) : QWidget(parent)
{
    setObjectName("ThumbForm");
    setWindowTitle(QString::fromUtf8("Explorateur de fils"));
    // The window is deleted when closed; FormClose also deletes its MDI frame.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    VirtualExplorerComboBox1 = new QComboBox(this);
    VirtualExplorerComboBox1->setObjectName("VirtualExplorerComboBox1");
    VirtualExplorerComboBox1->setEditable(true);
    // Typed text is not inserted into the history; BrowseTo adds each visited folder at the top
    // instead.
    VirtualExplorerComboBox1->setInsertPolicy(QComboBox::NoInsert);
    layout->addWidget(VirtualExplorerComboBox1);

    auto* split = new QSplitter(this);
    layout->addWidget(split, 1);
    TreeModel = new QFileSystemModel(this);
    // The tree shows folders and drives only, and only its name column.
    TreeModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    VirtualExplorerTreeview1 = new QTreeView(split);
    VirtualExplorerTreeview1->setObjectName("VirtualExplorerTreeview1");
    VirtualExplorerTreeview1->setModel(TreeModel);
    for (int c = 1; c < TreeModel->columnCount(); ++c)
        VirtualExplorerTreeview1->hideColumn(c);
    VirtualExplorerTreeview1->header()->hide();
    VirtualExplorerTreeview1->setEditTriggers(QAbstractItemView::NoEditTriggers);

    Items = new TThumbModel(this);
    iethumb = new QListView(split);
    iethumb->setObjectName("iethumb");
    iethumb->setModel(Items);
    iethumb->setViewMode(QListView::IconMode);
    iethumb->setResizeMode(QListView::Adjust);
    iethumb->setMovement(QListView::Static);
    iethumb->setUniformItemSizes(true);
    iethumb->setIconSize(QSize(ThumbnailSide, ThumbnailSide));
    // An icon grid with uniform cells four thumbnails wide, leaving room below each icon for a
    // wrapped name.
    iethumb->setGridSize(QSize(ThumbnailSide * 4, ThumbnailSide + 40));
    iethumb->setWordWrap(true);
    iethumb->setSelectionMode(QAbstractItemView::ExtendedSelection);
    iethumb->setEditTriggers(QAbstractItemView::NoEditTriggers);
    split->setStretchFactor(1, 3);

    // Present for the cache's menu, which this window does not show.
    ActLoadCache = new QAction(this);
    ActLoadCache->setObjectName("ActLoadCache");
    ActClearCache = new QAction(this);
    ActClearCache->setObjectName("ActClearCache");

    // Opening a yarn goes through the main window's recent-file handler and does nothing without a
    // main window.
    OpenYarn = [](const std::string& FileName) {
        if (FrmMain)
            FrmMain->RecentMenu1Click(FileName);
    };

    connect(VirtualExplorerTreeview1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) {
                    const std::string path = TreeModel->filePath(current).toStdString();
                    // BrowseTo moves the tree's current index itself; comparing with folder_ stops
                    // that move from starting a second listing.
                    if (path != folder_)
                        BrowseTo(path);
                }
            });
    connect(VirtualExplorerComboBox1->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        const QString text = QDir::cleanPath(VirtualExplorerComboBox1->currentText());
        // Typed text is accepted only if it names an existing folder; otherwise the edit shows the
        // current folder again.
        if (QFileInfo(text).isDir())
            BrowseTo(text.toStdString());
        else
            VirtualExplorerComboBox1->setEditText(QString::fromStdString(folder_));
    });
    connect(VirtualExplorerComboBox1, &QComboBox::activated, this, [this](int i) {
        const QString text = VirtualExplorerComboBox1->itemText(i);
        if (QFileInfo(text).isDir())
            BrowseTo(text.toStdString());
    });
    connect(iethumb, &QListView::doubleClicked, this, [this](const QModelIndex& i) { iethumbItemDblClick(i); });

    // The cache is loaded before the workers start, and the first listing waits until the window
    // is first shown.
    FormCreate();
    StartPool();
}

TThumbForm::~TThumbForm()
{
    // The listing thread and the workers call back into this object, so both are joined before its
    // members go; SaveCache then writes only if the album reports changes.
    StopEnumeration();
    StopPool();
    SaveCache();
    if (FrmMain && FrmMain->ThumbForm == this)
        FrmMain->ThumbForm = nullptr;
}

std::string TThumbForm::CacheFileName() const
{
    // No product folder means no cache, so loading and saving are skipped.
    return ProductFolder.empty() ? std::string() : ProductFolder + YarnAlbumFileName;
}

void TThumbForm::FormCreate()
{
    // The colour grid panel is hidden while the browser is open; its previous visibility is
    // restored in FormClose.
    if (FrmMain && FrmMain->ColorGridPanel) {
        SavedColorGridVisible = FrmMain->ColorGridPanel->isVisible();
        FrmMain->ColorGridPanel->hide();
    }
    EnumCount = 0;
    const std::string cache = CacheFileName();
    if (!cache.empty())
        album_.Load(cache); // a missing or damaged cache starts empty and is rebuilt
}

void TThumbForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Only the first show sets the root and starts the first listing.
    if (!shown_) {
        shown_ = true;
        TntFormShow();
    }
}

void TThumbForm::TntFormShow()
{
    VirtualExplorerTreeview1->setFocus();
    // The yarn folder, or while it does not exist yet the folder the yarn
    // dialogs open in (the data folder, the documents or the home folder).
    const QString root =
        QDir::cleanPath(QFileInfo(QString::fromStdString(TFrmMain::YarnDialogFolder())).absoluteFilePath());
    RootFolder = root.toStdString();
    TreeModel->setRootPath(root);
    // The tree is rooted at that folder, so the tree itself offers nothing above it.
    VirtualExplorerTreeview1->setRootIndex(TreeModel->index(root));
    BrowseTo(RootFolder);
}

void TThumbForm::BrowseTo(const std::string& Folder)
{
    // The old listing thread is stopped and its queued tasks cleared before generation_ changes,
    // so batches and thumbnails still in flight carry the old generation and are dropped on
    // arrival.
    StopEnumeration();
    {
        std::lock_guard lock(mutex_);
        tasks_.clear();
    }
    ++generation_;
    // outstanding_ restarts at zero, since results of the old generation are discarded without
    // being counted down.
    outstanding_ = 0;
    cacheHits_ = 0;
    pending_.clear();
    folder_ = QDir::cleanPath(QString::fromStdString(Folder)).toStdString();
    Items->Clear();

    const QString q = QString::fromStdString(folder_);
    // New folders join the combo's history at the top, each only once.
    if (VirtualExplorerComboBox1->findText(q) < 0)
        VirtualExplorerComboBox1->insertItem(0, q);
    VirtualExplorerComboBox1->setEditText(q);
    const QModelIndex treeIndex = TreeModel->index(q);
    // Setting the tree's index fires currentChanged, whose handler finds folder_ already equal and
    // does nothing.
    if (treeIndex.isValid() && VirtualExplorerTreeview1->currentIndex() != treeIndex) {
        VirtualExplorerTreeview1->setCurrentIndex(treeIndex);
        VirtualExplorerTreeview1->scrollTo(treeIndex);
    }

    // The progress total is counted on this thread before the listing starts.
    iethumbRootRebuild();
    enumDone_ = false;
    finishedSignalled_ = false;
    // Each listing gets its own stop flag, shared with its thread, so stopping a later listing
    // never touches an earlier one's flag.
    enumStop_ = std::make_shared<std::atomic<bool>>(false);
    enumThread_ = std::thread(&TThumbForm::Enumerate, this, folder_, generation_, enumStop_);
}

void TThumbForm::Enumerate(std::string Folder, uint64_t Generation, std::shared_ptr<std::atomic<bool>> Stop)
{
    std::vector<TThumbEntry> batch;
    // Hands the current batch to the GUI thread as a queued call and starts an empty one; the
    // batch has been moved out, so it is cleared to a known state.
    auto hand = [&](bool finished) {
        QMetaObject::invokeMethod(
            this, [this, Generation, b = std::move(batch), finished]() mutable { TakeBatch(Generation, std::move(b), finished); },
            Qt::QueuedConnection);
        batch.clear();
    };
    std::error_code ec;
    // A folder that cannot be read, or an error part-way, ends the loop; Stop is checked before
    // each entry.
    for (fs::directory_iterator it(Folder, ec), end; !ec && it != end && !*Stop; it.increment(ec)) {
        std::error_code e2;
        TThumbEntry e;
        e.Path = it->path().string();
        e.Name = it->path().filename().string();
        // Entries whose type, size or time cannot be read are still listed, as a file with size or
        // time 0.
        e.Folder = it->is_directory(e2);
        if (!e.Folder) {
            e.Size = int64_t(it->file_size(e2));
            if (e2)
                e.Size = 0;
            const auto t = it->last_write_time(e2);
            e.Time = e2 ? 0 : MilliTime(t);
        }
        batch.push_back(std::move(e));
        if (batch.size() >= BatchSize)
            hand(false);
    }
    // A stopped listing sends no final batch, so its generation is never marked finished;
    // otherwise the last batch, possibly empty, carries the finish.
    if (!*Stop)
        hand(true);
}

void TThumbForm::StopEnumeration()
{
    // Raises the stop flag and waits for the thread; with no thread running, nothing is joined.
    if (enumStop_)
        *enumStop_ = true;
    if (enumThread_.joinable())
        enumThread_.join();
}

void TThumbForm::TakeBatch(uint64_t Generation, std::vector<TThumbEntry> Entries, bool Finished)
{
    // Batches from an earlier folder, or arriving after closing, are discarded.
    if (Generation != generation_ || closed_)
        return;
    pending_.insert(pending_.end(), std::make_move_iterator(Entries.begin()), std::make_move_iterator(Entries.end()));
    if (Finished)
        enumDone_ = true;
    // The progress report processes window events, so a later batch may arrive
    // while this one is taken: it joins the queue taken here.
    if (draining_)
        return;
    draining_ = true;
    // A folder change inside the report clears the queue and starts another
    // generation: what was taken out before it is dropped.
    while (!pending_.empty() && !closed_) {
        TThumbEntry e = std::move(pending_.front());
        pending_.pop_front();
        const uint64_t g = generation_;
        // Other files are left out, and an entry taken before a folder change or close during the
        // progress report is dropped.
        if (!iethumbEnumFolder(e) || g != generation_ || closed_)
            continue;
        const int row = Items->Add(e);
        // Only files ask for a thumbnail; folders keep their icon.
        if (!e.Folder)
            AskThumbnail(row);
    }
    draining_ = false;
    // The finish is signalled once per folder, after the listing has ended and the queue is empty,
    // and it restores the normal cursor.
    if (!closed_ && enumDone_ && pending_.empty() && !finishedSignalled_) {
        finishedSignalled_ = true;
        iethumbEnumFinished();
    }
}

void TThumbForm::iethumbRootRebuild()
{
    // Shows the busy cursor and counts the folder's .fil files for the progress total by reading
    // the folder directly, before the listing thread starts.
    platform::Dialogs().SetCursor(crHourGlass);
    EnumCount = 0;
    YarnFileTotal = CountFilesWithExt(folder_, ".fil");
}

bool TThumbForm::iethumbEnumFolder(const TThumbEntry& Entry)
{
    // Folders pass without advancing the progress, each .fil file advances it, and any other file
    // is rejected.
    if (Entry.Folder)
        return true;
    if (LowerExtension(Entry.Name) != ".fil")
        return false;
    ReportProgress(EnumCount, YarnFileTotal);
    ++EnumCount;
    return true;
}

void TThumbForm::iethumbEnumFinished() { platform::Dialogs().SetCursor(crDefault); }

void TThumbForm::AskThumbnail(int Row)
{
    const TThumbEntry& e = Items->Entry(Row);
    // A cache hit needs the same path, size and write time, so a changed file is read again.
    if (const QImage* cached = album_.Find(e.Path, e.Size, e.Time)) {
        Items->SetThumbnail(Row, QPixmap::fromImage(*cached));
        ++cacheHits_;
        return;
    }
    // outstanding_ counts requests sent to workers, and Idle waits for it to fall to 0; each task
    // records the generation it was asked for.
    ++outstanding_;
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back({generation_, e});
    }
    wake_.notify_one();
}

void TThumbForm::StartPool()
{
    // The settings give the count; before they are read, the processor count.
    const int n = std::clamp(data::ThreadCount > 0 ? data::ThreadCount : int(std::thread::hardware_concurrency()), 1, 64);
    // n lies between 1 and 64, so a processor count reported as 0 still gives one worker.
    for (int i = 0; i < n; ++i)
        pool_.emplace_back(&TThumbForm::Worker, this);
}

void TThumbForm::StopPool()
{
    {
        std::lock_guard lock(mutex_);
        // The stop flag is set under the mutex so no waiting worker misses it; queued tasks are
        // abandoned, while a worker mid-extraction finishes that file first.
        poolStop_ = true;
        tasks_.clear();
    }
    wake_.notify_all();
    for (auto& t : pool_)
        if (t.joinable())
            t.join();
    pool_.clear();
}

void TThumbForm::Worker()
{
    for (;;) {
        TTask task;
        {
            std::unique_lock lock(mutex_);
            // Workers sleep until a task or the stop arrives, and the stop wins over queued tasks.
            wake_.wait(lock, [this] { return poolStop_ || !tasks_.empty(); });
            if (poolStop_)
                return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Extraction runs outside the lock, so workers decode in parallel; the result goes back to
        // the GUI thread with the task's generation.
        std::optional<QImage> picture = ExtractFileThumbnail(task.Entry.Path, ThumbnailSide, ThumbnailSide);
        QMetaObject::invokeMethod(
            this,
            [this, g = task.Generation, e = std::move(task.Entry), p = std::move(picture)]() mutable {
                TakeThumbnail(g, e, std::move(p));
            },
            Qt::QueuedConnection);
    }
}

void TThumbForm::TakeThumbnail(uint64_t Generation, const TThumbEntry& Entry, std::optional<QImage> Picture)
{
    // Stale or post-close results are ignored without touching outstanding_, which BrowseTo
    // already reset.
    if (Generation != generation_ || closed_)
        return;
    --outstanding_;
    if (!Picture || Picture->isNull())
        return; // no thumbnail, or an empty one: the file's icon stays
    // The row is looked up again because inserts may have moved it; the album keeps the thumbnail
    // even if the row is gone.
    const int row = Items->Find(Entry);
    if (row >= 0)
        Items->SetThumbnail(row, QPixmap::fromImage(*Picture));
    album_.Put(Entry.Path, Entry.Size, Entry.Time, *Picture);
}

// Returns true once the listing has finished and every requested thumbnail has come back.
bool TThumbForm::Idle() const { return finishedSignalled_ && outstanding_ == 0; }

void TThumbForm::iethumbItemDblClick(const QModelIndex& Index)
{
    if (!Index.isValid() || Index.row() >= Items->rowCount())
        return;
    // The entry is copied because BrowseTo clears the model a reference would point into.
    const TThumbEntry e = Items->Entry(Index.row());
    if (e.Folder) {
        BrowseTo(e.Path);
        return;
    }
    // Only yarn files open, and opening one closes the browser.
    if (LowerExtension(e.Name) != ".fil")
        return;
    if (OpenYarn)
        OpenYarn(e.Path);
    close();
}

bool TThumbForm::TntFormCloseQuery()
{
    // Restores the cursor and empties the main progress bar; closing is never refused.
    platform::Dialogs().SetCursor(crDefault);
    if (FrmMain && FrmMain->ProgressBar1)
        FrmMain->ProgressBar1->setValue(0);
    return true;
}

void TThumbForm::FormClose()
{
    // closed_ is set first so queued batches and thumbnails arriving later are dropped; the worker
    // threads themselves are stopped only in the destructor.
    closed_ = true;
    StopEnumeration();
    {
        std::lock_guard lock(mutex_);
        tasks_.clear();
    }
    SaveCache();
    if (FrmMain) {
        if (FrmMain->ColorGridPanel)
            FrmMain->ColorGridPanel->setVisible(SavedColorGridVisible);
        if (FrmMain->ThumbForm == this)
            FrmMain->ThumbForm = nullptr;
    }
    // The MDI frame goes with the browser.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->deleteLater();
}

void TThumbForm::closeEvent(QCloseEvent* e)
{
    if (!TntFormCloseQuery()) {
        e->ignore();
        return;
    }
    FormClose();
    e->accept();
}

void TThumbForm::SaveCache()
{
    const std::string cache = CacheFileName();
    if (!cache.empty() && album_.Modified()) {
        // The product folder is created if needed before the album is written.
        QDir().mkpath(QString::fromStdString(ProductFolder));
        album_.Save(cache);
    }
}

// ---- the browse command ----------------------------------------------------------

void TFrmMain::ActBrowseExecute()
{
    // One browser exists at a time: an existing one is brought forward, maximised.
    if (ThumbForm) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(ThumbForm->parentWidget())) {
            MdiArea->setActiveSubWindow(sub);
            sub->showMaximized();
        }
        ThumbForm->raise();
        return;
    }
    ThumbForm = new TThumbForm;
    QMdiSubWindow* sub = MdiArea->addSubWindow(ThumbForm);
    // The frame is deleted on close, along with the browser, which also deletes itself on close.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(ThumbForm->windowTitle());
    sub->showMaximized();
}

} // namespace yarn
