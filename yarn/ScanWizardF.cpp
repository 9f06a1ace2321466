/*
 * The textured-yarn wizard dialog: a toolbar, a working view and a result view, a zoom slider, and
 * the parameter editors. The picture being edited is a QImage, working_, with a bounded undo
 * stack. Every change to it goes through SetWorkingPicture or UndoClick, which drop the selection,
 * redraw the view and re-enable the commands. CreateYarn reads the editors into TScanParams, runs
 * CreateScannedYarn and shows the result. TexturedWizardExecute loads the form from YarnEditors.
 * After OK it writes the values back, makes the yarn kind 5 and rebuilds it.
 */
#include "yarn/ScanWizardF.h"

#include "data/YarnModel.h"
#include "data/YarnUnit.h"
#include "imageview/ZImage.h"
#include "imageview/ZImageBox.h"
#include "imageview/ZRegionLayer.h"
#include "imaging/Dib.h"
#include "imaging/ZDataBitmap.h"
#include "platform/Dialogs.h"
#include "resources/Messages.h"
#include "yarn/ImageCorrectionDialog.h"
#include "yarn/MainF.h"
#include "yarn/ScannerSource.h"
#include "yarn/TwistStripes.h"
#include "yarn/WizardPicture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cstring>

namespace yarn {

namespace {

// Looks up the wizard's messages in the "ScanWizardF" table.
std::string Text(const char* id) { return resources::MessageText("ScanWizardF", id); }
QString QText(const char* id) { return QString::fromStdString(Text(id)); }

// Steps of the working picture that "Défaire" can take back.
constexpr size_t UndoLimit = 16;

// A screen picture for a view: 32-bit, top-down, the QImage's bytes.
std::unique_ptr<imaging::TZDataBitMap> ViewPicture(const QImage& Picture)
{
    if (Picture.isNull())
        return nullptr;
    // RGB32 gives 4 bytes per pixel, which the row copy below relies on.
    const QImage img = Picture.convertToFormat(QImage::Format_RGB32);
    auto p = std::make_unique<imaging::TZDataBitMap>();
    p->CreateData(img.width(), img.height(), 1, 3, true);
    // No rows means the bitmap could not be made; the caller then hands the view a null bitmap.
    if (!p->Rows().size())
        return nullptr;
    for (int y = 0; y < img.height(); ++y)
        std::memcpy(p->Rows()[size_t(y)], img.constScanLine(y), size_t(img.width()) * 4);
    return p;
}

// A TooLarge refusal goes to the main window's message when that hook is set. Every other case,
// and TooLarge without the hook, shows a warning box with the refusal text.
void Refuse(TScanRefusal R)
{
    if (R == TScanRefusal::TooLarge && ShowMainMessage) {
        ShowMainMessage(MsgYarnPictureTooLarge);
        return;
    }
    platform::Dialogs().MessageBox(ScanRefusalText(R), Text("IDS_1"), platform::mkWarning, platform::mbOK);
}

} // namespace

TScanForm::TScanForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName("TScanForm");
    setWindowTitle(QText("IDS_1"));
    resize(1100, 720);
    auto* main = new QVBoxLayout(this);

    auto* bar = new QToolBar(this);
    bar->setObjectName("ToolBar1");
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Captures bar by reference; it is only called while the constructor runs.
    auto act = [&](const char* id, const char* name, QStyle::StandardPixmap icon) {
        QAction* a = bar->addAction(style()->standardIcon(icon), QText(id));
        a->setObjectName(name);
        return a;
    };
    ActOpen = act("IDS_2", "ActOpen", QStyle::SP_DialogOpenButton);
    ActScan = act("IDS_3", "ActScan", QStyle::SP_DriveCDIcon);
    ActCorrect = act("IDS_4", "ActCorrect", QStyle::SP_FileDialogDetailedView);
    bar->addSeparator();
    ActSelect = act("IDS_5", "ActSelect", QStyle::SP_FileDialogContentsView);
    // Checkable, so its toggled signal drives SelectClick.
    ActSelect->setCheckable(true);
    ActCut = act("IDS_6", "ActCut", QStyle::SP_DialogResetButton);
    ActUndo = act("IDS_7", "ActUndo", QStyle::SP_ArrowBack);
    ActUndo->setShortcut(QKeySequence::Undo);
    bar->addSeparator();
    ActCreate = act("IDS_8", "ActCreate", QStyle::SP_MediaPlay);
    main->addWidget(bar);

    auto* body = new QHBoxLayout;
    main->addLayout(body, 1);
    auto* views = new QVBoxLayout;
    body->addLayout(views, 1);
    ImageEnView1 = new imageview::TZImageBox(this);
    ImageEnView1->setObjectName("ImageEnView1");
    ImageEnView1->setMinimumSize(500, 320);
    views->addWidget(ImageEnView1, 3);
    views->addWidget(new QLabel(QText("IDS_9"), this));
    ImageEnView1Result = new imageview::TZImageBox(this);
    ImageEnView1Result->setObjectName("ImageEnView1Result");
    ImageEnView1Result->setMinimumSize(500, 120);
    views->addWidget(ImageEnView1Result, 1);

    TB1 = new QSlider(Qt::Vertical, this);
    TB1->setObjectName("TB1");
    TB1->setRange(5, 2000);
    // Set before the slider is connected at 566, so no TB1Change runs here and zoom_ stays 1.0.
    // The slider counts in percent: 5 to 2000 gives a zoom of 0.05 to 20.
    TB1->setValue(5);
    // Puts larger zoom values toward the bottom of the vertical slider.
    TB1->setInvertedAppearance(true);
    TB1->setToolTip("5");
    TB1->setSingleStep(5);
    TB1->setPageStep(25);
    auto* zoom = new QVBoxLayout;
    zoom->addWidget(new QLabel(QText("IDS_22"), this));
    zoom->addWidget(TB1, 1);
    body->addLayout(zoom);

    auto* side = new QVBoxLayout;
    body->addLayout(side);
    auto* form = new QFormLayout;
    side->addLayout(form);
    fil_titre = WizardDoubleEdit(this, "fil_titre", 0, 100000, 2);
    fil_titre->setValue(24.0);
    TitreCb = new QComboBox(this);
    TitreCb->setObjectName("TitreCb");
    for (const char* n : CountUnitNames)
        TitreCb->addItem(n);
    auto* count = new QHBoxLayout;
    count->addWidget(fil_titre, 1);
    count->addWidget(TitreCb);
    form->addRow(QText("IDS_10"), count);
    RetorsEdit = WizardDoubleEdit(this, "RetorsEdit", 1.0, 10.0, 1);
    RetorsEdit->setValue(1.0);
    form->addRow(QText("IDS_11"), RetorsEdit);
    fil_densite = WizardDoubleEdit(this, "fil_densite", 0, 10000, 2);
    fil_densite->setValue(18.0);
    form->addRow(QText("IDS_12"), fil_densite);
    fil_torsion = new QSpinBox(this);
    fil_torsion->setObjectName("fil_torsion");
    // Almost the whole int range is accepted here. ComputeCoreGeometry refuses 0 and below only
    // when the yarn is created.
    fil_torsion->setRange(INT_MIN + 1, INT_MAX);
    // The value is committed on Enter or focus loss rather than on each keystroke.
    fil_torsion->setKeyboardTracking(false);
    fil_torsion->setValue(0);
    form->addRow(QText("IDS_13"), fil_torsion);
    RG_sens_fil = new QComboBox(this);
    RG_sens_fil->setObjectName("RG_sens_fil");
    RG_sens_fil->addItems({"S", "Z", QText("IDS_15")});
    form->addRow(QText("IDS_14"), RG_sens_fil);
    ContrastEdit = new QSpinBox(this);
    ContrastEdit->setObjectName("ContrastEdit");
    ContrastEdit->setRange(1, 100);
    // Starts from the model's contrast; the other editors get their values from SetParams.
    ContrastEdit->setValue(YarnEditors.ContrastEdit);
    form->addRow(QText("IDS_16"), ContrastEdit);
    fil_irregularite = new QSpinBox(this);
    fil_irregularite->setObjectName("fil_irregularite");
    fil_irregularite->setRange(0, 999);
    fil_irregularite->setValue(25);
    form->addRow(QText("IDS_17"), fil_irregularite);
    F_Irregularite = new QSpinBox(this);
    F_Irregularite->setObjectName("F_Irregularite");
    F_Irregularite->setRange(1, 40);
    F_Irregularite->setValue(4);
    form->addRow(QText("IDS_18"), F_Irregularite);
    fil_prix = WizardDoubleEdit(this, "fil_prix", 0, 1e9, 2);
    fil_prix->setValue(30);
    form->addRow(QText("IDS_19"), fil_prix);
    side->addStretch(1);
    auto* create = new QPushButton(QText("IDS_8"), this);
    create->setObjectName("CreateButton");
    side->addWidget(create);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QText("IDS_20"), this);
    ok->setObjectName("OkButton");
    auto* cancel = new QPushButton(QText("IDS_21"), this);
    cancel->setObjectName("CancelButton");
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    side->addLayout(buttons);

    // The selection layer belongs to the form. It is attached to the working view only while
    // "select" is checked.
    selection_ = new imageview::TZImageRectLayer(this);

    connect(ActOpen, &QAction::triggered, this, [this] { OpenImageClick(); });
    connect(ActScan, &QAction::triggered, this, [this] { ScanClick(); });
    connect(ActCorrect, &QAction::triggered, this, [this] { CorrectClick(); });
    connect(ActSelect, &QAction::toggled, this, [this](bool on) { SelectClick(on); });
    connect(ActCut, &QAction::triggered, this, [this] { CutClick(); });
    connect(ActUndo, &QAction::triggered, this, [this] { UndoClick(); });
    connect(ActCreate, &QAction::triggered, this, [this] { CreateYarn(); });
    connect(create, &QPushButton::clicked, this, [this] { CreateYarn(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(TB1, &QSlider::valueChanged, this, [this] { TB1Change(); });
    // Runs after every action exists, because SetWorkingPicture and UpdateCommands use them.
    FormCreate();
}

TScanForm::~TScanForm()
{
    // The views were given raw pointers owned by workingShown_ and resultShown_, which are
    // destroyed after this body. The layer and both bitmaps are detached first.
    selection_->SetActive(false);
    selection_->SetParent(nullptr);
    ImageEnView1->GetImage()->SetBitmap(nullptr);
    ImageEnView1Result->GetImage()->SetBitmap(nullptr);
}

void TScanForm::FormCreate()
{
    // When the wizard is reopened, the last texture source is shown again. The Lab copy is
    // converted to printer RGB and set without an undo step.
    if (TextureSourcePicture && TextureSourcePicture->HasImage()) {
        TDibImage copy;
        copy.Assign(TextureSourcePicture.get());
        ConvertLabToPrinterRGB(copy);
        QImage img;
        if (copy.CopyToBitmap(img))
            SetWorkingPicture(img.convertToFormat(QImage::Format_RGB32), false);
    }
    UpdateCommands();
}

TScanParams TScanForm::Params() const
{
    TScanParams p;
    p.Count = fil_titre->value();
    p.Unit = TitreCb->currentIndex();
    p.Plies = RetorsEdit->value();
    p.MaterialFactor = fil_densite->value();
    p.Twist = fil_torsion->value();
    p.TwistDirection = RG_sens_fil->currentIndex();
    p.Relief = ContrastEdit->value();
    p.Irregularity = fil_irregularite->value();
    p.IrregularSections = F_Irregularite->value();
    return p;
}

void TScanForm::SetParams(const TScanParams& p)
{
    fil_titre->setValue(p.Count);
    // The indexes are clamped to 0..4 for the unit and 0..2 for the twist direction, the item
    // ranges of the two combo boxes.
    TitreCb->setCurrentIndex(std::clamp(p.Unit, 0, 4));
    RetorsEdit->setValue(p.Plies);
    fil_densite->setValue(p.MaterialFactor);
    fil_torsion->setValue(p.Twist);
    RG_sens_fil->setCurrentIndex(std::clamp(p.TwistDirection, 0, 2));
    ContrastEdit->setValue(p.Relief);
    fil_irregularite->setValue(p.Irregularity);
    F_Irregularite->setValue(p.IrregularSections);
}

void TScanForm::ShowWorking(const QImage& Picture)
{
    // A null picture gives a null bitmap, which empties the view.
    auto shown = ViewPicture(Picture);
    ImageEnView1->GetImage()->SetBitmap(shown.get());
    // The view gets the new bitmap before the move destroys the old one, so it never points to
    // freed memory.
    workingShown_ = std::move(shown);
    ApplyZoom();
}

void TScanForm::SetWorkingPicture(const QImage& Picture, bool Undoable)
{
    if (Picture.isNull())
        return;
    // Only an undoable change of an existing picture is recorded. The 17th step drops the oldest,
    // keeping at most 16.
    if (Undoable && !working_.isNull()) {
        undo_.push_back(working_);
        if (undo_.size() > UndoLimit)
            undo_.erase(undo_.begin());
    }
    working_ = Picture;
    // Unchecking emits toggled, so SelectClick(false) clears and detaches the layer.
    if (ActSelect->isChecked())
        ActSelect->setChecked(false); // the selection belonged to the old picture
    ShowWorking(working_);
    UpdateCommands();
}

void TScanForm::UpdateCommands()
{
    const bool has = !working_.isNull();
    ActCorrect->setEnabled(has);
    ActSelect->setEnabled(has);
    ActCut->setEnabled(has && ActSelect->isChecked());
    ActUndo->setEnabled(!undo_.empty());
}

bool TScanForm::OpenPicture(const std::string& FileName)
{
    QImage img;
    std::string error;
    // A failed read shows the reader's own error text and leaves the working picture unchanged.
    if (!ReadPictureFile(FileName, img, error)) {
        platform::Dialogs().MessageBox(error, Text("IDS_1"), platform::mkError, platform::mbOK);
        return false;
    }
    SetWorkingPicture(img.convertToFormat(QImage::Format_RGB32));
    return true;
}

bool TScanForm::OpenImageClick()
{
    const std::string file = platform::Dialogs().OpenFileName(Text("IDS_24"), "", PictureFileFilters());
    // An empty name means the file dialog was cancelled.
    if (file.empty())
        return false;
    return OpenPicture(file);
}

bool TScanForm::ScanClick()
{
    QImage img;
    if (!ScanPicture(this, img))
        return false;
    SetWorkingPicture(img.convertToFormat(QImage::Format_RGB32));
    return true;
}

bool TScanForm::CorrectClick()
{
    if (working_.isNull())
        return false;
    QImage img = working_;
    // The correction works on a copy and previews through ShowWorking. On cancel, the view returns
    // to working_.
    if (!CorrectPicture(this, img, [this](const QImage& p) { ShowWorking(p); })) {
        ShowWorking(working_);
        return false;
    }
    SetWorkingPicture(img.convertToFormat(QImage::Format_RGB32));
    return true;
}

void TScanForm::SelectClick(bool Checked)
{
    // Checking with no picture falls to the else branch, which leaves the action unchecked.
    if (Checked && !working_.isNull()) {
        selection_->SetParent(ImageEnView1);
        selection_->SetActive(true);
    } else {
        selection_->Clear(selection_);
        selection_->SetActive(false);
        selection_->SetParent(nullptr);
        if (ActSelect->isChecked()) {
            // Signals are blocked so that unchecking does not re-enter SelectClick through
            // toggled.
            const QSignalBlocker block(ActSelect);
            ActSelect->setChecked(false);
        }
        ImageEnView1->viewport()->update();
    }
    UpdateCommands();
}

QRect TScanForm::Selection() const
{
    if (!ActSelect->isChecked())
        return QRect();
    imaging::TRect r{};
    selection_->GetRect(r);
    // The layer's rectangle is converted to a QRect and clipped to the picture. For example, 10,10
    // to 300,50 on a 200x100 picture gives QRect(10,10,190,40).
    QRect q(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    return q.intersected(working_.rect());
}

void TScanForm::SetSelection(const QRect& R)
{
    // The action is checked first, so the layer is attached before its rectangle is set.
    if (!ActSelect->isChecked())
        ActSelect->setChecked(true);
    selection_->SetRect(imaging::TRect{R.left(), R.top(), R.left() + R.width(), R.top() + R.height()});
}

bool TScanForm::CutClick()
{
    const QRect r = Selection();
    // Nothing happens when "select" is off or the rectangle lies outside the picture.
    if (r.isEmpty())
        return false;
    // The cut goes through SetWorkingPicture, so it can be undone.
    SetWorkingPicture(working_.copy(r));
    return true;
}

bool TScanForm::UndoClick()
{
    if (undo_.empty())
        return false;
    // The picture is restored without pushing a new step, so repeated undos walk back one step at
    // a time.
    working_ = undo_.back();
    undo_.pop_back();
    if (ActSelect->isChecked())
        ActSelect->setChecked(false);
    ShowWorking(working_);
    UpdateCommands();
    return true;
}

void TScanForm::TB1Change()
{
    const int v = TB1->value();
    TB1->setToolTip(QString::number(v));
    // For example, 150 gives a zoom of 1.5.
    zoom_ = v / 100.0;
    ApplyZoom();
}

void TScanForm::ApplyZoom()
{
    // Both views always share one scale on both axes.
    for (imageview::TZImageBox* box : {ImageEnView1, ImageEnView1Result})
        box->GetImage()->SetScale(false, zoom_, zoom_);
}

bool TScanForm::CreateYarn()
{
    // p is kept because CreateScannedYarn writes the section count back into it; that count is
    // shown at 782.
    TScanParams p = Params();
    QStatusBar* status = FrmMain ? FrmMain->statusBar() : nullptr;
    if (status)
        status->showMessage(QText("IDS_23"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TScanBuild build;
    const TScanRefusal r = CreateScannedYarn(working_, p, build);
    // The cursor and status bar are restored before any refusal dialog appears.
    QApplication::restoreOverrideCursor();
    if (status)
        status->clearMessage();
    if (r != TScanRefusal::None) {
        Refuse(r);
        return false;
    }
    // The core picture's ownership moves to the form. The result bitmap follows the same order as
    // ShowWorking: the view gets it first, then the old bitmap is released.
    CorePicture = std::move(build.Core);
    F_Irregularite->setValue(p.IrregularSections);
    auto shown = ViewPicture(build.Result);
    ImageEnView1Result->GetImage()->SetBitmap(shown.get());
    resultShown_ = std::move(shown);
    ApplyZoom();
    return true;
}

void TexturedWizardExecute(QWidget* Parent)
{
    auto form = std::make_unique<TScanForm>(Parent);
    TYarnEditors& e = YarnEditors;
    TScanParams p;
    p.Count = e.fil_titre;
    p.Unit = e.TitreCb;
    p.Plies = e.RetorsEdit;
    p.MaterialFactor = e.fil_densite;
    p.Twist = e.fil_torsion;
    p.TwistDirection = e.RG_sens_fil;
    p.Relief = e.ContrastEdit;
    p.Irregularity = e.fil_irregularite_Longueur;
    p.IrregularSections = e.F_Irregularite;
    form->SetParams(p);
    // The price is not part of TScanParams, so it is copied on its own.
    form->fil_prix->setValue(e.fil_prix);
    // Cancelling leaves YarnEditors unchanged. Pictures that CreateYarn has already built stay in
    // the globals.
    if (form->exec() != QDialog::Accepted)
        return;
    p = form->Params();
    e.fil_titre = p.Count;
    e.TitreCb = p.Unit;
    e.RetorsEdit = p.Plies;
    e.fil_densite = p.MaterialFactor;
    e.fil_torsion = p.Twist;
    e.RG_sens_fil = p.TwistDirection;
    e.ContrastEdit = p.Relief;
    e.fil_irregularite_Longueur = p.Irregularity;
    e.F_Irregularite = p.IrregularSections;
    e.fil_prix = form->fil_prix->value();
    // The dialog is destroyed before the main window is refreshed and the yarn simulated.
    form.reset();
    YarnType = 5;
    // With a main window, the yarn is marked modified, the window refreshed and the simulation
    // rerun. Otherwise the optional callback runs and the yarn image is rebuilt directly.
    if (FrmMain) {
        FrmMain->YarnModified = true;
        FrmMain->UpdateYarnTypeUI();
        FrmMain->RefreshFromModel();
        FrmMain->ActSimulExecute();
        return;
    }
    if (UpdateYarnTypeUI)
        UpdateYarnTypeUI();
    BuildYarnImage();
}

} // namespace yarn

namespace yarn {
// The main window's textured-yarn command opens the wizard with the main window as its parent.
void TFrmMain::ActTexturedWizardExecute() { TexturedWizardExecute(this); }
} // namespace yarn
