#pragma once
// A grid's rows: a table model over one page statement of the project
// database, read in batches so a large unit opens without holding every row.
// Its columns are declared in the grid's order (field, caption, band,
// hidden, read-only, mask, lookup, check box). An accepted edit is posted at
// once to the table the statement names, the row found by that table's key
// column, after the page's before-post rule; read-only columns, read-only
// grids and rows the page's rule locks are refused here, so no view, paste
// or keyboard path can change them.

#include "cost/model/CostValueForms.h"

#include <QAbstractTableModel>
#include <QMap>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

#include <functional>
#include <optional>

namespace sqlite { class Connection; }

namespace cost {

struct TGridColumn {
    QString field;
    QString caption;
    bool hidden = false;
    bool readOnly = false;
    std::optional<NumberMask> mask;     // display mask of a number
    QMap<QString, QString> lookup;      // stored value -> shown text
    bool check = false;                 // shown as a check box (1 / 0)
    // A number the user types: anything that does not read as a finite
    // number, empty included, is refused with a word and the cell keeps
    // its value (a negative number is a number). Without it a masked
    // column stores empty text as NULL.
    bool number = false;
    QString band;                       // band caption on banded grids
};

class TPageModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Band captions come under this role of the horizontal header.
    static constexpr int BandRole = Qt::UserRole + 1;

    TPageModel(const QString& name, QVector<TGridColumn> columns, QObject* parent = nullptr);

    const QString& name() const { return m_name; }
    const QVector<TGridColumn>& columns() const { return m_columns; }
    int columnOf(const QString& field) const;   // -1 when not declared
    void setLookup(int column, QMap<QString, QString> lookup) { m_columns[column].lookup = std::move(lookup); }

    // Whether the grid allows editing at all.
    void setEditable(bool editable) { m_editable = editable; }
    bool editable() const { return m_editable; }
    // Refuses an edit of a declared column on a row (true = refused).
    using EditRule = std::function<bool(int row, int column)>;
    void setEditRule(EditRule rule) { m_editRule = std::move(rule); }
    // The page's before-post rule on the whole row about to be written.
    using BeforePost = std::function<void(QVariantMap&)>;
    void setBeforePost(BeforePost rule) { m_beforePost = std::move(rule); }
    // Replaces the shown text of a cell (after the mask and lookup).
    using DisplayText = std::function<QString(int row, int column, const QString& text)>;
    void setDisplayText(DisplayText rule) { m_displayText = std::move(rule); }
    // Runs inside the transaction of a row's UPDATE with the row as posted;
    // an exception rolls the row back and refuses the edit.
    using PostWith = std::function<void(int row, int column, const QVariantMap& posted)>;
    void setPostWith(PostWith hook) { m_postWith = std::move(hook); }
    // Runs after an accepted edit was written.
    using Posted = std::function<void(int row, int column)>;
    void setPosted(Posted hook) { m_posted = std::move(hook); }

    // Discards the rows and reads the statement again (one model reset).
    void open(sqlite::Connection& db, const QString& sql, const QVariantMap& params);
    // Closed: no statement, no rows.
    void close();
    bool isActive() const { return m_db != nullptr; }
    const QString& sql() const { return m_sql; }
    // The table the statement reads and its key column ("" when none).
    QString tableName() const;
    QString keyField() const;

    // Every row read so far; reading the rest on demand.
    void fetchAll();
    QVariant value(int row, const QString& field) const;
    QVariantMap rowAt(int row) const;
    const QStringList& fieldNames() const { return m_fields; }

    // The text a cell shows.
    QString displayText(int row, int column) const;
    // Whether an edit of the cell would be accepted now.
    bool canEdit(int row, int column) const;
    // Writes an edit; false (and the database unchanged) when refused.
    bool post(int row, int column, const QVariant& value, QString* error = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    static constexpr int kBatch = 256;

Q_SIGNALS:
    // A refused post (before-post rule or database error) with its message.
    void postFailed(const QString& message);

private:
    QVector<QVector<QVariant>> readBatch(int offset, int limit);

    QString m_name;
    QVector<TGridColumn> m_columns;
    QVector<int> m_fieldOfColumn;       // index into m_fields, -1 when absent
    bool m_editable = false;
    EditRule m_editRule;
    BeforePost m_beforePost;
    DisplayText m_displayText;
    Posted m_posted;
    PostWith m_postWith;

    sqlite::Connection* m_db = nullptr;
    QString m_sql;
    QVariantMap m_params;
    QStringList m_fields;
    QVector<QVector<QVariant>> m_rows;
    bool m_atEnd = true;
};

// The numbers' display: a mask applied to a value that reads as a number;
// NULL and empty text show nothing, other text shows as stored.
QString maskedText(const QVariant& value, std::optional<NumberMask> mask);

// A typed number as a number column takes it: full-width digits and signs
// as their ordinary forms, blanks around it dropped, the C locale's decimal
// form only. False with the user's reason (what was typed, what the cell
// keeps) when it is not a finite number; shownOld is the cell's text.
bool readTypedNumber(const QString& typed, const QString& caption, const QString& shownOld, double* number,
                     QString* reason);

} // namespace cost
