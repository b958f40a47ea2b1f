// Driver of bench/bench_ydb: fills a copy of the interface-file template with
// a generated bill (items, their content and detail lines) as the export
// does: copy, empty the three tables, insert every row, commit.
//
//   ydb-fill-run <template.YDB> <output.YDB> [items]
//   ydb-fill-run --sql [items]     prints the same rows as an sqlite3 script
//                                  (tables made, rows inserted in one transaction)

#include "platform/FileReplace.h"
#include "platform/access/AccessFileWriter.h"
#include "tests/access/BillRows.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

using platform::access::AccessFileWriter;
using platform::access::AccessValue;

namespace {

// row(i) must give the values of row i in the order of columns. types is matched to columns by
// position, so it needs a letter for each of them; printSql alone reads it.
struct Table {
    const char* name;
    QStringList columns;
    QList<AccessValue> (*row)(int);
    const char* types;   // one letter a column: I integer, N real, T text, B Boolean
};

const Table kTables[] = {
    {"FBFXQD", billrows::itemColumns(), billrows::item, "IITITTTTNTNNNNNNNNNNNNNNNNNNNTTTN"},
    {"HLB", billrows::contentColumns(), billrows::content, "IIITTTTNNNITBTB"},
    {"MXB", billrows::detailColumns(), billrows::detail, "IIITTTTNNNI"},
};

QString literal(const AccessValue& v)
{
    switch (v.kind()) {
    case AccessValue::Kind::Null:
        return QStringLiteral("NULL");
    case AccessValue::Kind::Integer:
        return QString::number(v.toInteger());
    case AccessValue::Kind::Boolean:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case AccessValue::Kind::Double:
        // Seventeen significant digits are enough to read back the same double; the default of six
        // would turn 1234567.89 into 1.23457e+06.
        return QString::number(v.toDouble(), 'g', 17);
    case AccessValue::Kind::Text: {
        QString s = v.toText();
        // A quote inside the text is doubled, or it would end the literal early: it's becomes
        // 'it''s'.
        s.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + s + QLatin1Char('\'');
    }
    default:
        // Kinds not named above go out as a blob of hex digits, so the bytes 0A FF become X'0aff'.
        return QStringLiteral("X'") + QString::fromLatin1(v.toBytes().toHex()) + QLatin1Char('\'');
    }
}

int printSql(int items)
{
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    for (const Table& t : kTables) {
        QStringList defs;
        for (qsizetype c = 0; c < t.columns.size(); ++c) {
            const char k = t.types[c];
            // Integers and Booleans both become INTEGER, which suits the 1 and 0 that literal
            // writes for a Boolean.
            defs << t.columns[c] + (k == 'T' ? QStringLiteral(" TEXT") : k == 'N' ? QStringLiteral(" REAL") : QStringLiteral(" INTEGER"));
        }
        out << "CREATE TABLE " << t.name << "(" << defs.join(QStringLiteral(", ")) << ");\n";
    }
    // Outside a transaction sqlite3 would commit each INSERT by itself, which is far slower for
    // many rows.
    out << "BEGIN;\n";
    for (const Table& t : kTables) {
        const QString head = QStringLiteral("INSERT INTO %1(%2) VALUES(").arg(QLatin1String(t.name), t.columns.join(QLatin1Char(',')));
        for (int i = 0; i < items; ++i) {
            QStringList values;
            for (const AccessValue& v : t.row(i))
                values << literal(v);
            out << head << values.join(QLatin1Char(',')) << ");\n";
        }
    }
    out << "COMMIT;\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // This form is looked for before the argument count is checked, since it is complete without a
    // second path. A count that is not a number reads as 0 and gives the tables with no rows.
    if (args.size() >= 2 && args[1] == QLatin1String("--sql"))
        return printSql(args.size() > 2 ? args[2].toInt() : 100000);
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: ydb-fill-run <template.YDB> <output.YDB> [items] | --sql [items]\n");
        return 2;
    }
    const int items = args.size() > 3 ? args[3].toInt() : 100000;
    QString error;
    // The template is only read: the writer opens the copy.
    if (!platform::replaceFileWithCopy(args[1], args[2], &error)) {
        std::fprintf(stderr, "ydb-fill-run: %s\n", qPrintable(error));
        return 1;
    }
    AccessFileWriter w;
    // ok carries the first failure through the rest: no later table is emptied or filled, the -1
    // never reaches insertRow, and commit is skipped.
    bool ok = w.open(args[2]);
    for (const Table& t : kTables) {
        ok = ok && w.emptyTable(QLatin1String(t.name));
        const int ins = ok ? w.prepareInsert(QLatin1String(t.name), t.columns) : -1;
        for (int i = 0; ok && i < items; ++i)
            ok = w.insertRow(ins, t.row(i));
    }
    if (!ok || !w.commit()) {
        std::fprintf(stderr, "ydb-fill-run: %s\n", qPrintable(w.errorString()));
        return 1;
    }
    return 0;
}
