#include "YdbxTestSupport.h"

#include "tests/dbfixture/ProjectFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ydbxtest {

using suite::test::runTool;

QStringList fixtureMembers()
{
    return {QStringLiteral("Projects.xml"), QStringLiteral("u1.xml"), QStringLiteral("units/u2.xml"),
            QStringLiteral("u3.xml"),       QStringLiteral("u4.xml"), QStringLiteral("u5.xml")};
}

QString makeYdbx(const suite::test::ScratchDir& dir, const QString& name, const QList<Edit>& edits,
                 const QStringList& members)
{
    const QString src = dir.file(name + QStringLiteral(".src"));
    QDir(src).removeRecursively();
    for (const QString& m : fixtureMembers()) {
        QByteArray bytes = suite::test::readFile(suite::test::fixturePath(QStringLiteral("ydbx/") + m));
        for (const Edit& e : edits)
            if (e.file == m) {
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
    QFile::remove(target);
    const auto r = runTool(QStringLiteral("zip"), QStringList{QStringLiteral("-q"), target} + members, {}, 60000, src);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return target;
}

QList<QStringList> parseCsv(const QByteArray& bytes)
{
    const QString csv = QString::fromUtf8(bytes);
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < csv.size(); ++i) {
        const QChar c = csv.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < csv.size() && csv.at(i + 1) == u'"') {
                cell += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == u'"') {
            quoted = any = true;
        } else if (c == u',') {
            row << cell;
            cell.clear();
            any = true;
        } else if (c == u'\r') {
        } else if (c == u'\n') {
            if (any || !cell.isEmpty())
                rows << (row << cell);
            row.clear();
            cell.clear();
            any = false;
        } else {
            cell += c;
            any = true;
        }
    }
    if (any || !cell.isEmpty())
        rows << (row << cell);
    return rows;
}

QList<QStringList> sqliteRows(const QString& db, const QString& sql)
{
    const auto r = runTool(QStringLiteral("sqlite3"), {QStringLiteral("-csv"), QStringLiteral("-header"), db, sql});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return parseCsv(r.out);
}

QList<QStringList> expectedRows(const QString& name)
{
    return parseCsv(suite::test::readFile(
        suite::test::fixturePath(QStringLiteral("ydbx/expected/") + name + QStringLiteral(".csv"))));
}

QString sqliteValue(const QString& db, const QString& sql)
{
    const auto r = runTool(QStringLiteral("sqlite3"), {db, sql});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out).trimmed();
}

QString workingDump(const QString& db)
{
    const auto r = runTool(QStringLiteral("sqlite3"), {db, QStringLiteral(".dump ZT_%")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("CREATE TABLE ZT_FBFXQD")) << "no working tables dumped";
    return QString::fromUtf8(r.out);
}

ImportScene::ImportScene(const suite::test::ScratchDir& dir)
    : db(dir.file(QStringLiteral("p.sdb"))), work(dir.file(QStringLiteral("work")))
{
    dbfixture::ProjectFixture::create(db);
    QDir().mkpath(work);
    suite::test::writeFile(work + u'/' + QLatin1String(kPrevious), kPreviousBytes);
}

QStringList lines(const QList<QStringList>& rows)
{
    QStringList out;
    for (const QStringList& r : rows)
        out << r.join(QLatin1Char('|'));
    return out;
}

} // namespace ydbxtest
