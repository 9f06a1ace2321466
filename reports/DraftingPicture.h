#pragma once
// The drafting of the current dobby fabric drawn end after end: a band of
// cells per row of ends with the warp colour, the shafts (the end's shaft in
// its beam colour), the selvedge ends' symbols, the empty dents and the reed,
// under an optional legend of the beam colours.

#include <QSize>

namespace reports {

class TfrxRentrageView;

// The full drafting picture of the view (Zoom, Reverse, OnlyRepeat,
// ShowYarnColor, LastThreads, PrintSelvedges, NeedleLoom, PrintBeamLegend,
// SelvedgesStyle, AutoSize, MissDentColor) into its Picture. Size is the
// object's size in tenths of a millimetre (replaced with AutoSize). The warp
// tables are put back afterwards, also when drawing fails. Nothing for a
// jacquard fabric.
void DraftingPicture(TfrxRentrageView& View, QSize Size);

} // namespace reports
