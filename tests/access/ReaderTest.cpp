// AccessFile, the read-only side of the interface files: what our writer
// fills reads back value for value and agrees with mdb-export of the same
// file; files that are no JET4 database are refused without a crash; a
// missing table is an error; the keyed read walks its windows of 5,000 keys.

#include "platform/access/AccessFile.h"
#include "platform/access/AccessFileWriter.h"
#include "platform/access/Jet4Text.h"
#include "tests/access/AccessTestSupport.h"
#include "tests/access/BillRows.h"
#include "tests/support/TestSupport.h"
#include "tools/jet4template/Jet4Template.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <map>

using namespace accesstest;
using platform::access::AccessFile;
using platform::access::AccessFileWriter;
using platform::access::AccessRow;
using platform::access::AccessRowBlock;
using platform::access::ReadColumn;
using platform::access::ReadKind;
using suite::test::ScratchDir;

namespace {

// Checks the read-only AccessFile by filling files with AccessFileWriter and reading them back
// through rows, blocks, key windows and a mapping. The helpers turn a template's one-letter column
// kinds into sample values, read columns and the kinds sameField() needs, while sameValue()
// compares a value read with the one written. A writer has to commit before a reader opens the
// file, so the fills stand in scopes of their own or in billFile(). The later tests hand the
// reader cut, random or damaged bytes and expect a refusal with a message, or a read that ends
// normally.
std::vector<AccessValue> samples(QChar kind)
{
    QString memo;
    // Lines are added until the text has at least 9,005 UTF-16 units, far more than one page of
    // 4,096 bytes holds. The running number makes each line different, so a piece lost or repeated
    // in reading shows up.
    for (int i = 0; memo.size() < 9005; ++i)
        memo += QStringLiteral("第%1条：钢筋φ12（含运输）\r\n").arg(i);
    QByteArray bytes(9000, '\0');
    // 13 * i alone would repeat after 256 bytes; i / 256 shifts each further block by one. Byte 0
    // is 0 and byte 256 is 1, so blocks put together in the wrong order do not compare equal.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 13 + i / 256);
    switch (kind.unicode()) {
    case 'I':
        // The lowest 32-bit value is written as a subtraction because 2147483648 does not fit an
        // int and would make the literal a wider type.
        return {1, -2147483647 - 1, 2147483647, AccessValue(), 0};
    case 'N':
        return {1.12345, -0.00001, 123456789.98765, AccessValue(), 0.0};
    case 'D':
        // Access counts dates in days from 1899-12-30, so the second sample lies before day zero
        // and is stored as a negative number with a time fraction, which needs its own care in
        // decoding.
        return {QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)), QDateTime(QDate(1899, 12, 29), QTime(6, 0)),
                AccessValue(), QDateTime(QDate(2004, 6, 5), QTime(13, 7, 0))};
    case 'B':
        return {true, false};
    case 'M':
        return {memo, QStringLiteral("一"), QString(), AccessValue(), QString(3000, QChar(u'钢'))};
    case 'Y':
        // The length is given because the literal begins with a zero byte, at which a plain C
        // string would end.
        return {bytes, QByteArray("\x00\x01\xFF", 3), AccessValue(), QByteArray(65, 'x')};
    default:
        // The 300-character sample is longer than a Text column's 255 and comes back cut;
        // sameValue() allows for that. Quotes, commas, the tab and the backslash test the parsing
        // of mdb-export's output.
        return {QStringLiteral("分部分项工程量清单"), QStringLiteral("C30 商品混凝土 φ12 (含运输)"), QString(),
                AccessValue(), QString(300, QChar(u'长')), QStringLiteral("with \"quotes\", commas\tand\\")};
    }
}

// The cast from letter to ReadKind holds only while the enum's values are these same letters; a
// letter the enum lacks would pass through here unnoticed.
QList<ReadColumn> columnsOf(const jet4template::TemplateTable& t)
{
    QList<ReadColumn> out;
    for (const auto& c : t.columns)
        out.push_back({c.name, ReadKind(c.kind.toLatin1())});
    return out;
}

// Gives sameField() the column kind by which to understand a printed field. A letter without a
// case counts as Text, just as samples() gives it the text samples, so a new kind has to be added
// to both.
AccessColumnKind columnKind(QChar k)
{
    switch (k.unicode()) {
    case 'I':
        return AccessColumnKind::LongInteger;
    case 'N':
        return AccessColumnKind::Double;
    case 'D':
        return AccessColumnKind::DateTime;
    case 'B':
        return AccessColumnKind::Boolean;
    case 'M':
        return AccessColumnKind::Memo;
    case 'Y':
        return AccessColumnKind::OLE;
    default:
        return AccessColumnKind::Text;
    }
}

// The same value, a Text cut to its 255 characters.
bool sameValue(const AccessValue& read, const AccessValue& written, QChar kind)
{
    // Kinds are compared first, so a NULL cannot pass for an empty text, nor an integer 0 for a
    // double 0.0.
    if (read.kind() != written.kind())
        return false;
    switch (read.kind()) {
    case AccessValue::Kind::Null:
        return true;
    case AccessValue::Kind::Integer:
        return read.toInteger() == written.toInteger();
    case AccessValue::Kind::Double:
        // Compared without a tolerance: a double has to survive the file exactly, as -0.00001
        // must.
        return read.toDouble() == written.toDouble();
    case AccessValue::Kind::Boolean:
        return read.toBool() == written.toBool();
    case AccessValue::Kind::Text:
        // Only the kind T is cut: the 300-character sample must read as its first 255, while a
        // memo must come back in full length.
        return read.toText() == (kind == QLatin1Char('T') ? written.toText().left(255) : written.toText());
    case AccessValue::Kind::Bytes:
        return read.toBytes() == written.toBytes();
    case AccessValue::Kind::DateTime:
        return read.toDateTime() == written.toDateTime();
    }
    return false;
}

// FBFXQD rows with these keys (a NULL key where the key is empty).
QString billFile(const QString& dir, const std::vector<AccessValue>& keys)
{
    // The name is the same at each call, so a caller is done with one key file before asking for
    // the next in the same directory.
    const QString file = workingCopy(dir, QStringLiteral("keys.YDB"));
    AccessFileWriter w;
    EXPECT_TRUE(w.open(file)) << qPrintable(w.errorString());
    // Rows go in by the order of the vector, not by key, so any sorting seen later is the reader's
    // work.
    const int ins = w.prepareInsert(QStringLiteral("FBFXQD"), {QStringLiteral("ZMID"), QStringLiteral("XMMC")});
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_TRUE(w.insertRow(ins, {keys[i], QStringLiteral("行%1").arg(i)})) << qPrintable(w.errorString());
    EXPECT_TRUE(w.commit()) << qPrintable(w.errorString());
    return file;
}

} // namespace

// Every table of the template with every kind of value, filled by our
// writer: the reader gives back what was written (NULL and the empty text
// apart), and each field agrees with what mdb-export prints; mdb-ver calls
// the file JET4.
TEST(AccessFile, ReadsEveryTableOfAFileOurWriterFilledAsMdbExportPrintsIt)
{
    SUITE_REQUIRE_TOOL("mdb-export");
    ScratchDir dir;
    const QString file = workingCopy(dir.path());
    const auto tables = jet4template::readTableList(tableList());
    std::map<QString, std::vector<QList<AccessValue>>> written;
    {
        // The writer lives in this block only, so it is gone before mdb-ver and the reader open
        // the file.
        AccessFileWriter w;
        ASSERT_TRUE(w.open(file)) << qPrintable(w.errorString());
        for (const auto& t : tables) {
            QStringList names;
            for (const auto& c : t.columns)
                names << c.name;
            const int ins = w.prepareInsert(t.name, names);
            ASSERT_GE(ins, 0) << qPrintable(w.errorString());
            // Seven rows are more than the longest sample list, which has six, so each column
            // meets each sample of its kind.
            for (int r = 0; r < 7; ++r) {
                QList<AccessValue> row;
                for (std::size_t c = 0; c < t.columns.size(); ++c) {
                    const auto v = samples(t.columns[c].kind);
                    // The start shifts with the column, so neighbours of one kind differ within a
                    // row and a mix-up of columns is seen. Text column 2 takes samples 2, 3, 4, 5,
                    // 0, 1, 2 over the seven rows.
                    row << v[(std::size_t(r) + c) % v.size()];
                }
                ASSERT_TRUE(w.insertRow(ins, row)) << qPrintable(w.errorString());
                written[t.name].push_back(row);
            }
        }
        ASSERT_TRUE(w.commit()) << qPrintable(w.errorString());
    }

    QProcess ver;
    ver.start(QStringLiteral("mdb-ver"), {file});
    ASSERT_TRUE(ver.waitForFinished(suite::test::kPatienceMs));
    EXPECT_EQ(QString::fromUtf8(ver.readAllStandardOutput()).trimmed(), QStringLiteral("JET4"));

    AccessFile f;
    ASSERT_TRUE(f.open(file)) << qPrintable(f.errorString());
    QStringList expectedNames;
    for (const auto& t : tables)
        expectedNames << t.name;
    EXPECT_EQ(f.tableNames(), expectedNames);
    for (const auto& t : tables) {
        SCOPED_TRACE(qPrintable(t.name));
        std::vector<AccessRow> read;
        // The lower-case name checks that tables are found whatever the case. Rows are copied out
        // because they are compared only after the reading has ended.
        ASSERT_TRUE(f.readRows(t.name.toLower(), columnsOf(t), [&](const AccessRow& r) { read.push_back(r); }))
            << qPrintable(f.errorString());
        EXPECT_EQ(f.rowCount(t.name), 7);
        const std::vector<QStringList> printed = mdbExport(file, t.name);
        // Both sizes are asserted before the loops, which index the three row lists with the same
        // r.
        ASSERT_EQ(read.size(), printed.size());
        ASSERT_EQ(read.size(), written[t.name].size());
        for (std::size_t r = 0; r < read.size(); ++r)
            for (std::size_t c = 0; c < t.columns.size(); ++c) {
                const QChar k = t.columns[c].kind;
                const AccessValue& w = written[t.name][r][qsizetype(c)];
                // mdb-export prints days before 1899-12-30 wrongly; the reader
                // still has to give them back.
                const bool beforeEpoch = w.kind() == AccessValue::Kind::DateTime && w.toDateTime().date() < QDate(1899, 12, 30);
                // The printed field is held against the value read, not the one written. Days
                // before the epoch are excused in this check only; the next one still compares
                // them with what was written.
                EXPECT_TRUE(beforeEpoch || sameField(printed[r][qsizetype(c)], read[r][qsizetype(c)], columnKind(k), 255))
                    << "row " << r << " column " << qPrintable(t.columns[c].name) << ": mdb-export printed "
                    << qPrintable(printed[r][qsizetype(c)].left(60));
                EXPECT_TRUE(sameValue(read[r][qsizetype(c)], w, k))
                    << "row " << r << " column " << qPrintable(t.columns[c].name);
            }
        // The same rows in blocks of three, texts as UTF-8.
        std::size_t r = 0;
        ASSERT_TRUE(f.readBlocks(t.name, columnsOf(t), QString(), 3, [&](AccessRowBlock& block) {
            EXPECT_LE(block.rowCount(), 3);
            for (qsizetype b = 0; b < block.rowCount(); ++b, ++r)
                for (int c = 0; c < block.columnCount(); ++c) {
                    // In a lambda this assertion leaves only the callback, not the test. It
                    // catches surplus rows before they index past the end of read; the count after
                    // the loop catches missing ones.
                    ASSERT_LT(r, read.size());
                    const AccessValue& v = read[r][c];
                    EXPECT_TRUE(sameValue(block.value(b, c), v, t.columns[std::size_t(c)].kind))
                        << "block row " << r << " column " << qPrintable(t.columns[std::size_t(c)].name);
                    if (v.kind() == AccessValue::Kind::Text) {
                        EXPECT_EQ(block.data(b, c), v.toText().toUtf8());
                    }
                }
        })) << qPrintable(f.errorString());
        EXPECT_EQ(r, read.size());
    }
}

// Texts as UTF-8 straight from their stored forms: a pair of surrogates is
// one character, a lone one U+FFFD; the compressed form with its switches.
TEST(AccessFile, StoredTextsReadAsUtf8)
{
    // Builds the uncompressed stored form, two bytes per UTF-16 unit with the low byte first:
    // U+94A2 becomes A2 94.
    const auto stored = [](std::initializer_list<char16_t> units) {
        QByteArray b;
        for (char16_t u : units)
            b.append(char(u & 0xFF)).append(char(u >> 8));
        return b;
    };
    // The pair D840 DC00 is U+20000, in UTF-8 F0 A0 80 80. The compressed text starts with FF FE
    // and one byte per character; a zero byte switches to two-byte units and the next one back, so
    // A2 94 between the zeros is one character. Some literals are split before A or C because
    // those letters would be read as further hex digits.
    const struct {
        const char* label;
        QByteArray bytes;
        QByteArray utf8;
    } cases[] = {
        {"empty", QByteArray(), QByteArray()},
        {"CJK", stored({u'钢', u'筋'}), QStringLiteral("钢筋").toUtf8()},
        {"a pair", stored({0xD840, 0xDC00, u'A'}), QByteArray("\xF0\xA0\x80\x80" "A")},
        {"a lone high surrogate", stored({0xD840, u'A'}), QByteArray("\xEF\xBF\xBD" "A")},
        {"a lone low surrogate at the end", stored({u'A', 0xDC00}), QByteArray("A\xEF\xBF\xBD")},
        {"an odd byte left over", stored({u'A'}) + 'x', QByteArray("A")},
        {"compressed with a wide run", QByteArray("\xFF\xFE" "C30 \0\xA2\x94\0 x", 12), QStringLiteral("C30 钢 x").toUtf8()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The prefix proves that the text is appended and what the string already held stays.
        std::string out = "kept:";
        platform::access::appendTextUtf8(c.bytes.constData(), c.bytes.size(), out);
        EXPECT_EQ(QByteArray::fromStdString(out), QByteArray("kept:") + c.utf8);
        const QString text = platform::access::decodeText(c.bytes.constData(), c.bytes.size());
        // Cases with a replacement character are left out here: what is laid down for a lone
        // surrogate is its UTF-8 form, not the QString.
        if (!c.utf8.contains("\xEF\xBF\xBD")) {
            EXPECT_EQ(text.toUtf8(), c.utf8);
        }
    }
}

// A table the file lacks is an error, so is a column of another kind or
// name; a file made without QTXX reads its other tables and refuses QTXX.
TEST(AccessFile, AMissingTableOrColumnIsAnErrorNotAnEmptyTable)
{
    ScratchDir dir;
    auto tables = jet4template::readTableList(tableList());
    // The template is built from the list without this table, so the file is sound and simply has
    // one table fewer.
    std::erase_if(tables, [](const auto& t) { return t.name == QLatin1String("QTXX"); });
    const QString file = dir.path() + QStringLiteral("/noqtxx.YDB");
    suite::test::writeFile(file, jet4template::buildTemplate(tables));

    AccessFile f;
    ASSERT_TRUE(f.open(file)) << qPrintable(f.errorString());
    EXPECT_FALSE(f.hasTable(QStringLiteral("QTXX")));
    int rows = 0;
    // The counterpart of the refusals below: a table that exists but is empty reads successfully
    // and makes no call.
    EXPECT_TRUE(f.readRows(QStringLiteral("BDXX"), {{QStringLiteral("ID"), ReadKind::Integer}},
                           [&](const AccessRow&) { ++rows; }));
    EXPECT_EQ(rows, 0);
    // One reader goes through all the cases, so each message must belong to the latest failure. In
    // the last two the column exists but has another kind than the one asked for.
    const struct {
        const char* table;
        ReadColumn column;
        const char* message;
    } cases[] = {
        {"QTXX", {QStringLiteral("ID"), ReadKind::Integer}, "没有表 QTXX"},
        {"BDXX", {QStringLiteral("NOSUCH"), ReadKind::Integer}, "没有列 NOSUCH"},
        {"BDXX", {QStringLiteral("BDMC"), ReadKind::Integer}, "不是整数类型"},
        {"BDXX", {QStringLiteral("XMZJ"), ReadKind::DateTime}, "不是日期时间类型"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(f.readRows(QString::fromLatin1(c.table), {c.column}, [](const AccessRow&) {})) << c.message;
        EXPECT_TRUE(f.errorString().contains(QString::fromUtf8(c.message))) << qPrintable(f.errorString());
    }
    // -1 keeps a missing table apart from an empty one, whose count would be 0.
    EXPECT_EQ(f.rowCount(QStringLiteral("QTXX")), -1);
}

// Files that are no database, or one cut short, are refused at open():
// no crash, a message, nothing open. Run under AddressSanitizer too.
TEST(AccessFile, RefusesATruncatedFileRandomBytesAndARenamedTextFile)
{
    ScratchDir dir;
    const QString good = workingCopy(dir.path());
    {
        AccessFileWriter w;
        ASSERT_TRUE(w.open(good));
        ASSERT_TRUE(billrows::insertItems(w, 1, 300)) << qPrintable(w.errorString());
        ASSERT_TRUE(w.commit());
    }
    const QByteArray bytes = suite::test::readFile(good);
    // 64 whole pages, so the length alone gives no ground for refusal. The fixed seed makes the
    // same noise in each run.
    QByteArray random(64 * 4096, '\0');
    QRandomGenerator rng(73);
    for (auto& b : random)
        b = char(rng.generate());
    QByteArray randomWithHeader = random;   // a header that passes, pages of noise
    randomWithHeader.replace(0, 4096, bytes.left(4096));

    // The good file is made of whole pages, so half of it is a multiple of 2,048 bytes and 100
    // more always ends inside a page. The second cut keeps eight whole pages, so there only the
    // missing pages can give it away.
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"cut-mid-page", bytes.left(bytes.size() / 2 + 100)},
        {"cut-at-page", bytes.left(8 * 4096)},
        {"random", random},
        {"random-pages", randomWithHeader},
        {"text", QByteArray("BDXX,XMXX\r\n这不是数据库\r\n").repeated(300)},
        {"empty", QByteArray()},
    };
    for (const auto& c : cases) {
        const QString path = dir.path() + QLatin1Char('/') + QLatin1String(c.name) + QStringLiteral(".YDB");
        suite::test::writeFile(path, c.content);
        AccessFile f;
        // Refusal may come at open() or, for a file whose damage lies deeper, at the first read of
        // the table; either way a message has to be there.
        bool refused = !f.open(path);
        // A file that opens must still refuse the pages it cannot read.
        if (!refused)
            refused = !f.readRows(QStringLiteral("FBFXQD"), {{QStringLiteral("XMMC"), ReadKind::Memo}},
                                  [](const AccessRow&) {});
        EXPECT_TRUE(refused) << c.name;
        EXPECT_FALSE(f.errorString().isEmpty()) << c.name;
    }
}

// Windows of 5,000 keys from the lowest: an empty table has one window from
// 0; keys 1 and 12001 three; keys 1 and 1,000,000 two hundred. Rows come in
// ascending key order, NULL keys left out.
TEST(AccessFile, ReadsByKeyInWindowsOfFiveThousandFromTheLowestKey)
{
    ScratchDir dir;
    // firstWindows lists only the leading starts, windows counts all of them: (highest - lowest) /
    // 5000 + 1, rounded down before the 1 is added. Keys 1 and 1,000,000 give 199 + 1 = 200, the
    // last window starting at 995,001. Windows without a row are reported too.
    const struct {
        const char* name;
        std::vector<AccessValue> keys;
        std::vector<qint64> firstWindows;
        int windows;
        std::vector<qint64> order;
    } cases[] = {
        {"empty", {}, {0}, 1, {}},
        {"only null keys", {AccessValue(), AccessValue()}, {0}, 1, {}},
        {"1 and 12001", {12001, AccessValue(), 1, 5000}, {1, 5001, 10001}, 3, {1, 5000, 12001}},
        {"1 and 1000000", {1000000, 1}, {1, 5001, 10001}, 200, {1, 1000000}},
        {"negative and equal", {3, -7, 3}, {-7}, 1, {-7, 3, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = billFile(dir.path(), c.keys);
        AccessFile f;
        ASSERT_TRUE(f.open(file)) << qPrintable(f.errorString());
        std::vector<qint64> windows, keys;
        ASSERT_TRUE(f.readByKey(QStringLiteral("FBFXQD"), {{QStringLiteral("ZMID"), ReadKind::Integer}},
                                QStringLiteral("ZMID"), [&](const AccessRow& r) { keys.push_back(r[0].toInteger()); },
                                [&](qint64 start) { windows.push_back(start); }))
            << qPrintable(f.errorString());
        EXPECT_EQ(int(windows.size()), c.windows);
        // at() throws if fewer windows came than the case lists, since the count check above does
        // not stop the test.
        for (std::size_t i = 0; i < c.firstWindows.size(); ++i)
            EXPECT_EQ(windows.at(i), c.firstWindows[i]);
        EXPECT_EQ(keys, c.order);
        // In blocks, the same windows and order.
        std::vector<qint64> blockWindows, blockKeys;
        // Blocks of two rows make the three rows of the last case spread over more than one block,
        // equal keys included.
        ASSERT_TRUE(f.readBlocks(QStringLiteral("FBFXQD"), {{QStringLiteral("ZMID"), ReadKind::Integer}},
                                 QStringLiteral("ZMID"), 2,
                                 [&](AccessRowBlock& b) {
                                     for (qsizetype r = 0; r < b.rowCount(); ++r)
                                         blockKeys.push_back(b.integer(r, 0));
                                 },
                                 [&](qint64 start) { blockWindows.push_back(start); }))
            << qPrintable(f.errorString());
        EXPECT_EQ(blockWindows, windows);
        EXPECT_EQ(blockKeys, c.order);
    }
}

// Bytes changed at random in the pages after the header: whatever opens and
// reads, nothing is followed outside the file (run under AddressSanitizer).
TEST(AccessFile, DamagedPagesAreReadOrRefusedNeverFollowedOutOfBounds)
{
    ScratchDir dir;
    const QString good = workingCopy(dir.path());
    {
        AccessFileWriter w;
        ASSERT_TRUE(w.open(good));
        ASSERT_TRUE(billrows::insertItems(w, 1, 200)) << qPrintable(w.errorString());
        // A memo of 6,000 characters does not fit one page, so the damage can also hit the links
        // between long-value pages.
        const int memo = w.prepareInsert(QStringLiteral("ZYFYMXB"), {QStringLiteral("ID"), QStringLiteral("BZ")});
        ASSERT_TRUE(w.insertRow(memo, {1, QString(6000, QChar(u'费'))}));
        ASSERT_TRUE(w.commit());
    }
    const QByteArray bytes = suite::test::readFile(good);
    QRandomGenerator rng(7301);
    const QString path = dir.path() + QStringLiteral("/damaged.YDB");
    int refused = 0;
    for (int variant = 0; variant < 60; ++variant) {
        // Each variant starts from the intact bytes, so damage does not add up and a variant can
        // be studied alone.
        QByteArray damaged = bytes;
        // The offsets run from 4096 to the last byte. The header page stays whole, otherwise many
        // variants would end at the format check without reaching the page code.
        for (int k = 0; k < 40; ++k)
            damaged[4096 + qsizetype(rng.bounded(quint32(damaged.size() - 4096)))] = char(rng.generate());
        suite::test::writeFile(path, damaged);
        AccessFile f;
        if (!f.open(path)) {
            ++refused;
            continue;
        }
        // Names and columns come from the damaged file's own definitions. Text and memo columns
        // are all read as memos, the kind whose values may lead to other pages.
        for (const QString& t : f.tableNames()) {
            const auto info = f.table(t);
            QList<ReadColumn> columns;
            for (const auto& c : info->columns)
                if (c.kind == AccessColumnKind::Memo || c.kind == AccessColumnKind::Text)
                    columns.push_back({c.name, ReadKind::Memo});
            // Success and refusal are both accepted, since the damage may have hit unused bytes;
            // only a refusal without a message fails.
            if (!f.readRows(t, columns, [](const AccessRow&) {})) {
                EXPECT_FALSE(f.errorString().isEmpty());
            }
            if (!f.readBlocks(t, columns, QString(), 16, [](AccessRowBlock&) {})) {
                EXPECT_FALSE(f.errorString().isEmpty());
            }
        }
    }
    // Guards the test itself: if no variant were refused, the damage would probably not reach
    // anything the reader checks.
    EXPECT_GT(refused, 0) << "some damage is seen at open";
}

// A private copy mapped instead of read gives the same tables and rows (its
// pages let go from memory as the reading goes on, read again when touched:
// thirty thousand bill rows, long memos) and refuses the same files.
TEST(AccessFile, AMappedCopyReadsAsAFileReadWholeAndRefusesTheSameFiles)
{
    ScratchDir dir;
    const QString file = workingCopy(dir.path());
    {
        AccessFileWriter w;
        ASSERT_TRUE(w.open(file));
        const int ins = w.prepareInsert(QStringLiteral("FBFXQD"), billrows::itemColumns());
        const int memo = w.prepareInsert(QStringLiteral("ZYFYMXB"), {QStringLiteral("ID"), QStringLiteral("BZ")});
        for (int i = 1; i <= 30000; ++i) {
            ASSERT_TRUE(w.insertRow(ins, billrows::item(i)));
            // Gives 20 memos of 10,500 to 39,000 characters, mixed in among the bill rows so that
            // their pages lie across the file.
            if (i % 1500 == 0) {
                ASSERT_TRUE(w.insertRow(memo, {i, QString(9000 + i, QChar(u'费'))}));
            }
        }
        ASSERT_TRUE(w.commit());
    }
    // Turns a file's table names, bill rows and memos into one list of strings, so that both ways
    // of opening go through the same calls and can be compared in one step.
    const auto contents = [](AccessFile& f) {
        QStringList out = f.tableNames();
        const auto item = platform::access::readColumns(QStringLiteral("ZMID I, ZYID I, XH C, SJLB I, XMBM T, XMMC T, GCSL N, XMTZ M"));
        EXPECT_TRUE(f.readBlocks(QStringLiteral("FBFXQD"), item, QStringLiteral("ZMID"), 256, [&](AccessRowBlock& b) {
            for (qsizetype r = 0; r < b.rowCount(); ++r) {
                QStringList row;
                // The kind's number comes first, so a NULL differs from an empty or zero value.
                // The number accessors are called on cells of all kinds and have to agree too; 17
                // digits tell any two different doubles apart.
                for (int c = 0; c < b.columnCount(); ++c)
                    row << QString::number(int(b.kind(r, c))) + QString::fromUtf8(b.data(r, c).toByteArray())
                               + QString::number(b.integer(r, c)) + QString::number(b.number(r, c), 'g', 17);
                out << row.join(u'|');
            }
        })) << qPrintable(f.errorString());
        EXPECT_TRUE(f.readRows(QStringLiteral("ZYFYMXB"), platform::access::readColumns(QStringLiteral("ID I, BZ M")), [&](const AccessRow& r) {
            out << QString::number(r[0].toInteger()) + u':' + r[1].toText();
        })) << qPrintable(f.errorString());
        return out;
    };
    AccessFile whole, mapped;
    ASSERT_TRUE(whole.open(file)) << qPrintable(whole.errorString());
    ASSERT_TRUE(mapped.openMapped(file)) << qPrintable(mapped.errorString());
    const QStringList read = contents(whole);
    // 12 table names, 30,000 bill rows and 20 memos; without this count two equally incomplete
    // readings would pass.
    EXPECT_EQ(read.size(), 12 + 30000 + 20);
    // Compared as a plain bool, so that a difference does not print tens of thousands of lines.
    EXPECT_TRUE(contents(mapped) == read) << "the mapped copy reads otherwise";

    const QByteArray bytes = suite::test::readFile(file);
    // Dividing by 4096 and multiplying again rounds the half down to a page edge: of 101 pages, 50
    // remain, or 204,800 bytes.
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"cut-mid-page", bytes.left(bytes.size() / 2 + 100)},
        {"cut-at-page", bytes.left(bytes.size() / 2 / 4096 * 4096)},
        {"text", QByteArray("BDXX,XMXX\r\n这不是数据库\r\n").repeated(300)},
        {"empty", QByteArray()},
    };
    for (const auto& c : cases) {
        const QString path = dir.path() + QLatin1Char('/') + QLatin1String(c.name) + QStringLiteral(".YDB");
        suite::test::writeFile(path, c.content);
        AccessFile f;
        // Unlike the test of files read whole, a later refusal by readRows() is not enough:
        // openMapped() itself has to notice the cut.
        EXPECT_FALSE(f.openMapped(path)) << c.name;
        EXPECT_FALSE(f.errorString().isEmpty()) << c.name;
    }
    // A path with no file must fail as well.
    AccessFile missing;
    EXPECT_FALSE(missing.openMapped(dir.path() + QStringLiteral("/none.YDB")));
}
