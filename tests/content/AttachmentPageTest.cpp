// The attachment-list page: its panel built from the document, uploads
// under the count and size limits, the arrows, deletes and moves keeping
// table and document in one order, the credit-library import, tender text
// shown as text; and the real page offscreen for clicks and the description.

#include "ContentFixtures.h"
#include "DialogPrompter.h"
#include "content/LazyProgramPage.h"
#include "content/AttachmentPage.h"
#include "content/DirectoryTrees.h"
#include "content/ItemFilePages.h"
#include "content/formTbnr.h"
#include "model/NodeWalk.h"
#include "bid/OpenBidState.h"
#include "bid/forms/ProgramPage.h"
#include "tests/support/WebViewScript.h"

#include <QCryptographicHash>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace contenttest;
using suite::test::readFile;
using suite::test::writeFile;
using xmlbind::childText;
using xmlbind::IXMLNode;

namespace {

// One row of the attachment table as parsed back from the page's HTML. arrows is true when the
// row's up link has no inline style, which is how the page leaves a visible arrow.
struct Row {
    QString id, nrz, number;
    bool arrows;
};

// Drives the page object without a web view: HTML is read back through rightHtml() and clicks go
// straight to its click handlers. The context callbacks capture this, so a page must not outlive
// the fixture.
class AttachmentPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto p = std::make_unique<DialogPrompter>();
        // The raw pointer has to be taken before the move; after it the platform's prompter slot
        // owns the object and this member only looks at it.
        prompter = p.get();
        platform::Prompter::setInstance(std::move(p));
        QDir(work.path()).mkpath("resources/tb");
    }
    void TearDown() override { platform::Prompter::setInstance(nullptr); }

    // Directory A per lot with attachment content F; converted PDF set.
    void open(const QString& fields, const QString& posts = {})
    {
        // A new prompter: paths queued for refused uploads do not carry over.
        auto p = std::make_unique<DialogPrompter>();
        prompter = p.get();
        platform::Prompter::setInstance(std::move(p));
        writeFile(work.file("resources/tb/final.pdf"), "%PDF");
        // F stands before G, and content() relies on that by taking the first content of the
        // directory.
        project = loadProject(work, "<GYSMC>供应商</GYSMC><BMGYSXH>B7</BMGYSXH><DIRECTORIES>"
                                        + directory("A", "", "附件", "1", {"L1"},
                                                    contentXml("F", "20", fields + "<POSTDATA>" + posts + "</POSTDATA>")
                                                        + contentXml("G", "20", "<NRMC>第二项</NRMC>"))
                                        + "</DIRECTORIES>");
        content::AttachmentContext ctx;
        ctx.project = project;
        ctx.workDir = work.path();
        ctx.tempDir = temp.path();
        // A fixed clock, so that the timestamp the page writes into NRMC can be compared as an
        // exact string.
        ctx.now = [] { return QDateTime(QDate(2026, 12, 18), QTime(8, 0, 1)); };
        ctx.contentChanged = [this] { ++changes; };
        // Records the path instead of starting a program; the viewing test reads it from opened.
        ctx.shellOpen = [this](const QString& f) {
            opened << f;
            return true;
        };
        page = std::make_unique<content::TAttachmentPage>(ctx);
        const QString html = suite::test::stageDir() + "/res/html/";
        ASSERT_TRUE(page->setTemplates(QString::fromUtf8(readFile(html + "mb_FuJian_top.html")),
                                       QString::fromUtf8(readFile(html + "mb_FuJian_right.html"))));
        // The page is built before ZZHWJ is set, because building it drops surplus posts of a lot;
        // the mark then lands on the post that is kept.
        page->showDirectory("L1", content::findDirectory(project, "A"));
        setZzhwj();
    }
    // Puts back both halves of the converted PDF, the path in the lot's post and the file itself,
    // so that a test can see the next change remove them. It only changes posts that already exist
    // for L1.
    void setZzhwj()
    {
        for (const IXMLNode& post : posts())
            if (childText(post, "BBH") == "L1")
                post->setString(xmlbind::ItemForm::TextChild, "ZZHWJ", "resources/tb/final.pdf");
        writeFile(work.file("resources/tb/final.pdf"), "%PDF");
    }
    IXMLNode content() { return content::directoryContents(content::findDirectory(project, "A")).front(); }
    std::vector<IXMLNode> posts() { return xmlbind::items(content(), "POSTDATA", "POST"); }
    // NRZ of the lot's file items that exist, in document order.
    QStringList documentOrder()
    {
        // Reads the last post, so the lot under test must come last in the document; the posts in
        // these tests are arranged that way. Items whose file is missing are passed over because
        // the table does not show them either, which makes this list comparable with tableOrder().
        QStringList out;
        for (const IXMLNode& x : xmlbind::items(posts().back(), "XXNRS", "XXNR"))
            if (childText(x, "NRLB") == "20" && QFileInfo::exists(work.file(childText(x, "NRZ"))))
                out << childText(x, "NRZ");
        return out;
    }

    // Kept as a member because pugixml nodes are handles into their document. Each rows() call
    // reloads it, so nodes taken from an earlier load must not be used afterwards.
    pugi::xml_document doc;
    std::vector<Row> rows()
    {
        doc.load_string(page->rightHtml().toUtf8().constData());
        std::vector<Row> out;
        for (pugi::xpath_node n : doc.select_nodes("//tbody[@id='cz_tbody']/tr")) {
            pugi::xml_node tr = n.node();
            // The up link is read even when it is hidden: it carries the stored path in its NRZ
            // attribute, and its style tells whether arrows are shown.
            const pugi::xml_node up = tr.select_node(".//a[@name='cz_sy']").node();
            out.push_back({tr.attribute("id").value(), up.attribute("NRZ").value(), tr.child("td").text().get(),
                           QString(up.attribute("style").value()).isEmpty()});
        }
        return out;
    }
    QStringList tableOrder()
    {
        QStringList out;
        for (const Row& r : rows())
            out << r.nrz;
        return out;
    }
    // Stands in for the web page's click report. Empty arguments are left out of the map rather
    // than passed as empty values, so the handler sees them as absent attributes.
    void click(const QString& id, const QString& name = {}, const QString& nrz = {})
    {
        QVariantMap a;
        if (!name.isEmpty())
            a["name"] = name;
        if (!nrz.isEmpty())
            a["NRZ"] = nrz;
        page->tphtp_HtPanel_rUrlClick(id, a);
    }
    void upload(const QString& file)
    {
        // The path must be queued before the click, since the click itself asks for the file.
        prompter->queuePath(file);
        click("fj_right_scwj");
    }
    // Makes a file of exactly size bytes outside the project folder, so an upload has to copy it
    // in. The content is just the letter x, which is enough for a PDF here but not for a picture.
    QString pick(const QString& name, qint64 size)
    {
        const QString f = outside.file(name);
        writeFile(f, QByteArray(size, 'x'));
        return f;
    }

    suite::test::ScratchDir work, temp, outside;
    DialogPrompter* prompter = nullptr;
    model::BIDDATA::IXMLPROJECT project;
    std::unique_ptr<content::TAttachmentPage> page;
    QStringList opened;
    int changes = 0;
};

} // namespace

TEST_F(AttachmentPage, CountAndSizeLimits)
{
    struct Case {
        const char* zjnrs;
        int allowed;
    };
    // Four uploads are tried against each ZJNRS: 0 still lets one file in, 2 lets in two, and an
    // empty or non-numeric value sets no limit that four files would reach.
    for (const Case c : {Case{"0", 1}, Case{"2", 2}, Case{"", 4}, Case{"x", 4}}) {
        SCOPED_TRACE(c.zjnrs);
        open(QString("<FJLX>pdf|jpg</FJLX><ZJNRS>%1</ZJNRS>").arg(c.zjnrs));
        for (int i = 0; i < 4; ++i)
            upload(pick(QString("f%1.pdf").arg(i), 10));
        EXPECT_EQ(int(rows().size()), c.allowed);
        // Every upload past the limit gives its own message: with 2 allowed, the third and fourth
        // are refused, so the text appears 4 - 2 = 2 times.
        const QStringList expected = c.allowed < 4 ? QStringList(4 - c.allowed, QString("该项内容最多只能上传%1个文件，不能再上传文件了！").arg(c.allowed))
                                                   : QStringList{};
        EXPECT_EQ(prompter->said(), expected);
    }
    EXPECT_EQ(prompter->filters.last(), "附件文件(*.pdf;*.jpg)|*.pdf;*.jpg");

    // The refusal follows WJDX, one megabyte here, while the hint on the page prints ZJFJDX with
    // its trailing zero dropped, 2.50 as 2.5MB. Exactly 1048576 bytes pass and one byte more is
    // refused.
    open("<WJDX>1</WJDX><ZJFJDX>2.50</ZJFJDX><ZJNRS>3</ZJNRS><FJLX>pdf</FJLX>");
    upload(pick("exact.pdf", 1024 * 1024));
    upload(pick("over.pdf", 1024 * 1024 + 1));
    EXPECT_EQ(prompter->said(), QStringList{"添加文件失败，文件必须小于1兆！"});
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_TRUE(page->rightHtml().contains("允许上传pdf格式的文件, 最多上传 3 个文件, 每个文件大小不超过 2.5MB"));
    const IXMLNode x = xmlbind::items(posts().back(), "XXNRS", "XXNR").back();
    // NRMC holds three parts joined by bars: the file name, the folder it came from in native
    // notation, and the time of the upload.
    EXPECT_EQ(childText(x, "NRMC"), "exact.pdf|" + QDir::toNativeSeparators(outside.path()) + "|2026-12-18 08:00:01");
    EXPECT_EQ(readFile(work.file(childText(x, "NRZ"))).size(), 1024 * 1024);

    // The tender's kinds hold for a typed name, and a picture must be one.
    open("<FJLX>pdf|jpg|png</FJLX>");
    // Counted rather than expected to be zero, because the work folder is shared by all the open()
    // calls of this test and still holds earlier files.
    const int stored = QDir(work.file("resources/tb")).entryList(QDir::Files).size();
    upload(pick("letter.docx", 10));
    // The png extension is allowed, so the name check lets this file through and the picture check
    // has to refuse it.
    upload(pick("scan.png", 10));
    EXPECT_EQ(prompter->said(), (QStringList{"您选择的文件格式不符合要求，只能上传pdf、jpg、png格式的文件！",
                                             "您选择的文件不是有效的图片文件，不能上传！"}));
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(QDir(work.file("resources/tb")).entryList(QDir::Files).size(), stored) << "nothing copied";
}

TEST_F(AttachmentPage, ArrowsDeletesAndMovesKeepTableAndDocumentInOneOrder)
{
    // The lot's post is given up front so that open() has one on which to set ZZHWJ.
    open("<FJLX>pdf</FJLX>", "<POST><ID>F</ID><BBH>L1</BBH></POST>");
    upload(pick("a.pdf", 1));
    EXPECT_FALSE(rows()[0].arrows);
    EXPECT_FALSE(QFileInfo::exists(work.file("resources/tb/final.pdf")));   // every change drops it
    upload(pick("m.pdf", 2));
    upload(pick("b.pdf", 3));
    ASSERT_EQ(rows().size(), 3u);
    EXPECT_TRUE(rows()[0].arrows && rows()[1].arrows && rows()[2].arrows);
    const QStringList all = tableOrder();

    // m's file goes missing: b moved up passes over it in both orders.
    QFile::remove(work.file(all[1]));
    // Rebuilds the table from the document, where m's item remains although its row is gone.
    page->showHtmlAddFJ("L1", "A", "F");
    ASSERT_EQ(tableOrder(), (QStringList{all[0], all[2]}));
    setZzhwj();
    const QString bRow = rows()[1].id;
    // The document holds a, m, b and the table a, b. Swapping b with its direct neighbour m would
    // give a, b, m and leave the two orders apart, so b has to land before a.
    click("cz_sy_" + bRow, "cz_sy", all[2]);
    EXPECT_EQ(tableOrder(), (QStringList{all[2], all[0]}));
    EXPECT_EQ(documentOrder(), tableOrder());
    EXPECT_EQ(rows()[0].number, "1");   // the numbers stay in place
    EXPECT_FALSE(QFileInfo::exists(work.file("resources/tb/final.pdf")));
    EXPECT_TRUE(posts().back()->findChildText("ZZHWJ").value_or("").isEmpty());
    // The first row up does nothing.
    click("cz_sy_" + rows()[0].id, "cz_sy", all[2]);
    EXPECT_EQ(documentOrder(), tableOrder());
    EXPECT_EQ(tableOrder(), (QStringList{all[2], all[0]}));

    // Deleting back to one row hides the arrows again; the file goes.
    click("cz_sc_" + rows()[0].id, "cz_sc", all[2]);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_FALSE(rows()[0].arrows);
    EXPECT_FALSE(QFileInfo::exists(work.file(all[2])));
    EXPECT_EQ(documentOrder(), QStringList{all[0]});

    // Viewing hands over a private copy.
    click("cz_ck_" + rows()[0].id, "cz_ck", all[0]);
    ASSERT_EQ(opened.size(), 1);
    // A path other than the stored one, so an edit in the viewing program does not reach the
    // project's file.
    EXPECT_NE(opened[0], work.file(all[0]));
    EXPECT_EQ(QFileInfo(opened[0]).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_GT(changes, 0);
}

TEST_F(AttachmentPage, TheBuildTidiesPostsAndShowsTenderTextAsText)
{
    // Two posts for L1, one without a lot and one for L2. The build is expected to keep L2's and
    // the later L1 post, the one that carries the description.
    const QString posts3 = "<POST><ID>F</ID><BBH>L1</BBH></POST><POST><ID>F</ID><BBH></BBH></POST>"
                           "<POST><ID>F</ID><BBH>L2</BBH></POST><POST><ID>F</ID><BBH>L1</BBH><XXNRS><XXNR><NRLB>0</NRLB><NRZ>说明</NRZ></XXNR></XXNRS></POST>";
    open("<NRMC>&lt;img src=x onerror=alert(1)&gt;</NRMC><ZJWZ>1</ZJWZ><NR>https://x.test/cxk</NR><NRXZ>2</NRXZ>", posts3);
    QStringList bbh;
    for (const IXMLNode& p : posts())
        bbh << childText(p, "BBH");
    EXPECT_EQ(bbh, (QStringList{"L2", "L1"}));
    EXPECT_EQ(childText(page->gAttachDescItem(), "NRZ"), "说明");
    doc.load_string(page->rightHtml().toUtf8().constData());
    // pugixml decodes entities, so getting the raw text back as text means the page had escaped
    // it; the next check confirms that no img element arose.
    EXPECT_STREQ(doc.select_node("//*[@id='fj_right_nrmc']/h4").node().text().get(), "<img src=x onerror=alert(1)>");
    EXPECT_FALSE(doc.select_node("//img"));
    EXPECT_STREQ(doc.select_node("//*[@id='fj_right_tbztk']").node().text().get(), "同步主体库");
    EXPECT_STREQ(doc.select_node("//*[@id='fj_right_wjsm']").node().attribute("value").value(), "说明");
    page->myFun_tpfj_wjsm("新说明");
    EXPECT_EQ(childText(xmlbind::items(posts().back(), "XXNRS", "XXNR").front(), "NRZ"), "新说明");

    // The credit import: the form's request, then the files in order until one is missing.
    const QString p1 = pick("p1.jpg", 5);
    content::CreditSelection seen;
    page->context().selectPictures = [&](const content::CreditSelection& r, QStringList& files, QStringList& captions) {
        seen = r;
        // The third file exists, so a single resulting row shows that the import stops at the
        // missing one instead of skipping it.
        files = {p1, outside.file("gone.jpg"), p1};
        // The first caption has a folder part, which must not appear in the stored NRMC.
        captions = {"x/营业执照.jpg", "资质.jpg", "第三.jpg"};
        return true;
    };
    prompter->clear();
    click("fj_right_tbztk");
    EXPECT_EQ(seen.category, "2");
    EXPECT_EQ(seen.maxCount, -1);
    EXPECT_EQ(seen.md5, QCryptographicHash::hash("https://x.test/cxk", QCryptographicHash::Md5).toHex());
    EXPECT_EQ(seen.supplierNo, "B7");
    EXPECT_EQ(prompter->said(), QStringList{"下载文件丢失！获取失败！"});
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(childText(xmlbind::items(posts().back(), "XXNRS", "XXNR").back(), "NRMC"),
              "营业执照.jpg|诚信库下载文件|2026-12-18 08:00:01");

    // A tab without its ids.
    prompter->clear();
    page->tphtp_HtPanel_lUrlClick({{"name", "fj_nrmc"}});
    EXPECT_EQ(prompter->said(), QStringList{"程序有误，请重新下载招标文件！"});
}

TEST_F(AttachmentPage, TheRealPageReportsClicksAndTheDescription)
{
    opensave::OpenBidState bid;
    bid.gProject = loadProject(work, "<DIRECTORIES>" + directory("A", "", "附件", "0", {},
                                                              contentXml("F", "20", "<NRMC>营业执照</NRMC><ZJWZ>1</ZJWZ>"))
                                         + "</DIRECTORIES>");
    bid.gWorkDir = work.path();
    // Declared after bid, whose address attach() receives, so the form is destroyed first.
    TfrmContent form;
    form.attach(&bid, suite::test::stageDir() + "/res/html/", nullptr, nullptr);
    form.resize(900, 600);
    form.show();
    form.editor().ShowContent("", content::findDirectory(bid.gProject, "A"));
    suite::test::deliverQueued();
    EXPECT_EQ(form.pcContent()->currentWidget(), form.tp_HtPanel);
    TProgramPage* right = programPage(form.itemFiles->tphtp_HtPanel_r->view());
    TProgramPage* top = programPage(form.itemFiles->tphtp_HtPanel_l->view());
    // The page loads asynchronously, so a click is sent only once both the script object and the
    // button are there.
    ASSERT_TRUE(suite::test::waitJs(right, "!!window.orlinde && !!document.getElementById('fj_right_scwj')"));
    ASSERT_TRUE(suite::test::waitJs(top, "document.querySelectorAll('a[name=fj_nrmc].active').length == 1"));

    prompter->queuePath(pick("a.pdf", 4));
    suite::test::js(right, "document.getElementById('fj_right_scwj').click()");
    ASSERT_TRUE(suite::test::waitJs(right, "!!window.orlinde && document.querySelectorAll('#cz_tbody tr').length == 1"));
    // Setting value from script fires no change event in the DOM, so the event is dispatched by
    // hand.
    suite::test::js(right, "var e=document.getElementById('fj_right_wjsm'); e.value='整体说明'; e.dispatchEvent(new Event('change'));");
    // The description travels from the web page back to C++ asynchronously; the wait polls the
    // document item until the text arrives or the patience runs out.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return childText(form.itemFiles->attachments().gAttachDescItem(), "NRZ") == "整体说明";
    }, suite::test::kPatienceMs));
    EXPECT_TRUE(form.ContentChanged);

    // A long name without a break wraps in its cell; captions and the four
    // links stay whole.
    prompter->queuePath(pick("二〇二五年度市政道路照明工程业绩合同及竣工验收证明材料汇编_第一册_扫描件_final.pdf", 4));
    suite::test::js(right, "document.getElementById('fj_right_scwj').click()");
    ASSERT_TRUE(suite::test::waitJs(right, "!!window.orlinde && document.querySelectorAll('#cz_tbody tr').length == 2"));
    EXPECT_EQ(suite::test::cutCells(right), QString());
}
