/*
 * Builds a fresh bid bill database on the connection passed in: the template is copied to the
 * target, and the tender's rows are pulled in by plain SQL. The statement list comes from crossing
 * the table array with the family prefixes. The tender file itself is only read, because a private
 * copy of it is what gets attached as zbDB. Failures from either the file steps or the SQL end in
 * one handler that undoes what was made.
 */
#include "boq/pricedbill/BidBillDatabase.h"

#include "common/ClientHelpers.h"
#include "common/sqlite/Connection.h"
#include "common/sqlite/Transaction.h"
#include "platform/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <utility>

namespace boq {

namespace {

// With a parent set, a row is copied when its key value also occurs in the parent table of the
// same family; the key column has the same name on both sides.
struct BillTable {
    const char* name;
    const char* parent;   // null: no parent filter
    const char* key;
};

constexpr std::array<BillTable, 12> kTables{{
    {"BDXX", nullptr, nullptr},
    {"XMXX", nullptr, nullptr},
    {"ZYXX", "XMXX", "XMID"},
    {"ZYFYB", nullptr, nullptr},
    {"ZYFYMXB", "ZYXX", "ZYID"},
    {"FBFXQD", "ZYXX", "ZYID"},
    {"HLB", "FBFXQD", "ZMID"},
    {"MXB", "HLB", "HLID"},
    {"CJHZB", "ZYXX", "ZYID"},
    {"QTXMQD", "ZYXX", "ZYID"},
    {"QTXX", nullptr, nullptr},
    {"XMTZB", nullptr, nullptr},
}};

// The empty prefix stands for the plain names, so HLB is handled as M_HLB, K_HLB and HLB.
constexpr std::array<const char*, 3> kFamilies{"M_", "K_", ""};

} // namespace

QStringList BidBillCopyStatements()
{
    QStringList out;
    for (const char* family : kFamilies)
        for (const BillTable& t : kTables)
            out << QStringLiteral("DELETE FROM ") + QLatin1String(family) + QLatin1String(t.name);
    for (const char* family : kFamilies) {
        const QString prefix = QLatin1String(family);
        for (const BillTable& t : kTables) {
            const QString name = prefix + QLatin1String(t.name);
            QString sql;
            if (t.parent) {
                const QString key = QLatin1String(t.key);
                // For M_ and MXB this gives INSERT INTO M_MXB SELECT A.* FROM zbDB.M_MXB A,
                // zbDB.M_HLB B WHERE A.HLID=B.HLID. Values land by position, so template and
                // tender must agree in the number and order of columns.
                sql = QStringLiteral("INSERT INTO %1 SELECT A.* FROM zbDB.%1 A, zbDB.%2 B WHERE A.%3=B.%3")
                          .arg(name, prefix + QLatin1String(t.parent), key);
            } else {
                sql = QStringLiteral("INSERT INTO %1 SELECT * FROM zbDB.%1").arg(name);
                if (qstrcmp(t.name, "BDXX") == 0)
                    sql += QStringLiteral(" WHERE (BDMC is not null and BDMC<>\"\")");
            }
            out << sql;
        }
    }
    return out;
}

bool MakeBidBillDatabase(sqlite::Connection& connection, const QString& tenderDb, const QString& templateDb,
                         const QString& target, const QString& tempDir, QString* error)
{
    const QString copy = QDir(tempDir).filePath(ClientHelpers::NewGuidStr2() + QLatin1Char('.')
                                                + QFileInfo(tenderDb).suffix().toLower());
    bool targetMade = false;
    // The connection is closed before the files go, since an open database file cannot be deleted
    // on Windows. The target is removed only once this run has replaced it.
    const auto fail = [&](const QString& why) {
        if (connection.isOpen())
            connection.close();
        QFile::remove(copy);
        if (targetMade)
            QFile::remove(target);
        if (error)
            *error = why;
        return false;
    };
    QString why;
    if (!QFileInfo(tenderDb).isFile())
        return fail(QStringLiteral("no tender bill database: ") + tenderDb);
    if (!QDir().mkpath(tempDir) || !platform::replaceFileWithCopy(tenderDb, copy, &why))
        return fail(why);
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !platform::replaceFileWithCopy(templateDb, target, &why))
        return fail(why);
    targetMade = true;
    try {
        if (connection.isOpen())
            connection.close();
        connection.open(target);
        connection.attach(copy, QStringLiteral("zbDB"));
        {
            // The block ends the transaction before the detach, which SQLite refuses while one is
            // open.
            sqlite::Transaction work(connection);
            for (const QString& sql : BidBillCopyStatements())
                connection.execute(sql);
            work.commit();
        }
        connection.detach(QStringLiteral("zbDB"));
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    // On success the connection stays open on the target.
    QFile::remove(copy);
    return true;
}

} // namespace boq
