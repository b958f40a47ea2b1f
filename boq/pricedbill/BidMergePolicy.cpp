#include "boq/pricedbill/BidMergePolicy.h"

#include "common/sqlite/InterfaceMerge.h"
#include "common/velCommon.h"
#include "common/sqlite/Connection.h"

namespace boq {

using sqlite::merge::StagedRow;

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
