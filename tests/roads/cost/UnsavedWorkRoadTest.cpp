// A save that fails, then 退出 or the window's close box, in Quarvel and in
// Zentrow: the user may go back to a project that stays open with its work
// folder, or end it knowingly, when the work is kept where the user's files
// live (beside the project's file, else in the documents folder) and told;
// either way nothing is deleted, the work opens again after a new start, and
// its 保存 asks where. The save is made to fail by a folder that cannot be
// written (its reason said) and by a failing disk step.
#include "CostRoadSupport.h"

#include "platform/FileReplace.h"
#include "tests/support/ReadOnlyFolder.h"

#include <QFile>
#include <QStandardPaths>

#include <optional>

#include <gtest/gtest.h>

using namespace costroad;
using suite::test::ScratchDir;
using Answer = platform::Prompter::Answer;

namespace {

const QString kSavedQuestion = QStringLiteral("您是否已经保存或已经生成投标清单文件？");
const QString kKeptText = QStringLiteral("未保存的工程已保留在文件夹：\n");

enum class Fault { ReadOnlyFolder, FailingDisk };
enum class Trigger { QuitButton, CloseBox };

struct Road {
    bool zentrow;
    Fault fault;
    Trigger trigger;
    bool keep;   // the second question answered yes
};

std::string nameOf(const Road& r)
{
    return std::string(r.zentrow ? "Zentrow" : "Quarvel") + ", "
           + (r.fault == Fault::ReadOnlyFolder ? "read-only folder" : "failing disk") + ", "
           + (r.trigger == Trigger::QuitButton ? "退出" : "close box") + ", " + (r.keep ? "ends knowingly" : "goes back");
}

// The single projects' names of a saved package's database.
QString singlesIn(const QString& package, const ScratchDir& dir)
{
    const QString db = extractDatabase(package, dir);
    return db.isEmpty() ? QString()
                        : onDisk(db, QStringLiteral("SELECT group_concat(XMMC, '|') FROM "
                                                    "(SELECT XMMC FROM ZT_XMXX ORDER BY CAST(XH AS INTEGER))"));
}

void trigger(WorkbenchRun& run, Trigger t)
{
    if (t == Trigger::QuitButton)
        run.clickButton(QStringLiteral("tbtn_quit"));
    else
        run.main->close();   // what the window manager's close box asks for
}

} // namespace

TEST(UnsavedWorkRoad, AFailedSaveNeitherEndsTheProjectNorDeletesItsWork)
{
    SUITE_REQUIRE_TOOL("unzip");
    SUITE_REQUIRE_TOOL("sqlite3");
    SUITE_REQUIRE_TOOL("cmp");
    const Road roads[] = {
        {false, Fault::ReadOnlyFolder, Trigger::QuitButton, false},
        {false, Fault::ReadOnlyFolder, Trigger::CloseBox, true},
        {false, Fault::FailingDisk, Trigger::CloseBox, false},
        {false, Fault::FailingDisk, Trigger::QuitButton, true},
        {true, Fault::ReadOnlyFolder, Trigger::CloseBox, false},
        {true, Fault::ReadOnlyFolder, Trigger::QuitButton, true},
        {true, Fault::FailingDisk, Trigger::QuitButton, false},
        {true, Fault::FailingDisk, Trigger::CloseBox, true},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(nameOf(road));
        ScratchDir dir;
        ScriptedPrompts prompts;
        const cost::TWorkbenchEdition& edition = road.zentrow ? cost::zentrowEdition() : cost::quarvelEdition();
        // The project lives where a user's files do, not in the temp folder.
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString folder = documents + QStringLiteral("/投标");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const QString package = folder + (road.zentrow ? QStringLiteral("/招标样例.vel") : QStringLiteral("/城南学校.tkzj"));
        QString singlesBefore;
        QString keptFolder;
        {
            WorkbenchRun run(edition, {}, prompts.prompts);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(run.main));
            // A project saved once into the folder: Quarvel opens a package
            // from it, Zentrow imports a tender file and saves it there.
            long saveSteps = 0;
            if (road.zentrow) {
                prompts.prompts->queuePath(exchangeSampleAs(dir, "1", QStringLiteral("招标样例.TSZB")));
                run.clickButton(QStringLiteral("tbtn_new"));
                ASSERT_TRUE(waitUntil([&] { return prompts.last() == QStringLiteral("导入成功！"); }))
                    << prompts.prompts->messages().join(QLatin1Char('|')).toStdString();
                prompts.prompts->queuePath(package);
                run.clickButton(QStringLiteral("tbtn_save"));
                ASSERT_TRUE(waitUntil([&] { return prompts.last() == QStringLiteral("保存成功！"); }))
                    << prompts.prompts->messages().join(QLatin1Char('|')).toStdString();
            } else {
                QFile::rename(projectPackage(dir, QStringLiteral("城南学校.tkzj")), package);
                prompts.prompts->queuePath(package);
                run.clickButton(QStringLiteral("tbtn_open"));
                ASSERT_TRUE(waitUntil([&] { return run.tree()->topLevelItemCount() == 1; }))
                    << prompts.prompts->messages().join(QLatin1Char('|')).toStdString();
            }
            // The file steps of one whole save over the package; the last
            // renames the new package over it.
            platform::filefault::arm(1L << 30);
            run.clickButton(QStringLiteral("tbtn_save"));
            ASSERT_TRUE(waitUntil([&] { return prompts.last() == QStringLiteral("保存成功！"); }))
                << prompts.prompts->messages().join(QLatin1Char('|')).toStdString();
            saveSteps = platform::filefault::steps();
            platform::filefault::arm(0);
            singlesBefore = singlesIn(package, dir);
            ASSERT_FALSE(singlesBefore.isEmpty());
            const QString packageBefore = dir.file(QStringLiteral("package.before"));
            ASSERT_TRUE(QFile::copy(package, packageBefore));

            // Work not saved yet: a single project added from the tree's menu.
            QTreeWidgetItem* root = run.tree()->topLevelItem(0);
            const int singles = root->childCount();
            ASSERT_TRUE(run.chooseFromNodeMenu(root, QStringLiteral("新建单项工程")));
            ASSERT_TRUE(waitUntil([&] { return root->childCount() == singles + 1; }));
            const QStringList treeWithWork = treeLines(run.tree());
            const QString workDb = run.workDir + QLatin1Char('/') + run.main->G.gProjectDbName;

            // The save made to fail, then the way out: not saved, so it saves.
            std::optional<suite::test::ReadOnlyFolder> locked;
            if (road.fault == Fault::ReadOnlyFolder) {
                locked.emplace(folder);
                ASSERT_TRUE(locked->made());
            } else {
                platform::filefault::arm(saveSteps);
            }
            prompts.prompts->clear();
            prompts.prompts->queueAnswer(Answer::No);                            // not saved yet
            prompts.prompts->queueAnswer(road.keep ? Answer::Yes : Answer::No);  // 仍要退出吗？
            trigger(run, road.trigger);
            platform::filefault::arm(0);
            const QStringList said = prompts.prompts->messages();
            ASSERT_GE(said.size(), 3) << said.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(said.at(0), kSavedQuestion);
            EXPECT_EQ(said.at(1), QStringLiteral("保存文件出错！\r\n")
                                      + (road.fault == Fault::ReadOnlyFolder
                                             ? QStringLiteral("不能写入文件夹（没有写入权限或只读）：") + folder
                                             : QStringLiteral("原因：磁盘读写错误")));
            EXPECT_TRUE(said.at(2).startsWith(QStringLiteral("保存失败，仍要退出吗？"))) << said.at(2).toStdString();
            EXPECT_TRUE(said.at(2).contains(QStringLiteral("另选位置保存"))) << said.at(2).toStdString();
            // The package the save could not replace keeps its bytes.
            EXPECT_EQ(suite::test::runTool(QStringLiteral("cmp"), {package, packageBefore}).exitCode, 0);

            if (!road.keep) {
                // Back to the project: open, its work folder and database in place.
                EXPECT_EQ(said.size(), 3) << said.join(QLatin1Char('|')).toStdString();
                EXPECT_TRUE(run.main->isVisible());
                EXPECT_EQ(treeLines(run.tree()), treeWithWork);
                EXPECT_TRUE(QFileInfo(workDb).isFile());
                EXPECT_EQ(onDisk(workDb, QStringLiteral("SELECT count(*) FROM ZT_XMXX")),
                          QString::number(singles + 1));
                // Once the folder can take it, 保存 asks where and writes it.
                locked.reset();
                prompts.prompts->clear();
                prompts.prompts->queuePath(package);
                prompts.prompts->queueAnswer(Answer::Yes);   // 文件已经存在，是否替换？
                run.clickButton(QStringLiteral("tbtn_save"));
                ASSERT_TRUE(waitUntil([&] { return prompts.last() == QStringLiteral("保存成功！"); }))
                    << prompts.prompts->messages().join(QLatin1Char('|')).toStdString();
                prompts.prompts->queueAnswer(Answer::Yes);
                trigger(run, road.trigger);
                ASSERT_TRUE(waitUntil([&] { return !run.main->isVisible(); }));
            } else {
                // Ended knowingly: told where the work is, the window goes.
                ASSERT_EQ(said.size(), 4) << said.join(QLatin1Char('|')).toStdString();
                ASSERT_TRUE(said.at(3).startsWith(kKeptText)) << said.at(3).toStdString();
                keptFolder = said.at(3).mid(kKeptText.size()).section(QLatin1Char('\n'), 0, 0);
                EXPECT_TRUE(waitUntil([&] { return !run.main->isVisible(); }));
            }
            run.end();
        }

        QString reopen = package;
        if (road.keep) {
            // The kept package outlives the run where the message said:
            // beside the project's file, or in the documents folder when
            // that folder refuses files.
            ASSERT_FALSE(keptFolder.isEmpty());
            const QString keptRoot = (road.fault == Fault::ReadOnlyFolder ? documents : folder)
                                     + QStringLiteral("/未保存的工程");
            EXPECT_EQ(QFileInfo(keptFolder).path(), keptRoot) << keptFolder.toStdString();
            EXPECT_EQ(leftIn(keptFolder), QStringList{QFileInfo(package).fileName()});
            reopen = keptFolder + QLatin1Char('/') + QFileInfo(package).fileName();
            // The folder's package still holds the state before the change.
            EXPECT_EQ(singlesIn(package, dir), singlesBefore);
        }
        // The work opens again, with the single project added.
        EXPECT_EQ(singlesIn(reopen, dir), singlesBefore + QStringLiteral("|单项工程"));
        {
            WorkbenchRun again(edition, {reopen}, prompts.prompts);
            ASSERT_TRUE(waitUntil([&] { return again.tree()->topLevelItemCount() == 1; }))
                << prompts.prompts->messages().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(again.tree()->topLevelItem(0)->child(again.tree()->topLevelItem(0)->childCount() - 1)->text(0),
                      QStringLiteral("单项工程"));
            if (road.keep) {
                // 保存 of the kept copy asks where, and writes there.
                const QString chosen = folder + QStringLiteral("/另存") + QFileInfo(package).fileName();
                prompts.prompts->clear();
                prompts.prompts->queuePath(chosen);
                again.clickButton(QStringLiteral("tbtn_save"));
                ASSERT_TRUE(waitUntil([&] { return prompts.last() == QStringLiteral("保存成功！"); }))
                    << prompts.prompts->messages().join(QLatin1Char('|')).toStdString();
                EXPECT_EQ(prompts.prompts->shown().front().kind, QStringLiteral("save"));
                EXPECT_EQ(singlesIn(chosen, dir), singlesBefore + QStringLiteral("|单项工程"));
                // The kept copy itself stays as it was (its open made its .bak).
                EXPECT_EQ(singlesIn(reopen, dir), singlesBefore + QStringLiteral("|单项工程"));
                EXPECT_EQ(leftIn(keptFolder).size(), 2) << leftIn(keptFolder).join(QLatin1Char('|')).toStdString();
            }
            prompts.prompts->queueAnswer(Answer::Yes);
            again.clickButton(QStringLiteral("tbtn_quit"));
            ASSERT_TRUE(waitUntil([&] { return !again.main->isVisible(); }));
        }
        if (!keptFolder.isEmpty())
            QDir(QFileInfo(keptFolder).path()).removeRecursively();
        QDir(folder).removeRecursively();
    }
}
