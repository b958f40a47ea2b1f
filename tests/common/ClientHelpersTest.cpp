// The client helper routines: paths, names, text conversions, text and XML
// files, the processes the program started, and the content-tree look-ups.

#include "common/ClientHelpers.h"
#include "platform/ProcessRunner.h"
#include "platform/Prompter.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QThread>

#include <sys/syscall.h>
#include <unistd.h>

using namespace ClientHelpers;
using namespace suite::test;

// These tests call the helper routines directly and compare the answers with fixed tables, with
// files in a scratch folder, with openssl or xmllint, and with live child processes. Failure is
// reported differently by different routines, as an exception, false, -1 or an empty text, and the
// tests pin down which. The process test depends on order: a process is started, its title is
// registered, and then it can be found and ended. The desktop test swaps PATH and the prompter,
// which are shared by the whole process, and puts them back.
TEST(ClientHelpers, TempAndWorkPaths)
{
    ScratchDir dir;
    const QString tempDir = dir.path() + "/";
    const QString t = NewTempFileName(tempDir, "txt");
    EXPECT_TRUE(t.startsWith(tempDir));
    // The suffix counts with its dot: "txt" has none and falls back to .tmp, while ".xml" is kept.
    EXPECT_TRUE(t.endsWith(".tmp"));
    EXPECT_TRUE(QRegularExpression("/[0-9A-F]{32}\\.xml$").match(NewTempFileName(tempDir, ".xml")).hasMatch());
    EXPECT_TRUE(NewTempFileName(tempDir, "  ").endsWith(".tmp"));
    EXPECT_FALSE(QFileInfo::exists(t));
    const QString jpg = NewTempJpgName(tempDir);
    EXPECT_TRUE(jpg.startsWith(tempDir) && jpg.endsWith(".jpg"));
    EXPECT_FALSE(QFileInfo::exists(jpg));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << "the probe file is gone";

    EXPECT_EQ(GetWorkFilePath("/tmp/work", "resources/tb/A.pdf"), "/tmp/work/resources/tb/A.pdf");
    // Backslashes become slashes, and a base that ends in a slash does not get a second one.
    EXPECT_EQ(GetWorkFilePath("/tmp/work/", "resources\\tb\\A.pdf"), "/tmp/work/resources/tb/A.pdf");

    EXPECT_TRUE(GetTempDir().endsWith('/'));
    EXPECT_TRUE(GetLongTempPath().endsWith('/'));
    EXPECT_TRUE(QFileInfo(GetLongTempPath()).isDir());
}

TEST(ClientHelpers, Texts)
{
    // The outer spaces go, but the newline turns into the last underscore, so it must not be
    // trimmed off first.
    EXPECT_EQ(SanitizeFileName(QStringLiteral("  a:b*c\n ")), QStringLiteral("a_b_c_"));
    EXPECT_EQ(SanitizeFileName(QStringLiteral("<>\\/\"?|:*\t\r%")), QString(12, '_'));
    EXPECT_EQ(SanitizeFileName(QString()), QString());

    // The two forms end at different numbers: 34 for the plain one, 36 for the one in parentheses.
    // Zero, -1 and 37 give an empty text in both.
    const struct { int n; const char* list; const char* paren; } numbers[] = {
        {0, "", ""}, {1, "一、", "（一）"}, {9, "九、", "（九）"}, {10, "十、", "（十）"},
        {11, "十一、", "（十一）"}, {20, "二十、", "（二十）"}, {21, "二十一、", "（二十一）"},
        {34, "三十四、", "（三十四）"}, {35, "", "（三十五）"}, {36, "", "（三十六）"}, {37, "", ""},
        {-1, "", ""},
    };
    for (const auto& c : numbers) {
        EXPECT_EQ(ChineseListNumber(c.n), QString::fromUtf8(c.list)) << c.n;
        EXPECT_EQ(ChineseParenListNumber(c.n), QString::fromUtf8(c.paren)) << c.n;
    }

    // A title with a number of its own is not numbered again.
    const struct { const char* title; bool own; } titles[] = {
        {"第一章 投标函", true}, {"第12节 工期", true}, {"第三部分 技术", true}, {"一、投标函", true},
        {"十二．报价", true}, {"（二）授权委托书", true}, {"(3)承诺", true}, {"4.资格", true}, {"5、业绩", true},
        {"1.2 人员", true}, {"  第二章 前有空格", true},
        {"投标函", false}, {"第一标段 路灯", false}, {"4.5米灯杆", false}, {"2027年度报告", false},
        {"一标段", false}, {"", false},
    };
    // Numbered puts the prefix on just when HasOwnNumber says no, so both are checked against the
    // same flag. A leading numeral is not enough: "1.2 人员" has its own number, while "4.5米灯杆"
    // starts with a measure and gets the prefix. An empty title gets the prefix too.
    for (const auto& t : titles) {
        EXPECT_EQ(HasOwnNumber(QString::fromUtf8(t.title)), t.own) << t.title;
        EXPECT_EQ(Numbered(QStringLiteral("一、"), QString::fromUtf8(t.title)),
                  t.own ? QString::fromUtf8(t.title) : QStringLiteral("一、") + QString::fromUtf8(t.title));
    }

    // Two characters make one byte, a leftover one is dropped, and a character that is no hex
    // digit counts as 0. So "414" gives "A", "4G" gives 0x40, which is "@", and " 41" splits into
    // " 4" and a lone "1", giving 0x04.
    const struct { const char* in; const char* out; } hex[] = {
        {"4142", "AB"}, {"414", "A"}, {"6a6B", "jk"}, {"4G", "@"}, {"", ""}, {" 41", "\x04"},
    };
    for (const auto& c : hex)
        EXPECT_EQ(HexPairsToText(c.in), QString::fromLatin1(c.out)) << c.in;

    EXPECT_EQ(XmlEscape("a&b<c>'d\""), "a&amp;b&lt;c&gt;&apos;d&quot;");
    EXPECT_EQ(XmlEscape("&lt;"), "&amp;lt;");
    // Decoding works on its own result, so "&amp;amp;" goes to "&amp;" and then to "&", and entity
    // names match in either case. It is therefore no exact inverse of XmlEscape: the text "&lt;"
    // is escaped to "&amp;lt;" and comes back as "<".
    const struct { const char* in; const char* out; } unescape[] = {
        {"&amp;lt;", "<"}, {"&LT;x&Gt;", "<x>"}, {"&apos;&quot;", "'\""}, {"&amp;amp;", "&"}, {"plain", "plain"},
    };
    for (const auto& c : unescape)
        EXPECT_EQ(XmlUnescape(c.in), QString::fromLatin1(c.out)) << c.in;

    EXPECT_EQ(FullWidthParensToAscii(QStringLiteral("（一）投标（附）")), QStringLiteral("(一)投标(附)"));
    // For "N" the two numbers are upper limits: 1 to 10 digits before the point and 1 to 2 after
    // it, with an optional minus. "C" gives no pattern.
    EXPECT_EQ(NumberRegexPattern("N", "10", "2"), "\\-?\\d{1,10}(\\.\\d{1,2})");
    EXPECT_EQ(NumberRegexPattern("C", "10", "2"), "");
}

TEST(ClientHelpers, FilesAndDigests)
{
    SUITE_REQUIRE_TOOL("openssl");
    ScratchDir dir;
    const QString f = dir.file("data.bin");
    writeFile(f, QByteArray(100000, 'z') + "tail");
    const ToolResult md5 = runTool("openssl", {"dgst", "-md5", "-r", f});
    ASSERT_EQ(md5.exitCode, 0);
    EXPECT_EQ(FileMD5Hex(f), QString::fromLatin1(md5.out.left(32)));
    EXPECT_THROW(FileMD5Hex(dir.file("missing")), std::runtime_error);

    EXPECT_EQ(GetFileSizeByName(f), 100004);
    // A missing file is reported as -1, which an empty file cannot give; FileMD5Hex throws
    // instead.
    EXPECT_EQ(GetFileSizeByName(dir.file("missing")), -1);
    // A wildcard is accepted: it finds data.bin, 100000 + 4 bytes.
    EXPECT_EQ(GetFileSizeByName(dir.file("data.*")), 100004);
    EXPECT_EQ(GetFileSizeByName(QString()), -1);

    writeFile(dir.file("a.pdf"), "1");
    writeFile(dir.file("B.PDF"), "2");
    writeFile(dir.file("c.doc"), "3");
    // The extension matches in either case, and the order ignores case too: by character code
    // B.PDF would come before a.pdf.
    EXPECT_EQ(ListFilesByExt(dir.path(), "pdf"), QStringList({"a.pdf", "B.PDF"}));

    QDateTime created, accessed, written;
    EXPECT_TRUE(GetFileTimes(f, created, accessed, written));
    EXPECT_TRUE(written.isValid());
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}$")
                    .match(FileWriteTimeStr(f)).hasMatch());
    EXPECT_EQ(GetFileVersionStr(f), QString());

    QFile::setPermissions(f, QFileDevice::ReadOwner);
    ClearReadOnlyAttr(f);
    EXPECT_TRUE(QFileInfo(f).permissions() & QFileDevice::WriteOwner);
}

// A copy the desktop's program opens is the owner's alone and goes when
// the program ends (RemoveViewingCopies runs then).
TEST(ClientHelpers, ViewingCopiesGoWhenTheProgramEnds)
{
    suite::test::ScratchDir dir;
    const QString bid = dir.file("bid.pdf");
    suite::test::writeFile(bid, "%PDF-1.4");
    const QString copy = ViewingCopy(bid, dir.file("view"));
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_TRUE(copy.startsWith(dir.file("view/")));
    EXPECT_TRUE(copy.endsWith(".pdf"));
    EXPECT_EQ(QFileInfo(copy).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    EXPECT_EQ(suite::test::readFile(copy), QByteArray("%PDF-1.4"));
    EXPECT_TRUE(ViewingCopy(dir.file("missing.pdf"), dir.file("view")).isEmpty());
    RemoveViewingCopies();
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(QFileInfo::exists(bid));
}

TEST(ClientHelpers, TextFiles)
{
    ScratchDir dir;
    const QString f = dir.file("t.txt");
    // GBK with no declaration, as batch files are written.
    WriteTextToFile(f, QStringLiteral("投标 ok"), "GBK", false, true);
    QStringEncoder gbk("GBK");
    EXPECT_EQ(readFile(f), QByteArray(gbk.encode(QStringLiteral("投标 ok"))));
    // UTF-8 with a byte-order mark and the declaration in front.
    WriteTextToFile(f, "<a/>", "UTF-8", true, false);
    EXPECT_EQ(readFile(f), QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>"));
    // A blank text leaves the file as it was.
    WriteTextToFile(f, "  \n", "UTF-8", false, true);
    EXPECT_TRUE(readFile(f).endsWith("<a/>"));
    // An unwritable path throws here, while SaveXmlTextToFile answers false for one.
    EXPECT_THROW(WriteTextToFile(dir.file("no/such/dir/x"), "x", "UTF-8", false, true), std::runtime_error);

    QString text;
    EXPECT_TRUE(ReadTextFromFile(f, text, "UTF-8", true));
    EXPECT_TRUE(text.startsWith("<?xml"));
    EXPECT_TRUE(ReadTextFromFile(f, text, "UTF-8", false));
    EXPECT_EQ(text.at(0), QChar(0xFEFF)) << "an unskipped preamble stays in the text";
    writeFile(f, "no bom 投标");
    // Asked to skip a preamble, the read fails when there is none, and text must be emptied, since
    // it still holds the previous result.
    EXPECT_FALSE(ReadTextFromFile(f, text, "UTF-8", true));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(ReadTextFromFile(f, text, "UTF-8", false));
    EXPECT_EQ(text, QStringLiteral("no bom 投标"));
    EXPECT_FALSE(ReadTextFromFile(dir.file("missing"), text, "UTF-8", false));
}

TEST(ClientHelpers, SaveXmlTextToFile)
{
    SUITE_REQUIRE_TOOL("xmllint");
    ScratchDir dir;
    const QString f = dir.file("p.xml");
    ASSERT_TRUE(SaveXmlTextToFile(QStringLiteral("<PROJECT><BDS><BD ID=\"1\">标段&amp;一</BD></BDS></PROJECT>"), f));
    EXPECT_EQ(runTool("xmllint", {"--noout", f}).exitCode, 0);
    const QString saved = QString::fromUtf8(readFile(f));
    EXPECT_TRUE(saved.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // BD is two levels below PROJECT, at two spaces a level, hence the four spaces.
    EXPECT_TRUE(saved.contains("\n    <BD ID=\"1\">标段&amp;一</BD>")) << saved.toStdString();
    // Text that does not parse is kept as it stands.
    ASSERT_TRUE(SaveXmlTextToFile("<a><b></a>", f));
    EXPECT_EQ(readFile(f), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a><b></a>"));
    EXPECT_FALSE(SaveXmlTextToFile("  ", f));
    EXPECT_FALSE(SaveXmlTextToFile("<a/>", dir.file("no/dir/p.xml")));
}

TEST(ClientHelpers, ProcessesThisProgramStarted)
{
    const QString sleepExe = QStandardPaths::findExecutable("sleep");
    ASSERT_FALSE(sleepExe.isEmpty());
    qint64 shown = 0, other = 0;
    ASSERT_TRUE(platform::startDetached(sleepExe, {"30"}, {}, &shown));
    ASSERT_TRUE(platform::startDetached(sleepExe, {"30"}, {}, &other));
    // sleep opens no window, so the title search can go just by what is registered here; a part of
    // the title is enough to match.
    registerStartedProcessTitle(shown, QStringLiteral("投标文件A.egp - 文字处理"));
    registerStartedProcessTitle(other, QStringLiteral("另一个文件.egp - 文字处理"));

    // The answer is false although a process is ended, so the test looks at the process itself.
    EXPECT_FALSE(KillProcessesByWindowTitle(QStringLiteral("投标文件A.egp")));
    suite::test::waitUntil([&] { return !platform::processAlive(shown); });
    EXPECT_FALSE(platform::processAlive(shown));
    EXPECT_TRUE(platform::processAlive(other)) << "a title that does not match is left alone";
    // A process this program did not start is never ended, whatever asks.
    EXPECT_TRUE(TerminateProcessById(getppid()));
    // True comes back for the parent as well, so the answer does not tell that a process was
    // ended.
    EXPECT_TRUE(platform::processAlive(getppid()));
    EXPECT_TRUE(TerminateProcessById(other));
    forgetStartedProcess(other);

    qint64 pid = -1;
    // The system call gives the kernel's thread id, which for the main thread on Linux equals the
    // process id.
    EXPECT_TRUE(GetProcessIdOfThread(static_cast<qint64>(syscall(SYS_gettid)), pid));
    EXPECT_EQ(pid, QCoreApplication::applicationPid());
    QString name, path;
    GetProcessBaseName(QCoreApplication::applicationPid(), name);
    EXPECT_EQ(name, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    GetProcessImagePath(QCoreApplication::applicationPid(), path);
    EXPECT_EQ(QFileInfo(path).canonicalFilePath(), QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    // name still holds this program's name, so the failed look-up has to clear it.
    GetProcessBaseName(999999999, name);
    EXPECT_TRUE(name.isEmpty());
}

// Opening a file or a folder on the desktop: handed to xdg-open where there
// is one; without one the user is told, once, and the answer is false.
TEST(ClientHelpers, OpeningOnTheDesktopSaysWhenNothingOpens)
{
    suite::test::ScratchDir dir;
    const QString file = dir.file("a.pdf");
    suite::test::writeFile(file, "%PDF");
    const QString bin = dir.file("bin");
    QDir().mkpath(bin);
    const QByteArray oldPath = qgetenv("PATH");
    // As a destructor, the clean-up also runs when a failed ASSERT leaves the test early.
    struct RestorePath {
        QByteArray path;
        ~RestorePath()
        {
            qputenv("PATH", path);
            platform::Prompter::setInstance(nullptr);
        }
    } restore{oldPath};
    auto owned = std::make_unique<platform::ScriptedPrompter>();
    platform::ScriptedPrompter* prompter = owned.get();
    platform::Prompter::setInstance(std::move(owned));

    qputenv("PATH", bin.toUtf8());   // no opener
    EXPECT_FALSE(ClientHelpers::ShellOpenFile(file));
    EXPECT_FALSE(ClientHelpers::OpenFolderInExplorer(dir.path()));
    // ASSERT, not EXPECT, because the lines below index both messages.
    ASSERT_EQ(prompter->messages().size(), 2);
    EXPECT_TRUE(prompter->messages().at(0).startsWith(QStringLiteral("本机没有可以打开此文件的程序")))
        << prompter->messages().at(0).toStdString();
    EXPECT_TRUE(prompter->messages().at(0).endsWith(file));
    EXPECT_TRUE(prompter->messages().at(1).startsWith(QStringLiteral("本机没有可以打开此文件夹的程序")));
    EXPECT_FALSE(ClientHelpers::ShellOpenFile(dir.file("missing.pdf")));
    EXPECT_EQ(prompter->messages().size(), 2) << "a missing file is no desktop's fault";

    const QString record = dir.file("opened.txt");
    // This opener adds its argument as one line to the record. It works with PATH cut down to bin
    // because /bin/sh is a full path and echo is built into the shell.
    suite::test::writeFile(bin + "/xdg-open", ("#!/bin/sh\necho \"$1\" >> '" + record + "'\n").toUtf8());
    QFile::setPermissions(bin + "/xdg-open", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    prompter->clear();
    EXPECT_TRUE(ClientHelpers::ShellOpenFile(file));
    EXPECT_TRUE(ClientHelpers::OpenFolderInExplorer(dir.path()));
    EXPECT_TRUE(prompter->messages().isEmpty());
    // The opener runs on its own after the calls return, so its two lines are waited for.
    ASSERT_TRUE(suite::test::waitUntil([&] { return suite::test::readFile(record).count('\n') == 2; }));
}
