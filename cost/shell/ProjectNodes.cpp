#include "cost/shell/ProjectNodes.h"

#include "common/sqlite/Connection.h"
#include "common/sqlite/Transaction.h"
#include "common/velCommon.h"

#include <QVariantList>

namespace cost {

namespace {

bool isInteger(const QString& text, qint64* value)
{
    bool ok = false;
    *value = text.trimmed().toLongLong(&ok);
    return ok;
}

QList<qint64> ids(sqlite::Connection& db, const QString& sql, qint64 key)
{
    QList<qint64> out;
    sqlite::Statement st = db.prepare(sql);
    st.bind(1, key);
    while (st.step())
        out << st.integer(0);
    return out;
}

} // namespace

int NewSingleProject(sqlite::Connection& db, int xh)
{
    const int id = db.scalar(QStringLiteral("SELECT Max(XMID) AS XMID FROM XMXX")).toInt() + 1;
    db.execute(QStringLiteral("INSERT INTO XMXX (GUID,XH,XMID,XMMC,ZBSL) VALUES (:GUID,:XH,:XMID,:XMMC,:ZBSL)"),
               QVariantList{velCommon::NewGuidStr(), xh, id, QStringLiteral("单项工程"), 1});
    return id;
}

void DelZyxxAndGlxx(sqlite::Connection& db, const QString& AZyid)
{
    qint64 zyid = 0;
    if (!isInteger(AZyid, &zyid))
        return;
    for (const char* table : {"ZYXX", "ZYFYB", "ZYFYMXB"})
        db.execute(QStringLiteral("DELETE FROM %1 WHERE ZYID=?").arg(QLatin1String(table)), {zyid});
    for (qint64 zmid : ids(db, QStringLiteral("SELECT ZMID FROM FBFXQD WHERE ZYID=?"), zyid)) {
        for (qint64 hlid : ids(db, QStringLiteral("SELECT HLID FROM HLB WHERE ZMID=?"), zmid))
            db.execute(QStringLiteral("DELETE FROM MXB WHERE HLID=?"), {hlid});
        db.execute(QStringLiteral("DELETE FROM HLB WHERE ZMID=?"), {zmid});
    }
    for (const char* table : {"FBFXQD", "CJHZB", "QTXMQD", "QTXX"})
        db.execute(QStringLiteral("DELETE FROM %1 WHERE ZYID=?").arg(QLatin1String(table)), {zyid});
}

void DelXmxx(sqlite::Connection& db, const QString& AXmid)
{
    qint64 xmid = 0;
    if (isInteger(AXmid, &xmid))
        db.execute(QStringLiteral("DELETE FROM XMXX WHERE XMID=?"), {xmid});
}

void DeleteNodes(sqlite::Connection& db, const QString& xmid, const QStringList& zyids)
{
    sqlite::Transaction tx(db);
    for (const QString& zyid : zyids)
        DelZyxxAndGlxx(db, zyid);
    if (!xmid.isEmpty())
        DelXmxx(db, xmid);
    tx.commit();
}

} // namespace cost
