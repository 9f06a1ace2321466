// The designer's dialogs: the memo editor with its lists of data fields,
// variables and functions, the band settings and the page setup.

#include "reports/designer/frxDesigner.h"
#include "reports/designer/frxDesignerPage.h"
#include "reports/designer/frxInspector.h"
#include "reports/engine/frxDataSet.h"
#include "reports/engine/frxExpr.h"
#include "reports/engine/frxReport.h"
#include "reports/engine/frxRes.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageSize>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace frx {

namespace {

// Every dialog text is looked up in the engine's resources under Id, with the English text given
// alongside as the default, so a missing resource still shows a readable caption.
QString Tr(const char* Id, const char* English)
{
    return frxResources::Get(QString::fromLatin1(Id), QString::fromUtf8(English));
}

// One entry of the built-in function list. Category names the tree node it goes under, Declaration
// is parsed for the name and parameters, and Description fills the tooltip and the description
// label.
struct TBuiltinFunction {
    const char* Category;
    const char* Declaration;
    const char* Description;
};

// The functions the expressions know without any owner.
const TBuiltinFunction BuiltinFunctions[] = {
    {"Conversion", "function IntToStr(i: Integer): String", "Converts an integer to a text"},
    {"Conversion", "function FloatToStr(e: Extended): String", "Converts a real number to a text"},
    {"Formatting", "function FormatFloat(Fmt: String; Value: Extended): String",
     "Formats a real number by the format Fmt"},
    {"Formatting", "function FormatDateTime(Fmt: String; Value: TDateTime): String",
     "Formats a date and time by the format Fmt"},
    {"Mathematical", "function Round(e: Extended): Integer", "Rounds to the nearest integer"},
    {"Mathematical", "function Trunc(e: Extended): Integer", "The integer part of a real number"},
    {"String routines", "function UpperCase(s: String): String", "The text in capitals"},
    {"String routines", "function LowerCase(s: String): String", "The text in small letters"},
    {"String routines", "function Copy(s: String; Index, Count: Integer): String",
     "Count characters of the text from Index (1 is the first)"},
    {"Other", "function IIF(Expr: Boolean; TrueValue, FalseValue: Variant): Variant",
     "TrueValue when Expr is true, else FalseValue"},
};

// A variable the memo editor offers. Its description is looked up under "dsVar" followed by Name,
// so PAGE# is looked up as "dsVarPAGE#".
struct TVariable {
    const char* Name;
    const char* Description;
};

const TVariable Variables[] = {
    {"DATE", "The date of the report"},
    {"TIME", "The time of the report"},
    {"PAGE#", "The page number"},
    {"TOTALPAGES#", "The number of pages"},
    {"LINE#", "The line of the data band"},
};

} // namespace

// Builds the editor as a modal dialog on the stack. A splitter holds the memo text on the left and
// the tree of insertable items on the right. Each item keeps its insertable text in Qt::UserRole
// and its description in Qt::UserRole + 1. Objects that are not memos are ignored.
void TfrxDesignerForm::EditMemo(TfrxComponent* Memo)
{
    auto* memo = dynamic_cast<TfrxMemoView*>(Memo);
    if (!memo)
        return;
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("MemoEditor"));
    dlg.setWindowTitle(Tr("dsMemoEditor", "Text editor") + QStringLiteral(" - ") + memo->Name);
    auto* v = new QVBoxLayout(&dlg);
    auto* split = new QSplitter(&dlg);
    auto* text = new QPlainTextEdit(split);
    text->setObjectName(QStringLiteral("MemoText"));
    text->setPlainText(memo->Text);
    auto* right = new QWidget(split);
    auto* rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    auto* tree = new QTreeWidget(right);
    tree->setObjectName(QStringLiteral("MemoLists"));
    tree->setHeaderHidden(true);
    rv->addWidget(tree, 1);
    auto* desc = new QLabel(right);
    desc->setObjectName(QStringLiteral("MemoDescription"));
    desc->setWordWrap(true);
    desc->setMinimumHeight(48);
    desc->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    rv->addWidget(desc);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    v->addWidget(split, 1);

    // Data fields: each data set of the report with its fields.
    auto* fields = new QTreeWidgetItem(tree, {Tr("dsDataFields", "Data fields")});
    // A field is inserted as the data set's user name and the field in quotes, so field Amount of
    // data set Orders gives [Orders."Amount"].
    for (TfrxDataSet* d : R.DataSets()) {
        auto* ds = new QTreeWidgetItem(fields, {d->UserName});
        for (const QString& f : d->FieldNames()) {
            auto* it = new QTreeWidgetItem(ds, {f});
            it->setData(0, Qt::UserRole, QStringLiteral("[%1.\"%2\"]").arg(d->UserName, f));
        }
    }
    // Variables are inserted in brackets, e.g. [PAGE#].
    auto* vars = new QTreeWidgetItem(tree, {Tr("dsVariables", "Variables")});
    for (const TVariable& x : Variables) {
        auto* it = new QTreeWidgetItem(vars, {QString::fromLatin1(x.Name)});
        it->setData(0, Qt::UserRole, QStringLiteral("[%1]").arg(QString::fromLatin1(x.Name)));
        it->setData(0, Qt::UserRole + 1, frxResources::Get(QStringLiteral("dsVar") + QString::fromLatin1(x.Name),
                                                           QString::fromUtf8(x.Description)));
    }
    // Functions by category: the built-in ones, then those the owner added.
    auto* funcs = new QTreeWidgetItem(tree, {Tr("dsFunctions", "Functions")});
    // Finds a category node by its exact, already translated caption, or appends a new one. This
    // way built-in and owner functions with the same caption share one node.
    auto category = [funcs](const QString& name) {
        for (int i = 0; i < funcs->childCount(); ++i)
            if (funcs->child(i)->text(0) == name)
                return funcs->child(i);
        return new QTreeWidgetItem(funcs, {name});
    };
    // A declaration that ParseFunctionDeclaration rejects is left out of the tree. Otherwise the
    // insertable text is the name with the parameters joined by ", " in parentheses. A parse
    // giving IIF and Expr, TrueValue, FalseValue would insert [IIF(Expr, TrueValue, FalseValue)].
    // A parse with no parameters inserts just [Name].
    auto addFunction = [&](const QString& cat, const QString& decl, const QString& description) {
        QString name;
        QStringList params;
        if (!ParseFunctionDeclaration(decl, name, params))
            return;
        auto* it = new QTreeWidgetItem(category(cat), {name});
        QString call = name;
        if (!params.isEmpty())
            call += QLatin1Char('(') + params.join(QStringLiteral(", ")) + QLatin1Char(')');
        it->setData(0, Qt::UserRole, QLatin1Char('[') + call + QLatin1Char(']'));
        it->setData(0, Qt::UserRole + 1, decl + QStringLiteral("\n") + description);
        it->setToolTip(0, description);
    };
    for (const TBuiltinFunction& f : BuiltinFunctions)
        addFunction(frxResources::Get(QString::fromLatin1(f.Category), QString::fromLatin1(f.Category)),
                    QString::fromLatin1(f.Declaration),
                    frxResources::Get(QString::fromLatin1(f.Description), QString::fromLatin1(f.Description)));
    // Owner functions with no category go under the translated "Other" node.
    for (const TfrxFunctionInfo& f : R.Functions())
        addFunction(f.Category.isEmpty() ? Tr("dsOther", "Other") : frxResources::Get(f.Category, f.Category),
                    f.Declaration, frxResources::Get(f.Description, f.Description));
    tree->expandItem(fields);
    tree->expandItem(vars);
    tree->expandItem(funcs);

    // Category and root nodes have no UserRole + 1 data, so selecting them clears the description.
    connect(tree, &QTreeWidget::currentItemChanged, &dlg, [desc](QTreeWidgetItem* it) {
        desc->setText(it ? it->data(0, Qt::UserRole + 1).toString() : QString());
    });
    // Root and category nodes carry no insertable text, so double-clicking them only expands or
    // collapses them.
    connect(tree, &QTreeWidget::itemDoubleClicked, &dlg, [text](QTreeWidgetItem* it) {
        const QString ins = it->data(0, Qt::UserRole).toString();
        if (!ins.isEmpty()) {
            text->insertPlainText(ins);
            text->setFocus();
        }
    });
    auto* bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    connect(bb, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    v->addWidget(bb);
    dlg.resize(720, 420);
    // With a hook the dialog is never executed. The hook decides acceptance, and the result check
    // below applies to both paths.
    if (MemoEditorHook)
        MemoEditorHook(dlg);
    else if (dlg.exec() != QDialog::Accepted)
        return;
    if (dlg.result() != QDialog::Accepted)
        return;
    QString error;
    // The text goes through the document's SetProperty, so an unchanged text does not mark the
    // report modified, and a refused value is reported as a message.
    if (!FDoc->SetProperty(memo, QStringLiteral("Text"), text->toPlainText(), &error))
        Message(error);
}

// Shows height for every band. Data bands also get data set, columns and column width. Detail
// bands also get a master field. The band is left untouched unless the dialog is accepted.
void TfrxDesignerForm::EditBand(TfrxComponent* Band)
{
    auto* band = dynamic_cast<TfrxBand*>(Band);
    if (!band)
        return;
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("BandEditor"));
    dlg.setWindowTitle(Tr("dsBandSettings", "Band settings") + QStringLiteral(" - ") + band->Name);
    auto* form = new QFormLayout(&dlg);
    auto* height = new QDoubleSpinBox(&dlg);
    height->setObjectName(QStringLiteral("BandHeight"));
    height->setRange(1, 2000);
    height->setDecimals(1);
    height->setSuffix(QStringLiteral(" mm"));
    // Band geometry is stored in units, the dialog shows millimetres: Height / UnitsPerMm here,
    // and value * UnitsPerMm on the way back.
    height->setValue(band->Height / UnitsPerMm);
    form->addRow(Tr("dsHeight", "Height"), height);
    auto* data = dynamic_cast<TfrxDataBand*>(band);
    auto* detail = dynamic_cast<TfrxDetailData*>(band);
    QComboBox* dataSet = nullptr;
    QSpinBox* columns = nullptr;
    QDoubleSpinBox* columnWidth = nullptr;
    QComboBox* masterField = nullptr;
    if (data) {
        dataSet = new QComboBox(&dlg);
        dataSet->setObjectName(QStringLiteral("BandDataSet"));
        // Editable, with an empty first entry, so a data set can be cleared or named before it
        // exists in the report.
        dataSet->setEditable(true);
        dataSet->addItem(QString());
        for (TfrxDataSet* d : R.DataSets())
            dataSet->addItem(d->UserName);
        dataSet->setCurrentText(data->DataSetName);
        form->addRow(Tr("dsDataSet", "Data set"), dataSet);
        columns = new QSpinBox(&dlg);
        columns->setObjectName(QStringLiteral("BandColumns"));
        columns->setRange(1, 100);
        columns->setValue(data->Columns);
        form->addRow(Tr("dsColumns", "Columns"), columns);
        columnWidth = new QDoubleSpinBox(&dlg);
        columnWidth->setObjectName(QStringLiteral("BandColumnWidth"));
        columnWidth->setRange(0, 5000);
        columnWidth->setDecimals(1);
        columnWidth->setSuffix(QStringLiteral(" mm"));
        // A column width of 0 is the range minimum, so the spin box shows this text instead of a
        // number.
        columnWidth->setSpecialValueText(Tr("dsAuto", "as the band shares it"));
        columnWidth->setValue(data->ColumnWidth / UnitsPerMm);
        form->addRow(Tr("dsColumnWidth", "Column width"), columnWidth);
    }
    if (detail) {
        masterField = new QComboBox(&dlg);
        masterField->setObjectName(QStringLiteral("BandMasterField"));
        masterField->setEditable(true);
        masterField->addItem(QString());
        // The fields of the master band's data set above this band.
        for (TfrxBand* b : FDoc->Page()->Bands())
            if (auto* m = dynamic_cast<TfrxMasterData*>(b); m && m->Top < band->Top)
                if (TfrxDataSet* d = R.FindDataSet(m->DataSetName))
                    for (const QString& f : d->FieldNames())
                        if (masterField->findText(f) < 0)
                            masterField->addItem(f);
        masterField->setCurrentText(detail->MasterField);
        form->addRow(Tr("dsMasterField", "Master field"), masterField);
    }
    auto* bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    connect(bb, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(bb);
    // A hook fills and accepts the dialog in place of exec; either way the dialog's result decides
    // below.
    if (BandEditorHook)
        BandEditorHook(dlg);
    else
        dlg.exec();
    if (dlg.result() != QDialog::Accepted)
        return;
    QString error;
    bool ok = true;
    // Each property is set even after an earlier one failed, because ok sits on the right of &&.
    // The error text then holds the last failure only.
    if (data) {
        ok = FDoc->SetProperty(band, QStringLiteral("DataSet"), dataSet->currentText().trimmed(), &error) && ok;
        ok = FDoc->SetProperty(band, QStringLiteral("Columns"), QString::number(columns->value()), &error) && ok;
        ok = FDoc->SetProperty(band, QStringLiteral("ColumnWidth"), FloatToText(columnWidth->value() * UnitsPerMm),
                               &error) &&
             ok;
    }
    if (detail)
        ok = FDoc->SetProperty(band, QStringLiteral("MasterField"), masterField->currentText().trimmed(), &error) && ok;
    // The height goes through ResizeBand, which snaps it, keeps it at least one grid step and
    // moves the bands below by the change.
    FDoc->ResizeBand(band, height->value() * UnitsPerMm);
    if (!ok)
        Message(error);
}

// Paper size and margins are in millimetres, taken straight from the page without unit conversion.
// On OK the margins are checked against the paper, then each value is written through SetProperty.
// Finally the bands are widened or narrowed to the new printable width.
void TfrxDesignerForm::EditPage()
{
    TfrxReportPage* page = FDoc->Page();
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("PageSetup"));
    dlg.setWindowTitle(Tr("dsPageSetup", "Page setup"));
    auto* form = new QFormLayout(&dlg);
    auto* paper = new QComboBox(&dlg);
    paper->setObjectName(QStringLiteral("PagePaper"));
    // Each standard paper keeps its millimetre size as item data. The trailing Custom entry has an
    // empty size, so choosing it leaves the spin boxes as they are.
    const QPageSize::PageSizeId sizes[] = {QPageSize::A4, QPageSize::A3, QPageSize::A5, QPageSize::Letter,
                                           QPageSize::Legal};
    for (QPageSize::PageSizeId id : sizes) {
        const QSizeF mm = QPageSize::size(id, QPageSize::Millimeter);
        paper->addItem(QPageSize::name(id), QSizeF(mm));
    }
    paper->addItem(Tr("dsCustomPaper", "Custom"), QSizeF());
    auto* pw = new QDoubleSpinBox(&dlg);
    auto* ph = new QDoubleSpinBox(&dlg);
    pw->setObjectName(QStringLiteral("PageWidth"));
    ph->setObjectName(QStringLiteral("PageHeight"));
    for (QDoubleSpinBox* s : {pw, ph}) {
        s->setRange(10, 5000);
        s->setDecimals(1);
        s->setSuffix(QStringLiteral(" mm"));
    }
    pw->setValue(page->PaperWidth);
    ph->setValue(page->PaperHeight);
    // Defaults to Custom unless a standard paper matches within half a millimetre both ways. A 210
    // x 297 page therefore selects A4 (given in portrait order).
    int current = paper->count() - 1;
    for (int i = 0; i + 1 < paper->count(); ++i) {
        const QSizeF s = paper->itemData(i).toSizeF();
        if (std::abs(s.width() - page->PaperWidth) < 0.5 && std::abs(s.height() - page->PaperHeight) < 0.5)
            current = i;
    }
    paper->setCurrentIndex(current);
    // Only an explicit user choice (activated) copies a standard size into the spin boxes. Setting
    // the index above does not overwrite the page's own width and height.
    connect(paper, &QComboBox::activated, &dlg, [paper, pw, ph](int i) {
        const QSizeF s = paper->itemData(i).toSizeF();
        if (!s.isEmpty()) {
            pw->setValue(s.width());
            ph->setValue(s.height());
        }
    });
    form->addRow(Tr("dsPaper", "Paper"), paper);
    form->addRow(Tr("dsWidth", "Width"), pw);
    form->addRow(Tr("dsHeight", "Height"), ph);
    auto* orient = new QComboBox(&dlg);
    orient->setObjectName(QStringLiteral("PageOrientation"));
    orient->addItem(Tr("dsPortrait", "Portrait"));
    orient->addItem(Tr("dsLandscape", "Landscape"));
    orient->setCurrentIndex(page->Orientation == poLandscape ? 1 : 0);
    form->addRow(Tr("dsOrientation", "Orientation"), orient);
    QDoubleSpinBox* margins[4];
    const char* names[4] = {"PageLeftMargin", "PageRightMargin", "PageTopMargin", "PageBottomMargin"};
    const char* captions[4][2] = {{"dsLeftMargin", "Left margin"},
                                  {"dsRightMargin", "Right margin"},
                                  {"dsTopMargin", "Top margin"},
                                  {"dsBottomMargin", "Bottom margin"}};
    const double values[4] = {page->LeftMargin, page->RightMargin, page->TopMargin, page->BottomMargin};
    for (int i = 0; i < 4; ++i) {
        margins[i] = new QDoubleSpinBox(&dlg);
        margins[i]->setObjectName(QString::fromLatin1(names[i]));
        margins[i]->setRange(0, 1000);
        margins[i]->setDecimals(1);
        margins[i]->setSuffix(QStringLiteral(" mm"));
        margins[i]->setValue(values[i]);
        form->addRow(Tr(captions[i][0], captions[i][1]), margins[i]);
    }
    auto* bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    connect(bb, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(bb);
    if (PageSetupHook)
        PageSetupHook(dlg);
    else
        dlg.exec();
    if (dlg.result() != QDialog::Accepted)
        return;
    const double lm = margins[0]->value(), rm = margins[1]->value(), tm = margins[2]->value(),
                 bm = margins[3]->value();
    const bool land = orient->currentIndex() == 1;
    // In landscape the stored width and height swap roles for the check. For A4 with 210 wide and
    // 297 high, landscape tests left plus right against 297 and top plus bottom against 210.
    const double w = land ? ph->value() : pw->value(), h = land ? pw->value() : ph->value();
    // At least 5 mm must remain between opposite margins. Example: paper 210 wide with margins 105
    // and 100 gives 205 >= 205, which is refused. On refusal nothing at all is applied.
    if (lm + rm >= w - 5 || tm + bm >= h - 5) {
        Message(Tr("dsBadMargins", "The margins leave no room on the paper"));
        return;
    }
    QString error;
    bool ok = FDoc->SetProperty(page, QStringLiteral("PaperWidth"), FloatToText(pw->value()), &error);
    ok = FDoc->SetProperty(page, QStringLiteral("PaperHeight"), FloatToText(ph->value()), &error) && ok;
    ok = FDoc->SetProperty(page, QStringLiteral("Orientation"),
                           land ? QStringLiteral("poLandscape") : QStringLiteral("poPortrait"), &error) &&
         ok;
    ok = FDoc->SetProperty(page, QStringLiteral("LeftMargin"), FloatToText(lm), &error) && ok;
    ok = FDoc->SetProperty(page, QStringLiteral("RightMargin"), FloatToText(rm), &error) && ok;
    ok = FDoc->SetProperty(page, QStringLiteral("TopMargin"), FloatToText(tm), &error) && ok;
    ok = FDoc->SetProperty(page, QStringLiteral("BottomMargin"), FloatToText(bm), &error) && ok;
    // Bands keep the width of the printable area.
    for (TfrxBand* b : page->Bands())
        b->Width = page->PrintableWidth();
    // Calls SetZoom with the unchanged zoom, then updateGeometry, after the page's size changed.
    FPage->SetZoom(FPage->Zoom());
    FPage->updateGeometry();
    if (!ok)
        Message(error);
    // The band widths were set directly rather than through SetProperty. This marks the report
    // modified and notifies listeners even when every property was unchanged.
    FDoc->SetModified(true);
}

} // namespace frx
