#pragma once
// The designer's page view: the paper with its margins and grid, the bands
// with their captions, every object drawn by its own Draw in design mode,
// and the selection with its handles. The mouse selects (click, Shift-click,
// rubber band), moves and resizes, and inserts the class picked in the
// palette by a click or a drag on a band; a class dragged from the palette
// drops here too. The arrow keys nudge, Shift with them resizes.

#include "reports/designer/frxDesignerDoc.h"

#include <QWidget>

#include <map>

namespace frx {

class TfrxDesignerPage : public QWidget {
    Q_OBJECT
public:
    explicit TfrxDesignerPage(TfrxDesignerDoc& Doc, QWidget* Parent = nullptr);

    // 1 = 100 %: one report unit to one pixel.
    double Zoom() const { return FZoom; }
    void SetZoom(double Zoom);
    // Grey space around the paper, in pixels.
    static constexpr int Border = 16;

    // The class the next click or drag inserts (empty: select).
    QString InsertClass() const { return FInsertClass; }
    void SetInsertClass(const QString& ClassName);
    // Keeps the palette's class after an insertion (set while Shift is held
    // in the palette); by default one insertion returns to selecting.
    bool KeepInsertClass = false;

    // Widget pixel <-> point of the page area (units, from the printable
    // area's top-left corner).
    QPointF ToPage(QPointF Pixel) const;
    QPointF ToPixel(QPointF Page) const;

    // The MIME type of a class dragged from the palette.
    static QString ClassMimeType();

signals:
    void InsertClassChanged(const QString& ClassName);
    // The pointer's place on the page, millimetres.
    void PointerMoved(QPointF Mm);
    // Double click on an object (the memo editor opens on a memo).
    void ObjectDoubleClicked(TfrxComponent* Object);

protected:
    QSize sizeHint() const override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dragMoveEvent(QDragMoveEvent*) override;
    void dropEvent(QDropEvent*) override;

private:
    enum class TMode { None, Insert, Rubber, Move, Resize };
    void Snapshot();
    void Restore();
    void UpdateSize();
    void UpdateCursor(QPointF Page);
    QString BandCaption(const TfrxBand& Band) const;

    TfrxDesignerDoc& D;
    double FZoom = 1;
    QString FInsertClass;
    TMode FMode = TMode::None;
    QPointF FStart;   // page point where the drag began
    QPointF FCurrent; // page point under the pointer
    bool FDragged = false;
    bool FShift = false;
    TfrxHandle FHandle = TfrxHandle::None;
    TfrxComponent* FPressed = nullptr;
    // Where things stood when the drag began: a drag is replayed from there.
    std::map<TfrxComponent*, QRectF> FSnap;
};

} // namespace frx
