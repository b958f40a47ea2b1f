// A .YDB whose pages disagree with its tables' definitions, or whose long
// values do not each take a chain of their own, is refused before a row is
// staged, as a file the import cannot connect to: each damage, made here
// page by page on the export of a priced project with long item features,
// leaves the project database (sqlite3 .dump, the staging tables included)
// as it was, the previous kept copy in place and no copy of the file behind.
// Read as it stands, any of them would have lost rows of its table, or
// changed a text, without a word.

#include "YdbTestSupport.h"

#include "common/sqlite/ProjectDataModule.h"
#include "cost/interchange/YdbImport.h"
#include "platform/Prompter.h"
#include "platform/access/AccessFile.h"
#include "tests/access/AccessTestSupport.h"
#include "tests/dbfixture/ProjectFixture.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>

using namespace ydbtest;
using namespace platform::access;
using accesstest::pagesOf;
using accesstest::TablePages;
using suite::test::ScratchDir;

namespace {

class DataModule : public sqlite::ProjectDataModule {};

// A long value of a table's column as its row holds it: where its 12-byte
// field lies, and the long-value rows of its chain (one for a one-row value).
struct LongField {
    std::uint32_t page = 0, at = 0;   // the field: page and offset within it
    std::uint32_t head = 0;
    std::vector<std::uint32_t> rows;
};

constexpr std::uint32_t kSingleRow = 0x40000000u, kInline = 0x80000000u;

std::vector<LongField> longFields(const Jet4Image& image, const QString& table, const QString& column)
{
    const TablePages t = pagesOf(image, table);
    const Jet4Column* c = t.def.column(column);
    std::vector<LongField> out;
    for (std::uint32_t n : t.data) {
        const std::uint8_t* p = image.page(n);
        for (int i = 0; i < datapage::rowCount(p); ++i) {
            const datapage::Row r = datapage::row(p, n, i);
            if (r.deleted || r.overflow)
                continue;
            const Jet4RowReader row(t.def, p + r.start, r.end - r.start, QString());
            if (row.isNull(*c))
                continue;
            const auto [field, size] = row.view(*c);
            LongField f{n, std::uint32_t(field - p), get32(field), {}};
            if (f.head & kInline)
                continue;
            std::uint32_t next = get32(field + 4);
            if (f.head & kSingleRow) {
                f.rows.push_back(next);
            } else {
                while (next != 0) {
                    f.rows.push_back(next);
                    const std::uint8_t* lv = image.page(pointerPage(next));
                    next = get32(lv + datapage::row(lv, pointerPage(next), int(pointerRow(next))).start);
                }
            }
            out.push_back(f);
        }
    }
    return out;
}

// The first long value of the column that is a chain (or a one-row value).
LongField firstLong(const Jet4Image& image, bool chained)
{
    for (const LongField& f : longFields(image, QStringLiteral("FBFXQD"), QStringLiteral("XMTZ")))
        if (bool(f.head & kSingleRow) != chained && (!chained || f.rows.size() > 1))
            return f;
    ADD_FAILURE() << "no such long value";
    return {};
}

// The next pointer a chain's row leads with.
void setNext(Jet4Image& image, std::uint32_t row, std::uint32_t next)
{
    std::uint8_t* lv = image.writablePage(pointerPage(row));
    put32(lv + datapage::row(lv, pointerPage(row), int(pointerRow(row))).start, next);
}

QString fullDump(const QString& db)
{
    const auto r = suite::test::runTool(QStringLiteral("sqlite3"), {db, QStringLiteral(".dump")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out);
}

} // namespace

TEST(YdbDamagedFile, PagesAndLongValuesThatDisagreeAreRefusedAndTheProjectStays)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    SUITE_REQUIRE_TOOL("mdb-count");
    // The fee details (the table a short read once took rows from) and a
    // table whose pages can be laid over theirs.
    const QString fees = QStringLiteral("ZYFYMXB");
    struct Case {
        const char* label;
        std::function<void(Jet4Image&)> damage;
    };
    const std::vector<Case> cases = {
        {"a data page's row count lowered",
         [&](Jet4Image& image) {
             std::uint8_t* p = image.writablePage(pagesOf(image, fees).data.front());
             put16(p + 12, std::uint16_t(datapage::rowCount(p) - 1));
         }},
        {"a data page given to another table",
         [&](Jet4Image& image) {
             const std::uint32_t other = pagesOf(image, QStringLiteral("ZYXX")).def.page;
             put32(image.writablePage(pagesOf(image, fees).data.front()) + 4, other);
         }},
        {"a data page turned into an index page",
         [&](Jet4Image& image) { image.writablePage(pagesOf(image, fees).data.front())[0] = kPageIndexLeaf; }},
        {"a data page overwritten by another table's page",
         [&](Jet4Image& image) {
             const std::uint32_t from = pagesOf(image, QStringLiteral("ZYXX")).data.front();
             std::memcpy(image.writablePage(pagesOf(image, fees).data.front()), image.page(from), kPageSize);
         }},
        {"a page cut out of the table's map",
         [&](Jet4Image& image) {
             TablePages t = pagesOf(image, fees);
             t.data.erase(t.data.begin());
             usagemap::write(image, t.def.ownedMap, t.data);
         }},
        {"a definition that counts a row more",
         [&](Jet4Image& image) {
             std::uint8_t* p = image.writablePage(pagesOf(image, fees).def.page);
             put32(p + 0x10, get32(p + 0x10) + 1);
         }},
        // The definition counts what the map lists, but the file's own pages
        // hold the page's rows.
        {"a page cut out of the table's map, its rows off the count",
         [&](Jet4Image& image) {
             TablePages t = pagesOf(image, fees);
             const int rows = datapage::rowCount(image.page(t.data.front()));
             t.data.erase(t.data.begin());
             usagemap::write(image, t.def.ownedMap, t.data);
             std::uint8_t* p = image.writablePage(t.def.page);
             put32(p + 0x10, get32(p + 0x10) - std::uint32_t(rows));
         }},
    };
    // The bill's item features: long values of their own rows.
    const QString bill = QStringLiteral("FBFXQD");
    const std::vector<Case> longValues = {
        {"a long value's chain looping to itself",
         [&](Jet4Image& image) {
             const LongField f = firstLong(image, true);
             setNext(image, f.rows.front(), f.rows.front());
         }},
        {"a long value's chain running on into another value",
         [&](Jet4Image& image) {
             const LongField f = firstLong(image, true);
             setNext(image, f.rows.back(), firstLong(image, false).rows.front());
         }},
        {"a one-row long value pointing at a chain's row",
         [&](Jet4Image& image) {
             const LongField one = firstLong(image, false);
             put32(image.writablePage(one.page) + one.at + 4, firstLong(image, true).rows[1]);
         }},
    };

    ScratchDir made;
    const ImportScene source(made);
    // Features of 80, 5,000 and 16,000 characters: one long-value row, then
    // chains of two and four.
    dbfixture::ProjectFixture::createPriced(source.db);
    const QString whole = made.file(QStringLiteral("whole.YDB"));
    ASSERT_EQ(exportProject(source.db, whole), QStringList{QStringLiteral("成功导出YDB接口文件！")});
    const QByteArray bytes = suite::test::readFile(whole);
    {
        // The undamaged file reads, with rows in the table the cases damage.
        AccessFile f;
        ASSERT_TRUE(f.open(whole)) << qPrintable(f.errorString());
        ASSERT_GT(f.rowCount(fees), 1);
        EXPECT_EQ(accesstest::mdbCount(whole, fees), f.rowCount(fees));
        // The long texts read back exactly.
        QStringList features;
        ASSERT_TRUE(f.readRows(bill, platform::access::readColumns(QStringLiteral("XH T, XMTZ M")),
                               [&](const AccessRow& r) {
                                   if (r[0].toText() == QLatin1String("002"))
                                       features << r[1].toText();
                               }))
            << qPrintable(f.errorString());
        EXPECT_EQ(features, (QStringList{dbfixture::ProjectFixture::features(80),
                                          dbfixture::ProjectFixture::features(5000),
                                          dbfixture::ProjectFixture::features(16000)}));
    }
    {
        Jet4Image image(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        ASSERT_GE(firstLong(image, true).rows.size(), 2u);
    }

    std::vector<std::pair<const Case*, QString>> all;
    for (const Case& c : cases)
        all.emplace_back(&c, fees);
    for (const Case& c : longValues)
        all.emplace_back(&c, bill);
    for (const auto& [each, table] : all) {
        const Case& c = *each;
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        const ImportScene scene(dir);
        const QString file = dir.file(QStringLiteral("damaged.YDB"));
        suite::test::writeFile(file, accesstest::damaged(bytes, c.damage));
        {
            // The reader names the table whose pages disagree.
            AccessFile f;
            EXPECT_FALSE(f.open(file));
            EXPECT_TRUE(f.errorString().contains(table)) << qPrintable(f.errorString());
        }

        const QString before = fullDump(scene.db);
        platform::ScriptedPrompter prompts;
        sqlite::merge::MergeProgress progress;
        {
            DataModule dm;
            dm.conSDB.open(scene.db);
            cost::interchange::YdbImport run(dm.conSDB, prompts, progress);
            bool mapped = false;
            run.showMapping = [&] { mapped = true; };
            EXPECT_FALSE(run.runFile(file, scene.work, QLatin1String(ImportScene::kPrevious)).imported);
            EXPECT_FALSE(mapped);
        }
        EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("连接接口文件失败，不能导入数据！")});
        EXPECT_FALSE(progress.shown);
        EXPECT_EQ(fullDump(scene.db), before);
        EXPECT_EQ(QDir(scene.work).entryList(QDir::Files), QStringList{QLatin1String(ImportScene::kPrevious)});
        EXPECT_EQ(suite::test::readFile(scene.work + u'/' + QLatin1String(ImportScene::kPrevious)),
                  QByteArray(ImportScene::kPreviousBytes));
    }
}
