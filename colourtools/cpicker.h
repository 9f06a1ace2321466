#pragma once
// TCPickerForm: the colour picker, where the designer chooses every yarn
// colour in CIELAB. Five tabs reach the colour: the printed colour chart
// ("Nuancier"), three L*a*b* sliders, the colour library, library colours
// around a hue and the instruments. Every route ends in one current colour
// (LabL, LabA, LabB), judged against the screen and printer profiles by
// UpdateColor and handed back through yarn::PickerLab and yarn::PickerColorName.
//
// Calling contract: set yarn::PickerLab; create the window (its creator stores
// it in CPickerForm); put the colour's name into Edit1; exec(); on Accepted
// read yarn::PickerLab and yarn::PickerColorName. The window frees itself when
// it closes. PickColor does all of this in one call.

#include "colour/ColorLib.h"
#include "colourtools/ColorReadouts.h"
#include "colourtools/MeasureSeries.h"
#include "data/Settings.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QCheckBox;
class QFrame;
class QButtonGroup;

namespace colour {
class TBaseSpectro;
class TInterpTriplNonLinearCtrlPts;
class TSpectralCurveSingle;
}

namespace colourtools {

class TColorPanel;
class TRampBox;
class TGamutPanel;
class TPaintBook;
class TLibraryTab;
class THueRangeTab;

class TCPickerForm;
// The open picker, or none. Set by the picker's creator, cleared when it closes.
extern TCPickerForm* CPickerForm;

// The picker's message table (resources/messages/Colors.tsv).
inline constexpr const char* ColorsMessageTable = "Colors";

// Receives the mail settings of "Vexo.ini" for the report previews' e-mail
// export; installed by the reports. The password is never shown or logged.
extern std::function<void(const data::TMailSettings& Settings)> ReportMailSettings;

class TCPickerForm : public QDialog {
public:
    explicit TCPickerForm(QWidget* parent = nullptr);
    ~TCPickerForm() override;

    // ---- state ----------------------------------------------------------------------
    long double LabL = 0, LabA = 0, LabB = 0;
    uint32_t CurrentRGB = 0; // $00BBGGRR
    bool Creating = false;
    std::unique_ptr<colour::TSpectralCurveSingle> Spectrum;
    std::array<std::string, 16> CodeLetters;
    // The library colour the library list has selected (-1: none); the library
    // tab keeps it.
    int SelectedLibraryColor = -1;
    // The last read-outs of UpdateColor.
    TColorReadouts Readouts;
    // The chosen colours of the multi-instrument search ("QTX"), kept while
    // the picker is open and offered again at the next search.
    colour::TColorLibList QTXChosenColors;

    // ---- common panel ------------------------------------------------------------------
    QFrame* Panel2 = nullptr;
    QLabel* Label8 = nullptr;
    QLineEdit* Edit1 = nullptr;
    TGamutPanel* GamutPanel = nullptr;
    QPushButton* okbtn = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* ProfilBtn = nullptr;
    QPushButton* FindBtn = nullptr;
    QTabWidget* TntPageControl2 = nullptr;
    QWidget* TabChart = nullptr;
    QWidget* TabLab = nullptr;
    QWidget* TabLibrary = nullptr;
    QWidget* TabRange = nullptr;
    QWidget* TabMeasure = nullptr;

    // ---- L*a*b* tab -----------------------------------------------------------------------
    QSlider* TBL = nullptr;
    QSlider* TBA = nullptr;
    QSlider* TBB = nullptr;
    QLabel* TBLLabel = nullptr;
    QLabel* TBALabel = nullptr;
    QLabel* TBBLabel = nullptr;
    QToolButton* LBtn = nullptr;
    QToolButton* aBtn = nullptr;
    QToolButton* bBtn = nullptr;
    TRampBox* PaintBoxL = nullptr;
    TRampBox* PaintBoxA = nullptr;
    TRampBox* PaintBoxB = nullptr;
    QLabel* NearestLab = nullptr;
    QLabel* RGBLabel = nullptr;
    TColorPanel* Panel1 = nullptr;
    TColorPanel* Panel6 = nullptr;
    QGroupBox* DisplayGroup = nullptr; // "Ecran"
    QGroupBox* PrinterGroup = nullptr; // "Imprimante"
    QLabel* DeltaE2000LabelDisplay = nullptr;
    QLabel* DeltaE94LabelDisplay = nullptr;
    QLabel* DeltaE2000LabelPrinter = nullptr;
    QLabel* DeltaE94LabelPrinter = nullptr;

    // ---- chart tab ----------------------------------------------------------------------------
    TPaintBook* PaintBook = nullptr;
    QListWidget* ListBox1 = nullptr;
    QSpinBox* SELINE = nullptr;
    QLabel* RxLabel5 = nullptr;
    QCheckBox* GrayscaleCB = nullptr;
    QCheckBox* gamutcb = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    TColorPanel* Panel3 = nullptr;
    TColorPanel* Panel4 = nullptr;
    QLabel* Label9 = nullptr;
    QLineEdit* codenuancier = nullptr;
    QToolButton* CodeBtn = nullptr;
    QAction* ActValidChart = nullptr;
    QAction* ActFindInchart = nullptr;
    QLabel* NuancierEdit = nullptr;

    // ---- measuring tab (cpickerMeasure.cpp) -------------------------------------------------
    std::shared_ptr<colour::TBaseSpectro> Spectro;
    bool SpectroConnected = false;
    // MeasureCount, MeasuredL/A/B and MeasuredSpectra of the series.
    TMeasureSeries Measures;
    bool DataColorAvailable = false;
    std::unique_ptr<colour::TInterpTriplNonLinearCtrlPts> DataColorMapping;
    QGroupBox* SpectroRG = nullptr;
    QButtonGroup* SpectroRGItems = nullptr; // 0 "Eye One", 1 "Spectrocam", 2 "DataColor SF600"
    QPushButton* CalibBtn = nullptr;
    QPushButton* MesureBtn = nullptr;
    QToolButton* AutomeasureBtn = nullptr;
    QAction* ActAutomeasure = nullptr;
    QPushButton* ValidBtn = nullptr;
    QPushButton* ResetBtn = nullptr;
    QCheckBox* MultipleCB = nullptr;
    QCheckBox* CB_YarnMeasure = nullptr;
    QLabel* LabelLab = nullptr;
    QLabel* CounterLabel = nullptr;
    TColorPanel* Panel5 = nullptr;
    QLabel* OutofGamutImageSpectro = nullptr;

    // ---- library and hue-range tabs (cpickerLibrary.h, cpickerHueRange.h) ----------------
    TLibraryTab* Library = nullptr;
    THueRangeTab* HueRange = nullptr;

    // ---- operations ---------------------------------------------------------------------------
    void FormCreate();
    // Recomputes every read-out from LabL, LabA, LabB and writes PickerLab.
    // Nothing while Creating.
    void UpdateColor();
    // The one way every tab sets the colour: the values as given, the sliders
    // at round(value x 10) (stopping at their ends), UpdateColor.
    void SetCurrentColor(long double L, long double A, long double B);
    void TBLChange();
    void TBAChange();
    void TBBChange();
    void LBtnClick();
    void aBtnClick();
    void bBtnClick();
    void okbtnClick();
    void CancelButtonClick();
    // The gamut viewer with the printer profile and the current colour.
    void ProfilBtnClick();
    void FindBtnClick();
    // Colours a colour-difference label by its own caption: up to 2 the default
    // colour, above 2 up to 5 purple, above 5 red; a caption that is no number
    // keeps its colour.
    static void ColorDeltaELabel(QLabel* Label);

    // The chart tab.
    void FillChartPages();
    void DrawChart(); // DoNewChart on the optimised chart, else DoChart
    void DoChart();
    void DoNewChart();
    void GrayscaleCBClick();
    void gamutcbClick();
    void PaintBookMouseMove(int X, int Y);
    void PaintBookMouseUp(int X, int Y);
    void ActValidChartExecute();
    void SetColorFromChartCode(int Page, int Column, int Row);
    void ActFindInchartExecute();
    bool ActFindInchartUpdate();

    // The measuring tab.
    int SpectroItem() const;
    void SpectroRGClick();
    bool CreateSpectroDriver();
    bool ConnectSpectro();
    void CalibBtnClick();
    void MesureBtnClick();
    void ValidBtnClick();
    void ResetBtnClick();
    void ActAutomeasureExecute();
    bool ActAutomeasureUpdate();
    void SpectrumMeasured(colour::TSpectralCurveSingle& Curve);
    // Reads the DataColor conversion file into DataColorMapping; false, after
    // its message, when the file does not read (no mapping then).
    bool LoadConversionFile(const std::string& FileName);
    // The patch under a pointer position of PaintBook, with its Lab colour as
    // drawn; false for a position outside the patches.
    bool ChartPatchAt(int X, int Y, TChartPatch& Patch, TLab& Lab) const;
    // Patches per side of the grey and standard drawings (SELINE, 12 outside 3..25).
    int ChartSide() const;
    // The page list's thumbnail of item Index.
    void DoNewListBoxChart(QPainter& Painter, const QRect& Rect, int Index) const;
    void DoListBoxChart(QPainter& Painter, const QRect& Rect, int Index) const;

    void done(int r) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildCommonPanel();
    void BuildLabTab();
    void BuildChartTab();
    void BuildMeasureTab();
    void SetMeasureTexts();
    // The DataColor conversion file of the system folder, when there is one.
    void LoadDataColorConversion();
    // Series steps 1 to 5 with one measurement; false (series unchanged,
    // said) when the series is full.
    bool AddMeasurement(float L, float A, float B, const colour::TSpectralCurveSingle* Curve);
    void LabMeasured(float L, float A, float B);
    // Stops a running measuring loop (OK, Cancel, closing).
    void StopMeasureLoop();
    void FreeMeasuring();
    void FormClose();
    void ShowSliderCaptions();
    void ShowPatchReadout(const TChartPatch& Patch, const TLab& Lab);
    QString Text(const char* Id) const;
    bool closed_ = false;
};

// The calling contract in one call: PickerLab := Lab (packed Lab pixel, byte 0
// L8, 1 a8, 2 b8), the picker with Name in Edit1, modal; on OK Lab takes
// PickerLab (its fourth byte kept), Name takes PickerColorName and the result
// is true.
bool PickColor(QWidget* Parent, uint32_t& LabPixel, std::string& Name);

} // namespace colourtools
