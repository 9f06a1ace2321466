/*
 * Draws the care-label pictograms and performance-code badges with QPainter and keeps them in five
 * named collections plus one badge collection. Draw gives every picture a transparent, antialiased
 * canvas with a black pen and no brush, and shape helpers such as Tub, Iron and Circle add the
 * lines, labels, bars, dots and crosses. Each collection is a function-local static, so its
 * pictures are drawn once, on the first call. BuildCareSymbolLists turns each collection, in its
 * own order, into an image list of white CareCell cells, so an index into an image list matches an
 * index into its collection.
 */
#include "data/CareSymbols.h"

#include "data/DM.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace data {

// Filled only by TDM::BuildCareSymbolLists. Before that call they are empty.
std::vector<QImage> ImageWashing, ImageBleaching, ImageIroning, ImageProfCare, ImageTumbler;

namespace {

// Every pictogram is drawn in black lines on a transparent picture of this
// size; bars under a symbol mark the milder processes.
constexpr int PicW = 26, PicH = 22;

// Body draws onto a painter that is already set up. The painter is destroyed when Draw returns, so
// the painting is finished before the image is copied out.
QImage Draw(const std::function<void(QPainter&)>& Body, int W = PicW, int H = PicH)
{
    QImage img(W, H, QImage::Format_ARGB32_Premultiplied);
    // The image starts fully transparent, so CareCell's white shows through wherever Body draws
    // nothing.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(Qt::NoBrush);
    Body(p);
    return img;
}

// Horizontal bars under the symbol, 2 pixels apart, running from x 4 to PicW - 4. For example,
// Count 2 draws lines at y 18.5 and 20.5 from x 4 to 22. Count 0 draws nothing.
void Bars(QPainter& p, int Count)
{
    for (int i = 0; i < Count; ++i)
        p.drawLine(QPointF(4, 18.5 + 2 * i), QPointF(PicW - 4, 18.5 + 2 * i));
}

// save and restore keep the thicker 1.6 pen local, so the caller's 1.2 pen is back after the
// cross.
void Cross(QPainter& p, const QRectF& r)
{
    p.save();
    p.setPen(QPen(Qt::black, 1.6));
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
    p.restore();
}

// Sets a bold font of Pixels height on the painter and leaves it set. The text is centred in r.
void Label(QPainter& p, const QRectF& r, const QString& Text, int Pixels = 7)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(Pixels);
    f.setBold(true);
    p.setFont(f);
    p.drawText(r, Qt::AlignCenter, Text);
}

// Filled dots spaced 4 pixels apart around Centre. For Count 3 the x offsets are -4, 0 and +4, and
// for Count 2 they are -2 and +2. Count 0 draws nothing.
void Dots(QPainter& p, QPointF Centre, int Count)
{
    p.save();
    p.setBrush(Qt::black);
    for (int i = 0; i < Count; ++i)
        p.drawEllipse(QPointF(Centre.x() + (i - (Count - 1) / 2.0) * 4, Centre.y()), 1.1, 1.1);
    p.restore();
}

// A wash tub: open top with a water line, the temperature inside.
QImage Tub(const QString& Temperature, int BarCount, bool Hand = false, bool Crossed = false)
{
    return Draw([&](QPainter& p) {
        // The tub outline is open at the top: the left side, the bottom, then the right side.
        QPainterPath tub;
        tub.moveTo(2, 4);
        tub.lineTo(5, 16);
        tub.lineTo(21, 16);
        tub.lineTo(24, 4);
        p.drawPath(tub);
        QPainterPath water;
        water.moveTo(3, 6);
        // Four quadratic segments make the wave from x 3 to 23, with control points alternating
        // between y 3.5 and 8.5. For example, i = 0 gives control (5.5, 3.5) and end (8, 6), and i
        // = 1 gives control (10.5, 8.5) and end (13, 6).
        for (int i = 0; i < 4; ++i)
            water.quadTo(5.5 + i * 5, 3.5 + (i % 2) * 5, 8 + i * 5, 6);
        p.drawPath(water);
        // With Hand set, a hand is drawn instead of the temperature, so Temperature is ignored. An
        // empty Temperature without Hand leaves the tub blank inside.
        if (Hand) {
            p.drawEllipse(QRectF(10, 8, 6, 5));
            for (int i = 0; i < 3; ++i)
                p.drawLine(QPointF(11 + i * 2, 8.5), QPointF(11 + i * 2, 6.5));
        } else if (!Temperature.isEmpty())
            Label(p, QRectF(5, 7, 16, 9), Temperature);
        Bars(p, BarCount);
        if (Crossed)
            Cross(p, QRectF(2, 1, 22, 17));
    });
}

QImage Triangle(int Kind) // 0 any, 1 oxygen only, 2 none
{
    return Draw([&](QPainter& p) {
        // Triangle Kind 1 adds two diagonal strokes inside. Kind 2 crosses the triangle out. Any
        // other value leaves it plain.
        const QPolygonF t({QPointF(13, 2), QPointF(24, 19), QPointF(2, 19)});
        p.drawPolygon(t);
        if (Kind == 1) {
            p.drawLine(QPointF(9, 19), QPointF(15, 9));
            p.drawLine(QPointF(13, 19), QPointF(18, 11));
        }
        if (Kind == 2)
            Cross(p, QRectF(3, 2, 20, 18));
    });
}

// The dot count marks the temperature level (3 hot, 1 low). Do not iron uses 0 dots plus a cross.
QImage Iron(int DotCount, bool Crossed)
{
    return Draw([&](QPainter& p) {
        QPainterPath iron;
        iron.moveTo(3, 17);
        iron.lineTo(23, 17);
        iron.lineTo(21, 8);
        iron.lineTo(9, 8);
        iron.quadTo(4, 9, 3, 17);
        p.drawPath(iron);
        p.drawLine(QPointF(11, 8), QPointF(12, 5));
        p.drawLine(QPointF(12, 5), QPointF(22, 5));
        Dots(p, QPointF(14, 13), DotCount);
        if (Crossed)
            Cross(p, QRectF(2, 2, 22, 17));
    });
}

// An empty Letter leaves the circle blank, which is how Do not dry-clean gets a crossed empty
// circle.
QImage Circle(const QString& Letter, int BarCount, bool Crossed)
{
    return Draw([&](QPainter& p) {
        p.drawEllipse(QRectF(6, 1, 15, 15));
        Label(p, QRectF(6, 1, 15, 15), Letter, 9);
        Bars(p, BarCount);
        if (Crossed)
            Cross(p, QRectF(4, 0, 19, 17));
    });
}

QImage Tumbler(int DotCount, bool Crossed)
{
    return Draw([&](QPainter& p) {
        p.drawRect(QRectF(5, 1, 16, 16));
        p.drawEllipse(QRectF(7, 3, 12, 12));
        Dots(p, QPointF(13, 9), DotCount);
        if (Crossed)
            Cross(p, QRectF(4, 0, 18, 18));
    });
}

// A performance-code badge: a rounded frame with the code's short letters.
QImage Badge(const QString& Letters)
{
    // The badge is 32 x 32, not the default PicW x PicH, so it is larger than a CareCell cell.
    return Draw(
        [&](QPainter& p) {
            p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
            Label(p, QRectF(1, 1, 30, 30), Letters, 10);
        },
        32, 32);
}

} // namespace

const std::vector<TNamedPicture>& WashingCollection()
{
    // The entries are in display order. Each image list built from this collection uses the same
    // indices.
    static const std::vector<TNamedPicture> c = {
        {"Boiling wash", Tub(QStringLiteral("95"), 0)},
        {"\u201CEasy care\u201D boiling wash", Tub(QStringLiteral("95"), 1)},
        {"60\u00B0 C coloured wash", Tub(QStringLiteral("60"), 0)},
        {"\u201CEasy care\u201D coloured wash", Tub(QStringLiteral("60"), 1)},
        {"40\u00B0 C coloured wash", Tub(QStringLiteral("40"), 0)},
        {"40\u00B0 C mild wash", Tub(QStringLiteral("40"), 1)},
        {"40\u00B0 C very mild wash", Tub(QStringLiteral("40"), 2)},
        {"30\u00B0 C fine wash", Tub(QStringLiteral("30"), 0)},
        {"30\u00B0 C mild wash", Tub(QStringLiteral("30"), 1)},
        {"30\u00B0 C very mild wash", Tub(QStringLiteral("30"), 2)},
        {"Hand wash", Tub({}, 0, true)},
        {"Do not wash", Tub({}, 0, false, true)},
    };
    return c;
}

const std::vector<TNamedPicture>& BleachingCollection()
{
    static const std::vector<TNamedPicture> c = {{"Any bleach allowed", Triangle(0)},
                                                 {"Only oxygen bleach allowed", Triangle(1)},
                                                 {"Do not bleach", Triangle(2)}};
    return c;
}

const std::vector<TNamedPicture>& IroningCollection()
{
    static const std::vector<TNamedPicture> c = {{"Hot iron", Iron(3, false)},
                                                 {"Iron at moderate temperature", Iron(2, false)},
                                                 {"Iron at low temperature", Iron(1, false)},
                                                 {"Do not iron", Iron(0, true)}};
    return c;
}

const std::vector<TNamedPicture>& ProfCareCollection()
{
    static const std::vector<TNamedPicture> c = {
        {"Normal cleaning", Circle(QStringLiteral("P"), 0, false)},
        {"Mild cleaning process", Circle(QStringLiteral("P"), 1, false)},
        {"Normal cleaning process with no limitations", Circle(QStringLiteral("A"), 0, false)},
        {"Mild cleaning process with stringent limitation", Circle(QStringLiteral("F"), 1, false)},
        {"Do not dry-clean", Circle({}, 0, true)},
        {"Professional wet-cleaning", Circle(QStringLiteral("W"), 0, false)},
        {"Mild professional wet-cleaning", Circle(QStringLiteral("W"), 1, false)},
        {"Very mild professional wet-cleaning ", Circle(QStringLiteral("W"), 2, false)},
        {"Do not wet clean ", Circle(QStringLiteral("W"), 0, true)},
    };
    return c;
}

const std::vector<TNamedPicture>& TumblerCollection()
{
    static const std::vector<TNamedPicture> c = {{"Normal drying process", Tumbler(2, false)},
                                                 {"Mild drying process", Tumbler(1, false)},
                                                 {"Do not tumbler dry", Tumbler(0, true)}};
    return c;
}

const std::vector<TNamedPicture>& PVCollection()
{
    // Lambda-initialised so the 20 badges are built in codes order inside the one static
    // initialisation.
    static const std::vector<TNamedPicture> c = [] {
        static const char* const codes[20][2] = {
            {"mono_stretch", "MS"},       {"bi_stretch", "BS"},        {"easy_care", "EC"},
            {"fast_drying_fabric", "FD"}, {"water_repellent", "WR"},   {"water_proof", "WP"},
            {"breathable_waterproof", "BW"}, {"breathing", "BR"},      {"coating", "CO"},
            {"membrane", "ME"},           {"multi_layer", "ML"},       {"double_face", "DF"},
            {"climatic", "CL"},           {"thermal", "TH"},           {"fleece", "FL"},
            {"stain_resistance", "SR"},   {"anti_UV", "UV"},           {"anti_bacterial", "AB"},
            {"high_resistance", "HR"},    {"reflecting", "RF"}};
        std::vector<TNamedPicture> v;
        // code[0] becomes the entry name, and code[1], the two letters, goes on the badge.
        for (const auto& code : codes)
            v.push_back({code[0], Badge(QString::fromLatin1(code[1]))});
        return v;
    }();
    return c;
}

QImage CareCell(const QImage& Picture)
{
    // An opaque RGB32 cell filled white, so transparent parts of the picture end up white. For a
    // 26 x 22 picture the top-left corner is at ((30 - 26) / 2, (25 - 22) / 2) = (2, 1).
    QImage cell(CareCellWidth, CareCellHeight, QImage::Format_RGB32);
    cell.fill(Qt::white);
    QPainter p(&cell);
    // Integer division truncates toward zero, also for pictures wider than
    // the cell.
    p.drawImage(QPoint((CareCellWidth - Picture.width()) / 2, (CareCellHeight - Picture.height()) / 2), Picture);
    return cell;
}

} // namespace data

void TDM::BuildCareSymbolLists()
{
    using namespace data;
    // Each pair holds a reference to a collection and to its global image list. The collection
    // calls here draw the pictures on first use.
    const std::pair<const std::vector<TNamedPicture>&, std::vector<QImage>&> lists[] = {
        {WashingCollection(), ImageWashing},     {BleachingCollection(), ImageBleaching},
        {IroningCollection(), ImageIroning},     {ProfCareCollection(), ImageProfCare},
        {TumblerCollection(), ImageTumbler}};
    for (const auto& [collection, list] : lists) {
        // Clearing first means a second call rebuilds each list instead of appending a second
        // copy.
        list.clear();
        for (const TNamedPicture& n : collection)
            list.push_back(CareCell(n.Picture));
    }
    // Called only to draw the badges now. Its result is not stored here.
    PVCollection();
}
