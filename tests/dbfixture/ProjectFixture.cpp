/*
 * Builds project databases for tests: the template SQL gives the schema and code tables, and fill
 * adds one section, two single projects and three unit projects with totals that agree. Rows go in
 * mostly through the unprefixed views, while sums and generated keys are read from the ZT_ tables.
 * The create functions replace the file at the given path, so no connection may be open on it.
 * They differ in what they change after fill and in when copyFamily takes the M_ snapshot, which
 * holds just the edits made before it.
 */
#include "tests/dbfixture/ProjectFixture.h"

#include "common/sqlite/Connection.h"
#include "common/sqlite/Transaction.h"

#include <QFile>
#include <QStringList>
#include <QUuid>

#include <stdexcept>

namespace dbfixture {

namespace {

// copyFamily copies these tables and no others, so a table added to the families has to be added
// here to reach the snapshot.
const QStringList kSuffixes = {"BDXX", "BDXX_BCB", "XMXX", "ZYXX", "ZYFYB", "ZYFYMXB", "FBFXQD",
                               "HLB", "MXB", "CJHZB", "QTXMQD", "QTXX", "XMTZB"};

// Id128 gives 32 hex digits without braces or hyphens. In upper case that is the form
// upper(hex(randomblob(16))) produces in the SQL scripts, so both sources of GUIDs look alike.
QString guid()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

// xmid must name a single project that fill inserts. zyid is the unit's key and also scales its
// amounts; xh counts within the single project.
struct Unit {
    int xmid;
    int zyid;
    int xh;
    const char* name;
    const char* code;
    const char* norms;
};

// The ids 1 to 3 are used as fixed numbers elsewhere: createPriced moves unit 3 and loops over 1
// to 3, and createForDeliverables adds its edge rows to unit 1. Only the third norms text contains
// 2008, so the units cover both branches of the fee summary.
const Unit kUnits[] = {
    {1, 1, 1, "建筑与装饰工程", "01000000", "RV2016JZZS"},
    {1, 2, 2, "安装工程", "03000000", "RV2016AZ"},
    {2, 3, 1, "室外道路工程", "04000000", "RV2008SZ"},
};

// sxh runs on from one unit to the next. A unit adds seven bill rows, one heading and three items
// with a norm row each, so the units take 1 to 7, 8 to 14 and 15 to 21. Amounts stay partly unset
// until computeTotals runs.
void fillUnit(sqlite::Connection& db, const Unit& u, int& sxh)
{
    const double f = u.zyid;  // scales the amounts so the unit projects differ
    db.execute("INSERT INTO ZYXX (GUID,XH,XMID,ZYID,ZYMC,ZYDM,ZBSL,DEMC,SXH) VALUES (?,?,?,?,?,?,?,?,?)",
               {guid(), u.xh, u.xmid, u.zyid, QString::fromUtf8(u.name), QString::fromUtf8(u.code), 1,
                QString::fromUtf8(u.norms), u.zyid});

    // Bill rows: a section heading, two items, a technical-measure item.
    const QString section = guid();
    db.execute("INSERT INTO FBFXQD (GUID,ZYID,XH,SJLB,XMMC,SXH,FJD,BJBZ) VALUES (?,?,1,1,?,?,?,1)",
               {section, u.zyid, QString::fromUtf8("土石方及基础工程"), ++sxh, QString()});
    // sjlb is 2 for a bill item and 4 for a technical measure. The norm row below an item gets the
    // next number, 3 or 5.
    struct Item {
        int sjlb;
        const char* code;
        const char* name;
        const char* unit;
        double qty;
        double price;
        double zgj;
        const char* norm;
    };
    // Quantities grow with the unit while prices stay: the first item is 100 x 5.5 = 550 in unit 1
    // and 200 x 5.5 = 1100 in unit 2.
    const Item items[] = {
        {2, "010101001001", "平整场地", "m2", 100 * f, 5.5, 0, "A1-1"},
        {2, "010501001001", "垫层", "m3", 20 * f, 450, 1000 * f, "A5-1"},
        {4, "011702001001", "基础模板", "m2", 50 * f, 60, 0, "A17-1"},
    };
    int xh = 0;
    for (const Item& it : items) {
        // Made before the insert because the norm row and the resource contents refer to the item
        // by it.
        const QString itemGuid = guid();
        const double hj = it.qty * it.price;
        // A measure stands outside the section, so its FGUID and FJD stay empty.
        const bool measure = it.sjlb == 4;
        // The five price parts use the shares 0.3, 0.5, 0.1, 0.06 and 0.04, which add up to 1. A
        // price of 450 splits into 135, 225, 45, 27 and 18. FJD is a path of the unit's id and the
        // parent's GUID.
        db.execute("INSERT INTO FBFXQD (GUID,FGUID,FJD,ZYID,XH,SJLB,XMBM,XMMC,XMTZ,JLDW,GCSL,QDZHDJ,HJ,"
                   "QDRGF,QDCLF,QDJXF,QDGLF,QDLR,ZHGR,ZGJ,SXH,BJBZ) "
                   "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,1)",
                   {itemGuid, measure ? QString() : section,
                    measure ? QString() : QStringLiteral("/%1/%2").arg(u.zyid).arg(section), u.zyid, ++xh,
                    it.sjlb, QString::fromUtf8(it.code), QString::fromUtf8(it.name),
                    QString::fromUtf8("1.部位：基础\n2.做法：详见设计图纸"), QString::fromUtf8(it.unit), it.qty,
                    it.price, hj, it.price * 0.3, it.price * 0.5, it.price * 0.1, it.price * 0.06,
                    it.price * 0.04, it.qty * 0.05, it.zgj, ++sxh});
        // The working table assigns ZMID behind the view, so it is read back by the GUID. The norm
        // row and the resource contents below both need it.
        const qint64 itemZmid = db.scalar("SELECT ZMID FROM ZT_FBFXQD WHERE GUID=?", {itemGuid}).toLongLong();
        // The norm row points to its item twice: by GUID in FGUID and by ZMID, written as text, in
        // BZ3. Quantity and price repeat the item's, so both rows have the same HJ.
        db.execute("INSERT INTO FBFXQD (GUID,FGUID,FJD,ZYID,XH,SJLB,DEBH,XMMC,JLDW,GCSL,HL,DEZHDJ,HJ,"
                   "DERGF,DECLF,DEJXF,DEGLF,DELR,BZ3,SXH,BJBZ) VALUES (?,?,?,?,?,?,?,?,?,?,1,?,?,?,?,?,?,?,?,?,1)",
                   {guid(), itemGuid, QStringLiteral("/%1/%2").arg(u.zyid).arg(itemGuid), u.zyid, 1,
                    it.sjlb + 1, QString::fromUtf8(it.norm), QString::fromUtf8(it.name),
                    QString::fromUtf8(it.unit), it.qty, it.price, hj, it.price * 0.3, it.price * 0.5,
                    it.price * 0.1, it.price * 0.06, it.price * 0.04, QString::number(itemZmid), ++sxh});

        // Resource contents of the item, with the details of a mix.
        struct Content {
            const char* code;
            const char* name;
            const char* unit;
            int kind;
            const char* mix;
            double hl;
            double price;
        };
        // Each item gets the same three contents. Only the kind 2 row has a mix, and only that row
        // gets detail lines in MXB.
        const Content contents[] = {
            {"00010001", "综合工日", "工日", 1, "", 0.05, 110},
            {"80210001", "普通混凝土 C15", "m3", 2, "XJT", 1.01, 380},
            {"99050001", "混凝土搅拌机", "台班", 5, "", 0.01, 200},
        };
        int cxh = 0;
        for (const Content& c : contents) {
            db.execute("INSERT INTO HLB (GUID,FGUID,ZMID,XH,CJBH,CJMC,DW,HL,YSJ,SCJ,CJLB,PBLB,SPLB,ZGBJ) "
                       "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,0,0)",
                       {guid(), itemGuid, itemZmid, ++cxh, QString::fromUtf8(c.code), QString::fromUtf8(c.name),
                        QString::fromUtf8(c.unit), c.hl, c.price, c.price, c.kind, QString::fromUtf8(c.mix)});
            if (c.kind == 2) {
                // Gives the row inserted just above: the generated keys ascend, and nothing else
                // writes to the table inside this transaction.
                const qint64 hlid = db.scalar("SELECT max(HLID) FROM ZT_HLB").toLongLong();
                db.execute("INSERT INTO MXB (GUID,HLID,XH,CJBH,CJMC,GG,DW,HL,YSJ,SCJ,CJLB) VALUES "
                           "(?,?,1,'04010001',?,'P.O 42.5','t',0.3,450,450,3)",
                           {guid(), hlid, QString::fromUtf8("水泥")});
                db.execute("INSERT INTO MXB (GUID,HLID,XH,CJBH,CJMC,GG,DW,HL,YSJ,SCJ,CJLB) VALUES "
                           "(?,?,2,'04030001',?,'中砂','m3',0.5,90,90,3)",
                           {guid(), hlid, QString::fromUtf8("砂子")});
            }
        }
    }

    // Fee summary from the template rows of the unit's norm edition.
    const bool norms2008 = QString::fromUtf8(u.norms).contains(QLatin1String("2008"));
    // Copies the template rows with their codes and rates but no amounts; computeTotals later
    // fills JE by the BZ code. Reading in XH order makes the generated keys follow that order.
    db.execute("INSERT INTO ZYFYB (XH,ZYID,FYLB,FYBM,FYMC,JFJS,JFXS,BZ,FLTBBZ,BJBZ,SXH) "
               "SELECT XH,?,FYLB,FYBM,FYMC,JFJS,JFXS,BZ,FLTBBZ,2,XH FROM DWGCXXHZ WHERE LX=? ORDER BY XH",
               {u.zyid, norms2008 ? -1 : -3});
    // randomblob is evaluated for each row, so the rows get different GUIDs. A single bound guid()
    // would give them all the same one.
    db.execute("UPDATE ZYFYB SET GUID=upper(hex(randomblob(16))) WHERE ZYID=?", {u.zyid});

    // Fee details of every kind.
    struct Fee {
        int fylb;
        int xh;
        const char* code;
        const char* name;
        const char* unit;
        double sl;
        double dj;
        const char* bz;
    };
    // JE is sl times dj. In the row of kind 34 the base stands in sl and the rate in dj: 5000 x
    // 0.02 = 100 for unit 1. The three day work rows give 1200 + 1000 + 1000 = 3200 in every unit,
    // as they do not scale.
    const Fee fees[] = {
        {21, 1, "011707001001", "安全文明施工费", "项", 1, 3000 * f, "QDAWF"},
        {21, 2, "011707002001", "夜间施工增加费", "项", 1, 500 * f, "YJSGF"},
        {31, 1, "", "暂列金额", "项", 1, 10000 * f, ""},
        {321, 1, "01010001", "钢筋 HRB400", "t", 2, 4200, ""},
        {322, 1, "", "幕墙专业工程", "项", 1, 5000 * f, ""},
        {331, 1, "", "普工", "工日", 10, 120, ""},
        {332, 1, "", "水泥", "t", 2, 500, ""},
        {333, 1, "", "挖掘机", "台班", 1, 1000, ""},
        {34, 1, "", "发包人分包专业工程", "项", 5000 * f, 0.02, ""},
        {41, 1, "4.1", "社会保险费", "项", 1, 800 * f, "SHBZF"},
        {41, 2, "4.2", "住房公积金", "项", 1, 200 * f, "ZFGJJ"},
    };
    for (const Fee& fe : fees) {
        db.execute("INSERT INTO ZYFYMXB (GUID,ZYID,XH,FYLB,FYBM,MC,DW,SL,DJ,JE,BZ,BJBZ,SXH) "
                   "VALUES (?,?,?,?,?,?,?,?,?,?,?,1,?)",
                   {guid(), u.zyid, fe.xh, fe.fylb, QString::fromUtf8(fe.code), QString::fromUtf8(fe.name),
                    QString::fromUtf8(fe.unit), fe.sl, fe.dj, fe.sl * fe.dj, QString::fromUtf8(fe.bz), fe.xh});
    }
    // One row of the bidder's own (BJBZ 0) among the tender's fixed ones.
    db.execute("INSERT INTO ZYFYMXB (GUID,ZYID,XH,FYLB,FYBM,MC,DW,SL,DJ,JE,BZ,BJBZ,SXH) "
               "VALUES (?,?,3,21,'',?,'项',1,?,?,'',0,3)",
               {guid(), u.zyid, QString::fromUtf8("其他措施费"), 100 * f, 100 * f});

    // Resource summary: BZ1 3 summary rows, 1 provisional material, 2 supplied by the employer.
    db.execute("INSERT INTO CJHZB (GUID,ZYID,XH,CJBH,CJMC,GG,HL,DW,YSJ,SCJ,CJLB,SPLB,JGBJ,ZGBJ,ZYCL,BJBZ,BZ1,SXH) VALUES "
               "(?,?,1,'00010001',?,'',?,'工日',100,110,1,0,0,0,0,1,3,1)",
               {guid(), u.zyid, QString::fromUtf8("综合工日"), 20 * f});
    db.execute("INSERT INTO CJHZB (GUID,ZYID,XH,CJBH,CJMC,GG,HL,DW,YSJ,SCJ,CJLB,SPLB,JGBJ,ZGBJ,ZYCL,BJBZ,BZ1,SXH) VALUES "
               "(?,?,2,'04010001',?,'P.O 42.5',?,'t',450,460,3,0,0,0,1,1,3,2)",
               {guid(), u.zyid, QString::fromUtf8("水泥"), 6 * f});
    // XH starts again at 1 for each BZ1 value, while SXH counts through the unit's four rows.
    db.execute("INSERT INTO CJHZB (GUID,ZYID,XH,CJBH,CJMC,GG,HL,DW,YSJ,SCJ,CJLB,SPLB,JGBJ,ZGBJ,ZYCL,BJBZ,BZ1,SXH) VALUES "
               "(?,?,1,'01010001',?,'HRB400',2,'t',4200,4200,3,0,0,1,0,1,1,3)",
               {guid(), u.zyid, QString::fromUtf8("钢筋")});
    db.execute("INSERT INTO CJHZB (GUID,ZYID,XH,CJBH,CJMC,GG,HL,DW,YSJ,SCJ,CJLB,SPLB,JGBJ,ZGBJ,ZYCL,BJBZ,BZ1,SXH) VALUES "
               "(?,?,1,'04050001',?,'5-40mm',10,'m3',120,120,3,0,1,0,0,1,2,4)",
               {guid(), u.zyid, QString::fromUtf8("碎石")});

    // Other items (the list every new unit project starts with), amounts from the fee details.
    struct Other {
        int fylb;
        int xh;
        const char* name;
        const char* bz3;
    };
    // Amounts start at 0. The dotted BZ3 values 2.1 and 2.2 mark parts of row 2, and computeTotals
    // leaves their kinds 321 and 322 out of its sum so that they are not counted on top of 32.
    const Other others[] = {{31, 1, "暂列金额", "1"},
                            {32, 2, "暂估价", "2"},
                            {321, 3, "材料(工程设备)暂估价", "2.1"},
                            {322, 4, "专业工程暂估价", "2.2"},
                            {33, 5, "计日工", "3"},
                            {34, 6, "总承包服务费", "4"},
                            {35, 7, "索赔与现场签证", "5"}};
    for (const Other& o : others) {
        db.execute("INSERT INTO QTXMQD (GUID,ZYID,XH,XMMC,JLDW,SL,ZHDJ,HJ,FYLB,BJ,BJBZ,BZ3) "
                   "VALUES (?,?,?,?,'项',1,0,0,?,1,2,?)",
                   {guid(), u.zyid, o.xh, QString::fromUtf8(o.name), o.fylb, QString::fromUtf8(o.bz3)});
    }
    // Needs the fee details inserted above. Kind 32 takes the amount of 322 alone, and 321 and 35
    // have no entry and stay at 0. Unit 1 gets 10000 for 31, 5000 for 32, 3200 for 33 and 100 for
    // 34, which makes 18300.
    const char* otherAmounts[][2] = {
        {"31", "SELECT sum(JE) FROM ZT_ZYFYMXB WHERE ZYID=?1 AND FYLB=31"},
        {"322", "SELECT sum(JE) FROM ZT_ZYFYMXB WHERE ZYID=?1 AND FYLB=322"},
        {"32", "SELECT sum(JE) FROM ZT_ZYFYMXB WHERE ZYID=?1 AND FYLB=322"},
        {"33", "SELECT sum(JE) FROM ZT_ZYFYMXB WHERE ZYID=?1 AND FYLB IN (331,332,333)"},
        {"34", "SELECT sum(JE) FROM ZT_ZYFYMXB WHERE ZYID=?1 AND FYLB=34"},
    };
    for (const auto& oa : otherAmounts) {
        // The subquery is pasted in twice, but both copies and the outer WHERE share the one bound
        // ?1.
        db.execute(QStringLiteral("UPDATE QTXMQD SET HJ=(%1), ZHDJ=(%1) WHERE ZYID=?1 AND FYLB=%2")
                       .arg(QLatin1String(oa[1]), QLatin1String(oa[0])),
                   {u.zyid});
    }

    // The explicit length is needed because the data begins with a NUL byte, where the constructor
    // without a length would stop.
    db.execute("INSERT INTO QTXX (GUID,ZYID,LB,WJMC,TXT,BIN) VALUES (?,?,1,?,?,?)",
               {guid(), u.zyid, QString::fromUtf8("编制说明.txt"), QString::fromUtf8("本工程按施工图纸编制。"),
                QByteArray("\x00\x01\x02\xff", 4)});
}

// The single projects' totals their units' sum, the section's theirs.
const char* const kSingleTotals = R"SQL(
UPDATE XMXX SET
  XMZJ    = (SELECT ifnull(sum(ZYZJ),0) FROM ZT_ZYXX z WHERE z.XMID=XMXX.XMID),
  FBFXHJ  = (SELECT ifnull(sum(FBFXQD),0) FROM ZT_ZYXX z WHERE z.XMID=XMXX.XMID),
  QTXMCSHJ= (SELECT ifnull(sum(CSXMQD),0) FROM ZT_ZYXX z WHERE z.XMID=XMXX.XMID),
  QTXMHJ  = (SELECT ifnull(sum(QTXMQD),0) FROM ZT_ZYXX z WHERE z.XMID=XMXX.XMID),
  GF      = (SELECT ifnull(sum(QDGF),0) FROM ZT_ZYXX z WHERE z.XMID=XMXX.XMID),
  SJ      = (SELECT ifnull(sum(QDSJ),0) FROM ZT_ZYXX z WHERE z.XMID=XMXX.XMID),
  AQWMSGF = (SELECT ifnull(sum(AQWMFHJ),0) FROM ZT_ZYXX z WHERE z.XMID=XMXX.XMID),
  ZGJ     = (SELECT ifnull(sum(ZYZGJHJ),0) FROM ZT_ZYXX z WHERE z.XMID=XMXX.XMID);
UPDATE BDXX SET XMZJ = (SELECT sum(XMZJ) FROM ZT_XMXX),
  AQWMSGF = (SELECT sum(AQWMSGF) FROM ZT_XMXX);
)SQL";

// Totals of the unit projects, the fee summary, the single projects and the section.
void computeTotals(sqlite::Connection& db)
{
    // The steps run in order because an UPDATE reads the old value of each column: the sums first,
    // then CSXMQD, the tax QDSJ, and ZYZJ. Unit 1 has 9550 for the bill, 3000 + 3600 for measures,
    // 18300 for other items and 1000 for QDGF, so tax is taken on 35450. The tax row of kind 51
    // and the fee summary copy finished totals, and a summary row whose BZ is not listed gets 0.
    // The single projects and the section come last, as they add up the units.
    db.executeScript(QStringLiteral(R"SQL(
UPDATE ZYXX SET
  FBFXQD  = round((SELECT ifnull(sum(HJ),0) FROM ZT_FBFXQD f WHERE f.ZYID=ZYXX.ZYID AND f.SJLB=2), 2),
  JSCSHJ  = round((SELECT ifnull(sum(HJ),0) FROM ZT_FBFXQD f WHERE f.ZYID=ZYXX.ZYID AND f.SJLB=4), 2),
  ZZCSHJ  = round((SELECT ifnull(sum(JE),0) FROM ZT_ZYFYMXB m WHERE m.ZYID=ZYXX.ZYID AND m.FYLB=21), 2),
  AQWMFHJ = round((SELECT ifnull(sum(JE),0) FROM ZT_ZYFYMXB m WHERE m.ZYID=ZYXX.ZYID AND m.FYLB=21 AND m.BZ='QDAWF'), 2),
  QTXMQD  = round((SELECT ifnull(sum(HJ),0) FROM ZT_QTXMQD q WHERE q.ZYID=ZYXX.ZYID AND q.FYLB IN (31,32,33,34,35)), 2),
  QDGF    = round((SELECT ifnull(sum(JE),0) FROM ZT_ZYFYMXB m WHERE m.ZYID=ZYXX.ZYID AND m.FYLB=41), 2),
  ZLJEHJ  = (SELECT ifnull(sum(JE),0) FROM ZT_ZYFYMXB m WHERE m.ZYID=ZYXX.ZYID AND m.FYLB=31),
  CLZGJHJ = (SELECT ifnull(sum(JE),0) FROM ZT_ZYFYMXB m WHERE m.ZYID=ZYXX.ZYID AND m.FYLB=321),
  ZYZGJHJ = (SELECT ifnull(sum(JE),0) FROM ZT_ZYFYMXB m WHERE m.ZYID=ZYXX.ZYID AND m.FYLB=322),
  JRGHJ   = (SELECT ifnull(sum(JE),0) FROM ZT_ZYFYMXB m WHERE m.ZYID=ZYXX.ZYID AND m.FYLB IN (331,332,333)),
  ZCBFWFHJ= (SELECT ifnull(sum(JE),0) FROM ZT_ZYFYMXB m WHERE m.ZYID=ZYXX.ZYID AND m.FYLB=34),
  QDRGF   = round((SELECT ifnull(sum(QDRGF*GCSL),0) FROM ZT_FBFXQD f WHERE f.ZYID=ZYXX.ZYID AND f.SJLB=2), 2),
  QDCLF   = round((SELECT ifnull(sum(QDCLF*GCSL),0) FROM ZT_FBFXQD f WHERE f.ZYID=ZYXX.ZYID AND f.SJLB=2), 2),
  QDJXF   = round((SELECT ifnull(sum(QDJXF*GCSL),0) FROM ZT_FBFXQD f WHERE f.ZYID=ZYXX.ZYID AND f.SJLB=2), 2),
  QDGLF   = round((SELECT ifnull(sum(QDGLF*GCSL),0) FROM ZT_FBFXQD f WHERE f.ZYID=ZYXX.ZYID AND f.SJLB=2), 2),
  QDLR    = round((SELECT ifnull(sum(QDLR*GCSL),0) FROM ZT_FBFXQD f WHERE f.ZYID=ZYXX.ZYID AND f.SJLB=2), 2),
  ZHGR    = round((SELECT ifnull(sum(ZHGR),0) FROM ZT_FBFXQD f WHERE f.ZYID=ZYXX.ZYID AND f.SJLB=2), 4),
  CSRGF   = round((SELECT ifnull(sum(QDRGF*GCSL),0) FROM ZT_FBFXQD f WHERE f.ZYID=ZYXX.ZYID AND f.SJLB=4), 2),
  CSCLF   = round((SELECT ifnull(sum(QDCLF*GCSL),0) FROM ZT_FBFXQD f WHERE f.ZYID=ZYXX.ZYID AND f.SJLB=4), 2),
  CSJXF   = round((SELECT ifnull(sum(QDJXF*GCSL),0) FROM ZT_FBFXQD f WHERE f.ZYID=ZYXX.ZYID AND f.SJLB=4), 2),
  CSGLF   = round((SELECT ifnull(sum(QDGLF*GCSL),0) FROM ZT_FBFXQD f WHERE f.ZYID=ZYXX.ZYID AND f.SJLB=4), 2),
  CSLR    = round((SELECT ifnull(sum(QDLR*GCSL),0) FROM ZT_FBFXQD f WHERE f.ZYID=ZYXX.ZYID AND f.SJLB=4), 2),
  CSZHGR  = round((SELECT ifnull(sum(ZHGR),0) FROM ZT_FBFXQD f WHERE f.ZYID=ZYXX.ZYID AND f.SJLB=4), 4),
  WJJC = 0, SBF = 0;
UPDATE ZYXX SET CSXMQD = JSCSHJ + ZZCSHJ;
UPDATE ZYXX SET QDSJ = round((FBFXQD + CSXMQD + QTXMQD + QDGF) *
  (SELECT JFXS FROM ZT_ZYFYB z WHERE z.ZYID=ZYXX.ZYID AND z.BZ='SJ'), 2);
UPDATE ZYXX SET ZYZJ = FBFXQD + CSXMQD + QTXMQD + QDGF + QDSJ,
  BZ2 = FBFXQD + JSCSHJ + ZZCSHJ + QTXMQD + ZLJEHJ + ZCBFWFHJ + QDGF + JRGHJ;
INSERT INTO ZYFYMXB (GUID,ZYID,XH,FYLB,FYBM,MC,DW,SL,DJ,JE,BZ,BJBZ,SXH)
  SELECT upper(hex(randomblob(16))), ZYID, 1, 51, '5.1', '税金', '项', 1, QDSJ, QDSJ, 'SJ', 1, 1 FROM ZYXX;
UPDATE ZYFYB SET JE = (SELECT CASE ZYFYB.BZ
    WHEN 'FBFX' THEN z.FBFXQD WHEN 'RGF_10' THEN z.QDRGF WHEN 'CLF_10' THEN z.QDCLF
    WHEN 'JXF_10' THEN z.QDJXF WHEN 'GLF_10' THEN z.QDGLF WHEN 'LR_10' THEN z.QDLR
    WHEN 'ZHGR_10' THEN z.ZHGR WHEN 'CSXM' THEN z.CSXMQD WHEN 'JSCS' THEN z.JSCSHJ
    WHEN 'RGF_22' THEN z.CSRGF WHEN 'CLF_22' THEN z.CSCLF WHEN 'JXF_22' THEN z.CSJXF
    WHEN 'GLF_22' THEN z.CSGLF WHEN 'LR_22' THEN z.CSLR WHEN 'ZHGR_22' THEN z.CSZHGR
    WHEN 'ZZCS' THEN z.ZZCSHJ WHEN 'QDAWF' THEN z.AQWMFHJ WHEN 'QTXM' THEN z.QTXMQD
    WHEN 'JRG' THEN z.JRGHJ WHEN 'GF' THEN z.QDGF WHEN 'SJ' THEN z.QDSJ WHEN 'GCZJ' THEN z.ZYZJ
    ELSE 0 END FROM ZT_ZYXX z WHERE z.ZYID = ZYFYB.ZYID);
)SQL") + QString::fromLatin1(kSingleTotals));
}

} // namespace

// The path is a string literal fixed when the tests are compiled.
QString ProjectFixture::templateSqlPath()
{
    return QStringLiteral(SUITE_BID_SQL);
}

namespace {

// Throws when the file cannot be opened; an empty script would otherwise give a database without
// tables and errors far from the cause.
QString templateSql()
{
    QFile sql(ProjectFixture::templateSqlPath());
    if (!sql.open(QIODevice::ReadOnly))
        throw std::runtime_error("template SQL not found: " + ProjectFixture::templateSqlPath().toStdString());
    return QString::fromUtf8(sql.readAll());
}

// Any earlier file is removed first, since the CREATE statements would collide with its tables.
// The result of remove() does not matter when there was no file. If the script throws, commit() is
// not reached. The connection closes on return, so callers open their own afterwards.
void runScript(const QString& path, const QString& script)
{
    QFile::remove(path);
    sqlite::Connection db(path, sqlite::Connection::OpenMode::ReadWriteCreate);
    // One commit for the whole schema, not one per statement.
    sqlite::Transaction tx(db);
    db.executeScript(script);
    tx.commit();
}

} // namespace

void ProjectFixture::createTemplate(const QString& path)
{
    runScript(path, templateSql());
}

// Derives the earlier schema from the current one by replacing text. replace() does nothing when
// it finds no match, so a changed version line, or a changed indent of the XH column, must be
// carried over to these patterns.
void ProjectFixture::createFirstTemplate(const QString& path)
{
    QString sql = templateSql();
    sql.replace(QStringLiteral("PRAGMA user_version = 2;"), QStringLiteral("PRAGMA user_version = 1;"));
    // Only the code tables declare XH as TEXT.
    sql.replace(QStringLiteral("\n  XH TEXT,"), QStringLiteral("\n  XH INTEGER,"));
    runScript(path, sql);
}

void ProjectFixture::create(const QString& path, bool withTenderSnapshot)
{
    createTemplate(path);
    // createTemplate has closed its connection by now; this one opens the finished file.
    sqlite::Connection db(path);
    fill(db);
    if (withTenderSnapshot) {
        // fill has committed its own transaction, and SQLite does not nest them, so the snapshot
        // gets a second one.
        sqlite::Transaction tx(db);
        copyFamily(db, QStringLiteral("ZT_"), QStringLiteral("M_"));
        tx.commit();
    }
}

// Expects a freshly made template and no open transaction, since it starts its own. An exception
// on the way leaves the commit undone, so a project is filled completely or not at all.
void ProjectFixture::fill(sqlite::Connection& db)
{
    sqlite::Transaction tx(db);
    // XMZJ and AQWMSGF are left out because computeTotals sets them from the single projects.
    db.execute("INSERT INTO BDXX (ID,GUID,BDMC,ZBR,ZBDL,ZBDLID,TBR,TBFR,TBRID,BZRQ,ZBSL,BBH,RJBB,WJLX,JSMS,XMBH,"
               "AQWMSGFXX,BJBZ) VALUES (?,?,?,?,?,?,?,?,?,?,1,'2.2',?,1,2,?,?,1)",
               {kSectionId, guid(), QString::fromUtf8("城南学校改扩建工程"), QString::fromUtf8("城南区教育局"),
                QString::fromUtf8("示例招标代理有限公司"), QStringLiteral("ZBDL-0001"),
                QString::fromUtf8("示例建设集团有限公司"), QString::fromUtf8("张三"), QStringLiteral("TB-0001"),
                QStringLiteral("2026-12-01 09:00:00"), QString::fromUtf8("Tarnesse省建设工程造价数据交换标准"),
                QStringLiteral("CN-2026-001"), 1.5});
    // Written under the ZT_ name, as BDXX_BCB has no unprefixed view. This row has WJLX 1; the
    // next statement adds two name and value rows with WJLX 4.
    db.execute("INSERT INTO ZT_BDXX_BCB (GUID,WJLX,ZBR,ZJZXR,BZR,BZRQ,FHR,FHRQ,RJTGS,RJMC,RJBB) "
               "VALUES (?,1,?,?,?,'2026-11-20',?,'2026-11-25','示例软件','示例计价','1.0')",
               {guid(), QString::fromUtf8("城南区教育局"), QString::fromUtf8("示例造价咨询有限公司"),
                QString::fromUtf8("李四"), QString::fromUtf8("王五")});
    db.execute("INSERT INTO ZT_BDXX_BCB (GUID,WJLX,SXH,MC,NR) VALUES (?,4,1,?,?),(?,4,2,?,?)",
               {guid(), QString::fromUtf8("建设地点"), QString::fromUtf8("城南区学府路"), guid(),
                QString::fromUtf8("计划工期"), QString::fromUtf8("365日历天")});
    // The XMID values 1 and 2 are those the units in kUnits refer to, and the totals join on them.
    db.execute("INSERT INTO XMXX (GUID,XH,XMID,XMMC,ZBSL) VALUES (?,1,1,?,1),(?,2,2,?,1)",
               {guid(), QString::fromUtf8("教学楼"), guid(), QString::fromUtf8("室外工程")});
    int sxh = 0;
    for (const Unit& u : kUnits)
        fillUnit(db, u, sxh);
    db.execute("INSERT INTO XMTZB (TZJB,TZID,TZMC,TZ) VALUES (1,1,?,?),(1,2,?,?)",
               {QString::fromUtf8("结构类型"), QString::fromUtf8("框架结构"), QString::fromUtf8("层数"),
                QString::fromUtf8("地上五层")});
    // Must follow the last unit: it sums rows of all units and adds one tax row for each.
    computeTotals(db);
    tx.commit();
}

// Makes the project repeatable by trading random GUIDs for short tags, then adds edge rows. It
// calls createTemplate and fill itself and not create(), because the snapshot has to wait for
// these changes. The totals stay as fill computed them; the edge rows are not added in.
void ProjectFixture::createForDeliverables(const QString& path)
{
    createTemplate(path);
    sqlite::Connection db(path);
    fill(db);
    // guidmap pairs each old GUID with its new one, so references can still be resolved: a path
    // /1/<GUID> becomes /1/QD001. The edge rows come after the renaming and keep their own GUIDs.
    // At the end the item codes are made different per unit by replacing the last three digits, so
    // 010101001001 becomes 010101001002 in unit 2, and day work rows without a code get one such
    // as 331-02.
    sqlite::Transaction tx(db);
    // Fixed GUIDs: the table's tag and its row number.
    db.executeScript(QStringLiteral(R"SQL(
CREATE TEMP TABLE guidmap(old TEXT PRIMARY KEY, new TEXT);
INSERT INTO guidmap SELECT GUID, printf('BD%03d', rowid) FROM ZT_BDXX;
INSERT INTO guidmap SELECT GUID, printf('BC%03d', rowid) FROM ZT_BDXX_BCB;
INSERT INTO guidmap SELECT GUID, printf('XM%03d', rowid) FROM ZT_XMXX;
INSERT INTO guidmap SELECT GUID, printf('ZY%03d', rowid) FROM ZT_ZYXX;
INSERT INTO guidmap SELECT GUID, printf('FY%03d', rowid) FROM ZT_ZYFYB;
INSERT INTO guidmap SELECT GUID, printf('MX%03d', rowid) FROM ZT_ZYFYMXB;
INSERT INTO guidmap SELECT GUID, printf('QD%03d', rowid) FROM ZT_FBFXQD;
INSERT INTO guidmap SELECT GUID, printf('HL%03d', rowid) FROM ZT_HLB;
INSERT INTO guidmap SELECT GUID, printf('MB%03d', rowid) FROM ZT_MXB;
INSERT INTO guidmap SELECT GUID, printf('CJ%03d', rowid) FROM ZT_CJHZB;
INSERT INTO guidmap SELECT GUID, printf('QT%03d', rowid) FROM ZT_QTXMQD;
INSERT INTO guidmap SELECT GUID, printf('QX%03d', rowid) FROM ZT_QTXX;
UPDATE ZT_FBFXQD SET FJD = (SELECT replace(ZT_FBFXQD.FJD, m.old, m.new) FROM guidmap m
                             WHERE instr(ZT_FBFXQD.FJD, m.old) > 0) WHERE ifnull(FJD, '') <> '';
UPDATE ZT_FBFXQD SET FGUID = (SELECT new FROM guidmap WHERE old = FGUID) WHERE ifnull(FGUID, '') <> '';
UPDATE ZT_HLB SET FGUID = (SELECT new FROM guidmap WHERE old = FGUID) WHERE ifnull(FGUID, '') <> '';
UPDATE ZT_BDXX SET GUID = (SELECT new FROM guidmap WHERE old = GUID);
UPDATE ZT_BDXX_BCB SET GUID = (SELECT new FROM guidmap WHERE old = GUID);
UPDATE ZT_XMXX SET GUID = (SELECT new FROM guidmap WHERE old = GUID);
UPDATE ZT_ZYXX SET GUID = (SELECT new FROM guidmap WHERE old = GUID);
UPDATE ZT_ZYFYB SET GUID = (SELECT new FROM guidmap WHERE old = GUID);
UPDATE ZT_ZYFYMXB SET GUID = (SELECT new FROM guidmap WHERE old = GUID);
UPDATE ZT_FBFXQD SET GUID = (SELECT new FROM guidmap WHERE old = GUID);
UPDATE ZT_HLB SET GUID = (SELECT new FROM guidmap WHERE old = GUID);
UPDATE ZT_MXB SET GUID = (SELECT new FROM guidmap WHERE old = GUID);
UPDATE ZT_CJHZB SET GUID = (SELECT new FROM guidmap WHERE old = GUID);
UPDATE ZT_QTXMQD SET GUID = (SELECT new FROM guidmap WHERE old = GUID);
UPDATE ZT_QTXX SET GUID = (SELECT new FROM guidmap WHERE old = GUID);
DROP TABLE guidmap;

-- The generators' edge rows.
INSERT INTO ZT_ZYFYMXB (GUID,ZYID,XH,FYLB,FYBM,MC,DW,SL,DJ,JE,BZ,BJBZ,SXH)
  VALUES ('EDGE-332', 1, 2, 332, ' ', '砂石', 'm3', 3, 80, 240, '', 1, 2),
         ('EDGE-21', 1, 4, 21, ' ', '二次搬运费', '项', 1, 150, 150, '', 1, 4);
INSERT INTO ZT_HLB (GUID,FGUID,ZMID,XH,CJBH,CJMC,DW,HL,YSJ,SCJ,CJLB,PBLB,SPLB,ZGBJ)
  SELECT 'EDGE-HLB', GUID, ZMID, 1, '00010001', '综合工日', '工日', 0.5, 110, 110, 1, '', 0, 0
    FROM ZT_FBFXQD WHERE ZYID = 1 AND SJLB = 1;
INSERT INTO ZT_BDXX_BCB (GUID,WJLX,ZBR,ZJZXR,ZBFDDB,ZJZXFDDB,BZR,BZRQ,FHR,FHRQ,KZJZJ,FBFXHJ,CSXMHJ,QTXMHJ,GF,SJ,
                         AQWMSGF,ZLJE,ZGJ,ZYGCZG,ZCXTZHJ,JMSH,YPXLH,CPU,MAC,RJTGS,RJMC,RJBB)
  VALUES ('KZJ-1', 3, '第一行', '第一行', '', '', '', '2026-10-01', '', '2026-10-02',
          (SELECT round(sum(XMZJ), 2) FROM ZT_XMXX), 1, 1, 1, 1, 1,
          1, 1, 1, 1, 1, 'LOCK-1', 'DISK-1', 'CPU-1', 'MAC-1', '示例软件', '示例计价', '0.9'),
         ('KZJ-2', 3, '城南区教育局', '示例造价咨询有限公司', '赵六', '钱七', '李四', NULL, '王五',
          '2026-11-25 10:30:00', (SELECT round(sum(XMZJ), 2) FROM ZT_XMXX), 1234.5678, 2345.675, 0.125,
          12.3449, 100, 55.555, 10000, 1000.005, 5000, 0, 'LOCK-2', 'DISK-2', 'CPU-2', 'MAC-2', '示例软件',
          '示例计价', '1.0');
INSERT INTO ZT_BDXX_BCB (GUID,WJLX,ZBR,ZJZXR,ZBFDDB,ZJZXFDDB,BZR,BZRQ,FHR,FHRQ,RJTGS,RJMC,RJBB)
  VALUES ('ZBXX-2', 1, '城南区教育局', '示例造价咨询有限公司', '赵六', '钱七', '李四', '2026-11-21', '王五', NULL,
          '示例软件', '示例计价', '1.1');
INSERT INTO ZT_XMXX (GUID,XH,XMID,XMMC,ZBSL) VALUES ('XM-EMPTY', 3, 3, '附属工程', 1);
INSERT INTO ZT_QTXMQD (GUID,ZYID,XH,XMMC,JLDW,SL,ZHDJ,HJ,FYLB,BJ,BJBZ,BZ3)
  VALUES ('QT-FOREIGN', 99, 1, '暂列金额', '项', 1, 0, 0, 31, 1, 2, '1');
UPDATE ZT_BDXX SET WJLX = 3;

-- The tender rules: codes unique per unit, day work coded.
UPDATE ZT_FBFXQD SET XMBM = substr(XMBM, 1, 9) || printf('%03d', ZYID) WHERE SJLB IN (2, 4);
UPDATE ZT_ZYFYMXB SET FYBM = printf('%d-%02d', FYLB, ZYID) WHERE FYLB IN (331, 332, 333) AND FYBM = '';
)SQL"));
    // Comes last, so the snapshot has the same short GUIDs, edge rows and codes as the working
    // tables.
    copyFamily(db, QStringLiteral("ZT_"), QStringLiteral("M_"));
    tx.commit();
}

// Gives a text of exactly n UTF-16 units by repeating the line and cutting the last copy, which
// may end in mid-line. For 0 the text is empty.
QString ProjectFixture::features(int n)
{
    const QString line = QString::fromUtf8("1.部位：基础垫层及承台（含运输）; 2.做法 C15 φ12@200 详见设计图纸\r\n");
    QString out;
    while (out.size() < n)
        out += line;
    out.truncate(n);
    return out;
}

// Makes a priced project whose snapshot is the same tender without prices. The array reference
// demands exactly three lengths, one for each unit in the order of ZYID.
void ProjectFixture::createPriced(const QString& path, const int (&featureLengths)[3])
{
    // No snapshot yet: it would miss the changes below.
    create(path, false);
    sqlite::Connection db(path);
    sqlite::Transaction tx(db);
    // A single project without a name and with XMID 0, which takes over unit 3 in the next script.
    db.execute("INSERT INTO XMXX (XH,XMID,XMMC,GUID) VALUES (0,0,NULL,?)", {guid()});
    // After unit 3 has moved, kSingleTotals runs again: single project 2 has no unit left and
    // falls to 0 through ifnull, project 0 gets the amounts of unit 3, and the section's sum stays
    // the same. XH is renumbered per unit by counting the rows with the same or a smaller key, so
    // the seventh bill row is formatted as 007. Rounding to five places removes binary noise from
    // the products.
    db.executeScript(QString::fromUtf8(R"SQL(
UPDATE ZYXX SET XMID=0, ZYMC='建筑与装饰工程' WHERE ZYID=3;
)SQL") + QString::fromLatin1(kSingleTotals) + QString::fromUtf8(R"SQL(
UPDATE ZT_FBFXQD SET XH=printf('%03d', (SELECT count(*) FROM ZT_FBFXQD b WHERE b.ZYID=ZT_FBFXQD.ZYID AND b.ZMID<=ZT_FBFXQD.ZMID));
UPDATE ZT_CJHZB SET XH=printf('%02d', (SELECT count(*) FROM ZT_CJHZB b WHERE b.ZYID=ZT_CJHZB.ZYID AND b.ID<=ZT_CJHZB.ID));
UPDATE ZT_FBFXQD SET GCSL=round(GCSL,5), QDZHDJ=round(QDZHDJ,5), DEZHDJ=round(DEZHDJ,5), HJ=round(HJ,5),
  QDRGF=round(QDRGF,5), QDCLF=round(QDCLF,5), QDJXF=round(QDJXF,5), QDGLF=round(QDGLF,5), QDLR=round(QDLR,5),
  DERGF=round(DERGF,5), DECLF=round(DECLF,5), DEJXF=round(DEJXF,5), DEGLF=round(DEGLF,5), DELR=round(DELR,5),
  RGC=round(RGC,5), CLC=round(CLC,5), JXC=round(JXC,5), ZHGR=round(ZHGR,5), WJJC=round(WJJC,5), SBF=round(SBF,5),
  ZGJ=round(ZGJ,5);
)SQL"));
    // Only the first bill item of each unit, the one with the smallest ZMID, gets the long text.
    // Unit 1 reads featureLengths[0].
    for (int unit = 1; unit <= 3; ++unit)
        db.execute("UPDATE ZT_FBFXQD SET XMTZ=?1 WHERE ZMID=(SELECT min(ZMID) FROM ZT_FBFXQD WHERE ZYID=?2 AND SJLB=2)",
                   {features(featureLengths[unit - 1]), unit});
    copyFamily(db, QStringLiteral("ZT_"), QStringLiteral("M_"));
    // Touches the M_ tables alone. Norm rows, resource contents, mix details and the bidder's own
    // fee rows go, and prices and amounts become 0. Quantities, texts and the fee rows of kinds
    // 31, 321 and 322 keep their values, as does ZGJ of the bill items.
    db.executeScript(QString::fromUtf8(R"SQL(
DELETE FROM M_FBFXQD WHERE SJLB IN (3,5);
UPDATE M_FBFXQD SET QDZHDJ=0, HJ=0, QDRGF=0, QDCLF=0, QDJXF=0, QDGLF=0, QDLR=0, ZHGR=0 WHERE SJLB IN (2,4);
DELETE FROM M_HLB; DELETE FROM M_MXB;
DELETE FROM M_ZYFYMXB WHERE BJBZ=0;
UPDATE M_ZYFYMXB SET DJ=0, JE=0 WHERE FYLB IN (21,331,332,333,34,41,51);
UPDATE M_ZYFYB SET JE=0;
UPDATE M_ZYXX SET ZYZJ=0, FBFXQD=0, CSXMQD=0, JSCSHJ=0, ZZCSHJ=0, QTXMQD=0, QDGF=0, QDSJ=0, QDRGF=0, QDCLF=0,
  QDJXF=0, QDGLF=0, QDLR=0, ZHGR=0, CSRGF=0, CSCLF=0, CSJXF=0, CSGLF=0, CSLR=0, CSZHGR=0, AQWMFHJ=0, JRGHJ=0,
  ZCBFWFHJ=0, BZ2=0;
UPDATE M_QTXMQD SET ZHDJ=0, HJ=0;
UPDATE M_CJHZB SET SCJ=0;
UPDATE M_XMXX SET XMZJ=0, FBFXHJ=0, QTXMCSHJ=0, QTXMHJ=0, GF=0, SJ=0, AQWMSGF=0;
UPDATE M_BDXX SET XMZJ=0, AQWMSGF=0;
)SQL"));
    tx.commit();
}

// Replaces the target tables row for row, keys included, so a snapshot row has the same key as its
// working row. SELECT * matches columns by position, which requires one layout across the
// families. from and to must differ, because the target is emptied before the source is read. The
// caller holds the transaction that keeps the thirteen copies together.
void ProjectFixture::copyFamily(sqlite::Connection& db, const QString& from, const QString& to)
{
    for (const QString& s : kSuffixes) {
        db.executeScript(QStringLiteral("DELETE FROM %1%2").arg(to, s));
        db.executeScript(QStringLiteral("INSERT INTO %1%2 SELECT * FROM %3%2").arg(to, s, from));
    }
}

} // namespace dbfixture
