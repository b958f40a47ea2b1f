/*
 * Keeps the supplier, product, brand and model tables of a tender in SQLite and offers them as
 * rows of named values. One static description of tables and fields drives everything: it creates
 * the module's own tables, fixes the columns read, and checks each caller's table and field names
 * before they enter SQL text. Call attach() first to work on a tender's tables; otherwise db()
 * makes a private database on first use. On top of the generic row methods, RestoreAgents turns
 * posted agents into table rows and marks, and AgentsToPost turns the rows back into agents.
 */
#include "boq/dm_Unit.h"

#include "common/sqlite/Statement.h"

#include <QHash>
#include <stdexcept>

namespace {

using F = TMemFieldType;

// The names here double as the list of what may appear in SQL, because identifiers cannot be bound
// as parameters. A new column must be entered here before Append, UpdateWhere or a match accepts
// it. The number is the longest text kept, and 0 for numeric fields. The map is constant once
// built, so references into it stay valid for the whole run.
const QHash<QString, std::vector<TMemField>>& tableFields()
{
    static const QHash<QString, std::vector<TMemField>> tables = {
        {"jyMemTable", {{"dirname", F::String, 100}, {"pkgname", F::String, 60}, {"nr", F::String, 200},
                        {"SM", F::String, 200}}},
        {"ZBGHSTable", {{"GYSBH", F::String, 36}, {"GYSMC", F::String, 200}, {"FRDBXM", F::String, 20},
                        {"LXR", F::String, 20}, {"LXDH", F::String, 20}, {"GYSWZ", F::String, 50},
                        {"DWDZ", F::String, 200}, {"LXRHDDH", F::String, 20}, {"XZBZ", F::Integer, 0}}},
        {"DLSMemTable", {{"GYSBH", F::String, 36}, {"GYSMC", F::String, 100}, {"DWDZ", F::String, 200},
                         {"FRDBXM", F::String, 20}, {"LXR", F::String, 20}, {"LXDH", F::String, 20},
                         {"PPXHS", F::String, 400}}},
        {"GHBXHSTable", {{"GYSBH", F::String, 36}, {"PMXH", F::String, 36}, {"PPXH", F::String, 36},
                         {"BMC", F::String, 40}, {"BMS", F::String, 100}, {"PPMC", F::String, 40},
                         {"PMMC", F::String, 40}, {"BXH", F::String, 36}}},
        {"PTIME_MemTable", {{"ID", F::String, 36}, {"PMMC", F::String, 100}, {"PKGID", F::String, 36}}},
        {"TRADEMARK_MemTable", {{"ID", F::String, 36}, {"PPBH", F::String, 36}, {"PPMC", F::String, 100},
                                {"PTIME_ID", F::String, 36}}},
        {"MODEL_MemTable", {{"ID", F::String, 36}, {"CPMC", F::String, 40}, {"CPMS", F::String, 40},
                            {"BZ", F::SmallInt, 0}, {"CPTP", F::String, 100}, {"CPWZ", F::String, 100},
                            {"TM_ID", F::String, 36}, {"PTIME_ID", F::String, 36}, {"PPMC", F::String, 64},
                            {"XZBZ", F::SmallInt, 0}}},
        {"PM_PARAMETER_MemTable", {{"ID", F::String, 36}, {"CSSM", F::String, 40}, {"SFBL", F::SmallInt, 0},
                                   {"SJLX", F::String, 2}, {"CD", F::Integer, 0}, {"XSW", F::Integer, 0},
                                   {"SXH", F::Integer, 0}, {"PTIME_ID", F::String, 36}}},
        {"GPPYHL_MemTable", {{"PMXH", F::String, 40}, {"PPXH", F::String, 40}, {"PPMC", F::String, 64},
                             {"YHL", F::Float, 0}, {"YHLTOTAL", F::Float, 0}, {"YHLCOUNT", F::Integer, 0}}},
    };
    return tables;
}

// The module's own tables; the catalogue and supplier tables come from the
// product tables.
const char* const kOwnTables[] = {"jyMemTable", "DLSMemTable", "GHBXHSTable", "GPPYHL_MemTable"};

// Naming the columns instead of using "*" keeps any further columns of the product tables out of
// the rows.
QString columnList(const std::vector<TMemField>& fields)
{
    QStringList names;
    for (const TMemField& f : fields)
        names << QString::fromLatin1(f.name);
    return names.join(QLatin1Char(','));
}

// The leading blank lets the clause be appended directly to a table name or condition. rowid
// breaks ties, so rows with equal keys come back in a stable order, normally that of insertion.
QString orderOf(const QString& table)
{
    if (table == QLatin1String("DLSMemTable"))
        return QStringLiteral(" ORDER BY GYSBH, rowid");
    if (table == QLatin1String("MODEL_MemTable"))
        return QStringLiteral(" ORDER BY TM_ID, rowid");
    return QStringLiteral(" ORDER BY rowid");
}

// Fields() answers an unknown name with an empty list, which is turned into an exception here.
// Methods that put a table name into SQL rely on this check, directly or through whereOf.
const std::vector<TMemField>& requireTable(const QString& table)
{
    const std::vector<TMemField>& fields = TMainDM::Fields(table);
    if (fields.empty())
        throw std::invalid_argument(QStringLiteral("没有数据表：%1").arg(table).toStdString());
    return fields;
}

// The field of that name, or an error naming the table.
const TMemField& requireField(const QString& table, const std::vector<TMemField>& fields, const QString& name)
{
    // The comparison is case-sensitive, unlike SQLite's own: "id" is refused where the field is
    // "ID".
    const auto f = std::find_if(fields.begin(), fields.end(), [&](const TMemField& x) { return name == QLatin1String(x.name); });
    if (f == fields.end())
        throw std::invalid_argument(QStringLiteral("%1 没有字段 %2").arg(table, name).toStdString());
    return *f;
}

// A value as the field stores it: text cut to the field's size.
QVariant storedValue(const TMemField& f, const QVariant& value)
{
    // A 50-character BMC (size 40) keeps its first 40 characters. SQLite does not enforce text
    // lengths itself, so the limit has to be applied here; numbers pass unchanged.
    return f.type == F::String ? QVariant(value.toString().left(f.size)) : value;
}

// `values` fill the "?" marks by position, so their order must follow the SQL text.
QList<QVariantMap> selectRows(sqlite::Connection& db, const QString& sql, const QVariantList& values)
{
    QList<QVariantMap> rows;
    sqlite::Statement st = db.prepare(sql);
    st.bindAll(values);
    while (st.step())
        rows << st.row();
    return rows;
}

} // namespace

TMainDM::TMainDM(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("MainDM"));
}

TMainDM::~TMainDM()
{
}

// Switches to another tender's tables, which stay the caller's property and must outlive their use
// here. Product filter and AgentsOwner are dropped because they belong to the previous tables.
// m_tables is set before addOwnTables(), which reaches the database through db().
void TMainDM::attach(model::ProductTables& tables)
{
    m_tables = &tables;
    m_own.reset();
    m_ptimeFilter.reset();
    AgentsOwner.clear();
    addOwnTables();
}

sqlite::Connection& TMainDM::db()
{
    if (!m_tables) {
        // Not attached: a database of its own, made when first used (most
        // modules are attached to the open tender's tables first).
        m_own = std::make_unique<model::ProductTables>();
        // Has to be set before addOwnTables(), which calls db() again: with m_tables still null,
        // the two would call each other without end.
        m_tables = m_own.get();
        addOwnTables();
    }
    return m_tables->db();
}

// Can run repeatedly on the same database: existing tables keep their rows, and the mark column is
// added just once.
void TMainDM::addOwnTables()
{
    sqlite::Connection& c = db();
    for (const char* name : kOwnTables) {
        QStringList columns;
        // String becomes TEXT, Float REAL, and both integer types INTEGER; GPPYHL_MemTable thus
        // gets "PMXH TEXT, PPXH TEXT, PPMC TEXT, YHL REAL, YHLTOTAL REAL, YHLCOUNT INTEGER".
        for (const TMemField& f : Fields(QString::fromLatin1(name)))
            columns << QString::fromLatin1(f.name)
                           + (f.type == F::String ? QStringLiteral(" TEXT")
                              : f.type == F::Float ? QStringLiteral(" REAL") : QStringLiteral(" INTEGER"));
        c.executeScript(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2);").arg(QString::fromLatin1(name), columns.join(", ")));
    }
    // The supplier table of the open gains the chosen mark (0 = free).
    bool hasMark = false;
    // SQLite has no "ADD COLUMN IF NOT EXISTS" and fails on a duplicate column, so the present
    // columns are listed first.
    sqlite::Statement info = c.prepare(QStringLiteral("PRAGMA table_info(ZBGHSTable)"));
    while (info.step())
        hasMark = hasMark || info.text(QStringLiteral("name")) == QLatin1String("XZBZ");
    if (!hasMark)
        c.executeScript(QStringLiteral("ALTER TABLE ZBGHSTable ADD COLUMN XZBZ INTEGER NOT NULL DEFAULT 0;"));
}

// An unknown table gives a shared empty list, not an error; requireTable is the strict form.
const std::vector<TMemField>& TMainDM::Fields(const QString& table)
{
    static const std::vector<TMemField> none;
    const auto it = tableFields().constFind(table);
    return it == tableFields().constEnd() ? none : *it;
}

QList<QVariantMap> TMainDM::Rows(const QString& table)
{
    const std::vector<TMemField>& fields = requireTable(table);
    return selectRows(db(), QStringLiteral("SELECT %1 FROM %2%3").arg(columnList(fields), table, orderOf(table)), {});
}

// Counts all stored rows; the filter set by FilterProducts has no effect on it.
int TMainDM::RecordCount(const QString& table)
{
    requireTable(table);
    return db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

void TMainDM::Append(const QString& table, const QVariantMap& values)
{
    const std::vector<TMemField>& fields = requireTable(table);
    QStringList names;
    QVariantList bound;
    // Names and values are collected in the same pass, so they stay paired. One unknown field
    // throws before anything is inserted; fields not given get the column's default.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        names << it.key();
        bound << storedValue(requireField(table, fields, it.key()), it.value());
    }
    // An INSERT needs at least one named column, so a row without values takes this special form.
    if (names.isEmpty()) {
        db().execute(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table));
        return;
    }
    db().insert(table, names, bound);
}

void TMainDM::Empty(const QString& table)
{
    requireTable(table);
    db().execute(QStringLiteral("DELETE FROM ") + table);
}

namespace {

// "A = ? AND B = ?" over checked field names, and the values bound.
QString whereOf(const QString& table, const QVariantMap& match, QVariantList& bound)
{
    const std::vector<TMemField>& fields = requireTable(table);
    QStringList terms;
    for (auto it = match.constBegin(); it != match.constEnd(); ++it) {
        requireField(table, fields, it.key());
        terms << it.key() + QStringLiteral(" = ?");
        bound << it.value();
    }
    return terms.isEmpty() ? QString() : QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
}

} // namespace

QList<QVariantMap> TMainDM::RowsWhere(const QString& table, const QVariantMap& match)
{
    QVariantList bound;
    // Must come before the SELECT is put together: whereOf also checks the table name, which
    // Fields() below would let pass.
    const QString where = whereOf(table, match, bound);
    return selectRows(db(), QStringLiteral("SELECT %1 FROM %2%3%4").arg(columnList(Fields(table)), table, where, orderOf(table)),
                      bound);
}

int TMainDM::UpdateWhere(const QString& table, const QVariantMap& match, const QVariantMap& values)
{
    const std::vector<TMemField>& fields = requireTable(table);
    QStringList sets;
    QVariantList bound;
    // The SET values are bound before those of the condition because their "?" marks come first.
    // Values {XZBZ: 1} with match {GYSBH: "7"} give "UPDATE ZBGHSTable SET XZBZ = ? WHERE GYSBH =
    // ?" with 1 and "7" bound. An empty match changes every row.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        sets << it.key() + QStringLiteral(" = ?");
        bound << storedValue(requireField(table, fields, it.key()), it.value());
    }
    if (sets.isEmpty())
        return 0;
    const QString where = whereOf(table, match, bound);
    return db().execute(QStringLiteral("UPDATE %1 SET %2%3").arg(table, sets.join(','), where), bound);
}

// An empty match deletes every row, just as Empty() does.
int TMainDM::DeleteWhere(const QString& table, const QVariantMap& match)
{
    QVariantList bound;
    const QString where = whereOf(table, match, bound);
    return db().execute(QStringLiteral("DELETE FROM %1%2").arg(table, where), bound);
}

// Relies on the marks that RestoreAgents resets to 0 and then sets to 1 for each supplier it takes
// up.
QList<QVariantMap> TMainDM::FreeSuppliers()
{
    return RowsWhere(QStringLiteral("ZBGHSTable"), {{"XZBZ", 0}});
}

QList<QVariantMap> TMainDM::FreeModels(const QStringList& productIds)
{
    if (productIds.isEmpty())
        return {};
    QVariantList bound;
    QStringList marks;
    // One "?" per product, so the IDs are bound and never become SQL text: two IDs give "IN
    // (?,?)".
    for (const QString& id : productIds) {
        bound << id;
        marks << QStringLiteral("?");
    }
    const QString table = QStringLiteral("MODEL_MemTable");
    return selectRows(db(), QStringLiteral("SELECT %1 FROM %2 WHERE PTIME_ID IN (%3) AND XZBZ = 0%4")
                                .arg(columnList(Fields(table)), table, marks.join(QLatin1Char(',')), orderOf(table)),
                      bound);
}

// The number is tried on the whole table before the ID, so a key that is one brand's number and
// another's ID yields the first. No match gives nullopt; a brand found with a blank name gives an
// empty string.
std::optional<QString> TMainDM::BrandName(const QString& key)
{
    // The brand dialog stores a brand's number; older answers may hold its ID.
    for (const char* field : {"PPBH", "ID"}) {
        const QList<QVariantMap> rows = RowsWhere(QStringLiteral("TRADEMARK_MemTable"), {{QString::fromLatin1(field), key}});
        if (!rows.isEmpty())
            return rows.front().value("PPMC").toString();
    }
    return std::nullopt;
}

// No value lifts the filter, whereas an empty list is a filter that lets no product through. It
// takes effect in Products(), and Rows() still returns everything.
void TMainDM::FilterProducts(const std::optional<QStringList>& productIds)
{
    m_ptimeFilter = productIds;
}

QList<QVariantMap> TMainDM::Products()
{
    if (!m_ptimeFilter)
        return Rows(QStringLiteral("PTIME_MemTable"));
    QList<QVariantMap> out;
    for (const QVariantMap& row : Rows(QStringLiteral("PTIME_MemTable")))
        if (m_ptimeFilter->contains(row.value(QStringLiteral("ID")).toString()))
            out << row;
    return out;
}

// Rebuilds both agent tables and the suppliers' marks from scratch, so nothing of an earlier
// selection remains. The tender's supplier, product and brand tables must be filled beforehand,
// since names and contact data are looked up there.
void TMainDM::RestoreAgents(const QList<TAgent>& posted)
{
    Empty(QStringLiteral("GHBXHSTable"));
    Empty(QStringLiteral("DLSMemTable"));
    db().execute(QStringLiteral("UPDATE ZBGHSTable SET XZBZ = 0"));
    QHash<QString, QString> productNames;
    // The names come through Products(), so a filter in force limits them: a pair for a
    // filtered-out product is still stored, but without PMMC. If an ID occurs twice, its first
    // name counts.
    for (const QVariantMap& p : Products())
        if (!productNames.contains(p.value("ID").toString()))
            productNames.insert(p.value("ID").toString(), p.value("PMMC").toString());
    for (const TAgent& agent : posted) {
        // The columns chosen all exist in DLSMemTable, so the row can go straight to Append, which
        // would throw on any other field.
        const QList<QVariantMap> suppliers = selectRows(
            db(), QStringLiteral("SELECT GYSBH,GYSMC,FRDBXM,LXR,LXDH,DWDZ FROM ZBGHSTable WHERE GYSBH = ? ORDER BY rowid LIMIT 1"),
            {agent.GYSBH});
        if (suppliers.isEmpty())
            continue;   // the tender no longer lists this supplier
        QVariantMap row = suppliers.front();
        db().execute(QStringLiteral("UPDATE ZBGHSTable SET XZBZ = 1 WHERE GYSBH = ?"), {agent.GYSBH});
        QString text;
        for (const TAgentBrand& b : agent.brands) {
            QVariantMap pair{{"GYSBH", agent.GYSBH}, {"PMXH", b.PMXH}, {"PPXH", b.PPXH}};
            if (productNames.contains(b.PMXH)) {
                pair.insert("PMMC", productNames.value(b.PMXH));
                text += productNames.value(b.PMXH) + QLatin1Char(':');
            }
            if (const std::optional<QString> name = BrandName(b.PPXH)) {
                pair.insert("PPMC", *name);
                text += *name;
            }
            // Each pair makes one line: product "Pump" with brand "B1" adds "Pump:B1", and with an
            // unknown brand "Pump:". The line break is added even when both names are missing, so
            // `text` is empty only for an agent without brands.
            text += QLatin1Char('\n');
            Append(QStringLiteral("GHBXHSTable"), pair);
        }
        if (!text.isEmpty())
            row.insert("PPXHS", text);
        // Append cuts PPXHS to 400 characters; the pairs in GHBXHSTable remain the full record,
        // and AgentsToPost reads those.
        Append(QStringLiteral("DLSMemTable"), row);
    }
}

// The inverse of RestoreAgents, though in the order of DLSMemTable and not as posted: GYSBH sorts
// as text, so "10" comes before "9". Each agent's pairs keep their insertion order.
QList<TAgent> TMainDM::AgentsToPost()
{
    QList<TAgent> agents;
    for (const QVariantMap& row : Rows(QStringLiteral("DLSMemTable"))) {
        TAgent agent{row.value("GYSBH").toString(), {}};
        for (const QVariantMap& pair : selectRows(
                 db(), QStringLiteral("SELECT PMXH,PPXH FROM GHBXHSTable WHERE GYSBH = ? ORDER BY rowid"), {agent.GYSBH}))
            agent.brands.push_back({pair.value("PMXH").toString(), pair.value("PPXH").toString()});
        // An agent without any product and brand pair stays in the table but is not posted.
        if (!agent.brands.isEmpty())
            agents << agent;
    }
    return agents;
}
