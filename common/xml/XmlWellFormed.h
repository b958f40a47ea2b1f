#pragma once
// The well-formedness check in front of every load from a file: libxml2's
// own parser reads the bytes as they stand (no network, no DTD loading,
// entities never substituted, nothing built), so a document loads only when
// `xmllint --noout` would take it, and never nests deeper than the limit.

#include <QByteArray>
#include <QString>

namespace xmlbind {

// Readies the parser library once; the checks below may then run on
// several threads at once.
void initWellFormedCheck();

// Deepest element nesting a loaded document may have.
constexpr int kMaxXmlDepth = 256;

// The load-failure reason for a document nested deeper than kMaxXmlDepth.
QString tooDeepReason();

// True when bytes (a file's bytes: BOM or declaration gives the encoding)
// are well-formed XML 1.0 nested at most kMaxXmlDepth levels. Otherwise
// sets *error to the parser's reason and *errorLine to its line (1-based,
// 0 when unknown).
bool checkWellFormed(const QByteArray& bytes, QString* error, int* errorLine);

// The parser's own verdict alone, without the quick scan in front of it
// (QuickWellFormed.h): for comparing the two.
bool parserWellFormed(const QByteArray& bytes, QString* error, int* errorLine);

// The same check over a file read in pieces, never held whole; gbkLabel
// as the file's label would give (GB2312 and its names read as GBK).
bool checkWellFormedFile(const QString& fileName, bool gbkLabel, QString* error, int* errorLine);

} // namespace xmlbind
