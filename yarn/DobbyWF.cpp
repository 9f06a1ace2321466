/*
 * Builds the weave wizard and the fabric-model writes it triggers. DobbyWeave turns the selected
 * item into a lift-plan matrix, and the dialog previews it. OK first re-reads the edited densities
 * and checks them with CheckDobbyDensities. Only if they pass does it call WriteDobbyWeave and
 * then WriteDefaultContexture to store them in the INI file. The densities are read back from the
 * same file when the dialog opens. CompleteDobbyFabric later fills in the rest of the fabric model
 * from ShaftCount, using the TDM extend and compute steps in a fixed order. Every close of the
 * dialog goes through done, which empties WeaveMatrix.
 */
#include "yarn/DobbyWF.h"

#include "data/DM.h"
#include "data/FabricFile.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "data/YarnTables.h"
#include "platform/IniFile.h"
#include "resources/Messages.h"
#include "simulation/YarnGeometry.h"
#include "yarn/MainF.h"
#include "yarn/UnitSpin.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace yarn {

namespace {

constexpr const char* IniSection = "Default contexture";
constexpr const char* WarpKey = "Warp Density";
constexpr const char* WeftKey = "Weft Density";

std::string Text(const char* id) { return resources::MessageText("DobbyWF", id); }
QString QText(const char* id) { return QString::fromStdString(Text(id)); }

// x mod 4 in 0..3, also for a negative x.
int Mod4(int x) { return ((x % 4) + 4) % 4; }

// The ends a warp density (per centimetre) gives over the fabric's width.
long double EndsOver150(long double WarpDensity) { return std::nearbyint(WarpDensity * DobbyFabricWidth); }

// Swapping with an empty vector frees the storage, which clear alone would keep.
template <class T>
void Release(std::vector<T>& v)
{
    std::vector<T>().swap(v);
}

} // namespace

// By default this runs the dialog's own modal loop.
std::function<int(TDobbyWizardFrom&)> DobbyWizardExec = [](TDobbyWizardFrom& w) { return w.exec(); };

// ---- the core --------------------------------------------------------------------------

TMatrix DobbyWeave(int Item)
{
    // Items other than 1 and 2 fall through to the plain weave in the switch below.
    const int n = Item == 2 ? 8 : 4;
    TMatrix w(size_t(n), std::vector<uint8_t>(size_t(n), 0));
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            bool up;
            switch (Item) {
            case 1: // 2/2 twill
                // Each row moves the two raised ends one column to the right. Row 0 raises columns
                // 0 and 1, and row 1 raises columns 1 and 2.
                up = Mod4(c - r) <= 1;
                break;
            case 2: // double 2/2 twill: the twill with every end and pick doubled
                up = Mod4(c / 2 - r / 2) <= 1;
                break;
            default: // plain weave
                // Cell (0,0) is down and (0,1) is up, so the pattern alternates along each row and
                // each column.
                up = (r + c) % 2 == 1;
                break;
            }
            w[size_t(r)][size_t(c)] = up ? 1 : 0;
        }
    }
    return w;
}

std::string DobbyIniFileName()
{
    // Callers read the empty name as "no store". Reading then keeps the defaults, and writing
    // returns false.
    if (ProductFolder.empty())
        return {};
    std::string folder = ProductFolder;
    if (folder.back() != '/')
        folder += '/';
    return folder + "Vexo-Yarn.ini";
}

void ReadDefaultContexture(long double& WarpDensity, long double& WeftDensity)
{
    // Set first, so both defaults hold when no file name exists.
    WarpDensity = DefaultWarpDensity;
    WeftDensity = DefaultWeftDensity;
    const std::string name = DobbyIniFileName();
    if (name.empty())
        return;
    const platform::TIniFile ini(name);
    const double warp = ini.ReadFloat(IniSection, WarpKey, DefaultWarpDensity);
    const double weft = ini.ReadFloat(IniSection, WeftKey, DefaultWeftDensity);
    // A number too large for a double is no density.
    if (std::isfinite(warp))
        WarpDensity = warp;
    if (std::isfinite(weft))
        WeftDensity = weft;
}

bool WriteDefaultContexture(long double WarpDensity, long double WeftDensity)
{
    const std::string name = DobbyIniFileName();
    if (name.empty())
        return false;
    platform::TIniFile ini(name);
    // Both keys are written in one update, and EndUpdate gives the result of saving.
    ini.BeginUpdate();
    ini.WriteFloat(IniSection, WarpKey, static_cast<double>(WarpDensity));
    ini.WriteFloat(IniSection, WeftKey, static_cast<double>(WeftDensity));
    return ini.EndUpdate();
}

std::string CheckDobbyDensities(long double WarpDensity, long double WeftDensity)
{
    // Every end of the width needs an entry of the per-end tables, and the
    // reed and the repeat sizes divide by the ends and the weft density.
    if (!std::isfinite(WarpDensity) || WarpDensity <= 0 || EndsOver150(WarpDensity) < 1 ||
        EndsOver150(WarpDensity) > MaxTableEntries)
        return Text("IDS_9");
    if (!std::isfinite(WeftDensity) || WeftDensity <= 0)
        return Text("IDS_10");
    return {};
}

void WriteDobbyWeave(const TMatrix& Weave, long double WarpDensity, long double WeftDensity)
{
    // A weave of r rows by c columns becomes r picks and c shafts. For example, the 8 × 8 double
    // twill gives 8 shafts and 8 picks.
    const int32_t rows = static_cast<int32_t>(Weave.size());
    const int32_t columns = Weave.empty() ? 0 : static_cast<int32_t>(Weave[0].size());
    // No colourway of a former fabric stays flagged or counted.
    for (int c = 0; c < data::FabricColourways; ++c) {
        data::ColourwayFlags[size_t(c)].fill(0);
        data::ColourwayQuantities[size_t(c)] = std::string(1, '0');
    }
    // The yarn pictures of every colourway go, with their temporary files.
    data::FreeYarnPictures(true, false);
    // The former weave, the layout's records and names.
    WeaveMatrix.clear();
    // Released rather than cleared, so the geometry of the former fabric frees its memory.
    Release(simulation::EndGeometry);
    Release(simulation::PickGeometry);
    LiftPlan.clear();
    for (auto& row : data::ColourwayCrossNames)
        for (std::string& name : row)
            name.clear();
    EmptyDents.fill(0);
    // The weave is the lift plan of a straight draw.
    ShaftCount = columns;
    PicksInRepeat = rows;
    ThreadingRepeat = columns;
    LiftPlan = Weave;
    // A plain width without selvedges.
    FinishedWidth = DobbyFabricWidth;
    RawWidth = DobbyFabricWidth;
    TotalEnds = static_cast<int32_t>(EndsOver150(WarpDensity));
    LeftSelvedgeEnds = 0;
    RightSelvedgeEnds = 0;
    BodyEnds = TotalEnds;
    // Densities and reed (two ends per dent).
    WeftDensities.fill(WeftDensity);
    ReedNumber = static_cast<long double>(TotalEnds) / 173 / 2;
    WarpFinishedDensity = WarpDensity;
    ::WarpDensity = WarpDensity;
}

void CompleteDobbyFabric(TDM& Dm)
{
    WeaveMatrix.clear();
    IsJacquard = false;
    // At least one shaft, so the modulo in the draw loop below never divides by zero.
    const int32_t shafts = ShaftCount >= 1 ? ShaftCount : 1;
    ThreadingRepeat = shafts;
    PicksInRepeat = shafts;
    ColourwayCount = 1;
    WarpSequenceLength = 1;
    WarpSequence[0] = 0;
    WeftSequenceLength = 1;
    WeftSequence[0] = 0;
    // Each Extend call needs the base entries set just above it, so the base tables come first.
    Dm.ExtendWarpSequence();
    Dm.ExtendWeftSequence();
    // Two ends per dent.
    DentingRepeat = 4;
    // Over the denting repeat of 4, markers 0, 0, 1, 1 pair the ends two by two.
    DentMarkers[0] = 0;
    DentMarkers[1] = 0;
    DentMarkers[2] = 1;
    DentMarkers[3] = 1;
    TuftsEnabled = false;
    PickTableLength = 1;
    PickFlags[0] = 0;
    // A straight draw: end e on shaft e.
    for (int32_t e = 0; e < ThreadingRepeat; ++e)
        Threading[size_t(e)] = e % shafts;
    Dm.ExtendThreading();
    std::fill(EmptyDents.begin(), EmptyDents.begin() + 15000, 0);
    Dm.ExtendDentMarkers();
    Dm.ExtendPickTable();
    // The densities are computed last, once threading, dents and picks are all extended.
    Dm.ComputeWarpDensity();
    Dm.ComputeWeftDensities();
}

// ---- the window -------------------------------------------------------------------------

TDobbyPreview::TDobbyPreview(TDobbyWizardFrom& Form, QWidget* Parent) : QWidget(Parent), form_(Form)
{
    // Eight cells of 10 pixels each way.
    setFixedSize(80, 80);
}

void TDobbyPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    form_.PaintBox1Paint(p);
}

TDobbyWizardFrom::TDobbyWizardFrom(QWidget* Parent) : QDialog(Parent)
{
    setObjectName("DobbyWizardFrom");
    setModal(true);
    auto* main = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    RGArmure = new QGroupBox(this);
    RGArmure->setObjectName("RGArmure");
    auto* items = new QVBoxLayout(RGArmure);
    RGArmureItems = new QButtonGroup(this);
    // The button ids 0, 1 and 2 are the item numbers that DobbyWeave takes.
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(RGArmure);
        b->setObjectName(QString("RGArmure%1").arg(i));
        items->addWidget(b);
        RGArmureItems->addButton(b, i);
        items_.push_back(b);
    }
    // Checked at once, so ItemIndex gives 0 and not -1 when FormCreate runs.
    items_[0]->setChecked(true);
    top->addWidget(RGArmure, 1);
    PaintBox1 = new TDobbyPreview(*this, this);
    PaintBox1->setObjectName("PaintBox1");
    top->addWidget(PaintBox1, 0, Qt::AlignCenter);
    main->addLayout(top);

    gb = new QGroupBox(this);
    gb->setObjectName("gb");
    auto* densities = new QHBoxLayout(gb);
    ChaineEdit = new TUnitSpinEdit(gb);
    ChaineEdit->setObjectName("ChaineEdit");
    Label1 = new QLabel("X", gb);
    Label1->setAlignment(Qt::AlignCenter);
    TrameEdit = new TUnitSpinEdit(gb);
    TrameEdit->setObjectName("TrameEdit");
    // Wide enough for a value such as "88888.88" plus the spin buttons and a margin.
    const int editWidth = fontMetrics().horizontalAdvance("88888.88") + TUnitSpinEdit::ButtonWidth() + 12;
    for (TUnitSpinEdit* e : {ChaineEdit, TrameEdit})
        e->setMinimumWidth(editWidth);
    densities->addWidget(ChaineEdit, 1);
    densities->addWidget(Label1);
    densities->addWidget(TrameEdit, 1);
    main->addWidget(gb);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OkBtn = new QPushButton(this);
    OkBtn->setObjectName("OkBtn");
    OkBtn->setDefault(true);
    buttons->addWidget(OkBtn);
    main->addLayout(buttons);
    // The dialog takes its layout's size and cannot be resized.
    main->setSizeConstraint(QLayout::SetFixedSize);

    QObject::connect(RGArmureItems, &QButtonGroup::idClicked, this, [this](int) { RGArmureClick(); });
    QObject::connect(OkBtn, &QPushButton::clicked, this, [this] { GoBtnClick(); });
    SetTexts();
    FormCreate();
}

TDobbyWizardFrom::~TDobbyWizardFrom() = default;

void TDobbyWizardFrom::SetTexts()
{
    setWindowTitle(QText("IDS_1"));
    RGArmure->setTitle(QText("IDS_2"));
    for (int i = 0; i < items_.size(); ++i)
        items_[i]->setText(QText(i == 0 ? "IDS_3" : i == 1 ? "IDS_4" : "IDS_5"));
    gb->setTitle(QText("IDS_6"));
    ChaineEdit->setToolTip(QText("IDS_11"));
    TrameEdit->setToolTip(QText("IDS_12"));
    OkBtn->setText(QText("IDS_8"));
}

int TDobbyWizardFrom::ItemIndex() const { return RGArmureItems->checkedId(); }

void TDobbyWizardFrom::SetItemIndex(int Item)
{
    if (Item < 0 || Item >= items_.size())
        return;
    // Checking a button from code does not emit idClicked, so the weave and the preview are
    // updated by a direct call.
    items_[Item]->setChecked(true);
    RGArmureClick();
}

void TDobbyWizardFrom::FormCreate()
{
    // The editors hold per-centimetre values and show them in the density unit.
    const bool keep = UnitSpinKeepText;
    // Set to true only around the two SetFactorUnit calls, and restored to its former value
    // afterwards.
    UnitSpinKeepText = true;
    // A factor of 0 would make the reciprocal meaningless, so 1 is used in its place.
    const long double factor = data::DensityUnitFactor != 0 ? 1.0L / data::DensityUnitFactor : 1.0L;
    ChaineEdit->SetFactorUnit(factor);
    TrameEdit->SetFactorUnit(factor);
    UnitSpinKeepText = keep;
    long double warp, weft;
    ReadDefaultContexture(warp, weft);
    ChaineEdit->SetValue(warp);
    TrameEdit->SetValue(weft);
    // Computed here because the constructor's first checked item has not sent a click.
    Weave = DobbyWeave(ItemIndex());
}

void TDobbyWizardFrom::RGArmureClick()
{
    Weave = DobbyWeave(ItemIndex());
    PaintBox1->update();
}

void TDobbyWizardFrom::PaintBox1Paint(QPainter& Canvas) const
{
    const int rows = WeaveRows();
    const int columns = WeaveColumns();
    // Guards the modulo below against a zero divisor.
    if (rows == 0 || columns == 0)
        return;
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    const QPen outline(QColor(0, 0, 128), 0);
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            // The weave repeats to fill the 8 × 8 preview: a 4 × 4 weave shows twice each way, an
            // 8 × 8 weave once.
            const bool up = Weave[size_t(i % rows)][size_t(j % columns)] != 0;
            const int x = 10 * j;
            const int y = 70 - 10 * i; // row 0 at the bottom
            // A raised end is drawn white and a lowered one black, inside the cell's outline.
            Canvas.fillRect(x + 1, y + 1, 8, 8, up ? Qt::white : Qt::black);
            Canvas.setPen(outline);
            Canvas.setBrush(Qt::NoBrush);
            Canvas.drawRect(x, y, 9, 9);
        }
    }
}

bool TDobbyWizardFrom::GoBtnClick()
{
    // A value typed but not yet taken (pasted, say) counts as shown.
    for (TUnitSpinEdit* e : {ChaineEdit, TrameEdit}) {
        if (e->isModified()) {
            // The shown text is taken as the value again, so Value() below reflects what is on
            // screen.
            e->SetDisplayValue(e->DisplayValue());
            e->setModified(false);
        }
    }
    const long double warp = ChaineEdit->Value();
    const long double weft = TrameEdit->Value();
    const std::string refusal = CheckDobbyDensities(warp, weft);
    if (!refusal.empty()) {
        data::ShowMsg(refusal);
        (refusal == Text("IDS_9") ? ChaineEdit : TrameEdit)->setFocus();
        return false;
    }
    // The model is written before the INI file, and both are written only after the check has
    // passed.
    WriteDobbyWeave(Weave, warp, weft);
    WriteDefaultContexture(warp, weft);
    accept();
    return true;
}

void TDobbyWizardFrom::FormClose() { WeaveMatrix.clear(); }

// Overridden so that OK, Cancel and Escape all empty WeaveMatrix through FormClose.
void TDobbyWizardFrom::done(int Result)
{
    FormClose();
    QDialog::done(Result);
}

} // namespace yarn
