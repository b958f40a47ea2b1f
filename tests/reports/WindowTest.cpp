// The report window's logic over the bid composer's bindings, and every
// table of a fixture bid database drawn to PDF (with a picture of its first
// page under build/report-pictures for review).

#include "boq/reports/BillReportBinder.h"
#include "common/sqlite/Connection.h"
#include "platform/FileReplace.h"
#include "tests/pricedbill/PricedBillFixture.h"
#include "tests/reports/ReportTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace reportstest;
using boq::reports::TBillReportBinder;
using docgen::reports::TBaoBiaoLogic;
using docgen::reports::reportTitles;

namespace {

// Gives each test its own fixture bid database, opened read-only, and a binder reading from it.
// Most tests then build a TBaoBiaoLogic on the binder and go through FormCreate, FormShow and the
// button clicks in that order, while the scripted prompter answers the questions and records what
// was shown. One test leaves the window out and drives the binder and a renderer directly. The
// results are judged from the files on disk and the text the PDF tools extract.
class WindowTest : public ReportTest {
protected:
    void SetUp() override
    {
        // The base installs the scripted prompter; without this call prompter would stay null and
        // the tests would dereference it.
        ReportTest::SetUp();
        dbFile = file(QStringLiteral("bid.sdb"));
        pricedbilltest::makeBidDatabase(dbFile);
        db.open(dbFile, sqlite::Connection::OpenMode::ReadOnly);
        binder.setConnection(&db);
    }
    QString dbFile;
    sqlite::Connection db;
    // The binder is given a pointer to db, so it is declared after db and is destroyed before it.
    TBillReportBinder binder;
};

// Bare file names in name order, so a whole folder can be compared with one sorted list.
QStringList pdfsIn(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
}

} // namespace

TEST_F(WindowTest, WithoutLayoutsEveryTableIsListedNothingIsOfferedAndTheOutputFolderStaysEmpty)
{
    // Nothing creates this folder, so no layout can be found in it.
    TBaoBiaoLogic w(binder, file(QStringLiteral("nobb")));
    w.FormCreate();
    // Node 0 stands for all the reports and the 17 titles follow, so node i carries
    // reportTitles()[i - 1].
    ASSERT_EQ(w.tl_bblist.count(), 18);
    EXPECT_EQ(w.tl_bblist.node(0).name, docgen::reports::kAllReports);
    EXPECT_EQ(w.tl_bblist.state(0), Qt::Checked);
    for (int i = 1; i < 18; ++i) {
        EXPECT_EQ(w.tl_bblist.node(i).name, reportTitles()[i - 1]);
        EXPECT_EQ(w.tl_bblist.state(i), Qt::Checked);
        w.focusReport(i);
        EXPECT_FALSE(w.btnYLEnabled());
        EXPECT_FALSE(w.btnDYEnabled());
    }
    EXPECT_EQ(w.FormShow(), 0);
    const QString out = file(QStringLiteral("out"));
    QDir().mkpath(out);
    // The answer has to be queued before the click, which asks for the folder while it runs.
    prompter->queuePath(out);
    const QString folder = w.btnDYClick();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QDir(folder).isEmpty());
    // The folder question, then that nothing was written.
    ASSERT_EQ(prompter->shown().size(), 2u);
    EXPECT_EQ(prompter->shown()[0].caption, QStringLiteral("选择保存的文件夹"));
    EXPECT_EQ(prompter->shown()[1].text, QStringLiteral("没有输出报表：所选报表都没有数据。"));
}

// The steps share one window, so their order matters: the two full outputs rely on the list still
// being wholly ticked, as FormCreate leaves it, and the later steps untick it.
TEST_F(WindowTest, FocusPreviewAndTwoOutputsIntoTwoFolders)
{
    SUITE_REQUIRE_TOOL("pdftotext");
    TBaoBiaoLogic w(binder, layoutDir());
    w.FormCreate();
    ASSERT_EQ(w.FormShow(), 0);
    // Node 0 is no table of its own, so neither button is offered for it even with the layouts
    // present.
    w.focusReport(0);
    EXPECT_FALSE(w.btnYLEnabled());
    EXPECT_FALSE(w.btnDYEnabled());
    w.focusReport(6);   // 表-08
    EXPECT_TRUE(w.btnYLEnabled());
    EXPECT_TRUE(w.btnDYEnabled());
    // Only the 2008 unit ticked: the preview shows it alone.
    w.cxtrlstML.setChecked(0, false);
    // Level and key are both compared, so a node of another level with the same key is not ticked.
    for (int i = 0; i < w.cxtrlstML.count(); ++i)
        if (w.cxtrlstML.node(i).level == 2 && w.cxtrlstML.node(i).key == QLatin1String("3"))
            w.cxtrlstML.setChecked(i, true);
    // The callback keeps the bytes that would have been displayed; they go to a file next because
    // the PDF tools take a path.
    QByteArray shown;
    w.showPreview = [&](const QByteArray& pdf, const QString&) { shown = pdf; };
    ASSERT_TRUE(w.btnYLClick());
    suite::test::writeFile(file(QStringLiteral("preview.pdf")), shown);
    const PdfFacts f = factsOf(file(QStringLiteral("preview.pdf")));
    EXPECT_TRUE(f.text.contains(QStringLiteral("室外道路工程")));
    EXPECT_FALSE(f.text.contains(QStringLiteral("建筑与装饰工程")));

    // The output covers every unit whatever is ticked, one file per table.
    const QString out = file(QStringLiteral("out"));
    QDir().mkpath(out);
    // One answer for each click, both naming the same parent, so the two outputs can only stay
    // apart by the names of their own folders.
    prompter->queuePath(out);
    prompter->queuePath(out);
    const QString first = w.btnDYClick();
    const QString second = w.btnDYClick();
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
    // Anchored at both ends: the prefix, an underscore and exactly 32 upper-case hex digits, with
    // nothing after them.
    static const QRegularExpression named(QStringLiteral("^报表输入目录_[0-9A-F]{32}$"));
    EXPECT_TRUE(named.match(QFileInfo(first).fileName()).hasMatch()) << first.toStdString();
    QStringList expected;
    for (const QString& t : reportTitles())
        expected << t + QStringLiteral(".pdf");
    // The titles come in list order, while pdfsIn returns names sorted.
    expected.sort();
    EXPECT_EQ(pdfsIn(first), expected);
    EXPECT_EQ(pdfsIn(second), expected);
    // Title 5 is the table at list node 6, the one previewed above.
    const PdfFacts all = factsOf(QDir(first).filePath(reportTitles()[5] + QStringLiteral(".pdf")));
    EXPECT_EQ(missingInOrder(all.text, {QStringLiteral("建筑与装饰工程"), QStringLiteral("安装工程"), QStringLiteral("室外道路工程")}),
              std::string());

    // Nothing ticked in the list: the message, no folder question.
    w.tl_bblist.setChecked(0, false);
    // Forgets the earlier questions, so the comparison below sees this click's message alone.
    prompter->clear();
    EXPECT_TRUE(w.btnDYClick().isEmpty());
    EXPECT_EQ(prompter->messages(), QStringList{docgen::reports::kNoReportChecked});
    // One ticked: one file; the list's root is mixed and counts as ticked.
    w.tl_bblist.setChecked(1, true);
    EXPECT_EQ(w.tl_bblist.state(0), Qt::PartiallyChecked);
    prompter->queuePath(out);
    EXPECT_EQ(pdfsIn(w.btnDYClick()), QStringList{reportTitles()[0] + QStringLiteral(".pdf")});
    // The user cancels the folder question: nothing written.
    const int before = int(QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    // No path is queued this time, which the scripted prompter treats as a cancelled question.
    EXPECT_TRUE(w.btnDYClick().isEmpty());
    EXPECT_EQ(QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), before);
}

TEST_F(WindowTest, TwoSectionsGiveTheMessageAndAnEmptyTreeWhileTablesStillBind)
{
    const QString two = file(QStringLiteral("two.sdb"));
    QFile::copy(dbFile, two);
    // QFile::copy carries the source's permissions over, so write access is granted explicitly
    // before the insert.
    QFile::setPermissions(two, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The unnamed connection is closed at the end of this statement, before the read-only one
    // opens the same file.
    sqlite::Connection(two).execute(QStringLiteral("INSERT INTO BDXX (ID, BDMC, GUID) VALUES (2, '二标段', 'BD2')"));
    sqlite::Connection c2(two, sqlite::Connection::OpenMode::ReadOnly);
    binder.setConnection(&c2);
    TBaoBiaoLogic w(binder, layoutDir());
    w.FormCreate();
    EXPECT_EQ(w.FormShow(), 1);
    EXPECT_TRUE(w.cxtrlstML.isEmpty());
    EXPECT_EQ(prompter->messages(), QStringList{boq::reports::kNotOneSection});
    w.focusReport(4);
    EXPECT_TRUE(w.btnYLEnabled());
    EXPECT_NE(w.frxReport1.variables().value(QStringLiteral("Prj_ProjectName")).toString(), QStringLiteral("二标段"));
}

TEST_F(WindowTest, EveryTableOfTheFixtureDrawsItsHeaderAndFiguresInOrder)
{
    for (const char* t : {"pdfinfo", "pdftotext", "pdffonts", "qpdf"})
        SUITE_REQUIRE_TOOL(t);
    // Unlike the four tools above, this one is optional: without it only the pictures are left
    // out.
    const bool pictures = suite::test::haveChecker(QStringLiteral("pdftoppm"));
    QDir().mkpath(QStringLiteral(REPORTS_PICTURE_DIR));
    docgen::reports::ReportRenderer r;
    docgen::reports::CheckTree tree;
    binder.frxReport1 = &r;
    // The tree stays empty, yet the rows wanted below come from every unit, so these bindings must
    // not depend on ticks.
    binder.cxtrlstML = &tree;
    binder.gReportDir = layoutDir();
    const QString bdmc = db.scalar(QStringLiteral("select BDMC from BDXX")).toString();
    // First column of each row, in the query's order; the ORDER BY clauses therefore set the order
    // in which the text must appear.
    auto column = [&](const QString& sql) {
        QStringList out;
        sqlite::Statement st = db.prepare(sql);
        while (st.step())
            out << st.text(0);
        return out;
    };
    // What each table must show, in order.
    const QMap<int, QStringList> wanted{
        {0, {bdmc, db.scalar(QStringLiteral("select TBR from BDXX")).toString()}},
        {1, {db.scalar(QStringLiteral("select TBR from BDXX")).toString(), bdmc,
             db.scalar(QStringLiteral("select printf('%.2f', XMZJ) from BDXX")).toString().remove(QRegularExpression("\\.?0+$"))}},
        {2, column(QStringLiteral("select x.xmmc || '|' || printf('%.2f', x.xmzj) from xmxx x where exists "
                                  "(select 1 from zyxx z where z.xmid=x.xmid) order by x.xmid"))},
        {5, column(QStringLiteral("select f.xmbm from fbfxqd f join zyxx z on z.zyid=f.zyid where f.sjlb=2 "
                                  "order by z.xmid, z.zyid, f.xh"))},
        {7, column(QStringLiteral("select f.xmbm from fbfxqd f join zyxx z on z.zyid=f.zyid where f.sjlb=4 "
                                  "order by z.xmid, z.zyid, f.xh"))},
        // Each unit's day work; the 2008 unit (the last) ends with its management row.
        {13, {QStringLiteral("人  工"), QStringLiteral("人工小计"), QStringLiteral("材料小计"), QStringLiteral("施工机械小计"),
              QStringLiteral("室外道路工程"), QStringLiteral("人工小计"), QStringLiteral("企业管理费和利润")}},
        {15, column(QStringLiteral("select printf('%.2f', y.je) from zyfyb y join zyxx z on z.zyid=y.zyid "
                                   "where y.bz in ('GF','SJ') order by z.xmid, z.zyid, y.fylb, y.xh"))},
    };
    for (int i = 0; i < docgen::reports::kReportCount; ++i) {
        SCOPED_TRACE(reportTitles()[i].toStdString());
        ASSERT_EQ(binder.setBbDbsource(i, true), 0);
        const QString pdf = file(QStringLiteral("f%1.pdf").arg(i));
        docgen::reports::PdfExportSettings s;
        s.fileName = pdf;
        ASSERT_TRUE(r.exportPdf(s));
        const PdfFacts f = factsOf(pdf);
        EXPECT_TRUE(f.qpdfClean);
        // PdfFacts starts at -1 pages, so a PDF that pdfinfo cannot read fails here too.
        EXPECT_GE(f.pages, 1);
        // Radicals (U+2E80 to U+2FDF) can look the same as ordinary ideographs but are other code
        // points, so a text search for the real character would miss them.
        EXPECT_FALSE(hasRadicals(f.text));
        // Tables 0 and 1 look for the section name through their wanted lists instead; table 16 is
        // not held to this check.
        if (i >= 2 && i != 16) {
            EXPECT_TRUE(f.text.contains(bdmc) || f.text.contains(QStringLiteral("教学楼"))) << f.text.toStdString();
        }
        QStringList needles;
        // Table 2's query joins name and price with a bar, giving two needles per row. A table
        // without a wanted entry yields no needles, and the order check below then passes at once.
        for (const QString& w : wanted.value(i))
            needles += w.split(QLatin1Char('|'));
        // Drops trailing zeros: 1200.00 becomes 1200 and 12.50 becomes 12.5. The two decimals from
        // printf matter, since a plain 1200 would be cut to 12. Needles match as substrings, so
        // 1200 is also found within 1200.00.
        if (i == 15)
            for (QString& n : needles)
                n.remove(QRegularExpression("\\.?0+$"));
        EXPECT_EQ(missingInOrder(f.text, needles), std::string()) << f.text.toStdString();
        // The tool's result is not looked at, so a failed picture does not fail the test. With
        // -singlefile the name gets no page number.
        if (pictures)
            suite::test::runTool(QStringLiteral("pdftoppm"),
                                 {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-f"),
                                  QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"),
                                  pdf, QStringLiteral(REPORTS_PICTURE_DIR "/") + reportTitles()[i]});
    }
}

TEST_F(WindowTest, ATableThatCannotBeWrittenIsLeftOutWithTheMessageAndNoHalfFile)
{
    TBaoBiaoLogic w(binder, layoutDir());
    w.FormCreate();
    ASSERT_EQ(w.FormShow(), 0);
    // Clearing the root unticks the whole list, so just the two tables ticked next are written.
    w.tl_bblist.setChecked(0, false);
    w.tl_bblist.setChecked(1, true);   // 封-3
    w.tl_bblist.setChecked(6, true);   // 表-08
    const QString out = file(QStringLiteral("out"));
    QDir().mkpath(out);
    prompter->queuePath(out);
    // Armed right before the click, so that no write of the test's own preparation uses up the
    // fault.
    platform::filefault::arm(1);   // the first file's write fails, as a full disk would
    const QString folder = w.btnDYClick();
    // Disarmed before the assertions, because a failing ASSERT leaves the test at once and an
    // armed fault could reach a later one.
    platform::filefault::arm(0);
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(prompter->messages().count(docgen::reports::kBindFailed), 1);
    // Hidden files are listed as well, so a leftover temporary file would show up beside the one
    // table that was written.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              QStringList{reportTitles()[5] + QStringLiteral(".pdf")});
}
