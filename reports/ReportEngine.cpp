/*
 * Builds and tears down the data module's report and designer through hooks the data side calls.
 * InstallReportEngine fills those hooks. The create hook makes both objects, wires in the weaving
 * functions, the care-symbol pictures and the preview buttons, and then hands raw pointers to DM.
 * The destroy hook takes those pointers back before freeing the objects. The unique pointers here
 * own both objects and DM only borrows them, so DestroyReport has to run while DM may still reach
 * them.
 */
#include "reports/ReportEngine.h"

#include "data/CareSymbols.h"
#include "data/DM.h"
#include "data/DataModule.h"
#include "data/LabChart.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "data/WeavingIndices.h"
#include "data/YarnFile.h"
#include "reports/DMExport.h"
#include "reports/DataModuleReport.h"
#include "reports/FRx_Common.h"
#include "reports/FRx_Tables.h"
#include "reports/MailDialog.h"
#include "reports/designer/frxDesigner.h"
#include "reports/engine/frxReport.h"
#include "reports/engine/frxRes.h"

#include <QPixmap>

#include <memory>

namespace reports {

namespace {

// Owned here; they are null before CreateReport and after DestroyReport, and DataModuleReport
// passes that null on.
std::unique_ptr<frx::TfrxReport> Report1;
std::unique_ptr<frx::TfrxDesigner> Designer1;

// Each call replaces any earlier report and designer, because the make_unique assignments free
// whatever was there.
void CreateReport()
{
    Report1 = std::make_unique<frx::TfrxReport>();
    Report1->Name = QStringLiteral("frxReport1");
    Report1->IniFile = QString::fromStdString(data::ReportSettingsFile);
    Report1->EngineOptions.TempDir = QString::fromStdString(data::TempFolder);
    for (const auto& f : data::WeavingFunctions)
        Report1->AddFunction(QString::fromLatin1(f.Declaration), QString::fromLatin1(data::WeavingFunctionsCategory),
                             QString::fromLatin1(f.Description));
    // Every user function the report script calls, including the weaving functions added above, is
    // answered by the data module's function, which fills Result.
    Report1->OnUserFunction = [](const QString& MethodName, const QVariantList& Params, QVariant& Result) {
        Result = data::frxReport1UserFunction(MethodName, Params);
    };
    InstallDataModuleReport(*Report1);
    // The care labels draw from the program's care-symbol image lists.
    const std::vector<data::TNamedPicture>* lists[] = {&data::WashingCollection(), &data::BleachingCollection(),
                                                       &data::IroningCollection(), &data::ProfCareCollection(),
                                                       &data::TumblerCollection()};
    // The count of five matches the five entries of lists, so slot k of CareSymbolLists always
    // comes from lists[k].
    for (size_t k = 0; k < 5; ++k) {
        // Cleared first, so a second CreateReport does not append the same pictures again.
        CareSymbolLists[k].clear();
        for (const data::TNamedPicture& p : *lists[k])
            CareSymbolLists[k].push_back(QPixmap::fromImage(data::CareCell(p.Picture)));
    }
    // The preview's export and e-mail buttons.
    InstallExportButtons(*Report1);
    InstallMailButton(*Report1);
    Designer1 = std::make_unique<frx::TfrxDesigner>();
    Designer1->OpenDir = QString::fromStdString(data::PrinterFolder);
    Designer1->SaveDir = Designer1->OpenDir;
    Designer1->OnInsertObject = [](frx::TfrxComponent* Object) {
        if (DM)
            DM->frxDesigner1InsertObject(Object);
    };
    // The pointers go to DM last, once both objects are fully set up; with no DM the objects still
    // exist and stay reachable through DataModuleReport.
    if (DM) {
        DM->frxReport1 = Report1.get();
        DM->frxDesigner1 = Designer1.get();
    }
}

void DestroyReport()
{
    // The report's simulation files are removed while the report still exists.
    DeleteReportSimulationFiles();
    // DM's pointers are cleared only when they still name these objects, so a report DM got
    // elsewhere is left alone and DM never keeps a dangling pointer after the resets below.
    if (DM && DM->frxReport1 == Report1.get())
        DM->frxReport1 = nullptr;
    if (DM && DM->frxDesigner1 == Designer1.get())
        DM->frxDesigner1 = nullptr;
    Designer1.reset();
    Report1.reset();
}

} // namespace

void InstallReportEngine()
{
    // The woven-article objects stay registered until the program ends.
    static const struct TCadObjects {
        TCadObjects() { RegisterCadObjects(); }
        ~TCadObjects() { UnregisterCadObjects(); }
    } cadObjects;
    yarn::RenderColorAndWeavePreview = ColorAndWeavePreview;
    data::ReportResourcesLoader = [](const std::string& FileName) {
        QString error;
        // A resource file that fails to load leaves the engine's current texts and shows the
        // loader's error text.
        if (!frx::frxResources::LoadFromFile(QString::fromStdString(FileName), &error))
            data::ShowMsg(error.toStdString());
    };
    data::ReportEngineHooks().Create = CreateReport;
    data::ReportEngineHooks().Destroy = DestroyReport;
}

frx::TfrxReport* DataModuleReport() { return Report1.get(); }

} // namespace reports
