// Hestrin's check run without a window: the rows it builds for a table of
// environments, its log, and one run with the real office program.
#include "tools/envcheck/CheckRun.h"

#include "common/log4me.h"
#include "export/ca/TokenOps.h"
#include "platform/SettingsStore.h"
#include "platform/Paths.h"
#include "platform/seal/ComponentRegistry.h"
#include "tests/seal/SealFixtures.h"
#include "tests/support/FakeOffice.h"
#include "tests/support/TestSupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringDecoder>

#include <gtest/gtest.h>

using envcheck::ResultRow;

namespace {

// These class ids are written out by hand instead of being read from caProbes(), so a test fails
// when a probe starts asking for another id. kSzcaSeal serves two authorities: the seal probes of
// both 深圳 and 湖北 ask for it.
const QString kSzcaSeal = QStringLiteral("{27DD22AC-F026-49FB-8733-AABB4DA82B8C}");
const QString kBjcaSign = QStringLiteral("{3F367B74-92D9-4C5E-AB93-234F8A91D5E6}");
const QString kBjcaSeal = QStringLiteral("{1A5F8EA9-5A10-47EF-81E7-DF7AD23955BC}");
const QString kSzcaSign = QStringLiteral("{31D9C2D1-3BEC-4B25-87D6-16F6C3D75DE6}");
const QString kHbcaSign = QStringLiteral("{18201FEF-1AC1-4900-8862-5EC6154BB307}");

// An expected heading row; its mark is -1 in every case. The span counts the heading itself and
// the rows under it, so a heading with two check rows has span 3. A passing Office check has no
// rows below it and keeps span 1.
ResultRow H(const char* text, int result = -1, int span = 1)
{
    return ResultRow{true, QString::fromUtf8(text), -1, result, span};
}
// An expected check row, span 1. In the tables below a passed check has mark -1 and result 0, a
// failed one mark 2 and result 1. The hint under a failed Office check has mark 2 but result -1.
ResultRow C(const QString& text, int mark, int result)
{
    return ResultRow{false, text, mark, result, 1};
}
ResultRow C(const char* text, int mark, int result)
{
    return C(QString::fromUtf8(text), mark, result);
}

// The texts are compared whole with the grid's rows, so a change of wording or of full-width
// punctuation in the check run has to be repeated here.
const char kCert[] = "校验数字证书（电子钥匙）驱动程序：";
const char kOfficeOk[] = "校验可以将Office文件转换为PDF文件！";
const char kOfficeBad[] = "校验不能将Office文件转换为PDF文件！";
const char kNoCa[] = "CA数字证书（电子钥匙）校验失败，请安装驱动程序！";
// There is only a passing form, because a failed signature probe adds no row of its own. If no
// authority passes, the single kNoCa row takes the place of them all. A seal row, by contrast,
// appears for success and failure, but only below a passed signature row.
QString sign(const char* who) { return QString::fromUtf8(who) + QStringLiteral("CA数字证书（电子钥匙）签名和加密解密服务正常！"); }
QString seal(const char* who, bool ok)
{
    return QString::fromUtf8(who) + (ok ? QStringLiteral("CA数字证书（电子钥匙）电子签章服务正常！")
                                        : QStringLiteral("CA数字证书（电子钥匙）电子签章服务异常！"));
}

// Puts each row on its own line with all its numbers, so that a failed comparison shows which row,
// mark, result or span differs.
std::string dump(const std::vector<ResultRow>& rows)
{
    std::string s;
    for (const ResultRow& r : rows)
        s += (r.heading ? "H " : "  C ") + r.text.toStdString() + " mark " + std::to_string(r.mark) + " result "
             + std::to_string(r.result) + " span " + std::to_string(r.span) + "\n";
    return s;
}

// Gives each test a program folder of its own, with log settings and a test document, and two fake
// office programs, one that converts and one that fails. checks() sets up a run, run() carries it
// out on a grid, and logLines() reads back what was logged.
class CheckRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The closing slash is needed: file names are appended to m_prog by plain concatenation,
        // here and in checks() and logLines().
        m_prog = m_dir.file(QStringLiteral("prog")) + QLatin1Char('/');
        QDir().mkpath(m_prog);
        // Has to be written before log4meStart reads the folder. The path and level given here are
        // what logLines() counts on when it opens logs/ and cuts at the info tag.
        suite::test::writeFile(m_prog + QStringLiteral("log4me.ini"), "[log4me]\r\npath=logs\r\nlevel=info\r\n");
        suite::test::writeFile(m_prog + QStringLiteral("temp.doc"), "a test document");
        log4meStart(m_prog);
        // The shell expansions strip the folder and then the extension from the last argument:
        // /x/temp.doc gives f=temp.doc, and the script writes $out/temp.pdf. The doubled percent
        // sign is printf's escape for a single one.
        m_converts = suite::test::writeFakeOffice(
            m_dir.file(QStringLiteral("office")), "f=${last##*/}; printf '%%PDF-1.4 stand-in' > \"$out/${f%.*}.pdf\"; exit 0");
        // Ends with code 3 and writes no PDF, which is the failed export of the table below.
        m_fails = suite::test::writeFakeOffice(m_dir.file(QStringLiteral("broken-office")), "exit 3");
    }
    // Runs before the members are destroyed, so the log is stopped while m_dir still exists, and
    // the next test can start it in its own folder.
    void TearDown() override { log4meStop(); }

    // One run on a grid of its own; messages shown are noted.
    std::vector<ResultRow> run(envcheck::THestrinChecks& checks, envcheck::ResultGrid& grid)
    {
        // Commands are applied as they are posted, so the rows can be read as soon as RunChecks
        // returns. The lambda keeps a reference to the grid: the grid must live as long as the
        // checks are run with this post.
        checks.post = [&grid](const envcheck::GridCommand& c) { grid.apply(c); };
        checks.showMessage = [this](const QString& text) { m_messages << text; };
        checks.RunChecks();
        return grid.rows();
    }
    // Makes checks that depend on nothing installed on the machine: the office program is the one
    // given, and a component counts as present when its class id is in the set. The test document
    // is only named here; whether it exists is up to the test.
    envcheck::THestrinChecks checks(const QString& office, const QSet<QString>& registered)
    {
        envcheck::THestrinChecks c;
        c.testDocument = m_prog + QStringLiteral("temp.doc");
        c.officeOptions.officeProgram = office;
        c.officeOptions.timeoutMs = suite::test::kPatienceMs;
        // The set is captured by value because the returned checks outlive the parameter.
        c.createComponent = [registered](const QString& classId) { return registered.contains(classId); };
        return c;
    }
    QStringList logLines() const
    {
        QFile f(m_prog + QStringLiteral("logs/") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
                + QStringLiteral(".log"));
        // Without a log file the list is empty, so a caller's comparison fails with a readable
        // message.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringDecoder gbk("GB18030");
        QStringList out;
        // Keeps what follows the first info tag, including trailing blanks: a line ending in
        // "[info ]APP Quit! " gives "APP Quit! ". A line without the tag gives an empty string,
        // which stays in the list.
        for (const QString& line : QString(gbk(f.readAll())).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            out << line.section(QStringLiteral("[info ]"), 1);
        return out;
    }

    suite::test::ScratchDir m_dir;
    QString m_prog, m_converts, m_fails;
    QStringList m_messages;
};

} // namespace

TEST_F(CheckRunTest, RowsForATableOfEnvironments)
{
    QSet<QString> all;
    for (const envcheck::CaProbe& p : envcheck::caProbes())
        all.insert(QString::fromLatin1(p.classId));
    // Span 11 is the certificate heading plus a signature and a seal row for each of the five
    // authorities. The vectors are compared in order, so the names below must stand in the order
    // of the run.
    std::vector<ResultRow> everything{H(kOfficeOk, 0), H(kCert, -1, 11)};
    for (const char* who : {"华测", "信安", "深圳", "北京", "湖北"}) {
        everything.push_back(C(sign(who), -1, 0));
        everything.push_back(C(seal(who, true), -1, 0));
    }
    // One environment and what it must give: whether temp.doc exists, which class ids are
    // registered, the full grid, and the messages shown to the user.
    struct Case {
        const char* name;
        QString office;
        bool document;
        QSet<QString> registered;
        std::vector<ResultRow> rows;
        QStringList messages;
    };
    // The Office hint depends on the cause. A program that is not found asks for an installation;
    // a missing document or a failed export gives the other text. Only the failed export also
    // shows a message.
    const Case cases[] = {
        {"no office program, nothing registered", m_dir.file(QStringLiteral("nowhere/soffice")), true, {},
         {H(kOfficeBad, 1, 2), C("请您安装Office2007或者以上版本！", 2, -1), H(kCert, 1, 2), C(kNoCa, 2, 1)}, {}},
        {"temp.doc missing", m_converts, false, {},
         {H(kOfficeBad, 1, 2), C("本系不能调用office VBA 需要重新安装完整版系统！", 2, -1), H(kCert, 1, 2), C(kNoCa, 2, 1)}, {}},
        {"the export fails", m_fails, true, {},
         {H(kOfficeBad, 1, 2), C("本系不能调用office VBA 需要重新安装完整版系统！", 2, -1), H(kCert, 1, 2), C(kNoCa, 2, 1)},
         {QStringLiteral("生成PDF文件出错，请重新编辑该文档！")}},
        {"only 北京", m_converts, true, {kBjcaSign, kBjcaSeal},
         {H(kOfficeOk, 0), H(kCert, -1, 3), C(sign("北京"), -1, 0), C(seal("北京", true), -1, 0)}, {}},
        {"shared seal of 深圳 and 湖北 missing", m_converts, true, {kSzcaSign, kHbcaSign},
         {H(kOfficeOk, 0), H(kCert, -1, 5), C(sign("深圳"), -1, 0), C(seal("深圳", false), 2, 1), C(sign("湖北"), -1, 0),
          C(seal("湖北", false), 2, 1)}, {}},
        {"everything registered", m_converts, true, all, everything, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // run() appends to m_messages, so texts of the case before would otherwise count for this
        // one. The document is likewise written or removed anew, since all cases share one folder.
        m_messages.clear();
        if (c.document)
            suite::test::writeFile(m_prog + QStringLiteral("temp.doc"), "a test document");
        else
            QFile::remove(m_prog + QStringLiteral("temp.doc"));
        envcheck::THestrinChecks ch = checks(c.office, c.registered);
        envcheck::ResultGrid grid;
        const std::vector<ResultRow> rows = run(ch, grid);
        EXPECT_EQ(rows, c.rows) << dump(rows);
        EXPECT_EQ(m_messages, c.messages);
        // The window must be usable again however the checks came out, so these three hold for
        // failing environments too.
        EXPECT_TRUE(grid.buttonEnabled);
        EXPECT_TRUE(grid.gridVisible);
        EXPECT_TRUE(grid.timerZtArmed);
    }
}

TEST_F(CheckRunTest, ASecondRunStartsFromOneEmptyRow)
{
    envcheck::THestrinChecks ch = checks(m_dir.file(QStringLiteral("nowhere/soffice")), {kBjcaSign});
    envcheck::ResultGrid grid;
    const std::vector<ResultRow> first = run(ch, grid);
    // Makes sure there is something to clear. This environment gives five rows: the Office heading
    // and its hint, the certificate heading, the passed signature and the failed seal.
    ASSERT_GT(first.size(), 3u);
    // The second run's commands one by one: the layout leaves one empty row.
    bool laidOut = false;
    // Replaces the post set by run() but feeds the same grid, which still holds the first run's
    // rows. The look at the rows comes after apply, when the layout has taken effect.
    ch.post = [&](const envcheck::GridCommand& c) {
        grid.apply(c);
        if (c.kind == envcheck::GridCommand::Layout) {
            laidOut = true;
            EXPECT_EQ(grid.rows(), std::vector<ResultRow>{ResultRow{}});
        }
    };
    ch.RunChecks();
    // Without this the test would pass even if no Layout command were posted, as the check inside
    // the lambda would never run.
    EXPECT_TRUE(laidOut);
    EXPECT_EQ(grid.rows(), first) << dump(grid.rows());
}

TEST_F(CheckRunTest, TheLogHasEveryProbeInRunOrder)
{
    envcheck::THestrinChecks ch = checks(m_dir.file(QStringLiteral("nowhere/soffice")), {kBjcaSign, kBjcaSeal});
    envcheck::ResultGrid grid;
    run(ch, grid);
    QStringList probes;
    for (const QString& line : logLines())
        if (line.startsWith(QLatin1String("Start Test")) || line.startsWith(QLatin1String("End Test")))
            probes << line;
    // The closing number is the probe's return value, 0 for passed and -1 for failed. A seal probe
    // runs only after its authority's signature probe has passed, so with 北京 alone registered
    // TestBJCAPdf is the one seal probe in the list.
    EXPECT_EQ(probes, QStringList({"Start Test Office VBA...", "End Test Office VBA...",
                                   "Start TestHncaSign_SM2...", "End TestHncaSign_SM2...",
                                   "Start TestXACAjjm...", "End TestXACAjjm...-1",
                                   "Start TestSZCAjjm...", "End TestSZCAjjm...-1",
                                   "Start TestBJCAjjm...", "End TestBJCAjjm...0",
                                   "Start Test BJCA Pdf (BJCADovIvod) ...", "End TestBJCAPdf...0",
                                   "Start TestHBCAjjm...", "End TestHBCAjjm...-1"}))
        << probes.join(QLatin1Char('\n')).toStdString();

    // The seal probes that share a component agree whenever both run.
    QString reason = QStringLiteral("old");
    for (bool registered : {false, true}) {
        ch.createComponent = [registered](const QString& id) { return registered && id == kSzcaSeal; };
        EXPECT_EQ(ch.TestSZCAPdf(reason), ch.TestHBCAPdf(reason));
        EXPECT_EQ(ch.TestHBCAPdf(reason), registered ? 0 : -1);
        // The text began as "old", so finding it empty after the first round shows that the probes
        // clear it even when they return -1.
        EXPECT_TRUE(reason.isEmpty());
    }
}

// Left as they come, the probes ask the component registry of the user's
// settings: a registered token folder that holds a token passes.
TEST_F(CheckRunTest, TheRegistryAnswersTheProbes)
{
    SUITE_REQUIRE_TOOL("openssl");
    const QString token = m_dir.file(QStringLiteral("token"));
    QString why;
    ASSERT_TRUE(suite::test::makeToken(token, {}, &why)) << qPrintable(why);
    envcheck::THestrinChecks ch;
    QString reason;
    // Asked before anything is registered, so that the 0 further down can only come from the
    // registration.
    EXPECT_EQ(ch.TestBJCAjjm(reason), -1);
    platform::ComponentRegistry registry;
    ASSERT_TRUE(registry.registerComponent(kBjcaSign, platform::ComponentKind::SignComponent, token));
    // The seal control is registered with a folder that was never made. Its probe must still
    // return -1: an entry in the registry is not enough without a token behind it.
    ASSERT_TRUE(registry.registerComponent(kBjcaSeal, platform::ComponentKind::SealControl,
                                           m_dir.file(QStringLiteral("no-token"))));
    EXPECT_EQ(ch.TestBJCAjjm(reason), 0);
    EXPECT_EQ(ch.TestBJCAPdf(reason), -1);
    EXPECT_EQ(ch.TestXACAjjm(reason), -1);
}

// Keys registered as the README says (the general certificate client and
// Gossamy's seal control; the province's engine and Tavrel's control), one
// line a key: the probes of the authorities whose keys the export reaches
// that way pass exactly when the export finds a key it can use, and the run
// then ends without "校验失败".
TEST_F(CheckRunTest, KeysRegisteredAsTheReadmeSaysCountAsTheExportCountsThem)
{
    SUITE_REQUIRE_TOOL("openssl");
    suite::test::TokenRecipe listed;
    // Lets the certificate be listed without the PIN. The locked token is made from the default
    // recipe and lacks this.
    listed.certificateListed = true;
    const QString first = m_dir.file(QStringLiteral("key1/token"));
    const QString second = m_dir.file(QStringLiteral("key2/token"));
    const QString locked = m_dir.file(QStringLiteral("locked/token"));   // its certificate only under the PIN
    QString why;
    ASSERT_TRUE(suite::test::makeToken(first, listed, &why)) << qPrintable(why);
    ASSERT_TRUE(suite::test::makeToken(second, listed, &why)) << qPrintable(why);
    ASSERT_TRUE(suite::test::makeToken(locked, {}, &why)) << qPrintable(why);
    const QString registry = platform::SettingsStore::currentUser().filePath();
    // Truncating the file drops the entries of the case before, so each case sees only its own
    // keys.
    const auto registerByHand = [&](const QString& lines) {
        QFile f(registry);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(("[Software]\n" + lines).toUtf8());
    };
    // Each prefix ends in a backslash so that lines() can append the value name directly. %7B and
    // %7D are the braces of the class id, percent-encoded.
    const QString general = QStringLiteral("Classes\\CLSID\\%7BEC336339-69E2-411A-8DE3-7FF7798F8307%7D\\");
    const QString gossamy = QStringLiteral("Classes\\CLSID\\%7B8537D1E8-73B4-4060-8AC5-8817E3344C8E%7D\\");
    const QString province = QStringLiteral("Classes\\CLSID\\%7BSZCA_CRYPTO.UKEYENGINES.1%7D\\");
    const QString tavrel = QStringLiteral("Classes\\CLSID\\%7B3169242F-6D36-417A-9C26-39213B4E3F60%7D\\");
    // The first folder goes under TokenFolder without a number and the second under TokenFolder2;
    // there is no TokenFolder1.
    const auto lines = [](const QString& prefix, const QString& kind, const QStringList& folders) {
        QString out = prefix + "Kind=" + kind + "\n";
        for (int i = 0; i < folders.size(); ++i)
            out += prefix + "TokenFolder" + (i ? QString::number(i + 1) : QString()) + "=" + folders[i] + "\n";
        return out;
    };
    struct Case {
        const char* name;
        QString lines;
        int generalKeys, provinceKeys;
        std::vector<ResultRow> certRows;   // the certificate heading and its rows
    };
    // Rows are counted by authority, not by key: two usable keys still give one signature and one
    // seal row, span 3. The locked key is registered but not usable, so it ends like no key at
    // all.
    const Case cases[] = {
        {"two keys for the general client and Gossamy",
         lines(general, "sign", {first, second}) + lines(gossamy, "seal", {first, second}), 2, 0,
         {H(kCert, -1, 3), C(sign("北京"), -1, 0), C(seal("北京", true), -1, 0)}},
        {"a key the export cannot list", lines(general, "sign", {locked}) + lines(gossamy, "seal", {locked}), 0, 0,
         {H(kCert, 1, 2), C(kNoCa, 2, 1)}},
        {"the province's engine and Tavrel",
         lines(province, "sign", {first, second}) + lines(tavrel, "seal", {second}), 0, 2,
         {H(kCert, -1, 3), C(sign("深圳"), -1, 0), C(seal("深圳", true), -1, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        registerByHand(c.lines);
        EXPECT_EQ(exportca::usableKeys(encpack::ProviderKind::General).size(), c.generalKeys);
        EXPECT_EQ(exportca::usableKeys(encpack::ProviderKind::Province).size(), c.provinceKeys);
        // Not made with checks(), whose createComponent would answer from a set: here the probes
        // have to read the registry file just written.
        envcheck::THestrinChecks ch;
        ch.testDocument = m_prog + QStringLiteral("temp.doc");
        ch.officeOptions.officeProgram = m_converts;
        ch.officeOptions.timeoutMs = suite::test::kPatienceMs;
        envcheck::ResultGrid grid;
        std::vector<ResultRow> rows = run(ch, grid);
        ASSERT_FALSE(rows.empty());
        // The converting fake office leaves exactly one Office row, so removing the first row
        // leaves the certificate part.
        rows.erase(rows.begin());   // the Office heading
        EXPECT_EQ(rows, c.certRows) << dump(rows);
    }
}

TEST_F(CheckRunTest, RealOfficeConvertsTheStagedDocument)
{
    SUITE_REQUIRE_TOOL("soffice");
    SUITE_REQUIRE_TOOL("pdfinfo");
    const QString doc = suite::test::stageDir() + QStringLiteral("/tool/Hestrin/temp.doc");
    ASSERT_TRUE(QFileInfo::exists(doc)) << "temp.doc not staged beside hestrin";
    envcheck::THestrinChecks ch = checks(QString(), {});
    ch.testDocument = doc;
    // A first conversion with a fresh profile is slow on a busy machine:
    // the probe's own time limit, not the fake office's.
    ch.officeOptions.timeoutMs = envcheck::THestrinChecks().officeOptions.timeoutMs;
    envcheck::ResultGrid grid;
    // The temp folder may already hold PDFs of others. Their names are taken out of the later
    // listing, so what remains was added by this run.
    const QStringList before = QDir(platform::tempDir()).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    const std::vector<ResultRow> rows = run(ch, grid);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], H(kOfficeOk, 0)) << dump(rows);
    // The probe leaves its PDF in the temp folder.
    QStringList pdfs = QDir(platform::tempDir()).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    for (const QString& old : before)
        pdfs.removeAll(old);
    // Stops the test here if there is not exactly one new PDF, since the lines below use pdfs[0].
    ASSERT_EQ(pdfs.size(), 1) << pdfs.join(QLatin1Char(',')).toStdString();
    const suite::test::ToolResult info = suite::test::runTool(QStringLiteral("pdfinfo"), {platform::tempDir() + pdfs[0]});
    EXPECT_EQ(info.exitCode, 0) << info.err.constData();
    EXPECT_TRUE(info.out.contains("Pages:"));
    // Read by its owner only, and gone when the program ends.
    EXPECT_EQ(QFileInfo(platform::tempDir() + pdfs[0]).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
    // Called by hand for what happens at the program's end, and only after pdfinfo and the
    // permission check have read the file.
    RemoveKeptProbePdfs();
    EXPECT_FALSE(QFileInfo::exists(platform::tempDir() + pdfs[0]));
    const QStringList lines = logLines();
    // The process id differs from run to run, so only the start of the text is matched. The quit
    // line is matched whole, with its trailing blank.
    EXPECT_TRUE(lines.filter(QStringLiteral("APP process ID: ")).size() >= 1);
    EXPECT_TRUE(lines.contains(QStringLiteral("APP Quit! ")));
}
