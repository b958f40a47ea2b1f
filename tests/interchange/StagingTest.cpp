// The readers on the fixture file, zipped with zip: every staging table read
// back with sqlite3 against CSV written by hand from the readers' rules.
#include "YdbxTestSupport.h"

#include "common/sqlite/Connection.h"
#include "cost/interchange/InterfaceReader.h"
#include "cost/model/InterfaceFile.h"
#include "platform/Prompter.h"
#include "tests/dbfixture/ProjectFixture.h"

#include <QDateTime>
#include <QDir>

#include <gtest/gtest.h>

using namespace ydbxtest;
using suite::test::ScratchDir;

namespace {

const QDateTime kNow(QDate(2024, 3, 9), QTime(8, 7, 6));

// Stages the file into a fresh template database; the shape refusal's
// result and its messages come back.
struct Staged {
    QString db;
    int result = -1;
    QStringList messages;
};

Staged stage(const ScratchDir& dir, const QString& ydbx, const QString& name = QStringLiteral("staged.sdb"))
{
    Staged s;
    s.db = dir.file(name);
    dbfixture::ProjectFixture::createTemplate(s.db);
    sqlite::Connection db(s.db);
    platform::ScriptedPrompter prompter;
    cost::interchange::TInterfaceReader reader(db, prompter);
    reader.now = [] { return kNow; };
    const auto x = cost::interfacefile::extractInterfaceFile(ydbx, dir.file(QStringLiteral("run")));
    EXPECT_TRUE(x.ok()) << x.zip.message.toStdString();
    if (!x.ok())
        return s;
    s.result = reader.bd_SaveConsProg(
        cost::ConstructionProject::LoadConstructionProject(x.folder + QStringLiteral("/Projects.xml")), x.folder);
    s.messages = prompter.messages();
    QDir(x.folder).removeRecursively();
    return s;
}

// The table's rows in the expected file's columns and order.
void expectTable(const QString& db, const QString& table, const QString& order)
{
    SCOPED_TRACE(table.toStdString());
    const QList<QStringList> expected = expectedRows(table);
    ASSERT_FALSE(expected.isEmpty());
    const QList<QStringList> actual =
        sqliteRows(db, QStringLiteral("select %1 from %2 order by %3").arg(expected.first().join(u','), table, order));
    EXPECT_EQ(lines(actual), lines(expected));
}

} // namespace

TEST(YdbxStaging, EveryTableAsTheReadersRulesGiveIt)
{
    SUITE_REQUIRE_TOOL("zip");
    SUITE_REQUIRE_TOOL("sqlite3");
    ScratchDir dir;
    const Staged s = stage(dir, makeYdbx(dir, QStringLiteral("fixture")));
    ASSERT_EQ(s.result, 0) << s.messages.join(u'|').toStdString();
    EXPECT_TRUE(s.messages.isEmpty());

    const std::pair<const char*, const char*> tables[] = {
        {"Y_BDXX", "ID"},   {"Y_XMXX", "XMID"},   {"Y_ZYXX", "ZYID"},   {"Y_ZYFYB", "ID"},   {"Y_FBFXQD", "ZMID"},
        {"Y_HLB", "HLID"},  {"Y_ZYFYMXB", "ID"},  {"Y_QTXMQD", "ID"},   {"Y_CJHZB", "ID"},
    };
    for (const auto& [table, order] : tables)
        expectTable(s.db, QString::fromLatin1(table), QString::fromLatin1(order));

    // What the CSV cannot show: the zeros and empty texts the bill rows
    // always carry, BZ3 only on norms, no unit amounts.
    EXPECT_EQ(sqliteValue(s.db, QStringLiteral("select count(*) from Y_FBFXQD where DEBH<>'' or HSS<>'' or DEZHDJ<>0 "
                                               "or RGC<>0 or CLC<>0 or JXC<>0 or WJJC<>0")),
              QStringLiteral("0"));
    EXPECT_EQ(sqliteValue(s.db, QStringLiteral("select count(*) from Y_FBFXQD where SJLB in (1,2,4) and BZ3 is not null")),
              QStringLiteral("0"));
    EXPECT_EQ(sqliteValue(s.db, QStringLiteral("select count(*) from Y_ZYXX where ZYZJ is not null or QDRGF is not "
                                               "null or AQWMFHJ is not null")),
              QStringLiteral("0"));
    // Every staged row has its own GUID of 32 upper-case hexadecimal digits.
    QStringList guids;
    for (const char* t : {"Y_BDXX", "Y_XMXX", "Y_ZYXX", "Y_ZYFYB", "Y_FBFXQD", "Y_HLB", "Y_ZYFYMXB", "Y_QTXMQD",
                          "Y_CJHZB"})
        guids << QStringLiteral("select GUID from %1").arg(QLatin1String(t));
    const QString all = guids.join(QStringLiteral(" union all "));
    EXPECT_EQ(sqliteValue(s.db, QStringLiteral("select count(*) from (%1) where length(GUID)<>32 or GUID glob "
                                               "'*[^0-9A-F]*'").arg(all)),
              QStringLiteral("0"));
    EXPECT_EQ(sqliteValue(s.db, QStringLiteral("select count(*)-count(distinct GUID) from (%1)").arg(all)),
              QStringLiteral("0"));
    // The readers write no extras and none of the three tables they leave.
    EXPECT_EQ(sqliteValue(s.db, QStringLiteral("select (select count(*) from X_ChargeItem)+(select count(*) from "
                                               "X_AttrInfoItem)+(select count(*) from X_AddiInfoItem)+(select count(*) "
                                               "from X_Costs)+(select count(*) from X_PriceCost)+(select count(*) from "
                                               "Y_MXB)+(select count(*) from Y_QTXX)+(select count(*) from Y_XMTZB)")),
              QStringLiteral("0"));
}

// The project-level values that fall back, one edit each.
TEST(YdbxStaging, SectionValuesFallBack)
{
    SUITE_REQUIRE_TOOL("zip");
    SUITE_REQUIRE_TOOL("sqlite3");
    struct Case {
        const char* label;
        Edit edit;
        const char* column;
        QString expected;
    };
    const Case cases[] = {
        {"a compile date that is no date stages now",
         {QStringLiteral("Projects.xml"), "CompileDate=\"2023-11-05\"", "CompileDate=\"二〇二三年\""}, "BZRQ",
         QStringLiteral("2024-03-09 08:07:06")},
        {"a compile time comes along",
         {QStringLiteral("Projects.xml"), "CompileDate=\"2023-11-05\"", "CompileDate=\"2023-11-05 14:30:00\""},
         "BZRQ", QStringLiteral("2023-11-05 14:30:00")},
        {"the project information's total when it is not 0",
         {QStringLiteral("Projects.xml"), "Name=\"城南学校\" CompileDate=\"2023-11-05\" Total=\"0\"",
          "Name=\"城南学校\" CompileDate=\"2023-11-05\" Total=\"500.25\""},
         "XMZJ", QStringLiteral("500.25")},
        {"no number in either total gives 0",
         {QStringLiteral("Projects.xml"), "<Projectfee Name=\"城南学校改扩建工程\" Total=\"1234.5\"",
          "<Projectfee Name=\"城南学校改扩建工程\" Total=\"1,234.5\""},
         "XMZJ", QStringLiteral("0.0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        const Staged s = stage(dir, makeYdbx(dir, QStringLiteral("edited"), {c.edit}));
        ASSERT_EQ(s.result, 0);
        EXPECT_EQ(sqliteValue(s.db, QStringLiteral("select %1 from Y_BDXX").arg(QLatin1String(c.column))), c.expected);
    }
}

// Unit works directly under Projectfee, before and after the single
// projects: staged after the single projects' units, numbered on, in the
// single project of key 0 (the section's label, their totals' sum).
TEST(YdbxStaging, UnitsDirectlyUnderTheSectionComeLast)
{
    SUITE_REQUIRE_TOOL("zip");
    SUITE_REQUIRE_TOOL("sqlite3");
    ScratchDir dir;
    const Staged s = stage(dir, makeYdbx(dir, QStringLiteral("direct"),
        {{QStringLiteral("Projects.xml"), "<ProjectCosts/>",
          "<ProjectCosts/><UnitWorks RelFileName=\"u5.xml\" Name=\"散项\" Total=\"12.5\"/>"},
         {QStringLiteral("Projects.xml"), "\n  </Projectfee>",
          "<UnitWorks RelFileName=\"u4.xml\" Name=\"零星\" Total=\"0.25\"/>\n  </Projectfee>"}}));
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.messages, QStringList{});
    EXPECT_EQ(lines(sqliteRows(s.db, QStringLiteral("select XH,XMID,XMMC,XMZJ from Y_XMXX order by XMID"))),
              (QStringList{QStringLiteral("XH|XMID|XMMC|XMZJ"), QStringLiteral("0|0|标段直属单位工程|12.75"),
                           QStringLiteral("1|1|教学楼|800.5"), QStringLiteral("2|2|室外工程|0.0")}));
    EXPECT_EQ(lines(sqliteRows(s.db, QStringLiteral("select ZYID,XMID,ZYMC from Y_ZYXX order by ZYID"))),
              (QStringList{QStringLiteral("ZYID|XMID|ZYMC"), QStringLiteral("1|1|建筑与装饰工程"),
                           QStringLiteral("2|1|安装工程"), QStringLiteral("3|2|室外道路工程"),
                           QStringLiteral("4|2|室外排水工程"), QStringLiteral("5|2|园林绿化工程"),
                           QStringLiteral("6|0|散项"), QStringLiteral("7|0|零星")}));
    // Their tables are staged under their numbers like any unit's.
    EXPECT_EQ(sqliteValue(s.db, QStringLiteral("select group_concat(CJMC) from Y_CJHZB where ZYID=6")),
              QStringLiteral("苗木"));
    EXPECT_EQ(sqliteValue(s.db, QStringLiteral("select (select count(*) from Y_FBFXQD where ZYID=7)="
                                               "(select count(*) from Y_FBFXQD where ZYID=4)")),
              QStringLiteral("1"));
}

// The works tree's shape the readers refuse: the message, and what was
// staged before it (the import goes on to the mapping with it).
TEST(YdbxStaging, ShapeRefusalsSayWhy)
{
    SUITE_REQUIRE_TOOL("zip");
    SUITE_REQUIRE_TOOL("sqlite3");
    struct Case {
        const char* label;
        Edit edit;
        const char* message;
        const char* singles;   // Y_XMXX rows staged before the refusal
    };
    const Case cases[] = {
        {"a nested single project in the second",
         {QStringLiteral("Projects.xml"), "<UnitWorks RelFileName=\"u3.xml\"",
          "<SectionalWorks Name=\"嵌套\"/><UnitWorks RelFileName=\"u3.xml\""},
         "导入出错，程序不支持多级关联的单项工程", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        const Staged s = stage(dir, makeYdbx(dir, QStringLiteral("shape"), {c.edit}));
        EXPECT_EQ(s.result, 1);
        EXPECT_EQ(s.messages, QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(sqliteValue(s.db, QStringLiteral("select count(*) from Y_BDXX")), QStringLiteral("1"));
        EXPECT_EQ(sqliteValue(s.db, QStringLiteral("select count(*) from Y_XMXX")), QString::fromLatin1(c.singles));
    }
}
