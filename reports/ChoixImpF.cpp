/*
 * Builds a dialog that lists the .fr3 templates of the program folder, followed by those of the
 * template folder. Each item keeps its full path in Qt::UserRole. Selecting an item enables OK. OK
 * and Standard both store the selection in SelectedReportFile, then accept or reject.
 * ChooseReportTemplate constructs the form, which fills HasReportFiles, and returns false without
 * showing it when the list is empty. It runs the dialog through ChoixImpExec when that is set, or
 * exec otherwise, and hands an accepted file to Load.
 */
#include "reports/ChoixImpF.h"

#include "data/Messages.h"
#include "data/Settings.h"
#include "imageview/FlCtrlEx.h"
#include "reports/ColorLibraryReports.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace reports {

QString SelectedReportFile;
bool HasReportFiles = false;
QString ReportProgramFolder;
std::function<int(TChoixImpForm&)> ChoixImpExec;

namespace {

// The chosen template is forgotten when the program ends.
void ForgetSelectedReportFile() { SelectedReportFile.clear(); }
// A static initializer registers the routine, which QCoreApplication's destructor then calls.
[[maybe_unused]] const bool PostRoutineAdded = [] {
    qAddPostRoutine(ForgetSelectedReportFile);
    return true;
}();

} // namespace

QString ChoixImpCaption()
{
    const QString product = QString::fromUtf8(ColorReportProduct);
    const QString web = QString::fromUtf8(ColorReportWebAddress);
    return web.isEmpty() ? product : product + QStringLiteral(" - ") + web;
}

TChoixImpForm::TChoixImpForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("ChoixImpForm"));
    setWindowTitle(ChoixImpCaption());
    // The form lives on the stack in ChooseReportTemplate, so close() must not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* v = new QVBoxLayout(this);
    RxLabel1 = new QLabel(QStringLiteral("Fiches d'impression"), this);
    RxLabel1->setObjectName(QStringLiteral("RxLabel1"));
    RxLabel1->setAlignment(Qt::AlignHCenter);
    QFont f = RxLabel1->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    RxLabel1->setFont(f);
    v->addWidget(RxLabel1);
    FileListBox1 = new imageview::TFileListBoxEx(this);
    FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
    v->addWidget(FileListBox1, 1);
    auto* h = new QHBoxLayout;
    h->addStretch(1);
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setEnabled(false);
    OkBtn->setDefault(true);
    BitBtn1 = new QPushButton(QStringLiteral("Standard"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    h->addWidget(OkBtn);
    h->addWidget(BitBtn1);
    v->addLayout(h);
    connect(FileListBox1, &QListWidget::itemSelectionChanged, this, &TChoixImpForm::FileListBox1Click);
    connect(FileListBox1, &QListWidget::itemDoubleClicked, this, [this] {
        // A double click acts only when a selection has enabled OK.
        if (OkBtn->isEnabled())
            OkBtn->click();
    });
    connect(OkBtn, &QPushButton::clicked, this, [this] {
        OkBtnClick();
        accept();
    });
    // Standard records the selection too but rejects, so ChooseReportTemplate returns false
    // without loading it.
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        OkBtnClick();
        reject();
    });
    setFixedSize(360, 380);
    FormCreate();
}

void TChoixImpForm::FormCreate()
{
    HasReportFiles = false;
    QString program = ReportProgramFolder;
    if (program.isEmpty())
        program = QCoreApplication::applicationDirPath();
    FileListBox1->SetShowGlyphs(true);
    FileListBox1->SetMask("*.fr3");
    FileListBox1->SetDirectory(QDir(program).absolutePath().toStdString());
    // Gives the items from the program folder their absolute paths before the other folder's items
    // are appended.
    for (int i = 0; i < FileListBox1->count(); ++i)
        FileListBox1->item(i)->setData(Qt::UserRole, QDir(program).absoluteFilePath(FileListBox1->item(i)->text()));
    // Once installed the program's folder is read-only: the templates the
    // designer saved are in the template folder, listed after.
    const QString templates = QString::fromStdString(data::PrinterFolder);
    // When the template folder is the program folder, its files are already listed and are
    // skipped.
    if (!templates.isEmpty() && QDir(templates).absolutePath() != QDir(program).absolutePath()) {
        imageview::TFileListBoxEx saved;
        saved.SetMask("*.fr3");
        saved.SetDirectory(QDir(templates).absolutePath().toStdString());
        for (int i = 0; i < saved.count(); ++i) {
            const QString name = saved.item(i)->text();
            auto* item = new QListWidgetItem(name, FileListBox1);
            item->setData(Qt::UserRole, QDir(templates).absoluteFilePath(name));
        }
    }
    for (int i = 0; i < FileListBox1->count(); ++i)
        FileListBox1->item(i)->setToolTip(QDir::toNativeSeparators(FilePath(i)));
    // ChooseReportTemplate reads this right after construction to decide whether to show the
    // dialog.
    HasReportFiles = FileListBox1->count() > 0;
}

QString TChoixImpForm::FilePath(int Row) const
{
    const QListWidgetItem* item = FileListBox1->item(Row);
    // An out-of-range row gives an empty path.
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void TChoixImpForm::FileListBox1Click() { OkBtn->setEnabled(!FileListBox1->selectedItems().isEmpty()); }

void TChoixImpForm::OkBtnClick()
{
    const QList<QListWidgetItem*> sel = FileListBox1->selectedItems();
    // Only the first selected item is used. With no selection, the stored file is cleared.
    SelectedReportFile = sel.isEmpty() ? QString() : FilePath(FileListBox1->row(sel.front()));
}

void TChoixImpForm::FormClose() { close(); }

bool ChooseReportTemplate(QWidget* Parent, const std::function<bool(const QString& File, QString& Error)>& Load)
{
    TChoixImpForm form(Parent);
    if (!HasReportFiles) {
        form.FormClose();
        return false;
    }
    const int result = ChoixImpExec ? ChoixImpExec(form) : form.exec();
    form.FormClose();
    // A dismissed dialog or an empty choice returns false without calling Load.
    if (result != QDialog::Accepted || SelectedReportFile.isEmpty())
        return false;
    QString error;
    // Load reports its failure through error, which is shown to the user.
    if (!Load(SelectedReportFile, error)) {
        data::ShowMsg(error.toStdString());
        return false;
    }
    return true;
}

} // namespace reports
