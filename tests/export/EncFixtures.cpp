/*
 * Builds the key material for the encryption tests with openssl, fills an encryption component
 * from it, and takes finished bid files apart again with command-line tools. pki() makes the keys
 * on its first call and keeps them for the whole program; fillPack reads them, and the tests
 * register a token folder before they call it. On the way back, the manifest is unzipped,
 * Base64-decoded and parsed, and the key found in it decrypts the pieces, so the checks do not
 * lean on the component that wrote them. BidPackage goes another way: it writes an unencrypted
 * data package whose fields a test changes before write() zips it.
 */
#include "tests/export/EncFixtures.h"

#include "common/zip/ZipArchive.h"
#include "export/PackageRecords.h"
#include "platform/seal/ComponentRegistry.h"
#include "tests/support/CertificateBody.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <memory>

using namespace suite::test;

namespace enctest {

namespace {

ToolResult openssl(const QStringList& args, const QByteArray& input = {})
{
    return runTool(QStringLiteral("openssl"), args, input);
}

// The key file carries no passphrase, because genpkey is given no cipher; the later openssl calls
// can therefore use it without asking. The exit code is the only sign of success.
bool makeKey(const QString& path, bool sm2)
{
    const QStringList args = sm2 ? QStringList{"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:SM2",
                                               "-out", path}
                                 : QStringList{"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048",
                                               "-out", path};
    return openssl(args).exitCode == 0;
}

// Makes a self-signed certificate. cn goes into -subj unescaped, so a slash in it starts a further
// name part: "supplier/O=X" gives the common name "supplier" and the organisation "X".
bool makeCert(const QString& key, const QString& cert, const QString& cn, bool sm2)
{
    // /dev/null as the configuration keeps the machine's own openssl settings out of the result.
    // CA:TRUE lets the certificate serve as its own trust anchor when a test passes it to -CAfile,
    // and the subject key identifier is what a test compares with the manifest's GYSCAID.
    QStringList args{"req", "-x509", "-new", "-utf8", "-key", key, "-subj", "/CN=" + cn, "-days", "30",
                     "-config", "/dev/null", "-addext", "subjectKeyIdentifier=hash",
                     "-addext", "basicConstraints=critical,CA:TRUE", "-out", cert};
    if (sm2)
        args << "-sm3";
    return openssl(args).exitCode == 0;
}

bool makeToken(const QString& folder, const QString& key, const QString& cert)
{
    QDir().mkpath(folder);
    // The token is locked with kPin, the same PIN that fillPack hands to SetInfo; the two must
    // stay equal or the provider cannot open token.p12.
    return openssl({"pkcs12", "-export", "-inkey", key, "-in", cert, "-out", folder + "/token.p12",
                    "-passout", "pass:" + kPin})
               .exitCode
        == 0;
}

// The steps run in one && chain because each needs the files of the ones before it: a certificate
// needs its key, a token needs both. The first failure stops the chain. The result is not null
// even then, so callers have to look at error as well.
std::unique_ptr<Pki> makePki()
{
    auto p = std::make_unique<Pki>();
    const auto f = [&](const char* name) { return p->dir.file(QString::fromLatin1(name)); };
    p->agencyRsaKey = f("agency.key");
    p->agencyRsaCert = f("agency.pem");
    p->agencySm2Key = f("agency-sm2.key");
    p->agencySm2Cert = f("agency-sm2.pem");
    p->serverRsaKey = f("server.key");
    p->serverRsaCert = f("server.pem");
    p->serverSm2Key = f("server-sm2.key");
    p->serverSm2Cert = f("server-sm2.pem");
    p->supplierKey = f("supplier.key");
    p->supplierCert = f("supplier.pem");
    p->tokenFolder = f("token");
    p->cnTokenFolder = f("token-cn");
    const QString cnSupplierCert = f("supplier-cn.pem");
    p->sm2TokenFolder = f("token-sm2");
    const QString sm2SupplierKey = f("supplier-sm2.key");
    const QString sm2SupplierCert = f("supplier-sm2.pem");
    const bool ok = makeKey(p->agencyRsaKey, false) && makeCert(p->agencyRsaKey, p->agencyRsaCert, "agency", false)
        && makeKey(p->agencySm2Key, true) && makeCert(p->agencySm2Key, p->agencySm2Cert, "agency sm2", true)
        && makeKey(p->serverRsaKey, false) && makeCert(p->serverRsaKey, p->serverRsaCert, "server", false)
        && makeKey(p->serverSm2Key, true) && makeCert(p->serverSm2Key, p->serverSm2Cert, "server sm2", true)
        && makeKey(p->supplierKey, false)
        // The supplier of the tenders the tests make holds it.
        && makeCert(p->supplierKey, p->supplierCert, QStringLiteral("supplier/O=某某建设工程有限公司"), false)
        && makeToken(p->tokenFolder, p->supplierKey, p->supplierCert)
        && makeCert(p->supplierKey, cnSupplierCert, QStringLiteral("某某建设工程有限公司"), false)
        && makeToken(p->cnTokenFolder, p->supplierKey, cnSupplierCert);
    // This covers the RSA keys, the agency and server SM2 pairs and the two RSA tokens. The SM2
    // token is made outside the chain, and its failure just empties sm2TokenFolder, so the tests
    // that do not need it can still run.
    if (!ok)
        p->error = QStringLiteral("openssl could not make the test keys");
    // An SM2 token only where this openssl exports one.
    if (!(makeKey(sm2SupplierKey, true) && makeCert(sm2SupplierKey, sm2SupplierCert, "supplier sm2", true)
          && makeToken(p->sm2TokenFolder, sm2SupplierKey, sm2SupplierCert)))
        p->sm2TokenFolder.clear();
    return p;
}

} // namespace

const Pki* pki()
{
    // The static owns the object and also remembers a null result, so openssl is looked for once
    // only. Callers must not delete the pointer.
    static std::unique_ptr<Pki> made = haveTool(QStringLiteral("openssl")) ? makePki() : nullptr;
    return made.get();
}

QByteArray base64Decode(QByteArray text)
{
    // The carriage returns go first because base64 -d skips line feeds but rejects other
    // characters outside its alphabet. A failed decode gives an empty array, just as empty input
    // does.
    const ToolResult r = runTool(QStringLiteral("base64"), {QStringLiteral("-d")}, text.replace('\r', QByteArray()));
    return r.exitCode == 0 ? r.out : QByteArray();
}

// Reads the manifest in one forward pass and picks elements by name, not by depth. What is absent
// stays empty in the view, so a test sees a missing element as an empty string or a short list.
ManifestView parseManifest(const QByteArray& xml)
{
    ManifestView v;
    QXmlStreamReader r(xml);
    QString leaf;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const QString n = r.name().toString();
            const auto a = r.attributes();
            // Only the names listed here enter childOrder, so CODE, META or FILES do not show up
            // in the order that the tests compare.
            if (r.namespaceUri().isEmpty() && n != QLatin1String("BIDINFO") && leaf.isEmpty()
                && (n == "ENCFILES" || n == "KEYS" || n == "METAS" || n == "GYSID" || n == "GYSCAID" || n == "XMBH"
                    || n == "JMLX" || n == "DLJGCAID"))
                v.childOrder << n;
            if (n == "FILES") {
                // The attributes are taken before readElementText, which moves the reader on to
                // the end tag of FILES.
                PieceEntry e{QString(), a.value("SIZE").toString(), a.value("DATE").toString(),
                             a.value("SIGN").toString()};
                e.name = r.readElementText();
                v.files.push_back(e);
            } else if (n == "DECK" || n == "ENCK") {
                // XH counts from 1 and the arrays from 0, so XH="3" fills index 2. It must be 1 to
                // 3, as each array holds three shares.
                const int i = a.value("XH").toInt() - 1;
                Share& s = n == "DECK" ? v.deck[i] : v.enck[i];
                s = {a.value("VALUE").toString(), a.value("KEYUSER").toString()};
                // Keeps the order in the document, which the arrays lose: a DECK with XH="2" adds
                // "DECK2".
                v.spliteOrder << n + a.value("XH").toString();
            } else if (n == "META") {
                v.metas << a.value("KEY").toString() + "=" + a.value("VALUE").toString();
            } else if (n == "CODE") {
                v.code = r.readElementText();
            } else if (n == "GYSCAID") {
                v.gyscaid = r.readElementText();
            } else if (n == "GYSID") {
                v.gysid = r.readElementText();
            } else if (n == "XMBH") {
                v.xmbh = r.readElementText();
            } else if (n == "JMLX") {
                v.jmlx = r.readElementText();
            }
        }
    }
    return v;
}

ManifestView manifestOf(const QString& bidFile, const QString& scratch)
{
    const QString dir = scratch + "/m";
    // The folder is removed first, so that a bidinfo missing from this archive is not answered
    // with the one from an earlier call.
    QDir(dir).removeRecursively();
    runTool(QStringLiteral("unzip"), {"-o", "-q", bidFile, "bidinfo", "-d", dir});
    return parseManifest(base64Decode(readFile(dir + "/bidinfo")));
}

QString md5sumOf(const QString& file)
{
    // md5sum prints 32 hex digits and then the file name; the cut keeps the digits, and upper case
    // is how the bid file writes its digests.
    return QString::fromLatin1(runTool(QStringLiteral("md5sum"), {file}).out.left(32)).toUpper();
}

// Lines of `unzip -v`: name -> method.
std::map<QString, QString> methods(const QString& archive)
{
    std::map<QString, QString> m;
    const ToolResult r = runTool(QStringLiteral("unzip"), {QStringLiteral("-v"), archive});
    for (const QString& line : QString::fromUtf8(r.out).split('\n')) {
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // An entry row has eight fields: length, method, size, ratio, date, time, checksum and
        // name. The heading and the dashes also have eight, so the method has to be checked too. A
        // name with spaces would give more fields and be passed over.
        if (f.size() == 8 && (f[1].startsWith("Defl") || f[1] == "Stored"))
            m[f[7]] = f[1] + ":" + f[0];   // method:length
    }
    return m;
}

QString certBody(const QString& pemPath)
{
    return suite::test::certificateBody(pemPath);
}

// Both class ids get the same folder, so the supplier's key is the same whichever adapter
// supplierKeyKind selects. Calling it again with another folder is how a test changes tokens.
void registerToken(const QString& folder)
{
    platform::ComponentRegistry registry;
    registry.registerComponent(QString::fromLatin1(encpack::kGeneralClientClassId),
                               platform::ComponentKind::SignComponent, folder);
    registry.registerComponent(QString::fromLatin1(encpack::kProvinceEngineClassId),
                               platform::ComponentKind::SignComponent, folder);
}

QString makePackage(const QString& path, qint64 n)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // Above 1 MiB only the length is set and the bytes read as zeros, which spares the 20 and 40
    // MiB packages the cost of being filled. Exactly 1 MiB still gets the pattern.
    if (n > (1 << 20)) {
        f.resize(n);
    } else {
        // i * 7 alone would repeat every 256 bytes. The i / 251 term shifts the pattern: byte 0 is
        // 0, but byte 256 is (1792 + 1) % 256 = 1, so blocks moved within a piece change the
        // digest.
        QByteArray bytes(n, '\0');
        for (qint64 i = 0; i < n; ++i)
            bytes[i] = char((i * 7 + i / 251) % 256);
        f.write(bytes);
    }
    return path;
}

void fillPack(encpack::TEncPack& pack, const QString& workDir, const RunSetup& s)
{
    // Null without openssl, and used unchecked below when an agency or server certificate is
    // wanted; tests therefore start with REQUIRE_ENC_PKI.
    const Pki* k = pki();
    pack.JMLX = s.jmlx;
    pack.SFQM = s.sfqm;
    pack.SupplierKeyKind = s.supplierKeyKind;
    pack.AppGovern = QStringLiteral("GongYong");
    // Without s.server the field is left as it was, which is how a test brings about the missing
    // server certificate; s.agency does the same for the agency's below.
    if (s.server)
        pack.SERVER_CERT = certBody(s.serverSm2 ? k->serverSm2Cert : k->serverRsaCert);
    pack.Init(7);
    if (s.agency)
        pack.setDLJG_CERT(certBody(s.agencySm2 ? k->agencySm2Cert : k->agencyRsaCert));
    pack.setProjectTempPath(workDir);
    pack.GYSBH = QStringLiteral("GYS0001");
    pack.XMBH = QStringLiteral("ZB2024-0715-001");
    // The PIN has to be handed over before the provider is asked for its key id or certificate
    // further down.
    pack.SetInfo(QStringLiteral("7"), QString(), kPin, QString(), QString(), QString());
    // The lot file as the encryption step writes it: gyskeyid is what its
    // key test read of the key (the province's key id, the general
    // certificate), empty when no key test runs.
    QString gyskeyid;
    if ((encpack::supplierIsKeyUser(s.jmlx) || s.sfqm == QLatin1String("1")) && pack.provider())
        gyskeyid = s.supplierKeyKind == 8 ? pack.provider()->keyId() : pack.provider()->signingCertificate();
    // A lot file already in the folder is kept, so a test can put its own there before the call.
    if (!QFileInfo::exists(workDir + "/velfbxx.xml"))
        writeFile(workDir + "/velfbxx.xml",
                  ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<velfbxx xmid=\"ZB2024-0715-001\" bmgysxh=\"1\" "
                   "gyskeyid=\"" + gyskeyid + "\" file_version=\"1\">\r\n\t<fbxx bid=\"B1\"/>\r\n</velfbxx>\r\n")
                      .toUtf8());
}

QStringList entryNames(const QString& archive)
{
    // -Z1 prints bare names, one to a line, in the order of the archive's directory; the tests
    // compare that order too.
    const ToolResult r = runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive});
    QStringList names = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    return names;
}

OutsideRead readWithOutsideTools(const QString& bidFile, const QString& scratch)
{
    OutsideRead out;
    const QString dir = scratch + "/unzipped";
    QDir().mkpath(dir);
    if (runTool(QStringLiteral("unzip"), {"-o", "-q", bidFile, "-d", dir}).exitCode != 0) {
        out.error = "unzip failed";
        return out;
    }
    const QString manifest = QString::fromUtf8(base64Decode(readFile(dir + "/bidinfo")));
    // CODE must be 32 upper-case hex digits, which is a 16-byte AES key in the form that openssl's
    // -K takes. Without a match the code stays empty.
    const auto code = QRegularExpression("<CODE>([0-9A-F]{32})</CODE>").match(manifest);
    out.code = code.captured(1);
    // The digest record is wrapped twice: AES with the fixed record key outside, Base64 inside. It
    // is therefore decrypted first and decoded after.
    const ToolResult digest = openssl({"enc", "-d", "-aes-128-ecb", "-K", kRecordKey, "-in", dir + "/BinMDigest.xml.enc"});
    const QString record = QString::fromUtf8(base64Decode(digest.out));
    out.md5Value = QRegularExpression("<MD5VALUE>([^<]*)</MD5VALUE>").match(record).captured(1);
    QByteArray joined;
    // The pieces are taken in the order of the manifest, not of the archive, and each is decrypted
    // by itself because each carries its own padding. Joining them before decrypting would leave
    // padding in the middle of the data.
    auto it = QRegularExpression("<FILES [^>]*>([^<]+)</FILES>").globalMatch(manifest);
    while (it.hasNext()) {
        const ToolResult piece =
            openssl({"enc", "-d", "-aes-128-ecb", "-K", out.code, "-in", dir + "/" + it.next().captured(1)});
        // The loop goes on after a failed piece, so joinedMd5 means something only while error is
        // empty.
        if (piece.exitCode != 0)
            out.error = "openssl enc -d failed: " + QString::fromUtf8(piece.err);
        joined += piece.out;
    }
    writeFile(scratch + "/joined.bin", joined);
    out.joinedMd5 = md5sumOf(scratch + "/joined.bin");
    return out;
}

QString md5(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

const char* kPricedDirectory =
    "<DIRECTORY><ID>D1</ID><SYBDS><BID>B1</BID></SYBDS><CONTENTS><CONTENT><ID>C1</ID><NRLB>2</NRLB>"
    "<GRID><COLUMN><ID>Q1</ID><SJLX>Q</SJLX></COLUMN><COLUMN><ID>T1</ID><SJLX>C</SJLX></COLUMN></GRID>"
    "<POSTDATA><POST><BBH>B1</BBH><XXNRS><XXNR><ROWDATA><ROW><CELL><ID>Q1</ID><ZDZ>100.00</ZDZ></CELL></ROW>"
    "</ROWDATA></XXNR></XXNRS></POST></POSTDATA></CONTENT></CONTENTS></DIRECTORY>";

QByteArray BidPackage::project() const
{
    // The members go into the XML unescaped, so a case has to set them to text that is valid
    // there. The result depends on the members alone, which lets write() call this twice and get
    // the same bytes for the file and for its digest.
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><PROJECT><ID>" + documentId + "</ID><GYSBH>" + documentSupplier
            + "</GYSBH><PACKAGES>" + lots + "</PACKAGES><DIRECTORIES>" + directories + "</DIRECTORIES></PROJECT>")
        .toUtf8();
}

void BidPackage::write(const QString& folder, const QString& fileName) const
{
    QDir().mkpath(folder + "/resources/tb");
    const QByteArray pdfA("%PDF-1.4 part a"), pdfB("%PDF-1.4 part b");
    writeFile(folder + "/resources/tb/project.xml", project());
    writeFile(folder + "/resources/tb/a.pdf", pdfA);
    writeFile(folder + "/resources/tb/b.pdf", pdfB);
    QString entries;
    // Without this entry project.xml is still packed but not listed. dropPdf below makes the
    // opposite case: a.pdf stays listed but is not packed.
    if (withProjectEntry)
        entries += QString("<FILE WJM=\"resources/tb/project.xml\" NRMC=\"p\" WJLB=\"1\" QMSJ=\"%1\"/>").arg(md5(project()));
    // a.pdf is listed with backslashes although its archive entry has forward slashes, while b.pdf
    // is listed as packed, so both spellings occur in one manifest.
    entries += QString("<FILE WJM=\"resources\\tb\\a.pdf\" NRMC=\"a\" WJLB=\"%1\" QMSJ=\"%2\"/>")
                   .arg(kindText.isEmpty() ? "57" : kindText, kind57Digest.isEmpty() ? md5(pdfA) : kind57Digest);
    entries += QString("<FILE WJM=\"resources/tb/b.pdf\" NRMC=\"b\" WJLB=\"55\" QMSJ=\"%1\"/>")
                   .arg(kind55Digest.isEmpty() ? md5(pdfB) : kind55Digest);
    QStringList names;
    if (withManifest) {
        writeFile(folder + "/filelist.xml",
                  ("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><ANNEX>" + entries + "</ANNEX>").toUtf8());
        names << "filelist.xml";
    }
    names << "resources/tb/project.xml" << "resources/tb/b.pdf";
    if (!dropPdf)
        names << "resources/tb/a.pdf";
    if (withWorkLog) {
        writeFile(folder + "/TBWorkList.xml", workLog);
        names << "TBWorkList.xml";
    }
    // The names are relative to folder. A failed write is recorded against the running test, but
    // the function still returns normally.
    const ziplayer::ZipResult r = ziplayer::writeArchive(fileName, folder, names);
    EXPECT_TRUE(r.ok()) << r.message.toStdString();
}

// Finds the encrypted key, the IV and the content by walking the lines of asn1parse and cutting
// the bytes out of the DER by offset. The key is then opened with the SM2 key and the content with
// the result. Empty output means that a step failed.
QByteArray openSm2Envelope(const QString& envelopeBase64, const QString& sm2Key, const QString& scratch)
{
    const QString der = scratch + "/sm2-envelope.der";
    writeFile(der, QByteArray::fromBase64(envelopeBase64.toLatin1()));
    const QByteArray message = readFile(der);
    const ToolResult parsed = openssl({"asn1parse", "-inform", "DER", "-in", der});
    // "offset:d=depth hl=header l=length prim|cons: what"
    const QRegularExpression line(R"(^\s*(\d+):d=\s*\d+\s+hl=\s*(\d+)\s+l=\s*(\d+)\s+prim:\s*(.*)$)");
    QByteArray encryptedKey, iv, content;
    enum { None, AfterKeyAlg, AfterCipher } state = None;
    for (const QString& l : QString::fromLatin1(parsed.out).split('\n')) {
        const auto m = line.match(l);
        if (!m.hasMatch())
            continue;
        const QString what = m.captured(4);
        // The value starts after its header: offset 57, header length 2 and length 16 give bytes
        // 59 to 74. This holds for primitive elements, the only ones the pattern matches.
        const auto bytes = [&] { return message.mid(m.captured(1).toInt() + m.captured(2).toInt(), m.captured(3).toInt()); };
        // The algorithm lines decide what the next octet string is: after the key algorithm it is
        // the encrypted key, after the cipher the IV. The cipher is matched by number and by name,
        // since openssl prints the name where it knows one.
        if (what.contains(QLatin1String("1.2.156.10197.1.301.3")))
            state = AfterKeyAlg;
        else if (what.contains(QLatin1String("1.2.156.10197.1.104.2")) || what.contains(QLatin1String("sm4-cbc"), Qt::CaseInsensitive))
            state = AfterCipher;
        else if (state == AfterKeyAlg && what.startsWith(QLatin1String("OCTET STRING"))) {
            // The state is reset so that a later octet string is not taken for the key as well.
            encryptedKey = bytes();
            state = None;
        } else if (state == AfterCipher && what.startsWith(QLatin1String("OCTET STRING")) && iv.isEmpty())
            iv = bytes();
        else if (!iv.isEmpty() && what.startsWith(QLatin1String("cont [ 0 ]")))
            content = bytes();
    }
    writeFile(scratch + "/sm2-key.der", encryptedKey);
    writeFile(scratch + "/sm2-content.bin", content);
    const ToolResult key = openssl({"pkeyutl", "-decrypt", "-inkey", sm2Key, "-in", scratch + "/sm2-key.der"});
    // An SM4 key has 16 bytes; any other length means the key was not opened properly, and the
    // content is not tried.
    if (key.exitCode != 0 || key.out.size() != 16)
        return {};
    const ToolResult text = openssl({"enc", "-d", "-sm4-cbc", "-K", QString::fromLatin1(key.out.toHex()), "-iv",
                                     QString::fromLatin1(iv.toHex()), "-in", scratch + "/sm2-content.bin"});
    return text.exitCode == 0 ? text.out : QByteArray();
}

} // namespace enctest
