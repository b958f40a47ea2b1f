/*
 * Keeps the list of files that make up a package and copies the kept ones into the package folder.
 * The kind given to the constructor decides the list's file name and form, which files are listed
 * under which labels, and where BXH is set. The class adds its entries through one private method
 * to a tree in memory, so the order of calls is the order in the file, and the list reaches the
 * disk only with write. A failure comes back as false and leaves earlier entries in place.
 */
#include "cost/model/PackageManifest.h"

#include "cost/model/CostValueForms.h"
#include "model/StoredPath.h"
#include "platform/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace cost {

using namespace Annex;

// The two kinds without a name of their own share the return after the switch. There is no default
// label, so a compiler can warn when a new kind is not handled.
QString manifestFileName(PackageWriterKind kind)
{
    switch (kind) {
    case PackageWriterKind::BidList: return QStringLiteral("filelisttbwj.xml");
    case PackageWriterKind::TenderList: return QStringLiteral("filelistzbwj.xml");
    case PackageWriterKind::ControlPrice:
    case PackageWriterKind::WorkbenchSave: break;
    }
    return QStringLiteral("filelistkzj.xml");
}

CostFileForm documentFormOf(PackageWriterKind kind)
{
    return kind == PackageWriterKind::TenderList ? CostFileForm::Indented : CostFileForm::Compact;
}

// Groups the kinds as manifestFileName does: a workbench save counts as a control price and gives
// "3".
QString fileKindCode(PackageWriterKind kind)
{
    switch (kind) {
    case PackageWriterKind::TenderList: return QStringLiteral("1");
    case PackageWriterKind::BidList: return QStringLiteral("2");
    case PackageWriterKind::ControlPrice:
    case PackageWriterKind::WorkbenchSave: break;
    }
    return QStringLiteral("3");
}

QString newGuidFileName(const QString& extension)
{
    return newGuidHex() + extension;
}

QString packageFilePath(const QString& folder, const QString& wjm)
{
    // Entries name files at the package root; anything with a folder part,
    // a parent step or a drive is refused before it reaches the file system.
    if (wjm.isEmpty() || wjm.contains(QLatin1Char('/')) || wjm.contains(QLatin1Char('\\'))
        || wjm == QLatin1String(".") || wjm == QLatin1String(".."))
        return {};
    // The tests above look at the text alone: "a/b.xml" and ".." give an empty path, while
    // "a..b.xml" passes, as only the exact ".." is refused. What depends on the folder is left to
    // resolveStoredPath.
    return xmlbind::resolveStoredPath(folder, wjm);
}

PackageManifest::PackageManifest(PackageWriterKind kind, const QString& bxh)
    : m_kind(kind), m_bxh(bxh.trimmed()), m_root(NewANNEX())
{
}

IXMLFILE_ PackageManifest::add(TAnnexFileKind kind, const QString& nrmc, const QString& wjm,
                               bool withBxh, const QString& bxh)
{
    IXMLFILE_ entry = m_root->Add();
    entry->setWJLB(int(kind));
    entry->setNRMC(nrmc);
    entry->setWJM(wjm);
    // withBxh decides, not the content: with an empty number the setter is still called, with an
    // empty string.
    if (withBxh) entry->setBXH(bxh);
    return entry;
}

IXMLFILE_ PackageManifest::addUnitWork(const QString& unitName, const QString& fileName)
{
    return add(TAnnexFileKind::akUnitWorkXml, unitName, fileName, false, {});
}

IXMLFILE_ PackageManifest::addSection(const QString& sectionName, const QString& fileName)
{
    // The number is passed for every kind but used only by the bid list.
    return add(TAnnexFileKind::akSectionXml, sectionName, fileName,
               m_kind == PackageWriterKind::BidList, m_bxh);
}

// A directory or a link without a target does not count as a file.
static bool present(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

static bool copyReplacing(const QString& source, const QString& target, QString* error)
{
    // A file that already lies at its target counts as copied; replacing it with itself is
    // avoided.
    if (QFileInfo(source).absoluteFilePath() == QFileInfo(target).absoluteFilePath()) return true;
    if (!platform::replaceFileWithCopy(source, target)) {
        // With a readable source the trouble is taken to be on the writing side, so the target is
        // named, otherwise the source.
        if (error) *error = QStringLiteral("复制文件出错: %1").arg(QFileInfo(source).isReadable() ? target : source);
        return false;
    }
    return true;
}

// A missing source is no failure: it returns true without an entry, so the chained calls in
// addKeptFiles go on to the next file.
bool PackageManifest::addCopied(TAnnexFileKind kind, const QString& nrmc, const QString& source,
                                const QString& wjm, bool withBxh, const QString& packFolder,
                                QString* error, const KeptFiles* copier)
{
    if (!present(source)) return true;
    // A workbench save only lists the file.
    if (m_kind != PackageWriterKind::WorkbenchSave) {
        const QString target = packFolder + QLatin1Char('/') + wjm;
        if (!QDir().mkpath(packFolder))
            return false;
        // Tested here as well, so that copyDatabase is not asked to copy a database onto itself.
        // That case goes to copyReplacing, which returns true at once.
        const bool same = QFileInfo(source).absoluteFilePath() == QFileInfo(target).absoluteFilePath();
        const bool copied = copier && copier->copyDatabase && !same ? copier->copyDatabase(source, target, error)
                                                                     : copyReplacing(source, target, error);
        if (!copied)
            return false;
    }
    // Comes after the copy, so a file that could not be copied is not listed.
    add(kind, nrmc, wjm, withBxh, m_bxh);
    return true;
}

bool PackageManifest::addKeptFiles(const KeptFiles& files, const QString& packFolder, QString* error)
{
    const auto nameOf = [](const QString& p) { return QFileInfo(p).fileName(); };
    // A given databaseName wins. Otherwise "project.db" becomes 32 hexadecimal digits and ".db";
    // suffix() returns the part after the last dot without the dot, so it is put back, and a file
    // without a suffix gets none. Each call draws a new name.
    const auto dbGuidName = [&] {
        if (!files.databaseName.isEmpty()) return files.databaseName;
        const QString suffix = QFileInfo(files.databaseFile).suffix();
        return newGuidFileName(suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    };
    const bool bid = m_kind == PackageWriterKind::BidList;
    switch (m_kind) {
    case PackageWriterKind::ControlPrice:
    case PackageWriterKind::BidList:
        // The && chain stops at the first failed copy. Only the database entry passes &files,
        // because copyDatabase applies to that file alone.
        return addCopied(TAnnexFileKind::akSourceYdb, QStringLiteral("源YDB文件"), files.sourceFile,
                         nameOf(files.sourceFile), bid, packFolder, error)
            && addCopied(TAnnexFileKind::akClientDb, QStringLiteral("客户端数据库文件"),
                         files.databaseFile, dbGuidName(), bid, packFolder, error, &files);
    case PackageWriterKind::TenderList:
        // The same first two kinds of entry, but without BXH and with another label for the
        // source, then two more files.
        return addCopied(TAnnexFileKind::akSourceYdb, QStringLiteral("导入标准备数据文件"),
                         files.sourceFile, nameOf(files.sourceFile), false, packFolder, error)
            && addCopied(TAnnexFileKind::akClientDb, QStringLiteral("客户端数据库文件"),
                         files.databaseFile, dbGuidName(), false, packFolder, error, &files)
            && addCopied(TAnnexFileKind::akSourceZbwj, QStringLiteral("源招标清单文件"),
                         files.tenderListFile, nameOf(files.tenderListFile), false, packFolder, error)
            && addCopied(TAnnexFileKind::akSourceYdbx, QStringLiteral("源YDBX文件"), files.ydbxFile,
                         nameOf(files.ydbxFile), false, packFolder, error);
    case PackageWriterKind::WorkbenchSave:
        // Here the database comes first and keeps its own name, since nothing is copied and the
        // entry has to match the file as it is; databaseName is not used.
        return addCopied(TAnnexFileKind::akClientDb, QStringLiteral("源客户端文件"),
                         files.databaseFile, nameOf(files.databaseFile), false, packFolder, error)
            && addCopied(TAnnexFileKind::akSourceYdb, QStringLiteral("源YDB文件"), files.sourceFile,
                         nameOf(files.sourceFile), false, packFolder, error)
            && addCopied(TAnnexFileKind::akSourceZbwj, QStringLiteral("源招标文件"),
                         files.tenderListFile, nameOf(files.tenderListFile), false, packFolder, error)
            && addCopied(TAnnexFileKind::akSourceYdbx, QStringLiteral("源YDBX文件"), files.ydbxFile,
                         nameOf(files.ydbxFile), false, packFolder, error);
    }
    return true;
}

bool PackageManifest::addBidPdf(const QString& pdfFile, const QString& tocJson, double bidTotal,
                                const QString& packFolder, QString* error, bool withTotal)
{
    // Other kinds and a missing PDF count as success without entries.
    if (m_kind != PackageWriterKind::BidList || !present(pdfFile)) return true;
    const QString pdfName = newGuidFileName(QStringLiteral(".pdf"));
    const QString tocName = newGuidFileName(QStringLiteral(".txt"));
    if (!QDir().mkpath(packFolder) || !copyReplacing(pdfFile, packFolder + QLatin1Char('/') + pdfName, error))
        return false;
    // Both files are in the folder before either entry is added, so the two are listed together or
    // not at all.
    if (!writeTocText(packFolder + QLatin1Char('/') + tocName, tocJson, error)) return false;
    // BXH of this entry holds the formatted bid total, not the number given to the constructor.
    add(TAnnexFileKind::akBidPdf, QStringLiteral("清单投标PDF文件"), pdfName, withTotal,
        formatCostNumber(bidTotal, NumberMask::D5));
    add(TAnnexFileKind::akBidPdfToc, QStringLiteral("清单投标PDF目录页码JSON文件"), tocName, false, {});
    return true;
}

// Can be called once all entries are added; it changes nothing in the tree.
bool PackageManifest::write(const QString& packFolder, QString* error) const
{
    const QString target = packFolder + QLatin1Char('/') + manifestFileName(m_kind);
    // The workbench's own save writes the root's markup alone: UTF-8, no
    // byte-order mark, no declaration.
    if (m_kind == PackageWriterKind::WorkbenchSave) {
        if (platform::replaceFileContents(target, m_root->xml().toUtf8(), error)) return true;
    } else if (writeCostDocument(m_root, target, documentFormOf(m_kind), error)) return true;
    // Only an empty text is filled in, so a more exact message from the write stays. Pass an empty
    // string, or an older text will remain.
    if (error && error->isEmpty()) *error = QStringLiteral("写文件出错: %1").arg(target);
    return false;
}

} // namespace cost
