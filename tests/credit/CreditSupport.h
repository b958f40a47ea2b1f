/*
 * Gives the credit tests one fixture that runs a CxkLibrary against a local HTTPS server and a
 * scratch SQLite file. A key and certificate are made once for the suite; each test then starts
 * the server, trusts the certificate, redirects the settings, installs a scripted prompter and
 * fills in the library's scope. A test sets canned replies with answer() and ok(), calls the
 * library, and reads the outcome from the server's recorded requests, the prompter and sql(). SSL
 * defaults, settings path, prompter and token key are process-wide, so TearDown has to put them
 * back.
 */
#pragma once
// A tender database, the settings and a local HTTPS platform for the credit
// library's tests. The platform's certificate is made by openssl for the run
// and trusted in-process; its host is the configured platform address.

#include "content/credit/CxkLibrary.h"
#include "content/credit/CxkStore.h"
#include "common/ServiceToken.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "tests/support/HttpsTestServer.h"
#include "tests/support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>

#include <gtest/gtest.h>

namespace credittest {

// Set as the service key in SetUp and used again by tokenSubject() to recompute signatures, so
// both sides have to share this constant.
inline const QString kTokenKey = QStringLiteral("0123456789abcdef0123456789abcdef");

class CreditTest : public ::testing::Test {
protected:
    // Without openssl this returns early and leaves s_certDir null, so SetUp must check for the
    // tool before it reads the certificate files.
    static void SetUpTestSuite()
    {
        if (!suite::test::haveTool(QStringLiteral("openssl")))
            return;
        s_certDir = new QTemporaryDir;
        // The certificate names the IP address as its subject alternative name, because that is
        // what the TLS client matches against the host it connects to. -nodes leaves the key
        // unencrypted, so it loads without a passphrase.
        const auto r = suite::test::runTool(
            QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
             QStringLiteral("-keyout"), s_certDir->filePath(QStringLiteral("key.pem")), QStringLiteral("-out"),
             s_certDir->filePath(QStringLiteral("cert.pem")), QStringLiteral("-days"), QStringLiteral("2"),
             QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=IP:127.0.0.1")});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete s_certDir;
        s_certDir = nullptr;
    }

    void SetUp() override
    {
        SUITE_REQUIRE_TOOL("openssl");
        SUITE_REQUIRE_TOOL("sqlite3");
        // value(0) yields a null certificate when the PEM text holds none, where plain indexing
        // would go out of range; the assertion below then stops the test.
        server.certificate = QSslCertificate::fromData(
            suite::test::readFile(s_certDir->filePath(QStringLiteral("cert.pem"))), QSsl::Pem).value(0);
        server.key = QSslKey(suite::test::readFile(s_certDir->filePath(QStringLiteral("key.pem"))), QSsl::Ec);
        ASSERT_FALSE(server.certificate.isNull());
        // No port is given, so the system picks a free one. Addresses from server.url() make sense
        // only after this call.
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        // Must be saved before trust() runs, which builds on this copy; TearDown restores it.
        savedSsl = QSslConfiguration::defaultConfiguration();
        trust(true);
        // Redirected before the first write, so the settings below land in a scratch file.
        platform::SettingsStore::overrideCurrentUserPath(dir.file(QStringLiteral("registry.ini")));
        // The port here differs from the server's port in FCXKURL, so the tests that expect
        // success depend on the port not being compared.
        settings().writeString(QStringLiteral("Software/Orlinde/Platform"), QStringLiteral("PlatformUrl"),
                               QStringLiteral("https://127.0.0.1:1"));
        settings().writeString(QStringLiteral("Software/Orlinde/Platform"), QStringLiteral("CreditAttachmentUrl"),
                               server.url(QStringLiteral("/fj")));
        ServiceToken::setServiceTokenKey(kTokenKey);
        auto p = std::make_unique<platform::ScriptedPrompter>();
        // The raw pointer is taken before ownership moves on, since p is empty afterwards. It
        // stays usable until TearDown removes the instance.
        prompter = p.get();
        platform::Prompter::setInstance(std::move(p));

        db = dir.file(QStringLiteral("khddb.s3db"));
        lib.gTenderDbFile = db;
        lib.FLB = QStringLiteral("0");
        lib.FDIRID = QStringLiteral("dir-1");
        lib.FBID = QStringLiteral("pkg-1");
        // The sync test finds this value unchanged in the UGUID column.
        lib.FURL_MD5 = QStringLiteral("0cc175b9c0f1b6a831c399e269772661");
        lib.FCXKURL = server.url(QStringLiteral("/cxk"));
        lib.FZTMC = QStringLiteral("某某建设有限公司");
        lib.FGYSBH = QStringLiteral("G001");
        quick(lib);
    }
    void TearDown() override
    {
        QSslConfiguration::setDefaultConfiguration(savedSsl);
        platform::Prompter::setInstance(nullptr);
        ServiceToken::setServiceTokenKey({});
        platform::SettingsStore::overrideCurrentUserPath({});
    }

    // Short passes and time-outs: attempts at 0, 0.6 and 1.2 s of a 1.6 s wait.
    static void quick(credit::CxkLibrary& l)
    {
        l.schedule.passMs = 100;
        l.timeouts = {1500, 600};
    }

    void trust(bool yes)
    {
        // Starts from the saved configuration each time, so trust(false) really drops the
        // certificate that an earlier trust(true) added.
        QSslConfiguration conf = savedSsl;
        if (yes)
            conf.addCaCertificates(QList<QSslCertificate>{server.certificate});
        QSslConfiguration::setDefaultConfiguration(conf);
    }

    static platform::SettingsStore& settings() { return platform::SettingsStore::currentUser(); }

    // Tests call this again for the same path to change the reply between two synchronisations.
    void answer(const char* path, const QByteArray& body, int status = 200, int delayMs = 0)
    {
        server.answers.insert(QByteArray(path), HttpsTestServer::Answer{.status = status, .body = body, .delayMs = delayMs});
    }
    static QByteArray ok(const QJsonArray& data)
    {
        return QJsonDocument(QJsonObject{{QStringLiteral("state"), QStringLiteral("1")},
                                         {QStringLiteral("data"), data}})
            .toJson(QJsonDocument::Compact);
    }

    // One value per row, columns joined by "|".
    QStringList sql(const QString& statement) const
    {
        // A separate process reads the file, so it sees what has been committed and not what a
        // connection still holds. Empty lines are dropped, so no rows gives an empty list; a NULL
        // column prints as nothing between its bars.
        const auto r = suite::test::runTool(QStringLiteral("sqlite3"), {db, statement});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    static inline QTemporaryDir* s_certDir = nullptr;
    // Members are destroyed in reverse order, so the library goes first, then the server, and the
    // directory holding their files last.
    suite::test::ScratchDir dir;
    HttpsTestServer server;
    QSslConfiguration savedSsl;
    // Not owned; platform::Prompter holds the object.
    platform::ScriptedPrompter* prompter = nullptr;
    QString db;
    credit::CxkLibrary lib;
};

} // namespace credittest
