#pragma once
// A row table of the node editor: declared text fields (size in GBK bytes,
// display label, required tag), rows of text, a current record, the edit and
// insert state with post, cancel and delete, and the events the pages hook
// into. Shown in a QTableView through the model interface; nothing of it
// reaches SQL.

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace content {

struct TRowField {
    QString name;
    int size = 0;          // GBK bytes; 0 = unlimited
    QString label;         // column caption
    bool required = false;
    bool visible = true;
};

enum class TRowState { Browse, Edit, Insert };

class TRowTable : public QAbstractTableModel {
public:
    explicit TRowTable(std::vector<TRowField> fields, QObject* parent = nullptr);

    const std::vector<TRowField>& fields() const { return m_fields; }
    int FieldIndex(const QString& name) const;   // -1 when none
    int RecordCount() const { return static_cast<int>(m_rows.size()); }
    bool IsEmpty() const { return m_rows.isEmpty(); }
    TRowState State() const { return m_state; }
    bool Editing() const { return m_state != TRowState::Browse; }

    // The current record (0-based; -1 when the table is empty). Moving posts
    // a pending edit first, as a data set does.
    int RecNo() const { return m_current; }
    void SetRecNo(int row);

    // The current record's value (the edit buffer while editing).
    QString FieldValue(const QString& name) const;
    QString Value(int row, const QString& name) const;
    QStringList Row(int row) const { return m_rows.value(row); }
    // Sets a field of the current record; starts editing when browsing (an
    // empty table starts a new row). Texts longer than the field are cut at a
    // character boundary.
    void SetFieldValue(const QString& name, const QString& text);
    // The same by FieldIndex (0 <= field < fields().size()).
    void SetFieldValue(int field, const QString& text);

    void Edit();
    // A new empty row at the end, being inserted.
    void Append();
    void Post();
    void Cancel();
    // Deletes the current record (a pending edit is dropped first).
    void Delete();
    // Rows as they are, without events (loading).
    void Load(const QList<QStringList>& rows);

    // The labels of required fields the current record leaves empty.
    QStringList EmptyRequiredLabels() const;
    // Every field of the row empty.
    bool RowBlank(int row) const;

    // Events; each may be empty.
    std::function<void()> AfterEdit, BeforePost, AfterPost, BeforeDelete, AfterDelete;

    // --- model interface (visible fields only) -------------------------------
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The field shown in a view column.
    int fieldOfColumn(int column) const;
    // Columns that the view must not edit (button and locked columns).
    void setReadOnlyField(const QString& name, bool readOnly = true);

private:
    QString cut(int field, const QString& text) const;
    std::vector<TRowField> m_fields;
    std::vector<int> m_visible;
    QHash<QString, int> m_fieldIndex;   // first field of a name
    std::vector<int> m_columnOf;        // view column of a field; -1 hidden
    QList<QStringList> m_rows;
    QStringList m_buffer;
    QList<bool> m_readOnly;
    TRowState m_state = TRowState::Browse;
    int m_current = -1;
};

// "存在为空的字段，请检查录入项:" with a line feed and the labels joined by tabs.
QString emptyFieldsWarning(const QStringList& labels);

} // namespace content
