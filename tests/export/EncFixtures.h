#pragma once
// Keys, certificates and a software token made with openssl at test time
// (nothing secret is committed), and small helpers the encryption and
// verifier tests share.

#include "export/EncPackUnit.h"
#include "export/PackageRecords.h"

#include "tests/support/TestSupport.h"

#include <QString>
#include <QStringList>

#include <map>
#include <ostream>
#include <vector>

// Texts in failures as text (one definition for the test programs that
// also include the road tests' support).
#ifndef SUITE_QSTRING_PRINTTO
#define SUITE_QSTRING_PRINTTO
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
#endif

namespace enctest {

inline const QString kRecordKey = QStringLiteral("8C1F3A5D7E9B2C4F6A8D0E1F3B5C7D9A");

// The packages' record key set for one test and cleared after it.
struct KeyScope {
    explicit KeyScope(const QString& key = kRecordKey) { PackageRecords::setDigestRecordKey(key); }
    ~KeyScope() { PackageRecords::setDigestRecordKey(QString()); }
};
inline const QString kPin = QStringLiteral("1234");

struct Pki {
    suite::test::ScratchDir dir;
    // PEM files and the Base64 bodies the tender carries.
    QString agencyRsaKey, agencyRsaCert, agencySm2Key, agencySm2Cert;
    QString serverRsaKey, serverRsaCert, serverSm2Key, serverSm2Cert;
    QString supplierKey, supplierCert;
    QString tokenFolder;       // supplier.p12
    QString cnTokenFolder;     // the same key, the supplier in its CN (how the province's keys are named)
    QString sm2TokenFolder;    // an SM2 supplier token
    QString error;
};

// Made once per test program; null without openssl.
const Pki* pki();

// The certificate's Base64 body in one line.
QString certBody(const QString& pemPath);

// Registers the token folder for both adapters' class ids.
void registerToken(const QString& folder);

// A package of n bytes (a repeating pattern; sparse zeros above 1 MiB).
QString makePackage(const QString& path, qint64 n);

struct RunSetup {
    QString jmlx = QStringLiteral("7");
    QString sfqm = QStringLiteral("1");
    int supplierKeyKind = 0;
    bool agencySm2 = false;
    bool serverSm2 = false;
    bool agency = true;
    bool server = true;
};

// A component filled as the encryption step fills it, Init(7) done.
void fillPack(encpack::TEncPack& pack, const QString& workDir, const RunSetup& s);

// Entry names of an archive, in order.
QStringList entryNames(const QString& archive);

// The manifest of a bid file as its XML shows it.
struct Share {
    QString value, keyUser;
};
struct PieceEntry {
    QString name, size, date, sign;
};
struct ManifestView {
    std::vector<PieceEntry> files;
    Share deck[3], enck[3];
    QStringList childOrder;    // element names under the root
    QStringList spliteOrder;   // DECK/ENCK order
    QString code, gyscaid, gysid, xmbh, jmlx;
    QStringList metas;         // KEY=VALUE
};
ManifestView parseManifest(const QByteArray& xml);
// The manifest of a bid file, unzipped into scratch/m with unzip.
ManifestView manifestOf(const QString& bidFile, const QString& scratch);

// Outside tools: coreutils' base64 -d (CR removed first), md5sum (upper
// case), and unzip -v's entries as name -> "method:length".
QByteArray base64Decode(QByteArray text);
QString md5sumOf(const QString& file);
std::map<QString, QString> methods(const QString& archive);

// The file key and the package digest of an encrypted bid file, read with
// outside tools only (unzip, base64, openssl); empty on failure.
struct OutsideRead {
    QString code;
    QString md5Value;
    QString joinedMd5;   // md5sum of the pieces decrypted by openssl and joined
    QString error;
};
OutsideRead readWithOutsideTools(const QString& bidFile, const QString& scratch);

// The project and supplier of the bid data packages below.
inline const QString kProjectId = QStringLiteral("ZB2024-0715-001");
inline const QString kSupplier = QStringLiteral("GYS0001");

// Upper-case hex MD5 of bytes.
QString md5(const QByteArray& bytes);

// A directory with a priced grid answered for lot B1.
extern const char* kPricedDirectory;

// The files of a bid data package that passes the verifier, changed by a
// case before it is zipped.
struct BidPackage {
    QString lots = "<PACKAGE><ID>B1</ID><SFXY>1</SFXY></PACKAGE><PACKAGE><ID>B2</ID><SFXY>0</SFXY></PACKAGE>"
                   "<PACKAGE><ID>B3</ID><SFXY>1</SFXY></PACKAGE>";
    QString directories = kPricedDirectory;
    QByteArray workLog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><TBWORK><WORKITEM><SXH>1</SXH></WORKITEM>"
                         "<XMBH>ZB2024-0715-001</XMBH><GYSBH>GYS0001</GYSBH></TBWORK>";
    bool withWorkLog = true;
    bool withManifest = true;
    bool withProjectEntry = true;
    QString kind57Digest;   // "" = right
    QString kind55Digest;
    QString kindText;       // WJLB of the PDF entry; "" = 57
    bool dropPdf = false;
    // ID and GYSBH of the packed project document.
    QString documentId = kProjectId;
    QString documentSupplier = kSupplier;

    QByteArray project() const;
    // Writes the package as fileName (its files first in folder).
    void write(const QString& folder, const QString& fileName) const;
};

// Opens an SM2 CMS envelope (Base64) with openssl pkeyutl and enc -sm4-cbc.
QByteArray openSm2Envelope(const QString& envelopeBase64, const QString& sm2Key, const QString& scratch);

} // namespace enctest

#define REQUIRE_ENC_PKI()                                                                  \
    do {                                                                                   \
        SUITE_REQUIRE_TOOL("openssl");                                                     \
        ASSERT_NE(::enctest::pki(), nullptr);                                              \
        ASSERT_TRUE(::enctest::pki()->error.isEmpty()) << ::enctest::pki()->error.toStdString(); \
    } while (0)
