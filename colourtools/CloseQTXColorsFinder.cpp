/*
 * Loads the two libraries that the finder compares, ranks the QTX library's colours against a
 * wanted colour loaded from a one-colour QTX file, maps each hit to the reference colour of the
 * same name, and keeps a list of chosen colours. The loaders clear the results that index into
 * what they replace, and Lab values of the QTX library are cached until the library, illuminant or
 * observer changes. FindCloseColors needs a wanted colour and should follow both library loads,
 * since its indices point into both.
 */
#include "colourtools/CloseQTXColorsFinder.h"

#include "colour/CMProfile.h"
#include "colour/CMProfile_colorimetry.h"
#include "colour/CMProfile_curves.h"
#include "colour/NearestColors.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "platform/TempFiles.h"
#include "resources/Messages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>

namespace colourtools {

namespace {

std::string Upper(std::string s)
{
    // Only the ASCII letters a to z are folded; other bytes, including accented ones, stay as they
    // are, with no locale involved.
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

// Equal names when the letters a to z are taken as A to Z.
bool SameNameAnyCase(const std::string& X, const std::string& Y)
{
    if (X.size() != Y.size())
        return false;
    // Folds exactly like Upper, so the linear pass and the sorted index in FindCloseColors match
    // the same names.
    const auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    // From the end: the names of a library mostly differ in their numbers.
    for (size_t i = X.size(); i-- > 0;)
        if (up(X[i]) != up(Y[i]))
            return false;
    return true;
}

std::string Message(const char* Id)
{
    return resources::MessageText(QTXFinderMessageTable, Id);
}

// A ".clr" library into List; false with a message naming the file when it
// cannot be read.
bool ReadClrFile(const std::string& FileName, colour::TColorLibList& List, std::string& Error)
{
    // Both failures end with the same message: the loader returning false, and the loader
    // throwing, which also appends the exception's text.
    try {
        if (colour::LoadColorLibList(List, FileName))
            return true;
        Error = Message("BAD_CLR") + FileName;
    } catch (const std::exception& e) {
        Error = Message("BAD_CLR") + FileName + "\n" + e.what();
    }
    return false;
}

} // namespace

TQTXFinderPaths ReadQTXFinderPaths(const std::string& Folder)
{
    TQTXFinderPaths paths;
    // The folder is created even though the settings file is only read afterwards.
    platform::ForceDirectories(Folder);
    const std::string file = platform::PathJoin(Folder, "morvane.ini");
    // A missing file gives both paths empty, like a missing key.
    if (!platform::FileExists(file))
        return paths;
    try {
        const platform::TIniFile ini(file);
        paths.ReferenceFile = ini.ReadString("Base Color Lib", "Name", "");
        paths.QTXFile = ini.ReadString("QTX Color Lib", "Name", "");
    } catch (const std::exception&) {
        // An unreadable settings file names no library.
        paths = {};
    }
    return paths;
}

std::string QTXFinderNumber(double Value)
{
    // NaN and infinities show as "0" instead of printing as text.
    if (!std::isfinite(Value))
        return "0";
    const double rounded = std::nearbyint(Value * 100) / 100;
    char buf[64];
    // Rounding to exactly zero maps -0.0 to 0.0, so -0.001 shows as "0" and not "-0".
    std::snprintf(buf, sizeof buf, "%.2f", rounded == 0 ? 0.0 : rounded);
    std::string s = buf;
    // Drop trailing zeros of the fraction, then a bare decimal mark.
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    // Examples: 12.5 gives "12.50", then "12,5"; 3 gives "3.00", then "3"; -1.234 gives "-1,23".
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

std::string QTXFinderLabText(const std::string& Prefix, double L, double A, double B)
{
    return Prefix + "(" + QTXFinderNumber(L) + " ; " + QTXFinderNumber(A) + " ; " + QTXFinderNumber(B) + " )";
}

std::string WithClrExtension(const std::string& FileName)
{
    // "a.CLR" is kept as it is; "a.txt" becomes "a.txt.clr".
    if (FileName.size() >= 4 && Upper(FileName.substr(FileName.size() - 4)) == ".CLR")
        return FileName;
    return FileName + ".clr";
}

TCloseQTXColorsFinder::TCloseQTXColorsFinder() = default;
TCloseQTXColorsFinder::~TCloseQTXColorsFinder() = default;

bool TCloseQTXColorsFinder::LoadQTXLibrary(const std::string& FileName, std::string& Error)
{
    // The name is kept even when loading fails.
    QTXFile = FileName;
    // The cached Lab values follow library order, so they are dropped before the library changes.
    measuredValid_ = false;
    measured_.clear();
    QTXLibrary.Colors.clear();
    QTXLibrary.Count = 0;
    if (FileName.empty())
        return true;
    std::error_code ec;
    // The error_code overload reports a missing path as false instead of throwing.
    if (!std::filesystem::is_regular_file(FileName, ec)) {
        Error = Message("NO_FILE") + FileName;
        return false;
    }
    try {
        QTXLibrary.LoadFromFile(FileName);
        return true;
    } catch (const std::exception& e) {
        // A load that threw partway may have left colours behind; the library is emptied so it
        // never holds part of a file.
        QTXLibrary.Colors.clear();
        QTXLibrary.Count = 0;
        Error = Message("BAD_QTX") + FileName + "\n" + e.what();
        return false;
    }
}

bool TCloseQTXColorsFinder::LoadReference(const std::string& FileName, std::string& Error)
{
    ReferenceFile = FileName;
    ReferenceColors.clear();
    // CloseIndices point into ReferenceColors, so they go with it.
    CloseIndices.clear();
    CloseCount = 0;
    if (FileName.empty())
        return true;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(FileName, ec)) {
        Error = Message("NO_FILE") + FileName;
        return false;
    }
    colour::TColorLibList list;
    // Reading into a local list leaves ReferenceColors empty after a failed read.
    if (!ReadClrFile(FileName, list, Error))
        return false;
    ReferenceColors = std::move(list);
    return true;
}

TCloseQTXColorsFinder::TAskedResult TCloseQTXColorsFinder::LoadAskedColor(const std::string& FileName)
{
    // A local library, so every failure path leaves the previous AskedSpectrum in place.
    colour::TQTXColorLib lib;
    try {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(FileName, ec))
            return TAskedResult::NotOneColour;
        lib.LoadFromFile(FileName);
    } catch (const std::exception&) {
        return TAskedResult::NotOneColour;
    }
    if (lib.Colors.size() != 1 || !colour::TQTXColorLib::HasUsableCurve(lib.Colors[0]))
        return TAskedResult::NotOneColour;
    auto spectrum = std::make_unique<colour::TSpectralCurveSingle>();
    // The spectrum is copied because lib and its curves end with this call.
    spectrum->Assign(*lib.Colors[0].Curve);
    AskedSpectrum = std::move(spectrum);
    return TAskedResult::Loaded;
}

bool TCloseQTXColorsFinder::AskedLab(float& L, float& A, float& B) const
{
    if (!AskedSpectrum)
        return false;
    colour::SpectrumToLab(*AskedSpectrum, L, A, B);
    return true;
}

void TCloseQTXColorsFinder::FindCloseColors(const colour::TCMProfile& Profile)
{
    // Cleared first, so without a wanted colour the result is empty and not the previous search.
    CloseIndices.clear();
    CloseCount = 0;
    float L, A, B;
    if (!AskedLab(L, A, B))
        return;
    const std::vector<colour::TLabPoint>& measured = MeasuredColors();
    int32_t n = std::max<int32_t>(0, MaxCount);
    colour::TTabInteger found;
    colour::FindNearestLab(Profile, measured, UseThreshold, L, A, B, float(Threshold), n, found, InsideGamut);
    // Each found colour's namesake among the reference colours, without regard
    // to case; the first of each name wins. A few names are looked for in one
    // pass over the reference library; many through a sorted index.
    std::vector<const std::string*> wanted(size_t(n), nullptr);
    std::vector<int32_t> namesake(size_t(n), -1);
    for (int32_t k = 0; k < n; ++k)
        wanted[size_t(k)] = &QTXLibrary.Colors[size_t(found[size_t(k)])].Name;
    // The linear pass costs n times the reference size in name comparisons; for more than 64
    // names, sorting once and searching each name is cheaper.
    if (n <= 64) {
        for (size_t i = 0; i < ReferenceColors.size(); ++i) {
            if (!ReferenceColors[i])
                continue;
            const std::string& name = ReferenceColors[i]->Name;
            for (int32_t k = 0; k < n; ++k)
                if (namesake[size_t(k)] < 0 && wanted[size_t(k)] && SameNameAnyCase(name, *wanted[size_t(k)]))
                    namesake[size_t(k)] = int32_t(i);
        }
    } else {
        std::vector<std::pair<std::string, int32_t>> names;
        names.reserve(ReferenceColors.size());
        for (size_t i = 0; i < ReferenceColors.size(); ++i)
            if (ReferenceColors[i])
                names.push_back({Upper(ReferenceColors[i]->Name), int32_t(i)});
        // The stable sort keeps equal uppercase names in reference order, so lower_bound lands on
        // the lowest index, the same winner as the linear pass.
        std::stable_sort(names.begin(), names.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        for (int32_t k = 0; k < n; ++k) {
            if (!wanted[size_t(k)])
                continue;
            const std::string w = Upper(*wanted[size_t(k)]);
            const auto it = std::lower_bound(names.begin(), names.end(), w,
                                             [](const auto& x, const std::string& v) { return x.first < v; });
            if (it != names.end() && it->first == w)
                namesake[size_t(k)] = it->second;
        }
    }
    // Kept in the order of found; hits with no namesake are dropped, so CloseCount can be smaller
    // than n.
    for (int32_t k = 0; k < n; ++k)
        if (namesake[size_t(k)] >= 0)
            CloseIndices.push_back(namesake[size_t(k)]);
    CloseCount = int32_t(CloseIndices.size());
}

const std::vector<colour::TLabPoint>& TCloseQTXColorsFinder::MeasuredColors()
{
    // The size test also catches a library replaced without ForgetMeasuredColors, for example 200
    // colours cached against a library now holding 150.
    if (!measuredValid_ || measuredIlluminant_ != colour::CurrentIlluminant ||
        measuredObserver_ != colour::CurrentObserver || measured_.size() != QTXLibrary.Colors.size()) {
        colour::SpectraToLab(QTXLibrary.UsableCurves(), measured_);
        measuredIlluminant_ = colour::CurrentIlluminant;
        measuredObserver_ = colour::CurrentObserver;
        measuredValid_ = true;
    }
    return measured_;
}

bool TCloseQTXColorsFinder::QTXLabOf(const std::string& Name, float& L, float& A, float& B) const
{
    const int32_t i = QTXLibrary.IndexOfName(Name);
    if (i < 0)
        return false;
    const colour::TQTXColor& c = QTXLibrary.Colors[size_t(i)];
    if (!colour::TQTXColorLib::HasUsableCurve(c))
        return false;
    colour::SpectrumToLab(*c.Curve, L, A, B);
    return true;
}

bool TCloseQTXColorsFinder::DeltaEToAsked(const std::string& Name, double& DeltaE) const
{
    float L, A, B, L3, A3, B3;
    if (!AskedLab(L, A, B) || !QTXLabOf(Name, L3, A3, B3))
        return false;
    // The QTX colour comes first and the wanted colour second, with all three weights 1.
    DeltaE = colour::TCMProfile::DeltaE2000(L3, A3, B3, L, A, B, 1, 1, 1);
    return true;
}

bool TCloseQTXColorsFinder::AddChosen(const colour::TColorLib& Color)
{
    for (const auto& c : ChosenColors)
        if (c && c->Name == Color.Name)
            return false;
    auto copy = std::make_unique<colour::TColorLib>();
    copy->Assign(Color);
    ChosenColors.push_back(std::move(copy));
    return true;
}

void TCloseQTXColorsFinder::RemoveChosen(std::vector<int> Indices)
{
    // Sorting and removing duplicates, then erasing from the highest index down, keeps each
    // pending index valid: {2, 0, 2} on three colours erases index 2, then 0. Indices out of range
    // are skipped.
    std::sort(Indices.begin(), Indices.end());
    Indices.erase(std::unique(Indices.begin(), Indices.end()), Indices.end());
    for (auto it = Indices.rbegin(); it != Indices.rend(); ++it)
        if (*it >= 0 && size_t(*it) < ChosenColors.size())
            ChosenColors.erase(ChosenColors.begin() + *it);
}

bool TCloseQTXColorsFinder::LoadChosen(const std::string& FileName, std::string& Error)
{
    colour::TColorLibList list;
    // A failed read leaves ChosenColors as it was.
    if (!ReadClrFile(FileName, list, Error))
        return false;
    ChosenColors = std::move(list);
    return true;
}

bool TCloseQTXColorsFinder::SaveChosen(const std::string& FileName, std::string& Error) const
{
    const std::string target = WithClrExtension(FileName);
    try {
        colour::SaveColorLibList(ChosenColors, target);
        return true;
    } catch (const std::exception& e) {
        // The message names the file with its extension, as it was attempted.
        Error = Message("SAVE_FAILED") + target + "\n" + e.what();
        return false;
    }
}

} // namespace colourtools
