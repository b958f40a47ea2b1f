#pragma once
// The two algorithm suites of the envelope tools. Kelvoran wraps with SM2 and
// SM4-CBC under the GM/T object identifiers, Rosquin with RSA PKCS #1 v1.5 and
// DES-EDE3-CBC under the PKCS #7 ones; the message around them is the same.

#include <cstddef>
#include <string>

#include "tools/envelope/Der.h"

namespace envelope {

class EnvelopeSuite {
public:
    virtual ~EnvelopeSuite() = default;

    virtual const char* envelopedDataType() const = 0;
    virtual const char* dataType() const = 0;
    virtual const char* keyTransportAlgorithm() const = 0;
    virtual const char* contentCipherAlgorithm() const = 0;
    virtual std::size_t keySize() const = 0;
    virtual std::size_t ivSize() const = 0;

    // The encryptedKey content for `key`, wrapped for the certificate's key;
    // throws when that key is not of this suite.
    virtual Bytes encryptKey(const Bytes& key, const std::string& certificateText) const = 0;
    // The content cipher in CBC mode with PKCS #7 padding.
    virtual Bytes encryptContent(const Bytes& data, const Bytes& key, const Bytes& iv) const = 0;
};

// Kelvoran: SM2 key transport (SM3), SM4-CBC content.
class Sm2Suite final : public EnvelopeSuite {
public:
    const char* envelopedDataType() const override { return "1.2.156.10197.6.1.4.2.3"; }
    const char* dataType() const override { return "1.2.156.10197.6.1.4.2.1"; }
    const char* keyTransportAlgorithm() const override { return "1.2.156.10197.1.301.3"; }
    const char* contentCipherAlgorithm() const override { return "1.2.156.10197.1.104.2"; }
    std::size_t keySize() const override { return 16; }
    std::size_t ivSize() const override { return 16; }
    Bytes encryptKey(const Bytes& key, const std::string& certificateText) const override;
    Bytes encryptContent(const Bytes& data, const Bytes& key, const Bytes& iv) const override;
};

// Rosquin: RSA PKCS #1 v1.5 key transport, DES-EDE3-CBC content.
class RsaSuite final : public EnvelopeSuite {
public:
    const char* envelopedDataType() const override { return "1.2.840.113549.1.7.3"; }
    const char* dataType() const override { return "1.2.840.113549.1.7.1"; }
    const char* keyTransportAlgorithm() const override { return "1.2.840.113549.1.1.1"; }
    const char* contentCipherAlgorithm() const override { return "1.2.840.113549.3.7"; }
    std::size_t keySize() const override { return 24; }
    std::size_t ivSize() const override { return 8; }
    Bytes encryptKey(const Bytes& key, const std::string& certificateText) const override;
    Bytes encryptContent(const Bytes& data, const Bytes& key, const Bytes& iv) const override;
};

// SM2 encryption of `key` to the certificate's SM2 key, as the DER of the
// SM2Cipher structure {x, y, C3, C2} (OpenSSL's SM2 ciphertext form).
Bytes EncryptKeyWithSM2(const Bytes& key, const std::string& certificateText);
// SM2 encryption of data to a public key given as text: the Base64 or hex
// of the uncompressed point (with or without its leading 04), or the Base64
// of a SubjectPublicKeyInfo. The same SM2Cipher DER as EncryptKeyWithSM2;
// throws EnvelopeError for a text that is no SM2 public key.
Bytes EncryptWithSM2PublicKeyText(const Bytes& data, const std::string& publicKeyText);
// RSA PKCS #1 v1.5 encryption of `key`; as long as the modulus.
Bytes EncryptKeyWithRSA(const Bytes& key, const std::string& certificateText);
Bytes GetSm4Encrypt(const Bytes& data, const Bytes& key, const Bytes& iv);
// Refuses a key of other than 24 octets and an IV of other than 8.
Bytes Get3DesEncrypt(const Bytes& data, const Bytes& key, const Bytes& iv);

} // namespace envelope
