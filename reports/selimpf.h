#pragma once
// TSelImp: the print-area dialog, the second step of the print command. On a
// picture of the printer page the designer draws the rectangle the printed
// fabric will fill, picks the orientation and the colourway to print. The
// results live in the unit variables below, which the print command and the
// print routines read.

#include <QDialog>

#include <cstdint>

class QGroupBox;
class QLabel;
class QListWidget;
class QPrinter;
class QPushButton;

namespace reports {

class TOrientationPicker;
class TPagePreview;

// The chosen rectangle in millimetres from the page's top-left corner: X1/Y1
// where the drag started, X2/Y2 where it last moved inside the box; OK puts
// the corners in order (X1 <= X2, Y1 <= Y2).
struct TPrintArea {
    long double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
};
extern TPrintArea PrintArea;
// CurrentColourway when the dialog was made; the print command puts it back
// afterwards, whether the dialog ended with OK or not.
extern int32_t SavedColourway;

class TSelImp;
// The open dialog, set by the print command.
extern TSelImp* SelImp;

class TSelImp : public QDialog {
public:
    // On Printer (the program's printer when none). The dialog deletes itself
    // when closed.
    explicit TSelImp(QWidget* parent = nullptr, QPrinter* Printer = nullptr);

    // Handlers.
    void FormCreate();
    void GetBoxLimit();
    void GmPreview1PageMouseDown(long double X, long double Y);
    void GmPreview1PageMouseMove(Qt::MouseButtons Buttons, long double X, long double Y);
    void GmPreview1PageMouseUp();
    void GmPreview1MouseMove();
    // False (a message, the dialog stays open) for a rectangle without area.
    bool okBtnClick();
    void GmOrientationImage1ClickPortrait();
    void GmOrientationImage1ClickLandscape();
    void FormClose();

    // The page less its margins, in millimetres.
    long double BoxTop = 0, BoxLeft = 0, BoxRight = 0, BoxBottom = 0;
    bool Dragging = false;

    TPagePreview* GmPreview1 = nullptr;
    QGroupBox* SeSkinGroupBox1 = nullptr;
    QLabel* Label3 = nullptr; // "Orientation"
    TOrientationPicker* GmOrientationImage1 = nullptr;
    QLabel* Label4 = nullptr; // "Variante"
    QListWidget* VARCBList = nullptr;
    QLabel* Label1 = nullptr; // the pointer's position
    QLabel* Label2 = nullptr; // the rectangle
    QPushButton* okBtn = nullptr;
    QPushButton* SeSkinButton2 = nullptr; // "Annuler"

    // A number as the read-outs show it: up to 15 significant digits, the
    // locale's decimal separator.
    static QString Number(long double Value);

protected:
    void showEvent(QShowEvent* e) override;

private:
    // Fits the printer's page (size, margins, unprintable margins) into the preview.
    void FitPrinterPage();
    bool InBox(long double X, long double Y) const;
    QPrinter& printer_;
};

// The dialog's message table.
inline constexpr const char* SelImpMessageTable = "SelImp";

} // namespace reports
