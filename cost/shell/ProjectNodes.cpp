/*
 * Reads the project tree from the ZT_ tables, and adds or deletes single and unit projects in the
 * tables without that prefix. readProjectTree fills a local tree and hands it over only after the
 * queries have succeeded, so a caller gets a whole tree or none. DeleteNodes puts one transaction
 * around DelZyxxAndGlxx and DelXmxx, which open none themselves. Ids arrive as text; one that
 * isInteger does not accept deletes nothing.
 */
#include "cost/shell/ProjectNodes.h"

#include "common/sqlite/Connection.h"
#include "common/sqlite/ProjectSchema.h"
#include "common/sqlite/Transaction.h"
#include "common/velCommon.h"

#include <exception>

#include <QVariantList>

namespace cost {

namespace {

bool isInteger(const QString& text, qint64* value)
{
    bool ok = false;
    *value = text.trimmed().toLongLong(&ok);
    return ok;
}

// The keys are collected into a list first, so no SELECT is still stepping when the caller deletes
// rows.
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

TreeRead readProjectTree(sqlite::Connection& db, ProjectTree* tree, QString* detail)
{
    ProjectTree read;
    try {
        sqlite::Statement bd = db.prepare(QStringLiteral("SELECT * FROM ZT_BDXX"));
        int rows = 0;
        while (bd.step()) {
            ++rows;
            // Each row overwrites the one before, which does no harm because a count other than 1
            // discards the result below.
            read.section = CostRow::fromStatement(QStringLiteral("ZT_BDXX"), bd);
        }
        if (rows != 1) {
            if (detail)
                *detail = QStringLiteral("ZT_BDXX holds %1 rows").arg(rows);
            return TreeRead::NotOneSection;
        }
        sqlite::Statement xm = db.prepare(QStringLiteral("SELECT * FROM ZT_XMXX ORDER BY XH"));
        sqlite::Statement zy = db.prepare(QStringLiteral("SELECT ZYID, ZYMC FROM ZT_ZYXX WHERE XMID=? ORDER BY ")
                                          + sqlite::codeOrder(QStringLiteral("XH")));
        while (xm.step()) {
            ProjectTree::Single single{CostRow::fromStatement(QStringLiteral("ZT_XMXX"), xm), {}};
            single.row.value(QStringLiteral("XMMC"));   // a missing column is a damaged table
            // One prepared statement serves the units of every single project; SQLite takes a new
            // XMID only after the reset.
            zy.reset();
            zy.bind(1, single.row.value(QStringLiteral("XMID")));
            while (zy.step())
                single.units.append({zy.text(0), zy.text(1)});
            read.singles.push_back(std::move(single));
        }
    } catch (const std::exception& e) {
        if (detail)
            *detail = QString::fromUtf8(e.what());
        return TreeRead::Unreadable;
    }
    // A null tree is allowed, for callers that only ask whether the tree reads.
    if (tree)
        *tree = std::move(read);
    return TreeRead::Read;
}

QString treeRefusalText(TreeRead read)
{
    switch (read) {
    case TreeRead::Read: return {};
    case TreeRead::NotOneSection: return QStringLiteral("标段信息有误，只能有一个标段信息！");
    case TreeRead::Unreadable: break;
    }
    return QStringLiteral("重置树目录异常！");
}

int NewSingleProject(sqlite::Connection& db, int xh)
{
    // The maximum of an empty table is null and becomes 0, so the first id is 1; with ids 3 and 7
    // the next is 8.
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
    // Rows go from the leaves up. MXB rows are found only through HLB and HLB rows only through
    // FBFXQD, so deleting FBFXQD first would leave the others without a way to reach them.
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
    // Units and single project share the transaction, so a failure at the third unit also brings
    // back the first two.
    sqlite::Transaction tx(db);
    for (const QString& zyid : zyids)
        DelZyxxAndGlxx(db, zyid);
    if (!xmid.isEmpty())
        DelXmxx(db, xmid);
    tx.commit();
}

} // namespace cost
