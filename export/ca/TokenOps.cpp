/*
 * Works on token folders: reads their PKCS#12 certificates, lists the keys an export can use,
 * signs, opens envelopes and makes them for a recipient. tokenSign and tokenOpen each open a token
 * of their own through openToken, so nothing stays open between calls and the password is passed
 * in again. A caller that wants to keep the PIN runs keyPinOnce first; otherwise an empty password
 * makes the token ask for itself.
 */
#include "export/ca/TokenOps.h"

#include "export/CertFields.h"
#include "platform/Prompter.h"
#include "platform/seal/ComponentRegistry.h"
#include "platform/seal/SoftwareToken.h"
#include "tools/envelope/Certificate.h"
#include "tools/envelope/EnvelopeSuite.h"
#include "tools/envelope/EnvelopedData.h"

#include <QDir>
#include <QFileInfo>

#include <openssl/evp.h>

namespace exportca {

namespace {

using PinAnswer = encpack::IEncProvider::PinAnswer;

// Only a wrong PIN or a cancelled question changes *answer. Success and other failures leave it
// alone, so a Given set earlier by keyPinOnce remains.
bool openToken(platform::SoftwareToken& token, const QString& folder, const QString& password,
               platform::Prompter& prompter, PinAnswer* answer)
{
    QString error;
    platform::SoftwareToken::Status status;
    if (!password.isEmpty()) {
        QByteArray pin = password.toUtf8();
        status = token.openWithPin(folder, false, pin, &error);
        // Wiped before the status is looked at, so the UTF-8 copy is gone on success and failure
        // alike.
        platform::wipeSecret(pin);
    } else {
        status = token.open(folder, false, prompter, &error);
    }
    if (answer && status == platform::SoftwareToken::Status::WrongPin)
        *answer = PinAnswer::Refused;
    else if (answer && status == platform::SoftwareToken::Status::Cancelled)
        *answer = PinAnswer::Cancelled;
    return status == platform::SoftwareToken::Status::Ok;
}

} // namespace

QString encryptionFolderOf(const QString& keyFolder)
{
    // The directory's presence alone decides, not its content. Getting the same folder back is how
    // sz_CaInit and certificatesOfKey recognise a key with one pair for both uses.
    const QString enc = QDir(keyFolder).filePath(QStringLiteral("enc"));
    return QFileInfo(enc).isDir() ? enc : keyFolder;
}

QByteArray signingCertOf(const QString& keyFolder, const QString& password)
{
    return encpack::pkcs12Certificate(encpack::pkcs12FileOf(keyFolder), password);
}

QByteArray encryptionCertOf(const QString& keyFolder, const QString& password)
{
    return encpack::pkcs12Certificate(encpack::pkcs12FileOf(encryptionFolderOf(keyFolder)), password);
}

std::optional<ChoosableCert> keyCertificate(const QString& keyFolder, bool forSigning, const QString& password)
{
    ChoosableCert c;
    c.folder = forSigning ? keyFolder : encryptionFolderOf(keyFolder);
    c.der = forSigning ? signingCertOf(keyFolder, password) : encryptionCertOf(keyFolder, password);
    c.view = encpack::viewOf(c.der);
    if (!c.view.ok)
        return std::nullopt;
    // A certificate without key usage passes for both purposes. One that allows only key
    // encipherment is rejected when forSigning is true and returned when it is false.
    if (c.view.hasKeyUsage
        && !(forSigning ? c.view.digitalSignature : (c.view.keyEncipherment || c.view.dataEncipherment)))
        return std::nullopt;
    return c;
}

QList<ChoosableCert> usableKeys(encpack::ProviderKind kind, const QString& password)
{
    const char* store = kind == encpack::ProviderKind::Province ? platform::classid::SzcaUKeyEngines
                                                                 : platform::classid::NetONEXMainX;
    const auto component = platform::ComponentRegistry().create(QString::fromLatin1(store));
    QList<ChoosableCert> out;
    // A missing store gives the same empty list as a store without usable keys.
    if (component)
        for (const QString& folder : component->tokenFolders())
            if (std::optional<ChoosableCert> c = keyCertificate(folder, true, password))
                out << *c;
    return out;
}

bool keyStillThere(encpack::ProviderKind kind, const QString& keyId, const QString& subject, const QString& password)
{
    const bool byId = kind == encpack::ProviderKind::Province;
    // An empty criterion is turned down first; otherwise an empty subject would match a
    // certificate that has none.
    if (byId ? keyId.trimmed().isEmpty() : subject.isEmpty())
        return false;
    for (const ChoosableCert& c : usableKeys(kind, password))
        if (byId ? encpack::keyIdOf(c.der).compare(keyId.trimmed(), Qt::CaseInsensitive) == 0 : c.view.subject == subject)
            return true;
    return false;
}

QString tokenSign(const QString& folder, const QString& password, platform::Prompter& prompter,
                  const QByteArray& data, PinAnswer* answer)
{
    platform::SoftwareToken token;
    if (!openToken(token, folder, password, prompter, answer))
        return {};
    return QString::fromLatin1(token.signData(data).toBase64());
}

QByteArray tokenOpen(const QString& folder, const QString& password, platform::Prompter& prompter,
                     const QString& envelopeBase64, PinAnswer* answer)
{
    // Decoding comes before the token is opened, so a text that decodes to nothing causes no PIN
    // question.
    const QByteArray message = QByteArray::fromBase64(envelopeBase64.trimmed().toLatin1());
    if (message.isEmpty())
        return {};
    platform::SoftwareToken token;
    if (!openToken(token, folder, password, prompter, answer))
        return {};
    return token.decryptEnvelope(message);
}

bool keyPinOnce(QString& password, PinAnswer& answer, platform::Prompter& prompter)
{
    // The password is tested before the answer, so one supplied after a cancelled question is
    // still used.
    if (!password.isEmpty())
        return true;
    if (answer == PinAnswer::Cancelled)
        return false;
    QString pin;
    if (!prompter.askSecret(QStringLiteral("请输入数字证书（电子钥匙）的密码："), QStringLiteral("校验密码"), &pin)
        || pin.isEmpty()) {
        platform::wipeSecret(pin);
        answer = PinAnswer::Cancelled;
        return false;
    }
    // Swapping hands the PIN over without a second copy and leaves the empty old password in pin.
    password.swap(pin);
    answer = PinAnswer::Given;
    return true;
}

QString envelopeFor(const QByteArray& content, const QString& certificate)
{
    if (content.isEmpty() || certificate.trimmed().isEmpty())
        return {};
    // Exceptions from reading the certificate or encrypting end in the same "" as an unsupported
    // key type, so callers cannot tell the cases apart.
    try {
        const std::string cert = certificate.trimmed().toStdString();
        const envelope::PkeyPtr key = envelope::GetPublickeyFromX509String(cert);
        const std::string text = content.toStdString();
        // The suite follows the type of the recipient's public key, not the algorithm that signed
        // the certificate. A P-256 key matches neither test and gives "".
        if (EVP_PKEY_is_a(key.get(), "SM2"))
            return QString::fromStdString(envelope::CmsEncrypt(text, cert, envelope::Sm2Suite()));
        if (EVP_PKEY_is_a(key.get(), "RSA"))
            return QString::fromStdString(envelope::CmsEncrypt(text, cert, envelope::RsaSuite()));
    } catch (...) {
    }
    return {};
}

} // namespace exportca
