/*
 * Pairs the nodes of a project's tree with those of an imported file, held in the Y_ tables, and
 * keeps the result in the table MLDY. mapCatalogue drives it: MLDY is filled, paired by name,
 * handed to the dialog callback and then checked. A pair is stored twice, as the number DYID and
 * as the code DYBZ, a two-letter prefix before that number. setPair writes both, while choose
 * changes only the code, so confirm has to run after the user's choices to bring DYID into line
 * before checkMapping reads it.
 */
#include "common/sqlite/CatalogueMapping.h"

#include "common/ProgressState.h"

#include "common/sqlite/Connection.h"
#include "common/sqlite/ProjectDataModule.h"
#include "common/sqlite/Query.h"
#include "common/sqlite/Transaction.h"

#include <QSet>

namespace sqlite::catalogue {

// Each prefix is two characters long, and offeredFor and confirm rely on that when they cut the
// key out of a code. Another level gives an empty string.
QString levelPrefix(Level level)
{
    switch (level) {
    case lbSection: return QStringLiteral("BD");
    case lbSingle: return QStringLiteral("XM");
    case lbUnit: return QStringLiteral("ZY");
    default: return {};
    }
}

// The prefix keeps NID unique across the levels, where bare keys may coincide. Single project 5
// under section 1 gets NID 'XM5' and PID 'BD1'; its unit 12 gets 'ZY12' and 'XM5'. Without a
// section row the single projects get PID 'BD0'.
void fillMapping(Connection& db)
{
    const QVariant section = db.scalar(QStringLiteral("select ID from BDXX limit 1"));
    const qint64 sectionId = section.isNull() ? 0 : section.toLongLong();
    db.execute(QStringLiteral("delete from MLDY"));
    db.execute(QStringLiteral("insert into MLDY(LB,ID,PID,NID,NName) "
                              "select 1 LB, ID, null PID, 'BD'||ID NID, BDMC NName from BDXX "));
    db.execute(QStringLiteral("insert into MLDY(LB,ID,PID,NID,NName) "
                              "select 2 LB, XMID ID, 'BD'||:iBDID PID, 'XM'||XMID NID, XMMC NName from XMXX "),
               {sectionId});
    db.execute(QStringLiteral("insert into MLDY(LB,ID,PID,NID,NName) "
                              "select 3 LB, ZYID ID, 'XM'||XMID PID, 'ZY'||ZYID NID, ZYMC NName from ZYXX "));
}

// Level and key together pick the row, since a single project and a unit may share a number. Key
// 12 at unit level stores DYID 12 and DYBZ 'ZY12', overwriting any earlier pair.
void setPair(Connection& db, Level level, qint64 projectKey, qint64 fileKey)
{
    db.execute(QStringLiteral("update MLDY set DYID=:DYID,DYBZ=:PREFIX||:DYID where LB=:LB and ID=:ID"),
               QVariantMap{{QStringLiteral("DYID"), fileKey},
                           {QStringLiteral("PREFIX"), levelPrefix(level)},
                           {QStringLiteral("LB"), int(level)},
                           {QStringLiteral("ID"), projectKey}});
}

// Collects all pairs before the first write, because a statement may read MLDY itself and SQLite
// does not define whether a running select sees rows changed under it. Columns are taken by the
// names m_id and y_id, so a statement may select others besides.
void pairRows(Connection& db, Level level, const QString& pairsSql, const QVariantList& values)
{
    QList<std::pair<qint64, qint64>> pairs;
    {
        Statement st = db.prepare(pairsSql);
        if (!values.isEmpty())
            st.bindAll(values);
        while (st.step())
            pairs.append({st.integer(QStringLiteral("m_id")), st.integer(QStringLiteral("y_id"))});
    }
    for (const auto& [projectKey, fileKey] : pairs)
        setPair(db, level, projectKey, fileKey);
}

namespace {

// The single project that holds the units directly under the section has
// the key 0 and no name on both sides (the exchange-standard import makes
// it so): the two pair by that key.
void pairDirectSingles(Connection& db)
{
    if (db.scalar(QStringLiteral("select 1 from MLDY where LB=2 and ID=0 and DYBZ is null")).isValid()
        && db.scalar(QStringLiteral("select 1 from Y_XMXX where XMID=0")).isValid())
        setPair(db, lbSingle, 0, 0);
}

// Within each paired single project, its units still unpaired whose name
// (as compare gives it) occurs once there, with the file's units of the
// same name, once in the paired single project of the file and not chosen
// yet: units named alike in several single projects, or like a unit
// directly under the section, pair where they belong.
void pairUnitsWithinSingles(Connection& db, const QString& compare)
{
    QList<std::pair<qint64, qint64>> singles;
    {
        Statement st = db.prepare(QStringLiteral("select ID, DYID from MLDY where LB=2 and DYID is not null and "
                                                 "DYBZ is not null and DYBZ<>''"));
        while (st.step())
            singles.append({st.integer(0), st.integer(1)});
    }
    // `compare` is a pattern: "trim(%1)" becomes "trim(zymc)" on both sides. Names are counted
    // over all units of the single project, paired or not, so of two units named alike neither
    // qualifies even when one has its pair already. The inner "DYBZ is not null" is needed because
    // NOT IN over a list holding a null is never true and would rule out every unit of the file.
    for (const auto& [projectKey, fileKey] : singles)
        pairRows(db, lbUnit,
                 QStringLiteral(
                     "select m.zyid m_id, y.zyid y_id from "
                     "(select zyid, %1 mc from zyxx where xmid=?1 and %1 in "
                     " (select %1 from zyxx where xmid=?1 group by %1 having count(*)=1) and zyid in "
                     " (select ID from MLDY where LB=3 and (DYBZ is null or DYBZ=''))) m, "
                     "(select zyid, %2 mc from y_zyxx where xmid=?2 and %2 in "
                     " (select %2 from y_zyxx where xmid=?2 group by %2 having count(*)=1) and "
                     " 'ZY'||zyid not in (select DYBZ from MLDY where LB=3 and DYBZ is not null)) y "
                     "where m.mc=y.mc")
                     .arg(QString(compare).arg(QStringLiteral("zymc")), QString(compare).arg(QStringLiteral("zymc"))),
                 {projectKey, fileKey});
}

} // namespace

void pairByStoredNames(Connection& db)
{
    // The section only when one pair shares the name.
    QList<std::pair<qint64, qint64>> sections;
    {
        Statement st = db.prepare(
            QStringLiteral("select m.id m_id,y.id y_id from bdxx m, y_bdxx y where m.bdmc=y.bdmc"));
        // Two rows are enough to show that the match is not unique, so reading stops there. A
        // project section whose name two file sections bear gives two rows, and no pair is set.
        while (st.step() && sections.size() < 2)
            sections.append({st.integer(0), st.integer(1)});
    }
    if (sections.size() == 1)
        setPair(db, lbSection, sections.first().first, sections.first().second);

    // With names unique on both sides the join gives a node one partner at most. Project names A,
    // A, B against A, B pair only B.
    pairRows(db, lbSingle,
             QStringLiteral("select m_bcf.xmid m_id,m_bcf.xmmc m_mc, y_bcf.xmid y_id,y_bcf.xmmc y_mc from   "
                            "(select xmid,xmmc from xmxx m_a where m_a.xmmc in (select xmmc from xmxx m_b group by "
                            "m_b.xmmc having count(*)=1)) m_bcf,  (select xmid ,xmmc from y_xmxx y_a where y_a.xmmc in "
                            "(select xmmc from y_xmxx y_b group by y_b.xmmc having count(*)=1)) y_bcf  where "
                            "m_bcf.xmmc=y_bcf.xmmc "));
    pairRows(db, lbUnit,
             QStringLiteral("select m_bcf.zyid m_id,m_bcf.zymc m_mc, y_bcf.zyid y_id,y_bcf.zymc y_mc from   "
                            "(select zyid,zymc from zyxx m_a where m_a.zymc in (select zymc from zyxx m_b group by "
                            "m_b.zymc having count(*)=1)) m_bcf,  (select zyid ,zymc from y_zyxx y_a where y_a.zymc in "
                            "(select zymc from y_zyxx y_b group by y_b.zymc having count(*)=1)) y_bcf  where "
                            "m_bcf.zymc=y_bcf.zymc "));
    // The order counts: the pair of key 0 must exist before the last pass, which walks the paired
    // single projects and takes only units the passes above left over.
    pairDirectSingles(db);
    pairUnitsWithinSingles(db, QStringLiteral("%1"));
}

void pairByTrimmedNames(Connection& db)
{
    QList<std::pair<qint64, qint64>> sections;
    {
        Statement st = db.prepare(
            QStringLiteral("select m.id m_id,y.id y_id from bdxx m, y_bdxx y where trim(m.bdmc)=trim(y.bdmc)"));
        while (st.step() && sections.size() < 2)
            sections.append({st.integer(0), st.integer(1)});
    }
    if (sections.size() == 1)
        setPair(db, lbSection, sections.first().first, sections.first().second);

    // Single projects: exact names unique on their side, compared trimmed.
    QList<std::pair<qint64, qint64>> singles;
    {
        Statement st = db.prepare(QStringLiteral(
            "select m.xmid m_id, y.xmid y_id from "
            "(select xmid, trim(xmmc) mc from xmxx where trim(xmmc) in (select trim(xmmc) from xmxx where xmmc in "
            " (select xmmc from xmxx group by xmmc having count(*)=1))) m, "
            "(select xmid, trim(xmmc) mc from y_xmxx where trim(xmmc) in (select trim(xmmc) from y_xmxx where xmmc in "
            " (select xmmc from y_xmxx group by xmmc having count(*)=1))) y "
            "where m.mc=y.mc"));
        while (st.step())
            singles.append({st.integer(0), st.integer(1)});
    }
    // The pair of single projects limits the search: a unit name needs to be unique only inside
    // these two, so a name repeated in each single project can still pair.
    for (const auto& [projectKey, fileKey] : singles) {
        setPair(db, lbSingle, projectKey, fileKey);
        pairRows(db, lbUnit,
                 QStringLiteral(
                     "select m.zyid m_id, y.zyid y_id from "
                     "(select zyid, trim(zymc) mc from zyxx where xmid=?1 and trim(zymc) in "
                     " (select trim(zymc) from zyxx where xmid=?1 group by trim(zymc) having count(*)=1)) m, "
                     "(select zyid, trim(zymc) mc from y_zyxx where xmid=?2 and trim(zymc) in "
                     " (select trim(zymc) from y_zyxx where xmid=?2 group by trim(zymc) having count(*)=1)) y "
                     "where m.mc=y.mc"),
                 {projectKey, fileKey});
    }
    // A name unique on its whole side is unique in its single project too, so a unit paired above
    // gets the same partner again. New here are units whose single projects are not paired with
    // each other.
    pairRows(db, lbUnit,
             QStringLiteral("select m.zyid m_id, y.zyid y_id from "
                            "(select zyid, trim(zymc) mc from zyxx where trim(zymc) in "
                            " (select trim(zymc) from zyxx group by trim(zymc) having count(*)=1)) m, "
                            "(select zyid, trim(zymc) mc from y_zyxx where trim(zymc) in "
                            " (select trim(zymc) from y_zyxx group by trim(zymc) having count(*)=1)) y "
                            "where m.mc=y.mc"));
    pairDirectSingles(db);
    pairUnitsWithinSingles(db, QStringLiteral("trim(%1)"));
}

// A null field turns into 0 or an empty string, so a null DYBZ and an empty one look alike to the
// callers.
MappingRow mappingRowOf(const QVariantMap& row)
{
    MappingRow r;
    r.level = fieldValue(row, QStringLiteral("LB")).toInt();
    r.id = fieldValue(row, QStringLiteral("ID")).toLongLong();
    r.pid = fieldValue(row, QStringLiteral("PID")).toString();
    r.nid = fieldValue(row, QStringLiteral("NID")).toString();
    r.name = fieldValue(row, QStringLiteral("NName")).toString();
    r.choice = fieldValue(row, QStringLiteral("DYBZ")).toString();
    return r;
}

QList<MappingRow> mappingRows(Connection& db)
{
    QList<MappingRow> rows;
    Statement st = db.prepare(QStringLiteral("select * from MLDY"));
    while (st.step())
        rows << mappingRowOf(st.row());
    return rows;
}

PickEntry pickEntryOf(const QVariantMap& row)
{
    PickEntry e;
    e.level = fieldValue(row, QStringLiteral("LB")).toInt();
    e.key = fieldValue(row, QStringLiteral("DYID")).toLongLong();
    e.name = fieldValue(row, QStringLiteral("MC")).toString();
    e.code = fieldValue(row, QStringLiteral("DYBZ")).toString();
    return e;
}

QList<PickEntry> pickList(Connection& db)
{
    QList<PickEntry> entries;
    Statement st = db.prepare(lists::mldyPickListSql());
    while (st.step())
        entries << pickEntryOf(st.row());
    return entries;
}

// Section rows are answered before the tests below, so a file section stays offered even when
// another row has it. A level outside the three gets an empty list.
QList<PickEntry> offeredFor(Connection& db, const QList<PickEntry>& all, const MappingRow& row)
{
    QList<PickEntry> offered;
    if (row.level == lbSection) {
        for (const PickEntry& e : all)
            if (e.level == lbSection)
                offered << e;
        return offered;
    }
    if (row.level != lbSingle && row.level != lbUnit)
        return offered;

    // Chosen by the other rows of the level; the row's own choice stays offered.
    QSet<QString> taken;
    {
        // Leaving out the row's own NID keeps its present choice in its list. The placeholders are
        // bound by position, :LB as 1 and :NID as 2.
        Statement st = db.prepare(QStringLiteral(
            "select DYBZ from MLDY where LB=:LB and ((DYBZ is not null) and (DYBZ<>'')) and NID<>:NID"));
        st.bind(1, row.level).bind(2, row.nid);
        while (st.step())
            taken.insert(st.text(0));
    }
    // A unit under a single project with a choice: that single project's units.
    bool limited = false;
    QSet<qint64> unitsOfParent;
    if (row.level == lbUnit) {
        const QString parentChoice =
            db.scalar(QStringLiteral("select DYBZ from MLDY where NID=:NID"), {row.pid}).toString();
        // More than two characters means a key follows the prefix: 'XM7' gives 7, and only units
        // with xmid 7 are offered. Without a parent's choice the units of the whole file are.
        if (parentChoice.size() > 2) {
            limited = true;
            Statement st = db.prepare(QStringLiteral("select zyid from Y_ZYXX where xmid=:xmid "));
            st.bind(1, parentChoice.mid(2).toLongLong());
            while (st.step())
                unitsOfParent.insert(st.integer(0));
        }
    }
    for (const PickEntry& e : all) {
        // Passed before the other tests so that a choice can be cleared even when `limited` leaves
        // no unit.
        if (e.level == lbEmpty) {
            offered << e;
            continue;
        }
        if (e.level != row.level || taken.contains(e.code))
            continue;
        if (limited && !unitsOfParent.contains(e.key))
            continue;
        offered << e;
    }
    return offered;
}

// Changes the code alone; DYID keeps its former value until confirm. An empty code is stored as
// text, so confirm tests for '' as well as null.
void choose(Connection& db, const QString& nid, const QString& code)
{
    db.execute(QStringLiteral("update MLDY set DYBZ=:DYBZ where NID=:NID"), {code, nid});
}

// The section is exempt from the first test: for a null PID both halves of the condition fail,
// since `PID<>0` is then null. In the name test ifnull makes a null name equal to an empty one.
// Either refusal returns before the update and leaves DYID unchanged.
Confirmation confirm(Connection& db)
{
    if (db.scalar(QStringLiteral("select 1 from MLDY where ((PID is not null) or (PID<>0)) and "
                                 "((DYBZ is null) or (DYBZ=''))"))
            .isValid())
        return Confirmation::Incomplete;
    // The names of the chosen entries: a choice made in the dialog has no
    // DYID yet, so the choice itself is compared. The single projects of the
    // units directly under the section go by the key 0 on both sides, not
    // by the label either side shows for them.
    if (db.scalar(QStringLiteral(
                      "select 1 from mldy ml, y_bdxx bd where ml.lb=1 and ml.dybz='BD'||bd.id and "
                      "trim(ifnull(ml.nname,''))<>trim(ifnull(bd.bdmc,'')) "
                      "union select 1 from mldy ml, y_xmxx xm where ml.lb=2 and ml.dybz='XM'||xm.xmid and "
                      "trim(ifnull(ml.nname,''))<>trim(ifnull(xm.xmmc,'')) and not (ml.id=0 and xm.xmid=0) "
                      "union select 1 from mldy ml, y_zyxx zy where ml.lb=3 and ml.dybz='ZY'||zy.zyid and "
                      "trim(ifnull(ml.nname,''))<>trim(ifnull(zy.zymc,'')) "))
            .isValid())
        return Confirmation::NameMismatch;
    // 'XM12' gives '12' and then the number 12. The case has no else branch, so a row without a
    // choice gets a null DYID and loses any older pair.
    db.execute(QStringLiteral("update MLDY set DYID=case when length(DYBZ)>2 then "
                              "cast(substr(DYBZ,3,length(DYBZ)) as integer) end"));
    return Confirmation::Accepted;
}

QString confirmationText(Confirmation c)
{
    switch (c) {
    case Confirmation::Incomplete: return QString::fromUtf8(kChooseAllText);
    case Confirmation::NameMismatch: return QString::fromUtf8(kNameMismatchText);
    default: return {};
    }
}

// The empty table also tells the import to stop: checkMapping then answers Empty.
void cancelMapping(Connection& db)
{
    Transaction tx(db);
    db.execute(QStringLiteral("delete from MLDY "));
    tx.commit();
}

// Reads DYID, so a choice made in the dialog counts only after confirm. A section needs no pair,
// as its null PID fails the condition. DYID 0 is refused on a unit even with the code 'ZY0', but
// passes on a single project with 'XM0'.
MappingCheck checkMapping(Connection& db)
{
    if (!db.scalar(QStringLiteral("select 1 from MLDY ")).isValid())
        return MappingCheck::Empty;
    // The key 0 is a pair only of the single project holding the units
    // directly under the section.
    if (db.scalar(QStringLiteral("select 1 from MLDY where (PID is not null or PID<>0) and "
                                 "(DYID is null or (DYID=0 and not (LB=2 and DYBZ='XM0')))"))
            .isValid())
        return MappingCheck::Unmapped;
    return MappingCheck::Complete;
}

QString checkText(MappingCheck c)
{
    switch (c) {
    case MappingCheck::Empty: return QString::fromUtf8(kEmptyMappingText);
    case MappingCheck::Unmapped: return QString::fromUtf8(kUnmappedText);
    default: return {};
    }
}

// The callbacks may be empty and are tested first, because calling an empty std::function throws.
// Without showMapping the check judges the name pairing alone. Nothing is rolled back here; the
// caller has to act on the result.
MappingCheck mapCatalogue(Connection& db, common::ProgressState& progress, const std::function<void()>& pump,
                          const std::function<void()>& showMapping, const std::function<void(Connection&)>& pair)
{
    fillMapping(db);
    if (pair)
        pair(db);
    else
        pairByStoredNames(db);
    progress.hide();
    if (pump)
        pump();
    if (showMapping)
        showMapping();
    return checkMapping(db);
}

} // namespace sqlite::catalogue
