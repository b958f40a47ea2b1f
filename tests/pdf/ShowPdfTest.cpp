/*
 * Checks three ways of opening a PDF for the user and how each reports a bad file. The TfrmShowPdf
 * dialog answers a count of 0 and raises its FIsError flag, TPDFiumMainForm just answers 0, and
 * the TPDFiumMainFrame panel throws. The dialog accepts a confirmation only after a file with
 * pages has been opened, so GetPdfCount or FLoadPdf has to come before the click on OK.
 */
#include "tests/pdf/PdfTestSupport.h"

#include "docgen/forms/PDFiumMain.h"
#include "docgen/forms/UnitShowPdf.h"
#include "docgen/forms/PDFiumMainFrame.h"

#include "platform/Prompter.h"

#include <QLabel>
#include <QPdfDocument>
#include <QPushButton>

using namespace suite::test;

namespace {

using ShowPdf = PdfTest;

} // namespace

// A damaged file counts as a missing one does: 0 pages and the error flag, with no exception.
TEST_F(ShowPdf, CountsWhatTheViewerOpens)
{
    const QString good = scratch.file("good.pdf");
    makeTextPdf(good, 3, "g");
    const QString damaged = scratch.file("damaged.pdf");
    writeFile(damaged, "%PDF-1.4\nnothing else\n");
    TfrmShowPdf form;
    EXPECT_EQ(form.windowTitle(), "显示PDF");
    EXPECT_EQ(form.size(), QSize(900, 500));
    EXPECT_EQ(form.lblCaption->text(), "    请认真核对签章后的PDF文件内容是否有误！！！");
    EXPECT_EQ(form.btn_OK->text(), "确认无误");
    EXPECT_EQ(form.btn_Err->text(), "文件有误");

    struct Case {
        QString path;
        int count;
        bool error;
    };
    // One form takes all the cases, the good file first, so the flag is seen to change from false
    // to true. The path is kept even when loading fails.
    for (const Case& c : {Case{good, 3, false}, Case{scratch.file("missing.pdf"), 0, true}, Case{damaged, 0, true}}) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(form.GetPdfCount(c.path), c.count);
        EXPECT_EQ(form.FIsError, c.error);
        form.FLoadPdf(c.path);
        EXPECT_EQ(form.FIsError, c.error);
        EXPECT_EQ(form.FPdfFileName, c.path);
    }
}

TEST_F(ShowPdf, ConfirmWithoutAPageKeepsTheDialog)
{
    const QString good = scratch.file("good.pdf");
    makeTextPdf(good, 1, "g");
    TfrmShowPdf form;
    form.show();
    // Nothing has been loaded yet, so the click only brings the message: the result stays 0 and
    // the dialog stays open.
    form.btn_OK->click();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.result(), 0);
    EXPECT_TRUE(form.FIsError);
    EXPECT_EQ(prompter->messages(), QStringList{"校验签章后的PDF文件出错，不能导出！"});

    // A successful count is enough to make the same dialog accept; the earlier refusal does not
    // stick.
    ASSERT_EQ(form.GetPdfCount(good), 1);
    form.btn_OK->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.isVisible());
}

// Counting is meant to leave nothing behind: afterwards the document is back in the Null state,
// the one it has with no file loaded.
TEST_F(ShowPdf, CountByFileLeavesTheViewerEmpty)
{
    const QString good = scratch.file("good.pdf");
    makeTextPdf(good, 4, "g");
    TPDFiumMainForm form;
    EXPECT_EQ(form.GetPdfCountByFile(good), 4);
    EXPECT_EQ(form.document()->pageCount(), 0);
    EXPECT_EQ(form.document()->status(), QPdfDocument::Status::Null);
    EXPECT_EQ(form.GetPdfCountByFile(scratch.file("missing.pdf")), 0);
}

TEST_F(ShowPdf, PanelRaisesOnABadFileAndShowsPagesOnlyWithPages)
{
    TPDFiumMainFrame frame;
    frame.frmInit();
    EXPECT_THROW(frame.LoadFile(scratch.file("missing.pdf")), std::runtime_error);
    EXPECT_TRUE(frame.pnPages->isHidden());
    const QString good = scratch.file("good.pdf");
    makeTextPdf(good, 2, "g");
    // The same frame loads a good file after the failure, so an exception from LoadFile does not
    // make the panel unusable.
    frame.LoadFile(good);
    EXPECT_FALSE(frame.pnPages->isHidden());
    EXPECT_EQ(frame.pageCount(), 2);
    frame.frmUnInit();
}
