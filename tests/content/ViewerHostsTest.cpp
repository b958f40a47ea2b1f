// The forms that show a PDF do it through the viewer panel: each host's
// own way of loading a file ends in the panel, whose page box then counts
// the pages, and the host's document is the panel's.

#include "ContentFixtures.h"
#include "content/BillPages.h"
#include "content/ItemFilePages.h"
#include "content/Unit_ShowdrdcPdf.h"
#include "content/formTbnr.h"
#include "docgen/forms/PDFiumMainFrame.h"
#include "bid/OpenBidState.h"
#include "tests/pdf/PdfFixtures.h"

#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPdfView>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace contenttest;

namespace {

// Builds the posted answer of one lot with one item. An empty lot gives an empty BBH, as directory
// W needs. The extra elements go in as raw XML beside NRZ, which is how the bill gets its further
// files.
QString answer(const QString& lot, const QString& kind, const QString& nrz, const QString& more = {})
{
    return QStringLiteral("<POSTDATA><POST><BBH>%1</BBH><XXNRS><XXNR><NRLB>%2</NRLB><NRZ>%3</NRZ>%4</XXNR></XXNRS>"
                          "</POST></POSTDATA>")
        .arg(lot, kind, nrz, more);
}

// Sets up a shown form over a project with one directory for each of the three hosts that take
// their file from the project. The other two hosts are handed a path directly by the test.
class ViewerHosts : public contenttest::PromptedTest {
protected:
    // The project, work folder and database path are filled in before the form is made, because
    // attach() hands the form a pointer to this state and buildTrees() reads it.
    void SetUp() override
    {
        PromptedTest::SetUp();
        QDir(work.path()).mkpath("resources/tb");
        suite::test::writeFile(work.file("resources/tb/bill.tkzj"), "bid work file");
        // The PDFs named here don't exist yet; the test writes each one just before its host is
        // shown. The bill item names three files, and the one expected in the viewer is the PDF in
        // ZHWJ, not the file in NRZ.
        bid.gProject = loadProject(
            work, "<GYSMC>供应商</GYSMC><GYSBH>G1</GYSBH><PACKAGES>" + package("L1", "一标段", true) + "</PACKAGES><DIRECTORIES>"
                      + directory("W", "", "投标函", "0", {}, contentXml("C", "6", answer("", "6", "resources/tb/word.pdf")))
                      + directory("X", "", "诚信库", "1", {"L1"},
                                  contentXml("C", "19",
                                             "<NR>https://127.0.0.1:9/cxk</NR><NRXZ>1</NRXZ><NRMC>企业资质</NRMC>"
                                                 + answer("L1", "19", "resources/tb/cxk.pdf")))
                      + directory("B", "", "清单", "1", {"L1"},
                                  contentXml("C", "18",
                                             "<NR>tender.zbqd</NR><LX>1</LX>"
                                                 + answer("L1", "18", "resources/tb/bill.tbqdwj",
                                                          "<PZWJ>resources/tb/bill.tkzj</PZWJ>"
                                                          "<ZHWJ>resources/tb/bill.pdf</ZHWJ>")))
                      + "</DIRECTORIES>");
        bid.gWorkDir = work.path();
        bid.gTenderDbFile = work.file("khddb.s3db");
        form = std::make_unique<TfrmContent>();
        form->attach(&bid, suite::test::stageDir() + "/res/html/", nullptr, nullptr);
        form->resize(900, 600);
        form->show();
        form->buildTrees();
        // The item of directory X has a web address as well as a posted PDF. Answering that there
        // is no connection keeps the result independent of the machine's network.
        form->itemFiles->internetConnected = [] { return false; };
    }
    // The windows go before the base fixture is taken down and while bid, which the form points
    // to, is still alive.
    void TearDown() override
    {
        dialog.reset();
        form.reset();
        PromptedTest::TearDown();
    }

    suite::test::ScratchDir work;
    // Declared before the form, so it is destroyed after it.
    opensave::OpenBidState bid;
    std::unique_ptr<TfrmContent> form;
    // Held by the fixture because the test checks the dialog's panel and document after the
    // function that made it has returned.
    std::unique_ptr<Tfrm_showdrdcPDf> dialog;
};

} // namespace

// Runs the same checks over five hosts, each with its own function that shows the file and returns
// the panel and the document the host claims to use. The form is shared by the last four, so they
// also run one after another on the same window.
TEST_F(ViewerHosts, EachHostShowsItsFileInTheViewerPanel)
{
    auto* bill = form->findChild<content::TBillPages*>();
    ASSERT_NE(bill, nullptr);
    content::TItemFilePages* pages = form->itemFiles;
    struct Host {
        const char* name;
        // For the last three hosts this must equal the path written into the project in SetUp,
        // since their functions ignore the argument and let the host find the file.
        const char* file;   // under the work folder
        // Each host has a different number of pages, so a document left over from the host before
        // can't pass for the new one.
        int pages;
        // Shows the file the host's way and answers its panel and its document.
        std::function<std::pair<TPDFiumMainFrame*, QPdfDocument*>(const QString& file)> show;
    };
    const Host hosts[] = {
        {"ckwj_pdf", "view.pdf", 3,
         [&](const QString& file) {
             // Both fields are set before show(), so the dialog already knows its file when it
             // appears.
             dialog = std::make_unique<Tfrm_showdrdcPDf>();
             dialog->FCKBZ = 2;
             dialog->FckPdfFile = file;
             dialog->show();
             return std::pair{dialog->ckwj_pdf, dialog->document()};
         }},
        {"tpnrlb2_pdfviewer", "proof.pdf", 2,
         [&](const QString& file) {
             form->loadProofPdf(file);
             return std::pair{form->tpnrlb2_pdfviewer, form->proofDocument()};
         }},
        {"pdfViewer1", "resources/tb/word.pdf", 4,
         [&](const QString&) {
             // Selecting the tree node is enough: the item's kind leads to the Word page, which
             // loads the PDF named in NRZ.
             form->tv1()->setCurrentItem(content::selectTreeNode(form->tv1(), "W"));
             // This has to be EXPECT, as ASSERT returns without a value and the function must
             // return the pair.
             EXPECT_EQ(form->pcContent()->currentWidget(), form->tp_nrlb6);
             return std::pair{pages->pdfViewer1, pages->pdfDocument1()};
         }},
        {"cxk_pdfViewer2", "resources/tb/cxk.pdf", 1,
         [&](const QString&) {
             // Here the tree is bypassed, so the current directory and lot are set by hand before
             // the editor is asked to show them.
             form->gCurDirectoryId = "X";
             form->gCurPackageId = "L1";
             form->editor().ShowContent("L1", content::findDirectory(bid.gProject, "X"));
             // The page switch is queued, so the current page can be checked only after the event
             // queue has run.
             suite::test::deliverQueued();
             EXPECT_EQ(form->pcContent()->currentWidget(), form->tp_cxk2);
             return std::pair{pages->cxk_pdfViewer2, pages->pdfDocument2()};
         }},
        {"tp_sdbexpdf_pdfViewer", "resources/tb/bill.pdf", 5,
         [&](const QString&) {
             form->gCurDirectoryId = "B";
             form->gCurPackageId = "L1";
             form->editor().ShowContent("L1", content::findDirectory(bid.gProject, "B"));
             suite::test::deliverQueued();
             EXPECT_EQ(form->pcContent()->currentWidget(), form->tp_sdb_Ex_Pdf);
             return std::pair{bill->tp_sdbexpdf_pdfViewer, bill->billPdf()};
         }},
    };
    for (const Host& h : hosts) {
        SCOPED_TRACE(h.name);
        const QString file = work.file(QString::fromLatin1(h.file));
        // The file must be written before the host is shown, because the host reads it at that
        // moment.
        suite::test::makeTextPdf(file, h.pages, QString::fromLatin1(h.name));
        const auto [frame, document] = h.show(file);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->objectName(), QString::fromLatin1(h.name));
        // Code that reads the host's document or the page view reads the panel's.
        EXPECT_EQ(document, frame->document());
        // The page view inside the panel must show the same document too; otherwise the page count
        // could be right while another file is on view.
        EXPECT_EQ(frame->PDFium->document(), frame->document());
        EXPECT_EQ(frame->pageCount(), h.pages);
        // isHidden() asks only whether the box itself was hidden, so the answer doesn't depend on
        // whether its parents are on screen.
        EXPECT_FALSE(frame->pnPages->isHidden()) << "the page box shows once a file with pages is loaded";
        EXPECT_EQ(frame->lbPages->text(), QString("(1 / %1)").arg(h.pages));
        EXPECT_EQ(frame->edPage->text(), "1");
        EXPECT_FALSE(frame->buttonStrip().isNull()) << "the host initialised the panel";
    }
    // Checked once at the end, so a prompt raised by whichever host shows up here with its text.
    EXPECT_TRUE(prompter->messages().isEmpty()) << prompter->messages().join('|').toStdString();
}
