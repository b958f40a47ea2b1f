// The merge's walk through the bill over the rows the staging sorted is the
// walk the statements make: a bill with numbers of every kind (leading
// zeros, text, none, negative, beyond 64 bits, blanks), headings, items,
// norms and measure items, rows of no unit and of a unit the file alone
// has, items the tender holds twice or not at all, imported once as the own
// rules do it and once through the statements, gives the same project and
// the same staging.

#include "YdbTestSupport.h"

#include "common/sqlite/Connection.h"
#include "common/sqlite/InterfaceMerge.h"
#include "cost/interchange/YdbImport.h"
#include "platform/Prompter.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace ydbtest;
using suite::test::ScratchDir;

namespace {

// A dump with the keys drawn at random (32 hexadecimal digits) blanked.
QString withoutKeys(const QString& dump)
{
    static const QRegularExpression key(QStringLiteral("'[0-9A-F]{32}'"));
    return QString(dump).replace(key, QStringLiteral("'key'"));
}

} // namespace

TEST(YdbMerge, TheWalkOverTheSortedStagingIsTheStatementsWalk)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    ScratchDir dir;
    const ImportScene scene(dir);
    {
        sqlite::Connection db(scene.db);
        db.executeScript(QStringLiteral(
            "INSERT INTO ZT_FBFXQD(ZMID,GUID,ZYID,XH,SJLB,XMBM,XMMC,JLDW,GCSL,BJBZ) VALUES"
            " (1000,'g1000',1,'010',1,NULL,'分部',NULL,NULL,1),"
            " (1001,'g1001',1,'10',2,'010102001001','挖土','m3',5,1),"
            " (1002,'g1002',1,'abc',3,NULL,'定额',NULL,1,1),"
            " (1003,'g1003',1,NULL,2,'010102001002','无序号','m3',5,1),"
            " (1004,'g1004',1,'-3',3,NULL,'负序',NULL,1,1),"
            " (1005,'g1005',1,'99999999999999999999',4,'011701001001','措施','项',1,1),"
            " (1006,'g1006',1,' 7',5,NULL,'措施定额',NULL,1,1),"
            " (1007,'g1007',2,'2',2,'030101001001','重复编码','台',1,1),"
            " (1008,'g1008',2,'3',3,NULL,'重复下',NULL,1,1),"
            " (1009,'g1009',2,'4',2,'030101009009','招标缺','台',1,1),"
            " (1010,'g1010',2,'5',3,NULL,'缺下',NULL,1,1),"
            " (1011,'g1011',3,'1',6,NULL,'其它',NULL,1,1),"
            " (1012,'g1012',3,'1',0,NULL,'零',NULL,1,1),"
            " (1013,'g1013',3,'02',5,NULL,'孤立措施定额',NULL,1,1),"
            " (1014,'g1014',NULL,'1',2,'010101001001','无单位',NULL,1,1),"
            " (1015,'g1015',99,'1',2,'010101001001','文件独有单位',NULL,1,1),"
            " (1016,'g1016',99,'2',3,NULL,'其下',NULL,1,1);"
            "INSERT INTO M_FBFXQD SELECT * FROM ZT_FBFXQD WHERE ZMID BETWEEN 1000 AND 1016 AND ZMID <> 1009;"
            "INSERT INTO M_FBFXQD(ZMID,GUID,ZYID,XH,SJLB,XMBM,XMMC,BJBZ)"
            " VALUES (2000,'g2000',2,'9',2,'030101001001','重复编码二',1);"));
    }
    const QString file = dir.file(QStringLiteral("bill.YDB"));
    ASSERT_EQ(exportProject(scene.db, file), QStringList{QStringLiteral("成功导出YDB接口文件！")});

    // The own rules as the import takes them, then the same rules given as
    // a policy: the staging then leaves the marks to the walk's statements.
    cost::interchange::YdbMergePolicy rules;
    QStringList projects, stagings;
    for (const bool statements : {false, true}) {
        const QString db = dir.file(statements ? QStringLiteral("b.sdb") : QStringLiteral("a.sdb"));
        const QString work = dir.file(statements ? QStringLiteral("work-b") : QStringLiteral("work-a"));
        ASSERT_TRUE(QFile::copy(scene.db, db));
        QDir().mkpath(work);
        platform::ScriptedPrompter prompts;
        sqlite::merge::MergeProgress progress;
        {
            sqlite::Connection c(db);
            cost::interchange::YdbImport run(c, prompts, progress);
            if (statements)
                run.policy = &rules;
            ASSERT_TRUE(run.runFile(file, work, QString()).imported) << qPrintable(prompts.messages().join(u'\n'));
        }
        projects << withoutKeys(workingDump(db));
        stagings << withoutKeys(stagingDump(db));
    }
    EXPECT_TRUE(projects[0] == projects[1]) << "the working tables differ";
    EXPECT_TRUE(stagings[0] == stagings[1]) << "the staging differs";

    // The bill took what the rules take: the item the tender holds once
    // with the norm the passes put under it, a norm after an accepted
    // measure item; not the item the tender holds twice, the one it lacks
    // or the file's own unit.
    const QString kept = sqliteValue(dir.file(QStringLiteral("a.sdb")),
                                     QStringLiteral("select group_concat(ZMID) from (select ZMID from ZT_FBFXQD where "
                                                    "ZMID in (1001,1002,1007,1008,1009,1015,1016) order by ZMID)"));
    EXPECT_EQ(kept, QStringLiteral("1001,1002,1008"));
    // A norm names the item above it in the passes' order: the unnumbered
    // item goes first, then -3, then "abc" (0).
    EXPECT_EQ(sqliteValue(dir.file(QStringLiteral("a.sdb")), QStringLiteral("select BZ3 from Y_FBFXQD where ZMID=1002")),
              QStringLiteral("1003"));
}
