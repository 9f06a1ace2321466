// The start-up registration of the woven-article report objects.

#include "reports/FRx_Armure.h"
#include "reports/FRx_Carton.h"
#include "reports/FRx_CartonTxt.h"
#include "reports/FRx_Chart.h"
#include "reports/FRx_Coloris.h"
#include "reports/FRx_Common.h"
#include "reports/FRx_DataGrid.h"
#include "reports/FRx_DensityRichText.h"
#include "reports/FRx_Entretien.h"
#include "reports/FRx_GeneralGrid.h"
#include "reports/FRx_LissesRichText.h"
#include "reports/FRx_PVCode.h"
#include "reports/FRx_Rentrage.h"
#include "reports/FRx_Ruler.h"
#include "reports/FRx_Sequence.h"
#include "reports/FRx_SequenceTxt.h"
#include "reports/FRx_Simul.h"
#include "reports/FRx_Simul2D.h"
#include "reports/FRx_Technique.h"

namespace reports {

namespace {

// Collects the class descriptions of all eighteen report objects; the name list in
// UnregisterCadObjects holds the same eighteen classes and must be kept in step with this one.
std::vector<frx::TfrxClassInfo> CadClasses()
{
    return {TfrxColorChartView::ClassInfo(),  Tfrx_PerformanceCodeView::ClassInfo(), TfrxEntretienView::ClassInfo(),
            TfrxDataGridView::ClassInfo(),    TfrxDensityTxtView::ClassInfo(),       TfrxHeddlesTxtView::ClassInfo(),
            TfrxSequenceTxtView::ClassInfo(), TfrxCartonTxtView::ClassInfo(),        TfrxRulerView::ClassInfo(),
            TfrxRentrageView::ClassInfo(),    TfrxArmureView::ClassInfo(),           TfrxCartonView::ClassInfo(),
            TfrxSimul2DView::ClassInfo(),     TfrxTechniqueView::ClassInfo(),        TfrxColorisView::ClassInfo(),
            TfrxSequenceView::ClassInfo(),    TfrxSimulView::ClassInfo(),            TfrxGeneralGridView::ClassInfo()};
}

} // namespace

// The category goes in before any class. CadClasses builds a fresh vector on each call, so moving
// its entries out takes nothing from later calls.
void RegisterCadObjects()
{
    frx::frxClasses::RegisterCategory(TfrxRulerView::CategoryInfo());
    for (frx::TfrxClassInfo& i : CadClasses())
        frx::frxClasses::Register(std::move(i));
}

// Removes the same eighteen classes by their static names and then the category, the reverse of
// the order in RegisterCadObjects.
void UnregisterCadObjects()
{
    // By name only: at exit nothing may be drawn any more.
    for (const QString& name :
         {TfrxColorChartView::StaticClassName(), Tfrx_PerformanceCodeView::StaticClassName(),
          TfrxEntretienView::StaticClassName(), TfrxDataGridView::StaticClassName(),
          TfrxDensityTxtView::StaticClassName(), TfrxHeddlesTxtView::StaticClassName(),
          TfrxSequenceTxtView::StaticClassName(), TfrxCartonTxtView::StaticClassName(),
          TfrxRulerView::StaticClassName(), TfrxRentrageView::StaticClassName(), TfrxArmureView::StaticClassName(),
          TfrxCartonView::StaticClassName(), TfrxSimul2DView::StaticClassName(), TfrxTechniqueView::StaticClassName(),
          TfrxColorisView::StaticClassName(), TfrxSequenceView::StaticClassName(), TfrxSimulView::StaticClassName(),
          TfrxGeneralGridView::StaticClassName()})
        frx::frxClasses::Unregister(name);
    // The category goes last, once none of its classes is registered.
    frx::frxClasses::UnregisterCategory(CadCategory);
}

} // namespace reports
