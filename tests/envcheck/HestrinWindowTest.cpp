// Hestrin's window offscreen, and the staged program as a process.
#include "tools/envcheck/THestrinMain.h"

#include "common/log4me.h"
#include "tests/support/TestSupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Reads the log of the current day, decoded from GB18030. An unreadable or not yet existing file
// gives an empty string, so the process test can poll this before the program has written
// anything. The folder name is appended directly, so prog must end with a slash.
QString dayLog(const QString& prog)
{
    QFile f(prog + QStringLiteral("logs/") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder gbk("GB18030");
    return gbk(f.readAll());
}

// path=logs has to match the folder that dayLog reads. Both tests call this before logging starts,
// one before log4meStart and the other before the process is launched.
void writeLogSettings(const QString& prog)
{
    QDir().mkpath(prog);
    suite::test::writeFile(prog + QStringLiteral("log4me.ini"), "[log4me]\r\npath=logs\r\nlevel=info\r\n");
}

} // namespace

TEST(HestrinWindow, FirstRunFillsTheGridAndGivesTheButtonBack)
{
    suite::test::ScratchDir dir;
    const QString prog = dir.file(QStringLiteral("prog")) + QLatin1Char('/');
    writeLogSettings(prog);
    log4meStart(prog);
    {
        // The inner scope destroys the form before log4meStop is called.
        THestrinMain form;
        EXPECT_EQ(form.windowTitle(), QStringLiteral("投标制作系统环境检测（") + QStringLiteral(HESTRIN_EDITION_FOR_TESTS)
                                          + QStringLiteral("）"));
        form.checks.testDocument = dir.file(QStringLiteral("temp.doc"));
        // A path inside the scratch folder where nothing exists makes the Office check fail
        // whether or not the machine has Office.
        form.checks.officeOptions.officeProgram = dir.file(QStringLiteral("nowhere/soffice"));
        // Just one component id counts as creatable, so the result doesn't depend on what is
        // installed.
        form.checks.createComponent = [](const QString& id) {
            return id == QLatin1String("{3F367B74-92D9-4C5E-AB93-234F8A91D5E6}");
        };
        // The spy is connected before show() so that the signal of the first run can't be missed.
        QSignalSpy returned(&form, &THestrinMain::workItemReturned);
        form.show();
        ASSERT_TRUE(returned.wait(30000));
        // The indicator goes half a second after the run.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.FGDL.isNull(); }, suite::test::kPatienceMs));

        EXPECT_TRUE(form.AdvShapeButton1->isEnabled());
        EXPECT_TRUE(form.xxStrGrid->isVisible());
        QTableWidget* g = form.xxStrGrid;
        // Fatal on purpose: item() gives null for a cell that doesn't exist, and the checks below
        // dereference it.
        ASSERT_EQ(g->rowCount(), 5);
        // Office heading with its explaining child, then the certificate
        // heading with 北京's sign row and its failed seal row.
        EXPECT_EQ(g->item(0, 2)->text(), QStringLiteral("校验不能将Office文件转换为PDF文件！"));
        // The heading covers columns 2 and 3, while child rows put their text in column 3.
        EXPECT_EQ(g->columnSpan(0, 2), 2);
        EXPECT_EQ(g->item(1, 3)->text(), QStringLiteral("请您安装Office2007或者以上版本！"));
        EXPECT_EQ(g->item(3, 3)->text(), QStringLiteral("北京CA数字证书（电子钥匙）签名和加密解密服务正常！"));
        EXPECT_EQ(g->item(4, 3)->text(), QStringLiteral("北京CA数字证书（电子钥匙）电子签章服务异常！"));
        EXPECT_EQ(g->item(4, 4)->data(Qt::UserRole).toInt(), envcheck::IconFailed);
        EXPECT_EQ(g->rowHeight(0), 50);
        EXPECT_EQ(g->columnWidth(4), 85);

        // Again by the button: rebuilt, the same rows.
        const std::vector<envcheck::ResultRow> first = form.grid.rows();
        form.AdvShapeButton1->click();
        // Checked before the event loop runs again, so the click itself must have disabled the
        // button.
        EXPECT_FALSE(form.AdvShapeButton1->isEnabled());
        // wait() needs a new emission; the one from the first run doesn't satisfy it.
        ASSERT_TRUE(returned.wait(30000));
        EXPECT_EQ(form.grid.rows(), first);
    }
    log4meStop();
    const QString log = dayLog(prog);
    // One for the run started by showing the form and one for the click.
    EXPECT_EQ(log.count(QStringLiteral("Work item  returned ")), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("环境检测:") + QStringLiteral(HESTRIN_EDITION_FOR_TESTS)));
}

TEST(HestrinProcess, StagedProgramLogsOneRunAndIsEndedByItsId)
{
    const QString staged = suite::test::stageDir() + QStringLiteral("/tool/Hestrin/hestrin");
    ASSERT_TRUE(QFileInfo(staged).isExecutable()) << "hestrin not staged";
    suite::test::ScratchDir dir;
    const QString prog = dir.file(QStringLiteral("Hestrin")) + QLatin1Char('/');
    writeLogSettings(prog);
    // The program runs from a copy beside its own log4me.ini, so its log lands in the scratch
    // folder.
    ASSERT_TRUE(QFile::copy(staged, prog + QStringLiteral("hestrin")));

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform plugin lets the window open without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ORLINDE_SOFFICE"), dir.file(QStringLiteral("no-office")));
    p.setProcessEnvironment(env);
    p.start(prog + QStringLiteral("hestrin"), {});
    ASSERT_TRUE(p.waitForStarted());
    // The result is kept rather than asserted here, so the process is killed first even when the
    // log line never came.
    const bool ran = QTest::qWaitFor([&] { return dayLog(prog).contains(QStringLiteral("Work item  returned ")); },
                                    suite::test::kPatienceMs);
    p.kill();   // by its id
    p.waitForFinished(5000);
    ASSERT_TRUE(ran) << dayLog(prog).toStdString();
    const QString log = dayLog(prog);
    EXPECT_TRUE(log.contains(QStringLiteral("环境检测:")));
    EXPECT_TRUE(log.contains(QStringLiteral("Start Test Office VBA...")));
    EXPECT_TRUE(log.contains(QStringLiteral("End TestHBCAjjm...-1")));
    EXPECT_EQ(log.count(QStringLiteral("Start TestHncaSign_SM2...")), 1);
}
