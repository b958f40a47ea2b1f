#pragma once
// The recipient certificate as the caller passes it: the Base64 text of its
// DER encoding without the PEM boundary lines.

#include <string>

#include "tools/envelope/Der.h"
#include "tools/envelope/OpenSsl.h"

namespace envelope {

// The text between CERTIFICATE boundary lines, one line feed each side.
std::string StrToPubCert(const std::string& certificateText);
// Parses the certificate; throws EnvelopeError when it is not one.
X509Ptr GetX509FromString(const std::string& certificateText);
// The certificate's subject public key.
PkeyPtr GetPublickeyFromX509String(const std::string& certificateText);
// The key identifier octets of the subject key identifier extension; throws
// "未找到SubjectKeyIdentifier扩展" when the certificate has none.
Bytes GetSubjectKeyIdentifier(const std::string& certificateText);

} // namespace envelope
