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

namespace {

// One run of the scan-code route, its steps in their order; a step that
// fails sets ErrCode and returns false.
class ScanCodeRoute {
public:
    explicit ScanCodeRoute(TEncPack& pack)
        : pack(pack), ctx(pack.routeContext ? *pack.routeContext : none), files(pack.ProjectTempPath()),
          older(isOlderLayout(pack.JMLX)), gys(supplierIsKeyUser(pack.JMLX))
    {
    }

    void run(const QString& fname, const QString& encfname);

private:
    bool fail(int code)
    {
        pack.ErrCode = code;
        return false;
    }
    bool writeCertificateFiles();
    bool readScannedCertificate();
    bool wrapSupplierShare(KeyShares& keys);
    bool writeSupplierFiles();
    void addCertificateMetas(const model::BIDINFO::IXMLBIDINFO& manifest);

    static inline const TEncRouteContext none{};
    TEncPack& pack;
    const TEncRouteContext& ctx;
    const RouteFiles files;
    const bool older, gys;
    std::unique_ptr<IMobileCertClient> client;
    QString publicKey;
    QStringList values;   // the scanned certificate's, in the order of kMetaKeys
};

void ScanCodeRoute::run(const QString& fname, const QString& encfname)
{
    RouteFiles::removeEarlier(
        {files.cerGys, files.cerDljg, files.cerFwq, files.signFile, files.bidinfo, files.digestEnc});
    if (!writeCertificateFiles())
        return;
    // From here on the pieces, "sign" and "bidinfo" go in every case.
    Pieces pieces;
    RemoveOnExit cleanup{&pieces.files, {files.signFile, files.bidinfo}};
    const QString fileKey = BidEncDec::NewRandomKeyHex();
    if (!cutIntoPieces(fname, pack.ProjectTempPath(), TEncPack::kPieceSize, fileKey, pieces)) {
        pack.ErrCode = 20;
        return;
    }
    // Each piece's entry, signed by its digest.
    const model::BIDINFO::IXMLBIDINFO manifest = model::BIDINFO::NewBIDINFO();
    for (int i = 0; i < pieces.files.size(); ++i)
        addPieceEntry(manifest, pieces.files.at(i), pieces.md5s.value(i));
    // The scanned certificate, the supplier's share wrapped for it, its files.
    KeyShares keys(fileKey);
    if (!readScannedCertificate() || !wrapSupplierShare(keys) || !writeSupplierFiles())
        return;
    addCertificateMetas(manifest);
    // The manifest with the key shares, as the platform reads it.
    completeManifest(manifest, pack, keys, fileKey, QStringLiteral("2_") + pack.gCACert.uuid);
    // Written under the record key.
    if (!PackageRecords::writeManifest(manifest, pack.ProjectTempPath()))
        return;
    // The digest record, the key id in velfbxx.xml, the archive.
    finishScannedBidFile(pack, pieces.packageMd5, publicKey, {}, pieces.files, encfname);
    // The work files go with the clean-up.
}

// The certificates of the agency and the server, where the key-user set names them.
bool ScanCodeRoute::writeCertificateFiles()
{
    if (older) {
        writeTextExactly(files.cerDljg, pack.gAgencyCert);
        return true;
    }
    // A key holder's certificate into its file: emptyCode without one,
    // fileCode when the file was not written.
    const auto write = [this](const QString& file, const QString& certificate, int emptyCode, int fileCode) {
        if (certificate.isEmpty())
            return fail(emptyCode);
        writeTextExactly(file, certificate);
        return QFileInfo(file).isFile() || fail(fileCode);
    };
    if (agencyIsKeyUser(pack.JMLX) && !write(files.cerDljg, pack.gAgencyCert, 1, 2))
        return false;
    return !serverIsKeyUser(pack.JMLX) || write(files.cerFwq, pack.SERVER_CERT, 15, 15);
}

// The QR code, the scanned certificate, and its holder checked
// before any share is wrapped.
bool ScanCodeRoute::readScannedCertificate()
{
    client = makeMobileCertClient(pack.prompterRef());
    if (!client || !client->isOK())
        return fail(25);
    client->sm_url_tm = ctx.mobileQrCodeUrl;
    client->sm_url_js = ctx.mobileCertInfoUrl;
    client->sm_url_fs = ctx.mobileFinishUrl;
    client->sm_tm_bz = false;
    client->sm_Ydzsjm_ewm.clear();
    client->fun_getEwmnr();
    if (client->sm_Ydzsjm_ewm.isEmpty())
        return fail(26);
    client->sm_js_bz = false;
    client->SMZSXX_encryptPubKey.clear();
    client->fun_getCertInfo();
    publicKey = client->SMZSXX_encryptPubKey;
    if (publicKey.isEmpty())
        return fail(27);
    values = QStringList{client->SMZSXX_status,          client->SMZSXX_encryptCert,
                         client->SMZSXX_encryptPubKey,    client->SMZSXX_encryptSerialNum,
                         client->SMZSXX_signCert,         client->SMZSXX_signPubKey,
                         client->SMZSXX_signSerialNum,    client->SMZSXX_certAlgorithmType,
                         client->SMZSXX_openId,           client->SMZSXX_enterpriseName,
                         client->SMZSXX_licenseNumber,    client->SMZSXX_orgCode,
                         client->SMZSXX_type};
    if (!pack.GYSMC_EGP.isEmpty() && pack.GYSMC_EGP != client->SMZSXX_enterpriseName)
        return fail(29);
    return true;
}

// Only the supplier's share; the agency's and the server's stay plain.
bool ScanCodeRoute::wrapSupplierShare(KeyShares& keys)
{
    bool wrapped = false;
    const auto wrap = [&](int share) {
        if (keys.shares.at(share).isEmpty() || publicKey.isEmpty())
            return true;
        keys.envelopes[share] = client->fun_EncryptString(keys.shares.at(share), publicKey);
        if (keys.envelopes[share].isEmpty())
            return fail(28);
        wrapped = true;
        return true;
    };
    if (older && !wrap(1))
        return false;
    if (gys && !wrap(2))
        return false;
    client->fun_Quit(wrapped ? 1 : 0);
    return true;
}

// The scanned key stands for the supplier's certificate, key id and "sign".
bool ScanCodeRoute::writeSupplierFiles()
{
    pack.gCACert.exchCert = publicKey;
    if (pack.gCACert.exchCert.isEmpty())
        return fail(8);
    pack.gCACert.signCert = publicKey;
    writeTextExactly(files.cerGys, publicKey);
    if (!QFileInfo(files.cerGys).isFile())
        return fail(3);
    pack.gCACert.uuid = publicKey;
    if (pack.gCACert.uuid.isEmpty())
        return fail(5);
    writeTextExactly(files.signFile, upperFileMd5(files.cerGys));
    if (!QFileInfo(files.signFile).isFile())
        return fail(9);
    return true;
}

// The scanned certificate's fields go into the manifest.
void ScanCodeRoute::addCertificateMetas(const model::BIDINFO::IXMLBIDINFO& manifest)
{
    static const char* const kMetaKeys[] = {"STATUS",  "ENCRYPTCERT", "ENCRYPTPUBKEY",     "ENCRYPTSERIALNUM",
                                            "SIGNCERT", "SIGNPUBKEY", "SIGNSERIALNUM",     "CERTALGORITHMTYPE",
                                            "OPENID",  "ENTERPRISENAME", "LICENSENUMBER", "ORGCODE",
                                            "TYPE"};
    addMeta(manifest, QStringLiteral("JMFS"), QStringLiteral("1"));
    for (int i = 0; i < values.size(); ++i)
        addMeta(manifest, QString::fromLatin1(kMetaKeys[i]), values.at(i));
    client.reset();
}

} // namespace

void EncFile_BJCAHT_SMJM(TEncPack& pack, const QString& fname, const QString& encfname, const QString& bakdir)
{
    Q_UNUSED(bakdir);
    // Without the record key no bid file can be finished.
    if (!startRoute(pack))
        return;
    ScanCodeRoute(pack).run(fname, encfname);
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
