// The workbench form: page selection, navigation, leaving a node, the real
// content-list page offscreen, the proof page and the header bars.

#include "ContentFixtures.h"
#include "content/LazyProgramPage.h"
#include "content/HeaderBar.h"
#include "content/ItemFilePages.h"
#include "content/formTbnr.h"
#include "platform/Prompter.h"
#include "bid/OpenBidState.h"
#include "bid/forms/ProgramPage.h"
#include "tests/support/WebViewScript.h"

#include <QPdfDocument>
#include <QLayout>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace contenttest;

namespace {

// An editor whose file operations answer as told and whose save may fail.
class RecordingEditor : public TContentEditorStandIn {
public:
    using TContentEditorStandIn::TContentEditorStandIn;
    // Zero counts as success for both file operations, so by default the download succeeds and the
    // import, which answers 1, fails.
    int downloadResult = 0;
    int importResult = 1;
    bool saveThrows = false;
    // Calls in the order they came, each as directory, slash, lot. Without a lot nothing follows
    // the slash, as in "save B/".
    QStringList calls;
    // The call is recorded before the exception, so a test can tell a save that failed from one
    // that was never tried.
    bool SaveWordExecuteEx(const QString& AMLID, const QString& ABId) override
    {
        calls << "save " + AMLID + "/" + ABId;
        if (saveThrows)
            throw std::runtime_error("save failed");
        return TContentEditorStandIn::SaveWordExecuteEx(AMLID, ABId);
    }
    int advGridButtonClickXZ(const QString& mlid, const QString& bid) override
    {
        calls << "XZ " + mlid + "/" + bid;
        return downloadResult;
    }
    int advGridButtonClickSC(const QString& mlid, const QString& bid) override
    {
        calls << "SC " + mlid + "/" + bid;
        return importResult;
    }
};

// Holds the form and the state it works on. Most tests start with open(); those that check what
// exists before the trees are built make the form themselves, and for them editor stays null.
class WorkbenchForm : public contenttest::PromptedTest {
protected:
    void TearDown() override
    {
        form.reset();
        PromptedTest::TearDown();
    }

    // The form over a project, shown, with the full tree built.
    void open(const QString& body)
    {
        // The project is loaded before the form is attached. The editor's raw pointer is taken
        // before ownership moves to the form, and the editor is in place before the trees are
        // built, so no call can go past it.
        bid.gProject = loadProject(work, body);
        bid.gWorkDir = work.path();
        form = std::make_unique<TfrmContent>();
        auto e = std::make_unique<RecordingEditor>(form.get());
        editor = e.get();
        form->setEditor(std::move(e));
        form->attach(&bid, suite::test::stageDir() + "/res/html/", nullptr, nullptr);
        form->resize(900, 600);
        form->show();
        form->buildTrees();
    }

    QTreeWidgetItem* node(const QString& dirId)
    {
        return content::selectTreeNode(form->tv1(), dirId);
    }

    // Selects the node and lets queued page selections run.
    void select(QTreeWidgetItem* n)
    {
        // Changing the current item also leaves the old node, which may save it. The new page is
        // only posted, so without running the queue page() could still name the old one.
        form->tv1()->setCurrentItem(n);
        suite::test::deliverQueued();
    }

    QString page() const { return form->pcContent()->currentWidget()->objectName(); }

    suite::test::ScratchDir work;
    // The form keeps a pointer to this, so it is declared first and destroyed last.
    opensave::OpenBidState bid;
    std::unique_ptr<TfrmContent> form;
    // Owned by the form and valid only as long as the form is.
    RecordingEditor* editor = nullptr;
};

const QString kLots = "<PACKAGES>" + package("B1", "一标段", true) + package("B2", "二标段", true) + "</PACKAGES>";

} // namespace

// A page is chosen in two steps: the call returns with the old page still shown, and the queue
// then makes the switch. An index that names no page must leave the current one as it is.
TEST_F(WorkbenchForm, PageSelectionIsQueuedAndIgnoresIndexesOutside)
{
    open(kLots + "<DIRECTORIES/>");
    QStackedWidget* pages = form->pcContent();
    const int count = pages->count();
    // The borders are the last page, which is selected, and the count itself, which is one too
    // far. 0xFFFFFFFF becomes -1 when it is passed on as an int.
    const struct {
        quint32 index;
        bool selects;
    } cases[] = {{1, true}, {quint32(count - 1), true}, {quint32(count), false}, {0xFFFFFFFFu, false}};
    for (const auto& c : cases) {
        // Back to page 0 each time, so that a refused index can be told from a page left over from
        // the case before.
        pages->setCurrentIndex(0);
        form->postSelectContentPage(int(c.index));
        EXPECT_EQ(pages->currentIndex(), 0) << "switched before the caller returned";
        suite::test::deliverQueued();
        EXPECT_EQ(pages->currentIndex(), c.selects ? int(c.index) : 0) << c.index;
    }
}

// The page follows from the kinds of all items in a directory, not from the first alone: a single
// item of kind 6 opens the Word page, but the same item followed by another opens the list.
TEST_F(WorkbenchForm, EachLeafKindOpensItsPage)
{
    QDir(work.path()).mkpath("resources/tb");
    suite::test::writeFile(work.file("resources/tb/p.pdf"), "%PDF-1.4\n");
    // Posted with an empty lot, matching a directory that belongs to none. This converted file
    // sends P2 to the proof page, although its item has kind 2.
    const QString converted = "<POSTDATA><POST><BBH></BBH><ZZHWJ>resources/tb/p.pdf</ZZHWJ></POST></POSTDATA>";
    open(kLots + "<DIRECTORIES>" + directory("W1", "", "一个Word", "0", {}, contentXml("a", "6"))
         + directory("W2", "", "Word在前", "0", {}, contentXml("a", "6") + contentXml("b", "2"))
         + directory("K0", "", "零", "0", {}, contentXml("a", "0")) + directory("K3", "", "三", "0", {}, contentXml("a", "3"))
         + directory("K20", "", "附件", "0", {}, contentXml("a", "20"))
         + directory("K23", "", "二三", "0", {}, contentXml("a", "23"))
         + directory("K19", "", "信用", "0", {}, contentXml("a", "19"))
         + directory("K19T", "", "信用在前", "0", {}, contentXml("a", "19", "<SXH>1</SXH>") + contentXml("b", "0", "<SXH>2</SXH><LX>1</LX>"))
         + directory("P2", "", "已转换", "0", {}, contentXml("a", "2", converted)) + "</DIRECTORIES>");
    // The same holds for kind 19: alone it opens the list, but before a second item with LX 1 it
    // opens the form.
    const struct {
        const char* dir;
        const char* page;
    } cases[] = {{"W1", "tp_nrlb6"}, {"W2", "tp_ListHtml"}, {"K0", "tp_form"},   {"K3", "tp_form"},
                 {"K20", "tp_HtPanel"}, {"K23", "tp_form"}, {"K19", "tp_ListHtml"}, {"K19T", "tp_form"},
                 {"P2", "tp_nrlb2"}};
    for (const auto& c : cases) {
        select(node(c.dir));
        EXPECT_EQ(page(), c.page) << c.dir;
        EXPECT_EQ(form->gCurDirectoryId, c.dir);
        EXPECT_TRUE(prompter->messages().isEmpty()) << prompter->messages().join("|").toStdString();
    }
    // The file has a PDF header line and nothing else, so the document fails to load. The loop
    // above has already shown that this raises no message.
    EXPECT_EQ(form->proofDocument()->status(), QPdfDocument::Status::Error) << "a broken PDF shows nothing";

    // The edit link of the credit-library item opens its page.
    form->tpLiHt_thpnlUrlClick({{"name", "abjnr"}, {"mlid", "K19"}, {"bid", ""}});
    suite::test::deliverQueued();
    EXPECT_EQ(page(), "tp_cxk2");
    // The form must also remember the page opened by the link, not just show it.
    EXPECT_EQ(form->FstPageIndex, form->pageIndex(form->tp_cxk2));

    // A node with children lists the whole tree from its first node.
    select(form->tv1()->topLevelItem(0));
    EXPECT_EQ(page(), "tp_ListHtml");
    // With a parent node selected there is no current directory, so a later action can't fall on
    // the last leaf shown.
    EXPECT_TRUE(form->gCurDirectoryId.isEmpty());
    EXPECT_EQ(form->listHtml().count("<tr>"), 10) << "9 directories and the template's header row";
}

// What happens on leaving depends on the page shown at that moment and, for edit pages, on
// ContentChanged. The test therefore sets the page and the flag by hand before each change of
// node.
TEST_F(WorkbenchForm, LeavingANode)
{
    open(kLots + "<DIRECTORIES>" + directory("A", "", "甲", "0", {}, contentXml("a", "0"))
         + directory("B", "", "乙", "0", {}, contentXml("b", "0")) + "</DIRECTORIES>");
    select(node("A"));

    // The proof page never saves, even with changes.
    form->pcContent()->setCurrentWidget(form->tp_nrlb2);
    form->ContentChanged = true;
    select(node("B"));
    EXPECT_TRUE(editor->calls.isEmpty());
    EXPECT_EQ(form->gCurDirectoryId, "B");

    // A save that raises keeps the selection.
    form->pcContent()->setCurrentWidget(form->tp_form);
    form->ContentChanged = true;
    editor->saveThrows = true;
    select(node("A"));
    // The save was tried for the node being left, B, not for A, which was about to be entered.
    EXPECT_EQ(editor->calls, QStringList{"save B/"});
    // The tree has already moved when the save fails, so the form has to put the selection back;
    // otherwise the unsaved content would belong to a node no longer selected.
    EXPECT_EQ(form->tv1()->currentItem(), node("B"));
    EXPECT_EQ(prompter->messages(), QStringList{"修改失败，请检查录入内容！"});

    // Unchanged edit pages leave without saving; other pages always save.
    editor->calls.clear();
    editor->saveThrows = false;
    form->ContentChanged = false;
    select(node("A"));
    EXPECT_TRUE(editor->calls.isEmpty());
    // ContentChanged is still false here, so the save below comes from the page alone.
    form->pcContent()->setCurrentWidget(form->tp_cxk2);
    select(node("B"));
    EXPECT_EQ(editor->calls, QStringList{"save A/"});
}

// Clicks real buttons in the loaded page and follows both directions: the click must reach the
// editor, and the editor's result must come back as a mark in the page.
TEST_F(WorkbenchForm, ListLinksInTheRealPage)
{
    QDir(work.path()).mkpath("tb");
    suite::test::writeFile(work.file("tb/t.docx"), "docx");
    open(kLots + "<DIRECTORIES>"
         + directory("D1", "", "投标函", "0", {}, contentXml("c", "6", "<NR>tb/t.docx</NR>"))
         + directory("D2", "", "另一", "0", {}, contentXml("c", "2")) + "</DIRECTORIES>");
    select(form->tv1()->topLevelItem(0));
    TProgramPage* view = programPage(form->tpLiHt_thpnl->view());
    // The page loads on its own time. Both the script object and the first button must be there
    // before anything is clicked.
    ASSERT_TRUE(suite::test::waitJs(view, "!!window.orlinde && !!document.getElementById('axzmb_D1_')"));
    // Captions and buttons whole, the buttons in their cells.
    EXPECT_EQ(suite::test::cutCells(view), QString());

    // Download succeeds: its mark turns green. Import fails: its mark stays.
    suite::test::js(view, "document.getElementById('axzmb_D1_').click()");
    // The button and its mark share the rest of their id and differ in the first letter, a for the
    // link and s for the mark. The mark changes only after the program has answered the page,
    // hence the wait.
    ASSERT_TRUE(suite::test::waitJs(view, "document.getElementById('sxzmb_D1_').className == 'fa fa-check-circle green'"));
    suite::test::js(view, "document.getElementById('adrwj_D1_').click()");
    // A failed import changes nothing in the page that could be waited for, so the wait is on the
    // editor's record instead.
    ASSERT_TRUE(suite::test::waitUntil([&] { return editor->calls.contains("SC D1/"); }));
    // What the handler sends the page after the import runs before this script.
    suite::test::deliverQueued();
    EXPECT_EQ(suite::test::js(view, "document.getElementById('sdrwj_D1_').className").toString(), "");
    EXPECT_EQ(editor->calls, (QStringList{"XZ D1/", "SC D1/"}));
    // A click in the list also makes its directory the current one, which no node selection has
    // done here.
    EXPECT_EQ(form->gCurDirectoryId, "D1");
    // The list must accept input again once both operations are over, the failed one included.
    EXPECT_TRUE(view->isEnabled());
}

// Puts markup into the two values that reach the page in different places: the name ends up as
// cell text and the id in an attribute. Each would set the marker to a different number, so a
// failure tells which one ran.
TEST_F(WorkbenchForm, TenderMarkupShowsAsTextAndNeverRuns)
{
    // Escaped once for the XML, so the loaded project holds real angle brackets and the page
    // builder has to escape them itself.
    const QString name = "&lt;img src=x onerror=\"window.ranMarker=1\"&gt;&lt;script&gt;window.ranMarker=2&lt;/script&gt;";
    open(kLots + "<DIRECTORIES>" + directory("X\"&gt;&lt;script&gt;window.ranMarker=3&lt;/script&gt;", "", name, "0", {},
                                             contentXml("c", "2"))
         + "</DIRECTORIES>");
    select(form->tv1()->topLevelItem(0));
    TProgramPage* view = programPage(form->tpLiHt_thpnl->view());
    // The row must exist before the marker is checked, or an empty page would pass.
    ASSERT_TRUE(suite::test::waitJs(view, "document.querySelectorAll('#tbnr_tbody tr').length == 1"));
    // Had the name made an image, its error handler would have run once it failed to load.
    ASSERT_TRUE(suite::test::waitJs(view, "Array.from(document.images).every(function (i) { return i.complete; })"));
    // typeof gives the word "undefined" for a name nobody has set, so the result is an ordinary
    // string and not an empty value.
    EXPECT_EQ(suite::test::js(view, "typeof window.ranMarker").toString(), "undefined");
    // The third cell shows the name. Its text must equal the name with every character kept, so
    // dropping the markup would fail as well.
    EXPECT_EQ(suite::test::js(view, "document.querySelectorAll('#tbnr_tbody td')[2].textContent").toString(),
              "<img src=x onerror=\"window.ranMarker=1\"><script>window.ranMarker=2</script>");
    // The id begins with a quote after the X, which would end the attribute early if it were
    // written as it is. Reading it back whole matters because links are matched to directories by
    // it.
    EXPECT_EQ(suite::test::js(view, "document.querySelector('#tbnr_tbody a').getAttribute('mlid')").toString(),
              "X\"><script>window.ranMarker=3</script>");
}

// Editing again throws the converted files away, both the files on disk and the references in the
// project, and opens the form in place of the proof page. A reference is followed only if it stays
// inside the work folder.
TEST_F(WorkbenchForm, ReEditDropsConvertedFilesInsideTheWorkFolderOnly)
{
    QDir(work.path()).mkpath("resources/tb");
    for (const char* f : {"resources/tb/post.pdf", "resources/tb/item.pdf", "resources/tb/final.pdf"})
        suite::test::writeFile(work.file(f), "%PDF");
    suite::test::ScratchDir outside;
    suite::test::writeFile(outside.file("keep.pdf"), "%PDF");
    // Relative and climbing out by one level. It names the file only because both scratch folders
    // lie side by side in the same parent folder.
    const QString outsideRef = "../" + QFileInfo(outside.path()).fileName() + "/keep.pdf";
    // Converted files are named at two levels, on the POST and on the item inside it, and both
    // have to go. The second POST belongs to lot B1, so the first click, made without a lot, must
    // not touch it.
    const QString answers = "<POSTDATA><POST><BBH></BBH><ZZHWJ>resources/tb/post.pdf</ZZHWJ><XXNRS><XXNR>"
                            "<ZHWJ>resources/tb/item.pdf</ZHWJ><ZZHWJ>resources/tb/final.pdf</ZZHWJ></XXNR></XXNRS></POST>"
                            "<POST><BBH>B1</BBH><ZZHWJ>" + outsideRef + "</ZZHWJ></POST></POSTDATA>";
    open(kLots + "<DIRECTORIES>" + directory("D", "", "表", "0", {}, contentXml("c", "2", answers)) + "</DIRECTORIES>");
    select(node("D"));
    // The posted ZZHWJ puts the node on the proof page, where the button lives.
    EXPECT_EQ(page(), "tp_nrlb2");

    form->tpnrlb2_btn_cxbjClick();
    suite::test::deliverQueued();
    EXPECT_TRUE(form->gReEditMode);
    EXPECT_EQ(page(), "tp_form");
    for (const char* f : {"resources/tb/post.pdf", "resources/tb/item.pdf", "resources/tb/final.pdf"})
        EXPECT_FALSE(QFile::exists(work.file(f))) << f;
    // Files and references are checked apart: a reference left behind would still lead to the
    // proof page with its file gone.
    const QString xml = bid.gProject->xml();
    EXPECT_FALSE(xml.contains("post.pdf"));
    EXPECT_FALSE(xml.contains("final.pdf"));

    // Another subpackage's reference that leaves the work folder stays, and so does its file.
    form->gCurPackageId = "B1";
    form->tpnrlb2_btn_cxbjClick();
    suite::test::deliverQueued();
    EXPECT_TRUE(QFile::exists(outside.file("keep.pdf")));
    // The reference is kept together with the file, so the project doesn't lose track of a file
    // that was not removed.
    EXPECT_TRUE(bid.gProject->xml().contains(outsideRef));

    // Back lists the tree again.
    form->tpnrlb2_btn_fhClick();
    EXPECT_EQ(page(), "tp_ListHtml");
    EXPECT_TRUE(form->gCurDirectoryId.isEmpty());
}

// Works out positions from sizes alone, without a window. At 100 percent the outer button starts
// at 400 - 20 - 80 = 300 and the next at 300 - 20 - 60 = 220. At 150 percent the gaps grow to 30,
// which gives 290 and 200.
TEST(HeaderBar, PlacesAtTwoScales)
{
    const struct {
        int percent;
        // Only the gap at the bar's right edge stays at 20 when this is off; the gap between
        // buttons still grows. At 150 percent that gives 400 - 20 - 80 = 300 and 300 - 30 - 60 =
        // 210.
        bool scaledRightGap;   // off for the navigator's bar
        // Width and height scale, 4 x 18 to 6 x 27, while the left edge stays at 1. The top is one
        // pixel above the centred place: (40 - 18) / 2 - 1 = 10.
        QRect marker;
        QPoint title;
        // Listed from the right edge inwards, in the order in which the sizes are passed.
        QList<QPoint> buttons;
    } cases[] = {
        // bar 400 x 40, title 16 high, buttons 80 x 24 and 60 x 24
        {100, true, QRect(1, 10, 4, 18), QPoint(20, 11), {QPoint(300, 8), QPoint(220, 8)}},
        {150, true, QRect(1, 5, 6, 27), QPoint(30, 11), {QPoint(290, 8), QPoint(200, 8)}},
        {150, false, QRect(1, 5, 6, 27), QPoint(30, 11), {QPoint(300, 8), QPoint(210, 8)}},
    };
    for (const auto& c : cases) {
        const content::HeaderBarPlaces p = content::headerBarPlaces(QSize(400, 40), 16, {QSize(80, 24), QSize(60, 24)},
                                                                    c.percent, c.scaledRightGap);
        EXPECT_EQ(p.marker, c.marker) << c.percent;
        EXPECT_EQ(p.title, c.title) << c.percent;
        EXPECT_EQ(p.buttons, c.buttons) << c.percent;
    }
}

// The web views are made when a page needs one: the form shown without its
// trees starts none; the content list's page gets its view, wired to the
// program, once and for good; a form page and a Word page add none; the
// attachment page gets both of its views when shown.
TEST_F(WorkbenchForm, WebViewsAreMadeWhenAPageNeedsThem)
{
    // open() isn't used because it builds the trees at once, and the first checks need the form as
    // it is before that.
    bid.gProject = loadProject(work, kLots + "<DIRECTORIES>" + directory("K0", "", "零", "0", {}, contentXml("a", "0"))
                                         + directory("W1", "", "一个Word", "0", {}, contentXml("a", "6"))
                                         + directory("K20", "", "附件", "0", {}, contentXml("a", "20"))
                                         + "</DIRECTORIES>");
    bid.gWorkDir = work.path();
    form = std::make_unique<TfrmContent>();
    form->attach(&bid, suite::test::stageDir() + "/res/html/", nullptr, nullptr);
    form->resize(900, 600);
    form->show();
    suite::test::deliverQueued();
    // Looks for any web view below the form, so one made under another name would be found too.
    // The queue has run by then, so a view made late by a posted event is also caught.
    EXPECT_TRUE(form->findChildren<QWebEngineView*>().isEmpty());
    EXPECT_FALSE(form->tpLiHt_thpnl->isMade());

    form->buildTrees();
    suite::test::deliverQueued();
    // Building the trees selects a node with children, which leads to the list page without any
    // click.
    ASSERT_EQ(page(), "tp_ListHtml");
    ASSERT_TRUE(form->tpLiHt_thpnl->isMade());
    TProgramPage* view = programPage(form->tpLiHt_thpnl->view());
    EXPECT_EQ(view->objectName(), "tpLiHt_thpnl");
    EXPECT_EQ(view->htmlDir(), suite::test::stageDir() + "/res/html/");
    EXPECT_TRUE(view->isVisible());
    ASSERT_TRUE(suite::test::waitJs(view, "!!window.orlinde && document.querySelectorAll('#tbnr_tbody tr').length >= 1"));

    for (const char* dir : {"K0", "W1"}) {
        select(node(dir));
        // The one view is the list's, which stays alive while other pages are shown.
        EXPECT_EQ(form->findChildren<QWebEngineView*>().size(), 1) << dir;
    }
    EXPECT_FALSE(form->itemFiles->tphtp_HtPanel_l->isMade());
    EXPECT_FALSE(form->itemFiles->tphtp_HtPanel_r->isMade());
    select(node("K20"));
    ASSERT_EQ(page(), "tp_HtPanel");
    EXPECT_TRUE(form->itemFiles->tphtp_HtPanel_l->isMade());
    EXPECT_TRUE(form->itemFiles->tphtp_HtPanel_r->isMade());
    EXPECT_TRUE(form->findChild<QWebEngineView*>("tphtp_HtPanel_r"));
    // The same pointer as before, so changing pages neither replaced the view nor loaded its page
    // again in a new one.
    EXPECT_EQ(form->tpLiHt_thpnl->view(), view);
    EXPECT_EQ(form->findChildren<TProgramPage*>("tpLiHt_thpnl").size(), 1);
}

// The bid-data frame is made when its page first shows (or a caller asks
// for it): other pages never make it. Made later, it heads its page above
// the database's name and works on the bill pages' data module and the
// program's interface-file template, as one made with the form did.
TEST_F(WorkbenchForm, BidDataFrameIsMadeWhenItsPageFirstShows)
{
    // Gives the form a template path that can be recognised later in the frame. The path is only
    // compared here.
    struct Host : TContentWorkbenchHost {
        QString ydbTemplateFile() const override { return QStringLiteral("/opt/prog/db/mbydb.YDB"); }
    } host;
    bid.gProject = loadProject(work, kLots + "<DIRECTORIES>" + directory("K0", "", "零", "0", {}, contentXml("a", "0"))
                                         + directory("W1", "", "一个Word", "0", {}, contentXml("a", "6"))
                                         + "</DIRECTORIES>");
    bid.gWorkDir = work.path();
    form = std::make_unique<TfrmContent>();
    form->attach(&bid, suite::test::stageDir() + "/res/html/", nullptr, &host);
    form->resize(900, 600);
    form->show();
    form->buildTrees();
    for (const char* dir : {"K0", "W1"})
        select(node(dir));
    // Asks whether the frame exists without making it. FrameTBWJXX() would create it, so it can't
    // be used for this check.
    EXPECT_FALSE(form->hasFrameTBWJXX());
    EXPECT_FALSE(form->tp_sdb->findChild<TFrameTBWJ*>());

    // Switching the page directly, without a node, shows that the page's first appearance is what
    // makes the frame.
    form->pcContent()->setCurrentWidget(form->tp_sdb);
    ASSERT_TRUE(form->hasFrameTBWJXX());
    TFrameTBWJ* frame = form->FrameTBWJXX();
    EXPECT_EQ(frame->parentWidget(), form->tp_sdb);
    // Inserted at the top of a layout that already holds the database name, since adding it at the
    // end would put it below.
    EXPECT_EQ(form->tp_sdb->layout()->indexOf(frame), 0);
    EXPECT_EQ(form->tp_sdb->layout()->itemAt(1)->widget()->objectName(), "tp_sdb_file");
    // These are handed over when the frame is made; without them it would show but have no data
    // module and no database file to ask for.
    EXPECT_TRUE(frame->dm);
    EXPECT_TRUE(frame->bidBillDbFile);
    EXPECT_EQ(frame->gYdbTemplateFile, QStringLiteral("/opt/prog/db/mbydb.YDB"));
    EXPECT_EQ(form->tp_sdb->findChildren<TFrameTBWJ*>().size(), 1);
    // Leaves the page and returns, because a frame made anew on each visit would lose what it was
    // showing.
    form->pcContent()->setCurrentWidget(form->tp_form);
    form->pcContent()->setCurrentWidget(form->tp_sdb);
    EXPECT_EQ(form->FrameTBWJXX(), frame);
}
