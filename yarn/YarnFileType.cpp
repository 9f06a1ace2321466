// The ".fil" file type registered for the current user: desktop entry, MIME type and icon.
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

// Writes Bytes to Path through a temporary file unless the file already holds them.
bool WriteIfDifferent(const std::string& path, const QByteArray& bytes)
{
    // Returns false both when the file already holds exactly these bytes and when writing fails.
    // It returns true only after a completed write.
    QFile existing(QString::fromStdString(path));
    if (existing.open(QIODevice::ReadOnly)) {
        // The size is compared first, so a file of a different length is never read whole.
        if (existing.size() == bytes.size() && existing.readAll() == bytes)
            return false;
        existing.close();
    }
    // The parent folders are created first because QSaveFile writes to a temporary file in the
    // target's folder and renames it on commit.
    platform::ForceDirectories(QFileInfo(QString::fromStdString(path)).absolutePath().toStdString());
    QSaveFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(bytes);
    // commit replaces the target only when every write succeeded; otherwise the old file stays as
    // it was.
    return f.commit();
}

// Quotes one argument of a desktop entry's Exec key.
std::string QuoteExecArgument(const std::string& arg)
{
    // The argument is wrapped in double quotes, and carriage returns and newlines are dropped. A
    // '"', '`', '$' or '\' gets a backslash before it, and '%' becomes "%%" because single '%'
    // marks field codes in Exec. For example, a$b%c becomes "a\$b%%c".
    std::string q = "\"";
    for (char c : arg) {
        if (c == '\n' || c == '\r')
            continue;
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            q += '\\';
        if (c == '%') {
            q += "%%";
            continue;
        }
        q += c;
    }
    q += '"';
    // The value itself escapes backslashes once more.
    std::string v;
    // The second pass doubles every backslash, so "a\$b" is written as "a\\$b".
    for (char c : q) {
        if (c == '\\')
            v += "\\\\";
        else
            v += c;
    }
    return v;
}

} // namespace

// When false, the files are still written but no desktop database tool is started.
bool RunRegistrationTools = true;

// The program's icon: two twisted plies in a circle.
QImage ProgramIconImage()
{
    // The icon is a 64x64 circle on a transparent ground. Nine 6-wide rounded bars at x = i*6-3,
    // for i from -4 to 4, abut across -27..27 and are turned -35 degrees about the centre.
    QImage img(64, 64, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(38, 52, 84));
    p.setPen(Qt::NoPen);
    p.drawEllipse(2, 2, 60, 60);
    p.translate(32, 32);
    p.rotate(-35);
    for (int i = -4; i <= 4; ++i) {
        QPainterPath seg;
        seg.addRoundedRect(QRectF(i * 6 - 3, -10, 6, 20), 3, 3);
        // For negative odd i, i % 2 is -1, which still counts as true. The red and yellow bars
        // therefore keep alternating across zero.
        p.fillPath(seg, i % 2 ? QColor(214, 64, 72) : QColor(236, 196, 92));
    }
    return img;
}

// Exec holds the quoted program path followed by %f, so the desktop passes one file to the
// program.
std::string YarnDesktopEntry(const std::string& ProgramPath)
{
    std::ostringstream s;
    s << "[Desktop Entry]\n"
      << "Type=Application\n"
      << "Name=Vexo-Yarn\n"
      << "GenericName=Yarn designer\n"
      << "Comment=Vexo-Yarn file\n"
      << "Exec=" << QuoteExecArgument(ProgramPath) << " %f\n"
      << "Icon=vexo-yarn\n"
      << "MimeType=" << YarnMimeType << ";\n"
      << "Terminal=false\n"
      << "Categories=Graphics;\n";
    return s.str();
}

// The glob ties *.fil to YarnMimeType. The icon name matches the desktop entry's Icon key and the
// PNG's file name.
std::string YarnMimeTypeXml()
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                       "  <mime-type type=\"") +
           YarnMimeType +
           "\">\n"
           "    <comment>Vexo-Yarn file</comment>\n"
           "    <icon name=\"vexo-yarn\"/>\n"
           "    <glob pattern=\"*.fil\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

// Returns the paths that were actually rewritten, in the order desktop entry, MIME XML, icon. All
// three live under UserDataFolder.
std::vector<std::string> RegisterYarnFileType(const std::string& ProgramPath)
{
    std::vector<std::string> written;
    const std::string dataHome = platform::UserDataFolder();
    const std::string desktop = dataHome + "/applications/vexo-yarn.desktop";
    const std::string mime = dataHome + "/mime/packages/vexo-yarn.xml";
    const std::string icon = dataHome + "/icons/hicolor/64x64/apps/vexo-yarn.png";
    const std::string entry = YarnDesktopEntry(ProgramPath);
    const std::string xml = YarnMimeTypeXml();
    if (WriteIfDifferent(desktop, QByteArray(entry.data(), static_cast<qsizetype>(entry.size()))))
        written.push_back(desktop);
    bool mimeChanged = false;
    if (WriteIfDifferent(mime, QByteArray(xml.data(), static_cast<qsizetype>(xml.size())))) {
        written.push_back(mime);
        mimeChanged = true;
    }
    QByteArray png;
    {
        // The icon is encoded to PNG in memory so WriteIfDifferent can compare it byte for byte
        // with the file. The buffer closes at the end of this scope, before png is used.
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        ProgramIconImage().save(&buf, "PNG");
    }
    if (WriteIfDifferent(icon, png))
        written.push_back(icon);
    // The desktop's databases learn of the change (fixed arguments, no shell).
    if (RunRegistrationTools && mimeChanged)
        QProcess::startDetached("update-mime-database", {QString::fromStdString(dataHome + "/mime")});
    // The desktop entry is pushed first, so written.front() equals desktop only when the entry
    // itself was rewritten.
    if (RunRegistrationTools && !written.empty() && written.front() == desktop)
        QProcess::startDetached("update-desktop-database",
                                {QString::fromStdString(dataHome + "/applications")});
    return written;
}

} // namespace yarn
