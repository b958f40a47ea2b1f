/*
 * Builds the interface files the tests import and turns tables into rows of cells for comparison.
 * The fixture is copied to a source folder, edited there as bytes and packed by the zip tool;
 * query results and expected files both go through parseCsv, so they compare cell by cell. A
 * failed edit or tool run is reported as a test failure at once.
 */
#include "YdbxTestSupport.h"


#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ydbxtest {

using suite::test::runTool;

QStringList fixtureMembers()
{
    // One member lies in a subfolder, so paths inside the archive are covered too.
    return {QStringLiteral("Projects.xml"), QStringLiteral("u1.xml"), QStringLiteral("units/u2.xml"),
            QStringLiteral("u3.xml"),       QStringLiteral("u4.xml"), QStringLiteral("u5.xml")};
}

QString makeYdbx(const suite::test::ScratchDir& dir, const QString& name, const QList<Edit>& edits,
                 const QStringList& members)
{
    const QString src = dir.file(name + QStringLiteral(".src"));
    // Clears what an earlier call with the same name left.
    QDir(src).removeRecursively();
    for (const QString& m : fixtureMembers()) {
        QByteArray bytes = suite::test::readFile(suite::test::fixturePath(QStringLiteral("ydbx/") + m));
        for (const Edit& e : edits)
            if (e.file == m) {
                // Edits apply in list order, each to the first match in the result of those before
                // it.
                const qsizetype at = bytes.indexOf(e.from);
                if (at < 0) {
                    ADD_FAILURE() << "edit not found in " << m.toStdString() << ": " << e.from.toStdString();
                    return {};
                }
                bytes.replace(at, e.from.size(), e.to);
            }
        QDir().mkpath(QFileInfo(src + QLatin1Char('/') + m).path());
        suite::test::writeFile(src + QLatin1Char('/') + m, bytes);
    }
    const QString target = dir.file(name + QStringLiteral(".YDBX"));
    // zip would update an existing archive and keep its old members.
    QFile::remove(target);
    // Runs inside src, so members are stored under relative names such as units/u2.xml.
    const auto r = runTool(QStringLiteral("zip"), QStringList{QStringLiteral("-q"), target} + members, {}, 60000, src);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return target;
}

QList<QStringList> sqliteRows(const QString& db, const QString& sql)
{
    // With -header the first row holds the column names.
    const auto r = runTool(QStringLiteral("sqlite3"), {QStringLiteral("-csv"), QStringLiteral("-header"), db, sql});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return parseCsv(r.out);
}

QList<QStringList> expectedRows(const QString& name)
{
    return parseCsv(suite::test::readFile(
        suite::test::fixturePath(QStringLiteral("ydbx/expected/") + name + QStringLiteral(".csv"))));
}

} // namespace ydbxtest
