// The Excel import dialog on the workbench: the page grids' field records,
// and the 导入EXCEL road of the unit project's pages driven offscreen as a
// user drives it (the sheet each page picks, a double click on the preview,
// a typed column, a change of sheet, 确定 and 取消, the page afterwards).

#include "WorkbenchTestSupport.h"

#include "common/forms/frmWait.h"
#include "common/sqlite/Connection.h"
#include "cost/frames/forms/UnitExcelDRSZ.h"
#include "cost/shell/TDM.h"
#include "cost/shell/Unit_Kzj.h"
#include "cost/shell/WorkbenchForms.h"
#include "cost/shell/frames/Frames.h"
#include "tests/dbfixture/ProjectFixture.h"
#include "tests/support/WorkbookBuilder.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace cost;
using costtest::WorkbenchEnvironment;
using suite::test::runTool;

// Checks the import dialog at two levels. The first test hands a page's grid straight to the
// import object and compares the field list it builds. The second creates the whole workbench,
// clicks the import buttons and steers the one dialog that all pages share, so its steps depend on
// their order: columns mapped by hand decide what is written, and the row range set for the bill
// is still there on later pages. Results are read both from the page models and through the
// sqlite3 tool, and small helpers flatten field lists into strings so that one comparison covers a
// whole mapping.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// gtest builds a new fixture object for each test, so each test has its own scratch directory and
// project database and may write to it freely.
class ExcelImportDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_db = m_dir.file(QStringLiteral("project.sdb"));
        dbfixture::ProjectFixture::create(m_db);
    }
    // Runs the sqlite3 tool as a separate process, so it sees what the program has committed, not
    // what an open transaction still holds. Columns come back joined by "|" and rows by line
    // feeds. A failing query is recorded by the EXPECT, and the text is returned all the same.
    QString sql3(const QString& sql)
    {
        const auto r = runTool(QStringLiteral("sqlite3"), {m_db, sql});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        return QString::fromUtf8(r.out).trimmed();
    }
    // Keeps the prompts of kind "message" in the order shown; a file path prompt is left out, so
    // an empty list means that no message came up.
    QStringList messages() const
    {
        QStringList out;
        for (const auto& shown : env.prompts->shown())
            if (shown.kind == QLatin1String("message"))
                out << shown.text;
        return out;
    }

    WorkbenchEnvironment env;
    suite::test::ScratchDir m_dir;
    QString m_db;
};

// A record without a name still adds its comma, so unnamed records show up as trailing commas in
// the expected text.
QString names(const ExcelImport& import)
{
    QStringList out;
    for (const TFieldRecord& f : import.fields)
        out << f.name;
    return out.join(QLatin1Char(','));
}

// Each record gives its column letters followed by its column number, as in "H8". A record with no
// column has empty letters and the number 0, so it prints as "0". The list stops at count or at
// the last record, whichever comes first.
QString positions(const ExcelImport& import, int count)
{
    QStringList out;
    for (int i = 0; i < count && i < import.fields.size(); ++i)
        out << import.fields.at(i).position + QString::number(import.fields.at(i).column);
    return out.join(QLatin1Char(' '));
}

} // namespace

TEST_F(ExcelImportDialogTest, PageGridsGiveTheImportsFields)
{
    TDM dm;
    dm.connectSDB(m_db);
    TZyxxPages pages([&dm]() -> TDM& { return dm; });
    suite::test::WorkbookBuilder book;
    // One cell that matches no heading is enough: the expected names come from the page grid and
    // the template code, not from the sheet.
    book.sheet(QStringLiteral("Sheet1")).rows({{"x"}});
    const QString file = m_dir.file(QStringLiteral("b.xlsx"));
    ASSERT_TRUE(book.write(file));
    QString code;
    // The connection and the template code are fetched through callbacks, so assigning to code
    // between cases reaches this same import object.
    ExcelImport import([&dm]() -> sqlite::Connection& { return dm.conSDB; }, [&code] { return code; });
    const QString bill = QStringLiteral("序号,项目编码,项目名称,项目特征描述,计量单位,工程量,综合单价,暂估价,合价,未计价材料费");
    const QString measure = QStringLiteral("序号,项目编码,项目名称,项目特征描述,计量单位,数量,综合单价,暂估价,合价（元）");
    struct Case {
        TDRType kind;
        TPageModel* grid;
        const char* code;
        QString expected;
    };
    // Under TSDTMB02 the bill has 10 records instead of 19 and the measures 9 instead of 18. The
    // longer measure list ends in three unnamed records, hence its closing ",,,".
    const Case cases[] = {
        {dr_FBFX, pages.grid_fbfx, "",
         bill + QStringLiteral(",单价人工费,单价材料费,单价机械费,单价管理费,单价利润,单价风险费,主材费单价,设备单价,锁定标记")},
        {dr_FBFX, pages.grid_fbfx, "TSDTMB02", bill},
        {dr_DJCS, pages.grid_djcs, "",
         measure + QStringLiteral(",单价人工费,单价材料费,单价机械费,单价管理费,单价利润,综合工日,,,")},
        {dr_DJCS, pages.grid_djcs, "TSDTMB02", measure},
        {dr_ZLJE, pages.grid_zlje, "TSDTMB02", QStringLiteral("序号,项目名称,计量单位,暂定金额（元）,备注,单位工程ID")},
        {dr_CLZG, pages.grid_clzg, "",
         QStringLiteral("编号,材料编码,材料名称,规格型号,计量单位,数量,单价,合价,产地,厂家,品牌,质量等级,关联材料编号,备注")},
        {dr_ZYGCZG, pages.grid_zyzg, "", QStringLiteral("序号,工程名称,工程内容,金额（元）,备注,单位工程ID")},
        {dr_RCJHZ, pages.grid_rcj, "",
         QStringLiteral("序号,材料编码,名称,规格型号,单位,数量,单价,合价,类别,主要材料标记,暂估材料标记,产地,厂家,备注")},
    };
    for (const Case& c : cases) {
        // The code and the kind must both be set before InitExcelData, which builds the field list
        // from them.
        code = QLatin1String(c.code);
        import.FDRType = c.kind;
        const TImportGrid grid = pages.importGrid(c.grid);
        ASSERT_EQ(import.InitExcelData(&grid, file), 0);
        EXPECT_EQ(names(import), c.expected) << c.grid->name().toStdString() << " " << c.code;
    }
    // The last case has 14 names. The count shows that each call replaces the list; appended
    // records would have piled up over the cases.
    EXPECT_EQ(import.fields.size(), 14);
}

TEST_F(ExcelImportDialogTest, TheUnitPagesImportRoad)
{
    suite::test::WorkbookBuilder book;
    book.sheet(QStringLiteral("封面")).rows({{"投标报价"}});
    // The title is in row 1, the headings in row 2 and the items in rows 3 and 4. 合价 stands in H
    // before 暂估价 in I, the reverse of the field order, so a mapping by position alone would be
    // caught.
    book.sheet(QStringLiteral("分部分项工程量清单"))
        .rows({{"工程名称：测试"},
               {"序号", "项目编码", "项目名称", "项目特征描述", "计量单位", "工程量", "综合单价", "合价", "暂估价"},
               {1, "010101001001", "平整场地", "土壤类别", "m2", 100, 5.5, 550},
               {2, "010101002001", "挖土方", "深2m", "m3", 10, 30, 300}})
        .merge(QStringLiteral("A1:I1"));
    // The empty first cell moves every heading one column to the right, so detection on this sheet
    // must give other letters than on the bill sheet.
    book.sheet(QStringLiteral("措施项目清单（一）")).rows({{"", "序号", "项目编码", "项目名称"}});
    book.sheet(QStringLiteral("主要材料")).rows({{"序号", "材料编码", "名称", "规格型号", "单位"}});
    const QString file = m_dir.file(QStringLiteral("bill.xlsx"));
    ASSERT_TRUE(book.write(file));

    TWorkbenchForms forms(quarvelEdition());
    forms.createAll({});
    ASSERT_NE(forms.frmExcelDRSZ, nullptr);
    EXPECT_EQ(forms.frm_ztKzj->frmExcelDRSZ, forms.frmExcelDRSZ);
    forms.DM->dm.connectSDB(m_db);
    Tfrm_ztKzj& w = *forms.frm_ztKzj;
    w.show();
    w.ShowZyxxPage(QStringLiteral("1"), QStringLiteral("1"));
    TFrameZY& frame = *w.FrameZyxx;
    TfrmExcelDRSZ* dlg = forms.frmExcelDRSZ;
    EXPECT_FALSE(dlg->FisShowed);

    // The measure page still shows its bands in their order.
    {
        QTableView* view = frame.views.at(TZyxxPages::pgDJCS);
        QStringList shown;
        // Walks the header by visual position and maps each back to its logical section, since the
        // order on screen may differ from the model's.
        for (int v = 0; v < view->horizontalHeader()->count(); ++v) {
            const int section = view->horizontalHeader()->logicalIndex(v);
            if (!view->isColumnHidden(section))
                shown << view->model()->headerData(section, Qt::Horizontal).toString();
        }
        EXPECT_EQ(shown.join(','), QStringLiteral("清单编码,名称,项目特征,单位,数量,单价,合价,人工费单价,材料费单价,机械费单价,"
                                                  "管理费单价,利润单价,风险费单价,主材费单价,设备单价,材料暂估价"));
    }

    // 导入EXCEL on the bill page, with the dialog driven once it shows.
    bool driven = false;
    // Has to be queued before the button is clicked: the click returns only after the dialog
    // closes, and this runs inside the dialog's event loop. It captures locals by reference, which
    // holds because they outlive that click.
    QTimer::singleShot(0, dlg, [&] {
        driven = true;
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_TRUE(dlg->windowState() & Qt::WindowMaximized);
        EXPECT_TRUE(dlg->FisShowed);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("EXCEL文件导入设置"));
        EXPECT_EQ(dlg->combobox_bmc->currentText(), QStringLiteral("分部分项工程量清单"));
        EXPECT_EQ(dlg->groupSheet->title(), QStringLiteral("工作表[分部分项工程量清单]的示例数据："));
        QAbstractItemModel* preview = dlg->sheetBook1->model();
        EXPECT_TRUE(dlg->sheetBook1->isVisible());
        EXPECT_EQ(preview->headerData(8, Qt::Horizontal).toString(), QStringLiteral("I"));
        EXPECT_EQ(preview->headerData(3, Qt::Vertical).toString(), QStringLiteral("4"));
        EXPECT_EQ(preview->index(2, 2).data().toString(), QStringLiteral("平整场地"));
        EXPECT_EQ(dlg->sheetBook1->columnSpan(0, 0), 9);
        EXPECT_FALSE(preview->flags(preview->index(2, 2)) & Qt::ItemIsEditable);
        EXPECT_EQ(positions(dlg->core, 10), QStringLiteral("A1 B2 C3 D4 E5 F6 G7 I9 H8 0"));

        // A double click gives the focused record the column and moves on.
        QTableView* grid = dlg->cxGrid_zdszTableView1;
        grid->setCurrentIndex(grid->model()->index(9, 1));
        // visualRect gives viewport coordinates, so the cell must be scrolled into view before its
        // centre can be clicked.
        dlg->sheetBook1->scrollTo(preview->index(2, 7));
        const QRect cell = dlg->sheetBook1->visualRect(preview->index(2, 7));
        // The events of a double click on a widget: click, press, double click, release.
        QWidget* viewport = dlg->sheetBook1->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, cell.center());
        QTest::mousePress(viewport, Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, cell.center());
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, cell.center());
        EXPECT_EQ(grid->model()->index(9, 1).data().toString(), QStringLiteral("H"));
        EXPECT_EQ(grid->model()->index(9, 2).data().toString(), QStringLiteral("8"));
        EXPECT_EQ(grid->currentIndex().row(), 10);

        // Typed letters come out upper case, 列数 follows each key.
        grid->edit(grid->currentIndex());
        // The line edit exists only while the cell is being edited, so it is looked up by object
        // name after edit().
        auto* editor = grid->findChild<QLineEdit*>(QStringLiteral("edt_position"));
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, QStringLiteral("ab"));
        EXPECT_EQ(editor->text(), QStringLiteral("AB"));
        // AB is 1 × 26 + 2 = 28, and the number is already there before Return commits the
        // letters.
        EXPECT_EQ(grid->model()->index(10, 2).data().toString(), QStringLiteral("28"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();   // the closed editor goes, as between a user's keys
        EXPECT_EQ(grid->model()->index(10, 1).data().toString(), QStringLiteral("AB"));

        // Another sheet is detected again; what it lacks keeps its column.
        dlg->combobox_bmc->setCurrentIndex(2);
        EXPECT_EQ(dlg->groupSheet->title(), QStringLiteral("工作表[措施项目清单（一）]的示例数据："));
        // Only the first three headings are found here, at B, C and D. The fourth record keeps D
        // from the bill sheet, so D4 appears twice; the H8 and AB28 set by hand stay as well.
        EXPECT_EQ(positions(dlg->core, 11), QStringLiteral("B2 C3 D4 D4 E5 F6 G7 I9 H8 H8 AB28"));
        dlg->combobox_bmc->setCurrentIndex(1);
        EXPECT_EQ(positions(dlg->core, 11), QStringLiteral("A1 B2 C3 D4 E5 F6 G7 I9 H8 H8 AB28"));

        // Starting at row 3 skips the title and the headings, which leaves the two items that the
        // closing message counts.
        dlg->edt_qsh->setValue(3);
        QTest::mouseClick(dlg->btn_ok, Qt::LeftButton);
        EXPECT_FALSE(dlg->isVisible());
        // If 确定 did not close the dialog, this ends its loop so that the test fails instead of
        // hanging.
        if (dlg->isVisible())
            dlg->reject();
    });
    // The answer to the file prompt must be waiting before the click that asks for it.
    env.prompts->queuePath(file);
    frame.cxPageZYXX->setCurrentWidget(frame.ts_zy_fbfx);
    QTest::mouseClick(frame.btn_fbfx_drXsl, Qt::LeftButton);
    ASSERT_TRUE(driven);
    EXPECT_FALSE(dlg->FisShowed);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("处理记录总数：2\r\n导入记录总数：2")});
    // The page shows the imported rows.
    TPageModel* bill = frame.pages.grid_fbfx;
    EXPECT_EQ(bill->tableName(), QStringLiteral("FBFXQD"));
    bill->fetchAll();
    ASSERT_EQ(bill->rowCount(), 2);
    EXPECT_EQ(bill->value(0, QStringLiteral("XMMC")).toString(), QStringLiteral("平整场地"));
    EXPECT_EQ(bill->value(1, QStringLiteral("XMMC")).toString(), QStringLiteral("挖土方"));
    // WJJC equals HJ because the double click above mapped 未计价材料费 to H, the 合价 column.
    EXPECT_EQ(sql3(QStringLiteral("SELECT XMMC,HJ,WJJC FROM ZT_FBFXQD WHERE ZYID=1 AND SJLB IN (1,2) ORDER BY XH")),
              QStringLiteral("平整场地|550.0|550.0\n挖土方|300.0|300.0"));
    // The unit page, shown next, has the imported bill's total and the
    // price that follows it, as an edit of the bill page leaves them.
    frame.cxPageZYXX->setCurrentIndex(TZyxxPages::pgXX);
    TPageModel* unitPage = frame.pages.grid_xx;
    unitPage->fetchAll();
    // Finds the fee line by its BZ code and returns JE as the page displays it. A missing line
    // gives a text that equals no amount, so the failure names the code.
    const auto shown = [&](const QString& code) {
        for (int r = 0; r < unitPage->rowCount(); ++r)
            if (unitPage->value(r, QStringLiteral("BZ")).toString() == code)
                return unitPage->displayText(r, unitPage->columnOf(QStringLiteral("JE")));
        return QStringLiteral("(no %1 line)").arg(code);
    };
    // 550 + 300 from the two imported items.
    EXPECT_EQ(shown(QStringLiteral("FBFX")), QStringLiteral("850"));
    // Its price make-up lines are the imported items', which bring none:
    // not the 人工费 2865 ... of the items they replaced.
    for (const char* line : {"RGF_10", "CLF_10", "JXF_10", "GLF_10", "LR_10", "ZHGR_10"})
        EXPECT_EQ(shown(QLatin1String(line)), QStringLiteral("0")) << line;
    // sqlite3 prints a true comparison as 1: the GCZJ line must equal the unit's price rounded to
    // five decimals.
    EXPECT_EQ(sql3(QStringLiteral("SELECT FBFXQD, JE = round(ZYZJ, 5) FROM ZT_ZYXX JOIN ZT_ZYFYB USING (ZYID) "
                                  "WHERE ZYID=1 AND BZ='GCZJ'")),
              QStringLiteral("850.0|1"));
    ASSERT_NE(forms.frmWait, nullptr);
    EXPECT_FALSE(forms.frmWait->isVisible());
    EXPECT_EQ(forms.frmWait->LabelMsg->text(), QStringLiteral("正在导入，请稍候..."));

    // The measure and resource pages pick their sheets; 取消 writes nothing,
    // and the row range of the last import stays.
    const QString before = sql3(QStringLiteral(".dump"));
    const std::pair<int, QString> roads[] = {{TZyxxPages::pgDJCS, QStringLiteral("措施项目清单（一）")},
                                             {TZyxxPages::pgRCJ, QStringLiteral("主要材料")}};
    for (const auto& [page, sheet] : roads) {
        // Drops the bill import's closing message, so that messages() covers this round only.
        env.prompts->clear();
        bool cancelled = false;
        // The copy is needed because C++17 does not let a lambda capture a structured binding
        // directly.
        QTimer::singleShot(0, dlg, [&, sheet = sheet] {
            EXPECT_EQ(dlg->combobox_bmc->currentText(), sheet);
            EXPECT_EQ(dlg->edt_qsh->value(), 3);
            QTest::mouseClick(dlg->btn_cancel, Qt::LeftButton);
            // Stays false both when the dialog remains open and when this callback never runs, so
            // the check after the click covers both.
            cancelled = !dlg->isVisible();
            if (dlg->isVisible())
                dlg->reject();
        });
        env.prompts->queuePath(file);
        frame.cxPageZYXX->setCurrentIndex(page);
        QTest::mouseClick(page == TZyxxPages::pgDJCS ? frame.btn_djcs_dr : frame.btn_rcj_dr, Qt::LeftButton);
        EXPECT_TRUE(cancelled) << sheet.toStdString();
        EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    }
    EXPECT_EQ(sql3(QStringLiteral(".dump")), before);
    forms.DM->dm.disconnectSDB();
}
