// The subpackage page in a real (offscreen) web view: the page's own
// script functions send the clicks, the project document and the counters
// follow; the tender files page copies a file on a link click.
#include "LotsSupport.h"

#include "shell/PackagePage.h"
#include "bid/PackageSelect.h"
#include "model/BIDDATARules.h"
#include "shell/PageHeader.h"
#include "bid/forms/ProgramPage.h"
#include "shell/TenderPages.h"

#include "platform/Prompter.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WebViewScript.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using suite::test::js;
using suite::test::waitJs;

using lotstest::leaf;
using lotstest::projectFrom;

namespace {

// Shows the subpackage page and the tender files page in real web views and checks that clicks, in
// the page or on header buttons, reach the project document or the disk. Host callbacks tie each
// page to the test's local variables, which hold the project and record flags and recounts.
// Loading and script messages are asynchronous, so a step waits for the load signal, the script
// object or the recount before it reads a result; reading sooner would see the old state. The last
// test passes counters straight to the progress displays without a web view.
const char kProject[] =
    "<PROJECT><XMMC>项目</XMMC><PACKAGES>"
    "<PACKAGE><ID>P1</ID><BMC>一标段</BMC><BMS>土建</BMS><SFXY>1</SFXY></PACKAGE>"
    "<PACKAGE><ID>P2</ID><BMC>二标段</BMC><BMS>安装&lt;img src=x onerror=alert(1)&gt;</BMS></PACKAGE>"
    "</PACKAGES><DIRECTORIES><DIRECTORY><SYBDS><BID>P1</BID><BID>P2</BID></SYBDS><CONTENTS>"
    "<CONTENT><LX>1</LX><NRLB>0</NRLB><POSTDATA><POST><BBH>P1</BBH><XXNRS><XXNR><NRLB>0</NRLB><NRZ>答</NRZ></XXNR></XXNRS></POST></POSTDATA></CONTENT>"
    "</CONTENTS></DIRECTORY></DIRECTORIES></PROJECT>";

class PackagePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program's own templates, as staged.
        htmlDir = m_dir.file(QStringLiteral("html")) + QLatin1Char('/');
        // QFile::copy creates no folders, so css must exist before the style sheet is copied into
        // it.
        QDir().mkpath(htmlDir + QStringLiteral("css"));
        const QString src = QStringLiteral(SUITE_SOURCE_DIR_FOR_LOTS "/resources/res/html/");
        for (const char* f : {"mb_xmfb.html", "mb_zbwj.html", "mb_zbxx.html", "css/orlinde.css"})
            QFile::copy(src + QString::fromLatin1(f), htmlDir + QString::fromLatin1(f));
    }

    suite::test::ScratchDir m_dir;
    QString htmlDir;   // the program paths' HtmlDir of this test
};

} // namespace

TEST_F(PackagePageTest, ClicksOnThePageWriteTheProjectAndRecountTheProgress)
{
    ASSERT_TRUE(QFileInfo::exists(htmlDir + QStringLiteral("mb_xmfb.html")));
    // P1 starts chosen and has an answer to the one content item. P2 is not chosen, has no answer,
    // and carries escaped image markup in its text.
    auto project = projectFrom(QString::fromUtf8(kProject));
    bool selected = true, changed = false, single = false, next = false;
    PackageSelect::Progress progress;
    int recounts = 0;

    QWidget tsXmfb;
    auto* layout = new QVBoxLayout(&tsXmfb);
    auto* panel = new TProgramPage(&tsXmfb);
    panel->setHtmlDir(htmlDir);
    layout->addWidget(panel);
    // The callbacks capture by reference, so replacing project or setting single later reaches the
    // page without a new host. They are given by position and must keep the order of the host's
    // members.
    PackagePageHost host{[&] { return project; }, [&] { return single; }, [&](bool v) { selected = v; },
                         [&] { changed = true; },
                         [&] {
                             progress = PackageSelect::computeProgress(project, m_dir.path());
                             ++recounts;
                         },
                         [&] { next = true; }};
    TPackagePage page(&tsXmfb, panel, host);
    // The panel was added to the layout first; the page puts its header in front of it.
    EXPECT_EQ(layout->indexOf(page.header), 0);

    // The spy has to be connected before the page is built, or the load signal could be missed.
    QSignalSpy loaded(panel, &QWebEngineView::loadFinished);
    page.BuildPackagePage();
    ASSERT_TRUE(loaded.wait(30000));
    // A finished load does not mean that the script side is ready; clicks wait until the page's
    // script object exists.
    ASSERT_TRUE(waitJs(*panel, QStringLiteral("!!window.orlinde")));
    // Tender text is text on the page, never markup.
    EXPECT_EQ(js(*panel, QStringLiteral("document.querySelectorAll('#veljk_bdlb img').length")).toInt(), 0);
    EXPECT_TRUE(js(*panel, QStringLiteral("document.querySelector('input[bid=\"P1\"]').checked")).toBool());
    EXPECT_FALSE(js(*panel, QStringLiteral("document.getElementById('ckall').checked")).toBool());

    // Tick the second lot: both are chosen, the box of all follows.
    js(*panel, QStringLiteral("document.querySelector('input[bid=\"P2\"]').click(); true"));
    // The click travels from the page to the program asynchronously, and the recount marks its
    // arrival.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recounts == 1; }, suite::test::kPatienceMs));
    EXPECT_EQ(leaf(model::BIDDATA::lots(project)[1], "SFXY"), QStringLiteral("1"));
    EXPECT_EQ(leaf(project, "CZWCQK"), QStringLiteral("10"));
    EXPECT_TRUE(selected);
    EXPECT_TRUE(changed);
    // One content item for two chosen lots makes 2 to fill, and only P1 has its answer, so 1 is
    // done.
    EXPECT_EQ(progress.total, 2);
    EXPECT_EQ(progress.done, 1);
    EXPECT_TRUE(js(*panel, QStringLiteral("document.getElementById('ckall').checked")).toBool());

    // Clear the box of all: nothing chosen, nothing to fill.
    js(*panel, QStringLiteral("document.getElementById('ckall').click(); true"));
    // Clearing both lots with one click causes one recount, not one for each lot.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recounts == 2; }, suite::test::kPatienceMs));
    EXPECT_FALSE(selected);
    EXPECT_FALSE(model::BIDDATA::anyLotChosen(project));
    // With no lot chosen the total is 100 and not 0, which gives a plain 0% and a usable bar
    // range.
    EXPECT_EQ(progress.total, 100);
    EXPECT_EQ(progress.label, QStringLiteral("文件编制进度：0%"));
    EXPECT_FALSE(js(*panel, QStringLiteral("document.querySelector('input[bid=\"P1\"]').checked")).toBool());

    // Select all through the header button: the page's boxes follow, the
    // counters wait for the next recount.
    page.xmfb_AllSelect->click();
    // The button changes the program's side before click() returns, while the boxes in the page
    // follow later and have to be waited for.
    EXPECT_TRUE(selected);
    EXPECT_TRUE(waitJs(*panel, QStringLiteral("document.querySelector('input[bid=\"P2\"]').checked")));
    EXPECT_TRUE(model::BIDDATA::anyLotChosen(project));
    EXPECT_EQ(recounts, 2);
    page.xmfb_AllCancelled->click();
    EXPECT_FALSE(selected);
    EXPECT_TRUE(waitJs(*panel, QStringLiteral("!document.querySelector('input[bid=\"P1\"]').checked")));

    page.xmfb_xyb->click();
    EXPECT_TRUE(next);

    // One lot only: shown ticked and locked, no buttons, clicks change nothing.
    single = true;
    // The host callback reads this variable, so the next build shows the new project.
    project = projectFrom(QStringLiteral("<PROJECT><PACKAGES><PACKAGE><ID>S</ID><BMC>唯一</BMC><SFXY>1</SFXY>"
                                         "</PACKAGE></PACKAGES></PROJECT>"));
    loaded.clear();
    page.BuildPackagePage();
    ASSERT_TRUE(loaded.wait(30000));
    // The window is never shown, so isVisible() would be false in either case; isHidden() tells
    // whether the button itself was hidden.
    EXPECT_TRUE(page.xmfb_AllSelect->isHidden());
    EXPECT_TRUE(page.xmfb_xyb->isHidden());
    EXPECT_TRUE(js(*panel, QStringLiteral("document.querySelector('input[bid=\"S\"]').disabled")).toBool());
    // A disabled box sends no click, so the handler is called directly with such a message to show
    // that it refuses the change too.
    page.xmfb_HtPanelElementClick({{"name", "ckone"}, {"bid", "S"}, {"checked", "false"}});
    EXPECT_EQ(leaf(model::BIDDATA::lots(project)[0], "SFXY"), QStringLiteral("1"));
    EXPECT_EQ(recounts, 2);
}

TEST_F(PackagePageTest, TenderFilesLinkCopiesTheFile)
{
    // Prompter takes ownership; the raw pointer serves to queue the answer and is valid until the
    // instance is replaced at the end.
    auto* prompter = new platform::ScriptedPrompter;
    platform::Prompter::setInstance(std::unique_ptr<platform::Prompter>(prompter));
    const QString work = m_dir.file(QStringLiteral("work"));
    QDir().mkpath(work + QStringLiteral("/resources/tb"));
    suite::test::writeFile(work + QStringLiteral("/resources/tb/zb.pdf"), "tender");
    auto project = projectFrom(QStringLiteral("<PROJECT><XMMC>项目A</XMMC></PROJECT>"));
    // WJM is relative to the work folder that the host returns, so it leads to the file written
    // above.
    auto files = projectFrom(QStringLiteral("<ANNEX><FILE WJM=\"resources/tb/zb.pdf\" NRMC=\"正文\" WJLB=\"0\"/></ANNEX>"));

    QWidget info, tab;
    new QVBoxLayout(&info);
    new QVBoxLayout(&tab);
    auto* infoPanel = new TProgramPage(&info);
    auto* filesPanel = new TProgramPage(&tab);
    infoPanel->setHtmlDir(htmlDir);
    filesPanel->setHtmlDir(htmlDir);
    info.layout()->addWidget(infoPanel);
    tab.layout()->addWidget(filesPanel);
    TenderPagesHost host;
    host.project = [&] { return project; };
    host.fileList = [&] { return files; };
    host.workDir = [&] { return work; };
    host.tenderOpen = [] { return true; };
    TTenderPages pages(&info, infoPanel, &tab, filesPanel, host);

    pages.BuildTenderInfoPage();
    // The title and the generated HTML are read from the program's side, so this page needs no
    // wait for loading.
    EXPECT_EQ(pages.zbxx_pnl_2->title()->text(), QStringLiteral("项目A"));
    EXPECT_TRUE(pages.infoHtml().contains(QStringLiteral("招标/采购项目编号：")));

    QSignalSpy loaded(filesPanel, &QWebEngineView::loadFinished);
    pages.BuildTenderFilesPage();
    ASSERT_TRUE(loaded.wait(30000));
    ASSERT_TRUE(waitJs(*filesPanel, QStringLiteral("!!window.orlinde")));
    const QString target = m_dir.file(QStringLiteral("copy.pdf"));
    // The target must be queued before the click, because the handler asks for a path and the
    // scripted prompter answers from its queue.
    prompter->queuePath(target);
    js(*filesPanel, QStringLiteral("document.querySelector('a[wjm]').click(); true"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(target); }, suite::test::kPatienceMs));
    EXPECT_EQ(suite::test::readFile(target), "tender");
    platform::Prompter::setInstance(nullptr);
}

TEST(PackageProgress, DisplaysShowTheCounters)
{
    QProgressBar status, top, content;
    QLabel label;
    ContentCounters counters;
    // More done than there is to do: the label gives 6 * 100 / 4 = 150%, while the bars stop at
    // their maximum of 4. The total comes first in the braces, but progressLabel takes the done
    // count first.
    ShowProgress({4, 6, PackageSelect::progressLabel(6, 4)}, counters, &status, &top, &label, &content);
    EXPECT_EQ(counters.ContentTotal, 4);
    EXPECT_EQ(counters.ContentDone, 6);
    EXPECT_EQ(label.text(), QStringLiteral("文件编制进度：150%"));
    for (QProgressBar* bar : {&status, &top, &content}) {
        EXPECT_EQ(bar->maximum(), 4);
        EXPECT_EQ(bar->value(), 4);
    }
    // Displays may be absent: null bars are skipped and the others are still updated, here from 4
    // back to 0.
    ShowProgress({100, 0, PackageSelect::progressLabel(0, 100)}, counters, &status, nullptr, &label, nullptr);
    EXPECT_EQ(status.value(), 0);
    EXPECT_EQ(label.text(), QStringLiteral("文件编制进度：0%"));
}
