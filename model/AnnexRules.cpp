/*
 * Holds the rules for a tender's attachment manifest and the walks that apply them when a work
 * folder is opened, a package is built and a package is verified. Small predicates say what each
 * entry kind (WJLB) demands, and the walks ask them entry by entry. Stored paths (WJM) are
 * resolved against a root folder before a file is touched, and an empty result means there is no
 * usable file. renewDigests writes the QMSJ values that verifyPackageManifest later compares, so
 * both depend on the text form fileDigest produces.
 */
#include "model/AnnexRules.h"

#include "model/NodeWalk.h"
#include "model/StoredPath.h"
#include "model/XmlFile.h"
#include "model/XmlText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace model::Annex {

// Kinds not listed fall to true, so a new kind needs its file at opening until it is added here.
bool openRequiresFile(int kind)
{
    switch (kind) {
    case 0: case 2: case 4: case 7: case 11: case 12: case 13:
        return false;
    default:
        return true;
    }
}

const std::set<int>& saveRebuiltKinds()
{
    static const std::set<int> kinds{2, 7, 11, 16, 22, 50, 204, 225};
    return kinds;
}

bool saveRebuildsKind(int kind) { return saveRebuiltKinds().count(kind) != 0; }

// Kinds 6 and 7 depend on sfdcXdoc: an empty value or "1" takes them along, "0" leaves them out.
// Unlisted kinds are packed.
bool packingTakesKind(int kind, const QString& sfdcXdoc)
{
    switch (kind) {
    case 0: case 3: case 16: case 55: case 56: case 57:
        return false;
    case 6: case 7:
        return sfdcXdoc.isEmpty() || sfdcXdoc == QLatin1String("1");
    default:
        return true;
    }
}

// The kinds listed here skip only the digest comparison; verifyPackageManifest still wants their
// files to exist.
bool verifierChecksDigest(int kind)
{
    switch (kind) {
    case 55: case 56: case 60: case 61: case 204:
        return false;
    default:
        return true;
    }
}

// The position in the list gives the kind, from 50 for the first name to 54 for the last, the
// range checkPackageComplete accepts as a volume. A name inserted in the middle would shift the
// kinds after it. The match is exact, and an unknown name gives -1.
int volumeKind(const QString& volumeName)
{
    static const QStringList volumes{QStringLiteral("商务"), QStringLiteral("技术"), QStringLiteral("服务"),
                                     QStringLiteral("报价"), QStringLiteral("其它")};
    const int i = volumes.indexOf(volumeName);
    return i < 0 ? -1 : 50 + i;
}

// Reads in pieces of 64 KiB, so memory use does not grow with the file. An empty file has a digest
// too; nullopt means only that opening or reading failed. The upper-case form matters, because the
// verifier compares the text exactly.
std::optional<QString> fileDigest(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QCryptographicHash md5(QCryptographicHash::Md5);
    char buffer[64 * 1024];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) != 0) {
        // A read interrupted by a signal is repeated; any other error discards the partial digest.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        md5.addData(QByteArrayView(buffer, got));
    }
    ::close(fd);
    return QString::fromLatin1(md5.result().toHex().toUpper());
}

// Result i belongs to paths[i] whichever thread computed it, and nullopt marks a file that could
// not be read.
std::vector<std::optional<QString>> fileDigests(const QStringList& paths)
{
    std::vector<std::optional<QString>> out(static_cast<size_t>(paths.size()));
    // Many small files cost more in system calls than in hashing: several
    // threads keep the disk and the cores busy.
    std::atomic<qsizetype> next{0};
    // fetch_add gives each index to exactly one thread, and each thread writes only the elements
    // it drew from a vector that is already full size, so no lock is needed.
    auto worker = [&] {
        for (qsizetype i; (i = next.fetch_add(1)) < paths.size();)
            out[static_cast<size_t>(i)] = fileDigest(paths.at(i));
    };
    // Uses at most 8 threads and no more than the reported cores: 63 files give 63/64 + 1 = 1
    // thread, 200 files give 4 if the machine has them. hardware_concurrency may report 0, hence
    // the lower bound of 1.
    const unsigned n = std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()),
                                          static_cast<unsigned>(std::min<qsizetype>(paths.size() / 64 + 1, 8)));
    std::vector<std::thread> threads;
    // Counting starts at 1 because the calling thread works as well; a short list starts no extra
    // thread.
    for (unsigned t = 1; t < n; ++t)
        threads.emplace_back(worker);
    worker();
    for (std::thread& t : threads)
        t.join();
    return out;
}

QString entryFile(const QString& root, const IXMLFILE_& entry)
{
    return xmlbind::resolveStoredPath(root, entry->findAttribute(QStringLiteral("WJM")).value_or(QString()));
}

// nullopt covers both a missing WJLB and one that is no 32-bit integer. Callers differ in what
// they make of it: opening and verifying fail the manifest, while packing and removeKinds pass
// over the entry.
std::optional<int> entryKind(const IXMLFILE_& entry)
{
    const auto raw = entry->findAttribute(QStringLiteral("WJLB"));
    if (!raw)
        return std::nullopt;
    int value = 0;
    bool overflow = false;
    if (!xmlbind::parseInt32(*raw, &value, &overflow))
        return std::nullopt;
    return value;
}

// Cuts after the first underscore only: "12_A_B" gives "A_B", and a name without one stays whole.
QString workbookKey(const QString& nrmc)
{
    const int i = nrmc.indexOf(QLatin1Char('_'));
    return i < 0 ? nrmc : nrmc.mid(i + 1);
}

// A path that cannot be normalised is still comparable by its text with the slashes unified, so
// "a\b" and "a/b" give one key.
static QString samePathKey(const QString& wjm)
{
    QString rel;
    if (xmlbind::normaliseStoredPath(wjm, &rel))
        return rel;
    return QString(wjm).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// Kind and path key together identify an entry, so one file may stand under two kinds. When a
// match exists it is returned unchanged: the nrmc and bxh passed in are not written to it.
IXMLFILE_ addEntryUnique(const IXMLANNEX& annex, const QString& wjm, const QString& nrmc,
                         int kind, const QString& bxh)
{
    const QString key = samePathKey(wjm);
    for (int i = 0; i < annex->Count(); ++i) {
        IXMLFILE_ e = annex->Item(i);
        if (entryKind(e) == kind && samePathKey(e->findAttribute(QStringLiteral("WJM")).value_or(QString())) == key)
            return e;
    }
    IXMLFILE_ e = annex->Add();
    e->setWJM(wjm);
    e->setNRMC(nrmc);
    e->setWJLB(kind);
    e->setBXH(bxh);
    return e;
}

// The extension comes from wjm in lower case and is not doubled: "Plan.PDF" with "x/1.pdf" gives
// "Plan.pdf", while "Plan.doc" with the same file gives "Plan.doc.pdf".
QString attachmentFileName(const QString& nrmc, const QString& wjm)
{
    const QString ext = QFileInfo(wjm).suffix().toLower();
    QString name = nrmc;
    if (!ext.isEmpty() && name.endsWith(QLatin1Char('.') + ext, Qt::CaseInsensitive))
        name.chop(ext.size() + 1);
    return ext.isEmpty() ? name : name + QLatin1Char('.') + ext;
}

int removeKinds(const IXMLANNEX& annex, const std::set<int>& kinds)
{
    int removed = 0;
    // Runs from the end, because a deletion moves the later entries down and a forward walk would
    // skip one.
    for (int i = annex->Count() - 1; i >= 0; --i) {
        const auto k = entryKind(annex->Item(i));
        if (k && kinds.count(*k)) {
            annex->Delete(i);
            ++removed;
        }
    }
    return removed;
}

// Collects entries and files in step, so digests[i] belongs to entries[i], and hashes them all in
// one call. An entry whose file is missing, refused or unreadable keeps the QMSJ it had.
void renewDigests(const IXMLANNEX& annex, const QString& root)
{
    const xmlbind::StoredPathRoot under(root);
    std::vector<IXMLFILE_> entries;
    QStringList files;
    for (int i = 0; i < annex->Count(); ++i) {
        IXMLFILE_ e = annex->Item(i);
        bool isFile = false;
        const QString file = under.resolve(e->findAttribute(QStringLiteral("WJM")).value_or(QString()), &isFile);
        if (file.isEmpty() || !isFile)
            continue;
        entries.push_back(e);
        files << file;
    }
    const auto digests = fileDigests(files);
    for (size_t i = 0; i < entries.size(); ++i)
        if (digests[i])
            entries[i]->setQMSJ(*digests[i]);
}

static QString nullKindMessage()
{
    return xmlbind::XmlError::conversion("Null", "Integer").message();
}

// Stops at the first failure, so the files gathered in the result may be incomplete whenever
// failure is set.
OpenWalk walkManifestAtOpen(const QString& workDir, IXMLANNEX* loaded, const RecoverMissing& recover)
{
    OpenWalk out;
    const QString manifest = QDir(workDir).filePath(QString::fromLatin1(kManifestFileName));
    if (!QFileInfo(manifest).isFile()) {
        out.failure = OpenWalkFailure::ManifestMissing;
        out.error = QStringLiteral("招标文件格式内部错误，缺少filelist.xml文件,无法打开");
        return out;
    }
    IXMLANNEX annex;
    try {
        annex = LoadANNEX(manifest);
    } catch (const xmlbind::XmlError& e) {
        out.failure = OpenWalkFailure::ManifestUnreadable;
        out.error = e.message();
        return out;
    }
    // Handed out before the entries are checked, so the caller has the parsed manifest even when
    // the walk fails later.
    if (loaded)
        *loaded = annex;

    const xmlbind::StoredPathRoot root(workDir);
    QString projectWjm;
    bool haveProject = false;
    for (int i = 0; i < annex->Count(); ++i) {
        IXMLFILE_ e = annex->Item(i);
        const auto kind = entryKind(e);
        if (!kind) {
            out.failure = OpenWalkFailure::ManifestUnreadable;
            // A missing or blank WJLB reports the Null conversion, while text such as "abc"
            // reports the OleStr one.
            out.error = e->findAttribute(QStringLiteral("WJLB")).value_or(QString()).trimmed().isEmpty()
                ? nullKindMessage()
                : xmlbind::XmlError::conversion("OleStr", "Integer").message();
            return out;
        }
        // Kinds 1, 21 and 60 are picked out further down, so exempting one of them in
        // openRequiresFile would also keep it out of the result.
        if (!openRequiresFile(*kind))
            continue;
        const QString wjm = e->findAttribute(QStringLiteral("WJM")).value_or(QString());
        bool isFile = false;
        const QString file = root.resolve(wjm, &isFile);
        // A missing file gets one chance: recover must report success and the file must then
        // really stand at the same path.
        if (file.isEmpty() || !isFile) {
            // A refused path is never handed to the recovery either.
            if (file.isEmpty() || !recover || !recover(e, file) || !QFileInfo(file).isFile()) {
                out.failure = OpenWalkFailure::FileMissing;
                out.error = QStringLiteral("招标文件中的附件不完整,无法正常打开。");
                return out;
            }
        }
        if (*kind == 1) {
            haveProject = true;
            out.projectFile = file;
        } else if (*kind == 21) {
            // Keeps the stored path, not the resolved one as for the project and scoring files. A
            // later entry with the same key replaces the earlier.
            out.workbookFiles[workbookKey(e->findAttribute(QStringLiteral("NRMC")).value_or(QString()))] = wjm;
        } else if (*kind == 60) {
            out.scoringFile = file;
        }
    }
    if (!haveProject) {
        out.failure = OpenWalkFailure::NoProjectFile;
        out.error = QStringLiteral("招标文件中缺少招标数据xml文件。");
    }
    return out;
}

bool saveWorkManifest(const IXMLANNEX& annex, const QString& workDir, QString* error)
{
    return xmlbind::saveXmlText(annex->xml(), QDir(workDir).filePath(QString::fromLatin1(kManifestFileName)),
                                xmlbind::FileForm::readable(), error);
}

bool savePackageManifest(const IXMLANNEX& annex, const QString& packDir, QString* error)
{
    return xmlbind::saveXmlText(annex->xml(), QDir(packDir).filePath(QString::fromLatin1(kManifestFileName)),
                                xmlbind::FileForm::packageIndented(), error);
}

// Builds a new manifest and leaves the open one untouched. Only the five attributes set below are
// carried over. QMSJ is copied as it stands, so a file changed since then needs renewDigests
// before the package can verify.
IXMLANNEX takeOverForPackage(const IXMLANNEX& open, const QString& sfdcXdoc)
{
    IXMLANNEX out = NewANNEX();
    for (int i = 0; i < open->Count(); ++i) {
        IXMLFILE_ e = open->Item(i);
        const auto kind = entryKind(e);
        if (!kind || !packingTakesKind(*kind, sfdcXdoc))
            continue;
        IXMLFILE_ n = out->Add();
        n->setWJM(e->findAttribute(QStringLiteral("WJM")).value_or(QString()));
        n->setNRMC(e->findAttribute(QStringLiteral("NRMC")).value_or(QString()));
        n->setWJLB(*kind);
        n->setBXH(e->findAttribute(QStringLiteral("BXH")).value_or(QString()));
        n->setQMSJ(e->findAttribute(QStringLiteral("QMSJ")).value_or(QString()));
    }
    return out;
}

// Looks at the manifest only, not at the files. A single volume entry is enough; otherwise each
// requested part needs its own kind. With nonPrice and price requested, entry 4 alone is
// incomplete, 4 with 12 passes, and 52 alone passes.
QString checkPackageComplete(const IXMLANNEX& package, const TenderParts& parts)
{
    bool has4 = false, has12 = false, has13 = false, hasVolume = false;
    for (int i = 0; i < package->Count(); ++i) {
        const auto kind = entryKind(package->Item(i));
        if (!kind)
            continue;
        has4 |= *kind == 4;
        has12 |= *kind == 12;
        has13 |= *kind == 13;
        hasVolume |= *kind >= 50 && *kind <= 54;
    }
    const bool complete = hasVolume
        || ((!parts.nonPrice || has4) && (!parts.price || has12) && (!parts.blind || has13));
    return complete ? QString() : QStringLiteral("生成的投标文件不完整，不能导出！");
}

// An empty return means the package passed. The incomplete messages differ only in their
// exclamation marks: one for a missing manifest, two for a missing file, three for a digest that
// does not match.
QString verifyPackageManifest(const QString& packageDir, QString* projectFile, int* projectEntries)
{
    if (projectFile)
        projectFile->clear();
    if (projectEntries)
        *projectEntries = 0;
    const QString manifest = QDir(packageDir).filePath(QString::fromLatin1(kManifestFileName));
    if (!QFileInfo(manifest).isFile())
        return QStringLiteral("文件校验出错，投标文件不完整！");
    const QString unreadable = QStringLiteral("文件校验出错，投标数据文件不能正常解析！");
    IXMLANNEX annex;
    try {
        annex = LoadANNEX(manifest);
    } catch (const xmlbind::XmlError&) {
        return unreadable;
    }
    for (int i = 0; i < annex->Count(); ++i) {
        IXMLFILE_ e = annex->Item(i);
        // A kind that is no number fails the manifest, as its integer
        // reading does.
        const auto kind = entryKind(e);
        if (!kind)
            return unreadable;
        const QString file = entryFile(packageDir, e);
        // Set before the file checks, so both outputs may be filled although an error is returned.
        // With several entries of kind 1 projectFile holds the last, and projectEntries lets the
        // caller notice.
        if (*kind == 1 && projectFile)
            *projectFile = file;
        if (*kind == 1 && projectEntries)
            ++*projectEntries;
        if (file.isEmpty() || !QFileInfo(file).isFile())
            return QStringLiteral("文件校验出错，投标文件不完整！！");
        if (!verifierChecksDigest(*kind))
            continue;
        const auto digest = fileDigest(file);
        // A missing QMSJ reads as an empty string and therefore fails, as does a digest in lower
        // case.
        if (!digest || *digest != e->findAttribute(QStringLiteral("QMSJ")).value_or(QString()))
            return QStringLiteral("文件校验出错，投标文件不完整！！！");
    }
    return QString();
}

// A manifest without an entry of kind 207 is no error: message and pdf both come back empty, so
// the caller must look at both.
QString findBidListPdf(const QString& extractedDir, const QString& manifestName, QString* pdf)
{
    pdf->clear();
    IXMLANNEX annex;
    const QString manifest = QDir(extractedDir).filePath(manifestName);
    if (!QFileInfo(manifest).isFile())
        return QStringLiteral("投标清单文件格式内部错误,不存在filelist.xml文件!");
    try {
        annex = LoadANNEX(manifest);
    } catch (const xmlbind::XmlError& e) {
        return e.message();
    }
    for (int i = 0; i < annex->Count(); ++i) {
        IXMLFILE_ e = annex->Item(i);
        if (entryKind(e) != 207)
            continue;
        const QString file = entryFile(extractedDir, e);
        if (file.isEmpty() || !QFileInfo(file).isFile())
            break;
        // A second PDF makes the choice ambiguous, so the first is withdrawn along with the error.
        if (!pdf->isEmpty()) {
            pdf->clear();
            return QStringLiteral("投标清单文件格式错误,存在多个清单投标PDF文件！");
        }
        *pdf = file;
    }
    return QString();
}

// Lists the FILE elements without rejecting one: a kind that is no number becomes -1, and an entry
// with a blank path stays in the list with an empty file and exists false. A null fileList gives
// an empty list.
std::vector<ManifestEntry> manifestEntries(const xmlbind::IXMLNode& fileList, const QString& workDir)
{
    std::vector<ManifestEntry> out;
    if (!fileList)
        return out;
    for (const xmlbind::IXMLNode& f : fileList->childElements()) {
        if (f->nodeName() != QLatin1String("FILE"))
            continue;
        ManifestEntry e;
        e.wjm = xmlbind::attributeText(f, "WJM");
        e.nrmc = xmlbind::attributeText(f, "NRMC");
        e.bxh = xmlbind::attributeText(f, "BXH");
        e.xzdz = xmlbind::attributeText(f, "XZDZ");
        bool ok = false;
        const int kind = xmlbind::attributeText(f, "WJLB").trimmed().toInt(&ok);
        e.wjlb = ok ? kind : -1;
        if (!e.wjm.trimmed().isEmpty())
            e.file = xmlbind::resolveStoredPath(workDir, e.wjm);
        e.exists = !e.file.isEmpty() && QFileInfo(e.file).isFile();
        out.push_back(e);
    }
    return out;
}

} // namespace model::Annex
