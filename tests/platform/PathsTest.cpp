/*
 * Checks how paths are joined, which folders the program uses and what state a private folder must
 * be in. The folder cases build a state below a scratch folder, call platform::ensurePrivateFolder
 * and then ask the stat tool for mode and owner, so the result is not judged by the code under
 * test. Expected owners come from the effective uid, so the tests hold for root and for an
 * ordinary user. The last test reads the environment the test program itself runs in.
 */
#include "platform/Paths.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <vector>

using suite::test::runTool;

TEST(Paths, JoinPathPutsOneSlash)
{
    struct Case { const char* dir; const char* rel; const char* want; };
    // Slashes on both sides, "/a/" and "/b/c", collapse into one, and an empty folder adds none:
    // "" and "b" give "b", not "/b", which would turn a relative path into an absolute one.
    const Case cases[] = {
        {"/a", "b", "/a/b"},
        {"/a/", "b", "/a/b"},
        {"/a/", "/b/c", "/a/b/c"},
        {"", "b", "b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::joinPath(QString::fromUtf8(c.dir), QString::fromUtf8(c.rel)),
                  QString::fromUtf8(c.want)) << c.dir << " + " << c.rel;
}

TEST(Paths, FoldersEndWithSlash)
{
    EXPECT_TRUE(platform::tempDir().endsWith(QLatin1Char('/')));
    EXPECT_TRUE(platform::runtimeDir().endsWith(QLatin1Char('/')));
    platform::setProgramDir(QStringLiteral("/opt/x"));
    EXPECT_EQ(platform::programDir(), QStringLiteral("/opt/x/"));
    // The program folder is shared by the whole process, so /opt/x is taken back before other
    // tests run.
    platform::setProgramDir({});
}

// The legacy code page of the peers must be available to every module.
TEST(Paths, GbkCodecIsAvailable)
{
    QStringDecoder dec("GBK");
    ASSERT_TRUE(dec.isValid());
    // Two bytes stand for each of the two characters expected, hence the explicit length of 4.
    const QString s = dec.decode(QByteArray("\xC4\xE3\xBA\xC3", 4));
    EXPECT_EQ(s, QString::fromUtf8("你好"));
}

namespace {

// "<mode> <owner uid>" as stat(1) prints them, e.g. "700 0".
QString modeAndOwner(const QString& path)
{
    // Without -L, stat describes a link itself and not its target, so a link that was replaced or
    // given away would show.
    const auto r = runTool(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%a %u"), path});
    return QString::fromUtf8(r.out).trimmed();
}

QString me()
{
    return QString::number(::geteuid());
}

} // namespace

// The folder the program keeps its work folders in is the user's alone: made
// 0700, closed when ours and open, refused when it is a link, no folder, or
// another user's (or under another user's folder).
TEST(Paths, PrivateFoldersAreMadeClosedOrRefused)
{
    SUITE_REQUIRE_TOOL("stat");
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        // Receives the scratch folder as base and the path under test as dir. The parent of dir
        // does not exist yet, so a case that needs it makes it first.
        std::function<void(const QString& base, const QString& dir)> prepare;
        bool ok;
        const char* reason;   // part of the refusal
        bool needsRoot;
    };
    // lchown changes a link itself, where chown would change its target. A failed ASSERT leaves
    // only this lambda, not the test.
    const auto chownTo = [](const QString& path, uid_t uid) {
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), uid, uid), 0);
    };
    const std::vector<Case> cases = {
        {"missing, with a missing parent", [](auto&, auto&) {}, true, "", false},
        {"ours and closed", [](auto&, auto& d) { QDir().mkpath(d); QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); },
         true, "", false},
        {"ours and open to others",
         [](auto&, auto& d) { QDir().mkpath(d); ::chmod(QFile::encodeName(d).constData(), 0777); }, true, "", false},
        {"a link to a folder of ours",
         [](auto& b, auto& d) { QDir().mkpath(b + "/real"); QDir().mkpath(QFileInfo(d).path()); QFile::link(b + "/real", d); },
         false, "is a symbolic link", false},
        {"a file", [](auto&, auto& d) { suite::test::writeFile(d, "x"); }, false, "is not a folder", false},
        {"another user's",
         [&](auto&, auto& d) { QDir().mkpath(d); ::chmod(QFile::encodeName(d).constData(), 0700); chownTo(d, 65534); },
         false, "belongs to another user (uid 65534)", true},
        {"under another user's folder",
         [&](auto&, auto& d) { QDir().mkpath(QFileInfo(d).path()); chownTo(QFileInfo(d).path(), 65534); },
         false, "belongs to another user (uid 65534)", true},
        {"a link another user made",
         [&](auto& b, auto& d) {
             // Both the link and its target end up with the other user. The reason expected is the
             // link, so that has to be reported ahead of the owner.
             QDir().mkpath(b + "/theirs");
             chownTo(b + "/theirs", 65534);
             QDir().mkpath(QFileInfo(d).path());
             QFile::link(b + "/theirs", d);
             chownTo(d, 65534);
         },
         false, "is a symbolic link", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root)
            continue;   // only root can give a folder away
        // Made anew on each turn: the cases share one relative name, and a link or file from one
        // would spoil the next.
        suite::test::ScratchDir scratch;
        const QString dir = scratch.file(QStringLiteral("parent/orlinde-x"));
        c.prepare(scratch.path(), dir);
        // Taken after the preparation and before the call. Under another user's folder dir does
        // not exist yet, so an equal answer afterwards also shows that it was not created.
        const QString before = modeAndOwner(dir);
        QString why;
        int code = 0;
        EXPECT_EQ(platform::ensurePrivateFolder(dir, &why, &code), c.ok) << qPrintable(why);
        if (c.ok) {
            // The folder opened to 0777 must come out as "700" here, so success means that the
            // mode was corrected, not just accepted.
            EXPECT_EQ(modeAndOwner(dir), QStringLiteral("700 ") + me());
            EXPECT_TRUE(why.isEmpty());
        } else {
            EXPECT_TRUE(why.contains(QString::fromUtf8(c.reason))) << qPrintable(why);
            EXPECT_NE(code, 0);
            EXPECT_EQ(modeAndOwner(dir), before);   // a refused folder is left alone
        }
    }
}

TEST(Paths, ThePrivateTempFolderIsPerUserUnderTmpdir)
{
    SUITE_REQUIRE_TOOL("stat");
    QString why;
    const QString dir = platform::privateTempDir(&why);
    EXPECT_TRUE(why.isEmpty()) << qPrintable(why);
    // With tempDir() "/t/" and uid 1000 this is "/t/orlinde-1000/": tempDir() brings its own
    // slash, and the result must end in one too.
    EXPECT_EQ(dir, platform::tempDir() + QStringLiteral("orlinde-") + me() + QLatin1Char('/'));
    EXPECT_EQ(modeAndOwner(dir), QStringLiteral("700 ") + me());

    QString probeWhy;
    EXPECT_TRUE(platform::probeWritable(dir, &probeWhy)) << qPrintable(probeWhy);
    // The probe must leave nothing behind. Hidden and System are asked for so that a dot file or a
    // dangling link counts as well.
    EXPECT_TRUE(QDir(dir).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    int code = 0;
    // A missing folder is reported, not created, and the code is the plain errno value.
    EXPECT_FALSE(platform::probeWritable(dir + QStringLiteral("missing"), &probeWhy, &code));
    EXPECT_EQ(code, ENOENT);
}

// The test programs themselves never see the user's temp, config or runtime
// folders: each runs in a new folder below the one it was given.
TEST(Paths, EveryTestProgramHasFoldersOfItsOwn)
{
    SUITE_REQUIRE_TOOL("stat");
    const QString outer = qEnvironmentVariable("SUITE_OUTER_TMPDIR");
    ASSERT_FALSE(outer.isEmpty());
    const QString tmp = qEnvironmentVariable("TMPDIR");
    // The five folders are siblings: with "/t" outside, a TMPDIR of "/t/suite-run-7/tmp" gives
    // "/t/suite-run-7", which must be the parent of the others too.
    const QString own = QFileInfo(tmp).path();
    EXPECT_EQ(QFileInfo(own).path(), QDir::cleanPath(outer));
    EXPECT_TRUE(QFileInfo(own).fileName().startsWith(QLatin1String("suite-run-")));
    for (const char* name : {"TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = qEnvironmentVariable(name);
        EXPECT_EQ(QFileInfo(dir).path(), own) << name;
        EXPECT_EQ(modeAndOwner(dir), QStringLiteral("700 ") + me()) << name;
    }
    EXPECT_EQ(QDir::tempPath(), tmp);
    // The slash keeps a neighbour whose name merely begins the same from matching.
    EXPECT_TRUE(platform::tempDir().startsWith(own + QLatin1Char('/')));
}
