// The fancy-yarn wizard: its undo ring, its picture commands (open, crop,
// automatic cut, repeat), the skeleton file and the validation.

#include "TestSupport.h"
#include "YarnTestSupport.h"

#include "colour/CMProfile.h"
#include "colour/TripletInterp.h"
#include "imageview/ZImage.h"
#include "imageview/ZImageBox.h"
#include "imageview/ZRegionLayer.h"
#include "imaging/Dib.h"
#include "platform/Stream.h"
#include "yarn/FancyPicture.h"
#include "yarn/FancyTools.h"
#include "yarn/RepeatF.h"
#include "yarn/ImageCorrectionDialog.h"
#include "yarn/fancyf.h"

#include <QApplication>
#include <QRadioButton>
#include <QSpinBox>

#include <fstream>

using namespace yarn;
using namespace yarntest;
using imaging::TZDataBitMap;

namespace {

// A picture whose pixel (x, y) is Fill(x, y).
template <class F>
std::unique_ptr<TZDataBitMap> Picture(int w, int h, F Fill)
{
    // Pixels are set row by row through SetFancyPixel, so the picture takes whatever storage order
    // NewFancyPicture uses, and the callers read it back only through FancyPixel.
    auto p = NewFancyPicture(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            SetFancyPixel(*p, x, y, Fill(x, y));
    return p;
}

// Columns marked by their number in blue, rows in green, all opaque.
std::unique_ptr<TZDataBitMap> Marked(int w, int h)
{
    // The blue byte holds the column and the green byte the row: (3, 2) gives 0xFF000203. A copied
    // pixel therefore tells where it came from, as long as both sizes stay at or under 256.
    return Picture(w, h, [](int x, int y) { return 0xFF000000u | uint32_t(y) << 8 | uint32_t(x); });
}

// Each test starts from known globals: the undo capacity the ring test counts on, zero core limits
// and no texture picture. The scripted dialogs record every message and supply queued answers.
class FancyWindow : public YarnFixture {
protected:
    platform::TScopedScriptedDialogs dialogs;
    void SetUp() override
    {
        YarnFixture::SetUp();
        // The ring test's expected positions (20 % 16, fifteen states back) all assume sixteen
        // slots.
        UndoCapacity = 16;
        CoreLimitUp = 0;
        CoreLimitDown = 0;
        TextureSourcePicture.reset();
    }
    void TearDown() override
    {
        TextureSourcePicture.reset();
        YarnFixture::TearDown();
    }
    // An edit as the commands bracket it: the picture's first pixel takes V.
    static void Edit(TFancyForm& f, uint32_t V)
    {
        // The undo state before the change and the redo state after it make one pair, the way the
        // commands bracket an edit; the ring positions below count on that pair.
        f.SaveUndoState();
        SetFancyPixel(*f.WorkPicture, 0, 0, V);
        f.SaveRedoState();
    }
};

} // namespace

// ---- undo ring ----------------------------------------------------------------------------------

TEST_F(FancyWindow, UndoRingFollowsItsPositionsAcrossTheWrap)
{
    TFancyForm form;
    EXPECT_EQ(form.windowTitle().toStdString(), "Création de fils fantaisie");
    EXPECT_FALSE(form.CanUndo);
    EXPECT_FALSE(form.CanRedo);
    EXPECT_FALSE(form.ActAutoCut->isEnabled());
    // A work picture is what enables the automatic cut; Crop also needs a selection, so it stays
    // off.
    form.SetWorkPicture(Picture(3, 2, [](int, int) { return 0u; }));
    EXPECT_TRUE(form.ActAutoCut->isEnabled());
    EXPECT_FALSE(form.ActCrop->isEnabled()); // no selection

    // 20 edits: pixel (0, 0) holds the edit's number.
    for (uint32_t k = 1; k <= 20; ++k)
        Edit(form, k);
    // Twenty edits in sixteen slots wrap once, so the newest sits at index 4. The redo top is
    // there too, and the oldest reachable slot is 5, one past it.
    EXPECT_EQ(form.UndoIndex, 20 % 16);
    EXPECT_EQ(form.RedoTop, 4);
    EXPECT_EQ(form.UndoBottom, 5);
    EXPECT_TRUE(form.CanUndo);
    EXPECT_FALSE(form.CanRedo);

    // Undo: the positions step back through the wrap; 15 states reach back.
    struct Step {
        int index, bottom, top;
        uint32_t pixel;
        bool canUndo, canRedo;
    };
    // Each undo steps the index down by one modulo 16 (4 to 3 down to 0, then 15 and 14).
    // Meanwhile the pixel counts down 19, 18, and so on, and the bottom and top stay put.
    const Step undos[] = {
        {3, 5, 4, 19, true, true}, {2, 5, 4, 18, true, true}, {1, 5, 4, 17, true, true},
        {0, 5, 4, 16, true, true}, {15, 5, 4, 15, true, true}, {14, 5, 4, 14, true, true},
    };
    for (const Step& s : undos) {
        form.Undo();
        EXPECT_EQ(form.UndoIndex, s.index);
        EXPECT_EQ(form.UndoBottom, s.bottom);
        EXPECT_EQ(form.RedoTop, s.top);
        EXPECT_EQ(FancyPixel(*form.WorkPicture, 0, 0), s.pixel);
        EXPECT_EQ(form.CanUndo, s.canUndo);
        EXPECT_EQ(form.CanRedo, s.canRedo);
    }
    // Nine more undos take the index from 14 to 5, the bottom, after fifteen undos in all from
    // edit 20. That leaves pixel 5 and no further undo.
    for (int k = 0; k < 9; ++k)
        form.Undo();
    EXPECT_EQ(form.UndoIndex, 5);
    EXPECT_EQ(FancyPixel(*form.WorkPicture, 0, 0), 5u); // 15 states back
    EXPECT_FALSE(form.CanUndo);
    EXPECT_FALSE(form.ActUndo->isEnabled());
    // At the bottom, Undo changes neither the index nor the picture.
    form.Undo(); // the oldest was overwritten: nothing more
    EXPECT_EQ(form.UndoIndex, 5);
    EXPECT_EQ(FancyPixel(*form.WorkPicture, 0, 0), 5u);

    // Redo goes forward again across the wrap, up to the last edit.
    const Step redos[] = {{6, 5, 4, 6, true, true}, {7, 5, 4, 7, true, true}};
    for (const Step& s : redos) {
        form.Redo();
        EXPECT_EQ(form.UndoIndex, s.index);
        EXPECT_EQ(FancyPixel(*form.WorkPicture, 0, 0), s.pixel);
        EXPECT_EQ(form.CanUndo, s.canUndo);
        EXPECT_EQ(form.CanRedo, s.canRedo);
    }
    // Thirteen more redos take the index from 7 to 20, which wraps to 4, the redo top. That holds
    // edit 20, so CanRedo goes false and a further Redo leaves the pixel as it is.
    for (int k = 0; k < 13; ++k)
        form.Redo();
    EXPECT_EQ(form.UndoIndex, 4);
    EXPECT_EQ(FancyPixel(*form.WorkPicture, 0, 0), 20u);
    EXPECT_FALSE(form.CanRedo);
    form.Redo();
    EXPECT_EQ(FancyPixel(*form.WorkPicture, 0, 0), 20u);

    // A new edit after undoing drops the redo states.
    form.Undo();
    form.Undo();
    Edit(form, 99);
    EXPECT_EQ(form.RedoTop, form.UndoIndex);
    EXPECT_FALSE(form.CanRedo);
    // With the redo states dropped, Redo leaves 99 in place, and Undo returns to 18, the state
    // saved just before the new edit.
    form.Redo();
    EXPECT_EQ(FancyPixel(*form.WorkPicture, 0, 0), 99u);
    form.Undo();
    EXPECT_EQ(FancyPixel(*form.WorkPicture, 0, 0), 18u);
}

TEST(FancyPicture, RawStreamRestoresSizeAndPixelsAndRefusesDamage)
{
    auto a = Marked(5, 3);
    platform::TMemoryStream ms;
    WritePictureRaw(*a, ms);
    // A 12-byte header (width, height, bit count 32) followed by 4 bytes per pixel: 12 + 5 * 3 * 4
    // = 72 bytes.
    ASSERT_EQ(ms.Size(), 12 + 5 * 3 * 4);
    // Width, height, 32, then the bottom row first.
    platform::TReadOnlyMemoryStream head(ms.Memory(), 16);
    EXPECT_EQ(head.ReadI32(), 5);
    EXPECT_EQ(head.ReadI32(), 3);
    EXPECT_EQ(head.ReadI32(), 32);
    // The first pixel after the header belongs to the bottom row, (0, 2).
    EXPECT_EQ(head.ReadU32(), FancyPixel(*a, 0, 2));

    // b starts at 2 x 2, so the read has to replace the picture and take the stream's size, not
    // fill the old one.
    std::unique_ptr<TZDataBitMap> b = Marked(2, 2);
    ASSERT_TRUE(ReadPictureRaw(ms, b));
    ASSERT_EQ(b->Width(), 5);
    ASSERT_EQ(b->Height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(FancyPixel(*b, x, y), FancyPixel(*a, x, y));

    // An empty stream gives false and a truncated one throws; in both cases b keeps its old
    // picture.
    platform::TMemoryStream empty;
    TZDataBitMap* before = b.get();
    EXPECT_FALSE(ReadPictureRaw(empty, b));
    EXPECT_EQ(b.get(), before);
    platform::TMemoryStream cut(std::vector<uint8_t>(ms.Bytes().begin(), ms.Bytes().end() - 1));
    EXPECT_THROW(ReadPictureRaw(cut, b), std::exception);
    EXPECT_EQ(b.get(), before);
}

// ---- open -----------------------------------------------------------------------------------------

TEST_F(FancyWindow, OpeningA24BitPictureAsksAboutBlackAndKeepsThePictureOnError)
{
    testsupport::TempDir dir;
    TDibImage bmp;
    // Only two bytes are set in an otherwise zero 3 x 2 picture. Byte 3 is the first byte of pixel
    // (1, 0), and byte 8 of row 1 is the third byte of pixel (2, 1).
    ASSERT_TRUE(imaging::NewDib24(&bmp, 3, 2));
    uint8_t* top = bmp.ScanLine(0);
    top[3] = 1;                 // (1, 0): nearly black, stays
    bmp.ScanLine(1)[3 * 2 + 2] = 200; // (2, 1) red
    ASSERT_TRUE(bmp.SaveToFile(dir.File("y.bmp")));

    TFancyForm form;
    // Yes turns only the all-zero pixels transparent (0x00000000). Pixel (1, 0) has one byte at 1,
    // so it stays opaque as 0xFF000001, and 200 in the third byte shows as 0xFFC80000.
    dialogs.answers = {platform::idYes};
    ASSERT_TRUE(form.OpenPictureFile(dir.File("y.bmp")));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Convertir les pixels noir en pixels transparents ?");
    ASSERT_TRUE(IsFancyPicture(form.WorkPicture.get()));
    // The image box shows the work picture itself, not a copy of it.
    EXPECT_EQ(form.Z->GetImage()->Bitmap(), form.WorkPicture.get());
    const uint32_t yes[2][3] = {{0x00000000u, 0xFF000001u, 0x00000000u}, {0x00000000u, 0x00000000u, 0xFFC80000u}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(FancyPixel(*form.WorkPicture, x, y), yes[y][x]) << x << "," << y;

    // Answering No keeps every pixel opaque; each open is saved as an edit, so Undo brings back
    // the picture opened with Yes.
    dialogs.answers = {platform::idNo};
    ASSERT_TRUE(form.OpenPictureFile(dir.File("y.bmp")));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(FancyPixel(*form.WorkPicture, x, y) >> 24, 255u);
    EXPECT_TRUE(form.CanUndo);
    form.Undo();
    EXPECT_EQ(FancyPixel(*form.WorkPicture, 0, 0), 0u); // the Yes picture again

    // A damaged file: a message, the picture stays.
    {
        // The file starts with the BM mark but is not a bitmap; the open fails with a message
        // naming the file, and the work picture pointer does not change.
        std::ofstream bad(dir.File("bad.bmp"), std::ios::binary);
        bad << "BM not a picture";
    }
    TZDataBitMap* kept = form.WorkPicture.get();
    const size_t shown = dialogs.messages.size();
    EXPECT_FALSE(form.OpenPictureFile(dir.File("bad.bmp")));
    EXPECT_EQ(dialogs.messages.size(), shown + 1);
    EXPECT_NE(dialogs.LastText().find("bad.bmp"), std::string::npos);
    EXPECT_EQ(form.WorkPicture.get(), kept);

    // A PNG with transparency keeps it; no question.
    QImage png(2, 1, QImage::Format_ARGB32);
    // A picture that carries its own alpha needs no black question: alpha 0 stays 0, and (40, 50,
    // 60) opaque reads 0xFF28323C.
    png.setPixel(0, 0, qRgba(10, 20, 30, 0));
    png.setPixel(1, 0, qRgba(40, 50, 60, 255));
    ASSERT_TRUE(png.save(QString::fromStdString(dir.File("p.png"))));
    const size_t before = dialogs.messages.size();
    ASSERT_TRUE(form.OpenPictureFile(dir.File("p.png")));
    EXPECT_EQ(dialogs.messages.size(), before);
    EXPECT_EQ(FancyPixel(*form.WorkPicture, 0, 0) >> 24, 0u);
    EXPECT_EQ(FancyPixel(*form.WorkPicture, 1, 0), 0xFF28323Cu);
}

// A scanned picture is opaque everywhere; a colour correction changes the yarn
// pixels only (made opaque), the background keeps its four bytes, and both
// are undone like any edit.
TEST_F(FancyWindow, ScannedAndCorrectedPicturesKeepTheBackgroundAndUndo)
{
    // A scan is taken fully opaque, black included, with no question asked: (100, 150, 200)
    // becomes 0xFF6496C8.
    TFancyForm form;
    QImage scanned(2, 1, QImage::Format_RGB888);
    scanned.setPixel(0, 0, qRgb(0, 0, 0));
    scanned.setPixel(1, 0, qRgb(100, 150, 200));
    ASSERT_TRUE(form.TakeScannedPicture(scanned));
    EXPECT_EQ(FancyPixel(*form.WorkPicture, 0, 0), 0xFF000000u);
    EXPECT_EQ(FancyPixel(*form.WorkPicture, 1, 0), 0xFF6496C8u);
    EXPECT_TRUE(form.ActCorrection->isEnabled());

    // Half yarn, half background whose colour bytes are not black.
    form.SetWorkPicture(Picture(2, 1, [](int x, int) { return x == 0 ? 0x80102030u : 0x00405060u; }));
    // The undo pair is saved first so the correction can be undone back to this picture.
    form.SaveUndoState();
    form.SaveRedoState();
    TImageCorrection c;
    c.Brightness = 50;
    // The correction works on an RGB copy with the alpha dropped. Taking it back writes only the
    // pixels whose alpha is not zero, made opaque; the alpha-0 pixel keeps all four bytes.
    const QImage corrected = ApplyImageCorrection(
        FancyPictureToQImage(*form.WorkPicture).convertToFormat(QImage::Format_RGB32), c);
    ASSERT_TRUE(form.TakeCorrectedPicture(corrected));
    EXPECT_EQ(FancyPixel(*form.WorkPicture, 0, 0), 0xFF000000u | (corrected.pixel(0, 0) & 0xFFFFFFu));
    // Brightness 50 has to move the colour, or the write-back of the yarn pixel could not be told
    // from no change.
    EXPECT_NE(FancyPixel(*form.WorkPicture, 0, 0) & 0xFFFFFFu, 0x102030u);
    EXPECT_EQ(FancyPixel(*form.WorkPicture, 1, 0), 0x00405060u);
    ASSERT_TRUE(form.CanUndo);
    form.Undo();
    EXPECT_EQ(FancyPixel(*form.WorkPicture, 0, 0), 0x80102030u);

    // A correction of another size is refused and changes nothing.
    EXPECT_FALSE(form.TakeCorrectedPicture(QImage(3, 3, QImage::Format_RGB32)));
    EXPECT_EQ(FancyPixel(*form.WorkPicture, 0, 0), 0x80102030u);
}

// ---- crop, automatic cut and repeat -------------------------------------------------------------

TEST(FancyPicture, CopyPictureWrappedWrapsTheSourceAndSkipsOutsideColumns)
{
    auto src = Marked(3, 2);
    auto dst = NewFancyPicture(4, 2);
    CopyPictureWrapped(*src, 1, 2, *dst, 0, -1, 2, 5);
    // Source columns 2, 0, 1, 2, 0 land on -1 .. 3; rows 1, 0.
    const uint32_t cols[4] = {0, 1, 2, 0};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(FancyPixel(*dst, x, 0), FancyPixel(*src, int(cols[x]), 1));
        EXPECT_EQ(FancyPixel(*dst, x, 1), FancyPixel(*src, int(cols[x]), 0));
    }
}

TEST(FancyPicture, RepeatWholeOrPartOnEitherSide)
{
    auto src = Marked(4, 2);
    // The whole picture with N = 2: three times as wide.
    auto whole = RepeatFancyPicture(*src, 2, 1, 0, 0);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->Width(), 12);
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(FancyPixel(*whole, x, 1), FancyPixel(*src, x % 4, 1));

    // Columns 1 and 2 twice: "Gauche" puts them first, "Droite" after the picture.
    struct Case {
        int position;
        std::vector<int> columns;
    } cases[] = {{0, {1, 2, 1, 2, 0, 1, 2, 3}}, {1, {0, 1, 2, 3, 1, 2, 1, 2}}};
    for (const Case& c : cases) {
        auto out = RepeatFancyPicture(*src, 2, c.position, 1, 3);
        ASSERT_TRUE(out);
        ASSERT_EQ(out->Width(), 8);
        ASSERT_EQ(out->Height(), 2);
        for (int x = 0; x < 8; ++x)
            for (int y = 0; y < 2; ++y)
                EXPECT_EQ(FancyPixel(*out, x, y), FancyPixel(*src, c.columns[size_t(x)], y)) << c.position << " " << x;
    }
}

TEST_F(FancyWindow, CutsAutomaticallyCropsTheSelectionAndRepeats)
{
    TFancyForm form;
    form.resize(600, 400);
    // Yarn in rows 0 to 3 of columns 2 to 5 of a 10 x 8 picture.
    form.SetWorkPicture(Picture(10, 8, [](int x, int y) {
        return (x >= 2 && x <= 5 && y <= 3) ? 0xFF000000u | uint32_t(x) : 0x00FFFFFFu;
    }));
    CoreLimitUp = 1;
    CoreLimitDown = 3;
    ASSERT_TRUE(form.AutoCutClick());
    ASSERT_EQ(form.WorkPicture->Width(), 4);
    // The cut keeps columns 2 to 5 (width 4) and rows -2 to 5, so new rows 0 and 1 are added as 0
    // and old row 0 lands at row 2. Both limits move down by the same 2: 1 to 3, 3 to 5.
    ASSERT_EQ(form.WorkPicture->Height(), 8); // rows -2 .. 5
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(FancyPixel(*form.WorkPicture, x, 0), 0u);
        EXPECT_EQ(FancyPixel(*form.WorkPicture, x, 1), 0u);
        EXPECT_EQ(FancyPixel(*form.WorkPicture, x, 2), 0xFF000000u | uint32_t(x + 2));
        EXPECT_EQ(FancyPixel(*form.WorkPicture, x, 6), 0x00FFFFFFu);
    }
    EXPECT_EQ(CoreLimitUp, 3);
    EXPECT_EQ(CoreLimitDown, 5);
    // The cut is an edit, so Undo restores the 10-wide picture.
    form.Undo();
    EXPECT_EQ(form.WorkPicture->Width(), 10);

    // "Couper" with a rectangle: the box, the limits lowered by its top.
    form.SetWorkPicture(Marked(10, 8));
    form.SelectClick(true);
    form.RegionLayer->AddRectangles({imaging::TRect{2, 3, 6, 7}}, 0);
    imaging::TRect box;
    // The expectations read the box back from SelectionBox rather than assuming how the added
    // rectangle maps to it.
    ASSERT_TRUE(form.SelectionBox(box));
    EXPECT_TRUE(form.ActCrop->isEnabled());
    CoreLimitUp = 4;
    CoreLimitDown = 6;
    ASSERT_TRUE(form.CropClick());
    EXPECT_EQ(form.WorkPicture->Width(), box.Right - box.Left);
    EXPECT_EQ(form.WorkPicture->Height(), box.Bottom - box.Top);
    // Marked pixels carry their own position, so the crop's first pixel shows that it starts at
    // the box's top-left corner.
    EXPECT_EQ(FancyPixel(*form.WorkPicture, 0, 0), 0xFF000000u | uint32_t(box.Top) << 8 | uint32_t(box.Left));
    // Crop lowers both core limits by the box's top, keeping them on the same yarn rows.
    EXPECT_EQ(CoreLimitUp, 4 - box.Top);
    EXPECT_EQ(CoreLimitDown, 6 - box.Top);
    // Without a selection there is no box, Crop is disabled and CropClick refuses.
    form.UnselectClick();
    EXPECT_FALSE(form.SelectionBox(box));
    EXPECT_FALSE(form.ActCrop->isEnabled());
    EXPECT_FALSE(form.CropClick());

    // Repeat of the whole picture.
    const int w = form.WorkPicture->Width();
    // With RepeatCount 2 the whole picture becomes three times as wide; RepeatCount is set back to
    // 1 afterwards because it is global.
    RepeatCount = 2;
    RepeatPosition = 1;
    ASSERT_TRUE(form.RepeatPicture());
    EXPECT_EQ(form.WorkPicture->Width(), 3 * w);
    form.Undo();
    EXPECT_EQ(form.WorkPicture->Width(), w);
    RepeatCount = 1;
}

TEST_F(FancyWindow, RepeatDialogStoresItsChoice)
{
    RepeatPosition = 1;
    RepeatCount = 1;
    // The dialog shows the globals (position 1 checks Droite). Asked for 12, it stores 10 when
    // OkClick reads the spin box.
    TRepeatForm dialog;
    EXPECT_TRUE(dialog.Droite->isChecked());
    EXPECT_EQ(dialog.NombreEdit->value(), 1);
    dialog.Gauche->setChecked(true);
    dialog.NombreEdit->setValue(12);
    dialog.OkClick();
    EXPECT_EQ(RepeatPosition, 0);
    EXPECT_EQ(RepeatCount, 10);
    RepeatPosition = 1;
    RepeatCount = 1;
}

// ---- skeleton -------------------------------------------------------------------------------------

TEST_F(FancyWindow, SkeletonRoundTripAndRefusals)
{
    testsupport::TempDir dir;
    TFancyForm form;
    // Row 0 is fully transparent; every other pixel is opaque, with colour bytes that vary by
    // column and row.
    form.SetWorkPicture(Picture(6, 5, [](int x, int y) {
        return y == 0 ? 0u : 0xFF000000u | uint32_t(x * 40) << 16 | uint32_t(y * 50) << 8 | 7u;
    }));
    const uint32_t colour = FancyPixel(*form.WorkPicture, 3, 2);
    CoreLimitUp = 1;
    CoreLimitDown = 4;
    const std::string file = dir.File("s.str");
    ASSERT_TRUE(form.ExportSkeleton(file));
    // Exporting writes a grey skeleton but leaves the work picture in colour; the test makes its
    // own grey copy to get the mean that goes into the file.
    EXPECT_EQ(FancyPixel(*form.WorkPicture, 3, 2), colour); // the picture stays in colour
    auto grey = CopyFancyPicture(*form.WorkPicture);
    const int32_t mean = MakeGreySkeleton(*grey);

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::ReadWholeFile(file, bytes));
    // Byte 0 holds 13, the length of the word that follows it. At 16 come six 32-bit values,
    // ending with the grey mean and the two core limits (1, 4), and the bitmap starts at 40 with
    // BM.
    ASSERT_GT(bytes.size(), 40u);
    EXPECT_EQ(bytes[0], 13);
    EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 14), "STRFILEFORMAT");
    platform::TReadOnlyMemoryStream head(bytes.data() + 16, 24);
    EXPECT_EQ(head.ReadI32(), 123);
    EXPECT_EQ(head.ReadI32(), 123);
    EXPECT_EQ(head.ReadI32(), 1);
    EXPECT_EQ(head.ReadI32(), mean);
    EXPECT_EQ(head.ReadI32(), 1);
    EXPECT_EQ(head.ReadI32(), 4);
    EXPECT_EQ(bytes[40], 'B');
    EXPECT_EQ(bytes[41], 'M');

    // Another form rebuilds everything from the file alone: the limits, BaseGrey equal to the
    // mean, and a grey picture whose shade reference matches it pixel for pixel.
    TFancyForm other;
    CoreLimitUp = CoreLimitDown = 0;
    ASSERT_TRUE(other.ImportSkeleton(file));
    EXPECT_EQ(CoreLimitUp, 1);
    EXPECT_EQ(CoreLimitDown, 4);
    EXPECT_EQ(other.BaseGrey, mean);
    ASSERT_TRUE(IsFancyPicture(other.WorkPicture.get()));
    ASSERT_TRUE(IsFancyPicture(other.ShadeReference.get()));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const uint32_t p = FancyPixel(*other.WorkPicture, x, y);
            EXPECT_EQ(p, FancyPixel(*grey, x, y));
            EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF); // grey
            EXPECT_EQ(FancyPixel(*other.ShadeReference, x, y), p);
        }
    // An import does not save an undo state.
    EXPECT_FALSE(other.CanUndo); // no undo state

    // Damaged skeletons: a message, nothing changes.
    struct Bad {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> spoil;
    } bad[] = {
        {"truncated", [](std::vector<uint8_t>& b) { b.resize(b.size() - 10); }},
        {"header only", [](std::vector<uint8_t>& b) { b.resize(30); }},
        {"wrong word", [](std::vector<uint8_t>& b) { b[5] = 'X'; }},
        {"version 2", [](std::vector<uint8_t>& b) { b[24] = 2; }},
        {"limit below", [](std::vector<uint8_t>& b) { b[35] = 0x80; }},
        {"limit past the picture", [](std::vector<uint8_t>& b) { b[36] = 5; }},
        {"huge picture", [](std::vector<uint8_t>& b) { b[40 + 18] = 0xFF; b[40 + 19] = 0x7F; }},
    };
    // The spoilt bytes hit the header fields or the bitmap's width field (bytes 18 and 19 of the
    // bitmap). Each has to fail with one message, no picture, and the sentinel limits 7 and 8
    // untouched.
    for (const Bad& b : bad) {
        std::vector<uint8_t> spoilt = bytes;
        b.spoil(spoilt);
        const std::string name = dir.File("bad.str");
        ASSERT_TRUE(platform::WriteWholeFileAtomic(name, spoilt.data(), spoilt.size()));
        TFancyForm f;
        CoreLimitUp = 7;
        CoreLimitDown = 8;
        const size_t shown = dialogs.messages.size();
        EXPECT_FALSE(f.ImportSkeleton(name)) << b.name;
        EXPECT_EQ(dialogs.messages.size(), shown + 1) << b.name;
        EXPECT_FALSE(f.WorkPicture) << b.name;
        EXPECT_EQ(CoreLimitUp, 7) << b.name;
        EXPECT_EQ(CoreLimitDown, 8) << b.name;
    }

    // A picture without yarn pixels is refused, the file left as it was.
    form.SetWorkPicture(Picture(2, 2, [](int, int) { return 0u; }));
    const size_t shown = dialogs.messages.size();
    // A picture with no yarn pixels is refused before the file is opened for writing, so the
    // earlier export's bytes stay the same.
    EXPECT_FALSE(form.ExportSkeleton(file));
    EXPECT_EQ(dialogs.messages.size(), shown + 1);
    std::vector<uint8_t> after;
    ASSERT_TRUE(platform::ReadWholeFile(file, after));
    EXPECT_EQ(after, bytes);
}

// ---- validation and the main window's hand-over -----------------------------------------------------

TEST_F(FancyWindow, ValidationKeepsTheBackgroundTransparent)
{
    // The validation reads the global printer profile; the test points it at an identity profile
    // and clears it at the end.
    auto printer = IdentityProfile();
    YarnPrinterProfile = printer.get();
    TFancyForm form;
    form.SetWorkPicture(Picture(4, 3, [](int x, int y) {
        return y == 1 ? 0xFF000000u | uint32_t(10 + x) << 16 | 0x2030u : 0x00FFFFFFu;
    }));
    // Background pixels come out with alpha 0 and yarn pixels with alpha 255; the texture source
    // gets the same bytes as the wizard's yarn picture.
    ASSERT_TRUE(form.ValidateClick());
    EXPECT_EQ(YarnType, ykFancy);
    ASSERT_TRUE(WizardYarnPicture && WizardYarnPicture->HasImage());
    ASSERT_EQ(WizardYarnPicture->GetWidth(), 4);
    ASSERT_EQ(WizardYarnPicture->GetHeight(), 3);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(Alpha(Px(*WizardYarnPicture, x, 0)), 0);
        EXPECT_EQ(Alpha(Px(*WizardYarnPicture, x, 2)), 0);
        EXPECT_EQ(Alpha(Px(*WizardYarnPicture, x, 1)), 255);
        // The identity profile swaps the first and third bytes.
        EXPECT_EQ(Px(*WizardYarnPicture, x, 1), 0xFF302000u | uint32_t(10 + x));
    }
    ASSERT_TRUE(TextureSourcePicture && TextureSourcePicture->HasImage());
    EXPECT_EQ(Bytes(*TextureSourcePicture), Bytes(*WizardYarnPicture));
    YarnPrinterProfile = nullptr;
}
