// The "CF_ZCOPY" clipboard format and the pasted pictures.

#include "imageview/ZCopy.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QUuid>

#include <unistd.h>

#include <cstring>
#include <new>

#include "imageview/ZILayer.h"
#include "platform/Dialogs.h"
#include "platform/LittleEndian.h"

namespace imageview {

namespace {

// Each entry's fixed head is 12 bytes: 4 reserved bytes, the mode byte at offset 4, 3 reserved
// bytes, then the Int32 name length at offset 8. The name starts at offset 12, so an entry with a
// 10-byte name takes 22 bytes.
constexpr size_t EntryHead = 12;
// Marks the blocks this instance wrote: page-file names mean nothing elsewhere.
constexpr char InstanceFormat[] = "application/x-vexo-zcopy-instance";

// Made once per process from a random UUID and the process id. WriteZCopy stores it beside every
// block, and ReadZCopy compares it to tell this instance's blocks from another's.
const QByteArray& InstanceToken()
{
    static const QByteArray token =
        (QUuid::createUuid().toString(QUuid::WithoutBraces) + "-" + QString::number(::getpid())).toLatin1();
    return token;
}

// The pasted list sits behind a pointer so it can be null before the first paste and again after
// its last picture is freed. ReadZCopy creates it, and FreeLastPastedPicture and
// FreePastedPictures drop it.
std::unique_ptr<std::vector<std::unique_ptr<imaging::TZBitmap>>>& PastedList()
{
    static std::unique_ptr<std::vector<std::unique_ptr<imaging::TZBitmap>>> list;
    return list;
}

void ClipboardMessage(const QString& Text)
{
    platform::Dialogs().MessageBox(Text.toStdString(), LayerText("Image").toStdString(), platform::mkError,
                                   platform::mbOK);
}

// A picture counts only when it has an image of at least 1 by 1 pixel.
bool HoldsPixels(imaging::TZBitmap* P) { return P && P->HasImage() && P->Width() > 0 && P->Height() > 0; }

// The first picture format a plain clipboard picture comes in.
QString PictureFormat(const QMimeData* Data)
{
    for (const QString& f : Data->formats())
        if (f.startsWith("image/"))
            return f;
    return QString();
}

// The plain picture of the clipboard; a null image after a message when it
// is too large or cannot be read.
QImage ClipboardPicture(const QMimeData* Data)
{
    // The decoded image the clipboard offers is taken first. Only when there is none, or it is
    // null, are the raw bytes of the first image/ format decoded here.
    if (Data->hasImage()) {
        QImage img = qvariant_cast<QImage>(Data->imageData());
        if (!img.isNull())
            return img;
    }
    const QString format = PictureFormat(Data);
    const QByteArray bytes = format.isEmpty() ? QByteArray() : Data->data(format);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // allocationLimit is in megabytes, so shifting by 20 gives bytes; a limit of 0 skips the
    // check. With a limit of 256, a 10000 by 10000 picture needs 400,000,000 bytes at 4 per pixel.
    // That is more than 268,435,456, so it is refused before any decoding.
    const int64_t limit = int64_t(QImageReader::allocationLimit()) << 20;
    if (size.isValid() && limit > 0 && int64_t(size.width()) * size.height() * 4 > limit) {
        ClipboardMessage(LayerText("ClipboardTooLarge").arg(size.width()).arg(size.height()));
        return QImage();
    }
    QImage img = reader.read();
    if (img.isNull())
        ClipboardMessage(LayerText("ClipboardUnreadable"));
    return img;
}

} // namespace

QByteArray MakeZCopyBlock(const TMappingModeArray& Modes, const TFileNameArray& Names)
{
    // Modes and Names pair up by index. Items past the end of the shorter array are left out of
    // the block.
    const size_t n = std::min(Modes.size(), Names.size());
    size_t size = 4;
    for (size_t i = 0; i < n; ++i)
        size += EntryHead + Names[i].size();
    // The block starts zero-filled, so the reserved bytes need no writes. The size is 4 for the
    // count plus 12 plus the name length for each entry.
    QByteArray block(qsizetype(size), '\0');
    auto* p = reinterpret_cast<uint8_t*>(block.data());
    platform::PokeI32(p, int32_t(n));
    size_t pos = 4;
    for (size_t i = 0; i < n; ++i) {
        p[pos + 4] = uint8_t(Modes[i]);
        platform::PokeI32(p + pos + 8, int32_t(Names[i].size()));
        std::memcpy(p + pos + EntryHead, Names[i].data(), Names[i].size());
        pos += EntryHead + Names[i].size();
    }
    return block;
}

bool ParseZCopyBlock(const uint8_t* Data, size_t Size, TMappingModeArray& Modes, TFileNameArray& Names)
{
    Modes.clear();
    Names.clear();
    if (!Data || Size < 4)
        return false;
    // The count is checked before anything is reserved or read, so a damaged first word cannot
    // drive a long loop.
    const int32_t count = platform::PeekI32(Data);
    if (count < 1 || count > ZCopyMaxCount)
        return false;
    TMappingModeArray modes;
    TFileNameArray names;
    size_t pos = 4;
    for (int32_t i = 0; i < count; ++i) {
        // pos never passes Size, since it only moves after these checks, so the subtraction cannot
        // wrap. A block that ends inside an entry's head is refused.
        if (Size - pos < EntryHead)
            return false;
        const uint8_t mode = Data[pos + 4];
        const int32_t len = platform::PeekI32(Data + pos + 8);
        if (mode > imaging::mmDisk || len < 1 || len > ZCopyMaxName)
            return false;
        pos += EntryHead;
        if (Size - pos < size_t(len))
            return false;
        std::string name(reinterpret_cast<const char*>(Data + pos), size_t(len));
        // A zero byte would cut the name short: another file.
        if (name.find('\0') != std::string::npos)
            return false;
        pos += size_t(len);
        modes.push_back(imaging::TMappingMode(mode));
        names.push_back(std::move(name));
    }
    // The entries are built in locals and moved out only on success, so a refused block leaves
    // both arrays empty.
    Modes = std::move(modes);
    Names = std::move(names);
    return true;
}

bool WriteZCopy(const std::vector<imaging::TZBitmap*>& Pictures)
{
    TMappingModeArray modes;
    TFileNameArray names;
    for (imaging::TZBitmap* p : Pictures) {
        // Pictures without pixels, and any past ZCopyMaxCount, are skipped rather than failing the
        // call. The call fails only when nothing is left.
        if (!HoldsPixels(p) || int32_t(modes.size()) >= ZCopyMaxCount)
            continue;
        // Disk pictures travel by file name and page-file pictures by mapping name.
        const std::string& name = p->Mode() == imaging::mmDisk ? p->FileName() : p->MappingName();
        // A name a reader would refuse would lose the whole block.
        if (name.empty() || name.size() > size_t(ZCopyMaxName) || name.find('\0') != std::string::npos)
            continue;
        modes.push_back(p->Mode());
        names.push_back(name);
    }
    if (modes.empty())
        return false;
    auto* data = new QMimeData;
    data->setData(ZCopyFormat, MakeZCopyBlock(modes, names));
    data->setData(InstanceFormat, InstanceToken());
    // The clipboard takes ownership of the QMimeData. The block and the instance token go in
    // together, so a reader sees both or neither.
    QGuiApplication::clipboard()->setMimeData(data);
    return true;
}

bool ClipboardHasPictures()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && (data->hasFormat(ZCopyFormat) || data->hasImage() || !PictureFormat(data).isEmpty());
}

bool ReadZCopy(TMappingModeArray& Modes, TFileNameArray& Names, bool& IsZCopy)
{
    Modes.clear();
    Names.clear();
    IsZCopy = false;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return false;
    if (data->hasFormat(ZCopyFormat)) {
        const QByteArray block = data->data(ZCopyFormat);
        if (!ParseZCopyBlock(reinterpret_cast<const uint8_t*>(block.constData()), size_t(block.size()), Modes, Names))
            return false;
        // A block written by another instance, or one without the instance format, does not match
        // the token. Its page-file entries keep their place but get an empty name.
        if (data->data(InstanceFormat) != InstanceToken())
            for (size_t i = 0; i < Modes.size(); ++i)
                if (Modes[i] == imaging::mmMemory)
                    Names[i].clear(); // held by another instance: cannot be opened here
        IsZCopy = true;
        return true;
    }
    if (!data->hasImage() && PictureFormat(data).isEmpty())
        return false;
    const QImage picture = ClipboardPicture(data);
    if (picture.isNull())
        return false;
    auto bitmap = std::make_unique<imaging::TZBitmap>();
    // A conversion that throws is treated like one that yields no pixels: the bitmap is dropped
    // and the unreadable message shown.
    try {
        imaging::ZBitmapFromBitmap(&picture, bitmap.get(), imaging::mmMemory);
    } catch (const std::exception&) {
        bitmap.reset();
    }
    if (!bitmap || !HoldsPixels(bitmap.get())) {
        ClipboardMessage(LayerText("ClipboardUnreadable"));
        return false;
    }
    auto& list = PastedList();
    if (!list) {
        list = std::make_unique<std::vector<std::unique_ptr<imaging::TZBitmap>>>();
        // The static initialiser runs once per process, so FreePastedPictures is registered as a
        // post-routine only once, even when the list is created again after being freed.
        static const bool atEnd = (qAddPostRoutine(FreePastedPictures), true);
        (void)atEnd;
    }
    // The new entry is named by its mapping, like any page-file picture of this instance. The list
    // keeps the bitmap alive until it is freed.
    Modes = {imaging::mmMemory};
    Names = {bitmap->MappingName()};
    list->push_back(std::move(bitmap));
    return true;
}

std::vector<std::unique_ptr<imaging::TZBitmap>>* PastedPictures() { return PastedList().get(); }

// Once the last picture goes, the list itself is reset, so PastedPictures answers null again.
void FreeLastPastedPicture()
{
    auto& list = PastedList();
    if (!list)
        return;
    if (!list->empty())
        list->pop_back();
    if (list->empty())
        list.reset();
}

void FreePastedPictures() { PastedList().reset(); }

} // namespace imageview
