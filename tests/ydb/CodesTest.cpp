// Codes and numbers that start with 0 (bill items, measures as a control-price
// file numbers them, materials, unit projects, fee rows) go into the Access
// file as text with their zeros, as mdb-export prints them, and come back
// equal through the import; a file that keeps XH as a number (another
// program's, or one of the older template) is read as its digits.

#include "YdbTestSupport.h"

#include "common/ProgressState.h"
#include "common/sqlite/Connection.h"
#include "cost/interchange/YdbImport.h"
#include "platform/Prompter.h"
#include "platform/access/AccessFile.h"
#include "platform/access/AccessFileWriter.h"
#include "tests/access/AccessTestSupport.h"
#include "tests/dbfixture/ProjectFixture.h"
#include "tools/jet4template/Jet4Template.h"

#include <QDir>
#include <QMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

using namespace ydbtest;
using suite::test::ScratchDir;

namespace {

// A code column and the key that tells its rows apart, by their positions
// in the interface table and their names in the project's.
struct CodeColumns {
    const char* table;
    std::vector<int> at;   // column numbers in mbydb-tables.txt order
    const char* project;   // the same columns of the project table
};

const CodeColumns kCodes[] = {
    {"ZYXX", {2, 0, 4}, "ZYID, XH, ZYDM"},
    {"ZYFYB", {2, 1, 4, 10}, "ZYID, XH, FYBM, BZ"},
    {"ZYFYMXB", {2, 3, 1, 4}, "ZYID, FYLB, XH, FYBM"},
    {"FBFXQD", {1, 3, 2, 4, 5}, "ZYID, SJLB, XH, XMBM, DEBH"},
    {"CJHZB", {1, 2, 3}, "ZYID, XH, CJBH"},
};

QStringList sorted(QStringList rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

QStringList projectCodes(const QString& db, const QString& prefix, const CodeColumns& c)
{
    return sorted(lines(sqliteRows(db, QStringLiteral("select %1 from %2%3").arg(QLatin1String(c.project), prefix,
                                                                               QLatin1String(c.table)))));
}

} // namespace

TEST(YdbCodes, LeadingZerosGoOutAsTextAndComeBackEqual)
{
    SUITE_REQUIRE_TOOL("mdb-export");
    SUITE_REQUIRE_TOOL("sqlite3");
    ScratchDir dir;
    const ImportScene scene(dir);
    // The numbering of a project taken from a real control-price file, and
    // its tender snapshot the same.
    suite::test::runTool(QStringLiteral("sqlite3"),
                         {scene.db, QStringLiteral(
                                        "update ZT_ZYFYMXB set XH=FYBM where FYLB=21 and FYBM<>'';"
                                        "update ZT_ZYFYMXB set XH='0'||XH where FYLB<>21;"
                                        "update ZT_CJHZB set XH='00'||XH;"
                                        "update ZT_ZYXX set XH='0'||XH, ZYDM='0'||ZYDM;"
                                        "update ZT_ZYFYB set XH='0'||XH where FYBM not like '%.%';"
                                        "update ZT_FBFXQD set XH='0'||XH where SJLB=1;"
                                        "update ZT_FBFXQD set DEBH='0'||DEBH where SJLB in (3,5);"
                                        "delete from M_ZYXX; insert into M_ZYXX select * from ZT_ZYXX;"
                                        "delete from M_ZYFYB; insert into M_ZYFYB select * from ZT_ZYFYB;"
                                        "delete from M_ZYFYMXB; insert into M_ZYFYMXB select * from ZT_ZYFYMXB;"
                                        "delete from M_FBFXQD; insert into M_FBFXQD select * from ZT_FBFXQD;"
                                        "delete from M_CJHZB; insert into M_CJHZB select * from ZT_CJHZB;")});
    ASSERT_EQ(sqliteValue(scene.db, QStringLiteral("select XH from ZT_ZYFYMXB where BZ='QDAWF' and ZYID=1")),
              QStringLiteral("011707001001"));
    const QString file = dir.file(QStringLiteral("codes.YDB"));
    ASSERT_EQ(exportProject(scene.db, file), QStringList{QStringLiteral("成功导出YDB接口文件！")});

    // The file holds the project's codes as they are, zeros and all.
    QMap<QString, QStringList> before;
    for (const CodeColumns& c : kCodes) {
        SCOPED_TRACE(c.table);
        const QString table = QLatin1String(c.table);
        QStringList printed;
        for (const QStringList& row : accesstest::mdbExport(file, table)) {
            QStringList cells;
            for (int i : c.at)
                cells << row.value(i);
            printed << cells.join(QLatin1Char('|'));
        }
        before[table] = projectCodes(scene.db, QStringLiteral("ZT_"), c);
        EXPECT_EQ(sorted(printed), before[table]);
    }
    EXPECT_TRUE(before[QStringLiteral("ZYFYMXB")].contains(QStringLiteral("1|21|011707001001|011707001001")));
    EXPECT_TRUE(before[QStringLiteral("CJHZB")].contains(QStringLiteral("1|001|00010001")));
    EXPECT_TRUE(before[QStringLiteral("FBFXQD")].contains(QStringLiteral("1|2|1|010101001001|")));

    // Imported back: the staged rows and the merged project hold them equal.
    platform::ScriptedPrompter prompts;
    sqlite::merge::MergeProgress progress;
    {
        sqlite::Connection db(scene.db);
        cost::interchange::YdbImport run(db, prompts, progress);
        EXPECT_TRUE(run.runFile(file, scene.work, QLatin1String(ImportScene::kPrevious)).imported)
            << prompts.messages().join(u'|').toStdString();
    }
    for (const CodeColumns& c : kCodes) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(projectCodes(scene.db, QStringLiteral("Y_"), c), before[QLatin1String(c.table)]);
        EXPECT_EQ(projectCodes(scene.db, QStringLiteral("ZT_"), c), before[QLatin1String(c.table)]);
    }
}

TEST(YdbCodes, AFileKeepingXhAsANumberIsReadAsItsDigits)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    ScratchDir dir;
    // The template as it was, XH a Long Integer everywhere.
    std::vector<jet4template::TemplateTable> tables = jet4template::readTableList(
        QDir(suite::test::fixturesDir()).absoluteFilePath(QStringLiteral("../../resources/db/mbydb-tables.txt")));
    for (auto& t : tables)
        for (auto& c : t.columns)
            if (c.name == QLatin1String("XH"))
                c.kind = u'I';
    const QString file = dir.file(QStringLiteral("numbers.YDB"));
    suite::test::writeFile(file, jet4template::buildTemplate(tables));
    {
        platform::access::AccessFileWriter w;
        ASSERT_TRUE(w.open(file)) << qPrintable(w.errorString());
        const int fee = w.prepareInsert(QStringLiteral("ZYFYMXB"), {QStringLiteral("ID"), QStringLiteral("XH"),
                                                                    QStringLiteral("ZYID"), QStringLiteral("FYLB")});
        ASSERT_TRUE(w.insertRow(fee, {1, 7, 1, 21})) << qPrintable(w.errorString());
        const int bill = w.prepareInsert(QStringLiteral("FBFXQD"), {QStringLiteral("ZMID"), QStringLiteral("ZYID"),
                                                                    QStringLiteral("XH"), QStringLiteral("SJLB")});
        for (const auto& [zmid, xh, sjlb] : std::vector<std::tuple<int, int, int>>{{1, 10, 3}, {2, 9, 2}, {3, 11, 3}})
            ASSERT_TRUE(w.insertRow(bill, {zmid, 1, xh, sjlb})) << qPrintable(w.errorString());
        ASSERT_TRUE(w.commit()) << qPrintable(w.errorString());
    }
    const QString db = dir.file(QStringLiteral("p.sdb"));
    dbfixture::ProjectFixture::create(db);
    {
        sqlite::Connection c(db);
        platform::access::AccessFile f;
        ASSERT_TRUE(f.open(file)) << qPrintable(f.errorString());
        common::ProgressState progress;
        cost::interchange::YdbStaging staging(c, f, progress);
        staging.parentMarks = true;
        staging.stageTables();
    }
    EXPECT_EQ(sqliteValue(db, QStringLiteral("select XH||' '||typeof(XH) from Y_ZYFYMXB")), QStringLiteral("7 text"));
    // By their numbers, 9 before 10: the norm 10 hangs from the item 9.
    EXPECT_EQ(lines(sqliteRows(db, QStringLiteral("select ZMID, XH, ifnull(BZ3,'') from Y_FBFXQD order by ZMID"))),
              (QStringList{"1|10|2", "2|9|", "3|11|2"}));
}
