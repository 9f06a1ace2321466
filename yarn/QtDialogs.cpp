// Message boxes and file dialogs of the program on Qt (platform::IDialogs).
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
#include <QInputDialog>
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

// ---- Qt dialogs -----------------------------------------------------------------------

int TQtDialogs::MessageBox(const std::string& text, const std::string& caption, platform::TMsgKind kind,
                           platform::TMsgButtons buttons)
{
    // The box is parented to the active window so it is modal to it, and an empty caption gets the
    // default title.
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QString::fromStdString(caption.empty() ? std::string("Vexo-Yarn") : caption));
    box.setText(QString::fromStdString(text));
    switch (kind) {
    case platform::mkWarning: box.setIcon(QMessageBox::Warning); break;
    case platform::mkError: box.setIcon(QMessageBox::Critical); break;
    case platform::mkQuestion: box.setIcon(QMessageBox::Question); break;
    // Any other kind shows the information icon.
    default: box.setIcon(QMessageBox::Information); break;
    }
    switch (buttons) {
    case platform::mbOKCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case platform::mbYesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case platform::mbYesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    // Any other button set shows OK alone.
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    // A busy cursor would hide that the box waits for the user.
    const bool overridden = QApplication::overrideCursor() != nullptr;
    // An arrow is pushed onto Qt's override-cursor stack only when a cursor is already overridden.
    // The matching restore pops it, so the busy cursor comes back after the box closes.
    if (overridden)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int r = box.exec();
    if (overridden)
        QApplication::restoreOverrideCursor();
    // Only Cancel, Yes and No are told apart; Ok and any other result give idOK.
    switch (r) {
    case QMessageBox::Cancel: return platform::idCancel;
    case QMessageBox::Yes: return platform::idYes;
    case QMessageBox::No: return platform::idNo;
    default: return platform::idOK;
    }
}

namespace {
QString FilterText(const std::vector<platform::TFileFilter>& filters)
{
    // Each filter becomes Qt's "description (patterns)" form with semicolons turned into spaces,
    // and the filters are joined by ";;": {"Images", "*.bmp;*.png"} gives "Images (*.bmp *.png)".
    QStringList parts;
    for (const auto& f : filters) {
        QString pats = QString::fromStdString(f.patterns);
        pats.replace(';', ' ');
        parts << QString::fromStdString(f.description) + " (" + pats + ")";
    }
    return parts.join(";;");
}
} // namespace

namespace {
// The nearest folder of Path that exists (the home folder at worst).
QString ExistingFolder(QString path)
{
    // Climbs one parent at a time: "/d/Data/gone/x.yarn" tries "/d/Data/gone" and stops at
    // "/d/Data" if that exists. The loop also ends at the root, where the parent equals the path.
    while (!path.isEmpty() && !QFileInfo(path).isDir()) {
        const QString up = QFileInfo(path).absolutePath();
        if (up == path)
            break;
        path = up;
    }
    // An empty path, or a root that is not a folder, falls back to the home folder.
    return QFileInfo(path).isDir() ? path : QDir::homePath();
}

// Runs a modal dialog with the arrow cursor (a busy cursor would hide that
// it waits for the user).
template <class Run>
auto WithArrowCursor(Run run)
{
    const bool overridden = QApplication::overrideCursor() != nullptr;
    if (overridden)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    // The result is kept and returned after the restore, so the cursor is put back before the
    // caller sees the result.
    auto result = run();
    if (overridden)
        QApplication::restoreOverrideCursor();
    return result;
}

// A file dialog that starts in Start's folder with Start's file name (none
// when Start is a folder or ends with "/"); Many chooses several files.
std::vector<std::string> RunFilesDialog(const std::string& title, const std::string& start,
                                        const std::vector<platform::TFileFilter>& filters, bool save, bool many)
{
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(title));
    dialog.setNameFilter(FilterText(filters));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving allows a name that does not yet exist; opening requires existing files, and several
    // only when many is set.
    dialog.setFileMode(save ? QFileDialog::AnyFile : many ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    const QString s = QString::fromStdString(start);
    // A start of "/d/Data/a.yarn" opens in "/d/Data" with "a.yarn" selected, while "/d/Data/" or
    // an existing folder opens there with no name.
    const bool isFolder = s.isEmpty() || s.endsWith('/') || QFileInfo(s).isDir();
    dialog.setDirectory(ExistingFolder(isFolder ? s : QFileInfo(s).absolutePath()));
    dialog.selectFile(isFolder ? QString() : QFileInfo(s).fileName());
    const bool accepted = WithArrowCursor([&] { return dialog.exec() == QDialog::Accepted; });
    std::vector<std::string> names;
    // A cancelled dialog gives an empty list.
    if (accepted)
        for (const QString& f : dialog.selectedFiles())
            names.push_back(f.toStdString());
    return names;
}

std::string RunFileDialog(const std::string& title, const std::string& start,
                          const std::vector<platform::TFileFilter>& filters, bool save)
{
    const auto names = RunFilesDialog(title, start, filters, save, false);
    // An empty string means the user cancelled.
    return names.empty() ? std::string() : names.front();
}
} // namespace

std::string TQtDialogs::OpenFileName(const std::string& title, const std::string& folder,
                                     const std::vector<platform::TFileFilter>& filters)
{
    // The folder argument may also name a file to preselect, since RunFilesDialog reads it as a
    // start path.
    return RunFileDialog(title, folder, filters, false);
}

std::string TQtDialogs::SaveFileName(const std::string& title, const std::string& fileName,
                                     const std::vector<platform::TFileFilter>& filters)
{
    // fileName may name a file to preselect or a folder, as RunFilesDialog reads its start path.
    return RunFileDialog(title, fileName, filters, true);
}

std::vector<std::string> TQtDialogs::OpenFileNames(const std::string& title, const std::string& folder,
                                                   const std::vector<platform::TFileFilter>& filters)
{
    return RunFilesDialog(title, folder, filters, false, true);
}

bool TQtDialogs::InputQuery(const std::string& title, const std::string& prompt, std::string& value)
{
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(QString::fromStdString(title));
    dialog.setLabelText(QString::fromStdString(prompt));
    dialog.setTextValue(QString::fromStdString(value));
    // On cancel, value keeps what the caller passed in.
    if (!WithArrowCursor([&] { return dialog.exec() == QDialog::Accepted; }))
        return false;
    value = dialog.textValue().toStdString();
    return true;
}

std::string TQtDialogs::SelectDirectory(const std::string& title, const std::string& start)
{
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(title));
    dialog.setFileMode(QFileDialog::Directory);
    // Only folders are listed, and a start that does not exist opens at its nearest existing
    // parent.
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setDirectory(ExistingFolder(QString::fromStdString(start)));
    const bool accepted = WithArrowCursor([&] { return dialog.exec() == QDialog::Accepted; });
    // Cancel or an empty selection gives an empty string.
    if (!accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front().toStdString();
}

bool TQtDialogs::ChooseColor(uint32_t initial, uint32_t& chosen)
{
    // Colours are packed with red in the low byte, so 0x00FF8000 reads as red 0, green 128, blue
    // 255.
    const QColor start(int(initial & 0xFF), int((initial >> 8) & 0xFF), int((initial >> 16) & 0xFF));
    const QColor c = WithArrowCursor([&] { return QColorDialog::getColor(start, QApplication::activeWindow()); });
    // A cancelled dialog returns an invalid colour, so chosen is left untouched.
    if (!c.isValid())
        return false;
    // The colour is packed back in the same byte order, with the top byte zero.
    chosen = uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16);
    return true;
}

void TQtDialogs::SetCursor(int cursorId)
{
    // cursor_ holds the last id shown, so repeating that id does nothing, and 0 restores the
    // normal screen cursor.
    if (cursorId == cursor_)
        return;
    // Through the screen cursor table, so that animated cursors animate.
    if (cursorId == 0)
        resources::RestoreScreenCursor();
    else
        resources::ShowScreenCursor(cursorId, QCursor(Qt::WaitCursor));
    cursor_ = cursorId;
}

} // namespace yarn
