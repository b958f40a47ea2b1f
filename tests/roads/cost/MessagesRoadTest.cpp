// Messages as the user meets them, with the programs' real message boxes
// and file dialogs: after a failure under a wait window (a damaged file
// named on the command line, a save that cannot be written) the box is the
// window in front and no wait window covers it; 打开 then shows its dialog
// instead of trying the damaged file again; the first 保存 shows its dialog
// with no wait window over its file list; in bid mode, a host that never
// answers (the stand-in of tests/costshell) is said in front once its wait
// is over, after 保存 and after 生成投标文件.
#include "CostRoadSupport.h"
#include "tests/costshell/WorkbenchTestSupport.h"
#include "tests/roads/RealDialogs.h"

#include "common/forms/frmShowMessage.h"
#include "common/forms/frmWait.h"
#include "platform/FileReplace.h"

#include <QLabel>
#include <QMap>

#include <optional>

#include <gtest/gtest.h>

using namespace costroad;
using suite::test::ScratchDir;

using roads::RealDialogs;
using roads::Seen;

// A damaged project file named on the command line: its box in front of
// the open's wait window, then 打开 asks for another file.
TEST(MessagesRoad, DamagedFileOnTheCommandLineThenOpenAsks)
{
    const struct {
        const cost::TWorkbenchEdition& edition;
        const char* file;
    } cases[] = {{cost::quarvelEdition(), "损坏.tkzj"}, {cost::zentrowEdition(), "损坏.vel"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ScratchDir dir;
        const QString damaged = dir.file(QString::fromUtf8(c.file));
        suite::test::writeFile(damaged, QByteArray("PK\x03\x04 not a package", 21));
        RealDialogs dialogs;
        WorkbenchRun run(c.edition, {damaged}, nullptr);
        ASSERT_TRUE(waitUntil([&] { return dialogs.message(QStringLiteral("招标文件格式错误或已损坏,无法打开!")); }))
            << dialogs.texts().join('|').toStdString();
        const Seen* box = dialogs.message(QStringLiteral("招标文件格式错误或已损坏,无法打开!"));
        EXPECT_TRUE(box->inFront);
        EXPECT_FALSE(box->waitShown);
        // The box came while the open's wait window was up.
        EXPECT_EQ(run.main->waitWindow->LabelMsg->text(), QStringLiteral("正在读取文件信息，请稍候..."));
        ASSERT_TRUE(waitUntil([&] { return !run.main->waitWindow->isVisible(); }));
        EXPECT_EQ(run.tree()->topLevelItemCount(), 0);

        // 打开 shows its dialog; cancelled, nothing more is said.
        const int before = dialogs.seen.size();
        run.clickButton(QStringLiteral("tbtn_open"));
        ASSERT_TRUE(waitUntil([&] { return dialogs.seen.size() > before; }));
        EXPECT_EQ(dialogs.seen.value(before).kind, QStringLiteral("file")) << dialogs.texts().join('|').toStdString();
        EXPECT_TRUE(dialogs.seen.value(before).inFront);
        QTest::qWait(200);
        EXPECT_EQ(dialogs.seen.size(), before + 1) << dialogs.texts().join('|').toStdString();
        run.end();
    }
}

// The first 保存 of an imported project: its dialog with no wait window
// over the file list; then the write fails (the disk gives an error) and
// its box comes in front.
TEST(MessagesRoad, FirstSaveAsksThenAFailedSaveIsSaidInFront)
{
    ScratchDir dir;
    const QString tender = exchangeSampleAs(dir, "1", QStringLiteral("样例.TSZB"));
    RealDialogs dialogs;
    WorkbenchRun run(cost::zentrowEdition(), {}, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(run.main));
    dialogs.queueFile(tender);
    run.clickButton(QStringLiteral("tbtn_new"));
    ASSERT_TRUE(waitUntil([&] { return dialogs.message(QStringLiteral("导入成功！")); }))
        << dialogs.texts().join('|').toStdString();
    EXPECT_TRUE(dialogs.message(QStringLiteral("导入成功！"))->inFront);

    const QString target = dir.file(QStringLiteral("样例.vel"));
    dialogs.queueFile(target);
    dialogs.afterFile = [] { platform::filefault::arm(1); };
    const int before = dialogs.seen.size();
    run.clickButton(QStringLiteral("tbtn_save"));
    // The failure says its reason after its first line.
    const QString saidFailed = QStringLiteral("保存文件出错！\r\n原因：磁盘读写错误");
    ASSERT_TRUE(waitUntil([&] { return dialogs.message(saidFailed); })) << dialogs.texts().join('|').toStdString();
    platform::filefault::arm(0);
    const Seen& chooser = dialogs.seen.at(before);
    EXPECT_EQ(chooser.kind, QStringLiteral("file"));
    EXPECT_TRUE(chooser.inFront);
    EXPECT_FALSE(chooser.waitShown);
    const Seen* failed = dialogs.message(saidFailed);
    EXPECT_TRUE(failed->inFront);
    EXPECT_FALSE(failed->waitShown);
    // The box came while the save's wait window was up.
    EXPECT_EQ(run.main->waitWindow->LabelMsg->text(), QStringLiteral("正在保存控制价文件数据，清稍等..."));
    ASSERT_TRUE(waitUntil([&] { return !run.main->waitWindow->isVisible() && !run.main->G.gBusy; }));
    EXPECT_FALSE(QFileInfo::exists(target));
    run.end();
}

// Bid mode on a tender list that cannot be opened: the reason in Chinese,
// in front; nothing that needs a project is left enabled.
TEST(MessagesRoad, BidModeOnAListThatCannotOpen)
{
    ScratchDir dir;
    const QString list = dir.file(QStringLiteral("招标清单.zbqdwj"));
    suite::test::writeFile(list, QByteArray("PK\x03\x04 not a package", 21));
    RealDialogs dialogs;
    WorkbenchRun run(cost::quarvelEdition(), {QStringLiteral(" ") + list, QStringLiteral(" ") + dir.file("b.tkzj"),
                                              QStringLiteral("0")},
                     nullptr);
    ASSERT_TRUE(waitUntil([&] { return dialogs.message(QStringLiteral("招标文件格式错误或已损坏,无法打开!")); }))
        << dialogs.texts().join('|').toStdString();
    EXPECT_TRUE(dialogs.message(QStringLiteral("招标文件格式错误或已损坏,无法打开!"))->inFront);
    EXPECT_EQ(run.main->G.gWorkMode, 4);
    for (const char* button : {"tbtn_save", "tbtn_gfxjc", "tbtn_sjxjy", "tbtn_bbsc", "tbtn_sctbwj"})
        EXPECT_FALSE(run.main->toolButton(QString::fromLatin1(button))->isEnabled()) << button;
    run.end();
}

namespace {

// What a bid-mode road sees of the wait window (its texts while it is up,
// and whether it was up while the host was being polled), by the number of
// boxes seen so far.
class WaitWatch {
public:
    WaitWatch(const WorkbenchRun& run, const RealDialogs& dialogs, const cost::THostLink::Polling& polling)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [&run, &dialogs, polling, this] {
            if (!run.main || !run.main->waitWindow || !run.main->waitWindow->isVisible())
                return;
            QStringList& shown = texts[dialogs.seen.size()];
            const QString text = run.main->waitWindow->LabelMsg->text();
            if (shown.isEmpty() || shown.last() != text)
                shown << text;
            const int polled = run.main->hostLink().lastPollAttempts();
            if (polled > 0 && polled < polling.attempts)
                upWhilePolled[dialogs.seen.size()] = true;
        });
        m_timer.start(10);
    }
    QMap<int, QStringList> texts;
    QMap<int, bool> upWhilePolled;

private:
    QTimer m_timer;
};

// Quarvel in bid mode as the composer starts it (the file to work on, the
// file to hand back, the composer's channel), the acknowledgement awaited
// for a second as the link tests have it; true once the file is open.
bool startBidRun(std::optional<WorkbenchRun>& run, const RealDialogs& dialogs, const QString& in, const QString& out,
                 const costtest::TestHost& host, const cost::THostLink::Polling& polling)
{
    run.emplace(cost::quarvelEdition(),
                QStringList{QStringLiteral(" ") + in, QStringLiteral(" ") + out, QString::number(host.channel)}, nullptr);
    EXPECT_EQ(run->main->G.gWorkMode, cost::wmBid);
    EXPECT_EQ(run->main->G.gHostWnd, host.channel);
    run->main->hostPolling = polling;
    const bool opened = waitUntil([&] {
        return run->tree()->topLevelItemCount() == 1 && !run->main->G.gBusy && !run->main->waitWindow->isVisible();
    });
    EXPECT_TRUE(opened) << dialogs.texts().join('|').toStdString();
    EXPECT_TRUE(dialogs.seen.isEmpty()) << dialogs.texts().join('|').toStdString();
    return opened;
}

// After OK: nothing left up, nothing busy, the project still open and its
// bid buttons there (打开 is not offered in bid mode).
void expectIdleInBidMode(WorkbenchRun& run)
{
    ASSERT_TRUE(waitUntil([&] { return !run.main->waitWindow->isVisible() && !run.main->G.gBusy; }));
    QTest::qWait(200);
    EXPECT_FALSE(run.main->waitWindow->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(run.main->isVisible());
    EXPECT_EQ(run.tree()->topLevelItemCount(), 1);
    for (const char* button : {"tbtn_save", "tbtn_sctbwj", "tbtn_bbsc", "tbtn_quit"}) {
        const QString name = QString::fromLatin1(button);
        EXPECT_TRUE(run.main->buttonShown(name) && run.main->toolButton(name)->isEnabled()) << button;
    }
    EXPECT_FALSE(run.main->buttonShown(QStringLiteral("tbtn_open")));
}

bool packageTests(const QString& file)
{
    return suite::test::runTool(QStringLiteral("unzip"),
                                {QStringLiteral("-P"), common::PackagePassword(), QStringLiteral("-t"), file})
               .exitCode
           == 0;
}

const cost::THostLink::Polling kSecond{40, 25};

} // namespace

// Bid mode with a host that takes the link message and never answers: the
// save's wait window is up while the host is awaited, then the time-out's
// box comes in front with no wait window over it; after OK the program is
// idle with its bid buttons there, and the next 保存 waits again and says
// the same in front.
TEST(MessagesRoad, BidSaveTheHostNeverAnswersIsSaidInFront)
{
    SUITE_REQUIRE_TOOL("unzip");
    costtest::TestHost host(QStringLiteral("never"));
    ASSERT_NE(host.channel, 0);
    ScratchDir dir;
    const QString bid = projectPackage(dir, QStringLiteral("城南学校.tkzj"));
    const QString out = dir.file(QStringLiteral("城南学校投标.tkzj"));
    RealDialogs dialogs;
    std::optional<WorkbenchRun> run;
    ASSERT_TRUE(startBidRun(run, dialogs, bid, out, host, kSecond));
    WaitWatch wait(*run, dialogs, kSecond);

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const int before = dialogs.seen.size();
        run->clickButton(QStringLiteral("tbtn_save"));
        ASSERT_TRUE(waitUntil([&] { return dialogs.seen.size() > before; }))
            << dialogs.texts().join('|').toStdString();
        const Seen box = dialogs.seen.at(before);
        EXPECT_EQ(box.kind, QStringLiteral("message"));
        EXPECT_EQ(box.text, QStringLiteral("保存投标清单文件出错，保存文件超时！")) << dialogs.texts().join('|').toStdString();
        EXPECT_TRUE(box.inFront);
        EXPECT_FALSE(box.waitShown);
        // The save's wait window was up while the host was awaited.
        EXPECT_EQ(wait.texts.value(before), QStringList{QStringLiteral("正在保存控制价文件数据，清稍等...")});
        EXPECT_TRUE(wait.upWhilePolled.value(before));
        // The host had the message and was waited for, not given up at once.
        EXPECT_TRUE(host.lineStartingWith("message").startsWith("message velDefMessage_Quarvel 0 1 record "));
        EXPECT_EQ(run->main->hostLink().lastPollAttempts(), kSecond.attempts);

        expectIdleInBidMode(*run);
        EXPECT_EQ(dialogs.seen.size(), before + 1) << dialogs.texts().join('|').toStdString();
        // The save itself was written.
        ASSERT_TRUE(QFileInfo(out).isFile());
        EXPECT_TRUE(packageTests(out));
    }
    run->end();
}

// 生成投标文件 with a host that never answers: the save before it and the
// bill's hand-over each time out, each box in front with no wait window
// over it; the bill was written and the program stays open and idle.
TEST(MessagesRoad, BidBillTheHostNeverAnswersIsSaidInFront)
{
    SUITE_REQUIRE_TOOL("unzip");
    costtest::TestHost host(QStringLiteral("never"));
    ASSERT_NE(host.channel, 0);
    ScratchDir dir;
    const QString bid = projectPackageOf(dir, QStringLiteral("城南学校.tkzj"), QStringLiteral("p.sdb"),
                                         [](const QString& db) { dbfixture::ProjectFixture::createForDeliverables(db); });
    const QString out = dir.file(QStringLiteral("城南学校.tbqdwj"));
    RealDialogs dialogs;
    std::optional<WorkbenchRun> run;
    ASSERT_TRUE(startBidRun(run, dialogs, bid, out, host, kSecond));
    WaitWatch wait(*run, dialogs, kSecond);

    run->clickButton(QStringLiteral("tbtn_sctbwj"));
    ASSERT_TRUE(waitUntil([&] { return dialogs.seen.size() >= 2 && !run->main->G.gBusy; }, 3 * suite::test::kPatienceMs))
        << dialogs.texts().join('|').toStdString();
    const QString saveTimedOut = QStringLiteral("保存投标清单文件出错，保存文件超时！");
    const QString billTimedOut = QStringLiteral("生成投标清单文件出错，保存文件超时！");
    ASSERT_EQ(dialogs.texts(), (QStringList{QStringLiteral("message:") + saveTimedOut,
                                            QStringLiteral("message:") + billTimedOut}));
    for (const Seen& box : dialogs.seen) {
        SCOPED_TRACE(box.text.toStdString());
        EXPECT_TRUE(box.inFront);
        EXPECT_FALSE(box.waitShown);
    }
    // The save before the bill: its wait window up while the host was awaited.
    EXPECT_EQ(wait.texts.value(0), QStringList{QStringLiteral("正在保存控制价文件数据，清稍等...")});
    EXPECT_TRUE(wait.upWhilePolled.value(0));
    // The host had both messages (saved, generated), each waited for.
    EXPECT_TRUE(host.lineStartingWith("message").startsWith("message velDefMessage_Quarvel 0 1 record "));
    EXPECT_TRUE(host.lineStartingWith("message").startsWith("message velDefMessage_Quarvel 0 2 record "));
    EXPECT_EQ(run->main->hostLink().lastPollAttempts(), kSecond.attempts);

    expectIdleInBidMode(*run);
    EXPECT_FALSE(run->main->frmShowMessage && run->main->frmShowMessage->isVisible());
    EXPECT_EQ(dialogs.seen.size(), 2) << dialogs.texts().join('|').toStdString();
    // The bill was written where the host asked for it, its PDF inside.
    ASSERT_TRUE(QFileInfo(out).isFile());
    EXPECT_TRUE(packageTests(out));
    EXPECT_TRUE(suite::test::runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), out}).out.contains(".pdf"));
    expectIdleInBidMode(*run);
    run->end();
}
