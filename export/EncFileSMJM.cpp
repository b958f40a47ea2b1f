// The scan-code route: the bidder scans a QR code with the regional trading
// app; the mobile-certificate client reads the scanned certificate and wraps
// the supplier's key share for its encryption public key. No signature is
// made: the SIGN values and "sign" are MD5 digests, and the certificate's
// values go into the manifest as META entries.
#include "export/EncRoutes.h"

#include "common/BidEncDec.h"
#include "export/EncPackUnit.h"
#include "export/EncRouteSupport.h"
#include "export/MobileCertClient.h"
#include "export/PackageRecords.h"
#include "model/BIDINFO.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace encpack {

void EncFile_BJCAHT_SMJM(TEncPack& pack, const QString& fname, const QString& encfname, const QString& bakdir)
{
    Q_UNUSED(bakdir);
    static const TEncRouteContext none;
    const TEncRouteContext& ctx = pack.routeContext ? *pack.routeContext : none;

    // 1
    pack.ErrCode = 10;
    if (!PackageRecords::isUsableRecordKey()) {
        pack.ErrCode = 14;
        return;
    }
    const QString& JMLX = pack.JMLX;
    const QDir work(pack.ProjectTempPath());
    const QString cerGys = work.filePath(QStringLiteral("keypublic.cer"));
    const QString cerDljg = work.filePath(QStringLiteral("keypublic_dljg.cer"));
    const QString cerFwq = work.filePath(QStringLiteral("keypublic_fwq.cer"));
    const QString signFile = work.filePath(QStringLiteral("sign"));
    const QString bidinfo = work.filePath(QString(PackageRecords::kManifestFile));
    const QString digestEnc = work.filePath(QString(PackageRecords::kDigestEncrypted));
    for (const QString& f : {cerGys, cerDljg, cerFwq, signFile, bidinfo, digestEnc})
        QFile::remove(f);
    const bool older = isOlderLayout(JMLX);
    const bool gys = supplierIsKeyUser(JMLX);

    // 2
    if (!older) {
        if (agencyIsKeyUser(JMLX)) {
            if (pack.gAgencyCert.isEmpty()) {
                pack.ErrCode = 1;
                return;
            }
            writeTextExactly(cerDljg, pack.gAgencyCert);
            if (!QFileInfo(cerDljg).isFile()) {
                pack.ErrCode = 2;
                return;
            }
        }
        if (serverIsKeyUser(JMLX)) {
            if (pack.SERVER_CERT.isEmpty()) {
                pack.ErrCode = 15;
                return;
            }
            writeTextExactly(cerFwq, pack.SERVER_CERT);
            if (!QFileInfo(cerFwq).isFile()) {
                pack.ErrCode = 15;
                return;
            }
        }
    } else {
        writeTextExactly(cerDljg, pack.gAgencyCert);
    }

    // 3: from here on the pieces, "sign" and "bidinfo" go in every case.
    QStringList pieces;
    RemoveOnExit cleanup{&pieces, {signFile, bidinfo}};
    const QString fileKey = BidEncDec::NewRandomKeyHex();
    QString packageMd5;
    QStringList pieceMd5s;
    if (BidEncDec::SplitAndEncryptFile(fname, pack.ProjectTempPath(), TEncPack::kPieceSize, pieces, fileKey,
                                       &packageMd5, &pieceMd5s)
        <= 0) {
        pack.ErrCode = 20;
        return;
    }

    // 4
    const model::BIDINFO::IXMLBIDINFO manifest = model::BIDINFO::NewBIDINFO();
    for (int i = 0; i < pieces.size(); ++i)
        addPieceEntry(manifest, pieces.at(i), pieceMd5s.value(i));

    // 5
    const QStringList shares = BidEncDec::SplitKey(BidEncDec::HexToKeyBytes(fileKey), 2);

    // 6
    std::unique_ptr<IMobileCertClient> client = makeMobileCertClient(pack.prompterRef());
    if (!client || !client->isOK()) {
        pack.ErrCode = 25;
        return;
    }
    client->sm_url_tm = ctx.mobileQrCodeUrl;
    client->sm_url_js = ctx.mobileCertInfoUrl;
    client->sm_url_fs = ctx.mobileFinishUrl;
    client->sm_tm_bz = false;
    client->sm_Ydzsjm_ewm.clear();
    client->fun_getEwmnr();
    if (client->sm_Ydzsjm_ewm.isEmpty()) {
        pack.ErrCode = 26;
        return;
    }
    client->sm_js_bz = false;
    client->SMZSXX_encryptPubKey.clear();
    client->fun_getCertInfo();
    const QString publicKey = client->SMZSXX_encryptPubKey;
    if (publicKey.isEmpty()) {
        pack.ErrCode = 27;
        return;
    }
    const QStringList values{client->SMZSXX_status,          client->SMZSXX_encryptCert,
                             client->SMZSXX_encryptPubKey,    client->SMZSXX_encryptSerialNum,
                             client->SMZSXX_signCert,         client->SMZSXX_signPubKey,
                             client->SMZSXX_signSerialNum,    client->SMZSXX_certAlgorithmType,
                             client->SMZSXX_openId,           client->SMZSXX_enterpriseName,
                             client->SMZSXX_licenseNumber,    client->SMZSXX_orgCode,
                             client->SMZSXX_type};

    // 7: before any share is wrapped.
    if (!pack.GYSMC_EGP.isEmpty() && pack.GYSMC_EGP != client->SMZSXX_enterpriseName) {
        pack.ErrCode = 29;
        return;
    }

    // 8: only the supplier's share; the agency's and the server's stay plain.
    QStringList envelopes = shares;
    bool wrapped = false;
    const auto wrap = [&](int share) {
        if (shares.at(share).isEmpty() || publicKey.isEmpty())
            return true;
        envelopes[share] = client->fun_EncryptString(shares.at(share), publicKey);
        if (envelopes[share].isEmpty()) {
            pack.ErrCode = 28;
            return false;
        }
        wrapped = true;
        return true;
    };
    if (older && !wrap(1))
        return;
    if (gys && !wrap(2))
        return;

    // 9
    client->fun_Quit(wrapped ? 1 : 0);

    // 10
    pack.gCACert.exchCert = publicKey;
    if (pack.gCACert.exchCert.isEmpty()) {
        pack.ErrCode = 8;
        return;
    }
    pack.gCACert.signCert = publicKey;
    writeTextExactly(cerGys, publicKey);
    if (!QFileInfo(cerGys).isFile()) {
        pack.ErrCode = 3;
        return;
    }
    pack.gCACert.uuid = publicKey;
    if (pack.gCACert.uuid.isEmpty()) {
        pack.ErrCode = 5;
        return;
    }

    // 11
    writeTextExactly(signFile, upperFileMd5(cerGys));
    if (!QFileInfo(signFile).isFile()) {
        pack.ErrCode = 9;
        return;
    }

    // 12
    static const char* const kMetaKeys[] = {"STATUS",  "ENCRYPTCERT", "ENCRYPTPUBKEY",     "ENCRYPTSERIALNUM",
                                            "SIGNCERT", "SIGNPUBKEY", "SIGNSERIALNUM",     "CERTALGORITHMTYPE",
                                            "OPENID",  "ENTERPRISENAME", "LICENSENUMBER", "ORGCODE",
                                            "TYPE"};
    const auto addMeta = [&](const QString& key, const QString& value) {
        const auto meta = manifest->METAS()->Add();
        meta->setKEY(key);
        meta->setVALUE(value);
    };
    addMeta(QStringLiteral("JMFS"), QStringLiteral("1"));
    for (int i = 0; i < values.size(); ++i)
        addMeta(QString::fromLatin1(kMetaKeys[i]), values.at(i));
    client.reset();

    // 13
    addShareEntries(manifest, shares, envelopes, JMLX);
    addMeta(QStringLiteral("Govern"), pack.AppGovern);
    manifest->KEYS()->setCODE(fileKey);
    manifest->setGYSID(pack.GYSBH);
    manifest->setGYSCAID(QStringLiteral("2_") + pack.gCACert.uuid);
    manifest->setXMBH(pack.XMBH);
    manifest->setJMLX(JMLX);

    // 14
    if (!PackageRecords::writeManifest(manifest, pack.ProjectTempPath()))
        return;
    // 14 to 16: the digest record, the key id in velfbxx.xml, the archive.
    finishScannedBidFile(pack, packageMd5, publicKey, {}, pieces, encfname);
    // 17: by the clean-up.
}

void registerEncRoutes()
{
    // Once: a route set in their place later (a test's) stays.
    static const bool registered = [] {
        TEncPack::setRoute(11, EncFile_BJCAHT_SMJM);
        TEncPack::setRoute(15, EncFile_ZZHL);
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace encpack
