#pragma once
// Upkeep of the tender's project document and of the package manifest: the
// grid columns rewritten in display order at open, the per-subpackage mark
// of directories, manifest entries, the rebuild of the bid's own entries with
// their digests before a save, the scoring-link clean-up of the export, and
// the small version and authority-code routines.

#include <QString>
#include <cstdint>

#include "model/Annex.h"
#include "model/XmlBinding.h"

namespace opensave {

struct OpenBidState;

// Rewrites the project file with every grid's columns sorted by XSSX and
// rebuilt. Written in GBK behind "<?xml version="1.0" encoding="GBK"?>"; a
// text holding characters GBK lacks is written as GB18030 (declared so) so
// nothing is lost. Raises xmlbind::XmlError or std::runtime_error.
void NormalizeProjectColumns(const QString& projectFile);

// MBTG "1" for a directory whose SYBDS lists a subpackage, else "0".
void MarkPackageDirectories(const xmlbind::IXMLNode& project);

// False when the manifest already has the same WJM and WJLB; otherwise
// appends a FILE with WJM, NRMC and WJLB.
bool AddFileEntry(const model::Annex::IXMLANNEX& manifest, const QString& wjm, const QString& nrmc,
                  int kind);
bool AddPackageFileEntry(OpenBidState& state, const QString& wjm, const QString& nrmc, int kind,
                         const QString& bxh);

// Regenerates the entries of kinds 2, 7, 11, 16, 22, 50, 204 and 225 from
// the project and the work folder, stamps QMSJ of every entry whose file
// exists, and gives the manifest's XML text (no declaration). Stored paths
// that leave the work folder count as missing.
QString RebuildFileList(OpenBidState& state);

// Removes scoring-link members ("evidence_"...) of the JSON file: mode "2"
// those linking into "暗标文件", any other mode all others. 0, or 99 after
// an error.
int RemoveGLYM(const QString& fileName, const QString& mode, const QString& bid);

// 1 when a is newer, -1 when older, 0 when equal or undecided.
int CompareVersionText(const QString& a, const QString& b);

// Certificate-authority kind of a key code.
void CaKindFromCode(std::uint8_t& kind, const QString& code);
std::uint8_t CaKindFromCode(const QString& code);

// Our own: the work-folder file of a stored reference, or empty when the
// reference is refused (outside the folder) — callers treat that as missing.
QString workFile(const OpenBidState& state, const QString& stored);
bool workFileExists(const OpenBidState& state, const QString& stored);

} // namespace opensave
