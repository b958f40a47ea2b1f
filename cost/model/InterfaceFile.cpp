/*
 * Handles a zip interface file from unpacking to packing. Extraction yields a fresh folder;
 * walkWorksTree then gives the one reading order and numbering of the project tree, on which the
 * shape count, the match against a project and the packing list all rest. Section values are
 * written into a loaded document, which can be saved, and packInterfaceFile zips the files it is
 * given by name. A refused tree shows as a text rather than an exception, so callers must look at
 * it before using what the walk gathered.
 */
#include "cost/model/InterfaceFile.h"

#include "cost/model/CostFileForms.h"
#include "cost/model/CostValueForms.h"

#include "common/MachineIdentity.h"
#include "model/StoredPath.h"
#include "model/XmlFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringEncoder>
#include <QUuid>

namespace cost::interfacefile {

ziplayer::ExtractLimits interfaceFileLimits()
{
    ziplayer::ExtractLimits limits;
    limits.maxEntries = 100000;
    // The ull suffix keeps the shift in 64 bits; 8 << 30 does not fit a 32-bit int.
    limits.maxTotalSize = 8ull << 30;
    limits.maxInflateRatio = 300;
    return limits;
}

Extraction extractInterfaceFile(const QString& archive, const QString& tempRoot)
{
    Extraction result;
    QDir root(tempRoot);
    if (!root.exists() && !QDir().mkpath(tempRoot)) {
        result.status = ExtractStatus::Damaged;
        result.zip.status = ziplayer::ZipStatus::FileFailure;
        result.zip.message = QStringLiteral("无法创建文件夹: %1").arg(tempRoot);
        return result;
    }
    // mkdir fails on an existing name, so a taken GUID is simply drawn again.
    QString folder;
    // The bound is needed because mkdir fails for other reasons too, such as a parent that cannot
    // be written to; without it the loop would not end.
    for (int tries = 0; tries < 100 && folder.isEmpty(); ++tries) {
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        if (root.mkdir(name))
            folder = root.filePath(name);
    }
    if (folder.isEmpty()) {
        result.status = ExtractStatus::Damaged;
        result.zip.status = ziplayer::ZipStatus::FileFailure;
        result.zip.message = QStringLiteral("无法创建文件夹: %1").arg(tempRoot);
        return result;
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    result.zip = ziplayer::extractAll(archive, folder, {}, interfaceFileLimits());
    // The zip result is tested first, so MissingProjects says that the archive itself was unpacked
    // without error.
    if (!result.zip.ok())
        result.status = ExtractStatus::Damaged;
    else if (!QFileInfo(QDir(folder).filePath(QString::fromLatin1(kProjectsFile))).isFile())
        result.status = ExtractStatus::MissingProjects;
    if (result.ok())
        result.folder = folder;
    else
        QDir(folder).removeRecursively();
    return result;
}

QString unitWorkFile(const QString& folder, const QString& relFileName)
{
    return xmlbind::resolveStoredPath(folder, relFileName);
}

QString unitWorkPathOrThrow(const QString& folder, const QString& relFileName)
{
    const QString path = unitWorkFile(folder, relFileName);
    if (path.isEmpty())
        throw xmlbind::XmlError(xmlbind::ErrorKind::Load,
                                QStringLiteral("Cannot open file \"%1\": No such file or directory")
                                    .arg(relFileName));
    return path;
}

// --- Works tree --------------------------------------------------------------

QString walkWorksTree(const IXMLProjectfee& fee, const WorksTreeVisitor& visitor)
{
    const auto items = fee->SectionalWorks();
    // k runs on across all items: with two single projects of 2 and 1 units it takes 1, 2, 3, and
    // a unit directly under the fee then gets i 0 and k 4.
    int k = 0;
    for (int i = 0; i < items->Count(); ++i) {
        const IXMLSectionalWorks item = items->Item(i);
        // Tested before the visitor is called, so the refused item is not announced, but earlier
        // ones have been: a visitor's results are partial when a text comes back.
        if (item->SectionalWorks()->Count() > 0)
            return QString::fromUtf8(kNestedSingleText);
        if (visitor.single)
            visitor.single(i + 1, item);
        const auto refs = item->UnitWorks();
        for (int r = 0; r < refs->Count(); ++r) {
            ++k;
            if (visitor.unit)
                visitor.unit(i + 1, k, refs->Item(r));
        }
    }
    const auto direct = fee->UnitWorks();
    if (direct->Count() == 0)
        return {};
    QList<IXMLUnitWorks> refs;
    for (int r = 0; r < direct->Count(); ++r)
        refs << direct->Item(r);
    if (visitor.sectionUnits)
        visitor.sectionUnits(refs);
    for (const IXMLUnitWorks& ref : refs) {
        ++k;
        if (visitor.unit)
            visitor.unit(0, k, ref);
    }
    return {};
}

int WorksTreeShape::unitCount() const
{
    int n = sectionUnits;
    for (int c : unitsPerSingle)
        n += c;
    return n;
}

WorksTreeShape worksTreeShape(const IXMLProjectfee& fee)
{
    WorksTreeShape shape;
    // The first callback adds a 0 before that item's units are visited, so last() is the current
    // item's count and the list is not empty. After a refusal the counts cover just the items
    // before it.
    shape.refusal = walkWorksTree(fee, {[&](int, const IXMLSectionalWorks&) { shape.unitsPerSingle << 0; },
                                        [&](int i, int, const IXMLUnitWorks&) {
                                            if (i == 0)
                                                ++shape.sectionUnits;
                                            else
                                                ++shape.unitsPerSingle.last();
                                        }, {}});
    return shape;
}

QString matchProjectToTree(const WorksTreeShape& tree, const QList<int>& projectUnitsPerSingle,
                           int projectSectionUnits)
{
    if (!tree.refusal.isEmpty())
        return tree.refusal;
    if (tree.unitsPerSingle.size() != projectUnitsPerSingle.size())
        return QString::fromUtf8(kSingleMismatchText);
    // Lists compare position by position: tree [2, 1] against project [1, 2] is refused though
    // both total 3.
    if (tree.unitsPerSingle != projectUnitsPerSingle || tree.sectionUnits != projectSectionUnits)
        return QString::fromUtf8(kUnitMismatchText);
    return {};
}

// --- Section-level writes ----------------------------------------------------

QString base64Lines(const QByteArray& bytes)
{
    const QByteArray b64 = bytes.toBase64();
    QByteArray out;
    out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (qsizetype at = 0; at < b64.size(); at += 76) {
        out += b64.mid(at, 76);
        // A full chunk gets a line end even when it is the last: 57 bytes make 76 characters plus
        // CR LF, while 58 make 80, split into 76, CR LF and 4.
        if (at + 76 <= b64.size())
            out += "\r\n";
    }
    return QString::fromLatin1(out);
}

static QByteArray gbkBytes(const QString& text)
{
    QStringEncoder gbk("GBK");
    return gbk.encode(text);
}

QString producerId(const QString& programVersion)
{
    return base64Lines(gbkBytes(QStringLiteral("QUENDA_BRANLOW_A;ZENTROWWJ;") + programVersion
                                + QStringLiteral(";0")));
}

QString machineId(const QString& processorId, const QString& diskSerial, const QString& macList)
{
    // Works on its own copy and rids it of the separator, so the joined text splits into exactly
    // three parts: "a;b", "c", "d" become "a|b;c;d".
    auto part = [](QString s) { return s.replace(QLatin1Char(';'), QLatin1Char('|')); };
    return base64Lines(gbkBytes(part(processorId) + QLatin1Char(';') + part(diskSerial)
                                + QLatin1Char(';') + part(macList)));
}

QString machineIdOfThisPc()
{
    return machineId(MachineIdentity::GetProcessorIdText(), MachineIdentity::GetFirstDiskSerial(),
                     MachineIdentity::GetMacAddressList().toLower());
}

QString makeDateText(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void writeSectionLevel(const ConstructionProject::IXMLConstructionProject& project,
                       const SectionValues& values, const QString& programVersion,
                       const QString& machineIdText, const QDateTime& now)
{
    // Formatted once, so both total fields hold the same text.
    const QString total = formatCostNumber(values.total, NumberMask::D5);
    project->setSegment(values.name);
    project->TenderInfo()->TendereeInfo()->setTenderee(values.tenderee);
    project->TenderInfo()->ProxyInfo()->setProxy(values.agent);
    project->TenderInfo()->ProxyInfo()->setCertNo(values.agentNumber);
    project->ProjectInfo()->setTotal(total);
    project->Projectfee()->setTotal(total);
    project->SystemInfo()->setID1(producerId(programVersion));
    project->SystemInfo()->setID2(machineIdText);
    project->SystemInfo()->setMakeDate(makeDateText(now));
}

// --- Saving and packing ------------------------------------------------------

bool saveInterfaceDocument(const xmlbind::IXMLNode& root, const QString& fileName, QString* error,
                           platform::Durability durability)
{
    return xmlbind::writeXmlNodeFile(root->dom(), fileFormOf(CostFileForm::Indented), fileName, {}, error,
                                     durability);
}

QStringList packingList(const IXMLProjectfee& fee)
{
    QStringList names{QString::fromLatin1(kProjectsFile)};
    QSet<QString> seen;
    const QString refusal = walkWorksTree(fee, {{}, [&](int, int, const IXMLUnitWorks& ref) {
        const QString name = ref->RelFileName();
        QString key;
        // Duplicates are judged by the normalised path, but the stored spelling of the first one
        // is what gets listed.
        xmlbind::normaliseStoredPath(name, &key);
        // A name without a key is kept each time rather than dropped, so packInterfaceFile still
        // sees it and can refuse.
        if (key.isEmpty() || !seen.contains(key)) {
            seen.insert(key);
            names << name;
        }
    }, {}});
    // Names gathered before a refusal are thrown away; an accepted tree gives at least
    // Projects.xml, so an empty list means refusal.
    return refusal.isEmpty() ? names : QStringList();
}

ziplayer::ZipResult packInterfaceFile(const QString& target, const QString& folder, const QStringList& names)
{
    // Parallel lists: entry n is the archive name of source n, so both must grow together.
    QStringList sources;
    QStringList entries;
    for (const QString& name : names) {
        QString entry;
        const QString source = unitWorkFile(folder, name);
        if (source.isEmpty() || !xmlbind::normaliseStoredPath(name, &entry)) {
            ziplayer::ZipResult refused;
            refused.status = ziplayer::ZipStatus::Missing;
            refused.entry = name;
            refused.message = QStringLiteral("文件不在接口文件的文件夹中: %1").arg(name);
            return refused;
        }
        sources << source;
        entries << entry;
    }
    return ziplayer::writeArchiveFiles(target, sources, entries);
}

} // namespace cost::interfacefile
