// The Excel import's writers as the program runs them, through quarvel-run
// excel-import on a copy of the database fixture with a unit project 7 of
// known totals: one sheet per kind, the unit's rows read back with sqlite3
// -csv against rows written out by hand; refusals and failures leave the
// database as `sqlite3 .dump` showed it before.

#include "common/sqlite/Connection.h"
#include "cost/frames/PageModel.h"
#include "docgen/office/OfficeInstance.h"
#include "docgen/office/OfficeWorkbookBridge.h"
#include "platform/ProcessRunner.h"
#include "tests/dbfixture/ProjectFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WorkbookBuilder.h"

#include <QFile>

#include <gtest/gtest.h>

using suite::test::Cv;
using suite::test::runTool;
using suite::test::WorkbookBuilder;

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using Rows = std::vector<std::vector<Cv>>;

// sqlite3 -csv quotes every text beyond ASCII; the rows here hold no comma
// or quote, so the fields are compared without their quotes.
QString unquoted(const QString& csv)
{
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < csv.size(); ++i) {
        const QChar c = csv.at(i);
        if (c == u'"') {
            if (quoted && i + 1 < csv.size() && csv.at(i + 1) == u'"') {
                out += c;
                ++i;
            } else {
                quoted = !quoted;
            }
            continue;
        }
        out += c;
    }
    return out;
}

// Unit 7 under single project 1: measures 100, organisation measures 20,
// other items 30, statutory fees 5, provisional sums 7, service fee 3, day
// work NULL; tax rate 0.09; a few rows of its own on every page.
const char* const kUnit7 = R"SQL(
INSERT INTO ZYXX (XH,XMID,ZYID,ZYMC,DEMC,JSCSHJ,ZZCSHJ,QTXMQD,QDGF,ZLJEHJ,ZCBFWFHJ,JRGHJ)
  VALUES (3,1,7,'导入测试','RV2016JZZS',100,20,30,5,7,3,NULL);
INSERT INTO ZYFYB (ZYID,XH,FYMC,BZ,JFXS,JE,BJBZ) VALUES
  (7,1,'分部分项工程','FBFX',NULL,1,2),(7,2,'规费','GF',NULL,1,2),(7,3,'税前造价','SQZJHJ',NULL,1,2),
  (7,4,'税金','SJ',0.09,1,2),(7,5,'工程造价','GCZJ',NULL,1,2);
INSERT INTO FBFXQD (ZYID,XH,SJLB,XMMC,BJBZ,SXH) VALUES (7,1,1,'旧标题',1,1),(7,2,2,'旧清单',1,2),(7,3,4,'旧措施',1,3);
INSERT INTO ZYFYMXB (ZYID,XH,FYLB,MC,BJBZ) VALUES (7,1,31,'旧暂列',1),(7,1,34,'旧服务费',1),(7,1,21,'旧组织措施',0);
INSERT INTO CJHZB (ZYID,XH,CJMC,ZYCL,BZ1,BJBZ) VALUES (7,1,'旧主材',1,3,1),(7,2,'旧人工',0,3,1);
INSERT INTO QTXMQD (ZYID,XH,XMMC,HJ,FYLB,BJBZ) VALUES (7,1,'暂列金额',10,1,2),(7,2,'计日工',5,3,0);
)SQL";

// A written row's GUID: 32 upper-case hexadecimal digits.
const char* const kGuid = "(length(GUID)=32 AND GUID NOT GLOB '*[^0-9A-F]*')";

const char* const kBillHeader[] = {"序号", "项目编码", "项目名称", "项目特征描述", "计量单位",
                                   "工程量", "综合单价", "暂估价", "合价", "未计价材料费"};

std::vector<Cv> billHeader()
{
    return std::vector<Cv>(std::begin(kBillHeader), std::end(kBillHeader));
}

class ExcelImportRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_base = new suite::test::ScratchDir;
        const QString db = s_base->file(QStringLiteral("base.sdb"));
        dbfixture::ProjectFixture::create(db);
        sqlite::Connection(db).executeScript(QString::fromUtf8(kUnit7));
    }
    static void TearDownTestSuite()
    {
        delete s_base;
        s_base = nullptr;
    }
    void SetUp() override
    {
        m_db = m_dir.file(QStringLiteral("project.sdb"));
        QFile::remove(m_db);
        ASSERT_TRUE(QFile::copy(s_base->file(QStringLiteral("base.sdb")), m_db));
    }

    QString sql3(const QString& sql, bool csv = true)
    {
        QStringList args;
        if (csv)
            args << QStringLiteral("-csv");
        args << m_db << sql;
        const auto r = runTool(QStringLiteral("sqlite3"), args);
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        const QString text = QString::fromUtf8(r.out).trimmed();
        return csv ? unquoted(text) : text;
    }
    QString book(const QString& sheet, const Rows& rows, const QString& name = QStringLiteral("book.xlsx"))
    {
        WorkbookBuilder b;
        b.sheet(sheet).rows(rows);
        const QString path = m_dir.file(name);
        EXPECT_TRUE(b.write(path));
        return path;
    }
    // quarvel-run excel-import; its output.
    QString run(int kind, const QString& file, const QStringList& extra, int* exitCode = nullptr)
    {
        QStringList args{QStringLiteral("excel-import"), QStringLiteral("--kind"), QString::number(kind), m_db,
                         QStringLiteral("7"), file};
        args << extra;
        const auto r = runTool(QStringLiteral(QUARVEL_RUN), args, {}, 300000);
        if (exitCode)
            *exitCode = r.exitCode;
        return QString::fromUtf8(r.out) + QString::fromUtf8(r.err);
    }
    // Every row of the other unit projects, and the totals above them.
    QString otherUnits()
    {
        return sql3(QStringLiteral("SELECT * FROM ZT_FBFXQD WHERE ZYID<>7; SELECT * FROM ZT_ZYFYMXB WHERE ZYID<>7;"
                                   "SELECT * FROM ZT_CJHZB WHERE ZYID<>7; SELECT * FROM ZT_QTXMQD WHERE ZYID<>7;"
                                   "SELECT * FROM ZT_ZYFYB WHERE ZYID<>7; SELECT * FROM ZT_ZYXX WHERE ZYID<>7"));
    }

    static inline suite::test::ScratchDir* s_base = nullptr;
    suite::test::ScratchDir m_dir;
    QString m_db;
};

QString guid(const char* query)
{
    return QString::fromUtf8(query).replace(QStringLiteral("g FROM"), QString::fromLatin1(kGuid) + QStringLiteral(" FROM"));
}

} // namespace

TEST_F(ExcelImportRunTest, EachKindWritesItsRows)
{
    struct Case {
        const char* name;
        int kind;
        const char* templateCode;
        const char* sheet;
        Rows rows;
        QStringList extra;
        const char* setup;
        const char* query;      // "g" is the GUID check
        const char* expected;
        const char* closing;    // the closing counts "visited/written"
    };
    const Rows billT12 = {billHeader(),
                          {1, "010101001001", "平整场地", "土壤类别", "m2", 100, 5.5, "", 550},
                          {"", "0101", "土石方工程"},
                          {2, "", "挖基础土方", "深2m", "m3", 10, 30, "", 300}};
    const char* const billQuery =
        "SELECT XH,SJLB,XMBM,XMMC,XMTZ,JLDW,GCSL,QDZHDJ,ZGJ,HJ,WJJC,BJBZ,BZ3,SXH,g FROM ZT_FBFXQD WHERE ZYID=7 ORDER BY ZMID;"
        "SELECT FBFXQD,BZ2,QDSJ,ZYZJ FROM ZT_ZYXX WHERE ZYID=7;"
        "SELECT BZ,JE FROM ZT_ZYFYB WHERE ZYID=7 ORDER BY XH";
    const char* const feeQuery =
        "SELECT XH,FYLB,FYBM,MC,DW,SL,DJ,JE,BZ,BJBZ,SXH,g FROM ZT_ZYFYMXB WHERE ZYID=7 ORDER BY ID";
    const char* const measureQuery =
        "SELECT XH,FYLB,BZ3,FYBM,MC,BZ4,DW,SL,DJ,JE,BZ,BJBZ,SXH,g FROM ZT_ZYFYMXB WHERE ZYID=7 AND FYLB=%1;"
        "SELECT JSCSHJ,ZZCSHJ,ZLJEHJ,BZ2,QDSJ,ZYZJ FROM ZT_ZYXX WHERE ZYID=7";
    const Case cases[] = {
        // Any other template code: an item needs a code; a described row
        // without one is skipped; a heading has neither. 计量单位 is cut at
        // 15 GBK bytes between characters; texts that are no numbers give 0.
        // The five-term totals follow the items.
        {"bill, other code", 0, "", "分部分项工程量清单",
         {{"工程名称：导入测试"},
          billHeader(),
          {1, "010101001001", "平整场地", "土壤类别：三类", "m2", 100, 5.5, "", 550, 2},
          {},
          {"", "", "土石方工程"},
          {2, "", "挖基础土方", "深2m", "m3", "1,000"},
          {3, "010101003001", "挖沟槽", "深1.5m", "ab立方米立方米立方米", "abc", "", "", 300, "x"}},
         {}, "", billQuery,
         "3,4,,旧措施,,,,,,,,1,,3,\n"
         "1,2,010101001001,平整场地,土壤类别：三类,m2,100.0,5.5,0.0,550.0,2.0,1,1,1,1\n"
         "2,1,,土石方工程,,,0.0,0.0,0.0,0.0,0.0,1,,2,1\n"
         "3,2,010101003001,挖沟槽,深1.5m,ab立方米立方米,0.0,0.0,0.0,300.0,0.0,1,3,3,1\n"
         "850.0,,90.45,1095.45\n"
         "FBFX,850.0\nGF,1.0\nSQZJHJ,1005.0\nSJ,90.45\nGCZJ,1095.45",
         "7/3"},
        // TSDTMB01: a row without features is a heading even with a code, an
        // item without code gets one; the eight-term totals.
        {"bill, TSDTMB01", 0, "TSDTMB01", "分部分项", billT12, {}, "", billQuery,
         "3,4,,旧措施,,,,,,,,1,,3,\n"
         "1,2,010101001001,平整场地,土壤类别,m2,100.0,5.5,0.0,550.0,0.0,1,1,1,1\n"
         "2,1,0101,土石方工程,,,0.0,0.0,0.0,0.0,0.0,1,,2,1\n"
         "3,2,B0000700001,挖基础土方,深2m,m3,10.0,30.0,0.0,300.0,0.0,1,2,3,1\n"
         "850.0,1015.0,91.35,1106.35\n"
         "FBFX,850.0\nGF,1.0\nSQZJHJ,1015.0\nSJ,91.35\nGCZJ,1106.35",
         "4/3"},
        // TSDTMB02: stored headings stay, empty number cells are NULL; the
        // five-term totals.
        {"bill, TSDTMB02", 0, "TSDTMB02", "分部分项", billT12, {}, "", billQuery,
         "1,1,,旧标题,,,,,,,,1,,1,\n"
         "3,4,,旧措施,,,,,,,,1,,3,\n"
         "1,2,010101001001,平整场地,土壤类别,m2,100.0,5.5,,550.0,,1,1,1,1\n"
         "2,1,0101,土石方工程,,,,,,,,1,,2,1\n"
         "3,2,B0000700001,挖基础土方,深2m,m3,10.0,30.0,,300.0,,1,2,3,1\n"
         "850.0,,90.45,1095.45\n"
         "FBFX,850.0\nGF,1.0\nSQZJHJ,1005.0\nSJ,90.45\nGCZJ,1095.45",
         "4/3"},
        // Headings only: the item sums are NULL, the later sums count them
        // as 0; a tax row without a rate taxes at 0.11.
        {"bill headings, TSDTMB01", 0, "TSDTMB01", "分部分项", {billHeader(), {"", "", "土石方工程"}}, {},
         "UPDATE ZYFYB SET JFXS=NULL WHERE ZYID=7 AND BZ='SJ'", billQuery,
         "3,4,,旧措施,,,,,,,,1,,3,\n"
         "1,1,,土石方工程,,,0.0,0.0,0.0,0.0,0.0,1,,1,1\n"
         ",165.0,18.15,183.15\n"
         "FBFX,\nGF,1.0\nSQZJHJ,165.0\nSJ,18.15\nGCZJ,183.15",
         "2/1"},
        {"bill, kind 14", 14, "", "分部分项", {billHeader(), {1, "010101001001", "平整场地", "", "m2", 1, 2, "", 2}}, {},
         "", "SELECT XH,SJLB,XMBM,XMMC,HJ,BJBZ FROM ZT_FBFXQD WHERE ZYID=7 ORDER BY ZMID",
         "3,4,,旧措施,,1\n1,2,010101001001,平整场地,2.0,1", "2/1"},
        // Measures: a code of 25 characters is taken, a missing one made;
        // 数量 is no 工程量, so it is mapped by hand. The measure total and
        // the five-term totals follow.
        {"measures", 1, "", "措施项目清单（一）",
         {{"序号", "项目编码", "项目名称", "项目特征描述", "计量单位", "数量", "综合单价", "暂估价", "合价（元）"},
          {1, "0117010010010000000000001", "综合脚手架", "檐高20m", "m2", 500, 12, "", 6000},
          {},
          {2, "", "垂直运输", "", "天", 30, 100, "", 3000}},
         {"--map", "5=F"}, "",
         "SELECT XH,SJLB,XMBM,XMMC,XMTZ,JLDW,GCSL,QDZHDJ,ZGJ,HJ,WJJC,BJBZ,BZ3,SXH,g FROM ZT_FBFXQD WHERE ZYID=7 ORDER BY ZMID;"
         "SELECT JSCSHJ,CSXMQD,QDSJ,ZYZJ FROM ZT_ZYXX WHERE ZYID=7",
         "1,1,,旧标题,,,,,,,,1,,1,\n"
         "2,2,,旧清单,,,,,,,,1,,2,\n"
         "1,4,0117010010010000000000001,综合脚手架,檐高20m,m2,500.0,12.0,,6000.0,,1,1,1,1\n"
         "2,4,C0000700001,垂直运输,,天,30.0,100.0,,3000.0,,1,2,2,1\n"
         "9000.0,9020.0,814.95,9869.95",
         "4/2"},
        {"provisional sums", 2, "", "暂列金额",
         {{"序号", "项目名称", "计量单位", "暂定金额（元）", "备注"}, {1, "暂列金额", "项", 50000, "说明"},
          {2, "预留金", "元", "8,000"}},
         {}, "", feeQuery,
         "1,34,,旧服务费,,,,,,1,,\n1,21,,旧组织措施,,,,,,0,,\n"
         "1,31,1,暂列金额,项,1.0,50000.0,50000.0,说明,1,1,1\n2,31,2,预留金,元,1.0,0.0,0.0,,1,2,1",
         "3/2"},
        // The material estimates keep their own field order.
        {"material estimates", 3, "", "材料暂估",
         {{"序号", "材料编码", "材料名称", "规格型号", "计量单位", "数量", "单价", "备注"},
          {1, "C01", "钢筋", "HRB400", "t", 2, 4200, "甲供"}},
         {"--map", "3=E", "--map", "4=G", "--map", "5=H"}, "",
         "SELECT XH,FYLB,typeof(FYLB),FYBM,MC,DW,SL,DJ,JE,BZ,BJBZ,SXH,g FROM ZT_ZYFYMXB WHERE ZYID=7 AND FYLB=321",
         "1,321,integer,C01,钢筋,t,0.0,4200.0,0.0,甲供,1,1,1", "2/1"},
        {"specialty estimates", 4, "", "专业工程暂估价",
         {{"序号", "工程名称", "工程内容", "金额（元）"}, {1, "幕墙工程", "设计、施工", 120000}}, {}, "",
         "SELECT XH,FYLB,FYBM,MC,DW,SL,DJ,JE,BZ,BJBZ,SXH,g FROM ZT_ZYFYMXB WHERE ZYID=7 AND FYLB=322",
         "1,322,1,幕墙工程,元,120000.0,1.0,120000.0,设计、施工,1,1,1", "2/1"},
        // Main materials: total and header rows skipped, blank numbers NULL.
        {"main materials", 5, "", "主要材料",
         {{"序号", "材料编码", "名称", "规格型号", "单位", "数量", "单价", "合价"},
          {1, "C001", "钢筋", "HRB400", "t", 12.5, 4200, 52500},
          {2, "C002", "水泥", "", "t", "", " ", ""},
          {"", "", "合 计", "", "", "", "", 52500},
          {3, "材料编码", "名称"},
          {4, "编码X", "钢管", "", "m"}},
         {}, "",
         "SELECT XH,CJBH,CJMC,GG,HL,DW,SCJ,SCJHJ,CJLB,ZYCL,BJBZ,BZ1,SXH,g FROM ZT_CJHZB WHERE ZYID=7 ORDER BY ID",
         "2,,旧人工,,,,,,,0,1,3,,\n"
         "1,C001,钢筋,HRB400,12.5,t,4200.0,,4,1,1,,1,1\n"
         "2,C002,水泥,,,t,,,4,1,1,,2,1\n"
         "3,编码X,钢管,,,m,,,4,1,1,,3,1",
         "6/3"},
        {"measures (一), TSDTMB01", 6, "TSDTMB01", "措施项目清单（一）",
         {{"序号", "项目编码", "项目名称", "计算基础", "费率（%）", "金额（元）", "调整费率（%）", "调整后金额（元）", "备注"},
          {1, "", "安全文明施工费", "分部分项工程费", 3.5, 1000, 4, 1200, "按规定"}},
         {}, "",
         "SELECT XH,FYLB,FYBM,MC,BZ3,FL2,DJ,JE,TZFL2,TZFL,TZJE,BZ,SL,BJBZ,SXH,g FROM ZT_ZYFYMXB WHERE ZYID=7 AND FYLB=22;"
         "SELECT JSCSHJ,BZ2,QDSJ,ZYZJ FROM ZT_ZYXX WHERE ZYID=7;"
         "SELECT CSXMQD FROM ZT_ZYXX WHERE ZYID=7",
         "1,22,C0000700001,安全文明施工费,分部分项工程费,3.5,0.035,1000.0,4.0,0.04,1200.0,按规定,1.0,1,1,1\n"
         "1000.0,1065.0,95.85,1160.85\n1020.0",
         "2/1"},
        {"measures (二)", 7, "", "措施项目清单（二）",
         {{"序号", "项目编码", "项目名称", "项目特征描述", "计量单位", "工程量", "综合单价", "合价", "备注"},
          {1, "", "夜间施工", "夜间照明", "项", 1, 500, 500, "无"}},
         {}, "", "",
         "1,23,1,D0000700001,夜间施工,夜间照明,项,1.0,500.0,500.0,无,1,1,1\n100.0,20.0,7.0,,,", "2/1"},
        // Other items keep the rows the tender fixed (BJBZ 2).
        {"other items", 8, "", "其他项目清单",
         {{"序号", "项目编码", "项目名称", "计量单位", "金额（元）", "结算金额（元）", "备注"},
          {1, 1.1, "暂列金额", "项", 50000, 48000, "含税"}},
         {}, "", "SELECT XH,BZ5,BZ3,XMMC,JLDW,HJ,BZ2,BZ4,FYLB,BJBZ,g FROM ZT_QTXMQD WHERE ZYID=7 ORDER BY ID",
         "1,,,暂列金额,,10.0,,,1,2,\n1,1,1.1,暂列金额,项,50000.0,48000.0,含税,,1,1", "2/1"},
        {"coordination, TSDTMB01", 9, "TSDTMB01", "配合服务费",
         {{"序号", "项目编码", "项目名称", "项目特征描述", "计量单位", "工程量", "综合单价", "合价", "备注"},
          {1, "", "配合费", "配合内容", "项", 1, 200, 200, "无"}},
         {}, "", "",
         "1,35,1,,配合费,配合内容,项,1.0,200.0,200.0,无,1,1,1\n100.0,20.0,200.0,358.0,32.22,390.22", "2/1"},
        {"service fee", 10, "", "总承包服务费",
         {{"序号", "项目名称", "项目价值（元）", "服务内容", "费率（%）", "金额（元）", "备注"},
          {1, "发包人发包专业工程", 100000, "协调管理", 2, 2000, "无"}},
         {}, "", "SELECT XH,FYLB,BZ4,MC,SL,BZ,FL2,DJ,JE,BZ3,BJBZ,SXH,g FROM ZT_ZYFYMXB WHERE ZYID=7 ORDER BY ID",
         "1,31,,旧暂列,,,,,,,1,,\n1,21,,旧组织措施,,,,,,,0,,\n"
         "1,34,1,发包人发包专业工程,100000.0,协调管理,2.0,0.02,2000.0,,1,1,1",
         "2/1"},
        {"statutory fees, TSDTMB02", 11, "TSDTMB02", "规费",
         {{"序号", "项目编码", "项目名称", "计算基础", "计算基数", "费率（%）", "金额（元）"},
          {1, 4.1, "社会保险费", "人工费", 10000, 3.2, 320}},
         {}, "",
         "SELECT XH,FYLB,BZ3,FYBM,MC,BZ,SL,FL2,DJ,JE,BJBZ,SXH,g FROM ZT_ZYFYMXB WHERE ZYID=7 AND FYLB=41;"
         "SELECT QDGF,QDSJ,ZYZJ FROM ZT_ZYXX WHERE ZYID=7; SELECT BZ,JE FROM ZT_ZYFYB WHERE ZYID=7 ORDER BY XH",
         "1,41,1,4.1,社会保险费,人工费,10000.0,3.2,0.032,320.0,1,1,1\n320.0,42.3,512.3\n"
         "FBFX,1.0\nGF,320.0\nSQZJHJ,470.0\nSJ,42.3\nGCZJ,512.3",
         "2/1"},
        // Day work: group rows set the kind of the rows after them; only rows
        // whose 序号 is an integer are written, with it as XH.
        {"day work", 12, "", "计日工",
         {{"序号", "项目名称", "单位", "数量", "单价", "合价"},
          {0, "预备工", "工日", 1, 1, 1},
          {"一", "人工"},
          {1, "普工", "工日", 10, 100, 1000},
          {2, "技工", "工日", 5, 150, 750},
          {"二", "材料"},
          {3, "砂", "m3", 2, 80, 160},
          {"三", "施工机械"},
          {"x", "挖掘机"},
          {4, "挖掘机", "台班", 1, 900, 900}},
         {}, "",
         "SELECT XH,FYLB,MC,DW,SL,DJ,JE,BJBZ,SXH,g FROM ZT_ZYFYMXB WHERE ZYID=7 AND FYLB IN (331,332,333) ORDER BY ID",
         "1,331,普工,工日,10.0,100.0,1000.0,1,1,1\n2,331,技工,工日,5.0,150.0,750.0,1,2,1\n"
         "3,332,砂,m3,2.0,80.0,160.0,1,3,1\n4,333,挖掘机,台班,1.0,900.0,900.0,1,4,1",
         "10/4"},
        // Summary lines update the fee rows of exactly their names.
        {"bid summary", 13, "", "投标报价汇总表",
         {{"序号", "汇总内容", "金额（元）", "其中：暂估价（元）", "备注"},
          {1, "分部分项工程", 850, 10},
          {2, "税 金", 90},
          {3, "税金合计", 1},
          {"a", "分部分项工程", 999},
          {0, "税金", 5}},
         {}, "",
         "SELECT BZ,FYMC,JE,BZ2 FROM ZT_ZYFYB WHERE ZYID=7 ORDER BY XH; SELECT FBFXQD,QDSJ,ZYZJ FROM ZT_ZYXX WHERE ZYID=7",
         "FBFX,分部分项工程,850.0,10.0\nGF,规费,1.0,\nSQZJHJ,税前造价,1.0,\nSJ,税金,90.0,\nGCZJ,工程造价,1.0,\n850.0,90.0,",
         "6/2"},
        {"total-price measures, TSDTMB02", 15, "TSDTMB02", "措施项目清单（二）",
         {{"序号", "项目编码", "项目名称", "计算基础", "计量单位", "基数值", "费率（%）", "金额（元）"},
          {1, "", "安全文明施工费", "分部分项工程费", "项", 1000, 3, 30}},
         {}, "", "",
         "1,21,1,D0000700001,安全文明施工费,分部分项工程费,项,1000.0,3.0,30.0,,1,1,1\n100.0,30.0,7.0,,14.85,179.85",
         "2/1"},
        // The amount as shown where that is the value at two decimals.
        {"bid summary, second layout", 16, "", "单位工程投标报价汇总表",
         {{"序号", "汇总内容", "计算基数", "费率（%）", "金额（元）", "备注"},
          {1, "分部分项工程", "", "", Cv(1234.567).withFormat(QStringLiteral("0.00"))},
          {2, "税金", "", "", 90.123},
          {3, "汇总内容小计", "", "", 1},
          {4, "规费"},
          {5, "规费合计", "", "", 7}},
         {}, "", "SELECT BZ,JE FROM ZT_ZYFYB WHERE ZYID=7 ORDER BY XH; SELECT FBFXQD,QDGF,QDSJ FROM ZT_ZYXX WHERE ZYID=7",
         "FBFX,1234.57\nGF,\nSQZJHJ,1.0\nSJ,90.123\nGCZJ,1.0\n1234.57,,90.123", "6/3"},
        // Other items by exact name; an unknown name counts but changes
        // nothing; the five-term totals over the items outside kinds 3 to 5.
        {"other items, second layout, TSDTMB02", 17, "TSDTMB02", "其他项目清单",
         {{"序号", "项目名称", "计量单位", "金额（元）"}, {1, "暂列金额", "项", 50000}, {2, "不存在的项目", "项", 9}},
         {}, "",
         "SELECT XMMC,HJ,FYLB,BJBZ FROM ZT_QTXMQD WHERE ZYID=7 ORDER BY ID; SELECT QTXMQD,QDSJ,ZYZJ FROM ZT_ZYXX WHERE ZYID=7;"
         "SELECT BZ,JE FROM ZT_ZYFYB WHERE ZYID=7 AND BZ IN ('SQZJHJ','SJ','GCZJ') ORDER BY XH",
         "暂列金额,50000.0,1,2\n计日工,5.0,3,0\n50000.0,4511.25,54636.25\nSQZJHJ,50125.0\nSJ,4511.25\nGCZJ,54636.25",
         "3/2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.setup[0])
            sql3(QString::fromUtf8(c.setup));
        const QString others = otherUnits();
        QStringList extra = c.extra;
        if (c.templateCode[0])
            extra << QStringLiteral("--template") << QLatin1String(c.templateCode);
        int exitCode = -1;
        const QString out = run(c.kind, book(QString::fromUtf8(c.sheet), c.rows), extra, &exitCode);
        EXPECT_EQ(exitCode, 0) << out.toStdString();
        const QString counts = QString::fromUtf8(c.closing);
        EXPECT_TRUE(out.contains(QStringLiteral("message: 处理记录总数：%1\\r\\n导入记录总数：%2")
                                     .arg(counts.section(u'/', 0, 0), counts.section(u'/', 1, 1))))
            << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("wait: 正在导入，请稍候...\nwait: hidden\n")));
        EXPECT_TRUE(out.contains(QStringLiteral("dialog closed")));
        QString query = QString::fromUtf8(c.query);
        if (query.isEmpty())
            query = QString::fromUtf8(measureQuery).arg(c.kind == 7 ? 23 : c.kind == 9 ? 35 : 21);
        EXPECT_EQ(sql3(guid(query.toUtf8().constData())), QString::fromUtf8(c.expected)) << out.toStdString();
        // The other units stay; the single project and the section add up.
        EXPECT_EQ(otherUnits(), others);
        EXPECT_EQ(sql3(QStringLiteral("SELECT (SELECT XMZJ FROM ZT_XMXX WHERE XMID=1) IS "
                                      "(SELECT sum(ifnull(ZYZJ,0)) FROM ZT_ZYXX WHERE XMID=1),"
                                      "(SELECT XMZJ FROM ZT_BDXX) IS (SELECT sum(ifnull(XMZJ,0)) FROM ZT_XMXX)")),
                  QStringLiteral("1,1"));
    }
}

TEST_F(ExcelImportRunTest, TotalPriceMeasuresUnderAnotherCodeChangeNothing)
{
    const QString before = sql3(QStringLiteral(".dump"), false);
    int exitCode = -1;
    const QString out = run(15, book(QStringLiteral("措施项目清单（二）"),
                                     {{"序号", "项目编码", "项目名称"}, {1, "", "安全文明施工费"}}),
                            {}, &exitCode);
    EXPECT_EQ(exitCode, 1);
    EXPECT_FALSE(out.contains(QStringLiteral("message:"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("wait:")));
    EXPECT_EQ(sql3(QStringLiteral(".dump"), false), before);
}

TEST_F(ExcelImportRunTest, RefusalsAndFailuresLeaveTheDatabaseAsItWas)
{
    const Rows bill = {billHeader(),
                       {1, "0101010010010000000000001", "平整场地", "土壤类别", "m2", 100, 5.5, "", 550},
                       {2, "010101002001", "挖土方", "深2m", "m3", 10, 30, "", 300},
                       {3, "01010100300100000000000001", "挖沟槽", "深1m", "m3", 1, 1, "", 1},
                       {4, "010101004001", "坏行", "深3m", "m3", 1, 1, "", 1}};
    const Rows fees = {{"序号", "项目名称", "计量单位", "暂定金额（元）"}, {1, "暂列金额", "项", 1}};
    struct Case {
        const char* name;
        int kind;
        Rows rows;
        QStringList extra;
        const char* setup;
        QString message;
        bool waited;          // the wait window came up (after the checks)
    };
    const Case cases[] = {
        {"code unmapped", 0, bill, {"--map", "1="}, "", "项目编码为空，不能导入数据！", false},
        {"name unmapped", 0, bill, {"--map", "2="}, "", "项目名称为空，不能导入数据！", false},
        {"fee name unmapped", 2, fees, {"--map", "1="}, "", "没有设置字段所在列，不能导入数据！", false},
        {"material spec unmapped", 5, fees, {}, "", "必须设置材料编码，材料名称，规格型号，单位 所在列！", false},
        {"day work unmapped", 12, fees, {"--map", "0=", "--map", "1="}, "", "没有设置字段所在列，不能导入数据！", false},
        {"estimate name unmapped", 3, fees, {"--map", "2="}, "", "没有设置字段所在列，不能导入数据！", false},
        {"specialty name unmapped", 4, fees, {"--map", "1="}, "", "没有设置字段所在列，不能导入数据！", false},
        {"measure name unmapped", 6, fees, {"--map", "2="}, "", "没有设置字段所在列，不能导入数据！", false},
        {"summary remark unmapped", 13, fees, {"--map", "1=B", "--map", "4="}, "", "没有设置字段所在列，不能导入数据！",
         false},
        {"summary serial unmapped", 16, fees, {"--map", "0=", "--map", "1=B"}, "", "没有设置字段所在列，不能导入数据！",
         false},
        {"other item name unmapped", 17, fees, {"--map", "1="}, "", "没有设置字段所在列，不能导入数据！", false},
        // 25 characters pass; the third row's 26 stop the import, whose
        // delete and rows before are undone.
        {"code of 26 characters", 0, bill, {"--template", "TSDTMB01"}, "",
         "项目编码超出长度,不能导入！\\r\\n01010100300100000000000001", true},
        {"insert fails after the delete", 0, {bill[0], bill[2], bill[4]}, {"--template", "TSDTMB01"},
         "CREATE TRIGGER boom BEFORE INSERT ON ZT_FBFXQD WHEN NEW.XMMC='坏行' BEGIN SELECT RAISE(ABORT,'injected'); END",
         "导入数据异常！", true},
        {"totals fail", 0, {bill[0], bill[2]}, {"--template", "TSDTMB01"},
         "CREATE TRIGGER boom BEFORE UPDATE ON ZT_XMXX BEGIN SELECT RAISE(ABORT,'injected'); END", "导入数据异常！",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.setup[0])
            sql3(QString::fromUtf8(c.setup));
        const QString before = sql3(QStringLiteral(".dump"), false);
        int exitCode = -1;
        const QString out = run(c.kind, book(QStringLiteral("表"), c.rows), c.extra, &exitCode);
        EXPECT_EQ(exitCode, 1);
        EXPECT_TRUE(out.contains(QStringLiteral("message: ") + c.message + QLatin1Char('\n'))) << out.toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral("处理记录总数")));
        EXPECT_FALSE(out.contains(QStringLiteral("dialog closed")));
        EXPECT_EQ(out.contains(QStringLiteral("wait: hidden")), c.waited);
        EXPECT_EQ(sql3(QStringLiteral(".dump"), false), before);
    }

    // The workbook itself: missing, or no workbook.
    const QString notBook = m_dir.file(QStringLiteral("list.xlsx"));
    suite::test::writeFile(notBook, "序号,项目名称\n1,x\n");
    const std::pair<QString, QString> files[] = {{m_dir.file(QStringLiteral("none.xlsx")), "文件不存在，不能导入！"},
                                                 {notBook, "初始化Excel文件中的数据出现异常，不能导入！"}};
    for (const auto& [file, message] : files) {
        const QString before = sql3(QStringLiteral(".dump"), false);
        int exitCode = -1;
        const QString out = run(0, file, {}, &exitCode);
        EXPECT_EQ(exitCode, 1);
        EXPECT_TRUE(out.contains(QStringLiteral("message: ") + message + QLatin1Char('\n'))) << out.toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral("ask:")));
        EXPECT_EQ(sql3(QStringLiteral(".dump"), false), before);
    }
}

// The bill sheet stored as .xls by the office imports the same rows.
TEST_F(ExcelImportRunTest, XlsBillSheetThroughTheOffice)
{
    if (!suite::test::haveTool(QStringLiteral("soffice"))
        || runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import uno")}).exitCode != 0)
        SUITE_MISSING_PIECE("soffice or python3-uno not installed");
    const QString xlsx = book(QStringLiteral("分部分项工程量清单"),
                              {billHeader(),
                               {1, "010101001001", "平整场地", "土壤类别", "m2", 100, 5.5, "", 550, 2},
                               {"", "", "土石方工程"}});
    const QString xls = m_dir.file(QStringLiteral("book.xls"));
    {
        docgen::office::OfficeInstance office;
        docgen::office::OfficeWorkbookBridge(office).storeWorkbook(xlsx, xls);
        const QList<qint64> pids = office.pids();
        office.end();
        for (qint64 pid : pids)
            EXPECT_FALSE(platform::processAlive(pid));
    }
    int exitCode = -1;
    const QString out = run(0, xls, {}, &exitCode);
    EXPECT_EQ(exitCode, 0) << out.toStdString();
    EXPECT_EQ(sql3(QStringLiteral("SELECT XH,SJLB,XMBM,XMMC,XMTZ,JLDW,GCSL,QDZHDJ,ZGJ,HJ,WJJC FROM ZT_FBFXQD "
                                  "WHERE ZYID=7 AND SJLB IN (1,2) ORDER BY XH")),
              QStringLiteral("1,2,010101001001,平整场地,土壤类别,m2,100.0,5.5,0.0,550.0,2.0\n"
                             "2,1,,土石方工程,,,0.0,0.0,0.0,0.0,0.0"));
}

// The norm rows of the bill items (and of the measure items) an import
// replaces, with their resource contents and details, go with the items:
// nothing is left without its item; the other units keep theirs.
TEST_F(ExcelImportRunTest, ReplacedItemsTakeTheirNormsAndContents)
{
    sqlite::Connection(m_db).executeScript(QStringLiteral(
        "INSERT INTO FBFXQD (ZMID,GUID,ZYID,XH,SJLB,XMMC,BJBZ,SXH) VALUES"
        " (9001,'NORMBILL',7,9,3,'旧清单的定额',1,9),(9002,'NORMMEASURE',7,10,5,'旧措施的定额',1,10);"
        "UPDATE FBFXQD SET FGUID=(SELECT GUID FROM FBFXQD WHERE ZYID=7 AND SJLB=2) WHERE ZMID=9001;"
        "INSERT INTO HLB (HLID,ZMID,FGUID,XH,CJBH) VALUES"
        " (9101,(SELECT ZMID FROM FBFXQD WHERE ZYID=7 AND SJLB=2),(SELECT GUID FROM FBFXQD WHERE ZYID=7 AND SJLB=2),1,'R1'),"
        " (9102,9001,'NORMBILL',1,'R2'),(9103,9002,'NORMMEASURE',1,'R3');"));
    const QString others = otherUnits();
    const QString othersContents = sql3(QStringLiteral(
        "SELECT count(*) FROM ZT_HLB WHERE ZMID IN (SELECT ZMID FROM ZT_FBFXQD WHERE ZYID<>7)"));
    int exitCode = -1;
    run(0, book(QStringLiteral("分部分项工程量清单"),
                {billHeader(), {1, "010101001001", "平整场地", "土壤类别", "m2", 100, 5.5, "", 550}}),
        {QStringLiteral("--answer"), QStringLiteral("yes")}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(sql3(QStringLiteral("SELECT count(*) FROM ZT_FBFXQD WHERE ZYID=7 AND SJLB=3")), QStringLiteral("0"));
    EXPECT_EQ(sql3(QStringLiteral("SELECT HLID FROM ZT_HLB WHERE HLID BETWEEN 9101 AND 9103 ORDER BY HLID")),
              QStringLiteral("9103"));
    // The measures' norm stays until the measures are replaced.
    EXPECT_EQ(sql3(QStringLiteral("SELECT ZMID FROM ZT_FBFXQD WHERE ZYID=7 AND SJLB=5")), QStringLiteral("9002"));
    run(1, book(QStringLiteral("单价措施项目清单"),
                {billHeader(), {1, "011701001001", "综合脚手架", "檐高20m", "m2", 200, 20, "", 4000}}),
        {QStringLiteral("--answer"), QStringLiteral("yes")}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(sql3(QStringLiteral("SELECT count(*) FROM ZT_FBFXQD WHERE ZYID=7 AND SJLB IN (3,5)")), QStringLiteral("0"));
    EXPECT_EQ(sql3(QStringLiteral("SELECT count(*) FROM ZT_HLB WHERE HLID BETWEEN 9101 AND 9103")), QStringLiteral("0"));
    EXPECT_EQ(otherUnits(), others);
    EXPECT_EQ(sql3(QStringLiteral("SELECT count(*) FROM ZT_HLB WHERE ZMID IN (SELECT ZMID FROM ZT_FBFXQD WHERE ZYID<>7)")),
              othersContents);
}

// A priced bill imported into a unit of the fixture (its fee summary the
// template's): the unit's bill total, as the unit page shows it, 表-04's
// line of it and 表-08's total are the items' sum to the cent, and the
// totals above follow (pdftotext of the reports the program prints).
TEST_F(ExcelImportRunTest, APricedBillAgreesToTheCentOnTheUnitPageAndInItsReports)
{
    SUITE_REQUIRE_TOOL("pdftotext");
    const QString file = book(QStringLiteral("分部分项工程量清单"),
                              {billHeader(),
                               {1, "010101001001", "平整场地", "三类土", "m2", 123.45, 17.37, "", 2144.33},
                               {2, "010101002001", "挖一般土方", "深2m", "m3", 88.8, 41.05, "", 3645.24},
                               {3, "010501001001", "垫层", "C15", "m3", 12.3, 456.78, "", 5618.39}});
    const auto imported = runTool(QStringLiteral(QUARVEL_RUN),
                                  {QStringLiteral("excel-import"), QStringLiteral("--kind"), QStringLiteral("0"), m_db,
                                   QStringLiteral("1"), file},
                                  {}, 300000);
    ASSERT_EQ(imported.exitCode, 0) << imported.out.constData() << imported.err.constData();
    const QString items = QStringLiteral("11407.96");
    EXPECT_EQ(sql3(QStringLiteral("SELECT printf('%.2f', sum(HJ)) FROM ZT_FBFXQD WHERE ZYID=1 AND SJLB=2")), items);
    // The unit page: its fee summary's line at the page's mask.
    EXPECT_EQ(cost::maskedText(QVariant(sql3(QStringLiteral("SELECT JE FROM ZT_ZYFYB WHERE ZYID=1 AND BZ='FBFX'"))
                                            .toDouble()),
                               cost::NumberMask::D2),
              items);
    EXPECT_EQ(sql3(QStringLiteral("SELECT printf('%.2f', FBFXQD) FROM ZT_ZYXX WHERE ZYID=1")), items);
    // The totals above: the unit's price is its five terms and their tax,
    // the single project and the section their parts'.
    EXPECT_EQ(sql3(QStringLiteral(
                  "SELECT abs(ZYZJ - round(FBFXQD+ifnull(JSCSHJ,0)+ifnull(ZZCSHJ,0)+ifnull(QTXMQD,0)+ifnull(QDGF,0)+"
                  "ifnull(QDSJ,0),5)) < 0.000001, (SELECT JE FROM ZT_ZYFYB WHERE ZYID=1 AND BZ='GCZJ') = round(ZYZJ,5) "
                  "FROM ZT_ZYXX WHERE ZYID=1;"
                  "SELECT XMZJ = (SELECT sum(ZYZJ) FROM ZT_ZYXX WHERE XMID=1) FROM ZT_XMXX WHERE XMID=1;"
                  "SELECT XMZJ = (SELECT sum(XMZJ) FROM ZT_XMXX) FROM ZT_BDXX")),
              QStringLiteral("1,1\n1\n1"));
    const auto report = [&](int index) {
        const QString pdf = m_dir.file(QStringLiteral("r%1.pdf").arg(index));
        const auto r = runTool(QStringLiteral(QUARVEL_RUN),
                               {QStringLiteral("report"), QString::number(index), m_db, pdf, QStringLiteral("--xmid"),
                                QStringLiteral("1"), QStringLiteral("--zyid"), QStringLiteral("1")},
                               {}, 300000);
        EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
        const auto text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        EXPECT_EQ(text.exitCode, 0);
        return QString::fromUtf8(text.out);
    };
    const QString summary = report(4), bill = report(5);
    const QString line = summary.split(u'\n').filter(QStringLiteral("分部分项")).value(0);
    EXPECT_TRUE(line.contains(items)) << summary.toStdString();
    const QString total = bill.split(u'\n').filter(QStringLiteral("合")).filter(items).value(0);
    EXPECT_FALSE(total.isEmpty()) << bill.toStdString();
}

// The fixture's unit 1 (totals in step with its rows) through the imports
// of the other kinds and of the bill and measures, one after another: each
// brings the totals it changes along (main materials change none). Without it the provisional sums (old
// 10000), the specialty estimates (5000), the material estimates (8400) and
// the make-up lines of the items replaced (人工费 2865 ...) would stay.
TEST_F(ExcelImportRunTest, OtherKindsAndThePriceMakeUpBringTheTotalsAlong)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    const auto import = [&](int kind, const QString& sheet, const Rows& rows, const QStringList& extra = {}) {
        QStringList args{QStringLiteral("excel-import"), QStringLiteral("--kind"), QString::number(kind), m_db,
                         QStringLiteral("1"), book(sheet, rows, QStringLiteral("k%1.xlsx").arg(kind))};
        const auto r = runTool(QStringLiteral(QUARVEL_RUN), args + extra, {}, 300000);
        EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
    };
    // The unit's price from its five terms and the tax at its rate, the
    // fee lines of the totals, the single project and the section: all in
    // step (1 each).
    const QString inStep = QStringLiteral(
        "SELECT abs(QDSJ - round(round(FBFXQD+JSCSHJ+ZZCSHJ+QTXMQD+QDGF,5)*(SELECT JFXS FROM ZT_ZYFYB WHERE ZYID=1 AND "
        "BZ='SJ'),5)) < 1e-6, abs(ZYZJ - round(FBFXQD+JSCSHJ+ZZCSHJ+QTXMQD+QDGF+QDSJ,5)) < 1e-6, "
        "(SELECT JE FROM ZT_ZYFYB WHERE ZYID=1 AND BZ='GCZJ') = round(ZYZJ,5), "
        "(SELECT JE FROM ZT_ZYFYB WHERE ZYID=1 AND BZ='QTXM') = QTXMQD, "
        "(SELECT XMZJ FROM ZT_XMXX WHERE XMID=1) = (SELECT sum(ZYZJ) FROM ZT_ZYXX WHERE XMID=1), "
        "(SELECT XMZJ FROM ZT_BDXX) = (SELECT sum(XMZJ) FROM ZT_XMXX) FROM ZT_ZYXX WHERE ZYID=1");
    const QString allOnes = QStringLiteral("1,1,1,1,1,1");
    // The two lines of the other items' fee the fixture's summary lacks.
    sql3(QStringLiteral("INSERT INTO ZYFYB (ZYID,XH,FYMC,BZ,JE,BJBZ) VALUES (1,'18','其中：暂列金额','ZLJE',10000,2),"
                        "(1,'18','其中：专业工程暂估价','ZYGCZGJ',5000,2)"));
    ASSERT_EQ(sql3(inStep), allOnes) << "the fixture's unit 1 starts in step";
    const QString others = QStringLiteral(
        "SELECT (SELECT JE FROM ZT_ZYFYB WHERE ZYID=1 AND BZ='ZLJE'), ZLJEHJ, (SELECT JE FROM ZT_ZYFYB WHERE ZYID=1 AND "
        "BZ='ZYGCZGJ'), ZYZGJHJ, CLZGJHJ, QTXMQD, (SELECT group_concat(FYLB||':'||HJ, ' ') FROM (SELECT * FROM "
        "ZT_QTXMQD WHERE ZYID=1 AND FYLB IN (31,32,321,322) ORDER BY FYLB)) FROM ZT_ZYXX WHERE ZYID=1");

    import(2, QStringLiteral("暂列金额"),
           {{"序号", "项目名称", "计量单位", "暂定金额（元）", "备注"}, {1, "暂列金额一", "项", 1234.56}, {2, "预留金", "项", 100}});
    // 1334.56 with day work 3200, service 100 and the specialty estimate 5000.
    EXPECT_EQ(sql3(others), QStringLiteral("1334.56,1334.56,5000.0,5000.0,8400.0,9634.56,31:1334.56 32:5000.0 321:0.0 "
                                           "322:5000.0"));
    EXPECT_EQ(sql3(inStep), allOnes);

    import(4, QStringLiteral("专业工程暂估价"),
           {{"序号", "工程名称", "工程内容", "金额（元）"}, {1, "幕墙工程", "设计、施工", 3000}, {2, "智能化", "", 45.5}});
    EXPECT_EQ(sql3(others), QStringLiteral("1334.56,1334.56,3045.5,3045.5,8400.0,7680.06,31:1334.56 32:3045.5 321:0.0 "
                                           "322:3045.5"));
    EXPECT_EQ(sql3(inStep), allOnes);

    // Material estimates are prices: their amount is 0, and no total takes it.
    const QString priceBefore = sql3(QStringLiteral("SELECT ZYZJ FROM ZT_ZYXX WHERE ZYID=1"));
    import(3, QStringLiteral("材料暂估"),
           {{"序号", "材料编码", "材料名称", "规格型号", "计量单位", "数量", "单价", "备注"}, {1, "C01", "钢筋", "HRB400", "t", 2, 4200}},
           {QStringLiteral("--map"), QStringLiteral("3=E"), QStringLiteral("--map"), QStringLiteral("4=G"),
            QStringLiteral("--map"), QStringLiteral("5=H")});
    EXPECT_EQ(sql3(QStringLiteral("SELECT CLZGJHJ, ZYZJ FROM ZT_ZYXX WHERE ZYID=1")), QStringLiteral("0.0,") + priceBefore);
    // Main materials are a list of prices too: no total counts them.
    const QString unitBefore = sql3(QStringLiteral("SELECT * FROM ZT_ZYXX WHERE ZYID=1; SELECT * FROM ZT_ZYFYB WHERE ZYID=1"));
    import(5, QStringLiteral("主要材料"),
           {{"序号", "材料编码", "名称", "规格型号", "单位", "数量", "单价", "合价"}, {1, "C001", "钢筋", "HRB400", "t", 12.5, 4200, 52500}});
    EXPECT_EQ(sql3(QStringLiteral("SELECT count(*) FROM ZT_CJHZB WHERE ZYID=1 AND ZYCL=1")), QStringLiteral("1"));
    EXPECT_EQ(sql3(QStringLiteral("SELECT * FROM ZT_ZYXX WHERE ZYID=1; SELECT * FROM ZT_ZYFYB WHERE ZYID=1")), unitBefore);

    // The bill and the measures: the make-up lines of the items they
    // replace go, as the imported items bring none.
    const QString makeUp = QStringLiteral(
        "SELECT group_concat(BZ||'='||ifnull(JE,'NULL'), ' ') FROM (SELECT * FROM ZT_ZYFYB WHERE ZYID=1 AND BZ IN "
        "('RGF_10','CLF_10','JXF_10','GLF_10','LR_10','ZHGR_10','RGF_22','CLF_22','JXF_22','GLF_22','LR_22','ZHGR_22') "
        "ORDER BY cast(XH AS integer)); SELECT QDRGF,QDCLF,QDJXF,QDGLF,QDLR,ZHGR,CSRGF,CSCLF,CSJXF,CSGLF,CSLR,CSZHGR "
        "FROM ZT_ZYXX WHERE ZYID=1");
    EXPECT_EQ(sql3(makeUp), QStringLiteral("RGF_10=2865.0 CLF_10=4775.0 JXF_10=955.0 GLF_10=573.0 LR_10=382.0 "
                                           "ZHGR_10=6.0 RGF_22=900.0 CLF_22=1500.0 JXF_22=300.0 GLF_22=180.0 "
                                           "LR_22=120.0 ZHGR_22=2.5\n"
                                           "2865.0,4775.0,955.0,573.0,382.0,6.0,900.0,1500.0,300.0,180.0,120.0,2.5"));
    import(0, QStringLiteral("分部分项工程量清单"),
           {billHeader(), {1, "010101001001", "平整场地", "三类土", "m2", 100, 6.2, "", 620}});
    EXPECT_EQ(sql3(makeUp), QStringLiteral("RGF_10=0.0 CLF_10=0.0 JXF_10=0.0 GLF_10=0.0 LR_10=0.0 ZHGR_10=0.0 "
                                           "RGF_22=900.0 CLF_22=1500.0 JXF_22=300.0 GLF_22=180.0 LR_22=120.0 "
                                           "ZHGR_22=2.5\n"
                                           "0.0,0.0,0.0,0.0,0.0,0.0,900.0,1500.0,300.0,180.0,120.0,2.5"));
    import(1, QStringLiteral("措施项目清单（一）"),
           {{"序号", "项目编码", "项目名称", "项目特征描述", "计量单位", "数量", "综合单价", "暂估价", "合价（元）"},
            {1, "011701001001", "综合脚手架", "檐高20m", "m2", 500, 12, "", 6000}},
           {QStringLiteral("--map"), QStringLiteral("5=F")});
    EXPECT_EQ(sql3(makeUp), QStringLiteral("RGF_10=0.0 CLF_10=0.0 JXF_10=0.0 GLF_10=0.0 LR_10=0.0 ZHGR_10=0.0 "
                                           "RGF_22=0.0 CLF_22=0.0 JXF_22=0.0 GLF_22=0.0 LR_22=0.0 ZHGR_22=0.0\n"
                                           "0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0"));
    EXPECT_EQ(sql3(inStep), allOnes);
}
