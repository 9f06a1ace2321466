/*
 * Turns mouse events on the drawing layer into picture changes for the checked tool, and supplies
 * the colouring steps. MouseDown records limit rows, picks the pipette colour and runs fills, and
 * for strokes and fills it opens an undo bracket through SaveUndoState. MouseMove paints brush
 * discs or cleans core columns only while that bracket is open. MouseUp closes the bracket with
 * SaveRedoState. Repaints are reported through InvalidateImageRect and RepaintOverlays, not drawn
 * here.
 */
#include "yarn/FancyToolEngine.h"

#include "data/YarnModel.h"
#include "data/YarnTables.h"
#include "imaging/ZDataBitmap.h"

#include <algorithm>
#include <cmath>

namespace yarn {

// Non-finite input gives -1, which lies outside any picture. Other values are clamped to ±1e9
// before the cast so the int32 conversion cannot overflow. Truncation goes toward zero: 3.9 gives
// 3 and -0.7 gives 0.
int32_t TruncCoordinate(double V)
{
    if (!std::isfinite(V))
        return -1;
    return int32_t(std::clamp(std::trunc(V), -1e9, 1e9));
}

// The cache is keyed only on Lab[1], Lab[2] and Profile. Lab[0] is passed to the painting calls
// separately, so changing the lightness does not rebuild the ramp.
const TLightnessRamp& TFancyToolEngine::Ramp()
{
    if (!FRampValid || FRampA != Lab[1] || FRampB != Lab[2] || FRampProfile != Profile) {
        FRamp.Build(Lab[1], Lab[2], Profile);
        FRampA = Lab[1];
        FRampB = Lab[2];
        FRampProfile = Profile;
        FRampValid = true;
    }
    return FRamp;
}

// The rectangle is inclusive: a 100 x 50 picture gives (0, 0, 99, 49), reported as changed pixels.
void TFancyToolEngine::InvalidateWhole(const imaging::TZBitmap* Picture)
{
    if (Picture && Picture->HasImage())
        Invalidate(imaging::Rect(0, 0, Picture->Width() - 1, Picture->Height() - 1), true);
}

// The before-state is saved first, then the flag is set so that a later release or press saves the
// matching after-state.
void TFancyToolEngine::OpenUndo()
{
    if (SaveUndoState)
        SaveUndoState();
    FUndoOpen = true;
}

void TFancyToolEngine::MouseDown(const TFancyToolPictures& P, platform::TMouseButton, platform::TShiftState,
                                 double XD, double YD)
{
    const int32_t X = TruncCoordinate(XD), Y = TruncCoordinate(YD);
    if (Tool == TFancyTool::LimitUp)
        CoreLimitUp = Y;
    else if (Tool == TFancyTool::LimitDown)
        CoreLimitDown = Y;
    // A press that is not released (the release went to another window)
    // leaves its bracket open: close it before a new one opens, so that the
    // ring keeps its pairs.
    const bool opens = IsCoreCleaning() || IsBrush() ||
                       ((Tool == TFancyTool::Fill || Tool == TFancyTool::ShadowedFill) &&
                        InsidePicture(P.WorkPicture, X, Y));
    // Saving the redo state of the stale bracket before the new undo state keeps the undo and redo
    // saves paired one to one.
    if (opens && FUndoOpen) {
        if (SaveRedoState)
            SaveRedoState();
        FUndoOpen = false;
    }
    // The first move cleans from the press column onward.
    if (IsCoreCleaning()) {
        LastCleanColumn = X;
        OpenUndo();
    }
    if (IsBrush())
        OpenUndo();
    // Reads what the view shows, falling back to the work picture when nothing else is shown.
    if (Tool == TFancyTool::Pipette) {
        const imaging::TZBitmap* shown = P.ShownPicture ? P.ShownPicture : P.WorkPicture;
        if (InsidePicture(shown, X, Y))
            PinceauColor = PixelWindowsColor(*shown, X, Y);
    }
    Overlays();
    // Tolerance is truncated (20.7 gives 20). A repaint is requested only when BackgroundFill
    // reports changed pixels.
    if (Tool == TFancyTool::Fill && InsidePicture(P.WorkPicture, X, Y)) {
        OpenUndo();
        if (BackgroundFill(*P.WorkPicture, X, Y, TruncCoordinate(Tolerance), FondColor) > 0)
            InvalidateWhole(P.WorkPicture);
    }
    if (Tool == TFancyTool::ShadowedFill && InsidePicture(P.WorkPicture, X, Y)) {
        OpenUndo();
        const int32_t t = TruncCoordinate(Tolerance);
        int64_t n = 0;
        // Without a fill reference image, n stays 0: the bracket is still open, but nothing is
        // painted.
        if (KeepShadow) {
            if (IsToolPicture(P.FillReference))
                n = ShadedFill(*P.WorkPicture, *P.FillReference, X, Y, t, Lab[0], Ramp(), P.FillBaseGrey,
                               LightnessOffset);
        } else
            n = FlatFill(*P.WorkPicture, X, Y, t, LabToWindowsColor(Lab, Profile));
        if (n > 0)
            InvalidateWhole(P.WorkPicture);
    }
}

void TFancyToolEngine::MouseMove(const TFancyToolPictures& P, platform::TShiftState Shift, double XD, double YD)
{
    const int32_t X = TruncCoordinate(XD), Y = TruncCoordinate(YD);
    imaging::TZBitmap* work = P.WorkPicture;
    const bool left = (Shift & platform::ssLeft) != 0;
    const int32_t h = work && work->HasImage() ? work->Height() : 0;
    if (IsLimitTool()) {
        CursorRow = Y;
        if (Y >= 0 && Y < h)
            Overlays();
    }
    // Strokes paint only inside the bracket their press opened: a drag that
    // entered the layer with the button already down changes nothing.
    if (IsCoreCleaning() && left && FUndoOpen && Y >= 0 && Y < h && X != LastCleanColumn) {
        imaging::TRect changed;
        if (CleanCoreColumns(*work, LastCleanColumn, X, Y, Tool == TFancyTool::CleanUp, FondColor, &changed))
            Invalidate(changed, true);
        LastCleanColumn = X;
    }
    // The outline rectangle follows the cursor even with no button held. Its area is flagged as
    // changed pixels only when a disc was painted.
    if (IsBrush()) {
        const int32_t r = BrushRadius(BrushSize);
        const imaging::TRect old = BrushRectangle;
        BrushRectangle = BrushRect(X, Y, r);
        const bool paints = left && FUndoOpen && work;
        if (paints) {
            if (Tool == TFancyTool::Crayon) {
                if (KeepShadowsChecked && KeepShadowsEnabled(P.ShadeReference))
                    PaintShadedDisc(*work, *P.ShadeReference, X, Y, r, Lab[0], Ramp(), P.BaseGrey, LightnessOffset);
                else
                    PaintBrushDisc(*work, X, Y, r, PinceauColor, 255);
            } else
                PaintBrushDisc(*work, X, Y, r, FondColor, 0);
        }
        // The brush outline moved: repaint where it was and where it is.
        Invalidate(old, false);
        Invalidate(BrushRectangle, paints);
    }
}

void TFancyToolEngine::MouseUp(const TFancyToolPictures&, platform::TMouseButton, platform::TShiftState, double,
                               double)
{
    // Resetting to -1 means the next press sets its own start column.
    if (IsCoreCleaning())
        LastCleanColumn = -1;
    // Only a press that recorded a before-state is closed: a limit click, a
    // pipette click or a fill outside the picture leaves the undo ring alone.
    if (FUndoOpen) {
        FUndoOpen = false;
        if (SaveRedoState)
            SaveRedoState();
    }
}

// ---- the colouring steps ------------------------------------------------------------

bool PrepareFillReference(imaging::TZDataBitMap* Work, std::unique_ptr<imaging::TZDataBitMap>& FillReference,
                          int32_t& FillBaseGrey)
{
    // An existing FillReference is reused. The copy is greyed in place, and the result reports
    // whether it holds an image.
    if (!IsToolPicture(Work))
        return false;
    if (!FillReference)
        FillReference = std::make_unique<imaging::TZDataBitMap>();
    data::CopyZBitmap(*Work, *FillReference);
    FillBaseGrey = MakeGreySkeleton(*FillReference);
    return IsToolPicture(FillReference.get());
}

bool BeginColouring(imaging::TZDataBitMap* Work, imaging::TZDataBitMap& Shade, int32_t& BaseGrey)
{
    if (!IsToolPicture(Work))
        return false;
    // A non-zero BaseGrey with a Shade image means colouring has already begun, so the existing
    // skeleton is kept instead of greying Work again.
    if (BaseGrey != 0 && IsToolPicture(&Shade))
        return true;
    data::CopyZBitmap(*Work, Shade);
    BaseGrey = MakeGreySkeleton(Shade);
    // Work becomes the grey copy, so the yarn shows grey until it is recoloured.
    data::CopyZBitmap(Shade, *Work);
    return IsToolPicture(Work);
}

void RecolourYarn(imaging::TZBitmap& Work, const imaging::TZBitmap& Shade, const TLabBytes& Lab, int32_t BaseGrey,
                  int32_t Offset, const colour::TCMProfile* Profile)
{
    // The ramp is built afresh on each call, independent of the engine's cached ramp.
    TLightnessRamp ramp;
    ramp.Build(Lab[1], Lab[2], Profile);
    RecolourFromSkeleton(Work, Shade, Lab[0], ramp, BaseGrey, Offset);
}

} // namespace yarn
