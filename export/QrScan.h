#pragma once
// What the QR-code scans of the export share: the mobile certificate's scan
// dialog (exportca::TShowEwmnr) and its client, the cloud certificate's QR
// dialog (encpack::TShowEwmnrZzhl). Their services' addresses, answers and
// requests, the waits in passes of about a second with a new request every
// few passes, the corner marks around the code, and the modal showing that
// the first close only marks. What differs (the services, the polls, the
// timings, the marks' thickness) comes in as parameters or from the
// dialog's own polling.
//
// Requests are asynchronous on the main thread's event loop; the waits run
// a local event loop. Only https addresses are asked, and the peer's
// certificate is checked.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QEventLoop;
class QNetworkAccessManager;
class QNetworkReply;

namespace qrscan {

// Why an address of a service is not asked ("" when it may be): empty, no
// address, not https.
QString addressRefusal(const QString& address);
// A service answer as an object: the text parsed as JSON first; only a text
// that does not parse is read again with its HTML character references
// decoded (decoding first would turn an escaped quote inside a value into a
// raw one). Nothing when neither gives an object.
std::optional<QJsonObject> parseAnswer(const QString& text);
// A member as text: strings as they are, numbers and booleans in their
// JSON form, objects and arrays as compact JSON, null and absent as "".
QString jsonText(const QJsonValue& value);
// The eight bars of the corner marks just outside the code, arms 70 px long
// and thick px thick.
QList<QRect> cornerBars(const QRect& code, int thick);

using Headers = QList<std::pair<QByteArray, QByteArray>>;
// Posts a request with the services' common headers, then headers, and the
// two time-outs (the TLS session must stand by connectMs); the reply
// belongs to manager.
QNetworkReply* post(QNetworkAccessManager& manager, const QString& url, const QByteArray& body,
                    const Headers& headers, int connectMs, int responseMs);
// Ends the replies still running: receiver hears nothing more of them.
void abortAll(QList<QPointer<QNetworkReply>>& replies, QObject* receiver);

struct PassTimings {
    int passes;         // passes of about passMs
    int requestEvery;   // a new request at pass 0 and every requestEvery-th
    int passMs;
    int stepMs;
};

// A wait in passes for an answer that done() reports; a finished request
// ends the running step at once through quit().
class PassWait {
public:
    void run(const PassTimings& timings, const std::function<void()>& request, const std::function<bool()>& done);
    void pumpFor(int ms);
    void quit();

private:
    QEventLoop* m_wait = nullptr;
};

// A scan dialog without its window: shown modally until it closes itself
// or the user closes it twice (the first close marks FisClosing and the
// dialog's polling closes it). The window shows topText and hides on
// closeRequested.
class TQrScanDialog : public QObject {
    Q_OBJECT
public:
    explicit TQrScanDialog(QObject* parent = nullptr);
    ~TQrScanDialog() override;

    int FJSQ = 0;               // HTTP errors of this showing
    bool FisClosing = false;
    // Shows the window modally and returns when it has closed; without one
    // the dialog runs in a local event loop.
    std::function<void()> modalRunner;

    QString topText() const { return m_topText; }
    void setTopText(const QString& text);
    bool isShowing() const { return m_showing; }

    // Shows the dialog and returns when it has closed.
    void ShowModal();
    virtual void FormShow() = 0;
    // A close request: the first is refused, a second is accepted. True
    // when this one closed the dialog.
    bool FormCloseQuery();

Q_SIGNALS:
    void topTextChanged();
    // The dialog closes; the window hides.
    void closeRequested();

protected:
    // From FormShow on until closeDialog.
    void beginShowing() { m_showing = true; }
    void closeDialog();
    // The dialog's polling stops (closeDialog).
    virtual void stopPolling() = 0;
    // The first close was refused.
    virtual void closeRefused() {}
    QNetworkAccessManager& network();

private:
    QNetworkAccessManager* m_net = nullptr;
    QEventLoop* m_modal = nullptr;
    bool m_showing = false;
    QString m_topText;
};

} // namespace qrscan
