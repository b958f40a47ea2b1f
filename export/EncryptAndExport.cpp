#include "export/EncryptAndExport.h"

#include "common/ClientHelpers.h"
#include "common/log4me.h"
#include "common/velCommon.h"
#include "export/CertFields.h"
#include "export/EncPackUnit.h"
#include "export/EncProvider.h"
#include "export/ExportFolderCheck.h"
#include "export/ScoringLinkCheck.h"
#include "model/AnnexRules.h"
#include "model/BIDDATARules.h"
#include "model/NodeWalk.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <span>
#include <memory>
#include <stdexcept>

namespace exportpack {

namespace {

using Icon = platform::Prompter::Icon;

const QString kError = QStringLiteral("错误");
const QString kNoCertNumber = QStringLiteral("您所使用的数字证书未取得可用的证书编号,不可用于本系统！");
const QString kKeyTestFailed = QStringLiteral("检测数字证书失败，请确认是否已插入Key，并正确安装HNCA的驱动！");
// The text the key test signs.
const QString kTestText = QStringLiteral("12345");

platform::Prompter& prompterOf(const ExportRunContext& c)
{
    return c.prompter ? *c.prompter : platform::Prompter::instance();
}

int toIntOr0(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// A name made safe that stays one folder level: never empty, never "." or "..".
QString safeName(const QString& text)
{
    QString name = ClientHelpers::SanitizeFileName(text);
    if (name.isEmpty() || name.count(QLatin1Char('.')) == name.size())
        name = QString(qMax(1, static_cast<int>(name.size())), QLatin1Char('_'));
    return name;
}

void removeDirIfEmpty(const QString& dir)
{
    QDir d(dir);
    if (d.exists() && d.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty())
        d.rmdir(dir);
}

struct PrintRow {
    int source;
    int copy;
    const char* name;
};

} // namespace

EncCertButtonLayout layoutEncCertButtons(int supplierKeyKind, int panelWidth, int panelHeight, int usbWidth,
                                         int appWidth, int buttonWidth, int buttonHeight, int okWidth,
                                         int cancelWidth)
{
    EncCertButtonLayout l;
    const int y = (panelHeight - buttonHeight) / 2;
    if (supplierKeyKind == 8) {
        const int gap = (panelWidth - usbWidth - appWidth) / 3;
        l.usbX = gap;
        l.appX = 2 * gap + usbWidth;
        l.usbY = l.appY = y;
    } else {
        const int gap = (panelWidth - 3 * buttonWidth) / 4;
        l.usbX = gap;
        l.appX = 2 * gap + buttonWidth;
        l.cloudX = 3 * gap + 2 * buttonWidth;
        l.usbY = l.appY = l.cloudY = y;
        l.cloudMoved = true;
    }
    const int okGap = (panelWidth - okWidth - cancelWidth) / 3;
    l.okX = okGap;
    l.cancelX = 2 * okGap + okWidth;
    return l;
}

ExportNames exportNames(const QString& pickedFolder, const model::BIDDATA::IXMLPROJECT& project)
{
    QString folder = QDir::fromNativeSeparators(pickedFolder);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // The lot the export page exported: the chosen one of a tender with several.
    const auto lots = model::BIDDATA::bidLots(project);
    const QString lotId =
        lots.empty() ? QString() : model::BIDDATA::readable<model::BIDDATA::TXMLPACKAGE>(lots.front()).findID();
    const model::BIDDATA::TXMLPROJECT& tender = model::BIDDATA::readable(project);
    const QString projectName =
        velCommon::TruncateAnsiBytes(ClientHelpers::SanitizeFileName(tender.findXMMC()), 60, QString());
    ExportNames n;
    n.exportDir = folder + safeName(projectName + ClientHelpers::SanitizeFileName(lotId));
    n.backupDir = n.exportDir + QStringLiteral("/备份");
    n.attachmentsDir = n.backupDir + QStringLiteral("/附件");
    const QString supplier =
        velCommon::TruncateAnsiBytes(ClientHelpers::SanitizeFileName(tender.findGYSMC()), 60, QString());
    const QString ext = tender.findPSLB() == QLatin1String("0") ? QStringLiteral(".wzs") : QStringLiteral(".bin");
    n.bidFile = n.exportDir + QLatin1Char('/') + safeName(supplier + QLatin1Char('_') + tender.findZBBH() + ext);
    return n;
}

namespace {

KeyTestResult testTheKey(ExportRunContext& c)
{
    ExportBid& bid = *c.bid;
    ExportState& st = *c.state;
    platform::Prompter& prompter = prompterOf(c);
    const QString supplier = model::BIDDATA::readable(bid.project).findGYSMC();
    QString dummy;
    QString& certcode = bid.certcode ? *bid.certcode : dummy;
    auto log = [&](const QString& line) {
        if (c.hooks.log)
            c.hooks.log(line);
    };
    // A password question that was cancelled, left empty or refused names
    // its cause, and nothing else is said.
    auto passwordFault = [&](const encpack::IEncProvider* p, const QString& otherwise) {
        QString text = p ? encpack::passwordFailureMessage(p->pinAnswer()) : QString();
        if (text.isEmpty())
            text = otherwise;
        prompter.message(text, kError, Icon::Error);
        return text == encpack::kWrongKeyPassword ? KeyTestResult::WrongPassword : KeyTestResult::Refused;
    };
    if (c.hooks.hideWait)
        c.hooks.hideWait();
    try {
        if (bid.supplierKeyKind == 8) {
            auto p = encpack::makeProvider(encpack::ProviderKind::Province, prompter);
            if (p)
                p->setInfo(QString(), QString(), st.gKeyPassword);
            if (p)
                p->prepareKey();
            st.gCertSubject.clear();
            certcode = p ? p->keyId() : QString();
            if (certcode.isEmpty())
                return passwordFault(p.get(), kNoCertNumber);
            const QString keyId = certcode;
            st.gCertSubject = p->signSubject();
            if (!encpack::holderIsSupplier(st.gCertSubject, supplier, true)) {
                const QString cn = encpack::subjectItemOf(st.gCertSubject, QStringLiteral("CN="));
                log(QStringLiteral("证书信息：CN=") + cn + QStringLiteral(" ,CN=") + cn);
                prompter.message(encpack::supplierMismatchMessage(supplier), kError, Icon::Error);
                return KeyTestResult::Refused;
            }
            certcode = p->signText(kTestText);
            if (!certcode.trimmed().isEmpty()) {
                // The key and its password serve the rest of the export.
                st.gKeyId = keyId;
                st.gKeyPassword = p->keyPassword();
                return KeyTestResult::Passed;
            }
            return passwordFault(p.get(), encpack::kWrongKeyPassword);
        }
        auto p = encpack::makeProvider(encpack::ProviderKind::General, prompter);
        st.gCertSubject.clear();
        certcode = p ? p->signingCertificate() : QString();
        st.gCertHolderNo.clear();
        try {
            QString holder = p ? p->signExtensionString(QStringLiteral("1.2.86.11.7.14"), 1).trimmed() : QString();
            if (!holder.isEmpty())
                st.gCertHolderNo = ClientHelpers::HexPairsToText(holder.mid(2));
        } catch (...) {
            st.gCertHolderNo.clear();
        }
        if (certcode.isEmpty()) {
            prompter.message(kNoCertNumber, kError, Icon::Error);
            return KeyTestResult::Refused;
        }
        st.gCertSubject = p->signSubject();
        if (!encpack::holderIsSupplier(st.gCertSubject, supplier, false)) {
            log(QStringLiteral("证书信息：O=") + encpack::subjectItemOf(st.gCertSubject, QStringLiteral("O="))
                + QStringLiteral(" ,CN=") + encpack::subjectItemOf(st.gCertSubject, QStringLiteral("CN=")));
            prompter.message(encpack::supplierMismatchMessage(supplier), kError, Icon::Error);
            return KeyTestResult::Refused;
        }
        if (c.hooks.passwordDialog)
            c.hooks.passwordDialog(st.gKeyPassword);
        // 校验密码 cancelled or confirmed empty: the export ends here.
        if (st.gKeyPassword.isEmpty()) {
            prompter.message(encpack::kNoKeyPassword, kError, Icon::Error);
            return KeyTestResult::Refused;
        }
        p->setInfo(QString(), QString(), st.gKeyPassword);
        certcode = p->signText(kTestText);
        if (!certcode.trimmed().isEmpty())
            return KeyTestResult::Passed;
        return passwordFault(p.get(), encpack::kWrongKeyPassword);
    } catch (...) {
        prompter.message(kKeyTestFailed, kError, Icon::Error);
        return KeyTestResult::Refused;
    }
}

} // namespace

KeyTestResult runKeyTest(ExportRunContext& c)
{
    const KeyTestResult result = testTheKey(c);
    // A refused key or password is no key of the bid's later exports.
    if (result != KeyTestResult::Passed)
        c.state->forgetKey();
    return result;
}

namespace {

// One run of EncryptAndExportBid, its steps in the order of the road. A
// step that ends the export returns false; the clean-up runs once the
// guarded part has begun, however the run ends.
class EncryptAndExportRoad {
public:
    explicit EncryptAndExportRoad(ExportRunContext& c)
        : c(c), bid(*c.bid), st(*c.state), h(c.hooks), prompter(prompterOf(c)),
          tender(model::BIDDATA::readable(bid.project))
    {
    }

    bool pickFolder();
    void saveAndLock();
    void createComponent();
    void removeLeftovers();
    bool placeFolders();
    bool makePrintableCopies();
    void writeManifest();
    bool chooseEncryptionCertificate();
    bool keyTestPasses();
    void packAndEncrypt();
    void saveManifestAndCopyContent();
    void copyIntoFolders();
    void verifyAndReport();
    void failed(const std::exception& e);
    void cleanUp();

    ExportRunResult result;

private:
    void status(const QString& text) const
    {
        if (h.status)
            h.status(text);
    }
    void log(const QString& line) const
    {
        if (h.log)
            h.log(line);
        else
            log4me::LogInfo(line);
    }
    void hideWait() const
    {
        if (h.hideWait)
            h.hideWait();
    }
    void pump() const
    {
        if (h.pumpMessages)
            h.pumpMessages();
    }
    // Ends the export with the lock released.
    bool endUnlocked()
    {
        bid.setLocked(false);
        return false;
    }
    void initComponent();
    void saveManifestFile() const;
    // The bid file's name once encrypted (".mzs" or ".file").
    QString encryptedName() const
    {
        const QString ext = tender.findPSLB() == QLatin1String("0") ? QStringLiteral("mzs") : QStringLiteral("file");
        return names.exportDir + QLatin1Char('/') + QFileInfo(names.bidFile).completeBaseName() + QLatin1Char('.') + ext;
    }

    ExportRunContext& c;
    ExportBid& bid;
    ExportState& st;
    const ExportRunHooks& h;
    platform::Prompter& prompter;
    const model::BIDDATA::TXMLPROJECT& tender;

    QString picked;
    ExportNames names;
    std::unique_ptr<encpack::TEncPack> component;
    QStringList printTemps;
    // The printable copies (work copy, target) and the folders this run
    // made (deepest first): the copies are written once the new bid file is
    // in place, and a run that ended before leaves neither.
    std::vector<std::pair<QString, QString>> printOuts;
    QStringList madeDirs;
    QStringList unplaced;   // new bid files not yet in their places

    // What packing and encryption left.
    bool ok = true;
    QString package;        // the plain package, under its temporary name
    QString candidate;      // the new file, under its temporary name
    QString finalFile;
    QString backupPackage;  // where the plain package of an encrypted file goes
};

// The scoring links and the target folder. A folder that cannot take
// the bid is refused before anything is written.
bool EncryptAndExportRoad::pickFolder()
{
    hideWait();
    QString unused;
    if (CheckPSXGL(bid.fileList, bid.workDir, unused) == 1) {
        prompter.message(QStringLiteral("评分自查表的内容关联不完整，不能导出文件！"), QStringLiteral("提示"));
        return false;
    }
    picked = prompter.chooseFolder(QStringLiteral("请选择投标文件保存路径："), QString());
    if (picked.isEmpty())
        return false;
    QStringList parts;
    for (int i = 0; bid.fileList && i < bid.fileList->Count(); ++i) {
        const auto e = bid.fileList->Item(i);
        const int k = kindOf(e);
        if (k >= 55 && k <= 57)
            parts << workPath(bid, entryAttr(e, "WJM"));
    }
    const bool encrypts = toIntOr0(tender.findHASKEY()) > 0;
    const QString refused = checkExportFolder(picked, exportBytesNeeded(bid.workDir, bid.fileList, parts, encrypts));
    if (!refused.isEmpty()) {
        prompter.message(refused, kError, Icon::Error);
        return false;
    }
    return true;
}

// Unsaved changes saved first; the bid stays locked for the run, and no
// key of an earlier run serves it.
void EncryptAndExportRoad::saveAndLock()
{
    if (ExportBid::flag(bid.contentChanged)) {
        bid.setLocked(false);
        if (h.saveBid)
            h.saveBid();
    }
    bid.setLocked(true);
    st.gKeyId.clear();
    platform::wipeSecret(st.gKeyPassword);
}

// The export encrypts exactly when the component exists.
void EncryptAndExportRoad::createComponent()
{
    if (toIntOr0(tender.findHASKEY()) > 0) {
        component = std::make_unique<encpack::TEncPack>();
        encpack::prepareForTender(*component, bid.project, bid.supplierKeyKind, bid.appGovern);
        component->prompter = c.prompter;
        if (h.componentChanged)
            h.componentChanged(component.get());
    }
    status(QStringLiteral("保存数据包！"));
}

// What an interrupted export left in the file list.
void EncryptAndExportRoad::removeLeftovers()
{
    for (int i = bid.fileList->Count() - 1; i >= 0; --i) {
        const int k = kindOf(bid.fileList->Item(i));
        if (k == 4 || k == 12 || k == 13 || k == 201 || k == 202) {
            bid.fileList->Delete(i);
            bid.setChanged();
        }
    }
    hideWait();
}

// The export, backup and attachment folders, after the replace question.
bool EncryptAndExportRoad::placeFolders()
{
    names = exportNames(picked, bid.project);
    result.exportDir = names.exportDir;
    // The question stands for the bid file this run would replace: an
    // encrypted export leaves no plain file beside the earlier one.
    const QString encrypted = encryptedName();
    const QString existing = QFileInfo::exists(names.bidFile)               ? names.bidFile
                             : component && QFileInfo::exists(encrypted)    ? encrypted
                                                                            : QString();
    if (!existing.isEmpty()
        && !prompter.ask(QStringLiteral("文件\"") + QDir::toNativeSeparators(existing)
                             + QStringLiteral("\"已经存在，您确定要覆盖此文件吗？"),
                         QStringLiteral("覆盖提示")))
        return endUnlocked();
    for (const QString& dir : {names.attachmentsDir, names.backupDir, names.exportDir})
        if (!QFileInfo::exists(dir))
            madeDirs << dir;
    for (const QString& dir : {names.exportDir, names.backupDir, names.attachmentsDir})
        if (!QDir().mkpath(dir))
            throw std::runtime_error(
                explainExportFailure(picked, QStringLiteral("不能创建目录：%1").arg(dir)).toStdString());
    return true;
}

// The printable copies, with exactly one lot; a tender without lots ends here.
bool EncryptAndExportRoad::makePrintableCopies()
{
    const size_t lots = model::BIDDATA::bidLots(bid.project).size();
    const bool staged = tender.findFBKB() == QLatin1String("1");
    if (lots == 0)
        return endUnlocked();
    if (lots != 1)
        return true;
    static const PrintRow stagedRows[] = {{55, 4, "投标文件非报价部分（供打印）.pdf"},
                                          {56, 12, "投标文件报价部分（供打印）.pdf"},
                                          {57, 13, "投标文件暗标部分（供打印）.pdf"}};
    static const PrintRow wholeRows[] = {{55, 4, "投标文件（供打印）.pdf"}, {57, 13, "投标文件暗标部分（供打印）.pdf"}};
    for (int i = bid.fileList->Count() - 1; i >= 0; --i) {
        const auto e = bid.fileList->Item(i);
        const int k = kindOf(e);
        const PrintRow* row = nullptr;
        for (const PrintRow& r : staged ? std::span<const PrintRow>(stagedRows) : std::span<const PrintRow>(wholeRows))
            if (r.source == k)
                row = &r;
        if (!row)
            continue;
        QString temp;
        do
            temp = bid.workDir + QLatin1Char('/') + ClientHelpers::NewGuidStr2() + QStringLiteral(".pdf");
        while (QFileInfo::exists(temp));
        const QString part = workPath(bid, entryAttr(e, "WJM"));
        QString error;
        if (part.isEmpty() || !platform::replaceFileWithCopy(part, temp, &error))
            throw std::runtime_error(QStringLiteral("不能复制文件 %1：%2").arg(part, error).toStdString());
        printTemps << temp;
        const QString tempName = QFileInfo(temp).fileName();
        const auto copy = bid.fileList->Add();
        copy->setWJM(tempName);
        copy->setNRMC(tempName);
        copy->setWJLB(row->copy);
        copy->setQMSJ(upperMd5(temp));
        const QString printName = QString::fromUtf8(row->name);
        for (const QString& dir : {names.backupDir, names.exportDir})
            printOuts.emplace_back(temp, dir + QLatin1Char('/') + printName);
    }
    return true;
}

void EncryptAndExportRoad::saveManifestFile() const
{
    if (!ClientHelpers::SaveXmlTextToFile(bid.fileList->xml(), bid.fileListXml))
        throw std::runtime_error(QStringLiteral("不能写入 %1").arg(bid.fileListXml).toStdString());
}

// Digests of the project document and of entries still without one.
void EncryptAndExportRoad::writeManifest()
{
    refreshEntryDigests(bid.fileList, bid.workDir, bid.projectXmlFile);
    saveManifestFile();
    pump();
}

void EncryptAndExportRoad::initComponent()
{
    log(QStringLiteral("Enc Init q"));
    if (h.initComponent)
        h.initComponent(*component);
    else
        component->Init(7);
    log(QStringLiteral("Enc Init e"));
}

// Only when the export encrypts.
bool EncryptAndExportRoad::chooseEncryptionCertificate()
{
    if (!component)
        return true;
    int noKind = -1;
    int& kind = bid.encCertKind ? *bid.encCertKind : noKind;
    if (!ExportBid::flag(bid.encCertKindRemembered) || kind < 0 || kind > 2) {
        if (bid.certChoiceConfirmed)
            *bid.certChoiceConfirmed = false;
        const bool confirmed = h.chooseEncCert && h.chooseEncCert();
        if (!confirmed) {
            status(QStringLiteral("没有选择证书， 不能导出投标文件！"));
            return endUnlocked();
        }
    }
    if (kind == 1) {
        log(QStringLiteral("选择了扫码加密！"));
    } else if (kind == 2 && bid.supplierKeyKind == 8) {
        log(QStringLiteral("选择了服务器证书加密：Enc Init q"));
        log(QStringLiteral("Enc Init e"));
    } else if (kind == 2) {
        log(QStringLiteral("选择了全国互认APP加密！"));
        if (h.isWindows61 && h.isWindows61()) {
            prompter.message(QStringLiteral("本系统不支持运行全国互认签章程序，请在WIN10或以上版本的系统上运行本程序！"),
                             QStringLiteral("提示"));
            return false;
        }
    } else {
        initComponent();
    }
    return true;
}

// A refused key or password ends the export; the bid stays open.
bool EncryptAndExportRoad::keyTestPasses()
{
    const QString hasKey = tender.findHASKEY();
    const int encKind = bid.encCertKind ? *bid.encCertKind : -1;
    const bool asked = tender.findSFQZ() == QLatin1String("1") || hasKey == QLatin1String("1")
                       || hasKey == QLatin1String("2");
    if (!asked || encKind == 1 || encKind == 2)
        return true;
    if (runKeyTest(c) != KeyTestResult::Passed)
        return endUnlocked();
    return true;
}

// The package beside the bid file; encrypted, the new file
// is written beside the earlier one, which stays until the new one is
// verified.
void EncryptAndExportRoad::packAndEncrypt()
{
    QString outcome;
    status(QStringLiteral("正在打包加密中！"));
    if (h.showWait)
        h.showWait(QStringLiteral("正在打包加密中，请稍候..."));
    pump();
    const QString ext = QFileInfo(names.bidFile).suffix().toLower();
    package = names.exportDir + QLatin1Char('/') + ClientHelpers::NewGuidStr2() + QLatin1Char('.') + ext;
    finalFile = names.bidFile;
    log(QStringLiteral("准备打包EgpPack_Ex！！！"));
    BidDataContext pack;
    pack.workDir = bid.workDir;
    pack.fileList = bid.fileList;
    pack.workListFile = bid.workListFile;
    pack.project = bid.project;
    pack.HasNonPricePart = ExportBid::flag(bid.hasNonPricePart);
    pack.HasPricePart = ExportBid::flag(bid.hasPricePart);
    pack.HasAnonymousPart = ExportBid::flag(bid.hasAnonymousPart);
    pack.prompter = c.prompter;
    pack.tb_sctbwj = h.tb_sctbwj;
    pack.pumpMessages = h.pumpMessages;
    const bool packed = h.pack ? h.pack(package, pack) : EgpPack_Ex(package, pack);
    if (!packed) {
        outcome = QStringLiteral("投标文件打包失败，请重新选择目录导出！");
        ok = false;
        QFile::remove(package);
    } else if (component) {
        log(QStringLiteral("结束打包EgpPack_Ex！！！"));
        finalFile = encryptedName();
        const QString temp =
            names.exportDir + QLatin1Char('/') + ClientHelpers::NewGuidStr2() + QLatin1Char('.') + QFileInfo(finalFile).suffix();
        log(QStringLiteral("准备加密EgpPack_Ex！！！"));
        const bool encrypted = h.encPack && h.encPack(package, temp, names.backupDir, component.get());
        if (encrypted && QFileInfo(temp).isFile()) {
            log(QStringLiteral("结束加密EgpPack_Ex！！！"));
            outcome = QStringLiteral("成功");
            candidate = temp;
            unplaced << temp << package;
            // Moved into the backup folder once the new file is verified
            // and takes its place.
            backupPackage = names.backupDir + QLatin1Char('/') + QFileInfo(names.bidFile).fileName();
        } else {
            QFile::remove(temp);
            outcome = QStringLiteral("加密失败");
            ok = false;
        }
        status(QStringLiteral("加密文件:") + outcome);
    } else {
        log(QStringLiteral("结束打包EgpPack_Ex！！！"));
        candidate = package;
        unplaced << package;
        outcome = QStringLiteral("成功");
    }
    status(QStringLiteral("导出文件:") + outcome);
}

// The file list saved; the copies beside the bid wait for the bid file.
void EncryptAndExportRoad::saveManifestAndCopyContent()
{
    status(QStringLiteral("正在保存投标文件！"));
    saveManifestFile();
}

// The printable copies, and the Word and Excel answers beside the bid as
// attachments, once the new bid file is in place.
void EncryptAndExportRoad::copyIntoFolders()
{
    QString error;
    for (const auto& [temp, target] : printOuts)
        if (!platform::replaceFileWithCopy(temp, target, &error))
            throw std::runtime_error(
                QStringLiteral("不能复制文件 %1：%2").arg(QFileInfo(target).fileName(), error).toStdString());
    for (int i = 0; i < bid.fileList->Count(); ++i) {
        const auto e = bid.fileList->Item(i);
        if (kindOf(e) != 2)
            continue;
        const QString wjm = entryAttr(e, "WJM");
        const QString lower = wjm.toLower();
        if (!(lower.endsWith(QLatin1String(".doc")) || lower.endsWith(QLatin1String(".docx"))
              || lower.endsWith(QLatin1String(".xls")) || lower.endsWith(QLatin1String(".xlsx"))))
            continue;
        const QString file = workPath(bid, wjm);
        if (file.isEmpty() || !QFileInfo(file).isFile())
            continue;
        const QString target =
            names.attachmentsDir + QLatin1Char('/') + safeName(model::Annex::attachmentFileName(entryAttr(e, "NRMC"), wjm));
        if (!platform::replaceFileWithCopy(file, target, &error))
            throw std::runtime_error(QStringLiteral("不能复制文件 %1：%2").arg(target, error).toStdString());
    }
    removeDirIfEmpty(names.attachmentsDir);
    removeDirIfEmpty(names.backupDir);
}

// The verified files take their places.
void EncryptAndExportRoad::verifyAndReport()
{
    status(QStringLiteral("正在校验投标文件！"));
    if (!ok) {
        status(QStringLiteral("导出失败！"));
        prompter.message(explainExportFailure(names.exportDir, QStringLiteral("导出失败！")), QStringLiteral("导出错误"));
        return;
    }
    QString message;
    VerifyContext verify = h.verify;
    verify.sfqm = tender.findSFQM();
    verify.written = component ? &component->written : nullptr;
    const QString newPackage = backupPackage.isEmpty() ? QString() : package;
    if (!VerifyExportedFile(candidate, message, verify)) {
        hideWait();
        // The status says what the message says; the new files go.
        const QString text = message.isEmpty() ? QStringLiteral("导出错误,文件校验失败！") : message;
        status(text);
        prompter.message(text, QStringLiteral("导出错误"));
        QFile::remove(candidate);
        if (!newPackage.isEmpty())
            QFile::remove(newPackage);
        return;
    }
    QString placeError;
    const bool placed = h.placeBidFile ? h.placeBidFile(candidate, finalFile, newPackage, backupPackage, &placeError)
                                       : placeNewBidFile(candidate, finalFile, newPackage, backupPackage, &placeError);
    if (!placed) {
        hideWait();
        status(QStringLiteral("导出失败！"));
        prompter.message(placeError, QStringLiteral("导出错误"), Icon::Error);
        return;
    }
    unplaced.clear();
    copyIntoFolders();
    hideWait();
    const bool both = ExportBid::flag(bid.hasAnonymousPart) && ExportBid::flag(bid.hasPricePart);
    if (h.showExportPath)
        h.showExportPath(QStringLiteral("<div class=\"tips nobg tc %1\" style=\"background:none;\">文件导出路径：%2</div>")
                             .arg(both ? QStringLiteral("mt50") : QStringLiteral("mt100"),
                                  QDir::toNativeSeparators(names.exportDir).toHtmlEscaped()));
    status(QStringLiteral("文件导出完成:") + names.exportDir);
    prompter.message(QStringLiteral("导出成功！"), QStringLiteral("提示"));
    result.exported = true;
    result.bidFile = finalFile;
}

void EncryptAndExportRoad::failed(const std::exception& e)
{
    status(QStringLiteral("导出失败！"));
    prompter.message(QString::fromUtf8(e.what()), QStringLiteral("导常错误"), Icon::Error);
}

// However the run ended: unlocked, the wait window down, the component
// released.
void EncryptAndExportRoad::cleanUp()
{
    bid.setLocked(false);
    hideWait();
    if (component) {
        if (bid.encCertKind && *bid.encCertKind == 1) {
            log(QStringLiteral("扫码加密结束！"));
        } else {
            log(QStringLiteral("Enc Init q"));
            if (h.releaseComponent)
                h.releaseComponent(*component);
            else
                component->UnInit(7);
        }
        component.reset();
        if (h.componentChanged)
            h.componentChanged(nullptr);
    }
    if (removeEntries(bid.fileList, [](int k) {
            return k == 4 || k == 12 || k == 13 || (k >= 50 && k <= 54) || k == 201 || k == 202;
        }) > 0)
        bid.setChanged();
    // The printable copies are not listed any more; a run that ended
    // before its new files took their places leaves none of them, nor a
    // folder it made.
    for (const QString& f : printTemps + unplaced)
        QFile::remove(f);
    if (!result.exported)
        for (const QString& dir : madeDirs)
            removeDirIfEmpty(dir);
}

} // namespace

ExportRunResult EncryptAndExportBid(ExportRunContext& c)
{
    EncryptAndExportRoad road(c);
    if (!road.pickFolder())
        return road.result;
    struct CleanUp {
        EncryptAndExportRoad& road;
        ~CleanUp() { road.cleanUp(); }
    } cleanUp{road};
    try {
        road.saveAndLock();
        road.createComponent();
        road.removeLeftovers();
        if (!road.placeFolders() || !road.makePrintableCopies())
            return road.result;
        road.writeManifest();
        if (!road.chooseEncryptionCertificate() || !road.keyTestPasses())
            return road.result;
        road.packAndEncrypt();
        road.saveManifestAndCopyContent();
        road.verifyAndReport();
    } catch (const std::exception& e) {
        road.failed(e);
    }
    return road.result;
}

} // namespace exportpack
