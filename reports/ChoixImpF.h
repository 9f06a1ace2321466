#pragma once
// TChoixImpForm: the choice of a report template ("*.fr3") before a colour
// tool prints, or "Standard" for the tool's own layout. It lists the
// templates of the program's folder, then those of the template folder where
// the designer saves.

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;

namespace imageview {
class TFileListBoxEx;
}

namespace reports {

// The full path of the template chosen in the last run (emptied when the
// program ends).
extern QString SelectedReportFile;
// True when the last dialog made found at least one template.
extern bool HasReportFiles;
// The program's folder; empty: the folder of the program file (tests point it
// elsewhere).
extern QString ReportProgramFolder;

// The dialog's caption: the product and its web address.
QString ChoixImpCaption();

class TChoixImpForm : public QDialog {
    Q_OBJECT
public:
    explicit TChoixImpForm(QWidget* Parent = nullptr);

    QLabel* RxLabel1 = nullptr;
    imageview::TFileListBoxEx* FileListBox1 = nullptr;
    // The full path of a line of the list ("" for none).
    QString FilePath(int Row) const;
    QPushButton* OkBtn = nullptr;
    QPushButton* BitBtn1 = nullptr;

    void FormCreate();
    void FileListBox1Click();
    void OkBtnClick();
    void FormClose();
};

// The chooser before a colour-tool report: shown when there are templates;
// on OK with a template, Load is called with it (its error is shown and the
// report keeps its own layout). True when a template was loaded.
bool ChooseReportTemplate(QWidget* Parent, const std::function<bool(const QString& File, QString& Error)>& Load);
// Where the chooser would run modally (tests answer it): the dialog's result.
extern std::function<int(TChoixImpForm& Form)> ChoixImpExec;

} // namespace reports
