#pragma once
// What the export roads' tests make for themselves: two software-token keys
// of one supplier (RSA, PIN kPin, certificates readable before the PIN, the
// sample bidder's seal picture beside each), made by openssl at test time;
// a tender made from the complete staged sample with the supplier-key kind
// asked for; and the reading of an exported bid file with outside tools
// only.

#include "tests/support/TestSupport.h"

#include <QString>
#include <QStringList>

namespace exportroad {

inline const QString kPin = QStringLiteral("1234");   // every bidder key's PIN here
// The sample's supplier: the keys' O and CN.
inline const QString kSupplier = QStringLiteral("示例照明科技有限公司");

// The bidder's keys an export may have signed and encrypted with (PEM
// files, read as "key 1", "key 2", … in this order), the one the bidder
// chose, and whether it is the province's key (which signs the Base64 of
// what it is given).
struct BidderKeys {
    QStringList certs, keys;
    int chosen = 0;
    bool province = false;
    QString chosenName() const { return QStringLiteral("key %1").arg(chosen + 1); }
};

// Another company, whose key a bidder may have beside its own.
inline const QString kOtherCompany = QStringLiteral("另一家照明工程有限公司");

struct Pki {
    suite::test::ScratchDir dir;
    QString keyFolder[2];   // token folders, in the order they are installed
    QString cert[2];        // their certificates (PEM)
    QString key[2];         // their private keys (PEM)
    QString otherFolder;    // a key of kOtherCompany (O and CN), same PIN
    QString error;
    BidderKeys both(int chosen, bool province) const
    {
        return {{cert[0], cert[1]}, {key[0], key[1]}, chosen, province};
    }
};
// Made once per test program; error says why when openssl failed.
const Pki& pki();

// Key folders registered as the README tells a bidder, its lines written
// into the user's registry.ini as they stand there, one line a key: the
// installed keys of the general certificate client and Gossamy's seal
// control, the inserted keys of the province's key engine and Tavrel's seal
// control. The scope takes its lines out again.
class RegisteredAsTheReadmeSays {
public:
    explicit RegisteredAsTheReadmeSays(const QStringList& folders);
    ~RegisteredAsTheReadmeSays();
    RegisteredAsTheReadmeSays(const RegisteredAsTheReadmeSays&) = delete;
    RegisteredAsTheReadmeSays& operator=(const RegisteredAsTheReadmeSays&) = delete;
    // The lines written.
    static QString lines(const QStringList& folders);
};

// A tender package at target: the staged sample as it ships (its agency's
// and platform server's certificates, encryption for the three key holders,
// a seal asked, scoring items) with the supplier key of the kind (0 the
// general client, 5 another authority's, which the general client serves
// too, 8 the province's own). "" when it was written, else why not.
QString makeTender(const QString& target, int supplierKeyKind);

// An encrypted bid file read with unzip, base64, md5sum and openssl only.
struct BidFileReading {
    QString signedBy = QStringLiteral("none");   // "key 1", "key 2", … or "none": whose key made "sign"
    QString certificateOf;                       // whose certificate keypublic.cer is
    QStringList piecesSignedBy;                  // per piece, whose key signed its SIGN
    QStringList shareHolders;                    // the key shares' KEYUSERs, in XH order
    QString shareOpenedBy;                       // whose key opens the supplier's wrapped share
    bool shareIsThePlainOne = false;             // it opened to the plain share of the manifest
    bool holdersSharesOpen = false;              // the server's and the agency's shares open with the
                                                 // sample's keys of theirs to the plain ones
    bool keyRebuilt = false;                     // the three shares join to the file key CODE
    QString md5Value;                            // MD5VALUE of the digest record
    QString joinedMd5;                           // md5sum of the pieces decrypted with that key and joined
    QString error;
};
BidFileReading readBidFile(const QString& bidFile, const BidderKeys& keys, const QString& scratch);

// Whose key (of keys.certs, "key 1", "key 2", …, or "none") each seal of a
// PDF carries: pdfsig dumps the signatures, openssl prints their signing
// certificate.
QStringList sealedBy(const QString& pdf, const BidderKeys& keys, const QString& scratch);

// The text (pdftotext) of each PDF a bid data package lists under the kind
// (13: the anonymous part), read with unzip; one text a listed file, "" for
// a file the package lacks.
QStringList packagedPdfTexts(const QString& package, int kind, const QString& scratch);

// The files below folder whose names end with suffix, relative and sorted.
QStringList filesBelow(const QString& folder, const QString& suffix = {});

} // namespace exportroad
