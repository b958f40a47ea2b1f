// The cloud certificate's QR dialog against a fake mutual-recognition
// service on the HTTPS test server, its waits in milliseconds: the QR
// request and its retries, the poll's rhythm (after HTTP errors too), the
// countdown, the refresh, the refused first close, and addresses that are
// refused before any request. The window over it: what it shows.

#include "export/ShowEwmnrZzhl.h"
#include "export/forms/UnitShowEwmnr_zzhl.h"
#include "platform/Prompter.h"

#include "tests/export/ZzhlService.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QLabel>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

using encpack::TShowEwmnrZzhl;
using namespace zzhltest;

namespace {

const QString kNoServer = QStringLiteral("连接服务器出错，不能进行移动证书加密！");
const QString kBadAnswer = QStringLiteral("移动证书加密出错，接收数据有误！！");
const QString kNoCertificate = QStringLiteral("获取证书信息失败，不能进行移动证书加密！！");

// Runs the event loop until the condition holds or the time is up.
bool waitFor(const std::function<bool()>& condition, int ms = suite::test::kPatienceMs)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < ms)
        QTest::qWait(5);
    return condition();
}

struct Dialog {
    platform::ScriptedPrompter prompter;
    TShowEwmnrZzhl logic;
    explicit Dialog(const QString& stateUrl)
    {
        logic.prompter = &prompter;
        logic.timings = fastTimings();
        logic.getJmQrzt = stateUrl;
    }
    // Shows the dialog with a code, as the route does; `during` runs while
    // it is up (in the headless loop) and may close it.
    void show(const QString& qrId, const std::function<void()>& during = {})
    {
        logic.FEwmBase64 = QString::fromLatin1(pngBase64());
        logic.FQRCodeId = qrId;
        // Once the dialog shows (its countdown starts), `during` runs.
        auto started = std::make_shared<QMetaObject::Connection>();
        if (during)
            *started = QObject::connect(&logic, &TShowEwmnrZzhl::refreshButtonChanged, [this, during, started] {
                QObject::disconnect(*started);
                QTimer::singleShot(0, [this, during] {
                    during();
                    // A failed assertion leaves `during` early: end the dialog.
                    if (logic.isShowing()) {
                        logic.FormCloseQuery();
                        logic.FormCloseQuery();
                    }
                });
            });
        logic.ShowModal();
    }
};

} // namespace

// What every answer is read as, one rule for the route and the dialog.
TEST(QrDialog, AnswersAndBodies)
{
    using encpack::parseServiceAnswer;
    // Raw JSON first: an escaped quote inside a value survives.
    const auto raw = parseServiceAnswer(QStringLiteral(R"({"state":"1","data":{"orgName":"某\"公司\""}})"));
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->value("data").toObject().value("orgName").toString(), QStringLiteral("某\"公司\""));
    // Only a text that does not parse is read again with its references decoded.
    const auto escaped = parseServiceAnswer(QStringLiteral("{&quot;state&quot;:&quot;1&quot;,&quot;data&quot;:{}}"));
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->value("state").toString(), "1");
    EXPECT_FALSE(parseServiceAnswer(QStringLiteral("<html>502</html>")));
    EXPECT_FALSE(parseServiceAnswer(QStringLiteral("[1,2]")));

    EXPECT_EQ(encpack::jsonText(QJsonValue(3)), "3");
    EXPECT_EQ(encpack::jsonText(QJsonValue(QJsonValue::Null)), "");
    EXPECT_EQ(encpack::qrImageBase64("data:image/png;base64,iVBOR"), "iVBOR");
    // Without the marker the whole text is the picture.
    EXPECT_EQ(encpack::qrImageBase64("iVBOR"), "iVBOR");
    EXPECT_EQ(encpack::scanStateBody("QR\"7"), QByteArray(R"({"qrType": "1","tid":"QR\"7"})"));

    const struct {
        const char* address;
        bool refused;
    } addresses[] = {{"", true}, {"   ", true}, {"http://127.0.0.1/x", true}, {"ftp://h/x", true},
                     {"https:///x", true}, {"https://127.0.0.1:9/x", false}, {"HTTPS://zzhl.example/x", false}};
    for (const auto& a : addresses)
        EXPECT_EQ(!encpack::serviceAddressRefusal(a.address).isEmpty(), a.refused) << a.address;

    // The corner marks: 70 px arms, 8 px thick, just outside the picture.
    const QList<QRect> bars = encpack::cornerBars(QRect(100, 50, 200, 200));
    ASSERT_EQ(bars.size(), 8);
    EXPECT_EQ(bars[0], QRect(92, 42, 70, 8));
    EXPECT_EQ(bars[1], QRect(92, 42, 8, 70));
    EXPECT_EQ(bars[7], QRect(300, 250 + 8 - 70, 8, 70));
    for (const QRect& bar : bars)
        EXPECT_FALSE(bar.intersects(QRect(100, 50, 200, 200)));
}

// The QR request: its headers and body, an answer read as UTF-8 or, when it
// is not, as GBK by its content type; a service that never answers gives
// the message and an empty result after retrying every sixth pass; a 500
// gives an empty result at once, without a message.
TEST(QrDialog, QrRequest)
{
    SUITE_REQUIRE_TOOL("openssl");
    ZzhlService service;
    ASSERT_TRUE(service.started);
    Dialog d(service.stateUrl());
    const QString request = QStringLiteral(R"({"qrType":"1","data":"0CC175B9C0F1B6A831C399E269772661"})");

    service.answerQr(qrBody("QR-1"));
    const QString answer = d.logic.ca_zzhl_sm_GetData("get-qrcode", service.qrUrl(), request);
    EXPECT_EQ(answer.toUtf8(), qrBody("QR-1"));
    ASSERT_EQ(service.server.requestBodies.size(), 1);
    EXPECT_EQ(service.server.requestBodies[0], request.toUtf8());
    const auto& h = service.server.requestHeaders[0];
    EXPECT_EQ(h.value("content-type"), "application/json; charset=UTF-8");
    EXPECT_EQ(h.value("acceptencoding"), "65001");
    EXPECT_EQ(h.value("accept-charset"), "utf-8");
    EXPECT_EQ(h.value("accept-encoding"), "65001");
    EXPECT_EQ(h.value("accept-language"), "zh-CN");
    EXPECT_TRUE(d.prompter.shown().empty());

    // GBK bytes under a GBK content type.
    const QString chinese = QStringLiteral(R"({"state":"1","data":{"qrId":"码-2","qrImg":""}})");
    QStringEncoder gbk("GBK");
    service.answerQr(gbk.encode(chinese), 200, 0, "application/json; charset=GBK");
    EXPECT_EQ(d.logic.ca_zzhl_sm_GetData("get-qrcode", service.qrUrl(), request), chinese);

    // No answer within the passes: retried at pass 0, 6, 12 and 18.
    service.server.requests.clear();
    service.answerQr(qrBody("QR-late"), 200, 60000);
    EXPECT_EQ(d.logic.ca_zzhl_sm_GetData("get-qrcode", service.qrUrl(), request), QString());
    EXPECT_EQ(d.prompter.messages(), QStringList{kNoServer});
    EXPECT_EQ(d.prompter.shown().back().caption, QStringLiteral("错误"));
    EXPECT_EQ(service.count(kQrPath), 4);

    // An HTTP error ends the wait with an empty answer and no message: the
    // service is asked once (a wait going on would ask again at pass 6).
    d.prompter.clear();
    service.server.requests.clear();
    service.answerQr("busy", 500);
    EXPECT_EQ(d.logic.ca_zzhl_sm_GetData("get-qrcode", service.qrUrl(), request), QString());
    EXPECT_EQ(service.count(kQrPath), 1);
    EXPECT_TRUE(d.prompter.shown().empty());
}

// An http or empty address is refused before any request: nothing reaches
// the server listening there, and the message is the service's.
TEST(QrDialog, PlainHttpReachesNoServer)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    const QString http = QStringLiteral("http://127.0.0.1:%1/zzhl").arg(listener.serverPort());
    int connections = 0;
    QObject::connect(&listener, &QTcpServer::newConnection, [&] { ++connections; });

    Dialog d(http);
    EXPECT_EQ(d.logic.ca_zzhl_sm_GetData("get-qrcode", http, "{}"), QString());
    EXPECT_EQ(d.logic.ca_zzhl_sm_GetData("get-qrcode", QString(), "{}"), QString());
    EXPECT_EQ(d.prompter.messages(), (QStringList{kNoServer, kNoServer}));

    // The poll address too: the dialog says so and closes without a certificate.
    d.prompter.clear();
    d.show(QStringLiteral("QR-1"));
    EXPECT_FALSE(d.logic.isShowing());
    EXPECT_EQ(d.logic.gScanCertInfo(), QString());
    EXPECT_EQ(d.prompter.messages(), QStringList{kNoServer});
    QTest::qWait(50);
    EXPECT_EQ(connections, 0);
}

// States "0" and "1" keep polling a pause apart, also after HTTP errors;
// "3" closes the dialog with the certificate; the poll's body and headers.
TEST(QrDialog, PollsAtItsRhythmUntilScanned)
{
    SUITE_REQUIRE_TOOL("openssl");
    ZzhlService service;
    ASSERT_TRUE(service.started);
    HttpsTestServer::Answer failed;
    failed.status = 500;
    failed.body = "error";
    const QJsonObject cert{{"orgName", "某某建设工程有限公司"}, {"orgCode", "MA6C00000"}};
    service.answerStates({stateAnswer("0"), stateAnswer("1"), failed, failed, stateAnswer("0")}, stateAnswer("3", cert));
    Dialog d(service.stateUrl());
    d.show(QStringLiteral("QR-42"));

    EXPECT_FALSE(d.logic.isShowing());
    EXPECT_EQ(d.logic.gScanCertInfo(), QString::fromUtf8(QJsonDocument(cert).toJson(QJsonDocument::Compact)));
    EXPECT_TRUE(d.prompter.shown().empty());
    const QList<qint64> times = service.times(kStatePath);
    ASSERT_EQ(times.size(), 6);
    for (int i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], fastTimings().pollPauseMs - 5) << "poll " << i;
    for (const QByteArray& body : service.server.requestBodies)
        EXPECT_EQ(body, QByteArray(R"({"qrType": "1","tid":"QR-42"})"));
    EXPECT_EQ(service.server.requestHeaders[0].value("content-type"), "application/json");

    // A final state other than "3": the message and no certificate.
    service.answerStates({}, stateAnswer("2"));
    d.show(QStringLiteral("QR-43"));
    EXPECT_EQ(d.logic.gScanCertInfo(), QString());
    EXPECT_EQ(d.prompter.messages(), QStringList{kNoCertificate});
}

// The countdown from 5 (120 in the program): the button is disabled with
// its seconds and usable, reading "刷新二维码", once it has run out; a
// refresh that fails stops the polling; the first close is refused, the
// second accepted.
TEST(QrDialog, CountdownRefreshAndClose)
{
    SUITE_REQUIRE_TOOL("openssl");
    ZzhlService service;
    ASSERT_TRUE(service.started);
    Dialog d(service.stateUrl());
    QStringList texts;
    QObject::connect(&d.logic, &TShowEwmnrZzhl::refreshButtonChanged, [&] {
        texts << d.logic.refreshText() + (d.logic.refreshEnabled() ? "+" : "-");
    });
    d.logic.qj_NetHTTP_zzhl_getqrcode_fs_url = service.qrUrl();
    int pollsAfterRefresh = -1;
    d.show(QStringLiteral("QR-1"), [&] {
        ASSERT_TRUE(waitFor([&] { return d.logic.refreshEnabled(); }));
        ASSERT_TRUE(waitFor([&] { return service.count(kStatePath) >= 2; }));
        // The service refuses a new code: the message, and no more polling.
        service.answerQr(qrBody("QR-2", true, "0"));
        d.logic.btn_shuaxinClick();
        EXPECT_EQ(d.prompter.messages(), QStringList{kBadAnswer});
        const int polls = service.count(kStatePath);
        QTest::qWait(8 * fastTimings().pollPauseMs);
        pollsAfterRefresh = service.count(kStatePath) - polls;
        // Nothing polls now, so only the second close ends the dialog.
        EXPECT_FALSE(d.logic.FormCloseQuery());
        QTest::qWait(3 * fastTimings().pollPauseMs);
        EXPECT_TRUE(d.logic.isShowing());
        EXPECT_TRUE(d.logic.FormCloseQuery());
    });
    EXPECT_FALSE(d.logic.isShowing());
    EXPECT_EQ(texts.mid(0, 6), (QStringList{"刷新二维码(5)-", "刷新二维码(4)-", "刷新二维码(3)-", "刷新二维码(2)-",
                                            "刷新二维码(1)-", "刷新二维码+"}));
    EXPECT_LE(pollsAfterRefresh, 1);   // at most the poll already on its way
    EXPECT_EQ(d.prompter.messages(), QStringList{kBadAnswer});
}

// A refresh with a good answer takes the new code (a picture without the
// "base64," marker too) and polls for it; a close while polling is refused
// and the poll loop then closes the dialog, without the failure message.
TEST(QrDialog, RefreshTakesTheNewCodeAndCloseEndsThePolling)
{
    SUITE_REQUIRE_TOOL("openssl");
    ZzhlService service;
    ASSERT_TRUE(service.started);
    Dialog d(service.stateUrl());
    d.logic.qj_NetHTTP_zzhl_getqrcode_fs_url = service.qrUrl();
    d.logic.qj_NetHTTP_zzhl_getqrcode_fs_nr = QStringLiteral(R"({"qrType":"1","data":"X"})");
    bool refusedFirst = false;
    d.show(QStringLiteral("QR-1"), [&] {
        ASSERT_TRUE(waitFor([&] { return d.logic.refreshEnabled(); }));
        service.answerQr(qrBody("QR-2", false));
        d.logic.btn_shuaxinClick();
        EXPECT_EQ(d.logic.FQRCodeId, "QR-2");
        EXPECT_EQ(d.logic.FEwmBase64.toLatin1(), pngBase64());
        EXPECT_FALSE(d.logic.picture().isNull());
        EXPECT_FALSE(d.logic.refreshEnabled());
        ASSERT_TRUE(waitFor([&] {
            return service.server.requestBodies.last() == QByteArray(R"({"qrType": "1","tid":"QR-2"})");
        }));
        refusedFirst = !d.logic.FormCloseQuery();
    });
    EXPECT_TRUE(refusedFirst);
    EXPECT_FALSE(d.logic.isShowing());
    EXPECT_EQ(d.logic.gScanCertInfo(), QString());
    EXPECT_TRUE(d.prompter.shown().empty()) << d.prompter.messages().join('|').toStdString();
}

// The window shows what the logic holds: the top line, the picture with its
// corner marks, the button; its close goes through the logic (refused while
// a poll is on its way, which then closes the dialog).
TEST(QrDialog, WindowShowsTheLogicsState)
{
    SUITE_REQUIRE_TOOL("openssl");
    ZzhlService service;
    ASSERT_TRUE(service.started);
    // Slow polls: the close below comes while one is on its way.
    HttpsTestServer::Answer slow = stateAnswer("0");
    slow.delayMs = 300;
    service.answerStates({}, slow);
    platform::ScriptedPrompter prompter;
    TfrmShowEwmnr_zzhl form;
    auto& logic = form.logic();
    logic.prompter = &prompter;
    logic.timings = fastTimings();
    logic.getJmQrzt = service.stateUrl();
    logic.setTopText(QStringLiteral("请扫描二维码！"));
    logic.FEwmBase64 = QString::fromLatin1(pngBase64());
    logic.FQRCodeId = QStringLiteral("QR-1");
    QImage grab;
    auto started = std::make_shared<QMetaObject::Connection>();
    *started = QObject::connect(&logic, &encpack::TShowEwmnrZzhl::refreshButtonChanged, [&, started] {
        QObject::disconnect(*started);
        QTimer::singleShot(0, [&] {
        ASSERT_TRUE(waitFor([&] { return form.isVisible(); }));
        EXPECT_EQ(form.pnl_top_xx->text(), QStringLiteral("请扫描二维码！"));
        EXPECT_FALSE(form.img_ewm->pixmap().isNull());
        EXPECT_EQ(form.btn_shuaxin->text(), QStringLiteral("刷新二维码(5)"));
        EXPECT_FALSE(form.btn_shuaxin->isEnabled());
        ASSERT_TRUE(waitFor([&] { return form.btn_shuaxin->isEnabled(); }));
        EXPECT_EQ(form.btn_shuaxin->text(), QStringLiteral("刷新二维码"));
        grab = form.grab().toImage();
        form.close();   // refused
        EXPECT_TRUE(form.isVisible());
        });
    });
    logic.ShowModal();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(prompter.shown().empty());
    // A corner bar in its colour just outside the picture's top left.
    const QPoint topLeft = form.img_ewm->mapTo(&form, QPoint(0, 0));
    ASSERT_FALSE(grab.isNull());
    const qreal ratio = grab.devicePixelRatio();
    EXPECT_EQ(grab.pixelColor(QPoint(topLeft.x() - 4, topLeft.y() + 30) * ratio).rgb() & 0xFFFFFF,
              encpack::kCornerBarRgb);
}
