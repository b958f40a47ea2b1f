/*
 * Holds an ini file as an ordered list of lines, each with its raw text beside a parsed view.
 * Loading checks the file, decodes its bytes and parses line by line; lookups use the parsed view,
 * while saving writes the raw text, so comments, blank lines and unparsable lines survive a round
 * trip. Lookups by section and writeString find their lines through sectionRanges, which is why
 * they agree on repeated sections and on which occurrence of a key counts. Changes stay in memory
 * until save is called.
 */
#include "common/IniFile.h"

#include "common/log4me.h"
#include "platform/FileReplace.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace common {

namespace {
bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Removes one pair only: ""x"" becomes "x" with its inner quotes kept. The length test keeps a
// lone quote character from being taken as both ends of a pair.
QString unquoted(const QString& value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

QByteArray encodeText(const QString& text, IniFile::Encoding e)
{
    switch (e) {
    case IniFile::Encoding::Utf8:
        return text.toUtf8();
    case IniFile::Encoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    // For UTF-16 the encoder writes the byte-order mark itself because of the flag; for UTF-8
    // above it is put in front by hand.
    case IniFile::Encoding::Utf16LE: {
        QStringEncoder enc(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        return enc.encode(text);
    }
    case IniFile::Encoding::Utf16BE: {
        QStringEncoder enc(QStringEncoder::Utf16BE, QStringEncoder::Flag::WriteBom);
        return enc.encode(text);
    }
    case IniFile::Encoding::Gbk:
        break;
    }
    // GBK has no value in Qt's own encoding enumeration, so the converter is asked for by name.
    QStringEncoder enc("GBK");
    return enc.encode(text);
}

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Whether GBK holds every character of the text.
bool fitsGbk(const QString& text)
{
    QStringEncoder enc("GBK");
    const QByteArray bytes = enc.encode(text);
    if (enc.hasError())
        return false;
    // Decoding back and comparing also catches a character that was replaced without the encoder
    // reporting an error.
    QStringDecoder dec("GBK");
    return QString(dec.decode(bytes)) == text;
}
} // namespace

QString IniFile::decode(const QByteArray& bytes, Encoding* found)
{
    auto set = [found](Encoding e) {
        if (found)
            *found = e;
    };
    // The marks are tested before anything else, since a UTF-8 mark is itself valid UTF-8 and
    // would otherwise stay in the text as a character in front of the first line. Each branch cuts
    // its mark off.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        set(Encoding::Utf8Bom);
        return QString::fromUtf8(bytes.mid(3));
    }
    if (bytes.startsWith("\xFF\xFE")) {
        set(Encoding::Utf16LE);
        QStringDecoder dec(QStringDecoder::Utf16LE);
        return dec.decode(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        set(Encoding::Utf16BE);
        QStringDecoder dec(QStringDecoder::Utf16BE);
        return dec.decode(bytes.mid(2));
    }
    // Plain ASCII reads the same in UTF-8 and GBK, so such a file, or an empty one, is recorded as
    // GBK. That choice matters only later, when toBytes has to encode text added since.
    bool ascii = true;
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (!ascii) {
        // Stateless makes a sequence cut off at the end of the data count as an error instead of
        // being held for a further call. Example: the GBK bytes D6 D0 are not valid UTF-8, because
        // D0 cannot follow D6, so they go on to the GBK decoder.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(bytes);
        if (!utf8.hasError()) {
            set(Encoding::Utf8);
            return text;
        }
    }
    set(Encoding::Gbk);
    QStringDecoder gbk("GBK");
    return gbk.decode(bytes);
}

IniFile::Line IniFile::parseLine(const QString& text)
{
    Line line;
    // The raw text is kept even when nothing can be parsed from it, since toBytes writes this
    // field and not the name and value.
    line.text = text;
    const QString t = text.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
        return line;
    if (t.startsWith(QLatin1Char('['))) {
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        // Text after the bracket is ignored. A header with no closing bracket stays Other, so the
        // lines after it still count as part of the section before it.
        if (close > 0) {
            line.kind = Line::Section;
            line.name = t.mid(1, close - 1).trimmed();
        }
        return line;
    }
    // The split is at the first equals sign, so "a=b=c" gives the key "a" and the value "b=c". A
    // line with no equals sign, or nothing before it, is not a key.
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return line;
    line.kind = Line::Key;
    line.name = t.left(eq).trimmed();
    line.value = unquoted(t.mid(eq + 1).trimmed());
    return line;
}

void IniFile::setBytes(const QByteArray& bytes)
{
    m_lines.clear();
    const QString text = decode(bytes, &m_encoding);
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final line feed leaves an empty last piece; kept, it would add a blank line on each load
    // and save. An empty file ends up with no lines.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    for (QString& l : lines) {
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
        m_lines.push_back(parseLine(l));
    }
}

bool IniFile::load(const QString& path)
{
    // Everything is reset before the file is touched, so each failing return leaves an empty
    // object with no lines from an earlier load.
    m_lines.clear();
    m_encoding = Encoding::Gbk;
    m_error.clear();
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking, so a FIFO in place of the file cannot hold the caller.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        // A missing file is the ordinary case of no settings.
        if (err != ENOENT)
            refuse(path, systemError(err));
        return false;
    }
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    struct stat st {};
    // The checks are made on the open descriptor and not on the path, so the file checked is the
    // one read below, even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        refuse(path, systemError(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        refuse(path, QStringLiteral("not a regular file"));
        return false;
    }
    if (st.st_size > kMaxFileSize) {
        refuse(path, QStringLiteral("larger than %1 bytes").arg(kMaxFileSize));
        return false;
    }
    // Read one byte past the limit to see a file that grew since fstat.
    QByteArray bytes(static_cast<qsizetype>(kMaxFileSize) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    // A read may deliver fewer bytes than asked for, so it is repeated until end of file or a full
    // buffer; a read interrupted by a signal is simply tried again.
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            refuse(path, systemError(errno));
            return false;
        }
        if (n == 0)
            break;
        got += n;
    }
    // True only if the extra byte was filled, that is, with 1048577 bytes read.
    if (got > kMaxFileSize) {
        refuse(path, QStringLiteral("larger than %1 bytes").arg(kMaxFileSize));
        return false;
    }
    bytes.truncate(got);
    setBytes(bytes);
    return true;
}

// Only records and logs the reason; load itself must still return false after calling it.
void IniFile::refuse(const QString& path, const QString& reason)
{
    m_error = reason;
    log4me::WriteErrorLog(QStringLiteral("Settings file \"%1\" not read, defaults used: %2")
                              .arg(path, reason));
}

// Each pair is the index of a header and the index just past its last line, so callers start at
// begin + 1. A name that occurs twice gives two pairs: for the lines [A], x=1, [B], [a] the
// section "A" yields (0,2) and (3,4).
std::vector<std::pair<int, int>> IniFile::sectionRanges(const QString& section) const
{
    std::vector<std::pair<int, int>> ranges;
    const int n = static_cast<int>(m_lines.size());
    for (int i = 0; i < n; ++i) {
        if (m_lines[i].kind != Line::Section || !sameName(m_lines[i].name, section))
            continue;
        int end = i + 1;
        while (end < n && m_lines[end].kind != Line::Section)
            ++end;
        ranges.emplace_back(i, end);
        // The loop's increment then lands on the next header, or on the end of the list.
        i = end - 1;
    }
    return ranges;
}

bool IniFile::hasSection(const QString& section) const
{
    return !sectionRanges(section).empty();
}

bool IniFile::hasKey(const QString& section, const QString& key) const
{
    for (const auto& [begin, end] : sectionRanges(section))
        for (int i = begin + 1; i < end; ++i)
            if (m_lines[i].kind == Line::Key && sameName(m_lines[i].name, key))
                return true;
    return false;
}

// The default stands in only for a missing key; "key=" gives an empty string. hasKey tells the two
// cases apart.
QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const
{
    for (const auto& [begin, end] : sectionRanges(section))
        for (int i = begin + 1; i < end; ++i)
            if (m_lines[i].kind == Line::Key && sameName(m_lines[i].name, key))
                return m_lines[i].value;
    return defaultValue;
}

QStringList IniFile::sectionNames() const
{
    QStringList names;
    for (const Line& l : m_lines) {
        if (l.kind != Line::Section)
            continue;
        bool seen = false;
        for (const QString& n : std::as_const(names))
            seen = seen || sameName(n, l.name);
        if (!seen)
            names << l.name;
    }
    return names;
}

// Repeated sections are merged, and a key is listed once in the spelling of its first occurrence.
QStringList IniFile::keyNames(const QString& section) const
{
    QStringList names;
    for (const auto& [begin, end] : sectionRanges(section)) {
        for (int i = begin + 1; i < end; ++i) {
            if (m_lines[i].kind != Line::Key)
                continue;
            bool seen = false;
            for (const QString& n : std::as_const(names))
                seen = seen || sameName(n, m_lines[i].name);
            if (!seen)
                names << m_lines[i].name;
        }
    }
    return names;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    // Line breaks would split the entry into two lines.
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // A value that starts and ends with the same quote would lose them on
    // reading; quote it once more so it reads back unchanged.
    QString stored = v;
    // Blanks at the ends need the quotes too, as parseLine would trim them away.
    if (stored.trimmed() != stored || unquoted(stored) != stored)
        stored = QLatin1Char('"') + stored + QLatin1Char('"');
    const QString text = key + QLatin1Char('=') + stored;

    const auto ranges = sectionRanges(section);
    // The search runs in the same order as readString, so the entry replaced is the one that is
    // read.
    for (const auto& [begin, end] : ranges) {
        for (int i = begin + 1; i < end; ++i) {
            if (m_lines[i].kind == Line::Key && sameName(m_lines[i].name, key)) {
                // The file's own spelling of the key stays.
                m_lines[i] = parseLine(m_lines[i].name + QLatin1Char('=') + stored);
                return;
            }
        }
    }
    // The section exists without the key: the entry goes into its first occurrence, even if the
    // section is repeated further down.
    if (!ranges.empty()) {
        int at = ranges.front().second;
        // Keep blank lines that separate sections after the new entry.
        while (at - 1 > ranges.front().first && m_lines[at - 1].text.trimmed().isEmpty())
            --at;
        m_lines.insert(m_lines.begin() + at, parseLine(text));
        return;
    }
    m_lines.push_back(parseLine(QLatin1Char('[') + section + QLatin1Char(']')));
    m_lines.push_back(parseLine(text));
}

QByteArray IniFile::toBytes() const
{
    QString text;
    for (const Line& l : m_lines)
        text += l.text + QStringLiteral("\r\n");
    Encoding e = m_encoding;
    // Only this output switches to UTF-8; m_encoding is unchanged, so encoding() still answers Gbk
    // afterwards.
    if (e == Encoding::Gbk && !fitsGbk(text))
        e = Encoding::Utf8Bom;
    return encodeText(text, e);
}

bool IniFile::save(const QString& path) const
{
    return platform::replaceFileContents(path, toBytes());
}

} // namespace common
