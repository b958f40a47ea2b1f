// Morvane's run in-process against the local HTTPS server, its CA trusted
// in-process: the update list applied whole, or refused and nothing changed.
#include "tests/support/HttpsTestServer.h"

#include "tools/updater/UpdateRun.h"

#include "platform/FileReplace.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

using updater::WindowCommand;

namespace {

// Runs UpdateRun inside the test process against a local HTTPS server and checks the window
// commands it posts, the requests it makes and the files it leaves. A test registers bodies with
// serve, which returns their digests, turns Entry values into the XML list with writeList, and
// calls run, which points UpdateRun at the scratch folders and collects its commands. Snapshots
// from installation() before and after a run show that a refused, failed or stopped update changed
// nothing. SetUp alters the process-wide TLS defaults and one case arms a file fault, so TearDown
// resets both.
struct Entry {
    QString path;       // relative to the program folder, or absolute when it starts with "/"
    QString url;        // path on the server, a full address, or empty
    QString digest;     // "-": no sha256 attribute
    bool installer = false;
};

// The program and download folders are siblings in the scratch folder, so a path that climbs out
// of the program folder still lands inside the scratch folder, where a test can look for it.
class UpdateRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SUITE_REQUIRE_TOOL("openssl");
        SUITE_REQUIRE_TOOL("sha256sum");
        ASSERT_TRUE(m_server.makeCertificate());
        ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost));
        // Kept so that TearDown can put back the defaults, which outlive this fixture.
        m_savedSsl = QSslConfiguration::defaultConfiguration();
        QSslConfiguration conf = m_savedSsl;
        conf.addCaCertificates(QList<QSslCertificate>{m_server.certificate});
        // The default configuration serves requests that set none of their own, so it must be in
        // place before the first one.
        QSslConfiguration::setDefaultConfiguration(conf);

        m_prog = m_dir.file(QStringLiteral("prog")) + QLatin1Char('/');
        m_downloads = m_dir.file(QStringLiteral("run")) + QLatin1Char('/');
        QDir().mkpath(m_prog);
        QDir().mkpath(m_downloads);
        // These files are the restart target, a file to keep or replace, an installer to replace
        // and a file in a subfolder. The tests' lists refer to them by these names.
        install(QStringLiteral("orlinde"), "the main program", 0755);
        install(QStringLiteral("kept.txt"), "kept as it is", 0644);
        install(QStringLiteral("OrlindeSetup.EXE"), "old installer", 0755);
        install(QStringLiteral("lib/data.bin"), "old data", 0644);
    }
    void TearDown() override
    {
        QSslConfiguration::setDefaultConfiguration(m_savedSsl);
        // A fault still armed after an early return would strike file operations in a later test.
        platform::filefault::arm(0);
    }

    // The mode is set with chmod because the one given at creation depends on the umask, and
    // installation() compares modes.
    void install(const QString& name, const QByteArray& bytes, int mode)
    {
        const QString f = m_prog + name;
        QDir().mkpath(QFileInfo(f).absolutePath());
        ASSERT_TRUE(suite::test::writeFile(f, bytes));
        ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), mode_t(mode)), 0);
    }

    // Returns the lowercase hex SHA-256 of the body, ready for an Entry. A case that needs a
    // mismatch passes the digest of another body. Without withLength the answer carries no length.
    QString serve(const QByteArray& path, const QByteArray& bytes, bool withLength = true)
    {
        m_server.answers.insert(path, {200, bytes, withLength});
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }

    // The list goes where run() looks for it, replacing an earlier one. An empty mainApp names
    // orlinde in the program folder as the restart target.
    void writeList(const QList<Entry>& entries, const QString& mainApp = {})
    {
        QString s = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<UpdateFiles>\n  <files MainAppName=\"%1\">\n")
                        .arg(mainApp.isEmpty() ? m_prog + QStringLiteral("orlinde") : mainApp);
        for (const Entry& e : entries) {
            const QString path = e.path.startsWith(QLatin1Char('/')) ? e.path : m_prog + e.path;
            const QString url = e.url.startsWith(QLatin1Char('/')) ? m_server.url(e.url) : e.url;
            // The size is 1 for every entry, whatever the body: the 24 bytes of "new data in a new
            // folder" are listed as 1 too, and that update is expected to complete.
            s += QStringLiteral("    <file path=\"%1\" url=\"%2\" lastver=\"\" size=\"1\" needRestart=\"1\"").arg(path, url);
            if (e.installer)
                s += QStringLiteral(" isInstaller=\"1\"");
            // Only "-" leaves the attribute out; an empty digest would still write an empty one.
            if (e.digest != QLatin1String("-"))
                s += QStringLiteral(" sha256=\"%1\"").arg(e.digest);
            s += QStringLiteral(">%1</file>\n").arg(QFileInfo(path).fileName());
        }
        s += QStringLiteral("  </files>\n</UpdateFiles>\n");
        ASSERT_TRUE(suite::test::writeFile(m_downloads + QStringLiteral("VEL_AutoUp_A.xml"), s.toUtf8()));
    }

    // One run as the worker does it; the window's changes in issue order.
    std::vector<WindowCommand> run(updater::UpdateRun& r)
    {
        std::vector<WindowCommand> seen;
        r.programDir = m_prog;
        r.downloadDir = m_downloads;
        r.listFile = m_downloads + QStringLiteral("VEL_AutoUp_A.xml");
        r.lockWaitMs = 2000;
        // Set afresh on each call, so one UpdateRun can be run several times and each call returns
        // its own commands.
        r.post = [&seen](const WindowCommand& c) { seen.push_back(c); };
        r.RunUpdate();
        return seen;
    }

    // Picks out one kind and keeps its order, so labels and statuses can be compared exactly
    // without fixing how they interleave.
    static QStringList texts(const std::vector<WindowCommand>& seen, WindowCommand::Kind kind)
    {
        QStringList out;
        for (const WindowCommand& c : seen)
            if (c.kind == kind)
                out << c.text;
        return out;
    }

    // "sha256sum" of every file of the program folder, with its mode: the
    // whole installation as an outside tool sees it.
    QString installation() const
    {
        QStringList files;
        // Hidden files count as well, so a leftover with a leading dot changes the snapshot.
        QDirIterator it(m_prog, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        // The iterator promises no order, and two snapshots are compared as text.
        files.sort();
        QString out;
        for (const QString& f : std::as_const(files)) {
            out += QString::fromUtf8(suite::test::runTool(QStringLiteral("sha256sum"), {f}).out);
            // The octal mode, so a file restored with the right bytes but other permissions still
            // counts as a change.
            out += QString::fromUtf8(suite::test::runTool(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%a"), f}).out);
        }
        // Folders are listed too: an empty lib/new left behind by a rolled-back update would not
        // show among the files.
        QDirIterator dirs(m_prog, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (dirs.hasNext())
            out += dirs.next() + QLatin1Char('\n');
        return out;
    }

    QStringList leftDownloads() const
    {
        // Hidden is needed for part files whose names begin with a dot.
        return QDir(m_downloads).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
    }

    HttpsTestServer m_server;
    QSslConfiguration m_savedSsl;
    suite::test::ScratchDir m_dir;
    QString m_prog, m_downloads;
};

QString sha256sum(const QString& file)
{
    // The tool prints the digest, then blanks and the file name; the part before the first blank
    // is the digest.
    return QString::fromUtf8(suite::test::runTool(QStringLiteral("sha256sum"), {file}).out).section(QLatin1Char(' '), 0, 0);
}

} // namespace

TEST_F(UpdateRunTest, ListOfThreeCreatesAFolderKeepsAnEmptyAddressAndStartsTheInstaller)
{
    const QByteArray data = "new data in a new folder";
    // A real executable, because the test ends by starting the installed copy.
    const QByteArray setup = suite::test::readFile(QStringLiteral(UPDATER_PEER_EXE));
    ASSERT_FALSE(setup.isEmpty());
    // HEAD gives no length for the first file: the bar is busy and the
    // download completes all the same.
    const QString dataDigest = serve("/data", data, false);
    const QString setupDigest = serve("/setup", setup);
    // The middle entry has no address and a digest that does not match kept.txt. It must be
    // counted but neither fetched nor changed.
    writeList({{QStringLiteral("new/deeper/data.bin"), QStringLiteral("/data"), dataDigest},
               {QStringLiteral("kept.txt"), QString(), dataDigest},
               {QStringLiteral("OrlindeSetup.EXE"), QStringLiteral("/setup"), setupDigest, true}});

    updater::UpdateRun r;
    const std::vector<WindowCommand> seen = run(r);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().kind, WindowCommand::ArmInstaller) << r.lastError.toStdString();

    // The count runs from 1 to 3 twice, once for downloading and once for replacing, and includes
    // the entry without an address.
    EXPECT_EQ(texts(seen, WindowCommand::Label),
              QStringList({"文件数:1/3", "文件数:2/3", "文件数:3/3", "文件数:1/3", "文件数:2/3", "文件数:3/3"}));
    EXPECT_EQ(texts(seen, WindowCommand::Status),
              QStringList({"正在下载文件...", "下载完成.", "正在替换文件...", "更新完成."}));
    bool busy = false, full = false;
    for (const WindowCommand& c : seen) {
        // A total of 0 is the busy bar, expected from the answer without a length; 100 of 100 is a
        // full bar.
        busy = busy || (c.kind == WindowCommand::Progress && c.total == 0);
        full = full || (c.kind == WindowCommand::Progress && c.total == 100 && c.done == 100);
    }
    EXPECT_TRUE(busy);
    EXPECT_TRUE(full);
    // An exact match: each file is asked for with HEAD and then GET, one file after the other, and
    // kept.txt causes no request.
    EXPECT_EQ(m_server.requests,
              QStringList({"HEAD /data", "GET /data", "HEAD /setup", "GET /setup"}));

    EXPECT_EQ(sha256sum(m_prog + QStringLiteral("new/deeper/data.bin")), dataDigest);
    EXPECT_EQ(sha256sum(m_prog + QStringLiteral("OrlindeSetup.EXE")), setupDigest);
    EXPECT_EQ(suite::test::readFile(m_prog + QStringLiteral("kept.txt")), QByteArray("kept as it is"));
    // The download carries no file mode, so the run itself has to see that the installer can be
    // executed.
    EXPECT_TRUE(QFileInfo(m_prog + QStringLiteral("OrlindeSetup.EXE")).isExecutable());
    EXPECT_TRUE(leftDownloads().isEmpty());
    // No set-aside copy of a replaced file may stay in the program folder.
    EXPECT_EQ(QDir(m_prog).entryList({QStringLiteral("*.old-*")}, QDir::Files), QStringList());

    // The installer starts from its entry's path, in the program folder.
    EXPECT_EQ(r.installerPath(), m_prog + QStringLiteral("OrlindeSetup.EXE"));
    ASSERT_TRUE(r.startInstaller());
    const QString mark = m_prog + QStringLiteral("OrlindeSetup.EXE-started");
    // The peer marks its start in a file named after its own path, and writes its working folder
    // into it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(mark); }, suite::test::kPatienceMs));
    EXPECT_EQ(QDir(QString::fromUtf8(suite::test::readFile(mark))).canonicalPath(), QDir(m_prog).canonicalPath());
}

TEST_F(UpdateRunTest, RefusedOrFailedListsChangeNothing)
{
    const QByteArray good = "good bytes";
    const QByteArray second = "second file";
    struct Case {
        const char* name;
        QList<Entry> entries;
        // Tells the two refusals apart: false when the list must be turned down before any
        // request, even with a good first entry; true when the failure comes during or after the
        // downloads.
        bool requestsMade;
        std::function<void()> prepare;
    };
    const QString goodDigest = serve("/good", good);
    const QString secondDigest = serve("/second", second);
    m_server.answers.insert("/missing", {404, "<html>not found</html>"});
    // Except for the short digest, each case puts a good entry for kept.txt first, so an update
    // applied entry by entry would change that file and show in the snapshot. The short digest is
    // 63 of the 64 hex digits.
    const Case cases[] = {
        {"wrong digest", {{QStringLiteral("kept.txt"), QStringLiteral("/good"), goodDigest},
                          {QStringLiteral("lib/data.bin"), QStringLiteral("/second"), goodDigest}}, true, {}},
        {"404 error page", {{QStringLiteral("kept.txt"), QStringLiteral("/good"), goodDigest},
                            {QStringLiteral("lib/data.bin"), QStringLiteral("/missing"), goodDigest}}, true, {}},
        {"http address", {{QStringLiteral("kept.txt"), QStringLiteral("/good"), goodDigest},
                          {QStringLiteral("lib/data.bin"), QStringLiteral("http://127.0.0.1:1/x"), goodDigest}}, false, {}},
        {"path outside", {{QStringLiteral("kept.txt"), QStringLiteral("/good"), goodDigest},
                          {QStringLiteral("../outside.bin"), QStringLiteral("/second"), secondDigest}}, false, {}},
        {"no sha256", {{QStringLiteral("kept.txt"), QStringLiteral("/good"), goodDigest},
                       {QStringLiteral("lib/data.bin"), QStringLiteral("/second"), QStringLiteral("-")}}, false, {}},
        {"short sha256", {{QStringLiteral("kept.txt"), QStringLiteral("/good"), goodDigest.left(63)}}, false, {}},
        {"read-only target", {{QStringLiteral("kept.txt"), QStringLiteral("/good"), goodDigest},
                              {QStringLiteral("lib/data.bin"), QStringLiteral("/second"), secondDigest}}, true,
         [this] { ::chmod(QFile::encodeName(m_prog + QStringLiteral("lib/data.bin")).constData(), 0444); }},
        // The second rename over a target fails: the first is put back.
        {"second rename fails", {{QStringLiteral("kept.txt"), QStringLiteral("/good"), goodDigest},
                                 {QStringLiteral("lib/new/data.bin"), QStringLiteral("/second"), secondDigest}}, true,
         [] { platform::filefault::arm(6); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.requests.clear();
        // Runs before the snapshot, so the read-only mode 0444 is part of the state that must be
        // unchanged afterwards.
        if (c.prepare)
            c.prepare();
        const QString before = installation();
        writeList(c.entries);
        updater::UpdateRun r;
        const std::vector<WindowCommand> seen = run(r);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().kind, WindowCommand::Failure);
        EXPECT_EQ(seen.back().text, QStringLiteral("更新失败！"));
        EXPECT_EQ(installation().toStdString(), before.toStdString());
        EXPECT_TRUE(leftDownloads().isEmpty());
        EXPECT_EQ(!m_server.requests.isEmpty(), c.requestsMade) << m_server.requests.join(QLatin1Char(',')).toStdString();
        // "../outside.bin" would land beside the program folder, where the snapshot does not look.
        EXPECT_FALSE(QFileInfo::exists(m_dir.file(QStringLiteral("outside.bin"))));
        // Disarmed and made writable again here, so that each case starts from the same state.
        platform::filefault::arm(0);
        ::chmod(QFile::encodeName(m_prog + QStringLiteral("lib/data.bin")).constData(), 0644);
    }
}

TEST_F(UpdateRunTest, MissingOrBrokenListsFail)
{
    updater::UpdateRun r;
    // The empty array in the loop stands for a missing file: nothing is written for it, so it has
    // to come before the lists that are.
    QFile::remove(m_downloads + QStringLiteral("VEL_AutoUp_A.xml"));
    for (const QByteArray& list : {QByteArray(), QByteArray("<UpdateFiles><files MainAppName=\"x\">"),
                                   QByteArray("<UpdateFiles><other/></UpdateFiles>")}) {
        if (!list.isEmpty())
            suite::test::writeFile(m_downloads + QStringLiteral("VEL_AutoUp_A.xml"), list);
        const std::vector<WindowCommand> seen = run(r);
        // Failure is the only command: a list that cannot be read is refused before any status or
        // label is posted.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen.back().kind, WindowCommand::Failure);
    }
    // A restart target outside the program folder refuses the list too.
    writeList({}, m_dir.file(QStringLiteral("elsewhere/orlinde")));
    EXPECT_EQ(run(r).back().kind, WindowCommand::Failure);
    // After a refused list there is no restart target to start, although the list named one.
    EXPECT_FALSE(r.startRestartTarget());
}

TEST_F(UpdateRunTest, AStopAbortsAHangingDownloadAndTheWorkerReturns)
{
    // A server that takes the connection and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // The digest is well formed, 64 hex digits, so the list passes its checks and the run reaches
    // the download.
    writeList({{QStringLiteral("kept.txt"), QStringLiteral("https://127.0.0.1:%1/x").arg(silent.serverPort()),
                QString(64, QLatin1Char('a'))}});
    const QString before = installation();

    updater::UpdateRun r;
    // Filled by the worker thread through post, and read here only after the wait for the worker.
    // run() is not used because it would block this thread, which has to request the stop.
    std::vector<WindowCommand> seen;
    r.programDir = m_prog;
    r.downloadDir = m_downloads;
    r.listFile = m_downloads + QStringLiteral("VEL_AutoUp_A.xml");
    r.post = [&seen](const WindowCommand& c) { seen.push_back(c); };
    std::unique_ptr<QThread> worker(QThread::create([&r] { r.RunUpdate(); }));
    worker->start();
    // The connection proves that the download is under way; a stop requested earlier could end the
    // run before it reached the network.
    ASSERT_TRUE(silent.waitForNewConnection(suite::test::kPatienceMs));
    r.requestStop();
    // The server never answers, so the worker can return within the 20 s only if the stop breaks
    // off the pending request or a timeout does.
    EXPECT_TRUE(worker->wait(20000));
    // Stopped, not failed: the window is ending anyway.
    for (const WindowCommand& c : seen)
        EXPECT_NE(c.kind, WindowCommand::Failure);
    EXPECT_EQ(installation().toStdString(), before.toStdString());
    EXPECT_TRUE(leftDownloads().isEmpty());
}
