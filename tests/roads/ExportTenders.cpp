#include "tests/roads/ExportTenders.h"

#include "common/zip/ZipArchive.h"
#include "tests/export/CaFixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <pugixml.hpp>

#include <map>
#include <memory>
#include <set>

using namespace suite::test;

namespace exportroad {

namespace {

ToolResult openssl(const QStringList& args)
{
    return runTool(QStringLiteral("openssl"), args);
}

QString failed(const ToolResult& r, const QString& what)
{
    return r.exitCode == 0 ? QString() : what + QStringLiteral(": ") + QString::fromLocal8Bit(r.err);
}

// An RSA key and a self-signed certificate for signing and key encipherment.
QString makePair(const QString& key, const QString& cert, const QString& subject)
{
    QString e = failed(openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", key}), key);
    if (e.isEmpty())
        e = failed(openssl({"req", "-x509", "-new", "-utf8", "-key", key, "-subj", subject, "-days", "30", "-config",
                            "/dev/null", "-addext", "subjectKeyIdentifier=hash", "-addext",
                            "keyUsage=digitalSignature,keyEncipherment", "-out", cert}),
                   cert);
    return e;
}

std::unique_ptr<Pki> make()
{
    auto p = std::make_unique<Pki>();
    const auto f = [&](const QString& name) { return p->dir.file(name); };
    const QString ou[2] = {QStringLiteral("第一把钥匙"), QStringLiteral("第二把钥匙")};
    for (int i = 0; i < 2 && p->error.isEmpty(); ++i) {
        p->keyFolder[i] = f(QStringLiteral("key%1").arg(i + 1));
        p->key[i] = f(QStringLiteral("key%1.pem").arg(i + 1));
        p->cert[i] = f(QStringLiteral("cert%1.pem").arg(i + 1));
        p->error = makePair(p->key[i], p->cert[i], QStringLiteral("/O=%1/OU=%2/CN=%1").arg(kSupplier, ou[i]));
        QDir().mkpath(p->keyFolder[i]);
        // Certificates readable before the PIN, as a key lists them.
        if (p->error.isEmpty())
            p->error = failed(openssl({"pkcs12", "-export", "-inkey", p->key[i], "-in", p->cert[i], "-out",
                                       p->keyFolder[i] + QStringLiteral("/token.p12"), "-certpbe", "NONE", "-passout",
                                       QStringLiteral("pass:") + kPin}),
                              QStringLiteral("token"));
    }
    p->agencyCert = f(QStringLiteral("agency.pem"));
    p->serverCert = f(QStringLiteral("server.pem"));
    if (p->error.isEmpty())
        p->error = makePair(f(QStringLiteral("agency.key")), p->agencyCert, QStringLiteral("/O=Agency/CN=Agency"));
    if (p->error.isEmpty())
        p->error = makePair(f(QStringLiteral("server.key")), p->serverCert, QStringLiteral("/O=Platform/CN=Server"));
    return p;
}

QString md5Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()).toUpper();
}

void setLeaf(pugi::xml_node parent, const char* name, const QString& value)
{
    pugi::xml_node n = parent.child(name);
    if (!n)
        n = parent.append_child(name);
    while (n.first_child())
        n.remove_child(n.first_child());
    n.append_child(pugi::node_pcdata).set_value(value.toUtf8().constData());
}

QStringList filesIn(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

QByteArray base64Decode(QByteArray text)
{
    text.replace('\r', "");
    return runTool(QStringLiteral("base64"), {QStringLiteral("-d")}, text).out;
}

QString md5sum(const QString& file)
{
    return QString::fromLatin1(runTool(QStringLiteral("md5sum"), {file}).out.left(32)).toUpper();
}

// Whose key (of the two, by its certificate) made a detached signature
// over the content; "none".
QString signerOf(const QByteArray& signatureDer, const QByteArray& content, const QString& scratch)
{
    writeFile(scratch + QStringLiteral("/sig.der"), signatureDer);
    writeFile(scratch + QStringLiteral("/content.bin"), content);
    for (int i = 0; i < 2; ++i) {
        const ToolResult r = openssl({"cms", "-verify", "-binary", "-inform", "DER", "-in", scratch + "/sig.der", "-content",
                                      scratch + "/content.bin", "-certfile", pki().cert[i], "-nointern", "-noverify",
                                      "-out", "/dev/null"});
        if (r.exitCode == 0)
            return QStringLiteral("key %1").arg(i + 1);
    }
    return QStringLiteral("none");
}

struct Manifest {
    QStringList pieces, signs;
    std::map<int, QString> deck, enck;
    QString code;
};

Manifest parseManifest(const QByteArray& xml)
{
    Manifest m;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto a = r.attributes();
        if (r.name() == QLatin1String("FILES")) {
            m.signs << a.value(QLatin1String("SIGN")).toString();
            m.pieces << r.readElementText();
        } else if (r.name() == QLatin1String("DECK")) {
            m.deck[a.value(QLatin1String("XH")).toInt()] = a.value(QLatin1String("VALUE")).toString();
        } else if (r.name() == QLatin1String("ENCK")) {
            m.enck[a.value(QLatin1String("XH")).toInt()] = a.value(QLatin1String("VALUE")).toString();
        } else if (r.name() == QLatin1String("CODE")) {
            m.code = r.readElementText();
        }
    }
    return m;
}

// The file key from its three shares: the shares are the key-split matrix
// read column by column, its last row the key the other rows are AES-128
// blocks under; the key bytes are dealt over those rows column by column.
QString joinShares(const QStringList& shares, const QString& scratch)
{
    QByteArray sequence;
    for (const QString& s : shares)
        sequence += QByteArray::fromHex(s.toLatin1());
    if (sequence.size() != 48)
        return {};
    QByteArray rows[3] = {QByteArray(16, '\0'), QByteArray(16, '\0'), QByteArray(16, '\0')};
    for (int i = 0; i < 48; ++i)
        rows[i % 3][i / 3] = sequence[i];
    QByteArray blocks[2];
    for (int b = 0; b < 2; ++b) {
        writeFile(scratch + QStringLiteral("/row.bin"), rows[b]);
        blocks[b] = openssl({"enc", "-d", "-aes-128-ecb", "-nopad", "-K", QString::fromLatin1(rows[2].toHex()), "-in",
                             scratch + "/row.bin"})
                        .out;
        if (blocks[b].size() != 16)
            return {};
    }
    QByteArray key;
    for (int c = 0; c < 8; ++c)
        key += QByteArray(1, blocks[0][c]) + QByteArray(1, blocks[1][c]);
    return QString::fromLatin1(key.toHex()).toUpper();
}

} // namespace

const Pki& pki()
{
    static const std::unique_ptr<Pki> p = make();
    return *p;
}

InstalledKeys::InstalledKeys()
{
    catest::registerKeys({pki().keyFolder[0], pki().keyFolder[1]});
}

InstalledKeys::~InstalledKeys()
{
    catest::unregisterKeys();
}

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
    for (pugi::xml_node e : manifest.document_element().children("FILE"))
        if (QString::fromUtf8(e.attribute("WJLB").value()).trimmed() == QLatin1String("1"))
            projectEntry = e;
    if (!projectEntry)
        return QStringLiteral("no project document listed");
    // No scoring items: nothing for the self-check table to link before
    // the export page exports.
    for (pugi::xml_node e = manifest.document_element().child("FILE"); e;) {
        pugi::xml_node next = e.next_sibling("FILE");
        if (QString::fromUtf8(e.attribute("WJLB").value()).trimmed() == QLatin1String("60"))
            manifest.document_element().remove_child(e);
        e = next;
    }
    const QString projectFile = root + QLatin1Char('/') + QString::fromUtf8(projectEntry.attribute("WJM").value());
    pugi::xml_document doc;
    if (!doc.load_file(projectFile.toLocal8Bit().constData(), pugi::parse_default | pugi::parse_declaration))
        return QStringLiteral("the project document does not parse");
    pugi::xml_node project = doc.document_element();

    // One lot: the others go with everything that names them.
    std::set<std::string> dropped;
    pugi::xml_node packages = project.child("PACKAGES");
    bool first = true;
    for (pugi::xml_node lot = packages.child("PACKAGE"); lot;) {
        pugi::xml_node next = lot.next_sibling("PACKAGE");
        if (!first) {
            dropped.insert(lot.child_value("ID"));
            packages.remove_child(lot);
        }
        first = false;
        lot = next;
    }
    for (const pugi::xpath_node& n : project.select_nodes("//BID"))
        if (dropped.count(n.node().child_value()))
            n.node().parent().remove_child(n.node());
    for (const pugi::xpath_node& n : project.select_nodes("//POST"))
        if (dropped.count(n.node().child_value("BBH")))
            n.node().parent().remove_child(n.node());

    setLeaf(project, "HASKEY", QStringLiteral("1"));
    setLeaf(project, "JMLX", QStringLiteral("7"));
    setLeaf(project, "SFQM", QStringLiteral("1"));
    setLeaf(project, "SFQZ", QStringLiteral("0"));
    setLeaf(project, "DBDCLX", QStringLiteral("1"));
    setLeaf(project, "PSLB", QStringLiteral("1"));
    setLeaf(project, "FBKB", QStringLiteral("0"));
    setLeaf(project, "GYSMC", kSupplier);
    // No code the program knows is kind 0.
    setLeaf(project, "GysKeybz", supplierKeyKind == 8 ? QStringLiteral("tshlht") : QString());
    setLeaf(project, "DLJG_CERT", catest::certBase64(pki().agencyCert));
    setLeaf(project, "SERVER_CERT", catest::certBase64(pki().serverCert));
    if (!doc.save_file(projectFile.toLocal8Bit().constData(), "", pugi::format_raw, pugi::encoding_utf8))
        return QStringLiteral("the project document was not written");
    projectEntry.attribute("QMSJ").set_value(md5Hex(readFile(projectFile)).toUtf8().constData());
    if (!manifest.save_file(manifestFile.toLocal8Bit().constData(), "", pugi::format_raw | pugi::format_write_bom,
                            pugi::encoding_utf8))
        return QStringLiteral("filelist.xml was not written");
    const ziplayer::ZipResult r = ziplayer::writeArchive(target, root, filesIn(root));
    return r.ok() ? QString() : r.message;
}

BidFileReading readBidFile(const QString& bidFile, bool province, const QString& scratch)
{
    BidFileReading out;
    const QString dir = scratch + QStringLiteral("/unzipped");
    QDir(dir).removeRecursively();
    if (runTool(QStringLiteral("unzip"), {QStringLiteral("-qo"), bidFile, QStringLiteral("-d"), dir}).exitCode != 0) {
        out.error = QStringLiteral("unzip failed");
        return out;
    }
    const QByteArray cerText = readFile(dir + QStringLiteral("/keypublic.cer"));
    const QByteArray cerDer = QByteArray::fromBase64(cerText.trimmed());
    for (int i = 0; i < 2; ++i) {
        const ToolResult der = openssl({"x509", "-in", pki().cert[i], "-outform", "DER"});
        if (der.out == cerDer)
            out.certificateOf = QStringLiteral("key %1").arg(i + 1);
    }
    // "sign": the general key signs keypublic.cer, the province's key the
    // Base64 of the certificate text.
    const QByteArray signed_ = province ? cerText.trimmed().toBase64() : cerText;
    out.signedBy = signerOf(base64Decode(readFile(dir + QStringLiteral("/sign"))), signed_, scratch);

    const Manifest m = parseManifest(base64Decode(readFile(dir + QStringLiteral("/bidinfo"))));
    QByteArray joined;
    for (int i = 0; i < m.pieces.size(); ++i) {
        const QString piece = dir + QLatin1Char('/') + m.pieces[i];
        const QByteArray digest = md5sum(piece).toLatin1();
        out.piecesSignedBy << signerOf(QByteArray::fromBase64(m.signs[i].toLatin1()),
                                       province ? digest.toBase64() : digest, scratch);
    }
    // The supplier's share (XH 3), opened with each key in turn.
    writeFile(scratch + QStringLiteral("/share.der"), QByteArray::fromBase64(m.enck.count(3) ? m.enck.at(3).toLatin1() : QByteArray()));
    QString opened;
    for (int i = 0; i < 2 && out.shareOpenedBy.isEmpty(); ++i) {
        const ToolResult r = openssl({"cms", "-decrypt", "-binary", "-inform", "DER", "-in", scratch + "/share.der",
                                      "-inkey", pki().key[i], "-recip", pki().cert[i]});
        if (r.exitCode == 0) {
            out.shareOpenedBy = QStringLiteral("key %1").arg(i + 1);
            opened = QString::fromLatin1(QByteArray::fromBase64(r.out.trimmed()));
        }
    }
    out.shareIsThePlainOne = m.deck.count(3) && !opened.isEmpty() && opened == m.deck.at(3);
    const QString key = joinShares({m.deck.count(1) ? m.deck.at(1) : QString(),
                                    m.deck.count(2) ? m.deck.at(2) : QString(), opened},
                                   scratch);
    out.keyRebuilt = !key.isEmpty() && key == m.code.toUpper();
    // The pieces decrypted with the rebuilt key and joined.
    for (const QString& name : m.pieces) {
        const ToolResult r = openssl({"enc", "-d", "-aes-128-ecb", "-K", key, "-in", dir + QLatin1Char('/') + name});
        if (r.exitCode != 0) {
            out.error = QStringLiteral("a piece does not decrypt: ") + QString::fromLocal8Bit(r.err);
            return out;
        }
        joined += r.out;
    }
    writeFile(scratch + QStringLiteral("/joined.bin"), joined);
    out.joinedMd5 = md5sum(scratch + QStringLiteral("/joined.bin"));
    const ToolResult record =
        openssl({"enc", "-d", "-aes-128-ecb", "-K", kRecordKey, "-in", dir + QStringLiteral("/BinMDigest.xml.enc")});
    const QRegularExpression value(QStringLiteral("<MD5VALUE>([0-9A-Fa-f]{32})</MD5VALUE>"));
    const auto match = value.match(QString::fromUtf8(base64Decode(record.out)));
    out.md5Value = match.hasMatch() ? match.captured(1).toUpper() : QString();
    return out;
}

QStringList filesBelow(const QString& folder, const QString& suffix)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (f.endsWith(suffix))
            out << f;
    }
    out.sort();
    return out;
}

} // namespace exportroad
