#pragma once
// One row of the project database as the package documents read it, and the
// small rule table that turns its columns into attributes.

#include "cost/model/CostValueForms.h"
#include "model/XmlBinding.h"

#include <QHash>
#include <QString>
#include <QVector>
#include <QVariant>
#include <QVariantMap>

#include <initializer_list>
#include <memory>
#include <vector>

namespace sqlite { class Statement; }

namespace cost {

class CostRow {
public:
    // Column positions by upper-case name, shared by the rows of one query.
    using Columns = std::shared_ptr<const QHash<QString, int>>;

    CostRow() = default;
    // table names the row in errors.
    CostRow(const QString& table, const QVariantMap& values);
    // The statement's current row.
    static CostRow fromStatement(const QString& table, const sqlite::Statement& st);
    // The same with the statement's columns read once (columnsOf) for all its rows.
    static Columns columnsOf(const sqlite::Statement& st);
    static CostRow fromStatement(const QString& table, const sqlite::Statement& st, const Columns& columns);
    // The statement's current row read in place, nothing copied: valid only
    // while the statement stays on that row.
    static CostRow live(const QString& table, const sqlite::Statement& st, const Columns& columns);
    const sqlite::Statement* statement() const { return m_live; }
    const Columns& columns() const { return m_columns; }

    const QString& table() const { return m_table; }
    bool has(const QString& column) const;
    // Column by name, ignoring case; a missing column is a CostValueError.
    QVariant value(const QString& column) const;
    void set(const QString& column, const QVariant& value);

private:
    int indexOf(const QString& column) const;

    QString m_table;
    Columns m_columns;
    QVector<QVariant> m_values;
    const sqlite::Statement* m_live = nullptr;
};

// How one attribute is written from the column of the same name.
enum class Form {
    Text,      // column text as stored (REAL through the widest mask)
    Integer,   // 32-bit decimal
    N2,        // "0.##"
    N4,        // "0.####"
    N5,        // "0.#####"
    N6,        // "0.######"
    Flag,      // "1" / "0"
    Date,      // "yyyy-mm-dd"
    Zero,      // the fixed text "0"
    Empty,     // present and empty
};

struct AttrRule {
    const char* attribute;
    Form form;
    const char* column = nullptr;   // when it differs from the attribute
};
using AttrRules = std::vector<AttrRule>;

QString formValue(const CostRow& row, const AttrRule& rule);
// Sets the attributes in rule order (which is their order in the file).
void applyRules(xmlbind::TXMLNode& node, const CostRow& row, const AttrRules& rules);
void setAttr(xmlbind::TXMLNode& node, const char* attribute, const QString& value);
// The same for an element that holds none of the rules' attributes yet (a
// row element just added): each is appended without looking for it first,
// and values of a live row go from the database's text to the element
// without passing through QString. The written bytes are applyRules' own.
void appendRules(xmlbind::TXMLNode& node, const CostRow& row, const AttrRules& rules);
void appendAttr(xmlbind::TXMLNode& node, const char* attribute, const QString& value);
// The same on an element of a document's tree that has no node object
// (the rows of a large unit: one object each would cost more than the row).
void appendRules(pugi::xml_node node, const CostRow& row, const AttrRules& rules);
void appendAttr(pugi::xml_node node, const char* attribute, const QString& value);

} // namespace cost
