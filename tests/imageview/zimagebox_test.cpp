// The image window: sizing its view, the "CF_ZCOPY" block and the picture
// clipboard, dropped files, the Ctrl+Shift gesture, its popup and lens.

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "ViewTestSupport.h"
#include "imageview/ZImageBox.h"
#include "platform/Dialogs.h"
#include "platform/LittleEndian.h"

using namespace imageview;

namespace {

struct TPaste {
    int calls = 0;
    TMappingModeArray modes;
    TFileNameArray names;
    bool keep = false;
    TOnImagePasteEvent Handler()
    {
        return [this](QObject*, const TMappingModeArray& M, const TFileNameArray& N, bool& Keep) {
            ++calls;
            modes = M;
            names = N;
            Keep = keep;
        };
    }
};

// PastedPictures() can be null, and that counts as zero pictures, so the tests can take a count
// before any paste has happened.
size_t PastedCount() { return PastedPictures() ? PastedPictures()->size() : 0; }

// Separators become "-" so that a whole menu, separators included, compares as one plain list of
// strings.
QStringList Texts(QMenu* m)
{
    QStringList t;
    for (QAction* a : m->actions())
        t << (a->isSeparator() ? QString("-") : a->text());
    return t;
}

// Standard CRC-32 of PNG chunks.
uint32_t PngCrc(const uint8_t* p, size_t n)
{
    // A bitwise reflected CRC-32 as PNG chunks need: start from all ones, take one bit per step,
    // and complement at the end.
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// A PNG claiming W x H pixels: signature, header, an empty data chunk, end.
QByteArray PngHeaderOnly(uint32_t W, uint32_t H)
{
    // PNG stores lengths, sizes and CRCs most significant byte first.
    auto be = [](uint32_t v) {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(b, 4);
    };
    // Each chunk is length, type, body and CRC; the length counts only the body, and the CRC
    // covers type plus body but not the length.
    auto chunk = [&](const char* type, const QByteArray& body) {
        const QByteArray typed = QByteArray(type, 4) + body;
        return be(uint32_t(body.size())) + typed +
               be(PngCrc(reinterpret_cast<const uint8_t*>(typed.constData()), size_t(typed.size())));
    };
    const QByteArray header = be(W) + be(H) + QByteArray("\x08\x06\x00\x00\x00", 5);
    // The data chunk is empty, so only the claimed size is real; the picture can be refused from
    // its header without any pixels being decoded.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", QByteArray()) +
           chunk("IEND", QByteArray());
}

} // namespace

// The view is never smaller than the client area and grows with the zoomed picture; zoom 1 doubles
// it, so 1000 x 50 becomes 2000 wide; scrolled to 500, the view rect starts at picture column 250.
TEST(ZImageBox, ViewFollowsTheScaledPictureAndTheClientArea)
{
    TZImageBox box;
    box.setFrameShape(QFrame::NoFrame);
    box.resize(400, 300);
    box.show();
    QApplication::processEvents();
    const int cw = box.ClientWidth(), ch = box.ClientHeight();
    TZBitmapControl* v = box.GetImage();
    EXPECT_EQ(v, box.Image());
    EXPECT_EQ(box.GetControl(0), v);
    EXPECT_EQ(v->Width(), cw);
    EXPECT_EQ(v->Height(), ch);
    auto pic = viewtest::Picture(1000, 50);
    box.SetImageBitmap(pic.get());
    EXPECT_EQ(box.GetBitmap(), pic.get());
    EXPECT_EQ(v->Width(), 1000);
    EXPECT_EQ(v->Height(), ch);
    EXPECT_FALSE(box.AdjustView()); // already that size
    v->SetZoom(1);
    EXPECT_EQ(v->Width(), 2000);
    EXPECT_EQ(v->Height(), std::max(100, ch));
    EXPECT_EQ(box.horizontalScrollBar()->maximum(), 2000 - box.ClientWidth());
    box.ScrollTo(500, 0);
    EXPECT_EQ(box.HorzPosition(), 500);
    int32_t w = 0, h = 0;
    EXPECT_TRUE(box.GetImageSize(w, h));
    // The size is reported as the index of the last pixel, 1000 - 1 and 50 - 1.
    EXPECT_EQ(w, 999);
    EXPECT_EQ(h, 49);
    TRect r;
    box.GetImageViewRect(0, r);
    EXPECT_EQ(r.Left, 250);
    EXPECT_GE(r.Top, 0);
    EXPECT_LE(r.Bottom, 49); // clipped to the picture's rows
    box.SetImageBitmap(nullptr);
    EXPECT_EQ(box.HorzPosition(), 0);
    EXPECT_EQ(v->Left(), 0);
    EXPECT_EQ(v->Width(), box.ClientWidth());
    EXPECT_FALSE(box.GetImageSize(w, h));
    EXPECT_EQ(box.GetImageBitmap(), nullptr);
}

TEST(ZCopy, BlockLayoutOfOneDiskName)
{
    // Expected layout: a 4-byte count, then for each entry a 12-byte head (mode at offset 4, name
    // length at offset 8) and the name with no terminator, so 4 + 12 + 12 = 28 bytes.
    const QByteArray b = MakeZCopyBlock({imaging::mmDisk}, {"pic12345.bmp"});
    ASSERT_EQ(b.size(), 28);
    const auto* p = reinterpret_cast<const uint8_t*>(b.constData());
    EXPECT_EQ(platform::PeekI32(p), 1);
    EXPECT_EQ(p[8], 1);
    EXPECT_EQ(platform::PeekI32(p + 12), 12);
    EXPECT_EQ(std::string(b.constData() + 16, 12), "pic12345.bmp");
    for (int i : {4, 5, 6, 7, 9, 10, 11})
        EXPECT_EQ(p[i], 0) << i;
}

TEST(ZCopy, ReaderRefusesBlocksThatDoNotHoldTogether)
{
    // Builds one entry head with the same offsets as the writer: mode byte at 4, little-endian
    // length at 8, then the raw name.
    auto entry = [](uint8_t mode, int32_t len, const std::string& name) {
        std::string e(12, '\0');
        e[4] = char(mode);
        platform::PokeI32(reinterpret_cast<uint8_t*>(e.data()) + 8, len);
        return e + name;
    };
    auto block = [](int32_t count, const std::string& rest) {
        std::string b(4, '\0');
        platform::PokeI32(reinterpret_cast<uint8_t*>(b.data()), count);
        return b + rest;
    };
    const std::string utf8 = "/home/d\xc3\xa9signer/laine.bmp";
    struct TCase {
        const char* what;
        std::string bytes;
        bool ok;
    };
    // Refusal limits: count 1 to 1024, length 1 to 4096, mode 0 or 1 only, every declared entry
    // fully present and no zero byte inside a name; bytes after the last entry are ignored.
    const std::vector<TCase> cases = {
        {"two entries", block(2, entry(0, 3, "123") + entry(1, int32_t(utf8.size()), utf8)), true},
        {"trailing bytes", block(1, entry(1, 1, "a") + "zz"), true},
        {"empty", "", false},
        {"count only", block(1, ""), false},
        {"count 0", block(0, entry(1, 1, "a")), false},
        {"count 1025", block(1025, entry(1, 1, "a")), false},
        {"count beyond the entries", block(2, entry(1, 1, "a")), false},
        {"length 0", block(1, entry(1, 0, "")), false},
        {"negative length", block(1, entry(1, -1, "a")), false},
        {"length 4097", block(1, entry(1, 4097, std::string(4097, 'a'))), false},
        {"length past the end", block(1, entry(1, 10, "abc")), false},
        {"mode 2", block(1, entry(2, 1, "a")), false},
        {"zero byte in the name", block(1, entry(1, 3, std::string("a\0b", 3))), false},
        {"short entry head", block(1, std::string(11, '\0')), false},
    };
    // The arrays start non-empty, so a refusal must also empty what the caller passed in, not
    // merely leave it untouched.
    for (const TCase& c : cases) {
        TMappingModeArray modes{imaging::mmDisk};
        TFileNameArray names{"left over"};
        const bool ok =
            ParseZCopyBlock(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), modes, names);
        EXPECT_EQ(ok, c.ok) << c.what;
        if (!ok) {
            EXPECT_TRUE(modes.empty()) << c.what;
            EXPECT_TRUE(names.empty()) << c.what;
        }
    }
    TMappingModeArray modes;
    TFileNameArray names;
    const std::string two = cases[0].bytes;
    ASSERT_TRUE(ParseZCopyBlock(reinterpret_cast<const uint8_t*>(two.data()), two.size(), modes, names));
    EXPECT_EQ(modes, (TMappingModeArray{imaging::mmMemory, imaging::mmDisk}));
    EXPECT_EQ(names, (TFileNameArray{"123", utf8}));
    // 4096 is the largest length accepted, the mirror of the refused 4097.
    const std::string max = block(1, entry(0, 4096, std::string(4096, 'n')));
    EXPECT_TRUE(ParseZCopyBlock(reinterpret_cast<const uint8_t*>(max.data()), max.size(), modes, names));
}

TEST(ZCopy, CopyAndPasteByNameBetweenWindows)
{
    testsupport::TempDir dir;
    const QString previous = QDir::currentPath();
    // The picture is created with a relative name inside the temporary directory; the old current
    // directory is restored at once, and the stored name stays relative.
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir.Path())));
    imaging::TZBitmap disk;
    disk.CreateImage(imaging::mmDisk, "pic12345.bmp", 8, 6, imaging::pf24bit, true);
    QDir::setCurrent(previous);
    ASSERT_EQ(disk.FileName(), "pic12345.bmp");

    // Nothing holding pixels: the clipboard keeps what it had.
    QGuiApplication::clipboard()->setText("keep me");
    imaging::TZBitmap empty;
    // A null pointer and a picture without pixels are both skipped; with nothing left, WriteZCopy
    // returns false and does not touch the clipboard.
    EXPECT_FALSE(WriteZCopy({nullptr, &empty}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "keep me");

    // Only the disk picture is written, which is why the block is the 28 bytes of a single entry.
    ASSERT_TRUE(WriteZCopy({&empty, &disk}));
    const QByteArray block = QGuiApplication::clipboard()->mimeData()->data(ZCopyFormat);
    ASSERT_EQ(block.size(), 28);
    EXPECT_EQ(block.mid(16), QByteArray("pic12345.bmp"));

    TZImageBox target;
    TPaste paste;
    // Pasting needs an image-paste handler, whatever the clipboard holds.
    EXPECT_FALSE(target.CanPaste()); // no handler
    target.SetOnImagePaste(paste.Handler());
    EXPECT_TRUE(target.CanPaste());
    const size_t pasted = PastedCount();
    target.PasteImage();
    ASSERT_EQ(paste.calls, 1);
    EXPECT_EQ(paste.modes, TMappingModeArray{imaging::mmDisk});
    EXPECT_EQ(paste.names, TFileNameArray{"pic12345.bmp"});
    // A name taken from the block is passed on as it is; nothing is added to the list of pasted
    // pictures.
    EXPECT_EQ(PastedCount(), pasted);

    // A refused block: Paste does nothing.
    auto* bad = new QMimeData;
    // Count 5 with no entries behind it: CanPaste still reports true, but ReadZCopy refuses the
    // block and the handler is not called.
    bad->setData(ZCopyFormat, QByteArray("\x05\0\0\0", 4));
    QGuiApplication::clipboard()->setMimeData(bad);
    EXPECT_TRUE(target.CanPaste());
    target.PasteImage();
    EXPECT_EQ(paste.calls, 1);
}

TEST(ZCopy, PageFilePicturesOfAnotherInstanceCannotBeOpened)
{
    auto memory = viewtest::Picture(5, 4);
    ASSERT_FALSE(memory->MappingName().empty());
    // The block as another instance writes it: the same names, not its mark.
    auto* foreign = new QMimeData;
    // MakeZCopyBlock writes the bare names; ReadZCopy empties a memory name it did not write
    // itself and keeps disk names, so the mapping cannot be opened.
    foreign->setData(ZCopyFormat, MakeZCopyBlock({imaging::mmMemory, imaging::mmDisk},
                                                 {memory->MappingName(), "/tmp/shared.bmp"}));
    QGuiApplication::clipboard()->setMimeData(foreign);
    TMappingModeArray modes;
    TFileNameArray names;
    bool isZCopy = false;
    ASSERT_TRUE(ReadZCopy(modes, names, isZCopy));
    EXPECT_TRUE(isZCopy);
    EXPECT_EQ(names, (TFileNameArray{"", "/tmp/shared.bmp"}));
    imaging::TZBitmap opened;
    EXPECT_THROW(opened.MapExisting(modes[0], names[0], true), imaging::EZBitmapError);

    // Written here, the same picture opens by its name.
    ASSERT_TRUE(WriteZCopy({memory.get()}));
    ASSERT_TRUE(ReadZCopy(modes, names, isZCopy));
    EXPECT_EQ(names, TFileNameArray{memory->MappingName()});
    opened.MapExisting(modes[0], names[0], true);
    ASSERT_TRUE(opened.HasImage());
    EXPECT_EQ(opened.Width(), 5);
}

TEST(ZCopy, PlainPicturesGoThroughThePastedList)
{
    TZImageBox box;
    TPaste paste;
    box.SetOnImagePaste(paste.Handler());
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    // A plain image on the clipboard is copied into a new memory picture, and its name is what the
    // handler receives.
    QGuiApplication::clipboard()->setImage(picture);
    ASSERT_TRUE(box.CanPaste());
    const size_t before = PastedCount();
    box.PasteImage();
    ASSERT_EQ(paste.calls, 1);
    EXPECT_EQ(paste.modes, TMappingModeArray{imaging::mmMemory});
    // Unless the handler sets Keep, the new picture is freed again after the call.
    EXPECT_EQ(PastedCount(), before); // not kept: freed again

    paste.keep = true;
    box.PasteImage();
    ASSERT_EQ(PastedCount(), before + 1);
    imaging::TZBitmap opened;
    opened.MapExisting(imaging::mmMemory, paste.names[0], true);
    ASSERT_TRUE(opened.HasImage());
    EXPECT_EQ(opened.Width(), 30);
    EXPECT_EQ(opened.Height(), 20);
    // Only the colour bytes are compared, because alpha may differ between the formats.
    EXPECT_EQ(opened.ToQImage().pixel(3, 3) & 0xFFFFFFu, QColor(10, 200, 30).rgb() & 0xFFFFFFu);
    FreeLastPastedPicture();
    EXPECT_EQ(PastedCount(), before);
}

TEST(ZCopy, APictureBeyondTheAllocationLimitIsRefusedWithAMessage)
{
    platform::TScopedScriptedDialogs dialogs;
    TZImageBox box;
    TPaste paste;
    box.SetOnImagePaste(paste.Handler());
    auto* data = new QMimeData;
    data->setData("image/png", PngHeaderOnly(40000, 40000));
    QGuiApplication::clipboard()->setMimeData(data);
    EXPECT_TRUE(box.CanPaste());
    box.PasteImage();
    EXPECT_EQ(paste.calls, 0);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.LastText().find("40000"), std::string::npos) << dialogs.LastText();
}

TEST(ZImageBox, DroppedLocalFilesGoToTheHandlerWhole)
{
    TZImageBox box;
    // Drops are accepted only while a paste handler is set; setting or clearing the handler
    // switches acceptDrops.
    EXPECT_FALSE(box.viewport()->acceptDrops());
    TPaste paste;
    box.SetOnImagePaste(paste.Handler());
    EXPECT_TRUE(box.viewport()->acceptDrops());
    const std::string longName = "/tmp/" + std::string(300, 'y') + ".bmp";
    const QList<QUrl> urls = {QUrl::fromLocalFile("/tmp/a.bmp"), QUrl("https://example.com/b.bmp"),
                              QUrl::fromLocalFile(QString::fromStdString(longName)),
                              QUrl::fromLocalFile("/tmp/c d.bmp")};
    auto* data = new QMimeData;
    data->setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box.viewport(), &drop);
    ASSERT_EQ(paste.calls, 1);
    EXPECT_EQ(paste.modes, TMappingModeArray(3, imaging::mmDisk));
    // The non-local URL is dropped; the long name and the name with a space arrive whole, in drop
    // order, all as disk names.
    EXPECT_EQ(paste.names, (TFileNameArray{"/tmp/a.bmp", longName, "/tmp/c d.bmp"}));
    // The events do not own the mime data, so it is deleted only after both have been sent.
    delete data;
    box.SetOnImagePaste(nullptr);
    EXPECT_FALSE(box.viewport()->acceptDrops());
}

TEST(ZImageBox, CtrlShiftGestureStates)
{
    TZImageBox box;
    TPaste paste;
    box.SetOnImagePaste(paste.Handler());
    auto pic = viewtest::Picture(4, 4);
    ASSERT_TRUE(WriteZCopy({pic.get()}));
    // Seen from these calls: 0 sets state 1, 7 leaves it, 1 returns to 0 without pasting, and 1
    // while already at 0 pastes the clipboard block.
    box.MoveImage(0, 0, 0);
    EXPECT_EQ(box.MoveState, 1);
    box.MoveImage(7, 0, 0);
    EXPECT_EQ(box.MoveState, 1);
    box.MoveImage(1, 0, 0);
    EXPECT_EQ(box.MoveState, 0);
    EXPECT_EQ(paste.calls, 0);
    box.MoveImage(1, 0, 0); // a release without a press here: paste
    EXPECT_EQ(box.MoveState, 0);
    EXPECT_EQ(paste.calls, 1);
}

TEST(ZImageBox, PopupEntriesAndTheLens)
{
    TZImageBox box;
    auto pic = viewtest::Picture(4, 4);
    box.SetImageBitmap(pic.get());
    QMenu own;
    own.addAction("Own");
    box.SetPopupMenu(&own);
    box.OnAppendPopup = [](QObject*, QMenu* m) { m->addAction("Appended"); };
    // With ShowMenu set, the shared popup gets the Zoom and Image entries, the Image submenu with
    // Paste, Copy and Save, and the OnAppendPopup entries last.
    box.BuildSharedPopup();
    QStringList t = Texts(LayerPopup());
    EXPECT_TRUE(t.contains(LayerText("Zoom")));
    ASSERT_TRUE(t.contains(LayerText("Image")));
    QMenu* image = nullptr;
    for (QAction* a : LayerPopup()->actions())
        if (a->menu() && a->text() == LayerText("Image"))
            image = a->menu();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Texts(image), (QStringList{LayerText("Paste"), LayerText("Copy"), LayerText("SaveImage")}));
    EXPECT_FALSE(image->actions()[0]->isEnabled()); // no handler
    EXPECT_TRUE(image->actions()[1]->isEnabled());
    EXPECT_EQ(t.back(), "Appended");

    box.ShowMenu = false;
    // Without ShowMenu, only the box's own menu and the appended entries remain.
    box.BuildSharedPopup();
    EXPECT_EQ(Texts(LayerPopup()), (QStringList{"Own", "Appended"}));

    TZScrollBox plain;
    plain.AddView(new TZBitmapControl(nullptr));
    // A lens must be another TZImageBox: a plain scroll box and the box itself are both refused
    // and leave Lens() null.
    box.SetLens(&plain);
    EXPECT_EQ(box.Lens(), nullptr);
    box.SetLens(&box);
    EXPECT_EQ(box.Lens(), nullptr);
    TZImageBox lens;
    box.SetLens(&lens);
    EXPECT_EQ(box.Lens(), &lens);
    // An accepted lens shows the same bitmap object as its source.
    EXPECT_EQ(lens.GetBitmap(), pic.get());
}

TEST(ZImageBox, SaveImageWritesABmpAtomically)
{
    testsupport::TempDir dir;
    platform::TScopedScriptedDialogs dialogs;
    TZImageBox box;
    auto pic = viewtest::Picture(7, 5, 0xFF112233);
    box.SetImageBitmap(pic.get());
    // The second scripted name is empty, so the second SaveImage is handled as a cancelled dialog.
    dialogs.fileNames = {dir.File("saved"), ""};
    box.SaveImage();
    imaging::TZDataBitMap back;
    back.LoadFromFile(dir.File("saved.BMP"), imaging::mmMemory);
    ASSERT_TRUE(back.HasImage());
    EXPECT_EQ(back.DataWidth(), 7);
    // Hidden files are listed too, so no temporary file may remain next to the saved one, whose
    // name gets ".BMP" appended.
    EXPECT_EQ(QDir(QString::fromStdString(dir.Path())).entryList(QDir::Files | QDir::Hidden),
              QStringList{"saved.BMP"});
    box.SaveImage(); // cancelled: nothing written
    EXPECT_EQ(QDir(QString::fromStdString(dir.Path())).entryList(QDir::Files | QDir::Hidden).size(), 1);
}
