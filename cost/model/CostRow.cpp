/*
 * Holds one database row and turns its columns into XML attributes by rule table. A row either
 * owns copied values or, when live, reads them from the statement's current position; both resolve
 * names through a shared upper-case index. applyRules sets attributes by name through formValue,
 * while appendRules appends them and, for a live row, first tries liveBytes on cached column
 * positions. Where liveBytes declines, formValue decides, so both routes have to give the same
 * text for the values they share.
 */
#include "cost/model/CostRow.h"

#include "common/sqlite/Statement.h"
#include "model/XmlText.h"

#include <charconv>
#include <limits>
#include <map>

namespace cost {

// Positions follow the map's key order. Keys that differ only in case share one index entry, and
// the later one wins.
CostRow::CostRow(const QString& table, const QVariantMap& values) : m_table(table)
{
    auto columns = std::make_shared<QHash<QString, int>>();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        columns->insert(it.key().toUpper(), int(m_values.size()));
        m_values.push_back(it.value());
    }
    m_columns = std::move(columns);
}

// A name that occurs twice keeps its last position: for the columns ID, NAME, id the index holds
// ID at 2 and NAME at 1.
CostRow::Columns CostRow::columnsOf(const sqlite::Statement& st)
{
    auto columns = std::make_shared<QHash<QString, int>>();
    for (int i = 0; i < st.columnCount(); ++i) columns->insert(st.columnName(i).toUpper(), i);
    return columns;
}

CostRow CostRow::fromStatement(const QString& table, const sqlite::Statement& st)
{
    return fromStatement(table, st, columnsOf(st));
}

// columns must describe this statement's own column list, because values are stored by position
// and later found through that index.
CostRow CostRow::fromStatement(const QString& table, const sqlite::Statement& st, const Columns& columns)
{
    CostRow row;
    row.m_table = table;
    row.m_columns = columns;
    const int n = st.columnCount();
    row.m_values.reserve(n);
    for (int i = 0; i < n; ++i) row.m_values.push_back(st.value(i));
    return row;
}

// The row keeps a plain pointer to st, and copies of the row share it, so st must outlive them.
// m_values stays empty until set is called.
CostRow CostRow::live(const QString& table, const sqlite::Statement& st, const Columns& columns)
{
    CostRow row;
    row.m_table = table;
    row.m_columns = columns;
    row.m_live = &st;
    return row;
}

int CostRow::indexOf(const QString& column) const
{
    if (!m_columns) return -1;
    // The program's own names are upper case already.
    auto it = m_columns->constFind(column);
    if (it == m_columns->cend()) it = m_columns->constFind(column.toUpper());
    return it == m_columns->cend() ? -1 : it.value();
}

bool CostRow::has(const QString& column) const
{
    return indexOf(column) >= 0;
}

QVariant CostRow::value(const QString& column) const
{
    const int i = indexOf(column);
    // A live row's values are in the statement, not in m_values, so this has to come before the
    // size check, which would reject every column of it.
    if (m_live && i >= 0) return m_live->value(i);
    if (i < 0 || i >= m_values.size())
        throw CostValueError(QStringLiteral("数据表 %1 缺少字段 %2").arg(m_table, column));
    return m_values.at(i);
}

void CostRow::set(const QString& column, const QVariant& value)
{
    if (m_live) {
        // A live row becomes a copy before it is changed.
        for (int i = 0; i < m_live->columnCount(); ++i) m_values.push_back(m_live->value(i));
        // Cleared only after the copy, which keeps the column order so that the old index still
        // fits m_values. While m_live is set, value reads the statement and would miss the change.
        m_live = nullptr;
    }
    const int i = indexOf(column);
    if (i >= 0 && i < m_values.size()) {
        m_values[i] = value;
        return;
    }
    // Other rows of the query may hold the same index, so a new column goes into a private copy.
    // With three values stored, the new one gets position 3.
    auto columns = std::make_shared<QHash<QString, int>>(m_columns ? *m_columns : QHash<QString, int>());
    columns->insert(column.toUpper(), int(m_values.size()));
    m_values.push_back(value);
    m_columns = std::move(columns);
}

// The fixed forms return before the row is read, so their column need not exist. The others take
// rule.column, or the attribute name when that is null, and a missing column ends in a
// CostValueError.
QString formValue(const CostRow& row, const AttrRule& rule)
{
    switch (rule.form) {
    case Form::Zero: return QStringLiteral("0");
    case Form::Empty: return QString();
    default: break;
    }
    const char* column = rule.column ? rule.column : rule.attribute;
    const QVariant v = row.value(QString::fromLatin1(column));
    switch (rule.form) {
    case Form::Text: return textForm(v);
    case Form::Integer: return integerForm(v, column);
    case Form::N2: return numberForm(v, NumberMask::D2, column);
    case Form::N4: return numberForm(v, NumberMask::D4, column);
    case Form::N5: return numberForm(v, NumberMask::D5, column);
    case Form::N6: return numberForm(v, NumberMask::D6, column);
    case Form::Flag: return flagForm(v, column);
    case Form::Date: return dateForm(v);
    case Form::Zero:
    case Form::Empty: break;
    }
    return {};
}

void setAttr(xmlbind::TXMLNode& node, const char* attribute, const QString& value)
{
    node.setString(xmlbind::ItemForm::Attribute, attribute, value);
}

void applyRules(xmlbind::TXMLNode& node, const CostRow& row, const AttrRules& rules)
{
    for (const AttrRule& rule : rules) setAttr(node, rule.attribute, formValue(row, rule));
}

namespace {

void appendBytes(pugi::xml_node node, const char* attribute, std::string_view bytes)
{
    node.append_attribute(attribute).set_value(bytes.data(), bytes.size());
}

void appendInteger(std::string& out, long long v)
{
    // The longest value, -9223372036854775808, takes 20 characters, so 24 are enough and to_chars
    // cannot run out of room. It writes no terminator, hence the end taken from r.ptr.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.assign(buf, r.ptr);
}

// Column positions of a rule table in a query's columns, found once per
// pair and checked against the table each time (a table built on the stack
// may take another's address).
const std::vector<int>& rulePositions(const AttrRules& rules, const CostRow& row)
{
    struct Entry {
        CostRow::Columns columns;   // kept, so its address is never another set's
        std::vector<const char*> names;
        std::vector<int> positions;
    };
    using Key = std::pair<const void*, const void*>;
    thread_local std::map<Key, Entry> cache;
    const Key key{&rules, row.columns().get()};
    Entry& entry = cache[key];
    // A new entry has no names yet, so a non-empty table fills it on first use. Names are compared
    // as pointers: equal text at another address only causes a rebuild.
    bool same = entry.names.size() == rules.size();
    for (size_t k = 0; same && k < rules.size(); ++k)
        same = entry.names[k] == (rules[k].column ? rules[k].column : rules[k].attribute);
    if (!same) {
        entry.columns = row.columns();
        entry.names.clear();
        entry.positions.clear();
        for (const AttrRule& rule : rules) {
            const char* name = rule.column ? rule.column : rule.attribute;
            entry.names.push_back(name);
            // Fixed forms need no column in the query; the -1 keeps positions index for index with
            // the rules.
            if (rule.form == Form::Zero || rule.form == Form::Empty) {
                entry.positions.push_back(-1);
                continue;
            }
            const QString column = QString::fromLatin1(name);
            // Unlike indexOf, this lookup does not retry in upper case, so the column names of
            // rules used with live rows must be upper case already.
            const auto found = row.columns()->constFind(column);
            if (found == row.columns()->cend())
                throw CostValueError(QStringLiteral("数据表 %1 缺少字段 %2").arg(row.table(), column));
            entry.positions.push_back(found.value());
        }
    }
    return entry.positions;
}

// The bytes of one value from a live row; false where the general form
// must decide (text to a number, a date, a blob, text with characters to strip).
bool liveBytes(const sqlite::Statement& st, int i, Form form, std::string& out)
{
    using Kind = sqlite::Statement::Kind;
    const Kind type = st.kind(i);
    switch (form) {
    case Form::Text:
        if (type == Kind::Null) { out.clear(); return true; }
        if (type == Kind::Integer) { appendInteger(out, st.integer(i)); return true; }
        if (type == Kind::Real) { out = xmlbind::formatDecimalsAscii(st.real(i), int(NumberMask::D6)); return true; }
        if (type == Kind::Text) {
            const QByteArrayView text = st.utf8(i);
            // Declining here sends the text through appendAttr, which strips the characters XML
            // does not allow.
            if (!xmlbind::isCleanXmlUtf8(text)) return false;
            out.assign(text.data(), size_t(text.size()));
            return true;
        }
        return false;
    case Form::Integer:
        if (type == Kind::Null) { out = "0"; return true; }
        if (type == Kind::Integer) {
            const qint64 v = st.integer(i);
            // A value outside 32 bits is declined, not written: formValue then reaches
            // integerForm, which throws. 2147483648 ends there.
            if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
            appendInteger(out, v);
            return true;
        }
        return false;
    case Form::N2: case Form::N4: case Form::N5: case Form::N6: {
        // Indexed by the enum's order: N4 is the fourth enumerator, so its value 3 picks 4
        // decimals. Reordering Form, or inserting an enumerator before N6, breaks this table.
        static const int decimals[] = {0, 0, 2, 4, 5, 6};
        const int d = decimals[int(form)];
        if (type == Kind::Null) { out = "0"; return true; }
        if (type == Kind::Integer) { out = xmlbind::formatDecimalsAscii(double(st.integer(i)), d); return true; }
        if (type == Kind::Real) { out = xmlbind::formatDecimalsAscii(st.real(i), d); return true; }
        return false;
    }
    case Form::Flag:
        if (type == Kind::Null) { out = "0"; return true; }
        if (type == Kind::Integer) { out = st.integer(i) != 0 ? "1" : "0"; return true; }
        if (type == Kind::Real) { out = st.real(i) != 0 ? "1" : "0"; return true; }
        return false;
    case Form::Zero: out = "0"; return true;
    case Form::Empty: out.clear(); return true;
    case Form::Date: break;
    }
    return false;
}

} // namespace

void appendAttr(xmlbind::TXMLNode& node, const char* attribute, const QString& value)
{
    appendAttr(node.dom(), attribute, value);
}

void appendRules(xmlbind::TXMLNode& node, const CostRow& row, const AttrRules& rules)
{
    appendRules(node.dom(), row, rules);
}

void appendAttr(pugi::xml_node node, const char* attribute, const QString& value)
{
    const QByteArray bytes = xmlbind::stripInvalidXmlChars(value).toUtf8();
    appendBytes(node, attribute, std::string_view(bytes.constData(), size_t(bytes.size())));
}

void appendRules(pugi::xml_node node, const CostRow& row, const AttrRules& rules)
{
    const sqlite::Statement* st = row.statement();
    if (!st) {
        for (const AttrRule& rule : rules) appendAttr(node, rule.attribute, formValue(row, rule));
        return;
    }
    const std::vector<int>& positions = rulePositions(rules, row);
    // One buffer serves all rules. Each branch of liveBytes that returns true replaces its whole
    // content, so nothing carries over from the previous attribute.
    std::string bytes;
    for (size_t k = 0; k < rules.size(); ++k) {
        const AttrRule& rule = rules[k];
        if (liveBytes(*st, positions[k], rule.form, bytes))
            appendBytes(node, rule.attribute, bytes);
        else
            appendAttr(node, rule.attribute, formValue(row, rule));
    }
}

} // namespace cost
