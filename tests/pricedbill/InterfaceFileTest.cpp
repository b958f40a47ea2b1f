// The bid-data frame's interface-file buttons on bid databases of the project
// fixture: the export read back with mdb-export, the file imported back with
// the tender's section checks, the pairing by trimmed names and the mapping
// dialog's ways out; after every refusal or failure the bid tables, MLDY and
// the section row dump as before and no working copy stays in the work
// folder.

#include "boq/forms/FrameTbwj.h"
#include "boq/pricedbill/BidMergePolicy.h"
#include "boq/pricedbill/TDM.h"
#include "common/sqlite/InterfaceMerge.h"
#include "common/forms/frmShowMessage.h"
#include "common/sqlite/CatalogueMapping.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"
#include "tests/dbfixture/ImportSupport.h"
#include "tests/pricedbill/PricedBillFixture.h"

#include <QDir>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

using namespace suite::test;

// Texts in failures as text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// CSV cells, one list per record (quoted cells may hold line breaks).
QList<QStringList> mdbRows(const QString& file, const QString& table)
{
    const ToolResult r = runTool(QStringLiteral("mdb-export"), {QStringLiteral("-H"), file, table});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return importtest::parseCsv(r.out);
}

QString sqliteValue(const QString& db, const QString& sql)
{
    const ToolResult r = runTool(QStringLiteral("sqlite3"), {db, sql});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out).trimmed();
}

QStringList sqliteLines(const QString& db, const QString& sql)
{
    return sqliteValue(db, sql).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// What a refused or failed import must leave as it was (the staging included).
QString bidDump(const QString& db)
{
    const ToolResult r = runTool(QStringLiteral("sqlite3"), {db, QStringLiteral(".dump ZT_% MLDY Y_%")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("CREATE TABLE ZT_BDXX"));
    return QString::fromUtf8(r.out);
}

// A fixture file as the outside tools read it: an Access file holding the
// twelve tables, its section table exported.
void expectReadableFile(const QString& ydb)
{
    if (!haveChecker(QStringLiteral("mdb-ver")) || !haveChecker(QStringLiteral("mdb-tables")))
        return;
    EXPECT_EQ(runTool(QStringLiteral("mdb-ver"), {ydb}).exitCode, 0) << ydb.toStdString();
    const ToolResult tables = runTool(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), ydb});
    EXPECT_EQ(tables.exitCode, 0);
    const QStringList names = QString::fromUtf8(tables.out).split(u'\n', Qt::SkipEmptyParts);
    for (const char* t : {"BDXX", "XMXX", "ZYXX", "ZYFYB", "ZYFYMXB", "FBFXQD", "HLB", "MXB", "CJHZB", "QTXMQD", "QTXX",
                          "XMTZB"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(t))) << t;
    EXPECT_EQ(runTool(QStringLiteral("mdb-export"), {ydb, QStringLiteral("BDXX")}).exitCode, 0);
}

// The named columns of every row of a file's table as mdb-export gives
// them, and of a database table as sqlite3 does; "|" between, line breaks
// as "\n", sorted.
QStringList fileCells(const QString& ydb, const QString& table, const QStringList& columns)
{
    const ToolResult head = runTool(QStringLiteral("mdb-export"), {ydb, table});
    const QStringList header = QString::fromUtf8(head.out).section(u'\n', 0, 0).trimmed().split(u',');
    QStringList lines;
    for (const QStringList& row : mdbRows(ydb, table)) {
        QStringList cells;
        for (const QString& c : columns)
            cells << row.value(header.indexOf(c)).remove(u'\r').replace(u'\n', QStringLiteral("\\n"));
        lines << cells.join(u'|');
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

QStringList databaseCells(const QString& db, const QString& table, const QStringList& columns,
                          const QString& filter = {})
{
    QStringList nullFree;
    for (const QString& c : columns)
        nullFree << QStringLiteral("replace(replace(ifnull(%1,''),char(13),''),char(10),'\\n')").arg(c);
    QStringList lines = sqliteLines(db, QStringLiteral("select %1 from %2%3")
                                            .arg(nullFree.join(QStringLiteral("||'|'||")), table, filter));
    std::sort(lines.begin(), lines.end());
    return lines;
}

QString templateFile()
{
    return QDir(fixturesDir()).absoluteFilePath(QStringLiteral("../../resources/db/mbydb.YDB"));
}

class InterfaceFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto p = std::make_unique<platform::ScriptedPrompter>();
        prompter = p.get();
        platform::Prompter::setInstance(std::move(p));
        QDir(dir.path()).mkpath(QStringLiteral("resources/gclqd"));
        QDir(dir.path()).mkpath(QStringLiteral("out"));
        file = QStringLiteral("resources\\gclqd\\0123456789ABCDEF0123456789ABCDEF.sdb");
        pricedbilltest::makeBidDatabase(database(), true);
        frame.dm = &dm;
        frame.bidBillDbFile = &file;
        frame.gYdbTemplateFile = templateFile();
        frame.askMapping = [] {};
    }
    void TearDown() override
    {
        frame.ResetQDXX();
        platform::Prompter::setInstance(nullptr);
    }

    QString database() const { return dir.file(QStringLiteral("resources/gclqd/0123456789ABCDEF0123456789ABCDEF.sdb")); }
    QString out(const QString& name) const { return dir.file(QStringLiteral("out/") + name); }
    void change(const QString& sql) { sqlite::Connection(database()).executeScript(sql); }
    bool open() { return frame.InitQDXX(dir.path()); }

    // Exports the open bid into out/name; the messages shown.
    QStringList exportTo(const QString& name)
    {
        prompter->clear();
        prompter->queuePath(out(name));
        frame.act0_DCBZSJExecute();
        return boxes();
    }
    QStringList importFrom(const QString& path)
    {
        prompter->clear();
        prompter->queuePath(path);
        frame.act0_DRBZSJExecute();
        return boxes();
    }
    // The message boxes shown (not the file dialogs).
    QStringList boxes() const
    {
        QStringList out;
        for (const auto& s : prompter->shown())
            if (s.kind == QLatin1String("message"))
                out << s.text;
        return out;
    }
    // Interface files left in the work folder (the bid's own folder).
    QStringList workCopies() const
    {
        return QDir(dir.path()).entryList({QStringLiteral("*.YDB"), QStringLiteral("*.mdb")}, QDir::Files);
    }

    ScratchDir dir;
    QString file;
    platform::ScriptedPrompter* prompter = nullptr;
    boq::TDM dm;
    TFrameTBWJ frame;
};

} // namespace

TEST_F(InterfaceFileTest, ExportWritesEveryTableAsTheBidHoldsIt)
{
    SUITE_REQUIRE_TOOL("mdb-export");
    SUITE_REQUIRE_TOOL("sqlite3");
    // Blank-named day work of 331..334 stays out; a blank-named 34 does not.
    change(QStringLiteral(
        "INSERT INTO ZYFYMXB (ID,GUID,ZYID,XH,FYLB,FYBM,MC,SL,DJ,JE,BJBZ) SELECT 90001,'G1',ZYID,90,334,'',''"
        ",1,1,1,0 FROM ZYXX LIMIT 1;"
        "INSERT INTO ZYFYMXB (ID,GUID,ZYID,XH,FYLB,FYBM,MC,SL,DJ,JE,BJBZ) SELECT 90002,'G2',ZYID,91,34,'',''"
        ",1,1,1,0 FROM ZYXX LIMIT 1;"));
    ASSERT_TRUE(open());
    // Typed without an extension: saved with ".YDB".
    EXPECT_EQ(exportTo(QStringLiteral("bid")), QStringList{QStringLiteral("成功导出YDB接口文件！")});
    EXPECT_FALSE(frame.FisError);
    EXPECT_FALSE(frame.gBusy.isSet());
    const QString ydb = out(QStringLiteral("bid.YDB"));
    ASSERT_TRUE(QFileInfo::exists(ydb));
    EXPECT_EQ(runTool(QStringLiteral("mdb-ver"), {ydb}).exitCode, 0);

    const QString db = database();
    struct Case {
        const char* table;
        const char* keys;     // compared column by column, in key order
        const char* filter;   // the bid rows expected in the file
    };
    const Case cases[] = {
        {"BDXX", "ID,BDMC", ""},
        {"XMXX", "XMID,XMMC", ""},
        {"ZYXX", "ZYID,XMID,ZYMC", ""},
        {"ZYFYB", "ID,ZYID,FYLB,FYBM,FYMC", ""},
        {"ZYFYMXB", "ID,ZYID,FYLB,FYBM,MC", " where not (FYLB in (331,332,333,334) and ifnull(MC,'')='')"},
        {"FBFXQD", "ZMID,ZYID,SJLB,XMBM,XMMC,JLDW", ""},
        {"HLB", "HLID,ZMID,CJBH,CJMC", ""},
        {"MXB", "ID,HLID,CJBH,CJMC", ""},
        {"CJHZB", "ID,ZYID,CJBH,CJMC", ""},
        {"QTXMQD", "ID,ZYID,XMMC,FYLB,BJ", ""},
        {"XMTZB", "ID,TZJB,TZID,TZMC,TZ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const QStringList keys = QString::fromLatin1(c.keys).split(u',');
        QList<QStringList> rows = mdbRows(ydb, QString::fromLatin1(c.table));
        const ToolResult head = runTool(QStringLiteral("mdb-export"), {ydb, QString::fromLatin1(c.table)});
        const QStringList header = QString::fromUtf8(head.out).section(u'\n', 0, 0).trimmed().split(u',');
        QStringList fromFile;
        for (const QStringList& row : rows) {
            QStringList cells;
            for (const QString& k : keys)
                cells << row.value(header.indexOf(k));
            fromFile << cells.join(u'|');
        }
        std::sort(fromFile.begin(), fromFile.end());
        QStringList nullFree;
        for (const QString& k : keys)
            nullFree << QStringLiteral("ifnull(%1,'')").arg(k);
        QStringList fromBid = sqliteLines(db, QStringLiteral("select %1 from %2%3")
                                                  .arg(nullFree.join(QStringLiteral("||'|'||")),
                                                       QString::fromLatin1(c.table), QString::fromLatin1(c.filter)));
        std::sort(fromBid.begin(), fromBid.end());
        EXPECT_FALSE(fromBid.isEmpty());
        EXPECT_EQ(fromFile, fromBid);
    }
    const QStringList dayWork = sqliteLines(db, QStringLiteral("select ID from ZYFYMXB where ID in (90001,90002)"));
    EXPECT_EQ(dayWork.size(), 2);
    QStringList exported;
    for (const QStringList& row : mdbRows(ydb, QStringLiteral("ZYFYMXB")))
        exported << row.value(0);
    EXPECT_FALSE(exported.contains(QStringLiteral("90001")));
    EXPECT_TRUE(exported.contains(QStringLiteral("90002")));
}

TEST_F(InterfaceFileTest, ExportRefusalsLeaveTheOldTarget)
{
    ASSERT_TRUE(open());
    const QString target = out(QStringLiteral("old.YDB"));
    ASSERT_TRUE(writeFile(target, "the earlier file"));

    // No to the question.
    prompter->queueAnswer(platform::Prompter::Answer::No);
    EXPECT_TRUE(exportTo(QStringLiteral("old.ydb")).isEmpty());
    EXPECT_TRUE(frame.FisError);
    EXPECT_EQ(readFile(target), QByteArray("the earlier file"));

    // A write failing on the way to the target.
    platform::filefault::arm(1);
    exportTo(QStringLiteral("probe.YDB"));
    const bool probeFailed = platform::filefault::fired();
    platform::filefault::arm(0);
    ASSERT_TRUE(probeFailed);
    long total = 0;
    {
        platform::filefault::arm(1000000);
        EXPECT_EQ(exportTo(QStringLiteral("count.YDB")), QStringList{QStringLiteral("成功导出YDB接口文件！")});
        total = platform::filefault::steps();
        platform::filefault::arm(0);
    }
    ASSERT_GT(total, 0);
    platform::filefault::arm(total);   // the last step: the rename onto the target
    const QStringList failed = exportTo(QStringLiteral("old.YDB"));
    platform::filefault::arm(0);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed.first().startsWith(QStringLiteral("导出YDB接口文件失败！"))) << failed.first().toStdString();
    EXPECT_TRUE(frame.FisError);
    EXPECT_EQ(readFile(target), QByteArray("the earlier file"));
    EXPECT_EQ(QDir(dir.file(QStringLiteral("out"))).entryList(QDir::Files).filter(QStringLiteral("old")),
              QStringList{QStringLiteral("old.YDB")});

    // No template; busy with another run: nothing asked or written.
    frame.gYdbTemplateFile = dir.file(QStringLiteral("missing.YDB"));
    EXPECT_EQ(exportTo(QStringLiteral("none.YDB")), QStringList{QStringLiteral("YDB模板文件不存在！")});
    EXPECT_TRUE(frame.FisError);
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("none.YDB"))));
    frame.gYdbTemplateFile = templateFile();
    {
        const boq::BusyGuard other(frame.gBusy);
        frame.FisError = false;
        prompter->clear();
        prompter->queuePath(out(QStringLiteral("busy.YDB")));
        frame.act0_DCBZSJExecute();
        frame.act0_DRBZSJExecute();
        EXPECT_TRUE(prompter->shown().empty());
        EXPECT_FALSE(frame.FisError);
    }
    EXPECT_FALSE(frame.gBusy.isSet());

    // Duplicate names: nothing written.
    struct Case {
        const char* sql;
        const char* text;
    };
    const Case cases[] = {
        {"UPDATE ZT_XMXX SET XMMC='同名' WHERE XMID IN (SELECT XMID FROM ZT_XMXX ORDER BY XMID LIMIT 2)",
         "单项工程名称不能重复，请修改后再重新导出接口数据！"},
        {"UPDATE ZT_ZYXX SET ZYMC='同名' WHERE ZYID IN (SELECT ZYID FROM ZT_ZYXX WHERE XMID=(SELECT XMID FROM ZT_ZYXX "
         "GROUP BY XMID HAVING count(*)>1 LIMIT 1) LIMIT 2)",
         "单位工程名称不能重复，请修改后再重新导出接口数据！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        pricedbilltest::makeBidDatabase(database(), true);
        change(QString::fromUtf8(c.sql));
        ASSERT_TRUE(open());
        EXPECT_EQ(exportTo(QStringLiteral("dup.YDB")), QStringList{QString::fromUtf8(c.text)});
        EXPECT_TRUE(frame.FisError);
        EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("dup.YDB"))));
    }
}

TEST_F(InterfaceFileTest, ImportBringsTheExportedBillBack)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    ASSERT_TRUE(open());
    ASSERT_EQ(exportTo(QStringLiteral("bid.YDB")), QStringList{QStringLiteral("成功导出YDB接口文件！")});
    expectReadableFile(out(QStringLiteral("bid.YDB")));
    const QString amounts = QStringLiteral("select ZYID, ZYZJ, FBFXQD from ZYXX order by ZYID");
    const QString bill = QStringLiteral("select ZYID, XMBM, GCSL, QDZHDJ, HJ from FBFXQD order by ZYID, XH, ZMID");
    const QStringList before = sqliteLines(database(), amounts);
    const QStringList billBefore = sqliteLines(database(), bill);
    ASSERT_FALSE(before.isEmpty());

    // The priced bill differs from the file; the import gives the file's back.
    change(QStringLiteral("UPDATE ZT_FBFXQD SET QDZHDJ=0, HJ=0; UPDATE ZT_ZYXX SET ZYZJ=0, FBFXQD=0;"));
    ASSERT_TRUE(open());
    // Names differing by outer spaces are the same section.
    change(QStringLiteral("UPDATE ZT_BDXX SET BDMC='  '||BDMC||' '"));
    // While the import runs (the dialog is up) the frame names its working
    // copy, which is in the work folder; the staging bar stood at 12 of 12.
    TfrmShowMessage window;
    frame.frmShowMessage = &window;
    QString copyWhileRunning;
    QStringList copiesWhileRunning;
    int barMaximum = 0, barValue = 0;
    frame.askMapping = [&] {
        copyWhileRunning = frame.gYdbWorkName;
        copiesWhileRunning = workCopies();
        barMaximum = window.cxprgrsbr1->maximum();
        barValue = window.cxprgrsbr1->value();
    };
    EXPECT_EQ(importFrom(out(QStringLiteral("bid.YDB"))), QStringList{QStringLiteral("成功导入YDB接口文件！")});
    frame.frmShowMessage = nullptr;
    EXPECT_EQ(copiesWhileRunning, QStringList{copyWhileRunning});
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}\\.YDB$")).match(copyWhileRunning).hasMatch())
        << copyWhileRunning.toStdString();
    EXPECT_EQ(barMaximum, 12);
    EXPECT_EQ(barValue, 12);
    EXPECT_FALSE(frame.FisError);
    EXPECT_FALSE(frame.gBusy.isSet());
    EXPECT_TRUE(workCopies().isEmpty()) << workCopies().join(u' ').toStdString();
    EXPECT_TRUE(frame.gYdbWorkName.isEmpty());
    EXPECT_EQ(sqliteLines(database(), amounts), before);
    EXPECT_EQ(sqliteLines(database(), bill), billBefore);
    ASSERT_GT(frame.cxTreeList1->topLevelItemCount(), 0);
    EXPECT_TRUE(frame.cxTreeList1->topLevelItem(0)->isExpanded());
    // The staged tables are the file's, as mdb-export reads it (the
    // section's key aside: the staging gives it a new GUID only).
    if (suite::test::haveChecker(QStringLiteral("mdb-export"))) {
        const QList<QStringList> section = mdbRows(out(QStringLiteral("bid.YDB")), QStringLiteral("BDXX"));
        ASSERT_EQ(section.size(), 1);
        EXPECT_EQ(sqliteValue(database(), QStringLiteral("select ID||'|'||BDMC from Y_BDXX")),
                  section.first().value(0) + u'|' + section.first().value(1));
        const struct {
            const char* table;
            const char* columns;
        } tables[] = {
            {"BDXX", "ID,BDMC,ZBR,TBR"},
            {"XMXX", "XH,XMID,XMMC"},
            {"ZYXX", "XH,XMID,ZYID,ZYMC,ZYDM,DEMC"},
            {"ZYFYB", "ID,XH,ZYID,FYLB,FYBM,FYMC,BZ"},
            {"ZYFYMXB", "ID,XH,ZYID,FYLB,FYBM,MC,DW,BZ"},
            {"FBFXQD", "ZMID,ZYID,XH,SJLB,XMBM,DEBH,XMMC,JLDW,XMTZ"},
            {"HLB", "HLID,ZMID,XH,CJBH,CJMC,GG,DW"},
            {"MXB", "ID,HLID,XH,CJBH,CJMC,GG,DW"},
            {"CJHZB", "ID,ZYID,XH,CJBH,CJMC,GG,DW,ZYCL"},
            {"QTXMQD", "ID,ZYID,XH,XMMC,JLDW,FYLB,BJ"},
            {"QTXX", "ID,ZYID,LB,WJMC,TXT"},
            {"XMTZB", "ID,TZJB,TZID,TZMC,TZ"},
        };
        for (const auto& t : tables) {
            SCOPED_TRACE(t.table);
            const QStringList columns = QString::fromLatin1(t.columns).split(u',');
            const QString table = QString::fromLatin1(t.table);
            const QStringList inFile = fileCells(out(QStringLiteral("bid.YDB")), table, columns);
            EXPECT_EQ(databaseCells(database(), QStringLiteral("Y_") + table, columns).join(u'\n').toStdString(),
                      inFile.join(u'\n').toStdString());
            // Staged rows are the bidder's own where the file's tables say so.
            if (table == QLatin1String("FBFXQD") || table == QLatin1String("CJHZB")) {
                EXPECT_EQ(sqliteValue(database(), QStringLiteral("select count(*) from Y_%1 where BJBZ<>0").arg(table)),
                          QStringLiteral("0"));
            }
        }
    }
}

TEST_F(InterfaceFileTest, RefusedAndFailedImportsLeaveTheBidAsItWas)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    ASSERT_TRUE(open());
    ASSERT_EQ(exportTo(QStringLiteral("bid.YDB")), QStringList{QStringLiteral("成功导出YDB接口文件！")});
    // Files with two sections and with none, written from changed copies.
    const QString sectionRow = QStringLiteral("INSERT INTO ZT_BDXX (ID,BDMC) VALUES (777,'第二标段');");
    change(sectionRow);
    ASSERT_TRUE(open());
    ASSERT_EQ(exportTo(QStringLiteral("two.YDB")), QStringList{QStringLiteral("成功导出YDB接口文件！")});
    change(QStringLiteral("DELETE FROM ZT_BDXX;"));
    ASSERT_TRUE(open());
    ASSERT_EQ(exportTo(QStringLiteral("none.YDB")), QStringList{QStringLiteral("成功导出YDB接口文件！")});
    for (const char* f : {"bid.YDB", "two.YDB", "none.YDB"})
        expectReadableFile(out(QString::fromLatin1(f)));
    ASSERT_TRUE(writeFile(out(QStringLiteral("damaged.YDB")), QByteArray(8192, 'x')));

    struct Case {
        const char* name;
        const char* file;
        const char* prepare;   // on the bid before the import
        std::function<void(sqlite::Connection&)> dialog;
        const char* failAt;    // the merge's point that throws, or ""
        const char* text;      // the message, or its start
    };
    const auto none = [](sqlite::Connection&) {};
    const Case cases[] = {
        {"two sections in the file", "two.YDB", "", none, "", "导入的接口文件中的标段信息有误，不能导入！"},
        {"no section in the file", "none.YDB", "", none, "", "导入的接口文件中的标段信息有误，不能导入！"},
        {"a damaged file", "damaged.YDB", "", none, "", "连接接口文件失败，不能导入数据！"},
        {"two sections in the bid", "bid.YDB", "INSERT INTO ZT_BDXX (ID,BDMC) VALUES (778,'另一标段');", none, "",
         "招标文件中的标段信息有误，不能导入！"},
        {"another section name", "bid.YDB", "UPDATE ZT_BDXX SET BDMC=BDMC||'X';", none, "",
         "标段信息与招标文件不一致，不能导入！"},
        {"a full-width space in the name", "bid.YDB", "UPDATE ZT_BDXX SET BDMC=BDMC||'　';", none, "",
         "标段信息与招标文件不一致，不能导入！"},
        {"cancel in the dialog", "bid.YDB", "", [](sqlite::Connection& db) { db.execute(QStringLiteral("delete from MLDY")); },
         "", "没有对应目录，不能导入！"},
        {"a project left unmapped", "bid.YDB", "",
         [](sqlite::Connection& db) {
             db.execute(QStringLiteral("update MLDY set DYID=null, DYBZ=null where NID=(select NID from MLDY where LB=3 "
                                       "limit 1)"));
         },
         "", "必须选择对应所有目录"},
        {"the merge failing after the fee details", "bid.YDB", "", none, "fee.details", "导入YDB接口文件失败！"},
        {"the merge failing in the bill", "bid.YDB", "", none, "bill.rebuild", "导入YDB接口文件失败！"},
        {"the merge failing after the materials", "bid.YDB", "", none, "materials", "导入YDB接口文件失败！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pricedbilltest::makeBidDatabase(database(), true);
        change(QString::fromUtf8(c.prepare));
        ASSERT_TRUE(open());
        const QString before = bidDump(database());
        frame.askMapping = [this, &c] { c.dialog(dm.conSDB); };
        frame.mergeFault = [&c](const char* point) {
            if (std::strcmp(point, c.failAt) == 0)
                throw std::runtime_error("injected");
        };
        const QStringList shown = importFrom(out(QString::fromLatin1(c.file)));
        ASSERT_EQ(shown.size(), 1) << shown.join(u'\n').toStdString();
        EXPECT_TRUE(shown.first().startsWith(QString::fromUtf8(c.text))) << shown.first().toStdString();
        EXPECT_TRUE(frame.FisError);
        EXPECT_FALSE(frame.gBusy.isSet());
        EXPECT_TRUE(workCopies().isEmpty()) << workCopies().join(u' ').toStdString();
        EXPECT_EQ(bidDump(database()), before);
    }
}

TEST_F(InterfaceFileTest, PairingByTrimmedNames)
{
    // The tender's side (XMXX/ZYXX) and the file's (Y_); the expected DYID
    // of each MLDY node after the pairing.
    sqlite::Connection db(database());
    db.executeScript(QStringLiteral(R"SQL(
DELETE FROM ZT_BDXX; DELETE FROM ZT_XMXX; DELETE FROM ZT_ZYXX;
DELETE FROM Y_BDXX; DELETE FROM Y_XMXX; DELETE FROM Y_ZYXX;
INSERT INTO ZT_BDXX (ID,BDMC) VALUES (1,' 一标段');
INSERT INTO Y_BDXX (ID,BDMC) VALUES (9,'一标段 ');
-- Two single projects named alike: neither paired.
INSERT INTO ZT_XMXX (XH,XMID,XMMC) VALUES (1,10,'同名'),(2,11,'同名'),(3,12,' 甲楼');
INSERT INTO Y_XMXX (XH,XMID,XMMC) VALUES (1,20,'同名'),(2,22,'甲楼');
-- In 甲楼: 土建 unique there, but twice in the whole bill; 安装 unique in the
-- whole bill too, so the last pass pairs it with the file's other 安装.
INSERT INTO ZT_ZYXX (XH,XMID,ZYID,ZYMC) VALUES (1,12,100,'土建'),(2,12,101,'安装'),(3,10,102,'土建');
INSERT INTO Y_ZYXX (XH,XMID,ZYID,ZYMC) VALUES (1,22,200,'土建 '),(2,22,201,'安装'),(3,20,202,'土建');
)SQL"));
    sqlite::catalogue::fillMapping(db);
    sqlite::catalogue::pairByTrimmedNames(db);
    const QStringList expected = {
        QStringLiteral("BD1|9|BD9"),      QStringLiteral("XM10||"),        QStringLiteral("XM11||"),
        QStringLiteral("XM12|22|XM22"),   QStringLiteral("ZY100|200|ZY200"), QStringLiteral("ZY101|201|ZY201"),
        QStringLiteral("ZY102||"),
    };
    EXPECT_EQ(sqliteLines(database(), QStringLiteral("select NID||'|'||ifnull(DYID,'')||'|'||ifnull(DYBZ,'') from MLDY "
                                                    "order by LB, ID")),
              expected);

    // Unique in the whole bill: the last pass pairs across single projects.
    db.executeScript(QStringLiteral(
        "UPDATE ZT_ZYXX SET ZYMC='给排水' WHERE ZYID=101; UPDATE Y_ZYXX SET ZYMC='给排水', XMID=20 WHERE ZYID=201;"
        "INSERT INTO Y_ZYXX (XH,XMID,ZYID,ZYMC) VALUES (4,22,203,'给排水 ');"));
    sqlite::catalogue::fillMapping(db);
    sqlite::catalogue::pairByTrimmedNames(db);
    // Paired within 甲楼; twice on the file's side, so the last pass keeps it.
    EXPECT_EQ(sqliteValue(database(), QStringLiteral("select DYID from MLDY where NID='ZY101'")), QStringLiteral("203"));
    db.execute(QStringLiteral("DELETE FROM Y_ZYXX WHERE ZYID=203"));
    sqlite::catalogue::fillMapping(db);
    sqlite::catalogue::pairByTrimmedNames(db);
    EXPECT_EQ(sqliteValue(database(), QStringLiteral("select DYID from MLDY where NID='ZY101'")), QStringLiteral("201"));
}

TEST_F(InterfaceFileTest, OtherItemsByTrimmedName)
{
    // File unit 50 is the bid's unit 5. Expected rows written by hand.
    sqlite::Connection db(database());
    db.executeScript(QStringLiteral(R"SQL(
DELETE FROM ZT_QTXMQD; DELETE FROM Y_QTXMQD; DELETE FROM MLDY;
INSERT INTO MLDY (LB,ID,PID,NID,NName,DYID,DYBZ) VALUES (3,5,'XM1','ZY5','u',50,'ZY50');
INSERT INTO ZT_QTXMQD (ZYID,XH,XMMC,JLDW,SL,ZHDJ,HJ,FYLB,BJ,BJBZ,GUID) VALUES
  (5,1,'暂列金额','项',1,100,100,31,0,1,'T1'),
  (5,2,'计日工（一）','项',1,10,10,33,0,1,'T2'),
  (5,3,'投标人自加','项',1,7,7,34,0,0,'OWN');
INSERT INTO Y_QTXMQD (ID,ZYID,XH,XMMC,JLDW,SL,ZHDJ,HJ,FYLB,BJ,BJBZ) VALUES
  (1,50,1,' 暂列金额 ','元',2,300,600,31,0,1),
  (2,50,2,'计日工(一)','项',1,20,20,33,0,1),
  (3,50,3,'总承包服务费','项',1,5,5,34,3,0),
  (4,50,4,'新增项目','项',1,9,9,34,0,1),
  (5,99,5,'未对应','项',1,9,9,34,0,1);
)SQL"));
    sqlite::merge::MergeProgress progress;
    boq::BidMergePolicy policy;
    sqlite::merge::InterfaceMerge merge(db, progress, policy);
    policy.otherItems(merge);
    EXPECT_EQ(sqliteLines(database(), QStringLiteral("select ZYID||'|'||XH||'|'||XMMC||'|'||JLDW||'|'||HJ||'|'||FYLB||'|'"
                                                    "||ifnull(BJ,'')||'|'||ifnull(BJBZ,'') from ZT_QTXMQD order by XH, ID")),
              (QStringList{
                  QStringLiteral("5|1|暂列金额|元|600.0|31|0|1"),       // trimmed name: updated
                  QStringLiteral("5|2|计日工（一）|项|10.0|33|0|1"),   // brackets differ: kept
                  QStringLiteral("5|2|计日工(一)|项|20.0|33|0|1"),     // and the file's added
                  QStringLiteral("5|4|新增项目|项|9.0|34|0|1"),         // BJ 3 skipped, own row gone
              }));
}

TEST_F(InterfaceFileTest, FeeDetailsByKind)
{
    // File unit 50 is the bid's unit 5; the tender's rows carry BJBZ 1.
    sqlite::Connection db(database());
    db.executeScript(QStringLiteral(R"SQL(
DELETE FROM ZT_ZYFYMXB; DELETE FROM Y_ZYFYMXB; DELETE FROM MLDY;
INSERT INTO MLDY (LB,ID,PID,NID,NName,DYID,DYBZ) VALUES (3,5,'XM1','ZY5','u',50,'ZY50');
INSERT INTO ZT_ZYFYMXB (ID,ZYID,XH,FYLB,FYBM,MC,DW,SL,DJ,JE,BZ,BJBZ) VALUES
  (1,5,1,21,'011707001','安全文明施工费','项',1,0,0,'AQSCF',1),
  (2,5,2,21,'011707002','夜间施工(增加)费','项',1,0,0,'',1),
  (3,5,3,41,'','住房公积金','项',0,0,0,'',1),
  (4,5,4,41,'','社会保障费','项',0,0,0,'',1),
  (5,5,5,322,'','专业工程暂估','项',0,0,0,'',1),
  (6,5,6,331,'','普工','工日',0,0,0,'',1),
  (7,5,7,34,'','自加','项',1,1,1,'',0),
  (8,5,8,34,'','自加二','项',1,1,1,'',NULL),
  (9,5,9,34,'','自加三','项',1,1,1,'','');
INSERT INTO Y_ZYFYMXB (ID,ZYID,XH,FYLB,FYBM,MC,DW,SL,DJ,JE,BZ) VALUES
  (1,50,1,21,'X',' 另一个名称','项',1,50,50,' AQSCF '),
  (2,50,2,21,'011707002','夜间施工（增加）费','项',1,20,20,''),
  (3,50,3,21,'','二次搬运','项',1,0,0,''),
  (4,50,4,21,'','冬雨季施工','项',1,9,'九',''),
  (5,50,5,41,'','养老保险、社会保险费','项',1,30,30,''),
  (6,50,6,41,'','住房公积金','项',1,0,0,''),
  (7,50,7,41,'','不存在','项',1,5,5,''),
  (8,50,8,322,'','专业工程暂估','项',1,1,800,''),
  (9,50,9,322,'','新专业','项',1,70,70,''),
  (10,50,10,331,'','','工日',1,10,10,''),
  (11,50,11,331,'','技工','工日',2,100,200,''),
  (12,50,12,331,'','普工','工日',3,80,240,''),
  (13,99,13,34,'','未对应','项',1,1,1,'');
)SQL"));
    sqlite::merge::MergeProgress progress;
    boq::BidMergePolicy policy;
    sqlite::merge::InterfaceMerge merge(db, progress, policy);
    merge.feeDetails();
    EXPECT_EQ(sqliteLines(database(), QStringLiteral("select FYLB||'|'||MC||'|'||SL||'|'||DJ||'|'||JE||'|'||BJBZ "
                                                    "from ZT_ZYFYMXB order by ID")),
              (QStringList{
                  QStringLiteral("21|安全文明施工费|1.0|50.0|50.0|1"),      // by its mark, whatever the name
                  QStringLiteral("21|夜间施工(增加)费|1.0|20.0|20.0|1"),    // names without brackets equal
                  QStringLiteral("41|住房公积金|0.0|1.0|0.0|1"),             // JE 0 skipped
                  QStringLiteral("41|社会保障费|1.0|30.0|30.0|1"),           // the name rule
                  QStringLiteral("322|专业工程暂估|800.0|1.0|800.0|1"),      // no quantity: the amount at 1
                  QStringLiteral("331|普工|3.0|80.0|240.0|1"),               // name and unit equal
                  QStringLiteral("322|新专业|1.0|70.0|70.0|0"),              // inserted as it makes its amount
                  QStringLiteral("331|技工|2.0|100.0|200.0|0"),              // named: inserted; nameless: skipped
              }));   // the bidder's own rows (BJBZ 0, null or empty text) are gone
}

// The section row's import mark: the count before "|" plus one, then the
// time; no "|" or no number before it counts as 0.
TEST(BidImportMark, CountsOnFromThePreviousMark)
{
    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7));
    const struct {
        const char* previous;
        const char* mark;
    } cases[] = {
        {"", "1|20260304050607"},
        {"3|20250101000000", "4|20260304050607"},
        {"12|", "13|20260304050607"},
        {"|20250101000000", "1|20260304050607"},
        {"x|20250101000000", "1|20260304050607"},
        {"7", "1|20260304050607"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(boq::importMark(QString::fromUtf8(c.previous), at), QString::fromUtf8(c.mark)) << c.previous;
}

// The bill, its contents and the other information of the bid's merge on a
// small staging: file units 50 and 60 are the bid's 5 and 6, 70 is left
// out. Expected rows written by hand.
TEST_F(InterfaceFileTest, BillRowsAsTheBidMergesThem)
{
    sqlite::Connection db(database());
    db.executeScript(QStringLiteral(R"SQL(
DELETE FROM ZT_FBFXQD; DELETE FROM Y_FBFXQD; DELETE FROM M_FBFXQD; DELETE FROM ZT_HLB; DELETE FROM Y_HLB;
DELETE FROM ZT_QTXX; DELETE FROM Y_QTXX; DELETE FROM MLDY;
INSERT INTO MLDY (LB,ID,PID,NID,NName,DYID,DYBZ) VALUES (3,5,'XM1','ZY5','u5',50,'ZY50'),(3,6,'XM1','ZY6','u6',60,'ZY60');
INSERT INTO Y_FBFXQD (ZMID,ZYID,XH,SJLB,XMBM,XMMC,JLDW,GCSL,QDZHDJ,BJBZ,BZ3,GUID) VALUES
  (1,50,'1',2,'A1','文件名称','m',1,10,0,'','G1'),
  (2,50,'2',3,'','定额甲','m',1,10,0,'','G2'),
  (3,50,'3',2,'X9','文件自有','m',2,20,0,'','G3'),
  (4,50,'4',3,'','定额乙','m',2,20,0,'1','G4'),
  (5,60,'1',3,'','单位首行定额','m',1,1,0,'','G5'),
  (6,60,'2',4,'C1','文件措施','项',1,5,0,'','G6'),
  (7,60,'3',5,'','措施行','项',1,5,0,'','G7'),
  (8,70,'1',2,'D1','未对应','m',1,1,0,'','G8');
INSERT INTO M_FBFXQD (ZMID,ZYID,XH,SJLB,XMBM,XMMC,XMTZ,JLDW,GCSL,QDZHDJ,BJBZ) VALUES
  (101,5,'1',2,'A1','招标名称','特征','m3',5,0,1),
  (102,5,'2',2,'B1','招标独有','特征二','个',3,0,1),
  (103,6,'1',4,'C1','招标措施','','项',2,0,1);
INSERT INTO Y_HLB (HLID,ZMID,XH,CJMC) VALUES (1,1,1,'甲'),(2,2,1,'乙'),(3,8,1,'丢'),(4,9,1,'不属新行');
INSERT INTO Y_QTXX (ID,ZYID,LB,WJMC) VALUES (1,50,1,'说明'),(2,70,1,'丢');
)SQL"));
    sqlite::merge::MergeProgress progress;
    boq::BidMergePolicy policy;
    sqlite::merge::InterfaceMerge merge(db, progress, policy);
    policy.billRows(merge);
    merge.resourceContents();
    policy.otherInformation(merge);
    EXPECT_EQ(sqliteLines(database(),
                          QStringLiteral("select ZMID||'|'||ZYID||'|'||XH||'|'||SJLB||'|'||ifnull(XMBM,'')||'|'||XMMC||'|'||"
                                         "ifnull(XMTZ,'')||'|'||JLDW||'|'||GCSL||'|'||QDZHDJ||'|'||BJBZ||'|'||ifnull(BZ3,'')"
                                         "||'|'||case when length(GUID)=32 then 'new' else GUID end from ZT_FBFXQD order by ZMID")),
              (QStringList{
                  // In both: the file's price, the tender's name, features, unit, quantity, flag.
                  QStringLiteral("1|5|1|2|A1|招标名称|特征|m3|5.0|10.0|1||G1"),
                  QStringLiteral("2|5|2|3||定额甲||m|1.0|10.0|0|1|G2"),
                  // The file's own item stays.
                  QStringLiteral("3|5|3|2|X9|文件自有||m|2.0|20.0|0||G3"),
                  QStringLiteral("4|5|4|3||定额乙||m|2.0|20.0|0|3|G4"),
                  // First in its unit: the last item before it, the tender's appended one.
                  QStringLiteral("5|6|1|3||单位首行定额||m|1.0|1.0|0|10|G5"),
                  QStringLiteral("6|6|2|4|C1|招标措施||项|2.0|5.0|1||G6"),
                  QStringLiteral("7|6|3|5||措施行||项|1.0|5.0|0|6|G7"),
                  // Missing from the file: appended at its unit's end, a key above the staged ones.
                  QStringLiteral("10|5|5|2|B1|招标独有|特征二|个|3.0|0.0|1||new"),
              }));
    // Contents of the dropped row go with it; none finds the new item (not
    // even one naming a key no staged row has).
    EXPECT_EQ(sqliteLines(database(), QStringLiteral("select HLID||'|'||ZMID from ZT_HLB order by HLID")),
              (QStringList{QStringLiteral("1|1"), QStringLiteral("2|2")}));
    EXPECT_EQ(sqliteLines(database(), QStringLiteral("select ID||'|'||ZYID||'|'||WJMC from ZT_QTXX order by ID")),
              QStringList{QStringLiteral("1|5|说明")});
}

// The fee summary of the bid's merge: file unit 50 is the bid's 5; each
// tender row (amount 0) shows which staged row reached it. Expected amounts
// written by hand.
TEST_F(InterfaceFileTest, FeeSummaryByTheBidsRules)
{
    sqlite::Connection db(database());
    db.executeScript(QStringLiteral(R"SQL(
DELETE FROM ZT_ZYFYB; DELETE FROM Y_ZYFYB; DELETE FROM Y_ZYXX; DELETE FROM MLDY;
INSERT INTO MLDY (LB,ID,PID,NID,NName,DYID,DYBZ) VALUES (3,5,'XM1','ZY5','u5',50,'ZY50');
INSERT INTO Y_ZYXX (XH,XMID,ZYID,ZYMC) VALUES (1,1,50,'u');
INSERT INTO ZT_ZYFYB (ID,XH,ZYID,FYLB,FYBM,FYMC,JE,BZ,BJBZ) VALUES
  (1,1,5,99,'','安全文明施工费',0,'AQSCF',1),
  (2,2,5,99,'','其他措施',0,'QTCSF',1),
  (3,3,5,30,'','其中(人工费)',0,'',1),
  (4,4,5,30,'','其中(机械费)',0,'',1),
  (5,5,5,10,'','其中(人工费)',0,'',1),
  (6,6,5,20,'','规费甲',0,'',1),
  (7,7,5,20,'','规费乙',0,'',1),
  (8,8,5,99,'','意外伤害保险',0,'YWSHBX',1),
  (9,9,5,99,'','1.工伤保险',0,'',1),
  (10,10,5,99,'','税金合计',0,'',1),
  (11,11,5,99,'','税金合计X',0,'',1),
  (12,12,5,99,'','自加甲',0,'',0),
  (13,13,5,99,'','自加乙',0,'',NULL),
  (14,14,5,99,'','自加丙',0,'','');
INSERT INTO Y_ZYFYB (ID,XH,ZYID,FYLB,FYBM,FYMC,JE,BZ,BJBZ) VALUES
  (1,1,50,99,'','另一个名字',11,' AQSCF ',0),
  (2,2,50,99,'','其他',12,'QTCSF',0),
  (3,3,50,30,'','其中（人工费）',13,'',0),
  (4,4,50,30,'','其中（机械费）',14,'',0),
  (5,5,50,20,'','规费',15,'',0),
  (6,6,50,99,'1.2345','1.工伤保险',16,'',0),
  (7,7,50,99,'1.2.3','1.工伤保险',17,'',0),
  (8,8,50,99,'',' 税金合计 ',18,'',0);
)SQL"));
    sqlite::merge::MergeProgress progress;
    boq::BidMergePolicy policy;
    sqlite::merge::InterfaceMerge merge(db, progress, policy);
    merge.unitsAndFeeSummary();
    EXPECT_EQ(sqliteLines(database(), QStringLiteral("select ID||'|'||JE from ZT_ZYFYB order by ID")),
              (QStringList{
                  QStringLiteral("1|11.0"),   // by its mark, whatever the names
                  QStringLiteral("2|12.0"),   // QTCSF is a mark here
                  QStringLiteral("3|13.0"),   // two of kind 30 staged: each by its name, ASCII brackets
                  QStringLiteral("4|14.0"),
                  QStringLiteral("5|0.0"),    // the same name under kind 10 is not reached
                  QStringLiteral("6|15.0"),   // one of kind 20 staged: every row of the kind
                  QStringLiteral("7|15.0"),
                  QStringLiteral("8|16.0"),   // the code's piece after the name's "." holds no "."
                  QStringLiteral("9|17.0"),   // it does: by the name
                  QStringLiteral("10|18.0"),  // by the trimmed name
                  QStringLiteral("11|0.0"),
              }));   // the bidder's own rows (BJBZ 0, null or empty text) are gone
}

// Main materials: the paired staged rows whole with the tender's unit; a
// tender material found once takes the tender's flag and key, found twice
// (or not at all) it is inserted once more.
TEST_F(InterfaceFileTest, MainMaterialsByTheTendersRows)
{
    sqlite::Connection db(database());
    db.executeScript(QStringLiteral(R"SQL(
DELETE FROM ZT_CJHZB; DELETE FROM Y_CJHZB; DELETE FROM M_CJHZB; DELETE FROM MLDY;
INSERT INTO MLDY (LB,ID,PID,NID,NName,DYID,DYBZ) VALUES (3,5,'XM1','ZY5','u5',50,'ZY50');
INSERT INTO Y_CJHZB (ID,ZYID,XH,CJBH,CJMC,GG,DW,SCJ,ZYCL,BJBZ,GUID) VALUES
  (1,50,1,'C1','钢筋','HRB400','t',4000,1,0,'Y1'),
  (2,50,2,'C2','水泥',NULL,'t',500,1,0,'Y2'),
  (3,50,3,'C2','水泥','','t',510,1,0,'Y3'),
  (4,70,4,'C9','未对应','','t',1,1,0,'Y4');
INSERT INTO M_CJHZB (ID,ZYID,XH,CJBH,CJMC,GG,DW,SCJ,ZYCL,BJBZ,GUID) VALUES
  (11,5,1,'C1','钢筋','HRB400','t',0,1,1,'M1'),
  (12,5,2,'C2','水泥','','t',0,1,1,'M2'),
  (13,5,3,'C3','砂',NULL,'m3',0,1,1,'M3');
)SQL"));
    sqlite::merge::MergeProgress progress;
    boq::BidMergePolicy policy;
    sqlite::merge::InterfaceMerge merge(db, progress, policy);
    policy.resourceSummary(merge);
    EXPECT_EQ(sqliteLines(database(), QStringLiteral("select ZYID||'|'||CJBH||'|'||SCJ||'|'||BJBZ||'|'||case when "
                                                    "length(GUID)=32 then 'new' else GUID end from ZT_CJHZB order by "
                                                    "CJBH, SCJ")),
              (QStringList{
                  QStringLiteral("5|C1|4000.0|1|M1"),   // found once: the tender's flag and key
                  QStringLiteral("5|C2|0.0|1|new"),      // found twice (NULL as empty text): inserted once more
                  QStringLiteral("5|C2|500.0|0|Y2"),
                  QStringLiteral("5|C2|510.0|0|Y3"),
                  QStringLiteral("5|C3|0.0|1|new"),      // not in the file: inserted
              }));
}
