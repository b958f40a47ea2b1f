/*
 * Holds the protocol side of the credit library: request bodies, reading of answers, the address
 * rule and a single HTTP attempt. CxkAttempt posts one body with a token in the query, passes the
 * reply through cxkAnswerData and reports through finished whether usable data came. It does not
 * retry; repeating is left to its caller. Addresses are checked by cxkAddressRefusal before a
 * token is made, so the token goes only to https hosts named in the settings.
 */
#include "content/credit/CxkService.h"

#include "common/ClientHelpers.h"
#include "common/RmbConvert.h"
#include "common/ServiceToken.h"
#include "common/OrlindeSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <stdexcept>

namespace credit {

namespace {

// A JSON string literal of the text, quotes included.
QByteArray jsonString(const QString& text)
{
    // The text is wrapped in a one-element array so that Qt does the escaping, then the brackets
    // are cut off: ["x"] becomes "x" with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QString valueText(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double:
        return RmbConvert::shortestNumberText(v.toDouble());
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    // Takes in both JSON null and undefined, so a missing member reads the same as an explicit
    // null.
    default:
        return QStringLiteral("null");
    }
}

} // namespace

bool isCxkCategory(const QString& lb)
{
    static const QStringList all{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                 QStringLiteral("3"), QStringLiteral("9")};
    return all.contains(lb);
}

// The list fixes which members are read from a record and the order in which they are bound for
// the insert. An unknown category gives an empty list.
const QStringList& cxkRecordFields(const QString& lb)
{
    static const QStringList qualification = QStringLiteral(
        "ZTBH ZZLB ZZLBMC ZZLX ZZLXMC ZZMC ZSBH FZRQ SXRQ BFDW FJ CJSJ MSXX").split(QLatin1Char(' '));
    static const QStringList performance =
        QStringLiteral("ZTBH ZBXMMC ZBJE BZ BZDW CGRMC CGRZTDM HTQSRQ FJ CJSJ MSXX").split(QLatin1Char(' '));
    static const QStringList award = QStringLiteral("ZTBH XMMC BJBM HJRQ FJ CJSJ MSXX").split(QLatin1Char(' '));
    static const QStringList other = QStringLiteral("ZTBH XMMC FJ CJSJ MSXX").split(QLatin1Char(' '));
    static const QStringList none;
    if (lb == QLatin1String("0") || lb == QLatin1String("1"))
        return qualification;
    if (lb == QLatin1String("2"))
        return performance;
    if (lb == QLatin1String("3"))
        return award;
    if (lb == QLatin1String("9"))
        return other;
    return none;
}

// Writes the JSON by hand, which keeps the members in the order given here; QJsonObject would sort
// them by key. Categories "0" and "1" share one shape and differ in xxlb, sent as "1" and "2"
// respectively. The category's other members go out as empty strings, so only the three
// identifiers narrow the request.
QByteArray cxkRecordRequestBody(const QString& lb, const QString& ztmc, const QString& ztdm, const QString& gysbh)
{
    QList<std::pair<const char*, QString>> members{{"ztmc", ztmc}, {"ztdm", ztdm}, {"gysbh", gysbh}};
    if (lb == QLatin1String("0") || lb == QLatin1String("1"))
        members << std::pair{"xxlb", lb == QLatin1String("0") ? QStringLiteral("1") : QStringLiteral("2")}
                << std::pair{"zzmc", QString()} << std::pair{"zsbh", QString()};
    else if (lb == QLatin1String("2"))
        members << std::pair{"yjmc", QString()} << std::pair{"zbje", QString()};
    else if (lb == QLatin1String("3"))
        members << std::pair{"xmmc", QString()} << std::pair{"bjbm", QString()};
    else if (lb == QLatin1String("9"))
        members << std::pair{"xmmc", QString()};
    QByteArray out = "{\n";
    for (qsizetype i = 0; i < members.size(); ++i) {
        out += "    \"" + QByteArray(members[i].first) + "\": " + jsonString(members[i].second);
        out += i + 1 < members.size() ? ",\n" : "\n";
    }
    out += "}";
    return out;
}

QByteArray cxkAttachmentRequestBody(const QString& fj)
{
    return "{\"fj\":" + jsonString(fj) + "}";
}

// Gives the data array as compact JSON text, or nothing unless the status is 200, the body is a
// JSON object, state reads as 1 and data is an array.
std::optional<QString> cxkAnswerData(int httpStatus, const QByteArray& body)
{
    if (httpStatus != 200)
        return std::nullopt;
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // A body that fails to parse is tried once more with its HTML entities decoded, so one holding
    // &quot; in place of quotes can still be read. Decoding first could damage a valid body whose
    // strings contain entities.
    if (error.error != QJsonParseError::NoError)
        doc = QJsonDocument::fromJson(ClientHelpers::decodeHtmlEntities(QString::fromUtf8(body)).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject answer = doc.object();
    // Compared as text, so that state may arrive as a string or as a number.
    if (valueText(answer.value(QLatin1String("state"))) != QLatin1String("1"))
        return std::nullopt;
    const QJsonValue data = answer.value(QLatin1String("data"));
    if (!data.isArray())
        return std::nullopt;
    // An empty array becomes "[]", which counts as a successful answer with no entries, not as a
    // failure.
    const QString text = QString::fromUtf8(QJsonDocument(data.toArray()).toJson(QJsonDocument::Compact));
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString cxkMember(const QJsonObject& item, const QString& name)
{
    const QString text = valueText(item.value(name));
    // Besides null and missing members, a string spelling "null" in any letter case is read as
    // empty.
    if (text.toLower() == QLatin1String("null"))
        return {};
    return text.trimmed();
}

// Tells an absent or null fjxx, where the caller may ask by fj instead, from a present one. An
// empty array counts as present; any other type throws, which stops the synchronisation.
bool cxkHasAttachmentList(const QJsonObject& item)
{
    const QJsonValue list = item.value(QLatin1String("fjxx"));
    if (list.isUndefined() || valueText(list).toLower() == QLatin1String("null"))
        return false;
    if (!list.isArray())
        throw std::runtime_error("fjxx is not an array");
    return true;
}

// Returns an empty string when the address may be asked, otherwise a short reason for the log. The
// host must equal the platform's host or one of the extra configured hosts, ignoring case;
// subdomains do not match. With neither setting filled in, the host list is empty and no address
// passes.
QString cxkAddressRefusal(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("not an address");
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("not an https address");
    QStringList hosts;
    const QString platformHost = QUrl(common::TOrlindeSettings().platformUrl()).host();
    if (!platformHost.isEmpty())
        hosts << platformHost;
    // Commas, semicolons and white space all separate, also in runs: "hostA, hostB;hostC" gives
    // three hosts.
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    hosts << common::TOrlindeSettings().creditLibraryHosts().split(separators, Qt::SkipEmptyParts);
    for (const QString& host : hosts)
        if (url.host().compare(host, Qt::CaseInsensitive) == 0)
            return {};
    return QStringLiteral("host not among the platform's hosts");
}

// The user's wording of the same decision. Its tests follow the order of cxkAddressRefusal, so a
// change there has to be repeated here or the message will name the wrong cause.
QString cxkAddressRefusalText(const QString& address)
{
    const QString refusal = cxkAddressRefusal(address);
    if (refusal.isEmpty())
        return {};
    if (address.trimmed().isEmpty())
        return QStringLiteral("招标文件未给出诚信库地址，不能进行诚信库内容同步！");
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("诚信库地址无效，不能进行诚信库内容同步！");
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("诚信库地址不是https地址，不能进行诚信库内容同步！");
    const common::TOrlindeSettings settings;
    if (settings.platformUrl().isEmpty() && settings.creditLibraryHosts().isEmpty())
        return QStringLiteral("未设置交易平台地址，不能进行诚信库内容同步！");
    return QStringLiteral("诚信库地址（%1）不是交易平台的地址，不能进行诚信库内容同步！").arg(url.host());
}

QString cxkAttachmentServiceUrl()
{
    return common::TOrlindeSettings().creditAttachmentUrl();
}

QString cxkTokenUrl(const QString& address, const QString& subject)
{
    // The token's Base64 may hold "+" and "/", which a query would misread.
    return address.trimmed() + QStringLiteral("?token=")
           + QString::fromLatin1(QUrl::toPercentEncoding(ServiceToken::MakeWeekServiceToken(subject)));
}

CxkAttempt::CxkAttempt(const QString& address, const QString& subject, const QByteArray& body,
                       const CxkTimeouts& timeouts, QObject* parent)
    : QObject(parent), m_client(std::make_unique<QNetworkAccessManager>())
{
    if (!cxkAddressRefusal(address).isEmpty()) {
        // Reported from the event loop, because nobody can have connected to finished while the
        // constructor is still running.
        QTimer::singleShot(0, this, [this] { done(std::nullopt); });
        return;
    }
    QNetworkRequest request{QUrl(cxkTokenUrl(address, subject))};
    request.setRawHeader("Content-Type", "application/json; charset=utf-8;");
    request.setRawHeader("Accept-Charset", "utf-8");
    // Setting this header by hand also turns off Qt's automatic decompression, so the body is read
    // exactly as it was sent.
    request.setRawHeader("Accept-Encoding", "65001");
    request.setRawHeader("Accept-Language", "zh-CN");
    // A redirect could carry the token elsewhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Aborts a transfer that makes no progress for this long; the separate timer below limits only
    // the connection phase.
    request.setTransferTimeout(timeouts.responseMs);
    m_reply = m_client->post(request, body);
    m_connectTimer = new QTimer(this);
    m_connectTimer->setSingleShot(true);
    connect(m_connectTimer, &QTimer::timeout, this, [this] {
        if (m_reply)
            m_reply->abort();
    });
    // encrypted comes once the TLS handshake is done, so connectMs covers name lookup, connecting
    // and handshake together. Each attempt has its own network manager and so opens a fresh
    // connection, for which the signal is emitted.
    connect(m_reply, &QNetworkReply::encrypted, m_connectTimer, &QTimer::stop);
    connect(m_reply, &QNetworkReply::finished, this, [this] {
        QNetworkReply* reply = m_reply;
        m_connectTimer->stop();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // An error, including an abort by either timeout, leaves a null array, which the last line
        // of this handler turns into "no data".
        const QByteArray answer = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
        reply->deleteLater();
        m_reply = nullptr;
        done(answer.isNull() ? std::nullopt : cxkAnswerData(status, answer));
    });
    m_connectTimer->start(timeouts.connectMs);
}

CxkAttempt::~CxkAttempt()
{
    // abort() emits finished at once, so the handler is disconnected first; it would otherwise run
    // on an object being destroyed. The reply is deleted here, before m_client, which created it,
    // goes away.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        delete m_reply.data();
    }
}

// Ends the attempt exactly once. The data is stored before the signal, because receivers read it
// from inside their handler.
void CxkAttempt::done(std::optional<QString> data)
{
    if (m_finished)
        return;
    m_finished = true;
    m_data = std::move(data);
    emit finished();
}

} // namespace credit
