// Encrypted bid files crafted to break one thing each, from a good file of
// every route the writers here make (the general CA's USB key, the
// province's, the custom password): each refused with its message, with and
// without what the export knows it wrote; the good files pass. The damage is
// made in the test from the good file and looked at with outside tools
// (openssl cms, unzip), so that what is refused is what it claims to be.

#include "tests/export/EncFixtures.h"

#include "common/BidEncDec.h"
#include "common/zip/ZipArchive.h"
#include "export/BidFileVerify.h"
#include "export/CertFields.h"
#include "export/EncPackUnit.h"
#include "export/PackageRecords.h"
#include "export/encstep/EncPackStep.h"
#include "model/BIDDATA.h"
#include "platform/Prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

using namespace enctest;
using namespace suite::test;
using exportpack::VerifyContext;

namespace {

const QString kSignature = QStringLiteral("文件校验出错，文件验签失败！");
const QString kShares = QStringLiteral("文件校验出错，解密文件出错！！！");
const QString kLotFile = QStringLiteral("文件校验出错，文件不完整!!!");
const QString kIncomplete = QStringLiteral("文件校验出错，文件不完整！！！！");
const QString kProjectDocument = QStringLiteral("文件校验出错，投标文件不完整！！！！！");

enum Route { General = 1, Province = 2, Custom = 4 };

const char* nameOf(Route r)
{
    return r == General ? "general CA's key" : r == Province ? "province CA's key" : "custom password";
}

// A good file of a route, unzipped into parts for a case to change and zip
// again; the tender's context and what the writer says it wrote.
struct GoodFile {
    Route route = General;
    ScratchDir dir;
    QString parts;
    QStringList order;
    exportpack::WrittenBidFile written;
    VerifyContext context;

    bool make(Route r, const BidPackage& package = BidPackage())
    {
        route = r;
        registerToken(pki()->tokenFolder);
        package.write(dir.file("src"), dir.file("ZB_GYS.bin"));
        QDir().mkpath(dir.file("work"));
        context.projectId = kProjectId;
        context.supplierNo = kSupplier;
        context.recordKey = kRecordKey;
        context.agencyCert = certBody(pki()->agencyRsaCert);
        context.serverCert = certBody(pki()->serverRsaCert);
        if (!(r == Custom ? byCustomPassword() : byUsbKey(r == Province ? 8 : 0)))
            return false;
        parts = dir.file("parts");
        order = entryNames(dir.file("good.file"));
        return ziplayer::extractAll(dir.file("good.file"), parts).ok();
    }

    bool byUsbKey(int supplierKeyKind)
    {
        encpack::TEncPack pack;
        platform::ScriptedPrompter prompter;
        pack.prompter = &prompter;
        RunSetup s;
        s.supplierKeyKind = supplierKeyKind;
        fillPack(pack, dir.file("work"), s);
        pack.EncFile(dir.file("ZB_GYS.bin"), dir.file("good.file"), 7, QString());
        written = pack.written;
        context.jmlx = s.jmlx;
        context.sfqm = s.sfqm;
        context.supplierKeyKind = supplierKeyKind;
        return pack.ErrCode == 0;
    }

    // Through the encryption step, as a tender of the custom password
    // exports.
    bool byCustomPassword()
    {
        writeFile(dir.file("project.xml"),
                  ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><PROJECT><ID>" + kProjectId + "</ID><GYSBH>" + kSupplier
                   + "</GYSBH><JMLX>128</JMLX><PACKAGES><PACKAGE><ID>B1</ID><SFXY>1</SFXY></PACKAGE></PACKAGES></PROJECT>")
                      .toUtf8());
        encpack::TEncPack pack;
        platform::ScriptedPrompter prompter;
        encstep::TEncStepContext step;
        step.project = model::BIDDATA::LoadPROJECT(dir.file("project.xml"));
        step.workDir = dir.file("work");
        step.EncCertKind = 0;
        step.EncPackx = &pack;
        step.prompter = &prompter;
        step.windows.inputPassword = [] { return QStringLiteral("投标密码Ab1"); };
        const bool ok = encstep::EncPack(step, dir.file("ZB_GYS.bin"), dir.file("good.file"), dir.path());
        written = pack.written;
        context.jmlx = QStringLiteral("128");
        return ok;
    }

    QString file(const QString& name) const { return parts + "/" + name; }
    QString piece() const { return order.last(); }

    // The parts zipped again in the good file's order, with what a case
    // added at the end.
    QString zip(const QString& name) const
    {
        QStringList present;
        for (const QString& n : order)
            if (QFileInfo(file(n)).isFile() && !present.contains(n))
                present << n;
        const QString target = dir.file(name);
        EXPECT_TRUE(ziplayer::writeArchive(target, parts, present).ok());
        return target;
    }
    void add(const QString& name) { order << name; }

    void changeManifest(const std::function<void(const model::BIDINFO::IXMLBIDINFO&)>& change) const
    {
        const auto m = PackageRecords::readManifest(parts);
        QFile::remove(file("bidinfo.xml"));
        change(m);
        EXPECT_TRUE(PackageRecords::writeManifest(
            m, parts, route == Custom ? PackageRecords::RecordForm::CustomPassword : PackageRecords::RecordForm::Standard));
    }
    void changeLotFile(const QByteArray& from, const QByteArray& to) const
    {
        QByteArray x = readFile(file("velfbxx.xml"));
        EXPECT_TRUE(x.contains(from));
        writeFile(file("velfbxx.xml"), x.replace(from, to));
    }
    // The plain share of a position, as the manifest holds it.
    QString plainShare(int xh) const
    {
        return PackageRecords::readManifest(parts)->KEYS()->SPLITE()->DECK()->Item(xh - 1)->VALUE();
    }
};

ToolResult openssl(const QStringList& args)
{
    return runTool(QStringLiteral("openssl"), args);
}

// A detached CMS signature (Base64 in one line) by a key over bytes, made by
// openssl as a CA's client makes it, carrying its certificate.
QString opensslSignature(const ScratchDir& dir, const QByteArray& content, const QString& cert, const QString& key)
{
    writeFile(dir.file("content.bin"), content);
    const ToolResult r = openssl({"cms", "-sign", "-binary", "-md", "sha256", "-in", dir.file("content.bin"), "-signer",
                                  cert, "-inkey", key, "-outform", "DER", "-out", dir.file("made.sig")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromLatin1(readFile(dir.file("made.sig")).toBase64());
}

// Whether openssl finds the signature (Base64 text) sound over the content
// with the certificate it carries.
bool opensslVerifies(const ScratchDir& dir, const QByteArray& signature, const QByteArray& content)
{
    writeFile(dir.file("check.sig"), base64Decode(signature));
    writeFile(dir.file("check.content"), content);
    return openssl({"cms", "-verify", "-binary", "-noverify", "-inform", "DER", "-in", dir.file("check.sig"),
                    "-content", dir.file("check.content"), "-out", "/dev/null"})
               .exitCode
        == 0;
}

// What openssl prints of a CMS message (Base64 text).
QString opensslPrint(const ScratchDir& dir, const QString& message)
{
    writeFile(dir.file("print.der"), base64Decode(message.toLatin1()));
    const ToolResult r = openssl({"cms", "-cmsout", "-print", "-inform", "DER", "-in", dir.file("print.der")});
    return r.exitCode == 0 ? QString::fromUtf8(r.out) : QString();
}

QByteArray withoutFinalLineBreak(QByteArray text)
{
    if (text.endsWith("\r\n"))
        text.chop(2);
    return text;
}

// What the route's "sign" is made over: the general CA signs keypublic.cer,
// the province's the Base64 of its certificate text.
QByteArray signedContent(const GoodFile& f)
{
    const QByteArray cer = readFile(f.file("keypublic.cer"));
    return f.route == Province ? withoutFinalLineBreak(cer).toBase64() : cer;
}
QByteArray otherRouteContent(const GoodFile& f)
{
    const QByteArray cer = readFile(f.file("keypublic.cer"));
    return f.route == Province ? cer : withoutFinalLineBreak(cer).toBase64();
}
QByteArray pieceSignedContent(const GoodFile& f, const QString& md5)
{
    return f.route == Province ? md5.toUtf8().toBase64() : md5.toUtf8();
}

// The Base64 of the DER of a PEM file's key or certificate.
QByteArray pemBodyDer(const QString& pem)
{
    return QByteArray::fromBase64(certBody(pem).toLatin1());
}

using Outside = std::function<void(const GoodFile&, const ScratchDir&)>;

struct Case {
    const char* name;
    int routes;
    std::function<void(GoodFile&, const ScratchDir&)> change;
    QString message;
    Outside outside = {};
};

std::vector<Case> cases()
{
    const Pki* k = pki();
    return {
        // ---- digests in place of signatures
        {"sign: keypublic.cer's digest in place of its signature", General | Province,
         [](GoodFile& f, const ScratchDir&) { writeFile(f.file("sign"), md5sumOf(f.file("keypublic.cer")).toLatin1()); },
         kSignature,
         [](const GoodFile& f, const ScratchDir& s) {
             EXPECT_FALSE(opensslVerifies(s, readFile(f.file("sign")), signedContent(f)));
         }},
        {"SIGN: each piece's digest in place of its signature", General | Province,
         [](GoodFile& f, const ScratchDir&) {
             const QString md5 = md5sumOf(f.file(f.piece()));
             f.changeManifest([&](const auto& m) { m->ENCFILES()->Item(0)->setSIGN(md5); });
         },
         kSignature},
        {"custom password: a SIGN where the route writes none", Custom,
         [](GoodFile& f, const ScratchDir&) {
             const QString md5 = md5sumOf(f.file(f.piece()));
             f.changeManifest([&](const auto& m) { m->ENCFILES()->Item(0)->setSIGN(md5); });
         },
         kSignature},
        {"sign in the other CA's form (a sound signature over other bytes)", General | Province,
         [k](GoodFile& f, const ScratchDir& s) {
             writeFile(f.file("sign"),
                       (opensslSignature(s, otherRouteContent(f), k->supplierCert, k->supplierKey) + "\r\n").toLatin1());
         },
         kSignature,
         [](const GoodFile& f, const ScratchDir& s) {
             EXPECT_TRUE(opensslVerifies(s, readFile(f.file("sign")), otherRouteContent(f)));
             EXPECT_FALSE(opensslVerifies(s, readFile(f.file("sign")), signedContent(f)));
         }},
        {"the certificate inside sign: one byte of its public key changed", General | Province,
         [k](GoodFile& f, const ScratchDir&) {
             QByteArray sig = base64Decode(readFile(f.file("sign")));
             const QByteArray cert = pemBodyDer(k->supplierCert);
             const ToolResult pub = openssl({"x509", "-in", k->supplierCert, "-pubkey", "-noout"});
             QByteArray spki;
             for (const QByteArray& line : pub.out.split('\n'))
                 if (!line.startsWith("-----"))
                     spki += line.trimmed();
             spki = QByteArray::fromBase64(spki);
             const qsizetype at = sig.indexOf(cert);
             const qsizetype key = cert.indexOf(spki);
             ASSERT_GE(at, 0);
             ASSERT_GE(key, 0);
             sig[at + key + spki.size() / 2] = char(sig[at + key + spki.size() / 2] ^ 0x01);
             writeFile(f.file("sign"), sig.toBase64() + "\r\n");
         },
         kSignature,
         [](const GoodFile& f, const ScratchDir& s) {
             EXPECT_FALSE(opensslVerifies(s, readFile(f.file("sign")), signedContent(f)));
         }},
        // ---- the certificate tied to the bidder
        {"GYSCAID names another certificate", General | Province,
         [k](GoodFile& f, const ScratchDir&) {
             const QString other = encpack::keyIdOf(pemBodyDer(k->agencyRsaCert));
             f.changeManifest([&](const auto& m) { m->setGYSCAID(other); });
         },
         kSignature},
        {"gyskeyid names another certificate", General | Province,
         [k](GoodFile& f, const ScratchDir&) {
             const QByteArray ours = f.route == Province ? encpack::keyIdOf(pemBodyDer(k->supplierCert)).toLatin1()
                                                         : certBody(k->supplierCert).toLatin1();
             const QByteArray other = f.route == Province ? encpack::keyIdOf(pemBodyDer(k->agencyRsaCert)).toLatin1()
                                                          : certBody(k->agencyRsaCert).toLatin1();
             f.changeLotFile("gyskeyid=\"" + ours + "\"", "gyskeyid=\"" + other + "\"");
         },
         kSignature},
        {"re-signed whole with another certificate", General | Province,
         [k](GoodFile& f, const ScratchDir& s) {
             writeFile(f.file("keypublic.cer"), (certBody(k->agencyRsaCert) + "\r\n").toLatin1());
             writeFile(f.file("sign"),
                       (opensslSignature(s, signedContent(f), k->agencyRsaCert, k->agencyRsaKey) + "\r\n").toLatin1());
             const QString pieceSign =
                 opensslSignature(s, pieceSignedContent(f, md5sumOf(f.file(f.piece()))), k->agencyRsaCert, k->agencyRsaKey);
             f.changeManifest([&](const auto& m) { m->ENCFILES()->Item(0)->setSIGN(pieceSign); });
         },
         kSignature,
         [](const GoodFile& f, const ScratchDir& s) {
             EXPECT_TRUE(opensslVerifies(s, readFile(f.file("sign")), signedContent(f)));
         }},
        {"custom password: GYSCAID another password than the key's", Custom,
         [](GoodFile& f, const ScratchDir&) { f.changeManifest([](const auto& m) { m->setGYSCAID("another"); }); },
         kSignature},
        // ---- the wrapped shares and their holders
        {"the agency's ENCK no envelope (a signed-data message)", General | Province,
         [](GoodFile& f, const ScratchDir&) {
             const QString sign = QString::fromLatin1(readFile(f.file("sign"))).trimmed();
             f.changeManifest([&](const auto& m) { m->KEYS()->SPLITE()->ENCK()->Item(1)->setVALUE(sign); });
         },
         kShares,
         [](const GoodFile& f, const ScratchDir& s) {
             const QString value = PackageRecords::readManifest(f.parts)->KEYS()->SPLITE()->ENCK()->Item(1)->VALUE();
             EXPECT_TRUE(opensslPrint(s, value).contains("pkcs7-signedData"));
         }},
        {"the bidder's share wrapped for the server", General | Province,
         [k](GoodFile& f, const ScratchDir& s) {
             writeFile(s.file("share.txt"), f.plainShare(3).toUtf8().toBase64());
             const ToolResult r = openssl({"cms", "-encrypt", "-binary", "-aes128", "-outform", "DER", "-in",
                                           s.file("share.txt"), "-out", s.file("server.env"), k->serverRsaCert});
             ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
             const QString wrapped = QString::fromLatin1(readFile(s.file("server.env")).toBase64());
             f.changeManifest([&](const auto& m) { m->KEYS()->SPLITE()->ENCK()->Item(2)->setVALUE(wrapped); });
         },
         kShares,
         [k](const GoodFile& f, const ScratchDir& s) {
             const QString value = PackageRecords::readManifest(f.parts)->KEYS()->SPLITE()->ENCK()->Item(2)->VALUE();
             EXPECT_TRUE(opensslPrint(s, value).contains("pkcs7-envelopedData"));
             writeFile(s.file("open.der"), base64Decode(value.toLatin1()));
             const ToolResult r = openssl({"cms", "-decrypt", "-inform", "DER", "-in", s.file("open.der"), "-recip",
                                           k->serverRsaCert, "-inkey", k->serverRsaKey});
             EXPECT_EQ(r.exitCode, 0) << "the server opens what is called the bidder's share";
         }},
        {"every ENCK emptied with KEYUSER NO", General | Province,
         [](GoodFile& f, const ScratchDir&) {
             f.changeManifest([](const auto& m) {
                 const auto splite = m->KEYS()->SPLITE();
                 for (int i = 0; i < 3; ++i) {
                     splite->ENCK()->Item(i)->setVALUE("");
                     splite->ENCK()->Item(i)->setKEYUSER("NO");
                     splite->DECK()->Item(i)->setKEYUSER("NO");
                 }
             });
         },
         kShares},
        {"no share left for the bidder (KEYUSER renamed)", General | Province | Custom,
         [](GoodFile& f, const ScratchDir&) {
             const bool custom = f.route == Custom;
             f.changeManifest([&](const auto& m) {
                 m->KEYS()->SPLITE()->ENCK()->Item(2)->setKEYUSER(custom ? "GYS" : "SUPPLIER");
                 m->KEYS()->SPLITE()->DECK()->Item(2)->setKEYUSER(custom ? "GYS" : "SUPPLIER");
             });
         },
         kShares},
        {"JMLX other than the tender's key-user set", General | Province | Custom,
         [](GoodFile& f, const ScratchDir&) {
             f.changeManifest([&](const auto& m) { m->setJMLX(f.route == Custom ? "7" : "3"); });
         },
         kShares},
        {"custom password: a share where the route leaves ENCK empty", Custom,
         [](GoodFile& f, const ScratchDir&) {
             const QString share = f.plainShare(1);
             f.changeManifest([&](const auto& m) { m->KEYS()->SPLITE()->ENCK()->Item(0)->setVALUE(share); });
         },
         kShares},
        // ---- what the file holds beside its route's entries
        {"bidinfo.enc beside a plain bidinfo of another project", General | Province | Custom,
         [](GoodFile& f, const ScratchDir&) {
             BidEncDec::EncryptFileHexKey(f.file("bidinfo"), f.file("bidinfo.enc"), kRecordKey);
             f.add("bidinfo.enc");
             f.changeManifest([](const auto& m) { m->setXMBH("ZB-OTHER"); });
         },
         kShares},
        {"velfbxx.xml.enc beside a plain velfbxx.xml of another project", General | Province | Custom,
         [](GoodFile& f, const ScratchDir&) {
             BidEncDec::EncryptFileHexKey(f.file("velfbxx.xml"), f.file("velfbxx.xml.enc"), kRecordKey);
             f.add("velfbxx.xml.enc");
             f.changeLotFile(kProjectId.toUtf8(), "ZB-OTHER");
         },
         kLotFile},
        {"a stray YDZSJMINFO.enc of random bytes", General | Province | Custom,
         [](GoodFile& f, const ScratchDir&) {
             writeFile(f.file("YDZSJMINFO.enc"), QByteArray(48, '\x5a'));
             f.add("YDZSJMINFO.enc");
         },
         kIncomplete},
        {"custom password: a certificate the route never writes", Custom,
         [k](GoodFile& f, const ScratchDir&) {
             writeFile(f.file("keypublic.cer"), (certBody(k->supplierCert) + "\r\n").toLatin1());
             f.add("keypublic.cer");
         },
         kIncomplete},
        {"velfbxx.xml without xmid", General | Province | Custom,
         [](GoodFile& f, const ScratchDir&) { f.changeLotFile("xmid=\"" + kProjectId.toUtf8() + "\"", ""); }, kLotFile},
    };
}

QString verifyFile(const QString& file, const VerifyContext& c)
{
    QString message;
    return exportpack::VerifyExportedFile(file, message, c) ? QString() : message;
}

} // namespace

// The good file of every route passes, with and without the writer's
// record; openssl finds its signatures sound and its wrapped shares
// enveloped data.
TEST(CraftedBidFiles, GoodFileOfEveryRoutePasses)
{
    REQUIRE_ENC_PKI();
    SUITE_REQUIRE_TOOL("unzip");
    KeyScope key;
    for (const Route r : {General, Province, Custom}) {
        SCOPED_TRACE(nameOf(r));
        GoodFile f;
        ASSERT_TRUE(f.make(r));
        ASSERT_FALSE(f.written.isEmpty());
        VerifyContext known = f.context;
        known.written = &f.written;
        const QString file = f.zip("again.file");
        EXPECT_EQ(verifyFile(file, f.context), QString());
        EXPECT_EQ(verifyFile(file, known), QString());
        ScratchDir s;
        if (r == Custom) {
            EXPECT_EQ(f.order.mid(0, 2), (QStringList{"bidinfo", "velfbxx.xml"}));
            continue;
        }
        EXPECT_TRUE(opensslVerifies(s, readFile(f.file("sign")), signedContent(f)));
        const auto m = PackageRecords::readManifest(f.parts);
        EXPECT_TRUE(opensslVerifies(s, m->ENCFILES()->Item(0)->SIGN().toLatin1(),
                                    pieceSignedContent(f, md5sumOf(f.file(f.piece())))));
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(opensslPrint(s, m->KEYS()->SPLITE()->ENCK()->Item(i)->VALUE()).contains("pkcs7-envelopedData"))
                << "share " << i + 1;
    }
}

TEST(CraftedBidFiles, EachBreakRefusedWithItsMessage)
{
    REQUIRE_ENC_PKI();
    SUITE_REQUIRE_TOOL("unzip");
    KeyScope key;
    for (const Case& c : cases()) {
        for (const Route r : {General, Province, Custom}) {
            if (!(c.routes & r))
                continue;
            SCOPED_TRACE(std::string(c.name) + " / " + nameOf(r));
            GoodFile f;
            ASSERT_TRUE(f.make(r));
            ScratchDir s;
            c.change(f, s);
            if (c.outside)
                c.outside(f, s);
            const QString file = f.zip("crafted.file");
            // The archive is whole and holds what the case put there.
            const ToolResult listing = runTool("unzip", {"-l", file});
            ASSERT_EQ(listing.exitCode, 0);
            EXPECT_TRUE(QString::fromUtf8(listing.out).contains(f.order.last()));
            EXPECT_EQ(verifyFile(file, f.context), c.message) << "without the writer's record";
            VerifyContext known = f.context;
            known.written = &f.written;
            EXPECT_EQ(verifyFile(file, known), c.message) << "with the writer's record";
        }
    }
}

// A package listing two project documents (another project's first, the
// open project's last) is refused, as a .bin and inside a .file.
TEST(CraftedBidFiles, PackageWithTwoProjectDocuments)
{
    REQUIRE_ENC_PKI();
    SUITE_REQUIRE_TOOL("unzip");
    KeyScope key;
    ScratchDir dir;
    BidPackage p;
    p.write(dir.file("src"), dir.file("good.bin"));
    // The second document: another project's, listed first with its digest.
    BidPackage other;
    other.documentId = "ZB-OTHER";
    writeFile(dir.file("src/resources/tb/other.xml"), other.project());
    QByteArray list = readFile(dir.file("src/filelist.xml"));
    list.replace("<ANNEX>", "<ANNEX><FILE WJM=\"resources/tb/other.xml\" NRMC=\"o\" WJLB=\"1\" QMSJ=\"" + md5(other.project()).toLatin1()
                                + "\"/>");
    writeFile(dir.file("src/filelist.xml"), list);
    const QStringList entries = entryNames(dir.file("good.bin"));
    ASSERT_TRUE(ziplayer::writeArchive(dir.file("two.bin"), dir.file("src"),
                                       QStringList(entries) << "resources/tb/other.xml")
                    .ok());
    EXPECT_TRUE(QString::fromUtf8(runTool("unzip", {"-l", dir.file("two.bin")}).out).contains("resources/tb/other.xml"));
    VerifyContext c;
    c.projectId = kProjectId;
    c.supplierNo = kSupplier;
    c.recordKey = kRecordKey;
    EXPECT_EQ(verifyFile(dir.file("good.bin"), c), QString());
    EXPECT_EQ(verifyFile(dir.file("two.bin"), c), kProjectDocument);

    // The same package encrypted by the general CA's key.
    GoodFile f;
    ASSERT_TRUE(f.make(General));
    encpack::TEncPack pack;
    platform::ScriptedPrompter prompter;
    pack.prompter = &prompter;
    RunSetup s;
    fillPack(pack, f.dir.file("work"), s);
    pack.EncFile(dir.file("two.bin"), f.dir.file("two.file"), 7, QString());
    ASSERT_EQ(pack.ErrCode, 0);
    EXPECT_EQ(verifyFile(f.dir.file("two.file"), f.context), kProjectDocument);
    VerifyContext known = f.context;
    known.written = &pack.written;
    EXPECT_EQ(verifyFile(f.dir.file("two.file"), known), kProjectDocument);
}
