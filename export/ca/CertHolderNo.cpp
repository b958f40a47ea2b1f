/*
 * Turns one certificate extension, delivered as hexadecimal text, into the holder number.
 */
#include "export/ca/CertHolderNo.h"

#include "common/ClientHelpers.h"

namespace exportca {

QString ReadCertHolderNo(const ExtensionReader& GetSignExtensionString)
{
    try {
        const QString raw = GetSignExtensionString(QString::fromLatin1(kCertHolderNoOid), 1).trimmed();
        if (raw.isEmpty())
            return {};
        // The pairs 0C 03 41 31 32 decode to five characters, of which "A12" remains.
        return ClientHelpers::HexPairsToText(raw).mid(2);
    } catch (...) {
        return {};
    }
}

} // namespace exportca
