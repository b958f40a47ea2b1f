// Quarvel as a user meets it: open a project package from the toolbar,
// click every node of the tree and see its frame, import a control-price
// exchange file into it, walk the imported tree, save, and quit; name the
// single and unit projects it makes, and take them through the zip
// interface file and its mapping.
#include "CostRoadSupport.h"

#include "cost/shell/UnitXzdwgc.h"
#include "tests/access/AccessTestSupport.h"
#include "tests/dbfixture/ProjectFixture.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace costroad;
using suite::test::ScratchDir;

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
        ASSERT_TRUE(QTest::qWaitForWindowExposed(run.main, suite::test::kPatienceMs));
        EXPECT_EQ(run.main->windowTitle(), QStringLiteral("清单控制价制作系统"));

        // 打开 on the toolbar, the package chosen in its dialog.
        ASSERT_TRUE(run.openPackage(package));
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

namespace {

// The fixture project as a package that came from an interface file: its
// kept source listed under 206, so the import is offered.
QString projectWithKeptSource(const ScratchDir& dir, const QString& name, const QString& kept)
{
    const QString src = dir.file(QStringLiteral("kept-src"));
    QDir().mkpath(src);
    dbfixture::ProjectFixture::create(src + QStringLiteral("/p.db"));
    QFile::copy(kept, src + QStringLiteral("/0123456789ABCDEF0123456789ABCDEF.YDBX"));
    suite::test::writeFile(src + QStringLiteral("/filelistkzj.xml"),
                           R"(<ANNEX><FILE WJLB="204" NRMC="源客户端文件" WJM="p.db"/>)"
                           R"(<FILE WJLB="206" NRMC="源YDBX文件" WJM="0123456789ABCDEF0123456789ABCDEF.YDBX"/></ANNEX>)");
    const QString target = dir.file(name);
    EXPECT_TRUE(ziplayer::writeArchive(target, src,
                                       {QStringLiteral("p.db"), QStringLiteral("0123456789ABCDEF0123456789ABCDEF.YDBX"),
                                        QStringLiteral("filelistkzj.xml")},
                                       {}, common::PackagePassword())
                    .ok());
    return target;
}

// The file through an import action whose mapping dialog is answered with
// 确定 (look sees the dialog first): the import's message of success, the
// dialog seen once.
void importConfirmingTheMapping(ScriptedPrompts& prompts, QAction* action, const QString& file,
                                const std::function<void(QDialog*)>& look = {})
{
    ModalAnswerer dialogs;
    dialogs.queue([&](QDialog* dialog) {
        if (look)
            look(dialog);
        if (auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("btn_ok")))
            QTest::mouseClick(ok, Qt::LeftButton);
    });
    prompts.prompts->queuePath(file);
    action->trigger();
    ASSERT_TRUE(waitUntil([&] { return prompts.last() == QStringLiteral("成功导入YDB接口文件！"); }))
        << prompts.prompts->messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dialogs.seen, QStringList{QStringLiteral("单项工程和单位工程对应表")});
}

QStringList billRows(const QString& db)
{
    return onDisk(db, QStringLiteral("SELECT ZYID||'|'||ifnull(XMBM,'')||'|'||ifnull(XMMC,'')||'|'||HJ||'|'||"
                                     "ifnull(BZ4,'') FROM ZT_FBFXQD ORDER BY ZYID, ZMID"))
        .split(QLatin1Char('\n'));
}

} // namespace

// The zip interface file's prices into an open project: the tree menu's
// item keeps its place (hidden, as the form has it) and its action runs the
// import with the mapping dialog; then save, and the saved package opens
// again with the same tree, rows and kept file.
TEST(QuarvelRoad, ImportInterfaceFileSaveReopen)
{
    SUITE_REQUIRE_TOOL("zip");
    SUITE_REQUIRE_TOOL("unzip");
    SUITE_REQUIRE_TOOL("sqlite3");
    ScratchDir dir;
    ScriptedPrompts prompts;
    const QString ydbx = interfaceFile(dir, QStringLiteral("报价.YDBX"));
    const QString package = projectWithKeptSource(dir, QStringLiteral("城南学校.tkzj"), ydbx);
    QStringList treeAfter;
    QString keptName;
    QStringList rowsAfter;
    {
        WorkbenchRun run(cost::quarvelEdition(), {}, prompts.prompts);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(run.main, suite::test::kPatienceMs));
        ASSERT_TRUE(run.openPackage(package));
        const QStringList treeBefore = treeLines(run.tree());

        // The item is on the tree's menu, hidden; its action is enabled
        // because the project keeps a source file.
        QAction* item = run.main->action(QStringLiteral("act1_DRBZSJ2"));
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(run.main->pm1->actions().contains(item));
        EXPECT_EQ(item->text(), QStringLiteral("导入标准数据(YDBX格式)"));
        EXPECT_FALSE(item->isVisible());
        EXPECT_TRUE(run.main->currentRule(QStringLiteral("act1_DRBZSJ2")).enabled);
        EXPECT_FALSE(run.chooseFromNodeMenu(run.tree()->topLevelItem(0), item->text()));

        // The mapping dialog shows the project's tree with the pairs the
        // names made; 确定 takes them.
        QStringList mapped;
        importConfirmingTheMapping(prompts, item, ydbx, [&](QDialog* dialog) {
            if (auto* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("treeMLDY")))
                mapped = treeLines(tree);
            dialog->grab().save(QStringLiteral(ROADS_SHOT_DIR "/quarvel-ydbx-mapping.png"));
        });
        EXPECT_EQ(mapped, (QStringList{QStringLiteral("城南学校改扩建工程#城南学校改扩建工程"),
                                       QStringLiteral(" 教学楼#教学楼"), QStringLiteral("  建筑与装饰工程#建筑与装饰工程"),
                                       QStringLiteral("  安装工程#安装工程"), QStringLiteral(" 室外工程#室外工程"),
                                       QStringLiteral("  室外道路工程#室外道路工程")}));
        EXPECT_EQ(treeLines(run.tree()), treeBefore);
        EXPECT_EQ(run.pageShown(), QStringLiteral("ts_bdxx"));
        walkTree(run);
        run.clickNode(run.tree()->topLevelItem(0)->child(0)->child(0));
        run.main->grab().save(QStringLiteral(ROADS_SHOT_DIR "/quarvel-ydbx-road.png"));
        treeAfter = treeLines(run.tree());
        keptName = run.main->G.gSourceYdbxName;
        EXPECT_NE(keptName, QStringLiteral("0123456789ABCDEF0123456789ABCDEF.YDBX"));
        EXPECT_EQ(leftIn(run.workDir).filter(QStringLiteral(".YDBX")), QStringList{keptName});
        rowsAfter = billRows(run.workDir + QLatin1Char('/') + run.main->G.gProjectDbName);
        EXPECT_TRUE(rowsAfter.contains(QStringLiteral("1|010101001001|平整场地|620.0|1F0;F0;Q0;")))
            << rowsAfter.join(QLatin1Char('\n')).toStdString();

        run.clickButton(QStringLiteral("tbtn_save"));
        ASSERT_TRUE(waitUntil([&] { return prompts.last() == QStringLiteral("保存成功！"); }))
            << prompts.prompts->messages().join(QLatin1Char('|')).toStdString();
        prompts.prompts->queueAnswer(platform::Prompter::Answer::Yes);
        run.clickButton(QStringLiteral("tbtn_quit"));
        ASSERT_TRUE(waitUntil([&] { return !run.main->isVisible(); }));
    }

    // The saved package lists the imported file under 206, byte for byte.
    const QString manifest = QString::fromUtf8(unzipEntry(package, QStringLiteral("filelistkzj.xml")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("<FILE[^>]*WJLB=\"206\"[^>]*NRMC=\"源YDBX文件\"[^>]*WJM=\"%1\"|"
                                                  "<FILE[^>]*WJLB=\"206\"[^>]*WJM=\"%1\"")
                                       .arg(QRegularExpression::escape(keptName)))
                    .match(manifest)
                    .hasMatch())
        << manifest.toStdString();
    EXPECT_FALSE(manifest.contains(QStringLiteral("0123456789ABCDEF0123456789ABCDEF")));
    EXPECT_EQ(unzipEntry(package, keptName), suite::test::readFile(ydbx));
    EXPECT_EQ(billRows(extractDatabase(package, dir)), rowsAfter);

    // Opened again: the same tree and rows, and the import offered again.
    WorkbenchRun again(cost::quarvelEdition(), {}, prompts.prompts);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(again.main, suite::test::kPatienceMs));
    prompts.prompts->queuePath(package);
    again.clickButton(QStringLiteral("tbtn_open"));
    ASSERT_TRUE(waitUntil([&] { return again.tree()->topLevelItemCount() == 1; }));
    EXPECT_EQ(treeLines(again.tree()), treeAfter);
    EXPECT_EQ(again.main->G.gSourceYdbxName, keptName);
    EXPECT_TRUE(again.main->currentRule(QStringLiteral("act1_DRBZSJ2")).enabled);
    EXPECT_EQ(billRows(again.workDir + QLatin1Char('/') + again.main->G.gProjectDbName), rowsAfter);
    prompts.prompts->queueAnswer(platform::Prompter::Answer::No);
    again.clickButton(QStringLiteral("tbtn_quit"));
    EXPECT_TRUE(waitUntil([&] { return !again.main->isVisible(); }));
}

// The Access interface file (.YDB) of a project numbered as a control-price
// file numbers it: the export writes the measures' codes with their zeros
// (mdb-export reads them so); a copy of the file with a page cut short is
// refused in the window, the project as it was; the file itself imports
// back through the mapping dialog with the codes as they were.
TEST(QuarvelRoad, YdbExportThenADamagedFileRefusedAndTheFileImported)
{
    SUITE_REQUIRE_TOOL("unzip");
    SUITE_REQUIRE_TOOL("sqlite3");
    SUITE_REQUIRE_TOOL("mdb-export");
    ScratchDir dir;
    ScriptedPrompts prompts;
    const QString package = projectPackage(
        dir, QStringLiteral("城南学校.tkzj"),
        QStringLiteral("update ZT_ZYFYMXB set XH=FYBM where FYLB=21 and FYBM<>'';"
                       "update M_ZYFYMXB set XH=FYBM where FYLB=21 and FYBM<>'';"));
    const QString file = dir.file(QStringLiteral("报价.YDB"));
    const QString damagedFile = dir.file(QStringLiteral("报价-损坏.YDB"));
    WorkbenchRun run(cost::quarvelEdition(), {}, prompts.prompts);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(run.main, suite::test::kPatienceMs));
    ASSERT_TRUE(run.openPackage(package));
    const QString db = run.workDir + QLatin1Char('/') + run.main->G.gProjectDbName;
    const QString codesSql = QStringLiteral("select group_concat(ZYID||':'||XH, ',') from (select ZYID, XH from ZT_ZYFYMXB "
                                            "where FYLB=21 and BJBZ=1 order by ZYID, XH)");
    const QString codes = onDisk(db, codesSql);
    ASSERT_TRUE(codes.contains(QStringLiteral("1:011707001001"))) << codes.toStdString();

    // 导出标准数据(YDB格式), from the tree's menu where the form keeps it hidden.
    QAction* exportItem = run.main->action(QStringLiteral("act1_DCBZSJ"));
    ASSERT_NE(exportItem, nullptr);
    EXPECT_TRUE(run.main->pm1->actions().contains(exportItem));
    EXPECT_TRUE(run.main->currentRule(QStringLiteral("act1_DCBZSJ")).enabled);
    prompts.prompts->queuePath(file);
    exportItem->trigger();
    ASSERT_TRUE(waitUntil([&] { return prompts.last() == QStringLiteral("成功导出YDB接口文件！"); }))
        << prompts.prompts->messages().join(QLatin1Char('|')).toStdString();
    QStringList printed;
    for (const QStringList& row : accesstest::mdbExport(file, QStringLiteral("ZYFYMXB")))
        if (row.value(3) == QLatin1String("21") && row.value(1).startsWith(u'0'))
            printed << row.value(2) + u':' + row.value(1);
    EXPECT_TRUE(printed.contains(QStringLiteral("1:011707001001"))) << printed.join(u',').toStdString();

    // The copy: the fee details' first page holds one row less than the
    // table counts.
    suite::test::writeFile(damagedFile,
                           accesstest::damaged(suite::test::readFile(file), [](platform::access::Jet4Image& image) {
                               using namespace platform::access;
                               std::uint8_t* p =
                                   image.writablePage(accesstest::pagesOf(image, QStringLiteral("ZYFYMXB")).data.front());
                               put16(p + 12, std::uint16_t(datapage::rowCount(p) - 1));
                           }));
    QAction* importItem = run.main->action(QStringLiteral("act1_DRBZSJ"));
    ASSERT_NE(importItem, nullptr);
    const QString dumpBefore = onDisk(db, QStringLiteral(".dump"));
    const QStringList treeBefore = treeLines(run.tree());
    const QString keptBefore = run.main->G.gSourceYdbName;
    {
        // Its own answerer, gone before the next import: two answerers
        // alive at once race for the mapping dialog, and the one without
        // a handler closes it.
        ModalAnswerer dialogs;
        prompts.prompts->queuePath(damagedFile);
        importItem->trigger();
        ASSERT_TRUE(waitUntil([&] { return prompts.last() == QStringLiteral("连接接口文件失败，不能导入数据！"); }))
            << prompts.prompts->messages().join(QLatin1Char('|')).toStdString();
        run.main->grab().save(QStringLiteral(ROADS_SHOT_DIR "/quarvel-ydb-damaged.png"));
        EXPECT_EQ(dialogs.seen, QStringList{}) << "no mapping for a file not read";
    }
    EXPECT_EQ(onDisk(db, QStringLiteral(".dump")), dumpBefore);
    EXPECT_EQ(treeLines(run.tree()), treeBefore);
    EXPECT_EQ(run.main->G.gSourceYdbName, keptBefore);

    // The file itself: the mapping dialog with the pairs the names made,
    // 确定, and the codes back as they were.
    importConfirmingTheMapping(prompts, importItem, file);
    EXPECT_EQ(onDisk(db, codesSql), codes);
    EXPECT_EQ(treeLines(run.tree()), treeBefore);
    EXPECT_NE(run.main->G.gSourceYdbName, keptBefore);
    walkTree(run);

    prompts.prompts->queueAnswer(platform::Prompter::Answer::No);
    run.clickButton(QStringLiteral("tbtn_quit"));
    EXPECT_TRUE(waitUntil([&] { return !run.main->isVisible(); }));
}

namespace {

// The interface file of the fixture project with two more single projects
// of one unit each, as a file made from a project that never named them.
QString interfaceFileOfFourSingles(const ScratchDir& dir, const QString& name)
{
    const QString src = dir.file(QStringLiteral("ydbx-four"));
    QDir().mkpath(src + QStringLiteral("/units"));
    for (const char* f : {"u1.xml", "units/u2.xml", "u3.xml", "u4.xml", "u5.xml"})
        QFile::copy(suite::test::fixturePath(QStringLiteral("ydbx/") + QLatin1String(f)), src + u'/' + QLatin1String(f));
    QByteArray projects = suite::test::readFile(suite::test::fixturePath(QStringLiteral("ydbx/Projects.xml")));
    const QByteArray outdoor = R"(      <UnitWorks RelFileName="u4.xml" Number="" Name="室外排水工程"/>
      <UnitWorks RelFileName="u5.xml" Number="" Name="园林绿化工程"/>
    </SectionalWorks>)";
    const QByteArray singles = R"(    </SectionalWorks>
    <SectionalWorks Name="单项工程" Total="0">
      <UnitWorks RelFileName="u4.xml" Number="" Name="建筑装饰"/>
    </SectionalWorks>
    <SectionalWorks Name="单项工程" Total="0">
      <UnitWorks RelFileName="u5.xml" Number="" Name="建筑装饰"/>
    </SectionalWorks>)";
    EXPECT_TRUE(projects.contains(outdoor));
    projects.replace(outdoor, singles);
    suite::test::writeFile(src + QStringLiteral("/Projects.xml"), projects);
    const QString target = dir.file(name);
    const auto r = suite::test::runTool(QStringLiteral("zip"),
                                        {QStringLiteral("-q"), target, QStringLiteral("Projects.xml"),
                                         QStringLiteral("u1.xml"), QStringLiteral("units/u2.xml"),
                                         QStringLiteral("u3.xml"), QStringLiteral("u4.xml"), QStringLiteral("u5.xml")},
                                        {}, 60000, src);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return target;
}

// 新建单项工程 on the section, then 新建单位工程 on it with 建筑工程 and
// 16定额 in the real kind dialog: the new single project's node.
QTreeWidgetItem* newSingleWithAUnit(WorkbenchRun& run)
{
    QTreeWidgetItem* section = run.tree()->topLevelItem(0);
    const int before = section->childCount();
    EXPECT_TRUE(run.chooseFromNodeMenu(section, QStringLiteral("新建单项工程")));
    EXPECT_TRUE(waitUntil([&] { return section->childCount() == before + 1; }));
    QTreeWidgetItem* single = section->child(section->childCount() - 1);
    EXPECT_EQ(single->text(0), QStringLiteral("单项工程"));
    ModalAnswerer kinds;
    kinds.queue([](QDialog* dialog) {
        auto* kind = qobject_cast<cost::TfrmXzdwgc*>(dialog);
        ASSERT_NE(kind, nullptr);
        kind->ComboBox_dwgc->setCurrentIndex(0);
        kind->chooseEdition(kind->editions().indexOf(QStringLiteral("16定额")));
        QTest::mouseClick(kind->Button1, Qt::LeftButton);
    });
    EXPECT_TRUE(run.chooseFromNodeMenu(single, QStringLiteral("新建单位工程")));
    EXPECT_TRUE(waitUntil([&] { return single->childCount() == 1; }));
    EXPECT_EQ(kinds.seen, QStringList{QStringLiteral("请选择单位工程")});
    EXPECT_EQ(single->child(0)->text(0), QStringLiteral("建筑装饰"));
    return single;
}

} // namespace

// Two single projects made in Quarvel keep their default names, which the
// interface file refuses; named in their frames they are saved, come back
// with the package, go into the zip interface file and pair with the
// project's tree by name in the mapping, so 确定 takes every pair.
TEST(QuarvelRoad, NewProjectsNamedSavedReopenedExportedAndMapped)
{
    SUITE_REQUIRE_TOOL("zip");
    SUITE_REQUIRE_TOOL("unzip");
    ScratchDir dir;
    ScriptedPrompts prompts;
    const QString kept = interfaceFileOfFourSingles(dir, QStringLiteral("四个单项.YDBX"));
    const QString package = projectWithKeptSource(dir, QStringLiteral("城南学校.tkzj"), kept);
    {
        WorkbenchRun run(cost::quarvelEdition(), {}, prompts.prompts);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(run.main, suite::test::kPatienceMs));
        ASSERT_TRUE(run.openPackage(package));
        QTreeWidgetItem* gym = newSingleWithAUnit(run);
        QTreeWidgetItem* canteen = newSingleWithAUnit(run);
        ASSERT_TRUE(gym && canteen);
        EXPECT_EQ(gym->text(1), QStringLiteral("3"));
        EXPECT_EQ(canteen->child(0)->text(1), QStringLiteral("5"));

        // Default names: the interface file refuses them.
        prompts.prompts->queuePath(dir.file(QStringLiteral("未命名.YDBX")));
        run.main->action(QStringLiteral("act1_DCBZSJ2"))->trigger();
        EXPECT_EQ(prompts.last(), QStringLiteral("单项工程名称不能重复，请修改后再重新导出接口数据！"));
        EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("未命名.YDBX"))));

        // Named in their frames; the tree follows.
        run.clickNode(gym);
        ASSERT_FALSE(run.main->FrameXmxx->edtXMMC->isReadOnly());
        typeName(run.main->FrameXmxx->edtXMMC, QStringLiteral("体育馆"));
        run.clickNode(gym->child(0));
        ASSERT_FALSE(run.main->FrameZyxx->edt_xx_zymc->isReadOnly());
        typeName(run.main->FrameZyxx->edt_xx_zymc, QStringLiteral("体育馆建筑"));
        run.clickNode(canteen);
        typeName(run.main->FrameXmxx->edtXMMC, QStringLiteral("食堂"));
        run.clickNode(canteen->child(0));
        typeName(run.main->FrameZyxx->edt_xx_zymc, QStringLiteral("食堂建筑"));
        EXPECT_EQ(gym->text(0), QStringLiteral("体育馆"));
        EXPECT_EQ(canteen->child(0)->text(0), QStringLiteral("食堂建筑"));
        run.main->grab().save(QStringLiteral(ROADS_SHOT_DIR "/quarvel-named-projects.png"));

        run.clickButton(QStringLiteral("tbtn_save"));
        ASSERT_TRUE(waitUntil([&] { return prompts.last() == QStringLiteral("保存成功！"); }))
            << prompts.prompts->messages().join(QLatin1Char('|')).toStdString();
        prompts.prompts->queueAnswer(platform::Prompter::Answer::Yes);
        run.clickButton(QStringLiteral("tbtn_quit"));
        ASSERT_TRUE(waitUntil([&] { return !run.main->isVisible(); }));
    }

    // Opened again: the names came back with the package.
    WorkbenchRun again(cost::quarvelEdition(), {}, prompts.prompts);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(again.main, suite::test::kPatienceMs));
    ASSERT_TRUE(again.openPackage(package));
    const QStringList reopened = treeLines(again.tree());
    EXPECT_TRUE(reopened.contains(QStringLiteral(" 体育馆#3"))) << reopened.join(u'\n').toStdString();
    EXPECT_TRUE(reopened.contains(QStringLiteral("  体育馆建筑#4"))) << reopened.join(u'\n').toStdString();
    EXPECT_TRUE(reopened.contains(QStringLiteral(" 食堂#4")));
    EXPECT_TRUE(reopened.contains(QStringLiteral("  食堂建筑#5")));

    // Exported: the file carries the names where the tree has them.
    const QString exported = dir.file(QStringLiteral("命名后.YDBX"));
    prompts.prompts->queuePath(exported);
    again.main->action(QStringLiteral("act1_DCBZSJ2"))->trigger();
    ASSERT_EQ(prompts.last(), QStringLiteral("成功导出YDB接口文件！")) << prompts.prompts->messages().join(u'|').toStdString();
    const QString xml = QString::fromUtf8(
        suite::test::runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), exported, QStringLiteral("Projects.xml")}).out);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("<SectionalWorks[^>]*Name=\"体育馆\"[^>]*>\\s*<UnitWorks[^>]*"
                                                  "Name=\"体育馆建筑\""))
                    .match(xml)
                    .hasMatch())
        << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("Name=\"食堂建筑\"")));
    EXPECT_FALSE(xml.contains(QStringLiteral("Name=\"单项工程\"")));

    // Imported back: the names pair every node, and 确定 takes them without
    // "必须选择对应所有目录！".
    QStringList mapped;
    importConfirmingTheMapping(prompts, again.main->action(QStringLiteral("act1_DRBZSJ2")), exported, [&](QDialog* dialog) {
        if (auto* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("treeMLDY")))
            mapped = treeLines(tree);
        dialog->grab().save(QStringLiteral(ROADS_SHOT_DIR "/quarvel-named-mapping.png"));
    });
    EXPECT_TRUE(mapped.contains(QStringLiteral(" 体育馆#体育馆"))) << mapped.join(u'\n').toStdString();
    EXPECT_TRUE(mapped.contains(QStringLiteral("  食堂建筑#食堂建筑"))) << mapped.join(u'\n').toStdString();
    for (const QString& said : prompts.prompts->messages())
        EXPECT_FALSE(said.startsWith(QStringLiteral("必须选择对应所有目录"))) << said.toStdString();
    EXPECT_EQ(treeLines(again.tree()), reopened);
    prompts.prompts->queueAnswer(platform::Prompter::Answer::No);
    again.clickButton(QStringLiteral("tbtn_quit"));
    EXPECT_TRUE(waitUntil([&] { return !again.main->isVisible(); }));
}
