/*
 * A set of free functions for files, text, XML and processes, mostly usable on their own. File
 * writing goes through the platform's whole-file replacement, text passes through Qt's encoders
 * and decoders, and process questions are answered from /proc. Two pieces of state outlive a call:
 * the titles of started processes, guarded by a mutex, and the list of viewing copies, which has
 * no lock and so belongs to one thread. Failure is reported differently from function to function,
 * by exception, false, -1 or empty text, so check the one being called.
 */
#include "common/ClientHelpers.h"

#include "common/log4me.h"
#include "common/velCommon.h"
#include "platform/FileReplace.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "platform/Prompter.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <stdexcept>

using log4me::LogInfo;

namespace ClientHelpers {

namespace {

// Put in front of the caller's XML, which must therefore bring no declaration of its own: a second
// one does not parse, and SaveXmlTextToFile would then store the text unindented.
const QString kXmlDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

// The result ends with a slash, so callers append a file name directly.
QString tempFolder(const QString& tempDir)
{
    QString dir = tempDir.isEmpty() ? platform::tempDir() : tempDir;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

// Trim as the legacy runtime does: every character up to the blank goes.
QString trimControls(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

// Works for 1 to 99; the callers check the range first. The tens digit is written only above one:
// 7 gives 七, 10 gives 十, 12 gives 十二 and 34 gives 三十四.
QString chineseNumeral(int n)
{
    static const QString digits = QStringLiteral("一二三四五六七八九");
    const int tens = n / 10;
    const int ones = n % 10;
    QString s;
    if (tens > 1)
        s += digits[tens - 1];
    if (tens > 0)
        s += QStringLiteral("十");
    if (ones > 0)
        s += digits[ones - 1];
    return s;
}

// Knows upper-case digits only, so the caller converts first. Any other character counts as a zero
// digit but still shifts the value: "4G" gives 4 * 16 + 0 = 64.
int hexTextToInt(const QString& text)
{
    int value = 0;
    for (QChar c : text) {
        int d = 0;
        if (c >= u'0' && c <= u'9')
            d = c.unicode() - u'0';
        else if (c >= u'A' && c <= u'F')
            d = c.unicode() - u'A' + 10;
        value = value * 16 + d;
    }
    return value;
}

QMutex& titlesMutex()
{
    static QMutex m;
    return m;
}
// Hold titlesMutex() for as long as the returned reference or an iterator into it is in use. Being
// function-local, both objects are built at first use and do not depend on the start-up order of
// other statics.
QHash<qint64, QString>& startedTitles()
{
    static QHash<qint64, QString> titles;
    return titles;
}

} // namespace

// --- files, folders and paths ----------------------------------------------

QString FileMD5Hex(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("%1: %2").arg(fileName, f.errorString()).toStdString());
    QCryptographicHash hash(QCryptographicHash::Md5);
    // The hash reads from the open file itself, so a large file is not loaded whole; a read error
    // part way raises instead of giving the hash of a part.
    if (!hash.addData(&f))
        throw std::runtime_error(QStringLiteral("%1: %2").arg(fileName, f.errorString()).toStdString());
    // The digits are lower-case, while BidEncDec reports its MD5 texts in upper case, so compare
    // the two without regard to case.
    return QString::fromLatin1(hash.result().toHex());
}

// Backslashes become slashes in both parts, so "a\b" and "c\d" give "a/b/c/d". workDir must not be
// empty: the slash is added regardless and the path would start at the root.
QString GetWorkFilePath(const QString& workDir, const QString& relPath)
{
    QString dir = workDir;
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    QString rel = relPath;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return dir + rel;
}

QString GetTempDir()
{
    return platform::tempDir();
}

QString GetLongTempPath()
{
    const QString tmp = platform::tempDir();
    if (tmp.isEmpty())
        return {};
    // Resolves symbolic links, and is empty when the folder does not exist; the unresolved path is
    // then returned.
    const QString canonical = QFileInfo(tmp).canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isDir())
        return tmp;
    return canonical.endsWith(QLatin1Char('/')) ? canonical : canonical + QLatin1Char('/');
}

QString NewGuidStr2()
{
    return velCommon::NewGuidStr();
}

QString NewTempFileName(const QString& tempDir, const QString& ext)
{
    // An extension without its leading dot is replaced, not completed: ".jpg" is kept, "jpg"
    // becomes ".tmp".
    const QString e = ext.trimmed().isEmpty() || !ext.startsWith(QLatin1Char('.')) ? QStringLiteral(".tmp") : ext;
    const QString dir = tempFolder(tempDir);
    QString name;
    // Only the name is made; creating the file is left to the caller.
    do {
        name = dir + NewGuidStr2() + e;
    } while (QFileInfo::exists(name));
    return name;
}

namespace {

QStringList& viewingCopies()
{
    static QStringList copies;
    return copies;
}

} // namespace

QString ViewingCopy(const QString& file, const QString& tempDir)
{
    const QString dir = tempDir.isEmpty() ? platform::privateTempDir() : tempFolder(tempDir);
    QDir().mkpath(dir);
    const QString suffix = QFileInfo(file).suffix();
    // The copy keeps the suffix because the desktop chooses the program by it; a file without one
    // gets ".tmp".
    const QString copy = NewTempFileName(dir, suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    // Mode 0600 lets only the owner read or write the copy.
    if (!platform::replaceFileWithCopy(file, copy, nullptr, 0600))
        return {};
    // A static initialiser runs once, so the clean-up is registered once however many copies
    // follow. The application object must exist at the first call, since the registration is not
    // tried again later.
    static const bool registered = [] {
        if (QCoreApplication::instance())
            qAddPostRoutine(RemoveViewingCopies);
        return true;
    }();
    (void)registered;
    viewingCopies() << copy;
    return copy;
}

// Qt runs this when the application object is destroyed, and it may also be called earlier. The
// list is emptied even if a file could not be removed, so a second call does nothing.
void RemoveViewingCopies()
{
    for (const QString& f : std::as_const(viewingCopies()))
        QFile::remove(f);
    viewingCopies().clear();
}

QString NewTempJpgName(const QString& tempDir)
{
    QTemporaryFile tmp(tempFolder(tempDir) + QStringLiteral("tmpXXXXXX.tmp"));
    tmp.setAutoRemove(true);
    if (!tmp.open())
        throw std::runtime_error(tmp.errorString().toStdString());
    const QString name = tmp.fileName();
    // Swaps the four characters ".tmp" for ".jpg", so "tmpAb12Cd.tmp" gives "tmpAb12Cd.jpg". The
    // temporary file served only to find a unique name and is removed on return.
    return name.left(name.size() - 4) + QStringLiteral(".jpg");
}

// Takes a bare name, not a path, because the separators are replaced too. Tabs and line breaks
// turn into underscores before the trim, so " a:b\t" gives "a_b_".
QString SanitizeFileName(const QString& text)
{
    QString s = text;
    for (QChar c : QStringLiteral("<>\\/\"?|:*\t\n\r%"))
        s.replace(c, QLatin1Char('_'));
    return trimControls(s);
}

qint64 GetFileSizeByName(const QString& fileName)
{
    if (fileName.isEmpty())
        return -1;
    const QFileInfo fi(QDir::cleanPath(QFileInfo(fileName).absoluteFilePath()));
    const QString base = fi.fileName();
    // Only the last path component may be a pattern; the first match by name supplies the size. A
    // folder counts as 0, and -1 means nothing was found.
    if (base.contains(QLatin1Char('*')) || base.contains(QLatin1Char('?'))) {
        const QFileInfoList found = QDir(fi.path()).entryInfoList(
            {base}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        return found.isEmpty() ? -1 : (found.first().isDir() ? 0 : found.first().size());
    }
    if (!fi.exists())
        return -1;
    return fi.isDir() ? 0 : fi.size();
}

bool GetFileTimes(const QString& fileName, QDateTime& creation, QDateTime& lastAccess,
                  QDateTime& lastWrite)
{
    const QFileInfo fi(fileName);
    lastWrite = fi.lastModified();
    lastAccess = fi.lastRead();
    // Not every file system records a creation time; the time of the last metadata change then
    // stands in.
    creation = fi.birthTime().isValid() ? fi.birthTime() : fi.metadataChangeTime();
    // True even for a missing file, whose times come back invalid, so test those instead of the
    // result.
    return true;
}

QString FileWriteTimeStr(const QString& fileName)
{
    // The milliseconds follow a third colon, as in "2024-03-05 14:07:09:042"; a missing file gives
    // empty text.
    return QFileInfo(fileName).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss:zzz"));
}

QString GetFileVersionStr(const QString& fileName)
{
    Q_UNUSED(fileName);
    return {};
}

// Takes the extension without its dot and returns bare names, not paths. Hidden entries and
// matching folders are listed too.
QStringList ListFilesByExt(const QString& folder, const QString& ext)
{
    return QDir(folder).entryList({QStringLiteral("*.") + ext},
                                  QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name | QDir::IgnoreCase);
}

void ClearReadOnlyAttr(const QString& fileName)
{
    const QFileInfo fi(fileName);
    // Adds the owner's write bit to the present permissions, so the other bits stay as they were.
    if (fi.exists())
        QFile::setPermissions(fileName, fi.permissions() | QFileDevice::WriteOwner);
}

namespace {

// The desktop's opener (xdg-open) started for the path; without one the
// user is told, since the button would otherwise do nothing.
bool openOnDesktop(const QString& path, const QString& what)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // True says that the opener was started, not that a program showed the file.
    if (!opener.isEmpty() && platform::startDetached(opener, {path}))
        return true;
    platform::Prompter::instance().message(
        QStringLiteral("本机没有可以打开%1的程序（桌面的 xdg-open），请安装后再试：\n%2").arg(what, QDir::toNativeSeparators(path)),
        QStringLiteral("提示"), platform::Prompter::Icon::Warning);
    return false;
}

} // namespace

bool ShellOpenFile(const QString& fileName)
{
    if (!QFileInfo::exists(fileName))
        return false;
    // An absolute path does not depend on the opener's working directory and cannot be taken for
    // an option when the name starts with a dash.
    return openOnDesktop(QFileInfo(fileName).absoluteFilePath(), QStringLiteral("此文件"));
}

bool OpenFolderInExplorer(const QString& folder)
{
    QString dir = folder;
    // Must come before the folder test, as a backslash is an ordinary file name character on this
    // platform.
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!QFileInfo(dir).isDir())
        return false;
    return openOnDesktop(QFileInfo(dir).absoluteFilePath(), QStringLiteral("此文件夹"));
}

// --- text --------------------------------------------------------------------

QString ChineseListNumber(int n)
{
    // Outside 1 to 34 the number is empty, and Numbered then returns the title bare.
    if (n < 1 || n > 34)
        return {};
    return chineseNumeral(n) + QStringLiteral("、");
}

// Has its own upper limit: 35 gives （三十五） here but nothing from ChineseListNumber.
QString ChineseParenListNumber(int n)
{
    if (n < 1 || n > 36)
        return {};
    return QStringLiteral("（") + chineseNumeral(n) + QStringLiteral("）");
}

bool HasOwnNumber(const QString& title)
{
    // The alternatives cover titles such as "第3章", "一、", "（二）", "3." and "1.2 ". A quantity must
    // not pass for a number: in "3.5米" the point is followed by a digit, which the lookahead
    // refuses, and the last form wants a blank or separator after the 5.
    static const QRegularExpression own(QStringLiteral(
        "^\\s*(第[0-9０-９零〇一二三四五六七八九十百两]+[章节篇部卷册]"
        "|[一二三四五六七八九十]+[、．.]"
        "|[（(][0-9０-９一二三四五六七八九十]+[）)]"
        "|[0-9０-９]+[、．.](?![0-9０-９])"
        "|[0-9０-９]+(\\.[0-9０-９]+)+[\\s、．])"));
    return own.match(title).hasMatch();
}

// Keeps a title from being numbered twice: "一、总则" stays as it is whatever number is passed.
QString Numbered(const QString& number, const QString& title)
{
    return HasOwnNumber(title) ? title : number + title;
}

QString XmlEscape(const QString& text)
{
    QString s = text;
    // The ampersand must go first; later it would also hit the entities just written and turn
    // "&lt;" into "&amp;lt;".
    s.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    s.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    s.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    s.replace(QLatin1Char('\''), QStringLiteral("&apos;"));
    s.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    return s;
}

QString XmlUnescape(const QString& text)
{
    QString s = text;
    // Undoing the ampersand first removes two layers of escaping: "&amp;lt;" becomes "&lt;" here
    // and "<" in the next step.
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"), Qt::CaseInsensitive);
    s.replace(QStringLiteral("&lt;"), QStringLiteral("<"), Qt::CaseInsensitive);
    s.replace(QStringLiteral("&gt;"), QStringLiteral(">"), Qt::CaseInsensitive);
    s.replace(QStringLiteral("&apos;"), QStringLiteral("'"), Qt::CaseInsensitive);
    s.replace(QStringLiteral("&quot;"), QStringLiteral("\""), Qt::CaseInsensitive);
    // Repeated for ampersands that the first pass uncovered: "&amp;amp;" is "&amp;" by now and
    // ends as "&".
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"), Qt::CaseInsensitive);
    return s;
}

QString FullWidthParensToAscii(const QString& text)
{
    QString s = text;
    s.replace(u'（', QLatin1Char('('));
    s.replace(u'）', QLatin1Char(')'));
    return s;
}

QString NumberRegexPattern(const QString& kind, const QString& intDigits, const QString& decDigits)
{
    if (kind != QLatin1String("N"))
        return {};
    // The limits go into the pattern as text, so both must be plain numbers: "10" and "2" give
    // \-?\d{1,10}(\.\d{1,2}). The pattern has no anchors; a caller that needs a full match adds
    // them.
    return QStringLiteral("\\-?\\d{1,") + intDigits + QStringLiteral("}(\\.\\d{1,") + decDigits
        + QStringLiteral("})");
}

QString HexPairsToText(const QString& text)
{
    QString result;
    // Each pair becomes one character from 0 to 255, so "4142" gives "AB"; multi-byte encodings
    // are not decoded. A single digit left at the end is ignored.
    for (qsizetype i = 0; i + 1 < text.size(); i += 2)
        result += QChar(static_cast<char16_t>(hexTextToInt(text.mid(i, 2).trimmed().toUpper())));
    return result;
}

// --- XML and text files ------------------------------------------------------

namespace {

// Re-writes well-formed XML indented; false when it does not parse.
bool reindentXml(const QString& xml, QByteArray& out)
{
    QXmlStreamReader reader(xml);
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    while (!reader.atEnd()) {
        reader.readNext();
        // Returns with out partly filled, so use out only after a true result.
        if (reader.hasError())
            return false;
        switch (reader.tokenType()) {
        case QXmlStreamReader::StartDocument:
            // Written anew instead of copied, because the writer puts UTF-8 into out whatever the
            // source declared.
            writer.writeStartDocument(QStringLiteral("1.0"));
            break;
        case QXmlStreamReader::Characters:
            // Whitespace between elements is the indentation's job.
            if (!reader.isWhitespace())
                writer.writeCurrentToken(reader);
            break;
        default:
            writer.writeCurrentToken(reader);
        }
    }
    return !reader.hasError() && !writer.hasError();
}

// The byte-order mark an encoding writes; none for the legacy code pages.
QByteArray preambleOf(const QString& encoding)
{
    const auto e = QStringConverter::encodingForName(encoding.toLatin1().constData());
    if (!e)
        return {};
    switch (*e) {
    case QStringConverter::Utf8:
        return QByteArray("\xEF\xBB\xBF", 3);
    case QStringConverter::Utf16LE:
        return QByteArray("\xFF\xFE", 2);
    case QStringConverter::Utf16BE:
        return QByteArray("\xFE\xFF", 2);
    case QStringConverter::Utf16:
        // Plain UTF-16 follows the machine's byte order, so its mark does too.
        return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? QByteArray("\xFF\xFE", 2)
                                                             : QByteArray("\xFE\xFF", 2);
    case QStringConverter::Utf32LE:
        // The explicit length matters: the literal contains zero bytes, and without it the array
        // would end after two bytes.
        return QByteArray("\xFF\xFE\0\0", 4);
    case QStringConverter::Utf32BE:
        return QByteArray("\0\0\xFE\xFF", 4);
    case QStringConverter::Utf32:
        return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? QByteArray("\xFF\xFE\0\0", 4)
                                                             : QByteArray("\0\0\xFE\xFF", 4);
    default:
        return {};
    }
}

} // namespace

bool SaveXmlTextToFile(const QString& xml, const QString& fileName)
{
    // Blank text leaves an existing file untouched. Malformed text is still written below, so true
    // does not mean well-formed XML.
    if (xml.trimmed().isEmpty())
        return false;
    const QString full = kXmlDeclaration + xml;
    QByteArray out;
    if (reindentXml(full, out))
        return platform::replaceFileContents(fileName, out);
    // Not well-formed: keep the text as it stands rather than lose it.
    return platform::replaceFileContents(fileName, full.toUtf8());
}

void WriteTextToFile(const QString& fileName, const QString& text, const QString& encoding,
                     bool withBom, bool noDeclaration)
{
    // Blank text is no error and writes nothing, so this function cannot empty a file.
    if (text.trimmed().isEmpty())
        return;
    QStringEncoder enc(encoding.toLatin1().constData(),
                       withBom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    // Checked before the replacement, so an unknown encoding raises while the old file is still
    // intact.
    if (!enc.isValid())
        throw std::runtime_error(QStringLiteral("unknown encoding %1").arg(encoding).toStdString());
    const QByteArray bytes = enc.encode(noDeclaration ? text : kXmlDeclaration + text);
    if (!platform::replaceFileContents(fileName, bytes))
        throw std::runtime_error(QStringLiteral("cannot write %1").arg(fileName).toStdString());
}

bool ReadTextFromFile(const QString& fileName, QString& text, const QString& encoding,
                      bool skipPreamble)
{
    // Cleared first, so text is empty on every false return.
    text.clear();
    try {
        QFile f(fileName);
        if (!f.exists() || !f.open(QIODevice::ReadOnly))
            return false;
        QByteArray bytes = f.readAll();
        if (f.error() != QFileDevice::NoError)
            return false;
        if (!QStringDecoder(encoding.toLatin1().constData()).isValid())
            return false;
        const QByteArray preamble = preambleOf(encoding);
        if (skipPreamble && !preamble.isEmpty()) {
            // Asking to skip the mark also demands it: a file without one is refused. For
            // encodings that have no mark the request has no effect.
            if (!bytes.startsWith(preamble))
                return false;
            bytes.remove(0, preamble.size());
        }
        // A preamble that was not asked to be skipped stays in the text.
        QStringDecoder dec(encoding.toLatin1().constData(), QStringConverter::Flag::ConvertInitialBom);
        text = dec.decode(bytes);
        // Bytes that do not fit the encoding reject the whole file instead of leaving replacement
        // characters in the text.
        if (dec.hasError()) {
            text.clear();
            return false;
        }
        return true;
    } catch (...) {
        text.clear();
        return false;
    }
}

// --- processes -----------------------------------------------------------------

void registerStartedProcessTitle(qint64 pid, const QString& title)
{
    QMutexLocker lock(&titlesMutex());
    // A title already stored under this pid is replaced, which matters because the system reuses
    // pids.
    startedTitles().insert(pid, title);
}

// To be called once a process has ended; otherwise its title could later match a different process
// under the same pid.
void forgetStartedProcess(qint64 pid)
{
    QMutexLocker lock(&titlesMutex());
    startedTitles().remove(pid);
}

// Searches the registered titles, not the windows on the desktop. The result is reversed: false
// after a normal run, even without a match, and true only after an exception.
bool KillProcessesByWindowTitle(const QString& titlePart)
{
    try {
        QList<qint64> matches;
        {
            // The lock covers only the collecting. forgetStartedProcess takes the same
            // non-recursive mutex, so calling it from inside this block would deadlock.
            QMutexLocker lock(&titlesMutex());
            // An empty titlePart is contained in every title and so matches each process
            // registered with a non-empty one.
            for (auto it = startedTitles().cbegin(); it != startedTitles().cend(); ++it)
                if (!it.value().isEmpty() && it.value().contains(titlePart, Qt::CaseSensitive))
                    matches << it.key();
        }
        for (qint64 pid : std::as_const(matches)) {
            platform::terminateStarted(pid);
            forgetStartedProcess(pid);
        }
        return false;
    } catch (...) {
        return true;
    }
}

// The result does not reflect the outcome, and the registered title stays until
// forgetStartedProcess is called.
bool TerminateProcessById(qint64 pid)
{
    platform::terminateStarted(pid);
    return true;
}

// Linux also answers /proc/<id>/status for a thread id, and the Tgid line there names the owning
// process. True means only that /proc exists; processId stays 0 when the thread was not found.
bool GetProcessIdOfThread(qint64 threadId, qint64& processId)
{
    processId = 0;
    LogInfo(QStringLiteral("Start get PID!"));
    QDir proc(QStringLiteral("/proc"));
    LogInfo(QStringLiteral("SnapProcHandle:") + QString::number(proc.exists() ? 1 : 0));
    if (!proc.exists())
        return false;
    QFile status(QStringLiteral("/proc/%1/status").arg(threadId));
    const bool first = threadId > 0 && status.open(QIODevice::ReadOnly);
    LogInfo(QStringLiteral("Fist:") + (first ? QStringLiteral("-1") : QStringLiteral("0")));
    if (first) {
        const QList<QByteArray> lines = status.readAll().split('\n');
        for (const QByteArray& line : lines) {
            if (line.startsWith("Tgid:")) {
                // Skips the five characters of "Tgid:" and trims the tab: "Tgid:\t4242" gives
                // 4242.
                processId = line.mid(5).trimmed().toLongLong();
                LogInfo(QStringLiteral("find PID:") + QString::number(processId));
                break;
            }
        }
    }
    LogInfo(QStringLiteral("End get PID!"));
    return true;
}

void GetProcessBaseName(qint64 processId, QString& name)
{
    name.clear();
    LogInfo(QStringLiteral("Start get name!"));
    LogInfo(QStringLiteral("Open Pid:") + QString::number(processId));
    // The link cannot be read once the process has ended or when it belongs to another user; name
    // then stays empty.
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(processId)).symLinkTarget();
    if (!exe.isEmpty()) {
        LogInfo(QStringLiteral("EnumProcess !"));
        name = QFileInfo(exe).fileName();
        LogInfo(QStringLiteral("BaseName:") + name);
    }
    LogInfo(QStringLiteral("End get name!"));
}

void GetProcessImagePath(qint64 processId, QString& path)
{
    path.clear();
    try {
        LogInfo(QStringLiteral("Process  Path."));
        path = QFileInfo(QStringLiteral("/proc/%1/exe").arg(processId)).symLinkTarget();
        LogInfo(QStringLiteral("Process  Path:") + path);
        if (path.isEmpty()) {
            // Second try: the first word of the command line.
            LogInfo(QStringLiteral("Process  Path Error!"));
            LogInfo(QStringLiteral("Open Pid:") + QString::number(processId));
            QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(processId));
            if (cmd.open(QIODevice::ReadOnly)) {
                LogInfo(QStringLiteral("EnumProcess !"));
                const QByteArray all = cmd.readAll();
                // The arguments are separated by zero bytes, so "/usr/bin/vi\0a.txt\0" gives
                // "/usr/bin/vi". This is the command as it was started and may be a relative path.
                path = QFile::decodeName(all.left(all.indexOf('\0')));
                LogInfo(QStringLiteral("BaseName:") + path);
            }
            LogInfo(QStringLiteral("End get name!"));
        }
    } catch (...) {
        path.clear();
    }
}

// Works in one pass and does not look at its own output again, so "&amp;lt;" gives "&lt;", where
// XmlUnescape would give "<". Entity names must be in lower case.
QString decodeHtmlEntities(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("&(#[0-9]+|#[xX][0-9A-Fa-f]+|[A-Za-z]+);"));
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        const QString name = m.captured(1);
        QString rep;
        if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            // The captured name still has its "#": "#x41" is read from the third character in base
            // 16 and "#65" from the second in base 10, both giving 65.
            const uint cp = name.at(1).toLower() == QLatin1Char('x') ? name.mid(2).toUInt(&ok, 16)
                                                                     : name.mid(1).toUInt(&ok, 10);
            // Zero, values beyond the Unicode range and numbers too large for uint leave rep null.
            if (ok && cp > 0 && cp <= 0x10FFFF) {
                const char32_t c = cp;
                rep = QString::fromUcs4(&c, 1);
            }
        } else if (name == QLatin1String("quot")) rep = QStringLiteral("\"");
        else if (name == QLatin1String("amp")) rep = QStringLiteral("&");
        else if (name == QLatin1String("lt")) rep = QStringLiteral("<");
        else if (name == QLatin1String("gt")) rep = QStringLiteral(">");
        else if (name == QLatin1String("apos")) rep = QStringLiteral("'");
        else if (name == QLatin1String("nbsp")) rep = QString(QChar(0xA0));
        // A null rep marks an entity that was not decoded; it is copied as written, so "&copy;"
        // survives.
        out += rep.isNull() ? m.captured(0) : rep;
        last = m.capturedEnd();
    }
    // The rest after the last entity, or the whole text when there was none.
    out += QStringView(text).mid(last);
    return out;
}

} // namespace ClientHelpers
