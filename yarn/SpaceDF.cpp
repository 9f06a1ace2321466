/*
 * Turns the wizard's yarn parameters and section table into a picture of a space-dyed yarn, and
 * hosts the window that edits them. The form reads its widgets into a TSpaceDyeParams and a list
 * of TSpaceDyeRow. CheckSpaceDyeInput refuses bad input. BuildSpaceDyePicture fills each section's
 * rows, blends the transitions and lays the twist stripes, and ScatterSpaceDyePicture jitters the
 * pixels. Creating keeps the Lab picture plus a screen copy shown in the image box. Validating,
 * enabled only after a creation, converts the Lab picture into the current yarn picture and writes
 * lengths and editor values back into the shared SpaceDyeSections and YarnEditors.
 */
#include "yarn/SpaceDF.h"

#include "data/YarnModel.h"
#include "data/YarnUnit.h"
#include "imageview/ZImage.h"
#include "imageview/ZImageBox.h"
#include "imaging/Dib.h"
#include "platform/PasRandom.h"
#include "resources/Messages.h"
#include "yarn/ColorListBox.h"
#include "yarn/MainF.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace yarn {

namespace {

// Looks up the message with this id in the SpaceDF message set; QText only converts it for Qt
// widgets.
std::string Text(const char* id) { return resources::MessageText("SpaceDF", id); }
QString QText(const char* id) { return QString::fromStdString(Text(id)); }

// Computes the yarn diameter as sqrt(1000 / Nm) / material factor, returning 0 for any non-finite
// or non-positive input or result, which callers read as a refusal. For example, an Nm value of 10
// and a factor of 10 give sqrt(100) / 10 = 1.
double Diameter(const TSpaceDyeParams& p)
{
    if (!std::isfinite(p.Count) || p.Count <= 0 || !std::isfinite(p.MaterialFactor) || p.MaterialFactor <= 0)
        return 0;
    const double nm = CountToNm(p.Count, p.Unit);
    if (!std::isfinite(nm) || nm <= 0)
        return 0;
    const double d = std::sqrt(1000 / nm) / p.MaterialFactor;
    return std::isfinite(d) && d > 0 ? d : 0;
}

// The remainder always lies in 0..n-1 for positive n, so rows before the top wrap to the bottom:
// Mod(-3, 10) = (-3 + 10) % 10 = 7, and Mod(12, 10) = 2.
int64_t Mod(int64_t x, int64_t n) { return ((x % n) + n) % n; }

// Gives a length cell's whole millimetres; text that ParseCellInt rejects counts as 0, so empty or
// garbled cells add nothing to totals.
int32_t LengthMm(const std::string& cell)
{
    int32_t v = 0;
    return ParseCellInt(cell, v) ? v : 0;
}

// Mixes byte f over byte b with weight k out of 256, rounding to nearest: k = 0 gives b, k = 256
// gives f, and f = 200, b = 100, k = 128 gives (25600 + 12800 + 128) / 256 = 150.
uint8_t Blend(uint8_t f, uint8_t b, int32_t k)
{
    return static_cast<uint8_t>((int32_t(b) * 256 + (int32_t(f) - int32_t(b)) * k + 128) / 256);
}

} // namespace

// ---- the core ------------------------------------------------------------------------------

TWizardCheck CheckSpaceDyeInput(const TSpaceDyeParams& Params, const std::vector<TSpaceDyeRow>& Rows)
{
    // The checks run in order and the first failure is the one reported; a default TWizardCheck is
    // the accepted result.
    TWizardCheck c;
    const double d = Diameter(Params);
    // A twist that rounds below 1, such as 0.4, counts as not positive.
    if (d <= 0 || !std::isfinite(Params.Twist) || !(std::nearbyint(Params.Twist) >= 1)) {
        c.Code = TWizardCheck::NotPositive;
        return c;
    }
    // Sums all section lengths in mm; a non-positive total, or one that converts to under one
    // pixel row, is reported as a zero length.
    int64_t mm = 0;
    for (const auto& r : Rows)
        mm += LengthMm(r.Length);
    const int64_t n = mm > 0 ? MmToPixels(double(mm), d) : 0;
    if (n < 1) {
        c.Code = TWizardCheck::ZeroLength;
        return c;
    }
    // Gives the pixel length of one twist turn at this diameter; a value under 1 means the twist
    // is too dense to draw.
    const int32_t period = TwistPeriod(d, Params.Twist);
    if (period < 1) {
        c.Code = TWizardCheck::TwistTooHigh;
        return c;
    }
    // The stripes trace one line as long as the period.
    if (period > MaxTwistPeriod) {
        c.Code = TWizardCheck::TooLarge;
        return c;
    }
    // The transition length is truncated to whole mm and halved in pixels, giving r rows on each
    // side of every section end. The product bound caps the rows that all transitions write
    // together, 2r per section.
    const double g = std::trunc(Params.Transition);
    const int64_t r = g > 0 ? MmToPixels(g, d) / 2 : 0;
    // The transitions' rows are drawn one by one: their total is bounded too.
    if (n > MaxYarnPictureWidth || r > MaxYarnPictureWidth ||
        2 * r * int64_t(Rows.size()) > 4 * MaxYarnPictureWidth) {
        c.Code = TWizardCheck::TooLarge;
        return c;
    }
    // Each section's own pixel length is bounded in magnitude too, since the build fills up to
    // that many rows per section.
    for (const auto& row : Rows) {
        if (std::llabs(MmToPixels(LengthMm(row.Length), d)) > 4 * MaxYarnPictureWidth) {
            c.Code = TWizardCheck::TooLarge;
            return c;
        }
    }
    return c;
}

TWizardCheck BuildSpaceDyePicture(const TSpaceDyeParams& Params, const std::vector<TSpaceDyeRow>& Rows,
                                  std::unique_ptr<imaging::TZDataBitMap>& Picture)
{
    // Recomputes the same values the check used. Picture is replaced only on success, so a refused
    // build leaves the caller's picture untouched.
    const TWizardCheck c = CheckSpaceDyeInput(Params, Rows);
    if (!c.IsOk())
        return c;
    const double d = Diameter(Params);
    int64_t mm = 0;
    for (const auto& r : Rows)
        mm += LengthMm(r.Length);
    const int64_t N = MmToPixels(double(mm), d);
    const int32_t P = TwistPeriod(d, Params.Twist);
    // The picture is 20 columns wide and N rows high, one row per pixel of yarn length; a failed
    // allocation is reported as too large.
    auto pic = NewLabPicture(20, static_cast<int32_t>(N), 255);
    if (!pic)
        return TWizardCheck::Refusal(TWizardCheck::TooLarge);
    // Sets all 20 columns of one row, so a row is never partly coloured before the stripes are
    // laid.
    auto fillRow = [&pic](int64_t row, uint32_t color) {
        for (int32_t x = 0; x < 20; ++x)
            SetLabPx(*pic, x, int32_t(row), color);
    };
    // Sections, wrapping round the picture.
    std::vector<int64_t> m;
    // s is the running start row of each section. Each section fills at most N rows, so it never
    // overwrites itself after wrapping, and Mod wraps rows past the bottom back to the top.
    int64_t s = 0;
    for (const auto& r : Rows) {
        const int64_t rows = MmToPixels(LengthMm(r.Length), d);
        // Section heights are kept for the transition pass, which walks the same cumulative ends.
        m.push_back(rows);
        // The top byte of every section colour is forced to 0xFF, whatever the row carried.
        const uint32_t color = r.Color | 0xFF000000u;
        for (int64_t i = 0; i < std::min(rows, N); ++i)
            fillRow(Mod(s + i, N), color);
        s += rows;
    }
    // Transitions: from the colour before each section's end to the one after.
    const double g = std::trunc(Params.Transition);
    if (g > 0) {
        const int64_t r = MmToPixels(g, d) / 2;
        // e is the cumulative end of section k. f is read r rows before it and b r rows after it,
        // both wrapped, from the picture as filled so far, so the last section's end blends into
        // the first rows.
        int64_t e = 0;
        for (size_t k = 0; k < m.size() && r > 0; ++k) {
            e += m[k];
            const uint32_t f = GetLabPx(*pic, 0, int32_t(Mod(e - r, N)));
            const uint32_t b = GetLabPx(*pic, 0, int32_t(Mod(e + r, N)));
            for (int64_t x = e - r; x < e + r; ++x) {
                // Weight w falls from 255 at e - r towards 0 at e + r; for r = 2 the four rows get
                // w = 255, 192, 128, 64 and kk = 255, 192, 128, 64.
                const int64_t w = 255 - (x - (e - r)) * 255 / (2 * r);
                uint32_t out = b;
                // A zero weight writes b unchanged; otherwise each of the pixel's four bytes is
                // blended separately with weight kk.
                if (w != 0) {
                    const int32_t kk = int32_t(((w + 1) * 255) / 256);
                    out = 0;
                    for (int byte = 0; byte < 4; ++byte)
                        out |= uint32_t(Blend(uint8_t(f >> (8 * byte)), uint8_t(b >> (8 * byte)), kk)) << (8 * byte);
                }
                fillRow(Mod(x, N), out);
            }
        }
    }
    // The stripes come last so they lie over both sections and transitions; they are built from
    // the twist period, relief, roundness and direction for the picture's full height.
    LayTwistStripes(*pic, 0, MakeTwistStripes(P, Params.Relief, Params.Roundness, Params.TwistDirection, pic->Height()));
    Picture = std::move(pic);
    return c;
}

void ScatterSpaceDyePicture(imaging::TZDataBitMap& Picture)
{
    // A picture with no image is left as it is.
    if (!Picture.HasImage())
        return;
    const int32_t w = Picture.Width(), h = Picture.Height();
    // Snapshots every row, w pixels of 4 bytes each, so each moved pixel is taken from the
    // unscattered picture and not from one already moved in this pass.
    std::vector<uint32_t> copy(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(&copy[size_t(y) * size_t(w)], Picture.Rows()[size_t(y)], size_t(w) * 4);
    for (int32_t i = 0; i < h; ++i) {
        for (int32_t j = 0; j < w; ++j) {
            // Most pixels stay put: only draws below 4 move one.
            if (platform::Random(20) >= 4)
                continue;
            // The source pixel is offset from (j, i) by a draw minus 4 in each direction and
            // clamped inside the picture, so edge pixels take from the edge.
            const int32_t row = std::clamp(i + platform::Random(8) - 4, 0, h - 1);
            const int32_t col = std::clamp(j + platform::Random(8) - 4, 0, w - 1);
            SetLabPx(Picture, j, i, copy[size_t(row) * size_t(w) + size_t(col)]);
        }
    }
}

bool SpaceDyeToYarnPicture(const imaging::TZDataBitMap& Picture, imaging::TDibImage& Out)
{
    // The conversion is shared with the other wizards; false means no yarn picture could be made.
    return WizardToYarnPicture(Picture, Out);
}

// ---- the window ----------------------------------------------------------------------------

TSpaceDyeForm::TSpaceDyeForm(QWidget* Parent) : QWidget(Parent)
{
    // Builds the parameter bar, the section table beside the image box and the two buttons, then
    // wires them. FormCreate runs last because it fills widgets created here.
    setObjectName("SpaceDyeForm");
    auto* main = new QVBoxLayout(this);
    auto* bar = new QGridLayout;
    main->addLayout(bar);
    auto label = [this](const char* id) {
        auto* l = new QLabel(QText(id), this);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    fil_titre = WizardDoubleEdit(this, "fil_titre", 0.01, 100000, 2);
    TitreCb = new QComboBox(this);
    TitreCb->setObjectName("TitreCb");
    for (const char* u : CountUnitNames)
        TitreCb->addItem(u);
    fil_densite = WizardDoubleEdit(this, "fil_densite", 0.01, 1000, 2);
    RG_sens_fil = new QComboBox(this);
    RG_sens_fil->setObjectName("RG_sens_fil");
    // The third direction item is the "none" choice, matching TwistDirection 2.
    RG_sens_fil->addItems({"S", "Z", QText("IDS_12")});
    TorsionEdit = WizardDoubleEdit(this, "TorsionEdit", 0, 100000, 0);
    RowEdit = new QSpinBox(this);
    RowEdit->setObjectName("RowEdit");
    // Allows 2 to 20 sections; without keyboard tracking, the table is resized only when an edit
    // is committed, not on every keystroke.
    RowEdit->setRange(2, 20);
    RowEdit->setValue(4);
    RowEdit->setKeyboardTracking(false);
    DegradeEdit = WizardDoubleEdit(this, "DegradeEdit", 1, 900, 0);
    DegradeEdit->setValue(3);
    ContrastEdit = WizardDoubleEdit(this, "ContrastEdit", 1, 100, 0);
    ContrastEdit->setValue(25);
    RondeurEdit = WizardDoubleEdit(this, "RondeurEdit", 0, 100, 0);

    bar->addWidget(label("IDS_6"), 0, 0);
    bar->addWidget(fil_titre, 0, 1);
    bar->addWidget(TitreCb, 0, 2);
    bar->addWidget(label("IDS_7"), 0, 3);
    bar->addWidget(fil_densite, 0, 4);
    bar->addWidget(label("IDS_9"), 1, 0);
    bar->addWidget(RowEdit, 1, 1);
    bar->addWidget(label("IDS_10"), 1, 3);
    bar->addWidget(DegradeEdit, 1, 4);
    bar->addWidget(label("IDS_8"), 2, 0);
    bar->addWidget(RG_sens_fil, 2, 1, 1, 2);
    bar->addWidget(label("IDS_11"), 2, 3);
    bar->addWidget(TorsionEdit, 2, 4);
    bar->addWidget(label("IDS_13"), 2, 5);
    bar->addWidget(ContrastEdit, 2, 6);
    bar->addWidget(label("IDS_14"), 2, 7);
    bar->addWidget(RondeurEdit, 2, 8);
    bar->setColumnStretch(9, 1);

    auto* body = new QHBoxLayout;
    main->addLayout(body, 1);
    Grid1 = new QTableWidget(this);
    Grid1->setObjectName("Grid1");
    Grid1->setColumnCount(2);
    Grid1->horizontalHeader()->hide();
    Grid1->verticalHeader()->hide();
    // Drops land on the viewport, so its events go through eventFilter, which accepts only library
    // colours on section colour cells.
    Grid1->setAcceptDrops(true);
    Grid1->viewport()->setAcceptDrops(true);
    Grid1->viewport()->installEventFilter(this);
    Grid1->setMinimumWidth(300);
    Grid1->setColumnWidth(0, 100);
    Grid1->setColumnWidth(1, 180);
    body->addWidget(Grid1, 0);
    Z = new imageview::TZImageBox(this);
    Z->setObjectName("Z");
    Z->setMinimumSize(200, 200);
    body->addWidget(Z, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    CreateYarn = new QPushButton(QText("IDS_4"), this);
    CreateYarn->setObjectName("CreateYarn");
    ValidateYarn = new QPushButton(QText("IDS_5"), this);
    ValidateYarn->setObjectName("ValidateYarn");
    // Validation needs a created picture, so the button stays off until CreateYarnClick succeeds.
    ValidateYarn->setEnabled(false);
    buttons->addWidget(CreateYarn);
    buttons->addWidget(ValidateYarn);
    main->addLayout(buttons);

    QObject::connect(RowEdit, &QSpinBox::valueChanged, this, [this](int) { RowEditChange(); });
    // Only edits of the length column refresh the footer; filling_ stops the table's own
    // programmatic writes, including the footer's, from re-entering UpdateFooter.
    QObject::connect(Grid1, &QTableWidget::cellChanged, this, [this](int, int c) {
        if (!filling_ && c == 0)
            UpdateFooter();
    });
    QObject::connect(CreateYarn, &QPushButton::clicked, this, [this] { CreateYarnClick(); });
    QObject::connect(ValidateYarn, &QPushButton::clicked, this, [this] { ValidateYarnClick(); });
    setWindowTitle(QText("IDS_1"));
    FormCreate();
}

TSpaceDyeForm::~TSpaceDyeForm()
{
    // The image box must drop its pointer to the display picture before the members owning that
    // picture are destroyed, which happens before the child box itself goes.
    if (Z)
        Z->GetImage()->SetBitmap(nullptr);
    // The main window's pointer is cleared only if it still names this form.
    if (FrmMain && FrmMain->SpaceDyeForm == this)
        FrmMain->SpaceDyeForm = nullptr;
}

void TSpaceDyeForm::FormCreate()
{
    // Row 0 is a bold header, rows 1..n hold the sections from SpaceDyeSections, and row n + 1 is
    // a fixed footer with the length total.
    filling_ = true;
    const int n = std::clamp(SpaceDyeSectionCount, 1, 20);
    Grid1->setRowCount(n + 2);
    for (int c = 0; c < 2; ++c) {
        QTableWidgetItem* it = WizardCell(Grid1, 0, c);
        it->setText(QText(c == 0 ? "IDS_2" : "IDS_3"));
        SetWizardCellFixed(it, true);
        QFont f = it->font();
        f.setBold(true);
        it->setFont(f);
        it->setBackground(palette().button());
    }
    for (int k = 0; k < n; ++k) {
        const TSpaceDyeSection& s = SpaceDyeSections[size_t(k)];
        QTableWidgetItem* len = WizardCell(Grid1, k + 1, 0);
        len->setText(QString::number(s.Length));
        SetWizardCellFixed(len, false);
        QTableWidgetItem* col = WizardCell(Grid1, k + 1, 1);
        SetWizardCellFixed(col, true);
        WizardColorCell(col, s.Color, s.Name);
    }
    for (int c = 0; c < 2; ++c)
        SetWizardCellFixed(WizardCell(Grid1, n + 1, c), true);
    filling_ = false;
    UpdateFooter();
    // Editor values come from the shared YarnEditors; combo indices are clamped, so a stored value
    // out of range still selects an item.
    const TYarnEditors& e = YarnEditors;
    fil_titre->setValue(e.fil_titre);
    TitreCb->setCurrentIndex(std::clamp(e.TitreCb, 0, 4));
    fil_densite->setValue(e.fil_densite);
    RondeurEdit->setValue(e.RondeurEdit);
    TorsionEdit->setValue(e.fil_torsion);
    RG_sens_fil->setCurrentIndex(std::clamp(e.RG_sens_fil, 0, 2));
    // Empty pictures stand until the first creation; ValidateYarnClick refuses one with no image.
    SpaceDyePicture = std::make_unique<imaging::TZDataBitMap>();
    SpaceDyeDisplayPicture = std::make_unique<imaging::TZDataBitMap>();
}

void TSpaceDyeForm::RowEditChange()
{
    // before is the section count the table had: growing adds rows from there, and shrinking
    // simply drops the last rows.
    const int n = RowEdit->value();
    const int before = Grid1->rowCount() - 2;
    filling_ = true;
    Grid1->setRowCount(n + 2);
    // Rows the editor adds start with a length of 10.
    for (int k = before; k < n; ++k) {
        QTableWidgetItem* len = WizardCell(Grid1, k + 1, 0);
        len->setText("10");
        SetWizardCellFixed(len, false);
        QTableWidgetItem* col = WizardCell(Grid1, k + 1, 1);
        SetWizardCellFixed(col, true);
        // The colour comes from the shared section table, so a re-added section keeps the colour
        // dropped on it earlier.
        WizardColorCell(col, SpaceDyeSections[size_t(k)].Color, SpaceDyeSections[size_t(k)].Name);
    }
    // The new footer row may have been a section row, so its text, colours and fixed state are
    // reset.
    for (int c = 0; c < 2; ++c) {
        QTableWidgetItem* it = WizardCell(Grid1, n + 1, c);
        it->setText({});
        it->setBackground(QBrush());
        it->setForeground(palette().text());
        SetWizardCellFixed(it, true);
    }
    filling_ = false;
    UpdateFooter();
}

void TSpaceDyeForm::UpdateFooter()
{
    // Sums rows 1..n, the rows between header and footer, with unparsable cells adding 0; filling_
    // keeps the footer write from re-entering this method through cellChanged.
    const int n = Grid1->rowCount() - 2;
    int64_t sum = 0;
    for (int r = 1; r <= n; ++r)
        sum += LengthMm(WizardCell(Grid1, r, 0)->text().toStdString());
    filling_ = true;
    WizardCell(Grid1, n + 1, 0)->setText(QString::number(sum));
    filling_ = false;
}

TSpaceDyeParams TSpaceDyeForm::Params() const
{
    // Reads the widgets as they stand; validation is left to CheckSpaceDyeInput.
    TSpaceDyeParams p;
    p.Count = fil_titre->value();
    p.Unit = TitreCb->currentIndex();
    p.MaterialFactor = fil_densite->value();
    p.Twist = TorsionEdit->value();
    p.TwistDirection = RG_sens_fil->currentIndex();
    p.Transition = DegradeEdit->value();
    p.Relief = ContrastEdit->value();
    p.Roundness = RondeurEdit->value();
    return p;
}

std::vector<TSpaceDyeRow> TSpaceDyeForm::Rows() const
{
    std::vector<TSpaceDyeRow> rows;
    const int n = Grid1->rowCount() - 2;
    // Lengths come from the cells as text, but colours come from SpaceDyeSections, which GridDrop
    // keeps in step with the colour cells. A missing cell gives an empty length, which counts as
    // 0.
    for (int k = 0; k < n; ++k) {
        const QTableWidgetItem* it = Grid1->item(k + 1, 0);
        rows.push_back({it ? it->text().toStdString() : std::string(), SpaceDyeSections[size_t(k)].Color});
    }
    return rows;
}

bool TSpaceDyeForm::GridDrop(int Row, int Column, const QMimeData* Data)
{
    std::array<uint8_t, 3> lab{};
    std::string name;
    const int n = Grid1->rowCount() - 2;
    // Only a library colour dropped on a section's colour cell is taken; the header, footer and
    // length cells refuse it.
    if (!ReadLibraryColorMime(Data, lab, name) || Column != 1 || Row < 1 || Row > n)
        return false;
    // The contrast editor's value is stored, rounded, in YarnContrast each time a colour is
    // dropped.
    YarnContrast = static_cast<int32_t>(std::nearbyint(ContrastEdit->value()));
    // The colour goes into the shared section table, so it outlives the window, and the cell is
    // redrawn from it.
    TSpaceDyeSection& s = SpaceDyeSections[size_t(Row - 1)];
    s.Color = LabPixel(lab[0], lab[1], lab[2], 255);
    s.Name = name;
    WizardColorCell(WizardCell(Grid1, Row, 1), s.Color, name);
    return true;
}

bool TSpaceDyeForm::CreateYarnClick()
{
    std::unique_ptr<imaging::TZDataBitMap> picture;
    // A refusal is shown, and the previous picture and display are kept.
    const TWizardCheck c = BuildSpaceDyePicture(Params(), Rows(), picture);
    if (!c.IsOk()) {
        ShowWizardCheck(c);
        return false;
    }
    // Scatter is applied to the Lab picture only after a successful build, so each creation
    // scatters afresh.
    ScatterSpaceDyePicture(*picture);
    // The box is detached before the assignments free the pictures it shows.
    Z->GetImage()->SetBitmap(nullptr);
    SpaceDyePicture = std::move(picture);
    SpaceDyeDisplayPicture = std::make_unique<imaging::TZDataBitMap>();
    // A failed screen conversion is reported when a message handler is set, yet the picture is
    // still shown and validation allowed.
    if (!LabPictureToScreen(*SpaceDyePicture, *SpaceDyeDisplayPicture) && ShowMainMessage)
        ShowMainMessage(MsgProfileConversionFailed);
    Z->GetImage()->SetBitmap(SpaceDyeDisplayPicture.get());
    ValidateYarn->setEnabled(true);
    return true;
}

bool TSpaceDyeForm::ValidateYarnClick()
{
    // Needs a picture from CreateYarnClick; the empty one FormCreate makes is refused.
    if (!SpaceDyePicture || !SpaceDyePicture->HasImage())
        return false;
    auto picture = std::make_unique<TDibImage>();
    // A failed conversion is reported as a too-large picture and changes nothing.
    if (!SpaceDyeToYarnPicture(*SpaceDyePicture, *picture)) {
        ShowWizardCheck(TWizardCheck::Refusal(TWizardCheck::TooLarge));
        return false;
    }
    CurrentYarnPicture = std::move(picture);
    // From here the wizard's state is committed: the section count and lengths go into
    // SpaceDyeSections, and the editor values into YarnEditors, with twist and roundness truncated
    // to whole numbers and RetorsEdit set to 1.
    const std::vector<TSpaceDyeRow> rows = Rows();
    SpaceDyeSectionCount = static_cast<int32_t>(rows.size());
    for (size_t k = 0; k < rows.size(); ++k)
        SpaceDyeSections[k].Length = LengthMm(rows[k].Length);
    TYarnEditors& e = YarnEditors;
    e.TitreCb = TitreCb->currentIndex();
    e.fil_titre = fil_titre->value();
    e.RetorsEdit = 1.0;
    e.fil_densite = fil_densite->value();
    e.RondeurEdit = static_cast<int32_t>(std::trunc(RondeurEdit->value()));
    e.RG_sens_fil = RG_sens_fil->currentIndex();
    e.fil_torsion = static_cast<int32_t>(std::trunc(TorsionEdit->value()));
    // Marks the yarn as space-dyed before WizardValidated runs, then closes the wizard window.
    YarnType = ykSpaceDye;
    WizardValidated();
    CloseWizardWindow(this);
    return true;
}

void TSpaceDyeForm::closeEvent(QCloseEvent* e)
{
    // Closing frees both pictures after detaching the box. It also drops the main window's
    // pointer, so the next command makes a new form.
    Z->GetImage()->SetBitmap(nullptr);
    SpaceDyePicture.reset();
    SpaceDyeDisplayPicture.reset();
    if (FrmMain && FrmMain->SpaceDyeForm == this)
        FrmMain->SpaceDyeForm = nullptr;
    QWidget::closeEvent(e);
}

bool TSpaceDyeForm::eventFilter(QObject* o, QEvent* e)
{
    // For drag moves the callback only tests, with the same rules as GridDrop, whether the drop
    // would be taken; on the drop it calls GridDrop.
    if (o == Grid1->viewport())
        return WizardGridDragEvent(Grid1, e, [this](int r, int c, const QMimeData* d, bool drop) {
            if (!drop) {
                std::array<uint8_t, 3> lab{};
                std::string name;
                return ReadLibraryColorMime(d, lab, name) && c == 1 && r >= 1 && r <= Grid1->rowCount() - 2;
            }
            return GridDrop(r, c, d);
        });
    return QWidget::eventFilter(o, e);
}

// ---- the main window's command ------------------------------------------------------------

void TFrmMain::ActSpaceDyeWizardExecute()
{
    // One form exists at a time: the existing one is shown again, and created tells
    // ShowWizardWindow whether it is new.
    const bool created = !SpaceDyeForm;
    if (created)
        SpaceDyeForm = new TSpaceDyeForm;
    ShowWizardWindow(SpaceDyeForm, created);
}

} // namespace yarn
