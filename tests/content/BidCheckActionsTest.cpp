// The workbench's check and navigation actions and its tree marks,
// offscreen.

#include "CheckFixtures.h"
#include "ContentFixtures.h"
#include "RunSupport.h"
#include "content/BidCheckActions.h"
#include "content/ContentList.h"
#include "content/formTbnr.h"
#include "platform/Prompter.h"
#include "bid/OpenBidState.h"
#include "bid/forms/frmJyjg.h"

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

class RecordingHost : public TContentWorkbenchHost {
public:
    QStringList calls;
    void generateBid() override { calls << "actPdf"; }
    void showHome() override { calls << "actHome"; }
};

class CheckActions : public contenttest::PromptedTest {
protected:
    void TearDown() override
    {
        form.reset();
        PromptedTest::TearDown();
    }

    void open(const QString& body, const QStringList& files = {}, bool lotTree = false)
    {
        QDir(work.path()).mkpath("resources/tb");
        for (const QString& f : files)
            suite::test::writeFile(work.file(f), "x");
        bid.gProject = contenttest::loadProject(work, body);
        bid.gWorkDir = work.path();
        bid.gSinglePackage = lotTree;
        form = std::make_unique<TfrmContent>();
        auto e = std::make_unique<SavingEditor>(form.get());
        editor = e.get();
        form->setEditor(std::move(e));
        form->attach(&bid, suite::test::stageDir() + "/res/html/", nullptr, &host);
        actions = content::InstallBidCheckActions(*form);
        form->resize(900, 600);
        form->show();
        if (lotTree) {
            form->tv1()->hide();
            form->tv2()->show();
        }
        form->buildTrees();
        QTest::qWait(20);
    }

    QTreeWidget* tree() const { return bid.gSinglePackage ? form->tv2() : form->tv1(); }
    QString current() const
    {
        QTreeWidgetItem* n = tree()->currentItem();
        return n ? n->text(0) : QStringLiteral("(none)");
    }
    void run(QAction* action)
    {
        action->trigger();
        QTest::qWait(20);
    }

    suite::test::ScratchDir work;
    opensave::OpenBidState bid;
    RecordingHost host;
    std::unique_ptr<TfrmContent> form;
    content::TBidCheckActions* actions = nullptr;
    SavingEditor* editor = nullptr;
};

const QString kLots = "<XMLB>1</XMLB><PACKAGES>" + pkg("A", "一标段") + "</PACKAGES>";

QString leaf(const QString& id, const QString& fbh, const QString& name)
{
    return contenttest::directory(id, fbh, name, "0", {}, item("c" + id, "0", "内容", post("", xxnr("0", "t"))));
}

} // namespace

TEST_F(CheckActions, NextAndPreviousWalkTheLeaves)
{
    open(kLots + "<DIRECTORIES>" + contenttest::directory("G", "", "组", "0") + leaf("L1", "G", "一") + leaf("L2", "G", "二")
         + leaf("L3", "", "三") + "</DIRECTORIES>");
    ASSERT_EQ(contenttest::dump(*form->tv1()), "所有内容 [+]\n  组 [+]\n    一\n    二\n  三\n");

    tree()->setCurrentItem(nullptr);
    run(actions->actSyb);
    EXPECT_EQ(current(), "所有内容") << "previous without a selection takes the first node";
    tree()->setCurrentItem(nullptr);
    run(actions->actXyb);
    EXPECT_EQ(current(), "一") << "next without a selection takes the first leaf";
    run(actions->actSyb);
    EXPECT_EQ(current(), "一") << "nothing before the first leaf";
    EXPECT_EQ(actions->actXyb->text(), "下一步");

    // Saves run only when the page changed.
    form->ContentChanged = true;
    run(actions->actXyb);
    EXPECT_EQ(current(), "二");
    EXPECT_EQ(editor->calls, QStringList{"L1/"});
    editor->calls.clear();
    run(actions->actXyb);
    EXPECT_EQ(current(), "三");
    EXPECT_TRUE(editor->calls.isEmpty());
    EXPECT_EQ(actions->actXyb->text(), "生成标书");
    EXPECT_EQ(actions->btnXyb->text(), "生成标书");

    // At the end: asked; No does nothing, Yes starts the generation.
    prompter->queueAnswer(platform::Prompter::Answer::No);
    run(actions->actXyb);
    EXPECT_EQ(prompter->messages(), QStringList{"您确定要生成投标文件吗？"});
    EXPECT_EQ(current(), "三");
    EXPECT_TRUE(host.calls.isEmpty());
    run(actions->actXyb);
    EXPECT_EQ(host.calls, QStringList{"actPdf"});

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
    const auto capture = [&] {
        actions->showModal = [&](QWidget* w) {
            auto* window = qobject_cast<TfrmJyjg*>(w);
            ASSERT_TRUE(window);
            shown << window->windowTitle() << window->lbl_MSG->text() << QString::number(window->grid->rowCount());
        };
    };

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

    shown.clear();
    open(kLots + "<DIRECTORIES>" + dir("D", "商务", {"A"}, item("a", "0", "甲", post("A", xxnr("0", "t"))))
         + "</DIRECTORIES>");
    capture();
    run(actions->actJy);
    EXPECT_TRUE(shown.isEmpty());
    ASSERT_EQ(prompter->shown().size(), 1u);
    EXPECT_EQ(prompter->shown()[0].text, "未发现缺录，您可以生成投标文件！");
    EXPECT_EQ(prompter->shown()[0].caption, "检查结果");
}

TEST_F(CheckActions, TreeMarks)
{
    const QString lotPackages = "<XMLB>1</XMLB><PACKAGES>" + pkg("a'b", "一标段") + "</PACKAGES>";
    open(lotPackages + "<DIRECTORIES>"
         + dir("F", "已填", {"a'b"}, item("f", "0", "甲", post("a'b", xxnr("0", "t"))))
         + dir("U", "未填", {"a'b"}, item("u", "0", "乙", post("other", xxnr("0", "t"))))
         + dir("T", "招标PDF", {"a'b"}, item("t", "10", "丙", QString()))
         + dir("W", "Word", {"a'b"}, item("w", "6", "丁", post("a'b", xxnr("6", "resources/tb/gone.docx"))))
         + dir("K", "Word在", {"a'b"}, item("k", "6", "戊", post("a'b", xxnr("6", "resources/tb/here.docx"))))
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
    const Expect cases[] = {{"F", false, 3, false}, {"U", false, 2, true}, {"T", true, -1, false},
                            {"W", false, 2, true},  {"K", false, 3, false}};
    for (const Expect& c : cases) {
        SCOPED_TRACE(c.dir);
        QTreeWidgetItem* n = content::selectTreeNode(tree(), c.dir);
        ASSERT_TRUE(n);
        const content::checks::TreeMark mark = content::nodeMark(n, work.path());
        EXPECT_EQ(mark.untouched, c.untouched);
        EXPECT_EQ(mark.imageIndex, c.image);
        const QStyleOptionViewItem option = delegate->styleFor(tree()->indexFromItem(n));
        EXPECT_EQ(option.font.bold() && option.font.italic(), c.boldItalic);
        EXPECT_EQ(option.icon.isNull(), c.untouched);
    }
    // The group gets no icon; the selected item is drawn red.
    QTreeWidgetItem* group = tree()->topLevelItem(0);
    EXPECT_EQ(content::nodeMark(group, work.path()).imageIndex, -1);
    tree()->setCurrentItem(content::selectTreeNode(tree(), "T"));
    const QStyleOptionViewItem selected = delegate->styleFor(tree()->indexFromItem(tree()->currentItem()));
    EXPECT_EQ(selected.palette.color(QPalette::HighlightedText), QColor(Qt::red));
}

TEST(SaveBmp, WritesWhatTheWidgetShows)
{
    SUITE_REQUIRE_TOOL("file");
    QLabel box("图");
    box.resize(40, 30);
    suite::test::ScratchDir dir;
    ASSERT_TRUE(content::saveBmp(&box, dir.file("a.bmp")));
    const auto r = suite::test::runTool("file", {"-b", dir.file("a.bmp")});
    EXPECT_TRUE(r.out.startsWith("PC bitmap")) << r.out.constData();
    EXPECT_TRUE(r.out.contains("40 x 30")) << r.out.constData();
    EXPECT_FALSE(content::saveBmp(&box, dir.file("no/such/folder/a.bmp")));
}

TEST(XmlSelect, NodesOfAText)
{
    using content::checks::XmlSelectNode;
    using content::checks::XmlSelectNodes;
    const QString text = "<D><POST><BBH>a'b</BBH><X>1</X></POST><POST><BBH>c</BBH><X>2</X></POST></D>";
    EXPECT_STREQ(XmlSelectNode(text, "//POST[BBH=$B]/X", {{"B", "a'b"}}).first().node().child_value(), "1");
    EXPECT_EQ(XmlSelectNodes(text, "//POST/X").nodes.size(), 2u);
    EXPECT_EQ(XmlSelectNode(text, "//POST/X").nodes.size(), 1u);
    EXPECT_FALSE(XmlSelectNode(text, "//NONE").first());
    EXPECT_THROW(XmlSelectNode("<D><open></D>", "//D"), xmlbind::XmlError);
}

// The content list over the sample tender: the edit links carry the
// completion check's mark.
TEST(CheckMarks, ContentListOfTheSample)
{
    const QString sample = suite::test::stageDir() + "/samples/sample.egp";
    if (!QFileInfo::exists(sample))
        GTEST_SKIP() << "sample package not staged";
    suite::test::ScratchDir root;
    opensave::OpenBidState state;
    ASSERT_TRUE(contentrun::openPackage(sample, root.path(), state));
    for (const xmlbind::IXMLNode& p : content::projectPackages(state.gProject))   // the bidder takes both lots
        p->setString(xmlbind::ItemForm::TextChild, "SFXY", "1");
    QTreeWidget tv;
    tv.setObjectName("tv1");   // the node lookup reads the tree's name
    content::TDirectoryTrees().getDirectoriesTreeF(&tv, state.gProject);
    content::TContentList list({state.gWorkDir,
                                [&](const QString& dirId, const QString& bid) {
                                    return content::checks::tbhwzxJY(state.gProject, state.gWorkDir, dirId, bid);
                                },
                                [](const QString&) {}});
    list.HtmlAllNode(tv.topLevelItem(0));
    const QString lot1 = "B0000000000000000000000000000001", lot2 = "B0000000000000000000000000000002";
    const auto mark = [&](const QString& dirId, const QString& lot) {
        const QRegularExpression span("<span class=\"([^\"]*)\" id=\"sbjnr_" + dirId + "_" + lot + "\"");
        const QRegularExpressionMatch m = span.match(list.rows());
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
