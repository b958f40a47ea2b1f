/*
 * Edits HTML held as plain text by finding one start tag with a regular expression and splicing
 * the string. The editing routines begin with findStartTag, whose offsets hold only until the text
 * next changes, so each call searches afresh. setInnerHtml also needs the matching end tag from
 * findEndTag, while the attribute routines rebuild just the start tag through withoutAttribute. A
 * text is changed only once everything needed has been found.
 */
#include "bid/PageFill.h"

#include "model/XmlText.h"

#include <QRegularExpression>

namespace PageFill {

namespace {

// Both offsets stay -1 when nothing matched, so callers test begin before using the rest.
struct StartTag {
    qsizetype begin = -1;   // index of "<"
    qsizetype end = -1;     // index just after ">"
    QString name;           // lower case
};

StartTag findStartTag(const QString& html, const QString& id)
{
    // The id is escaped so that a dot or bracket in it matches literally. An unquoted id must be
    // followed by a space, "/" or ">", otherwise "ck" would also match id=ckall.
    const QString eid = QRegularExpression::escape(id);
    const QRegularExpression re(
        QStringLiteral(R"(<([A-Za-z][A-Za-z0-9-]*)(?:\s[^>]*?)?\sid\s*=\s*(?:"%1"|'%1'|%1(?=[\s/>]))[^>]*>)")
            .arg(eid));
    const QRegularExpressionMatch m = re.match(html);
    StartTag t;
    if (!m.hasMatch())
        return t;
    t.begin = m.capturedStart(0);
    t.end = m.capturedEnd(0);
    t.name = m.captured(1).toLower();
    return t;
}

bool isVoid(const QString& tag)
{
    static const QStringList voids{QStringLiteral("area"), QStringLiteral("base"), QStringLiteral("br"),
                                   QStringLiteral("col"), QStringLiteral("embed"), QStringLiteral("hr"),
                                   QStringLiteral("img"), QStringLiteral("input"), QStringLiteral("link"),
                                   QStringLiteral("meta"), QStringLiteral("source"), QStringLiteral("track"),
                                   QStringLiteral("wbr")};
    return voids.contains(tag);
}

// Index of the "<" of the end tag that closes the element opened before
// `from`; -1 when the template never closes it.
qsizetype findEndTag(const QString& html, const QString& tag, qsizetype from)
{
    // The lookahead keeps tag "b" from matching "<br>" or "<body>".
    const QRegularExpression re(QStringLiteral("<(/?)%1(?=[\\s/>])").arg(QRegularExpression::escape(tag)),
                                QRegularExpression::CaseInsensitiveOption);
    // The element itself counts as open. For a div holding one inner div the depth goes 1, 2, 1,
    // 0, and the end tag that reaches 0 is the one wanted.
    int depth = 1;
    auto it = re.globalMatch(html, from);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.captured(1).isEmpty()) {
            ++depth;
        } else if (--depth == 0) {
            return m.capturedStart(0);
        }
    }
    return -1;
}

QString withoutAttribute(const QString& startTag, const QString& name)
{
    QString t = startTag;
    // The value is optional, so a bare "checked" goes too. The leading space is removed with the
    // attribute, and the character after it is only looked at, so a duplicate directly behind
    // still matches.
    const QRegularExpression re(
        QStringLiteral(R"(\s%1(?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s>"']+))?(?=[\s/>]))")
            .arg(QRegularExpression::escape(name)),
        QRegularExpression::CaseInsensitiveOption);
    t.remove(re);
    return t;
}

} // namespace

QString htmlEscape(const QString& text)
{
    // The five XML entities are HTML's as well (&apos; since HTML5).
    return xmlbind::escapeEntities(text);
}

bool hasElement(const QString& html, const QString& id)
{
    return findStartTag(html, id).begin >= 0;
}

bool setInnerHtml(QString& html, const QString& id, const QString& inner)
{
    const StartTag t = findStartTag(html, id);
    // Void and self-closed elements have no content to replace; searching on would find the end
    // tag of some other element.
    if (t.begin < 0 || isVoid(t.name) || html.at(t.end - 2) == QLatin1Char('/'))
        return false;
    const qsizetype close = findEndTag(html, t.name, t.end);
    if (close < 0)
        return false;
    html.replace(t.end, close - t.end, inner);
    return true;
}

bool setAttribute(QString& html, const QString& id, const QString& name, const QString& value)
{
    const StartTag t = findStartTag(html, id);
    if (t.begin < 0)
        return false;
    // The old attribute goes first, so the tag never carries it twice. For checked="checked" on
    // <input id="a" checked />, the tag shrinks to <input id="a" />, loses its ending and becomes
    // <input id="a" checked="checked" />.
    QString tag = withoutAttribute(html.mid(t.begin, t.end - t.begin), name);
    const bool selfClosing = tag.endsWith(QLatin1String("/>"));
    tag.chop(selfClosing ? 2 : 1);
    while (tag.endsWith(QLatin1Char(' ')))
        tag.chop(1);
    tag += QLatin1Char(' ') + name + QStringLiteral("=\"") + htmlEscape(value) + QLatin1Char('"')
           + (selfClosing ? QStringLiteral(" />") : QStringLiteral(">"));
    html.replace(t.begin, t.end - t.begin, tag);
    return true;
}

bool removeAttribute(QString& html, const QString& id, const QString& name)
{
    const StartTag t = findStartTag(html, id);
    if (t.begin < 0)
        return false;
    // Also true when the element is there but lacks the attribute.
    html.replace(t.begin, t.end - t.begin, withoutAttribute(html.mid(t.begin, t.end - t.begin), name));
    return true;
}

QString line(int indent, const QString& text)
{
    return QString(indent, QLatin1Char(' ')) + text + QStringLiteral("\r\n");
}

std::optional<QString> clickedAttribute(const QVariantMap& attributes, const QString& name)
{
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value().toString();
    // No value means the attribute is absent, which differs from one present but empty.
    return std::nullopt;
}

} // namespace PageFill
