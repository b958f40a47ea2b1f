#pragma once
// The cloud seal: the local CA-sharing component seals the PDF for the
// mutual-recognition certificate. It gets one JSON request over a local
// WebSocket and reports back by an HTTP POST to a callback server that
// lives only for the seal, on the loopback address. The wait runs the
// main thread's event loop (the server and the socket need it) behind a
// wait window with "取消" and a time-out.
//
// The callback address carries a random token per seal; a request without
// it is refused with 403 and ends nothing, so no other local process or
// web page can end the wait or report a seal.

#include "common/OrlindeSettings.h"
#include "export/seal/PdfSeal.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QHttpServerRequest;
class QHttpServerResponder;

namespace exportseal {

// Where the component's install entry stands in the settings store (the
// registry's HKEY_CLASSES_ROOT\CAShareDetectInstallTool\shell\open\command,
// its default value).
inline constexpr const char* kCAShareInstallKey = common::kCAShareInstallSection;
inline constexpr const char* kCAShareInstallValue = common::kCAShareInstallValue;
// The cloud seal's own settings: ComponentUrl (the component's WebSocket,
// "ws://127.0.0.1:12345"; loopback only, since the request carries the
// secrets) and WaitSeconds (how long the callback is awaited, 900).
inline constexpr const char* kCloudSealKey = common::kOrlindeCloudSealSection;
inline constexpr const char* kDefaultComponentUrl = "ws://127.0.0.1:12345";
inline constexpr int kDefaultWaitSeconds = 900;
inline constexpr const char* kCallbackPath = "/CAShare/CallBackWCQZ";
// The fixed answer to every accepted POST.
inline constexpr const char* kCallbackAnswer = "{\"state\":\"1\",\"text\":\"解析接收数据成功\",\"rcode\":\"0\",\"redata\":{}}";
inline constexpr qint64 kMaxCallbackBody = 1024 * 1024;

// The request of one seal (TMessageModel), members in the component's order.
struct TCloudSealRequest {
    QString awaitingSignatureFilePath;
    QString awaitingSignatureFileName;
    QString signatureFileSavePath;
    QString signatureFileName;
    QString awaitingSignatureFileType;
    QString callbackRequestUrl;
    TZzhlSettings config;

    static TCloudSealRequest make(const QString& inFile, const QString& outFile, const TZzhlSettings& settings,
                                  const QString& callbackUrl);
    // Compact JSON; masked: the two secrets as "******" (for the log).
    QByteArray toJson(bool masked = false) const;
};

// StrToIntDef(port, 18999) within 1..65535.
quint16 CallbackPortOf(const QString& portText);
// The callback address of the settings: callbackUrl, or the one made from
// the port when it is empty.
QString CallbackUrlOf(const TZzhlSettings& settings);
// The component's program path from the install entry's value: every "%1"
// with the quote on each side removed (case-insensitive), then every quote.
QString CAShareProgramPath(const QString& commandValue);
// The first positive fileTotalSealCount of a callback body (a leading UTF-8
// byte-order mark skipped); 0 when there is none or the body is of
// another shape.
int FirstSealCount(const QByteArray& body);

class TCloudSeal {
public:
    explicit TCloudSeal(const TSealContext& context);
    ~TCloudSeal();

    // One PDF through the component, from the request to the accepted
    // copy: 1 sealed, 0 not (its message shown).
    int Seal(const QString& inFile, const QString& outFile);

    // Seals the callback reported (gCloudSealCount); 0 until one reports more.
    int gCloudSealCount = 0;

private:
    class CallbackServer;
    friend class CallbackServer;
    // CAShareCommandGet / CAShareCommandOther of one request.
    void CAShareCommandGet(const QHttpServerRequest& request, QHttpServerResponder& responder);
    void CAShareCommandOther(const QHttpServerRequest& request, QHttpServerResponder& responder);
    void handleRequest(const QHttpServerRequest& request, QHttpServerResponder& responder);
    bool hasToken(const QHttpServerRequest& request) const;
    QString rawLine(const QHttpServerRequest& request) const;
    void message(const QString& text);
    bool componentInstalled(const common::TOrlindeSettings& settings);
    QByteArray newRequest(const QString& inFile, const QString& outFile);

    const TSealContext& m_context;
    QByteArray m_token;                  // 32 hex digits of this seal
    std::function<void()> m_signal;      // ends the wait (gCloudSealEvent)
};

} // namespace exportseal
