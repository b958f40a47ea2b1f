// The platform's tender-version question over HTTPS against a local TLS
// server whose self-signed certificate openssl makes for the test.

#include "OpenSaveSupport.h"

#include "common/velCommon.h"
#include "common/update/VersionCheck.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace opensave;
using suite::test::runTool;

namespace {

// Checks how the tender-version question is answered, first the bare rules for a status and body,
// then the whole exchange with a local HTTPS server. SetUp makes two certificates and adds one of
// them to Qt's process-wide default configuration; TearDown puts the earlier configuration back.
// The server lives in the test's own thread, so it can answer only while the call under test runs
// an event loop. Tests set status, body or hang before the call and look at requests after it.
// Getting no answer counts as current, while an unreadable answer with status 200 does not.
TEST(VersionCheck, AnswerRules)
{
    struct Case { int status; const char* body; bool current; };
    // The body matters only with status 200: 404 with data false still counts as current. Within
    // 200, state must be 1 and data true, each as text or as a JSON value, and what is missing or
    // unclear counts as outdated. A body of blanks is the exception and counts as current. One
    // with escaped quotes is decoded before it is parsed.
    const Case cases[] = {
        {200, R"({"state":"1","data":false})", false},
        {200, R"({"state":"1","data":true})", true},
        {200, R"({"state":"1","data":"TRUE"})", true},
        {200, R"({"state":1,"data":"false"})", false},
        {200, R"({"state":"0","data":true})", false},
        {200, R"({"state":"1"})", false},
        {200, R"({"state":"1","data":"maybe"})", false},
        {200, R"([1,2])", false},
        {200, "<html>not json</html>", false},
        {200, "   ", true},
        {200, "{&quot;state&quot;:&quot;1&quot;,&quot;data&quot;:true}", true},
        {500, "oops", true},
        {404, R"({"state":"1","data":false})", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tenderVersionAnswer(c.status, QByteArray(c.body)), c.current) << c.status << " " << c.body;
    // 20013 is 0x4E2D, 中, and 0x6587 is 文; an entity that is not known stays as it was written.
    EXPECT_EQ(decodeHtmlEntities(QStringLiteral("a&amp;b&#20013;&#x6587;&unknown;")), QStringLiteral("a&b中文&unknown;"));
}

// A one-shot HTTPS server: answers every request with the set status and
// body, or never answers.
class TestServer : public QObject {
public:
    TestServer(const QString& certFile, const QString& keyFile)
    {
        QFile k(keyFile);
        k.open(QIODevice::ReadOnly);
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(QSslCertificate::fromPath(certFile).value(0));
        conf.setPrivateKey(QSslKey(k.readAll(), QSsl::Rsa));
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        server.setSslConfiguration(conf);
        connect(&server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
                // Bytes may have arrived before readyRead was connected, and no signal would come
                // for those again, so they are picked up here.
                if (s->bytesAvailable())
                    onData(s);
            }
        });
        // Port 0 lets the system choose a free port, which url() then reads back.
        server.listen(QHostAddress::LocalHost, 0);
    }
    QString url() const
    {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(server.serverPort()).arg(QLatin1String(kTenderVersionPath));
    }

    int status = 200;
    QByteArray body;
    bool hang = false;
    QList<QByteArray> requests;

private:
    void onData(QTcpSocket* s)
    {
        QByteArray& buf = buffers[s];
        buf += s->readAll();
        // A request can arrive in several reads, so each socket's bytes are gathered until the
        // headers' closing blank line is there and then as many more as Content-Length says: with
        // end at 200 and a length of 40, 244 bytes are needed. The 15 below is the length of the
        // header name with its colon, and trimmed() drops the carriage return that the split
        // leaves.
        const qsizetype end = buf.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray& line : buf.left(end).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        if (buf.size() < end + 4 + length)
            return;
        requests << buf;
        // The request is recorded before this return, so a test can tell a silent server from one
        // that was not reached.
        if (hang)
            return;
        s->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\nContent-Length: "
                 + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Output still waiting is sent before the socket closes, so the answer is not cut off.
        s->disconnectFromHost();
    }

    QSslServer server;
    QHash<QTcpSocket*, QByteArray> buffers;
};

class VersionCheckServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QSslSocket::supportsSsl())
            SUITE_MISSING_PIECE("Qt has no TLS backend (its OpenSSL plugin)");
        SUITE_REQUIRE_TOOL("openssl");
        for (const char* name : {"trusted", "stranger"}) {
            const QString cert = dir.file(QString::fromLatin1(name) + QStringLiteral(".crt"));
            const QString key = dir.file(QString::fromLatin1(name) + QStringLiteral(".key"));
            const auto r = runTool(QStringLiteral("openssl"),
                                   {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                                    "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                                    "subjectAltName=IP:127.0.0.1"});
            ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        }
        saved = QSslConfiguration::defaultConfiguration();
        QSslConfiguration conf = saved;
        // stranger.crt is left out, which is what makes a server using it untrusted.
        conf.addCaCertificates(QSslCertificate::fromPath(dir.file(QStringLiteral("trusted.crt"))));
        QSslConfiguration::setDefaultConfiguration(conf);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp gave up early; saved is then still null and must not
        // become the default.
        if (!saved.isNull())
            QSslConfiguration::setDefaultConfiguration(saved);
    }
    std::unique_ptr<TestServer> server(const char* name = "trusted")
    {
        return std::make_unique<TestServer>(dir.file(QString::fromLatin1(name) + QStringLiteral(".crt")),
                                            dir.file(QString::fromLatin1(name) + QStringLiteral(".key")));
    }

    suite::test::ScratchDir dir;
    QSslConfiguration saved;
    const HttpTimeouts quick{1500, 1500};
};

TEST_F(VersionCheckServer, NewerSameMalformedAndServerError)
{
    struct Case { const char* what; int status; QByteArray body; bool current; };
    const Case cases[] = {
        {"newer version at the platform", 200, R"({"state":"1","data":false})", false},
        {"same version", 200, R"({"state":"1","data":"true"})", true},
        {"malformed answer", 200, "<html>maintenance</html>", false},
        {"server error", 500, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = server();
        s->status = c.status;
        s->body = c.body;
        // B1 goes out as xm_xmfb_id and P1 as xm_zbxm_id, the reverse of the argument order. The
        // body check below would show two arguments swapped, which the compiler can't, as they are
        // all strings.
        EXPECT_EQ(velHttp_zbwjbbh(s->url(), QStringLiteral("B1"), QStringLiteral("P1"), QStringLiteral("3"),
                                  QStringLiteral("1"), quick),
                  c.current);
        ASSERT_EQ(s->requests.size(), 1);
        const QByteArray& req = s->requests.first();
        EXPECT_TRUE(req.startsWith("POST /ggzy/ananymous/zbwj/getZbwjbbh HTTP/1.1\r\n"));
        EXPECT_TRUE(req.contains("\r\nContent-Type: text/html\r\n"));
        EXPECT_TRUE(req.contains("\r\nAccept-Language: zh-CN\r\n"));
        EXPECT_TRUE(req.endsWith("\r\n\r\nxm_zbxm_id=P1&xm_xmfb_id=B1&pslb=1&bbh=3"));
    }
}

TEST_F(VersionCheckServer, UnreachableSilentOrUntrustedCountsAsCurrent)
{
    {
        SCOPED_TRACE("unreachable");
        QString url;
        {
            auto s = server();
            url = s->url();
        }   // closed: nothing listens on that port any more
        EXPECT_TRUE(velHttp_zbwjbbh(url, {}, QStringLiteral("P1"), QStringLiteral("3"), QStringLiteral("1"), quick));
    }
    {
        SCOPED_TRACE("no answer");
        auto s = server();
        s->hang = true;
        EXPECT_TRUE(velHttp_zbwjbbh(s->url(), {}, QStringLiteral("P1"), QStringLiteral("3"), QStringLiteral("1"),
                                    HttpTimeouts{1500, 300}));
        EXPECT_EQ(s->requests.size(), 1);
    }
    {
        SCOPED_TRACE("certificate not trusted");
        auto s = server("stranger");
        // The body says outdated, so a result of current cannot come from a reply that was read
        // after all.
        s->body = R"({"state":"1","data":false})";
        EXPECT_TRUE(velHttp_zbwjbbh(s->url(), {}, QStringLiteral("P1"), QStringLiteral("3"), QStringLiteral("1"), quick));
        EXPECT_TRUE(s->requests.isEmpty());   // the request never went to an unchecked peer
    }
    {
        SCOPED_TRACE("plain http and no address");
        auto s = server();
        QString url = s->url();
        // Only the scheme changes: the server still listens on that port, so the empty request
        // list at the end is no matter of an unreachable address.
        url.replace(QStringLiteral("https://"), QStringLiteral("http://"));
        EXPECT_TRUE(velHttp_zbwjbbh(url, {}, QStringLiteral("P1"), QStringLiteral("3"), QStringLiteral("1"), quick));
        EXPECT_TRUE(velHttp_zbwjbbh(QString(), {}, QStringLiteral("P1"), QStringLiteral("3"), QStringLiteral("1")));
        EXPECT_TRUE(s->requests.isEmpty());
    }
}

TEST_F(VersionCheckServer, AnOutdatedTenderStopsTheOpenAndClosesTheProgram)
{
    const QString pkg = dir.file(QStringLiteral("tender.egp"));
    ASSERT_TRUE(test::makeSample(pkg, dir.file(QStringLiteral("src"))));
    auto s = server();
    s->body = R"({"state":"1","data":false})";
    test::OpenRun run(dir.file(QStringLiteral("work")));
    run.options.versionServiceUrl = s->url();
    run.options.timeouts = quick;
    EXPECT_EQ(run.open(pkg), OpenOutcome::ProgramCloses);
    EXPECT_EQ(run.prompter.messages().last(), QStringLiteral("该文件不是最新版本的文件，招标文件有变更，请重新下载！"));
    EXPECT_EQ(run.hooks.closed, 1);
    EXPECT_FALSE(run.state.gTenderOpen);
    ASSERT_EQ(s->requests.size(), 1);
    // The test passes no ids itself; the open has to take them, and the 3 for bbh, from the
    // package.
    EXPECT_TRUE(s->requests.first().endsWith(
        "xm_zbxm_id=P20261217000001&xm_xmfb_id=B0000000000000000000000000000001&pslb=1&bbh=3"));
    velCommon::UnlockProjectFile();
}

} // namespace
