// The two data modules over a project database: their row rules, their
// fixed statements and their behaviour around a closed connection.

#include "boq/pricedbill/TDM.h"
#include "common/sqlite/Query.h"
#include "cost/shell/TDM.h"
#include "tests/dbfixture/ProjectFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace suite::test;
using dbfixture::ProjectFixture;

namespace {

// The whole text is compared, so both modules must refuse in exactly the same words.
const QString kRefused = QString::fromUtf8("输入的类型数值不对，只能为1或都2！");

// Runs a before-post rule; returns the refusal text or an empty string.
QString post(const sqlite::Query& q, QVariantMap& row)
{
    try {
        // The rule works on the caller's row, so changes it makes can be checked afterwards. Only
        // PostRefused is turned into text; any other exception fails the test.
        q.beforePost(row);
        return {};
    } catch (const sqlite::PostRefused& e) {
        return e.message();
    }
}

} // namespace

TEST(DataModulePostRules, BillRowKindMustBeSectionOrItem)
{
    // Neither module is connected: the rules look at the row alone and need no database.
    cost::TDM workbench;
    boq::TDM composer;
    struct Case {
        QVariant sjlb;
        bool accepted;
    };
    // The value counts, not its type, so the text "2" and 2.0 pass. 1.5 is refused, so neither
    // cutting off nor rounding to a whole number is enough, and missing or empty values are
    // refused too.
    const Case cases[] = {
        {1, true},         {2, true},          {QStringLiteral("2"), true}, {2.0, true},
        {3, false},        {0, false},         {4, false},                  {11, false},
        {QVariant(), false}, {QStringLiteral(""), false}, {QStringLiteral("x"), false}, {1.5, false},
    };
    for (const Case& c : cases) {
        for (const sqlite::Query* q : {&workbench.qry_zy_fbfx, &composer.qry_zy_fbfx}) {
            QVariantMap row{{"ZMID", 5}, {"SJLB", c.sjlb}, {"XMMC", "x"}};
            // Copied before the call, since post hands the row over for changing.
            const QVariantMap before = row;
            EXPECT_EQ(post(*q, row), c.accepted ? QString() : kRefused) << c.sjlb.toString().toStdString();
            EXPECT_EQ(row, before);  // the rule only checks
        }
    }
    // The field name is matched as the statements write it.
    QVariantMap lower{{"sjlb", 3}};
    EXPECT_EQ(post(workbench.qry_zy_fbfx, lower), kRefused);
}

// Here the rule corrects instead of refusing: a row with a code becomes kind 2, one without
// becomes kind 1, whatever SJLB held before.
TEST(DataModulePostRules, AlternativeBillPageSetsRowKindFromCode)
{
    cost::TDM dm;
    struct Case {
        QVariant xmbm;
        QVariant sjlbBefore;
        int sjlbAfter;
    };
    // A code of blanks counts as none. In the last case the old kind 3, which the other page would
    // refuse, is simply overwritten with 2.
    const Case cases[] = {
        {QStringLiteral("010101001001"), 1, 2},
        {QStringLiteral("010101001001"), QVariant(), 2},
        {QStringLiteral(""), 2, 1},
        {QVariant(), 2, 1},
        {QStringLiteral("   "), 2, 1},
        {QStringLiteral("A"), 3, 2},
    };
    for (const Case& c : cases) {
        QVariantMap row{{"XMBM", c.xmbm}, {"SJLB", c.sjlbBefore}};
        EXPECT_EQ(post(dm.qry_zy_fbfx_tsdt, row), QString());
        EXPECT_EQ(row.value("SJLB").toInt(), c.sjlbAfter) << c.xmbm.toString().toStdString();
    }
}

TEST(DataModulePostRules, OtherItemTakesAmountAsUnitPrice)
{
    boq::TDM dm;
    const QVariant amounts[] = {1234.5, QVariant(), QStringLiteral(""), 0};
    // HJ is copied over ZHDJ as it stands: the 99 gives way even to a null or an empty text, and
    // neither is turned into 0. The size check shows that no field is added.
    for (const QVariant& hj : amounts) {
        QVariantMap row{{"HJ", hj}, {"ZHDJ", 99}, {"XMMC", "暂列金额"}};
        EXPECT_EQ(post(dm.qry_zy_qtxm, row), QString());
        EXPECT_EQ(row.value("ZHDJ"), hj);
        EXPECT_EQ(row.size(), 3);
    }
}

// GoogleTest builds a new fixture for each test, so every test writes to its own project file. The
// modules live in the test bodies and are gone before dir is destroyed.
class DataModuleOnProject : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.file(QStringLiteral("project.sdb"));
        ProjectFixture::create(path);
    }
    ScratchDir dir;
    QString path;
};

TEST_F(DataModuleOnProject, WorkbenchQueriesReadTheProject)
{
    cost::TDM dm;
    // Nothing is connected until a project is opened.
    EXPECT_FALSE(dm.conSDB.isOpen());
    // A query on a closed connection throws; it does not pass for an empty result.
    EXPECT_THROW(dm.frQuery.open(), sqlite::SqliteError);

    dm.connectSDB(path);
    dm.frQuery.open();
    ASSERT_EQ(dm.frQuery.recordCount(), 1);
    EXPECT_EQ(dm.frQuery.fieldByName("BDMC").toString(), QString::fromUtf8("城南学校改扩建工程"));

    dm.qry_jyjg.open();
    // The table is still empty here, so the field names have to come from the statement and not
    // from a first row. Case is evened out because the spelling of rowid may vary.
    EXPECT_EQ(dm.qry_jyjg.fieldNames().first().toLower(), QStringLiteral("rowid"));
    dm.conSDB.execute("insert into JYJG(BDID,XMID,XMMC,ZYID,ZYMC,JYLB,BQXH,JLROWID,BQMC,LX,HH,BM,MC,TBZ,JSZ,CWLB) "
                      "values(1,1,'教学楼',1,'建筑与装饰工程',5,2,7,'分部分项','综合单价不一致','', '010101001001','平整场地',5.5,5.6,1)");
    // The insert went directly to the connection, so the query must be opened again to see the
    // row. As the first row of an empty table it gets rowid 1.
    dm.qry_jyjg.open();
    ASSERT_EQ(dm.qry_jyjg.recordCount(), 1);
    EXPECT_EQ(dm.qry_jyjg.fieldByName("ROWID").toInt(), 1);

    dm.qry_xm_dxgcfhz.open();
    EXPECT_EQ(dm.qry_xm_dxgcfhz.recordCount(), 5);
    EXPECT_EQ(dm.qry_xm_dxgcfhz.fieldByName("LB").toInt(), 1);
    dm.qry_bd_hz.open();
    EXPECT_EQ(dm.qry_bd_hz.recordCount(), 2);
    dm.qry_zy_xx_shuilv.open();
    EXPECT_GT(dm.qry_zy_xx_shuilv.recordCount(), 0);
    dm.qry_bd_zbsm.open();
    EXPECT_EQ(dm.qry_bd_zbsm.recordCount(), 3);

    // Recreating the summary view gives the template's definition back.
    const QString before = dm.conSDB.scalar("SELECT sql FROM sqlite_master WHERE name='DXGCBJHZB'").toString();
    // sqlite_master keeps the text of the definition, so the comparison would catch even a
    // difference in spacing.
    dm.qry_dx_CreateDXGCBJHZB.execSQL();
    EXPECT_EQ(dm.conSDB.scalar("SELECT sql FROM sqlite_master WHERE name='DXGCBJHZB'").toString(), before);

    // After Close a query fails; nothing reconnects on its own.
    dm.disconnectSDB();
    // frQuery was never closed by hand; disconnecting has to end it as well.
    EXPECT_FALSE(dm.frQuery.isActive());
    EXPECT_THROW(dm.qry_ggcx.open(), sqlite::SqliteError);
    EXPECT_FALSE(dm.conSDB.isOpen());
}

TEST_F(DataModuleOnProject, WorkbenchGeneralQueryWithValuesInParameterOrder)
{
    cost::TDM dm;
    dm.connectSDB(path);
    dm.qry_ggcx.close();
    dm.qry_ggcx.clearSQL();
    dm.qry_ggcx.setSQL("SELECT ZYMC FROM ZYXX WHERE XMID=:XMID AND ZYID=:ZYID");
    // A list is bound in the order in which the parameters appear in the statement: 1 goes to XMID
    // and 2 to ZYID. Swapping them would ask for another row.
    dm.qry_ggcx.open(QVariantList{1, 2});
    ASSERT_EQ(dm.qry_ggcx.recordCount(), 1);
    // Field lookup ignores case: the column is selected as ZYMC.
    EXPECT_EQ(dm.qry_ggcx.fieldByName("zymc").toString(), QString::fromUtf8("安装工程"));

    dm.qry_ggcx.setSQL("UPDATE ZYXX SET ZYMC=:ZYMC WHERE ZYID=:ZYID");
    // A map is bound by name, and the return value is the number of rows changed. The quote and
    // the DROP text arrive as plain data, which reading the same text back from ZT_ZYXX confirms.
    EXPECT_EQ(dm.qry_ggcx.execSQL(QVariantMap{{"ZYMC", "安装'); DROP TABLE ZT_ZYXX;--"}, {"ZYID", 2}}), 1);
    EXPECT_EQ(dm.conSDB.scalar("SELECT ZYMC FROM ZT_ZYXX WHERE ZYID=2").toString(),
              QString::fromUtf8("安装'); DROP TABLE ZT_ZYXX;--"));
}

TEST_F(DataModuleOnProject, FixedListsAndPickList)
{
    cost::TDM dm;
    dm.connectSDB(path);
    struct Case {
        sqlite::Query* q;
        int rows;
        const char* valueField;
        QVariant firstValue;
        const char* firstText;
        const char* lastText;
    };
    // Some lists key their rows by number and others by text, so first values are compared as
    // strings. A change in the order of a list fails here too, since its first and last texts are
    // fixed.
    const Case cases[] = {
        {&dm.qry_zy_hlbCjlb, 6, "lb", 1, "人工", "设备"},
        {&dm.qry_zy_hlbPblb, 6, "lb", QStringLiteral("MHSJ"), "抹灰砂浆", "泵送砼"},
        {&dm.qry_zy_zzcslb, 6, "lb", 0, "安全文明施工费", "其他组织措施费"},
        {&dm.qry_zy_qtxmfylx, 7, "lb", QStringLiteral("1"), "暂列金额", "其他"},
        {&dm.qry_zy_bool, 2, "lb", 0, "false", "true"},
        {&dm.qry_zy_rcjlb, 6, "lb", 1, "人工", "其他"},
    };
    for (const Case& c : cases) {
        c.q->open();
        ASSERT_EQ(c.q->recordCount(), c.rows) << c.q->name().toStdString();
        EXPECT_EQ(c.q->fieldByName(c.valueField).toString(), c.firstValue.toString());
        EXPECT_EQ(c.q->fieldByName("mc").toString(), QString::fromUtf8(c.firstText));
        // value takes a row counted from zero, so the last of six rows is number 5; fieldByName
        // above reads the current row, the first one after opening.
        EXPECT_EQ(c.q->value(c.rows - 1, "mc").toString(), QString::fromUtf8(c.lastText));
    }

    boq::TDM composer;
    composer.connectSDB(path);
    // One row for each of the three levels, written through dm. The composer has its own
    // connection to the same file and must see them as well.
    dm.conSDB.executeScript("INSERT INTO Y_BDXX (ID,BDMC) VALUES (9,'标段');"
                            "INSERT INTO Y_XMXX (XMID,XMMC) VALUES (4,'单项');"
                            "INSERT INTO Y_ZYXX (XMID,ZYID,ZYMC) VALUES (4,6,'单位')");
    for (sqlite::Query* q : {&dm.qry_mldy_2, &composer.qry_mldy_2}) {
        q->open();
        // The three rows plus a blank entry at the top, whose DYID of -1 stands for no choice. The
        // last one, with ZYID 6, gets the mark ZY6.
        ASSERT_EQ(q->recordCount(), 4);
        EXPECT_EQ(q->rowAt(0), (QVariantMap{{"LB", 0}, {"DYID", -1}, {"MC", ""}, {"DYBZ", ""}}));
        EXPECT_EQ(q->value(3, "DYBZ").toString(), QStringLiteral("ZY6"));
    }
}

TEST_F(DataModuleOnProject, ComposerPageQueriesReadTheBidTables)
{
    boq::TDM dm;
    dm.connectSDB(path);
    struct Case {
        sqlite::Query* q;
        const char* count;
    };
    // Each count repeats the filter its page query is expected to apply, so a page that picks up
    // rows of another kind ends up with a different number.
    const Case cases[] = {
        {&dm.qry_zy_xx, "SELECT count(*) FROM ZYFYB"},
        {&dm.qry_zy_fbfx, "SELECT count(*) FROM FBFXQD WHERE SJLB IN (1,2)"},
        {&dm.qry_zy_fbfxh, "SELECT count(*) FROM HLB"},
        {&dm.qry_zy_zjcs, "SELECT count(*) FROM ZYFYMXB WHERE FYLB=21"},
        {&dm.qry_zy_zlje, "SELECT count(*) FROM ZYFYMXB WHERE FYLB=31"},
        {&dm.qry_zy_clzg, "SELECT count(*) FROM ZYFYMXB WHERE FYLB=321"},
        {&dm.qry_zy_zygczg, "SELECT count(*) FROM ZYFYMXB WHERE FYLB=322"},
        {&dm.qry_zy_jrg, "SELECT count(*) FROM ZYFYMXB WHERE FYLB IN (331,332,333)"},
        {&dm.qry_zy_fwf, "SELECT count(*) FROM ZYFYMXB WHERE FYLB=34"},
        {&dm.qry_zy_qtxm, "SELECT count(*) FROM QTXMQD"},
        {&dm.qry_zy_rcj, "SELECT count(*) FROM CJHZB WHERE ZYCL=1"},
        {&dm.qry_bd_zbsm, "SELECT count(*) FROM QTXX"},
        {&dm.qry_bd_hz, "SELECT count(*) FROM XMXX"},
        {&dm.qry_xm_dxgcfhz, "SELECT count(*) FROM ZYXX) + (SELECT count(*) FROM XMXX"},
    };
    for (const Case& c : cases) {
        c.q->open();
        // Without this check a page whose table is empty in the fixture would pass with zero on
        // both sides.
        EXPECT_GT(c.q->recordCount(), 0) << c.q->name().toStdString();
        // The text is set inside one pair of brackets. The last case closes and reopens them
        // itself, which makes a sum: SELECT (SELECT count(*) FROM ZYXX) + (SELECT count(*) FROM
        // XMXX).
        EXPECT_EQ(c.q->recordCount(),
                  dm.conSDB.scalar(QStringLiteral("SELECT (%1)").arg(QString::fromLatin1(c.count))).toInt())
            << c.q->name().toStdString();
    }
    // Compares names and order together, so adding, dropping or moving a column in the statement
    // shows up here.
    EXPECT_EQ(dm.qry_zy_zjcs.fieldNames(),
              QString::fromLatin1("ZYID XH FYLB FYBM MC DW SL DJ JE BZ").split(QLatin1Char(' ')));
    // The report header reads the first section row.
    EXPECT_EQ(dm.conSDB.scalar("SELECT BDMC FROM ZT_BDXX WHERE rowid=1").toString(),
              QString::fromUtf8("城南学校改扩建工程"));
}
