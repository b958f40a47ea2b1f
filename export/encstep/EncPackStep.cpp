#include "export/encstep/EncPackStep.h"

#include "common/BidEncDec.h"
#include "common/log4me.h"
#include "export/EgpPack.h"
#include "export/EncPackUnit.h"
#include "export/EncProvider.h"
#include "export/EncRouteSupport.h"
#include "export/PackageRecords.h"
#include "export/Velfbxx.h"
#include "export/CertFields.h"
#include "export/ca/CertHolderNo.h"
#include "export/ca/TokenOps.h"
#include "model/BIDINFO.h"
#include "platform/Prompter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>

using log4me::LogInfo;

namespace encstep {

namespace {

using Icon = platform::Prompter::Icon;

const QString kError = QStringLiteral("错误");
const QString kNoPublicKey = QStringLiteral("您的招标文件不包含招标代理机构的公钥信息");
const QString kNoCertNumber = QStringLiteral("您所使用的数字证书未取得可用的证书编号,不可用于本系统！");
const QString kKeyTestFailed = QStringLiteral("检测数字证书失败，请确认是否已插入Key，并正确安装HNCA的驱动！");
const QString kEncryptFailed = QStringLiteral("加密失败");
const QString kBadPassword = QStringLiteral("密码设置错误，不能导出文件。");

bool oneOf(const QString& value, std::initializer_list<const char*> values)
{
    for (const char* v : values)
        if (value == QLatin1String(v))
            return true;
    return false;
}

// The wait window is ordinary while the step runs and stays on top again
// on every way out.
class WaitWindowScope {
public:
    explicit WaitWindowScope(const TEncStepWindows& windows) : m_windows(windows)
    {
        if (m_windows.waitOrdinary)
            m_windows.waitOrdinary();
    }
    ~WaitWindowScope()
    {
        if (m_windows.waitStayOnTop)
            m_windows.waitStayOnTop();
    }
    WaitWindowScope(const WaitWindowScope&) = delete;
    WaitWindowScope& operator=(const WaitWindowScope&) = delete;

private:
    const TEncStepWindows& m_windows;
};

struct WipeOnExit {
    QString& secret;
    ~WipeOnExit() { platform::wipeSecret(secret); }
};

platform::Prompter& prompterOf(const TEncStepContext& context)
{
    return context.prompter ? *context.prompter : platform::Prompter::instance();
}

void hideWait(const TEncStepContext& context)
{
    if (context.windows.waitHide)
        context.windows.waitHide();
}

bool writeLotFile(const TEncStepContext& context, const QString& gyskeyid, const QString& Abid,
                  const QString& ADuanID, const QString& Adbdclx)
{
    QString error;
    const QString file = QDir(context.workDir).filePath(QString::fromLatin1(exportpack::kVelfbxxFile));
    if (exportpack::writeVelfbxx(file, exportpack::velfbxxOf(context.project, gyskeyid, Abid, ADuanID, Adbdclx),
                                 &error))
        return true;
    LogInfo(QStringLiteral("velfbxx.xml not written: ") + error);
    return false;
}

// The supplier's key: the province adapter reads the key id, the general
// one the signing certificate and its holder number; the key must be the
// tender supplier's, whichever road asks (the menu's runs no key test of its
// own). False after the message when no certificate number came or the key
// is another holder's; the key's values are forgotten then.
bool testKey(TEncStepContext& context, exportpack::ExportState& state, QString& certcode)
{
    platform::Prompter& prompter = prompterOf(context);
    const QString supplier = context.project->GYSMC();
    hideWait(context);
    try {
        if (encpack::providerKindOf(context.SupplierKeyKind) == encpack::ProviderKind::Province) {
            const std::unique_ptr<encpack::IEncProvider> p =
                encpack::makeProvider(encpack::ProviderKind::Province, prompter);
            if (p) {
                p->setInfo(state.gKeyId, QString(), state.gKeyPassword);
                p->prepareKey();
                certcode = p->keyId();
            }
            if (certcode.isEmpty()) {
                // A cancelled key login names its cause.
                const QString text = p ? encpack::passwordFailureMessage(p->pinAnswer()) : QString();
                prompter.message(text.isEmpty() ? kNoCertNumber : text, kError, Icon::Error);
                return false;
            }
            if (!encpack::holderIsSupplier(p->signSubject(), supplier, true)) {
                prompter.message(encpack::supplierMismatchMessage(supplier), kError, Icon::Error);
                return false;
            }
            if (state.gCertSubject.isEmpty())
                state.gCertSubject = p->signSubject();
            // The key chosen and the password typed at its login serve the
            // component too, so neither is asked again.
            if (state.gKeyId.isEmpty())
                state.gKeyId = certcode;
            if (state.gKeyPassword.isEmpty())
                state.gKeyPassword = p->keyPassword();
        } else {
            const std::unique_ptr<encpack::IEncProvider> p =
                encpack::makeProvider(encpack::ProviderKind::General, prompter);
            if (p) {
                // The software token needs the password to read its certificate.
                p->setInfo(QString(), state.gCertSubject, state.gKeyPassword);
                certcode = p->signingCertificate();
                state.gCertHolderNo = exportca::ReadCertHolderNo(
                    [&p](const QString& oid, int rawHex) { return p->signExtensionString(oid, rawHex); });
            }
            if (certcode.isEmpty()) {
                prompter.message(kNoCertNumber, kError, Icon::Error);
                return false;
            }
            if (!encpack::holderIsSupplier(p->signSubject(), supplier, false)) {
                prompter.message(encpack::supplierMismatchMessage(supplier), kError, Icon::Error);
                return false;
            }
            if (state.gCertSubject.isEmpty())
                state.gCertSubject = p->signSubject();
        }
        return true;
    } catch (...) {
        certcode.clear();
        prompter.message(kKeyTestFailed, kError, Icon::Error);
        return false;
    }
}

bool testSupplierKey(TEncStepContext& context, exportpack::ExportState& state, QString& certcode)
{
    if (testKey(context, state, certcode))
        return true;
    state.forgetKey();
    return false;
}

// A key the bid's last key test chose that is no longer there takes its
// password and its name with it: the next key is chosen and asked anew.
void forgetAKeyThatWent(const TEncStepContext& context, exportpack::ExportState& state)
{
    const auto kind = encpack::providerKindOf(context.SupplierKeyKind);
    // Only a key the test named can be missed.
    const bool named = kind == encpack::ProviderKind::Province ? !state.gKeyId.trimmed().isEmpty()
                                                               : !state.gCertSubject.isEmpty();
    if (named && !exportca::keyStillThere(kind, state.gKeyId, state.gCertSubject, state.gKeyPassword))
        state.forgetKey();
}

} // namespace

QString errorCodeMessage(int code)
{
    switch (code) {
    case 0:
        return {};
    case 1:
    case 2:
        return kNoPublicKey;
    case 3:
        return QStringLiteral("没有读到您的电子钥匙公钥信息");
    case 4:
        return QStringLiteral("文件打包失败");
    case 5:
        return QStringLiteral("读Key错误，请插入Key重试");
    case 6:
        return QStringLiteral("签名失败");
    case 7:
        return kEncryptFailed;
    default:
        return kEncryptFailed + QStringLiteral(":") + QString::number(code);
    }
}

QString code15Tip()
{
    return QStringLiteral("提示：\r\n"
                          "      1、请勿使用法人U-KEY导出投标文件；\r\n"
                          "      2、请使用交易平台发放的单位数字证书（U-KEY）导出投标文件；\r\n");
}

QString InputPasswordThroughPrompter(platform::Prompter& prompter)
{
    const QString caption = QStringLiteral("密码设置");
    for (;;) {
        QString first;
        QString second;
        if (!prompter.askSecret(QStringLiteral("请牢记该密码，在解密时需要输入该密码。\n请输入响应文件加密密码\n密码："),
                                caption, &first))
            return {};
        if (first.isEmpty()) {
            prompter.message(QStringLiteral("密码不能设置为空字符串！"), caption, Icon::Warning);
            continue;
        }
        if (!prompter.askSecret(QStringLiteral("确认密码："), caption, &second)) {
            platform::wipeSecret(first);
            return {};
        }
        const bool same = first == second;
        platform::wipeSecret(second);
        if (same)
            return first;
        platform::wipeSecret(first);
        prompter.message(QStringLiteral("两次输入密码不一致！请重新输入！"), caption, Icon::Warning);
    }
}

bool EncPack(TEncStepContext& context, const QString& fname, const QString& encfname, const QString& bakdir)
{
    const QString none = QStringLiteral("-1");
    return EncPack(context, fname, encfname, bakdir, none, none, none);
}

bool EncPack(TEncStepContext& context, const QString& fname, const QString& encfname, const QString& bakdir,
             const QString& Abid, const QString& ADuanID, const QString& Adbdclx)
{
    platform::Prompter& prompter = prompterOf(context);
    exportpack::ExportState ownState;
    exportpack::ExportState& state = context.exportState ? *context.exportState : ownState;
    QString ownCertcode;
    QString& certcode = context.certcode ? *context.certcode : ownCertcode;
    try {
        // A fresh start: no certificate code or record of an earlier run. The
        // custom password takes a road of its own.
        LogInfo(QStringLiteral("Begin EncPack."));
        certcode.clear();
        // What an earlier run of the component wrote is no record of this file.
        if (context.EncPackx)
            context.EncPackx->written.clear();
        const auto& project = context.project;
        const QString JMLX = project->JMLX();
        if (JMLX == QLatin1String("128"))
            return EncPack_ZDYMM(context, fname, encfname, bakdir, Abid, ADuanID, Adbdclx);

        // The wait window stays up until the step ends, whichever way it ends.
        WaitWindowScope wait(context.windows);

        // The supplier's key is tested where it encrypts or signs; with the cloud
        // or scan-code certificate no key is inserted to test.
        const QString SFQM = project->SFQM();
        const bool cloudOrScan = context.EncCertKind == 1 || context.EncCertKind == 2;
        if (!cloudOrScan)
            forgetAKeyThatWent(context, state);
        if ((encpack::supplierIsKeyUser(JMLX) || SFQM == QLatin1String("1")) && !cloudOrScan
            && !testSupplierKey(context, state, certcode))
            return false;

        // Every holder the key-user set names needs its public key in the tender.
        LogInfo(QStringLiteral("JMLX :") + JMLX);
        const QString agencyCert = project->DLJG_CERT();
        const QString serverCert = project->SERVER_CERT();
        const bool noAgency = agencyCert.trimmed().isEmpty();
        const bool noServer = serverCert.trimmed().isEmpty();
        if ((oneOf(JMLX, {"2", "3", "6", "7"}) && noAgency) || (oneOf(JMLX, {"4", "5", "6", "7"}) && noServer)
            || (oneOf(JMLX, {"0", "-1", ""}) && !cloudOrScan && noAgency)) {
            prompter.message(kNoPublicKey, kError, Icon::Error);
            return false;
        }

        // The component takes the tender's keys, the work folder and the key the test chose.
        LogInfo(QStringLiteral("encPack 02."));
        if (!context.EncPackx)
            throw std::runtime_error("no encryption component for this run");
        encpack::TEncPack& pack = *context.EncPackx;
        pack.setDLJG_CERT(agencyCert);
        pack.setProjectTempPath(context.workDir);
        pack.GYSBH = project->GYSBH();
        pack.XMBH = project->ID();
        if (!cloudOrScan)
            pack.SetInfo(QStringLiteral("7"), context.SupplierKeyKind == 8 ? state.gKeyId : QString(),
                         state.gKeyPassword, state.gCertSubject, QString(), QString());
        pack.JMLX = JMLX;
        pack.SERVER_CERT = serverCert;
        pack.SFQM = SFQM;
        const QString supplierName = project->GYSMC();
        if (context.EncCertKind == 1 && supplierName.isEmpty()) {
            hideWait(context);
            prompter.message(QStringLiteral("招标文件有误，供应商名称不能为空！"), kError, Icon::Error);
            return false;
        }
        pack.GYSMC_EGP = supplierName;
        pack.routeContext = &context.routes;
        if (!pack.prompter)
            pack.prompter = context.prompter;

        // The lot file goes into the package before it is encrypted.
        writeLotFile(context, certcode, Abid, ADuanID, Adbdclx);

        // Route 7 is the USB key, 11 the cloud certificate, 15 the scan code.
        const int route = context.EncCertKind == 1 ? 11 : context.EncCertKind == 2 ? 15 : 7;
        encpack::registerEncRoutes();
        LogInfo(QStringLiteral("beging .EncFile."));
        pack.EncFile(fname, encfname, route, bakdir);
        LogInfo(QStringLiteral("end .EncFile.code:") + QString::number(pack.ErrCode));

        // The component's error code becomes the user's message.
        const int code = pack.ErrCode;
        if (code != 0) {
            // A key whose password was cancelled or refused says so, once,
            // instead of the code it ended with.
            const QString pin =
                pack.provider() ? encpack::passwordFailureMessage(pack.provider()->pinAnswer()) : QString();
            prompter.message(pin.isEmpty() ? errorCodeMessage(code) : pin, kError, Icon::Error);
            if (code == 15 && pin.isEmpty())
                prompter.message(code15Tip(), kEncryptFailed, Icon::Error);
        }
        return code == 0;
    } catch (...) {
        // The component has cleaned up; the earlier bid file stands.
        prompter.message(kEncryptFailed, kError, Icon::Error);
        return false;
    }
}

bool EncPack_ZDYMM(TEncStepContext& context, const QString& fname, const QString& encfname, const QString& bakdir,
                   const QString& Abid, const QString& ADuanID, const QString& Adbdclx)
{
    Q_UNUSED(bakdir);
    platform::Prompter& prompter = prompterOf(context);
    const QDir work(context.workDir);
    const QString bidinfo = work.filePath(QString(PackageRecords::kManifestFile));
    const QString velfbxx = work.filePath(QString::fromLatin1(exportpack::kVelfbxxFile));
    // bidinfo holds the password and the piece key: it and the pieces go in
    // every case.
    QStringList pieces;
    encpack::RemoveOnExit cleanup{&pieces, {bidinfo}};
    QString password;
    QString pieceKey;
    WipeOnExit wipePassword{password};
    WipeOnExit wipeKey{pieceKey};
    try {
        // The wait window stays up until the step ends.
        WaitWindowScope wait(context.windows);

        // The lot file, with no key's signature in it.
        writeLotFile(context, QString(), Abid, ADuanID, Adbdclx);

        // The password, typed twice; none ends the export.
        password = context.windows.inputPassword ? context.windows.inputPassword()
                                                 : InputPasswordThroughPrompter(prompter);
        if (password.isEmpty()) {
            prompter.message(kBadPassword, kError, Icon::Error);
            return false;
        }

        // The piece key is the MD5 of the GBK bytes. A character GBK lacks would become
        // "?", and different passwords one key: such a password is refused.
        QStringEncoder gbk("GBK");
        QByteArray bytes = gbk.encode(password);
        if (gbk.hasError() || !gbk.isValid()) {
            platform::wipeSecret(bytes);
            prompter.message(kBadPassword, kError, Icon::Error);
            return false;
        }
        pieceKey = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()).toUpper();
        platform::wipeSecret(bytes);

        // The package cut into pieces, each encrypted under that key.
        if (BidEncDec::SplitAndEncryptFile(fname, context.workDir, encpack::TEncPack::kPieceSize, pieces, pieceKey) <= 0) {
            prompter.message(kEncryptFailed, kError, Icon::Error);
            return false;
        }

        // The manifest lists the pieces and the two key shares and carries the
        // password in clear: that is how the platform opens such a file.
        const model::BIDINFO::IXMLBIDINFO manifest = model::BIDINFO::NewBIDINFO();
        for (const QString& piece : std::as_const(pieces))
            encpack::addPieceEntry(manifest, piece, QString());
        const QStringList shares = BidEncDec::SplitKey(BidEncDec::HexToKeyBytes(pieceKey), 2);
        encpack::addShareEntries(manifest, shares, QStringList{QString(), QString(), QString()},
                                 QStringLiteral("128"));
        manifest->KEYS()->setCODE(pieceKey);
        manifest->setGYSID(context.project->GYSBH());
        manifest->setGYSCAID(password);
        manifest->setXMBH(context.project->ID());
        if (!PackageRecords::writeManifest(manifest, context.workDir, PackageRecords::RecordForm::CustomPassword)) {
            prompter.message(kEncryptFailed, kError, Icon::Error);
            return false;
        }

        // Manifest, lot file and pieces; the target is replaced only by a complete archive.
        exportpack::PackContext zip;
        zip.workDir = context.workDir;
        QStringList list{bidinfo, velfbxx};
        QList<bool> stored{false, false};
        for (const QString& piece : std::as_const(pieces)) {
            list << piece;
            stored << true;
        }
        if (!exportpack::Zip(list, encfname, false, zip, stored)) {
            prompter.message(kEncryptFailed, kError, Icon::Error);
            return false;
        }
        // What went in, for the export's verification to compare, as the
        // component keeps it for its routes.
        if (context.EncPackx) {
            exportpack::WrittenBidFile& written = context.EncPackx->written;
            written.clear();
            for (int i = 0; i < list.size(); ++i) {
                written.entries << QFileInfo(list.at(i)).fileName();
                if (!stored.at(i))
                    written.digests.insert(written.entries.last(), encpack::upperFileMd5(list.at(i)));
            }
        }

        // The manifest and the pieces go with the clean-up, on every way out.
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace encstep
