// The workbench's check and navigation actions and its tree marks,
// offscreen.

#include "CheckFixtures.h"
#include "ContentFixtures.h"
#include "RunSupport.h"
#include "content/BidCheckActions.h"
#include "content/ContentList.h"
#include "content/formTbnr.h"
#include "common/sqlite/Connection.h"
#include "tests/dbfixture/ProjectFixture.h"
#include "tests/support/WorkbookBuilder.h"
#include "platform/Prompter.h"
#include "bid/OpenBidState.h"
#include "bid/forms/frmJyjg.h"
#include "boq/pricedbill/TDM.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace checkfx;

namespace {

class SavingEditor : public TContentEditorStandIn {
public:
    using TContentEditorStandIn::TContentEditorStandIn;
    QStringList calls;
    bool SaveWordExecuteEx(const QString& AMLID, const QString& ABId) override
    {
        calls << AMLID + "/" + ABId;
        return TContentEditorStandIn::SaveWordExecuteEx(AMLID, ABId);
    }
};

// Takes the place of the surrounding application: the requests to generate the bid or go home are
// only noted down under an action name.
class RecordingHost : public TContentWorkbenchHost {
public:
    QStringList calls;
    void generateBid() override { calls << "actPdf"; }
    void showHome() override { calls << "actHome"; }
};

// Opens the whole content window over a small document and triggers its actions. bid and host are
// declared before form because the window is given their addresses and has to go first.
class CheckActions : public contenttest::PromptedTest {
protected:
    // The window is destroyed while the base fixture is still set up, and only then does the base
    // class clear its own things away.
    void TearDown() override
    {
        form.reset();
        PromptedTest::TearDown();
    }

    // May be called again within one test. It builds a new window and a new set of actions each
    // time, so anything set on the old actions, such as showModal, has to be set again. lotTree
    // switches to the second tree.
    void open(const QString& body, const QStringList& files = {}, bool lotTree = false)
    {
        QDir(work.path()).mkpath("resources/tb");
        for (const QString& f : files)
            suite::test::writeFile(work.file(f), "x");
        bid.gProject = contenttest::loadProject(work, body);
        bid.gWorkDir = work.path();
        bid.gSinglePackage = lotTree;
        form = std::make_unique<TfrmContent>();
        // The pointer is kept for reading calls later; the form takes over the editor itself.
        auto e = std::make_unique<SavingEditor>(form.get());
        editor = e.get();
        form->setEditor(std::move(e));
        form->attach(&bid, suite::test::stageDir() + "/res/html/", nullptr, &host);
        // Installed after attach(), so the window already has its bid state and host when the
        // actions are added.
        actions = content::InstallBidCheckActions(*form);
        form->resize(900, 600);
        form->show();
        // Decided before buildTrees(), and in step with tree(), which picks the same widget from
        // gSinglePackage.
        if (lotTree) {
            form->tv1()->hide();
            form->tv2()->show();
        }
        form->buildTrees();
        suite::test::deliverQueued();
    }

    QTreeWidget* tree() const { return bid.gSinglePackage ? form->tv2() : form->tv1(); }
    // Gives a readable placeholder when nothing is selected, so a failed comparison shows that
    // rather than crashing on a null item.
    QString current() const
    {
        QTreeWidgetItem* n = tree()->currentItem();
        return n ? n->text(0) : QStringLiteral("(none)");
    }
    // Follow-up work may be posted to the event queue, so the queue is emptied before a test looks
    // at the result.
    void run(QAction* action)
    {
        action->trigger();
        suite::test::deliverQueued();
    }

    suite::test::ScratchDir work;
    opensave::OpenBidState bid;
    RecordingHost host;
    std::unique_ptr<TfrmContent> form;
    content::TBidCheckActions* actions = nullptr;
    SavingEditor* editor = nullptr;
};

const QString kLots = "<XMLB>1</XMLB><PACKAGES>" + pkg("A", "一标段") + "</PACKAGES>";

// A directory without lots, holding one text content that is already answered under the empty lot.
QString leaf(const QString& id, const QString& fbh, const QString& name)
{
    return contenttest::directory(id, fbh, name, "0", {}, item("c" + id, "0", "内容", post("", xxnr("0", "t"))));
}

} // namespace

TEST_F(CheckActions, NextAndPreviousWalkTheLeaves)
{
    // Two leaves inside a group and one beside it, so the walk has to leave the group between L2
    // and L3.
    open(kLots + "<DIRECTORIES>" + contenttest::directory("G", "", "组", "0") + leaf("L1", "G", "一") + leaf("L2", "G", "二")
         + leaf("L3", "", "三") + "</DIRECTORIES>");
    ASSERT_EQ(contenttest::dump(*form->tv1()), "所有内容 [+]\n  组 [+]\n    一\n    二\n  三\n");

    // Clears the selection that the window made while opening, since the two actions start from
    // different nodes when there is none.
    tree()->setCurrentItem(nullptr);
    run(actions->actSyb);
    EXPECT_EQ(current(), "所有内容") << "previous without a selection takes the first node";
    tree()->setCurrentItem(nullptr);
    // Next goes to a leaf and so passes both the root and the group, unlike previous above, which
    // settles on the root.
    run(actions->actXyb);
    EXPECT_EQ(current(), "一") << "next without a selection takes the first leaf";
    run(actions->actSyb);
    EXPECT_EQ(current(), "一") << "nothing before the first leaf";
    EXPECT_EQ(actions->actXyb->text(), "下一步");

    // Saves run only when the page changed.
    form->ContentChanged = true;
    run(actions->actXyb);
    EXPECT_EQ(current(), "二");
    // The page being left, L1, is the one saved, not the page just entered.
    EXPECT_EQ(editor->calls, QStringList{"L1/"});
    editor->calls.clear();
    run(actions->actXyb);
    EXPECT_EQ(current(), "三");
    // The flag was raised once and is not set again here, so an empty list also shows that the
    // save before had lowered it.
    EXPECT_TRUE(editor->calls.isEmpty());
    // On the last leaf the next step becomes generating the bid, and action and button have to
    // change their text together.
    EXPECT_EQ(actions->actXyb->text(), "生成标书");
    EXPECT_EQ(actions->btnXyb->text(), "生成标书");

    // At the end: asked; No does nothing, Yes starts the generation.
    prompter->queueAnswer(platform::Prompter::Answer::No);
    run(actions->actXyb);
    EXPECT_EQ(prompter->messages(), QStringList{"您确定要生成投标文件吗？"});
    EXPECT_EQ(current(), "三");
    EXPECT_TRUE(host.calls.isEmpty());
    // No answer is queued this time; the prompter then answers Yes by itself and the host receives
    // the request.
    run(actions->actXyb);
    EXPECT_EQ(host.calls, QStringList{"actPdf"});

    // Going back from the last leaf also has to restore the label, otherwise it would promise
    // generation in the middle of the list.
    run(actions->actSyb);
    EXPECT_EQ(current(), "二");
    EXPECT_EQ(actions->actXyb->text(), "下一步");
    run(actions->actSy);
    EXPECT_EQ(host.calls, (QStringList{"actPdf", "actHome"}));
}

TEST_F(CheckActions, CheckShowsTheResultWindowOrSaysAllIsThere)
{
    // What the result window showed: caption, summary line, grid rows.
    QStringList shown;
    // Replaces the modal run by a reading of the window, so no dialog waits for input. It works on
    // the current actions object and therefore has to be called after every open().
    const auto capture = [&] {
        actions->showModal = [&](QWidget* w) {
            auto* window = qobject_cast<TfrmJyjg*>(w);
            ASSERT_TRUE(window);
            shown << window->windowTitle() << window->lbl_MSG->text() << QString::number(window->grid->rowCount());
        };
    };

    // Three contents without a post for lot A, so each counts as one gap: three records, three
    // grid rows and the number 3 in the summary.
    open(kLots + "<DIRECTORIES>"
         + dir("D", "商务", {"A"}, item("a", "0", "甲", QString()) + item("b", "0", "乙", QString())
                                      + item("c", "0", "丙", QString()))
         + "</DIRECTORIES>");
    capture();
    run(actions->actJy);
    EXPECT_EQ(shown, (QStringList{"数据校验结果", "实质性响应缺录项，共3项", "3"}));
    EXPECT_EQ(actions->jyMemTable.RecordCount(), 3);
    EXPECT_TRUE(form->checkBidData());
    EXPECT_TRUE(prompter->messages().isEmpty());

    // Emptied so that the second half can show that no window opens when nothing is missing.
    shown.clear();
    open(kLots + "<DIRECTORIES>" + dir("D", "商务", {"A"}, item("a", "0", "甲", post("A", xxnr("0", "t"))))
         + "</DIRECTORIES>");
    capture();
    run(actions->actJy);
    EXPECT_TRUE(shown.isEmpty());
    // Asserted rather than expected, because the next two lines index the first message.
    ASSERT_EQ(prompter->shown().size(), 1u);
    EXPECT_EQ(prompter->shown()[0].text, "未发现缺录，您可以生成投标文件！");
    EXPECT_EQ(prompter->shown()[0].caption, "检查结果");
}

TEST_F(CheckActions, TreeMarks)
{
    // The apostrophe in the lot id is deliberate: a lookup that pasted the id into a quoted XPath
    // literal would break on it.
    const QString lotPackages = "<XMLB>1</XMLB><PACKAGES>" + pkg("a'b", "一标段") + "</PACKAGES>";
    // Each directory isolates one reason for its mark: an answer for the lot, an answer for
    // another lot only, a kind that is not filled in, a Word file that is missing, one that
    // exists, and a half-answered pair.
    open(lotPackages + "<DIRECTORIES>"
         + dir("F", "已填", {"a'b"}, item("f", "0", "甲", post("a'b", xxnr("0", "t"))))
         + dir("U", "未填", {"a'b"}, item("u", "0", "乙", post("other", xxnr("0", "t"))))
         + dir("T", "招标PDF", {"a'b"}, item("t", "10", "丙", QString()))
         + dir("W", "Word", {"a'b"}, item("w", "6", "丁", post("a'b", xxnr("6", "resources/tb/gone.docx"))))
         + dir("K", "Word在", {"a'b"}, item("k", "6", "戊", post("a'b", xxnr("6", "resources/tb/here.docx"))))
         + dir("P", "部分", {"a'b"}, item("p1", "0", "己", post("a'b", xxnr("0", "t"))) + item("p2", "6", "庚", QString()))
         + "</DIRECTORIES>",
         {"resources/tb/here.docx"}, true);
    auto* delegate = dynamic_cast<content::TTreeMarkDelegate*>(tree()->itemDelegate());
    ASSERT_TRUE(delegate);
    struct Expect {
        const char* dir;
        bool untouched;
        int image;
        bool boldItalic;
    };
    // Image 3 goes with filled, 2 with unfilled and -1 with none. Bold italic accompanies unfilled
    // only, so W, whose answer names a file that is not there, looks just like U, which has no
    // answer for this lot.
    const Expect cases[] = {{"F", false, 3, false}, {"U", false, 2, true}, {"T", true, -1, false},
                            {"W", false, 2, true},  {"K", false, 3, false},
                            // One item answered, a required Word item not: the list and the tree say unfilled.
                            {"P", false, 2, true}};
    for (const Expect& c : cases) {
        SCOPED_TRACE(c.dir);
        QTreeWidgetItem* n = content::selectTreeNode(tree(), c.dir);
        ASSERT_TRUE(n);
        const content::checks::TreeMark mark = content::nodeMark(n, work.path());
        EXPECT_EQ(mark.untouched, c.untouched);
        EXPECT_EQ(mark.imageIndex, c.image);
        // Asks the delegate for the finished style, so the check covers what would be painted and
        // not just the computed mark.
        const QStyleOptionViewItem option = delegate->styleFor(tree()->indexFromItem(n));
        EXPECT_EQ(option.font.bold() && option.font.italic(), c.boldItalic);
        // The icon must be absent exactly where the node is untouched; in this table that is T
        // alone.
        EXPECT_EQ(option.icon.isNull(), c.untouched);
    }
    // The group gets no icon; the selected item is drawn red.
    QTreeWidgetItem* group = tree()->topLevelItem(0);
    EXPECT_EQ(content::nodeMark(group, work.path()).imageIndex, -1);
    // T is untouched and so has no style of its own, which leaves the red to come from the
    // selection alone.
    tree()->setCurrentItem(content::selectTreeNode(tree(), "T"));
    const QStyleOptionViewItem selected = delegate->styleFor(tree()->indexFromItem(tree()->currentItem()));
    EXPECT_EQ(selected.palette.color(QPalette::HighlightedText), QColor(Qt::red));
}

TEST(SaveBmp, WritesWhatTheWidgetShows)
{
    SUITE_REQUIRE_TOOL("file");
    QLabel box("图");
    // A size fixed by hand, so the dimensions that the file tool reports can be compared as 40 x
    // 30.
    box.resize(40, 30);
    suite::test::ScratchDir dir;
    ASSERT_TRUE(content::saveBmp(&box, dir.file("a.bmp")));
    const auto r = suite::test::runTool("file", {"-b", dir.file("a.bmp")});
    EXPECT_TRUE(r.out.startsWith("PC bitmap")) << r.out.constData();
    EXPECT_TRUE(r.out.contains("40 x 30")) << r.out.constData();
    // The parent folder does not exist: the failure has to come back as false, and the function is
    // not expected to create the folder.
    EXPECT_FALSE(content::saveBmp(&box, dir.file("no/such/folder/a.bmp")));
}

TEST(XmlSelect, NodesOfAText)
{
    using content::checks::XmlSelectNode;
    using content::checks::XmlSelectNodes;
    const QString text = "<D><POST><BBH>a'b</BBH><X>1</X></POST><POST><BBH>c</BBH><X>2</X></POST></D>";
    // The lot id is bound as an XPath variable, so its apostrophe needs no quoting inside the
    // expression.
    EXPECT_STREQ(XmlSelectNode(text, "//POST[BBH=$B]/X", {{"B", "a'b"}}).first().node().child_value(), "1");
    EXPECT_EQ(XmlSelectNodes(text, "//POST/X").nodes.size(), 2u);
    // The same expression matches two nodes above; the singular form stops at the first.
    EXPECT_EQ(XmlSelectNode(text, "//POST/X").nodes.size(), 1u);
    EXPECT_FALSE(XmlSelectNode(text, "//NONE").first());
    // The open element is never closed, so the text cannot be parsed. That is reported by an
    // exception, unlike a query without a match, which gives an empty result.
    EXPECT_THROW(XmlSelectNode("<D><open></D>", "//D"), xmlbind::XmlError);
}

// The content list over the sample tender: the edit links carry the
// completion check's mark.
TEST(CheckMarks, ContentListOfTheSample)
{
    SUITE_REQUIRE_STAGED("samples/sample.egp");
    suite::test::ScratchDir packages, root;
    const QString sample = suite::test::stagedCopy(QStringLiteral("samples/sample.egp"), packages);
    ASSERT_FALSE(sample.isEmpty());
    opensave::OpenBidState state;
    ASSERT_TRUE(contentrun::openPackage(sample, root.path(), state));
    for (const xmlbind::IXMLNode& p : content::projectPackages(state.gProject))   // the bidder takes both lots
        p->setString(xmlbind::ItemForm::TextChild, "SFXY", "1");
    QTreeWidget tv;
    tv.setObjectName("tv1");   // the node lookup reads the tree's name
    content::TDirectoryTrees().getDirectoriesTreeF(&tv, state.gProject);
    // The completion check is handed in as a callback that captures state by reference, so state
    // has to live as long as the list is used.
    content::TContentList list({state.gWorkDir,
                                [&](const QString& dirId, const QString& bid) {
                                    return content::checks::tbhwzxJY(state.gProject, state.gWorkDir, dirId, bid);
                                },
                                [](const QString&) {}});
    list.HtmlAllNode(tv.topLevelItem(0));
    const QString lot1 = "B0000000000000000000000000000001", lot2 = "B0000000000000000000000000000002";
    const auto mark = [&](const QString& dirId, const QString& lot) {
        // The id is matched up to its closing quote, so an empty lot finds only the row without
        // one and not the rows of either lot. The ids contain only letters and digits and need no
        // escaping.
        const QRegularExpression span("<span class=\"([^\"]*)\" id=\"sbjnr_" + dirId + "_" + lot + "\"");
        const QRegularExpressionMatch m = span.match(list.rows());
        // A row that is absent gives a text of its own; otherwise it could pass for a row whose
        // mark is empty.
        return m.hasMatch() ? m.captured(1) : QStringLiteral("(no row)");
    };
    const QString done = "fa fa-check-circle green";
    EXPECT_EQ(mark("D02", lot1), done) << "an attached file";
    EXPECT_EQ(mark("D02", lot2), "") << "no answer for the second lot";
    EXPECT_EQ(mark("D03", lot1), done) << "a filled table";
    EXPECT_EQ(mark("D05", lot1), done) << "not checked (LX 0)";
    EXPECT_EQ(mark("D06", ""), done) << "a filled template";
    EXPECT_EQ(mark("D07", lot1), "") << "an empty attachment list";
}

TEST_F(CheckActions, BillAndWorkbookRulesAreChecked)
{
    // Two lots' bill databases, the first with a unit price missing; a filled
    // workbook with one over-long name and a damaged one.
    const QString lots = "<XMLB>1</XMLB><PACKAGES>" + pkg("A", "一标段") + pkg("B", "二标段") + "</PACKAGES>";
    // XSSX gives the display order, so the name column comes first although it is declared second,
    // and the workbook below is laid out that way. CD is the length limit, 6 for the name.
    const QString gridRules =
        "<GRID><COLUMN><SFWK>false</SFWK><SJLX>Q</SJLX><ZDMC>报价</ZDMC><XSSX>2</XSSX><CD>8</CD><XSW>2</XSW></COLUMN>"
        "<COLUMN><SFWK>false</SFWK><SJLX>C</SJLX><ZDMC>名称</ZDMC><XSSX>1</XSSX><CD>6</CD><XSW></XSW></COLUMN></GRID>";
    // Opened before the files are made, because open() creates the resources folders they are
    // written to.
    open(lots + "<DIRECTORIES>"
         + dir("D", "报价", {"A", "B"},
               item("q", "17", "投标清单", post("A", xxnr("17", "resources/a.sdb")) + post("B", xxnr("17", "resources/b.sdb")))
                   + item("w", "8", "报价表", post("A", xxnr("8", "resources/tb/w.xlsx")) + post("B", xxnr("8", "resources/tb/bad.xlsx")),
                          gridRules))
         + "</DIRECTORIES>");
    dbfixture::ProjectFixture::create(work.file("resources/a.sdb"));
    dbfixture::ProjectFixture::create(work.file("resources/b.sdb"));
    // A zero unit price in the first database only, so that the two databases produce different
    // findings.
    sqlite::Connection(work.file("resources/a.sdb")).executeScript("UPDATE FBFXQD SET QDZHDJ = 0 WHERE ZMID = 2");
    suite::test::WorkbookBuilder book;
    // The results fit a count of two per Chinese character: the three-character name makes 6 and
    // just fits, the five-character one makes 10 and is refused. With the heading as row 1, it
    // stands in row 3.
    book.sheet("表").rows({{"名称", "报价"}, {"三个字", 10}, {"五个汉字啊", 10}});
    ASSERT_TRUE(book.write(work.file("resources/tb/w.xlsx")));
    // Starts with the ZIP signature of an xlsx but has no archive behind it, so the damage only
    // shows when the workbook is opened.
    suite::test::writeFile(work.file("resources/tb/bad.xlsx"), "PK\x03\x04 damaged");
    actions->showModal = [](QWidget*) {};
    run(actions->actJy);
    QStringList got;
    for (const auto& r : actions->jyMemTable.rows())
        if (r.dirname == "投标清单" || r.dirname == "报价表")
            got << r.dirname + "|" + r.pkgname + "|" + r.nr + "|" + r.SM;
    // Each lot's walk checks every post, each against its own file: the
    // first database fails both runs, the second (as made) the arithmetic one.
    QStringList expected;
    // Five rows for each of the two lots, ten in all. The lot name in a row is that of the walk,
    // not of the post, which is why the findings for a.sdb and w.xlsx appear under the second lot
    // as well.
    for (const QString lot : {"一标段", "二标段"})
        expected << "投标清单|" + lot + "|规范性检查有误不能导出！|" << "投标清单|" + lot + "|算数性检查有误不能导出！|"
                 << "投标清单|" + lot + "|算数性检查有误不能导出！|"
                 << "报价表|" + lot + "|第3行\"名称\"列内容输入有误|请输入长度不大于6位的内容！"
                 << "报价表|" + lot + "|检查数据异常！|";
    EXPECT_EQ(got, expected) << got.join("\n").toStdString();
}

// Rule 8 through the check action, against sqlite3 on the bill databases:
// each lot's database checked on a connection of its own (the open bill
// frame's stays on its file), findings as the runs left them in JYJG, the
// opening list's fees compared with the later lot's totals (0 for an empty
// ZYXX), a run that cannot run reported as "检查数据异常！".
TEST_F(CheckActions, PricedBillRuleChecksEachLotOnItsOwnConnection)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    // Reads the databases with a separate program, so the expected values do not come through the
    // code under test. The lambda returns a value, which rules out a fatal ASSERT inside it.
    const auto sql = [](const QString& file, const QString& statement) {
        const auto r = suite::test::runTool("sqlite3", {file, statement});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QString::fromUtf8(r.out).trimmed();
    };
    // A sum over no rows is NULL in SQL; ifnull turns it into 0, so an emptied ZYXX yields 0|0|0.
    const QString totalsSql = "select ifnull(sum(aqwmfhj),0), ifnull(sum(QDSJ),0), ifnull(sum(QDGF),0) from zyxx";
    struct Case {
        const char* name;
        const char* changeB;     // run on the second lot's database after it is made
        bool feesFromB;          // the opening list carries b's totals (else a's)
        bool mismatch;           // the three "不一致" rows expected
        bool bFails;
    };
    const Case cases[] = {
        {"the later lot's totals are used", "", true, false, false},
        {"the earlier lot's totals are not", "", false, true, false},
        {"an empty ZYXX sums to 0", "DELETE FROM ZYXX", true, false, false},
        {"a run that fails", "DROP VIEW FBFXQD", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window of the round before is closed before its folder is deleted beneath it.
        form.reset();
        QDir(work.path()).removeRecursively();
        // Unlike in the workbook test, the databases are needed before open(), because their
        // totals go into the document; hence the folder is made here.
        QDir().mkpath(work.path() + "/resources");
        const QString a = work.file("resources/a.sdb"), b = work.file("resources/b.sdb");
        dbfixture::ProjectFixture::create(a);
        dbfixture::ProjectFixture::create(b);
        // Both databases start out alike, so the totals of a are shifted to make a comparison with
        // the wrong lot visible. The inner ifnull matters because NULL + 1000 would stay NULL.
        sqlite::Connection(a).executeScript("UPDATE ZYXX SET aqwmfhj = ifnull(aqwmfhj,0) + 1000, QDSJ = ifnull(QDSJ,0) + 1000, "
                                            "QDGF = ifnull(QDGF,0) + 1000");
        if (*c.changeB)
            sqlite::Connection(b).executeScript(c.changeB);
        // Read after the change to b, so the fees match the state the check will find. The sqlite3
        // shell separates columns with a bar by default, which gives the three parts.
        const QStringList fees = sql(c.feesFromB ? b : a, totalsSql).split('|');
        ASSERT_EQ(fees.size(), 3);
        const QString lots = "<XMLB>1</XMLB><PACKAGES>" + pkg("A", "一标段") + pkg("B", "二标段") + "</PACKAGES>";
        // F2, F3 and F4 carry the safety, tax and statutory fees in the column order of totalsSql;
        // F1 is a fixed total that the fee comparison does not concern.
        open(lots + "<DIRECTORIES>"
             + dir("K", "开标", {},
                   item("k", "2", "开标一览表",
                        post("", grid("2", {{"F1=100", "F2=" + fees[0], "F3=" + fees[1], "F4=" + fees[2]}})),
                        layout(2, R"("总价" "安全费" "税金" "规费")")
                            + columns({"F1|总价|投标总价|false|Q", "F2|安全费|安全文明施工费|false|93",
                                       "F3|税金|税金额|false|94", "F4|规费|规费额|false|95"})))
             + dir("D", "报价", {"A", "B"},
                   item("q", "17", "投标清单", post("A", xxnr("17", "resources/a.sdb")) + post("B", xxnr("17", "resources/b.sdb"))))
             + "</DIRECTORIES>");
        // The bill frame of the first lot open on its database.
        boq::TDM frame;
        frame.connectSDB(a);
        actions->showModal = [](QWidget*) {};
        run(actions->actJy);
        EXPECT_TRUE(frame.conSDB.isOpen());
        EXPECT_EQ(frame.conSDB.path(), a);
        // Goes beyond the path: the frame's connection must still answer queries after the check,
        // and give the count that sqlite3 reads from the file.
        EXPECT_EQ(frame.conSDB.scalar("select count(*) from ZYXX").toLongLong(), sql(a, "select count(*) from ZYXX").toLongLong());

        QStringList bill, amounts;
        for (const auto& r : actions->jyMemTable.rows()) {
            // Only the rows of the second lot's walk are collected, because the expected count
            // below is for a single walk.
            if (r.dirname == "投标清单" && r.pkgname == "二标段")
                bill << r.nr;
            if (r.nr.endsWith("不一致！"))
                amounts << r.SM;
        }
        // Three fees are compared, so the totals of a, each at least 1000 off, give three mismatch
        // rows, while those of b give none.
        EXPECT_EQ(amounts.size(), c.mismatch ? 3 : 0) << amounts.join(',').toStdString();
        if (c.bFails) {
            EXPECT_TRUE(bill.contains("检查数据异常！")) << bill.join(',').toStdString();
            // A run that broke off leaves no findings to count, so the JYJG comparison is skipped
            // for this case.
            continue;
        }
        // The second lot's walk checks both databases: one arithmetic row
        // for each whose JYJG (the last run's findings, read with sqlite3)
        // has rows.
        const int expected = int(sql(a, "select count(*) from JYJG").toInt() > 0) + int(sql(b, "select count(*) from JYJG").toInt() > 0);
        // If both files hold findings the sum is 1 + 1 = 2; a file without any adds nothing.
        EXPECT_EQ(bill.count("算数性检查有误不能导出！"), expected) << bill.join(',').toStdString();
        EXPECT_FALSE(bill.contains("检查数据异常！"));
    }
}
