// The merge rules of the YDB import, case by case: the staging made from the
// fixture project (Y_ a copy of the project's tables, so every unit pairs
// with itself), the case's changes, the merge with YdbMergePolicy, then the
// rows the rule decides read with sqlite3 -csv against rows written by hand.

#include "YdbTestSupport.h"

#include "common/sqlite/CatalogueMapping.h"
#include "common/sqlite/Connection.h"
#include "common/sqlite/InterfaceMerge.h"
#include "common/sqlite/Transaction.h"
#include "cost/interchange/YdbImport.h"
#include "tests/dbfixture/ProjectFixture.h"

#include <gtest/gtest.h>

using namespace ydbtest;
using suite::test::ScratchDir;

// Runs a table of cases, each on a fresh fixture project in its own scratch folder. The project's
// tables are copied to the staging prefix first, then the case's script changes either side, then
// the units are mapped and paired and the whole merge runs in one transaction. The query reads the
// file only after the connection has closed, so it sees what was committed. Cases share nothing,
// so a script may delete or add rows freely. A new rule needs only a new entry in the table, as
// the loop holds nothing about a single rule.
TEST(YdbMergeRules, EachRuleAsWrittenByHand)
{
    // The merged rows are read by the sqlite3 program and not through the project's own connection
    // class, so the test needs that program.
    SUITE_REQUIRE_TOOL("sqlite3");
    struct Case {
        const char* label;
        // May hold several statements parted by semicolons, or none, as in the case that checks an
        // untouched bill row.
        const char* setup;      // on the project database before the merge
        // Rows are compared in the order they come, so a query that returns more than one needs an
        // order by.
        const char* query;      // read after it
        // Real columns print with a fraction, so an amount of 1234 is expected as 1234.0. An unset
        // cell prints as nothing: "|0.0" is a row without a quantity and with the amount 0.
        QStringList expected;   // sqlite3 -csv lines, cells joined by |
    };
    // The values are picked so that the source of a result shows. For kind 321 the file gives DJ
    // 4500 and JE 0; the quantity stays 2, so 9000 can only be 2 times 4500. For kind 322 the file
    // gives SL 1 and JE 800, and a DJ of 800 follows from the amount. With two kind-31 rows of 777
    // and 1 in the file, 777 shows that the name decided.
    const Case cases[] = {
        {"a fee code with blanks", "update Y_ZYFYB set BZ=' GF ', JE=1234 where ZYID=1 and BZ='GF'",
         "select JE from ZYFYB where ZYID=1 and BZ='GF'", {"1234.0"}},
        {"two kind-31 rows in the file's unit are matched by name",
         "insert into ZYFYB(ZYID,FYLB,FYMC,JE,BJBZ) values(1,31,'暂列金额',0,2);"
         "insert into Y_ZYFYB(ZYID,FYLB,FYMC,JE) values(1,31,'暂列金额',777),(1,31,'其他暂列',1)",
         "select FYMC,JE from ZYFYB where ZYID=1 and FYLB=31", {"暂列金额|777.0"}},
        {"意外伤害保险 goes to YWSHBX",
         "insert into ZYFYB(ZYID,FYLB,FYMC,JE,BZ,BJBZ) values(1,40,'意外伤害保险费',0,'YWSHBX',2);"
         "insert into Y_ZYFYB(ZYID,FYLB,FYMC,JE) values(1,40,'意外伤害保险',55)",
         "select BZ,JE from ZYFYB where ZYID=1 and FYLB=40", {"YWSHBX|55.0"}},
        {"工伤保险 with code 4.1.2 falls through to its name",
         "insert into ZYFYB(ZYID,FYLB,FYMC,JE,BZ,BJBZ) values(1,40,'意外伤害保险费',0,'YWSHBX',2),"
         "(1,40,'工伤保险',0,'GSBX',2);"
         "insert into Y_ZYFYB(ZYID,FYLB,FYBM,FYMC,JE) values(1,40,'4.1.2','工伤保险',66)",
         "select BZ,JE from ZYFYB where ZYID=1 and FYLB=40 order by BZ", {"GSBX|66.0", "YWSHBX|0.0"}},
        // The file carries no GUID, order number or parent link: a bill row
        // that comes back under its key keeps its own; one under the key of
        // another row (another norm here) is written whole.
        {"a bill row under its own key keeps what the file does not carry", "",
         "select count(*) from FBFXQD F join M_FBFXQD M on M.ZMID=F.ZMID where F.GUID=M.GUID and F.SXH is M.SXH and "
         "F.FGUID is M.FGUID and F.FJD is M.FJD",
         {"21"}},
        {"a bill row under another row's key is written whole", "update Y_FBFXQD set DEBH='A9-9' where ZMID=3",
         "select F.DEBH, F.SXH is null, F.FGUID is null, F.GUID=M.GUID from FBFXQD F join M_FBFXQD M on "
         "M.ZMID=F.ZMID where F.ZMID=3",
         {"A9-9|1|1|0"}},
        {"kind 21 only with an amount above 0; a new one added with BJBZ 0",
         "insert into Y_ZYFYMXB(ZYID,XH,FYLB,MC,DW,SL,DJ,JE) values(1,7,21,'新措施A','项',1,0,0),"
         "(1,8,21,'新措施B','项',1,0,''),(1,9,21,'新措施C','项',1,0,'x'),(1,10,21,'新措施（D）','项',1,5,5)",
         "select MC,JE,BJBZ from ZYFYMXB where ZYID=1 and MC like '新措施%'", {"新措施（D）|5.0|0"}},
        {"a nameless day-work row is skipped",
         "insert into ZYFYMXB(ZYID,FYLB,MC,JE,BJBZ) values(1,331,'',0,1);"
         "insert into Y_ZYFYMXB(ZYID,FYLB,MC,SL,DJ,JE) values(1,331,'',9,111,999)",
         "select SL,JE from ZYFYMXB where ZYID=1 and FYLB=331 and MC=''", {"|0.0"}},
        {"kind 322 takes the amount, the quantity times the price making it",
         "update Y_ZYFYMXB set SL=1, JE=800 where ZYID=1 and FYLB=322",
         "select MC,SL,DJ,JE from ZYFYMXB where ZYID=1 and FYLB=322", {"幕墙专业工程|1.0|800.0|800.0"}},
        {"kind 322 of the unit price 1 takes the file's quantity",
         "update Y_ZYFYMXB set SL=800, DJ=1, JE=800 where ZYID=1 and FYLB=322",
         "select MC,SL,DJ,JE from ZYFYMXB where ZYID=1 and FYLB=322", {"幕墙专业工程|800.0|1.0|800.0"}},
        {"kind 321 takes the price, its amount the quantity times it",
         "update Y_ZYFYMXB set DJ=4500, JE=0 where ZYID=1 and FYLB=321",
         "select MC,SL,DJ,JE from ZYFYMXB where ZYID=1 and FYLB=321", {"钢筋 HRB400|2.0|4500.0|9000.0"}},
        {"DJ 1 for kinds 41 and 51 at 0",
         "update ZYFYMXB set DJ=0 where ZYID=1 and FYLB in (41,51); update Y_ZYFYMXB set JE=0, DJ=0 where FYLB in (41,51)",
         "select FYLB,DJ from ZYFYMXB where ZYID=1 and FYLB in (41,51) order by ID", {"41|1.0", "41|1.0", "51|1.0"}},
        {"an item the tender lacks is dropped with its norm",
         "insert into Y_FBFXQD(ZMID,ZYID,XH,SJLB,XMBM,XMMC) values(100,1,7,2,'010999001001','多余项'),"
         "(101,1,8,3,'','多余定额')",
         "select count(*) from FBFXQD where ZMID in (100,101) or XMMC like '多余%'", {"0"}},
        {"a tender item the file lacks is appended with a new key",
         "delete from Y_FBFXQD where ZMID in (4,5)",
         "select XMBM,XMMC,ZMID<>4,SJLB,XH from FBFXQD where ZYID=1 and XMBM='010501001001'",
         {"010501001001|垫层|1|2|4"}},
        {"two tender items of one code: the file's is dropped, the first appended",
         "insert into M_FBFXQD(ZMID,ZYID,XH,SJLB,XMBM,XMMC) values(200,1,9,2,'010101001001','平整场地二')",
         "select XMMC,ZMID<>2 from FBFXQD where ZYID=1 and XMBM='010101001001'", {"平整场地|1"}},
        {"a norm after a heading is dropped; norms name their item in BZ3",
         "delete from Y_FBFXQD where ZYID=3;"
         "insert into Y_FBFXQD(ZMID,ZYID,XH,SJLB,XMBM,XMMC) select 301,3,1,1,'','分部' union all "
         "select 302,3,2,3,'','孤立定额' union all "
         "select 303,3,3,2,(select XMBM from M_FBFXQD where ZYID=3 and SJLB=2 order by ZMID limit 1),'清单' union all "
         "select 304,3,4,3,'','定额'",
         "select ZMID,SJLB,ifnull(BZ3,'') from FBFXQD where ZYID=3 and ZMID between 301 and 304 order by ZMID",
         {"301|1|", "303|2|", "304|3|303"}},
        {"a main material found twice is inserted once more",
         "insert into Y_CJHZB(ID,ZYID,XH,CJBH,CJMC,GG,DW,ZYCL,BJBZ) select 50,ZYID,XH,CJBH,CJMC,GG,DW,ZYCL,0 "
         "from Y_CJHZB where ID=2",
         "select CJMC,count(*) from CJHZB where ZYID=1 and CJBH='04010001'", {"水泥|3"}},
        {"other items with BJ 2 to 4 are skipped",
         "update Y_QTXMQD set BJ=2, HJ=99999 where ZYID=1 and XMMC='暂列金额';"
         "update Y_QTXMQD set HJ=1 where ZYID=1 and XMMC='暂估价'",
         "select XMMC,HJ from QTXMQD where ZYID=1 and XMMC in ('暂列金额','暂估价') order by ID",
         {"暂列金额|10000.0", "暂估价|1.0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Made inside the loop, so that the changes of one case never reach the next.
        ScratchDir dir;
        const QString path = dir.file(QStringLiteral("p.sdb"));
        dbfixture::ProjectFixture::create(path);
        {
            // The block closes the connection before sqlite3 opens the same file below.
            sqlite::Connection db(path);
            // Copied before the setup runs: a row the setup adds to ZYFYB alone has no twin in
            // Y_ZYFYB, so the file's side holds just what the case gives it.
            dbfixture::ProjectFixture::copyFamily(db, QStringLiteral("ZT_"), QStringLiteral("Y_"));
            // Comes after the copy, so Y_ZYFYMXB keeps its amounts while the project's are 0; an
            // amount found there later was brought by the merge or set by the case. It also comes
            // before the setup, which may set its own.
            db.execute(QStringLiteral("update ZYFYMXB set JE=0"));   // as the reset leaves them
            db.executeScript(QString::fromUtf8(c.setup));
            // Filled only after the setup, so the mapping is built from the tables as the case
            // left them, and paired before the merge, which works unit by unit on the pairs.
            sqlite::catalogue::fillMapping(db);
            sqlite::catalogue::pairByStoredNames(db);
            sqlite::Transaction tx(db);
            sqlite::merge::MergeProgress progress;
            cost::interchange::YdbMergePolicy policy;
            // The full run, not a single pass such as billRows(), so a case's rows are seen as
            // they stand after all the merge does to them.
            sqlite::merge::InterfaceMerge(db, progress, policy).run();
            // Without the commit the query would read the project as it was before the merge.
            tx.commit();
        }
        // Joined into one text, so a missing, extra or misplaced row fails just as a wrong cell
        // does.
        EXPECT_EQ(lines(sqliteRows(path, QString::fromUtf8(c.query))).join(u'\n'), c.expected.join(u'\n'));
    }
}
