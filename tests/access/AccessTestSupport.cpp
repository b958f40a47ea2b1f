/*
 * Checks Access files written by the project against an independent reader and against their raw
 * pages. compareTable takes the column definitions from the file, has mdb-export print the table,
 * and matches each printed field with the value written, using exportedText to predict the print
 * and sameField to compare. Where the printed form can't tell values apart, storedNotNull reads
 * the null masks directly. pagesOf and damaged let a test find a table's pages and alter them in
 * memory. Several helpers record a test failure but still return, so callers continue.
 */
#include "tests/access/AccessTestSupport.h"

#include "platform/access/Jet4Table.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <cmath>

namespace accesstest {

using namespace platform::access;

QString committedTemplate()
{
    return QDir(suite::test::fixturesDir()).absoluteFilePath(QStringLiteral("../../resources/db/mbydb.YDB"));
}

QString tableList()
{
    return QDir(suite::test::fixturesDir()).absoluteFilePath(QStringLiteral("../../resources/db/mbydb-tables.txt"));
}

// An earlier copy is removed first because QFile::copy refuses to overwrite. The path is returned
// even if copying failed, with the failure already recorded.
QString workingCopy(const QString& dir, const QString& name)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile::remove(path);
    if (!QFile::copy(committedTemplate(), path))
        ADD_FAILURE() << "cannot copy the template to " << qPrintable(path);
    // A copy takes over the permissions of its source, so a read-only template would otherwise
    // give a working file that can't be written.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

namespace {

// Reads a backslash and its next character as a pair, so a doubled backslash followed by n yields
// a backslash and the letter n, not a line break. An unknown escape yields its second character,
// and a lone backslash at the end is kept.
QString unescape(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != QLatin1Char('\\') || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const QChar c = s[++i];
        out += c == QLatin1Char('n') ? QChar(u'\n') : c == QLatin1Char('r') ? QChar(u'\r') : c == QLatin1Char('t') ? QChar(u'\t') : c;
    }
    return out;
}

// One line of mdb-export's CSV (embedded line breaks are escaped with -e).
QStringList splitCsv(const QString& line)
{
    QStringList fields;
    QString field;
    bool quoted = false, wasQuoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            // Must be tested before the closing quote: two quotes in a row inside a field stand
            // for one, and the second is skipped.
            if (c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = wasQuoted = true;
        } else if (c == QLatin1Char(',')) {
            fields << (wasQuoted ? unescape(field) : field);
            field.clear();
            wasQuoted = false;
        } else {
            field += c;
        }
    }
    // The last field has no comma after it, so it is added here; a line ending in a comma thus
    // gets its empty last field.
    fields << (wasQuoted ? unescape(field) : field);
    return fields;
}

} // namespace

// The options drop the header, escape line breaks, print bytes as hex and fix the date format. The
// escaping lets the output be split at line feeds, since a break inside a text can't then start a
// new row.
std::vector<QStringList> mdbExport(const QString& file, const QString& table)
{
    const suite::test::ToolResult r = suite::test::runTool(
        QStringLiteral("mdb-export"),
        {QStringLiteral("-H"), QStringLiteral("-e"), QStringLiteral("-b"), QStringLiteral("hex"), QStringLiteral("-T"),
         QStringLiteral("%Y-%m-%d %H:%M:%S"), file, table},
        {}, 600000);
    if (r.exitCode != 0)
        ADD_FAILURE() << "mdb-export " << qPrintable(table) << " failed: " << r.err.constData();
    // Output on the error stream fails the test even with exit code 0, so a warning about the
    // file's structure isn't missed.
    if (!r.err.isEmpty())
        ADD_FAILURE() << "mdb-export " << qPrintable(table) << " complained: " << r.err.left(400).constData();
    std::vector<QStringList> rows;
    const QString text = QString::fromUtf8(r.out);
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        rows.push_back(splitCsv(line));
    return rows;
}

// Returns -1 when the tool fails or prints something other than a number, which keeps an error
// distinct from an empty table's 0.
long long mdbCount(const QString& file, const QString& table)
{
    const suite::test::ToolResult r = suite::test::runTool(QStringLiteral("mdb-count"), {file, table});
    bool ok = false;
    const long long n = r.out.trimmed().toLongLong(&ok);
    return r.exitCode == 0 && ok ? n : -1;
}

QString exportedText(const AccessValue& v, AccessColumnKind kind, int textLength)
{
    using K = AccessValue::Kind;
    // A Boolean column prints 0 for NULL; other kinds print an empty field.
    if (v.isNull())
        return kind == AccessColumnKind::Boolean ? QStringLiteral("0") : QString();
    switch (v.kind()) {
    case K::Integer:
        return QString::number(v.toInteger());
    case K::Boolean:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case K::Double:
        // Seventeen significant digits are enough to identify any double exactly.
        return QString::number(v.toDouble(), 'g', 17);
    case K::Text:
        if (kind == AccessColumnKind::Text) {
            // Cut to the column, never inside a surrogate pair.
            QString t = v.toText().left(textLength);
            // With textLength 3, a text of "ab" plus one surrogate pair has 4 units; the cut
            // leaves half the pair, which is dropped to give "ab". A text that fits is left as it
            // is.
            if (v.toText().size() > textLength && !t.isEmpty() && t.back().isHighSurrogate())
                t.chop(1);
            return t;
        }
        return v.toText();
    case K::Bytes:
        return QString::fromLatin1(v.toBytes().toHex().toUpper());
    case K::DateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
        return QString();
    }
}

// Doubles are compared as numbers because two programs may print the same value with different
// digits. A NULL takes the text path and must be printed as an empty field.
bool sameField(const QString& printed, const AccessValue& v, AccessColumnKind kind, int textLength)
{
    if (kind == AccessColumnKind::Double && !v.isNull()) {
        bool ok = false;
        const double got = printed.toDouble(&ok);
        const double want = v.kind() == AccessValue::Kind::Double ? v.toDouble() : double(v.toInteger());
        // The tolerance is relative above 1 and absolute below it: 250 may differ by 2.5e-10,
        // 0.001 by 1e-12. An empty or unreadable field fails through ok.
        return ok && std::fabs(got - want) <= 1e-12 * std::max(1.0, std::fabs(want));
    }
    return printed == exportedText(v, kind, textLength);
}

// Rows are matched by position, so they must be given in the order in which mdb-export prints
// them. Row numbers in the messages start at 0.
QString compareTable(const QString& file, const QString& table, const std::vector<QList<AccessValue>>& rows)
{
    AccessFileWriter reader;
    if (!reader.open(file))
        return reader.errorString();
    const auto info = reader.table(table);
    if (!info)
        return QStringLiteral("no table ") + table;
    const std::vector<QStringList> printed = mdbExport(file, table);
    QStringList problems;
    if (printed.size() != rows.size())
        problems << QStringLiteral("%1 rows printed, %2 written").arg(printed.size()).arg(rows.size());
    // With unequal row counts the common part is still compared, to show where the difference
    // starts. Ten problems end the comparison and keep the report short.
    for (std::size_t r = 0; r < std::min(printed.size(), rows.size()) && problems.size() < 10; ++r) {
        if (printed[r].size() != info->columns.size()) {
            problems << QStringLiteral("row %1: %2 fields").arg(r).arg(printed[r].size());
            continue;
        }
        for (qsizetype c = 0; c < info->columns.size() && problems.size() < 10; ++c) {
            const AccessColumnInfo& col = info->columns[c];
            // A row shorter than the column list is filled up with default values.
            const AccessValue v = c < rows[r].size() ? rows[r][c] : AccessValue();
            if (!sameField(printed[r][c], v, col.kind, col.textLength))
                problems << QStringLiteral("%1 row %2 %3: printed \"%4\", wrote \"%5\"")
                                .arg(table)
                                .arg(r)
                                .arg(col.name, printed[r][c].left(80), exportedText(v, col.kind, col.textLength).left(80));
        }
    }
    return problems.join(QLatin1Char('\n'));
}

// The results follow the page order of the table's map, then the row order within each page. The
// column must exist in the table, as its pointer is used directly; an unknown table gives an empty
// result.
std::vector<bool> storedNotNull(const QString& file, const QString& table, const QString& column)
{
    const QByteArray bytes = suite::test::readFile(file);
    Jet4Image image(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    std::vector<bool> out;
    for (const catalog::Entry& e : catalog::read(image)) {
        // The type is checked too, so a catalog entry of another type with the same name is passed
        // over.
        if (e.name != table || e.type != catalog::kTypeTable)
            continue;
        const Jet4TableDef def = readTableDef(image, std::uint32_t(e.id));
        const Jet4Column* c = def.column(column);
        for (std::uint32_t p : usagemap::read(image, usagemap::row(image, def.ownedMap))) {
            const std::uint8_t* page = image.page(p);
            for (int i = 0; i < datapage::rowCount(page); ++i) {
                const datapage::Row r = datapage::row(page, p, i);
                out.push_back(!Jet4RowReader(def, page + r.start, r.end - r.start, table).isNull(*c));
            }
        }
    }
    return out;
}

// Takes the first catalog entry with this name, whatever its type. If there is none, the failure
// is recorded and an empty definition and page list are returned.
TablePages pagesOf(const Jet4Image& image, const QString& table)
{
    for (const catalog::Entry& e : catalog::read(image))
        if (e.name == table) {
            TablePages t{readTableDef(image, std::uint32_t(e.id)), {}};
            t.data = usagemap::read(image, usagemap::row(image, t.def.ownedMap));
            return t;
        }
    ADD_FAILURE() << "no table " << qPrintable(table);
    return {};
}

// The change is made to a copy held as pages, so the caller's bytes stay intact and can serve for
// further kinds of damage.
QByteArray damaged(const QByteArray& file, const std::function<void(Jet4Image&)>& damage)
{
    Jet4Image image(std::vector<std::uint8_t>(file.begin(), file.end()));
    damage(image);
    const std::vector<std::uint8_t> bytes = image.bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

} // namespace accesstest
