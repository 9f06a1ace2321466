/*
 * A wizard window edits one fancy-yarn picture, WorkPicture, shown in an image box with two
 * drawing layers and a rectangular selection layer. Crop, auto-cut, rotate, colour correction,
 * repeat and newly opened or scanned pictures each store the picture before into UndoStates and
 * the result into RedoStates, in a ring of RingSize places walked by UndoIndex between UndoBottom
 * and RedoTop. UpdateCommands enables actions from whether a picture is held and whether a
 * selection exists. Validate converts the picture to Lab through a memory bitmap stream, hands it
 * to the wizard's globals and closes the window. The main window's command creates or reuses the
 * window and reloads the stored texture picture into it.
 */
#include "yarn/fancyf.h"

#include "data/YarnModel.h"
#include "data/YarnUnit.h"
#include "imageview/ZBasLayer.h"
#include "imageview/ZImage.h"
#include "imageview/ZImageBox.h"
#include "imageview/ZRegionLayer.h"
#include "imaging/Dib.h"
#include "platform/Dialogs.h"
#include "platform/Stream.h"
#include "resources/Messages.h"
#include "yarn/ImageCorrectionDialog.h"
#include "yarn/MainF.h"
#include "yarn/RepeatF.h"
#include "yarn/ScannerSource.h"
#include "yarn/TwistStripes.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace yarn {

// RingSize clamps this to at least 2 and at most UndoStreamPlaces.
int32_t UndoCapacity = 16;

namespace {

std::string Text(const char* id) { return resources::MessageText("fancyf", id); }
QString QText(const char* id) { return QString::fromStdString(Text(id)); }

// Only the first "%1" is replaced, so two calls fill two markers in order. A text with no "%1" is
// returned unchanged.
std::string Replace1(std::string s, const std::string& with)
{
    if (const size_t at = s.find("%1"); at != std::string::npos)
        s.replace(at, 2, with);
    return s;
}

void Warn(const std::string& text)
{
    platform::Dialogs().MessageBox(text, "Vexo-Yarn", platform::mkWarning, platform::mbOK);
}

// At least two places keep the ring's modular steps meaningful. The upper clamp keeps every index
// below UndoStreamPlaces.
int32_t RingSize() { return std::clamp(UndoCapacity, 2, UndoStreamPlaces); }

// The extension is added only when the last path part has no dot. "a.b/c" becomes "a.b/c.bmp",
// while "a/c.png" stays unchanged.
std::string WithExtension(std::string name, const char* ext)
{
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        name += ext;
    return name;
}

// TSkeletonError::None and any value not listed fall through to IDS_26.
const char* SkeletonMessage(TSkeletonError e)
{
    switch (e) {
    case TSkeletonError::NoYarn:
        return "IDS_25";
    case TSkeletonError::NotSkeleton:
        return "IDS_26";
    case TSkeletonError::BadPicture:
        return "IDS_33";
    case TSkeletonError::BadLimits:
        return "IDS_27";
    case TSkeletonError::CannotWrite:
        return "IDS_28";
    case TSkeletonError::None:
        break;
    }
    return "IDS_26";
}

// The rotation: an angle and a preview of the turned picture.
class TRotateDialog : public QDialog {
public:
    // The dialog keeps a reference to Picture, so it must not outlive it.
    TRotateDialog(const imaging::TZDataBitMap& Picture, QWidget* Parent) : QDialog(Parent), source_(Picture)
    {
        setObjectName("RotateDialog");
        setWindowTitle(QText("IDS_30"));
        auto* main = new QVBoxLayout(this);
        auto* form = new QFormLayout;
        Angle = new QDoubleSpinBox(this);
        Angle->setObjectName("Angle");
        Angle->setRange(-360, 360);
        Angle->setDecimals(1);
        Angle->setSingleStep(1);
        form->addRow(QText("IDS_31"), Angle);
        main->addLayout(form);
        preview_ = new QLabel(this);
        preview_->setObjectName("Preview");
        preview_->setMinimumSize(320, 240);
        preview_->setAlignment(Qt::AlignCenter);
        main->addWidget(preview_, 1);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        main->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        // The preview turns a small copy so that it follows the editor at once.
        QImage full = FancyPictureToQImage(source_);
        // The preview turns a copy fitted into 320x240 with its aspect kept.
        small_ = full.scaled(320, 240, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        connect(Angle, &QDoubleSpinBox::valueChanged, this, [this](double) { UpdatePreview(); });
        UpdatePreview();
    }
    QDoubleSpinBox* Angle = nullptr;

private:
    void UpdatePreview()
    {
        if (small_.isNull())
            return;
        QTransform t;
        // Qt turns positive angles clockwise on screen, so the negation makes a positive value
        // turn the preview anticlockwise.
        t.rotate(-Angle->value());
        QImage turned = small_.convertToFormat(QImage::Format_RGB888).transformed(t, Qt::SmoothTransformation);
        // The turned image grows to hold its corners, so it is fitted back into 320x240.
        preview_->setPixmap(QPixmap::fromImage(turned.scaled(320, 240, Qt::KeepAspectRatio)));
    }
    const imaging::TZDataBitMap& source_;
    QImage small_;
    QLabel* preview_ = nullptr;
};

} // namespace

// ---- the window ----------------------------------------------------------------------------------

TFancyForm::TFancyForm(QWidget* Parent) : QWidget(Parent)
{
    setObjectName("FancyForm");
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    CommandBar = new QToolBar(this);
    CommandBar->setObjectName("CommandBar");
    CommandBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    EditBar = new QToolBar(this);
    EditBar->setObjectName("EditBar");
    EditBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName("ToolBar");
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The three bars stack above the image box, which takes all remaining height through stretch
    // 1.
    main->addWidget(CommandBar);
    main->addWidget(EditBar);
    main->addWidget(ToolBar);
    Z = new imageview::TZImageBox(this);
    Z->setObjectName("Z");
    Z->setMinimumSize(200, 150);
    main->addWidget(Z, 1);

    QToolBar* bar = CommandBar;
    // make adds each action to whichever bar bar points at when it is called. bar is captured by
    // reference, so switching it to EditBar below redirects the later actions.
    auto make = [this, &bar](const char* name) {
        auto* a = new QAction(this);
        a->setObjectName(name);
        bar->addAction(a);
        return a;
    };
    ActScan = make("ActScan");
    ActOpen = make("ActOpen");
    ActSavePicture = make("ActSavePicture");
    ActRotate = make("ActRotate");
    ActCorrection = make("ActCorrection");
    CommandBar->addSeparator();
    ActUndo = make("ActUndo");
    ActUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    ActRedo = make("ActRedo");
    ActRedo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    // The shortcuts act only while focus is inside this form, so Ctrl+Z in another window is left
    // alone.
    for (QAction* a : {ActUndo, ActRedo})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    bar = EditBar;
    ActSelect = make("ActSelect");
    ActSelect->setCheckable(true);
    ActCrop = make("ActCrop");
    ActUnselect = make("ActUnselect");
    ActAutoCut = make("ActAutoCut");
    ActRepeat = make("ActRepeat");
    EditBar->addSeparator();
    ActExportSkeleton = make("ActExportSkeleton");
    ActImportSkeleton = make("ActImportSkeleton");
    EditBar->addSeparator();
    ActValidate = make("ActValidate");
    ToolGroup = new QActionGroup(this);
    // ExclusiveOptional lets Select be unchecked with no tool left checked.
    ToolGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    ToolGroup->addAction(ActSelect);

    // The layers of the view: the drawing layers, then the selection.
    CrayonLayer = new imageview::TZGraphLayer(this);
    CrayonLayer->setObjectName("CrayonLayer");
    CrayonLayer->Caption = "Crayon";
    CrayonLayer->SetParent(Z);
    CrayonCheckLayer = new imageview::TZGraphLayer(this);
    CrayonCheckLayer->setObjectName("CrayonCheckLayer");
    CrayonCheckLayer->Caption = "Crayon";
    CrayonCheckLayer->SetParent(Z);
    RegionLayer = new imageview::TZRegionLayer(this);
    RegionLayer->setObjectName("RegionLayer");
    RegionLayer->SetParent(Z);
    RegionLayer->SetPixelOutline(true);
    RegionLayer->SetCurObjectType(imageview::otRect);
    // "Couper" follows the selection: every change of its objects and nodes is heard.
    RegionLayer->SetObjectActions(imageview::TObjectActions(0xFFFF));
    RegionLayer->SetMarkerActions(imageview::DefaultMarkerActions);
    RegionLayer->OnObject = [this](QObject*, imageview::TObjectAction, int32_t) { UpdateCommands(); };
    RegionLayer->OnMarker = [this](QObject*, imageview::TMarkerAction, int32_t, int32_t) { UpdateCommands(); };

    connect(ActOpen, &QAction::triggered, this, [this] { OpenClick(); });
    connect(ActRotate, &QAction::triggered, this, [this] { RotateClick(); });
    connect(ActScan, &QAction::triggered, this, [this] { ScanClick(); });
    connect(ActCorrection, &QAction::triggered, this, [this] { CorrectionClick(); });
    connect(ActSavePicture, &QAction::triggered, this, [this] { SavePictureClick(); });
    connect(ActUndo, &QAction::triggered, this, [this] { Undo(); });
    connect(ActRedo, &QAction::triggered, this, [this] { Redo(); });
    connect(ActSelect, &QAction::triggered, this, [this](bool on) { SelectClick(on); });
    connect(ActCrop, &QAction::triggered, this, [this] { CropClick(); });
    connect(ActUnselect, &QAction::triggered, this, [this] { UnselectClick(); });
    connect(ActRepeat, &QAction::triggered, this, [this] { RepeatClick(); });
    connect(ActAutoCut, &QAction::triggered, this, [this] { AutoCutClick(); });
    connect(ActExportSkeleton, &QAction::triggered, this, [this] { ExportSkeletonClick(); });
    connect(ActImportSkeleton, &QAction::triggered, this, [this] { ImportSkeletonClick(); });
    connect(ActValidate, &QAction::triggered, this, [this] { ValidateClick(); });
    // The order matters: SetTexts needs RegionLayer to exist, and FormCreate's UpdateCommands
    // needs every action created.
    SetTexts();
    FormCreate();
    CreateTools();
    // The tools' bar shows once it holds tools.
    ToolBar->setVisible(!ToolBar->actions().isEmpty());
}

TFancyForm::~TFancyForm()
{
    // FreePictures detaches the view before freeing the bitmaps it may point at.
    FreePictures();
    // The main window's pointer is cleared only when it refers to this form.
    if (FrmMain && FrmMain->FancyForm == this)
        FrmMain->FancyForm = nullptr;
}

void TFancyForm::SetTexts()
{
    setWindowTitle(QText("IDS_1"));
    const struct {
        QAction* a;
        const char* id;
    } texts[] = {{ActScan, "IDS_2"},     {ActOpen, "IDS_3"},       {ActRotate, "IDS_4"},
                 {ActSavePicture, "IDS_5"}, {ActUndo, "IDS_7"},   {ActRedo, "IDS_8"},
                 {ActSelect, "IDS_9"},   {ActCrop, "IDS_10"},      {ActUnselect, "IDS_11"},
                 {ActCorrection, "IDS_12"}, {ActRepeat, "IDS_13"}, {ActAutoCut, "IDS_14"},
                 {ActExportSkeleton, "IDS_16"}, {ActImportSkeleton, "IDS_17"}, {ActValidate, "IDS_18"}};
    for (const auto& t : texts)
        t.a->setText(QText(t.id));
    RegionLayer->Caption = QText("IDS_19");
}

void TFancyForm::FormCreate()
{
    CanUndo = false;
    CanRedo = false;
    ShadeReference = std::make_unique<imaging::TZDataBitMap>();
    FillReference.reset();
    UpdateCommands();
}

void TFancyForm::FreePictures()
{
    // The view drops its bitmap first so it never holds a pointer to a freed picture.
    if (Z)
        Z->GetImage()->SetBitmap(nullptr);
    for (auto& s : UndoStates)
        s.reset();
    for (auto& s : RedoStates)
        s.reset();
    FillReference.reset();
    WorkPicture.reset();
    ShadeReference.reset();
}

void TFancyForm::closeEvent(QCloseEvent* e)
{
    FreePictures();
    if (FrmMain && FrmMain->FancyForm == this)
        FrmMain->FancyForm = nullptr;
    QWidget::closeEvent(e);
}

void TFancyForm::UpdateCommands()
{
    const bool has = IsFancyPicture(WorkPicture.get());
    for (QAction* a : {ActSavePicture, ActCorrection, ActRotate, ActAutoCut, ActRepeat, ActExportSkeleton,
                       ActValidate, ActSelect})
        a->setEnabled(has);
    imaging::TRect box;
    // Crop needs both a picture and a non-empty rectangular selection.
    ActCrop->setEnabled(has && SelectionBox(box));
    // Unselect is enabled exactly while Select is checked. Scan, below, is always enabled so a
    // first picture can be taken.
    ActUnselect->setEnabled(ActSelect->isChecked());
    ActUndo->setEnabled(CanUndo);
    ActRedo->setEnabled(CanRedo);
    ActScan->setEnabled(true);
    UpdateToolCommands();
}

void TFancyForm::SetWorkPicture(std::unique_ptr<imaging::TZDataBitMap> Picture)
{
    // The view drops its pointer before the assignment destroys the old picture.
    Z->GetImage()->SetBitmap(nullptr);
    WorkPicture = std::move(Picture);
    ShowWorkPicture();
}

void TFancyForm::ShowWorkPicture()
{
    imageview::TZBitmapControl* image = Z->GetImage();
    // The same bitmap only needs repainting. Otherwise the view gets the new picture, or nothing
    // when IsFancyPicture rejects it.
    if (image->Bitmap() == WorkPicture.get() && WorkPicture)
        image->InvalidateImageRect(true, nullptr);
    else
        image->SetBitmap(IsFancyPicture(WorkPicture.get()) ? WorkPicture.get() : nullptr);
    UpdateCommands();
}

bool TFancyForm::SelectionBox(imaging::TRect& Box)
{
    // Only a single rectangular region counts. A box whose Right equals Left, or whose Bottom
    // equals Top, counts as no selection.
    if (!RegionLayer || !RegionLayer->IsRectangleRegion())
        return false;
    imageview::TRect r;
    if (!imageview::GetRgnBox(RegionLayer->GetRegion(), r))
        return false;
    Box = imaging::TRect{r.Left, r.Top, r.Right, r.Bottom};
    return Box.Right > Box.Left && Box.Bottom > Box.Top;
}

// ---- undo ring ----------------------------------------------------------------------------------

bool TFancyForm::SaveSkeletonStream(std::unique_ptr<platform::TMemoryStream>& Stream)
{
    try {
        // The stream is reused when present. With no picture it is emptied, and LoadSkeletonStream
        // treats an empty stream as nothing to load.
        if (!Stream)
            Stream = std::make_unique<platform::TMemoryStream>();
        if (WorkPicture)
            WritePictureRaw(*WorkPicture, *Stream);
        else
            Stream->Clear();
        return true;
    } catch (const std::exception&) {
        // A failed write leaves the stream empty, warns, and returns false.
        if (Stream)
            Stream->Clear();
        Warn(Text("IDS_21"));
        return false;
    }
}

bool TFancyForm::LoadSkeletonStream(platform::TMemoryStream* Stream)
{
    // A missing or empty stream returns true without touching the picture. Undo and Redo still
    // move their index in that case.
    if (!Stream || Stream->Size() == 0)
        return true;
    try {
        std::unique_ptr<imaging::TZDataBitMap> picture;
        // Raw data that cannot be read also returns true and keeps the current picture.
        if (!ReadPictureRaw(*Stream, picture))
            return true;
        SetWorkPicture(std::move(picture));
        return true;
    } catch (const std::exception&) {
        Warn(Text("IDS_15"));
        return false;
    }
}

// The current picture goes into UndoStates at UndoIndex without moving the index, and redo is
// switched off.
void TFancyForm::SaveUndoState()
{
    CanRedo = false;
    CanUndo = true;
    const int32_t n = RingSize();
    UndoIndex = std::clamp(UndoIndex, 0, n - 1);
    SaveSkeletonStream(UndoStates[size_t(UndoIndex)]);
    UpdateCommands();
}

// The picture after the edit is written to RedoStates at the same index, and then the index
// advances. For example, with n = 4 and all indexes at 0, a rotate stores the before state in
// UndoStates[0] and the after state in RedoStates[0], giving UndoIndex 1 and RedoTop 1.
void TFancyForm::SaveRedoState()
{
    const int32_t n = RingSize();
    UndoIndex = std::clamp(UndoIndex, 0, n - 1);
    SaveSkeletonStream(RedoStates[size_t(UndoIndex)]);
    UndoIndex = (UndoIndex + 1) % n;
    // When the index catches up with UndoBottom, the oldest step is dropped, so the ring keeps at
    // most n-1 steps.
    if (UndoIndex == UndoBottom)
        UndoBottom = (UndoBottom + 1) % n;
    RedoTop = UndoIndex;
    UpdateCommands();
}

void TFancyForm::Undo()
{
    const int32_t n = RingSize();
    if (UndoIndex != UndoBottom) {
        // Adding n keeps the index non-negative: with index 0 and n = 4, prev is 3.
        const int32_t prev = (n + UndoIndex - 1) % n;
        // The index moves only when loading succeeds. Reaching UndoBottom disables Undo.
        if (LoadSkeletonStream(UndoStates[size_t(prev)].get())) {
            CanRedo = true;
            UndoIndex = prev;
            if (UndoIndex == UndoBottom)
                CanUndo = false;
        }
    }
    // The view is refreshed even when nothing was loaded.
    ShowWorkPicture();
}

void TFancyForm::Redo()
{
    const int32_t n = RingSize();
    if (UndoIndex != RedoTop) {
        const int32_t next = (UndoIndex + 1) % n;
        // RedoStates[next-1], which is RedoStates[UndoIndex], holds the result recorded by the
        // step that started at UndoIndex. From index 0 with n = 4, it reads RedoStates[0] and
        // moves to 1.
        if (LoadSkeletonStream(RedoStates[size_t((next + n - 1) % n)].get())) {
            CanUndo = true;
            UndoIndex = next;
            if (UndoIndex == RedoTop)
                CanRedo = false;
        }
    }
    ShowWorkPicture();
}

// ---- picture commands -----------------------------------------------------------------------------

bool TFancyForm::OpenClick()
{
    // The first filter covers every listed picture kind, and the second covers BMP alone.
    const std::string file = platform::Dialogs().OpenFileName(
        Text("IDS_3"), "", {{Text("IDS_32"), "*.bmp;*.jpg;*.jpeg;*.png;*.tif;*.tiff;*.gif"}, {"Windows Bitmap", "*.bmp"}});
    if (file.empty())
        return false;
    return OpenPictureFile(file);
}

bool TFancyForm::OpenPictureFile(const std::string& FileName)
{
    std::unique_ptr<imaging::TZDataBitMap> picture;
    std::string error;
    // LoadFancyPictureFile receives this yes/no question and decides itself when to ask it.
    const auto ask = [] {
        return platform::Dialogs().MessageBox(Text("IDS_6"), "Vexo-Yarn", platform::mkQuestion, platform::mbYesNo) ==
               platform::idYes;
    };
    if (!LoadFancyPictureFile(FileName, ask, picture, error)) {
        // IDS_24 gets two fills in order: the first "%1" takes the file name and the next "%1"
        // takes the reader's error text.
        Warn(Replace1(Replace1(Text("IDS_24"), FileName), error).c_str());
        return false;
    }
    TakeNewPicture(std::move(picture));
    return true;
}

void TFancyForm::TakeNewPicture(std::unique_ptr<imaging::TZDataBitMap> Picture)
{
    // The state before is saved only when there was a picture; else the new
    // one is the first state.
    const bool had = IsFancyPicture(WorkPicture.get());
    if (had)
        SaveUndoState();
    SetWorkPicture(std::move(Picture));
    if (!had)
        SaveUndoState();
    SaveRedoState();
}

bool TFancyForm::ScanClick()
{
    QImage scanned;
    if (!ScanPicture(this, scanned))
        return false;
    return TakeScannedPicture(scanned);
}

bool TFancyForm::TakeScannedPicture(const QImage& Scanned)
{
    // The scan is converted to 32-bit RGB before it becomes a fancy picture. A result that
    // IsFancyPicture rejects is reported and dropped.
    auto picture = QImageToFancyPicture(Scanned.convertToFormat(QImage::Format_RGB32), false);
    if (!IsFancyPicture(picture.get())) {
        Warn(Text("IDS_29"));
        return false;
    }
    TakeNewPicture(std::move(picture));
    return true;
}

bool TFancyForm::CorrectionClick()
{
    if (!IsFancyPicture(WorkPicture.get()))
        return false;
    // The dialog works on the colours alone.
    QImage picture = FancyPictureToQImage(*WorkPicture).convertToFormat(QImage::Format_RGB32);
    std::unique_ptr<imaging::TZDataBitMap> preview;
    // Each preview is set on the view before it is moved into preview. The previous preview is
    // therefore freed only once the view no longer points at it.
    const bool ok = CorrectPicture(this, picture, [this, &preview](const QImage& p) {
        auto next = QImageToFancyPicture(p, false);
        if (!next)
            return;
        Z->GetImage()->SetBitmap(next.get());
        preview = std::move(next);
    });
    ShowWorkPicture(); // the view leaves the preview before it goes
    preview.reset();
    // The corrected colours are taken over only when the dialog was accepted.
    return ok && TakeCorrectedPicture(picture);
}

bool TFancyForm::TakeCorrectedPicture(const QImage& Corrected)
{
    // The corrected image must match the work picture's size exactly, since its pixels are copied
    // position by position.
    if (!IsFancyPicture(WorkPicture.get()) || Corrected.width() != WorkPicture->Width() ||
        Corrected.height() != WorkPicture->Height())
        return false;
    auto out = CopyFancyPicture(*WorkPicture);
    if (!out) {
        Warn(Text("IDS_29"));
        return false;
    }
    const QImage rgb = Corrected.convertToFormat(QImage::Format_RGB32);
    // Only pixels whose alpha in the work picture is non-zero take the corrected colour, and they
    // are forced opaque. For example, 0x80123456 with corrected 0x00ABCDEF becomes 0xFFABCDEF. A
    // pixel with alpha 0 keeps its copied value.
    for (int32_t y = 0; y < out->Height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int32_t x = 0; x < out->Width(); ++x)
            if ((FancyPixel(*WorkPicture, x, y) >> 24) != 0)
                SetFancyPixel(*out, x, y, 0xFF000000u | (line[x] & 0x00FFFFFFu));
    }
    SaveUndoState();
    SetWorkPicture(std::move(out));
    SaveRedoState();
    return true;
}

bool TFancyForm::RotateClick()
{
    if (!IsFancyPicture(WorkPicture.get()))
        return false;
    // The dialog holds a reference to WorkPicture. It lives on the stack here, so it never
    // outlives the picture.
    TRotateDialog dialog(*WorkPicture, this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return RotatePicture(dialog.Angle->value());
}

bool TFancyForm::RotatePicture(double Degrees)
{
    if (!IsFancyPicture(WorkPicture.get()))
        return false;
    auto turned = RotateFancyPicture(*WorkPicture, Degrees);
    if (!turned) {
        Warn(Text("IDS_29"));
        return false;
    }
    SaveUndoState();
    SetWorkPicture(std::move(turned));
    SaveRedoState();
    return true;
}

bool TFancyForm::SavePictureClick()
{
    if (!IsFancyPicture(WorkPicture.get()))
        return false;
    // Pictures are saved only as BMP. WithExtension adds ".bmp" only when the chosen name has no
    // extension.
    std::string file = platform::Dialogs().SaveFileName(Text("IDS_20"), "", {{"Windows Bitmap", "*.bmp"}});
    if (file.empty())
        return false;
    file = WithExtension(file, ".bmp");
    platform::TMemoryStream ms;
    try {
        // A failed encoding leaves the stream empty, which the size test below reports as a write
        // error.
        WorkPicture->SaveToStream(ms);
    } catch (const std::exception&) {
        ms.Clear();
    }
    // WriteWholeFileAtomic writes the whole picture or reports failure.
    if (ms.Size() == 0 || !platform::WriteWholeFileAtomic(file, ms.Memory(), size_t(ms.Size()))) {
        Warn(Replace1(Text("IDS_28"), file));
        return false;
    }
    return true;
}

void TFancyForm::SelectClick(bool Checked)
{
    // Setting the check state here keeps the action in step when SelectClick is called from code
    // rather than from the button.
    ActSelect->setChecked(Checked);
    if (Checked) {
        RegionLayer->SetCurObjectType(imageview::otRect);
        RegionLayer->SetPixelOutline(true);
        RegionLayer->SetActive(true);
    } else {
        RegionLayer->SetActive(false);
    }
    UpdateCommands();
}

bool TFancyForm::CropClick()
{
    imaging::TRect box;
    if (!IsFancyPicture(WorkPicture.get()) || !SelectionBox(box))
        return false;
    auto part = CropFancyPicture(*WorkPicture, box);
    if (!part)
        return false;
    SaveUndoState();
    // The core limits move up by the crop's top row so they stay on the same yarn rows. Limits 40
    // and 80 with a top of 10 become 30 and 70, and a negative top counts as 0. The undo ring
    // stores only the picture, not these limits.
    const int32_t top = std::max(box.Top, 0);
    SetWorkPicture(std::move(part));
    CoreLimitUp -= top;
    CoreLimitDown -= top;
    SaveRedoState();
    return true;
}

void TFancyForm::UnselectClick()
{
    RegionLayer->Clear(nullptr);
    RegionLayer->SetActive(false);
    ActSelect->setChecked(false);
    Z->viewport()->update();
    UpdateCommands();
}

bool TFancyForm::RepeatClick()
{
    if (!IsFancyPicture(WorkPicture.get()))
        return false;
    TRepeatForm dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return RepeatPicture();
}

bool TFancyForm::RepeatPicture()
{
    if (!IsFancyPicture(WorkPicture.get()))
        return false;
    // The undo state is saved before the repeat is tried. If repeating fails, the ring still gains
    // a step that holds the unchanged picture.
    SaveUndoState();
    imaging::TRect box;
    const bool part = SelectionBox(box);
    // The count is clamped to 1..10. With a rectangle selected, its left and right columns are
    // passed; otherwise both are 0.
    auto repeated = RepeatFancyPicture(*WorkPicture, std::clamp(RepeatCount, 1, 10), RepeatPosition,
                                       part ? box.Left : 0, part ? box.Right : 0);
    const bool ok = repeated != nullptr;
    if (ok)
        SetWorkPicture(std::move(repeated));
    else
        Warn(Text("IDS_29"));
    ShowWorkPicture();
    CrayonLayer->SetActive(true);
    SaveRedoState();
    return ok;
}

bool TFancyForm::AutoCutClick()
{
    if (!IsFancyPicture(WorkPicture.get()))
        return false;
    int32_t top = 0;
    // AutoCutFancyPicture reports through top how many rows it removed above. The core limits are
    // shifted by that amount, as in a crop.
    auto cut = AutoCutFancyPicture(*WorkPicture, top);
    if (!cut)
        return false;
    SaveUndoState();
    SetWorkPicture(std::move(cut));
    CoreLimitUp -= top;
    CoreLimitDown -= top;
    SaveRedoState();
    return true;
}

bool TFancyForm::ExportSkeletonClick()
{
    if (!IsFancyPicture(WorkPicture.get()))
        return false;
    const std::string file = platform::Dialogs().SaveFileName(Text("IDS_16"), "", {{"Yarn structure", "*.str"}});
    if (file.empty())
        return false;
    return ExportSkeleton(WithExtension(file, ".str"));
}

bool TFancyForm::ExportSkeleton(const std::string& FileName)
{
    if (!IsFancyPicture(WorkPicture.get()))
        return false;
    const TSkeletonError e = ExportSkeletonFile(FileName, *WorkPicture, CoreLimitUp, CoreLimitDown);
    if (e != TSkeletonError::None) {
        Warn(Replace1(Text(SkeletonMessage(e)), FileName));
        return false;
    }
    return true;
}

bool TFancyForm::ImportSkeletonClick()
{
    const std::string file = platform::Dialogs().OpenFileName(Text("IDS_17"), "", {{"Yarn structure", "*.str"}});
    if (file.empty())
        return false;
    return ImportSkeleton(file);
}

bool TFancyForm::ImportSkeleton(const std::string& FileName)
{
    // An imported skeleton replaces the picture without recording an undo step. A copy of its
    // picture becomes ShadeReference, and its mean grey and core limits replace the current ones.
    TSkeleton s;
    const TSkeletonError e = ImportSkeletonFile(FileName, s);
    std::unique_ptr<imaging::TZDataBitMap> shade;
    if (e == TSkeletonError::None)
        shade = CopyFancyPicture(*s.Picture);
    if (e != TSkeletonError::None || !shade) {
        // When reading succeeded but copying the picture failed, the failure is reported as a bad
        // picture.
        Warn(Replace1(Text(SkeletonMessage(e == TSkeletonError::None ? TSkeletonError::BadPicture : e)), FileName));
        return false;
    }
    BaseGrey = s.MeanGrey;
    CoreLimitUp = s.LimitUp;
    CoreLimitDown = s.LimitDown;
    ShadeReference = std::move(shade);
    SetWorkPicture(std::move(s.Picture));
    return true;
}

bool TFancyForm::ValidateClick()
{
    if (!IsFancyPicture(WorkPicture.get()))
        return false;
    // Through memory: the picture as a bitmap stream, read into the yarn's picture.
    auto picture = std::make_unique<TDibImage>();
    bool ok = false;
    try {
        platform::TMemoryStream ms;
        WorkPicture->SaveToStream(ms);
        ms.SetPosition(0);
        // The picture is accepted only if it reads back from the stream as a 32-bit image.
        ok = picture->LoadFromStream(ms) && picture->HasImage() && picture->GetBitCount() == 32;
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) {
        Warn(Text("IDS_34"));
        return false;
    }
    // A failed Lab conversion returns false without a warning of its own.
    if (!ConvertRGBToLab(*picture))
        return false;
    auto source = std::make_unique<TDibImage>();
    if (!source->Assign(picture.get())) {
        Warn(Text("IDS_34"));
        return false;
    }
    // On success, the Lab picture and a copy of it go to the wizard's globals. The yarn type is
    // set to fancy, the wizard is told, and this window closes.
    WizardYarnPicture = std::move(picture);
    TextureSourcePicture = std::move(source);
    YarnType = ykFancy;
    WizardValidated();
    CloseWizardWindow(this);
    return true;
}

// ---- the main window's command ------------------------------------------------------------------

void TFrmMain::ActFancyWizardExecute()
{
    ColorGridPanel->hide();
    ActShowColorGrid->setChecked(false);
    const bool created = !FancyForm;
    // The window is created once and reused on later calls. ShowWizardWindow is told whether it is
    // new.
    if (created)
        FancyForm = new TFancyForm;
    ShowWizardWindow(FancyForm, created);
    if (!TextureSourcePicture || !TextureSourcePicture->HasImage())
        return;
    TDibImage copy;
    // The conversion back to printer RGB works on a copy, so the stored Lab texture source stays
    // unchanged.
    if (!copy.Assign(TextureSourcePicture.get()) || !ConvertLabToPrinterRGB(copy))
        return;
    std::unique_ptr<imaging::TZDataBitMap> picture;
    try {
        platform::TMemoryStream ms;
        if (copy.SaveToStream(ms)) {
            ms.SetPosition(0);
            imaging::TZDataBitMap loaded;
            loaded.LoadFromStream(ms, imaging::mmMemory);
            // Any failure while re-reading the picture, thrown or returned, leaves the window
            // showing whatever it held before.
            picture = ToFancyPicture(loaded, false);
        }
    } catch (const std::exception&) {
        picture.reset();
    }
    if (!picture)
        return;
    // The core limits start at the yarn's top and bottom rows.
    CoreLimitUp = YarnTopRow;
    CoreLimitDown = YarnBottomRow;
    FancyForm->SetWorkPicture(std::move(picture));
    FancyForm->CrayonCheckLayer->SetActive(true);
    // Saving the undo state and then the redo state records the loaded picture as a step of the
    // ring, the same way TakeNewPicture does.
    FancyForm->SaveUndoState();
    FancyForm->SaveRedoState();
}

} // namespace yarn
