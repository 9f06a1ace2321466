#pragma once
// The colour picker's "Bibliotheque" tab: the loaded colour library as a check
// list, its toolbar (take, add, rename, delete, copy, cut, paste, sort, find,
// new, open, save, print) and the hooks through which the library and gradient
// reports are printed. The rules live in ColorLibEdit.h; this is the window side.

#include "colourtools/ColorLibEdit.h"

#include <QObject>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QColor;
class QPainter;
class QRect;
class QListWidget;
class QMenu;
class QTimer;
class QToolBar;
class QWidget;

namespace colourtools {

class TCPickerForm;

// A library item's drawing over its standard item: the swatch (right - 46,
// top + 2)..(right - 4, bottom - 2) in the screen colour, a red 2 x 2 mark at
// (right - 50, top + PrinterMarkTop) when the printer cannot reproduce the
// colour, a blue one at (right - 50, top + 10) when the screen cannot (with
// DisplayMark), and " dE " + the difference to the printer's reproduction at
// (right - 100, top) (with ShowDeltaE).
void DrawLibraryItem(QPainter& Painter, const QRect& Rect, long double L, long double A, long double B,
                     bool DisplayMark, bool ShowDeltaE, int PrinterMarkTop = 4);
// The colour of a colour difference's text: Default up to 2, purple above 2
// up to 5, red above 5.
QColor DeltaEColor(double DeltaE, const QColor& Default);

// ---- hooks of the printing side, installed by the main window's layer ----------------------
// Prints the library report: records are data::ColorLibrary[Indices[n]], or
// the whole library when Indices is empty.
extern std::function<void(QWidget* Parent, const std::vector<int>& Indices)> PrintColorLibrary;
// Prints the gradient chart of Cells around the colour (L, A, B).
extern std::function<void(QWidget* Parent, const TGradientCells& Cells, long double L, long double A, long double B)>
    PrintColorGradient;
// Opens the report designer on the library report.
extern std::function<void(QWidget* Parent)> CustomizeColorLibraryReport;

class TLibraryTab : public QObject {
public:
    TLibraryTab(TCPickerForm& Form, QWidget* Page);

    // Editing on the first row, files and printing on the second.
    QToolBar* ToolBar = nullptr;
    QToolBar* ToolBar2 = nullptr;
    QListWidget* ColorList = nullptr;
    QMenu* ColorListMenu = nullptr;
    QAction* ActAddColor = nullptr;
    QAction* ActDelete = nullptr;
    QAction* ActRename = nullptr;
    QAction* ActSort = nullptr;
    QAction* ActCopy = nullptr;
    QAction* ActCut = nullptr;
    QAction* ActPaste = nullptr;
    QAction* ActFindColor = nullptr;
    QAction* ActSortByhue = nullptr;
    QAction* ActNew = nullptr;
    QAction* ActOpen = nullptr;
    QAction* ActSave = nullptr;
    QAction* ActSaveAs = nullptr;
    QAction* ActCustomizePrinting = nullptr;
    QAction* ActGradient = nullptr;
    QAction* ActPrint = nullptr;
    QAction* ActFindMultiInstrument = nullptr;

    // Copies for paste; they live as long as the picker.
    colour::TColorLibList ColorClipboard;
    // True while at least one item of ColorList is checked (UpdateHasCheckedColors).
    bool HasCheckedColors = false;
    // Library indices of the checked colours while a selection is printed.
    std::vector<int> PrintIndices;
    TGradientCells GradientCells;
    // The file "Sauver" writes ("" for none yet).
    std::string SaveFileName;

    // Rebuilds ColorList from the library (names, nothing checked, the
    // selection kept where it still exists).
    void FillColorList();
    void ColorListDblClick();
    void ActAddColorExecute();
    void ActDeleteExecute();
    void ActRenameExecute();
    void ActSortExecute();
    void ActSortByhueExecute();
    void ActCopyExecute();
    void ActCutExecute();
    void ActPasteExecute();
    void ActFindColorExecute();
    void ActNewExecute();
    void ActOpenExecute();
    void ActSaveExecute();
    void ActSaveAsExecute();
    void ActCustomizePrintingExecute();
    void ActGradientExecute();
    void ActPrintExecute();
    void ActFindMultiInstrumentExecute();
    // The idle update: HasCheckedColors and every action's enabling.
    void UpdateHasCheckedColors();
    void UpdateActions();
    // The checked items' indices in list order.
    std::vector<int> CheckedIndices() const;

private:
    QString Text(const char* Id) const;
    int Selected() const;
    void Warn(const std::string& Message) const;
    // Sorts with Sort and keeps the selected colour selected.
    void SortKeepingSelection(void (*Sort)(colour::TColorLibList&));
    TCPickerForm& form_;
    QTimer* idle_ = nullptr;
};

} // namespace colourtools
