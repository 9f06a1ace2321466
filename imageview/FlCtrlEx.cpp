/*
 * Lists the entries of one folder that match semicolon-separated name patterns and pass an
 * attribute filter, and draws each row through a delegate that puts the small icon of the name's
 * kind before the text. Setting the folder, the mask or the file type reads the list again at
 * once, while turning the glyphs on or off only lays out and repaints. Attributes turns each
 * entry's file info into the ft bits that ReadFileNames filters on, and IconOfName finds the icon
 * from the extension alone. After each reading the Changed callback runs if one is set.
 */
#include "imageview/FlCtrlEx.h"

#include "platform/Dialogs.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPainter>
#include <QStyledItemDelegate>

#include <optional>

namespace imageview {

namespace {

// Text starts 17 pixels in when glyphs show, which leaves room for the icon of at most 16 pixels.
constexpr int GlyphOffset = 17;
// The busy cursor starts when the item at index 100, the 101st, is added.
constexpr int BusyFromIndex = 100;

// The small icon of a name's kind, from its extension only.
QIcon IconOfName(const QString& Name)
{
    // Built once and kept for every row painted afterwards.
    static QMimeDatabase db;
    // Matching by extension only means the name need not exist on disk; a name with no known
    // extension gets the database's default type.
    const QMimeType type = db.mimeTypeForFile(Name, QMimeDatabase::MatchExtension);
    // Falls back from the type's own theme icon to its generic icon, then to the plain file icon,
    // which is made only once.
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull()) {
        static const QIcon file = QFileIconProvider().icon(QFileIconProvider::File);
        icon = file;
    }
    return icon;
}

// A folder and a regular file are exclusive; anything that is neither gets no kind bit at all.
// ftSystem and ftVolumeID are never set here, so they never exclude an entry.
uint32_t Attributes(const QFileInfo& info)
{
    uint32_t a = 0;
    if (info.isDir())
        a |= ftDirectory;
    else if (info.isFile())
        a |= ftArchive;
    if (!(info.permissions() & QFileDevice::WriteOwner))
        a |= ftReadOnly;
    if (info.fileName().startsWith('.'))
        a |= ftHidden;
    return a;
}

} // namespace

// Draws an item: the icon of its text at the left when glyphs show, the text
// behind it.
class TFileListBoxEx::TDelegate : public QStyledItemDelegate {
public:
    // The list is the Qt parent, so the delegate is deleted with it.
    explicit TDelegate(TFileListBoxEx* list) : QStyledItemDelegate(list), list_(list) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString text = index.data().toString();
        const int offset = list_->ShowGlyphs() ? GlyphOffset : 0;
        // Width is offset plus the text's advance plus 4 pixels; every row has the same height,
        // ItemHeight.
        return QSize(offset + option.fontMetrics.horizontalAdvance(text) + 4, list_->ItemHeight());
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& pal = option.palette;
        // The whole row is filled first, so nothing from an earlier paint shows through.
        p->fillRect(option.rect, selected ? pal.highlight() : pal.base());
        const QString text = index.data().toString();
        int offset = 2;
        if (list_->ShowGlyphs()) {
            offset = GlyphOffset;
            const QIcon icon = IconOfName(text);
            // The square icon is capped at 16 pixels and at the row height, drawn at the row's top
            // left.
            const int side = std::min(16, option.rect.height());
            icon.paint(p, QRect(option.rect.left(), option.rect.top(), side, side));
        }
        p->setPen(selected ? pal.highlightedText().color() : pal.text().color());
        p->setFont(option.font);
        p->drawText(option.rect.adjusted(offset, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
    }

private:
    TFileListBoxEx* list_;
};

TFileListBoxEx::TFileListBoxEx(QWidget* parent) : QListWidget(parent)
{
    setItemDelegate(new TDelegate(this));
    // Every row has ItemHeight as its height.
    setUniformItemSizes(true);
}

TFileListBoxEx::~TFileListBoxEx() = default;

// "gh" covers both an ascender and a descender.
int TFileListBoxEx::ItemHeight() const { return fontMetrics().boundingRect(QStringLiteral("gh")).height() + 2; }

// Each setter reads the folder again at once, so setting folder, mask and type in turn reads it
// three times.
void TFileListBoxEx::SetDirectory(const std::string& Folder)
{
    directory_ = Folder;
    ReadFileNames();
}

void TFileListBoxEx::SetMask(const std::string& Mask)
{
    mask_ = Mask;
    ReadFileNames();
}

void TFileListBoxEx::SetFileType(uint32_t FileType)
{
    fileType_ = FileType;
    ReadFileNames();
}

void TFileListBoxEx::SetShowGlyphs(bool Show)
{
    showGlyphs_ = Show;
    // Row widths change with the glyphs (offset 17 instead of 0), so the layout is redone before
    // the repaint.
    doItemsLayout();
    viewport()->update();
}

void TFileListBoxEx::ReadFileNames()
{
    // The attributes an entry may carry to be enumerated at all: hidden
    // entries and folders only when asked for.
    const uint32_t mask = fileType_ & (ftReadOnly | ftHidden | ftSystem | ftVolumeID | ftDirectory | ftArchive);
    // Hidden entries, folders and the two never-set kinds are excluded unless FileType asks for
    // them. Example: ftNormal | ftDirectory gives mask ftDirectory and excluded ftHidden |
    // ftSystem | ftVolumeID, so dot names are dropped and folders kept.
    const uint32_t excluded = ~mask & (ftHidden | ftSystem | ftVolumeID | ftDirectory);
    clear();
    // Held in an optional so only long lists show the busy cursor.
    std::optional<platform::TBusyCursor> busy;
    const QDir dir(QString::fromStdString(directory_));
    const QStringList patterns = QString::fromStdString(mask_).split(';', Qt::SkipEmptyParts);
    for (const QString& pattern : patterns) {
        // "*.*" becomes "*" so names without a dot match too.
        const QString p = pattern.trimmed() == "*.*" ? QStringLiteral("*") : pattern.trimmed();
        // Hidden and system entries are requested from QDir so the attribute filter alone decides;
        // each pattern's matches are sorted by name ignoring case, and an entry that matches two
        // patterns is added twice.
        const QFileInfoList entries = dir.entryInfoList(
            {p}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& info : entries) {
            const uint32_t attr = Attributes(info);
            if (attr & excluded)
                continue;
            // Without ftNormal an entry must carry one of the mask bits. Example: FileType
            // ftReadOnly lists only entries whose owner lacks write permission.
            if (!(fileType_ & ftNormal) && !(attr & mask))
                continue;
            const QString text = info.isDir() ? QStringLiteral("[%1]").arg(info.fileName()) : info.fileName();
            addItem(text);
            // count() keeps growing across patterns, so this fires once, at the 101st item in all.
            if (count() - 1 == BusyFromIndex)
                busy.emplace(-11);
        }
    }
    // The cursor is restored before Changed runs.
    busy.reset();
    if (Changed)
        Changed();
}

} // namespace imageview
