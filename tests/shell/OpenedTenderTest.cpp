// The main window with the real open and save roads and the pages: the
// staged sample package opened through the command line (start timer), a
// lot ticked on the lot page, the bid saved into the package and the work
// folder removed at close.
#include "ShellTestSupport.h"
#include "tests/support/WebViewScript.h"

#include "shell/PackagePage.h"
#include "bid/PackageSelect.h"
#include "bid/forms/ProgramPage.h"
#include "shell/TenderPages.h"
#include "shell/formMain.h"
#include "common/forms/frmWait.h"

#include "model/NodeWalk.h"
#include "platform/Prompter.h"

#include <QAction>
#include <QCryptographicHash>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using suite::test::js;
using suite::test::waitJs;

namespace {

using suite::test::runTool;

QByteArray md5(const QString& file)
{
    return QCryptographicHash::hash(suite::test::readFile(file), QCryptographicHash::Md5);
}

class OpenedTenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        package = packages.file(QStringLiteral("sample.egp"));
        ASSERT_TRUE(QFile::copy(suite::test::stageDir() + QStringLiteral("/samples/sample.egp"), package));
    }
    void TearDown() override
    {
        if (main)
            main->SetisLocked(false);
        delete main;
    }

    // Starts the window as start-up does and lets its start timer open the
    // package named on the command line.
    TfrmMain* startWithCommandLine()
    {
        main = scope.hand(new TfrmMain);
        main->state().CmdLineFile = package;
        main->update_timerTimer();
        return main;
    }

    QStringList errors() const
    {
        QStringList out;
        for (const auto& s : prompter->shown())
            if (s.kind == QLatin1String("message"))
                out << s.text;
        return out;
    }

    shelltest::ProgramFolder folder;
    shelltest::WindowScope scope;
    platform::ScriptedPrompter* prompter = scope.prompter;
    suite::test::ScratchDir packages;
    QString package;
    TfrmMain* main = nullptr;
};

// Columns of the page's table head and cells of each generated row.
int headColumns(const QString& html)
{
    const qsizetype from = html.indexOf(QStringLiteral("<thead"));
    const qsizetype to = html.indexOf(QStringLiteral("</thead>"));
    return from < 0 || to < 0 ? -1 : int(html.mid(from, to - from).count(QStringLiteral("<th")) - 1);
}

QList<int> rowCells(const QString& html, const QString& bodyId)
{
    QList<int> out;
    const qsizetype from = html.indexOf(QStringLiteral("id=\"%1\"").arg(bodyId));
    const qsizetype to = html.indexOf(QStringLiteral("</tbody>"), from);
    const QString body = html.mid(from, to - from);
    for (const QString& row : body.split(QStringLiteral("<tr>")).mid(1))
        out << int(row.count(QStringLiteral("<td")));
    return out;
}

// Every class and picture a generated page uses has its look in the style
// sheet or a file beside the page.
void expectStyled(const QString& html, const QString& css, const QString& htmlDir)
{
    static const QRegularExpression classes(QStringLiteral("class=\"([^\"]*)\""));
    for (auto it = classes.globalMatch(html); it.hasNext();)
        for (const QString& name : it.next().captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            EXPECT_TRUE(css.contains(QLatin1Char('.') + name)) << name.toStdString();
    static const QRegularExpression images(QStringLiteral("<img src=\"([^\"]*)\""));
    for (auto it = images.globalMatch(html); it.hasNext();) {
        const QString src = it.next().captured(1);
        EXPECT_TRUE(css.contains(QStringLiteral("img[src$=\"") + QFileInfo(src).fileName() + QStringLiteral("\"]"))
                    || QFileInfo::exists(htmlDir + src))
            << src.toStdString();
    }
}

} // namespace

TEST_F(OpenedTenderTest, CommandLineOpenTickSaveAndClose)
{
    SUITE_REQUIRE_TOOL("unzip");
    TfrmMain* m = startWithCommandLine();
    const opensave::OpenBidState& bid = m->openBid();

    // --- open -------------------------------------------------------------
    ASSERT_TRUE(bid.gTenderOpen) << errors().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(errors().isEmpty()) << errors().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(m->state().CmdLineFile.isEmpty());
    EXPECT_EQ(m->OpenDialog1Tag, 0);
    EXPECT_EQ(bid.gTenderFile, package);
    const QString workDir = bid.gWorkDir;
    ASSERT_TRUE(QFileInfo(workDir).isDir());
    // The work folder lies in this test's own temp folder, never in one a
    // user's Orlinde may be using.
    EXPECT_TRUE(workDir.startsWith(QDir::tempPath() + QStringLiteral("/orlinde-"))) << qPrintable(workDir);
    EXPECT_NE(QDir::tempPath(), QDir::cleanPath(qEnvironmentVariable("SUITE_OUTER_TMPDIR")));
    EXPECT_FALSE(m->ContentChanged());
    EXPECT_FALSE(m->isLocked());
    EXPECT_FALSE(m->isSelectedPackage());   // two lots, none chosen in the sample
    EXPECT_EQ(bid.FCreatePdfCount, -1);
    EXPECT_EQ(m->pcMain->currentWidget(), m->ts_xbzbxx);
    EXPECT_FALSE(m->bt1_btn_dkzbwj->isVisibleTo(m));
    EXPECT_TRUE(m->bt1_btn_bc->isVisibleTo(m));
    const QString xmmc = xmlbind::childText(bid.gProject, "XMMC");
    EXPECT_FALSE(xmmc.isEmpty());
    EXPECT_EQ(m->bt1_lab_xmmc->text(), xmmc);
    EXPECT_TRUE(m->windowTitle().endsWith(QStringLiteral("--") + xmmc));
    EXPECT_TRUE(m->RzStatusPane1->text().startsWith(QStringLiteral("招标项目编号:")));
    EXPECT_TRUE(m->tenderPages->infoHtml().contains(QStringLiteral("table-tdbg")));
    EXPECT_TRUE(m->tenderPages->filesHtml().contains(QStringLiteral("下载至本地")));
    m->UpdateActions();
    EXPECT_TRUE(m->actHome->isEnabled());
    EXPECT_FALSE(m->actSave->isEnabled());
    EXPECT_FALSE(m->actTbnr->isEnabled());
    EXPECT_FALSE(m->act_wjdc->isEnabled());

    // --- the lot page -------------------------------------------------------
    m->actXmfbExecute();
    EXPECT_EQ(m->pcMain->currentWidget(), m->tsXmfb);
    const auto lots = xmlbind::items(bid.gProject, "PACKAGES", "PACKAGE");
    ASSERT_EQ(lots.size(), 2u);
    // Two lots: the hint to choose them together shows under the header.
    EXPECT_TRUE(m->xmfbPage->lbl_xmfbTsxx->isVisibleTo(m));
    EXPECT_EQ(m->xmfbPage->lbl_xmfbTsxx->text(),
              QStringLiteral("如投标多个标段 请全部勾选统一制作。不要单独勾选分开制作。"));
    const QString html = m->xmfbPage->pageHtml();
    for (const auto& lot : lots) {
        EXPECT_TRUE(html.contains(QStringLiteral("BID=\"%1\"").arg(xmlbind::childText(lot, "ID"))));
        EXPECT_TRUE(html.contains(xmlbind::childText(lot, "BMC")));
    }

    // The generated rows fit the templates' heads and styles.
    const QString htmlDir = m->state().paths.HtmlDir;
    const QString css = QString::fromUtf8(suite::test::readFile(htmlDir + QStringLiteral("css/orlinde.css")));
    EXPECT_EQ(headColumns(html), 3);
    EXPECT_EQ(rowCells(html, QStringLiteral("veljk_bdlb")), (QList<int>{3, 3}));
    const QString files = m->tenderPages->filesHtml();
    EXPECT_EQ(headColumns(files), 2);
    const QList<int> fileRows = rowCells(files, QStringLiteral("veljk_FJLB"));
    EXPECT_FALSE(fileRows.isEmpty());
    EXPECT_EQ(fileRows.count(2), fileRows.size());
    for (const QString& page : {html, files, m->tenderPages->infoHtml()})
        expectStyled(page, css, htmlDir);

    const ContentCounters& counters = m->state().content;
    const int totalBefore = counters.ContentTotal;
    const QString id = xmlbind::childText(lots.at(0), "ID");
    // Ticking a lot is a click on its box in the shown page.
    ASSERT_TRUE(waitJs(m->xmfb_HtPanel, QStringLiteral("typeof window.orlinde === 'object'"
                                                       " && document.getElementsByName('ckone').length === 2")));
    js(m->xmfb_HtPanel, QStringLiteral("document.querySelector('input[name=ckone][BID=\"%1\"]').click(); true").arg(id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->isSelectedPackage(); }, suite::test::kPatienceMs));
    EXPECT_EQ(xmlbind::childText(lots.at(0), "SFXY"), QStringLiteral("1"));
    EXPECT_TRUE(m->isSelectedPackage());
    EXPECT_TRUE(m->ContentChanged());
    EXPECT_GT(counters.ContentTotal, 0);
    EXPECT_NE(counters.ContentTotal, totalBefore);
    EXPECT_EQ(m->bt1_jdt->maximum(), counters.ContentTotal);
    EXPECT_EQ(m->bt1_jdt->value(), std::min(counters.ContentDone, counters.ContentTotal));
    EXPECT_EQ(m->bt1_lab_jdtxx->text(), PackageSelect::progressLabel(counters.ContentDone, counters.ContentTotal));
    m->UpdateActions();
    EXPECT_TRUE(m->actSave->isEnabled());
    EXPECT_TRUE(m->actTbnr->isEnabled());
    EXPECT_TRUE(m->actXzfb_Next->isEnabled());
    // The sample's first lot still has items to fill (3 of 4): no export yet.
    EXPECT_LT(counters.ContentDone, counters.ContentTotal);
    EXPECT_FALSE(m->act_wjdc->isEnabled());

    // --- a save that cannot pack keeps the mark, and closing keeps the work -
    // The manifest cannot be written (a folder stands in its place).
    const QString manifest = bid.gFileListXml;
    const QString aside = packages.file(QStringLiteral("filelist.aside"));
    ASSERT_TRUE(QFile::rename(manifest, aside));
    ASSERT_TRUE(QDir().mkpath(manifest + QStringLiteral("/blocked")));
    const QByteArray before = md5(package);
    prompter->clear();
    prompter->defaultAnswer = platform::Prompter::Answer::Yes;
    EXPECT_FALSE(m->close());
    EXPECT_TRUE(prompter->messages().contains(QStringLiteral("投标内容已经被改动，您确定要保存吗？")));
    EXPECT_TRUE(m->ContentChanged());
    EXPECT_EQ(m->RzStatusPane4->text(), QStringLiteral("保存内容:失败！"));
    EXPECT_EQ(m->advASMB_xxts->text(), QStringLiteral("保存失败！!"));
    EXPECT_TRUE(QFileInfo(workDir).isDir());
    EXPECT_EQ(md5(package), before);
    ASSERT_TRUE(QDir(manifest).removeRecursively());
    ASSERT_TRUE(QFile::rename(aside, manifest));

    // --- save -------------------------------------------------------------
    prompter->clear();
    m->actSave->trigger();
    EXPECT_FALSE(m->ContentChanged());
    EXPECT_EQ(bid.FSaveCount, 2);
    EXPECT_EQ(m->RzStatusPane4->text(), QStringLiteral("保存内容:成功"));
    EXPECT_EQ(m->advASMB_xxts->text(), QStringLiteral("保存成功!"));
    EXPECT_TRUE(errors().isEmpty()) << errors().join(QLatin1Char('\n')).toStdString();
    EXPECT_NE(md5(package), before);
    const auto listing = runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), package});
    ASSERT_EQ(listing.exitCode, 0);
    const QString projectEntry = QDir(workDir).relativeFilePath(bid.gProjectXmlFile);
    const QStringList names = QString::fromUtf8(listing.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(names.contains(QStringLiteral("filelist.xml")));
    EXPECT_TRUE(names.contains(projectEntry)) << projectEntry.toStdString();
    // The tick is in the saved project.
    const auto saved = runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), package, projectEntry});
    ASSERT_EQ(saved.exitCode, 0);
    const QString savedText = QString::fromUtf8(saved.out);
    const qsizetype at = savedText.indexOf(QStringLiteral("<ID>") + id + QStringLiteral("</ID>"));
    ASSERT_GE(at, 0);
    EXPECT_TRUE(savedText.mid(at, savedText.indexOf(QStringLiteral("</PACKAGE>"), at) - at)
                    .contains(QStringLiteral("<SFXY>1</SFXY>")));

    // --- close --------------------------------------------------------------
    prompter->clear();
    EXPECT_TRUE(m->close());
    EXPECT_FALSE(prompter->messages().contains(QStringLiteral("投标内容已经被改动，您确定要保存吗？")));
    EXPECT_FALSE(QFileInfo::exists(workDir));
}

// What a generation run asks of the main window: the save with the lock
// lifted for the call (false when it failed, the lock back either way) and
// the outputs, whose list of names is tbwjStrList.
TEST_F(OpenedTenderTest, GenerationSaveAndOutputs)
{
    TfrmMain* m = startWithCommandLine();
    const opensave::OpenBidState& bid = m->openBid();
    ASSERT_TRUE(bid.gTenderOpen) << errors().join(QLatin1Char('\n')).toStdString();
    m->SetisLocked(true);
    const QString manifest = bid.gFileListXml;
    const QString aside = packages.file(QStringLiteral("filelist.aside"));
    ASSERT_TRUE(QFile::rename(manifest, aside));
    ASSERT_TRUE(QDir().mkpath(manifest + QStringLiteral("/blocked")));
    EXPECT_FALSE(m->saveBidUnlocked());
    EXPECT_TRUE(m->isLocked());
    EXPECT_EQ(m->RzStatusPane4->text(), QStringLiteral("保存内容:失败！"));
    ASSERT_TRUE(QDir(manifest).removeRecursively());
    ASSERT_TRUE(QFile::rename(aside, manifest));
    EXPECT_TRUE(m->saveBidUnlocked());
    EXPECT_TRUE(m->isLocked());
    EXPECT_EQ(m->RzStatusPane4->text(), QStringLiteral("保存内容:成功"));

    ASSERT_EQ(m->bidPdfOutputs(), &m->FBidPdfOutputs);
    m->FBidPdfOutputs.tbwjStrList << QStringLiteral("A");
    EXPECT_EQ(m->tbwjStrList, QStringList{QStringLiteral("A")});
}

TEST(PackagePageHint, ShownOnlyWhenTheOpenCountedTwoOrMoreLots)
{
    for (const bool twoOrMore : {false, true}) {
        QWidget tsXmfb;
        auto* box = new QVBoxLayout(&tsXmfb);
        auto* panel = new TProgramPage(&tsXmfb);
        box->addWidget(panel);
        PackagePageHost host;
        host.showHint = [twoOrMore] { return twoOrMore; };
        TPackagePage page(&tsXmfb, panel, std::move(host));
        page.BuildPackagePage();
        EXPECT_EQ(page.lbl_xmfbTsxx->isVisibleTo(&tsXmfb), twoOrMore);
        EXPECT_EQ(box->indexOf(page.lbl_xmfbTsxx), 1);   // under the header, above the page
        // One line: the page below takes the window's height.
        box->setGeometry(QRect(0, 0, 1200, 800));
        if (twoOrMore) {
            EXPECT_EQ(page.lbl_xmfbTsxx->height(), page.lbl_xmfbTsxx->sizeHint().height());
        }
        EXPECT_GT(panel->height(), 600);
    }
}
