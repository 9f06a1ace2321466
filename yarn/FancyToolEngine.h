#pragma once
// The mouse side of the fancy-yarn wizard's tools: which tool is on, what a
// press, a move and a release on the drawing layer do to the picture, and the
// colouring steps. The window keeps one engine, hands it its pictures for each
// event and repaints what the engine reports; tests drive it without a window.

#include "yarn/FancyTools.h"

#include "platform/ClassicTypes.h"

#include <functional>
#include <memory>

namespace imaging {
class TZDataBitMap;
}

namespace yarn {

// The tools of one exclusive group (checking one unchecks the others).
enum class TFancyTool : uint8_t {
    None,
    LimitUp,      // "Specifier la limitation haute"
    LimitDown,    // "Specifier la limitation basse"
    CleanUp,      // "Nettoyer le haut de l'ame"
    CleanDown,    // "Nettoyer le bas de l'ame"
    Crayon,       // "Dessiner"
    Clean,        // "Nettoyer au pinceau"
    Pipette,      // "Pipette de selection de couleur"
    Fill,         // "Remplissage avec tolerance"
    ShadowedFill, // "Remplissage intelligent"
    Select,       // "Selectionner"
};

// The pictures the window lends for one event.
struct TFancyToolPictures {
    imaging::TZBitmap* WorkPicture = nullptr;
    const imaging::TZBitmap* ShadeReference = nullptr; // null or empty: no skeleton
    const imaging::TZBitmap* FillReference = nullptr;
    const imaging::TZBitmap* ShownPicture = nullptr;   // what the view shows (the pipette reads it)
    int32_t BaseGrey = 0;
    int32_t FillBaseGrey = 0;
};

class TFancyToolEngine {
public:
    // ---- the window's switches and editors ---------------------------------------
    TFancyTool Tool = TFancyTool::None;
    bool KeepShadow = true;             // "Garder l'ombrage": the shaded form of the fill
    bool KeepShadowsChecked = false;    // "Conserver l'ombrage du squelette"
    int32_t FondColor = 0xFFFFFF;       // background, $00BBGGRR
    int32_t PinceauColor = 0;           // brush, $00BBGGRR
    double Tolerance = 20;              // "Tolerance : "
    double BrushSize = 11;              // "Taille :"
    int32_t LightnessOffset = 0;        // "Luminosité :", -255 to 255
    TLabBytes Lab{128, 128, 128};       // the colouring colour (the picker's Lab)
    const colour::TCMProfile* Profile = nullptr; // the display profile; null: sRGB

    // ---- what the window is told -------------------------------------------------
    std::function<void()> SaveUndoState;
    std::function<void()> SaveRedoState;
    // The rectangle (inclusive) needs repainting: its pixels changed
    // (PixelsChanged) or only the overlays drawn over it moved.
    std::function<void(const imaging::TRect&, bool PixelsChanged)> InvalidateImageRect;
    // The overlays (limit lines, cursor row, brush outline) need painting.
    std::function<void()> RepaintOverlays;

    // ---- state -------------------------------------------------------------------
    int32_t CursorRow = -1;
    int32_t LastCleanColumn = -1;
    imaging::TRect BrushRectangle{0, 0, -1, -1};
    // Whether a press opened an undo bracket that the release closes.
    bool UndoOpen() const { return FUndoOpen; }

    // Checking a tool: one of the group, or none when the checked one is
    // clicked again.
    void ToggleTool(TFancyTool Which) { Tool = Tool == Which ? TFancyTool::None : Which; }
    bool IsLimitTool() const { return Tool == TFancyTool::LimitUp || Tool == TFancyTool::LimitDown; }
    bool IsCoreCleaning() const { return Tool == TFancyTool::CleanUp || Tool == TFancyTool::CleanDown; }
    bool IsBrush() const { return Tool == TFancyTool::Crayon || Tool == TFancyTool::Clean; }
    // Whether "Conserver l'ombrage du squelette" may be used: only while the
    // skeleton holds an image.
    static bool KeepShadowsEnabled(const imaging::TZBitmap* ShadeReference)
    {
        return ShadeReference && ShadeReference->HasImage();
    }

    // Mouse events of the drawing layer in image coordinates; Shift carries
    // the buttons held (ssLeft).
    void MouseDown(const TFancyToolPictures& P, platform::TMouseButton Button, platform::TShiftState Shift, double X,
                   double Y);
    void MouseMove(const TFancyToolPictures& P, platform::TShiftState Shift, double X, double Y);
    void MouseUp(const TFancyToolPictures& P, platform::TMouseButton Button, platform::TShiftState Shift, double X,
                 double Y);

    // The lightness ramp of the present colour through the present profile.
    const TLightnessRamp& Ramp();

private:
    void Invalidate(const imaging::TRect& R, bool PixelsChanged)
    {
        if (InvalidateImageRect)
            InvalidateImageRect(R, PixelsChanged);
    }
    void InvalidateWhole(const imaging::TZBitmap* Picture);
    void Overlays()
    {
        if (RepaintOverlays)
            RepaintOverlays();
    }
    void OpenUndo();

    bool FUndoOpen = false;
    TLightnessRamp FRamp;
    bool FRampValid = false;
    uint8_t FRampA = 0, FRampB = 0;
    const colour::TCMProfile* FRampProfile = nullptr;
};

// Truncation toward zero of an image coordinate, kept inside 32 bits.
int32_t TruncCoordinate(double V);

// ---- the colouring steps ------------------------------------------------------------
// Switching the shadowed fill on: FillReference (created when missing) := a
// grey copy of Work, FillBaseGrey := its mean grey. False without a picture.
bool PrepareFillReference(imaging::TZDataBitMap* Work, std::unique_ptr<imaging::TZDataBitMap>& FillReference,
                          int32_t& FillBaseGrey);
// "Coloriser : " step 1: when BaseGrey is 0, Shade := a grey copy of Work,
// BaseGrey := its mean grey and Work := a copy of Shade (the yarn turns grey).
// False when there is no picture to colour.
bool BeginColouring(imaging::TZDataBitMap* Work, imaging::TZDataBitMap& Shade, int32_t& BaseGrey);
// "Coloriser : " step 3: the whole yarn recoloured from Shade.
void RecolourYarn(imaging::TZBitmap& Work, const imaging::TZBitmap& Shade, const TLabBytes& Lab, int32_t BaseGrey,
                  int32_t Offset, const colour::TCMProfile* Profile);

} // namespace yarn
