#include "export/layouts/MenuExport.h"

#include "export/layouts/LayoutExport.h"

#include "export/ExportBid.h"

#include "common/BidEncDec.h"
#include "common/ClientHelpers.h"
#include "common/log4me.h"
#include "common/velCommon.h"
#include "model/AnnexRules.h"
#include "model/BIDDATARules.h"
#include "model/NodeWalk.h"
#include "platform/Prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace exportroads {

namespace {

using Icon = platform::Prompter::Icon;

const QString kHint = QStringLiteral("提示");
const QString kError = QStringLiteral("错误");
const QString kMissingPdf = QStringLiteral("导出投标文件失败！缺少投标PDF文件，请重新生成投标文件后再导出！");
const QString kPrintable = QStringLiteral("投标文件（供打印）");
// The manifest kind of the anonymous part's copy.
constexpr int kAnonymousKind = 13;

std::optional<int> asInt(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

void addEntry(const opensave::OpenBidState& bid, const QString& wjm, int kind, const QString& bxh,
              const QString& qmsj)
{
    const auto e = bid.gFileList->Add();
    e->setWJM(wjm);
    e->setNRMC(wjm);
    e->setWJLB(kind);
    e->setBXH(bxh);
    if (!qmsj.isNull())
        e->setQMSJ(qmsj);
}

// Clean-up of one menu run, whatever way it ends.
struct MenuRunEnd {
    ExportRun& run;
    bool component = false;
    ~MenuRunEnd()
    {
        run.hooks.busyCursor(false);
        run.hooks.hideWait();
        run.setLocked(false);
        // Each removal marks the bid changed: the menu export stays closed
        // until the bid is saved.
        run.removeKinds(exportEntryKinds());
        if (component)
            run.hooks.releaseEncryption(run.EncCertKind != 1);
    }
};

} // namespace

bool actExportEnabled(const opensave::OpenBidState& bid, const docgen::pdf::BidPdfOutputs& pdfs)
{
    return actExportClosedReason(bid, pdfs).isEmpty();
}

QString actExportClosedReason(const opensave::OpenBidState& bid, const docgen::pdf::BidPdfOutputs& pdfs)
{
    if (bid.isLocked)
        return QStringLiteral("正在执行其他操作，完成后才能导出文件。");
    if (!bid.isSelectedPackage)
        return QStringLiteral("请先在“选择分包”中选择投标的标段，再生成标书并导出文件。");
    if (pdfs.gBidPdfFile.isEmpty() || !QFileInfo(pdfs.gBidPdfFile).isFile())
        return QStringLiteral("请先执行“生成标书”，再导出文件。");
    if (bid.FCreatePdfCount != bid.FSaveCount)
        return QStringLiteral("生成标书后投标内容又保存过，请重新执行“生成标书”后再导出文件。");
    if (bid.ContentChanged)
        return QStringLiteral("生成标书后投标内容有修改，请保存并重新执行“生成标书”后再导出文件。");
    return {};
}

void actExportExecute(ExportRun& run)
{
    // One export at a time; the bid stays locked until the run ends.
    if (run.bid.isLocked)
        return;
    run.hooks.hideWait();
    run.setLocked(true);
    MenuRunEnd end{run, false};
    // A bid saved since its PDFs were generated must be generated again.
    if (run.bid.FCreatePdfCount != run.bid.FSaveCount) {
        run.prompter.message(QStringLiteral("标书内容已修改，请重新生成标书后再执行导出！"), kHint);
        return;
    }
    // An encryption setting that is neither off nor a number of key holders
    // would encrypt without a component: refused before anything is written.
    const QString HASKEY = run.project().findHASKEY();
    if (!validHasKey(HASKEY)) {
        run.prompter.message(QStringLiteral("招标文件的加密设置有误，不能导出投标文件！"), kError, Icon::Error);
        return;
    }
    // The entries an earlier export added to the file list go first.
    run.hooks.busyCursor(true);
    run.removeKinds(exportEntryKinds());
    // Unsaved changes are saved first, so the package is the bid as saved.
    run.setLocked(false);
    if (run.bid.ContentChanged) {
        run.hooks.saveBid();
        run.bid.FCreatePdfCount = run.bid.FSaveCount;
    }
    run.hooks.hideWait();
    run.setLocked(true);
    // A bid the data check finds incomplete is not exported: the findings show.
    if (run.hooks.checkBidData()) {
        run.hooks.showCheckResults();
        return;
    }
    // The encryption component, for a tender whose bid is encrypted.
    if (HASKEY.toInt() > 0) {
        run.hooks.createEncryption(run.EncCertKind != 1);
        end.component = true;
    }
    // The tender's export layout picks the road.
    const QString DBDCLX = run.project().findDBDCLX();
    if (DBDCLX == QLatin1String("2"))
        familyExport(run, Family::abdc, QString());
    else if (DBDCLX == QLatin1String("3"))
        familyExport(run, Family::abfd, QString());
    else if (DBDCLX == QLatin1String("4"))
        familyExport(run, Family::axmfd, QString());
    else if (DBDCLX == QLatin1String("5"))
        defaultExport(run, DefaultVariant::Amldc, QString());
    else
        defaultExport(run, DefaultVariant::Menu, QString());
}

namespace {

// One default export, its steps in the order of the road; a step that ends
// the export returns false. amldc_Export and axmdb_Export end as their
// callers do not: the road's end does it for them.
class DefaultExportRoad : ExportRoad {
public:
    DefaultExportRoad(ExportRun& run, DefaultVariant variant)
        : ExportRoad(run), variant(variant), amldc(variant == DefaultVariant::Amldc),
          axmdb(variant == DefaultVariant::Axmdb), SFQZ(tender.findSFQZ())
    {
    }
    ~DefaultExportRoad();

    bool exportTo(const QString& folder);

private:
    // The part copies' cases: C one PDF per part, B non-price and price, D
    // the generate button's per-part copies, A the rest.
    enum class Case { A, B, C, D };

    void status(const QString& text) const
    {
        hooks.status(text);
        if (axmdb)
            hooks.pageStatus(text);
    }
    bool placeFolders();
    Case partCase() const;
    bool makeWorkCopy(const QString& pdf, const QString& work, int kind, int total, int position);
    bool copyWholeBid();
    bool copyAnonymousPart();
    bool copyPartPdfs(Case partCase);
    bool copyPartPdf(Case partCase, int index, int sealTotal, int sealPosition, int& counted);
    bool isAnonymousPart(const QString& entry) const
    {
        return pdfs.gBidPdfParts.value(entry).startsWith(QString::fromLatin1(docgen::pdf::kAnonymousPartCode) + QLatin1Char('|'));
    }
    bool partSizesDiffer() const;
    void listGenerationOutputs();
    bool keyTestPasses();
    void packAndEncrypt();
    void saveManifest();
    bool reportNotExported();
    bool verifyAndPlace();
    void report();

    const DefaultVariant variant;
    const bool amldc;
    const bool axmdb;
    const QString SFQZ;

    QString XMMC, exportDir, plainName, backupDir, attachmentDir, bidFile, encFile;
    bool foldersMade = false;
    QStringList madeDirs;   // the folders this run made, deepest first
    // The printable copies (work copy, target): written once the bid file
    // is in place, so an export that ends before leaves none.
    std::vector<std::pair<QString, QString>> printOuts;
    QString printable;   // the copy the success window offers
    bool placed = false;
    QString plainTemp, encTemp;
    QString result;
    bool exported = false;
};

DefaultExportRoad::~DefaultExportRoad()
{
    // An export that did not place its bid file leaves no folder it made.
    if (!placed)
        for (const QString& dir : madeDirs)
            QDir().rmdir(dir);
    if (variant == DefaultVariant::Amldc) {
        run.hooks.busyCursor(false);
        run.setLocked(false);
        if (foldersMade) {
            QDir().rmdir(attachmentDir);
            QDir().rmdir(backupDir);
        }
    } else if (variant == DefaultVariant::Axmdb) {
        run.hooks.hideWait();
        run.setLocked(false);
        std::set<int> kinds = exportEntryKinds();
        for (int k = 50; k <= 54; ++k)
            kinds.insert(k);
        run.removeKinds(kinds);
    }
}

bool DefaultExportRoad::exportTo(const QString& folder)
{
    // A sound encryption setting and a folder; the generate button's road
    // has its page's folder.
    if (!hasKeyValid() || !chooseFolder(folder, !axmdb) || !placeFolders())
        return false;
    // The key and its password are tested before the parts are sealed: a
    // wrong password then costs the bidder no seal.
    if (!keyTestPasses())
        return false;
    const Case parts = partCase();
    const bool copied = amldc && parts == Case::A ? copyWholeBid() : copyPartPdfs(parts);
    if (!copied)
        return false;
    listGenerationOutputs();
    packAndEncrypt();
    saveManifest();
    if (!exported)
        return reportNotExported();
    if (!verifyAndPlace())
        return false;
    placed = true;
    // The printable copies and the attachments join the bid file.
    for (const auto& [work, target] : printOuts)
        copyOver(work, target);
    copyAttachments(bid, attachmentDir, backupDir);
    report();
    return true;
}

// The export folder, its backup and attachment folders, and the replace question.
bool DefaultExportRoad::placeFolders()
{
    status(QStringLiteral("保存数据包！"));
    XMMC = tender.findXMMC();
    if (amldc) {
        exportDir = chosen + QLatin1Char('/') + safeComponent(XMMC);
        plainName = safeComponent(tender.findGYSMC() + QLatin1Char('_') + tender.findZBBH() + plainExtension(PSLB));
    } else {
        // The first lot the bid is for, as the export page names its folder
        // (a bid for lot 2 alone is no bid for lot 1).
        QString firstLot;
        const auto lots = model::BIDDATA::bidLots(bid.gProject);
        if (!lots.empty())
            firstLot = ClientHelpers::SanitizeFileName(
                model::BIDDATA::readable<model::BIDDATA::TXMLPACKAGE>(lots.front()).findID());
        exportDir = chosen + QLatin1Char('/')
            + safeComponent(velCommon::TruncateAnsiBytes(ClientHelpers::SanitizeFileName(XMMC), 60, QString()) + firstLot);
        const QString supplier =
            velCommon::TruncateAnsiBytes(ClientHelpers::SanitizeFileName(tender.findGYSMC()), 60, QString());
        plainName = safeComponent(supplier + QLatin1Char('_') + tender.findZBBH() + plainExtension(PSLB));
    }
    backupDir = exportDir + QStringLiteral("/备份");
    attachmentDir = backupDir + QStringLiteral("/附件");
    bidFile = exportDir + QLatin1Char('/') + plainName;
    encFile = QFileInfo(bidFile).path() + QLatin1Char('/') + QFileInfo(bidFile).completeBaseName()
        + encryptedExtension(PSLB);
    // The question stands for the bid file this run would replace.
    const QString existing = QFileInfo::exists(bidFile) ? bidFile
        : (encrypt && QFileInfo::exists(encFile)) ? encFile : QString();
    if (!existing.isEmpty()) {
        const QString text = amldc ? QStringLiteral("文件夹\"%1\"已经存在，您确定要覆盖此文件吗？").arg(XMMC)
                                   : QStringLiteral("文件\"%1\"已经存在，您确定要覆盖此文件吗？")
                                         .arg(QDir::toNativeSeparators(existing));
        if (!run.prompter.ask(text, QStringLiteral("覆盖提示")))
            return false;
    }
    for (const QString& dir : {attachmentDir, backupDir, exportDir})
        if (!QFileInfo::exists(dir))
            madeDirs << dir;
    QDir().mkpath(attachmentDir);
    foldersMade = true;
    if (amldc) {
        hooks.showWait(QStringLiteral("正在打包，请稍候..."));
        hooks.createPdfByDir(backupDir);
        hooks.hideWait();
    }
    if (axmdb) {
        run.removeKinds(exportEntryKinds());
        hooks.hideWait();
    }
    return true;
}

// Which part copies the export makes, by the tender's PDF settings.
DefaultExportRoad::Case DefaultExportRoad::partCase() const
{
    const QString TbwjPdfScfs = tender.findTbwjPdfScfs();
    const QString FBKB = tender.findFBKB();
    if (TbwjPdfScfs == QLatin1String("1"))
        return Case::C;
    if (axmdb && TbwjPdfScfs == QLatin1String("2") && FBKB != QLatin1String("1") && PSLB != QLatin1String("0"))
        return Case::D;
    if (FBKB == QLatin1String("1"))
        return Case::B;
    return Case::A;
}

// The work copy of a part: sealed where the tender asks for it (the
// anonymous part never is).
bool DefaultExportRoad::makeWorkCopy(const QString& pdf, const QString& work, int kind, int total, int position)
{
    if (!asksSealedParts(HASKEY, SFQZ) || kind == kAnonymousKind)
        return copyOver(pdf, work);
    status(QStringLiteral("投标文件签章！"));
    return hooks.seal(pdf, work, total, position) == 1;
}

// amldc_Export's whole bid: one PDF, in the backup folder only.
bool DefaultExportRoad::copyWholeBid()
{
    const QString pdf = pdfs.gBidPdfFile;
    if (pdf.isEmpty() || !QFileInfo(pdf).isFile())
        return true;
    const QString work = bid.gWorkDir + QLatin1Char('/') + QFileInfo(pdf).fileName();
    QFile::remove(work);
    if (!makeWorkCopy(pdf, work, 4, 1, 1))
        return false;
    addEntry(bid, QFileInfo(work).fileName(), 4, QString(), ClientHelpers::FileMD5Hex(work).toUpper());
    printable = backupDir + QLatin1Char('/') + kPrintable + QLatin1Char('.') + QFileInfo(pdf).suffix();
    printOuts.emplace_back(work, printable);
    return copyAnonymousPart();
}

// The generation's anonymous part beside amldc_Export's whole bid, so the
// package holds the whole bid as the other roads pack it.
bool DefaultExportRoad::copyAnonymousPart()
{
    for (const QString& entry : pdfs.tbwjStrList) {
        const QString value = pdfs.gBidPdfParts.value(entry);
        if (!isAnonymousPart(entry))
            continue;
        const QString pdf = bid.gPdfOutputDir + QLatin1Char('/') + entry + QStringLiteral(".pdf");
        if (!QFileInfo(pdf).isFile()) {
            run.prompter.message(kMissingPdf, kHint);
            return false;
        }
        const QString work = bid.gWorkDir + QLatin1Char('/') + QFileInfo(pdf).fileName();
        QFile::remove(work);
        if (!copyOver(pdf, work))
            return false;
        addEntry(bid, QFileInfo(work).fileName(), kAnonymousKind, QString(), ClientHelpers::FileMD5Hex(work).toUpper());
        printOuts.emplace_back(work, backupDir + QLatin1Char('/') + kPrintable + QLatin1Char('-')
                                         + safeComponent(value.mid(value.indexOf('|') + 1)) + QLatin1Char('.')
                                         + QFileInfo(pdf).suffix());
    }
    return true;
}

bool DefaultExportRoad::copyPartPdfs(Case partCase)
{
    if (partCase == Case::B && pdfs.tbwjStrList.size() != 2) {
        run.prompter.message(QStringLiteral("导出失败！缺少投标PDF文件，请重新生成投标文件后再导出！"), kHint);
        return false;
    }
    int counted = 0;
    const int total = int(pdfs.tbwjStrList.size());
    // The seal tool counts the PDFs it seals: the anonymous part is none.
    int sealed = 0;
    for (const QString& entry : pdfs.tbwjStrList)
        sealed += isAnonymousPart(entry) ? 0 : 1;
    for (int i = 0, position = 0; i < total; ++i) {
        position += isAnonymousPart(pdfs.tbwjStrList.at(i)) ? 0 : 1;
        if (!copyPartPdf(partCase, i, sealed, position, counted))
            return false;
    }
    if (partCase == Case::B && !partSizesDiffer()) {
        run.prompter.message(QStringLiteral("导出投标文件失败！\r\n报价文件与非报价文件大小相同了，请先保存投标文件，"
                                            "再重新打开投标文件制件系统！"),
                             kHint);
        return false;
    }
    return true;
}

bool DefaultExportRoad::copyPartPdf(Case partCase, int index, int sealTotal, int sealPosition, int& counted)
{
    const QString& entry = pdfs.tbwjStrList.at(index);
    pdfs.gBidPdfFile = bid.gPdfOutputDir + QLatin1Char('/') + entry + QStringLiteral(".pdf");
    const QString work = bid.gWorkDir + QLatin1Char('/') + QFileInfo(pdfs.gBidPdfFile).fileName();
    QFile::remove(work);
    const bool there = QFileInfo(pdfs.gBidPdfFile).isFile();
    if (!there && partCase != Case::C) {
        run.prompter.message(kMissingPdf, kHint);
        return false;
    }
    if (there) {
        if (!amldc) {
            const QString recorded = pdfs.gBidPdfDigests.value(entry);
            if (recorded != ClientHelpers::FileMD5Hex(pdfs.gBidPdfFile).toUpper()) {
                run.prompter.message(QStringLiteral("投标PDF文件已经被修改，不能导出投标文件！"), kError, Icon::Error);
                return false;
            }
        }
        const QString value = pdfs.gBidPdfParts.value(entry);
        const int bar = value.indexOf(QLatin1Char('|'));
        const QString code = bar < 0 ? value : value.left(bar);
        const QString name = bar < 0 ? QString() : value.mid(bar + 1);
        const auto number = asInt(code);
        int kind = 4;
        if (partCase == Case::B)
            kind = number.value_or(12);
        else if (partCase != Case::C)
            kind = number.value_or(4);
        if (!makeWorkCopy(pdfs.gBidPdfFile, work, kind, sealTotal, sealPosition))
            return false;
        // Every road records the work copy's digest: the verification of
        // the package compares it.
        const QString digest = ClientHelpers::FileMD5Hex(work).toUpper();
        addEntry(bid, QFileInfo(work).fileName(), kind, partCase == Case::C ? code : name, digest);
        const QString copyName = kPrintable + QLatin1Char('-') + safeComponent(name) + QLatin1Char('.')
            + QFileInfo(pdfs.gBidPdfFile).suffix();
        printOuts.emplace_back(work, backupDir + QLatin1Char('/') + copyName);
        if (!amldc)
            printOuts.emplace_back(work, exportDir + QLatin1Char('/') + copyName);
        // The success window offers the whole bid's copy.
        if ((partCase == Case::A || partCase == Case::D) && (printable.isEmpty() || kind != kAnonymousKind))
            printable = backupDir + QLatin1Char('/') + copyName;
    }
    if (partCase == Case::C) {
        ++counted;
        hooks.status(QStringLiteral("文件数：%1").arg(counted));
        hooks.pumpMessages();
    }
    return true;
}

bool DefaultExportRoad::partSizesDiffer() const
{
    const qint64 first =
        ClientHelpers::GetFileSizeByName(bid.gWorkDir + QLatin1Char('/') + pdfs.tbwjStrList.at(0) + QStringLiteral(".pdf"));
    const qint64 second =
        ClientHelpers::GetFileSizeByName(bid.gWorkDir + QLatin1Char('/') + pdfs.tbwjStrList.at(1) + QStringLiteral(".pdf"));
    return first != second;
}

// The Word and Excel outputs of the generation. The package lists the
// project document as saved, or its own verification refuses it.
void DefaultExportRoad::listGenerationOutputs()
{
    status(QStringLiteral("整理文件..."));
    for (const char* ext : {"doc", "xls"}) {
        for (const QString& name : ClientHelpers::ListFilesByExt(bid.gPdfOutputDir, QString::fromLatin1(ext))) {
            if (name.startsWith(QLatin1Char('~')))
                continue;
            const QString target = freshName(bid.gWorkDir, QLatin1Char('.') + QFileInfo(name).suffix());
            if (!copyOver(bid.gPdfOutputDir + QLatin1Char('/') + name, target))
                continue;
            const auto e = bid.gFileList->Add();
            e->setWJM(QFileInfo(target).fileName());
            e->setNRMC(name);
            e->setWJLB(4);
            // Packed entries carry their digest, or the verification fails.
            e->setQMSJ(ClientHelpers::FileMD5Hex(target).toUpper());
        }
    }
    exportpack::refreshEntryDigests(bid.gFileList, bid.gWorkDir, bid.gProjectXmlFile);
    if (axmdb)
        status(QStringLiteral("正在保存投标文件！"));
    try {
        ClientHelpers::WriteTextToFile(bid.gFileListXml, bid.gFileList->xml(), QStringLiteral("UTF-8"), false, true);
    } catch (const std::exception& e) {
        log4me::LogInfo(QStringLiteral("filelist.xml: ") + QString::fromUtf8(e.what()));
    }
    hooks.pumpMessages();
}

// The key test of the generate button's export; a refused key or password
// ends the export, the bid stays open.
bool DefaultExportRoad::keyTestPasses()
{
    if (!axmdb || run.EncCertKind == 1 || run.EncCertKind == 2)
        return true;
    const QString JMLX = tender.findJMLX();
    const bool one = HASKEY == QLatin1String("1");
    if (SFQZ == QLatin1String("1") || HASKEY == QLatin1String("2") || (one && tender.findSFQM() != QLatin1String("0"))
        || (one && QStringList{"1", "3", "5", "7"}.contains(JMLX))) {
        hooks.hideWait();
        if (keyTestForExport(run) != KeyTestResult::Passed)
            return false;
    }
    return true;
}

// Packing into a fresh name beside the bid file.
void DefaultExportRoad::packAndEncrypt()
{
    status(QStringLiteral("正在打包！"));
    hooks.showWait(QStringLiteral("正在打包，请稍候..."));
    hooks.pumpMessages();
    plainTemp = freshName(exportDir, plainExtension(PSLB));
    bool packed = false;
    {
        exportpack::BidDataContext c;
        c.workDir = bid.gWorkDir;
        c.fileList = bid.gFileList;
        c.workListFile = bid.gWorkListFile;
        c.project = bid.gProject;
        c.HasNonPricePart = bid.HasNonPricePart;
        c.HasPricePart = bid.HasPricePart;
        // The generation made the anonymous part where the whole bid leaves
        // it out: then the package is complete only with it. Other layouts
        // print anonymous content within their parts.
        c.HasAnonymousPart = pdfs.listsPart(QString::fromLatin1(docgen::pdf::kAnonymousPartCode));
        c.prompter = &run.prompter;
        c.tb_sctbwj = hooks.billWriter();
        c.pumpMessages = [this] { hooks.pumpMessages(); };
        c.progress = [this](int) { hooks.pumpMessages(); };
        try {
            packed = exportpack::EgpPack_Ex(plainTemp, c);
        } catch (const std::exception& e) {
            log4me::LogInfo(QStringLiteral("EgpPack_Ex: ") + QString::fromUtf8(e.what()));
            packed = false;
        }
    }
    if (!packed) {
        QFile::remove(plainTemp);
        result = kNotPacked;
    } else if (encrypt) {
        encTemp = freshName(exportDir, encryptedExtension(PSLB));
        const QString none = QStringLiteral("-1");
        if (hooks.encPack(plainTemp, encTemp, backupDir, none, none, none)) {
            result = QStringLiteral("成功");
            exported = true;
        } else {
            result = QStringLiteral("加密失败");
            removeTemps(plainTemp, encTemp);
        }
        hooks.status(QStringLiteral("加密文件:") + result);
    } else {
        result = QStringLiteral("成功");
        exported = true;
    }
    hooks.status(QStringLiteral("导出文件:") + result);
}

// The file list as packed, saved for the next open.
void DefaultExportRoad::saveManifest()
{
    if (!amldc) {
        ClientHelpers::SaveXmlTextToFile(bid.gFileList->xml(), bid.gFileListXml);
        return;
    }
    try {
        ClientHelpers::WriteTextToFile(bid.gFileListXml, bid.gFileList->xml(), QStringLiteral("UTF-8"), false, true);
    } catch (const std::exception&) {
    }
}

// Packing or encryption failed: one message, nothing exported.
bool DefaultExportRoad::reportNotExported()
{
    hooks.hideWait();
    if (!result.isEmpty())
        run.prompter.message(result == kNotPacked ? notPackedIn(exportDir) : result, QStringLiteral("导出错误"),
                             Icon::Error);
    return false;
}

// The verified files take their places.
bool DefaultExportRoad::verifyAndPlace()
{
    if (axmdb)
        status(QStringLiteral("正在校验投标文件！"));
    const QString exportedTemp = encrypt ? encTemp : plainTemp;
    QString message;
    if (!hooks.verify(exportedTemp, message, bid)) {
        hooks.hideWait();
        // The status says what the message says: no "成功" stays.
        const QString text = message.isEmpty() ? QStringLiteral("导出错误,文件校验失败！") : message;
        status(text);
        run.prompter.message(text, kHint);
        removeTemps(plainTemp, encTemp);
        return false;
    }
    const bool placed = encrypt
        ? exportpack::placeNewBidFile(encTemp, encFile, plainTemp, backupDir + QLatin1Char('/') + plainName)
        : exportpack::placeNewBidFile(plainTemp, bidFile);
    if (!placed) {
        hooks.hideWait();
        status(kNotPacked);
        run.prompter.message(notPackedIn(exportDir), QStringLiteral("导出错误"), Icon::Error);
        return false;
    }
    return true;
}

void DefaultExportRoad::report()
{
    QDir().rmdir(attachmentDir);
    QDir().rmdir(backupDir);
    hooks.hideWait();
    const QString exportedFile = encrypt ? encFile : bidFile;
    if (axmdb) {
        status(QStringLiteral("文件导出完成:") + QDir::toNativeSeparators(exportDir));
        hooks.showCompletePage();
    } else {
        hooks.status(QStringLiteral("文件导出完成:") + QDir::toNativeSeparators(exportDir));
        hooks.showExportSuccess(QDir::toNativeSeparators(exportedFile), QDir::toNativeSeparators(printable), amldc);
    }
}

} // namespace

bool defaultExport(ExportRun& run, DefaultVariant variant, const QString& folder)
{
    DefaultExportRoad road(run, variant);
    return road.exportTo(folder);
}

} // namespace exportroads
