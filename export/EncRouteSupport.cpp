#include "export/EncRouteSupport.h"

#include "common/BidEncDec.h"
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

bool startRoute(TEncPack& pack)
{
    pack.ErrCode = 10;
    if (PackageRecords::isUsableRecordKey())
        return true;
    pack.ErrCode = 14;
    return false;
}

RouteFiles::RouteFiles(const QString& workDir)
{
    const QDir work(workDir);
    cerGys = work.filePath(QStringLiteral("keypublic.cer"));
    cerDljg = work.filePath(QStringLiteral("keypublic_dljg.cer"));
    cerFwq = work.filePath(QStringLiteral("keypublic_fwq.cer"));
    velfbxx = work.filePath(QString::fromLatin1(exportpack::kVelfbxxFile));
    signFile = work.filePath(QStringLiteral("sign"));
    bidinfo = work.filePath(QString(PackageRecords::kManifestFile));
    digestEnc = work.filePath(QString(PackageRecords::kDigestEncrypted));
}

void RouteFiles::removeEarlier(const QStringList& files)
{
    for (const QString& f : files)
        QFile::remove(f);
}

bool cutIntoPieces(const QString& package, const QString& folder, qint64 pieceSize, const QString& fileKey,
                   Pieces& pieces)
{
    return BidEncDec::SplitAndEncryptFile(package, folder, pieceSize, pieces.files, fileKey, &pieces.packageMd5,
                                          &pieces.md5s)
           > 0;
}

KeyShares::KeyShares(const QString& fileKey) : KeyShares(BidEncDec::SplitKey(BidEncDec::HexToKeyBytes(fileKey), 2)) {}

KeyShares::KeyShares(const QStringList& plain) : shares(plain), envelopes(plain) {}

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

void addMeta(const model::BIDINFO::IXMLBIDINFO& manifest, const QString& key, const QString& value)
{
    const auto meta = manifest->METAS()->Add();
    meta->setKEY(key);
    meta->setVALUE(value);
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

void completeManifest(const model::BIDINFO::IXMLBIDINFO& manifest, const TEncPack& pack, const KeyShares& keys,
                      const QString& fileKey, const QString& caId, const QList<std::pair<QString, QString>>& metas)
{
    addShareEntries(manifest, keys.shares, keys.envelopes, pack.JMLX);
    for (const auto& [key, value] : metas)
        addMeta(manifest, key, value);
    addMeta(manifest, QStringLiteral("Govern"), pack.AppGovern);
    manifest->KEYS()->setCODE(fileKey);
    manifest->setGYSID(pack.GYSBH);
    manifest->setGYSCAID(caId);
    manifest->setXMBH(pack.XMBH);
    manifest->setJMLX(pack.JMLX);
}

bool writePackageDigest(TEncPack& pack, const QString& packageMd5)
{
    const model::MDIGEST::IXMLMDIGEST record = model::MDIGEST::NewMDIGEST();
    PackageRecords::fillDigestRecord(record, pack.XMBH, pack.GYSBH, packageMd5);
    if (PackageRecords::writeDigestRecord(record, pack.ProjectTempPath()) == PackageRecords::RecordWrite::Written)
        return true;
    pack.ErrCode = 14;
    return false;
}

void finishScannedBidFile(TEncPack& pack, const QString& packageMd5, const QString& keyId,
                          const QStringList& extraRecords, const QStringList& pieces, const QString& encfname)
{
    if (!writePackageDigest(pack, packageMd5))
        return;
    const RouteFiles files(pack.ProjectTempPath());
    const int velfbxxCode = exportpack::setVelfbxxKeyId(files.velfbxx, keyId);
    if (velfbxxCode != 0) {
        pack.ErrCode = velfbxxCode;
        return;
    }
    QStringList entries{files.digestEnc, files.bidinfo, files.cerGys, files.signFile, files.velfbxx};
    entries << extraRecords << pieces;
    pack.ErrCode = pack.Zip(entries, encfname, false, pieces) ? 0 : 4;
}

} // namespace encpack
