/*
 * Implements the report's pages, data sets, functions and PDF export: pages are the report-page
 * children found by scanning Objects(), data sets are a list of pointers the report does not own,
 * functions are kept by name, and ExportPdf prepares on demand before the prepared pages write the
 * PDF.
 */
#include "reports/engine/frxReport.h"

#include "reports/engine/frxDataSet.h"
#include "reports/engine/frxExpr.h"
#include "reports/engine/frxRes.h"

#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>

namespace frx {

TfrxReport::TfrxReport() { Name = QStringLiteral("frxReport1"); }
TfrxReport::~TfrxReport() = default;
// A copy carries the settings only: pages, data sets and events stay with the
// original.
TfrxReport::TfrxReport(const TfrxReport& o)
    : TfrxComponent(o), PrintOptions(o.PrintOptions), EngineOptions(o.EngineOptions), IniFile(o.IniFile),
      FileName(o.FileName), ReportTitle(o.ReportTitle)
{
}
TfrxReport& TfrxReport::operator=(const TfrxReport& o)
{
    // Only the settings are assigned; this report's data sets, functions and event handlers stay
    // as they were.
    if (this != &o) {
        TfrxComponent::operator=(o);
        PrintOptions = o.PrintOptions;
        EngineOptions = o.EngineOptions;
        IniFile = o.IniFile;
        FileName = o.FileName;
        ReportTitle = o.ReportTitle;
    }
    return *this;
}

int TfrxReport::PagesCount() const
{
    int n = 0;
    for (const auto& o : Objects())
        n += dynamic_cast<TfrxReportPage*>(o.get()) != nullptr;
    return n;
}

TfrxReportPage* TfrxReport::Pages(int i) const
{
    // i counts among page children only, so a negative or too large i gives nullptr.
    for (const auto& o : Objects())
        if (auto* p = dynamic_cast<TfrxReportPage*>(o.get()))
            if (i-- == 0)
                return p;
    return nullptr;
}

TfrxReportPage* TfrxReport::AddPage()
{
    auto* p = static_cast<TfrxReportPage*>(AddChild(std::make_unique<TfrxReportPage>()));
    // The count already includes the new page, so the first page added is named Page1.
    p->Name = QStringLiteral("Page%1").arg(PagesCount());
    return p;
}

void TfrxReport::Clear()
{
    // Registered functions survive as well, not only data sets and events.
    ClearChildren();
    PreparedPages.Clear();
    ReportTitle.clear();
    Errors.clear();
}

void TfrxReport::AddDataSet(TfrxDataSet* DataSet)
{
    // Null and already-listed pointers are ignored, so each data set appears once, in the order
    // first added.
    if (DataSet && std::find(FDataSets.begin(), FDataSets.end(), DataSet) == FDataSets.end())
        FDataSets.push_back(DataSet);
}

void TfrxReport::RemoveDataSet(TfrxDataSet* DataSet)
{
    FDataSets.erase(std::remove(FDataSets.begin(), FDataSets.end(), DataSet), FDataSets.end());
}

TfrxDataSet* TfrxReport::FindDataSet(const QString& UserName) const
{
    for (TfrxDataSet* d : FDataSets)
        if (d->UserName.compare(UserName, Qt::CaseInsensitive) == 0)
            return d;
    return nullptr;
}

bool TfrxReport::AddFunction(const QString& Declaration, const QString& Category, const QString& Description)
{
    TfrxFunctionInfo f;
    if (!ParseFunctionDeclaration(Declaration, f.Name, f.Params))
        return false;
    f.Declaration = Declaration;
    f.Category = Category;
    f.Description = Description;
    // A name already registered, compared without case, is replaced in place; otherwise the
    // function is appended.
    for (TfrxFunctionInfo& g : FFunctions)
        if (g.Name.compare(f.Name, Qt::CaseInsensitive) == 0) {
            g = f;
            return true;
        }
    FFunctions.push_back(f);
    return true;
}

bool TfrxReport::ExportPdf(const QString& FileName)
{
    // Pages prepared earlier are exported as they stand; preparation runs only when none exist.
    if (PreparedPages.Count() == 0 && !PrepareReport())
        return false;
    return PreparedPages.WritePdf(
        FileName,
        [this](QPdfWriter& pdf) {
            pdf.setCreator(QStringLiteral("Vexo-Yarn"));
            // An empty ReportTitle falls back to the component's Name.
            pdf.setTitle(ReportTitle.isEmpty() ? Name : ReportTitle);
        },
        Errors);
}

} // namespace frx
