/*
 * Holds rows of text with one current row, which is edited through a buffer. SetFieldValue opens
 * the edit if needed and writes the buffer; Post copies it into the rows and Cancel drops it.
 * Moving to another row or appending posts a pending edit first. The owner joins in through the
 * hooks called around edit, post and delete. Views see the visible fields as columns, while hidden
 * fields are reached by name.
 */
#include "content/rowtables/RowTable.h"

#include "common/velCommon.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace content {

TRowTable::TRowTable(std::vector<TRowField> fields, QObject* parent)
    : QAbstractTableModel(parent), m_fields(std::move(fields))
{
    for (int i = 0; i < static_cast<int>(m_fields.size()); ++i) {
        // For a hidden field followed by two visible ones, m_columnOf becomes -1, 0, 1 and
        // m_visible becomes 1, 2. Of two fields with the same name, the first is the one found by
        // name.
        m_columnOf.push_back(m_fields[i].visible ? static_cast<int>(m_visible.size()) : -1);
        if (m_fields[i].visible)
            m_visible.push_back(i);
        m_readOnly << false;
        if (!m_fieldIndex.contains(m_fields[i].name))
            m_fieldIndex.insert(m_fields[i].name, i);
    }
}

int TRowTable::FieldIndex(const QString& name) const
{
    return m_fieldIndex.value(name, -1);
}

QString TRowTable::cut(int field, const QString& text) const
{
    // A character takes at most two GBK bytes, ASCII one: most texts fit
    // without being encoded.
    const int size = m_fields[field].size;
    // With size 10, five characters pass here and eight ASCII ones pass the next test; eight
    // Chinese ones need 16 bytes and are truncated.
    if (size <= 0 || text.size() * 2 <= size)
        return text;
    if (text.size() <= size && std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return text;
    return velCommon::TruncateAnsiBytes(text, size, QString());
}

void TRowTable::SetRecNo(int row)
{
    if (row < 0 || row >= RecordCount() || row == m_current)
        return;
    // Post writes to m_rows[m_current], so it must run before m_current changes.
    if (Editing())
        Post();
    m_current = row;
}

QString TRowTable::FieldValue(const QString& name) const
{
    const int f = FieldIndex(name);
    if (f < 0 || m_current < 0)
        return {};
    return Editing() ? m_buffer.value(f) : m_rows[m_current].value(f);
}

QString TRowTable::Value(int row, const QString& name) const
{
    const int f = FieldIndex(name);
    if (f < 0 || row < 0 || row >= RecordCount())
        return {};
    return row == m_current && Editing() ? m_buffer.value(f) : m_rows[row].value(f);
}

void TRowTable::SetFieldValue(const QString& name, const QString& text)
{
    const int f = FieldIndex(name);
    // Reading an unknown field gives an empty text, but writing one throws, so a lost value is
    // noticed.
    if (f < 0)
        throw std::invalid_argument(QStringLiteral("没有字段 %1").arg(name).toStdString());
    SetFieldValue(f, text);
}

void TRowTable::SetFieldValue(int f, const QString& text)
{
    if (f < 0 || f >= static_cast<int>(m_fields.size()))
        throw std::invalid_argument("no field " + std::to_string(f));
    if (!Editing()) {
        if (IsEmpty())
            Append();
        else
            Edit();
    }
    m_buffer[f] = cut(f, text);
    if (const int col = m_columnOf[f]; col >= 0)
        emit dataChanged(index(m_current, col), index(m_current, col));
}

void TRowTable::Edit()
{
    if (Editing())
        return;
    if (m_current < 0) {
        Append();
        return;
    }
    m_buffer = m_rows[m_current];
    m_state = TRowState::Edit;
    // Called only on the change from browsing to editing; Append does not call it.
    if (AfterEdit)
        AfterEdit();
}

void TRowTable::Append()
{
    if (Editing())
        Post();
    // Counted after Post, whose hook may reload the rows.
    const int row = RecordCount();
    beginInsertRows({}, row, row);
    m_rows << QStringList(static_cast<int>(m_fields.size()), QString());
    endInsertRows();
    m_current = row;
    m_buffer = m_rows[row];
    m_state = TRowState::Insert;
}

void TRowTable::Post()
{
    if (!Editing())
        return;
    // The row is still being edited here, so the hook can change the buffer; if it throws, the row
    // stays in edit.
    if (BeforePost)
        BeforePost();
    m_rows[m_current] = m_buffer;
    // Browse comes before the signal, so views read the stored row; AfterPost comes last because
    // it may replace all rows.
    m_state = TRowState::Browse;
    emit dataChanged(index(m_current, 0), index(m_current, columnCount() - 1));
    if (AfterPost)
        AfterPost();
}

void TRowTable::Cancel()
{
    // A view may move the current row while rows go: keep the one removed.
    const int row = m_current;
    const bool inserted = m_state == TRowState::Insert;
    // Set before the row goes, so that a row change by a view does not post the buffer being
    // dropped.
    m_state = TRowState::Browse;
    m_buffer.clear();
    if (inserted) {
        beginRemoveRows({}, row, row);
        m_rows.removeAt(row);
        endRemoveRows();
        // Cancelling index 2 of three rows gives 1; cancelling the sole row gives min(0, -1) = -1,
        // no current row.
        m_current = std::min(row, RecordCount() - 1);
    }
}

void TRowTable::Delete()
{
    if (m_state == TRowState::Insert) {
        // A new row that was never posted goes without the delete hooks.
        Cancel();
        return;
    }
    m_state = TRowState::Browse;
    if (m_current < 0)
        return;
    if (BeforeDelete)
        BeforeDelete();
    const int row = m_current;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
    m_current = std::min(row, RecordCount() - 1);
    if (AfterDelete)
        AfterDelete();
}

void TRowTable::Load(const QList<QStringList>& rows)
{
    beginResetModel();
    m_rows.clear();
    for (const QStringList& r : rows) {
        // Short rows are filled up with empty texts and extra values are ignored.
        QStringList row(static_cast<int>(m_fields.size()), QString());
        for (int f = 0; f < row.size() && f < r.size(); ++f)
            row[f] = cut(f, r[f]);
        m_rows << row;
    }
    // State and current row are set before the reset is announced, because views read the table
    // while handling it. No hook is called, so an owner may load from inside one.
    m_state = TRowState::Browse;
    m_current = m_rows.isEmpty() ? -1 : 0;
    endResetModel();
}

QStringList TRowTable::EmptyRequiredLabels() const
{
    QStringList labels;
    for (int f = 0; f < static_cast<int>(m_fields.size()); ++f)
        if (m_fields[f].required && FieldValue(m_fields[f].name).isEmpty())
            labels << m_fields[f].label;
    return labels;
}

bool TRowTable::RowBlank(int row) const
{
    if (row < 0 || row >= RecordCount())
        return true;
    const QStringList& values = row == m_current && Editing() ? m_buffer : m_rows[row];
    // Hidden fields count as well, and a single space makes the row not blank.
    return std::all_of(values.begin(), values.end(), [](const QString& v) { return v.isEmpty(); });
}

int TRowTable::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : RecordCount();
}

int TRowTable::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_visible.size());
}

int TRowTable::fieldOfColumn(int column) const
{
    return column >= 0 && column < static_cast<int>(m_visible.size()) ? m_visible[column] : -1;
}

QVariant TRowTable::data(const QModelIndex& index, int role) const
{
    const int f = fieldOfColumn(index.column());
    if (!index.isValid() || f < 0 || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return Value(index.row(), m_fields[f].name);
}

QVariant TRowTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    const int f = fieldOfColumn(section);
    return f < 0 ? QVariant() : QVariant(m_fields[f].label);
}

bool TRowTable::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const int f = fieldOfColumn(index.column());
    // m_readOnly holds back edits from views only; SetFieldValue still writes such a field, which
    // is how the dialogs fill it.
    if (!index.isValid() || f < 0 || role != Qt::EditRole || m_readOnly[f])
        return false;
    SetRecNo(index.row());
    SetFieldValue(m_fields[f].name, value.toString());
    return true;
}

Qt::ItemFlags TRowTable::flags(const QModelIndex& index) const
{
    const int f = fieldOfColumn(index.column());
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (f >= 0 && !m_readOnly[f])
        flags |= Qt::ItemIsEditable;
    return flags;
}

void TRowTable::setReadOnlyField(const QString& name, bool readOnly)
{
    const int f = FieldIndex(name);
    if (f >= 0)
        m_readOnly[f] = readOnly;
}

QString emptyFieldsWarning(const QStringList& labels)
{
    // Two labels give the warning, a line break, then the first label, a tab and the second.
    return QStringLiteral("存在为空的字段，请检查录入项:\n") + labels.join(QLatin1Char('\t'));
}

} // namespace content
