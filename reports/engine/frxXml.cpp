// Templates and prepared reports in XML (TEMPLATES.md). Each object is an
// element named after its class, each published property an attribute, in the
// registry's order and left out when it holds its default: the same report
// always gives the same bytes.

#include "reports/engine/frxRegistry.h"
#include "reports/engine/frxReport.h"
#include "reports/engine/frxRes.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace frx {

namespace {

// The size cap, in bytes, applies to files read from disk and to byte arrays handed to either
// stream loader.
constexpr qint64 MaxFileSize = 256 * 1024 * 1024;
// Counts every component in one document, pages and bands included, not only printable objects.
constexpr int MaxObjects = 200000;
constexpr int MaxPreparedPages = 100000;
const QString TemplateRoot = QStringLiteral("VexoReport");
const QString PreparedRoot = QStringLiteral("VexoPreparedReport");
const QString PreparedPage = QStringLiteral("PreparedPage");
// Written to the root's Version attribute; Root accepts any version from 1 up to this one, so a
// file written by a later format is refused.
constexpr int FormatVersion = 1;

// Properties come in the registry's order for the class, so attribute order never depends on the
// object.
void WriteProperties(QXmlStreamWriter& w, const TfrxComponent& c)
{
    for (const TfrxPropInfo* p : frxClasses::Properties(c.ClassName())) {
        const QString v = p->Get(c);
        // A value equal to its default is left out unless the property is marked to store its
        // default anyway.
        if (v != p->Default || p->StoredDefault)
            w.writeAttribute(p->Name, v);
    }
}

// Writes the component and its children depth-first, each child as a nested element.
void WriteObject(QXmlStreamWriter& w, const TfrxComponent& c)
{
    w.writeStartElement(c.ClassName());
    WriteProperties(w, c);
    for (const auto& o : c.Objects())
        WriteObject(w, *o);
    w.writeEndElement();
}

// Wraps what body writes in the root element with its Version attribute; auto-formatting indents
// each level by one space.
QByteArray Document(const std::function<void(QXmlStreamWriter&)>& body, const QString& root)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeStartElement(root);
    w.writeAttribute(QStringLiteral("Version"), QString::number(FormatVersion));
    body(w);
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// QSaveFile writes to a temporary file and replaces the target only on commit; if the write is
// short, commit is never reached and the old file stays.
bool WriteFile(const QString& FileName, const QByteArray& data, QString& error)
{
    QSaveFile f(FileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) {
        error = QStringLiteral("%1: %2").arg(FileName, f.errorString());
        return false;
    }
    return true;
}

// On failure data may be left empty or partly filled, and error names the file.
bool ReadFile(const QString& FileName, QByteArray& data, QString& error)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(FileName, f.errorString());
        return false;
    }
    if (f.size() > MaxFileSize) {
        error = QStringLiteral("%1: %2").arg(FileName, frxResources::Get(QStringLiteral("frxFileTooLarge"),
                                                                         QStringLiteral("the file is too large")));
        return false;
    }
    // Reads at most one byte past the cap, so a file that grew after the size check is still
    // caught below rather than read whole.
    data = f.read(MaxFileSize + 1);
    if (data.size() > MaxFileSize) {
        error = QStringLiteral("%1: the file is too large").arg(FileName);
        return false;
    }
    return true;
}

// Reads objects from the stream into fresh components; errors carry the line.
class TReader {
public:
    // Error stays empty until the first failure, and Objects counts components across the whole
    // document.
    TReader(const QByteArray& data, const QString& fileName) : X(data), File(fileName) {}

    QXmlStreamReader X;
    QString File;
    QString Error;
    int Objects = 0;

    // Only the first failure is kept, prefixed with the file and the reader's current line; it
    // always returns false so callers can return it directly.
    bool Fail(const QString& why)
    {
        if (Error.isEmpty())
            Error = QStringLiteral("%1, line %2: %3").arg(File).arg(X.lineNumber()).arg(why);
        return false;
    }

    // Next start element (false at the end of the current element or on an
    // error). DTDs are refused, so no entity is ever expanded.
    bool NextChild()
    {
        // Comments, processing instructions and white-space text are skipped; any other text is an
        // error.
        while (!X.atEnd()) {
            const auto t = X.readNext();
            if (t == QXmlStreamReader::DTD)
                return Fail(QStringLiteral("document type declarations are not accepted"));
            if (t == QXmlStreamReader::EntityReference)
                return Fail(QStringLiteral("entity references are not accepted"));
            // The reader is left on the start element, so X.name() and X.attributes() describe the
            // child found.
            if (t == QXmlStreamReader::StartElement)
                return true;
            // An end element is reported as false with Error still empty; callers tell "no more
            // children" from a failure by checking Error.
            if (t == QXmlStreamReader::EndElement)
                return false;
            if (t == QXmlStreamReader::Characters && !X.isWhitespace())
                return Fail(QStringLiteral("unexpected text"));
        }
        // Running out of input inside an element ends here as a parser error.
        if (X.hasError())
            Fail(X.errorString());
        return false;
    }

    bool Root(const QString& name)
    {
        // The file's first element is expected to be the root; an empty file has no element, so
        // Error would otherwise stay empty.
        if (!NextChild())
            return Error.isEmpty() ? Fail(QStringLiteral("the file is empty")) : false;
        if (X.name() != name)
            return Fail(QStringLiteral("not a %1 file").arg(name == TemplateRoot ? QStringLiteral("report template")
                                                                                 : QStringLiteral("prepared report")));
        bool ok = false;
        // A missing or non-numeric Version makes ok false, so such a file is refused as well.
        const int v = X.attributes().value(QLatin1String("Version")).toInt(&ok);
        if (!ok || v < 1 || v > FormatVersion)
            return Fail(QStringLiteral("unknown format version"));
        return true;
    }

    bool SetProperties(TfrxComponent& c)
    {
        // Every attribute has to name a property registered for the component's class; one unknown
        // name fails the whole load.
        for (const QXmlStreamAttribute& a : X.attributes()) {
            const QString name = a.name().toString();
            const TfrxPropInfo* p = frxClasses::Property(c.ClassName(), name);
            if (!p)
                return Fail(QStringLiteral("%1 has no property \"%2\"").arg(c.ClassName(), name));
            // The quoted value is cut to 64 characters so a huge attribute cannot flood the
            // message.
            if (!p->Set(c, a.value().toString()))
                return Fail(QStringLiteral("%1.%2: the value \"%3\" is not accepted")
                                .arg(c.Name.isEmpty() ? c.ClassName() : c.Name, name, a.value().left(64).toString()));
        }
        return true;
    }

    // The element just read as a component of a class whose kind Accept takes.
    std::unique_ptr<TfrxComponent> Object(const std::function<bool(TfrxCategory)>& accept)
    {
        // The count is checked before anything is created, so at most MaxObjects components exist
        // during one load.
        if (++Objects > MaxObjects) {
            Fail(QStringLiteral("too many objects"));
            return nullptr;
        }
        const QString cls = X.name().toString();
        const TfrxClassInfo* info = frxClasses::Find(cls);
        // A class must be both registered and creatable; either lookup failing gives the same
        // "unknown class" error.
        std::unique_ptr<TfrxComponent> c = info ? frxClasses::Create(cls) : nullptr;
        if (!c) {
            Fail(QStringLiteral("unknown class \"%1\"").arg(cls.left(64)));
            return nullptr;
        }
        // The kind check comes after creation, so a known class in the wrong place gets its own
        // message instead of "unknown class".
        if (!accept(info->Kind)) {
            Fail(QStringLiteral("a %1 cannot be placed here").arg(cls));
            return nullptr;
        }
        if (!SetProperties(*c))
            return nullptr;
        // The reader is still on the element's start; the caller has to consume its children and
        // end element.
        return c;
    }

    // Children of a band: objects only, with no children of their own.
    bool Leaves(TfrxComponent& parent)
    {
        while (NextChild()) {
            auto o = Object([](TfrxCategory k) { return k == TfrxCategory::Object; });
            if (!o)
                return false;
            // A second NextChild either finds a nested element, which is refused, or consumes the
            // object's own end element.
            if (NextChild())
                return Fail(QStringLiteral("an object holds no other object"));
            if (!Error.isEmpty())
                return false;
            parent.AddChild(std::move(o));
        }
        // The loop ends at the band's end element or on an error; Error tells the two apart.
        return Error.isEmpty();
    }

    // The expected shape is root, then one TfrxReport element, then pages, then bands, then flat
    // objects; the report element's attributes go straight onto into.
    bool Template(TfrxReport& into)
    {
        if (!Root(TemplateRoot))
            return false;
        if (!NextChild())
            return Error.isEmpty() ? Fail(QStringLiteral("the report is missing")) : false;
        if (X.name() != QLatin1String("TfrxReport"))
            return Fail(QStringLiteral("the report is missing"));
        if (!SetProperties(into))
            return false;
        while (NextChild()) {
            auto page = Object([](TfrxCategory k) { return k == TfrxCategory::Page; });
            if (!page)
                return false;
            // Each component is attached before its children are read, so a failure part way
            // through leaves into partly filled; callers read into a scratch report.
            TfrxComponent* p = into.AddChild(std::move(page));
            while (NextChild()) {
                auto band = Object([](TfrxCategory k) { return k == TfrxCategory::Band; });
                if (!band)
                    return false;
                TfrxComponent* b = p->AddChild(std::move(band));
                if (!Leaves(*b))
                    return false;
            }
            // The band loop stops both at the page's end and on an error; only an empty Error
            // means the page closed normally.
            if (!Error.isEmpty())
                return false;
        }
        if (!Error.isEmpty())
            return false;
        // By now the TfrxReport element is closed; a second element under the root fails in End as
        // content after the report.
        return End();
    }

    bool Prepared(TfrxPreparedPages& into)
    {
        if (!Root(PreparedRoot))
            return false;
        while (NextChild()) {
            if (X.name() != PreparedPage)
                return Fail(QStringLiteral("unexpected element \"%1\"").arg(X.name().left(64).toString()));
            // The count is checked before AddPage, so at most MaxPreparedPages pages are built.
            if (into.Count() >= MaxPreparedPages)
                return Fail(QStringLiteral("too many pages"));
            TfrxPreparedPage& page = into.AddPage();
            for (const QXmlStreamAttribute& a : X.attributes()) {
                double v = 0;
                // Every attribute is checked on its own; for example PaperWidth="5" or an unknown
                // name fails with the same "not accepted" message.
                if (a.name() == QLatin1String("Orientation")) {
                    if (a.value() == QLatin1String("poPortrait"))
                        page.Orientation = poPortrait;
                    else if (a.value() == QLatin1String("poLandscape"))
                        page.Orientation = poLandscape;
                    else
                        return Fail(QStringLiteral("PreparedPage.Orientation: the value is not accepted"));
                } else if ((a.name() == QLatin1String("PaperWidth") || a.name() == QLatin1String("PaperHeight"))
                           && TextToFloat(a.value().toString(), v) && v >= 10 && v <= 5000) {
                    (a.name() == QLatin1String("PaperWidth") ? page.PaperWidth : page.PaperHeight) = v;
                } else {
                    return Fail(QStringLiteral("PreparedPage.%1: the value is not accepted").arg(a.name().toString()));
                }
            }
            while (NextChild()) {
                auto o = Object([](TfrxCategory k) { return k == TfrxCategory::Object; });
                if (!o)
                    return false;
                if (NextChild())
                    return Fail(QStringLiteral("an object holds no other object"));
                if (!Error.isEmpty())
                    return false;
                // Ownership moves out of the unique_ptr into the page's object list.
                page.Objects.emplace_back(static_cast<TfrxView*>(o.release()));
            }
            if (!Error.isEmpty())
                return false;
        }
        if (!Error.isEmpty())
            return false;
        return End();
    }

    // Nothing but white space and comments after the root.
    bool End()
    {
        while (!X.atEnd()) {
            const auto t = X.readNext();
            if (t == QXmlStreamReader::StartElement || t == QXmlStreamReader::DTD
                || (t == QXmlStreamReader::Characters && !X.isWhitespace()))
                return Fail(QStringLiteral("unexpected content after the report"));
        }
        if (X.hasError() && X.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            return Fail(X.errorString());
        return true;
    }
};

} // namespace

// The report itself becomes the single child of the template root, with its pages, bands and
// objects nested below it.
QByteArray TfrxReport::SaveToStream() const
{
    return Document([this](QXmlStreamWriter& w) { WriteObject(w, *this); }, TemplateRoot);
}

bool TfrxReport::SaveToFile(const QString& AFileName)
{
    Errors.clear();
    if (!WriteFile(AFileName, SaveToStream(), Errors))
        return false;
    // FileName changes only once the file has been written.
    FileName = AFileName;
    return true;
}

bool TfrxReport::LoadFromStream(const QByteArray& Data, const QString& AFileName)
{
    Errors.clear();
    // Checked here too, because byte arrays can arrive without going through ReadFile.
    if (Data.size() > MaxFileSize) {
        Errors = QStringLiteral("%1: the file is too large").arg(AFileName);
        return false;
    }
    // Parsing goes into a separate report, so a failed load leaves this report and its prepared
    // pages unchanged.
    TfrxReport loaded;
    TReader r(Data, AFileName);
    if (!r.Template(loaded)) {
        Errors = r.Error;
        return false;
    }
    // Only now does the report give up what it had. What the owner set up
    // (settings file, engine options, file name) is not part of a template.
    const QString iniFile = IniFile, fileName = FileName;
    const TfrxEngineOptions engineOptions = EngineOptions;
    // Children and prepared pages from the old template are dropped before the loaded properties
    // are copied over.
    ClearChildren();
    PreparedPages.Clear();
    Assign(loaded);
    IniFile = iniFile;
    FileName = fileName;
    EngineOptions = engineOptions;
    // Moves the loaded pages one at a time, always taking the front, until loaded owns none.
    while (!loaded.Objects().empty())
        AddChild(loaded.RemoveChild(loaded.Objects().front().get()));
    return true;
}

bool TfrxReport::LoadFromFile(const QString& AFileName)
{
    QByteArray data;
    Errors.clear();
    if (!ReadFile(AFileName, data, Errors))
        return false;
    if (!LoadFromStream(data, AFileName))
        return false;
    // LoadFromStream puts back the previous FileName, so it is set here, after a successful load.
    FileName = AFileName;
    return true;
}

QByteArray TfrxReport::SavePreparedPagesToStream() const
{
    return Document(
        [this](QXmlStreamWriter& w) {
            // Paper width, height and orientation are always written, defaults included; the
            // reader accepts them in any order.
            for (int i = 0; i < PreparedPages.Count(); ++i) {
                const TfrxPreparedPage& p = PreparedPages.Page(i);
                w.writeStartElement(PreparedPage);
                w.writeAttribute(QStringLiteral("PaperWidth"), FloatToText(p.PaperWidth));
                w.writeAttribute(QStringLiteral("PaperHeight"), FloatToText(p.PaperHeight));
                w.writeAttribute(QStringLiteral("Orientation"),
                                 p.Orientation == poLandscape ? QStringLiteral("poLandscape") : QStringLiteral("poPortrait"));
                for (const auto& o : p.Objects)
                    WriteObject(w, *o);
                w.writeEndElement();
            }
        },
        PreparedRoot);
}

bool TfrxReport::SavePreparedPages(const QString& AFileName)
{
    Errors.clear();
    return WriteFile(AFileName, SavePreparedPagesToStream(), Errors);
}

bool TfrxReport::LoadPreparedPagesFromStream(const QByteArray& Data, const QString& AFileName)
{
    Errors.clear();
    if (Data.size() > MaxFileSize) {
        Errors = QStringLiteral("%1: the file is too large").arg(AFileName);
        return false;
    }
    // Pages are read into a local set and swapped in only on success, so a failed load keeps the
    // current prepared pages.
    TfrxPreparedPages pages;
    TReader r(Data, AFileName);
    if (!r.Prepared(pages)) {
        Errors = r.Error;
        return false;
    }
    PreparedPages.Swap(pages);
    return true;
}

// Unlike LoadFromFile, this leaves FileName as it was.
bool TfrxReport::LoadPreparedPages(const QString& AFileName)
{
    QByteArray data;
    Errors.clear();
    if (!ReadFile(AFileName, data, Errors))
        return false;
    return LoadPreparedPagesFromStream(data, AFileName);
}

} // namespace frx
