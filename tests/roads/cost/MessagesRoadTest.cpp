// Messages as the user meets them, with the programs' real message boxes
// and file dialogs: after a failure under a wait window (a damaged file
// named on the command line, a save that cannot be written) the box is the
// window in front and no wait window covers it; 打开 then shows its dialog
// instead of trying the damaged file again; the first 保存 shows its dialog
// with no wait window over its file list.
#include "CostRoadSupport.h"
#include "tests/roads/RealDialogs.h"

#include "common/forms/frmWait.h"
#include "platform/FileReplace.h"

#include <QLabel>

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
    ASSERT_TRUE(waitUntil([&] { return dialogs.message(QStringLiteral("保存文件出错！")); }))
        << dialogs.texts().join('|').toStdString();
    platform::filefault::arm(0);
    const Seen& chooser = dialogs.seen.at(before);
    EXPECT_EQ(chooser.kind, QStringLiteral("file"));
    EXPECT_TRUE(chooser.inFront);
    EXPECT_FALSE(chooser.waitShown);
    const Seen* failed = dialogs.message(QStringLiteral("保存文件出错！"));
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
