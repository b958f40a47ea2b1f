// Every way the YDB import refuses or fails: its message, every table of the
// project but the staging ones equal before and after (sqlite3 .dump; the
// mapping MLDY of an earlier import too), the previous kept source in place
// and no copy of the new file left; a file that is not read stages nothing.

#include "YdbTestSupport.h"

#include "common/sqlite/ProjectDataModule.h"
#include "cost/interchange/YdbImport.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"
#include "platform/access/AccessFileWriter.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace ydbtest;
using platform::access::AccessFileWriter;
using platform::access::AccessValue;
using suite::test::ScratchDir;

namespace {

// Gives the YDB import files and projects it has to turn down and checks what is left afterwards.
// A case names how its file is made, the message expected and the conditions of the run: the
// answer to the mapping, a change to the project, a fault in the merge or in a file step. The loop
// makes the file, changes the project, records the state before, and only then imports; in another
// order the case's own changes would pass for damage done by the import. The messages, the project
// and, where a case asks for it, the staging tables are compared once the connection is closed.
// DataModule adds nothing to its base and serves to own that connection.
class DataModule : public sqlite::ProjectDataModule {};

// Expected for an unreadable file and also when a step of keeping its copy fails, so the message
// alone does not tell these cases apart.
const QString kConnect = QStringLiteral("连接接口文件失败，不能导入数据！");
// Expected both for no row in BDXX and for two: the file must carry exactly one section.
const QString kSection = QStringLiteral("导入的接口文件中的标段信息有误，不能导入！");

// The fixture project exported, then changed by edit through the writer.
QString editedExport(const ImportScene& scene, const ScratchDir& dir, const QString& name,
                     const std::function<void(AccessFileWriter&)>& edit)
{
    const QString file = dir.file(name + QStringLiteral(".YDB"));
    // EXPECT and not ASSERT, here and below, because ASSERT can only be used in a function that
    // returns void.
    EXPECT_EQ(exportProject(scene.db, file), QStringList{QStringLiteral("成功导出YDB接口文件！")});
    // An empty function, passed as {}, leaves the file just as exported.
    if (edit) {
        AccessFileWriter w;
        EXPECT_TRUE(w.open(file)) << qPrintable(w.errorString());
        edit(w);
        EXPECT_TRUE(w.commit()) << qPrintable(w.errorString());
    }
    return file;
}

} // namespace

TEST(YdbRefusals, EachSaysWhyAndLeavesTheProject)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    enum class Mapping { Auto, Cancel };
    // The cases fill the fields by position and stop at the last one they need, so a new field
    // belongs at the end, with a default.
    struct Case {
        const char* label;
        std::function<QString(const ImportScene&, const ScratchDir&)> file;
        QString message;
        bool startsWith = false;
        Mapping mapping = Mapping::Auto;
        const char* faultAt = nullptr;
        const char* projectSql = nullptr;   // run on the project before the import
        // Set where the file is refused before staging, or where the staging is undone with the
        // import's transaction. Where it is false the staging tables are not compared.
        bool stagingKept = false;           // the staging tables stay as they were
        // Counted from 1; 0 arms nothing.
        long fileFault = 0;                 // the file step that fails (platform::filefault)
        bool wholeImport = false;           // the staging inside the import's one transaction
    };
    const std::vector<Case> cases = {
        {"BDXX without rows",
         [](const ImportScene& s, const ScratchDir& d) {
             // The table stays in the file and only its rows go, so the file still opens and the
             // refusal comes from the section check.
             return editedExport(s, d, QStringLiteral("nosection"), [](AccessFileWriter& w) { w.emptyTable(QStringLiteral("BDXX")); });
         },
         kSection, false, Mapping::Auto, nullptr, nullptr, true},
        {"BDXX with two rows",
         [](const ImportScene& s, const ScratchDir& d) {
             return editedExport(s, d, QStringLiteral("twosections"), [](AccessFileWriter& w) {
                 const int ins = w.prepareInsert(QStringLiteral("BDXX"), {QStringLiteral("ID"), QStringLiteral("BDMC")});
                 // ID 2 joins the section already exported, which makes two.
                 EXPECT_TRUE(w.insertRow(ins, {2, QStringLiteral("第二标段")}));
             });
         },
         kSection, false, Mapping::Auto, nullptr, nullptr, true},
        {"a renamed text file",
         [](const ImportScene&, const ScratchDir& d) {
             const QString f = d.file(QStringLiteral("text.YDB"));
             // 31 bytes repeated 500 times make 15500, so the file is not refused merely for being
             // tiny.
             suite::test::writeFile(f, QByteArray("BDXX,XMXX\r\n这不是数据库\r\n").repeated(500));
             return f;
         },
         kConnect, false, Mapping::Auto, nullptr, nullptr, true},
        {"a truncated file",
         [](const ImportScene& s, const ScratchDir& d) {
             const QString whole = editedExport(s, d, QStringLiteral("whole"), {});
             const QString f = d.file(QStringLiteral("cut.YDB"));
             const QByteArray bytes = suite::test::readFile(whole);
             // Only the last 4096 bytes are cut, one page of an Access file, so the beginning
             // still looks like a whole database.
             suite::test::writeFile(f, bytes.left(bytes.size() - 4096));
             return f;
         },
         kConnect, false, Mapping::Auto, nullptr, nullptr, true},
        {"a missing file", [](const ImportScene&, const ScratchDir& d) { return d.file(QStringLiteral("none.YDB")); },
         kConnect, false, Mapping::Auto, nullptr, nullptr, true},
        {"the kept copy cannot be flushed to disk",
         [](const ImportScene& s, const ScratchDir& d) { return editedExport(s, d, QStringLiteral("unkept"), {}); },
         kConnect, false, Mapping::Auto, nullptr, nullptr, true, 1},
        // The copy is flushed beside the staging and takes its kept name once
        // the file is read: a failure of either refuses the file.
        {"the kept copy's flush fails",
         [](const ImportScene& s, const ScratchDir& d) { return editedExport(s, d, QStringLiteral("noflush"), {}); },
         kConnect, false, Mapping::Auto, nullptr, nullptr, true, 2},
        {"the kept copy cannot take its name",
         [](const ImportScene& s, const ScratchDir& d) { return editedExport(s, d, QStringLiteral("norename"), {}); },
         kConnect, false, Mapping::Auto, nullptr, nullptr, true, 3},
        {"取消 in the mapping dialog",
         [](const ImportScene& s, const ScratchDir& d) { return editedExport(s, d, QStringLiteral("cancel"), {}); },
         QStringLiteral("没有对应目录，不能导入！"), false, Mapping::Cancel},
        {"a mapping left incomplete",
         [](const ImportScene& s, const ScratchDir& d) { return editedExport(s, d, QStringLiteral("incomplete"), {}); },
         QStringLiteral("必须选择对应所有目录！"), false, Mapping::Auto, nullptr,
         "update M_XMXX set XMMC='教学大楼' where XMID=1"},
        {"a tender snapshot without section",
         [](const ImportScene& s, const ScratchDir& d) { return editedExport(s, d, QStringLiteral("nosection2"), {}); },
         QStringLiteral("没有对应目录，不能导入！"), false, Mapping::Auto, nullptr, "delete from M_BDXX"},
        {"a tender snapshot without catalogue",
         [](const ImportScene& s, const ScratchDir& d) { return editedExport(s, d, QStringLiteral("nosnapshot"), {}); },
         QStringLiteral("没有对应目录，不能导入！"), false, Mapping::Auto, nullptr,
         "delete from M_BDXX; delete from M_XMXX; delete from M_ZYXX"},
        {"an error in bill pass 2",
         [](const ImportScene& s, const ScratchDir& d) { return editedExport(s, d, QStringLiteral("fault"), {}); },
         QStringLiteral("导入YDB接口文件失败！\r\n异常类名称:程序运行错误\r\n异常信息:操作未能完成"), false,
         Mapping::Auto, "bill.rebuild"},
        // The bid composer's import: staging, reset, mapping and merge in one
        // transaction, still open when the import gives up.
        {"an error in bill pass 2, staged in the import's transaction",
         [](const ImportScene& s, const ScratchDir& d) { return editedExport(s, d, QStringLiteral("wholefault"), {}); },
         QStringLiteral("导入YDB接口文件失败！\r\n异常类名称:程序运行错误\r\n异常信息:操作未能完成"), false,
         Mapping::Auto, "bill.rebuild", nullptr, true, 0, true},
        {"取消, staged in the import's transaction",
         [](const ImportScene& s, const ScratchDir& d) { return editedExport(s, d, QStringLiteral("wholecancel"), {}); },
         QStringLiteral("没有对应目录，不能导入！"), false, Mapping::Cancel, nullptr, nullptr, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        const ImportScene scene(dir);
        // Exported before projectSql runs, so the file keeps the old names: once XMMC in M_XMXX is
        // changed to 教学大楼, the file has no project of that name to pair with it.
        const QString file = c.file(scene, dir);
        if (c.projectSql)
            suite::test::runTool(QStringLiteral("sqlite3"), {scene.db, QString::fromUtf8(c.projectSql)});
        // Made after projectSql, so that the rows a case deletes itself, such as those of M_BDXX,
        // belong to the state the import must keep.
        importtest::RefusedImport refused(scene, ImportScene::kPrevious);
        const QString stagedBefore = stagingDump(scene.db);

        {
            // Declared before the import, whose mapping callback holds a reference to it, and
            // closed with the block before the project is dumped again.
            DataModule dm;
            dm.conSDB.open(scene.db);
            cost::interchange::YdbImport run(dm.conSDB, refused.prompts, refused.progress);
            run.showMapping = importtest::RefusedImport::mapping(
                [&dm]() -> sqlite::ProjectDataModule& { return dm; }, c.mapping == Mapping::Cancel);
            run.mergeFault = importtest::RefusedImport::faultAt(c.faultAt);
            run.stagingInImport = c.wholeImport;
            // Armed only now, so that the file steps of the export and the scene are not counted.
            if (c.fileFault)
                platform::filefault::arm(c.fileFault);
            // Even an error thrown in the merge has to end as a result that says not imported; an
            // exception leaving runFile would fail the test.
            EXPECT_FALSE(run.runFile(file, scene.work, QLatin1String(ImportScene::kPrevious)).imported);
            if (c.fileFault) {
                // Shows that the import got as far as the failing step; otherwise a refusal for
                // some other reason would pass as this one.
                EXPECT_TRUE(platform::filefault::fired());
                // The fault is not tied to this run, so it is disarmed before the next case.
                platform::filefault::arm(0);
            }
            // The project's own journal mode is back, its journal gone.
            EXPECT_EQ(dm.conSDB.scalar(QStringLiteral("PRAGMA main.journal_mode")).toString(), QStringLiteral("delete"));
            // Looked for while the connection is open: in delete mode SQLite removes the journal
            // when a transaction ends, and closing would roll back one left open and hide it.
            EXPECT_FALSE(QFile::exists(scene.db + QStringLiteral("-journal")));
        }
        const QStringList messages = refused.prompts.messages();
        // Stops here when nothing was shown, since last() must not be called on an empty list.
        ASSERT_FALSE(messages.isEmpty());
        // Only the last message counts, as others may be shown before the import gives up.
        EXPECT_EQ(messages.last(), c.message);
        refused.expectLeftAsItWas();
        if (c.stagingKept) {
            EXPECT_EQ(stagingDump(scene.db), stagedBefore) << "nothing staged";
        }
    }
}
