#pragma once
// Keys, certificates and token folders of the certificate adapters' tests,
// made with openssl at test time (nothing secret is committed): RSA, EC and
// SM2 keys, a certificate with the holder-number extension, two signing
// keys for the "several keys" cases, a folder with an "enc/" pair, a key
// without a signing certificate.

#include "tests/support/TestSupport.h"

#include <QString>
#include <QStringList>

namespace catest {

inline const QString kPin = QStringLiteral("1234");
inline const QString kHolderNo = QStringLiteral("91440300MA5F0TEST1");

struct CaPki {
    suite::test::ScratchDir dir;
    // Token folders.
    QString alice;      // RSA, CN=Alice,O=Acme, holder number, signing and encryption usages
    QString bob;        // RSA, CN=Bob,O=Bolt
    QString split;      // RSA signing pair and an "enc/" RSA encryption pair
    QString sm2;        // an SM2 key pair
    QString encOnly;    // an RSA certificate with key encipherment only
    // PEM files.
    QString aliceCert, aliceKey, splitEncCert, splitEncKey, sm2Cert, sm2Key, ecCert, foreignCert, foreignKey;
    QString error;
};

// Made once per test program; error says why when openssl failed.
const CaPki& caPki();

// The certificate's Base64 body in one line.
QString certBase64(const QString& pemPath);

// Registers the general client's main object and the province engine with
// these key folders, and the province's helper objects.
void registerKeys(const QStringList& folders);
// Removes both registrations.
void unregisterKeys();

} // namespace catest

#define REQUIRE_CA_PKI()                                                                     \
    do {                                                                                     \
        SUITE_REQUIRE_TOOL("openssl");                                                       \
        ASSERT_TRUE(::catest::caPki().error.isEmpty()) << ::catest::caPki().error.toStdString(); \
    } while (0)
