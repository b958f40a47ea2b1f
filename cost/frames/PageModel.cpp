/*
 * Reads one SQL statement into memory in batches, shows it as a Qt table, and writes single-cell
 * edits back to the table named in that statement. open must succeed before rows can be fetched or
 * edited, since both depend on the connection it stores. Views pull further batches through
 * canFetchMore and fetchMore. Edits arrive through setData and go to post, which checks, converts,
 * updates and re-reads the row. Cached rows are addressed by field position, and m_fieldOfColumn
 * translates a declared column into that position.
 */
#include "cost/frames/PageModel.h"

#include "common/ErrorText.h"
#include "common/RmbConvert.h"
#include "common/sqlite/Connection.h"
#include "common/sqlite/Query.h"
#include "common/sqlite/Transaction.h"
#include "common/velCommon.h"

#include <QRegularExpression>

#include <cmath>

namespace cost {

// NULL gives an empty string, and text that is blank or does not parse as a number comes back
// unmasked. The mask therefore never hides what is really stored.
QString maskedText(const QVariant& value, std::optional<NumberMask> mask)
{
    if (value.isNull())
        return {};
    const QString text = RmbConvert::valueText(value);
    if (!mask || text.trimmed().isEmpty())
        return text;
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    return ok ? formatCostNumber(number, *mask) : text;
}

// Writes *number only on success and *reason only on failure, so the caller must look at the
// result before reading either.
bool readTypedNumber(const QString& typed, const QString& caption, const QString& shownOld, double* number,
                     QString* reason)
{
    const QString text = velCommon::ToHalfWidth(typed).trimmed();
    const QString kept = shownOld.trimmed().isEmpty()
                             ? QStringLiteral("保持为空。")
                             : QStringLiteral("保留原值：") + shownOld.trimmed() + QStringLiteral("。");
    const QString head = QStringLiteral("输入的数值不对！\n");
    if (text.isEmpty()) {
        *reason = head + caption + QStringLiteral("不能为空，") + kept;
        return false;
    }
    // Only digits, one point, a sign in front and an exponent: "12..5",
    // "0x10", "inf" and "九百" are texts, not numbers.
    static const QRegularExpression form(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    bool ok = form.match(text).hasMatch();
    const double value = ok ? text.toDouble(&ok) : 0.0;
    if (ok && std::isfinite(value)) {
        *number = value;
        return true;
    }
    // Matching the form again separates the two failures. "1e999" has the right form but overflows
    // a double, so it is reported as out of range; "12..5" fails the form and is reported as not a
    // number.
    const QString quoted = QStringLiteral("“") + typed.trimmed() + QStringLiteral("”");
    *reason = head + quoted
              + (form.match(text).hasMatch() ? QStringLiteral("超出数值范围，") : QStringLiteral("不是数值，"))
              + caption + kept;
    return false;
}

TPageModel::TPageModel(const QString& name, QVector<TGridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), m_name(name), m_columns(std::move(columns))
{
    setObjectName(name);
    // Keeps one entry per declared column from the start, so displayText and data can index it
    // even before a statement is open.
    m_fieldOfColumn.fill(-1, m_columns.size());
}

int TPageModel::columnOf(const QString& field) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TPageModel::open(sqlite::Connection& db, const QString& sql, const QVariantMap& params)
{
    beginResetModel();
    m_db = &db;
    m_sql = sql;
    m_params = params;
    m_rows.clear();
    // Must be empty before the read, because readBatch takes the column names only when it finds
    // none; otherwise the names of the previous statement would stay.
    m_fields.clear();
    m_atEnd = false;
    try {
        m_rows = readBatch(0, kBatch);
    } catch (...) {
        // A failed open leaves the model inactive with no rows. The reset begun above has to be
        // ended before rethrowing, or attached views would be left in the middle of it.
        m_db = nullptr;
        m_atEnd = true;
        m_fieldOfColumn.fill(-1, m_columns.size());
        endResetModel();
        throw;
    }
    // A short batch proves the end. With exactly 256 rows the end is still unknown, and a later
    // fetch that returns nothing settles it.
    m_atEnd = m_rows.size() < kBatch;
    for (int i = 0; i < m_columns.size(); ++i) {
        m_fieldOfColumn[i] = -1;
        for (int f = 0; f < m_fields.size(); ++f)
            if (m_fields[f].compare(m_columns[i].field, Qt::CaseInsensitive) == 0)
                m_fieldOfColumn[i] = f;
    }
    endResetModel();
}

void TPageModel::close()
{
    beginResetModel();
    m_db = nullptr;
    m_sql.clear();
    m_params.clear();
    m_rows.clear();
    m_fields.clear();
    m_atEnd = true;
    m_fieldOfColumn.fill(-1, m_columns.size());
    endResetModel();
}

// Each call prepares a fresh statement and binds the parameters again, so no cursor stays open
// between batches. The offset is the number of rows already held, which makes the next batch
// continue where the last stopped. A limit of -1 means no limit in SQLite.
QVector<QVector<QVariant>> TPageModel::readBatch(int offset, int limit)
{
    // The page statements end in their ORDER BY; the batch bounds follow it.
    sqlite::Statement st = m_db->prepare(
        m_sql + QStringLiteral(" LIMIT %1 OFFSET %2").arg(limit).arg(offset));
    for (auto it = m_params.cbegin(); it != m_params.cend(); ++it)
        st.bind(it.key(), it.value());
    QVector<QVector<QVariant>> rows;
    if (m_fields.isEmpty())
        m_fields = st.columnNames();
    while (st.step()) {
        QVector<QVariant> row(st.columnCount());
        for (int c = 0; c < row.size(); ++c)
            row[c] = st.value(c);
        rows << row;
    }
    return rows;
}

QString TPageModel::tableName() const
{
    // Takes the first FROM followed by a plain word: "SELECT * FROM ZT_HLB ORDER BY HLID" gives
    // "ZT_HLB". A subquery placed before the main FROM would be matched instead, and post updates
    // whatever table is found here.
    static const QRegularExpression from(QStringLiteral("\\bFROM\\s+(\\w+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = from.match(m_sql);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString TPageModel::keyField() const
{
    // The prefix is dropped only to choose the key: "ZT_HLB" becomes "HLB" and gives "HLID", while
    // post still updates the full name. Tables not listed fall back to "ID".
    QString table = tableName().toUpper();
    if (table.startsWith(QLatin1String("ZT_")))
        table = table.mid(3);
    if (table == QLatin1String("FBFXQD"))
        return QStringLiteral("ZMID");
    if (table == QLatin1String("HLB"))
        return QStringLiteral("HLID");
    if (table == QLatin1String("ZYXX"))
        return QStringLiteral("ZYID");
    if (table == QLatin1String("XMXX"))
        return QStringLiteral("XMID");
    return table.isEmpty() ? QString() : QStringLiteral("ID");
}

void TPageModel::fetchAll()
{
    if (!canFetchMore({}))
        return;
    // The rest in one reading: each batch would order the rows again.
    QVector<QVector<QVariant>> more;
    try {
        more = readBatch(int(m_rows.size()), -1);
    } catch (const std::exception& e) {
        // Marking the end after a failure stops views from asking for the same failing read again.
        // Rows already loaded stay.
        m_atEnd = true;
        Q_EMIT postFailed(common::failureReasonText(QString::fromUtf8(e.what())));
        return;
    }
    m_atEnd = true;
    if (more.isEmpty())
        return;
    // The last index is inclusive: with 256 rows held and 44 more read, rows 256 to 299 are
    // announced.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + more.size() - 1));
    m_rows += more;
    endInsertRows();
}

QVariant TPageModel::value(int row, const QString& field) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    for (int f = 0; f < m_fields.size(); ++f)
        if (m_fields[f].compare(field, Qt::CaseInsensitive) == 0)
            return m_rows[row][f];
    return {};
}

QVariantMap TPageModel::rowAt(int row) const
{
    QVariantMap map;
    if (row < 0 || row >= m_rows.size())
        return map;
    for (int f = 0; f < m_fields.size(); ++f)
        map.insert(m_fields[f], m_rows[row][f]);
    return map;
}

QString TPageModel::displayText(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return {};
    const TGridColumn& c = m_columns[column];
    const int f = m_fieldOfColumn[column];
    // A declared column the statement does not return is treated as NULL and shows empty, unless
    // the display hook supplies text.
    const QVariant v = f < 0 ? QVariant() : m_rows[row][f];
    QString text;
    // A lookup takes precedence over the mask. The key is trimmed before the search, and a value
    // with no entry shows as stored.
    if (!c.lookup.isEmpty())
        text = v.isNull() ? QString() : c.lookup.value(v.toString().trimmed(), v.toString());
    else
        text = maskedText(v, c.mask);
    return m_displayText ? m_displayText(row, column, text) : text;
}

bool TPageModel::canEdit(int row, int column) const
{
    if (!m_editable || !m_db || row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return false;
    // The statement must return the key column with a value, since the UPDATE finds its row by it.
    // A result without the key is read-only in effect.
    if (m_columns[column].readOnly || m_fieldOfColumn[column] < 0 || keyField().isEmpty()
        || value(row, keyField()).isNull())
        return false;
    return !(m_editRule && m_editRule(row, column));
}

bool TPageModel::post(int row, int column, const QVariant& value, QString* error)
{
    // This refusal gives no message and no signal, unlike the later ones.
    if (!canEdit(row, column))
        return false;
    const TGridColumn& c = m_columns[column];
    QVariant stored = value;
    // The text "true" needs its own test because toInt gives 0 for it. The stored value is always
    // 1 or 0.
    if (c.check)
        stored = value.toInt() != 0 || value.toString() == QLatin1String("true") ? 1 : 0;
    else if (c.number) {
        double number = 0;
        QString reason;
        if (!readTypedNumber(value.toString(), c.caption, displayText(row, column), &number, &reason)) {
            if (error)
                *error = reason;
            Q_EMIT postFailed(reason);
            return false;
        }
        stored = number;
    } else if (c.mask) {
        const QString text = value.toString().trimmed();
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (text.isEmpty())
            stored = QVariant();
        else if (ok)
            stored = number;
        else {
            if (error)
                *error = QStringLiteral("输入的数值不对！");
            Q_EMIT postFailed(QStringLiteral("输入的数值不对！"));
            return false;
        }
    }
    // The rule works on a copy and may change other fields too. The cached row stays as it was
    // until the write has gone through.
    QVariantMap rowValues = rowAt(row);
    sqlite::setFieldValue(rowValues, c.field, stored);
    try {
        if (m_beforePost)
            m_beforePost(rowValues);
    } catch (const sqlite::PostRefused& refused) {
        if (error)
            *error = refused.message();
        Q_EMIT postFailed(refused.message());
        return false;
    }
    const QString key = keyField();
    // Field names come from the declarations and the statement's own
    // columns, never from input; every value is bound.
    QStringList sets;
    QVariantList values;
    for (int f = 0; f < m_fields.size(); ++f) {
        const QVariant next = sqlite::fieldValue(rowValues, m_fields[f]);
        // Fields the rule changed are written along with the edited one. The edited field is
        // included even when its value is equal, so the SET list is never empty.
        if (next != m_rows[row][f] || f == m_fieldOfColumn[column]) {
            sets << QStringLiteral("\"%1\"=?").arg(m_fields[f]);
            values << next;
        }
    }
    // The key goes last to match the placeholder in WHERE, and comes from the cached row rather
    // than the copy, so the row is found by its value before the edit.
    values << this->value(row, key);
    try {
        // The row and what the page writes with it stand or fall together.
        sqlite::Transaction tx(*m_db);
        m_db->execute(QStringLiteral("UPDATE %1 SET %2 WHERE \"%3\"=?").arg(tableName(), sets.join(QLatin1Char(',')), key),
                      values);
        // Runs after the UPDATE and before the commit, so an exception here skips the commit and
        // undoes both.
        if (m_postWith)
            m_postWith(row, column, rowValues);
        tx.commit();
        // Read the row back as stored (column affinity decides the type).
        sqlite::Statement st = m_db->prepare(
            QStringLiteral("SELECT * FROM %1 WHERE \"%2\"=?").arg(tableName(), key));
        st.bind(1, this->value(row, key));
        if (st.step())
            for (int f = 0; f < m_fields.size(); ++f) {
                const int i = st.columnIndex(m_fields[f]);
                // A field the table itself lacks, such as a computed column, keeps its cached
                // value.
                if (i >= 0)
                    m_rows[row][f] = st.value(i);
            }
    } catch (const std::exception& e) {
        // SQLite's own English goes to the log; the user reads its reason.
        const QString message = common::failureReasonText(QString::fromUtf8(e.what()));
        if (error)
            *error = message;
        Q_EMIT postFailed(message);
        return false;
    }
    // The whole row is announced because the rule may have changed other cells. The posted hook
    // follows, so it already sees the values read back.
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    if (m_posted)
        m_posted(row, column);
    return true;
}

int TPageModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TPageModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TPageModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const TGridColumn& c = m_columns[index.column()];
    const int f = m_fieldOfColumn[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        return c.check ? QVariant() : QVariant(displayText(index.row(), index.column()));
    case Qt::EditRole:
        // Editors receive the stored value, not the masked text, so opening a cell does not round
        // it.
        return f < 0 ? QVariant() : m_rows[index.row()][f];
    case Qt::CheckStateRole:
        // Other columns must return an empty value here, or views would draw a check box in them.
        if (!c.check)
            return {};
        return f >= 0 && m_rows[index.row()][f].toInt() != 0 ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        return c.mask ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
        return {};
    }
}

QVariant TPageModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    if (section < 0 || section >= m_columns.size())
        return {};
    // A banded grid shows its bands over the columns.
    if (role == Qt::DisplayRole)
        return m_columns[section].band.isEmpty() ? m_columns[section].caption : m_columns[section].band;
    if (role == BandRole)
        return m_columns[section].band;
    return {};
}

Qt::ItemFlags TPageModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Goes through canEdit for each cell, so a change in the edit rule takes effect the next time
    // a view asks.
    if (canEdit(index.row(), index.column()))
        f |= m_columns[index.column()].check ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
}

bool TPageModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    // Qt::Checked is 2, so it is turned into the 1 that the column stores.
    if (role == Qt::CheckStateRole)
        return post(index.row(), index.column(), value.toInt() == Qt::Checked ? 1 : 0);
    if (role != Qt::EditRole)
        return false;
    return post(index.row(), index.column(), value);
}

bool TPageModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_db && !m_atEnd;
}

void TPageModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    QVector<QVector<QVariant>> more;
    try {
        more = readBatch(int(m_rows.size()), kBatch);
    } catch (const std::exception& e) {
        m_atEnd = true;
        Q_EMIT postFailed(common::failureReasonText(QString::fromUtf8(e.what())));
        return;
    }
    // A full batch of 256 leaves the end open, so the view will ask again.
    m_atEnd = more.size() < kBatch;
    if (more.isEmpty())
        return;
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + more.size() - 1));
    m_rows += more;
    endInsertRows();
}

} // namespace cost
