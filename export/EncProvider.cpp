/*
 * Serves key, signature and envelope requests from a software token found through the component
 * registry. Construction resolves the token folder, but the token itself is opened by the first
 * request that needs the key, so the password must be set before that. Signing requests go through
 * openSigning, while opening an envelope goes through encryptionToken, which may pick a second
 * token. Each token gets one opening attempt, whose outcome is remembered in shared state, and
 * failures come back as empty values or false. At the end, makeProvider chooses between an
 * installed factory and this token provider.
 */
#include "export/EncProvider.h"

#include "export/CertFields.h"

#include "platform/FileReplace.h"
#include "platform/Prompter.h"
#include "platform/seal/ComponentRegistry.h"
#include "platform/seal/SoftwareToken.h"
#include "tools/envelope/Certificate.h"
#include "tools/envelope/EnvelopeSuite.h"
#include "tools/envelope/EnvelopedData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <openssl/evp.h>


namespace encpack {

namespace {

ProviderFactory& factorySlot()
{
    // A local static is built on first call, so a factory can be registered during another unit's
    // static initialisation without depending on the order of units.
    static ProviderFactory factory;
    return factory;
}

const QString kCaption = QStringLiteral("提示");

// The software token's stand-in for both adapters.
class SoftwareTokenProvider final : public IEncProvider {
public:
    // Looks up the token folder only; no password is asked here. If the lookup fails, m_ok stays
    // false, and openSigning and encryptionToken then refuse without showing a second message.
    SoftwareTokenProvider(ProviderKind kind, platform::Prompter& prompter) : m_kind(kind), m_prompter(prompter)
    {
        QString error;
        const QString classId = QString::fromLatin1(kind == ProviderKind::Province ? kProvinceEngineClassId
                                                                                  : kGeneralClientClassId);
        const auto component = platform::ComponentRegistry().create(classId, &error);
        if (!component) {
            m_prompter.message(QStringLiteral("调用CA出错，请确认是否安装了CA驱动"), kCaption,
                               platform::Prompter::Icon::Warning);
            return;
        }
        m_folder = component->tokenFolder();
        m_ok = true;
    }

    ~SoftwareTokenProvider() override { platform::wipeSecret(m_password); }

    bool isOk() const override { return m_ok; }

    // Call this before the first operation on the key. The password is read only while a token is
    // being opened, and a failed opening is not tried again, so a later password changes nothing
    // for that token.
    void setInfo(const QString& keyId, const QString& subject, const QString& password) override
    {
        m_demandedId = keyId.trimmed();
        m_subject = subject;
        platform::wipeSecret(m_password);
        m_password = password;
    }

    bool prepareKey() override
    {
        if (!openSigning())
            return false;
        const QString id = keyIdOf(m_signing.certificateDer());
        // Only the province kind compares ids, and an empty demanded id accepts whichever key is
        // present. Case and outer blanks are ignored, so a demanded " ab12 " matches a key id
        // "AB12".
        if (m_kind == ProviderKind::Province && !m_demandedId.isEmpty()
            && m_demandedId.toUpper() != id.trimmed().toUpper()) {
            m_prompter.message(QStringLiteral("请插入UKEY ID为：%1的电子钥匙后重新生成文件！").arg(m_demandedId), kCaption);
            return false;
        }
        return true;
    }

    QString signingCertificate() override
    {
        if (!openSigning())
            return {};
        return QString::fromLatin1(m_signing.certificateDer().toBase64());
    }

    QString keyId() override
    {
        if (!openSigning())
            return {};
        return keyIdOf(m_signing.certificateDer());
    }

    QString encryptionCertificate() override
    {
        const platform::SoftwareToken* token = encryptionToken();
        return token ? QString::fromLatin1(token->certificateDer().toBase64()) : QString();
    }

    bool makeSignFile(const QString& certFile, const QString& signFile) override
    {
        QByteArray content;
        if (m_kind == ProviderKind::General) {
            // The general kind signs the file's bytes exactly as stored, so certFile must already
            // be written, and changing even its line ends afterwards would no longer match the
            // signature.
            QFile f(certFile);
            if (!f.open(QIODevice::ReadOnly))
                return false;
            content = f.readAll();
        } else {
            // The certificate is already Base64 text and is encoded once more here, which gives
            // the same input as signText would for the province kind.
            content = signingCertificate().toUtf8().toBase64();
        }
        const QString signature = sign(content);
        if (signature.isEmpty())
            return false;
        // One line in the ANSI code page; Base64 is the same bytes in GBK.
        return platform::replaceFileContents(signFile, signature.toLatin1() + "\r\n");
    }

    QString signText(const QString& text) override
    {
        const QByteArray bytes = text.toUtf8();
        return sign(m_kind == ProviderKind::General ? bytes : bytes.toBase64());
    }

    OwnEnvelope envelopeForOwn(const QString& text, const QString& ownCertificate) override
    {
        OwnEnvelope out;
        out.envelope = envelopeFor(text, ownCertificate);
        if (out.envelope.isEmpty())
            return out;
        // envelopeFor refuses empty text, so a failed opening, which yields an empty string, can't
        // be mistaken for a match.
        out.openedBack = openEnvelope(out.envelope) == text;
        // The general kind withdraws an envelope that failed the proof. The province kind keeps it
        // with openedBack false, so its caller has to check that flag as well as the envelope.
        if (!out.openedBack && m_kind == ProviderKind::General) {
            m_prompter.message(QStringLiteral("解密校验出错！请重新导出投标文件！"), kCaption);
            out.envelope.clear();
        }
        return out;
    }

    // Needs only the recipient's certificate, not the token, so it neither asks for a password nor
    // depends on m_ok.
    QString envelopeFor(const QString& text, const QString& certificate) override
    {
        if (text.isEmpty() || certificate.trimmed().isEmpty())
            return {};
        try {
            const std::string cert = certificate.toStdString();
            const envelope::PkeyPtr key = envelope::GetPublickeyFromX509String(cert);
            // The payload is the Base64 of the UTF-8 bytes, so "AB" is encrypted as "QUI=".
            // openEnvelope undoes this same layer, and the two must change together.
            const std::string content = text.toUtf8().toBase64().toStdString();
            std::string message;
            // The recipient's key type selects the cipher suite. For a key that is neither SM2 nor
            // RSA, message stays empty, which callers read as failure.
            if (EVP_PKEY_is_a(key.get(), "SM2"))
                message = envelope::CmsEncrypt(content, cert, envelope::Sm2Suite());
            else if (EVP_PKEY_is_a(key.get(), "RSA"))
                message = envelope::CmsEncrypt(content, cert, envelope::RsaSuite());
            return QString::fromStdString(message);
        } catch (const std::exception&) {
            // Errors thrown while reading the certificate or encrypting become the empty answer
            // that the interface promises for failures.
            return {};
        }
    }

    QString signSubject() override
    {
        if (!openSigning())
            return {};
        return m_signing.subject();
    }

    QString signExtensionString(const QString& oid, int rawHex) override
    {
        if (!openSigning())
            return {};
        return extensionOf(m_signing.certificateDer(), oid, rawHex);
    }

    QString keyPassword() const override { return m_password; }
    PinAnswer pinAnswer() const override { return m_answer; }

private:
    // Opens a token folder once; a refusal is shown once and remembered.
    bool openToken(platform::SoftwareToken& token, const QString& folder, bool& tried)
    {
        if (token.isOpen())
            return true;
        if (tried)
            return false;
        // Set before the attempt, so a cancelled or refused password also counts and later
        // requests fail quietly instead of asking again.
        tried = true;
        QString error;
        platform::SoftwareToken::Status status;
        if (!m_password.isEmpty()) {
            // The UTF-8 copy of the password is wiped as soon as the opening returns, whatever its
            // status.
            QByteArray pin = m_password.toUtf8();
            status = token.openWithPin(folder, false, pin, &error);
            platform::wipeSecret(pin);
        } else {
            // Without a preset password, the token gets the prompter so that it can ask for one.
            status = token.open(folder, false, m_prompter, &error);
        }
        // A cancelled or refused PIN is told by the caller, which names it.
        if (status == platform::SoftwareToken::Status::WrongPin) {
            m_answer = PinAnswer::Refused;
            return false;
        }
        if (status == platform::SoftwareToken::Status::Cancelled) {
            m_answer = PinAnswer::Cancelled;
            return false;
        }
        if (status != platform::SoftwareToken::Status::Ok) {
            m_prompter.message(error, kCaption, platform::Prompter::Icon::Warning);
            return false;
        }
        return true;
    }

    bool openSigning() { return m_ok && openToken(m_signing, m_folder, m_signingTried); }

    const platform::SoftwareToken* encryptionToken()
    {
        const QString enc = QDir(m_folder).filePath(QStringLiteral("enc"));
        if (!m_ok)
            return nullptr;
        // With no "enc" subfolder, the signing token serves for decryption too and shares its
        // single opening attempt. Otherwise the encryption token has its own flag, so a failed
        // signing token doesn't block it.
        if (!QFileInfo(enc).isDir())
            return openSigning() ? &m_signing : nullptr;
        return openToken(m_encryption, enc, m_encryptionTried) ? &m_encryption : nullptr;
    }

    QString sign(const QByteArray& data)
    {
        if (!openSigning())
            return {};
        // An empty signature stays empty in Base64, which is how makeSignFile recognises failure
        // before it writes anything.
        return QString::fromLatin1(m_signing.signData(data).toBase64());
    }

    // The text inside an envelope for the token's own encryption pair.
    QString openEnvelope(const QString& envelope)
    {
        const platform::SoftwareToken* token = encryptionToken();
        if (!token)
            return {};
        const QByteArray content = token->decryptEnvelope(QByteArray::fromBase64(envelope.toLatin1()));
        if (content.isEmpty())
            return {};
        return QString::fromUtf8(QByteArray::fromBase64(content));
    }

    ProviderKind m_kind;
    platform::Prompter& m_prompter;
    bool m_ok = false;
    QString m_folder;
    QString m_demandedId;
    QString m_subject;
    QString m_password;
    platform::SoftwareToken m_signing;
    platform::SoftwareToken m_encryption;
    bool m_signingTried = false;
    bool m_encryptionTried = false;
    // Both tokens write here, and a successful opening leaves the value unchanged.
    PinAnswer m_answer = PinAnswer::NotAsked;
};

} // namespace

// Answers other than a cancelled or refused password give an empty string, so the caller can tell
// that the failure had another cause.
QString passwordFailureMessage(IEncProvider::PinAnswer answer)
{
    switch (answer) {
    case IEncProvider::PinAnswer::Cancelled:
        return kNoKeyPassword;
    case IEncProvider::PinAnswer::Refused:
        return kWrongKeyPassword;
    default:
        return {};
    }
}

void setProviderFactory(ProviderFactory factory)
{
    // Affects only providers made afterwards; existing ones are untouched.
    factorySlot() = std::move(factory);
}

std::unique_ptr<IEncProvider> makeProvider(ProviderKind kind, platform::Prompter& prompter)
{
    // An empty std::function tests false, so clearing the slot leads to the software token below.
    if (factorySlot())
        return factorySlot()(kind, prompter);
    return makeSoftwareTokenProvider(kind, prompter);
}

std::unique_ptr<IEncProvider> makeSoftwareTokenProvider(ProviderKind kind, platform::Prompter& prompter)
{
    return std::make_unique<SoftwareTokenProvider>(kind, prompter);
}

} // namespace encpack
