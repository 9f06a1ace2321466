#pragma once
// The page footer that the report run adds to every page of a report: who
// printed it, the page number and the date.

#include <QString>

namespace frx {
class TfrxReport;
}

namespace reports {

// For each page: its own page footer, or a new one (22 units high, across
// the page less its margins); a footer below 22 units is raised to 22. Three
// memos go into it, 20 units high, 4 above its bottom, grey, top-aligned:
// centred on white "Printed with <ProductName>" with the maker's address (a
// link when there is one), right-aligned "Page [PAGE#] of [TOTALPAGES#]",
// left-aligned "[DATE] - [TIME]".
void AddReportFooter(frx::TfrxReport& Report, const QString& ProductName);

} // namespace reports
