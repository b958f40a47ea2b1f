// The cloud-certificate route: the supplier scans a QR code with the
// mutual-recognition app; the scanned encryption certificate gets the
// supplier's key share through an envelope tool, and the run's working
// record goes into the bid file as YDZSJMINFO.enc.
#include "export/EncRoutes.h"

#include "common/BidEncDec.h"
#include "common/ClientHelpers.h"
#include "common/log4me.h"
#include "export/EncPackUnit.h"
#include "export/EncRouteSupport.h"
#include "export/PackageRecords.h"
#include "export/ShowEwmnrZzhl.h"
#include "model/BIDINFO.h"
#include "model/SMJMINFOS.h"
#include "platform/ProcessRunner.h"
#include "platform/Prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using log4me::LogInfo;

namespace encpack {

namespace {

using Icon = platform::Prompter::Icon;

const QString kBadAnswer = QStringLiteral("移动证书加密出错，接收数据有误！！");

// The tender's supplier name and the certificate holder's alike: lower
// case, trimmed, without parentheses of either width and without blanks.
QString normalisedName(const QString& name)
{
    QString n = name.toLower().trimmed();
    for (const QChar c : {QChar(u'('), QChar(u'（'), QChar(u'）'), QChar(u')'), QChar(u' ')})
        n.remove(c);
    return n;
}

// The keys of the scanned certificate that go into the wrapped share, in
// the receiving side's order; encData follows them.
const char* const kWrappedShareKeys[] = {"personalName",       "telephoneNumber", "idCardHash", "orgCode",
                                         "orgName",            "encryptionUserType", "publicKeyAlgorithm",
                                         "caOrgCode",          "encryptionCertSn", "encryptionCert",
                                         "signatureCertSn"};

QByteArray jsonString(const QString& value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// The wrapped share: the JSON object in its key order, as UTF-8, in Base64
// without line breaks.
QString wrappedShare(const QJsonObject& scan, const QString& algorithm, const QString& encData)
{
    QByteArray json = "{";
    for (const char* key : kWrappedShareKeys) {
        const QString k = QString::fromLatin1(key);
        const QString value = k == QLatin1String("publicKeyAlgorithm") ? algorithm : jsonText(scan.value(k));
        json += jsonString(k) + ':' + jsonString(value) + ',';
    }
    json += "\"encData\":" + jsonString(encData) + '}';
    return withoutLineBreaks(QString::fromLatin1(json.toBase64()));
}

// One run of the cloud route, its steps in their order. A step that ends
// the route returns false, after its message and ErrCode where it has them.
class CloudRoute {
public:
    CloudRoute(TEncPack& pack, const QString& fname)
        : pack(pack), ctx(pack.routeContext ? *pack.routeContext : none), prompter(pack.prompterRef()),
          fname(fname), files(pack.ProjectTempPath()), work(pack.ProjectTempPath()),
          scanPlain(work.filePath(QString(PackageRecords::kScanRecordFile))),
          scanEnc(work.filePath(QString(PackageRecords::kScanRecordEncrypted))), gys(supplierIsKeyUser(pack.JMLX)),
          older(isOlderLayout(pack.JMLX))
    {
    }

    bool start();
    // A key-user set the route does not serve goes straight to the
    // packaging, which stops with 1 (no signing certificate was scanned).
    bool serves() const { return pack.SFQM == QLatin1String("1") || gys || pack.JMLX.isEmpty(); }
    bool scanAndWrapSupplierShare();
    void finish(const QString& encfname);

private:
    bool tell(const QString& text, const QString& caption, Icon icon = Icon::Error) const
    {
        prompter.message(text, caption, icon);
        return false;
    }
    bool fail(int code, const QString& text, const QString& caption, Icon icon = Icon::Error)
    {
        pack.ErrCode = code;
        return tell(text, caption, icon);
    }
    void splitFileKey();
    bool cutPiece();
    bool showQrCode();
    bool readScan();
    bool holderIsSupplier() const;
    bool wrapSupplierShare();
    bool writeSignFile();
    bool collectPieces(QStringList& list, QStringList& digests);
    bool wrappedEnvelopes(KeyShares& keys);

    static inline const TEncRouteContext none{};
    TEncPack& pack;
    const TEncRouteContext& ctx;
    platform::Prompter& prompter;
    const QString fname;
    const RouteFiles files;
    const QDir work;
    const QString scanPlain, scanEnc;
    const bool gys, older;

    // The run's own record, gone with the run; it holds the file key.
    model::SMJMINFOS::IXMLSMJMINFOS gSmjmInfo;
    Pieces pieces;
    RemoveOnExit pieceCleanup{&pieces.files, {}};
    QString pieceMd5;       // the first piece's: the QR code signs it
    QJsonObject scan;
    QString orgCode;
};

// Without the record key no bid file can be finished: stop before the
// bidder is asked to scan.
bool CloudRoute::start()
{
    if (!startRoute(pack))
        return false;
    RouteFiles::removeEarlier({files.cerGys, files.signFile, files.bidinfo, files.digestEnc, scanPlain, scanEnc});
    LogInfo(QStringLiteral("EncFile JMLX: ") + pack.JMLX + QStringLiteral(" SFQM: ") + pack.SFQM);
    gSmjmInfo = model::SMJMINFOS::NewSMJMINFOS();
    gSmjmInfo->MS3D()->setMS(BidEncDec::NewRandomKeyHex());
    gSmjmInfo->setEWMID(QStringLiteral("ENC") + BidEncDec::NewRandomKeyHex());
    return true;
}

// The file key split, the package cut, the QR code scanned, the holder
// checked and the supplier's share wrapped for the scanned certificate.
bool CloudRoute::scanAndWrapSupplierShare()
{
    splitFileKey();
    // The package the packer wrote must still be there.
    if (!QFileInfo(fname).isFile())
        return fail(120, QStringLiteral("生成的XBID文件丢失，不能导出投标文件！"), QStringLiteral("提示"), Icon::Information);
    if (!cutPiece())
        return false;
    LogInfo(QStringLiteral("EncFile_XZCA：准备调用ZZHL签名！"));
    return showQrCode() && readScan() && holderIsSupplier() && wrapSupplierShare();
}

// The shares go into the record, plain and, for the platform and the
// holder whose share stays plain, as their envelope too.
void CloudRoute::splitFileKey()
{
    const KeyShares keys(gSmjmInfo->MS3D()->MS());
    const auto ms3d = gSmjmInfo->MS3D();
    ms3d->FD1()->setYW(keys.shares.at(0));
    ms3d->FD2()->setYW(keys.shares.at(1));
    ms3d->FD3()->setYW(keys.shares.at(2));
    ms3d->FD1()->setMW(keys.shares.at(0));
    if (gys)
        ms3d->FD2()->setMW(keys.shares.at(1));
    else
        ms3d->FD3()->setMW(keys.shares.at(2));
    gSmjmInfo->setDLJGJMZS(QString());
    gSmjmInfo->setFWQJMZS(QString());
    gSmjmInfo->setSMLB(QStringLiteral("encode"));
    LogInfo(QStringLiteral("取文件的MD5！"));
}

// One piece whatever the size, cut from a copy named by 32
// hexadecimal digits beside the package (the package itself when no copy
// can be made); the copy goes at the end, the package is never deleted here.
bool CloudRoute::cutPiece()
{
    const QFileInfo package(fname);
    const QString suffix = package.suffix().isEmpty() ? QString() : QStringLiteral(".") + package.suffix();
    QString copyName;
    do
        copyName = package.dir().filePath(BidEncDec::NewRandomKeyHex() + suffix);
    while (QFileInfo::exists(copyName));
    QString cutFile = fname;
    QStringList copies;
    if (QFile::copy(fname, copyName)) {
        copies << copyName;
        cutFile = copyName;
    }
    RemoveOnExit copyCleanup{nullptr, copies};
    if (!cutIntoPieces(cutFile, pack.ProjectTempPath(), 0, gSmjmInfo->MS3D()->MS(), pieces)) {
        if (!copies.isEmpty())
            QFile::remove(copies.first());
        return fail(121, QStringLiteral("分割加密投标文件出错，不能导出！"), QStringLiteral("提示"), Icon::Information);
    }
    const auto binwj = gSmjmInfo->BINWJS()->Add();
    binwj->setWJM(fname);
    for (int i = 0; i < pieces.files.size(); ++i) {
        const auto fgwj = binwj->FGWJS()->Add();
        fgwj->setWJM(pieces.files.at(i));
        fgwj->setMD5(pieces.md5s.value(i));
        fgwj->setQMJG(pieces.md5s.value(i));
    }
    pieceMd5 = pieces.md5s.value(0);
    LogInfo(QStringLiteral("ZZHL加密：完成分割！"));
    return true;
}

// The QR code for the first piece's digest.
bool CloudRoute::showQrCode()
{
    TShowEwmnrZzhl* dialog = ctx.qrDialog;
    const QString request =
        QStringLiteral("{\"qrType\":\"1\",\"data\":") + QString::fromUtf8(jsonString(pieceMd5)) + QStringLiteral("}");
    const QString answer =
        dialog ? dialog->ca_zzhl_sm_GetData(QStringLiteral("get-qrcode"), ctx.getJmQrcode, request) : QString();
    const std::optional<QJsonObject> qr = parseServiceAnswer(answer);
    if (!dialog || !qr || jsonText(qr->value(QLatin1String("state"))) != QLatin1String("1")) {
        LogInfo(QStringLiteral("接收数据有误:") + answer);
        return tell(kBadAnswer, QStringLiteral("错误"));
    }
    const QJsonObject qrData = qr->value(QLatin1String("data")).toObject();
    dialog->clearScanCertInfo();
    dialog->clearQrContent();
    dialog->setTopText(QStringLiteral("请扫描二维码！"));
    dialog->FEwmBase64 = qrImageBase64(jsonText(qrData.value(QLatin1String("qrImg"))));
    dialog->FToken.clear();
    dialog->FQRCodeId = jsonText(qrData.value(QLatin1String("qrId")));
    dialog->FQMSJ = pieceMd5;
    dialog->ShowModal();
    dialog->FQMSJ.clear();
    gSmjmInfo->setEWMID(dialog->FQRCodeId);
    return true;
}

// The scanned certificate belongs to this showing only; what the scan
// lacks stays unset in the record.
bool CloudRoute::readScan()
{
    TShowEwmnrZzhl* dialog = ctx.qrDialog;
    const QString scanText = dialog->gScanCertInfo();
    dialog->clearScanCertInfo();
    if (scanText.isEmpty()) {
        LogInfo(QStringLiteral("扫码接收数据为空."));
        return false;
    }
    const std::optional<QJsonObject> scanned = parseServiceAnswer(scanText);
    // The scan names the holder (name, phone, identity digest): the log
    // keeps which fields came, never their values.
    LogInfo(QStringLiteral("接收数据:")
            + (scanned ? scanned->keys().join(QLatin1Char(','))
                       : QStringLiteral("%1 bytes").arg(scanText.toUtf8().size())));
    if (!scanned)
        return tell(kBadAnswer, QStringLiteral("错误"));
    scan = *scanned;
    orgCode = jsonText(scan.value(QLatin1String("orgCode"))).trimmed();
    using Record = model::SMJMINFOS::TXMLSMJMINFOS;
    const std::pair<const char*, void (Record::*)(const QString&)> identity[] = {
        {"orgCode", &Record::setGYSKEYID},         {"orgName", &Record::setGYSMC},
        {"signatureCert", &Record::setGYSQMZS},    {"signatureCertSn", &Record::setQMZSXLH},
        {"encryptionCert", &Record::setGYSJMZS},   {"encryptionCertSn", &Record::setJMZSXLH}};
    for (const auto& [key, set] : identity)
        if (scan.contains(QLatin1String(key)))
            ((*gSmjmInfo).*set)(jsonText(scan.value(QLatin1String(key))));
    return true;
}

// The scanned certificate's holder must be the tender's supplier (names compared normalised).
bool CloudRoute::holderIsSupplier() const
{
    if (pack.GYSMC_EGP.trimmed().isEmpty())
        return true;
    const QString holder = gSmjmInfo->GYSMC();
    const QString tender = normalisedName(pack.GYSMC_EGP);
    if (normalisedName(holder) == tender)
        return true;
    LogInfo(holder + QStringLiteral(":") + tender);
    return tell(QStringLiteral("您所使用的数字证书通用名为") + holder + QStringLiteral(" 和供应商名称：") + pack.GYSMC_EGP
                    + QStringLiteral(" 不一致！"),
                QStringLiteral("错误"));
}

// The supplier's share wrapped by the envelope tool for the
// scanned encryption certificate, in three separate arguments (never one
// command line: a quote in the certificate cannot add or split arguments).
bool CloudRoute::wrapSupplierShare()
{
    const QString encryptionCert = gSmjmInfo->GYSJMZS();
    if (encryptionCert.isEmpty()) {
        LogInfo(QStringLiteral("End JMLX in [1,3,5,7] "));
        return true;
    }
    LogInfo(QStringLiteral("准备调用加密工具加密数据！"));
    const QString output = ClientHelpers::NewTempFileName(ctx.tempDir, QStringLiteral(".txt"));
    // The tool's output holds the envelope only; it goes in every case.
    RemoveOnExit outputCleanup{nullptr, {output}};
    const bool named = scan.contains(QLatin1String("publicKeyAlgorithm"));
    const QString algorithm = named ? jsonText(scan.value(QLatin1String("publicKeyAlgorithm"))) : QStringLiteral("00");
    QString tool;
    if (algorithm == QLatin1String("00"))
        tool = ctx.encryptGmExe;
    else if (algorithm == QLatin1String("01"))
        tool = ctx.encryptRsaExe;
    else
        return tell(QStringLiteral("证书类型出错，不能加密！！！"), QStringLiteral("错误"));
    if (tool.isEmpty() || !QFileInfo(tool).isFile()) {
        prompter.ask(QStringLiteral("加密工具不存在，不能加密投标文件：") + tool, QStringLiteral("错误提示"));
        return false;
    }
    const auto ms3d = gSmjmInfo->MS3D();
    const QString share = gys ? ms3d->FD3()->YW() : ms3d->FD2()->YW();
    platform::RunOptions options;
    options.pump = ctx.pump;
    platform::runAndWait(tool, {share, encryptionCert, output}, options);
    if (!QFileInfo(output).isFile()) {
        prompter.ask(QStringLiteral("使用加密工具加密数据失败：") + tool, QStringLiteral("错误提示"));
        return false;
    }
    QFile outputFile(output);
    const QString encData = outputFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(outputFile.readAll()) : QString();
    outputFile.close();
    if (encData.isEmpty())
        return tell(QStringLiteral("加密结果为空，加密失败！！！(sjs_encData)"), QStringLiteral("错误"));
    const QString wrapped = wrappedShare(scan, algorithm, encData);
    if (gys)
        ms3d->FD3()->setMW(wrapped);
    else
        ms3d->FD2()->setMW(wrapped);
    // The wrapped share itself is not logged: it carries the holder's data.
    LogInfo(QStringLiteral("中招互连数据加密:") + QString::number(wrapped.size()));
    LogInfo(QStringLiteral("End JMLX in [1,3,5,7] "));
    return true;
}

// The scanned signing certificate and "sign", its digest.
bool CloudRoute::writeSignFile()
{
    const QString signingCert = gSmjmInfo->GYSQMZS();
    if (signingCert.isEmpty()) {
        pack.ErrCode = 1;
        return false;
    }
    if (!TEncPack::TextSaveTofile(signingCert, files.cerGys)) {
        pack.ErrCode = 9;
        return false;
    }
    const QString certMd5 = upperFileMd5(files.cerGys);
    if (certMd5.isEmpty() || !writeTextExactly(files.signFile, certMd5) || !QFileInfo(files.signFile).isFile()) {
        pack.ErrCode = 9;
        return false;
    }
    return true;
}

// The pieces of this package, in the work folder, with their digests.
bool CloudRoute::collectPieces(QStringList& list, QStringList& digests)
{
    const auto binwjs = gSmjmInfo->BINWJS();
    for (int b = 0; b < binwjs->Count(); ++b) {
        const auto binwj = binwjs->Item(b);
        if (binwj->WJM() != fname)
            continue;
        const auto fgwjs = binwj->FGWJS();
        for (int f = 0; f < fgwjs->Count(); ++f) {
            const QString source = fgwjs->Item(f)->WJM();
            const QString inWork = work.filePath(QFileInfo(source).fileName());
            if (!QFileInfo::exists(inWork) && !QFile::copy(source, inWork))
                return fail(31, QStringLiteral("复制加密文件出错，不能生成投标文件！"), QStringLiteral("错误"));
            if (!pieces.files.contains(inWork))
                pieces.files << inWork;
            list << inWork;
            digests << fgwjs->Item(f)->QMJG();
        }
    }
    if (list.isEmpty())
        return fail(125, QStringLiteral("取加密文件数量出错，不能生成投标文件！"), QStringLiteral("错误"));
    return true;
}

// Only the supplier's share is wrapped.
bool CloudRoute::wrappedEnvelopes(KeyShares& keys)
{
    const auto ms3d = gSmjmInfo->MS3D();
    const int share = gys ? 2 : older ? 1 : -1;
    if (share < 0)
        return true;
    keys.envelopes[share] = withoutLineBreaks(gys ? ms3d->FD3()->MW() : ms3d->FD2()->MW());
    if (!keys.envelopes[share].isEmpty())
        return true;
    pack.ErrCode = 13;
    return false;
}

// The bid file from what was scanned: from here on "sign", "bidinfo" and
// the plain record go in every case.
void CloudRoute::finish(const QString& encfname)
{
    LogInfo(QStringLiteral("ZZHL: 3 "));
    RemoveOnExit cleanup{nullptr, {files.signFile, files.bidinfo, scanPlain, scanEnc}};
    const QString fileKey = gSmjmInfo->MS3D()->MS();
    QStringList list;
    QStringList digests;
    if (!writeSignFile() || !collectPieces(list, digests))
        return;
    // Each piece's entry, signed by its digest where the route serves the key-user set.
    const auto ms3d = gSmjmInfo->MS3D();
    KeyShares keys(QStringList{ms3d->FD1()->YW(), ms3d->FD2()->YW(), ms3d->FD3()->YW()});
    const model::BIDINFO::IXMLBIDINFO manifest = model::BIDINFO::NewBIDINFO();
    for (int i = 0; i < list.size(); ++i) {
        QString sign;
        if (serves()) {
            sign = digests.at(i);
            if (sign.isEmpty()) {
                pack.ErrCode = 11;
                return;
            }
        }
        addPieceEntry(manifest, list.at(i), sign);
    }
    if (!wrappedEnvelopes(keys))
        return;
    // The manifest with the key shares, as the platform reads it.
    completeManifest(manifest, pack, keys, fileKey, QStringLiteral("3_") + orgCode,
                     {{QStringLiteral("JMFS"), QStringLiteral("3")}});
    QString error;
    if (!PackageRecords::writeManifest(manifest, pack.ProjectTempPath(), PackageRecords::RecordForm::Standard,
                                       &error)) {
        LogInfo(QStringLiteral("EncFile_ZZHL: bidinfo not written: ") + error);
        return;
    }
    // The scan-code record; without it the bid file simply lacks the record.
    PackageRecords::writeScanCodeRecord(gSmjmInfo, pack.ProjectTempPath());
    // The digest record, the key id in velfbxx.xml, the archive.
    QStringList scanRecord;
    if (QFileInfo(scanEnc).size() > 10)
        scanRecord << scanEnc;
    finishScannedBidFile(pack, pieces.packageMd5, orgCode, scanRecord, list, encfname);
    // The work files go with the clean-ups.
}

} // namespace

void EncFile_ZZHL(TEncPack& pack, const QString& fname, const QString& encfname, const QString& bakdir)
{
    Q_UNUSED(bakdir);
    CloudRoute route(pack, fname);
    if (!route.start())
        return;
    if (route.serves() && !route.scanAndWrapSupplierShare())
        return;
    route.finish(encfname);
}

} // namespace encpack
