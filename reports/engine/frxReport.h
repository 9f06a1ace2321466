#pragma once
// The report: pages of bands and objects, the data sets it reads, its events,
// the preparation into pages of paper, and the outputs (preview, printer, PDF,
// prepared-report files).

#include "reports/engine/frxClass.h"
#include "reports/engine/frxPreparedPages.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QPrinter;
class QWidget;

namespace frx {

class TfrxDataSet;

struct TfrxPrintOptions {
    QString Printer;     // empty: the program's current printer
    int Copies = 1;
    QString PageNumbers; // "1,3-5"; empty: all pages
    bool ShowDialog = true;
};

struct TfrxEngineOptions {
    QString TempDir; // where the outputs put their temporary files
};

struct TfrxFunctionInfo {
    QString Name;
    QStringList Params;
    QString Declaration, Category, Description;
};

class TfrxReport : public TfrxComponent {
public:
    FRX_COMPONENT(TfrxReport)
    TfrxReport();
    TfrxReport(const TfrxReport& o);
    TfrxReport& operator=(const TfrxReport& o);
    ~TfrxReport() override;
    TfrxReport* Report() const override { return const_cast<TfrxReport*>(this); }

    TfrxPrintOptions PrintOptions;
    TfrxEngineOptions EngineOptions;
    QString IniFile; // the settings file of the designer and the preview
    QString FileName; // the template last loaded or saved
    QString ReportTitle;

    // ---- pages ------------------------------------------------------------
    int PagesCount() const;
    TfrxReportPage* Pages(int i) const;
    TfrxReportPage* AddPage();
    // Everything the template holds goes; data sets and events stay.
    void Clear();

    // ---- data sets (not owned) --------------------------------------------
    void AddDataSet(TfrxDataSet* DataSet);
    void RemoveDataSet(TfrxDataSet* DataSet);
    TfrxDataSet* FindDataSet(const QString& UserName) const;
    const std::vector<TfrxDataSet*>& DataSets() const { return FDataSets; }

    // ---- functions --------------------------------------------------------
    // Reads "function Name(A: type; ...): type"; false when it is not one.
    bool AddFunction(const QString& Declaration, const QString& Category = {}, const QString& Description = {});
    const std::vector<TfrxFunctionInfo>& Functions() const { return FFunctions; }

    // ---- events -----------------------------------------------------------
    std::function<void()> OnBeginDoc;
    std::function<void(TfrxComponent* Sender)> OnBeforePrint;
    std::function<void(TfrxComponent* Sender)> OnAfterPrint;
    std::function<void()> OnEndDoc;
    std::function<void()> OnProgressStart;
    std::function<void(int Page)> OnProgress;
    std::function<void()> OnProgressStop;
    // A name of an expression that is neither built in nor a field: set Value.
    std::function<void(const QString& VarName, QVariant& Value)> OnGetValue;
    // A registered function: MethodName upper-cased; Result left unset gives
    // empty.
    std::function<void(const QString& MethodName, const QVariantList& Params, QVariant& Result)> OnUserFunction;

    // ---- the preparation ----------------------------------------------------
    // Builds PreparedPages from the template. False with Errors set when an
    // expression fails: the prepared pages are then empty. Every object is back
    // to its template state afterwards.
    bool PrepareReport();
    TfrxPreparedPages PreparedPages;
    QString Errors;
    // While preparing: the page being filled (1-based) and the line of the
    // data band being printed; TotalPages once done.
    int CurrentPage() const { return FPage; }
    int CurrentLine() const { return FLine; }
    int TotalPages() const { return PreparedPages.Count(); }
    bool Preparing() const { return FPreparing; }
    // The data band being printed and its data set, while preparing.
    TfrxBand* CurrentBand() const { return FCurrentBand; }

    // ---- outputs ------------------------------------------------------------
    // The prepared pages to a PDF file with real text and lossless pictures;
    // written to a temporary file and renamed. False with Errors set.
    bool ExportPdf(const QString& FileName);
    // The preview window of the prepared pages (prepares first when nothing is
    // prepared). Modal unless told otherwise.
    void ShowReport(QWidget* Parent = nullptr, bool Modal = true);
    // Prints the prepared pages (prepares first) through the print dialog and
    // the program's print layer.
    bool Print();
    // Buttons of the preview that the owner serves; hidden while unset.
    std::function<void(TfrxReport& Report)> OnExport;
    std::function<void(TfrxReport& Report)> OnSendMail;

    // Every print job starts here: the program's print layer installs it (the
    // shared printer, the print-to-file redirection). Unset: the job starts
    // on the printer as it is.
    static std::function<bool(QPrinter& Printer)> BeginPrintJob;

    // Objects dealing with the page being prepared.
    friend class TfrxEngine;

private:
    std::vector<TfrxDataSet*> FDataSets;
    std::vector<TfrxFunctionInfo> FFunctions;
    int FPage = 0, FLine = 0;
    bool FPreparing = false;
    TfrxBand* FCurrentBand = nullptr;
};

} // namespace frx
