/*
 * Helpers for the yarn wizards: 32-bit pixel access on pictures whose bytes hold Lab values, a
 * repeating grey stripe pattern that shades a 20-pixel-wide band, refusal messages, grid-cell
 * parsing, millimetre and twist arithmetic, and Qt helpers for the wizards' windows and grids. A
 * wizard typically makes a picture with NewLabPicture, draws into it with DrawLabLine and
 * LayTwistStripes (fed by MakeTwistStripes), then hands it to WizardToYarnPicture for the yarn or
 * to LabPictureToScreen for display. Checks that fail end in ShowWizardCheck, and a successful
 * wizard calls WizardValidated to refresh the main window.
 */
#include "yarn/TwistStripes.h"

#include "colour/CMProfile.h"
#include "colour/LabSRGB.h"
#include "data/YarnModel.h"
#include "data/YarnUnit.h"
#include "imaging/Dib.h"
#include "platform/Dialogs.h"
#include "resources/Messages.h"
#include "yarn/ColorListBox.h"
#include "yarn/MainF.h"

#include <QDoubleSpinBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace yarn {

namespace {
// Ids are looked up in the "Wizards" message section.
std::string Text(const char* id) { return resources::MessageText("Wizards", id); }

// Only the first occurrence is replaced, and the text is returned unchanged when the placeholder
// is absent: Replace("row %1", "%1", "3") gives "row 3".
std::string Replace(std::string s, const std::string& what, const std::string& by)
{
    const size_t at = s.find(what);
    if (at != std::string::npos)
        s.replace(at, what.size(), by);
    return s;
}
} // namespace

// ---- pixels --------------------------------------------------------------------------------

uint32_t GetLabPx(const imaging::TZDataBitMap& Picture, int32_t X, int32_t Y)
{
    uint32_t v;
    // The pixel lies 4*X bytes into row Y. There is no bounds check, so callers keep X and Y
    // inside the picture.
    std::memcpy(&v, Picture.Rows()[size_t(Y)] + 4 * size_t(X), 4);
    return v;
}

void SetLabPx(imaging::TZDataBitMap& Picture, int32_t X, int32_t Y, uint32_t Value)
{
    std::memcpy(Picture.Rows()[size_t(Y)] + 4 * size_t(X), &Value, 4);
}

std::unique_ptr<imaging::TZDataBitMap> NewLabPicture(int32_t Width, int32_t Height, uint8_t Fill)
{
    // Gives null for a non-positive size, for a creation that throws, or for a picture with fewer
    // rows than asked.
    if (Width < 1 || Height < 1)
        return nullptr;
    auto p = std::make_unique<imaging::TZDataBitMap>();
    try {
        p->CreateImage(imaging::mmMemory, "", Width, Height, imaging::pf32bit, true);
    } catch (const std::exception&) {
        return nullptr;
    }
    if (!p->HasImage() || int64_t(p->Rows().size()) < Height)
        return nullptr;
    // Every byte of each pixel gets Fill, so a Fill of 0x80 yields 0x80808080.
    for (int32_t y = 0; y < Height; ++y)
        std::memset(p->Rows()[size_t(y)], Fill, size_t(Width) * 4);
    return p;
}

void DrawLabLine(imaging::TZDataBitMap& Picture, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, uint32_t Color)
{
    const int32_t w = Picture.Width();
    const int32_t h = Picture.Height();
    // Clipping is done per pixel, so the end points may lie outside the picture.
    TraceLine(X0, Y0, X1, Y1, [&](int32_t x, int32_t y) {
        if (x >= 0 && y >= 0 && x < w && y < h)
            SetLabPx(Picture, x, y, Color);
    });
}

// ---- twist stripes ---------------------------------------------------------------------------

TStripePicture MakeTwistStripes(int32_t P, double Contrast, double Roundness, int32_t TwistDirection,
                                int32_t MaxRows)
{
    TStripePicture s;
    // Period is at least 1, and Height is capped by both MaxRows and Period. Every byte starts at
    // mid-grey 0x80.
    s.Period = std::max(P, 1);
    s.Height = std::min(s.Period, std::max(MaxRows, 1));
    s.Pixels.assign(size_t(s.Height) * TStripePicture::Width, 0x80808080u);
    // Other direction values skip the stripes and get only the roundness shading below.
    if (TwistDirection == 0 || TwistDirection == 1) {
        // Each family is n copies of one slanted line from (0, -P) to (19, 0)
        // moved down by j, and n more moved down by j + P (j = 0 .. n - 1).
        // The line steps one pixel along its major axis, right and down, so
        // its pixels in a column are a run of rows; the copies of that run
        // cover its first row .. its last row + n - 1. Traced once, filled
        // as runs: the work is P plus the pixels painted.
        const int64_t period = s.Period;
        // With P = 50, n = 10. Any P below 5 gives n = 0: nothing is traced, every column stays
        // empty, and both families paint nothing.
        const int64_t n = period / 5;
        int64_t first[TStripePicture::Width], last[TStripePicture::Width];
        for (int32_t x = 0; x < TStripePicture::Width; ++x) {
            // A column where first > last is one the traced line never reaches.
            first[x] = INT64_MAX;
            last[x] = INT64_MIN;
        }
        if (n > 0)
            TraceLine(0, -s.Period, 19, 0, [&](int32_t x, int32_t y) {
                if (x >= 0 && x < TStripePicture::Width) {
                    first[x] = std::min<int64_t>(first[x], y);
                    last[x] = std::max<int64_t>(last[x], y);
                }
            });
        auto family = [&](int64_t offset, int32_t grey) {
            const uint32_t g = uint32_t(grey) | (uint32_t(grey) << 8) | (uint32_t(grey) << 16);
            for (int32_t x = 0; x < TStripePicture::Width; ++x) {
                if (first[x] > last[x])
                    continue;
                for (const int64_t shift : {offset, offset + period}) {
                    // Rows are clipped to 0..Height-1. For P = 50, n = 10 and a column run of
                    // -10..-8, shift 0 paints rows 0..1 (from -10 and -8+9) and shift 50 paints
                    // rows 40..49 when Height is 50.
                    const int64_t y0 = std::max<int64_t>(first[x] + shift, 0);
                    const int64_t y1 = std::min<int64_t>(last[x] + shift + n - 1, s.Height - 1);
                    for (int64_t y = y0; y <= y1; ++y) {
                        uint32_t& p = s.At(x, int32_t(y));
                        p = (p & 0xFF000000u) | g;
                    }
                }
            }
        };
        // Contrast is clamped and truncated. Contrast 40 paints the first family grey 88 and the
        // second grey 168; a negative contrast swaps which family is darker.
        const int32_t c = static_cast<int32_t>(std::trunc(std::clamp(Contrast, -1000.0, 1000.0)));
        family(0, std::max(0, 128 - c));
        // The second family starts 4n-8 rows lower (32 for n = 10). It is painted last, so it wins
        // where the two overlap.
        family(n * 4 - 8, std::min(255, 128 + c));
    }
    // Each column passes to RaiseL8 the amount -(r*(x-10)/10), with truncating division. For r =
    // 30, column 0 gets +30, column 10 gets 0 and column 19 gets -27. This runs after the
    // families, so it shades the stripes too.
    const int32_t r = static_cast<int32_t>(std::trunc(std::clamp(Roundness, -1000.0, 1000.0)));
    for (int32_t y = 0; y < s.Height; ++y)
        for (int32_t x = 0; x < TStripePicture::Width; ++x)
            s.At(x, y) = RaiseL8(s.At(x, y), -(r * (x - 10) / 10));
    // Direction 1 mirrors every row left to right, which slants the stripes the other way.
    if (TwistDirection == 1)
        for (int32_t y = 0; y < s.Height; ++y)
            std::reverse(s.Pixels.begin() + ptrdiff_t(y) * TStripePicture::Width,
                         s.Pixels.begin() + ptrdiff_t(y + 1) * TStripePicture::Width);
    return s;
}

void LayTwistStripes(imaging::TZDataBitMap& Picture, int32_t X0, const TStripePicture& Stripes)
{
    if (!Picture.HasImage() || Stripes.Height < 1)
        return;
    // The pattern repeats every Period rows. Rows from Height up to Period, which exist when
    // MaxRows capped the height, are left untouched.
    const int32_t period = std::max(Stripes.Period, Stripes.Height);
    const int32_t w = Picture.Width();
    const int32_t h = Picture.Height();
    for (int32_t i = 0; i < h; ++i) {
        const int32_t row = i % period;
        if (row >= Stripes.Height)
            continue;
        for (int32_t j = 0; j < TStripePicture::Width; ++j) {
            const int32_t x = X0 + j;
            if (x < 0 || x >= w)
                continue;
            // The stripe's low byte is measured against 128: grey 88 gives a delta of 40, and
            // mid-grey 128 gives 0.
            const int32_t delta = 128 - int32_t(Stripes.At(j, row) & 0xFFu);
            SetLabPx(Picture, x, i, RaiseL8(GetLabPx(Picture, x, i), delta));
        }
    }
}

// ---- refusals ----------------------------------------------------------------------------------

std::string WizardCheckText(const TWizardCheck& Check)
{
    // Ok gives an empty text. BadCell puts the row in %1, the column in %2 and the cell text in
    // %3.
    switch (Check.Code) {
    case TWizardCheck::Ok: return {};
    case TWizardCheck::NotPositive: return Text("IDS_1");
    case TWizardCheck::ZeroLength: return Text("IDS_2");
    case TWizardCheck::TwistTooHigh: return Text("IDS_3");
    case TWizardCheck::BadCell:
        return Replace(Replace(Replace(Text("IDS_4"), "%1", std::to_string(Check.Row)), "%2",
                               std::to_string(Check.Column)),
                       "%3", Check.Cell);
    case TWizardCheck::TooLarge: {
        // Looked up in the "Main" section by the message's Id. The built-in French or English text
        // is used when the lookup is empty or the Id is negative.
        const std::string t = resources::MessageText("Main", "IDS_" + std::to_string(MsgYarnPictureTooLarge.Id));
        if (!t.empty() && MsgYarnPictureTooLarge.Id >= 0)
            return t;
        return resources::ActiveLanguage() == resources::lgFrench ? MsgYarnPictureTooLarge.French
                                                                 : MsgYarnPictureTooLarge.English;
    }
    }
    // Reached only for a code the switch does not list.
    return {};
}

void ShowWizardCheck(const TWizardCheck& Check)
{
    if (Check.IsOk())
        return;
    // TooLarge goes through ShowMainMessage when that hook is set; every other refusal is shown as
    // a warning box.
    if (Check.Code == TWizardCheck::TooLarge && ShowMainMessage) {
        ShowMainMessage(MsgYarnPictureTooLarge);
        return;
    }
    platform::Dialogs().MessageBox(WizardCheckText(Check), "Vexo-Yarn", platform::mkWarning, platform::mbOK);
}

bool ParseCellInt(const std::string& Text, int32_t& Value)
{
    // Spaces and tabs are trimmed at both ends; text that is empty after trimming fails.
    size_t b = 0, e = Text.size();
    while (b < e && (Text[b] == ' ' || Text[b] == '\t'))
        ++b;
    while (e > b && (Text[e - 1] == ' ' || Text[e - 1] == '\t'))
        --e;
    if (b == e)
        return false;
    size_t i = b;
    bool negative = false;
    if (Text[i] == '+' || Text[i] == '-') {
        negative = Text[i] == '-';
        ++i;
    }
    if (i == e)
        return false;
    int64_t v = 0;
    for (; i < e; ++i) {
        if (Text[i] < '0' || Text[i] > '9')
            return false;
        v = v * 10 + (Text[i] - '0');
        if (v > int64_t(INT32_MAX) + 1)
            return false;
    }
    v = negative ? -v : v;
    if (v > INT32_MAX || v < INT32_MIN)
        return false;
    Value = int32_t(v);
    return true;
}

int64_t MmToPixels(double Mm, double Diameter)
{
    // Mm*20/Diameter rounded to nearest: Mm 5 with Diameter 0.5 gives 200. A non-finite or huge
    // result returns half an int64 limit instead; a negative result gives the negative bound, and
    // NaN gives the positive one.
    const double v = std::nearbyint(Mm * 20.0 / Diameter);
    if (!std::isfinite(v) || std::fabs(v) > 4e18)
        return v < 0 ? INT64_MIN / 2 : INT64_MAX / 2;
    return static_cast<int64_t>(v);
}

int32_t TwistPeriod(double Diameter, double Twist)
{
    // Both values are rounded first; a zero twist or a non-finite value gives 0. With Diameter
    // 0.5, q = 40000, and Twist 600 gives 66. Out of int32 range, a positive result becomes
    // INT32_MAX and a negative one becomes 0.
    const double t = std::nearbyint(Twist);
    const double q = std::nearbyint(20000.0 / Diameter);
    if (t == 0 || !std::isfinite(q) || !std::isfinite(t))
        return 0;
    const double p = std::trunc(q / t);
    if (p > INT32_MAX || p < INT32_MIN)
        return p > 0 ? INT32_MAX : 0;
    // Integer division of the two rounded values.
    const int64_t qi = static_cast<int64_t>(q), ti = static_cast<int64_t>(t);
    return static_cast<int32_t>(qi / ti);
}

bool WizardToYarnPicture(const imaging::TZDataBitMap& Picture, TDibImage& Out)
{
    const int32_t w = Picture.Width(), h = Picture.Height();
    // Out is asked for with height and width swapped. Picture column j becomes Out scan line
    // w-1-j, and row i becomes byte offset 4i, so the picture is turned rather than copied.
    if (!Picture.HasImage() || !imaging::NewDib32(&Out, h, w))
        return false;
    for (int32_t i = 0; i < h; ++i) {
        for (int32_t j = 0; j < w; ++j) {
            const uint32_t p = GetLabPx(Picture, j, i);
            std::memcpy(Out.ScanLine(w - 1 - j) + 4 * size_t(i), &p, 4);
        }
    }
    return true;
}


// ---- screen copy ---------------------------------------------------------------------------------

bool LabPictureToScreen(const imaging::TZDataBitMap& Source, imaging::TZDataBitMap& Target)
{
    const int32_t w = Source.Width(), h = Source.Height();
    // Target is remade at Source's size and filled with a copy of it, then converted in place. If
    // the profile conversion throws, the Lab copy is restored and the result is false.
    Target.CreateImage(imaging::mmMemory, "", w, h, imaging::pf32bit, true);
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(Target.Rows()[size_t(y)], Source.Rows()[size_t(y)], size_t(w) * 4);
    if (YarnDisplayProfile) {
        try {
            for (int32_t y = 0; y < h; ++y)
                colour::TCMProfile::LabPixelsToRGB(Target.Rows()[size_t(y)], w, YarnDisplayProfile,
                                                   colour::PixelType32Bits);
        } catch (const std::exception&) {
            for (int32_t y = 0; y < h; ++y)
                std::memcpy(Target.Rows()[size_t(y)], Source.Rows()[size_t(y)], size_t(w) * 4);
            return false;
        }
        return true;
    }
    // Without a display profile through sRGB; a yarn has few colours.
    std::unordered_map<uint32_t, uint32_t> seen;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t p = GetLabPx(Target, x, y);
            const uint32_t key = p & 0x00FFFFFFu;
            auto it = seen.find(key);
            if (it == seen.end()) {
                uint8_t r, g, b;
                // The pixel's bytes are read as L, a and b from the low byte up.
                colour::LabBytesToSRGB(uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), r, g, b);
                it = seen.emplace(key, (uint32_t(r) << 16) | (uint32_t(g) << 8) | b).first;
            }
            SetLabPx(Target, x, y, (p & 0xFF000000u) | it->second);
        }
    }
    return true;
}

} // namespace yarn

// ---- the wizards' windows ----------------------------------------------------------------
namespace yarn {
QDoubleSpinBox* WizardDoubleEdit(QWidget* Parent, const char* Name, double Min, double Max, int Decimals)
{
    auto* e = new QDoubleSpinBox(Parent);
    e->setObjectName(Name);
    e->setRange(Min, Max);
    e->setDecimals(Decimals);
    // With keyboard tracking off, the value changes only when editing finishes, not on every
    // keystroke.
    e->setKeyboardTracking(false);
    return e;
}

QTableWidgetItem* WizardCell(QTableWidget* Grid, int Row, int Column)
{
    // An empty cell gets a new item, which the grid takes ownership of.
    QTableWidgetItem* it = Grid->item(Row, Column);
    if (!it) {
        it = new QTableWidgetItem;
        Grid->setItem(Row, Column, it);
    }
    return it;
}

void SetWizardCellFixed(QTableWidgetItem* It, bool Fixed)
{
    // Fixed cells stay enabled and selectable but cannot be edited.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!Fixed)
        f |= Qt::ItemIsEditable;
    It->setFlags(f);
}

void WizardColorCell(QTableWidgetItem* It, uint32_t Lab, const std::string& Name)
{
    const uint32_t rgb = LabBytesToScreen({uint8_t(Lab), uint8_t(Lab >> 8), uint8_t(Lab >> 16)}, YarnDisplayProfile);
    // The screen value holds red in its low byte. The text colour is the complement of the
    // background.
    const QColor c(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
    It->setBackground(c);
    It->setForeground(ComplementaryColor(c));
    It->setText(QString::fromStdString(Name));
}

// Where a drag over a grid's viewport goes: to Drop with the cell under it.
bool WizardGridDragEvent(QTableWidget* Grid, QEvent* e, const std::function<bool(int, int, const QMimeData*, bool)>& Drop)
{
    // Drag and drop events are consumed here (true); every other event returns false and keeps its
    // normal handling. Drop's last argument is false while hovering and true on the real drop.
    switch (e->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* d = static_cast<QDragMoveEvent*>(e);
        const QModelIndex at = Grid->indexAt(d->position().toPoint());
        if (at.isValid() && Drop(at.row(), at.column(), d->mimeData(), false))
            d->acceptProposedAction();
        else
            d->ignore();
        // A grid that refuses the enter event gets no move events for the
        // rest of the drag: a library colour entering over another cell must
        // still reach the colour column.
        std::array<uint8_t, 3> lab{};
        std::string name;
        if (e->type() == QEvent::DragEnter && ReadLibraryColorMime(d->mimeData(), lab, name))
            d->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* d = static_cast<QDropEvent*>(e);
        const QModelIndex at = Grid->indexAt(d->position().toPoint());
        if (at.isValid() && Drop(at.row(), at.column(), d->mimeData(), true))
            d->acceptProposedAction();
        else
            d->ignore();
        return true;
    }
    default:
        return false;
    }
}

void ShowWizardWindow(QWidget* Form, bool Created)
{
    // Without the main window, its MDI area or a form, nothing happens.
    if (!FrmMain || !FrmMain->MdiArea || !Form)
        return;
    // A new form is put in a maximized sub-window that is deleted on close; a form that is already
    // shown has its sub-window activated and raised.
    if (Created) {
        QMdiSubWindow* sub = FrmMain->MdiArea->addSubWindow(Form);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWindowTitle(Form->windowTitle());
        sub->showMaximized();
        return;
    }
    if (auto* sub = qobject_cast<QMdiSubWindow*>(Form->parentWidget())) {
        FrmMain->MdiArea->setActiveSubWindow(sub);
        sub->showMaximized();
        sub->raise();
    }
    Form->raise();
}

void CloseWizardWindow(QWidget* Form)
{
    // An embedded form closes its sub-window, so it goes away together with its frame.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(Form->parentWidget()))
        sub->close();
    else
        Form->close();
}

void WizardValidated()
{
    // With the main window present, the yarn is marked modified, the UI and yarn are rebuilt, and
    // Simulate is enabled unless the window is busy. Otherwise the free UpdateYarnTypeUI hook,
    // when set, and BuildYarnImage are used.
    if (FrmMain) {
        FrmMain->YarnModified = true;
        FrmMain->UpdateYarnTypeUI();
        FrmMain->RefreshFromModel();
        FrmMain->RebuildYarn();
        FrmMain->ActSimulate->setEnabled(!FrmMain->Busy());
        return;
    }
    if (UpdateYarnTypeUI)
        UpdateYarnTypeUI();
    BuildYarnImage();
}

} // namespace yarn
