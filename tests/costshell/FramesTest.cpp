// The editing frames over the database fixture: the unit project's pages
// (rows against sqlite3, columns, editing rules, details, day-work captions,
// the estimate total, the row commands, import and export), the section and
// single-project pages against golden files, the tender edition's forms and
// the main window switching between them.

#include "WorkbenchTestSupport.h"

#include "common/sqlite/Connection.h"
#include "common/web/ReadOnlyPageHost.h"
#include "cost/shell/TDM.h"
#include "cost/shell/Unit_Kzj.h"
#include "cost/shell/WorkbenchEdition.h"
#include "cost/shell/frames/Frames.h"
#include "tests/dbfixture/ProjectFixture.h"

#include <QComboBox>
#include <QFileInfo>
#include <QUrl>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace cost;
using costtest::WorkbenchEnvironment;
using suite::test::runTool;

namespace {

// Gives each test its own scratch project database with a TDM connected to it. The tests drive
// frames through dm and then compare what the grids show with what a separate sqlite3 process
// reads from the same file, so an error in the grids' own reading can't hide itself.
class FramesTest : public ::testing::Test {
protected:
    // The order matters: the path has to be set before the fixture writes the database there, and
    // the file has to exist before dm connects to it. Tests may therefore use dm and sql3 straight
    // away.
    void SetUp() override
    {
        m_db = m_dir.file(QStringLiteral("project.sdb"));
        dbfixture::ProjectFixture::create(m_db);
        dm.connectSDB(m_db);
    }
    // One value (or rows joined by "\n") as the sqlite3 program reads them.
    QString sql3(const QString& sql)
    {
        // Runs in another process on the file itself, so it sees committed data and not what a
        // connection here still holds. A failing statement marks the test as failed but lets it go
        // on with whatever output there was. Trimming removes the closing line break, which lets a
        // result compare equal to shownColumn.
        const auto r = runTool(QStringLiteral("sqlite3"), {m_db, sql});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        return QString::fromUtf8(r.out).trimmed();
    }
    // The messages shown, questions and choosers left out.
    QStringList messages() const
    {
        // The list grows while the test runs, since reading it removes nothing. A later check has
        // to allow for the earlier messages, as the row-command test does with mid(1).
        QStringList out;
        for (const auto& shown : env.prompts->shown())
            if (shown.kind == QLatin1String("message"))
                out << shown.text;
        return out;
    }
    // The return type is spelled out because a plain lambda would return TDM by value, not the
    // fixture's own object. The accessor captures this, so it may be used as long as the fixture
    // lives.
    std::function<TDM&()> dmAccess() { return [this]() -> TDM& { return dm; }; }
    // A grid's column as shown, rows joined by "\n".
    static QString shownColumn(TPageModel* grid, const QString& field)
    {
        // Loads the remaining rows first, so that rowCount covers the whole result and the joined
        // text can be compared with a full SELECT. An empty grid gives an empty string.
        grid->fetchAll();
        QStringList values;
        for (int r = 0; r < grid->rowCount(); ++r)
            values << grid->value(r, field).toString();
        return values.join(QLatin1Char('\n'));
    }

    WorkbenchEnvironment env;
    suite::test::ScratchDir m_dir;
    QString m_db;
    // Declared last and so destroyed first, while the scratch directory holding its database and
    // the environment still exist. Keep it below them.
    TDM dm;
};

// The twelve statements with a unit's id, as the pages run them.
QString pageStatement(int page, const QString& key, int zyid)
{
    // The index is the page number, so a statement's place here must match the page order of
    // TZyxxPages. %1 takes the key column and %2 the unit id: page 8 with "ID" and 3 lists the
    // day-work rows of unit 3, kinds 331 to 333, in SXH order.
    static const char* const sql[] = {
        // XH is a number text: by its number first.
        "SELECT %1 FROM ZT_ZYFYB WHERE ZYID=%2 ORDER BY CAST(XH AS INTEGER), XH",
        "SELECT %1 FROM ZT_FBFXQD WHERE ZYID=%2 AND SJLB in (1,2) ORDER BY SXH",
        "SELECT %1 FROM ZT_FBFXQD WHERE ZYID=%2 AND SJLB in (4) ORDER BY SXH",
        "SELECT %1 FROM ZT_ZYFYMXB WHERE ZYID=%2 AND FYLB=21 ORDER BY SXH",
        "SELECT %1 FROM ZT_ZYFYMXB WHERE ZYID=%2 AND FYLB=37 ORDER BY SXH",
        "SELECT %1 FROM ZT_ZYFYMXB WHERE ZYID=%2 AND FYLB=31 ORDER BY SXH",
        "SELECT %1 FROM ZT_CJHZB WHERE ZYID=%2 AND BZ1='1' ORDER BY SXH",
        "SELECT %1 FROM ZT_ZYFYMXB WHERE ZYID=%2 AND FYLB=322 ORDER BY SXH",
        "SELECT %1 FROM ZT_ZYFYMXB WHERE ZYID=%2 AND FYLB in (331,332,333) ORDER BY SXH",
        "SELECT %1 FROM ZT_ZYFYMXB WHERE ZYID=%2 AND FYLB=34 ORDER BY SXH",
        "SELECT %1 FROM ZT_CJHZB WHERE ZYID=%2 AND BZ1=3 ORDER BY SXH",
        "SELECT %1 FROM ZT_CJHZB WHERE ZYID=%2 AND BZ1=2 ORDER BY SXH",
    };
    return QString::fromLatin1(sql[page]).arg(key).arg(zyid);
}

} // namespace

TEST_F(FramesTest, EachPageListsTheRowsOfItsStatement)
{
    TZyxxPages pages(dmAccess());
    // Unit 1 has 2016 norms, unit 3 (single project 2) 2008 norms.
    for (const auto& [xmid, zyid] : {std::pair{1, 1}, std::pair{2, 3}}) {
        // An assertion, because the comparisons below would say nothing about this unit if the
        // binding had failed.
        ASSERT_TRUE(pages.SetZYXX(QString::number(xmid), QString::number(zyid)));
        for (int p = 0; p < TZyxxPages::kPageCount; ++p) {
            SCOPED_TRACE(TZyxxPages::pageCaptions()[p].toStdString() + " unit " + std::to_string(zyid));
            // Switching to the page is what loads its grid for the bound unit, so it has to come
            // before the grid is read.
            pages.cxPageZYXXChange(p);
            TPageModel* grid = pages.pageGrid(p);
            // The key column is asked of the grid and put into the statement, so both sides list
            // the same column. Equal text then means the same rows in the same order, not just the
            // same number of them.
            const QString key = grid->keyField();
            EXPECT_EQ(shownColumn(grid, key), sql3(pageStatement(p, key, zyid)));
        }
        EXPECT_EQ(pages.zymc, sql3(QStringLiteral("SELECT ZYMC FROM ZT_ZYXX WHERE ZYID=%1").arg(zyid)));
    }
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    // Something to list on the pages that matter most.
    EXPECT_EQ(pages.grid_fbfx->rowCount(), 3);
    // These counts belong to unit 3, the last one bound. Without them two empty lists would pass
    // as equal in the loop above.
    EXPECT_EQ(pages.grid_jrg->rowCount(), 3);
}

TEST_F(FramesTest, ColumnsCaptionsAndFlagsFollowTheGridLists)
{
    TZyxxPages pages(dmAccess());
    // Shown captions in order; "(h)" a hidden column, "(r)" a read-only one.
    auto layout = [](TPageModel* grid) {
        // Builds one entry per column, such as "ZYID 专业ID(h)". A column with both flags would end
        // in "(h)(r)", in that order.
        QStringList out;
        for (const TGridColumn& c : grid->columns())
            out << c.field + QLatin1Char(' ') + c.caption + (c.hidden ? QStringLiteral("(h)") : QString())
                    + (c.readOnly ? QStringLiteral("(r)") : QString());
        return out.join(QLatin1Char(','));
    };
    // The whole layout is compared as one text, so a moved, renamed or newly hidden column fails
    // here. The day-work grid lists FYBM twice, once shown as 编号 and once hidden as 费用编码, which a
    // comparison by field name would not tell apart.
    const std::pair<TPageModel*, const char*> cases[] = {
        {pages.grid_xx, "XH 序号(r),FYBM 费用代码(r),FYMC 名称(r),JFJS 取费基数(r),JSJSJE 计算基数金额,JFXS 费率（%）,"
                        "JE 金额（元）,FYLB 费用类别(h),CLZGJ 材料暂估价,BJBZ 类别(h),ZYID 专业ID(h)"},
        // Hidden columns are named in Chinese too: the Excel import lists them.
        {pages.grid_zyzg, "XH 序号(r),MC 工程名称,NR 工程内容,JE 金额（元）,BZ 备注(h),ZYID 单位工程ID(h)"},
        {pages.grid_jrg, "FYBM 编号(r),MC 名称,DW 单位,SL 暂定数量,DJ 综合单价,JE 合价,BZ 备注,ZYID 单位工程ID(h),"
                         "FYLB 费用类别(h),FYBM 费用编码(h),BJBZ 锁定标记(h)"},
        {pages.grid_rcj, "XH 序号(r),CJBH 材料编码,CJMC 名称,GG 规格型号,DW 单位,HL 数量(r),SCJ 单价(r),HJ 合价(h),"
                         "CJLB 类别,ZYCL 主要材料标记,ZGBJ 暂估材料标记,CD 产地,CJ 厂家,BZ 备注"},
        {pages.grid_fbfxm, "CJBH 编号,HL 含量"},
    };
    for (const auto& [grid, expected] : cases)
        EXPECT_EQ(layout(grid), QString::fromUtf8(expected)) << grid->name().toStdString();
    // The bill grid's fields in the order the Excel import takes them.
    QStringList bill;
    for (const TGridColumn& c : pages.grid_fbfx->columns())
        bill << c.field;
    EXPECT_EQ(bill.join(','), QStringLiteral("SXH,SJLB,XMBM,XMMC,XMTZ,JLDW,GCSL,QDZHDJ,ZGJ,HJ,WJJC,QDRGF,QDCLF,QDJXF,"
                                             "QDGLF,QDLR,FXFDJ,ZCFDJ,SBF,BJBZ"));

    // Masks: "0.##" drops a trailing zero and rounds; lookups show texts.
    sqlite::Connection db(m_db);
    // Changed before the page is opened below, so the grid loads these values. 1234.50 tests the
    // trailing zero and 12.34567 the rounding.
    db.execute(QStringLiteral("UPDATE ZT_ZYFYB SET JE=1234.50, JFXS=12.34567 WHERE ZYID=1 AND XH=1"));
    pages.SetZYXX(QStringLiteral("1"), QStringLiteral("1"));
    pages.showDWGCXX(QStringLiteral("1"), QStringLiteral("1"));
    EXPECT_EQ(pages.grid_xx->displayText(0, pages.grid_xx->columnOf(QStringLiteral("JE"))), QStringLiteral("1234.5"));
    // This column's mask keeps up to four decimals, so 12.34567 shows as 12.3457.
    EXPECT_EQ(pages.grid_xx->displayText(0, pages.grid_xx->columnOf(QStringLiteral("JFXS"))), QStringLiteral("12.3457"));
    // The ids can be empty, as this page takes its unit from SetZYXX.
    pages.showRCJ({}, {});
    EXPECT_EQ(pages.grid_rcj->displayText(0, pages.grid_rcj->columnOf(QStringLiteral("CJLB"))), QStringLiteral("人工"));
}

// Tries an edit on chosen cells and checks the answer in three places: the cell's editable flag,
// the result of setData and the value on disk. Which edits pass depends on the column and, for
// some columns, on the row's lock mark BJBZ.
TEST_F(FramesTest, EditingRulesAreKeptByTheModel)
{
    sqlite::Connection db(m_db);
    // The bidder's own rows of unit 1: one unlocked row on the provisional
    // sums and the resource summary.
    db.execute(QStringLiteral("INSERT INTO ZYFYMXB (GUID,ZYID,XH,FYLB,MC,JE,BJBZ,SXH) VALUES ('OWN',1,2,31,'自列',5,0,2)"));
    // Unlocks the second resource row and leaves the first alone, so the same column CJBH can be
    // tried once where it is refused and once where it is accepted.
    db.execute(QStringLiteral("UPDATE CJHZB SET BJBZ=0 WHERE ZYID=1 AND BZ1=3 AND XH=2"));
    TZyxxPages pages(dmAccess());
    pages.SetZYXX(QStringLiteral("1"), QStringLiteral("1"));
    struct Case {
        int page;
        int row;
        const char* field;
        bool accepted;
    };
    // The pairs show how far a lock reaches. On the provisional sums MC is refused in row 0 but
    // accepted in the unlocked row 1, while the amount JE is accepted even in row 0. On the
    // resource page HL is refused in the unlocked row too, because the column itself is read-only.
    const Case cases[] = {
        {TZyxxPages::pgXX, 0, "JFXS", true},      {TZyxxPages::pgXX, 0, "FYMC", false},
        {TZyxxPages::pgXX, 0, "JSJSJE", false},   {TZyxxPages::pgFBFX, 1, "XMMC", false},
        {TZyxxPages::pgZJCS, 2, "MC", false},     {TZyxxPages::pgZLJE, 0, "MC", false},
        {TZyxxPages::pgZLJE, 0, "JE", true},      {TZyxxPages::pgZLJE, 1, "MC", true},
        {TZyxxPages::pgJRG, 0, "SL", false},      {TZyxxPages::pgJRG, 0, "DJ", true},
        {TZyxxPages::pgFWF, 0, "DJ", false},      {TZyxxPages::pgFWF, 0, "BZ", true},
        {TZyxxPages::pgCLZG, 0, "GG", false},     {TZyxxPages::pgRCJ, 0, "CJBH", false},
        {TZyxxPages::pgRCJ, 1, "CJBH", true},     {TZyxxPages::pgRCJ, 1, "HL", false},
        {TZyxxPages::pgZYZG, 0, "NR", false},     {TZyxxPages::pgJGCL, 0, "CJMC", false},
    };
    for (const Case& c : cases) {
        const QString field = QString::fromLatin1(c.field);
        SCOPED_TRACE(TZyxxPages::pageCaptions()[c.page].toStdString() + " " + c.field);
        pages.cxPageZYXXChange(c.page);
        TPageModel* grid = pages.pageGrid(c.page);
        // The cases name rows by position, so a missing row would make the index below invalid;
        // the assertion ends the test before that.
        ASSERT_LT(c.row, grid->rowCount());
        const int column = grid->columnOf(field);
        const QString key = grid->keyField();
        const QString id = grid->value(c.row, key).toString();
        // Cuts the leading "ZT_", so ZT_ZYFYB becomes ZYFYB. This relies on the page having just
        // been loaded: after an import a grid's table name has no prefix, and the cut would then
        // take off real letters.
        const QString table = grid->tableName().mid(3);
        // The id goes into the statement without quotes, so the key column has to be a numeric
        // one.
        const QString before = sql3(QStringLiteral("SELECT %1 FROM %2 WHERE %3=%4").arg(field, table, key, id));
        // Number cells get a number and the others a text. A text typed into a number cell would
        // be refused for its value, and the case would no longer show whether the column and row
        // allow editing. 77.5 reads back from sqlite3 as the same text, so it can be compared as
        // typed.
        const bool numeric = grid->columns()[column].mask.has_value() || field == "JE" || field == "DJ" || field == "SL";
        const QString typed = numeric ? QStringLiteral("77.5") : QStringLiteral("改过");
        // The flag and setData are checked separately: the flag keeps a view from opening an
        // editor, but a direct call to setData doesn't go through the view, so the model has to
        // refuse there by itself.
        EXPECT_EQ(bool(grid->flags(grid->index(c.row, column)) & Qt::ItemIsEditable), c.accepted);
        EXPECT_EQ(grid->setData(grid->index(c.row, column), typed), c.accepted);
        const QString after = sql3(QStringLiteral("SELECT %1 FROM %2 WHERE %3=%4").arg(field, table, key, id));
        if (c.accepted) {
            EXPECT_EQ(after, typed);
            // The value written under the unprefixed name must also be readable under the ZT_
            // name, the one the pages load from.
            EXPECT_EQ(sql3(QStringLiteral("SELECT %1 FROM ZT_%2 WHERE %3=%4").arg(field, table, key, id)), typed);
            EXPECT_EQ(grid->data(grid->index(c.row, column), Qt::EditRole).toString(), typed);
        } else {
            EXPECT_EQ(after, before);
        }
    }
}

// Numbers typed into a number cell: a number is stored as a number (a
// negative one too); text, an empty cell and a value beyond range are
// refused with what was typed and the value the cell keeps, the row as it
// was on disk.
TEST_F(FramesTest, TypedNumbersAreStoredOrRefusedWithTheOldValueKept)
{
    sqlite::Connection db(m_db);
    // An own row with BJBZ 0, since the quantity SL of a locked day-work row is refused whatever
    // is typed. Its GUID lets the test find it again in the grid and on disk.
    db.execute(QStringLiteral("INSERT INTO ZYFYMXB (GUID,ZYID,XH,FYLB,FYBM,MC,DW,SL,DJ,JE,BJBZ,SXH) "
                              "VALUES ('OWNJRG',1,9,331,'331-09','杂工','工日',5,100,500,0,9)"));
    TZyxxPages pages(dmAccess());
    pages.SetZYXX(QStringLiteral("1"), QStringLiteral("1"));
    pages.cxPageZYXXChange(TZyxxPages::pgJRG);
    TPageModel* grid = pages.grid_jrg;
    grid->fetchAll();
    // Searches by GUID because the fixture's own day-work rows are in the grid too. The -1 stays
    // if the row isn't listed, and the assertion below catches that.
    int row = -1;
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->value(r, QStringLiteral("GUID")).toString() == QLatin1String("OWNJRG"))
            row = r;
    ASSERT_GE(row, 0);
    const int sl = grid->columnOf(QStringLiteral("SL"));
    // typeof puts the storage class in front, so "real:12.5" is told apart from "text:12.5", a
    // number kept as text, which would otherwise look the same.
    const QString onDisk = QStringLiteral("SELECT typeof(SL)||':'||SL FROM ZYFYMXB WHERE GUID='OWNJRG'");
    struct Case {
        const char* typed;
        const char* stored;    // on disk after the edit
        const char* said;      // "" when taken
    };
    // The cases build on each other and must stay in this order. SL starts at 5 and becomes 12.5,
    // -3, 7, 12 and then 1000 from "1e3". The eight refused entries that follow all keep 1000, on
    // disk and in their messages. The closing -0.5 shows that the cell still takes numbers after
    // refusals. Blanks around a number and full-width digits are accepted; a thousands comma and
    // hexadecimal are not.
    const Case cases[] = {
        {"12.5", "real:12.5", ""},
        {"-3", "real:-3.0", ""},
        {" 7 ", "real:7.0", ""},
        {"１２", "real:12.0", ""},
        {"1e3", "real:1000.0", ""},
        {"九百", "real:1000.0", "输入的数值不对！\n“九百”不是数值，暂定数量保留原值：1000。"},
        {"abc", "real:1000.0", "输入的数值不对！\n“abc”不是数值，暂定数量保留原值：1000。"},
        {"12..5", "real:1000.0", "输入的数值不对！\n“12..5”不是数值，暂定数量保留原值：1000。"},
        {"1,234", "real:1000.0", "输入的数值不对！\n“1,234”不是数值，暂定数量保留原值：1000。"},
        {"inf", "real:1000.0", "输入的数值不对！\n“inf”不是数值，暂定数量保留原值：1000。"},
        {"0x10", "real:1000.0", "输入的数值不对！\n“0x10”不是数值，暂定数量保留原值：1000。"},
        {"", "real:1000.0", "输入的数值不对！\n暂定数量不能为空，保留原值：1000。"},
        {"1e400", "real:1000.0", "输入的数值不对！\n“1e400”超出数值范围，暂定数量保留原值：1000。"},
        {"-0.5", "real:-0.5", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        env.prompts->clear();
        const QString before = grid->displayText(row, sl);
        // Made anew for each case and before the edit, so the count below covers this one edit.
        QSignalSpy refused(grid, &TPageModel::postFailed);
        const bool taken = grid->setData(grid->index(row, sl), QString::fromUtf8(c.typed));
        // An empty expected message stands for an accepted edit, so the one field says both
        // whether the edit is taken and what is said if it isn't.
        EXPECT_EQ(taken, *c.said == '\0');
        EXPECT_EQ(sql3(onDisk), QString::fromUtf8(c.stored));
        if (taken) {
            EXPECT_EQ(refused.count(), 0);
        } else {
            // An assertion, because the next line reads the first signal and there would be none
            // to read. Exactly one is expected, so the user isn't told twice.
            ASSERT_EQ(refused.count(), 1);
            EXPECT_EQ(refused.at(0).at(0).toString(), QString::fromUtf8(c.said));
            EXPECT_EQ(grid->displayText(row, sl), before);
        }
    }
    // A masked column of another page keeps the same rule.
    pages.cxPageZYXXChange(TZyxxPages::pgXX);
    TPageModel* xx = pages.grid_xx;
    const int jfxs = xx->columnOf(QStringLiteral("JFXS"));
    const QString rate = xx->displayText(0, jfxs);
    QString why;
    // Calls post directly, which hands the reason back through its last argument, so the wording
    // can be checked here without listening for the signal.
    EXPECT_FALSE(xx->post(0, jfxs, QStringLiteral("百分之三"), &why));
    // The kept value appears in the message as the cell displays it, through the mask, which is
    // why rate was taken from displayText.
    EXPECT_EQ(why, QStringLiteral("输入的数值不对！\n“百分之三”不是数值，费率（%）保留原值：") + rate + QStringLiteral("。"));
    EXPECT_EQ(xx->displayText(0, jfxs), rate);
}

TEST_F(FramesTest, DetailsNamesDayWorkCaptionsAndTheEstimateTotal)
{
    sqlite::Connection db(m_db);
    // Puts a line break into the name of the first bill item, which the grid shows in row 1, below
    // the heading. It is written before the page loads, so the grid reads it.
    db.execute(QStringLiteral("UPDATE ZT_FBFXQD SET XMMC=? WHERE ZYID=1 AND SJLB=2 AND XH=1"),
               {QStringLiteral("平整\r\n场地")});
    TZyxxPages pages(dmAccess());
    pages.SetZYXX(QStringLiteral("1"), QStringLiteral("1"));
    pages.showFBFX(QStringLiteral("1"), QStringLiteral("1"));
    // The first row is a division heading: both detail grids stay empty.
    ASSERT_EQ(pages.grid_fbfx->value(0, QStringLiteral("SJLB")).toInt(), 1);
    EXPECT_EQ(pages.grid_fbfxh->rowCount(), 0);
    EXPECT_FALSE(pages.grid_fbfxm->isActive());
    // Reports the focus change by hand, as no view is attached here. Row 1 is a bill item, and its
    // GUID picks the rows of both detail grids: the rows with SJLB 3 that point back to it through
    // FGUID, and its resource contents in ZT_HLB.
    pages.fbfxFocusedRecordChanged(1);
    const QString guid = pages.grid_fbfx->value(1, QStringLiteral("GUID")).toString();
    EXPECT_EQ(shownColumn(pages.grid_fbfxh, QStringLiteral("ZMID")),
              sql3(QStringLiteral("SELECT ZMID FROM ZT_FBFXQD WHERE FGUID='%1' AND SJLB=3 ORDER BY SXH").arg(guid)));
    EXPECT_EQ(shownColumn(pages.grid_fbfxm, QStringLiteral("CJBH")),
              sql3(QStringLiteral("SELECT CJBH FROM ZT_HLB WHERE FGUID='%1' ORDER BY XH").arg(guid)));
    EXPECT_EQ(pages.grid_fbfxm->rowCount(), 3);
    // Carriage return and line feed each show as a blank, so the name stays on one line with two
    // blanks in it. The value checked next keeps the break, so the change is one of display and
    // the stored name is untouched.
    EXPECT_EQ(pages.grid_fbfx->displayText(1, pages.grid_fbfx->columnOf(QStringLiteral("XMMC"))),
              QStringLiteral("平整  场地"));
    EXPECT_EQ(pages.grid_fbfx->value(1, QStringLiteral("XMMC")).toString(), QStringLiteral("平整\r\n场地"));
    // Back on the heading, the rows of the item visited before must go. If they stayed, they would
    // appear to belong to the heading.
    pages.fbfxFocusedRecordChanged(0);
    EXPECT_EQ(pages.grid_fbfxh->rowCount(), 0);
    EXPECT_EQ(pages.grid_fbfxm->rowCount(), 0);

    // The labour group's caption by the unit's norm set.
    for (const auto& [demc, caption] :
         {std::pair{"RV2008JZ", "一、人工--(08定额计日工企业管理费和利润=人工费*38%)"}, std::pair{"RV2016AZ", "一、人工"}}) {
        // The norm set is changed in the table after the unit was bound, and the caption has to
        // follow without a new binding. So it can't come from a value remembered when the unit was
        // opened.
        db.execute(QStringLiteral("UPDATE ZYXX SET DEMC=? WHERE ZYID=1"), {QString::fromLatin1(demc)});
        EXPECT_EQ(pages.jrgGroupCaption(331), QString::fromUtf8(caption));
    }
    EXPECT_EQ(pages.jrgGroupCaption(332), QStringLiteral("二、材料"));
    EXPECT_EQ(pages.jrgGroupCaption(333), QStringLiteral("三、机械"));
    // A null group value gives an empty caption rather than one of the three group names.
    EXPECT_EQ(pages.jrgGroupCaption(QString()), QString());

    // The estimate total follows each edit of the amount, 0 included.
    db.execute(QStringLiteral("INSERT INTO ZYFYB (GUID,ZYID,XH,FYMC,BZ,JE) VALUES ('E',1,99,'专业工程暂估价','ZYGCZGJ',5)"));
    // Clears the lock marks on the unit's estimate rows so that the amount can be edited below.
    db.execute(QStringLiteral("UPDATE ZYFYMXB SET BJBZ=0 WHERE ZYID=1 AND FYLB=322"));
    pages.showZYZG({}, {});
    TPageModel* zyzg = pages.grid_zyzg;
    const int je = zyzg->columnOf(QStringLiteral("JE"));
    for (const char* amount : {"777", "0"}) {
        // Each edit of row 0 must reach two places, the unit's ZYZGJHJ and the fee row marked
        // ZYGCZGJ. 777 arrives as 777.0 and then 0 as 0.0, so a total of zero replaces the old one
        // and is not passed over as if there were nothing to write.
        ASSERT_TRUE(zyzg->setData(zyzg->index(0, je), QString::fromLatin1(amount)));
        EXPECT_EQ(sql3(QStringLiteral("SELECT ZYZGJHJ FROM ZT_ZYXX WHERE ZYID=1")),
                  QString::fromLatin1(amount) + QStringLiteral(".0"));
        EXPECT_EQ(sql3(QStringLiteral("SELECT JE FROM ZT_ZYFYB WHERE ZYID=1 AND BZ='ZYGCZGJ'")),
                  QString::fromLatin1(amount) + QStringLiteral(".0"));
    }
    // Another unit's total is not touched.
    EXPECT_NE(sql3(QStringLiteral("SELECT ZYZGJHJ FROM ZT_ZYXX WHERE ZYID=2")), QStringLiteral("0.0"));
}

TEST_F(FramesTest, BindingFailuresKeepTheBinding)
{
    TZyxxPages pages(dmAccess());
    // Binds unit 2 first, so that the refusals below have a valid binding to leave in place.
    ASSERT_TRUE(pages.SetZYXX(QStringLiteral("1"), QStringLiteral("2")));
    EXPECT_FALSE(pages.SetZYXX(QStringLiteral("abc"), QStringLiteral("1")));
    EXPECT_FALSE(pages.SetZYXX(QStringLiteral("1"), QStringLiteral("x")));
    // Each call had one bad id and one good one, and neither changed the binding: a good unit id
    // is not taken over when the single project's id is bad.
    EXPECT_EQ(pages.FZYID, 2);
    // The name lookup needs the unit under its own single project.
    pages.showDWGCXX(QStringLiteral("2"), QStringLiteral("1"));
    // One message for each refusal, in the order of the calls. The last one ends with the ids that
    // were asked for, single project 2 and unit 1, which don't belong together.
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("单项工程ID错误！"), QStringLiteral("单位工程ID错误！"),
                                                    QStringLiteral("读取数据出错，标段信息有误！_2_1")}));
    EXPECT_FALSE(pages.grid_xx->isActive());
    // Pages 3 to 11 read the bound unit whatever they are given.
    pages.showZLJE(QStringLiteral("9"), QStringLiteral("9"));
    // The page was given 9 and shows a row of unit 2, the one still bound.
    EXPECT_EQ(pages.grid_zlje->value(0, QStringLiteral("ZYID")).toInt(), 2);
}

TEST_F(FramesTest, RowCommandsRenumberAndKeepLockedRows)
{
    TZyxxPages pages(dmAccess());
    pages.SetZYXX(QStringLiteral("1"), QStringLiteral("1"));
    pages.showZLJE({}, {});
    // Lists number and lock mark of each row, such as "1:1 2:0" for a locked row 1 and an unlocked
    // row 2. The inner SELECT sorts before group_concat joins, and a null mark counts as unlocked.
    const auto numbers = [&] {
        return sql3(QStringLiteral("SELECT group_concat(XH || ':' || BJBZ, ' ') FROM "
                                   "(SELECT XH, ifnull(BJBZ,0) BJBZ FROM ZT_ZYFYMXB WHERE ZYID=1 AND FYLB=31 ORDER BY XH)"));
    };
    const int page = TZyxxPages::pgZLJE;
    struct Step {
        const char* command;
        int focused;
        const char* after;
        int focus;
    };
    // Each step starts from the rows the previous one left. The new rows all have lock mark 0, so
    // the text shows the numbering but not where a row went in; the returned focus shows that, as
    // with the insert at 1. A refused delete returns -1, and "delete all" leaves the locked row,
    // numbered 1 and focused.
    const Step steps[] = {
        {"add", 0, "1:1 2:0", 1},
        {"add", 1, "1:1 2:0 3:0", 2},
        {"insert", 1, "1:1 2:0 3:0 4:0", 1},
        {"delete", 0, "1:1 2:0 3:0 4:0", -1},   // locked: refused
        {"delete", 3, "1:1 2:0 3:0", 2},        // the last row: focus the new last
        {"delete all", -1, "1:1", 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.command);
        const QString c = QString::fromLatin1(s.command);
        const int focus = c == "add"      ? pages.addRow(page, s.focused)
                          : c == "insert" ? pages.insertRow(page, s.focused)
                          : c == "delete" ? pages.deleteRow(page, s.focused)
                                          : pages.deleteAllRows(page);
        EXPECT_EQ(numbers(), QString::fromLatin1(s.after));
        EXPECT_EQ(focus, s.focus);
        // The page now shows the unprefixed table's rows.
        EXPECT_EQ(pages.grid_zlje->rowCount(), QString::fromLatin1(s.after).count(':'));
    }
    // The single refused delete is what spoke up. "delete all" passes over the locked row without
    // a message.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("不能删除当前锁定行！")});

    // Day work: a row added while a material row is focused lands after the
    // last material row and moves the machinery rows down.
    sqlite::Connection db(m_db);
    // Gives the three groups known numbers to start from: kind 331 becomes 1, 332 becomes 2 and
    // 333 becomes 3.
    db.execute(QStringLiteral("UPDATE ZYFYMXB SET XH=FYLB-330, SXH=FYLB-330 WHERE ZYID=1 AND FYLB IN (331,332,333)"));
    pages.showJRG({}, {});
    ASSERT_EQ(pages.grid_jrg->value(1, QStringLiteral("FYLB")).toInt(), 332);
    pages.addRow(TZyxxPages::pgJRG, 1);
    // The new row takes its kind from the focused material row and the next number, 332:3, and
    // machinery moves from 3 to 4. Labour and the first material row keep their numbers.
    EXPECT_EQ(sql3(QStringLiteral("SELECT group_concat(FYLB || ':' || XH, ' ') FROM (SELECT FYLB, XH FROM ZT_ZYFYMXB "
                                  "WHERE ZYID=1 AND FYLB IN (331,332,333) ORDER BY XH)")),
              QStringLiteral("331:1 332:2 332:3 333:4"));
    // Deleting needs a row; a locked one says so.
    pages.deleteRow(TZyxxPages::pgJRG, -1);
    pages.deleteRow(TZyxxPages::pgJRG, 0);
    // Skips the message left by the locked delete on the provisional sums. The day-work page uses
    // its own wording for a locked row.
    EXPECT_EQ(messages().mid(1),
              (QStringList{QStringLiteral("请选择需要删除的行"), QStringLiteral("当前行为锁定行，不能删除！")}));
}

// The material-estimate page loads, changes and shows again one set of
// rows: the resource table's kind "1", the rows the import writes.
TEST_F(FramesTest, MaterialEstimatePageLoadsAndChangesTheSameRows)
{
    TZyxxPages pages(dmAccess());
    pages.SetZYXX(QStringLiteral("1"), QStringLiteral("1"));
    // Sets the order number to 1, so that the step texts below can start from "1:1". The
    // connection is a temporary and closes at the end of the statement.
    sqlite::Connection(m_db).execute(QStringLiteral("UPDATE ZT_CJHZB SET SXH=1 WHERE ZYID=1 AND BZ1=1"));
    // Counted before any command and compared at the end. A row command that worked on the fee
    // detail table instead of the resource table would change this number.
    const QString fees = sql3(QStringLiteral("SELECT count(*) FROM ZT_ZYFYMXB"));
    const QString loader = QStringLiteral("SELECT ID FROM ZT_CJHZB WHERE ZYID=1 AND BZ1='1' ORDER BY SXH");
    pages.showCLZG({}, {});
    ASSERT_EQ(shownColumn(pages.grid_clzg, QStringLiteral("ID")), sql3(loader));
    const auto rows = [&] {
        return sql3(QStringLiteral("SELECT group_concat(SXH || ':' || ifnull(BJBZ,0), ' ') FROM "
                                   "(SELECT SXH, BJBZ FROM ZT_CJHZB WHERE ZYID=1 AND BZ1=1 ORDER BY SXH)"));
    };
    const int page = TZyxxPages::pgCLZG;
    struct Step {
        const char* command;
        int focused;
        const char* after;
    };
    // As on the provisional sums, the steps run on from one another: two rows are added, the
    // locked one can't be deleted, and "delete all" leaves just that one. The row deleted at index
    // 2 is the last of three.
    const Step steps[] = {
        {"add", 0, "1:1 2:0"},
        {"insert", 1, "1:1 2:0 3:0"},
        {"delete", 0, "1:1 2:0 3:0"},   // locked: refused
        {"delete", 2, "1:1 2:0"},
        {"delete all", -1, "1:1"},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.command);
        const QString c = QString::fromLatin1(st.command);
        if (c == "add")
            pages.addRow(page, st.focused);
        else if (c == "insert")
            pages.insertRow(page, st.focused);
        else if (c == "delete")
            pages.deleteRow(page, st.focused);
        else
            pages.deleteAllRows(page);
        EXPECT_EQ(rows(), QString::fromLatin1(st.after));
        // The page shows what its loader shows, in the loader's order.
        EXPECT_EQ(shownColumn(pages.grid_clzg, QStringLiteral("ID")), sql3(loader));
        if (c == "add") {
            // Looks at the new row while it still has SXH 2, right after the add. It must carry
            // number 2, ZGBJ 1 and both JGBJ and ZYCL 0. Joining with || gives null as soon as one
            // part is null, so a column left unset fails as well.
            EXPECT_EQ(sql3(QStringLiteral("SELECT XH || ' ' || ZGBJ || ' ' || JGBJ || ' ' || ZYCL FROM ZT_CJHZB "
                                          "WHERE ZYID=1 AND BZ1=1 AND SXH=2")),
                      QStringLiteral("2 1 0 0"));
        }
    }
    EXPECT_EQ(messages(), QStringList{QStringLiteral("不能删除当前锁定行！")});
    EXPECT_EQ(sql3(QStringLiteral("SELECT count(*) FROM ZT_ZYFYMXB")), fees);

    // After an import the page is opened again on the same rows.
    pages.showExcelImport = [](TDRType, int, const QString&, TPageModel*) {};
    const QString book = m_dir.file(QStringLiteral("book.xls"));
    suite::test::writeFile(book, "x");
    pages.importExcelFile(page, book);
    // After an import the grid reads the table without the ZT_ prefix, yet must list the same rows
    // in the same order as the loader above.
    EXPECT_EQ(pages.grid_clzg->tableName(), QStringLiteral("CJHZB"));
    EXPECT_EQ(shownColumn(pages.grid_clzg, QStringLiteral("ID")), sql3(loader));
}

TEST_F(FramesTest, ImportReopensThePageOnItsTableAndExportWritesTheGrid)
{
    TZyxxPages pages(dmAccess());
    pages.SetZYXX(QStringLiteral("1"), QStringLiteral("1"));
    pages.showFBFX(QStringLiteral("1"), QStringLiteral("1"));
    int dialogs = 0;
    QList<bool> locks;
    // Takes the place of the import dialog: it counts its calls and checks that it is given the
    // bill kind, the bound unit and the page's own grid.
    pages.showExcelImport = [&](TDRType kind, int zyid, const QString&, TPageModel* grid) {
        ++dialogs;
        EXPECT_EQ(kind, dr_FBFX);
        EXPECT_EQ(zyid, 1);
        EXPECT_EQ(grid, pages.grid_fbfx);
    };
    // Records each lock and unlock of the view, in order, for the check after the import.
    pages.lockView = [&](int, bool locked) { locks << locked; };
    // Cancelled: nothing at all; a missing file: its message.
    pages.importExcel(TZyxxPages::pgFBFX);
    // Queues the answer to the next file chooser. The call before it had nothing queued, which
    // counts as cancelling.
    env.prompts->queuePath(m_dir.file(QStringLiteral("none.xls")));
    pages.importExcel(TZyxxPages::pgFBFX);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("文件不存在，无法导入！")});
    EXPECT_EQ(dialogs, 0);
    const QString book = m_dir.file(QStringLiteral("book.xls"));
    suite::test::writeFile(book, "x");
    env.prompts->queuePath(book);
    pages.importExcel(TZyxxPages::pgFBFX);
    EXPECT_EQ(dialogs, 1);
    // Exactly one lock and one unlock over the three calls: the cancelled import and the missing
    // file left the view alone, and the real one released it again.
    EXPECT_EQ(locks, (QList<bool>{true, false}));
    EXPECT_EQ(pages.grid_fbfx->tableName(), QStringLiteral("FBFXQD"));
    // The reopened page sorts by XH from FBFXQD, where the page statement before the import sorted
    // by SXH from ZT_FBFXQD.
    EXPECT_EQ(shownColumn(pages.grid_fbfx, QStringLiteral("ZMID")),
              sql3(QStringLiteral("SELECT ZMID FROM FBFXQD WHERE ZYID=1 AND SJLB in (1, 2) ORDER BY XH")));

    // Export: the shown columns and rows, checked by LibreOffice's reading.
    SUITE_REQUIRE_TOOL("soffice");
    // The name is given without an extension; the export adds ".xls" itself, which is the file
    // looked for below.
    env.prompts->queuePath(m_dir.file(QStringLiteral("report")));
    pages.showZLJE({}, {});
    pages.exportExcel(TZyxxPages::pgZLJE);
    const QString xls = m_dir.file(QStringLiteral("report.xls"));
    ASSERT_TRUE(QFileInfo::exists(xls)) << messages().join('|').toStdString();
    // A profile of its own inside the scratch directory. With the user's profile, a LibreOffice
    // already open could take over the request and the conversion would not run in this process.
    const QString profile = QUrl::fromLocalFile(m_dir.file(QStringLiteral("office-profile"))).toString();
    // The filter options 44, 34 and 76 ask for commas, double quotes and UTF-8, which is how the
    // text is read and compared below.
    const auto r = runTool(QStringLiteral("soffice"),
                           {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                            QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                            QStringLiteral("--outdir"), m_dir.path(), xls},
                           {}, 180000);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QString csv = QString::fromUtf8(suite::test::readFile(m_dir.file(QStringLiteral("report.csv"))));
    EXPECT_TRUE(csv.startsWith(QStringLiteral("序号,项目名称,计量单位,暂定金额（元）,备注"))) << csv.toStdString();
    EXPECT_TRUE(csv.contains(QStringLiteral("暂列金额"))) << csv.toStdString();
    EXPECT_FALSE(csv.contains(QStringLiteral("ZYID")));
}

namespace {

// A section and a single project for the pages: a builder name holding
// quotes and markup, tender and bid rows, no control-price row.
void fillSection(const QString& path, const QString& jsms)
{
    // Starts from the template, without the fixture's project rows, so the pages show just the
    // rows inserted here.
    dbfixture::ProjectFixture::createTemplate(path);
    sqlite::Connection db(path);
    db.execute(QStringLiteral("INSERT INTO ZT_BDXX (XMBH,BDMC,ZBR,JSMS) VALUES ('XM-2026-01','城南学校',?,?)"),
               {QStringLiteral("A\"B建设 & <公司>"), jsms});
    // The eight values that the rows of kind 1 and kind 2 have in common, in the order in which
    // both column lists begin.
    const QString common = QStringLiteral("'招标人甲','咨询乙','张三','李四','王五','2026-03-01','赵六','2026-03-05 10:20:00'");
    db.execute(QStringLiteral("INSERT INTO ZT_BDXX_BCB (WJLX,ZBR,ZJZXR,ZBFDDB,ZJZXFDDB,BZR,BZRQ,FHR,FHRQ) VALUES (1,%1)")
                   .arg(common));
    // The figures are picked for their formatting: a trailing zero in 1234.50, more than two
    // decimals in 1000.125 and 3.456, a null, zeros and a negative amount. Changing one changes
    // the golden files.
    db.execute(QStringLiteral("INSERT INTO ZT_BDXX_BCB (WJLX,ZBR,ZJZXR,ZBFDDB,ZJZXFDDB,BZR,BZRQ,FHR,FHRQ,TBR,TBZJ,XMJL,GQ,"
                              "TBBZJ,ZLCN,DBLX,FBFXHJ,CSXMHJ,QTXMHJ,GF,SJ,AQWMSGF,ZLJE,ZGJ,ZYGCZG,ZCXTZHJ) VALUES "
                              "(2,%1,'投标人丙',1234.50,'钱七',180,0,'合格',5,1000.125,2.5,NULL,0,10,3.456,100,0.1,7,-1.5)")
                   .arg(common));
    // XMZJ is null and FBFXHJ has three decimals. The tender form shows them as 0.00 and 12.35,
    // and the web page shows the latter as 12.35 too.
    db.execute(QStringLiteral("INSERT INTO ZT_XMXX (XMID,XMMC,XMZJ,FBFXHJ,QTXMCSHJ) VALUES (5,?,NULL,12.345,1234.50)"),
               {QStringLiteral("A\"B<楼>")});
}

} // namespace

TEST_F(FramesTest, SectionAndSingleProjectPagesMatchTheirGoldenFiles)
{
    struct Case {
        int mode;
        const char* jsms;
        const char* golden;
    };
    // Pairs a work mode with a tax mode and the expected page. Mode 3 is left out because it has
    // no page; it is checked after the loop.
    const Case cases[] = {{1, "1", "bdxx_mode1.html"}, {2, "2", "bdxx_mode2.html"}, {4, "3", "bdxx_mode4.html"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        // A database for each case, as the tax mode is written into the section row itself.
        const QString path = m_dir.file(QStringLiteral("section%1.sdb").arg(c.mode));
        fillSection(path, QString::fromLatin1(c.jsms));
        sqlite::Connection db(path);
        // Compared byte for byte as UTF-8, so a changed blank or line break in the page also
        // fails.
        const QByteArray built = bdxxSectionsHtml(db, c.mode).toUtf8();
        EXPECT_EQ(built, suite::test::readFile(suite::test::fixturePath(QStringLiteral("frames/") + c.golden)));
    }
    // Reuses the database the loop made for mode 1.
    const QString path = m_dir.file(QStringLiteral("section1.sdb"));
    sqlite::Connection db(path);
    EXPECT_TRUE(bdxxSectionsHtml(db, 3).isEmpty());
    TXmxxValues v;
    ASSERT_TRUE(readXmxxValues(db, QStringLiteral("5"), &v));
    EXPECT_EQ(dxgcxxSectionHtml(v).toUtf8(), suite::test::readFile(suite::test::fixturePath(QStringLiteral("frames/dxgcxx.html"))));
    // No single project has id 7, so the reading reports failure instead of giving default values.
    EXPECT_FALSE(readXmxxValues(db, QStringLiteral("7"), &v));

    // The element is found whatever surrounds it; a template without it gives nothing.
    EXPECT_EQ(fillTemplateElement(QStringLiteral("<p><div id=\"jk_bd_bdxx\"><div>old</div></div><div>k</div></p>"),
                                  QStringLiteral("jk_bd_bdxx"), QStringLiteral("NEW")),
              QStringLiteral("<p><div id=\"jk_bd_bdxx\">NEW</div><div>k</div></p>"));
    EXPECT_TRUE(fillTemplateElement(QStringLiteral("<p></p>"), QStringLiteral("jk_bd_bdxx"), QStringLiteral("x")).isEmpty());
}

TEST_F(FramesTest, ThePagesShowTheValuesInTheirViews)
{
    const QString path = m_dir.file(QStringLiteral("section.sdb"));
    fillSection(path, QStringLiteral("2"));
    // A second TDM for the section's database; the fixture's own stays on the project.
    TDM section;
    section.connectSDB(path);
    // Declared before the frames, which keep working with it through a pointer, so that it is
    // destroyed after them.
    TWorkbenchGlobals G;
    G.gWorkMode = wmBid;
    G.gResDir = suite::test::stageDir() + QStringLiteral("/res");
    // The last argument picks the way the page is shown: false gives the web page used here, true
    // the form with edit fields that the tender test looks at.
    TFrameBD bd([&]() -> TDM& { return section; }, &G, false);
    TFrameXM xm([&]() -> TDM& { return section; }, &G, false);
    // Each page's view is made when the page is first on screen, not while
    // its frame is hidden; the load finishes in the event loop.
    const std::function<TReadOnlyPageHost*()> shows[] = {
        [&] { bd.SetBDXX_KV(); return bd.bdxx_HtPanel; },
        [&] { xm.SetXMXX(QStringLiteral("5")); return xm.dxgcxx_HtPanel; },
    };
    QWidget* frames[] = {&bd, &xm};
    QStringList pagesHtml;
    for (int i = 0; i < 2; ++i) {
        TReadOnlyPageHost* host = shows[i]();
        ASSERT_TRUE(host);
        // Lets pending events run while the frame is still hidden, so a view made too early would
        // turn up in the next check. The page text, on the other hand, must be there already.
        QCoreApplication::processEvents();
        EXPECT_EQ(host->view(), nullptr);
        EXPECT_FALSE(host->shownHtml().isEmpty());
        frames[i]->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return host->view() != nullptr; }, suite::test::kPatienceMs));
        // The view from the web pages module.
        auto* view = qobject_cast<QWebEngineView*>(host->view());
        ASSERT_TRUE(view);
        // Attached as soon as the view exists, before the event loop runs again; otherwise the end
        // of the load could pass unnoticed and the wait would run out.
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        ASSERT_TRUE(loaded.wait(20000));
        QString html;
        bool done = false;
        // toHtml answers later through the callback, so the text can't be used until done is set,
        // which the wait below sees to.
        view->page()->toHtml([&](const QString& h) { html = h; done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, suite::test::kPatienceMs));
        pagesHtml << html;
    }
    // This is the page as the browser engine writes it out again. Quote and ampersand come back as
    // entities inside one value attribute and the angle brackets stand as they were, so the name
    // arrived as text and did not turn into markup.
    EXPECT_TRUE(pagesHtml[0].contains(QStringLiteral("value=\"A&quot;B建设 &amp; <公司>\""))) << pagesHtml[0].toStdString();
    EXPECT_TRUE(pagesHtml[0].contains(QStringLiteral("value=\"1234.5\"")));
    EXPECT_TRUE(pagesHtml[0].contains(QStringLiteral("投标信息")));
    EXPECT_TRUE(pagesHtml[1].contains(QStringLiteral("value=\"12.35\"")));
    EXPECT_TRUE(pagesHtml[1].contains(QStringLiteral("安全文件施工费")));
    EXPECT_TRUE(messages().isEmpty());

    // The review grids: 序号 from 1, the texts of 来源 and 类别.
    sqlite::Connection db(path);
    // The second row of each insert carries a code outside the known ones, 9 for LY and 7 for
    // CJLB, to bring out the fallback texts.
    db.execute(QStringLiteral("INSERT INTO ZT_FBFXQD (SJLB,SXH,XMBM,LY) VALUES (11,1,'A','2'),(11,2,'B','9')"));
    db.execute(QStringLiteral("INSERT INTO ZT_CJHZB (BZ1,SXH,XH,CJLB) VALUES (4,1,'1',4),(4,2,'2',7)"));
    // The rows are inserted before the tab is selected, since selecting it is what makes its grid
    // read them.
    bd.cxPageControl1->setCurrentWidget(bd.ts_bd_psqdcsb);
    TPageModel* csb = bd.qry_gcxx_psqdcsb;
    const int ly = csb->columnOf(QStringLiteral("LY"));
    EXPECT_EQ(csb->displayText(0, 0), QStringLiteral("1"));
    EXPECT_EQ(csb->displayText(0, ly), QStringLiteral("组织措施项清单"));
    EXPECT_EQ(csb->displayText(1, ly), QStringLiteral("未定义来源"));
    bd.cxPageControl1->setCurrentWidget(bd.ts_bd_psclsbb);
    TPageModel* sbb = bd.qry_gcxx_psclsbb;
    const int cjlb = sbb->columnOf(QStringLiteral("CJLB"));
    EXPECT_EQ(sbb->displayText(0, cjlb), QStringLiteral("设备"));
    EXPECT_EQ(sbb->displayText(1, cjlb), QStringLiteral("未定义类别"));
    EXPECT_FALSE(sbb->flags(sbb->index(0, 1)) & Qt::ItemIsEditable);
}

TEST_F(FramesTest, TheTenderEditionsFormsShowTheRowsAndWriteNothing)
{
    const QString path = m_dir.file(QStringLiteral("section.sdb"));
    fillSection(path, QStringLiteral("1"));
    TDM section;
    section.connectSDB(path);
    TWorkbenchGlobals G;
    G.gWorkMode = wmTender;
    TFrameBD bd([&]() -> TDM& { return section; }, &G, true);
    bd.SetBDXX_KV();
    const QList<QGroupBox*> groups = bd.gcxx_lc_bdxx->findChildren<QGroupBox*>();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0]->title(), QStringLiteral("项目信息"));
    EXPECT_EQ(groups[1]->title(), QStringLiteral("招标信息"));
    // Joins the label texts in the order the labels were made. Each field gives two labels, its
    // caption and a mark, so "*" follows the project fields and a blank follows the tender fields.
    auto labels = [](QGroupBox* g) {
        QStringList out;
        for (QLabel* l : g->findChildren<QLabel*>())
            out << l->text();
        return out.join(QLatin1Char('|'));
    };
    EXPECT_EQ(labels(groups[0]), QStringLiteral("项目编号：|*|项目名称：|*|建设单位：|*|计税模式：|*"));
    EXPECT_EQ(labels(groups[1]), QStringLiteral("招标人：| |造价咨询人：| |招标法定代表或授权人：| |造价咨询法定代表或授权人：| |"
                                                "编制人：| |编制日期：| |复核人：| |复核日期：| "));
    QComboBox* tax = groups[0]->findChild<QComboBox*>();
    ASSERT_TRUE(tax);
    EXPECT_EQ(tax->currentText(), QStringLiteral("营业税"));
    const QString before = sql3(QStringLiteral(".dump"));
    for (QLineEdit* e : bd.gcxx_lc_bdxx->findChildren<QLineEdit*>())
        QTest::keyClicks(e, QStringLiteral("x9"));
    EXPECT_EQ(sql3(QStringLiteral(".dump")), before);

    // Without a section row the combo shows 增值税.
    sqlite::Connection(path).execute(QStringLiteral("DELETE FROM ZT_BDXX"));
    bd.SetBDXX_KV();
    // Filling the form a second time must replace the two groups. If the old ones stayed, there
    // would be four.
    EXPECT_EQ(bd.gcxx_lc_bdxx->findChildren<QGroupBox*>().size(), 2);
    EXPECT_EQ(bd.gcxx_lc_bdxx->findChild<QComboBox*>()->currentText(), QStringLiteral("增值税"));

    TFrameXM xm([&]() -> TDM& { return section; }, &G, true);
    xm.SetXMXX(QStringLiteral("5"));
    EXPECT_EQ(xm.edtXMMC->text(), QStringLiteral("A\"B<楼>"));
    EXPECT_EQ(xm.edtFbfxhj->text(), QStringLiteral("12.35"));
    EXPECT_EQ(xm.edtXMZJ->text(), QStringLiteral("0.00"));
    EXPECT_TRUE(xm.edtXMZJ->isReadOnly());
    // In this edition the values are in edit fields, so no web page host is made.
    EXPECT_FALSE(xm.dxgcxx_HtPanel);
    QStringList captions;
    for (QLabel* l : xm.findChildren<QLabel*>())
        captions << l->text();
    // The captions are compared with their trailing blanks, which are part of the label text.
    EXPECT_TRUE(captions.contains(QStringLiteral("8.安全文明施工费：  "))) << captions.join('|').toStdString();
    EXPECT_TRUE(captions.contains(QStringLiteral("2.单项工程费：      ")));
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
}

TEST_F(FramesTest, TheMainWindowShowsTheFocusedNodesPage)
{
    Tfrm_ztKzj w(quarvelEdition());
    w.FormCreate({});
    // The window gets the fixture's TDM before its first page is opened, because the pages read
    // their rows through it.
    w.dm = &dm;
    w.G.gResDir = suite::test::stageDir() + QStringLiteral("/res");
    // The single project comes first and then the unit, so this opens unit 3 of single project 2.
    w.ShowZyxxPage(QStringLiteral("2"), QStringLiteral("3"));
    EXPECT_EQ(w.pc_Main->currentWidget(), w.ts_dwgc);
    EXPECT_EQ(w.FrameZyxx->edt_xx_zymc->text(), QStringLiteral("室外道路工程"));
    EXPECT_EQ(shownColumn(w.FrameZyxx->pages.grid_xx, QStringLiteral("ID")),
              sql3(pageStatement(0, QStringLiteral("ID"), 3)));
    // Another page of the frame reads the same unit.
    w.FrameZyxx->cxPageZYXX->setCurrentWidget(w.FrameZyxx->ts_zy_jrg);
    EXPECT_EQ(shownColumn(w.FrameZyxx->pages.grid_jrg, QStringLiteral("ID")),
              sql3(pageStatement(8, QStringLiteral("ID"), 3)));
    // Day work as shown: a caption, the rows and the sum of each group.
    TDayWorkRows* dayWork = w.FrameZyxx->dayWorkRows;
    // Three groups with one row each make nine shown rows: caption, row and sum, three times over.
    // Captions are at 0, 3 and 6, rows at 1, 4 and 7, sums at 2, 5 and 8, so shown row 4 is row 1
    // of the grid underneath.
    ASSERT_EQ(dayWork->rowCount(), 9);
    const int je = w.FrameZyxx->pages.grid_jrg->columnOf(QStringLiteral("JE"));
    EXPECT_EQ(dayWork->index(0, 0).data().toString(), QStringLiteral("一、人工--(08定额计日工企业管理费和利润=人工费*38%)"));
    EXPECT_EQ(dayWork->index(3, 0).data().toString(), QStringLiteral("二、材料"));
    // The cast removes the ".0" that sqlite3 would print, as the sum is shown without decimals. It
    // fits as long as the labour amounts add up to a whole number.
    EXPECT_EQ(dayWork->index(2, je).data().toString(),
              sql3(QStringLiteral("SELECT CAST(sum(JE) AS INTEGER) FROM ZT_ZYFYMXB WHERE ZYID=3 AND FYLB=331")));
    EXPECT_EQ(dayWork->sourceRow(4), 1);
    EXPECT_FALSE(dayWork->flags(dayWork->index(0, 1)) & Qt::ItemIsEditable);
    // An edit in shown row 4 must reach the material row underneath and be stored there as a
    // number, 9.0. Without the mapping of rows it would land in another group.
    EXPECT_TRUE(dayWork->setData(dayWork->index(4, w.FrameZyxx->pages.grid_jrg->columnOf(QStringLiteral("DJ"))), 9));
    EXPECT_EQ(sql3(QStringLiteral("SELECT DJ FROM ZT_ZYFYMXB WHERE ZYID=3 AND FYLB=332")), QStringLiteral("9.0"));

    w.ShowXmxxPage(QStringLiteral("1"));
    EXPECT_EQ(w.pc_Main->currentWidget(), w.ts_dxgc);
    EXPECT_TRUE(w.FrameXmxx->dxgcxx_HtPanel->shownHtml().contains(QStringLiteral("value=\"教学楼\"")));
    w.ShowBdxxPage();
    EXPECT_EQ(w.pc_Main->currentWidget(), w.ts_bdxx);
    EXPECT_TRUE(w.FrameBdxx->bdxx_HtPanel->shownHtml().contains(QStringLiteral("城南学校改扩建工程")));
    // Checked before the last part, so the single message expected at the end can't have come from
    // showing the pages.
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();

    // The frame's default rows of a new unit project, and its checked ids.
    sqlite::Connection db(m_db);
    db.execute(QStringLiteral("INSERT INTO ZYXX (XMID,ZYID,ZYMC,DEMC) VALUES (1,9,'新单位','RV2016JZZS')"));
    // The unit has just been inserted without fee rows, so whatever the count below finds was
    // written by this call.
    w.FrameZyxx->InsertDWGCXXHZMRX(QStringLiteral("1"), QStringLiteral("9"));
    EXPECT_NE(sql3(QStringLiteral("SELECT count(*) FROM ZT_ZYFYB WHERE ZYID=9")), QStringLiteral("0"));
    // A negative unit id is refused with a message that names both ids as they were given.
    w.FrameZyxx->InsertDWGCXXHZMRX(QStringLiteral("1"), QStringLiteral("-1"));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("单项工程ID或者单位工程ID值错误！_1_-1")});
}
