#pragma once
// TCloseQTXColorsFinderForm: the window of the multi-instrument search (the
// picker's "QTX" action) over TCloseQTXColorsFinder: the wanted colour, the
// close colours of the reference library and the list of chosen colours, with
// drag and drop between the two lists, ".clr" files and reports.

#include "colourtools/CloseQTXColorsFinder.h"

#include <QDialog>
#include <QListWidget>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QToolBar;

namespace colourtools {

class TColorPanel;

// Prints the finder's report (records in order, the reference library's file
// name in the header); installed by the main window's layer.
extern std::function<void(QWidget* Parent, const std::vector<TQTXReportRecord>& Records,
                          const std::string& ReferenceFile)>
    PrintQTXFinderReport;

// A colour list that starts a drag after a move of 5 pixels and accepts drops
// only from the list named AcceptFrom.
class TQTXColorListBox : public QListWidget {
public:
    TQTXColorListBox(const QString& Name, const QString& AcceptFrom, QWidget* Parent);
    // A drop from an accepted list (the source list given).
    std::function<void(TQTXColorListBox* Source)> OnDropped;
    // The colour behind a row, for drawing.
    std::function<const colour::TColorLib*(int Row)> ColorAt;
    // Whether a drop from Source is accepted.
    bool Accepts(const QObject* Source) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QString acceptFrom_;
    QPoint pressAt_;
    bool pressed_ = false;
};

class TCloseQTXColorsFinderForm : public QDialog {
public:
    // Language: a language number of the message tables, 0 the active one.
    explicit TCloseQTXColorsFinderForm(int Language = 0, QWidget* Parent = nullptr);
    ~TCloseQTXColorsFinderForm() override;

    TCloseQTXColorsFinder Finder;
    // The colour shown as selected: a reference colour behind a close item or
    // a chosen colour; none when nullptr.
    const colour::TColorLib* SelectedColor = nullptr;
    // The report prints the chosen list (else the close list).
    bool PrintChosen = false;
    std::vector<int> PrintIndices;

    QToolBar* ToolBar = nullptr;
    QLabel* LabelParamCoul = nullptr;
    QLabel* LabelNomCLRRef = nullptr;
    QLabel* LabelNomQTXRef = nullptr;
    QAction* LoadAskedCol = nullptr;
    QAction* FindCloseColors = nullptr;
    QAction* ActAddColToChoice = nullptr;
    QAction* RemColFromChoice = nullptr;
    QAction* ActClearColChoisis = nullptr;
    QAction* ActLoadCLR = nullptr;
    QAction* ActSavCLR = nullptr;
    QAction* ActPrintListeProches = nullptr;
    QAction* ActPrintListeChoisis = nullptr;
    QSpinBox* SE_NbMaxCol = nullptr;
    QDoubleSpinBox* se_DE_Threshold = nullptr;
    QCheckBox* CB_UseSeuil = nullptr;
    QCheckBox* InsideGamutCB = nullptr;
    TColorPanel* PanelAskedColor = nullptr;
    QLabel* LabelLabAskedCol = nullptr;
    TColorPanel* PanelSelectedExistingCol = nullptr;
    QLabel* LabelLabSelectedExistingCol = nullptr;
    QLabel* LabelLabEyeOneSelectedExistingCol = nullptr;
    TQTXColorListBox* ColorList = nullptr;      // the close colours
    TQTXColorListBox* ColChoisisList = nullptr; // the chosen colours
    QPushButton* TntBitBtn1 = nullptr;          // ">>"
    QPushButton* btnok = nullptr;
    QPushButton* btncancel = nullptr;

    // The libraries of the settings; a library that does not read is said
    // (naming it) and stays empty.
    void LoadLibraries(const TQTXFinderPaths& Paths);
    // Asks for the wanted colour's file and loads it (IDS_6 when it is not
    // one colour with a spectrum), then searches and refreshes.
    void LoadAskedColExecute();
    void LoadAskedColFile(const std::string& FileName);
    void FindCloseColorsExecute();
    void Refresh();
    void ShowSelection();
    // A mouse-up on a list: its selected colour becomes SelectedColor.
    void ListMouseUp(QListWidget* List);
    void ActAddColToChoiceExecute();
    void AddAllExecute(); // ">>"
    void RemColFromChoiceExecute();
    void ActClearColChoisisExecute();
    void ActLoadCLRExecute();
    void ActSavCLRExecute();
    void ActPrintListeProchesExecute();
    void ActPrintListeChoisisExecute();
    // Drops: on the chosen list (add), on the close list (remove).
    void ColChoisisListDragDrop(QObject* Source);
    void ColorListDragDrop(QObject* Source);
    // The records the report prints for PrintIndices.
    std::vector<TQTXReportRecord> ReportRecords() const;

    // The reference colour behind close item Row (nullptr when none).
    const colour::TColorLib* CloseColor(int Row) const;
    const colour::TColorLib* ChosenColor(int Row) const;
    static std::vector<int> CheckedRows(const QListWidget* List);

protected:
    // Clicks on the wanted colour's panel and mouse-ups on the lists.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QString Text(const char* Id) const;
    int language_ = 0;
    void Warn(const std::string& Message);
    void PrintReport(const std::vector<int>& Indices);
};

// Opens the finder modally with the libraries named in "morvane.ini" of the
// product's settings folder. The chosen list is the caller's: on OK it is
// replaced by copies of the finder's chosen colours, on Cancel it is left as
// it was. Language: the picker's active language.
void ShowCloseQTXColorsFinder(colour::TColorLibList& Chosen, int Language, QWidget* Parent = nullptr);
// Its two halves around the modal run: the libraries of the settings, the
// wanted colour (asked for) and copies of Chosen; and, after OK, Chosen
// replaced by copies of the finder's chosen colours.
void SetUpCloseQTXColorsFinder(TCloseQTXColorsFinderForm& Form, const colour::TColorLibList& Chosen);
void TakeChosenColors(const TCloseQTXColorsFinderForm& Form, colour::TColorLibList& Chosen);

} // namespace colourtools
