#pragma once
// The data module's report export: the save dialog ExportFR3Dialog and the
// export of the prepared report through the exporter that the chosen file's
// extension names (TDM::DoExport, TDM::SetExportValue in data/DM.h).

#include <QString>

#include <functional>

class QFileDialog;

namespace frx {
class TfrxReport;
class TfrxCustomExportFilter;
} // namespace frx

namespace reports {

// The message table of the export and the e-mail.
inline constexpr const char* ExportMessageTable = "Export";

// The save dialog's filter list and default extension.
extern const char* const ExportDialogFilter;
inline constexpr const char* ExportDefaultExt = "pdf";
// Sets up a save dialog as ExportFR3Dialog: title, filter list, default
// extension, overwrite question.
void SetupExportDialog(QFileDialog& Dialog);
// Runs the dialog: the chosen file, or "" when cancelled. Tests replace it.
extern std::function<QString()> RunExportDialog;
// The file name the dialog last returned.
extern QString ExportFileName;

// The PDF exporter set up as the data module's: author, subject, creator.
void SetupPdfFilter(frx::TfrxCustomExportFilter& Filter, const frx::TfrxReport& Report);

// Exports Report to FileName through the exporter of its extension (compared
// lower-cased); ".fp3" saves the prepared pages. False with Error set for an
// extension outside the list or a failed export.
bool ExportReportToFile(frx::TfrxReport& Report, const QString& FileName, QString& Error);

// Runs the dialog, then exports Report to the chosen file; a failure shows
// its message.
void ExportWithDialog(frx::TfrxReport& Report);

// Installs the preview's export button on Report: TDM::DoExport.
void InstallExportButtons(frx::TfrxReport& Report);

} // namespace reports
