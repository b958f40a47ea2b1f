/*
 * Checks the address, posts the request, reads JSON answers and runs the event-loop waits behind a
 * dialog that shows a QR code and polls. Waiting is done in nested event loops on the calling
 * thread, so network signals and clicks are handled while a caller is blocked. Those handlers can
 * therefore close the dialog or end a wait halfway, which is why the showing flag, the loop
 * pointers and the reply list are updated before anything that can call back.
 */
#include "export/QrScan.h"

#include "common/ClientHelpers.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace qrscan {

// Gives the reason the address is refused; an empty string means it is accepted.
QString addressRefusal(const QString& address)
{
    if (address.trimmed().isEmpty())
        return QStringLiteral("no address set");
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("not an address");
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("not an https address");
    return {};
}

std::optional<QJsonObject> parseAnswer(const QString& text)
{
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Text that fails to parse gets a second try with its HTML entities decoded, so
    // {&quot;a&quot;:1} is read as {"a":1}. Valid JSON that is not an object, such as an array, is
    // refused without that retry.
    if (error.error != QJsonParseError::NoError)
        doc = QJsonDocument::fromJson(ClientHelpers::decodeHtmlEntities(text).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

QString jsonText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        // A JSON document holds only an array or an object, so the number is wrapped and the
        // brackets cut off again: [12] becomes 12.
        const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(json.mid(1, json.size() - 2));
    }
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    default:
        return {};
    }
}

// The bars lie wholly outside the code. With left 100, width 200 and thick 5, r is 300 and the top
// right bar starts at 300 + 5 - 70 = 235, ending at 304 flush with the upright one.
QList<QRect> cornerBars(const QRect& code, int thick)
{
    constexpr int arm = 70;
    const int l = code.left() - thick;
    const int t = code.top() - thick;
    // QRect::right() is the last column inside the rectangle, hence the + 1; bottom() likewise.
    const int r = code.right() + 1;
    const int b = code.bottom() + 1;
    return {
        QRect(l, t, arm, thick),               QRect(l, t, thick, arm),                 // top left
        QRect(r + thick - arm, t, arm, thick), QRect(r, t, thick, arm),                 // top right
        QRect(l, b, arm, thick),               QRect(l, b + thick - arm, thick, arm),   // bottom left
        QRect(r + thick - arm, b, arm, thick), QRect(r, b + thick - arm, thick, arm),   // bottom right
    };
}

QNetworkReply* post(QNetworkAccessManager& manager, const QString& url, const QByteArray& body,
                    const Headers& headers, int connectMs, int responseMs)
{
    QNetworkRequest request{QUrl(url.trimmed())};
    request.setRawHeader("Accept-Charset", "utf-8");
    request.setRawHeader("Accept-Encoding", "65001");
    request.setRawHeader("Accept-Language", "zh-CN");
    // Set after the defaults, so a caller's header of the same name replaces one.
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Counts time without any bytes moving, not the length of the whole transfer.
    request.setTransferTimeout(responseMs);
    QNetworkReply* reply = manager.post(request, body);
    // The connection time-out: the TLS session must stand by then.
    auto* connectTimer = new QTimer(reply);
    connectTimer->setSingleShot(true);
    QObject::connect(connectTimer, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::encrypted, connectTimer, &QTimer::stop);
    connectTimer->start(connectMs);
    return reply;
}

void abortAll(QList<QPointer<QNetworkReply>>& replies, QObject* receiver)
{
    const QList<QPointer<QNetworkReply>> running = replies;
    // Emptied before the aborts, because abort() emits finished at once and a slot may come back
    // to this list.
    replies.clear();
    for (const QPointer<QNetworkReply>& r : running)
        if (r) {
            r->disconnect(receiver);
            r->abort();
            r->deleteLater();
        }
}

void PassWait::run(const PassTimings& timings, const std::function<void()>& request, const std::function<bool()>& done)
{
    // The division drops the remainder: 1000 ms in steps of 300 gives 3 steps, about 900 ms a
    // pass.
    const int steps = std::max(1, timings.passMs / std::max(1, timings.stepMs));
    for (int i = 0; i < timings.passes && !done(); ++i) {
        QCoreApplication::processEvents();
        // Pass 0 always sends; with requestEvery 3 the next are passes 3 and 6.
        if (i % std::max(1, timings.requestEvery) == 0)
            request();
        for (int s = 0; s < steps && !done(); ++s)
            pumpFor(timings.stepMs);
    }
}

void PassWait::pumpFor(int ms)
{
    QEventLoop loop;
    // Waits can nest, so the outer loop is put back before this one leaves the stack; quit()
    // reaches the innermost.
    QEventLoop* outer = m_wait;
    m_wait = &loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    m_wait = outer;
}

void PassWait::quit()
{
    // Ends the current step only; run() goes on unless done() is true by then.
    if (m_wait)
        m_wait->quit();
}

TQrScanDialog::TQrScanDialog(QObject* parent) : QObject(parent) {}

TQrScanDialog::~TQrScanDialog() = default;

void TQrScanDialog::setTopText(const QString& text)
{
    m_topText = text;
    emit topTextChanged();
}

void TQrScanDialog::ShowModal()
{
    FormShow();
    if (modalRunner) {
        // Without a runner the loop starts only if FormShow() left the dialog showing, otherwise
        // nothing would ever quit it.
        modalRunner();
    } else if (m_showing) {
        QEventLoop loop;
        m_modal = &loop;
        loop.exec();
        m_modal = nullptr;
    }
    closeDialog();
}

bool TQrScanDialog::FormCloseQuery()
{
    if (!m_showing)
        return true;
    // The first request to close is refused and only reported through closeRefused(); the next one
    // closes.
    if (!FisClosing) {
        FisClosing = true;
        closeRefused();
        return false;
    }
    closeDialog();
    return true;
}

void TQrScanDialog::closeDialog()
{
    if (!m_showing)
        return;
    // Cleared first, so a further call made from stopPolling() or a closeRequested slot returns at
    // once.
    m_showing = false;
    stopPolling();
    emit closeRequested();
    if (m_modal)
        m_modal->quit();
}

QNetworkAccessManager& TQrScanDialog::network()
{
    if (!m_net)
        m_net = new QNetworkAccessManager(this);
    return *m_net;
}

} // namespace qrscan
