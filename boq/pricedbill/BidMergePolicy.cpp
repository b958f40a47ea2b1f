/*
 * Carries the staged rows of an interface file (the Y_ tables) into the bid's own tables. Fee rows
 * arrive one at a time and are matched to existing rows by code, kind or name; other items, the
 * bill and the other information are handled a whole table at a time. There the table MLDY, with
 * LB=3, translates a staged unit key into the bid's, and rows whose unit has no pair drop out
 * through the join. The methods here neither begin nor commit a transaction.
 */
#include "boq/pricedbill/BidMergePolicy.h"

#include "common/ClientHelpers.h"
#include "common/sqlite/InterfaceMerge.h"
#include "common/velCommon.h"
#include "common/sqlite/Connection.h"
#include "common/sqlite/Statement.h"

#include <cmath>
#include <utility>
#include <vector>

namespace boq {

using sqlite::merge::StagedRow;

namespace {

// A staged amount; a word counts as nothing.
double amountOf(const QVariant& v)
{
    // "12.5" gives 12.5; an empty text, a word, or "1,234" with its group separator gives 0.
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? d : 0.0;
}

// Drops the bracket characters, ASCII and full-width, but keeps what stands between them: "A(B)"
// becomes "AB".
QString withoutBrackets(QString text)
{
    for (const QChar c : {u'(', u')', u'\uFF08', u'\uFF09'})
        text.remove(c);
    return text.trimmed();
}

// The safe construction marks whose kind-21 rows are found by the mark.
const char* const kMeasureMarks[] = {"QDAWF", "AQSCF", "WMSGCSF", "YCWRFZZJF", "QTCSF"};

// A match within the unit and kind: the condition on ZYFYMXB and its values
// after ?1 (unit) and ?2 (kind).
struct Match {
    QString where;
    QVariantList values;
};

} // namespace

// The count before the bar goes up by one and the time is renewed: a mark starting "3|" is
// followed by one starting "4|". Without a bar, or with something other than a number before it,
// counting starts at 1.
QString importMark(const QString& previous, const QDateTime& now)
{
    const qsizetype bar = previous.indexOf(QLatin1Char('|'));
    bool ok = false;
    const int count = bar < 0 ? 0 : previous.left(bar).trimmed().toInt(&ok);
    return QString::number((ok ? count : 0) + 1) + QLatin1Char('|') + now.toString(QStringLiteral("yyyyMMddhhmmss"));
}

void markSectionImported(sqlite::Connection& db, const QDateTime& now)
{
    const QString mark = importMark(db.scalar(QStringLiteral("select BZ6 from BDXX limit 1")).toString(), now);
    // One section row in the bid (the section checks saw to it).
    db.execute(QStringLiteral("update BDXX set BZ6=?1, BZ7=?1"), {mark});
}

// Tries the fixed codes, then the row's own code, then its kind, then its name, and stops at the
// first rule that applies. The statements issued here only update, so a fee the bid does not have
// adds no row.
void BidMergePolicy::feeSummaryRow(sqlite::merge::InterfaceMerge& merge, const StagedRow& fee, qint64 unit,
                                   qint64 staged)
{
    const QVariant je = fee.value("JE");
    const QString code = fee.text("BZ").trimmed();
    // A row with one of these codes is settled here even when the update finds nothing; it does
    // not go on to the weaker rules.
    for (const char* c : {"QDAWF", "AQSCF", "WMSGCSF", "YCWRFZZJF", "GF", "SJ", "QTCSF"})
        if (code == QLatin1String(c)) {
            merge.execute(QStringLiteral("update ZYFYB set JE=?1 where ZYID=?2 and BZ=?3"), {je, unit, code});
            return;
        }
    if (merge.feeByOwnCode(fee, unit))
        return;
    const int kind = fee.integer("FYLB");
    for (int k : {10, 20, 22, 30, 31, 322, 33, 34})
        if (kind == k) {
            // If the staged unit has a single row of this kind, the kind alone identifies it and
            // its name is not compared. With several, the name decides, its full-width brackets
            // first turned into ASCII ones.
            if (merge.stagedKindCount(staged, kind) == 1) {
                merge.execute(QStringLiteral("update ZYFYB set JE=?1 where ZYID=?2 and FYLB=?3"), {je, unit, kind});
                return;
            }
            // The kinds' rows repeat their names across kinds ("其中：人工费"
            // under 10 and 22): found by name, a row stays within its kind.
            merge.execute(QStringLiteral("update ZYFYB set JE=?1 where ZYID=?2 and FYLB=?3 and trim(FYMC)=?4"),
                          {je, unit, kind, ClientHelpers::FullWidthParensToAscii(fee.text("FYMC")).trimmed()});
            return;
        }
    feeSummaryByName(merge, fee, unit);
}

// Compares names as they stand apart from outer blanks; brackets are not converted here, unlike in
// the match within a kind.
void BidMergePolicy::feeByPlainName(sqlite::merge::InterfaceMerge& merge, const StagedRow& fee, qint64 unit)
{
    merge.execute(QStringLiteral("update ZYFYB set JE=?1 where ZYID=?2 and trim(FYMC)=?3"),
                  {fee.value("JE"), unit, fee.text("FYMC").trimmed()});
}

// The kind selects how a staged detail is recognised in ZYFYMXB and which columns it may change.
// In most cases exactly one match is updated, while none or several lead to an insert. Marked rows
// of kind 21 and the rows of kind 41 are update-only.
void BidMergePolicy::feeDetail(sqlite::merge::InterfaceMerge& merge, const StagedRow& d, qint64 unit)
{
    const int kind = d.integer("FYLB");
    const QString name = d.text("MC");
    const QVariant sl = d.value("SL"), dj = d.value("DJ"), je = d.value("JE"), bz = d.value("BZ"),
                   code = d.value("FYBM"), dw = d.value("DW");
    // Two rows are enough to tell one match from many, hence the limit.
    const auto found = [&](const Match& m) {
        return merge.exactlyOne(QStringLiteral("select 1 from ZYFYMXB where ZYID=?1 and FYLB=?2 and ") + m.where
                                    + QStringLiteral(" limit 2"),
                                QVariantList{unit, kind} + m.values);
    };
    // set: "SL=?,DJ=?" with its values; the match's values follow.
    const auto update = [&](const QString& set, const QVariantList& setValues, const Match& m) {
        QString where = m.where;
        // The match's parameters move behind the set's.
        const int shift = int(setValues.size());
        // Counts down so that no number is shifted twice: with four set values ?4 becomes ?8 and
        // then ?3 becomes ?7, whereas counting up could turn ?1 into ?5 and then ?5 into ?9. The
        // replacement is textual, so ?1 would also hit ?10; the largest number now reached is ?9,
        // from four set values, unit, kind and three match values.
        for (int i = int(m.values.size()) + 2; i >= 1; --i)
            where.replace(QStringLiteral("?%1").arg(i), QStringLiteral("?%1").arg(i + shift));
        // The set text uses $1, $2 and so on, which become ?1, ?2 at the front of the value list.
        // It must hold no %-number, because the later arg() calls would fill that in.
        QString assign = set;
        for (int i = 1; i <= shift; ++i)
            assign.replace(QStringLiteral("$%1").arg(i), QStringLiteral("?%1").arg(i));
        merge.execute(QStringLiteral("update ZYFYMXB set %1 where ZYID=?%2 and FYLB=?%3 and %4")
                          .arg(assign)
                          .arg(shift + 1)
                          .arg(shift + 2)
                          .arg(where),
                      setValues + QVariantList{unit, kind} + m.values);
    };
    // A new row gets its own GUID and BJBZ 0; kind, quantity, price and amount come from the
    // caller, the rest from the staged row.
    const auto insertValues = [&](int newKind, const QVariant& quantity, const QVariant& price, const QVariant& amount) {
        merge.execute(QStringLiteral("insert into ZYFYMXB(GUID,ZYID,XH,FYLB,FYBM,MC,DW,SL,DJ,JE,BZ,BJBZ) "
                                     "values(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,0)"),
                      {velCommon::NewRowGuidStr(), unit, d.value("XH"), newKind, code, name, dw, quantity, price,
                       amount, bz});
    };
    const auto insert = [&](int newKind, const QVariant& quantity) { insertValues(newKind, quantity, dj, je); };
    // An estimate's amount is its quantity times its price.
    const auto madeOf = [](const QVariant& q, const QVariant& p, const QVariant& a) {
        // Allows for rounding to two decimals: 3 at 3.333 against 10.00 is off by 0.001 and
        // passes, against 10.01 it is off by 0.011 and does not.
        return std::abs(amountOf(q) * amountOf(p) - amountOf(a)) < 0.005;
    };
    // Shared set texts have their ? marks changed to $, the form update() numbers from the front.
    const auto estimateSet = [](const QString& set) { return QString(set).replace(QLatin1Char('?'), QLatin1Char('$')); };
    const QString all4 = QStringLiteral("SL=$1,DJ=$2,JE=$3,BZ=$4");
    const Match byName{QStringLiteral("MC=?3"), {name}};

    switch (kind) {
    case 21: {
        // Text that is not a number counts as 0 here, so such a row is skipped too.
        if (amountOf(je) <= 0)
            return;
        const QString mark = d.text("BZ").trimmed();
        for (const char* m : kMeasureMarks)
            if (mark == QLatin1String(m)) {
                // Runs without asking found() first: every row of the unit and kind with this mark
                // is updated, and if there is none the staged row is dropped.
                update(QStringLiteral("SL=$1,DJ=$2,JE=$3"), {sl, dj, je}, Match{QStringLiteral("BZ=?3"), {mark}});
                return;
            }
        // Brackets are ignored in the comparison, so a staged "A(B)" finds a stored "AB" as well
        // as "A(B)".
        const Match free{QStringLiteral("trim(replace(replace(ifnull(MC,''),'(',''),')',''))=?3"),
                         {withoutBrackets(name)}};
        if (found(free))
            update(QStringLiteral("SL=$1,DJ=$2,JE=$3"), {sl, dj, je}, free);
        else
            insert(21, sl);
        return;
    }
    case 31:
        if (found(byName))
            update(QStringLiteral("JE=$1,BZ=$2"), {je, bz}, byName);
        else
            insert(31, sl);
        return;
    case 321: {
        // An empty code or name and a null one count as equal, which a plain = in SQL would not
        // give.
        const Match m{QStringLiteral("ifnull(FYBM,'')=ifnull(?3,'') and ifnull(MC,'')=ifnull(?4,'')"), {code, name}};
        if (found(m))
            update(estimateSet(sqlite::merge::materialEstimateSet()), {dj, bz, je}, m);
        else
            insertValues(321, sl, dj, madeOf(sl, dj, je) ? je : QVariant(amountOf(sl) * amountOf(dj)));
        return;
    }
    case 322:
        if (found(byName))
            update(estimateSet(sqlite::merge::specialtyEstimateSet()), {sl, dj, je}, byName);
        else if (madeOf(sl, dj, je))
            insertValues(322, sl, dj, je);
        else
            insertValues(322, je, 1, je);   // the amount at the price 1
        return;
    case 331:
    case 332:
    case 333: {
        if (name.isEmpty())
            return;
        // The same name may occur with different units of measure, so DW is part of the match.
        const Match m{QStringLiteral("MC=?3 and ifnull(DW,'')=ifnull(?4,'')"), {name, dw}};
        if (found(m))
            update(all4, {sl, dj, je, bz}, m);
        else
            insert(kind, sl);
        return;
    }
    case 34:
        if (found(byName))
            update(all4, {sl, dj, je, bz}, byName);
        else
            insert(34, sl);
        return;
    // Looks for the whole trimmed name first and falls back to a piece of it. The fallback updates
    // every row of the unit and kind whose name contains the piece, and an unknown fee is not
    // inserted.
    case 41: {
        if (amountOf(je) <= 0)
            return;
        const QString n = name.trimmed();
        const Match trimmed{QStringLiteral("trim(MC)=?3"), {n}};
        if (found(trimmed)) {
            update(all4, {sl, dj, je, bz}, trimmed);
            return;
        }
        const QString part = sqlite::merge::feeNamePiece(n);
        // An empty piece would be contained in every name and overwrite them all.
        if (!part.isEmpty())
            update(all4, {sl, dj, je, bz}, Match{QStringLiteral("instr(trim(MC),?3)>0"), {part}});
        return;
    }
    default: {
        // Kinds without a rule of their own need code, name and unit of measure to agree, with
        // null taken as empty for the code and the unit.
        const Match m{QStringLiteral("ifnull(FYBM,'')=ifnull(?3,'') and MC=?4 and ifnull(DW,'')=ifnull(?5,'')"),
                      {code, name, dw}};
        if (found(m))
            update(all4, {sl, dj, je, bz}, m);
        else
            insert(kind, sl);
        return;
    }
    }
}

void BidMergePolicy::otherItems(sqlite::merge::InterfaceMerge& merge)
{
    sqlite::Connection& db = merge.db();
    const int total = merge.count(QStringLiteral("select count(*) RECCOUNT from Y_QTXMQD where BJ not in (2,3,4)"));
    merge.progress().caption(QStringLiteral("其他项目清单:"));
    // Has to come before the loop, as the rows inserted there bring their own BJBZ, which may be
    // 0. Rows with another BJBZ stay and can be matched below.
    db.execute(QStringLiteral("delete from QTXMQD where BJBZ is null or BJBZ=0"));
    // Read first: the loop writes the bid table, not the staging.
    sqlite::merge::forEachRow(
        db,
        QStringLiteral("select A.*,ML.ID DYZYID from Y_QTXMQD A,MLDY ML where ifnull(A.BJ,0) not in (2,3,4) and "
                       "A.ZYID=ML.DYID and ML.LB=3 "),
        {}, [&](const StagedRow& q, int n) {
            merge.progress().row(n, total, true);
            const QVariant unit = q.value("DYZYID"), kind = q.value("FYLB");
            const QString name = q.text("XMMC").trimmed();
            // A single match is updated and keeps its number and GUID; none or several lead to a
            // new row. The comparison uses the trimmed name, the insert stores it as staged.
            if (merge.exactlyOne(QStringLiteral("select 1 from QTXMQD where ZYID=?1 and FYLB=?2 and trim(XMMC)=?3"),
                                 {unit, kind, name}))
                merge.execute(QStringLiteral("update QTXMQD set JLDW=?1,JSS=?2,SL=?3,ZHDJ=?4,HJ=?5 "
                                             "where ZYID=?6 and FYLB=?7 and trim(XMMC)=?8"),
                              {q.value("JLDW"), q.value("JSS"), q.value("SL"), q.value("ZHDJ"), q.value("HJ"), unit,
                               kind, name});
            else
                merge.execute(QStringLiteral("insert into QTXMQD(GUID,ZYID,XH,XMMC,JLDW,JSS,SL,ZHDJ,HJ,FYLB,BJ,BJBZ) "
                                             "values(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12)"),
                              {velCommon::NewRowGuidStr(), unit, q.value("XH"), q.value("XMMC"), q.value("JLDW"),
                               q.value("JSS"), q.value("SL"), q.value("ZHDJ"), q.value("HJ"), kind, q.value("BJ"),
                               q.value("BJBZ")});
        });
}

// The bill's columns in the order whole rows are copied in.
const char* const kBillColumns =
    "ZMID,ZYID,XH,SJLB,XMBM,DEBH,XMMC,JLDW,GCSL,JSGZ,QDZHDJ,DEZHDJ,HJ,QDRGF,QDCLF,QDJXF,QDGLF,QDLR,DERGF,DECLF,"
    "DEJXF,DEGLF,DELR,RGC,CLC,JXC,ZHGR,WJJC,SBF,HSS,BZ,GUID,XMTZ,ZGJ,BJBZ,BZ1,BZ2,BZ3,BZ4,BZ5,BZ6,BZ7";
// What a tender item appended brings after its unit and number.
const char* const kAppendedColumns =
    "SJLB,XMBM,DEBH,XMMC,JLDW,GCSL,JSGZ,QDZHDJ,DEZHDJ,HJ,QDRGF,QDCLF,QDJXF,QDGLF,QDLR,DERGF,DECLF,DEJXF,DEGLF,DELR,"
    "RGC,CLC,JXC,ZHGR,WJJC,SBF,HSS,BZ,XMTZ,ZGJ,BJBZ";

// Works in three steps that build on each other: the bill is refilled from the staging, the
// tender's items of kinds 2 and 4 are laid over it or appended, and the parent keys are then
// worked out over the finished rows.
void BidMergePolicy::billRows(sqlite::merge::InterfaceMerge& merge)
{
    sqlite::Connection& db = merge.db();
    merge.progress().caption(QStringLiteral("分部分项清单:"));
    const int total = merge.count(QStringLiteral("select count(*) RECCOUNT from M_FBFXQD where SJLB in (2,4)"));
    // The staged columns, the unit the tender's; a row that comes back under
    // its key keeps what the file does not carry.
    QStringList staged;
    // Keeps the order of kBillColumns, since the refill names its target columns by that same
    // list; ZYID becomes ML.ID and ZMID, for example, A.ZMID.
    for (const QString& c : QString::fromLatin1(kBillColumns).split(QLatin1Char(',')))
        staged << (c == QLatin1String("ZYID") ? QStringLiteral("ML.ID ZYID") : QStringLiteral("A.") + c);
    const QString paired = QStringLiteral(" from Y_FBFXQD A, MLDY ML where A.ZYID=ML.DYID and ML.LB=3");
    merge.refill(QStringLiteral("FBFXQD"), QString::fromLatin1(kBillColumns),
                 QStringLiteral("select ") + staged.join(QLatin1Char(',')) + paired,
                 QStringLiteral("order by A.ZMID"), QStringLiteral("select A.ZMID") + paired);
    merge.reach("bill.rebuild");

    // The tender's items in its order. An appended item's key is above
    // every staged one and every key the staged contents name: the contents
    // are copied by key next, and those of a row left out with its unit
    // must not find the new item.
    qint64 key = db.scalar(QStringLiteral("select max((select ifnull(max(ZMID),0) from ZT_FBFXQD), (select "
                                          "ifnull(max(ZMID),0) from Y_FBFXQD), (select ifnull(max(ZMID),0) from "
                                          "Y_HLB))"))
                     .toLongLong();
    const QString appended = QString::fromLatin1(kAppendedColumns);
    const int appendedCount = int(appended.count(QLatin1Char(',')) + 1);
    sqlite::Statement items = db.prepare(QStringLiteral("select ZYID,%1 from M_FBFXQD where SJLB in (2,4) order by "
                                                        "ZYID, cast(XH as integer), XH, ZMID")
                                             .arg(appended));
    // The limit of 2 lets the loop see whether unit, kind and code are ambiguous.
    sqlite::Statement find =
        db.prepare(QStringLiteral("select ZMID from ZT_FBFXQD where ZYID=?1 and SJLB=?2 and XMBM=?3 limit 2"));
    // Sets just the tender's name, features, measure, quantity and BJBZ; the prices and amounts
    // the bid brought stay.
    sqlite::Statement take =
        db.prepare(QStringLiteral("update ZT_FBFXQD set XMMC=?1,XMTZ=?2,JLDW=?3,GCSL=?4,BJBZ=?5 where ZMID=?6"));
    // Run anew for each appended item, so it counts those added before it: after a highest number
    // of 7 come 8 and 9, and a unit without rows starts at 1.
    sqlite::Statement last =
        db.prepare(QStringLiteral("select ifnull(max(cast(XH as integer)),0) from ZT_FBFXQD where ZYID=?1"));
    QStringList params;
    // The three extra parameters are key, unit and number. With 31 appended columns that makes ?1
    // to ?34; the GUID comes from row_guid(), which is not built into SQLite and must be
    // registered on this connection.
    for (int i = 0; i < appendedCount + 3; ++i)
        params << QStringLiteral("?%1").arg(i + 1);
    sqlite::Statement add = db.prepare(QStringLiteral("insert into ZT_FBFXQD(GUID,ZMID,ZYID,XH,%1) values(row_guid(),%2)")
                                           .arg(appended, params.join(QLatin1Char(','))));
    // Positions in the select: ZYID, then the appended columns.
    const QStringList appendedList = appended.split(QLatin1Char(','));
    // The 1 skips ZYID, so SJLB is at 1 and XMBM at 2. A name missing from the list would give 0
    // and quietly read ZYID.
    const auto at = [&](const char* column) { return 1 + int(appendedList.indexOf(QLatin1String(column))); };
    const int cSjlb = at("SJLB"), cXmbm = at("XMBM"), cXmmc = at("XMMC"), cXmtz = at("XMTZ"), cJldw = at("JLDW"),
              cGcsl = at("GCSL"), cBjbz = at("BJBZ");
    int n = 0;
    while (items.step()) {
        merge.progress().row(++n, total, true);
        find.reset();
        find.bind(1, items.value(0)).bind(2, items.value(cSjlb)).bind(3, items.value(cXmbm));
        QVariant found;
        if (find.step()) {
            found = find.value(0);
            // A second hit makes the match ambiguous; the value is cleared and the item is
            // appended instead.
            if (find.step())
                found.clear();
        }
        if (found.isValid()) {
            take.reset();
            take.bindAll({items.value(cXmmc), items.value(cXmtz), items.value(cJldw), items.value(cGcsl),
                          items.value(cBjbz), found});
            take.run();
            continue;
        }
        last.reset();
        last.bind(1, items.value(0));
        const qint64 xh = (last.step() ? last.integer(0) : 0) + 1;
        add.reset();
        add.bind(1, ++key).bind(2, items.value(0)).bind(3, QString::number(xh));
        // Select position 1 goes to parameter 4, position 2 to parameter 5, and so on, in the
        // order of kAppendedColumns.
        for (int i = 0; i < appendedCount; ++i)
            add.bind(4 + i, items.value(1 + i));
        add.run();
    }

    // Parent links: kinds 2 and 3, then 4 and 5, each walk keeping its
    // parent from one unit to the next.
    const int rows = merge.count(QStringLiteral("select count(*) RECCOUNT from ZT_FBFXQD"));
    // Links are gathered first and written after the walks, so the table is not changed while it
    // is being read.
    std::vector<std::pair<qint64, qint64>> links;
    for (const auto& [parentKind, childKind] : {std::pair{2, 3}, std::pair{4, 5}}) {
        sqlite::Statement walk = db.prepare(QStringLiteral("select ZMID, SJLB from ZT_FBFXQD where SJLB in (?1,?2) "
                                                           "order by ZYID, cast(XH as integer), XH, ZMID"));
        walk.bind(1, parentKind).bind(2, childKind);
        // Stays -1 until the first parent row, so children ahead of it get no link.
        qint64 parent = -1;
        int m = 0;
        while (walk.step()) {
            ++m;
            merge.progress().row(m, rows, m % 99 == 0);
            // Rows in the order 2 (key 10), 3 (key 11), 3 (key 12) link both 11 and 12 to 10.
            if (walk.integer(1) == parentKind)
                parent = walk.integer(0);
            else if (parent >= 0)
                links.emplace_back(walk.integer(0), parent);
        }
    }
    // Stores the parent's key as text in BZ3; a row without a link keeps the value it had.
    sqlite::Statement link = db.prepare(QStringLiteral("update ZT_FBFXQD set BZ3=?1 where ZMID=?2"));
    for (const auto& [row, parent] : links) {
        link.reset();
        link.bind(1, QString::number(parent)).bind(2, row);
        link.run();
    }
}

void BidMergePolicy::otherInformation(sqlite::merge::InterfaceMerge& merge)
{
    merge.progress().caption(QStringLiteral("其他信息:"));
    merge.progress().pump();
    // Shared by the row select and the key select, so both cover the same rows.
    const QString paired = QStringLiteral(" from Y_QTXX A, MLDY ML where A.ZYID=ML.DYID and ML.LB=3");
    merge.refill(QStringLiteral("QTXX"), QStringLiteral("ID,ZYID,LB,WJMC,TXT,BIN,GUID,BZ1,BZ2,BZ3,BZ4,BZ5,BZ6,BZ7"),
                 QStringLiteral("select A.ID,ML.ID ZYID,A.LB,A.WJMC,A.TXT,A.BIN,A.GUID,A.BZ1,A.BZ2,A.BZ3,A.BZ4,A.BZ5,"
                                "A.BZ6,A.BZ7")
                     + paired,
                 QString(), QStringLiteral("select A.ID") + paired);
    merge.progress().caption(QStringLiteral("项目特征:"));
    merge.progress().pump();
    // These rows carry no unit, so they are taken over whole, without the pairing through MLDY.
    merge.refill(QStringLiteral("XMTZB"), QStringLiteral("ID,TZJB,TZID,TZMC,TZ"),
                 QStringLiteral("select ID,TZJB,TZID,TZMC,TZ from Y_XMTZB"), QString(),
                 QStringLiteral("select ID from Y_XMTZB"));
}

} // namespace boq
