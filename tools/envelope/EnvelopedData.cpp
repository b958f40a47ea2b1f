/*
 * Encrypts a text under a fresh random key and IV, encrypts that key for the certificate's holder,
 * and packs both into one CMS message returned as Base64. The suite decides sizes, algorithms and
 * object identifiers, while the code here fixes only the nesting. CmsEncrypt runs the steps in
 * order; EncodeCmsEnvelopedData then builds the message from the inside out, since each level
 * wraps finished octets.
 */
#include "tools/envelope/EnvelopedData.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "tools/envelope/Certificate.h"
#include "tools/envelope/OpenSsl.h"

namespace envelope {

namespace {

// Wipes the content-encryption key when it goes out of scope.
struct SecretBytes {
    Bytes bytes;
    // OPENSSL_cleanse is used because a plain memset on memory about to be freed may be optimised
    // away.
    ~SecretBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

} // namespace

std::string CmsEncrypt(const std::string& text, const std::string& certificateText,
                       const EnvelopeSuite& suite)
{
    const SecretBytes key{GenerateRandomBytes(suite.keySize())};
    const Bytes iv = GenerateRandomBytes(suite.ivSize());
    const Bytes encryptedKey = suite.encryptKey(key.bytes, certificateText);
    const Bytes ciphertext = suite.encryptContent(Bytes(text.begin(), text.end()), key.bytes, iv);
    const Bytes rid = CreateRecipientIdentifier(certificateText);
    return toBase64(EncodeCmsEnvelopedData(suite, rid, encryptedKey, iv, ciphertext));
}

Bytes GenerateRandomBytes(std::size_t count)
{
    Bytes out(count);
    // Only 1 means the buffer was filled; any other result throws, so the zeroed vector is not
    // returned as a key.
    if (RAND_priv_bytes(out.data(), static_cast<int>(count)) != 1)
        throwOpenSslError("the random generator failed");
    return out;
}

Bytes CreateRecipientIdentifier(const std::string& certificateText)
{
    return der::tlv(der::ContextPrimitive0, GetSubjectKeyIdentifier(certificateText));
}

Bytes GetKeyEncAlg(const EnvelopeSuite& suite)
{
    return der::tlv(der::Sequence,
                    der::concat({der::oid(suite.keyTransportAlgorithm()), Bytes{der::Null, 0x00}}));
}

Bytes EncodeCmsEnvelopedData(const EnvelopeSuite& suite, const Bytes& recipientIdentifier,
                             const Bytes& encryptedKey, const Bytes& iv, const Bytes& ciphertext)
{
    using namespace der;
    // Version 2 at both levels: the recipient is named by key identifier.
    const Bytes recipientInfo = tlv(Sequence, concat({
        smallInteger(2),
        recipientIdentifier,
        GetKeyEncAlg(suite),
        tlv(OctetString, encryptedKey),
    }));
    const Bytes encryptedContentInfo = indefinite(Sequence, concat({
        oid(suite.dataType()),
        tlv(Sequence, concat({oid(suite.contentCipherAlgorithm()), tlv(OctetString, iv)})),
        tlv(ContextPrimitive0, ciphertext),
    }));
    const Bytes envelopedData = indefinite(Sequence, concat({
        smallInteger(2),
        tlv(Set, recipientInfo),
        encryptedContentInfo,
    }));
    return indefinite(Sequence, concat({
        oid(suite.envelopedDataType()),
        indefinite(ContextConstructed0, envelopedData),
    }));
}

std::string toBase64(const Bytes& bytes)
{
    // Base64 turns each started group of 3 bytes into 4 characters, and EVP_EncodeBlock adds a
    // NUL: 4 input bytes need 4 * 2 + 1 = 9, and the resize to n = 8 drops the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

} // namespace envelope
