#pragma once
// Values that every route writes into the package records alike: the time
// text of a piece, the key holder of a share, and the digest record's fields.

#include "model/MDIGEST.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <functional>

namespace PackageRecords {

// The clock the digest record's time stamp reads (local time); tests set
// their own. An empty function restores the system clock.
using Clock = std::function<QDateTime()>;
void setRecordClock(Clock clock);

// Last-write time of a file as "yyyy-mm-dd HH:nn:ss:zzz": UTC moved by the
// zone's standard offset only (no daylight-saving shift; none when the zone
// cannot be read). Empty for a missing file.
QString GetFileModifyTime(const QString& fileName);
// The same text for a moment in UTC and a zone.
QString fileTimeText(const QDateTime& utc, const QTimeZone& zone);

// KEYUSER of the share at position xh (1 to 3) under the tender's key-user
// set: "SERVER", "DLJG", "GYS"; "DLJG", "GYS", "NO" for an empty set or
// "-1"; "NO" for all three under the custom password ("128"). Empty for
// any other position.
QString shareKeyUser(int xh, const QString& jmlx);

// Fills a new digest record in the order the platform expects: XMBH, GYSBH,
// MD5VALUE, DATATIMESTAMP (now, "yyyymmddhhnnss") and KHDVERSION (the
// suite's version). MD5BIN stays unwritten.
void fillDigestRecord(const model::MDIGEST::IXMLMDIGEST& record, const QString& xmbh, const QString& gysbh,
                      const QString& md5Value);

} // namespace PackageRecords
