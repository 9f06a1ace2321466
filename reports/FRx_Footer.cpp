/*
 * Adds a printing footer to each page of a report. For each page it reuses the first page-footer
 * band found, or creates one spanning the paper width less both margins. It then adds three grey
 * memos for the product line, the page count and the print time. FooterMemo places each memo on
 * the footer's bottom strip, and the page index in every object name keeps the names distinct
 * across pages.
 */
#include "reports/FRx_Footer.h"

#include "reports/ColorLibraryReports.h"
#include "reports/engine/frxRegistry.h"
#include "reports/engine/frxReport.h"

namespace reports {

namespace {

frx::TfrxMemoView* FooterMemo(frx::TfrxPageFooter& Footer, const QString& Name, const QString& Text,
                              frx::TfrxHAlign Align)
{
    auto* m = frx::frxCreateObject<frx::TfrxMemoView>(&Footer, Name);
    // The memo's bottom sits 4 units above the footer's bottom whatever its height; for a 30-unit
    // footer it runs from y 6 to 26.
    m->SetBounds(0, Footer.Height - 20 - 4, Footer.Width, 20);
    m->Text = Text;
    m->HAlign = Align;
    m->VAlign = frx::vaTop;
    m->FontColor = QColor(0x80, 0x80, 0x80);
    return m;
}

} // namespace

void AddReportFooter(frx::TfrxReport& Report, const QString& ProductName)
{
    // Each call adds three memos to every page, so a second call doubles them, with the same
    // names.
    for (int p = 0; p < Report.PagesCount(); ++p) {
        frx::TfrxReportPage* page = Report.Pages(p);
        frx::TfrxPageFooter* footer = nullptr;
        for (frx::TfrxBand* b : page->Bands())
            if ((footer = dynamic_cast<frx::TfrxPageFooter*>(b)))
                break;
        if (!footer) {
            footer = frx::frxCreateObject<frx::TfrxPageFooter>(page, QStringLiteral("PageFooter%1").arg(p + 1));
            // A page with no paper width is taken as 210 mm wide, so the margin scaling below
            // never divides by zero.
            const double paper = page->PaperWidth > 0 ? page->PaperWidth : 210;
            // Page width in report units less both margins, each scaled by 960 / paper width; e.g.
            // on 210 mm paper a 10 mm margin removes 10 × 960 / 210 ≈ 45.7 units.
            const double width = page->PageWidthMm() * frx::UnitsPerMm - page->RightMargin * 960 / paper -
                                 page->LeftMargin * 960 / paper;
            // Clamped so that margins wider than the page give an empty footer rather than a
            // negative width.
            footer->SetBounds(0, 0, std::max(0.0, width), 22);
        }
        if (footer->Height < 22)
            footer->Height = 22;
        // The web address is a C string; when it is empty, both the address text and the link are
        // dropped.
        const bool linked = *ColorReportWebAddress != 0;
        auto* centre = FooterMemo(*footer, QStringLiteral("FooterPrinted%1").arg(p + 1),
                                  QStringLiteral("Printed with ") + ProductName +
                                      (linked ? QStringLiteral("  -  ") + QLatin1String(ColorReportWebAddress) : QString()),
                                  frx::haCenter);
        centre->Color = Qt::white;
        if (linked)
            centre->URL = QStringLiteral("https://") + QLatin1String(ColorReportWebAddress);
        // The bracketed fields are written as they stand; nothing here expands them.
        FooterMemo(*footer, QStringLiteral("FooterPage%1").arg(p + 1), QStringLiteral("Page [PAGE#] of [TOTALPAGES#]"),
                   frx::haRight);
        FooterMemo(*footer, QStringLiteral("FooterDate%1").arg(p + 1), QStringLiteral("[DATE] - [TIME]"), frx::haLeft);
    }
}

} // namespace reports
