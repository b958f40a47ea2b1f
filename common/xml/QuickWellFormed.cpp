#include "common/xml/QuickWellFormed.h"

#include <algorithm>
#include <cstring>

namespace xmlbind {

namespace {

// Byte classes of the scan: what the text and name loops stop at.
enum : unsigned char {
    kPlain = 0,      // printable ASCII that needs no second look in text
    kSpace = 1,      // #x20 #x9 #xA #xD
    kLess = 2,       // <
    kAmp = 3,        // &
    kBracket = 4,    // ] (the start of "]]>")
    kHigh = 5,       // a UTF-8 lead or trail byte
    kControl = 6,    // a C0 control other than the blanks: never a character
};

struct Classes {
    unsigned char text[256];
    bool nameStart[256];
    bool name[256];
    Classes()
    {
        for (int c = 0; c < 256; ++c) {
            text[c] = c >= 0x80 ? kHigh : c < 0x20 ? kControl : kPlain;
            nameStart[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
            name[c] = nameStart[c] || (c >= '0' && c <= '9') || c == '.' || c == '-';
        }
        for (int c : {0x20, 0x09, 0x0A, 0x0D})
            text[c] = kSpace;
        text[int('<')] = kLess;
        text[int('&')] = kAmp;
        text[int(']')] = kBracket;
    }
};

const Classes& classes()
{
    static const Classes c;
    return c;
}

inline bool isSpace(unsigned char c)
{
    return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D;
}

// A character of XML 1.0 by its code point.
inline bool isXmlChar(unsigned v)
{
    return v == 0x9 || v == 0xA || v == 0xD || (v >= 0x20 && v <= 0xD7FF) || (v >= 0xE000 && v <= 0xFFFD)
        || (v >= 0x10000 && v <= 0x10FFFF);
}

} // namespace

// The bytes of one scan. Each reader answers where what it read ends, null
// when the bytes are not one the scan takes, or `end` when they stop inside
// it (more are needed).
struct QuickWellFormed::Cursor {
    const unsigned char* begin;
    const unsigned char* end;
    const Classes& cls;
    bool final;

    const unsigned char* blanks(const unsigned char* q) const
    {
        while (q < end && isSpace(*q)) ++q;
        return q;
    }

    // One UTF-8 character of XML at q (q < end): its length, 0 when it is
    // none, -1 when the bytes stop inside it.
    int character(const unsigned char* q) const
    {
        const unsigned c = q[0];
        if (c < 0x80) return cls.text[c] == kControl ? 0 : 1;
        int n;
        unsigned v;
        if (c >= 0xC2 && c <= 0xDF) { n = 2; v = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { n = 3; v = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { n = 4; v = c & 0x07; }
        else return 0;
        if (end - q < n) return -1;
        for (int i = 1; i < n; ++i) {
            if ((q[i] & 0xC0) != 0x80) return 0;
            v = v << 6 | (q[i] & 0x3Fu);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((n == 3 && v < 0x800) || (n == 4 && v < 0x10000) || (v >= 0xD800 && v <= 0xDFFF)) return 0;
        return isXmlChar(v) ? n : 0;
    }

    // Characters from q up to the first of `stop` (a short literal): the
    // position of stop.
    const unsigned char* charsUntil(const unsigned char* q, const char* stop) const
    {
        const size_t k = std::strlen(stop);
        const size_t limit = size_t(end - q) > kMaxToken ? kMaxToken : size_t(end - q);
        const unsigned char* const last = q + limit;
        while (q < last) {
            if (*q == static_cast<unsigned char>(stop[0])) {
                if (size_t(end - q) < k) return end;
                if (std::memcmp(q, stop, k) == 0) return q;
            }
            if (*q < 0x80) {
                if (cls.text[*q] == kControl) return nullptr;
                ++q;
                continue;
            }
            const int n = character(q);
            if (n < 0) return end;
            if (n == 0) return nullptr;
            q += n;
        }
        return size_t(end - last) > 0 ? nullptr : end;   // a token past the limit is left to the parser
    }

    // Characters from q up to `stop`: p then moves past stop.
    Flow past(const unsigned char*& p, const unsigned char* q, const char* stop) const
    {
        const unsigned char* const close = charsUntil(q, stop);
        if (close == end) return Flow::More;
        if (!close) return Flow::Unsure;
        p = close + std::strlen(stop);
        return Flow::Next;
    }

    // A name (ASCII, no prefix) at q: its end.
    const unsigned char* nameAt(const unsigned char* q) const
    {
        if (q >= end) return end;
        if (!cls.nameStart[*q]) return nullptr;
        const unsigned char* const start = q;
        while (q < end && cls.name[*q]) ++q;
        if (q - start > 1000) return nullptr;
        if (q < end && (*q == ':' || *q >= 0x80)) return nullptr;
        return q;
    }

    // A character reference after "&#" at r: its end after ';'.
    const unsigned char* characterReferenceAt(const unsigned char* r) const
    {
        const bool hex = r < end && *r == 'x';
        if (hex) ++r;
        unsigned v = 0;
        int digits = 0;
        for (; r < end && *r != ';'; ++r, ++digits) {
            const unsigned c = *r;
            unsigned d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return nullptr;
            if (digits >= 7) return nullptr;
            v = v * (hex ? 16 : 10) + d;
        }
        if (r >= end) return end;
        return digits > 0 && isXmlChar(v) ? r + 1 : nullptr;
    }

    // A reference after '&' at q: its end after ';', when it is one of the
    // five entities or a character reference to a character.
    const unsigned char* referenceAt(const unsigned char* q) const
    {
        const unsigned char* const r = q + 1;
        if (r >= end) return end;
        if (*r == '#') return characterReferenceAt(r + 1);
        static const char* const names[] = {"lt;", "gt;", "amp;", "quot;", "apos;"};
        for (const char* n : names) {
            const size_t k = std::strlen(n);
            if (size_t(end - r) < k) {
                if (std::memcmp(r, n, size_t(end - r)) == 0) return end;
                continue;
            }
            if (std::memcmp(r, n, k) == 0) return r + k;
        }
        return nullptr;
    }

    // An attribute value from q (after its quote): the closing quote.
    const unsigned char* valueUntil(const unsigned char* q, unsigned char quote) const
    {
        const unsigned char* const start = q;
        for (;;) {
            if (q >= end) return end;
            if (size_t(q - start) > kMaxToken) return nullptr;
            const unsigned c = *q;
            if (c == quote) return q;
            if (c == '<') return nullptr;
            if (c == '&') {
                const unsigned char* const ref = referenceAt(q);
                if (ref == end || !ref) return ref;
                q = ref;
                continue;
            }
            const int n = character(q);
            if (n < 0) return end;
            if (n == 0) return nullptr;
            q += n;
        }
    }
};

// The scan gives up (Unsure) on whatever it does not take in full: the
// parser then judges the bytes and gives the reason.
QuickWellFormed::Step QuickWellFormed::scan(const char* data, size_t size, bool final, size_t* used)
{
    const auto* const begin = reinterpret_cast<const unsigned char*>(data);
    const Cursor c{begin, begin + size, classes(), final};
    const unsigned char* p = begin;
    // A step that did not take its token: the scan stops before it.
    auto stopped = [&](Flow flow) {
        if (flow == Flow::Unsure) return Step::Unsure;
        *used = size_t(p - begin);
        return final ? Step::Unsure : Step::More;
    };

    if (m_stage == Stage::Start) {
        const Flow flow = documentStart(c, p);
        if (flow != Flow::Next) return stopped(flow);
    }
    while (p < c.end) {
        if (m_stage == Stage::Content) {
            const Flow flow = characterData(c, p);
            if (flow != Flow::Next) return stopped(flow);
        } else {
            // Before and after the root only blanks, comments and instructions.
            p = c.blanks(p);
            if (p < c.end && *p != '<') return Step::Unsure;
        }
        if (p >= c.end) break;
        const Flow flow = markup(c, p);
        if (flow != Flow::Next) return stopped(flow);
    }
    *used = size_t(p - begin);
    return Step::More;
}

// A byte-order mark, "<?xml" and the byte after it tell a declaration.
inline QuickWellFormed::Flow QuickWellFormed::documentStart(const Cursor& c, const unsigned char*& p)
{
    if (size_t(c.end - c.begin) < 9 && !c.final) return Flow::More;
    const unsigned char* q = c.begin;
    if (c.end - q >= 3 && q[0] == 0xEF && q[1] == 0xBB && q[2] == 0xBF) q += 3;
    if (c.end - q >= 5 && std::memcmp(q, "<?xml", 5) == 0 && (c.end - q == 5 || isSpace(q[5]) || q[5] == '?')) {
        const unsigned char* const close = c.charsUntil(q, "?>");
        if (close == c.end) return Flow::More;
        if (!close || !declarationTaken(q + 5, close)) return Flow::Unsure;
        q = close + 2;
    }
    p = q;
    m_stage = Stage::Prolog;
    return Flow::Next;
}

// Character data from p up to the next markup or the end of the bytes.
inline QuickWellFormed::Flow QuickWellFormed::characterData(const Cursor& c, const unsigned char*& p) const
{
    const unsigned char* q = p;
    for (;;) {
        while (q < c.end && c.cls.text[*q] <= kSpace) ++q;
        p = q;
        if (q >= c.end) return Flow::Next;
        const unsigned char k = c.cls.text[*q];
        if (k == kLess) return Flow::Next;
        if (k == kAmp) {
            const unsigned char* const r = c.referenceAt(q);
            if (r == c.end) return Flow::More;
            if (!r) return Flow::Unsure;
            q = r;
        } else if (k == kBracket) {
            if (c.end - q < 3) {
                if (!c.final) return Flow::More;
                ++q;
                continue;
            }
            if (q[1] == ']' && q[2] == '>') return Flow::Unsure;
            ++q;
        } else if (k == kHigh) {
            const int n = c.character(q);
            if (n < 0) return Flow::More;
            if (n == 0) return Flow::Unsure;
            q += n;
        } else {
            return Flow::Unsure;
        }
    }
}

// Markup at p (a '<'); on More, p stays at its start.
inline QuickWellFormed::Flow QuickWellFormed::markup(const Cursor& c, const unsigned char*& p)
{
    if (c.end - p < 9 && !c.final) return Flow::More;
    if (c.end - p < 2) return Flow::Unsure;
    switch (p[1]) {
    case '!': return commentOrCData(c, p);
    case '?': return instruction(c, p);
    case '/': return endTag(c, p);
    default: return startTag(c, p);
    }
}

inline QuickWellFormed::Flow QuickWellFormed::commentOrCData(const Cursor& c, const unsigned char*& p) const
{
    if (c.end - p >= 4 && std::memcmp(p, "<!--", 4) == 0) {
        const unsigned char* const dashes = c.charsUntil(p + 4, "--");
        if (dashes == c.end) return Flow::More;
        if (!dashes) return Flow::Unsure;
        if (c.end - dashes < 3) return Flow::More;
        if (dashes[2] != '>') return Flow::Unsure;
        p = dashes + 3;
        return Flow::Next;
    }
    if (m_stage == Stage::Content && c.end - p >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0)
        return c.past(p, p + 9, "]]>");
    return Flow::Unsure;   // a document type, or CDATA outside the root
}

inline QuickWellFormed::Flow QuickWellFormed::instruction(const Cursor& c, const unsigned char*& p) const
{
    const unsigned char* const name = p + 2;
    const unsigned char* const target = c.nameAt(name);
    if (target == c.end) return Flow::More;
    if (!target) return Flow::Unsure;
    // "xml" in any case starts no target the scan takes.
    if (target - name >= 3 && (name[0] | 0x20) == 'x' && (name[1] | 0x20) == 'm' && (name[2] | 0x20) == 'l')
        return Flow::Unsure;
    if (c.end - target < 2) return Flow::More;
    // The target ends the instruction or a blank follows it.
    if (!isSpace(*target) && !(target[0] == '?' && target[1] == '>')) return Flow::Unsure;
    return c.past(p, target, "?>");
}

inline QuickWellFormed::Flow QuickWellFormed::endTag(const Cursor& c, const unsigned char*& p)
{
    if (m_stage != Stage::Content) return Flow::Unsure;
    const unsigned char* const name = p + 2;
    const unsigned char* const nameEnd = c.nameAt(name);
    if (nameEnd == c.end) return Flow::More;
    if (!nameEnd) return Flow::Unsure;
    const unsigned char* const r = c.blanks(nameEnd);
    if (r >= c.end) return Flow::More;
    if (*r != '>') return Flow::Unsure;
    const size_t n = size_t(nameEnd - name);
    const size_t top = m_open.back();
    if (m_names.size() - top != n || std::memcmp(m_names.data() + top, name, n) != 0) return Flow::Unsure;
    m_names.resize(top);
    m_open.pop_back();
    if (m_open.empty()) m_stage = Stage::Epilog;
    p = r + 1;
    return Flow::Next;
}

// Tags are most of a document: their steps stay inside the scan's loop,
// where a call for each tag and attribute cost about 2 % of the scan.
[[gnu::always_inline]] inline QuickWellFormed::Flow QuickWellFormed::startTag(const Cursor& c, const unsigned char*& p)
{
    if (m_stage == Stage::Epilog) return Flow::Unsure;   // a second root
    const unsigned char* const name = p + 1;
    const unsigned char* const nameEnd = c.nameAt(name);
    if (nameEnd == c.end) return Flow::More;
    if (!nameEnd) return Flow::Unsure;
    m_attributes.clear();
    const unsigned char* r = nameEnd;
    bool empty = false;
    for (;;) {
        const unsigned char* const blank = r;
        r = c.blanks(r);
        if (r >= c.end) return Flow::More;
        if (*r == '>') break;
        if (*r == '/') {
            if (c.end - r < 2) return Flow::More;
            if (r[1] != '>') return Flow::Unsure;
            empty = true;
            ++r;
            break;
        }
        if (r == blank) return Flow::Unsure;   // no blank before the attribute
        const Flow flow = attribute(c, r);
        if (flow != Flow::Next) return flow;
    }
    if (!empty) {
        if (m_open.size() >= kMaxDepth) return Flow::Unsure;
        m_open.push_back(m_names.size());
        m_names.append(reinterpret_cast<const char*>(name), size_t(nameEnd - name));
        m_stage = Stage::Content;
    } else if (m_stage == Stage::Prolog) {
        m_stage = Stage::Epilog;
    }
    m_rootSeen = true;
    p = r + 1;
    return Flow::Next;
}

// An attribute at r: its name, '=' and quoted value; r then moves past it.
[[gnu::always_inline]] inline QuickWellFormed::Flow QuickWellFormed::attribute(const Cursor& c, const unsigned char*& r)
{
    const unsigned char* const attrEnd = c.nameAt(r);
    if (attrEnd == c.end) return Flow::More;
    if (!attrEnd) return Flow::Unsure;
    const std::string_view attr(reinterpret_cast<const char*>(r), size_t(attrEnd - r));
    // Namespace declarations are the parser's to judge.
    if (attr.substr(0, 5) == "xmlns") return Flow::Unsure;
    if (std::find(m_attributes.begin(), m_attributes.end(), attr) != m_attributes.end()) return Flow::Unsure;
    m_attributes.push_back(attr);
    const unsigned char* q = c.blanks(attrEnd);
    if (q >= c.end) return Flow::More;
    if (*q != '=') return Flow::Unsure;
    q = c.blanks(q + 1);
    if (q >= c.end) return Flow::More;
    const unsigned char quote = *q;
    if (quote != '"' && quote != '\'') return Flow::Unsure;
    const unsigned char* const close = c.valueUntil(q + 1, quote);
    if (close == c.end) return Flow::More;
    if (!close) return Flow::Unsure;
    r = close + 1;
    return Flow::Next;
}

bool QuickWellFormed::declarationTaken(const unsigned char* p, const unsigned char* end) const
{
    // version, then encoding and standalone, each in its place: the forms
    // anything else is left to the parser.
    auto blanks = [&](const unsigned char*& q) {
        const unsigned char* const from = q;
        while (q < end && isSpace(*q)) ++q;
        return q > from;
    };
    auto pseudo = [&](const unsigned char*& q, const char* name, auto valueTaken) {
        const unsigned char* r = q;
        if (!blanks(r)) return false;
        const size_t k = std::strlen(name);
        if (size_t(end - r) < k || std::memcmp(r, name, k) != 0) return false;
        r += k;
        blanks(r);
        if (r >= end || *r != '=') return false;
        ++r;
        blanks(r);
        if (r >= end || (*r != '"' && *r != '\'')) return false;
        const unsigned char quote = *r++;
        const unsigned char* const value = r;
        while (r < end && *r != quote) ++r;
        if (r >= end || !valueTaken(std::string_view(reinterpret_cast<const char*>(value), size_t(r - value))))
            return false;
        q = r + 1;
        return true;
    };
    const unsigned char* q = p;
    if (!pseudo(q, "version", [](std::string_view v) { return v == "1.0"; })) return false;
    pseudo(q, "encoding", [](std::string_view v) {
        return v.size() == 5 && (v[0] | 0x20) == 'u' && (v[1] | 0x20) == 't' && (v[2] | 0x20) == 'f' && v[3] == '-'
            && v[4] == '8';
    });
    pseudo(q, "standalone", [](std::string_view v) { return v == "yes" || v == "no"; });
    blanks(q);
    return q == end;
}

bool QuickWellFormed::feed(const char* data, size_t size)
{
    if (m_unsure) return false;
    const char* p = data;
    size_t left = size;
    if (!m_carry.empty()) {
        m_carry.append(data, size);
        p = m_carry.data();
        left = m_carry.size();
    }
    size_t used = 0;
    if (scan(p, left, false, &used) == Step::Unsure) {
        m_unsure = true;
        return false;
    }
    if (left - used > kMaxToken + 16) {   // a token past the limit
        m_unsure = true;
        return false;
    }
    if (m_carry.empty()) {
        m_carry.assign(p + used, left - used);
    } else {
        m_carry.erase(0, used);
    }
    return true;
}

bool QuickWellFormed::finish()
{
    if (m_unsure) return false;
    size_t used = 0;
    const std::string rest = std::move(m_carry);
    m_carry.clear();
    if (scan(rest.data(), rest.size(), true, &used) == Step::Unsure || used != rest.size()) return false;
    return m_rootSeen && m_stage == Stage::Epilog;
}

bool QuickWellFormed::whole(const char* data, size_t size)
{
    size_t used = 0;
    if (m_unsure || !m_carry.empty() || scan(data, size, true, &used) == Step::Unsure || used != size) return false;
    return m_rootSeen && m_stage == Stage::Epilog;
}

} // namespace xmlbind
