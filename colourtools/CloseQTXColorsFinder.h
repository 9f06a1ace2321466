#pragma once
// The multi-instrument search without its window: a wanted colour measured on
// the DataColor instrument (a one-colour QTX file) is ranked against a QTX
// library of DataColor measurements, and each match is shown as the colour of
// the same name in a reference library measured on the Eye-One (".clr"). The
// designer collects matches into a list of chosen colours that the picker
// keeps.
//
// "morvane.ini" in the product's settings folder names both libraries:
// section "Base Color Lib" key "Name" the reference ".clr", section
// "QTX Color Lib" key "Name" the QTX library. The file is only read.

#include "colour/CMProfile_colorimetry.h"
#include "colour/ColorLib.h"
#include "colour/QTXColorLib.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace colour {
class TCMProfile;
class TSpectralCurveSingle;
}

namespace colourtools {

// The finder's message table (resources/messages/QTXFinder.tsv).
inline constexpr const char* QTXFinderMessageTable = "QTXFinder";

struct TQTXFinderPaths {
    std::string ReferenceFile; // "Base Color Lib"
    std::string QTXFile;       // "QTX Color Lib"
};
// The two paths of "morvane.ini" in Folder (made when missing); empty when the
// file or a key is missing.
TQTXFinderPaths ReadQTXFinderPaths(const std::string& Folder);

// Numbers as the finder shows them: rounded to 0.01, "," as the decimal mark.
std::string QTXFinderNumber(double Value);
// "Prefix(" + L + " ; " + a + " ; " + b + " )" with QTXFinderNumber.
std::string QTXFinderLabText(const std::string& Prefix, double L, double A, double B);
// The chosen list's file name: ".clr" appended unless the name already ends
// in ".clr" in any case.
std::string WithClrExtension(const std::string& FileName);

class TCloseQTXColorsFinder {
public:
    TCloseQTXColorsFinder();
    ~TCloseQTXColorsFinder();
    TCloseQTXColorsFinder(const TCloseQTXColorsFinder&) = delete;
    TCloseQTXColorsFinder& operator=(const TCloseQTXColorsFinder&) = delete;

    colour::TColorLibList ReferenceColors;
    std::string ReferenceFile;
    std::string QTXFile;
    colour::TQTXColorLib QTXLibrary;
    // The wanted colour's spectrum; none until one is loaded.
    std::unique_ptr<colour::TSpectralCurveSingle> AskedSpectrum;
    // Indices into ReferenceColors of the close colours, nearest first.
    std::vector<int32_t> CloseIndices;
    int32_t CloseCount = 0;
    colour::TColorLibList ChosenColors;

    // Search settings.
    int32_t MaxCount = 10;
    double Threshold = 2.0;
    bool UseThreshold = false;
    bool InsideGamut = false;

    // Reads the QTX library; false (library empty, Error set) when it does not
    // read. A missing or empty name leaves the library empty and is no error.
    bool LoadQTXLibrary(const std::string& FileName, std::string& Error);
    // Reads the reference library; the same rules.
    bool LoadReference(const std::string& FileName, std::string& Error);

    enum class TAskedResult { Loaded, NotOneColour };
    // The wanted colour from a QTX file: it must hold exactly one colour with
    // a usable spectrum; otherwise the previous wanted colour stays.
    TAskedResult LoadAskedColor(const std::string& FileName);

    // The ranking under the current illuminant and observer through Profile
    // (reproduction for InsideGamut); nothing without a wanted colour.
    void FindCloseColors(const colour::TCMProfile& Profile);

    // L*a*b* of the wanted colour; false without one.
    bool AskedLab(float& L, float& A, float& B) const;
    // CIEDE2000 between the QTX colour named like Name and the wanted colour;
    // false without a wanted colour or without that QTX colour.
    bool DeltaEToAsked(const std::string& Name, double& DeltaE) const;
    // L*a*b* of the QTX colour named like Name; false when there is none.
    bool QTXLabOf(const std::string& Name, float& L, float& A, float& B) const;

    // L*a*b* of the QTX library's colours under the current illuminant and
    // observer, in library order (0, 0, 0 without a usable spectrum), made at
    // the first search after a change of either or of the library and kept
    // for the next searches.
    const std::vector<colour::TLabPoint>& MeasuredColors();
    // The next search converts the spectra again.
    void ForgetMeasuredColors() { measuredValid_ = false; }

    // Appends a copy unless a chosen colour has exactly the same name; true
    // when it was added.
    bool AddChosen(const colour::TColorLib& Color);
    // Removes the chosen colours at these indices (any order, any number).
    void RemoveChosen(std::vector<int> Indices);
    // Replaces the chosen list by a ".clr" file; false (list unchanged, Error
    // set) when it does not read.
    bool LoadChosen(const std::string& FileName, std::string& Error);
    // Writes the chosen list (WithClrExtension of FileName, through a
    // temporary file); false with Error when it cannot be written.
    bool SaveChosen(const std::string& FileName, std::string& Error) const;

private:
    std::vector<colour::TLabPoint> measured_;
    bool measuredValid_ = false;
    uint8_t measuredIlluminant_ = 0;
    int32_t measuredObserver_ = 0;
};

// One record of the finder's report.
struct TQTXReportRecord {
    std::string Name;
    long double L = 0, A = 0, B = 0;
    std::string DeltaE; // "" when there is nothing to compare
};

} // namespace colourtools
