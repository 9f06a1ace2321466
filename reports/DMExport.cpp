/*
 * Fills the data module's report with fabric content while the report is prepared.
 * InstallDataModuleReport adds four SQL data sets and hooks the report's events. At the start of
 * each preparation the previous simulation files are deleted and the printer settings are read
 * again. Before each object prints, ChooseReportColourway sets the global colourways from the
 * current record, and PrepareReportObject then fills the object according to its view class.
 * ReportRun holds the state shared across a run (temporary simulation files, the last loaded
 * fabric file and optional replacement hooks), while SimulateReportPicture changes global
 * simulation settings and the weave matrix and puts them back before it returns.
 */
#include "reports/DMExport.h"

#include "data/DM.h"
#include "data/Messages.h"
#include "reports/engine/frxReport.h"
#include "reports/export/frxExport.h"
#include "resources/Messages.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

namespace reports {

const char* const ExportDialogFilter =
    "Adobe PDF (*.pdf);;Microsoft Word (*.rtf);;Open office Text (*.odt);;HTML (*.htm);;Windows Bitmap (*.bmp);;"
    "Jpeg Picture (*.jpg);;Tiff Picture (*.tif);;Gif Picture (*.gif);;Microsoft Excel (*.xls);;"
    "Open Office Spreadsheet (*.ods);;XML (*.xml);;Text File (*.txt);;CSV Document (*.csv);;Prepared Report (*.fp3)";

QString ExportFileName;

namespace {

QString Text(const char* Id) { return QString::fromStdString(resources::MessageText(ExportMessageTable, Id)); }

} // namespace

void SetupExportDialog(QFileDialog& Dialog)
{
    Dialog.setWindowTitle(Text("DIALOG_TITLE"));
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.setFileMode(QFileDialog::AnyFile);
    Dialog.setNameFilters(QString::fromLatin1(ExportDialogFilter).split(QStringLiteral(";;")));
    Dialog.setDefaultSuffix(QString::fromLatin1(ExportDefaultExt));
    Dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
}

std::function<QString()> RunExportDialog = [] {
    QFileDialog d(QApplication::activeWindow());
    SetupExportDialog(d);
    if (!ExportFileName.isEmpty())
        d.selectFile(ExportFileName);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return QString();
    return d.selectedFiles().constFirst();
};

void SetupPdfFilter(frx::TfrxCustomExportFilter& Filter, const frx::TfrxReport& Report)
{
    auto* pdf = dynamic_cast<frx::TfrxPDFExport*>(&Filter);
    if (!pdf)
        return;
    pdf->Author = QStringLiteral("Morvane®");
    pdf->Subject = QStringLiteral("Morvane® PDF export");
    pdf->Creator = QStringLiteral("Vexo-Yarn by Morvane");
    pdf->Background = false;
    pdf->PrintOptimized = false;
    // The engine's prepared pages carry no outline entries.
    pdf->Outline = false;
    pdf->Title = !Report.ReportTitle.isEmpty() ? Report.ReportTitle : Report.Name;
}

bool ExportReportToFile(frx::TfrxReport& Report, const QString& FileName, QString& Error)
{
    const QString ext = QLatin1Char('.') + QFileInfo(FileName).suffix().toLower();
    if (ext == QLatin1String(".fp3")) {
        if (Report.PreparedPages.Count() == 0 && !Report.PrepareReport()) {
            Error = Text("EXPORT_FAILED").arg(Report.Errors);
            return false;
        }
        if (!Report.SavePreparedPages(FileName)) {
            Error = Text("EXPORT_FAILED").arg(Report.Errors);
            return false;
        }
        return true;
    }
    // The list of the dialog: ".html", ".jpeg" and ".tiff" are not in it.
    static const QStringList listed = {".pdf", ".rtf", ".htm", ".bmp", ".jpg", ".tif", ".gif",
                                       ".xls", ".xml", ".csv", ".txt", ".ods", ".odt"};
    std::unique_ptr<frx::TfrxCustomExportFilter> filter;
    if (listed.contains(ext))
        filter = frx::ExportFilterForExtension(ext);
    if (!filter) {
        Error = Text("UNKNOWN_EXT").arg(QFileInfo(FileName).suffix());
        return false;
    }
    SetupPdfFilter(*filter, Report);
    ExportFileName = FileName;
    if (!DM || DM->frxReport1 != &Report) {
        filter->FileName = FileName;
        if (!filter->Export(Report)) {
            Error = Text("EXPORT_FAILED").arg(filter->Errors);
            return false;
        }
        return true;
    }
    if (!DM->SetExportValue(*filter, 0)) {
        Error = Text("EXPORT_FAILED").arg(filter->Errors);
        return false;
    }
    return true;
}

void ExportWithDialog(frx::TfrxReport& Report)
{
    const QString name = RunExportDialog ? RunExportDialog() : QString();
    if (name.isEmpty())
        return;
    ExportFileName = name;
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = ExportReportToFile(Report, name, error);
    QApplication::restoreOverrideCursor();
    if (!ok)
        data::ShowMsg(error.toStdString());
}

void InstallExportButtons(frx::TfrxReport& Report)
{
    Report.OnExport = [](frx::TfrxReport& R) { ExportWithDialog(R); };
}

} // namespace reports

// ---- TDM ----------------------------------------------------------------------

void TDM::DoExport(int /*Mode*/)
{
    if (!frxReport1)
        return;
    reports::ExportWithDialog(*frxReport1);
}

bool TDM::SetExportValue(frx::TfrxCustomExportFilter& Filter, int /*Mode*/)
{
    if (!frxReport1)
        return false;
    Filter.FileName = reports::ExportFileName;
    return Filter.Export(*frxReport1);
}

void TDM::frxDesigner1InsertObject(frx::TfrxComponent* Sender)
{
    if (!Sender)
        return;
    const QString cls = Sender->ClassName();
    const char* owner = cls == QLatin1String("TfrxEntretienView")          ? "GINETEX"
                        : cls == QLatin1String("Tfrx_PerformanceCodeView") ? "PREMIERE VISION"
                                                                           : nullptr;
    if (!owner)
        return;
    data::ShowMsg(std::string("THE CARE SYMBOLS ARE REGISTERED TRADEMARKS AND THE PROPERTY OF ") + owner +
                  ".\nYou should contact " + owner + " to have the right to use these symbols");
}
