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

// The scan gives up (Unsure) on whatever it does not take in full: the
// parser then judges the bytes and gives the reason.
QuickWellFormed::Step QuickWellFormed::scan(const char* data, size_t size, bool final, size_t* used)
{
    const auto* const begin = reinterpret_cast<const unsigned char*>(data);
    const auto* const end = begin + size;
    const auto* p = begin;
    const Classes& cls = classes();
    // More bytes are needed from q on: the scan stops before the token.
    auto more = [&](const unsigned char* q) {
        *used = size_t(q - begin);
        return final ? Step::Unsure : Step::More;
    };

    // One UTF-8 character of XML at q (q < end): its length, 0 when it is
    // none, -1 when the bytes stop inside it.
    auto character = [&](const unsigned char* q) -> int {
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
    };
    // Characters from q up to the first of `stop` (a short literal); the
    // position of stop, null when one is no character (Unsure), or `end`
    // when the bytes stop first.
    auto charsUntil = [&](const unsigned char* q, const char* stop) -> const unsigned char* {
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
    };
    // A name (ASCII, no prefix); its end, or null when it is not one the
    // scan takes, or `end` when the bytes stop inside it.
    auto nameAt = [&](const unsigned char* q) -> const unsigned char* {
        if (q >= end) return end;
        if (!cls.nameStart[*q]) return nullptr;
        const unsigned char* const start = q;
        while (q < end && cls.name[*q]) ++q;
        if (q - start > 1000) return nullptr;
        if (q < end && (*q == ':' || *q >= 0x80)) return nullptr;
        return q;
    };
    // A reference after '&' at q: its end after ';', null when it is not
    // one of the five entities or a character reference to a character,
    // `end` when the bytes stop inside it.
    auto referenceAt = [&](const unsigned char* q) -> const unsigned char* {
        const unsigned char* r = q + 1;
        if (r >= end) return end;
        if (*r == '#') {
            ++r;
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
    };

    if (m_stage == Stage::Start) {
        // A byte-order mark, "<?xml" and the byte after it tell a declaration.
        if (size < 9 && !final) return more(p);
        if (end - p >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) p += 3;
        if (end - p >= 5 && std::memcmp(p, "<?xml", 5) == 0 && (end - p == 5 || isSpace(p[5]) || p[5] == '?')) {
            const unsigned char* close = charsUntil(p, "?>");
            if (close == end) return more(begin);
            if (!close || !declarationTaken(p + 5, close)) return Step::Unsure;
            p = close + 2;
        }
        m_stage = Stage::Prolog;
    }

    while (p < end) {
        if (m_stage == Stage::Content) {
            // Character data up to the next markup.
            for (;;) {
                while (p < end && cls.text[*p] <= kSpace) ++p;
                if (p >= end) break;
                const unsigned char k = cls.text[*p];
                if (k == kLess) break;
                if (k == kAmp) {
                    const unsigned char* r = referenceAt(p);
                    if (r == end) return more(p);
                    if (!r) return Step::Unsure;
                    p = r;
                } else if (k == kBracket) {
                    if (end - p < 3) {
                        if (!final) return more(p);
                        ++p;
                        continue;
                    }
                    if (p[1] == ']' && p[2] == '>') return Step::Unsure;
                    ++p;
                } else if (k == kHigh) {
                    const int n = character(p);
                    if (n < 0) return more(p);
                    if (n == 0) return Step::Unsure;
                    p += n;
                } else {
                    return Step::Unsure;
                }
            }
            if (p >= end) break;
        } else {
            // Before and after the root only blanks, comments and instructions.
            while (p < end && isSpace(*p)) ++p;
            if (p >= end) break;
            if (*p != '<') return Step::Unsure;
        }
        // Markup at p.
        if (end - p < 9 && !final) return more(p);
        if (end - p < 2) return Step::Unsure;
        const unsigned char* q = p + 1;
        if (*q == '!') {
            if (end - p >= 4 && std::memcmp(p, "<!--", 4) == 0) {
                const unsigned char* dashes = charsUntil(p + 4, "--");
                if (dashes == end) return more(p);
                if (!dashes) return Step::Unsure;
                if (end - dashes < 3) return more(p);
                if (dashes[2] != '>') return Step::Unsure;
                p = dashes + 3;
                continue;
            }
            if (m_stage == Stage::Content && end - p >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0) {
                const unsigned char* close = charsUntil(p + 9, "]]>");
                if (close == end) return more(p);
                if (!close) return Step::Unsure;
                p = close + 3;
                continue;
            }
            return Step::Unsure;   // a document type, or CDATA outside the root
        }
        if (*q == '?') {
            const unsigned char* target = nameAt(q + 1);
            if (target == end) return more(p);
            if (!target) return Step::Unsure;
            const size_t n = size_t(target - (q + 1));
            // "xml" in any case starts no target the scan takes.
            if (n >= 3 && (q[1] | 0x20) == 'x' && (q[2] | 0x20) == 'm' && (q[3] | 0x20) == 'l') return Step::Unsure;
            if (end - target < 2) return more(p);
            // The target ends the instruction or a blank follows it.
            if (!isSpace(*target) && !(target[0] == '?' && target[1] == '>')) return Step::Unsure;
            const unsigned char* close = charsUntil(target, "?>");
            if (close == end) return more(p);
            if (!close) return Step::Unsure;
            p = close + 2;
            continue;
        }
        if (*q == '/') {
            if (m_stage != Stage::Content) return Step::Unsure;
            const unsigned char* nameEnd = nameAt(q + 1);
            if (nameEnd == end) return more(p);
            if (!nameEnd) return Step::Unsure;
            const unsigned char* r = nameEnd;
            while (r < end && isSpace(*r)) ++r;
            if (r >= end) return more(p);
            if (*r != '>') return Step::Unsure;
            const size_t n = size_t(nameEnd - (q + 1));
            const size_t top = m_open.back();
            if (m_names.size() - top != n || std::memcmp(m_names.data() + top, q + 1, n) != 0) return Step::Unsure;
            m_names.resize(top);
            m_open.pop_back();
            if (m_open.empty()) m_stage = Stage::Epilog;
            p = r + 1;
            continue;
        }
        // A start tag.
        if (m_stage == Stage::Epilog) return Step::Unsure;   // a second root
        const unsigned char* nameEnd = nameAt(q);
        if (nameEnd == end) return more(p);
        if (!nameEnd) return Step::Unsure;
        m_attributes.clear();
        const unsigned char* r = nameEnd;
        bool empty = false;
        for (;;) {
            const unsigned char* const blank = r;
            while (r < end && isSpace(*r)) ++r;
            if (r >= end) return more(p);
            if (*r == '>') break;
            if (*r == '/') {
                if (end - r < 2) return more(p);
                if (r[1] != '>') return Step::Unsure;
                empty = true;
                ++r;
                break;
            }
            if (r == blank) return Step::Unsure;   // no blank before the attribute
            const unsigned char* attrEnd = nameAt(r);
            if (attrEnd == end) return more(p);
            if (!attrEnd) return Step::Unsure;
            const std::string_view attr(reinterpret_cast<const char*>(r), size_t(attrEnd - r));
            // Namespace declarations are the parser's to judge.
            if (attr.substr(0, 5) == "xmlns") return Step::Unsure;
            if (std::find(m_attributes.begin(), m_attributes.end(), attr) != m_attributes.end()) return Step::Unsure;
            m_attributes.push_back(attr);
            r = attrEnd;
            while (r < end && isSpace(*r)) ++r;
            if (r >= end) return more(p);
            if (*r != '=') return Step::Unsure;
            ++r;
            while (r < end && isSpace(*r)) ++r;
            if (r >= end) return more(p);
            const unsigned char quote = *r;
            if (quote != '"' && quote != '\'') return Step::Unsure;
            ++r;
            const unsigned char* const valueStart = r;
            for (;;) {
                if (r >= end) return more(p);
                if (size_t(r - valueStart) > kMaxToken) return Step::Unsure;
                const unsigned c = *r;
                if (c == quote) break;
                if (c == '<') return Step::Unsure;
                if (c == '&') {
                    const unsigned char* ref = referenceAt(r);
                    if (ref == end) return more(p);
                    if (!ref) return Step::Unsure;
                    r = ref;
                    continue;
                }
                const int n = character(r);
                if (n < 0) return more(p);
                if (n == 0) return Step::Unsure;
                r += n;
            }
            ++r;
        }
        if (!empty) {
            if (m_open.size() >= kMaxDepth) return Step::Unsure;
            m_open.push_back(m_names.size());
            m_names.append(reinterpret_cast<const char*>(q), size_t(nameEnd - q));
            m_stage = Stage::Content;
        } else if (m_stage == Stage::Prolog) {
            m_stage = Stage::Epilog;
        }
        m_rootSeen = true;
        p = r + 1;
    }
    *used = size_t(p - begin);
    return Step::More;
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
