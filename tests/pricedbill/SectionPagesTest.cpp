// The section and single-project pages of the bid-data frame and the bid
// composer's check view, on bid databases of the project fixture; what the
// pages write is read back with sqlite3.

#include "boq/forms/BidSectionFrames.h"
#include "boq/forms/FrameTbwj.h"
#include "boq/pricedbill/TDM.h"
#include "cost/model/CostValueForms.h"
#include "platform/Prompter.h"
#include "tests/pricedbill/PricedBillFixture.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace suite::test;

// Texts readable in failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Every test gets its own scratch directory with a newly made bid database, a scripted prompter in
// place of message boxes, and a TFrameTBWJ opened on that database. The tests drive the frame's
// pages through their widgets and models and compare the result with the sqlite3 command-line
// tool. That tool runs as a process of its own, so it sees only what the pages have really
// committed.
class SectionPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The raw pointer is taken before the unique_ptr is moved into the Prompter; p is empty
        // afterwards, and the tests read the messages through the member.
        auto p = std::make_unique<platform::ScriptedPrompter>();
        prompter = p.get();
        platform::Prompter::setInstance(std::move(p));
        // SQLite creates a missing database file but not a missing folder, so the folder has to
        // exist before makeBidDatabase().
        QDir(dir.path()).mkpath(QStringLiteral("resources/gclqd"));
        // The frame gets this path relative to the directory passed to InitQDXX(), while
        // database() gives the same file as a full path. Both must name the same file, or sqlite3
        // would look at another database than the pages.
        file = QStringLiteral("resources/gclqd/0123456789ABCDEF0123456789ABCDEF.sdb");
        pricedbilltest::makeBidDatabase(database());
        frame.dm = &dm;
        frame.bidBillDbFile = &file;
        // A fatal failure in SetUp() makes googletest skip the test body, so no test runs on a
        // frame that did not open.
        ASSERT_TRUE(frame.InitQDXX(dir.path()));
    }
    // The prompter instance is global; taking it out here keeps one test's messages out of the
    // next. The member pointer must not be used after this.
    void TearDown() override { platform::Prompter::setInstance(nullptr); }

    QString database() const { return dir.file(QStringLiteral("resources/gclqd/0123456789ABCDEF0123456789ABCDEF.sdb")); }
    // What sqlite3 prints for a statement, one line a row.
    QStringList sqlite3(const QString& sql) const
    {
        // SkipEmptyParts removes the empty part after the last line break, but also any row that
        // prints as an empty line: a single NULL column gives no entry at all, not an empty one.
        const ToolResult r = runTool(QStringLiteral("sqlite3"), {database(), sql});
        return QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The same with the numbers of the given columns as the grids show them.
    QStringList sqlite3Shown(const QString& sql, const QList<int>& amounts) const
    {
        QStringList out;
        for (const QString& line : sqlite3(sql)) {
            QStringList cells = line.split(QLatin1Char('|'));
            for (int c : amounts)
                if (c < cells.size() && !cells[c].isEmpty())
                    cells[c] = cost::formatCostNumber(cells[c].toDouble(), cost::NumberMask::D6);
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    static QStringList gridLines(const QAbstractItemModel* m, const QList<int>& columns)
    {
        // Joins the display texts with the separator sqlite3 uses, so that the result compares
        // directly with sqlite3Shown().
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c : columns)
                cells << m->index(r, c).data().toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    // Members are destroyed from the last to the first: the frame goes before the TDM and the path
    // it points to, and the scratch directory goes last, after its database is no longer used.
    ScratchDir dir;
    QString file;
    boq::TDM dm;
    TFrameTBWJ frame;
    platform::ScriptedPrompter* prompter = nullptr;
};

} // namespace

TEST_F(SectionPagesTest, SectionTreeShowsTheSectionRowAndTakesOnlyTheBidValues)
{
    TFrameBD* bd = frame.FrameBdxx;
    EXPECT_EQ(frame.pc_Main->currentWidget(), frame.ts_bdxx);
    EXPECT_EQ(bd->cxPageControl1->currentWidget(), bd->ts_bd_bdxx);
    ASSERT_EQ(bd->cxTreeList1->topLevelItemCount(), 2);
    EXPECT_EQ(bd->cxTreeList1->topLevelItem(0)->text(0), QStringLiteral("***招标信息***"));
    EXPECT_EQ(bd->cxTreeList1->topLevelItem(1)->text(0), QStringLiteral("***投标信息***"));
    EXPECT_TRUE(bd->cxTreeList1->topLevelItem(0)->isExpanded());
    EXPECT_TRUE(bd->cxTreeList1->topLevelItem(1)->isExpanded());
    // The tree is flattened to "label=value" entries, the tender group first, in the same order as
    // the labels and the SELECT columns below.
    QStringList shown;
    for (int top = 0; top < 2; ++top)
        for (int i = 0; i < bd->cxTreeList1->topLevelItem(top)->childCount(); ++i)
            shown << bd->cxTreeList1->topLevelItem(top)->child(i)->text(0) + QLatin1Char('=')
                         + bd->cxTreeList1->topLevelItem(top)->child(i)->text(1);
    QStringList labels;
    for (const auto* rows : {&boq::TBdxxPages::tenderRows(), &boq::TBdxxPages::bidRows()})
        for (const boq::TBdxxRow& r : *rows)
            labels << r.label;
    // The column order has to follow tenderRows() and then bidRows(): columns 0 to 5 belong to the
    // tender group, 6 to 9 to the bid group. Columns 4, 5 and 6 are amounts and are formatted as
    // the tree shows them. A row added to either list needs its column at the same place here.
    const QStringList values = sqlite3Shown(QStringLiteral("SELECT ifnull(BDMC,''), ifnull(ZBR,''), ifnull(ZBDL,''),"
                                                           " ifnull(ZBDLID,''), ifnull(AQWMSGF,''), ifnull(AQWMSGFXX,''),"
                                                           " ifnull(XMZJ,''), ifnull(TBR,''), ifnull(TBFR,''), ifnull(TBRID,'')"
                                                           " FROM BDXX"),
                                            {4, 5, 6});
    ASSERT_EQ(values.size(), 1);
    QStringList expected;
    const QStringList cells = values.front().split(QLatin1Char('|'));
    for (int i = 0; i < labels.size(); ++i)
        expected << labels[i] + QLatin1Char('=') + cells.value(i);
    EXPECT_EQ(shown.join(QLatin1Char('|')), expected.join(QLatin1Char('|')));

    // Only the value column of the bid rows opens an editor.
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(bd->tenderItem(i)->flags() & Qt::ItemIsEditable);
    // The arguments are whether the row is in the bid group, the row, and the column. The first
    // call fails on the group, the second on the column.
    EXPECT_FALSE(bd->pages.cxTreeList1Editing(false, 0, 1));
    EXPECT_FALSE(bd->pages.cxTreeList1Editing(true, 1, 0));
    EXPECT_TRUE(bd->pages.cxTreeList1Editing(true, 1, 1));

    // The project total: a number is written, other text is set back.
    bd->bidItem(0)->setText(1, QStringLiteral("12.5"));
    EXPECT_EQ(sqlite3(QStringLiteral("SELECT XMZJ FROM BDXX")), QStringList{"12.5"});
    // The stored number comes back into the tree without a message; the check for an empty message
    // list further down covers this step too.
    bd->bidItem(0)->setText(1, QStringLiteral("abc"));
    EXPECT_EQ(bd->bidItem(0)->text(1), QStringLiteral("12.5"));
    EXPECT_EQ(sqlite3(QStringLiteral("SELECT XMZJ FROM BDXX")), QStringList{"12.5"});

    // Names as typed, a double quote and a quote included.
    const QString bidder = QStringLiteral("城南\"建工\" 'A'");
    // Both kinds of quotes are in one name because either would end a literal in a statement put
    // together from plain text.
    bd->bidItem(1)->setText(1, bidder);
    bd->bidItem(3)->setText(1, QStringLiteral("ZS-001"));
    EXPECT_EQ(sqlite3(QStringLiteral("SELECT TBR, TBRID, BDMC FROM BDXX")),
              QStringList{bidder + QStringLiteral("|ZS-001|") + bd->tenderItem(0)->text(1)});
    EXPECT_TRUE(prompter->messages().isEmpty());

    // A failing write keeps the entered text and says so.
    sqlite::Connection(database()).execute(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE UPDATE ON ZT_BDXX BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    bd->bidItem(2)->setText(1, QStringLiteral("李四"));
    EXPECT_EQ(prompter->messages(), QStringList{QStringLiteral("保存数据出错！")});
    EXPECT_EQ(bd->bidItem(2)->text(1), QStringLiteral("李四"));
    EXPECT_EQ(sqlite3(QStringLiteral("SELECT TBR FROM BDXX")), QStringList{bidder});
}

TEST_F(SectionPagesTest, SectionWithoutExactlyOneRowShowsLabelsOnly)
{
    // None, then two.
    for (const char* sql : {"DELETE FROM ZT_BDXX", "INSERT INTO ZT_BDXX (ID, BDMC) VALUES (1, '一标段'), (2, '二标段')"}) {
        // The order of the two statements matters: the first empties the table, so the second
        // leaves exactly two rows and not three.
        SCOPED_TRACE(sql);
        dm.conSDB.execute(QString::fromUtf8(sql));
        prompter->clear();
        frame.FrameBdxx->SetBDXX();
        EXPECT_EQ(prompter->messages(), QStringList{QStringLiteral("读取数据出错，标段信息只能有一条！")});
        EXPECT_EQ(frame.FrameBdxx->tenderItem(0)->text(0), QStringLiteral("标段名称"));
        // The values must be emptied as well as the labels kept, since SetUp() had already filled
        // the tree from a valid row.
        EXPECT_TRUE(frame.FrameBdxx->tenderItem(0)->text(1).isEmpty());
        EXPECT_TRUE(frame.FrameBdxx->bidItem(0)->text(1).isEmpty());
    }
}

TEST_F(SectionPagesTest, ProjectSummaryListsTheViewWithItsFooterSums)
{
    TFrameBD* bd = frame.FrameBdxx;
    bd->cxPageControl1->setCurrentWidget(bd->ts_bd_fyhz);
    const cost::TPageModel* m = bd->pages.grd_hz;
    QStringList captions;
    for (int c = 0; c < m->columnCount(); ++c)
        captions << m->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(captions, (QStringList{"序号", "单项工程名称", "金额（元）", "暂估价（元）", "不含税安全文明措施费（元）", "规费"}));
    // The statement has no ORDER BY, so the grid has to list the rows in the order in which the
    // view itself returns them.
    EXPECT_EQ(gridLines(m, {0, 1, 2, 3, 4, 5}),
              sqlite3Shown(QStringLiteral("SELECT XH, XMMC, XMZJ, zgj, aqwmf, qdgf FROM GCXMBJHZB"), {2, 3, 4, 5}));
    EXPECT_FALSE(m->flags(m->index(0, 2)) & Qt::ItemIsEditable);
    EXPECT_EQ(bd->grd_hz->verticalHeader()->defaultSectionSize(), 27);
    // In SQL a single NULL operand makes the whole concatenation NULL, so each of the four columns
    // needs a number in at least one row. Otherwise the line would be empty and sums.front() would
    // have nothing to return.
    const QStringList sums = sqlite3(QStringLiteral(
        "SELECT sum(XMZJ) || '    ' || sum(zgj) || '    ' || sum(aqwmf) || '    ' || sum(qdgf) FROM GCXMBJHZB"));
    QStringList expected;
    for (const QString& s : sums.front().split(QStringLiteral("    ")))
        expected << cost::formatCostNumber(s.toDouble(), cost::NumberMask::D6);
    EXPECT_EQ(bd->grd_hzFooter->text(), expected.join(QStringLiteral("    ")));

    // Back to the tree: read again.
    dm.conSDB.execute(QStringLiteral("UPDATE BDXX SET TBR='王五'"));
    // The UPDATE went past the tree, so the new name can only appear if the tab change reads the
    // row again.
    bd->cxPageControl1->setCurrentWidget(bd->ts_bd_bdxx);
    EXPECT_EQ(bd->bidItem(1)->text(1), QStringLiteral("王五"));
}

TEST_F(SectionPagesTest, SingleProjectShowsItsNameTotalAndFeeSummary)
{
    TFrameXM* xm = frame.FrameXmxx;
    xm->SetXMXX(QStringLiteral("1"));
    EXPECT_EQ(xm->pages.FXMID, 1);
    EXPECT_EQ(xm->cxPageControl1->currentWidget(), xm->ts_xm_xx);
    EXPECT_EQ(xm->edtXMMC->text(), QStringLiteral("教学楼"));
    EXPECT_TRUE(xm->edtXMMC->isReadOnly() && xm->edtXMZJ->isReadOnly() && xm->edtXMMC2->isReadOnly());
    const QString total = sqlite3(QStringLiteral("SELECT XMZJ FROM XMXX WHERE XMID=1")).value(0);
    // Compared as numbers, because the edit and sqlite3 may write the same total differently.
    EXPECT_EQ(xm->edtXMZJ->text().toDouble(), total.toDouble());

    xm->cxPageControl1->setCurrentWidget(xm->ts_xm_hz);
    EXPECT_EQ(xm->edtXMMC2->text(), QStringLiteral("教学楼"));
    const cost::TPageModel* m = xm->pages.grid_xm_fyhz;
    EXPECT_EQ(gridLines(m, {0, 1, 2, 3, 4, 5, 6}),
              sqlite3Shown(QStringLiteral("SELECT XH, MC, ZJ, ZGJ, AQWMF, QDGF, XMID FROM DXGCBJHZB WHERE XMID=1 ORDER BY lb, xmid"),
                           {2, 3, 4, 5}));
    // XMID is part of the model, which is why gridLines() reads it as column 6, but the view hides
    // it.
    EXPECT_TRUE(xm->grid_xm_fyhz->isColumnHidden(6));
    EXPECT_FALSE(m->flags(m->index(0, 2)) & Qt::ItemIsEditable);

    // A key that is no number, and one without its row: the edits stay.
    prompter->clear();
    // "1x" is refused before the key is taken over, while "99" is a valid number and is stored in
    // FXMID before its row turns out to be missing. That is why FXMID ends as 99 beside the name
    // of project 1, and why the first tab is in front again although the summary was open.
    xm->SetXMXX(QStringLiteral("1x"));
    xm->SetXMXX(QStringLiteral("99"));
    EXPECT_EQ(prompter->messages(),
              (QStringList{QStringLiteral("单项工程ID错误！"), QStringLiteral("读取数据出错，标段信息有误！_99")}));
    EXPECT_EQ(xm->edtXMMC->text(), QStringLiteral("教学楼"));
    EXPECT_EQ(xm->pages.FXMID, 99);
    EXPECT_EQ(xm->cxPageControl1->currentWidget(), xm->ts_xm_xx);
}

TEST_F(SectionPagesTest, CheckViewGroupsUnderTheBidComposersTitles)
{
    const TJyjgEdition edition = bidComposerJyjgEdition();
    Tfrm_JYJG view(edition);
    TJyjgModel* m = view.model();
    QStringList visible;
    for (const TJyjgModel::Column& c : m->columns())
        if (!c.hidden)
            visible << c.caption;
    EXPECT_EQ(visible, (QStringList{"项目名称", "类型", "行号", "编码", "名称", "填报值", "计算值"}));
    EXPECT_EQ(edition.rowHeight, 20);
    EXPECT_FALSE(edition.panels);

    const QStringList fields{"BDID", "XMID", "XMMC", "ZYID", "ZYMC", "JYLB", "LX"};
    // All four findings carry the same BDID, XMID and ZYID, so they must fall under one section,
    // one project and one unit. The second has another XMMC, which shows that groups are formed by
    // key and not by name.
    m->load(fields, {{1, 2, QStringLiteral("室外工程"), 3, QStringLiteral("室外道路工程"), 3, QStringLiteral("a")},
                     {1, 2, QStringLiteral("其他名称"), 3, QStringLiteral("室外道路工程"), 4, QStringLiteral("b")},
                     {1, 2, QStringLiteral("室外工程"), 3, QStringLiteral("室外道路工程"), 15, QStringLiteral("c")},
                     {1, 2, QStringLiteral("室外工程"), 3, QStringLiteral("室外道路工程"), 31, QStringLiteral("d")}});
    // Each level is found under its parent's index, so these three lines have to run in this
    // order.
    const QModelIndex section = m->index(0, 0);
    const QModelIndex project = m->index(0, 0, section);
    const QModelIndex unit = m->index(0, 0, project);
    EXPECT_EQ(m->groupLabel(section), QStringLiteral("项目工程"));
    EXPECT_EQ(m->groupLabel(project), QStringLiteral("室外工程"));   // the first finding's name
    EXPECT_EQ(m->groupLabel(unit), QStringLiteral("室外道路工程"));
    QStringList kinds;
    for (int i = 0; i < m->rowCount(unit); ++i)
        kinds << m->groupLabel(m->index(i, 0, unit));
    // Findings 3 and 4 carry the same title but remain two groups, since JYLB separates them; 15
    // and 31 get groups with an empty title.
    EXPECT_EQ(kinds, (QStringList{"单位工程信息", "单位工程信息", "", ""}));
}
