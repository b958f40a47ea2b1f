// The bid's bill database made from the tender's on the first visit of a
// bill-data content, checked with the sqlite3 command.

#include "tests/boqhand/BoqHandFixture.h"

#include "boq/forms/BidSectionFrames.h"
#include "boq/forms/BidUnitFrame.h"
#include "boq/forms/FrameTbwj.h"
#include "boq/pricedbill/BidBillDatabase.h"
#include "common/sqlite/Connection.h"
#include "tests/content/RunSupport.h"

#include <QAction>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

using namespace boqhandtest;

namespace {

// The path is relative to the work folder. It serves both as the NR text of content C2 and,
// through Bench::file, as the place where prepare() puts the tender's database, so the lookup
// finds the file only while both use this constant.
const QString kTenderDb = QStringLiteral("resources/zb/bill.SDB");
// Each family prefix is joined with each name in kTables, which gives 3 x 12 = 36 tables such as
// M_BDXX. The schema of db/bid.sdb has to hold all of these pairs, or the generated statements
// fail in sqlite3.
const char* const kFamilies[] = {"M_", "K_", "ZT_"};
const char* const kTables[] = {"BDXX", "XMXX", "ZYXX", "ZYFYB", "ZYFYMXB", "FBFXQD", "HLB", "MXB", "CJHZB", "QTXMQD", "QTXX", "XMTZB"};

// Runs the statements in a separate sqlite3 process, so what it reads is what the database file
// holds and not the state of the form's own connection. Output of several rows comes back joined
// by line feeds, without the one at the end. A failed run is recorded by EXPECT, since ASSERT
// cannot be used in a function that returns a value, and the caller still gets whatever was
// printed.
QString runSqlite(const QString& db, const QString& sql)
{
    const auto r = suite::test::runTool(QStringLiteral("sqlite3"), {db, sql});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out).trimmed();
}

// Rows per family: kept ones and ones the copy must leave out (an empty
// section name, children whose parent is not there).
QString tenderRows(const QString& f)
{
    // The numbers form chains. Unit 10 hangs on project 1, bill item 100 on unit 10, HLB row 1000
    // on item 100 and MXB row 1 on that. Unit 11 names project 7, which does not exist, and the
    // parents 99, 999 and 5555 are missing in the same way. BDXX has three rows of which only the
    // first has a usable name.
    return QStringLiteral(
               "INSERT INTO %1BDXX(ID,BDMC) VALUES(1,'一标段'),(2,''),(3,NULL);"
               "INSERT INTO %1XMXX(XMID,XMMC) VALUES(1,'项目'),(2,'项目二');"
               "INSERT INTO %1ZYXX(ZYID,XMID) VALUES(10,1),(11,7);"
               "INSERT INTO %1ZYFYB(ID,ZYID) VALUES(1,10),(2,99);"
               "INSERT INTO %1ZYFYMXB(ID,ZYID) VALUES(1,10),(2,99);"
               "INSERT INTO %1FBFXQD(ZMID,ZYID) VALUES(100,10),(101,99);"
               "INSERT INTO %1HLB(HLID,ZMID) VALUES(1000,100),(1001,999);"
               "INSERT INTO %1MXB(ID,HLID) VALUES(1,1000),(2,5555);"
               "INSERT INTO %1CJHZB(ID,ZYID) VALUES(1,10),(2,99);"
               "INSERT INTO %1QTXMQD(ID,ZYID) VALUES(1,10),(2,99);"
               "INSERT INTO %1QTXX(ID,ZYID) VALUES(1,10),(2,99);"
               "INSERT INTO %1XMTZB(ID,TZMC) VALUES(1,'特征'),(2,'特征二');")
        .arg(f);
}

// Counts of the 36 tables as "M_BDXX=1 ..." in one line.
QString counts(const QString& db)
{
    // Builds one SELECT that joins 36 scalar subqueries with blanks, so a single sqlite3 run
    // returns the whole picture in the order in which expectedCounts() writes it.
    QStringList parts;
    for (const char* f : kFamilies)
        for (const char* t : kTables)
            parts << QStringLiteral("(SELECT '%1%2=' || count(*) FROM %1%2)").arg(QLatin1String(f), QLatin1String(t));
    return runSqlite(db, QStringLiteral("SELECT ") + parts.join(QStringLiteral(" || ' ' || ")));
}

// Gives the line that counts() must return for a correct copy. The same kept rows are expected in
// all three families, because prepare() fills each one from tenderRows().
QString expectedCounts()
{
    // ZYFYB and QTXX stand at 2 although their second row names the missing unit 99: rows of these
    // two tables are expected to come over without a parent check. A table added to kTables needs
    // an entry here too, since QMap::value() answers 0 for a key it does not have.
    const QMap<QString, int> kept = {{"BDXX", 1}, {"XMXX", 2}, {"ZYXX", 1}, {"ZYFYB", 2}, {"ZYFYMXB", 1}, {"FBFXQD", 1},
                                     {"HLB", 1}, {"MXB", 1}, {"CJHZB", 1}, {"QTXMQD", 1}, {"QTXX", 2}, {"XMTZB", 2}};
    QStringList parts;
    for (const char* f : kFamilies)
        for (const char* t : kTables)
            parts << QStringLiteral("%1%2=%3").arg(QLatin1String(f), QLatin1String(t)).arg(kept.value(QLatin1String(t)));
    return parts.join(QLatin1Char(' '));
}

// Tests create a Bench first, then call prepare() and only then show(). prepare() needs the
// Bench's folders and pages, and the visit made by show() reads the template and the tender's
// database.
class BillDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test of this fixture reads its results with sqlite3 and builds its databases from
        // the staged bid.sdb, so both are checked before a test body starts.
        SUITE_REQUIRE_TOOL("sqlite3");
        SUITE_REQUIRE_STAGED("db/bid.sdb");
    }
    // A template with rows of its own in every table, and a tender database
    // made from the same schema with the rows above.
    void prepare(Bench& b, bool damagedTender = false)
    {
        // The copy is taken from the path that Bench has set, so it has to come before
        // gDbTemplateFile is pointed at the new file. The staged template itself stays unchanged.
        const QString templ = b.scratch.file(QStringLiteral("template.sdb"));
        QFile::copy(b.pages->gDbTemplateFile, templ);
        // QFile::copy carries the permissions of the source over, and a read-only staged file
        // would make the INSERT statements below fail.
        QFile::setPermissions(templ, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QString own;
        // One default row goes into each of the 36 tables. expectedCounts() does not include them,
        // so a copy that kept the template's rows would show a count one too high, for example
        // M_BDXX=2 instead of 1.
        for (const char* f : kFamilies)
            for (const char* t : kTables)
                own += QStringLiteral("INSERT INTO %1%2 DEFAULT VALUES;").arg(QLatin1String(f), QLatin1String(t));
        runSqlite(templ, own);
        b.pages->gDbTemplateFile = templ;
        const QString tender = b.file(kTenderDb);
        QDir().mkpath(QFileInfo(tender).path());
        // The file exists but is no SQLite database, as its 4096 bytes lack the header. This makes
        // the lookup fail on opening the tender's file, not on finding it.
        if (damagedTender) {
            suite::test::writeFile(tender, QByteArray(4096, 'x'));
            return;
        }
        QFile::copy(suite::test::stageDir() + QStringLiteral("/db/bid.sdb"), tender);
        QFile::setPermissions(tender, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        runSqlite(tender, tenderRows(QStringLiteral("M_")) + tenderRows(QStringLiteral("K_")) + tenderRows(QStringLiteral("ZT_")));
    }
    static QString billDirectory(const QString& items, const QString& lx = QStringLiteral("1"))
    {
        // C1 is an ordinary content beside the bill content C2 of kind 17. Only C2 takes the items
        // and the LX value, and a null items string leaves it without any posted answer.
        return contentXml(QStringLiteral("C1"), 1, QStringLiteral("0"), QStringLiteral("说明"), QString())
               + contentXml(QStringLiteral("C2"), 2, QStringLiteral("17"), kTenderDb, items, lx);
    }
    static QStringList made(const Bench& b)
    {
        // The folder is not created by the fixture. QDir lists a missing folder as empty, so no
        // file made and no folder made look the same here.
        return QDir(b.work + QStringLiteral("/resources/gclqd")).entryList(QDir::Files);
    }
};

} // namespace

TEST_F(BillDb, FirstVisitCopiesTheTenderBillAndTheSaveRecordsIt)
{
    // The null items string means the bid has no recorded answer yet, which is what makes the
    // visit below a first one.
    Bench b(billDirectory(QString()));
    prepare(b);
    b.show();
    EXPECT_TRUE(b.prompter->messages().isEmpty()) << b.prompter->messages().join(QLatin1Char('\n')).toStdString();
    const QStringList files = made(b);
    // ASSERT is needed here because files.front() on an empty list is undefined.
    ASSERT_EQ(files.size(), 1);
    // The field holds the path relative to the work folder, the same form that the save later
    // writes to the bid.
    EXPECT_EQ(b.pages->gBidBillDbFile, QStringLiteral("resources/gclqd/") + files.front());
    // The name is 32 upper-case hexadecimal digits, so the test takes it from the folder listing
    // and cannot expect a fixed one.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}\\.sdb$")).match(files.front()).hasMatch());
    EXPECT_TRUE(b.pages->dm.conSDB.isOpen());
    const QString db = b.file(b.pages->gBidBillDbFile);
    EXPECT_EQ(counts(db), expectedCounts());
    EXPECT_EQ(runSqlite(db, QStringLiteral("SELECT group_concat(BDMC) FROM BDXX")), QStringLiteral("一标段"));
    EXPECT_EQ(runSqlite(db, QStringLiteral("PRAGMA database_list")).count(QLatin1Char('\n')), 0);   // zbDB is gone
    // Bench created this folder, so an empty one shows that the making of the copy left no working
    // files behind.
    EXPECT_TRUE(QDir(b.tempDir).isEmpty());
    EXPECT_EQ(b.currentPage(), QStringLiteral("tp_sdb"));
    // The bid-data frame shows the copy's section with its single projects.
    QTreeWidget* tree = b.form->FrameTBWJXX()->cxTreeList1;
    // Of the three section rows in the tender only ID 1 has a name, hence one top node. Its two
    // children are the XMXX rows 1 and 2.
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("一标段"));
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
    EXPECT_TRUE(b.form->FrameTBWJXX()->act0_gfxjc->isEnabled());

    // The directory save records it, and the next visit opens it as it is.
    b.form->ContentChanged = true;
    b.form->editor().SaveWordExecuteEx(QStringLiteral("D1"), kLot);
    // The four parts are NRLB, NRZ, PZWJ and ZHWJ. The last two are empty for a bill, which gives
    // the two bars at the end.
    EXPECT_EQ(b.entries(QStringLiteral("C2")), QStringList{QStringLiteral("17|") + b.pages->gBidBillDbFile + QStringLiteral("||")});
    // This row tells a reopened copy from a new one: the tender supplied two XMTZB rows, so 2 + 1
    // = 3 must still be there after the second visit, while a file made afresh would count 2.
    runSqlite(db, QStringLiteral("INSERT INTO XMTZB(ID,TZMC) VALUES(3,'投标人加的')"));
    b.show();
    EXPECT_EQ(made(b), files);
    EXPECT_EQ(runSqlite(db, QStringLiteral("SELECT count(*) FROM XMTZB")), QStringLiteral("3"));
}

TEST_F(BillDb, FailuresAndContentsWithoutLookup)
{
    {
        // Each block has a Bench of its own, whose destructor removes the process-wide prompter
        // before the next block installs another. SCOPED_TRACE names the case in failure messages.
        SCOPED_TRACE("no lookup");
        // LX is "0" here, the one difference from the successful first visit. prepare() still puts
        // a sound tender database in place, so the message comes from the LX value and not from a
        // missing file.
        Bench b(billDirectory(QString(), QStringLiteral("0")));
        prepare(b);
        b.show();
        EXPECT_EQ(b.prompter->messages(), QStringList{QStringLiteral("缺少清单招标文件！")});
        EXPECT_TRUE(made(b).isEmpty());
        EXPECT_FALSE(b.pages->dm.conSDB.isOpen());
        // A bill without its database is no answer: the save records none,
        // nor another content's file.
        b.form->veloffcie.icontent = b.contentById(QStringLiteral("C1"));
        b.form->veloffcie.docfile = QStringLiteral("resources/tb/other.doc");
        b.form->editor().SaveWordExecuteEx(QStringLiteral("D1"), kLot);
        EXPECT_TRUE(b.entries(QStringLiteral("C2")).isEmpty()) << b.entries(QStringLiteral("C2")).join('|').toStdString();
    }
    {
        SCOPED_TRACE("damaged tender database");
        Bench b(billDirectory(QString()));
        prepare(b, true);
        b.show();
        EXPECT_EQ(b.prompter->messages(), QStringList{QStringLiteral("连接数据库出错！不能打开文件！")});
        // The failure must leave nothing half done: no file in the bid, no working file in the
        // temporary folder and no path in gBidBillDbFile that a save could record.
        EXPECT_TRUE(made(b).isEmpty());
        EXPECT_TRUE(QDir(b.tempDir).isEmpty());
        EXPECT_TRUE(b.pages->gBidBillDbFile.isEmpty());
        // The page that did not open leaves the content unanswered.
        b.form->ContentChanged = true;
        b.form->editor().SaveWordExecuteEx(QStringLiteral("D1"), kLot);
        EXPECT_TRUE(b.entries(QStringLiteral("C2")).isEmpty()) << b.entries(QStringLiteral("C2")).join('|').toStdString();
    }
    {
        SCOPED_TRACE("a quote in the temporary folder's path");
        Bench b(billDirectory(QString()));
        prepare(b);
        // The path holds a single and a double quote, so it breaks SQL that puts a file name
        // between either kind of quotes without escaping. It is set after prepare() and before
        // show(), because the copy is made during the visit.
        b.pages->gTempDir = b.scratch.file(QStringLiteral("it's \"tmp\""));
        b.show();
        EXPECT_TRUE(b.prompter->messages().isEmpty());
        ASSERT_EQ(made(b).size(), 1);
        EXPECT_EQ(counts(b.file(b.pages->gBidBillDbFile)), expectedCounts());
        // The test does not create this folder itself. QDir::isEmpty() is also true for a folder
        // that does not exist, so the check accepts a removed folder as well as an emptied one.
        EXPECT_TRUE(QDir(b.pages->gTempDir).isEmpty());
    }
}

// The codes of an imported exchange file ("001", "0", "011707001001") reach
// the bid's copy of the tender's bill database as the file gives them.
TEST_F(BillDb, CodesReachTheBidsCopyAsTheExchangeFileGivesThem)
{
    // No Bench is used here: the import tool fills the tender's database, then MakeBidBillDatabase
    // is called directly with the staged template, so the form plays no part in the result.
    suite::test::ScratchDir dir;
    const QString templ = suite::test::stageDir() + QStringLiteral("/db/bid.sdb");
    const QString tender = dir.file(QStringLiteral("tender.sdb"));
    ASSERT_TRUE(QFile::copy(templ, tender));
    QFile::setPermissions(tender, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const auto imported = suite::test::runTool(
        QStringLiteral(QUARVEL_RUN), {QStringLiteral("import"), suite::test::fixturePath(QStringLiteral("exchange/codes.tstb")),
                                      QStringLiteral("--mode"), QStringLiteral("4"), QStringLiteral("--db"), tender});
    // The later steps depend on the imported rows, so a failed import ends the test and shows both
    // output streams of the tool.
    ASSERT_EQ(imported.exitCode, 0) << imported.out.toStdString() << imported.err.toStdString();

    const QString bid = dir.file(QStringLiteral("bid.sdb"));
    sqlite::Connection connection;
    QString error;
    ASSERT_TRUE(boq::MakeBidBillDatabase(connection, tender, templ, bid, dir.file(QStringLiteral("tmp")), &error))
        << error.toStdString();
    // The connection is closed before the sqlite3 processes below open the file.
    connection.close();
    // Codes are compared as text because a numeric column value would lose leading zeros: "001"
    // would read 1 and "011707001001" would read 11707001001. The last query checks the storage
    // class itself. DISTINCT yields the single line "text" only if there are rows and none has
    // another type.
    const struct {
        const char* rows;
        const char* codes;
    } cases[] = {
        {"SELECT XH FROM ZYXX ORDER BY ZYID", "001\n0"},
        {"SELECT XH FROM FBFXQD WHERE SJLB=1", "001"},
        {"SELECT XH FROM ZYFYMXB WHERE FYLB IN (25,21) ORDER BY SXH", "0\n011707001001"},
        {"SELECT XH FROM CJHZB ORDER BY BZ1", "04130141\n001"},
        {"SELECT DISTINCT typeof(XH) FROM ZYFYB", "text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runSqlite(bid, QString::fromUtf8(c.rows)), QString::fromUtf8(c.codes)) << c.rows;
}

// The staged sample with bill contents, opened as the program opens it: its
// bill-data directory's page makes the bid's copy and the bid-data frame
// shows its section, single projects and units as sqlite3 reads them.
TEST(SampleBill, BillDataPageShowsTheTree)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    SUITE_REQUIRE_STAGED("db/bid.sdb");
    SUITE_REQUIRE_STAGED("samples/sample-bill.egp");
    suite::test::ScratchDir root;
    const QString sample = suite::test::stagedCopy(QStringLiteral("samples/sample-bill.egp"), root);
    ASSERT_FALSE(sample.isEmpty());
    // The state is declared outside the inner block so that it outlives the form, which is given a
    // pointer to it.
    opensave::OpenBidState state;
    ASSERT_TRUE(contentrun::openPackage(sample, root.file(QStringLiteral("work")), state));
    auto p = std::make_unique<platform::ScriptedPrompter>();
    // The raw pointer is taken before the move, as the prompter belongs to platform::Prompter
    // afterwards. It stays usable until setInstance(nullptr) at the end.
    platform::ScriptedPrompter* prompter = p.get();
    platform::Prompter::setInstance(std::move(p));
    {
        TfrmContent form;
        form.attach(&state, QString(), nullptr, nullptr);
        auto* pages = form.findChild<content::TBillPages*>(QStringLiteral("BillPages"), Qt::FindDirectChildrenOnly);
        ASSERT_TRUE(pages);
        // The temporary folder and the template have to be set before ShowContent, which starts
        // the making of the copy.
        pages->gTempDir = root.file(QStringLiteral("tmp"));
        QDir().mkpath(pages->gTempDir);
        pages->gDbTemplateFile = suite::test::stageDir() + QStringLiteral("/db/bid.sdb");
        xmlbind::IXMLNode billDir;
        for (const xmlbind::IXMLNode& d : content::projectDirectories(state.gProject))
            if (xmlbind::childText(d, "ID") == QLatin1String("D10"))
                billDir = d;
        ASSERT_TRUE(billDir);
        // The lot is read from the directory itself, so the test does not rely on a fixed lot ID
        // in the sample.
        const QString lot = xmlbind::childText(billDir->childNodeOrFail(QStringLiteral("SYBDS")), "BID");
        form.gCurDirectoryId = QStringLiteral("D10");
        form.gCurPackageId = lot;
        form.editor().ShowContent(lot, billDir);
        // The page is selected by queued events, so the checks below hold only after these have
        // been delivered.
        Bench::settle();
        EXPECT_TRUE(prompter->messages().isEmpty()) << prompter->messages().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(form.pcContent()->currentWidget()->objectName(), QStringLiteral("tp_sdb"));
        ASSERT_FALSE(pages->gBidBillDbFile.isEmpty());
        const QString db = state.gWorkDir + QLatin1Char('/') + pages->gBidBillDbFile;

        // The tree as sqlite3 lists the rows: section, then each single
        // project by XH with its units by XH.
        QStringList expected{runSqlite(db, QStringLiteral("SELECT '0|' || ID || '|' || ifnull(BDMC, '') FROM BDXX"))};
        const QString projects = runSqlite(db, QStringLiteral("SELECT XMID FROM XMXX ORDER BY XH"));
        for (const QString& xmid : projects.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // ifnull is needed because joining with NULL gives NULL in SQL, and a row without a
            // name would then lose its level and ID as well.
            expected << runSqlite(db, QStringLiteral("SELECT '1|' || XMID || '|' || ifnull(XMMC, '') FROM XMXX WHERE XMID = %1").arg(xmid));
            const QString units = runSqlite(
                db, QStringLiteral("SELECT '2|' || ZYID || '|' || ifnull(ZYMC, '') FROM ZYXX WHERE XMID = %1 ORDER BY XH").arg(xmid));
            // A project without units gives an empty output, which SkipEmptyParts turns into no
            // entry instead of a blank one.
            expected += units.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }
        QStringList shown;
        QTreeWidget* tree = form.FrameTBWJXX()->cxTreeList1;
        // The iterator visits a parent before its children and these before the next sibling,
        // which is the order built in expected. Column 1 holds the ID and column 0 the name.
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            shown << QStringLiteral("%1|%2|%3").arg(TFrameTBWJ::imageIndex(*it)).arg((*it)->text(1), (*it)->text(0));
        // Without this, a sample with only a section could pass the comparison and prove nothing
        // about projects and units.
        EXPECT_GE(shown.size(), 3) << "a section with a single project and a unit";
        EXPECT_EQ(shown, expected);
        EXPECT_TRUE(form.FrameTBWJXX()->act0_gfxjc->isEnabled());
    }
    platform::Prompter::setInstance(nullptr);
}

// Focusing the section, a single project and a unit of the sample's bill
// shows each one's page with the rows sqlite3 reads.
TEST(SampleBill, FocusedNodesShowTheirPagesAndRows)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    SUITE_REQUIRE_STAGED("db/bid.sdb");
    SUITE_REQUIRE_STAGED("samples/sample-bill.egp");
    suite::test::ScratchDir root;
    const QString sample = suite::test::stagedCopy(QStringLiteral("samples/sample-bill.egp"), root);
    ASSERT_FALSE(sample.isEmpty());
    opensave::OpenBidState state;
    ASSERT_TRUE(contentrun::openPackage(sample, root.file(QStringLiteral("work")), state));
    auto p = std::make_unique<platform::ScriptedPrompter>();
    platform::ScriptedPrompter* prompter = p.get();
    platform::Prompter::setInstance(std::move(p));
    {
        TfrmContent form;
        form.attach(&state, QString(), nullptr, nullptr);
        auto* pages = form.findChild<content::TBillPages*>(QStringLiteral("BillPages"), Qt::FindDirectChildrenOnly);
        ASSERT_TRUE(pages);
        pages->gTempDir = root.file(QStringLiteral("tmp"));
        QDir().mkpath(pages->gTempDir);
        pages->gDbTemplateFile = suite::test::stageDir() + QStringLiteral("/db/bid.sdb");
        xmlbind::IXMLNode billDir;
        for (const xmlbind::IXMLNode& d : content::projectDirectories(state.gProject))
            if (xmlbind::childText(d, "ID") == QLatin1String("D10"))
                billDir = d;
        ASSERT_TRUE(billDir);
        const QString lot = xmlbind::childText(billDir->childNodeOrFail(QStringLiteral("SYBDS")), "BID");
        form.gCurDirectoryId = QStringLiteral("D10");
        form.gCurPackageId = lot;
        form.editor().ShowContent(lot, billDir);
        Bench::settle();
        const QString db = state.gWorkDir + QLatin1Char('/') + pages->gBidBillDbFile;
        TFrameTBWJ* frame = form.FrameTBWJXX();
        QTreeWidget* tree = frame->cxTreeList1;
        QTreeWidgetItem *section = nullptr, *project = nullptr, *unit = nullptr;
        // Takes the first node of each level in tree order, so the unit need not lie under the
        // chosen project when that project has none.
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            const int level = TFrameTBWJ::imageIndex(*it);
            if (level == 0 && !section)
                section = *it;
            else if (level == 1 && !project)
                project = *it;
            else if (level == 2 && !unit)
                unit = *it;
        }
        ASSERT_TRUE(section && project && unit);

        // The checks follow without settle(), so the frame has to change its page within the
        // current-item signal, not in a queued step.
        tree->setCurrentItem(project);
        EXPECT_EQ(frame->pc_Main->currentWidget(), frame->ts_dxgc);
        EXPECT_EQ(frame->FrameXmxx->edtXMMC->text(),
                  runSqlite(db, QStringLiteral("SELECT XMMC FROM XMXX WHERE XMID=%1").arg(project->text(1))));

        // The sample's units come without rows: a few of the bidder's own.
        runSqlite(db, QStringLiteral("INSERT INTO ZYFYB (ZYID, XH, FYMC, JE) VALUES (%1, '2', '措施项目费', 2), (%1, '1', "
                                     "'分部分项工程费', 1), (%1, '10', '税金', 3);"
                                     "INSERT INTO FBFXQD (ZYID, XH, SJLB, XMBM, XMMC) VALUES (%1, '1', 1, '', '土方'), "
                                     "(%1, '2', 2, '010101001001', '平整场地'), (%1, '3', 4, '011702001001', '模板')")
                          .arg(unit->text(1)));
        tree->setCurrentItem(unit);
        EXPECT_EQ(frame->pc_Main->currentWidget(), frame->ts_dwgc);
        TFrameZY* zy = frame->FrameZyxx;
        EXPECT_EQ(zy->edt_xx_zymc->text(), runSqlite(db, QStringLiteral("SELECT ZYMC FROM ZYXX WHERE ZYID=%1").arg(unit->text(1))));
        // Reads one column of all rows in grid order, joined like sqlite3 output. fetchAll() comes
        // first so that rowCount() covers rows the model has not loaded yet.
        const auto ids = [](cost::TPageModel* m, const char* key) {
            m->fetchAll();
            QStringList out;
            for (int r = 0; r < m->rowCount(); ++r)
                out << m->value(r, QString::fromLatin1(key)).toString();
            return out.join(QLatin1Char('\n'));
        };
        const QString fees =
            runSqlite(db, QStringLiteral("SELECT ID FROM ZYFYB WHERE ZYID=%1 ORDER BY CAST(XH AS INTEGER), XH").arg(unit->text(1)));
        // Rules out a match between two empty results.
        EXPECT_FALSE(fees.isEmpty());
        EXPECT_EQ(ids(zy->pages.grid_xx, "ID"), fees);
        // The tab is made current before its grid is read, as a user would reach it.
        zy->cxPageZYXX->setCurrentIndex(boq::TBidZyxxPages::pgFBFX);
        const QString bill = runSqlite(db, QStringLiteral("SELECT ZMID FROM FBFXQD WHERE ZYID=%1 AND SJLB IN (1,2) "
                                                          "ORDER BY CAST(XH AS INTEGER), XH").arg(unit->text(1)));
        EXPECT_FALSE(bill.isEmpty());
        EXPECT_EQ(ids(zy->pages.grid_fbfx, "ZMID"), bill);

        tree->setCurrentItem(section);
        EXPECT_EQ(frame->pc_Main->currentWidget(), frame->ts_bdxx);
        EXPECT_EQ(frame->FrameBdxx->tenderItem(0)->text(1), runSqlite(db, QStringLiteral("SELECT ifnull(BDMC,'') FROM BDXX")));
        EXPECT_TRUE(prompter->messages().isEmpty()) << prompter->messages().join(QLatin1Char('\n')).toStdString();
    }
    platform::Prompter::setInstance(nullptr);
}

// The bid-data frame exports through the program's interface-file
// template, which the main window names; a frame put in later keeps it.
TEST(BillDataFrame, TakesTheProgramsInterfaceFileTemplate)
{
    // Only the path text is compared, so the file need not exist. The host is declared before the
    // form and therefore outlives it.
    struct Host : TContentWorkbenchHost {
        QString ydbTemplateFile() const override { return QStringLiteral("/opt/prog/db/mbydb.YDB"); }
    } host;
    opensave::OpenBidState state;
    TfrmContent form;
    form.attach(&state, QString(), nullptr, &host);
    EXPECT_EQ(form.FrameTBWJXX()->gYdbTemplateFile, QStringLiteral("/opt/prog/db/mbydb.YDB"));
    // attach() has already run for the old frame, so the setter itself must pass the template path
    // on to the new one.
    form.setFrameTBWJXX(new TFrameTBWJ);
    EXPECT_EQ(form.FrameTBWJXX()->gYdbTemplateFile, QStringLiteral("/opt/prog/db/mbydb.YDB"));
}
