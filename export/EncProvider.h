#pragma once
// What the USB-key route of the encryption component asks of the supplier's
// certificate provider, whichever adapter serves it (the general one, or the
// province's own when the tender's supplier-key kind is 8). The adapters
// implement this (export/ca/CaProviders.h; the program installs them with
// its windows); without them, a provider over the software token stands in
// and behaves as they do.
//
// Providers never raise for a failure of the key: they answer "", false, or
// an empty envelope. A provider that does raise (a key pulled out mid-run)
// ends the route with its clean-up done.

#include <QString>

#include <functional>
#include <memory>

namespace platform { class Prompter; }

namespace encpack {

class IEncProvider {
public:
    virtual ~IEncProvider() = default;

    // The provider was created and reached its key store (isOK / IsOk).
    virtual bool isOk() const = 0;
    // SetInfo: the key id demanded (province adapter), the subject filter
    // (general adapter) and the key password. The password is wiped when
    // the provider goes.
    virtual void setInfo(const QString& keyId, const QString& subject, const QString& password) = 0;

    // Prepare the inserted key (sz_CaInit; nothing for the general adapter).
    virtual bool prepareKey() = 0;
    // The supplier's signing certificate as Base64 text; "" on failure.
    virtual QString signingCertificate() = 0;
    // The supplier's key id; "" on failure.
    virtual QString keyId() = 0;
    // The supplier's own encryption certificate as Base64 text; "".
    virtual QString encryptionCertificate() = 0;
    // Makes the "sign" file: the general adapter signs the file certFile
    // into signFile; the province adapter signs the signing certificate's
    // text and writes it as lines. False when no signature came.
    virtual bool makeSignFile(const QString& certFile, const QString& signFile) = 0;
    // Signature (Base64) of a text (a piece's upper-case MD5); "".
    virtual QString signText(const QString& text) = 0;

    // Envelope of a text for the supplier's own encryption certificate,
    // proved by opening it again. The general adapter answers "" when the
    // proof fails; the province adapter answers the envelope and tells
    // whether the opening gave the text back.
    struct OwnEnvelope {
        QString envelope;
        bool openedBack = true;
    };
    virtual OwnEnvelope envelopeForOwn(const QString& text, const QString& ownCertificate) = 0;
    // Envelope of a text for another certificate (Base64 text); "".
    virtual QString envelopeFor(const QString& text, const QString& certificate) = 0;

    // The encryption step's key test reads these of the signing
    // certificate: its subject (GetSignSubject of the general adapter,
    // Cert_Subject of the province adapter after prepareKey) and the value
    // of an extension by OID (GetSignExtensionString; rawHex 1 gives the
    // value's octets as upper-case hex, 0 the value read as a string). ""
    // on failure.
    virtual QString signSubject() = 0;
    virtual QString signExtensionString(const QString& oid, int rawHex) = 0;

    // The key's password as the provider holds it: given by setInfo, or
    // typed at the key's own login or PIN question. An export hands it on to
    // the providers that follow in the same run, so the bidder types it
    // once. "" when none.
    virtual QString keyPassword() const { return {}; }
    // What became of the key's password question, so a failure names its
    // cause: not asked (or a password was given), cancelled or left empty,
    // refused by the key.
    enum class PinAnswer { NotAsked, Given, Cancelled, Refused };
    virtual PinAnswer pinAnswer() const { return PinAnswer::NotAsked; }
};

// What a key test or an encryption says when the key's password did not
// serve: the question cancelled or answered empty, or the password refused.
// The bid stays open either way: the export ends and says why.
inline const QString kNoKeyPassword =
    QStringLiteral("没有输入数字证书（电子钥匙）的密码，不能导出投标文件！");
inline const QString kWrongKeyPassword =
    QStringLiteral("导出投标文件失败！\r\n您输入的数字证书（电子钥匙）的密码错误！");
// kNoKeyPassword or kWrongKeyPassword by the provider's answer; "" when the
// answer names no password fault.
QString passwordFailureMessage(IEncProvider::PinAnswer answer);

// Which adapter: the province's own CA when the supplier-key kind is 8.
enum class ProviderKind { General, Province };
inline ProviderKind providerKindOf(int supplierKeyKind)
{
    return supplierKeyKind == 8 ? ProviderKind::Province : ProviderKind::General;
}

// Class ids under which the key stores are registered in the component
// registry: the general client's main object, the province engine's
// program identifier.
inline constexpr const char* kGeneralClientClassId = "{EC336339-69E2-411A-8DE3-7FF7798F8307}";
inline constexpr const char* kProvinceEngineClassId = "SZCA_CRYPTO.UKeyEngines.1";

// Makes the provider of a kind; may show the adapter's own message through
// the prompter and answer a provider whose isOk() is false, or raise.
using ProviderFactory = std::function<std::unique_ptr<IEncProvider>(ProviderKind, platform::Prompter&)>;
// The factory Init uses: the one set here (the adapters register theirs),
// else the software-token stand-in. An empty function restores that.
void setProviderFactory(ProviderFactory factory);
std::unique_ptr<IEncProvider> makeProvider(ProviderKind kind, platform::Prompter& prompter);

// The stand-in over the software token registered for the kind's class id
// (platform::ComponentRegistry): the signing PKCS#12 in the token folder,
// the encryption pair in its subfolder "enc/" when there is one (same
// password), else the signing pair serves both. Signatures are the Base64
// of the token's CMS signature over the text's UTF-8 bytes (the province
// adapter signs the Base64 of those bytes); envelopes are CMS enveloped
// data of the Base64 of the text's UTF-8 bytes, SM2 with SM4 for an SM2
// certificate, RSA with triple DES for an RSA one.
std::unique_ptr<IEncProvider> makeSoftwareTokenProvider(ProviderKind kind, platform::Prompter& prompter);

} // namespace encpack
