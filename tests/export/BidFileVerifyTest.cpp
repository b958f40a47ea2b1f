// The verifiers of exported bid files: one hand-built ".bin" or ".file" per
// message, each giving its exact text, with the verification folder gone
// afterwards in every case; a piece name that leaves the folder touches
// nothing outside it.

#include "tests/export/EncFixtures.h"

#include "common/BidEncDec.h"
#include "common/zip/ZipArchive.h"
#include "export/BidFileVerify.h"
#include "export/EncPackUnit.h"
#include "export/PackageRecords.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

using namespace enctest;
using namespace suite::test;
using exportpack::VerifyContext;

namespace {

// The default "7" matches the number EncryptedFile::make hands to EncFile, so a plain context()
// describes a file made with the default setup. The sfqm and written members keep their defaults
// here, and the tests that need them set them on the returned copy.
VerifyContext context(const QString& jmlx = QStringLiteral("7"))
{
    VerifyContext c;
    c.projectId = kProjectId;
    c.supplierNo = kSupplier;
    c.jmlx = jmlx;
    c.recordKey = kRecordKey;
    return c;
}

using Package = BidPackage;

// Lists files and folders alike, without the dot entries, so that two snapshots compare equal only
// when no name was added or removed between them.
QStringList privateTempEntries()
{
    return QDir(platform::privateTempDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

// Verifies through the routine the export roads use; the verification
// folder must be gone afterwards.
QString verify(const QString& file, const VerifyContext& c = context())
{
    // A snapshot is compared instead of expecting an empty folder, because entries that were there
    // before the call are no concern of this check.
    const QStringList before = privateTempEntries();
    // The marker text tells a message left alone from one that was written. A passing file must
    // leave the caller's string as it was, and a refused one must replace it. On success the
    // helper returns a null QString, which Qt compares equal to "", so the tables can write "" for
    // a file that passes.
    QString message = QStringLiteral("unchanged");
    const bool ok = exportpack::VerifyExportedFile(file, message, c);
    EXPECT_EQ(privateTempEntries(), before) << "verification folder left for " << file.toStdString();
    if (ok) {
        EXPECT_EQ(message, QStringLiteral("unchanged"));
        return QString();
    }
    EXPECT_NE(message, QStringLiteral("unchanged"));
    return message;
}

} // namespace

TEST(BidFileVerify, PackageMessages)
{
    struct Case {
        const char* name;
        std::function<void(Package&)> change;
        QString message;   // "" = passes
    };
    // Shared by the price rows, which differ in which lots are answered and which lot the price
    // belongs to, but must all end in the same text.
    const QString noPrice = QStringLiteral("文件校验出错，缺少报价！");
    // Messages differ by the number of exclamation marks, so the marks are part of what is tested:
    // 投标文件不完整 carries one mark for a missing filelist.xml, two for a missing listed file, three
    // for a wrong kind 57 digest and five for a missing project document. The replace calls must
    // match the fixture's text exactly, since a pattern that is not found changes nothing and a
    // row expecting "" could then pass without testing its point.
    const std::vector<Case> cases = {
        {"good", [](Package&) {}, ""},
        {"no filelist.xml", [](Package& p) { p.withManifest = false; }, "文件校验出错，投标文件不完整！"},
        {"WJLB not a number", [](Package& p) { p.kindText = "x"; }, "文件校验出错，投标数据文件不能正常解析！"},
        {"listed file missing", [](Package& p) { p.dropPdf = true; }, "文件校验出错，投标文件不完整！！"},
        {"kind 57 wrong digest", [](Package& p) { p.kind57Digest = QString(32, 'A'); }, "文件校验出错，投标文件不完整！！！"},
        {"kind 55 wrong digest passes", [](Package& p) { p.kind55Digest = QString(32, 'A'); }, ""},
        {"no work log", [](Package& p) { p.withWorkLog = false; }, "文件校验出错，没有生成日志文件！"},
        {"9-byte work log", [](Package& p) { p.workLog = "<TBWORK/>"; }, "文件校验出错，生成的日志文件有误！"},
        {"work log unreadable", [](Package& p) { p.workLog = "<TBWORK><XMBH>"; }, "文件校验出错，日志文件不能正常解析！"},
        {"work log of another project", [](Package& p) { p.workLog.replace("ZB2024-0715-001", "ZB-OTHER"); },
         "文件校验出错，日志文件错误！"},
        {"work log of another supplier", [](Package& p) { p.workLog.replace("GYS0001", "GYS0002"); },
         "文件校验出错，日志文件错误！！"},
        {"work log without a step", [](Package& p) { p.workLog.replace("<WORKITEM><SXH>1</SXH></WORKITEM>", ""); },
         "文件校验出错，日志文件错误！！！"},
        {"no project document", [](Package& p) { p.withProjectEntry = false; }, "文件校验出错，投标文件不完整！！！！！"},
        {"price missing", [](Package& p) { p.directories.replace("100.00", ""); }, noPrice},
        {"price column of an unanswered lot needs none",
         [](Package& p) { p.directories.replace("<BID>B1</BID>", "<BID>B2</BID>").replace("100.00", ""); }, ""},
        {"price for one answered lot of two passes",
         [](Package& p) { p.directories.replace("<BID>B1</BID>", "<BID>B1</BID><BID>B3</BID>"); }, ""},
        {"price only for the unanswered lot",
         [](Package& p) {
             p.directories.replace("<BID>B1</BID>", "<BID>B1</BID><BID>B2</BID>").replace("<BBH>B1</BBH>", "<BBH>B2</BBH>");
         },
         noPrice},
        {"no lots: a post without lot passes",
         [](Package& p) { p.directories.replace("<SYBDS><BID>B1</BID></SYBDS>", "").replace("<BBH>B1</BBH>", "<BBH/>"); },
         ""},
        {"no lots: a post of a lot does not count",
         [](Package& p) { p.directories.replace("<SYBDS><BID>B1</BID></SYBDS>", ""); }, noPrice},
        {"a content without price column needs none",
         [](Package& p) { p.directories.replace("<SJLX>Q</SJLX>", "<SJLX>C</SJLX>").replace("100.00", ""); }, ""},
        {"project unreadable", [](Package& p) { p.lots.replace("<SFXY>0</SFXY>", "<SFXY>x</SFXY>"); },
         "文件校验出错，数据文件不能正常解析！"},
    };
    // Each row gets its own folder and its own default Package, so one row's change cannot reach
    // the next. The change has to come before write, which turns the fields into the archive.
    for (const Case& c : cases) {
        ScratchDir dir;
        Package p;
        c.change(p);
        p.write(dir.file("src"), dir.file("bid.bin"));
        EXPECT_EQ(verify(dir.file("bid.bin")), c.message) << c.name;
    }
    ScratchDir dir;
    // The content opens with the signature of a ZIP entry but has no archive behind it, so the
    // refusal comes from unpacking and not from an unfamiliar first few bytes.
    writeFile(dir.file("damaged.bin"), "PK\x03\x04 not really");
    EXPECT_EQ(verify(dir.file("damaged.bin")), QStringLiteral("文件校验出错，不能正常解压！"));
    // The anonymous-review kinds are not verified.
    EXPECT_EQ(verify(dir.file("damaged.wzs")), QString());
    // Neither of these two files was created, so the pass shows that the ending decides before the
    // content matters. The upper-case form shows that the case of the ending makes no difference.
    EXPECT_EQ(verify(dir.file("damaged.MZS")), QString());
}

namespace {

// A good encrypted bid file of the package, made by the USB-key route, then
// taken apart in folder `parts` for the cases to change and put together.
struct EncryptedFile {
    ScratchDir dir;
    QString parts;
    // Entry names in archive order, as zip() will write them. A file added to parts is packed only
    // if its name is added here too, while a name whose file was deleted is skipped.
    QStringList order;
    // Taken from the last entry of the archive, so it relies on the encrypted piece being written
    // after the records. The cases that damage the piece all go through this name.
    QString piece;

    exportpack::WrittenBidFile written;   // what the component says it wrote

    // Runs the real export once: registers the token, writes the package, lets TEncPack encrypt
    // it, then unpacks the result. It returns false instead of asserting, because a fatal gtest
    // assertion cannot be used in a function that returns a value; callers wrap it in ASSERT_TRUE.
    // Passing a changed package puts the fault inside the encryption, while the cases that edit
    // parts put it outside.
    bool make(const Package& package = Package(), const RunSetup& s = RunSetup())
    {
        registerToken(pki()->tokenFolder);
        package.write(dir.file("src"), dir.file("ZB_GYS.bin"));
        encpack::TEncPack pack;
        // The pack holds only a pointer to the prompter, so the prompter has to stay alive until
        // EncFile has returned.
        platform::ScriptedPrompter prompter;
        pack.prompter = &prompter;
        QDir().mkpath(dir.file("work"));
        fillPack(pack, dir.file("work"), s);
        pack.EncFile(dir.file("ZB_GYS.bin"), dir.file("good.file"), 7, QString());
        if (pack.ErrCode != 0)
            return false;
        // Kept in the struct because pack ends with this function, while the tests later point
        // VerifyContext::written at this record.
        written = pack.written;
        parts = dir.file("parts");
        if (!ziplayer::extractAll(dir.file("good.file"), parts).ok())
            return false;
        order = entryNames(dir.file("good.file"));
        piece = order.last();
        return true;
    }
    // Builds an archive from whatever the case left in parts, so it has to run after the change.
    // For example, after "sign" is deleted its name is still in order, but the isFile test drops
    // it and the archive simply lacks that entry.
    QString zip(const QString& name) const
    {
        QStringList present;
        for (const QString& n : order)
            if (QFileInfo(parts + "/" + n).isFile())
                present << n;
        const QString target = dir.file(name);
        EXPECT_TRUE(ziplayer::writeArchive(target, parts, present).ok());
        return target;
    }
    // Puts name.enc, the file encrypted under the record key, in its place.
    void encryptUnderRecordKey(const QString& name)
    {
        // The plain file is deleted after encryption so that only the .enc form is packed; with
        // both present a pass would not show that the encrypted one was read. The old name may
        // stay in order, since zip() skips it.
        BidEncDec::EncryptFileHexKey(parts + "/" + name, parts + "/" + name + ".enc", kRecordKey);
        QFile::remove(parts + "/" + name);
        // Index 1 puts the new entry second and leaves the first entry of the archive where it
        // was. zip() would not pack the file without this.
        order.insert(1, name + ".enc");
    }
    // Rewrites bidinfo after a change of its document.
    void changeManifest(const std::function<void(const model::BIDINFO::IXMLBIDINFO&)>& change) const
    {
        // The change works on the live document, so whatever its setters do is what writeManifest
        // stores. Going through PackageRecords keeps the record readable, and the verifier then
        // meets the altered value and not a broken encoding.
        const auto m = PackageRecords::readManifest(parts);
        QFile::remove(parts + "/bidinfo.xml");
        change(m);
        EXPECT_TRUE(PackageRecords::writeManifest(m, parts));
    }
};

} // namespace

// Each row takes a freshly made good file, alters one thing in its folder, packs it again and
// compares the exact message. The rows that expect "" show which variations are allowed, such as a
// record stored in its encrypted form.
TEST(BidFileVerify, EncryptedFileMessages)
{
    REQUIRE_ENC_PKI();
    SUITE_REQUIRE_TOOL("unzip");
    KeyScope key;
    struct Case {
        const char* name;
        std::function<void(EncryptedFile&)> change;
        QString message;
        // Rows that give only three values get "7". The value goes into both the run setup and the
        // verify context, so the file is checked as the kind it was made as.
        QString jmlx = QStringLiteral("7");
    };
    // The marks differ in width as well as number: keypublic.cer gives two ASCII marks and
    // velfbxx.xml three, while a missing bidinfo gives one full-width mark and a missing piece
    // four. Retyping a message with the other width breaks the comparison.
    const std::vector<Case> cases = {
        {"good", [](EncryptedFile&) {}, ""},
        {"bidinfo missing", [](EncryptedFile& f) { QFile::remove(f.parts + "/bidinfo"); }, "文件校验出错，文件不完整！"},
        {"velfbxx.xml missing", [](EncryptedFile& f) { QFile::remove(f.parts + "/velfbxx.xml"); },
         "文件校验出错，文件不完整!!!"},
        {"keypublic.cer missing where the supplier holds a share",
         [](EncryptedFile& f) { QFile::remove(f.parts + "/keypublic.cer"); }, "文件校验出错，文件不完整!!", "1"},
        // Step 4 asks no certificate of the older layout; its route writes one,
        // so the file without it is incomplete all the same.
        {"keypublic.cer missing in the older layout (-1)",
         [](EncryptedFile& f) { QFile::remove(f.parts + "/keypublic.cer"); }, "文件校验出错，文件不完整!!", "-1"},
        {"bidinfo damaged", [](EncryptedFile& f) { writeFile(f.parts + "/bidinfo", "@@@@ not base64"); },
         "文件校验出错，解密文件出错！！！"},
        {"no pieces listed",
         [](EncryptedFile& f) { f.changeManifest([](const auto& m) { m->ENCFILES()->Clear(); }); },
         "文件校验出错，文件验签失败！"},
        {"piece missing", [](EncryptedFile& f) { QFile::remove(f.parts + "/" + f.piece); },
         "文件校验出错，文件不完整！！！！"},
        {"file key unusable",
         [](EncryptedFile& f) { f.changeManifest([](const auto& m) { m->KEYS()->setCODE("not a key"); }); },
         "文件校验出错，解密文件出错！！！！！"},
        {"digest record missing", [](EncryptedFile& f) { QFile::remove(f.parts + "/BinMDigest.xml.enc"); },
         "文件校验出错，文件不完整(smdigestTmp)！"},
        {"digest record damaged",
         [](EncryptedFile& f) {
             // The junk is encrypted under the correct record key, so decryption works and it is
             // the content that fails. That separates this row, which ends in smdigestFile, from
             // the missing record, which ends in smdigestTmp.
             writeFile(f.parts + "/x", "@@@ no record");
             BidEncDec::EncryptFileHexKey(f.parts + "/x", f.parts + "/BinMDigest.xml.enc", kRecordKey);
             QFile::remove(f.parts + "/x");
         },
         "文件校验出错，文件不完整(smdigestFile)！"},
        {"digest of another package",
         [](EncryptedFile& f) {
             // Thirty-two letters A have the length of an MD5 in hex, so the record is well formed
             // and is refused only because its value is not that of the package.
             const auto r = model::MDIGEST::NewMDIGEST();
             r->setMD5VALUE(QString(32, 'A'));
             PackageRecords::writeDigestRecord(r, f.parts);
         },
         "文件校验出错，投标BIN文件不一直！"},
        {"bidinfo.enc in place of bidinfo", [](EncryptedFile& f) { f.encryptUnderRecordKey("bidinfo"); }, ""},
        {"velfbxx.xml.enc in place of velfbxx.xml", [](EncryptedFile& f) { f.encryptUnderRecordKey("velfbxx.xml"); },
         ""},
        // A record that does not decrypt counts as absent.
        {"bidinfo.enc that does not decrypt",
         [](EncryptedFile& f) {
             writeFile(f.parts + "/bidinfo.enc", "short");
             QFile::remove(f.parts + "/bidinfo");
             // Without this line zip() would leave bidinfo.enc out, and the row would merely
             // repeat "bidinfo missing", which expects the same message.
             f.order.insert(1, "bidinfo.enc");
         },
         "文件校验出错，文件不完整！"},
    };
    for (const Case& c : cases) {
        EncryptedFile f;
        RunSetup s;
        s.jmlx = c.jmlx;
        ASSERT_TRUE(f.make(Package(), s)) << c.name;
        c.change(f);
        VerifyContext verifyAs = context(c.jmlx);
        // Copied from the setup the file was made with, so that a refusal comes from the row's
        // change and not from a context that disagrees with the file.
        verifyAs.sfqm = s.sfqm;
        EXPECT_EQ(verify(f.zip("out.file"), verifyAs), c.message) << c.name;
    }

    // An archive that cannot be unpacked, whole or cut short.
    EncryptedFile f;
    ASSERT_TRUE(f.make());
    const QByteArray good = readFile(f.dir.file("good.file"));
    writeFile(f.dir.file("damaged.file"), "PK\x03\x04 not really");
    // A ZIP keeps its central directory at the end, so the first half of a good archive has intact
    // entries but no index. The upper-case ending also checks that .FILE is handled like .file.
    writeFile(f.dir.file("cut.FILE"), good.left(good.size() / 2));
    for (const char* name : {"damaged.file", "cut.FILE"})
        EXPECT_EQ(verify(f.dir.file(name)), QStringLiteral("文件校验出错，不能正常解压！")) << name;
}

namespace {

// A detached signature by the supplier's key over other bytes, Base64 in
// one line, as openssl makes it.
QString signatureOverOtherBytes(const ScratchDir& dir)
{
    writeFile(dir.file("other.txt"), "not what was signed");
    // The signer and key are the supplier's own and the signature is valid for other.txt, so only
    // the mismatch with the signed bytes can cause a refusal. The -binary option stops openssl
    // from converting line ends before it hashes. Callers add "\r\n" for the sign file but not for
    // a SIGN attribute.
    const ToolResult r = runTool("openssl", {"cms", "-sign", "-binary", "-md", "sha256", "-in", dir.file("other.txt"),
                                             "-signer", pki()->supplierCert, "-inkey", pki()->supplierKey, "-outform",
                                             "DER", "-out", dir.file("other.sig")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromLatin1(readFile(dir.file("other.sig")).toBase64());
}

// Items count from 0, so this is the first listed piece. The document is saved once change
// returns, and a wrapper lambda that captures by reference is fine because it runs before this
// call ends.
void changeFirstPiece(EncryptedFile& f, const std::function<void(const model::BIDINFO::IXMLBIDINFO_ENCFILES_FILES&)>& change)
{
    f.changeManifest([&](const auto& m) { change(m->ENCFILES()->Item(0)); });
}

} // namespace

// A good encrypted bid file as the export wrote it, damaged one way at a
// time: each damage is refused with its message, by what the file proves of
// itself, or (marked) by what the export knows it wrote; the good file
// passes with and without that knowledge. The packed project document of
// another project or supplier is refused through both verifiers.
TEST(BidFileVerify, DamagedExportedFilesAreRefused)
{
    REQUIRE_ENC_PKI();
    SUITE_REQUIRE_TOOL("unzip");
    KeyScope key;
    const QString incomplete = QStringLiteral("文件校验出错，文件不完整！！！！");
    const QString signature = QStringLiteral("文件校验出错，文件验签失败！");
    const QString manifest = QStringLiteral("文件校验出错，解密文件出错！！！");
    const QString lotFile = QStringLiteral("文件校验出错，文件不完整!!!");
    // Unless a row is marked, it is verified twice and must give the same message both times: once
    // with the record of what was written and once without it.
    struct Case {
        const char* name;
        std::function<void(EncryptedFile&)> change;
        QString message;
        bool onlyWhatWasWritten = false;   // the file alone cannot show it
    };
    const std::vector<Case> cases = {
        {"good", [](EncryptedFile&) {}, ""},
        {"sign over other bytes", [](EncryptedFile& f) { writeFile(f.parts + "/sign", (signatureOverOtherBytes(f.dir) + "\r\n").toLatin1()); },
         signature},
        {"sign damaged", [](EncryptedFile& f) { writeFile(f.parts + "/sign", "MIIB@@not a signature\r\n"); }, signature},
        {"sign missing", [](EncryptedFile& f) { QFile::remove(f.parts + "/sign"); }, signature},
        {"keypublic.cer replaced",
         [](EncryptedFile& f) { writeFile(f.parts + "/keypublic.cer", (certBody(pki()->agencyRsaCert) + "\r\n").toLatin1()); },
         signature},
        {"velfbxx.xml of another project",
         [](EncryptedFile& f) {
             QByteArray x = readFile(f.parts + "/velfbxx.xml");
             writeFile(f.parts + "/velfbxx.xml", x.replace("ZB2024-0715-001", "ZB-OTHER"));
         },
         lotFile},
        {"velfbxx.xml not a lot file", [](EncryptedFile& f) { writeFile(f.parts + "/velfbxx.xml", "<other/>"); }, lotFile},
        {"velfbxx.xml naming another lot",
         [](EncryptedFile& f) {
             QByteArray x = readFile(f.parts + "/velfbxx.xml");
             writeFile(f.parts + "/velfbxx.xml", x.replace("bid=\"B1\"", "bid=\"B2\""));
         },
         lotFile, true},
        {"a plain share changed",
         [](EncryptedFile& f) {
             // Swaps the first character for another digit: a share starting with "0" then starts
             // with "1", and one starting with "7" starts with "0". The value is certain to change
             // while its length stays the same.
             f.changeManifest([](const auto& m) {
                 const auto d = m->KEYS()->SPLITE()->DECK()->Item(1);
                 QString v = d->VALUE();
                 v[0] = v[0] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
                 d->setVALUE(v);
             });
         },
         manifest},
        {"a share dropped",
         [](EncryptedFile& f) {
             f.changeManifest([](const auto& m) { m->KEYS()->SPLITE()->ENCK()->Delete(2); });
         },
         manifest},
        {"the supplier's wrapped share replaced by its plain one",
         [](EncryptedFile& f) {
             // Item(2) is the third share in both lists. The wrapped value is overwritten by its
             // plain counterpart, so the two lists still have matching counts and only the content
             // of the entry is wrong.
             f.changeManifest([](const auto& m) {
                 m->KEYS()->SPLITE()->ENCK()->Item(2)->setVALUE(m->KEYS()->SPLITE()->DECK()->Item(2)->VALUE());
             });
         },
         manifest},
        {"bidinfo of another project", [](EncryptedFile& f) { f.changeManifest([](const auto& m) { m->setXMBH("ZB-OTHER"); }); },
         manifest},
        {"a piece with a trailing byte",
         [](EncryptedFile& f) {
             QFile piece(f.parts + "/" + f.piece);
             // A failed assertion here leaves only the lambda; the loop goes on and verifies the
             // unchanged file. The QFile is closed when the lambda ends, so the extra byte is on
             // disk before zip() reads the piece.
             ASSERT_TRUE(piece.open(QIODevice::Append));
             piece.write("x");
         },
         incomplete},
        {"an extra piece nobody listed",
         [](EncryptedFile& f) {
             // The name is copied first because replace changes the string in place, and f.piece
             // is still needed as the source of the copy. The manifest is left alone, so the extra
             // piece is packed without being listed.
             const QString extra = QString(f.piece).replace("$000.enc", "$001.enc");
             QFile::copy(f.parts + "/" + f.piece, f.parts + "/" + extra);
             f.order << extra;
         },
         incomplete},
        {"SIZE no longer the piece's", [](EncryptedFile& f) { changeFirstPiece(f, [](const auto& p) { p->setSIZE(p->SIZE() + 16); }); },
         incomplete},
        {"SIGN of other bytes",
         [](EncryptedFile& f) {
             const QString other = signatureOverOtherBytes(f.dir);
             changeFirstPiece(f, [&](const auto& p) { p->setSIGN(other); });
         },
         signature},
        {"SIGN emptied where the tender signs", [](EncryptedFile& f) { changeFirstPiece(f, [](const auto& p) { p->setSIGN(""); }); },
         signature},
    };
    for (const Case& c : cases) {
        EncryptedFile f;
        ASSERT_TRUE(f.make()) << c.name;
        c.change(f);
        const QString file = f.zip("out.file");
        VerifyContext known = context();
        known.sfqm = "1";
        known.written = &f.written;
        EXPECT_EQ(verify(file, known), c.message) << c.name;
        VerifyContext alone = context();
        alone.sfqm = "1";
        // A lot file changed from B1 to B2 still belongs to the right project, so the file by
        // itself passes; only the comparison with the written record exposes it. Expecting the
        // pass here pins down that limit.
        if (!c.onlyWhatWasWritten) {
            EXPECT_EQ(verify(file, alone), c.message) << c.name << " (the file alone)";
        } else {
            EXPECT_EQ(verify(file, alone), QString()) << c.name << " passes where nothing is known of the writing";
        }
    }

    // The packed project document of another project or supplier, through
    // the package verifier and through the encrypted file around it.
    const QString project = QStringLiteral("文件校验出错，投标文件不完整！！！！！");
    for (const bool otherProject : {true, false}) {
        SCOPED_TRACE(otherProject ? "another project" : "another supplier");
        Package p;
        (otherProject ? p.documentId : p.documentSupplier) = "OTHER";
        // The wrong id is already in the package when it is encrypted, so the outer layers are
        // made around it and agree with it. The refusal has to come from the package check that
        // runs after decryption.
        EncryptedFile f;
        ASSERT_TRUE(f.make(p));
        EXPECT_EQ(verify(f.dir.file("ZB_GYS.bin")), project);
        VerifyContext known = context();
        known.written = &f.written;
        EXPECT_EQ(verify(f.dir.file("good.file"), known), project);
    }
}

// A piece name that is no bare file name is an incomplete file; the file
// planted beside the verification folder under that name is left as it was
// and nothing is written next to it.
TEST(BidFileVerify, PieceNameLeavingTheFolder)
{
    REQUIRE_ENC_PKI();
    SUITE_REQUIRE_TOOL("unzip");
    KeyScope key;
    EncryptedFile f;
    ASSERT_TRUE(f.make());
    // The order list still holds the old name, so zip() packs no piece at all. The manifest then
    // names "../x.enc", which seen from the folder v is the planted file: a test for mere
    // existence would find it and go on.
    QFile::rename(f.parts + "/" + f.piece, f.parts + "/x.enc");
    f.changeManifest([](const auto& m) { m->ENCFILES()->Item(0)->setText("../x.enc"); });
    const QString file = f.zip("out.file");
    ScratchDir outer;
    const QByteArray planted("planted beside the folder");
    writeFile(outer.file("x.enc"), planted);
    QDir().mkpath(outer.file("v"));
    QString message;
    // Called directly, not through verify(), because the test has to choose the working folder and
    // know what lies beside it.
    EXPECT_FALSE(exportpack::JYWZX_FILE(file, outer.file("v"), message, context()));
    EXPECT_EQ(message, QStringLiteral("文件校验出错，文件不完整！！！！"));
    EXPECT_EQ(readFile(outer.file("x.enc")), planted);
    // The single remaining entry also shows that v, created just before the call, has been removed
    // although the verification failed.
    EXPECT_EQ(QDir(outer.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"x.enc"});
}

// A custom-password file (reduced manifest, no digest record) skips the
// digest step, but its package must still pass the package verifier.
TEST(BidFileVerify, CustomPasswordFile)
{
    // The file is put together by hand, without a token or certificates, so this test does not ask
    // for the key fixtures the encrypted-file tests need.
    KeyScope key;
    for (const bool goodPackage : {true, false}) {
        ScratchDir dir;
        Package p;
        if (!goodPackage)
            p.kind57Digest = QString(32, 'B');
        p.write(dir.file("src"), dir.file("ZB_GYS.bin"));
        const QString parts = dir.file("parts");
        QDir().mkpath(parts);
        const QString pieceKey = md5("secret");
        QStringList pieces;
        // The chunk size is 20 × 1024 × 1024 bytes. The manifest below lists only pieces[0], so
        // the package has to stay small enough for a single piece.
        ASSERT_EQ(BidEncDec::SplitAndEncryptFile(dir.file("ZB_GYS.bin"), parts, 20971520, pieces, pieceKey), 1);
        const auto m = model::BIDINFO::NewBIDINFO();
        const auto f = m->ENCFILES()->Add();
        // The size is that of the encrypted piece on disk, not of the package, and the text below
        // is the bare file name because a name with a folder part is refused.
        f->setSIZE(double(QFileInfo(pieces[0]).size()));
        f->setDATE("2024-07-15 10:30:00:000");
        f->setSIGN("");
        f->setText(QFileInfo(pieces[0]).fileName());
        const QStringList shares = BidEncDec::SplitKey(BidEncDec::HexToKeyBytes(pieceKey), 2);
        // Three shares are read, so SplitKey has to return at least that many. XH counts from 1
        // while the list counts from 0, and the ENCK values stay empty because no share is wrapped
        // for a certificate.
        for (int i = 0; i < 3; ++i) {
            const auto d = m->KEYS()->SPLITE()->DECK()->Add();
            d->setXH(i + 1);
            d->setVALUE(shares[i]);
            d->setKEYUSER("NO");
            const auto e = m->KEYS()->SPLITE()->ENCK()->Add();
            e->setXH(i + 1);
            e->setVALUE("");
            e->setKEYUSER("NO");
        }
        m->KEYS()->setCODE(pieceKey);
        m->setGYSID(kSupplier);
        m->setGYSCAID("secret");
        m->setXMBH(kProjectId);
        ASSERT_TRUE(PackageRecords::writeManifest(m, parts, PackageRecords::RecordForm::CustomPassword));
        // The xmid has to be the project of the context, since a lot file of another project is
        // refused before the package is looked at.
        writeFile(parts + "/velfbxx.xml", "<velfbxx xmid=\"" + kProjectId.toUtf8() + "\" gyskeyid=\"\"><fbxx bid=\"B1\"/></velfbxx>");
        // No sign, keypublic.cer or digest record is packed, so the good round also shows that
        // this kind passes without them.
        ASSERT_TRUE(ziplayer::writeArchive(dir.file("cp.file"), parts,
                                           {"bidinfo", "velfbxx.xml", QFileInfo(pieces[0]).fileName()})
                        .ok());
        EXPECT_EQ(verify(dir.file("cp.file"), context("128")),
                  goodPackage ? QString() : QStringLiteral("文件校验出错，投标文件不完整！！！"));
    }
}
