#pragma once
// What the export roads' tests make for themselves: two software-token keys
// of one supplier (RSA, PIN kPin, certificates readable before the PIN) and
// the agency's and the platform server's certificates, all made by openssl
// at test time; a one-lot tender that encrypts for all three key holders,
// made from the staged sample with the supplier-key kind asked for; and the
// reading of an exported bid file with outside tools only.

#include "tests/support/TestSupport.h"

#include <QString>
#include <QStringList>

namespace exportroad {

inline const QString kPin = QStringLiteral("1234");
inline const QString kRecordKey = QStringLiteral("5A1C3E7F9B2D4F6A8C0E1F3A5B7C9D2E");
// The sample's supplier: the keys' O and CN.
inline const QString kSupplier = QStringLiteral("示例照明科技有限公司");

struct Pki {
    suite::test::ScratchDir dir;
    QString keyFolder[2];   // token folders, in the order they are installed
    QString cert[2];        // their certificates (PEM)
    QString key[2];         // their private keys (PEM)
    QString agencyCert, serverCert;
    QString error;
};
// Made once per test program; error says why when openssl failed.
const Pki& pki();

// Both key folders as the installed keys of the general certificate client
// and as the inserted keys of the province's key engine (with its reader
// and crypto object); removed again by the scope.
struct InstalledKeys {
    InstalledKeys();
    ~InstalledKeys();
};

// A tender package at target: the staged sample cut to its first lot and
// without scoring items, with
// the agency's and the server's certificates, encryption for the three key
// holders (HASKEY 1, JMLX 7, SFQM 1), no seal asked (SFQZ 0), one bid file
// (DBDCLX 1), and the supplier key of the kind (0 the general client, 8 the
// province's own). "" when it was written, else why not.
QString makeTender(const QString& target, int supplierKeyKind);

// An encrypted bid file read with unzip, base64, md5sum and openssl.
struct BidFileReading {
    QString signedBy = QStringLiteral("none");   // "key 1", "key 2" or "none": whose key made "sign"
    QString certificateOf;                       // whose certificate keypublic.cer is
    QStringList piecesSignedBy;                  // per piece, whose key signed its SIGN
    QString shareOpenedBy;                       // whose key opens the supplier's wrapped share
    bool shareIsThePlainOne = false;             // it opened to the plain share of the manifest
    bool keyRebuilt = false;                     // the three shares join to the file key CODE
    QString md5Value;                            // MD5VALUE of the digest record
    QString joinedMd5;                           // md5sum of the pieces decrypted with the rebuilt key and joined
    QString error;
};
// province: the province's key signs the Base64 of what it is given.
BidFileReading readBidFile(const QString& bidFile, bool province, const QString& scratch);

// Every file below folder with the suffix (".file").
QStringList filesBelow(const QString& folder, const QString& suffix);

} // namespace exportroad
