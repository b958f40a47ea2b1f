// Every way the import refuses or fails: its messages, every table of the
// project but the staging ones equal before and after (sqlite3 .dump; the
// mapping MLDY of an earlier import too), the previous kept source in place,
// no copy of the new file and no extraction folder left.
#include "YdbxTestSupport.h"

#include "common/sqlite/ProjectDataModule.h"
#include "cost/interchange/YdbxImport.h"
#include "platform/Prompter.h"
#include "tests/dbfixture/ProjectFixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace ydbxtest;
using suite::test::ScratchDir;

namespace {

class DataModule : public sqlite::ProjectDataModule {};

// Shared head of the failure message. A case appends the exception class name and, where it can be
// foretold, the text after 异常信息. The cases built on it set startsWith, so whatever follows the
// given part is left open.
const QString kFailed = QStringLiteral("导入YDB接口文件失败！\r\n异常类名称:");

QStringList withoutProjects()
{
    // Only the list given to zip is shortened. makeYdbx still writes Projects.xml into the source
    // folder, so the archive is sound and just lacks that one member.
    QStringList m = fixtureMembers();
    m.removeAll(QStringLiteral("Projects.xml"));
    return m;
}

} // namespace

TEST(YdbxRefusals, EachSaysWhyAndLeavesTheProject)
{
    SUITE_REQUIRE_TOOL("zip");
    SUITE_REQUIRE_TOOL("sqlite3");
    enum class Mapping { Auto, Cancel };
    struct Case {
        const char* label;
        // Builds the input inside the case's own scratch folder and returns its path. An empty
        // path means the input could not be made, and the test stops there.
        std::function<QString(const ScratchDir&)> file;
        QString message;           // the last message, or its start for the failure report
        bool startsWith = false;
        Mapping mapping = Mapping::Auto;
        const char* faultAt = nullptr;
        // When set, the messages must be exactly this text and then `message`. Null leaves the
        // number of earlier messages unchecked.
        const char* readerSays = nullptr;   // the readers' own message before the last
    };
    const auto edited = [](QList<Edit> edits) {
        // The edits are captured by value because the returned function runs later, in the loop,
        // when the argument is gone. An empty list gives the unchanged fixture, which the 取消 and
        // bill rebuild cases need so that the refusal comes from the dialog or the fault and not
        // from the file.
        return [edits](const ScratchDir& dir) { return makeYdbx(dir, QStringLiteral("edited"), edits); };
    };
    const std::vector<Case> cases = {
        {"a damaged zip",
         [](const ScratchDir& dir) {
             const QString f = dir.file(QStringLiteral("damaged.YDBX"));
             QByteArray bytes = suite::test::readFile(makeYdbx(dir, QStringLiteral("whole")));
             // A zip keeps its central directory at the end, so the first half still begins like
             // an archive but has lost its index.
             bytes.truncate(bytes.size() / 2);
             suite::test::writeFile(f, bytes);
             return f;
         },
         QStringLiteral("招标文件格式错误或已损坏,无法打开,请重新下载后再试")},
        {"no Projects.xml",
         [](const ScratchDir& dir) { return makeYdbx(dir, QStringLiteral("noprojects"), {}, withoutProjects()); },
         QStringLiteral("缺少标段工程XML文件！")},
        // The readers say what they refuse; the import goes on to the
        // mapping with what was staged, and the mapping refuses.
        {"a nested single project",
         edited({{QStringLiteral("Projects.xml"), "<UnitWorks RelFileName=\"u3.xml\"",
                  "<SectionalWorks Name=\"嵌套\"/><UnitWorks RelFileName=\"u3.xml\""}}),
         QStringLiteral("必须选择对应所有目录！"), false, Mapping::Auto, nullptr, "导入出错，程序不支持多级关联的单项工程"},
        {"a RelFileName leaving the folder",
         [](const ScratchDir& dir) {
             // A sound unit-work file where the name points: it must not be read.
             QDir().mkpath(dir.file(QStringLiteral("tmp")));
             // The run's tempRoot is this same tmp folder, so `../x.xml` seen from an extraction
             // folder directly below it is tmp/x.xml. With a readable file there, a reader that
             // followed the name would find valid data and the expected message would not come.
             QFile::copy(suite::test::fixturePath(QStringLiteral("ydbx/u3.xml")), dir.file(QStringLiteral("tmp/x.xml")));
             return makeYdbx(dir, QStringLiteral("outside"),
                             {{QStringLiteral("Projects.xml"), "RelFileName=\"u1.xml\"", "RelFileName=\"../x.xml\""}});
         },
         kFailed + QStringLiteral("数据格式错误\r\n异常信息:"), true},
        {"a RelFileName naming a link",
         [](const ScratchDir& dir) {
             const QString src = dir.file(QStringLiteral("link.src"));
             // Called for what it leaves behind: the filled link.src folder and link.YDBX with all
             // members. It must run before the link is made, since it empties the source folder
             // first. Its returned path is the same as `target` below.
             makeYdbx(dir, QStringLiteral("link"),
                      {{QStringLiteral("Projects.xml"), "RelFileName=\"u1.xml\"", "RelFileName=\"l1.xml\""}});
             QFile::link(QStringLiteral("/etc/hostname"), src + QStringLiteral("/l1.xml"));
             const QString target = dir.file(QStringLiteral("link.YDBX"));
             // zip adds to an archive that already exists, so l1.xml joins the members packed
             // above. With -y the link itself is stored; without it zip would pack the content of
             // the file it points to, and the case would test an ordinary member.
             const auto r = suite::test::runTool(QStringLiteral("zip"),
                                                 {QStringLiteral("-q"), QStringLiteral("-y"), target,
                                                  QStringLiteral("l1.xml")},
                                                 {}, 60000, src);
             EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
             return target;
         },
         QStringLiteral("招标文件格式错误或已损坏,无法打开,请重新下载后再试")},
        {"a unit-work file that is not well-formed",
         edited({{QStringLiteral("u3.xml"), "</UnitWorks>", "</UnitWork>"}}), kFailed + QStringLiteral("数据格式错误"),
         true},
        // A value that does not convert is named with its unit and element.
        {"an empty Rate on a fee line",
         edited({{QStringLiteral("u1.xml"), "KindCode=\"100201\" Rate=\"100\"", "KindCode=\"100201\" Rate=\"\""}}),
         kFailed + QStringLiteral("数据格式错误\r\n异常信息:单位工程“建筑与装饰工程”（u1.xml）中，元素 SummaryItem 的 "
                                  "Rate 为空，应为数值"),
         true},
        {"a resource without its Provider",
         edited({{QStringLiteral("u1.xml"), "Kind=\"1\" Provider=\"0\"", "Kind=\"1\""}}),
         kFailed + QStringLiteral("数据格式错误\r\n异常信息:单位工程“建筑与装饰工程”（u1.xml）中，元素 ResourceItem 缺少 "
                                  "Provider，应为整数"),
         true},
        {"a main-material mark that is no truth value",
         edited({{QStringLiteral("u1.xml"), "MainMaterial=\"false\"", "MainMaterial=\"是\""}}),
         kFailed + QStringLiteral("数据格式错误\r\n异常信息:单位工程“建筑与装饰工程”（u1.xml）中，元素 ResourceItem 的 "
                                  "MainMaterial “是” 不是逻辑值（true 或 false）"),
         true},
        {"取消 in the mapping dialog", edited({}), QStringLiteral("没有对应目录，不能导入！"), false, Mapping::Cancel},
        {"a single project the names cannot pair",
         edited({{QStringLiteral("Projects.xml"), "<SectionalWorks Name=\"教学楼\"", "<SectionalWorks Name=\"教学大楼\""}}),
         QStringLiteral("必须选择对应所有目录！")},
        {"an error in the bill rebuild", edited({}),
         kFailed + QStringLiteral("程序运行错误\r\n异常信息:操作未能完成"), true, Mapping::Auto, "bill.rebuild"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets a new folder, project and work folder, so nothing a refused import leaves
        // can reach the next case, and the fixed file name `edited` can be used again.
        ScratchDir dir;
        const ImportScene scene(dir);
        const QString& dbPath = scene.db;
        const QString& work = scene.work;
        const QString file = c.file(dir);
        // makeYdbx returns an empty path when an edit's text is no longer in the fixture. Going on
        // would import no file and might take that failure for the expected refusal.
        ASSERT_FALSE(file.isEmpty());
        // Has to exist before the run, because expectLeftAsItWas() compares the state afterwards
        // with the earlier one. It also owns the prompter and the progress the import uses, so it
        // must outlive the block below.
        importtest::RefusedImport refused(scene, ImportScene::kPrevious);
        // Taken after the input is built, so the x.xml planted by the RelFileName case counts as
        // already there. A tmp folder that does not exist gives an empty list, which also equals
        // one that is created and emptied again.
        const QStringList tmpBefore = QDir(dir.file(QStringLiteral("tmp"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        {
            // The inner block ends the import and its data module before the checks, so what they
            // see is the state after both are destroyed.
            DataModule dm;
            dm.conSDB.open(dbPath);
            cost::interchange::YdbxImport run(dm.conSDB, refused.prompts, refused.progress);
            run.tempRoot = dir.file(QStringLiteral("tmp"));
            run.showMapping = importtest::RefusedImport::mapping(
                [&dm]() -> sqlite::ProjectDataModule& { return dm; }, c.mapping == Mapping::Cancel);
            // Null for all cases but the bill rebuild one, which names the step `bill.rebuild` as
            // the place of the error.
            run.mergeFault = importtest::RefusedImport::faultAt(c.faultAt);
            const auto outcome = run.runFile(file, work, QLatin1String(ImportScene::kPrevious));
            EXPECT_FALSE(outcome.imported);
        }
        const QStringList messages = refused.prompts.messages();
        // last() needs a list that is not empty, and a refusal without any message is a failure in
        // itself.
        ASSERT_FALSE(messages.isEmpty());
        if (c.startsWith) {
            EXPECT_TRUE(messages.last().startsWith(c.message)) << messages.last().toStdString();
        } else {
            EXPECT_EQ(messages.last(), c.message);
        }
        if (c.readerSays) {
            // Compares the whole list, so a third message or the reverse order fails too.
            EXPECT_EQ(messages, (QStringList{QString::fromUtf8(c.readerSays), c.message}));
        }
        refused.expectLeftAsItWas();
        // Equal names before and after mean that the extraction folder is gone and that a file
        // planted beside it was not removed with it.
        EXPECT_EQ(QDir(dir.file(QStringLiteral("tmp"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), tmpBefore);
    }
}
