/*
 * Describes the Drafting view to the report engine and draws its compressed drafting picture.
 * ClassInfo lists the view's flat properties. For each of the ten custom shaft symbols, it adds a
 * Style and a Text property under dotted names, read and written through lambdas.
 * CodedDraftingPicture builds the end codes and the reference text of the current fabric. It lays
 * the references out in bands of columns, each holding a colour row, shaft rows and a dent row. It
 * then draws brackets with repeat counts under the columns and stores the result as the view's
 * metafile picture.
 */
#include "reports/FRx_Rentrage.h"

#include "data/FabricModel.h"
#include "data/Settings.h"
#include "reports/FRx_Tables.h"
#include "reports/PegPlanCodes.h"
#include "reports/PegPlanDrawing.h"
#include "reports/WarpBeams.h"

#include <QPainter>
#include <QPicture>

#include <algorithm>
#include <unordered_map>

namespace reports {

const QStringList& TfrxShapeStyleNames()
{
    // Same order as TfrxShapeStyle; the custom-shape properties rely on a name's index being its
    // enum value.
    static const QStringList n = {QStringLiteral("ssCircle"), QStringLiteral("ssCross"), QStringLiteral("ssRectangle")};
    return n;
}

frx::TfrxClassInfo TfrxRentrageView::ClassInfo()
{
    using T = TfrxRentrageView;
    std::vector<frx::TfrxPropInfo> p = {
        CadPictureProp<T>(QStringLiteral("Picture"), &T::Picture),
        frx::frxIntProp<T>(QStringLiteral("NBColumn"), &T::NBColumn, 3, 0, 1000),
        frx::frxIntProp<T>(QStringLiteral("Zoom"), &T::Zoom, 10, 0, 10000),
        frx::frxBoolProp<T>(QStringLiteral("Reverse"), &T::Reverse, false),
        frx::frxBoolProp<T>(QStringLiteral("OnlyRepeat"), &T::OnlyRepeat, true),
        frx::frxBoolProp<T>(QStringLiteral("ShowRepeat"), &T::ShowRepeat, true),
        frx::frxBoolProp<T>(QStringLiteral("ShowYarnColor"), &T::ShowYarnColor, true),
        frx::frxBoolProp<T>(QStringLiteral("LastThreads"), &T::LastThreads, false),
        frx::frxBoolProp<T>(QStringLiteral("PrintSelvedges"), &T::PrintSelvedges, false),
        frx::frxBoolProp<T>(QStringLiteral("NeedleLoom"), &T::NeedleLoom, false),
        frx::frxBoolProp<T>(QStringLiteral("PrintBeamLegend"), &T::PrintBeamLegend, false),
        frx::frxEnumProp<T>(QStringLiteral("SelvedgesStyle"), &T::SelvedgesStyle, ssCircle, TfrxShapeStyleNames()),
        frx::frxBoolProp<T>(QStringLiteral("AutoSize"), &T::AutoSize, false),
        CadCenterProp(),
        CadKeepAspectRatioProp(),
        CadStretchedProp(),
        // White from the constructor, but the stored default is red (255):
        // a new object always writes its colour.
        frx::frxColorProp<T>(QStringLiteral("MissDentColor"), &T::MissDentColor, QColor(255, 0, 0)),
        frx::frxBoolProp<T>(QStringLiteral("NewStyle"), &T::NewStyle, false),
        frx::frxStringProp<T>(QStringLiteral("SelvedgesText"), &T::SelvedgesText, {}, 4096),
    };
    // Items are numbered 1 to ItemCount to match TCustomDraftingShape::Item, which subtracts one:
    // Item1 is Items[0].
    for (int i = 1; i <= TCustomDraftingShape::ItemCount; ++i) {
        const QString item = QStringLiteral("CustomDraftingShape.Item%1").arg(i);
        p.push_back(CadProp(
            item + QStringLiteral(".Style"), frx::TfrxPropType::Enum, QStringLiteral("ssRectangle"),
            [i](const frx::TfrxComponent& c) {
                // QStringList::value gives an empty string for an index out of range, so a style
                // outside the names is written empty.
                return TfrxShapeStyleNames().value(int(dynamic_cast<const T&>(c).CustomDraftingShape.Item(i).Style));
            },
            [i](frx::TfrxComponent& c, const QString& s) {
                // The name is trimmed and looked up; an unknown name gives -1 and is refused,
                // leaving the style unchanged.
                const int v = int(TfrxShapeStyleNames().indexOf(s.trimmed()));
                if (v < 0)
                    return false;
                dynamic_cast<T&>(c).CustomDraftingShape.Item(i).Style = TfrxShapeStyle(v);
                return true;
            },
            TfrxShapeStyleNames()));
        p.push_back(CadProp(
            item + QStringLiteral(".Text"), frx::TfrxPropType::String, {},
            [i](const frx::TfrxComponent& c) { return dynamic_cast<const T&>(c).CustomDraftingShape.Item(i).Text; },
            [i](frx::TfrxComponent& c, const QString& s) {
                // A text over 256 characters is refused rather than cut.
                if (s.size() > 256)
                    return false;
                dynamic_cast<T&>(c).CustomDraftingShape.Item(i).Text = s;
                return true;
            }));
    }
    return CadClassInfo<T>(QStringLiteral("TfrxView"), QStringLiteral("Drafting"), QStringLiteral("FRX_RentrageVIEW"),
                           std::move(p));
}

} // namespace reports

// ---- the compressed drafting ---------------------------------------------------------------


namespace reports {

void CodedDraftingPicture(TfrxRentrageView& View, QSize Size)
{
    // A jacquard fabric leaves the picture as it was.
    if (IsJacquard)
        return;
    // Reverse counts only when LastThreads is off.
    const TDraftingTables tables(View.Reverse && !View.LastThreads);
    const int32_t ends = DraftingEndCount(View.NeedleLoom, View.OnlyRepeat, View.PrintSelvedges, View.LastThreads);
    std::string text;
    std::vector<TEndCode> codes;
    DraftingCodeText(ends, View.ShowYarnColor, View.LastThreads, View.PrintSelvedges, text, &codes);
    std::unordered_map<int32_t, size_t> codeAt;
    // Maps each code's first end to its index; emplace keeps the earlier code if two share the
    // same First.
    for (size_t k = 0; k < codes.size(); ++k)
        codeAt.emplace(codes[k].First, k);
    const TCodeTextItems items = ReadCodeText(text);

    const int zoom = PictureZoom(View.Zoom);
    // The cell side is twice the picture zoom; e.g. a picture zoom of 10 gives 20-unit cells.
    const int c = 2 * zoom;
    const int shafts = PegPlanShafts();
    // A band holds one row per shaft plus 11 more, plus one for the yarn colour; e.g. 8 shafts
    // with colour give 20 cells, so Hb = 20c.
    const int bandCells = shafts + 11 + (View.ShowYarnColor ? 1 : 0);
    const int Hb = bandCells * c;
    if (View.AutoSize) {
        int32_t height = 1, columns = 1;
        // With AutoSize, a grid is fitted for at least one reference, and its size replaces the
        // given Size.
        FitDraftingGrid(height, columns, std::max<int32_t>(int32_t(items.References.size()), 1), View.Height,
                        View.Width, bandCells);
        Size = PictureSize(int64_t(columns) * c, int64_t(height) * c);
    }
    // Kept at least 1 × 1, so an empty or zero-sized object still gets a picture.
    Size = Size.expandedTo(QSize(1, 1));
    // G columns per band, at least one; e.g. a width of 250 with c = 20 gives 12.
    const int G = std::max(Size.width() / c, 1);
    // With the colour row (row 1), the shaft rows start at row 3; without it, at row 1.
    const int r0 = View.ShowYarnColor ? 3 : 1;
    const bool fromRight = View.LastThreads;
    // Item n sits in column n mod G, counted from the left, or from the right with LastThreads;
    // e.g. G = 12 and n = 14 give column 2, so x = 2c, or x = 9c from the right.
    auto columnX = [&](int n) { return fromRight ? c * (G - n % G - 1) : c * (n % G); };
    // Item n lies in band n / G, and each band is Hb high.
    auto bandTop = [&](int n) { return (n / G) * Hb; };

    QPicture picture;
    {
        QPainter p(&picture);
        ClearPicture(p, Size);
        p.setBackgroundMode(Qt::TransparentMode);
        const QFont font = PegPlanFont(QFont(QStringLiteral("Arial")), zoom * 12 / 10);
        p.setFont(font);

        // Only the items counted here are drawn; brackets that reach past them are skipped below.
        const int drawable = DrawableItems(int(items.References.size()), G, Hb);
        for (int n = 0; n < drawable; ++n) {
            const auto found = codeAt.find(items.References[size_t(n)]);
            if (found == codeAt.end())
                continue; // an empty dent: a column left blank
            const TEndCode& code = codes[found->second];
            const int x = columnX(n), y0 = bandTop(n);
            auto cell = [&](int Row) { return QRect(x, y0 + Row * c, c, c); };
            if (View.ShowYarnColor)
                FilledCell(p, cell(1), ColourOfValue(WarpYarnColour(CurrentWarpColourway, code.Yarn)));
            for (int s = 0; s < shafts; ++s) {
                // With FirstShaftTop, shaft 0 is on the top shaft row; otherwise it is on the
                // bottom row of the shaft block.
                const int row = data::FirstShaftTop ? r0 + s : r0 + shafts - s - 1;
                // The end's own shaft takes its beam's colour; the other shaft cells are silver on
                // selvedge ends and white otherwise.
                const QColor fill = s == code.Shaft ? BeamColour(WarpYarnBeam(code.Yarn))
                                                    : (code.Selvedge ? DentSilver : QColor(Qt::white));
                FilledCell(p, cell(row), fill);
            }
            // The dent row sits one below the last shaft row, leaving row r0 + shafts blank:
            // silver for marker 1, navy otherwise.
            FilledCell(p, cell(r0 + shafts + 1), code.DentMarker == 1 ? DentSilver : DentNavy);
        }

        // The brackets under the columns.
        const QFontMetrics fm(font);
        // Brackets hang from the bottom of the dent row, which lies at row r0 + shafts + 2 of each
        // band.
        const int dentBottom = (r0 + shafts + 2) * c;
        for (const TCodeGroup& g : items.Groups) {
            // A group that ends past the drawn items is skipped whole.
            if (g.Last >= drawable)
                continue;
            // Outer repeats (depth 0) are red and drop 3 cells; nested ones are blue and drop 1
            // cell.
            p.setPen(g.Depth == 0 ? QColor(Qt::red) : QColor(Qt::blue));
            p.setBrush(Qt::NoBrush);
            const int drop = g.Depth == 0 ? 3 * c : c;
            const QString count = QString::number(g.Count) + QStringLiteral(" x");
            const int tw = fm.horizontalAdvance(count);
            // Leading and trailing edges 1 unit inside the columns, or with
            // columns from the right 1 unit outside them.
            // (never outside the picture).
            auto inside = [&](int x) { return std::clamp(x, 0, G * c - 1); };
            const int lead = inside(fromRight ? columnX(g.First) + c + 1 : columnX(g.First) + 1);
            const int trail = inside(fromRight ? columnX(g.Last) - 1 : columnX(g.Last) + c - 1);
            const int firstBand = g.First / G, lastBand = g.Last / G;
            const int yd1 = bandTop(g.First) + dentBottom, yb1 = yd1 + drop;
            const int yd2 = bandTop(g.Last) + dentBottom, yb2 = yd2 + drop;
            // Within one band: a U-shape, with the count centred under it.
            if (firstBand == lastBand) {
                p.drawLine(lead, yd1, lead, yb1);
                p.drawLine(lead, yb1, trail, yb1);
                p.drawLine(trail, yb1, trail, yd1);
                p.drawText(QRect(std::min(lead, trail) + (std::abs(trail - lead) - tw) / 2, yb1 + 2, tw + 2, fm.height()),
                           Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, count);
                continue;
            }
            // Across bands, the first band's line runs to the far edge, each middle band gets a
            // full-width line, and the last band's line starts at the near edge; with LastThreads,
            // the edges swap.
            const int farEdge = fromRight ? 0 : G * c, nearEdge = fromRight ? G * c : 0;
            p.drawLine(lead, yd1, lead, yb1);
            p.drawLine(lead, yb1, farEdge, yb1);
            for (int b = firstBand + 1; b < lastBand; ++b) {
                // Each middle band's line sits at the bracket's drop depth within that band.
                const int y = b * Hb + dentBottom + drop;
                p.drawLine(nearEdge, y, farEdge, y);
            }
            p.drawLine(nearEdge, yb2, trail, yb2);
            p.drawLine(trail, yb2, trail, yd2);
            // The count is drawn in the first band only: one text width after the leading edge, or
            // two widths before it when columns run from the right.
            const int tx = fromRight ? lead - 2 * tw : lead + tw;
            p.drawText(QRect(tx, yb1 + 2, tw + 2, fm.height()),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, count);
        }
    }
    // The QPainter was destroyed at the closing brace above, so painting has ended before the
    // picture is stored with Size.
    View.Picture.SetMetafile(picture, Size);
}

} // namespace reports
