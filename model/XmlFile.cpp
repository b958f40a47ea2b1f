#include "model/XmlFile.h"

#include "platform/FileReplace.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <string>

namespace xmlbind {

namespace {

QString declaredEncoding(const QByteArray& bytes)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*<\\?xml[^>]*?\\bencoding\\s*=\\s*[\"']([A-Za-z0-9._:\\-]+)[\"']"));
    const auto m = re.match(QString::fromLatin1(bytes.left(1024)));
    return m.hasMatch() ? m.captured(1) : QString();
}

// Decoder name for a declared label; GB2312-labelled files routinely hold
// GBK characters, so both go through the GBK decoder.
QString decoderName(const QString& label)
{
    const QString l = label.toLower();
    if (l == u"gbk" || l == u"gb2312" || l == u"cp936" || l == u"x-gbk" || l == u"windows-936")
        return QStringLiteral("GBK");
    if (l == u"utf8") return QStringLiteral("UTF-8");
    return label;
}

} // namespace

QString xmlEncodingOf(const QByteArray& bytes, qsizetype* bomLength)
{
    qsizetype skip = 0;
    QString name;
    auto starts = [&](const char* sig, int n) { return bytes.size() >= n && memcmp(bytes.constData(), sig, n) == 0; };
    if (starts("\xEF\xBB\xBF", 3)) { name = QStringLiteral("UTF-8"); skip = 3; }
    else if (starts("\xFF\xFE\x00\x00", 4)) { name = QStringLiteral("UTF-32LE"); skip = 4; }
    else if (starts("\x00\x00\xFE\xFF", 4)) { name = QStringLiteral("UTF-32BE"); skip = 4; }
    else if (starts("\xFF\xFE", 2)) { name = QStringLiteral("UTF-16LE"); skip = 2; }
    else if (starts("\xFE\xFF", 2)) { name = QStringLiteral("UTF-16BE"); skip = 2; }
    else if (starts("<\0?\0", 4)) name = QStringLiteral("UTF-16LE");
    else if (starts("\0<\0?", 4)) name = QStringLiteral("UTF-16BE");
    else {
        const QString label = declaredEncoding(bytes);
        name = label.isEmpty() ? QStringLiteral("UTF-8") : decoderName(label);
    }
    if (bomLength) *bomLength = skip;
    return name;
}

bool decodeXmlBytes(const QByteArray& bytes, QString* text, QString* error, int* errorLine)
{
    *errorLine = 0;
    qsizetype skip = 0;
    const QString name = xmlEncodingOf(bytes, &skip);
    QStringDecoder decoder(name.toLatin1().constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid()) {
        *error = QStringLiteral("System does not support the specified encoding \"%1\".").arg(name);
        *errorLine = 1;
        return false;
    }
    const QByteArray body = bytes.mid(skip);
    const bool asciiLines = !name.startsWith(QLatin1String("UTF-16")) && !name.startsWith(QLatin1String("UTF-32"));
    if (!asciiLines) {
        *text = decoder.decode(body);
        if (decoder.hasError()) {
            *error = QStringLiteral("An invalid character was found in text content.");
            return false;
        }
        return true;
    }
    // Decode line by line so a bad byte can be reported with its line; no
    // multi-byte sequence of these encodings contains the LF byte.
    QString out;
    out.reserve(body.size());
    int line = 1;
    qsizetype start = 0;
    while (start <= body.size()) {
        qsizetype end = body.indexOf('\n', start);
        if (end < 0) end = body.size();
        else ++end;
        out += decoder.decode(QByteArrayView(body).sliced(start, end - start));
        if (decoder.hasError()) {
            *error = QStringLiteral("An invalid character was found in text content.");
            *errorLine = line;
            return false;
        }
        if (end >= body.size()) break;
        start = end;
        ++line;
    }
    if (out.startsWith(QChar(0xFEFF))) out.remove(0, 1);
    *text = out;
    return true;
}

FileForm FileForm::readable()
{
    FileForm f;
    f.rawFallback = true;
    return f;
}

FileForm FileForm::packageIndented()
{
    FileForm f;
    f.byteOrderMark = true;
    f.declarationOnOwnLine = false;
    return f;
}

FileForm FileForm::compact(bool byteOrderMark)
{
    FileForm f;
    f.layout = Layout::Compact;
    f.byteOrderMark = byteOrderMark;
    f.declarationOnOwnLine = false;
    return f;
}

FileForm FileForm::indentedTwoSpaces()
{
    FileForm f;
    f.indent = QStringLiteral("  ");
    return f;
}

namespace {

void escapeInto(std::string& out, const char* s, bool attribute)
{
    for (; *s; ++s) {
        switch (*s) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': if (attribute) out += "&quot;"; else out += '"'; break;
        // Kept as references: a parser turns literal CR (and, in attribute
        // values, tab and LF) into something else.
        case '\r': out += "&#13;"; break;
        case '\n': if (attribute) out += "&#10;"; else out += '\n'; break;
        case '\t': if (attribute) out += "&#9;"; else out += '\t'; break;
        default: out += *s;
        }
    }
}

void startTag(std::string& out, pugi::xml_node e)
{
    out += '<';
    out += e.name();
    for (auto a : e.attributes()) {
        out += ' ';
        out += a.name();
        out += "=\"";
        escapeInto(out, a.value(), true);
        out += '"';
    }
}

// A node other than an element.
void writeLeaf(std::string& out, pugi::xml_node n)
{
    switch (n.type()) {
    case pugi::node_pcdata:
        escapeInto(out, n.value(), false);
        return;
    case pugi::node_cdata: {
        std::string v = n.value();
        out += "<![CDATA[";
        size_t pos = 0, hit;
        while ((hit = v.find("]]>", pos)) != std::string::npos) {
            out.append(v, pos, hit + 2 - pos);
            out += "]]><![CDATA[";
            pos = hit + 2;
        }
        out.append(v, pos, std::string::npos);
        out += "]]>";
        return;
    }
    case pugi::node_comment:
        out += "<!--";
        out += n.value();
        out += "-->";
        return;
    case pugi::node_pi:
        out += "<?";
        out += n.name();
        if (*n.value()) {
            out += ' ';
            out += n.value();
        }
        out += "?>";
        return;
    default:
        return;
    }
}

void endTag(std::string& out, pugi::xml_node e)
{
    out += "</";
    out += e.name();
    out += '>';
}

// Walks the tree without recursion, so no nesting depth can exhaust the stack.
void writeCompact(std::string& out, pugi::xml_node top)
{
    pugi::xml_node n = top;
    for (;;) {
        if (n.type() == pugi::node_element) {
            startTag(out, n);
            if (n.first_child()) {
                out += '>';
                n = n.first_child();
                continue;
            }
            out += "/>";
        } else {
            writeLeaf(out, n);
        }
        while (n != top && !n.next_sibling()) {
            n = n.parent();
            endTag(out, n);
        }
        if (n == top) return;
        n = n.next_sibling();
    }
}

// An element whose children go on lines of their own: it has children and
// none of them is text.
bool structural(pugi::xml_node n)
{
    if (n.type() != pugi::node_element || !n.first_child()) return false;
    for (auto c : n.children())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) return false;
    return true;
}

void writeIndented(std::string& out, pugi::xml_node top, const std::string& indent, const std::string& nl,
                   bool indentFirst)
{
    auto pad = [&](int depth) {
        for (int i = 0; i < depth; ++i) out += indent;
    };
    pugi::xml_node n = top;
    int depth = 0;
    for (;;) {
        if (n != top || indentFirst) pad(depth);
        if (structural(n)) {
            startTag(out, n);
            out += '>';
            out += nl;
            n = n.first_child();
            ++depth;
            continue;
        }
        // Empty elements and elements with text stay on one line so that no
        // whitespace enters their content.
        writeCompact(out, n);
        out += nl;
        while (n != top && !n.next_sibling()) {
            n = n.parent();
            --depth;
            pad(depth);
            endTag(out, n);
            out += nl;
        }
        if (n == top) return;
        n = n.next_sibling();
    }
}

const unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;

} // namespace

QString elementMarkup(pugi::xml_node element)
{
    std::string out;
    if (element) writeCompact(out, element);
    return QString::fromStdString(out);
}

bool renderXmlText(const QString& xmlText, const FileForm& form, QByteArray* bytes, QString* error)
{
    if (xmlText.trimmed().isEmpty()) {
        if (error) *error = QStringLiteral("Empty XML text");
        return false;
    }
    QByteArray out;
    if (form.byteOrderMark) out += "\xEF\xBB\xBF";
    if (form.layout == FileForm::Layout::Compact) {
        out += form.declaration.toUtf8();
        if (form.declarationOnOwnLine) out += form.newline.toUtf8();
        out += xmlText.toUtf8();
        *bytes = out;
        return true;
    }
    pugi::xml_document doc;
    const QByteArray utf8 = xmlText.toUtf8();
    const auto res = doc.load_buffer(utf8.constData(), size_t(utf8.size()), kParseOptions, pugi::encoding_utf8);
    if (!res || !doc.document_element()) {
        if (!form.rawFallback) {
            if (error) *error = QString::fromUtf8(res.description());
            return false;
        }
        // The text goes out as it came, behind the declaration.
        out += form.declaration.toUtf8();
        out += utf8;
        *bytes = out;
        return true;
    }
    std::string text = form.declaration.toStdString();
    const std::string nl = form.newline.toStdString();
    if (form.declarationOnOwnLine) text += nl;
    const std::string indent = form.indent.toStdString();
    bool first = true;
    for (auto c : doc.children()) {
        if (c.type() == pugi::node_declaration || c.type() == pugi::node_doctype) continue;
        writeIndented(text, c, indent, nl, !first || form.declarationOnOwnLine);
        first = false;
    }
    out += QByteArray::fromStdString(text);
    *bytes = out;
    return true;
}

bool writeFileAtomic(const QString& fileName, const QByteArray& bytes, QString* error)
{
    return platform::replaceFileContents(fileName, bytes, error);
}

bool saveXmlText(const QString& xmlText, const QString& fileName, const FileForm& form, QString* error)
{
    QByteArray bytes;
    if (!renderXmlText(xmlText, form, &bytes, error)) return false;
    return writeFileAtomic(fileName, bytes, error);
}

namespace {

// GBK bytes of the markup; what GBK cannot hold becomes a character reference.
QByteArray toGbkKeepingAll(const QString& markup)
{
    QByteArray out;
    out.reserve(markup.size() * 2);
    QStringEncoder gb18030("GB18030", QStringConverter::Flag::Stateless);
    for (int i = 0; i < markup.size(); ++i) {
        const QChar c = markup.at(i);
        if (c.unicode() < 0x80) {
            out.append(char(c.unicode()));
            continue;
        }
        int len = (c.isHighSurrogate() && i + 1 < markup.size() && markup.at(i + 1).isLowSurrogate()) ? 2 : 1;
        const QString one = markup.mid(i, len);
        const QByteArray bytes = gb18030.encode(one);
        // One- and two-byte GB18030 sequences are the GBK repertoire.
        if (bytes.size() == 2) {
            out.append(bytes);
        } else {
            out.append("&#x" + QByteArray::number(one.toUcs4().value(0), 16).toUpper() + ';');
        }
        i += len - 1;
    }
    return out;
}

} // namespace

QByteArray gbkXmlFileBytes(const QString& rootMarkup)
{
    QStringEncoder gbk("GBK");
    const QByteArray plain = gbk.encode(rootMarkup);
    const bool fitsGbk = !gbk.hasError() && QStringDecoder("GBK").decode(plain) == rootMarkup;
    if (fitsGbk)
        return QByteArray("<?xml version=\"1.0\" encoding=\"GBK\"?>") + plain;
    if (rootMarkup.contains(QLatin1String("<![CDATA[")))
        return QByteArray("<?xml version=\"1.0\" encoding=\"GB18030\"?>")
            + QStringEncoder("GB18030").encode(rootMarkup);
    return QByteArray("<?xml version=\"1.0\" encoding=\"GBK\"?>") + toGbkKeepingAll(rootMarkup);
}

} // namespace xmlbind
