#pragma once
// The well-formedness check in front of every load from a file: libxml2's
// own parser reads the bytes as they stand (no network, no DTD loading,
// entities never substituted, nothing built), so a document loads only when
// `xmllint --noout` would take it, and never nests deeper than the limit.

#include <QByteArray>
#include <QString>

#include <functional>
#include <string_view>
#include <vector>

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

// What a reader takes from the check's own pass instead of a parse of its
// own: elements with their attributes, and the text between them, in
// document order as UTF-8 with references resolved. The views are valid
// only during the call.
class XmlEvents {
public:
    struct Attribute {
        std::string_view prefix;   // empty when the name has none
        std::string_view local;
        std::string_view value;
    };
    virtual ~XmlEvents() = default;
    virtual void start(std::string_view local, const std::vector<Attribute>& attributes) = 0;
    virtual void end() = 0;
    // Character data, a text run perhaps in several calls; a CDATA section
    // comes as one call of its own.
    virtual void text(std::string_view utf8, bool cdata) = 0;
    // A comment or processing instruction between texts.
    virtual void other() {}
    // Set by the pass when the document declares a document type.
    bool hadDoctype = false;
};

// checkWellFormed, the events of the document handed to events as the
// check reads it.
bool readWellFormed(const QByteArray& bytes, XmlEvents& events, QString* error, int* errorLine);
// The same over bytes read piece by piece (read: up to size bytes into
// buffer; 0 at the end, -1 when the bytes cannot be read), never held whole.
using PieceReader = std::function<qint64(char* buffer, qint64 size)>;
bool readWellFormed(const PieceReader& read, XmlEvents& events, QString* error, int* errorLine);

// The parser's own verdict alone, without the quick scan in front of it
// (QuickWellFormed.h): for comparing the two.
bool parserWellFormed(const QByteArray& bytes, QString* error, int* errorLine);

// The same check over a file read in pieces, never held whole; gbkLabel
// as the file's label would give (GB2312 and its names read as GBK).
bool checkWellFormedFile(const QString& fileName, bool gbkLabel, QString* error, int* errorLine);

} // namespace xmlbind
