/*
 * Runs a check by emptying the table JYJG and refilling it in one transaction, either from the
 * check's script or from rows read beforehand. Reading ahead takes only a script that is a single
 * insert with a select: its comments are removed, it is split into column list and select, and the
 * select's rows are kept in memory with their SQLite kinds. Writing them later needs just those
 * rows and the column list. Both ways of running share one wrapper that turns exceptions into a
 * failed outcome, while reading ahead lets them through to its caller.
 */
#include "common/sqlite/CheckScript.h"

#include "common/sqlite/Connection.h"
#include "common/sqlite/Transaction.h"

#include <QRegularExpression>
#include <QStringList>

#include <functional>

namespace sqlite {

namespace {

// The script without its comments, its string literals kept whole; false
// when something is left open.
bool withoutComments(const QString& in, QString* out)
{
    out->clear();
    for (qsizetype i = 0; i < in.size();) {
        const QChar c = in[i];
        if (c == QLatin1Char('-') && i + 1 < in.size() && in[i + 1] == QLatin1Char('-')) {
            while (i < in.size() && in[i] != QLatin1Char('\n'))
                ++i;
            *out += QLatin1Char(' ');
        } else if (c == QLatin1Char('/') && i + 1 < in.size() && in[i + 1] == QLatin1Char('*')) {
            // The search starts behind the two opening characters, so their star cannot serve as
            // the closing one as well.
            const qsizetype end = in.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                return false;
            // A space stands in for the comment, so words that only the comment kept apart do not
            // run together.
            i = end + 2;
            *out += QLatin1Char(' ');
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            qsizetype end = i + 1;
            // For 'it''s' the quote at offset 3 is followed by another, so the scan skips both,
            // stops at offset 6 and copies all seven characters.
            for (;; ++end) {
                if (end >= in.size())
                    return false;
                if (in[end] == c) {
                    if (end + 1 < in.size() && in[end + 1] == c) {
                        ++end;   // a doubled quote stays in the literal
                        continue;
                    }
                    break;
                }
            }
            *out += in.mid(i, end + 1 - i);
            i = end + 1;
        } else {
            *out += c;
            ++i;
        }
    }
    return true;
}

// The column list and the select of "insert into JYJG(columns) select ...",
// the whole script one statement; false for any other form.
bool splitInsert(const QString& script, QString* columns, QString* select)
{
    QString text;
    if (!withoutComments(script, &text))
        return false;
    text = text.trimmed();
    // Each pass drops one semicolon and the blanks around it, so "select 1 ; ;" ends as "select
    // 1". The scan below would take one left at the end for a second statement.
    while (text.endsWith(QLatin1Char(';')))
        text = text.chopped(1).trimmed();
    static const QRegularExpression head(QStringLiteral("^insert\\s+into\\s+JYJG\\s*\\(([^()]*)\\)\\s*"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = head.match(text);
    if (!m.hasMatch())
        return false;
    *columns = m.captured(1).trimmed();
    *select = text.mid(m.capturedEnd());
    // A query that opens with "with" or "values" is refused too.
    if (!select->startsWith(QLatin1String("select"), Qt::CaseInsensitive))
        return false;
    // One statement: no ";" outside a literal.
    bool inLiteral = false;
    QChar quote;
    for (const QChar c : *select) {
        // Only the quote that opened a literal closes it: in "a';b" the single quote and the
        // semicolon are passed over.
        if (inLiteral) {
            if (c == quote)
                inLiteral = false;   // a doubled quote closes and opens again
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            inLiteral = true;
            quote = c;
        } else if (c == QLatin1Char(';')) {
            return false;
        }
    }
    return !inLiteral;
}

} // namespace

// An empty optional means the script has another form, while an optional with no rows means the
// select found nothing. Errors from preparing or stepping are not caught here.
std::optional<CheckRows> readCheckRows(Connection& db, const QString& script)
{
    CheckRows result;
    QString select;
    if (!splitInsert(script, &result.columns, &select))
        return std::nullopt;
    Statement st = db.prepare(select);
    while (st.step()) {
        // The reference stays valid while the row is filled, as the next row is added only after
        // that.
        std::vector<CheckRows::Value>& row = result.rows.emplace_back();
        const int n = st.columnCount();
        row.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            CheckRows::Value& v = row[size_t(i)];
            // The kind tells which field holds the value; the others keep their defaults, and for
            // NULL all of them do.
            v.kind = st.kind(i);
            if (v.kind == Statement::Kind::Integer) {
                v.integer = st.integer(i);
            } else if (v.kind == Statement::Kind::Real) {
                v.real = st.real(i);
            } else if (v.kind == Statement::Kind::Text) {
                const QByteArrayView utf8 = st.utf8(i);
                // The bytes are copied into the row, so the result does not depend on the
                // statement once it is gone.
                v.bytes.assign(utf8.data(), size_t(utf8.size()));
            } else if (v.kind == Statement::Kind::Blob) {
                const QByteArray blob = st.blob(i);
                v.bytes.assign(blob.constData(), size_t(blob.size()));
            }
        }
    }
    return result;
}

namespace {

// "delete from JYJG" and fill in one transaction. On any failure the
// transaction is rolled back and JYJG emptied: the rollback brought back
// the last check's findings, and a failed check leaves none.
CheckOutcome inCheckTransaction(Connection& db, const std::function<void()>& fill)
{
    try {
        Transaction work(db);
        db.executeScript(QStringLiteral("delete from JYJG"));
        fill();
        // The commit is inside the try, so a commit that raises is reported as a failed check as
        // well.
        work.commit();
        return {true, {}, {}};
    } catch (const std::exception& e) {
        // The first error is kept before the table is emptied again; a failure of that second
        // delete is swallowed and does not replace it.
        const QString error = QString::fromUtf8(e.what());
        try {
            if (db.isOpen())
                db.executeScript(QStringLiteral("delete from JYJG"));
        } catch (const std::exception&) {
            // The table itself may be what failed; nothing is left to empty then.
        }
        return CheckOutcome::failed({}, error);
    }
}

// The rows written in the select's order, as the script's insert writes them.
void insertRows(Connection& db, const CheckRows& rows)
{
    // With no findings there is no first row to take a width from, and the emptied table is
    // already the right result.
    if (!rows.rows.empty()) {
        const qsizetype n = qsizetype(rows.rows.front().size());
        QStringList marks;
        for (qsizetype i = 0; i < n; ++i)
            marks << QStringLiteral("?");
        // The width of the first row decides the markers, three columns giving "?,?,?"; rows of
        // one select all have the same width. Both texts go in with a single arg call, so a
        // percent sign in the column list is not taken for a place marker.
        Statement insert = db.prepare(QStringLiteral("insert into JYJG(%1) values (%2)")
                                          .arg(rows.columns, marks.join(QLatin1Char(','))));
        for (const std::vector<CheckRows::Value>& row : rows.rows) {
            // Parameters count from 1 in SQLite, the row's values from 0.
            for (int i = 0; i < int(row.size()); ++i) {
                const CheckRows::Value& v = row[size_t(i)];
                switch (v.kind) {
                case Statement::Kind::Integer:
                    insert.bind(i + 1, qint64(v.integer));
                    break;
                case Statement::Kind::Real:
                    insert.bind(i + 1, v.real);
                    break;
                case Statement::Kind::Text:
                    // The bytes belong to rows, which the caller holds throughout, so they stay in
                    // place until the row is written.
                    insert.bindStaticUtf8(i + 1, QByteArrayView(v.bytes.data(), qsizetype(v.bytes.size())));
                    break;
                case Statement::Kind::Blob:
                    insert.bindStaticBlob(i + 1, QByteArrayView(v.bytes.data(), qsizetype(v.bytes.size())));
                    break;
                case Statement::Kind::Null:
                    // NULL has to be bound explicitly: a reset keeps earlier bindings, and the
                    // previous row's value would be written again.
                    insert.bind(i + 1, nullptr);
                    break;
                }
            }
            insert.run();
            insert.reset();
        }
    }
}

} // namespace

CheckOutcome runCheckScript(Connection& db, const CheckRows& rows)
{
    // The lambda can capture by reference because it is called before inCheckTransaction returns.
    return inCheckTransaction(db, [&] { insertRows(db, rows); });
}

CheckOutcome runCheckScript(Connection& db, const QString& script)
{
    return inCheckTransaction(db, [&] { db.executeScript(script); });
}

} // namespace sqlite
