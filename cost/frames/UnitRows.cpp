/*
 * Carries out a page's row commands in the database and shows the day-work rows in groups. A
 * command that needs positions first fetches the grid in full, then writes its statements in one
 * transaction. Once the transaction has run, the page reads its rows again, after a failure too,
 * and the returned row to focus is counted in the reread grid. Order numbers start at 1 and grid
 * rows at 0, so grid row r goes with number r+1. TDayWorkRows is a second model over the same
 * grid: it puts caption and sum lines between the grid's rows and passes the data and edits of
 * those rows through.
 */
#include "cost/frames/UnitRows.h"

#include "common/sqlite/ProjectDataModule.h"
#include "common/sqlite/Transaction.h"
#include "common/velCommon.h"
#include "cost/model/CostValueForms.h"
#include "platform/Prompter.h"

#include <QFont>

#include <algorithm>

namespace cost {

namespace {

const QString kHint = QStringLiteral("提示");

void say(const QString& text)
{
    platform::Prompter::instance().message(text, kHint);
}

// The bidder's own rows: BJBZ null, empty or below 1, read as the lock flag is.
const QString kBidderRow = QStringLiteral("ifnull(CAST(BJBZ AS INTEGER),0)<1");

// Day work: the rows from a position on move down by one. XH is text; its
// number decides.
QString shiftDayWork(const QString& table)
{
    // Bound values: the unit, then the position. The row standing at the position moves too, which
    // leaves that number free for the new row.
    return QStringLiteral("UPDATE %1 SET XH=CAST(XH AS INTEGER)+1 WHERE ZYID=? AND FYLB in (331,332,333) "
                          "AND CAST(XH AS INTEGER)>=?")
        .arg(table);
}

// A new row of a page ordered by another column than XH takes its position
// there too.
void numberAlsoInOrder(const TRowPage& rp, QStringList& columns, QVariantList& values, int position)
{
    // XH is already among the columns of every new row; adding it again would name it twice in the
    // insert.
    if (rp.order == QLatin1String("XH"))
        return;
    columns << rp.order;
    values << position;
}

// "FYLB=21,DJ=1" as columns and values.
void splitValues(const QString& assignments, QStringList& columns, QVariantList& values)
{
    // The example gives the columns FYLB and DJ with the values 21 and 1. An empty string adds
    // nothing, and a value that is no integer becomes 0.
    for (const QString& part : assignments.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        columns << part.section(QLatin1Char('='), 0, 0);
        values << part.section(QLatin1Char('='), 1).toInt();
    }
}

// Runs a command's statements in one transaction, its message on failure.
template <typename F>
bool inTransaction(sqlite::Connection& db, const char* failure, F&& body)
{
    // The catch runs after tx has left its scope, so no transaction is open while the message
    // waits for the user. The body reports failure by throwing; returning early from it still
    // commits.
    try {
        sqlite::Transaction tx(db);
        body();
        tx.commit();
        return true;
    } catch (const std::exception&) {
        say(QString::fromUtf8(failure));
        return false;
    }
}

// Rows of these two kinds have sub-rows and HLB contents. They are only ever appended, and
// deleting them leaves gaps in XH.
bool billKind(const TRowPage& rp)
{
    return rp.kind == TRowPage::Bill || rp.kind == TRowPage::Measure;
}

} // namespace

// Goes through the text, so null and empty values give def, and so does "2.5"; " 12 " gives 12.
int intDef(const QVariant& v, int def)
{
    bool ok = false;
    const int i = v.toString().trimmed().toInt(&ok);
    return ok ? i : def;
}

QString nameDisplayText(const QString& text)
{
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    shown.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return shown;
}

// A null or unreadable flag counts as unlocked.
bool rowLocked(const TPageModel& grid, int row)
{
    return intDef(grid.value(row, QStringLiteral("BJBZ")), 0) > 0;
}

// Appends a row to the page, or for day work to the end of the focused row's group. Returns -1
// without touching the database when the page has no table.
int addRow(const TRowContext& c, int focused)
{
    const TRowPage& rp = c.page;
    if (!rp.valid())
        return -1;
    TPageModel* grid = &c.grid;
    grid->fetchAll();
    const int n = grid->rowCount();
    sqlite::Connection& db = c.dm.conSDB;
    int position = n + 1;
    QStringList columns{QStringLiteral("GUID"), QStringLiteral("ZYID"), QStringLiteral("XH"), QStringLiteral("BJBZ")};
    QVariantList values;
    const bool ok = inTransaction(db, "增加数据异常！", [&] {
        // Deleted bill rows leave gaps, so the next number comes from the highest one in the unit,
        // not from the row count: XH 1, 2, 7 gives 8. An empty unit gives 1.
        if (billKind(rp))
            position = db.scalar(QStringLiteral("SELECT ifnull(max(CAST(XH AS INTEGER)),0) FROM %1 WHERE ZYID=?").arg(rp.table),
                                 {c.zyid})
                           .toInt()
                       + 1;
        // Same order as the columns above. BJBZ 0 makes the row unlocked, so the delete commands
        // can remove it later.
        values = {velCommon::NewGuidStr(), c.zyid, position, 0};
        if (rp.kind == TRowPage::DayWork) {
            // The new row joins the group of the focused row; without a focused row or with any
            // other kind it joins 331.
            int fylb = focused >= 0 ? intDef(grid->value(focused, QStringLiteral("FYLB")), 331) : 331;
            if (fylb != 332 && fylb != 333)
                fylb = 331;
            int first = 0, second = 0;
            for (int r = 0; r < n; ++r) {
                const int k = intDef(grid->value(r, QStringLiteral("FYLB")), 0);
                first += k == 331;
                second += k == 332;
            }
            // The number after the last row of the group. With two 331 rows, one 332 row and one
            // 333 row, a new 332 row gets 2+1+1=4, and the 333 row moves from 4 to 5.
            position = fylb == 331 ? first + 1 : fylb == 332 ? first + second + 1 : n + 1;
            // Has to come before the insert, or the new row would be moved along with the others.
            db.execute(shiftDayWork(rp.table), {c.zyid, position});
            // Entry 2 is XH, filled above with the position before the group was known.
            values[2] = position;
            columns << QStringLiteral("FYLB");
            values << fylb;
        } else {
            splitValues(rp.values, columns, values);
        }
        numberAlsoInOrder(rp, columns, values, position);
        db.insert(rp.table, columns, values);
    });
    if (c.reopen)
        c.reopen();
    if (!ok)
        return -1;
    // Day work lands inside the grid at position-1, held to the last row in case the reread grid
    // is shorter; the other kinds focus the last row.
    return rp.kind == TRowPage::DayWork ? std::min(position, grid->rowCount()) - 1 : grid->rowCount() - 1;
}

// Puts a row in the focused row's place and moves that row and the ones after it down. Bill kinds,
// and a focus outside the grid, append through addRow instead.
int insertRow(const TRowContext& c, int focused)
{
    const TRowPage& rp = c.page;
    if (!rp.valid() || billKind(rp))
        return addRow(c, focused);
    TPageModel* grid = &c.grid;
    grid->fetchAll();
    if (focused < 0 || focused >= grid->rowCount())
        return addRow(c, focused);
    sqlite::Connection& db = c.dm.conSDB;
    // The focused row's own number, which the new row takes over.
    const int p = focused + 1;
    const QString table = grid->tableName();
    const QString key = grid->keyField();
    const bool dayWork = rp.kind == TRowPage::DayWork;
    const bool ok = inTransaction(db, dayWork ? "增加数据异常！" : "插入数据异常！", [&] {
        QStringList columns{QStringLiteral("GUID"), QStringLiteral("ZYID"), QStringLiteral("XH"), QStringLiteral("BJBZ")};
        QVariantList values{velCommon::NewGuidStr(), c.zyid, p, 0};
        if (dayWork) {
            db.execute(shiftDayWork(rp.table), {c.zyid, p});
            int fylb = intDef(grid->value(focused, QStringLiteral("FYLB")), 331);
            if (fylb != 332 && fylb != 333)
                fylb = 331;
            columns << QStringLiteral("FYLB");
            values << fylb;
        } else {
            // Renumbers by place in the grid, not by adding 1 to the stored number. With row 2 of
            // five focused, rows 2 to 4 get 4 to 6 and the new row gets 3.
            for (int r = focused; r < grid->rowCount(); ++r)
                db.execute(QStringLiteral("UPDATE %1 SET %3=? WHERE \"%2\"=?").arg(table, key, rp.order),
                           {r + 2, grid->value(r, key)});
            // A page without its own values for inserted rows uses those of an added one.
            splitValues(rp.insertValues.isEmpty() ? rp.values : rp.insertValues, columns, values);
            numberAlsoInOrder(rp, columns, values, p);
        }
        db.insert(rp.table, columns, values);
    });
    if (c.reopen)
        c.reopen();
    return ok ? p - 1 : -1;
}

// Asks, then deletes the focused row. The lock is checked before the question, so the user is
// never asked about a row that must stay. Only day work has a message for a missing focus; other
// pages just return -1.
int deleteRow(const TRowContext& c, int focused)
{
    const TRowPage& rp = c.page;
    if (!rp.valid())
        return -1;
    platform::Prompter& prompter = platform::Prompter::instance();
    TPageModel* grid = &c.grid;
    grid->fetchAll();
    const bool dayWork = rp.kind == TRowPage::DayWork;
    const bool hasRow = focused >= 0 && focused < grid->rowCount();
    if (dayWork && !hasRow) {
        say(QStringLiteral("请选择需要删除的行"));
        return -1;
    }
    if (hasRow && rowLocked(*grid, focused)) {
        say(dayWork ? QStringLiteral("当前行为锁定行，不能删除！") : QStringLiteral("不能删除当前锁定行！"));
        return -1;
    }
    if (!hasRow || !prompter.ask(QStringLiteral("您确定要删除当前行吗？"), kHint))
        return -1;
    sqlite::Connection& db = c.dm.conSDB;
    const QString key = grid->keyField();
    const QString table = grid->tableName();
    const QVariant id = grid->value(focused, key);
    const bool measure = rp.kind == TRowPage::Measure;
    const bool ok = inTransaction(db, "删除记录异常！", [&] {
        if (billKind(rp)) {
            // ZMID ties the tables together: sub-rows carry it as text in BZ3, the contents in HLB
            // carry it in ZMID. For a measure row SJLB narrows the deletes to 5 for sub-rows and 4
            // for the row itself.
            const QVariant zmid = grid->value(focused, QStringLiteral("ZMID"));
            db.execute(QStringLiteral("DELETE FROM FBFXQD WHERE ZYID=? AND BZ3=? AND ") + kBidderRow
                           + (measure ? QStringLiteral(" AND SJLB=5") : QString()),
                       {c.zyid, zmid.toString()});
            db.execute(QStringLiteral("DELETE FROM FBFXQD WHERE ZMID=? AND ") + kBidderRow
                           + (measure ? QStringLiteral(" AND SJLB=4") : QString()),
                       {zmid});
            db.execute(QStringLiteral("DELETE FROM HLB WHERE ZMID=?"), {zmid});
            // Leaves the body only, so the transaction still commits. Bill rows skip the
            // renumbering below.
            return;
        }
        // Closes the gap: grid row r had number r+1 and now gets r. Deleting row 1 of four gives
        // rows 2 and 3 the numbers 2 and 3.
        for (int r = focused + 1; r < grid->rowCount(); ++r)
            db.execute(QStringLiteral("UPDATE %1 SET %3=? WHERE \"%2\"=?").arg(table, key, rp.order),
                       {r, grid->value(r, key)});
        // The unit, the page's filter and the unlocked condition are repeated beside the ID, so a
        // row outside them is not deleted. The filter must not be empty, or two ANDs would meet.
        db.execute(QStringLiteral("DELETE FROM %1 WHERE ID=? AND ZYID=? AND %2 AND ").arg(rp.table, rp.filter) + kBidderRow,
                   {id, c.zyid});
    });
    if (c.reopen)
        c.reopen();
    if (!ok)
        return -1;
    // Focus stays at the same place, now held by the following row; after deleting the last of
    // five rows it goes to row 3.
    return grid->rowCount() == 0 ? -1 : std::min(focused, grid->rowCount() - 1);
}

// Removes the page's unlocked rows after one question. Day-work pages are refused without a
// message.
int deleteAllRows(const TRowContext& c)
{
    const TRowPage& rp = c.page;
    if (!rp.valid() || rp.kind == TRowPage::DayWork)
        return -1;
    if (!platform::Prompter::instance().ask(QStringLiteral("您确定要删除所有行吗？"), kHint))
        return -1;
    sqlite::Connection& db = c.dm.conSDB;
    const bool ok = inTransaction(db, "清空信息异常！", [&] {
        if (billKind(rp)) {
            // The bidder's rows of the page's kind, their sub-rows and contents.
            const QString unlocked =
                QStringLiteral("SELECT ZMID FROM FBFXQD WHERE ZYID=?1 AND %1 AND ").arg(rp.filter) + kBidderRow;
            // This and the HLB delete find their rows through the page's rows still in FBFXQD, so
            // both must run before the last statement removes those. ?1 stands in the outer and
            // inner query alike and needs a single bound value.
            db.execute(QStringLiteral("DELETE FROM FBFXQD WHERE ZYID=?1 AND BZ3 IN (SELECT CAST(ZMID AS TEXT) FROM (%1))")
                           .arg(unlocked),
                       {c.zyid});
            db.execute(QStringLiteral("DELETE FROM HLB WHERE ZMID IN (%1)").arg(unlocked), {c.zyid});
        }
        db.execute(QStringLiteral("DELETE FROM %1 WHERE ZYID=? AND %2 AND ").arg(rp.table, rp.filter) + kBidderRow,
                   {c.zyid});
    });
    if (c.reopen)
        c.reopen();
    // Rows still there are ones the delete left, such as locked rows; the first of them gets the
    // focus.
    return ok && c.grid.rowCount() > 0 ? 0 : -1;
}

// ---- day-work rows ----------------------------------------------------------

TDayWorkRows::TDayWorkRows(TPageModel* grid, GroupText caption, GroupText footerText, QObject* parent)
    : QAbstractTableModel(parent), m_grid(grid), m_caption(std::move(caption)), m_footerText(std::move(footerText))
{
    connect(grid, &QAbstractItemModel::modelReset, this, &TDayWorkRows::rebuild);
    connect(grid, &QAbstractItemModel::rowsInserted, this, &TDayWorkRows::rebuild);
    // One changed amount alters its group's sum line as well, so all the lines are announced as
    // changed.
    connect(grid, &QAbstractItemModel::dataChanged, this, [this] {
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    });
    // The grid may hold rows already, for which no signal will come.
    rebuild();
}

// Starts a group wherever FYLB differs from the row before, so the grid must deliver its rows
// sorted by kind. Kinds 331, 331, 333 give seven lines: caption, rows 0 and 1, sum, caption, row
// 2, sum. A kind without rows gets no lines.
void TDayWorkRows::rebuild()
{
    beginResetModel();
    m_lines.clear();
    m_grid->fetchAll();
    QVariant group;
    for (int r = 0; r < m_grid->rowCount(); ++r) {
        const QVariant fylb = m_grid->value(r, QStringLiteral("FYLB"));
        if (r == 0 || fylb != group) {
            if (r > 0)
                m_lines.push_back({Footer, -1, group});
            m_lines.push_back({Caption, -1, fylb});
            group = fylb;
        }
        m_lines.push_back({Data, r, fylb});
    }
    // The loop closes a group only when the next one starts, so the last is closed here.
    if (!m_lines.isEmpty())
        m_lines.push_back({Footer, -1, group});
    endResetModel();
}

int TDayWorkRows::sourceRow(int line) const
{
    return line >= 0 && line < m_lines.size() ? m_lines[line].source : -1;
}

// Expects a row of the grid. Caption and sum lines store -1 as their source, so a search for -1
// would stop at the first caption.
int TDayWorkRows::lineOf(int sourceRow) const
{
    for (int l = 0; l < m_lines.size(); ++l)
        if (m_lines[l].source == sourceRow)
            return l;
    return -1;
}

bool TDayWorkRows::isCaption(int line) const
{
    return line >= 0 && line < m_lines.size() && m_lines[line].kind == Caption;
}

bool TDayWorkRows::isFooter(int line) const
{
    return line >= 0 && line < m_lines.size() && m_lines[line].kind == Footer;
}

// Adds over the grid's rows, not the lines, reading JE afresh on each call; an amount that is no
// number counts as 0.
double TDayWorkRows::groupSum(int fylb) const
{
    double sum = 0;
    for (int r = 0; r < m_grid->rowCount(); ++r)
        if (intDef(m_grid->value(r, QStringLiteral("FYLB")), 0) == fylb)
            sum += m_grid->value(r, QStringLiteral("JE")).toDouble();
    return sum;
}

int TDayWorkRows::firstGroup() const
{
    return m_grid->rowCount() > 0 ? intDef(m_grid->value(0, QStringLiteral("FYLB")), 0) : 0;
}

int TDayWorkRows::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

// The same columns as the grid, which is why column numbers pass between the two models unchanged.
int TDayWorkRows::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_grid->columnCount();
}

QVariant TDayWorkRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Line& line = m_lines[index.row()];
    if (line.kind == Data)
        return m_grid->data(m_grid->index(line.source, index.column()), role);
    // Reached by caption and sum lines only; both are shown bold.
    if (role == Qt::FontRole) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role != Qt::DisplayRole)
        return {};
    if (line.kind == Caption)
        return index.column() == 0 && m_caption ? m_caption(line.group) : QVariant();
    // Group footer: the sum of 合价 and the group's text under 备注.
    if (index.column() == m_grid->columnOf(QStringLiteral("JE")))
        return formatCostNumber(groupSum(line.group.toInt()), NumberMask::D6);
    if (index.column() == m_grid->columnOf(QStringLiteral("BZ")) && m_footerText)
        return m_footerText(line.group);
    return {};
}

QVariant TDayWorkRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    return orientation == Qt::Horizontal ? m_grid->headerData(section, orientation, role) : QVariant();
}

Qt::ItemFlags TDayWorkRows::flags(const QModelIndex& index) const
{
    // Caption and sum lines are enabled but can be neither selected nor edited. An invalid index
    // has row -1 and also ends up here, without flags.
    const int source = sourceRow(index.row());
    if (source < 0)
        return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
    return m_grid->flags(m_grid->index(source, index.column()));
}

// Refuses caption and sum lines. The grid's own dataChanged then refreshes the sums through the
// connection made in the constructor.
bool TDayWorkRows::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const int source = sourceRow(index.row());
    return source >= 0 && m_grid->setData(m_grid->index(source, index.column()), value, role);
}

} // namespace cost
