// The cloud seal against the fake component (a separate process): the
// sealed output checked with pdfsig, the request against a hand-written
// golden text, the failure table, the wait's cancel and time-out, the
// callback server's answers seen with curl and its listener with ss, and
// the log without secrets.

#include "common/log4me.h"
#include "export/seal/CloudSeal.h"
#include "export/seal/PdfSeal.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "tests/seal/SealFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>
#include <memory>

using namespace suite::test;

namespace {

// Goes to the fake component on its command line together with the token folder made for the whole
// suite.
const QString kPin = QStringLiteral("8642");
// The three messages have the form that shown() builds, kind:caption:text, so one string
// comparison covers the kind of dialog, its caption and its wording.
const QString kNotSealed = QStringLiteral("message:提示:您盖章失败(未完成签章)，不能导出投标文件！");
const QString kNoDriver = QStringLiteral("message:提示:没有安装签章驱动程序，请先安装签章驱动程序！");
const QString kNoComponent = QStringLiteral("message:提示:签章失败！请确认是否安装CA互认检测安装工具！");
// Distinctive texts, so the log test can search for each secret as a plain substring, while the
// golden request shows both in clear.
const QString kClientSecret = QStringLiteral("cs-7Hq2-secret");
const QString kSignatureSecret = QStringLiteral("ss-93Kx-secret");

// A port to hand a program that listens on it later. Not one the system
// hands out (that range is also where every outgoing connection on the
// machine takes its port, so one could take it in between), but a free one
// below it, picked at random so parallel runs rarely meet.
quint16 freePort()
{
    // Tries ports 20000 to 31999, since bounded(12000) gives 0 to 11999.
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = quint16(20000 + QRandomGenerator::global()->bounded(12000));
        QTcpServer probe;
        // The probe closes in its destructor on return, which leaves the port free for the caller.
        // Nothing reserves it from then on.
        if (probe.listen(QHostAddress::LocalHost, port))
            return port;
    }
    // The last resort after 200 taken ports: port 0 lets the system choose, so the result can come
    // from the range the search above avoids.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The wait window of the tests: runs a script of steps while the seal waits.
class ScriptedWait : public exportseal::ICloudSealWait {
public:
    // Called synchronously from showWait, so the scripts only start timers in it and do their work
    // when the event loop runs those. When it is empty, the seal simply waits.
    std::function<void(const std::function<void()>& cancel)> onShow;
    // Counted apart from hides, so a test can show that each window that was opened was also
    // closed.
    int shows = 0;
    int hides = 0;
    // True from showWait to hideWait. The cancel handed to a script reads it at the moment of the
    // call, not when the script receives it.
    bool active = false;
    void showWait(const std::function<void()>& cancel) override
    {
        // Both are set before the script runs, because a script may call cancel at once and the
        // check below would drop it if active were still false.
        ++shows;
        active = true;
        // A cancel after the wait is over does nothing, as with the window.
        if (onShow)
            onShow([this, cancel] {
                // The seal's cancel is captured by copy, since a script may keep the wrapper and
                // call it from a later timer. The wrapper also holds this object's address, so
                // such timers must be gone before the object is.
                if (active)
                    cancel();
            });
    }
    void hideWait() override
    {
        ++hides;
        active = false;
    }
};

// The token and the input PDF are made once for the suite, while the output folder, registry file,
// ports and run folder are new for each test. A test normally calls startFake() and then seal(),
// which returns only when the callback, a cancel or the time-out has ended the wait. What must
// happen during the wait is therefore scheduled beforehand, through wait.onShow or inside the
// component.
class CloudSealTest : public ::testing::Test {
protected:
    // Returning early does not stop the tests by itself. It leaves s_ready false, and SetUp
    // reports the missing piece for each test.
    static void SetUpTestSuite()
    {
        for (const char* tool : {"openssl", "qpdf", "pdfsig", "curl", "ss"})
            if (!haveTool(QString::fromLatin1(tool)))
                return;
        s_dir = new ScratchDir;
        if (!makeToken(s_dir->file(QStringLiteral("token"))))
            return;
        makePlainPdf(s_dir->file(QStringLiteral("in.pdf")), 2);
        // Set last, so it stays false when a tool is missing or the token could not be made.
        s_ready = true;
    }
    static void TearDownTestSuite()
    {
        // Also runs after an early return from the set-up, when the pointer may still be null;
        // deleting null does nothing.
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override
    {
        if (!s_ready)
            SUITE_MISSING_PIECE("needs openssl, qpdf, pdfsig, curl and ss");
        in = s_dir->file(QStringLiteral("in.pdf"));
        // The output gets a folder of its own, so the request's save folder differs from the
        // input's folder and a mix-up would show in the golden text.
        QDir().mkpath(dir.file(QStringLiteral("out")));
        out = dir.file(QStringLiteral("out/a.pdf"));
        // The component's install entry as its installer writes it.
        const QString program = dir.file(QStringLiteral("CAShareDetectInstallTool"));
        // The tests need only a file that exists at the entry's path.
        // InstallEntryAndComponentMissing shows that a path without a file ends in kNoDriver.
        writeFile(program, "#!/bin/sh\n");
        // Quoted program path followed by a quoted %1, the first form in the table of
        // CAShareProgramPath, which must yield the path alone.
        settings.writeString(QString::fromLatin1(exportseal::kCAShareInstallKey), QStringLiteral("Default"),
                             QLatin1Char('"') + program + QStringLiteral("\" \"%1\""));
        // The same number goes into the ComponentUrl setting and onto the fake's command line, so
        // the seal and the fake meet without further arrangement.
        componentPort = freePort();
        settings.writeString(QString::fromLatin1(exportseal::kCloudSealKey), QStringLiteral("ComponentUrl"),
                             QStringLiteral("ws://127.0.0.1:%1").arg(componentPort));
        // Long enough that only a test that lowers it can run into the time-out.
        settings.writeString(QString::fromLatin1(exportseal::kCloudSealKey), QStringLiteral("WaitSeconds"),
                             QStringLiteral("60"));
        // The seal itself listens here during the wait, and the component posts to it. It is the
        // opposite direction to componentPort.
        callbackPort = freePort();
        // This pair of kinds leads to the cloud seal. With SupplierKeyKind 8 the same SealCertKind
        // would go to a local tool instead.
        ctx.SealCertKind = 2;
        ctx.SupplierKeyKind = 2;
        ctx.tempDir = dir.file(QStringLiteral("run"));
        // Filled by position: system code, service address, client id, client secret, signature
        // secret, callback port as text, and a last member left empty. Reordering the struct would
        // silently swap values of the same type.
        ctx.zzhl = {QStringLiteral("TS01"), QStringLiteral("https://ca.example/api"), QStringLiteral("client-9"),
                    kClientSecret, kSignatureSecret, QString::number(callbackPort), {}};
        // The context keeps pointers to the fixture's members, so a setting or script changed
        // between two seal() calls counts for the second one without rebuilding the context.
        ctx.prompter = &prompter;
        ctx.settings = &settings;
        ctx.wait = &wait;
    }

    void TearDown() override
    {
        // The fake is a server and need not exit by itself. Waiting after the kill lets the
        // process end before its QProcess object is destroyed.
        if (fake) {
            fake->kill();
            fake->waitForFinished(5000);
        }
    }

    // Starts the fake component in a mode; false when it did not come up.
    bool startFake(const QString& mode, int delayMs = 0)
    {
        fake = std::make_unique<QProcess>();
        fake->start(QStringLiteral(FAKE_CASHARE),
                    {QStringLiteral("--port"), QString::number(componentPort), QStringLiteral("--token"),
                     s_dir->file(QStringLiteral("token")), QStringLiteral("--pin"), kPin, QStringLiteral("--record"),
                     dir.file(QStringLiteral("request.json")), QStringLiteral("--mode"), mode, QStringLiteral("--delay"),
                     QString::number(delayMs)});
        // The first full line decides: "ready" means the seal may connect, anything else is a
        // failure. canReadLine guards against a line that arrives in pieces. Without this wait the
        // seal could try the port before the fake listens on it and end with kNoComponent.
        while (fake->waitForReadyRead(suite::test::kPatienceMs))
            if (fake->canReadLine())
                return fake->readLine().trimmed() == "ready";
        // Reached when the program cannot be started, ends without a full line, or stays silent
        // for the patience time.
        return false;
    }

    // Blocks until the seal is over. The result is 1 for a sealed file and 0 for each failure
    // provoked here, so the tests read shown() to tell the failures apart.
    int seal() { return exportseal::DovIvod_XZCA(ctx, in, out, 1, 1); }

    // Joins each prompt into one kind:caption:text string. An empty list means that the seal ran
    // without a word to the user.
    QStringList shown() const
    {
        QStringList list;
        for (const auto& s : prompter.shown())
            list << s.kind + QLatin1Char(':') + s.caption + QLatin1Char(':') + s.text;
        return list;
    }

    // Must stay ahead of settings, whose initializer takes its file path from it; members are
    // initialized in the order of their declaration.
    ScratchDir dir;
    QString in, out;
    quint16 componentPort = 0, callbackPort = 0;
    platform::ScriptedPrompter prompter;
    platform::SettingsStore settings{dir.file(QStringLiteral("registry.ini"))};
    ScriptedWait wait;
    exportseal::TSealContext ctx;
    std::unique_ptr<QProcess> fake;
    // Shared by all tests of the suite and made by SetUpTestSuite, so tests must not change the
    // files in it. Their own files belong in dir.
    static inline ScratchDir* s_dir = nullptr;
    static inline bool s_ready = false;
};

// Runs a program without blocking the event loop the seal waits in.
QByteArray runAsync(const QString& program, const QStringList& args)
{
    QProcess p;
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    p.start(program, args);
    // A program that does not start gives an empty result, which then fails the caller's
    // comparison with a status code.
    if (!p.waitForStarted(suite::test::kPatienceMs))
        return {};
    // Bounds the wait for a program that hangs. What it had printed by then is returned.
    QTimer::singleShot(suite::test::kPatienceMs, &loop, &QEventLoop::quit);
    // This loop is nested in the seal's own. It keeps the callback server answering while curl
    // runs; a blocking wait would leave curl without a reply until it gave up.
    loop.exec();
    return p.readAllStandardOutput();
}

} // namespace

// Plain functions without the fixture, so these rules are checked even where openssl or the PDF
// tools are absent.
TEST(CloudSealParts, RequestAndCallbackRules)
{
    // The quote in one secret and the backslash in the other are there for the JSON escaping: c"s
    // must come out as c\"s and s\s as s\\s.
    exportseal::TZzhlSettings s{QStringLiteral("TS01"), QStringLiteral("https://ca.example/api"),
                                QStringLiteral("client-9"), QStringLiteral("c\"s"), QStringLiteral("s\\s"),
                                QStringLiteral("x"), {}};
    // The settings hold the port "x", which is no number, so the address carries the default
    // 18999.
    EXPECT_EQ(exportseal::CallbackUrlOf(s), QStringLiteral("http://localhost:18999/CAShare/CallBackWCQZ"));
    // Each unusable port falls back to the default: empty, not a number, zero, and above 65535. A
    // bare cast to 16 bits would turn 70000 into 4464 and pass unnoticed.
    for (const QString& port : {QString(), QStringLiteral("x"), QStringLiteral("0"), QStringLiteral("70000")})
        EXPECT_EQ(exportseal::CallbackPortOf(port), 18999) << port.toStdString();
    // Blanks around a valid number do not make it unusable.
    EXPECT_EQ(exportseal::CallbackPortOf(QStringLiteral(" 20001 ")), 20001);

    // Hand-written: the member order of the component, "a" for a.PDF, the
    // folder without its trailing separator, every value a string.
    const auto r = exportseal::TCloudSealRequest::make(QStringLiteral("/w/pdfoutput/标书.pdf"),
                                                       QStringLiteral("/w/qzFile/a.PDF"), s,
                                                       QStringLiteral("http://localhost:18999/CAShare/CallBackWCQZ?t=T"));
    // The file type follows the output name with its case kept: the input ends in .pdf, but a.PDF
    // gives "PDF". The comparison is on text, not on parsed JSON, so a change in member order
    // fails too.
    EXPECT_EQ(QString::fromUtf8(r.toJson()),
              QStringLiteral("{\"CAShareUseScene\":\"00\",\"keyParameter\":{\"document\":[{"
                             "\"awaitingSignatureFilePath\":\"/w/pdfoutput/标书.pdf\","
                             "\"awaitingSignatureFileName\":\"标书.pdf\","
                             "\"signatureFileSavePath\":\"/w/qzFile\","
                             "\"signatureFileName\":\"a\","
                             "\"awaitingSignatureFileType\":\"PDF\"}],"
                             "\"tradingSystemConfig\":{\"callbackRequestUrl\":\"http://localhost:18999/CAShare/CallBackWCQZ?t=T\"},"
                             "\"caShareComponentConfig\":{\"tradingSystemCode\":\"TS01\",\"serviceUrl\":\"https://ca.example/api\","
                             "\"clientId\":\"client-9\",\"clientSecret\":\"c\\\"s\",\"signatureSecret\":\"s\\\\s\"}}}"));
    // The masked form is the one meant for the log. Secrets of three characters become six
    // asterisks, so the mask does not give away their length.
    const QString masked = QString::fromUtf8(r.toJson(true));
    EXPECT_TRUE(masked.contains(QStringLiteral("\"clientSecret\":\"******\",\"signatureSecret\":\"******\"")));
    // Only the first occurrence of the extension goes.
    EXPECT_EQ(exportseal::TCloudSealRequest::make(QStringLiteral("/i.pdf"), QStringLiteral("/o/b.pdf.x.pdf"), s, {})
                  .signatureFileName,
              QStringLiteral("b.x.pdf"));

    // A quoted path ends at its closing quote and an unquoted one before the %1 argument. An empty
    // entry gives an empty path.
    const struct {
        const char* value;
        const char* path;
    } paths[] = {
        {"\"/opt/ca/detect\" \"%1\"", "/opt/ca/detect"},
        {"/opt/ca/detect %1", "/opt/ca/detect"},
        {"\"/opt/ca/detect\"", "/opt/ca/detect"},
        {"", ""},
    };
    for (const auto& p : paths)
        EXPECT_EQ(exportseal::CAShareProgramPath(QString::fromUtf8(p.value)), QString::fromUtf8(p.path)) << p.value;

    // The count is the first usable one, not a sum: in the first body "0", -1 and "y" are passed
    // over, "3" is taken although it is a string, and 5 is never reached. A leading byte order
    // mark and entries that are not objects are tolerated. A root or "document" of the wrong type
    // gives 0, as does text that is not JSON.
    const struct {
        const char* body;
        int count;
    } bodies[] = {
        {"{\"document\":[{\"fileTotalSealCount\":\"0\"},{\"fileTotalSealCount\":-1},{\"fileTotalSealCount\":\"y\"},"
         "{\"fileTotalSealCount\":\"3\"},{\"fileTotalSealCount\":5}]}", 3},
        {"\xEF\xBB\xBF{\"document\":[{\"fileTotalSealCount\":2}]}", 2},
        {"{\"document\":[1,{\"fileTotalSealCount\":1}]}", 1},
        {"{\"document\":{\"fileTotalSealCount\":2}}", 0},
        {"[{\"fileTotalSealCount\":2}]", 0},
        {"not json", 0},
        {"", 0},
    };
    for (const auto& b : bodies)
        EXPECT_EQ(exportseal::FirstSealCount(QByteArray(b.body)), b.count) << b.body;
}

TEST_F(CloudSealTest, SealsThroughTheComponent)
{
    const QString programDir = dir.file(QStringLiteral("prog"));
    QDir().mkpath(programDir);
    // The path is relative to the program folder, which is why the log is read from prog/logs
    // further down.
    writeFile(programDir + QStringLiteral("/log4me.ini"), "[log4me]\npath=logs\nlevel=info\n");
    ASSERT_TRUE(startFake(QStringLiteral("sealed")));
    int result = 0;
    {
        // The session lives in its own block so that logging has ended before the log files are
        // read. That is also why result is declared outside it.
        log4me::Log4meSession logging(programDir);
        result = seal();
    }
    EXPECT_EQ(result, 1);
    EXPECT_EQ(shown(), QStringList());
    EXPECT_EQ(wait.shows, 1);
    EXPECT_EQ(wait.hides, 1);
    EXPECT_EQ(runTool(QStringLiteral("pdfsig"), {out}).out.count("Signature is Valid."), 1);
    QByteArray said = fake->readAll();
    // The fake is another process and may print the answer it got only after seal() has returned,
    // so its output is collected until the callback line turns up.
    while (!said.contains("callback") && fake->waitForReadyRead(suite::test::kPatienceMs))
        said += fake->readAll();
    EXPECT_TRUE(said.contains("callback 200 {\"state\":\"1\",\"text\":\"解析接收数据成功\",\"rcode\":\"0\",\"redata\":{}}"))
        << said.constData();
    // The seal must leave nothing behind in its run folder.
    EXPECT_EQ(QDir(ctx.tempDir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());

    // The request as the component got it, against a hand-written text.
    QString request = QString::fromUtf8(readFile(dir.file(QStringLiteral("request.json"))));
    const QRegularExpression token(QStringLiteral("\\?t=([0-9a-f]{32})\""));
    // The token cannot be known in advance, so it is cut out of the request, checked for its 32
    // hex digits and replaced by a fixed word before the comparison. The value is kept, because
    // the log must not contain it either.
    const QString tokenValue = token.match(request).captured(1);
    ASSERT_EQ(tokenValue.size(), 32) << request.toStdString();
    request.replace(tokenValue, QStringLiteral("TOKEN"));
    const QString folder = dir.file(QStringLiteral("out"));
    EXPECT_EQ(request,
              QStringLiteral("{\"CAShareUseScene\":\"00\",\"keyParameter\":{\"document\":[{"
                             "\"awaitingSignatureFilePath\":\"%1\",\"awaitingSignatureFileName\":\"in.pdf\","
                             "\"signatureFileSavePath\":\"%2\",\"signatureFileName\":\"a\","
                             "\"awaitingSignatureFileType\":\"pdf\"}],\"tradingSystemConfig\":{\"callbackRequestUrl\":"
                             "\"http://localhost:%3/CAShare/CallBackWCQZ?t=TOKEN\"},\"caShareComponentConfig\":{"
                             "\"tradingSystemCode\":\"TS01\",\"serviceUrl\":\"https://ca.example/api\","
                             "\"clientId\":\"client-9\",\"clientSecret\":\"%4\",\"signatureSecret\":\"%5\"}}}")
                  .arg(in, folder, QString::number(callbackPort), kClientSecret, kSignatureSecret));

    // The log: the steps, the request masked, no secret and no token.
    QByteArray log;
    // Joins whatever files the logger made, so the test does not depend on their names.
    for (const QString& f : QDir(programDir + QStringLiteral("/logs")).entryList(QDir::Files))
        log += readFile(programDir + QStringLiteral("/logs/") + f);
    // The log is written in GBK, so it is decoded before the Chinese lines are compared.
    const QString text = QStringDecoder("GBK")(log);
    for (const char* line : {"DovIvod_XZCA 中招互联——签章", "CAShareDetectInstallTool:", "strJsonParam:",
                             "HTTPServer Command Get !", "Command Get URI:/CAShare/CallBackWCQZ",
                             "Command Get Command:POST", "完成签章！", "CommandPost strRaw:POST /CAShare/CallBackWCQZ?t=******",
                             "CommandPost vstrRequestContent:{\"document\"", "fileTotalSealCount:2"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line;
    EXPECT_TRUE(text.contains(QStringLiteral("\"clientSecret\":\"******\",\"signatureSecret\":\"******\"")));
    // The token counts as a secret here because whoever knows it can make the callback server
    // accept a request.
    for (const QString& secret : {kClientSecret, kSignatureSecret, tokenValue})
        EXPECT_FALSE(text.contains(secret)) << secret.toStdString();
}

TEST_F(CloudSealTest, CallbacksThatDoNotSeal)
{
    // In each mode the component gets its 200 answer although the seal fails. The HTTP reply says
    // only that the data arrived, not that the seal was accepted.
    for (const char* mode : {"wrong-path", "zero-count", "no-file"}) {
        SCOPED_TRACE(mode);
        // Each round starts without an output file or messages from the round before.
        QFile::remove(out);
        prompter.clear();
        ASSERT_TRUE(startFake(QString::fromLatin1(mode)));
        EXPECT_EQ(seal(), 0);
        EXPECT_EQ(shown(), QStringList{kNotSealed});
        // The fixed answer went back all the same.
        QByteArray said = fake->readAll();
        while (!said.contains("callback") && fake->waitForReadyRead(suite::test::kPatienceMs))
            said += fake->readAll();
        EXPECT_TRUE(said.contains("callback 200 {\"state\":\"1\",\"text\":\"解析接收数据成功\",\"rcode\":\"0\",\"redata\":{}}"))
            << said.constData();
        // The next round's fake listens on the same component port, so this one must have ended
        // first.
        fake->kill();
        fake->waitForFinished(5000);
        // A new port spares the next round from depending on how fast the system releases the old
        // one. The context holds it as text, so both values have to change together.
        callbackPort = freePort();
        ctx.zzhl.callbackPort = QString::number(callbackPort);
    }
}

TEST_F(CloudSealTest, StrangersDoNotEndTheWait)
{
    // In this mode the fake takes the request but never calls back, so the requests sent below are
    // the only ones that reach the callback server.
    ASSERT_TRUE(startFake(QStringLiteral("no-callback")));
    const QString base = QStringLiteral("http://127.0.0.1:%1/CAShare/CallBackWCQZ").arg(callbackPort);
    QByteArray options, post, get, listeners, big;
    bool stillWaiting = false;
    QObject guard;   // the steps go with the test
    wait.onShow = [&](const std::function<void()>& cancel) {
        // The steps start once the event loop runs, not inside showWait. cancel is captured by
        // copy because the reference given to onShow need not be valid any more by then.
        QTimer::singleShot(0, &guard, [&, cancel] {
            // A browser's pre-flight, answered as before.
            options = runAsync(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-i"), QStringLiteral("-X"),
                                                        QStringLiteral("OPTIONS"), base});
            // A POST or GET without the token is refused and ends nothing.
            post = runAsync(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                                     QStringLiteral("-w"), QStringLiteral("%{http_code}"), QStringLiteral("-d"),
                                                     QStringLiteral("{\"document\":[{\"fileTotalSealCount\":1}]}"), base});
            get = runAsync(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                                    QStringLiteral("-w"), QStringLiteral("%{http_code}"),
                                                    base + QStringLiteral("?t=00000000000000000000000000000000")});
            // May block, unlike the curl calls, because ss asks the system and needs no answer
            // from the seal. With -H there is no heading, so each line is one listening socket.
            listeners = runTool(QStringLiteral("ss"), {QStringLiteral("-Hltn"),
                                                       QStringLiteral("sport = :%1").arg(callbackPort)}).out;
            // Runs only while the seal still waits after the requests above.
            QTimer::singleShot(300, &guard, [&, cancel] {
            // Had a refused request ended the wait, seal() would have returned, no loop would run
            // this timer, and the flag would stay false.
            stillWaiting = true;
            // With the token: a body above 1 MiB is not read; it answers 413 and ends the wait.
            const QString request = QString::fromUtf8(readFile(dir.file(QStringLiteral("request.json"))));
            // The full address with its token is known only from the request that the fake
            // recorded.
            const QString url = QRegularExpression(QStringLiteral("\"callbackRequestUrl\":\"([^\"]+)\"")).match(request).captured(1);
            // 1048577 bytes, one more than the limit of 1 MiB.
            writeFile(dir.file(QStringLiteral("big.json")), QByteArray(1024 * 1024 + 1, ' '));
            // The empty Expect header stops curl from asking for leave before it sends a large
            // body, so the status printed is the server's answer to the request itself.
            big = runAsync(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                                    QStringLiteral("-w"), QStringLiteral("%{http_code}"), QStringLiteral("-H"), QStringLiteral("Expect:"), QStringLiteral("--data-binary"),
                                                    QLatin1Char('@') + dir.file(QStringLiteral("big.json")), url});
            // Does nothing when the 413 has already ended the wait. Otherwise it saves the test
            // from sitting out the 60 seconds.
            cancel();
            });
        });
    };
    EXPECT_EQ(seal(), 0);
    EXPECT_EQ(shown(), QStringList{kNotSealed});
    EXPECT_TRUE(stillWaiting);
    const QString o = QString::fromUtf8(options);
    EXPECT_TRUE(o.startsWith(QStringLiteral("HTTP/1.1 200"))) << o.toStdString();
    // Compared without regard to case, since HTTP header names have none.
    for (const char* header : {"Access-Control-Allow-Origin: *", "Access-Control-Allow-Headers: Content-Type,Fetch-Mode,accept",
                               "Access-Control-Allow-Method: *", "Content-Type: application/json; charset=UTF-8"})
        EXPECT_TRUE(o.contains(QString::fromLatin1(header), Qt::CaseInsensitive)) << header;
    // curl throws the body away and prints only the status code, so the whole output can be
    // compared.
    EXPECT_EQ(post, "403");
    EXPECT_EQ(get, "403");
    EXPECT_EQ(big, "413");
    // One listener, on the loopback address only.
    const QStringList lines = QString::fromUtf8(listeners).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Must hold before the next check reads the first line.
    ASSERT_EQ(lines.size(), 1) << listeners.constData();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("127.0.0.1:%1").arg(callbackPort))) << listeners.constData();
    // The server is gone with the seal.
    EXPECT_EQ(runTool(QStringLiteral("ss"), {QStringLiteral("-Hltn"), QStringLiteral("sport = :%1").arg(callbackPort)}).out,
              QByteArray());
}

TEST_F(CloudSealTest, NoCallbackEndsByCancelOrTimeOut)
{
    ASSERT_TRUE(startFake(QStringLiteral("no-callback")));
    QObject guard;
    // The first seal is ended by the user's cancel after 300 ms, far below the 60 second limit.
    wait.onShow = [&](const std::function<void()>& cancel) { QTimer::singleShot(300, &guard, cancel); };
    EXPECT_EQ(seal(), 0);
    EXPECT_EQ(shown(), QStringList{kNotSealed});

    prompter.clear();
    // Without a script nobody cancels, so the second seal can end only by the limit of one second
    // set next. Both endings give the same message.
    wait.onShow = {};
    settings.writeString(QString::fromLatin1(exportseal::kCloudSealKey), QStringLiteral("WaitSeconds"), QStringLiteral("1"));
    EXPECT_EQ(seal(), 0);
    EXPECT_EQ(shown(), QStringList{kNotSealed});
    // The counters run on across both seals, hence two of each.
    EXPECT_EQ(wait.shows, 2);
    EXPECT_EQ(wait.hides, 2);
}

TEST_F(CloudSealTest, SlowCallbackIsAwaited)
{
    // The fake is told to delay by 1500 ms, which stays well within the 60 second wait.
    ASSERT_TRUE(startFake(QStringLiteral("sealed"), 1500));
    EXPECT_EQ(seal(), 1);
    EXPECT_EQ(shown(), QStringList());
}

// The only test of this fixture that uses the fixed default port; the others pick a free one.
TEST_F(CloudSealTest, PortSettingNotANumber)
{
    // The default port is the machine's: another program, or this test of
    // a second suite run, may hold it, or take it between the look and the
    // seal. A seal that failed with the port free again is a fault.
    const auto portFree = [] { return QTcpServer().listen(QHostAddress::LocalHost, 18999); };
    if (!portFree())
        GTEST_SKIP() << "port 18999 is in use here";
    ctx.zzhl.callbackPort = QStringLiteral("x");
    ASSERT_TRUE(startFake(QStringLiteral("sealed")));
    const int sealed = seal();
    if (sealed != 1 && !portFree())
        GTEST_SKIP() << "port 18999 was taken by another program during the seal";
    EXPECT_EQ(sealed, 1);
    // The component must be told the fallback port too, not just have the server listen on it.
    EXPECT_TRUE(readFile(dir.file(QStringLiteral("request.json")))
                    .contains("\"callbackRequestUrl\":\"http://localhost:18999/CAShare/CallBackWCQZ?t="));
}

// No fake is started here. The first three cases stop at the install entry; the fourth passes it
// and fails at the connection.
TEST_F(CloudSealTest, InstallEntryAndComponentMissing)
{
    const QString key = QString::fromLatin1(exportseal::kCAShareInstallKey);
    const struct {
        const char* name;
        QString value;      // null: no entry at all
        QString shown;
    } cases[] = {
        {"no entry", QString(), kNoDriver},
        {"a file that is not there", QStringLiteral("\"") + dir.file(QStringLiteral("gone")) + QStringLiteral("\" \"%1\""), kNoDriver},
        {"empty value", QStringLiteral(""), kNoDriver},
        // Installed, but its WebSocket does not answer.
        {"component not running", QLatin1Char('"') + dir.file(QStringLiteral("CAShareDetectInstallTool")) + QLatin1Char('"'),
         kNoComponent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what SetUp or the previous case wrote, so that "no entry" really has none. A null
        // value then writes nothing, while an empty one writes an entry with an empty text.
        settings.deleteValue(key, QStringLiteral("Default"));
        if (!c.value.isNull())
            settings.writeString(key, QStringLiteral("Default"), c.value);
        prompter.clear();
        EXPECT_EQ(seal(), 0);
        EXPECT_EQ(shown(), QStringList{c.shown});
    }
    // The callback port taken: 0 without a message of its own.
    QTcpServer taken;
    // The last case left a valid install entry, so the seal gets as far as its own listener. No
    // component runs either, yet kNoComponent is not shown: the port is opened before the
    // component is contacted.
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, callbackPort));
    prompter.clear();
    EXPECT_EQ(seal(), 0);
    EXPECT_EQ(shown(), QStringList());
}

TEST_F(CloudSealTest, ComponentClosingItsSocketDoesNotEndTheWait)
{
    // An in-process component that hangs up once it has the request and
    // calls back a moment later.
    QWebSocketServer component(QStringLiteral("component"), QWebSocketServer::NonSecureMode);
    // Takes the place of the fake on the port named in the settings. Its signals are handled in
    // the event loop that runs inside seal().
    ASSERT_TRUE(component.listen(QHostAddress::LocalHost, componentPort));
    QNetworkAccessManager http;
    // Keeps a proxy set on the machine from getting between this request and the loopback address.
    http.setProxy(QNetworkProxy::NoProxy);
    QObject::connect(&component, &QWebSocketServer::newConnection, [&] {
        QWebSocket* socket = component.nextPendingConnection();
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [&, socket](const QString& text) {
            const QString url = QRegularExpression(QStringLiteral("\"callbackRequestUrl\":\"([^\"]+)\"")).match(text).captured(1);
            // Hangs up before the callback is sent, which the seal must not take for a failure.
            // The socket is deleted later because its own signal is still being handled.
            socket->close();
            socket->deleteLater();
            // A plain copy is enough: the cloud seal goes by the reported count and the output
            // file, not by a signature in it. QFile::copy does not overwrite, which is fine as no
            // output exists yet.
            QFile::copy(in, out);
            // The pause gives the seal time to notice the closed socket while it still waits.
            QTimer::singleShot(300, &http, [&http, url] {
                QNetworkReply* reply = http.post(QNetworkRequest(QUrl(url)), QByteArray("{\"document\":[{\"fileTotalSealCount\":1}]}"));
                QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
            });
        });
    });
    EXPECT_EQ(seal(), 1);
    EXPECT_EQ(shown(), QStringList());
}
