// The preparation: bands are laid out page after page from their data sets;
// each printed occurrence of an object is handed to OnBeforePrint, copied onto
// the prepared page, handed to OnAfterPrint and put back as the template had
// it. [TOTALPAGES#] is filled in once the last page is known.

#include "reports/engine/frxDataSet.h"
#include "reports/engine/frxExpr.h"
#include "reports/engine/frxReport.h"
#include "reports/engine/frxRes.h"

#include <algorithm>
#include <map>

namespace frx {

namespace {

// Puts objects back as they were when it was made.
class TSnapshot {
public:
    // The clone is taken before OnBeforePrint runs, so whatever the handlers change on the
    // template is undone when the snapshot goes out of scope.
    void Add(TfrxComponent* c) { FItems.emplace_back(c, c->Clone()); }
    ~TSnapshot()
    {
        // Restoring in reverse order undoes the band's children before the band itself, the
        // reverse of how they were added.
        for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
            it->first->Assign(*it->second);
    }

private:
    std::vector<std::pair<TfrxComponent*, std::unique_ptr<TfrxComponent>>> FItems;
};

struct TDeferredPart {
    QString Text;        // literal or evaluated text
    TfrxExprPtr Expr;    // set: evaluated when the page count is known
    QString Source;
};

struct TDeferredMemo {
    TfrxMemoView* Memo = nullptr; // on a prepared page
    QString Owner;                // the template object's name, for messages
    std::vector<TDeferredPart> Parts;
    int Page = 0, Line = 0;
};

} // namespace

class TfrxEngine {
public:
    explicit TfrxEngine(TfrxReport& r) : R(r) {}

    void Run()
    {
        Now = QDateTime::currentDateTime();
        // Seconds are kept but milliseconds dropped, so every DATE and TIME in one preparation
        // shows the same moment.
        Now.setTime(QTime(Now.time().hour(), Now.time().minute(), Now.time().second()));
        for (int i = 0; i < R.PagesCount(); ++i) {
            TfrxReportPage* p = R.Pages(i);
            if (p->Visible)
                RunPage(*p);
        }
        // The page count is known: fill in what waited for it.
        Total = Out.Count();
        // Each deferred memo is rebuilt from its parts: literal and already evaluated parts are
        // reused, and only the TOTALPAGES# expressions run now, with the page and line number
        // saved when the memo was printed.
        for (TDeferredMemo& d : Deferred) {
            QString text;
            for (const TDeferredPart& p : d.Parts)
                text += p.Expr ? Evaluate(*p.Expr, p.Source, d.Owner, d.Page, d.Line) : p.Text;
            d.Memo->Text = text;
        }
    }

    TfrxPreparedPages Out;

private:
    TfrxReport& R;
    QDateTime Now;
    TfrxReportPage* Page = nullptr;
    TfrxPreparedPage* OutPage = nullptr;
    TfrxPageHeader* Header = nullptr;
    TfrxPageFooter* Footer = nullptr;
    double CurY = 0;      // units below the top margin
    double FooterTop = 0; // where the footer starts
    int PageOfRun = 0;    // pages made for the current report page
    bool BandsOnPage = false;
    // Total stays -1 while pages are laid out, so TOTALPAGES# reads 0 until Run has counted the
    // pages.
    int Total = -1;
    std::vector<TDeferredMemo> Deferred;
    // Parsed expressions are cached by their source text, so a band printed once per record parses
    // each bracket only once; a failed parse is not cached and fails again.
    std::map<QString, TfrxExprPtr> Parsed;

    static QString Fail(const QString& owner, const QString& expr, const QString& why)
    {
        return frxResources::Get(QStringLiteral("frxExpressionError"),
                                 QStringLiteral("Error in the expression \"%2\" of %1: %3"))
            .arg(owner, expr, why);
    }

    TfrxExprPtr Parse(const QString& expr, const QString& owner)
    {
        auto it = Parsed.find(expr);
        if (it != Parsed.end())
            return it->second;
        try {
            auto p = ParseExpression(expr);
            Parsed.emplace(expr, p);
            return p;
        } catch (const EfrxError& e) {
            // The parser's message is rewrapped so that it names the object and the expression
            // text.
            throw EfrxError(Fail(owner, expr, QString::fromUtf8(e.what())).toStdString());
        }
    }

    QString Evaluate(const TfrxExprNode& node, const QString& source, const QString& owner, int page, int line)
    {
        TfrxExprContext c;
        c.Variable = [&](const QString& name, QVariant& v) {
            const QString u = name.toUpper();
            if (u == QLatin1String("DATE")) {
                v = Now.date();
                return true;
            }
            if (u == QLatin1String("TIME")) {
                v = Now.time();
                return true;
            }
            if (u == QLatin1String("PAGE#")) {
                v = page;
                return true;
            }
            if (u == QLatin1String("LINE#")) {
                v = line;
                return true;
            }
            if (u == QLatin1String("TOTALPAGES#")) {
                // The built-in names DATE, TIME, PAGE#, LINE# and TOTALPAGES# are matched
                // case-blind and take precedence over OnGetValue; an invalid value from OnGetValue
                // means the name is unknown.
                v = Total < 0 ? 0 : Total;
                return true;
            }
            if (R.OnGetValue) {
                QVariant got;
                R.OnGetValue(name, got);
                if (got.isValid()) {
                    v = got;
                    return true;
                }
            }
            return false;
        };
        c.Field = [&](const QString& ds, const QString& field, QVariant& v) {
            TfrxDataSet* d = R.FindDataSet(ds);
            if (!d)
                return false;
            bool found = false;
            v = d->Value(field, &found);
            return found;
        };
        // A function counts as known when it is listed in R.Functions(); its result comes from
        // OnUserFunction and stays invalid when there is no handler.
        c.Function = [&](const QString& name, const QVariantList& params, QVariant& result) {
            for (const TfrxFunctionInfo& f : R.Functions())
                if (f.Name.compare(name, Qt::CaseInsensitive) == 0) {
                    result = QVariant();
                    if (R.OnUserFunction)
                        R.OnUserFunction(name, params, result);
                    return true;
                }
            return false;
        };
        try {
            return ValueToText(EvaluateExpression(node, c));
        } catch (const EfrxError& e) {
            throw EfrxError(Fail(owner, source, QString::fromUtf8(e.what())).toStdString());
        }
    }

    void RunPage(TfrxReportPage& page)
    {
        Page = &page;
        std::vector<TfrxBand*> bands = page.Bands();
        // Bands are taken top to bottom as placed in the designer; stable_sort keeps the list
        // order of bands at the same Top.
        std::stable_sort(bands.begin(), bands.end(), [](TfrxBand* a, TfrxBand* b) { return a->Top < b->Top; });
        TfrxReportTitle* title = nullptr;
        TfrxReportSummary* summary = nullptr;
        Header = nullptr;
        Footer = nullptr;
        std::vector<std::pair<TfrxMasterData*, std::vector<TfrxDetailData*>>> masters;
        // Only the first title, header, footer and summary are used. A detail band is attached to
        // the nearest master band above it, and one above every master band is ignored.
        for (TfrxBand* b : bands) {
            if (auto* t = dynamic_cast<TfrxReportTitle*>(b); t && !title)
                title = t;
            else if (auto* h = dynamic_cast<TfrxPageHeader*>(b); h && !Header)
                Header = h;
            else if (auto* f = dynamic_cast<TfrxPageFooter*>(b); f && !Footer)
                Footer = f;
            else if (auto* s = dynamic_cast<TfrxReportSummary*>(b); s && !summary)
                summary = s;
            else if (auto* m = dynamic_cast<TfrxMasterData*>(b))
                masters.push_back({m, {}});
            else if (auto* d = dynamic_cast<TfrxDetailData*>(b); d && !masters.empty())
                masters.back().second.push_back(d);
        }
        // PageOfRun restarts for each report page, so PrintOnFirstPage refers to the first sheet
        // made from this report page.
        PageOfRun = 0;
        NewPage(title);
        for (auto& [m, details] : masters)
            RunDataBand(*m, details);
        if (summary)
            ShowBand(*summary, 0);
        EndPage(true);
        Page = nullptr;
    }

    void NewPage(TfrxReportTitle* title = nullptr)
    {
        OutPage = &Out.AddPage();
        OutPage->PaperWidth = Page->PageWidthMm();
        OutPage->PaperHeight = Page->PageHeightMm();
        OutPage->Orientation = Page->Orientation;
        ++PageOfRun;
        CurY = 0;
        BandsOnPage = false;
        // FPage is the 1-based number of this sheet in the whole prepared report, which is what
        // PAGE# reads.
        R.FPage = Out.Count();
        // FooterTop reserves room for a visible footer: with a printable height of 1000 units and
        // a footer of 40, data bands must end by 960.
        FooterTop = Page->PrintableHeight();
        if (Footer && Footer->Visible)
            FooterTop -= Footer->Height;
        if (R.OnProgress)
            R.OnProgress(Out.Count());
        if (title)
            ShowBand(*title, 0);
        if (Header && (PageOfRun > 1 || Header->PrintOnFirstPage))
            ShowBand(*Header, 0);
        // The title and header do not count as data, so a data band taller than the space below
        // them still prints on this page instead of starting another.
        BandsOnPage = false;
    }

    void EndPage(bool last)
    {
        // The footer is skipped on the first sheet without PrintOnFirstPage and on the last one
        // without PrintOnLastPage.
        if (Footer && (PageOfRun > 1 || Footer->PrintOnFirstPage) && (!last || Footer->PrintOnLastPage)) {
            const double y = CurY;
            // The footer is pinned to the bottom of the printable area, and CurY is restored so
            // that layout continues where it stood.
            CurY = Page->PrintableHeight() - Footer->Height;
            ShowBand(*Footer, 0, /*fixed=*/true);
            CurY = y;
        }
    }

    // Starts a new page when h does not fit below CurY (never on a page that
    // has no band of data yet, so a band taller than the page still prints).
    void MakeRoom(double h)
    {
        // The 1e-6 tolerance lets a band end exactly at FooterTop: with CurY 920, FooterTop 960
        // and a band of 40, it still fits.
        if (CurY + h > FooterTop + 1e-6 && BandsOnPage) {
            EndPage(false);
            NewPage();
        }
    }

    void RunDataBand(TfrxDataBand& band, const std::vector<TfrxDetailData*>& details,
                     TfrxDataSet* master = nullptr, const QString& masterField = {})
    {
        if (!band.Visible)
            return;
        TfrxDataSet* ds = nullptr;
        // Without a data set the band prints RowCount times; with one, the number of records in
        // range decides.
        int count = band.RowCount;
        if (!band.DataSetName.isEmpty()) {
            ds = R.FindDataSet(band.DataSetName);
            if (!ds)
                throw EfrxError(frxResources::Get(QStringLiteral("frxNoDataSet"),
                                                  QStringLiteral("%1: there is no data set \"%2\""))
                                    .arg(band.Name, band.DataSetName)
                                    .toStdString());
            if (master && !masterField.isEmpty()) {
                bool found = false;
                const QVariant key = master->Value(masterField, &found);
                if (!found)
                    throw EfrxError(frxResources::Get(QStringLiteral("frxNoField"),
                                                      QStringLiteral("%1: there is no field \"%2\""))
                                        .arg(band.Name, masterField)
                                        .toStdString());
                // The detail data set is narrowed to the records whose MasterField equals the
                // master's current value of that field.
                ds->SetRange(masterField, key);
            } else {
                ds->SetRange(QString(), QVariant());
            }
            ds->First();
            count = ds->RecordCount();
        }
        // Sharing one data set would let the detail's SetRange and cursor moves disturb the
        // master's cursor, so this is rejected up front.
        for (TfrxDetailData* d : details)
            if (ds && R.FindDataSet(d->DataSetName) == ds)
                throw EfrxError(QStringLiteral("%1: a detail band cannot use its master's data set")
                                    .arg(d->Name)
                                    .toStdString());
        // Columns is clamped to the range 1 to 100, and the columns are dropped when the band has
        // details, since detail rows cannot sit beside a column.
        const int columns = std::max(1, std::min(band.Columns, 100));
        const bool columned = columns > 1 && details.empty();
        // With Width 600 and Columns 3 a column is 200 units wide; column 2 with a ColumnGap of 10
        // is then shifted by 2 × (200 + 10) = 420.
        const double colWidth = band.ColumnWidth > 0 ? band.ColumnWidth : band.Width / columns;
        int col = 0;
        for (int i = 0; i < count; ++i) {
            R.FLine = i + 1;
            // LINE# counts occurrences from 1 within this band run; each column after the first
            // goes back up to the row just placed.
            ShowBand(band, columned ? col * (colWidth + band.ColumnGap) : 0, false, columned && col > 0);
            col = columned ? (col + 1) % columns : 0;
            for (TfrxDetailData* d : details)
                RunDataBand(*d, {}, ds, d->MasterField);
            if (ds)
                ds->Next();
        }
        // The detail's range is cleared once its master record is done, so other readers of the
        // data set see all its records.
        if (ds && master)
            ds->SetRange(QString(), QVariant());
    }

    // One occurrence of a band: xOff for its column; fixed: at CurY without
    // moving it (the footer); sameRow: a further column of the row just placed.
    void ShowBand(TfrxBand& band, double xOff, bool fixed = false, bool sameRow = false)
    {
        if (!band.Visible)
            return;
        // Only the band and its direct children are snapshot, since only they get the print events
        // below.
        TSnapshot snap;
        snap.Add(&band);
        for (const auto& o : band.Objects())
            snap.Add(o.get());
        // FCurrentBand is saved because MakeRoom can print a footer and header inside this call,
        // and each of those sets it too.
        TfrxBand* savedBand = R.FCurrentBand;
        R.FCurrentBand = &band;
        if (R.OnBeforePrint) {
            R.OnBeforePrint(&band);
            for (const auto& o : band.Objects())
                R.OnBeforePrint(o.get());
        }
        // Visible is checked again because OnBeforePrint may have hidden the band; OnAfterPrint
        // still runs in that case.
        if (band.Visible) {
            const double h = band.Height;
            if (!fixed && !sameRow)
                MakeRoom(h);
            // A further column reuses the row's top: CurY goes back up by the height of the band
            // just placed before moving down again below.
            if (sameRow)
                CurY -= RowHeight;
            // Objects get page coordinates: with a 10 mm left margin, x0 starts at about 37.8
            // units plus the band's Left and the column offset.
            const double x0 = Page->LeftMargin * UnitsPerMm + band.Left + xOff;
            const double y0 = Page->TopMargin * UnitsPerMm + CurY;
            for (const auto& o : band.Objects())
                if (auto* v = dynamic_cast<TfrxView*>(o.get()); v && v->Visible && v->Printable)
                    Emit(*v, x0, y0);
            // A fixed band (the footer) leaves CurY, RowHeight and BandsOnPage as they were.
            if (!fixed) {
                RowHeight = h;
                CurY += h;
                BandsOnPage = true;
            }
        }
        if (R.OnAfterPrint) {
            for (const auto& o : band.Objects())
                R.OnAfterPrint(o.get());
            R.OnAfterPrint(&band);
        }
        R.FCurrentBand = savedBand;
    }
    // The height of the last band that moved CurY, used to step back for a further column.
    double RowHeight = 0;

    void Emit(TfrxView& v, double x0, double y0)
    {
        // The template object stays as it is; the clone is placed at absolute page coordinates and
        // filled with data.
        std::unique_ptr<TfrxComponent> c = v.Clone();
        auto* copy = static_cast<TfrxView*>(c.get());
        copy->Left = x0 + v.Left;
        copy->Top = y0 + v.Top;
        copy->IsPrinting = true;
        if (auto* m = dynamic_cast<TfrxMemoView*>(copy))
            FillMemo(v, *m);
        else if (auto* p = dynamic_cast<TfrxPictureView*>(copy))
            FillPicture(*p);
        else if (auto* rv = dynamic_cast<TfrxRichView*>(copy))
            FillRich(*rv);
        else
            copy->GetData(R);
        // The copy is released from c and handed to the prepared page's object list.
        c.release();
        OutPage->Objects.emplace_back(copy);
    }

    QVariant FieldOf(const QString& owner, const QString& dsName, const QString& field)
    {
        TfrxDataSet* ds = R.FindDataSet(dsName);
        bool found = false;
        QVariant v;
        if (ds)
            v = ds->Value(field, &found);
        // A missing data set and an unknown field both end the preparation with the same message,
        // naming the object and data set.field.
        if (!found)
            throw EfrxError(frxResources::Get(QStringLiteral("frxNoField"), QStringLiteral("%1: there is no field \"%2\""))
                                .arg(owner, dsName + QLatin1Char('.') + field)
                                .toStdString());
        return v;
    }

    void FillMemo(const TfrxView& source, TfrxMemoView& m)
    {
        // A data field takes precedence over the text, and the value is used as it is, without
        // looking for expressions.
        if (!m.DataSetName.isEmpty() && !m.DataField.isEmpty()) {
            m.Text = ValueToText(FieldOf(source.Name, m.DataSetName, m.DataField));
            return;
        }
        // Text with no '[' is copied as it stands, which also skips splitting and parsing.
        if (!m.AllowExpressions || !m.Text.contains(QLatin1Char('[')))
            return;
        const std::vector<TfrxTextPart> parts = SplitExpressions(m.Text);
        TDeferredMemo d;
        bool deferred = false;
        QString text;
        for (const TfrxTextPart& p : parts) {
            if (!p.IsExpression) {
                text += p.Text;
                d.Parts.push_back({p.Text, nullptr, {}});
                continue;
            }
            TfrxExprPtr e = Parse(p.Text, source.Name);
            // An expression that uses TOTALPAGES# is left out of the text for now and evaluated in
            // Run once the page count is known.
            if (ExpressionUsesName(*e, QStringLiteral("TOTALPAGES#"))) {
                deferred = true;
                d.Parts.push_back({{}, e, p.Text});
                continue;
            }
            // Other expressions are evaluated now, with this sheet's page number and the current
            // line number.
            const QString value = Evaluate(*e, p.Text, source.Name, R.FPage, R.FLine);
            text += value;
            d.Parts.push_back({value, nullptr, {}});
        }
        // The memo is recorded with the printed copy, the values of its other parts, and its page
        // and line, so Run can rebuild the whole text later.
        if (deferred) {
            d.Memo = &m;
            d.Owner = source.Name;
            d.Page = R.FPage;
            d.Line = R.FLine;
            Deferred.push_back(std::move(d));
        }
        // Until Run fills it in, the text holds only the literal and already evaluated parts.
        m.Text = text;
    }

    void FillPicture(TfrxPictureView& p)
    {
        if (!p.DataSetName.isEmpty() && !p.DataField.isEmpty()) {
            const QVariant v = FieldOf(p.Name, p.DataSetName, p.DataField);
            // Bytes that cannot be read as a picture leave the view empty instead of showing the
            // template's picture.
            if (!p.LoadFromBytes(v.toByteArray()))
                p.Picture.Clear();
        }
        // AutoSize takes the picture's natural size in report units; an empty picture keeps the
        // designed size.
        if (p.AutoSize && !p.Picture.IsEmpty()) {
            const QSizeF s = p.Picture.NaturalSize();
            p.Width = s.width();
            p.Height = s.height();
        }
    }

    void FillRich(TfrxRichView& r)
    {
        if (!r.DataSetName.isEmpty() && !r.DataField.isEmpty())
            r.LoadFromBytes(FieldOf(r.Name, r.DataSetName, r.DataField).toByteArray());
    }
};

bool TfrxReport::PrepareReport()
{
    // A second call made while preparing, for example from a handler, is refused and leaves the
    // pages being built alone.
    if (FPreparing) {
        Errors = QStringLiteral("%1: the report is already being prepared").arg(Name);
        return false;
    }
    Errors.clear();
    PreparedPages.Clear();
    FPreparing = true;
    FPage = 0;
    FLine = 0;
    bool ok = true;
    bool begun = false;
    try {
        // Every data set is opened before any event fires, so a failing query stops the
        // preparation before OnBeginDoc.
        for (TfrxDataSet* ds : FDataSets)
            if (!ds->Open())
                throw EfrxError(QStringLiteral("%1: %2").arg(ds->UserName, ds->ErrorText).toStdString());
        if (OnBeginDoc)
            OnBeginDoc();
        // begun makes sure OnEndDoc is called only when OnBeginDoc was.
        begun = true;
        if (OnProgressStart)
            OnProgressStart();
        TfrxEngine e(*this);
        e.Run();
        // The prepared pages are taken over only after the whole run has succeeded.
        PreparedPages.Swap(e.Out);
    } catch (const std::exception& e) {
        Errors = QString::fromUtf8(e.what());
        // On any error the partial result is dropped and only the message remains in Errors.
        PreparedPages.Clear();
        ok = false;
    }
    FPreparing = false;
    FCurrentBand = nullptr;
    // The stop and end events run on both success and failure, after the preparing flag has been
    // cleared.
    if (begun) {
        if (OnProgressStop)
            OnProgressStop();
        if (OnEndDoc)
            OnEndDoc();
    }
    return ok;
}

} // namespace frx
