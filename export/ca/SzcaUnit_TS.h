#pragma once
// The province authority's certificate adapter over the software token. The
// key engine is the component registered under the program identifier
// platform::classid::SzcaUKeyEngines; its folders are the inserted keys, in
// order. A key's id is the upper-case hex of its signing certificate's
// subject key identifier; its container name is the folder's name. The
// certificate reader and the public-key crypto object are helper objects
// under their own program identifiers, there with the engine.
//
// Nothing here raises: failures answer "" or 0 with only the adapter's own
// messages (caption "提示").

#include "export/EncProvider.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace platform { class Prompter; }

namespace exportca {

// What the certificate reader tells of a certificate text: its type (2
// digital signature, 1 key or data encipherment, 0 neither; a certificate
// without key usage signs) and subject items (0 the common name, 255 the
// whole subject). Empty optional fields when the text does not parse.
struct X509ReaderView {
    bool parsed = false;
    int type = 0;
    QString serialNumber;
    QDateTime validTo;
    QString subjectItem0;
    QString subjectItem255;
};
X509ReaderView readCertificateText(const QString& certificateText);

class TSZCATSApp {
public:
    // Create: the key engine; on failure IsOk is false after
    // "调用CA出错，请确认是否安装了CA驱动". The prompter is the process one
    // when null.
    explicit TSZCATSApp(platform::Prompter* prompter = nullptr);
    // Destroy: the fields cleared, the password wiped.
    ~TSZCATSApp();
    TSZCATSApp(const TSZCATSApp&) = delete;
    TSZCATSApp& operator=(const TSZCATSApp&) = delete;

    bool IsOk = false;
    QString CaID;
    QString CaPassword;
    QString ContName;
    QString Cert_qm;
    QString Cert_jm;
    QDateTime Cert_end;
    QString Cert_Subject_CN;
    QString Cert_Subject;

    // What became of the key's password: the login dialog cancelled or left
    // empty, the PIN asked once by the first signature or opening when none
    // was given, or refused by the key.
    encpack::IEncProvider::PinAnswer pinAnswer() const { return FPinAnswer; }

    // The selected key's folder; "" when none is selected.
    const QString& selectedKey() const { return selKeyObj; }

    int sz_CaInit();
    QString sz_AxSign(const QString& ASource);
    QString sz_AxSM2Envelop(const QString& AInData, const QString& Acert);
    QString sz_AxSM2DecEnvelop(const QString& AInData);

private:
    platform::Prompter& prompter() const;
    void message(const QString& text) const;
    bool engineKeys(QStringList* keys, QString* error = nullptr) const;
    QString keyIdOfKey(const QString& folder) const;
    QStringList certificatesOfKey(const QString& folder) const;
    bool helperAvailable(const char* programId) const;
    bool readerAvailable() const;

    platform::Prompter* m_prompter;
    bool keyEng = false;
    QString selKeyObj;
    encpack::IEncProvider::PinAnswer FPinAnswer = encpack::IEncProvider::PinAnswer::NotAsked;
};

} // namespace exportca
