// The encryption component's USB-key route on the software-token provider:
// the encrypted bid file read back with unzip, base64 and openssl only; the
// key-user table; every error code with the earlier bid file kept and no
// piece, "sign" or "bidinfo" left; a file fault at every step; the CA type
// codes.

#include "tests/export/EncFixtures.h"

#include "export/EncPackUnit.h"
#include "export/ca/CaProviders.h"
#include "export/PackageRecords.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <functional>
#include <map>
#include <set>

using namespace encpack;
using namespace enctest;
using namespace suite::test;

namespace {

struct FactoryScope {
    // The factory is shared by the whole program. Resetting it in the destructor also covers a
    // test that leaves early through an ASSERT, so the next one starts with the default provider.
    // Scopes do not nest: the end of an inner one clears the outer factory too.
    explicit FactoryScope(ProviderFactory f) { setProviderFactory(std::move(f)); }
    ~FactoryScope() { setProviderFactory({}); }
};

// One run of the route in its own work folder.
struct EncRun {
    // The component works in work, while the package, the bid file and everything the checks
    // unpack lie in out. A listing of work therefore shows just what the run and fillPack put
    // there.
    ScratchDir work;
    ScratchDir out;
    QString package;
    QString target;
    platform::ScriptedPrompter prompter;
    int code = -1;

    explicit EncRun(qint64 packageSize = 300000)
    {
        package = makePackage(out.file("ZB2024-0715-001_GYS0001.bin"), packageSize);
        // Only the path is set here. A test that wants an earlier bid file in place writes it
        // before the run.
        target = out.file("ZB2024-0715-001_GYS0001.file");
    }
    // Runs one whole export and returns its error code. adjust comes after fillPack, so it can
    // undo or spoil what was set there, and before EncFile, so the run meets the change.
    int go(const RunSetup& s, int caType = 7, const std::function<void(TEncPack&)>& adjust = {})
    {
        TEncPack pack;
        // Attached before fillPack, because that may already read the key, and messages from there
        // should be caught as well.
        pack.prompter = &prompter;
        fillPack(pack, work.path(), s);
        if (adjust)
            adjust(pack);
        pack.EncFile(package, target, caType, out.path());
        pack.UnInit(7);
        // Copied because pack ends with this function, while the tests look at the run afterwards.
        code = pack.ErrCode;
        return code;
    }
    // Unzipped into scratch/unzipped; the manifest.
    ManifestView manifest()
    {
        return manifestOf(target, out.path());
    }
    // What of the run's transient files is left in the work folder.
    QStringList leftovers() const
    {
        // A '$' marks a piece, as in "...bin$000.enc". BinMDigest.xml counts as left over since it
        // is the record in plain form; BinMDigest.xml.enc may stay. Only files directly in the
        // folder are looked at, not folders.
        QStringList left;
        for (const QString& n : QDir(work.path()).entryList(QDir::Files))
            if (n.contains(QLatin1Char('$')) || n == QLatin1String("sign") || n == QLatin1String("bidinfo")
                || n == QLatin1String("BinMDigest.xml"))
                left << n;
        return left;
    }
};

} // namespace

// The whole file read with outside tools: entries in order, pieces stored and
// records deflated, the pieces decrypted with the manifest's CODE and joined
// give the package whose digest the record holds, every envelope opens to its
// share, and every signature verifies.
TEST(EncPack, UsbKeyRouteReadByOutsideTools)
{
    REQUIRE_ENC_PKI();
    SUITE_REQUIRE_TOOL("unzip");
    // The token and the record key have to be in place before the run, which uses both.
    registerToken(pki()->tokenFolder);
    KeyScope key;
    EncRun run;
    ASSERT_EQ(run.go({}), 0) << run.prompter.messages().join('|').toStdString();

    // 300,000 bytes fit into one 20 MiB piece, so there is a single piece and its number is 000.
    const QString piece = QStringLiteral("ZB2024-0715-001_GYS0001.bin$000.enc");
    EXPECT_EQ(entryNames(run.target),
              (QStringList{"BinMDigest.xml.enc", "bidinfo", "keypublic.cer", "sign", "velfbxx.xml", piece}));
    const auto m = methods(run.target);
    EXPECT_TRUE(m.at(piece).startsWith("Stored:"));
    for (const char* record : {"BinMDigest.xml.enc", "bidinfo", "keypublic.cer", "sign", "velfbxx.xml"})
        EXPECT_TRUE(m.at(record).startsWith("Defl")) << record;
    // 300,000 is a multiple of 16, so the padding adds a full block of 16 bytes.
    EXPECT_EQ(m.at(piece), QStringLiteral("Stored:300016"));

    const OutsideRead read = readWithOutsideTools(run.target, run.out.path());
    ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    // Two separate checks: the record holds the digest of the package as it was given in, and the
    // decrypted pieces add up to that same package.
    EXPECT_EQ(read.md5Value, md5sumOf(run.package));
    EXPECT_EQ(read.joinedMd5, read.md5Value);

    const ManifestView v = run.manifest();
    EXPECT_EQ(v.childOrder, (QStringList{"ENCFILES", "KEYS", "METAS", "GYSID", "GYSCAID", "XMBH", "JMLX"}));
    EXPECT_EQ(v.spliteOrder, (QStringList{"DECK1", "ENCK1", "DECK2", "ENCK2", "DECK3", "ENCK3"}));
    EXPECT_EQ(v.metas, QStringList{"Govern=GongYong"});
    EXPECT_EQ(v.code, read.code);
    EXPECT_EQ(v.gysid, "GYS0001");
    EXPECT_EQ(v.xmbh, "ZB2024-0715-001");
    EXPECT_EQ(v.jmlx, "7");
    // The key id is the certificate's subject key identifier.
    const ToolResult ski = runTool("openssl", {"x509", "-in", pki()->supplierCert, "-noout", "-ext", "subjectKeyIdentifier"});
    // openssl prints a heading and then the identifier as hex pairs with colons. The second line
    // is taken and the colons removed to get the form of GYSCAID.
    EXPECT_EQ(v.gyscaid, QString::fromLatin1(ski.out.split('\n').value(1).trimmed().replace(":", "")));
    ASSERT_EQ(v.files.size(), 1u);
    EXPECT_EQ(v.files[0].name, piece);
    EXPECT_EQ(v.files[0].size, "300016");
    // A colon, not a point, stands before the milliseconds, as in 09:08:07:123.
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}$)").match(v.files[0].date).hasMatch());

    // Envelopes: server (share 1), agency (share 2), supplier's own (share 3).
    const QString keys[3] = {pki()->serverRsaKey, pki()->agencyRsaKey, pki()->supplierKey};
    // Indexed like deck and enck, so share 1 with its key and its user sits at 0.
    const QString users[3] = {"SERVER", "DLJG", "GYS"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(v.deck[i].keyUser, users[i]);
        EXPECT_EQ(v.enck[i].keyUser, users[i]);
        EXPECT_FALSE(v.enck[i].value.contains('\n') || v.enck[i].value.contains('\r'));
        const QString der = run.out.file(QStringLiteral("env%1.der").arg(i));
        writeFile(der, QByteArray::fromBase64(v.enck[i].value.toLatin1()));
        const ToolResult opened = runTool("openssl", {"cms", "-decrypt", "-inform", "DER", "-in", der, "-inkey", keys[i]});
        EXPECT_EQ(opened.exitCode, 0) << opened.err.toStdString();
        // An envelope holds the Base64 of the share's text, not the text itself, so the expected
        // value is encoded before it is compared.
        EXPECT_EQ(opened.out, v.deck[i].value.toUtf8().toBase64()) << i;
    }

    // Signatures: SIGN over the piece's upper-case MD5, "sign" over keypublic.cer.
    const QString dir = run.out.file("unzipped");
    // What is signed is the text of the digest, 32 characters without a line end. With a line end
    // in this file the signature would not verify.
    writeFile(run.out.file("md5.txt"), md5sumOf(dir + "/" + piece).toUtf8());
    writeFile(run.out.file("sign1.der"), QByteArray::fromBase64(v.files[0].sign.toLatin1()));
    const QByteArray signText = readFile(dir + "/sign");
    EXPECT_TRUE(signText.endsWith("\r\n"));
    // The file ends in CR LF, which is trimmed off before decoding.
    writeFile(run.out.file("sign2.der"), QByteArray::fromBase64(signText.trimmed()));
    for (const auto& [sig, content] : {std::pair{run.out.file("sign1.der"), run.out.file("md5.txt")},
                                       std::pair{run.out.file("sign2.der"), dir + "/keypublic.cer"}}) {
        // The signatures are detached, so the signed bytes come in through -content, and -binary
        // keeps openssl from changing their line ends. The supplier's certificate is self-signed
        // and thus its own anchor; -purpose any lifts the default check for mail signing.
        const ToolResult verified = runTool("openssl", {"cms", "-verify", "-binary", "-inform", "DER", "-in", sig,
                                                        "-content", content, "-CAfile", pki()->supplierCert,
                                                        "-purpose", "any", "-out", "/dev/null"});
        EXPECT_EQ(verified.exitCode, 0) << verified.err.toStdString();
    }
    // The closing CR LF belongs to the signed content, so a change in how the certificate text is
    // saved would also break the "sign" check above.
    EXPECT_EQ(QString::fromLatin1(readFile(dir + "/keypublic.cer")), certBody(pki()->supplierCert) + "\r\n");

    // The work folder keeps the certificates and the encrypted record only;
    // no file there holds the file key.
    EXPECT_TRUE(run.leftovers().isEmpty()) << run.leftovers().join(',').toStdString();
    for (const char* kept : {"keypublic.cer", "keypublic_dljg.cer", "keypublic_fwq.cer", "BinMDigest.xml.enc"})
        EXPECT_TRUE(QFileInfo::exists(run.work.file(kept))) << kept;
    // Goes into subfolders too, unlike leftovers(), and looks for the text of CODE inside each
    // file.
    QDirIterator files(run.work.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        EXPECT_FALSE(readFile(files.next()).contains(read.code.toLatin1())) << files.filePath().toStdString();
}

// The same route through the two certificate adapters in place of the
// stand-in: the file is written, the supplier's own envelope opens with
// openssl and the "sign" file verifies.
TEST(EncPack, UsbKeyRouteThroughTheCertificateAdapters)
{
    REQUIRE_ENC_PKI();
    SUITE_REQUIRE_TOOL("unzip");
    registerToken(pki()->tokenFolder);
    KeyScope key;
    FactoryScope factory(&exportca::makeCaProvider);
    for (const int supplierKeyKind : {0, 8}) {
        SCOPED_TRACE(supplierKeyKind);
        // A fresh run for each adapter, so no file of the first can make the second pass.
        EncRun run;
        RunSetup setup;
        setup.supplierKeyKind = supplierKeyKind;
        ASSERT_EQ(run.go(setup), 0) << run.prompter.messages().join('|').toStdString();
        const ManifestView v = run.manifest();
        const QString der = run.out.file("own.der");
        // Index 2 is the third share, the supplier's own in the default layout of RunSetup.
        writeFile(der, QByteArray::fromBase64(v.enck[2].value.toLatin1()));
        const ToolResult opened =
            runTool("openssl", {"cms", "-decrypt", "-inform", "DER", "-in", der, "-inkey", pki()->supplierKey});
        // The exit code needs no check of its own: a failed decryption does not give the expected
        // text.
        EXPECT_EQ(opened.out, v.deck[2].value.toUtf8().toBase64());
        const QString dir = run.out.file("unzipped");
        // manifest() takes only bidinfo out of the archive, so the two files needed here are
        // unpacked separately.
        runTool("unzip", {"-o", "-q", run.target, "sign", "keypublic.cer", "-d", dir});
        writeFile(run.out.file("sign.der"), QByteArray::fromBase64(readFile(dir + "/sign").trimmed()));
        // The general adapter signs keypublic.cer; the province's the Base64 of the certificate text.
        QString content = dir + "/keypublic.cer";
        // The signed content differs between the adapters, so it has to be built here before
        // openssl can check it: certificate text without a line end, encoded once more as Base64.
        if (supplierKeyKind == 8) {
            content = run.out.file("cert-text.b64");
            writeFile(content, certBody(pki()->supplierCert).toUtf8().toBase64());
        }
        const ToolResult verified = runTool("openssl", {"cms", "-verify", "-binary", "-inform", "DER", "-in",
                                                        run.out.file("sign.der"), "-content", content, "-CAfile",
                                                        pki()->supplierCert, "-purpose", "any", "-out", "/dev/null"});
        EXPECT_EQ(verified.exitCode, 0) << verified.err.toStdString();
    }
}

// SM2 agency and server certificates: their envelopes open with openssl's
// SM2 decryption and SM4-CBC to the Base64 of their shares.
TEST(EncPack, Sm2EnvelopesOpenWithOpenssl)
{
    REQUIRE_ENC_PKI();
    SUITE_REQUIRE_TOOL("unzip");
    registerToken(pki()->tokenFolder);
    KeyScope key;
    EncRun run;
    RunSetup s;
    // Only the two receivers change to SM2. The supplier's token stays RSA, as an SM2 one is
    // refused.
    s.agencySm2 = true;
    s.serverSm2 = true;
    ASSERT_EQ(run.go(s), 0) << run.prompter.messages().join('|').toStdString();
    const ManifestView v = run.manifest();
    // openSm2Envelope gives an empty array on failure, which cannot equal the Base64 of a share.
    // The server is at index 0 and the agency at 1.
    EXPECT_EQ(openSm2Envelope(v.enck[0].value, pki()->serverSm2Key, run.out.path()), v.deck[0].value.toUtf8().toBase64());
    EXPECT_EQ(openSm2Envelope(v.enck[1].value, pki()->agencySm2Key, run.out.path()), v.deck[1].value.toUtf8().toBase64());
}

// 20 MiB pieces: exactly 20,971,520 bytes make one piece of 20,971,536;
// 41,943,041 bytes make three, the last of 16.
TEST(EncPack, PieceSizes)
{
    REQUIRE_ENC_PKI();
    SUITE_REQUIRE_TOOL("unzip");
    registerToken(pki()->tokenFolder);
    KeyScope key;
    RunSetup s;
    // With "0" and "0" no share is wrapped and nothing is signed, so the large runs test the
    // cutting into pieces and little else.
    s.jmlx = "0";
    s.sfqm = "0";
    // A piece holds up to 20 x 1024 x 1024 = 20,971,520 bytes and padding adds 1 to 16. The second
    // size is two full pieces and one byte more, and that byte is padded to 16. The first size
    // shows that an exact fit does not start an empty second piece.
    const struct {
        qint64 size;
        QStringList lengths;
    } cases[] = {{20971520, {"Stored:20971536"}},
                 {41943041, {"Stored:20971536", "Stored:20971536", "Stored:16"}}};
    for (const auto& c : cases) {
        EncRun run(c.size);
        ASSERT_EQ(run.go(s), 0);
        QStringList got;
        // methods() returns a map sorted by name, and the three-digit numbers make that the order
        // of the pieces.
        for (const auto& [name, method] : methods(run.target))
            if (name.contains('$'))
                got << method;
        EXPECT_EQ(got, c.lengths) << c.size;
        const OutsideRead read = readWithOutsideTools(run.target, run.out.path());
        EXPECT_EQ(read.joinedMd5, md5sumOf(run.package));
        EXPECT_EQ(read.md5Value, read.joinedMd5);
    }
}

// The key-user table: for each key-user set, signing switch and adapter, the
// certificate files written, which shares are wrapped, the key holders,
// whether pieces are signed and what the archive holds.
TEST(EncPack, KeyUserTable)
{
    REQUIRE_ENC_PKI();
    SUITE_REQUIRE_TOOL("unzip");
    registerToken(pki()->tokenFolder);
    KeyScope key;
    // certs: G keypublic.cer, D keypublic_dljg.cer, F keypublic_fwq.cer;
    // wrapped: W or P per share; entries: M BinMDigest, B bidinfo,
    // K keypublic.cer, S sign, V velfbxx.xml (the piece follows).
    struct Row {
        // Each letter of a string stands for one file or share, and its order counts: certs is
        // built as G, D, F, and entries follows the order in the archive.
        const char* jmlx;
        const char* sfqm;
        int keyKind;
        const char* certs;
        const char* wrapped;
        const char* entries;
    };
    // An example: with "6" and "0" the server and the agency hold wrapped shares and the
    // supplier's stays plain, so no supplier certificate is written and the entries are MBV.
    // Signing switched on needs that certificate, which adds G to the files and K and S to the
    // archive.
    const Row rows[] = {
        {"-1", "0", 0, "GD", "WWP", "MBKV"},  {"-1", "1", 0, "GD", "WWP", "MBKSV"},
        {"", "0", 0, "GD", "WWP", "MBKSV"},   {"", "1", 0, "GD", "WWP", "MBKSV"},
        {"0", "0", 0, "", "PPP", "MBV"},      {"0", "1", 0, "G", "PPP", "MBKSV"},
        {"3", "0", 0, "GD", "PWW", "MBKSV"},  {"3", "1", 0, "GD", "PWW", "MBKSV"},
        {"6", "0", 0, "DF", "WWP", "MBV"},    {"6", "1", 0, "GDF", "WWP", "MBKSV"},
        {"7", "0", 0, "GDF", "WWW", "MBKSV"}, {"7", "1", 0, "GDF", "WWW", "MBKSV"},
        // The province's adapter leaves the agency's share plain in the older layout.
        {"-1", "0", 8, "GD", "PWP", "MBKV"},  {"-1", "1", 8, "GD", "PWP", "MBKSV"},
        {"", "0", 8, "GD", "PWP", "MBKSV"},   {"", "1", 8, "GD", "PWP", "MBKSV"},
        {"0", "0", 8, "", "PPP", "MBV"},      {"0", "1", 8, "G", "PPP", "MBKSV"},
        {"3", "0", 8, "GD", "PWW", "MBKSV"},  {"3", "1", 8, "GD", "PWW", "MBKSV"},
        {"6", "0", 8, "DF", "WWP", "MBV"},    {"6", "1", 8, "GDF", "WWP", "MBKSV"},
        {"7", "0", 8, "GDF", "WWW", "MBKSV"}, {"7", "1", 8, "GDF", "WWW", "MBKSV"},
    };
    for (const Row& row : rows) {
        const std::string label = std::string("JMLX '") + row.jmlx + "' SFQM " + row.sfqm + " kind "
            + std::to_string(row.keyKind);
        // A small package is enough, since the table is about who holds the key, and there are 24
        // runs.
        EncRun run(5000);
        RunSetup s;
        s.jmlx = row.jmlx;
        s.sfqm = row.sfqm;
        s.supplierKeyKind = row.keyKind;
        ASSERT_EQ(run.go(s), 0) << label << run.prompter.messages().join('|').toStdString();
        QString certs;
        if (QFileInfo::exists(run.work.file("keypublic.cer")))
            certs += 'G';
        if (QFileInfo::exists(run.work.file("keypublic_dljg.cer")))
            certs += 'D';
        if (QFileInfo::exists(run.work.file("keypublic_fwq.cer")))
            certs += 'F';
        EXPECT_EQ(certs, QString::fromLatin1(row.certs)) << label;

        const ManifestView v = run.manifest();
        // An empty JMLX and "-1" mean the older layout: the agency comes first, the supplier
        // second, and the third share belongs to nobody and stays plain.
        const bool older = QByteArray(row.jmlx).isEmpty() || QByteArray(row.jmlx) == "-1";
        const QStringList users = older ? QStringList{"DLJG", "GYS", "NO"} : QStringList{"SERVER", "DLJG", "GYS"};
        QString wrapped;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(v.deck[i].keyUser, users[i]) << label;
            EXPECT_EQ(v.enck[i].keyUser, users[i]) << label;
            EXPECT_EQ(v.deck[i].value.size(), 32) << label;
            // A plain share appears in ENCK exactly as in DECK, so equal values mean P and
            // anything else W.
            wrapped += v.enck[i].value == v.deck[i].value ? 'P' : 'W';
        }
        EXPECT_EQ(wrapped, QString::fromLatin1(row.wrapped)) << label;
        ASSERT_EQ(v.files.size(), 1u) << label;
        // Whether a piece is signed depends on SFQM alone. The "sign" entry is a separate matter:
        // with "7" and "0" it is in the archive although the pieces carry no signature.
        EXPECT_EQ(v.files[0].sign.isEmpty(), QByteArray(row.sfqm) == "0") << label;
        EXPECT_EQ(v.jmlx, QString::fromLatin1(row.jmlx)) << label;

        const std::map<char, QString> names{{'M', "BinMDigest.xml.enc"}, {'B', "bidinfo"}, {'K', "keypublic.cer"},
                                            {'S', "sign"}, {'V', "velfbxx.xml"}};
        QStringList expected;
        // at() throws on a letter that has no name, so a slip in the table does not pass
        // unnoticed.
        for (const char c : QByteArray(row.entries))
            expected << names.at(c);
        expected << "ZB2024-0715-001_GYS0001.bin$000.enc";
        EXPECT_EQ(entryNames(run.target), expected) << label;
        EXPECT_TRUE(run.leftovers().isEmpty()) << label;
    }
}

namespace {

// The stand-in provider with one answer made to fail.
class FaultyProvider final : public IEncProvider {
public:
    // Each value but None spoils one answer, and the other calls go through to the wrapped
    // provider. A fault shows only in a run that asks for that answer; SignText and Raise, for
    // instance, need a run that signs its pieces.
    enum class Fault { None, SigningCert, KeyId, EncCert, SignFile, SignText, Envelope, OwnEnvelope, OpenBack, Raise };
    FaultyProvider(std::unique_ptr<IEncProvider> inner, Fault fault) : m_inner(std::move(inner)), m_fault(fault) {}
    bool isOk() const override { return m_inner->isOk(); }
    void setInfo(const QString& a, const QString& b, const QString& c) override { m_inner->setInfo(a, b, c); }
    bool prepareKey() override { return m_inner->prepareKey(); }
    QString signingCertificate() override { return m_fault == Fault::SigningCert ? QString() : m_inner->signingCertificate(); }
    QString keyId() override { return m_fault == Fault::KeyId ? QString() : m_inner->keyId(); }
    QString encryptionCertificate() override
    {
        return m_fault == Fault::EncCert ? QString() : m_inner->encryptionCertificate();
    }
    bool makeSignFile(const QString& c, const QString& s) override
    {
        // With the fault set the wrapped provider is not called at all, so no "sign" file is
        // written either.
        return m_fault != Fault::SignFile && m_inner->makeSignFile(c, s);
    }
    QString signText(const QString& t) override
    {
        // Thrown in the middle of the export, when earlier steps have already run, so the clean-up
        // has something to do.
        if (m_fault == Fault::Raise)
            throw std::runtime_error("the key was pulled out");
        return m_fault == Fault::SignText ? QString() : m_inner->signText(t);
    }
    OwnEnvelope envelopeForOwn(const QString& t, const QString& c) override
    {
        // The real envelope is made first and one part of it spoiled after. OwnEnvelope takes the
        // text away, while OpenBack leaves a good text and clears only the flag, which lets the
        // test tell code 13 from code 23.
        OwnEnvelope e = m_inner->envelopeForOwn(t, c);
        if (m_fault == Fault::OwnEnvelope)
            e.envelope.clear();
        if (m_fault == Fault::OpenBack)
            e.openedBack = false;
        return e;
    }
    QString envelopeFor(const QString& t, const QString& c) override
    {
        return m_fault == Fault::Envelope ? QString() : m_inner->envelopeFor(t, c);
    }
    QString signSubject() override { return m_inner->signSubject(); }
    QString signExtensionString(const QString& oid, int rawHex) override
    {
        return m_inner->signExtensionString(oid, rawHex);
    }

private:
    std::unique_ptr<IEncProvider> m_inner;
    Fault m_fault;
};

} // namespace

// Every error code of the route: the earlier bid file stays byte for byte,
// and no piece, "sign" or "bidinfo" is left in the work folder.
TEST(EncPack, ErrorCodesKeepTheEarlierFile)
{
    REQUIRE_ENC_PKI();
    SUITE_REQUIRE_TOOL("cmp");
    registerToken(pki()->tokenFolder);
    using Fault = FaultyProvider::Fault;
    // A row causes its error in up to three ways: by the setup, by a provider answer that fails,
    // or by adjust, which changes the component or the files just before the export.
    struct Row {
        int code;
        const char* what;
        RunSetup setup;
        Fault fault;
        std::function<void(TEncPack&, EncRun&)> adjust;
    };
    RunSetup older;
    older.jmlx = "-1";
    RunSetup noAgency;
    noAgency.agency = false;
    RunSetup noServer;
    // Another JMLX than the default, combined with a server certificate that fillPack leaves
    // unset.
    noServer.jmlx = "4";
    noServer.server = false;
    RunSetup province;
    province.supplierKeyKind = 8;
    RunSetup olderProvince = older;
    olderProvince.supplierKeyKind = 8;
    // Where a certificate file must not be writable, a folder of the same name is put in its way;
    // leftovers() lists files only and does not count it. A missing velfbxx.xml leaves the archive
    // without one of its entries. The same unread certificate gives 3 in the newer layout and 8 in
    // the older.
    const std::vector<Row> rows = {
        {1, "agency certificate missing", noAgency, Fault::None, {}},
        {2, "agency certificate file not written", {}, Fault::None,
         [](TEncPack&, EncRun& r) { QDir().mkpath(r.work.file("keypublic_dljg.cer")); }},
        {3, "supplier certificate not read", {}, Fault::SigningCert, {}},
        {3, "supplier certificate file not written", {}, Fault::None,
         [](TEncPack&, EncRun& r) { QDir().mkpath(r.work.file("keypublic.cer")); }},
        {4, "archive not written", {}, Fault::None, [](TEncPack&, EncRun& r) { QFile::remove(r.work.file("velfbxx.xml")); }},
        {5, "key id empty", {}, Fault::KeyId, {}},
        {8, "supplier certificate empty, older layout", older, Fault::SigningCert, {}},
        {9, "sign not made", {}, Fault::SignFile, {}},
        {11, "piece signature empty", {}, Fault::SignText, {}},
        {12, "own encryption certificate not read", {}, Fault::EncCert, {}},
        {13, "envelope empty", {}, Fault::Envelope, {}},
        {13, "own envelope empty", {}, Fault::OwnEnvelope, {}},
        {13, "agency certificate no certificate", {}, Fault::None,
         [](TEncPack& p, EncRun&) { p.setDLJG_CERT(QStringLiteral("bm90IGEgY2VydGlmaWNhdGU=")); }},
        {14, "record key missing", {}, Fault::None, [](TEncPack&, EncRun&) { PackageRecords::setDigestRecordKey({}); }},
        {14, "record key of 31 digits", {}, Fault::None,
         [](TEncPack&, EncRun&) { PackageRecords::setDigestRecordKey(kRecordKey.left(31)); }},
        {15, "server certificate missing", noServer, Fault::None, {}},
        {20, "package missing", {}, Fault::None, [](TEncPack&, EncRun& r) { QFile::remove(r.package); }},
        {23, "own envelope does not open back (province)", province, Fault::OpenBack, {}},
        {23, "own envelope does not open back (province, older layout)", olderProvince, Fault::OpenBack, {}},
    };
    for (const Row& row : rows) {
        // Set anew for each row, because the rows for code 14 change the record key and the next
        // row needs a good one.
        KeyScope key;
        // Wraps the normal software token, so that everything except the chosen fault behaves as
        // in a good run.
        FactoryScope factory([&](ProviderKind kind, platform::Prompter& p) {
            return std::make_unique<FaultyProvider>(makeSoftwareTokenProvider(kind, p), row.fault);
        });
        EncRun run;
        const QByteArray earlier("the bid file of an earlier export");
        writeFile(run.target, earlier);
        // A second copy that the component is never told about; cmp compares the target with it
        // byte for byte.
        writeFile(run.out.file("earlier.file"), earlier);
        // go() passes just the component, so this lambda adds the run, whose folders many of the
        // rows change.
        run.go(row.setup, 7, [&](TEncPack& p) {
            if (row.adjust)
                row.adjust(p, run);
        });
        EXPECT_EQ(run.code, row.code) << row.what;
        EXPECT_EQ(runTool("cmp", {run.target, run.out.file("earlier.file")}).exitCode, 0) << row.what;
        EXPECT_TRUE(run.leftovers().isEmpty()) << row.what << ": " << run.leftovers().join(',').toStdString();
        if (row.code == 14 && QByteArray(row.what).startsWith("record key")) {
            // The record key is tested before anything is written: the only file is velfbxx.xml,
            // which fillPack put there itself.
            EXPECT_TRUE(QDir(run.work.path()).entryList(QDir::Files) == QStringList{"velfbxx.xml"}) << row.what;
        }
    }
}

// A provider that raises (a key pulled out mid-run): the exception reaches
// the caller, the code stays 10 and the clean-up has run.
TEST(EncPack, ProviderThatRaises)
{
    REQUIRE_ENC_PKI();
    registerToken(pki()->tokenFolder);
    KeyScope key;
    FactoryScope factory([](ProviderKind kind, platform::Prompter& p) {
        return std::make_unique<FaultyProvider>(makeSoftwareTokenProvider(kind, p), FaultyProvider::Fault::Raise);
    });
    EncRun run;
    // The component is driven by hand here. Through go() the exception would leave before the
    // error code was copied, and the code is part of what is checked.
    TEncPack pack;
    pack.prompter = &run.prompter;
    // The default setup signs its pieces, so the run does reach signText, where the provider
    // throws.
    fillPack(pack, run.work.path(), {});
    EXPECT_THROW(pack.EncFile(run.package, run.target, 7, QString()), std::runtime_error);
    EXPECT_EQ(pack.ErrCode, 10);
    EXPECT_TRUE(run.leftovers().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(run.target));
}

// An SM2 supplier token is refused by the seal layer with its message: code
// 3, or 8 in the older layout.
TEST(EncPack, Sm2SupplierTokenRefused)
{
    REQUIRE_ENC_PKI();
    // makePki empties this path when openssl could not export the token; that says nothing about
    // the component.
    if (pki()->sm2TokenFolder.isEmpty())
        SUITE_MISSING_PIECE("this openssl makes no SM2 PKCS#12");
    registerToken(pki()->sm2TokenFolder);
    KeyScope key;
    // The refusal comes when the certificate is read, so the codes are those of an unread supplier
    // certificate in the two layouts.
    for (const auto& [jmlx, code] : {std::pair{"7", 3}, std::pair{"-1", 8}}) {
        EncRun run;
        RunSetup s;
        s.jmlx = jmlx;
        EXPECT_EQ(run.go(s), code) << jmlx;
        EXPECT_TRUE(run.prompter.messages().join('|').contains(QStringLiteral("SM2"))) << jmlx;
        EXPECT_FALSE(QFileInfo::exists(run.target));
    }
    // Puts the RSA token back, so that the SM2 one does not stay registered after this test.
    registerToken(pki()->tokenFolder);
}

// A failure at every file step of a good run (certificates, "sign", the
// records, the archive): never code 0, the earlier file kept, nothing
// transient left; each stage's own code shows up.
TEST(EncPack, FileFaultAtEveryStep)
{
    REQUIRE_ENC_PKI();
    registerToken(pki()->tokenFolder);
    KeyScope key;
    // Collects the codes over all steps, since which step gives which code depends on the order
    // inside the export.
    std::set<int> seen;
    bool zipMessage = false;
    // Each round makes a later file step fail: the first, then the second and so on, until the
    // armed step lies beyond the last one and the run succeeds. The number of steps thus need not
    // be known here; 200 is only an upper bound.
    for (long step = 1; step < 200; ++step) {
        EncRun run(5000);
        writeFile(run.target, "earlier");
        TEncPack pack;
        pack.prompter = &run.prompter;
        fillPack(pack, run.work.path(), {});
        // Armed after fillPack, so the lot file written there does not count as a step of the
        // export.
        platform::filefault::arm(step);
        pack.EncFile(run.package, run.target, 7, QString());
        // Read before disarming, and disarmed before the checks below, which use files themselves
        // and must not meet the fault.
        const bool fired = platform::filefault::fired();
        platform::filefault::arm(0);
        if (!fired) {
            EXPECT_EQ(pack.ErrCode, 0);
            // A run without a fault is the good end of the loop, but only after more than ten
            // steps. An earlier end would mean that the faults hardly reached the export.
            EXPECT_GT(step, 10);
            break;
        }
        seen.insert(pack.ErrCode);
        if (pack.ErrCode == 4)
            zipMessage = zipMessage || run.prompter.messages().join('|').contains(QStringLiteral("压缩文件失败！"));
        EXPECT_NE(pack.ErrCode, 0) << "step " << step;
        EXPECT_EQ(readFile(run.target), QByteArray("earlier")) << "step " << step;
        EXPECT_TRUE(run.leftovers().isEmpty()) << "step " << step;
    }
    // Codes 2, 3 and 15 belong to the agency, supplier and server certificates, 9 to "sign", 14 to
    // the digest record and 4 to the archive. Each must occur at least once, or a stage has
    // escaped the faults.
    for (const int code : {2, 3, 4, 9, 14, 15})
        EXPECT_TRUE(seen.count(code)) << code;
    EXPECT_TRUE(zipMessage);
}

// CA type codes: 1, 4 and 14 lie outside the table (99); the routes not
// carried set 10; neither writes anything.
TEST(EncPack, CaTypeCodes)
{
    REQUIRE_ENC_PKI();
    registerToken(pki()->tokenFolder);
    KeyScope key;
    // The values from -1 to 16 without 7, the one route that is carried; -1 and 16 lie just
    // outside both ends of the table.
    for (const int code : {1, 4, 14, 16, -1, 0, 2, 3, 5, 6, 8, 9, 10, 12, 13, 11, 15}) {
        EncRun run;
        // For example, 11 is in the table but not carried and gives 10, while 4 and 16 give 99.
        const int expected = (code >= 0 && code <= 15 && code != 1 && code != 4 && code != 14 && code != 7) ? 10 : 99;
        EXPECT_EQ(run.go({}, code), expected) << code;
        // velfbxx.xml comes from fillPack, which always prepares for type 7; the code under test
        // goes to EncFile alone.
        EXPECT_EQ(QDir(run.work.path()).entryList(QDir::Files), QStringList{"velfbxx.xml"}) << code;
        EXPECT_FALSE(QFileInfo::exists(run.target)) << code;
    }
    // Init and UnInit serve 7 only.
    TEncPack pack;
    EXPECT_EQ(pack.Init(11), -1);
    EXPECT_EQ(pack.UnInit(11), -1);
}

// The helpers: text saved as CR LF lines, sizes, the archive's failure text.
TEST(EncPack, Helpers)
{
    ScratchDir dir;
    const QString f = dir.file("t.cer");
    // Three cases in one text: a lone LF becomes CR LF, an existing CR LF is not doubled, and the
    // last line gets the end it lacks.
    ASSERT_TRUE(TEncPack::TextSaveTofile(QStringLiteral("MIIB\nabc\r\nlast"), f));
    EXPECT_EQ(readFile(f), QByteArray("MIIB\r\nabc\r\nlast\r\n"));
    // A text that already ends in CR LF gets no second one, which leaves the 5 bytes that the size
    // check below expects.
    ASSERT_TRUE(TEncPack::TextSaveTofile(QStringLiteral("one\r\n"), f));
    EXPECT_EQ(readFile(f), QByteArray("one\r\n"));
    EXPECT_EQ(TEncPack::GetFileSize(f), 5);
    EXPECT_EQ(TEncPack::GetFileSize(dir.file("none")), -1);

    TEncPack pack;
    platform::ScriptedPrompter prompter;
    pack.prompter = &prompter;
    pack.setProjectTempPath(dir.path());
    QString path;
    // This component has been given no server certificate, so the call fails and writes nothing,
    // yet it still fills in the path.
    EXPECT_FALSE(pack.UsbCerFile(TKeyUser::kuFwq, path));
    EXPECT_EQ(path, dir.file("keypublic_fwq.cer"));
    EXPECT_FALSE(QFileInfo::exists(path));
    pack.ZipForge1ProcessFileFailure(5, QStringLiteral("Input/output error"));
    // An ASSERT, since the lines below index the first message.
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(prompter.shown()[0].text,
              QStringLiteral("压缩文件失败！请查看临时文件是否被占用、关闭所有word进程、或者重新启动电脑！\r\n[5]:Input/output error"));
}
