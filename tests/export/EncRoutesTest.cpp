// The cloud-certificate route end to end against the fake mutual-recognition
// service and the staged envelope tools, read back with unzip, openssl,
// base64 and jq; its failure table; and the scan-code route over a
// stand-in of the mobile-certificate client. After each route no file of
// the log, temp or work folders holds the file key or a share.

#include "tests/export/EncFixtures.h"
#include "tests/export/ZzhlService.h"

#include "common/log4me.h"
#include "export/BidFileVerify.h"
#include "export/EncPackUnit.h"
#include "export/EncRoutes.h"
#include "export/MobileCertClient.h"
#include "export/PackageRecords.h"
#include "export/ShowEwmnrZzhl.h"
#include "export/Velfbxx.h"
#include "export/ca/Unit_Dunmere_YDZS.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <functional>

using namespace encpack;
using namespace enctest;
using namespace suite::test;
using namespace zzhltest;

namespace {

// The parentheses here are full-width while CloudRun's default supplierName has half-width ones,
// so a run with the defaults already passes through the tolerant name comparison.
const QString kOrgName = QStringLiteral("某某建设（集团）有限公司");
// The blanks at both ends are deliberate input: the cloud route's GYSCAID "3_MA6C00000" and the
// gyskeyid "MA6C00000" in velfbxx.xml are expected without them.
const QString kOrgCode = QStringLiteral(" MA6C00000 ");

// The logger on, into a folder of the test's own.
struct LogScope {
    // As a member it is destroyed after the destructor's body, so the logger has stopped before
    // its folder goes.
    ScratchDir program;
    LogScope()
    {
        // The ini has to be in place before the start, which is handed nothing but the folder; its
        // path "logs" is the folder that folder() returns.
        writeFile(program.file("log4me.ini"), "[log4me]\npath=logs\nlevel=info\n");
        log4me::log4meStart(program.path());
    }
    ~LogScope() { log4me::log4meStop(); }
    QString folder() const { return program.file("logs"); }
    QString text() const
    {
        QByteArray all;
        for (const QFileInfo& f : QDir(folder()).entryInfoList(QDir::Files))
            all += readFile(f.filePath());
        // Decoded once over the joined bytes of the log files, so a test can search names and
        // values without knowing which file they went to.
        return QString::fromUtf8(all);
    }
};

// The project and supplier match what both go() methods put into XMBH and GYSBH. jmlx and sfqm
// have to be those of the run being verified; the scan-code tests leave sfqm null.
exportpack::VerifyContext verifyContext(const QString& jmlx, const QString& sfqm = QString())
{
    exportpack::VerifyContext c;
    c.projectId = kProjectId;
    c.supplierNo = kSupplier;
    c.jmlx = jmlx;
    c.sfqm = sfqm;
    c.recordKey = kRecordKey;
    return c;
}

// Files under the folders that hold any of the texts (grep -r -l -F).
QStringList filesHolding(const QStringList& folders, const QStringList& texts)
{
    // With -F the texts are literal, so a "+" in a Base64 value is no pattern. Each text gets its
    // own -e, which also keeps one that begins with "-" from being read as an option. An empty
    // text would match any line.
    QStringList args{"-r", "-l", "-F"};
    for (const QString& t : texts)
        args << "-e" << t;
    for (const QString& f : folders)
        if (QFileInfo(f).isDir())
            args << f;
    // grep exits with 1 when nothing matches, which is the result the callers hope for, so the
    // answer is taken from the printed file names and not from the exit code.
    const ToolResult r = runTool(QStringLiteral("grep"), args);
    return QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
}

// No file under the folders holds the file key or a share of the manifest.
void expectNoKeyIn(const QStringList& folders, const ManifestView& v)
{
    // The texts are read from the finished bid file's manifest, so this works only after a
    // successful run whose manifest has three shares.
    const QStringList holders = filesHolding(folders, {v.code, v.deck[0].value, v.deck[1].value, v.deck[2].value});
    EXPECT_TRUE(holders.isEmpty()) << holders.join(',').toStdString();
}

QStringList transientFiles(const QString& work)
{
    QStringList left;
    // The "$" catches the pieces of the package, such as a name ending in ".bin$000" with or
    // without ".enc", and the prefix test catches both YDZSJMINFO and YDZSJMINFO.enc. Files such
    // as velfbxx.xml and keypublic_dljg.cer are not counted, as they may stay in the work folder.
    for (const QString& n : QDir(work).entryList(QDir::Files))
        if (n.contains('$') || n == "sign" || n == "bidinfo" || n.startsWith("YDZSJMINFO") || n == "BinMDigest.xml")
            left << n;
    return left;
}

QString stagedTool(const char* name)
{
    return stageDir() + "/tool/Encryption/" + QString::fromLatin1(name);
}

QString script(const QString& path, const QByteArray& body)
{
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    // Set after writing, since the route starts the script as a program and a newly written file
    // is not executable.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// What the bidder's app reports after the scan.
QJsonObject scanOf(const QString& algorithm, const QString& encryptionCert, const QString& orgName = kOrgName)
{
    QJsonObject o{{"personalName", "张三"},
                  {"telephoneNumber", "13800000000"},
                  {"idCardHash", "9f86d081884c7d65"},
                  {"orgCode", kOrgCode},
                  {"orgName", orgName},
                  {"encryptionUserType", "1"},
                  {"caOrgCode", "CA-01"},
                  {"signatureCert", certBody(pki()->supplierCert)},
                  {"signatureCertSn", "5A3F0002"},
                  {"encryptionCertSn", "5A3F0001"}};
    if (!algorithm.isNull())
        o.insert("publicKeyAlgorithm", algorithm);
    if (!encryptionCert.isNull())
        o.insert("encryptionCert", encryptionCert);
    return o;
}

// One run of the cloud route in folders of its own, against its own service.
struct CloudRun {
    ScratchDir work;
    ScratchDir out;
    ScratchDir temp;
    QString package;
    QString target;
    platform::ScriptedPrompter prompter;
    ZzhlService service;
    TShowEwmnrZzhl dialog;
    TEncRouteContext context;
    QString jmlx = QStringLiteral("3");
    QString sfqm = QStringLiteral("0");
    QString supplierName = QStringLiteral("某某建设(集团)有限公司");
    QJsonObject scan;
    bool ownStates = false;   // the scan-state answers set by the test itself
    // Means that go() has not run yet; go() replaces it with the pack's ErrCode, where 0 is
    // success.
    int code = -1;

    CloudRun()
    {
        // The package exists from construction on, so that a failure row can delete it again
        // before go().
        BidPackage().write(out.file("src"), out.file("ZB2024-0715-001_GYS0001.bin"));
        package = out.file("ZB2024-0715-001_GYS0001.bin");
        target = out.file("ZB2024-0715-001_GYS0001.file");
        dialog.prompter = &prompter;
        dialog.timings = fastTimings();
        dialog.getJmQrzt = service.stateUrl();
        context.qrDialog = &dialog;
        context.getJmQrcode = service.qrUrl();
        context.encryptGmExe = stagedTool("kelvoran");
        context.encryptRsaExe = stagedTool("rosquin");
        context.tempDir = temp.path();
        // A usable QR answer by default; the rows about a bad QR answer replace it before go().
        service.answerQr(qrBody("QR-1"));
        // Goes with the default jmlx "3": an RSA certificate under algorithm "01", which the
        // rosquin tool wraps.
        scan = scanOf("01", certBody(pki()->agencyRsaCert));
    }
    // The fields are read here and not in the constructor, so a test can change jmlx, scan,
    // supplierName or the context up to this call. velfbxx.xml has to be in the work folder before
    // EncFile runs.
    int go()
    {
        // Queued this late because the tests replace scan after construction. The dialog gets "0",
        // then "1", then "3" with the scan, which makes three state queries in a good run. A test
        // that sets its own answers has to set ownStates, or they would be overwritten here.
        if (!ownStates)
            service.answerStates({stateAnswer("0"), stateAnswer("1")}, stateAnswer("3", scan));
        exportpack::VelfbxxInfo lots;
        lots.xmid = kProjectId;
        lots.bmgysxh = "7";
        lots.file_version = "1";
        lots.lots.append({"B1", QString(), false});
        exportpack::writeVelfbxx(work.file("velfbxx.xml"), lots);
        TEncPack pack;
        pack.prompter = &prompter;
        pack.routeContext = &context;
        pack.JMLX = jmlx;
        pack.SFQM = sfqm;
        pack.AppGovern = QStringLiteral("GongYong");
        pack.setProjectTempPath(work.path());
        pack.GYSBH = kSupplier;
        pack.XMBH = kProjectId;
        pack.GYSMC_EGP = supplierName;
        // This runs again for each CloudRun and ScanRun, so registering has to bear repetition. It
        // comes before EncFile, whose third argument picks the route: 15 here, 11 in
        // ScanRun::go().
        registerEncRoutes();
        pack.EncFile(package, target, 15, out.path());
        code = pack.ErrCode;
        return code;
    }
    // Each prompt becomes one string of kind, caption and text joined by "|", so a table row can
    // state its prompts as a list, and the comparison covers their order and number too.
    QStringList shown() const
    {
        QStringList s;
        for (const auto& m : prompter.shown())
            s << m.kind + "|" + m.caption + "|" + m.text;
        return s;
    }
};

// The scan-code record inside YDZSJMINFO.enc, opened with openssl under
// the record key and base64.
QByteArray scanRecordOf(const QString& unzipped)
{
    // openssl takes the -K key as hex digits, and ECB needs no -iv. It strips the padding itself,
    // and what remains is the Base64 text of the record. A failure here does not stop the test;
    // the caller asserts that the result is not empty.
    const ToolResult plain = runTool("openssl", {"enc", "-d", "-aes-128-ecb", "-K", kRecordKey, "-in",
                                                 unzipped + "/YDZSJMINFO.enc"});
    EXPECT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    return base64Decode(plain.out);
}

// Element names of the record at one level, in order: under the root, or
// under the named element.
QStringList childrenOf(const QByteArray& xml, const QString& parent)
{
    QXmlStreamReader r(xml);
    QStringList names;
    int depth = 0;
    int inside = -1;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            if (inside < 0 && (parent.isEmpty() ? depth == 1 : r.name() == parent))
                inside = depth;
            else if (inside > 0 && depth == inside + 1)
                names << r.name().toString();
        } else if (r.isEndElement()) {
            // Compared before the decrement, while depth is still that of the element being
            // closed.
            if (depth == inside)
                inside = -2;
            --depth;
        }
    }
    return names;
}

// XPath string() takes the first node that matches and gives an empty text when there is none, so
// a wrong path shows up as an empty value and not as an error. It reads attributes as well, as in
// "/velfbxx/@gyskeyid".
QString elementText(const QByteArray& xml, const QString& path)
{
    const ToolResult r = runTool("xmllint", {"--xpath", "string(" + path + ")", "-"}, xml);
    QString text = QString::fromUtf8(r.out);
    // xmllint may end its output with a newline of its own. Just one is removed, so a further one
    // that belongs to the value would still be noticed.
    if (text.endsWith('\n'))
        text.chop(1);
    return text;
}

} // namespace

// The whole route against the fake service (scan states "0", "1", then
// "3"): Rosquin for an RSA certificate (key users "3": the supplier's share
// FD3) and Kelvoran for an SM2 one, also when the scan names no algorithm
// (older layout "-1": FD2). The file passes the verifier; the record opens
// under the record key in first-access order; the wrapped share opens with
// the test key to its plain share.
TEST(EncRoutes, CloudRouteEndToEnd)
{
    REQUIRE_ENC_PKI();
    for (const char* tool : {"unzip", "jq", "xmllint", "grep"})
        SUITE_REQUIRE_TOOL(tool);
    ASSERT_TRUE(QFileInfo(stagedTool("kelvoran")).isExecutable());
    KeyScope key;
    const struct Case {
        const char* jmlx;
        const char* sfqm;
        QString algorithm;   // null: absent from the scan
        bool sm2;
        // Counted from 0, while the record's elements count from 1: 2 stands for FD3 and 1 for
        // FD2.
        int wrapped;         // the share that is wrapped
    } cases[] = {{"3", "0", "01", false, 2}, {"-1", "1", QString(), true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jmlx);
        // New for each case and declared before the run, so the logger outlasts the route and the
        // log searched at the end holds this case alone.
        LogScope log;
        CloudRun run;
        run.jmlx = c.jmlx;
        run.sfqm = c.sfqm;
        run.scan = scanOf(c.algorithm, certBody(c.sm2 ? pki()->agencySm2Cert : pki()->agencyRsaCert));
        // Fatal, unlike most checks below, because everything after it reads the bid file this run
        // wrote.
        ASSERT_EQ(run.go(), 0) << run.shown().join('\n').toStdString();
        EXPECT_TRUE(run.shown().isEmpty()) << run.shown().join('\n').toStdString();
        // One query for each of "0", "1" and "3"; a fourth would mean that the polling went on
        // after the scan was complete.
        EXPECT_EQ(run.service.count(kStatePath), 3);

        // The archive and the verifier.
        const QStringList entries = entryNames(run.target);
        ASSERT_EQ(entries.size(), 7) << entries.join(',').toStdString();
        // Six names are fixed, together with their order in the archive. The seventh entry is the
        // encrypted piece, whose name is not known beforehand and is checked by its pattern.
        EXPECT_EQ(entries.mid(0, 6), (QStringList{"BinMDigest.xml.enc", "bidinfo", "keypublic.cer", "sign", "velfbxx.xml",
                                                  "YDZSJMINFO.enc"}));
        EXPECT_TRUE(QRegularExpression(R"(^[0-9A-F]{32}\.bin\$000\.enc$)").match(entries[6]).hasMatch()) << entries[6].toStdString();
        QString message;
        EXPECT_TRUE(exportpack::VerifyExportedFile(run.target, message, verifyContext(c.jmlx, c.sfqm)))
            << message.toStdString();

        const QString dir = run.out.file("unzipped");
        ASSERT_EQ(runTool("unzip", {"-o", "-q", run.target, "-d", dir}).exitCode, 0);
        const ManifestView v = manifestOf(run.target, run.out.path());
        // KEYS stands before METAS here, while the scan-code route writes METAS first, so the two
        // routes need separate expectations.
        EXPECT_EQ(v.childOrder, (QStringList{"ENCFILES", "KEYS", "METAS", "GYSID", "GYSCAID", "XMBH", "JMLX"}));
        EXPECT_EQ(v.metas, (QStringList{"JMFS=3", "Govern=GongYong"}));
        EXPECT_EQ(v.gyscaid, "3_MA6C00000");
        EXPECT_EQ(v.jmlx, c.jmlx);
        ASSERT_EQ(v.files.size(), 1u);
        // The manifest signs the piece as it lies in the archive: the md5 is taken over the
        // encrypted file, not over the package's plain content.
        EXPECT_EQ(v.files[0].sign, md5sumOf(dir + "/" + entries[6]));
        // The file holds the scan's signature certificate, not the encryption one, followed by CR
        // LF. The md5 in "sign" covers those two bytes as well, so dropping the line end would
        // change both files.
        EXPECT_EQ(readFile(dir + "/keypublic.cer"), (certBody(pki()->supplierCert) + "\r\n").toLatin1());
        EXPECT_EQ(readFile(dir + "/sign"), md5sumOf(dir + "/keypublic.cer").toLatin1());
        EXPECT_EQ(elementText(readFile(dir + "/velfbxx.xml"), "/velfbxx/@gyskeyid"), "MA6C00000");

        // The record: first-access order, nothing of the four unset leaves.
        const QByteArray record = scanRecordOf(dir);
        ASSERT_FALSE(record.isEmpty());
        // The root follows the declaration directly, with no line break between them.
        EXPECT_TRUE(record.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><SMJMINFOS>"));
        EXPECT_EQ(runTool("xmllint", {"--noout", "-"}, record).exitCode, 0);
        EXPECT_EQ(childrenOf(record, {}),
                  (QStringList{"MS3D", "EWMID", "DLJGJMZS", "FWQJMZS", "SMLB", "BINWJS", "GYSKEYID", "GYSMC",
                               "GYSQMZS", "QMZSXLH", "GYSJMZS", "JMZSXLH"}));
        EXPECT_EQ(childrenOf(record, "MS3D"), (QStringList{"MS", "FD1", "FD2", "FD3"}));
        for (const char* fd : {"FD1", "FD2", "FD3"})
            EXPECT_EQ(childrenOf(record, fd), (QStringList{"YW", "MW"})) << fd;
        EXPECT_EQ(elementText(record, "/SMJMINFOS/MS3D/MS"), v.code);
        EXPECT_EQ(elementText(record, "/SMJMINFOS/EWMID"), "QR-1");
        EXPECT_EQ(elementText(record, "/SMJMINFOS/GYSMC"), kOrgName);
        // WJM holds the full path of the package, not its bare file name.
        EXPECT_EQ(elementText(record, "/SMJMINFOS/BINWJS/BINWJ/WJM"), run.package);
        EXPECT_EQ(elementText(record, "/SMJMINFOS/BINWJS/BINWJ/FGWJS/FGWJ/QMJG"), v.files[0].sign);
        // YW is compared with the plain share in the manifest's DECK and MW with the entry in
        // ENCK. Share i is element FD(i+1): with jmlx "3" and wrapped 2, FD3 has differing YW and
        // MW, while FD1 and FD2 carry the same text in both.
        for (int i = 0; i < 3; ++i) {
            const QString fd = QStringLiteral("/SMJMINFOS/MS3D/FD%1/").arg(i + 1);
            EXPECT_EQ(elementText(record, fd + "YW"), v.deck[i].value);
            EXPECT_EQ(elementText(record, fd + "MW"), v.enck[i].value);
            if (i != c.wrapped) {
                EXPECT_EQ(v.enck[i].value, v.deck[i].value) << "share " << i << " stays plain";
            }
        }

        // The wrapped share: its JSON in key order; encData opens to the share.
        const QByteArray wrapped = base64Decode(v.enck[c.wrapped].value.toLatin1());
        // keys_unsorted returns the keys in the order they were written; jq's plain keys would
        // sort them and hide a change of order.
        EXPECT_EQ(runTool("jq", {"-r", "keys_unsorted|join(\",\")"}, wrapped).out.trimmed(),
                  "personalName,telephoneNumber,idCardHash,orgCode,orgName,encryptionUserType,publicKeyAlgorithm,"
                  "caOrgCode,encryptionCertSn,encryptionCert,signatureCertSn,encData");
        // The SM2 case sends a scan without an algorithm, so the "00" found here was filled in by
        // the route.
        EXPECT_EQ(runTool("jq", {"-r", ".publicKeyAlgorithm"}, wrapped).out.trimmed(), c.sm2 ? "00" : "01");
        const QByteArray encData = runTool("jq", {"-r", ".encData"}, wrapped).out.trimmed();
        ScratchDir opening;
        QByteArray opened;
        if (c.sm2) {
            opened = openSm2Envelope(QString::fromLatin1(encData), pki()->agencySm2Key, opening.path());
        } else {
            // For RSA, encData is the Base64 of a DER-encoded CMS message, which openssl opens
            // from a file with the agency's private key.
            writeFile(opening.file("share.der"), QByteArray::fromBase64(encData));
            const ToolResult r = runTool("openssl", {"cms", "-decrypt", "-inform", "DER", "-in", opening.file("share.der"),
                                                     "-inkey", pki()->agencyRsaKey});
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            opened = r.out;
        }
        EXPECT_EQ(opened, v.deck[c.wrapped].value.toLatin1());

        // Nothing of the run is left, and no file outside the bid file holds
        // the key or a share.
        EXPECT_TRUE(transientFiles(run.work.path()).isEmpty()) << transientFiles(run.work.path()).join(',').toStdString();
        // Lists plain files only, so the subfolders "src" and "unzipped" do not disturb the
        // comparison.
        EXPECT_EQ(QDir(run.out.path()).entryList(QDir::Files),
                  (QStringList{"ZB2024-0715-001_GYS0001.bin", "ZB2024-0715-001_GYS0001.file"}));
        EXPECT_TRUE(QDir(run.temp.path()).isEmpty());
        EXPECT_TRUE(log.text().contains("ZZHL: 3")) << "the route logged";
        // The scan's fields are logged by name; the holder's data stays out.
        EXPECT_TRUE(log.text().contains("telephoneNumber"));
        // The telephone number and the ID card hash that scanOf() sent must not appear as values,
        // although the field name telephoneNumber does.
        for (const char* personal : {"13800000000", "9f86d081884c7d65"})
            EXPECT_FALSE(log.text().contains(QLatin1String(personal))) << personal;
        // The out folder is left out of the search, as it holds the bid file itself and its
        // unpacked copy.
        expectNoKeyIn({log.folder(), run.temp.path(), run.work.path()}, v);
    }
}

// The holder name check ignores parentheses of either width, blanks and
// letter case; one other character fails it (see the failure table).
TEST(EncRoutes, CloudRouteNameCheck)
{
    REQUIRE_ENC_PKI();
    KeyScope key;
    // holder goes into the scan's orgName, tender into GYSMC_EGP. In the third row "ABC（China）Co
    // Ltd" and "abc(china)coltd" differ just in the width of the parentheses, two blanks and the
    // case, so they count as equal. The last row shows that an empty tender name is let through.
    const struct {
        QString holder, tender;
    } names[] = {{kOrgName, QStringLiteral("某某建设(集团)有限公司")},
                 {kOrgName, QStringLiteral(" 某某建设（集团） 有限公司 ")},
                 {QStringLiteral("ABC（China）Co Ltd"), QStringLiteral("abc(china)coltd")},
                 {kOrgName, QString()}};
    for (const auto& n : names) {
        CloudRun run;
        run.scan = scanOf("01", certBody(pki()->agencyRsaCert), n.holder);
        run.supplierName = n.tender;
        EXPECT_EQ(run.go(), 0) << n.tender.toStdString() << run.shown().join('\n').toStdString();
    }
}

// Every failure of the route: its message and caption (or none), its code;
// no piece, temporary copy or transient file is left, and the earlier bid
// file stays as it was.
TEST(EncRoutes, CloudRouteFailures)
{
    REQUIRE_ENC_PKI();
    KeyScope key;
    ScratchDir tools;
    // Reports success yet writes nothing, so the route has to look for the output file and cannot
    // rely on the exit code.
    const QString silent = script(tools.file("silent"), "exit 0");
    // The third argument is the path of the tool's output. This script creates that file with no
    // bytes in it, which leads to a different message than a file that does not exist.
    const QString empty = script(tools.file("empty"), ": > \"$3\"");
    // The general message shared by several rows. When the service cannot be reached it comes
    // second, after the more specific one.
    const QString bad = QStringLiteral("message|错误|移动证书加密出错，接收数据有误！！");
    struct Row {
        const char* what;
        // Called between the constructor and go(), so it can alter whatever go() reads or replace
        // an answer of the service.
        std::function<void(CloudRun&)> prepare;
        QStringList shown;
        int code;
    };
    // Some rows capture the script paths and the tools folder by reference; these are locals of
    // the test and outlive the loop. The rows differ from a good run in just the one respect named
    // in "what", so the expected prompts and code belong to that cause.
    const std::vector<Row> rows = {
        {"QR answer not usable", [](CloudRun& r) { r.service.answerQr(qrBody("QR-1", true, "0")); }, {bad}, 10},
        {"QR answer not JSON", [](CloudRun& r) { r.service.answerQr("<html>busy</html>"); }, {bad}, 10},
        {"service not reachable",
         [](CloudRun& r) { r.context.getJmQrcode = "http://127.0.0.1:9/x"; },
         {"message|错误|连接服务器出错，不能进行移动证书加密！", bad},
         10},
        {"no scan data",
         [](CloudRun& r) {
             // Without this flag go() would queue its own answers over the ones set in the next
             // line.
             r.ownStates = true;
             r.service.answerStates({}, stateAnswer("2"));
         },
         {"message|错误|获取证书信息失败，不能进行移动证书加密！！"},
         10},
        {"scan data not JSON",
         [](CloudRun& r) {
             HttpsTestServer::Answer a;
             // The state says that the scan is complete, but its data does not parse, so the
             // failure arises after the polling and not during it.
             a.body = R"({"state":"3","data":"not json"})";
             r.ownStates = true;
             r.service.answerStates({}, a);
         },
         {bad},
         10},
        {"holder name differs",
         [](CloudRun& r) { r.supplierName = QStringLiteral("某某建设（集团）有限公可"); },
         {QStringLiteral("message|错误|您所使用的数字证书通用名为某某建设（集团）有限公司 和供应商名称：某某建设（集团）有限公可 不一致！")},
         10},
        {"algorithm 02",
         [](CloudRun& r) { r.scan.insert("publicKeyAlgorithm", "02"); },
         {"message|错误|证书类型出错，不能加密！！！"},
         10},
        {"tool missing",
         [&](CloudRun& r) { r.context.encryptRsaExe = tools.file("rosquin"); },
         {"ask|错误提示|加密工具不存在，不能加密投标文件：" + tools.file("rosquin")},
         10},
        {"no output", [&](CloudRun& r) { r.context.encryptRsaExe = silent; },
         {"ask|错误提示|使用加密工具加密数据失败：" + silent}, 10},
        {"empty output", [&](CloudRun& r) { r.context.encryptRsaExe = empty; },
         {"message|错误|加密结果为空，加密失败！！！(sjs_encData)"}, 10},
        {"no encryption certificate, supplier bit",
         [](CloudRun& r) { r.scan.remove("encryptionCert"); }, {}, 13},
        {"key users 2 without signing",
         [](CloudRun& r) {
             // These two settings go together: jmlx "2" with sfqm "0" is refused with code 1
             // before any prompt is shown.
             r.jmlx = "2";
             r.sfqm = "0";
         },
         {},
         1},
        {"package missing",
         [](CloudRun& r) { QFile::remove(r.package); },
         {"message|提示|生成的XBID文件丢失，不能导出投标文件！"},
         120},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CloudRun run;
        // Put at the very path the route is to write, so a run that cleared or replaced the target
        // before failing would be noticed.
        writeFile(run.target, "the earlier bid file");
        row.prepare(run);
        run.go();
        EXPECT_EQ(run.code, row.code);
        EXPECT_EQ(run.shown(), row.shown);
        EXPECT_EQ(readFile(run.target), "the earlier bid file");
        EXPECT_TRUE(transientFiles(run.work.path()).isEmpty()) << transientFiles(run.work.path()).join(',').toStdString();
        QStringList besideThePackage = QDir(run.out.path()).entryList(QDir::Files);
        // The package is dropped from the list because one row deletes it itself; for every row
        // the target alone must then remain.
        besideThePackage.removeAll("ZB2024-0715-001_GYS0001.bin");
        EXPECT_EQ(besideThePackage, QStringList{"ZB2024-0715-001_GYS0001.file"});
        EXPECT_TRUE(QDir(run.temp.path()).isEmpty());
        // The refusal comes so early that the service was not even asked for a QR code.
        if (row.code == 1) {
            EXPECT_EQ(run.service.count(kQrPath), 0);
        }
    }
}

namespace {

// The mobile-certificate client as the trading platform's will behave: a QR
// content, the scanned certificate's values, a share wrapped for the public
// key (marked so the test sees which), and the end notice; every call noted.
struct ClientScript {
    bool ok = true;
    QString qrContent = QStringLiteral("ydzs://qr/0001");
    QString publicKey = QStringLiteral("BDmLXsPKkvDo2K2vgS1Hf0aLWyKjx0h7bRU4CMAiuW1SIT0A/3TpLy16z2pxD5LcYRw==");
    QString enterpriseName = QStringLiteral("某某建设工程有限公司");
    bool encryptFails = false;
    QStringList calls;
};

class StandInClient final : public IMobileCertClient {
public:
    explicit StandInClient(ClientScript& script) : m_script(script) {}
    bool isOK() const override { return m_script.ok; }
    int fun_getEwmnr() override
    {
        // Notes the inherited sm_url_tm as it stands at the call, which shows that the route set
        // the QR address on the client beforehand.
        m_script.calls << "getEwmnr:" + sm_url_tm;
        sm_Ydzsjm_ewm = m_script.qrContent;
        sm_tm_bz = !sm_Ydzsjm_ewm.isEmpty();
        // Empty content gives 1 and leaves sm_tm_bz false; the route turns this into code 26.
        return sm_tm_bz ? 0 : 1;
    }
    // The values are plain markers that come back in the manifest's METAS, so a swapped or dropped
    // field is visible there. An empty public key makes the return value 1, which the route
    // reports as 27.
    int fun_getCertInfo() override
    {
        m_script.calls << "getCertInfo";
        SMZSXX_status = "6";
        SMZSXX_encryptCert = "MIICencryptCert==";
        SMZSXX_encryptPubKey = m_script.publicKey;
        SMZSXX_encryptSerialNum = "5A3F0001";
        SMZSXX_signCert = "MIICsignCert==";
        SMZSXX_signPubKey = "BSignPubKey==";
        SMZSXX_signSerialNum = "5A3F0002";
        SMZSXX_certAlgorithmType = "SM2";
        SMZSXX_openId = "open-7";
        SMZSXX_enterpriseName = m_script.enterpriseName;
        SMZSXX_licenseNumber = "91410100MA6C00000X";
        SMZSXX_orgCode = "MA6C00000";
        SMZSXX_type = "1";
        return SMZSXX_encryptPubKey.isEmpty() ? 1 : 0;
    }
    QString fun_EncryptString(const QString& AinData, const QString& APubCert) override
    {
        m_script.calls << "encrypt:" + AinData;
        // An empty result stands for a failed wrapping and ends the route with 28. It is also
        // given for any key but the scripted one, so a route that passed a wrong key could not
        // succeed.
        if (m_script.encryptFails || APubCert != m_script.publicKey)
            return {};
        // The marked Base64 can be computed from the plain share, so the test can compare the
        // wrapped entry without any key.
        return QStringLiteral("SM2:") + QString::fromLatin1(AinData.toUtf8().toBase64());
    }
    int fun_Quit(int Astatus) override
    {
        m_script.calls << "quit:" + QString::number(Astatus);
        return 0;
    }

private:
    ClientScript& m_script;
};

struct ClientScope {
    ClientScript script;
    ClientScope()
    {
        // The factory captures this, so the scope must stay where it is while the factory is
        // installed. Each call makes a new client, but they share one script and so one list of
        // calls.
        setMobileCertClientFactory([this](platform::Prompter&) { return std::make_unique<StandInClient>(script); });
    }
    // An empty factory means that no client is installed, as in the "no client" row; this way no
    // later test is handed a script that no longer exists.
    ~ClientScope() { setMobileCertClientFactory({}); }
};

struct ScanRun {
    ScratchDir work;
    ScratchDir out;
    QString package;
    QString target;
    TEncRouteContext context;
    QString jmlx = QStringLiteral("3");
    QString supplierName = QStringLiteral("某某建设工程有限公司");
    bool agency = true;
    bool server = true;
    QByteArray velfbxx;   // written in place of the step's file when set
    int code = -1;

    ScanRun()
    {
        package = out.file("ZB2024-0715-001_GYS0001.bin");
        BidPackage().write(out.file("src"), package);
        target = out.file("ZB2024-0715-001_GYS0001.file");
        context.mobileQrCodeUrl = "https://platform.example/data/api/bxt/ylq/applyQrCode";
    }
    int go()
    {
        exportpack::VelfbxxInfo lots;
        lots.xmid = kProjectId;
        lots.lots.append({"B1", QString(), false});
        exportpack::writeVelfbxx(work.file("velfbxx.xml"), lots);
        // Written after the regular file so that it replaces it; this lets a row test a damaged or
        // foreign velfbxx.xml.
        if (!velfbxx.isEmpty())
            writeFile(work.file("velfbxx.xml"), velfbxx);
        TEncPack pack;
        platform::ScriptedPrompter prompter;
        pack.prompter = &prompter;
        pack.routeContext = &context;
        pack.JMLX = jmlx;
        pack.SFQM = QStringLiteral("0");
        pack.AppGovern = QStringLiteral("GongYong");
        if (server)
            pack.SERVER_CERT = certBody(pki()->serverRsaCert);
        if (agency)
            pack.setDLJG_CERT(certBody(pki()->agencyRsaCert));
        pack.setProjectTempPath(work.path());
        pack.GYSBH = kSupplier;
        pack.XMBH = kProjectId;
        pack.GYSMC_EGP = supplierName;
        registerEncRoutes();
        pack.EncFile(package, target, 11, out.path());
        code = pack.ErrCode;
        // Checked in failing runs too: this route reports through ErrCode alone, whereas the cloud
        // route also prompts.
        EXPECT_TRUE(prompter.shown().empty()) << "the route shows nothing of its own";
        return code;
    }
};

} // namespace

// The scan-code route over the client's stand-in: with key users "3" share 2
// (the supplier's) is wrapped and the agency's stays plain although its
// certificate file is written; with "" (the older layout) share 1 (GYS) is
// wrapped, shares 0 (DLJG) and 2 (NO) stay plain. keypublic.cer holds the
// public key and its md5sum is "sign"; the file passes the verifier.
TEST(EncRoutes, ScanCodeRoute)
{
    REQUIRE_ENC_PKI();
    SUITE_REQUIRE_TOOL("unzip");
    SUITE_REQUIRE_TOOL("grep");
    KeyScope key;
    // users lists the holders of shares 0 to 2 in order, so wrapped 2 under "3" and wrapped 1
    // under "" both point at GYS.
    const struct {
        const char* jmlx;
        int wrapped;
        QStringList users;
    } cases[] = {{"3", 2, {"SERVER", "DLJG", "GYS"}}, {"", 1, {"DLJG", "GYS", "NO"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jmlx);
        LogScope log;
        ClientScope client;
        ScanRun run;
        run.jmlx = c.jmlx;
        ASSERT_EQ(run.go(), 0);
        const ManifestView v = manifestOf(run.target, run.out.path());
        // The comparison covers the whole list: the wrapping happens once, with the supplier's
        // plain share, and the end notice with status 1 comes last.
        EXPECT_EQ(client.script.calls,
                  (QStringList{"getEwmnr:" + run.context.mobileQrCodeUrl, "getCertInfo",
                               "encrypt:" + v.deck[c.wrapped].value, "quit:1"}));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(v.deck[i].keyUser, c.users[i]);
            EXPECT_EQ(v.enck[i].keyUser, c.users[i]);
            const QString plain = v.deck[i].value;
            EXPECT_EQ(v.enck[i].value,
                      i == c.wrapped ? QStringLiteral("SM2:") + QString::fromLatin1(plain.toUtf8().toBase64()) : plain)
                << "share " << i;
        }
        EXPECT_EQ(v.childOrder, (QStringList{"ENCFILES", "METAS", "KEYS", "GYSID", "GYSCAID", "XMBH", "JMLX"}));
        EXPECT_EQ(v.metas,
                  (QStringList{"JMFS=1", "STATUS=6", "ENCRYPTCERT=MIICencryptCert==",
                               "ENCRYPTPUBKEY=" + client.script.publicKey, "ENCRYPTSERIALNUM=5A3F0001",
                               "SIGNCERT=MIICsignCert==", "SIGNPUBKEY=BSignPubKey==", "SIGNSERIALNUM=5A3F0002",
                               "CERTALGORITHMTYPE=SM2", "OPENID=open-7", "ENTERPRISENAME=某某建设工程有限公司",
                               "LICENSENUMBER=91410100MA6C00000X", "ORGCODE=MA6C00000", "TYPE=1", "Govern=GongYong"}));
        // The supplier is identified here by the whole public key behind "2_", where the cloud
        // route uses the organisation code behind "3_". The prefix is not the JMFS number, which
        // is 1 in this route.
        EXPECT_EQ(v.gyscaid, "2_" + client.script.publicKey);

        const QString dir = run.out.file("unzipped");
        ASSERT_EQ(runTool("unzip", {"-o", "-q", run.target, "-d", dir}).exitCode, 0);
        EXPECT_EQ(entryNames(run.target).mid(0, 5),
                  (QStringList{"BinMDigest.xml.enc", "bidinfo", "keypublic.cer", "sign", "velfbxx.xml"}));
        // The public key stands without a line end, unlike the certificate in the cloud route, and
        // "sign" is the md5 of exactly these bytes.
        EXPECT_EQ(readFile(dir + "/keypublic.cer"), client.script.publicKey.toLatin1());
        EXPECT_EQ(readFile(dir + "/sign"), md5sumOf(dir + "/keypublic.cer").toLatin1());
        ASSERT_EQ(v.files.size(), 1u);
        EXPECT_EQ(v.files[0].sign, md5sumOf(dir + "/" + v.files[0].name));
        EXPECT_EQ(elementText(readFile(dir + "/velfbxx.xml"), "/velfbxx/@gyskeyid"), client.script.publicKey);
        // This file stays in the work folder after the run, so transientFiles() must not count it.
        EXPECT_EQ(QFileInfo::exists(run.work.file("keypublic_dljg.cer")), true);
        QString message;
        EXPECT_TRUE(exportpack::VerifyExportedFile(run.target, message, verifyContext(c.jmlx))) << message.toStdString();

        EXPECT_TRUE(transientFiles(run.work.path()).isEmpty());
        // ScanRun sets no tempDir in its context, so the common private temp folder is searched
        // instead of one belonging to the run.
        expectNoKeyIn({log.folder(), platform::privateTempDir(), run.work.path()}, v);
    }
}

// The scan-code route through the trading platform's client on a fake
// platform: the QR code, the scan, the supplier's share wrapped for the
// scanned SM2 key (opened by openssl pkeyutl to the Base64 of the share) and
// the end notice with status 1.
TEST(EncRoutes, ScanCodeRouteThroughThePlatformClient)
{
    REQUIRE_ENC_PKI();
    KeyScope key;
    const ToolResult spki = runTool("openssl", {"pkey", "-in", pki()->serverSm2Key, "-pubout", "-outform", "DER"});
    ASSERT_EQ(spki.exitCode, 0);
    // The Base64 of the DER public key belonging to serverSm2Key; the same private key opens the
    // share further down.
    const QString publicKey = QString::fromLatin1(spki.out.toBase64());
    ZzhlService platform;   // the HTTPS test server with its CA trusted
    ASSERT_TRUE(platform.started);
    const auto json = [](const QJsonObject& o) {
        HttpsTestServer::Answer a;
        a.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
        a.contentType = "application/json; charset=utf-8";
        return a;
    };
    ScanRun run;
    // The enterprise name is the run's own supplierName, so the holder name check passes.
    const QJsonObject cert{{"status", "6"}, {"encryptPubKey", publicKey}, {"enterpriseName", run.supplierName},
                           {"certAlgorithmType", "SM2"}};
    platform.server.answers.insert("/p/applyQrCode", json({{"state", "1"}, {"data", QJsonObject{{"qrCode", "QR-9"}}}}));
    platform.server.answers.insert(
        "/p/getInterval",
        json({{"state", "1"}, {"data", QJsonObject{{"qrCodeStatus", "6"}, {"getEncryptCertResponse", cert}}}}));
    platform.server.answers.insert("/p/finishTradeChannel", json({{"state", "1"}}));
    run.context.mobileQrCodeUrl = platform.server.url("/p/applyQrCode");
    run.context.mobileCertInfoUrl = platform.server.url("/p/getInterval");
    run.context.mobileFinishUrl = platform.server.url("/p/finishTradeChannel");
    // Short intervals, so that the client's waiting for the scan does not hold up the test.
    exportca::TYdzsTimings fast;
    fast.passMs = 40;
    fast.stepMs = 10;
    fast.timer1Ms = 20;
    fast.tickMs = 15;
    exportca::installMobileCertClient(nullptr, fast);
    // A failing ASSERT returns from the test at once; the destructor still removes the factory on
    // that path.
    struct Uninstall {
        ~Uninstall() { setMobileCertClientFactory({}); }
    } uninstall;
    ASSERT_EQ(run.go(), 0);

    const ManifestView v = manifestOf(run.target, run.out.path());
    EXPECT_EQ(v.enck[2].keyUser, "GYS");
    writeFile(run.out.file("share.der"), QByteArray::fromBase64(v.enck[2].value.toLatin1()));
    const ToolResult opened =
        runTool("openssl", {"pkeyutl", "-decrypt", "-inkey", pki()->serverSm2Key, "-in", run.out.file("share.der")});
    ASSERT_EQ(opened.exitCode, 0) << opened.err.toStdString();
    // This client wraps the Base64 text of the share and not the share itself, so the opened bytes
    // are compared with the encoded form.
    EXPECT_EQ(opened.out, v.deck[2].value.toUtf8().toBase64());
    EXPECT_TRUE(v.metas.contains("ENCRYPTPUBKEY=" + publicKey));
    const int quit = platform.server.requests.indexOf("POST /p/finishTradeChannel");
    // indexOf() gives -1 when the notice was not sent; stopping here keeps that value from being
    // used as an index into requestBodies, which runs parallel to requests.
    ASSERT_GE(quit, 0);
    EXPECT_EQ(platform.server.requestBodies[quit], R"({"qrCode":"QR-9","status":"1"})");
}

// The route's codes; a name that differs in one character stops it with 29
// after the scan and before any share is wrapped; an empty tender name
// skips the check. Nothing of the run is left and the earlier file stays.
TEST(EncRoutes, ScanCodeRouteCodes)
{
    REQUIRE_ENC_PKI();
    KeyScope key;
    struct Row {
        const char* what;
        std::function<void(ClientScope&, ScanRun&)> prepare;
        // Code 29 occurs in two rows, for a differing holder name and for a velfbxx.xml with
        // another root element; the calls pin down the first one.
        int code;
        QStringList calls;   // empty: not compared
    };
    const std::vector<Row> rows = {
        {"no client", [](ClientScope&, ScanRun&) { setMobileCertClientFactory({}); }, 25, {}},
        {"client not ready", [](ClientScope& c, ScanRun&) { c.script.ok = false; }, 25, {}},
        {"no QR content", [](ClientScope& c, ScanRun&) { c.script.qrContent.clear(); }, 26, {}},
        {"no public key", [](ClientScope& c, ScanRun&) { c.script.publicKey.clear(); }, 27, {}},
        {"holder name differs in one character",
         [](ClientScope&, ScanRun& r) { r.supplierName = QStringLiteral("某某建设工程有限公可"); },
         29,
         {"getCertInfo"}},
        {"empty tender name", [](ClientScope&, ScanRun& r) { r.supplierName.clear(); }, 0, {}},
        {"share not wrapped", [](ClientScope& c, ScanRun&) { c.script.encryptFails = true; }, 28, {}},
        {"agency certificate missing", [](ClientScope&, ScanRun& r) { r.agency = false; }, 1, {}},
        {"server certificate missing",
         [](ClientScope&, ScanRun& r) {
             // Key users "4" bring the server certificate into play, so leaving it out ends the
             // run with 15.
             r.jmlx = "4";
             r.server = false;
         },
         15,
         {}},
        {"velfbxx.xml of another root",
         [](ClientScope&, ScanRun& r) { r.velfbxx = "<?xml version=\"1.0\"?><velfbxx2/>"; },
         29,
         {}},
        {"velfbxx.xml unreadable", [](ClientScope&, ScanRun& r) { r.velfbxx = "<velfbxx>"; }, 30, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ClientScope client;
        ScanRun run;
        writeFile(run.target, "the earlier bid file");
        row.prepare(client, run);
        run.go();
        EXPECT_EQ(run.code, row.code);
        if (!row.calls.isEmpty()) {
            // mid(1) drops the first entry, the QR request with its address. For the differing
            // name just "getCertInfo" is left, so neither a wrapping nor an end notice followed.
            EXPECT_EQ(client.script.calls.mid(1), row.calls) << client.script.calls.join(',').toStdString();
        }
        // The row with the empty tender name succeeds and rightly replaces the earlier file, so
        // the comparison is for failures only.
        if (row.code != 0) {
            EXPECT_EQ(readFile(run.target), "the earlier bid file");
        }
        EXPECT_TRUE(transientFiles(run.work.path()).isEmpty()) << transientFiles(run.work.path()).join(',').toStdString();
    }
}
