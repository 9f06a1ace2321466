/*
 * Exports the open yarn as one CSV record. ExportColumns lists the 29 column titles with their
 * cell types and widths. ExportValues builds the matching values from the editors, the technical
 * data and the yarn picture. ExportCsv joins the chosen columns into a header line and a record
 * line, and WriteExportCsv writes that text through QSaveFile, so the target is replaced only when
 * the whole write commits. TDataExportForm lets the user tick columns, and its Selection gives the
 * vector both take. Values are matched to columns by position, so ExportValues must give exactly
 * one value per column, in the same order.
 */
#include "yarn/DataExport.h"

#include "data/YarnFile.h"
#include "data/YarnModel.h"
#include "resources/Messages.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace yarn {

using enum TExportCellType;

// The dialog shows the width only for Text columns; the other types carry 0.
const std::array<TExportColumn, ExportColumnCount> ExportColumns = {{
    {"Name", Text, 100},
    {"Type", Text, 40},
    {"Twist Direction", Text, 20},
    {"Count", Float, 0},
    {"Count Unit", Text, 10},
    {"Price", Currency, 0},
    {"NB Colors", Integer, 0},
    {"Material Code", Text, 40},
    {"Color Code", Text, 40},
    {"Description", Text, 100},
    {"Twist", Integer, 0},
    {"Composition", Text, 100},
    {"Lab color", Integer, 0},
    {"BarCode", Text, 100},
    {"Color Description", Text, 100},
    {"Colour Recipe Code", Text, 100},
    {"Colour Recipe Designation", Text, 100},
    {"Commercial Yarn Count", Text, 100},
    {"Composition Code", Text, 100},
    {"Composition Designation", Text, 100},
    {"Family Code", Text, 100},
    {"Family Designation", Text, 100},
    {"Yarn Dyed", Boolean, 0},
    {"Observations", Text, 100},
    {"Storage Unit Code", Text, 100},
    {"Storage Unit Designation", Text, 100},
    {"Structure Designation", Text, 100},
    {"Technical Observation", Text, 100},
    {"Yarn Type", Text, 100},
}};

namespace {
// Uses up to 15 significant digits in 'g' form, so 2.5 gives "2.5" and 1e20 gives "1e+20".
std::string Number(double v) { return QString::number(v, 'g', 15).toStdString(); }

// The yarn file's name without folder and without its last four characters.
std::string YarnBaseName()
{
    QString name = QFileInfo(QString::fromStdString(YarnFileName)).fileName();
    // Drops a four-character extension: "Wool.xyz" becomes "Wool". A name of four characters or
    // fewer becomes empty.
    name.chop(4);
    return name.toStdString();
}

std::string Composition()
{
    std::string s;
    const size_t rows = GrilleMatiereCells.size();
    // Row 0 is skipped. Each later row gives its first two cells joined by a space, with "|" only
    // between rows, so two rows give "A1 A2|B1 B2". Each row needs at least two cells.
    for (size_t r = 1; r < rows; ++r) {
        s += GrilleMatiereCells[r][0] + " " + GrilleMatiereCells[r][1];
        if (r + 1 < rows)
            s += "|";
    }
    return s;
}

std::string MeanColor()
{
    // With no picture, or a picture of zero width or height, the value is 16777215 (0xFFFFFF in
    // decimal).
    if (!CurrentYarnPicture || !CurrentYarnPicture->HasImage() || CurrentYarnPicture->GetWidth() == 0 ||
        CurrentYarnPicture->GetHeight() == 0)
        return std::to_string(0xFFFFFF);
    return std::to_string(AverageYarnColorRGB(CurrentYarnPicture.get(), YarnColorCount, YarnType));
}

QString TypeText(TExportCellType t)
{
    // Indexed by the enum's value, which must stay within these five entries.
    static const char* const ids[] = {"IDS_637", "IDS_638", "IDS_639", "IDS_640", "IDS_641"};
    return QString::fromStdString(resources::MessageText("Main", ids[int(t)]));
}
} // namespace

std::vector<std::string> ExportValues()
{
    const auto& t = YarnTechnicalData;
    const TYarnEditors& e = YarnEditors;
    const int twist = e.RG_sens_fil;
    const int unit = e.TitreCb;
    return {
        YarnBaseName(),
        YarnTypeName(YarnType),
        twist >= 0 && size_t(twist) < TwistDirectionItems.size() ? TwistDirectionItems[size_t(twist)] : std::string(),
        Number(e.fil_titre),
        unit >= 0 && unit < 5 ? CountUnitNames[unit] : "",
        QString::number(e.fil_prix, 'f', 2).toStdString(),
        std::to_string(EditorColorCount()),
        t[0],
        t[1],
        t[2],
        std::to_string(e.fil_torsion),
        Composition(),
        MeanColor(),
        t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11],
        YarnDyed ? "True" : "False",
        t[12], t[13], t[14],
        // The structure code has no column: each title takes what it names.
        t[16], t[17], t[18],
    };
}

std::string CsvField(const std::string& Value)
{
    // Only fields holding a comma, quote, CR or LF are quoted, with inner quotes doubled: a"b,c
    // becomes "a""b,c".
    if (Value.find_first_of(",\"\r\n") == std::string::npos)
        return Value;
    std::string q = "\"";
    for (char c : Value) {
        if (c == '"')
            q += '"';
        q += c;
    }
    return q + "\"";
}

std::string ExportCsv(const std::vector<bool>& Selected)
{
    const std::vector<std::string> values = ExportValues();
    std::string header, record;
    bool first = true;
    for (int i = 0; i < ExportColumnCount; ++i) {
        // An empty Selected exports every column. A shorter vector drops the columns past its end.
        if (!Selected.empty() && (size_t(i) >= Selected.size() || !Selected[size_t(i)]))
            continue;
        if (!first) {
            header += ',';
            record += ',';
        }
        first = false;
        header += CsvField(ExportColumns[size_t(i)].Title);
        record += CsvField(values[size_t(i)]);
    }
    // Both lines end in CRLF. With no column chosen the text is just "\r\n\r\n".
    return header + "\r\n" + record + "\r\n";
}

bool WriteExportCsv(const std::string& FileName, const std::vector<bool>& Selected, std::string& Error)
{
    const std::string csv = ExportCsv(Selected);
    QSaveFile file(QString::fromStdString(FileName));
    // A failed open, a short write or a failed commit sets Error and cancels the write, so
    // QSaveFile leaves any existing file unchanged.
    if (!file.open(QIODevice::WriteOnly) || file.write(csv.data(), qint64(csv.size())) != qint64(csv.size()) ||
        !file.commit()) {
        Error = file.errorString().toStdString();
        file.cancelWriting();
        return false;
    }
    return true;
}

// ---- the dialog ---------------------------------------------------------------------------

TDataExportForm::TDataExportForm(QWidget* parent) : QDialog(parent)
{
    auto text = [](const char* id) { return QString::fromStdString(resources::MessageText("Main", id)); };
    setObjectName("DataExportForm");
    setWindowTitle("Vexo-Yarn Export");
    auto* label = new QLabel(text("IDS_633"), this);
    Columns = new QTableWidget(ExportColumnCount, 3, this);
    Columns->setObjectName("Columns");
    Columns->setHorizontalHeaderLabels({text("IDS_634"), text("IDS_635"), text("IDS_636")});
    Columns->verticalHeader()->hide();
    Columns->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Columns->setSelectionMode(QAbstractItemView::NoSelection);
    for (int i = 0; i < ExportColumnCount; ++i) {
        const TExportColumn& c = ExportColumns[size_t(i)];
        auto* title = new QTableWidgetItem(c.Title);
        // Title cells can be checked but not selected or edited, and every column starts ticked.
        title->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        title->setCheckState(Qt::Checked);
        Columns->setItem(i, 0, title);
        auto* type = new QTableWidgetItem(TypeText(c.Type));
        type->setFlags(Qt::ItemIsEnabled);
        Columns->setItem(i, 1, type);
        auto* width = new QTableWidgetItem(c.Type == Text ? QString::number(c.Width) : QString());
        width->setFlags(Qt::ItemIsEnabled);
        width->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Columns->setItem(i, 2, width);
    }
    Columns->resizeColumnsToContents();
    Columns->horizontalHeader()->setStretchLastSection(true);
    ExportBtn = new QPushButton(text("IDS_643"), this);
    ExportBtn->setDefault(true);
    CancelBtn = new QPushButton(text("IDS_644"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ExportBtn);
    buttons->addWidget(CancelBtn);
    auto* v = new QVBoxLayout(this);
    v->addWidget(label);
    v->addWidget(Columns);
    v->addLayout(buttons);
    resize(460, 600);
    QObject::connect(ExportBtn, &QPushButton::clicked, this, [this] { accept(); });
    QObject::connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    // Nothing to write without a column.
    QObject::connect(Columns, &QTableWidget::itemChanged, this, [this] {
        const auto s = Selection();
        ExportBtn->setEnabled(std::find(s.begin(), s.end(), true) != s.end());
    });
}

std::vector<bool> TDataExportForm::Selection() const
{
    std::vector<bool> s(ExportColumnCount);
    // Reads the check state in column 0. The table has one row per ExportColumns entry, so item(i,
    // 0) exists.
    for (int i = 0; i < ExportColumnCount; ++i)
        s[size_t(i)] = Columns->item(i, 0)->checkState() == Qt::Checked;
    return s;
}

void TDataExportForm::SetSelection(const std::vector<bool>& Selected)
{
    // Unlike ExportCsv, an empty or short vector unticks the missing columns. Each change fires
    // itemChanged, which updates the Export button.
    for (int i = 0; i < ExportColumnCount; ++i)
        Columns->item(i, 0)->setCheckState(size_t(i) < Selected.size() && Selected[size_t(i)] ? Qt::Checked
                                                                                            : Qt::Unchecked);
}

} // namespace yarn
