#pragma once
// The merge of an interface-file import: the staged rows (Y_) of the units
// paired in MLDY carried into the project tables in nine steps, guided for
// bill items by the tender snapshot (M_). What the imports share is here,
// once; what one import decides for itself comes in as its MergePolicy.
// The caller holds the transaction; nothing here commits.

#include "common/ProgressState.h"
#include "common/sqlite/Statement.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include <utility>

namespace sqlite {

class Connection;

namespace merge {

// The progress window of the merge: a bar of nine steps whose text is
// "n/9", the step's caption and its row counter.
class MergeProgress : public common::ProgressState {
public:
    static constexpr int kSteps = 9;

    // Empty panes, the line "正在处理导入的数据，请稍等...", the bar at 0/9;
    // shown.
    void start();
    void stepDone(int step);
    void caption(const QString& text);
    // The counter "row/count"; the window is let through when pump is set,
    // at most every 40 ms (and at the last row): a repaint per row would
    // cost more than the row.
    void row(int number, int count, bool pump);

private:
    QElapsedTimer m_sincePump;
};

// The piece of a fee name that the fee summary rows by name are matched
// on when no row carries the whole name ("工伤保险" and accident insurance
// -> "意外伤害保险", ...); "" for a name without one. The pieces are the
// rules' own constant names, so they may go into a statement's pattern.
QString feeNamePiece(const QString& trimmedName);

// One fee row of the staging as the rules read it.
struct StagedRow {
    QVariantMap values;
    QVariant value(const char* column) const;
    QString text(const char* column) const;
    int integer(const char* column) const;
};

// The trails of the bill passes and the rebuild's choice, row by row in
// the passes' order, whoever reads the rows (the walk of the bill rows, the
// staging that marks the rows as they go in).
class BillTrail {
public:
    // The key of the item or measure item the row is a norm of, or -1.
    qint64 parentOf(qint64 zmid, int sjlb)
    {
        switch (sjlb) {
        case 2:
            inMeasure = false, measure = -1;
            inItem = true, item = zmid;
            return -1;
        case 3:
            inMeasure = false, measure = -1;
            return inItem ? item : -1;
        case 4:
            inItem = false, item = -1;
            inMeasure = true, measure = zmid;
            return -1;
        case 5:
            inItem = false, item = -1;
            return inMeasure ? measure : -1;
        default:
            inItem = inMeasure = false;
            item = measure = -1;
            return -1;
        }
    }
    // Whether the rebuild takes a row of a paired unit, of kinds 1 to 5:
    // an item only when the tender holds exactly one of its code (tender()
    // gives that row's key, tenderRow takes it), its norms only under it,
    // headings always.
    template <typename Tender>
    bool takes(int sjlb, const Tender& tender, QVariant& tenderRow)
    {
        if (sjlb == 2 || sjlb == 4) {
            accepted = false;
            const std::optional<qint64> row = tender();
            if (!row)
                return false;
            tenderRow = *row;
            accepted = true;
            return true;
        }
        if (sjlb == 3 || sjlb == 5)
            return accepted;
        accepted = false;
        return true;
    }

private:
    bool inItem = false, inMeasure = false, accepted = false;
    qint64 item = -1, measure = -1;
};

// The staged bill as the staging read it from the file, in the order of
// the bill passes (the policy's billOrder()): what the walk of billRows() needs
// of each row, so it reads no statement for them.
struct StagedBill {
    struct Row {
        qint64 zmid = 0;
        qint64 zyid = 0;
        qint64 parent = -1;     // the parent mark staged in BZ3; -1: none
        std::uint32_t codeAt = 0, codeSize = 0;   // XMBM, within codes
        int sjlb = 0;           // as the walk reads it: 0 for NULL
        bool zyidNull = true;
        bool codeNull = true;
    };
    std::vector<Row> rows;
    std::string codes;
};

class InterfaceMerge;

class MergePolicy {
public:
    virtual ~MergePolicy() = default;
    // The project's unit row from the staged unit, as the fee summary's merge begins.
    virtual void unitRow(InterfaceMerge& merge, const StagedRow& staged, qint64 unit) = 0;
    // One staged fee summary row of the unit (staged: the file's unit key):
    // by default by its code, then its kind, then feeSummaryByName.
    virtual void feeSummaryRow(InterfaceMerge& merge, const StagedRow& fee, qint64 unit, qint64 staged);
    // A fee summary row that neither a code nor a kind places.
    virtual void feeSummaryByName(InterfaceMerge& merge, const StagedRow& fee, qint64 unit) = 0;
    // One staged fee detail row.
    virtual void feeDetail(InterfaceMerge& merge, const StagedRow& detail, qint64 unit) = 0;
    // The resource summary and the other items, merged after the contents'
    // details.
    virtual void resourceSummary(InterfaceMerge& merge) = 0;
    virtual void otherItems(InterfaceMerge& merge) = 0;
    // Which staged single projects give the project's single their total (a
    // condition on Y_XMXX as XM, joined to its pair); empty: all.
    virtual QString singlesWithTotal() const { return {}; }
    // The order of a unit's staged bill rows in the two bill passes (terms
    // after ZYID, of Y_FBFXQD): by default their number XH, ties by the key.
    virtual QString billOrder() const;
    // The bill rows, the contents' details and, last of all, other
    // information and item features; by default the shared ones.
    virtual void billRows(InterfaceMerge& merge);
    virtual void contentDetails(InterfaceMerge& merge);
    virtual void otherInformation(InterfaceMerge& merge);
    // Whether the bill, content and detail tables are refilled without index
    // upkeep: their indexes dropped and made again once the rows are in
    // (when the rows are all new; see InterfaceMerge::refill).
    virtual bool refillWithoutIndexes() const { return false; }
    // Which fee summary and fee detail rows are the bidder's own, deleted
    // before the fee summary and the fee details are merged (a condition on
    // BJBZ).
    virtual QString ownFeeRows() const { return QStringLiteral("BJBZ is null or BJBZ=0"); }
    // The columns of a project table (without prefix) whose values the file
    // brings; empty: all of them. A row the merge writes again under the key
    // it had, with the same identity (sameRowColumns), keeps its own values
    // of the other columns: what the file does not carry stays as it was.
    virtual QStringList carriedColumns(const QString& table) const;
};

// The columns besides the key that tell a row the merge writes again is the
// project's own row of that key (compared with IS, so NULL matches NULL).
QStringList sameRowColumns(const QString& table);
// The key column of a project table.
QString keyColumn(const QString& table);
// The column names of a table, in their order.
QStringList tableColumns(Connection& db, const QString& table);

// The assignments of a merged estimate, the file's values as ?1, ?2, ?3; the
// amount stays its quantity times its price (to half a cent):
// a material estimate (321) takes the file's price ?1 and remark ?2 (or
// what remark, an expression of ?2, gives); its amount is the file's ?3 or
// the row's own where either is that product, else the product of the
// row's quantity and the new price.
QString materialEstimateSet(const QString& remark = QStringLiteral("?2"));
// A specialty estimate (322) takes the file's amount ?3, with the file's
// quantity ?1 and price ?2 where they make it, else the row's own quantity
// at the price that makes it, else the amount as its quantity at the price 1.
QString specialtyEstimateSet();

// The project's rows of the tables an import resets from the tender
// snapshot, set aside as they stand (temp.before_<table>) ...
void keepRowsBefore(Connection& db, const QStringList& tables);
// ... and, once merged, each row that is the same row again (its key and
// sameRowColumns) given back its own values of the columns the file does
// not carry; the rows set aside are let go. Nothing when none were kept.
void restoreRowsBefore(Connection& db, const MergePolicy& policy);

class InterfaceMerge {
public:
    InterfaceMerge(Connection& db, MergeProgress& progress, MergePolicy& policy);

    // The nine steps in order, from the bar at 0/9 to 9/9.
    void run();

    // The steps the imports share, in the order run() takes them; the
    // policy's resource summary and other items come between the contents'
    // details and other information.
    void sectionAndSingles();
    void unitsAndFeeSummary();
    void feeDetails();
    void billRows();                   // parent marks, rebuild, the tender's missing items
    void resourceContents();
    void contentDetails();
    void otherInformation();

    // What the policies use.
    Connection& db() { return m_db; }
    MergeProgress& progress() { return m_progress; }
    // The fee summary row's JE by name, in its half-width and its stored form.
    void updateFeeByName(const StagedRow& fee, qint64 unit);
    // The shared placing of one fee summary row (MergePolicy::feeSummaryRow).
    void feeSummaryRow(const StagedRow& fee, qint64 unit, qint64 staged);
    // A fee summary row whose code word (BZ) names exactly one fee row of
    // the project's unit goes to that row: false when it names none or
    // several. Rows of one name (the labour of the bill and of the
    // measures) stay apart so.
    bool feeByOwnCode(const StagedRow& fee, qint64 unit);
    // Rows of a statement, and whether it selects exactly one. The
    // statements of these three are prepared once per merge, as each row
    // runs them again.
    bool exactlyOne(const QString& sql, const QVariantList& values);
    int count(const QString& sql, const QVariantList& values = {});
    void execute(const QString& sql, const QVariantList& values);
    // The fee summary rows of a kind in the staged unit (Y_ZYFYB) and in the
    // project's unit (ZYFYB), counted once for all units when the fee
    // summary's merge begins: it changes amounts only.
    int stagedKindCount(qint64 stagedUnit, int kind) const;
    int projectKindCount(qint64 unit, int kind) const;

    // Fills the working table of a project table with the rows of select
    // (whose columns are columns, in that order, each named as its column)
    // written in the order order gives; the rows whose key keys does not
    // give go. See MergePolicy::carriedColumns. With indexesAside, a table
    // filled anew has its indexes dropped and made again once the rows are
    // in; rows written again under their keys keep them.
    void refill(const QString& table, const QString& columns, const QString& select, const QString& order,
                const QString& keys, bool indexesAside = false);

    // The statements the steps run once per row.
    static QStringList perRowStatements();

    // Test seam: called at named points of the steps ("fee.details" after
    // the fee details, "bill.rebuild" once the rebuild has inserted its rows,
    // "materials" after the resource summary); a throw there is an error of
    // the merge.
    std::function<void(const char* point)> fault;
    // Calls fault at the point (the policies' steps too).
    void reach(const char* point);
    // The staged bill, when the staging gives it (the rows of Y_FBFXQD
    // exactly, in the bill passes' order); let go once walked.
    std::optional<StagedBill> stagedBill;

    // What the bill rows lost, said to the user after the merge: the file's
    // items the rebuild left out, with their norm rows and why ("[unit]
    // code name（含定额子目 n 条）：reason"), and the tender's items appended
    // in their place without the file's prices and norms ("[unit] code
    // name"). Filled by billRows().
    QStringList droppedItems;
    QStringList tenderItemsAdded;

private:
    using KindCounts = std::map<std::pair<qint64, qint64>, int>;
    void walk();
    bool walkStaged(const StagedBill& bill);
    void rebuild();
    void appendMissingItems();
    void noteDroppedItems();
    void noteTenderItemsAdded();
    Statement& cached(const QString& sql);
    KindCounts kindCounts(const QString& table);

    Connection& m_db;
    MergeProgress& m_progress;
    MergePolicy& m_policy;
    std::map<QString, Statement> m_statements;
    KindCounts m_stagedKinds, m_projectKinds;
    std::map<std::pair<qint64, QString>, int> m_projectCodes;
    // The walk's count of the tender's items (kinds 2 and 4), when every one
    // of them is some taken item's tender row: the rebuilt bill then holds
    // each of them, and the tender adds none. -1: not known.
    qint64 m_tenderItemsAllTaken = -1;
};

// Makes the SQL function row_guid() (a new key in velCommon::NewRowGuidStr's
// form, drawn anew for every row) known on the connection, for statements
// that write rows by the hundred thousand.
void addRowGuidFunction(Connection& db);

// Runs the statement and hands each row, numbered from 1, to each: the
// loops of the steps and of the policies. The table read must not be the one
// the loop writes.
void forEachRow(Connection& db, const QString& sql, const QVariantList& values,
                const std::function<void(const StagedRow&, int number)>& each);

} // namespace merge
} // namespace sqlite
