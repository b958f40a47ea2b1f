#pragma once
// The holder number of the supplier's signing certificate, read by every
// key test of the export the same way.

#include <QString>

#include <functional>

namespace exportca {

// The extension that carries it.
inline constexpr const char* kCertHolderNoOid = "1.2.86.11.7.14";

// GetSignExtensionString of the signing certificate: (oid, rawHex) to the
// extension's value, "" when it has none.
using ExtensionReader = std::function<QString(const QString& oid, int rawHex)>;

// The extension's raw value (flag 1) trimmed, read as hexadecimal pairs,
// from the third character of that text on (the tag and length of the
// encoded string); "" when there is none or the read raised.
QString ReadCertHolderNo(const ExtensionReader& GetSignExtensionString);

} // namespace exportca
