/*
 * Implements the view library's shared services: finding a component's layer list or host, loading
 * the layer cursors from resources, the one shared popup menu and glyph list, building and copying
 * menu items, and a queue of deferred window repaints. The popup, the glyph list and the
 * invalidation queue are function-local statics created on first use, and PrepareLayerPopup
 * creates the glyph list before the popup. Queue entries are merged per host until
 * FlushHostInvalidates runs. Each entry holds a QPointer, so a host destroyed while queued is
 * skipped at flush.
 */
#include "imageview/ZILayer.h"

#include <QAction>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "imageview/ZGraph.h"
#include "imageview/ZImage.h"
#include "resources/Cursors.h"
#include "resources/Messages.h"
#include "resources/Resources.h"

namespace imageview {

// ---------------------------------------------------------------------------
// Asking a component for an interface

IZLayerList* LayerListOf(QObject* Component)
{
    if (!Component)
        return nullptr;
    // A view that names a layer host answers with it; a view whose LayerHost returns null falls
    // through to casting the component itself.
    if (auto* view = dynamic_cast<IZHostView*>(Component))
        if (IZLayerHost* host = view->LayerHost())
            return host;
    return dynamic_cast<IZLayerList*>(Component);
}

IZLayerHost* LayerHostOf(QObject* Component)
{
    if (!Component)
        return nullptr;
    if (auto* view = dynamic_cast<IZHostView*>(Component))
        if (IZLayerHost* host = view->LayerHost())
            return host;
    return dynamic_cast<IZLayerHost*>(Component);
}

// A view's answer comes first, even when it is null. Then a widget's parent widget is used, and
// last the parent of a plain object, when that parent is a widget.
QWidget* HostWindowOf(QObject* Host)
{
    if (!Host)
        return nullptr;
    if (auto* view = dynamic_cast<IZHostView*>(Host))
        return view->HostWindow();
    if (auto* w = qobject_cast<QWidget*>(Host))
        return w->parentWidget();
    return qobject_cast<QWidget*>(Host->parent());
}

QString LayerText(const char* Id) { return QString::fromStdString(resources::MessageText("ZImage", Id)); }

// ---------------------------------------------------------------------------
// Cursors

void LoadCursorResource(int32_t Index, const QString& Name)
{
    // Our cursors are pictures with the hot spot in the middle.
    std::string_view bytes;
    QImage picture;
    if (!resources::FindResource("CURSOR", Name.toStdString(), bytes) ||
        !picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size())))
        return;
    // The hot spot is the picture's centre: a 32 x 32 picture gets it at 16, 16.
    resources::SetScreenCursor(Index, QCursor(QPixmap::fromImage(picture), picture.width() / 2,
                                              picture.height() / 2));
}

const std::vector<int32_t>& LayerCursorNumbers()
{
    // Each pair is an inclusive range, so {250, 256} adds the seven numbers 250 to 256. The list
    // is built once, on the first call.
    static const std::vector<int32_t> numbers = [] {
        const std::pair<int, int> ranges[] = {
            {250, 256}, {258, 266}, {268, 288}, {290, 299}, {301, 310}, {313, 313}, {315, 330},
            {333, 335}, {337, 339}, {341, 358}, {362, 365}, {367, 369}, {371, 371}, {374, 374},
            {380, 387}, {389, 398}};
        std::vector<int32_t> v;
        for (const auto& [a, b] : ranges)
            for (int n = a; n <= b; ++n)
                v.push_back(n);
        return v;
    }();
    return numbers;
}

void LoadLayerCursors()
{
    for (int32_t n : LayerCursorNumbers())
        LoadCursorResource(n, QString::number(n));
}

// ---------------------------------------------------------------------------
// The shared popup and glyphs

QMenu*& LayerPopup()
{
    static QMenu* popup = nullptr;
    return popup;
}

namespace {

struct TGlyphs {
    std::unique_ptr<TImageList> list;
    std::vector<QString> names;
};

TGlyphs& Glyphs()
{
    static TGlyphs g;
    return g;
}

QString GlyphKey(const QString& Name) { return Name.toUpper().remove(QLatin1Char(' ')); }

} // namespace

void ClearLayerPopup(bool FreeIt)
{
    QMenu*& popup = LayerPopup();
    if (!popup)
        return;
    const QList<QAction*> items = popup->actions();
    // Items are removed last first, and each is deleted only when the popup or nobody owns it.
    // Actions owned by other objects are only taken out of the menu.
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        QAction* a = items[i];
        popup->removeAction(a);
        // A submenu made by addMenu owns its own menu action: it goes with it.
        const bool ownAction = a->parent() == popup || !a->parent();
        if (QMenu* sub = a->menu()) {
            const bool actionOfSub = a->parent() == sub;
            // A submenu owned by the popup, or by nobody, is deleted with its children. When its
            // menu action was one of those children it is already gone, so the loop skips deleting
            // it again.
            if (sub->parent() == popup || !sub->parent()) {
                delete sub; // its items are its children
                if (actionOfSub)
                    continue;
            }
        }
        if (ownAction)
            delete a;
    }
    popup->clear();
    // Without FreeIt the empty popup stays in place for reuse by PrepareLayerPopup.
    if (FreeIt) {
        delete popup;
        popup = nullptr;
    }
}

void PrepareLayerPopup()
{
    QMenu*& popup = LayerPopup();
    if (popup)
        ClearLayerPopup(false);
    else {
        // The glyph list must exist before any new item asks it for an icon.
        LayerImageList();
        popup = new QMenu;
    }
}

int32_t TImageList::AddMasked(const QImage& Image)
{
    QImage img = Image.convertToFormat(QImage::Format_ARGB32);
    if (!img.isNull()) {
        // The mask colour is the bottom-left pixel's RGB, with alpha ignored. Every pixel with the
        // same RGB becomes 0, which is fully transparent.
        const QRgb key = img.pixel(0, img.height() - 1) & 0xFFFFFFu;
        for (int y = 0; y < img.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if ((row[x] & 0xFFFFFFu) == key)
                    row[x] = 0;
        }
    }
    // A null image is still appended, so every call gets its own index.
    FImages.push_back(img);
    return int32_t(FImages.size()) - 1;
}

QImage TImageList::Image(int32_t Index) const
{
    return Index >= 0 && Index < Count() ? FImages[size_t(Index)] : QImage();
}

QIcon TImageList::Icon(int32_t Index) const
{
    const QImage img = Image(Index);
    return img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img));
}

TImageList* LayerImageList()
{
    TGlyphs& g = Glyphs();
    if (!g.list)
        g.list = std::make_unique<TImageList>();
    return g.list.get();
}

int32_t AddLayerGlyph(const QImage* Bitmap, const QString& Name)
{
    TImageList* list = LayerImageList();
    TGlyphs& g = Glyphs();
    const QString key = GlyphKey(Name);
    if (Bitmap && !Bitmap->isNull()) {
        const int32_t index = list->AddMasked(*Bitmap);
        // The names are padded with empty strings up to the image index, so names[i] always
        // describes image i. For example, with five images and three names, the new name lands at
        // index 5.
        g.names.resize(size_t(index), QString());
        g.names.push_back(key);
        return index;
    }
    // Without a bitmap, the first earlier entry with the same key is reused before any resource is
    // loaded.
    for (size_t i = 0; i < g.names.size(); ++i)
        if (g.names[i] == key)
            return int32_t(i);
    // An empty name never looks up a resource.
    if (key.isEmpty())
        return -1;
    std::string_view bytes;
    QImage picture;
    if (!resources::FindResource("BITMAP", key.toStdString(), bytes) ||
        !picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size())))
        return -1;
    const int32_t index = list->AddMasked(picture);
    g.names.resize(size_t(index), QString());
    g.names.push_back(key);
    return index;
}

// ---------------------------------------------------------------------------
// Menu routines

QAction* NewMenuItem(const QString& Caption, const QKeySequence& ShortCut, bool Checked, bool Enabled,
                     const TNotifyEvent& OnClick, int32_t HelpContext, const QString& Name, int32_t Tag,
                     int32_t ImageIndex, QObject* Parent)
{
    auto* a = new QAction(Caption, Parent);
    a->setShortcut(ShortCut);
    // The menu shows shortcuts without taking them: the layer's key handling does.
    a->setShortcutContext(Qt::WidgetShortcut);
    if (Checked) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    a->setEnabled(Enabled);
    a->setObjectName(Name);
    a->setProperty("HelpContext", HelpContext);
    platform::SetTag(a, Tag);
    a->setProperty("ImageIndex", ImageIndex);
    // A negative index leaves the item without an icon. An index past the list gives an empty
    // icon, because Icon returns one for any index out of range.
    if (ImageIndex >= 0)
        a->setIcon(LayerImageList()->Icon(ImageIndex));
    // The handler receives the action itself as Sender.
    if (OnClick)
        QObject::connect(a, &QAction::triggered, a, [a, OnClick] { OnClick(a); });
    return a;
}

void AppendMenuItems(QMenu* Source, QMenu* Dest, const QString& Prefix, bool Separator)
{
    if (!Source || !Dest)
        return;
    const QList<QAction*> items = Source->actions();
    if (items.isEmpty())
        return;
    // A separator is added before the copied items when Dest already has items or the caller asks
    // for one.
    if (!Dest->actions().isEmpty() || Separator)
        Dest->addSeparator();
    for (QAction* src : items) {
        if (src->isSeparator()) {
            Dest->addSeparator();
            continue;
        }
        const QString caption = Prefix.isEmpty() ? src->text() : Prefix + QStringLiteral(": ") + src->text();
        // The copy triggers its source only while that source still exists; after the source is
        // deleted, clicking the copy does nothing.
        QPointer<QAction> source(src);
        QAction* a = NewMenuItem(caption, src->shortcut(), src->isChecked(), src->isEnabled(),
                                 [source](QObject*) {
                                     if (source)
                                         source->trigger();
                                 },
                                 0, src->objectName(), 0, -1, Dest);
        // The copy gets help context 0, tag 0 and no glyph index, but the source's icon is copied
        // directly.
        if (!src->icon().isNull())
            a->setIcon(src->icon());
        Dest->addAction(a);
    }
}

// ---------------------------------------------------------------------------
// Invalidation queue

namespace {

struct TQueued {
    QPointer<QObject> host;
    QObject* key; // identity only, never dereferenced
    std::optional<TRect> rect; // none: the whole window
};

std::vector<TQueued>& Queue()
{
    static std::vector<TQueued> q;
    return q;
}

} // namespace

bool& HostInvalidateEnabled()
{
    static bool enabled = true;
    return enabled;
}

void QueueHostInvalidate(QObject* Host, const TRect* Rect)
{
    if (!Host)
        return;
    auto& q = Queue();
    // Each host has one entry. A null Rect widens it to the whole window, and a rectangle joins an
    // entry that already covers the whole window without changing it. Otherwise the two are
    // united: {0,0,10,10} and {5,5,20,8} give {0,0,20,10}.
    for (TQueued& e : q) {
        // An entry whose host has died does not match, even at the same address, so a new entry is
        // queued for the new object.
        if (e.key != Host || !e.host)
            continue;
        if (!Rect)
            e.rect.reset();
        else if (e.rect) {
            TRect& r = *e.rect;
            r = TRect{std::min(r.Left, Rect->Left), std::min(r.Top, Rect->Top), std::max(r.Right, Rect->Right),
                      std::max(r.Bottom, Rect->Bottom)};
        }
        return;
    }
    q.push_back(TQueued{QPointer<QObject>(Host), Host, Rect ? std::optional<TRect>(*Rect) : std::nullopt});
}

void UnqueueHostInvalidate(QObject* Host)
{
    auto& q = Queue();
    // Entries are matched by address alone, so dead hosts' entries go too.
    q.erase(std::remove_if(q.begin(), q.end(), [Host](const TQueued& e) { return e.key == Host; }), q.end());
}

void FlushHostInvalidates()
{
    if (!HostInvalidateEnabled())
        return;
    // Taken out first: an update may queue again.
    std::vector<TQueued> q;
    q.swap(Queue());
    // Entries are handled newest first. Entries whose host died, or that have no host window, are
    // dropped.
    for (auto it = q.rbegin(); it != q.rend(); ++it) {
        if (!it->host)
            continue; // gone while queued
        QWidget* window = HostWindowOf(it->host.data());
        if (!window)
            continue;
        if (it->rect) {
            const TRect& r = *it->rect;
            // The rectangle's right and bottom are exclusive, while a QRect built from two points
            // includes both. {0,0,10,10} therefore becomes the points 0,0 and 9,9, a 10 x 10 area.
            window->update(QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1)));
        } else
            window->update();
    }
}

void ClearHostInvalidates() { Queue().clear(); }

int32_t HostInvalidateCount() { return int32_t(Queue().size()); }

void ImageRectToParentRect(TRect& R, IZCanvasSupport* Canvas, QObject* View)
{
    if (!Canvas)
        return;
    int32_t l = RoundView(Canvas->ImageToViewX(R.Left));
    int32_t r = RoundView(Canvas->ImageToViewX(R.Right));
    int32_t t = RoundView(Canvas->ImageToViewY(R.Top));
    int32_t b = RoundView(Canvas->ImageToViewY(R.Bottom));
    // A flipped transform can map left past right; the swap keeps the rectangle ordered.
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    // The corners are widened by one so the last view pixel is inside the exclusive right and
    // bottom edges. For example, l = 3 and r = 7 give a right edge of 8.
    ++r;
    ++b;
    // A widget view is mapped by Qt into its parent's coordinates. Any other view is offset
    // through the canvas.
    if (auto* w = qobject_cast<QWidget*>(View)) {
        const QPoint a = w->mapToParent(QPoint(l, t)), c = w->mapToParent(QPoint(r, b));
        R = TRect{a.x(), a.y(), c.x(), c.y()};
    } else {
        // A windowless view sits at Left, Top of its parent.
        R = TRect{RoundView(Canvas->AddLeft(l)), RoundView(Canvas->AddTop(t)), RoundView(Canvas->AddLeft(r)),
                  RoundView(Canvas->AddTop(b))};
    }
}

// ---------------------------------------------------------------------------
// Start-up and end

void StartViewLibrary()
{
    // Later calls return at once, so the cursors load only once.
    static bool started = false;
    if (started)
        return;
    started = true;
    LoadLayerCursors();
    LoadViewCursors();
    LoadMarkerCursors();
}

} // namespace imageview
