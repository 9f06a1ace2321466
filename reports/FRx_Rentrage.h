#pragma once
// "Drafting": the threading and denting of the article, drawn by the report
// run into the picture, with the symbols of up to ten custom shafts.

#include "reports/FRx_Common.h"

#include <array>

namespace reports {

enum TfrxShapeStyle { ssCircle, ssCross, ssRectangle };
const QStringList& TfrxShapeStyleNames();

// The symbol of one custom shaft of the drafting.
class TCustomDraftingItem {
public:
    TfrxShapeStyle Style = ssRectangle;
    QString Text;
    void Assign(const TCustomDraftingItem& Source)
    {
        Style = Source.Style;
        Text = Source.Text;
    }
};

// Ten symbols, Item1 .. Item10.
class TCustomDraftingShape {
public:
    static constexpr int ItemCount = 10;
    std::array<TCustomDraftingItem, ItemCount> Items;
    TCustomDraftingItem& Item(int i) { return Items.at(size_t(i - 1)); }
    const TCustomDraftingItem& Item(int i) const { return Items.at(size_t(i - 1)); }
    void Assign(const TCustomDraftingShape& Source)
    {
        for (int i = 0; i < ItemCount; ++i)
            Items[size_t(i)].Assign(Source.Items[size_t(i)]);
    }
};

class TfrxRentrageView : public TfrxCadPictureView {
public:
    FRX_COMPONENT(TfrxRentrageView)
    int NBColumn = 3;
    int Zoom = 10;
    bool Reverse = false;
    bool OnlyRepeat = true;
    bool ShowRepeat = true;
    bool ShowYarnColor = true;
    bool LastThreads = false;
    bool PrintSelvedges = false;
    bool NeedleLoom = false;
    bool PrintBeamLegend = false;
    TfrxShapeStyle SelvedgesStyle = ssCircle;
    bool AutoSize = false;
    QColor MissDentColor = QColor(255, 255, 255);
    bool NewStyle = false;
    QString SelvedgesText;
    TCustomDraftingShape CustomDraftingShape;
    QString DesignCaption() const override { return QStringLiteral("Drafting"); }
    static frx::TfrxClassInfo ClassInfo();
};

// The compressed drafting of the current dobby fabric as the view's picture
// (NewStyle): each distinct end drawn once per reference item, in bands of
// columns, with the repeats as brackets with their counts under the columns,
// in cells of 2 × Zoom tenths of a millimetre. Size is the object's size in
// tenths of a millimetre (replaced with AutoSize). The warp tables are put
// back afterwards, also when drawing fails. Nothing for a jacquard fabric.
void CodedDraftingPicture(TfrxRentrageView& View, QSize Size);

} // namespace reports
