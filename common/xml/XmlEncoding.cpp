/*
 * Matches the leading bytes against fixed signatures first and searches for a declared label only
 * when none fits, so a signature overrides whatever the declaration says. The label then passes
 * through an alias table to become the decoder name.
 */
#include "common/xml/XmlEncoding.h"

#include <QRegularExpression>

#include <cstring>

namespace xmlbind {

namespace {

QString declaredEncoding(const QByteArray& bytes)
{
    // [^>] keeps the search from running past the declaration's end into later markup.
    static const QRegularExpression re(
        QStringLiteral("^\\s*<\\?xml[^>]*?\\bencoding\\s*=\\s*[\"']([A-Za-z0-9._:\\-]+)[\"']"));
    // Latin-1 maps each byte to one character, so bytes of an unknown encoding can be matched
    // before it is known.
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
    // Any other label goes back as written, its case kept.
    return label;
}

} // namespace

QString xmlEncodingOf(const QByteArray& bytes, qsizetype* bomLength)
{
    qsizetype skip = 0;
    QString name;
    auto starts = [&](const char* sig, int n) { return bytes.size() >= n && memcmp(bytes.constData(), sig, n) == 0; };
    // UTF-32LE must be tried before UTF-16LE: FF FE 00 00 also begins with FF FE.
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

} // namespace xmlbind
