// The encryption step: the key-user checks refuse before the component is
// touched; the key test reads the supplier's key; the certificate kind
// chooses the route; error codes become their messages; velfbxx.xml against
// goldens typed by hand; the custom-password route read back with unzip,
// iconv, md5sum and openssl, its refusals, and nothing of the password or
// key left outside the bid file.

#include "tests/export/EncFixtures.h"

#include "common/log4me.h"
#include "export/BidFileVerify.h"
#include "export/EncPackUnit.h"
#include "export/EncProvider.h"
#include "export/EncRoutes.h"
#include "export/ExportState.h"
#include "export/PackageRecords.h"
#include "export/ca/CaProviders.h"
#include "export/encstep/EncPackStep.h"
#include "model/BIDDATA.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>

using namespace encpack;
using namespace enctest;
using namespace suite::test;

namespace {

const QString kNoPublicKey = QStringLiteral("您的招标文件不包含招标代理机构的公钥信息");
const QString kBadPassword = QStringLiteral("密码设置错误，不能导出文件。");
constexpr int kUntouched = -7;

// The routes 11 and 15 replaced for a test: they note their call and end
// with the code given (or raise); the real ones come back afterwards.
struct RouteStubs {
    QList<int> calls;
    int code = 0;
    bool raise = false;
    RouteStubs()
    {
        registerEncRoutes();
        for (int caType : {11, 15})
            TEncPack::setRoute(caType, [this, caType](TEncPack& pack, const QString&, const QString&, const QString&) {
                calls << caType;
                if (raise)
                    throw std::runtime_error("the client went away");
                pack.ErrCode = code;
            });
    }
    ~RouteStubs()
    {
        TEncPack::setRoute(11, EncFile_BJCAHT_SMJM);
        TEncPack::setRoute(15, EncFile_ZZHL);
    }
};

// Counts the providers the key test makes (the software token behind them).
struct ProviderCount {
    int made = 0;
    std::function<void()> onMake;
    ProviderCount()
    {
        setProviderFactory([this](ProviderKind kind, platform::Prompter& prompter) {
            ++made;
            if (onMake)
                onMake();
            return makeSoftwareTokenProvider(kind, prompter);
        });
    }
    ~ProviderCount() { setProviderFactory({}); }
};

struct Tender {
    QString jmlx = QStringLiteral("7");
    QString sfqm = QStringLiteral("0");
    bool agency = true;
    bool server = true;
    QString supplierName = QStringLiteral("某某建设工程有限公司");
};

// One step run: the project written and loaded, the component, the hooks.
struct StepRun {
    ScratchDir work;
    ScratchDir out;
    QString package;
    QString target;
    platform::ScriptedPrompter prompter;
    TEncPack pack;
    exportpack::ExportState state;
    QString certcode = QStringLiteral("from an earlier run");
    encstep::TEncStepContext context;
    QStringList windows;   // the wait window's changes, in order
    QStringList passwords; // what the password dialog answers, in turn
    int asked = 0;

    explicit StepRun(const Tender& t, int encCertKind)
    {
        const Pki* k = pki();
        QString xml = "<PROJECT><ID>" + kProjectId + "</ID><BMGYSXH>7</BMGYSXH><GYSBH>" + kSupplier + "</GYSBH><GYSMC>"
                      + t.supplierName + "</GYSMC><JMLX>" + t.jmlx + "</JMLX><SFQM>" + t.sfqm + "</SFQM>";
        if (t.agency)
            xml += "<DLJG_CERT>" + certBody(k->agencyRsaCert) + "</DLJG_CERT>";
        if (t.server)
            xml += "<SERVER_CERT>" + certBody(k->serverRsaCert) + "</SERVER_CERT>";
        xml += "<PACKAGES><PACKAGE><ID>B1</ID><SFXY>1</SFXY></PACKAGE><PACKAGE><ID>B2</ID><SFXY>0</SFXY></PACKAGE>"
               "<PACKAGE><ID>B3</ID><SFXY>1</SFXY></PACKAGE></PACKAGES>"
               "<VERSION><FILE_VERSION>2.0.1</FILE_VERSION></VERSION></PROJECT>";
        writeFile(out.file("project.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + xml.toUtf8());
        package = out.file("ZB2024-0715-001_GYS0001.bin");
        BidPackage().write(out.file("src"), package);
        target = out.file("ZB2024-0715-001_GYS0001.file");
        pack.ErrCode = kUntouched;
        pack.AppGovern = QStringLiteral("GongYong");
        context.project = model::BIDDATA::LoadPROJECT(out.file("project.xml"));
        context.workDir = work.path();
        context.EncCertKind = encCertKind;
        context.certcode = &certcode;
        context.exportState = &state;
        context.EncPackx = &pack;
        context.prompter = &prompter;
        context.windows.waitOrdinary = [this] { windows << "ordinary"; };
        context.windows.waitHide = [this] { windows << "hide"; };
        context.windows.waitStayOnTop = [this] { windows << "on top"; };
        context.windows.inputPassword = [this] {
            ++asked;
            return passwords.isEmpty() ? QString() : passwords.takeFirst();
        };
    }
    bool go() { return encstep::EncPack(context, package, target, out.path()); }
    QStringList shown() const
    {
        QStringList s;
        for (const auto& m : prompter.shown())
            s << m.caption + "|" + m.text;
        return s;
    }
    QString velfbxx() const { return QString::fromUtf8(readFile(work.file("velfbxx.xml"))); }
};

} // namespace

// The key-user set, the certificate kind and the certificates the tender
// carries: each refusal comes before the component is touched (nothing set,
// no velfbxx.xml); the rest reach the route of their kind. "128" takes the
// custom password whatever else holds.
TEST(EncStep, KeyUserChecksAndRoutes)
{
    REQUIRE_ENC_PKI();
    KeyScope key;
    RouteStubs stubs;
    ProviderCount providers;
    struct Row {
        const char* jmlx;
        int kind;
        bool agency, server;
        int route;   // 0: refused; 128: the custom password; 7: the USB-key route
    };
    const Row rows[] = {
        {"6", 0, true, false, 0}, {"6", 2, false, true, 0}, {"2", 1, false, true, 0}, {"3", 2, false, true, 0},
        {"4", 2, true, false, 0}, {"5", 1, false, false, 0}, {"-1", 0, false, false, 0}, {"", 0, false, true, 0},
        {"0", 0, false, true, 0}, {"-1", 1, false, false, 11}, {"", 2, false, false, 15}, {"0", 1, false, false, 11},
        {"6", 1, true, true, 11}, {"7", 2, true, true, 15}, {"2", 0, true, false, 7}, {"128", 0, false, false, 128},
        {"128", 2, false, false, 128},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string("JMLX ") + r.jmlx + " kind " + std::to_string(r.kind));
        Tender t;
        t.jmlx = r.jmlx;
        t.agency = r.agency;
        t.server = r.server;
        StepRun run(t, r.kind);
        stubs.calls.clear();
        providers.made = 0;
        const bool ok = run.go();
        if (r.route == 0) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(run.shown(), QStringList{"错误|" + kNoPublicKey});
            EXPECT_EQ(run.pack.ErrCode, kUntouched);
            EXPECT_TRUE(run.pack.ProjectTempPath().isEmpty());
            EXPECT_FALSE(QFileInfo::exists(run.work.file("velfbxx.xml")));
            EXPECT_TRUE(stubs.calls.isEmpty());
        } else if (r.route == 128) {
            EXPECT_EQ(run.asked, 1);
            EXPECT_EQ(run.shown(), QStringList{"错误|" + kBadPassword});   // the dialog was cancelled
            EXPECT_EQ(run.pack.ErrCode, kUntouched);
            EXPECT_EQ(providers.made, 0) << "no key test";
        } else if (r.route == 7) {
            EXPECT_TRUE(stubs.calls.isEmpty());
            EXPECT_NE(run.pack.ErrCode, kUntouched);
            EXPECT_EQ(run.pack.ProjectTempPath(), run.work.path());
        } else {
            EXPECT_TRUE(ok) << run.shown().join('\n').toStdString();
            EXPECT_EQ(stubs.calls, QList<int>{r.route});
            EXPECT_EQ(run.pack.JMLX, r.jmlx);
            EXPECT_EQ(run.pack.GYSMC_EGP, QStringLiteral("某某建设工程有限公司"));
            EXPECT_EQ(run.pack.XMBH, kProjectId);
            EXPECT_EQ(run.pack.GYSBH, kSupplier);
            EXPECT_EQ(providers.made, 0) << "no key test for a scanned certificate";
        }
        EXPECT_EQ(run.certcode, QString()) << "cleared at the start";
        // The wait window is ordinary while the step runs and on top after it.
        EXPECT_EQ(run.windows.value(0), "ordinary");
        EXPECT_EQ(run.windows.value(run.windows.size() - 1), "on top");
    }

    // The scan-code kind needs the supplier's name.
    Tender noName;
    noName.supplierName.clear();
    StepRun run(noName, 1);
    EXPECT_FALSE(run.go());
    EXPECT_EQ(run.shown(), QStringList{"错误|招标文件有误，供应商名称不能为空！"});
    EXPECT_TRUE(stubs.calls.isEmpty());
    EXPECT_TRUE(run.windows.contains("hide"));
}

// The key test on the software token: the general adapter gives the signing
// certificate as certcode and the holder number from its extension, the
// province adapter the key id; the subject fills an empty gCertSubject. No
// certificate gives its message; a provider that raises, its own.
TEST(EncStep, KeyTest)
{
    REQUIRE_ENC_PKI();
    KeyScope key;
    RouteStubs stubs;
    // A supplier certificate carrying the holder-number extension.
    ScratchDir pkiDir;
    const QString k = pkiDir.file("holder.key"), c = pkiDir.file("holder.pem");
    ASSERT_EQ(runTool("openssl", {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", k}).exitCode, 0);
    ASSERT_EQ(runTool("openssl", {"req", "-x509", "-new", "-key", k, "-subj", "/CN=holder/O=某某建设工程有限公司", "-utf8",
                                  "-days", "30", "-config", "/dev/null", "-addext", "subjectKeyIdentifier=hash", "-addext",
                                  "1.2.86.11.7.14=ASN1:UTF8String:91410100MA6C00000X", "-out", c})
                  .exitCode,
              0);
    const QString token = pkiDir.file("token");
    QDir().mkpath(token);
    // A PIN of its own, to be looked for after the run.
    const QString pin = QStringLiteral("Pq7-Zr9x");
    ASSERT_EQ(runTool("openssl", {"pkcs12", "-export", "-inkey", k, "-in", c, "-out", token + "/t.p12", "-passout",
                                  "pass:" + pin})
                  .exitCode,
              0);
    registerToken(token);
    const QString ski = QString::fromLatin1(
        runTool("openssl", {"x509", "-in", c, "-noout", "-ext", "subjectKeyIdentifier"}).out.split('\n').value(1).trimmed())
                            .remove(':');

    Tender t;
    t.jmlx = "1";
    {
        ScratchDir program;
        writeFile(program.file("log4me.ini"), "[log4me]\npath=logs\nlevel=info\n");
        log4me::Log4meSession logging(program.path());
        StepRun run(t, 0);
        run.state.gKeyPassword = pin;
        run.pack.Init(7);
        EXPECT_TRUE(run.go()) << run.shown().join('\n').toStdString();
        // The USB-key route leaves neither the file key, a share nor the PIN
        // outside the bid file.
        const ManifestView v = manifestOf(run.target, run.out.path());
        ASSERT_FALSE(v.code.isEmpty());
        EXPECT_TRUE(QFileInfo(program.file("logs")).isDir());
        QStringList args{"-r", "-l", "-F", "-e", pin};
        for (const QString& secret : {v.code, v.deck[0].value, v.deck[1].value, v.deck[2].value})
            args << "-e" << secret;
        args << program.file("logs") << platform::privateTempDir() << run.work.path();
        EXPECT_EQ(runTool("grep", args).out, QByteArray());
        EXPECT_EQ(run.certcode, certBody(c));
        EXPECT_EQ(run.state.gCertHolderNo, "91410100MA6C00000X");
        EXPECT_TRUE(run.state.gCertSubject.contains("CN=holder")) << run.state.gCertSubject.toStdString();
        EXPECT_EQ(run.windows.mid(0, 2), (QStringList{"ordinary", "hide"}));
        // velfbxx.xml carries the code of the key test.
        EXPECT_TRUE(run.velfbxx().contains("gyskeyid=\"" + certBody(c) + "\""));
        // The key's values stay for the bid's next export until it is
        // forgotten (the bid closes, the key goes).
        EXPECT_EQ(run.state.gKeyPassword, pin);
        run.state.forgetKey();
        EXPECT_TRUE(run.state.gKeyPassword.isEmpty());
        EXPECT_TRUE(run.state.gCertSubject.isEmpty());
    }
    {
        // The province's keys are the supplier's by their CN.
        Tender byCn = t;
        byCn.supplierName = QStringLiteral("holder");
        StepRun run(byCn, 0);
        run.context.SupplierKeyKind = 8;
        run.state.gKeyPassword = pin;
        run.state.gCertSubject = QStringLiteral("kept");
        run.go();
        EXPECT_EQ(run.certcode, ski.toUpper());
        EXPECT_EQ(run.state.gCertSubject, "kept");
    }
    // Another holder's key is refused on every road, with the key test's
    // message, and its values are forgotten: by its CN for the province's
    // keys, by its O or CN for the others.
    for (const auto& [kind, supplier] :
         {std::pair{8, QStringLiteral("某某建设工程有限公司")}, std::pair{0, QStringLiteral("另一家公司")}}) {
        SCOPED_TRACE(kind);
        Tender other = t;
        other.supplierName = supplier;
        StepRun run(other, 0);
        run.context.SupplierKeyKind = kind;
        run.state.gKeyPassword = pin;
        EXPECT_FALSE(run.go());
        EXPECT_EQ(run.shown(), QStringList{"错误|您所使用的数字证书名称与本招标文件的供应端名称不一致,请插入证书名称为" + supplier
                                           + "的Key，重新导出文件！"});
        EXPECT_TRUE(run.state.gKeyPassword.isEmpty());
        EXPECT_EQ(run.pack.ErrCode, kUntouched);
    }
    {
        // Signing asked for (SFQM "1") though the supplier is no key user.
        Tender signing;
        signing.jmlx = "2";
        signing.sfqm = "1";
        StepRun run(signing, 0);
        run.state.gKeyPassword = pin;
        run.go();
        EXPECT_EQ(run.certcode, certBody(c));
    }
    {
        // No key registered: the adapter's message, then the step's.
        registerToken(pkiDir.file("none"));
        StepRun run(t, 0);
        run.state.gKeyPassword = pin;
        EXPECT_FALSE(run.go());
        EXPECT_EQ(run.shown().value(run.shown().size() - 1),
                  "错误|您所使用的数字证书未取得可用的证书编号,不可用于本系统！");
        EXPECT_EQ(run.certcode, QString());
        EXPECT_EQ(run.pack.ErrCode, kUntouched);
    }
    {
        ProviderCount raising;
        raising.onMake = [] { throw std::runtime_error("the key was pulled out"); };
        StepRun run(t, 0);
        EXPECT_FALSE(run.go());
        EXPECT_EQ(run.shown(), QStringList{"错误|检测数字证书失败，请确认是否已插入Key，并正确安装HNCA的驱动！"});
        EXPECT_EQ(run.pack.ErrCode, kUntouched);
    }
}

// The key a bid's last key test chose serves the next export with its
// password, as long as it is there: a key that went takes its password and
// its name with it, and the key there now is chosen and asks its own PIN.
TEST(EncStep, AKeyThatWentTakesItsPasswordWithIt)
{
    REQUIRE_ENC_PKI();
    KeyScope key;
    RouteStubs stubs;
    ScratchDir pkiDir;
    const QString k = pkiDir.file("key.pem"), c = pkiDir.file("cert.pem"), token = pkiDir.file("token");
    ASSERT_EQ(runTool("openssl", {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", k}).exitCode, 0);
    ASSERT_EQ(runTool("openssl", {"req", "-x509", "-new", "-key", k, "-subj", "/O=某某建设工程有限公司/CN=某某建设工程有限公司",
                                  "-utf8", "-days", "30", "-config", "/dev/null", "-addext", "subjectKeyIdentifier=hash",
                                  "-out", c})
                  .exitCode,
              0);
    QDir().mkpath(token);
    ASSERT_EQ(runTool("openssl", {"pkcs12", "-export", "-inkey", k, "-in", c, "-out", token + "/t.p12", "-certpbe", "NONE",
                                  "-passout", "pass:" + kPin})
                  .exitCode,
              0);
    registerToken(token);
    // The program's own adapter, which asks a key's PIN once for its use.
    struct Adapters {
        Adapters() { exportca::installCaProviders(); }
        ~Adapters() { encpack::setProviderFactory({}); }
    } adapters;
    const QString subject = QStringLiteral("CN=某某建设工程有限公司,O=某某建设工程有限公司");
    Tender t;
    t.jmlx = "1";
    for (const bool went : {false, true}) {
        SCOPED_TRACE(went ? "the key went" : "the key is there");
        StepRun run(t, 0);
        run.state.gCertSubject = went ? QStringLiteral("CN=某某建设工程有限公司,OU=拔出的钥匙") : subject;
        run.state.gKeyPassword = kPin;
        run.prompter.queueSecret(kPin);
        run.pack.prompter = &run.prompter;
        run.pack.Init(7);
        EXPECT_TRUE(run.go()) << run.shown().join('\n').toStdString();
        int asked = 0;
        for (const auto& shown : run.prompter.shown())
            asked += shown.kind == QLatin1String("secret");
        EXPECT_EQ(asked, went ? 1 : 0);
        EXPECT_EQ(run.state.gCertSubject, subject);
        EXPECT_EQ(run.state.gKeyPassword, went ? QString() : kPin);
    }
}

// Every code of the component as its message (caption "错误"); 15 adds the
// tip under "加密失败"; an exception out of the route is "加密失败" and the
// earlier bid file stands.
TEST(EncStep, ErrorCodeMessages)
{
    REQUIRE_ENC_PKI();
    KeyScope key;
    RouteStubs stubs;
    const QString tip = QStringLiteral("加密失败|提示：\r\n      1、请勿使用法人U-KEY导出投标文件；\r\n"
                                       "      2、请使用交易平台发放的单位数字证书（U-KEY）导出投标文件；\r\n");
    const struct {
        int code;
        QStringList shown;
    } rows[] = {
        {0, {}},
        {1, {"错误|" + kNoPublicKey}},
        {2, {"错误|" + kNoPublicKey}},
        {3, {"错误|没有读到您的电子钥匙公钥信息"}},
        {4, {"错误|文件打包失败"}},
        {5, {"错误|读Key错误，请插入Key重试"}},
        {6, {"错误|签名失败"}},
        {7, {"错误|加密失败"}},
        {8, {"错误|加密失败:8"}},
        {10, {"错误|加密失败:10"}},
        {15, {"错误|加密失败:15", tip}},
        {29, {"错误|加密失败:29"}},
        {99, {"错误|加密失败:99"}},
    };
    for (const auto& r : rows) {
        StepRun run(Tender{}, 2);
        stubs.code = r.code;
        EXPECT_EQ(run.go(), r.code == 0) << r.code;
        EXPECT_EQ(run.shown(), r.shown) << r.code;
        for (const auto& m : run.prompter.shown())
            EXPECT_EQ(m.kind, "message");
    }
    stubs.raise = true;
    StepRun run(Tender{}, 1);
    writeFile(run.target, "the earlier bid file");
    EXPECT_FALSE(run.go());
    EXPECT_EQ(run.shown(), QStringList{"错误|加密失败"});
    EXPECT_EQ(readFile(run.target), "the earlier bid file");
    EXPECT_EQ(run.windows.value(run.windows.size() - 1), "on top");
}

// velfbxx.xml byte for byte against goldens typed by hand: the short form
// lists the answered lots; the long form of layout "2" one lot with its
// section "-1". Both pass xmllint.
TEST(EncStep, LotFileGoldens)
{
    REQUIRE_ENC_PKI();
    SUITE_REQUIRE_TOOL("xmllint");
    KeyScope key;
    RouteStubs stubs;
    {
        StepRun run(Tender{}, 2);
        ASSERT_TRUE(run.go());
        EXPECT_EQ(readFile(run.work.file("velfbxx.xml")), readFile(fixturePath("export/velfbxx/short-form.xml")));
        EXPECT_EQ(runTool("xmllint", {"--noout", run.work.file("velfbxx.xml")}).exitCode, 0);
    }
    {
        StepRun run(Tender{}, 2);
        ASSERT_TRUE(encstep::EncPack(run.context, run.package, run.target, run.out.path(), "B7", "-1", "2"));
        EXPECT_EQ(readFile(run.work.file("velfbxx.xml")), readFile(fixturePath("export/velfbxx/layout-2.xml")));
        EXPECT_EQ(runTool("xmllint", {"--noout", run.work.file("velfbxx.xml")}).exitCode, 0);
    }
    for (const char* layout : {"3", "4"}) {
        StepRun run(Tender{}, 2);
        ASSERT_TRUE(encstep::EncPack(run.context, run.package, run.target, run.out.path(), "B9", "D2", layout));
        EXPECT_TRUE(run.velfbxx().contains("\t<fbxx bid=\"B9\" fdbz=\"D2\"/>\r\n</velfbxx>")) << layout;
    }
}

// The custom password: the archive holds bidinfo, velfbxx.xml and the
// pieces; the pieces open with openssl under the MD5 of the password in GBK
// (iconv, md5sum); the reduced manifest; the verifier passes it; nothing of
// the password or the key stays in the log, temp or work folders.
TEST(EncStep, CustomPassword)
{
    REQUIRE_ENC_PKI();
    for (const char* tool : {"unzip", "iconv", "md5sum", "grep", "sh"})
        SUITE_REQUIRE_TOOL(tool);
    KeyScope key;
    ScratchDir program;
    writeFile(program.file("log4me.ini"), "[log4me]\npath=logs\nlevel=info\n");
    log4me::Log4meSession logging(program.path());
    Tender t;
    t.jmlx = "128";
    t.sfqm = "1";
    t.agency = t.server = false;
    StepRun run(t, 0);
    const QString password = QStringLiteral("投标密码Ab1·");
    run.passwords << password;
    ASSERT_TRUE(run.go()) << run.shown().join('\n').toStdString();
    EXPECT_TRUE(run.shown().isEmpty());

    const QStringList entries = entryNames(run.target);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries.mid(0, 2), (QStringList{"bidinfo", "velfbxx.xml"}));
    EXPECT_EQ(entries[2], "ZB2024-0715-001_GYS0001.bin$000.enc");
    const ToolResult listing = runTool("unzip", {"-l", run.target});
    for (const QString& e : entries)
        EXPECT_TRUE(QString::fromUtf8(listing.out).contains(e));

    const QString key128 = QString::fromLatin1(
        runTool("sh", {"-c", "printf %s \"$1\" | iconv -t GBK | md5sum", "sh", password}).out.left(32));
    const QString dir = run.out.file("unzipped");
    ASSERT_EQ(runTool("unzip", {"-o", "-q", run.target, "-d", dir}).exitCode, 0);
    const ToolResult piece = runTool("openssl", {"enc", "-d", "-aes-128-ecb", "-K", key128, "-in", dir + "/" + entries[2]});
    ASSERT_EQ(piece.exitCode, 0) << piece.err.toStdString();
    EXPECT_EQ(md5(piece.out), md5sumOf(run.package));

    const QByteArray bidinfo = readFile(dir + "/bidinfo");
    EXPECT_TRUE(bidinfo.startsWith("\xEF\xBB\xBF"));
    const ManifestView v = parseManifest(base64Decode(bidinfo.mid(3)));
    EXPECT_EQ(v.childOrder, (QStringList{"ENCFILES", "KEYS", "GYSID", "GYSCAID", "XMBH"}));
    EXPECT_EQ(v.code, key128.toUpper());
    EXPECT_EQ(v.gyscaid, password);
    EXPECT_EQ(v.gysid, kSupplier);
    EXPECT_TRUE(v.metas.isEmpty());
    EXPECT_EQ(v.spliteOrder, (QStringList{"DECK1", "ENCK1", "DECK2", "ENCK2", "DECK3", "ENCK3"}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(v.deck[i].keyUser, "NO");
        EXPECT_EQ(v.enck[i].keyUser, "NO");
        EXPECT_EQ(v.enck[i].value, QString());
    }
    ASSERT_EQ(v.files.size(), 1u);
    EXPECT_EQ(v.files[0].sign, QString());
    EXPECT_TRUE(readFile(dir + "/velfbxx.xml").contains("gyskeyid=\"\""));

    QString message;
    exportpack::VerifyContext verify;
    verify.projectId = kProjectId;
    verify.supplierNo = kSupplier;
    verify.jmlx = "128";
    verify.recordKey = kRecordKey;
    EXPECT_TRUE(exportpack::VerifyExportedFile(run.target, message, verify)) << message.toStdString();

    QStringList left = QDir(run.work.path()).entryList(QDir::Files);
    EXPECT_EQ(left, QStringList{"velfbxx.xml"});
    QStringList secrets{password, key128, key128.toUpper(), v.deck[0].value, v.deck[1].value, v.deck[2].value};
    // The password as GBK bytes too, as the log writes its lines.
    const ToolResult gbk = runTool("iconv", {"-t", "GBK"}, password.toUtf8());
    const QString gbkFile = run.out.file("gbk-password");
    writeFile(gbkFile, gbk.out);
    QStringList args{"-r", "-l", "-F", "-f", gbkFile};
    for (const QString& s : secrets)
        args << "-e" << s;
    args << program.file("logs") << platform::privateTempDir() << run.work.path();
    EXPECT_TRUE(QFileInfo(program.file("logs")).isDir());
    EXPECT_EQ(runTool("grep", args).out, QByteArray());
}

// Pieces of 20 MiB: one byte more than that gives a second piece of 16.
TEST(EncStep, CustomPasswordPieces)
{
    REQUIRE_ENC_PKI();
    KeyScope key;
    Tender t;
    t.jmlx = "128";
    StepRun run(t, 0);
    makePackage(run.package, 20971521);
    run.passwords << "Mima2024";
    ASSERT_TRUE(run.go());
    QStringList pieces;
    for (const auto& [name, method] : methods(run.target))
        if (name.contains('$'))
            pieces << name + "=" + method;
    EXPECT_EQ(pieces, (QStringList{"ZB2024-0715-001_GYS0001.bin$000.enc=Stored:20971536",
                                   "ZB2024-0715-001_GYS0001.bin$001.enc=Stored:16"}));
}

// A cancelled dialog, a password with a character outside GBK, a failed
// archive: the message, no piece and no bidinfo left, the earlier file kept.
// Through the prompter (until the password dialog lands) an empty or
// unconfirmed password is asked again.
TEST(EncStep, CustomPasswordRefusals)
{
    REQUIRE_ENC_PKI();
    KeyScope key;
    Tender t;
    t.jmlx = "128";
    const struct {
        const char* what;
        QString password;
        bool noTargetFolder;
        QString message;
    } rows[] = {{"cancelled", QString(), false, kBadPassword},
                {"outside GBK", QStringLiteral("密码😀"), false, kBadPassword},
                {"archive not written", QStringLiteral("Mima2024"), true, QStringLiteral("加密失败")}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        StepRun run(t, 0);
        if (r.noTargetFolder)
            run.target = run.out.file("gone/x.file");
        else
            writeFile(run.target, "the earlier bid file");
        run.passwords << r.password;
        EXPECT_FALSE(run.go());
        EXPECT_EQ(run.shown(), QStringList{"错误|" + r.message});
        EXPECT_EQ(QDir(run.work.path()).entryList(QDir::Files), QStringList{"velfbxx.xml"});
        if (!r.noTargetFolder) {
            EXPECT_EQ(readFile(run.target), "the earlier bid file");
        }
        EXPECT_EQ(run.windows.value(run.windows.size() - 1), "on top");
    }

    platform::ScriptedPrompter prompter;
    for (const char* s : {"", "one", "two", "Mima2024", "Mima2024"})
        prompter.queueSecret(QString::fromUtf8(s));
    EXPECT_EQ(encstep::InputPasswordThroughPrompter(prompter), "Mima2024");
    QStringList messages;
    for (const auto& m : prompter.shown())
        if (m.kind == "message")
            messages << m.text;
    EXPECT_EQ(messages, (QStringList{"密码不能设置为空字符串！", "两次输入密码不一致！请重新输入！"}));
    EXPECT_EQ(encstep::InputPasswordThroughPrompter(prompter), QString()) << "cancelled";
}
