/*
 * Turns the bare Base64 text of a certificate into OpenSSL objects. The text is first wrapped as
 * PEM and parsed, and the public key or the key identifier is then read from the parsed result.
 * Each call parses afresh and keeps nothing, and failures surface as exceptions.
 */
#include "tools/envelope/Certificate.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace envelope {

std::string StrToPubCert(const std::string& certificateText)
{
    return "-----BEGIN CERTIFICATE-----\n" + certificateText + "\n-----END CERTIFICATE-----";
}

X509Ptr GetX509FromString(const std::string& certificateText)
{
    // Empties this thread's error queue, so entries left by earlier calls don't mix with those of
    // this parse.
    ERR_clear_error();
    const std::string pem = StrToPubCert(certificateText);
    // The BIO reads pem in place without copying it, so pem must outlive the BIO.
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio)
        throwOpenSslError("out of memory");
    X509Ptr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!cert)
        throwOpenSslError("unable to read the certificate");
    return cert;
}

PkeyPtr GetPublickeyFromX509String(const std::string& certificateText)
{
    const X509Ptr cert = GetX509FromString(certificateText);
    PkeyPtr key(X509_get_pubkey(cert.get()));
    if (!key)
        throwOpenSslError("unable to read the certificate's public key");
    return key;
}

Bytes GetSubjectKeyIdentifier(const std::string& certificateText)
{
    const X509Ptr cert = GetX509FromString(certificateText);
    const int index = X509_get_ext_by_NID(cert.get(), NID_subject_key_identifier, -1);
    if (index < 0)
        throw EnvelopeError("未找到SubjectKeyIdentifier扩展");
    // Decodes into a fresh ASN.1 object, which is freed below once its octets are copied.
    auto* ski = static_cast<ASN1_OCTET_STRING*>(X509V3_EXT_d2i(X509_get_ext(cert.get(), index)));
    if (!ski)
        throwOpenSslError("malformed subject key identifier extension");
    const unsigned char* data = ASN1_STRING_get0_data(ski);
    Bytes id(data, data + ASN1_STRING_length(ski));
    ASN1_OCTET_STRING_free(ski);
    return id;
}

} // namespace envelope
