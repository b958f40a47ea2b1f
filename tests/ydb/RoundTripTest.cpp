// A priced project (every fee and estimate kind, a unit directly under the
// section named like another, codes with leading zeros, long item features)
// exported to .YDB and imported back into a copy: mdb-export of each table
// is the project table as sqlite3 prints it (bill numbers at five decimals,
// the nameless day-work rows left out); the staged Y_ tables are the project
// tables (EXCEPT both ways); and after the merge sqlite3 .dump of every
// project table is what it was.

#include "YdbTestSupport.h"

#include "common/sqlite/Connection.h"
#include "common/sqlite/InterfaceMerge.h"
#include "cost/interchange/YdbImport.h"
#include "platform/Prompter.h"
#include "platform/access/AccessFile.h"
#include "tests/access/AccessTestSupport.h"
#include "tests/dbfixture/ProjectFixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace ydbtest;
using platform::access::AccessColumnKind;
using platform::access::AccessValue;
using platform::access::ReadColumn;
using platform::access::ReadKind;
using suite::test::ScratchDir;

namespace {

// One table of the list file with its columns in the file's order. That order is the shared index
// of both sides: columnList selects the cells in it, and the test reads column c of the project
// row and of the mdb-export row by the same c.
struct Layout {
    QString table;
    QList<ReadColumn> columns;
};

// resources/db/mbydb-tables.txt.
QList<Layout> layouts()
{
    QList<Layout> out;
    const QString text = QString::fromUtf8(suite::test::readFile(
        QDir(suite::test::fixturesDir()).absoluteFilePath(QStringLiteral("../../resources/db/mbydb-tables.txt"))));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // A line without a colon, such as a blank one, describes no table and is passed over like
        // the # lines.
        if (line.startsWith(QLatin1Char('#')) || !line.contains(QLatin1Char(':')))
            continue;
        // Split at the first colon: the table name stands before it, and whatever follows, further
        // colons included, goes to readColumns.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        out.push_back({line.left(colon).trimmed(), platform::access::readColumns(line.mid(colon + 1))});
    }
    return out;
}

// The column the project rows are sorted by before they are held against the file. That comparison
// goes row by row, so both sides must give the rows in one order. An empty result leaves out the
// order by, and the rows come in the order sqlite3 reads them.
QString pageKey(const QString& table)
{
    if (table == QLatin1String("FBFXQD"))
        return QStringLiteral("ZMID");
    if (table == QLatin1String("HLB"))
        return QStringLiteral("HLID");
    if (table == QLatin1String("MXB") || table == QLatin1String("CJHZB"))
        return QStringLiteral("ID");
    return {};
}

// Maps the kind used in the column list to the Access kind that sameField compares by. Text has no
// case of its own and comes out through the default, as would a kind added later without a case
// here.
AccessColumnKind columnKind(ReadKind k)
{
    switch (k) {
    case ReadKind::Integer:
        return AccessColumnKind::LongInteger;
    case ReadKind::Number:
        return AccessColumnKind::Double;
    case ReadKind::DateTime:
        return AccessColumnKind::DateTime;
    case ReadKind::Boolean:
        return AccessColumnKind::Boolean;
    case ReadKind::Memo:
        return AccessColumnKind::Memo;
    case ReadKind::Bytes:
        return AccessColumnKind::OLE;
    default:
        return AccessColumnKind::Text;
    }
}

// What the export writes for a cell sqlite3 printed.
AccessValue expected(const QString& cell, ReadKind kind, bool fiveDecimals)
{
    // An empty cell does not tell NULL from an empty text, so the column's kind decides: text and
    // memo columns are expected to hold an empty text, the others a null.
    if (cell.isEmpty())
        return kind == ReadKind::Text || kind == ReadKind::Memo ? AccessValue(QString()) : AccessValue();
    switch (kind) {
    case ReadKind::Integer:
        // Read through a double because a whole number held as a real is printed as 3.0, which
        // toLongLong would turn into 0. A fraction is cut off: 2.7 becomes 2.
        return AccessValue(qint64(cell.toDouble()));
    case ReadKind::Number:
        // Rounded by way of its printed form: 1.234567 is expected as the double that reads
        // 1.23457.
        return AccessValue(fiveDecimals ? QString::number(cell.toDouble(), 'f', 5).toDouble() : cell.toDouble());
    case ReadKind::Boolean:
        return AccessValue(cell.toLongLong() != 0);
    case ReadKind::Bytes:
        // The cell is hex text here because columnList selected the column through hex().
        return AccessValue(QByteArray::fromHex(cell.toLatin1()));
    case ReadKind::DateTime: {
        // A format has to match the whole cell, so the order of the three does not matter. A cell
        // that fits none of them is expected as a null.
        for (const char* f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd", "yyyyMMddHHmmss"}) {
            const QDateTime d = QDateTime::fromString(cell, QLatin1String(f));
            if (d.isValid())
                return AccessValue(d);
        }
        return AccessValue();
    }
    default:
        return AccessValue(cell);
    }
}

// OLE values as hex, as mdb-export -b hex prints them.
QString columnList(const Layout& l, const QString& alias = {})
{
    QStringList out;
    for (const ReadColumn& c : l.columns)
        out << (c.kind == ReadKind::Bytes ? QStringLiteral("hex(%1%2)").arg(alias, c.name) : alias + c.name);
    return out.join(QLatin1Char(','));
}

// The columns as both sides compare them: integers as integers, the bill's
// numbers at five decimals, Booleans as 0/1, dates as datetime().
QString normalised(const Layout& l, const QString& alias)
{
    QStringList out;
    for (const ReadColumn& c : l.columns) {
        const QString col = alias + c.name;
        switch (c.kind) {
        case ReadKind::Integer:
            out << QStringLiteral("cast(%1 as integer)").arg(col);
            break;
        case ReadKind::Number:
            out << (l.table == QLatin1String("FBFXQD") ? QStringLiteral("round(%1,5)").arg(col) : col);
            break;
        case ReadKind::Boolean:
            // NULL counts as false, and 1 and -1 are both true.
            out << QStringLiteral("(ifnull(%1,0)<>0)").arg(col);
            break;
        case ReadKind::DateTime:
            // Gives both sides one spelling, so a bare date equals the same date at 00:00:00.
            out << QStringLiteral("datetime(%1)").arg(col);
            break;
        case ReadKind::Text:
            // An Access Text column holds at most 255 characters, so the project side is cut to
            // the same length before the two are compared.
            out << QStringLiteral("substr(%1,1,255)").arg(col);
            break;
        case ReadKind::Memo:
            // The staging turns a NULL item feature into the empty text.
            out << (c.name == QLatin1String("XMTZ") ? QStringLiteral("ifnull(%1,'')").arg(col) : col);
            break;
        default:
            out << col;
        }
    }
    return out.join(QLatin1Char(','));
}

// The where clause, with its leading blank, for the rows the export leaves out. A ZYFYMXB row with
// FYLB 331 and an MC of NULL or blanks goes; the same row with a name stays, and so does a
// nameless one with FYLB 321. The row comparison, the EXCEPT queries and the counts all need this
// filter, or the project side would hold rows the file does not have.
QString dayWorkFilter(const QString& table)
{
    return table == QLatin1String("ZYFYMXB")
               ? QStringLiteral(" where not (FYLB in (331,332,333) and trim(ifnull(MC,''))='')")
               : QString();
}

} // namespace

// The steps build on each other: the exported file is what gets imported, and the copy made
// between the two stands for the project as it was.
TEST(YdbRoundTrip, TheExportedFileIsTheProjectAndImportsBackAsItWas)
{
    SUITE_REQUIRE_TOOL("mdb-export");
    SUITE_REQUIRE_TOOL("sqlite3");
    ScratchDir dir;
    const ImportScene scene(dir);
    dbfixture::ProjectFixture::createPriced(scene.db);
    const QString file = dir.file(QStringLiteral("out.YDB"));
    EXPECT_EQ(exportProject(scene.db, dir.file(QStringLiteral("out.txt"))),
              QStringList{QStringLiteral("成功导出YDB接口文件！")});
    ASSERT_TRUE(QFile::exists(file)) << "the extension is replaced by .YDB";
    EXPECT_EQ(QDir(scene.work).entryList(QDir::Files), QStringList{QLatin1String(ImportScene::kPrevious)})
        << "no work copy left";

    const QList<Layout> all = layouts();
    for (const Layout& l : all) {
        SCOPED_TRACE(qPrintable(l.table));
        const QString key = pageKey(l.table);
        const auto project = sqliteRows(scene.db, QStringLiteral("select %1 from %2%3%4;")
                                                      .arg(columnList(l), l.table, dayWorkFilter(l.table),
                                                           key.isEmpty() ? QString() : QStringLiteral(" order by ") + key));
        const auto printed = accesstest::mdbExport(file, l.table);
        // Ends the test on a mismatch, since the loops below index printed by the project's row
        // numbers.
        ASSERT_EQ(printed.size(), std::size_t(project.size()));
        ASSERT_FALSE(project.isEmpty()) << "the fixture fills every table";
        for (qsizetype r = 0; r < project.size(); ++r)
            for (qsizetype c = 0; c < l.columns.size(); ++c) {
                const ReadColumn& col = l.columns[c];
                const AccessValue want = expected(project[r][c], col.kind, l.table == QLatin1String("FBFXQD"));
                EXPECT_TRUE(accesstest::sameField(printed[std::size_t(r)][c], want, columnKind(col.kind), 255))
                    << "row " << r << " " << qPrintable(col.name) << ": project " << qPrintable(project[r][c])
                    << ", file " << qPrintable(printed[std::size_t(r)][c]);
            }
    }

    // Imported back into the same project.
    const QString before = dir.file(QStringLiteral("before.sdb"));
    // Has to be made before the import, which writes to scene.db; the later comparisons read the
    // old state from this copy.
    ASSERT_TRUE(QFile::copy(scene.db, before));
    platform::ScriptedPrompter prompts;
    sqlite::merge::MergeProgress progress;
    cost::interchange::YdbOutcome outcome;
    {
        // The inner block ends the connection before the sqlite3 tool opens the same database. The
        // prompter stands outside because its messages are read afterwards.
        sqlite::Connection db(scene.db);
        cost::interchange::YdbImport run(db, prompts, progress);
        outcome = run.runFile(file, scene.work, QLatin1String(ImportScene::kPrevious));
    }
    ASSERT_TRUE(outcome.imported) << qPrintable(prompts.messages().join(QLatin1Char('\n')));
    EXPECT_EQ(QDir(scene.work).entryList(QDir::Files), QStringList{outcome.keptName})
        << "the new kept copy replaces the previous one";
    EXPECT_TRUE(outcome.keptName.endsWith(QLatin1String(".YDB")));
    // 32 characters of name and the four of ".YDB".
    EXPECT_EQ(outcome.keptName.size(), 32 + 4);

    for (const Layout& l : all) {
        SCOPED_TRACE(qPrintable(l.table));
        // No alias is needed: the staging tables lie in the main database, and the project's own
        // tables are named through b, the attached copy.
        const QString staged = QStringLiteral("select %1 from Y_%2").arg(normalised(l, QString()), l.table);
        const QString own = QStringLiteral("select %1 from b.%2%3").arg(normalised(l, QString()), l.table, dayWorkFilter(l.table));
        const QString attach = QStringLiteral("attach '%1' as b; ").arg(before);
        EXPECT_EQ(lines(sqliteRows(scene.db, attach + staged + QStringLiteral(" except ") + own + QLatin1Char(';'))), QStringList());
        EXPECT_EQ(lines(sqliteRows(scene.db, attach + own + QStringLiteral(" except ") + staged + QLatin1Char(';'))), QStringList());
        // EXCEPT works on sets and drops duplicates: staged rows A, A, B against A, B give nothing
        // either way. The counts, 3 against 2, would tell them apart.
        EXPECT_EQ(sqliteValue(scene.db, QStringLiteral("select count(*) from Y_") + l.table),
                  sqliteValue(before, QStringLiteral("select count(*) from ") + l.table + dayWorkFilter(l.table)));
    }

    // Every project table as it was: the merge gives back what the file
    // carries, and each row that came back keeps what it does not carry.
    EXPECT_EQ(importtest::projectTablesDump(scene.db), importtest::projectTablesDump(before));
    // The amounts the mend is about, read on their own.
    EXPECT_EQ(sqliteValue(scene.db, QStringLiteral("select group_concat(FYLB||':'||SL||'*'||DJ||'='||JE, ' ') from "
                                                   "(select * from ZT_ZYFYMXB where ZYID=1 and FYLB in (321,322) "
                                                   "order by FYLB)")),
              QStringLiteral("321:2.0*4200.0=8400.0 322:1.0*5000.0=5000.0"));
    // Two rows with the same ZYMC that differ in ZYID and XMID: a merge that matched by name alone
    // would mix them up.
    EXPECT_EQ(sqliteValue(scene.db, QStringLiteral("select group_concat(ZYID||':'||XMID||':'||ZYMC) from ZT_ZYXX "
                                                   "where ZYID in (1,3)")),
              QStringLiteral("1:1:建筑与装饰工程,3:0:建筑与装饰工程"));
    // Two of the three lengths are far above 255, so a memo handled as a Text column would show
    // here as a shorter number.
    EXPECT_EQ(sqliteValue(scene.db, QStringLiteral("select group_concat(length(XMTZ)) from (select XMTZ from ZT_FBFXQD "
                                                   "where XH='002' order by ZYID)")),
              QStringLiteral("80,5000,16000"));
}
