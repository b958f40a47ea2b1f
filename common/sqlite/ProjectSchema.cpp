#include "common/sqlite/ProjectSchema.h"

#include "common/sqlite/Connection.h"
#include "common/sqlite/SqliteError.h"
#include "common/sqlite/Transaction.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace sqlite {

namespace {

const char* const kFamilies[] = {"ZT_", "Y_", "K_", "M_"};
const char* const kCodeTables[] = {"ZYXX", "ZYFYB", "ZYFYMXB", "FBFXQD", "CJHZB"};

// Lookup indexes the template gained (or widened) after its first databases
// were made: name, table(columns).
const char* const kLookupIndexes[][2] = {
    // The interface-file merges look bill items up by unit, kind and code on
    // both sides; a database made before had the working one by unit and kind.
    {"ZT_FBFXQD_ZYID", "ZT_FBFXQD(ZYID, SJLB, XMBM)"},
    // The fee summary rows are found by code, by kind and by trimmed name
    // once per staged row: a file of many thousand rows must not scan the
    // unit's rows for each.
    {"ZT_ZYFYB_ZYID", "ZT_ZYFYB(ZYID, FYLB, trim(FYMC))"},
    {"ZT_ZYFYB_NAME", "ZT_ZYFYB(ZYID, trim(FYMC))"},
    {"ZT_ZYFYB_BZ", "ZT_ZYFYB(ZYID, BZ)"},
    {"ZT_CJHZB_ZYID", "ZT_CJHZB(ZYID, CJBH)"},
    {"M_FBFXQD_ZYID", "M_FBFXQD(ZYID, SJLB, XMBM)"},
    {"M_ZYFYMXB_ZYID", "M_ZYFYMXB(ZYID, FYLB)"},
    {"M_CJHZB_ZYID", "M_CJHZB(ZYID, CJBH)"},
    {"M_ZYXX_XMID", "M_ZYXX(XMID)"},
    {"M_ZYFYB_ZYID", "M_ZYFYB(ZYID, BZ)"},
    {"M_HLB_ZMID", "M_HLB(ZMID)"},
    {"M_QTXMQD_ZYID", "M_QTXMQD(ZYID)"},
    {"Y_XMXX_GUID", "Y_XMXX(GUID)"},
    {"Y_ZYXX_XMID", "Y_ZYXX(XMID)"},
    {"Y_ZYFYB_ZYID", "Y_ZYFYB(ZYID)"},
    {"Y_ZYFYMXB_ZYID", "Y_ZYFYMXB(ZYID, FYLB)"},
    {"Y_FBFXQD_ZYID", "Y_FBFXQD(ZYID, SJLB, XMBM)"},
    {"Y_FBFXQD_FGUID", "Y_FBFXQD(FGUID)"},
    {"Y_HLB_ZMID", "Y_HLB(ZMID)"},
    {"Y_HLB_FGUID", "Y_HLB(FGUID)"},
    {"Y_MXB_HLID", "Y_MXB(HLID)"},
    {"Y_CJHZB_ZYID", "Y_CJHZB(ZYID, CJBH)"},
    {"Y_QTXMQD_ZYID", "Y_QTXMQD(ZYID)"},
    {"Y_QTXX_ZYID", "Y_QTXX(ZYID)"}
};

// Declared type of XH, or a null string when the table does not exist.
QString declaredXhType(Connection& db, const QString& table)
{
    Statement st = db.prepare(QStringLiteral("PRAGMA main.table_info(\"%1\")").arg(table));
    QString type;
    bool exists = false;
    while (st.step()) {
        exists = true;
        if (st.text(1).compare(QLatin1String("XH"), Qt::CaseInsensitive) == 0)
            type = st.text(2);
    }
    return exists ? (type.isNull() ? QStringLiteral("") : type) : QString();
}

// Rebuilds the table with XH declared TEXT. The rows go through a temporary
// copy (no RENAME: the views and triggers over the table name it and must
// keep doing so); its indexes and triggers are made again.
bool rebuildWithTextCode(Connection& db, const QString& table)
{
    QString create;
    QStringList dependents;
    {
        Statement st = db.prepare(QStringLiteral(
            "SELECT type, sql FROM main.sqlite_master WHERE tbl_name = ? AND sql IS NOT NULL ORDER BY type = 'table' DESC"));
        st.bind(1, table);
        while (st.step()) {
            if (st.text(0) == QLatin1String("table"))
                create = st.text(1);
            else
                dependents << st.text(1);
        }
    }
    static const QRegularExpression xh(QStringLiteral("(^|[\\s,(])(\"?XH\"?\\s+)[A-Za-z]+"),
                                       QRegularExpression::CaseInsensitiveOption);
    QString textCreate = create;
    const QRegularExpressionMatch m = xh.match(create);
    if (!m.hasMatch())
        return false;
    textCreate.replace(m.capturedStart(0), m.capturedLength(0), m.captured(1) + m.captured(2) + QStringLiteral("TEXT"));
    db.execute(QStringLiteral("CREATE TEMP TABLE suite_code_rows AS SELECT * FROM main.\"%1\"").arg(table));
    db.execute(QStringLiteral("DROP TABLE main.\"%1\"").arg(table));
    db.execute(textCreate);
    // TEXT affinity stores each number as its text: 1 gives "1", 1.1 "1.1".
    db.execute(QStringLiteral("INSERT INTO main.\"%1\" SELECT * FROM temp.suite_code_rows").arg(table));
    db.execute(QStringLiteral("DROP TABLE temp.suite_code_rows"));
    for (const QString& sql : dependents)
        db.execute(sql);
    return true;
}

} // namespace

QStringList projectCodeTables()
{
    QStringList out;
    for (const char* family : kFamilies)
        for (const char* table : kCodeTables)
            out << QLatin1String(family) + QLatin1String(table);
    return out;
}

bool upgradeProjectDatabase(Connection& db)
{
    if (db.scalar(QStringLiteral("PRAGMA main.user_version")).toInt() >= kProjectSchemaVersion)
        return false;
    if (declaredXhType(db, QStringLiteral("ZT_ZYXX")).isNull())
        return false;   // not a project database
    bool rebuilt = false;
    Transaction tx(db, Transaction::Mode::Immediate);
    for (const QString& table : projectCodeTables()) {
        const QString type = declaredXhType(db, table);
        if (type.isNull() || type.compare(QLatin1String("TEXT"), Qt::CaseInsensitive) == 0)
            continue;
        rebuilt = rebuildWithTextCode(db, table) || rebuilt;
    }
    db.execute(QStringLiteral("PRAGMA main.user_version = %1").arg(kProjectSchemaVersion));
    tx.commit();
    return rebuilt;
}

namespace {

QString terms(const QString& list)
{
    QString out;
    for (const QChar c : list)
        if (!c.isSpace())
            out += c.toUpper();
    return out;
}

// The terms of an index as its statement lists them, blanks left out and in
// upper case ("ZYID,TRIM(FYMC)"), so expressions compare too; empty when
// there is no such index.
QString indexColumns(Connection& db, const QString& name)
{
    const QString sql =
        db.scalar(QStringLiteral("SELECT sql FROM main.sqlite_master WHERE type = 'index' AND name = ?"), {name})
            .toString();
    const qsizetype open = sql.indexOf(QLatin1Char('('));
    const qsizetype close = sql.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close <= open)
        return {};
    return terms(sql.mid(open + 1, close - open - 1));
}

} // namespace

bool ensureLookupIndexes(Connection& db)
{
    QStringList missing;
    {
        Statement table = db.prepare(QStringLiteral("SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = ?"));
        for (const auto& index : kLookupIndexes) {
            const QString name = QString::fromLatin1(index[0]);
            const QString on = QString::fromLatin1(index[1]);
            const qsizetype open = on.indexOf(QLatin1Char('('));
            const QString wanted = on.mid(open + 1, on.size() - open - 2);
            const QString present = indexColumns(db, name);
            table.reset();
            table.bind(1, on.left(open));
            const bool tableThere = table.step();
            table.reset();
            if (!tableThere || present == terms(wanted))
                continue;
            // One of the same name on fewer columns is made again.
            if (!present.isEmpty())
                missing << QStringLiteral("DROP INDEX main.%1").arg(name);
            missing << QStringLiteral("CREATE INDEX IF NOT EXISTS main.%1 ON %2").arg(name, on);
        }
    }
    if (missing.isEmpty())
        return false;
    Transaction tx(db, Transaction::Mode::Immediate);
    for (const QString& sql : missing)
        db.execute(sql);
    tx.commit();
    return true;
}

const QStringList& projectTableSuffixes()
{
    static const QStringList suffixes = {
        QStringLiteral("BDXX"),  QStringLiteral("BDXX_BCB"), QStringLiteral("XMXX"),   QStringLiteral("ZYXX"),
        QStringLiteral("ZYFYB"), QStringLiteral("ZYFYMXB"),  QStringLiteral("FBFXQD"), QStringLiteral("HLB"),
        QStringLiteral("MXB"),   QStringLiteral("CJHZB"),    QStringLiteral("QTXMQD"), QStringLiteral("QTXX"),
        QStringLiteral("XMTZB"),
    };
    return suffixes;
}

namespace {

// "table name" and "view name" of a database's own objects, in lower case
// (SQLite's names are).
QStringList schemaObjects(Connection& db)
{
    QStringList out;
    Statement st = db.prepare(QStringLiteral(
        "SELECT lower(type || ' ' || name) FROM main.sqlite_master "
        "WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"));
    while (st.step())
        out << st.text(0);
    return out;
}

} // namespace

QString projectDatabaseDamage(const QString& databaseFile, const QString& templateFile)
{
    const QFileInfo info(databaseFile);
    if (!info.isFile())
        return QStringLiteral("no database file: ") + databaseFile;
    if (info.size() == 0)
        return QStringLiteral("empty database file: ") + databaseFile;
    QStringList wanted;
    try {
        Connection model(templateFile, Connection::OpenMode::ReadOnly);
        wanted = schemaObjects(model);
    } catch (const SqliteError&) {
        wanted.clear();
    }
    if (wanted.isEmpty())
        for (const QString& suffix : projectTableSuffixes())
            wanted << QStringLiteral("table zt_") + suffix.toLower();
    try {
        Connection db(databaseFile, Connection::OpenMode::ReadOnly);
        QStringList problems;
        Statement check = db.prepare(QStringLiteral("PRAGMA main.integrity_check(20)"));
        while (check.step())
            problems << check.text(0);
        if (problems != QStringList{QStringLiteral("ok")})
            return QStringLiteral("integrity check: ") + problems.join(QStringLiteral("; "));
        const QStringList present = schemaObjects(db);
        QStringList missing;
        for (const QString& object : wanted)
            if (!present.contains(object))
                missing << object;
        if (!missing.isEmpty())
            return QStringLiteral("missing ") + missing.join(QStringLiteral(", "));
    } catch (const SqliteError& e) {
        return e.message();
    }
    return {};
}

QString codeOrder(const QString& column)
{
    return QStringLiteral("CAST(%1 AS INTEGER), %1").arg(column);
}

} // namespace sqlite
