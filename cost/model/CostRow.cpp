#include "cost/model/CostRow.h"

#include "common/sqlite/Statement.h"

namespace cost {

CostRow::CostRow(const QString& table, const QVariantMap& values) : m_table(table)
{
    auto columns = std::make_shared<QHash<QString, int>>();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        columns->insert(it.key().toUpper(), int(m_values.size()));
        m_values.push_back(it.value());
    }
    m_columns = std::move(columns);
}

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
    if (i < 0 || i >= m_values.size())
        throw CostValueError(QStringLiteral("数据表 %1 缺少字段 %2").arg(m_table, column));
    return m_values.at(i);
}

void CostRow::set(const QString& column, const QVariant& value)
{
    const int i = indexOf(column);
    if (i >= 0 && i < m_values.size()) {
        m_values[i] = value;
        return;
    }
    auto columns = std::make_shared<QHash<QString, int>>(m_columns ? *m_columns : QHash<QString, int>());
    columns->insert(column.toUpper(), int(m_values.size()));
    m_values.push_back(value);
    m_columns = std::move(columns);
}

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

} // namespace cost
