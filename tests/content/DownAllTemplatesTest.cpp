// The download of all Word templates into a folder of a temporary tree.

#include "ContentFixtures.h"
#include "content/DirectoryTrees.h"
#include "content/DownAllTemplates.h"
#include "model/NodeWalk.h"
#include "platform/FileReplace.h"

#include <gtest/gtest.h>

using namespace contenttest;

namespace {

// Runs the download of all templates over a built tree and checks the files written, the returned
// count, the messages and the SFXZ marks in the project. DownAllRun plays the user: a test sets
// its answers, ui() wraps them in callbacks, and the callbacks log into the same object. The
// DownAll fixture holds the work folder, the output folder, the project and the tree. Its open()
// has to come before a download, because it writes the templates and fills the tree.
struct DownAllRun {
    QString folder;                 // what the folder chooser answers
    bool overwrite = true;          // the prompt's answer
    bool noMore = false;            // "不再提示" ticked at the prompt
    QStringList asked, messages;
    int changed = 0, refreshed = 0;

    // The callbacks capture this, so the run must outlive the returned object and stay where it is
    // while the download uses it.
    content::DownAllTemplatesUi ui()
    {
        content::DownAllTemplatesUi u;
        u.chooseFolder = [this](const QString&) { return folder; };
        u.showWait = [](const QString&) {};
        u.hideWait = [] {};
        u.askOverwrite = [this](const QString& text, bool& noMorePrompt) {
            asked << text;
            noMorePrompt = noMore;
            return overwrite;
        };
        // Caption and text are joined with a colon, which is why the expected messages start with
        // 提示:.
        u.message = [this](const QString& text, const QString& caption) { messages << caption + ":" + text; };
        u.contentChanged = [this] { ++changed; };
        u.refreshPage = [this] { ++refreshed; };
        return u;
    }
};

// GoogleTest makes a new fixture object for each test, so files and marks don't pass from one test
// to the next, but they do pass between several downloads inside one test.
class DownAll : public ::testing::Test {
protected:
    // count Word directories, the third with forbidden characters, the
    // second per subpackage for two lots.
    void open(int count, const QString& projectName = "项目", const QString& dirPrefix = "目录",
              const QString& lotPrefix = {})
    {
        QDir(work.path()).mkpath("tb");
        QString dirs;
        // Directory 2 is answered per lot and gives two files, so from two directories on there is
        // one file more than directories: open(10) leads to 11.
        for (int i = 1; i <= count; ++i) {
            const QString tpl = QStringLiteral("tb/t%1.docx").arg(i);
            suite::test::writeFile(work.file(tpl), QByteArray("template ") + QByteArray::number(i));
            const QString name = i == 3 ? "a/b:c*d" : dirPrefix + QString::number(i);
            dirs += directory(QStringLiteral("D%1").arg(i), "", name, i == 2 ? "1" : "0",
                              i == 2 ? QStringList{"B1", "B2"} : QStringList{},
                              contentXml(QStringLiteral("C%1").arg(i), "6", "<NR>" + tpl + "</NR>"));
        }
        project = loadProject(work, "<XMMC>" + projectName + "</XMMC><PACKAGES>" + package("B1", lotPrefix + "一标段", true)
                                        + package("B2", lotPrefix + "二标段", true) + "</PACKAGES><DIRECTORIES>" + dirs
                                        + "</DIRECTORIES>");
        tv.setObjectName("tv1");
        // The builder is a temporary and is gone after this line, so the download must find what
        // it needs in the tree itself.
        content::TDirectoryTrees().getDirectoriesTreeF(&tv, project);
    }

    // Empty until the directory's template has been copied, then 1. front() needs at least one
    // content, and open() gives each directory exactly one.
    QString sfxz(int i)
    {
        const auto dir = content::findDirectory(project, QStringLiteral("D%1").arg(i));
        return xmlbind::childText(content::directoryContents(dir).front(), "SFXZ");
    }

    suite::test::ScratchDir work, out;
    model::BIDDATA::IXMLPROJECT project;
    QTreeWidget tv;
};

} // namespace

TEST_F(DownAll, CopiesSortInTreeOrderWithCleanNames)
{
    SUITE_REQUIRE_TOOL("ls");
    open(10);
    DownAllRun run;
    run.folder = out.path();
    EXPECT_EQ(content::DownloadAllTemplates(&tv, project, work.path(), run.ui()), 11);
    EXPECT_EQ(run.messages, QStringList{"提示:下载模板文件完成！"});
    EXPECT_EQ(run.refreshed, 1);
    // Reported once per copied file, so the two lots of directory 2 count separately, while the
    // page is refreshed once for the whole run.
    EXPECT_EQ(run.changed, 11);

    // The -v option sorts numbers by value; in plain text order the files 10 and 11 would come
    // before 2.
    const auto ls = suite::test::runTool("ls", {"-v", out.file("项目")});
    ASSERT_EQ(ls.exitCode, 0);
    // A name is the number, the directory, an underscore, the lot, another underscore and the
    // extension. Without a lot the two underscores meet, and each forbidden character turns into
    // an underscore of its own.
    EXPECT_EQ(QString::fromUtf8(ls.out).split('\n', Qt::SkipEmptyParts),
              (QStringList{"1、目录1__.docx", "2、目录2_一标段_.docx", "3、目录2_二标段_.docx", "4、a_b_c_d__.docx",
                           "5、目录4__.docx", "6、目录5__.docx", "7、目录6__.docx", "8、目录7__.docx", "9、目录8__.docx",
                           "10、目录9__.docx", "11、目录10__.docx"}));
    // Directory 2 takes the numbers 2 and 3, so from there on the file number is one ahead of the
    // template number.
    EXPECT_EQ(suite::test::readFile(out.file("项目/10、目录9__.docx")), "template 9");
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(sfxz(i), "1") << i;
}

TEST_F(DownAll, NamesAndPathLimits)
{
    // The project folder is cut at 40 GBK bytes; a name at 20 per part.
    const auto longName = loadProject(work, "<XMMC>" + QString(30, QChar(0x9879)) + "</XMMC>");
    // Each of these characters takes two bytes in GBK, so 30 of them are cut to 20, and a cut part
    // gets an underscore at its end.
    EXPECT_EQ(content::templateTargetFolder("/x", longName), "/x/" + QString(20, QChar(0x9879)) + "_");
    // 15 characters are 30 bytes and are cut to 10. The first two underscores are the cut mark and
    // the separator; after B_1_ comes the closing one.
    EXPECT_EQ(content::templateTargetName(12, QString(15, QChar(0x76EE)), "B<1>", ".doc"),
              "12、" + QString(10, QChar(0x76EE)) + "__B_1__.doc");

    // Names of 30 and 51 characters below a project folder of 40.
    open(2, QString(40, 'p'), QString(25, 'd'), QString(25, 'l'));
    // With 205 characters the first path has 205 + 1 + 30 = 236, and the second has 205 + 1 + 51 =
    // 257. The case that copies nothing must come first, because a copy sets the mark of D1, which
    // that case expects to be empty.
    const struct {
        int targetLength;   // chosen folder + "/" + project folder
        int copied;
    } cases[] = {
        {211, 0},   // the folder is over 210
        {205, 1},   // the first file fits, the next is over 255
    };
    for (const auto& c : cases) {
        QString folder = out.path();
        // Adds ten characters at a time and then cuts to the exact length. The 41 is the slash
        // plus the 40 letters of the project folder, which fit the limit and so aren't cut.
        while (folder.size() < c.targetLength - 41)
            folder += "/abcdefghi";
        folder = folder.left(c.targetLength - 41);
        DownAllRun run;
        run.folder = folder;
        EXPECT_EQ(content::DownloadAllTemplates(&tv, project, work.path(), run.ui()), c.copied);
        EXPECT_EQ(run.messages, QStringList{"提示:下载失败，选择目录太长，请选择路径较短的位置！"});
        EXPECT_EQ(sfxz(1), c.copied ? "1" : "");
        EXPECT_EQ(sfxz(2), "");
    }
}

TEST_F(DownAll, OverwritePromptAndFailedCopies)
{
    open(4);
    QDir(out.path()).mkpath("项目");
    for (const char* name : {"1、目录1__.docx", "2、目录2_一标段_.docx", "3、目录2_二标段_.docx"})
        suite::test::writeFile(out.file(QString("项目/") + name), "mine");

    // 取消 with "不再提示": one question, every further existing file kept,
    // the counter still moves on.
    DownAllRun run;
    run.folder = out.path();
    run.overwrite = false;
    run.noMore = true;
    // Four directories make five files; three exist and are kept, so two are copied.
    EXPECT_EQ(content::DownloadAllTemplates(&tv, project, work.path(), run.ui()), 2);
    ASSERT_EQ(run.asked.size(), 1);
    EXPECT_EQ(run.asked[0], "文件" + out.file("项目/1、目录1__.docx") + "已经存在，要覆盖吗？");
    EXPECT_EQ(suite::test::readFile(out.file("项目/2、目录2_一标段_.docx")), "mine");
    // The kept files used up numbers 1 to 3, so directory 3 still gets number 4.
    EXPECT_EQ(suite::test::readFile(out.file("项目/4、a_b_c_d__.docx")), "template 3");
    EXPECT_EQ(sfxz(1), "");
    EXPECT_EQ(sfxz(3), "1");

    // Yes to a replacement whose copy fails: the user's file stays whole.
    DownAllRun yes;
    yes.folder = out.path();
    // The fault isn't part of the run object, so it's set back right after the call, before the
    // next download.
    platform::filefault::arm(1);
    EXPECT_EQ(content::DownloadAllTemplates(&tv, project, work.path(), yes.ui()), 0);
    platform::filefault::arm(0);
    EXPECT_EQ(yes.messages, QStringList{"提示:下载模板文件失败！"});
    EXPECT_EQ(suite::test::readFile(out.file("项目/1、目录1__.docx")), "mine");
    // Three files from the user and two copied by the first run.
    EXPECT_EQ(QDir(out.file("项目")).entryList(QDir::Files).size(), 5) << "no temporary file left";

    // A template missing from the work folder ends the run there.
    QFile::remove(work.file("tb/t1.docx"));
    DownAllRun missing;
    missing.folder = out.path();
    // Directory 1 comes first in the tree, so nothing is copied although the other templates are
    // still there.
    EXPECT_EQ(content::DownloadAllTemplates(&tv, project, work.path(), missing.ui()), 0);
    EXPECT_EQ(missing.messages, QStringList{"提示:下载失败，文件不存在！"});
}
