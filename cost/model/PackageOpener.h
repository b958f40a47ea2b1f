#pragma once
// The workbench opener's pass over an extracted package's manifest, and the
// check of a tender-list package's section document.

#include <QString>

namespace cost {

// What the manifest names, as paths in the extraction folder.
struct OpenedPackage {
    QString sectionXml;     // 201
    QString database;       // 204
    QString sourceFile;     // 203 (cleared by a later 206)
    QString tenderListFile; // 205
    QString ydbxFile;       // 206 (cleared by a later 203)
};

struct OpenResult {
    bool ok = false;
    QString message;        // the text shown when the package is refused
    OpenedPackage files;
};

// Manifest of an extracted package by its extension: ".tkzj" and ".vel"
// give "filelistkzj.xml", ".zbqdwj" and ".招标清单文件" "filelistzbwj.xml";
// anything else gives an empty string.
QString openerManifestName(const QString& packageFileName);

// Walks the manifest: kinds outside 201..206 are skipped; every other entry
// must name an existing file in folder (a bare file name); a second 201 or
// 204 refuses the package; a package without a database file is incomplete.
OpenResult readPackageManifest(const QString& folder, const QString& manifestName);

// A tender-list package's section document must carry WJLX "1" and BJBZ "1".
// Returns an empty string when it does, else the refusal text (a load
// failure gives the parser's message).
QString checkTenderListSection(const QString& sectionXml);

} // namespace cost
