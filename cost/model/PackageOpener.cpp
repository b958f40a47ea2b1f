/*
 * Resolves which files of an unpacked package the workbench should open. openerManifestName turns
 * the package's extension into a manifest name, and readPackageManifest walks that manifest in the
 * extraction folder and sorts its entries by kind into an OpenedPackage. For a tender list,
 * checkTenderListSection then judges the section document the walk found. Refusals travel back as
 * display text, in OpenResult::message or as a non-empty return string, and not as XML exceptions.
 */
#include "cost/model/PackageOpener.h"

#include "common/log4me.h"

#include "cost/model/Annex.h"
#include "cost/model/PackageManifest.h"
#include "cost/model/ZT_GCLQD.h"

#include <QFileInfo>

namespace cost {

QString openerManifestName(const QString& packageFileName)
{
    // Lower-casing first makes the match independent of case, so "Plan.TKZJ" gives the same
    // manifest as "plan.tkzj".
    const QString name = QFileInfo(packageFileName).fileName().toLower();
    if (name.endsWith(QLatin1String(".tkzj")) || name.endsWith(QLatin1String(".vel")))
        return manifestFileName(PackageWriterKind::WorkbenchSave);
    if (name.endsWith(QLatin1String(".zbqdwj")) || name.endsWith(QStringLiteral(".招标清单文件")))
        return manifestFileName(PackageWriterKind::TenderList);
    return {};
}

OpenResult readPackageManifest(const QString& folder, const QString& manifestName)
{
    // ok stays false until the walk has finished. On a refusal files may already hold the paths of
    // earlier entries, so callers must test ok before using them.
    OpenResult result;
    const QString manifestPath = packageFilePath(folder, manifestName);
    if (manifestPath.isEmpty() || !QFileInfo(manifestPath).isFile()) {
        result.message = QStringLiteral("招标文件格式内部错误,缺少文件列表,无法打开!");
        return result;
    }
    const QString incomplete = QStringLiteral("文件不完整,无法正常打开");
    try {
        Annex::IXMLANNEX manifest = Annex::LoadANNEX(manifestPath);
        bool haveSection = false;
        bool haveDatabase = false;
        for (int i = 0; i < manifest->Count(); ++i) {
            Annex::IXMLFILE_ entry = manifest->Item(i);
            const int kind = entry->WJLB();
            // This test comes before the path lookup, so an entry of kind 200 or 207 may name a
            // missing file without refusing the package.
            if (kind < 201 || kind > 206) continue;
            const QString path = packageFilePath(folder, entry->WJM());
            if (path.isEmpty() || !QFileInfo(path).isFile()) {
                result.message = incomplete;
                return result;
            }
            switch (TAnnexFileKind(kind)) {
            case TAnnexFileKind::akSectionXml:
                if (haveSection) {
                    result.message = QStringLiteral("打开文件有误！只能有一个清单主文件！");
                    return result;
                }
                haveSection = true;
                result.files.sectionXml = path;
                break;
            case TAnnexFileKind::akSourceYdb:
                result.files.sourceFile = path;
                // Kinds 203 and 206 displace each other and the later entry wins: 203 followed by
                // 206 leaves sourceFile empty and ydbxFile set.
                result.files.ydbxFile.clear();
                break;
            case TAnnexFileKind::akClientDb:
                if (haveDatabase) {
                    result.message = QStringLiteral("打开文件有误！只能有一个库文件！");
                    return result;
                }
                haveDatabase = true;
                result.files.database = path;
                break;
            case TAnnexFileKind::akSourceZbwj:
                result.files.tenderListFile = path;
                break;
            case TAnnexFileKind::akSourceYdbx:
                result.files.ydbxFile = path;
                result.files.sourceFile.clear();
                break;
            default:
                break;
            }
        }
        // Of the kinds handled, 204 alone is mandatory. A manifest without a 201 entry still
        // succeeds with an empty sectionXml, which the caller has to allow for.
        if (!haveDatabase) {
            result.message = QStringLiteral("文件不完整,少数据文件,无法正常打开!");
            return result;
        }
    } catch (const xmlbind::XmlError&) {
        // A manifest that does not parse or an entry kind that is no number.
        result.message = incomplete;
        return result;
    }
    result.ok = true;
    return result;
}

QString checkTenderListSection(const QString& sectionXml)
{
    try {
        ZT_GCLQD::IXMLZT_BDXX section = ZT_GCLQD::LoadZT_BDXX(sectionXml);
        if (section->WJLX() != QLatin1String("1"))
            return QStringLiteral("该文件不是招标清单文件，不能打开！");
        if (section->BJBZ() != QLatin1String("1"))
            return QStringLiteral("该文件不是最终生成的文件，不能打开！");
    } catch (const xmlbind::XmlError& e) {
        // The parser's own text is for the log; the user is told what it means.
        LogInfo(QStringLiteral("tender list section: ") + e.message());
        // A document that does not offer the expected interface is reported as the wrong type of
        // file; other load errors are reported as damage.
        if (e.kind() == xmlbind::ErrorKind::InterfaceNotSupported)
            return QStringLiteral("该文件不是招标清单文件，不能打开！");
        return QStringLiteral("招标文件格式错误或已损坏,无法打开!");
    }
    return {};
}

} // namespace cost
