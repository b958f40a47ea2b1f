#pragma once
// The zip interface file (.YDBX) as a whole: its extraction, the unit-work
// files its works tree names, the works tree's shape and numbering, the
// section-level values the export writes and the packing list.

#include "cost/model/ConstructionProject.h"

#include "common/zip/ZipArchive.h"
#include "platform/FileReplace.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace cost::interfacefile {

inline constexpr const char* kProjectsFile = "Projects.xml";
inline constexpr const char* kMissingProjectsText = "缺少标段工程XML文件！";
inline constexpr const char* kNestedSingleText = "导入出错，程序不支持多级关联的单项工程";
inline constexpr const char* kSingleMismatchText = "导入出错，单项工程信息有误！";
inline constexpr const char* kUnitMismatchText = "导入出错，单位工程信息有误！";

// --- Archive ---------------------------------------------------------------

enum class ExtractStatus { Ok, Damaged, MissingProjects };

struct Extraction {
    ExtractStatus status = ExtractStatus::Ok;
    QString folder;          // the new folder (kept only when status is Ok)
    ziplayer::ZipResult zip; // the zip layer's answer
    bool ok() const { return status == ExtractStatus::Ok; }
};

// The bounds of an interface file a user picks: XML deflates some 10 to 50
// times, a zip bomb a thousand times.
ziplayer::ExtractLimits interfaceFileLimits();

// Extracts the archive through the zip layer's safe extraction, within
// interfaceFileLimits(), into a new folder under tempRoot named by a new
// GUID (drawn again while a folder of that name exists). Projects.xml must
// be there. On failure the new folder is removed.
Extraction extractInterfaceFile(const QString& archive, const QString& tempRoot);

// The file a RelFileName names inside the extraction folder; empty when the
// name leaves the folder (.., absolute, drive letter, a link going out) and
// so counts as a missing file.
QString unitWorkFile(const QString& folder, const QString& relFileName);

// The same as the file name to give LoadUnitWorks; a name outside the
// folder throws as a missing file does (xmlbind::XmlError of kind Load).
QString unitWorkPathOrThrow(const QString& folder, const QString& relFileName);

// --- Works tree --------------------------------------------------------------

using ConstructionProject::IXMLProjectfee;
using ConstructionProject::IXMLSectionalWorks;
using ConstructionProject::IXMLUnitWorks;

struct WorksTreeVisitor {
    // Single project i (from 1), before its references.
    std::function<void(int i, const IXMLSectionalWorks& item)> single;
    // Unit project k (one running count over all items, from 1) of single i;
    // i is 0 for a unit directly under Projectfee.
    std::function<void(int i, int k, const IXMLUnitWorks& reference)> unit;
    // Before the units directly under Projectfee, when there are any: their
    // references in document order.
    std::function<void(const QList<IXMLUnitWorks>& references)> sectionUnits;
};

// Walks the tree in document order as the import reads it: the single
// projects with their units, then the units directly under Projectfee (held
// by the single project of key 0, kSectionUnitsXmid), numbered on after
// those of the single projects. Returns the refusal text, or empty: a
// SectionalWorks nested in an item stops the walk at that item, the items
// before it having been visited.
QString walkWorksTree(const IXMLProjectfee& fee, const WorksTreeVisitor& visitor);

// The tree's shape without visiting: the refusal text (empty when the whole
// tree is accepted), the number of references of each item and of the units
// directly under Projectfee.
struct WorksTreeShape {
    QString refusal;
    QList<int> unitsPerSingle;
    int sectionUnits = 0;
    int unitCount() const;
};
WorksTreeShape worksTreeShape(const IXMLProjectfee& fee);

// The export fills item i and reference k by number: the project must have
// exactly the tree's single projects, each with the tree's count of unit
// projects, and the tree's count of units directly under the section. Empty
// when they match, else the refusal text.
QString matchProjectToTree(const WorksTreeShape& tree, const QList<int>& projectUnitsPerSingle,
                           int projectSectionUnits = 0);

// --- Section-level writes ----------------------------------------------------

// Bytes in GBK, Base64 with CR LF after every 76th character (also at the
// very end when the length is a multiple of 76).
QString base64Lines(const QByteArray& bytes);
// ID1: "QUENDA_BRANLOW_A;ZENTROWWJ;" + version + ";0".
QString producerId(const QString& programVersion);
// ID2 from its three parts (";" inside a part becomes "|").
QString machineId(const QString& processorId, const QString& diskSerial, const QString& macList);
// ID2 of this PC.
QString machineIdOfThisPc();
// "yyyy-mm-dd hh:nn:ss", with "-" and ":" in any locale.
QString makeDateText(const QDateTime& when);

struct SectionValues {
    QString name;         // BDMC
    QString tenderee;     // ZBR
    QString agent;        // ZBDL
    QString agentNumber;  // ZBDLID
    double total = 0;     // XMZJ
};
// Writes Segment, Tenderee, Proxy, CertNo, both totals (five decimals,
// "."), ID1, ID2 and MakeDate; everything else stays as loaded.
void writeSectionLevel(const ConstructionProject::IXMLConstructionProject& project,
                       const SectionValues& values, const QString& programVersion,
                       const QString& machineIdText, const QDateTime& now);

// --- Saving and packing ------------------------------------------------------

// Writes the root's markup over fileName in the cost documents' indented
// form (UTF-8 declaration, two spaces per level); what stood before the
// root in the source does not come along. Written in pieces as it is made
// (a large document's on several threads); a scratch file (packed next,
// the archive flushed) need not reach the disk before it takes its name.
bool saveInterfaceDocument(const xmlbind::IXMLNode& root, const QString& fileName,
                           QString* error = nullptr,
                           platform::Durability durability = platform::Durability::Durable);

// Projects.xml, then the RelFileName of every reference the walk visits, in
// document order (a name listed once). Empty when the tree is refused.
QStringList packingList(const IXMLProjectfee& fee);

// Writes the archive from the extraction folder: each listed name under its
// normalised form ("/" separators). A name outside the folder counts as a
// missing file: nothing is written.
ziplayer::ZipResult packInterfaceFile(const QString& target, const QString& folder,
                                      const QStringList& names);

} // namespace cost::interfacefile
