// The bid bill file made by the main window in bid mode, handed to the
// test host in another process: acknowledged, never acknowledged, no host
// with two arguments, and the host's ".xml" name.

#include "WorkbenchTestSupport.h"

#include "common/PackagePassword.h"
#include "cost/shell/TDM.h"
#include "cost/shell/Unit_Kzj.h"
#include "docgen/reports/ReportWindow.h"
#include "tests/dbfixture/ProjectFixture.h"

#include <QSignalSpy>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace cost;
using costtest::TestHost;
using costtest::WorkbenchEnvironment;

// Each case runs the bill action on a fresh window and reads three results: the last message, how
// often closed was emitted, and the package on disk, opened with unzip. The file must be there in
// all four cases, even when the host never answers; only the acknowledged case may end the
// program.
TEST(BidBillHost, TheFileGoesToTheHostsPathAndTheHostIsTold)
{
    SUITE_REQUIRE_TOOL("unzip");
    struct Case {
        const char* label;
        const char* hostMode;    // "": two arguments, no host
        const char* outName;     // the second argument
        const char* written;     // the file that must be there afterwards
        const char* message;     // the last message
        bool ends;               // the program ends
    };
    const Case cases[] = {
        {"acknowledged", "ack", "bid.tbqdwj", "bid.tbqdwj", "投标清单文件制作完成！", true},
        {"never acknowledged", "never", "bid.tbqdwj", "bid.tbqdwj", "生成投标清单文件出错，保存文件超时！", false},
        {"two arguments, no host", "", "bid.tbqdwj", "bid.tbqdwj", "成功生成投标清单文件！", false},
        {"an .xml name", "", "bid.xml", "bid.tbqdwj", "成功生成投标清单文件！", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<TestHost> host;
        // An empty mode starts no host and passes no third argument, and the window must then hold
        // 0 in gHostWnd. A real channel therefore has to be nonzero, or the two situations could
        // not be told apart.
        if (*c.hostMode) {
            host = std::make_unique<TestHost>(QString::fromLatin1(c.hostMode));
            ASSERT_NE(host->channel, 0);
        }
        WorkbenchEnvironment env(false);
        dbfixture::ProjectFixture::createTemplate(env.programDir() + QStringLiteral("/db/bid.sdb"));
        suite::test::ScratchDir dir;
        const QString out = dir.file(QString::fromUtf8(c.outName));
        // Both paths carry a leading blank on purpose. The file is later looked for at the path
        // without it, so the window has to drop the blank before using the argument.
        QStringList args{QStringLiteral(" ") + dir.file(QStringLiteral("a.zbqdwj")), QStringLiteral(" ") + out};
        if (host)
            args << QString::number(host->channel);
        Tfrm_ztKzj w(quarvelEdition());
        w.hostPolling = THostLink::Polling{40, 25};
        w.FormCreate(args);
        ASSERT_EQ(w.G.gHostWnd, host ? host->channel : 0);
        // The priced bid open as a project; the bill-item table as the only layout.
        const QString working = w.G.gWorkDir + QStringLiteral("/bid.sdb");
        dbfixture::ProjectFixture::createForDeliverables(working);
        w.dataModule().conSDB.open(working);
        w.G.gProjectDbName = QStringLiteral("bid.sdb");
        w.G.gReportDir = dir.file(QStringLiteral("bb"));
        // QFile::copy does not create folders, so the report folder must exist before the layout
        // is copied into it.
        QDir().mkpath(w.G.gReportDir);
        ASSERT_TRUE(QFile::copy(docgen::reports::layoutFile(QStringLiteral(REPORTS_LAYOUT_DIR), 5),
                                docgen::reports::layoutFile(w.G.gReportDir, 5)));
        w.setTreeNODE();
        w.UpdateActions();
        // The spy only records signals emitted after it is attached, so it must exist before the
        // action runs.
        QSignalSpy closed(&w, &Tfrm_ztKzj::closed);
        w.act0_sctbwjExecute();

        const QStringList said = env.prompts->messages();
        ASSERT_FALSE(said.isEmpty());
        EXPECT_EQ(said.last(), QString::fromUtf8(c.message)) << said.join('|').toStdString();
        EXPECT_EQ(closed.count(), c.ends ? 1 : 0);
        const QString written = dir.file(QString::fromUtf8(c.written));
        ASSERT_TRUE(QFileInfo(written).isFile()) << written.toStdString();
        // Only the .xml case gets here: bid.xml was asked for and bid.tbqdwj written, so nothing
        // may lie under the first name.
        if (QString::fromUtf8(c.outName) != QString::fromUtf8(c.written)) {
            EXPECT_FALSE(QFileInfo::exists(out));
        }
        // With -t unzip decrypts each entry and tests its checksum, so exit code 0 needs the right
        // password and an undamaged archive. The name listing below needs no password.
        const auto tested = suite::test::runTool(QStringLiteral("unzip"), {QStringLiteral("-P"), common::PackagePassword(),
                                                                           QStringLiteral("-t"), written});
        EXPECT_EQ(tested.exitCode, 0) << tested.out.toStdString();
        EXPECT_TRUE(suite::test::runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), written}).out.contains(".pdf"));
        if (host && c.ends) {
            EXPECT_TRUE(host->lineStartingWith("message").contains(" 2 record ")) << "event 2";
        }
        // The database is closed while its scratch folder still exists. The window, declared after
        // the folder, the environment and the host, is also destroyed before them.
        w.dataModule().conSDB.close();
        w.hide();
    }
}
