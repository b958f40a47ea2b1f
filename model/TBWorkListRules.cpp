/*
 * Keeps the work log of a bid: opens or replaces it, appends one step per opening and one entry
 * per stored content, saves it, and tests a packed copy. openWorkLog returns the log together with
 * its new step, and that step is what addContentEntry expects. Nothing reaches the disk until
 * saveWorkLog is called. verifyWorkLog loads its own copy from the package folder and compares it
 * with the project and supplier numbers given.
 */
#include "model/TBWorkListRules.h"

#include "model/XmlFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>

namespace model::TBWorkList {

QString fingerprintBase64(const QString& text)
{
    // GB18030 equals GBK on every GBK character and keeps the others.
    QStringEncoder gbk("GB18030");
    QByteArray bytes = gbk.encode(text);
    QByteArray b64 = bytes.toBase64();
    b64.replace('\r', QByteArray()).replace('\n', QByteArray());
    return QString::fromLatin1(b64);
}

QString workLogTimeStamp(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyyMMddHHmmss"));
}

static IXMLTBWORK newLogFor(const QString& projectId, const QString& supplierNo, const QString& hasErr)
{
    IXMLTBWORK log = NewTBWORK();
    log->setXMBH(projectId);
    log->setGYSBH(supplierNo);
    if (!hasErr.isEmpty())
        log->setHASERR(hasErr);
    return log;
}

WorkLogOpening openWorkLog(const QString& workDir, const QString& projectId,
                           const QString& supplierNo, const OpeningEnvironment& env)
{
    WorkLogOpening out;
    out.fileName = QDir(workDir).filePath(QString::fromLatin1(kWorkLogFileName));
    QFileInfo info(out.fileName);
    // The three cases leave different marks: a missing file gives a new log without HASERR, an
    // empty one gives "2" and one that fails to load gives "1". Size is tested before loading, so
    // that an empty file is not reported as "1".
    if (!info.exists()) {
        out.log = newLogFor(projectId, supplierNo, QString());
    } else if (info.size() == 0) {
        out.replacedBecause = QStringLiteral("2");
        out.log = newLogFor(projectId, supplierNo, out.replacedBecause);
    } else {
        try {
            out.log = LoadTBWORK(out.fileName);
        } catch (const xmlbind::XmlError&) {
            out.replacedBecause = QStringLiteral("1");
            out.log = newLogFor(projectId, supplierNo, out.replacedBecause);
        }
    }

    // Without a fingerprint function the step is still written, with empty machine values.
    const MachineFingerprint fp = env.fingerprint ? env.fingerprint() : MachineFingerprint{};
    const QDateTime now = env.now ? env.now() : QDateTime::currentDateTime();

    // Set on the root at each opening, so it describes the computer that opened the log last; the
    // PCMachineGuid inside the step holds the client code instead.
    out.log->setPCMachineGuid(fingerprintBase64(fp.machineGuid + QLatin1Char(';') + fp.boardUuid));
    IXMLTBWORK_WORKITEM step = out.log->WORKITEM()->Add();
    // Counted after the Add, so numbering starts at 1 and a log with four steps gets number 5.
    step->setSXH(QString::number(out.log->WORKITEM()->Count()));
    step->setWORKTYPE(QStringLiteral("0"));
    step->setTIME(workLogTimeStamp(now));
    IXMLTBWORK_WORKITEM_PARAMETERS p = step->PARAMETERS();
    p->setCPUID(fingerprintBase64(fp.cpuId));
    p->setHDSerialNumber(fingerprintBase64(fp.diskSerial));
    p->setIP(fp.ip);
    p->setMAC(fp.mac);
    p->setSN(fp.fileVersion);
    p->setOS(fp.osName);
    p->setPCMachineGuid(fingerprintBase64(fp.clientCode));
    out.step = step;
    return out;
}

IXMLTBWORK_WORKITEM_CONTENTS_CONTENT addContentEntry(const IXMLTBWORK_WORKITEM& step,
                                                     const QString& contentId,
                                                     const QString& lotId,
                                                     const QDateTime& now)
{
    IXMLTBWORK_WORKITEM_CONTENTS_CONTENT entry = step->CONTENTS()->Add();
    entry->setTIME(workLogTimeStamp(now));
    entry->setID(contentId);
    entry->setNRMC(QString());
    entry->setTYPE(QStringLiteral("1"));
    entry->setPKGID(lotId);
    if (!lotId.isEmpty())
        entry->setPKGNAME(QString());
    return entry;
}

bool saveWorkLog(const IXMLTBWORK& log, const QString& workDir, QString* error)
{
    return xmlbind::saveXmlText(log->xml(), QDir(workDir).filePath(QString::fromLatin1(kWorkLogFileName)),
                                xmlbind::FileForm::readable(), error);
}

QString verifyWorkLog(const QString& packageDir, const QString& projectId, const QString& supplierNo)
{
    const QString file = QDir(packageDir).filePath(QString::fromLatin1(kWorkLogFileName));
    QFileInfo info(file);
    if (!info.isFile())
        return QStringLiteral("文件校验出错，没有生成日志文件！");
    if (info.size() < 10)
        return QStringLiteral("文件校验出错，生成的日志文件有误！");
    IXMLTBWORK log;
    try {
        log = LoadTBWORK(file);
    } catch (const xmlbind::XmlError&) {
        return QStringLiteral("文件校验出错，日志文件不能正常解析！");
    }
    // Read without creating: the verifier leaves the document as it is.
    if (log->findChildText(QStringLiteral("XMBH")).value_or(QString()) != projectId)
        return QStringLiteral("文件校验出错，日志文件错误！");
    if (log->findChildText(QStringLiteral("GYSBH")).value_or(QString()) != supplierNo)
        return QStringLiteral("文件校验出错，日志文件错误！！");
    if (log->WORKITEM()->Count() < 1)
        return QStringLiteral("文件校验出错，日志文件错误！！！");
    return QString();
}

} // namespace model::TBWorkList
