// The deliverables as a user makes them: Quarvel's 生成控制价文件 on an open
// project, then again over the same file; Zentrow's 生成招标文件, and Quarvel
// opening that tender bill file as a new project. Checked on disk with unzip.
#include "CostRoadSupport.h"

#include "common/forms/frmShowMessage.h"
#include "tests/dbfixture/ProjectFixture.h"

#include <gtest/gtest.h>

using namespace costroad;
using suite::test::ScratchDir;

namespace {

// The deliverables' fixture project as a saved package (.tkzj or .vel).
QString fixturePackage(const ScratchDir& dir, const QString& name, const QString& sql = QString())
{
    // The lambda fills the database; sql goes on to projectPackageOf unchanged, empty for
    // Quarvel's test and one UPDATE for Zentrow's.
    return projectPackageOf(dir, name, QStringLiteral("p.sdb"),
                            [](const QString& db) { dbfixture::ProjectFixture::createForDeliverables(db); }, sql);
}

// Lists the names in a package through unzip -Z1, one per line in the archive's own order, so
// first() and at(1) in the tests below speak of an entry's position in the package.
QStringList entriesOf(const QString& package)
{
    const auto r = suite::test::runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), package});
    // The output ends in a newline, so "a\nb\n" would split into three parts; skipping the empty
    // one keeps the size equal to the number of entries.
    return QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

TEST(DeliverableRoad, QuarvelWritesTheControlPriceFileAndReplacesIt)
{
    SUITE_REQUIRE_TOOL("unzip");
    ScratchDir dir;
    ScriptedPrompts prompts;
    const QString package = fixturePackage(dir, QStringLiteral("城南学校.tkzj"));
    // Left without a suffix, so that finding the package at out plus ".kzj" shows that the program
    // added it.
    const QString out = dir.file(QStringLiteral("城南学校控制价"));
    WorkbenchRun run(cost::quarvelEdition(), {}, prompts.prompts);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(run.main, suite::test::kPatienceMs));
    ASSERT_TRUE(run.openPackage(package));

    // 生成控制价文件: the save dialog's name gets ".kzj".
    prompts.prompts->queuePath(out);
    run.clickButton(QStringLiteral("tbtn_sckzjwj"));
    ASSERT_TRUE(waitUntil([&] { return prompts.last() == QStringLiteral("成功生成控制价文件！"); }))
        << prompts.prompts->messages().join(QLatin1Char('|')).toStdString();
    const QString kzj = out + QStringLiteral(".kzj");
    const QStringList first = entriesOf(kzj);
    // Asserted, not just expected: first() here and at(1) further down would read past a shorter
    // list.
    ASSERT_EQ(first.size(), 6);
    EXPECT_EQ(first.first(), QStringLiteral("filelistkzj.xml"));
    // The pointer is tested first, so a message window that does not exist counts as not showing.
    EXPECT_FALSE(run.main->frmShowMessage && run.main->frmShowMessage->isVisible());
    EXPECT_FALSE(run.main->G.gBusy);

    // Again onto the same file: asked, answered yes, replaced.
    prompts.prompts->queuePath(kzj);
    prompts.prompts->queueAnswer(platform::Prompter::Answer::Yes);
    run.clickButton(QStringLiteral("tbtn_sckzjwj"));
    // Counted, because the first run's message is already there: waiting for it to be the last one
    // would succeed before the second run had finished.
    ASSERT_TRUE(waitUntil([&] { return prompts.prompts->messages().count(QStringLiteral("成功生成控制价文件！")) == 2; }))
        << prompts.prompts->messages().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(prompts.prompts->messages().contains(QStringLiteral("文件已经存在，是否替换？")));
    const QStringList second = entriesOf(kzj);
    ASSERT_EQ(second.size(), 6);
    // Six entries would also be found in an untouched file; a different second name shows that the
    // package was really written anew.
    EXPECT_NE(second.at(1), first.at(1));
    // Hidden files are included, so a temporary file left beside the target, such as one ending in
    // ".kzj.tmp" or starting with a dot, would make the list longer. The source "城南学校.tkzj" does
    // not match, as ".tkzj" does not contain ".kzj".
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.kzj*"), QStringLiteral(".*kzj*")},
                                         QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("城南学校控制价.kzj")});
    run.main->grab().save(QStringLiteral(ROADS_SHOT_DIR "/quarvel-deliverable.png"));

    prompts.prompts->queueAnswer(platform::Prompter::Answer::Yes);
    run.clickButton(QStringLiteral("tbtn_quit"));
    EXPECT_TRUE(waitUntil([&] { return !run.main->isVisible(); }));
}

TEST(DeliverableRoad, ZentrowWritesTheTenderBillFileThatQuarvelOpens)
{
    SUITE_REQUIRE_TOOL("unzip");
    ScratchDir dir;
    ScriptedPrompts prompts;
    // A tender edit file of the tender kind.
    const QString vel = fixturePackage(dir, QStringLiteral("城南学校.vel"), QStringLiteral("UPDATE ZT_BDXX SET WJLX = 1"));
    const QString list = dir.file(QStringLiteral("城南学校.zbqdwj"));
    // Kept outside the block as plain text, because Zentrow's window and its tree are gone when
    // Quarvel's run is compared with it.
    QStringList tree;
    {
        // The project comes in as a command-line argument, so no path is queued for opening it;
        // the single top-level node tells that it has loaded.
        WorkbenchRun run(cost::zentrowEdition(), {vel}, prompts.prompts);
        ASSERT_TRUE(waitUntil([&] { return run.tree()->topLevelItemCount() == 1; }))
            << prompts.prompts->messages().join(QLatin1Char('|')).toStdString();
        tree = treeLines(run.tree());
        prompts.prompts->queuePath(list);
        run.clickButton(QStringLiteral("tbtn_sczbwj"));
        ASSERT_TRUE(waitUntil([&] { return prompts.last() == QStringLiteral("成功生成招标清单文件！"); }))
            << prompts.prompts->messages().join(QLatin1Char('|')).toStdString();
        const QStringList entries = entriesOf(list);
        ASSERT_EQ(entries.size(), 6);
        EXPECT_EQ(entries.first(), QStringLiteral("filelistzbwj.xml"));
        prompts.prompts->queueAnswer(platform::Prompter::Answer::Yes);
        run.clickButton(QStringLiteral("tbtn_quit"));
        ASSERT_TRUE(waitUntil([&] { return !run.main->isVisible(); }));
    }
    // The bidder's side: Quarvel opens the list as a new project.
    {
        WorkbenchRun run(cost::quarvelEdition(), {}, prompts.prompts);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(run.main, suite::test::kPatienceMs));
        prompts.prompts->queuePath(list);
        run.clickButton(QStringLiteral("tbtn_open"));
        // The prompts are shared with Zentrow's run and still hold its messages, so the wait looks
        // at this window's own tree instead.
        ASSERT_TRUE(waitUntil([&] { return run.tree()->topLevelItemCount() == 1; }))
            << prompts.prompts->messages().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(treeLines(run.tree()), tree);
        walkTree(run);
        prompts.prompts->queueAnswer(platform::Prompter::Answer::Yes);
        run.clickButton(QStringLiteral("tbtn_quit"));
        EXPECT_TRUE(waitUntil([&] { return !run.main->isVisible(); }));
    }
}
