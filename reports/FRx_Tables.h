#pragma once
// The pictures and texts that the report run draws into the woven-article
// objects from the fabric model: ruler scales, the numeric peg plan, the weave
// draft, the colour-and-weave picture and three tables (warp beams, heddles
// per shaft, yarns per colourway) as the engine's vector pictures.
//
// Tables: rows 20 units high, every column as wide as its widest text in the
// engine's default font plus 10, texts centred in their cells.

#include "reports/engine/frxClass.h"

#include <QImage>
#include <QLine>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QPainter;

namespace imaging {
class TDibImage;
}

namespace reports {

// ---- rulers ------------------------------------------------------------------------
// The tick lines of a ruler of Count ticks on Width × Height: every tenth long,
// every fifth (not tenth) middle, the others short; horizontal from the top
// (from the bottom when Mirrored), vertical from the right (from the left when
// Flipped), the first tick at the left or the bottom.
std::vector<QLine> RulerTicksHorizontalLines(int Width, int Height, bool Mirrored, int Count);
std::vector<QLine> RulerTicksVerticalLines(int Width, int Height, bool Flipped, int Count);
// The ticks in black as a vector picture of Width × Height units.
void RulerTicksHorizontal(frx::TfrxPicture& Metafile, int Width, int Height, bool Mirrored, int Count);
void RulerTicksVertical(frx::TfrxPicture& Metafile, int Width, int Height, bool Flipped, int Count);

// ---- numeric peg plan ---------------------------------------------------------------
// LineCount lines of the numeric peg plan (Kind 0: the picks of the weave
// repeat, 1: of the weft sequence, 2: the larger), the picks from the bottom
// line up, a further column every LineCount picks. No lines for LineCount < 1.
void PegPlanTextLines(QStringList& Lines, int Kind, int LineCount);

// ---- weave draft --------------------------------------------------------------------
// The size of the draft DrawWeaveDraft draws.
QSize WeaveDraftSize(int Zoom, bool WeaveOnly);
// Threading, warp colours and beams, denting, weave, lifting plan, weft
// colours and pick flags in cells of Zoom × 20 / 100 units (only the weave
// repeat with WeaveOnly), mirrored after the "Display" settings.
void DrawWeaveDraft(QPainter& Canvas, int Zoom, bool InColour, bool WeaveOnly);

// ---- colour and weave -----------------------------------------------------------------
// The most pixels a colour-and-weave picture may have.
inline constexpr int64_t MaxColorAndWeavePixels = int64_t(1) << 26;
// One pixel per end and pick, the first pick at the bottom: the weft colour
// where the weft covers the end, else the end's warp colour less Darken on each
// channel. Without a weave or pick repeat only warp colours. False with Error
// (a message of the active language) for a picture over the pixel cap or
// without pixels; Bitmap is then null.
bool ColorAndWeavePicture(QImage& Bitmap, int Width, int Darken, int Height, std::string* Error = nullptr);
// The last thumbnail of MakeColorAndWeaveThumbnail (123 × 123, 32 bits).
extern std::unique_ptr<imaging::TDibImage> ColorWeaveThumbnail;
// The yarn-file writer's stand-in preview when the fabric render fails: a
// copy of a fresh thumbnail, or nullptr.
std::unique_ptr<imaging::TDibImage> ColorAndWeavePreview();

// The data module's colour-and-weave thumbnail: the picture of the fabric
// kept as a 123 × 123 copy in ColorWeaveThumbnail (false, after a message,
// when it cannot be made).
bool MakeColorAndWeaveThumbnail();
// A yarn's Lab colour through the printer profile as R + 256 G + 65536 B.
uint32_t WarpYarnColour(int32_t Colourway, int32_t Slot);
uint32_t WeftYarnColour(int32_t Colourway, int32_t Slot);

// ---- beams ---------------------------------------------------------------------------
int BeamCount();
int CountWidthBeamEnds(int Beam);
int CountRepeatBeamEnds(int Beam);

// ---- tables --------------------------------------------------------------------------
// Beams: a header row and a row per beam (Portrait), or a row per field and a
// column per beam.
void BeamTableMetafile(bool Portrait, frx::TfrxPicture& Metafile);
// "Cadres n" and "<count> fils" for every shaft.
void HeddlesTableMetafile(frx::TfrxPicture& Metafile);
// A column per warp (or weft) yarn, a row per colourway; with Portrait the
// picture stays empty.
void ColorwayTableMetafile(bool Portrait, bool Warp, frx::TfrxPicture& Metafile);

// The texts of a table as drawn, row by row (for tests and the exports).
struct TTableCell {
    QRect Rect;
    QString Text;
    QColor Colour;
};
std::vector<TTableCell> BeamTableCells(bool Portrait);
std::vector<TTableCell> HeddlesTableCells();
std::vector<TTableCell> ColorwayTableCells(bool Warp);

} // namespace reports
