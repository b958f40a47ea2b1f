/*
 * Prepares the keys, settings and tenders that export tests run on, and reads the resulting bid
 * files back with openssl, pdfsig, pdftotext and unzip. Keys are made once and shared, while
 * tenders are repacked from the staged sample with another key kind written in. The readers
 * compare signatures, wrapped shares and seals with the given certificates and answer in names
 * such as "key 1" or "none". They work in a scratch folder the caller passes and reuse fixed file
 * names there, so two readings must not share one folder at the same time.
 */
#include "tests/roads/ExportTenders.h"

#include "common/zip/ZipArchive.h"
#include "platform/SettingsStore.h"
#include "tests/export/EncFixtures.h"
#include "tests/support/CertificateBody.h"

#include <QFile>
#include <QDir>
#include <QDirIterator>

#include <pugixml.hpp>

#include <memory>

using namespace suite::test;

namespace exportroad {

namespace {

ToolResult openssl(const QStringList& args)
{
    return runTool(QStringLiteral("openssl"), args);
}

// An empty string means success here and in makePair, makeTender and the error field of Pki, so
// steps can be chained by testing isEmpty() and the first failure is the one kept.
QString failed(const ToolResult& r, const QString& what)
{
    return r.exitCode == 0 ? QString() : what + QStringLiteral(": ") + QString::fromLocal8Bit(r.err);
}

// An RSA key and a self-signed certificate for signing and key encipherment.
QString makePair(const QString& key, const QString& cert, const QString& subject)
{
    // The certificate step runs only when the key file was made. With /dev/null as configuration
    // the machine's own openssl settings add nothing, and the extensions are just those given by
    // -addext. Being self-signed, the certificate can later serve as its own trust root in
    // signerOf.
    QString e = failed(openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", key}), key);
    if (e.isEmpty())
        e = failed(openssl({"req", "-x509", "-new", "-utf8", "-key", key, "-subj", subject, "-days", "30", "-config",
                            "/dev/null", "-addext", "subjectKeyIdentifier=hash", "-addext",
                            "keyUsage=digitalSignature,keyEncipherment", "-out", cert}),
                   cert);
    return e;
}

// Builds two keys of one supplier and a third of another company. Each openssl or copy step is
// guarded by an empty error, so after a failure the rest is skipped and the first message
// survives.
std::unique_ptr<Pki> make()
{
    auto p = std::make_unique<Pki>();
    const auto f = [&](const QString& name) { return p->dir.file(name); };
    const QString ou[2] = {QStringLiteral("第一把钥匙"), QStringLiteral("第二把钥匙")};
    for (int i = 0; i < 2 && p->error.isEmpty(); ++i) {
        p->keyFolder[i] = f(QStringLiteral("key%1").arg(i + 1));
        p->key[i] = f(QStringLiteral("key%1.pem").arg(i + 1));
        p->cert[i] = f(QStringLiteral("cert%1.pem").arg(i + 1));
        // Both certificates carry the same O and CN and differ in OU, so a test can tell two keys
        // of the same supplier apart.
        p->error = makePair(p->key[i], p->cert[i], QStringLiteral("/O=%1/OU=%2/CN=%1").arg(kSupplier, ou[i]));
        QDir().mkpath(p->keyFolder[i]);
        // Certificates readable before the PIN, as a key lists them.
        if (p->error.isEmpty())
            p->error = failed(openssl({"pkcs12", "-export", "-inkey", p->key[i], "-in", p->cert[i], "-out",
                                       p->keyFolder[i] + QStringLiteral("/token.p12"), "-certpbe", "NONE", "-passout",
                                       QStringLiteral("pass:") + kPin}),
                              QStringLiteral("token"));
        // The seal picture, so the seal tools seal with this key too.
        if (p->error.isEmpty()
            && !QFile::copy(QStringLiteral(SAMPLE_PKI_DIR "/token/seal.png"), p->keyFolder[i] + QStringLiteral("/seal.png")))
            p->error = QStringLiteral("the sample bidder's seal picture is not there (the build makes it)");
    }
    // Of the other company's key only the token folder is kept in Pki; the paths of its PEM files
    // stay local, so it cannot be handed to the readers through key[] and cert[].
    if (p->error.isEmpty()) {
        p->otherFolder = f(QStringLiteral("other"));
        const QString key = f(QStringLiteral("other.pem")), cert = f(QStringLiteral("other-cert.pem"));
        p->error = makePair(key, cert, QStringLiteral("/O=%1/CN=%1").arg(kOtherCompany));
        QDir().mkpath(p->otherFolder);
        if (p->error.isEmpty())
            p->error = failed(openssl({"pkcs12", "-export", "-inkey", key, "-in", cert, "-out",
                                       p->otherFolder + QStringLiteral("/token.p12"), "-certpbe", "NONE", "-passout",
                                       QStringLiteral("pass:") + kPin}),
                              QStringLiteral("other token"));
        if (p->error.isEmpty()
            && !QFile::copy(QStringLiteral(SAMPLE_PKI_DIR "/token/seal.png"), p->otherFolder + QStringLiteral("/seal.png")))
            p->error = QStringLiteral("the sample bidder's seal picture is not there (the build makes it)");
    }
    // Returned after a failure too, so a caller has to look at error before using the folders.
    return p;
}

// Sets the text of a child element, creating the element when it is missing. An empty value still
// leaves the element in place.
void setLeaf(pugi::xml_node parent, const char* name, const QString& value)
{
    pugi::xml_node n = parent.child(name);
    if (!n)
        n = parent.append_child(name);
    // All old children go first; otherwise the new text would be appended to the old one.
    while (n.first_child())
        n.remove_child(n.first_child());
    n.append_child(pugi::node_pcdata).set_value(value.toUtf8().constData());
}

// Whose key (by its certificate) made a detached signature over the
// content, verified as signed by that certificate; "none".
QString signerOf(const QByteArray& signatureDer, const QByteArray& content, const BidderKeys& keys,
                 const QString& scratch)
{
    // The two scratch files are overwritten by each call, which is fine because every openssl run
    // ends before the next call.
    writeFile(scratch + QStringLiteral("/sig.der"), signatureDer);
    writeFile(scratch + QStringLiteral("/content.bin"), content);
    for (int i = 0; i < keys.certs.size(); ++i) {
        // -nointern ignores certificates carried inside the signature, so only keys.certs[i] can
        // count as the signer. The same self-signed file is the -CAfile, and -purpose any lifts
        // the S/MIME purpose check that would otherwise apply.
        const ToolResult r = openssl({"cms", "-verify", "-binary", "-inform", "DER", "-in", scratch + "/sig.der", "-content",
                                      scratch + "/content.bin", "-certfile", keys.certs[i], "-nointern", "-CAfile",
                                      keys.certs[i], "-purpose", "any", "-out", "/dev/null"});
        if (r.exitCode == 0)
            return QStringLiteral("key %1").arg(i + 1);
    }
    return QStringLiteral("none");
}

// The file key from its three shares: the shares are the key-split matrix
// read column by column, its last row the key the other rows are AES-128
// blocks under; the key bytes are dealt over those rows column by column.
QString joinShares(const QStringList& shares, const QString& scratch)
{
    // The shares are hex text, joined in the order given; a different order yields a different
    // key. Three of 16 bytes make the 48 needed, so a share that is missing or could not be opened
    // ends here with an empty result.
    QByteArray sequence;
    for (const QString& s : shares)
        sequence += QByteArray::fromHex(s.toLatin1());
    if (sequence.size() != 48)
        return {};
    QByteArray rows[3] = {QByteArray(16, '\0'), QByteArray(16, '\0'), QByteArray(16, '\0')};
    // Byte i goes to row i % 3, column i / 3: bytes 0, 1 and 2 fill column 0 of the three rows,
    // and byte 4 lands in row 1, column 1. Each share therefore holds only parts of every row.
    for (int i = 0; i < 48; ++i)
        rows[i % 3][i / 3] = sequence[i];
    QByteArray blocks[2];
    for (int b = 0; b < 2; ++b) {
        writeFile(scratch + QStringLiteral("/row.bin"), rows[b]);
        // Row 2 is the AES key for rows 0 and 1. Each row is exactly one block, so -nopad is
        // needed to get 16 bytes back; a failed run gives another size and is caught below.
        blocks[b] = openssl({"enc", "-d", "-aes-128-ecb", "-nopad", "-K", QString::fromLatin1(rows[2].toHex()), "-in",
                             scratch + "/row.bin"})
                        .out;
        if (blocks[b].size() != 16)
            return {};
    }
    QByteArray key;
    // Takes the first 8 bytes of both blocks in turn: block 0 byte 0, block 1 byte 0, block 0 byte
    // 1 and so on, giving 16 bytes. Bytes 8 to 15 of each block are not read. The result is
    // upper-case hex, the form readBidFile compares.
    for (int c = 0; c < 8; ++c)
        key += QByteArray(1, blocks[0][c]) + QByteArray(1, blocks[1][c]);
    return QString::fromLatin1(key.toHex()).toUpper();
}

} // namespace

const Pki& pki()
{
    // Made on the first call and kept until the process ends, since generating RSA keys is slow;
    // all tests in the process share the same keys and the same error.
    static const std::unique_ptr<Pki> p = make();
    return *p;
}

namespace {

// The README's class ids, as its lines write them.
const char* const kReadmeClassIds[] = {
    "Classes\\CLSID\\%7BEC336339-69E2-411A-8DE3-7FF7798F8307%7D\\",   // the general certificate client
    "Classes\\CLSID\\%7B8537D1E8-73B4-4060-8AC5-8817E3344C8E%7D\\",   // Gossamy's seal control
    "Classes\\CLSID\\%7BSZCA_CRYPTO.UKEYENGINES.1%7D\\",              // the province's key engine
    "Classes\\CLSID\\%7B3169242F-6D36-417A-9C26-39213B4E3F60%7D\\",   // Tavrel's seal control
};
// Matched by index with kReadmeClassIds, so both arrays must keep the same length and order.
const char* const kReadmeKinds[] = {"sign", "seal", "sign", "seal"};

QString registryFile()
{
    return platform::SettingsStore::currentUser().filePath();
}

// The file's lines without those of the README's class ids.
QStringList otherLines()
{
    QStringList kept;
    for (const QString& line : QString::fromUtf8(readFile(registryFile())).split(QLatin1Char('\n'))) {
        bool ours = false;
        for (const char* id : kReadmeClassIds)
            ours = ours || line.startsWith(QString::fromLatin1(id));
        if (!ours)
            kept << line;
    }
    // A file ending in a newline splits into a last empty element. Left in, it would add one more
    // blank line each time the file is rewritten.
    while (!kept.isEmpty() && kept.last().isEmpty())
        kept.removeLast();
    return kept;
}

} // namespace

// For every class id, a Kind line and one line per folder. The first folder's name has no number,
// so two folders give TokenFolder and TokenFolder2.
QString RegisteredAsTheReadmeSays::lines(const QStringList& folders)
{
    QString out;
    for (size_t c = 0; c < std::size(kReadmeClassIds); ++c) {
        const QString prefix = QString::fromLatin1(kReadmeClassIds[c]);
        out += prefix + QStringLiteral("Kind=") + QString::fromLatin1(kReadmeKinds[c]) + QLatin1Char('\n');
        for (int i = 0; i < folders.size(); ++i)
            out += prefix + QStringLiteral("TokenFolder") + (i == 0 ? QString() : QString::number(i + 1))
                + QLatin1Char('=') + folders[i] + QLatin1Char('\n');
    }
    return out;
}

RegisteredAsTheReadmeSays::RegisteredAsTheReadmeSays(const QStringList& folders)
{
    // Right below the [Software] header, as a bidder adds them.
    QStringList text = otherLines();
    // Looks for the header as a whole line. When there is none it is appended, after a blank line
    // if the file has other content, and header then points at it.
    qsizetype header = text.indexOf(QStringLiteral("[Software]"));
    if (header < 0) {
        if (!text.isEmpty())
            text << QString();
        text << QStringLiteral("[Software]");
        header = text.size() - 1;
    }
    // The block goes in as a single list element, so its last newline is cut off; the join below
    // puts one back. Placed right under the header, the lines stay in [Software] even when other
    // sections follow.
    text.insert(header + 1, lines(folders).chopped(1));
    QDir().mkpath(QFileInfo(registryFile()).absolutePath());
    writeFile(registryFile(), (text.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    QFile::setPermissions(registryFile(), QFile::ReadOwner | QFile::WriteOwner);
}

RegisteredAsTheReadmeSays::~RegisteredAsTheReadmeSays()
{
    // Reads the file again instead of restoring a saved copy, so whatever else was written to it
    // meanwhile survives. A [Software] header added by the constructor stays as well.
    writeFile(registryFile(), (otherLines().join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

// Unpacks the staged sample, writes the key kind into its project document, renews the digest in
// the manifest and packs everything to target. Returns an empty string on success, otherwise what
// went wrong.
QString makeTender(const QString& target, int supplierKeyKind)
{
    ScratchDir work;
    const QString root = work.file(QStringLiteral("pkg"));
    if (!ziplayer::extractAll(stageDir() + QStringLiteral("/samples/sample.egp"), root).ok())
        return QStringLiteral("the staged sample does not unpack");
    pugi::xml_document manifest;
    const QString manifestFile = root + QStringLiteral("/filelist.xml");
    if (!manifest.load_file(manifestFile.toLocal8Bit().constData(), pugi::parse_default | pugi::parse_declaration))
        return QStringLiteral("filelist.xml does not parse");
    pugi::xml_node projectEntry;
    // There is no break, so if several entries had WJLB 1 the last would be used.
    for (pugi::xml_node e : manifest.document_element().children("FILE"))
        if (QString::fromUtf8(e.attribute("WJLB").value()).trimmed() == QLatin1String("1"))
            projectEntry = e;
    if (!projectEntry)
        return QStringLiteral("no project document listed");
    const QString projectFile = root + QLatin1Char('/') + QString::fromUtf8(projectEntry.attribute("WJM").value());
    pugi::xml_document doc;
    // parse_default drops the XML declaration; parse_declaration keeps it, so saving writes the
    // document's own one back.
    if (!doc.load_file(projectFile.toLocal8Bit().constData(), pugi::parse_default | pugi::parse_declaration))
        return QStringLiteral("the project document does not parse");
    pugi::xml_node project = doc.document_element();
    if (project.child("DLJG_CERT").text().empty() || project.child("SERVER_CERT").text().empty())
        return QStringLiteral("the staged sample carries no agency or server certificate (the build makes them)");
    // No code the program knows is kind 0.
    setLeaf(project, "GysKeybz",
            supplierKeyKind == 8   ? QStringLiteral("tshlht")
            : supplierKeyKind == 5 ? QStringLiteral("bjca")
                                   : QString());
    if (!doc.save_file(projectFile.toLocal8Bit().constData(), "", pugi::format_raw, pugi::encoding_utf8))
        return QStringLiteral("the project document was not written");
    // The digest is taken from the file as just saved. Computing it before save_file would leave
    // the manifest describing the old document.
    projectEntry.attribute("QMSJ").set_value(enctest::md5(readFile(projectFile)).toUtf8().constData());
    if (!manifest.save_file(manifestFile.toLocal8Bit().constData(), "", pugi::format_raw | pugi::format_write_bom,
                            pugi::encoding_utf8))
        return QStringLiteral("filelist.xml was not written");
    const ziplayer::ZipResult r = ziplayer::writeArchive(target, root, filesBelow(root));
    return r.ok() ? QString() : r.message;
}

// Gathers findings rather than judging them: a signature or share that does not fit shows up as
// "none", an empty name or false, and the caller decides what to expect.
BidFileReading readBidFile(const QString& bidFile, const BidderKeys& keys, const QString& scratch)
{
    // The pieces decrypted with the manifest's CODE and joined, the digest
    // record read with the record key; then what else the file holds.
    const enctest::OutsideRead read = enctest::readWithOutsideTools(bidFile, scratch);
    BidFileReading out;
    out.error = read.error;
    out.md5Value = read.md5Value;
    out.joinedMd5 = read.joinedMd5;
    // Everything below needs the unpacked files and the manifest, so a file that could not be read
    // stops here with only the error and the two digests set.
    if (!out.error.isEmpty())
        return out;
    // readWithOutsideTools has to have unpacked the bid file into this folder before the reads
    // below.
    const QString dir = scratch + QStringLiteral("/unzipped");
    const QByteArray cerText = readFile(dir + QStringLiteral("/keypublic.cer"));
    const QByteArray cerDer = QByteArray::fromBase64(cerText.trimmed());
    for (int i = 0; i < keys.certs.size(); ++i)
        if (openssl({"x509", "-in", keys.certs[i], "-outform", "DER"}).out == cerDer)
            out.certificateOf = QStringLiteral("key %1").arg(i + 1);
    // "sign": the general key signs keypublic.cer, the province's key the
    // Base64 of the certificate text.
    const QByteArray signed_ = keys.province ? cerText.trimmed().toBase64() : cerText;
    out.signedBy = signerOf(enctest::base64Decode(readFile(dir + QStringLiteral("/sign"))), signed_, keys, scratch);

    const enctest::ManifestView m = enctest::parseManifest(enctest::base64Decode(readFile(dir + QStringLiteral("/bidinfo"))));
    for (const enctest::PieceEntry& piece : m.files) {
        // What is signed for a piece is its MD5 as hex text, not the 16 raw bytes; with the
        // province's key it is the Base64 of that text.
        const QByteArray digest = enctest::md5sumOf(dir + QLatin1Char('/') + piece.name).toLatin1();
        out.piecesSignedBy << signerOf(QByteArray::fromBase64(piece.sign.toLatin1()),
                                       keys.province ? digest.toBase64() : digest, keys, scratch);
    }
    for (const enctest::Share& s : m.enck)
        out.shareHolders << s.keyUser;
    // A wrapped share opened with a key for its certificate: the plain
    // share in Base64, or nothing.
    const auto open = [&](const enctest::Share& wrapped, const QString& key, const QString& cert) {
        writeFile(scratch + QStringLiteral("/share.der"), QByteArray::fromBase64(wrapped.value.toLatin1()));
        const ToolResult r = openssl({"cms", "-decrypt", "-binary", "-inform", "DER", "-in", scratch + "/share.der",
                                      "-inkey", key, "-recip", cert});
        return r.exitCode == 0 ? r.out : QByteArray();
    };
    // The wrapped content is the Base64 of the share's text. An empty result means the share did
    // not open and never counts as equal, even if the plain value were empty too.
    const auto isPlain = [](const QByteArray& opened, const enctest::Share& plain) {
        return !opened.isEmpty() && opened == plain.value.toUtf8().toBase64();
    };
    // The supplier's share (XH 3), tried with each key in turn.
    QByteArray supplierShare;
    // Stops at the first key that opens the share, so shareOpenedBy names just one. Shares are
    // taken by position, index 2 for XH 3, so enck and deck must both hold three entries in XH
    // order.
    for (int i = 0; i < keys.keys.size() && supplierShare.isEmpty(); ++i)
        if (!(supplierShare = open(m.enck[2], keys.keys[i], keys.certs[i])).isEmpty())
            out.shareOpenedBy = QStringLiteral("key %1").arg(i + 1);
    out.shareIsThePlainOne = isPlain(supplierShare, m.deck[2]);
    // The platform server's (XH 1) and the agency's (XH 2), with the keys
    // the build made for the sample.
    const QString holders = QStringLiteral(SAMPLE_PKI_DIR);
    out.holdersSharesOpen =
        isPlain(open(m.enck[0], holders + QStringLiteral("/server.key"), holders + QStringLiteral("/server.pem")), m.deck[0])
        && isPlain(open(m.enck[1], holders + QStringLiteral("/agency.key"), holders + QStringLiteral("/agency.pem")), m.deck[1]);
    // The file key from the server's and agency's plain shares and the one
    // the supplier's key opened.
    const QString key = joinShares({m.deck[0].value, m.deck[1].value, QString::fromLatin1(QByteArray::fromBase64(supplierShare))},
                                   scratch);
    // The rebuilt key must equal both the manifest's code and the one the outside reading used;
    // read.code is compared as it stands, in upper case.
    out.keyRebuilt = !key.isEmpty() && key == m.code.toUpper() && key == read.code;
    return out;
}

// Names the key behind each signature in the PDF, one entry per signature and "none" for a foreign
// certificate. A PDF without signatures gives an empty list.
QStringList sealedBy(const QString& pdf, const BidderKeys& keys, const QString& scratch)
{
    // Dumps left by an earlier call would otherwise be counted as seals of this PDF.
    QDir(scratch + QStringLiteral("/seals")).removeRecursively();
    QDir().mkpath(scratch + QStringLiteral("/seals"));
    const QString copy = scratch + QStringLiteral("/seals/sealed.pdf");
    QFile::copy(pdf, copy);
    // pdfsig writes its dumps into the working directory, named after the PDF, so it runs inside
    // the seals folder on a copy with a known name.
    runTool(QStringLiteral("pdfsig"), {QStringLiteral("-dump"), copy}, {}, 120000, scratch + QStringLiteral("/seals"));
    QStringList out;
    const QStringList dumps = QDir(scratch + QStringLiteral("/seals")).entryList({QStringLiteral("sealed.pdf.sig*")}, QDir::Files,
                                                                                 QDir::Name);
    for (const QString& dump : dumps) {
        // Line breaks are removed so that a certificate body wrapped over several PEM lines can be
        // found as one run of text.
        const QString printed =
            QString::fromLatin1(openssl({"pkcs7", "-inform", "DER", "-print_certs", "-in", scratch + "/seals/" + dump}).out)
                .remove(QLatin1Char('\n'));
        QString who = QStringLiteral("none");
        for (int i = 0; i < keys.certs.size(); ++i)
            if (printed.contains(certificateBody(keys.certs[i])))
                who = QStringLiteral("key %1").arg(i + 1);
        out << who;
    }
    return out;
}

// The text of each PDF the manifest lists under the given kind, in manifest order. An empty list
// means no such entry, or a package that did not unpack or parse.
QStringList packagedPdfTexts(const QString& package, int kind, const QString& scratch)
{
    const QString dir = scratch + QStringLiteral("/package");
    QDir().mkpath(dir);
    if (runTool(QStringLiteral("unzip"), {QStringLiteral("-qo"), package, QStringLiteral("-d"), dir}).exitCode != 0)
        return {};
    pugi::xml_document manifest;
    if (!manifest.load_file((dir + QStringLiteral("/filelist.xml")).toLocal8Bit().constData()))
        return {};
    QStringList texts;
    for (pugi::xml_node e : manifest.document_element().children("FILE")) {
        if (QString::fromUtf8(e.attribute("WJLB").value()).trimmed() != QString::number(kind))
            continue;
        const QString pdf = dir + QLatin1Char('/') + QString::fromUtf8(e.attribute("WJM").value());
        // A listed file that is absent adds an empty string, so the list's length still equals the
        // number of entries of that kind.
        texts << (QFileInfo::exists(pdf) ? QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).out)
                                         : QString());
    }
    return texts;
}

// Paths are relative to folder, which lets makeTender use them as archive entries. Hidden files
// are included, and the sort makes the result independent of the order in which the directory is
// walked.
QStringList filesBelow(const QString& folder, const QString& suffix)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (f.endsWith(suffix))
            out << QDir(folder).relativeFilePath(f);
    }
    out.sort();
    return out;
}

} // namespace exportroad
