/*
 * Turns the output of the sqlite3 program into cells, single values and dumps that tests can
 * compare, and sets up imports that must leave a project untouched. ImportScene builds the project
 * and the work folder, RefusedImport adds a mapping row and then takes a dump, and
 * expectLeftAsItWas dumps again after the import and compares. That order matters: the mapping row
 * has to be part of the first dump. Failures of sqlite3 while reading are recorded through EXPECT,
 * so the helpers still return.
 */
#include "tests/dbfixture/ImportSupport.h"

#include "common/forms/UnitMLDY.h"
#include "tests/dbfixture/ProjectFixture.h"

#include <QDir>
#include <QRegularExpression>

#include <stdexcept>

#include <gtest/gtest.h>

namespace importtest {

using suite::test::runTool;

// Walks the text once, with quoted telling whether a comma or line end is data. The line a,"b""c",
// gives three cells: a, then b"c, then an empty one.
QList<QStringList> parseCsv(const QByteArray& bytes)
{
    const QString csv = QString::fromUtf8(bytes);
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    // any records that the current line held something, even if its cells are empty. It tells a
    // line holding just "" (one empty cell) from a blank line (no row).
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < csv.size(); ++i) {
        const QChar c = csv.at(i);
        if (quoted) {
            // The doubled quote has to be tested before the single one, or the first of the pair
            // would end the cell.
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
            // A line of one comma therefore counts as filled and gives two empty cells.
            any = true;
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < csv.size() && csv.at(i + 1) == u'\n')
                ++i;
            if (any || !cell.isEmpty()) {
                row << cell;
                rows << row;
            }
            row.clear();
            cell.clear();
            any = false;
        } else {
            cell += c;
            any = true;
        }
    }
    // Takes the last line when the text ends without a line end.
    if (any || !cell.isEmpty()) {
        row << cell;
        rows << row;
    }
    return rows;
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
    // A pattern that matches nothing gives a dump without tables, and two such dumps would compare
    // as equal.
    EXPECT_TRUE(r.out.contains("CREATE TABLE ZT_FBFXQD")) << "no working tables dumped";
    return QString::fromUtf8(r.out);
}

QString projectDump(const QString& db)
{
    // The escape makes "_" literal, so the filter drops names beginning with Y_ and not every name
    // beginning with Y.
    const auto names = runTool(QStringLiteral("sqlite3"),
                               {db, QStringLiteral("select name from sqlite_master where type='table' and name not "
                                                   "like 'Y\\_%' escape '\\' order by name")});
    EXPECT_EQ(names.exitCode, 0) << names.err.toStdString();
    QStringList tables = QString::fromUtf8(names.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(tables.contains(QStringLiteral("MLDY"))) << "no mapping table";
    // Each name a pattern of its own (its "_" matches any one character,
    // never turning a name into a staging table's: none starts with Y).
    const auto r = runTool(QStringLiteral("sqlite3"), {db, QStringLiteral(".dump ") + tables.join(QLatin1Char(' '))});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out);
}

QString projectTablesDump(const QString& db)
{
    const auto names = runTool(QStringLiteral("sqlite3"),
                               {db, QStringLiteral("select name from sqlite_master where type='table' and name not "
                                                   "like 'Y\\_%' escape '\\' and name not like 'X\\_%' escape "
                                                   "'\\' and name<>'MLDY' order by name")});
    EXPECT_EQ(names.exitCode, 0) << names.err.toStdString();
    QString out;
    // One run per table fixes the order of the output by name, so two databases whose tables were
    // created in different orders can still give equal text.
    for (const QString& t : QString::fromUtf8(names.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // A name of its own per run: its "_" matches any one character.
        const auto r = runTool(QStringLiteral("sqlite3"), {db, QStringLiteral(".dump '") + t + u'\''});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        out += QString::fromUtf8(r.out);
    }
    return out;
}

QStringList lines(const QList<QStringList>& rows)
{
    QStringList out;
    for (const QStringList& r : rows)
        out << r.join(QLatin1Char('|'));
    return out;
}

// The folder must exist before the kept copy can be written into it.
ImportScene::ImportScene(const suite::test::ScratchDir& dir, const char* previous)
    : db(dir.file(QStringLiteral("p.sdb"))), work(dir.file(QStringLiteral("work")))
{
    dbfixture::ProjectFixture::create(db);
    QDir().mkpath(work);
    suite::test::writeFile(work + u'/' + QLatin1String(previous), kPreviousBytes);
}

// Keeps a reference to the scene and the bare pointer to the name, so both must outlive this
// object.
RefusedImport::RefusedImport(const ImportScene& scene, const char* previous)
    : m_scene(scene), m_previous(previous)
{
    runTool(QStringLiteral("sqlite3"), {scene.db, QStringLiteral("insert into MLDY(LB,ID,PID,NID,NName,DYID,DYBZ) values"
                                                                 "(1,1,null,'BD1','旧标段',7,'BD7')")});
    m_before = projectDump(scene.db);
}

// The result captures both arguments by value and can be called after this function has returned.
// Without cancel it does nothing, so no dialog is made.
std::function<void()> RefusedImport::mapping(std::function<sqlite::ProjectDataModule&()> dataModule, bool cancel)
{
    return [dataModule, cancel] {
        if (!cancel)
            return;
        Tfrm_MLDY dialog(dataModule, TMldyEdition::workbench());
        dialog.showTree();
        dialog.btn_cancelClick();
    };
}

// For nullptr the result is an empty std::function, which throws if called, so the receiver has to
// test it first.
std::function<void(const char*)> RefusedImport::faultAt(const char* point)
{
    if (!point)
        return {};
    // Only the pointer is captured, so the text must live as long as the function, as a literal
    // does. The names are compared by content; other points pass without effect.
    return [point](const char* at) {
        if (qstrcmp(at, point) == 0)
            throw std::runtime_error("injected");
    };
}

void RefusedImport::expectLeftAsItWas() const
{
    EXPECT_FALSE(progress.shown);
    EXPECT_EQ(projectDump(m_scene.db), m_before);
    // The whole file list is compared, so a half-written or temporary file left in the folder
    // fails as well.
    EXPECT_EQ(QDir(m_scene.work).entryList(QDir::Files), QStringList{QLatin1String(m_previous)});
    EXPECT_EQ(suite::test::readFile(m_scene.work + u'/' + QLatin1String(m_previous)),
              QByteArray(ImportScene::kPreviousBytes));
}

// Asks SQLite for each plan without running the statement. At least one SEARCH is required, so a
// plan made up of allowed scans alone still fails.
void expectIndexedLookups(const QString& db, const QStringList& statements, const QStringList& allowedScans)
{
    static const QRegularExpression scan(QStringLiteral("SCAN (\\S+)"));
    for (const QString& sql : statements) {
        SCOPED_TRACE(sql.toStdString());
        const QString plan = sqliteValue(db, QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
        EXPECT_TRUE(plan.contains(QStringLiteral("SEARCH"))) << plan.toStdString();
        // A plan can hold several scans, one per table of a join. The allowed list must use the
        // name as the plan prints it.
        for (auto it = scan.globalMatch(plan); it.hasNext();) {
            const QString table = it.next().captured(1);
            EXPECT_TRUE(allowedScans.contains(table)) << "scans " << table.toStdString() << "\n" << plan.toStdString();
        }
    }
}

} // namespace importtest
