// Replacing files: bytes, copies and the guard for writers that want a
// file name; modes as stat sees them, bytes as cmp sees them, and a failure
// injected at every step of each way.

#include "platform/FileReplace.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string_view>

using suite::test::readFile;
using suite::test::runTool;
using suite::test::writeFile;

namespace {

// The mode's permission bits as stat(1) prints them ("644").
QString modeOf(const QString& file)
{
    const auto r = runTool(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%a"), file});
    return QString::fromUtf8(r.out).trimmed();
}

bool sameBytes(const QString& a, const QString& b)
{
    return runTool(QStringLiteral("cmp"), {QStringLiteral("-s"), a, b}).exitCode == 0;
}

// Every entry of the folder, hidden ones included.
QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

// Sets the umask for one test and puts the old one back.
struct UmaskScope {
    explicit UmaskScope(mode_t mask) : old(::umask(mask)) {}
    ~UmaskScope() { ::umask(old); }
    mode_t old;
};

// The three ways, each writing "new" over target; the guard's writer
// renames a file of its own over the temporary one, as libzip does.
struct Way {
    const char* name;
    std::function<bool(const QString& dir, const QString& target, QString* error)> replace;
};

const Way kWays[] = {
    {"bytes",
     [](const QString&, const QString& target, QString* error) {
         return platform::replaceFileContents(target, QByteArray("new"), error);
     }},
    {"copy",
     [](const QString& dir, const QString& target, QString* error) {
         const QString source = dir + QStringLiteral("/source");
         return writeFile(source, "new") && platform::replaceFileWithCopy(source, target, error);
     }},
    {"guard",
     [](const QString& dir, const QString& target, QString* error) {
         platform::ReplaceGuard guard(target);
         if (!guard.isOpen()) {
             *error = guard.errorString();
             return false;
         }
         const QString own = dir + QStringLiteral("/writer-own");
         if (!writeFile(own, "new") || ::rename(QFile::encodeName(own).constData(),
                                                QFile::encodeName(guard.tempFile()).constData()) != 0)
             return false;
         if (!guard.commit()) {
             *error = guard.errorString();
             return false;
         }
         return true;
     }},
    // Flushed while the file is still read under its temporary name, renamed
    // afterwards.
    {"guard flushed first",
     [](const QString&, const QString& target, QString* error) {
         platform::ReplaceGuard guard(target);
         if (!guard.isOpen() || !writeFile(guard.tempFile(), "new")) {
             *error = guard.errorString();
             return false;
         }
         if (!guard.flush() || !guard.commit()) {
             *error = guard.errorString();
             return false;
         }
         return true;
     }},
    // A work folder's file: not forced to disk, but replaced as whole and
    // failed at the same steps.
    {"scratch bytes",
     [](const QString&, const QString& target, QString* error) {
         return platform::replaceFileContents(target, QByteArray("new"), error, platform::kNewFileMode,
                                              platform::Durability::Scratch);
     }},
    {"scratch guard flushed first",
     [](const QString&, const QString& target, QString* error) {
         platform::ReplaceGuard guard(target, platform::kNewFileMode, platform::Durability::Scratch);
         if (!guard.isOpen() || !writeFile(guard.tempFile(), "new")) {
             *error = guard.errorString();
             return false;
         }
         if (!guard.flush() || !guard.commit()) {
             *error = guard.errorString();
             return false;
         }
         return true;
     }},
};

} // namespace

TEST(FileReplace, EveryWayReplacesAndKeepsTheTargetsMode)
{
    SUITE_REQUIRE_TOOL("stat");
    for (const Way& way : kWays) {
        suite::test::ScratchDir dir;
        const QString target = dir.file(QStringLiteral("target"));
        ASSERT_TRUE(writeFile(target, "old"));
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
        QString error;
        ASSERT_TRUE(way.replace(dir.path(), target, &error)) << way.name << ": " << qPrintable(error);
        EXPECT_EQ(readFile(target), QByteArray("new")) << way.name;
        EXPECT_EQ(modeOf(target), QStringLiteral("640")) << way.name;
        EXPECT_EQ(entries(dir.path()).filter(QStringLiteral("target")), QStringList{QStringLiteral("target")})
            << way.name << ": a temporary file was left";
    }
}

TEST(FileReplace, ANewFileTakesTheGivenModeLessTheUmask)
{
    SUITE_REQUIRE_TOOL("stat");
    UmaskScope mask(022);
    for (const Way& way : kWays) {
        suite::test::ScratchDir dir;
        const QString target = dir.file(QStringLiteral("target"));
        QString error;
        ASSERT_TRUE(way.replace(dir.path(), target, &error)) << way.name << ": " << qPrintable(error);
        EXPECT_EQ(modeOf(target), QStringLiteral("644")) << way.name;
    }
    suite::test::ScratchDir dir;
    const QString program = dir.file(QStringLiteral("program"));
    ASSERT_TRUE(platform::replaceFileContents(program, QByteArray("#!/bin/sh\n"), nullptr, 0777));
    EXPECT_EQ(modeOf(program), QStringLiteral("755"));
    const QString secret = dir.file(QStringLiteral("secret"));
    ASSERT_TRUE(platform::replaceFileWithCopy(program, secret, nullptr, 0600));
    EXPECT_EQ(modeOf(secret), QStringLiteral("600"));
}

// A copy made new with kSourceMode is as private as its source; a target
// that exists keeps its own mode.
TEST(FileReplace, ANewCopyCanTakeTheSourcesMode)
{
    SUITE_REQUIRE_TOOL("stat");
    UmaskScope mask(022);
    struct Case { mode_t source; bool targetExists; const char* want; };
    const Case cases[] = {
        {0600, false, "600"}, {0640, false, "640"}, {0755, false, "755"}, {0666, false, "644"},
        {0600, true, "664"},
    };
    for (const Case& c : cases) {
        suite::test::ScratchDir dir;
        const QString source = dir.file(QStringLiteral("source"));
        const QString target = dir.file(QStringLiteral("target"));
        ASSERT_TRUE(writeFile(source, "bytes"));
        ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), c.source), 0);
        if (c.targetExists) {
            ASSERT_TRUE(writeFile(target, "old"));
            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0664), 0);
        }
        QString error;
        ASSERT_TRUE(platform::replaceFileWithCopy(source, target, &error, platform::kSourceMode))
            << qPrintable(error);
        EXPECT_EQ(modeOf(target), QString::fromLatin1(c.want)) << std::oct << c.source;
        EXPECT_TRUE(sameBytes(source, target));
    }
}

// Each way takes three steps (write, flush, rename); a failure at any of
// them leaves the target's bytes and mode and no temporary file.
TEST(FileReplace, AFailureAtEveryStepLeavesTheTargetAsItWas)
{
    SUITE_REQUIRE_TOOL("cmp");
    SUITE_REQUIRE_TOOL("stat");
    for (const Way& way : kWays) {
        suite::test::ScratchDir dir;
        const QString target = dir.file(QStringLiteral("target"));
        const QString before = dir.file(QStringLiteral("before"));
        ASSERT_TRUE(writeFile(target, "old bytes"));
        ASSERT_TRUE(writeFile(before, "old bytes"));
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);

        platform::filefault::arm(0);
        QString error;
        ASSERT_TRUE(way.replace(dir.path(), target, &error));
        const long steps = platform::filefault::steps();
        EXPECT_EQ(steps, 3) << way.name;
        ASSERT_TRUE(writeFile(target, "old bytes"));

        for (long n = 1; n <= steps; ++n) {
            platform::filefault::arm(n);
            error.clear();
            EXPECT_FALSE(way.replace(dir.path(), target, &error)) << way.name << " step " << n;
            EXPECT_TRUE(platform::filefault::fired()) << way.name << " step " << n;
            EXPECT_FALSE(error.isEmpty()) << way.name << " step " << n;
            EXPECT_TRUE(sameBytes(target, before)) << way.name << " step " << n;
            EXPECT_EQ(modeOf(target), QStringLiteral("640")) << way.name << " step " << n;
            EXPECT_EQ(entries(dir.path()).filter(QStringLiteral("target")), QStringList{QStringLiteral("target")})
                << way.name << " step " << n << ": a temporary file was left";
        }
        platform::filefault::arm(0);
        EXPECT_TRUE(way.replace(dir.path(), target, &error)) << way.name << ": the seam fails once only";
    }
}

TEST(FileReplace, AFailedCopyOrGuardLeavesNothing)
{
    suite::test::ScratchDir dir;
    const QString target = dir.file(QStringLiteral("target"));
    ASSERT_TRUE(writeFile(target, "old"));
    QString error;
    EXPECT_FALSE(platform::replaceFileWithCopy(dir.file(QStringLiteral("missing")), target, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readFile(target), QByteArray("old"));

    {
        platform::ReplaceGuard guard(target);
        ASSERT_TRUE(guard.isOpen());
        EXPECT_TRUE(QFileInfo(guard.tempFile()).isFile());
        EXPECT_EQ(QFileInfo(guard.tempFile()).absolutePath(), QFileInfo(target).absolutePath());
        ASSERT_TRUE(writeFile(guard.tempFile(), "half"));
    }   // not committed
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("target")});
    EXPECT_EQ(readFile(target), QByteArray("old"));

    platform::ReplaceGuard lost(dir.file(QStringLiteral("no-such-folder/target")));
    EXPECT_FALSE(lost.isOpen());
    EXPECT_FALSE(lost.commit());
    EXPECT_FALSE(lost.errorString().isEmpty());
}

TEST(FileReplace, ALinkIsWrittenThroughAndStays)
{
    suite::test::ScratchDir dir;
    const QString real = dir.file(QStringLiteral("real"));
    const QString link = dir.file(QStringLiteral("link"));
    ASSERT_TRUE(writeFile(real, "old"));
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_TRUE(platform::replaceFileContents(link, QByteArray("new")));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(real), QByteArray("new"));
}

TEST(FileReplace, ASecondNameSharesTheFileUntilOneIsReplaced)
{
    SUITE_REQUIRE_TOOL("cmp");
    SUITE_REQUIRE_TOOL("stat");
    suite::test::ScratchDir dir;
    const QString source = dir.file(QStringLiteral("source"));
    const QString target = dir.file(QStringLiteral("target"));
    const QString before = dir.file(QStringLiteral("before"));
    ASSERT_TRUE(writeFile(source, "old"));
    ASSERT_TRUE(writeFile(target, "other"));
    ASSERT_TRUE(writeFile(before, "other"));
    auto inode = [](const QString& f) {
        return QString::fromUtf8(runTool(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%i"), f}).out);
    };

    // A failure at either step (the link, the rename) leaves the target.
    platform::filefault::arm(0);
    const QString probe = dir.file(QStringLiteral("probe"));
    ASSERT_TRUE(platform::replaceFileWithLink(source, probe));
    const long steps = platform::filefault::steps();
    EXPECT_EQ(steps, 2);
    ASSERT_TRUE(QFile::remove(probe));
    for (long n = 1; n <= steps; ++n) {
        platform::filefault::arm(n);
        QString error;
        EXPECT_FALSE(platform::replaceFileWithLink(source, target, &error)) << "step " << n;
        EXPECT_FALSE(error.isEmpty()) << "step " << n;
        EXPECT_TRUE(sameBytes(target, before)) << "step " << n;
        EXPECT_EQ(entries(dir.path()), (QStringList{QStringLiteral("before"), QStringLiteral("source"),
                                                    QStringLiteral("target")}))
            << "step " << n;
    }
    platform::filefault::arm(0);

    QString error;
    ASSERT_TRUE(platform::replaceFileWithLink(source, target, &error)) << qPrintable(error);
    EXPECT_EQ(readFile(target), QByteArray("old"));
    EXPECT_EQ(inode(target), inode(source));
    // Again over a name of the same file: nothing to do, nothing left.
    ASSERT_TRUE(platform::replaceFileWithLink(source, target, &error)) << qPrintable(error);
    EXPECT_EQ(entries(dir.path()), (QStringList{QStringLiteral("before"), QStringLiteral("source"),
                                                QStringLiteral("target")}));
    // Replacing one name gives it a new file; the other keeps the old bytes.
    ASSERT_TRUE(platform::replaceFileContents(source, QByteArray("new")));
    EXPECT_EQ(readFile(source), QByteArray("new"));
    EXPECT_EQ(readFile(target), QByteArray("old"));
}

// A copy is a file of its own, as a recovery copy must be: cp rewriting the
// source in place (same inode, as a download tool does) leaves the copy's
// bytes. kSourceModeAlways gives an existing target the source's mode too.
TEST(FileReplace, ACopyIsAFileOfItsOwn)
{
    SUITE_REQUIRE_TOOL("cmp");
    SUITE_REQUIRE_TOOL("cp");
    SUITE_REQUIRE_TOOL("stat");
    suite::test::ScratchDir dir;
    const QString source = dir.file(QStringLiteral("source"));
    const QString target = dir.file(QStringLiteral("target"));
    const QString other = dir.file(QStringLiteral("other"));
    const QByteArray good(200000, 'g');
    ASSERT_TRUE(writeFile(source, good));
    ASSERT_TRUE(writeFile(target, "older"));
    ASSERT_TRUE(writeFile(other, "damaged"));
    ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0600), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0664), 0);
    auto stat = [](const char* format, const QString& f) {
        return QString::fromUtf8(runTool(QStringLiteral("stat"), {QStringLiteral("-c"), QLatin1String(format), f}).out)
            .trimmed();
    };
    const QString sourceInode = stat("%i", source);

    QString error;
    ASSERT_TRUE(platform::replaceFileWithCopy(source, target, &error, platform::kSourceModeAlways))
        << qPrintable(error);
    EXPECT_TRUE(sameBytes(source, target));
    EXPECT_NE(stat("%i", target), sourceInode);
    EXPECT_EQ(stat("%h", target), QStringLiteral("1"));
    EXPECT_EQ(modeOf(target), QStringLiteral("600"));

    ASSERT_EQ(runTool(QStringLiteral("cp"), {other, source}).exitCode, 0);
    ASSERT_EQ(stat("%i", source), sourceInode);   // rewritten in place
    EXPECT_EQ(readFile(source), QByteArray("damaged"));
    EXPECT_EQ(readFile(target), good);
    EXPECT_EQ(entries(dir.path()), (QStringList{QStringLiteral("other"), QStringLiteral("source"),
                                                QStringLiteral("target")}));
}

// A file kept aside while a save replaces it: restore() brings its bytes
// back whatever happened to the file meanwhile (replaced, rewritten in
// place, removed), or removes a file that was not there; where no aside
// copy can be made the bytes are held. The aside goes with the object.
// Kept as a file only ever replaced while kept, the aside is a second name
// of the file, and it comes back the same.
TEST(FileReplace, AKeptFileComesBackAndItsAsideGoes)
{
    SUITE_REQUIRE_TOOL("cp");
    struct Case {
        const char* name;
        bool existed;
        bool asideFolderMissing;
        std::function<void(const QString& file, const QString& dir)> meanwhile;
    };
    const Case cases[] = {
        {"replaced", true, false,
         [](const QString& f, const QString&) { ASSERT_TRUE(platform::replaceFileContents(f, QByteArray("new"))); }},
        {"rewritten in place", true, false,
         [](const QString& f, const QString& dir) {
             ASSERT_TRUE(writeFile(dir + QStringLiteral("/damaged"), "damaged"));
             ASSERT_EQ(runTool(QStringLiteral("cp"), {dir + QStringLiteral("/damaged"), f}).exitCode, 0);
             QFile::remove(dir + QStringLiteral("/damaged"));
         }},
        {"removed", true, false, [](const QString& f, const QString&) { ASSERT_TRUE(QFile::remove(f)); }},
        {"held in memory", true, true,
         [](const QString& f, const QString&) { ASSERT_TRUE(platform::replaceFileContents(f, QByteArray("new"))); }},
        {"made by the save", false, false,
         [](const QString& f, const QString&) { ASSERT_TRUE(writeFile(f, "new")); }},
    };
    const QByteArray old(100000, 'o');
    using While = platform::KeptFile::While;
    for (const While kept : {While::Any, While::Replaced})
    for (const Case& c : cases) {
        if (kept == While::Replaced && std::string_view(c.name) == "rewritten in place")
            continue;   // not what such a file may meet
        SCOPED_TRACE(std::string(c.name) + (kept == While::Replaced ? ", replaced only" : ""));
        suite::test::ScratchDir dir;
        const QString work = dir.file(QStringLiteral("work"));
        ASSERT_TRUE(QDir().mkpath(work));
        const QString file = work + QStringLiteral("/doc.xml");
        if (c.existed) {
            ASSERT_TRUE(writeFile(file, old));
        }
        const QString asideFolder = c.asideFolderMissing ? dir.file(QStringLiteral("gone")) : dir.path();
        {
            const platform::KeptFile aside(platform::nativePath(file), platform::nativePath(asideFolder), kept);
            EXPECT_EQ(aside.existed(), c.existed);
            struct stat st;
            if (c.existed) {
                ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
                EXPECT_EQ(st.st_nlink, kept == While::Replaced && !c.asideFolderMissing ? 2u : 1u);
            }
            c.meanwhile(file, dir.path());
            std::string error;
            EXPECT_TRUE(aside.restore(&error)) << error;
            if (c.existed) {
                EXPECT_EQ(readFile(file), old);
            } else {
                EXPECT_FALSE(QFileInfo::exists(file));
            }
        }
        EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("work")});
        EXPECT_EQ(entries(work), c.existed ? QStringList{QStringLiteral("doc.xml")} : QStringList());
    }
}

// A work folder's file changes places with the file it replaces (so the
// file system is not made to write it out with the next flush); the old
// bytes go, no temporary file stays, and a folder in its place is never
// what it trades with.
TEST(FileReplace, AScratchFileTakesThePlaceOfTheOldOneOnly)
{
    suite::test::ScratchDir dir;
    const QString target = dir.file(QStringLiteral("work.xml"));
    ASSERT_TRUE(writeFile(target, "old"));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    const ino_t before = st.st_ino;
    QString error;
    ASSERT_TRUE(platform::replaceFileContents(target, QByteArray("new"), &error, platform::kNewFileMode,
                                              platform::Durability::Scratch))
        << qPrintable(error);
    EXPECT_EQ(readFile(target), QByteArray("new"));
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_NE(st.st_ino, before) << "a new file, not the old one written over";
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("work.xml")});

    const QString folder = dir.file(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/inside"), "kept"));
    EXPECT_FALSE(platform::replaceFileContents(folder, QByteArray("new"), &error, platform::kNewFileMode,
                                               platform::Durability::Scratch));
    EXPECT_EQ(readFile(folder + QStringLiteral("/inside")), QByteArray("kept"));
    EXPECT_EQ(entries(dir.path()), (QStringList{QStringLiteral("folder"), QStringLiteral("work.xml")}));
}
