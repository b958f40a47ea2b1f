/*
 * Fetches a QR code from the platform, has the scan dialog show it, unpacks the certificates that
 * come back, encrypts text for an SM2 key and reports the end. sm_Ydzsjm_ewm ties the steps
 * together: fun_getEwmnr fills it, fun_getCertInfo hands it to the dialog and fun_Quit sends it
 * back, so the code must be fetched first. Fetching and quitting repeat asynchronous requests
 * inside waitPasses until a reply handler sets sm_tm_bz or sm_fs_bz, which also makes further
 * replies be ignored.
 */
#include "export/ca/Unit_Dunmere_YDZS.h"

#include "common/ServiceToken.h"
#include "common/log4me.h"
#include "platform/Prompter.h"
#include "tools/envelope/EnvelopeSuite.h"
#include "tools/envelope/EnvelopedData.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <QUuid>

using log4me::LogInfo;

namespace exportca {

namespace {

const QString kError = QStringLiteral("错误");

QByteArray formValue(const QString& value)
{
    // Reserved characters are escaped so that a value cannot split the form body: "a+b&c" becomes
    // "a%2Bb%26c".
    return QUrl::toPercentEncoding(value);
}

// The body of a 200 answer as UTF-8; "" for any other answer.
QString okBody(QNetworkReply* reply)
{
    // When the connection fails there is no status attribute; it reads as 0 and is treated like
    // any other answer that is not 200.
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        return {};
    return QString::fromUtf8(reply->readAll());
}

} // namespace

TDunmereYdzsApp::TDunmereYdzsApp(TShowEwmnr* dialog, platform::Prompter* prompter)
    : m_dialog(dialog), m_prompter(prompter)
{
    // A dialog passed in stays the caller's and must outlive this client; one made here is freed
    // with it.
    if (!m_dialog) {
        m_ownDialog = std::make_unique<TShowEwmnr>();
        m_dialog = m_ownDialog.get();
    }
}

TDunmereYdzsApp::~TDunmereYdzsApp() = default;

platform::Prompter& TDunmereYdzsApp::prompter() const
{
    return m_prompter ? *m_prompter : platform::Prompter::instance();
}

QString TDunmereYdzsApp::RandomFileName()
{
    // Gives 32 upper-case hex digits without braces or hyphens. fun_getEwmnr uses the value as the
    // token of its QR requests.
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

void TDunmereYdzsApp::waitPasses(const std::function<void()>& request, const std::function<bool()>& done)
{
    // The timings are read at each call, so a change to them takes effect with the next wait.
    m_wait.run({timings.passes, timings.requestEvery, timings.passMs, timings.stepMs}, request, done);
}

void TDunmereYdzsApp::requestQrCode()
{
    if (sm_tm_bz)
        return;
    LogInfo(QStringLiteral("准备取二维码信息:") + sm_Ydzsjm_token);
    // A refused address sends nothing and shows no message here; the wait runs out and
    // fun_getEwmnr reports the failure.
    if (!qrscan::addressRefusal(sm_url_tm).isEmpty())
        return;
    // Created on first use, shared with requestQuit and destroyed with this object as its parent.
    if (!m_net)
        m_net = new QNetworkAccessManager(this);
    const QByteArray body = "tx_msg=" + formValue(QStringLiteral("客户端(Dunmere)取二维码")) + "&tx_lx="
        + formValue(QStringLiteral("Dunmere_ZAV_QEWM")) + "&token="
        + formValue(ServiceToken::MakeWeekServiceToken(sm_Ydzsjm_token));
    QNetworkReply* reply = postToPlatform(*m_net, sm_url_tm, body, {{"Content-Type", "text/html"}}, timings);
    // Passing this as the context drops the connection if the client is destroyed first. The reply
    // is released with deleteLater because it is still emitting the signal.
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        // Several requests can be under way at once. The first success wins, and a slower reply
        // must not replace its code.
        if (sm_tm_bz)
            return;
        const QString text = okBody(reply);
        if (text.isEmpty())
            return;
        LogInfo(QStringLiteral("二维码信息:") + text);
        const std::optional<QJsonObject> answer = parseAnswer(text);
        if (!answer)
            return;
        const std::optional<QJsonObject> data = objectMember(*answer, QStringLiteral("data"));
        sm_Ydzsjm_ewm = data ? memberText(*data, QStringLiteral("qrCode")) : QString();
        // Both conditions are needed: a code may arrive with another state, and fun_getEwmnr then
        // clears it when the wait ends.
        if (memberText(*answer, QStringLiteral("state")) == QLatin1String("1") && !sm_Ydzsjm_ewm.isEmpty()) {
            sm_tm_bz = true;
            m_wait.quit();
        }
    });
}

int TDunmereYdzsApp::fun_getEwmnr()
{
    // The token is made once per run, so repeated requests carry the same one. The flag must be
    // reset before waiting, since requestQrCode does nothing while it is true.
    sm_Ydzsjm_token = RandomFileName();
    sm_Ydzsjm_ewm.clear();
    sm_tm_bz = false;
    waitPasses([this] { requestQrCode(); }, [this] { return sm_tm_bz; });
    if (sm_tm_bz)
        return 0;
    // A code that came without success is no code.
    sm_Ydzsjm_ewm.clear();
    prompter().message(QStringLiteral("没有取到二维码内容信息！"), kError, platform::Prompter::Icon::Error);
    return 1;
}

int TDunmereYdzsApp::fun_getCertInfo()
{
    // The dialog is reused between scans. Without clearing, closing it unanswered would hand back
    // the previous scan's response.
    m_dialog->gScanCertResponse.clear();
    m_dialog->gScanDone = false;
    m_dialog->FEwmnr = sm_Ydzsjm_ewm;
    m_dialog->certInfoUrl = sm_url_js;
    m_dialog->timings = timings;
    m_dialog->setTopText(QStringLiteral("请扫描二维码进行加密！"));
    m_dialog->ShowModal();
    const QString response = m_dialog->gScanCertResponse;
    if (response.isEmpty())
        return 1;
    const QJsonDocument doc = QJsonDocument::fromJson(response.toUtf8());
    if (!doc.isObject())
        return 1;
    // Reached only with a JSON object, so a cancelled scan or an unreadable response leaves the
    // earlier certificate fields as they were.
    FqrCodeStatus = QStringLiteral("6");
    FEncryptCertResponse = response;
    const QJsonObject cert = doc.object();
    const std::pair<const char*, QString*> members[] = {
        {"status", &SMZSXX_status},
        {"encryptCert", &SMZSXX_encryptCert},
        {"encryptPubKey", &SMZSXX_encryptPubKey},
        {"encryptSerialNum", &SMZSXX_encryptSerialNum},
        {"signCert", &SMZSXX_signCert},
        {"signPubKey", &SMZSXX_signPubKey},
        {"signSerialNum", &SMZSXX_signSerialNum},
        {"certAlgorithmType", &SMZSXX_certAlgorithmType},
        {"openId", &SMZSXX_openId},
        {"enterpriseName", &SMZSXX_enterpriseName},
        {"licenseNumber", &SMZSXX_licenseNumber},
        {"orgCode", &SMZSXX_orgCode},
        {"type", &SMZSXX_type},
    };
    // Clearing comes first so that a member absent from this response ends up empty and does not
    // keep the last scan's value.
    for (const auto& [name, field] : members)
        field->clear();
    for (const auto& [name, field] : members)
        if (cert.contains(QLatin1String(name)))
            *field = memberText(cert, QLatin1String(name));
    return 0;
}

QString TDunmereYdzsApp::fun_EncryptString(const QString& AinData, const QString& APubCert)
{
    if (AinData.isEmpty())
        return {};
    try {
        // The text is turned into Base64 before encryption, so whoever decrypts the result gets
        // Base64 and has to decode it once more. Being plain ASCII, it passes through toLatin1
        // unchanged.
        const QByteArray text = ServiceToken::EncodeBase64Text(AinData).toLatin1();
        const envelope::Bytes data(text.begin(), text.end());
        return QString::fromStdString(
            envelope::toBase64(envelope::EncryptWithSM2PublicKeyText(data, APubCert.toStdString())));
    } catch (...) {
        return {};
    }
}

void TDunmereYdzsApp::requestQuit()
{
    if (sm_fs_bz || !qrscan::addressRefusal(sm_url_fs).isEmpty())
        return;
    if (!m_net)
        m_net = new QNetworkAccessManager(this);
    // The status travels as a JSON string, not a number: code "Q1" with Astatus 1 gives
    // {"qrCode":"Q1","status":"1"}.
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("qrCode"), sm_Ydzsjm_ewm},
                                                      {QStringLiteral("status"), sm_Ydzsjm_quit_Status}})
                                .toJson(QJsonDocument::Compact);
    // Built from a new UUID for each request, unlike the QR request, which derives its token from
    // sm_Ydzsjm_token.
    const QByteArray token = ServiceToken::MakeWeekServiceToken(QUuid::createUuid().toString()).toUtf8();
    QNetworkReply* reply = postToPlatform(*m_net, sm_url_fs, body,
                                          {{"token", token},
                                           {"Content-Type", "application/json"},
                                           {"tx_msg", QStringLiteral("客户端(Dunmere)结束").toUtf8()},
                                           {"tx_lx", "Dunmere_ZAV_QUIT"}},
                                          timings);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        // A 200 answer with a non-empty body is enough to count as acknowledged; its content is
        // not examined.
        if (sm_fs_bz || okBody(reply).isEmpty())
            return;
        sm_fs_bz = true;
        sm_js_bz = false;
        sm_error = false;
        m_wait.quit();
    });
}

int TDunmereYdzsApp::fun_Quit(int Astatus)
{
    // A flag left true by an earlier call would make requestQuit return at once and the end would
    // go unreported.
    sm_fs_bz = false;
    sm_Ydzsjm_quit_Status = QString::number(Astatus);
    waitPasses([this] { requestQuit(); }, [this] { return sm_fs_bz; });
    if (sm_fs_bz)
        return 0;
    prompter().message(QStringLiteral("结束加密出错！"), kError, platform::Prompter::Icon::Error);
    return 1;
}

void installMobileCertClient(TShowEwmnr* dialog, const TYdzsTimings& timings)
{
    // The factory can run long after this call. If the dialog has been destroyed by then, the
    // pointer reads null and the client makes a dialog of its own.
    QPointer<TShowEwmnr> shown(dialog);
    encpack::setMobileCertClientFactory([shown, timings](platform::Prompter& prompter) {
        auto client = std::make_unique<TDunmereYdzsApp>(shown.data(), &prompter);
        client->timings = timings;
        return std::unique_ptr<encpack::IMobileCertClient>(std::move(client));
    });
}

} // namespace exportca
