// The YDB export's refusals and its one write: duplicate names refuse before
// anything is written, No to the question and every failing write step leave
// the old target byte for byte with no temporary file beside it, the bill
// rows are all written whatever their parents, the bill's numbers are those
// of their text at five decimals, and a large bill is the same file however
// many cores read it.

#include "YdbTestSupport.h"

#include "common/ProgressState.h"
#include "common/sqlite/Connection.h"
#include "cost/interchange/YdbExport.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"
#include "platform/access/AccessFile.h"
#include "tests/access/AccessTestSupport.h"
#include "tests/dbfixture/ProjectFixture.h"

#include <QDir>
#include <QFile>

#include <bit>
#include <cmath>
#include <iomanip>
#include <random>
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
        EXPECT_EQ(exportProject(db, dir.file(QStringLiteral("out/x.YDB"))),
                  QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(filesIn(dir.file(QStringLiteral("out"))), QStringList());
        EXPECT_EQ(filesIn(dir.file(QStringLiteral("work"))), QStringList());
    }
    // The same unit name under two single projects is exported.
    ScratchDir dir;
    const QString db = dir.file(QStringLiteral("p.sdb"));
    dbfixture::ProjectFixture::create(db);
    sqlite::Connection(db).execute(QStringLiteral("update ZYXX set ZYMC='建筑与装饰工程' where ZYID=3"));
    EXPECT_EQ(exportProject(db, dir.file(QStringLiteral("x.YDB"))),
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
    ASSERT_EQ(exportProject(db, file), QStringList{QStringLiteral("成功导出YDB接口文件！")});
    platform::access::AccessFile f;
    ASSERT_TRUE(f.open(file));
    for (const char* table : {"HLB", "MXB", "FBFXQD", "CJHZB"})
        EXPECT_EQ(f.rowCount(QString::fromLatin1(table)),
                  sqliteValue(db, QStringLiteral("select count(*) from ") + QString::fromLatin1(table)).toLongLong())
            << table;
}

// The bill's numbers as the file keeps them are those of the text at five
// decimals, bit for bit, where the export skips the text: ties of the sixth
// decimal, values that round to zero either side, large and tiny ones.
TEST(YdbExport, TheBillsNumbersAtFiveDecimalsAreTheTextsBitForBit)
{
    const auto byText = [](double d) { return QString::number(d, 'f', 5).toDouble(); };
    std::vector<double> values{0.0,       -0.0,        0.000005,  -0.000005, 0.015625,  -0.015625, 1.0 / 64,
                               2.5e-6,    -2.5e-6,     4e-6,      -4e-6,     1e-7,      -1e-7,     12.345675,
                               123456.5,  1.23456789e9, 1e10,     1.1e10,    -3.3e10,   1e15,      1e300,
                               -1e300,    5e-324,      0.1,       0.2 + 0.1, 316.25,    2530.0,    1e-5};
    std::mt19937_64 random(20240501);
    std::uniform_int_distribution<int> digits(0, 9), scale(-8, 12);
    for (int i = 0; i < 200000; ++i) {
        // Decimal texts of up to nine decimals, their neighbours and random bits.
        const double decimal = double(std::int64_t(random() % 2000000000) - 1000000000) / std::pow(10.0, digits(random));
        values.push_back(decimal);
        values.push_back(std::nextafter(decimal, 1e300));
        values.push_back(std::ldexp(double(random() % (1ull << 53)), scale(random) - 53) * (i % 2 ? -1 : 1));
    }
    int differ = 0;
    for (double d : values) {
        const double fast = cost::interchange::roundedToFiveDecimals(d), slow = byText(d);
        if (std::bit_cast<quint64>(fast) != std::bit_cast<quint64>(slow) && ++differ <= 5)
            ADD_FAILURE() << std::setprecision(17) << d << ": " << fast << " against the text's " << slow;
    }
    EXPECT_EQ(differ, 0);
}

// A bill large enough to be read on two connections in windows of keys
// (sparse keys, long item features, texts SQLite holds as numbers or as bad
// UTF-8) gives the same file on one core as on many, its rows in key order.
TEST(YdbExport, ALargeBillIsTheSameFileOnOneCoreAsOnMany)
{
    SUITE_REQUIRE_TOOL("mdb-export");
    ScratchDir dir;
    const QString db = dir.file(QStringLiteral("p.sdb"));
    dbfixture::ProjectFixture::create(db);
    {
        sqlite::Connection c(db);
        c.executeScript(QStringLiteral(
            "BEGIN;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9000)"
            " INSERT INTO FBFXQD(ZMID, ZYID, XH, SJLB, XMBM, XMMC, JLDW, GCSL, QDZHDJ, HJ, QDRGF, XMTZ, BZ)"
            " SELECT 100000 + i * 3 + (i / 1000) * 50000, 1, CASE i % 3 WHEN 0 THEN i WHEN 1 THEN printf('%03d', i) END,"
            "  2, printf('0101%08d', i), '清单项目' || i, 'm3', i * 0.015625, CASE WHEN i % 5 = 0 THEN -0.000005 ELSE i / 7.0 END,"
            "  i * 1234567.125, CASE i % 4 WHEN 0 THEN NULL ELSE 1e10 / i END,"
            "  CASE i % 50 WHEN 0 THEN replace(hex(zeroblob(3000)), '0', '特') WHEN 1 THEN replace(hex(zeroblob(40)), '0', 'x')"
            "   WHEN 2 THEN CAST(x'41ED' || x'A080' || x'42' AS TEXT) ELSE '特征' || i END,"
            "  CASE i % 7 WHEN 0 THEN CAST(x'EFBFBE' AS TEXT) WHEN 1 THEN 12.5 ELSE '' END FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9000)"
            " INSERT INTO HLB(HLID, ZMID, XH, CJBH, CJMC, HL, SPLB, ZGBJ)"
            " SELECT 500 + i * 2, 100000 + i * 3, i, printf('04%06d', i % 500), '材料' || (i % 500), i * 0.5,"
            "  i % 2, CASE WHEN i % 3 = 0 THEN NULL ELSE 1 END FROM n;"
            "COMMIT;"));
    }
    const auto exportOn = [&](int cpus, const QString& file) {
        QStringList said;
        suite::test::onCpus(cpus, [&] { said = exportProject(db, file); });
        return said;
    };
    const QString one = dir.file(QStringLiteral("one.YDB")), many = dir.file(QStringLiteral("many.YDB"));
    ASSERT_EQ(exportOn(1, one), QStringList{QStringLiteral("成功导出YDB接口文件！")});
    ASSERT_EQ(exportOn(suite::test::kAllCpus, many), QStringList{QStringLiteral("成功导出YDB接口文件！")});
    EXPECT_TRUE(suite::test::readFile(one) == suite::test::readFile(many)) << "the two files differ";
    EXPECT_EQ(filesIn(dir.path()).filter(QStringLiteral(".YDB")), (QStringList{QStringLiteral("many.YDB"), QStringLiteral("one.YDB")}));

    // In key order, every row, the features whole.
    const auto rows = accesstest::mdbExport(many, QStringLiteral("FBFXQD"));
    const auto keys = sqliteRows(db, QStringLiteral("select ZMID, length(XMTZ) from FBFXQD order by ZMID"));
    ASSERT_EQ(rows.size(), std::size_t(keys.size()));
    for (qsizetype r = 0; r < keys.size(); ++r) {
        ASSERT_EQ(rows[std::size_t(r)][0], keys[r][0]) << "row " << r;
        ASSERT_EQ(QString::number(rows[std::size_t(r)][31].size()), keys[r][1].isEmpty() ? QStringLiteral("0") : keys[r][1])
            << "row " << r;
    }
    EXPECT_EQ(accesstest::mdbCount(many, QStringLiteral("HLB")), sqliteValue(db, QStringLiteral("select count(*) from HLB")).toLongLong());
}
