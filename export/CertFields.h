#pragma once
// What the certificate providers read of a certificate (DER), and the
// certificates of a token folder read without its PIN.

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace encpack {

// Subject key identifier as upper-case hex; from the public key's SHA-1
// when the extension is absent. "" for a certificate that does not parse.
QString keyIdOf(const QByteArray& der);

// The value of a certificate's extension by OID: its octets as upper-case
// hex (rawHex 1), or the string those octets encode. "" when it lacks it.
QString extensionOf(const QByteArray& der, const QString& oid, int rawHex);

struct CertView {
    bool ok = false;
    QString subject;    // one line, RFC 2253
    QString issuer;
    QString commonName;
    QDateTime notBefore;
    QDateTime notAfter;
    bool hasKeyUsage = false;
    bool digitalSignature = false;
    bool keyEncipherment = false;
    bool dataEncipherment = false;
    QString keyType;    // "RSA", "SM2", "EC" or ""
};
CertView viewOf(const QByteArray& der);

// The certificate that goes with the key of a PKCS#12 file, read from the
// bags stored without encryption (as a key shows its certificates before
// the PIN); when the file keeps them encrypted, read with the password if
// one is given. Empty when neither gives one or the file does not parse.
QByteArray pkcs12Certificate(const QString& path, const QString& password = {});

// The DER of a certificate text: Base64 of the DER (line breaks allowed) or
// PEM. Empty when it is neither or does not parse as a certificate.
QByteArray certificateDerOf(const QByteArray& text);

// Whether a detached CMS signature (DER) was made over content by the key
// of the certificate (DER), and by no other signer. The certificate's
// chain is not judged: only that this certificate's key signed these bytes.
bool signedBy(const QByteArray& signatureDer, const QByteArray& content, const QByteArray& certDer);

// Whether a CMS message (DER) is enveloped data.
bool isEnvelope(const QByteArray& der);

// signedBy, and the signer's certificate carried inside the message is that
// certificate byte for byte (a message that carries none fails).
bool signedByCarrying(const QByteArray& signatureDer, const QByteArray& content, const QByteArray& certDer);
// The certificate (DER) a signed-data message carries for its one signer;
// empty when it carries none or is no such message.
QByteArray carriedSignerCertificate(const QByteArray& signatureDer);

// Whether a message (DER, BER lengths allowed) is enveloped data, RSA
// (PKCS #7) or SM2 (GM/T), with exactly one recipient, and whether that
// recipient is the certificate (DER): by its subject key identifier, or by
// its issuer and serial number.
enum class EnvelopeRecipient { NoEnvelope, Other, Certificate };
EnvelopeRecipient envelopeRecipient(const QByteArray& der, const QByteArray& certDer);

// The trimmed value of one item ("CN=", "O=") of a subject text; "" when
// the subject has none.
QString subjectItemOf(const QString& subject, const QString& key);
// Whether a key is the tender supplier's, as every key test and seal judges
// it: the trimmed O or CN item of its certificate's subject is the
// supplier's name (the province's keys: the CN item).
bool holderIsSupplier(const QString& subject, const QString& supplier, bool commonNameOnly);
// What is said when it is not.
QString supplierMismatchMessage(const QString& supplier);

// The one PKCS#12 file of a token folder; "" when there is not exactly one.
QString pkcs12FileOf(const QString& folder);

} // namespace encpack
