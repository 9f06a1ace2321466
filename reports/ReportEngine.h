#pragma once
// The report engine in the program: the data module's report frxReport1 and
// the engine's texts in the active language.

namespace frx {
class TfrxReport;
}

namespace reports {

// Fills the data side's hooks: the report-language loader (the engine's texts
// from "<Language>.xml") and the making of TDM::frxReport1 at start-up with
// the designer's settings file, the temporary folder and the weaving
// functions. The program entry calls it before the data module starts.
void InstallReportEngine();

// The data module's report (nullptr before the start-up and after the
// shut-down).
frx::TfrxReport* DataModuleReport();

} // namespace reports
