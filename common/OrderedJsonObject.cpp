/*
 * Reads, edits and writes a JSON object whose members sit in a vector in the order of the text.
 * parse() lets Scanner find where each name and value starts and ends, cuts those bytes out and
 * has decode() turn them into values; toJson() goes the other way through encode(). Scanner may be
 * lenient about what lies within a span, because decode() rejects whatever is not valid JSON.
 * Lookups walk the vector from the front, so their cost grows with the number of members.
 */
#include "common/OrderedJsonObject.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Walks the top-level object only; every name and value is handed to
// QJsonDocument for the actual decoding, so escapes and numbers read as Qt
// reads them.
class Scanner {
public:
    explicit Scanner(const QByteArray& t) : text(t) {}

    void skipSpace()
    {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n'
                                     || text[pos] == '\r'))
            ++pos;
    }
    // Consumes c if it comes next after white space. On a mismatch only the white space is
    // consumed, so the caller can go on to try another character.
    bool take(char c)
    {
        skipSpace();
        if (pos < text.size() && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    bool peek(char c)
    {
        skipSpace();
        return pos < text.size() && text[pos] == c;
    }
    // The span of one string starting at pos (which holds '"').
    bool skipString()
    {
        if (pos >= text.size() || text[pos] != '"')
            return false;
        for (++pos; pos < text.size(); ++pos) {
            // Steps over the escaped character too, so the inner quote in "a\"b" does not end the
            // string.
            if (text[pos] == '\\')
                ++pos;
            else if (text[pos] == '"') {
                ++pos;
                return true;
            }
        }
        return false;
    }
    // The span of one value of any kind; nesting is only counted here, the
    // decoding below checks it.
    bool skipValue()
    {
        skipSpace();
        if (pos >= text.size())
            return false;
        if (text[pos] == '"')
            return skipString();
        if (text[pos] == '{' || text[pos] == '[') {
            // Braces and brackets share one counter, so [1} passes here and fails in decode().
            // Strings are skipped whole, which keeps a brace inside one from being counted.
            int depth = 0;
            while (pos < text.size()) {
                const char c = text[pos];
                if (c == '"') {
                    if (!skipString())
                        return false;
                    continue;
                }
                if (c == '{' || c == '[')
                    ++depth;
                else if (c == '}' || c == ']') {
                    if (--depth == 0) {
                        ++pos;
                        return true;
                    }
                }
                ++pos;
            }
            return false;
        }
        // A number, true, false or null runs to the next comma, closing brace or white space. A
        // stray bracket stays in the span: 1] becomes [1]] in decode() and is refused. An empty
        // span, as in {"a":}, fails here.
        const qsizetype start = pos;
        while (pos < text.size() && text[pos] != ',' && text[pos] != '}' && text[pos] != ' '
               && text[pos] != '\t' && text[pos] != '\n' && text[pos] != '\r')
            ++pos;
        return pos > start;
    }

    // A reference, not a copy: the bytes must outlive the scanner.
    const QByteArray& text;
    qsizetype pos = 0;
};

// Wraps the bytes in brackets so that a bare string or number forms a whole document, then takes
// the single element out. The size test refuses anything that is not exactly one value.
std::optional<QJsonValue> decode(const QByteArray& raw)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson("[" + raw + "]", &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

// The reverse of decode(): the value is written as a one-element array and the two brackets are
// cut off, so [12] gives 12.
QByteArray encode(const QJsonValue& value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

std::optional<OrderedJsonObject> OrderedJsonObject::parse(const QByteArray& utf8)
{
    Scanner s(utf8);
    if (!s.take('{'))
        return std::nullopt;
    OrderedJsonObject object;
    if (!s.take('}')) {
        // A comma demands another member, so {"a":1,} fails at the missing name.
        do {
            s.skipSpace();
            const qsizetype keyStart = s.pos;
            if (!s.skipString())
                return std::nullopt;
            const std::optional<QJsonValue> key = decode(utf8.mid(keyStart, s.pos - keyStart));
            if (!key || !key->isString() || !s.take(':'))
                return std::nullopt;
            s.skipSpace();
            const qsizetype valueStart = s.pos;
            if (!s.skipValue())
                return std::nullopt;
            const std::optional<QJsonValue> value = decode(utf8.mid(valueStart, s.pos - valueStart));
            if (!value)
                return std::nullopt;
            // {"a":1,"b":2,"a":3} ends up as a=3, b=2.
            bool replaced = false;
            for (auto& m : object.m_members)
                if (m.first == key->toString()) {
                    m.second = *value;
                    replaced = true;
                }
            if (!replaced)
                object.m_members.emplace_back(key->toString(), *value);
        } while (s.take(','));
        if (!s.take('}'))
            return std::nullopt;
    }
    // Only white space may follow the closing brace.
    s.skipSpace();
    if (s.pos != utf8.size())
        return std::nullopt;
    return object;
}

QStringList OrderedJsonObject::keys() const
{
    QStringList list;
    for (const auto& m : m_members)
        list << m.first;
    return list;
}

bool OrderedJsonObject::contains(const QString& key) const
{
    for (const auto& m : m_members)
        if (m.first == key)
            return true;
    return false;
}

// A member stored as null comes back as Null, so it can be told from an absent one.
QJsonValue OrderedJsonObject::value(const QString& key) const
{
    for (const auto& m : m_members)
        if (m.first == key)
            return m.second;
    return QJsonValue(QJsonValue::Undefined);
}

void OrderedJsonObject::insert(const QString& key, const QJsonValue& value)
{
    // Without this the old member would stay in front and value() would keep finding it.
    remove(key);
    m_members.emplace_back(key, value);
}

void OrderedJsonObject::remove(const QString& key)
{
    // The other members keep their order, and an absent key changes nothing.
    std::erase_if(m_members, [&](const auto& m) { return m.first == key; });
}

QByteArray OrderedJsonObject::toJson() const
{
    QByteArray out("{");
    bool first = true;
    for (const auto& m : m_members) {
        if (!first)
            out += ',';
        first = false;
        // Names go through encode() as well, so quotes and control characters in them are escaped.
        out += encode(QJsonValue(m.first));
        out += ':';
        out += encode(m.second);
    }
    out += '}';
    return out;
}
