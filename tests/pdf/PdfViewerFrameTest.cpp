// The viewer panel's toolbar and page box: the zoom steps between the
// presets and at both ends, the menu's check marks and the active mode's
// pictures, page entry with Enter only, the page box of an empty PDF and
// the two-colour picture strip.

#include "tests/pdf/PdfTestSupport.h"

#include "docgen/forms/PDFiumMainFrame.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPdfView>
#include <QtTest/QTest>

using namespace suite::test;
using Mode = TPDFiumMainFrame::ZoomMode;

namespace {

using PdfViewerFrame = PdfTest;

// Nothing opens the menu in a test, so the popup handler is called by hand before the marks are
// read. Names come back in the menu's own order, which is why a case expecting two marks lists the
// preset before "Actual size".
QStringList checkedItems(TPDFiumMainFrame& frame)
{
    frame.ppZoomPopup();
    QStringList names;
    for (QAction* a : frame.ppZoom->actions())
        if (a->isChecked())
            names << a->text();
    return names;
}

} // namespace

// A step goes to the nearest preset in its direction, not by a fixed amount: 110 is no preset, so
// plus gives 125 and minus gives 100. At 6400 plus stays put, and at 10 minus does.
TEST_F(PdfViewerFrame, ZoomStepsBetweenPresetsAndStopsAtTheEnds)
{
    TPDFiumMainFrame frame;
    frame.frmInit();
    struct Case {
        double from;
        double in, out;
    };
    for (const Case& c : {Case{110, 125, 100}, Case{6400, 6400, 3200}, Case{10, 25, 10}, Case{100, 125, 75},
                          Case{5000, 6400, 3200}}) {
        SCOPED_TRACE(c.from);
        frame.setZoom(c.from);
        frame.btZPlusClick(true);
        EXPECT_DOUBLE_EQ(frame.zoom(), c.in);
        // The start is set again because the plus click has moved the zoom. Without it the case of
        // 100 would step back from 125 to 100 and never reach the expected 75.
        frame.setZoom(c.from);
        // Minus goes through the button's own handler, with the button as sender, so its wiring is
        // covered along with the step.
        frame.btZMinus->onClick(frame.btZMinus);
        EXPECT_DOUBLE_EQ(frame.zoom(), c.out);
        EXPECT_EQ(frame.zoomMode(), Mode::Custom);
    }
    frame.setZoomMode(Mode::PageWidth);
    frame.btZPlusClick(true);
    EXPECT_EQ(frame.zoomMode(), Mode::Custom) << "a step leaves the fitted mode";
    frame.mnActualSizeClick();
    EXPECT_EQ(frame.zoomText(), QStringLiteral("100%"));
    EXPECT_EQ(frame.PDFium->zoomFactor(), 1.0);
}

// The tags come in pairs, 6/7, 8/9 and 10/11: the odd one belongs to the active mode, the even one
// to the rest. This matches the strip's order of a grey cell followed by its blue one.
TEST_F(PdfViewerFrame, MenuMarksAndButtonPicturesFollowTheMode)
{
    TPDFiumMainFrame frame;
    frame.frmInit();
    // This has to stop the test when it fails, since the presets are indexed and their first and
    // last read below.
    ASSERT_EQ(frame.zoomPresets.size(), 14);
    EXPECT_EQ(frame.zoomPresets.first()->text(), QStringLiteral("10%"));
    EXPECT_EQ(frame.zoomPresets.last()->text(), QStringLiteral("6400%"));
    EXPECT_EQ(frame.btZMinus->toolTip(), QStringLiteral("Zoom out"));
    EXPECT_EQ(frame.btPageWidth->toolTip(), QStringLiteral("Page width"));
    EXPECT_EQ(frame.pnButtons->height(), 48);

    struct Case {
        std::function<void()> act;
        QStringList checked;
        int widthTag, pageTag, actualTag;
    };
    // All cases run in turn on one frame, so each also shows that the marks and tags of the case
    // before are gone. A zoom of 100 marks two items, the preset and "Actual size"; 110 matches no
    // preset and no mode, so nothing is marked.
    const Case cases[] = {
        {[&] { frame.MenuZoomClick(frame.zoomPresets[6]); }, {"150%"}, 6, 8, 10},
        {[&] { frame.mnActualSizeClick(); }, {"100%", "Actual size"}, 6, 8, 11},
        {[&] { frame.setZoom(110); }, {}, 6, 8, 10},
        {[&] { frame.mnPageLevelClick(); }, {"Zoom to page level"}, 6, 9, 10},
        {[&] { frame.mnFitWidthClick(); }, {"Fit width"}, 7, 8, 10},
    };
    for (const Case& c : cases) {
        c.act();
        SCOPED_TRACE(c.checked.join(',').toStdString());
        EXPECT_EQ(checkedItems(frame), c.checked);
        EXPECT_EQ(frame.btPageWidth->Tag, c.widthTag);
        EXPECT_EQ(frame.btFullPage->Tag, c.pageTag);
        EXPECT_EQ(frame.btActualSize->Tag, c.actualTag);
    }
}

// Page indexes count from 0 while the box and label count from 1, so gotoPage(1) must show "2" and
// "(2 / 5)".
TEST_F(PdfViewerFrame, PageBoxTakesEnterOnlyAndShowsTheCurrentPage)
{
    const QString five = scratch.file("five.pdf");
    makeTextPdf(five, 5, "p");
    TPDFiumMainFrame frame;
    frame.frmInit();
    frame.resize(600, 500);
    // The frame is really shown because the later steps depend on keyboard focus entering and
    // leaving the edit.
    frame.show();
    frame.LoadFile(five);
    QApplication::processEvents();
    EXPECT_FALSE(frame.pnPages->isHidden());
    EXPECT_EQ(frame.currentPageIndex(), 0);
    EXPECT_EQ(frame.lbPages->text(), QStringLiteral("(1 / 5)"));

    frame.gotoPage(1);
    EXPECT_EQ(frame.currentPageIndex(), 1);
    EXPECT_EQ(frame.lbPages->text(), QStringLiteral("(2 / 5)"));
    EXPECT_EQ(frame.edPage->text(), QStringLiteral("2"));

    frame.edPage->setFocus();
    frame.edPage->selectAll();
    // Letters do get into the box. Enter then moves nowhere and leaves the text as typed, so the
    // user can correct it.
    QTest::keyClicks(frame.edPage, QStringLiteral("abc"));
    QTest::keyClick(frame.edPage, Qt::Key_Return);
    EXPECT_EQ(frame.currentPageIndex(), 1);
    EXPECT_EQ(frame.edPage->text(), QStringLiteral("abc"));
    // Selecting first makes the typed digit replace the old text; otherwise the box would hold
    // "abc3".
    frame.edPage->selectAll();
    QTest::keyClicks(frame.edPage, QStringLiteral("3"));
    EXPECT_EQ(frame.currentPageIndex(), 1) << "typing alone goes nowhere";
    // Key_Enter is the keypad's key and Key_Return the main one; both are used in this test, so
    // both must be handled.
    QTest::keyClick(frame.edPage, Qt::Key_Enter);
    EXPECT_EQ(frame.currentPageIndex(), 2);
    EXPECT_EQ(frame.lbPages->text(), QStringLiteral("(3 / 5)"));
    frame.edPage->selectAll();
    QTest::keyClicks(frame.edPage, QStringLiteral("9"));
    QTest::keyClick(frame.edPage, Qt::Key_Return);
    EXPECT_EQ(frame.currentPageIndex(), 2) << "no page 9";
    // The refused "9" is still in the box here. Only the loss of focus puts back the number of the
    // current page, 3.
    frame.PDFium->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(frame.edPage->text(), QStringLiteral("3")) << "leaving the edit restores the number";
    frame.hide();
}

// One frame takes the three files in turn: a file with a page shows the page box, one without
// hides it again, and one that cannot be read throws.
TEST_F(PdfViewerFrame, EmptyAndDamagedFiles)
{
    const QString empty = scratch.file("empty.pdf");
    const auto made = runTool(QStringLiteral("qpdf"), {QStringLiteral("--empty"), empty});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const QString one = scratch.file("one.pdf");
    makeTextPdf(one, 1, "p");
    const QString damaged = scratch.file("damaged.pdf");
    writeFile(damaged, "%PDF-1.4\nnothing else\n");

    TPDFiumMainFrame frame;
    frame.frmInit();
    // Loading a file with a page first proves that the empty one hides the box, rather than the
    // box never having been shown.
    frame.LoadFile(one);
    EXPECT_FALSE(frame.pnPages->isHidden());
    frame.LoadFile(empty);
    EXPECT_EQ(frame.pageCount(), 0);
    EXPECT_TRUE(frame.pnPages->isHidden());
    EXPECT_EQ(frame.lbPages->text(), QStringLiteral("(0 / 0)"));
    EXPECT_THROW(frame.LoadFile(damaged), std::runtime_error);
    EXPECT_EQ(frame.pageCount(), 0);
    frame.frmUnInit();
}

TEST_F(PdfViewerFrame, PictureStripHasGreyAndBlueCells)
{
    const QImage strip = TPDFiumMainFrame::PaintButtonStrip();
    // 480 by 24 pixels make 20 square cells of 24. The check also keeps the pixel loops below
    // inside the picture.
    ASSERT_EQ(strip.size(), QSize(480, 24));
    // Counts the pixels of a cell that are not white, or gives -1 at the first one of the wrong
    // hue: a blue cell needs more blue than red, a grey one red and blue within 2 of each other.
    // As -1 is neither 0 nor above 20, a wrong colour fails both kinds of check.
    auto inked = [&](int cell, bool blue) {
        int count = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 24 * cell; x < 24 * cell + 24; ++x) {
                const QColor c = strip.pixelColor(x, y);
                if (c == Qt::white)
                    continue;
                ++count;
                if (blue ? c.blue() <= c.red() : std::abs(c.red() - c.blue()) > 2)
                    return -1;
            }
        return count;
    };
    EXPECT_EQ(inked(0, false), 0) << "cell 0 holds no picture";
    EXPECT_EQ(inked(1, true), 0);
    // Pictures sit in pairs from 2/3 to 10/11, grey at the even cell and blue right after it.
    for (int cell = 2; cell <= 10; cell += 2) {
        SCOPED_TRACE(cell);
        EXPECT_GT(inked(cell, false), 20) << "grey picture";
        EXPECT_GT(inked(cell + 1, true), 20) << "blue picture";
    }

    // The box under the mouse shows its blue cell.
    TPDFiumMainFrame frame;
    frame.frmInit();
    EXPECT_EQ(frame.buttonStrip(), strip);
    // The enter and leave handlers are called directly, so the test does not depend on where the
    // mouse is.
    frame.btZPlus->onEnter(frame.btZPlus);
    EXPECT_EQ(frame.focusBox(), frame.btZPlus);
    frame.btZPlus->onLeave(frame.btZPlus);
    EXPECT_EQ(frame.focusBox(), nullptr);
}
