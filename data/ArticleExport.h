#pragma once
// The article export (ExportFabric) and the "Export" table of the in-memory
// database. The export writes one row per colourway of the article tables:
// 65 article columns, then 9 columns per warp yarn and 6 per weft yarn, as
// comma-separated values (RFC 4180, UTF-8) or, for a ".txt" or ".tab" file,
// tab-separated text. Its events are the members below; Execute runs them in
// order.

#include <QString>
#include <QVariant>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace data {

// Captions of the article's free fields Text1 .. Text10 (TDM::GetCustomField).
extern std::array<std::string, 10> CustomFieldCaptions;

class TExportFabric {
public:
    std::string FileName;
    // ExportFabricBeginExport: the free-field captions.
    void BeginExport();
    // ExportFabricGetExportInfo: one record per colourway;
    // 65 + 9 × WarpYarnCount + 6 × WeftYarnCount fields.
    void GetExportInfo(int& Records, int& Fields) const;
    // ExportFabricGetFieldName, ExportFabricGetFieldLength (Index 0-based).
    std::string GetFieldName(int Index) const;
    int GetFieldLength(int Index) const;
    // ExportFabricGetExportData: the values of record Index (0-based), read
    // from the article, warp and weft tables.
    std::vector<QVariant> GetExportData(int Index);
    // ExportFabricExport: progress Current × 100 / Total.
    void Export(int Current, int Total);
    // ExportFabricEndExport: progress reset, file name cleared.
    void EndExport();
    // ExportFabricFileExist: IDS_711 + file name, Yes or No; true to replace.
    bool FileExist(const std::string& Name);
    // ExportFabricError: IDS_712.
    void Error();

    // The whole export to FileName, through a temporary file renamed over the
    // old one. False when the user kept the old file or it failed (IDS_712
    // shown).
    bool Execute();

private:
    int FArticleRecNo = 0; // 1-based; 0 before the first record
    int FVarNumber = 0;
};

// The weight-marker replacement of columns 26 and 27 for the article record
// of VarNumber: D + F and (D + F) / RawWidth × 100. False when the tables
// give no value (no article, no raw width).
bool MarkerWeights(int VarNumber, double& WeightMl, double& WeightM2);

// Defines "Export" in the in-memory database: the article's fields and index,
// then "Thread_N_<name>" and "Pick_N_<name>" for N = 1 .. 16 from the third
// warp and weft field on. Nothing when the database is not open.
void CreateExportTable();
// The column names of "Export", in order (empty when it does not exist).
std::vector<std::string> ExportTableColumns();

} // namespace data
