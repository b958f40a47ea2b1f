// The mobile-certificate client against a fake trading platform on the
// HTTPS test server (a certificate made by openssl, trusted in-process),
// its waits in milliseconds: the QR request's retries and its form, the
// scan dialog's polls, errors and close, the end notice, the requests'
// headers and bodies against hand-written goldens, both answer forms, the
// SM2 wrap checked by openssl pkeyutl, and the window's QR code read back
// by zbarimg.

#include "common/ServiceToken.h"
#include "export/ca/ShowEwmnr.h"
#include "export/ca/Unit_Dunmere_YDZS.h"
#include "export/forms/UnitShowEwmnr.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"

#include "tests/export/ZzhlService.h"
#include "tests/support/HttpsTestServer.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QSslConfiguration>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

using exportca::TDunmereYdzsApp;
using suite::test::readFile;
using suite::test::runTool;

namespace {

// These paths serve twice: Platform::addresses builds the client's URLs from them, and the tests
// use the same constants as keys for the server's answers and for picking out its recorded
// requests.
const QByteArray kQrPath = "/data/api/bxt/ylq/applyQrCode";
const QByteArray kPollPath = "/data/api/bxt/ylq/getInterval";
const QByteArray kQuitPath = "/data/api/bxt/ylq/finishTradeChannel";
// Platform installs this key for the whole process, and expectValidToken signs with it again to
// check what the client sent.
const QString kTokenKey = QStringLiteral("0123456789abcdef0123456789abcdef");

// responseTimeoutMs has to stay well below the 900 ms delay that the network-error test gives its
// late answers; if it were longer, those answers would arrive as good ones and the test would
// prove nothing.
exportca::TYdzsTimings fastTimings()
{
    exportca::TYdzsTimings t;
    t.passMs = 40;
    t.stepMs = 10;
    t.timer1Ms = 20;
    t.tickMs = 15;
    t.stopWaitMs = 20;
    t.connectTimeoutMs = 3000;
    t.responseTimeoutMs = 400;
    return t;
}

// The body is sent as given, so an empty one with status 200 stands for an answer without content,
// as opposed to an HTTP error.
HttpsTestServer::Answer json(const QByteArray& body, int status = 200, int delayMs = 0)
{
    HttpsTestServer::Answer a;
    a.status = status;
    a.body = body;
    a.delayMs = delayMs;
    a.contentType = "application/json; charset=utf-8";
    return a;
}

// Here "data" is a nested object. The other form, where "data" is a string holding JSON text, is
// written out by hand in the test of the answer forms.
QByteArray answer(const QString& state, const QJsonObject& data)
{
    return QJsonDocument(QJsonObject{{"state", state}, {"data", data}}).toJson(QJsonDocument::Compact);
}

// A default QJsonValue is null, so leaving out the second argument leaves the certificate member
// out altogether. Any other value goes in unchecked, which lets a test send a string where an
// object belongs.
QByteArray pollAnswer(const QString& status, const QJsonValue& cert = QJsonValue())
{
    QJsonObject data{{"qrCodeStatus", status}};
    if (!cert.isUndefined() && !cert.isNull())
        data.insert("getEncryptCertResponse", cert);
    return answer("1", data);
}

// "type" is a number while the other members are strings; the poll test expects it back as the
// text "1", so the client has to turn numbers into text too.
const QJsonObject kCert{{"status", "1"},          {"encryptCert", "MIIB-enc"},     {"encryptPubKey", "BPUB"},
                        {"encryptSerialNum", "01"}, {"signCert", "MIIB-sign"},       {"signPubKey", "BSIGN"},
                        {"signSerialNum", "02"},    {"certAlgorithmType", "SM2"},    {"openId", "oid-7"},
                        {"enterpriseName", "某某建设有限公司"}, {"licenseNumber", "91440300X"}, {"orgCode", "ORG9"},
                        {"type", 1}};

// Changes two process-wide settings, the default SSL configuration and the token key, and undoes
// them in its destructor. Two of these must not overlap unless the later one ends first, or the
// wrong configuration would be restored. The key is set back to empty, not to an earlier value.
struct Platform {
    HttpsTestServer server;
    // A constructor cannot use ASSERT_TRUE, which returns from its function, so the result is kept
    // here and each test that builds a Platform asserts it first.
    bool started = false;
    QSslConfiguration saved;
    Platform()
    {
        saved = QSslConfiguration::defaultConfiguration();
        started = server.startWith(zzhltest::serverCertDir());
        // The test certificate is added to a copy, so the saved configuration stays as it was for
        // the destructor.
        QSslConfiguration trusted = saved;
        trusted.addCaCertificates(QList<QSslCertificate>{server.certificate});
        QSslConfiguration::setDefaultConfiguration(trusted);
        ServiceToken::setServiceTokenKey(kTokenKey);
    }
    ~Platform()
    {
        QSslConfiguration::setDefaultConfiguration(saved);
        ServiceToken::setServiceTokenKey({});
    }
    QString url(const QByteArray& path) const { return server.url(QString::fromLatin1(path)); }
    // Returns positions in server.requests, which the tests also use as indexes into
    // requestHeaders and requestBodies, so the three lists must be cleared together. The whole
    // entry is compared: a GET, or a path with a query after it, would not be counted.
    QList<int> at(const QByteArray& path) const
    {
        QList<int> out;
        for (int i = 0; i < server.requests.size(); ++i)
            if (server.requests[i] == "POST " + QString::fromLatin1(path))
                out << i;
        return out;
    }
    // Addresses and timings belong to one app object, so this is called for each new app before
    // its first request.
    void addresses(TDunmereYdzsApp& app) const
    {
        app.sm_url_tm = url(kQrPath);
        app.sm_url_js = url(kPollPath);
        app.sm_url_fs = url(kQuitPath);
        app.timings = fastTimings();
    }
};

// A token as MakeWeekServiceToken makes it: the user field, a week ahead, the signature.
void expectValidToken(const QString& token, const QString& user = {})
{
    // The token has the form field:expiry:signature. A failed ASSERT here leaves only this helper,
    // and the calling test carries on.
    const QStringList parts = token.split(':');
    ASSERT_EQ(parts.size(), 3) << token.toStdString();
    if (!user.isEmpty()) {
        EXPECT_EQ(parts[0], ServiceToken::tokenUserField(user));
    }
    // 604800000 is 7 * 24 * 3600 * 1000, one week in milliseconds. The clock is read after the
    // token was made, so the expiry may differ from this by up to a minute.
    const qint64 weekAhead = ServiceToken::DateTimeToUnixMs(false, QDateTime::currentDateTime()) + 604800000LL;
    EXPECT_LT(std::abs(parts[1].toLongLong() - weekAhead), 60000);
    // The signature is the lower-case hex MD5 of the first two parts and the key, joined by
    // colons. The key itself does not travel in the token.
    const QByteArray material = (parts[0] + ':' + parts[1] + ':' + kTokenKey).toUtf8();
    EXPECT_EQ(parts[2], QString::fromLatin1(QCryptographicHash::hash(material, QCryptographicHash::Md5).toHex()));
}

} // namespace

TEST(MobileCert, QrCodeRetriedEverySixthPassUntilTheEnd)
{
    SUITE_REQUIRE_TOOL("openssl");
    Platform p;
    ASSERT_TRUE(p.started);
    // Not a success, even with a code.
    p.server.answers.insert(kQrPath, json(answer("0", {{"qrCode", "QR-0"}})));
    platform::ScriptedPrompter prompter;
    TDunmereYdzsApp app(nullptr, &prompter);
    p.addresses(app);
    // 1 means that no code came and 0 that one did. The call blocks until then, and the message is
    // shown once at the end, not once per attempt.
    EXPECT_EQ(app.fun_getEwmnr(), 1);
    // The last request leaves shortly before the end; let it arrive (the
    // run is over: no more can come).
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.at(kQrPath).size() >= 6; }, suite::test::kPatienceMs));
    EXPECT_EQ(p.at(kQrPath).size(), 6) << "passes 0, 6, 12, 18, 24 and 30";
    EXPECT_EQ(app.sm_Ydzsjm_ewm, "");
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].text, QStringLiteral("没有取到二维码内容信息！"));
    EXPECT_EQ(prompter.shown()[0].caption, QStringLiteral("错误"));

    // All three lists are emptied so that index 0 below means the first request of the second run
    // in each of them.
    p.server.requests.clear();
    p.server.requestHeaders.clear();
    p.server.requestBodies.clear();
    p.server.answers.insert(kQrPath, json(answer("1", {{"qrCode", "QR-CONTENT-1"}})));
    EXPECT_EQ(app.fun_getEwmnr(), 0);
    EXPECT_EQ(app.sm_Ydzsjm_ewm, "QR-CONTENT-1");
    EXPECT_TRUE(app.sm_tm_bz);
    // A list of just index 0 also proves that the first good answer ends the retries.
    ASSERT_EQ(p.at(kQrPath), QList<int>{0});
    // These 32 characters are also the user that the request's token is checked against at the end
    // of this test.
    EXPECT_EQ(app.sm_Ydzsjm_token.size(), 32);

    // The request: the common headers, "text/html", the form fields percent-encoded.
    const auto& headers = p.server.requestHeaders[0];
    EXPECT_EQ(headers.value("accept-charset"), "utf-8");
    EXPECT_EQ(headers.value("accept-encoding"), "65001");
    EXPECT_EQ(headers.value("accept-language"), "zh-CN");
    EXPECT_EQ(headers.value("content-type"), "text/html");
    const QByteArray body = p.server.requestBodies[0];
    const QList<QByteArray> fields = body.split('&');
    ASSERT_EQ(fields.size(), 3) << body.toStdString();
    // The text is percent-encoded as UTF-8, three bytes for each Chinese character (the first is
    // %E5%AE%A2), and the brackets become %28 and %29.
    EXPECT_EQ(fields[0], "tx_msg=%E5%AE%A2%E6%88%B7%E7%AB%AF%28Dunmere%29%E5%8F%96%E4%BA%8C%E7%BB%B4%E7%A0%81");
    EXPECT_EQ(fields[1], "tx_lx=Dunmere_ZAV_QEWM");
    ASSERT_TRUE(fields[2].startsWith("token="));
    // Skips the six characters of "token=". The colons between the token's parts must have been
    // encoded, so the value has to be decoded before it can be split again.
    const QByteArray encoded = fields[2].mid(6);
    for (const char raw : {':', '+', '/', '='})
        EXPECT_FALSE(encoded.contains(raw)) << encoded.toStdString();
    expectValidToken(QUrl::fromPercentEncoding(encoded), app.sm_Ydzsjm_token);
}

TEST(MobileCert, AnswersPlainAndEntityEncoded)
{
    // Raw first: an encoded quote inside a value stays as it was sent.
    const QString plain = R"({"state":"1","data":"{\"qrCode\":\"a&quot;b\"}"})";
    // Were the entities decoded first, the value would become a"b and its bare quote would break
    // the inner JSON. "data" is a string here, and objectMember still yields an object from it.
    const auto a = exportca::parseAnswer(plain);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(exportca::memberText(*exportca::objectMember(*a, "data"), "qrCode"), "a&quot;b");
    // This text is no JSON until its entities are decoded, so it needs the second attempt. Its
    // "data" is a plain object.
    const auto b = exportca::parseAnswer(R"({&quot;state&quot;:&quot;1&quot;,&quot;data&quot;:{&quot;qrCode&quot;:&quot;Q&quot;}})");
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(exportca::memberText(*b, "state"), "1");
    EXPECT_EQ(exportca::memberText(*exportca::objectMember(*b, "data"), "qrCode"), "Q");
    EXPECT_FALSE(exportca::parseAnswer("not json").has_value());

    SUITE_REQUIRE_TOOL("openssl");
    Platform p;
    ASSERT_TRUE(p.started);
    // Both forms at once: decoding gives \" around the inner names, which are then the escaped
    // quotes of a "data" string that has to be parsed in turn.
    p.server.answers.insert(kQrPath, json(R"({&quot;state&quot;:&quot;1&quot;,&quot;data&quot;:&quot;{\&quot;qrCode\&quot;:\&quot;QR-E\&quot;}&quot;})"));
    platform::ScriptedPrompter prompter;
    TDunmereYdzsApp app(nullptr, &prompter);
    p.addresses(app);
    EXPECT_EQ(app.fun_getEwmnr(), 0);
    EXPECT_EQ(app.sm_Ydzsjm_ewm, "QR-E");
}

TEST(MobileCert, PollsWaitForStatusSixAndReadTheCertificate)
{
    SUITE_REQUIRE_TOOL("openssl");
    Platform p;
    ASSERT_TRUE(p.started);
    // The listed answers go out first, one per request, and the standing answer follows. Each
    // listed one lacks one thing: status 6, a certificate that is an object, or state 1. Only the
    // fourth poll has all three and may end the wait.
    p.server.sequences.insert(kPollPath, {json(pollAnswer("2")), json(pollAnswer("6", QJsonValue("not an object"))),
                                          json(answer("0", {{"qrCodeStatus", "6"}, {"getEncryptCertResponse", kCert}}))});
    p.server.answers.insert(kPollPath, json(pollAnswer("6", kCert)));
    platform::ScriptedPrompter prompter;
    TDunmereYdzsApp app(nullptr, &prompter);
    p.addresses(app);
    // Set by hand, so the polls can be tested without asking for a code first; it comes back as
    // "qrCode" in each poll's body.
    app.sm_Ydzsjm_ewm = "QR-1";
    EXPECT_EQ(app.fun_getCertInfo(), 0);
    // One poll per answer; a slow machine may start one more while one runs.
    EXPECT_GE(p.at(kPollPath).size(), 4);
    EXPECT_EQ(app.dialog().topText(), QStringLiteral("请扫描二维码进行加密！"));
    EXPECT_EQ(app.FqrCodeStatus, "6");
    // Compared as parsed objects, so the order of members and the spacing do not matter.
    EXPECT_EQ(QJsonDocument::fromJson(app.FEncryptCertResponse.toUtf8()).object(), kCert);
    EXPECT_EQ(app.SMZSXX_encryptPubKey, "BPUB");
    EXPECT_EQ(app.SMZSXX_enterpriseName, QStringLiteral("某某建设有限公司"));
    EXPECT_EQ(app.SMZSXX_type, "1");
    EXPECT_EQ(app.SMZSXX_orgCode, "ORG9");
    EXPECT_TRUE(prompter.messages().isEmpty());

    const int first = p.at(kPollPath).first();
    const auto& headers = p.server.requestHeaders[first];
    EXPECT_EQ(p.server.requestBodies[first], R"({"qrCode":"QR-1"})");
    EXPECT_EQ(headers.value("content-type"), "application/json");
    // Unlike the form field of the QR request, the header carries the UTF-8 bytes as they are,
    // without percent-encoding.
    EXPECT_EQ(headers.value("tx_msg"), QStringLiteral("客户端(Dunmere)取证书信息").toUtf8());
    EXPECT_EQ(headers.value("tx_lx"), "Dunmere_ZAV_QZSXX");
    EXPECT_EQ(headers.value("accept-language"), "zh-CN");
    // No user is passed, so only the three-part form, the expiry and the signature are checked.
    expectValidToken(QString::fromUtf8(headers.value("token")));
}

TEST(MobileCert, TheSixthHttpErrorClosesNetworkErrorsDoNot)
{
    SUITE_REQUIRE_TOOL("openssl");
    {
        Platform p;
        ASSERT_TRUE(p.started);
        // A good answer between the errors does not reset the count.
        p.server.sequences.insert(kPollPath, {json("", 500), json(pollAnswer("2")), json("", 502), json("", 500),
                                              json("", 500), json("", 500)});
        // The list holds five errors (500, 502, 500, 500, 500) and one good answer, so the sixth
        // error is this 503, on the seventh poll. That is why the dialog's text must name 503 and
        // at least seven polls are expected.
        p.server.answers.insert(kPollPath, json("", 503));
        platform::ScriptedPrompter prompter;
        TDunmereYdzsApp app(nullptr, &prompter);
        p.addresses(app);
        app.sm_Ydzsjm_ewm = "QR-1";
        EXPECT_EQ(app.fun_getCertInfo(), 1);
        EXPECT_GE(app.dialog().FJSQ, 6);
        EXPECT_GE(p.at(kPollPath).size(), 7);
        EXPECT_EQ(app.dialog().topText(), QStringLiteral("网络连接出错！503"));
        EXPECT_EQ(app.SMZSXX_encryptPubKey, "");
    }
    {
        Platform p;
        ASSERT_TRUE(p.started);
        // Answers later than the response time-out are network errors.
        QList<HttpsTestServer::Answer> late;
        // Seven late answers are more than the six errors that close the dialog. If time-outs were
        // counted, the call would return 1 before the good eighth answer; instead it returns 0 and
        // FJSQ stays 0.
        for (int i = 0; i < 7; ++i)
            late << json(pollAnswer("2"), 200, 900);
        p.server.sequences.insert(kPollPath, late);
        p.server.answers.insert(kPollPath, json(pollAnswer("6", kCert)));
        platform::ScriptedPrompter prompter;
        TDunmereYdzsApp app(nullptr, &prompter);
        p.addresses(app);
        app.sm_Ydzsjm_ewm = "QR-1";
        EXPECT_EQ(app.fun_getCertInfo(), 0);
        EXPECT_EQ(app.dialog().FJSQ, 0);
        EXPECT_GE(p.at(kPollPath).size(), 8);
    }
}

TEST(MobileCert, TheFirstCloseIsRefusedAndTakesEffectAtTheNextTick)
{
    SUITE_REQUIRE_TOOL("openssl");
    Platform p;
    ASSERT_TRUE(p.started);
    // Status 2 never ends the wait, so in both rounds only the close can make fun_getCertInfo
    // return.
    p.server.answers.insert(kPollPath, json(pollAnswer("2")));
    for (const bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "closed twice" : "closed once");
        platform::ScriptedPrompter prompter;
        // A new app for each round, because the first refusal is remembered by its dialog.
        TDunmereYdzsApp app(nullptr, &prompter);
        p.addresses(app);
        app.sm_Ydzsjm_ewm = "QR-1";
        exportca::TShowEwmnr& dialog = app.dialog();
        bool firstRefused = false;
        bool stillShowing = false;
        bool secondAccepted = false;
        // Once the dialog shows (however long the first request takes).
        QTimer poll;
        // Runs from the event loop inside fun_getCertInfo, which blocks until the dialog is done.
        // The timer stops itself at the first sight of the dialog, so the close is asked for only
        // once per round, or twice when intended.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!dialog.isShowing())
                return;
            poll.stop();
            // The refusal still counts as a request to close: in the "closed once" round nothing
            // else asks, yet the call returns 1.
            firstRefused = !dialog.FormCloseQuery();
            stillShowing = dialog.isShowing();
            // The second close must be asked before isShowing is read, since it is the one that
            // hides the dialog at once.
            if (twice)
                secondAccepted = dialog.FormCloseQuery() && !dialog.isShowing();
        });
        poll.start(5);
        EXPECT_EQ(app.fun_getCertInfo(), 1);
        EXPECT_TRUE(firstRefused);
        EXPECT_TRUE(stillShowing);
        EXPECT_EQ(secondAccepted, twice);
    }
}

TEST(MobileCert, EndNoticeCountsAnyNonEmptyAnswer)
{
    SUITE_REQUIRE_TOOL("openssl");
    Platform p;
    ASSERT_TRUE(p.started);
    // A 500 and a 200, both with empty bodies, do not count, so the third notice is the first to
    // succeed. Its state "0" makes no difference, because only an empty body is a failure here.
    p.server.sequences.insert(kQuitPath, {json("", 500), json("")});
    p.server.answers.insert(kQuitPath, json(R"({"state":"0"})"));
    platform::ScriptedPrompter prompter;
    TDunmereYdzsApp app(nullptr, &prompter);
    p.addresses(app);
    app.sm_Ydzsjm_ewm = "QR-1";
    // Set beforehand so that the check after the call shows that a successful notice clears it.
    app.sm_js_bz = true;
    EXPECT_EQ(app.fun_Quit(1), 0);
    EXPECT_EQ(p.at(kQuitPath).size(), 3) << "a new notice at every sixth pass";
    EXPECT_FALSE(app.sm_js_bz);
    EXPECT_TRUE(prompter.messages().isEmpty());
    const int first = p.at(kQuitPath).first();
    // The number passed to fun_Quit travels as text in "status".
    EXPECT_EQ(p.server.requestBodies[first], R"({"qrCode":"QR-1","status":"1"})");
    const auto& headers = p.server.requestHeaders[first];
    EXPECT_EQ(headers.value("content-type"), "application/json");
    EXPECT_EQ(headers.value("tx_msg"), QStringLiteral("客户端(Dunmere)结束").toUtf8());
    EXPECT_EQ(headers.value("tx_lx"), "Dunmere_ZAV_QUIT");
    expectValidToken(QString::fromUtf8(headers.value("token")));

    // The sequence is used up by now, so every further notice gets this empty answer and the call
    // has to give up with 1 and its message.
    p.server.answers.insert(kQuitPath, json(""));
    EXPECT_EQ(app.fun_Quit(0), 1);
    EXPECT_EQ(prompter.messages(), QStringList{QStringLiteral("结束加密出错！")});
    EXPECT_EQ(app.sm_Ydzsjm_quit_Status, "0");
}

TEST(MobileCert, PlainHttpAddressesAreNotAsked)
{
    platform::ScriptedPrompter prompter;
    TDunmereYdzsApp app(nullptr, &prompter);
    // No Platform is built here, so the timings are set directly. The call must end just as when
    // no code arrives: with 1 and a single message.
    app.timings = fastTimings();
    app.sm_url_tm = "http://127.0.0.1:1/data/api/bxt/ylq/applyQrCode";
    EXPECT_EQ(app.fun_getEwmnr(), 1);
    EXPECT_EQ(prompter.messages(), QStringList{QStringLiteral("没有取到二维码内容信息！")});
}

TEST(MobileCert, EncryptStringOpensWithOpensslPkeyutl)
{
    SUITE_REQUIRE_TOOL("openssl");
    suite::test::ScratchDir dir;
    const QString key = dir.file("sm2.key");
    ASSERT_EQ(runTool("openssl", {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:SM2", "-out", key})
                  .exitCode,
              0);
    const auto spki = runTool("openssl", {"pkey", "-in", key, "-pubout", "-outform", "DER"});
    ASSERT_EQ(spki.exitCode, 0);
    // A DER public key ends with the uncompressed point: the byte 04, then 32 bytes of X and 32 of
    // Y, 65 in all. The next check confirms the 04.
    const QByteArray point = spki.out.right(65);
    ASSERT_EQ(point.at(0), '\x04');
    const QString input = QStringLiteral("0A1B2C3D4E5F-分量");
    // The client wraps the Base64 of the UTF-8 text, not the text itself, so this is what the
    // decryption must give.
    const QByteArray expected = input.toUtf8().toBase64();
    platform::ScriptedPrompter prompter;
    TDunmereYdzsApp app(nullptr, &prompter);
    // With and without the 04, the point is 65 or 64 bytes, and both make 88 Base64 characters;
    // the length of the text alone does not tell these forms apart.
    const struct {
        const char* name;
        QString key;
    } forms[] = {
        {"hex of the point", QString::fromLatin1(point.toHex())},
        {"Base64 of the point", QString::fromLatin1(point.toBase64())},
        {"Base64 of the point without 04", QString::fromLatin1(point.mid(1).toBase64())},
        {"Base64 SubjectPublicKeyInfo", QString::fromLatin1(spki.out.toBase64())},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.name);
        // SM2 encryption uses a fresh random number each time, so the result cannot be compared
        // with a golden and is decrypted by openssl instead.
        const QString wrapped = app.fun_EncryptString(input, f.key);
        ASSERT_FALSE(wrapped.isEmpty());
        QFile out(dir.file("ct.der"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray::fromBase64(wrapped.toLatin1()));
        // Closing flushes the buffered bytes before openssl reads the file. The next round opens
        // the same name again, which truncates it.
        out.close();
        const auto opened = runTool("openssl", {"pkeyutl", "-decrypt", "-inkey", key, "-in", dir.file("ct.der")});
        ASSERT_EQ(opened.exitCode, 0) << opened.err.toStdString();
        EXPECT_EQ(opened.out, expected);
    }
    // Empty input gives empty output even with a good key.
    EXPECT_EQ(app.fun_EncryptString("", QString::fromLatin1(point.toHex())), "");
    // Texts that are no SM2 public key wrap nothing.
    const QString p256 = dir.file("p256.key");
    ASSERT_EQ(runTool("openssl", {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-out",
                                  p256})
                  .exitCode,
              0);
    // A well-formed key of the same kind with a point of the same size, but on another curve, so
    // it has to be refused for its curve.
    const auto p256Spki = runTool("openssl", {"pkey", "-in", p256, "-pubout", "-outform", "DER"});
    QByteArray offCurve = point;
    // Changing the lowest bit of Y keeps the length and the leading 04 right but takes the point
    // off the curve, so a check of the form alone would let it through.
    offCurve[64] = char(offCurve[64] ^ 0x01);
    for (const QString& bad : {QStringLiteral("not a key"), QString::fromLatin1(point.left(40).toHex()),
                               QString::fromLatin1(p256Spki.out.toBase64()), QString::fromLatin1(offCurve.toHex())})
        EXPECT_EQ(app.fun_EncryptString(input, bad), "") << bad.toStdString();
}

TEST(MobileCert, WindowDrawsTheCodeZbarReadsItBack)
{
    suite::test::ScratchDir dir;
    platform::SettingsStore& settings = platform::SettingsStore::currentUser();
    // Written before the window is built, since its bottom text is expected to show both values.
    settings.writeString(kScanSettingsKey, kScanAppNameValue, QStringLiteral("某市交易通"));
    settings.writeString(kScanSettingsKey, kScanTelephoneValue, QStringLiteral("0755-12345678"));
    TfrmShowEwmnr window;
    window.logic().timings = fastTimings();
    window.logic().FEwmnr = QStringLiteral("https://example.invalid/scan?id=Q-7&t=1");
    QImage grab;
    QString bottom;
    // Fires inside ShowModal, which blocks. The picture and the text are taken before the close;
    // the one FormCloseQuery is refused at first but takes effect at the next tick, so ShowModal
    // returns.
    QTimer::singleShot(100, [&] {
        grab = window.grab().toImage();
        bottom = window.pnl_bottom->text();
        window.logic().FormCloseQuery();
    });
    window.logic().ShowModal();
    // A null picture would mean that the timer's function never ran or grabbed nothing, and the
    // pixel checks below need a real one.
    ASSERT_FALSE(grab.isNull());
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(bottom.contains(QStringLiteral("某市交易通")));
    EXPECT_TRUE(bottom.contains(QStringLiteral("0755-12345678")));
    EXPECT_TRUE(bottom.contains(QStringLiteral("加密过程中，不能退出手机应用")));
    // The corner bars just outside the code.
    const QRect code(window.dxBarCode1->pos(), window.dxBarCode1->size());
    for (const QRect& bar : exportca::scanCornerBars(code))
        EXPECT_EQ(grab.pixel(bar.center()) & 0xFFFFFF, exportca::kCornerRgb);
    // A null picture for a plain "x" shows that no codes can be drawn in this build; the checks
    // above do not depend on it.
    if (qrCodeImage("x").isNull())
        SUITE_MISSING_PIECE("built without libqrencode: the code is not drawn");
    SUITE_REQUIRE_TOOL("zbarimg");
    ASSERT_TRUE(grab.save(dir.file("dialog.png")));
    // With --raw, zbarimg prints only the content, without the code type in front; the line end it
    // adds is trimmed before comparing.
    const auto read = runTool("zbarimg", {"--raw", "-q", dir.file("dialog.png")});
    EXPECT_EQ(QString::fromUtf8(read.out).trimmed(), window.logic().FEwmnr);
}
