// Marker objects on the clipboard. Cut and Copy put the selected objects,
// each with every member of its group, into a temporary layer and write it as
// self-describing JSON (UTF-8) under the format "CF_TZMARKERLAYER":
//
//   {"Class": "TCustomMarkerLayer", <layer properties that differ from their
//    defaults>, "Objects": [{"OType": "otLine", "Marker": [{"X": 1.5, "Y": 2}],
//    <style when the object has its own>, "Operation": ["opActive"],
//    "Group": 3}, ...]}
//
// Enumerations and sets are written as member names, colours as numbers,
// doubles with the shortest text that reads back to the same value. Absent
// members take their defaults (a coordinate 0, OType otPoint, Operation
// opActive and opVisible). The block comes from outside the program: the
// reader checks everything before the layer sees an object.

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMimeData>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>

#include "imageview/ZMarkerClipboard.h"
#include "imageview/ZMarkerLayer.h"
#include "platform/ClassicTypes.h"
#include "platform/Dialogs.h"

namespace imageview {

namespace {

// Names are looked up by their place in each table: an enumeration or set bit is written as the
// name at its ordinal and read back as that name's index, so each table's order must match the
// ordinals of its type.
const char* const kKinds[] = {"otPoint",  "otLine",   "otPolygon", "otRect",        "otVector",
                              "otCircle", "otEllipse", "otRatioEllipse"};
const char* const kPenStyles[] = {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"};
const char* const kBrushStyles[] = {"bsSolid",      "bsClear",     "bsHorizontal", "bsVertical",
                                    "bsFDiagonal", "bsBDiagonal", "bsCross",      "bsDiagCross"};
const char* const kMarkerStyles[] = {"msCross",         "msDiagCross", "msCircle",       "msCircleCross",
                                     "msCircleDiagCross", "msRect",    "msRectCross",    "msRectDiagCross",
                                     "msOwnerDraw"};
const char* const kArrows[] = {"aStartArrow", "aEndArrow", "aStartSide", "aEndSide"};
const char* const kOperations[] = {"opActive", "opVisible"};

// Linear search over the table; any name not in it, including a differently cased one, gives -1,
// which the reader turns into a refusal.
template <size_t N> int NameIndex(const char* const (&Names)[N], const QString& Name)
{
    for (size_t i = 0; i < N; ++i)
        if (Name == QLatin1String(Names[i]))
            return int(i);
    return -1;
}

// Bit i of Set becomes the i-th name. For example, 3 over kOperations writes ["opActive",
// "opVisible"]. Bits at or past N are not written.
template <size_t N> QJsonArray SetNames(const char* const (&Names)[N], uint32_t Set)
{
    QJsonArray a;
    for (size_t i = 0; i < N; ++i)
        if (Set & (1u << i))
            a.append(QLatin1String(Names[i]));
    return a;
}

// Members equal to the reader's defaults are left out to keep the block short; what is left out
// must be exactly what TReader::Object fills in when a member is absent.
QJsonObject WriteObject(const TZMarkerObject& O)
{
    QJsonObject j;
    // otPoint is the reader's default kind, so it is not written; the upper bound keeps the index
    // inside kKinds.
    if (O.OType != otPoint && O.OType < otNone)
        j.insert(QStringLiteral("OType"), QLatin1String(kKinds[O.OType]));
    QJsonArray nodes;
    for (const TZMarker& m : O.Marker()) {
        QJsonObject n;
        if (m.X != 0)
            n.insert(QStringLiteral("X"), m.X);
        if (m.Y != 0)
            n.insert(QStringLiteral("Y"), m.Y);
        nodes.append(n);
    }
    j.insert(QStringLiteral("Marker"), nodes);
    // A style is written only when the object has one of its own, and then with every member,
    // because the reader takes Color as the sign of a style and demands all the other members with
    // it.
    if (const TObjectStyle* s = O.Style()) {
        // A double holds every 32-bit value exactly, so the reader's whole-number check over
        // 0..4294967295 gets the colour back unchanged.
        j.insert(QStringLiteral("Color"), double(s->Color));
        j.insert(QStringLiteral("PenWidth"), s->PenWidth);
        // The bound keeps the index inside kPenStyles; the same holds for the brush and marker
        // style checks below.
        if (s->PenStyle <= platform::psInsideFrame)
            j.insert(QStringLiteral("PenStyle"), QLatin1String(kPenStyles[s->PenStyle]));
        j.insert(QStringLiteral("BrushColor"), double(s->BrushColor));
        if (s->BrushStyle <= platform::bsDiagCross)
            j.insert(QStringLiteral("BrushStyle"), QLatin1String(kBrushStyles[s->BrushStyle]));
        j.insert(QStringLiteral("Smooth"), s->Smooth);
        if (s->MarkerStyle <= msOwnerDraw)
            j.insert(QStringLiteral("MarkerStyle"), QLatin1String(kMarkerStyles[s->MarkerStyle]));
        j.insert(QStringLiteral("MarkerSize"), s->MarkerSize);
        j.insert(QStringLiteral("MarchingAnts"), s->MarchingAnts);
        j.insert(QStringLiteral("ArrowStyle"), SetNames(kArrows, s->ArrowStyle));
        j.insert(QStringLiteral("Angle"), double(s->Angle));
        j.insert(QStringLiteral("AnchorX"), double(s->AnchorX));
        j.insert(QStringLiteral("AnchorY"), double(s->AnchorY));
        j.insert(QStringLiteral("ShowNodes"), s->ShowNodes);
        j.insert(QStringLiteral("ShowNumber"), s->ShowNumber);
    }
    // The default pair is left out; any other value, including the empty set, is written as a list
    // of names.
    if (O.Operation != (opActive | opVisible))
        j.insert(QStringLiteral("Operation"), SetNames(kOperations, O.Operation));
    // Group is always written because the reader refuses an object without it.
    j.insert(QStringLiteral("Group"), double(O.Group));
    return j;
}

// ---- Reading

struct TReader {
    // Only the first failure is kept, so the message names the member that stopped the read.
    std::string Error;
    // Counts nodes over all objects of one block, so MarkerClipboardMaxNodes limits the whole
    // block, not each object.
    int64_t Nodes = 0;

    // Returns false so callers can write return Fail(...) and stop at once.
    bool Fail(const std::string& Why)
    {
        if (Error.empty())
            Error = Why;
        return false;
    }

    // A missing member arrives as an undefined value, which is not a double, so it fails here as
    // "not a finite number".
    bool Number(const QJsonValue& V, const char* Name, double& Out)
    {
        if (!V.isDouble() || !std::isfinite(V.toDouble()))
            return Fail(std::string("\"") + Name + "\" is not a finite number");
        Out = V.toDouble();
        return true;
    }
    // Accepts only whole values within Lo..Hi. For example, 3.5 fails the trunc test, -1 fails Lo,
    // and 4294967295 passes for a colour.
    bool Whole(const QJsonValue& V, const char* Name, double Lo, double Hi, int64_t& Out)
    {
        double d;
        if (!Number(V, Name, d))
            return false;
        if (d != std::trunc(d) || d < Lo || d > Hi)
            return Fail(std::string("\"") + Name + "\" is out of range");
        Out = int64_t(d);
        return true;
    }
    // Values beyond the float range are refused rather than turned into infinity by the cast.
    bool Float(const QJsonValue& V, const char* Name, float& Out)
    {
        double d;
        if (!Number(V, Name, d))
            return false;
        if (std::abs(d) > double(std::numeric_limits<float>::max()))
            return Fail(std::string("\"") + Name + "\" is out of range");
        Out = float(d);
        return true;
    }
    bool Bool(const QJsonValue& V, const char* Name, bool& Out)
    {
        if (!V.isBool())
            return Fail(std::string("\"") + Name + "\" is not true or false");
        Out = V.toBool();
        return true;
    }
    // A non-string value gives -1 and fails just as an unknown name does.
    template <size_t N> bool Enum(const QJsonValue& V, const char* Name, const char* const (&Names)[N], int& Out)
    {
        Out = V.isString() ? NameIndex(Names, V.toString()) : -1;
        if (Out < 0)
            return Fail(std::string("\"") + Name + "\" has an unknown value");
        return true;
    }
    // Out is cleared first, so a failure leaves it empty. A list longer than the table is refused
    // before any lookup. A repeated name sets the same bit again, so ["opActive", "opActive"]
    // gives 1.
    template <size_t N> bool Set(const QJsonValue& V, const char* Name, const char* const (&Names)[N], uint32_t& Out)
    {
        Out = 0;
        if (!V.isArray())
            return Fail(std::string("\"") + Name + "\" is not a list");
        const QJsonArray a = V.toArray();
        if (a.size() > qsizetype(N))
            return Fail(std::string("\"") + Name + "\" has too many members");
        for (const QJsonValue& m : a) {
            const int i = m.isString() ? NameIndex(Names, m.toString()) : -1;
            if (i < 0)
                return Fail(std::string("\"") + Name + "\" has an unknown member");
            Out |= 1u << i;
        }
        return true;
    }

    // Appends one checked object to Into or fails. Unknown members are refused before any value is
    // read.
    bool Object(const QJsonValue& V, TZMarkerObjectCollection& Into)
    {
        if (!V.isObject())
            return Fail("an object is not a JSON object");
        const QJsonObject j = V.toObject();
        static const std::set<QString> known = {
            "OType",        "Marker",     "Color",      "PenWidth",     "PenStyle",   "BrushColor",
            "BrushStyle",   "Smooth",     "MarkerStyle", "MarkerSize",  "MarchingAnts", "ArrowStyle",
            "Angle",        "AnchorX",    "AnchorY",    "ShowNodes",    "ShowNumber", "Operation",
            "Group"};
        for (auto it = j.begin(); it != j.end(); ++it)
            if (!known.count(it.key()))
                return Fail("an object has the unknown member \"" + it.key().toStdString() + "\"");
        int kind = otPoint;
        if (j.contains(QStringLiteral("OType")) && !Enum(j.value(QStringLiteral("OType")), "OType", kKinds, kind))
            return false;
        const QJsonValue markers = j.value(QStringLiteral("Marker"));
        // An absent Marker is allowed; toArray then yields an empty list, so the object has no
        // nodes.
        if (!markers.isUndefined() && !markers.isArray())
            return Fail("\"Marker\" is not a list");
        const QJsonArray list = markers.toArray();
        // The budget is charged before the nodes are read or reserved, so an oversized list is
        // refused without allocating for it.
        Nodes += list.size();
        if (Nodes > MarkerClipboardMaxNodes)
            return Fail("the block holds more than " + std::to_string(MarkerClipboardMaxNodes) + " nodes");
        std::vector<TZMarker> nodes;
        nodes.reserve(size_t(list.size()));
        for (const QJsonValue& n : list) {
            if (!n.isObject())
                return Fail("a node is not a JSON object");
            const QJsonObject p = n.toObject();
            TZMarker m;
            for (auto it = p.begin(); it != p.end(); ++it) {
                if (it.key() == QLatin1String("X")) {
                    if (!Number(it.value(), "X", m.X))
                        return false;
                } else if (it.key() == QLatin1String("Y")) {
                    if (!Number(it.value(), "Y", m.Y))
                        return false;
                } else
                    return Fail("a node has the unknown member \"" + it.key().toStdString() + "\"");
            }
            nodes.push_back(m);
        }
        int64_t group = 0;
        if (!j.contains(QStringLiteral("Group")))
            return Fail("an object has no \"Group\"");
        // The range matches uint32_t, so the cast at assignment cannot wrap.
        if (!Whole(j.value(QStringLiteral("Group")), "Group", 0, 4294967295.0, group))
            return false;
        uint32_t operation = opActive | opVisible;
        if (j.contains(QStringLiteral("Operation")) &&
            !Set(j.value(QStringLiteral("Operation")), "Operation", kOperations, operation))
            return false;

        // The object is added before its style is checked. A later failure leaves it in Into, but
        // ReadMarkerBlock's refusal clears the whole layer, so a refused block never leaves
        // objects behind.
        TZMarkerObject* o = Into.Add();
        o->OType = TObjectType(kind);
        o->Marker() = std::move(nodes);
        o->Group = uint32_t(group);
        o->Operation = TObjectOperation(operation);
        if (j.contains(QStringLiteral("Color"))) {
            // A style of its own: every member must be there.
            TObjectStyle s;
            int64_t color, brushColor, width, smooth, size;
            int penStyle, brushStyle, markerStyle;
            uint32_t arrows;
            // The chain stops at the first failing member. s only holds the bools and floats until
            // the setters copy them in.
            if (!Whole(j.value(QStringLiteral("Color")), "Color", 0, 4294967295.0, color) ||
                !Whole(j.value(QStringLiteral("PenWidth")), "PenWidth", 0, MarkerClipboardMaxWidth, width) ||
                !Enum(j.value(QStringLiteral("PenStyle")), "PenStyle", kPenStyles, penStyle) ||
                !Whole(j.value(QStringLiteral("BrushColor")), "BrushColor", 0, 4294967295.0, brushColor) ||
                !Enum(j.value(QStringLiteral("BrushStyle")), "BrushStyle", kBrushStyles, brushStyle) ||
                !Whole(j.value(QStringLiteral("Smooth")), "Smooth", 0, MaxSmooth, smooth) ||
                !Enum(j.value(QStringLiteral("MarkerStyle")), "MarkerStyle", kMarkerStyles, markerStyle) ||
                !Whole(j.value(QStringLiteral("MarkerSize")), "MarkerSize", 0, MarkerClipboardMaxWidth, size) ||
                !Bool(j.value(QStringLiteral("MarchingAnts")), "MarchingAnts", s.MarchingAnts) ||
                !Set(j.value(QStringLiteral("ArrowStyle")), "ArrowStyle", kArrows, arrows) ||
                !Float(j.value(QStringLiteral("Angle")), "Angle", s.Angle) ||
                !Float(j.value(QStringLiteral("AnchorX")), "AnchorX", s.AnchorX) ||
                !Float(j.value(QStringLiteral("AnchorY")), "AnchorY", s.AnchorY) ||
                !Bool(j.value(QStringLiteral("ShowNodes")), "ShowNodes", s.ShowNodes) ||
                !Bool(j.value(QStringLiteral("ShowNumber")), "ShowNumber", s.ShowNumber))
                return false;
            // The object gets its own style first; each setter then takes one checked value.
            o->EnsureOwnStyle();
            o->SetColor(TColor(color));
            o->SetPenWidth(int32_t(width));
            o->SetPenStyle(platform::TPenStyle(penStyle));
            o->SetBrushColor(TColor(brushColor));
            o->SetBrushStyle(platform::TBrushStyle(brushStyle));
            o->SetSmooth(int32_t(smooth));
            o->SetMarkerStyle(TMarkerStyle(markerStyle));
            o->SetMarkerSize(int32_t(size));
            o->SetArrowStyle(TArrowStyle(arrows));
            o->SetAngle(s.Angle);
            o->SetAnchorX(s.AnchorX);
            o->SetAnchorY(s.AnchorY);
            o->SetShowNodes(s.ShowNodes);
            o->SetShowNumber(s.ShowNumber);
            o->SetMarchingAnts(s.MarchingAnts);
        } else
            for (const char* styleKey : {"PenWidth", "PenStyle", "BrushColor", "BrushStyle", "Smooth", "MarkerStyle",
                                         "MarkerSize", "MarchingAnts", "ArrowStyle", "Angle", "AnchorX", "AnchorY",
                                         "ShowNodes", "ShowNumber"})
                if (j.contains(QLatin1String(styleKey)))
                    return Fail("an object has a style without \"Color\"");
        // Asked of the finished object, after its kind, nodes and style are set.
        if (o->OutlineCount() > MarkerClipboardMaxOutline)
            return Fail("an object has more than " + std::to_string(MarkerClipboardMaxOutline) + " outline points");
        return true;
    }
};

} // namespace

// The root carries Class and Objects, which the reader checks, plus Caption, Brush.Style and
// Pen.Color, which ReadMarkerBlock does not read back. Objects are written in collection order.
QByteArray WriteMarkerBlock(const TCustomMarkerLayer& Layer)
{
    QJsonObject root;
    root.insert(QStringLiteral("Class"), QStringLiteral("TCustomMarkerLayer"));
    root.insert(QStringLiteral("Caption"), Layer.Caption);
    // A brush style outside the table is written as bsClear instead of indexing past kBrushStyles.
    root.insert(QStringLiteral("Brush.Style"), QLatin1String(kBrushStyles[Layer.Brush().Style <= platform::bsDiagCross
                                                                             ? Layer.Brush().Style
                                                                             : platform::bsClear]));
    root.insert(QStringLiteral("Pen.Color"), double(Layer.Pen().Color));
    QJsonArray objects;
    for (int32_t i = 0; i < Layer.Objects()->Count(); ++i)
        objects.append(WriteObject(*Layer.Objects()->Items(i)));
    root.insert(QStringLiteral("Objects"), objects);
    // Compact JSON from toJson is UTF-8.
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Fills Into from Block. On false, Into is empty and Error holds the reason wrapped in the
// ClipboardRefused text. Into is cleared first so objects already there never mix with the
// block's.
bool ReadMarkerBlock(const QByteArray& Block, TCustomMarkerLayer& Into, std::string& Error)
{
    Error.clear();
    Into.Clear(nullptr);
    auto refuse = [&](const std::string& Why) {
        Into.Clear(nullptr);
        Error = LayerText("ClipboardRefused").arg(QString::fromStdString(Why)).toStdString();
        return false;
    };
    // Checked before parsing, so an oversized block is never parsed.
    if (Block.size() > MarkerClipboardMaxBlock)
        return refuse("the block is larger than 16 MB");
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(Block, &parse);
    // The parse error text and byte offset go into the message to show where the JSON breaks.
    if (parse.error != QJsonParseError::NoError)
        return refuse("it is not valid JSON (" + parse.errorString().toStdString() + " at byte " +
                      std::to_string(parse.offset) + ")");
    if (!doc.isObject())
        return refuse("it is not a JSON object");
    const QJsonObject root = doc.object();
    // A missing or non-string Class reads as an empty string and fails this match.
    if (root.value(QStringLiteral("Class")).toString() != QLatin1String("TCustomMarkerLayer"))
        return refuse("it does not hold a marker layer");
    const QJsonValue list = root.value(QStringLiteral("Objects"));
    if (!list.isArray())
        return refuse("it has no list of objects");
    const QJsonArray objects = list.toArray();
    // The object count is limited before any object is read.
    if (objects.size() > MarkerClipboardMaxObjects)
        return refuse("it holds more than " + std::to_string(MarkerClipboardMaxObjects) + " objects");
    // One reader serves the whole block so its node budget spans every object.
    TReader reader;
    for (const QJsonValue& v : objects)
        if (!reader.Object(v, *Into.Objects()))
            return refuse(reader.Error);
    return true;
}

// ---------------------------------------------------------------------------
// The layer's side of the clipboard

bool TCustomMarkerLayer::ClipboardEnabled() { return (FStandardCommand & StandardBit(scEdit)) != 0; }

// Brings FClipboardHasData and the commands in line with the clipboard as it is at start.
void TCustomMarkerLayer::InitClipboard() { ClipboardChanged(); }

void TCustomMarkerLayer::DoneClipboard() {}

// The commands are rebuilt only when the presence of the format flips, so repeated change notices
// with no change do no work. A missing clipboard counts as no data.
void TCustomMarkerLayer::ClipboardChanged()
{
    const QMimeData* data = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->mimeData() : nullptr;
    const bool has = data && data->hasFormat(QLatin1String(MarkerClipboardFormat));
    if (has != FClipboardHasData) {
        FClipboardHasData = has;
        BuildCommands(nullptr);
    }
}

// Copies, for each selected object, every object of the collection that has the same Group,
// keeping their Operation and Group. Returns an empty array when nothing is selected.
QByteArray TCustomMarkerLayer::SelectionBlock()
{
    if (!FObjects->HasSelection())
        return {};
    // The temporary layer only holds the copies so WriteMarkerBlock can write them.
    TCustomMarkerLayer temp;
    for (int32_t i = 0; i < FObjects->Count(); ++i) {
        const TZMarkerObject* sel = FObjects->Items(i);
        if (sel->SelectionIndex < 0)
            continue;
        for (int32_t j = 0; j < FObjects->Count(); ++j) {
            const TZMarkerObject* o = FObjects->Items(j);
            if (o->Group != sel->Group)
                continue;
            TZMarkerObject* c = temp.Objects()->Add();
            // Operation and Group are set after Assign so the copy has the source's values
            // whatever Assign itself copies.
            c->Assign(*o);
            c->Operation = o->Operation;
            c->Group = o->Group;
        }
    }
    return WriteMarkerBlock(temp);
}

// A Sender tag of 0 makes this a cut: the selection is deleted after it is copied. No Sender
// counts as a plain copy.
void TCustomMarkerLayer::CopyToClipboard(QObject* Sender)
{
    if (!FObjects->HasSelection())
        return;
    // Indices are gathered before any notice so the before and after notices cover the same
    // objects even if a handler changes the selection.
    const int32_t sub = Sender ? platform::TagOf(Sender) : 1;
    std::vector<int32_t> selected;
    for (int32_t i = 0; i < FObjects->Count(); ++i)
        if (FObjects->Items(i)->SelectionIndex >= 0)
            selected.push_back(i);
    for (int32_t i : selected)
        FObjects->NotifyObject(true, oaCopy, i);
    const QByteArray block = SelectionBlock();
    if (QClipboard* clip = QGuiApplication::clipboard()) {
        // setMimeData takes ownership of data, so it is not deleted here.
        auto* data = new QMimeData;
        data->setData(QLatin1String(MarkerClipboardFormat), block);
        clip->setMimeData(data);
    }
    for (int32_t i : selected)
        FObjects->NotifyObject(false, oaCopy, i);
    // Called directly so the paste command sees the new data without waiting for the clipboard's
    // change notice.
    ClipboardChanged();
    if (sub == 0)
        DeleteSelected();
}

// Returns false when the clipboard has no marker block or the block is refused; a refusal is also
// shown to the user.
bool TCustomMarkerLayer::PasteFromClipboard(QObject* Sender)
{
    const QMimeData* data = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->mimeData() : nullptr;
    if (!data || !data->hasFormat(QLatin1String(MarkerClipboardFormat)))
        return false;
    const QByteArray block = data->data(QLatin1String(MarkerClipboardFormat));
    std::string error;
    if (!PasteBlock(block, error)) {
        platform::ShowMessage(error);
        return false;
    }
    (void)Sender;
    return true;
}

// Returns false only when the block is refused; Error then holds the reason and this layer is
// untouched.
bool TCustomMarkerLayer::PasteBlock(const QByteArray& Block, std::string& Error)
{
    if (!MirrorOpen())
        return true;
    // The block is read into a temporary layer first, so a refused block changes nothing here.
    TCustomMarkerLayer temp;
    if (!ReadMarkerBlock(Block, temp, Error))
        return false;
    // Pasted groups take fresh numbers from the counter, densely in order of
    // first appearance, so they never meet the groups already here.
    const uint32_t base = FGroupCounter;
    std::map<uint32_t, uint32_t> groups;
    FObjects->NotifyObject(true, oaPaste, -1);
    std::set<const TZMarkerObject*> added;
    for (int32_t i = 0; i < temp.Objects()->Count(); ++i) {
        const TZMarkerObject* p = temp.Objects()->Items(i);
        // Objects of a kind this layer does not accept are skipped before their group is numbered,
        // so they use up no number.
        if (!(FObjectType & ObjectTypeBit(p->OType)))
            continue;
        // emplace keeps the first mapping of a block group, so every member of one group gets the
        // same new number.
        const auto g = groups.emplace(p->Group, base + uint32_t(groups.size())).first->second;
        FObjects->NotifyObject(true, oaAdd, FObjects->Count() - 1);
        TZMarkerObject* o = FObjects->Add();
        o->Assign(*p);
        o->Operation = p->Operation;
        o->Group = g;
        // Addresses are kept so the objects can be found again after ApplyOnly and event handlers
        // have changed the collection.
        added.insert(o);
        ApplyOnly();
        FObjects->NotifyObject(false, oaAdd, FObjects->Count() - 1);
    }
    // max keeps the counter from moving back if it already passed base plus the number of groups
    // during the adding.
    FGroupCounter = std::max(FGroupCounter, base + uint32_t(groups.size()));
    // What survived the adding (mlsOnly may have deleted some), in order.
    std::vector<TZMarkerObject*> survivors;
    for (int32_t i = 0; i < FObjects->Count(); ++i)
        if (added.count(FObjects->Items(i)))
            survivors.push_back(FObjects->Items(i));
    for (TZMarkerObject* o : survivors) {
        // Events may have removed it: found by address before it is touched.
        int32_t at = -1;
        for (int32_t i = 0; i < FObjects->Count() && at < 0; ++i)
            if (FObjects->Items(i) == o)
                at = i;
        if (at < 0)
            continue;
        FCurrentObject = at;
        FObjects->NotifyObject(false, oaPaste, at);
        // The notice may move objects, so the slot is checked again before the object is selected.
        if (FObjects->Items(at) == o) {
            FCurrentObject = at;
            SetSelection(true, false);
        }
    }
    // Reset so no later call works on a pasted object by its index.
    FCurrentObject = -1;
    InvalidateHosts();
    BuildCommands(nullptr);
    // Each mirror pastes the same block itself; their refusals are not reported here, since this
    // layer's read has already succeeded.
    MirrorTo([&Block](TCustomMarkerLayer* L) {
        std::string ignored;
        L->PasteBlock(Block, ignored);
    });
    return true;
}

} // namespace imageview
