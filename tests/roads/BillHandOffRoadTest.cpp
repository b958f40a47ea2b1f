// The priced bill handed to the cost workbench, as a bidder walks it on the
// staged bill sample: Orlinde opens the package, the first lot is ticked,
// the lot's 投标报价清单 is clicked, and Quarvel (its own forms in bid mode,
// on a virtual display of its own when Xvfb is there) opens the tender's
// bill, takes the bidder's priced exchange file, saves and generates; the
// bill PDF comes back into the bid and is shown. Checked with pdftotext.
#include "OrlindeRoadSupport.h"

#include "content/BillPages.h"
#include "tests/roads/RealDialogs.h"
#include "model/NodeWalk.h"

#include <QLabel>
#include <QPdfDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using orlinderoad::OrlindeRun;
using orlinderoad::waitUntil;

namespace {

// An X server of the test's own for the child program; none when Xvfb is
// missing (the child then runs offscreen like the test).
class VirtualDisplay {
public:
    bool start()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return false;
        for (int attempt = 0; attempt < 20; ++attempt) {
            const int n = 300 + int(QRandomGenerator::global()->bounded(600));
            if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            m_server.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(n), QStringLiteral("-nolisten"),
                                                    QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                                    QStringLiteral("1280x800x24")});
            if (!m_server.waitForStarted(suite::test::kPatienceMs))
                continue;
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
            if (waitUntil([&] { return QFileInfo::exists(socket) || m_server.state() != QProcess::Running; }, suite::test::kPatienceMs)
                && m_server.state() == QProcess::Running) {
                name = QStringLiteral(":%1").arg(n);
                return true;
            }
            m_server.kill();
            m_server.waitForFinished(2000);
        }
        return false;
    }
    ~VirtualDisplay()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000))
                m_server.kill();
        }
    }
    QString name;

private:
    QProcess m_server;
};

// Environment values for the child program, put back afterwards.
class ChildEnvironment {
public:
    void set(const char* name, const QString& value)
    {
        m_old.emplace_back(name, qgetenv(name), qEnvironmentVariableIsSet(name));
        qputenv(name, value.toUtf8());
    }
    ~ChildEnvironment()
    {
        for (auto it = m_old.rbegin(); it != m_old.rend(); ++it) {
            if (std::get<2>(*it))
                qputenv(std::get<0>(*it), std::get<1>(*it));
            else
                qunsetenv(std::get<0>(*it));
        }
    }

private:
    std::vector<std::tuple<const char*, QByteArray, bool>> m_old;
};

// Ends this process's children running that program.
void killChildren(const QString& program)
{
    for (const qint64 pid : suite::test::childrenRunning(program))
        ::kill(static_cast<pid_t>(pid), SIGKILL);
}

// The first lot's entry of the priced-bill content, as the bid holds it.
xmlbind::IXMLNode pricedBillEntry(const xmlbind::IXMLNode& project, const QString& lot)
{
    for (const xmlbind::IXMLNode& dir : xmlbind::items(project, "DIRECTORIES", "DIRECTORY"))
        for (const xmlbind::IXMLNode& c : xmlbind::items(dir, "CONTENTS", "CONTENT"))
            if (xmlbind::childText(c, "NRLB") == QLatin1String("18"))
                for (const xmlbind::IXMLNode& post : xmlbind::items(c, "POSTDATA", "POST"))
                    if (xmlbind::childText(post, "BBH") == lot)
                        for (const xmlbind::IXMLNode& x : xmlbind::items(post, "XXNRS", "XXNR"))
                            if (xmlbind::childText(x, "NRLB") == QLatin1String("18"))
                                return x;
    return nullptr;
}

} // namespace

class BillHandOffRoad : public orlinderoad::SampleTenderRoad {
protected:
    BillHandOffRoad() : SampleTenderRoad(QStringLiteral("sample-bill.egp")) {}
    QStringList userLog() const
    {
        return QString::fromUtf8(suite::test::readFile(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString log = packages.file(QStringLiteral("quarvel-user.log"));
};

TEST_F(BillHandOffRoad, QuarvelPricesTheLotsBillAndItsPdfComesBack)
{
    SUITE_REQUIRE_TOOL("pdftotext");
    VirtualDisplay display;
    ChildEnvironment child;
    if (display.start()) {
        child.set("DISPLAY", display.name);
        child.set("QT_QPA_PLATFORM", QStringLiteral("xcb"));
    } else if (suite::test::ciRun()) {
        // Offscreen the road still runs, but leaves no picture of the window.
        ADD_FAILURE() << "missing in a CI run: a virtual X display (Xvfb)";
    }
    child.set("QUARVEL_USER_STEPS", QStringLiteral("import,save,generate"));
    child.set("QUARVEL_USER_EXCHANGE", suite::test::stageDir() + QStringLiteral("/samples/sample-bill.TSTB"));
    child.set("QUARVEL_USER_LOG", log);
    child.set("QUARVEL_USER_SHOT", QStringLiteral(ROADS_SHOT_DIR "/quarvel-bid-road.png"));

    OrlindeRun run(package, scope.prompter, [](OrlindeRun& r) {
        ASSERT_TRUE(r.linkTool(QStringLiteral("tool/qd/quarvel"), QStringLiteral(QUARVEL_USER_EXE)));
    });
    ASSERT_TRUE(run.main->openBid().gTenderOpen) << run.messages().join(QLatin1Char('\n')).toStdString();
    const auto lots = xmlbind::items(run.main->openBid().gProject, "PACKAGES", "PACKAGE");
    const QString lot = xmlbind::childText(lots.front(), "ID");
    ASSERT_TRUE(run.tickLot(lot));
    run.main->actTbnr->trigger();
    QTreeWidgetItem* leaf = run.leaf(QStringLiteral("投标报价清单"));
    ASSERT_NE(leaf, nullptr);
    auto* pages = run.workbench->findChild<content::TBillPages*>(QStringLiteral("BillPages"));
    ASSERT_NE(pages, nullptr);

    // The click starts the workbench once the page is built; the main window
    // waits, disabled, until it ends (inside this wait). A child that hangs is ended, so the
    // road fails instead of waiting for ever.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { killChildren(QStringLiteral(QUARVEL_USER_EXE)); });
    watchdog.start(240000);
    run.clickNode(leaf);
    ASSERT_TRUE(waitUntil([&] { return userLog().contains(QStringLiteral("ended")) && run.main->isEnabled(); }, 250000))
        << userLog().join('\n').toStdString() << run.messages().join('|').toStdString();
    watchdog.stop();

    const QStringList seen = userLog();
    EXPECT_TRUE(seen.contains(QStringLiteral("mode 4 host %1").arg(pages->windowHandle()))) << seen.join('\n').toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("opened 第一标段 路灯"))) << seen.join('\n').toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("section page shown"))) << seen.join('\n').toStdString();
    // Every box the bidder met was in front with no wait window over it.
    const QStringList boxes = seen.filter(QRegularExpression(QStringLiteral("^message ")));
    EXPECT_EQ(boxes.filter(QStringLiteral("导入成功！|top")).size(), 1) << seen.join('\n').toStdString();
    EXPECT_EQ(boxes.filter(QStringLiteral("投标清单文件制作完成！|top")).size(), 1) << seen.join('\n').toStdString();
    EXPECT_EQ(boxes.filter(QStringLiteral("|hidden")).size(), 0) << seen.join('\n').toStdString();
    EXPECT_EQ(seen.value(seen.size() - 1), QStringLiteral("ended"));

    // The bill PDF is in the bid and on show.
    EXPECT_EQ(run.pageShown(), QStringLiteral("tp_sdb_Ex_Pdf")) << run.messages().join('|').toStdString();
    ASSERT_NE(pages->billPdf(), nullptr);
    EXPECT_GT(pages->billPdf()->pageCount(), 1);
    const xmlbind::IXMLNode entry = pricedBillEntry(run.main->openBid().gProject, lot);
    ASSERT_TRUE(entry) << run.messages().join('|').toStdString();
    const QString workDir = run.main->openBid().gWorkDir;
    for (const char* field : {"NRZ", "PZWJ", "ZHWJ"})
        EXPECT_TRUE(QFileInfo(QDir(workDir).filePath(xmlbind::childText(entry, field))).isFile()) << field;
    EXPECT_TRUE(xmlbind::childText(entry, "NRZ").endsWith(QStringLiteral(".tbqdwj")));
    const auto text = suite::test::runTool(
        QStringLiteral("pdftotext"),
        {QStringLiteral("-layout"), QDir(workDir).filePath(xmlbind::childText(entry, "ZHWJ")), QStringLiteral("-")});
    ASSERT_EQ(text.exitCode, 0);
    const QString pdf = QString::fromUtf8(text.out);
    for (const char* seenText : {"投标总价", "路灯基础", "路灯安装", "34000.00", "128000.00"})
        EXPECT_TRUE(pdf.contains(QString::fromUtf8(seenText))) << seenText;
    EXPECT_TRUE(run.messages().filter(QStringLiteral("出错")).isEmpty()) << run.messages().join('|').toStdString();
    run.main->grab().save(QStringLiteral(ROADS_SHOT_DIR "/orlinde-bill-back.png"));
    run.main->SetisLocked(false);
}

// A cost workbench that cannot be started: the main window is the user's
// again, the wait window has gone, and "App not found" is said in a box in
// front.
TEST_F(BillHandOffRoad, AWorkbenchThatCannotStartIsSaidInFront)
{
    const QString broken = packages.file(QStringLiteral("quarvel"));
    ASSERT_TRUE(suite::test::writeFile(broken, "not a program"));
    QFile::setPermissions(broken, QFile::ReadOwner | QFile::WriteOwner);
    OrlindeRun run(package, scope.prompter,
                   [&broken](OrlindeRun& r) { ASSERT_TRUE(r.linkTool(QStringLiteral("tool/qd/quarvel"), broken)); });
    ASSERT_TRUE(run.main->openBid().gTenderOpen) << run.messages().join(QLatin1Char('\n')).toStdString();
    const auto lots = xmlbind::items(run.main->openBid().gProject, "PACKAGES", "PACKAGE");
    ASSERT_TRUE(run.tickLot(xmlbind::childText(lots.front(), "ID")));
    run.main->actTbnr->trigger();
    QTreeWidgetItem* leaf = run.leaf(QStringLiteral("投标报价清单"));
    ASSERT_NE(leaf, nullptr);

    roads::RealDialogs dialogs;
    run.clickNode(leaf);
    const QString reason = QStringLiteral("App not found");
    ASSERT_TRUE(waitUntil([&] { return dialogs.message(reason) != nullptr; })) << dialogs.texts().join('|').toStdString();
    EXPECT_TRUE(dialogs.message(reason)->inFront);
    EXPECT_FALSE(dialogs.message(reason)->waitShown);
    EXPECT_EQ(dialogs.seen.size(), 1) << dialogs.texts().join('|').toStdString();
    EXPECT_TRUE(run.main->isEnabled());
    EXPECT_EQ(run.workbench->waitWindow()->LabelMsg->text(),
              QStringLiteral("请制作完成投标清单文件后关闭“投标清单文件制作系统”"));
    EXPECT_FALSE(run.workbench->waitWindow()->isVisible());
    run.main->SetisLocked(false);
}
