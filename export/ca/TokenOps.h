#pragma once
// The token operations both adapters share: signing and opening with a
// token folder's key, and envelopes for a recipient certificate.

#include "export/EncProvider.h"
#include "export/ca/CaDialogs.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace platform { class Prompter; }

namespace exportca {

// The folder holding the encryption pair of a key folder: "enc/" when it
// holds one, else the folder itself.
QString encryptionFolderOf(const QString& keyFolder);
// The signing or encryption certificate of a key folder (DER); empty. The
// password reads a PKCS#12 whose certificates are encrypted too.
QByteArray signingCertOf(const QString& keyFolder, const QString& password = {});
QByteArray encryptionCertOf(const QString& keyFolder, const QString& password = {});

// A key folder's certificate for signing (or for encryption) as the key
// lists it before its PIN (the password reads one kept encrypted); none when
// it does not parse or its key usage forbids that use.
std::optional<ChoosableCert> keyCertificate(const QString& keyFolder, bool forSigning, const QString& password = {});

// The keys an export can use from a key store (the general client's
// installed keys, the province engine's inserted keys): those that list a
// signing certificate before the PIN, in the store's order. None when the
// store is not there. What the PC check counts as a usable key too. The
// password reads certificates a key keeps under it.
QList<ChoosableCert> usableKeys(encpack::ProviderKind kind, const QString& password = {});
// Whether the key a key test chose is still among them: the province key of
// that id, or the general client's key of that signing subject.
bool keyStillThere(encpack::ProviderKind kind, const QString& keyId, const QString& subject,
                   const QString& password = {});

// The token's detached CMS signature over data, as Base64 in one line. The
// PIN is the password when it is not empty, else asked through the
// prompter. "" when the token does not open (wrong PIN, cancelled, an SM2
// key) or does not sign.
// A wrong PIN leaves Refused in *answer when given.
QString tokenSign(const QString& folder, const QString& password, platform::Prompter& prompter,
                  const QByteArray& data, encpack::IEncProvider::PinAnswer* answer = nullptr);
// The content of a CMS envelope (Base64) opened with the token's key; empty
// on any failure.
QByteArray tokenOpen(const QString& folder, const QString& password, platform::Prompter& prompter,
                     const QString& envelopeBase64, encpack::IEncProvider::PinAnswer* answer = nullptr);

// The key's PIN for an operation, asked at most once for an adapter: the
// password held, else the question "校验密码" through the prompter, whose
// answer is kept in password for the key's later operations. False when the
// question is cancelled or answered empty (answer Cancelled); a key whose
// question was cancelled is not asked again.
bool keyPinOnce(QString& password, encpack::IEncProvider::PinAnswer& answer, platform::Prompter& prompter);
// CMS enveloped data (Base64) of content for a certificate (Base64 or PEM
// text): SM2 with SM4 for an SM2 key, RSA with triple DES for an RSA key;
// "" for another key or on failure.
QString envelopeFor(const QByteArray& content, const QString& certificate);

} // namespace exportca
