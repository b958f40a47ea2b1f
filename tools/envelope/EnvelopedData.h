#pragma once
// The enveloped-data message for one recipient identified by its subject key
// identifier: outer levels BER with indefinite lengths, recipient info,
// algorithm identifiers and values DER, closed by eight zero octets.

#include <string>

#include "tools/envelope/Der.h"
#include "tools/envelope/EnvelopeSuite.h"

namespace envelope {

// Wraps the UTF-8 `text` for the certificate; returns the message as Base64
// (standard alphabet, "=" padding, no line breaks). Throws EnvelopeError.
std::string CmsEncrypt(const std::string& text, const std::string& certificateText,
                       const EnvelopeSuite& suite);

// Octets from the cryptographic random generator.
Bytes GenerateRandomBytes(std::size_t count);

// The message octets around an encrypted key, IV and ciphertext.
Bytes EncodeCmsEnvelopedData(const EnvelopeSuite& suite, const Bytes& recipientIdentifier,
                             const Bytes& encryptedKey, const Bytes& iv, const Bytes& ciphertext);

// rid: [0] IMPLICIT SubjectKeyIdentifier of the certificate.
Bytes CreateRecipientIdentifier(const std::string& certificateText);
// keyEncryptionAlgorithm: the suite's key transport OID with NULL parameters.
Bytes GetKeyEncAlg(const EnvelopeSuite& suite);

std::string toBase64(const Bytes& bytes);

} // namespace envelope
