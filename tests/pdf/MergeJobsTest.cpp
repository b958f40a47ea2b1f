// The merges of a generation run: through the merge program and its job
// file, and through the kit when the program is not there.

#include "tests/pdf/PdfTestSupport.h"

#include "docgen/pdf/MergeJobs.h"
#include "docgen/pdf/QpdfFile.h"

#include "common/log4me.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

using namespace docgen::pdf;
using namespace suite::test;

namespace {

// The start page counts from 0 after the front pages. With two front pages, a start of 3 becomes
// page 3 + 2 + 1 = 6 in the outline.
TDirEntry chapter(long long key, int number, const QString& name, int start)
{
    TDirEntry e;
    e.key = DirKey::fromInteger(key);
    e.number = number;
    e.name = name;
    e.startPage = start;
    return e;
}

// Flattens the outline depth first into "title>page" strings, with one leading dot per nesting
// level, so a top-level entry has none. A document without an outline gives an empty list. No
// password is passed to qpdf, so a protected file has to open without one for its entries to
// appear here.
QStringList outlineTitlesAndPages(const QString& path)
{
    const ToolResult r = runTool("qpdf", {"--json", "--json-key=outlines", path});
    QStringList out;
    // The lambda calls itself for the kids, which needs a named std::function captured by
    // reference.
    std::function<void(const QJsonArray&, int)> walk = [&](const QJsonArray& items, int depth) {
        for (const QJsonValue& v : items) {
            const QJsonObject o = v.toObject();
            out << QStringLiteral("%1%2>%3")
                       .arg(QString(depth, '.'), o.value("title").toString())
                       .arg(o.value("destpageposfrom1").toInt());
            walk(o.value("kids").toArray(), depth + 1);
        }
    };
    walk(QJsonDocument::fromJson(r.out).object().value("outlines").toArray(), 0);
    return out;
}

// Every file under the folder, read whole.
QByteArray allFilesUnder(const QString& dir)
{
    QByteArray all;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        all += readFile(it.next());
    return all;
}

class MergeJobs : public PdfTest {
protected:
    MergeRoad road;
    std::unique_ptr<log4me::Log4meSession> log;
    QString logDir;

    void SetUp() override
    {
        PdfTest::SetUp();
        QDir().mkpath(file("run"));
        QDir().mkpath(file("prog"));
        road.tempDir = file("run");
        // The ini file has to exist before the session is opened on its folder, since it sets
        // where the logs go and their level.
        writeFile(file("prog/log4me.ini"), "[log4me]\r\npath=logs\r\nlevel=info\r\n");
        log = std::make_unique<log4me::Log4meSession>(file("prog"));
        logDir = file("prog/logs");
    }
    void TearDown() override
    {
        // The session is closed before the base class tears down, as its log files lie in the
        // test's own folder.
        log.reset();
        PdfTest::TearDown();
    }
    // A stand-in program: a shell script with the given body.
    QString standIn(const QString& body)
    {
        const QString path = file("prog/standin");
        writeFile(path, "#!/bin/sh\n" + body.toUtf8() + "\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
};

} // namespace

TEST_F(MergeJobs, FinalMergeThroughOurProgramFootsBookmarksAndProtects)
{
    SUITE_REQUIRE_TOOL("qpdf");
    SUITE_REQUIRE_TOOL("pdftotext");
    road.MergePdfExe = MERGEPDF_PROGRAM;
    // The job as the program finds it, seen while it runs.
    QString jobPath;
    QFile::Permissions jobMode, folderMode;
    // Replaces the launch of the program. The parameters are the job path in quotes, so the first
    // and last characters are cut off. The modes are read here because the job file is gone once
    // the merge returns.
    road.run = [&](const QString& exe, const QString& params) {
        jobPath = params.mid(1, params.size() - 2);
        jobMode = QFileInfo(jobPath).permissions();
        folderMode = QFileInfo(QFileInfo(jobPath).path()).permissions();
        EXPECT_EQ(runTool(exe, {jobPath}).exitCode, 0);
    };
    const QStringList files{make("front.pdf", 2, "front"), make("a.pdf", 3, "a"), make("b.pdf", 2, "b")};
    TDirTree tree;
    tree.insert(chapter(1, 1, "商务", 0));
    tree.insert(chapter(2, 2, "技术", 3));
    struct Case {
        QString password;
        const TDirTree* tree;
    } cases[] = {{"Secret-77", &tree}, {"", nullptr}};
    // The first round has a password and chapters, the second neither, so protection and bookmarks
    // are checked both present and absent.
    for (const Case& c : cases) {
        const QString out = file("bid.pdf");
        QFile::remove(out);
        ASSERT_EQ(vel_m_MergePdfFileListAndAddInfo(road, files, out, c.password, "水印", "JYM-1", 0, 2, c.tree), 0);
        const int pages = qpdfPages(out);
        ASSERT_EQ(pages, 7);
        const QString opw = c.password;
        // Two front pages carry no footer, so numbering starts on page 3 and the total is 7 - 2 =
        // 5.
        EXPECT_FALSE(pageText(out, 2, opw).contains("页")) << pageText(out, 2, opw).toStdString();
        EXPECT_TRUE(pageText(out, 3, opw).contains("第1页 共5页")) << pageText(out, 3, opw).toStdString();
        EXPECT_TRUE(pageText(out, 7, opw).contains("第5页 共5页"));
        // The characters are looked for one by one, so the check does not depend on the order in
        // which pdftotext returns the watermark. This inner c hides the case of the same name.
        for (const QChar c : QStringLiteral("JYM-1水印"))
            EXPECT_TRUE(pageText(out, 7, opw).contains(c)) << pageText(out, 7, opw).toStdString();
        EXPECT_EQ(runTool("qpdf", {"--check", out}).exitCode, 0);
        // On Unix, Qt reports the owner's rights a second time as the user's when the caller owns
        // the file, so this set is mode 0600 and the folder's below is 0700. The job carries the
        // password, so no other account may read it.
        EXPECT_EQ(jobMode, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        EXPECT_EQ(folderMode, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                                  QFile::WriteUser | QFile::ExeUser);
        EXPECT_FALSE(QFile::exists(jobPath));
        if (c.tree) {
            EXPECT_EQ(outlineTitlesAndPages(out), (QStringList{"封面>1", "目录>2", "一、商务>3", "二、技术>6"}));
            EXPECT_TRUE(encryptionOf(out).contains("R = 2")) << encryptionOf(out).toStdString();
        } else {
            EXPECT_EQ(outlineTitlesAndPages(out), QStringList());
            EXPECT_TRUE(encryptionOf(out).contains("File is not encrypted"));
        }
    }
    // Closing the session first makes sure that the log files are complete before they are read.
    log.reset();
    const QByteArray logs = allFilesUnder(logDir);
    EXPECT_TRUE(logs.contains("vel_m_MergePdfFileListAndAddInfo")) << logs.toStdString();
    // The merge must leave its name in the log but not the password it was given.
    EXPECT_FALSE(logs.contains("Secret-77"));
}

TEST_F(MergeJobs, WithoutTheProgramTheKitFinishesInOnePass)
{
    SUITE_REQUIRE_TOOL("qpdf");
    SUITE_REQUIRE_TOOL("pdftotext");
    // No file has this name, which sends the merge to the kit instead of a program.
    road.MergePdfExe = file("prog/missing");
    const QStringList files{make("front.pdf", 1, "front"), make("a.pdf", 2, "a")};
    TDirTree tree;
    tree.insert(chapter(1, 1, "商务", 0));
    const QString out = file("bid.pdf");
    ASSERT_EQ(vel_m_MergePdfFileListAndAddInfo(road, files, out, "Secret-77", "水印", "JYM-1", 0, 1, &tree), 0);
    // The kit's footer has the form "- 1 -", unlike the program's. With one front page, number 1
    // falls on page 2.
    EXPECT_TRUE(QRegularExpression("-\\s*1\\s*-").match(pageText(out, 2, "Secret-77")).hasMatch());
    EXPECT_TRUE(encryptionOf(out).contains("R = 2"));
    EXPECT_EQ(outlineTitlesAndPages(out), (QStringList{"封面>1", "目录>2", "一、商务>2"}));
    // Nothing but the output was written: no unprotected copy anywhere.
    EXPECT_EQ(QDir(road.tempDir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    // The three are front.pdf, a.pdf and bid.pdf; a fourth would be an intermediate copy left
    // beside them.
    EXPECT_EQ(QDir(scratch.path()).entryList({"*.pdf"}, QDir::Files).size(), 3);

    int pages = -1;
    ASSERT_EQ(vel_m_MergePdfFileList(road, files, file("list.pdf"), pages), 0);
    EXPECT_EQ(qpdfPages(file("list.pdf")), 3);
}

TEST_F(MergeJobs, ProgramOutcomesAreJudgedByTheOutput)
{
    const QStringList files{make("a.pdf", 1), make("b.pdf", 1)};
    const QString out = file("out.pdf");
    // Writes the named output from the job: a PDF, or junk.
    const QString copyOut =
        "out=$(sed -n 's/.*outFile=\"\\([^\"]*\\)\".*/\\1/p' \"$1\")\n"
        "first=$(sed -n 's/.*<filePath>\\([^<]*\\)<.*/\\1/p' \"$1\" | head -1)\n";
    struct Case {
        QString script;
        int result;
        int pages;
        QStringList messages;
    } cases[] = {
        {"exit 0", 2, 0, {}},
        {copyOut + "printf junk > \"$out\"", 1, 0, {"QGetPdfPageCount_DA方法不能打开PDF文件！"}},
        {copyOut + "cp \"" + files[0] + "\" \"$out\"", 0, 1, {}},
    };
    for (const Case& c : cases) {
        // An output left by the round before would be taken for this program's result.
        QFile::remove(out);
        prompter->clear();
        road.MergePdfExe = standIn(c.script);
        int pages = -1;
        EXPECT_EQ(vel_m_MergePdfFileList(road, files, out, pages), c.result) << c.script.toStdString();
        EXPECT_EQ(pages, c.pages) << c.script.toStdString();
        EXPECT_EQ(messages(), c.messages) << c.script.toStdString();
        pages = -1;
        QFile::remove(out);
        prompter->clear();
        EXPECT_EQ(vel_m_MergePdfFile(road, files[0], files[1], out, pages), c.result) << c.script.toStdString();
    }
    // The final merge without output: 2, and no fallback to the kit.
    QFile::remove(out);
    road.MergePdfExe = standIn("exit 0");
    EXPECT_EQ(vel_m_MergePdfFileListAndAddInfo(road, files, out, "pw", "", "", 0, 0, nullptr), 2);
    EXPECT_FALSE(QFile::exists(out));
}
