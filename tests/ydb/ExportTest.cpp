// The YDB export's refusals and its one write: duplicate names refuse before
// anything is written, No to the question and every failing write step leave
// the old target byte for byte with no temporary file beside it, and the
// bill rows are all written whatever their parents.

#include "YdbTestSupport.h"

#include "common/ProgressState.h"
#include "common/sqlite/Connection.h"
#include "cost/interchange/YdbExport.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"
#include "platform/access/AccessFile.h"
#include "tests/dbfixture/ProjectFixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace ydbtest;
using suite::test::ScratchDir;

namespace {

QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

TEST(YdbExport, DuplicateNamesRefuseBeforeAnythingIsWritten)
{
    const struct {
        const char* sql;
        const char* message;
    } cases[] = {
        {"update XMXX set XMMC='教学楼' where XMID=2", "单项工程名称不能重复，请修改后再重新导出接口数据！"},
        {"update ZYXX set ZYMC='建筑与装饰工程' where ZYID=2", "单位工程名称不能重复，请修改后再重新导出接口数据！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        ScratchDir dir;
        const QString db = dir.file(QStringLiteral("p.sdb"));
        dbfixture::ProjectFixture::create(db);
        sqlite::Connection(db).execute(QString::fromUtf8(c.sql));
        QDir().mkpath(dir.file(QStringLiteral("out")));
        QDir().mkpath(dir.file(QStringLiteral("work")));
        EXPECT_EQ(exportProject(db, dir.file(QStringLiteral("out/x.YDB")), dir.file(QStringLiteral("work"))),
                  QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(filesIn(dir.file(QStringLiteral("out"))), QStringList());
        EXPECT_EQ(filesIn(dir.file(QStringLiteral("work"))), QStringList());
    }
    // The same unit name under two single projects is exported.
    ScratchDir dir;
    const QString db = dir.file(QStringLiteral("p.sdb"));
    dbfixture::ProjectFixture::create(db);
    sqlite::Connection(db).execute(QStringLiteral("update ZYXX set ZYMC='建筑与装饰工程' where ZYID=3"));
    EXPECT_EQ(exportProject(db, dir.file(QStringLiteral("x.YDB")), dir.path()),
              QStringList{QStringLiteral("成功导出YDB接口文件！")});
}

TEST(YdbExport, NoOrAFailingWriteLeavesTheOldTarget)
{
    ScratchDir dir;
    const QString db = dir.file(QStringLiteral("p.sdb"));
    dbfixture::ProjectFixture::create(db);
    const QString outDir = dir.file(QStringLiteral("out"));
    const QString work = dir.file(QStringLiteral("work"));
    QDir().mkpath(outDir);
    QDir().mkpath(work);
    const QString target = outDir + QStringLiteral("/x.YDB");
    const QByteArray old("the earlier file");
    suite::test::writeFile(target, old);

    sqlite::Connection c(db);
    common::ProgressState progress;
    {
        platform::ScriptedPrompter prompts;
        prompts.queueAnswer(platform::Prompter::Answer::No);
        cost::interchange::YdbExport run(c, prompts, progress);
        run.templateFile = templateFile();
        run.workDir = work;
        EXPECT_FALSE(run.runFile(outDir + QStringLiteral("/x.txt")));
        EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("文件已经存在，是否替换？")});
    }
    EXPECT_EQ(suite::test::readFile(target), old);
    EXPECT_EQ(filesIn(outDir), QStringList{QStringLiteral("x.YDB")});
    EXPECT_EQ(filesIn(work), QStringList());

    // The template missing.
    {
        platform::ScriptedPrompter prompts;
        cost::interchange::YdbExport run(c, prompts, progress);
        run.templateFile = dir.file(QStringLiteral("none.YDB"));
        run.workDir = work;
        EXPECT_FALSE(run.runFile(target));
        EXPECT_EQ(prompts.messages().last(), QStringLiteral("YDB模板文件不存在！"));
    }

    // Each write, flush and rename step failing in turn, until the steps run
    // out and the export lands.
    bool landed = false;
    for (long n = 1; n < 400 && !landed; ++n) {
        SCOPED_TRACE(n);
        platform::ScriptedPrompter prompts;
        cost::interchange::YdbExport run(c, prompts, progress);
        run.templateFile = templateFile();
        run.workDir = work;
        platform::filefault::arm(n);
        const bool ok = run.runFile(target);
        const bool fired = platform::filefault::fired();
        platform::filefault::arm(0);
        EXPECT_EQ(filesIn(work), QStringList());
        EXPECT_EQ(filesIn(outDir), QStringList{QStringLiteral("x.YDB")});
        if (fired) {
            EXPECT_FALSE(ok);
            // The work copy's own steps fail as its connection, the rest as the export.
            const QString said = prompts.messages().last();
            EXPECT_TRUE(said == QStringLiteral("连接接口文件失败，不能导出数据！")
                        || said.startsWith(QStringLiteral("导出YDB接口文件失败！\r\n异常类名称:")))
                << said.toStdString();
            EXPECT_EQ(suite::test::readFile(target), old);
        } else {
            EXPECT_TRUE(ok);
            landed = true;
        }
    }
    ASSERT_TRUE(landed);
    platform::access::AccessFile f;
    EXPECT_TRUE(f.open(target)) << qPrintable(f.errorString());
}

// Rows whose parent is gone are written too: pages run until one comes back
// short, not to the count of rows with a parent.
TEST(YdbExport, EveryBillRowIsWrittenWhateverItsParent)
{
    ScratchDir dir;
    const QString db = dir.file(QStringLiteral("p.sdb"));
    dbfixture::ProjectFixture::create(db);
    {
        sqlite::Connection c(db);
        c.execute(QStringLiteral("delete from FBFXQD where ZMID in (select ZMID from HLB limit 2)"));
    }
    const QString file = dir.file(QStringLiteral("x.YDB"));
    ASSERT_EQ(exportProject(db, file, dir.path()), QStringList{QStringLiteral("成功导出YDB接口文件！")});
    platform::access::AccessFile f;
    ASSERT_TRUE(f.open(file));
    for (const char* table : {"HLB", "MXB", "FBFXQD", "CJHZB"})
        EXPECT_EQ(f.rowCount(QString::fromLatin1(table)),
                  sqliteValue(db, QStringLiteral("select count(*) from ") + QString::fromLatin1(table)).toLongLong())
            << table;
}
