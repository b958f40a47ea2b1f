// The template data view offscreen: the show tables built after the check,
// the dialog's tree and pages, the grids' captions over the fields.

#include "tests/workbook/BillFixture.h"

#include "boq/forms/ShowMBData.h"
#include "boq/workbook/TemplateDataView.h"
#include "common/workbook/CellText.h"

#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

using namespace workbook_test;
using namespace boq::workbook;
using boq::forms::TShowMBData;

namespace {

// Gives each test a form with five loaded sheets and a dialog that has not been shown yet. The
// dialog is handed a pointer to form.checker, so form is declared before dialog and is destroyed
// after it.
class DataView : public ::testing::Test {
protected:
    void SetUp() override
    {
        BillSheet works = worksSheet();
        // At two GBK bytes a character, these 102 characters are four bytes over the 200 that the
        // show table keeps, so the cut has to drop one 中 and the closing 尾.
        works.rows[1][3] = QString(101, QChar(0x4E2D)) + QStringLiteral("尾");   // 204 bytes
        // A bill sheet whose two rows are both tagged invalid, so it has neither an item nor a
        // total row of its own.
        BillSheet empty{QStringLiteral("空清单"), QStringLiteral("0"), kWorksTags, {X, X}, {{"序号"}, {"说明"}}};
        BillSheet notes{QStringLiteral("说明"), QStringLiteral("3"), {}, {V}, {{"说明"}}};
        form.load({works, materialsSheet(), measuresSheet(), empty, notes});
        form.props.FqdJYBZ = 1;
        // The template holds the unchanged works sheet. The long characteristic therefore makes
        // the bid differ from it, which gives the check a finding to ask about.
        form.setTemplate({worksSheet(), materialsSheet(), measuresSheet(), empty, notes});
    }
    bool prepare()
    {
        auto context = form.context();
        return prepareShowData(context);
    }
    // Chooses the tree's node: the root (-1) or worksheet i.
    void choose(int i)
    {
        QTreeWidgetItem* root = dialog.RzTreeView1->topLevelItem(0);
        // Qt signals a change only when the current item really changes, so choosing the node that
        // is already current does nothing.
        dialog.RzTreeView1->setCurrentItem(i < 0 ? root : root->child(i));
    }
    QWidget* page() const { return dialog.RzPageControl1->currentWidget(); }
    QString cell(QTableView* grid, int row, int column) const
    {
        // An invalid index also reads as an empty string, so the row count has to be asserted
        // before an empty cell proves anything.
        return grid->model()->index(row, column).data().toString();
    }

    BillForm form;
    TShowMBData dialog;
};

} // namespace

TEST_F(DataView, TheSheetsAsTheDialogShowsThem)
{
    ASSERT_TRUE(prepare());
    // The check found the long characteristic: the bidder was asked.
    EXPECT_EQ(form.prompts->messages(), QStringList{kShowAskContinue});
    // prepare() has to come first, because it builds the tables in form.checker that the pages
    // show. FormShow is called directly here, so the window need not be opened.
    dialog.setChecker(&form.checker);
    dialog.FormShow();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("数据显示"));
    EXPECT_EQ(page(), dialog.waitTab);
    QTreeWidgetItem* root = dialog.RzTreeView1->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("数据显示"));
    ASSERT_EQ(root->childCount(), 5);
    EXPECT_EQ(root->child(2)->text(0), QStringLiteral("措施项目"));
    EXPECT_TRUE(root->isExpanded());

    choose(0);
    ASSERT_EQ(page(), dialog.fbfxTab);
    QTableView* grid = dialog.fbfxcxGrid;
    ASSERT_EQ(grid->model()->rowCount(), 3);   // two items and the total record
    // The grid has its own column order: the name comes before the code, while the worksheet has
    // the code in its second column and the name in its third.
    const QStringList captions = {"序号", "项目名称", "项目编码", "项目特征", "计量", "工程数量", "综合单价", "合价"};
    for (int c = 0; c < captions.size(); ++c)
        EXPECT_EQ(grid->model()->headerData(c, Qt::Horizontal).toString(), captions[c]);
    EXPECT_EQ(cell(grid, 1, 1), QStringLiteral("挖一般土方"));
    EXPECT_EQ(cell(grid, 1, 5), QStringLiteral("50"));
    EXPECT_EQ(cell(grid, 0, 3), QString(100, QChar(0x4E2D))) << "cut at 200 bytes, never inside a character";
    EXPECT_EQ(cell(grid, 2, 1), QStringLiteral("合计"));
    // The two items' 1250 and 1500. The total record has a label and an amount but leaves the
    // serial number empty.
    EXPECT_EQ(cell(grid, 2, 7), QStringLiteral("2750"));
    EXPECT_EQ(cell(grid, 2, 0), QString());
    EXPECT_FALSE(grid->model()->flags(grid->model()->index(0, 1)) & Qt::ItemIsEditable);

    choose(2);
    ASSERT_EQ(page(), dialog.csxmTab);
    grid = dialog.csxmcxGrid;
    EXPECT_EQ(grid->model()->rowCount(), 1) << "the total row is not shown";
    EXPECT_EQ(grid->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("费率（％）"));
    EXPECT_EQ(cell(grid, 0, 3), QStringLiteral("3.5")) << "read from the field 费率（%）";
    EXPECT_EQ(grid->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("基数说明"));
    // An edit goes into the table only, cut at the field's size.
    ASSERT_TRUE(grid->model()->setData(grid->model()->index(0, 2), QString(60, QChar(0x4E2D))));
    // The 60 characters take 120 GBK bytes; the 50 that stay take 100.
    EXPECT_EQ(form.checker.SheetShowTables[2]->rows[0][2], QString(50, QChar(0x4E2D)));
    // GetCellData takes the column before the row, both counted from 0, so 2, 1 is cell C2, the
    // worksheet cell behind the grid cell just edited.
    EXPECT_EQ(::workbook::GetCellData(*form.shown.book.worksheet(2), 2, 1), QStringLiteral("人工费"));

    choose(1);
    ASSERT_EQ(page(), dialog.zyclTab);
    EXPECT_EQ(dialog.zyclcxGrid->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("材料编码"));
    EXPECT_EQ(cell(dialog.zyclcxGrid, 0, 2), QStringLiteral("C01"));

    choose(3);   // a bill sheet without valid rows: only the total record
    ASSERT_EQ(page(), dialog.fbfxTab);
    ASSERT_EQ(dialog.fbfxcxGrid->model()->rowCount(), 1);
    EXPECT_EQ(cell(dialog.fbfxcxGrid, 0, 1), QStringLiteral("合计"));
    EXPECT_EQ(cell(dialog.fbfxcxGrid, 0, 7), QStringLiteral("0"));

    choose(4);
    EXPECT_EQ(page(), dialog.waitTab) << "a sheet of kind 3";
    // Leaves the wait page that sheet 4 had already brought up; without this step the root could
    // seem to show it while doing nothing.
    choose(0);
    choose(-1);
    EXPECT_EQ(page(), dialog.waitTab) << "the root";

    // A SheetXH that is no whole number, or names no slot, shows the wait page.
    for (const char* xh : {"1.0", "x", "0", "6", "102"}) {
        // From the second round on, node 0 is still current, and choosing it again would raise no
        // signal; another node has to come between.
        choose(4);
        // SheetXH counts from 1, so "6" is one past the five sheets and "102" one past the 101
        // slots. It is changed after FormShow, which means the dialog has to read it when a node
        // is chosen.
        form.record(0)->setSheetXH(QString::fromLatin1(xh));
        choose(0);
        EXPECT_EQ(page(), dialog.waitTab) << xh;
    }
    EXPECT_TRUE(form.prompts->messages().size() == 1) << "nothing else was said";
}

TEST_F(DataView, ASecondDisplayFreesTheFirst)
{
    ASSERT_TRUE(prepare());
    // A weak pointer does not keep the table alive, so it expires exactly when its last owner lets
    // go. A shared pointer here would hide a table that was never freed.
    std::weak_ptr<model::sheets::SheetShowTable> first = form.checker.SheetShowTables[0];
    ASSERT_FALSE(first.expired());
    ASSERT_TRUE(prepare());
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(form.checker.SheetShowTables[0]->rows.size(), 3u) << "the same data again";
    EXPECT_FALSE(form.checker.SheetShowTables[5]) << "no slot beyond the sheets";
    EXPECT_TRUE(form.checker.SheetShowTables[4]->fields.empty()) << "a sheet of kind 3 has a table without fields";
}

TEST_F(DataView, DecliningTheQuestionChangesNothing)
{
    ASSERT_TRUE(prepare());
    std::weak_ptr<model::sheets::SheetShowTable> shown = form.checker.SheetShowTables[0];
    // Taken after the first display, when the check has already written its counts and columns
    // into the records. The comparison below is thus between two states of a filled map.
    const QByteArray map = form.checker.SheetInfo->xml().toUtf8();
    form.prompts->clear();
    form.prompts->queueAnswer(platform::Prompter::Answer::No);
    auto context = form.context();
    boq::forms::tbtnShowClick(context, dialog);   // would block in exec() had it gone on
    EXPECT_EQ(form.prompts->messages(), QStringList{kShowAskContinue});
    // The old table still has an owner, so the answer has to be asked for before the tables are
    // replaced.
    EXPECT_FALSE(shown.expired());
    EXPECT_EQ(form.checker.SheetInfo->xml().toUtf8(), map);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(DataView, TheTwoMessagesAndTheModalDialog)
{
    auto context = form.context();
    form.prompts->clear();
    // This copy keeps the map alive while the checker's own pointer is null, so that it can be put
    // back for the second half of the test.
    auto info = form.checker.SheetInfo;
    form.checker.SheetFileEntry = nullptr;
    boq::forms::tbtnShowClick(context, dialog);
    // Now both the file entry and the map are null, and the message is the one about the map: the
    // map is tested first.
    form.checker.SheetInfo = nullptr;
    boq::forms::tbtnShowClick(context, dialog);
    EXPECT_EQ(form.prompts->messages(), (QStringList{kShowNoFile, kShowNoMap}));

    form.checker.SheetInfo = info;
    form.checker.refreshSheetFileEntry();
    form.prompts->clear();
    bool seen = false;
    // The click blocks in the dialog's event loop, so the look at the open dialog has to be queued
    // beforehand. Without reject() in the callback the click would not return. Capturing seen by
    // reference works because the callback runs before the click ends.
    QTimer::singleShot(0, &dialog, [&] {
        seen = dialog.isVisible() && dialog.isModal() && dialog.RzTreeView1->topLevelItem(0)->childCount() == 5;
        dialog.reject();
    });
    boq::forms::tbtnShowClick(context, dialog);
    EXPECT_TRUE(seen);
}

TEST(DataViewSheets, MoreThan101WorksheetsShowTheFirst101)
{
    BillForm form;
    std::vector<BillSheet> sheets;
    // Sheets 2 to 103 are measures sheets with one valid row, whose first cell is the sheet's own
    // number. That number later tells which table a page shows.
    for (int i = 0; i < 103; ++i)
        sheets.push_back(i == 0 ? worksSheet() : BillSheet{QStringLiteral("表%1").arg(i + 1), QStringLiteral("2"),
                                                           kMeasureTags, {V}, {{i + 1, "措施", "人工费", 1, 2}}});
    form.load(sheets);
    form.prompts->defaultAnswer = platform::Prompter::Answer::Yes;
    auto context = form.context();
    ASSERT_TRUE(prepareShowData(context));
    EXPECT_EQ(form.checker.SheetShowTables[100]->rows.size(), 1u);
    TShowMBData dialog;
    dialog.setChecker(&form.checker);
    dialog.FormShow();
    QTreeWidgetItem* root = dialog.RzTreeView1->topLevelItem(0);
    // The limit applies to the tables, not to the tree: the last two sheets still get nodes, and
    // node 101, the 102nd sheet, falls back to the wait page.
    ASSERT_EQ(root->childCount(), 103);
    dialog.RzTreeView1->setCurrentItem(root->child(100));
    EXPECT_EQ(dialog.RzPageControl1->currentWidget(), dialog.csxmTab);
    EXPECT_EQ(dialog.csxmcxGrid->model()->index(0, 0).data().toString(), QStringLiteral("101"));
    dialog.RzTreeView1->setCurrentItem(root->child(101));
    EXPECT_EQ(dialog.RzPageControl1->currentWidget(), dialog.waitTab);
}
