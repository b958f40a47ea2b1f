// The bill documents of a bid package written from a small priced-bill
// database made here; counts and sums are checked with sqlite3 on the
// database and xmllint on the written files.

#include "model/ZT_GCLQDWriter.h"

#include "common/sqlite/Connection.h"
#include "model/XmlBinding.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace model::ZT_GCLQD;
using namespace suite::test;

namespace {

// The rows are chosen for their edge cases. Project 20 has no unit projects, and QTXX row 2
// belongs to none. Bill row 1 is of kind 1 and still has an HLB row, which must not be written;
// bill row 4 is of kind 2 and has none. Some flags are stored as the text 'true' or 'false'
// instead of numbers. The ZYFYMXB rows 331 and 332 have blank names, and the last row has a
// control character. Columns an INSERT leaves out are NULL. Changing a value here means checking
// the literals in the tests below.
const char* kSchema = R"SQL(
CREATE TABLE BDXX (ID INTEGER, BDMC TEXT, ZBR TEXT, ZBDL TEXT, ZBDLID TEXT, TBR TEXT, TBFR TEXT, TBRID TEXT,
  BZRQ TEXT, XMZJ REAL, ZBDW TEXT, ZBSL REAL, BBH TEXT, RJID TEXT, RJBB TEXT, BZ TEXT);
CREATE TABLE XMXX (XH INTEGER, XMID INTEGER, XMMC TEXT, XMZJ REAL, ZBDW TEXT, ZBSL REAL, BZ TEXT);
CREATE TABLE ZYXX (XH INTEGER, XMID INTEGER, ZYID INTEGER, ZYMC TEXT, ZYDM TEXT, BZSM TEXT, ZYZJ REAL, ZBDW TEXT,
  ZBSL REAL, JJZB REAL, DEMC TEXT, QFLB TEXT, QDJSGZ TEXT, QDRGF REAL, QDCLF REAL, QDJXF REAL, QDGLF REAL,
  QDLR REAL, QDGF REAL, QDSJ REAL, FBFXQD REAL, CSXMQD REAL, JSCSHJ REAL, ZZCSHJ REAL, QTXMQD REAL, JGCLF REAL,
  ZHGR REAL, DEGR REAL, FXGR REAL, RGCJ REAL, CLCJ REAL, JXCJ REAL, DEZJF REAL, DERGF REAL, DECLF REAL, DEJXF REAL,
  DEGLF REAL, DELR REAL, CSRGF REAL, CSCLF REAL, CSJXF REAL, CSGLF REAL, CSLR REAL, CSZHGR REAL, CSDEGR REAL,
  CSFXGR REAL, SPHNTL REAL, BSHNTL REAL, WJJC REAL, SBF REAL, ZLJEHJ REAL, CLZGJHJ REAL, ZYZGJHJ REAL, JRGHJ REAL,
  ZCBFWFHJ REAL, AQWMFHJ REAL);
CREATE TABLE FBFXQD (ZMID INTEGER, ZYID INTEGER, XH INTEGER, SJLB INTEGER, XMBM TEXT, DEBH TEXT, XMMC TEXT,
  XMTZ TEXT, JLDW TEXT, GCSL REAL, JSGZ TEXT, QDZHDJ REAL, DEZHDJ REAL, HJ REAL, QDRGF REAL, QDCLF REAL,
  QDJXF REAL, QDGLF REAL, QDLR REAL, DERGF REAL, DECLF REAL, DEJXF REAL, DEGLF REAL, DELR REAL, RGC REAL,
  CLC REAL, JXC REAL, ZHGR REAL, WJJC REAL, SBF REAL, HSS TEXT, BZ TEXT, ZGJ REAL);
CREATE TABLE HLB (HLID INTEGER, ZMID INTEGER, XH INTEGER, CJBH TEXT, CJMC TEXT, GG TEXT, DW TEXT, HL REAL,
  YSJ REAL, SCJ REAL, CJLB INTEGER, PBLB TEXT, SPLB BOOLEAN, BZ TEXT, ZGBJ BOOLEAN);
CREATE TABLE CJHZB (ID INTEGER, ZYID INTEGER, XH INTEGER, CJBH TEXT, CJMC TEXT, GG TEXT, HL REAL, DW TEXT,
  YSJ REAL, SCJ REAL, CJLB INTEGER, PBLB TEXT, SPLB BOOLEAN, JGBJ BOOLEAN, BZ TEXT, ZGBJ BOOLEAN, ZYCL BOOLEAN);
CREATE TABLE QTXMQD (ID INTEGER, ZYID INTEGER, FYLB INTEGER, XH INTEGER, XMMC TEXT, JLDW TEXT, JSS TEXT,
  SL REAL, ZHDJ REAL, HJ REAL, BJ INTEGER);
CREATE TABLE ZYFYB (ID INTEGER, XH INTEGER, ZYID INTEGER, FYLB INTEGER, FYBM TEXT, FYMC TEXT, JFJS TEXT,
  JFXS REAL, JE REAL, ZMID INTEGER, BZ TEXT);
CREATE TABLE ZYFYMXB (ID INTEGER, ZYID INTEGER, XH INTEGER, FYLB INTEGER, FYBM TEXT, MC TEXT, DW TEXT,
  SL REAL, DJ REAL, JE REAL, BZ TEXT);
CREATE TABLE QTXX (ID INTEGER, ZYID INTEGER, LB INTEGER, WJMC TEXT, TXT TEXT, BIN BLOB);

INSERT INTO BDXX VALUES (7, '教学楼改造工程', '市第一中学', '宏远招标代理', 'DL-01', '青禾建设', '周正', 'TB-02',
  '2026-11-20 15:04:05', 1200, '元', 0.123456, 'B1', 'RJ', '3.1', '');
INSERT INTO XMXX VALUES (1, 10, '教学楼', 1234.5, '元', 1, ''), (2, 20, '附属楼', 0, '元', 1, '无单位工程');
INSERT INTO ZYXX (XH, XMID, ZYID, ZYMC, ZYDM, DEMC, ZYZJ, ZBSL, FBFXQD, AQWMFHJ)
  VALUES (1, 10, 101, '建筑工程', 'JZ', '2016版计价定额', 12.3456789, 1, 1234669.79, 0.5),
         (2, 10, 102, '安装工程', 'AZ', '2013版', 10, 2, 10, NULL);
INSERT INTO FBFXQD (ZMID, ZYID, XH, SJLB, XMBM, XMMC, XMTZ, JLDW, GCSL, QDZHDJ, HJ, ZGJ, BZ) VALUES
  (1, 101, 1, 1, '', '土建', '', '', 0, 0, 0, 0, ''),
  (2, 101, 2, 2, '010101001001', '平整场地', '1.土壤类别: 三类 & "含" <石>', 'm2', 0.5, 2469135.6, 1234567.8, 0, ''),
  (3, 101, 3, 4, '011701001001', '脚手架', '', '项', 1, 2, 2, 0, ''),
  (4, 101, 4, 2, '010401001001', '砖基础', '', 'm3', 3, 33.33, 99.99, 5, ''),
  (5, 102, 1, 2, '030401001001', '配电箱', '', '台', 1, 10, 10, 0, '');
INSERT INTO HLB VALUES
  (11, 1, 1, 'X', '不写', '', '', 1, 1, 1, 1, '', 0, '', 0),
  (21, 2, 1, '00010101', '综合工日', '', '工日', 0.0123456, 80, 120, 1, '', 1, '', 0),
  (22, 2, 2, '04010001', '水泥', 'P.O42.5', 't', 2, 300, 420.5, 2, '', 0, '', 1),
  (31, 3, 1, '35010001', '钢管', '', 'kg', 1, 4, 4.5, 2, '', 'true', '', 'false');
INSERT INTO CJHZB VALUES
  (1, 101, 1, '04010001', '水泥', 'P.O42.5', 2, 't', 300, 420.5, 2, '', 0, 1, '', 0, 1),
  (2, 101, 2, '35010001', '钢管', '', 1, 'kg', 4, 4.5, 2, '', 1, 0, '', 1, 0);
INSERT INTO QTXMQD VALUES (1, 101, 31, 1, '暂列金额', '项', '', 1, 5000, 5000, 0);
INSERT INTO ZYFYB VALUES (1, 1, 101, 1, 'FBFX', '分部分项工程', '', 0, 1234669.79, 0, 'FBFX'),
                         (2, 2, 101, 2, 'AQ', '安全文明施工费', '', 2.5, 0.5, 0, 'QDAWF');
INSERT INTO ZYFYMXB VALUES
  (1, 101, 1, 331, '', '', '', 0, 0, 0, ''),
  (2, 101, 2, 332, '', '   ', '', 0, 0, 0, ''),
  (3, 101, 3, 333, '', '人工', '工日', 2, 150, 300, ''),
  (4, 101, 4, 21, '', '', '', 100, 2.5, 2.5, ''),
  (5, 101, 5, 34, '', '专业' || char(1) || '分包服务', '', 10000, 2, 200, '协调');
INSERT INTO QTXX VALUES (1, 101, 2, '说明', '{\rtf1 施工说明}', NULL), (2, 0, 1, '招标说明', 'x', NULL);
)SQL";

// The connection is local, so it is gone when the path is returned and the writer and the sqlite3
// tool open the file afresh.
QString makeDatabase(const QString& path)
{
    sqlite::Connection db(path, sqlite::Connection::OpenMode::ReadWriteCreate);
    db.executeScript(QString::fromUtf8(kSchema));
    return path;
}

// Reads the database with a separate program, so a fault in the project's own sqlite layer cannot
// hide in the expected values. EXPECT is used here and in xpath because ASSERT cannot be used in a
// function that returns a value.
QString sqliteCli(const QString& db, const QString& sql)
{
    const auto r = runTool("sqlite3", {db, sql});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out).trimmed();
}

// The written files are likewise read by xmllint and not by the project's binding. An expression
// that fails is reported with its text, and the caller goes on with whatever output there was.
QString xpath(const QString& file, const QString& expr)
{
    const auto r = runTool("xmllint", {"--xpath", expr, file});
    EXPECT_EQ(r.exitCode, 0) << expr.toStdString() << r.err.toStdString();
    return QString::fromUtf8(r.out).trimmed();
}

double number(const QString& s) { return s.isEmpty() ? 0.0 : s.toDouble(); }

// The document handle ends with this statement; the caller keeps the root node alone.
xmlbind::IXMLNode rootOf(const QString& file)
{
    return xmlbind::XmlDocument::loadFile(file)->documentElement();
}

} // namespace

TEST(BillDocuments, WrittenFromTheDatabase)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    SUITE_REQUIRE_TOOL("xmllint");
    ScratchDir dir;
    const QString db = makeDatabase(dir.file("bill.db"));
    // A default constructed QLocale is a copy of the current default, kept so that it can be put
    // back.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German));    // "," would be its separator
    const BillWriteResult r = writeBidBillDocuments(
        {db, dir.file("pack"), "BM-77810", "LOT-2", "1.0.0.0", {}});
    // Restored before the first ASSERT, because a failing ASSERT leaves the function and the later
    // tests would then run with the German locale.
    QLocale::setDefault(before);
    // The error is compared first, so its text appears in the output when writing failed.
    ASSERT_EQ(r.error, "");
    ASSERT_TRUE(r.written);
    const QStringList units = r.unitFileList();
    // One file for each of the two ZYXX rows. unitFiles is a single string in which a bar follows
    // each name, the last one too, so the list must not gain an empty entry from it.
    ASSERT_EQ(units.size(), 2);
    EXPECT_TRUE(r.unitFiles.endsWith(".xml|"));

    // File form: BOM, declaration, root on the same line, nothing added.
    for (const QString& rel : units + QStringList{r.sectionFile}) {
        EXPECT_TRUE(rel.startsWith("resources/gclqd/"));
        // 32 characters of identifier and 4 of ".xml".
        EXPECT_EQ(QFileInfo(rel).fileName().size(), 36) << rel.toStdString();
        const QString file = dir.file("pack/" + rel);
        const QByteArray bytes = readFile(file);
        // The byte order mark comes first and the root element follows the declaration directly.
        // The bytes are compared because a parser would hide both.
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><ZT_")) << rel.toStdString();
        EXPECT_FALSE(bytes.contains('\n'));
        EXPECT_EQ(runTool("xmllint", {"--noout", file}).exitCode, 0);
    }

    // The bid-section document against the database.
    const QString section = dir.file("pack/" + r.sectionFile);
    EXPECT_EQ(xpath(section, "count(/ZT_BDXX/ZT_XMXX)"), sqliteCli(db, "SELECT COUNT(*) FROM XMXX"));
    EXPECT_EQ(xpath(section, "count(//DWGCFILE)"), sqliteCli(db, "SELECT COUNT(*) FROM ZYXX"));
    // The second project has no unit projects, so it is written as an element without children and
    // is not left out.
    EXPECT_EQ(xpath(section, "count(/ZT_BDXX/ZT_XMXX[2]/*)"), "0");
    auto s = rootOf(section);
    EXPECT_EQ(s->attributeCount(), 25);
    EXPECT_EQ(s->attribute("BXH"), "LOT-2");
    EXPECT_EQ(s->attribute("BMGYSXH"), "BM-77810");
    EXPECT_EQ(s->attribute("ID"), "7");
    // The date and time in the database lose their separators: 2026-11-20 15:04:05 becomes
    // fourteen digits.
    EXPECT_EQ(s->attribute("BZRQ"), "20261120150405");
    EXPECT_EQ(s->attribute("XMZJ"), "1200");
    // Numbers are rounded to five decimals, so 0.123456 becomes 0.12346, and 1200 above is written
    // without a decimal point.
    EXPECT_EQ(s->attribute("ZBSL"), "0.12346");
    EXPECT_EQ(s->attribute("WJLX"), "1");
    EXPECT_EQ(s->attribute("BJBZ"), "1");
    EXPECT_EQ(s->attribute("KHDBBH"), "1.0.0.0");
    // findAttribute tells an absent attribute from an empty one, so this proves that TBZLMLXH is
    // present with no value.
    EXPECT_EQ(s->findAttribute("TBZLMLXH"), QString(""));
    // Index 24 is the last of the 25 attributes, so KHDBBH has to close the list.
    EXPECT_EQ(s->attributeName(24), "KHDBBH");
    auto project = s->childElements().at(0);
    // The files are tied together by GUID: a project points to its section, a unit to its project
    // and a record to its unit.
    EXPECT_EQ(project->attribute("BDXXID"), s->attribute("GUID"));
    EXPECT_EQ(project->attribute("XMZJ"), "1234.5");

    QStringList guids;
    for (const QString& rel : units) {
        const QString file = dir.file("pack/" + rel);
        // The unit is identified by what its file says, so the expected values are queried for
        // that unit and do not rely on the order of the files.
        const QString zyid = xpath(file, "string(/ZT_ZYXX/@ZYID)");
        const QString where = " WHERE ZYID = " + zyid;
        EXPECT_EQ(xpath(file, "count(/ZT_ZYXX/ZT_FBFXQD)"), sqliteCli(db, "SELECT COUNT(*) FROM FBFXQD" + where));
        // TOTAL is used because it gives 0.0 where SUM gives NULL for no rows. Unit 101 adds up to
        // 0 + 1234567.8 + 2 + 99.99 = 1234669.79. The tolerance covers the floating point sums on
        // both sides.
        EXPECT_NEAR(number(xpath(file, "string(sum(/ZT_ZYXX/ZT_FBFXQD/@HJ))")),
                    number(sqliteCli(db, "SELECT TOTAL(HJ) FROM FBFXQD" + where)), 1e-6);
        // Content rows are written under bills of kind 2 and 4. For unit 101 that leaves the rows
        // 21, 22 and 31, while row 11 hangs on a bill of kind 1; unit 102 has none.
        EXPECT_EQ(xpath(file, "count(//ZT_HLB)"),
                  sqliteCli(db, "SELECT COUNT(*) FROM HLB JOIN FBFXQD USING (ZMID)" + where + " AND SJLB IN (2, 4)"));
        EXPECT_EQ(xpath(file, "count(/ZT_ZYXX/ZT_CJHZB)"), sqliteCli(db, "SELECT COUNT(*) FROM CJHZB" + where));
        EXPECT_EQ(xpath(file, "count(/ZT_ZYXX/ZT_QTXMQD)"), sqliteCli(db, "SELECT COUNT(*) FROM QTXMQD" + where));
        EXPECT_NEAR(number(xpath(file, "string(sum(/ZT_ZYXX/ZT_ZYFYB/@JE))")),
                    number(sqliteCli(db, "SELECT TOTAL(JE) FROM ZYFYB" + where)), 1e-6);
        // Rows of the kinds 331, 332 and 333 are left out when their name is blank. Unit 101 keeps
        // three of five: 333, which has a name, 21, which may be blank, and 34.
        EXPECT_EQ(xpath(file, "count(/ZT_ZYXX/ZT_ZYFYMXB)"),
                  sqliteCli(db, "SELECT COUNT(*) FROM ZYFYMXB" + where
                                  + " AND NOT (CAST(FYLB AS TEXT) IN ('331','332','333') AND trim(MC) = '')"));
        // The QTXX row with ZYID 0 matches no unit, so it must not appear in either file.
        EXPECT_EQ(xpath(file, "count(/ZT_ZYXX/ZT_QTXX)"), sqliteCli(db, "SELECT COUNT(*) FROM QTXX" + where));
        EXPECT_EQ(xpath(file, "count(//ZT_MXB)"), "0");

        auto u = rootOf(file);
        EXPECT_EQ(u->attributeCount(), 61);
        EXPECT_EQ(u->attribute("WJLX"), "0");
        // The lot number is given in the section document; in a unit document the attribute exists
        // but stays empty.
        EXPECT_EQ(u->attribute("BXH"), "");
        // Both units belong to project 10, the first one in the section document, so both must
        // carry that project's GUID.
        EXPECT_EQ(u->attribute("DXGCID"), project->attribute("GUID"));
        // The file name is an identifier of its own and not the unit's GUID, so a unit cannot be
        // found by turning its GUID into a path.
        EXPECT_NE(rel, "resources/gclqd/" + u->attribute("GUID") + ".xml");
        guids << u->attribute("GUID");
        // ZT_QTXX points to the project through DXGCID, while the other records point to the unit
        // through DWGCID.
        for (const auto& rec : u->childElements()) {
            if (rec->nodeName() == "ZT_QTXX")
                EXPECT_EQ(rec->attribute("DXGCID"), u->attribute("DXGCID"));
            else
                EXPECT_EQ(rec->attribute("DWGCID"), u->attribute("GUID"));
        }
    }
    EXPECT_NE(guids[0], guids[1]);

    // Values of the first unit project.
    auto u = rootOf(dir.file("pack/" + units[0]));
    EXPECT_EQ(u->attribute("ZYZJ"), "12.34568");
    EXPECT_EQ(u->attribute("AQWMFHJ"), "0.5");
    // QDRGF is not set by the INSERT and is NULL in the database, which is written as 0 and not as
    // an empty text.
    EXPECT_EQ(u->attribute("QDRGF"), "0");
    // The bills are taken by position among all children of the unit, so they must come first and
    // in the order of XH.
    auto bills = u->childElements();
    EXPECT_EQ(bills[0]->childElements().size(), 0u);          // kind 1: no content rows
    // More than six significant digits must survive, without an exponent: a default six-digit
    // format would give 1.23457e+06.
    EXPECT_EQ(bills[1]->attribute("HJ"), "1234567.8");
    EXPECT_EQ(bills[1]->attribute("GCSL"), "0.5");
    // Compared after parsing, so the quotes, the ampersand and the angle brackets must have been
    // escaped in the file to come back unchanged.
    EXPECT_EQ(bills[1]->attribute("XMTZ"), "1.土壤类别: 三类 & \"含\" <石>");
    EXPECT_EQ(bills[1]->attribute("SFCZ"), "0");
    // The written files do not have this attribute at all, although a bill added through the
    // binding carries it empty, as BindingShape shows.
    EXPECT_FALSE(bills[1]->findAttribute("QDQTF").has_value());
    EXPECT_EQ(bills[2]->attribute("HJ"), "2");
    EXPECT_EQ(bills[3]->childElements().size(), 0u);          // kind 2 without rows
    auto hl = bills[1]->childElements();
    ASSERT_EQ(hl.size(), 2u);
    // A content row names its bill by GUID in addition to being nested in it.
    EXPECT_EQ(hl[0]->attribute("FBFXQDID"), bills[1]->attribute("GUID"));
    // Rounded to five decimals as well: 0.0123456 becomes 0.01235.
    EXPECT_EQ(hl[0]->attribute("HL"), "0.01235");
    EXPECT_EQ(hl[0]->attribute("SPLB"), "1");
    EXPECT_EQ(hl[1]->attribute("ZGBJ"), "1");
    EXPECT_EQ(bills[2]->childElements().at(0)->attribute("SPLB"), "1");   // stored as 'true'
    EXPECT_EQ(xpath(dir.file("pack/" + units[0]), "string(//ZT_CJHZB[1]/@JGBJ)"), "1");
    // The two blank rows ahead of it were dropped, so the first one written is of kind 333.
    EXPECT_EQ(xpath(dir.file("pack/" + units[0]), "string(//ZT_ZYFYMXB[1]/@FYLB)"), "333");
    // A character XML cannot hold is dropped, the rest kept.
    EXPECT_EQ(xpath(dir.file("pack/" + units[0]), "string(//ZT_ZYFYMXB[3]/@MC)"), "专业分包服务");
    EXPECT_EQ(xpath(dir.file("pack/" + units[0]), "string(//ZT_ZYFYMXB[3]/@BZ)"), "协调");
}

TEST(BillDocuments, NothingWrittenUnlessTheDatabaseQualifies)
{
    // Each change breaks one condition of a database that otherwise qualifies. The first takes
    // away the 2016 norm of unit 101; unit 102 has 2013版 from the start, so one matching unit is
    // enough in the normal case.
    struct Case { const char* name; const char* change; } cases[] = {
        {"no 2008 or 2016 norm", "UPDATE ZYXX SET DEMC = '2013版'"},
        {"two bid sections", "INSERT INTO BDXX (ID) VALUES (8)"},
        {"no bid section", "DELETE FROM BDXX"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const QString db = makeDatabase(dir.file("bill.db"));
        // The temporary connection ends with this statement, so the change is in the file before
        // the writer opens it.
        sqlite::Connection(db).execute(QString::fromUtf8(c.change));
        const BillWriteResult r = writeBidBillDocuments({db, dir.file("pack"), "", "LOT-1", "1.0", {}});
        // A database that does not qualify is a normal outcome: nothing is written, the error
        // stays empty and not even the target folder is made. Callers must look at written, not
        // just at error.
        EXPECT_FALSE(r.written) << c.name;
        EXPECT_EQ(r.error, "") << c.name;
        EXPECT_FALSE(QDir(dir.file("pack")).exists()) << c.name;
    }
    ScratchDir dir;
    // A database that cannot be found is a failure, and here the error has to be filled.
    const BillWriteResult missing = writeBidBillDocuments({dir.file("none.db"), dir.file("pack"), "", "", "", {}});
    EXPECT_FALSE(missing.written);
    EXPECT_NE(missing.error, "");
}

TEST(BillDocuments, BindingShape)
{
    auto unit = NewZT_ZYXX();
    // Asking twice must give the same list object, so rows added through one call are seen through
    // the next.
    EXPECT_EQ(unit->ZT_FBFXQD(), unit->ZT_FBFXQD());
    auto bill = unit->ZT_FBFXQD()->Add();
    EXPECT_EQ(bill->QDQTF(), "");
    // The attribute is part of the element as soon as it exists, even though no value was set.
    EXPECT_EQ(bill->xml(), "<ZT_FBFXQD QDQTF=\"\"/>");
    // The first Add makes a ZT_HLB under the bill and the second a ZT_MXB under that.
    bill->Add()->Add()->setHLID("1");
    unit->ZT_QTXX()->Add();
    // Position 0 puts the new element ahead of the bill that was added before it, while Add on
    // ZT_QTXX placed its row at the end.
    unit->ZT_CJHZB()->Insert(0);
    EXPECT_EQ(unit->xml(), "<ZT_ZYXX><ZT_CJHZB/><ZT_FBFXQD QDQTF=\"\"><ZT_HLB><ZT_MXB HLID=\"1\"/></ZT_HLB>"
                           "</ZT_FBFXQD><ZT_QTXX/></ZT_ZYXX>");
    auto section = NewZT_BDXX();
    // The same pattern in the section document: a ZT_XMXX, then a DWGCFILE in it. Item must find
    // the same elements again by index.
    section->Add()->Add()->setFILENAME("A.xml");
    EXPECT_EQ(section->Item(0)->Item(0)->FILENAME(), "A.xml");
    const QString id = newIdentifier();
    // Upper case hex without braces or dashes, which is what gives the unit files their fixed name
    // length of 36.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(id).hasMatch()) << id.toStdString();
    EXPECT_NE(id, newIdentifier());
}
