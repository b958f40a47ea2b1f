#include "boq/pricedbill/BidMergePolicy.h"

#include "common/sqlite/InterfaceMerge.h"
#include "common/velCommon.h"
#include "common/sqlite/Connection.h"

namespace boq {

using sqlite::merge::StagedRow;

namespace {

// A staged amount; a word counts as nothing.
double amountOf(const QVariant& v)
{
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? d : 0.0;
}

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

void BidMergePolicy::feeDetail(sqlite::merge::InterfaceMerge& merge, const StagedRow& d, qint64 unit)
{
    sqlite::Connection& db = merge.db();
    const int kind = d.integer("FYLB");
    const QString name = d.text("MC");
    const QVariant sl = d.value("SL"), dj = d.value("DJ"), je = d.value("JE"), bz = d.value("BZ"),
                   code = d.value("FYBM"), dw = d.value("DW");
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
        for (int i = int(m.values.size()) + 2; i >= 1; --i)
            where.replace(QStringLiteral("?%1").arg(i), QStringLiteral("?%1").arg(i + shift));
        QString assign = set;
        for (int i = 1; i <= shift; ++i)
            assign.replace(QStringLiteral("$%1").arg(i), QStringLiteral("?%1").arg(i));
        db.execute(QStringLiteral("update ZYFYMXB set %1 where ZYID=?%2 and FYLB=?%3 and %4")
                       .arg(assign)
                       .arg(shift + 1)
                       .arg(shift + 2)
                       .arg(where),
                   setValues + QVariantList{unit, kind} + m.values);
    };
    const auto insert = [&](int newKind, const QVariant& quantity) {
        db.execute(QStringLiteral("insert into ZYFYMXB(GUID,ZYID,XH,FYLB,FYBM,MC,DW,SL,DJ,JE,BZ,BJBZ) "
                                  "values(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,0)"),
                   {velCommon::NewRowGuidStr(), unit, d.value("XH"), newKind, code, name, dw, quantity, dj, je, bz});
    };
    const QString all4 = QStringLiteral("SL=$1,DJ=$2,JE=$3,BZ=$4");
    const Match byName{QStringLiteral("MC=?3"), {name}};

    switch (kind) {
    case 21: {
        if (amountOf(je) <= 0)
            return;
        const QString mark = d.text("BZ").trimmed();
        for (const char* m : kMeasureMarks)
            if (mark == QLatin1String(m)) {
                update(QStringLiteral("SL=$1,DJ=$2,JE=$3"), {sl, dj, je}, Match{QStringLiteral("BZ=?3"), {mark}});
                return;
            }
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
        const Match m{QStringLiteral("ifnull(FYBM,'')=ifnull(?3,'') and ifnull(MC,'')=ifnull(?4,'')"), {code, name}};
        if (found(m))
            update(QStringLiteral("DJ=$1,BZ=$2"), {dj, bz}, m);
        else
            insert(321, sl);
        return;
    }
    case 322:
        // The quantity column takes the amount.
        if (found(byName))
            update(QStringLiteral("SL=$1,JE=$2"), {je, je}, byName);
        else
            insert(322, je);
        return;
    case 331:
    case 332:
    case 333: {
        if (name.isEmpty())
            return;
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
    case 41: {
        if (amountOf(je) <= 0)
            return;
        const QString n = name.trimmed();
        const Match trimmed{QStringLiteral("trim(MC)=?3"), {n}};
        if (found(trimmed)) {
            update(all4, {sl, dj, je, bz}, trimmed);
            return;
        }
        const char* part = nullptr;
        if (n.contains(QStringLiteral("工伤保险")) || (n.contains(QStringLiteral("意外")) && n.contains(QStringLiteral("保险"))))
            part = "意外伤害保险";
        else if (n.contains(QStringLiteral("工程排污")))
            part = "工程排污";
        else if (n.contains(QStringLiteral("社会保险")) || n.contains(QStringLiteral("社会保障"))
                 || n.contains(QStringLiteral("定额规费")))
            part = "社会保障";
        else if (n.contains(QStringLiteral("住房公积金")))
            part = "住房公积金";
        else if (n.contains(QStringLiteral("其他")))
            part = "其他";
        // The patterns are the rules' own constant names.
        if (part)
            update(all4, {sl, dj, je, bz},
                   Match{QStringLiteral("instr(trim(MC),?3)>0"), {QString::fromUtf8(part)}});
        return;
    }
    default: {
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
            if (merge.exactlyOne(QStringLiteral("select 1 from QTXMQD where ZYID=?1 and FYLB=?2 and trim(XMMC)=?3"),
                                 {unit, kind, name}))
                db.execute(QStringLiteral("update QTXMQD set JLDW=?1,JSS=?2,SL=?3,ZHDJ=?4,HJ=?5 "
                                          "where ZYID=?6 and FYLB=?7 and trim(XMMC)=?8"),
                           {q.value("JLDW"), q.value("JSS"), q.value("SL"), q.value("ZHDJ"), q.value("HJ"), unit, kind,
                            name});
            else
                db.execute(QStringLiteral("insert into QTXMQD(GUID,ZYID,XH,XMMC,JLDW,JSS,SL,ZHDJ,HJ,FYLB,BJ,BJBZ) "
                                          "values(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12)"),
                           {velCommon::NewRowGuidStr(), unit, q.value("XH"), q.value("XMMC"), q.value("JLDW"),
                            q.value("JSS"), q.value("SL"), q.value("ZHDJ"), q.value("HJ"), kind, q.value("BJ"),
                            q.value("BJBZ")});
        });
}

} // namespace boq
