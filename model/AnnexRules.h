#pragma once
// What the kind code WJLB of a manifest entry makes the open, save, packing
// and verifier roads do, and those roads' walks over a manifest. Stored
// paths (WJM) come from packages: they reach the file system only through
// xmlbind::resolveStoredPath, and an entry whose path is refused counts as a
// missing file.

#include "model/Annex.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace model::Annex {

inline constexpr const char* kManifestFileName = "filelist.xml";

// ---- the kind table
// Open requires the entry's file (every kind but 0, 2, 4, 7, 11, 12, 13).
bool openRequiresFile(int kind);
// Kinds the save removes and lists again: 2, 7, 11, 16, 22, 50, 204, 225.
bool saveRebuildsKind(int kind);
const std::set<int>& saveRebuiltKinds();
// Packing takes the entry over into the bid package's manifest: not 0, 3,
// 16, 55, 56, 57, and not 6 or 7 when the project's SfdcXdoc is non-empty
// and not "1".
bool packingTakesKind(int kind, const QString& sfdcXdoc);
// The verifier compares QMSJ with the file's digest (not 55, 56, 60, 61, 204).
bool verifierChecksDigest(int kind);
// Kinds 50 to 54: sealed volume PDFs; 50 + place in this list.
int volumeKind(const QString& volumeName);   // -1 when the name is none of them

// ---- entries
// MD5 of the file's bytes as 32 upper-case hex digits; nullopt when it
// cannot be read.
std::optional<QString> fileDigest(const QString& path);
// fileDigest of every path, computed on several threads; in order.
std::vector<std::optional<QString>> fileDigests(const QStringList& paths);
// The entry's file under root, or "" when WJM is refused (treat as missing).
QString entryFile(const QString& root, const IXMLFILE_& entry);
// Kind as an integer without creating anything; nullopt when the entry has
// no WJLB or it is no integer (an entry the open road passes by as kind 0
// would be read, so callers decide).
std::optional<int> entryKind(const IXMLFILE_& entry);
// Key of the kind-21 name map: NRMC after its first "_", all of it without.
QString workbookKey(const QString& nrmc);

// Appends an entry unless one with the same WJM (either separator) and kind
// exists; returns the new or the existing entry. Attributes are written in
// the order WJM, NRMC, WJLB, BXH.
IXMLFILE_ addEntryUnique(const IXMLANNEX& annex, const QString& wjm, const QString& nrmc,
                         int kind, const QString& bxh = QString());
// Removes every entry whose kind is in kinds; returns how many went.
int removeKinds(const IXMLANNEX& annex, const std::set<int>& kinds);
// The name an attachment's copy takes: its content name and the stored
// file's extension in lower case, once (a content name that already ends
// with it, as an uploaded file's own name does, gets no second one).
QString attachmentFileName(const QString& nrmc, const QString& wjm);
// Renews QMSJ of every entry whose file exists under root.
void renewDigests(const IXMLANNEX& annex, const QString& root);

// ---- open
// What stopped the walk; the message says it to the user.
enum class OpenWalkFailure {
    None,
    ManifestMissing,        // no filelist.xml
    ManifestUnreadable,     // it does not load, or an entry's kind is no integer
    FileMissing,            // a listed file is missing and was not recovered
    NoProjectFile,          // no kind-1 entry
};
struct OpenWalk {
    OpenWalkFailure failure = OpenWalkFailure::None;
    QString error;          // message to show ("" on success); caption "错误"
    QString projectFile;    // file of the last kind-1 entry
    QString scoringFile;    // file of the (last) kind-60 entry, "" when none
    std::map<QString, QString> workbookFiles;   // kind 21: key -> WJM
};
// Called for a required file that is missing: may restore it from the
// backup (asking the user) and returns true when the file now exists.
using RecoverMissing = std::function<bool(const IXMLFILE_& entry, const QString& target)>;
// Loads workDir/filelist.xml and walks it as the open does. Missing
// manifest: "招标文件格式内部错误，缺少filelist.xml文件,无法打开"; a listed
// file missing and not recovered: "招标文件中的附件不完整,无法正常打开。";
// no kind-1 entry: "招标文件中缺少招标数据xml文件。". A manifest that
// does not load gives the parser's message.
OpenWalk walkManifestAtOpen(const QString& workDir, IXMLANNEX* loaded = nullptr,
                            const RecoverMissing& recover = {});

// ---- save and packing
// Writes the root over root/filelist.xml in the readable saved form.
bool saveWorkManifest(const IXMLANNEX& annex, const QString& workDir, QString* error = nullptr);
// The bid package's manifest: BOM, declaration directly before the root,
// indented.
bool savePackageManifest(const IXMLANNEX& annex, const QString& packDir, QString* error = nullptr);
// New manifest with the entries packing takes over (WJM, NRMC, WJLB, BXH,
// QMSJ copied; XZDZ and XDLJ not).
IXMLANNEX takeOverForPackage(const IXMLANNEX& open, const QString& sfdcXdoc);
// The parts the tender has, for the completeness test.
struct TenderParts { bool nonPrice = false; bool price = false; bool blind = false; };
// "" when complete, else "生成的投标文件不完整，不能导出！".
QString checkPackageComplete(const IXMLANNEX& package, const TenderParts& parts);

// ---- verifier of a bid package
// "" when packageDir/filelist.xml exists, loads, every listed file exists
// and every checked digest matches; else the verifier's message for the
// first failure. *projectFile gets the file of the (last) kind-1 entry, ""
// when the manifest has none; *projectEntries how many kind-1 entries it
// has.
QString verifyPackageManifest(const QString& packageDir, QString* projectFile = nullptr,
                              int* projectEntries = nullptr);

// ---- the bid-list PDF of a bill workbench package (extracted folder)
// Finds the kind-207 PDF: the walk ends at the first entry whose file is
// missing; a second one whose file exists refuses the package. *pdf is the
// file found ("" when none).
QString findBidListPdf(const QString& extractedDir, const QString& manifestName, QString* pdf);

// One FILE entry of a manifest as the pages show it.
struct ManifestEntry {
    QString wjm, nrmc, bxh, xzdz;
    int wjlb = -1;        // -1 when WJLB is not a number
    QString file;         // the work-folder file; empty when WJM leaves the folder
    bool exists = false;  // that file exists
};
// FILE entries of the manifest (root ANNEX), in manifest order.
std::vector<ManifestEntry> manifestEntries(const xmlbind::IXMLNode& fileList, const QString& workDir);

} // namespace model::Annex
