// The yarn strip of the main window.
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

// ---- the yarn strip -----------------------------------------------------------------

TYarnView::TYarnView(QWidget* parent)
    : QWidget(parent), cache_(std::make_unique<imaging::TResampleCache>(true)),
      alpha_(std::make_unique<imaging::TZTransparency>())
{
    setMinimumHeight(120);
    alpha_->SetMode(imaging::tmAlpha32);
}

TYarnView::~TYarnView() = default;

int TYarnView::RenderCount() const { return cache_->RenderCount; }

void TYarnView::SetPicture(const QImage& img)
{
    picture = img;
    data_.reset();
    cache_->Reset();
    columns_ = 0;
    stripKey_ = {};
    update();
}

void TYarnView::RenderStrip()
{
    if (picture.isNull() || picture.height() <= 0 || picture.width() <= 0) {
        strip_ = QImage();
        pixmap_ = QPixmap();
        dest_.reset();
        data_.reset();
        return;
    }
    const double s = std::clamp(double(height() - 16) / picture.height(), 1.0, 8.0);
    // Only the columns the view shows are scaled: a long yarn picture at
    // eight times would otherwise be rendered whole at every start and paint.
    const int shown = int(std::ceil(std::max(width(), 1) / s)) + 2;
    const int columns = std::min(picture.width(), shown);
    if (!data_ || columns_ != columns) {
        // The columns as a 32-bit data bitmap, top row first.
        const QImage argb = picture.copy(0, 0, columns, picture.height()).convertToFormat(QImage::Format_ARGB32);
        data_ = std::make_unique<imaging::TZDataBitMap>();
        data_->CreateData(argb.width(), argb.height(), 4, 3, true);
        for (int y = 0; y < argb.height(); ++y)
            std::memcpy(data_->Rows()[y], argb.constScanLine(y), size_t(argb.width()) * 4);
        cache_->Reset();
        columns_ = columns;
    }
    const int w = int(s * columns), h = int(s * picture.height());
    const std::array<double, 3> key{s, double(w), double(h)};
    if (dest_ && key == stripKey_ && !strip_.isNull())
        return; // nothing changed since the last rendering
    if (!dest_ || dest_->Width() != w || dest_->Height() != h) {
        dest_ = std::make_unique<imaging::TZBitmap>();
        dest_->CreateMemoryImage(w, h, imaging::pf32bit, true);
    }
    // The strip is a view of the rendering's own pixels. The pixmap of the
    // last rendering may share the strip's data: it goes first, and the view
    // is made afresh, so that filling it never detaches it from the pixels
    // the scaled drawing writes.
    pixmap_ = QPixmap();
    strip_ = QImage(dest_->Rows()[0], w, h, w * 4, QImage::Format_RGB32);
    // The scaled picture is composed over the background.
    strip_.fill(Background());
    data_->DrawScaled(dest_.get(), 0, 0, s, s, imaging::TRect{0, 0, columns - 1, picture.height() - 1},
                      imaging::sfTriangle, alpha_.get(), false, cache_.get());
    pixmap_ = QPixmap::fromImage(strip_);
    stripKey_ = key;
}

void TYarnView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Background());
    RenderStrip();
    if (strip_.isNull())
        return;
    const int top = (height() - strip_.height()) / 2;
    p.drawTiledPixmap(QRect(0, top, width(), strip_.height()), pixmap_);
}

} // namespace yarn
