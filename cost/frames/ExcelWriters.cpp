// The writers of the Excel import: each replaces one kind of the unit
// project's rows with the usable rows of the active sheet's range, and
// brings along the unit's totals it changes and those above it. One common run
// (required fields, wait window, delete, row walk, totals, closing count)
// takes each kind's statement and row rule.
//
// Unlike a row-by-row replace, the whole run is one transaction: a bill code
// that is too long, or any failure, leaves the unit project as it was.

#include "cost/frames/ExcelImport.h"

#include "common/log4me.h"
#include "common/sqlite/Connection.h"
#include "common/sqlite/Transaction.h"
#include "common/velCommon.h"
#include "common/workbook/CellText.h"
#include "common/workbook/XlsxReader.h"
#include "platform/Prompter.h"

#include <QHash>

#include <cmath>
#include <stdexcept>

namespace cost {

namespace {

// Prompter texts the import methods share: this is the second argument of the messages in execute,
// and kNoColumn is the refusal returned by the kinds with no wording of their own.
const QString kHint = QStringLiteral("提示");
const QString kNoColumn = QStringLiteral("没有设置字段所在列，不能导入数据！");

// Removes plain spaces only (U+0020), wherever they stand, so a spread-out heading such as "序 号"
// compares equal to "序号". Tabs and full-width spaces stay.
QString noSpaces(QString text)
{
    text.remove(QLatin1Char(' '));
    return text;
}

bool blank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// A number with "." whatever the locale; anything that is not a plain
// finite number is 0.
double number(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

// The typed form: NULL for an empty cell text.
QVariant typedNumber(const QString& text)
{
    // Only a truly empty text becomes NULL. A cell holding just spaces, or words, passes through
    // number and is stored as 0.
    return text.isEmpty() ? QVariant() : QVariant(number(text));
}

// For cells that hold a percentage as a plain figure: "3.5" gives 0.035. The kinds that use it
// store the unscaled figure beside it through typedNumber.
QVariant typedPercent(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(number(text) / 100);
}

// Cut to n bytes of GBK; a text of at most n/2 characters always fits.
QString cut(const QString& text, int n)
{
    // GBK takes at most two bytes for each QChar, so the short test avoids the conversion. With n
    // = 15, seven characters (14) pass at once, while eight (16) go to TruncateAnsiBytes even if
    // they are plain ASCII and would fit.
    return text.size() * 2 <= n ? text : velCommon::TruncateAnsiBytes(text, n, QString());
}

bool integerText(const QString& text, int* value)
{
    // Base 10 and whole numbers only: " 7 " gives 7, while "7.0", "1.2" and "一" fail. On failure
    // *value is overwritten with 0, so callers must look at the result and not at the value.
    bool ok = false;
    *value = text.trimmed().toInt(&ok);
    return ok;
}

QString generatedCode(QChar letter, int zyid, int counter)
{
    // The widths are minimums: letter B, zyid 12 and counter 3 give "B0001200003", 11 characters,
    // and a larger number widens the code instead of being cut. Callers increment the counter
    // before the call, so numbering starts at 1 and begins again with each run.
    return letter + QStringLiteral("%1").arg(zyid, 5, 10, QLatin1Char('0'))
           + QStringLiteral("%1").arg(counter, 5, 10, QLatin1Char('0'));
}

QString text(const char* utf8)
{
    // Turns the names kept as const char* in static tables into QString, so that they can be
    // compared with cell text.
    return QString::fromUtf8(utf8);
}

// The norm rows (normKind) of the unit's items (itemKind) and the resource
// contents and their details of both: they belong to the items an import
// replaces and go with them, or they would stay behind without their item
// and reach the deliverables.
QStringList itemChildren(int itemKind, int normKind)
{
    // Both the items and their norm rows count as owners. HLB rows are found either through the
    // owner's ZMID or through its GUID, hence two subqueries over the same rows.
    const QString owners = QStringLiteral("SELECT ZMID FROM FBFXQD WHERE ZYID=:ZYID AND SJLB IN (%1,%2)")
                               .arg(itemKind)
                               .arg(normKind);
    const QString ownerGuids = QStringLiteral("SELECT GUID FROM FBFXQD WHERE ZYID=:ZYID AND SJLB IN (%1,%2)")
                                   .arg(itemKind)
                                   .arg(normKind);
    const QString contents = QStringLiteral("SELECT HLID FROM HLB WHERE ZMID IN (%1) OR FGUID IN (%2)").arg(owners, ownerGuids);
    // The order matters, because each delete finds its rows through a table the next one empties:
    // MXB through HLB, HLB through FBFXQD, then the norm rows. For the same reason execute runs
    // this list before deleteSql, which removes the items the subqueries still need.
    return {QStringLiteral("DELETE FROM MXB WHERE HLID IN (%1)").arg(contents),
            QStringLiteral("DELETE FROM HLB WHERE ZMID IN (%1) OR FGUID IN (%2)").arg(owners, ownerGuids),
            QStringLiteral("DELETE FROM FBFXQD WHERE ZYID=:ZYID AND SJLB=%1").arg(normKind)};
}

// ---- Totals -------------------------------------------------------------------

enum class TotalsSet { None, Five, Eight };

// Columns of ZYXX that make up the unit's sum before tax. ifnull keeps one NULL part from turning
// the whole sum into NULL. ZLJEHJ is absent here because under this set its change already reaches
// the sum through QTXMQD, see otherItemsTotal.
const char* const kFiveTerms = "ifnull(FBFXQD,0)+ifnull(JSCSHJ,0)+ifnull(ZZCSHJ,0)+ifnull(QTXMQD,0)+ifnull(QDGF,0)";
const char* const kEightTerms = "ifnull(FBFXQD,0)+ifnull(JSCSHJ,0)+ifnull(ZZCSHJ,0)+ifnull(QTXMQD,0)"
                                "+ifnull(ZLJEHJ,0)+ifnull(ZCBFWFHJ,0)+ifnull(QDGF,0)+ifnull(JRGHJ,0)";
// The tax rate of the unit's "SJ" fee row (0.11 where it holds none or a
// negative one); no such row gives NULL.
const char* const kRate =
    "(SELECT CASE WHEN JFXS IS NULL OR CAST(trim(JFXS) AS REAL)<0 THEN 0.11 ELSE CAST(trim(JFXS) AS REAL) END"
    " FROM ZYFYB WHERE ZYID=:ZYID AND BZ='SJ' LIMIT 1)";

// Sets JE of the unit's fee rows marked bz. The value is SQL text, not data: the parentheses let
// it be either an expression or a whole SELECT, and a :ZYID inside it shares the one bound
// parameter. Pass only text built in the code. If the unit has no such fee row, the update changes
// nothing.
void feeRow(sqlite::Connection& db, int zyid, const char* bz, const QString& value)
{
    db.execute(QStringLiteral("UPDATE ZYFYB SET JE=(%1) WHERE ZYID=:ZYID AND BZ='%2'").arg(value, QLatin1String(bz)),
               QVariantMap{{QStringLiteral("ZYID"), zyid}});
}

// The column is spliced in because SQL cannot bind an identifier, so it must come from the code
// and never from the sheet. An expression passed here can name other ZYXX columns directly and
// sees their values from before this update.
void unitColumn(sqlite::Connection& db, int zyid, const QString& column, const QString& value)
{
    db.execute(QStringLiteral("UPDATE ZYXX SET %1=(%2) WHERE ZYID=:ZYID").arg(column, value),
               QVariantMap{{QStringLiteral("ZYID"), zyid}});
}

// Lets feeRow, which updates ZYFYB, read a value from the unit's ZYXX row. The result has no
// parentheses of its own; feeRow adds them.
QString ofUnit(const QString& expression)
{
    return QStringLiteral("SELECT %1 FROM ZYXX WHERE ZYID=:ZYID").arg(expression);
}

// The single project's and the section's totals from the unit projects.
void upperTotals(sqlite::Connection& db, int zyid)
{
    // Reads ZYZJ of all units under the same XMID, so the unit's own ZYZJ must be written first.
    const QVariant xmid = db.scalar(QStringLiteral("SELECT XMID FROM ZYXX WHERE ZYID=?"), {zyid});
    db.execute(QStringLiteral("UPDATE XMXX SET XMZJ=(SELECT sum(ifnull(ZYZJ,0)) FROM ZYXX WHERE XMID=:XMID)"
                              " WHERE XMID=:XMID"),
               QVariantMap{{QStringLiteral("XMID"), xmid}});
    // Has to follow the XMXX update, whose new XMZJ it sums. With no WHERE on either level, it
    // sums all XMXX rows into the BDXX total.
    db.execute(QStringLiteral("UPDATE BDXX SET XMZJ=(SELECT sum(ifnull(XMZJ,0)) FROM XMXX)"));
}

// The fee row `key` and the unit's `column` take the kind's sum (NULL when
// no row is summed), then the unit's totals follow by the set's terms.
void recomputeTotals(sqlite::Connection& db, int zyid, TotalsSet set, const char* key, const char* column,
                     const QString& sum, const std::function<void()>& before = {})
{
    // The sum is a bare SELECT, so the inner parentheses make it a scalar subquery that round can
    // take. A NULL sum stays NULL here, and the ifnull in the terms later counts it as 0.
    const QString rounded = QStringLiteral("round((%1),5)").arg(sum);
    feeRow(db, zyid, key, rounded);
    unitColumn(db, zyid, QLatin1String(column), rounded);
    // What the kind's total makes up, before the unit's sum takes it in.
    if (before)
        before();
    // The rate is a subquery evaluated inside the update of QDSJ. With terms of 1000 and a rate of
    // 0.09, QDSJ becomes 90 and ZYZJ 1090. If the unit has no "SJ" row, the rate and QDSJ are
    // NULL, and ZYZJ is 1000 thanks to its ifnull.
    const QString rate = QLatin1String(kRate);
    if (set == TotalsSet::Five) {
        const QString terms = QLatin1String(kFiveTerms);
        feeRow(db, zyid, "SQZJHJ", ofUnit(QStringLiteral("round(%1,5)").arg(terms)));
        // A statement of its own, since the expressions of an UPDATE see the row's old values:
        // ZYZJ below must read the QDSJ written here. The inner round makes the tax start from the
        // same five-decimal sum that the "SQZJHJ" row shows.
        unitColumn(db, zyid, QStringLiteral("QDSJ"), QStringLiteral("round(round(%1,5)*%2,5)").arg(terms, rate));
        feeRow(db, zyid, "SJ", ofUnit(QStringLiteral("round(QDSJ,5)")));
        unitColumn(db, zyid, QStringLiteral("ZYZJ"), QStringLiteral("round(%1+ifnull(QDSJ,0),5)").arg(terms));
    } else {
        const QString terms = QLatin1String(kEightTerms);
        // The eight-term set also stores the sum before tax, in BZ2, and both the fee row and the
        // tax are then taken from that column. The five-term branch leaves BZ2 untouched.
        unitColumn(db, zyid, QStringLiteral("BZ2"), QStringLiteral("round(%1,5)").arg(terms));
        feeRow(db, zyid, "SQZJHJ", ofUnit(QStringLiteral("round(BZ2,5)")));
        unitColumn(db, zyid, QStringLiteral("QDSJ"), QStringLiteral("round(BZ2*%1,5)").arg(rate));
        feeRow(db, zyid, "SJ", ofUnit(QStringLiteral("round(QDSJ,5)")));
        unitColumn(db, zyid, QStringLiteral("ZYZJ"), QStringLiteral("round(%1+ifnull(QDSJ,0),5)").arg(terms));
    }
    // Comes last in both branches because it copies the finished ZYZJ. upperTotals then carries
    // the same value up to the levels above.
    feeRow(db, zyid, "GCZJ", ofUnit(QStringLiteral("round(ZYZJ,5)")));
    upperTotals(db, zyid);
}

// The unit's measure total (technical and organisational) and its fee row
// "CSXM" from the two parts.
void measuresTotal(sqlite::Connection& db, int zyid)
{
    // Call it after JSCSHJ or ZZCSHJ has been written. CSXMQD is not among the five or eight
    // terms, which add the two parts separately, so running this after recomputeTotals leaves the
    // unit's price unchanged.
    unitColumn(db, zyid, QStringLiteral("CSXMQD"), QStringLiteral("round(ifnull(JSCSHJ,0)+ifnull(ZZCSHJ,0),5)"));
    feeRow(db, zyid, "CSXM", ofUnit(QStringLiteral("round(CSXMQD,5)")));
}

// The price make-up lines of the bill items (SJLB 2, suffix "10") or the
// unit-price measures (SJLB 4, suffix "22"): each part of the items' price
// times their quantity, on the fee row and in the unit's column. The
// imported items bring no make-up of their own, so their parts are 0, not
// those of the items they replaced.
void makeUpTotals(sqlite::Connection& db, int zyid, int sjlb)
{
    // One row for each price part: the FBFXQD column to sum, the ZYXX column that takes it for
    // bill items or for measures, and the stem of the fee row's mark.
    struct Part {
        const char* item;
        const char* bill;     // ZYXX column of the bill's part
        const char* measure;  // and of the measures'
        const char* fee;      // fee row, before the suffix
    };
    static const Part parts[] = {{"QDRGF", "QDRGF", "CSRGF", "RGF"}, {"QDCLF", "QDCLF", "CSCLF", "CLF"},
                                 {"QDJXF", "QDJXF", "CSJXF", "JXF"}, {"QDGLF", "QDGLF", "CSGLF", "GLF"},
                                 {"QDLR", "QDLR", "CSLR", "LR"},     {"ZHGR", "ZHGR", "CSZHGR", "ZHGR"}};
    const bool bill = sjlb == 2;
    for (const Part& p : parts) {
        // The sum is weighted by quantity: items of 10 × 2 and 5 × 4 give 40. ifnull makes an item
        // without the part count as 0, while no row of this sjlb at all gives NULL. Inside the
        // subquery the column name means the FBFXQD one, though ZYXX may have a column of the same
        // name.
        const QString sum = QStringLiteral("round((SELECT sum(ifnull(%1,0)*ifnull(GCSL,0)) FROM FBFXQD WHERE "
                                           "ZYID=:ZYID AND SJLB=%2),5)")
                                .arg(QLatin1String(p.item))
                                .arg(sjlb);
        const QString column = QLatin1String(bill ? p.bill : p.measure);
        unitColumn(db, zyid, column, sum);
        // "RGF" becomes "RGF_10" for the bill and "RGF_22" for the measures. The named QByteArray
        // keeps the bytes alive while feeRow uses the pointer. The fee row then reads the column
        // written just above, so both hold the same figure.
        const QByteArray fee = QByteArray(p.fee) + (bill ? "_10" : "_22");
        feeRow(db, zyid, fee.constData(), ofUnit(column));
    }
}

// The other items' fee ("QTXM") and the unit's QTXMQD move by what one of
// their lines moved (from `was`, the line's column before): whatever else
// the project counts in them stays.
void otherItemsTotal(sqlite::Connection& db, int zyid, const QString& line, const QVariant& was)
{
    // The line's column must already hold its new amount, with `was` read before it was
    // overwritten. For example, QTXMQD 500 with a line going from 100 to 150 becomes 500 + 150 -
    // 100 = 550. A NULL on any side counts as 0.
    db.execute(QStringLiteral("UPDATE ZYXX SET QTXMQD=round(ifnull(QTXMQD,0)+ifnull(%1,0)-ifnull(:WAS,0),5) WHERE "
                              "ZYID=:ZYID")
                   .arg(line),
               QVariantMap{{QStringLiteral("ZYID"), zyid}, {QStringLiteral("WAS"), was}});
    feeRow(db, zyid, "QTXM", ofUnit(QStringLiteral("round(QTXMQD,5)")));
}

// Sums of the kinds, NULL when no row is summed.
QString sumOf(const char* value, const char* table, const char* filter)
{
    // Returns a SELECT without parentheses; whoever embeds it has to add them. The filter is raw
    // SQL joined with AND, so a filter containing OR would need its own parentheses to stay within
    // the unit.
    return QStringLiteral("SELECT sum(ifnull(%1,0)) FROM %2 WHERE ZYID=:ZYID%3")
        .arg(QLatin1String(value), QLatin1String(table),
             filter[0] ? QStringLiteral(" AND ") + QLatin1String(filter) : QString());
}

} // namespace

// ---- The common run -------------------------------------------------------------

// The row being read: its cells by field record, the statement it is
// written with, and the run's counters.
struct ImportRow {
    const workbook::CompactWorkbook* book = nullptr;
    const workbook::CompactSheet* sheet = nullptr;
    // Sized by execute to the highest record the kind reads. Gaps are filled with 0, and so count
    // as unmapped.
    QVector<int> columnOf;       // by record: 1-based column, 0 unmapped
    // 0-based row in the sheet, set by execute before each call of the row rule.
    int row = 0;
    // Points at a local of execute, so it is valid only while the rows are walked. It is still
    // null when the refusal runs.
    sqlite::Statement* st = nullptr;
    int xh = 0;                  // running number of rows written
    int generated = 0;           // counter of generated codes
    int written = 0;
    QString stop;                // the message that ends the import

    // A record the kind did not list reads as unmapped instead of running past the end, so a row
    // rule may ask for it and gets an empty text.
    int column(int record) const { return record < columnOf.size() ? columnOf.at(record) : 0; }
    QString text(int record) const
    {
        // The mapping counts columns from 1 and the sheet from 0, hence c - 1. An unmapped field
        // gives an empty text, which typedNumber turns into NULL and number into 0.
        const int c = column(record);
        return c > 0 ? ImportCellText(*sheet, row, c - 1) : QString();
    }
    // The cell as displayed, which needs the workbook as well as the sheet. Text() gives the value
    // instead; ImpGCHZB02Data compares the two.
    QString shown(int record) const
    {
        const int c = column(record);
        return c > 0 ? ImportShownText(*book, *sheet, row, c - 1) : QString();
    }
    // Each name's parameter is looked up once for the run.
    std::vector<std::pair<const char*, int>> parameters;
    void bind(const char* name, const QVariant& value)
    {
        int index = 0;
        // This compares pointers, not characters. A literal keeps its address from row to row, so
        // the list stops growing after the first written row. If two equal literals have different
        // addresses, the name is merely looked up twice, with the same index.
        for (const auto& [known, at] : parameters)
            if (known == name)
                index = at;
        // 0 can stand for "not seen yet" because SQLite numbers its parameters from 1. A name
        // bound here has to occur in the statement, so a change to a kind's SQL needs the matching
        // change in its bind calls.
        if (index == 0) {
            index = st->parameterIndex(QLatin1String(name));
            parameters.emplace_back(name, index);
        }
        st->bind(index, value);
    }
    void write()
    {
        // The row rules bind every parameter of their statement before each write, so no value
        // relies on what an earlier row left. Keep that when adding a column. For the kinds that
        // update, `written` counts executed statements.
        st->run();
        st->reset();
        ++written;
    }
};

// The recipe one import method fills in and hands to execute. The statement, the row rule and at
// least one record are required. The refusal, clearFirst, deleteSql, totals and log are optional:
// execute tests each and leaves out the step when it is empty.
struct ExcelImport::Writer {
    QVector<int> records;                                   // the records it reads
    std::function<QString(const ImportRow&)> refusal;       // required fields: their message
    QStringList clearFirst;                                 // with :ZYID, before deleteSql
    QString deleteSql;                                      // with :ZYID; empty: none
    QString statement;                                      // the row's insert or update
    // A row that is passed over also returns true; it just does not call write(). False abandons
    // the whole run, so set row.stop first, as it is shown to the user.
    std::function<bool(ImportRow&)> row;                    // false: stop with row.stop
    std::function<void(sqlite::Connection&)> totals;        // after a row was written
    std::function<void(const char*)> log;                   // step markers, where the kind logs them
    bool logRows = false;
    const char* totalsMarks[2] = {nullptr, nullptr};
};

// Runs one import and returns 0 when it is committed, or -1 when it is refused, stopped by a row
// or failed. The checks that need no database come first, so a missing field or column is reported
// before the wait window opens and before anything is deleted.
int ExcelImport::execute(const Writer& w)
{
    platform::Prompter& prompter = platform::Prompter::instance();
    const workbook::CompactSheet* sh = sheet();
    ImportRow row;
    row.book = m_book.get();
    row.sheet = sh;
    for (int record : w.records) {
        // The sheet is tested inside the loop, so a Writer must list at least one record: the code
        // below uses sh without another test.
        if (record >= fields.size() || !sh) {
            // The grid lacks a field the writer reads: nothing is touched.
            LogInfo(QStringLiteral("Excel import: no field record %1").arg(record));
            prompter.message(QStringLiteral("导入数据异常！"), kHint);
            return -1;
        }
        // resize fills new entries with 0, the mark for an unmapped column, so a skipped record
        // number reads as unmapped.
        if (row.columnOf.size() <= record)
            row.columnOf.resize(record + 1);
        row.columnOf[record] = fields.at(record).column;
    }
    if (w.log)
        w.log("01");
    if (w.refusal) {
        const QString message = w.refusal(row);
        if (!message.isEmpty()) {
            prompter.message(message, kHint);
            return -1;
        }
    }
    // The dialog's rows count from 1 and both ends are included: firstRow 3 and lastRow 10 walk r
    // = 2 to 9, and visited is 8. A firstRow of 0 starts at the top, and a lastRow of 0 runs to
    // the end of the sheet.
    const int first = std::max(0, firstRow - 1);
    const int last = lastRow > 0 ? lastRow - 1 : sh->rowCount() - 1;
    const int visited = std::max(0, last - first + 1);

    if (showWait)
        showWait(QStringLiteral("正在导入，请稍候..."));
    // Called on each way out after the window was shown, before the message, so that the wait
    // window is gone when the user has to answer.
    auto done = [this] {
        if (hideWait)
            hideWait();
    };
    try {
        sqlite::Connection& db = m_database();
        // Left without commit, by the return in the row loop or by an exception, the run is
        // undone. The statement is declared after the transaction and so is destroyed before it.
        // On an exception both are gone by the time the handler shows its message.
        sqlite::Transaction tx(db);
        for (const QString& sql : w.clearFirst)
            db.execute(sql, QVariantMap{{QStringLiteral("ZYID"), FZYID}});
        if (!w.deleteSql.isEmpty())
            db.execute(w.deleteSql, QVariantMap{{QStringLiteral("ZYID"), FZYID}});
        // One prepared statement serves all rows; the rows only bind new values to it.
        sqlite::Statement st = db.prepare(w.statement);
        row.st = &st;
        if (w.log)
            w.log("02");
        for (int r = first; r <= last; ++r) {
            if (w.logRows)
                LogInfo(QStringLiteral("Row:%1").arg(r));
            row.row = r;
            if (!w.row(row)) {
                done();
                prompter.message(row.stop, kHint);
                return -1;
            }
        }
        if (row.written > 0 && w.totals) {
            if (w.log && w.totalsMarks[0])
                w.log(w.totalsMarks[0]);
            // Runs before the commit, so rows and totals become visible together, and a failure in
            // the totals also undoes the rows.
            w.totals(db);
            if (w.log && w.totalsMarks[1])
                w.log(w.totalsMarks[1]);
        }
        tx.commit();
    } catch (const std::exception& e) {
        done();
        LogInfo(QStringLiteral("Excel import failed: ") + QString::fromUtf8(e.what()));
        prompter.message(QStringLiteral("导入数据异常！"), kHint);
        return -1;
    }
    done();
    // The first figure is the size of the row range, with headers and blank rows included; the
    // second is the number of rows written. For a range of 8 rows with one header and two blanks
    // it shows 8 and 5.
    prompter.message(QStringLiteral("处理记录总数：%1\r\n导入记录总数：%2").arg(visited).arg(row.written), kHint);
    if (closeDialog)
        closeDialog();
    return 0;
}

// ---- Bill items and unit-price measures ------------------------------------------

namespace {

// Used with number(), so an empty cell is stored as 0. :XH occurs twice: one bound value fills
// both XH and SXH, here and in the other inserts that name SXH.
const char* const kUntypedBill =
    "INSERT INTO FBFXQD (GUID,ZYID,XH,SJLB,XMBM,XMMC,XMTZ,JLDW,GCSL,QDZHDJ,ZGJ,HJ,WJJC,BJBZ,BZ3,SXH) VALUES "
    "(:GUID,:ZYID,:XH,:SJLB,:XMBM,:XMMC,:XMTZ,:JLDW,:GCSL,:QDZHDJ,:ZGJ,:HJ,:WJJC,:BJBZ,:BZ3,:XH)";
// Used with typedNumber(), so an empty cell stays NULL. WJJC and the six price parts are literal
// NULLs, so the row rules must not bind a :WJJC with this statement.
const char* const kTypedBill =
    "INSERT INTO FBFXQD (GUID,ZYID,XH,SJLB,XMBM,XMMC,XMTZ,JLDW,GCSL,QDZHDJ,ZGJ,HJ,BJBZ,WJJC,QDRGF,QDCLF,QDJXF,"
    "QDGLF,QDLR,ZHGR,BZ3,SXH) VALUES (:GUID,:ZYID,:XH,:SJLB,:XMBM,:XMMC,:XMTZ,:JLDW,:GCSL,:QDZHDJ,:ZGJ,:HJ,:BJBZ,"
    "NULL,NULL,NULL,NULL,NULL,NULL,NULL,:BZ3,:XH)";

// Only the code and name columns must be mapped. This looks at the mapping, not at the cells: a
// row with an empty code is dealt with in the row rule.
QString billRefusal(const ImportRow& row)
{
    if (row.column(1) == 0)
        return QStringLiteral("项目编码为空，不能导入数据！");
    if (row.column(2) == 0)
        return QStringLiteral("项目名称为空，不能导入数据！");
    return {};
}

// A code cell naming 项目 or 编码 marks a header row wherever it stands.
bool billHeader(const QString& code)
{
    // Spaces are removed first, so "项 目 编 码" is recognised too. A header is skipped even in the
    // middle of the range, as happens when a sheet repeats it on each page.
    const QString c = noSpaces(code);
    return c.contains(QStringLiteral("项目")) || c.contains(QStringLiteral("编码"));
}

QString tooLong(const QString& code)
{
    return QStringLiteral("项目编码超出长度,不能导入！\r\n%1").arg(code);
}

} // namespace

// Imports the bill items. Variant 1 is TSDTMB01, 2 is TSDTMB02, and 0 any other template. The
// variant decides which rows count as items, whether empty numbers become 0 or NULL, what is
// logged and which terms the totals use.
int ExcelImport::ImpFbfxData()
{
    const int variant = templateVariant();
    LogInfo(variant == 1 ? QStringLiteral("TSDTMB01") : variant == 2 ? QStringLiteral("TSDTMB02")
                                                                      : QStringLiteral("Other"));
    Writer w;
    // Record numbers index the dialog's fields: 0 serial, 1 code, 2 name, 3 features, 4 unit, 5
    // quantity, 6 price, 7 estimate, 8 amount. Record 9 goes to WJJC and is read only under
    // variant 0.
    w.records = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    if (variant == 0)
        w.records << 9;
    w.refusal = billRefusal;
    w.clearFirst = itemChildren(2, 3);
    w.deleteSql = variant == 2 ? QStringLiteral("DELETE FROM FBFXQD WHERE SJLB in (2) AND ZYID=:ZYID")
                               : QStringLiteral("DELETE FROM FBFXQD WHERE SJLB in (1,2) AND ZYID=:ZYID");
    w.statement = QLatin1String(variant == 2 ? kTypedBill : kUntypedBill);
    // The template variants mark the steps of each row in the log.
    static const char* const kSteps[3][8] = {
        {nullptr},
        {"05-01", "05-02", "05-03", "05-04", "05-05", "05-06", "05-07", "05-08"},
        {"03", nullptr, nullptr, "04", nullptr, "05", "06", "07"}};
    // The table is static, so the lambda can hold a plain pointer to its row. Variant 0 has only
    // null entries, and mark then logs nothing.
    const char* const* steps = kSteps[variant];
    auto mark = [steps](int point) {
        if (steps[point])
            LogInfo(QLatin1String(steps[point]));
    };
    if (variant != 0) {
        w.log = [](const char* step) { LogInfo(QLatin1String(step)); };
        w.logRows = true;
        w.totalsMarks[0] = variant == 1 ? "05-09" : "08";
        w.totalsMarks[1] = variant == 1 ? "05-10" : "09";
    }
    const int zyid = FZYID;
    w.row = [variant, zyid, mark](ImportRow& row) {
        const QString serial = row.text(0);
        QString code = row.text(1);
        if (billHeader(code))
            return true;
        const QString name = row.text(2);
        if (blank(name))
            return true;
        mark(0);
        const QString features = row.text(3);
        const QString quantity = row.text(5), price = row.text(6), estimate = row.text(7), amount = row.text(8);
        mark(1);
        const QString unit = cut(row.text(4), 15);
        mark(2);
        // Decides between an item (SJLB 2) and a heading (SJLB 1). Under variants 1 and 2 a row
        // with features is an item. Under variant 0 a row with a code is an item, a row with
        // neither code nor features is a heading, and one with features but no code is skipped.
        bool item = false;
        if (variant != 0) {
            item = !blank(features);
        } else if (!blank(code)) {
            item = true;
        } else if (!blank(features)) {
            return true;   // a described row without code is no row here
        }
        mark(3);
        // Must come after the item test, since headings keep their empty code. Under variant 0 an
        // item has a code by definition, so none is generated.
        if (variant != 0 && item && blank(code))
            code = generatedCode(QLatin1Char('B'), zyid, ++row.generated);
        mark(4);
        // The limit counts characters, not GBK bytes: 25 pass and 26 stop the run. The code is not
        // cut, and a single long one undoes all rows. Under variant 1 headings are exempt.
        if (code.size() > 25 && (variant != 1 || item)) {
            row.stop = tooLong(code);
            return false;
        }
        mark(5);
        row.bind(":GUID", velCommon::NewGuidStr());
        row.bind(":ZYID", zyid);
        // Advanced only for rows that are written, so the numbers run 1, 2, 3 without gaps,
        // whatever the range skips.
        row.bind(":XH", ++row.xh);
        row.bind(":SJLB", item ? 2 : 1);
        row.bind(":XMBM", code);
        row.bind(":XMMC", name);
        row.bind(":XMTZ", features);
        row.bind(":JLDW", unit);
        // These branches must match the statement chosen above: only the untyped insert has a
        // :WJJC parameter, and it is bound in the other branch.
        if (variant == 2) {
            row.bind(":GCSL", typedNumber(quantity));
            row.bind(":QDZHDJ", typedNumber(price));
            row.bind(":ZGJ", typedNumber(estimate));
            row.bind(":HJ", typedNumber(amount));
        } else {
            row.bind(":GCSL", number(quantity));
            row.bind(":QDZHDJ", number(price));
            row.bind(":ZGJ", number(estimate));
            row.bind(":HJ", number(amount));
            row.bind(":WJJC", variant == 1 ? 0.0 : number(row.text(9)));
        }
        row.bind(":BJBZ", 1);
        // Keeps the sheet's own serial text, since XH is renumbered here.
        row.bind(":BZ3", serial);
        mark(6);
        row.write();
        mark(7);
        return true;
    };
    // The unit's bill total and the totals above it follow the imported
    // items under any template code: TSDTMB01 by its eight terms, any other
    // by the five its fee summary adds up.
    w.totals = [zyid, variant](sqlite::Connection& db) {
        // Only SJLB 2 is summed. Headings may carry an amount of their own, and adding it would
        // count their items twice.
        recomputeTotals(db, zyid, variant == 1 ? TotalsSet::Eight : TotalsSet::Five, "FBFX", "FBFXQD",
                        sumOf("HJ", "FBFXQD", "SJLB=2"));
        makeUpTotals(db, zyid, 2);
    };
    return execute(w);
}

// Imports the unit-price measures. Unlike the bill import it has no headings: each row with a name
// becomes an SJLB 4 row, and a blank code is replaced by a generated one starting with C. Empty
// number cells stay NULL under all templates.
int ExcelImport::ImpDjcsData()
{
    const int variant = templateVariant();
    Writer w;
    w.records = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    w.refusal = billRefusal;
    // Takes the norm rows of kind 5 and the resource contents along with the SJLB 4 items, before
    // those items are deleted.
    w.clearFirst = itemChildren(4, 5);
    w.deleteSql = QStringLiteral("DELETE FROM FBFXQD WHERE SJLB in (4) AND ZYID=:ZYID");
    w.statement = QLatin1String(kTypedBill);
    const int zyid = FZYID;
    w.row = [zyid](ImportRow& row) {
        QString code = row.text(1);
        if (billHeader(code))
            return true;
        const QString name = row.text(2);
        if (blank(name))
            return true;
        if (blank(code))
            code = generatedCode(QLatin1Char('C'), zyid, ++row.generated);
        // Tested after a code was generated, and applied to each row here since all of them are
        // items. One code over 25 characters undoes the run.
        if (code.size() > 25) {
            row.stop = tooLong(code);
            return false;
        }
        row.bind(":GUID", velCommon::NewGuidStr());
        row.bind(":ZYID", zyid);
        row.bind(":XH", ++row.xh);
        row.bind(":SJLB", 4);
        row.bind(":XMBM", code);
        row.bind(":XMMC", name);
        row.bind(":XMTZ", row.text(3));
        row.bind(":JLDW", cut(row.text(4), 15));
        row.bind(":GCSL", typedNumber(row.text(5)));
        row.bind(":QDZHDJ", typedNumber(row.text(6)));
        row.bind(":ZGJ", typedNumber(row.text(7)));
        row.bind(":HJ", typedNumber(row.text(8)));
        row.bind(":BJBZ", 1);
        row.bind(":BZ3", row.text(0));
        row.write();
        return true;
    };
    // The measures' totals under any template code, the measure total
    // (technical and organisational) with them.
    w.totals = [zyid, variant](sqlite::Connection& db) {
        // Writes JSCSHJ, which measuresTotal below reads, so the order of these calls matters.
        recomputeTotals(db, zyid, variant == 1 ? TotalsSet::Eight : TotalsSet::Five, "JSCS", "JSCSHJ",
                        sumOf("HJ", "FBFXQD", "SJLB=4"));
        measuresTotal(db, zyid);
        makeUpTotals(db, zyid, 4);
    };
    return execute(w);
}

// ---- Fee details of kinds 2 to 4 --------------------------------------------------

namespace {

const char* const kFeeDetail =
    "INSERT INTO ZYFYMXB (GUID,ZYID,XH,FYLB,FYBM,MC,DW,SL,DJ,JE,BZ,BJBZ,SXH) VALUES "
    "(:GUID,:ZYID,:XH,:FYLB,:FYBM,:MC,:DW,:SL,:DJ,:JE,:BZ,:BJBZ,:XH)";

QString serialHeader(const ImportRow& row)
{
    return noSpaces(row.text(0));
}

// Binds the parameters these fee inserts have in common. It advances the row number, so call it
// only after the tests that may skip the row, or the numbering gets gaps.
void bindFee(ImportRow& row, int zyid, const QVariant& fylb)
{
    row.bind(":GUID", velCommon::NewGuidStr());
    row.bind(":ZYID", zyid);
    row.bind(":XH", ++row.xh);
    row.bind(":FYLB", fylb);
    row.bind(":BJBZ", 1);
}

// The totals a provisional sum (31) or specialty estimate (322) import
// changes: its fee line and unit column, its row of the other-items list
// (a specialty estimate's under the estimates' row 32 too), the other items'
// fee by the line's change, and the unit's price and those above it by the
// five terms. Under
// TSDTMB01 these amounts are tables of the eight-term sum of their own: no
// recomputation there.
std::function<void(sqlite::Connection&)> otherItemTotals(int zyid, int variant, int fylb)
{
    // An empty function makes execute skip the totals step altogether.
    if (variant == 1)
        return {};
    const bool provisional = fylb == 31;
    return [zyid, provisional, fylb](sqlite::Connection& db) {
        const QString column = provisional ? QStringLiteral("ZLJEHJ") : QStringLiteral("ZYZGJHJ");
        const QVariantMap unit{{QStringLiteral("ZYID"), zyid}};
        // Read before recomputeTotals overwrites the column; otherwise the difference moved into
        // QTXMQD would be 0.
        const QVariant was = db.scalar(QStringLiteral("SELECT %1 FROM ZYXX WHERE ZYID=?").arg(column), {zyid});
        // The temporary from toLatin1 lives until the call ends, which is long enough since the
        // pointer is used only inside it. The lambda is called within the same call too, so it can
        // capture by reference.
        recomputeTotals(db, zyid, TotalsSet::Five, provisional ? "ZLJE" : "ZYGCZGJ", column.toLatin1().constData(),
                        sumOf("JE", "ZYFYMXB", provisional ? "FYLB=31" : "FYLB=322"), [&] {
                            // Runs when the line's column is new but the unit's sum is not yet
                            // taken. Say ZLJEHJ goes from 100 to 150: the list row gets 150,
                            // QTXMQD moves from 500 to 550, and the five terms then add 550. Run
                            // later, the unit's price would miss the change.
                            db.execute(QStringLiteral("UPDATE QTXMQD SET HJ=(%1) WHERE ZYID=:ZYID AND FYLB=%2")
                                           .arg(ofUnit(column))
                                           .arg(fylb),
                                       unit);
                            // Has to follow the update of row 322, which it adds to row 321. Row
                            // 32 itself is outside the filter, so its old amount is not summed in.
                            if (!provisional)
                                db.execute(QStringLiteral("UPDATE QTXMQD SET HJ=(SELECT round(sum(ifnull(HJ,0)),5) "
                                                          "FROM QTXMQD WHERE ZYID=:ZYID AND FYLB IN (321,322)) WHERE "
                                                          "ZYID=:ZYID AND FYLB=32"),
                                           unit);
                            otherItemsTotal(db, zyid, column, was);
                        });
    };
}

} // namespace

// Imports the FYLB 31 fee rows, each with a single amount and no quantity of its own. A header is
// recognised by its name cell or by its serial cell, because the serial column need not be mapped.
int ExcelImport::ImpZljeData()
{
    Writer w;
    w.records = {0, 1, 2, 3, 4};
    w.refusal = [](const ImportRow& row) { return row.column(1) == 0 ? kNoColumn : QString(); };
    w.deleteSql = QStringLiteral("DELETE FROM ZYFYMXB WHERE FYLB=31 AND ZYID=:ZYID");
    w.statement = QLatin1String(kFeeDetail);
    const int zyid = FZYID;
    w.row = [zyid](ImportRow& row) {
        const QString name = row.text(1);
        if (noSpaces(name).contains(QStringLiteral("项目名称")) || serialHeader(row).contains(QStringLiteral("序号")))
            return true;
        if (blank(name))
            return true;
        const double amount = number(row.text(3));
        bindFee(row, zyid, 31);
        row.bind(":FYBM", cut(row.text(0), 20));
        row.bind(":MC", cut(name, 255));
        row.bind(":DW", cut(row.text(2), 15));
        // Quantity 1 with the price equal to the amount keeps quantity × price = amount: a cell of
        // 5000 is stored as 1, 5000 and 5000.
        row.bind(":SL", 1);
        row.bind(":DJ", amount);
        row.bind(":JE", amount);
        row.bind(":BZ", row.text(4));
        row.write();
        return true;
    };
    w.totals = otherItemTotals(zyid, templateVariant(), 31);
    return execute(w);
}

int ExcelImport::ImpClzgData()
{
    // Kept as the material-estimate fee rows (kind 321) that the page's
    // import reopens, though the page itself now lists resource rows.
    Writer w;
    w.records = {0, 1, 2, 3, 4, 5};
    w.refusal = [](const ImportRow& row) { return row.column(2) == 0 ? kNoColumn : QString(); };
    w.deleteSql = QStringLiteral("DELETE FROM ZYFYMXB WHERE FYLB=321 AND ZYID=:ZYID");
    w.statement = QLatin1String(kFeeDetail);
    const int zyid = FZYID;
    w.row = [zyid](ImportRow& row) {
        if (serialHeader(row).contains(QStringLiteral("序号")))
            return true;
        const QString name = row.text(2);
        if (blank(name))
            return true;
        bindFee(row, zyid, QStringLiteral("321"));
        row.bind(":FYBM", cut(row.text(1), 20));
        row.bind(":MC", cut(name, 255));
        row.bind(":DW", cut(row.text(3), 15));
        // Quantity and amount are fixed at 0, and only the price comes from the sheet. The sum of
        // JE written to CLZGJHJ below is therefore 0 for the imported rows.
        row.bind(":SL", 0);
        row.bind(":DJ", number(row.text(4)));
        row.bind(":JE", 0);
        row.bind(":BZ", row.text(5));
        row.write();
        return true;
    };
    // The estimates' amount (a price list: the amounts are the items'),
    // which no total adds up.
    w.totals = [zyid](sqlite::Connection& db) {
        unitColumn(db, zyid, QStringLiteral("CLZGJHJ"),
                   QStringLiteral("round((%1),5)").arg(sumOf("JE", "ZYFYMXB", "FYLB=321")));
    };
    return execute(w);
}

// Imports the FYLB 322 fee rows. The field order differs from the kind 31 import: here record 2 is
// the remark and record 3 the amount.
int ExcelImport::ImpZyzgData()
{
    Writer w;
    w.records = {0, 1, 2, 3};
    w.refusal = [](const ImportRow& row) { return row.column(1) == 0 ? kNoColumn : QString(); };
    w.deleteSql = QStringLiteral("DELETE FROM ZYFYMXB WHERE FYLB=322 AND ZYID=:ZYID");
    w.statement = QLatin1String(kFeeDetail);
    const int zyid = FZYID;
    w.row = [zyid](ImportRow& row) {
        if (serialHeader(row).contains(QStringLiteral("序号")))
            return true;
        const QString name = row.text(1);
        if (blank(name))
            return true;
        const double amount = number(row.text(3));
        bindFee(row, zyid, 322);
        row.bind(":FYBM", cut(row.text(0), 20));
        row.bind(":MC", cut(name, 255));
        row.bind(":DW", QStringLiteral("元"));
        // The amount is stored as the quantity, in 元, at a price of 1, so quantity × price still
        // gives the amount. Kind 31 does it the other way round.
        row.bind(":SL", amount);
        row.bind(":DJ", 1);
        row.bind(":JE", amount);
        row.bind(":BZ", row.text(2));
        row.write();
        return true;
    };
    w.totals = otherItemTotals(zyid, templateVariant(), 322);
    return execute(w);
}

// ---- Main materials ---------------------------------------------------------------

int ExcelImport::ImpRcjData()
{
    // Only under TSDTMB01 is there a record 7, the total price. Other templates store NULL in
    // SCJHJ. The flag governs both the record list and the bind, so the two must stay in step.
    const bool withTotal = templateVariant() == 1;
    Writer w;
    w.records = {0, 1, 2, 3, 4, 5, 6};
    if (withTotal)
        w.records << 7;
    w.refusal = [](const ImportRow& row) {
        for (int record : {1, 2, 3, 4})
            if (row.column(record) == 0)
                return QStringLiteral("必须设置材料编码，材料名称，规格型号，单位 所在列！");
        return QString();
    };
    // Only rows marked ZYCL 1 are replaced, and the insert sets the same mark, so the next import
    // finds its own rows again. This kind sets no totals step, and the unit's figures stay as they
    // are.
    w.deleteSql = QStringLiteral("DELETE FROM CJHZB WHERE ZYCL=1 AND ZYID=:ZYID");
    w.statement = QStringLiteral("INSERT INTO CJHZB (GUID,ZYID,XH,CJBH,CJMC,GG,HL,DW,SCJ,SCJHJ,CJLB,ZYCL,BJBZ,SXH)"
                                 " VALUES (:GUID,:ZYID,:XH,:CJBH,:CJMC,:GG,:HL,:DW,:SCJ,:SCJHJ,:CJLB,:ZYCL,:BJBZ,:XH)");
    const int zyid = FZYID;
    // Blank (not only empty) number cells are NULL here.
    auto typed = [](const QString& t) { return blank(t) ? QVariant() : QVariant(number(t)); };
    w.row = [zyid, withTotal, typed](ImportRow& row) {
        const QString code = row.text(1), name = row.text(2), spec = row.text(3), unit = row.text(4);
        if (blank(name))
            return true;
        // Both cells must match here, so a material whose name merely contains 名称 is not taken for
        // a header.
        if (noSpaces(code).contains(QStringLiteral("编码")) && noSpaces(name).contains(QStringLiteral("名称")))
            return true;
        const QString total = QStringLiteral("合计");
        // A sum line is one where any of the four texts is exactly 合计 once spaces are removed: "合
        // 计" is skipped, while "合计金额" is kept.
        for (const QString& t : {code, name, spec, unit})
            if (noSpaces(t) == total)
                return true;
        row.bind(":GUID", velCommon::NewGuidStr());
        row.bind(":ZYID", zyid);
        row.bind(":XH", ++row.xh);
        row.bind(":CJBH", cut(code, 20));
        row.bind(":CJMC", cut(name, 100));
        row.bind(":GG", cut(spec, 50));
        row.bind(":DW", cut(unit, 20));
        row.bind(":HL", typed(row.text(5)));
        row.bind(":SCJ", typed(row.text(6)));
        row.bind(":SCJHJ", withTotal ? typed(row.text(7)) : QVariant());
        row.bind(":CJLB", 4);
        row.bind(":ZYCL", 1);
        row.bind(":BJBZ", 1);
        row.write();
        return true;
    };
    return execute(w);
}

// ---- The further kinds ------------------------------------------------------------

namespace {

// The further kinds' common row test: a 序号 cell naming 序号 is a header
// row, and a blank name (the required field) no row.
bool furtherRow(const ImportRow& row, int nameRecord)
{
    // An unmapped serial column reads as empty and passes, so the name alone then decides. A
    // header row is recognised only through its serial cell.
    return !serialHeader(row).contains(QStringLiteral("序号")) && !blank(row.text(nameRecord));
}

std::function<QString(const ImportRow&)> requiredFields(std::initializer_list<int> records)
{
    // The records are copied because the array behind an initializer_list ends with the call,
    // while the returned lambda is run later by execute.
    const QVector<int> needed(records);
    return [needed](const ImportRow& row) {
        for (int r : needed)
            if (row.column(r) == 0)
                return kNoColumn;
        return QString();
    };
}

// Shared by the three kinds whose rows are built by measureRow. A parameter added here has to be
// bound there.
const char* const kMeasureRow =
    "INSERT INTO ZYFYMXB (GUID,ZYID,XH,FYLB,BZ3,FYBM,MC,BZ4,DW,SL,DJ,JE,BZ,BJBZ,SXH) VALUES "
    "(:GUID,:ZYID,:XH,:FYLB,:BZ3,:FYBM,:MC,:BZ4,:DW,:SL,:DJ,:JE,:BZ,:BJBZ,:XH)";

} // namespace

// Imports the FYLB 22 measures, which are priced by a rate. Each of the two rates is stored twice:
// a cell of "5" gives FL2 5 and DJ 0.05, and record 6 fills TZFL2 and TZFL in the same way.
int ExcelImport::ImpCS1Data()
{
    Writer w;
    w.records = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    w.refusal = requiredFields({2});
    w.deleteSql = QStringLiteral("DELETE FROM ZYFYMXB WHERE FYLB=22 AND ZYID=:ZYID");
    w.statement = QStringLiteral(
        "INSERT INTO ZYFYMXB (GUID,ZYID,XH,FYLB,FYBM,MC,BZ3,FL2,DJ,JE,TZFL2,TZFL,TZJE,BZ,SL,BJBZ,SXH) VALUES "
        "(:GUID,:ZYID,:XH,:FYLB,:FYBM,:MC,:BZ3,:FL2,:DJ,:JE,:TZFL2,:TZFL,:TZJE,:BZ,:SL,:BJBZ,:XH)");
    const int zyid = FZYID;
    w.row = [zyid](ImportRow& row) {
        if (!furtherRow(row, 2))
            return true;
        // Cut to 15 bytes before the blank test. A generated code of 11 characters stays within
        // that limit.
        QString code = cut(row.text(1), 15);
        if (blank(code))
            code = generatedCode(QLatin1Char('C'), zyid, ++row.generated);
        bindFee(row, zyid, 22);
        row.bind(":FYBM", code);
        row.bind(":MC", cut(row.text(2), 255));
        row.bind(":BZ3", cut(row.text(3), 255));
        row.bind(":FL2", typedNumber(row.text(4)));
        row.bind(":DJ", typedPercent(row.text(4)));
        row.bind(":JE", typedNumber(row.text(5)));
        row.bind(":TZFL2", typedNumber(row.text(6)));
        row.bind(":TZFL", typedPercent(row.text(6)));
        row.bind(":TZJE", typedNumber(row.text(7)));
        row.bind(":BZ", cut(row.text(8), 255));
        row.bind(":SL", 1);
        row.write();
        return true;
    };
    if (templateVariant() == 1)
        w.totals = [zyid](sqlite::Connection& db) {
            // The totals follow only under TSDTMB01. The sum goes to the same fee row and column
            // that ImpDjcsData fills from FBFXQD, so whichever of the two imports runs last sets
            // them.
            recomputeTotals(db, zyid, TotalsSet::Eight, "JSCS", "JSCSHJ", sumOf("JE", "ZYFYMXB", "FYLB=22"));
            measuresTotal(db, zyid);
        };
    return execute(w);
}

namespace {

// Kinds 7, 9 and 15: the measure rows of the second table's layout.
std::function<bool(ImportRow&)> measureRow(int zyid, int fylb, QChar codeLetter, bool remark)
{
    return [=](ImportRow& row) {
        if (!furtherRow(row, 2))
            return true;
        QString code = cut(row.text(1), 15);
        if (!codeLetter.isNull() && blank(code))
            code = generatedCode(codeLetter, zyid, ++row.generated);
        bindFee(row, zyid, fylb);
        row.bind(":BZ3", cut(row.text(0), 20));
        row.bind(":FYBM", code);
        row.bind(":MC", cut(row.text(2), 255));
        row.bind(":BZ4", cut(row.text(3), 255));
        row.bind(":DW", cut(row.text(4), 15));
        row.bind(":SL", typedNumber(row.text(5)));
        row.bind(":DJ", typedNumber(row.text(6)));
        row.bind(":JE", typedNumber(row.text(7)));
        row.bind(":BZ", remark ? QVariant(cut(row.text(8), 255)) : QVariant());
        row.write();
        return true;
    };
}

} // namespace

// Imports the FYLB 23 measures, with generated codes starting with D. Their sum goes to ZZCSHJ,
// and measuresTotal must follow it so that CSXMQD takes in the new part.
int ExcelImport::ImpCS2Data()
{
    Writer w;
    w.records = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    w.refusal = requiredFields({2});
    w.deleteSql = QStringLiteral("DELETE FROM ZYFYMXB WHERE FYLB=23 AND ZYID=:ZYID");
    w.statement = QLatin1String(kMeasureRow);
    const int zyid = FZYID;
    w.row = measureRow(zyid, 23, QLatin1Char('D'), true);
    if (templateVariant() == 1)
        w.totals = [zyid](sqlite::Connection& db) {
            recomputeTotals(db, zyid, TotalsSet::Eight, "QTCSF", "ZZCSHJ", sumOf("JE", "ZYFYMXB", "FYLB=23"));
            measuresTotal(db, zyid);
        };
    return execute(w);
}

int ExcelImport::ImpPhfwData()
{
    Writer w;
    w.records = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    w.refusal = requiredFields({2});
    w.deleteSql = QStringLiteral("DELETE FROM ZYFYMXB WHERE FYLB=35 AND ZYID=:ZYID");
    w.statement = QLatin1String(kMeasureRow);
    const int zyid = FZYID;
    // The null QChar switches code generation off, so rows without a code keep an empty one.
    w.row = measureRow(zyid, 35, QChar(), true);
    if (templateVariant() == 1)
        w.totals = [zyid](sqlite::Connection& db) {
            // Here ZLJEHJ holds the sum of kind 35. Kind 31 writes the same column under the other
            // templates only, since otherItemTotals does nothing under TSDTMB01, so the two never
            // meet within one template.
            recomputeTotals(db, zyid, TotalsSet::Eight, "PHFWF", "ZLJEHJ", sumOf("JE", "ZYFYMXB", "FYLB=35"));
        };
    return execute(w);
}

int ExcelImport::ImpZjcsData()
{
    const int variant = templateVariant();
    // Under any other template code this kind leaves everything as it is.
    if (variant == 0)
        return -1;
    Writer w;
    w.records = {0, 1, 2, 3, 4, 5, 6, 7};
    w.refusal = requiredFields({2});
    w.deleteSql = QStringLiteral("DELETE FROM ZYFYMXB WHERE FYLB=21 AND ZYID=:ZYID");
    w.statement = QLatin1String(kMeasureRow);
    const int zyid = FZYID;
    w.row = measureRow(zyid, 21, QLatin1Char('D'), false);
    if (variant == 2)
        w.totals = [zyid](sqlite::Connection& db) {
            // Only TSDTMB02 sums kind 21, into the column that kind 23 fills under TSDTMB01.
            recomputeTotals(db, zyid, TotalsSet::Five, "QTCSF", "ZZCSHJ", sumOf("JE", "ZYFYMXB", "FYLB=21"));
            measuresTotal(db, zyid);
        };
    return execute(w);
}

int ExcelImport::ImpQtxmData()
{
    Writer w;
    w.records = {0, 1, 2, 3, 4, 5, 6};
    w.refusal = requiredFields({2});
    // Rows marked BJBZ 2 survive the import. So do rows whose BJBZ is NULL, because NULL<>2 is not
    // true in SQL. Inserted rows are marked 1 and are replaced by the next import.
    w.deleteSql = QStringLiteral("DELETE FROM QTXMQD WHERE ZYID=:ZYID AND BJBZ<>2");
    w.statement = QStringLiteral("INSERT INTO QTXMQD (GUID,ZYID,XH,BZ5,BZ3,XMMC,JLDW,HJ,BZ2,BZ4,BJBZ) VALUES "
                                 "(:GUID,:ZYID,:XH,:BZ5,:BZ3,:XMMC,:JLDW,:HJ,:BZ2,:BZ4,:BJBZ)");
    const int zyid = FZYID;
    w.row = [zyid](ImportRow& row) {
        if (!furtherRow(row, 2))
            return true;
        row.bind(":GUID", velCommon::NewGuidStr());
        row.bind(":ZYID", zyid);
        row.bind(":XH", ++row.xh);
        row.bind(":BZ5", cut(row.text(0), 20));
        row.bind(":BZ3", cut(row.text(1), 15));
        row.bind(":XMMC", cut(row.text(2), 255));
        row.bind(":JLDW", cut(row.text(3), 15));
        row.bind(":HJ", typedNumber(row.text(4)));
        row.bind(":BZ2", typedNumber(row.text(5)));
        row.bind(":BZ4", cut(row.text(6), 255));
        row.bind(":BJBZ", 1);
        row.write();
        return true;
    };
    if (templateVariant() == 1)
        w.totals = [zyid](sqlite::Connection& db) {
            // Sums the table after the insert, so the rows the delete spared count as well as the
            // imported ones.
            recomputeTotals(db, zyid, TotalsSet::Eight, "QTXM", "QTXMQD", sumOf("HJ", "QTXMQD", ""));
        };
    return execute(w);
}

// Imports the FYLB 34 rows, whose name is record 1, not 2. Record 6 is read only under TSDTMB01,
// and other templates store NULL in BZ3. A rate cell of "2" is kept as FL2 2 and DJ 0.02.
int ExcelImport::ImpFWFData()
{
    const int variant = templateVariant();
    Writer w;
    w.records = {0, 1, 2, 3, 4, 5};
    if (variant == 1)
        w.records << 6;
    w.refusal = requiredFields({1});
    w.deleteSql = QStringLiteral("DELETE FROM ZYFYMXB WHERE FYLB=34 AND ZYID=:ZYID");
    w.statement = QStringLiteral("INSERT INTO ZYFYMXB (GUID,ZYID,XH,FYLB,BZ4,MC,SL,BZ,FL2,DJ,JE,BZ3,BJBZ,SXH) VALUES "
                                 "(:GUID,:ZYID,:XH,:FYLB,:BZ4,:MC,:SL,:BZ,:FL2,:DJ,:JE,:BZ3,:BJBZ,:XH)");
    const int zyid = FZYID;
    w.row = [zyid, variant](ImportRow& row) {
        if (!furtherRow(row, 1))
            return true;
        bindFee(row, zyid, 34);
        row.bind(":BZ4", cut(row.text(0), 20));
        row.bind(":MC", cut(row.text(1), 255));
        row.bind(":SL", typedNumber(row.text(2)));
        row.bind(":BZ", cut(row.text(3), 255));
        row.bind(":FL2", typedNumber(row.text(4)));
        row.bind(":DJ", typedPercent(row.text(4)));
        row.bind(":JE", typedNumber(row.text(5)));
        row.bind(":BZ3", variant == 1 ? QVariant(cut(row.text(6), 255)) : QVariant());
        row.write();
        return true;
    };
    if (variant == 1)
        w.totals = [zyid](sqlite::Connection& db) {
            recomputeTotals(db, zyid, TotalsSet::Eight, "ZCBFWF", "ZCBFWFHJ", sumOf("JE", "ZYFYMXB", "FYLB=34"));
        };
    return execute(w);
}

// Imports the FYLB 41 rows. QDGF is among both the five and the eight terms, so the totals follow
// under TSDTMB01 and TSDTMB02 alike, each by its own set. Any other template gets the rows only.
int ExcelImport::ImpGFData()
{
    const int variant = templateVariant();
    Writer w;
    w.records = {0, 1, 2, 3, 4, 5, 6};
    w.refusal = requiredFields({2});
    w.deleteSql = QStringLiteral("DELETE FROM ZYFYMXB WHERE FYLB=41 AND ZYID=:ZYID");
    w.statement = QStringLiteral("INSERT INTO ZYFYMXB (GUID,ZYID,XH,FYLB,BZ3,FYBM,MC,BZ,SL,FL2,DJ,JE,BJBZ,SXH) VALUES "
                                 "(:GUID,:ZYID,:XH,:FYLB,:BZ3,:FYBM,:MC,:BZ,:SL,:FL2,:DJ,:JE,:BJBZ,:XH)");
    const int zyid = FZYID;
    w.row = [zyid](ImportRow& row) {
        if (!furtherRow(row, 2))
            return true;
        bindFee(row, zyid, 41);
        row.bind(":BZ3", cut(row.text(0), 15));
        row.bind(":FYBM", cut(row.text(1), 20));
        row.bind(":MC", cut(row.text(2), 255));
        row.bind(":BZ", cut(row.text(3), 255));
        row.bind(":SL", typedNumber(row.text(4)));
        row.bind(":FL2", typedNumber(row.text(5)));
        row.bind(":DJ", typedPercent(row.text(5)));
        row.bind(":JE", typedNumber(row.text(6)));
        row.write();
        return true;
    };
    if (variant != 0)
        w.totals = [zyid, variant](sqlite::Connection& db) {
            recomputeTotals(db, zyid, variant == 1 ? TotalsSet::Eight : TotalsSet::Five, "GF", "QDGF",
                            sumOf("JE", "ZYFYMXB", "FYLB=41"));
        };
    return execute(w);
}

int ExcelImport::ImpJRGData()
{
    Writer w;
    w.records = {0, 1, 2, 3, 4, 5};
    // Refused only when neither the serial nor the name column is mapped.
    w.refusal = [](const ImportRow& row) { return row.column(0) == 0 && row.column(1) == 0 ? kNoColumn : QString(); };
    w.deleteSql = QStringLiteral("DELETE FROM ZYFYMXB WHERE FYLB in (331,332,333) AND ZYID=:ZYID");
    w.statement = QStringLiteral("INSERT INTO ZYFYMXB (GUID,ZYID,XH,FYLB,MC,DW,SL,DJ,JE,BJBZ,SXH) VALUES "
                                 "(:GUID,:ZYID,:XH,:FYLB,:MC,:DW,:SL,:DJ,:JE,:BJBZ,:XH)");
    const int zyid = FZYID;
    // The current group must last from one row to the next, but a lambda's own copies are constant
    // and std::function may copy the lambda. The shared int gives all copies one state, and it
    // starts at 0 for each import.
    auto group = std::make_shared<int>(0);
    w.row = [zyid, group](ImportRow& row) {
        const QString serial = row.text(0), name = row.text(1);
        const QString s = noSpaces(serial), n = noSpaces(name);
        if (s.contains(QStringLiteral("序号")) || s.contains(QStringLiteral("名称")))
            return true;
        // A group row names its kind in its name or its 序号 cell.
        static const std::pair<const char*, int> kGroups[] = {{"人工", 331}, {"材料", 332}, {"机械", 333}};
        // The first matching word wins. A row "一 / 人工" sets 331 and is then dropped below, as "一"
        // is no integer; a following "1 / 木工" is written with FYLB 331 and XH 1. A matching row
        // that has an integer serial both switches the group and is written.
        for (const auto& [word, fylb] : kGroups)
            if (n.contains(text(word)) || s.contains(text(word))) {
                *group = fylb;
                break;
            }
        int xh = 0;
        // Rows before the first group word have no FYLB to go under and are passed over. So are
        // subtotals and notes, whose serial cell is not an integer.
        if (blank(name) || *group == 0 || !integerText(serial, &xh))
            return true;
        row.bind(":GUID", velCommon::NewGuidStr());
        row.bind(":ZYID", zyid);
        // Takes the sheet's own serial, not the running counter, so numbers may start again at 1
        // in each group.
        row.bind(":XH", xh);
        row.bind(":FYLB", *group);
        row.bind(":MC", cut(name, 255));
        row.bind(":DW", cut(row.text(2), 15));
        row.bind(":SL", typedNumber(row.text(3)));
        row.bind(":DJ", typedNumber(row.text(4)));
        row.bind(":JE", typedNumber(row.text(5)));
        row.bind(":BJBZ", 1);
        row.write();
        return true;
    };
    if (templateVariant() == 1)
        w.totals = [zyid](sqlite::Connection& db) {
            recomputeTotals(db, zyid, TotalsSet::Eight, "JRG", "JRGHJ",
                            sumOf("JE", "ZYFYMXB", "FYLB in (331,332,333)"));
        };
    return execute(w);
}

// ---- Summary lines and other items by name ----------------------------------------

namespace {

struct SummaryLine {
    const char* name;
    const char* unitColumn;   // nullptr: none
};

// A used summary row: its 序号 cell a positive integer.
bool positiveSerial(const ImportRow& row)
{
    int serial = 0;
    // Passes over title, note and signature rows, as well as lines numbered "一" or "1.1".
    return integerText(row.text(0), &serial) && serial > 0;
}

// Updates the unit's column of the line with the amount, through one
// statement per column, prepared on first use.
class UnitColumns {
public:
    // Keeps only a reference, so the connection must outlive this object and its prepared
    // statements.
    explicit UnitColumns(sqlite::Connection& db) : m_db(db) {}
    void set(const char* column, int zyid, const QVariant& amount)
    {
        // The column is part of the SQL text, so each column needs its own statement. The name
        // must come from the SummaryLine tables and never from a cell.
        auto it = m_statements.find(column);
        if (it == m_statements.end())
            it = m_statements.emplace(column, m_db.prepare(QStringLiteral("UPDATE ZYXX SET %1=:JE WHERE ZYID=:ZYID")
                                                               .arg(QLatin1String(column))))
                     .first;
        it->second.bind(QStringLiteral(":JE"), amount);
        it->second.bind(QStringLiteral(":ZYID"), zyid);
        it->second.run();
        // Reset after each run, so no statement is left active when execute commits.
        it->second.reset();
    }

private:
    sqlite::Connection& m_db;
    // Keyed by std::string so that lookup compares the column's name and not the address of a
    // literal.
    std::map<std::string, sqlite::Statement> m_statements;
};

// An exact match against the table, so callers remove spaces from the cell first. The result
// points into a static table and stays valid; a name not listed gives nullptr.
const SummaryLine* findLine(const SummaryLine* lines, size_t count, const QString& name)
{
    for (size_t i = 0; i < count; ++i)
        if (name == text(lines[i].name))
            return &lines[i];
    return nullptr;
}

// "0.##": the value at two decimals without trailing zeros.
QString twoDecimals(double value)
{
    // 12.50 gives "12.5", and 100.00 gives "100": the loop stops at the dot, so zeros of the whole
    // part are kept. A small negative such as -0.001 prints as "-0.00", shrinks to "-0" and is
    // returned as "0".
    QString t = QString::number(value, 'f', 2);
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t == QLatin1String("-0") ? QStringLiteral("0") : t;
}

} // namespace

// Updates the fee summary lines in place. There is no delete: a row finds its ZYFYB line by name,
// and a name outside the table is passed over. Record 2 is the amount and record 3 goes to BZ2.
int ExcelImport::ImpGCHZBData()
{
    static const SummaryLine kLines[] = {
        {"分部分项工程", "FBFXQD"},        {"措施项目清单计价表（一）", "JSCSHJ"},
        {"措施项目清单计价表（二）", "ZZCSHJ"}, {"其他项目清单与计价汇总表", "QTXMQD"},
        {"配合服务费计价表", "ZLJEHJ"},     {"总承包服务费计价表", "ZCBFWFHJ"},
        {"规费、税金项目清单与计价表", "QDGF"}, {"计日工及零星用工表", "JRGHJ"},
        {"主要材料报价表", nullptr},        {"不含税工程造价合计", "BZ2"},
        {"税金", "QDSJ"},                   {"含税工程造价合计", "ZYZJ"}};
    Writer w;
    w.records = {0, 1, 2, 3, 4};
    w.refusal = requiredFields({1, 4});
    w.statement = QStringLiteral("UPDATE ZYFYB SET JE=:JE, BZ2=:BZ2 WHERE ZYID=:ZYID and FYMC=:FYMC");
    const int zyid = FZYID;
    // std::function needs a callable that can be copied, which a unique_ptr alone would prevent,
    // hence the shared_ptr around it. The object is created at the first line that has a unit
    // column.
    auto columns = std::make_shared<std::unique_ptr<UnitColumns>>();
    // Has to be the connection on which execute opens its transaction, or the column updates would
    // not be undone with the rest. Both get it from m_database.
    sqlite::Connection* db = &m_database();
    w.row = [zyid, columns, db](ImportRow& row) {
        if (!furtherRow(row, 1) || !positiveSerial(row))
            return true;
        const QString name = noSpaces(row.text(1));
        const SummaryLine* line = findLine(kLines, std::size(kLines), name);
        if (!line)
            return true;
        const QVariant amount = typedNumber(row.text(2));
        row.bind(":JE", amount);
        row.bind(":BZ2", typedNumber(row.text(3)));
        row.bind(":ZYID", zyid);
        row.bind(":FYMC", name);
        row.write();
        if (line->unitColumn) {
            if (!*columns)
                *columns = std::make_unique<UnitColumns>(*db);
            (*columns)->set(line->unitColumn, zyid, amount);
        }
        return true;
    };
    // The sheet delivers the unit's sums itself, ZYZJ included, so they are stored as given and
    // not recomputed from the terms. Only the levels above need to follow.
    w.totals = [zyid](sqlite::Connection& database) { upperTotals(database, zyid); };
    return execute(w);
}

// Like ImpGCHZBData, but with the TSDTMB02 lines and the amount in record 4. It leaves BZ2 of the
// fee row alone.
int ExcelImport::ImpGCHZB02Data()
{
    static const SummaryLine kLines[] = {
        {"分部分项工程", "FBFXQD"},          {"措施项目清单计价表（一）", "JSCSHJ"},
        {"措施项目清单计价表（二）", "ZZCSHJ"}, {"其他项目清单与计价汇总表", "QTXMQD"},
        {"规费", "QDGF"},                    {"不含税工程造价合计", "BZ2"},
        {"税金", "QDSJ"},                    {"含税工程造价合计", "ZYZJ"}};
    Writer w;
    w.records = {0, 1, 2, 3, 4};
    w.refusal = requiredFields({0, 1});
    w.statement = QStringLiteral("UPDATE ZYFYB SET JE=:JE WHERE ZYID=:ZYID and FYMC=:FYMC");
    const int zyid = FZYID;
    auto columns = std::make_shared<std::unique_ptr<UnitColumns>>();
    sqlite::Connection* db = &m_database();
    w.row = [zyid, columns, db](ImportRow& row) {
        const QString name = noSpaces(row.text(1));
        if (name.contains(QStringLiteral("汇总内容")) || !furtherRow(row, 1) || !positiveSerial(row))
            return true;
        const SummaryLine* line = findLine(kLines, std::size(kLines), name);
        if (!line)
            return true;
        // The amount as the sheet shows it where that is the value at two
        // decimals, else the value.
        const QString value = row.text(4);
        const QString shown = row.shown(4);
        // A value of 1234.5678 shown as "1234.57" is stored as 1234.57, so the figure agrees with
        // the printed sheet. Shown as "1,234.57" it does not match and the full value is stored.
        // An empty value gives NULL whatever is shown.
        const QVariant amount = !value.isEmpty() && shown == twoDecimals(number(value)) ? typedNumber(shown)
                                                                                         : typedNumber(value);
        row.bind(":JE", amount);
        row.bind(":ZYID", zyid);
        row.bind(":FYMC", name);
        row.write();
        if (line->unitColumn) {
            if (!*columns)
                *columns = std::make_unique<UnitColumns>(*db);
            (*columns)->set(line->unitColumn, zyid, amount);
        }
        return true;
    };
    w.totals = [zyid](sqlite::Connection& database) { upperTotals(database, zyid); };
    return execute(w);
}

// Sets HJ of existing other-items rows by name, with no delete and no insert. A name the unit does
// not have changes no row.
int ExcelImport::ImpQtxm02Data()
{
    Writer w;
    w.records = {0, 1, 2, 3};
    w.refusal = requiredFields({1});
    w.statement = QStringLiteral("UPDATE QTXMQD SET HJ=:HJ WHERE ZYID=:ZYID and XMMC=:XMMC");
    const int zyid = FZYID;
    w.row = [zyid](ImportRow& row) {
        if (!furtherRow(row, 1))
            return true;
        row.bind(":HJ", typedNumber(row.text(3)));
        row.bind(":ZYID", zyid);
        // Cut exactly as ImpQtxmData cuts XMMC when it inserts, so a long name still finds its
        // row.
        row.bind(":XMMC", cut(row.text(1), 255));
        row.write();
        return true;
    };
    if (templateVariant() == 2)
        w.totals = [zyid](sqlite::Connection& db) {
            // FYLB 3, 4 and 5 are left out of the sum. The ifnull is needed because NULL NOT IN
            // (3,4,5) is NULL, which would silently drop the rows that have no FYLB.
            recomputeTotals(db, zyid, TotalsSet::Five, "QTXM", "QTXMQD",
                            sumOf("HJ", "QTXMQD", "ifnull(FYLB,0) NOT IN (3,4,5)"));
        };
    return execute(w);
}

} // namespace cost
