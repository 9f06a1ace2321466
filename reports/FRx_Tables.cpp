/*
 * Turns fabric data held in shared tables (warp and weft sequences, threading, lift plan, weave
 * matrix, beams, colourways) into report graphics. These are ruler ticks and tables recorded as
 * vector pictures in 0.1 mm, a text peg plan, a weave draft painted on a QPainter, and a
 * colour-and-weave bitmap. Tables are first built as TTableCell grids, measured with one fixed
 * font on an off-screen image, then recorded by CellsToMetafile. Table indexes are clamped or
 * wrapped by MaxTableEntries and the repeat lengths. ColorAndWeavePreview rebuilds the shared
 * ColorWeaveThumbnail through MakeColorAndWeaveThumbnail and returns a copy.
 */
#include "reports/FRx_Tables.h"

#include "colour/CMProfile.h"
#include "data/DM.h"
#include "data/DataModule.h"
#include "data/FabricFile.h"
#include "data/FabricModel.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "data/YarnTables.h"
#include "imaging/Dib.h"
#include "imaging/GdipImageIO.h"
#include "resources/Messages.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPicture>

#include <algorithm>
#include <cmath>

namespace reports {

// Replaced only when MakeColorAndWeaveThumbnail completes every step, so a failed rebuild keeps
// the previous thumbnail.
std::unique_ptr<imaging::TDibImage> ColorWeaveThumbnail;

namespace {

// Row pitch of every grid table; text is also centred within this height, not within the cell's
// own height.
constexpr int CellHeight = 20;
// Draft marker colours: LightBlue and Navy mark dents inside the denting repeat, Silver and Gray
// those outside it; pick flags use Navy and white inside, Gray and Silver outside.
const QColor Navy(0, 0, 128);
const QColor Gray(128, 128, 128);
const QColor Silver(192, 192, 192);
const QColor LightBlue(0xB3, 0xB3, 0xFF);

// Negative counts become 0 and counts above MaxTableEntries are cut, so loops bounded by the
// result stay inside the tables.
int Entries(int32_t n) { return std::clamp<int32_t>(n, 0, MaxTableEntries); }

// Red sits in the low byte, green in the next, blue in the third; the top byte is ignored, so
// 0x0000FF is pure red.
QColor FromColourValue(uint32_t v) { return QColor(int(v & 255), int((v >> 8) & 255), int((v >> 16) & 255)); }

// Half to even, as the processor rounds.
int RoundEven(double v) { return int(std::nearbyint(v)); }

QString Datas(const char* Id)
{
    return QString::fromStdString(resources::MessageText(data::DataMessageTable, Id));
}

// The engine's default font and its metrics on a 10 × 10 bitmap.
QFont TableFont() { return frx::MakeFont(QStringLiteral("Arial"), 10); }

// Both statics are built once on the first call; the image is declared first, so it outlives the
// metrics that refer to it.
const QFontMetrics& Metrics()
{
    static const QImage canvas = [] {
        QImage i(10, 10, QImage::Format_RGB32);
        i.fill(Qt::white);
        return i;
    }();
    static const QFontMetrics m(TableFont(), &canvas);
    return m;
}

int TextWidth(const QString& s) { return Metrics().horizontalAdvance(s); }

// Up to 15 significant digits in %g style after narrowing to double: 2.5 gives "2.5", 1e20 gives
// "1e+20".
QString GeneralNumber(long double v) { return QString::number(double(v), 'g', 15); }

// Draws cells into a vector picture of their extent, sized in 0.1 mm at 96 units an inch.
void CellsToMetafile(const std::vector<TTableCell>& Cells, frx::TfrxPicture& Metafile)
{
    Metafile.Clear();
    if (Cells.empty())
        return;
    QRect extent;
    for (const TTableCell& c : Cells)
        extent = extent.united(c.Rect);
    QPicture picture;
    {
        // Recorded in 0.1 mm, as the engine draws its vector pictures.
        QPainter p(&picture);
        p.scale(254.0 / 96, 254.0 / 96);
        p.setFont(TableFont());
        for (const TTableCell& c : Cells) {
            p.setPen(Qt::black);
            p.setBrush(Qt::NoBrush);
            // Shrunk by one unit at right and bottom, because a stroked rectangle reaches one pen
            // width past its size.
            p.drawRect(c.Rect.adjusted(0, 0, -1, -1));
            p.setPen(c.Colour);
            const int tw = TextWidth(c.Text);
            const int th = Metrics().height();
            // A 60-wide cell with text 20 wide starts the text 20 in. The width floor of 1 keeps
            // an empty text's rectangle valid.
            const int x = c.Rect.left() + (c.Rect.width() - tw) / 2;
            const int y = c.Rect.top() + (CellHeight - th) / 2;
            p.drawText(QRect(x, y, std::max(tw, 1), th), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, c.Text);
        }
    }
    // The size runs from the origin to right() + 1, since QRect's right edge is inclusive: right
    // 179 gives 180 units, 180 × 254 / 96 = 476.25, so 476.
    const int w01 = int(std::lround((extent.right() + 1) * 254.0 / 96.0));
    const int h01 = int(std::lround((extent.bottom() + 1) * 254.0 / 96.0));
    Metafile.SetMetafile(picture, QSize(std::max(1, w01), std::max(1, h01)));
}

// Columns of texts laid out left to right: Texts[column][row].
std::vector<TTableCell> Grid(const std::vector<QStringList>& Texts, const std::vector<std::vector<QColor>>& Colours,
                             const std::vector<int>& Widths)
{
    // Each column's cells stack from y = 0 and columns abut at the running x. Widths needs one
    // entry per column, and Colours, when given, needs one colour per text.
    std::vector<TTableCell> cells;
    int x = 0;
    for (size_t c = 0; c < Texts.size(); ++c) {
        for (int r = 0; r < Texts[c].size(); ++r)
            cells.push_back({QRect(x, r * CellHeight, Widths[c], CellHeight), Texts[c][r],
                             Colours.empty() ? QColor(Qt::black) : Colours[c][size_t(r)]});
        x += Widths[c];
    }
    return cells;
}

int WidestPlus10(const QStringList& Texts)
{
    int w = 0;
    for (const QString& t : Texts)
        w = std::max(w, TextWidth(t));
    return w + 10;
}

uint8_t WarpSlotOfEnd(int End)
{
    const int n = std::max(1, Entries(WarpSequenceLength));
    (void)n;
    return WarpSequence[size_t(End % MaxTableEntries)];
}

uint32_t YarnColour(data::TYarnTable& Table, const std::array<std::array<uint32_t, 32>, data::YarnColorwayCount>& Colours,
                    int32_t Colourway, int32_t Slot)
{
    if (Colourway < 0 || Colourway >= data::YarnColorwayCount || Slot < 0 || Slot >= 32)
        return 0;
    // The stored colour, top byte masked off, is used when the colourway has no row or
    // PrinterProfile is null. Otherwise the slot's average Lab goes through the profile and is
    // packed red-low like the stored colours.
    const uint32_t fallback = Colours[size_t(Colourway)][size_t(Slot)] & 0xFFFFFFu;
    data::TYarnTable::TRow* row = Table.Existing(Colourway);
    if (!row || !data::PrinterProfile)
        return fallback;
    const std::array<uint8_t, 3>& lab = (*row)[size_t(Slot)].AverageLab;
    uint8_t r = 0, g = 0, b = 0;
    data::PrinterProfile->LabBytesToRGB(lab[0], lab[1], lab[2], r, g, b);
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
}

TDM& Module()
{
    // When DM is null, a static module built on first use stands in, so callers always get a
    // reference.
    static TDM local;
    return DM ? *DM : local;
}

} // namespace

// ---- rulers --------------------------------------------------------------------------

std::vector<QLine> RulerTicksHorizontalLines(int Width, int Height, bool Mirrored, int Count)
{
    std::vector<QLine> lines;
    if (Count <= 0 || Width <= 0 || Height <= 0)
        return lines;
    // Tick d sits at d × Width / Count, rounded half to even. Every tenth tick is long, every
    // fifth between them medium, the rest short. Width 100, Count 20, Height 30: tick 10 at x = 50
    // runs from 0 to 27, tick 5 to 20, tick 1 to 10.
    for (int d = 0; d < Count; ++d) {
        const int e = d % 10;
        const int x = RoundEven(d * (double(Width) / Count));
        // Mirrored ticks grow up from the bottom row with the same lengths: for Height 30 the long
        // tick runs from 29 to 2.
        if (Mirrored) {
            const int to = e == 0 ? Height / 10 - 1 : e == 5 ? Height - 2 * Height / 3 - 1 : Height - Height / 3 - 1;
            lines.emplace_back(x, Height - 1, x, to);
        } else {
            const int to = e == 0 ? Height - Height / 10 : e == 5 ? 2 * Height / 3 : Height / 3;
            lines.emplace_back(x, 0, x, to);
        }
    }
    return lines;
}

std::vector<QLine> RulerTicksVerticalLines(int Width, int Height, bool Flipped, int Count)
{
    std::vector<QLine> lines;
    if (Count <= 0 || Width <= 0 || Height <= 0)
        return lines;
    for (int d = 0; d < Count; ++d) {
        const int e = d % 10;
        // Tick 0 is on the bottom row and ticks climb upward; unflipped ticks grow left from the
        // right column, flipped ones grow right from column 0.
        const int y = Height - RoundEven(d * (double(Height) / Count)) - 1;
        if (Flipped) {
            const int to = e == 0 ? Width - Width / 10 : e == 5 ? 2 * Width / 3 : Width / 3;
            lines.emplace_back(0, y, to, y);
        } else {
            const int to = e == 0 ? Width / 10 - 1 : e == 5 ? Width - 2 * Width / 3 - 1 : Width - Width / 3 - 1;
            lines.emplace_back(Width - 1, y, to, y);
        }
    }
    return lines;
}

static void LinesToMetafile(const std::vector<QLine>& Lines, int Width, int Height, frx::TfrxPicture& Metafile)
{
    Metafile.Clear();
    if (Width <= 0 || Height <= 0)
        return;
    QPicture picture;
    {
        // Recorded in 0.1 mm, as the engine draws its vector pictures.
        QPainter p(&picture);
        p.scale(254.0 / 96, 254.0 / 96);
        // Width 0 makes a cosmetic pen, one device pixel wide whatever the 254/96 scale.
        p.setPen(QPen(Qt::black, 0));
        for (const QLine& l : Lines)
            p.drawLine(l);
    }
    Metafile.SetMetafile(picture, QSize(std::max(1, int(std::lround(Width * 254.0 / 96))),
                                        std::max(1, int(std::lround(Height * 254.0 / 96)))));
}

void RulerTicksHorizontal(frx::TfrxPicture& Metafile, int Width, int Height, bool Mirrored, int Count)
{
    LinesToMetafile(RulerTicksHorizontalLines(Width, Height, Mirrored, Count), Width, Height, Metafile);
}

void RulerTicksVertical(frx::TfrxPicture& Metafile, int Width, int Height, bool Flipped, int Count)
{
    LinesToMetafile(RulerTicksVerticalLines(Width, Height, Flipped, Count), Width, Height, Metafile);
}

// ---- numeric peg plan ------------------------------------------------------------------

void PegPlanTextLines(QStringList& Lines, int Kind, int LineCount)
{
    Lines.clear();
    if (LineCount < 1)
        return;
    for (int i = 0; i < LineCount; ++i)
        Lines << QString();
    const int picksRepeat = Entries(PicksInRepeat);
    const int weftLength = Entries(WeftSequenceLength);
    // Kind 0 lists the picks in the repeat, 1 the weft sequence, any other the longer of the two.
    const int picks = Kind == 0 ? picksRepeat : Kind == 1 ? weftLength : std::max(picksRepeat, weftLength);
    const int shafts = std::max(0, ShaftCount);
    for (int i = 0; i < picks; ++i) {
        // An empty weft sequence counts as slot 255 and prints "NW"; other slots print 1-based.
        // Pick 0 never shows the S flag.
        const uint8_t weft = weftLength > 0 ? WeftSequence[size_t(i % weftLength)] : 255;
        const uint8_t flag = PickTableLength > 0 ? PickFlags[size_t(i % Entries(PickTableLength))] : 0;
        QString text = weft == 255 ? QStringLiteral("NW ") : QString::number(int(weft) + 1) + QLatin1Char(' ');
        text += i == 0 ? QStringLiteral("   ") : flag == 1 ? QStringLiteral(" S ") : QStringLiteral("   ");
        const std::vector<uint8_t>* row =
            picksRepeat > 0 && size_t(i % picksRepeat) < LiftPlan.size() ? &LiftPlan[size_t(i % picksRepeat)] : nullptr;
        // Shafts marked in the pick's lift plan row print as blanks and the others as two-digit
        // numbers, so unmarked shaft 3 gives "03"; with no row, every shaft is numbered.
        for (int j = 1; j <= shafts; ++j) {
            const bool set = row && size_t(j - 1) < row->size() && (*row)[size_t(j - 1)] != 0;
            text += QLatin1Char(' ');
            text += set ? QStringLiteral("  ") : QStringLiteral("%1").arg(j, 2, 10, QLatin1Char('0'));
        }
        text += QStringLiteral("  |");
        Lines[LineCount - (i % LineCount) - 1] += QStringLiteral("    ") + text;
    }
}

// ---- weave draft -------------------------------------------------------------------------

namespace {

struct TDraftMetrics {
    int K = 0, Y0 = 0, E = 0, P = 0, G = 0;
};

TDraftMetrics DraftMetrics(int Zoom)
{
    TDraftMetrics m;
    // K is the cell side, 20 at zoom 100 and 0 below zoom 5. Y0 is both the threading band's
    // height and the lift plan's width, or 0 for jacquard. G is the total height: 8 shafts and P
    // 16 at zoom 100 give K 20, Y0 180, G = 20 × 21 + 180 = 600.
    m.K = std::max(0, Zoom) * 20 / 100;
    m.Y0 = (IsJacquard ? 0 : std::max(0, ShaftCount) + 1) * m.K;
    m.E = std::min(std::max(Entries(ThreadingRepeat), Entries(DentingRepeat)), Entries(TotalEnds));
    m.P = std::min(std::max(Entries(PicksInRepeat), Entries(PickTableLength)),
                   std::max({Entries(PicksInRepeat), Entries(WeftSequenceLength), 1000}));
    m.G = m.K * (m.P + 5) + m.Y0;
    return m;
}

// Covered cells take the weft colour. For jacquard, coverage comes from the pick's weave matrix
// row; otherwise from the lift plan entry of the shaft the end is threaded on. Indexes outside the
// tables, or a negative shaft, mean not covered.
bool Covered(int Pick, int End)
{
    const int picks = Entries(PicksInRepeat);
    if (picks <= 0)
        return false;
    const size_t row = size_t(Pick % picks);
    if (IsJacquard) {
        const int ends = Entries(ThreadingRepeat);
        return ends > 0 && row < WeaveMatrix.size() && size_t(End % ends) < WeaveMatrix[row].size() &&
               WeaveMatrix[row][size_t(End % ends)] != 0;
    }
    const int32_t shaft = Threading[size_t(End % MaxTableEntries)];
    return shaft >= 0 && row < LiftPlan.size() && size_t(shaft) < LiftPlan[row].size() && LiftPlan[row][size_t(shaft)] != 0;
}

QColor WeftColourOfPick(int Pick)
{
    const uint8_t slot = WeftSequence[size_t(Pick % MaxTableEntries)];
    if (slot == 255)
        return Qt::white;
    return FromColourValue(WeftYarnColour(CurrentWeftColourway, slot));
}

QColor WarpColourOfEnd(int End) { return FromColourValue(WarpYarnColour(CurrentWarpColourway, WarpSlotOfEnd(End))); }

QColor CellColour(int Pick, int End, bool InColour)
{
    // In monochrome, covered cells are white and the rest black.
    if (Covered(Pick, End))
        return InColour ? WeftColourOfPick(Pick) : QColor(Qt::white);
    return InColour ? WarpColourOfEnd(End) : QColor(Qt::black);
}

} // namespace

QSize WeaveDraftSize(int Zoom, bool WeaveOnly)
{
    const TDraftMetrics m = DraftMetrics(Zoom);
    // The full draft adds Y0 plus five cells of bands left of the ends and below the threading.
    // With K 20, Y0 180 and E 24 the width is 180 + 29 × 20 = 760.
    if (WeaveOnly)
        return QSize(std::max(m.E, Entries(ThreadingRepeat)) * m.K, Entries(PicksInRepeat) * m.K);
    return QSize(m.Y0 + (m.E + 5) * m.K, m.G);
}

void DrawWeaveDraft(QPainter& Canvas, int Zoom, bool InColour, bool WeaveOnly)
{
    const TDraftMetrics m = DraftMetrics(Zoom);
    const int K = m.K;
    if (K <= 0)
        return;
    Canvas.save();
    Canvas.setPen(Qt::NoPen);
    if (WeaveOnly) {
        const int ends = Entries(ThreadingRepeat), picks = Entries(PicksInRepeat);
        for (int p = 0; p < picks; ++p)
            for (int e = 0; e < ends; ++e) {
                // Picks are drawn bottom-up with pick 0 in the lowest row; with FirstEndRight the
                // ends run right to left.
                const int x = (data::FirstEndRight ? m.E - 1 - e : e) * K;
                const int y = picks * K - p * K - K;
                Canvas.fillRect(x, y, K, K, CellColour(p, e, InColour));
            }
        Canvas.restore();
        return;
    }
    const int shafts = IsJacquard ? 0 : std::max(0, ShaftCount);
    for (int e = 0; e < m.E; ++e) {
        // Ends start five columns past Y0, right of the lift plan and weft bands; with
        // FirstEndRight the order reverses and starts at column 4.
        const int c = data::FirstEndRight ? m.E - 1 - e + 4 : e + 5;
        const int x = m.Y0 + c * K;
        const int32_t shaft = Threading[size_t(e)];
        for (int s = 0; s < shafts; ++s) {
            const int row = data::FirstShaftTop ? s : shafts - s - 1;
            const QColor colour = shaft == s ? (e < ThreadingRepeat ? QColor(Qt::blue) : QColor(Qt::black)) : QColor(Qt::white);
            Canvas.fillRect(x, row * K, K, K, colour);
        }
        // Below the threading, the two cells from Y0 hold the warp colour, a red dot marks yarn
        // slots on a nonzero beam, the cell at Y0 + 3K holds the dent marker, and the weave fills
        // upward from G.
        Canvas.fillRect(x, m.Y0, K, 2 * K, WarpColourOfEnd(e));
        const uint8_t slot = WarpSlotOfEnd(e);
        if (slot < data::WarpYarnBeams.size() && data::WarpYarnBeams[slot] != 0) {
            Canvas.setBrush(Qt::red);
            Canvas.drawEllipse(QRect(x, m.Y0, K, K));
            Canvas.setBrush(Qt::NoBrush);
        }
        const bool marker = DentMarkers[size_t(e)] != 0;
        Canvas.fillRect(x, m.Y0 + 3 * K, K, K,
                        e < DentingRepeat ? (marker ? LightBlue : Navy) : (marker ? Silver : Gray));
        for (int p = 0; p < m.P; ++p)
            Canvas.fillRect(x, m.G - p * K - K, K, K, CellColour(p, e, InColour));
    }
    const int picks = Entries(PicksInRepeat);
    // Left of the ends, each pick shows its lift plan row (white where marked), then its weft
    // colour over two cells at Y0 and its flag at Y0 + 3K.
    for (int p = 0; p < m.P; ++p) {
        const int y = m.G - p * K - K;
        const size_t row = picks > 0 ? size_t(p % picks) : 0;
        for (int k = 0; k < shafts; ++k) {
            const int col = data::FirstShaftRight ? shafts - k - 1 : k;
            const bool set = picks > 0 && row < LiftPlan.size() && size_t(k) < LiftPlan[row].size() && LiftPlan[row][size_t(k)];
            Canvas.fillRect(col * K, y, K, K, set ? QColor(Qt::white) : QColor(Qt::black));
        }
        Canvas.fillRect(m.Y0, y, 2 * K, K, WeftColourOfPick(p));
        const bool flag = PickFlags[size_t(p)] == 1;
        Canvas.fillRect(m.Y0 + 3 * K, y, K, K,
                        p < PickTableLength ? (flag ? Navy : QColor(Qt::white)) : (flag ? Gray : Silver));
    }
    Canvas.restore();
}

// ---- colour and weave ---------------------------------------------------------------------

bool ColorAndWeavePicture(QImage& Bitmap, int Width, int Darken, int Height, std::string* Error)
{
    // Bitmap is reset first, so every false return leaves it null. A nonpositive size returns
    // false with Error cleared, which MakeColorAndWeaveThumbnail shows no message for.
    Bitmap = QImage();
    if (Width <= 0 || Height <= 0) {
        if (Error)
            Error->clear();
        return false;
    }
    if (int64_t(Width) * Height > MaxColorAndWeavePixels) {
        if (Error)
            *Error = QString::fromStdString(resources::MessageText("ReportObjects", "PICTURE_TOO_LARGE"))
                         .arg(Width)
                         .arg(Height)
                         .arg(qlonglong(MaxColorAndWeavePixels))
                         .toStdString();
        return false;
    }
    // The colours of the current colourways, red in the low byte.
    std::array<uint32_t, 32> warp{}, weft{};
    const int warpCw = std::clamp(CurrentWarpColourway, 0, data::YarnColorwayCount - 1);
    const int weftCw = std::clamp(CurrentWeftColourway, 0, data::YarnColorwayCount - 1);
    for (int i = 0; i < 32; ++i) {
        warp[size_t(i)] = data::WarpYarnColors[size_t(warpCw)][size_t(i)];
        weft[size_t(i)] = data::WeftYarnColors[size_t(weftCw)][size_t(i)];
    }
    // Darken is subtracted from each warp channel only, floored at 0: 0x204080 darkened by 80
    // becomes red 48, green 0, blue 0.
    Darken = std::clamp(Darken, 0, 255);
    // Jacquard sets the shared ShaftCount to 0; otherwise the module's BuildWeaveMatrix runs
    // before WeaveMatrix is read below.
    if (IsJacquard)
        ShaftCount = 0;
    else
        Module().BuildWeaveMatrix();
    auto qrgbOf = [](uint32_t c, int less) {
        const int r = std::max(0, int(c & 255) - less), g = std::max(0, int((c >> 8) & 255) - less),
                  b = std::max(0, int((c >> 16) & 255) - less);
        return qRgb(r, g, b);
    };
    std::array<QRgb, 33> warpRgb{}, weftRgb{};
    for (int i = 0; i < 32; ++i) {
        warpRgb[size_t(i)] = qrgbOf(warp[size_t(i)], Darken);
        weftRgb[size_t(i)] = qrgbOf(weft[size_t(i)], 0);
    }
    // Entry 32 is black, and slots from 32 up, 255 included, reach it through min(slot, 32).
    warpRgb[32] = weftRgb[32] = qRgb(0, 0, 0);
    QImage image(Width, Height, QImage::Format_RGB32);
    // A null image at a checked size means allocation failed; it gets the same message without its
    // numbers.
    if (image.isNull()) {
        if (Error)
            *Error = resources::MessageText("ReportObjects", "PICTURE_TOO_LARGE");
        return false;
    }
    const int picks = Entries(PicksInRepeat);
    const int ends = Entries(ThreadingRepeat);
    const bool weave = picks > 0 && ends > 0;
    // Unless the selvedges are independent, the warp sequence is read LeftSelvedgeEnds ends
    // further on.
    const int offset = data::SelvedgesIndependent ? 0 : std::clamp(LeftSelvedgeEnds, 0, MaxTableEntries);
    const int warpLength = Entries(WarpSequenceLength);
    const int weftLength = Entries(WeftSequenceLength);
    // Warp colours depend only on the end, so they are computed once and reused for every pick.
    std::vector<QRgb> endColour(static_cast<size_t>(Width));
    for (int end = 0; end < Width; ++end) {
        int index = end + offset;
        // Past the tables the sequence repeats, as the tables themselves do.
        if (index >= MaxTableEntries)
            index = warpLength > 0 ? index % warpLength : index % MaxTableEntries;
        const uint8_t slot = WarpSequence[size_t(index)];
        endColour[size_t(end)] = warpRgb[std::min<size_t>(slot, 32)];
    }
    for (int pick = 0; pick < Height; ++pick) {
        // Pick 0 lands on the bottom scan line. A pick with weft slot 255, or with no weave, gets
        // no matrix row, so all its ends show warp colour.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(Height - 1 - pick));
        int pickIndex = pick;
        if (pickIndex >= MaxTableEntries)
            pickIndex = weftLength > 0 ? pickIndex % weftLength : pickIndex % MaxTableEntries;
        const uint8_t weftSlot = WeftSequence[size_t(pickIndex)];
        const std::vector<uint8_t>* row =
            weave && weftSlot != 255 && size_t(pick % picks) < WeaveMatrix.size() ? &WeaveMatrix[size_t(pick % picks)] : nullptr;
        const QRgb weftColour = weftRgb[std::min<size_t>(weftSlot, 32)];
        for (int end = 0; end < Width; ++end) {
            const bool covered = row && size_t(end % ends) < row->size() && (*row)[size_t(end % ends)] != 0;
            // The weave repeats every ends columns counted from end 0, without the selvedge
            // offset; FirstEndRight mirrors the row.
            const int column = data::FirstEndRight ? Width - 1 - end : end;
            line[column] = covered ? weftColour : endColour[size_t(end)];
        }
    }
    Bitmap = image;
    return true;
}

std::unique_ptr<imaging::TDibImage> ColorAndWeavePreview()
{
    // Rebuilds the thumbnail on every call and returns a copy the caller owns, or null when any
    // step fails.
    if (!MakeColorAndWeaveThumbnail() || !ColorWeaveThumbnail)
        return nullptr;
    auto copy = std::make_unique<imaging::TDibImage>();
    copy->Assign(ColorWeaveThumbnail.get());
    return copy;
}

// ---- beams ---------------------------------------------------------------------------------

int BeamCount()
{
    // The highest beam used by the module's warp colour slots, plus one, so the result is at least
    // 1: beams 0, 2, 1 give 3.
    const int slotCount = std::clamp(Module().WarpColorCount(), 0, int(data::WarpYarnBeams.size()));
    int highest = 0;
    for (int i = 0; i < slotCount; ++i)
        highest = std::max<int>(highest, data::WarpYarnBeams[size_t(i)]);
    return highest + 1;
}

static int CountBeamEnds(int Beam, int Ends)
{
    int n = 0;
    for (int e = 0; e < Ends; ++e) {
        const uint8_t slot = WarpSequence[size_t(e)];
        // Only warp slots inside the beam table can count toward Beam.
        n += slot < data::WarpYarnBeams.size() && data::WarpYarnBeams[slot] == Beam;
    }
    return n;
}

int CountWidthBeamEnds(int Beam) { return CountBeamEnds(Beam, Entries(TotalEnds)); }
int CountRepeatBeamEnds(int Beam) { return CountBeamEnds(Beam, Entries(WarpSequenceLength)); }

// ---- tables --------------------------------------------------------------------------------

std::vector<TTableCell> BeamTableCells(bool Portrait)
{
    const QStringList headers = {Datas("IDS_1350"), Datas("IDS_1351"), Datas("IDS_1352"), Datas("IDS_1353"),
                                 Datas("IDS_1354"), Datas("IDS_1355"), Datas("IDS_1356")};
    const int beams = BeamCount();
    // fields[f] is one column: its header first, then one value per beam.
    std::vector<QStringList> fields(7);
    for (int f = 0; f < 7; ++f)
        fields[size_t(f)] << headers[f];
    for (int b = 0; b < beams; ++b) {
        // Weaving-in, loss and waste read entry min(b, 15), so beams past the sixteenth repeat
        // entry 15. Lengths round to two decimals, 3.14159 giving 3.14, and are 0 without a
        // BeamLengths entry.
        const size_t i = size_t(std::min(b, 15));
        const long double length = size_t(b) < data::BeamLengths.size() ? data::BeamLengths[size_t(b)] : 0;
        fields[0] << QString::number(b + 1);
        fields[1] << QString::number(CountWidthBeamEnds(b));
        fields[2] << QString::number(CountRepeatBeamEnds(b));
        fields[3] << GeneralNumber(data::BeamWeavingIn[i]);
        fields[4] << GeneralNumber(data::BeamLoss[i]);
        fields[5] << GeneralNumber(data::BeamWaste[i]);
        fields[6] << GeneralNumber(std::round(length * 100) / 100);
    }
    if (Portrait) {
        // Portrait sizes each column by its header alone.
        std::vector<int> widths;
        for (int f = 0; f < 7; ++f)
            widths.push_back(TextWidth(headers[f]) + 10);
        return Grid(fields, {}, widths);
    }
    // Landscape: the fields as rows, the header column first.
    std::vector<QStringList> columns(size_t(beams) + 1);
    for (int f = 0; f < 7; ++f)
        for (size_t c = 0; c < columns.size(); ++c)
            columns[c] << fields[size_t(f)][int(c)];
    std::vector<int> widths;
    for (const QStringList& c : columns)
        widths.push_back(WidestPlus10(c));
    return Grid(columns, {}, widths);
}

void BeamTableMetafile(bool Portrait, frx::TfrxPicture& Metafile) { CellsToMetafile(BeamTableCells(Portrait), Metafile); }

std::vector<TTableCell> HeddlesTableCells()
{
    Module().CountHeddlesPerShaft();
    std::vector<TTableCell> cells;
    const int shafts = std::clamp(ShaftCount, 0, MaxHeddleShafts);
    for (int s = 0; s < shafts; ++s) {
        // One row per shaft, up to MaxHeddleShafts: a 60-wide red label and a 120-wide black
        // count, read after CountHeddlesPerShaft has run.
        cells.push_back({QRect(0, s * CellHeight, 60, CellHeight), QStringLiteral("Cadres %1").arg(s + 1), Qt::red});
        cells.push_back({QRect(60, s * CellHeight, 120, CellHeight),
                         QStringLiteral("%1 fils").arg(HeddlesPerShaft[size_t(s)]), Qt::black});
    }
    return cells;
}

void HeddlesTableMetafile(frx::TfrxPicture& Metafile) { CellsToMetafile(HeddlesTableCells(), Metafile); }

std::vector<TTableCell> ColorwayTableCells(bool Warp)
{
    const int colourways = std::clamp(ColourwayCount, 0, data::FabricColourways);
    const int yarns = std::clamp(Warp ? WarpYarnCount : WeftYarnCount, 0, 32);
    std::vector<QStringList> columns;
    std::vector<std::vector<QColor>> colours;
    // The first column holds the header in red and the colourway names in blue; each yarn column
    // starts with the thread label plus A, B and so on.
    QStringList names{Datas("IDS_1364")};
    std::vector<QColor> nameColours{Qt::red};
    for (int cw = 0; cw < colourways; ++cw) {
        names << QString::fromStdString(data::ColourwayNames[size_t(cw)]);
        nameColours.push_back(Qt::blue);
    }
    columns.push_back(names);
    colours.push_back(nameColours);
    const QString thread = Datas("IDS_317");
    for (int y = 0; y < yarns; ++y) {
        QStringList column{thread + QChar(QLatin1Char(char('A' + y)))};
        std::vector<QColor> c{Qt::blue};
        // Lists each colourway's yarn file name without its folder, bounded also by
        // YarnColorwayCount; each colour vector grows with its column, so Grid finds one colour
        // per row.
        for (int cw = 0; cw < colourways && cw < data::YarnColorwayCount; ++cw) {
            const std::string& file = (Warp ? data::WarpYarnFiles : data::WeftYarnFiles)[size_t(cw)][size_t(y)];
            column << QFileInfo(QString::fromStdString(file)).fileName();
            c.push_back(Qt::black);
        }
        columns.push_back(column);
        colours.push_back(c);
    }
    std::vector<int> widths;
    for (const QStringList& c : columns)
        widths.push_back(WidestPlus10(c));
    return Grid(columns, colours, widths);
}

void ColorwayTableMetafile(bool Portrait, bool Warp, frx::TfrxPicture& Metafile)
{
    // Only the landscape layout exists: a portrait table stays empty.
    if (Portrait) {
        Metafile.Clear();
        return;
    }
    CellsToMetafile(ColorwayTableCells(Warp), Metafile);
}

} // namespace reports

// ---- the data module's members ---------------------------------------------------------------

uint32_t reports::WarpYarnColour(int32_t Colourway, int32_t Slot)
{
    return reports::YarnColour(data::WarpYarns, data::WarpYarnColors, Colourway, Slot);
}

uint32_t reports::WeftYarnColour(int32_t Colourway, int32_t Slot)
{
    return reports::YarnColour(data::WeftYarns, data::WeftYarnColors, Colourway, Slot);
}

bool reports::MakeColorAndWeaveThumbnail()
{
    // The picture is square, its side CountDents of the longer repeat and at least 1, with no
    // darkening; only a nonempty error is shown.
    const int n = ClampedEndRepeat();
    const int m = ClampedPickRepeat();
    const int side = std::max(1, CountDents(std::max(n, m)));
    QImage picture;
    std::string error;
    if (!reports::ColorAndWeavePicture(picture, side, 0, side, &error)) {
        if (!error.empty())
            data::ShowMsg(error);
        return false;
    }
    imaging::TDibImage full;
    if (!full.CopyFromBitmap(picture))
        return false;
    auto thumb = std::make_unique<imaging::TDibImage>();
    // A 123 × 123 DIB receives the scaled picture; the shared thumbnail is replaced only after
    // every step succeeds.
    if (!imaging::NewDib32(thumb.get(), 123, 123))
        return false;
    imaging::DrawDibWithGdiPlus(&full, thumb.get(), true);
    reports::ColorWeaveThumbnail = std::move(thumb);
    return true;
}
