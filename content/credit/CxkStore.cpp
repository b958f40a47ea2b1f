/*
 * Opens the local credit-library database, brings its six tables to the current layout, and builds
 * the SQL the forms run against it. OpenLocalDb has to succeed first, since the execute and count
 * helpers do nothing on a closed connection. The statement builders return text only: callers bind
 * the values in the order the placeholders stand, which differs from one statement to the next. A
 * category picks its table and name field through the two lookups near the middle, and a record's
 * scope is the combination of MLID, LB, BID and UGUID.
 */
#include "content/credit/CxkStore.h"

#include "boq/pricedbill/TDM.h"
#include "content/credit/CxkService.h"
#include "common/sqlite/Transaction.h"
#include "platform/Prompter.h"

#include <QMap>

namespace credit {

namespace {

// Waiting longer for a lock held by another program only stalls the form.
constexpr int kStoreBusyMs = 2000;

// The comparison is exact, so "cxk" is another store. The three functions that touch the database
// all ask here first.
bool isStore(const QString& name)
{
    return name == QLatin1String(kCxkStoreName);
}

// The table name is compared as a bound value, so the test is case-sensitive, unlike SQLite's own
// lookup of table names.
bool tableExists(sqlite::Connection& db, const QString& table)
{
    return db.scalar(QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = ?"), {table})
               .toInt()
           > 0;
}

} // namespace

const QStringList& cxkTableNames()
{
    static const QStringList names{QStringLiteral("CXK_JBXX"), QStringLiteral("CXK_ZZXX"), QStringLiteral("CXK_QYYJ"),
                                   QStringLiteral("CXK_QYHJ"), QStringLiteral("CXK_QYQT"), QStringLiteral("CXK_FJ")};
    return names;
}

// An unknown table gives an empty string. The text matters beyond creation: SQLite keeps it in
// sqlite_master, where OpenLocalDb searches the CXK_ZZXX statement for UGUID to recognise the
// current layout.
QString cxkCreateStatement(const QString& table)
{
    static const QMap<QString, QString> statements{
        {QStringLiteral("CXK_JBXX"),
         QStringLiteral("CREATE TABLE CXK_JBXX(ID integer PRIMARY KEY AUTOINCREMENT NOT NULL, LB string(32), BID "
                        "string(64), MLID string(64), GURL string(500), UGUID string(64), NR text)")},
        {QStringLiteral("CXK_ZZXX"),
         QStringLiteral("CREATE TABLE CXK_ZZXX(ID integer PRIMARY KEY AUTOINCREMENT NOT NULL, LB string(32), BID "
                        "string(64), MLID string(64),  UGUID string(64), XZBZ BOOLEAN DEFAULT false, SXH integer,  "
                        "JID string(64), ZTBH string(100), ZZLB string(10), ZZLBMC string(500), ZZLX string(10), "
                        "ZZLXMC string(500),  ZZMC string(500), ZSBH string(100), FZRQ string(30), SXRQ string(30), "
                        "BFDW string(200), FJ string(64),  CJSJ string(30), MSXX string(500), FJURL string(1000), "
                        "FJMC string(200))")},
        {QStringLiteral("CXK_QYYJ"),
         QStringLiteral("CREATE TABLE CXK_QYYJ(ID integer PRIMARY KEY AUTOINCREMENT NOT NULL, LB string(32), BID "
                        "string(64), MLID string(64),  UGUID string(64), XZBZ BOOLEAN DEFAULT false, SXH integer,  "
                        "JID string(64), ZTBH string(100), ZBXMMC string(500), ZBJE string(100), BZ string(100), "
                        "BZDW string(100),  CGRMC string(200), CGRZTDM string(100), HTQSRQ string(30), FJ "
                        "string(64), CJSJ string(30),  MSXX string(500), FJURL string(1000), FJMC string(200))")},
        {QStringLiteral("CXK_QYHJ"),
         QStringLiteral("CREATE TABLE CXK_QYHJ(ID integer PRIMARY KEY AUTOINCREMENT NOT NULL, LB string(32), BID "
                        "string(64), MLID string(64),   UGUID string(64), XZBZ BOOLEAN DEFAULT false, SXH integer,   "
                        "JID string(64), ZTBH string(100), XMMC string(500), BJBM string(200), HJRQ string(30), FJ "
                        "string(64), CJSJ string(30),   MSXX string(500), FJURL string(1000), FJMC string(200))")},
        {QStringLiteral("CXK_QYQT"),
         QStringLiteral("CREATE TABLE CXK_QYQT(ID integer PRIMARY KEY AUTOINCREMENT NOT NULL, LB string(32), BID "
                        "string(64), MLID string(64),  UGUID string(64), XZBZ BOOLEAN DEFAULT false, SXH integer,  "
                        "JID string(64), ZTBH string(100), XMMC string(500), FJ string(64), CJSJ string(30),  MSXX "
                        "string(500), FJURL string(1000), FJMC string(200))")},
        {QStringLiteral("CXK_FJ"),
         QStringLiteral("CREATE TABLE CXK_FJ(ID integer PRIMARY KEY AUTOINCREMENT NOT NULL, LB string(32), BID "
                        "string(64), MLID string(64),  UGUID string(64), XZBZ BOOLEAN DEFAULT false, SXH integer,  "
                        "JID string(64), FJID string(64), FJMC string(500), XZDZ string(2000), SFXZ integer, FJ "
                        "string(64), XZTP blob)")},
    };
    return statements.value(table);
}

int OpenLocalDb(boq::TDM& dm, const QString& ADbName, const QString& AFileName)
{
    if (!isStore(ADbName))
        return -1;
    try {
        // The data module has one connection for this store, so whatever it held is let go before
        // it opens the given file.
        dm.disconnectGGDB();
        dm.conGGDB.open(AFileName, sqlite::Connection::OpenMode::ReadWriteCreate);
        dm.conGGDB.setBusyTimeout(kStoreBusyMs);
        // Immediate mode takes the write lock at once, so no other program can change the schema
        // between the checks below and the statements that follow from them. Creating and dropping
        // tables is transactional in SQLite, so a failure halfway leaves the old tables in place.
        sqlite::Transaction work(dm.conGGDB, sqlite::Transaction::Mode::Immediate);
        for (const QString& table : cxkTableNames())
            if (!tableExists(dm.conGGDB, table))
                dm.conGGDB.execute(cxkCreateStatement(table));
        // A store from before the scope key: its rows cannot be told apart
        // by service, so the tables start again.
        const bool current = dm.conGGDB
                                 .scalar(QStringLiteral("select count(*) from sqlite_master where type = 'table' "
                                                        "and name = 'CXK_ZZXX' and sql like '%UGUID%'"))
                                 .toInt()
                             > 0;
        // Tables created a few lines above already contain UGUID, so this branch is taken only for
        // a CXK_ZZXX that existed before. All six tables go together, because attachments refer to
        // records by JID and would otherwise outlive them.
        if (!current) {
            for (const QString& table : cxkTableNames())
                dm.conGGDB.execute(QStringLiteral("DROP TABLE ") + table);
            for (const QString& table : cxkTableNames())
                dm.conGGDB.execute(cxkCreateStatement(table));
        }
        work.commit();
        dm.qry_ggdb1.clearSQL();
        return 0;
    } catch (const std::exception& e) {
        // The transaction object was destroyed when the exception left the try block, so the
        // connection is closed with no transaction object still using it.
        dm.disconnectGGDB();
        platform::Prompter::instance().message(
            QStringLiteral("诚信库数据打开失败：") + QString::fromUtf8(e.what()), QStringLiteral("提示"),
            platform::Prompter::Icon::Warning);
        return 1;
    }
}

int ExecLocalDbSql(boq::TDM& dm, const QString& ADbName, const QString& ASql, const QVariantList& values)
{
    if (!isStore(ADbName) || ASql.trimmed().isEmpty() || !dm.conGGDB.isOpen())
        return -1;
    return dm.conGGDB.execute(ASql, values);
}

int CountLocalDbRows(boq::TDM& dm, const QString& ADbName, const QString& ASql, const QVariantList& values)
{
    // A caller cannot tell these cases from a statement that found no rows.
    if (!isStore(ADbName) || ASql.trimmed().isEmpty() || !dm.conGGDB.isOpen())
        return 0;
    dm.qry_ggdb1.setSQL(ASql);
    dm.qry_ggdb1.open(values);
    // This counts result rows and does not read a count out of them: a "select count(*)" statement
    // would give 1 here. The call also replaces the statement of qry_ggdb1, so it must not be made
    // while rows of that query are still being read.
    const int rows = dm.qry_ggdb1.recordCount();
    dm.qry_ggdb1.close();
    return rows;
}

// "0" and "1" share one table, so a statement on a category's rows needs LB as well as the table
// name.
QString cxkKindTable(const QString& lb)
{
    if (lb == QLatin1String("0") || lb == QLatin1String("1"))
        return QStringLiteral("CXK_ZZXX");
    if (lb == QLatin1String("2"))
        return QStringLiteral("CXK_QYYJ");
    if (lb == QLatin1String("3"))
        return QStringLiteral("CXK_QYHJ");
    if (lb == QLatin1String("9"))
        return QStringLiteral("CXK_QYQT");
    return {};
}

// The field has to be a column of the table cxkKindTable gives for the same category; the form
// searches by it and uses it for picture captions.
QString cxkNameField(const QString& lb)
{
    if (lb == QLatin1String("0") || lb == QLatin1String("1"))
        return QStringLiteral("ZZMC");
    if (lb == QLatin1String("2"))
        return QStringLiteral("ZBXMMC");
    if (lb == QLatin1String("3") || lb == QLatin1String("9"))
        return QStringLiteral("XMMC");
    return {};
}

namespace cxksql {

namespace {
// Binding order is MLID, LB, BID, UGUID. The two clearing statements below expect LB, BID, MLID,
// UGUID instead, so one value list cannot serve both.
const QString kScope = QStringLiteral(" where MLID = ? and LB = ? and BID = ? and UGUID = ?");
}

QString scopeCheck(const QString& kind)
{
    return QStringLiteral("select JID from ") + kind + QStringLiteral(" where LB = ? and MLID = ? and BID = ? and UGUID = ?");
}

QString recordInsert(const QString& lb)
{
    const QStringList fields = QStringList{QStringLiteral("LB"), QStringLiteral("BID"), QStringLiteral("MLID"),
                                           QStringLiteral("SXH"), QStringLiteral("JID")}
                               + cxkRecordFields(lb) + QStringList{QStringLiteral("UGUID")};
    // One mark per column keeps the two lists the same length whatever the category: with ten
    // record fields there are 5 + 10 + 1 = 16 columns and 16 marks.
    QStringList marks;
    marks.fill(QStringLiteral("?"), fields.size());
    return QStringLiteral("insert into ") + cxkKindTable(lb) + QLatin1Char('(') + fields.join(QLatin1Char(','))
           + QStringLiteral(") values(") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString attachmentsOfCategory()
{
    return QStringLiteral("select JID, FJID from CXK_FJ where LB = ?");
}

// Ten columns but nine bound values, because SFXZ is the literal 0: a new attachment has no
// picture yet. XZTP stays null until storePicture fills it.
QString attachmentInsert()
{
    return QStringLiteral("insert into CXK_FJ(LB,BID,MLID,SXH,JID,FJID,FJMC,XZDZ,SFXZ,FJ) values(?,?,?,?,?,?,?,?,0,?)");
}

QString headerInsert()
{
    return QStringLiteral("insert into CXK_JBXX(LB,BID,MLID,GURL,UGUID) values(?,?,?,?,?)");
}

// The text ends in its sort key, so a caller can append a further one; the form adds ", ID" to
// settle equal SXH values.
QString scopeList(const QString& kind)
{
    return QStringLiteral("select * from ") + kind + kScope + QStringLiteral(" order by SXH");
}

QString selectedList(const QString& kind, bool oneJid)
{
    return QStringLiteral("select JID from ") + kind + kScope + QStringLiteral(" and XZBZ = 1")
           + (oneJid ? QStringLiteral(" and JID = ?") : QString()) + QStringLiteral(" order by SXH");
}

// The join yields one row per attachment, so a ticked record with three attachments adds 3 and one
// without attachments adds nothing.
QString selectedAttachmentCount(const QString& kind)
{
    return QStringLiteral("select count(*) as GS from CXK_FJ f join ") + kind
           + QStringLiteral(" k on f.JID = k.JID and f.LB = k.LB where k.MLID = ? and k.LB = ? and k.BID = ? "
                            "and k.UGUID = ? and k.XZBZ = 1");
}

QString recordAttachments()
{
    return QStringLiteral("select * from CXK_FJ where LB = ? and JID = ? order by SXH");
}

// Each switch that is true adds one placeholder, MLID before JID, and the caller must bind exactly
// the matching values.
QString previewAttachments(bool byMlid, bool byJid)
{
    return QStringLiteral("select FJMC, XZTP from CXK_FJ where LB = ?")
           + (byMlid ? QStringLiteral(" and MLID = ?") : QString()) + (byJid ? QStringLiteral(" and JID = ?") : QString())
           + QStringLiteral(" order by JID, SXH");
}

// The numbered parameter ?1 is used twice but bound once, so four values are enough. This has to
// run before scopeClearRecords, because the inner select finds the attachments through records
// which that statement deletes.
QString scopeClearAttachments(const QString& kind)
{
    return QStringLiteral("delete from CXK_FJ where LB = ?1 and JID in (select JID from ") + kind
           + QStringLiteral(" where LB = ?1 and BID = ?2 and MLID = ?3 and UGUID = ?4)");
}

QString scopeClearRecords(const QString& kind)
{
    return QStringLiteral("delete from ") + kind + QStringLiteral(" where LB = ? and BID = ? and MLID = ? and UGUID = ?");
}

QString postTick(const QString& kind)
{
    return QStringLiteral("update ") + kind + QStringLiteral(" set XZBZ = ? where ID = ?");
}

QString postOrder(const QString& kind)
{
    return QStringLiteral("update ") + kind + QStringLiteral(" set SXH = ? where ID = ?");
}

// Picture and flag change in one update, so SFXZ does not become 1 without the bytes being written
// with it.
QString storePicture()
{
    return QStringLiteral("update CXK_FJ set XZTP = ?, SFXZ = 1 where ID = ?");
}

} // namespace cxksql

} // namespace credit
