#include "export/ca/TokenOps.h"

#include "export/CertFields.h"
#include "platform/Prompter.h"
#include "platform/seal/SoftwareToken.h"
#include "tools/envelope/Certificate.h"
#include "tools/envelope/EnvelopeSuite.h"
#include "tools/envelope/EnvelopedData.h"

#include <QDir>
#include <QFileInfo>

#include <openssl/evp.h>

namespace exportca {

namespace {

bool openToken(platform::SoftwareToken& token, const QString& folder, const QString& password,
               platform::Prompter& prompter)
{
    QString error;
    platform::SoftwareToken::Status status;
    if (!password.isEmpty()) {
        QByteArray pin = password.toUtf8();
        status = token.openWithPin(folder, false, pin, &error);
        platform::wipeSecret(pin);
    } else {
        status = token.open(folder, false, prompter, &error);
    }
    return status == platform::SoftwareToken::Status::Ok;
}

} // namespace

QString encryptionFolderOf(const QString& keyFolder)
{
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

QString tokenSign(const QString& folder, const QString& password, platform::Prompter& prompter,
                  const QByteArray& data)
{
    platform::SoftwareToken token;
    if (!openToken(token, folder, password, prompter))
        return {};
    return QString::fromLatin1(token.signData(data).toBase64());
}

QByteArray tokenOpen(const QString& folder, const QString& password, platform::Prompter& prompter,
                     const QString& envelopeBase64)
{
    const QByteArray message = QByteArray::fromBase64(envelopeBase64.trimmed().toLatin1());
    if (message.isEmpty())
        return {};
    platform::SoftwareToken token;
    if (!openToken(token, folder, password, prompter))
        return {};
    return token.decryptEnvelope(message);
}

QString envelopeFor(const QByteArray& content, const QString& certificate)
{
    if (content.isEmpty() || certificate.trimmed().isEmpty())
        return {};
    try {
        const std::string cert = certificate.trimmed().toStdString();
        const envelope::PkeyPtr key = envelope::GetPublickeyFromX509String(cert);
        const std::string text = content.toStdString();
        if (EVP_PKEY_is_a(key.get(), "SM2"))
            return QString::fromStdString(envelope::CmsEncrypt(text, cert, envelope::Sm2Suite()));
        if (EVP_PKEY_is_a(key.get(), "RSA"))
            return QString::fromStdString(envelope::CmsEncrypt(text, cert, envelope::RsaSuite()));
    } catch (...) {
    }
    return {};
}

} // namespace exportca
