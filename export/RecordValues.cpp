/*
 * Produces the time texts, share holders and digest fields that go into package records. Only the
 * digest's stamp goes through the replaceable clock, which a mutex shields against a change in the
 * middle of a reading; a file's time comes from the file system and the system zone.
 */
#include "export/RecordValues.h"

#include "suite_version.h"

#include <QFileInfo>
#include <QMutex>

namespace PackageRecords {

namespace {

QMutex& clockMutex()
{
    static QMutex m;
    return m;
}

Clock& clockHolder()
{
    static Clock c;
    return c;
}

QDateTime now()
{
    QMutexLocker lock(&clockMutex());
    // The clock runs with the mutex held, so it must not call setRecordClock itself.
    return clockHolder() ? clockHolder()() : QDateTime::currentDateTime();
}

} // namespace

void setRecordClock(Clock c)
{
    QMutexLocker lock(&clockMutex());
    clockHolder() = std::move(c);
}

QString fileTimeText(const QDateTime& utc, const QTimeZone& zone)
{
    // 04:00 UTC in a zone eight hours ahead gives 12:00, in summer as in winter.
    const int offset = zone.isValid() ? zone.standardTimeOffset(utc) : 0;
    return utc.toUTC().addSecs(offset).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss:zzz"));
}

QString GetFileModifyTime(const QString& fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        return {};
    return fileTimeText(info.lastModified().toUTC(), QTimeZone::systemTimeZone());
}

QString shareKeyUser(int xh, const QString& jmlx)
{
    if (xh < 1 || xh > 3)
        return {};
    static const char* const keyUsers[] = {"SERVER", "DLJG", "GYS"};
    static const char* const olderLayout[] = {"DLJG", "GYS", "NO"};
    // Position 2 gives "DLJG" as a rule, "GYS" for "" or "-1", and "NO" for "128".
    if (jmlx == QLatin1String("128"))
        return QStringLiteral("NO");
    if (jmlx.isEmpty() || jmlx == QLatin1String("-1"))
        return QLatin1String(olderLayout[xh - 1]);
    return QLatin1String(keyUsers[xh - 1]);
}

void fillDigestRecord(const model::MDIGEST::IXMLMDIGEST& record, const QString& xmbh, const QString& gysbh,
                      const QString& md5Value)
{
    record->setXMBH(xmbh);
    record->setGYSBH(gysbh);
    record->setMD5VALUE(md5Value);
    record->setDATATIMESTAMP(now().toString(QStringLiteral("yyyyMMddHHmmss")));
    record->setKHDVERSION(QStringLiteral(SUITE_VERSION));
}

} // namespace PackageRecords
