#pragma once
// What both programs' unit-project pages share beside the page model: the
// norm edition of a unit, the row rules (lock flag, names shown on one
// line), the row commands behind 增加, 插入, 删除 and 全部删除 (each in one
// transaction on the unprefixed tables, the page's table, filter and
// new-row values given as data) and the day-work rows grouped by kind.

#include "cost/frames/PageModel.h"

#include <QAbstractTableModel>
#include <QString>
#include <QVariant>

#include <functional>

namespace sqlite { class ProjectDataModule; }

namespace cost {

enum TZyxx_DE { zdeNull, zdeRV2008, zdeRV2016 };

// The value as an integer, def when it does not read as one.
int intDef(const QVariant& v, int def);
// Line feeds and carriage returns shown as spaces.
QString nameDisplayText(const QString& text);
// A row's lock flag: its BJBZ read as an integer (default 0) is 1 or more.
bool rowLocked(const TPageModel& grid, int row);

// The rows one page's commands work on.
struct TRowPage {
    enum Kind { Plain, Bill, Measure, DayWork };
    QString table;          // unprefixed table
    QString filter;         // the page's rows of the unit: "FYLB=21"
    QString values;         // kind columns of a new row: "FYLB=21,DJ=1"
    QString insertValues;   // the same for an inserted row
    QString order = QStringLiteral("XH");   // the order number the commands keep
    Kind kind = Plain;
    bool valid() const { return !table.isEmpty(); }
};

// One command's context: the data module, the page's grid (its rows as
// shown), the unit, and how the page reads its rows again afterwards.
struct TRowContext {
    sqlite::ProjectDataModule& dm;
    TPageModel& grid;
    TRowPage page;
    int zyid = 0;
    std::function<void()> reopen;
};

// Each returns the row to focus (-1: none) and shows its message on
// failure; the database is then as before the command.
int addRow(const TRowContext& c, int focused);
int insertRow(const TRowContext& c, int focused);
int deleteRow(const TRowContext& c, int focused);
int deleteAllRows(const TRowContext& c);

// The day-work grid's rows as shown: per group (FYLB 331, 332, 333) a
// caption row, the group's rows (edits go to the page's grid) and a row
// with the group's sum of 合价 and, under 备注, the group's text.
class TDayWorkRows : public QAbstractTableModel {
    Q_OBJECT
public:
    using GroupText = std::function<QString(const QVariant& fylb)>;
    TDayWorkRows(TPageModel* grid, GroupText caption, GroupText footerText = {}, QObject* parent = nullptr);
    int sourceRow(int line) const;   // -1 for a caption or sum row
    int lineOf(int sourceRow) const;
    bool isCaption(int line) const;
    bool isFooter(int line) const;
    // The sum of 合价 of one group.
    double groupSum(int fylb) const;
    // The first data group's kind (0 without rows).
    int firstGroup() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    void rebuild();
    enum Kind { Caption, Data, Footer };
    struct Line {
        Kind kind;
        int source;
        QVariant group;
    };
    TPageModel* m_grid;
    GroupText m_caption;
    GroupText m_footerText;
    QVector<Line> m_lines;
};

} // namespace cost
