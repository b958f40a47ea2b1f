#pragma once
// The trading platform's credit-library requests: the record request and the
// attachment-address request. Both POST a UTF-8 JSON body to an https address
// of the platform with a week service token and read a JSON answer whose
// "data" array is the result. One reply per attempt, asynchronous on the
// calling thread's event loop.

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace credit {

// The attachment-address service and the further hosts that may serve the
// credit library (beside the host of the platform address) are platform
// settings of common::TOrlindeSettings.

struct CxkTimeouts {
    int connectMs = 2000;
    int responseMs = 5000;
};

// The record categories and their members.
bool isCxkCategory(const QString& lb);
// Upper-case column names of a category's record fields (every member read
// except "id" and "fjxx"), in the order the answer lists them.
const QStringList& cxkRecordFields(const QString& lb);

// The record request's body for a category: ztmc, ztdm, gysbh and the
// category's filter members, in that order, indented.
QByteArray cxkRecordRequestBody(const QString& lb, const QString& ztmc, const QString& ztdm,
                                const QString& gysbh);
// {"fj":"<reference>"} with no white space.
QByteArray cxkAttachmentRequestBody(const QString& fj);

// The array text of a successful answer (status 200, "state" "1", "data" an
// array); nothing otherwise. The body is parsed as sent; only a body that
// does not parse is read again with its HTML character references decoded.
std::optional<QString> cxkAnswerData(int httpStatus, const QByteArray& body);

// A member as text: "null" in any case is empty, anything else trimmed.
QString cxkMember(const QJsonObject& item, const QString& name);
// True when the item carries an attachment list ("fjxx" absent or "null" is
// no list). Throws std::runtime_error when "fjxx" is something else.
bool cxkHasAttachmentList(const QJsonObject& item);

// Empty when the address may receive a service token: https, and its host is
// the platform address's host or one of the credit-library hosts. Otherwise
// the reason, for the log.
QString cxkAddressRefusal(const QString& address);
// The same refusal told to the user (empty when the address may be asked):
// what is wrong with the address or which setting is missing.
QString cxkAddressRefusalText(const QString& address);
// The attachment-address service from the settings; empty when not set.
QString cxkAttachmentServiceUrl();

// "<address>?token=<percent-encoded week token of subject>".
QString cxkTokenUrl(const QString& address, const QString& subject);

// One request attempt. finished() comes once, after which ok() and data()
// hold its own result. Deleting the attempt aborts its reply.
class CxkAttempt : public QObject {
    Q_OBJECT
public:
    CxkAttempt(const QString& address, const QString& subject, const QByteArray& body,
               const CxkTimeouts& timeouts, QObject* parent = nullptr);
    ~CxkAttempt() override;

    bool isFinished() const { return m_finished; }
    bool ok() const { return m_data.has_value(); }
    const QString& data() const { return *m_data; }

signals:
    void finished();

private:
    void done(std::optional<QString> data);

    std::unique_ptr<QNetworkAccessManager> m_client;
    QPointer<QNetworkReply> m_reply;
    QTimer* m_connectTimer = nullptr;
    bool m_finished = false;
    std::optional<QString> m_data;
};

} // namespace credit
