// The update client against a local HTTPS server: the update list written
// for the updater, the updater started, and the manifests it refuses.
#include "tests/support/HttpsTestServer.h"

#include "common/update/AutoUpdate.h"

#include "platform/Prompter.h"
#include "tests/support/TestSupport.h"

#include "suite_version.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslConfiguration>
#include <QTest>

#include <gtest/gtest.h>

using platform::Prompter;
using platform::ScriptedPrompter;

namespace {

// Runs whole update checks against a local HTTPS server and judges them by what they leave behind:
// files on disk, captured status text and prompts, and the server's request log. One throwaway
// certificate is made for the suite. Before each test the fixture starts a server with it, makes
// it trusted through the default SSL configuration and fills a scratch program folder with a stub
// updater. A test stores a manifest in the server's answers, calls runCheck, then reads the list
// file, the flags and the marker file of the stub. Version parsing, version comparison and
// time-outs are tested without the fixture.
QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The suite's version with its last part one higher.
QString newerVersion()
{
    QStringList parts = QStringLiteral(SUITE_VERSION).split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    parts[3] = QString::number(parts[3].toInt() + 1);
    return parts.join(QLatin1Char('.'));
}

// One file element of a manifest. The tests fill it by position and its members are all QString,
// so a changed member order would still compile and put values into the wrong attributes.
struct Entry {
    QString path, url, lastver, name;
    QString digest;                 // empty: no sha256 attribute
    QString extra;                  // further attributes as written
};

// Values go in without XML escaping, so an entry must not hold quotes, ampersands or angle
// brackets unless the test wants broken markup. An empty list still gives a well-formed document
// with an empty files element.
QByteArray manifest(const QList<Entry>& entries)
{
    QString s = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><update><files>");
    for (const Entry& e : entries) {
        // The five values are substituted in one pass, so a percent sign inside a URL is not taken
        // for a placeholder. The size is the length of the name, not of the served bytes:
        // "ORLINDE.EXE" gives 11.
        s += QStringLiteral("<file path=\"%1\" url=\"%2\" lastver=\"%3\" size=\"%4\" needRestart=\"1\"%5")
                 .arg(e.path, e.url, e.lastver, QString::number(e.name.size()), e.extra);
        // The digest is written as given, which lets a test send a malformed one such as "abc".
        if (!e.digest.isEmpty())
            s += QStringLiteral(" sha256=\"%1\"").arg(e.digest);
        s += QStringLiteral(">") + e.name + QStringLiteral("</file>");
    }
    s += QStringLiteral("</files></update>");
    return s.toUtf8();
}

class AutoUpdateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Without the tool s_certDir stays null; SetUp checks for the same tool before it uses the
        // pointer.
        if (!suite::test::haveTool(QStringLiteral("openssl")))
            return;
        s_certDir = new QTemporaryDir;
        const QString key = s_certDir->filePath(QStringLiteral("key.pem"));
        const QString cert = s_certDir->filePath(QStringLiteral("cert.pem"));
        const auto r = suite::test::runTool(
            QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
             QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"),
             QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=IP:127.0.0.1")});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the key and certificate from disk. The pointer
        // is null if the tool was absent, and deleting null does nothing.
        delete s_certDir;
        s_certDir = nullptr;
    }

    void SetUp() override
    {
        SUITE_REQUIRE_TOOL("openssl");
        // Unreadable PEM data gives an empty list, for which value(0) returns a null certificate
        // that the assertion below reports, where plain indexing would be invalid.
        m_server.certificate = QSslCertificate::fromData(
            suite::test::readFile(s_certDir->filePath(QStringLiteral("cert.pem"))), QSsl::Pem).value(0);
        m_server.key = QSslKey(suite::test::readFile(s_certDir->filePath(QStringLiteral("key.pem"))), QSsl::Ec);
        ASSERT_FALSE(m_server.certificate.isNull());
        ASSERT_FALSE(m_server.key.isNull());
        ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost));
        // This must precede trust(), which builds on the saved configuration, and the certificate
        // must already be loaded because trust() adds it.
        m_savedSsl = QSslConfiguration::defaultConfiguration();
        trust(true);

        // Ownership moves to Prompter, and the raw pointer is kept to read what was shown. It must
        // not be used once TearDown has replaced the instance.
        auto prompter = std::make_unique<ScriptedPrompter>();
        m_prompter = prompter.get();
        Prompter::setInstance(std::move(prompter));

        m_prog = m_dir.file(QStringLiteral("prog")) + QLatin1Char('/');
        QDir().mkpath(m_prog + QStringLiteral("plugs"));
        suite::test::writeFile(m_prog + QStringLiteral("orlinde"), "the main program");
        suite::test::writeFile(m_prog + QStringLiteral("plugs/tempHestrin.doc"), "doc");
        m_stub = suite::test::readFile(QStringLiteral(STUB_UPDATER));
        // An empty stub would let the later byte comparisons succeed without proving anything.
        ASSERT_FALSE(m_stub.isEmpty());
        installUpdater(m_stub);

        m_list = TUpdateClient::listFolder() + QStringLiteral("VEL_AutoUp_A.xml");
        // The list folder lies outside the scratch folder and is shared by the tests of this
        // process, so a list from an earlier test would satisfy the existence checks.
        QFile::remove(m_list);
        m_updateUrl = m_server.url(QStringLiteral("/manifest"));
    }

    void TearDown() override
    {
        // The SSL configuration and the prompter are process-wide, so both are put back before the
        // next test.
        QSslConfiguration::setDefaultConfiguration(m_savedSsl);
        Prompter::setInstance(nullptr);
    }

    // Starts from the saved configuration on each call, so trust(false) really drops the test
    // certificate and repeated calls do not pile up copies. It sets the default that later
    // connections take up, so it has to come before runCheck.
    void trust(bool yes)
    {
        QSslConfiguration conf = m_savedSsl;
        if (yes)
            conf.addCaCertificates(QList<QSslCertificate>{m_server.certificate});
        QSslConfiguration::setDefaultConfiguration(conf);
    }

    // Written bytes alone are not a runnable program; the owner's execute permission is set so
    // that the client can start it.
    void installUpdater(const QByteArray& bytes)
    {
        const QString f = m_prog + QStringLiteral("morvane");
        suite::test::writeFile(f, bytes);
        QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Serves a file and gives its manifest digest.
    QString serve(const QByteArray& path, const QByteArray& bytes)
    {
        m_server.answers.insert(path, {200, bytes});
        return sha256(bytes);
    }

    // One update check as the start-up timer runs it.
    void runCheck(bool fromTimer = true)
    {
        // A fresh client is used for each call, so results pass between calls only through the
        // fixture's members. m_status and m_terminated are not reset here; a test with several
        // rounds must clear what it checks again.
        TAutoUpdate update;
        TUpdateClient client(update);
        client.programDir = m_prog;
        client.programFile = m_prog + QStringLiteral("orlinde");
        client.updateUrl = m_updateUrl;
        client.hooks.internetConnected = [] { return true; };
        // Only the last status text is kept, so an empty m_status means that no text, or an empty
        // one, came last.
        client.hooks.statusText = [this](const QString& t) { m_status = t; };
        client.hooks.terminate = [this] { m_terminated = true; };
        client.actUpdateExecute(fromTimer);
        // Copied out here because the client is destroyed when this function returns.
        m_started = client.updaterStarted;
    }

    // The updater is a separate process and may write its marker after runCheck has returned, so
    // this polls until the file appears and gives false once the patience time is over.
    bool updaterStarted()
    {
        return QTest::qWaitFor([&] { return QFileInfo::exists(m_prog + QStringLiteral("updater-started")); }, suite::test::kPatienceMs);
    }

    static QTemporaryDir* s_certDir;
    HttpsTestServer m_server;
    QSslConfiguration m_savedSsl;
    ScriptedPrompter* m_prompter = nullptr;
    suite::test::ScratchDir m_dir;
    QString m_prog, m_list, m_status;
    QString m_updateUrl;   // the update manifest address the client is given
    QByteArray m_stub;
    bool m_terminated = false;
    bool m_started = false;
};

QTemporaryDir* AutoUpdateTest::s_certDir = nullptr;

} // namespace

TEST(AutoUpdateVersions, TextsBecomeVersionWords)
{
    struct Case { const char* text; qint32 ms, ls; };
    // Each word packs two 16-bit parts, high part first: "1.2.3" gives 1 * 65536 + 2 = 65538 and 3
    // * 65536 = 196608. A part that is no number turns its word into -1, so "1.2.3.x" keeps its
    // first word. A part that is too large keeps its low 16 bits: 70000 becomes 4464.
    const std::vector<Case> cases{
        {"1.2", 65538, 0},          {"1.2.0.1", 65538, 1},   {"1,2,0,1", 65538, 1},
        {"1.2.3", 65538, 196608},   {"7", 7 * 65536, 0},     {"1.2.3.x", 65538, -1},
        {"abc", -1, -1},            {"", -1, -1},            {"1.70000", 65536 + (70000 & 0xFFFF), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const tfvi v = TAutoUpdate::StringToVersion(QString::fromLatin1(c.text));
        EXPECT_EQ(v.versionms, c.ms);
        EXPECT_EQ(v.versionls, c.ls);
    }
    EXPECT_EQ(TAutoUpdate::VersionToString({65538, 1}), QStringLiteral("1.2.0.1"));
    // A word of -1 has all bits set, so each of its halves prints as 65535.
    EXPECT_EQ(TAutoUpdate::VersionToString({-1, -1}), QStringLiteral("65535.65535.65535.65535"));
}

TEST(AutoUpdateVersions, ComparisonWithTheInstalledFile)
{
    suite::test::ScratchDir dir;
    const QString program = dir.file(QStringLiteral("orlinde"));
    const QString data = dir.file(QStringLiteral("data.bin"));
    suite::test::writeFile(program, "x");
    suite::test::writeFile(data, "x");
    TAutoUpdate u;
    // Parsing and printing brings the suite version to the four-part form that the comparisons
    // below expect, however many parts the macro has.
    const QString suite = TAutoUpdate::VersionToString(TAutoUpdate::StringToVersion(QStringLiteral(SUITE_VERSION)));
    // The file holds just "x", so its version cannot come from its content.
    EXPECT_EQ(TAutoUpdate::VersionToString(u.GetFileVersion(program)), suite);

    struct Case { QString offered; QString file; bool newer; QString normalised; };
    const std::vector<Case> cases{
        {suite, program, false, suite},
        {newerVersion(), program, true, newerVersion()},
        {QStringLiteral("0.9"), program, false, QStringLiteral("0.9.0.0")},
        {QStringLiteral("1.2.3.x"), program, false, QStringLiteral("1.2.3.x")},   // unknown: skipped, unchanged
        {QStringLiteral("0.0.0.1"), data, true, QStringLiteral("0.0.0.1")},        // no version: always older
        {QString(), data, true, QString()},
        {QStringLiteral("1.0"), dir.file(QStringLiteral("missing")), true, QStringLiteral("1.0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered.toStdString() + " " + c.file.toStdString());
        // CheckVersions may rewrite the offered text in place, so it works on copies and the table
        // row stays as written.
        QString offered = c.offered, file = c.file;
        EXPECT_EQ(u.CheckVersions(offered, file), c.newer);
        EXPECT_EQ(offered, c.normalised);
        EXPECT_EQ(u.VersionCheck, vcAlways);
    }
}

TEST_F(AutoUpdateTest, NewerManifestWritesTheListAndStartsTheUpdater)
{
    const QString newer = newerVersion();
    const QString doc = serve("/f/doc", "new doc");
    // The entries mix a comma version, a backslash folder, an installer and two names that differ
    // from each other only in case. UPDATE.EXE carries the installed version and is left out of
    // the list, while update.exe is listed like an ordinary file. The client downloads none of
    // them: the request log below holds the manifest request alone.
    m_server.answers.insert("/manifest", {200, manifest({
        {".", m_server.url("/f/orlinde"), newer, "ORLINDE.EXE", sha256("main"), {}},
        {"plugs", m_server.url("/f/doc"), "2,1", "tempHestrin.doc", doc, {}},
        {".", m_server.url("/f/morvane"), QStringLiteral(SUITE_VERSION), "UPDATE.EXE", sha256("updater"), {}},
        {".", m_server.url("/f/update.exe"), "3", "update.exe", sha256("lower"), {}},
        {"tool\\qd", m_server.url("/f/quarvel"), "1.0", "quarvel", sha256("q"), {}},
        {".", m_server.url("/setup"), newer, "OrlindeSetup.EXE", sha256("setup"), " isInstaller=\"1\""},
    })});

    runCheck();

    ASSERT_TRUE(QFileInfo::exists(m_list)) << m_status.toStdString();
    const QByteArray written = suite::test::readFile(m_list);
    EXPECT_TRUE(written.contains("\r\n"));
    QByteArray golden = suite::test::readFile(suite::test::fixturePath(QStringLiteral("lots/VEL_AutoUp_A.golden.xml")));
    // The golden file has placeholders for what changes between runs or builds, such as the
    // scratch folder, the server's port and the version.
    golden.replace("@PROG@", m_prog.toUtf8())
        .replace("@URL@", m_server.url(QString()).toUtf8())
        .replace("@NEWER@", newer.toUtf8())
        .replace("@SHA_MAIN@", sha256("main").toUtf8())
        .replace("@SHA_DOC@", doc.toUtf8())
        .replace("@SHA_LOWER@", sha256("lower").toUtf8())
        .replace("@SHA_Q@", sha256("q").toUtf8())
        .replace("@SHA_SETUP@", sha256("setup").toUtf8());
    // The CRLF line ends were checked above; they are folded here so that the golden file can use
    // plain newlines.
    EXPECT_EQ(QByteArray(written).replace("\r\n", "\n").toStdString(), golden.toStdString());

    SUITE_REQUIRE_TOOL("xmllint");
    EXPECT_EQ(suite::test::runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), m_list}).exitCode, 0);

    EXPECT_TRUE(updaterStarted());
    // The marker holds the folder the updater worked on. The canonical path is compared because it
    // has no trailing slash and no symbolic links.
    EXPECT_EQ(suite::test::readFile(m_prog + QStringLiteral("updater-started")),
              QDir(m_prog).canonicalPath().toUtf8());
    EXPECT_TRUE(m_terminated);
    EXPECT_TRUE(m_started);
    EXPECT_TRUE(m_prompter->shown().empty());

    // The manifest was asked for once, with the client's headers.
    ASSERT_EQ(m_server.requests, QStringList{QStringLiteral("POST /manifest")});
    EXPECT_EQ(m_server.requestHeaders[0].value("accept-language"), "zh-CN");
    EXPECT_EQ(m_server.requestHeaders[0].value("accept-charset"), "utf-8");
}

TEST_F(AutoUpdateTest, SameVersionDoesNothing)
{
    // Both offers equal the installed version, so neither is newer and nothing is left for the
    // updater to do.
    m_server.answers.insert("/manifest", {200, manifest({
        {".", m_server.url("/f/orlinde"), QStringLiteral(SUITE_VERSION), "ORLINDE.EXE", sha256("main"), {}},
        {".", m_server.url("/f/morvane"), QStringLiteral(SUITE_VERSION), "UPDATE.EXE", sha256("u"), {}},
    })});
    runCheck();
    // The list is still written, with its files element alone.
    const QByteArray list = suite::test::readFile(m_list);
    EXPECT_TRUE(list.contains("<files MainAppName=\"" + m_prog.toUtf8() + "orlinde\"/>")) << list.toStdString();
    EXPECT_FALSE(list.contains("<file "));
    // An absence cannot be waited for, so this gives a wrongly started updater time to write its
    // marker before the check.
    QTest::qWait(300);
    EXPECT_FALSE(QFileInfo::exists(m_prog + QStringLiteral("updater-started")));
    EXPECT_FALSE(m_terminated);
    EXPECT_TRUE(m_status.isEmpty());
    EXPECT_TRUE(m_prompter->shown().empty());
}

TEST_F(AutoUpdateTest, NewerUpdaterIsReplacedFirstWhenItsDigestMatches)
{
    // The new bytes differ from the installed stub, so the comparison after the check proves a
    // replacement.
    QByteArray fresh = m_stub;
    fresh.append("\nnewer updater");   // trailing bytes leave the program runnable
    // Unlike listed files, the updater is fetched by the client itself, so its address must really
    // answer.
    const QString digest = serve("/f/morvane", fresh);
    m_server.answers.insert("/manifest", {200, manifest({
        {".", m_server.url("/f/morvane"), newerVersion(), "UPDATE.EXE", digest, {}},
        {"plugs", m_server.url("/f/doc"), "3", "tempHestrin.doc", sha256("d"), {}},
    })});
    runCheck();
    EXPECT_EQ(suite::test::readFile(m_prog + QStringLiteral("morvane")), fresh);
    // A downloaded file is not executable by itself, and without this permission the new updater
    // could not be started.
    EXPECT_TRUE(QFileInfo(m_prog + QStringLiteral("morvane")).isExecutable());
    const QByteArray list = suite::test::readFile(m_list);
    // The client has already replaced the updater, so only the document remains for the list.
    EXPECT_FALSE(list.contains("UPDATE.EXE"));
    EXPECT_TRUE(list.contains(">tempHestrin.doc</file>"));
    EXPECT_TRUE(updaterStarted());
    EXPECT_TRUE(m_server.requests.contains(QStringLiteral("HEAD /f/morvane")));
    EXPECT_TRUE(m_server.requests.contains(QStringLiteral("GET /f/morvane")));
    // No download is left behind in the runtime folder.
    EXPECT_TRUE(QDir(TUpdateClient::listFolder()).entryList({QStringLiteral("*.tmp")}, QDir::Files).isEmpty());
}

TEST_F(AutoUpdateTest, UpdaterWithAWrongDigestIsRefused)
{
    serve("/f/morvane", "an updater someone else built");
    // The manifest promises the digest of other bytes than those served, so the download succeeds
    // and the comparison fails.
    m_server.answers.insert("/manifest", {200, manifest({
        {".", m_server.url("/f/morvane"), newerVersion(), "UPDATE.EXE", sha256("the published updater"), {}},
    })});
    runCheck();
    EXPECT_EQ(suite::test::readFile(m_prog + QStringLiteral("morvane")), m_stub);
    const QString failed = QStringLiteral("升级失败，不能完成自动升级，请下载升级程序来完成升级！");
    EXPECT_EQ(m_status, failed);
    // The failure is shown even on a timer check, exactly once and with the same text as the
    // status.
    EXPECT_EQ(m_prompter->messages(), QStringList{failed});
    QTest::qWait(300);
    EXPECT_FALSE(QFileInfo::exists(m_prog + QStringLiteral("updater-started")));
    EXPECT_FALSE(m_terminated);
    EXPECT_TRUE(QDir(TUpdateClient::listFolder()).entryList({QStringLiteral("*.tmp")}, QDir::Files).isEmpty());
}

TEST_F(AutoUpdateTest, ManifestsThatLeaveTheProgramFolderOrLackDigestsAreRefused)
{
    // A well-formed digest, so that the folder, name and address cases are refused for their own
    // fault and not for this one.
    const QString good = sha256("x");
    struct Case { const char* what; Entry entry; };
    const std::vector<Case> cases{
        {"parent folder", {"../elsewhere", m_server.url("/f/x"), "1", "x.dll", good, {}}},
        {"absolute folder", {"/etc", m_server.url("/f/x"), "1", "x.conf", good, {}}},
        {"system folder", {"|SYS|", m_server.url("/f/x"), "1", "x.dll", good, {}}},
        {"file name with a folder", {".", m_server.url("/f/x"), "1", "../x.dll", good, {}}},
        {"no digest", {"plugs", m_server.url("/f/x"), "1", "x.doc", {}, {}}},
        {"malformed digest", {"plugs", m_server.url("/f/x"), "1", "x.doc", "abc", {}}},
        {"plain http", {"plugs", "http://127.0.0.1/f/x", "1", "x.doc", good, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_status.clear();
        QFile::remove(m_list);
        // The first entry is valid in each round. That no list appears shows that one bad entry
        // refuses the whole manifest, not just itself.
        m_server.answers.insert("/manifest", {200, manifest({
            {"plugs", m_server.url("/f/ok"), "9", "fine.doc", good, {}}, c.entry})});
        runCheck();
        EXPECT_EQ(m_status, QStringLiteral("发现有升级文件，升级出现错误！"));
        EXPECT_FALSE(QFileInfo::exists(m_list));
        EXPECT_FALSE(m_terminated);
    }
    // One wait after the loop is enough, since a marker written in an earlier round would still be
    // there.
    QTest::qWait(300);
    EXPECT_FALSE(QFileInfo::exists(m_prog + QStringLiteral("updater-started")));
    // Seen from the program folder, "../elsewhere" would be this sibling folder in the scratch
    // directory.
    EXPECT_FALSE(QFileInfo::exists(m_dir.file(QStringLiteral("elsewhere"))));
}

TEST_F(AutoUpdateTest, UntrustedServerIsNotAsked)
{
    // With an unknown certificate the TLS handshake fails before an HTTP request is sent, so the
    // server logs nothing.
    trust(false);
    m_server.answers.insert("/manifest", {200, manifest({
        {".", m_server.url("/f/orlinde"), newerVersion(), "ORLINDE.EXE", sha256("main"), {}}})});
    runCheck();
    EXPECT_FALSE(QFileInfo::exists(m_list));
    EXPECT_TRUE(m_server.requests.isEmpty());
    EXPECT_TRUE(m_status.isEmpty());

    // Nor is an address that is not https, and nothing happens without one.
    trust(true);
    // Trust is back and the port is the same, so only the scheme can be the reason for the
    // refusal.
    m_updateUrl = QStringLiteral("http://127.0.0.1:%1/manifest").arg(m_server.serverPort());
    runCheck();
    m_updateUrl.clear();
    runCheck();
    EXPECT_TRUE(m_server.requests.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m_list));
}

TEST_F(AutoUpdateTest, AnswersThatAreNotManifestsChangeNothing)
{
    // Entities are decoded first: an escaped manifest is still a manifest.
    QByteArray escaped = manifest({{".", m_server.url("/f/orlinde"), newerVersion(), "ORLINDE.EXE", sha256("m"), {}}});
    escaped.replace("<", "&lt;").replace(">", "&gt;");
    m_server.answers.insert("/manifest", {200, escaped});
    runCheck();
    EXPECT_TRUE(QFileInfo::exists(m_list));
    EXPECT_TRUE(updaterStarted());

    // The three answers fail in different ways: a well-formed manifest under status 500, a page
    // that is no manifest, and an update element without files.
    for (const HttpsTestServer::Answer& a : {HttpsTestServer::Answer{500, manifest({})},
                                             HttpsTestServer::Answer{200, "<html>busy</html>"},
                                             HttpsTestServer::Answer{200, "<?xml version=\"1.0\"?><update/>"}}) {
        // The successful check above left a list, which would hide the result of these rounds.
        QFile::remove(m_list);
        m_server.answers.insert("/manifest", a);
        runCheck(false);
        EXPECT_FALSE(QFileInfo::exists(m_list));
        EXPECT_TRUE(m_status.isEmpty());
    }
    // No internet: the menu says so, the timer says nothing.
    TAutoUpdate update;
    // Built by hand because runCheck's hook reports a connection each time.
    TUpdateClient client(update);
    client.updateUrl = m_updateUrl;
    client.hooks.internetConnected = [] { return false; };
    m_prompter->clear();
    client.actUpdateExecute(true);
    EXPECT_TRUE(m_prompter->shown().empty());
    client.actUpdateExecute(false);
    EXPECT_EQ(m_prompter->messages(),
              QStringList{QStringLiteral("系统需要连接互联网上的远程服务器查看是否有新版本发布，您目前不能访问互联网。请您检查网络。")});
}

TEST(AutoUpdateFetch, SilentServerTimesOutAndIsTriedOnceMore)
{
    // Accepts connections and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    int connections = 0;
    QList<QTcpSocket*> held;
    // The sockets are accepted and held open, so the client meets silence and not a closed
    // connection, and has to rely on its own time limit.
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = silent.nextPendingConnection()) {
            ++connections;
            held << s;
        }
    });
    TAutoUpdate update;
    TUpdateClient client(update);
    // Small limits keep the two attempts short.
    client.timeouts.connectMs = 200;
    client.timeouts.responseMs = 400;
    suite::test::ScratchDir dir;
    const QString out = dir.file(QStringLiteral("m.xml"));
    EXPECT_TRUE(client.velHttp_GetUpdataXmlByUrl(QStringLiteral("https://127.0.0.1:%1/manifest").arg(silent.serverPort()), out)
                    .isEmpty());
    // The first attempt and one retry; a further retry would raise the count to 3.
    EXPECT_EQ(connections, 2);
    EXPECT_FALSE(QFileInfo::exists(out));
    qDeleteAll(held);
}
