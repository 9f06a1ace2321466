#pragma once
// What the report designer edits, without any window: the report's page being
// designed, where its bands stand, the selection, the insertion of objects
// and bands, moves and resizes on the millimetre grid, delete, copy and
// paste, front and back, property changes through the class registry, and
// the file commands with the unsaved-changes flag. The designer window is a
// thin shell over it, and the tests drive it directly.

#include "reports/engine/frxClass.h"
#include "reports/engine/frxRegistry.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace frx {

class TfrxReport;

// One group of the palette: the engine's own objects first, then each
// registered category in order.
struct TfrxPaletteGroup {
    QString Name;    // the category name classes give ("Objects", "CAD" ...)
    QString Caption; // "CAD Objects" ...
    QImage Bitmap;
    std::vector<const TfrxClassInfo*> Classes;
};
std::vector<TfrxPaletteGroup> DesignerPalette();

// Resize handles of a selected object, clockwise from the top-left corner.
enum class TfrxHandle { None, TopLeft, Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left };

class TfrxDesignerDoc {
public:
    explicit TfrxDesignerDoc(TfrxReport& Report);
    TfrxDesignerDoc(const TfrxDesignerDoc&) = delete;
    TfrxDesignerDoc& operator=(const TfrxDesignerDoc&) = delete;

    TfrxReport& Report;

    // ---- the page ---------------------------------------------------------------
    // The page being designed (a report with none gets one).
    TfrxReportPage* Page();
    int PageIndex() const { return FPageIndex; }
    void SetPageIndex(int Index);
    // The page's printable area from its top-left corner, in report units;
    // bands stand on it at their Left and Top.
    QRectF PageRect();
    // The band under a point of the page area (nullptr: none).
    TfrxBand* BandAt(QPointF Point);
    // An object's rectangle on the page area.
    static QRectF ObjectRect(const TfrxComponent& Object);

    // ---- the grid -----------------------------------------------------------------
    double GridMm = 1;       // the grid step in millimetres
    bool SnapToGrid = true;
    double GridStep() const { return GridMm * UnitsPerMm; }
    double Snap(double Units) const;

    // ---- selection ------------------------------------------------------------------
    const std::vector<TfrxComponent*>& Selection() const { return FSelection; }
    bool IsSelected(const TfrxComponent* Object) const;
    // Add: Shift held, the object is added or, when already selected, taken off.
    void Select(TfrxComponent* Object, bool Add = false);
    void ClearSelection();
    // The objects (not bands) whose rectangles meet Rect (page area).
    void SelectRect(const QRectF& Rect, bool Add = false);
    // The object or band under a point: the topmost object, else the band.
    TfrxComponent* HitTest(QPointF Point);
    // The resize handle of the only selected object under a point, at the
    // given size of a handle in units.
    TfrxHandle HandleAt(QPointF Point, double HandleSize);

    // ---- insertion --------------------------------------------------------------------
    // A new object of the class on Band: its top-left at Point (band
    // coordinates, snapped), its size the constructor's or Size when Size is
    // not empty (a drag). The new object is named after its class, selected,
    // and handed to OnInsertObject. Nullptr when the class is unknown, is no
    // object class or does not accept the band.
    TfrxComponent* InsertObject(const QString& ClassName, TfrxBand* Band, QPointF Point, QSizeF Size = {});
    // A new band of the class at the foot of the page's bands, as wide as
    // the printable area; nullptr when the class is no band.
    TfrxBand* InsertBand(const QString& ClassName);
    std::function<void(TfrxComponent* Object)> OnInsertObject;
    // Default size of a new object whose constructor gives none.
    static QSizeF DefaultObjectSize(const QString& ClassName);
    // A name no other object of the report has: Base followed by 1, 2 ...
    QString UniqueName(const QString& Base);

    // ---- moves and sizes (units) ---------------------------------------------------------
    // Moves the selected objects by (Dx, Dy); with the grid on the selection's
    // first object lands on the grid. A moved band drags the bands below it.
    // With Rehome, an object moved over another band goes to that band (a
    // mouse drag does that once, at the drop).
    void MoveSelection(double Dx, double Dy, bool Rehome = true);
    void RehomeSelection();
    // Resizes an object by a handle dragged by (Dx, Dy); width and height
    // stay at least one grid step (lines may be flat).
    void ResizeObject(TfrxComponent* Object, TfrxHandle Handle, double Dx, double Dy);
    // A band's height; the bands below it follow.
    void ResizeBand(TfrxBand* Band, double Height);
    // Arrow keys: a move by one grid step, or a resize with Resize.
    void Nudge(int Dx, int Dy, bool Resize);
    // Objects dropped from a band are placed on the band under their centre.
    void Rehome(TfrxComponent* Object);

    // ---- edit commands ---------------------------------------------------------------------
    void DeleteSelection();
    void CopySelection();
    bool CanPaste() const { return !FClipboard.empty(); }
    // The copied objects onto the band of the first selected object (or the
    // band they came from), one grid step lower and to the right.
    void Paste();
    void BringToFront();
    void SendToBack();

    // ---- properties -------------------------------------------------------------------------
    // Sets a registered property on every selected object that has it; false
    // with Error set when the value is refused.
    bool SetProperty(TfrxComponent* Object, const QString& Name, const QString& Value, QString* Error = nullptr);

    // ---- file ---------------------------------------------------------------------------------
    bool Modified() const { return FModified; }
    void SetModified(bool M = true);
    std::function<void()> OnChange; // after any change of the report or selection
    // An empty report of one page.
    void New();
    // False with the engine's message in Error; the report is then unchanged.
    bool Open(const QString& FileName, QString& Error);
    bool Save(const QString& FileName, QString& Error);

private:
    void Changed();
    std::vector<TfrxBand*> SortedBands();
    void ShiftBandsBelow(TfrxBand* Band, double OldBottom, double Dy);
    TfrxReport& R() { return Report; }
    int FPageIndex = 0;
    bool FModified = false;
    std::vector<TfrxComponent*> FSelection;
    struct TClip {
        std::unique_ptr<TfrxComponent> Object;
        QString BandName;
    };
    std::vector<TClip> FClipboard;
};

} // namespace frx
