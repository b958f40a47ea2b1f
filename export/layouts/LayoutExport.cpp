/*
 * Exports a generated bid as one packed file per lot, per lot and part kind, or per part. One road
 * object takes a run through fixed steps: settings and folder, work copies, then packing,
 * encryption, verification and placing part by part, and last the bill entry, attachments and
 * success window. The layouts share this path and differ in a small policy and a few branches on
 * the family. A step that returns false ends the run, the destructor cleans up, and parts placed
 * before the failure stay. The exporter methods at the end borrow fresh run state for each call.
 */
#include "export/layouts/LayoutExport.h"

#include "export/layouts/MenuExport.h"

#include "export/ExportBid.h"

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

#include <vector>

namespace exportroads {

namespace {

using Icon = platform::Prompter::Icon;

// What one layout of the family does differently.
struct FamilyPolicy {
    exportpack::LayoutPack pack;
    bool sealBySfqz;          // SFQZ "1" asks for sealed parts too (not abfd_Export)
    const char* countMessage;
    bool errorBoxes;          // failures as "错误" boxes instead of plain messages
    const char* layoutCode;   // Adbdclx of the encryption step
};

// axmfd leaves the switch for the return below it, so each path yields a policy.
FamilyPolicy policyOf(Family f)
{
    switch (f) {
    case Family::abdc:
        return {exportpack::LayoutPack::Lot, true, "签章后的文件不对！请保存文件后重新打开投标文件制作系统。", false, "2"};
    case Family::abfd:
        return {exportpack::LayoutPack::LotPart, false, "签章后的文件不对！", false, "3"};
    case Family::axmfd:
        break;
    }
    return {exportpack::LayoutPack::Part, true, "签章后的文件不对！", true, "4"};
}

// listedPart fills id and name, listParts adds work. Both texts stay raw as the generation
// recorded them, because the packer and the encryption step need them so; only targetOf turns them
// into path components.
struct Listed {
    QString work;   // the work copy
    QString id;     // the lot (abdc), the part (axmfd), the lot (abfd)
    QString name;   // the name (abdc, axmfd); the part-kind index (abfd)
};

// Where one listed part goes.
struct Target {
    // fileBase has no extension, since exportPart derives both the plain and the encrypted name
    // from it; printable is a complete file name.
    QString folder, fileBase, printable;
};

// Only the plain decimal form counts as an index: "1" gives "技术", while "01" also parses to 1 but
// differs from the number written back and is returned unchanged, as is "7".
QString kindName(const QString& index)
{
    bool ok = false;
    const int i = index.toInt(&ok);
    if (ok && i >= 0 && i < gPartKindNames.size() && index == QString::number(i))
        return gPartKindNames.at(i);
    // An index outside the table names its kind itself.
    return index;
}

// Takes the first lot whose ID matches. An empty result means no such lot or a lot without a name,
// and targetOf then falls back to the ID.
QString lotName(const opensave::OpenBidState& bid, const QString& lot)
{
    for (const auto& p : xmlbind::items(bid.gProject, "PACKAGES", "PACKAGE"))
        if (model::BIDDATA::readable<model::BIDDATA::TXMLPACKAGE>(p).findID() == lot)
            return model::BIDDATA::readable<model::BIDDATA::TXMLPACKAGE>(p).findBMC();
    return QString();
}

} // namespace

namespace {

// One export of the layout family, its steps in the order of the road; a
// step that ends the export returns false.
class FamilyExportRoad : ExportRoad {
public:
    FamilyExportRoad(ExportRun& run, Family family) : ExportRoad(run), family(family), policy(policyOf(family)) {}
    // Runs on every way out, a cancelled folder dialog included. On the menu road actExportExecute
    // took the lock and its MenuRunEnd releases it once more, so these calls must bear repeating.
    ~FamilyExportRoad()
    {
        run.hooks.busyCursor(false);
        run.setLocked(false);
        run.hooks.hideWait();
    }

    bool exportTo(const QString& startFolder);

private:
    // Returns false in each case, so a step can end with "return fail(...)". The wait window goes
    // first, or it would still stand while the box waits for an answer.
    bool fail(const QString& text) const
    {
        hooks.hideWait();
        if (policy.errorBoxes)
            run.prompter.message(text, QStringLiteral("错误"), Icon::Error);
        else
            run.prompter.message(text, QStringLiteral("提示"));
        return false;
    }
    bool listParts();
    Listed listedPart(int index) const;
    bool exportParts();
    Target targetOf(const Listed& item, int& counter) const;
    bool exportPart(const Listed& item, const Target& t);
    void listBill();
    void report();

    const Family family;
    const FamilyPolicy policy;
    std::vector<Listed> listed;
    QString XMMC, firstLot;
    // The outcome of the latest part, set by exportPart and shown by listBill.
    QString result;
    QString attachmentDir, backupDir;   // the last part's
};

// True only when every listed part was placed. The order of the first test matters: chooseFolder
// sets chosen and encrypt, which the later steps read, and a refused setting or a cancelled dialog
// ends the run before anything is sealed.
bool FamilyExportRoad::exportTo(const QString& startFolder)
{
    // A sound encryption setting, a folder, and the parts' work copies.
    if (!hasKeyValid() || !chooseFolder(startFolder, true) || !listParts())
        return false;
    // A part count that differs from the generation's is said, and the export goes on.
    if (int(listed.size()) != pdfs.gBidPdfParts.count())
        run.prompter.message(QString::fromUtf8(policy.countMessage), QStringLiteral("错误"), Icon::Error);
    // Nothing to pack ends the export.
    hooks.status(QStringLiteral("正在打包！"));
    hooks.showWait(QStringLiteral("正在打包，请稍候..."));
    hooks.pumpMessages();
    // listParts succeeds even when it finds no PDF. With three generated parts and none on disk,
    // the bidder first gets the count message (0 against 3) and then this failure.
    if (listed.empty())
        return fail(QStringLiteral("导出失败！缺少投标PDF文件，请重新生成投标文件后再导出！"));
    if (!exportParts())
        return false;
    listBill();
    // The attachments go into the last part's backup folder.
    copyAttachments(bid, attachmentDir, backupDir);
    report();
    return true;
}

// Splits the recorded value at its first bar. For abfd "A&1|x" gives id "A" and name "1", and the
// text after the bar is ignored; for the others "A|x" gives id "A" and name "x". Without a bar
// both stay empty, and listParts drops the entry.
Listed FamilyExportRoad::listedPart(int index) const
{
    const QString& entry = pdfs.tbwjStrList.at(index);
    const QString value = pdfs.gBidPdfParts.value(entry);
    const int bar = value.indexOf(QLatin1Char('|'));
    const QString head = bar < 0 ? QString() : value.left(bar);
    Listed item;
    if (family == Family::abfd) {
        const int amp = head.indexOf(QLatin1Char('&'));
        item.id = amp < 0 ? head : head.left(amp);
        item.name = amp < 0 ? QString() : head.mid(amp + 1);
    } else {
        item.id = head;
        item.name = bar < 0 ? QString() : value.mid(bar + 1);
    }
    return item;
}

// The work copies, sealed where the tender asks for it, as the generate
// button's export does.
bool FamilyExportRoad::listParts()
{
    // With HASKEY "1" and SFQZ "1", abdc and axmfd seal their parts while abfd copies them; HASKEY
    // "2" seals in all three.
    const bool sealParts =
        HASKEY == QLatin1String("2") || (policy.sealBySfqz && tender.findSFQZ() == QLatin1String("1"));
    hooks.status(QStringLiteral("保存数据包！"));
    const int total = int(pdfs.tbwjStrList.size());
    for (int i = 0; i < total; ++i) {
        Listed item = listedPart(i);
        // This is shared state, not a local: after the loop it names the last entry's PDF, the
        // file actExportClosedReason looks for when it decides whether the menu export is open.
        pdfs.gBidPdfFile = bid.gPdfOutputDir + QLatin1Char('/') + pdfs.tbwjStrList.at(i) + QStringLiteral(".pdf");
        item.work = bid.gWorkDir + QLatin1Char('/') + QFileInfo(pdfs.gBidPdfFile).fileName();
        // Removed before the test for the PDF, so a part whose PDF is missing leaves no stale work
        // copy of an earlier run.
        QFile::remove(item.work);
        // A missing PDF is skipped here and shows up as a count difference in exportTo.
        if (!QFileInfo(pdfs.gBidPdfFile).isFile())
            continue;
        if (sealParts) {
            hooks.status(QStringLiteral("投标文件签章！"));
            // The position counts from 1, and total covers every entry of the list. Any result but
            // 1 ends the export with no message from this class.
            if (hooks.seal(pdfs.gBidPdfFile, item.work, total, i + 1) != 1)
                return false;
        } else if (!copyOver(pdfs.gBidPdfFile, item.work)) {
            return fail(kNotPacked);
        }
        // abfd cannot name its folder without the kind index, the others not without the id;
        // entries lacking it are not exported.
        if (family == Family::abfd ? !item.name.isEmpty() : !item.id.isEmpty())
            listed.push_back(item);
    }
    return true;
}

// One bid file per part, each packed, encrypted and verified on its own.
bool FamilyExportRoad::exportParts()
{
    XMMC = ClientHelpers::SanitizeFileName(tender.findXMMC());
    const auto lots = xmlbind::items(bid.gProject, "PACKAGES", "PACKAGE");
    // Without lots firstLot stays empty, and the abdc folder name ends in the underscore.
    if (!lots.empty())
        firstLot = model::BIDDATA::readable<model::BIDDATA::TXMLPACKAGE>(lots.front()).findID();
    // One counter serves all parts: long names that are cut to the same beginning get different
    // numbers and so different folders.
    int counter = 0;
    for (const Listed& item : listed) {
        hooks.status(QStringLiteral("正在打包！"));
        hooks.showWait(QStringLiteral("正在打包，请稍候..."));
        // The two folder members are overwritten for each part. After the loop they name the last
        // part's folders, which exportTo hands to copyAttachments.
        const Target t = targetOf(item, counter);
        backupDir = t.folder + QStringLiteral("/备份");
        attachmentDir = backupDir + QStringLiteral("/附件");
        if (!exportPart(item, t))
            return false;
    }
    return true;
}

// Below the chosen folder, abfd goes to project/lot/kind, abdc to project_firstLot/name and axmfd
// to project/name. Tender text passes through safeComponent piece by piece, so a name cannot add a
// folder level of its own.
Target FamilyExportRoad::targetOf(const Listed& item, int& counter) const
{
    Target t;
    const QString pdfSuffix = QLatin1Char('.') + QFileInfo(item.work).suffix();
    if (family == Family::abfd) {
        // Only a lot name is cut, to 20 GBK bytes or ten Chinese characters; an ID standing in for
        // it is used whole.
        QString lot = lotName(bid, item.id);
        lot = lot.isEmpty() ? item.id : cutName(lot, 20, counter);
        const QString lotPart = safeComponent(lot);
        const QString kindPart = safeComponent(kindName(item.name));
        t.folder = chosen + QLatin1Char('/') + safeComponent(XMMC) + QLatin1Char('/') + lotPart + QLatin1Char('/')
            + kindPart;
        t.fileBase = lotPart + QLatin1Char('_') + kindPart;
        t.printable = QStringLiteral("投标文件（供打印）_") + lotPart + QLatin1Char('_') + kindPart + QLatin1Char('_')
            + pdfSuffix;
        return t;
    }
    const QString name = safeComponent(cutName(item.name.isEmpty() ? item.id : item.name, 30, counter));
    // The project name is cut to 60 bytes before the lot ID is appended, so a long project name
    // cannot push the ID out.
    if (family == Family::abdc)
        t.folder = chosen + QLatin1Char('/')
            + safeComponent(velCommon::TruncateAnsiBytes(XMMC, 60, QString()) + QLatin1Char('_')
                            + ClientHelpers::SanitizeFileName(firstLot))
            + QLatin1Char('/') + name;
    else
        t.folder = chosen + QLatin1Char('/') + safeComponent(XMMC) + QLatin1Char('/') + name;
    t.fileBase = name;
    t.printable = QStringLiteral("投标文件（供打印）_") + name + QLatin1Char('_') + pdfSuffix;
    return t;
}

// One part's bid file: the printable copies, the package under a fresh
// name until it is verified, the encryption, the verification and its place.
bool FamilyExportRoad::exportPart(const Listed& item, const Target& t)
{
    const QString ext = plainExtension(PSLB);
    const QString bidFile = t.folder + QLatin1Char('/') + safeComponent(t.fileBase + ext);
    // completeBaseName drops only the last extension: "A.1.wzs" keeps "A.1" and gets the encrypted
    // extension.
    const QString encFile = t.folder + QLatin1Char('/') + QFileInfo(bidFile).completeBaseName()
        + encryptedExtension(PSLB);
    // Creates the part's folder and its backup folder as parents, so it must come before the
    // copies and the new package.
    QDir().mkpath(attachmentDir);
    copyOver(item.work, backupDir + QLatin1Char('/') + t.printable);
    copyOver(item.work, t.folder + QLatin1Char('/') + t.printable);
    // The question covers what this run would replace: an earlier encrypted file counts only when
    // this run encrypts, and the plain file is named first when both exist.
    const QString existing = QFileInfo::exists(bidFile) ? bidFile
        : (encrypt && QFileInfo::exists(encFile)) ? encFile : QString();
    if (!existing.isEmpty()
        && !run.prompter.ask(QStringLiteral("文件\"%1\"已经存在，您确定要覆盖此文件吗？").arg(QDir::toNativeSeparators(existing)),
                             QStringLiteral("覆盖提示"))) {
        // A refusal ends the whole run, the remaining parts included.
        hooks.hideWait();
        return false;
    }
    const QString plainTemp = freshName(t.folder, ext);
    exportpack::LayoutPackContext c = layoutPackContext(run);
    bool packed = false;
    // An exception from the packer is logged and then treated like a plain failure, so the
    // half-written package is removed either way.
    try {
        packed = exportpack::EgpPack_Layout(policy.pack, plainTemp, item.work, item.id,
                                            family == Family::abfd ? item.name : item.id, c);
    } catch (const std::exception& e) {
        log4me::LogInfo(QStringLiteral("EgpPack_Layout: ") + QString::fromUtf8(e.what()));
        packed = false;
    }
    if (!packed) {
        QFile::remove(plainTemp);
        return fail(notPackedIn(t.folder));
    }
    QString encTemp;
    if (encrypt) {
        encTemp = freshName(t.folder, encryptedExtension(PSLB));
        const QString none = QStringLiteral("-1");
        // "-1" fills the place a layout has no value for: abdc passes its lot and "-1", axmfd "-1"
        // and its part, abfd the lot and the kind index.
        const QString abid = family == Family::axmfd ? none : item.id;
        const QString duan = family == Family::abdc ? none : family == Family::abfd ? item.name : item.id;
        if (!hooks.encPack(plainTemp, encTemp, backupDir, abid, duan, QString::fromLatin1(policy.layoutCode))) {
            result = QStringLiteral("加密失败");
            removeTemps(plainTemp, encTemp);
            return fail(QStringLiteral("投标文件打包失败，加密错误！"));
        }
    }
    result = QStringLiteral("成功");
    QString message;
    // Checks the very file that will be delivered, so with encryption on it is the encrypted one.
    if (!hooks.verify(encrypt ? encTemp : plainTemp, message, bid)) {
        hooks.hideWait();
        // The status says what the message says.
        const QString text = message.isEmpty() ? QStringLiteral("导出错误,文件校验失败！") : message;
        hooks.status(text);
        run.prompter.message(text, QStringLiteral("提示"));
        removeTemps(plainTemp, encTemp);
        return false;
    }
    // With encryption the part folder gets the encrypted file, and the plain package goes to the
    // backup folder under the bid file's name.
    const bool placed = encrypt
        ? exportpack::placeNewBidFile(encTemp, encFile, plainTemp, backupDir + QLatin1Char('/') + QFileInfo(bidFile).fileName())
        : exportpack::placeNewBidFile(plainTemp, bidFile);
    if (!placed) {
        hooks.status(kNotPacked);
        return fail(notPackedIn(t.folder));
    }
    if (encrypt)
        hooks.status(QStringLiteral("加密文件:") + result);
    return true;
}

// The bill map joins the file list once.
void FamilyExportRoad::listBill()
{
    hooks.status(QStringLiteral("导出文件:") + result);
    if (QFileInfo(bid.gWorkDir + QStringLiteral("/gclqd.xml")).isFile() && bid.gFileList) {
        // The count tells whether an entry was really added. On a repeated export it stays the
        // same, and the bid is not marked changed for nothing.
        const int before = bid.gFileList->Count();
        model::Annex::addEntryUnique(bid.gFileList, QStringLiteral("gclqd.xml"), QStringLiteral("gclqd"), 11);
        if (bid.gFileList->Count() > before)
            run.markChanged();
    }
}

// The folder the files went to.
void FamilyExportRoad::report()
{
    hooks.hideWait();
    hooks.status(QStringLiteral("文件导出完成:") + QDir::toNativeSeparators(chosen));
    // Several files were written, so the window names the chosen folder and offers no single
    // printable copy.
    hooks.showExportSuccess(QDir::toNativeSeparators(chosen), QString(), true);
}

} // namespace

// The road lives only inside this call, so its clean-up is done before the caller gets the result.
bool familyExport(ExportRun& run, Family family, const QString& startFolder)
{
    FamilyExportRoad road(run, family);
    return road.exportTo(startFolder);
}

bool TLayoutExporter::abdc_Export(const QString& folder)
{
    ExportRun run = m_makeRun();
    return familyExport(run, Family::abdc, folder);
}

bool TLayoutExporter::abfd_Export(const QString& folder)
{
    ExportRun run = m_makeRun();
    return familyExport(run, Family::abfd, folder);
}

bool TLayoutExporter::axmfd_Export(const QString& folder)
{
    ExportRun run = m_makeRun();
    return familyExport(run, Family::axmfd, folder);
}

bool TLayoutExporter::amldc_Export(const QString& folder)
{
    ExportRun run = m_makeRun();
    return defaultExport(run, DefaultVariant::Amldc, folder);
}

// Unlike the other four, this variant shows no folder dialog: folder is the export folder itself.
bool TLayoutExporter::axmdb_Export(const QString& folder)
{
    ExportRun run = m_makeRun();
    return defaultExport(run, DefaultVariant::Axmdb, folder);
}

} // namespace exportroads
