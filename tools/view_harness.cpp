// A small window for trying the zoomable view by hand (not part of the
// program): vexo-view-harness [picture.bmp] [gradient style 0-5].
// Ctrl+click or Ctrl+wheel zooms in, Alt zooms out, Shift+drag zooms to a
// rectangle as a pan, the right button opens the view's menu, "m" switches
// image moving, "t" plays a transition to a second picture, Ctrl+Shift+C and
// Ctrl+Shift+V copy and paste the picture, a dropped BMP file is shown. Three layers sit
// on the view with the layer toolbar: a grid below the picture, a sketch that
// takes clicks while active, and marks with toolbar commands; above them a
// marker layer with its drawing commands and properties window, and a
// selection (region layer) traced on pixel edges with marching ants.

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

#include <cmath>
#include <memory>

#include "imageview/ZBasLayer.h"
#include "imageview/ZImage.h"
#include "imageview/ZImageBox.h"
#include "imageview/ZLayerSupport.h"
#include "imageview/ZMarkerLayer.h"
#include "imageview/ZRegionLayer.h"
#include "platform/Dialogs.h"
#include "resources/Resources.h"

using namespace imageview;

namespace {

// The image window with two pictures: "m" switches image moving, "t" plays
// a transition to the other picture.
class TWindow : public TZImageBox {
public:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_M)
            GetImage()->SetMoveImage(!GetImage()->MoveImage());
        else if (e->key() == Qt::Key_T && second) {
            std::swap(first, second);
            SetImageBitmap(first.get());
        } else
            TZImageBox::keyPressEvent(e);
    }
    std::unique_ptr<TZDataBitMap> first, second;
};

std::unique_ptr<TZDataBitMap> Pattern(int w, int h, int seed)
{
    auto p = std::make_unique<TZDataBitMap>();
    p->CreateData(w, h, 1, 3, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t r = uint32_t((x * 255) / w), g = uint32_t((y * 255) / h);
            const uint32_t b = ((x / 16 + y / 16 + seed) & 1) ? 220 : 60;
            reinterpret_cast<uint32_t*>(p->Rows()[size_t(y)])[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    StartViewLibrary();
    TWindow w;
    w.resize(900, 600);
    if (argc > 1 && std::string(argv[1]) != "-") {
        w.first = std::make_unique<TZDataBitMap>();
        w.first->LoadFromFile(argv[1], imaging::mmMemory);
    } else {
        w.first = Pattern(640, 400, 0);
    }
    w.second = Pattern(500, 500, 1);
    if (argc > 2) {
        w.Background()->SetEndColor(0xC08040);
        w.Background()->SetStyle(TGradientStyle(std::atoi(argv[2]) % 6));
    }
    w.GetImage()->Transition()->Effect = trLSlide;
    w.GetImage()->Transition()->Speed = tsFast;
    w.GetImage()->SetGridScale(16);
    w.SetImageBitmap(w.first.get());
    // The layers.
    TZGraphLayer grid(&w), sketch(&w), marks(&w);
    grid.Caption = "Grid";
    grid.SetZOrder(-1);
    grid.OnPaint = [](QObject*, IZCanvasSupport* c) {
        c->GetCanvas()->Pen.Color = 0x00FFFF;
        for (int x = 0; x <= 640; x += 80)
            c->Line(x, 0, x, 400);
    };
    sketch.Caption = "Sketch";
    std::vector<TDoublePoint> points;
    sketch.OnPaint = [&points](QObject*, IZCanvasSupport* c) {
        c->GetCanvas()->Pen.Color = 0x0000FF;
        c->GetCanvas()->Pen.Width = 3;
        for (const TDoublePoint& p : points)
            c->Circle(false, p.X, p.Y, 6);
        c->GetCanvas()->Pen.Width = 1;
    };
    sketch.OnMouseDown = [&points, &sketch](QObject*, TMouseButton, TShiftState, double X, double Y) {
        points.push_back({X, Y});
        sketch.InvalidateHosts();
    };
    marks.Caption = "Marks";
    marks.OnUpdateCommand = [&marks](QObject*) {
        marks.DefineCommand("", "Pen|LAYER", [](QObject*) {}, 1, false, true, true, true, nullptr, 0, 3, 0, 0);
        marks.DefineCommand("", "Eye|VISIBLE", [](QObject*) {}, 1, false, false, true, true, nullptr, 0, 3, 0, 0);
    };
    const char* glyphs[] = {"LAYER", "ACTIVE", "VISIBLE"};
    int g = 0;
    for (TZGraphLayer* l : {&grid, &sketch, &marks}) {
        std::string_view bytes;
        QImage glyph;
        if (resources::FindResource("BITMAP", glyphs[g++], bytes))
            glyph.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()));
        l->SetGlyph(&glyph);
        l->SetParent(&w);
    }
    grid.SetVisible(true);
    TZMarkerLayer markers(&w);
    markers.Caption = "Markers";
    markers.SetParent(&w);
    TZRegionLayer selection(&w);
    selection.Caption = "Selection";
    selection.SetParent(&w);
    TZMarkerObject* ring = selection.Objects()->Add();
    ring->OType = otPolygon;
    for (int i = 0; i < 12; ++i) {
        const double a = 2 * 3.14159265358979 * i / 12, r = i % 2 ? 70 : 110;
        ring->AddNode(-1, 480 + r * std::cos(a) + 0.3, 260 + r * std::sin(a) + 0.3);
    }
    ring->SetSmooth(4);
    selection.SetPixelOutline(true);
    selection.SetVisible(true);
    markers.SetVisible(true);
    markers.SetActive(true);
    points.push_back({200, 150});
    // Pictures pasted or dropped on the window replace the shown one.
    std::unique_ptr<TZDataBitMap> pasted;
    w.SetOnImagePaste([&](QObject*, const TMappingModeArray& Modes, const TFileNameArray& Names, bool&) {
        auto b = std::make_unique<TZDataBitMap>();
        try {
            if (Modes[0] == imaging::mmDisk)
                b->LoadFromFile(Names[0], imaging::mmMemory);
            else
                b->MapExisting(Modes[0], Names[0], true);
        } catch (const std::exception& e) {
            platform::ShowMessage(e.what());
            return;
        }
        w.SetImageBitmap(b.get());
        pasted = std::move(b);
    });
    w.show();
    return app.exec();
}
