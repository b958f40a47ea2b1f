#pragma once
// Upkeep of the tender's project document and of the package manifest that
// the open and save roads apply: the grid columns rewritten in display order
// at open, the per-lot mark of directories, the key-authority codes, and the
// rebuild of the bid's own manifest entries with their digests before a save.

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

#include "model/Annex.h"
#include "model/BIDDATA.h"
#include "model/XmlBinding.h"

namespace model::BIDDATA {

// Rewrites the project file with every grid's columns sorted by XSSX and
// rebuilt. Written in GBK behind "<?xml version="1.0" encoding="GBK"?>"; a
// text holding characters GBK lacks is written as GB18030 (declared so) so
// nothing is lost. Raises xmlbind::XmlError or std::runtime_error.
void NormalizeProjectColumns(const QString& projectFile);

// The open's reading of the project file: one load, the columns rewritten
// as above on that document, the file written once, and the same document
// bound (reading as the written file would). whileWriting, when given, is
// handed the rewritten document while a thread of its own writes the file
// from it: it must only read it. The document bound is another one when
// the text held characters GBK lacks. The file is the work folder's, made
// anew from the package at every open: replaced whole, not forced to disk.
IXMLPROJECT OpenProjectFile(const QString& projectFile,
                            const std::function<void(const IXMLPROJECT&)>& whileWriting = {});

// MBTG "1" for a directory whose SYBDS lists a lot, else "0".
void MarkPackageDirectories(const xmlbind::IXMLNode& project);

// Certificate-authority kind of a key code (ServerKeybz, DljgKeybz, GysKeybz).
void CaKindFromCode(std::uint8_t& kind, const QString& code);
std::uint8_t CaKindFromCode(const QString& code);

} // namespace model::BIDDATA

namespace model::Annex {

// The work-folder file of a stored reference, or empty when the reference
// is blank or refused (outside the folder); callers treat that as missing.
QString workFile(const QString& workDir, const QString& stored);
bool workFileExists(const QString& workDir, const QString& stored);

// False when the manifest already has the same WJM and WJLB; otherwise
// appends a FILE with WJM, NRMC, WJLB and BXH.
bool AddFileEntry(const IXMLANNEX& manifest, const QString& wjm, const QString& nrmc, int kind,
                  const QString& bxh = QString());

// Regenerates the entries of the kinds the save rebuilds from the project
// and the work folder, stamps QMSJ of every entry whose file exists, and
// gives the manifest's XML text (no declaration). Stored paths that leave
// the work folder count as missing; a listed file that cannot be read
// raises std::runtime_error.
QString RebuildFileList(const QString& workDir, const xmlbind::IXMLNode& project, const IXMLANNEX& manifest);
// The same, given the digests of files the caller has just written (by
// absolute path): those are not read back.
QString RebuildFileList(const QString& workDir, const xmlbind::IXMLNode& project, const IXMLANNEX& manifest,
                        const QHash<QString, QString>& writtenDigests);

// What the save would list but could never pack, settled once at open so
// that a bid that opened always saves: the manifest entries of the kinds
// the open does not require whose file is missing or whose path leaves the
// work folder are removed, and the project's item paths (NRZ) that the save
// lists without looking for the file (items of kind 6, 7, 8, 10 and 17) are
// blanked when they name no file in the work folder. Gives one line per
// path dropped, for the log.
QStringList DropUnsaveablePaths(const QString& workDir, const xmlbind::IXMLNode& project,
                                const IXMLANNEX& manifest);

} // namespace model::Annex
