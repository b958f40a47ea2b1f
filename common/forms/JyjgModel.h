#pragma once
// The findings of a check (the table JYJG) as the result view shows them:
// grouped by section (BDID), single project (XMID), unit project (ZYID) and
// sheet (JYLB), groups in ascending order of their value, the findings of a
// group in the order they were read. Read only. Both programs' result views
// use it; each edition names its own columns.

#include <QAbstractItemModel>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <vector>

namespace sqlite { class Query; }

class TJyjgModel : public QAbstractItemModel {
    Q_OBJECT
public:
    struct Column {
        QString caption;
        QString field;            // empty: bound to no field, always empty
        bool hidden = false;
        bool severity = false;    // CWLB shown as "警告" or "错误"
        bool centred = false;
        int width = 0;            // initial width in pixels; 0: the grid's default
    };
    // The grouping fields, outermost first.
    static const QStringList& groupFields();

    explicit TJyjgModel(QObject* parent = nullptr);

    void setColumns(const QVector<Column>& columns);
    // Sheet titles only up to this number (0: every number of the table).
    void setKindLimit(int highest) { m_kindLimit = highest; }
    const QVector<Column>& columns() const { return m_columns; }

    // Takes the rows of an open query (fields by name, any case); a closed
    // query gives no rows.
    void load(const sqlite::Query& query);
    void load(const QStringList& fields, const QVector<QVector<QVariant>>& rows);

    int findingCount() const { return int(m_rows.size()); }
    // -1 for a finding, else the grouping level (0 BDID ... 3 JYLB).
    int groupLevel(const QModelIndex& index) const;
    bool isGroup(const QModelIndex& index) const { return groupLevel(index) >= 0; }
    // The text drawn on a group row.
    QString groupLabel(const QModelIndex& index) const;

    // The label of a sheet number (empty for a number outside the table).
    static QString kindTitle(const QVariant& jylb);
    // "警告" for a stored "0", "错误" for anything else.
    static QString severityText(const QVariant& cwlb);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Node {
        int parent = -1;
        int level = -1;        // -1 root, 0-3 groups, 4 a finding
        QVariant value;        // the group's value
        int row = -1;          // a finding's data row
        int rowInParent = 0;
        QString label;
        std::vector<int> children;
        QHash<QString, int> childByKey;
    };
    void rebuild();
    QVariant field(int row, const QString& name) const;
    const Node& nodeOf(const QModelIndex& index) const;

    QVector<Column> m_columns;
    int m_kindLimit = 0;
    QStringList m_fields;                 // upper case
    QVector<QVector<QVariant>> m_rows;
    std::vector<Node> m_nodes;            // m_nodes[0] is the root
};
