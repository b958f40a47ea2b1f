// Quarvel as a user meets it: open a project package from the toolbar,
// click every node of the tree and see its frame, import a control-price
// exchange file into it, walk the imported tree, save, and quit.
#include "CostRoadSupport.h"

#include "tests/dbfixture/ProjectFixture.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace costroad;
using suite::test::ScratchDir;

namespace {

// A project package as Quarvel saves one: the fixture project's database
// and the manifest naming it, zipped with the package password.
QString projectPackage(const ScratchDir& dir, const QString& name)
{
    const QString src = dir.file(QStringLiteral("package-src"));
    QDir().mkpath(src);
    dbfixture::ProjectFixture::create(src + QStringLiteral("/p.db"));
    suite::test::writeFile(src + QStringLiteral("/filelistkzj.xml"),
                           R"(<ANNEX><FILE WJLB="204" NRMC="源客户端文件" WJM="p.db"/></ANNEX>)");
    const QString target = dir.file(name);
    EXPECT_TRUE(ziplayer::writeArchive(target, src, {QStringLiteral("p.db"), QStringLiteral("filelistkzj.xml")}, {},
                                       common::PackagePassword())
                    .ok());
    return target;
}

} // namespace

TEST(QuarvelRoad, OpenWalkImportSave)
{
    SUITE_REQUIRE_TOOL("unzip");
    SUITE_REQUIRE_TOOL("sqlite3");
    ScratchDir dir;
    ScriptedPrompts prompts;
    const QString package = projectPackage(dir, QStringLiteral("城南学校.tkzj"));
    const QString tskzj = exchangeSampleAs(dir, "3", QStringLiteral("控制价.TSKZJ"));
    QStringList importedTree;
    {
        WorkbenchRun run(cost::quarvelEdition(), {}, prompts.prompts);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(run.main));
        EXPECT_EQ(run.main->windowTitle(), QStringLiteral("清单控制价制作系统"));

        // 打开 on the toolbar, the package chosen in its dialog.
        prompts.prompts->queuePath(package);
        run.clickButton(QStringLiteral("tbtn_open"));
        ASSERT_TRUE(waitUntil([&] { return run.tree()->topLevelItemCount() == 1; }))
            << prompts.prompts->messages().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(treeLines(run.tree()),
                  (QStringList{QStringLiteral("城南学校改扩建工程#1"), QStringLiteral(" 教学楼#1"),
                               QStringLiteral("  建筑与装饰工程#1"), QStringLiteral("  安装工程#2"),
                               QStringLiteral(" 室外工程#2"), QStringLiteral("  室外道路工程#3")}));
        EXPECT_EQ(run.pageShown(), QStringLiteral("ts_bdxx"));
        walkTree(run);

        // 导入标准数据 on the toolbar: the control-price file into the open project.
        prompts.prompts->queuePath(tskzj);
        run.clickButton(QStringLiteral("tbtn_new"));
        ASSERT_TRUE(waitUntil([&] { return prompts.last() == QStringLiteral("导入成功！"); }))
            << prompts.prompts->messages().join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(run.tree()->topLevelItemCount(), 1);
        EXPECT_EQ(run.tree()->topLevelItem(0)->text(0), QStringLiteral("导入样例"));
        EXPECT_EQ(run.pageShown(), QStringLiteral("ts_bdxx"));
        walkTree(run);
        importedTree = treeLines(run.tree());

        // 保存 writes the package it was opened from.
        run.clickButton(QStringLiteral("tbtn_save"));
        ASSERT_TRUE(waitUntil([&] { return prompts.last() == QStringLiteral("保存成功！"); }))
            << prompts.prompts->messages().join(QLatin1Char('|')).toStdString();

        prompts.prompts->queueAnswer(platform::Prompter::Answer::Yes);
        run.clickButton(QStringLiteral("tbtn_quit"));
        ASSERT_TRUE(waitUntil([&] { return !run.main->isVisible(); }));
        const QString workDir = run.workDir;
        run.end();
        EXPECT_FALSE(QDir(workDir).exists());
        EXPECT_EQ(leftIn(QFileInfo(workDir).path()), QStringList{});
    }

    // On disk: the manifest keeps the imported file, and the database holds
    // what the tree showed.
    const QString manifest = QString::fromUtf8(unzipEntry(package, QStringLiteral("filelistkzj.xml")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("<FILE[^>]*WJLB=\"203\"[^>]*WJM=\"[^\"]*\\.tskzj\"")).match(manifest).hasMatch())
        << manifest.toStdString();
    const QString db = extractDatabase(package, dir);
    ASSERT_FALSE(db.isEmpty());
    EXPECT_EQ(onDisk(db, QStringLiteral("SELECT BDMC FROM ZT_BDXX")), QStringLiteral("导入样例"));
    QStringList fromDisk{onDisk(db, QStringLiteral("SELECT BDMC || '#' || ID FROM ZT_BDXX"))};
    const QStringList singles =
        onDisk(db, QStringLiteral("SELECT XMID || '|' || ifnull(XMMC, '') FROM ZT_XMXX ORDER BY XH")).split(QLatin1Char('\n'));
    for (const QString& s : singles) {
        fromDisk << QStringLiteral(" ") + s.section(QLatin1Char('|'), 1) + QLatin1Char('#') + s.section(QLatin1Char('|'), 0, 0);
        const QString units = onDisk(db, QStringLiteral("SELECT ifnull(ZYMC, '') || '#' || ZYID FROM ZT_ZYXX WHERE XMID=%1 ORDER BY XH")
                                             .arg(s.section(QLatin1Char('|'), 0, 0)));
        for (const QString& u : units.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            fromDisk << QStringLiteral("  ") + u;
    }
    EXPECT_EQ(fromDisk, importedTree);
    // The package it replaced stays beside it as the save copy.
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("~城南学校.bak"))).isFile());
}
