/*
 * Lets the user choose the data folder and the yarn folder, reading both from the settings file
 * when the dialog is built and writing them back on OK. OK stays enabled only while both edits
 * hold non-blank text. OKClick sets the global folder settings before it saves, so they apply for
 * this session even if the write fails. The yarn folder is stored relative to the data folder, as
 * computed by RelativeFolder.
 */
#include "yarn/PrefF.h"

#include "data/DataModule.h"
#include "data/FabricFile.h"
#include "data/Settings.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "resources/Messages.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace yarn {

namespace {
QString Text(const char* id) { return QString::fromStdString(resources::MessageText("PrefF", id)); }

// The two parts are joined as they stand, with no separator added between them.
std::string SettingsFile() { return data::SettingsFolder + data::SettingsFileName; }
} // namespace

// Both paths are made absolute (a relative one against the working directory) and cleaned before
// comparing, so "/d/Data/a/../Yarns" against "/d/Data" gives "Yarns".
std::string RelativeFolder(const std::string& Base, const std::string& Folder)
{
    const QString base = QDir::cleanPath(QFileInfo(QString::fromStdString(Base)).absoluteFilePath());
    const QString folder = QDir::cleanPath(QFileInfo(QString::fromStdString(Folder)).absoluteFilePath());
    return QDir(base).relativeFilePath(folder).toStdString();
}

TPrefFrom::TPrefFrom(QWidget* parent) : QDialog(parent)
{
    setObjectName("PrefFrom");
    setWindowTitle(Text("CAPTION"));
    auto* grid = new QGridLayout;
    // Each row takes two grid rows: row 1 puts its label across both columns of grid row 2, and
    // its edit and browse button on grid row 3.
    auto addRow = [this, grid](int row, const char* labelId, const char* name, QLineEdit*& edit,
                               QToolButton*& browse) {
        auto* label = new QLabel(Text(labelId), this);
        edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setMinimumWidth(360);
        label->setBuddy(edit);
        browse = new QToolButton(this);
        browse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
        browse->setToolTip(Text("BROWSE"));
        grid->addWidget(label, row * 2, 0, 1, 2);
        grid->addWidget(edit, row * 2 + 1, 0);
        grid->addWidget(browse, row * 2 + 1, 1);
        // The pointer is copied into the lambda so that each browse button fills the edit of its
        // own row.
        QLineEdit* e = edit;
        QObject::connect(browse, &QToolButton::clicked, this, [this, e] { Browse(e); });
    };
    addRow(0, "MAIN", "DEMain", DEMain, DEMainBrowse);
    addRow(1, "YARNS", "DEYarns", DEYarns, DEYarnsBrowse);
    OKBtn = new QPushButton("OK", this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(Text("CANCEL"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* v = new QVBoxLayout(this);
    v->addLayout(grid);
    v->addStretch();
    v->addLayout(buttons);
    QObject::connect(OKBtn, &QPushButton::clicked, this, [this] { OKClick(); });
    QObject::connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    // Without a data folder there is nothing to store.
    auto follow = [this] { OKBtn->setEnabled(!DEMain->text().trimmed().isEmpty() && !DEYarns->text().trimmed().isEmpty()); };
    QObject::connect(DEMain, &QLineEdit::textChanged, this, follow);
    QObject::connect(DEYarns, &QLineEdit::textChanged, this, follow);
    FormCreate();
    // Needed because setText with an unchanged empty text emits no textChanged, so without this OK
    // would start enabled with blank edits.
    follow();
}

void TPrefFrom::FormCreate()
{
    platform::TIniFile ini(SettingsFile());
    DEMain->setText(QString::fromStdString(ini.ReadString("Datas", "Folder", data::DataFolder)));
    // The stored yarn value is relative and is shown joined to the current data folder and
    // cleaned, so "../Yarns" with data folder "/d/Data" shows "/d/Yarns".
    const std::string yarns = ini.ReadString("Datas", "Yarns", data::YarnFolderName);
    DEYarns->setText(QDir::cleanPath(QString::fromStdString(data::DataFolder + "/" + yarns)));
}

void TPrefFrom::Browse(QLineEdit* Edit)
{
    const std::string folder = platform::Dialogs().SelectDirectory(Text("BROWSE").toStdString(),
                                                                   Edit->text().toStdString());
    // An empty result from a cancelled folder dialog leaves the edit as it was.
    if (!folder.empty())
        Edit->setText(QString::fromStdString(folder));
}

void TPrefFrom::OKClick()
{
    const std::string main = QDir::cleanPath(DEMain->text().trimmed()).toStdString();
    const std::string yarns = DEYarns->text().trimmed().toStdString();
    // Guards the same blank case as the disabled OK button.
    if (main.empty() || yarns.empty())
        return;
    data::DataFolder = main;
    // The yarn folder is kept relative to the new data folder, and the fabric yarn folder takes
    // the same relative name.
    data::YarnFolderName = RelativeFolder(main, yarns);
    data::FabricYarnFolder = data::YarnFolderName;
    platform::TIniFile ini(SettingsFile());
    // The two writes are grouped, and a false result from EndUpdate is taken to mean the settings
    // were not kept.
    ini.BeginUpdate();
    ini.WriteString("Datas", "Folder", data::DataFolder);
    ini.WriteString("Datas", "Yarns", data::YarnFolderName);
    if (!ini.EndUpdate()) {
        // The folders hold for this session; the user is told they were not kept.
        platform::Dialogs().MessageBox(Text("WRITE_FAILED").toStdString() + SettingsFile(), "Vexo-Yarn",
                                       platform::mkError, platform::mbOK);
    }
    // The dialog closes as accepted even when the save failed.
    accept();
}

} // namespace yarn
