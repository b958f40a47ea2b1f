// The workbench's update check against a local HTTPS server: nothing asked
// while there is no address; with one, the manifest read from the address,
// the updater replaced only with the digest the manifest gives, then
// started and the workbench ended.

#include "WorkbenchTestSupport.h"

#include "tests/support/HttpsTestServer.h"

#include "cost/shell/Unit_Kzj.h"
#include "suite_version.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTest>

#include <gtest/gtest.h>

using namespace cost;

namespace {

QString newerVersion()
{
    QStringList parts = QStringLiteral(SUITE_VERSION).split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    parts[3] = QString::number(parts[3].toInt() + 1);
    return parts.join(QLatin1Char('.'));
}

// Running this script leaves a file named updater-started in its working folder, which is how a
// test sees that it ran; the old script does nothing. Their bytes differ, so reading the updater
// back tells which of the two is in place.
const QByteArray kNewUpdater = "#!/bin/sh\ntouch updater-started\n";
const QByteArray kOldUpdater = "#!/bin/sh\nexit 0\n";

class WorkbenchUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        SUITE_REQUIRE_TOOL("openssl");
        ASSERT_TRUE(HttpsTestServer::makeCertificate(m_certs.path()));
        ASSERT_TRUE(m_server.startWith(m_certs.path()));
        // The default configuration belongs to the whole process: it is saved before the test's
        // certificate is added, and TearDown puts it back so that later tests don't trust that
        // certificate.
        m_savedSsl = QSslConfiguration::defaultConfiguration();
        QSslConfiguration conf = m_savedSsl;
        conf.addCaCertificates(QList<QSslCertificate>{m_server.certificate});
        QSslConfiguration::setDefaultConfiguration(conf);

        m_updater = m_env.programDir() + QStringLiteral("/morvane");
        suite::test::writeFile(m_updater, kOldUpdater);
        QFile::setPermissions(m_updater, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_window.FormCreate({});
        m_window.internetConnected = [] { return true; };
    }
    void TearDown() override { QSslConfiguration::setDefaultConfiguration(m_savedSsl); }

    // A manifest offering one file; the updater's entry unless told.
    void offer(const QString& url, const QString& digest, const QString& name = QStringLiteral("UPDATE.EXE"))
    {
        // A repeated offer replaces the answer for /manifest. The version is above the built one,
        // so the file counts as new. The four-argument arg() fills its places in one pass, so a
        // percent sign in the URL is not taken for a place.
        m_server.answers.insert("/manifest",
                                {200, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><update><files>"
                                                     "<file path=\"\" url=\"%1\" lastver=\"%2\" size=\"1\" "
                                                     "needRestart=\"1\" sha256=\"%3\">%4</file></files></update>")
                                          .arg(url, newerVersion(), digest, name)
                                          .toUtf8()});
        m_window.G.gUpdateUrl = m_server.url(QStringLiteral("/manifest"));
        // Run after the address is set, so that the update action's rule takes it into account.
        m_window.UpdateActions();
    }
    static QString sha256(const QByteArray& bytes)
    {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }

    QTemporaryDir m_certs;
    HttpsTestServer m_server;
    QSslConfiguration m_savedSsl;
    // Declared before m_window, so the program folder and the prompter are in place when the
    // window is built and stay until it has been destroyed.
    costtest::WorkbenchEnvironment m_env;
    Tfrm_ztKzj m_window{quarvelEdition()};
    QString m_updater;
};

} // namespace

TEST_F(WorkbenchUpdate, NoAddressNoRequestAndOfflineOnlyTheMenuSays)
{
    m_window.UpdateActions();
    EXPECT_FALSE(m_window.currentRule(QStringLiteral("act0_update")).enabled);
    // When offline, true stays silent and false reports it, as the second half shows; without an
    // address both do nothing.
    m_window.act0_updateExecute(true);
    m_window.act0_updateExecute(false);
    EXPECT_TRUE(m_server.requests.isEmpty());
    EXPECT_TRUE(m_env.prompts->messages().isEmpty());

    offer(m_server.url(QStringLiteral("/u")), sha256(kNewUpdater));
    EXPECT_TRUE(m_window.currentRule(QStringLiteral("act0_update")).enabled);
    m_window.internetConnected = [] { return false; };
    m_window.act0_updateExecute(true);
    EXPECT_TRUE(m_env.prompts->messages().isEmpty());
    m_window.act0_updateExecute(false);
    EXPECT_EQ(m_env.prompts->messages(),
              QStringList{QStringLiteral("系统需要连接互联网上的远程服务器查看是否有新版本发布，您目前不能访问互联网。请您检查网络。")});
    EXPECT_TRUE(m_server.requests.isEmpty());
}

TEST_F(WorkbenchUpdate, UpdaterKeptUnlessTheDownloadIsSoundAndMatches)
{
    const QString failed = QStringLiteral("升级失败，不能完成自动升级，请下载升级程序来完成升级！");
    struct Case {
        const char* label;
        HttpsTestServer::Answer download;
        QString digest;
        QStringList messages;
    };
    // Each case breaks one condition. The 404 answer comes with the right digest for its body, so
    // only the status can cause the refusal; the other answers 200 with the new script, so only
    // the digest can.
    const std::vector<Case> cases = {
        {"not found", {404, "gone"}, sha256("gone"), {failed}},
        {"digest differs", {200, kNewUpdater}, sha256("something else"), {failed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        m_env.prompts->clear();
        m_server.requests.clear();
        m_server.answers.insert("/u", c.download);
        offer(m_server.url(QStringLiteral("/u")), c.digest);
        QSignalSpy closed(&m_window, &Tfrm_ztKzj::closed);
        m_window.act0_updateExecute(true);
        EXPECT_EQ(m_env.prompts->messages(), c.messages);
        EXPECT_EQ(m_env.prompts->shown().back().caption, QStringLiteral("提示信息"));
        EXPECT_EQ(suite::test::readFile(m_updater), kOldUpdater);
        EXPECT_EQ(closed.count(), 0);
        // The manifest comes from the address every time.
        EXPECT_TRUE(m_server.requests.contains(QStringLiteral("POST /manifest")));
    }

    // A manifest that breaks the rules (a plain-http download) is refused whole.
    m_env.prompts->clear();
    // The digest is that of the new script, so the refusal comes from the address alone; it has
    // its own message, unlike the failed downloads above.
    offer(QStringLiteral("http://127.0.0.1/u"), sha256(kNewUpdater));
    m_window.act0_updateExecute(true);
    EXPECT_EQ(m_env.prompts->messages(), QStringList{QStringLiteral("发现有升级文件，但升级出现错误！")});
    EXPECT_EQ(suite::test::readFile(m_updater), kOldUpdater);
}

TEST_F(WorkbenchUpdate, MissingUpdaterKeepsTheWorkbenchRunning)
{
    ASSERT_TRUE(QFile::remove(m_updater));
    // The file is served with its right digest and isn't the updater's own entry, so the missing
    // program is all that stops the update.
    m_server.answers.insert("/r", {200, "report"});
    offer(m_server.url(QStringLiteral("/r")), sha256("report"), QStringLiteral("report.fr3"));
    QSignalSpy closed(&m_window, &Tfrm_ztKzj::closed);
    m_window.act0_updateExecute(true);
    EXPECT_EQ(m_env.prompts->messages(),
              (QStringList{QStringLiteral("丢失升级程序，不能完成升级！"),
                           QStringLiteral("升级失败，不能完成自动升级，请下载升级程序来完成升级！！")}));
    EXPECT_EQ(closed.count(), 0);
    EXPECT_FALSE(m_window.updaterStarted);
}

TEST_F(WorkbenchUpdate, SoundUpdaterIsStartedAndTheWorkbenchEnds)
{
    m_server.answers.insert("/u", {200, kNewUpdater});
    offer(m_server.url(QStringLiteral("/u")), sha256(kNewUpdater));
    QSignalSpy closed(&m_window, &Tfrm_ztKzj::closed);
    m_window.act0_updateExecute(true);
    EXPECT_TRUE(m_env.prompts->messages().isEmpty()) << m_env.prompts->messages().join('|').toStdString();
    EXPECT_EQ(suite::test::readFile(m_updater), kNewUpdater);
    EXPECT_TRUE(m_window.updaterStarted);
    EXPECT_EQ(closed.count(), 1);
    // The script runs in its own process and may finish after the action returns, so its file is
    // waited for. touch uses a relative path: finding the file here also shows that the script was
    // started in the program folder.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QFileInfo::exists(m_env.programDir() + QStringLiteral("/updater-started")); }, suite::test::kPatienceMs));
}
