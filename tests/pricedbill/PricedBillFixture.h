#pragma once
// A bid database whose bill equals the tender's copy and whose totals add up
// under the rule runs, built from the project fixture; and reading JYJG back
// with sqlite3.

#include "common/sqlite/Connection.h"
#include "tests/dbfixture/ProjectFixture.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace pricedbilltest {

// The fixture's project made to agree with the rules the bid composer
// checks (other items without the provisional-price and claim rows, day
// work of the 2008 unit with its labour factor, the cost without tax, the
// safe construction fee's parts), then copied into the tender's tables.
inline void buildBidDatabase(const QString& path)
{
    dbfixture::ProjectFixture::create(path, false);
    sqlite::Connection db(path);
    db.executeScript(QStringLiteral(R"SQL(
-- The 2008 unit's safe construction fee as its safety part.
INSERT INTO ZYFYMXB (GUID,ZYID,XH,FYLB,FYBM,MC,DW,SL,DJ,JE,BZ,BJBZ,SXH)
  SELECT upper(hex(randomblob(16))), ZYID, 4, 21, '011707001002', '安全生产费', '项', 1, JE, JE, 'AQSCF', 1, 4
    FROM ZYFYMXB WHERE BZ = 'QDAWF' AND ZYID IN (SELECT ZYID FROM ZYXX WHERE DEMC LIKE '%2008%');
-- 2008 day work: labour times 1.38.
UPDATE ZYFYB SET JE = round((SELECT sum(JE) FROM ZYFYMXB m WHERE m.ZYID = ZYFYB.ZYID AND m.FYLB IN (332,333)), 2)
                    + round(1.38 * (SELECT sum(JE) FROM ZYFYMXB m WHERE m.ZYID = ZYFYB.ZYID AND m.FYLB = 331), 2)
 WHERE FYLB = 33 AND ZYID IN (SELECT ZYID FROM ZYXX WHERE DEMC LIKE '%2008%');
UPDATE ZYXX SET QTXMQD = round((SELECT ifnull(sum(HJ),0) FROM QTXMQD q
                                 WHERE q.ZYID = ZYXX.ZYID AND q.FYLB IN (31,322,33,34)), 2);
UPDATE ZYXX SET CSXMQD = JSCSHJ + ZZCSHJ;
UPDATE ZYXX SET QDSJ = round((FBFXQD + CSXMQD + QTXMQD + QDGF) *
  (SELECT JFXS FROM ZYFYB z WHERE z.ZYID = ZYXX.ZYID AND z.BZ = 'SJ'), 2);
UPDATE ZYXX SET ZYZJ = FBFXQD + CSXMQD + QTXMQD + QDGF + QDSJ;
UPDATE ZYFYMXB SET SL = 1, DJ = (SELECT QDSJ FROM ZYXX z WHERE z.ZYID = ZYFYMXB.ZYID),
                   JE = (SELECT QDSJ FROM ZYXX z WHERE z.ZYID = ZYFYMXB.ZYID) WHERE BZ = 'SJ';
UPDATE ZYFYB SET JE = (SELECT CASE ZYFYB.BZ WHEN 'FBFX' THEN z.FBFXQD WHEN 'CSXM' THEN z.CSXMQD
    WHEN 'JSCS' THEN z.JSCSHJ WHEN 'QDAWF' THEN z.AQWMFHJ WHEN 'QTXM' THEN z.QTXMQD WHEN 'GF' THEN z.QDGF
    WHEN 'SJ' THEN z.QDSJ WHEN 'GCZJ' THEN z.ZYZJ ELSE ZYFYB.JE END FROM ZYXX z WHERE z.ZYID = ZYFYB.ZYID);
UPDATE XMXX SET XMZJ = (SELECT ifnull(sum(ZYZJ),0) FROM ZYXX z WHERE z.XMID = XMXX.XMID);
UPDATE BDXX SET XMZJ = (SELECT sum(XMZJ) FROM XMXX);
)SQL"));
}

inline void copyToTender(const QString& path)
{
    sqlite::Connection db(path);
    dbfixture::ProjectFixture::copyFamily(db, QStringLiteral("ZT_"), QStringLiteral("M_"));
}

// Built once per test program (the template alone takes seconds on a busy
// machine) and copied for each use; with the tender's copy when asked.
inline void makeBidDatabase(const QString& path, bool withTender = false)
{
    static suite::test::ScratchDir cache;
    static const QString built = [] {
        const QString file = cache.file(QStringLiteral("bid.sdb"));
        buildBidDatabase(file);
        return file;
    }();
    static const QString tendered = [] {
        const QString file = cache.file(QStringLiteral("tendered.sdb"));
        QFile::copy(built, file);
        copyToTender(file);
        return file;
    }();
    QFile::remove(path);
    QFile::copy(withTender ? tendered : built, path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The findings as sqlite3 prints them, one line a row, columns by "|".
inline QStringList findings(const QString& db, const QString& columns)
{
    const suite::test::ToolResult r = suite::test::runTool(
        QStringLiteral("sqlite3"), {db, QStringLiteral("SELECT %1 FROM JYJG ORDER BY ZYID, JYLB, JLROWID, LX, BM")
                                          .arg(columns)});
    return QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace pricedbilltest
