// The zip layer on its own: entry names, the package format as outside
// readers see it, bounds, damage and the all-or-nothing writer.

#include "common/zip/ZipArchive.h"
#include "tests/support/TestSupport.h"
#include "tests/zip/RawZip.h"

#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>
#include <algorithm>
#include <random>

#include <zlib.h>

#include <gtest/gtest.h>

using suite::test::RawEntry;
using suite::test::writeRawZip;
using suite::test::readFile;
using suite::test::runTool;
using suite::test::writeFile;

namespace {

// Accepted names come out with forward slashes and without empty or "." parts. Two dots matter
// only as a whole part, so "a..b" passes unchanged. Refused are names that climb above the root,
// absolute and drive-letter names, and names of which nothing is left, such as "./".
TEST(ZipLayer, CleanEntryName)
{
    const std::pair<const char*, const char*> good[] = {
        {"a/b.txt", "a/b.txt"}, {"a\\b.txt", "a/b.txt"}, {"./a//b/./c", "a/b/c"}, {"资料/文件.pdf", "资料/文件.pdf"},
        {"a..b/c", "a..b/c"}};
    for (const auto& [in, out] : good) {
        QString cleaned;
        EXPECT_TRUE(ziplayer::cleanEntryName(QString::fromUtf8(in), &cleaned)) << in;
        EXPECT_EQ(cleaned, QString::fromUtf8(out));
    }
    // "a/../../x" goes down one level and up two, so it ends above the root although it starts
    // with a plain folder. The backslash forms show that the separators are unified before the
    // checks apply.
    for (const char* bad : {"../x", "a/../../x", "a\\..\\x", "/etc/passwd", "\\\\srv\\x", "C:x", "c:\\x", "", "./", ".."}) {
        QString cleaned;
        EXPECT_FALSE(ziplayer::cleanEntryName(QString::fromUtf8(bad), &cleaned)) << bad;
    }
}

TEST(ZipLayer, WrittenNamesAreGbkWithoutTheUtf8FlagAndDeflated)
{
    SUITE_REQUIRE_TOOL("python3");
    SUITE_REQUIRE_TOOL("unzip");
    suite::test::ScratchDir dir;
    QDir().mkpath(dir.file(QStringLiteral("src/资料")));
    writeFile(dir.file(QStringLiteral("src/资料/营业执照.pdf")), QByteArray(5000, 'x'));
    writeFile(dir.file(QStringLiteral("src/a.txt")), "a");
    // Two large files take the parallel road.
    writeFile(dir.file(QStringLiteral("src/big1.bin")), QByteArray(3 << 20, 'p'));
    writeFile(dir.file(QStringLiteral("src/资料/big2.bin")), QByteArray(2 << 20, 'q'));
    const QString egp = dir.file(QStringLiteral("t.egp"));
    // Percentages cut to whole numbers in the order they are reported. Returning true lets the
    // writer go on.
    std::vector<int> seen;
    const auto r = ziplayer::writeArchive(egp, dir.file(QStringLiteral("src")),
                                          {QStringLiteral("资料/营业执照.pdf"), QStringLiteral("a.txt"),
                                           QStringLiteral("big1.bin"), QStringLiteral("资料/big2.bin")},
                                          [&](double p) { seen.push_back(int(p)); return true; });
    ASSERT_TRUE(r.ok()) << qPrintable(r.message);
    EXPECT_EQ(r.fileCount, 4);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 100);
    // Equal neighbours are allowed, but progress must not step back, even while two files are
    // compressed at once.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // Python's zipfile decodes a name without the UTF-8 flag as cp437, so encoding it as cp437
    // again gives back the stored bytes. The extra field's hex is joined to the name's, so that an
    // extra field of any length makes the line differ from the expected one.
    const auto py = runTool(QStringLiteral("python3"),
                            {QStringLiteral("-c"),
                             QStringLiteral("import sys,zipfile\n"
                                            "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                                            "  print(i.flag_bits, i.compress_type, i.filename.encode('cp437').hex() + i.extra.hex())"),
                             egp});
    ASSERT_EQ(py.exitCode, 0) << py.err.constData();
    const QStringList lines = QString::fromLatin1(py.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    const QByteArray gbkName = QStringEncoder("GBK").encode(QStringLiteral("资料/营业执照.pdf"));
    // Flag word 4 (deflate, fastest; no UTF-8 bit 0x800), no extra field.
    EXPECT_EQ(lines.at(0), QStringLiteral("4 8 ") + QString::fromLatin1(gbkName.toHex()));
    EXPECT_EQ(lines.at(1), QStringLiteral("4 8 ") + QString::fromLatin1(QByteArray("a.txt").toHex()));
    // The fourth entry took the parallel road and must still be in its listed place, with the same
    // flag word as the small ones.
    EXPECT_EQ(lines.at(3), QStringLiteral("4 8 ")
                               + QString::fromLatin1(QByteArray(QStringEncoder("GBK").encode(QStringLiteral("资料/big2.bin"))).toHex()));
    EXPECT_EQ(runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), egp}).exitCode, 0);

    // Our reader gives the names back.
    QStringList names;
    ASSERT_TRUE(ziplayer::listEntries(egp, &names).ok());
    EXPECT_EQ(names, (QStringList{QStringLiteral("资料/营业执照.pdf"), QStringLiteral("a.txt"), QStringLiteral("big1.bin"),
                                  QStringLiteral("资料/big2.bin")}));
    ASSERT_TRUE(ziplayer::extractAll(egp, dir.file(QStringLiteral("back"))).ok());
    EXPECT_EQ(readFile(dir.file(QStringLiteral("back/资料/big2.bin"))), QByteArray(2 << 20, 'q'));
    // The hidden files are listed too, so a leftover whose name starts with a dot would be seen.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"back", "src", "t.egp"}));   // no scratch archives left
}

// Entries marked stored go in without compression, also among large files
// that take the parallel road; the others stay deflated at the fastest level.
TEST(ZipLayer, StoredEntriesBesideDeflatedOnes)
{
    SUITE_REQUIRE_TOOL("python3");
    SUITE_REQUIRE_TOOL("unzip");
    suite::test::ScratchDir dir;
    writeFile(dir.file(QStringLiteral("a.txt")), QByteArray(5000, 'a'));
    writeFile(dir.file(QStringLiteral("big1.enc")), QByteArray(3 << 20, 'p'));
    writeFile(dir.file(QStringLiteral("big2.bin")), QByteArray(2 << 20, 'q'));
    writeFile(dir.file(QStringLiteral("big3.bin")), QByteArray(2 << 20, 'r'));
    const QStringList names{QStringLiteral("a.txt"), QStringLiteral("big1.enc"), QStringLiteral("big2.bin"),
                            QStringLiteral("big3.bin")};
    // Source paths and entry names are separate lists matched by index, so both are built from the
    // same names in the same order.
    QStringList files;
    for (const QString& n : names)
        files << dir.file(n);
    const QString zip = dir.file(QStringLiteral("t.zip"));
    // The flags go by the same index: the one true value belongs to big1.enc, which has large
    // deflated files after it.
    const auto r = ziplayer::writeArchiveFiles(zip, files, names, {}, {}, {false, true, false, false});
    ASSERT_TRUE(r.ok()) << qPrintable(r.message);
    const auto py = runTool(QStringLiteral("python3"),
                            {QStringLiteral("-c"),
                             QStringLiteral("import sys,zipfile\n"
                                            "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                                            "  print(i.compress_type, i.compress_size, i.file_size, i.filename)"),
                             zip});
    ASSERT_EQ(py.exitCode, 0) << py.err.constData();
    const QStringList lines = QString::fromLatin1(py.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("8 ")));
    // Method 0 with equal sizes: 3 << 20 is 3145728 bytes, both stored and original. Compressed, a
    // run of one letter would be far smaller.
    EXPECT_EQ(lines.at(1), QStringLiteral("0 3145728 3145728 big1.enc"));
    EXPECT_TRUE(lines.at(2).startsWith(QStringLiteral("8 ")));
    EXPECT_TRUE(lines.at(3).startsWith(QStringLiteral("8 ")));
    EXPECT_EQ(runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip}).exitCode, 0);
    // Flags that do not match the list refuse the whole archive.
    EXPECT_FALSE(ziplayer::writeArchiveFiles(dir.file(QStringLiteral("u.zip")), files, names, {}, {}, {true}).ok());
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("u.zip"))));
}

TEST(ZipLayer, WriterIsAllOrNothing)
{
    suite::test::ScratchDir dir;
    const QString egp = dir.file(QStringLiteral("t.egp"));
    // Any recognisable text will do, as the old target is never read as an archive; the test
    // checks that these bytes outlive each failure.
    writeFile(egp, "the last good package");
    writeFile(dir.file(QStringLiteral("a.txt")), "a");
    // A listed file missing.
    auto r = ziplayer::writeArchive(egp, dir.path(), {QStringLiteral("a.txt"), QStringLiteral("missing.txt")});
    // The count tells how far the writer came: a.txt was taken before the missing file was met.
    EXPECT_EQ(r.status, ziplayer::ZipStatus::Missing);
    EXPECT_EQ(r.fileCount, 1);
    EXPECT_EQ(readFile(egp), QByteArray("the last good package"));
    // Cancelled while writing.
    QStringList parts;
    // Four files of 1 MiB give the writer enough work to report progress on before the end.
    for (int i = 0; i < 4; ++i) {
        parts << QStringLiteral("part%1.bin").arg(i);
        writeFile(dir.file(parts.last()), QByteArray(1 << 20, char('a' + i)));
    }
    // Returning false cancels, which happens at the first report of 30 percent or more.
    r = ziplayer::writeArchive(egp, dir.path(), parts, [](double p) { return p < 30; });
    EXPECT_EQ(r.status, ziplayer::ZipStatus::Cancelled);
    EXPECT_EQ(readFile(egp), QByteArray("the last good package"));
    // The six are t.egp, a.txt and the four parts.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 6);   // no temporary left
    // An empty list gives an empty archive.
    r = ziplayer::writeArchive(egp, dir.path(), {});
    ASSERT_TRUE(r.ok());
    QStringList names;
    EXPECT_TRUE(ziplayer::listEntries(egp, &names).ok());
    EXPECT_TRUE(names.isEmpty());
}

// The limits are tried one at a time on an archive of two entries with 1000 and 1 bytes, each
// limit set just below what the archive needs. Damage follows, first in an entry's data and then
// in the whole file. Each extraction that might leave something behind has its own folder.
TEST(ZipLayer, ExtractionRefusesDamageAndOversizeBeforeWriting)
{
    suite::test::ScratchDir dir;
    const QString egp = dir.file(QStringLiteral("t.egp"));
    ASSERT_TRUE(writeRawZip(egp, {{"a.txt", QByteArray(1000, 'a')}, {"b/c.txt", "c"}}));
    ziplayer::ExtractLimits small;
    // One byte less than a.txt holds.
    small.maxEntrySize = 999;
    auto r = ziplayer::extractAll(egp, dir.file(QStringLiteral("out1")), {}, small);
    EXPECT_EQ(r.status, ziplayer::ZipStatus::TooLarge);
    // Not even the output folder is made, so the sizes are checked before the first write.
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("out1"))));
    // Put back to the defaults, so that the next refusal comes from the one limit set after it.
    small = {};
    // Both entries fit one by one, but together they make 1001 bytes.
    small.maxTotalSize = 1000;
    EXPECT_EQ(ziplayer::extractAll(egp, dir.file(QStringLiteral("out1")), {}, small).status, ziplayer::ZipStatus::TooLarge);
    small = {};
    small.maxEntries = 1;
    EXPECT_EQ(ziplayer::extractAll(egp, dir.file(QStringLiteral("out1")), {}, small).status, ziplayer::ZipStatus::TooLarge);

    r = ziplayer::extractAll(egp, dir.file(QStringLiteral("out2")));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(readFile(dir.file(QStringLiteral("out2/b/c.txt"))), QByteArray("c"));

    // A flipped byte in the compressed data: the CRC check fails.
    QByteArray bytes = readFile(egp);
    // The first "a.txt" in the file is the one in the local header, which the entry's data
    // follows. Past the five characters of the name, two bytes more land inside the data.
    const qsizetype at = bytes.indexOf("a.txt") + 5 + 2;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
    writeFile(egp, bytes);
    r = ziplayer::extractAll(egp, dir.file(QStringLiteral("out3")));
    EXPECT_EQ(r.status, ziplayer::ZipStatus::Damaged);

    // Text without any zip structure counts as damage too, not as a failure to open the file.
    writeFile(egp, "not a zip");
    EXPECT_EQ(ziplayer::extractAll(egp, dir.file(QStringLiteral("out4"))).status, ziplayer::ZipStatus::Damaged);
}

// One bad entry spoils the archive, whatever stands before it. The good entry comes first, so an
// extractor that checked entries as it wrote them would leave good.txt behind.
TEST(ZipLayer, UnsafeEntriesRefuseTheWholeArchive)
{
    suite::test::ScratchDir dir;
    const QString egp = dir.file(QStringLiteral("t.egp"));
    // Two names that climb out of the folder, an absolute one, and two entries told by their mode
    // alone: 0120777 is a symbolic link, whose content is its target, and 0010644 is a FIFO.
    const RawEntry unsafe[] = {{"../evil", "x"}, {"a/../../evil", "x"}, {"/tmp/evil-abs", "x"},
                               {"link", "/etc/passwd", 0120777}, {"fifo", "", 0010644}};
    for (const RawEntry& e : unsafe) {
        SCOPED_TRACE(e.name.constData());
        ASSERT_TRUE(writeRawZip(egp, {{"good.txt", "g"}, e}));
        const QString out = dir.file(QStringLiteral("out"));
        const auto r = ziplayer::extractAll(egp, out);
        EXPECT_EQ(r.status, ziplayer::ZipStatus::Unsafe);
        EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/good.txt")));
        // Both climbing names would land here, one level above out.
        EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("evil"))));
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/evil-abs")));
}

// A stored archive written byte by byte, for what libzip will not write: a
// chosen flag word, extra fields, a NUL in a name.
struct HandEntry {
    // Not explicit, so the tables below can give a bare name in braces; the other values then
    // default to no flags, no extra field and one byte of content.
    HandEntry(QByteArray n, quint16 f = 0, QByteArray e = {}, QByteArray c = "x")
        : name(std::move(n)), flags(f), extra(std::move(e)), content(std::move(c)) {}
    QByteArray name;
    quint16 flags = 0;
    QByteArray extra;
    QByteArray content;
};

// Zip numbers are stored low byte first. Bits above the lowest 16 are dropped without notice, so
// lengths and counts have to stay below 65536.
void put16(QByteArray& b, quint32 v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); }
// The low half goes first: 0x04034B50 becomes the bytes 50 4B 03 04.
void put32(QByteArray& b, quint32 v) { put16(b, v & 0xFFFF); put16(b, v >> 16); }
quint32 crcOf(const QByteArray& b) { return quint32(crc32(0, reinterpret_cast<const Bytef*>(b.constData()), uInt(b.size()))); }

// Builds the local entries in out and the central directory in cd side by side, then joins them
// with the end record. Each entry's header fields are written twice and must agree. Nothing is
// compressed, so the CRC is that of the stored bytes and both size fields are the same. There are
// no zip64 records, so this suits small archives.
QByteArray handZip(const std::vector<HandEntry>& entries)
{
    QByteArray out, cd;
    for (const HandEntry& e : entries) {
        // Taken before the local header is added, as the central record has to point to that
        // header's first byte.
        const quint32 offset = quint32(out.size());
        const quint32 crc = crcOf(e.content);
        const bool dir = e.name.endsWith('/');
        out += QByteArray("PK\x03\x04", 4);
        // Version needed 2.0, the entry's flags, method 0 for stored, then time and date. The date
        // 0x21 is month 1 in bits 5 to 8 and day 1 in the low five bits, because a zero date would
        // have no valid month or day.
        put16(out, 20); put16(out, e.flags); put16(out, 0); put16(out, 0); put16(out, 0x21);
        put32(out, crc); put32(out, quint32(e.content.size())); put32(out, quint32(e.content.size()));
        put16(out, quint32(e.name.size())); put16(out, quint32(e.extra.size()));
        out += e.name + e.extra + e.content;
        cd += QByteArray("PK\x01\x02", 4);
        // Unlike the local header this starts with the version made by: the high byte 3 means
        // Unix, which tells readers to look for a Unix mode in the attributes below.
        put16(cd, 0x031E); put16(cd, 20); put16(cd, e.flags); put16(cd, 0); put16(cd, 0); put16(cd, 0x21);
        put32(cd, crc); put32(cd, quint32(e.content.size())); put32(cd, quint32(e.content.size()));
        put16(cd, quint32(e.name.size())); put16(cd, quint32(e.extra.size())); put16(cd, 0); put16(cd, 0); put16(cd, 0);
        // The Unix type and permissions go in the upper 16 bits. A name that ends in a slash
        // becomes a folder, marked also by the DOS folder bit 0x10; the rest are regular files.
        put32(cd, dir ? (0040755u << 16) | 0x10 : 0100644u << 16);
        put32(cd, offset);
        cd += e.name + e.extra;
    }
    QByteArray eocd("PK\x05\x06", 4);
    // Two disk numbers of zero, then the entry count twice, for this disk and for the whole
    // archive.
    put16(eocd, 0); put16(eocd, 0); put16(eocd, quint32(entries.size())); put16(eocd, quint32(entries.size()));
    // The directory follows the entries directly, so its start is the size of out. The last field
    // is the length of the archive comment, which is absent.
    put32(eocd, quint32(cd.size())); put32(eocd, quint32(out.size())); put16(eocd, 0);
    return out + cd + eocd;
}

// An Info-ZIP Unicode Path field naming utf8, made for the raw name crcName.
QByteArray unicodePath(const QByteArray& crcName, const QByteArray& utf8)
{
    // The data is a version byte, the CRC of the raw name and the UTF-8 name. The CRC ties the
    // field to the name it was made for: if the entry was renamed since, the two no longer match
    // and the field does not count.
    QByteArray data(1, '\x01');
    put32(data, crcOf(crcName));
    data += utf8;
    QByteArray field;
    put16(field, 0x7075);
    // The length leaves out the four bytes of id and size: a name of 9 bytes gives 1 + 4 + 9 = 14.
    put16(field, quint32(data.size()));
    return field + data;
}

// Puts entries of each kind into one archive, so the choice of encoding has to be made per entry.
// Listing and extraction are both checked, since both have to arrive at the same names.
TEST(ZipLayer, EntryNamesFollowTheFlagThenTheUnicodePathFieldThenGbk)
{
    suite::test::ScratchDir dir;
    const QByteArray muluGbk("\xC4\xBF\xC2\xBC", 4);   // "目录" in GBK, and valid UTF-8 ("Ŀ¼")
    // Confirms the hand-written bytes against the encoder, as the cases below rest on them.
    ASSERT_EQ(QStringEncoder("GBK").encode(QStringLiteral("目录")), muluGbk);
    const QByteArray oldGbk = QStringEncoder("GBK").encode(QStringLiteral("旧名.doc"));
    struct Case {
        const char* what;
        HandEntry entry;
        QString expected;
    };
    // The first case shows that a name which happens to be valid UTF-8 is no proof of UTF-8. In
    // the fourth the field carries the CRC of "other", so it must be ignored and the raw name read
    // as GBK.
    const Case cases[] = {
        {"GBK bytes that are valid UTF-8", {"resources/mb/" + muluGbk + ".doc"}, QStringLiteral("resources/mb/目录.doc")},
        {"bit 11 with UTF-8", {QStringLiteral("资料/目录.doc").toUtf8(), 0x0800}, QStringLiteral("资料/目录.doc")},
        {"Unicode Path field", {oldGbk, 0, unicodePath(oldGbk, QStringLiteral("新名.doc").toUtf8())},
         QStringLiteral("新名.doc")},
        {"Unicode Path field of another name", {muluGbk + ".txt", 0, unicodePath("other", "wrong.txt")},
         QStringLiteral("目录.txt")},
        {"plain ASCII", {"docs/a.txt"}, QStringLiteral("docs/a.txt")},
    };
    std::vector<HandEntry> entries;
    QStringList expected;
    for (const Case& c : cases) {
        entries.push_back(c.entry);
        // The case's label becomes the file's content, so reading each file back also shows that
        // the name was given to the right entry.
        entries.back().content = c.what;
        expected << c.expected;
    }
    const QString egp = dir.file(QStringLiteral("t.egp"));
    ASSERT_TRUE(writeFile(egp, handZip(entries)));
    QStringList names;
    const auto listed = ziplayer::listEntries(egp, &names);
    ASSERT_TRUE(listed.ok()) << qPrintable(listed.message);
    EXPECT_EQ(names, expected);
    const QString out = dir.file(QStringLiteral("out"));
    const auto r = ziplayer::extractAll(egp, out);
    ASSERT_TRUE(r.ok()) << qPrintable(r.message);
    for (const Case& c : cases)
        EXPECT_EQ(readFile(out + QLatin1Char('/') + c.expected), QByteArray(c.what)) << c.what;
}

// The round trip of a name whose GBK bytes also form valid UTF-8. The reader cannot tell this from
// the bytes, so the writer must produce what the reader's rule expects: no flag, no extra field,
// plain GBK.
TEST(ZipLayer, GbkNameThatIsValidUtf8SurvivesWriteAndReread)
{
    SUITE_REQUIRE_TOOL("unzip");
    suite::test::ScratchDir dir;
    const QString name = QStringLiteral("resources/mb/目录.doc");
    QDir().mkpath(dir.file(QStringLiteral("src/resources/mb")));
    ASSERT_TRUE(writeFile(dir.file(QStringLiteral("src/") + name), "template"));
    const QString egp = dir.file(QStringLiteral("t.egp"));
    const auto w = ziplayer::writeArchive(egp, dir.file(QStringLiteral("src")), {name});
    ASSERT_TRUE(w.ok()) << qPrintable(w.message + w.entry);
    QStringList names;
    ASSERT_TRUE(ziplayer::listEntries(egp, &names).ok());
    EXPECT_EQ(names, QStringList{name});
    ASSERT_TRUE(ziplayer::extractAll(egp, dir.file(QStringLiteral("back"))).ok());
    EXPECT_EQ(readFile(dir.file(QStringLiteral("back/")) + name), QByteArray("template"));
    // The stored bytes are GBK, as they stand, without the UTF-8 flag in the
    // central record or the local header, and with no extra field.
    const auto z = runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), egp});
    // With -Z1 unzip prints the names alone, one to a line.
    EXPECT_EQ(z.out, "resources/mb/\xC4\xBF\xC2\xBC.doc\n");
    EXPECT_EQ(runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), egp}).exitCode, 0);
    const QByteArray bytes = readFile(egp);
    // There is a single entry, so the first signature of each kind belongs to it.
    const qsizetype local = bytes.indexOf("PK\x03\x04");
    const qsizetype central = bytes.indexOf("PK\x01\x02");
    // Both records must be found in file order, as the fixed offsets below are counted from them.
    ASSERT_TRUE(local >= 0 && central > local);
    // The flag word takes bytes 6 and 7 of the local header and 8 and 9 of the central record, low
    // byte first, so the high byte is the second one: 0x0800 becomes 0x08 there.
    EXPECT_EQ(bytes.at(local + 7) & 0x08, 0);      // bit 11 is bit 3 of the flags' high byte
    EXPECT_EQ(bytes.at(central + 9) & 0x08, 0);
    // The length has two bytes, and their OR is zero only if both are.
    EXPECT_EQ(bytes.at(central + 30) | bytes.at(central + 31), 0);   // extra field length
}

TEST(ZipLayer, NamesTheChecksMustSee)
{
    suite::test::ScratchDir dir;
    const QString egp = dir.file(QStringLiteral("t.egp"));
    const QString out = dir.file(QStringLiteral("out"));
    // A NUL inside a name: libzip would hand back "evil .txt".
    ASSERT_TRUE(writeFile(egp, handZip({{"good.txt"}, {QByteArray("evil\0.txt", 9)}})));
    EXPECT_EQ(ziplayer::extractAll(egp, out).status, ziplayer::ZipStatus::Unsafe);
    QStringList names;
    // Listing refuses the name as well, so a caller cannot be shown a shortened name that
    // extraction would then reject.
    EXPECT_EQ(ziplayer::listEntries(egp, &names).status, ziplayer::ZipStatus::Unsafe);
    EXPECT_FALSE(QFileInfo::exists(out));

    // A drive-letter folder entry is refused like a drive-letter file; a
    // "./" folder entry names the folder itself and passes.
    ASSERT_TRUE(writeRawZip(egp, {{"good.txt", "g"}, {"C:/evil/", "", 0040755}}));
    EXPECT_EQ(ziplayer::extractAll(egp, out).status, ziplayer::ZipStatus::Unsafe);
    EXPECT_FALSE(QFileInfo::exists(out));
    // The folder itself has nothing to create or to climb to, so it must not cause the refusal
    // that an empty name would.
    ASSERT_TRUE(writeRawZip(egp, {{"./", "", 0040755}, {"good.txt", "g"}}));
    EXPECT_TRUE(ziplayer::extractAll(egp, out).ok());
    EXPECT_EQ(readFile(out + QStringLiteral("/good.txt")), QByteArray("g"));
}

TEST(ZipLayer, DeepFolderNames)
{
    suite::test::ScratchDir dir;
    const QString egp = dir.file(QStringLiteral("t.egp"));
    // 25,000 levels: refused before anything is written, no crash.
    const QString deep = dir.file(QStringLiteral("deep"));
    // The name has 2 * 25000 + 5 = 50005 bytes, still within the 16-bit length of a zip name, so
    // the archive itself is well formed and the reader has to do the refusing.
    ASSERT_TRUE(writeRawZip(egp, {{QByteArray("a/").repeated(25000) + "f.txt", "f"}}));
    const auto r = ziplayer::extractAll(egp, deep);
    EXPECT_EQ(r.status, ziplayer::ZipStatus::TooLarge);
    EXPECT_FALSE(QFileInfo::exists(deep));
    // As deep as the system allows folders are made one level at a time.
    const QString ok = dir.file(QStringLiteral("ok"));
    // 1500 levels make 3000 characters, which leaves room for the scratch folder's own path below
    // Linux's limit of 4096 for one path.
    const QByteArray levels = QByteArray("a/").repeated(1500);
    // The second entry is an empty folder at the same depth, so folders are made both for a file's
    // sake and for their own.
    ASSERT_TRUE(writeRawZip(egp, {{levels + "f.txt", "f"}, {levels + "b/", "", 0040755}}));
    const auto made = ziplayer::extractAll(egp, ok);
    ASSERT_TRUE(made.ok()) << qPrintable(made.message);
    EXPECT_EQ(readFile(ok + QLatin1Char('/') + QString::fromLatin1(levels) + QStringLiteral("f.txt")), QByteArray("f"));
}

} // namespace

namespace {

// Big files take the parallel compression road, small ones the direct one;
// both must come out encrypted, and a wrong password has its own status.
TEST(ZipLayer, PasswordEncryptsEveryEntryAndAWrongOneIsTold)
{
    suite::test::ScratchDir dir;
    QByteArray big(3 << 20, '\0');
    // Fills the file with scattered but repeatable bytes, so it does not shrink to almost nothing.
    // The factor is unsigned, so the product wraps around at 32 bits instead of overflowing an
    // int.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char((i * 2654435761u) >> 13);
    const QStringList names = {QStringLiteral("a.bin"), QStringLiteral("b.bin"), QStringLiteral("目录.txt")};
    ASSERT_TRUE(writeFile(dir.file("src/a.bin"), big));
    ASSERT_TRUE(writeFile(dir.file("src/b.bin"), big.left(2 << 20)));
    ASSERT_TRUE(writeFile(dir.file("src/目录.txt"), "small"));
    const QString zip = dir.file("p.zip");
    const QString pw = QStringLiteral("secret-1");
    ASSERT_TRUE(ziplayer::writeArchive(zip, dir.file("src"), names, {}, pw).ok());

    // The outside view is an extra and is left out where unzip is absent; the checks with our own
    // reader below run in either case.
    if (suite::test::haveChecker(QStringLiteral("unzip"))) {
        EXPECT_EQ(runTool(QStringLiteral("unzip"), {QStringLiteral("-P"), pw, QStringLiteral("-tq"), zip}).exitCode, 0);
        const QByteArray info = runTool(QStringLiteral("zipinfo"), {QStringLiteral("-v"), zip}).out;
        // One match for each of the three entries. The blanks are part of zipinfo's layout and
        // have to match exactly.
        EXPECT_EQ(info.count("file security status:                           encrypted"), 3);
    }
    struct Case { QString password; ziplayer::ZipStatus status; };
    // An empty password gets the same status as a wrong one, so a caller can ask for the password
    // in both cases.
    const Case cases[] = {
        {pw, ziplayer::ZipStatus::Ok},
        {QStringLiteral("wrong"), ziplayer::ZipStatus::WrongPassword},
        {QString(), ziplayer::ZipStatus::WrongPassword},
    };
    for (const Case& c : cases) {
        // A folder for each password, so that files from the successful run cannot be mistaken for
        // the output of a failed one.
        const QString out = dir.file(QStringLiteral("out-") + c.password);
        const ziplayer::ZipResult r = ziplayer::extractAll(zip, out, {}, {}, c.password);
        EXPECT_EQ(r.status, c.status) << c.password.toStdString() << " " << r.message.toStdString();
        if (c.status == ziplayer::ZipStatus::Ok) {
            EXPECT_EQ(readFile(out + QStringLiteral("/a.bin")), big);
        }
    }
}


// Files above the piece size are deflated in pieces on several workers (with
// one worker, read whole) and must read back, by outside tools and by our
// own reader, as the bytes they were; damage in a large entry is found.
TEST(ZipLayer, LargeFilesReadBackAsTheyWereOnEveryWorkerCount)
{
    SUITE_REQUIRE_TOOL("unzip");
    suite::test::ScratchDir dir;
    // A fixed seed makes the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(75);
    // Text whose repeats cross the piece boundaries (so each piece must be
    // primed with the one before), then bytes that do not compress.
    QByteArray text;
    while (text.size() < (19 << 20))
        text += "<item no=\"" + QByteArray::number(int(rng() % 5000)) + "\">LED 路灯 控制柜 安装调试</item>\n";
    QByteArray noise(9 << 20, Qt::Uninitialized);
    for (char& c : noise)
        c = char(rng());
    // Goes from text to noise and back within one entry, so well and badly compressing stretches
    // meet in a single stream.
    const QByteArray mixed = text + noise.left(3 << 20) + text.left(1 << 20);
    const QList<QPair<QString, QByteArray>> files{{QStringLiteral("project.xml"), text},
                                                  {QStringLiteral("scan.pdf"), noise},
                                                  {QStringLiteral("small.txt"), QByteArray("tender")},
                                                  {QStringLiteral("资料/mixed.bin"), mixed}};
    QStringList sources, names;
    QDir().mkpath(dir.file(QStringLiteral("src/资料")));
    for (const auto& [name, bytes] : files) {
        ASSERT_TRUE(writeFile(dir.file(QStringLiteral("src/") + name), bytes));
        sources << dir.file(QStringLiteral("src/") + name);
        names << name;
    }
    // The same files are written under both settings and held to the same checks, as the number of
    // workers may change how an archive is made but not what it reads back as.
    for (const bool oneCore : {false, true}) {
        SCOPED_TRACE(oneCore ? "one core" : "all cores");
        const QString zip = dir.file(oneCore ? QStringLiteral("one.zip") : QStringLiteral("all.zip"));
        ziplayer::ZipResult r;
        // The result is carried out through the captured r, since onCpus is given the whole call
        // to run.
        suite::test::onCpus(oneCore ? 1 : suite::test::kAllCpus, [&] { r = ziplayer::writeArchiveFiles(zip, sources, names); });
        ASSERT_TRUE(r.ok()) << qPrintable(r.message);
        EXPECT_EQ(runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip}).exitCode, 0);
        if (suite::test::haveChecker(QStringLiteral("zip"))) {
            EXPECT_EQ(runTool(QStringLiteral("zip"), {QStringLiteral("-T"), zip}).exitCode, 0);
        }
        const QString back = dir.file(QStringLiteral("back-") + QFileInfo(zip).baseName());
        ASSERT_TRUE(ziplayer::extractAll(zip, back).ok());
        for (const auto& [name, bytes] : files) {
            // unzip matches the GBK name through a pattern of its ASCII end.
            const QString pattern = name.contains(QLatin1Char('/')) ? QStringLiteral("*/") + name.section(QLatin1Char('/'), -1) : name;
            // Compared inside EXPECT_TRUE because EXPECT_EQ would print megabytes of both sides on
            // a failure.
            EXPECT_TRUE(runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, pattern}).out == bytes)
                << name.toStdString();
            EXPECT_TRUE(readFile(back + QLatin1Char('/') + name) == bytes) << name.toStdString();
        }
        // A flipped byte inside the large text entry's data.
        QByteArray damaged = readFile(zip);
        // The first match is the name in the local header. Past its 11 characters, the position
        // goes 1 MiB on, well away from the start of the entry, so a check of the first piece
        // alone would not find it.
        const qsizetype at = damaged.indexOf("project.xml") + 11 + (1 << 20);
        damaged[at] = char(damaged[at] ^ 0x20);
        const QString bad = dir.file(QStringLiteral("bad.zip"));
        ASSERT_TRUE(writeFile(bad, damaged));
        // The CRC covers the whole entry, however many pieces it was deflated in, so one changed
        // byte makes extraction report damage.
        EXPECT_EQ(ziplayer::extractAll(bad, dir.file(QStringLiteral("bad"))).status, ziplayer::ZipStatus::Damaged);
    }
}

} // namespace
