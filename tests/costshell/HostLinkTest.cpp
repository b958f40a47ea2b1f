// The link with the bid composer across two processes: the test host
// creates the block first, as the composer does, and the window attaches.

#include "WorkbenchTestSupport.h"

#include "common/QuarvelLink.h"
#include "cost/shell/HostLink.h"
#include "cost/shell/Unit_Kzj.h"

#include <QSignalSpy>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace cost;
using costtest::recordHex;
using costtest::TestHost;
using costtest::WorkbenchEnvironment;

namespace {
const THostLink::Polling kShort{40, 25};

QStringList bidArgs(qint64 host)
{
    return {QStringLiteral(" /p/a.zbqdwj"), QStringLiteral(" /p/o.tkzj"), QString::number(host)};
}
} // namespace

TEST(QuarvelLinkRecord, FiveLittleEndianIntegers)
{
    const QuarvelLink::TQuarvelShareRec rec{1, 0x01020304, 1, 0, 1};
    EXPECT_EQ(QuarvelLink::encode(rec).toHex(), QByteArray("01000000040302010100000000000000" "01000000"));
    EXPECT_EQ(QuarvelLink::decode(QuarvelLink::encode(rec)), rec);
    EXPECT_FALSE(QuarvelLink::decode(QByteArray(19, '\0')));
    EXPECT_FALSE(QuarvelLink::decode(QByteArray(21, '\0')));
}

TEST(QuarvelLinkHost, RecordAtCreateShowNotificationAndClose)
{
    TestHost host(QStringLiteral("ack"));
    ASSERT_NE(host.channel, 0);
    WorkbenchEnvironment env;
    Tfrm_ztKzj w(quarvelEdition());
    w.hostPolling = kShort;
    w.FormCreate(bidArgs(host.channel));
    const qint32 id = qint32(w.channelId());
    ASSERT_NE(id, 0);
    EXPECT_EQ(w.G.gHostWnd, host.channel);
    EXPECT_EQ(host.record(), recordHex(id, 0));
    w.show();
    EXPECT_EQ(host.record(), recordHex(id, 1));

    // Event 1: the host sees the record written before the message, and
    // acknowledges; Save shows nothing.
    w.NotifyBidProjectSaved();
    EXPECT_EQ(host.lineStartingWith("message"),
              "message velDefMessage_Quarvel 0 1 record " + recordHex(id, 1));
    EXPECT_EQ(env.prompts->messages(), QStringList());
    EXPECT_EQ(host.record(), recordHex(id, 1, 1));

    // Event 2: acknowledged, the completion message, and the program ends
    // without the question of Quit, though a project is open.
    new QTreeWidgetItem(w.cxTreeList1, {QStringLiteral("标段"), QStringLiteral("1")});
    w.quitRoad = [] {
        ADD_FAILURE() << "the generated bill ends the run without asking";
        return false;
    };
    QSignalSpy closed(&w, &Tfrm_ztKzj::closed);
    w.NotifyBidBillGenerated();
    EXPECT_EQ(host.lineStartingWith("message"),
              "message velDefMessage_Quarvel 0 2 record " + recordHex(id, 1));
    EXPECT_EQ(env.prompts->messages(), QStringList{QStringLiteral("投标清单文件制作完成！")});
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(host.record(), recordHex(id, 0));
}

TEST(QuarvelLinkHost, LateAcknowledgementIsAwaited)
{
    TestHost host(QStringLiteral("late"));
    ASSERT_NE(host.channel, 0);
    WorkbenchEnvironment env;
    THostLink link(4242);
    ASSERT_TRUE(link.create());
    // Long enough a poll for the host's delayed answer, however slow the machine.
    EXPECT_EQ(link.notify(host.channel, QuarvelLink::kEventSaved, THostLink::Polling{400, 50}),
              THostLink::Outcome::Acknowledged);
    EXPECT_GT(link.lastPollAttempts(), 1);
}

TEST(QuarvelLinkHost, MessagesWhenNotAcknowledgedNoHostOrHostGone)
{
    struct Case {
        const char* label;
        const char* hostMode;   // "" : no host at all; "gone": started and ended
        qint64 hostWnd;         // -1: the host's channel
        QStringList messages;
        bool polled;
    };
    const std::vector<Case> cases = {
        {"never acknowledged", "never", -1,
         {"保存投标清单文件出错，保存文件超时！", "生成投标清单文件出错，保存文件超时！"}, true},
        {"no host window", "", 0, {"保存失败！！！", "成功生成投标清单文件！"}, false},
        {"host gone", "gone", -1,
         {"保存投标清单文件出错，保存文件超时！", "生成投标清单文件出错，保存文件超时！"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<TestHost> host;
        qint64 wnd = c.hostWnd;
        if (*c.hostMode) {
            host = std::make_unique<TestHost>(QString::fromLatin1(c.hostMode));
            ASSERT_NE(host->channel, 0);
            if (wnd < 0)
                wnd = host->channel;
            if (QByteArray(c.hostMode) == "gone")
                host->stop();
        }
        WorkbenchEnvironment env;
        Tfrm_ztKzj w(quarvelEdition());
        w.hostPolling = kShort;
        w.FormCreate(bidArgs(wnd));
        QSignalSpy closed(&w, &Tfrm_ztKzj::closed);
        w.NotifyBidProjectSaved();
        w.NotifyBidBillGenerated();
        EXPECT_EQ(env.prompts->messages(), c.messages);
        EXPECT_EQ(closed.count(), 0);   // the program stays open
        // A host that is not there is not waited for.
        EXPECT_EQ(w.hostLink().lastPollAttempts() > 0, c.polled);
        if (c.polled) {
            EXPECT_EQ(w.hostLink().lastPollAttempts(), kShort.attempts);
        }
        w.hide();
    }
}
