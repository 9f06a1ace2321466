// The main window's ribbon, its actions, editors, docks, status bar and application menu, and how the ribbon fits the window's width.
#include "yarn/MainF.h"

#include "colour/CMProfile.h"
#include "data/DM.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "imaging/Dib.h"
#include "imaging/ZBitMap.h"
#include "imaging/ZDataBitmap.h"
#include "imaging/ZResample.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "platform/TempFiles.h"
#include "platform/Tick.h"
#include "resources/Cursors.h"
#include "resources/Messages.h"
#include "data/YarnFile.h"
#include "data/YarnModel.h"
#include "data/YarnUnit.h"
#include "yarn/QtTranslations.h"
#include "yarn/AlertWindow.h"
#include "yarn/aboutf.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QProgressBar>
#include <QSaveFile>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <type_traits>

namespace yarn {

namespace {


// ---- icons --------------------------------------------------------------------------

QIcon KindIcon(int kind)
{
    // Two colours per yarn kind, one row each for kinds 0..8, so kind must lie within the table's
    // nine rows.
    static const QColor colours[9][2] = {
        {{200, 60, 60}, {240, 210, 90}},  {{90, 90, 200}, {230, 230, 230}}, {{60, 160, 90}, {220, 80, 160}},
        {{230, 140, 40}, {60, 120, 200}}, {{150, 80, 40}, {220, 200, 170}}, {{120, 120, 120}, {200, 200, 200}},
        {{180, 60, 160}, {250, 220, 120}}, {{40, 170, 200}, {250, 120, 80}}, {{110, 90, 60}, {240, 230, 200}}};
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The origin moves to the pixmap's centre and the drawing turns 35 degrees, so the segments
    // lie slanted across the icon.
    p.translate(16, 16);
    p.rotate(-35);
    // Seven segments, each 5 wide and 14 high, centred at i*5: i = -3 spans x -17.5..-12.5.
    // (i+3)%2 alternates the two colours, starting with the first.
    for (int i = -3; i <= 3; ++i) {
        QPainterPath seg;
        seg.addRoundedRect(QRectF(i * 5 - 2.5, -7, 5, 14), 2, 2);
        const QColor c = colours[kind][(i + 3) % 2];
        // The slub kind darkens its middle segment, i == 0.
        p.fillPath(seg, kind == ykSlub && i == 0 ? c.darker(130) : c);
    }
    // The fancy kind adds a circle of radius 4 just above the centre, drawn with the painter's
    // default pen.
    if (kind == ykFancy)
        p.drawEllipse(QPointF(0, -9), 4, 4);
    return QIcon(pm);
}

QIcon StdIcon(QStyle::StandardPixmap sp) { return QApplication::style()->standardIcon(sp); }

// ---- the composition and colour grids' editors ------------------------------------------

class TRepeatDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The repeat column is edited as a whole number within 1..100.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* s = new QSpinBox(parent);
        s->setRange(1, 100);
        return s;
    }
};

// Offers the material names as an editable combo. The vector is not owned and is read afresh at
// each edit, so later changes to it show in the next editor.
class TMaterialDelegate : public QStyledItemDelegate {
public:
    TMaterialDelegate(const std::vector<std::string>* names, QObject* parent)
        : QStyledItemDelegate(parent), names_(names) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* c = new QComboBox(parent);
        c->setEditable(true);
        for (const auto& n : *names_)
            c->addItem(QString::fromStdString(n));
        return c;
    }
    // Text goes in and out as is, so a typed name missing from the list is kept as typed.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        static_cast<QComboBox*>(editor)->setCurrentText(index.data().toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        model->setData(index, static_cast<QComboBox*>(editor)->currentText());
    }

private:
    const std::vector<std::string>* names_;
};

} // namespace

void TFrmMain::BuildActions()
{
    auto* typeGroup = new QActionGroup(this);
    // Exclusive, so checking one yarn kind unchecks the others.
    typeGroup->setExclusive(true);
    for (int i = 0; i < YarnKindCount; ++i) {
        auto* a = new QAction(KindIcon(i), QString(), this);
        a->setObjectName(YarnKinds[size_t(i)].Action);
        a->setCheckable(true);
        typeGroup->addAction(a);
        // Kind i takes caption IDS_(510 + i): kind 2 reads IDS_512.
        const std::string id = "IDS_" + std::to_string(510 + i);
        BindText(id.c_str(), [a](const QString& t) { a->setText(t); });
        QObject::connect(a, &QAction::triggered, this, [this, i] {
            // A kind change is ignored while busy. The yarn is marked modified only if the type
            // really changed, and only kinds up to ykJaspe are rebuilt here.
            if (Busy())
                return;
            const int before = YarnType;
            ActChineExecute(i);
            if (YarnType != before)
                YarnModified = true;
            UpdateYarnTypeUI();
            RefreshFromModel();
            if (i <= ykJaspe)
                RebuildYarn();
        });
        TypeActions[size_t(i)] = a;
    }
    // Each command gets a standard icon, an object name and a caption bound to a message id, so a
    // change of language retitles it.
    auto make = [this](const char* id, QStyle::StandardPixmap sp, const char* name) {
        auto* a = new QAction(StdIcon(sp), QString(), this);
        a->setObjectName(name);
        BindText(id, [a](const QString& t) { a->setText(t); });
        return a;
    };
    ActOpen = make("IDS_501", QStyle::SP_DialogOpenButton, "ActOpen");
    ActSave = make("IDS_502", QStyle::SP_DialogSaveButton, "ActSave");
    ActSaveAs = make("IDS_503", QStyle::SP_DriveFDIcon, "ActSaveAs");
    ActQuit = make("IDS_504", QStyle::SP_DialogCloseButton, "ActQuit");
    ActPrint = make("IDS_505", QStyle::SP_FileDialogContentsView, "ActPrint");
    ActSimulate = make("IDS_506", QStyle::SP_MediaPlay, "ActSimulate");
    ActDobbyWizard = make("IDS_554", QStyle::SP_FileDialogListView, "ActDobbyWizard");
    ActBrowse = make("IDS_555", QStyle::SP_DirOpenIcon, "ActBrowse");
    ActOpen->setShortcut(QKeySequence::Open);
    ActSave->setShortcut(QKeySequence::Save);
    ActQuit->setShortcut(QKeySequence::Quit);
    QObject::connect(ActOpen, &QAction::triggered, this, [this] { OpenCommand(); });
    QObject::connect(ActSave, &QAction::triggered, this, [this] { SaveCommand(false); });
    QObject::connect(ActSaveAs, &QAction::triggered, this, [this] { SaveCommand(true); });
    QObject::connect(ActQuit, &QAction::triggered, this, [this] { close(); });
    QObject::connect(ActSimulate, &QAction::triggered, this, [this] { ActSimulExecute(); });
    QObject::connect(ActDobbyWizard, &QAction::triggered, this, [this] { ActDobbyWizardExecute(); });
    ActCreateGamme = make("IDS_556", QStyle::SP_FileDialogDetailedView, "ActCreateGamme");
    ActAdjustColor = make("IDS_559", QStyle::SP_BrowserReload, "ActAdjustColor");
    QObject::connect(ActCreateGamme, &QAction::triggered, this, [this] { ActCreateGammeExecute(); });
    QObject::connect(ActAdjustColor, &QAction::triggered, this, [this] { ActAdjustColorExecute(); });
    QObject::connect(ActBrowse, &QAction::triggered, this, [this] { ActBrowseExecute(); });
    // Print is on once the print routine is installed (UpdateCommandStates).
    ActPrint->setEnabled(false);
    // Every command has its work now: none waits for a later part.
    LaterCommands.clear();
    ActFancyWizard = make("IDS_550", QStyle::SP_FileDialogNewFolder, "ActFancyWizard");
    QObject::connect(ActFancyWizard, &QAction::triggered, this, [this] { ActFancyWizardExecute(); });
    ActSlubWizard = make("IDS_551", QStyle::SP_FileDialogNewFolder, "ActSlubWizard");
    ActSpaceDyeWizard = make("IDS_552", QStyle::SP_FileDialogNewFolder, "ActSpaceDyeWizard");
    QObject::connect(ActSlubWizard, &QAction::triggered, this, [this] { ActSlubWizardExecute(); });
    QObject::connect(ActSpaceDyeWizard, &QAction::triggered, this, [this] { ActSpaceDyeWizardExecute(); });
    ActTexturedWizard = make("IDS_553", QStyle::SP_FileDialogNewFolder, "ActTexturedWizard");
    QObject::connect(ActTexturedWizard, &QAction::triggered, this, [this] { ActTexturedWizardExecute(); });
    BuildYarnCommands();
    BuildPrintCommands();
    // Languages: Italian and Portuguese are not offered.
    auto* langGroup = new QActionGroup(this);
    // Italian and Portuguese check none.
    langGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    // The tags are not consecutive; each action passes its tag to FrenchExecute and is stored
    // under that tag in LanguageActions.
    const struct {
        int tag;
        const char* name;
        const char* caption;
    } langs[] = {{1, "French", "Français"}, {2, "English", "English"}, {3, "German", "Deutsch"},
                 {5, "Spanish", "Español"}, {7, "Turkish", "Türkçe"},  {8, "Chinese", "中文"}};
    for (const auto& l : langs) {
        auto* a = new QAction(QString::fromUtf8(l.caption), this);
        a->setObjectName(l.name);
        a->setCheckable(true);
        langGroup->addAction(a);
        const int tag = l.tag;
        QObject::connect(a, &QAction::triggered, this, [this, tag] { FrenchExecute(tag); });
        LanguageActions[tag] = a;
    }
}

// Adds a framed group to a page: a grid above a stretch and a caption, returned through grid. The
// page's layout must be the horizontal one from NewPage, with the stretch last.
QWidget* TFrmMain::NewGroup(QWidget* page, const char* captionId, QGridLayout*& grid)
{
    auto* box = new QFrame(page);
    box->setFrameShape(QFrame::StyledPanel);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(6, 4, 6, 2);
    v->setSpacing(2);
    grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    v->addLayout(grid);
    // The stretch between grid and caption keeps each caption at the bottom of its group whatever
    // the grid's height.
    v->addStretch();
    auto* caption = new QLabel(box);
    caption->setAlignment(Qt::AlignHCenter);
    QPalette pal = caption->palette();
    pal.setColor(QPalette::WindowText, QColor(70, 80, 110));
    caption->setPalette(pal);
    BindText(captionId, [caption](const QString& t) { caption->setText(t); });
    v->addWidget(caption);
    // The group goes in just before the page's trailing stretch, so groups line up from the left
    // in creation order.
    static_cast<QHBoxLayout*>(page->layout())->insertWidget(page->layout()->count() - 1, box);
    return box;
}

// An editor's new value reaches the model (not while the window itself shows
// the model), then the follow-up runs and the window and the yarn catch up.
template <class T, class V>
void TFrmMain::EditorChanged(T* member, V value, const std::function<void()>& after)
{
    // A refresh that sets editors from the model would otherwise write the same values back and
    // mark the yarn modified.
    if (refreshing_)
        return;
    *member = value;
    YarnModified = true;
    if (after)
        after();
    // The follow-up runs before the refresh, so the window shows any values the follow-up changed;
    // the rebuild itself is only scheduled.
    RefreshFromModel();
    ScheduleRebuild();
}

// A labelled spin editor bound to a model member: editing writes the member,
// runs the follow-up, and refreshes the window; a refresh shows the member.
template <class Spin, class T>
void TFrmMain::AddSpinEditor(QGridLayout* g, int row, const char* labelId, const char* name, Spin* s,
                             T* member, std::function<void()> after, int col)
{
    auto* label = new QLabel(g->parentWidget());
    BindText(labelId, [label](const QString& t) { label->setText(t); });
    s->setObjectName(name);
    // The value is set before the signal is connected, so showing the starting value writes
    // nothing to the model.
    s->setValue(*member);
    g->addWidget(label, row, col);
    g->addWidget(s, row, col + 1);
    Editors[name] = s;
    // auto v lets one lambda serve both int and double spin boxes.
    QObject::connect(s, &Spin::valueChanged, this, [this, member, after](auto v) { EditorChanged(member, v, after); });
    // Each editor adds its own refresher, and a refresh calls them all to show the model again.
    refreshers_.push_back([s, member] { s->setValue(*member); });
}

void TFrmMain::AddIntEditor(QGridLayout* g, int row, const char* labelId, const char* name, int32_t* member,
                            int min, int max, std::function<void()> after, int col)
{
    auto* s = new QSpinBox(g->parentWidget());
    // The range comes before the value, so a member outside it shows clamped while the member
    // itself is not rewritten.
    s->setRange(min, max);
    AddSpinEditor(g, row, labelId, name, s, member, std::move(after), col);
}

void TFrmMain::AddDoubleEditor(QGridLayout* g, int row, const char* labelId, const char* name, double* member,
                               double min, double max, int decimals, std::function<void()> after,
                               int col)
{
    auto* s = new QDoubleSpinBox(g->parentWidget());
    // Decimals are set before the range because QDoubleSpinBox rounds its limits to the current
    // decimals.
    s->setDecimals(decimals);
    s->setRange(min, max);
    AddSpinEditor(g, row, labelId, name, s, member, std::move(after), col);
}

void TFrmMain::AddCheck(QGridLayout* g, int row, const char* labelId, const char* name, bool* member,
                        std::function<void()> after)
{
    auto* c = new QCheckBox(g->parentWidget());
    c->setObjectName(name);
    BindText(labelId, [c](const QString& t) { c->setText(t); });
    c->setChecked(*member);
    // The check box spans both columns, since its text is its own label.
    g->addWidget(c, row, 0, 1, 2);
    Editors[name] = c;
    QObject::connect(c, &QCheckBox::toggled, this, [this, member, after](bool v) { EditorChanged(member, v, after); });
    refreshers_.push_back([c, member] { c->setChecked(*member); });
}

namespace {
// Linear search of YarnEditorRanges by editor name; an unknown name gets the shared default with
// Min 0 and Max 1000000.
const TEditorRange& RangeOf(const char* name)
{
    for (const auto& r : YarnEditorRanges)
        if (std::strcmp(r.Editor, name) == 0)
            return r;
    // Static, so the returned reference stays valid after the call.
    static const TEditorRange none{"", 0, 1000000, 0};
    return none;
}

// A page is a horizontal row ending in a stretch, which NewGroup inserts its groups in front of.
QWidget* NewPage()
{
    auto* page = new QWidget;
    auto* h = new QHBoxLayout(page);
    h->setContentsMargins(4, 4, 4, 4);
    h->setSpacing(6);
    h->addStretch();
    return page;
}

// A large button has its text under a 32-pixel icon and is at least 64 pixels wide.
QToolButton* LargeButton(QWidget* parent, QAction* a)
{
    auto* b = new QToolButton(parent);
    b->setDefaultAction(a);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIconSize(QSize(32, 32));
    b->setAutoRaise(true);
    b->setMinimumWidth(64);
    return b;
}

// A small button has its text beside a 16-pixel icon and keeps a fixed height while widening to
// its room.
QToolButton* SmallButton(QWidget* parent, QAction* a)
{
    auto* b = new QToolButton(parent);
    b->setDefaultAction(a);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setIconSize(QSize(16, 16));
    b->setAutoRaise(true);
    b->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    return b;
}
} // namespace

void TFrmMain::BuildRibbon()
{
    // A command of the later parts by its name.
    auto Command = [this](const char* name) {
        // Looks first in LaterCommands, then among the four wizard actions, and yields null when
        // no name matches.
        for (QAction* a : LaterCommands)
            if (a->objectName() == QLatin1String(name))
                return a;
        for (QAction* a : {ActFancyWizard, ActSlubWizard, ActSpaceDyeWizard, ActTexturedWizard})
            if (a->objectName() == QLatin1String(name))
                return a;
        return static_cast<QAction*>(nullptr);
    };
    // The quick-access bar sits above the tabs; as the menu widget, the pair heads the main
    // window.
    ribbonHolder_ = new QWidget(this);
    auto* v = new QVBoxLayout(ribbonHolder_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    QuickAccess = new QToolBar(ribbonHolder_);
    QuickAccess->setIconSize(QSize(16, 16));
    QuickAccess->setObjectName("QuickAccess");
    Ribbon = new QTabWidget(ribbonHolder_);
    Ribbon->setDocumentMode(true);
    // A fixed vertical policy keeps the ribbon at its hinted height when the window grows.
    Ribbon->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    v->addWidget(QuickAccess);
    v->addWidget(Ribbon);
    setMenuWidget(ribbonHolder_);

    QGridLayout* g = nullptr;
    // Each tab's caption is bound to the index it had when added, so tabs must not be reordered or
    // removed later.
    auto addPage = [this](QWidget* page, const char* id) {
        const int index = Ribbon->addTab(page, QString());
        BindText(id, [this, index](const QString& t) { Ribbon->setTabText(index, t); });
    };

    // Main interface and simulation.
    QWidget* main = NewPage();
    addPage(main, "IDS_31");
    NewGroup(main, "IDS_18", g);
    for (int i = 0; i < YarnKindCount; ++i) {
        TypeButtons[size_t(i)] = SmallButton(g->parentWidget(), TypeActions[size_t(i)]);
        TypeButtons[size_t(i)]->setObjectName(
            QString::fromLatin1(YarnKinds[size_t(i)].Action + 3) + "Btn"); // MoulineBtn ...
        // Kinds fill three rows, then the next column: kind 4 goes to row 1, column 1.
        g->addWidget(TypeButtons[size_t(i)], i % 3, i / 3);
    }
    NewGroup(main, "IDS_20", g);
    g->addWidget(LargeButton(g->parentWidget(), ActOpen), 0, 0, 3, 1);
    g->addWidget(LargeButton(g->parentWidget(), ActSave), 0, 1, 3, 1);
    g->addWidget(SmallButton(g->parentWidget(), ActSaveAs), 0, 2);
    g->addWidget(SmallButton(g->parentWidget(), ActPrint), 1, 2);
    g->addWidget(SmallButton(g->parentWidget(), ActQuit), 2, 2);
    const char* wizards[] = {"ActFancyWizard", "ActSlubWizard", "ActSpaceDyeWizard", "ActTexturedWizard"};
    // Wizards 0..2 fill column 3 and wizard 3 starts column 4 at row 0; Browse and the range take
    // column 4's rows 1 and 2.
    for (int i = 0; i < 4; ++i)
        g->addWidget(SmallButton(g->parentWidget(), Command(wizards[i])), i % 3, 3 + i / 3);
    g->addWidget(SmallButton(g->parentWidget(), ActBrowse), 1, 4);
    g->addWidget(SmallButton(g->parentWidget(), ActCreateGamme), 2, 4);
    NewGroup(main, "IDS_41", g);
    g->addWidget(LargeButton(g->parentWidget(), ActDobbyWizard), 0, 0);

    // Properties.
    QWidget* props = NewPage();
    addPage(props, "IDS_32");
    NewGroup(props, "IDS_21", g);
    TYarnEditors& e = YarnEditors;
    // Editors hold pointers into YarnEditors, a long-lived object, so the pointers stay valid as
    // long as the editors.
    AddDoubleEditor(g, 0, "IDS_520", "fil_titre", &e.fil_titre, 0.01, 100000, 2, nullptr);
    {
        auto* label = new QLabel(g->parentWidget());
        BindText("IDS_521", [label](const QString& t) { label->setText(t); });
        auto* c = new QComboBox(g->parentWidget());
        c->setObjectName("TitreCb");
        for (const char* n : CountUnitNames)
            c->addItem(n);
        g->addWidget(label, 1, 0);
        g->addWidget(c, 1, 1);
        Editors["TitreCb"] = c;
        // The unit combo skips EditorChanged: it marks the yarn and schedules a rebuild without a
        // window refresh. Index -1 from a cleared combo is ignored.
        QObject::connect(c, &QComboBox::currentIndexChanged, this, [this](int i) {
            if (refreshing_ || i < 0)
                return;
            YarnEditors.TitreCb = i;
            YarnModified = true;
            ScheduleRebuild();
        });
        refreshers_.push_back([c] { c->setCurrentIndex(YarnEditors.TitreCb); });
    }
    AddDoubleEditor(g, 2, "IDS_522", "RetorsEdit", &e.RetorsEdit, RangeOf("RetorsEdit").Min,
                    RangeOf("RetorsEdit").Max, 0, nullptr);
    // The last argument 2 places this editor in the second pair of columns, beside the first.
    AddIntEditor(g, 0, "IDS_524", "fil_torsion", &e.fil_torsion, 0, 5000, nullptr, 2);
    {
        auto* label = new QLabel(g->parentWidget());
        BindText("IDS_525", [label](const QString& t) { label->setText(t); });
        auto* c = new QComboBox(g->parentWidget());
        c->setObjectName("RG_sens_fil");
        g->addWidget(label, 1, 2);
        g->addWidget(c, 1, 3);
        Editors["RG_sens_fil"] = c;
        QObject::connect(c, &QComboBox::currentIndexChanged, this, [this](int i) {
            if (refreshing_ || i < 0)
                return;
            YarnEditors.RG_sens_fil = i;
            YarnModified = true;
            ScheduleRebuild();
        });
        // The twist items are refilled at every refresh and the stored index is capped at the last
        // item: with two items a stored 5 shows item 1. The -1 that clear() emits is skipped by
        // the handler's i < 0 test.
        refreshers_.push_back([c] {
            c->clear();
            for (const auto& t : TwistDirectionItems)
                c->addItem(QString::fromStdString(t));
            c->setCurrentIndex(std::min<int>(YarnEditors.RG_sens_fil, c->count() - 1));
        });
    }
    AddDoubleEditor(g, 2, "IDS_523", "fil_densite", &e.fil_densite, 0.01, 1000, 2, nullptr, 2);
    NewGroup(props, "IDS_22", g);
    // After a change of colour count, the count is recomputed from the editors and the colour grid
    // is refilled.
    AddDoubleEditor(g, 0, "IDS_527", "fil_nbcolor", &e.fil_nbcolor, RangeOf("fil_nbcolor").Min,
                    RangeOf("fil_nbcolor").Max, 0, [this] {
                        fil_nbcolorValueChanged();
                        YarnColorCount = EditorColorCount();
                        FillColorGrid();
                    });
    AddIntEditor(g, 1, "IDS_528", "RangeEdit", &e.RangeEdit, int(RangeOf("RangeEdit").Min),
                 int(RangeOf("RangeEdit").Max), [this] {
                     RangeEditChange();
                     FillCompositionGrid();
                 });
    AddDoubleEditor(g, 2, "IDS_526", "fil_prix", &e.fil_prix, 0, 100000, 2, nullptr);

    // Appearance.
    QWidget* aspect = NewPage();
    addPage(aspect, "IDS_33");
    NewGroup(aspect, "IDS_23", g);
    AddIntEditor(g, 0, "IDS_529", "ContrastEdit", &e.ContrastEdit, 1, 100, [] { ContrastEditChange(); });
    // Turning the box on limits the relief; turning it off changes nothing beyond the flag.
    AddCheck(g, 1, "IDS_530", "CompressReliefCB", &e.CompressReliefCB, [] {
        if (YarnEditors.CompressReliefCB)
            LimitRelief();
    });
    AddIntEditor(g, 2, "IDS_531", "RondeurEdit", &e.RondeurEdit, 0, 100, nullptr);
    // Shares caption IDS_530 with the relief check above.
    AddCheck(g, 3, "IDS_530", "CompressRondeurCB", &e.CompressRondeurCB, [] {
        if (YarnEditors.CompressRondeurCB)
            LimitRoundness();
    });
    NewGroup(aspect, "IDS_24", g);
    AddIntEditor(g, 0, "IDS_532", "PilositeEdit", &e.PilositeEdit, 0, 1000, nullptr);
    AddIntEditor(g, 1, "IDS_533", "DensPoilEdit", &e.DensPoilEdit, 0, 100, nullptr);
    NewGroup(aspect, "IDS_25", g);
    AddCheck(g, 0, "IDS_534", "DelavableCB", &e.DelavableCB, nullptr);
    AddIntEditor(g, 1, "IDS_535", "PrelavageEdit", &e.PrelavageEdit, 0, 100, nullptr);
    NewGroup(aspect, "IDS_27", g);
    AddIntEditor(g, 0, "IDS_536", "fil_irregularite_Longueur", &e.fil_irregularite_Longueur, 0, 100, nullptr);
    AddIntEditor(g, 1, "IDS_537", "F_Irregularite", &e.F_Irregularite, 1, 40, nullptr);
    AddIntEditor(g, 2, "IDS_538", "DiametreEdit", &e.DiametreEdit, 0, 100, nullptr);
    NewGroup(aspect, "IDS_26", g);
    g->addWidget(LargeButton(g->parentWidget(), ActAdjustColor), 0, 0);

    // Artificial engine: shown for the mottled, multicolour and printed kinds.
    ArtificialPage = NewPage();
    addPage(ArtificialPage, "IDS_34");
    // The two groups are kept so they can be shown or hidden on their own.
    ChineToolbar = NewGroup(ArtificialPage, "IDS_28", g);
    AddCheck(g, 0, "IDS_539", "FibreCB", &e.FibreCB, nullptr);
    AddIntEditor(g, 1, "IDS_540", "Edit_TailleCarreau", &e.Edit_TailleCarreau, 1, 20, nullptr);
    AddIntEditor(g, 2, "IDS_541", "EspacementEdit", &e.EspacementEdit, 0, 100, nullptr);
    MulticoToolbar = NewGroup(ArtificialPage, "IDS_29", g);
    AddIntEditor(g, 0, "IDS_542", "multico_random_max", &e.multico_random_max, 1, 20, nullptr);
    AddIntEditor(g, 1, "IDS_543", "multico_rapport", &e.multico_rapport, 1, 10, nullptr);
    AddIntEditor(g, 2, "IDS_544", "space_rapport", &e.space_rapport, 1, 20, nullptr);

    // Simulation.
    QWidget* sim = NewPage();
    addPage(sim, "IDS_17");
    NewGroup(sim, "IDS_17", g);
    g->addWidget(LargeButton(g->parentWidget(), ActSimulate), 0, 0, 2, 1);
    {
        auto* label = new QLabel(g->parentWidget());
        BindText("IDS_545", [label](const QString& t) { label->setText(t); });
        auto* zoom = new QComboBox(g->parentWidget());
        zoom->setObjectName("ZoomCb");
        // Each item carries its percent as data, so refresh finds it by value; a YarnZoomPercent
        // that is not listed leaves the combo as it is.
        for (int z : YarnZoomChoices)
            zoom->addItem(QString::number(z) + " %", z);
        g->addWidget(label, 0, 1);
        g->addWidget(zoom, 1, 1);
        // No refreshing_ test here, so a refresh that moves the index also calls N301Click.
        QObject::connect(zoom, &QComboBox::currentIndexChanged, this, [zoom](int i) {
            if (i >= 0)
                N301Click(zoom->itemData(i).toInt());
        });
        refreshers_.push_back([zoom] {
            const int i = zoom->findData(YarnZoomPercent);
            if (i >= 0)
                zoom->setCurrentIndex(i);
        });
    }
    NewGroup(sim, "IDS_30", g);
    PlaceColorCommands(g);

    // The multicolour toolbar of the wizards' sections stays hidden.
    MultiColorToolbar = new QWidget(this);
    MultiColorToolbar->hide();

    BuildToolsPage();

    // The quick-access bar reuses the ribbon's actions, so enabling and captions stay shared.
    QuickAccess->addAction(ActOpen);
    QuickAccess->addAction(ActSave);
    QuickAccess->addAction(ActSimulate);
    QuickAccess->addAction(ActQuit);
}

void TFrmMain::BuildDocks()
{
    // The yarn view sits above the MDI area, at 260 and 360 pixels to start and sharing extra
    // height 2:3.
    auto* central = new QSplitter(Qt::Vertical, this);
    ImageEn1 = new TYarnView(central);
    ImageEn1->setObjectName("ImageEn1");
    MdiArea = new QMdiArea(central);
    MdiArea->setBackground(QColor(120, 128, 140));
    central->addWidget(ImageEn1);
    central->addWidget(MdiArea);
    central->setStretchFactor(0, 2);
    central->setStretchFactor(1, 3);
    central->setSizes({260, 360});
    // The alert window takes its own height at the top; the splitter gets all the rest.
    auto* holder = new QWidget(this);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    AdvAlertWindow1 = new TAlertWindow(holder);
    column->addWidget(AdvAlertWindow1);
    column->addWidget(central, 1);
    setCentralWidget(holder);

    ColorGridPanel = new QDockWidget(this);
    ColorGridPanel->setObjectName("ColorGridPanel");
    BindText("IDS_30", [this](const QString& t) { ColorGridPanel->setWindowTitle(t); });
    // One row per colour slot; only column 2 has the 1..100 spin editor.
    ColorGrid = new QTableWidget(MainWindowSlotCount, 3, ColorGridPanel);
    ColorGrid->setObjectName("ColorGrid");
    ColorGrid->verticalHeader()->hide();
    ColorGrid->horizontalHeader()->setStretchLastSection(true);
    ColorGrid->setColumnWidth(0, 48);
    ColorGrid->setColumnWidth(1, 104);
    ColorGrid->setItemDelegateForColumn(2, new TRepeatDelegate(ColorGrid));
    ColorGridPanel->setWidget(ColorGrid);
    addDockWidget(Qt::LeftDockWidgetArea, ColorGridPanel);
    QObject::connect(ColorGrid, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (refreshing_ || column != 2)
            return;
        // Grid row r is ColorGridCells[r + 1], the arrays' first row sitting before the grid's
        // first.
        ColorGridCells[size_t(row + 1)][2] = ColorGrid->item(row, 2)->text().toStdString();
        YarnModified = true;
        ScheduleRebuild();
    });
    QObject::connect(ColorGrid, &QTableWidget::cellDoubleClicked, this,
                     [this](int row, int column) { ColorCellDoubleClicked(row, column); });

    CompositionPanel = new QDockWidget(this);
    CompositionPanel->setObjectName("CompositionPanel");
    BindText("IDS_22", [this](const QString& t) { CompositionPanel->setWindowTitle(t); });
    GrilleMatiere = new QTableWidget(1, 2, CompositionPanel);
    GrilleMatiere->setObjectName("GrilleMatiere");
    GrilleMatiere->verticalHeader()->hide();
    GrilleMatiere->horizontalHeader()->setStretchLastSection(true);
    GrilleMatiere->setItemDelegateForColumn(1, new TMaterialDelegate(&MatiereCb, GrilleMatiere));
    CompositionPanel->setWidget(GrilleMatiere);
    addDockWidget(Qt::LeftDockWidgetArea, CompositionPanel);
    QObject::connect(GrilleMatiere, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (refreshing_)
            return;
        // Rows beyond GrilleMatiereCells are not stored. A composition edit marks the yarn
        // modified but schedules no rebuild.
        if (static_cast<size_t>(row + 1) < GrilleMatiereCells.size())
            GrilleMatiereCells[size_t(row + 1)][size_t(column)] =
                GrilleMatiere->item(row, column)->text().toStdString();
        YarnModified = true;
    });

    BuildColorsWindow();
}

void TFrmMain::BuildStatusBar()
{
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setFixedWidth(200);
    // The progress bar keeps 200 pixels and the status text takes the rest of the bar.
    StatusText = new QLabel(this);
    statusBar()->addWidget(ProgressBar1);
    statusBar()->addWidget(StatusText, 1);
}

void TFrmMain::BuildApplicationMenu()
{
    ApplicationMenu = new QMenu(this);
    ApplicationMenu->addAction(ActOpen);
    ApplicationMenu->addAction(ActSave);
    ApplicationMenu->addAction(ActSaveAs);
    // Print and printer set-up come right after Save As.
    AddPrintCommandsToMenu();
    HistoryMenu = ApplicationMenu->addMenu(QString());
    HistoryMenu->setObjectName("HistoryMenu");
    BindText("IDS_507", [this](const QString& t) { HistoryMenu->setTitle(t); });
    LanguageMenu = ApplicationMenu->addMenu(QString());
    BindText("IDS_508", [this](const QString& t) { LanguageMenu->setTitle(t); });
    for (auto& [tag, a] : LanguageActions)
        LanguageMenu->addAction(a);
    QMenu* options = ApplicationMenu->addMenu(QString());
    BindText("IDS_574", [options](const QString& t) { options->setTitle(t); });
    QAction* below = options->addAction(QString());
    BindText("IDS_570", [below](const QString& t) { below->setText(t); });
    QObject::connect(below, &QAction::triggered, this, [this] { Showtoolbarbelow1Click(); });
    QAction* above = options->addAction(QString());
    BindText("IDS_571", [above](const QString& t) { above->setText(t); });
    QObject::connect(above, &QAction::triggered, this, [this] { Showtoolbarontop1Click(); });
    AddYarnCommandsToMenu();
    ApplicationMenu->addSeparator();
    ApplicationMenu->addAction(ActQuit);

    // The corner button opens the application menu at once when pressed.
    auto* fileButton = new QToolButton(Ribbon);
    fileButton->setObjectName("AdvPreviewMenu1");
    BindText("IDS_575", [fileButton](const QString& t) { fileButton->setText(t); });
    fileButton->setPopupMode(QToolButton::InstantPopup);
    fileButton->setMenu(ApplicationMenu);
    fileButton->setStyleSheet("QToolButton { background: #2f5fa7; color: white; padding: 3px 12px; "
                              "font-weight: bold; border-radius: 3px; }");
    Ribbon->setCornerWidget(fileButton, Qt::TopLeftCorner);
    auto* search = new QToolButton(Ribbon);
    search->setObjectName("AdvGlowButton24");
    search->setIcon(StdIcon(QStyle::SP_FileDialogContentsView));
    BindText("IDS_576", [search](const QString& t) { search->setToolTip(t); });
    search->setAutoRaise(true);
    // The search button shows only the IDS_573 message.
    QObject::connect(search, &QToolButton::clicked, this,
                     [this] { DisplayMessage(Tr("IDS_573").toStdString()); });
    Ribbon->setCornerWidget(search, Qt::TopRightCorner);
}


// ---- the ribbon's size -----------------------------------------------------------------------

int TFrmMain::RibbonPagesWidth() const
{
    // Layouts catch up with changed texts and button styles from the
    // innermost group outwards, one level per pass.
    for (int pass = 0; pass < 4; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The widest page decides, since every page must fit in the same ribbon.
    int w = 0;
    for (int i = 0; i < Ribbon->count(); ++i)
        w = std::max(w, Ribbon->widget(i)->sizeHint().width());
    return w;
}

void TFrmMain::SetRibbonCompact(bool Compact)
{
    // The flag is set first, so FitRibbon and UpdateMinimumSize know which state to restore.
    ribbonCompact_ = Compact;
    for (int i = 0; i < Ribbon->count(); ++i)
        for (QToolButton* b : Ribbon->widget(i)->findChildren<QToolButton*>()) {
            // Each button remembers the style it has with its text.
            if (!b->property("fullStyle").isValid())
                b->setProperty("fullStyle", int(b->toolButtonStyle()));
            // A full style comes back from the property saved on the button's first pass, not from
            // its current style.
            b->setToolButtonStyle(Compact ? Qt::ToolButtonIconOnly
                                          : Qt::ToolButtonStyle(b->property("fullStyle").toInt()));
            if (Compact)
                b->setToolTip(b->text()); // the text stays at hand
        }
}

// Always measures with texts shown, then shrinks to icons only if needed: a 900-pixel window with
// 1100-pixel pages goes compact.
void TFrmMain::FitRibbon()
{
    // The groups keep their texts while they fit and shrink to icons before
    // anything would be cut.
    const int available = std::max(width(), minimumWidth());
    // From compact, the texts are restored first, or the measured width would be the smaller
    // icon-only one.
    if (ribbonCompact_) {
        SetRibbonCompact(false);
        fullRibbonWidth_ = RibbonPagesWidth();
    } else {
        fullRibbonWidth_ = RibbonPagesWidth();
    }
    if (fullRibbonWidth_ > available)
        SetRibbonCompact(true);
}

void TFrmMain::UpdateMinimumSize()
{
    // The smallest window in which every label and editor reads whole: the
    // ribbon with icons only, the docks and the views at their least.
    const bool was = ribbonCompact_;
    SetRibbonCompact(true);
    // Icon-only width plus 8 pixels: pages of 700 against a window hint of 650 give a 708-pixel
    // minimum. The height never goes below 480.
    int w = RibbonPagesWidth() + 8;
    // The earlier state returns, so measuring leaves the ribbon as it was.
    SetRibbonCompact(was);
    const QSize least = QMainWindow::minimumSizeHint();
    w = std::max(w, least.width());
    setMinimumSize(w, std::max(least.height(), 480));
}

void TFrmMain::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    // Fitting follows the base handler, so width() already holds the new size.
    FitRibbon();
}


} // namespace yarn
