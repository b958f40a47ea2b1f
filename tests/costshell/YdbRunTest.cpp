// quarvel-run export-ydb and import-ydb: the main window's Access
// interface-file actions on a project database: the export written and the
// replace question, the import with the mapping dialog answered two ways.
#include "tests/dbfixture/ProjectFixture.h"
#include "tests/support/TestSupport.h"

#include <QString>

#include <gtest/gtest.h>

using suite::test::runTool;
using suite::test::ScratchDir;

namespace {

// Keeps the lines that start with "message: ", in output order. Callers compare the whole list, so
// a missing or an extra message fails the test as surely as a wrong one; output without such a
// line gives an empty list.
QStringList said(const QString& out)
{
    QStringList lines;
    for (const QString& line : out.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("message: ")))
            lines << line;
    return lines;
}

// The fixture project exported into dir/out.YDB; its path.
QString exportedFixture(const ScratchDir& dir)
{
    // ExportThenImportBack builds the same path again to reach this database, so the name p.sdb
    // has to stay the same in both places.
    const QString db = dir.file(QStringLiteral("p.sdb"));
    dbfixture::ProjectFixture::create(db);
    // The target is passed as "out" without an extension, while the result is looked for under
    // out.YDB: the tool has to add the ending itself.
    const auto r = runTool(QStringLiteral(QUARVEL_RUN), {QStringLiteral("export-ydb"), db, dir.file(QStringLiteral("out"))},
                           {}, 300000);
    // ASSERT_ macros need a function returning void, so a failed export is recorded here but does
    // not stop the caller. That is why both tests assert that the file has content before going
    // on.
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(said(QString::fromUtf8(r.out)), QStringList{QStringLiteral("message: 成功导出YDB接口文件！")});
    return dir.file(QStringLiteral("out.YDB"));
}

} // namespace

TEST(QuarvelRunYdb, ExportThenImportBack)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    ScratchDir dir;
    const QString db = dir.file(QStringLiteral("p.sdb"));
    const QString ydb = exportedFixture(dir);
    const QByteArray written = suite::test::readFile(ydb);
    // An empty file would also let the byte comparison after the refused replacement pass without
    // proving anything.
    ASSERT_FALSE(written.isEmpty());

    // No to the question: the file stays byte for byte.
    auto r = runTool(QStringLiteral(QUARVEL_RUN),
                {QStringLiteral("export-ydb"), db, ydb, QStringLiteral("--replace"), QStringLiteral("no")}, {}, 300000);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(suite::test::readFile(ydb), written);

    struct Case {
        const char* map;
        int exitCode;
        QStringList said;
    };
    // The two mapping answers with the exit code and messages expected for each: "auto" imports,
    // "cancel" gives up with exit code 1.
    const Case cases[] = {
        {"auto", 0, {QStringLiteral("message: 成功导入YDB接口文件！")}},
        {"cancel", 1, {QStringLiteral("message: 没有对应目录，不能导入！")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        const QString project = dir.file(QStringLiteral("q.sdb"));
        dbfixture::ProjectFixture::create(project);
        // The dump covers the tables whose names match ZT_%, rows as well as definitions. It is
        // taken after the project is created anew for this case, so a change made by the case
        // before cannot enter the comparison.
        const QString before = QString::fromUtf8(runTool(QStringLiteral("sqlite3"), {project, QStringLiteral(".dump ZT_%")}).out);
        r = runTool(QStringLiteral(QUARVEL_RUN),
                    {QStringLiteral("import-ydb"), ydb, QStringLiteral("--db"), project, QStringLiteral("--map"),
                     QString::fromLatin1(c.map)},
                    {}, 300000);
        const QString out = QString::fromUtf8(r.out);
        EXPECT_EQ(r.exitCode, c.exitCode) << out.toStdString() << r.err.toStdString();
        EXPECT_EQ(said(out), c.said);
        // Expected for both answers, so the directory line has to be printed even when the mapping
        // is cancelled.
        EXPECT_TRUE(out.contains(QStringLiteral("    安装工程 [2]"))) << out.toStdString();
        // Compares two truth values: a "kept " line must appear when the import succeeds and must
        // be absent when it is cancelled.
        EXPECT_EQ(out.contains(QStringLiteral("kept ")), c.exitCode == 0);
        // A cancelled import must leave the ZT_ tables textually identical to the dump taken
        // before it.
        if (c.exitCode != 0) {
            EXPECT_EQ(QString::fromUtf8(runTool(QStringLiteral("sqlite3"), {project, QStringLiteral(".dump ZT_%")}).out), before);
        }
    }
}

// A tender item the file does not carry comes in from the tender, said; the
// items the file carries are all there.
TEST(QuarvelRunYdb, ATenderItemTheFileLacksComesFromTheTender)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    ScratchDir dir;
    const QString ydb = exportedFixture(dir);
    ASSERT_FALSE(suite::test::readFile(ydb).isEmpty());

    const QString project = dir.file(QStringLiteral("q.sdb"));
    dbfixture::ProjectFixture::create(project);
    // Trimming drops the line end sqlite3 prints, so a single value compares directly with a plain
    // string. The exit code is not looked at; a failing statement shows up as empty output.
    const auto sql = [&](const QString& statement) {
        return QString::fromUtf8(runTool(QStringLiteral("sqlite3"), {project, statement}).out).trimmed();
    };
    const QString items = QStringLiteral("select count(*) from ZT_FBFXQD where SJLB in (2,4)");
    const QString before = sql(items);
    // With no items at the start, the final count could not show that the file's items came in
    // too.
    ASSERT_NE(before, QStringLiteral("0"));
    // Clones ZYID, XH and JLDW from the first SJLB 2 row, so the new item sits beside a real one.
    // Its ZMID is the highest one plus 1000, clear of the existing keys, and its XMBM is the value
    // the later query looks for.
    sql(QStringLiteral("insert into M_FBFXQD(ZMID, ZYID, XH, SJLB, XMBM, XMMC, JLDW, GCSL, GUID) select "
                       "(select max(ZMID) + 1000 from M_FBFXQD), ZYID, XH, 2, '099999999999', '补入的清单', JLDW, 3, "
                       "'0123456789ABCDEF0123456789ABCDEF' from M_FBFXQD where SJLB=2 order by ZMID limit 1"));
    const auto r = runTool(QStringLiteral(QUARVEL_RUN),
                           {QStringLiteral("import-ydb"), ydb, QStringLiteral("--db"), project, QStringLiteral("--map"),
                            QStringLiteral("auto")},
                           {}, 300000);
    const QString out = QString::fromUtf8(r.out);
    EXPECT_EQ(r.exitCode, 0) << out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("message: 以下招标清单项在接口文件中没有，已按招标清单补入"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral(" 099999999999 补入的清单"))) << out.toStdString();
    // The quantity goes in as 3 and reads back as 3.0, a real number in sqlite3's output; the bars
    // are its column separators.
    EXPECT_EQ(sql(QStringLiteral("select XMMC, GCSL, GUID from ZT_FBFXQD where XMBM='099999999999'")),
              QStringLiteral("补入的清单|3.0|0123456789ABCDEF0123456789ABCDEF"));
    // Exactly one more than before: with 10 items at the start, 11 must be there now. A lost file
    // item or a tender item added twice would both break this.
    EXPECT_EQ(sql(items), QString::number(before.toInt() + 1));
}
