/*
 * Builds and drives the property inspector: a list of the page's objects above a two-column tree
 * of the shown object's readable and writable properties, nested by the dotted parts of their
 * names. Refresh picks the first selected object or the page. It then either rebuilds every row
 * and editor through Rebuild, GroupItem and MakeEditor, or only refills the editors through
 * LoadValues. Editors are found by their objectName and send edits through Apply, which writes to
 * each selected object that has the property via the document. FLoading is held while editors are
 * filled, so the signals this raises are not written back.
 */
#include "reports/designer/frxInspector.h"

#include "reports/designer/frxDesignerDoc.h"
#include "reports/engine/frxDataSet.h"
#include "reports/engine/frxReport.h"
#include "reports/engine/frxRes.h"

#include <QBuffer>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QSpinBox>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <climits>

namespace frx {

namespace {

// 2^26 = 67,108,864 pixels, for example 8192 × 8192, the same cap as the engine's picture loader.
constexpr qint64 MaxPicturePixels = qint64(1) << 26;

// Fetches a user-facing text by its resource Id from frxResources, passing the English wording
// with it.
QString Tr(const char* Id, const char* English)
{
    return frxResources::Get(QString::fromLatin1(Id), QString::fromUtf8(English));
}

// Property names match without regard to case, so "dataset" counts too.
bool IsDataSetProp(const QString& n) { return n.compare(QLatin1String("DataSet"), Qt::CaseInsensitive) == 0; }
bool IsDataFieldProp(const QString& n) { return n.compare(QLatin1String("DataField"), Qt::CaseInsensitive) == 0; }

// The data set an object reads: its own, or its band's.
QString DataSetOf(const TfrxComponent& c)
{
    // Walks from the object up through its parents. It returns the first non-empty DataSet value
    // of a class that registers a readable DataSet property, and is empty when none has one.
    for (const TfrxComponent* o = &c; o; o = o->Parent())
        if (const TfrxPropInfo* p = frxClasses::Property(o->ClassName(), QStringLiteral("DataSet")); p && p->Get) {
            const QString v = p->Get(*o);
            if (!v.isEmpty())
                return v;
        }
    return {};
}

} // namespace

bool TfrxInspector::LoadPictureFile(const QString& FileName, QString& Value, QString& Error)
{
    // Reads the picture header first, so an image whose declared size exceeds the cap is refused
    // before any pixels are decoded.
    QImageReader reader(FileName);
    const QSize size = reader.size();
    // An invalid size means the header did not give one; decoding then goes ahead, bounded by the
    // allocation limit and the check after it.
    if (size.isValid() && qint64(size.width()) * size.height() > MaxPicturePixels) {
        Error = Tr("dsPictureTooLarge", "%1: the picture has %2 × %3 pixels, more than the %4 a report accepts")
                    .arg(FileName)
                    .arg(size.width())
                    .arg(size.height())
                    .arg(MaxPicturePixels);
        return false;
    }
    // The limit is in megabytes: 2^26 × 8 / 2^20 = 512, room for the capped pixel count at eight
    // bytes each.
    reader.setAllocationLimit(int(MaxPicturePixels * 8 / (1024 * 1024)));
    const QImage img = reader.read();
    if (img.isNull()) {
        Error = Tr("dsPictureUnreadable", "%1: the picture cannot be read (%2)").arg(FileName, reader.errorString());
        return false;
    }
    // Checks the decoded image again, since the header may give no size, or a size that differs
    // from what was decoded.
    if (qint64(img.width()) * img.height() > MaxPicturePixels) {
        Error = Tr("dsPictureTooLarge", "%1: the picture has %2 × %3 pixels, more than the %4 a report accepts")
                    .arg(FileName)
                    .arg(img.width())
                    .arg(img.height())
                    .arg(MaxPicturePixels);
        return false;
    }
    // Whatever the file format, the stored value is the image re-encoded as PNG, written as "png:"
    // followed by its base64.
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    Value = QStringLiteral("png:") + QString::fromLatin1(png.toBase64());
    return true;
}

TfrxInspector::TfrxInspector(TfrxDesignerDoc& Doc, QWidget* Parent) : QWidget(Parent), D(Doc)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    FObjects = new QComboBox(this);
    FObjects->setObjectName(QStringLiteral("InspectorObjects"));
    lay->addWidget(FObjects);
    FTree = new QTreeWidget(this);
    FTree->setColumnCount(2);
    FTree->setHeaderLabels({Tr("dsProperty", "Property"), Tr("dsValue", "Value")});
    // The first column sizes itself to the property names and group captions.
    FTree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    FTree->setRootIsDecorated(true);
    FTree->setUniformRowHeights(false);
    lay->addWidget(FTree);
    // activated fires only on a user's pick, not on the setCurrentIndex in Rebuild. Items carry
    // object names that are looked up again in the report. Picking the page, or a name no longer
    // found, clears the selection, and the inspector then shows the page.
    connect(FObjects, &QComboBox::activated, this, [this](int i) {
        const QString name = FObjects->itemData(i).toString();
        TfrxComponent* c = D.Report.FindObject(name);
        if (c && c != D.Page())
            D.Select(c);
        else
            D.ClearSelection();
    });
}

QString TfrxInspector::Value(const QString& Name) const
{
    // Empty with no object, with an unknown property, or with one that has no getter.
    if (!FObject)
        return {};
    const TfrxPropInfo* p = frxClasses::Property(FObject->ClassName(), Name);
    return p && p->Get ? p->Get(*FObject) : QString();
}

void TfrxInspector::Refresh()
{
    // The same choice as Rebuild makes: the first selected object, else the page.
    TfrxComponent* want = D.Selection().empty() ? static_cast<TfrxComponent*>(D.Page()) : D.Selection().front();
    // The rows depend on the class, so a new object or a changed class rebuilds them; the same
    // object only has its values reloaded.
    if (want != FObject || !FObject || FObject->ClassName() != FClass)
        Rebuild();
    else
        LoadValues();
}

void TfrxInspector::Fail(const QString& Message)
{
    // An installed OnError takes the message instead of the message box.
    if (OnError)
        OnError(Message);
    else
        QMessageBox::warning(this, windowTitle(), Message);
}

bool TfrxInspector::Apply(const QString& Name, const QString& Value)
{
    // While editors are being filled their change signals land here; reporting success without
    // writing leaves the stored values untouched.
    if (FLoading || !FObject)
        return true;
    QString error;
    bool ok = true;
    // Every selected object that has the property takes the value.
    std::vector<TfrxComponent*> targets = D.Selection();
    if (targets.empty())
        targets.push_back(FObject);
    for (TfrxComponent* c : targets) {
        // Objects whose class lacks the property are skipped, not counted as failures.
        if (!frxClasses::Property(c->ClassName(), Name))
            continue;
        if (!D.SetProperty(c, Name, Value, &error))
            ok = false;
    }
    // On any refusal the message left in error is shown and every editor is reloaded, so none
    // keeps a value that was not stored.
    if (!ok) {
        Fail(error);
        LoadValues();
    }
    return ok;
}

// Returns the tree item of a dotted group path, creating it and any missing ancestors. For "A.B"
// it first gets "A" under the root, then finds or adds "B" under it; the empty path is the
// invisible root. Items are matched by the full path in their UserRole data, so equal last parts
// in different groups stay apart.
QTreeWidgetItem* TfrxInspector::GroupItem(const QString& Path)
{
    if (Path.isEmpty())
        return FTree->invisibleRootItem();
    const int dot = int(Path.lastIndexOf(QLatin1Char('.')));
    QTreeWidgetItem* parent = GroupItem(dot < 0 ? QString() : Path.left(dot));
    const QString last = dot < 0 ? Path : Path.mid(dot + 1);
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->data(0, Qt::UserRole).toString() == Path)
            return parent->child(i);
    auto* item = new QTreeWidgetItem(parent, {last});
    item->setData(0, Qt::UserRole, Path);
    QFont f = item->font(0);
    f.setBold(true);
    item->setFont(0, f);
    // Only a Font group whose class registers Font.Name gets the dialog button, placed in its
    // value column.
    if (Path == QLatin1String("Font") && frxClasses::Property(FObject->ClassName(), QStringLiteral("Font.Name"))) {
        // The font dialog sets the whole group at once.
        auto* b = new QToolButton(FTree);
        b->setObjectName(QStringLiteral("Font"));
        b->setText(QStringLiteral("…"));
        b->setToolTip(Tr("dsFontDialog", "Font"));
        connect(b, &QToolButton::clicked, this, [this] {
            // The dialog opens on the stored name, size and style. Style flags are found by
            // substring in the stored set text.
            QFont f = MakeFont(Value(QStringLiteral("Font.Name")), Value(QStringLiteral("Font.Size")).toDouble());
            const QString style = Value(QStringLiteral("Font.Style"));
            f.setBold(style.contains(QLatin1String("fsBold")));
            f.setItalic(style.contains(QLatin1String("fsItalic")));
            f.setUnderline(style.contains(QLatin1String("fsUnderline")));
            bool ok = false;
            const QFont n = QFontDialog::getFont(&ok, f, this);
            if (!ok)
                return;
            QStringList st;
            if (n.bold())
                st << QStringLiteral("fsBold");
            if (n.italic())
                st << QStringLiteral("fsItalic");
            if (n.underline())
                st << QStringLiteral("fsUnderline");
            // Each of the three properties goes through Apply on its own, so each can be refused
            // separately; the style is written as a bracketed, comma-separated set.
            Apply(QStringLiteral("Font.Name"), n.family());
            Apply(QStringLiteral("Font.Size"), FloatToText(n.pointSizeF()));
            Apply(QStringLiteral("Font.Style"), QLatin1Char('[') + st.join(QLatin1Char(',')) + QLatin1Char(']'));
        });
        FTree->setItemWidget(item, 1, b);
    }
    return item;
}

QWidget* TfrxInspector::MakeEditor(const TfrxPropInfo& P)
{
    // Builds the value editor for one property by its type and sets its objectName to the property
    // name, so Editor and LoadValues can find it. For the kinds that add a button, the box is
    // returned and the inner editor carries the name; the buttons take the property name plus a
    // suffix.
    const QString name = P.Name;
    QWidget* w = nullptr;
    auto lineEditor = [this, name](QWidget* parent) {
        auto* e = new QLineEdit(parent);
        // editingFinished comes on Enter and on losing focus. isModified keeps an unchanged line
        // from being applied again, and it is cleared before Apply.
        connect(e, &QLineEdit::editingFinished, this, [this, e, name] {
            if (e->isModified()) {
                e->setModified(false);
                Apply(name, e->text());
            }
        });
        return e;
    };
    // A line with a "…" button beside it.
    auto withButton = [this](QWidget* editor, const QString& buttonName) {
        // The box is parented to the tree, and the editor moves into it, so both are destroyed
        // with the box.
        auto* box = new QWidget(FTree);
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(1);
        editor->setParent(box);
        h->addWidget(editor, 1);
        auto* b = new QToolButton(box);
        b->setObjectName(buttonName);
        b->setText(QStringLiteral("…"));
        h->addWidget(b);
        return std::make_pair(box, b);
    };
    switch (P.Type) {
    case TfrxPropType::Boolean: {
        auto* c = new QCheckBox(FTree);
        // toggled also fires when LoadValues sets the box; Apply ignores it then because FLoading
        // is set.
        connect(c, &QCheckBox::toggled, this,
                [this, name](bool on) { Apply(name, on ? QStringLiteral("True") : QStringLiteral("False")); });
        w = c;
        break;
    }
    case TfrxPropType::Integer: {
        auto* s = new QSpinBox(FTree);
        // The property's Min and Max are clamped to int's range as doubles first, so a wider limit
        // does not overflow the cast.
        s->setRange(int(std::max<double>(P.Min, INT_MIN)), int(std::min<double>(P.Max, INT_MAX)));
        // Without keyboard tracking, typing 123 applies once when editing ends, not 1, then 12,
        // then 123.
        s->setKeyboardTracking(false);
        connect(s, &QSpinBox::valueChanged, this, [this, name](int v) { Apply(name, QString::number(v)); });
        w = s;
        break;
    }
    case TfrxPropType::Enum: {
        auto* c = new QComboBox(FTree);
        c->addItems(P.EnumNames);
        // Unlike currentIndexChanged, activated comes only from the user, so filling the list
        // never applies a value.
        connect(c, &QComboBox::activated, this, [this, c, name](int) { Apply(name, c->currentText()); });
        w = c;
        break;
    }
    case TfrxPropType::Color: {
        auto* e = lineEditor(nullptr);
        auto [box, b] = withButton(e, name + QStringLiteral(".Dialog"));
        e->setObjectName(name);
        connect(b, &QToolButton::clicked, this, [this, name] {
            QColor c;
            // A stored colour that does not parse leaves c invalid, and the dialog opens on white.
            TextToColor(Value(name), c);
            const QColor n = QColorDialog::getColor(c.isValid() ? c : QColor(Qt::white), this);
            if (n.isValid())
                Apply(name, ColorToText(n));
        });
        return box;
    }
    case TfrxPropType::Set: {
        auto* e = lineEditor(nullptr);
        auto [box, b] = withButton(e, name + QStringLiteral(".Menu"));
        e->setObjectName(name);
        const QStringList names = P.EnumNames;
        QToolButton* button = b; // a structured binding cannot be captured by every compiler
        connect(b, &QToolButton::clicked, this, [this, name, names, button] {
            // Bit i of the set stands for names[i]. Choosing one menu entry flips only that bit:
            // bits 0b0101 with entry 1 chosen become 0b0111. The whole set is then written back.
            int bits = 0;
            TextToSet(Value(name), names, bits);
            QMenu m(this);
            for (int i = 0; i < names.size(); ++i) {
                QAction* a = m.addAction(names[i]);
                a->setCheckable(true);
                a->setChecked(bits & (1 << i));
                a->setData(i);
            }
            if (QAction* a = m.exec(button->mapToGlobal(QPoint(0, button->height())))) {
                bits ^= 1 << a->data().toInt();
                Apply(name, SetToText(bits, names));
            }
        });
        return box;
    }
    case TfrxPropType::Picture: {
        auto* box = new QWidget(FTree);
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(box);
        label->setObjectName(name);
        h->addWidget(label, 1);
        auto* load = new QToolButton(box);
        load->setObjectName(name + QStringLiteral(".Load"));
        load->setText(Tr("dsLoad", "Load…"));
        auto* clear = new QToolButton(box);
        clear->setObjectName(name + QStringLiteral(".Clear"));
        clear->setText(Tr("dsClear", "Clear"));
        h->addWidget(load);
        h->addWidget(clear);
        connect(load, &QToolButton::clicked, this, [this, name] {
            // The ChoosePictureFile hook may supply the file name instead of the dialog. An empty
            // name, as from a cancelled dialog, changes nothing.
            const QString f = ChoosePictureFile ? ChoosePictureFile() : QFileDialog::getOpenFileName(this, Tr("dsLoadPicture", "Load a picture"), QString(),
                                                           Tr("dsPictureFiles", "Pictures") +
                                                               QStringLiteral(" (*.png *.bmp *.jpg *.jpeg *.gif "
                                                                              "*.tif *.tiff)"));
            if (f.isEmpty())
                return;
            QString v, err;
            // A refused file reports its error and leaves the property as it was.
            if (!LoadPictureFile(f, v, err))
                Fail(err);
            else
                Apply(name, v);
        });
        // Clearing stores the empty string.
        connect(clear, &QToolButton::clicked, this, [this, name] { Apply(name, QString()); });
        return box;
    }
    case TfrxPropType::RichText: {
        auto* label = new QLabel(nullptr);
        auto [box, b] = withButton(label, name + QStringLiteral(".Edit"));
        label->setObjectName(name);
        connect(b, &QToolButton::clicked, this, [this, name] {
            QDialog dlg(this);
            dlg.setWindowTitle(name);
            auto* v = new QVBoxLayout(&dlg);
            auto* edit = new QPlainTextEdit(&dlg);
            // The stored value is HTML. The dialog edits its plain text, and on OK the text is
            // turned back into HTML, or into the empty string when nothing is left.
            QTextDocument doc;
            doc.setHtml(Value(name));
            edit->setPlainText(doc.toPlainText());
            v->addWidget(edit);
            auto* bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
            connect(bb, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
            connect(bb, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
            v->addWidget(bb);
            dlg.resize(480, 320);
            if (dlg.exec() == QDialog::Accepted) {
                QTextDocument out;
                out.setPlainText(edit->toPlainText());
                Apply(name, edit->toPlainText().isEmpty() ? QString() : out.toHtml());
            }
        });
        return box;
    }
    case TfrxPropType::String:
        // Data set and data field get editable lists, so a name can be typed as well as picked;
        // the empty first item clears the value.
        if (IsDataSetProp(name) || IsDataFieldProp(name)) {
            auto* c = new QComboBox(FTree);
            c->setEditable(true);
            c->addItem(QString());
            if (IsDataSetProp(name)) {
                for (TfrxDataSet* d : D.Report.DataSets())
                    c->addItem(d->UserName);
            } else if (TfrxDataSet* d = D.Report.FindDataSet(DataSetOf(*FObject))) {
                c->addItems(d->FieldNames());
            }
            connect(c, &QComboBox::activated, this, [this, c, name](int) { Apply(name, c->currentText()); });
            // Typed text is applied when editing ends, but only if it differs from the stored
            // value, since activated may already have applied it.
            connect(c->lineEdit(), &QLineEdit::editingFinished, this, [this, c, name] {
                if (c->currentText() != Value(name))
                    Apply(name, c->currentText());
            });
            w = c;
            break;
        }
        if (name == QLatin1String("Font.Name")) {
            auto* c = new QFontComboBox(FTree);
            connect(c, &QComboBox::activated, this, [this, c, name](int) { Apply(name, c->currentText()); });
            w = c;
            break;
        }
        // Text gets a button to the memo editor only when OnEditText is installed.
        if (name == QLatin1String("Text") && OnEditText) {
            auto* e = lineEditor(nullptr);
            auto [box, b] = withButton(e, name + QStringLiteral(".Edit"));
            e->setObjectName(name);
            connect(b, &QToolButton::clicked, this, [this] {
                if (OnEditText && FObject)
                    OnEditText(FObject);
            });
            return box;
        }
        // Other strings and floats use a plain line; whether the text is accepted is left to the
        // document's SetProperty.
        w = lineEditor(FTree);
        break;
    case TfrxPropType::Float:
        w = lineEditor(FTree);
        break;
    }
    if (w)
        w->setObjectName(name);
    return w;
}

void TfrxInspector::Rebuild()
{
    // Held during the build, so editor signals raised while widgets are set up are not applied.
    FLoading = true;
    // Clearing the tree deletes its items and the editors set on them.
    FTree->clear();
    FObject = D.Selection().empty() ? static_cast<TfrxComponent*>(D.Page()) : D.Selection().front();
    FClass = FObject ? FObject->ClassName() : QString();
    // The object list: the page, its bands and their objects.
    FObjects->clear();
    if (TfrxReportPage* p = D.Page()) {
        std::vector<TfrxComponent*> all;
        // AllObjects lists the page first, then each band followed by its objects, depth first.
        p->AllObjects(all);
        for (TfrxComponent* c : all)
            FObjects->addItem(c->Name + QStringLiteral(": ") + c->ClassName(), c->Name);
    }
    if (FObject) {
        // Shows the current object in the list, matched by its name.
        for (int i = 0; i < FObjects->count(); ++i)
            if (FObjects->itemData(i).toString() == FObject->Name)
                FObjects->setCurrentIndex(i);
        for (const TfrxPropInfo* p : frxClasses::Properties(FObject->ClassName())) {
            // Read-only and write-only properties get no row.
            if (!p->Get || !p->Set)
                continue;
            const int dot = int(p->Name.lastIndexOf(QLatin1Char('.')));
            QTreeWidgetItem* parent = GroupItem(dot < 0 ? QString() : p->Name.left(dot));
            // The row shows the last part of the dotted name and keeps the full name in its
            // UserRole data.
            auto* item = new QTreeWidgetItem(parent, {dot < 0 ? p->Name : p->Name.mid(dot + 1)});
            item->setData(0, Qt::UserRole, p->Name);
            if (QWidget* e = MakeEditor(*p))
                FTree->setItemWidget(item, 1, e);
        }
    }
    // Opens the top-level groups; deeper groups start closed.
    FTree->expandToDepth(0);
    FLoading = false;
    // Values are filled after FLoading is reset, because LoadValues sets and clears it itself.
    LoadValues();
}

// findChild searches the whole tree widget recursively, boxes and buttons included, and returns a
// widget with that objectName.
QWidget* TfrxInspector::Editor(const QString& PropName) const { return FTree->findChild<QWidget*>(PropName); }

void TfrxInspector::LoadValues()
{
    if (!FObject)
        return;
    FLoading = true;
    for (const TfrxPropInfo* p : frxClasses::Properties(FObject->ClassName())) {
        if (!p->Get)
            continue;
        QWidget* e = Editor(p->Name);
        // A focused line or spin box keeps what the user is typing. Combo boxes are still updated,
        // apart from the field list refill below.
        if (!e || (e->hasFocus() && !qobject_cast<QComboBox*>(e)))
            continue;
        const QString v = p->Get(*FObject);
        if (auto* c = qobject_cast<QCheckBox*>(e))
            c->setChecked(v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0);
        else if (auto* s = qobject_cast<QSpinBox*>(e))
            s->setValue(v.toInt());
        else if (auto* c = qobject_cast<QComboBox*>(e)) {
            // The list is not refilled while focused, so an open list or typed text survives.
            if (IsDataFieldProp(p->Name) && !c->hasFocus()) {
                // The fields follow the data set the object reads now.
                QStringList fields;
                if (TfrxDataSet* d = D.Report.FindDataSet(DataSetOf(*FObject)))
                    fields = d->FieldNames();
                c->clear();
                c->addItem(QString());
                c->addItems(fields);
            }
            // In an editable combo, a value missing from the list is shown as typed text; a fixed
            // list keeps its current item.
            const int i = c->findText(v);
            if (i >= 0)
                c->setCurrentIndex(i);
            else if (c->isEditable())
                c->setEditText(v);
        } else if (auto* l = qobject_cast<QLineEdit*>(e)) {
            l->setText(v);
            // Cleared, so the editingFinished that follows does not apply the value back.
            l->setModified(false);
            // Shows the start of a long value.
            l->setCursorPosition(0);
        } else if (auto* l = qobject_cast<QLabel*>(e)) {
            // Labels belong to pictures and rich text, whose stored values are not shown, only
            // whether they are empty.
            if (p->Type == TfrxPropType::Picture)
                l->setText(v.isEmpty() ? Tr("dsEmpty", "(empty)") : Tr("dsPicture", "(picture)"));
            else
                l->setText(v.isEmpty() ? Tr("dsEmpty", "(empty)") : Tr("dsRichText", "(text)"));
        }
    }
    FLoading = false;
}

} // namespace frx
