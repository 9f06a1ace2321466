#pragma once
// TCanvas: drawing with the classic screen rules on a 32-bit QImage.
//
// Coordinates are whole pixels. Lines leave out their end pixel; Rectangle,
// Ellipse and RoundRect cover their left and top edges but not their right and
// bottom ones; Polygon fills by alternation. Thin lines and rectangles are
// drawn pixel by pixel (exact, and cheap whatever the coordinates: only the
// part inside the image is walked); thick pens, curves and text go through a
// QPainter without antialiasing. The pen draws in copy, XOR or NOT mode.
//
// Colours are TColor values $00BBGGRR; a value with high byte $FF is a system
// colour, taken from the application palette.

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class QFont;

namespace platform {

using TColor = int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
// System colours.
constexpr TColor clBtnFace = TColor(0xFF00000F);
constexpr TColor clWindow = TColor(0xFF000005);
constexpr TColor clWindowText = TColor(0xFF000008);
constexpr TColor clHighlight = TColor(0xFF00000D);

// $00BBGGRR to an opaque 0xAARRGGBB (system colours through the palette).
uint32_t ColorToRGB(TColor Color);
// 0xAARRGGBB to $00BBGGRR.
TColor RGBToColor(uint32_t Rgb);

enum TPenStyle : uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode : uint8_t { pmCopy, pmXor, pmNot };
enum TBrushStyle : uint8_t { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross,
                             bsDiagCross };
enum TFillStyle : uint8_t { fsSurface, fsBorder };

struct TPen {
    TColor Color = clBlack;
    int32_t Width = 1;
    TPenStyle Style = psSolid;
    TPenMode Mode = pmCopy;
};

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};

struct TFont {
    std::string Name; // empty: the application's font
    int32_t Size = 8; // points
    TColor Color = clBlack;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
};

struct TCanvasPoint {
    int32_t X = 0;
    int32_t Y = 0;
    friend bool operator==(const TCanvasPoint&, const TCanvasPoint&) = default;
};

// Left, Top, Right, Bottom; Right and Bottom exclusive.
struct TCanvasRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
};

// Called for every point of a line walk; Data passes through.
using TLineDDAProc = std::function<void(int32_t X, int32_t Y, intptr_t Data)>;

// Walks the points of the line from (X1, Y1) to (X2, Y2), end excluded, as the
// thin-line drawing sets them; only the points inside Clip (when given) are
// visited, and the walk costs nothing outside it. Always true.
bool LineDDA(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, const TLineDDAProc& Proc, intptr_t Data,
             const TCanvasRect* Clip = nullptr);

class TCanvas {
public:
    // Draws on Image (not owned; 32 bits per pixel). The image must stay
    // alive and keep its pixels where they are while the canvas lives.
    explicit TCanvas(QImage* Image);
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    QImage* Image() const { return FImage; }
    int32_t Width() const;
    int32_t Height() const;
    // Ends the painter that curves and text use (another painter may then
    // begin on the image); it begins again when needed.
    void Release();

    TPen Pen;
    TBrush Brush;
    TFont Font;
    TCanvasPoint PenPos;

    void MoveTo(int32_t X, int32_t Y);
    void LineTo(int32_t X, int32_t Y);
    void Polyline(const std::vector<TCanvasPoint>& Points);
    void PolyBezier(const std::vector<TCanvasPoint>& Points);
    void Polygon(const std::vector<TCanvasPoint>& Points);
    void Rectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
    void FillRect(const TCanvasRect& R);
    void FrameRect(const TCanvasRect& R);
    void Ellipse(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
    void RoundRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3);
    // Counter-clockwise from the ray towards (X3, Y3) to the ray towards
    // (X4, Y4), on the ellipse of the box (X1, Y1)-(X2, Y2).
    void Arc(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4, int32_t Y4);
    void Chord(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4, int32_t Y4);
    void Pie(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4, int32_t Y4);
    // fsSurface: fills the area of colour Color around (X, Y); fsBorder: the
    // area bounded by Color. With the brush colour.
    void FloodFill(int32_t X, int32_t Y, TColor Color, TFillStyle FillStyle);
    void TextOut(int32_t X, int32_t Y, const std::string& Text);
    TCanvasPoint TextExtent(const std::string& Text);
    int32_t TextWidth(const std::string& Text) { return TextExtent(Text).X; }
    int32_t TextHeight(const std::string& Text) { return TextExtent(Text).Y; }
    // -1 outside the image.
    TColor GetPixel(int32_t X, int32_t Y) const;
    void SetPixel(int32_t X, int32_t Y, TColor Color);
    void Draw(int32_t X, int32_t Y, const QImage& Graphic);
    void StretchDraw(const TCanvasRect& R, const QImage& Graphic);
    // Copies Source (a part of Graphic) into Dest, stretched when the sizes differ.
    void CopyRect(const TCanvasRect& Dest, const QImage& Graphic, const TCanvasRect& Source);

private:
    QPainter& Painter();
    void PreparePainter(bool WithPen, bool WithBrush);
    void PlotPixel(int32_t X, int32_t Y, uint32_t Rgb);
    void ThinLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, uint32_t Rgb, uint32_t& Phase);
    void FillSpan(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, uint32_t Rgb);
    bool ThinPen() const { return Pen.Width <= 1 && Pen.Style != psInsideFrame; }
    void ArcShape(int Kind, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4,
                  int32_t Y4);

    QImage* FImage;
    uint8_t* FBits = nullptr;
    int64_t FStride = 0;
    std::unique_ptr<QPainter> FPainter;
};

} // namespace platform
