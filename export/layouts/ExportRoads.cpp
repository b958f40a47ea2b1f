#include "export/layouts/ExportRoads.h"

#include "common/BidEncDec.h"
#include "common/ClientHelpers.h"
#include "common/log4me.h"
#include "common/velCommon.h"
#include "docgen/pdf/WJLBChild.h"
#include "export/BidFileVerify.h"
#include "export/CertFields.h"
#include "export/EncProvider.h"
#include "export/ExportFolderCheck.h"
#include "export/ca/CaDialogs.h"
#include "export/ca/CertHolderNo.h"
#include "platform/Prompter.h"
#include "export/PackageRecords.h"
#include "model/AnnexRules.h"
#include "model/BIDDATARules.h"
#include "model/NodeWalk.h"
#include "model/StoredPath.h"
#include "platform/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <vector>

namespace exportroads {

bool IExportHooks::verify(const QString& file, QString& message, const opensave::OpenBidState& bid)
{
    exportpack::VerifyContext context = exportpack::verifyContextOf(bid.gProject, bid.SupplierKeyKind);
    context.progress = [this](double) {
        pumpMessages();
        return true;
    };
    context.written = writtenBidFile();
    return exportpack::VerifyExportedFile(file, message, context);
}

bool IExportHooks::askKeyPassword(QString* password)
{
    return exportca::showPasswordDialog(*password);
}

void ExportRun::setLocked(bool locked)
{
    bid.isLocked = locked;
    hooks.lockChanged(locked);
}

void ExportRun::markChanged()
{
    bid.ContentChanged = true;
    hooks.contentChanged();
}

void ExportRun::removeKinds(const std::set<int>& kinds)
{
    if (bid.gFileList && model::Annex::removeKinds(bid.gFileList, kinds) > 0)
        markChanged();
}

ExportRoad::ExportRoad(ExportRun& run)
    : run(run), bid(run.bid), pdfs(run.pdfs), hooks(run.hooks), tender(run.project()), HASKEY(tender.findHASKEY()),
      PSLB(tender.findPSLB())
{
}

bool ExportRoad::hasKeyValid() const
{
    if (validHasKey(HASKEY))
        return true;
    run.prompter.message(QStringLiteral("招标文件的加密设置有误，不能导出投标文件！"), QStringLiteral("错误"),
                         platform::Prompter::Icon::Error);
    return false;
}

bool ExportRoad::chooseFolder(const QString& start, bool ask)
{
    chosen = start;
    if (ask) {
        chosen = run.prompter.chooseFolder(QStringLiteral("选择保存的文件夹"), start);
        if (chosen.isEmpty())
            return false;
    }
    chosen = chosenFolder(chosen);
    encrypt = encrypts(HASKEY, tender.findJMLX());
    return folderTakesExport(run, chosen, encrypt);
}

const model::BIDDATA::TXMLPROJECT& ExportRun::project() const
{
    return model::BIDDATA::readable(bid.gProject);
}

namespace {

KeyTestResult testTheKey(ExportRun& run)
{
    using Icon = platform::Prompter::Icon;
    const QString caption = QStringLiteral("错误");
    const QString noCert = QStringLiteral("您所使用的数字证书未取得可用的证书编号,不可用于本系统！");
    // The text the key signs to prove its password.
    const QString testText = QStringLiteral("12345");
    exportpack::ExportState scratch;
    exportpack::ExportState& state = run.exportState ? *run.exportState : scratch;
    QString& certcode = run.bid.certcode;
    const QString supplier = run.project().findGYSMC();
    // One message that names the cause: a cancelled or empty password
    // question, a refused password, or what the key lacks.
    auto fault = [&](const encpack::IEncProvider* p, const QString& otherwise) {
        QString text = p ? encpack::passwordFailureMessage(p->pinAnswer()) : QString();
        if (text.isEmpty())
            text = otherwise;
        run.prompter.message(text, caption, Icon::Error);
        return text == encpack::kWrongKeyPassword ? KeyTestResult::WrongPassword : KeyTestResult::Refused;
    };
    try {
        const auto kind = encpack::providerKindOf(run.bid.SupplierKeyKind);
        std::unique_ptr<encpack::IEncProvider> p = encpack::makeProvider(kind, run.prompter);
        state.gCertSubject.clear();
        if (kind == encpack::ProviderKind::Province) {
            if (p)
                p->prepareKey();
            certcode = p ? p->signingCertificate() : QString();
            if (certcode.isEmpty())
                return fault(p.get(), noCert);
            state.gCertSubject = p->signSubject();
            if (!encpack::holderIsSupplier(state.gCertSubject, supplier, true))
                return fault(nullptr, encpack::supplierMismatchMessage(supplier));
            certcode = p->signText(testText);
            if (certcode.trimmed().isEmpty())
                return fault(p.get(), encpack::kWrongKeyPassword);
            // The key and its password serve the rest of the export.
            state.gKeyId = p->keyId();
            state.gKeyPassword = p->keyPassword();
            return KeyTestResult::Passed;
        }
        certcode = p ? p->signingCertificate() : QString();
        if (p) {
            try {
                state.gCertHolderNo = exportca::ReadCertHolderNo(
                    [&p](const QString& oid, int rawHex) { return p->signExtensionString(oid, rawHex); });
            } catch (...) {
                state.gCertHolderNo.clear();
            }
        }
        if (certcode.isEmpty())
            return fault(nullptr, noCert);
        state.gCertSubject = p->signSubject();
        if (!encpack::holderIsSupplier(state.gCertSubject, supplier, false))
            return fault(nullptr, encpack::supplierMismatchMessage(supplier));
        QString password;
        run.hooks.askKeyPassword(&password);
        state.gKeyPassword = password;
        platform::wipeSecret(password);
        // 校验密码 cancelled or confirmed empty: the export ends here.
        if (state.gKeyPassword.isEmpty())
            return fault(nullptr, encpack::kNoKeyPassword);
        // The test signature is made with the password just typed, by a
        // provider that has not seen the key before.
        p = encpack::makeProvider(kind, run.prompter);
        if (p)
            p->setInfo(QString(), state.gCertSubject, state.gKeyPassword);
        certcode = p ? p->signText(testText) : QString();
        if (certcode.trimmed().isEmpty())
            return fault(p.get(), encpack::kWrongKeyPassword);
        return KeyTestResult::Passed;
    } catch (...) {
        run.prompter.message(QStringLiteral("检测数字证书失败，请确认是否已插入Key，并正确安装HNCA的驱动！"), caption,
                             Icon::Error);
        return KeyTestResult::Refused;
    }
}

} // namespace

KeyTestResult keyTestForExport(ExportRun& run)
{
    const KeyTestResult result = testTheKey(run);
    // A refused key or password is no key of the bid's later exports.
    if (result != KeyTestResult::Passed && run.exportState)
        run.exportState->forgetKey();
    return result;
}

const std::set<int>& exportEntryKinds()
{
    // 13: the anonymous part's copy, which these roads make beside the
    // whole bid of the default layout.
    static const std::set<int> kinds{4, 12, 13, 201, 202};
    return kinds;
}

bool encrypts(const QString& HASKEY, const QString& JMLX)
{
    if (HASKEY == QLatin1String("0"))
        return JMLX == QLatin1String("128");
    return !HASKEY.isEmpty();
}

QString chosenFolder(const QString& folder)
{
    QString chosen = QDir::fromNativeSeparators(folder);
    while (chosen.endsWith(QLatin1Char('/')) && chosen.size() > 1)
        chosen.chop(1);
    return chosen;
}

bool validHasKey(const QString& HASKEY)
{
    if (HASKEY.isEmpty() || HASKEY == QLatin1String("0"))
        return true;
    bool ok = false;
    const int n = HASKEY.toInt(&ok);
    return ok && n > 0 && HASKEY == QString::number(n);
}

bool asksSealedParts(const QString& HASKEY, const QString& SFQZ)
{
    return HASKEY == QLatin1String("2") || SFQZ == QLatin1String("1");
}

QString plainExtension(const QString& PSLB)
{
    return PSLB == QLatin1String("0") ? QStringLiteral(".wzs") : QStringLiteral(".bin");
}

QString encryptedExtension(const QString& PSLB)
{
    return PSLB == QLatin1String("0") ? QStringLiteral(".mzs") : QStringLiteral(".file");
}

QString safeComponent(const QString& text)
{
    const QString s = ClientHelpers::SanitizeFileName(text);
    if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String(".."))
        return QStringLiteral("_");
    return s;
}

QString cutName(const QString& name, int maxBytes, int& counter)
{
    const QString cut = velCommon::TruncateAnsiBytes(name, maxBytes, QString());
    if (cut == name)
        return name;
    return cut + QLatin1Char('_') + QString::number(++counter);
}

bool copyOver(const QString& source, const QString& target)
{
    QString error;
    if (platform::replaceFileWithCopy(source, target, &error))
        return true;
    log4me::LogInfo(QStringLiteral("copy %1 -> %2 failed: %3").arg(source, target, error));
    return false;
}

void removeTemps(const QString& plain, const QString& encrypted)
{
    for (const QString& f : {plain, encrypted})
        if (!f.isEmpty())
            QFile::remove(f);
}

QString freshName(const QString& folder, const QString& extension)
{
    for (;;) {
        const QString name = folder + QLatin1Char('/') + BidEncDec::NewRandomKeyHex() + extension;
        if (!QFileInfo::exists(name))
            return name;
    }
}

void copyAttachments(const opensave::OpenBidState& bid, const QString& attachmentFolder,
                     const QString& backupFolder)
{
    const QStringList groups[] = {{QStringLiteral("doc"), QStringLiteral("docx")},
                                  {QStringLiteral("xls"), QStringLiteral("xlsx")}};
    const xmlbind::StoredPathRoot work(bid.gWorkDir);
    for (const QStringList& group : groups) {
        for (int i = 0; bid.gFileList && i < bid.gFileList->Count(); ++i) {
            const auto e = bid.gFileList->Item(i);
            if (model::Annex::entryKind(e) != 2)
                continue;
            const QString wjm = xmlbind::attributeText(e, "WJM");
            const QString ext = QFileInfo(wjm).suffix().toLower();
            if (!group.contains(ext))
                continue;
            bool isFile = false;
            const QString source = work.resolve(wjm, &isFile);
            if (source.isEmpty() || !isFile)
                continue;
            QDir().mkpath(attachmentFolder);
            copyOver(source, attachmentFolder + QLatin1Char('/')
                                 + safeComponent(model::Annex::attachmentFileName(xmlbind::attributeText(e, "NRMC"), wjm)));
        }
    }
    QDir().rmdir(attachmentFolder);
    QDir().rmdir(backupFolder);
}

bool folderTakesExport(ExportRun& run, const QString& folder, bool encrypt)
{
    QStringList pdfs;
    for (const QString& name : run.pdfs.tbwjStrList)
        pdfs << run.bid.gPdfOutputDir + QLatin1Char('/') + name + QStringLiteral(".pdf");
    if (!run.pdfs.gBidPdfFile.isEmpty() && !pdfs.contains(run.pdfs.gBidPdfFile))
        pdfs << run.pdfs.gBidPdfFile;
    const QString refused = exportpack::checkExportFolder(
        folder, exportpack::exportBytesNeeded(run.bid.gWorkDir, run.bid.gFileList, pdfs, encrypt));
    if (refused.isEmpty())
        return true;
    run.hooks.hideWait();
    run.prompter.message(refused, QStringLiteral("错误"), platform::Prompter::Icon::Error);
    return false;
}

QString notPackedIn(const QString& folder)
{
    return exportpack::explainExportFailure(folder, kNotPacked);
}

exportpack::LayoutPackContext layoutPackContext(ExportRun& run)
{
    exportpack::LayoutPackContext c;
    c.workDir = run.bid.gWorkDir;
    c.fileList = run.bid.gFileList;
    c.workListFile = run.bid.gWorkListFile;
    c.project = run.bid.gProject;
    c.projectFileName = QFileInfo(run.bid.gProjectXmlFile).fileName();
    c.prompter = &run.prompter;
    IExportHooks* hooks = &run.hooks;
    c.progress = [hooks](int) { hooks->pumpMessages(); };
    // The raw directory list, so that the walk adds nothing to the open project.
    auto dirs = std::make_shared<std::vector<pugi::xml_node>>();
    if (run.bid.gProject)
        for (pugi::xml_node d : run.bid.gProject->dom().child("DIRECTORIES").children("DIRECTORY"))
            dirs->push_back(d);
    c.underPart = [dirs](const QString& id, const QString& fbh, const QString& part) {
        bool bz = false;
        docgen::pdf::isWJLBChildNodes(*dirs, id, fbh, part, bz);
        return bz;
    };
    return c;
}

} // namespace exportroads
