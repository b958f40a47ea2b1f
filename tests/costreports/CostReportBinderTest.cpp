// The workbench's bindings of the seventeen reports over the deliverables'
// fixture project: row counts and scopes as a table of cases, the ID lists
// refused unless integers, the day-work table against rows written by hand,
// the unit tree's results, and the window's output folder.
#include "common/sqlite/Connection.h"
#include "common/sqlite/Statement.h"
#include "cost/shell/UnitBB.h"
#include "common/velCommon.h"
#include "docgen/reports/ReportWindow.h"
#include "docgen/reports/forms/UnitBB.h"
#include "platform/Prompter.h"
#include "tests/dbfixture/ProjectFixture.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

// gtest looks PrintTo up by argument, and QString lives in the global namespace, so this overload
// must stay outside the anonymous namespace below. With it a failed comparison shows quoted text
// instead of a dump of characters.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using docgen::reports::CheckTree;

// Gives each test its own project file with a renderer, binder and tick tree wired together.
// Members are destroyed in reverse order, so the binder goes before the renderer and the
// connection it points to, and the connection closes before scratch goes.
class CostReportTest : public ::testing::Test {
protected:
    suite::test::ScratchDir scratch;
    // Not owned: the object belongs to the installed Prompter instance, so the pointer may be used
    // only until TearDown.
    platform::ScriptedPrompter* prompter = nullptr;
    QString dbPath;
    // Held by pointer so that a test can close the file early with reset(); the binder keeps the
    // raw address it was given in SetUp.
    std::unique_ptr<sqlite::Connection> db;
    docgen::reports::ReportRenderer renderer;
    cost::TCostReportBinder binder;
    CheckTree tree;

    // The order matters: the project file has to be written before the connection opens it, and
    // the connection must exist before the binder takes its address.
    void SetUp() override
    {
        auto p = std::make_unique<platform::ScriptedPrompter>();
        // The raw pointer is taken before the move, because p is null afterwards.
        prompter = p.get();
        platform::Prompter::setInstance(std::move(p));
        dbPath = scratch.file(QStringLiteral("project.sdb"));
        dbfixture::ProjectFixture::createForDeliverables(dbPath);
        db = std::make_unique<sqlite::Connection>(dbPath);
        binder.setConnection(db.get());
        binder.frxReport1 = &renderer;
        binder.cxtrlstML = &tree;
        // The layouts come from a directory fixed at build time; tests that need other layouts
        // point gReportDir elsewhere.
        binder.gReportDir = QStringLiteral(REPORTS_LAYOUT_DIR);
    }
    // Replaces the scripted prompter, so that messages and queued paths of one test do not reach
    // the next.
    void TearDown() override { platform::Prompter::setInstance(nullptr); }

    // sqlite3's own count of a statement's rows.
    int sqliteCount(const QString& sql)
    {
        // The statement is wrapped as a subquery, so it must be a single select without a closing
        // semicolon. A separate process reads the file, which means it sees committed rows and
        // gives a count that owes nothing to the binder.
        const auto r = suite::test::runTool(QStringLiteral("sqlite3"),
                                            {dbPath, QStringLiteral("select count(*) from (") + sql + QStringLiteral(")")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return r.out.trimmed().toInt();
    }
    // Matches key and level together, so that a single project and a unit with the same ID are
    // kept apart; units sit at level 2. Returns -1 when no node fits.
    int nodeOf(const QString& key, int level)
    {
        for (int i = 0; i < tree.count(); ++i)
            if (tree.node(i).key == key && tree.node(i).level == level)
                return i;
        return -1;
    }
    // Binds one table and returns the row count the binder leaves behind. The tests pass abz 0
    // when the ticks in the tree decide the scope, and 1 when xm and zy name it.
    int bindCount(int index, bool all, int abz = 0, const QString& xm = {}, const QString& zy = {}, int preset = 0)
    {
        // Set before binding, so that a count the binder does not touch comes back as the preset:
        // with preset 7, a result of 7 means untouched and 0 means written.
        binder.gReportRowCount = preset;
        const int r = binder.setBbDbsource(index, all, abz, xm, zy);
        EXPECT_EQ(r, 0) << "table " << index;
        return binder.gReportRowCount;
    }
};

TEST_F(CostReportTest, TreeResultsAndMessages)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    ASSERT_EQ(binder.setTreeNODE(tree), 0);
    // One root, one node for each single project and one for each unit.
    EXPECT_EQ(tree.count(), 1 + sqliteCount("select * from ZT_XMXX") + sqliteCount("select * from ZT_ZYXX"));
    EXPECT_EQ(tree.state(0), Qt::Checked);

    // A second section row makes the project ambiguous, and the tree is refused with result 1.
    db->execute(QStringLiteral("insert into ZT_BDXX (ID, BDMC) values (99, 'x')"));
    EXPECT_EQ(binder.setTreeNODE(tree), 1);
    // Without this table the tree cannot be read. The extra section row has to go as well, or the
    // section check would answer 1 before the missing table is met.
    db->execute(QStringLiteral("drop table ZT_XMXX"));
    db->execute(QStringLiteral("delete from ZT_BDXX where ID = 99"));
    EXPECT_EQ(binder.setTreeNODE(tree), 2);
    // The first call had filled the tree, so a failed call must also clear what was there.
    EXPECT_TRUE(tree.isEmpty());
    // A connection that was never opened also gives 1, the same result as the wrong number of
    // sections; the message is what tells the two apart.
    sqlite::Connection closed;
    binder.setConnection(&closed);
    EXPECT_EQ(binder.setTreeNODE(tree), 1);
    // Compared as a whole list, this also shows that the successful first call prompted nothing.
    EXPECT_EQ(prompter->messages(),
              (QStringList{cost::kBbNotOneSection, cost::kBbTreeFailed, cost::kBbNotConnected}));
}

TEST_F(CostReportTest, RowCountsByScopeAsATable)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    ASSERT_EQ(binder.setTreeNODE(tree), 0);
    const QString firstXm = db->scalar(QStringLiteral("select XMID from ZT_XMXX order by XH limit 1")).toString();
    const QString firstZy =
        db->scalar(QStringLiteral("select ZYID from ZT_ZYXX where XMID=? order by XH limit 1"), {firstXm}).toString();
    const int unitsOfFirst = db->scalar(QStringLiteral("select count(*) from ZT_ZYXX where XMID=?"), {firstXm}).toInt();
    // With a single unit, ticking it would tick the whole single project, and the partly ticked
    // case below could not arise.
    ASSERT_GE(unitsOfFirst, 2) << "the fixture's first single project wants two units";

    // Every table for all units equals sqlite3's count of its statement.
    for (int i : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15}) {
        // The blank scope adds no condition on units, so the statement covers the whole project.
        // Tables 0, 1, 13 and 16 are not in this loop; the cases below and the day-work test deal
        // with them.
        const QString sql = cost::TCostReportBinder::statementOf(i, QStringLiteral(" "));
        EXPECT_EQ(bindCount(i, true), sqliteCount(sql)) << "table " << i;
    }

    // Only the first unit of the first single project ticked.
    tree.setChecked(0, false);
    // Unticking the root has cleared the nodes below it, so this leaves exactly one unit ticked
    // and its single project partly ticked.
    tree.setChecked(nodeOf(firstZy, 2), true);
    const auto partly = docgen::reports::chosenUnits(tree);
    EXPECT_EQ(partly.singleProjects, QString());
    // The list of units ends in -1, so unit 3 alone gives "3,-1". The count for table 5 below is
    // compared with a statement on the bare ID, which shows that the -1 brings in no rows.
    EXPECT_EQ(partly.units, firstZy + QStringLiteral(",-1"));
    EXPECT_EQ(bindCount(2, false), 0) << "a partly ticked single project is not in 表-02";
    EXPECT_EQ(bindCount(5, false),
              sqliteCount(cost::TCostReportBinder::statementOf(5, QStringLiteral(" and zy.zyid in (%1) ").arg(firstZy))));

    // Nothing ticked: the empty list matches nothing; 表-14 prints its blank row.
    tree.setChecked(0, false);
    // The preset of 7 proves that the binder writes the 0 itself; a count left alone would come
    // back as 7.
    for (int i : {2, 3, 4, 5, 6, 8, 13})
        EXPECT_EQ(bindCount(i, false, 0, {}, {}, 7), 0) << "table " << i;
    EXPECT_EQ(bindCount(16, false), 1);

    // One bind call: setup is SQL run beforehand, preset the row count the caller had, rows the
    // count expected afterwards.
    struct Case {
        const char* what;
        int index;
        QString setup;
        int preset;
        int rows;
    };
    // The order of the cases matters, because a setup stays in force for those that follow: the
    // section row deleted for the fourth case is still missing in the fifth, which has no setup of
    // its own.
    const Case cases[] = {
        {"cover with the section row", 0, {}, 0, 1},
        {"title page with the section row", 1, {}, 0, 1},
        {"表-14 without main materials: the placeholder", 16, QStringLiteral("update ZT_CJHZB set BZ1=0"), 0, 1},
        {"cover without the section row keeps the caller's count", 0, QStringLiteral("delete from ZT_BDXX"), 7, 7},
        {"title page without the section row", 1, {}, 5, 5},
    };
    for (const Case& c : cases) {
        if (!c.setup.isEmpty())
            db->execute(c.setup);
        // The scope is named by ID here, since by now nothing is ticked in the tree.
        EXPECT_EQ(bindCount(c.index, false, 1, firstXm, firstZy, c.preset), c.rows) << c.what;
    }
    // These are the variables left by the last case, a title page without a section row: the price
    // falls back to "0" and the year to blank, rather than keeping values from an earlier bind.
    EXPECT_EQ(renderer.variables().value(QStringLiteral("Prj_BidderPrice")).toString(), QStringLiteral("0"));
    EXPECT_EQ(renderer.variables().value(QStringLiteral("BZRQ_Y")).toString(), QString());

    // An empty unit has no rows in any unit table.
    db->execute(QStringLiteral("insert into ZT_ZYXX (XMID, ZYID, ZYMC, XH) values (?, 900, '空单位', 99)"), {firstXm});
    for (int i : {4, 5, 6, 7, 8, 13})
        EXPECT_EQ(bindCount(i, false, 1, firstXm, QStringLiteral("900")), 0) << "table " << i;
}

// Covers the ways a bind can end without data: -1 with a message for an ID list that is not made
// of integers, and 1 for an index or a layout that does not exist.
TEST_F(CostReportTest, IdListsAreIntegersOnlyAndBadIndexesLoadNothing)
{
    // The first list would close the parenthesis of an in (...) clause and match all units if it
    // were pasted into the statement. Blanks around the numbers, the closing -1 and an empty list
    // are accepted.
    const struct {
        QString xm, zy;
        int result;
    } cases[] = {
        {QStringLiteral("1"), QStringLiteral("1) or (1=1"), -1},
        {QStringLiteral("1;drop table ZT_XMXX"), QStringLiteral("1"), -1},
        {QStringLiteral("x"), QString(), -1},
        {QStringLiteral(" 1, 2 ,-1"), QStringLiteral("1,-1"), 0},
        {QString(), QString(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(binder.setBbDbsource(5, false, 1, c.xm, c.zy), c.result) << c.xm.toStdString();
    // One message for each of the three refused lists, and none for the two accepted ones.
    EXPECT_EQ(prompter->messages(), QStringList(3, docgen::reports::kBindFailed));
    // The table named in the second case is still there and filled, so that text was never run as
    // SQL.
    EXPECT_TRUE(db->scalar(QStringLiteral("select count(*) from ZT_XMXX")).toInt() > 0);
    QString list;
    // The accepted list is rebuilt without blanks: " 1, 2 ,-1" becomes "1,2,-1".
    ASSERT_TRUE(cost::TCostReportBinder::integerList(QStringLiteral(" 1, 2 ,-1"), &list));
    EXPECT_EQ(list, QStringLiteral("1,2,-1"));

    // The reports are numbered 0 to 16, so 17 and -1 lie just outside the range on either side.
    EXPECT_EQ(binder.setBbDbsource(17, true, 0, {}, {}), 1);
    EXPECT_EQ(binder.setBbDbsource(-1, true, 0, {}, {}), 1);
    binder.gReportDir = scratch.file(QStringLiteral("none"));
    // Cleared first, because an earlier successful bind has loaded a layout and isLoaded() would
    // otherwise report that one.
    renderer.clear();
    EXPECT_EQ(binder.setBbDbsource(3, true, 0, {}, {}), 1);
    EXPECT_FALSE(renderer.isLoaded());
}

TEST_F(CostReportTest, DayWorkRowsAgainstRowsWrittenByHand)
{
    const qint64 xm = db->scalar(QStringLiteral("select XMID from ZT_XMXX order by XH limit 1")).toLongLong();
    const qint64 zy = db->scalar(QStringLiteral("select ZYID from ZT_ZYXX where XMID=? order by XH limit 1"), {xm})
                          .toLongLong();
    // Removes the fixture's own rows of the three day-work kinds in all units, so that the
    // subtotals rest on the three rows below alone.
    db->execute(QStringLiteral("delete from ZT_ZYFYMXB where FYLB in (331,332,333)"));
    // XH and SXH disagree on purpose: 普工 has XH 1 but SXH 2, so it must print after 技工. Kind 332
    // gets no row, which leaves the material section empty.
    db->execute(QStringLiteral(
        "insert into ZT_ZYFYMXB (ZYID,FYLB,XH,MC,DW,SL,DJ,JE,SXH) values "
        "(?,331,'1','普工','工日',10,120.1234,1201.234,2),(?,331,'2','技工','工日',2,200,400,1),"
        "(?,333,'1','挖掘机','台班',1.5,800,1200,1)"),
        {zy, zy, zy});
    ASSERT_EQ(binder.setBbDbsource(13, false, 1, QString::number(xm), QString::number(zy)), 0);
    // The count covers the three detail rows, although the dataset holds nine rows with headings
    // and subtotals.
    EXPECT_EQ(binder.gReportRowCount, 3);
    const docgen::reports::ReportDataset& d = renderer.dataset();
    QStringList got;
    for (int r = 0; r < d.rows.size(); ++r) {
        QStringList f;
        // Each row becomes one comma-separated string with NULL as an empty field, so a heading
        // reads "0,一,人  工,,,,,0,".
        for (const char* name : {"SJLX", "BH", "MC", "DW", "ZDSL", "ZHDJ", "SJHJ", "PX", "ZDHJ"}) {
            const QVariant v = d.value(r, {QString::fromLatin1(name)});
            f << (v.isNull() ? QString() : v.toString());
        }
        got << f.join(QLatin1Char(','));
    }
    // Written by hand: headings, details in SXH order with ZDHJ, subtotals in
    // SJHJ as the sum of the details printed to the cent.
    const QStringList expected{
        "0,一,人  工,,,,,0,",
        "0,2,技工,工日,2,200,,1,400",
        "0,1,普工,工日,10,120.123,,2,1201.23",
        "1,,人工小计,,,,1601.23,3,",
        "0,二,材  料,,,,,4,",
        "2,,材料小计,,,,,5,",
        "0,三,施工机械,,,,,6,",
        "0,1,挖掘机,台班,1.5,800,,7,1200",
        "3,,施工机械小计,,,,1200,8,",
    };
    EXPECT_EQ(got, expected);
    const qint64 key = d.value(0, {QStringLiteral("UnitGUID")}).toLongLong();
    // The key joins both IDs in one number: single project 2 with unit 5 gives 20005. It stays
    // unique as long as unit IDs are below 10000.
    EXPECT_EQ(key, xm * 10000 + zy);
    EXPECT_EQ(renderer.variables().value(QStringLiteral("Unit_Sum_Total")).toInt(), 5);
}

TEST_F(CostReportTest, WindowPrintsOnePdfPerTickedReportIntoANewFolder)
{
    SUITE_REQUIRE_TOOL("pdftotext");
    docgen::reports::TBaoBiaoLogic window(binder, QStringLiteral(REPORTS_LAYOUT_DIR), cost::costReportEdition());
    window.FormCreate();
    ASSERT_EQ(window.FormShow(), 0);
    // Node 0 is the root of the report list, so the focus on node 1 is the first report.
    EXPECT_EQ(window.focusedNode(), 1);
    EXPECT_TRUE(window.btnDYEnabled());

    window.tl_bblist.setChecked(0, false);
    // With nothing ticked the click returns an empty folder name and asks for no path, only
    // showing the message checked next.
    EXPECT_TRUE(window.btnDYClick().isEmpty());
    EXPECT_EQ(prompter->messages(), QStringList{docgen::reports::kNoReportChecked});

    // The node number is the root's 0, plus 1 to step past it, plus the report's index, so report
    // 5 is node 6.
    window.tl_bblist.setChecked(0 + 1 + 5, true);   // 表-08
    window.tl_bblist.setChecked(0 + 1 + 2, true);   // 表-02
    const QString chosen = scratch.file(QStringLiteral("out"));
    QDir().mkpath(chosen);
    // The answer has to be queued before the click, because the folder question is put while
    // btnDYClick runs.
    prompter->queuePath(chosen);
    const QString folder = window.btnDYClick();
    // The folder asked, then where the files went.
    ASSERT_GE(prompter->shown().size(), 2u);
    // The last two prompts are the folder question and then the summary. The size check above
    // matters here, since size() is unsigned and subtracting 2 from a shorter list would wrap
    // round.
    EXPECT_EQ(prompter->shown()[prompter->shown().size() - 2].caption, QStringLiteral("请选择文件保存路径："));
    EXPECT_EQ(prompter->shown().back().text,
              QStringLiteral("已输出2张报表到文件夹：\n") + QDir::toNativeSeparators(folder));
    // The run writes into a new subfolder named with 32 hex digits, not into the chosen folder
    // itself.
    EXPECT_TRUE(QFileInfo(folder).fileName().contains(QRegularExpression(QStringLiteral("^报表输出目录_[0-9A-Fa-f]{32}$"))))
        << folder.toStdString();
    // Sorted by name, so the order of ticking plays no part in the comparison.
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files, (QStringList{QStringLiteral("表-02 工程项目投标报价汇总表.pdf"),
                                  QStringLiteral("表-08 分部分项工程量清单与计价表.pdf")}));
    // The closing "-" sends the text to standard output. value(1) is 表-08 and gives an empty name
    // instead of failing hard if the list is too short.
    const auto text = suite::test::runTool(QStringLiteral("pdftotext"),
                                           {QStringLiteral("-layout"), QDir(folder).filePath(files.value(1)),
                                            QStringLiteral("-")});
    const QString code = db->scalar(QStringLiteral("select XMBM from ZT_FBFXQD where SJLB=2 order by SXH limit 1")).toString();
    EXPECT_TRUE(QString::fromUtf8(text.out).contains(code)) << code.toStdString();
    EXPECT_TRUE(QString::fromUtf8(text.out).contains(QStringLiteral("分部分项工程量清单与计价表")));
}

} // namespace

namespace {

// The window itself, offscreen: shown again it follows the project, its
// first table focused; "打印" through the button writes the ticked tables.
TEST_F(CostReportTest, TheFormFollowsTheProjectAndPrintsThroughItsButton)
{
    docgen::reports::TfrmBaoBiao form(binder, QStringLiteral(REPORTS_LAYOUT_DIR), nullptr, cost::costReportEdition());
    form.show();
    const int units = db->scalar(QStringLiteral("select count(*) from ZT_ZYXX")).toInt();
    // Walks the nodes at every depth; the iterator yields null past the last one, which ends the
    // loop.
    auto treeItems = [&] {
        int n = 0;
        for (QTreeWidgetItemIterator it(form.cxtrlstML); *it; ++it)
            ++n;
        return n;
    };
    const int before = treeItems();
    ASSERT_TRUE(form.tl_bblist->currentItem());
    EXPECT_EQ(form.tl_bblist->currentItem()->text(0), docgen::reports::reportTitles().first());
    EXPECT_TRUE(form.btnDY->isEnabled());
    // The unit is added while the form is hidden, so the new node can come only from the tree
    // being filled again on the second show.
    form.hide();
    const qint64 xm = db->scalar(QStringLiteral("select XMID from ZT_XMXX order by XH limit 1")).toLongLong();
    db->execute(QStringLiteral("insert into ZT_ZYXX (XMID, ZYID, ZYMC, XH) values (?, 901, '新单位', 98)"), {xm});
    form.show();
    EXPECT_EQ(treeItems(), before + 1);
    EXPECT_GT(units, 0);

    // Untick every table but 表-04.
    QTreeWidgetItem* all = form.tl_bblist->topLevelItem(0);
    all->setCheckState(0, Qt::Unchecked);
    // A click on a disabled button does nothing, which would surface later as a puzzling missing
    // message; the state is checked and printed here instead.
    ASSERT_TRUE(form.btnDY->isEnabled()) << form.logic().focusedNode() << " " << form.logic().btnDYEnabled() << prompter->messages().join(";").toStdString();
    QTest::mouseClick(form.btnDY, Qt::LeftButton);
    EXPECT_EQ(prompter->messages().value(0), docgen::reports::kNoReportChecked);
    // The children count from 0 without the root, so child 4 is 表-04, where the logic's own node
    // number would be 5.
    all->child(4)->setCheckState(0, Qt::Checked);
    const QString chosen = scratch.file(QStringLiteral("picked"));
    QDir().mkpath(chosen);
    prompter->queuePath(chosen);
    // The progress box is up while the table is exported, the form disabled meanwhile.
    QStringList seen;
    // The form's own handler is kept and called first, so that its effect on the form, being
    // disabled, is in place when the state is recorded.
    auto previous = form.logic().runProgress;
    form.logic().runProgress = [&](const QString& text) {
        previous(text);
        // An empty text marks the end of the progress and is not recorded, so one exported table
        // gives one entry.
        if (!text.isEmpty())
            seen << text + (form.isEnabled() ? QStringLiteral(" enabled") : QStringLiteral(" disabled"));
    };
    QTest::mouseClick(form.btnDY, Qt::LeftButton);
    EXPECT_EQ(seen, QStringList{QStringLiteral("正在导出报表：表-04 单位工程投标报价汇总表 disabled")});
    EXPECT_TRUE(form.isEnabled());
    // The box may still exist after the run, but it must not be visible.
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(top->objectName() == QStringLiteral("reportProgress") && top->isVisible());
    const QStringList folders = QDir(chosen).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Has to hold before first() is used below, which is not allowed on an empty list.
    ASSERT_EQ(folders.size(), 1);
    EXPECT_TRUE(folders.first().startsWith(QStringLiteral("报表输出目录_")));
    EXPECT_EQ(QDir(QDir(chosen).filePath(folders.first())).entryList(QDir::Files),
              QStringList{QStringLiteral("表-04 单位工程投标报价汇总表.pdf")});
}

} // namespace

namespace {

// Text of a PDF with its columns kept in place. Options in extra, such as a page range, go before
// the file name. The exit code is not looked at: a failed run shows up as text in which the caller
// finds nothing.
QString pdfText(const QString& pdf, const QStringList& extra = {})
{
    const auto r = suite::test::runTool(QStringLiteral("pdftotext"),
                                        QStringList{QStringLiteral("-layout")} + extra + QStringList{pdf, QStringLiteral("-")});
    return QString::fromUtf8(r.out);
}

// The numbers of a line of pdftotext's layout, in order.
QStringList numbersOf(const QString& line)
{
    // A number must stand alone: the 3 in "m3" is passed over because a letter precedes it, and
    // "1.2.3" yields nothing because each part touches a further dot.
    static const QRegularExpression number(QStringLiteral("(?<![\\w.])-?\\d+(?:\\.\\d+)?(?![\\w.])"));
    QStringList out;
    for (auto it = number.globalMatch(line); it.hasNext();)
        out << it.next().captured();
    return out;
}

// Whole cents let sums be compared exactly. Rounding is needed because a decimal amount times 100
// can land just beside the integer; "1601.23" gives 160123.
qint64 cents(const QString& amount)
{
    return std::llround(amount.toDouble() * 100.0);
}

// A report's amounts as printed: each with two decimals, and each total
// line the sum to the cent of the amounts above it since the last total.
// amountsAtEnd: how many amounts end a detail line; a line whose first
// word is in totals carries the sums.
void expectAmountsAddUp(const QString& text, int amountsAtEnd, const QStringList& totals, const char* report)
{
    SCOPED_TRACE(report);
    static const QRegularExpression twoDecimals(QStringLiteral("^-?\\d+\\.\\d\\d$"));
    // One running sum for each amount column, kept in cents.
    std::vector<qint64> sums(amountsAtEnd, 0);
    int totalLines = 0;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        const QStringList numbers = numbersOf(line);
        // A line counts as a total when one of the words occurs anywhere in it, not just at its
        // start.
        const bool total = std::any_of(totals.begin(), totals.end(), [&](const QString& t) { return line.contains(t); });
        // Passes over lines with too few numbers, and lines without a total word whose last number
        // lacks two decimals, such as a page number. A total line is not excused by its decimals,
        // so a badly printed total fails in the check below.
        if (numbers.size() < amountsAtEnd || !(total || twoDecimals.match(numbers.last()).hasMatch()))
            continue;
        // Counted from the right, since item numbers, quantities and prices may come before the
        // amounts.
        const QStringList amounts = numbers.mid(numbers.size() - amountsAtEnd);
        for (const QString& a : amounts)
            EXPECT_TRUE(twoDecimals.match(a).hasMatch()) << a.toStdString() << " in " << line.toStdString();
        if (total) {
            ++totalLines;
            for (int k = 0; k < amountsAtEnd; ++k)
                EXPECT_EQ(cents(amounts[k]), sums[k]) << line.toStdString();
            // Each total covers just the lines since the one before it. In day-work terms, 400.00
            // and 1201.23 meet the subtotal 1601.23, and the next section starts again from 0.
            std::fill(sums.begin(), sums.end(), 0);
        } else {
            for (int k = 0; k < amountsAtEnd; ++k)
                sums[k] += cents(amounts[k]);
        }
    }
    // Without this, a text with no recognisable total line would pass with nothing compared.
    EXPECT_GT(totalLines, 0) << text.toStdString();
}

// Every table of the fixture through quarvel-run report: the title, the
// fixture's figures in the statement's rounding, embedded CJK fonts, the
// amounts printed to the cent and the totals their sums.
TEST_F(CostReportTest, EveryReportThroughTheCommandLine)
{
    SUITE_REQUIRE_TOOL("pdftotext");
    SUITE_REQUIRE_TOOL("pdffonts");
    SUITE_REQUIRE_TOOL("qpdf");
    // Closes the project file before another process opens it. The binder still holds the old
    // address, so this test must not bind anything from here on.
    db.reset();
    for (int i = 0; i < docgen::reports::kReportCount; ++i) {
        const QString title = docgen::reports::reportTitles().at(i);
        const QString pdf = scratch.file(QStringLiteral("r%1.pdf").arg(i));
        const auto run = suite::test::runTool(QStringLiteral(QUARVEL_RUN),
                                              {QStringLiteral("report"), QString::number(i), dbPath, pdf});
        EXPECT_EQ(run.exitCode, 0) << title.toStdString() << run.out.toStdString() << run.err.toStdString();
        EXPECT_TRUE(run.out.startsWith("result 0\nrows ")) << run.out.toStdString();
        // Blanks and line breaks are taken out, because the page layout may spread a title over
        // several pieces.
        const QString text = pdfText(pdf).simplified().remove(QLatin1Char(' '));
        // The title without its number, as the page heads it.
        const QString caption = i < 2 ? QStringLiteral("投标总价") : title.section(QLatin1Char(' '), 1);
        // The number before the first blank is dropped from the title, so "表-02 工程项目投标报价汇总表" is
        // looked for as "工程项目投标报价汇总表"; the cover and the title page share one heading.
        EXPECT_TRUE(text.contains(caption)) << title.toStdString();
        const auto fonts = suite::test::runTool(QStringLiteral("pdffonts"), {pdf});
        EXPECT_TRUE(fonts.out.contains(" yes ")) << title.toStdString() << fonts.out.toStdString();
        EXPECT_EQ(suite::test::runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}).exitCode, 0);
    }
    // A fresh connection to the same file, so the figures come from the database and not from
    // anything the reports computed.
    sqlite::Connection check(dbPath);
    // 表-08's first item: its code and its amount rounded to cents.
    sqlite::Statement st = check.prepare(QStringLiteral(
        "select fb.xmbm, printf('%.2f', round(ifnull(fb.hj,0),2)) from ZT_FBFXQD fb join ZT_ZYXX zy on zy.ZYID=fb.ZYID "
        "where fb.SJLB in (1,2) and fb.SJLB=2 order by zy.XMID, zy.ZYID, fb.SXH limit 1"));
    ASSERT_TRUE(st.step());
    const QString t08 = pdfText(scratch.file(QStringLiteral("r5.pdf")));
    EXPECT_TRUE(t08.contains(st.value(0).toString())) << t08.toStdString();
    EXPECT_TRUE(t08.contains(st.value(1).toString())) << st.value(1).toString().toStdString();
    const QString section = check.scalar(QStringLiteral("select BDMC from ZT_BDXX")).toString();
    // The section's name loses its blanks on both sides of the comparison, since the page text has
    // had them removed.
    EXPECT_TRUE(pdfText(scratch.file(QStringLiteral("r0.pdf"))).simplified().remove(QLatin1Char(' ')).contains(
        QString(section).remove(QLatin1Char(' '))));

    // The title page's price, in figures and in capitals.
    const QVariant price = check.scalar(QStringLiteral(
        "select round(ifnull(case when c.WJLX=2 then c.TBZJ when c.WJLX=3 then c.KZJZJ else 0 end,0),2) "
        "from ZT_BDXX a join ZT_BDXX_BCB c on c.WJLX=a.WJLX limit 1"));
    const QString t1 = pdfText(scratch.file(QStringLiteral("r1.pdf"))).simplified().remove(QLatin1Char(' '));
    EXPECT_TRUE(t1.contains(QStringLiteral("投标总价（小写）：") + QString::number(price.toDouble(), 'f', 2)))
        << price.toString().toStdString() << t1.toStdString();
    // The words are made from the same rounded price as the figures, so both forms on the page
    // have to agree with one value.
    EXPECT_TRUE(t1.contains(velCommon::MoneyToChineseUpper(price.toDouble()))) << t1.toStdString();

    // The amounts to the cent, and the totals as their sums: 表-02's five
    // columns, 表-08's line amounts, the day-work subtotals of 表-12-4, the
    // estimates of 表-12-3 and the service fees of 表-12-5.
    expectAmountsAddUp(pdfText(scratch.file(QStringLiteral("r2.pdf"))), 5, {QStringLiteral("合计")}, "表-02");
    expectAmountsAddUp(pdfText(scratch.file(QStringLiteral("r13.pdf"))), 1, {QStringLiteral("小计")}, "表-12-4");
    expectAmountsAddUp(pdfText(scratch.file(QStringLiteral("r12.pdf"))), 1, {QStringLiteral("合计")}, "表-12-3");
    expectAmountsAddUp(pdfText(scratch.file(QStringLiteral("r14.pdf"))), 1, {QStringLiteral("合计")}, "表-12-5");

    // One unit's lists as the bid bill file gives them; a refused list.
    const QString zy = check.scalar(QStringLiteral("select ZYID from ZT_ZYXX order by ZYID limit 1")).toString();
    const QString xm = check.scalar(QStringLiteral("select XMID from ZT_ZYXX where ZYID=?"), {zy}).toString();
    auto one = suite::test::runTool(QStringLiteral(QUARVEL_RUN),
                                    {QStringLiteral("report"), QStringLiteral("5"), dbPath, scratch.file("u.pdf"),
                                     QStringLiteral("--xmid"), xm, QStringLiteral("--zyid"), zy});
    EXPECT_EQ(one.exitCode, 0) << one.out.toStdString();
    // The list is not made of integers, so the command must exit with 1, print the binder's result
    // and message, and leave no PDF behind.
    auto bad = suite::test::runTool(QStringLiteral(QUARVEL_RUN),
                                    {QStringLiteral("report"), QStringLiteral("5"), dbPath, scratch.file("b.pdf"),
                                     QStringLiteral("--zyid"), QStringLiteral("1) or (1=1")});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(bad.out).contains(QStringLiteral("result -1\nmessage: 设置报表数据源出错！")))
        << bad.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(scratch.file("b.pdf")));
}

// A unit of 300 bill items: 表-08 over pages, the header on each, the page
// numbers right.
TEST_F(CostReportTest, ALongUnitRunsOverPagesWithItsHeader)
{
    SUITE_REQUIRE_TOOL("pdftotext");
    SUITE_REQUIRE_TOOL("pdfinfo");
    const qint64 xm = db->scalar(QStringLiteral("select XMID from ZT_XMXX order by XH limit 1")).toLongLong();
    db->execute(QStringLiteral("insert into ZT_ZYXX (XMID, ZYID, ZYMC, XH) values (?, 950, '长清单单位', 97)"), {xm});
    // The recursive query counts i from 1 to 300 and writes one item for each. The code is 0101
    // followed by i in eight digits, so the first is 010100000001 and the last 010100000300, the
    // two looked for at the end.
    db->execute(QStringLiteral(
        "with recursive n(i) as (select 1 union all select i+1 from n where i<300) "
        "insert into ZT_FBFXQD (ZYID, SJLB, XH, XMBM, XMMC, JLDW, GCSL, QDZHDJ, HJ, SXH) "
        "select 950, 2, i, printf('0101%08d', i), '长清单项目' || i, 'm3', i, 10, i*10, i from n"));
    // Closed before the command opens the same file; the binder is not used after this.
    db.reset();
    const QString pdf = scratch.file(QStringLiteral("long.pdf"));
    const auto run = suite::test::runTool(QStringLiteral(QUARVEL_RUN),
                                          {QStringLiteral("report"), QStringLiteral("5"), dbPath, pdf,
                                           QStringLiteral("--xmid"), QString::number(xm), QStringLiteral("--zyid"),
                                           QStringLiteral("950")});
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("rows 300\n"));
    const QString info = QString::fromUtf8(suite::test::runTool(QStringLiteral("pdfinfo"), {pdf}).out);
    // If the line is not found, the capture is empty and converts to 0, which fails the check on
    // the number of pages.
    const int pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
    ASSERT_GE(pages, 3);
    for (int p = 1; p <= pages; ++p) {
        // The same number as first and last page restricts the text to page p.
        const QString page = pdfText(pdf, {QStringLiteral("-f"), QString::number(p), QStringLiteral("-l"), QString::number(p)});
        EXPECT_TRUE(page.contains(QStringLiteral("项目编码"))) << "page " << p;
        // simplified() shrinks the layout's wide gaps to single blanks, so the page number can be
        // matched as one phrase.
        EXPECT_TRUE(page.simplified().contains(QStringLiteral("第 %1 页 共 %2 页").arg(p).arg(pages))) << "page " << p;
    }
    const QString all = pdfText(pdf);
    EXPECT_TRUE(all.contains(QStringLiteral("010100000001")));
    // Finding the last code as well as the first shows that the list was not cut off at a page
    // break.
    EXPECT_TRUE(all.contains(QStringLiteral("010100000300")));
}

} // namespace

#include "cost/shell/BidReports.h"
#include "docgen/pdf/RunTempScope.h"

namespace {

// The bid run's report phase with only 表-08 laid out: the first single
// project without bill items is left out, the second lists its unit with
// items and, after it, its unit without; the merged PDF has the index's pages.
TEST_F(CostReportTest, BidReportPhaseIndexAndMergedPdf)
{
    SUITE_REQUIRE_TOOL("pdfinfo");
    // A layout folder of its own, holding a single layout, limits the phase to that report.
    const QString bb = scratch.file(QStringLiteral("bb"));
    QDir().mkpath(bb);
    const QString t08 = docgen::reports::reportTitles().at(5);
    ASSERT_TRUE(QFile::copy(docgen::reports::layoutFile(QStringLiteral(REPORTS_LAYOUT_DIR), 5),
                            docgen::reports::layoutFile(bb, 5)));
    binder.gReportDir = bb;
    // Single project 1 without bill items; in 2, the first unit has them and a later one none.
    const QString xm1 = db->scalar(QStringLiteral("select XMID from ZT_XMXX order by XH limit 1")).toString();
    const QString xm2 = db->scalar(QStringLiteral("select XMID from ZT_XMXX order by XH limit 1 offset 1")).toString();
    db->execute(QStringLiteral("delete from ZT_FBFXQD where ZYID in (select ZYID from ZT_ZYXX where XMID=?)"), {xm1});
    // The SXH of 99 is meant to place this unit behind the one with items, so that it shows up
    // among the later units gathered below.
    db->execute(QStringLiteral("insert into ZT_ZYXX (XMID, ZYID, ZYMC, XH, SXH) values (?, 960, '无清单单位', 99, 99)"), {xm2});
    const QString zyWith = db->scalar(QStringLiteral("select ZYID from ZT_ZYXX where XMID=? and ZYID<>960 order by SXH limit 1"), {xm2}).toString();
    // Empties the remaining units of single project 2 too, so that exactly one unit can produce a
    // PDF.
    db->execute(QStringLiteral("delete from ZT_FBFXQD where ZYID in (select ZYID from ZT_ZYXX where XMID=? and ZYID not in (?, 960))"),
                {xm2, zyWith});
    // The expected index assumes that this unit has printable items, so a fixture without them
    // should stop the test here.
    ASSERT_GT(db->scalar(QStringLiteral("select count(*) from ZT_FBFXQD where ZYID=? and SJLB in (1,2)"), {zyWith}).toInt(), 0);
    const QString xmmc2 = db->scalar(QStringLiteral("select XMMC from ZT_XMXX where XMID=?"), {xm2}).toString();
    const QString zymcWith = db->scalar(QStringLiteral("select ZYMC from ZT_ZYXX where ZYID=?"), {zyWith}).toString();

    // Has to outlive the phase, whose newTempFile refers to it, and must still stand when the PDFs
    // are merged further down.
    docgen::pdf::RunTempScope temp(scratch.path());
    cost::TBidReportPhase phase(binder, *db);
    QStringList markers;
    phase.log = [&](const QString& m) { markers << m; };
    phase.newTempFile = [&](const QString& ext) { return temp.NewTempFileName(ext); };
    const cost::BidReportsResult r = phase.makeReports();
    // Asserted, because first() is called on this list later.
    ASSERT_EQ(r.pdfs.size(), 1);
    // Units of single project 2 after zyWith, in SXH order (the one added last).
    QStringList later;
    {
        sqlite::Statement st = db->prepare(QStringLiteral(
            "select ZYMC, ZYID from ZT_ZYXX where XMID=? and SXH > (select SXH from ZT_ZYXX where ZYID=?) order by SXH"));
        st.bindAll({xm2, zyWith});
        // Builds the index entry expected for each later unit: name and ID with an empty BBXX. No
        // earlier unit needs one, since zyWith is the first by SXH.
        while (st.step())
            later << QStringLiteral(",{\"ZYMC\":\"%1\",\"ZYID\":\"%2\",\"BBXX\":[]}").arg(st.value(0).toString(), st.value(1).toString());
    }
    ASSERT_TRUE(later.join(QString()).contains(QStringLiteral("无清单单位")));
    const QString expected = QStringLiteral("{\"XMXX\":[{\"XMMC\":\"%1\",\"XMID\":\"%2\",\"ZYXX\":["
                                            "{\"ZYMC\":\"%3\",\"ZYID\":\"%4\",\"BBXX\":[{\"MC\":\"%5\",\"XH\":\"5\",\"YS\":\"1\",\"HJYS\":\"1\"}]}%6]}]}")
                                 .arg(xmmc2, xm2, zymcWith, zyWith, t08, later.join(QString()));
    // Compared as whole text, so the order of keys and units counts too. A unit without items
    // stays in with an empty list, while single project 1, where no unit has any, is missing
    // altogether.
    EXPECT_EQ(r.pageIndex, expected);
    EXPECT_TRUE(markers.contains(QStringLiteral("scTbwj:14_07:") + r.pdfs.first()));

    const QString merged = scratch.file(QStringLiteral("merged.pdf"));
    QString error;
    ASSERT_TRUE(cost::TBidReportPhase::mergeInto(r, merged, &error)) << error.toStdString();
    const QString info = QString::fromUtf8(suite::test::runTool(QStringLiteral("pdfinfo"), {merged}).out);
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
    // An index that points past the PDF fails.
    cost::BidReportsResult wrong = r;
    // The single PDF has one page, so a total of 2 no longer matches and the merge must report
    // failure.
    wrong.totalPages = 2;
    EXPECT_FALSE(cost::TBidReportPhase::mergeInto(wrong, scratch.file(QStringLiteral("m2.pdf")), &error));
    cost::BidReportsResult missing;
    missing.pdfs << scratch.file(QStringLiteral("none.pdf"));
    EXPECT_FALSE(cost::TBidReportPhase::mergeInto(missing, scratch.file(QStringLiteral("m3.pdf")), &error));
    // The text gains surrounding quotes, and the quote, the backslash and the line break inside it
    // are escaped.
    EXPECT_EQ(cost::jsonText(QStringLiteral("a\"b\\c\n")), QStringLiteral("\"a\\\"b\\\\c\\n\""));
}

} // namespace

// XH is a TEXT column: a unit's twelve fee summary rows and service fees
// print 1 to 12, not 1, 10, 11, 12, 2 ... (rows written out of order); the
// bound statements as sqlite3 runs them.
TEST_F(CostReportTest, TwelveFeeRowsPrintInTheirNumbersOrder)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    const qint64 xm = db->scalar(QStringLiteral("select XMID from ZT_XMXX order by XH limit 1")).toLongLong();
    const qint64 zy = db->scalar(QStringLiteral("select ZYID from ZT_ZYXX where XMID=? order by XH limit 1"), {xm})
                          .toLongLong();
    // The fixture's own rows go first, so that the twelve written below are the unit's whole list
    // in both tables.
    db->execute(QStringLiteral("delete from ZT_ZYFYB where ZYID=?"), {zy});
    db->execute(QStringLiteral("delete from ZT_ZYFYMXB where ZYID=? and FYLB=34"), {zy});
    // Written in neither numeric nor text order, so a result of 1 to 12 cannot come from the order
    // of insertion.
    for (int n : {7, 12, 1, 10, 3, 11, 2, 9, 4, 8, 5, 6}) {
        const QString xh = QString::number(n);
        db->execute(QStringLiteral("insert into ZT_ZYFYB (GUID,ZYID,XH,FYLB,FYBM,FYMC,JE) values (?,?,?,?,?,?,?)"),
                    {QStringLiteral("F") + xh, zy, xh, n, QStringLiteral("F") + xh, QStringLiteral("费用") + xh, n});
        db->execute(QStringLiteral("insert into ZT_ZYFYMXB (GUID,ZYID,FYLB,XH,MC,DJ,JE) values (?,?,34,?,?,1,?)"),
                    {QStringLiteral("S") + xh, zy, xh, QStringLiteral("服务") + xh, n});
    }
    QStringList oneToTwelve;
    for (int n = 1; n <= 12; ++n)
        oneToTwelve << QString::number(n);
    const QString unit = QStringLiteral(" and zy.zyid in (%1) ").arg(zy);
    // Table 4 reads the fee summary rows and table 14 the service fees of kind 34; both are held
    // to the same sequence.
    for (int table : {4, 14}) {
        SCOPED_TRACE(table);
        const QString sql = cost::TCostReportBinder::statementOf(table, unit);
        const auto r = suite::test::runTool(QStringLiteral("sqlite3"),
                                            {dbPath, QStringLiteral("select 序号 from (") + sql + QStringLiteral(")")});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts), oneToTwelve);
        // The binder, given the same unit by ID, must load the same twelve rows that sqlite3
        // lists.
        EXPECT_EQ(bindCount(table, false, 1, QString::number(xm), QString::number(zy)), 12);
    }
}
