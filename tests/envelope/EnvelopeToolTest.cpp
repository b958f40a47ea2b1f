// Runs the staged envelope tools and opens their messages with openssl:
// Rosquin's with `openssl cms -decrypt`, Kelvoran's piece by piece with
// `openssl pkeyutl` (SM2) and `openssl enc -sm4-cbc`. Certificates and keys
// are made at run time.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

using namespace suite::test;

namespace {

// Kept without the line break; the test that compares it appends one.
const QByteArray Usage = QByteArrayLiteral("参数:待加密字符串 公钥证书 输出文件路径");

QString toolPath(const QString& name)
{
    return stageDir() + QStringLiteral("/tool/Encryption/") + name;
}

ToolResult runOpenssl(const QStringList& args)
{
    return runTool(QStringLiteral("openssl"), args);
}

// ---------------------------------------------------------------------------
// A tiny BER reader for the message: definite and indefinite lengths.

struct Tlv {
    quint8 tag = 0;
    // An offset into the parsed buffer, not a copy of the data, so content() must be given the
    // same buffer that parseTlv read.
    qsizetype contentStart = 0;
    // For an indefinite length this leaves out the two closing zero octets.
    qsizetype contentLength = 0;
    bool indefinite = false;
    // Changed only for long-form lengths. Short and indefinite lengths keep true.
    bool shortestLength = true;
    QList<Tlv> children;

    QByteArray content(const QByteArray& b) const { return b.mid(contentStart, contentLength); }
    // Throws rather than indexing past the end, so a message with too few elements fails the test
    // instead of stopping the whole program.
    const Tlv& at(qsizetype i) const
    {
        if (i >= children.size())
            throw std::runtime_error("element missing");
        return children[i];
    }
};

// Bounds-checked read that the parser uses for tags, length octets and end markers, so a truncated
// message ends in an exception.
quint8 octet(const QByteArray& b, qsizetype i)
{
    if (i < 0 || i >= b.size())
        throw std::runtime_error("message truncated");
    return static_cast<quint8>(b[i]);
}

// Reads the element at pos into t, descends into constructed ones, and returns the offset just
// past it, including the end marker of an indefinite one. Children are appended, so t must be a
// fresh Tlv. Tags are taken as a single octet.
qsizetype parseTlv(const QByteArray& b, qsizetype pos, Tlv& t)
{
    t.tag = octet(b, pos++);
    const quint8 first = octet(b, pos++);
    // 0x80 alone announces an indefinite length: the content runs until two zero octets.
    if (first == 0x80) {
        // 0x20 is the constructed bit. The end of an indefinite element is found by stepping over
        // its children, so a primitive one could not be delimited.
        if (!(t.tag & 0x20))
            throw std::runtime_error("indefinite primitive");
        t.indefinite = true;
        t.contentStart = pos;
        // The marker is looked for only at child boundaries, so zero octets inside a child's
        // content don't end the element early.
        while (!(octet(b, pos) == 0 && octet(b, pos + 1) == 0)) {
            Tlv c;
            pos = parseTlv(b, pos, c);
            t.children.append(c);
        }
        t.contentLength = pos - t.contentStart;
        return pos + 2;
    }
    qsizetype len = first;
    // Long form: the low seven bits say how many length octets follow. For 82 01 00, n is 2 and
    // the loop gives 0x0100 = 256.
    if (first & 0x80) {
        const int n = first & 0x7F;
        len = 0;
        for (int i = 0; i < n; ++i)
            len = (len << 8) | octet(b, pos++);
        // pos - n is the first length octet. 81 80 is shortest; 81 7F is not, because 127 fits the
        // short form, and 82 00 80 is not, because of its leading zero.
        t.shortestLength = len >= 0x80 && octet(b, pos - n) != 0;
    }
    t.contentStart = pos;
    t.contentLength = len;
    // Checked before the children are read, so their loop has a bound that lies inside the buffer.
    if (pos + len > b.size())
        throw std::runtime_error("length beyond the message");
    if (t.tag & 0x20) {
        qsizetype p = pos;
        while (p < pos + len) {
            Tlv c;
            p = parseTlv(b, p, c);
            t.children.append(c);
        }
        // A child is checked against the end of the message, not of its parent. If the parent
        // holds 3 octets and its child is 04 02 plus two octets, p ends one past the parent and is
        // caught here.
        if (p != pos + len)
            throw std::runtime_error("children overrun their parent");
    }
    return pos + len;
}

// The outer element must use up the whole buffer; one spare octet after it is an error.
Tlv parseMessage(const QByteArray& b)
{
    Tlv root;
    if (parseTlv(b, 0, root) != b.size())
        throw std::runtime_error("octets after the message");
    return root;
}

// Every definite length inside is in its shortest form; returns the count of
// indefinite elements.
int checkLengths(const Tlv& t)
{
    // Non-fatal, so one pass reports each offending tag in the tree.
    EXPECT_TRUE(t.shortestLength) << "tag " << int(t.tag);
    int indefinite = t.indefinite ? 1 : 0;
    for (const Tlv& c : t.children)
        indefinite += checkLengths(c);
    return indefinite;
}

// The pieces of the message that the checks need.
struct Message {
    // root holds offsets into these octets, so octets must be set first and not changed after
    // parsing.
    QByteArray octets;
    Tlv root;
    // The root holds the type's object identifier and then a [0] wrapper, whose first child is the
    // enveloped data.
    const Tlv& envelopedData() const { return root.at(1).at(0); }
    // Enveloped data holds a version, the set of recipients and the encrypted content info, in
    // that order. This takes the first recipient.
    const Tlv& recipientInfo() const { return envelopedData().at(1).at(0); }
    const Tlv& encryptedContentInfo() const { return envelopedData().at(2); }
    // A recipient holds version, recipient identifier, key algorithm and encrypted key, hence
    // indexes 1 and 3 here and in encryptedKey().
    QByteArray rid() const { return recipientInfo().at(1).content(octets); }
    QByteArray encryptedKey() const { return recipientInfo().at(3).content(octets); }
    // Child 1 is the cipher's algorithm identifier, and its second child, the parameter, is the
    // IV.
    QByteArray iv() const { return encryptedContentInfo().at(1).at(1).content(octets); }
    QByteArray ciphertext() const { return encryptedContentInfo().at(2).content(octets); }
};

// ---------------------------------------------------------------------------
// Keys and certificates, made once for all tests.

struct Pki {
    // The folder that holds the files named below, so it has to live as long as the tests use
    // them.
    ScratchDir dir;
    // File paths, not contents. The certificates marked NoSki share the key of their counterpart
    // and differ in lacking the subject key identifier.
    QString rsaKey, rsaCert, rsaCertNoSki, sm2Key, sm2Cert, sm2CertNoSki;
    QByteArray rsaSki, sm2Ski;
    // Non-empty means the setup failed; REQUIRE_PKI then fails each test that uses it, with this
    // text.
    QString error;
};

// Null until the environment's SetUp has run, and still null after it when openssl is not
// available.
Pki* gPki = nullptr;

// Makes a self-signed certificate for an existing key. On failure it puts openssl's own message in
// error and returns false.
bool makeCert(const QString& key, const QString& cert, const QString& cn, bool sm2, bool withSki,
              QString& error)
{
    // The empty configuration keeps the machine's default extensions out, so whether there is a
    // key identifier depends on -addext below.
    QStringList args{"req", "-x509", "-new", "-key", key, "-subj", "/CN=" + cn,
                     "-days", "30", "-config", "/dev/null", "-out", cert};
    if (sm2)
        args << "-sm3";
    args << "-addext" << (withSki ? "subjectKeyIdentifier=hash" : "subjectKeyIdentifier=none");
    const ToolResult r = runOpenssl(args);
    if (r.exitCode != 0)
        error = "openssl req failed: " + QString::fromUtf8(r.err);
    return r.exitCode == 0;
}

// The key identifier octets as openssl reports them; empty when absent.
QByteArray subjectKeyIdentifier(const QString& cert)
{
    const ToolResult r = runOpenssl({"x509", "-in", cert, "-noout", "-ext", "subjectKeyIdentifier"});
    // The first line is the extension's heading, the second its value as hex pairs with colons.
    // AB:CD becomes the two octets AB CD; fewer than two lines means there is no such extension.
    const QList<QByteArray> lines = r.out.split('\n');
    if (lines.size() < 2)
        return {};
    return QByteArray::fromHex(lines[1].trimmed().replace(":", ""));
}

// The certificate as the caller passes it: the Base64 body in one line.
QString certBody(const QString& pemPath)
{
    // Leaves out the BEGIN and END lines and joins the rest without line breaks. The failure test
    // passes the armoured form separately and expects it to be refused.
    QString body;
    for (const QString& line : QString::fromLatin1(readFile(pemPath)).split('\n'))
        if (!line.startsWith(QLatin1String("-----")))
            body += line.trimmed();
    return body;
}

class EnvelopeEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!haveTool(QStringLiteral("openssl")))
            return;
        auto pki = std::make_unique<Pki>();
        Pki& p = *pki;
        p.rsaKey = p.dir.file("rsa.key");
        p.sm2Key = p.dir.file("sm2.key");
        p.rsaCert = p.dir.file("rsa.pem");
        p.rsaCertNoSki = p.dir.file("rsa-noski.pem");
        p.sm2Cert = p.dir.file("sm2.pem");
        p.sm2CertNoSki = p.dir.file("sm2-noski.pem");
        // The order matters: each certificate needs its key file. The chain stops at the first
        // failure, so error keeps the message of the step that broke.
        const bool ok =
            runOpenssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048",
                        "-out", p.rsaKey}).exitCode == 0
            && runOpenssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:SM2",
                           "-out", p.sm2Key}).exitCode == 0
            && makeCert(p.rsaKey, p.rsaCert, "rsa recipient", false, true, p.error)
            && makeCert(p.rsaKey, p.rsaCertNoSki, "rsa no ski", false, false, p.error)
            && makeCert(p.sm2Key, p.sm2Cert, "sm2 recipient", true, true, p.error)
            && makeCert(p.sm2Key, p.sm2CertNoSki, "sm2 no ski", true, false, p.error);
        // makeCert fills in error itself but the genpkey calls don't, so an empty error here
        // points to them.
        if (!ok && p.error.isEmpty())
            p.error = QStringLiteral("openssl genpkey failed");
        p.rsaSki = subjectKeyIdentifier(p.rsaCert);
        p.sm2Ski = subjectKeyIdentifier(p.sm2Cert);
        // Confirms that openssl honoured both extension settings. Without this, a NoSki
        // certificate that did carry an identifier would make the failure test blame the tools.
        if (ok && (p.rsaSki.isEmpty() || p.sm2Ski.isEmpty()
                   || !subjectKeyIdentifier(p.rsaCertNoSki).isEmpty()
                   || !subjectKeyIdentifier(p.sm2CertNoSki).isEmpty()))
            p.error = QStringLiteral("test certificates do not have the expected extensions");
        // Handed over even when error is set, so that the tests can report the reason. TearDown
        // deletes it.
        gPki = pki.release();
    }
    void TearDown() override
    {
        delete gPki;
        gPki = nullptr;
    }
};

// Registered during static initialization, ahead of RUN_ALL_TESTS. GoogleTest takes ownership of
// the environment, so it is not deleted here; the variable exists just to make the call.
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new EnvelopeEnvironment);

// A macro rather than a function, because a fatal ASSERT returns only from the function it stands
// in. It must be used directly in a test body, before gPki is touched.
#define REQUIRE_PKI()                                                            \
    do {                                                                         \
        SUITE_REQUIRE_TOOL("openssl");                                           \
        ASSERT_NE(gPki, nullptr);                                                \
        ASSERT_TRUE(gPki->error.isEmpty()) << gPki->error.toStdString();         \
    } while (0)

// ---------------------------------------------------------------------------
// The two tools.

enum class Kind { Kelvoran, Rosquin };

struct SuiteCase {
    // Selects the recipient's certificate, the expected identifier and the way the message is
    // opened.
    Kind kind;
    const char* program;
    // Also the padding unit, from which the expected ciphertext size is worked out.
    int blockSize;
    int ivSize;
    // Object names as `openssl asn1parse` prints them, in message order.
    QStringList objects;
};

// SM2 key transport with SM4-CBC content. The dotted names are what asn1parse prints for
// identifiers it has no name for.
const SuiteCase Kelvoran{Kind::Kelvoran, "kelvoran", 16, 16,
                         {"1.2.156.10197.6.1.4.2.3", "1.2.156.10197.1.301.3",
                          "1.2.156.10197.6.1.4.2.1", "sm4-cbc"}};
// RSA key transport with triple DES in CBC mode, whose block and IV are both 8 octets.
const SuiteCase Rosquin{Kind::Rosquin, "rosquin", 8, 8,
                        {"pkcs7-envelopedData", "rsaEncryption", "pkcs7-data", "des-ede3-cbc"}};

// Dereferences gPki, as skiFor does, so call either one only after REQUIRE_PKI.
QString certFor(const SuiteCase& s) { return s.kind == Kind::Kelvoran ? gPki->sm2Cert : gPki->rsaCert; }
QByteArray skiFor(const SuiteCase& s) { return s.kind == Kind::Kelvoran ? gPki->sm2Ski : gPki->rsaSki; }

ToolResult runEnvelope(const SuiteCase& s, const QStringList& args, const QString& workDir = {})
{
    return runTool(toolPath(s.program), args, {}, 120000, workDir);
}

// Output that ends in a line break leaves an empty last piece, which is dropped. Two printed lines
// therefore count as 2, while blank lines in between still count.
QList<QByteArray> stdoutLines(const ToolResult& r)
{
    QList<QByteArray> lines = r.out.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Opens the message with the recipient's private key, using openssl only.
QByteArray openWithOpenssl(const SuiteCase& s, const Message& m, const ScratchDir& scratch)
{
    // The RSA message is standard enough for openssl to open in one step, which checks structure,
    // key and content together.
    if (s.kind == Kind::Rosquin) {
        const QString der = scratch.file("message.der");
        EXPECT_TRUE(writeFile(der, m.octets));
        const ToolResult r = runOpenssl({"cms", "-decrypt", "-inform", "DER", "-in", der,
                                         "-recip", gPki->rsaCert, "-inkey", gPki->rsaKey});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return r.out;
    }
    // Here the encrypted key and the ciphertext are taken from the parsed message, so m.root must
    // already be filled.
    const QString ek = scratch.file("key.der");
    const QString ct = scratch.file("content.bin");
    EXPECT_TRUE(writeFile(ek, m.encryptedKey()));
    EXPECT_TRUE(writeFile(ct, m.ciphertext()));
    const ToolResult key = runOpenssl({"pkeyutl", "-decrypt", "-inkey", gPki->sm2Key, "-in", ek});
    EXPECT_EQ(key.exitCode, 0) << key.err.toStdString();
    // The unwrapped value is the raw SM4 key, 128 bits, and goes to the next command as hex.
    EXPECT_EQ(key.out.size(), 16);
    // openssl enc strips the block padding by default, so the output can be compared directly with
    // the original text.
    const ToolResult text = runOpenssl({"enc", "-d", "-sm4-cbc", "-K", QString::fromLatin1(key.out.toHex()),
                                        "-iv", QString::fromLatin1(m.iv().toHex()), "-in", ct});
    EXPECT_EQ(text.exitCode, 0) << text.err.toStdString();
    return text.out;
}

// GoogleTest finds this by argument-dependent lookup and prints the program name for a parameter
// instead of its raw bytes.
void PrintTo(const SuiteCase& s, std::ostream* os) { *os << s.program; }

class EnvelopeToolTest : public ::testing::TestWithParam<SuiteCase> {};

// The message opens with openssl to the exact UTF-8 text, for short, empty,
// non-ASCII and long texts (the long ones take two- and three-octet lengths).
TEST_P(EnvelopeToolTest, MessageOpensToTheExactText)
{
    REQUIRE_PKI();
    const SuiteCase& s = GetParam();
    const QByteArray texts[] = {
        QByteArrayLiteral("投标密钥分片：第1份 key-share ✓ €"),
        QByteArray(),
        QByteArray(200, 'k'),
        QByteArray(70000, 'z') + QByteArrayLiteral("尾"),
    };
    // A scratch folder for each text keeps the files of one round out of the checks of the next.
    for (const QByteArray& text : texts) {
        SCOPED_TRACE(text.size());
        ScratchDir scratch;
        const QString out = scratch.file("0123456789ABCDEF0123456789ABCDEF.txt");
        const ToolResult r = runEnvelope(s, {QString::fromUtf8(text), certBody(certFor(s)), out});
        ASSERT_EQ(r.exitCode, 0);
        const QList<QByteArray> lines = stdoutLines(r);
        ASSERT_EQ(lines.size(), 2) << r.out.left(300).toStdString();
        EXPECT_EQ(lines[0], "inputStr:"); // the key share itself is never printed
        ASSERT_TRUE(lines[1].startsWith("encryptedData:"));

        const QByteArray file = readFile(out);
        // 14 is the length of "encryptedData:", so the file must hold exactly the Base64 printed
        // on the second line.
        EXPECT_EQ(file, lines[1].mid(14)); // no BOM, no line break
        Message m;
        m.octets = QByteArray::fromBase64(file, QByteArray::AbortOnBase64DecodingErrors);
        ASSERT_FALSE(m.octets.isEmpty());
        // Encoding the octets again must give the same characters, which rules out stray or
        // unusual Base64.
        EXPECT_EQ(m.octets.toBase64(), file);
        ASSERT_NO_THROW(m.root = parseMessage(m.octets));

        // Padding adds between one octet and a full block. 200 octets become 208 with either block
        // size, and empty text becomes one block of 16 or 8.
        EXPECT_EQ(m.ciphertext().size(), s.blockSize * (text.size() / s.blockSize + 1));
        EXPECT_EQ(openWithOpenssl(s, m, scratch), text);
        // Looks for names with a leading dot. The files that openWithOpenssl writes in the same
        // folder have none, so they don't disturb the check.
        EXPECT_TRUE(QDir(scratch.path()).entryList({".*"}, QDir::Files | QDir::Hidden).isEmpty())
            << "temporary file left behind";
    }
}

// The octets follow the fixed layout; openssl's parser agrees with ours.
TEST_P(EnvelopeToolTest, MessageHasTheFixedLayout)
{
    REQUIRE_PKI();
    const SuiteCase& s = GetParam();
    ScratchDir scratch;
    const QString out = scratch.file("out.txt");
    ASSERT_EQ(runEnvelope(s, {"share", certBody(certFor(s)), out}).exitCode, 0);
    Message m;
    m.octets = QByteArray::fromBase64(readFile(out));
    ASSERT_NO_THROW(m.root = parseMessage(m.octets));

    // 30 80 is a sequence of indefinite length, and 06 starts the object identifier inside it.
    EXPECT_TRUE(m.octets.startsWith(QByteArray::fromHex("308006")));
    // The four indefinite elements are nested, each the last child of the one around it, so their
    // two-octet end markers meet at the end: 4 x 2 = 8 zeros.
    EXPECT_TRUE(m.octets.endsWith(QByteArray(8, '\0')));
    // Levels 1, 1.2, 2 and 2.3 indefinite; every other length definite and shortest.
    EXPECT_EQ(checkLengths(m.root), 4);
    EXPECT_TRUE(m.root.indefinite && m.root.at(1).indefinite && m.envelopedData().indefinite
                && m.encryptedContentInfo().indefinite);
    // Context tag [0], constructed: the explicit wrapper around the enveloped data.
    EXPECT_EQ(m.root.at(1).tag, 0xA0);

    const Tlv& env = m.envelopedData();
    ASSERT_EQ(env.children.size(), 3);
    EXPECT_EQ(env.at(0).tag, 0x02);
    EXPECT_EQ(env.at(0).content(m.octets), QByteArray::fromHex("02"));
    EXPECT_EQ(env.at(1).tag, 0x31);
    // Exactly one recipient, which is why recipientInfo() may simply take the first.
    ASSERT_EQ(env.at(1).children.size(), 1);

    const Tlv& ktri = m.recipientInfo();
    ASSERT_EQ(ktri.children.size(), 4);
    EXPECT_EQ(ktri.at(0).content(m.octets), QByteArray::fromHex("02"));
    // Context tag [0], primitive: the recipient is named by subject key identifier rather than by
    // issuer and serial number. That is why the tools need the extension in the certificate.
    EXPECT_EQ(ktri.at(1).tag, 0x80);
    EXPECT_EQ(m.rid(), skiFor(s));
    EXPECT_EQ(ktri.at(2).at(1).tag, 0x05); // NULL parameters
    EXPECT_EQ(ktri.at(2).at(1).contentLength, 0);
    EXPECT_EQ(ktri.at(3).tag, 0x04);

    const Tlv& eci = m.encryptedContentInfo();
    ASSERT_EQ(eci.children.size(), 3);
    EXPECT_EQ(eci.at(1).at(1).tag, 0x04);
    EXPECT_EQ(m.iv().size(), s.ivSize);
    // A constructed tag here would mean that the ciphertext was split into several octet strings.
    EXPECT_EQ(eci.at(2).tag, 0x80); // primitive, one piece

    if (s.kind == Kind::Kelvoran) {
        // SM2Cipher: INTEGER x, INTEGER y, OCTET STRING C3 (32), OCTET STRING C2 (16).
        const QByteArray ek = m.encryptedKey();
        Tlv cipher;
        qsizetype end = 0;
        // The encrypted key is a primitive octet string, so parseMessage did not look inside it.
        // Its content is a separate DER value, parsed here with offsets relative to ek.
        ASSERT_NO_THROW(end = parseTlv(ek, 0, cipher));
        ASSERT_EQ(end, ek.size());
        EXPECT_EQ(cipher.tag, 0x30);
        ASSERT_EQ(cipher.children.size(), 4);
        EXPECT_EQ(cipher.at(0).tag, 0x02);
        EXPECT_EQ(cipher.at(1).tag, 0x02);
        EXPECT_EQ(cipher.at(2).tag, 0x04);
        EXPECT_EQ(cipher.at(2).contentLength, 32);
        EXPECT_EQ(cipher.at(3).tag, 0x04);
        // SM2 encryption keeps the length of its input, so this equals the 16-octet SM4 key. The
        // lengths of x and y are not fixed, because a DER INTEGER drops leading zeros and may gain
        // one for the sign.
        EXPECT_EQ(cipher.at(3).contentLength, 16);
    } else {
        EXPECT_EQ(m.encryptedKey().size(), 256); // 2048-bit modulus
    }

    // openssl reads the same structure and names the suite's objects in order.
    const QString der = scratch.file("message.der");
    ASSERT_TRUE(writeFile(der, m.octets));
    const ToolResult parsed = runOpenssl({"asn1parse", "-inform", "DER", "-in", der});
    ASSERT_EQ(parsed.exitCode, 0) << parsed.err.toStdString();
    QStringList objects;
    // Captures the name that follows OBJECT on each primitive object line, in the order of the
    // output, so a swapped or extra identifier shows up in the comparison.
    const QRegularExpression objectLine(QStringLiteral("prim:\\s+OBJECT\\s+:(\\S+)"));
    for (auto it = objectLine.globalMatch(QString::fromUtf8(parsed.out)); it.hasNext();)
        objects << it.next().captured(1);
    EXPECT_EQ(objects, s.objects);
}

// Two arguments: both lines, no file anywhere; a second run gives other octets.
TEST_P(EnvelopeToolTest, TwoArgumentsPrintOnlyAndEachRunIsFresh)
{
    REQUIRE_PKI();
    const SuiteCase& s = GetParam();
    // Serves as the working directory of both runs, so a file written under a relative name would
    // be found there.
    ScratchDir work;
    const QString text = QStringLiteral("秘密分片");
    const ToolResult first = runEnvelope(s, {text, certBody(certFor(s))}, work.path());
    const ToolResult second = runEnvelope(s, {text, certBody(certFor(s))}, work.path());
    ASSERT_EQ(first.exitCode, 0);
    const QList<QByteArray> lines = stdoutLines(first);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "inputStr:");
    // MIAG is the Base64 of 30 80 06, the same opening octets that the layout test checks.
    EXPECT_TRUE(lines[1].startsWith("encryptedData:MIAG"));
    // The printed lines must not reveal the text; the inputStr line stays empty after its colon.
    EXPECT_FALSE(first.out.contains(text.toUtf8()));
    EXPECT_TRUE(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_NE(stdoutLines(second).value(1), lines[1]);
}

// Any other number of arguments: only the usage line, exit code 0.
TEST_P(EnvelopeToolTest, WrongArgumentCountPrintsUsage)
{
    // There is no REQUIRE_PKI here: the arguments are counted before a certificate matters, so
    // this test also runs without openssl.
    const SuiteCase& s = GetParam();
    ScratchDir work;
    // None, one and four arguments, the counts next to the accepted two and three. The four
    // include a usable path, which must not be written either.
    const QList<QStringList> argLists{{}, {"only"}, {"a", "b", work.file("c.txt"), "d"}};
    for (const QStringList& args : argLists) {
        const ToolResult r = runEnvelope(s, args, work.path());
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, Usage + "\n") << args.size();
    }
    EXPECT_TRUE(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// The program name becomes the suffix of the test name, for example
// Tools/EnvelopeToolTest.MessageHasTheFixedLayout/kelvoran.
INSTANTIATE_TEST_SUITE_P(Tools, EnvelopeToolTest, ::testing::Values(Kelvoran, Rosquin),
                         [](const auto& info) { return std::string(info.param.program); });

// Failures print "ERROR:" with the message, write nothing and exit 0.
TEST(EnvelopeToolFailure, PrintsErrorAndWritesNoFile)
{
    REQUIRE_PKI();
    // What stands at the output path before the run; the switch below prepares it.
    enum Output { InFolder, MissingFolder, IsFolder, IsFifo, LinkToDevNull, IsCharDevice, Empty };
    struct Case {
        const char* name;
        const SuiteCase* suite;
        QString certificate;
        Output output;
        QByteArray message; // expected after "ERROR:"; empty: any text
        bool encrypted;     // line 2 comes before the error
    };
    QString armoured = QString::fromLatin1(readFile(gPki->rsaCert)).trimmed();
    // The InFolder cases have a usable output path and fail because of the certificate, before
    // encryption. The others have a good certificate and fail at the output, after the
    // encryptedData line, hence encrypted is true.
    const QList<Case> cases{
        {"kelvoran without subject key identifier", &Kelvoran, certBody(gPki->sm2CertNoSki), InFolder,
         QByteArrayLiteral("未找到SubjectKeyIdentifier扩展"), false},
        {"rosquin without subject key identifier", &Rosquin, certBody(gPki->rsaCertNoSki), InFolder,
         QByteArrayLiteral("未找到SubjectKeyIdentifier扩展"), false},
        {"kelvoran with an RSA certificate", &Kelvoran, certBody(gPki->rsaCert), InFolder, {}, false},
        {"rosquin with an SM2 certificate", &Rosquin, certBody(gPki->sm2Cert), InFolder, {}, false},
        {"rosquin with a PEM-armoured certificate", &Rosquin, armoured, InFolder, {}, false},
        {"kelvoran with a PEM-armoured certificate", &Kelvoran,
         QString::fromLatin1(readFile(gPki->sm2Cert)).trimmed(), InFolder, {}, false},
        {"rosquin with text that is no certificate", &Rosquin, QStringLiteral("bm90IGEgY2VydA=="),
         InFolder, {}, false},
        {"rosquin into a missing folder", &Rosquin, certBody(gPki->rsaCert), MissingFolder, {}, true},
        {"kelvoran onto a folder", &Kelvoran, certBody(gPki->sm2Cert), IsFolder, {}, true},
        {"rosquin with an empty output path", &Rosquin, certBody(gPki->rsaCert), Empty, {}, true},
        {"kelvoran onto a FIFO", &Kelvoran, certBody(gPki->sm2Cert), IsFifo, {}, true},
        {"rosquin onto a FIFO", &Rosquin, certBody(gPki->rsaCert), IsFifo, {}, true},
        {"kelvoran onto a link to /dev/null", &Kelvoran, certBody(gPki->sm2Cert), LinkToDevNull, {}, true},
        {"rosquin onto a link to /dev/null", &Rosquin, certBody(gPki->rsaCert), LinkToDevNull, {}, true},
        {"rosquin onto a device node", &Rosquin, certBody(gPki->rsaCert), IsCharDevice, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir work;
        QString out;
        switch (c.output) {
        case InFolder: out = work.file("out.txt"); break;
        // The parent folder is not made here, and the check of leftovers below also fails if the
        // tool creates it.
        case MissingFolder: out = work.file("missing/out.txt"); break;
        case IsFolder:
            out = work.file("taken");
            ASSERT_TRUE(QDir().mkdir(out));
            break;
        case IsFifo:
            out = work.file("taken");
            ASSERT_EQ(::mkfifo(QFile::encodeName(out).constData(), 0600), 0);
            break;
        case LinkToDevNull:
            out = work.file("taken");
            ASSERT_EQ(::symlink("/dev/null", QFile::encodeName(out).constData()), 0);
            break;
        case IsCharDevice:
            out = work.file("taken");
            // A null device of our own; only where making nodes is allowed.
            if (::mknod(QFile::encodeName(out).constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
                continue;
            break;
        // out stays empty but is still passed, so the tool gets three arguments and not the
        // two-argument form that only prints.
        case Empty: break;
        }
        // Starts zeroed, like after below, so where nothing stood before, the comparison also
        // demands that nothing stands there now. lstat looks at a link itself, not at its target.
        struct stat before {};
        if (!out.isEmpty())
            ::lstat(QFile::encodeName(out).constData(), &before);
        const QString text = QStringLiteral("分片 secret-share");
        const ToolResult r = runEnvelope(*c.suite, {text, c.certificate, out}, work.path());
        EXPECT_EQ(r.exitCode, 0);
        const QList<QByteArray> lines = stdoutLines(r);
        // Three lines are inputStr, encryptedData and ERROR; two are the same without
        // encryptedData.
        ASSERT_EQ(lines.size(), c.encrypted ? 3 : 2) << r.out.toStdString();
        EXPECT_EQ(lines[0], "inputStr:");
        if (c.encrypted) {
            EXPECT_TRUE(lines[1].startsWith("encryptedData:"));
        }
        const QByteArray error = lines.last();
        EXPECT_TRUE(error.startsWith("ERROR:")) << error.toStdString();
        // 6 is the length of "ERROR:", so some explanation has to follow it.
        EXPECT_GT(error.size(), 6);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(error, "ERROR:" + c.message);
        }
        EXPECT_FALSE(r.out.contains(text.toUtf8()));

        QStringList left = QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // The entry prepared by the test is expected. Anything else, such as out.txt or a
        // temporary file, was left by the tool.
        left.removeAll(QStringLiteral("taken"));
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
        if (!out.isEmpty()) {
            // What stood at the output path is still there, untouched.
            struct stat after {};
            ::lstat(QFile::encodeName(out).constData(), &after);
            EXPECT_EQ(after.st_mode, before.st_mode);
            // A new file renamed over the old entry would have another inode even if its mode were
            // the same.
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_rdev, before.st_rdev);
        }
        if (c.output == LinkToDevNull) {
            EXPECT_EQ(QFileInfo(out).symLinkTarget(), QStringLiteral("/dev/null"));
        }
    }
}

// A run that replaces an earlier output file replaces it whole.
TEST(EnvelopeToolFailure, OverwritesAnEarlierOutputFile)
{
    REQUIRE_PKI();
    ScratchDir work;
    const QString out = work.file("out.txt");
    // Longer than the new message, so a file that was overwritten without being shortened would
    // keep a tail of x and fail the size check below.
    ASSERT_TRUE(writeFile(out, QByteArray(5000, 'x')));
    ASSERT_EQ(runEnvelope(Rosquin, {"s", certBody(gPki->rsaCert), out}).exitCode, 0);
    const QByteArray file = readFile(out);
    EXPECT_TRUE(file.startsWith("MIAG"));
    EXPECT_LT(file.size(), 1000);
    EXPECT_EQ(QByteArray::fromBase64(file).toBase64(), file);
    // Hidden files are counted too, so a temporary file left beside the output would make this 2.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

} // namespace
