#pragma once
// The general certificate client adapter over the software token. The
// client's main object is the component registered under
// platform::classid::NetONEXMainX; its folders are the installed keys. A
// folder keeps its signing PKCS#12 (certificates readable without the PIN)
// and optionally "enc/" with the encryption pair under the same PIN; without
// it the signing pair serves both.
//
// Nothing here raises: failures answer "", false or 0, with only the
// client's own messages (caption "提示") through the prompter.

#include "export/EncProvider.h"
#include "export/ca/CaDialogs.h"

#include <QString>

#include <optional>

namespace platform { class Prompter; }

namespace exportca {

// The key usages the collection filters by.
inline constexpr int kKeyUsageSign = 32;
inline constexpr int kKeyUsageEncrypt = 16;

// The value of one item of a subject text ("O=" or "CN=" as the key): the
// text after the key's first occurrence, cut before its first comma unless
// that comma comes first; "" when the key does not occur.
QString GetSubjectItemValue(const QString& subject, const QString& key);

class TBJCAHTApp {
public:
    // Create: finds the client's main object; on failure isOK() is false
    // after "调用CA出错，请确认是否安装了CA驱动". The prompter is the process
    // one when null.
    explicit TBJCAHTApp(platform::Prompter* prompter = nullptr);
    // Destroy: the password is wiped.
    ~TBJCAHTApp();
    TBJCAHTApp(const TBJCAHTApp&) = delete;
    TBJCAHTApp& operator=(const TBJCAHTApp&) = delete;

    bool isOK() const { return FisOK; }

    // Subject filter of the choice; GetSignSubject stores the subject here.
    QString Subject;
    // The key's PIN; given to the token before every signature and opening.
    // When none was given, the first signature or opening asks it once and
    // keeps it here.
    QString CertPassword;
    // What became of that question (or of the PIN given).
    encpack::IEncProvider::PinAnswer pinAnswer() const { return FPinAnswer; }

    const std::optional<ChoosableCert>& SignCertificateX() const { return FSignCertificateX; }
    const std::optional<ChoosableCert>& EncrCertificateX() const { return FEncrCertificateX; }
    // The matches of the last collection.
    const QList<ChoosableCert>& CertificateCollectionX() const { return FCertificateCollectionX; }

    int SeleSignCert();
    int SeleEncrCert();
    QString GetSignKeyID();
    QString GetSignSubject();
    QString GetSignExtensionString(const QString& Aoid, int ArawHex);
    QString ExportSignCert();
    QString ExportEncrCert();
    bool FileSign(const QString& forg, const QString& fsign);
    QString SignMessage(const QString& AstrData);
    QString EncryptMessage(const QString& AstrData, const QString& AencCert);
    QString EncryptMessageAndDecrypt(const QString& AstrData, const QString& AencCert);
    QString DecryptMessage(const QString& AstrData, const QString& ArSubject, const QString& ArIssuer);

private:
    platform::Prompter& prompter() const;
    void message(const QString& text) const;
    bool connect();
    // The installed keys' certificates of a usage, filtered.
    QList<ChoosableCert> collect(int keyUsage, const QString& subject, const QString& issuer) const;
    std::optional<ChoosableCert> choose(int keyUsage);
    QString signBytes(const QByteArray& data);

    platform::Prompter* m_prompter;
    bool FisOK = false;
    QStringList FMainX;   // the installed keys' folders
    QList<ChoosableCert> FCertificateCollectionX;
    std::optional<ChoosableCert> FSignCertificateX;
    std::optional<ChoosableCert> FEncrCertificateX;
    encpack::IEncProvider::PinAnswer FPinAnswer = encpack::IEncProvider::PinAnswer::NotAsked;
};

} // namespace exportca
