// The bid composer's unit-project pages on bid databases of the project
// fixture (units 1 and 2 with 2016 norms, unit 3 with 2008 norms): the rows
// and columns of the eleven pages, the edit checks, the amount write-back,
// the day-work rules, the rate display and delete-all; every row check
// reads the database back with sqlite3.

#include "boq/forms/BidUnitFrame.h"
#include "boq/forms/FrameTbwj.h"
#include "boq/pricedbill/BidUnitPages.h"
#include "boq/pricedbill/TDM.h"
#include "platform/Prompter.h"
#include "tests/pricedbill/PricedBillFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace suite::test;
using boq::TBidZyxxPages;

// Texts readable in failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Works mostly on TBidZyxxPages without any widgets: SetUp() connects the TDM to a fresh bid
// database, change() prepares rows on a second connection, bind() attaches the pages to a unit,
// and sqlite3() reads back what was committed. The tests that need real widgets disconnect the TDM
// first and let a TFrameTBWJ open the file. Grids hold what they last loaded, so rows changed
// behind them show only after the page is loaded again.
class UnitPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto p = std::make_unique<platform::ScriptedPrompter>();
        prompter = p.get();
        platform::Prompter::setInstance(std::move(p));
        // The folder must be there before the database is made, since SQLite does not create
        // folders.
        QDir(dir.path()).mkpath(QStringLiteral("resources/gclqd"));
        pricedbilltest::makeBidDatabase(database());
        dm.connectSDB(database());
    }
    void TearDown() override { platform::Prompter::setInstance(nullptr); }

    QString database() const { return dir.file(QStringLiteral("resources/gclqd/0123456789ABCDEF0123456789ABCDEF.sdb")); }
    // Gives the whole output as one string with rows separated by line breaks. trimmed() removes
    // the last line break and also blanks at either end, which matters when a stored text itself
    // ends in a blank.
    QString sqlite3(const QString& sql) const
    {
        const ToolResult r = runTool(QStringLiteral("sqlite3"), {database(), sql});
        return QString::fromUtf8(r.out).trimmed();
    }
    // Runs a script of several statements on a short-lived connection of its own, so the changes
    // are committed and visible to the pages' connection at its next read.
    void change(const QString& sql) { sqlite::Connection(database()).executeScript(sql); }
    // Both calls are needed, in this order: SetZYXX() takes the keys and showDWGCXX() then fills
    // the unit's first page. A failed ASSERT leaves only this helper, not the test that called it.
    void bind(TBidZyxxPages& pages, const char* xmid, const char* zyid)
    {
        ASSERT_TRUE(pages.SetZYXX(QString::fromLatin1(xmid), QString::fromLatin1(zyid)));
        ASSERT_TRUE(pages.showDWGCXX(QString::fromLatin1(xmid), QString::fromLatin1(zyid)));
    }
    // Gives one field of all rows as stored, not as displayed, in the form sqlite3() returns for a
    // single-column SELECT. fetchAll() comes first because the model may load its rows in
    // portions, and it is not const, hence the cast.
    static QString column(const cost::TPageModel* m, const char* field)
    {
        QStringList out;
        const_cast<cost::TPageModel*>(m)->fetchAll();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->value(r, QString::fromLatin1(field)).toString();
        return out.join(QLatin1Char('\n'));
    }
    // Compares as text, so the number 2 finds a field holding "2". The first match wins, and -1
    // means none; a caller that goes on with the row should check for that first.
    static int rowWhere(const cost::TPageModel* m, const char* field, const QVariant& value)
    {
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->value(r, QString::fromLatin1(field)).toString() == value.toString())
                return r;
        return -1;
    }

    // The directory is declared first and therefore destroyed last, after the TDM that has a
    // database open in it.
    ScratchDir dir;
    boq::TDM dm;
    platform::ScriptedPrompter* prompter = nullptr;
};

// Captions and fields as the page lists them: "caption=FIELD" for shown
// columns (with "*" when read-only), "FIELD" for hidden ones after ";".
QString layout(const cost::TPageModel* m)
{
    // Each list keeps the model's order, but the place of a hidden column between shown ones is
    // lost; tests that address columns by number have to count the hidden ones too.
    QStringList shown, hidden;
    for (const cost::TGridColumn& c : m->columns())
        if (c.hidden)
            hidden << c.field;
        else
            shown << c.caption + QLatin1Char('=') + c.field + (c.readOnly ? QStringLiteral("*") : QString());
    return shown.join(QLatin1Char(',')) + QLatin1Char(';') + hidden.join(QLatin1Char(','));
}

} // namespace

TEST_F(UnitPagesTest, EachPageListsItsRowsAndColumns)
{
    // One row name the total-price measure's base: "%" and "_" match only
    // themselves.
    change(QStringLiteral(
        "UPDATE ZYFYMXB SET MC='a_c' WHERE ZYID=1 AND FYLB=21 AND XH='2';"
        "UPDATE ZYFYMXB SET MC='费%' WHERE ZYID=1 AND FYLB=21 AND XH='3';"
        "INSERT INTO ZYFYB (ZYID, XH, FYMC, JFJS) VALUES (1, '97', '规费用', 'WRONG'), (1, '98', 'xabc', 'WRONG'),"
        " (1, '99', '其中：a_c', 'RIGHT');"));
    // The pages get a function that returns the TDM. It captures the fixture, so the pages must
    // not outlive the test.
    TBidZyxxPages pages([this] { return &dm; });
    bind(pages, "1", "1");
    struct Case {
        int page;
        const char* keyField;
        const char* sql;    // the same rows by sqlite3
        const char* columns;
    };
    // XH is text, so sorting by it alone would put "10" before "2". The statements therefore sort
    // by its number first and by the text second, which settles rows such as "1" and "1a" that
    // give the same number.
    const Case cases[] = {
        {TBidZyxxPages::pgXX, "ID", "SELECT ID FROM ZYFYB WHERE ZYID=1 ORDER BY CAST(XH AS INTEGER), XH",
         "序号=XH*,编码=FYBM*,汇总内容=FYMC*,计算基数=JFJS*,费率=JFXS*,金额（元）=JE;FYLB,BJBZ,FLTBBZ,BJBZ,ZYID"},
        {TBidZyxxPages::pgFBFX, "ZMID",
         "SELECT ZMID FROM FBFXQD WHERE ZYID=1 AND SJLB IN (1,2) ORDER BY CAST(XH AS INTEGER), XH",
         "类型=SJLB,项目编码=XMBM,项目名称=XMMC,项目特征描述=XMTZ,计量单位=JLDW,工程量=GCSL,综合单价=QDZHDJ,暂估价=ZGJ,"
         "合价=HJ,未计价材料费=WJJC,单价人工费=QDRGF,单价材料费=QDCLF,单价机械费=QDJXF,单价管理费=QDGLF,单价利润=QDLR,"
         "综合工日=ZHGR;XH,BJBZ"},
        {TBidZyxxPages::pgDJCS, "ZMID", "SELECT ZMID FROM FBFXQD WHERE ZYID=1 AND SJLB=4 ORDER BY CAST(XH AS INTEGER), XH",
         "项目编码=XMBM,项目名称=XMMC,项目特征描述=XMTZ,计量单位=JLDW,数量=GCSL,综合单价=QDZHDJ,暂估价=ZGJ,合价（元）=HJ,"
         "单价人工费=QDRGF,单价材料费=QDCLF,单价机械费=QDJXF,单价管理费=QDGLF,单价利润=QDLR,综合工日=ZHGR;XH,BJBZ"},
        {TBidZyxxPages::pgZJCS, "ID", "SELECT ID FROM ZYFYMXB WHERE ZYID=1 AND FYLB=21 ORDER BY CAST(XH AS INTEGER), XH",
         "序号=XH,项目编码=FYBM,项目名称=MC,计算基础=JFJS,计量单位=DW,基数值=SL,费率=DJ,金额（元）=JE;FYLB,ZYID,BJBZ"},
        {TBidZyxxPages::pgQTXM, "ID",
         "SELECT ID FROM QTXMQD WHERE ZYID=1 AND FYLB NOT IN (3,4,5) ORDER BY CAST(XH AS INTEGER), XH",
         "序号=XH,项目名称=XMMC,计量单位=JLDW,金额（元）=HJ;BJ,ZYID,FYLB,SL,ZHDJ,BJBZ"},
        {TBidZyxxPages::pgZLJE, "ID", "SELECT ID FROM ZYFYMXB WHERE ZYID=1 AND FYLB=31 ORDER BY CAST(XH AS INTEGER), XH",
         "序号=XH,项目名称=MC,计量单位=DW,暂定金额（元）=JE,备注=BZ;ZYID,FYLB,FYBM,SL,DJ,BJBZ"},
        {TBidZyxxPages::pgCLZG, "ID", "SELECT ID FROM ZYFYMXB WHERE ZYID=1 AND FYLB=321 ORDER BY CAST(XH AS INTEGER), XH",
         "序号=XH,编码=FYBM,材料名称、规格、型号=MC,计量单位=DW,单价（元）=DJ,备注=BZ;ZYID,FYLB,SL,JE,BJBZ"},
        {TBidZyxxPages::pgZYZG, "ID", "SELECT ID FROM ZYFYMXB WHERE ZYID=1 AND FYLB=322 ORDER BY CAST(XH AS INTEGER), XH",
         "序号=XH,工程名称=MC,工程内容=BZ,金额（元）=JE;ZYID,FYLB,FYBM,DW,SL,DJ,BJBZ"},
        {TBidZyxxPages::pgJRG, "ID",
         "SELECT ID FROM ZYFYMXB WHERE ZYID=1 AND FYLB IN (331,332,333) ORDER BY CAST(XH AS INTEGER), XH",
         "序号=XH,项目名称=MC,单位=DW,暂定数量=SL,综合单价=DJ,合价=JE,备注=BZ;ZYID,FYLB,FYBM,BJBZ"},
        {TBidZyxxPages::pgFWF, "ID", "SELECT ID FROM ZYFYMXB WHERE ZYID=1 AND FYLB=34 ORDER BY CAST(XH AS INTEGER), XH",
         "序号=XH,项目名称=MC,项目价值（元）=SL,服务内容=BZ,费率=DJ,金额（元）=JE;ZYID,FYLB,FYBM,DW,BJBZ"},
        {TBidZyxxPages::pgRCJ, "ID", "SELECT ID FROM CJHZB WHERE ZYID=1 AND ZYCL=1 ORDER BY CAST(XH AS INTEGER), XH",
         "序号=XH,材料编码=CJBH,材料名称=CJMC,规格型号=GG,单位=DW,数量=HL,单价=SCJ;ZYID,CJLB,ZYCL,BJBZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(TBidZyxxPages::pageCaptions()[c.page].toStdString());
        // Changing to a page is what loads its grid, so this has to come before anything is read
        // from it.
        pages.cxPageZYXXChange(c.page);
        const cost::TPageModel* grid = pages.pageGrid(c.page);
        const QString expected = sqlite3(QString::fromUtf8(c.sql));
        // An empty page would match an empty result and prove nothing, so the fixture must have
        // rows for every page.
        EXPECT_FALSE(expected.isEmpty());
        EXPECT_EQ(column(grid, c.keyField), expected);
        EXPECT_EQ(layout(grid), QString::fromUtf8(c.columns));
        EXPECT_EQ(grid->editable(), c.page == TBidZyxxPages::pgXX || c.page == TBidZyxxPages::pgFBFX
                                        || c.page == TBidZyxxPages::pgDJCS || c.page == TBidZyxxPages::pgJRG);
    }
    // The base of each total-price measure.
    pages.cxPageZYXXChange(TBidZyxxPages::pgZJCS);
    // The base comes from the ZYFYB row whose FYMC contains the measure's name. As a LIKE pattern
    // "a_c" would also fit "xabc", and "费%" would fit "规费用", both marked WRONG. Taken literally,
    // "a_c" is found only in "其中：a_c", and "费%" is found nowhere, so its base must be null.
    EXPECT_EQ(pages.grid_zjcs->value(rowWhere(pages.grid_zjcs, "MC", "a_c"), QStringLiteral("JFJS")).toString(), "RIGHT");
    const int percent = rowWhere(pages.grid_zjcs, "MC", QStringLiteral("费%"));
    ASSERT_GE(percent, 0);
    EXPECT_TRUE(pages.grid_zjcs->value(percent, QStringLiteral("JFJS")).isNull());
    // The lower grid follows the focused item; the drop-downs show names.
    pages.cxPageZYXXChange(TBidZyxxPages::pgFBFX);
    const int item = rowWhere(pages.grid_fbfx, "SJLB", 2);
    // Called directly because there is no view here to report the focus change; the lower grid is
    // loaded by this call.
    pages.fbfxFocusedRecordChanged(item);
    const QString zmid = pages.grid_fbfx->value(item, QStringLiteral("ZMID")).toString();
    EXPECT_EQ(column(pages.grid_fbfxh, "HLID"), sqlite3(QStringLiteral("SELECT HLID FROM HLB WHERE ZMID=%1 ORDER BY XH").arg(zmid)));
    EXPECT_EQ(pages.grid_fbfxh->displayText(0, pages.grid_fbfxh->columnOf(QStringLiteral("CJLB"))), QStringLiteral("人工"));
    // Names on one line.
    EXPECT_EQ(pages.grid_fbfx->displayText(item, 4), QStringLiteral("1.部位：基础 2.做法：详见设计图纸"));
    EXPECT_TRUE(prompter->messages().isEmpty());
}

TEST_F(UnitPagesTest, EditChecksByPageColumnAndLock)
{
    // BJBZ=0 marks a row as the bidder's own, 1 as locked. Afterwards item 010501001001, the
    // unit's measure items and its materials day work are free, while item 010101001001 and the
    // labour day work stay locked.
    change(QStringLiteral("UPDATE FBFXQD SET BJBZ=0 WHERE ZYID=1 AND XMBM='010501001001';"
                          "UPDATE FBFXQD SET BJBZ=0 WHERE ZYID=1 AND SJLB=4;"
                          "UPDATE ZYFYMXB SET BJBZ=0 WHERE ZYID=1 AND FYLB=332;"));
    TBidZyxxPages pages([this] { return &dm; });
    bind(pages, "1", "1");
    // Loads the remaining grids so that rows can be looked up in them; the first one was already
    // filled by bind().
    for (int p = 1; p < TBidZyxxPages::kPageCount; ++p)
        pages.cxPageZYXXChange(p);
    const int lockedItem = rowWhere(pages.grid_fbfx, "XMBM", "010101001001");
    const int ownItem = rowWhere(pages.grid_fbfx, "XMBM", "010501001001");
    const int lockedWork = rowWhere(pages.grid_jrg, "FYLB", 331);
    const int ownWork = rowWhere(pages.grid_jrg, "FYLB", 332);
    struct Case {
        cost::TPageModel* grid;
        int row;
        const char* accepted;   // one character per declared column: 1 accepted
        bool blobReadOnly;      // after asking for column 3 (names)
    };
    // Positions count every declared column, hidden ones included. On the bill page column 0 is
    // the hidden XH, so 3 is the name, 5 the unit, 7 the unit price and 17 the hidden BJBZ. For
    // the locked item only columns 7 to 10 are accepted; the bidder's own item takes 0 to 10, but
    // the price parts from 11 on are refused for both.
    const Case cases[] = {
        {pages.grid_xx, 0, "00000100000", false},
        {pages.grid_fbfx, lockedItem, "000000011110000000", true},   // names: read-only pop-up
        {pages.grid_fbfx, ownItem, "111111111110000000", false},
        {pages.grid_djcs, 0, "1111111111111111", false},
        {pages.grid_jrg, lockedWork, "00001110000", false},
        {pages.grid_jrg, ownWork, "01111110000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid->name().toStdString() + " row " + std::to_string(c.row));
        QString got;
        // A hidden column that accepts gets an "h" only for the moment; the next loop overwrites
        // every hidden position with the expected character.
        for (int col = 0; col < c.grid->columnCount(); ++col)
            got += c.grid->canEdit(c.row, col) && !c.grid->columns()[col].hidden ? QLatin1Char('1')
                   : c.grid->columns()[col].hidden && c.grid->canEdit(c.row, col) ? QLatin1Char('h') : QLatin1Char('0');
        // Hidden columns are not shown; the rule's own answer for them does not matter.
        for (int col = 0; col < c.grid->columnCount(); ++col)
            if (c.grid->columns()[col].hidden)
                got[col] = c.accepted[col];
        EXPECT_EQ(got, QString::fromLatin1(c.accepted));
        // canEdit() also sets FBlobReadOnly for the cell it was asked about. The loop above ended
        // on the last column, so column 3 has to be asked again before the flag is read.
        c.grid->canEdit(c.row, 3);
        EXPECT_EQ(pages.FBlobReadOnly, c.blobReadOnly);
    }
    // The locked measure item: its code, unit and quantity refuse, its price takes input.
    change(QStringLiteral("UPDATE FBFXQD SET BJBZ=1 WHERE ZYID=1 AND SJLB=4"));
    // The grid still holds the old BJBZ values, so the page is loaded again for the lock to take
    // effect.
    pages.cxPageZYXXChange(TBidZyxxPages::pgDJCS);
    // Covers columns 1 to 8. The last three accept input: the unit price, the provisional price
    // and the total.
    QString measure;
    for (int col = 1; col < 9; ++col)
        measure += pages.grid_djcs->canEdit(0, col) ? QLatin1Char('1') : QLatin1Char('0');
    EXPECT_EQ(measure, QStringLiteral("00000111"));
    // This page has no SJLB column, so the name is column 2 here and not 3 as on the bill page.
    pages.grid_djcs->canEdit(0, 2);
    EXPECT_TRUE(pages.FBlobReadOnly);

    // Read-only pages refuse every cell.
    for (int p : {TBidZyxxPages::pgZJCS, TBidZyxxPages::pgQTXM, TBidZyxxPages::pgZLJE, TBidZyxxPages::pgCLZG,
                  TBidZyxxPages::pgZYZG, TBidZyxxPages::pgFWF, TBidZyxxPages::pgRCJ}) {
        cost::TPageModel* g = pages.pageGrid(p);
        for (int col = 0; col < g->columnCount(); ++col)
            EXPECT_FALSE(g->flags(g->index(0, col)) & Qt::ItemIsEditable) << p << " " << col;
    }

    // A refused edit changes nothing: the locked item's unit and labour price, day work's 序号.
    const QString before = sqlite3(QStringLiteral("SELECT * FROM FBFXQD WHERE ZYID=1; SELECT * FROM ZYFYMXB WHERE ZYID=1"));
    // setData() has to apply the same rule as canEdit(), because it can be called without an
    // editor ever being opened. Column 11, the labour price, is tried on the bidder's own item,
    // where even the missing lock does not help.
    EXPECT_FALSE(pages.grid_fbfx->setData(pages.grid_fbfx->index(lockedItem, 5), QStringLiteral("km")));
    EXPECT_FALSE(pages.grid_fbfx->setData(pages.grid_fbfx->index(ownItem, 11), QStringLiteral("9")));
    EXPECT_FALSE(pages.grid_fbfx->setData(pages.grid_fbfx->index(lockedItem, 3), QStringLiteral("新名称")));
    EXPECT_FALSE(pages.grid_jrg->setData(pages.grid_jrg->index(ownWork, 0), QStringLiteral("7")));
    EXPECT_FALSE(pages.grid_zlje->setData(pages.grid_zlje->index(0, 3), QStringLiteral("7")));
    EXPECT_EQ(sqlite3(QStringLiteral("SELECT * FROM FBFXQD WHERE ZYID=1; SELECT * FROM ZYFYMXB WHERE ZYID=1")), before);
    // An accepted one is stored.
    EXPECT_TRUE(pages.grid_fbfx->setData(pages.grid_fbfx->index(lockedItem, 7), QStringLiteral("6.25")));
    EXPECT_EQ(sqlite3(QStringLiteral("SELECT QDZHDJ FROM FBFXQD WHERE ZYID=1 AND XMBM='010101001001'")), "6.25");
}

TEST_F(UnitPagesTest, AmountWriteBackInTheRowsTransaction)
{
    // BZ holds the code that ties a row to a total of the unit. "ZLJE" leads to ZYXX.ZLJEHJ; the
    // empty code and "XYZ" lead nowhere. The rows are inserted before bind() so that the grid
    // loads them.
    change(QStringLiteral("INSERT INTO ZYFYB (ZYID, XH, FYMC, BZ, JE, BJBZ) VALUES (1, '90', '暂列金额', 'ZLJE', 0, 2),"
                          " (1, '91', '空', '', 0, 2), (1, '92', '未知', 'XYZ', 0, 2)"));
    TBidZyxxPages pages([this] { return &dm; });
    bind(pages, "1", "1");
    cost::TPageModel* g = pages.grid_xx;
    const int je = g->columnOf(QStringLiteral("JE"));
    const int zlje = rowWhere(g, "BZ", "ZLJE");
    ASSERT_GE(zlje, 0);
    // One edit has to write two tables: JE in the row itself and ZLJEHJ in the unit's row.
    EXPECT_TRUE(g->setData(g->index(zlje, je), QStringLiteral("12.5")));
    EXPECT_EQ(sqlite3(QStringLiteral("SELECT ZLJEHJ FROM ZYXX WHERE ZYID=1; SELECT JE FROM ZYFYB WHERE ZYID=1 AND BZ='ZLJE'")),
              "12.5\n12.5");

    // Rows without a known code change only their own amount.
    const QString units = sqlite3(QStringLiteral("SELECT * FROM ZYXX"));
    for (const char* bz : {"", "XYZ"}) {
        EXPECT_TRUE(g->setData(g->index(rowWhere(g, "BZ", QString::fromLatin1(bz)), je), QStringLiteral("7")));
        // sqlite3 prints a REAL with its decimal point, so the entered 7 comes back as "7.0".
        EXPECT_EQ(sqlite3(QStringLiteral("SELECT JE FROM ZYFYB WHERE ZYID=1 AND BZ='%1'").arg(QLatin1String(bz))), "7.0");
    }
    EXPECT_EQ(sqlite3(QStringLiteral("SELECT * FROM ZYXX")), units);

    // Not a number: refused, nothing written.
    EXPECT_FALSE(g->setData(g->index(zlje, je), QStringLiteral("abc")));
    EXPECT_EQ(sqlite3(QStringLiteral("SELECT ZLJEHJ FROM ZYXX WHERE ZYID=1; SELECT JE FROM ZYFYB WHERE ZYID=1 AND BZ='ZLJE'")),
              "12.5\n12.5");

    // The unit's total cannot be written: the row's amount stays too.
    change(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON ZT_ZYXX BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // The trigger lets the write to ZYFYB pass and stops the one to ZYXX. The amount can therefore
    // stay at 12.5 only if both writes share one transaction that is rolled back as a whole.
    prompter->clear();
    EXPECT_FALSE(g->setData(g->index(zlje, je), QStringLiteral("20")));
    EXPECT_EQ(sqlite3(QStringLiteral("SELECT ZLJEHJ FROM ZYXX WHERE ZYID=1; SELECT JE FROM ZYFYB WHERE ZYID=1 AND BZ='ZLJE'")),
              "12.5\n12.5");
    // The model must not keep the refused 20 either, or the grid would differ from the database.
    EXPECT_EQ(g->value(zlje, QStringLiteral("JE")).toDouble(), 12.5);
}

TEST_F(UnitPagesTest, AmountEditorWritesOnlyWhenTheEditEnds)
{
    change(QStringLiteral("INSERT INTO ZYFYB (ZYID, XH, FYMC, BZ, JE, BJBZ) VALUES (1, '90', '暂列金额', 'ZLJE', 0, 2)"));
    TFrameTBWJ frame;
    QString file = QStringLiteral("resources/gclqd/0123456789ABCDEF0123456789ABCDEF.sdb");
    // SetUp() connected the TDM itself; here the frame is to open the same file through
    // InitQDXX(), so that connection is closed first.
    dm.disconnectSDB();
    frame.dm = &dm;
    frame.bidBillDbFile = &file;
    ASSERT_TRUE(frame.InitQDXX(dir.path()));
    frame.resize(1000, 700);
    frame.show();
    frame.FrameZyxx->SetZYXX(QStringLiteral("1"), QStringLiteral("1"));
    frame.FrameZyxx->showDWGCXX(QStringLiteral("1"), QStringLiteral("1"));
    QTableView* view = frame.FrameZyxx->views[TBidZyxxPages::pgXX];
    cost::TPageModel* g = frame.FrameZyxx->pages.grid_xx;
    const QModelIndex cell = g->index(rowWhere(g, "BZ", "ZLJE"), g->columnOf(QStringLiteral("JE")));
    // The state before any edit: JE was inserted as 0 and ZLJEHJ is set to 0 below, so both lines
    // are known whatever the fixture holds.
    const QString stored = QStringLiteral("0.0\n0.0");
    const QString sql = QStringLiteral("SELECT ZLJEHJ FROM ZYXX WHERE ZYID=1; SELECT JE FROM ZYFYB WHERE ZYID=1 AND BZ='ZLJE'");
    change(QStringLiteral("UPDATE ZYXX SET ZLJEHJ=0 WHERE ZYID=1"));

    // Typing, then Esc: nothing written.
    view->setCurrentIndex(cell);
    view->edit(cell);
    // indexWidget() returns the editor that is open on the cell; the cast gives null if none is
    // open or if it is not a line edit, which the ASSERT catches.
    auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(cell));
    ASSERT_TRUE(editor);
    // The editor opens with the present amount, and typed keys would be added to it.
    editor->clear();
    QTest::keyClicks(editor, QStringLiteral("12.5"));
    // Checked while the editor is still open, so a write on each keystroke would be caught here
    // and not be hidden by Esc.
    EXPECT_EQ(sqlite3(sql), stored);
    QTest::keyClick(editor, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(sqlite3(sql), stored);

    // Letters cannot be typed into the amount.
    view->edit(cell);
    // The earlier editor was closed by Esc, so the pointer has to be fetched again after each
    // edit().
    editor = qobject_cast<QLineEdit*>(view->indexWidget(cell));
    ASSERT_TRUE(editor);
    editor->clear();
    QTest::keyClicks(editor, QStringLiteral("abc"));
    EXPECT_TRUE(editor->text().isEmpty());
    QTest::keyClick(editor, Qt::Key_Escape);
    QApplication::processEvents();

    // Typing and Enter: written once the edit ends.
    view->edit(cell);
    editor = qobject_cast<QLineEdit*>(view->indexWidget(cell));
    ASSERT_TRUE(editor);
    editor->clear();
    QTest::keyClicks(editor, QStringLiteral("12.5"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Qt's delegate commits on Return through a queued call, so nothing is written until events
    // are processed.
    QApplication::processEvents();
    EXPECT_EQ(sqlite3(sql), QStringLiteral("12.5\n12.5"));
}

TEST_F(UnitPagesTest, DayWorkByNormEdition)
{
    const QString rows = QStringLiteral(
        "DELETE FROM ZT_ZYFYMXB WHERE ZYID=%1 AND FYLB IN (331,332,333);"
        "INSERT INTO ZYFYMXB (ZYID, XH, FYLB, MC, JE, BJBZ) VALUES (%1, '1', 331, '普工', 100, 1), (%1, '2', 331, '技工', 200, 1),"
        " (%1, '3', 332, '水泥', 50, 1);");
    // arg() replaces every %1 in the script, so units 3 and 1 get identical rows and differ only
    // in their norm edition.
    change(rows.arg(3) + rows.arg(1));
    TBidZyxxPages pages([this] { return &dm; });

    bind(pages, "2", "3");
    EXPECT_EQ(pages.FZyxx_DELB, cost::zdeRV2008);
    pages.cxPageZYXXChange(TBidZyxxPages::pgJRG);
    // The labour rows give 100 + 200 = 300, and 38% of that is 114. With 50 for materials the sum
    // is 300 + 50 + 114 = 464.
    EXPECT_DOUBLE_EQ(pages.jrgFooterSum(), 464);
    EXPECT_EQ(pages.jrgGroupText(331), QStringLiteral("管理费和利润：114"));
    // Only labour carries the surcharge, so the materials group has no text.
    EXPECT_EQ(pages.jrgGroupText(332), QString());
    EXPECT_EQ(pages.jrgFooterNote(), QStringLiteral("(08定额合计值含管理费和利润)"));
    EXPECT_EQ(pages.jrgGroupCaption(331), QStringLiteral("一、人工--(08定额计日工企业管理费和利润=人工费*38%)"));
    EXPECT_EQ(pages.jrgGroupCaption(332), QStringLiteral("二、材料"));
    EXPECT_EQ(pages.jrgGroupCaption(333), QStringLiteral("三、机械"));
    EXPECT_EQ(pages.jrgGroupCaption(21), QString());
    // The grid as shown: caption, rows, sum with the group's text under 备注.
    cost::TDayWorkRows* shown = pages.jrgRows;
    // Row 0 is the labour caption, 1 and 2 its rows, 3 its sum; 4 is the materials caption, 5 its
    // row, 6 its sum. The machines have no rows and therefore get no caption or sum.
    ASSERT_EQ(shown->rowCount(), 7);
    EXPECT_TRUE(shown->isCaption(0));
    EXPECT_TRUE(shown->isFooter(3));
    EXPECT_EQ(shown->index(3, 5).data().toString(), QStringLiteral("300"));
    EXPECT_EQ(shown->index(3, 6).data().toString(), QStringLiteral("管理费和利润：114"));
    EXPECT_EQ(shown->index(6, 6).data().toString(), QString());

    // The same pages object is bound to a unit of the other edition, so everything left from 2008
    // must go: the sum is the plain 100 + 200 + 50 = 350, without notes.
    bind(pages, "1", "1");
    EXPECT_EQ(pages.FZyxx_DELB, cost::zdeRV2016);
    pages.cxPageZYXXChange(TBidZyxxPages::pgJRG);
    EXPECT_DOUBLE_EQ(pages.jrgFooterSum(), 350);
    EXPECT_EQ(pages.jrgGroupText(331), QString());
    EXPECT_EQ(pages.jrgFooterNote(), QString());
    EXPECT_EQ(pages.jrgGroupCaption(331), QStringLiteral("一、人工"));

    // No unit row: no edition, plain sums.
    ASSERT_TRUE(pages.SetZYXX(QStringLiteral("1"), QStringLiteral("77")));
    // SetZYXX() succeeds for any numeric keys, even without a matching row, so the edition of the
    // unit shown before must not remain in force.
    EXPECT_EQ(pages.FZyxx_DELB, cost::zdeNull);
    EXPECT_EQ(pages.jrgGroupText(331), QString());
}

TEST_F(UnitPagesTest, RateShownOnlyForFlagOne)
{
    // The five rows have the same rate and differ only in FLTBBZ. The flag has to be exactly "1":
    // the variant with a trailing blank, the empty text and NULL all hide the rate.
    change(QStringLiteral("DELETE FROM ZT_ZYFYB WHERE ZYID=1;"
                          "INSERT INTO ZYFYB (ZYID, XH, FYMC, JFXS, FLTBBZ) VALUES (1,'1','a',3.5,'1'), (1,'2','b',3.5,'0'),"
                          " (1,'3','c',3.5,''), (1,'4','d',3.5,'1 '), (1,'5','e',3.5,NULL)"));
    TBidZyxxPages pages([this] { return &dm; });
    bind(pages, "1", "1");
    QStringList rates;
    // Column 4 is the rate; the display text is read, since only the display depends on the flag
    // here.
    for (int r = 0; r < pages.grid_xx->rowCount(); ++r)
        rates << pages.grid_xx->index(r, 4).data().toString();
    EXPECT_EQ(rates, (QStringList{"3.5", "", "", "", ""}));
}

TEST_F(UnitPagesTest, DeleteAllKeepsTheTendersRowsInOneTransaction)
{
    // The first item is the tender's, the second the bidder's.
    change(QStringLiteral("UPDATE ZT_FBFXQD SET BJBZ=0 WHERE ZYID=1 AND (XMBM='010501001001' OR BZ3 IN"
                          " (SELECT CAST(ZMID AS TEXT) FROM ZT_FBFXQD WHERE ZYID=1 AND XMBM='010501001001'))"));
    // BZ3 holds, as text, the ZMID of the item a row belongs to. The UPDATE above therefore freed
    // the bidder's item together with its dependent rows.
    const QString own = sqlite3(QStringLiteral("SELECT ZMID FROM FBFXQD WHERE ZYID=1 AND XMBM='010501001001'"));
    const QString kept = sqlite3(QStringLiteral("SELECT ZMID FROM FBFXQD WHERE ZYID=1 AND XMBM='010101001001'"));
    // Counts what belongs to one item: the item with its dependent rows in FBFXQD, and its
    // contents in HLB. Every %1 is replaced by the same key.
    const QString counts = QStringLiteral(
        "SELECT count(*) FROM FBFXQD WHERE ZMID=%1 OR BZ3='%1'; SELECT count(*) FROM HLB WHERE ZMID=%1;");
    const QString keptBefore = sqlite3(counts.arg(kept));
    const QString everything = sqlite3(QStringLiteral("SELECT count(*) FROM FBFXQD; SELECT count(*) FROM HLB"));
    // Without something to delete the zero counts at the end would prove nothing.
    ASSERT_NE(sqlite3(counts.arg(own)), QStringLiteral("0\n0"));

    TBidZyxxPages pages([this] { return &dm; });
    bind(pages, "1", "1");
    pages.cxPageZYXXChange(TBidZyxxPages::pgFBFX);

    // A delete that fails leaves every row.
    change(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON ZT_FBFXQD WHEN old.BZ3 IS NULL BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // The trigger stops only rows without BZ3, that is the items themselves, so dependent rows may
    // already be deleted when it aborts; they have to come back by rollback. The answer is queued
    // before the call because the question is asked inside it.
    prompter->queueAnswer(platform::Prompter::Answer::Yes);
    pages.deleteAllRows(TBidZyxxPages::pgFBFX);
    EXPECT_EQ(prompter->messages().last(), QStringLiteral("清空信息异常！"));
    EXPECT_EQ(sqlite3(QStringLiteral("SELECT count(*) FROM FBFXQD; SELECT count(*) FROM HLB")), everything);

    change(QStringLiteral("DROP TRIGGER refuse"));
    prompter->queueAnswer(platform::Prompter::Answer::Yes);
    pages.deleteAllRows(TBidZyxxPages::pgFBFX);
    EXPECT_EQ(sqlite3(counts.arg(own)), QStringLiteral("0\n0"));
    // The tender's item must keep its dependent rows and contents too, not just its own row.
    EXPECT_EQ(sqlite3(counts.arg(kept)), keptBefore);
    EXPECT_EQ(sqlite3(QStringLiteral("SELECT count(*) FROM FBFXQD WHERE SJLB=4")), "3");   // other pages untouched
    // The grid has to follow the database after the delete, without the page being changed.
    EXPECT_EQ(rowWhere(pages.grid_fbfx, "ZMID", own), -1);
    EXPECT_GE(rowWhere(pages.grid_fbfx, "ZMID", kept), 0);
}

TEST_F(UnitPagesTest, BindingAndPageOneRefusals)
{
    TBidZyxxPages pages([this] { return &dm; });
    bind(pages, "1", "1");
    // Kept to show that the refused calls below leave the loaded page as it was.
    const QString rows = column(pages.grid_xx, "ID");
    EXPECT_EQ(pages.edt_xx_zymc, QStringLiteral("建筑与装饰工程"));
    EXPECT_FALSE(pages.SetZYXX(QStringLiteral("x"), QStringLiteral("1")));
    EXPECT_FALSE(pages.SetZYXX(QStringLiteral("1"), QStringLiteral("")));
    // Unit 3 belongs to single project 2.
    EXPECT_FALSE(pages.showDWGCXX(QStringLiteral("1"), QStringLiteral("3")));
    EXPECT_EQ(prompter->messages(), (QStringList{QStringLiteral("单项工程ID错误！"), QStringLiteral("单位工程ID错误！"),
                                                 QStringLiteral("读取数据出错，标段信息有误！_1_3")}));
    // Neither a malformed key nor a unit of another project may replace the bound unit, otherwise
    // later edits would go to the wrong one.
    EXPECT_EQ(pages.FZYID, 1);
    EXPECT_EQ(column(pages.grid_xx, "ID"), rows);
    EXPECT_EQ(pages.edt_xx_zymc, QStringLiteral("建筑与装饰工程"));

    // The name edit's exit stores the name as it stands.
    change(QStringLiteral("UPDATE ZYXX SET ZYMC='旧名' WHERE ZYID=1"));
    pages.edt_xx_zymcExit(QStringLiteral("新\"名\" "));
    // sqlite3() trims its output, so the expected text lacks the final blank that the entered name
    // ends with.
    EXPECT_EQ(sqlite3(QStringLiteral("SELECT ZYMC FROM ZYXX WHERE ZYID=1")), QStringLiteral("新\"名\""));
    pages.edt_xx_zymcExit(QStringLiteral("  "));
    // A name of blanks only is not taken over: the text entered before stays, final blank
    // included.
    EXPECT_EQ(pages.edt_xx_zymc, QStringLiteral("新\"名\" "));
}

TEST_F(UnitPagesTest, ShownButtonsRunTheRowCommands)
{
    TBidZyxxPages pages([this] { return &dm; });
    bind(pages, "1", "1");
    // Add and insert: the new row's kind values and lock flag as sqlite3 reads them.
    struct Case {
        int page;
        const char* table;
        const char* kind;      // the page's rows
        const char* newRow;    // columns read of the row added last
        const char* added;
        const char* inserted;
    };
    // New rows have to carry the page's kind, or they would not appear on it, and BJBZ 0, or the
    // bidder could not delete them. DJ starts empty except on the service fee page, where it
    // starts at 1; a row on the materials page gets CJLB 4.
    const Case cases[] = {
        {TBidZyxxPages::pgZLJE, "ZYFYMXB", "FYLB=31", "FYLB, ifnull(DJ,''), BJBZ", "31||0", "31||0"},
        {TBidZyxxPages::pgCLZG, "ZYFYMXB", "FYLB=321", "FYLB, ifnull(DJ,''), BJBZ", "321||0", "321||0"},
        {TBidZyxxPages::pgZYZG, "ZYFYMXB", "FYLB=322", "FYLB, ifnull(DJ,''), BJBZ", "322||0", "322||0"},
        {TBidZyxxPages::pgFWF, "ZYFYMXB", "FYLB=34", "FYLB, DJ, BJBZ", "34|1.0|0", "34|1.0|0"},
        {TBidZyxxPages::pgRCJ, "CJHZB", "ZYCL=1", "ZYCL, CJLB, BJBZ", "1|4|0", "1|4|0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(TBidZyxxPages::pageCaptions()[c.page].toStdString());
        pages.cxPageZYXXChange(c.page);
        // IDs grow with each insert, so the highest one is the row added last, wherever it stands
        // in the grid.
        const QString newest = QStringLiteral("SELECT %1 FROM %2 WHERE ZYID=1 AND %3 ORDER BY ID DESC LIMIT 1")
                                   .arg(QLatin1String(c.newRow), QLatin1String(c.table), QLatin1String(c.kind));
        const int rows = pages.pageGrid(c.page)->rowCount();
        const int added = pages.addRow(c.page, 0);
        // Rows count from 0, so the old row count is the index of a row appended at the end.
        EXPECT_EQ(added, rows);
        EXPECT_EQ(sqlite3(newest), QString::fromLatin1(c.added));
        // Inserting at row 0 puts the new row in front; the delete of row 0 further down relies on
        // that.
        EXPECT_EQ(pages.insertRow(c.page, 0), 0);
        EXPECT_EQ(sqlite3(newest), QString::fromLatin1(c.inserted));
        EXPECT_EQ(pages.pageGrid(c.page)->rowCount(), rows + 2);
        // The tender's row stays; the bidder's goes after the question.
        const int locked = rowWhere(pages.pageGrid(c.page), "BJBZ", 1);
        ASSERT_GE(locked, 0);
        prompter->clear();
        // The refusal comes before any question: the message list holds only the refusal, and -1
        // is returned.
        EXPECT_EQ(pages.deleteRow(c.page, locked), -1);
        EXPECT_EQ(prompter->messages(), QStringList{QStringLiteral("不能删除当前锁定行！")});
        prompter->queueAnswer(platform::Prompter::Answer::Yes);
        // Row 0 is the inserted row, so one of the two new rows is left for deleteAllRows().
        pages.deleteRow(c.page, 0);
        EXPECT_EQ(pages.pageGrid(c.page)->rowCount(), rows + 1);
        prompter->queueAnswer(platform::Prompter::Answer::Yes);
        pages.deleteAllRows(c.page);
        EXPECT_EQ(sqlite3(QStringLiteral("SELECT count(*) FROM %1 WHERE ZYID=1 AND %2 AND ifnull(BJBZ,0)<1")
                              .arg(QLatin1String(c.table), QLatin1String(c.kind))),
                  "0");
        // Back at the first count, so delete-all took the bidder's remaining row and left the
        // tender's rows.
        EXPECT_EQ(pages.pageGrid(c.page)->rowCount(), rows);
    }

    // A bill item comes after the unit's highest order number.
    pages.cxPageZYXXChange(TBidZyxxPages::pgFBFX);
    // The maximum runs over all FBFXQD rows of the unit, not just those the page shows. The cast
    // is needed because as text "9" would be higher than "10".
    const QString highest = sqlite3(QStringLiteral("SELECT max(CAST(XH AS INTEGER)) FROM FBFXQD WHERE ZYID=1"));
    pages.addRow(TBidZyxxPages::pgFBFX, 0);
    EXPECT_EQ(sqlite3(QStringLiteral("SELECT XH, SJLB, BJBZ FROM FBFXQD WHERE ZYID=1 ORDER BY ZMID DESC LIMIT 1")),
              QString::number(highest.toInt() + 1) + QStringLiteral("|2|0"));

    // Day work: a row added on the materials group joins it, the machines move down.
    change(QStringLiteral("UPDATE ZYFYMXB SET XH = CAST(FYLB - 330 AS TEXT) WHERE ZYID=1 AND FYLB IN (331,332,333)"));
    // The UPDATE numbered the rows by group: 331 gets 1, 332 gets 2, 333 gets 3. The page is
    // loaded again so that adding a row starts from these numbers.
    pages.cxPageZYXXChange(TBidZyxxPages::pgJRG);
    const int material = rowWhere(pages.grid_jrg, "FYLB", 332);
    const int focus = pages.addRow(TBidZyxxPages::pgJRG, material);
    EXPECT_EQ(pages.grid_jrg->value(focus, QStringLiteral("FYLB")).toInt(), 332);
    // The new materials row takes number 3 right after its group, so the machine row has to move
    // from 3 to 4; without that, two rows would share a number.
    EXPECT_EQ(sqlite3(QStringLiteral("SELECT FYLB || ':' || XH FROM ZYFYMXB WHERE ZYID=1 AND FYLB IN (331,332,333) "
                                     "ORDER BY CAST(XH AS INTEGER)")),
              QStringLiteral("331:1\n332:2\n332:3\n333:4"));
    prompter->clear();
    // Day work refuses a locked row with a wording of its own, and -1 stands for no selected row.
    // Neither call asks a question, so no answer is queued.
    pages.deleteRow(TBidZyxxPages::pgJRG, rowWhere(pages.grid_jrg, "FYLB", 331));
    pages.deleteRow(TBidZyxxPages::pgJRG, -1);
    EXPECT_EQ(prompter->messages(),
              (QStringList{QStringLiteral("当前行为锁定行，不能删除！"), QStringLiteral("请选择需要删除的行")}));
    EXPECT_TRUE(TBidZyxxPages::pageButtons(TBidZyxxPages::pgJRG).size() == 3);
}

TEST_F(UnitPagesTest, PageWidgetsShowGroupsFooterButtonsAndFixedBands)
{
    change(QStringLiteral(
        "DELETE FROM ZT_ZYFYMXB WHERE ZYID=3 AND FYLB IN (331,332,333);"
        "INSERT INTO ZYFYMXB (ZYID, XH, FYLB, MC, JE, BJBZ) VALUES (3, '1', 331, '普工', 100, 1), (3, '2', 331, '技工', 200, 1),"
        " (3, '3', 332, '水泥', 50, 1);"));
    // The frame opens the file itself, so the connection made in SetUp() is closed first.
    dm.disconnectSDB();
    TFrameTBWJ frame;
    QString file = QStringLiteral("resources/gclqd/0123456789ABCDEF0123456789ABCDEF.sdb");
    frame.dm = &dm;
    frame.bidBillDbFile = &file;
    ASSERT_TRUE(frame.InitQDXX(dir.path()));
    frame.resize(1000, 700);
    frame.show();
    TFrameZY* zy = frame.FrameZyxx;
    zy->SetZYXX(QStringLiteral("2"), QStringLiteral("3"));
    zy->showDWGCXX(QStringLiteral("2"), QStringLiteral("3"));
    zy->cxPageZYXX->setCurrentIndex(TBidZyxxPages::pgJRG);
    QTableView* view = zy->views[TBidZyxxPages::pgJRG];
    // The caption lies in the first cell and spans the full width; otherwise it would be cut off
    // at the first column.
    EXPECT_EQ(view->columnSpan(0, 0), zy->pages.jrgRows->columnCount());
    EXPECT_EQ(view->model()->index(0, 0).data().toString(),
              QStringLiteral("一、人工--(08定额计日工企业管理费和利润=人工费*38%)"));
    // The caption row is drawn by the page: text in the caption's cell, not at its left edge.
    QImage image(400, 30, QImage::Format_RGB32);
    // Everything starts white, and the palette's window colour is white too, so any other pixel
    // comes from what the delegate draws.
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 400, 30);
        option.font = view->font();
        option.palette.setColor(QPalette::Window, Qt::white);
        view->itemDelegate()->paint(&painter, option, view->model()->index(0, 0));
    }
    // True if any pixel in the columns from "from" up to but not including "to" is not white, over
    // the full height of the image.
    const auto inked = [&](int from, int to) {
        for (int x = from; x < to; ++x)
            for (int y = 0; y < 30; ++y)
                if (image.pixelColor(x, y) != QColor(Qt::white))
                    return true;
        return false;
    };
    // The first 25 pixels must stay empty, so the caption starts further in and not at the edge.
    EXPECT_FALSE(inked(0, 25));
    EXPECT_TRUE(inked(25, 400));
    EXPECT_EQ(zy->jrgFooter->text(), QStringLiteral("合计：464    (08定额合计值含管理费和利润)"));
    QString text;
    // The handler returns its text through the last argument; 331 selects the labour group, whose
    // 300 give 300 * 0.38 = 114.
    frame.grid_jrgDBTableView1TcxGridDBDataControllerTcxDataSummarySummaryGroups0SummaryItems1GetText(
        nullptr, 331, false, text);
    EXPECT_EQ(text, QStringLiteral("管理费和利润：114"));
    // Only the table's buttons, with their captions.
    EXPECT_EQ(zy->buttons.value(QStringLiteral("btn_jrg_Add"))->text(), QStringLiteral("增加"));
    EXPECT_FALSE(zy->buttons.contains(QStringLiteral("btn_jrg_DelAll")));
    EXPECT_FALSE(zy->buttons.contains(QStringLiteral("btn_fwf_dc")));
    EXPECT_EQ(zy->buttons.value(QStringLiteral("btn_rcj_dc"))->text(), QStringLiteral("导出EXCEL"));

    // Page 2's bands up to 工程量 stay at the left in a view of their own.
    zy->cxPageZYXX->setCurrentIndex(TBidZyxxPages::pgFBFX);
    auto* fixed = zy->findChild<QTableView*>(QStringLiteral("grid_fbfxFixed"));
    ASSERT_TRUE(fixed);
    // One character per model column, "x" for shown and "-" for hidden, which makes the division
    // between the two views visible at a glance.
    QString left, rest;
    for (int c = 0; c < zy->pages.grid_fbfx->columnCount(); ++c) {
        left += fixed->isColumnHidden(c) ? QLatin1Char('-') : QLatin1Char('x');
        rest += zy->views[TBidZyxxPages::pgFBFX]->isColumnHidden(c) ? QLatin1Char('-') : QLatin1Char('x');
    }
    // The left view has columns 1 to 6 and the other 7 to 16, so no column appears twice. Columns
    // 0 and 17, XH and BJBZ, are hidden in both.
    EXPECT_EQ(left, QStringLiteral("-xxxxxx-----------"));
    EXPECT_EQ(rest, QStringLiteral("-------xxxxxxxxxx-"));
    // With a shared selection model a row selected in one view is selected in the other, so the
    // two halves act as one grid.
    EXPECT_EQ(fixed->selectionModel(), zy->views[TBidZyxxPages::pgFBFX]->selectionModel());
    EXPECT_TRUE(prompter->messages().isEmpty());
}

TEST_F(UnitPagesTest, ExportWritesThePageAsShown)
{
    TBidZyxxPages pages([this] { return &dm; });
    bind(pages, "1", "1");
    pages.cxPageZYXXChange(TBidZyxxPages::pgZLJE);
    const QString target = dir.file(QStringLiteral("暂列金额.xls"));
    // The export asks for its target file, so the path has to be queued before the call.
    prompter->queuePath(target);
    pages.exportExcel(TBidZyxxPages::pgZLJE);
    // value() returns an empty string for an index outside the list, so an export without any
    // message fails the check and does not crash the test.
    EXPECT_EQ(prompter->messages().value(prompter->messages().size() - 1), QStringLiteral("导出文件完成！"));
    // The exported .xls is XML text; with --noout xmllint prints no document and reports by its
    // exit code whether the file is well-formed.
    const ToolResult lint = runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), target});
    EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(xml.contains(QStringLiteral("暂定金额（元）")));
    EXPECT_TRUE(xml.contains(QStringLiteral("暂列金额")));
    EXPECT_FALSE(xml.contains(QStringLiteral(">FYBM<")));   // hidden columns stay out
}

TEST_F(UnitPagesTest, MeasureItemDeleteTakesItsRowsAndContents)
{
    // Frees the measure item together with the rows that name it in BZ3, as a lock would make the
    // delete refuse.
    change(QStringLiteral("UPDATE ZT_FBFXQD SET BJBZ=0 WHERE ZYID=1 AND (SJLB=4 OR BZ3 IN"
                          " (SELECT CAST(ZMID AS TEXT) FROM ZT_FBFXQD WHERE ZYID=1 AND SJLB=4))"));
    // The key goes into the statements below as it is, so unit 1 must have exactly one measure
    // item.
    const QString zmid = sqlite3(QStringLiteral("SELECT ZMID FROM FBFXQD WHERE ZYID=1 AND SJLB=4"));
    const QString rows = QStringLiteral("SELECT count(*) FROM FBFXQD WHERE ZMID=%1 OR BZ3='%1'; SELECT count(*) FROM HLB WHERE ZMID=%1")
                             .arg(zmid);
    ASSERT_NE(sqlite3(rows), QStringLiteral("0\n0"));
    const QString bill = sqlite3(QStringLiteral("SELECT count(*) FROM FBFXQD WHERE SJLB IN (1,2,3); SELECT count(*) FROM HLB"));
    TBidZyxxPages pages([this] { return &dm; });
    bind(pages, "1", "1");
    pages.cxPageZYXXChange(TBidZyxxPages::pgDJCS);
    // Asked first: No keeps the row.
    prompter->queueAnswer(platform::Prompter::Answer::No);
    pages.deleteRow(TBidZyxxPages::pgDJCS, 0);
    EXPECT_NE(sqlite3(rows), QStringLiteral("0\n0"));
    prompter->queueAnswer(platform::Prompter::Answer::Yes);
    pages.deleteRow(TBidZyxxPages::pgDJCS, 0);
    EXPECT_EQ(sqlite3(rows), QStringLiteral("0\n0"));
    EXPECT_EQ(pages.grid_djcs->rowCount(), 0);
    // Questions are recorded among the messages, so the last entry being the question also shows
    // that no error followed it.
    EXPECT_EQ(prompter->messages().last(), QStringLiteral("您确定要删除当前行吗？"));
    // The bill page's rows and the other contents stay.
    const QString after = sqlite3(QStringLiteral("SELECT count(*) FROM FBFXQD WHERE SJLB IN (1,2,3); SELECT count(*) FROM HLB"));
    // Only the first line, the number of bill rows, has to be equal; the second counts all
    // contents, and the deleted item's own are among them.
    EXPECT_EQ(after.section(QLatin1Char('\n'), 0, 0), bill.section(QLatin1Char('\n'), 0, 0));
}
