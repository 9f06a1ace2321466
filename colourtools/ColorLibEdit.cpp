/*
 * Holds the colour-library editor's logic, with no widgets: the shared modified flag and hue-range
 * list, sorting, searching, deleting and copying colours, opening and saving library files, the
 * CIEDE2000 range search and the gradient grid with its number texts. Both sort orders share
 * SortList's rule that empty slots go last. Opening reads into a separate list and swaps it into
 * data::ColorLibrary only after success, so a refused file leaves the library in use untouched.
 * Successful opens and saves both record the file under "Color Lib"/"Name" in the settings file.
 * The text helpers write numbers with "." and upper-case exponents.
 */
#include "colourtools/ColorLibEdit.h"

#include "colour/CMProfile.h"
#include "colourtools/cpicker.h"
#include "data/DM.h"
#include "data/DataModule.h"
#include "data/LabChart.h"
#include "data/Settings.h"
#include "platform/IniFile.h"
#include "resources/Messages.h"

#include <lcms2.h>

#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace colourtools {

bool ColorLibraryModified = false;
colour::TColorLibList ColorRangeList;

double ColorHueAngle(long double L, long double A, long double B)
{
    // With a = 0 the hue is fixed by the sign of b alone, so (50, 0, 5) gives 90 and (50, 0, 0)
    // gives 0; L never changes the angle.
    if (A == 0)
        return B > 0 ? 90.0 : (B < 0 ? 270.0 : 0.0);
    const cmsCIELab lab{double(L), double(A), double(B)};
    cmsCIELCh lch{};
    // The LCh conversion yields the hue angle in degrees in h; chroma is not used.
    cmsLab2LCh(&lch, &lab);
    return lch.h;
}

bool CompareColorNames(const colour::TColorLib& C1, const colour::TColorLib& C2)
{
    return C1.Name < C2.Name; // std::string compares bytes as unsigned chars
}

bool CompareColorHues(const colour::TColorLib& C1, const colour::TColorLib& C2)
{
    return ColorHueAngle(C1.L, C1.A, C1.B) < ColorHueAngle(C2.L, C2.A, C2.B);
}

namespace {

template <class Less> void SortList(colour::TColorLibList& List, Less less)
{
    // Empty slots go last; they are never made by the editor.
    std::stable_sort(List.begin(), List.end(), [&](const auto& x, const auto& y) {
        // Puts each non-empty slot before an empty one, and two empty slots compare equal, so
        // stable_sort keeps their order.
        if (!x || !y)
            return bool(x) && !y;
        return less(*x, *y);
    });
}

std::string SettingsFile() { return data::SettingsFolder + data::SettingsFileName; }

std::string Message(const char* Id) { return resources::MessageText(ColorsMessageTable, Id); }

} // namespace

void SortColorLibraryByName(colour::TColorLibList& List) { SortList(List, CompareColorNames); }
void SortColorLibraryByHue(colour::TColorLibList& List)
{
    // The angle once per colour, not once per comparison.
    std::vector<std::pair<double, std::unique_ptr<colour::TColorLib>>> keyed;
    keyed.reserve(List.size());
    for (auto& c : List) {
        // An empty slot gets the key 1e9, above any angle in degrees, so it sorts after every
        // colour.
        const double h = c ? ColorHueAngle(c->L, c->A, c->B) : 1e9;
        keyed.emplace_back(h, std::move(c));
    }
    // stable_sort keeps colours of equal hue in their list order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    // keyed has exactly List.size() entries, so each slot gets back one pointer and none is lost.
    for (size_t i = 0; i < keyed.size(); ++i)
        List[i] = std::move(keyed[i].second);
}

int FindNameInItems(const std::string& Text, const std::vector<std::string>& Items)
{
    // Lower-casing both sides makes the match case-blind; an empty Text is contained in every
    // item, so it finds item 0 of any non-empty list.
    const QString wanted = QString::fromStdString(Text).toLower();
    for (size_t i = 0; i < Items.size(); ++i)
        if (QString::fromStdString(Items[i]).toLower().contains(wanted))
            return int(i);
    return -1;
}

int FindColorByName(const colour::TColorLibList& List, const std::string& Name)
{
    for (size_t i = 0; i < List.size(); ++i)
        if (List[i] && List[i]->Name == Name)
            return int(i);
    return -1;
}

void DeleteColors(colour::TColorLibList& List, const std::vector<bool>& Remove)
{
    // Compacts in place: each kept colour moves down to slot kept. With Remove {false, true,
    // false} on three colours, the third moves to slot 1 and the list shrinks to 2.
    size_t kept = 0;
    for (size_t i = 0; i < List.size(); ++i) {
        if (i < Remove.size() && Remove[i])
            continue;
        if (kept != i)
            List[kept] = std::move(List[i]);
        ++kept;
    }
    List.resize(kept);
}

std::unique_ptr<colour::TColorLib> CopyColor(const colour::TColorLib& Source)
{
    auto c = std::make_unique<colour::TColorLib>();
    // Assign copies everything the source holds, unlike CopyColorValues below.
    c->Assign(Source);
    return c;
}

std::unique_ptr<colour::TColorLib> CopyColorValues(const colour::TColorLib& Source)
{
    auto c = std::make_unique<colour::TColorLib>();
    c->Name = Source.Name;
    // The setters are used rather than the fields, so the copy goes through the same path as a
    // colour set by hand.
    c->SetL(Source.L);
    c->SetA(Source.A);
    c->SetB(Source.B);
    return c;
}

// ---- files ------------------------------------------------------------------------------------

bool OpenColorLibraryFile(const std::string& FileName, std::string& Error)
{
    // Loading into a local list means a failure at any step leaves data::ColorLibrary as it was.
    colour::TColorLibList loaded;
    std::string reason;
    bool ok = false;
    try {
        std::error_code ec;
        // The error_code overload does not throw; a missing path or a folder simply gives false.
        if (!std::filesystem::is_regular_file(FileName, ec))
            reason = Message("LIB_NO_FILE");
        else if (!(ok = colour::LoadColorLibList(loaded, FileName)))
            reason = Message("LIB_REFUSED");
    } catch (const std::exception& e) {
        ok = false;
        reason = e.what();
    }
    if (!ok) {
        // The reason goes on its own line after the file name, and is left off when it is empty.
        Error = Message("LIB_OPEN_FAILED") + FileName + (reason.empty() ? "" : "\n" + reason);
        return false;
    }
    // Swap hands the new colours to the library in one step; the old ones end up in loaded and are
    // freed when it goes out of scope.
    data::ColorLibrary.swap(loaded);
    data::ColorLibraryFile = FileName;
    // Without a data module the list refresh is skipped, but the library and the setting still
    // change.
    if (DM)
        DM->UpdateColorLibraryList();
    platform::TIniFile(SettingsFile()).WriteString("Color Lib", "Name", FileName);
    return true;
}

bool SaveColorLibraryFile(const std::string& FileName, std::string& Error)
{
    try {
        // Any exception leaves the setting pointing at the previous file.
        colour::SaveColorLibList(data::ColorLibrary, FileName);
    } catch (const std::exception& e) {
        Error = Message("LIB_SAVE_FAILED") + FileName + "\n" + e.what();
        return false;
    }
    platform::TIniFile(SettingsFile()).WriteString("Color Lib", "Name", FileName);
    return true;
}

// ---- hue range --------------------------------------------------------------------------------

void FindColorsInRange(const colour::TColorLibList& List, double L, double A, double B, double Limit,
                       colour::TColorLibList& Out)
{
    Out.clear();
    for (const auto& c : List) {
        // Empty slots are skipped, so they never reach Out.
        if (!c)
            continue;
        const float d = colour::TCMProfile::DeltaE2000(double(c->L), double(c->A), double(c->B), L, A, B, 1, 1, 1);
        // The limit is inclusive: a colour exactly Limit away is kept.
        if (d <= Limit)
            Out.push_back(CopyColorValues(*c));
    }
}

std::string HueRangeLabText(double L, double A, double B)
{
    char text[160];
    // Each value has two decimals, so L = 53.2 prints "L=53.20"; snprintf cuts the text to the
    // buffer rather than overrunning it.
    std::snprintf(text, sizeof text, "L=%2.2f   a=%2.2f   b=%2.2f   ", L, A, B);
    return text;
}

// ---- gradient ---------------------------------------------------------------------------------

int GradientStep(const std::string& Typed)
{
    // std::from_chars takes no leading spaces or "+", so both are stripped first: " +5 " gives 5
    // and " -3" gives -3.
    std::string t = Typed;
    while (!t.empty() && t.front() == ' ')
        t.erase(t.begin());
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    if (!t.empty() && t.front() == '+')
        t.erase(t.begin());
    int value = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), value);
    // Anything but a whole integer in int range falls back to 2: "" , "5x", "2.5" and an
    // overflowing number all give 2.
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size())
        return 2;
    return value;
}

TGradientCells MakeGradientCells(long double L, long double A, long double B, int Step)
{
    TGradientCells cells;
    // Only a and b are held to -127..127; L is copied unchanged into every cell.
    auto hold = [](long double v) { return std::clamp<long double>(v, -127, 127); };
    for (int i = -3; i <= 3; ++i)
        for (int j = -3; j <= 3; ++j) {
            // Row i + 3, column j + 3 of a 7 by 7 grid: (i, j) = (-3, -3) is cell 0, (0, 0) the
            // centre cell 24, (3, 3) cell 48.
            TGradientCell& c = cells[size_t((i + 3) * 7 + (j + 3))];
            c.L = L;
            // With A = 120 and Step 5, row i = 3 would give 135 and is held to 127.
            c.A = hold(A + (long double)i * Step);
            c.B = hold(B + (long double)j * Step);
            c.Text = FormatGeneral(double(c.L), 3) + " | " + FormatGeneral(double(c.A), 3) + " | " +
                     FormatGeneral(double(c.B), 3);
        }
    return cells;
}

// ---- texts ------------------------------------------------------------------------------------

std::string FormatGeneral(double Value, int Digits)
{
    // NaN and infinities print as "0" rather than as to_chars' "nan" or "inf".
    if (!std::isfinite(Value))
        return "0";
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, Value, std::chars_format::general, Digits);
    std::string s(text, r.ptr);
    const auto e = s.find('e');
    if (e != std::string::npos) {
        // "1e-07" -> "1E-7", as the program writes exponents.
        std::string mantissa = s.substr(0, e);
        std::string exponent = s.substr(e + 1);
        std::string sign;
        if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) {
            if (exponent[0] == '-')
                sign = "-";
            exponent.erase(exponent.begin());
        }
        // Leading zeros of the exponent are dropped but one digit always stays, so "1e-07" becomes
        // "1E-7" and "1e+00" would become "1E0".
        while (exponent.size() > 1 && exponent[0] == '0')
            exponent.erase(exponent.begin());
        s = mantissa + "E" + sign + exponent;
    }
    // Negative zero prints without its sign.
    if (s == "-0")
        s = "0";
    return s;
}

std::string DeltaEText(double DeltaE)
{
    // Rounds to hundredths first, then keeps 2 significant digits: 1.234 becomes 1.23 and prints "
    // dE 1.2", and 12.345 prints " dE 12".
    return " dE " + FormatGeneral(std::nearbyint(DeltaE * 100) / 100, 2);
}

std::string LibraryColorCode(long double L, long double A, long double B)
{
    return "L : " + FormatGeneral(double(L), 15) + " a : " + FormatGeneral(double(A), 15) + " b : " +
           FormatGeneral(double(B), 15);
}

} // namespace colourtools
