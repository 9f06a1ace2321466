#pragma once
// The export of the current yarn's data: one record of 29 columns, chosen in
// a dialog and written as CSV (RFC 4180: comma-separated, fields with a comma,
// a quote or a line break quoted, quotes doubled, CRLF after every record;
// UTF-8).
#include <QDialog>

#include <array>
#include <string>
#include <vector>

class QTableWidget;
class QPushButton;

namespace yarn {

enum class TExportCellType { Text, Float, Currency, Integer, Boolean };

struct TExportColumn {
    const char* Title; // also the field name
    TExportCellType Type;
    int Width;         // characters, text columns only
};
constexpr int ExportColumnCount = 29;
extern const std::array<TExportColumn, ExportColumnCount> ExportColumns;

// The record's values from the yarn model, in column order, as written.
std::vector<std::string> ExportValues();
// The header line and the record of the selected columns (all when Selected
// is empty).
std::string ExportCsv(const std::vector<bool>& Selected);
// One CSV field, quoted where it must be.
std::string CsvField(const std::string& Value);
// Writes ExportCsv(Selected) through a temporary file renamed over FileName;
// false with Error when it cannot (an existing file is then left as it was).
bool WriteExportCsv(const std::string& FileName, const std::vector<bool>& Selected, std::string& Error);

// The columns with a check box each (all checked at first), their type and width.
class TDataExportForm : public QDialog {
public:
    explicit TDataExportForm(QWidget* parent = nullptr);
    std::vector<bool> Selection() const;
    void SetSelection(const std::vector<bool>& Selected);
    QTableWidget* Columns = nullptr;
    QPushButton* ExportBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};

} // namespace yarn
