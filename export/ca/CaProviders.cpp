/*
 * Fits two certificate clients to the one provider interface that the encryption component calls.
 * installCaProviders registers makeCaProvider, which builds the wrapper for the requested kind,
 * and each wrapper owns its client for as long as it lives. setInfo supplies the key data and PIN
 * and so belongs before the calls that use the key. The general wrapper lets its client select
 * certificates on demand, while the province wrapper reads certificate fields of its client
 * directly.
 */
#include "export/ca/CaProviders.h"

#include "export/CertFields.h"
#include "export/ca/BJCAHTUnit.h"
#include "export/ca/SzcaUnit_TS.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"

namespace exportca {

namespace {

class GeneralProvider final : public encpack::IEncProvider {
public:
    // Building the client already looks for its component and can show the message that it is
    // missing.
    explicit GeneralProvider(platform::Prompter& prompter) : m_app(&prompter) {}

    bool isOk() const override { return m_app.isOK(); }
    // The key id is ignored here; the subject serves as the filter. It acts on the next selection
    // only, so a certificate already selected stays in use. The old password is wiped first
    // because plain assignment would release its text without clearing it.
    void setInfo(const QString&, const QString& subject, const QString& password) override
    {
        m_app.Subject = subject;
        platform::wipeSecret(m_app.CertPassword);
        m_app.CertPassword = password;
    }
    // No key is touched at this point: the certificate is selected when first needed, and the PIN
    // is asked at the first signature or opening.
    bool prepareKey() override { return m_app.isOK(); }
    QString signingCertificate() override { return m_app.ExportSignCert(); }
    QString keyId() override { return m_app.GetSignKeyID(); }
    QString encryptionCertificate() override { return m_app.ExportEncrCert(); }
    bool makeSignFile(const QString& certFile, const QString& signFile) override
    {
        return m_app.FileSign(certFile, signFile);
    }
    QString signText(const QString& text) override { return m_app.SignMessage(text); }
    OwnEnvelope envelopeForOwn(const QString& text, const QString& ownCertificate) override
    {
        OwnEnvelope out;
        out.envelope = m_app.EncryptMessageAndDecrypt(text, ownCertificate);
        // The client returns a non-empty envelope only after opening it and comparing the text, so
        // not being empty is proof enough.
        out.openedBack = !out.envelope.isEmpty();
        return out;
    }
    QString envelopeFor(const QString& text, const QString& certificate) override
    {
        return m_app.EncryptMessage(text, certificate);
    }
    QString signSubject() override { return m_app.GetSignSubject(); }
    QString signExtensionString(const QString& oid, int rawHex) override
    {
        return m_app.GetSignExtensionString(oid, rawHex);
    }
    QString keyPassword() const override { return m_app.CertPassword; }
    PinAnswer pinAnswer() const override { return m_app.pinAnswer(); }

private:
    TBJCAHTApp m_app;
};

class ProvinceProvider final : public encpack::IEncProvider {
public:
    explicit ProvinceProvider(platform::Prompter& prompter) : m_app(&prompter) {}

    bool isOk() const override { return m_app.IsOk; }
    // The reverse of the general wrapper: the key id is used and the subject ignored.
    void setInfo(const QString& keyId, const QString&, const QString& password) override
    {
        m_app.CaID = keyId;
        platform::wipeSecret(m_app.CaPassword);
        m_app.CaPassword = password;
    }
    bool prepareKey() override { return m_app.sz_CaInit() == 1; }
    QString signingCertificate() override { return m_app.Cert_qm; }
    // CaID may merely be what setInfo passed in, so it is reported only once a key has really been
    // selected.
    QString keyId() override { return m_app.selectedKey().isEmpty() ? QString() : m_app.CaID; }
    QString encryptionCertificate() override { return m_app.Cert_jm; }
    // Signs the text of the signing certificate held by the client and leaves the certificate file
    // unread, whereas the general wrapper signs that file's bytes. Without a certificate or a
    // signature the target is not touched.
    bool makeSignFile(const QString&, const QString& signFile) override
    {
        if (m_app.Cert_qm.isEmpty())
            return false;
        const QString signature = m_app.sz_AxSign(m_app.Cert_qm);
        if (signature.isEmpty())
            return false;
        return platform::replaceFileContents(signFile, signature.toLatin1() + "\r\n");
    }
    QString signText(const QString& text) override { return m_app.sz_AxSign(text); }
    // An envelope that does not open to the same text is still returned, with openedBack false, so
    // callers must look at both members; the general wrapper returns an empty envelope in that
    // case.
    OwnEnvelope envelopeForOwn(const QString& text, const QString& ownCertificate) override
    {
        OwnEnvelope out;
        out.envelope = m_app.sz_AxSM2Envelop(text, ownCertificate);
        if (!out.envelope.isEmpty())
            out.openedBack = m_app.sz_AxSM2DecEnvelop(out.envelope) == text;
        return out;
    }
    QString envelopeFor(const QString& text, const QString& certificate) override
    {
        return m_app.sz_AxSM2Envelop(text, certificate);
    }
    QString signSubject() override { return m_app.Cert_Subject; }
    QString signExtensionString(const QString& oid, int rawHex) override
    {
        // Cert_qm holds base64 text, and the extension is looked up in the decoded bytes.
        return encpack::extensionOf(QByteArray::fromBase64(m_app.Cert_qm.toLatin1()), oid, rawHex);
    }
    QString keyPassword() const override { return m_app.CaPassword; }
    PinAnswer pinAnswer() const override { return m_app.pinAnswer(); }

private:
    TSZCATSApp m_app;
};

} // namespace

// Every kind other than Province gets the general wrapper.
std::unique_ptr<encpack::IEncProvider> makeCaProvider(encpack::ProviderKind kind, platform::Prompter& prompter)
{
    if (kind == encpack::ProviderKind::Province)
        return std::make_unique<ProvinceProvider>(prompter);
    return std::make_unique<GeneralProvider>(prompter);
}

void installCaProviders()
{
    // Stores only the function; no client is built and no key searched until the factory is
    // called.
    encpack::setProviderFactory(&makeCaProvider);
}

} // namespace exportca
