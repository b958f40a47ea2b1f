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

} // namespace

void EncFile_ZZHL(TEncPack& pack, const QString& fname, const QString& encfname, const QString& bakdir)
{
    Q_UNUSED(bakdir);
    static const TEncRouteContext none;
    const TEncRouteContext& ctx = pack.routeContext ? *pack.routeContext : none;
    platform::Prompter& prompter = pack.prompterRef();
    const auto tell = [&](const QString& text, const QString& caption, Icon icon = Icon::Error) {
        prompter.message(text, caption, icon);
    };

    // 1
    pack.ErrCode = 10;
    const QString& JMLX = pack.JMLX;
    const QString& SFQM = pack.SFQM;
    // Without the record key no bid file can be finished: stop before the
    // bidder is asked to scan.
    if (!PackageRecords::isUsableRecordKey()) {
        pack.ErrCode = 14;
        return;
    }
    const QDir work(pack.ProjectTempPath());
    const QString cerGys = work.filePath(QStringLiteral("keypublic.cer"));
    const QString signFile = work.filePath(QStringLiteral("sign"));
    const QString bidinfo = work.filePath(QString(PackageRecords::kManifestFile));
    const QString digestEnc = work.filePath(QString(PackageRecords::kDigestEncrypted));
    const QString scanPlain = work.filePath(QString(PackageRecords::kScanRecordFile));
    const QString scanEnc = work.filePath(QString(PackageRecords::kScanRecordEncrypted));
    // What an earlier run left must not go into this archive.
    for (const QString& f : {cerGys, signFile, bidinfo, digestEnc, scanPlain, scanEnc})
        QFile::remove(f);
    LogInfo(QStringLiteral("EncFile JMLX: ") + JMLX + QStringLiteral(" SFQM: ") + SFQM);
    const bool gys = supplierIsKeyUser(JMLX);
    const bool older = isOlderLayout(JMLX);

    // 2: the run's own record, gone with the run; it holds the file key.
    const model::SMJMINFOS::IXMLSMJMINFOS gSmjmInfo = model::SMJMINFOS::NewSMJMINFOS();
    gSmjmInfo->MS3D()->setMS(BidEncDec::NewRandomKeyHex());
    gSmjmInfo->setEWMID(QStringLiteral("ENC") + BidEncDec::NewRandomKeyHex());

    QStringList pieces;
    QString tempCopy;
    RemoveOnExit pieceCleanup{&pieces, {}};
    QString packageMd5;
    QJsonObject scan;
    QString orgCode;

    // 3: a key-user set the route does not serve goes straight to the
    // packaging, which stops with 1 (no signing certificate was scanned).
    const bool serves = SFQM == QLatin1String("1") || gys || JMLX.isEmpty();
    if (serves) {
        // 4
        const QStringList shares = BidEncDec::SplitKey(BidEncDec::HexToKeyBytes(gSmjmInfo->MS3D()->MS()), 2);
        const auto ms3d = gSmjmInfo->MS3D();
        ms3d->FD1()->setYW(shares.at(0));
        ms3d->FD2()->setYW(shares.at(1));
        ms3d->FD3()->setYW(shares.at(2));
        ms3d->FD1()->setMW(shares.at(0));
        if (gys)
            ms3d->FD2()->setMW(shares.at(1));
        else
            ms3d->FD3()->setMW(shares.at(2));
        gSmjmInfo->setDLJGJMZS(QString());
        gSmjmInfo->setFWQJMZS(QString());
        gSmjmInfo->setSMLB(QStringLiteral("encode"));
        LogInfo(QStringLiteral("取文件的MD5！"));

        // 5
        if (!QFileInfo(fname).isFile()) {
            pack.ErrCode = 120;
            tell(QStringLiteral("生成的XBID文件丢失，不能导出投标文件！"), QStringLiteral("提示"), Icon::Information);
            return;
        }

        // 6: a copy named by 32 hexadecimal digits beside the package; the
        // package itself when no copy can be made.
        const QFileInfo package(fname);
        const QString suffix = package.suffix().isEmpty() ? QString() : QStringLiteral(".") + package.suffix();
        QString copyName;
        do
            copyName = package.dir().filePath(BidEncDec::NewRandomKeyHex() + suffix);
        while (QFileInfo::exists(copyName));
        QString cutFile = fname;
        if (QFile::copy(fname, copyName)) {
            tempCopy = copyName;
            cutFile = copyName;
        }
        RemoveOnExit copyCleanup{nullptr, tempCopy.isEmpty() ? QStringList() : QStringList{tempCopy}};

        // 7: one piece whatever the size.
        QStringList pieceMd5s;
        if (BidEncDec::SplitAndEncryptFile(cutFile, pack.ProjectTempPath(), 0, pieces, gSmjmInfo->MS3D()->MS(),
                                           &packageMd5, &pieceMd5s)
            <= 0) {
            if (!tempCopy.isEmpty())
                QFile::remove(tempCopy);
            pack.ErrCode = 121;
            tell(QStringLiteral("分割加密投标文件出错，不能导出！"), QStringLiteral("提示"), Icon::Information);
            return;
        }

        // 8
        const auto binwj = gSmjmInfo->BINWJS()->Add();
        binwj->setWJM(fname);
        for (int i = 0; i < pieces.size(); ++i) {
            const auto fgwj = binwj->FGWJS()->Add();
            fgwj->setWJM(pieces.at(i));
            fgwj->setMD5(pieceMd5s.value(i));
            fgwj->setQMJG(pieceMd5s.value(i));
        }
        LogInfo(QStringLiteral("ZZHL加密：完成分割！"));
        // The copy goes now; the package itself is never deleted here.
        if (!tempCopy.isEmpty())
            QFile::remove(tempCopy);
        LogInfo(QStringLiteral("EncFile_XZCA：准备调用ZZHL签名！"));

        // 9: the QR code for the first piece's digest.
        TShowEwmnrZzhl* dialog = ctx.qrDialog;
        const QString digest = pieceMd5s.value(0);
        const QString request =
            QStringLiteral("{\"qrType\":\"1\",\"data\":") + QString::fromUtf8(jsonString(digest)) + QStringLiteral("}");
        const QString answer = dialog ? dialog->ca_zzhl_sm_GetData(QStringLiteral("get-qrcode"), ctx.getJmQrcode, request)
                                      : QString();
        const std::optional<QJsonObject> qr = parseServiceAnswer(answer);
        if (!dialog || !qr || jsonText(qr->value(QLatin1String("state"))) != QLatin1String("1")) {
            LogInfo(QStringLiteral("接收数据有误:") + answer);
            tell(kBadAnswer, QStringLiteral("错误"));
            return;
        }
        const QJsonObject qrData = qr->value(QLatin1String("data")).toObject();
        dialog->clearScanCertInfo();
        dialog->clearQrContent();
        dialog->setTopText(QStringLiteral("请扫描二维码！"));
        dialog->FEwmBase64 = qrImageBase64(jsonText(qrData.value(QLatin1String("qrImg"))));
        dialog->FToken.clear();
        dialog->FQRCodeId = jsonText(qrData.value(QLatin1String("qrId")));
        dialog->FQMSJ = digest;
        dialog->ShowModal();
        dialog->FQMSJ.clear();
        gSmjmInfo->setEWMID(dialog->FQRCodeId);

        // 10: the scanned certificate belongs to this showing only.
        const QString scanText = dialog->gScanCertInfo();
        dialog->clearScanCertInfo();
        if (scanText.isEmpty()) {
            LogInfo(QStringLiteral("扫码接收数据为空."));
            return;
        }
        const std::optional<QJsonObject> scanned = parseServiceAnswer(scanText);
        // The scan names the holder (name, phone, identity digest): the log
        // keeps which fields came, never their values.
        LogInfo(QStringLiteral("接收数据:")
                + (scanned ? scanned->keys().join(QLatin1Char(','))
                           : QStringLiteral("%1 bytes").arg(scanText.toUtf8().size())));
        if (!scanned) {
            tell(kBadAnswer, QStringLiteral("错误"));
            return;
        }
        scan = *scanned;
        const auto has = [&](const char* key) { return scan.contains(QLatin1String(key)); };
        const auto text = [&](const char* key) { return jsonText(scan.value(QLatin1String(key))); };
        orgCode = text("orgCode").trimmed();
        // What the scan lacks stays unset in the record.
        using Record = model::SMJMINFOS::TXMLSMJMINFOS;
        const std::pair<const char*, void (Record::*)(const QString&)> identity[] = {
            {"orgCode", &Record::setGYSKEYID},         {"orgName", &Record::setGYSMC},
            {"signatureCert", &Record::setGYSQMZS},    {"signatureCertSn", &Record::setQMZSXLH},
            {"encryptionCert", &Record::setGYSJMZS},   {"encryptionCertSn", &Record::setJMZSXLH}};
        for (const auto& [key, set] : identity)
            if (has(key))
                ((*gSmjmInfo).*set)(text(key));

        // 11
        if (!pack.GYSMC_EGP.trimmed().isEmpty()) {
            const QString holder = gSmjmInfo->GYSMC();
            const QString tender = normalisedName(pack.GYSMC_EGP);
            if (normalisedName(holder) != tender) {
                LogInfo(holder + QStringLiteral(":") + tender);
                tell(QStringLiteral("您所使用的数字证书通用名为") + holder + QStringLiteral(" 和供应商名称：") + pack.GYSMC_EGP
                         + QStringLiteral(" 不一致！"),
                     QStringLiteral("错误"));
                return;
            }
        }

        // 12, 13
        const QString encryptionCert = gSmjmInfo->GYSJMZS();
        if (encryptionCert.isEmpty()) {
            LogInfo(QStringLiteral("End JMLX in [1,3,5,7] "));
        } else {
            LogInfo(QStringLiteral("准备调用加密工具加密数据！"));
            const QString output = ClientHelpers::NewTempFileName(ctx.tempDir, QStringLiteral(".txt"));
            // The tool's output holds the envelope only; it goes in every case.
            RemoveOnExit outputCleanup{nullptr, {output}};
            const QString algorithm = has("publicKeyAlgorithm") ? text("publicKeyAlgorithm") : QStringLiteral("00");
            QString tool;
            if (algorithm == QLatin1String("00")) {
                tool = ctx.encryptGmExe;
            } else if (algorithm == QLatin1String("01")) {
                tool = ctx.encryptRsaExe;
            } else {
                tell(QStringLiteral("证书类型出错，不能加密！！！"), QStringLiteral("错误"));
                return;
            }
            if (tool.isEmpty() || !QFileInfo(tool).isFile()) {
                prompter.ask(QStringLiteral("加密工具不存在，不能加密投标文件：") + tool, QStringLiteral("错误提示"));
                return;
            }
            const QString share = gys ? ms3d->FD3()->YW() : ms3d->FD2()->YW();
            // Three separate arguments, never one command line: a quote in
            // the certificate cannot add or split arguments.
            platform::RunOptions options;
            options.pump = ctx.pump;
            platform::runAndWait(tool, {share, encryptionCert, output}, options);
            if (!QFileInfo(output).isFile()) {
                prompter.ask(QStringLiteral("使用加密工具加密数据失败：") + tool, QStringLiteral("错误提示"));
                return;
            }
            QFile outputFile(output);
            const QString encData =
                outputFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(outputFile.readAll()) : QString();
            outputFile.close();
            if (encData.isEmpty()) {
                tell(QStringLiteral("加密结果为空，加密失败！！！(sjs_encData)"), QStringLiteral("错误"));
                return;
            }
            const QString wrapped = wrappedShare(scan, algorithm, encData);
            if (gys)
                ms3d->FD3()->setMW(wrapped);
            else
                ms3d->FD2()->setMW(wrapped);
            // The wrapped share itself is not logged: it carries the holder's data.
            LogInfo(QStringLiteral("中招互连数据加密:") + QString::number(wrapped.size()));
            LogInfo(QStringLiteral("End JMLX in [1,3,5,7] "));
        }
    }

    // 14: from here on "sign", "bidinfo" and the plain record go in every case.
    LogInfo(QStringLiteral("ZZHL: 3 "));
    RemoveOnExit cleanup{nullptr, {signFile, bidinfo, scanPlain, scanEnc}};
    const QString fileKey = gSmjmInfo->MS3D()->MS();
    const QString signingCert = gSmjmInfo->GYSQMZS();
    if (signingCert.isEmpty()) {
        pack.ErrCode = 1;
        return;
    }
    if (!TEncPack::TextSaveTofile(signingCert, cerGys)) {
        pack.ErrCode = 9;
        return;
    }
    const QString certMd5 = upperFileMd5(cerGys);
    if (certMd5.isEmpty() || !writeTextExactly(signFile, certMd5) || !QFileInfo(signFile).isFile()) {
        pack.ErrCode = 9;
        return;
    }

    // 15: the pieces of this package, in the work folder, with their digests.
    QStringList list;
    QStringList digests;
    const auto binwjs = gSmjmInfo->BINWJS();
    for (int b = 0; b < binwjs->Count(); ++b) {
        const auto binwj = binwjs->Item(b);
        if (binwj->WJM() != fname)
            continue;
        const auto fgwjs = binwj->FGWJS();
        for (int f = 0; f < fgwjs->Count(); ++f) {
            const QString source = fgwjs->Item(f)->WJM();
            const QString inWork = work.filePath(QFileInfo(source).fileName());
            if (!QFileInfo::exists(inWork) && !QFile::copy(source, inWork)) {
                pack.ErrCode = 31;
                tell(QStringLiteral("复制加密文件出错，不能生成投标文件！"), QStringLiteral("错误"));
                return;
            }
            if (!pieces.contains(inWork))
                pieces << inWork;
            list << inWork;
            digests << fgwjs->Item(f)->QMJG();
        }
    }
    if (list.isEmpty()) {
        pack.ErrCode = 125;
        tell(QStringLiteral("取加密文件数量出错，不能生成投标文件！"), QStringLiteral("错误"));
        return;
    }

    // 16, 17
    const auto ms3d = gSmjmInfo->MS3D();
    const QStringList shares{ms3d->FD1()->YW(), ms3d->FD2()->YW(), ms3d->FD3()->YW()};
    QStringList envelopes = shares;
    const bool signs = SFQM == QLatin1String("1") || gys || JMLX.isEmpty();
    const model::BIDINFO::IXMLBIDINFO manifest = model::BIDINFO::NewBIDINFO();
    for (int i = 0; i < list.size(); ++i) {
        QString sign;
        if (signs) {
            sign = digests.at(i);
            if (sign.isEmpty()) {
                pack.ErrCode = 11;
                return;
            }
        }
        addPieceEntry(manifest, list.at(i), sign);
    }

    // 18: only the supplier's share is wrapped.
    if (gys) {
        envelopes[2] = withoutLineBreaks(ms3d->FD3()->MW());
        if (envelopes[2].isEmpty()) {
            pack.ErrCode = 13;
            return;
        }
    } else if (older) {
        envelopes[1] = withoutLineBreaks(ms3d->FD2()->MW());
        if (envelopes[1].isEmpty()) {
            pack.ErrCode = 13;
            return;
        }
    }

    // 19
    addShareEntries(manifest, shares, envelopes, JMLX);
    const auto jmfs = manifest->METAS()->Add();
    jmfs->setKEY(QStringLiteral("JMFS"));
    jmfs->setVALUE(QStringLiteral("3"));
    const auto govern = manifest->METAS()->Add();
    govern->setKEY(QStringLiteral("Govern"));
    govern->setVALUE(pack.AppGovern);
    manifest->KEYS()->setCODE(fileKey);
    manifest->setGYSID(pack.GYSBH);
    manifest->setGYSCAID(QStringLiteral("3_") + orgCode);
    manifest->setXMBH(pack.XMBH);
    manifest->setJMLX(JMLX);
    QString error;
    if (!PackageRecords::writeManifest(manifest, pack.ProjectTempPath(), PackageRecords::RecordForm::Standard,
                                       &error)) {
        LogInfo(QStringLiteral("EncFile_ZZHL: bidinfo not written: ") + error);
        return;
    }

    // 20: without it the bid file simply lacks the record.
    PackageRecords::writeScanCodeRecord(gSmjmInfo, pack.ProjectTempPath());

    // 21 to 23: the digest record, the key id in velfbxx.xml, the archive.
    QStringList scanRecord;
    if (QFileInfo(scanEnc).size() > 10)
        scanRecord << scanEnc;
    finishScannedBidFile(pack, packageMd5, orgCode, scanRecord, list, encfname);
    // 24: by the clean-ups.
}

} // namespace encpack
