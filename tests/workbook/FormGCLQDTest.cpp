// The bill workbook form's window offscreen: the opened workbook in the
// sheet view (tabs, merged areas as spans, edits), the side grids showing
// the map's tags with their colours, the marking actions on the left
// grid's selection, and the grids following the sheet's scrolling.

#include "tests/workbook/BillFixture.h"

#include "boq/forms/FormGCLQD.h"
#include "boq/forms/ImpSheet.h"
#include "boq/forms/SheetView.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

using namespace workbook_test;
using boq::forms::TFormGCLQD;

namespace {

class FormWindowTest : public ::testing::Test {
protected:
    FormWindowTest()
    {
        auto scripted = std::make_unique<platform::ScriptedPrompter>();
        prompts = scripted.get();
        platform::Prompter::setInstance(std::move(scripted));
    }
    ~FormWindowTest() override { platform::Prompter::setInstance(nullptr); }

    void open(TFormGCLQD& form, const std::vector<BillSheet>& sheets, const QString& merge = QString())
    {
        WorkbookBuilder book;
        for (const BillSheet& s : sheets) {
            auto& sheet = book.sheet(s.name).rows(s.rows);
            if (!merge.isEmpty() && &s == &sheets.front())
                sheet.merge(merge);
        }
        const QString file = dir.file(QStringLiteral("down.xlsx"));
        ASSERT_TRUE(book.write(file));
        const QString map = dir.file(QStringLiteral("down.xml"));
        ASSERT_TRUE(xmlbind::saveXmlText(sheetMap(sheets)->xml(), map, xmlbind::FileForm::readable()));
        form.props().qdDownFileName = file;
        form.props().qdSheetInfoFile = map;
        form.qdOpenFile();
    }

    suite::test::ScratchDir dir;
    platform::ScriptedPrompter* prompts = nullptr;
};

} // namespace

TEST_F(FormWindowTest, OpenedWorkbookShowsWithItsTags)
{
    TFormGCLQD form;
    form.resize(1000, 700);
    form.show();
    open(form, {worksSheet(), materialsSheet()}, QStringLiteral("A4:B4"));
    EXPECT_TRUE(prompts->shown().empty());
    ASSERT_EQ(form.dxsprdsht1->tabs()->count(), 2);
    EXPECT_EQ(form.dxsprdsht1->tabs()->tabText(1), QStringLiteral("主要材料"));
    QTableView* table = form.dxsprdsht1->table();
    EXPECT_EQ(table->model()->index(1, 2).data().toString(), QStringLiteral("平整场地"));
    EXPECT_EQ(table->columnSpan(3, 0), 2);

    // Grid row r is sheet row r - 1; the table's row 0 is grid row 1.
    ASSERT_NE(form.AdvStringGrid1->item(1, 0), nullptr);
    EXPECT_EQ(form.AdvStringGrid1->item(1, 0)->text(), V);
    EXPECT_EQ(form.AdvStringGrid1->item(1, 0)->background().color(), QColor(Qt::red));
    EXPECT_EQ(form.AdvStringGrid1->item(3, 0)->background().color(), QColor(Qt::green));
    EXPECT_EQ(form.AdvStringGrid1->item(0, 0)->foreground().color(), QColor(0, 0, 128));
    EXPECT_EQ(form.AdvStringGrid2->item(0, 1)->text(), QStringLiteral("项目编码"));
    EXPECT_TRUE(form.act_HJ->isEnabled());

    // Rows 5 to 8 of the grid marked through the action.
    form.AdvStringGrid1->setRangeSelected(QTableWidgetSelectionRange(4, 0, 7, 0), true);
    form.act_YXSJ->trigger();
    const auto rows = form.logic().activeRecord()->FirstColumnInfo();
    ASSERT_EQ(rows->Count(), 8);
    for (int r = 4; r < 8; ++r)
        EXPECT_EQ(rows->Item(r), V);
    EXPECT_EQ(form.AdvStringGrid1->item(6, 0)->background().color(), QColor(Qt::red));

    // The materials sheet: no "合计".
    form.dxsprdsht1->tabs()->setCurrentIndex(1);
    EXPECT_EQ(form.logic().activeSheet(), 1);
    EXPECT_FALSE(form.act_HJ->isEnabled());
    EXPECT_EQ(form.AdvStringGrid2->item(0, 2)->text(), QStringLiteral("编码"));

    // An edit marks the view as edited and the cell as changed.
    EXPECT_FALSE(form.dxsprdsht1->editedSinceRecalculation());
    EXPECT_TRUE(table->model()->setData(table->model()->index(1, 5), QStringLiteral("13")));
    EXPECT_TRUE(form.dxsprdsht1->editedSinceRecalculation());
    EXPECT_TRUE(form.logic().shown.edited());

    // Another workbook opened on the same sheet index shows its own cells.
    form.dxsprdsht1->tabs()->setCurrentIndex(0);
    open(form, {measuresSheet()});
    EXPECT_EQ(form.dxsprdsht1->tabs()->count(), 1);
    EXPECT_EQ(table->model()->index(1, 1).data().toString(), QStringLiteral("安全文明施工费"));
    EXPECT_FALSE(form.dxsprdsht1->editedSinceRecalculation());
}

TEST_F(FormWindowTest, GridsFollowTheSheet)
{
    TFormGCLQD form;
    form.resize(1000, 400);
    form.show();
    BillSheet works = worksSheet();
    for (int i = 0; i < 60; ++i)
        works.rows.push_back({i + 3, "010101001001", "项目"});
    open(form, {works});
    QScrollBar* sheetBar = form.dxsprdsht1->table()->verticalScrollBar();
    sheetBar->setValue(10);
    EXPECT_EQ(form.AdvStringGrid1->verticalScrollBar()->value(), 10);
    // And the other way: the left grid's wheel moves the sheet.
    form.AdvStringGrid1->verticalScrollBar()->setValue(4);
    EXPECT_EQ(sheetBar->value(), 4);
    // At zoom 100 the grid's rows are as high as the sheet's.
    EXPECT_EQ(form.AdvStringGrid1->rowHeight(4), form.dxsprdsht1->table()->rowHeight(4));
    form.dxsprdsht1->setZoom(75);
    const int h = form.dxsprdsht1->rowHeightAt100(4);
    EXPECT_NEAR(form.AdvStringGrid1->rowHeight(4), h * 0.75, 1.0);
}

TEST_F(FormWindowTest, ImportDialogDrivesItsLogic)
{
    boq::forms::TqdImpSheet dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("确认引入的工作表和工作表类型"));
    boq::workbook::TqdImpSheetLogic logic;
    const QStringList names = {"一", "二", "三"};
    ASSERT_EQ(logic.SetListBoxItem(&names), 0);
    auto info = model::SheetInfo::NewSheetInfo();
    auto file = info->File()->Add();
    logic.setSheetFile(file);
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_FALSE(dialog.actMoveRight->isEnabled());
        dialog.RzListBox1->item(0)->setSelected(true);
        dialog.RzListBox1->item(2)->setSelected(true);
        EXPECT_TRUE(dialog.actMoveRight->isEnabled());
        dialog.actMoveRight->trigger();
        EXPECT_EQ(dialog.RzListBox2->count(), 2);
        EXPECT_FALSE(dialog.actZdFbfx->isEnabled());
        dialog.RzListBox2->item(1)->setSelected(true);   // 三
        EXPECT_TRUE(dialog.actZdFbfx->isEnabled());
        dialog.actZdFbfx->trigger();
        EXPECT_EQ(dialog.edtFbfx->text(), QStringLiteral("三"));
        dialog.btnOK->click();
    });
    EXPECT_TRUE(dialog.run(logic));
    ASSERT_EQ(file->Count(), 2);
    EXPECT_EQ(file->Item(0)->SheetName(), QStringLiteral("一"));
    EXPECT_EQ(file->Item(1)->QDType(), QStringLiteral("0"));
    EXPECT_EQ(dialog.RzListBox1->count(), 0);   // the lists emptied
}

// The sheet view offers room to type below and right of the used area, but
// never past the format's last row and column.
TEST_F(FormWindowTest, TheSheetViewEndsAtTheFormatsLastCell)
{
    TFormGCLQD form;
    WorkbookBuilder book;
    book.sheet(QStringLiteral("分部分项")).rows({{"序号"}}).cell(QStringLiteral("XFD1048576"), Cv("末格"));
    const QString file = dir.file(QStringLiteral("corner.xlsx"));
    ASSERT_TRUE(book.write(file));
    form.props().qdDownFileName = file;
    form.props().qdSheetInfoFile = dir.file(QStringLiteral("none.xml"));
    form.qdOpenFile();
    const QAbstractItemModel* model = form.dxsprdsht1->table()->model();
    EXPECT_EQ(model->rowCount(), ::workbook::kMaxRows);
    EXPECT_EQ(model->columnCount(), ::workbook::kMaxColumns);
    EXPECT_EQ(model->index(::workbook::kMaxRows - 1, ::workbook::kMaxColumns - 1).data().toString(), QStringLiteral("末格"));
}
