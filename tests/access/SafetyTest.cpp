// The writer's transaction and its refusals: a failed write of the file
// leaves the earlier file byte for byte (written whole or ahead while it is
// filled), rollback forgets every change,
// refused rows leave nothing behind, and files it cannot understand (cut
// short, not JET4, damaged fields, tables with indexes) are refused before
// anything is written.

#include "platform/FileReplace.h"
#include "platform/access/AccessFileWriter.h"
#include "platform/access/Jet4Pages.h"
#include "tests/access/AccessTestSupport.h"
#include "tests/access/BillRows.h"
#include "tests/support/TestSupport.h"
#include "tools/jet4template/Jet4Template.h"

#include <QDir>

#include <algorithm>
#include <tuple>

using namespace accesstest;
using platform::access::AccessFileWriter;
using suite::test::readFile;
using suite::test::ScratchDir;
using suite::test::writeFile;

namespace {

constexpr int kPage = 4096;

void addItems(AccessFileWriter& w, int from, int count)
{
    ASSERT_TRUE(billrows::insertItems(w, from, count)) << qPrintable(w.errorString());
    // A memo long enough for a chain of long-value pages.
    const int memo = w.prepareInsert(QStringLiteral("ZYFYMXB"), {QStringLiteral("ID"), QStringLiteral("BZ")});
    ASSERT_TRUE(w.insertRow(memo, {from, QString(5000, QChar(u'费'))})) << qPrintable(w.errorString());
}

std::vector<QList<AccessValue>> items(int from, int count)
{
    std::vector<QList<AccessValue>> rows;
    for (int i = from; i < from + count; ++i)
        rows.push_back(billrows::item(i));
    return rows;
}

} // namespace

// The working copy holds one committed fill; a second fill fails at each
// write, flush and rename of its replacement in turn: the file stays byte
// for byte the first fill, the writer forgets the second, and once the
// steps run out the second fill lands whole.
TEST(AccessFileWriter, AFailingWriteOfTheFileLeavesTheEarlierFileByteForByte)
{
    SUITE_REQUIRE_TOOL("mdb-export");
    ScratchDir dir;
    const QString file = workingCopy(dir.path());
    {
        AccessFileWriter w;
        ASSERT_TRUE(w.open(file)) << qPrintable(w.errorString());
        addItems(w, 0, 300);
        ASSERT_TRUE(w.commit()) << qPrintable(w.errorString());
    }
    const QByteArray earlier = readFile(file);
    long failed = 0;
    for (long n = 1;; ++n) {
        AccessFileWriter w;
        ASSERT_TRUE(w.open(file)) << qPrintable(w.errorString());
        addItems(w, 300, 200);
        platform::filefault::arm(n);
        const bool committed = w.commit();
        const bool fired = platform::filefault::fired();
        platform::filefault::arm(0);
        if (!fired) {
            ASSERT_TRUE(committed) << qPrintable(w.errorString());
            break;
        }
        ++failed;
        ASSERT_FALSE(committed) << "step " << n;
        ASSERT_EQ(readFile(file), earlier) << "step " << n;
        EXPECT_EQ(w.table(QStringLiteral("FBFXQD"))->rowCount, 300u) << "step " << n;
        // Nothing is left beside it either.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("work.YDB")});
    }
    // Each page is its own write, then the flush and the rename.
    EXPECT_EQ(failed, readFile(file).size() / kPage + 2);
    std::vector<QList<AccessValue>> all = items(0, 500);
    EXPECT_EQ(compareTable(file, QStringLiteral("FBFXQD"), all), QString());
    EXPECT_EQ(mdbCount(file, QStringLiteral("ZYFYMXB")), 2);
}

// A template filled into another file with its pages written ahead while
// the rows go in: the file is the one a whole write makes; a write, flush or
// rename failing at any step leaves the earlier target byte for byte with
// nothing beside it, as does a rollback; once the steps run out it lands.
TEST(AccessFileWriter, AFileWrittenAheadIsTheFileAWholeWriteMakes)
{
    SUITE_REQUIRE_TOOL("mdb-export");
    ScratchDir dir;
    const QString source = workingCopy(dir.path(), QStringLiteral("template.YDB"));
    const QString out = dir.file(QStringLiteral("out"));
    QDir().mkpath(out);
    const QString target = out + QStringLiteral("/x.YDB");
    // Twelve megabytes, past the first pages written ahead, long values
    // among them.
    const auto fill = [&](AccessFileWriter& w, bool ahead) {
        if (!w.open(source) || (ahead && !w.writeAheadTo(target)))
            return false;
        for (const auto& [table, columns, row] :
             {std::tuple{"FBFXQD", billrows::itemColumns(), &billrows::item},
              std::tuple{"HLB", billrows::contentColumns(), &billrows::content},
              std::tuple{"MXB", billrows::detailColumns(), &billrows::detail}}) {
            const int ins = w.prepareInsert(QLatin1String(table), columns);
            const int memo = w.prepareInsert(QStringLiteral("ZYFYMXB"), {QStringLiteral("ID"), QStringLiteral("BZ")});
            for (int i = 0; i < 20000; ++i)
                if (!w.insertRow(ins, row(i)) || (i % 5000 == 0 && !w.insertRow(memo, {i, QString(9000, QChar(u'费'))})))
                    return false;
        }
        return w.saveAs(target);
    };
    {
        AccessFileWriter w;
        ASSERT_TRUE(fill(w, false)) << qPrintable(w.errorString());
    }
    const QByteArray whole = readFile(target);
    ASSERT_GT(whole.size(), 10 << 20);
    const QByteArray earlier("the earlier file");
    writeFile(target, earlier);
    {
        AccessFileWriter w;
        ASSERT_TRUE(w.open(source));
        ASSERT_TRUE(w.writeAheadTo(target));
        const int ins = w.prepareInsert(QStringLiteral("FBFXQD"), billrows::itemColumns());
        for (int i = 0; i < 20000; ++i)
            ASSERT_TRUE(w.insertRow(ins, billrows::item(i)));
        w.rollback();
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("x.YDB")});
    }
    long failed = 0;
    for (long n = 1;; ++n) {
        AccessFileWriter w;
        platform::filefault::arm(n);
        const bool filled = fill(w, true);
        const bool fired = platform::filefault::fired();
        platform::filefault::arm(0);
        if (!fired) {
            ASSERT_TRUE(filled) << qPrintable(w.errorString());
            break;
        }
        ++failed;
        ASSERT_FALSE(filled) << "step " << n;
        ASSERT_EQ(readFile(target), earlier) << "step " << n;
        ASSERT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("x.YDB")}) << "step " << n;
    }
    EXPECT_GT(failed, 10) << "the pages went ahead in pieces";
    EXPECT_TRUE(readFile(target) == whole) << "written ahead, the file differs";
    EXPECT_EQ(mdbCount(target, QStringLiteral("HLB")), 20000);
}

// Written ahead, the pages on disk are no longer held in memory: the
// file lands on its target only (to another file the save fails and
// rolls back, nothing written anywhere), and once it has landed the
// writer is closed. Forty thousand items are many times the memory kept.
TEST(AccessFileWriter, AFileWrittenAheadLandsOnItsTargetOnly)
{
    SUITE_REQUIRE_TOOL("mdb-export");
    ScratchDir dir;
    const QString source = workingCopy(dir.path(), QStringLiteral("template.YDB"));
    const QString target = dir.file(QStringLiteral("x.YDB"));
    const QString other = dir.file(QStringLiteral("y.YDB"));
    constexpr int kItems = 40000;
    AccessFileWriter w;
    ASSERT_TRUE(w.open(source));
    ASSERT_TRUE(w.writeAheadTo(target));
    ASSERT_TRUE(billrows::insertItems(w, 0, kItems)) << qPrintable(w.errorString());
    EXPECT_FALSE(w.saveAs(other));
    EXPECT_FALSE(w.errorString().isEmpty());
    ASSERT_TRUE(w.isOpen());
    EXPECT_EQ(w.table(QStringLiteral("FBFXQD"))->rowCount, 0u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("template.YDB")});

    ASSERT_TRUE(w.writeAheadTo(target));
    ASSERT_TRUE(billrows::insertItems(w, 0, kItems)) << qPrintable(w.errorString());
    ASSERT_TRUE(w.saveAs(target)) << qPrintable(w.errorString());
    EXPECT_FALSE(w.isOpen());
    EXPECT_GT(readFile(target).size(), 16 << 20);
    EXPECT_EQ(compareTable(target, QStringLiteral("FBFXQD"), items(0, kItems)), QString());
}

TEST(AccessFileWriter, RollbackAndRefusedRowsLeaveNothingBehind)
{
    SUITE_REQUIRE_TOOL("mdb-export");
    ScratchDir dir;
    const QString file = workingCopy(dir.path());
    const QByteArray original = readFile(file);
    AccessFileWriter w;
    ASSERT_TRUE(w.open(file)) << qPrintable(w.errorString());
    addItems(w, 0, 50);
    w.rollback();
    EXPECT_EQ(w.table(QStringLiteral("FBFXQD"))->rowCount, 0u);
    ASSERT_TRUE(w.commit()) << qPrintable(w.errorString());
    EXPECT_EQ(readFile(file), original) << "a rollback then a commit writes the file as it was";

    // Rows the table cannot take are refused one by one; the rows around
    // them land as if they had not been tried.
    const QString longText(255, QChar(u'标'));
    QList<AccessValue> wide{1};
    for (int i = 0; i < 15; ++i)
        wide << longText;
    const int bd = w.prepareInsert(QStringLiteral("BDXX"), QStringLiteral("ID BDMC ZBR ZBDL ZBDLID TBR TBFR TBRID ZBDW BBH RJID RJBB BZ")
                                                                    .split(QLatin1Char(' ')));
    const int item = w.prepareInsert(QStringLiteral("FBFXQD"), billrows::itemColumns());
    ASSERT_TRUE(w.insertRow(item, billrows::item(0)));
    struct Refused {
        const char* what;
        int insert;
        QList<AccessValue> row;
        const char* message;
    };
    QList<AccessValue> outOfRange = billrows::item(1);
    outOfRange[0] = qint64(1) << 40;
    QList<AccessValue> wrongKind = billrows::item(1);
    wrongKind[8] = QStringLiteral("1.5");
    const std::vector<Refused> refused = {
        {"a row wider than a page", bd, wide.mid(0, 13), "超过 Access 一行的上限"},
        {"an integer beyond 32 bits", item, outOfRange, "超出长整型范围"},
        {"a text for a number", item, wrongKind, "需要数值"},
        {"too few values", item, billrows::item(1).mid(0, 3), "需要 33 个"},
    };
    for (const Refused& r : refused) {
        EXPECT_FALSE(w.insertRow(r.insert, r.row)) << r.what;
        EXPECT_TRUE(w.errorString().contains(QString::fromUtf8(r.message))) << r.what << ": " << qPrintable(w.errorString());
    }
    ASSERT_TRUE(w.insertRow(item, billrows::item(1)));
    ASSERT_TRUE(w.commit()) << qPrintable(w.errorString());
    EXPECT_EQ(compareTable(file, QStringLiteral("FBFXQD"), items(0, 2)), QString());
    EXPECT_EQ(mdbCount(file, QStringLiteral("BDXX")), 0);
}

// A filled file opened again: emptying a table drops its rows, new rows
// take their place, and the other tables keep theirs.
TEST(AccessFileWriter, AFilledFileIsEmptiedAndRefilledTableByTable)
{
    SUITE_REQUIRE_TOOL("mdb-export");
    ScratchDir dir;
    const QString file = workingCopy(dir.path());
    {
        AccessFileWriter w;
        ASSERT_TRUE(w.open(file));
        addItems(w, 0, 2000);
        const int hl = w.prepareInsert(QStringLiteral("HLB"), billrows::contentColumns());
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(w.insertRow(hl, billrows::content(i)));
        ASSERT_TRUE(w.commit());
    }
    AccessFileWriter w;
    ASSERT_TRUE(w.open(file)) << qPrintable(w.errorString());
    EXPECT_EQ(w.table(QStringLiteral("FBFXQD"))->rowCount, 2000u);
    ASSERT_TRUE(w.emptyTable(QStringLiteral("FBFXQD")));
    ASSERT_TRUE(w.emptyTable(QStringLiteral("ZYFYMXB")));
    addItems(w, 5000, 3);
    ASSERT_TRUE(w.commit()) << qPrintable(w.errorString());
    EXPECT_EQ(compareTable(file, QStringLiteral("FBFXQD"), items(5000, 3)), QString());
    EXPECT_EQ(mdbCount(file, QStringLiteral("ZYFYMXB")), 1);
    std::vector<QList<AccessValue>> contents;
    for (int i = 0; i < 10; ++i)
        contents.push_back(billrows::content(i));
    EXPECT_EQ(compareTable(file, QStringLiteral("HLB"), contents), QString());
}

// Another template with the same tables (an engine saves columns in its own
// order and may add some): rows go to their columns by name, the columns
// left out stay empty.
TEST(AccessFileWriter, RowsGoToTheirColumnsByNameInATemplateOfAnotherLayout)
{
    SUITE_REQUIRE_TOOL("mdb-export");
    ScratchDir dir;
    auto tables = jet4template::readTableList(tableList());
    jet4template::TemplateTable& items = tables[5];
    ASSERT_EQ(items.name, QStringLiteral("FBFXQD"));
    std::reverse(items.columns.begin(), items.columns.end());
    items.columns.insert(items.columns.begin() + 3, {QStringLiteral("EXTRA"), QChar(u'T')});
    const QString file = dir.file(QStringLiteral("other.YDB"));
    ASSERT_TRUE(writeFile(file, jet4template::buildTemplate(tables)));

    AccessFileWriter w;
    ASSERT_TRUE(w.open(file)) << qPrintable(w.errorString());
    const int ins = w.prepareInsert(QStringLiteral("fbfxqd"), billrows::itemColumns());
    ASSERT_GE(ins, 0) << qPrintable(w.errorString());
    std::vector<QList<AccessValue>> expected;
    const QStringList order = billrows::itemColumns();
    for (int i = 0; i < 20; ++i) {
        const QList<AccessValue> row = billrows::item(i);
        ASSERT_TRUE(w.insertRow(ins, row)) << qPrintable(w.errorString());
        QList<AccessValue> inTableOrder;
        for (const auto& c : items.columns)
            inTableOrder << (c.name == QLatin1String("EXTRA") ? AccessValue() : row[order.indexOf(c.name)]);
        expected.push_back(inTableOrder);
    }
    ASSERT_TRUE(w.commit()) << qPrintable(w.errorString());
    EXPECT_EQ(compareTable(file, QStringLiteral("FBFXQD"), expected), QString());
}

// Files the writer cannot understand are refused at open, with the
// reason, and stay as they were.
TEST(AccessFileWriter, FilesItCannotUnderstandAreRefusedUntouched)
{
    const QByteArray tmpl = readFile(committedTemplate());
    const auto patched = [&](int offset, const QByteArray& bytes) {
        QByteArray b = tmpl;
        b.replace(offset, bytes.size(), bytes);
        return b;
    };
    const auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    QByteArray ace = tmpl;
    ace.replace(4, 16, QByteArray("Standard ACE DB", 16));
    QByteArray sqlite("SQLite format 3", 16);
    sqlite.append(QByteArray(kPage - 16, '\0'));
    // Page 2 is the catalog's definition; page 6 the first interface table's.
    const int catalogDef = 2 * kPage, firstTable = 6 * kPage;
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"cut inside a page", tmpl.left(tmpl.size() - 100), "不是整页"},
        {"cut after whole pages", tmpl.left(20 * kPage), "文件只有 20 页"},
        {"empty", QByteArray(), "不是整页"},
        {"an Access 97 (JET3) file", patched(0x14, QByteArray(1, '\0')), "不是 Access 2000 (JET4) 格式"},
        {"an Access 2007 file", ace, "Access 2007"},
        {"an SQLite database", sqlite, "不是 Access 数据库"},
        {"a text file", QByteArray("ID,NAME\n1,x\n").repeated(400).left(kPage), "不是 Access 数据库"},
        {"a table definition longer than its page", patched(catalogDef + 8, le32(5000)), "表定义长度"},
        {"a usage map beyond the file", patched(firstTable + 0x37, le32(200u << 8)), "文件只有 30 页"},
        {"a usage map of an unknown kind", patched(18 * kPage + kPage - 69, QByteArray(1, '\x07')), "未知的页使用表类型"},
        {"a row beyond its page", patched(27 * kPage + 14, QByteArray("\x00\x00", 2)), "越界"},
        {"a column count beyond the columns", patched(firstTable + 0x2D, QByteArray("\xFF\x00", 2)), "列数"},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        const QString file = dir.file(QStringLiteral("bad.YDB"));
        ASSERT_TRUE(writeFile(file, c.bytes));
        AccessFileWriter w;
        EXPECT_FALSE(w.open(file)) << c.what;
        EXPECT_TRUE(w.errorString().contains(QString::fromUtf8(c.reason))) << c.what << ": " << qPrintable(w.errorString());
        EXPECT_FALSE(w.isOpen());
        EXPECT_FALSE(w.commit()) << c.what;
        EXPECT_EQ(readFile(file), c.bytes) << c.what;
    }
}

// Indexes are not kept up to date by page writes: a table with one is
// listed but refused, and the others are still filled.
TEST(AccessFileWriter, ATableWithAnIndexIsRefused)
{
    SUITE_REQUIRE_TOOL("mdb-tables");
    auto tables = jet4template::readTableList(tableList());
    tables[5].indexColumns = {0};
    ScratchDir dir;
    const QString file = dir.file(QStringLiteral("indexed.YDB"));
    ASSERT_TRUE(writeFile(file, jet4template::buildTemplate(tables)));
    EXPECT_EQ(suite::test::runTool(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), file}).out.count('\n'), 12);

    AccessFileWriter w;
    ASSERT_TRUE(w.open(file)) << qPrintable(w.errorString());
    EXPECT_TRUE(w.table(QStringLiteral("FBFXQD"))->refusal.contains(QStringLiteral("索引")));
    EXPECT_FALSE(w.emptyTable(QStringLiteral("FBFXQD")));
    EXPECT_TRUE(w.errorString().contains(QStringLiteral("表 FBFXQD 有索引"))) << qPrintable(w.errorString());
    EXPECT_EQ(w.prepareInsert(QStringLiteral("FBFXQD"), {QStringLiteral("ZMID")}), -1);
    const int hl = w.prepareInsert(QStringLiteral("HLB"), billrows::contentColumns());
    ASSERT_TRUE(w.insertRow(hl, billrows::content(0))) << qPrintable(w.errorString());
    ASSERT_TRUE(w.commit());
    EXPECT_EQ(mdbCount(file, QStringLiteral("HLB")), 1);
}
