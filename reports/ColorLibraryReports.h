#pragma once
// The colour picker's two reports: the colour library ("Gamme de coloris", the
// library's colours three to a row, each with its tile through the printer
// profile) and the gradient chart ("Tableau de dégradés", 7 x 7 tiles around a
// colour). Both fill a report of the engine from the colour library of the
// data module; the picker reaches them through its printing hooks.

#include "reports/engine/frxDataSet.h"
#include "reports/engine/frxReport.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace colour {
class TColorLib;
}

namespace reports {

// The product named in the report footers and its web address (none is
// published yet: the footer then names the product alone, with no link).
inline constexpr const char* ColorReportProduct = "Vexo-Yarn";
inline constexpr const char* ColorReportWebAddress = "";

// The library report over data::ColorLibrary.
class TColorLibraryReport {
public:
    TColorLibraryReport();
    TColorLibraryReport(const TColorLibraryReport&) = delete;
    TColorLibraryReport& operator=(const TColorLibraryReport&) = delete;

    frx::TfrxReport frxReport1;
    frx::TfrxUserDataSet ColorXDataset;
    // Library indices of the records while a selection prints; empty: all.
    std::vector<int> PrintIndices;
    // True once the printer profile of the document was loaded.
    bool ReportPrinterReady = false;

    // Sets the records (Indices, or the whole library when empty) and
    // prepares the pages. False with frxReport1.Errors on failure.
    bool Prepare(const std::vector<int>& Indices);

    void frxReport1BeginDoc();
    void frxReport1BeforePrint(frx::TfrxComponent* Sender);
    void frxReport1GetValue(const QString& VarName, QVariant& Value);
    void frxReport1EndDoc();

private:
    // The library colour of the current record (nullptr outside the library).
    const colour::TColorLib* CurrentColor() const;
};

struct TGradientReportCell {
    std::string Text;
    long double L = 0, A = 0, B = 0;
};

// The gradient report of 49 cells around (L, A, B).
class TColorGradientReport {
public:
    TColorGradientReport();
    TColorGradientReport(const TColorGradientReport&) = delete;
    TColorGradientReport& operator=(const TColorGradientReport&) = delete;

    frx::TfrxReport frxReport2;
    frx::TfrxUserDataSet GradientXDataset;
    std::array<TGradientReportCell, 49> GradientCells;
    long double BaseL = 0, BaseA = 0, BaseB = 0;
    bool ReportPrinterReady = false;

    bool Prepare(const std::array<TGradientReportCell, 49>& Cells, long double L, long double A, long double B);

    void frxReport2BeginDoc();
    void frxReport2BeforePrint(frx::TfrxComponent* Sender);
    void frxReport2GetValue(const QString& VarName, QVariant& Value);
    void frxReport2EndDoc();
};

// One colour of the multi-instrument search's report: its name, L*a*b* and
// the difference to the wanted colour ("" when there is none to show).
struct TQTXReportRecord {
    std::string Name;
    long double L = 0, A = 0, B = 0;
    std::string DeltaE;
};

// The report of the multi-instrument search: the given colours three to a row
// with their tiles and differences, under the reference library's file name.
class TQTXFinderReport {
public:
    TQTXFinderReport();
    TQTXFinderReport(const TQTXFinderReport&) = delete;
    TQTXFinderReport& operator=(const TQTXFinderReport&) = delete;

    frx::TfrxReport frxReport1;
    frx::TfrxUserDataSet ColorXDataset;
    std::vector<TQTXReportRecord> Records;
    std::string ReferenceFile;
    bool ReportPrinterReady = false;

    bool Prepare(const std::vector<TQTXReportRecord>& Records, const std::string& ReferenceFile);

    void frxReport1BeginDoc();
    void frxReport1BeforePrint(frx::TfrxComponent* Sender);
    void frxReport1GetValue(const QString& VarName, QVariant& Value);
    void frxReport1EndDoc();

private:
    const TQTXReportRecord* CurrentRecord() const;
};

// The page footer of every page of Report, unless the no-advertisement marker
// file exists: "Printed with <product>  -  <web address>" centred,
// "Page [PAGE#] of [TOTALPAGES#]" right, "[DATE] - [TIME]" left. The first
// page-footer band of the report is used (raised to 22 high), or one is made.
void AddColorReportFooter(frx::TfrxReport& Report, const QString& ProductName);

// "Imprimer" and "Dégradés" of the picker: the next print job goes to a new
// spool file when the printing server is on; the report is prepared and
// shown in the preview, from where it prints. A report that cannot be
// prepared shows its errors.
void PrintColorLibraryReport(QWidget* Parent, const std::vector<int>& Indices);
void PrintColorGradientReport(QWidget* Parent, const std::array<TGradientReportCell, 49>& Cells, long double L,
                              long double A, long double B);
// "Personnaliser": the designer on the library report, its open and save
// folders the template folder.
void CustomizeColorLibraryReport(QWidget* Parent);
// The multi-instrument search's report, shown like the two above; nothing
// without records.
void PrintQTXFinderReport(QWidget* Parent, const std::vector<TQTXReportRecord>& Records,
                          const std::string& ReferenceFile);
// Where the preview would open, the prepared report goes to this callback
// instead (tests and PDF runs); unset: the preview.
extern std::function<void(frx::TfrxReport& Report)> ColorReportOutput;

} // namespace reports
