// The staged program: one instance only, no stale lock after a crash, the
// forms in their order, the main window before the Office test's answer,
// the normal close on SIGTERM; Qt's own texts in Chinese.
#include "shell/FormTable.h"
#include "shell/Startup.h"

#include "ShellTestSupport.h"

#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// One private runtime and config folder for the processes of a test, so the
// lock is not shared with anything else running on the machine.
class OrlindeRun {
public:
    OrlindeRun()
    {
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("run")));
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        m_env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        m_env.insert(QStringLiteral("TMPDIR"), tmp());
        QDir().mkpath(tmp());
        m_env.insert(QStringLiteral("ORLINDE_PROMPTER"), QStringLiteral("stderr"));
        m_env.insert(QStringLiteral("ORLINDE_TRACE"), QStringLiteral("1"));
        // The Office probe is tested on its own; keep these starts quick.
        m_env.insert(QStringLiteral("ORLINDE_SOFFICE"), m_home.filePath(QStringLiteral("no-soffice")));
    }

    void setEnv(const QString& name, const QString& value) { m_env.insert(name, value); }
    void unsetEnv(const QString& name) { m_env.remove(name); }
    QString file(const QString& name) const { return m_home.filePath(name); }
    QString tmp() const { return m_home.filePath(QStringLiteral("tmp")); }

    std::unique_ptr<QProcess> start(const QStringList& args = {})
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(m_env);
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start(QStringLiteral(ORLINDE_EXE), args);
        return p;
    }

    // Reads stderr until `line` shows up or the process ends.
    static bool waitForLine(QProcess& p, QByteArray& seen, const QByteArray& line, int ms = suite::test::kPatienceMs)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            seen += p.readAllStandardError();
            if (seen.contains(line))
                return true;
            if (p.state() == QProcess::NotRunning)
                return false;
            p.waitForReadyRead(200);
        }
        return false;
    }

    static void stop(QProcess& p)
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(10000);
        }
    }

private:
    QTemporaryDir m_home;
    QProcessEnvironment m_env;
};

// The text after "orlinde: <prefix>" on its first line in the trace.
QString traced(const QByteArray& trace, const QByteArray& prefix)
{
    for (const QByteArray& line : trace.split('\n')) {
        if (line.startsWith("orlinde: " + prefix))
            return QString::fromUtf8(line.mid(9 + prefix.size())).trimmed();
    }
    return {};
}

// The names the trace gives after "orlinde: <prefix>", in order.
QStringList tracedNames(const QByteArray& trace, const QByteArray& prefix)
{
    QStringList names;
    for (const QByteArray& line : trace.split('\n')) {
        if (line.startsWith("orlinde: " + prefix))
            names << QString::fromUtf8(line.mid(9 + prefix.size())).trimmed();
    }
    return names;
}

} // namespace

TEST(OrlindeStartup, SecondInstanceIsRefusedAndCrashLeavesNoStaleLock)
{
    OrlindeRun run;
    auto first = run.start();
    QByteArray firstErr;
    ASSERT_TRUE(OrlindeRun::waitForLine(*first, firstErr, "orlinde: message loop")) << firstErr.constData();

    // Start-up made every form of the table in its order, the ones the
    // program's libraries register included; only the places no form of
    // Orlinde fills stay empty, and the trace says so.
    const QStringList empty = {"TfrmChooseExport", "TConstFiles", "TDM",       "TfrmExcelDRSZ",
                               "Tfrm_MLDY",        "Tfrm_JCSQL",  "TFormPsxdw"};
    QStringList made = TFormTable::classNames();
    for (const QString& name : empty)
        ASSERT_TRUE(made.removeOne(name)) << name.toStdString();
    EXPECT_EQ(tracedNames(firstErr, "form created: "), made);
    EXPECT_EQ(tracedNames(firstErr, "form place left empty: "), empty);

    auto second = run.start();
    ASSERT_TRUE(second->waitForFinished(suite::test::kPatienceMs));
    const QByteArray secondErr = second->readAllStandardError();
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(secondErr.contains("提示: 投标客户端程序已经打开！")) << secondErr.constData();
    // Refused before anything else: no probe, no form.
    EXPECT_FALSE(secondErr.contains("office probe"));
    EXPECT_FALSE(secondErr.contains("form created"));
    EXPECT_FALSE(secondErr.contains("form place"));

    // A killed first instance leaves nothing that refuses the next one.
    first->kill();
    ASSERT_TRUE(first->waitForFinished(suite::test::kPatienceMs));
    auto third = run.start();
    QByteArray thirdErr;
    EXPECT_TRUE(OrlindeRun::waitForLine(*third, thirdErr, "orlinde: message loop")) << thirdErr.constData();
    EXPECT_FALSE(thirdErr.contains("投标客户端程序已经打开"));
    OrlindeRun::stop(*third);
}

TEST(OrlindeStartup, FormTableOrder)
{
    const QStringList names = TFormTable::classNames();
    ASSERT_EQ(names.size(), 38);
    EXPECT_EQ(names.first(), QStringLiteral("TfrmMain"));
    EXPECT_EQ(names.last(), QStringLiteral("TFormGCLQD"));
    EXPECT_EQ(names.indexOf(QStringLiteral("TfrmContent")), 20);
    EXPECT_EQ(names.indexOf(QStringLiteral("TfrmWait")), 6);
    EXPECT_EQ(names.indexOf(QStringLiteral("Tfrm_tsmsg")), 21);
    QStringList unique = names;
    EXPECT_EQ(unique.removeDuplicates(), 0);
}

TEST(OrlindeStartup, MainWindowShowsWhileTheOfficeTestRunsAndSigtermClosesIt)
{
    struct Case {
        const char* name;
        bool probeOn;
    };
    for (const Case& c : {Case{"probe on", true}, Case{"probe switched off", false}}) {
        SCOPED_TRACE(c.name);
        OrlindeRun run;
        const QString release = run.file(QStringLiteral("release"));
        run.setEnv(QStringLiteral("ORLINDE_SOFFICE"),
                   shelltest::writeFakeOffice(run.file(QStringLiteral("office")), shelltest::convertWhenReleased(release)));
        if (!c.probeOn)
            run.setEnv(QStringLiteral("ORLINDE_OFFICE_PROBE"), QStringLiteral("off"));
        auto p = run.start();
        QByteArray err;
        ASSERT_TRUE(OrlindeRun::waitForLine(*p, err, "orlinde: main window shown")) << err.constData();
        // The probe's start is traced just after, in a write of its own.
        if (c.probeOn) {
            ASSERT_TRUE(OrlindeRun::waitForLine(*p, err, "orlinde: office probe\n")) << err.constData();
        }
        // The office still waits for the release: the window did not.
        EXPECT_FALSE(err.contains("office probe result"));
        EXPECT_EQ(err.contains("orlinde: office probe\n"), c.probeOn);
        EXPECT_EQ(err.contains("orlinde: office probe switched off"), !c.probeOn);
        if (c.probeOn) {
            suite::test::writeFile(release, "");
            EXPECT_TRUE(OrlindeRun::waitForLine(*p, err, "orlinde: office probe result: usable")) << err.constData();
        }

        // SIGTERM: the normal close, the loop ends, the forms go.
        p->terminate();
        ASSERT_TRUE(p->waitForFinished(suite::test::kPatienceMs));
        err += p->readAllStandardError();
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
        EXPECT_TRUE(err.contains("orlinde: signal 15: closing")) << err.constData();
        EXPECT_TRUE(err.contains("orlinde: forms destroyed")) << err.constData();
        EXPECT_EQ(err.contains("office probe result"), c.probeOn);
    }
}

TEST(OrlindeStartup, SampleShownThenSigtermRemovesTheWorkFolder)
{
    const QString sample = suite::test::stageDir() + QStringLiteral("/samples/sample.egp");
    if (!QFileInfo::exists(sample))
        SUITE_MISSING_PIECE("samples/sample.egp is not staged");
    OrlindeRun run;
    run.setEnv(QStringLiteral("ORLINDE_OFFICE_PROBE"), QStringLiteral("off"));
    run.setEnv(QStringLiteral("ORLINDE_PROMPT_ANSWER"), QStringLiteral("no"));
    const QString package = run.file(QStringLiteral("sample.egp"));
    ASSERT_TRUE(QFile::copy(sample, package));
    auto p = run.start({package});
    QByteArray err;
    ASSERT_TRUE(OrlindeRun::waitForLine(*p, err, "orlinde: tender shown", 180000)) << err.constData();
    const QString workDir = traced(err, "work folder: ");
    ASSERT_FALSE(workDir.isEmpty()) << err.constData();
    EXPECT_TRUE(QFileInfo(workDir).isDir());
    // The caption is the tender's, without the program's name after it.
    const QString caption = traced(err, "tender shown: ");
    EXPECT_TRUE(caption.startsWith(QStringLiteral("投标文件制作系统--"))) << caption.toStdString();
    EXPECT_EQ(caption.count(QStringLiteral("投标文件制作系统")), 1) << caption.toStdString();

    p->terminate();
    ASSERT_TRUE(p->waitForFinished(suite::test::kPatienceMs));
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(workDir));
}

TEST(OrlindeStartup, QtTextsAreChinese)
{
    QObject owner;
    if (InstallQtTranslations(&owner) == 0)
        SUITE_MISSING_PIECE("Qt's translations (qt6-translations-l10n) are not installed");
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes
                         | QDialogButtonBox::No);
    EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text().remove(QLatin1Char('&')).left(1), QStringLiteral("是"));
    EXPECT_EQ(box.button(QDialogButtonBox::No)->text().remove(QLatin1Char('&')).left(1), QStringLiteral("否"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:").remove(QLatin1Char('&')).left(3),
              QStringLiteral("文件名"));
}

// The superuser's start without the sandbox switched off would end in the
// web engine without a word: it says so and ends; switched off, or for
// another user, nothing is said.
TEST(OrlindeStartup, TheSuperuserIsToldHowToStartTheWebPages)
{
    QProcessEnvironment none;
    QProcessEnvironment off;
    off.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    QProcessEnvironment flags;
    flags.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu --no-sandbox"));
    EXPECT_TRUE(rootSandboxRefusal(0, none, {}).contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX=1")));
    EXPECT_TRUE(rootSandboxRefusal(0, off, {}).isEmpty());
    EXPECT_TRUE(rootSandboxRefusal(0, flags, {}).isEmpty());
    EXPECT_TRUE(rootSandboxRefusal(0, none, {QStringLiteral("orlinde"), QStringLiteral("--no-sandbox")}).isEmpty());
    EXPECT_TRUE(rootSandboxRefusal(1000, none, {}).isEmpty());

    if (::geteuid() != 0)
        return;   // the program's own start is the superuser's case
    OrlindeRun run;
    run.unsetEnv(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    run.unsetEnv(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
    auto p = run.start();
    ASSERT_TRUE(p->waitForFinished(suite::test::kPatienceMs));
    EXPECT_EQ(p->exitCode(), 1);
    const QString err = QString::fromLocal8Bit(p->readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("错误: 以超级用户（root）身份运行时")))
        << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("orlinde: main window shown"))) << "nothing was made";
}
