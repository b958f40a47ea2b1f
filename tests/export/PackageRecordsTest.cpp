// The package records of the encrypted bid file: record texts against goldens
// written by hand (tests/fixtures/export/records.md), checked again with
// base64, xmllint, openssl and md5sum; the record key; damaged records;
// failed writes; the time texts.

#include "export/PackageRecords.h"
#include "export/RecordValues.h"

#include "common/ServiceToken.h"

#include "platform/FileReplace.h"
#include "platform/SettingsStore.h"
#include "tests/export/EncFixtures.h"
#include "tests/support/TestSupport.h"

#include "suite_version.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <ctime>
#include <ostream>
#include <functional>
#include <vector>

using namespace PackageRecords;
using namespace model::BIDINFO;
using namespace suite::test;

namespace {

using enctest::KeyScope;

// Thirty-two hexadecimal digits, that is the 16 bytes of an AES-128 key. The same text goes to the
// settings store, to openssl's -K and, cut or altered at its last digit, to the test of unusable
// keys.
const QString kKey = QStringLiteral("8C1F3A5D7E9B2C4F6A8D0E1F3B5C7D9A");
const QString kFileKey = QStringLiteral("3F2504E04F8911D39A0C0305E82C3301");
const QStringList kShares = {QStringLiteral("A1B2C3D4E5F60718293A4B5C6D7E8F90"),
                             QStringLiteral("0F1E2D3C4B5A69788796A5B4C3D2E1F0"),
                             QStringLiteral("00112233445566778899AABBCCDDEEFF")};
const QString kProject = QStringLiteral("ZB2024-0715-001");
const QString kSupplier = QStringLiteral("GYS0001");
const QString kGovern = QStringLiteral("四川省公共资源交易中心");
const QString kPiece = QStringLiteral("ZB2024-0715-001_GYS0001.bin$000.enc");
// 10:30:00.250 UTC reads as 18:30:00:250 in a zone eight hours ahead. The milliseconds are not
// zero, so a DATE text that dropped them would not match its golden.
const QDateTime kPieceTime(QDate(2024, 7, 15), QTime(10, 30, 0, 250), Qt::UTC);

// The process's zone for one test: TZ, read again by the C library and Qt.
class ZoneScope {
public:
    // Members initialise in declaration order, so the old value is taken before the body
    // overwrites it. m_had is kept beside it because qgetenv gives an empty array both for an
    // unset variable and for one set to nothing.
    explicit ZoneScope(const char* zone) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneScope()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

QByteArray golden(const QString& name) { return readFile(fixturePath(QStringLiteral("export/records/") + name)); }

// The bytes base64(1) decodes from a record file; it reads LF breaks but no
// CR, and no byte-order mark.
ToolResult base64Decode(QByteArray record)
{
    if (record.startsWith("\xEF\xBB\xBF"))
        record.remove(0, 3);
    return runTool(QStringLiteral("base64"), {QStringLiteral("-d")}, record.replace('\r', QByteArray()));
}

// A record file holds the golden's bytes, and outside tools read it as the
// hand-written XML.
void expectGolden(const QByteArray& written, const QString& name)
{
    // A difference here does not end the helper, so the decoded XML is still compared below and
    // shows where the content differs. The exit code of the decoding does end it, because the
    // remaining checks need the decoded bytes.
    EXPECT_EQ(written, golden(name + QStringLiteral(".b64")));
    const ToolResult decoded = base64Decode(written);
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err.toStdString();
    EXPECT_EQ(decoded.out, golden(name + QStringLiteral(".xml")));
    const ToolResult lint = runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("-")},
                                    decoded.out);
    EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();
}

// Up to 1 MiB (1 << 20 = 1048576 bytes) the file gets a byte pattern, above that only its length.
// So pieces of 4112 and 1040 bytes are patterned, and one of 20971536 bytes reads as zeros. A
// golden that holds a piece's MD5 depends on the pattern.
QString makePiece(const QString& path, qint64 size, const QDateTime& modified)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    if (size > 1 << 20) {
        f.resize(size);   // sparse: only the size counts
    } else {
        QByteArray bytes(size, '\0');
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = char(i % 251);
        f.write(bytes);
    }
    f.flush();   // a later flush would set the time again
    // Qt sets the time through the open handle, so this has to happen before f goes out of scope
    // and closes.
    EXPECT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    return path;
}

QString md5Of(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex().toUpper());
}

// Route steps shared by every writer: one FILES item per piece, then one
// DECK and one ENCK per share, then the route's META items.
void addPieces(const IXMLBIDINFO& m, const QStringList& pieces, const QStringList& signs)
{
    // signs is read at the same index as pieces, so it needs at least as many entries, null ones
    // included. DATE is worked out in the process's zone at this moment, so where a golden expects
    // a fixed zone, its ZoneScope has to be alive already.
    for (int i = 0; i < pieces.size(); ++i) {
        const auto file = m->ENCFILES()->Add();
        file->setSIZE(double(QFileInfo(pieces[i]).size()));
        file->setDATE(GetFileModifyTime(pieces[i]));
        file->setSIGN(signs[i]);
        file->setText(QFileInfo(pieces[i]).fileName());
    }
}

void addShares(const IXMLBIDINFO& m, const QString& jmlx, const QStringList& prepared)
{
    // Each of the three rounds adds a share from kShares to DECK and the caller's prepared text to
    // ENCK, both under the same number and key user. prepared must hold three entries. For jmlx
    // "7" the key users come out as SERVER, DLJG and GYS, for "128" as NO three times.
    const auto splite = m->KEYS()->SPLITE();
    for (int i = 0; i < 3; ++i) {
        const auto deck = splite->DECK()->Add();
        deck->setXH(i + 1);
        deck->setVALUE(kShares[i]);
        deck->setKEYUSER(shareKeyUser(i + 1, jmlx));
        const auto enck = splite->ENCK()->Add();
        enck->setXH(i + 1);
        enck->setVALUE(prepared[i]);
        enck->setKEYUSER(shareKeyUser(i + 1, jmlx));
    }
}

void addMeta(const IXMLBIDINFO& m, const QString& key, const QString& value)
{
    const auto meta = m->METAS()->Add();
    meta->setKEY(key);
    meta->setVALUE(value);
}

// The custom-password route sets no JMLX (a null text here).
void setIdentity(const IXMLBIDINFO& m, const QString& code, const QString& caId, const QString& jmlx)
{
    m->KEYS()->setCODE(code);
    m->setGYSID(kSupplier);
    m->setGYSCAID(caId);
    m->setXMBH(kProject);
    // isNull and not isEmpty: an empty text would still be passed to setJMLX, while a null one
    // leaves the member untouched.
    if (!jmlx.isNull())
        m->setJMLX(jmlx);
}

} // namespace

// Each row fills a fresh manifest the way one route does, writes it and compares the file with the
// golden of the row's name. That name also serves as the scratch folder and the failure trace, so
// renaming a row means renaming its fixtures.
TEST(PackageRecords, ManifestsOfEveryRouteMatchTheirGoldens)
{
    SUITE_REQUIRE_TOOL("base64");
    SUITE_REQUIRE_TOOL("xmllint");
    const ZoneScope zone("Asia/Shanghai");   // no daylight saving: UTC+8 all year
    const ScratchDir dir;
    const QString piece = makePiece(dir.file(kPiece), 4112, kPieceTime);

    struct Route {
        const char* golden;
        RecordForm form;
        std::function<void(const IXMLBIDINFO&, const QString& folder)> fill;
    } routes[] = {
        {"usbkey-bidinfo", RecordForm::Standard,
         [&](const IXMLBIDINFO& m, const QString& folder) {
             // The first size is 20 x 1048576 + 16 bytes, beyond makePiece's limit and therefore
             // sparse; the second is patterned. The second piece is 1.25 seconds younger, so
             // 10:30:01.500 UTC, and its DATE in this zone is 18:30:01:500.
             const QStringList pieces = {
                 makePiece(folder + QStringLiteral("/ZB2024-0715-001_GYS0001.bin$000.enc"), 20971536, kPieceTime),
                 makePiece(folder + QStringLiteral("/ZB2024-0715-001_GYS0001.bin$001.enc"), 1040,
                           kPieceTime.addMSecs(1250))};
             addPieces(m, pieces, {QStringLiteral("MEYCIQC7sigA/piece0+Q=="), QStringLiteral("MEYCIQC7sigB/piece1+Q==")});
             // Key-user set "7" gives the shares to SERVER, DLJG and GYS in that order. The
             // prepared texts have to stand in the same order, since addShares pairs them by index
             // alone.
             addShares(m, QStringLiteral("7"),
                       {QStringLiteral("MIIBenvelopeForServer+share1=="), QStringLiteral("MIIBenvelopeForAgency/share2=="),
                        QStringLiteral("MIIBenvelopeForSupplier+share3=")});
             addMeta(m, QStringLiteral("Govern"), kGovern);
             setIdentity(m, kFileKey, QStringLiteral("SF000123456789"), QStringLiteral("7"));
         }},
        {"scancode-bidinfo", RecordForm::Standard,
         [&](const IXMLBIDINFO& m, const QString&) {
             // The sign is the MD5 of the piece itself, so this golden depends on the 4112 bytes
             // and on makePiece's pattern: a change to either needs new fixtures.
             addPieces(m, {piece}, {md5Of(piece)});
             addMeta(m, QStringLiteral("JMFS"), QStringLiteral("1"));
             const char* const certificate[][2] = {
                 {"STATUS", "0"}, {"ENCRYPTCERT", "MIICencryptCert=="}, {"ENCRYPTPUBKEY", "BPubKeyEnc0123456789"},
                 {"ENCRYPTSERIALNUM", "5A3F0001"}, {"SIGNCERT", "MIICsignCert=="},
                 {"SIGNPUBKEY", "BPubKeySign0123456789"}, {"SIGNSERIALNUM", "5A3F0002"},
                 {"CERTALGORITHMTYPE", "SM2"}, {"OPENID", "oid-7788"}, {"ENTERPRISENAME", "某某建设工程有限公司"},
                 {"LICENSENUMBER", "91510100MA6C000001"}, {"ORGCODE", "MA6C00000"}, {"TYPE", "1"}};
             // Thirteen items follow JMFS, and Govern is added further down, so 15 META items in
             // this order. fromUtf8 matters for the enterprise name, which is not ASCII.
             for (const auto& item : certificate)
                 addMeta(m, QString::fromUtf8(item[0]), QString::fromUtf8(item[1]));
             addShares(m, QStringLiteral("1"), {kShares[0], kShares[1], QStringLiteral("BJmobileEncrypted/share3+A==")});
             addMeta(m, QStringLiteral("Govern"), kGovern);
             // GYSCAID is "2_" followed by the ENCRYPTPUBKEY text of the table above; keep the two
             // in step.
             setIdentity(m, kFileKey, QStringLiteral("2_BPubKeyEnc0123456789"), QStringLiteral("1"));
         }},
        {"password-bidinfo", RecordForm::CustomPassword,
         [&](const IXMLBIDINFO& m, const QString&) {
             addPieces(m, {piece}, {QString()});
             // "128" serves here to get NO as the key user of the three shares. It does not become
             // the manifest's JMLX, since setIdentity receives a null text for that.
             addShares(m, QStringLiteral("128"), {QString(), QString(), QString()});
             // The key is the MD5 of the password; the password stands in GYSCAID.
             setIdentity(m, QStringLiteral("F3B6CAF7E65C5A296043081A6601028D"), QStringLiteral("Mima2024"), QString());
         }},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.golden);
        const QString folder = dir.file(QString::fromLatin1(route.golden));
        ASSERT_TRUE(QDir().mkpath(folder));
        const IXMLBIDINFO m = NewBIDINFO();
        route.fill(m, folder);
        ASSERT_TRUE(writeManifest(m, folder, route.form));
        expectGolden(readFile(folder + QStringLiteral("/bidinfo")), QString::fromLatin1(route.golden));
    }
}

namespace {

// The scan-code record as the mutual-recognition route fills it (key-user
// set "7": the supplier's wrapped share sits in FD3), in the route's order.
model::SMJMINFOS::IXMLSMJMINFOS scanCodeRecord()
{
    // The golden compares the whole text, so moving a call can show up as a difference although no
    // value has changed.
    const auto r = model::SMJMINFOS::NewSMJMINFOS();
    r->MS3D()->setMS(kFileKey);
    r->setEWMID(QStringLiteral("ENC6F9619FF8B86D011B42D00C04FC964FF"));
    r->MS3D()->FD1()->setYW(kShares[0]);
    r->MS3D()->FD2()->setYW(kShares[1]);
    r->MS3D()->FD3()->setYW(kShares[2]);
    r->MS3D()->FD1()->setMW(kShares[0]);
    r->MS3D()->FD2()->setMW(kShares[1]);
    r->setDLJGJMZS(QString());
    r->setFWQJMZS(QString());
    r->setSMLB(QStringLiteral("encode"));
    const auto package = r->BINWJS()->Add();
    package->setWJM(QStringLiteral("/home/bidder/work/ZB2024-0715-001_GYS0001.bin"));
    const auto piece = package->FGWJS()->Add();
    piece->setWJM(QStringLiteral("/home/bidder/work/6F9619FF8B86D011B42D00C04FC964FF.bin$000.enc"));
    piece->setMD5(QStringLiteral("36DD20CE09A971152FBDDFD17DF278E3"));
    piece->setQMJG(piece->MD5());
    // The second EWMID of this record. One call stands early and one late, so the golden fixes
    // both the text that remains and the element's place.
    r->setEWMID(QStringLiteral("qr-20240715-0042-A123"));
    r->setGYSKEYID(QStringLiteral("MA6C00000"));
    r->setGYSMC(QStringLiteral("某某建设工程有限公司"));
    r->setGYSQMZS(QStringLiteral("MIICsignCert=="));
    r->setQMZSXLH(QStringLiteral("5A3F0002"));
    r->setGYSJMZS(QStringLiteral("MIICencryptCert=="));
    r->setJMZSXLH(QStringLiteral("5A3F0001"));
    r->MS3D()->FD3()->setMW(QStringLiteral("eyJwZXJzb25hbE5hbWUiOiLlvKDkuIkiLCJlbmNEYXRhIjoiTUlJQiJ9"));
    return r;
}

model::MDIGEST::IXMLMDIGEST digestRecord(const QString& md5)
{
    // The clock is fixed just around fillDigestRecord, so records with the same md5 get the same
    // time, and in the failed-write test the md5 is what tells the later file from the earlier.
    // The empty clock handed over afterwards keeps the fixed time from reaching other tests.
    setRecordClock([] { return QDateTime(QDate(2024, 7, 15), QTime(15, 4, 5)); });
    const auto d = model::MDIGEST::NewMDIGEST();
    fillDigestRecord(d, kProject, kSupplier, md5);
    setRecordClock({});
    return d;
}

QStringList entries(const QString& folder)
{
    // Hidden files are listed too, so a temporary file left under a dot name shows up. Sorting by
    // name lets the callers compare with a fixed list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QString xpath(const QByteArray& xml, const QString& expression)
{
    // An expression in string() gives bare text, one for an attribute gives its markup, such as
    // SIZE="20000000". xmllint ends its output with a line break, hence the trimming.
    const ToolResult r = runTool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expression, QStringLiteral("-")}, xml);
    return QString::fromUtf8(r.out).trimmed();
}

} // namespace

// Checks the text before encryption, so it needs no record key. The next test decrypts the
// scan-code file and compares it with the same golden.
TEST(PackageRecords, DigestAndScanCodeRecordsMatchTheirGoldens)
{
    SUITE_REQUIRE_TOOL("base64");
    SUITE_REQUIRE_TOOL("xmllint");
    ASSERT_STREQ(SUITE_VERSION, "1.0.0.0")
        << "the digest record's golden names the suite's version: renew tests/fixtures/export/records/digest-record.*";
    expectGolden(recordText(digestRecord(QStringLiteral("33D9712CC5EB0BF18A41ED54A908E412"))),
                 QStringLiteral("digest-record"));
    expectGolden(recordText(scanCodeRecord()), QStringLiteral("scancode-record"));
}

// Goes from the settings store's key through both writers to files that openssl must open, then
// back through the module's own decryption and reader. The md5sum result is the outside reference
// for the digest on both ways.
TEST(PackageRecords, EncryptedRecordsOpenWithOpensslUnderTheSetting)
{
    for (const char* tool : {"openssl", "base64", "xmllint", "md5sum", "grep"})
        SUITE_REQUIRE_TOOL(tool);
    // Nothing set in code: the key is the settings store's.
    auto& store = platform::SettingsStore::currentUser();
    ASSERT_TRUE(store.writeString(QString::fromLatin1(kRecordKeySettingsPath), QString::fromLatin1(kRecordKeyValueName), kKey));
    // A null key in code leaves the store's value in force, which the two assertions below confirm
    // before anything is written.
    setDigestRecordKey(QString());
    ASSERT_EQ(digestRecordKey(), kKey);
    ASSERT_TRUE(isUsableRecordKey());

    const ScratchDir dir;
    const QString package = dir.file(QStringLiteral("ZB2024-0715-001_GYS0001.bin"));
    QByteArray bytes(5000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + 3) % 256);
    ASSERT_TRUE(writeFile(package, bytes));
    const ToolResult sum = runTool(QStringLiteral("md5sum"), {package});
    const QString packageMd5 = QString::fromLatin1(sum.out.left(32)).toUpper();

    ASSERT_EQ(writeDigestRecord(digestRecord(md5Of(package)), dir.path()), RecordWrite::Written);
    ASSERT_EQ(writeScanCodeRecord(scanCodeRecord(), dir.path()), RecordWrite::Written);
    EXPECT_EQ(entries(dir.path()), QStringList({"BinMDigest.xml.enc", "YDZSJMINFO.enc", "ZB2024-0715-001_GYS0001.bin"}));

    auto opensslDecrypt = [&](const QString& name) {
        // ECB uses no initialisation vector, so the key alone is enough. openssl also checks and
        // strips the padding, and a wrong key nearly always fails there with a nonzero exit code.
        const ToolResult r = runTool(QStringLiteral("openssl"), {"enc", "-d", "-aes-128-ecb", "-K", kKey, "-in", dir.file(name)});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return r.out;
    };
    const ToolResult digestXml = base64Decode(opensslDecrypt(QStringLiteral("BinMDigest.xml.enc")));
    ASSERT_EQ(digestXml.exitCode, 0);
    // This record carries the package's own MD5 and not the one in its golden, so it is checked by
    // value. The scan-code record is the same as in its golden, so its decrypted bytes are
    // compared whole.
    EXPECT_EQ(xpath(digestXml.out, QStringLiteral("string(/MDIGEST/MD5VALUE)")), packageMd5);
    EXPECT_EQ(opensslDecrypt(QStringLiteral("YDZSJMINFO.enc")), golden(QStringLiteral("scancode-record.b64")));

    // The verifier's way back: decrypt into the temporary name, read, save indented.
    ASSERT_TRUE(decryptWithRecordKey(dir.path(), kDigestEncrypted, kDigestDecrypted));
    // Takes no file name: it reads the temporary file the decryption has just made, so the two
    // calls must stay in this order. It also saves BinMDigest.xml, the indented form checked
    // below.
    const auto read = readDigestRecord(dir.path());
    EXPECT_EQ(read->MD5VALUE(), packageMd5);
    EXPECT_EQ(read->MD5BIN(), QString());
    EXPECT_TRUE(readFile(dir.file(QStringLiteral("BinMDigest.xml")))
                    .startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<MDIGEST>\r\n\t<XMBH>ZB2024-0715-001</XMBH>\r\n"));

    // No file of the test's temp folder holds the key, in either case.
    const ToolResult grep = runTool(QStringLiteral("grep"), {"-r", "-i", "-l", kKey, qEnvironmentVariable("TMPDIR")});
    // grep exits with 1 when it found nothing, with 0 for a match and with 2 for an error, so a
    // search that could not run does not pass either.
    EXPECT_EQ(grep.exitCode, 1) << grep.out.toStdString();

    store.deleteValue(QString::fromLatin1(kRecordKeySettingsPath), QString::fromLatin1(kRecordKeyValueName));
    setDigestRecordKey(QString());
}

TEST(PackageRecords, ManifestReadsBackWithOrWithoutMarkAndBreaks)
{
    // The first SIZE has blanks around its digits; the second is empty, and its item has neither
    // DATE nor SIGN. They must read as 20971520 and 0, without an error.
    const QByteArray xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><BIDINFO><ENCFILES>"
        "<FILES SIZE=\" 20971520 \" DATE=\"2024-07-15 18:30:00:250\" SIGN=\"\">a.bin$000.enc</FILES>"
        "<FILES SIZE=\"\">a.bin$001.enc</FILES></ENCFILES><KEYS><CODE>3F2504E04F8911D39A0C0305E82C3301</CODE></KEYS>"
        "<GYSID>四川某某建设有限公司</GYSID></BIDINFO>").toUtf8();
    const QByteArray lines = ServiceToken::EncodeBase64Bytes(xml, ServiceToken::Base64LineEnds::AfterFullLines);
    const QByteArray mark("\xEF\xBB\xBF");
    const struct {
        const char* name;
        QByteArray record;
    } variants[] = {
        {"lines", lines},
        {"one line", xml.toBase64()},
        {"mark and lines", mark + lines},
        {"mark and one line", mark + xml.toBase64()},
        {"LF breaks", QByteArray(lines).replace('\r', QByteArray())},
    };
    for (const auto& v : variants) {
        SCOPED_TRACE(v.name);
        // A new folder for each variant, so a bidinfo.xml from an earlier round cannot satisfy the
        // last check.
        const ScratchDir dir;
        ASSERT_TRUE(writeFile(dir.file(QStringLiteral("bidinfo")), v.record));
        const IXMLBIDINFO m = readManifest(dir.path());
        ASSERT_EQ(m->ENCFILES()->Count(), 2);
        EXPECT_EQ(m->ENCFILES()->Item(0)->SIZE(), 20971520.0);
        EXPECT_EQ(m->ENCFILES()->Item(1)->SIZE(), 0.0);
        EXPECT_EQ(m->ENCFILES()->Item(1)->text(), QStringLiteral("a.bin$001.enc"));
        EXPECT_EQ(m->KEYS()->CODE(), kFileKey);
        EXPECT_EQ(m->GYSID(), QStringLiteral("四川某某建设有限公司"));
        // Reading also leaves the decoded XML beside the manifest, unchanged and without the
        // byte-order mark, unlike the digest record's reader, which saves an indented text.
        EXPECT_EQ(readFile(dir.file(QStringLiteral("bidinfo.xml"))), xml);
    }
}

TEST(PackageRecords, FreshManifestIsTheDeclarationAndAnEmptyRoot)
{
    const IXMLBIDINFO m = NewBIDINFO();
    const QByteArray declaration("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    // Has to run before the first ENCFILES() call. Asking for the list creates its element, so
    // Count() gives 0 and yet the text taken afterwards holds an empty ENCFILES, as the last line
    // shows.
    EXPECT_EQ(recordText(m), QByteArray(declaration + "<BIDINFO/>").toBase64());
    EXPECT_EQ(m->ENCFILES()->Count(), 0);
    EXPECT_EQ(QByteArray::fromBase64(recordText(m)), declaration + "<BIDINFO><ENCFILES/></BIDINFO>");
}

TEST(PackageRecords, DamagedRecordsAreOneTypedErrorAndWriteNothing)
{
    using K = RecordError::Kind;
    auto record = [](const QByteArray& xml) {
        return ServiceToken::EncodeBase64Bytes(xml, ServiceToken::Base64LineEnds::AfterFullLines);
    };
    const QByteArray decl("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    // Texts beginning with SECRET stand where record content goes, here and in several damaged
    // records, so the loop can tell whether an error message quotes that content.
    const QByteArray good = decl + "<BIDINFO><KEYS><CODE>SECRET0123456789SECRET0123456789</CODE></KEYS></BIDINFO>";
    QByteArray deep = decl;
    for (int i = 0; i < 300; ++i)
        deep += "<BIDINFO>";
    for (int i = 0; i < 300; ++i)
        deep += "</BIDINFO>";
    // Three rows need a word. Cutting three characters leaves an incomplete last group of four. C3
    // opens a two-byte UTF-8 sequence that 28 cannot continue. The GBK row holds plain ASCII
    // bytes, yet a declaration naming another encoding counts as Utf8 and not as Xml.
    const struct {
        const char* name;
        QByteArray file;   // empty: no file
        K kind;
    } cases[] = {
        {"missing", {}, K::Unreadable},
        {"truncated Base64", record(good).chopped(3), K::Base64},
        {"no Base64", "<BIDINFO/>", K::Base64},
        {"not UTF-8", record(decl + "<BIDINFO><GYSID>SECRET\xC3\x28</GYSID></BIDINFO>"), K::Utf8},
        {"malformed XML", record(decl + "<BIDINFO><KEYS><CODE>SECRET01234567</KEYS></BIDINFO>"), K::Xml},
        {"another encoding", record("<?xml version=\"1.0\" encoding=\"GBK\"?><BIDINFO/>"), K::Utf8},
        {"nested too deep", record(deep), K::TooDeep},
        {"root MDIGEST", record(decl + "<MDIGEST><MD5VALUE>SECRET</MD5VALUE></MDIGEST>"), K::WrongRoot},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchDir dir;
        if (!c.file.isEmpty()) {
            ASSERT_TRUE(writeFile(dir.file(QStringLiteral("bidinfo")), c.file));
        }
        const QStringList before = entries(dir.path());
        try {
            readManifest(dir.path());
            ADD_FAILURE() << "read";
        } catch (const RecordError& e) {
            // An exception of another type is not caught here and fails the test. The message may
            // name the kind of damage but must not quote the record.
            EXPECT_EQ(e.kind(), c.kind) << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(QStringLiteral("SECRET"))) << e.message().toStdString();
        }
        EXPECT_EQ(entries(dir.path()), before);
    }
    // The digest record's reader checks its own root.
    const ScratchDir dir;
    // Sound Base64, UTF-8 and XML, but with the root BIDINFO. The digest reader has to refuse it
    // and must not save BinMDigest.xml.
    ASSERT_TRUE(writeFile(dir.file(QStringLiteral("BinMDigest.xml.tmp")), record(good)));
    EXPECT_THROW(readDigestRecord(dir.path()), RecordError);
    EXPECT_EQ(entries(dir.path()), QStringList({"BinMDigest.xml.tmp"}));
}

TEST(PackageRecords, UnusableRecordKeysAreRefusedBeforeAnyFile)
{
    // With no key set in code the store's value counts, so the first row, a null key, would find a
    // usable one if the store still had it.
    platform::SettingsStore::currentUser().deleteValue(QString::fromLatin1(kRecordKeySettingsPath),
                                                       QString::fromLatin1(kRecordKeyValueName));
    const QString keys[] = {
        QString(),
        kKey.left(31),
        kKey.left(31) + QLatin1Char('G'),
        kKey.left(31) + QChar(0x0661),   // a digit, but no hexadecimal one
    };
    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        const KeyScope scope(key);
        EXPECT_FALSE(isUsableRecordKey());
        const ScratchDir dir;
        EXPECT_EQ(writeDigestRecord(digestRecord(QStringLiteral("M")), dir.path()), RecordWrite::NoUsableKey);
        EXPECT_EQ(writeScanCodeRecord(scanCodeRecord(), dir.path()), RecordWrite::NoUsableKey);
        EXPECT_EQ(entries(dir.path()), QStringList());
    }
    const ScratchDir dir;
    {
        // The inner block ends this key before the 31-digit one starts, so the file is made under
        // a good key and opened under an unusable one. The decryption then returns false and
        // leaves no temporary file.
        const KeyScope scope(kKey);
        ASSERT_EQ(writeDigestRecord(digestRecord(QStringLiteral("M")), dir.path()), RecordWrite::Written);
    }
    const KeyScope scope(kKey.left(31));
    EXPECT_FALSE(decryptWithRecordKey(dir.path(), kDigestEncrypted, kDigestDecrypted));
    EXPECT_EQ(entries(dir.path()), QStringList({"BinMDigest.xml.enc"}));
}

TEST(PackageRecords, FailedWritesKeepTheEarlierFiles)
{
    const KeyScope scope(kKey);
    // Both writers are brought to one signature, true for written, so one loop can drive them. md5
    // is the text that makes the later content differ from the earlier.
    const struct {
        const char* name;
        QString file;
        std::function<bool(const QString& folder, const QString& md5)> write;
    } writers[] = {
        {"digest record", QStringLiteral("BinMDigest.xml.enc"),
         [](const QString& folder, const QString& md5) {
             return writeDigestRecord(digestRecord(md5), folder) == RecordWrite::Written;
         }},
        {"manifest", QStringLiteral("bidinfo"),
         [](const QString& folder, const QString& md5) {
             const IXMLBIDINFO m = NewBIDINFO();
             m->KEYS()->setCODE(md5);
             return writeManifest(m, folder);
         }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        const ScratchDir dir;
        ASSERT_TRUE(w.write(dir.path(), QStringLiteral("EARLIER")));
        const QByteArray earlier = readFile(dir.file(w.file));
        // The fault moves one step further each round, so the loop needs no count of a writer's
        // file steps. The first round in which no fault fired has gone past the last one: that
        // write must have succeeded, and the loop ends there.
        for (long step = 1;; ++step) {
            SCOPED_TRACE(step);
            platform::filefault::arm(step);
            const bool written = w.write(dir.path(), QStringLiteral("LATER"));
            const bool fired = platform::filefault::fired();
            platform::filefault::arm(0);
            if (!fired) {
                EXPECT_TRUE(written);
                EXPECT_NE(readFile(dir.file(w.file)), earlier);
                break;
            }
            EXPECT_FALSE(written);
            // After a failure the earlier bytes are still in place and the folder holds that file
            // alone, so no half-written neighbour stays behind.
            EXPECT_EQ(readFile(dir.file(w.file)), earlier);
            EXPECT_EQ(entries(dir.path()), QStringList({w.file}));
        }
    }
}

TEST(PackageRecords, PieceTimesMoveByTheStandardOffsetOnly)
{
    const ScratchDir dir;
    const QDateTime july(QDate(2024, 7, 15), QTime(12, 0, 0, 123), Qt::UTC);
    const QDateTime january(QDate(2024, 1, 15), QTime(12, 0, 0, 123), Qt::UTC);
    const QString summer = makePiece(dir.file(QStringLiteral("summer.enc")), 16, july);
    const QString winter = makePiece(dir.file(QStringLiteral("winter.enc")), 16, january);
    // New York's standard offset is UTC-5 and its summer one UTC-4, so noon UTC in July gives
    // 07:00 here, where a wall clock shows 08:00. Berlin gives 13:00 in both seasons.
    const struct {
        const char* zone;
        QString file;
        const char* text;
    } rows[] = {
        {"Europe/Berlin", summer, "2024-07-15 13:00:00:123"},   // UTC+1, not the summer's UTC+2
        {"Europe/Berlin", winter, "2024-01-15 13:00:00:123"},
        {"America/New_York", summer, "2024-07-15 07:00:00:123"},
        {"UTC", summer, "2024-07-15 12:00:00:123"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.zone);
        const ZoneScope zone(r.zone);
        EXPECT_EQ(GetFileModifyTime(r.file), QString::fromLatin1(r.text));
    }
    EXPECT_EQ(fileTimeText(july, QTimeZone()), QStringLiteral("2024-07-15 12:00:00:123"));   // no zone: no shift
    EXPECT_EQ(GetFileModifyTime(dir.file(QStringLiteral("missing.enc"))), QString());
}

TEST(PackageRecords, KeyUsersOfTheShares)
{
    // Shares are numbered from 1, hence the xh - 1 below. The first four sets start with SERVER;
    // the empty one and "-1" move the users up one place and leave NO for share 3. Numbers outside
    // 1 to 3 give an empty text, not NO.
    const struct {
        const char* jmlx;
        const char* users[3];
    } rows[] = {
        {"7", {"SERVER", "DLJG", "GYS"}},   {"1", {"SERVER", "DLJG", "GYS"}},
        {"0", {"SERVER", "DLJG", "GYS"}},   {"9", {"SERVER", "DLJG", "GYS"}},
        {"", {"DLJG", "GYS", "NO"}},        {"-1", {"DLJG", "GYS", "NO"}},
        {"128", {"NO", "NO", "NO"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.jmlx);
        for (int xh = 1; xh <= 3; ++xh)
            EXPECT_EQ(shareKeyUser(xh, QString::fromLatin1(r.jmlx)), QString::fromLatin1(r.users[xh - 1]));
        EXPECT_EQ(shareKeyUser(0, QString::fromLatin1(r.jmlx)), QString());
        EXPECT_EQ(shareKeyUser(4, QString::fromLatin1(r.jmlx)), QString());
    }
}

TEST(PackageRecords, PieceSizesAreWrittenInPlainDigits)
{
    SUITE_REQUIRE_TOOL("base64");
    SUITE_REQUIRE_TOOL("xmllint");
    const IXMLBIDINFO m = NewBIDINFO();
    const auto file = m->ENCFILES()->Add();
    // A default six-digit number format would turn this double into 2e+07. A small size such as
    // 1040 would look the same either way and show nothing.
    file->setSIZE(20000000);
    file->setText(QStringLiteral("X.bin$000.enc"));
    const ScratchDir dir;
    ASSERT_TRUE(writeManifest(m, dir.path()));
    const ToolResult decoded = base64Decode(readFile(dir.file(QStringLiteral("bidinfo"))));
    ASSERT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(xpath(decoded.out, QStringLiteral("//FILES/@SIZE")), QStringLiteral("SIZE=\"20000000\""));
}
