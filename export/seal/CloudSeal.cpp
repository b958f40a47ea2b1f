/*
 * Has one document sealed by a local component, asked over a WebSocket, which reports back through
 * an HTTP callback. TCloudSeal::Seal checks the installation, builds the JSON request with a fresh
 * token, opens the callback server and only then sends the request and waits in a nested event
 * loop. Callback, cancel, time-out and connection failure all meet in ComponentSession::finish,
 * where the first one decides. The callback handler stores the seal count in the global
 * gCloudSealCount and fires m_signal; both m_signal and m_token serve a single run and are cleared
 * when it ends. Success needs a callback, a count of at least 1 and the output file on disk.
 */
#include "export/seal/CloudSeal.h"

#include "common/log4me.h"
#include "platform/Prompter.h"

#include <QAbstractHttpServer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>

using log4me::LogInfo;

namespace exportseal {

namespace {

const QString kNoDriver = QStringLiteral("没有安装签章驱动程序，请先安装签章驱动程序！");
const QString kNotSealed = QStringLiteral("您盖章失败(未完成签章)，不能导出投标文件！");
const QString kNoComponent = QStringLiteral("签章失败！请确认是否安装CA互认检测安装工具！");
const QString kMask = QStringLiteral("******");
// Bird's reconnection interval; also how long the first connection may take.
constexpr int kReconnectMs = 20000;

// QJsonDocument takes only an array or object at the top, so the value is wrapped in a one-element
// array to get Qt's escaping: a"b becomes ["a\"b"], and cutting the first and last byte leaves
// "a\"b".
QByteArray jsonString(const QString& value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);   // drop "[" and "]"
}

// The name goes in unescaped, so it must be a plain literal without quotes or backslashes; only
// the value is escaped.
QByteArray member(const char* name, const QString& value)
{
    return '"' + QByteArray(name) + "\":" + jsonString(value);
}

QString methodName(const QHttpServerRequest& request)
{
    // valueToKey gives null for a value that is not a single enumerator, hence the fallback.
    // Otherwise the key is upper-cased, Get becoming GET.
    const char* key = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(
        static_cast<int>(request.method()));
    return key ? QString::fromLatin1(key).toUpper() : QStringLiteral("UNKNOWN");
}

// Differences are gathered over the whole length instead of stopping at the first one, so the time
// taken does not depend on how many leading bytes match. The length check also keeps b[i] in
// range.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// The component's WebSocket; only the loopback address, since the request
// carries the secrets.
QUrl componentUrl(const common::TOrlindeSettings& settings)
{
    const QString text = settings.cloudSealComponentUrl(QString::fromLatin1(kDefaultComponentUrl));
    const QUrl url(text.trimmed());
    const QString host = url.host().toLower();
    if (url.scheme() == QLatin1String("ws") && url.port() > 0
        && (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1")))
        return url;
    LogInfo(QStringLiteral("CloudSeal ComponentUrl refused (not a ws:// loopback address): ") + text);
    return QUrl(QString::fromLatin1(kDefaultComponentUrl));
}

int waitSeconds(const common::TOrlindeSettings& settings)
{
    return settings.cloudSealWaitSeconds(kDefaultWaitSeconds);
}

} // namespace

// --- request ---------------------------------------------------------------

TCloudSealRequest TCloudSealRequest::make(const QString& inFile, const QString& outFile,
                                          const TZzhlSettings& settings, const QString& callbackUrl)
{
    TCloudSealRequest r;
    const QFileInfo in(inFile);
    const QFileInfo out(outFile);
    r.awaitingSignatureFilePath = inFile;
    r.awaitingSignatureFileName = in.fileName();
    r.signatureFileSavePath = out.path();
    // ExtractFileExt: the dot and what follows the last one.
    const QString name = out.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? name.mid(dot) : QString();
    QString bare = name;
    if (!ext.isEmpty()) {
        const qsizetype at = bare.indexOf(ext, 0, Qt::CaseInsensitive);
        if (at >= 0)
            bare.remove(at, ext.size());
    }
    r.signatureFileName = bare;
    r.awaitingSignatureFileType = ext.isEmpty() ? QString() : ext.mid(1);
    r.callbackRequestUrl = callbackUrl;
    r.config = settings;
    return r;
}

// Put together by hand, so members keep the order written here; a QJsonObject would sort them by
// key. Masking covers the two secrets only: the token inside callbackRequestUrl is left to
// newRequest.
QByteArray TCloudSealRequest::toJson(bool masked) const
{
    const QByteArray document = '{' + member("awaitingSignatureFilePath", awaitingSignatureFilePath) + ','
        + member("awaitingSignatureFileName", awaitingSignatureFileName) + ','
        + member("signatureFileSavePath", signatureFileSavePath) + ','
        + member("signatureFileName", signatureFileName) + ','
        + member("awaitingSignatureFileType", awaitingSignatureFileType) + '}';
    const QByteArray trading = '{' + member("callbackRequestUrl", callbackRequestUrl) + '}';
    const QByteArray component = '{' + member("tradingSystemCode", config.tradingSystemCode) + ','
        + member("serviceUrl", config.serviceUrl) + ',' + member("clientId", config.clientId) + ','
        + member("clientSecret", masked ? kMask : config.clientSecret) + ','
        + member("signatureSecret", masked ? kMask : config.signatureSecret) + '}';
    return '{' + member("CAShareUseScene", QStringLiteral("00")) + ",\"keyParameter\":{\"document\":[" + document
        + "],\"tradingSystemConfig\":" + trading + ",\"caShareComponentConfig\":" + component + "}}";
}

// Text that is not a number from 1 to 65535 gives the fallback port: " 8080 " yields 8080, while
// "", "abc", "0" and "70000" yield 18999. Seal listens on this result and CallbackUrlOf builds the
// default address from it, so the two agree.
quint16 CallbackPortOf(const QString& portText)
{
    bool ok = false;
    const int port = portText.trimmed().toInt(&ok);
    return ok && port > 0 && port <= 65535 ? static_cast<quint16>(port) : quint16(18999);
}

QString CallbackUrlOf(const TZzhlSettings& settings)
{
    // A configured address is used as it stands, yet Seal still listens on the port from
    // callbackPort, so the address has to lead there. It must also carry no query of its own,
    // since newRequest appends "?t=" to it.
    if (!settings.callbackUrl.isEmpty())
        return settings.callbackUrl;
    return QStringLiteral("http://localhost:%1%2").arg(CallbackPortOf(settings.callbackPort)).arg(QLatin1String(kCallbackPath));
}

// Reduces a registered command line to its program path: "C:\Tools\a.exe" "%1" loses the quoted
// placeholder, then the remaining quotes, then the trailing blank, leaving C:\Tools\a.exe. Other
// arguments would stay in the result and make the file test in componentInstalled fail.
QString CAShareProgramPath(const QString& commandValue)
{
    QString path = commandValue;
    static const QRegularExpression placeholder(QStringLiteral("\"?%1\"?"), QRegularExpression::CaseInsensitiveOption);
    path.remove(placeholder);
    path.remove(QLatin1Char('"'));
    return path.trimmed();
}

// Returns the first positive count among the documents, not their sum: counts of 0, "3" and 5 give
// 3. Malformed JSON, a missing array or no positive count gives 0, which the caller treats as
// nothing sealed.
int FirstSealCount(const QByteArray& body)
{
    QByteArray bytes = body;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject())
        return 0;
    const QJsonValue documents = doc.object().value(QStringLiteral("document"));
    if (!documents.isArray())
        return 0;
    for (const QJsonValue& element : documents.toArray()) {
        if (!element.isObject())
            continue;
        const QJsonValue v = element.toObject().value(QStringLiteral("fileTotalSealCount"));
        int count = 0;
        if (v.isString()) {
            count = v.toString().trimmed().toInt();
        } else if (v.isDouble()) {
            // JSON numbers arrive as double; one with a fraction, such as 2.5, leaves the count at
            // 0 and the search goes on with the next document.
            const double d = v.toDouble();
            if (d == static_cast<double>(static_cast<int>(d)))
                count = static_cast<int>(d);
        }
        if (count > 0)
            return count;
    }
    return 0;
}

// --- the callback server ---------------------------------------------------

class TCloudSeal::CallbackServer : public QAbstractHttpServer {
public:
    explicit CallbackServer(TCloudSeal& owner) : m_owner(owner) {}

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        {
            // The inner scope destroys the responder before the socket is flushed. The handler may
            // already have called loop.quit(), but Seal resumes only after control is back in the
            // event loop, so the write below, limited to 2 seconds, still comes first.
            QHttpServerResponder responder = makeResponder(request, socket);
            m_owner.handleRequest(request, responder);
        }
        // The answer leaves before the wait ends and the server goes.
        socket->flush();
        if (socket->bytesToWrite() > 0)
            socket->waitForBytesWritten(2000);
        return true;
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override
    {
        LogInfo(QStringLiteral("HTTPServer Command Error："));
    }

private:
    TCloudSeal& m_owner;
};

TCloudSeal::TCloudSeal(const TSealContext& context) : m_context(context) {}

TCloudSeal::~TCloudSeal() = default;

void TCloudSeal::message(const QString& text)
{
    // A context without its own prompter uses the application-wide one.
    platform::Prompter& prompter = m_context.prompter ? *m_context.prompter : platform::Prompter::instance();
    prompter.message(text, QStringLiteral("提示"));
}

bool TCloudSeal::hasToken(const QHttpServerRequest& request) const
{
    const QByteArray given = QUrlQuery(request.url()).queryItemValue(QStringLiteral("t")).toLatin1();
    // The test for an empty m_token matters outside a run: the token is cleared then, and a
    // request with an empty or missing t would otherwise compare equal.
    return !m_token.isEmpty() && sameBytes(given, m_token);
}

// The request line as it came, the token masked.
QString TCloudSeal::rawLine(const QHttpServerRequest& request) const
{
    QString target = request.url().path(QUrl::FullyEncoded);
    const QString query = request.url().query(QUrl::FullyEncoded);
    if (!query.isEmpty())
        target += QLatin1Char('?') + query;
    // Replacing an empty string would insert the mask around every character of the target, so
    // this is skipped when no token is set.
    if (!m_token.isEmpty())
        target.replace(QString::fromLatin1(m_token), kMask);
    return methodName(request) + QLatin1Char(' ') + target + QStringLiteral(" HTTP/1.1");
}

void TCloudSeal::handleRequest(const QHttpServerRequest& request, QHttpServerResponder& responder)
{
    const auto method = request.method();
    if (method == QHttpServerRequest::Method::Get || method == QHttpServerRequest::Method::Head
        || method == QHttpServerRequest::Method::Post)
        CAShareCommandGet(request, responder);
    else
        CAShareCommandOther(request, responder);
}

// Answers GET, HEAD and POST, but only a POST with the right token can end the wait. GET and HEAD
// with the token get an empty 200 and change nothing.
void TCloudSeal::CAShareCommandGet(const QHttpServerRequest& request, QHttpServerResponder& responder)
{
    LogInfo(QStringLiteral("HTTPServer Command Get !"));
    LogInfo(QStringLiteral("Command Get URI:") + request.url().path());
    LogInfo(QStringLiteral("Command Get Command:") + methodName(request));
    if (!hasToken(request)) {
        // Not the component's call: nothing counts, the wait goes on.
        LogInfo(QStringLiteral("Command Get refused (no token): ") + rawLine(request));
        responder.write(QHttpServerResponder::StatusCode::Forbidden);
        return;
    }
    const bool post = request.method() == QHttpServerRequest::Method::Post;
    const QByteArray body = post ? request.body() : QByteArray();
    // The body has already been received at this point; the limit decides whether it is parsed and
    // logged, and whether the answer is 413 or 200.
    const bool tooLarge = body.size() > kMaxCallbackBody;
    responder.writeStatusLine(tooLarge ? QHttpServerResponder::StatusCode::PayloadTooLarge
                                       : QHttpServerResponder::StatusCode::Ok);
    responder.writeHeader("Access-Control-Allow-Origin", "*");
    responder.writeHeader("Access-Control-Allow-Headers", "*");
    responder.writeHeader("Access-Control-Allow-Method", "*");
    if (!post) {
        responder.writeHeader("Content-Length", "0");
        responder.writeBody(QByteArray());
        return;
    }
    if (tooLarge) {
        LogInfo(QStringLiteral("CommandPost body of %1 bytes not read").arg(body.size()));
    } else if (request.url().path().compare(QLatin1String(kCallbackPath), Qt::CaseInsensitive) == 0) {
        LogInfo(QStringLiteral("完成签章！"));
        LogInfo(QStringLiteral("CommandPost strRaw:") + rawLine(request));
        QByteArray text = body;
        if (text.startsWith("\xEF\xBB\xBF"))
            text.remove(0, 3);
        LogInfo(QStringLiteral("CommandPost vstrRequestContent:") + QString::fromUtf8(text));
        const int count = FirstSealCount(text);
        // A count of 0 does not overwrite the global, which Seal reset before the run, so a
        // callback without seals leaves it at 0 and the run ends as not sealed.
        if (count > 0) {
            LogInfo(QStringLiteral("fileTotalSealCount:") + QString::number(count));
            gCloudSealCount = count;
        }
    }
    const QByteArray answer = tooLarge ? QByteArray() : QByteArray(kCallbackAnswer);
    if (!tooLarge)
        responder.writeHeader("Content-Type", "application/json; charset=UTF-8");
    responder.writeHeader("Content-Length", QByteArray::number(answer.size()));
    responder.writeBody(answer);
    // Reached by every POST with the token, also one with an oversized body or another path. These
    // end the wait without setting a count.
    if (m_signal)
        m_signal();
}

// Handles the remaining methods, such as the OPTIONS request a browser sends ahead of a
// cross-origin call. It answers 200 with the allowed headers and never touches the count or
// m_signal, so the wait goes on.
void TCloudSeal::CAShareCommandOther(const QHttpServerRequest& request, QHttpServerResponder& responder)
{
    LogInfo(QStringLiteral("HTTPServer Command Other."));
    // A request without the token is logged without its body.
    const QString body = hasToken(request) ? QString::fromUtf8(request.body().left(kMaxCallbackBody)) : QString();
    const QString raw = rawLine(request);
    LogInfo(QStringLiteral("CommandOther RequestContent:") + body);
    LogInfo(QStringLiteral("CommandOther strRaw:") + raw);
    LogInfo(QStringLiteral("CommandOther RequestContent:") + QUrl::fromPercentEncoding(body.toUtf8()));
    LogInfo(QStringLiteral("CommandOther strRaw:") + QUrl::fromPercentEncoding(raw.toUtf8()));
    responder.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
    responder.writeHeader("Access-Control-Allow-Origin", "*");
    responder.writeHeader("Access-Control-Allow-Headers", "Content-Type,Fetch-Mode,accept");
    responder.writeHeader("Access-Control-Allow-Method", "*");
    responder.writeHeader("Content-Type", "application/json; charset=UTF-8");
    responder.writeHeader("Content-Length", "0");
    responder.writeBody(QByteArray());
}

// --- one seal ----------------------------------------------------------------

namespace {

// None means the conversation is still running; each other value is a final outcome.
enum class SealEnd { None, Callback, Cancel, TimeOut, Failure };

// One conversation with the local cloud-seal component: the request over
// its WebSocket, reconnected while the seal is made, then the wait for the
// callback, the bidder's cancel or the time-out, whichever comes first.
class ComponentSession {
public:
    ComponentSession(const QUrl& url, const QByteArray& requestText);

    void finish(SealEnd how, const QString& why = {})
    {
        // The first outcome stands: a cancel or time-out arriving after the callback is ignored.
        if (end != SealEnd::None)
            return;
        end = how;
        failure = why;
        loop.quit();
    }
    void open(int waitMs);
    void wait()
    {
        // quit() has no effect on a loop that is not yet running, so an end reported before this
        // point, for instance while the wait window is being shown, must be checked here or exec()
        // would block.
        if (end == SealEnd::None)
            loop.exec();
    }
    void stopTimers()
    {
        reconnect.stop();
        firstConnect.stop();
        timeOut.stop();
    }
    void closeSocket();

    SealEnd end = SealEnd::None;
    QString failure;

private:
    void connected();
    void lost(const QString& why);

    const QUrl url;
    const QByteArray requestText;
    // Separates the two phases: before the request is out a lost connection fails the seal,
    // afterwards it only leads to a reconnection.
    bool sent = false;
    // Serves as context object for all the connections made in the constructor. Declared ahead of
    // the socket and the timers, it is destroyed after them.
    QEventLoop loop;
    QWebSocket socket;
    QTimer reconnect;
    QTimer firstConnect;
    QTimer timeOut;
};

ComponentSession::ComponentSession(const QUrl& url, const QByteArray& requestText)
    : url(url), requestText(requestText)
{
    // The component is on the loopback address, so a proxy configured for the application must not
    // be used.
    socket.setProxy(QNetworkProxy::NoProxy);
    reconnect.setSingleShot(true);
    reconnect.setInterval(kReconnectMs);
    firstConnect.setSingleShot(true);
    timeOut.setSingleShot(true);
    QObject::connect(&socket, &QWebSocket::connected, &loop, [this] { connected(); });
    QObject::connect(&socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), &loop,
                     [this](QAbstractSocket::SocketError) { lost(socket.errorString()); });
    QObject::connect(&socket, &QWebSocket::disconnected, &loop, [this] { lost(QStringLiteral("disconnected")); });
    QObject::connect(&reconnect, &QTimer::timeout, &loop, [this] {
        // Opens only from the unconnected state, leaving an attempt in progress alone. The
        // explicit this-> picks the member, since plain url would name the constructor's
        // parameter.
        if (socket.state() == QAbstractSocket::UnconnectedState)
            socket.open(this->url);
    });
    QObject::connect(&firstConnect, &QTimer::timeout, &loop,
                     [this] { finish(SealEnd::Failure, QStringLiteral("the component did not answer")); });
    QObject::connect(&timeOut, &QTimer::timeout, &loop, [this] { finish(SealEnd::TimeOut); });
}

void ComponentSession::open(int waitMs)
{
    // Two limits run side by side: firstConnect ends the run if no connection is made within 20
    // seconds, timeOut bounds the whole wait and keeps running across reconnections.
    firstConnect.start(kReconnectMs);
    timeOut.start(waitMs);
    socket.open(url);
}

void ComponentSession::connected()
{
    reconnect.stop();
    // After a reconnection the request is not sent again; a second copy would ask the component
    // for another seal.
    if (sent)
        return;
    firstConnect.stop();
    if (socket.sendTextMessage(QString::fromUtf8(requestText)) <= 0) {
        finish(SealEnd::Failure, QStringLiteral("the request could not be sent"));
        return;
    }
    socket.flush();
    sent = true;
}

void ComponentSession::lost(const QString& why)
{
    // One broken connection can raise both error and disconnected, so this may run twice; the
    // isActive test keeps a pending reconnection from being restarted. A failed attempt comes back
    // here too and schedules the next, 20 seconds later, until the run has an end.
    if (!sent) {
        finish(SealEnd::Failure, why);
    } else if (end == SealEnd::None && !reconnect.isActive()) {
        LogInfo(QStringLiteral("TBirdSocketClient reconnect in %1 ms: ").arg(kReconnectMs) + why);
        reconnect.start();
    }
}

void ComponentSession::closeSocket()
{
    // Signals are cut first, so the disconnected caused by closing does not come back into lost().
    // An open connection is closed properly, while one still being set up is simply dropped.
    QObject::disconnect(&socket, nullptr, &loop, nullptr);
    if (socket.state() == QAbstractSocket::ConnectedState)
        socket.close();
    else if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.abort();
}

} // namespace

// Returns 1 when the file was sealed and 0 otherwise. It blocks the caller in a nested event loop,
// so other events of the application are still handled meanwhile.
int TCloudSeal::Seal(const QString& inFile, const QString& outFile)
{
    LogInfo(QStringLiteral("DovIvod_XZCA 中招互联——签章"));
    const common::TOrlindeSettings settings =
        m_context.settings ? common::TOrlindeSettings(*m_context.settings) : common::TOrlindeSettings();
    if (!componentInstalled(settings))
        return 0;
    // Also sets m_token, so it has to come before the server starts: hasToken refuses everything
    // while the token is empty.
    const QByteArray requestText = newRequest(inFile, outFile);

    // Before anything can call back.
    gCloudSealCount = 0;
    ComponentSession session(componentUrl(settings), requestText);
    // Holds a reference to the local session, so each way out of this function from here on must
    // clear m_signal before the session is destroyed.
    m_signal = [&] { session.finish(SealEnd::Callback); };
    CallbackServer server(*this);
    const quint16 port = CallbackPortOf(m_context.zzhl.callbackPort);
    // listen returns the opened port, or 0 when it fails, for example because another program
    // holds the port. Listening starts before the request is sent, so even an immediate callback
    // finds the server ready.
    if (server.listen(QHostAddress(QHostAddress::LocalHost), port) == 0) {
        LogInfo(QStringLiteral("TBirdSocketClient except : the callback port %1 cannot be opened").arg(port));
        m_signal = {};
        m_token.clear();
        return 0;
    }
    session.open(waitSeconds(settings) * 1000);
    // The wait window is optional; without it the run ends by callback, failure or time-out only.
    if (m_context.wait)
        m_context.wait->showWait([&] { session.finish(SealEnd::Cancel); });
    session.wait();
    if (m_context.wait)
        m_context.wait->hideWait();

    // Clean-up: nothing calls back or counts from here on.
    m_signal = {};
    m_token.clear();
    session.stopTimers();
    for (QTcpServer* listener : server.servers())
        listener->close();
    session.closeSocket();

    // Failure has its own message and returns at once. Cancel and time-out are logged, then share
    // the not-sealed message below with a callback that reported no seals.
    switch (session.end) {
    case SealEnd::Failure:
        LogInfo(QStringLiteral("TBirdSocketClient except : ") + session.failure);
        message(kNoComponent);
        return 0;
    case SealEnd::Cancel:
        LogInfo(QStringLiteral("CloudSeal cancelled"));
        break;
    case SealEnd::TimeOut:
        LogInfo(QStringLiteral("CloudSeal time-out"));
        break;
    default:
        break;
    }
    // The callback alone is not enough: one reporting "0" seals leaves the count at 0, and a
    // positive count without the output file is refused as well.
    if (session.end == SealEnd::Callback && gCloudSealCount >= 1 && QFileInfo::exists(outFile))
        return 1;
    message(kNotSealed);
    return 0;
}

// The component's install entry; the program it names is not started.
bool TCloudSeal::componentInstalled(const common::TOrlindeSettings& settings)
{
    if (!settings.caShareInstalled()) {
        message(kNoDriver);
        return false;
    }
    // An entry whose program is no longer on disk counts as not installed and shows the same
    // message as a missing entry.
    const QString program = CAShareProgramPath(settings.caShareInstallCommand());
    if (program.isEmpty() || !QFileInfo(program).isFile()) {
        message(kNoDriver);
        return false;
    }
    LogInfo(QStringLiteral("CAShareDetectInstallTool:") + program);
    return true;
}

// The request of this seal, with a new callback token; the log shows it
// masked.
QByteArray TCloudSeal::newRequest(const QString& inFile, const QString& outFile)
{
    // Four 32-bit words from the system generator make 16 bytes, so the token is 32 hex digits,
    // which need no escaping in a URL.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    m_token = QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
    const QString callbackUrl = CallbackUrlOf(m_context.zzhl) + QStringLiteral("?t=") + QString::fromLatin1(m_token);
    const TCloudSealRequest request = TCloudSealRequest::make(inFile, outFile, m_context.zzhl, callbackUrl);
    // Two steps of masking: toJson(true) hides the secrets, the replace hides the token in the
    // callback address. The returned text is built separately, unmasked, and must not be logged.
    QByteArray logged = request.toJson(true);
    logged.replace(m_token, kMask.toLatin1());
    LogInfo(QStringLiteral("strJsonParam:") + QString::fromUtf8(logged));
    return request.toJson();
}

} // namespace exportseal
