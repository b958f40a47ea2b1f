/*
 * Builds the PDFs of a bid part by part, shows and seals them, and opens the table that links
 * scoring items to their pages. CreatePartPdf has the buildPart hook write the PDF, swaps the
 * matching file list entry and switches the page's buttons by script. It also sets the certificate
 * choice to -1, which SealPartPdf later reads to decide whether to show its dialog.
 * OpenPartScoringLinks finds or creates the result file of a lot, runs the table on it and records
 * the new digest. These three share the ExportBid behind the context and dereference it without a
 * test, so it must be set.
 */
#include "export/PartPdfs.h"

#include "common/ClientHelpers.h"
#include "model/BIDDATARules.h"
#include "model/NodeWalk.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace exportpack {

namespace {

platform::Prompter& prompterOf(platform::Prompter* p)
{
    // A context without a prompter falls back to the shared instance, so callers can use the
    // reference without a null test.
    return p ? *p : platform::Prompter::instance();
}

int toIntOr0(const QString& text)
{
    // Spaces around the number are allowed; empty or non-numeric text gives 0, which partKindOf
    // treats as neither a price nor an anonymous mark.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

void log(const PartPdfContext& c, const QString& line)
{
    if (c.hooks.log)
        c.hooks.log(line);
}

void run(const PartPdfContext& c, const QString& script)
{
    if (c.page)
        c.page(script);
}

// The stored name of a file of the work folder.
QString storedName(const ExportBid& bid, const QString& file)
{
    // A file below the work folder keeps its relative path: with work folder /w/b1,
    // /w/b1/resources/a.pdf becomes resources/a.pdf. A file outside it gives a path that starts
    // with ".." or, on another drive, an absolute one, and then the bare file name is stored.
    const QString rel = QDir(bid.workDir).relativeFilePath(file);
    if (rel.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(rel))
        return QFileInfo(file).fileName();
    return rel;
}

// A private folder in the work root under a new GUID name; empty when none
// can be made.
QString newPrivateFolder(const QString& root)
{
    // The loop repeats when a name is already taken, at most 100 times. A folder that cannot be
    // made ends the search at once, because another name in the same root would hardly fare
    // better.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString dir = root + QLatin1Char('/') + ClientHelpers::NewGuidStr2();
        if (QFileInfo::exists(dir))
            continue;
        if (!QDir().mkpath(dir))
            return {};
        // Narrows access to the owner before the caller copies bid files into the folder.
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return dir;
    }
    return {};
}

QString newPdfName(const QString& dir)
{
    // Returns an unused path without creating the file; the caller's copy or seal step does that.
    QString name;
    do
        name = dir + QLatin1Char('/') + ClientHelpers::NewGuidStr2() + QStringLiteral(".pdf");
    while (QFileInfo::exists(name));
    return name;
}

QString newResultName()
{
    return QStringLiteral("resources/tb/") + ClientHelpers::NewGuidStr2() + QStringLiteral(".json");
}

bool writeEmptyObject(const QString& file)
{
    // The target folder may not exist yet, so its path is made before the write.
    QDir().mkpath(QFileInfo(file).absolutePath());
    return platform::replaceFileContents(file, QByteArrayLiteral("{}"));
}

} // namespace

PartKind partKindOf(int fbkb, int bjbz)
{
    // The anonymous mark is tested first and wins over fbkb. After that bjbz matters when fbkb is
    // 1: (1, 1) gives Price, (1, 0) gives NonPrice, and (0, 1) still gives Whole.
    if (bjbz == 2)
        return PartKind::Anonymous;
    if (fbkb == 1)
        return bjbz == 1 ? PartKind::Price : PartKind::NonPrice;
    return PartKind::Whole;
}

int manifestKind(PartKind kind)
{
    // NonPrice and Whole share 55, so building one of them replaces the entry of the other in
    // CreatePartPdf.
    switch (kind) {
    case PartKind::Anonymous: return 57;
    case PartKind::Price: return 56;
    default: return 55;
    }
}

QString manifestName(PartKind kind)
{
    switch (kind) {
    case PartKind::Anonymous: return QStringLiteral("投标文件暗标PDF");
    case PartKind::Price: return QStringLiteral("投标文件报价PDF");
    case PartKind::NonPrice: return QStringLiteral("投标文件非报价PDF");
    case PartKind::Whole: return QStringLiteral("投标PDF文件");
    }
    return {};
}

void CreatePartPdf(PartPdfContext& c, const QString& ABid, const QString& AFbkb, const QString& ABjbz,
                   const QString& BGS)
{
    ExportBid& bid = *c.bid;
    platform::Prompter& prompter = prompterOf(c.prompter);
    const PartPdfHooks& h = c.hooks;
    if (h.checkBidData && h.checkBidData()) {
        prompter.message(QStringLiteral("录入的投标内容不完整，不能生成标书文件。"), QStringLiteral("提示"));
        if (h.showFindings)
            h.showFindings();
        // The check ends the build before the wait window opens and before the file list is
        // touched; the lock is released so that the bid can be edited again.
        bid.setLocked(false);
        return;
    }
    if (h.closeExcelPage)
        h.closeExcelPage();

    const int fbkb = toIntOr0(AFbkb);
    const PartKind kind = partKindOf(fbkb, toIntOr0(ABjbz));
    // The guard exists before the wait window is shown, so the window is hidden on the failure
    // return as well as at the normal end.
    struct WaitScope {
        const PartPdfHooks& h;
        ~WaitScope()
        {
            if (h.hideWait)
                h.hideWait();
        }
    } wait{h};
    if (h.showWait)
        h.showWait(QStringLiteral("正在合并文件，请稍候..."));
    if (h.clearGenerationLists)
        h.clearGenerationLists();

    // An unset hook, an empty name and a name without a file on disk are handled alike as a failed
    // merge. Returning here leaves the old entries in place, since the replacement starts further
    // down.
    const QString file = h.buildPart ? h.buildPart(kind, ABid, toIntOr0(BGS)) : QString();
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        prompter.message(QStringLiteral("生成投标文件失败！！！！！"), QStringLiteral("提示"));
        return;
    }

    const int wjlb = manifestKind(kind);
    // Runs from the end because Delete moves the later entries down by one. Entries of the kind
    // just built are removed; entries of kind 61 stay, but their files lose the page links of this
    // part, as those refer to pages of the PDF that has just been replaced.
    for (int i = bid.fileList->Count() - 1; i >= 0; --i) {
        const auto e = bid.fileList->Item(i);
        const int k = kindOf(e);
        if (k == wjlb) {
            bid.fileList->Delete(i);
        } else if (k == 61 && h.removeLinks) {
            const QString linkFile = workPath(bid, entryAttr(e, "WJM"));
            if (!linkFile.isEmpty())
                h.removeLinks(linkFile, ABjbz, ABid);
        }
    }
    const auto entry = bid.fileList->Add();
    // The whole bid is listed under its bare file name, the other parts under their path relative
    // to the work folder.
    entry->setWJM(kind == PartKind::Whole ? QFileInfo(file).fileName() : storedName(bid, file));
    entry->setNRMC(manifestName(kind));
    entry->setWJLB(wjlb);
    entry->setBXH(ABid);
    entry->setQMSJ(upperMd5(file));
    if (kind == PartKind::Whole)
        entry->setXDLJ(QStringLiteral("1"));

    // The next seal and export ask for the certificates again.
    bid.project->childNode(QStringLiteral("YDZSQZ"))->setText(QStringLiteral("-1"));
    // The pointers are optional. The value -1 lies outside the 0 to 2 that SealPartPdf accepts as
    // a remembered choice, so its next run opens the certificate dialog.
    if (bid.sealCertKind)
        *bid.sealCertKind = -1;
    if (bid.encCertKind)
        *bid.encCertKind = -1;
    if (bid.sealCertKindRemembered)
        *bid.sealCertKindRemembered = false;
    if (bid.encCertKindRemembered)
        *bid.encCertKindRemembered = false;

    // The page elements depend on whether the bid is split and on the part index: 2 for anonymous,
    // 1 for price, 0 for the other two kinds. The returned suffix completes the names of three
    // buttons, which can be used now that the PDF exists.
    const bool staged = fbkb == 1;
    const int part = kind == PartKind::Anonymous ? 2 : kind == PartKind::Price ? 1 : 0;
    const PartIds ids = partIds(staged, part);
    const QString suffix = QString::fromLatin1(ids.suffix);
    for (const char* b : {"btn_chakan_", "btn_qianzhang_", "btn_psxdw_"})
        run(c, scriptRemoveAttribute(QString::fromLatin1(b) + suffix, QStringLiteral("disabled")));

    // Looks at the whole list again, the new entry included. The array index is the kind minus 55,
    // so a price entry of kind 56 sets has[1]. An XDLJ of 2 counts as sealed in the tests below.
    bool has[3] = {false, false, false};
    bool sealed55 = false, sealed56 = false;
    for (int i = 0; i < bid.fileList->Count(); ++i) {
        const auto e = bid.fileList->Item(i);
        const int k = kindOf(e);
        if (k >= 55 && k <= 57)
            has[k - 55] = true;
        if (entryAttr(e, "XDLJ") == QLatin1String("2")) {
            sealed55 = sealed55 || k == 55;
            sealed56 = sealed56 || k == 56;
        }
    }
    const bool nonPrice = ExportBid::flag(bid.hasNonPricePart);
    const bool price = ExportBid::flag(bid.hasPricePart);
    const bool anonymous = ExportBid::flag(bid.hasAnonymousPart);
    const model::BIDDATA::TXMLPROJECT& tender = model::BIDDATA::readable(bid.project);
    const bool sealing = tender.findSFQZ() == QLatin1String("1") || tender.findHASKEY() == QLatin1String("2");
    const QString exportButton = QStringLiteral("btn_daochu");
    // With sealing in use, a new price, non-price or whole PDF has no seal yet, so export is
    // disabled. An anonymous PDF needs no seal here: export opens if 55 and 56 are sealed, or not
    // required, and 57 exists. Without sealing it is enough that each required part exists. If a
    // condition fails, the button keeps its state.
    if (sealing) {
        if (kind == PartKind::Anonymous) {
            if ((sealed55 || !nonPrice) && (sealed56 || !price) && (has[2] || !anonymous))
                run(c, scriptRemoveAttribute(exportButton, QStringLiteral("disabled")));
        } else {
            run(c, scriptSetAttribute(exportButton, QStringLiteral("disabled"), QStringLiteral("disabled")));
        }
    } else if ((has[0] || !nonPrice) && (has[1] || !price) && (has[2] || !anonymous)) {
        run(c, scriptRemoveAttribute(exportButton, QStringLiteral("disabled")));
    }

    run(c, scriptShowPicture(QString::fromLatin1(ids.scHolder), QString::fromLatin1(ids.scPicture),
                             QString::fromLatin1(kBuildPicture)));
    run(c, scriptSetInner(QString::fromLatin1(ids.qzHolder), QString()));
    run(c, scriptSetInner(QStringLiteral("veljk_dclj"), QString()));

    bid.setChanged();
    if (h.pumpMessages)
        h.pumpMessages();
    prompter.message(QStringLiteral("生成成功！"), QStringLiteral("提示"));
}

void ViewPartPdf(PartPdfContext& c, const QString& AFileName)
{
    // A missing file gets a message, while an existing file that is not a PDF is ignored silently.
    // The extension is compared in lower case, so ".PDF" is accepted.
    if (!QFileInfo(AFileName).isFile()) {
        prompterOf(c.prompter).message(QStringLiteral("没有找到生成的文件，请重新生成！"), QStringLiteral("提示"));
        return;
    }
    if (QFileInfo(AFileName).suffix().toLower() != QLatin1String("pdf"))
        return;
    if (c.hooks.showPdf)
        c.hooks.showPdf(AFileName);
}

int SealPartPdf(PartPdfContext& c, const QString& AFileName)
{
    ExportBid& bid = *c.bid;
    platform::Prompter& prompter = prompterOf(c.prompter);
    // Sealing works on copies, so the part file stays as it was until the sealed result exists.
    // The private folder lies in the work root or, when none is set, beside the work folder.
    const QString dir = newPrivateFolder(bid.workRoot.isEmpty() ? QFileInfo(bid.workDir).absolutePath()
                                                                : bid.workRoot);
    // The folder holds copies of the bid: it goes when the call ends.
    struct DirScope {
        QString dir;
        ~DirScope()
        {
            // The test for an empty name is essential: QDir takes an empty path as the current
            // folder, and removeRecursively would then delete that.
            if (!dir.isEmpty())
                QDir(dir).removeRecursively();
        }
    } scope{dir};
    if (dir.isEmpty()) {
        prompter.message(QStringLiteral("签章失败！不能复制生成的投标文件！请检查文件是否被锁定！"),
                         QStringLiteral("提示"));
        return -1;
    }
    const QString input = newPdfName(dir);
    const QString output = newPdfName(dir);
    if (!platform::replaceFileWithCopy(AFileName, input)) {
        prompter.message(QStringLiteral("签章失败！不能复制生成的投标文件！请检查文件是否被锁定！"),
                         QStringLiteral("提示"));
        return -1;
    }
    bool ok = false;
    // toInt gives 0 on failure, which is itself a valid certificate kind, so unreadable or empty
    // text has to be turned into -1 explicitly.
    int remembered = model::BIDDATA::readable(bid.project).findYDZSQZ().trimmed().toInt(&ok);
    if (!ok)
        remembered = -1;
    int sealKind = remembered;
    // A remembered kind from 0 to 2 is used without asking. Otherwise the dialog decides, and its
    // result is written to YDZSQZ before sealing starts, so the choice remains even if the seal
    // then fails. A cancelled or unset dialog ends the call without a message.
    if (remembered >= 0 && remembered <= 2) {
        if (bid.sealCertKind)
            *bid.sealCertKind = remembered;
    } else {
        if (bid.certChoiceConfirmed)
            *bid.certChoiceConfirmed = false;
        const bool confirmed = c.hooks.chooseSealCert && c.hooks.chooseSealCert();
        if (!confirmed)
            return -1;
        sealKind = bid.sealCertKind ? *bid.sealCertKind : 0;
        bid.project->childNode(QStringLiteral("YDZSQZ"))->setText(QString::number(sealKind));
    }
    const int sealed = c.hooks.seal ? c.hooks.seal(input, output, 1, 1, sealKind) : 0;
    if (sealed != 1)
        return -1;
    // A result of 1 from the seal routine is not enough: the output file must exist too before it
    // replaces the part file.
    if (!QFileInfo(output).isFile() || !platform::replaceFileWithCopy(output, AFileName)) {
        prompter.message(QStringLiteral("签章失败！不能替换签章后的投标文件！请检查文件是否被锁定！"),
                         QStringLiteral("提示"));
        return -1;
    }
    return 0;
}

int OpenPartScoringLinks(PartPdfContext& c, const QString& AFileName, const QString& ABid, const QString& AFbkb,
                         const QString& ABjbz)
{
    ExportBid& bid = *c.bid;
    log(c, QStringLiteral("wjdc_an_PSXGL : pdf file:") + AFileName + QStringLiteral("; bid:") + ABid
               + QStringLiteral("; fbkb:") + AFbkb + QStringLiteral("; bjbz:") + ABjbz);
    QString itemsName;
    QString resultName;
    bool lotEntry = false;
    // Collects the scoring item file (kind 60) and the link result file of this lot (kind 61); if
    // several match, the last one is used. An entry without a name receives a new one, and a
    // missing file is created as an empty object so that the table has something to read.
    for (int i = 0; i < bid.fileList->Count(); ++i) {
        const auto e = bid.fileList->Item(i);
        const int k = kindOf(e);
        if (k == 60) {
            itemsName = entryAttr(e, "WJM");
            log(c, QStringLiteral("PSXGL : in json file:") + itemsName);
        } else if (k == 61 && entryAttr(e, "BXH") == ABid) {
            lotEntry = true;
            resultName = entryAttr(e, "WJM");
            log(c, QStringLiteral("PSXGL : out json file:") + resultName);
            if (resultName.isEmpty()) {
                resultName = newResultName();
                e->setWJM(resultName);
                log(c, QStringLiteral("PSXGL : out json error01 :") + itemsName);
            }
            const QString file = workPath(bid, resultName);
            if (!file.isEmpty() && !QFileInfo::exists(file)) {
                writeEmptyObject(file);
                log(c, QStringLiteral("PSXGL : out json error02 :") + itemsName);
            }
        }
    }
    const QString itemsFile = workPath(bid, itemsName);
    // Without the item file there is nothing to link, so the table is not opened; the return value
    // is 0 here as well.
    if (itemsName.isEmpty() || itemsFile.isEmpty() || !QFileInfo(itemsFile).isFile()) {
        log(c, QStringLiteral("PSXGL : 没有评分关联项文件 PfglFile:") + itemsName);
        prompterOf(c.prompter).message(QStringLiteral("没有评分关联项信息，不能打开评分关联窗口！"),
                                       QStringLiteral("提示"));
        return 0;
    }
    // The first opening for a lot creates its result file and a kind 61 entry carrying the lot in
    // BXH, by which the next call finds it.
    if (!lotEntry) {
        resultName = newResultName();
        log(c, QStringLiteral("PSXGL : 新建 out json strGljgFile:") + resultName);
        const QString file = workPath(bid, resultName);
        if (!QFileInfo::exists(file)) {
            writeEmptyObject(file);
            log(c, QStringLiteral("PSXGL : 新建 out json strGljgFile:{}"));
        }
        const auto e = bid.fileList->Add();
        e->setWJM(resultName);
        e->setNRMC(QStringLiteral("评审项关联结果文件"));
        e->setWJLB(61);
        e->setBXH(ABid);
    }

    ScoringTableFields f;
    QString word;
    if (ABjbz == QLatin1String("2"))
        word = QStringLiteral("暗标文件");
    else if (AFbkb == QLatin1String("1"))
        word = ABjbz == QLatin1String("1") ? QStringLiteral("报价文件") : QStringLiteral("非报价文件");
    else
        word = QStringLiteral("投标文件");
    // Key 1 is the file the scoring table opens with. The word put into the second and third maps
    // must be one of those kindWords() knows in PfglHtmlMainLogic.cpp, since stored references
    // begin with it and are recognised by it.
    f.FPfglPdfFiles1.insert(1, AFileName);
    f.FPfglPdfFiles2.insert(1, word);
    f.FPfglPdfFiles3.insert(1, word);
    f.FPfglJsonFile = itemsFile;
    f.FGltjJsonFile = workPath(bid, resultName);
    f.FBID = ABid;
    f.Fbz_FBKB = AFbkb;
    f.Fbz_BJBZ = ABjbz;
    if (c.hooks.showScoringTable)
        c.hooks.showScoringTable(f);

    // The table is modal and may have rewritten the result file, so the digest is taken after it
    // closes. Taken earlier, QMSJ would describe the old contents.
    for (int i = 0; i < bid.fileList->Count(); ++i) {
        const auto e = bid.fileList->Item(i);
        if (kindOf(e) != 61 || entryAttr(e, "BXH") != ABid)
            continue;
        const QString digest = upperMd5(workPath(bid, entryAttr(e, "WJM")));
        e->setQMSJ(digest);
        log(c, QStringLiteral("PSXGL QMSJ :") + digest);
    }
    bid.setChanged();
    return 0;
}

} // namespace exportpack
