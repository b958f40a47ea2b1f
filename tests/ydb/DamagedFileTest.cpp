// A .YDB whose pages disagree with its tables' definitions is refused before
// a row is staged, as a file the import cannot connect to: each damage,
// made here page by page on the export of the fixture project, leaves the
// project database (sqlite3 .dump, the staging tables included) as it was,
// the previous kept copy in place and no copy of the file behind. Read as it
// stands, any of them would have lost rows of its table without a word.

#include "YdbTestSupport.h"

#include "common/sqlite/ProjectDataModule.h"
#include "cost/interchange/YdbImport.h"
#include "platform/Prompter.h"
#include "platform/access/AccessFile.h"
#include "tests/access/AccessTestSupport.h"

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

QString fullDump(const QString& db)
{
    const auto r = suite::test::runTool(QStringLiteral("sqlite3"), {db, QStringLiteral(".dump")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out);
}

} // namespace

TEST(YdbDamagedFile, PagesThatDisagreeWithTheirTableAreRefusedAndTheProjectStays)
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
    };

    ScratchDir made;
    const ImportScene source(made);
    const QString whole = made.file(QStringLiteral("whole.YDB"));
    ASSERT_EQ(exportProject(source.db, whole), QStringList{QStringLiteral("成功导出YDB接口文件！")});
    const QByteArray bytes = suite::test::readFile(whole);
    {
        // The undamaged file reads, with rows in the table the cases damage.
        AccessFile f;
        ASSERT_TRUE(f.open(whole)) << qPrintable(f.errorString());
        ASSERT_GT(f.rowCount(fees), 1);
        EXPECT_EQ(accesstest::mdbCount(whole, fees), f.rowCount(fees));
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        const ImportScene scene(dir);
        const QString file = dir.file(QStringLiteral("damaged.YDB"));
        suite::test::writeFile(file, accesstest::damaged(bytes, c.damage));
        {
            // The reader names the table whose pages disagree.
            AccessFile f;
            EXPECT_FALSE(f.open(file));
            EXPECT_TRUE(f.errorString().contains(fees)) << qPrintable(f.errorString());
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
