/*
 * Finds the bid PDF named in an unpacked package's manifest, counts its pages and copies it to a
 * target path. The package's extension gives the manifest name that the reader takes. The target
 * is written last, so a return at an earlier check leaves an existing target as it was.
 */
#include "cost/model/BidListPdf.h"

#include "cost/model/Annex.h"
#include "cost/model/PackageManifest.h"
#include "docgen/pdf/PDFUtils.h"
#include "model/XmlFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace cost {

QString bidListManifestName(const QString& packageFileName)
{
    // Lower-cased first, so "A.TKZJ" matches ".tkzj"; any other extension yields an empty name.
    const QString name = QFileInfo(packageFileName).fileName().toLower();
    if (name.endsWith(QLatin1String(".tbqdwj"))) return manifestFileName(PackageWriterKind::BidList);
    if (name.endsWith(QLatin1String(".zbqdwj"))) return manifestFileName(PackageWriterKind::TenderList);
    if (name.endsWith(QLatin1String(".tkzj"))) return manifestFileName(PackageWriterKind::WorkbenchSave);
    return {};
}

BidListPdfResult readBidListPdf(const QString& folder, const QString& manifestName,
                                const QString& targetPdf)
{
    BidListPdfResult result;
    const QString manifestPath = packageFilePath(folder, manifestName);
    if (manifestPath.isEmpty() || !QFileInfo(manifestPath).isFile()) {
        result.message = QStringLiteral("投标清单文件格式内部错误,不存在filelist.xml文件!");
        return result;
    }
    QString pdfPath;
    try {
        Annex::IXMLANNEX manifest = Annex::LoadANNEX(manifestPath);
        int found = 0;
        for (int i = 0; i < manifest->Count(); ++i) {
            Annex::IXMLFILE_ entry = manifest->Item(i);
            if (entry->WJLB() != int(TAnnexFileKind::akBidPdf)) continue;
            // The loop runs on past the first match to catch duplicates: a second entry makes
            // found 2 and ends the read before anything is copied.
            if (++found > 1) {
                result.message = QStringLiteral("投标清单文件格式错误,存在多个清单投标PDF文件！");
                return result;
            }
            pdfPath = packageFilePath(folder, entry->WJM());
        }
    } catch (const xmlbind::XmlError& e) {
        result.message = e.message();
        return result;
    }
    // No matching entry, or an entry whose file is absent, ends here without a message.
    if (pdfPath.isEmpty() || !QFileInfo(pdfPath).isFile()) return result;
    docgen::pdf::quarvel::QGetPdfPageCount(pdfPath, result.pageCount);
    // A count below 1 means an unreadable PDF; the reset keeps a negative count from the caller.
    if (result.pageCount < 1) {
        result.pageCount = 0;
        result.message = QStringLiteral("投标清单文件格式错误,清单投标PDF文件已损坏！");
        return result;
    }
    QFile in(pdfPath);
    QString error;
    if (!in.open(QIODevice::ReadOnly)) return result;
    // The target's folder may not exist yet, so it is made before the write.
    QDir().mkpath(QFileInfo(targetPdf).absolutePath());
    if (!xmlbind::writeFileAtomic(targetPdf, in.readAll(), &error)) {
        result.message = error;
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace cost
