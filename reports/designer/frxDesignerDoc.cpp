/*
 * Editing model over one TfrxReport, driven by the designer form. It keeps the current page index,
 * a selection of raw pointers into the report's component tree, a clipboard of cloned objects, and
 * the modified flag. Object coordinates are relative to their band. ObjectRect adds the band's
 * offset so hit tests, rectangle selection and rehoming work in page coordinates, scanning later
 * bands and later children first. Every editing command sets the modified flag and ends in
 * Changed, which fires OnChange. Commands that free components clear the selection first.
 * DesignerPalette separately groups the registry's object classes by category.
 */
#include "reports/designer/frxDesignerDoc.h"

#include "reports/engine/frxReport.h"
#include "reports/engine/frxRes.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace frx {

namespace {

// The engine's own objects stand under this category.
const QString EngineCategory = QStringLiteral("Objects");

// Names and categories compare without regard to case, so "objects" matches "Objects".
bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The band holding an object, or the object itself when it is a band.
TfrxBand* BandOf(TfrxComponent* c)
{
    if (auto* b = dynamic_cast<TfrxBand*>(c))
        return b;
    // For an object, its parent when that parent is a band. A null component gives nullptr.
    return c ? dynamic_cast<TfrxBand*>(c->Parent()) : nullptr;
}

} // namespace

// The engine group always comes first and is kept even when empty. Registered categories follow in
// registry order, then categories that only a class names. Only visible object classes with a
// factory are listed, and other groups left without classes are dropped.
std::vector<TfrxPaletteGroup> DesignerPalette()
{
    std::vector<TfrxPaletteGroup> groups;
    TfrxPaletteGroup engine;
    engine.Name = EngineCategory;
    engine.Caption = frxResources::Get(QStringLiteral("dsObjects"), QStringLiteral("Objects"));
    groups.push_back(engine);
    for (const TfrxCategoryInfo& c : frxClasses::Categories()) {
        if (SameName(c.Name, EngineCategory))
            continue;
        TfrxPaletteGroup g;
        g.Name = c.Name;
        g.Caption = frxResources::Get(c.Caption, c.Caption.isEmpty() ? c.Name : c.Caption);
        g.Bitmap = c.Bitmap;
        groups.push_back(g);
    }
    // Returns a reference into groups that is used at once. After a push_back it is back(), so the
    // reference is valid for that use.
    auto groupOf = [&groups](const QString& category) -> TfrxPaletteGroup& {
        const QString name = category.isEmpty() ? EngineCategory : category;
        for (TfrxPaletteGroup& g : groups)
            if (SameName(g.Name, name))
                return g;
        // A category no one registered: its name is its caption.
        TfrxPaletteGroup g;
        g.Name = name;
        g.Caption = name;
        groups.push_back(g);
        return groups.back();
    };
    for (const TfrxClassInfo* i : frxClasses::All())
        if (i->Kind == TfrxCategory::Object && !i->Hidden && i->Factory)
            groupOf(i->Category).Classes.push_back(i);
    // A registered category whose classes are gone shows nothing.
    groups.erase(std::remove_if(groups.begin() + 1, groups.end(),
                                [](const TfrxPaletteGroup& g) { return g.Classes.empty(); }),
                 groups.end());
    return groups;
}

TfrxDesignerDoc::TfrxDesignerDoc(TfrxReport& AReport) : Report(AReport) {}

// Guarantees a page: an empty report gets one, and an out-of-range index falls back to the first
// page.
TfrxReportPage* TfrxDesignerDoc::Page()
{
    if (Report.PagesCount() == 0)
        Report.AddPage();
    if (FPageIndex >= Report.PagesCount() || FPageIndex < 0)
        FPageIndex = 0;
    return Report.Pages(FPageIndex);
}

// Switching pages clears the selection, because its pointers belong to the old page's bands.
void TfrxDesignerDoc::SetPageIndex(int Index)
{
    if (Index >= 0 && Index < Report.PagesCount() && Index != FPageIndex) {
        FPageIndex = Index;
        FSelection.clear();
        Changed();
    }
}

QRectF TfrxDesignerDoc::PageRect()
{
    TfrxReportPage* p = Page();
    return QRectF(0, 0, p->PrintableWidth(), p->PrintableHeight());
}

// Bands are scanned from last to first, so where bands overlap, the one added later wins.
TfrxBand* TfrxDesignerDoc::BandAt(QPointF Point)
{
    const std::vector<TfrxBand*> bands = Page()->Bands();
    for (auto it = bands.rbegin(); it != bands.rend(); ++it)
        if (ObjectRect(**it).contains(Point))
            return *it;
    return nullptr;
}

// A band's parent is not a band, so bands stay in page coordinates. A memo at (10, 5) in a band
// with Left 0 and Top 100 gives (10, 105).
QRectF TfrxDesignerDoc::ObjectRect(const TfrxComponent& Object)
{
    QRectF r(Object.Left, Object.Top, Object.Width, Object.Height);
    if (const auto* band = dynamic_cast<const TfrxBand*>(Object.Parent()))
        r.translate(band->Left, band->Top);
    return r;
}

// Rounds to the nearest multiple of the grid step. With step 4, 10 becomes round(2.5) * 4 = 12.
double TfrxDesignerDoc::Snap(double Units) const
{
    if (!SnapToGrid || GridStep() <= 0)
        return Units;
    return std::round(Units / GridStep()) * GridStep();
}

bool TfrxDesignerDoc::IsSelected(const TfrxComponent* Object) const
{
    return std::find(FSelection.begin(), FSelection.end(), Object) != FSelection.end();
}

// Without Add the selection is replaced. With Add, an already selected object is toggled off.
// Select(nullptr, false) just clears.
void TfrxDesignerDoc::Select(TfrxComponent* Object, bool Add)
{
    if (!Add)
        FSelection.clear();
    if (Object) {
        const auto it = std::find(FSelection.begin(), FSelection.end(), Object);
        if (it != FSelection.end()) {
            if (Add)
                FSelection.erase(it);
        } else {
            FSelection.push_back(Object);
        }
    }
    if (OnChange)
        OnChange();
}

void TfrxDesignerDoc::ClearSelection() { Select(nullptr, false); }

void TfrxDesignerDoc::SelectRect(const QRectF& Rect, bool Add)
{
    if (!Add)
        FSelection.clear();
    const QRectF r = Rect.normalized();
    for (TfrxBand* b : Page()->Bands())
        for (const auto& o : b->Objects()) {
            QRectF orr = ObjectRect(*o).normalized();
            // A line has no area: widen it so that the band meets it.
            orr.adjust(-0.5, -0.5, 0.5, 0.5);
            if (r.intersects(orr) && !IsSelected(o.get()))
                FSelection.push_back(o.get());
        }
    if (OnChange)
        OnChange();
}

// Children are scanned last to first, matching BringToFront, which appends. A point on no object
// returns the band under it, or nullptr.
TfrxComponent* TfrxDesignerDoc::HitTest(QPointF Point)
{
    const std::vector<TfrxBand*> bands = Page()->Bands();
    for (auto b = bands.rbegin(); b != bands.rend(); ++b)
        for (auto o = (*b)->Objects().rbegin(); o != (*b)->Objects().rend(); ++o) {
            QRectF r = ObjectRect(**o).normalized();
            r.adjust(-2, -2, 2, 2); // thin lines stay within reach
            if (r.contains(Point))
                return o->get();
        }
    return BandAt(Point);
}

// Handles exist only with exactly one selected component, and a point must lie within HandleSize
// on both axes. The first match in the listed order wins, so on a small object a corner beats an
// edge.
TfrxHandle TfrxDesignerDoc::HandleAt(QPointF Point, double HandleSize)
{
    if (FSelection.size() != 1)
        return TfrxHandle::None;
    TfrxComponent* o = FSelection.front();
    const QRectF r = ObjectRect(*o);
    if (dynamic_cast<TfrxBand*>(o)) {
        // A band resizes by its foot only.
        if (std::abs(Point.y() - r.bottom()) <= HandleSize && Point.x() >= r.left() && Point.x() <= r.right())
            return TfrxHandle::Bottom;
        return TfrxHandle::None;
    }
    const double h = HandleSize;
    const struct {
        TfrxHandle H;
        QPointF P;
    } handles[] = {{TfrxHandle::TopLeft, r.topLeft()},
                   {TfrxHandle::Top, QPointF(r.center().x(), r.top())},
                   {TfrxHandle::TopRight, r.topRight()},
                   {TfrxHandle::Right, QPointF(r.right(), r.center().y())},
                   {TfrxHandle::BottomRight, r.bottomRight()},
                   {TfrxHandle::Bottom, QPointF(r.center().x(), r.bottom())},
                   {TfrxHandle::BottomLeft, r.bottomLeft()},
                   {TfrxHandle::Left, QPointF(r.left(), r.center().y())}};
    for (const auto& e : handles)
        if (std::abs(Point.x() - e.P.x()) <= h && std::abs(Point.y() - e.P.y()) <= h)
            return e.H;
    return TfrxHandle::None;
}

// A line starts with no width and 10 mm height. A memo is 25 by 5 mm, and anything else 25 by 25
// mm.
QSizeF TfrxDesignerDoc::DefaultObjectSize(const QString& ClassName)
{
    if (SameName(ClassName, QStringLiteral("TfrxLineView")))
        return QSizeF(0, 10 * UnitsPerMm);
    if (SameName(ClassName, QStringLiteral("TfrxMemoView")))
        return QSizeF(25 * UnitsPerMm, 5 * UnitsPerMm);
    return QSizeF(25 * UnitsPerMm, 25 * UnitsPerMm);
}

// Appends 1, 2, … to Base and compares upper-cased against every object in the report. With Memo1
// and memo2 present, Memo gives Memo3.
QString TfrxDesignerDoc::UniqueName(const QString& Base)
{
    std::vector<TfrxComponent*> all;
    Report.AllObjects(all);
    std::set<QString> used;
    for (TfrxComponent* c : all)
        used.insert(c->Name.toUpper());
    for (int n = 1;; ++n) {
        const QString name = Base + QString::number(n);
        if (!used.count(name.toUpper()))
            return name;
    }
}

namespace {

// "TfrxMemoView" gives "Memo", "Tfrx_PerformanceCodeView" gives
// "PerformanceCode", "TfrxMasterData" gives "MasterData".
QString BaseName(const QString& ClassName)
{
    // A class named "TfrxView" keeps "View", since only a longer name loses its suffix. "Tfrx"
    // alone becomes empty and so "Object".
    QString s = ClassName;
    if (s.startsWith(QLatin1String("Tfrx"), Qt::CaseInsensitive))
        s = s.mid(4);
    else if (s.size() > 1 && s[0] == QLatin1Char('T') && s[1].isUpper())
        s = s.mid(1);
    while (s.startsWith(QLatin1Char('_')))
        s = s.mid(1);
    if (s.endsWith(QLatin1String("View")) && s.size() > 4)
        s.chop(4);
    return s.isEmpty() ? QStringLiteral("Object") : s;
}

} // namespace

// Fails with nullptr for an unknown or non-object class, a null band, or a band the class refuses.
TfrxComponent* TfrxDesignerDoc::InsertObject(const QString& ClassName, TfrxBand* Band, QPointF Point, QSizeF Size)
{
    const TfrxClassInfo* info = frxClasses::Find(ClassName);
    if (!info || info->Kind != TfrxCategory::Object || !Band)
        return nullptr;
    if (info->AcceptsParent && !info->AcceptsParent(*Band))
        return nullptr;
    std::unique_ptr<TfrxComponent> c = frxClasses::Create(ClassName);
    if (!c)
        return nullptr;
    c->Name = UniqueName(BaseName(info->ClassName));
    const QSizeF def = DefaultObjectSize(info->ClassName);
    double w = c->Width > 0 ? c->Width : def.width();
    double h = c->Height > 0 ? c->Height : def.height();
    // A drawn size wins when either side is positive. Its absolute values cover a drag up or to
    // the left. Non-line objects get at least one grid step each way. Otherwise the class's own
    // size or the default size is used.
    if (Size.width() > 0 || Size.height() > 0) {
        w = Snap(std::abs(Size.width()));
        h = Snap(std::abs(Size.height()));
        const bool line = dynamic_cast<TfrxLineView*>(c.get()) != nullptr;
        if (!line) {
            w = std::max(w, GridStep());
            h = std::max(h, GridStep());
        }
    }
    // Keeps the object inside the band horizontally when it fits. In a band 100 wide, a 30-wide
    // object dropped at 90 lands at 70. Vertically only its top is held within the band.
    const double x = std::clamp(Snap(Point.x()), 0.0, std::max(0.0, Band->Width - std::min(w, Band->Width)));
    const double y = std::clamp(Snap(Point.y()), 0.0, std::max(0.0, Band->Height));
    c->SetBounds(x, y, w, h);
    TfrxComponent* added = Band->AddChild(std::move(c));
    FSelection.assign(1, added);
    FModified = true;
    // The owner's hook sees the object already selected and in its band, before OnChange fires.
    if (OnInsertObject)
        OnInsertObject(added);
    Changed();
    return added;
}

// Bands ordered by Top. Bands with equal Top keep their page order.
std::vector<TfrxBand*> TfrxDesignerDoc::SortedBands()
{
    std::vector<TfrxBand*> bands = Page()->Bands();
    std::stable_sort(bands.begin(), bands.end(), [](TfrxBand* a, TfrxBand* b) { return a->Top < b->Top; });
    return bands;
}

TfrxBand* TfrxDesignerDoc::InsertBand(const QString& ClassName)
{
    const TfrxClassInfo* info = frxClasses::Find(ClassName);
    if (!info || info->Kind != TfrxCategory::Band)
        return nullptr;
    std::unique_ptr<TfrxComponent> c = frxClasses::Create(ClassName);
    if (!dynamic_cast<TfrxBand*>(c.get()))
        return nullptr;
    // The new band goes under the lowest bottom on the page. Once any band exists, a snapped 5 mm
    // gap is added. An empty page starts at 0.
    double top = 0;
    for (TfrxBand* b : Page()->Bands())
        top = std::max(top, b->Top + b->Height);
    // A gap of a few millimetres keeps the bands apart on the page.
    if (!Page()->Bands().empty())
        top = Snap(top + 5 * UnitsPerMm);
    c->Name = UniqueName(BaseName(info->ClassName));
    c->SetBounds(0, top, PageRect().width(), c->Height > 0 ? c->Height : Snap(10 * UnitsPerMm));
    // The static_cast matches the dynamic_cast check made before the component was moved into the
    // page.
    auto* band = static_cast<TfrxBand*>(Page()->AddChild(std::move(c)));
    FSelection.assign(1, band);
    FModified = true;
    Changed();
    return band;
}

// Moves every other band whose top is at or below OldBottom (within 0.01) by Dy, never above 0.
// Callers pass the bottom from before their own change.
void TfrxDesignerDoc::ShiftBandsBelow(TfrxBand* Band, double OldBottom, double Dy)
{
    if (Dy == 0)
        return;
    for (TfrxBand* b : Page()->Bands())
        if (b != Band && b->Top >= OldBottom - 0.01)
            b->Top = std::max(0.0, b->Top + Dy);
}

// Components move by the same delta, bands vertically only. With ARehome each moved object then
// joins the band under its centre.
void TfrxDesignerDoc::MoveSelection(double Dx, double Dy, bool ARehome)
{
    if (FSelection.empty())
        return;
    // The first object lands on the grid; the others keep their distance to it.
    TfrxComponent* first = FSelection.front();
    double dx = Dx, dy = Dy;
    if (SnapToGrid) {
        // With grid step 4, a first object at Left 10 moved by 3 snaps to 12, so every selected
        // object moves by 2.
        dx = Snap(first->Left + Dx) - first->Left;
        dy = Snap(first->Top + Dy) - first->Top;
    }
    if (dx == 0 && dy == 0)
        return;
    for (TfrxComponent* c : FSelection) {
        if (auto* b = dynamic_cast<TfrxBand*>(c)) {
            // Bands move up and down only, and push the bands below.
            const double oldBottom = b->Top + b->Height;
            const double ny = std::max(0.0, b->Top + dy);
            // The bands below shift by the band's actual move after clamping at 0, measured from
            // its old bottom.
            ShiftBandsBelow(b, oldBottom, ny - b->Top);
            b->Top = ny;
            continue;
        }
        c->Left += dx;
        c->Top += dy;
    }
    if (ARehome)
        for (TfrxComponent* c : FSelection)
            if (!dynamic_cast<TfrxBand*>(c))
                Rehome(c);
    FModified = true;
    Changed();
}

void TfrxDesignerDoc::RehomeSelection()
{
    for (TfrxComponent* c : FSelection)
        if (!dynamic_cast<TfrxBand*>(c))
            Rehome(c);
    Changed();
}

// Keeps the object's page position while changing its band. An object at page y 130 moved into a
// band with Top 120 gets Top 10. An object the target band refuses stays in its old band at its
// moved coordinates.
void TfrxDesignerDoc::Rehome(TfrxComponent* Object)
{
    TfrxBand* from = dynamic_cast<TfrxBand*>(Object->Parent());
    if (!from)
        return;
    const QRectF r = ObjectRect(*Object);
    TfrxBand* to = BandAt(r.center());
    if (!to || to == from)
        return;
    if (const TfrxClassInfo* info = frxClasses::Find(Object->ClassName()))
        if (info->AcceptsParent && !info->AcceptsParent(*to))
            return;
    std::unique_ptr<TfrxComponent> c = from->RemoveChild(Object);
    c->Left = r.left() - to->Left;
    c->Top = r.top() - to->Top;
    to->AddChild(std::move(c));
}

// Bands resize only through their bottom handles and ResizeBand. For other objects, each edge
// named by the handle moves by the snapped delta. Opposite edges stay at least one grid step
// apart, or zero apart for lines.
void TfrxDesignerDoc::ResizeObject(TfrxComponent* Object, TfrxHandle Handle, double Dx, double Dy)
{
    if (!Object || Handle == TfrxHandle::None)
        return;
    if (auto* b = dynamic_cast<TfrxBand*>(Object)) {
        if (Handle == TfrxHandle::Bottom || Handle == TfrxHandle::BottomLeft || Handle == TfrxHandle::BottomRight)
            ResizeBand(b, b->Height + Dy);
        return;
    }
    const bool line = dynamic_cast<TfrxLineView*>(Object) != nullptr;
    const double minSize = line ? 0 : GridStep();
    double l = Object->Left, t = Object->Top, r = l + Object->Width, bt = t + Object->Height;
    const bool west = Handle == TfrxHandle::TopLeft || Handle == TfrxHandle::Left || Handle == TfrxHandle::BottomLeft;
    const bool east = Handle == TfrxHandle::TopRight || Handle == TfrxHandle::Right || Handle == TfrxHandle::BottomRight;
    const bool north = Handle == TfrxHandle::TopLeft || Handle == TfrxHandle::Top || Handle == TfrxHandle::TopRight;
    const bool south =
        Handle == TfrxHandle::BottomLeft || Handle == TfrxHandle::Bottom || Handle == TfrxHandle::BottomRight;
    if (west)
        l = std::min(Snap(l + Dx), r - minSize);
    if (east)
        r = std::max(Snap(r + Dx), l + minSize);
    if (north)
        t = std::min(Snap(t + Dy), bt - minSize);
    if (south)
        bt = std::max(Snap(bt + Dy), t + minSize);
    Object->SetBounds(l, t, r - l, bt - t);
    FModified = true;
    Changed();
}

// The height is snapped and at least one grid step. The bands below move by the difference,
// computed before Height changes.
void TfrxDesignerDoc::ResizeBand(TfrxBand* Band, double Height)
{
    if (!Band)
        return;
    const double h = std::max(Snap(Height), GridStep());
    const double oldBottom = Band->Top + Band->Height;
    ShiftBandsBelow(Band, oldBottom, h - Band->Height);
    Band->Height = h;
    FModified = true;
    Changed();
}

// Arrow-key steps: one grid step when snapping, else one unit. Moving goes through MoveSelection
// without rehoming. Resizing grows or shrinks width and height from the top-left, with band
// heights going through ResizeBand.
void TfrxDesignerDoc::Nudge(int Dx, int Dy, bool Resize)
{
    if (FSelection.empty())
        return;
    const double step = SnapToGrid ? GridStep() : 1.0;
    if (!Resize) {
        MoveSelection(Dx * step, Dy * step);
        return;
    }
    for (TfrxComponent* c : FSelection) {
        if (auto* b = dynamic_cast<TfrxBand*>(c)) {
            ResizeBand(b, b->Height + Dy * step);
            continue;
        }
        const bool line = dynamic_cast<TfrxLineView*>(c) != nullptr;
        const double minSize = line ? 0 : step;
        c->Width = std::max(minSize, Snap(c->Width + Dx * step));
        c->Height = std::max(minSize, Snap(c->Height + Dy * step));
    }
    FModified = true;
    Changed();
}

// The selection is copied and cleared first, because removal frees the components it points to.
void TfrxDesignerDoc::DeleteSelection()
{
    if (FSelection.empty())
        return;
    // A band takes its objects with it: drop the objects of deleted bands first.
    std::vector<TfrxComponent*> sel = FSelection;
    FSelection.clear();
    // Objects come before bands, so each selected object is removed while its band still exists.
    // The gone set then skips a selected child of a band already removed.
    std::stable_partition(sel.begin(), sel.end(), [](TfrxComponent* c) { return !dynamic_cast<TfrxBand*>(c); });
    std::set<TfrxComponent*> gone;
    for (TfrxComponent* c : sel) {
        if (gone.count(c) || gone.count(c->Parent()))
            continue;
        if (auto* b = dynamic_cast<TfrxBand*>(c))
            for (const auto& o : b->Objects())
                gone.insert(o.get());
        gone.insert(c);
        if (TfrxComponent* p = c->Parent())
            p->RemoveChild(c); // freed here
    }
    FModified = true;
    Changed();
}

// Stores clones, not pointers, so the clipboard survives deletion. Bands cannot be copied. Each
// clip remembers its band's name for pasting.
void TfrxDesignerDoc::CopySelection()
{
    FClipboard.clear();
    for (TfrxComponent* c : FSelection) {
        if (dynamic_cast<TfrxBand*>(c))
            continue;
        TClip clip;
        clip.Object = c->Clone();
        clip.BandName = c->Parent() ? c->Parent()->Name : QString();
        FClipboard.push_back(std::move(clip));
    }
}

// The target band is the first selected component's band. Failing that, the band named by the
// first clip on the current page. Failing that, the topmost band by Top. Each paste clones again,
// gets a fresh name and is offset by one grid step.
void TfrxDesignerDoc::Paste()
{
    if (FClipboard.empty())
        return;
    TfrxBand* target = FSelection.empty() ? nullptr : BandOf(FSelection.front());
    if (!target)
        target = dynamic_cast<TfrxBand*>(Page()->FindObject(FClipboard.front().BandName));
    if (!target) {
        const std::vector<TfrxBand*> bands = SortedBands();
        if (bands.empty())
            return;
        target = bands.front();
    }
    std::vector<TfrxComponent*> pasted;
    for (const TClip& clip : FClipboard) {
        std::unique_ptr<TfrxComponent> c = clip.Object->Clone();
        if (const TfrxClassInfo* info = frxClasses::Find(c->ClassName()))
            if (info->AcceptsParent && !info->AcceptsParent(*target))
                continue;
        c->Name = UniqueName(BaseName(c->ClassName()));
        c->Left += GridStep();
        c->Top += GridStep();
        pasted.push_back(target->AddChild(std::move(c)));
    }
    // When every clip is refused, the selection and modified flag are left as they were.
    if (pasted.empty())
        return;
    FSelection = pasted;
    FModified = true;
    Changed();
}

// Re-adding a child appends it, which puts it last in drawing and first in HitTest. Bands are
// never reordered.
void TfrxDesignerDoc::BringToFront()
{
    bool any = false;
    for (TfrxComponent* c : FSelection)
        if (TfrxComponent* p = c->Parent(); p && !dynamic_cast<TfrxBand*>(c)) {
            p->AddChild(p->RemoveChild(c));
            any = true;
        }
    if (any) {
        FModified = true;
        Changed();
    }
}

void TfrxDesignerDoc::SendToBack()
{
    bool any = false;
    // Walks the selection backwards, and each object is put first in turn. The first selected
    // object ends up at the very back, and the selection keeps its relative order.
    for (auto it = FSelection.rbegin(); it != FSelection.rend(); ++it) {
        TfrxComponent* c = *it;
        TfrxComponent* p = c->Parent();
        if (!p || dynamic_cast<TfrxBand*>(c))
            continue;
        // Take every child off and put them back with this one first.
        std::vector<std::unique_ptr<TfrxComponent>> kids;
        std::unique_ptr<TfrxComponent> self = p->RemoveChild(c);
        while (!p->Objects().empty())
            kids.push_back(p->RemoveChild(p->Objects().front().get()));
        p->AddChild(std::move(self));
        for (auto& k : kids)
            p->AddChild(std::move(k));
        any = true;
    }
    if (any) {
        FModified = true;
        Changed();
    }
}

// Writes a property by name through the class registry's setter, with any failure message going to
// Error. An unknown or read-only property fails. A value equal to the getter's result succeeds
// without marking the report modified.
bool TfrxDesignerDoc::SetProperty(TfrxComponent* Object, const QString& Name, const QString& Value, QString* Error)
{
    if (!Object)
        return false;
    const TfrxPropInfo* p = frxClasses::Property(Object->ClassName(), Name);
    if (!p || !p->Set) {
        if (Error)
            *Error = frxResources::Get(QStringLiteral("dsNoProperty"), QStringLiteral("%1 has no property \"%2\""))
                         .arg(Object->ClassName(), Name);
        return false;
    }
    if (p->Get && p->Get(*Object) == Value)
        return true;
    // A new name, trimmed, must not be empty or belong to another object anywhere in the report.
    // Renaming an object to its own name passes.
    if (SameName(Name, QStringLiteral("Name"))) {
        const QString n = Value.trimmed();
        TfrxComponent* other = Report.FindObject(n);
        if (n.isEmpty() || (other && other != Object)) {
            if (Error)
                *Error = frxResources::Get(QStringLiteral("dsBadName"), QStringLiteral("The name \"%1\" is empty or taken"))
                             .arg(n);
            return false;
        }
    }
    if (!p->Set(*Object, Value)) {
        if (Error)
            *Error = frxResources::Get(QStringLiteral("dsBadValue"), QStringLiteral("\"%1\" is not a value of %2"))
                         .arg(Value.left(64), Name);
        return false;
    }
    FModified = true;
    Changed();
    return true;
}

void TfrxDesignerDoc::SetModified(bool M)
{
    FModified = M;
    Changed();
}

void TfrxDesignerDoc::Changed()
{
    if (OnChange)
        OnChange();
}

// The selection is cleared before Report.Clear frees the components it points to. The new report
// has one page and no file name and counts as unmodified.
void TfrxDesignerDoc::New()
{
    FSelection.clear();
    Report.Clear();
    Report.FileName.clear();
    Report.AddPage();
    FPageIndex = 0;
    FModified = false;
    Changed();
}

bool TfrxDesignerDoc::Open(const QString& FileName, QString& Error)
{
    // A failed load leaves the selection, page index and modified flag as they were, and passes on
    // the report's error text.
    if (!Report.LoadFromFile(FileName)) {
        Error = Report.Errors;
        return false;
    }
    FSelection.clear();
    FPageIndex = 0;
    FModified = false;
    Changed();
    return true;
}

bool TfrxDesignerDoc::Save(const QString& FileName, QString& Error)
{
    // Only a successful save clears the modified flag.
    if (!Report.SaveToFile(FileName)) {
        Error = Report.Errors;
        return false;
    }
    FModified = false;
    Changed();
    return true;
}

} // namespace frx
