// The Word page and the credit-library page on the real workbench form:
// what the pages show, their buttons, and the editor's routing to them.

#include "ContentFixtures.h"
#include "content/HeaderBar.h"
#include "content/ItemFilePages.h"
#include "content/credit/forms/frm_xzmx.h"
#include "content/formTbnr.h"
#include "model/NodeWalk.h"
#include "platform/Prompter.h"
#include "bid/OpenBidState.h"

#include <QCryptographicHash>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace contenttest;
using suite::test::readFile;
using suite::test::runTool;
using xmlbind::childText;
using xmlbind::IXMLNode;

namespace {

// The painter is declared after the writer, so it is destroyed first and ends the page while the
// writer still exists. The PDF is complete only once this function has returned.
void makePdf(const QString& file)
{
    QPdfWriter writer(file);
    QPainter p(&writer);
    p.drawText(QPointF(200, 400), "answer");
}

class ItemFilePages : public contenttest::PromptedTest {
protected:
    void SetUp() override
    {
        PromptedTest::SetUp();
        QDir(work.path()).mkpath("resources/tb");
    }
    void TearDown() override
    {
        // The form goes before the base class tears down. It was attached to bid, and the
        // callbacks set on its pages capture this fixture, so it must not outlive either of them.
        form.reset();
        PromptedTest::TearDown();
    }

    // Builds a project with the one lot L1 and the given directories, shows a real form over it
    // and swaps the pages' contacts with the outside for recorders. Tests write needed files into
    // work, call this, and only then use pages, which is null before.
    void open(const QString& directories)
    {
        // Supplier name and number are fixed here because the credit selection is later expected
        // to receive them as FZTMC and FGYSBH.
        bid.gProject = loadProject(work, "<GYSMC>供应商</GYSMC><GYSBH>G1</GYSBH><PACKAGES>" + package("L1", "一标段", true)
                                             + "</PACKAGES><DIRECTORIES>" + directories + "</DIRECTORIES>");
        bid.gWorkDir = work.path();
        bid.gTenderDbFile = work.file("khddb.s3db");
        form = std::make_unique<TfrmContent>();
        form->attach(&bid, suite::test::stageDir() + "/res/html/", nullptr, nullptr);
        form->resize(900, 600);
        form->show();
        form->buildTrees();
        // A borrowed pointer: the form owns the pages, so this one dangles after form.reset().
        pages = form->itemFiles;
        pages->adjust = [this](content::ItemFilesContext& ctx) { ctx.tempDir = temp.path(); };
        // Stands in for the real download and makes no request. Each call becomes one string of
        // address, FLB, FBID, FDIRID, digest and maximum count, for example "<address> 1 L1 X
        // <md5> 0", so a single comparison checks all the fields.
        pages->download = [this](Tfrm_xzmx& f) {
            downloads << f.FCXKURL + " " + f.FLB + " " + f.FBID + " " + f.FDIRID + " " + f.FURL_MD5 + " "
                             + QString::number(f.FMaxCount);
        };
        // Reads the member at call time, so a test can go offline after open() by setting online
        // to false.
        pages->internetConnected = [this] { return online; };
    }

    // Looks the directory up again on each call, so checks made after an import see the project as
    // it is then.
    IXMLNode dir(const QString& id) { return content::findDirectory(bid.gProject, id); }
    // The PDF the credit-library import recorded as the content's one answer
    // for the lot L1.
    void recordedCxkPdf(const IXMLNode& c, QString* pdf)
    {
        const std::vector<IXMLNode> posts = xmlbind::items(c, "POSTDATA", "POST");
        // A fatal assertion needs a void function, hence the result through a pointer. It ends
        // only this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test
        // as well.
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(childText(posts[0], "BBH"), "L1");
        const std::vector<IXMLNode> items = xmlbind::items(posts[0], "XXNRS", "XXNR");
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(childText(items.front(), "NRLB"), "19");
        *pdf = work.file(childText(items.front(), "NRZ"));
    }
    QString projectText() { return bid.gProject->xml(); }

    // Members are destroyed in reverse order, so the form would go before bid, and bid before the
    // scratch folders.
    suite::test::ScratchDir work, temp, outside;
    opensave::OpenBidState bid;
    std::unique_ptr<TfrmContent> form;
    content::TItemFilePages* pages = nullptr;
    QStringList downloads;
    bool online = true;
};

} // namespace

TEST_F(ItemFilePages, TheWordPageShowsTheAnswerAndImportsANewOne)
{
    makePdf(work.file("resources/tb/old.pdf"));
    makePdf(outside.file("new.pdf"));
    // Three directories for three states of the page: W has a PDF as its answer, E has a content
    // with no POSTDATA, and P has a .doc answer with no converted PDF recorded beside it.
    open(directory("W", "", "投标函", "0", {},
                   contentXml("C", "6", "<POSTDATA><POST><BBH></BBH><XXNRS><XXNR><NRLB>6</NRLB><NRZ>resources/tb/old.pdf</NRZ>"
                                        "</XXNR></XXNRS></POST></POSTDATA>"))
         + directory("E", "", "空", "0", {}, contentXml("D", "6"))
         + directory("P", "", "预填", "0", {},
                     contentXml("F", "6", "<POSTDATA><POST><BBH></BBH><XXNRS><XXNR><NRLB>6</NRLB><NRZ>resources/tb/given.doc</NRZ>"
                                          "</XXNR></XXNRS></POST></POSTDATA>")));
    // The .doc really exists on disk, so the note expected for P is about the lacking PDF and not
    // about a lost document.
    suite::test::writeFile(work.file("resources/tb/given.doc"), "a Word answer the tender brought");
    // The header bar: from the right PDF, document, import, template.
    const QList<QPushButton*> buttons = pages->tpnrlb6_bt_pnl1->buttons();
    ASSERT_EQ(buttons.size(), 4);
    EXPECT_EQ(buttons[0], pages->nrlb6_dcpdf);
    EXPECT_EQ(buttons[3], pages->nrlb6_xzmb);
    EXPECT_EQ(pages->tpnrlb6_bt_pnl1->title()->text(), "内容");

    // Selecting the node is the only action here. The page switch, the loaded PDF and the current
    // directory id must all follow from the tree's own selection handling.
    form->tv1()->setCurrentItem(content::selectTreeNode(form->tv1(), "W"));
    EXPECT_EQ(form->pcContent()->currentWidget(), form->tp_nrlb6);
    EXPECT_EQ(pages->shownNrlb6(), work.file("resources/tb/old.pdf"));
    EXPECT_EQ(pages->pdfDocument1()->pageCount(), 1);
    EXPECT_EQ(form->gCurDirectoryId, "W");

    EXPECT_TRUE(pages->nrlb6_note->isHidden());

    // Another directory without an answer: an empty viewer.
    form->tv1()->setCurrentItem(content::selectTreeNode(form->tv1(), "E"));
    EXPECT_EQ(pages->shownNrlb6(), "");
    // The Null status shows that the PDF of W was closed and not just hidden, so one directory's
    // answer cannot linger under another.
    EXPECT_EQ(pages->pdfDocument1()->status(), QPdfDocument::Status::Null);
    EXPECT_TRUE(pages->nrlb6_note->isHidden());

    // An answer whose document has no PDF: the page says why it shows none.
    form->tv1()->setCurrentItem(content::selectTreeNode(form->tv1(), "P"));
    EXPECT_EQ(pages->shownNrlb6(), "");
    EXPECT_FALSE(pages->nrlb6_note->isHidden());
    EXPECT_TRUE(pages->nrlb6_note->text().startsWith(QStringLiteral("已导入的投标文件没有转换的PDF文件")))
        << pages->nrlb6_note->text().toStdString();

    // Import on the page: the PDF shown, the document button off (answered once).
    form->tv1()->setCurrentItem(content::selectTreeNode(form->tv1(), "W"));
    // The path is queued before the click because the file dialog runs inside it, and the prompter
    // must have its reply ready by then.
    prompter->queuePath(outside.file("new.pdf"));
    pages->nrlb6_drtbnr->click();
    EXPECT_FALSE(QFileInfo::exists(work.file("resources/tb/old.pdf")));
    // The stored file is compared by its bytes, since the import picks its own name for the copy
    // in the work folder.
    EXPECT_EQ(readFile(pages->shownNrlb6()), readFile(outside.file("new.pdf")));
    EXPECT_FALSE(pages->nrlb6_dcword->isEnabled());
    EXPECT_TRUE(form->ContentChanged);
    EXPECT_EQ(childText(bid.gProject, "WJSCBZ"), "10");
}

TEST_F(ItemFilePages, TheListsFileLinksReachTheFileRoutines)
{
    // The template named in NR is not written to disk, which makes the download fail.
    open(directory("W", "", "投标函", "1", {"L1"}, contentXml("C", "6", "<NR>resources/mb/none.docx</NR>")));
    // The editor of the form sends the links here: a missing template is
    // the handler's error, shown.
    EXPECT_EQ(form->editor().advGridButtonClickXZ("W", "L1"), -1);
    EXPECT_EQ(prompter->messages(), QStringList{"下载失败，文件不存在！"});
    prompter->clear();
    // The directory is answered per lot, so an empty lot cannot be matched to an answer and the
    // upload is refused.
    EXPECT_EQ(form->editor().advGridButtonClickSC("W", ""), -1);
    EXPECT_EQ(prompter->messages(), QStringList{"不能上传文档，招标文件信息有误！"});
}

TEST_F(ItemFilePages, TheCreditPageSynchronisesMakesThePdfAndShowsIt)
{
    SUITE_REQUIRE_TOOL("pdfimages");
    SUITE_REQUIRE_TOOL("pdftotext");
    const QString address = "https://127.0.0.1:9/cxk";
    open(directory("X", "", "诚信库", "1", {"L1"},
                   contentXml("C", "19", "<NR>" + address + "</NR><NRXZ>1</NRXZ><NRMC>企业资质</NRMC>"))
         + directory("Y", "", "两项", "1", {"L1"}, contentXml("C1", "19") + contentXml("C2", "19")));
    // Whatever an attachment page left in the form does not carry over.
    pages->selectionForm()->FMaxCount = 3;
    pages->selectionForm()->FURL_MD5 = "stale";

    // ShowContent is called without a tree selection, so the current directory and lot have to be
    // set by hand first.
    form->gCurDirectoryId = "X";
    form->gCurPackageId = "L1";
    form->editor().ShowContent("L1", dir("X"));
    suite::test::deliverQueued();
    EXPECT_EQ(form->pcContent()->currentWidget(), form->tp_cxk2);
    // The digest is taken over the UTF-8 bytes of the address and written in lower-case hex, the
    // form toHex() gives.
    const QString md5 = QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Md5).toHex();
    EXPECT_EQ(downloads, QStringList{address + " 1 L1 X " + md5 + " 0"});
    // With no PDF yet cxk_pnl05 is visible and cxk_pnl06 is not; cxk_pnl06 appears after the
    // import. isVisibleTo asks relative to the form, so the answer does not depend on the window
    // being on screen.
    EXPECT_TRUE(pages->cxk_pnl05->isVisibleTo(form.get()));
    EXPECT_FALSE(pages->cxk_pnl06->isVisibleTo(form.get()));
    EXPECT_FALSE(pages->tp_cxk_btn_cxtb->isVisibleTo(form.get()));

    // A cancelled selection changes nothing.
    const QString before = projectText();
    // A default-constructed choice stands for a cancelled selection. The project text and the
    // folder listing together show that neither a record nor a stray file was left.
    pages->runSelection = [](Tfrm_xzmx&) { return credit::CxkPictureChoice{}; };
    pages->tp_cxk_btn_txcl->click();
    EXPECT_EQ(projectText(), before);
    EXPECT_EQ(QDir(work.file("resources/tb")).entryList(QDir::Files), QStringList{});

    // Two pictures chosen: one PDF, recorded for the lot and shown.
    QStringList pictures;
    for (int i = 0; i < 2; ++i) {
        QImage img(120, 80, QImage::Format_RGB32);
        img.fill(i ? Qt::red : Qt::blue);
        pictures << outside.file(QString("p%1.png").arg(i));
        ASSERT_TRUE(img.save(pictures.last()));
    }
    // These checks run during the click, when the selection would open, and so see the form as the
    // user would. The lambda captures locals by reference and is usable only within this test.
    pages->runSelection = [&](Tfrm_xzmx& f) {
        EXPECT_EQ(f.FMaxCount, 0);
        EXPECT_EQ(f.FURL_MD5, md5);
        EXPECT_EQ(f.FZTMC, "供应商");
        EXPECT_EQ(f.FGYSBH, "G1");
        return credit::CxkPictureChoice{true, pictures, QStringList{"营业执照", "资质证书"}};
    };
    pages->tp_cxk_btn_txcl->click();
    QString pdf;
    ASSERT_NO_FATAL_FAILURE(recordedCxkPdf(content::directoryContents(dir("X")).front(), &pdf));
    EXPECT_EQ(pages->shownCxk(), pdf);
    EXPECT_TRUE(pages->cxk_pnl06->isVisibleTo(form.get()));
    EXPECT_EQ(pages->gCxkContentName, "企业资质");
    const QStringList images = QString::fromUtf8(runTool("pdfimages", {"-list", pdf}).out).split('\n', Qt::SkipEmptyParts);
    // pdfimages prints two header lines and then one row per image, so two pictures give 2 + 2 = 4
    // lines.
    EXPECT_EQ(images.size(), 2 + 2) << images.join('\n').toStdString();   // two header lines
    const QString text = QString::fromUtf8(runTool("pdftotext", {pdf, "-"}).out);
    // The PDF must carry both picture names and the content's name as real text, or pdftotext
    // would not find them.
    EXPECT_TRUE(text.contains("营业执照") && text.contains("资质证书") && text.contains("企业资质"));

    // Opening again, offline: the PDF without any request.
    online = false;
    downloads.clear();
    form->editor().ShowContent("L1", dir("X"));
    EXPECT_TRUE(downloads.isEmpty());
    EXPECT_EQ(pages->shownCxk(), pdf);
    EXPECT_TRUE(prompter->messages().isEmpty());

    // Without a PDF and offline, or with two contents: the messages.
    pages->showCXK(nullptr, nullptr, dir("Y"));
    EXPECT_EQ(prompter->messages(), QStringList{"招标文件中组织数据有误，不能编辑诚信库信息内容！"});
    prompter->clear();
    // The click passes no directory, so the current one is switched to Y before it.
    form->gCurDirectoryId = "Y";
    pages->tp_cxk_btn_txcl->click();
    EXPECT_EQ(prompter->messages(), QStringList{"招标文件数据有误，不能同步诚信库内容！"});
}

// A credit-library content beside a text: the form page shows the text and a
// group for it (no message); 编辑诚信库材料 opens the credit-library page on
// that content, its import records the PDF there, and 返回 shows the form
// page again with the PDF named.
TEST_F(ItemFilePages, ACreditItemBesideOtherContentsIsReachedFromTheFormPage)
{
    const QString address = "https://127.0.0.1:9/cxk";
    open(directory("Z", "", "资质", "1", {"L1"},
                   contentXml("T", "0", "<SXH>1</SXH><LX>1</LX><NR>说明</NR><NRMC>说明</NRMC>")
                       + contentXml("K", "19", "<SXH>2</SXH><NR>" + address + "</NR><NRXZ>1</NRXZ><NRMC>企业资质</NRMC>")));
    form->gCurDirectoryId = "Z";
    form->gCurPackageId = "L1";
    form->editor().ShowContent("L1", dir("Z"));
    suite::test::deliverQueued();
    // A directory with mixed contents lands on the form page, whereas X above, with its single
    // credit content, opened the credit page directly.
    EXPECT_EQ(form->pcContent()->currentWidget(), form->tp_form);
    EXPECT_TRUE(prompter->messages().isEmpty()) << prompter->messages().join('|').toStdString();
    // Widgets are found by object name, which ends in the content's ID, here K.
    auto* label = form->tp_form->findChild<QLabel*>("attachedFiles_K");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "尚未导入诚信库材料。");
    auto* edit = form->tp_form->findChild<QPushButton*>("btnEditCredit_K");
    ASSERT_NE(edit, nullptr) << "the credit-library item has no way in from the form page";
    EXPECT_EQ(edit->text(), "编辑诚信库材料");
    QTest::mouseClick(edit, Qt::LeftButton);
    suite::test::deliverQueued();
    ASSERT_EQ(form->pcContent()->currentWidget(), form->tp_cxk2);
    EXPECT_TRUE(prompter->messages().isEmpty()) << prompter->messages().join('|').toStdString();
    const QString md5 = QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Md5).toHex();
    // The request matches the one made when the page is opened directly, with Z as the directory.
    EXPECT_EQ(downloads, QStringList{address + " 1 L1 Z " + md5 + " 0"});
    EXPECT_TRUE(pages->cxk_pnl05->isVisibleTo(form.get()));
    ASSERT_TRUE(pages->tp_cxk_btn_back->isVisibleTo(form.get()));

    QImage img(120, 80, QImage::Format_RGB32);
    img.fill(Qt::blue);
    const QString picture = outside.file("p.png");
    ASSERT_TRUE(img.save(picture));
    pages->runSelection = [&](Tfrm_xzmx&) { return credit::CxkPictureChoice{true, {picture}, {"营业执照"}}; };
    pages->tp_cxk_btn_txcl->click();
    const std::vector<IXMLNode> contents = content::directoryContents(dir("Z"));
    ASSERT_EQ(contents.size(), 2u);
    QString pdf;
    // K is the second content in the project, so its record must be at index 1, with the text
    // content T left in front of it.
    ASSERT_NO_FATAL_FAILURE(recordedCxkPdf(contents[1], &pdf));
    EXPECT_EQ(pages->shownCxk(), pdf);
    EXPECT_EQ(pages->gCxkContentName, "企业资质");

    QTest::mouseClick(pages->tp_cxk_btn_back, Qt::LeftButton);
    suite::test::deliverQueued();
    EXPECT_EQ(form->pcContent()->currentWidget(), form->tp_form);
    EXPECT_FALSE(pages->tp_cxk_btn_back->isVisibleTo(form.get()));
    // The label is looked up again because the form page may have been rebuilt on return, which
    // would leave the earlier pointer dangling.
    label = form->tp_form->findChild<QLabel*>("attachedFiles_K");
    ASSERT_NE(label, nullptr);
    // Only the file name is shown, without its folder.
    EXPECT_EQ(label->text(), "已导入：" + QFileInfo(pdf).fileName());
    EXPECT_TRUE(prompter->messages().isEmpty()) << prompter->messages().join('|').toStdString();
}
