/*
 * Shared helpers for text, row identifiers, file locking and deletion, amounts in Chinese
 * capitals, starting programs, shared memory and spreadsheet export. Most stand alone; what lasts
 * between calls is one process-wide lock slot and one random generator per thread. Amounts are
 * first rounded as decimal text and then worded digit by digit. Programs run through the platform
 * runner with an event pump, so windows stay alive while the caller waits. An export passes from
 * the file prompt to the overwrite question, is built in memory, and replaces the target file in
 * one step.
 */
#include "common/velCommon.h"

#include "common/RmbConvert.h"

#include "platform/FileReplace.h"
#include "platform/ProcessRunner.h"
#include "platform/Prompter.h"
#include "platform/SharedMemoryBlock.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QProcess>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QRandomGenerator>
#include <QUuid>
#include <QXmlStreamWriter>

#include <cmath>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velCommon {

namespace {

// Does nothing without an application object. User input is handled too, so a caller that pumps
// can be entered again from a click before its own call has returned.
void pumpEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The one lock slot of the opened tender file.
int& lockSlot()
{
    // -1 means no lock is held; any other value is an open descriptor that this slot owns and must
    // close.
    static int fd = -1;
    return fd;
}

const QChar kDigitWords[] = {u'零', u'壹', u'贰', u'叁', u'肆', u'伍', u'陆', u'柒', u'捌', u'玖'};

QString digitWord(QChar d)
{
    // The character must be a decimal digit: digitValue() gives -1 for others, which lies outside
    // the table.
    return QString(kDigitWords[d.digitValue()]);
}

void collapseZeros(QString& s)
{
    // One pass is not enough: four zeros in a row become two, and a second pass makes them one.
    while (s.contains(QStringLiteral("零零")))
        s.replace(QStringLiteral("零零"), QStringLiteral("零"));
}

// Adds one to a string of decimal digits.
QString incrementDigits(QString digits)
{
    // Carries from the right: "129" becomes "130", and "999" runs off the left end as "000" and
    // gets a leading 1. The text may thus grow by one digit.
    for (int i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] != u'9') {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
        digits[i] = u'0';
    }
    return QLatin1Char('1') + digits;
}

// The "#.00" mask: two decimals rounded half up from the amount's 15
// significant digits (so 1.005 gives "1.01"), no leading "0" below 1.
QString formatHashDot00(double amount)
{
    QString g = QString::number(amount, 'g', 15);
    QString intPart, frac;
    // The 'g' format turns to an exponent for very large amounts and for those below 0.0001. They
    // are written again with two fixed decimals, so no third digit is left to round by.
    if (g.contains(QLatin1Char('e'))) {
        g = QString::number(amount, 'f', 2);
    }
    const int dot = g.indexOf(QLatin1Char('.'));
    intPart = dot < 0 ? g : g.left(dot);
    frac = dot < 0 ? QString() : g.mid(dot + 1);
    bool up = frac.size() > 2 && frac[2] >= u'5';
    frac = (frac + QStringLiteral("00")).left(2);
    // Yuan and cents are joined so that a carry can cross the point: 0.995 gives "099", rounded up
    // to "100", and so "1.00".
    QString all = intPart + frac;
    if (up)
        all = incrementDigits(all);
    intPart = all.left(all.size() - 2);
    frac = all.right(2);
    // An amount below 1 ends with an empty integer part, 0.5 as ".50". MoneyToChineseUpper counts
    // on this: with no integer digits it writes no 元.
    while (intPart.startsWith(QLatin1Char('0')))
        intPart.remove(0, 1);
    return intPart + QLatin1Char('.') + frac;
}

} // namespace

QString BoolToDigitStr(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Length in GBK bytes, the measure for limits on field width: a Chinese character counts 2, an
// ASCII one 1.
int ansiByteCount(const QString& text)
{
    QStringEncoder enc("GBK");
    return static_cast<int>(QByteArray(enc.encode(text)).size());
}

QString ToHalfWidth(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        // The full-width forms lie at a fixed distance of 0xFEE0 from ASCII: U+FF11 (１) becomes
        // U+0031 (1). The ideographic space is outside that block and needs its own case.
        if (u >= 0xFF01 && u <= 0xFF5E)
            c = QChar(char16_t(u - 0xFEE0));
        else if (u == 0x3000)
            c = QLatin1Char(' ');
    }
    return out;
}

// A limit of zero or less means no limit. The limit covers the kept text alone; the suffix comes
// on top and is added just when something was cut. "工程造价" is 8 bytes, so with a limit of 5 it
// loses two characters and becomes "工程" plus the suffix.
QString TruncateAnsiBytes(const QString& text, int maxBytes, const QString& suffix)
{
    if (maxBytes <= 0 || ansiByteCount(text) <= maxBytes)
        return text;
    // Work in whole characters so a surrogate pair is never cut in two.
    QList<uint> chars = text.toUcs4();
    // A character takes at least one byte, so no more than maxBytes of them can fit; cutting here
    // spares the loop below many passes over a long text.
    if (chars.size() > maxBytes)
        chars.resize(maxBytes);
    QString result = QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), chars.size());
    while (!chars.isEmpty() && ansiByteCount(result) > maxBytes) {
        chars.removeLast();
        result = QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), chars.size());
    }
    return result + suffix;
}

QString NewGuidStr()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

namespace {
// One generator per thread needs no lock, and the slower system source is read just once in each
// thread.
QRandomGenerator64& rowGuidGenerator()
{
    // 256 bits of seed: two threads or two runs do not repeat each other.
    thread_local QRandomGenerator64 generator = [] {
        quint32 seed[8];
        QRandomGenerator::system()->fillRange(seed);
        return QRandomGenerator64(seed, 8);
    }();
    return generator;
}
} // namespace

// Fills exactly 32 characters with upper-case hex digits and writes no terminating zero, so the
// caller must pass the length along.
void NewRowGuid(char out[32])
{
    QRandomGenerator64& generator = rowGuidGenerator();
    quint64 bits[2] = {generator.generate64(), generator.generate64()};
    unsigned char bytes[16];
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<unsigned char>(bits[0] >> (8 * i));
        bytes[8 + i] = static_cast<unsigned char>(bits[1] >> (8 * i));
    }
    // The two masks keep the random low bits and set the fixed high ones: 0xB7 becomes 0x47 here,
    // and 0xE5 becomes 0xA5 in byte 8.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);   // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);   // variant 1
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0x0F];
    }
}

QString NewRowGuidStr()
{
    char text[32];
    NewRowGuid(text);
    return QString::fromLatin1(text, 32);
}

// The result reads the other way round from the name: false means the lock is now held, true means
// it failed. The file must be open to both reading and writing, and after a failure the earlier
// lock is gone as well.
bool LockProjectFile(const QString& fileName)
{
    // One slot: a new lock releases the one kept before.
    UnlockProjectFile();
    const QByteArray path = QFile::encodeName(fileName);
    const int fd = ::open(path.constData(), O_RDWR);
    if (fd < 0)
        return true;
    // flock belongs to the open file description: other openers (another
    // instance, another program that locks) are refused until we close it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return true;
    }
    lockSlot() = fd;
    return false;
}

// Closing the descriptor drops the lock. The result is true even when nothing was locked, so the
// call may be repeated freely.
bool UnlockProjectFile()
{
    if (lockSlot() >= 0) {
        ::close(lockSlot());
        lockSlot() = -1;
    }
    return true;
}

// Removes the folder with all its contents, calling itself for each subfolder. False means the
// folder was missing or something in it stayed; whatever could be removed is gone by then.
bool DeleteDirTree(const QString& dir)
{
    QString path = dir.trimmed();
    // A link in place of the folder goes as a link; what it names stays.
    const QFileInfo self(path.endsWith(QLatin1Char('/')) && path.size() > 1 ? path.chopped(1) : path);
    // The slash had to come off first: a path ending in "/" is resolved through the link, and the
    // target folder would be examined instead.
    if (self.isSymLink())
        return QFile::remove(self.filePath());
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    QDir d(path);
    if (!d.exists())
        return false;
    // Without write permission on the folder nothing in it can go.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner
                                    | QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QFileInfoList entries =
        d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QStringList subDirs;
    bool allFiles = true;
    for (const QFileInfo& fi : entries) {
        if (fi.isDir() && !fi.isSymLink()) {
            subDirs << fi.absoluteFilePath();
            continue;
        }
        // Changing permissions follows links, so on a link it would alter a file that may lie
        // outside this tree.
        if (!fi.isSymLink())
            QFile::setPermissions(fi.absoluteFilePath(), fi.permissions() | QFileDevice::WriteOwner);
        if (!QFile::remove(fi.absoluteFilePath()))
            allFiles = false;
    }
    for (const QString& sub : subDirs)
        DeleteDirTree(sub);
    // The results of the subfolders are not collected, since rmdir refuses a folder that is not
    // empty: whatever stayed behind below makes this fail too.
    const bool removed = QDir().rmdir(path);
    return removed && allFiles;
}

bool ShellDeletePath(const QString& path)
{
    const QFileInfo fi(path);
    // exists() looks through a link and is false when the target is missing; the second test lets
    // such a dangling link still be deleted.
    if (!fi.exists() && !fi.isSymLink())
        return false;
    if (fi.isDir() && !fi.isSymLink()) {
        DeleteDirTree(path);
        return !QFileInfo::exists(path);
    }
    if (!fi.isSymLink())
        QFile::setPermissions(path, fi.permissions() | QFileDevice::WriteOwner);
    return QFile::remove(path);
}

// Words the amount from right to left and tidies the zeros afterwards. 10500.05 first gives
// 壹万零伍佰零零元零伍分 and ends as 壹万零伍佰元零伍分. Throws std::invalid_argument for NaN and infinity.
QString MoneyToChineseUpper(double amount)
{
    if (std::isnan(amount) || std::isinf(amount))
        throw std::invalid_argument("MoneyToChineseUpper: not a valid amount");
    // A negative total (a credit) reads as its amount after "负"; one that
    // rounds to nothing has no sign.
    if (amount < 0) {
        const QString words = MoneyToChineseUpper(-amount);
        return words == QStringLiteral("零元整") ? words : QStringLiteral("负") + words;
    }
    const QString s = formatHashDot00(amount);
    const int dot = s.indexOf(QLatin1Char('.'));
    const QString intDigits = s.left(dot);
    const QChar jiao = s[dot + 1];
    const QChar fen = s[dot + 2];
    bool intNonZero = false;
    for (QChar c : intDigits)
        intNonZero = intNonZero || c != u'0';

    QString r;
    if (fen != u'0')
        r = digitWord(fen) + QStringLiteral("分");
    if (jiao != u'0')
        r.prepend(digitWord(jiao) + QStringLiteral("角"));
    else if (fen != u'0' && intNonZero)
        r.prepend(QStringLiteral("零"));   // 1.05 is 壹元零伍分, not 壹元伍分

    static const QString places[] = {QString(), QStringLiteral("拾"), QStringLiteral("佰"),
                                     QStringLiteral("仟")};
    int p = 0;
    int group = 0;
    for (int i = intDigits.size() - 1; i >= 0; --i) {
        // A unit word goes in before the lowest digit of each group of four. After 元 the words 万
        // and 亿 take turns, so the number of digits has no upper bound here.
        if (p == 0) {
            const QString word = group == 0 ? QStringLiteral("元")
                : group == 1               ? QStringLiteral("万")
                : group == 2               ? QStringLiteral("亿")
                : (group % 2 == 1)         ? QStringLiteral("万")
                                           : QStringLiteral("亿");
            r.prepend(word);
            ++group;
        }
        const QChar d = intDigits[i];
        if (d != u'0')
            r.prepend(places[p]);
        r.prepend(digitWord(d));
        p = (p + 1) % 4;
    }

    // Each step moves a zero from before a unit to behind it, where it may meet another, hence the
    // collapse after every move. The order matters: for 100000000 the text goes from 壹亿零万零元
    // through 壹亿万零元 to 壹亿万元零.
    collapseZeros(r);
    r.replace(QStringLiteral("零亿"), QStringLiteral("亿零"));
    collapseZeros(r);
    r.replace(QStringLiteral("零万"), QStringLiteral("万零"));
    collapseZeros(r);
    r.replace(QStringLiteral("零元"), QStringLiteral("元零"));
    collapseZeros(r);
    // A 万 group made up of zeros leaves its unit word right behind 亿, and it is dropped here:
    // 壹亿万元零 becomes 壹亿元零, and 壹亿元 once the last zero is cut.
    r.replace(QStringLiteral("亿万"), QStringLiteral("亿"));
    if (r.endsWith(u'零'))
        r.chop(1);
    if (r.isEmpty())
        r = QStringLiteral("零元");        // nothing at all: zero yuan
    // An amount that stops at 元 or 角 is closed with 整: 12.50 gives 壹拾贰元伍角整, while one with 分 stays
    // open.
    if (!r.endsWith(u'分'))
        r += QStringLiteral("整");
    return r;
}

// Returns 0 once the program has run or the document was handed over, and 1 after showing an error
// box. The program's own exit code is not reported, and params are not used for a document.
int ShellExecuteAndWait(const QString& file, const QString& params, int showMode)
{
    Q_UNUSED(showMode);
    const QFileInfo fi(file);
    QString error;
    if (!fi.exists()) {
        error = QStringLiteral("系统找不到指定的文件。\n%1").arg(file);
    } else if (fi.isFile() && fi.isExecutable()) {
        platform::RunOptions options;
        options.pump = pumpEvents;
        const platform::RunResult r =
            platform::runAndWait(fi.absoluteFilePath(), QProcess::splitCommand(params), options);
        if (r.started)
            return 0;
        error = r.errorText;
    } else {
        // A document: hand it to the desktop's opener, which returns at once.
        if (platform::startDetached(QStringLiteral("xdg-open"), {fi.absoluteFilePath()}))
            return 0;
        error = QStringLiteral("没有与之关联的程序来执行该操作。\n%1").arg(file);
    }
    platform::Prompter::instance().message(error, QString(), platform::Prompter::Icon::Error);
    return 1;
}

// True means the program was started, whatever its outcome. Unlike ShellExecuteAndWait it shows no
// box, so the caller must report a failure.
bool RunProgramAndWait(const QString& exe, const QString& params, QWidget* panel)
{
    Q_UNUSED(panel);
    platform::RunOptions options;
    options.pump = pumpEvents;
    const platform::RunResult r = platform::runAndWait(exe, QProcess::splitCommand(params), options);
    // Handles events still queued when the program ended, before the caller goes on.
    pumpEvents();
    return r.started;
}

// Returns the number of parts and discards what the list held. Empty text gives 0 parts, not one
// empty part; otherwise empty parts count, so "a,,b" split at "," gives 3 and "a," gives 2.
int SplitText(const QString& text, const QString& delimiter, QStringList& list)
{
    list.clear();
    if (text.isEmpty())
        return 0;
    if (delimiter.isEmpty()) {
        list.append(text);
        return 1;
    }
    list = text.split(delimiter, Qt::KeepEmptyParts);
    return static_cast<int>(list.size());
}

// The caller owns the block and must hand it to FreeShareMem; null means it could not be created.
ShareMemHandle CreateShareMem(const QString& name, int size)
{
    auto* block = new platform::SharedMemoryBlock(name);
    if (!block->create(size)) {
        delete block;
        return nullptr;
    }
    return block;
}

void FreeShareMem(ShareMemHandle handle)
{
    delete handle;
}

bool ReadShareMem(const QString& name, void* buffer, int count)
{
    return platform::readSharedMemory(name, buffer, count);
}

bool WriteShareMem(const QString& name, const void* buffer, int count)
{
    return platform::writeSharedMemory(name, buffer, count);
}

QString StreamToString(QIODevice* stream)
{
    if (!stream)
        return {};
    // Reads from the start wherever the caller left the position. A sequential device such as a
    // pipe cannot be rewound and gives just what has not been read yet.
    if (!stream->isSequential())
        stream->seek(0);
    QStringDecoder dec("GBK");
    return dec.decode(stream->readAll());
}

// Writes XML in the Excel 2003 spreadsheet form, not the binary format, whatever the file's
// extension. The target is touched only after the whole document was built without error.
bool writeModelAsXls(const QAbstractItemModel* model, const QString& fileName)
{
    if (!model)
        return false;
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeProcessingInstruction(QStringLiteral("mso-application"), QStringLiteral("progid=\"Excel.Sheet\""));
    const QString ss = QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet");
    w.writeDefaultNamespace(ss);
    // The same namespace is declared again with a prefix because XML attributes do not take the
    // default namespace; Name and Type need the ss: form.
    w.writeNamespace(ss, QStringLiteral("ss"));
    w.writeStartElement(ss, QStringLiteral("Workbook"));
    w.writeStartElement(ss, QStringLiteral("Worksheet"));
    w.writeAttribute(ss, QStringLiteral("Name"), QStringLiteral("Sheet1"));
    w.writeStartElement(ss, QStringLiteral("Table"));
    const int columns = model->columnCount();
    auto cell = [&](const QVariant& v) {
        w.writeStartElement(ss, QStringLiteral("Cell"));
        w.writeStartElement(ss, QStringLiteral("Data"));
        // Goes by the stored type, not the look of the text: a code held as the string "010101"
        // stays a String cell and keeps its leading zero.
        const bool number = v.typeId() == QMetaType::Int || v.typeId() == QMetaType::Double
            || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::UInt
            || v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::Float;
        w.writeAttribute(ss, QStringLiteral("Type"), number ? QStringLiteral("Number") : QStringLiteral("String"));
        w.writeCharacters(number ? RmbConvert::shortestNumberText(v.toDouble()) : v.toString());
        w.writeEndElement();
        w.writeEndElement();
    };
    w.writeStartElement(ss, QStringLiteral("Row"));
    // Captions are turned to strings first, so even a numeric one becomes a String cell.
    for (int c = 0; c < columns; ++c)
        cell(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    w.writeEndElement();
    // Every record, groups not expanded: the top-level rows.
    for (int r = 0; r < model->rowCount(); ++r) {
        w.writeStartElement(ss, QStringLiteral("Row"));
        for (int c = 0; c < columns; ++c)
            cell(model->data(model->index(r, c), Qt::DisplayRole));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return !w.hasError() && platform::replaceFileContents(fileName, bytes);
}

void ExportGridToXls(const QAbstractItemModel* grid)
{
    QString fileName = platform::Prompter::instance().chooseSaveFile(QString(), QString(), QString());
    // An empty name means the dialog was cancelled.
    if (fileName.isEmpty())
        return;
    const QFileInfo fi(fileName);
    // The last extension is replaced, "a.b.xlsx" becoming "a.b.xls". The name can thus differ from
    // the one picked, which is why the overwrite question is put later, on this final name.
    fileName = fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".xls");
    exportModelWithPrompts(grid, fileName);
}

// Answering no to the overwrite question ends the export without a message. A null model is not
// caught here; the writer refuses it, and the failure message appears.
void exportModelWithPrompts(const QAbstractItemModel* model, const QString& fileName)
{
    platform::Prompter& prompter = platform::Prompter::instance();
    if (QFileInfo::exists(fileName)) {
        if (!prompter.ask(QStringLiteral("文件已经存在，是否替换？"), QStringLiteral("提示信息")))
            return;
    }
    // Written to a temporary file and renamed, so a failure keeps the old
    // file.
    if (writeModelAsXls(model, fileName))
        prompter.message(QStringLiteral("导出文件完成！"), QStringLiteral("提示信息"));
    else
        prompter.message(QStringLiteral("导出文件失败！"), QStringLiteral("提示信息"),
                         platform::Prompter::Icon::Error);
}

} // namespace velCommon
