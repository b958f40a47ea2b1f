#include "cost/model/CostRow.h"

#include "common/sqlite/Statement.h"

namespace cost {

CostRow::CostRow(const QString& table, const QVariantMap& values) : m_table(table)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it) m_values.insert(it.key().toUpper(), it.value());
}

CostRow CostRow::fromStatement(const QString& table, const sqlite::Statement& st)
{
    CostRow row;
    row.m_table = table;
    for (int i = 0; i < st.columnCount(); ++i) row.m_values.insert(st.columnName(i).toUpper(), st.value(i));
    return row;
}

bool CostRow::has(const QString& column) const
{
    return m_values.contains(column.toUpper());
}

QVariant CostRow::value(const QString& column) const
{
    const auto it = m_values.constFind(column.toUpper());
    if (it == m_values.cend())
        throw CostValueError(QStringLiteral("数据表 %1 缺少字段 %2").arg(m_table, column));
    return it.value();
}

void CostRow::set(const QString& column, const QVariant& value)
{
    m_values.insert(column.toUpper(), value);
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
