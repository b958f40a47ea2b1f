#include "common/sqlite/InterfaceMerge.h"

#include "common/sqlite/Connection.h"
#include "common/sqlite/Query.h"
#include "common/velCommon.h"

#include <sqlite3.h>

#include <iterator>
#include <optional>
#include <vector>

namespace sqlite::merge {

namespace {

// The bulk moves write the working tables (ZT_) the views stand for: the
// same rows without a trigger run per row.

// Bill rows in their order within a unit: XH is a TEXT column (the
// documents' codes), so its number leads.
const QString kByUnitAndNumber = QStringLiteral(" order by zyid, cast(xh as integer), xh");

// The statements run once per row (the tests read their query plans).
const char* const kSingleUpdate = "update XMXX set XMZJ=:XMZJ WHERE XMID=:XMID";
const char* const kStagedFees = "select ZYFY.* from Y_ZYFYB ZYFY where ZYID=:ZYID ";
const char* const kFeeByCode = "update ZYFYB set JE=:JE where ZYID=:ZYID and BZ=:BZ";
const char* const kFeeByKind = "update ZYFYB set JE=:JE where ZYID=:ZYID and FYLB=:FYLB";
const char* const kFeeByName = "update ZYFYB set JE=:JE where ZYID=:ZYID and (trim(FYMC)=trim(:FYMC) or trim(FYMC)=trim(:FYMC2))";
// The names of the kinds' rows repeat across kinds ("其中：人工费" under 10
// and 22): a kind row found by name stays within its kind.
const char* const kFeeByKindAndName = "update ZYFYB set JE=:JE where ZYID=:ZYID and FYLB=:FYLB and (trim(FYMC)=trim(:FYMC) or trim(FYMC)=trim(:FYMC2))";
const char* const kMarkNorm = "insert or replace into temp.merge_marks(ZMID, BZ3) values(:ZMID, :BZ3)";
const char* const kTenderItem = "select rowid from M_FBFXQD where ZYID=:ZYID and SJLB=:SJLB and XMBM=:XMBM ";

// The fee codes whose summary row is found by its code.
const char* const kFeeSummaryCodes[] = {"QDAWF", "AQSCF", "WMSGCSF", "YCWRFZZJF", "GF", "SJ"};
// The fee kinds whose summary row is found by its kind when the unit has one.
const int kFeeSummaryKinds[] = {10, 20, 22, 30, 31, 322, 33, 34};

// The bill columns the rebuild copies, in the insert's order after GUID.
const char* const kBillColumns[] = {
    "ZMID", "ZYID", "XH", "SJLB", "XMBM", "DEBH", "XMMC", "JLDW", "GCSL", "JSGZ", "QDZHDJ", "DEZHDJ", "HJ",
    "QDRGF", "QDCLF", "QDJXF", "QDGLF", "QDLR", "DERGF", "DECLF", "DEJXF", "DEGLF", "DELR", "RGC", "CLC",
    "JXC", "ZHGR", "WJJC", "SBF", "HSS", "BZ", "XMTZ", "ZGJ", "BJBZ", "BZ1", "BZ2", "BZ3", "BZ4", "BZ5"};
constexpr int kBillColumnCount = int(std::size(kBillColumns));

QString billColumnList(const QString& alias, int from)
{
    QStringList cols;
    for (int i = from; i < kBillColumnCount; ++i)
        cols << alias + QLatin1String(kBillColumns[i]);
    return cols.join(QLatin1Char(','));
}

// row_guid(): see addRowGuidFunction.
void rowGuidFunction(sqlite3_context* context, int, sqlite3_value**)
{
    char text[32];
    velCommon::NewRowGuid(text);
    sqlite3_result_text(context, text, 32, SQLITE_TRANSIENT);
}

// The temporary tables of the bill pass, gone again on every way out.
class TempTable {
public:
    TempTable(Connection& db, const QString& name, const QString& columns) : m_db(db), m_name(name)
    {
        db.executeScript(QStringLiteral("DROP TABLE IF EXISTS temp.%1; CREATE TEMP TABLE %1(%2);").arg(name, columns));
    }
    ~TempTable()
    {
        try {
            m_db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.") + m_name);
        } catch (const std::exception&) {
        }
    }

private:
    Connection& m_db;
    QString m_name;
};

// The rows the walk chooses for temp.merge_bill, written a batch of rows
// per statement (the walk chooses hundreds of thousands: a statement each
// cost more than the rows themselves), in the walk's order.
class ChosenRows {
public:
    explicit ChosenRows(Connection& db) : m_db(db) {}
    void add(qint64 zmid, qint64 unit, const QVariant& tender)
    {
        m_rows.push_back({zmid, unit, tender});
        if (m_rows.size() == kBatch) {
            if (!m_batch)
                m_batch.emplace(m_db.prepare(insert(kBatch)));
            write(*m_batch);
        }
    }
    void finish()
    {
        if (m_rows.empty())
            return;
        Statement rest = m_db.prepare(insert(m_rows.size()));
        write(rest);
    }

private:
    static constexpr std::size_t kBatch = 128;
    struct Row {
        qint64 zmid, unit;
        QVariant tender;
    };
    static QString insert(std::size_t rows)
    {
        QString sql = QStringLiteral("insert into temp.merge_bill(ZMID, UNIT, TENDER) values(?,?,?)");
        for (std::size_t i = 1; i < rows; ++i)
            sql += QStringLiteral(",(?,?,?)");
        return sql;
    }
    void write(Statement& st)
    {
        st.reset();
        int at = 0;
        for (const Row& r : m_rows) {
            st.bind(at + 1, r.zmid);
            st.bind(at + 2, r.unit);
            st.bind(at + 3, r.tender);
            at += 3;
        }
        st.run();
        m_rows.clear();
    }
    Connection& m_db;
    std::vector<Row> m_rows;
    std::optional<Statement> m_batch;
};

// A table's indexes set aside while it is refilled, made again with their
// own statements by restore(). On an error the caller's rollback brings
// them back.
class IndexesAside {
public:
    IndexesAside(Connection& db, const QString& table, bool enabled) : m_db(db)
    {
        if (!enabled)
            return;
        QStringList drops;
        {
            Statement list = db.prepare(QStringLiteral("select name, sql from sqlite_master where type='index' and "
                                                       "tbl_name=? and sql is not null order by rowid"));
            list.bind(1, table);
            while (list.step()) {
                drops << QStringLiteral("DROP INDEX \"%1\";").arg(list.text(0));
                m_create << list.text(1);
            }
        }
        if (!drops.isEmpty())
            db.executeScript(drops.join(QLatin1Char(' ')));
    }
    void restore()
    {
        for (const QString& sql : m_create)
            m_db.execute(sql);
        m_create.clear();
    }

private:
    Connection& m_db;
    QStringList m_create;
};

} // namespace

// ---------------------------------------------------------------- progress

QString feeNamePiece(const QString& n)
{
    if (n.contains(QStringLiteral("工伤保险")) || (n.contains(QStringLiteral("意外")) && n.contains(QStringLiteral("保险"))))
        return QStringLiteral("意外伤害保险");
    if (n.contains(QStringLiteral("工程排污")))
        return QStringLiteral("工程排污");
    if (n.contains(QStringLiteral("社会保险")) || n.contains(QStringLiteral("社会保障"))
        || n.contains(QStringLiteral("定额规费")))
        return QStringLiteral("社会保障");
    if (n.contains(QStringLiteral("住房公积金")))
        return QStringLiteral("住房公积金");
    if (n.contains(QStringLiteral("其他")))
        return QStringLiteral("其他");
    return {};
}

void MergeProgress::start()
{
    pane1.clear();
    pane2.clear();
    line1 = QStringLiteral("正在处理导入的数据，请稍等...");
    line1Visible = true;
    line2Visible = false;
    bar1 = {true, kSteps, 0, counter(0, kSteps)};
    bar2.visible = false;
    show();
}

void MergeProgress::stepDone(int step)
{
    bar1.position = step;
    bar1.text = counter(step, kSteps);
    pump();
}

void MergeProgress::caption(const QString& text)
{
    pane1 = text;
}

void MergeProgress::row(int number, int count, bool pumpNow)
{
    // The counter is written when the window is let through and at the
    // last row: a text per row would cost more than the row.
    const bool last = number >= count;
    const bool due = pumpNow && (last || !m_sincePump.isValid() || m_sincePump.elapsed() >= 40);
    if (due || last)
        pane2 = counter(number, count);
    if (!due)
        return;
    m_sincePump.start();
    pump();
}

// ---------------------------------------------------------------- rows

QVariant StagedRow::value(const char* column) const
{
    return fieldValue(values, QLatin1String(column));
}

QString StagedRow::text(const char* column) const
{
    return value(column).toString();
}

int StagedRow::integer(const char* column) const
{
    return value(column).toInt();
}

void forEachRow(Connection& db, const QString& sql, const QVariantList& values,
                const std::function<void(const StagedRow&, int number)>& each)
{
    Statement st = db.prepare(sql);
    if (!values.isEmpty())
        st.bindAll(values);
    int number = 0;
    while (st.step())
        each(StagedRow{st.row()}, ++number);
}

QStringList InterfaceMerge::perRowStatements()
{
    QStringList out;
    for (const char* sql : {kSingleUpdate, kStagedFees, kFeeByCode, kFeeByKind,
                            kFeeByName, kFeeByKindAndName, kTenderItem})
        out << QString::fromLatin1(sql);
    return out;
}

void MergePolicy::billRows(InterfaceMerge& merge)
{
    merge.billRows();
}

void MergePolicy::contentDetails(InterfaceMerge& merge)
{
    merge.contentDetails();
}

void MergePolicy::otherInformation(InterfaceMerge& merge)
{
    merge.otherInformation();
}

QString MergePolicy::billOrder() const
{
    return QStringLiteral("cast(xh as integer), xh, zmid");
}

QStringList MergePolicy::carriedColumns(const QString&) const
{
    return {};
}

// ---------------------------------------------------------------- the same rows

namespace {

struct RowIdentity {
    const char* table;
    const char* key;
    const char* same;   // the further columns, comma-separated
};

// A row the merge writes again is the project's row of its key only when it
// is of the same unit, kind and code or name.
const RowIdentity kRowIdentities[] = {
    {"BDXX", "ID", ""},
    {"XMXX", "XMID", "XMMC"},
    {"ZYXX", "ZYID", "XMID,ZYMC"},
    {"ZYFYB", "ID", "ZYID,FYLB,FYMC"},
    {"ZYFYMXB", "ID", "ZYID,FYLB,MC"},
    {"FBFXQD", "ZMID", "ZYID,SJLB,XMBM,DEBH"},
    {"HLB", "HLID", "ZMID,CJBH"},
    {"MXB", "ID", "HLID,CJBH"},
    {"CJHZB", "ID", "ZYID,CJBH,CJMC"},
    {"QTXMQD", "ID", "ZYID,FYLB,XMMC"},
    {"QTXX", "ID", "ZYID,LB,WJMC"},
    {"XMTZB", "ID", "TZID,TZMC"},
};

const RowIdentity* identityOf(const QString& table)
{
    for (const RowIdentity& r : kRowIdentities)
        if (table.compare(QLatin1String(r.table), Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

// "A.c IS B.c and ..." over the table's same-row columns.
QString sameRow(const QString& table, const QString& a, const QString& b)
{
    QStringList terms;
    for (const QString& c : sameRowColumns(table))
        terms << QStringLiteral("%1.%3 IS %2.%3").arg(a, b, c);
    return terms.isEmpty() ? QStringLiteral("1") : terms.join(QStringLiteral(" and "));
}

// The columns a row that is the same row again keeps its own values of: the
// table's columns but its key, those the file carries and the same-row ones.
QStringList keptColumns(Connection& db, const QString& table, const QStringList& carried)
{
    const QString key = keyColumn(table);
    const QStringList same = sameRowColumns(table);
    QStringList out;
    for (const QString& c : tableColumns(db, QStringLiteral("ZT_") + table))
        if (c.compare(key, Qt::CaseInsensitive) != 0 && !carried.contains(c, Qt::CaseInsensitive)
            && !same.contains(c, Qt::CaseInsensitive))
            out << c;
    return out;
}

} // namespace

QStringList sameRowColumns(const QString& table)
{
    const RowIdentity* r = identityOf(table);
    return r && *r->same ? QString::fromLatin1(r->same).split(QLatin1Char(',')) : QStringList();
}

QStringList tableColumns(Connection& db, const QString& table)
{
    QStringList out;
    Statement st = db.prepare(QStringLiteral("select name from pragma_table_info(?1)"));
    st.bind(1, table);
    while (st.step())
        out << st.text(0);
    return out;
}

QString keyColumn(const QString& table)
{
    const RowIdentity* r = identityOf(table);
    return r ? QString::fromLatin1(r->key) : QString();
}

QString materialEstimateSet(const QString& remark)
{
    return QStringLiteral("DJ=?1,BZ=%1,JE=case when ?3 is not null and abs(ifnull(SL,0)*?1-?3)<0.005 then ?3 "
                          "when abs(ifnull(SL,0)*?1-ifnull(JE,0))<0.005 then JE else ifnull(SL,0)*?1 end")
        .arg(remark);
}

QString specialtyEstimateSet()
{
    const QString made = QStringLiteral("abs(ifnull(?1,0)*ifnull(?2,0)-ifnull(?3,0))<0.005");
    return QStringLiteral("SL=case when %1 then ?1 when ifnull(SL,0)<>0 then SL else ?3 end,"
                          "DJ=case when %1 then ?2 when ifnull(SL,0)<>0 then ?3*1.0/SL else 1 end,JE=?3")
        .arg(made);
}

void keepRowsBefore(Connection& db, const QStringList& tables)
{
    for (const QString& t : tables)
        db.executeScript(QStringLiteral("DROP TABLE IF EXISTS temp.before_%1; "
                                        "CREATE TEMP TABLE before_%1 AS SELECT * FROM ZT_%1;")
                             .arg(t));
}

void restoreRowsBefore(Connection& db, const MergePolicy& policy)
{
    QStringList kept;
    {
        Statement st = db.prepare(QStringLiteral(
            "select substr(name,8) from sqlite_temp_master where type='table' and name like 'before\\_%' escape '\\'"));
        while (st.step())
            kept << st.text(0);
    }
    for (const QString& t : kept) {
        const QStringList carried = policy.carriedColumns(t);
        const QString key = keyColumn(t);
        if (!carried.isEmpty() && !key.isEmpty()) {
            QStringList sets;
            for (const QString& c : keptColumns(db, t, carried))
                sets << QStringLiteral("%1=B.%1").arg(c);
            if (!sets.isEmpty())
                db.execute(QStringLiteral("update ZT_%1 set %2 from temp.before_%1 B where B.%3=ZT_%1.%3 and %4")
                               .arg(t, sets.join(QLatin1Char(',')), key, sameRow(t, QStringLiteral("B"),
                                                                                QStringLiteral("ZT_") + t)));
        }
        db.execute(QStringLiteral("DROP TABLE temp.before_") + t);
    }
}

void InterfaceMerge::refill(const QString& table, const QString& columns, const QString& select,
                            const QString& order, const QString& keys, bool indexesAside)
{
    const QString working = QStringLiteral("ZT_") + table;
    const QStringList carried = m_policy.carriedColumns(table);
    const QString key = keyColumn(table);
    if (carried.isEmpty() || key.isEmpty()
        || !m_db.scalar(QStringLiteral("select exists(select 1 from %1 where %2 in (%3))").arg(working, key, keys))
                .toBool()) {
        IndexesAside aside(m_db, working, indexesAside);
        m_db.execute(QStringLiteral("delete from ") + working);
        m_db.execute(QStringLiteral("insert into %1(%2) %3 %4").arg(working, columns, select, order));
        aside.restore();
        return;
    }
    // A row written again under its key keeps what the file does not carry
    // when it is the same row; the rows no key names go first. The indexes
    // stay: a row written again keeps its same-row columns, which are not
    // set, so an index over those is left alone.
    m_db.execute(QStringLiteral("delete from %1 where %2 not in (%3)").arg(working, key, keys));
    QStringList texts;
    {
        Statement st = m_db.prepare(QStringLiteral("select name from pragma_table_info(?1) where type='TEXT'"));
        st.bind(1, working);
        while (st.step())
            texts << st.text(0);
    }
    const QStringList written = QString(columns).remove(QLatin1Char(' ')).split(QLatin1Char(','));
    const QStringList same = sameRowColumns(table);
    QStringList sets;
    for (const QString& c : carried) {
        // A same-row column of a row written again equals the file's value
        // already (the update's condition).
        if (!written.contains(c, Qt::CaseInsensitive) || c.compare(key, Qt::CaseInsensitive) == 0
            || same.contains(c, Qt::CaseInsensitive))
            continue;
        if (texts.contains(c, Qt::CaseInsensitive))
            // An empty text from the file for a text the row holds as NULL
            // says the same: the row keeps its NULL.
            sets << QStringLiteral("%1=case when %1 is null and excluded.%1='' then null else excluded.%1 end").arg(c);
        else
            sets << QStringLiteral("%1=excluded.%1").arg(c);
    }
    if (sets.isEmpty())
        sets << QStringLiteral("%1=excluded.%1").arg(key);
    // A row of the key that is another row is not written over: when every
    // row of the select was written, there was none (so no comparison of
    // every row beforehand); else those rows go and the rest is written.
    const QString upsert =
        QStringLiteral("insert into %1(%2) select * from (%3 %4) where true on conflict(%5) do update set %6 where %7")
            .arg(working, columns, select, order, key, sets.join(QLatin1Char(',')),
                 sameRow(table, working, QStringLiteral("excluded")));
    const qint64 rows = m_db.scalar(QStringLiteral("select count(*) from (%1)").arg(keys)).toLongLong();
    if (m_db.execute(upsert) == rows)
        return;
    m_db.execute(QStringLiteral("delete from %1 where %2 in (select P.%2 from (%3) S join %1 P on P.%2=S.%2 where "
                                "not (%4))")
                     .arg(working, key, select, sameRow(table, QStringLiteral("P"), QStringLiteral("S"))));
    m_db.execute(upsert);
}

// ---------------------------------------------------------------- the merge

InterfaceMerge::InterfaceMerge(Connection& db, MergeProgress& progress, MergePolicy& policy)
    : m_db(db), m_progress(progress), m_policy(policy)
{
    addRowGuidFunction(db);
}

void addRowGuidFunction(Connection& db)
{
    db.check(sqlite3_create_function_v2(db.handle(), "row_guid", 0, SQLITE_UTF8, nullptr, rowGuidFunction, nullptr,
                                        nullptr, nullptr));
}

void InterfaceMerge::reach(const char* point)
{
    if (fault)
        fault(point);
}

Statement& InterfaceMerge::cached(const QString& sql)
{
    auto at = m_statements.find(sql);
    if (at == m_statements.end())
        at = m_statements.emplace(sql, m_db.prepare(sql)).first;
    return at->second;
}

bool InterfaceMerge::exactlyOne(const QString& sql, const QVariantList& values)
{
    Statement& st = cached(sql);
    st.bindAll(values);
    const bool one = st.step() && !st.step();
    st.reset();
    return one;
}

int InterfaceMerge::count(const QString& sql, const QVariantList& values)
{
    Statement& st = cached(sql);
    if (!values.isEmpty())
        st.bindAll(values);
    const int n = st.step() ? int(st.integer(0)) : 0;
    st.reset();
    return n;
}

void InterfaceMerge::execute(const QString& sql, const QVariantList& values)
{
    Statement& st = cached(sql);
    st.bindAll(values);
    st.run();
    st.reset();
}

// (ZYID, FYLB) -> rows, of the rows whose two keys are integers: the rows
// "ZYID=:ZYID and FYLB=:FYLB" finds for integer values.
InterfaceMerge::KindCounts InterfaceMerge::kindCounts(const QString& table)
{
    KindCounts out;
    Statement st = m_db.prepare(QStringLiteral("select ZYID, FYLB, count(*) from %1 where typeof(ZYID)='integer' and "
                                               "typeof(FYLB)='integer' group by ZYID, FYLB")
                                    .arg(table));
    while (st.step())
        out[{st.integer(0), st.integer(1)}] = int(st.integer(2));
    return out;
}

int InterfaceMerge::stagedKindCount(qint64 stagedUnit, int kind) const
{
    const auto at = m_stagedKinds.find({stagedUnit, kind});
    return at == m_stagedKinds.end() ? 0 : at->second;
}

int InterfaceMerge::projectKindCount(qint64 unit, int kind) const
{
    const auto at = m_projectKinds.find({unit, kind});
    return at == m_projectKinds.end() ? 0 : at->second;
}

void InterfaceMerge::run()
{
    m_progress.start();
    sectionAndSingles();
    m_progress.stepDone(1);
    unitsAndFeeSummary();
    m_progress.stepDone(2);
    feeDetails();
    reach("fee.details");
    m_progress.stepDone(3);
    m_policy.billRows(*this);
    m_progress.stepDone(4);
    resourceContents();
    m_progress.stepDone(5);
    m_policy.contentDetails(*this);
    m_progress.stepDone(6);
    m_policy.resourceSummary(*this);
    reach("materials");
    m_progress.stepDone(7);
    m_policy.otherItems(*this);
    m_progress.stepDone(8);
    m_policy.otherInformation(*this);
    restoreRowsBefore(m_db, m_policy);
    m_progress.stepDone(9);
}

void InterfaceMerge::sectionAndSingles()
{
    {
        Statement st = m_db.prepare(QStringLiteral("select TBR,TBFR,TBRID,BZRQ,XMZJ,BBH,BZ from Y_BDXX"));
        if (st.step()) {
            QVariantList values;
            for (int i = 0; i < 7; ++i)
                values << st.value(i);
            // One section row in the project: no condition.
            m_db.execute(QStringLiteral("update BDXX set TBR=:TBR,TBFR=:TBFR,TBRID=:TBRID,BZRQ=:BZRQ,XMZJ=:XMZJ,"
                                        "BBH=:BBH,BZ=:BZ"),
                         values);
        }
    }
    const QString only = m_policy.singlesWithTotal();
    const QString condition = only.isEmpty() ? QString() : QStringLiteral(" and (%1) ").arg(only);
    const int total = count(QStringLiteral(
        "select count(*) RECCOUNT from Y_XMXX XM, MLDY ML where XM.XMID=ML.DYID and ML.LB=2 ") + condition);
    m_progress.caption(QStringLiteral("单项工程:"));
    forEachRow(m_db,
               QStringLiteral("select XM.XMZJ, ML.ID DYXMID from Y_XMXX XM, MLDY ML where XM.XMID=ML.DYID and "
                              "ML.LB=2 ") + condition,
               {}, [&](const StagedRow& r, int n) {
                   m_progress.row(n, total, true);
                   m_db.execute(QString::fromLatin1(kSingleUpdate),
                                {r.value("XMZJ"), r.value("DYXMID")});
               });
}

void InterfaceMerge::updateFeeByName(const StagedRow& fee, qint64 unit)
{
    const QString name = fee.text("FYMC");
    execute(QString::fromLatin1(kFeeByName), {fee.value("JE"), unit, velCommon::ToHalfWidth(name), name});
}

void InterfaceMerge::unitsAndFeeSummary()
{
    const int total = count(QStringLiteral(
        "select count(*) RECCOUNT from Y_ZYXX ZY, MLDY ML where ZY.ZYID=ML.DYID and ML.LB=3 "));
    m_progress.caption(QStringLiteral("单位工程:"));
    m_db.execute(QStringLiteral("delete from ZYFYB where ") + m_policy.ownFeeRows());
    // Counted once here rather than once per fee row: a file of tens of
    // thousands of summary rows would otherwise count them all again for
    // each of them.
    m_stagedKinds = kindCounts(QStringLiteral("Y_ZYFYB"));
    m_projectKinds = kindCounts(QStringLiteral("ZYFYB"));
    m_projectCodes.clear();
    {
        Statement st = m_db.prepare(QStringLiteral("select ZYID, BZ, count(*) from ZT_ZYFYB where typeof(ZYID)="
                                                   "'integer' and BZ is not null and BZ<>'' group by ZYID, BZ"));
        while (st.step())
            m_projectCodes[{st.integer(0), st.text(1)}] = int(st.integer(2));
    }
    forEachRow(m_db,
               QStringLiteral("select ZY.*,ML.ID DYZYID from Y_ZYXX ZY, MLDY ML where ZY.ZYID=ML.DYID and ML.LB=3 "),
               {}, [&](const StagedRow& staged, int n) {
                   m_progress.row(n, total, true);
                   const qint64 unit = staged.value("DYZYID").toLongLong();
                   const qint64 own = staged.value("ZYID").toLongLong();
                   m_policy.unitRow(*this, staged, unit);
                   forEachRow(m_db, QString::fromLatin1(kStagedFees), {own},
                              [&](const StagedRow& fee, int) { m_policy.feeSummaryRow(*this, fee, unit, own); });
               });
}

void MergePolicy::feeSummaryRow(InterfaceMerge& merge, const StagedRow& fee, qint64 unit, qint64 staged)
{
    merge.feeSummaryRow(fee, unit, staged);
}

void InterfaceMerge::feeSummaryRow(const StagedRow& fee, qint64 unit, qint64 own)
{
    const QString code = fee.text("BZ").trimmed();
    for (const char* c : kFeeSummaryCodes)
        if (code == QLatin1String(c)) {
            execute(QString::fromLatin1(kFeeByCode), {fee.value("JE"), unit, code});
            return;
        }
    if (feeByOwnCode(fee, unit))
        return;
    const int kind = fee.integer("FYLB");
    for (int k : kFeeSummaryKinds)
        if (kind == k) {
            // The kind names one row only where each side has one of it;
            // else the name finds it.
            if (stagedKindCount(own, kind) == 1 && projectKindCount(unit, kind) == 1)
                execute(QString::fromLatin1(kFeeByKind), {fee.value("JE"), unit, kind});
            else
                execute(QString::fromLatin1(kFeeByKindAndName),
                        {fee.value("JE"), unit, kind, velCommon::ToHalfWidth(fee.text("FYMC")), fee.text("FYMC")});
            return;
        }
    m_policy.feeSummaryByName(*this, fee, unit);
}

bool InterfaceMerge::feeByOwnCode(const StagedRow& fee, qint64 unit)
{
    const QString code = fee.text("BZ").trimmed();
    if (code.isEmpty())
        return false;
    const auto at = m_projectCodes.find({unit, code});
    if (at == m_projectCodes.end() || at->second != 1)
        return false;
    execute(QString::fromLatin1(kFeeByCode), {fee.value("JE"), unit, code});
    return true;
}

void InterfaceMerge::feeDetails()
{
    const int total = count(QStringLiteral(
        "select count(*) RECCOUNT from Y_ZYFYMXB ZYMX, MLDY ML where ZYMX.ZYID=ML.DYID and ML.LB=3 "));
    m_progress.caption(QStringLiteral("单位工程费用明细:"));
    m_db.execute(QStringLiteral("delete from ZYFYMXB where ") + m_policy.ownFeeRows());
    forEachRow(m_db,
               QStringLiteral("select ZYMX.*,ML.ID DYZYID from Y_ZYFYMXB ZYMX, MLDY ML where ZYMX.ZYID=ML.DYID and "
                              "ML.LB=3 "),
               {}, [&](const StagedRow& d, int n) {
                   m_progress.row(n, total, true);
                   m_policy.feeDetail(*this, d, d.value("DYZYID").toLongLong());
               });
    m_db.execute(QStringLiteral("update ZYFYMXB set DJ=1 where FYLB in (41,51) and DJ=0"));
}

void InterfaceMerge::billRows()
{
    m_progress.caption(QStringLiteral("分部分项清单:"));
    TempTable marks(m_db, QStringLiteral("merge_marks"), QStringLiteral("ZMID INTEGER PRIMARY KEY, BZ3 TEXT"));
    TempTable chosen(m_db, QStringLiteral("merge_bill"),
                     QStringLiteral("ZMID INTEGER PRIMARY KEY, UNIT INTEGER, TENDER INTEGER"));
    walk();
   
    m_db.execute(QStringLiteral("update Y_FBFXQD set BZ3=(select M.BZ3 from temp.merge_marks M where "
                                "M.ZMID=Y_FBFXQD.ZMID) where ZMID in (select ZMID from temp.merge_marks)"));
    noteDroppedItems();
    rebuild();
    if (m_tenderItemsAllTaken >= 0) {
        // Every tender item came with one of the file's: none is missing.
        tenderItemsAdded.clear();
        const int total = int(m_tenderItemsAllTaken);
        m_progress.row(total, total, true);
        return;
    }
    noteTenderItemsAdded();
    appendMissingItems();
}

// The file's items of the paired units that the rebuild does not take, each
// with its norm rows (marked with its key) and the reason: the tender holds
// no item of its code, or more than one.
void InterfaceMerge::noteDroppedItems()
{
    droppedItems.clear();
    Statement st = m_db.prepare(
        QStringLiteral("select ifnull(ML.NName,''), ifnull(A.XMBM,''), ifnull(A.XMMC,''), "
                       "(select count(*) from Y_FBFXQD N where N.ZYID=A.ZYID and N.SJLB=A.SJLB+1 and "
                       "N.BZ3=cast(A.ZMID as text)), "
                       "(select count(*) from M_FBFXQD M where M.ZYID=ML.ID and M.SJLB=A.SJLB and M.XMBM=A.XMBM) "
                       "from Y_FBFXQD A join MLDY ML on A.ZYID=ML.DYID and ML.LB=3 "
                       "where A.SJLB in (2,4) and A.ZMID not in (select ZMID from temp.merge_bill) "
                       "order by A.ZYID, ")
        + m_policy.billOrder());
    while (st.step()) {
        const QString code = st.text(1).trimmed();
        const qint64 norms = st.integer(3);
        const qint64 inTender = st.integer(4);
        const QString why = code.isEmpty()     ? QStringLiteral("没有项目编码")
                            : inTender == 0 ? QStringLiteral("招标清单中没有此项目编码")
                                            : QStringLiteral("招标清单中此项目编码有%1项").arg(inTender);
        droppedItems << QStringLiteral("[%1] %2 %3%4：%5")
                            .arg(st.text(0).trimmed(), code, st.text(2).simplified(),
                                 norms > 0 ? QStringLiteral("（含定额子目%1条）").arg(norms) : QString(), why);
    }
}

// The tender's items the file lacks, about to be appended with the
// tender's values only.
void InterfaceMerge::noteTenderItemsAdded()
{
    tenderItemsAdded.clear();
    Statement st = m_db.prepare(QStringLiteral(
        "select ifnull((select ZYMC from ZT_ZYXX Z where Z.ZYID=M.ZYID),''), ifnull(M.XMBM,''), ifnull(M.XMMC,'') "
        "from M_FBFXQD M where M.SJLB in (2,4) and M.ZYID in (select ID from MLDY where LB=3) and not exists "
        "(select 1 from ZT_FBFXQD F where F.ZYID=M.ZYID and F.SJLB=M.SJLB and F.XMBM=M.XMBM) "
        "order by M.ZYID, cast(M.XH as integer), M.XH, M.ZMID"));
    while (st.step())
        tenderItemsAdded << QStringLiteral("[%1] %2 %3").arg(st.text(0).trimmed(), st.text(1).trimmed(),
                                                            st.text(2).simplified());
}

namespace {

// A value SQLite holds that equals an integer bound to a statement: an
// integer, or a REAL of an integer's value (none for other kinds).
std::optional<qint64> integerKey(const Statement& st, int column)
{
    switch (st.kind(column)) {
    case Statement::Kind::Integer:
        return st.integer(column);
    case Statement::Kind::Real: {
        const double d = st.real(column);
        if (d >= -0x1p63 && d < 0x1p63 && std::trunc(d) == d)
            return qint64(d);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// The tender's items by unit, kind and code, sorted for look-ups: a key
// found once names its row.
class TenderItems {
public:
    void add(qint64 row, qint64 unit, int sjlb, QByteArrayView code)
    {
        m_items.push_back({row, unit, sjlb, m_codes.size(), std::size_t(code.size())});
        m_codes.append(code.data(), std::size_t(code.size()));
    }
    void sort()
    {
        std::sort(m_items.begin(), m_items.end(), [this](const Item& a, const Item& b) { return less(a, b); });
    }
    // The row of the one item of the key; none when there are none or more.
    std::optional<qint64> only(qint64 unit, int sjlb, std::string_view code) const
    {
        const auto [from, to] = std::equal_range(m_items.begin(), m_items.end(), Key{unit, sjlb, code}, Less{this});
        return to - from == 1 ? std::optional<qint64>(from->row) : std::nullopt;
    }

private:
    struct Item {
        qint64 row, unit;
        int sjlb;
        std::size_t at, size;
    };
    struct Key {
        qint64 unit;
        int sjlb;
        std::string_view code;
    };
    Key key(const Item& i) const { return {i.unit, i.sjlb, std::string_view(m_codes).substr(i.at, i.size)}; }
    static bool less(const Key& a, const Key& b)
    {
        if (a.unit != b.unit)
            return a.unit < b.unit;
        if (a.sjlb != b.sjlb)
            return a.sjlb < b.sjlb;
        return a.code < b.code;
    }
    bool less(const Item& a, const Item& b) const { return less(key(a), key(b)); }
    struct Less {
        const TenderItems* items;
        bool operator()(const Item& a, const Key& b) const { return less(items->key(a), b); }
        bool operator()(const Key& a, const Item& b) const { return less(a, items->key(b)); }
    };

    std::vector<Item> m_items;
    std::string m_codes;
};

} // namespace

// One walk through the staged bill in its order decides two things. The
// parent marks: each norm row names in BZ3 the bill item or measure item
// above it, the trails running on across units (gathered in
// temp.merge_marks; a key marked twice keeps the last). And the rows the
// rebuild takes (temp.merge_bill, in order): of the units paired in MLDY,
// an item only when the tender holds exactly one of its code (that row's
// key goes along), its norms only under it, headings always.
void InterfaceMerge::walk()
{
    m_tenderItemsAllTaken = -1;
    if (stagedBill) {
        const bool walked = walkStaged(*stagedBill);
        stagedBill.reset();
        if (walked)
            return;
    }
    const int total = count(QStringLiteral("select count(*) RECCOUNT from Y_FBFXQD "));
    Statement st = m_db.prepare(QStringLiteral("select A.ZMID, A.SJLB, A.BZ3, A.XMBM, ML.ID DYZYID from Y_FBFXQD A "
                                               "left join MLDY ML on A.ZYID=ML.DYID and ML.LB=3 order by A.zyid, ")
                                + m_policy.billOrder());
    Statement addMark = m_db.prepare(QString::fromLatin1(kMarkNorm));
    Statement tender = m_db.prepare(QString::fromLatin1(kTenderItem));
    ChosenRows keep(m_db);
    BillTrail trail;
    int n = 0;
    while (st.step()) {
        ++n;
        m_progress.row(n, total, n % 99 == 0);
        const qint64 zmid = st.integer(0);
        const int sjlb = int(st.integer(1));
        const qint64 parent = trail.parentOf(zmid, sjlb);
        if (parent >= 0) {
            const QByteArray text = QByteArray::number(parent);
            if (st.kind(2) != Statement::Kind::Text || st.utf8(2) != text) {
                addMark.reset();
                addMark.bind(1, zmid).bind(2, QString::fromLatin1(text));
                addMark.run();
            }
        }
        // The rebuild's choice, over the paired units' rows of kinds 1 to 5.
        if (st.isNull(4) || sjlb < 1 || sjlb > 5)
            continue;
        const qint64 unit = st.integer(4);
        QVariant tenderRow;
        const bool taken = trail.takes(sjlb, [&]() -> std::optional<qint64> {
            tender.reset();
            tender.bind(1, unit).bind(2, sjlb).bind(3, st.value(3));
            if (!tender.step())
                return std::nullopt;
            const qint64 row = tender.integer(0);
            if (tender.step())
                return std::nullopt;
            return row;
        }, tenderRow);
        if (!taken)
            continue;
        keep.add(zmid, unit, tenderRow);
    }
    keep.finish();
}

// The same walk over the rows the staging read, in the order it sorted
// them: the paired units and the tender's items by code read once into
// look-ups, each compared as the statements compare them (an integer
// equals a REAL of its value, a text only a text of its bytes). A unit the
// mapping pairs twice leaves it to the statements: false.
bool InterfaceMerge::walkStaged(const StagedBill& bill)
{
    std::unordered_map<qint64, std::optional<qint64>> units;
    {
        Statement paired = m_db.prepare(QStringLiteral("select DYID, ID from MLDY where LB=3"));
        while (paired.step()) {
            const std::optional<qint64> file = integerKey(paired, 0);
            if (!file)
                continue;
            if (!units.emplace(*file, paired.isNull(1) ? std::nullopt : std::optional<qint64>(paired.integer(1))).second)
                return false;
        }
    }
    TenderItems tenders;
    qint64 tenderItems = 0;
    {
        Statement items = m_db.prepare(QStringLiteral("select rowid, ZYID, SJLB, XMBM from M_FBFXQD where SJLB in (2,4)"));
        while (items.step()) {
            ++tenderItems;
            const std::optional<qint64> unit = integerKey(items, 1), sjlb = integerKey(items, 2);
            if (!unit || !sjlb || (*sjlb != 2 && *sjlb != 4) || items.kind(3) != Statement::Kind::Text)
                continue;
            tenders.add(items.integer(0), *unit, int(*sjlb), items.utf8(3));
        }
    }
    tenders.sort();
    const int total = int(bill.rows.size());
    Statement addMark = m_db.prepare(QString::fromLatin1(kMarkNorm));
    ChosenRows keep(m_db);
    BillTrail trail;
    // The tender rows the taken items take (an item keeps its tender row's
    // unit and its own kind and code, which that row matches).
    std::vector<qint64> taken;
    int n = 0;
    for (const StagedBill::Row& r : bill.rows) {
        ++n;
        m_progress.row(n, total, n % 99 == 0);
        const qint64 parent = trail.parentOf(r.zmid, r.sjlb);
        if (parent >= 0 && r.parent != parent) {
            addMark.reset();
            addMark.bind(1, r.zmid).bind(2, QString::number(parent));
            addMark.run();
        }
        if (r.zyidNull || r.sjlb < 1 || r.sjlb > 5)
            continue;
        const auto paired = units.find(r.zyid);
        if (paired == units.end() || !paired->second)
            continue;
        const qint64 unit = *paired->second;
        QVariant tenderRow;
        const bool chosen = trail.takes(r.sjlb, [&]() -> std::optional<qint64> {
            if (r.codeNull)
                return std::nullopt;
            return tenders.only(unit, r.sjlb, std::string_view(bill.codes).substr(r.codeAt, r.codeSize));
        }, tenderRow);
        if (!chosen)
            continue;
        if (tenderRow.isValid())
            taken.push_back(tenderRow.toLongLong());
        keep.add(r.zmid, unit, tenderRow);
    }
    keep.finish();
    std::sort(taken.begin(), taken.end());
    if (qint64(std::unique(taken.begin(), taken.end()) - taken.begin()) == tenderItems)
        m_tenderItemsAllTaken = tenderItems;
    return true;
}

// The project's bill rows from the staging, as the walk chose them: an
// item's code, name, unit and quantity stay the tender's. One statement
// copies them, so the rows' values never leave SQLite.
void InterfaceMerge::rebuild()
{
    // An item takes ZYID, DEBH, XMMC, JLDW, GCSL and BJBZ from its tender
    // row; the other rows their unit and BJBZ 0.
    QStringList values;
    for (const char* c : kBillColumns) {
        const QString name = QLatin1String(c);
        if (name == QLatin1String("ZYID"))
            values << QStringLiteral("case when T.TENDER is not null then M.ZYID else T.UNIT end ZYID");
        else if (name == QLatin1String("BJBZ"))
            values << QStringLiteral("case when T.TENDER is not null then M.BJBZ else 0 end BJBZ");
        else if (name == QLatin1String("DEBH") || name == QLatin1String("XMMC") || name == QLatin1String("JLDW")
                 || name == QLatin1String("GCSL"))
            values << QStringLiteral("case when T.TENDER is not null then M.%1 else A.%1 end %1").arg(name);
        else
            values << QStringLiteral("A.") + name;
    }
    refill(QStringLiteral("FBFXQD"), QStringLiteral("GUID, ") + billColumnList(QString(), 0),
           QStringLiteral("select row_guid() GUID, %1 from temp.merge_bill T join Y_FBFXQD A on A.ZMID=T.ZMID left "
                          "join M_FBFXQD M on M.rowid=T.TENDER")
               .arg(values.join(QLatin1Char(','))),
           QStringLiteral("order by T.ZMID"), QStringLiteral("select ZMID from temp.merge_bill"),
           m_policy.refillWithoutIndexes());
    // The tender's missing items are looked up by code next: the indexes
    // are back.
    reach("bill.rebuild");
}

// The tender's items the file lacks, appended at the end of their unit with
// the tender's row (its GUID too), numbered on from the unit's highest, with
// new keys.
// The key is above every staged one too: the contents are copied by key
// next, and those of a unit left out of the mapping must not find the new
// row. Of two tender items of one code the file lacks, the first goes (the
// second would find it); a NULL code or unit finds nothing, so each such
// goes, and one without a unit is number 1. Each unit's highest number is
// taken once, not once per appended item.
void InterfaceMerge::appendMissingItems()
{
    const qint64 key = qMax(m_db.scalar(QStringLiteral("select ifnull(max(ZMID),0) from FBFXQD")).toLongLong(),
                            m_db.scalar(QStringLiteral("select ifnull(max(ZMID),0) from Y_FBFXQD")).toLongLong());
    const int total = count(QStringLiteral("select count(*) RECCOUNT from M_FBFXQD where sjlb in (2,4) "));
    const QString order = QStringLiteral("ZYID, cast(XH as integer), XH, ZMID");
    // The tender's row whole, its own key (GUID) included: an item appended
    // again by the next import is the same row again.
    QStringList columns, values;
    for (const QString& name : tableColumns(m_db, QStringLiteral("ZT_FBFXQD"))) {
        if (name == QLatin1String("ZMID"))
            continue;
        columns << name;
        if (name == QLatin1String("XH"))
            values << QStringLiteral("case when ZYID is null then 1 else BASE + row_number() over (partition by ZYID "
                                     "order by %1) end")
                          .arg(order);
        else if (name == QLatin1String("GUID"))
            values << QStringLiteral("ifnull(GUID, row_guid())");
        else
            values << name;
    }
    m_db.execute(QStringLiteral(
                     "insert into ZT_FBFXQD(ZMID, %1) select ? + row_number() over (order by %2), %3 "
                     "from (select C.*, ifnull(X.MX,0) BASE from (select M.*, row_number() over (partition by M.ZYID, "
                     "M.SJLB, M.XMBM order by M.ZYID, cast(M.XH as integer), M.XH, M.ZMID) DUP from M_FBFXQD M where "
                     "M.SJLB in (2,4) and not exists (select 1 from ZT_FBFXQD F where F.ZYID=M.ZYID and "
                     "F.SJLB=M.SJLB and F.XMBM=M.XMBM)) C left join (select ZYID, max(cast(XH as integer)) MX from "
                     "ZT_FBFXQD group by ZYID) X on X.ZYID=C.ZYID where C.DUP=1 or C.ZYID is null or C.XMBM is null)")
                     .arg(columns.join(QLatin1Char(',')), order, values.join(QLatin1Char(','))),
                 {key});
    m_progress.row(total, total, true);
}

void InterfaceMerge::resourceContents()
{
    m_progress.caption(QStringLiteral("含量表:"));
    m_progress.row(1, 1, true);
    refill(QStringLiteral("HLB"), tableColumns(m_db, QStringLiteral("ZT_HLB")).join(QLatin1Char(',')),
           QStringLiteral("select A.* FROM Y_HLB A, ZT_FBFXQD B WHERE A.ZMID=B.ZMID"), QString(),
           QStringLiteral("select A.HLID FROM Y_HLB A, ZT_FBFXQD B WHERE A.ZMID=B.ZMID"),
           m_policy.refillWithoutIndexes());
}

void InterfaceMerge::contentDetails()
{
    m_progress.caption(QStringLiteral("明细表:"));
    m_progress.row(1, 1, true);
    refill(QStringLiteral("MXB"), tableColumns(m_db, QStringLiteral("ZT_MXB")).join(QLatin1Char(',')),
           QStringLiteral("select A.* FROM Y_MXB A, ZT_HLB B WHERE A.HLID=B.HLID"), QString(),
           QStringLiteral("select A.ID FROM Y_MXB A, ZT_HLB B WHERE A.HLID=B.HLID"),
           m_policy.refillWithoutIndexes());
}

void InterfaceMerge::otherInformation()
{
    m_progress.caption(QStringLiteral("其他信息:"));
    m_progress.pump();
    refill(QStringLiteral("QTXX"), tableColumns(m_db, QStringLiteral("ZT_QTXX")).join(QLatin1Char(',')),
           QStringLiteral("SELECT * FROM Y_QTXX"), QString(), QStringLiteral("SELECT ID FROM Y_QTXX"));
    m_progress.caption(QStringLiteral("项目特征:"));
    m_progress.pump();
    refill(QStringLiteral("XMTZB"), tableColumns(m_db, QStringLiteral("ZT_XMTZB")).join(QLatin1Char(',')),
           QStringLiteral("SELECT * FROM Y_XMTZB"), QString(), QStringLiteral("SELECT ID FROM Y_XMTZB"));
}

} // namespace sqlite::merge
