/*
 * Provides the colour tile's shape names, an exact-colour flood fill and the tile object. SetShape
 * switches between a plain tile and the brush template and resets the fill point. SetColor then
 * paints the colour as a 10 × 10 tile or flood-fills a copy of the template from that point. The
 * registered Shape property goes through SetShape, so a value read from a report brings the same
 * side effects.
 */
#include "reports/FRx_Chart.h"

#include <vector>

namespace reports {

const QStringList& TfrxColorChartShapeNames()
{
    static const QStringList n = {QStringLiteral("csNone"), QStringLiteral("csBrush")};
    return n;
}

void FloodFill(QImage& Image, QPoint Seed, QRgb Colour)
{
    if (Image.isNull() || !Image.rect().contains(Seed))
        return;
    // The scan lines are read as QRgb below, which needs a 32-bit format; any other format is
    // converted, and the converted image replaces the caller's.
    if (Image.format() != QImage::Format_RGB32 && Image.format() != QImage::Format_ARGB32)
        Image = Image.convertToFormat(QImage::Format_ARGB32);
    const int w = Image.width(), h = Image.height();
    const QRgb target = Image.pixel(Seed);
    // Filling with the seed's own colour would leave every filled pixel still matching the target,
    // so the loop would never end.
    if (target == Colour)
        return;
    std::vector<QPoint> stack;
    stack.push_back(Seed);
    while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        auto* row = reinterpret_cast<QRgb*>(Image.scanLine(p.y()));
        // A point pushed earlier may already lie in a run that was filled since.
        if (row[p.x()] != target)
            continue;
        // The run of the row through p, then the runs above and below it.
        int left = p.x(), right = p.x();
        while (left > 0 && row[left - 1] == target)
            --left;
        while (right < w - 1 && row[right + 1] == target)
            ++right;
        for (int x = left; x <= right; ++x)
            row[x] = Colour;
        for (int dy : {-1, 1}) {
            const int y = p.y() + dy;
            if (y < 0 || y >= h)
                continue;
            const auto* other = reinterpret_cast<const QRgb*>(Image.constScanLine(y));
            bool inRun = false;
            // Pushes one seed per run of target pixels in the neighbouring row within left..right,
            // e.g. matches at 3 to 5 and at 8 push (3, y) and (8, y); each seed's run widens again
            // when it is popped.
            for (int x = left; x <= right; ++x) {
                const bool match = other[x] == target;
                if (match && !inRun)
                    stack.emplace_back(x, y);
                inRun = match;
            }
        }
    }
}

TfrxColorChartView::TfrxColorChartView() : Template(CadResourceBitmap(QStringLiteral("PINCEAU")))
{
    KeepAspectRatio = false;
    AutoSize = false;
    Stretched = true;
}

void TfrxColorChartView::SetShape(TfrxColorChartShape Value)
{
    Shape = Value;
    if (Shape == csNone) {
        KeepAspectRatio = false;
        Picture.Clear();
    } else {
        KeepAspectRatio = true;
        if (IsDesigning)
            Picture.SetBitmap(Template);
        FillPoint = QPoint(20, 20);
    }
}

void TfrxColorChartView::SetColor(int R, int G, int B)
{
    // Each component is masked to 0..255, so 300 becomes 44.
    const QRgb colour = qRgb(R & 255, G & 255, B & 255);
    if (Shape == csNone) {
        QImage tile(10, 10, QImage::Format_RGB32);
        tile.fill(colour);
        Picture.SetBitmap(tile);
        return;
    }
    // The fill works on a copy, so the template stays unfilled for the next colour.
    QImage copy = Template.convertToFormat(QImage::Format_RGB32);
    FloodFill(copy, FillPoint, colour);
    Picture.SetBitmap(copy);
}

frx::TfrxClassInfo TfrxColorChartView::ClassInfo()
{
    using T = TfrxColorChartView;
    frx::TfrxPropInfo shape = frx::frxEnumProp<T>(QStringLiteral("Shape"), &T::Shape, csNone, TfrxColorChartShapeNames());
    // Setting Shape from text goes through SetShape and its side effects; surrounding blanks are
    // ignored, and an unknown name is refused.
    shape.Set = [](frx::TfrxComponent& c, const QString& s) {
        const int v = int(TfrxColorChartShapeNames().indexOf(s.trimmed()));
        if (v < 0)
            return false;
        dynamic_cast<T&>(c).SetShape(TfrxColorChartShape(v));
        return true;
    };
    frx::TfrxClassInfo i = CadClassInfo<T>(QStringLiteral("TfrxPictureView"), QStringLiteral("Color Tile"),
                                           QStringLiteral("FRX_COLORCHARTVIEW"), {std::move(shape)});
    // Its description is the caption itself, in every language.
    return i;
}

} // namespace reports
