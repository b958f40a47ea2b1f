#pragma once
// The package side of .xlsx files that the reader and the cell writer share:
// parts read through the zip layer and checked before they are parsed, and
// the relationships between them. Element names are matched by their local
// name, so transitional, strict and prefixed documents read alike.

#include "common/xml/XmlWellFormed.h"
#include "common/zip/ZipArchive.h"

#include <QString>

#include <pugixml.hpp>

#include <vector>

namespace workbook::xlsx {

// Whether n is the element of that local name.
bool is(const pugi::xml_node& n, const char* local);
// The first child element of that local name (an empty node when none).
pugi::xml_node child(const pugi::xml_node& n, const char* local);

QString zipReason(const ziplayer::ZipResult& r);

struct Relationship {
    QString id;
    QString type;        // the full type URI
    QString target;      // the part's name in the package, resolved
    bool external = false;
    // The type's last segment ("worksheet", "sharedStrings"), transitional or strict.
    bool isType(const char* kind) const;
};

struct Relationships {
    QString partName;    // "xl/_rels/workbook.xml.rels"
    std::vector<Relationship> items;
    const Relationship* byId(const QString& id) const;
    const Relationship* byType(const char* kind) const;
};

// "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels"; "" -> "_rels/.rels".
QString relationshipsPartOf(const QString& part);
// The r:id of an element (an attribute of local name "id" with a prefix).
QString relationshipId(const pugi::xml_node& n);

class Package {
public:
    QString file;

    // Checks the archive within workbookLimits(); raises WorkbookLoadError
    // naming the entry that fails, or the file when the archive does.
    void open(const QString& path);
    bool contains(const QString& part) const { return m_zip.contains(part); }
    // The part's bytes; raises WorkbookLoadError naming it when it is
    // missing or cannot be inflated.
    QByteArray read(const QString& part);
    // The part parsed after the well-formedness check; a DTD refuses it.
    // Markup kept: declaration, comments and instructions stay for a writer.
    pugi::xml_document parse(const QString& part, bool keepMarkup = false);
    // The same checks in one pass that hands the part's events to events
    // instead of building a tree.
    void walk(const QString& part, xmlbind::XmlEvents& events);
    // The part's relationships (none when it has no relationships part).
    Relationships relationships(const QString& part);
    // The main part named by the package's relationships ("xl/workbook.xml").
    QString officeDocument();

private:
    ziplayer::EntryReader m_zip;
};

// Parses checked bytes of a part (no DTD): raises WorkbookLoadError.
pugi::xml_document parsePart(const QString& file, const QString& part, const QByteArray& bytes,
                             bool keepMarkup = false);

// What a workbook package may hold: kMaxInflatedBytes in all, inflate
// ratios of real sheets.
ziplayer::ExtractLimits workbookLimits();

} // namespace workbook::xlsx
