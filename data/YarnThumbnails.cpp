/*
 * Reads the preview pictures that yarn files and fabric files carry as whole BMP files behind
 * their design header. Each loader opens the file, checks the header against its format word and
 * skips the fields it does not need. For the large preview it then skips the first BMP and reads
 * the next one. ReadBmp and SkipBmp check each BMP's declared size against the bytes left in the
 * stream. BmpTo24 decodes the bytes through TDibImage, refuses pictures above MaxThumbnailPixels
 * and turns the result into 24-bit RGB.
 */
#include "data/YarnThumbnails.h"

#include "data/DesignHeader.h"
#include "data/FabricFile.h"
#include "data/YarnFile.h"
#include "imaging/BmpHeader.h"
#include "imaging/Dib.h"
#include "platform/Dialogs.h"
#include "platform/Stream.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>

#include <cstring>
#include <vector>

namespace yarn {

// Queued with the application object as context, so the message runs on the GUI thread even when a
// loader runs on another thread; Text is captured by value because the caller's string may be gone
// by then.
std::function<void(const std::string&)> ShowThumbnailMessage = [](const std::string& Text) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        platform::ShowMessage(Text);
        return;
    }
    QMetaObject::invokeMethod(app, [Text] { platform::ShowMessage(Text); }, Qt::QueuedConnection);
};

namespace {

using platform::EReadError;
using platform::TStream;

constexpr int SmallSide = 32;
constexpr int LargeSide = 123;

// A blank 24-bit picture, white as a new bitmap.
QImage Blank(int side)
{
    QImage img(side, side, QImage::Format_RGB888);
    img.fill(Qt::white);
    return img;
}

// One BMP file at the stream's position, checked against the bytes that
// remain and against the preview budget; the stream is left behind it.
std::vector<uint8_t> ReadBmp(TStream& s)
{
    uint8_t head[imaging::BmpFileHeaderSize];
    s.ReadBuffer(head, sizeof head);
    const imaging::TBitmapFileHeader fh = imaging::DecodeFileHeader(head);
    if (fh.bfType != imaging::BmpSignature)
        throw EReadError("preview is not a BMP");
    // bfSize must cover the file header plus at least a 12-byte info header; the subtraction runs
    // only after that test, so it cannot wrap, and what follows the header must fit in the rest of
    // the stream.
    if (fh.bfSize < imaging::BmpFileHeaderSize + 12 ||
        fh.bfSize - imaging::BmpFileHeaderSize > static_cast<uint64_t>(s.Remaining()))
        throw EReadError("preview size");
    std::vector<uint8_t> bytes(fh.bfSize);
    std::memcpy(bytes.data(), head, sizeof head);
    s.ReadBuffer(bytes.data() + sizeof head, static_cast<int64_t>(bytes.size() - sizeof head));
    return bytes;
}

// Skips one BMP file (its declared size, checked).
void SkipBmp(TStream& s)
{
    uint8_t head[imaging::BmpFileHeaderSize];
    s.ReadBuffer(head, sizeof head);
    const imaging::TBitmapFileHeader fh = imaging::DecodeFileHeader(head);
    if (fh.bfType != imaging::BmpSignature || fh.bfSize < imaging::BmpFileHeaderSize + 12 ||
        fh.bfSize - imaging::BmpFileHeaderSize > static_cast<uint64_t>(s.Remaining()))
        throw EReadError("preview size");
    // The file header is already read, so seeking by bfSize minus its size leaves the stream at
    // the start of the next BMP.
    s.Seek(fh.bfSize - static_cast<int64_t>(imaging::BmpFileHeaderSize), platform::TSeekOrigin::soCurrent);
}

// The BMP as a 24-bit picture (the fourth byte of 32-bit pixels is not alpha).
QImage BmpTo24(const std::vector<uint8_t>& bytes)
{
    imaging::TBmpHeader h;
    const uint8_t* info = bytes.data() + imaging::BmpFileHeaderSize;
    // Width times rows is checked before the full decode, so an oversized preview is refused
    // before its pixels are allocated; the 64-bit product cannot overflow.
    if (!imaging::ReadBmpHeader(info, bytes.size() - imaging::BmpFileHeaderSize, imaging::DibHeaderRules, h) ||
        static_cast<uint64_t>(h.Width) * h.Rows() > static_cast<uint64_t>(MaxThumbnailPixels))
        throw EReadError("preview picture");
    imaging::TDibImage dib;
    if (!dib.LoadFromMemory(bytes.data(), bytes.size()))
        throw EReadError("preview picture");
    QImage img;
    if (!dib.CopyToBitmap(img) || img.isNull())
        throw EReadError("preview picture");
    // Reinterpreting ARGB32 as RGB32 before the conversion makes the fourth byte be ignored rather
    // than used as alpha.
    if (img.format() == QImage::Format_ARGB32)
        img.reinterpretAsFormat(QImage::Format_RGB32);
    img = img.convertToFormat(QImage::Format_RGB888);
    if (img.isNull())
        throw EReadError("preview picture");
    return img;
}

bool LoadYarn(const std::string& FileName, bool Small, QImage& Bitmap)
{
    platform::TFileStream s(FileName, platform::fmOpenRead);
    data::TDesignHeader header;
    if (!data::ReadDesignHeader(s, YarnFileFormatWord, header)) {
        Bitmap = Blank(Small ? SmallSide : LargeSide);
        return false;
    }
    // Files above version 10 also carry three Lab bytes; they are read and dropped so that the
    // previews follow directly.
    const int version = s.ReadU8();
    s.ReadU8();  // colour space
    s.ReadU32(); // mean colour
    if (version > 10) {
        uint8_t lab[3];
        s.ReadBuffer(lab, 3);
    }
    if (!Small)
        SkipBmp(s);
    Bitmap = BmpTo24(ReadBmp(s));
    return true;
}

} // namespace

bool LoadYarnThumbnail(const std::string& FileName, bool Small, QImage& Bitmap)
{
    // Errors from the large preview pass to the caller; only the small preview catches them, shows
    // the message and returns false.
    if (!Small)
        return LoadYarn(FileName, false, Bitmap);
    try {
        return LoadYarn(FileName, true, Bitmap);
    } catch (const std::exception&) {
        if (ShowThumbnailMessage)
            ShowThumbnailMessage("Cannot display " + FileName);
        return false;
    }
}

bool LoadWeaveThumbnail(const std::string& FileName, bool Small, QImage& Bitmap)
{
    // Only the large preview tests for the file first and gives a blank picture for a missing
    // file.
    if (!Small && !QFileInfo::exists(QString::fromStdString(FileName))) {
        Bitmap = Blank(LargeSide);
        return false;
    }
    platform::TFileStream s(FileName, platform::fmOpenRead);
    data::TDesignHeader header;
    if (!data::ReadDesignHeader(s, data::FabricFileFormatWord, header)) {
        Bitmap = Blank(Small ? SmallSide : LargeSide);
        return false;
    }
    if (!Small)
        SkipBmp(s);
    Bitmap = BmpTo24(ReadBmp(s));
    return true;
}

} // namespace yarn
