// The shared utility routines: GBK truncation, text splitting, the file
// lock, folder deletion, child programs, shared memory and grid export.

#include "common/velCommon.h"
#include "platform/Prompter.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QStringEncoder>

#include <thread>

using namespace velCommon;
using namespace suite::test;

namespace {

// Counts ASCII as one byte and a Chinese character as two, so "投标文件ABC" is 4 * 2 + 3 = 11.
int gbkBytes(const QString& s)
{
    QStringEncoder enc("GBK");
    return static_cast<int>(QByteArray(enc.encode(s)).size());
}

// Installs a scripted prompter for one test.
struct ScriptedPrompterScope {
    // Prompter's unique_ptr owns the object. This raw pointer is only for queueing answers and
    // reading what was shown, and must not be used after the scope has ended.
    platform::ScriptedPrompter* prompter = new platform::ScriptedPrompter;
    ScriptedPrompterScope() { platform::Prompter::setInstance(std::unique_ptr<platform::Prompter>(prompter)); }
    ~ScriptedPrompterScope() { platform::Prompter::setInstance(nullptr); }
};

} // namespace

TEST(velCommon, TruncateAnsiBytes)
{
    // The limit covers the kept text and not the suffix: with 10, "投标文件AB" fills all ten bytes and
    // "..." comes on top. With 5, "投标" takes four bytes and "文" would need two more, so it is
    // dropped. A limit of zero or less leaves the text whole.
    const struct { const char* text; int max; const char* suffix; const char* result; } cases[] = {
        {"投标文件ABC", 5, "_", "投标_"},      // five characters, then dropped to five bytes
        {"投标文件ABC", 11, "_", "投标文件ABC"}, // fits: no suffix
        {"投标文件ABC", 0, "_", "投标文件ABC"},
        {"投标文件ABC", -3, "_", "投标文件ABC"},
        {"投标文件ABC", 10, "...", "投标文件AB..."},
        {"ABCDEFG", 3, "", "ABC"},
        {"A投", 2, "~", "A~"},                 // never half a character
        {"投", 1, "~", "~"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TruncateAnsiBytes(QString::fromUtf8(c.text), c.max, QString::fromUtf8(c.suffix)),
                  QString::fromUtf8(c.result))
            << c.text << " " << c.max;

    // Whatever the limit, the cut is a whole-character prefix that fits.
    const QString mixed = QStringLiteral("第1章 投标函（格式）😀 附件B");
    // Tries each limit up to the full length, so the cut falls once inside every two-byte
    // character. The emoji is two QChars, and a cut ending in the first of them would leave broken
    // text.
    for (int max = 1; max <= gbkBytes(mixed); ++max) {
        const QString cut = TruncateAnsiBytes(mixed, max, QString());
        EXPECT_TRUE(mixed.startsWith(cut)) << max;
        EXPECT_LE(gbkBytes(cut), max) << max;
        EXPECT_FALSE(!cut.isEmpty() && cut.back().isHighSurrogate()) << max;
    }
}

TEST(velCommon, SplitText)
{
    // Empty text gives no piece at all, while a delimiter at the end gives an empty last piece. An
    // empty delimiter leaves the text in one piece.
    const struct { const char* text; const char* delim; int count; QStringList pieces; } cases[] = {
        {"a,,b", ",", 3, {"a", "", "b"}},
        {"", ",", 0, {}},
        {"a,b", "", 1, {"a,b"}},
        {"a,b,", ",", 3, {"a", "b", ""}},
        {"a||b||c", "||", 3, {"a", "b", "c"}},
        {"abc", ";", 1, {"abc"}},
    };
    for (const auto& c : cases) {
        // The old entry shows that SplitText replaces the list's content and does not append to
        // it.
        QStringList list{"stale"};
        EXPECT_EQ(SplitText(c.text, c.delim, list), c.count) << c.text;
        EXPECT_EQ(list, c.pieces) << c.text;
    }
}

TEST(velCommon, SmallTexts)
{
    EXPECT_EQ(BoolToDigitStr(true), "1");
    EXPECT_EQ(BoolToDigitStr(false), "0");
    const QString g = NewGuidStr();
    // The GUID is plain hex in upper case, without braces or dashes.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(g).hasMatch()) << g.toStdString();
    EXPECT_NE(g, NewGuidStr());
    EXPECT_EQ(ansiByteCount(QStringLiteral("投标A")), 5);

    QStringEncoder enc("GBK");
    // The stream's bytes are GBK, and StreamToString must decode them as such. A null stream gives
    // an empty string.
    QByteArray gbk = enc.encode(QStringLiteral("投标文件"));
    QBuffer buf(&gbk);
    buf.open(QIODevice::ReadOnly);
    buf.read(2);   // read from the start whatever the position
    EXPECT_EQ(StreamToString(&buf), QStringLiteral("投标文件"));
    EXPECT_EQ(StreamToString(nullptr), QString());
}

// The bulk row keys: the same 32-digit form as a version-4 GUID, each new,
// also from two threads (each draws from its own generator).
TEST(velCommon, NewRowGuidStr)
{
    // The 13th digit is the version, 4. The 17th holds the variant bits and so can only be 8, 9, A
    // or B.
    const QRegularExpression form(QStringLiteral("^[0-9A-F]{12}4[0-9A-F]{3}[89AB][0-9A-F]{15}$"));
    QSet<QString> seen;
    const auto draw = [&](QSet<QString>& into) {
        for (int i = 0; i < 2000; ++i)
            into.insert(NewRowGuidStr());
    };
    QSet<QString> other;
    // Each thread fills its own set, so no lock is needed; join must come before the main thread
    // reads the other set.
    std::thread t([&] { draw(other); });
    draw(seen);
    t.join();
    // A set drops duplicates, so 2000 entries mean 2000 different keys from that thread. The
    // intersection then compares the two threads.
    EXPECT_EQ(seen.size(), 2000);
    EXPECT_EQ(other.size(), 2000);
    EXPECT_FALSE(seen.intersects(other));
    for (const QString& g : std::as_const(seen))
        ASSERT_TRUE(form.match(g).hasMatch()) << g.toStdString();
}

TEST(velCommon, LockProjectFile)
{
    SUITE_REQUIRE_TOOL("flock");
    ScratchDir dir;
    const QString a = dir.file("a.egp"), b = dir.file("b.egp");
    writeFile(a, "x");
    writeFile(b, "y");
    // The result is true when the lock could not be had, here for want of a file. False means it
    // is held, the reverse of what UnlockProjectFile returns.
    EXPECT_TRUE(LockProjectFile(dir.file("missing.egp")));
    ASSERT_FALSE(LockProjectFile(a));
    // Another opener that asks for the lock is refused while we hold it.
    EXPECT_EQ(runTool("flock", {"-n", "-x", a, "true"}).exitCode, 1);
    // A second lock replaces the first and releases it.
    ASSERT_FALSE(LockProjectFile(b));
    // flock with -n does not wait: it exits with 1 while someone else holds the lock, and with the
    // 0 of "true" once it got it.
    EXPECT_EQ(runTool("flock", {"-n", "-x", a, "true"}).exitCode, 0);
    EXPECT_EQ(runTool("flock", {"-n", "-x", b, "true"}).exitCode, 1);
    EXPECT_TRUE(UnlockProjectFile());
    EXPECT_EQ(runTool("flock", {"-n", "-x", b, "true"}).exitCode, 0);
    // Unlocking with nothing held also counts as success.
    EXPECT_TRUE(UnlockProjectFile());
}

TEST(velCommon, DeleteDirTree)
{
    ScratchDir dir;
    const QString root = dir.file("work");
    QDir().mkpath(root + "/sub/deeper");
    writeFile(root + "/plain.txt", "1");
    // Qt's folder listings leave out hidden files unless asked, and one left behind would keep the
    // folder from being removed.
    writeFile(root + "/.hidden", "2");
    writeFile(root + "/readonly.txt", "3");
    QFile::setPermissions(root + "/readonly.txt", QFileDevice::ReadOwner);
    writeFile(root + "/sub/deeper/f.bin", "4");
    // On Linux, removing a file needs write permission on its folder. That is taken away here, so
    // for an ordinary user the routine has to give it back before f.bin can go.
    QFile::setPermissions(root + "/sub/deeper", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // A link to a folder outside: the link goes, the folder it names stays.
    QDir().mkpath(dir.file("outside"));
    writeFile(dir.file("outside/keep.txt"), "5");
    QFile::link(dir.file("outside"), root + "/link");

    // Blanks after the path are ignored.
    EXPECT_TRUE(DeleteDirTree(root + "  "));
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_TRUE(QFileInfo::exists(dir.file("outside/keep.txt")));
    EXPECT_FALSE(DeleteDirTree(dir.file("never")));
    QFile::link(dir.file("outside"), dir.file("linkroot"));
    // With a slash at the end, the system would follow the link to the folder outside. The routine
    // must remove the link itself and leave that folder alone.
    EXPECT_TRUE(DeleteDirTree(dir.file("linkroot") + "/"));
    // exists() follows links, so isSymLink is what tells whether the link itself is gone.
    EXPECT_FALSE(QFileInfo(dir.file("linkroot")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(dir.file("outside/keep.txt")));

    writeFile(dir.file("single.txt"), "x");
    QFile::setPermissions(dir.file("single.txt"), QFileDevice::ReadOwner);
    // ShellDeletePath takes a single file, even a read-only one, as well as a whole folder. A path
    // that is already gone gives false.
    EXPECT_TRUE(ShellDeletePath(dir.file("single.txt")));
    QDir().mkpath(dir.file("tree/a"));
    writeFile(dir.file("tree/a/b"), "x");
    EXPECT_TRUE(ShellDeletePath(dir.file("tree")));
    EXPECT_FALSE(QFileInfo::exists(dir.file("tree")));
    EXPECT_FALSE(ShellDeletePath(dir.file("tree")));
}

TEST(velCommon, ChildPrograms)
{
    ScriptedPrompterScope scope;
    ScratchDir dir;
    const QString touch = QStandardPaths::findExecutable("touch");
    ASSERT_FALSE(touch.isEmpty());
    // Parameters are split like a command line; nothing goes through a shell.
    const QString target = dir.file("with blank;$(id).txt");
    // The quotes keep the name with its blank as one argument. A shell would have replaced $(id)
    // by that command's output, and the file would bear another name.
    EXPECT_EQ(ShellExecuteAndWait(touch, "\"" + target + "\"", 0), 0);
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_TRUE(RunProgramAndWait(touch, "\"" + dir.file("second file") + "\""));
    EXPECT_TRUE(QFileInfo::exists(dir.file("second file")));

    // For a program that can't be started, RunProgramAndWait only returns false, while
    // ShellExecuteAndWait also tells the user. The empty record in between keeps the two apart.
    EXPECT_FALSE(RunProgramAndWait(dir.file("no-such-program"), ""));
    EXPECT_TRUE(scope.prompter->shown().empty());
    EXPECT_EQ(ShellExecuteAndWait(dir.file("no-such-program"), "", 1), 1);
    ASSERT_EQ(scope.prompter->shown().size(), 1u);
    EXPECT_EQ(scope.prompter->shown()[0].kind, "message");
}

TEST(velCommon, SharedMemory)
{
    // The random part keeps runs at the same time from sharing one memory block.
    const QString name = "velCommonTest_" + NewGuidStr().left(8);
    // 20 bytes hold the five 32-bit numbers written below.
    ShareMemHandle h = CreateShareMem(name, 20);
    ASSERT_NE(h, nullptr);
    const qint32 out[5] = {1, 12345, 2, 0, 1};
    EXPECT_TRUE(WriteShareMem(name, out, sizeof out));
    qint32 in[5] = {};
    EXPECT_TRUE(ReadShareMem(name, in, sizeof in));
    EXPECT_EQ(0, memcmp(in, out, sizeof out));

    // A failed read must leave the caller's buffer as it was, which the sevens make visible.
    qint32 untouched[5] = {7, 7, 7, 7, 7};
    EXPECT_FALSE(ReadShareMem(name + "_none", untouched, sizeof untouched));
    EXPECT_EQ(untouched[0], 7);
    EXPECT_EQ(untouched[4], 7);
    EXPECT_FALSE(WriteShareMem(name + "_none", out, sizeof out));
    FreeShareMem(h);
    FreeShareMem(nullptr);
}

TEST(velCommon, ExportGridToXls)
{
    SUITE_REQUIRE_TOOL("xmllint");
    ScriptedPrompterScope scope;
    ScratchDir dir;
    QStandardItemModel model(2, 2);
    model.setHorizontalHeaderLabels({"名称", "金额"});
    // The angle brackets and the ampersand must be escaped, or the exported XML would not parse.
    model.setItem(0, 0, new QStandardItem("钢筋 <HRB400> & 箍筋"));
    model.setData(model.index(0, 1), 1234.5);
    model.setItem(1, 0, new QStandardItem("混凝土"));
    model.setData(model.index(1, 1), 88);

    // The prompter's answers are queued before the call that asks for them. The chosen name ends
    // in .xlsx, but the file is written as .xls.
    scope.prompter->queuePath(dir.file("清单.xlsx"));
    ExportGridToXls(&model);
    const QString xls = dir.file("清单.xls");
    ASSERT_TRUE(QFileInfo::exists(xls));
    EXPECT_EQ(runTool("xmllint", {"--noout", xls}).exitCode, 0);
    const QString text = QString::fromUtf8(readFile(xls));
    EXPECT_TRUE(text.contains("钢筋 &lt;HRB400&gt; &amp; 箍筋"));
    EXPECT_TRUE(text.contains("ss:Type=\"Number\">1234.5<"));
    EXPECT_EQ(scope.prompter->messages().last(), QStringLiteral("导出文件完成！"));

    // An existing file is kept when the user says No.
    writeFile(xls, "old");
    // The path is asked for first and the replace question second, so the answers are queued in
    // that order.
    scope.prompter->queuePath(xls);
    scope.prompter->queueAnswer(platform::Prompter::Answer::No);
    ExportGridToXls(&model);
    EXPECT_EQ(readFile(xls), QByteArray("old"));
    EXPECT_EQ(scope.prompter->shown().back().text, QStringLiteral("文件已经存在，是否替换？"));
    EXPECT_EQ(scope.prompter->shown().back().caption, QStringLiteral("提示信息"));

    // A folder that cannot be written: the failure text.
    scope.prompter->queuePath(dir.file("no/such/folder/x.xls"));
    ExportGridToXls(&model);
    EXPECT_EQ(scope.prompter->messages().last(), QStringLiteral("导出文件失败！"));
}
