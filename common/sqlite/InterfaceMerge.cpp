#include "common/sqlite/InterfaceMerge.h"

#include "common/sqlite/Connection.h"
#include "common/sqlite/Query.h"
#include "common/velCommon.h"

#include <iterator>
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
const char* const kStagedKindCount = "select count(*) from Y_ZYFYB ZYFY where ZYID=:ZYID and FYLB=:FYLB";
const char* const kKindCount = "select count(*) from ZYFYB where ZYID=:ZYID and FYLB=:FYLB";
const char* const kFeeByKind = "update ZYFYB set JE=:JE where ZYID=:ZYID and FYLB=:FYLB";
const char* const kFeeByName = "update ZYFYB set JE=:JE where ZYID=:ZYID and (trim(FYMC)=trim(:FYMC) or trim(FYMC)=trim(:FYMC2))";
// The names of the kinds' rows repeat across kinds ("其中：人工费" under 10
// and 22): a kind row found by name stays within its kind.
const char* const kFeeByKindAndName = "update ZYFYB set JE=:JE where ZYID=:ZYID and FYLB=:FYLB and (trim(FYMC)=trim(:FYMC) or trim(FYMC)=trim(:FYMC2))";
const char* const kMarkNorm = "update Y_FBFXQD set BZ3=:BZ3 where ZMID=:ZMID";
const char* const kTenderItem = "select ZYID, DEBH, XMMC, JLDW, GCSL, BJBZ from M_FBFXQD where ZYID=:ZYID and SJLB=:SJLB and XMBM=:XMBM ";
const char* const kItemPresent = "select 1 from FBFXQD where ZYID=:ZYID and SJLB=:SJLB and XMBM=:XMBM ";
const char* const kLastNumber = "select ifnull(max(cast(xh as integer)),0) MAXXH from fbfxqd where zyid=:zyid";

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

int billColumn(const char* name)
{
    for (int i = 0; i < kBillColumnCount; ++i)
        if (qstrcmp(kBillColumns[i], name) == 0)
            return i;
    return -1;
}

QString billColumnList(const QString& alias, int from)
{
    QStringList cols;
    for (int i = from; i < kBillColumnCount; ++i)
        cols << alias + QLatin1String(kBillColumns[i]);
    return cols.join(QLatin1Char(','));
}

QString billInsert()
{
    QStringList params;
    for (const char* c : kBillColumns)
        params << QLatin1Char(':') + QLatin1String(c);
    return QStringLiteral("insert into ZT_FBFXQD(GUID, %1) values(:GUID,%2)")
        .arg(billColumnList(QString(), 0).replace(QLatin1Char(','), QStringLiteral(", ")), params.join(QLatin1Char(',')));
}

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
    pane2 = counter(number, count);
    if (!pumpNow || (number < count && m_sincePump.isValid() && m_sincePump.elapsed() < 40))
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
    for (const char* sql : {kSingleUpdate, kStagedFees, kFeeByCode, kStagedKindCount, kKindCount, kFeeByKind,
                            kFeeByName, kFeeByKindAndName, kMarkNorm, kTenderItem, kItemPresent, kLastNumber})
        out << QString::fromLatin1(sql);
    return out;
}

QString MergePolicy::billOrder() const
{
    return QStringLiteral("cast(xh as integer), xh");
}

// ---------------------------------------------------------------- the merge

InterfaceMerge::InterfaceMerge(Connection& db, MergeProgress& progress, MergePolicy& policy)
    : m_db(db), m_progress(progress), m_policy(policy)
{
}

void InterfaceMerge::reach(const char* point)
{
    if (fault)
        fault(point);
}

bool InterfaceMerge::exactlyOne(const QString& sql, const QVariantList& values)
{
    Statement st = m_db.prepare(sql);
    st.bindAll(values);
    return st.step() && !st.step();
}

int InterfaceMerge::count(const QString& sql, const QVariantList& values)
{
    return m_db.scalar(sql, values).toInt();
}

void InterfaceMerge::run()
{
    m_progress.start();
    sectionAndSingles();
    m_progress.stepDone(1);
    unitsAndFeeSummary();
    m_progress.stepDone(2);
    feeDetails();
    m_progress.stepDone(3);
    billRows();
    m_progress.stepDone(4);
    resourceContents();
    m_progress.stepDone(5);
    contentDetails();
    m_progress.stepDone(6);
    m_policy.resourceSummary(*this);
    m_progress.stepDone(7);
    m_policy.otherItems(*this);
    m_progress.stepDone(8);
    otherInformation();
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
    const int total = count(QStringLiteral(
        "select count(*) RECCOUNT from Y_XMXX XM, MLDY ML where XM.XMID=ML.DYID and ML.LB=2 "));
    m_progress.caption(QStringLiteral("单项工程:"));
    forEachRow(m_db,
               QStringLiteral("select XM.XMZJ, ML.ID DYXMID from Y_XMXX XM, MLDY ML where XM.XMID=ML.DYID and "
                              "ML.LB=2 "),
               {}, [&](const StagedRow& r, int n) {
                   m_progress.row(n, total, true);
                   m_db.execute(QString::fromLatin1(kSingleUpdate),
                                {r.value("XMZJ"), r.value("DYXMID")});
               });
}

void InterfaceMerge::updateFeeByName(const StagedRow& fee, qint64 unit)
{
    const QString name = fee.text("FYMC");
    m_db.execute(QString::fromLatin1(kFeeByName),
                 {fee.value("JE"), unit, velCommon::ToHalfWidth(name), name});
}

void InterfaceMerge::unitsAndFeeSummary()
{
    const int total = count(QStringLiteral(
        "select count(*) RECCOUNT from Y_ZYXX ZY, MLDY ML where ZY.ZYID=ML.DYID and ML.LB=3 "));
    m_progress.caption(QStringLiteral("单位工程:"));
    m_db.execute(QStringLiteral("delete from ZYFYB where BJBZ is null or BJBZ=0"));
    forEachRow(m_db,
               QStringLiteral("select ZY.*,ML.ID DYZYID from Y_ZYXX ZY, MLDY ML where ZY.ZYID=ML.DYID and ML.LB=3 "),
               {}, [&](const StagedRow& staged, int n) {
                   m_progress.row(n, total, true);
                   const qint64 unit = staged.value("DYZYID").toLongLong();
                   const qint64 own = staged.value("ZYID").toLongLong();
                   m_policy.unitRow(*this, staged, unit);
                   forEachRow(m_db, QString::fromLatin1(kStagedFees), {own},
                              [&](const StagedRow& fee, int) {
                                  const QString code = fee.text("BZ").trimmed();
                                  for (const char* c : kFeeSummaryCodes)
                                      if (code == QLatin1String(c)) {
                                          m_db.execute(QString::fromLatin1(kFeeByCode),
                                                       {fee.value("JE"), unit, code});
                                          return;
                                      }
                                  const int kind = fee.integer("FYLB");
                                  for (int k : kFeeSummaryKinds)
                                      if (kind == k) {
                                          // The kind names one row only where each side has one
                                          // of it; else the name finds it.
                                          if (count(QString::fromLatin1(kStagedKindCount),
                                                    {own, kind})
                                                  == 1
                                              && count(QString::fromLatin1(kKindCount),
                                                       {unit, kind})
                                                     == 1)
                                              m_db.execute(QString::fromLatin1(kFeeByKind),
                                                           {fee.value("JE"), unit, kind});
                                          else
                                              m_db.execute(QString::fromLatin1(kFeeByKindAndName),
                                                           {fee.value("JE"), unit, kind,
                                                            velCommon::ToHalfWidth(fee.text("FYMC")),
                                                            fee.text("FYMC")});
                                          return;
                                      }
                                  m_policy.feeSummaryByName(*this, fee, unit);
                              });
               });
}

void InterfaceMerge::feeDetails()
{
    const int total = count(QStringLiteral(
        "select count(*) RECCOUNT from Y_ZYFYMXB ZYMX, MLDY ML where ZYMX.ZYID=ML.DYID and ML.LB=3 "));
    m_progress.caption(QStringLiteral("单位工程费用明细:"));
    m_db.execute(QStringLiteral("delete from ZYFYMXB where BJBZ is null or BJBZ=0"));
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
    parentMarks();
    rebuild();
    appendMissingItems();
}

// Each norm row names in BZ3 the bill item or measure item above it; the
// trails run on across units.
void InterfaceMerge::parentMarks()
{
    const int total = count(QStringLiteral("select count(*) RECCOUNT from Y_FBFXQD "));
    struct Mark {
        qint64 zmid;
        QString bz3;
    };
    std::vector<Mark> marks;
    {
        bool inItem = false, inMeasure = false;
        qint64 item = -1, measure = -1;
        Statement st = m_db.prepare(QStringLiteral("select ZMID, SJLB, BZ3 from Y_FBFXQD order by zyid, ")
                                    + m_policy.billOrder());
        int n = 0;
        while (st.step()) {
            ++n;
            m_progress.row(n, total, n % 99 == 0);
            const qint64 zmid = st.integer(0);
            switch (st.integer(1)) {
            case 2:
                inMeasure = false, measure = -1;
                inItem = true, item = zmid;
                break;
            case 3:
                inMeasure = false, measure = -1;
                if (inItem && st.text(2) != QString::number(item))
                    marks.push_back({zmid, QString::number(item)});
                break;
            case 4:
                inItem = false, item = -1;
                inMeasure = true, measure = zmid;
                break;
            case 5:
                inItem = false, item = -1;
                if (inMeasure && st.text(2) != QString::number(measure))
                    marks.push_back({zmid, QString::number(measure)});
                break;
            default:
                inItem = inMeasure = false;
                item = measure = -1;
            }
        }
    }
    Statement update = m_db.prepare(QString::fromLatin1(kMarkNorm));
    for (const Mark& m : marks) {
        update.reset();
        update.bind(1, m.bz3).bind(2, m.zmid);
        update.run();
    }
}

// The project's bill rows from the staging: an item only when the tender
// holds exactly one of its code, its norms only under it; the item's code,
// name, unit and quantity stay the tender's.
void InterfaceMerge::rebuild()
{
    IndexesAside aside(m_db, QStringLiteral("ZT_FBFXQD"), m_policy.refillWithoutIndexes());
    m_db.execute(QStringLiteral("delete from ZT_FBFXQD"));
    const QString from = QStringLiteral(" from Y_FBFXQD A, MLDY ML where A.ZYID=ML.DYID and ML.LB=3 and "
                                        "A.sjlb in (1,2,3,4,5) ");
    const int total = count(QStringLiteral("select count(*) RECCOUNT") + from);
    Statement rows = m_db.prepare(QStringLiteral("select ") + billColumnList(QStringLiteral("A."), 0)
                                  + QStringLiteral(",ML.ID DYZYID") + from
                                  + QStringLiteral(" order by A.zyid, ") + m_policy.billOrder());
    Statement tender = m_db.prepare(QString::fromLatin1(kTenderItem));
    Statement insert = m_db.prepare(billInsert());
    const int cZyid = billColumn("ZYID"), cSjlb = billColumn("SJLB"), cXmbm = billColumn("XMBM"),
              cBjbz = billColumn("BJBZ");
    const int fromTender[] = {cZyid, billColumn("DEBH"), billColumn("XMMC"), billColumn("JLDW"),
                              billColumn("GCSL"), cBjbz};
    bool accepted = false;
    int n = 0;
    while (rows.step()) {
        ++n;
        m_progress.row(n, total, n % 99 == 0);
        const qint64 unit = rows.integer(kBillColumnCount);
        const int sjlb = int(rows.integer(cSjlb));
        QVariantList values;
        values.reserve(kBillColumnCount);
        for (int i = 0; i < kBillColumnCount; ++i)
            values << rows.value(i);
        if (sjlb == 2 || sjlb == 4) {
            accepted = false;
            tender.reset();
            tender.bind(1, unit).bind(2, sjlb).bind(3, values.at(cXmbm));
            if (!tender.step())
                continue;
            QVariantList kept;
            for (int i = 0; i < 6; ++i)
                kept << tender.value(i);
            if (tender.step())
                continue;
            for (int i = 0; i < 6; ++i)
                values[fromTender[i]] = kept.at(i);
            accepted = true;
        } else if (sjlb == 3 || sjlb == 5) {
            if (!accepted)
                continue;
            values[cZyid] = unit;
            values[cBjbz] = 0;
        } else {
            accepted = false;
            values[cZyid] = unit;
            values[cBjbz] = 0;
        }
        insert.reset();
        insert.bind(1, velCommon::NewRowGuidStr());
        for (int i = 0; i < kBillColumnCount; ++i)
            insert.bind(i + 2, values.at(i));
        insert.run();
        reach("bill.rebuild");
    }
    // The tender's missing items are looked up by code next.
    aside.restore();
}

// The tender's items the file lacks, appended at the end of their unit with
// the tender's values and a new key. The key is above every staged one too:
// the contents are copied by key next, and those of a unit left out of the
// mapping must not find the new row.
void InterfaceMerge::appendMissingItems()
{
    qint64 key = qMax(m_db.scalar(QStringLiteral("select ifnull(max(ZMID),0) from FBFXQD")).toLongLong(),
                      m_db.scalar(QStringLiteral("select ifnull(max(ZMID),0) from Y_FBFXQD")).toLongLong());
    const int total = count(QStringLiteral("select count(*) RECCOUNT from M_FBFXQD where sjlb in (2,4) "));
    Statement rows = m_db.prepare(QStringLiteral("select ") + billColumnList(QString(), 1)
                                  + QStringLiteral(" from M_FBFXQD where sjlb in (2,4)") + kByUnitAndNumber);
    Statement present = m_db.prepare(QString::fromLatin1(kItemPresent));
    Statement last = m_db.prepare(QString::fromLatin1(kLastNumber));
    Statement insert = m_db.prepare(billInsert());
    // Positions in the select, which leaves ZMID out.
    const int cZyid = billColumn("ZYID") - 1, cSjlb = billColumn("SJLB") - 1, cXmbm = billColumn("XMBM") - 1,
              cXh = billColumn("XH") - 1;
    const int columns = kBillColumnCount - 1;
    int n = 0;
    while (rows.step()) {
        ++n;
        m_progress.row(n, total, true);
        present.reset();
        present.bind(1, rows.value(cZyid)).bind(2, rows.value(cSjlb)).bind(3, rows.value(cXmbm));
        if (present.step())
            continue;
        last.reset();
        last.bind(1, rows.value(cZyid));
        const qint64 xh = last.step() ? last.integer(0) + 1 : 1;
        insert.reset();
        insert.bind(1, velCommon::NewRowGuidStr());
        insert.bind(2, ++key);
        for (int i = 0; i < columns; ++i)
            insert.bind(i + 3, i == cXh ? QVariant(xh) : rows.value(i));
        insert.run();
    }
}

void InterfaceMerge::resourceContents()
{
    m_progress.caption(QStringLiteral("含量表:"));
    m_progress.row(1, 1, true);
    IndexesAside aside(m_db, QStringLiteral("ZT_HLB"), m_policy.refillWithoutIndexes());
    m_db.execute(QStringLiteral("delete from ZT_HLB"));
    m_db.execute(QStringLiteral("insert into ZT_HLB select A.* FROM Y_HLB A, ZT_FBFXQD B WHERE A.ZMID=B.ZMID"));
    aside.restore();
}

void InterfaceMerge::contentDetails()
{
    m_progress.caption(QStringLiteral("明细表:"));
    m_progress.row(1, 1, true);
    IndexesAside aside(m_db, QStringLiteral("ZT_MXB"), m_policy.refillWithoutIndexes());
    m_db.execute(QStringLiteral("delete from ZT_MXB"));
    m_db.execute(QStringLiteral("insert into ZT_MXB SELECT A.* FROM Y_MXB A, ZT_HLB B WHERE A.HLID=B.HLID"));
    aside.restore();
}

void InterfaceMerge::otherInformation()
{
    m_progress.caption(QStringLiteral("其他信息:"));
    m_progress.pump();
    m_db.execute(QStringLiteral("delete from ZT_QTXX"));
    m_db.execute(QStringLiteral("INSERT INTO ZT_QTXX SELECT * FROM Y_QTXX"));
    m_progress.caption(QStringLiteral("项目特征:"));
    m_progress.pump();
    m_db.execute(QStringLiteral("delete from ZT_XMTZB"));
    m_db.execute(QStringLiteral("INSERT INTO ZT_XMTZB SELECT * FROM Y_XMTZB"));
}

} // namespace sqlite::merge
