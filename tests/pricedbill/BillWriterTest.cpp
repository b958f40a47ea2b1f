// tb_sctbwj as the packer calls it (the documents themselves are covered by
// the model's bill document tests): its refusals, gBusy, a failure to write,
// the progress texts in order, the program version, and the frame's own
// database left alone.

#include "boq/forms/FrameTbwj.h"
#include "boq/pricedbill/BidBillWriter.h"
#include "boq/pricedbill/TDM.h"
#include "common/ProgressState.h"
#include "platform/Prompter.h"
#include "suite_version.h"
#include "tests/pricedbill/PricedBillFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace suite::test;

namespace {

// Gives each test its own scratch folder, bid database and packing folder. The busy flag, prompter
// and progress are handed to boq::tb_sctbwj, so a test can inspect them after the call. dir must
// stay declared before db and pack, whose initialisers use it.
class BillWriter : public ::testing::Test {
protected:
    void SetUp() override { pricedbilltest::makeBidDatabase(db); }

    // section and units are filled by the call. An empty packDir stands for the fixture's own
    // folder.
    int write(QString& section, QString& units, const QString& packDir = {})
    {
        return boq::tb_sctbwj({busy, prompter, progress, {}}, db, packDir.isEmpty() ? pack : packDir, "LOT-1",
                              "BM-1", section, units);
    }
    // The section file goes below this folder, so its absence shows that a run stopped before
    // writing.
    bool anythingWritten() const { return QDir(pack + "/resources/gclqd").exists(); }

    ScratchDir dir;
    const QString db = dir.file("bid.sdb");
    const QString pack = dir.file("pack");
    boq::BusyFlag busy;
    platform::ScriptedPrompter prompter;
    common::ProgressState progress;
};

} // namespace

TEST_F(BillWriter, RefusalsWriteNothing)
{
    // The first two changes touch all rows of ZYXX. The last two show that BDXX must hold exactly
    // one row: none is refused, and so is an additional one.
    struct Case { const char* change; const char* message; } cases[] = {
        {"UPDATE ZYXX SET DEMC = 'RV2013'", "不存在定额信息，不能导出！"},
        {"UPDATE ZYXX SET DEMC = NULL", "不存在定额信息，不能导出！"},
        {"DELETE FROM BDXX", "标段信息有误不能导出招标文件！"},
        {"INSERT INTO BDXX (ID) VALUES (8)", "标段信息有误不能导出招标文件！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // Builds the database afresh, so each case differs from a good one by its own change
        // alone.
        pricedbilltest::makeBidDatabase(db);
        sqlite::Connection(db).execute(QString::fromUtf8(c.change));
        prompter.clear();
        // Filled with old values so that the checks below prove that a refusal clears them.
        QString section = "old", units = "old|";
        EXPECT_EQ(write(section, units), 1);
        EXPECT_EQ(prompter.messages(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_TRUE(section.isEmpty());
        EXPECT_TRUE(units.isEmpty());
        EXPECT_FALSE(anythingWritten());
        EXPECT_FALSE(busy.isSet());
        EXPECT_FALSE(progress.shown);
    }
    // One unit on the 2016 edition is enough.
    sqlite::Connection(db).executeScript("UPDATE ZYXX SET DEMC = CASE ZYID WHEN 2 THEN '2016' ELSE '' END; DELETE FROM BDXX WHERE ID = 8");
    // The script above also removed row 8, which the last case had left in BDXX and which would
    // still be refused.
    QString section, units;
    EXPECT_EQ(write(section, units), 0);
}

TEST_F(BillWriter, BusyAnswersOneAndWritesNothing)
{
    QString section, units;
    {
        boq::BusyGuard running(busy);
        EXPECT_EQ(write(section, units), 1);
        // The refused call must not clear a flag that it did not set; only the guard's end frees
        // it.
        EXPECT_TRUE(busy.isSet());
    }
    EXPECT_TRUE(prompter.messages().isEmpty());
    EXPECT_FALSE(anythingWritten());
    EXPECT_FALSE(busy.isSet());
}

TEST_F(BillWriter, FailureToWriteAnswersMinusOne)
{
    // The packing folder is a file: nothing can be created under it.
    ASSERT_TRUE(writeFile(dir.file("blocked"), "x"));
    QString section, units;
    // -1 sets a failed write apart from a refusal or a busy flag, which both answer 1.
    EXPECT_EQ(write(section, units, dir.file("blocked")), -1);
    ASSERT_EQ(prompter.messages().size(), 1);
    // Only the fixed parts are compared; the exception's class name and text between and after
    // them may vary.
    EXPECT_TRUE(prompter.messages()[0].startsWith(QStringLiteral("生成投标清单文件异常！\r\n异常类名称:")));
    EXPECT_TRUE(prompter.messages()[0].contains(QStringLiteral("\r\n异常信息:")));
    EXPECT_EQ(prompter.shown()[0].caption, QStringLiteral("提示"));
    EXPECT_TRUE(section.isEmpty());
    EXPECT_FALSE(busy.isSet());
    EXPECT_FALSE(progress.shown);
    // The flag is free again: the next run writes.
    EXPECT_EQ(write(section, units), 0);
}

TEST_F(BillWriter, ProgressTextsInOrderAndTheProgramVersion)
{
    SUITE_REQUIRE_TOOL("xmllint");
    QStringList bar1, line1, line2, panes;
    bool shownWhileWriting = false;
    // Collects the texts as they change. add drops empty texts and direct repeats, so "1/2",
    // "1/2", "2/2" becomes "1/2", "2/2". Pane texts come round again for each unit, so they are
    // kept only at their first appearance.
    progress.changed = [&] {
        shownWhileWriting |= progress.shown;
        const auto add = [](QStringList& l, const QString& v) {
            if (!v.isEmpty() && (l.isEmpty() || l.last() != v))
                l << v;
        };
        add(bar1, progress.bar1.text);
        add(line1, progress.line1);
        add(line2, progress.line2);
        if (!progress.pane1.isEmpty() && !panes.contains(progress.pane1))
            panes << progress.pane1;
    };
    QString section, units;
    ASSERT_EQ(write(section, units), 0);
    EXPECT_TRUE(shownWhileWriting);
    EXPECT_FALSE(progress.shown);
    EXPECT_EQ(bar1, (QStringList{"1/2", "2/2"}));
    // The leading " " is a real entry: a single space is not empty, so add keeps it.
    EXPECT_EQ(line1, (QStringList{" ", "单项工程：教学楼", "单项工程：室外工程"}));
    EXPECT_EQ(line2, (QStringList{" ", "单位工程：建筑与装饰工程", "单位工程：安装工程", "单位工程：室外道路工程"}));
    EXPECT_EQ(panes, (QStringList{"分部分项清单:", "含量表:", "主要材料:", "单位工程费用表:", "单位工程费用明细:"}));

    EXPECT_TRUE(section.startsWith("resources/gclqd/"));
    // units closes each of the three names with '|', so the count equals the number of units.
    EXPECT_EQ(units.count('|'), 3);
    const ToolResult r = runTool("xmllint", {"--xpath", "string(/ZT_BDXX/@KHDBBH)", pack + "/" + section});
    EXPECT_EQ(QString::fromUtf8(r.out).trimmed(), QStringLiteral(SUITE_VERSION));
}

TEST_F(BillWriter, FrameKeepsItsOwnDatabase)
{
    // The frame is handed no prompter here, so a scripted one serves the whole process until the
    // last line of the test.
    auto p = std::make_unique<platform::ScriptedPrompter>();
    platform::Prompter::setInstance(std::move(p));
    QDir(dir.path()).mkpath("work/resources/gclqd");
    const QString own = dir.file("work/resources/gclqd/own.sdb");
    pricedbilltest::makeBidDatabase(own);
    boq::TDM dm;
    QString file = "resources/gclqd/own.sdb";
    TFrameTBWJ frame;
    // The frame keeps plain pointers to dm and file; both are declared before it and so outlive
    // it.
    frame.dm = &dm;
    frame.bidBillDbFile = &file;
    // The file name is relative to the folder passed in: "work" and "resources/gclqd/own.sdb" lead
    // to the database made above.
    ASSERT_TRUE(frame.InitQDXX(dir.file("work")));

    bool ok = false;
    // The writer gets the fixture's db, a different file from the frame's own, and returns section
    // and units joined in one string.
    const QString names = frame.billWriter()(db, pack, "LOT-1", "BM-1", &ok);
    EXPECT_TRUE(ok);
    const QStringList parts = names.split('|', Qt::SkipEmptyParts);
    ASSERT_EQ(parts.size(), 4);   // section, then the three units
    for (const QString& part : parts)
        EXPECT_TRUE(QFileInfo(pack + "/" + part).isFile()) << part.toStdString();
    EXPECT_TRUE(dm.conSDB.isOpen());
    // Canonical paths are compared so that another spelling of the same file does not matter. The
    // connection must still be on own.sdb, not on the database just written from.
    EXPECT_EQ(QFileInfo(dm.conSDB.path()).canonicalFilePath(), QFileInfo(own).canonicalFilePath());
    EXPECT_EQ(frame.cxTreeList1->topLevelItemCount(), 1);
    EXPECT_FALSE(frame.gBusy.isSet());
    platform::Prompter::setInstance(nullptr);
}
