#include "reports/DataModuleReport.h"

#include "colour/CMProfile.h"
#include "data/DM.h"
#include "data/DataModule.h"
#include "data/EffectSettings.h"
#include "data/FabricModel.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "data/Tables.h"
#include "data/Utils.h"
#include "data/YarnTables.h"
#include "imaging/Dib.h"
#include "platform/Folders.h"
#include "platform/TempFiles.h"
#include "data/SequenceTexts.h"
#include "platform/IniFile.h"
#include "reports/DraftingPicture.h"
#include "reports/FRx_Armure.h"
#include "reports/FRx_Carton.h"
#include "reports/FRx_CartonTxt.h"
#include "reports/FRx_Coloris.h"
#include "reports/FRx_DataGrid.h"
#include "reports/FRx_DensityRichText.h"
#include "reports/FRx_Entretien.h"
#include "reports/FRx_Footer.h"
#include "reports/FRx_GeneralGrid.h"
#include "reports/FRx_LissesRichText.h"
#include "reports/FRx_PVCode.h"
#include "reports/FRx_Rentrage.h"
#include "reports/FRx_Ruler.h"
#include "reports/FRx_Sequence.h"
#include "reports/FRx_SequenceTxt.h"
#include "reports/FRx_Simul.h"
#include "reports/FRx_Simul2D.h"
#include "reports/FRx_Tables.h"
#include "reports/FRx_Technique.h"
#include "reports/GeneralPatternLayout.h"
#include "reports/PatternSheet.h"
#include "reports/PrnUtils.h"
#include "reports/engine/frxClass.h"
#include "reports/engine/frxReport.h"
#include "simulation/PrintOutputs.h"
#include "simulation/SimulationGlobals.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace reports {

namespace {

TDM& Module()
{
    static TDM local;
    return DM ? *DM : local;
}

int32_t ClampColorway(int64_t c) { return static_cast<int32_t>(std::clamp<int64_t>(c, 0, data::YarnColorwayCount - 1)); }

// The text as an integer when it is one ("12", "-3"), else Default.
int32_t StrictInteger(const std::string& Text, int32_t Default)
{
    if (Text.empty())
        return Default;
    size_t i = (Text[0] == '-' || Text[0] == '+') ? 1 : 0;
    if (i == Text.size())
        return Default;
    int64_t v = 0;
    for (; i < Text.size(); ++i) {
        if (Text[i] < '0' || Text[i] > '9')
            return Default;
        v = v * 10 + (Text[i] - '0');
        if (v > INT32_MAX)
            return Default;
    }
    return static_cast<int32_t>(Text[0] == '-' ? -v : v);
}

void InvertWeaveMatrix()
{
    for (auto& row : WeaveMatrix)
        for (auto& cell : row)
            cell = cell ? 0 : 1;
}

} // namespace

// ---- state ------------------------------------------------------------------------------

TReportRunState& ReportRun()
{
    static TReportRunState state;
    return state;
}

void DeleteReportSimulationFiles()
{
    for (const std::string& f : ReportRun().SimulationFiles)
        if (!f.empty())
            std::remove(f.c_str());
    ReportRun().SimulationFiles.clear();
}

std::array<std::array<uint8_t, 5>, 100> CareSymbolIndices{};
std::array<std::vector<QPixmap>, 5> CareSymbolLists;

// ---- data sets ----------------------------------------------------------------------------

TDataModuleDataSets::TDataModuleDataSets()
{
    frxArticle.UserName = QStringLiteral("frxArticle");
    frxArticle.TableName = QStringLiteral("Article");
    frxArticle.SQL = QStringLiteral("SELECT * FROM \"Article\" ORDER BY \"VarNumber\"");
    frxWarp.UserName = QStringLiteral("frxWarp");
    frxWarp.SQL = QStringLiteral("SELECT * FROM \"Warp\" ORDER BY \"VarNumber\", \"YarnNumber\"");
    frxWeft.UserName = QStringLiteral("frxWeft");
    frxWeft.SQL = QStringLiteral("SELECT * FROM \"Weft\" ORDER BY \"VarNumber\", \"YarnNumber\"");
    frxMultiFabric.UserName = QStringLiteral("frxMultiFabric");
    frxMultiFabric.SQL = QStringLiteral("SELECT * FROM \"MultiFabric\" ORDER BY \"ItemIndex\", \"VarNumber\"");
}

TDataModuleDataSets& DataModuleDataSets()
{
    static TDataModuleDataSets sets;
    return sets;
}

void InstallDataModuleReport(frx::TfrxReport& Report)
{
    auto& sets = DataModuleDataSets();
    for (frx::TfrxDataSet* ds : {static_cast<frx::TfrxDataSet*>(&sets.frxArticle), static_cast<frx::TfrxDataSet*>(&sets.frxWarp),
                                 static_cast<frx::TfrxDataSet*>(&sets.frxWeft),
                                 static_cast<frx::TfrxDataSet*>(&sets.frxMultiFabric)})
        if (!Report.FindDataSet(ds->UserName))
            Report.AddDataSet(ds);
    frx::TfrxReport* report = &Report;
    Report.OnBeginDoc = [report] { frxReport1BeginDoc(*report); };
    Report.OnBeforePrint = [report](frx::TfrxComponent* Sender) { frxReport1BeforePrint(*report, Sender); };
    Report.OnAfterPrint = [](frx::TfrxComponent*) {};
    Report.OnEndDoc = [] { frxReport1EndDoc(); };
    Report.OnProgressStart = [] {};
    Report.OnProgress = [report](int Progress) { frxReport1Progress(*report, Progress); };
    Report.OnProgressStop = [] { frxReport1ProgressStop(); };
}

// ---- handlers ------------------------------------------------------------------------------

void ReadReportPrinterSettings()
{
    const platform::TIniFile ini(platform::PathJoin(data::SettingsFolder, data::SettingsFileName));
    const char* section = "Printer Settings";
    auto flag = [&](const char* Key, const char* Default) { return ini.ReadString(section, Key, Default) == "True"; };
    DisableOptimizations = flag("Desactivate optimizations", "False");
    WindowsReduction = flag("Windows Reduction", "False");
    PrinterCompression = flag("Printer Compression", "False");
    // A rate that is not a whole number keeps the default; the run goes on.
    CompressionRate = StrictInteger(ini.ReadString(section, "Compression Rate", "1"), 1);
    ReduceMemoryNeeds = flag("Reduce memory needs", "True");
    ResamplePrintOutputs = flag("Resample Print outputs", "False");
    ApplyPrintOptimizations();
}

void frxReport1BeginDoc(frx::TfrxReport& Report)
{
    // The previous prepared report is being replaced: the pictures it printed
    // from go.
    DeleteReportSimulationFiles();
    ReportRun().LoadedFabricFile.clear();
    ReadReportPrinterSettings();
    // The program's footer on every page, once however often the report is
    // prepared, unless the no-advertisement marker is installed.
    const bool noAdvertisement =
        !data::NoAdvertisementMarker.empty() && platform::FileExists(data::NoAdvertisementMarker);
    if (!noAdvertisement && Report.PagesCount() > 0 && !Report.Pages(0)->FindObject(QStringLiteral("FooterPrinted1")))
        AddReportFooter(Report, QStringLiteral("Vexo-Yarn"));
}

void frxReport1EndDoc()
{
    Module().ResetProgress();
    ReportRun().LoadedFabricFile.clear();
}

void frxReport1Progress(frx::TfrxReport& Report, int Progress)
{
    const int pages = Report.PreparedPages.Count();
    if (pages > 0)
        Module().SetProgress(Progress * 100 / pages);
}

void frxReport1ProgressStop() { Module().ResetProgress(); }

// ---- colourway -----------------------------------------------------------------------------

void ChooseReportColourway()
{
    auto& run = ReportRun();
    auto& sets = DataModuleDataSets();
    if (run.UseMultiFabricPrints) {
        const int rec = sets.frxMultiFabric.RecNo();
        const int count = std::min<int>(static_cast<int>(run.MultiFabricPrints.size()), MaxMultiFabricPrints);
        if (rec < sets.frxMultiFabric.RecordCount() && rec < count) {
            const TMultiFabricPrint& entry = run.MultiFabricPrints[static_cast<size_t>(rec)];
            if (entry.FileName != run.LoadedFabricFile) {
                if (run.LoadFabricFile)
                    run.LoadFabricFile(entry.FileName);
                else
                    Module().LoadFabricFile(entry.FileName);
                run.LoadedFabricFile = entry.FileName;
            }
            CurrentColourway = CurrentWarpColourway = CurrentWeftColourway = ClampColorway(entry.Colorway);
        }
        return;
    }
    const int64_t var = sets.frxArticle.Value(QStringLiteral("VarNumber")).toLongLong();
    CurrentColourway = ClampColorway(var);
    if (run.UseColorwayPairs) {
        const TColorwayPair& pair = run.ColorwayPairs[static_cast<size_t>(CurrentColourway % ColorwayPairCount)];
        CurrentWarpColourway = ClampColorway(pair.Warp);
        CurrentWeftColourway = ClampColorway(pair.Weft);
    } else {
        CurrentWarpColourway = CurrentWeftColourway = CurrentColourway;
    }
}

// ---- conversions ---------------------------------------------------------------------------

int32_t UnitsToMm(double Units) { return static_cast<int32_t>(std::nearbyint(Units * 0.2645833)); }
int32_t UnitsToTenthsMm(double Units) { return static_cast<int32_t>(std::nearbyint(Units * 0.2645833 * 10)); }

void RebuildReportWeave()
{
    if (IsJacquard)
        ShaftCount = 0;
    else
        Module().BuildWeaveMatrix();
}

// ---- lift plan -------------------------------------------------------------------------------

TLiftPlanLayout LiftPlanLayout(QSize Size, int Zoom, int Shafts)
{
    TLiftPlanLayout l;
    l.Cell = 2 * std::max(Zoom, 1);
    l.Column = l.Cell * (std::max(Shafts, 0) + 1);
    l.Rows = std::max(Size.height(), 0) / l.Cell;
    return l;
}

QPicture LiftPlanPicture(QSize Size, int Zoom, bool Reverse)
{
    QPicture picture;
    const int shafts = std::max(ShaftCount, 0);
    const int picks = std::clamp(PicksInRepeat, 0, MaxTableEntries);
    const TLiftPlanLayout l = LiftPlanLayout(Size, Zoom, shafts);
    QPainter p(&picture);
    p.setPen(Qt::white);
    p.setBrush(Qt::white);
    p.drawRect(0, 0, Size.width(), Size.height());
    p.setPen(Qt::black);
    QFont font = p.font();
    font.setPixelSize(std::max(Zoom * 12 / 10, 1));
    p.setFont(font);
    const int c = l.Cell;
    int row = l.Rows + 1;
    int x = 0;
    for (int pick = 0; pick < picks; ++pick) {
        --row;
        if (row < 1) {
            x += l.Column;
            row = std::max(l.Rows, 1);
        }
        if (pick % 10 == 0) {
            p.drawLine(x, c * row, x + c, c * row);
            // The number hangs below its tick; in the bottom row, where it
            // would fall off the picture, it stands on the tick instead, so
            // that every tenth pick (pick 0 too) is numbered.
            const QFontMetrics fm(p.font());
            const int top = c * row < Size.height() - c ? c * row : c * row - fm.height();
            p.setBackgroundMode(Qt::TransparentMode);
            p.drawText(x, top + fm.ascent(), QString::number(pick));
        }
        const auto* lifts = static_cast<size_t>(pick) < LiftPlan.size() ? &LiftPlan[static_cast<size_t>(pick)] : nullptr;
        for (int s = 0; s < shafts; ++s) {
            int k = data::FirstShaftRight ? shafts - s - 1 : s;
            if (Reverse)
                k = shafts - k - 1;
            const bool raised = lifts && static_cast<size_t>(s) < lifts->size() && (*lifts)[static_cast<size_t>(s)] != 0;
            p.fillRect(QRect(x + c * k, c * row - c, c, c), raised ? Qt::white : Qt::black);
        }
    }
    p.end();
    return picture;
}

// ---- colour palette ----------------------------------------------------------------------------

std::string PaletteYarnName(bool Weft, int32_t Colorway, int32_t Slot)
{
    const int32_t cw = ClampColorway(Colorway);
    if (Slot < 0 || Slot >= 32)
        return {};
    const std::string& file =
        (Weft ? data::WeftYarnFiles : data::WarpYarnFiles)[static_cast<size_t>(cw)][static_cast<size_t>(Slot)];
    if (!file.empty()) {
        std::string name = QFileInfo(QString::fromStdString(file)).fileName().toStdString();
        return name.size() > 4 ? name.substr(0, name.size() - 4) : std::string();
    }
    return (Weft ? data::WeftYarns : data::WarpYarns)[cw][static_cast<size_t>(Slot)].CountText;
}

namespace {

QColor YarnPrintColour(bool Weft, int32_t Colorway, int32_t Slot)
{
    const data::TParamYarnImage& y = (Weft ? data::WeftYarns : data::WarpYarns)[ClampColorway(Colorway)][static_cast<size_t>(Slot)];
    uint8_t L = y.AverageLab[0], a = y.AverageLab[1], b = y.AverageLab[2];
    if (L == 0 && a == 0 && b == 0) {
        // No picture made yet: the yarn's first colour.
        L = uint8_t(y.Colors[0] & 0xFF);
        a = uint8_t((y.Colors[0] >> 8) & 0xFF);
        b = uint8_t((y.Colors[0] >> 16) & 0xFF);
    }
    if (data::PrinterProfile) {
        uint8_t r = 0, g = 0, bl = 0;
        data::PrinterProfile->LabBytesToRGB(L, a, b, r, g, bl);
        return QColor(r, g, bl);
    }
    const uint32_t rgb = (Weft ? data::WeftYarnColors : data::WarpYarnColors)[static_cast<size_t>(ClampColorway(Colorway))][static_cast<size_t>(Slot)];
    return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

} // namespace

TColorPalettePictures ColorPalettePictures(const TColorPaletteOptions& Options)
{
    TColorPalettePictures out;
    out.Display = QImage(1000, 40, QImage::Format_RGB888);
    out.Display.fill(Qt::white);
    out.Print = out.Display;
    const int h = Options.TextBelowPatch ? 80 : 40;
    const int32_t colorway = Options.Weft ? CurrentWeftColourway : CurrentWarpColourway;
    const int yarns = std::clamp(Options.Weft ? WeftYarnCount : WarpYarnCount, 0, data::UsedYarnSlots);
    const int divisor = Options.SmallRectangleMode ? Options.NBColorMax : yarns;
    // No yarn (or no room for one): an empty palette rather than a division by zero.
    const int w = divisor > 0 ? 1000 / divisor : 0;
    out.PatchWidth = w;
    QPainter text(&out.Text);
    text.setFont(Options.Font);
    text.setBackgroundMode(Qt::TransparentMode);
    {
        QPainter display(&out.Display), print(&out.Print);
        for (int i = 0; i < yarns && w > 0; ++i) {
            const QColor colour = YarnPrintColour(Options.Weft, colorway, i);
            const QRect patch(i * w, 0, w, Options.TextBelowPatch ? h / 2 : h);
            for (QPainter* p : {&display, &print}) {
                p->fillRect(patch, colour);
                p->setPen(Qt::black);
                p->setBrush(Qt::NoBrush);
                p->drawRect(patch.adjusted(0, 0, -1, -1));
            }
            const QColor fontColour = Options.AutomaticFontColor && !Options.TextBelowPatch
                                          ? QColor(255 - colour.red(), 255 - colour.green(), 255 - colour.blue())
                                          : QColor(Qt::black);
            text.setPen(fontColour);
            const QString name = Options.ShowYarnName
                                     ? QString::fromStdString(PaletteYarnName(Options.Weft, colorway, i))
                                     : QString();
            if (name.isEmpty())
                continue;
            const QFontMetrics fm(Options.Font);
            int y;
            if (Options.TextBelowPatch) {
                text.setClipRect(QRect(i * w, h / 2, w, h - h / 2));
                y = h / 2 + (h / 2 - fm.height()) / 2;
            } else {
                text.setClipRect(QRect(i * w, 0, w, h));
                y = (h - fm.height()) / 2;
            }
            text.drawText(i * w + 5, y + fm.ascent(), name);
        }
    }
    text.end();
    return out;
}

// ---- care labels -------------------------------------------------------------------------

QImage CareLabelPicture(int32_t Colorway)
{
    const QString mark = QString::fromStdString(data::TextById("IDS_1243"));
    const QFontMetrics fm{QFont()};
    const int textWidth = fm.horizontalAdvance(mark);
    const int textHeight = fm.height();
    QImage bitmap(textWidth + 150, textHeight + 25, QImage::Format_RGB888);
    bitmap.fill(Qt::white);
    QPainter p(&bitmap);
    const auto& indices = CareSymbolIndices[static_cast<size_t>(ClampColorway(Colorway))];
    for (int k = 0; k < 5; ++k)
        data::DrawImageListCentered(p, QRect(30 * k, textHeight, 30, bitmap.height() - textHeight),
                                    CareSymbolLists[static_cast<size_t>(k)], indices[static_cast<size_t>(k)]);
    p.setPen(Qt::black);
    p.setBackgroundMode(Qt::TransparentMode);
    p.drawText(bitmap.width() - textWidth, fm.ascent(), mark);
    p.end();
    return bitmap;
}

// ---- 3-D simulation ---------------------------------------------------------------------------

TSimulationResult SimulateReportPicture(const TSimulationRequest& Request)
{
    TSimulationResult result;
    // What the picture changes and gives back on every path.
    struct TRestore {
        bool Scissors = data::ScissorCut;
        double Zoom = SimulationZoom;
        bool Inverted = false;
        ~TRestore()
        {
            if (Inverted)
                InvertWeaveMatrix();
            data::ScissorCut = Scissors;
            SimulationZoom = Zoom;
            simulation::ReportPicture.reset();
        }
    } restore;
    if (data::ScissorCut && Request.RemoveScisors)
        data::ScissorCut = false;
    Module().LoadReportPrinterProfile(Request.PrinterName);
    SimulationZoom = Request.Scale * restore.Zoom / 100;
    const int32_t width = UnitsToMm(Request.Width);
    const int32_t height = UnitsToMm(Request.Height);
    RebuildReportWeave();
    simulation::ReportPicture = std::make_unique<imaging::TDibImage>();
    simulation::SimulationFailed = false;
    if (Request.BackSide) {
        InvertWeaveMatrix();
        restore.Inverted = true;
    }
    simulation::SimulationTarget = 4;
    simulation::SimulationResolution = data::PrinterResolution;
    simulation::PrintFileName.clear();
    const auto& run = ReportRun();
    const bool reached = run.Simulate ? run.Simulate(data::YarnSize, true, width, height, run.FirstEnd, run.FirstPick,
                                                     Request.BackSide)
                                      : Module().SimulateFabricDoublePicks(data::YarnSize, true, width, height,
                                                                           run.FirstEnd, run.FirstPick, Request.BackSide);
    result.Simulated = reached && !simulation::SimulationFailed;
    if (BackgroundColour == 0xFFFFFF) {
        result.UseCustomBackGround = false;
    } else {
        result.UseCustomBackGround = true;
        result.CustomBackGroundColor = BackgroundColour;
    }
    if (restore.Inverted) {
        InvertWeaveMatrix();
        restore.Inverted = false;
    }
    if (simulation::ReportPicture && simulation::ReportPicture->HasImage()) {
        QImage copy;
        if (simulation::ReportPicture->CopyToBitmap(copy))
            result.Picture = copy.convertToFormat(QImage::Format_RGB888);
    }
    result.FileName = simulation::PrintFileName;
    if (!result.FileName.empty())
        ReportRun().SimulationFiles.push_back(result.FileName);
    if (data::NeedleLoom) {
        result.Resized = true;
        result.NewWidth = std::nearbyint(simulation::PrintWidth * 18.0 / 5.0);
        result.NewHeight = std::nearbyint(simulation::PrintHeight * 18.0 / 5.0);
    }
    return result;
}

// ---- preparation of one object -------------------------------------------------------------

namespace {

QColor FromColorRef(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

QByteArray ArticleBlob(const char* Field)
{
    const QVariant v = DataModuleDataSets().frxArticle.Value(QString::fromLatin1(Field));
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
}

} // namespace

bool PrepareReportObject(frx::TfrxReport& Report, frx::TfrxComponent& Sender)
{
    if (auto* o = dynamic_cast<TfrxSimulView*>(&Sender)) {
        TSimulationRequest r;
        r.Width = o->Width;
        r.Height = o->Height;
        r.Scale = o->Scale;
        r.RemoveScisors = o->RemoveScisors;
        r.BackSide = o->BackSide;
        r.PrinterName = Report.PrintOptions.Printer.toStdString();
        const TSimulationResult res = SimulateReportPicture(r);
        o->UseCustomBackGround = res.UseCustomBackGround;
        if (res.UseCustomBackGround)
            o->CustomBackGroundColor = FromColorRef(res.CustomBackGroundColor);
        if (!res.Picture.isNull())
            o->Picture.SetBitmap(res.Picture);
        o->Filename = QString::fromStdString(res.FileName);
        if (res.Resized) {
            o->Width = res.NewWidth;
            o->Height = res.NewHeight;
        }
        return true;
    }
    if (auto* o = dynamic_cast<TfrxSimul2DView*>(&Sender)) {
        const int32_t w = UnitsToMm(o->Width), h = UnitsToMm(o->Height);
        RebuildReportWeave();
        Module().ComputeWeftDensities();
        QImage bitmap;
        if (ColorAndWeavePicture(bitmap, int(std::nearbyint(w * WarpFinishedDensity / 10)), o->Contrast,
                                 int(std::nearbyint(h * WeftFinishedDensity / 10))))
            o->Picture.AssignImage(bitmap.convertToFormat(QImage::Format_RGB888));
        return true;
    }
    if (auto* o = dynamic_cast<TfrxColorisView*>(&Sender)) {
        TColorPaletteOptions opt;
        opt.Weft = o->YarnType == ctWeft;
        opt.SmallRectangleMode = o->SmallRectangleMode;
        opt.NBColorMax = o->NBColorMax;
        opt.TextBelowPatch = o->TextBelowPatch;
        opt.AutomaticFontColor = o->AutomaticFontColor;
        opt.ShowYarnName = o->ShowYarnName;
        opt.Font = o->Font;
        const TColorPalettePictures p = ColorPalettePictures(opt);
        o->PictureDisplay.SetBitmap(p.Display);
        o->PicturePrint.SetBitmap(p.Print);
        o->PictureText.SetMetafile(p.Text, QSize(1000, 40));
        return true;
    }
    if (auto* o = dynamic_cast<TfrxDataGridView*>(&Sender)) {
        const bool portrait = o->Orientation == oPortrait;
        frx::TfrxPicture picture;
        switch (o->GridType) {
        case GtWarpColorway:
            ColorwayTableMetafile(portrait, true, picture);
            break;
        case GtWeftColorway:
            ColorwayTableMetafile(portrait, false, picture);
            break;
        case GtYarnPerBeam:
            BeamTableMetafile(portrait, picture);
            break;
        case GtHeddlesPerShaft:
            HeddlesTableMetafile(picture);
            break;
        }
        o->Picture = picture;
        return true;
    }
    if (auto* o = dynamic_cast<TfrxTechniqueView*>(&Sender)) {
        if (IsJacquard)
            return true;
        const QSize size(UnitsToTenthsMm(o->Width), UnitsToTenthsMm(o->Height));
        QPicture picture;
        {
            QPainter p(&picture);
            DrawWeaveDraft(p, o->Zoom, o->ShowWeaveInColor, o->OnlyWeave);
        }
        o->Picture.SetMetafile(picture, size);
        return true;
    }
    if (auto* o = dynamic_cast<TfrxArmureView*>(&Sender)) {
        if (IsJacquard)
            return true;
        const QSize size(UnitsToTenthsMm(o->Width), UnitsToTenthsMm(o->Height));
        o->Picture.SetMetafile(LiftPlanPicture(size, o->Zoom, o->Reverse), size);
        return true;
    }
    if (auto* o = dynamic_cast<TfrxCartonView*>(&Sender)) {
        if (!IsJacquard)
            CodedPegPlanPicture(*o, QSize(UnitsToTenthsMm(o->Width), UnitsToTenthsMm(o->Height)));
        return true;
    }
    if (auto* o = dynamic_cast<TfrxRentrageView*>(&Sender)) {
        if (IsJacquard)
            return true;
        const QSize size(UnitsToTenthsMm(o->Width), UnitsToTenthsMm(o->Height));
        if (o->NewStyle)
            CodedDraftingPicture(*o, size);
        else
            DraftingPicture(*o, size);
        return true;
    }
    if (auto* o = dynamic_cast<TfrxSequenceTxtView*>(&Sender)) {
        o->Text.clear();
        std::string text;
        switch (o->YarnType) {
        case sttWarp:
        case sttWeft:
            o->DataField = o->YarnType == sttWarp ? QStringLiteral("WarpPattern") : QStringLiteral("WeftPattern");
            if (o->DataSetName.isEmpty())
                o->DataSetName = QStringLiteral("frxArticle");
            break;
        case sttDrafting:
            data::ThreadingText(text);
            o->Text = QString::fromStdString(text);
            break;
        case sttDenting:
            data::DentingText(text);
            o->Text = QString::fromStdString(text);
            break;
        }
        return true;
    }
    if (auto* o = dynamic_cast<TfrxCartonTxtView*>(&Sender)) {
        if (IsJacquard)
            return true;
        o->Text.clear();
        const int lineHeight = std::max(QFontMetrics(o->Font).boundingRect(QStringLiteral("M")).height(), 1);
        QStringList lines;
        PegPlanTextLines(lines, 2, int(std::nearbyint(o->Height / lineHeight)));
        o->Text = lines.join(QLatin1Char('\n'));
        return true;
    }
    if (auto* o = dynamic_cast<TfrxGeneralGridView*>(&Sender)) {
        // A jacquard fabric has no drafting strip and no peg plan; the
        // layout leaves them out itself.
        GeneralPatternLayout(o->Picture, o->WeaveZoom, o->UseLongName, o->UseWarpSequence, o->UseWeftSequence,
                             o->UseDrafting, o->UsePegPlan);
        return true;
    }
    if (auto* o = dynamic_cast<TfrxSequenceView*>(&Sender)) {
        PreparePatternSheet(*o);
        return true;
    }
    if (auto* o = dynamic_cast<TfrxHeddlesTxtView*>(&Sender)) {
        o->DataSetName = QStringLiteral("frxArticle");
        if (!IsJacquard) {
            o->RichText().clear();
            o->LoadFromBytes(ArticleBlob("HeddlesSetting"));
        }
        return true;
    }
    if (auto* o = dynamic_cast<TfrxDensityTxtView*>(&Sender)) {
        o->RichText().clear();
        o->LoadFromBytes(ArticleBlob("DensitySetting"));
        return true;
    }
    if (auto* o = dynamic_cast<TfrxRulerView*>(&Sender)) {
        const int w = UnitsToMm(o->Width), h = UnitsToMm(o->Height);
        frx::TfrxPicture picture;
        switch (o->Orientation) {
        case ROHorizontal:
        case ROHorizontalMirrored:
            RulerTicksHorizontal(picture, w * 10, h * 10, o->Orientation == ROHorizontalMirrored, w);
            break;
        case ROVertical:
        case ROVerticalFlipped:
            RulerTicksVertical(picture, w * 10, h * 10, o->Orientation == ROVerticalFlipped, h);
            break;
        }
        o->Picture = picture;
        return true;
    }
    if (auto* o = dynamic_cast<TfrxEntretienView*>(&Sender)) {
        o->Picture.SetBitmap(CareLabelPicture(CurrentColourway));
        return true;
    }
    if (auto* o = dynamic_cast<Tfrx_PerformanceCodeView*>(&Sender)) {
        const QImage png = PerformanceCodePicture ? PerformanceCodePicture(int(o->Code)) : QImage();
        if (!png.isNull()) {
            QImage bitmap(png.size(), QImage::Format_ARGB32);
            bitmap.fill(Qt::white);
            QPainter(&bitmap).drawImage(0, 0, png);
            frx::TfrxPicture picture;
            picture.SetBitmap(bitmap);
            o->SetPicture(picture);
        }
        return true;
    }
    return false;
}

void frxReport1BeforePrint(frx::TfrxReport& Report, frx::TfrxComponent* Sender)
{
    ChooseReportColourway();
    if (Sender)
        PrepareReportObject(Report, *Sender);
}

std::function<QImage(int Code)> PerformanceCodePicture;

} // namespace reports
