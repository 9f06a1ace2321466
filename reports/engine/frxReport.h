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

class QPainter;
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

    // ---- templates (".fr3") and prepared reports (".fp3"), see TEMPLATES.md ----
    // False with Errors naming the file and line; the report keeps what it had.
    bool LoadFromFile(const QString& FileName);
    bool LoadFromStream(const QByteArray& Data, const QString& FileName = QStringLiteral("stream"));
    // Through a temporary file renamed over the old one. False with Errors set.
    bool SaveToFile(const QString& FileName);
    QByteArray SaveToStream() const;
    bool SavePreparedPages(const QString& FileName);
    bool LoadPreparedPages(const QString& FileName);
    bool LoadPreparedPagesFromStream(const QByteArray& Data, const QString& FileName = QStringLiteral("stream"));
    QByteArray SavePreparedPagesToStream() const;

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

    // How print jobs reach the program's print layer (the shared printer, its
    // print dialog, and the one routine through which every job begins, with
    // the print-to-file redirection). The print layer fills them at start-up;
    // unset, the engine uses a printer of its own, Qt's print dialog and
    // QPainter::begin.
    struct TPrintHooks {
        std::function<QPrinter*()> Printer;
        std::function<bool(QPrinter& Printer, int PageCount)> PrintDialog;
        std::function<bool(QPainter& Painter, QPrinter& Printer)> BeginPrintJob;
    };
    static TPrintHooks& PrintHooks();
    // The pages PrintOptions.PageNumbers names ("1,3-5", 1-based) among
    // Count, 0-based and in order; every page when it is empty, none when it
    // does not parse.
    static std::vector<int> ParsePageNumbers(const QString& PageNumbers, int Count);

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
