// The whole import of the fixture file into the database fixture's project
// (whose units hold amounts): the project's rows afterwards read with
// sqlite3 against CSV written by hand from the merge's rules, what stays as
// it was, the progress the window follows, and the query plans of the
// per-row look-ups.
#include "YdbxTestSupport.h"

#include "common/sqlite/Connection.h"
#include "common/sqlite/InterfaceMerge.h"
#include "cost/interchange/YdbxImport.h"
#include "platform/Prompter.h"
#include "tests/dbfixture/ProjectFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace ydbxtest;
using suite::test::ScratchDir;

namespace {

// The unit amounts the file carries none of.
const QString kUnitAmounts = QStringLiteral(
    "ZYID,ZYZJ,JJZB,QFLB,QDJSGZ,QDRGF,QDCLF,QDJXF,QDGLF,QDLR,QDGF,QDSJ,FBFXQD,CSXMQD,JSCSHJ,ZZCSHJ,QTXMQD,JGCLF,"
    "ZHGR,DEGR,FXGR,RGCJ,CLCJ,JXCJ,DEZJF,DERGF,DECLF,DEJXF,DEGLF,DELR,CSRGF,CSCLF,CSJXF,CSGLF,CSLR,CSZHGR,CSDEGR,"
    "CSFXGR,SPHNTL,BSHNTL,WJJC,SBF,ZLJEHJ,CLZGJHJ,ZYZGJHJ,JRGHJ,ZCBFWFHJ,AQWMFHJ");

QStringList rowsOf(const QString& db, const QString& sql)
{
    return lines(sqliteRows(db, sql).mid(1));
}

QStringList withChanges(QStringList rows, const QMap<QString, QString>& changes)
{
    for (QString& r : rows) {
        const QString key = r.section(u'|', 0, 1);
        if (changes.contains(key))
            r = key + u'|' + changes.value(key);
    }
    return rows;
}

} // namespace

TEST(YdbxMerge, FixtureFileIntoTheProject)
{
    SUITE_REQUIRE_TOOL("zip");
    SUITE_REQUIRE_TOOL("sqlite3");
    ScratchDir dir;
    const ImportScene scene(dir);
    const QString& dbPath = scene.db;
    const QString& work = scene.work;
    const QString ydbx = makeYdbx(dir, QStringLiteral("fixture"));
    // A database made before the look-up indexes gets them before the merge.
    sqliteValue(dbPath, QStringLiteral("drop index M_FBFXQD_ZYID"));

    const QStringList unitsBefore = rowsOf(dbPath, QStringLiteral("select %1 from ZT_ZYXX order by ZYID").arg(kUnitAmounts));
    const QStringList feesBefore = rowsOf(dbPath, QStringLiteral("select ZYID,BZ,JE from ZT_ZYFYB order by ID"));
    const QStringList othersBefore = rowsOf(
        dbPath, QStringLiteral("select ZYID,XMMC,FYLB,JLDW,JSS,SL,ZHDJ,HJ from ZT_QTXMQD order by ID"));
    const QString informationSql = QStringLiteral("select * from ZT_QTXX order by ID; select * from ZT_XMTZB order by ID");
    const QString informationBefore = sqliteValue(dbPath, informationSql);
    // The details by their content's bill row and resource code.
    const QString detailsSql = QStringLiteral(
        "select F.ZYID, F.SJLB, F.XMBM, F.DEBH, H.CJBH, M.ID, M.XH, M.CJBH, M.CJMC, M.HL, M.SCJ from ZT_MXB M "
        "join ZT_HLB H on H.HLID=M.HLID join ZT_FBFXQD F on F.ZMID=H.ZMID order by M.ID");
    const QStringList detailsBefore = rowsOf(dbPath, detailsSql);

    platform::ScriptedPrompter prompts;
    sqlite::merge::MergeProgress progress;
    QStringList captions;
    QString lastBar;
    progress.changed = [&] {
        if (!progress.pane1.isEmpty() && (captions.isEmpty() || captions.last() != progress.pane1))
            captions << progress.pane1;
        if (progress.bar1.visible && progress.bar1.maximum == 9)
            lastBar = progress.bar1.text;
    };
    {
        sqlite::Connection db(dbPath);
        cost::interchange::YdbxImport run(db, prompts, progress);
        run.tempRoot = dir.file(QStringLiteral("tmp"));
        bool mappingShown = false;
        run.showMapping = [&] { mappingShown = true; };
        const cost::interchange::YdbxOutcome outcome =
            run.runFile(ydbx, work, QLatin1String(ImportScene::kPrevious));
        ASSERT_TRUE(outcome.imported) << prompts.messages().join(u'|').toStdString();
        EXPECT_TRUE(mappingShown);
        // The fixture's items the tender lacks go with their norm rows, and
        // the tender's the file lacks come in unpriced: both said, item by
        // item.
        EXPECT_EQ(prompts.messages(),
                  QStringList{QStringLiteral(
                      "以下清单项的项目编码与招标清单不符，没有导入，其定额子目一并未导入：\n"
                      "[建筑与装饰工程] 011111111111 招标没有的清单（含定额子目1条）：招标清单中没有此项目编码\n"
                      "[建筑与装饰工程] 011111111112 表中直接清单：招标清单中没有此项目编码\n\n"
                      "以下招标清单项在接口文件中没有，已按招标清单补入，不带接口文件的报价和定额子目：\n"
                      "[安装工程] 010501001001 垫层\n[安装工程] 011702001001 基础模板\n"
                      "[室外道路工程] 010501001001 垫层")});
        // The new copy is the kept source; the previous one has gone, and
        // so has the extraction folder.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}\\.YDBX$")).match(outcome.keptName).hasMatch());
        EXPECT_EQ(QDir(work).entryList(QDir::Files), QStringList{outcome.keptName});
        EXPECT_EQ(suite::test::readFile(work + u'/' + outcome.keptName), suite::test::readFile(ydbx));
        EXPECT_EQ(QDir(dir.file(QStringLiteral("tmp"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{});
    }
    EXPECT_EQ(sqliteValue(dbPath, QStringLiteral("select count(*) from sqlite_master where name='M_FBFXQD_ZYID'")),
              QStringLiteral("1"));
    EXPECT_EQ(lastBar, QStringLiteral("9/9"));
    EXPECT_EQ(captions, (QStringList{QStringLiteral("单项工程:"), QStringLiteral("单位工程:"),
                                     QStringLiteral("单位工程费用明细:"), QStringLiteral("分部分项清单:"),
                                     QStringLiteral("含量表:"), QStringLiteral("明细表:"), QStringLiteral("主要材料:"),
                                     QStringLiteral("其他项目清单:"), QStringLiteral("其他信息:"),
                                     QStringLiteral("项目特征:")}));

    // Bill rows: items only where the tender has their code, with the
    // tender's name, unit and quantity; their norms under them; headings;
    // the tender's items the file lacks appended with a new key.
    const auto bill = expectedRows(QStringLiteral("merged_FBFXQD"));
    EXPECT_EQ(rowsOf(dbPath, QStringLiteral("select %1 from ZT_FBFXQD order by ZYID, ZMID").arg(bill.first().join(u','))),
              lines(bill.mid(1)));
    EXPECT_EQ(sqliteValue(dbPath, QStringLiteral("select group_concat(XMBM) from (select XMBM from ZT_FBFXQD where "
                                                 "ZMID not in (select ZMID from Y_FBFXQD) order by ZMID)")),
              QStringLiteral("010501001001,011702001001,010501001001"));
    // Fee details of unit 1 (the bidder's own row of kind 21 has gone).
    const auto details = expectedRows(QStringLiteral("merged_ZYFYMXB"));
    EXPECT_EQ(rowsOf(dbPath, QStringLiteral("select %1 from ZT_ZYFYMXB where ZYID=1 order by FYLB, XH")
                                 .arg(details.first().join(u','))),
              lines(details.mid(1)));
    // Main materials updated from the staging, with the resource's code.
    const auto materials = expectedRows(QStringLiteral("merged_CJHZB"));
    EXPECT_EQ(rowsOf(dbPath, QStringLiteral("select %1 from ZT_CJHZB where ZYCL=1 order by ZYID")
                                 .arg(materials.first().join(u','))),
              lines(materials.mid(1)));
    // Fee summary: by code, by a kind each side has once, else by name.
    EXPECT_EQ(rowsOf(dbPath, QStringLiteral("select ZYID,BZ,JE from ZT_ZYFYB order by ID")),
              withChanges(feesBefore, {{QStringLiteral("1|FBFX"), QStringLiteral("5500.0")},
                                       {QStringLiteral("1|CSXM"), QStringLiteral("3900.0")},
                                       {QStringLiteral("1|QDAWF"), QStringLiteral("3100.0")},
                                       {QStringLiteral("1|GF"), QStringLiteral("1000.0")},
                                       {QStringLiteral("1|SJ"), QStringLiteral("12345.67")},
                                       {QStringLiteral("1|GCZJ"), QStringLiteral("98765.4")},
                                       {QStringLiteral("2|FBFX"), QStringLiteral("1160.0")},
                                       {QStringLiteral("2|QTXM"), QStringLiteral("20300.0")},
                                       {QStringLiteral("3|FBFX"), QStringLiteral("1650.0")}}));
    // Other items: matched through the mapping, updated, never added.
    EXPECT_EQ(rowsOf(dbPath, QStringLiteral("select ZYID,XMMC,FYLB,JLDW,JSS,SL,ZHDJ,HJ from ZT_QTXMQD order by ID")),
              withChanges(othersBefore, {{QStringLiteral("1|专业工程暂估价"), QStringLiteral("322|项||1.0|6000.0|6000.0")}}));
    // The units' amounts stay; the section and single projects take the file's.
    EXPECT_EQ(rowsOf(dbPath, QStringLiteral("select %1 from ZT_ZYXX order by ZYID").arg(kUnitAmounts)), unitsBefore);
    EXPECT_EQ(rowsOf(dbPath, QStringLiteral("select TBR,TBFR,TBRID,BZRQ,XMZJ,BBH,BZ from ZT_BDXX")),
              QStringList{QStringLiteral("示例建设集团有限公司|张三||2023-11-05 00:00:00|1234.5|STD-YDBX-1.0|")});
    EXPECT_EQ(rowsOf(dbPath, QStringLiteral("select XMID,XMZJ from ZT_XMXX order by XMID")),
              (QStringList{QStringLiteral("1|800.5"), QStringLiteral("2|0.0")}));
    // Contents of the rows that came over.
    EXPECT_EQ(sqliteValue(dbPath, QStringLiteral("select group_concat(HLID||':'||ZMID) from (select * from ZT_HLB "
                                                 "order by HLID)")),
              QStringLiteral("1:4,2:4,3:5,4:3,5:17"));
    // The file carries no other information and no item features: the
    // project's stay as they were.
    EXPECT_FALSE(informationBefore.isEmpty());
    EXPECT_EQ(sqliteValue(dbPath, informationSql), informationBefore);
    // Nor details of contents: those of a content that came back follow it
    // to its new key (the round trip shows it), the others go with their
    // content. The project's details hang on main-material contents of its
    // items that the file does not bring: none is left.
    EXPECT_EQ(detailsBefore.size(), 18);
    EXPECT_EQ(rowsOf(dbPath, detailsSql), QStringList{});
    EXPECT_EQ(sqliteValue(dbPath, QStringLiteral("select count(*) from ZT_MXB")), QStringLiteral("0"));
}

// Every statement the merge runs once per row finds its rows by an index
// (the mapping table, a few rows, and a view's own result may be scanned).
TEST(YdbxMerge, PerRowLookupsUseAnIndex)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    ScratchDir dir;
    const QString dbPath = dir.file(QStringLiteral("p.sdb"));
    dbfixture::ProjectFixture::create(dbPath);
    const QStringList allowedScans = {QStringLiteral("B"),      QStringLiteral("ML"),      QStringLiteral("MLDY"),
                                      QStringLiteral("ZYFYB"),  QStringLiteral("ZYFYMXB"), QStringLiteral("CJHZB"),
                                      QStringLiteral("QTXMQD"), QStringLiteral("XMXX")};
    const QStringList statements =
        sqlite::merge::InterfaceMerge::perRowStatements() + cost::interchange::YdbxMergePolicy::perRowStatements();
    ASSERT_GE(statements.size(), 20);
    importtest::expectIndexedLookups(dbPath, statements, allowedScans);
}
