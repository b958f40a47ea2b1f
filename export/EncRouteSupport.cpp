#include "export/EncRouteSupport.h"

#include "export/EncPackUnit.h"
#include "export/PackageRecords.h"
#include "export/RecordValues.h"
#include "export/Velfbxx.h"
#include "model/MDIGEST.h"
#include "platform/FileReplace.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace encpack {

RemoveOnExit::~RemoveOnExit()
{
    if (pieces)
        for (const QString& p : *pieces)
            QFile::remove(p);
    for (const QString& f : files)
        QFile::remove(f);
}

QString withoutLineBreaks(QString text)
{
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

bool writeTextExactly(const QString& fileName, const QString& text)
{
    if (text.trimmed().isEmpty())
        return false;
    return platform::replaceFileContents(fileName, text.toUtf8());
}

QString upperFileMd5(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&f))
        return {};
    return QString::fromLatin1(hash.result().toHex()).toUpper();
}

void addPieceEntry(const model::BIDINFO::IXMLBIDINFO& manifest, const QString& piece, const QString& sign)
{
    const auto file = manifest->ENCFILES()->Add();
    file->setSIZE(double(QFileInfo(piece).size()));
    file->setDATE(PackageRecords::GetFileModifyTime(piece));
    file->setSIGN(sign);
    file->setText(QFileInfo(piece).fileName());
}

void addShareEntries(const model::BIDINFO::IXMLBIDINFO& manifest, const QStringList& shares,
                     const QStringList& envelopes, const QString& jmlx)
{
    const auto splite = manifest->KEYS()->SPLITE();
    for (int i = 0; i < shares.size(); ++i) {
        const QString user = PackageRecords::shareKeyUser(i + 1, jmlx);
        const auto deck = splite->DECK()->Add();
        deck->setXH(i + 1);
        deck->setVALUE(shares.at(i));
        deck->setKEYUSER(user);
        const auto enck = splite->ENCK()->Add();
        enck->setXH(i + 1);
        enck->setVALUE(envelopes.value(i));
        enck->setKEYUSER(user);
    }
}

void finishScannedBidFile(TEncPack& pack, const QString& packageMd5, const QString& keyId,
                          const QStringList& extraRecords, const QStringList& pieces, const QString& encfname)
{
    const QDir work(pack.ProjectTempPath());
    const model::MDIGEST::IXMLMDIGEST record = model::MDIGEST::NewMDIGEST();
    PackageRecords::fillDigestRecord(record, pack.XMBH, pack.GYSBH, packageMd5);
    if (PackageRecords::writeDigestRecord(record, pack.ProjectTempPath()) != PackageRecords::RecordWrite::Written) {
        pack.ErrCode = 14;
        return;
    }
    const QString velfbxx = work.filePath(QString::fromLatin1(exportpack::kVelfbxxFile));
    const int velfbxxCode = exportpack::setVelfbxxKeyId(velfbxx, keyId);
    if (velfbxxCode != 0) {
        pack.ErrCode = velfbxxCode;
        return;
    }
    QStringList entries{work.filePath(QString(PackageRecords::kDigestEncrypted)),
                        work.filePath(QString(PackageRecords::kManifestFile)), work.filePath(QStringLiteral("keypublic.cer")),
                        work.filePath(QStringLiteral("sign")), velfbxx};
    entries << extraRecords << pieces;
    pack.ErrCode = pack.Zip(entries, encfname, false, pieces) ? 0 : 4;
}

} // namespace encpack
