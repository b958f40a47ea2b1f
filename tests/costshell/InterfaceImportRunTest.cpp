// quarvel-run import-ydbx: the main window's zip interface-file import on a
// project database, the mapping dialog answered three ways.
#include "tests/dbfixture/ProjectFixture.h"
#include "tests/support/TestSupport.h"

#include <QString>

#include <gtest/gtest.h>

using suite::test::runTool;
using suite::test::ScratchDir;

TEST(QuarvelRunImportYdbx, MappingAnsweredThreeWays)
{
    SUITE_REQUIRE_TOOL("zip");
    SUITE_REQUIRE_TOOL("sqlite3");
    ScratchDir dir;
    const QString ydbx = dir.file(QStringLiteral("f.YDBX"));
    ASSERT_EQ(runTool(QStringLiteral("zip"),
                      {QStringLiteral("-q"), ydbx, QStringLiteral("Projects.xml"), QStringLiteral("u1.xml"),
                       QStringLiteral("units/u2.xml"), QStringLiteral("u3.xml"), QStringLiteral("u4.xml"),
                       QStringLiteral("u5.xml")},
                      {}, 60000, suite::test::fixturePath(QStringLiteral("ydbx")))
                  .exitCode,
              0);
    // A choice of another name: 确定 refuses it, and the dialog closed
    // without 确定 leaves the pairs the names made.
    suite::test::writeFile(dir.file(QStringLiteral("map.txt")), "ZY1=ZY2\n");
    struct Case {
        const char* map;
        int exitCode;
        QStringList said;
        const char* billRows;   // ZT_FBFXQD afterwards
    };
    // The file's items whose codes the tender lacks are named before the
    // import's success (the first line of that message).
    const QString lost = QStringLiteral("message: 以下清单项的项目编码与招标清单不符，没有导入，其定额子目一并未导入：");
    const Case cases[] = {
        {"auto", 0, {lost, QStringLiteral("message: 成功导入YDB接口文件！")}, "20"},
        {"cancel", 1, {QStringLiteral("message: 没有对应目录，不能导入！")}, "21"},
        {"map.txt", 0,
         {QStringLiteral("message: 所选择目录名称与招标文件目录不一致，不能导入！"), lost,
          QStringLiteral("message: 成功导入YDB接口文件！")},
         "20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        const QString db = dir.file(QStringLiteral("p.sdb"));
        dbfixture::ProjectFixture::create(db);
        const auto r = runTool(QStringLiteral(QUARVEL_RUN),
                               {QStringLiteral("import-ydbx"), ydbx, QStringLiteral("--db"), db, QStringLiteral("--map"),
                                dir.file(QString::fromLatin1(c.map)).endsWith(QStringLiteral(".txt"))
                                    ? dir.file(QString::fromLatin1(c.map))
                                    : QString::fromLatin1(c.map)},
                               {}, 300000);
        const QString out = QString::fromUtf8(r.out);
        EXPECT_EQ(r.exitCode, c.exitCode) << out.toStdString() << r.err.toStdString();
        QStringList said;
        for (const QString& line : out.split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("message: ")))
                said << line;
        EXPECT_EQ(said, c.said);
        EXPECT_TRUE(out.contains(QStringLiteral("    安装工程 [2]"))) << out.toStdString();
        const auto count = runTool(QStringLiteral("sqlite3"), {db, QStringLiteral("select count(*) from ZT_FBFXQD")});
        EXPECT_EQ(QString::fromUtf8(count.out).trimmed(), QString::fromLatin1(c.billRows));
        EXPECT_EQ(out.contains(QStringLiteral("kept ")), c.exitCode == 0);
    }
}
