#pragma once
// A quick scan in front of the well-formedness check: it takes a document
// only when it is certainly well-formed XML 1.0 as libxml2 reads it, and
// gives up on whatever it does not take in full (another encoding than
// UTF-8, a document type, namespaces, names beyond ASCII, entities other
// than the five, deep nesting, a very long token), which the parser then
// judges and words. So it never takes a document the parser refuses, and
// the parser's reasons stay the only ones a user sees; it only saves the
// parser's pass over the common document, several times its cost.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace xmlbind {

// Bytes fed in pieces (a file read in blocks).
class QuickWellFormed {
public:
    // False once the scan gave up: feed no more.
    bool feed(const char* data, size_t size);
    // After the last piece: true when the document is certainly well-formed.
    bool finish();
    // The whole document at once.
    bool whole(const char* data, size_t size);

private:
    enum class Stage { Start, Prolog, Content, Epilog };
    enum class Step { More, Unsure };
    static constexpr size_t kMaxToken = size_t(1) << 20;   // bytes of one tag, comment or value
    static constexpr size_t kMaxDepth = 200;

    // What one step of the scan did: took its token (p moved past it),
    // needs more bytes from p on, or gave up.
    enum class Flow { Next, More, Unsure };
    struct Cursor;   // the bytes of one scan, read a character, name or reference at a time

    Step scan(const char* data, size_t size, bool final, size_t* used);
    Flow documentStart(const Cursor& c, const unsigned char*& p);
    Flow characterData(const Cursor& c, const unsigned char*& p) const;
    Flow markup(const Cursor& c, const unsigned char*& p);
    Flow commentOrCData(const Cursor& c, const unsigned char*& p) const;
    Flow instruction(const Cursor& c, const unsigned char*& p) const;
    Flow endTag(const Cursor& c, const unsigned char*& p);
    Flow startTag(const Cursor& c, const unsigned char*& p);
    Flow attribute(const Cursor& c, const unsigned char*& r);
    bool declarationTaken(const unsigned char* p, const unsigned char* end) const;

    Stage m_stage = Stage::Start;
    bool m_rootSeen = false;
    bool m_unsure = false;
    std::string m_names;              // the open elements' names, one after another
    std::vector<size_t> m_open;       // where each open element's name starts in m_names
    std::vector<std::string_view> m_attributes;   // the tag's, while it is scanned
    std::string m_carry;              // bytes of a token the last piece cut
};

} // namespace xmlbind
