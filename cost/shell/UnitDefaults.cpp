/*
 * Gives a unit its starting fee, measure and other-item rows. NewUnitProject creates the ZYXX row
 * and then fills it; InsertDWGCXXHZMRX fills a unit that already exists. Both go through
 * writeUnitDefaults, which reads DEMC back from ZYXX and so needs that row in place first. It
 * opens no transaction of its own, so each of the two callers wraps it in one and commits at the
 * end.
 */
#include "cost/shell/UnitDefaults.h"

#include "common/ClientHelpers.h"
#include "common/sqlite/Connection.h"
#include "common/sqlite/Transaction.h"
#include "common/velCommon.h"

#include <QVariantList>

#include <exception>

namespace cost {

// The enum value is the index, so the rows must stay in the enum's order and a new kind needs a
// row and a new upper bound. A value outside the range gives an empty TUnitKind.
TUnitKind unitKind(TZyxx_DEType kind)
{
    static const TUnitKind table[] = {
        {},
        {QStringLiteral("RV2016JZZS"), QStringLiteral("建筑装饰"), QStringLiteral("01000000")},
        {QStringLiteral("RV2016AZ"), QStringLiteral("安装"), QStringLiteral("03000000")},
        {QStringLiteral("RV2016SZ"), QStringLiteral("市政"), QStringLiteral("04000000")},
        {QStringLiteral("RV2008JZ"), QStringLiteral("建筑"), QStringLiteral("01000000")},
        {QStringLiteral("RV2008ZS"), QStringLiteral("装饰"), QStringLiteral("02000000")},
        {QStringLiteral("RV2008AZ"), QStringLiteral("安装"), QStringLiteral("03000000")},
        {QStringLiteral("RV2008SZ"), QStringLiteral("市政"), QStringLiteral("04000000")},
        {QStringLiteral("RV2008YLLH"), QStringLiteral("园林"), QStringLiteral("05000000")},
    };
    return kind >= deNull && kind <= deRV2008YLLH ? table[kind] : TUnitKind{};
}

// The row is the specialty and the column the edition: (2, 1) gives deRV2016AZ. Specialties 0 and
// 1 share one kind in column 1, and specialty 4 has none there, so (4, 1) gives deNull just as an
// index out of range does.
TZyxx_DEType chooseUnitKind(int specialty, int edition)
{
    static const TZyxx_DEType table[5][2] = {
        {deRV2008JZ, deRV2016JZZS}, {deRV2008ZS, deRV2016JZZS}, {deRV2008AZ, deRV2016AZ},
        {deRV2008SZ, deRV2016SZ},   {deRV2008YLLH, deNull},
    };
    if (specialty < 0 || specialty > 4 || edition < 0 || edition > 1)
        return deNull;
    return table[specialty][edition];
}

namespace {

// The rows start at an amount of 0, not none: nothing is priced yet, and
// the interface files take a fee line's amount only as a number.
void copyFeeSet(sqlite::Connection& db, int set, qint64 zyid)
{
    db.execute(QStringLiteral("INSERT INTO ZYFYB (XH,FYLB,FYBM,FYMC,JFJS,JFXS,BZ,FLTBBZ,BZ1,BZ2,BZ3,BZ4,BZ5,BZ6,BZ7,"
                              "ZYID,BJBZ,JE) SELECT XH,FYLB,FYBM,FYMC,JFJS,JFXS,BZ,FLTBBZ,BZ1,BZ2,BZ3,BZ4,BZ5,BZ6,BZ7,"
                              "?,2,0 FROM DWGCXXHZ WHERE LX=? ORDER BY XH"),
               {zyid, set});
    // Each copied row its own new GUID, row by row.
    QList<qint64> rows;
    // The IDs are collected before any update, so the table is not changed while the select is
    // still stepping through it. The select takes all of the unit's ZYFYB rows, not just the new
    // ones, so callers delete the old rows first.
    sqlite::Statement st = db.prepare(QStringLiteral("SELECT ID FROM ZYFYB WHERE ZYID=? ORDER BY ID"));
    st.bind(1, zyid);
    while (st.step())
        rows << st.integer(0);
    for (qint64 id : rows)
        db.execute(QStringLiteral("UPDATE ZYFYB SET GUID=? WHERE ID=?"), {velCommon::NewGuidStr(), id});
}

void tableA(sqlite::Connection& db, qint64 zyid)
{
    for (const auto& [xh, mc] : {std::pair{1, "发包人分包专业工程"}, std::pair{2, "发包人供应材料"}})
        db.execute(QStringLiteral("INSERT INTO ZYFYMXB (GUID,ZYID,XH,FYLB,MC,DJ,BJBZ) VALUES (?,?,?,34,?,0,2)"),
                   {ClientHelpers::NewGuidStr2(), zyid, xh, QString::fromUtf8(mc)});
}

void tableB(sqlite::Connection& db, qint64 zyid)
{
    for (const auto& [xh, fylb] : {std::pair{1, "331"}, std::pair{2, "332"}, std::pair{3, "333"}})
        db.execute(QStringLiteral("INSERT INTO ZYFYMXB (GUID,ZYID,XH,FYLB,BJBZ) VALUES (?,?,?,?,2)"),
                   {ClientHelpers::NewGuidStr2(), zyid, xh, QString::fromLatin1(fylb)});
}

// Table C, or C' (no BZ3, an empty unit in row 3).
void tableC(sqlite::Connection& db, qint64 zyid, bool prime)
{
    struct Row { int fylb; int xh; const char* xmmc; const char* bz3; };
    static const Row rows[] = {
        {31, 1, "暂列金额", "1"},  {32, 2, "暂估价", "2"},         {321, 3, "材料(工程设备)暂估价", "2.1"},
        {322, 4, "专业工程暂估价", "2.2"}, {33, 5, "计日工", "3"}, {34, 6, "总承包服务费", "4"},
        {35, 7, "索赔与现场签证", "5"},
    };
    for (const Row& r : rows) {
        const QString jldw = prime && r.xh == 3 ? QString(QLatin1String("")) : QStringLiteral("项");
        const QVariant bz3 = prime ? QVariant() : QVariant(QString::fromLatin1(r.bz3));
        db.execute(QStringLiteral("INSERT INTO QTXMQD (GUID,ZYID,FYLB,XH,XMMC,JLDW,SL,ZHDJ,HJ,BZ3,BJ,BJBZ)"
                                  " VALUES (?,?,?,?,?,?,1,0,0,?,1,2)"),
                   {ClientHelpers::NewGuidStr2(), zyid, r.fylb, r.xh, QString::fromUtf8(r.xmmc), jldw, bz3});
    }
}

// The texts are written as UTF-8 except bz, which is read as Latin-1 and so must stay plain ASCII.
struct MeasureRow { int xh; const char* fybm; const char* mc; double dj; const char* bz; int bjbz; };

void measures(sqlite::Connection& db, qint64 zyid, const QString& dw, const std::initializer_list<MeasureRow>& rows)
{
    for (const MeasureRow& r : rows)
        db.execute(QStringLiteral("INSERT INTO ZYFYMXB (GUID,ZYID,XH,FYLB,FYBM,MC,DW,SL,DJ,JE,BZ,BJBZ)"
                                  " VALUES (?,?,?,21,?,?,?,'',?,'',?,?)"),
                   {ClientHelpers::NewGuidStr2(), zyid, r.xh, QString::fromUtf8(r.fybm), QString::fromUtf8(r.mc), dw,
                    r.dj, QString::fromLatin1(r.bz), r.bjbz});
}

// A table name cannot be a bound parameter, so it is put into the statement text; pass only fixed
// names of tables that have a ZYID column.
void deleteRows(sqlite::Connection& db, qint64 zyid, std::initializer_list<const char*> tables)
{
    for (const char* t : tables)
        db.execute(QStringLiteral("DELETE FROM %1 WHERE ZYID=?").arg(QLatin1String(t)), {zyid});
}

} // namespace

// A DEMC containing "2008" decides first, whatever the template code; only then does the code
// matter. A code other than TSDTMB01 and TSDTMB02 takes the middle branch. Within a branch the
// deletes come before the inserts, because ZYFYMXB is filled by several steps and a later delete
// would remove what the earlier ones wrote.
void writeUnitDefaults(sqlite::Connection& db, const QString& templateCode, qint64 zyid)
{
    const QString demc = db.scalar(QStringLiteral("SELECT DEMC FROM ZYXX WHERE ZYID=?"), {zyid}).toString();
    if (demc.contains(QLatin1String("2008"))) {
        deleteRows(db, zyid, {"ZYFYB"});
        copyFeeSet(db, -1, zyid);
        deleteRows(db, zyid, {"ZYFYMXB"});
        // The measure lines come from set -2 of the same source table as the fees; their rate JFXS
        // is stored as DJ.
        db.execute(QStringLiteral("INSERT INTO ZYFYMXB (XH,FYLB,FYBM,BZ,BJBZ,MC,DJ,DW,SL,JE,ZYID)"
                                  " SELECT XH,FYLB,FYBM,BZ,BJBZ,FYMC,JFXS,NULL,0,0,? FROM DWGCXXHZ WHERE LX=-2 ORDER BY XH"),
                   {zyid});
        tableA(db, zyid);
        tableB(db, zyid);
        tableC(db, zyid, false);
        measures(db, zyid, QString(QLatin1String("")),
                 {{1, "011707001001", "安全文明施工费", 1, "QDAWF", 2},
                  {2, "1.1", "安全生产费", 0.1018, "AQSCF", 2},
                  {3, "1.2", "文明施工措施费", 0.051, "WMSGCSF", 2},
                  {4, "1.3", "扬尘污染防治增加费", 0.0183, "YCWRFZZJF", 2},
                  {5, "011707002001", "夜间施工费", 0, "YJSGF", 1},
                  {6, "011707004001", "二次搬运费", 0, "ECBY", 1},
                  {7, "011707005001", "冬雨季施工增加费", 0, "DYSGF", 1},
                  {8, "011707006001", "地上、地下设施、建筑物的临时保护设施", 0, "LSBHSS", 1},
                  {9, "011707007001", "已完工程及设备保护费", 0, "SBBHF", 1}});
    } else if (templateCode != QLatin1String("TSDTMB01") && templateCode != QLatin1String("TSDTMB02")) {
        deleteRows(db, zyid, {"ZYFYB"});
        copyFeeSet(db, -3, zyid);
        deleteRows(db, zyid, {"ZYFYMXB"});
        tableA(db, zyid);
        tableB(db, zyid);
        tableC(db, zyid, true);
        measures(db, zyid, QStringLiteral("项"),
                 {{1, "011707001001", "安全文明施工费", 1, "QDAWF", 2},
                  {2, "", "其他措施费(费率类)", 1, "QTCSF", 2},
                  {3, "011707002001", "夜间施工增加费", 0.25, "YJSGF", 2},
                  {4, "011707004001", "二次搬运费", 0.5, "ECBY", 2},
                  {5, "011707005001", "冬雨季施工增加费", 0.25, "DYSGF", 2},
                  {6, "", "其他(费率类)", 1, "QT_21", 1}});
    } else {
        // TSDTMB01 gets fee set -102 alone; TSDTMB02 gets set -103 and tables A, B and C as well.
        const bool second = templateCode == QLatin1String("TSDTMB02");
        deleteRows(db, zyid, {"CJHZB", "FBFXQD", "QTXMQD", "QTXX", "ZYFYB", "ZYFYMXB"});
        copyFeeSet(db, second ? -103 : -102, zyid);
        if (second) {
            deleteRows(db, zyid, {"ZYFYMXB"});
            tableA(db, zyid);
            tableB(db, zyid);
            tableC(db, zyid, false);
        }
    }
}

// Returns an empty string on success and a message otherwise, so callers test for emptiness. Both
// IDs are checked before the database is touched: "12" and "x" give the first message ending in
// "_x". Zero is accepted. AXMID is only checked and never written. An exception leaves the block
// before commit and becomes the last message without its cause.
QString InsertDWGCXXHZMRX(sqlite::Connection& db, const QString& templateCode, const QString& AXMID,
                          const QString& AZYID)
{
    bool ok = false;
    const qint64 xmid = AXMID.toLongLong(&ok);
    if (!ok)
        return QStringLiteral("插入单位工程信息汇总数据出错！_") + AXMID;
    const qint64 zyid = AZYID.toLongLong(&ok);
    if (!ok)
        return QStringLiteral("插入单位工程信息汇总数据出错！_") + AZYID;
    if (xmid < 0 || zyid < 0)
        return QStringLiteral("单项工程ID或者单位工程ID值错误！_") + AXMID + QLatin1Char('_') + AZYID;
    try {
        sqlite::Transaction tx(db);
        writeUnitDefaults(db, templateCode, zyid);
        tx.commit();
    } catch (const std::exception&) {
        return QStringLiteral("插入单项工程费汇总数据出错！");
    }
    return {};
}

// Returns the new unit's ID. Unlike InsertDWGCXXHZMRX it catches nothing, so a database error
// reaches the caller as an exception. With deNull the name, code and DEMC are empty, and the
// template code then picks the defaults.
qint64 NewUnitProject(sqlite::Connection& db, const QString& templateCode, qint64 xmid, int xh, TZyxx_DEType kind)
{
    const TUnitKind k = unitKind(kind);
    sqlite::Transaction tx(db);
    // Numbering runs across all projects, not per xmid. In an empty table Max is NULL, which
    // converts to 0, so the first unit gets 1. The read shares the transaction with the insert
    // that uses it.
    const qint64 id = db.scalar(QStringLiteral("SELECT Max(ZYID) AS ZYID FROM ZYXX")).toLongLong() + 1;
    db.execute(QStringLiteral("INSERT INTO ZYXX (GUID,XH,XMID,ZYID,ZYMC,ZYDM,ZBSL,DEMC)"
                              " VALUES (:GUID,:XH,:XMID,:ZYID,:ZYMC,:ZYDM,:ZBSL,:DEMC)"),
               QVariantList{velCommon::NewGuidStr(), xh, xmid, id, k.ZYMC, k.ZYDM, QStringLiteral("1"), k.DEMC});
    writeUnitDefaults(db, templateCode, id);
    tx.commit();
    return id;
}

} // namespace cost
