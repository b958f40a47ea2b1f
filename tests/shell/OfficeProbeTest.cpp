// The Office probe with LibreOffice, without it, and with office programs
// that misbehave; its kept profile and its background run. Every office
// process the probe starts must be gone after.
#include "common/OfficeProbe.h"

#include "ShellTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A temp and a cache folder of the test's own: the probe's profile and
// output live under it, so its processes can be told from anyone else's.
class ProbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldTmp = qgetenv("TMPDIR");
        m_oldCache = qgetenv("XDG_CACHE_HOME");
        qputenv("TMPDIR", m_tmp.path().toLocal8Bit());
        qputenv("XDG_CACHE_HOME", cacheHome().toLocal8Bit());
    }
    void TearDown() override
    {
        for (auto [name, old] : {std::pair{"TMPDIR", &m_oldTmp}, std::pair{"XDG_CACHE_HOME", &m_oldCache}}) {
            if (old->isEmpty())
                qunsetenv(name);
            else
                qputenv(name, *old);
        }
    }
    QString cacheHome() const { return m_tmp.file(QStringLiteral("cache")); }
    QString keptProfile() const { return cacheHome() + QStringLiteral("/tender-suite/office-profile"); }

    // Processes whose command line names our temp folder.
    int ourProcesses() const
    {
        int n = 0;
        const QByteArray mark = m_tmp.path().toLocal8Bit();
        QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            const QString dir = it.next();
            bool numeric = false;
            QFileInfo(dir).fileName().toLongLong(&numeric);
            if (!numeric)
                continue;
            QFile cmd(dir + QStringLiteral("/cmdline"));
            if (cmd.open(QIODevice::ReadOnly) && cmd.readAll().contains(mark))
                ++n;
        }
        return n;
    }
    bool noneLeft() const
    {
        return QTest::qWaitFor([this] { return ourProcesses() == 0; }, suite::test::kPatienceMs);
    }

    QString fakeOffice(const QByteArray& body)
    {
        return shelltest::writeFakeOffice(m_tmp.file(QStringLiteral("fake-office")), body);
    }
    // A stand-in like LibreOffice: a profile folder without "user" is set up
    // and answered with the restart request (81); every start, --version
    // included, is one line of the run log: "<profile> <first argument>".
    QString officeWithFirstStart()
    {
        return fakeOffice("echo \"$prof $1\" >> '" + QFile::encodeName(runLog()) + "'\n"
                          "if [ ! -d \"$prof/user\" ]; then mkdir -p \"$prof/user\"; exit 81; fi\n"
                          "f=${last##*/}; printf '%%PDF-1.4 stand-in' > \"$out/${f%.*}.pdf\"; exit 0");
    }
    QString runLog() const { return m_tmp.file(QStringLiteral("office-runs.log")); }
    QStringList runs() const
    {
        QFile f(runLog());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    static QString mode(const QString& path)
    {
        return QString::fromUtf8(suite::test::runTool(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%a"), path}).out).trimmed();
    }

    suite::test::ScratchDir m_tmp;
    QByteArray m_oldTmp;
    QByteArray m_oldCache;
};

QString testDocument()
{
    return suite::test::stageDir() + QStringLiteral("/plugs/tempHestrin.doc");
}

} // namespace

TEST_F(ProbeTest, LibreOfficeConvertsTheTestDocument)
{
    SUITE_REQUIRE_TOOL("soffice");
    SUITE_REQUIRE_TOOL("pdfinfo");
    ASSERT_TRUE(QFileInfo::exists(testDocument())) << "staged test document missing";

    QString pdf;
    ASSERT_FALSE(ExportDocumentToPdf(ResolveOfficeProgram(), testDocument(), pdf));
    EXPECT_TRUE(pdf.endsWith(QStringLiteral(".pdf")));
    EXPECT_EQ(QFileInfo(pdf).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
    const suite::test::ToolResult info = suite::test::runTool(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_EQ(info.exitCode, 0) << info.err.constData();
    EXPECT_TRUE(info.out.contains("Pages:"));

    QString reason = QStringLiteral("old");
    EXPECT_EQ(TestOfficeVBA(reason, testDocument()), 0);
    EXPECT_TRUE(reason.isEmpty());
    EXPECT_TRUE(noneLeft());
    // The office set up its profile in the cache folder, for the next start.
    EXPECT_TRUE(QFileInfo(keptProfile() + QStringLiteral("/user")).isDir());
}

TEST_F(ProbeTest, MissingTestDocumentConvertsABlankOne)
{
    SUITE_REQUIRE_TOOL("soffice");
    QString reason;
    EXPECT_EQ(TestOfficeVBA(reason, m_tmp.file(QStringLiteral("absent.doc"))), 0);
    EXPECT_TRUE(reason.isEmpty());
    EXPECT_TRUE(noneLeft());
}

TEST_F(ProbeTest, NoOfficeGivesTheInstallReason)
{
    // An injected program that is not there or does not run, and a PATH
    // without soffice.
    const QString broken = m_tmp.file(QStringLiteral("broken-soffice"));
    suite::test::writeFile(broken, QByteArray("\x7f" "ELF not really", 16));
    QFile::setPermissions(broken, QFile::ReadOwner | QFile::ExeOwner);
    QString reason;
    OfficeProbeOptions options;
    for (const QString& program : {m_tmp.file(QStringLiteral("nowhere/soffice")), broken}) {
        SCOPED_TRACE(program.toStdString());
        options.officeProgram = program;
        EXPECT_EQ(TestOfficeVBA(reason, testDocument(), options), 1);
        EXPECT_EQ(reason, QString::fromUtf8(kProbeNoOffice));
    }

    const QByteArray oldPath = qgetenv("PATH");
    const QByteArray oldSoffice = qgetenv("ORLINDE_SOFFICE");
    qputenv("PATH", m_tmp.path().toLocal8Bit());
    qunsetenv("ORLINDE_SOFFICE");
    reason.clear();
    EXPECT_EQ(TestOfficeVBA(reason, testDocument()), 1);
    EXPECT_EQ(reason, QString::fromUtf8(kProbeNoOffice));
    qputenv("PATH", oldPath);
    if (!oldSoffice.isEmpty())
        qputenv("ORLINDE_SOFFICE", oldSoffice);
}

TEST_F(ProbeTest, MisbehavingOfficeGivesTheMatchingReason)
{
    struct Case {
        const char* name;
        QByteArray body;
        int timeoutMs;
        int result;
        const char* reason;
    };
    const Case cases[] = {
        {"no pdf", "exit 0", suite::test::kPatienceMs, 1, kProbeNoPdf},
        {"empty pdf", "f=${last##*/}; printf '%%PDF' > \"$out/${f%.*}.pdf\"; exit 0", suite::test::kPatienceMs, 1,
         kProbeEmptyPdf},
        {"export fails", "exit 3", suite::test::kPatienceMs, 1, ""},
        {"hangs", "exec sleep 60", 500, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OfficeProbeOptions options;
        options.officeProgram = fakeOffice(c.body);
        options.timeoutMs = c.timeoutMs;
        QString reason;
        EXPECT_EQ(TestOfficeVBA(reason, testDocument(), options), c.result);
        EXPECT_EQ(reason, QString::fromUtf8(c.reason));
        EXPECT_TRUE(noneLeft());
    }
}

TEST_F(ProbeTest, OneOfficeStartWithAProfileKeptInTheCache)
{
    OfficeProbeOptions options;
    options.officeProgram = officeWithFirstStart();
    const QString profile = QFileInfo(keptProfile()).absoluteFilePath();
    QString reason;
    // The first start sets the profile up and asks for the restart; later
    // starts convert at once. The version is never asked.
    const QStringList expectedRuns[] = {
        {profile + QStringLiteral(" --headless"), profile + QStringLiteral(" --headless")},
        {profile + QStringLiteral(" --headless"), profile + QStringLiteral(" --headless"),
         profile + QStringLiteral(" --headless")},
    };
    for (const QStringList& expected : expectedRuns) {
        EXPECT_EQ(TestOfficeVBA(reason, testDocument(), options), 0);
        EXPECT_EQ(runs(), expected);
    }
    EXPECT_EQ(OfficeProfileDir(), keptProfile());
    EXPECT_EQ(mode(keptProfile()), QStringLiteral("700"));
    EXPECT_EQ(mode(cacheHome() + QStringLiteral("/tender-suite")), QStringLiteral("700"));

    // A profile the office fails with is made afresh at the next start.
    options.officeProgram = fakeOffice("exit 3");
    EXPECT_EQ(TestOfficeVBA(reason, testDocument(), options), 1);
    EXPECT_FALSE(QFileInfo::exists(keptProfile() + QStringLiteral("/user")));
    EXPECT_TRUE(noneLeft());
}

TEST_F(ProbeTest, ProfileFolderThatIsNotPrivateIsMadePrivateOrLeftAlone)
{
    const QString suiteDir = cacheHome() + QStringLiteral("/tender-suite");
    QDir().mkpath(cacheHome());

    // Opened up by someone: made 0700 again and used.
    QDir().mkpath(keptProfile());
    QFile::setPermissions(keptProfile(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                             | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    EXPECT_EQ(OfficeProfileDir(), keptProfile());
    EXPECT_EQ(mode(keptProfile()), QStringLiteral("700"));

    // A link in its place: not followed; each probe takes a fresh profile.
    QDir(suiteDir).removeRecursively();
    const QString elsewhere = m_tmp.file(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(QFile::link(elsewhere, suiteDir));
    EXPECT_TRUE(OfficeProfileDir().isEmpty());
    OfficeProbeOptions options;
    options.officeProgram = officeWithFirstStart();
    QString reason;
    EXPECT_EQ(TestOfficeVBA(reason, testDocument(), options), 0);
    ASSERT_EQ(runs().size(), 2);
    EXPECT_FALSE(runs().first().startsWith(suiteDir));
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    EXPECT_TRUE(noneLeft());
}

TEST_F(ProbeTest, BackgroundProbeSettlesFromTheEventLoopAndEndsItsOfficeWhenDropped)
{
    const QString release = m_tmp.file(QStringLiteral("release"));
    OfficeProbeOptions options;
    options.officeProgram = fakeOffice(shelltest::convertWhenReleased(release));

    OfficeProbeRun run;
    QSignalSpy settled(&run, &OfficeProbeRun::settled);
    run.startProbe(testDocument(), options);
    QCoreApplication::processEvents();
    EXPECT_TRUE(run.isRunning());
    EXPECT_EQ(settled.count(), 0);
    suite::test::writeFile(release, "");
    ASSERT_TRUE(QTest::qWaitFor([&run] { return run.isSettled(); }, suite::test::kPatienceMs));
    ASSERT_EQ(settled.count(), 1);
    EXPECT_EQ(settled.at(0).at(0).toInt(), 0);
    EXPECT_EQ(run.result(), 0);
    EXPECT_TRUE(noneLeft());

    // Dropped while its office still runs: the office goes with it.
    QFile::remove(release);
    {
        OfficeProbeRun dropped;
        dropped.startProbe(testDocument(), options);
        ASSERT_TRUE(QTest::qWaitFor([this] { return ourProcesses() > 0; }, suite::test::kPatienceMs));
    }
    EXPECT_TRUE(noneLeft());
}
