/*
 * Reads project databases for reports, either as a whole dataset or as a source that steps through
 * its rows on demand, and rebuilds the unit tree of the report window. A whole read prepares,
 * binds, steps and resets one statement; the stepping source keeps its statement prepared and
 * rewinds it at each start, so the same rows can be walked more than once. The tree is filled from
 * whole reads, level by level, and its refusals go to a message box as well as into the return
 * code.
 */
#include "docgen/reports/ReportQueries.h"

#include "common/sqlite/Connection.h"
#include "common/sqlite/ProjectSchema.h"
#include "common/sqlite/Statement.h"
#include "platform/Prompter.h"

#include <exception>

namespace docgen::reports {

namespace {

void tell(const QString& text)
{
    platform::Prompter::instance().message(text, QStringLiteral("提示"), platform::Prompter::Icon::Warning);
}

} // namespace

ReportDataset queryRows(sqlite::Connection& db, const QString& sql, const QVariantList& values)
{
    sqlite::Statement st = db.prepare(sql);
    if (!values.isEmpty())
        st.bindAll(values);
    return readRows(st, st.columnNames());
}

ReportDataset readRows(sqlite::Statement& st, const QStringList& fields)
{
    ReportDataset out;
    out.fields = fields;
    // The width comes from the statement, not from the given names, so the names must match its
    // columns in number and order for lookups by name to hit the right value.
    const int n = st.columnCount();
    while (st.step()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row << st.value(i);
        out.rows << row;
    }
    st.reset();
    return out;
}

namespace {

class QueryRows : public ReportRows {
public:
    QueryRows(sqlite::Connection& db, const QString& sql, const QVariantList& values, RowBands bands)
        : m_st(db.prepare(sql)), m_values(values), m_bands(std::move(bands))
    {
        // Taken once, so each start hands out the same shared list; the renderer's columns keep
        // their field lookup as long as that list is shared.
        m_fields = m_st.columnNames();
    }
    QStringList start() override
    {
        // SQLite refuses new bindings on a statement that is still being stepped, and a reader may
        // have stopped before the last row, so the reset comes first.
        m_st.reset();
        m_st.clearBindings();
        if (!m_values.isEmpty())
            m_st.bindAll(m_values);
        return m_fields;
    }
    bool next(QVariantList& values, QHash<QString, ReportDataset>& bands) override
    {
        if (!m_st.step()) {
            // The read ends with the rows, not with the source.
            m_st.reset();
            return false;
        }
        const int n = int(m_fields.size());
        values.resize(n);
        for (int i = 0; i < n; ++i)
            values[i] = m_st.value(i);
        // The caller passes the same hash for each row; without this the previous row's bands
        // would show under this one.
        bands.clear();
        if (m_bands)
            m_bands(m_fields, values, bands);
        return true;
    }

private:
    sqlite::Statement m_st;
    QVariantList m_values;
    RowBands m_bands;
    QStringList m_fields;
};

} // namespace

std::unique_ptr<ReportRows> queryRowSource(sqlite::Connection& db, const QString& sql, const QVariantList& values,
                                           RowBands bands)
{
    return std::make_unique<QueryRows>(db, sql, values, std::move(bands));
}

int countRows(sqlite::Connection& db, const QString& sql, const QVariantList& values)
{
    // The statement becomes a subquery, so it must be a single select without a closing semicolon;
    // its placeholders still take the given values.
    return db.scalar(QStringLiteral("select count(*) from (") + sql + QStringLiteral(")"), values).toInt();
}

int fillUnitTree(sqlite::Connection* db, const QString& tablePrefix, CheckTree& tree)
{
    if (!db || !db->isOpen()) {
        tell(kTreeNotConnected);
        return 1;
    }
    try {
        // Cleared before the section check: a refusal for the number of sections leaves an empty
        // tree, while the connection refusal above leaves the old one standing.
        tree.clear();
        const ReportDataset bd = queryRows(*db, QStringLiteral("SELECT * FROM %1BDXX").arg(tablePrefix));
        if (bd.rows.size() != 1) {
            tell(kTreeNotOneSection);
            return 1;
        }
        const int top = tree.add(-1, bd.value(0, {QStringLiteral("BDMC")}).toString(),
                                 bd.value(0, {QStringLiteral("ID")}).toString());
        const ReportDataset xm = queryRows(*db, QStringLiteral("SELECT * FROM %1XMXX ORDER BY XH").arg(tablePrefix));
        // Table names cannot be bound, so the prefix is put in as text, while the project's id is
        // bound anew for each project below.
        const QString units = QStringLiteral("SELECT * FROM %1ZYXX WHERE XMID=:XMID ORDER BY %2")
                                  .arg(tablePrefix, sqlite::codeOrder(QStringLiteral("XH")));
        for (int i = 0; i < xm.rows.size(); ++i) {
            const QVariant xmid = xm.value(i, {QStringLiteral("XMID")});
            const int node = tree.add(top, xm.value(i, {QStringLiteral("XMMC")}).toString(), xmid.toString());
            const ReportDataset zy = queryRows(*db, units, {xmid});
            for (int k = 0; k < zy.rows.size(); ++k)
                tree.add(node, zy.value(k, {QStringLiteral("ZYMC")}).toString(),
                         zy.value(k, {QStringLiteral("ZYID")}).toString());
        }
        tree.setChecked(top, true);
        return 0;
    } catch (const std::exception&) {
        // Drops the nodes added before the failure, so no half-built tree stays in the window.
        tree.clear();
        tell(kTreeFailed);
        return 2;
    }
}

} // namespace docgen::reports
