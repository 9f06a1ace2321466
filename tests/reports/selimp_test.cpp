// The print-area dialog driven with mouse events on the page preview.

#include "data/FabricFile.h"
#include "data/FabricModel.h"
#include "platform/Dialogs.h"
#include "reports/PagePreview.h"
#include "reports/PrintLayer.h"
#include "reports/selimpf.h"
#include "resources/Messages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QToolButton>

#include <cmath>

using reports::PrintArea;
using reports::TSelImp;

namespace {

// Decimals of a read-out number ("12.5" has 1).
int Decimals(const QString& number)
{
    // Drives the print-area dialog with mouse events on its page preview and checks the rectangle
    // left in the global PrintArea, the read-out labels, the OK button and the colourways. Each
    // test starts from an A4 portrait PDF printer with margins of 10, 15, 12 and 20 mm, three
    // named colourways with colourway 1 current, and an empty print area, then shows a new dialog.
    // Positions are given in page millimetres and turned into widget points by the preview's
    // WidgetPosition. Decimals counts the digits after the dot of a read-out: "12.5" gives 1 and
    // "12" gives 0.
    const int dot = number.indexOf('.');
    return dot < 0 ? 0 : int(number.size() - dot - 1);
}

// True when v is a whole number of hundredths within 1e-9: 12.34 × 100 is 1234.
bool WholeHundredths(long double v) { return std::fabs(double(v * 100 - std::rint(v * 100))) < 1e-9; }

class SelImpTest : public ::testing::Test {
protected:
    // Message boxes the dialog raises are read back from dialogs.messages.
    platform::TScopedScriptedDialogs dialogs;
    // The QPointer becomes null when the dialog deletes itself, which the OK test checks; deleting
    // the null pointer in TearDown then does nothing.
    QPointer<TSelImp> dlg;

    void SetUp() override
    {
        QPrinter& printer = reports::Printer();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        // Left 10, top 15, right 12 and bottom 20 mm give the box the dialog is expected to open
        // with.
        printer.setPageMargins(QMarginsF(10, 15, 12, 20), QPageLayout::Millimeter);
        ColourwayCount = 3;
        data::ColourwayNames[0] = "Navy";
        data::ColourwayNames[1] = "Red";
        data::ColourwayNames[2] = "Green";
        // Colourway 1 is the one expected to be selected and saved when the dialog opens.
        CurrentColourway = 1;
        CurrentWarpColourway = 1;
        CurrentWeftColourway = 1;
        PrintArea = {};
        dlg = new TSelImp;
        dlg->show();
    }
    void TearDown() override
    {
        delete dlg.data();
        reports::ReleasePrinter();
        ColourwayCount = 0;
        CurrentColourway = CurrentWarpColourway = CurrentWeftColourway = 0;
        for (int i = 0; i < 3; ++i)
            data::ColourwayNames[size_t(i)].clear();
    }

    void Send(QEvent::Type type, double x, double y, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        // The event carries both the widget point and its global position.
        const QPointF pos = dlg->GmPreview1->WidgetPosition(x, y);
        QMouseEvent e(type, pos, dlg->GmPreview1->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(dlg->GmPreview1, &e);
    }
    // Positions in millimetres on the page.
    void Press(double x, double y) { Send(QEvent::MouseButtonPress, x, y, Qt::LeftButton, Qt::LeftButton); }
    // A drag moves with the left button held, a hover with no button.
    void Drag(double x, double y) { Send(QEvent::MouseMove, x, y, Qt::NoButton, Qt::LeftButton); }
    void Hover(double x, double y) { Send(QEvent::MouseMove, x, y, Qt::NoButton, Qt::NoButton); }
    void Release(double x, double y) { Send(QEvent::MouseButtonRelease, x, y, Qt::LeftButton, Qt::NoButton); }
};

TEST_F(SelImpTest, OpensOnThePrintersPageWithTheColourways)
{
    EXPECT_EQ(dlg->windowTitle(), "Impression");
    EXPECT_EQ(dlg->layout()->sizeConstraint(), QLayout::SetFixedSize);
    EXPECT_FALSE(dlg->okBtn->isEnabled());
    EXPECT_FALSE(dlg->Dragging);
    EXPECT_EQ(dlg->SeSkinButton2->text(), "Annuler");
    // The square 297 preview fits the longer page side.
    EXPECT_EQ(dlg->GmPreview1->size(), QSize(297, 297));
    ASSERT_EQ(dlg->VARCBList->count(), 3);
    EXPECT_EQ(dlg->VARCBList->item(0)->text(), "1 - Var : Navy");
    EXPECT_EQ(dlg->VARCBList->item(2)->text(), "3 - Var : Green");
    // The current colourway's row is selected and the colourway recorded as saved.
    EXPECT_EQ(dlg->VARCBList->currentRow(), 1);
    EXPECT_EQ(reports::SavedColourway, 1);

    // A4 upright, fitted whole; the box is the page less the margins.
    EXPECT_NEAR(dlg->GmPreview1->PageSize().width(), 210, 0.5);
    EXPECT_NEAR(dlg->GmPreview1->PageSize().height(), 297, 0.5);
    const QRectF page = dlg->GmPreview1->PageRect();
    // The 297 mm height spans the preview less PageGap on each side.
    EXPECT_NEAR(page.height(), 297 - 2 * reports::TPagePreview::PageGap, 0.01);
    EXPECT_TRUE(QRectF(0, 0, 297, 297).contains(page));
    EXPECT_NEAR(double(dlg->BoxLeft), 10, 0.01);
    EXPECT_NEAR(double(dlg->BoxTop), 15, 0.01);
    // The box's right edge is the page width less the 12 mm right margin: 210 − 12 = 198.
    EXPECT_NEAR(double(dlg->BoxRight), dlg->GmPreview1->PageSize().width() - 12, 0.01);
    EXPECT_NEAR(double(dlg->BoxBottom), dlg->GmPreview1->PageSize().height() - 20, 0.01);
    EXPECT_FALSE(dlg->GmOrientationImage1->Landscape());

    // Landscape: the printer turns, the page is fitted again, the box follows.
    dlg->GmOrientationImage1->LandscapeButton->click();
    EXPECT_EQ(reports::Printer().pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_NEAR(dlg->GmPreview1->PageSize().width(), 297, 0.5);
    EXPECT_NEAR(dlg->GmPreview1->PageRect().width(), 297 - 2 * reports::TPagePreview::PageGap, 0.01);
    // After turning, the box edges follow the preview's margins on the 297 by 210 page.
    EXPECT_NEAR(double(dlg->BoxRight), 297 - dlg->GmPreview1->Margins().right(), 0.5);
    EXPECT_NEAR(double(dlg->BoxBottom), 210 - dlg->GmPreview1->Margins().bottom(), 0.5);
    dlg->GmOrientationImage1->PortraitButton->click();
    EXPECT_EQ(reports::Printer().pageLayout().orientation(), QPageLayout::Portrait);
    EXPECT_NEAR(dlg->GmPreview1->PageSize().width(), 210, 0.5);
}

TEST_F(SelImpTest, ADragFromBottomRightToTopLeftGivesOrderedCornersAfterOK)
{
    dlg->VARCBList->setCurrentRow(2);
    // 150, 200 lies inside the box (10..198 across, 15..277 down), so the press starts a drag.
    Press(150, 200);
    EXPECT_TRUE(dlg->Dragging);
    Drag(120, 170);
    Drag(60, 80);
    // The read-outs fit in the room kept for them: the dialog keeps its size.
    for (QLabel* l : {dlg->Label1, dlg->Label2})
        EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->minimumWidth()) << l->text().toStdString();
    EXPECT_TRUE(dlg->okBtn->isEnabled());
    EXPECT_TRUE(dlg->GmPreview1->HasRectangle());
    Release(60, 80);
    EXPECT_FALSE(dlg->Dragging);
    const long double x1 = PrintArea.X1, y1 = PrintArea.Y1, x2 = PrintArea.X2, y2 = PrintArea.Y2;
    // Until OK, X1 and Y1 hold the press point and X2 and Y2 the current one, so this drag leaves
    // them reversed.
    EXPECT_GT(x1, x2);
    EXPECT_GT(y1, y2);
    EXPECT_NEAR(double(x1), 150, 0.6);
    EXPECT_NEAR(double(y2), 80, 0.6);
    // Label2 shows the press corner and the size rounded to hundredths.
    EXPECT_EQ(dlg->Label2->text(), "Left : " + TSelImp::Number(x1) + " mm Top : " + TSelImp::Number(y1) +
                                       " mm  /  Width : " + TSelImp::Number(std::rint((x1 - x2) * 100) / 100) +
                                       " mm Height : " + TSelImp::Number(std::rint((y1 - y2) * 100) / 100) +
                                       " mm ");
    dlg->okBtn->click();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // OK swaps the corners so X1 < X2 and Y1 < Y2.
    EXPECT_EQ(PrintArea.X1, x2);
    EXPECT_EQ(PrintArea.X2, x1);
    EXPECT_EQ(PrintArea.Y1, y2);
    EXPECT_EQ(PrintArea.Y2, y1);
    // Row 2, chosen before the drag, becomes all three colourways, while SavedColourway keeps 1.
    EXPECT_EQ(CurrentColourway, 2);
    EXPECT_EQ(CurrentWarpColourway, 2);
    EXPECT_EQ(CurrentWeftColourway, 2);
    EXPECT_EQ(reports::SavedColourway, 1);
    // The dialog frees itself.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dlg.isNull());
}

TEST_F(SelImpTest, PressesOutsideTheBoxAndMovesLeavingItChangeNothing)
{
    // In the left margin: on the page, outside the box.
    Press(5, 100);
    EXPECT_FALSE(dlg->Dragging);
    Drag(50, 120);
    EXPECT_FALSE(dlg->okBtn->isEnabled());
    EXPECT_EQ(PrintArea.X2, 0);
    // The position read-out follows the mouse even without a drag.
    EXPECT_TRUE(dlg->Label1->text().startsWith("x : 50"));
    Release(50, 120);

    Press(100, 100);
    Drag(120, 130);
    const long double x2 = PrintArea.X2, y2 = PrintArea.Y2;
    // Into the right margin, then off the page: X2/Y2 stay where the drag left the box.
    Drag(205, 140);
    EXPECT_EQ(PrintArea.X2, x2);
    EXPECT_EQ(PrintArea.Y2, y2);
    EXPECT_TRUE(dlg->Label1->text().startsWith("x : 205"));
    // x 230 is off the page, so the position label is cleared.
    Drag(230, 140);
    EXPECT_EQ(PrintArea.X2, x2);
    EXPECT_TRUE(dlg->Label1->text().isEmpty());
    // A press while a drag lasts starts nothing new.
    Press(50, 50);
    // The press did not reset X1 to 50.
    EXPECT_NE(double(PrintArea.X1), 50.0);
    Release(230, 140);
    EXPECT_FALSE(dlg->Dragging);
}

TEST_F(SelImpTest, PressAndReleaseWithoutAMoveLeaveOKDisabled)
{
    PrintArea = {1, 2, 33, 44};
    Press(100, 100);
    Release(100, 100);
    EXPECT_FALSE(dlg->okBtn->isEnabled());
    EXPECT_EQ(PrintArea.X2, 33);
    EXPECT_EQ(PrintArea.Y2, 44);
    // The press alone moved X1 to the press point.
    EXPECT_NEAR(double(PrintArea.X1), 100, 0.6);
}

TEST_F(SelImpTest, CancelLeavesTheAreaUnorderedAndTheColourwaysAlone)
{
    dlg->VARCBList->setCurrentRow(0);
    Press(150, 200);
    Drag(60, 80);
    Release(60, 80);
    const reports::TPrintArea drawn = PrintArea;
    dlg->SeSkinButton2->click();
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_EQ(PrintArea.X1, drawn.X1);
    EXPECT_EQ(PrintArea.X2, drawn.X2);
    // Cancel keeps the corners as drawn, still reversed.
    EXPECT_GT(PrintArea.X1, PrintArea.X2);
    EXPECT_GT(PrintArea.Y1, PrintArea.Y2);
    EXPECT_EQ(CurrentColourway, 1);
    EXPECT_EQ(CurrentWarpColourway, 1);
    EXPECT_EQ(CurrentWeftColourway, 1);
}

TEST_F(SelImpTest, EveryPositionHasTwoDecimalsAtMost)
{
    const QRectF page = dlg->GmPreview1->PageRect();
    // Steps of 0.37 across the page on three rows: every preview point maps to whole hundredths.
    for (double px = page.left(); px <= page.right(); px += 0.37)
        for (double py : {page.top(), page.center().y() + 0.29, page.bottom()}) {
            long double x, y;
            dlg->GmPreview1->PageCoordinates(QPointF(px, py), x, y);
            ASSERT_TRUE(WholeHundredths(x) && WholeHundredths(y)) << px << "," << py;
            const QString text = TSelImp::Number(x);
            ASSERT_LE(Decimals(text), 2) << text.toStdString();
        }
    Press(100, 100);
    Drag(123.456, 145.678);
    // Only tokens starting with a digit are checked, which are the numbers in Label2.
    for (const QString& n : dlg->Label2->text().split(' ')) {
        if (!n.isEmpty() && n[0].isDigit()) {
            EXPECT_LE(Decimals(n), 2) << dlg->Label2->text().toStdString();
        }
    }
}

TEST_F(SelImpTest, OKRefusesARectangleWithoutArea)
{
    Press(100, 100);
    // A horizontal drag gives a width of 50 and a height of 0.
    Drag(150, 100);
    Release(150, 100);
    ASSERT_TRUE(dlg->okBtn->isEnabled());
    const reports::TPrintArea drawn = PrintArea;
    ASSERT_EQ(drawn.Y1, drawn.Y2);
    dlg->okBtn->click();
    // A single NO_AREA message; the dialog stays open with the area and colourway unchanged.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, resources::MessageText(reports::SelImpMessageTable, "NO_AREA"));
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(PrintArea.X1, drawn.X1);
    EXPECT_EQ(CurrentColourway, 1);
}

TEST_F(SelImpTest, OKWithoutASelectedColourwayKeepsTheSavedOne)
{
    dlg->VARCBList->clearSelection();
    Press(100, 100);
    Drag(50, 60);
    Release(50, 60);
    CurrentColourway = 7; // whatever happened meanwhile
    dlg->okBtn->click();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // OK with no row selected puts back SavedColourway 1 over the 7 set meanwhile.
    EXPECT_EQ(CurrentColourway, 1);
    EXPECT_EQ(CurrentWarpColourway, 1);
}

TEST_F(SelImpTest, ACurrentColourwayOutsideTheListSelectsNothing)
{
    delete dlg.data();
    CurrentColourway = 5;
    dlg = new TSelImp;
    // Colourway 5 is beyond the three rows, so no row is selected, yet 5 is still saved.
    EXPECT_EQ(dlg->VARCBList->currentRow(), -1);
    EXPECT_EQ(reports::SavedColourway, 5);
    Press(100, 100);
    Drag(50, 60);
    dlg->okBtn->click();
    EXPECT_EQ(CurrentColourway, 5);
    // The warp colourway stays at the 1 set in SetUp.
    EXPECT_EQ(CurrentWarpColourway, 1);
}

} // namespace
