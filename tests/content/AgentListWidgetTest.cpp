// The agent list of a supplier-type answer on the workbench form: the
// choice's messages, the list coming and going with "厂商" and "经销商",
// its columns, and agents and brands chosen through the real dialogs,
// written to the project and shown again.

#include "ContentFixtures.h"
#include "boq/dm_Unit.h"
#include "content/DirectoryTrees.h"
#include "content/formTbnr.h"
#include "model/NodeWalk.h"
#include "model/ProductTables.h"
#include "platform/Prompter.h"
#include "bid/OpenBidState.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace contenttest;

namespace {

// GYSBH is the key that a posted agent's ID refers to, and GYSMC the name the list shows. The
// agent dialog offers the suppliers in this order.
const QString kSuppliers = QStringLiteral(
    "<XYZBGHS><XYZBGH><GYSBH>S1</GYSBH><GYSMC>甲公司</GYSMC></XYZBGH>"
    "<XYZBGH><GYSBH>S2</GYSBH><GYSMC>乙公司</GYSMC></XYZBGH>"
    "<XYZBGH><GYSBH>S3</GYSBH><GYSMC>丙公司</GYSMC></XYZBGH></XYZBGHS>");
// Each brand has an ID and a PPBH. The written answer refers to a brand by PPBH, so "牌二" is saved
// as B2 and not as T2.
const QString kProducts = QStringLiteral(
    "<PRODUCTS><PTIME><ID>P1</ID><PMMC>品一</PMMC><TRADEMARKS>"
    "<TRADEMARK><ID>T1</ID><PPBH>B1</PPBH><PPMC>牌一</PPMC></TRADEMARK>"
    "<TRADEMARK><ID>T2</ID><PPBH>B2</PPBH><PPMC>牌二</PPMC></TRADEMARK></TRADEMARKS></PTIME></PRODUCTS>");
// "厂商" chosen, with S1 as a posted agent without brands.
const QString kAnswer = QStringLiteral(
    "<POSTDATA><POST><ID>a</ID><BBH></BBH><XXNRS><XXNR><NRLB>11</NRLB><NRZ>0</NRZ>"
    "<DLSMD><DLSXX><ID>S1</ID><GHXXS/></DLSXX></DLSMD></XXNR></XXNRS></POST></POSTDATA>");

// The next modal dialog, answered once it shows; one left open is cancelled.
void whenDialog(std::function<void(QDialog&)> answer)
{
    // A modal dialog blocks its caller in an event loop of its own. The timer must therefore be
    // set before the click that opens the dialog, and it fires inside that loop. The final reject
    // closes a dialog the answer left open, as the test would otherwise hang.
    QTimer::singleShot(0, [answer] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        answer(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
}

void pressOk(QDialog& dialog)
{
    dialog.findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
}

// The agent dialog: records the offered suppliers, then takes `pick` (none: cancel).
std::function<void(QDialog&)> pickAgent(const QString& pick, QStringList* offered)
{
    // The list behind `offered` must still exist when the dialog opens, since the lambda runs
    // later. Column 0 holds the supplier's key. An empty pick presses nothing, and whenDialog then
    // cancels the dialog.
    return [pick, offered](QDialog& dialog) {
        auto* grid = dialog.findChild<QTableView*>(QStringLiteral("gd_DLS"));
        // One list serves several dialogs in a test, so it is emptied for each.
        offered->clear();
        for (int r = 0; r < grid->model()->rowCount(); ++r) {
            offered->append(grid->model()->index(r, 0).data().toString());
            if (offered->last() == pick)
                grid->setCurrentIndex(grid->model()->index(r, 1));
        }
        if (!pick.isEmpty())
            pressOk(dialog);
    };
}

// Opens a small project in the real workbench form and works it as a user would, by captions, cell
// buttons and dialogs. The result is read from the visible grid or from the project's XML.
class AgentListWidget : public contenttest::PromptedTest {
protected:
    // The form keeps a pointer to the data module, so it goes first. Both go before the base class
    // clears up.
    void TearDown() override
    {
        form.reset();
        dm.reset();
        PromptedTest::TearDown();
    }

    // The form showing directory "A": a text, then the supplier-type content "a".
    void open(const QString& projectExtra)
    {
        // The directory holds two contents: "t", a plain text, and "a", of type 11, which carries
        // the posted answer. The extra XML brings in what a test varies: XMLB, suppliers and
        // products.
        bid.gProject = loadProject(work, projectExtra + "<PACKAGES>" + package("B1", "一标段", true) + "</PACKAGES><DIRECTORIES>"
                                             + directory("A", "", "供应商", "0", {},
                                                         contentXml("t", "0", "<SXH>1</SXH><NRMC>说明</NRMC><LX>0</LX>")
                                                             + contentXml("a", "11", "<SXH>2</SXH><NRMC>供应商类型</NRMC>" + kAnswer))
                                             + "</DIRECTORIES>");
        bid.gWorkDir = work.path();
        // A test may open several projects in turn. The old form goes before the data module it
        // points to, and that before the tables it is attached to are replaced.
        form.reset();
        dm.reset();
        tables = std::make_unique<model::ProductTables>();
        model::LoadProductTables(*tables, bid.gProject);
        dm = std::make_unique<TMainDM>();
        dm->attach(*tables);
        // Messages of an earlier opening are dropped, so a test sees only those this form causes.
        prompter->clear();
        form = std::make_unique<TfrmContent>();
        form->setMainDM(dm.get());
        form->attach(&bid, QString(), nullptr, &host);
        form->resize(900, 700);
        form->show();
        // The tree must be built before the directory can be selected, and selecting it is what
        // shows the contents. Queued events are then delivered before a test looks at the page.
        form->buildTrees();
        form->tv1()->setCurrentItem(content::selectTreeNode(form->tv1(), "A"));
        suite::test::deliverQueued();
    }
    QWidget* page() const { return form->tp_form->findChild<QScrollArea*>(QStringLiteral("lcMain"))->widget(); }
    // Looked up anew on each call, because the list comes and goes with the choice. It is null
    // while no agent list is shown.
    QTableView* grid() const { return page()->findChild<QTableView*>(QStringLiteral("gd_DLS")); }
    QStringList columns() const
    {
        // No grid gives an empty list, so tests can compare columns even where no agent list is
        // expected. cells() has no such check and needs a grid.
        QStringList out;
        if (QTableView* g = grid())
            for (int c = 0; c < g->model()->columnCount(); ++c)
                out << g->model()->headerData(c, Qt::Horizontal).toString();
        return out;
    }
    QStringList cells(int column) const
    {
        QStringList out;
        for (int r = 0; r < grid()->model()->rowCount(); ++r)
            out << grid()->model()->index(r, column).data().toString();
        return out;
    }
    void press(const QString& caption)
    {
        // Searches only inside the agent list, so a button with the same caption elsewhere on the
        // page isn't pressed. A caption that is not found fails the test.
        for (QPushButton* b : page()->findChild<QWidget*>(QStringLiteral("agentList2"))->findChildren<QPushButton*>())
            if (b->text() == caption) {
                b->click();
                return;
            }
        FAIL() << caption.toStdString();
    }
    // The button of a cell (column 0 "选择代理商", 1 "选择品牌").
    void pressCell(int row, int column, std::function<void(QDialog&)> answer)
    {
        // The button sits in a widget laid over the cell, so it is reached through indexWidget and
        // not through the model. The answer is set up before the click, which returns only after
        // the dialog has closed.
        QWidget* editor = grid()->indexWidget(grid()->model()->index(row, column));
        ASSERT_TRUE(editor);
        whenDialog(std::move(answer));
        editor->findChild<QPushButton*>()->click();
    }
    // The written project answers an XPath expression as expected (xmllint).
    void expectWritten(const QString& expression, const QString& expected)
    {
        const QString file = work.file(QStringLiteral("saved.xml"));
        // The whole document is written out and queried by a separate program, so the check rests
        // on the saved XML and not on the form's state. An exit code of -1 stands for a missing
        // xmllint.
        ASSERT_TRUE(suite::test::writeFile(file, bid.gProject->ownerDocument()->xml().toUtf8()));
        const auto r = suite::test::runTool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expression, file});
        if (r.exitCode == -1)
            SUITE_MISSING_PIECE("xmllint is not installed");
        EXPECT_EQ(QString::fromUtf8(r.out).trimmed(), expected);
    }
    void choose(const QString& supplierType)
    {
        for (QRadioButton* r : page()->findChildren<QRadioButton*>())
            if (r->text() == supplierType)
                r->click();
    }

    // Members are destroyed in reverse order, so the form, declared last, goes before the host,
    // data module and project state it was given pointers to.
    suite::test::ScratchDir work;
    opensave::OpenBidState bid;
    std::unique_ptr<model::ProductTables> tables;
    std::unique_ptr<TMainDM> dm;
    TContentWorkbenchHost host;
    std::unique_ptr<TfrmContent> form;
};

TEST_F(AgentListWidget, ChoiceChecksTheTenderListsAndShowsItsColumns)
{
    // XMLB decides about brands: 1 gives both columns and a missing value only the name. The exact
    // text "0" hides the list, while "00" merely counts as zero and keeps the name column. Without
    // suppliers or without products, a message appears in place of the list.
    struct Case {
        const char* name;
        QString extra;
        QString message;
        QStringList columns;
    } cases[] = {
        {"no suppliers", "<XMLB>1</XMLB>" + kProducts, QStringLiteral("招标文件中没有可供选择的代理商信息"), {}},
        {"no products", "<XMLB>1</XMLB>" + kSuppliers, QStringLiteral("招标文件中没有可供选择的品目信息"), {}},
        {"no brand column", kSuppliers + kProducts, {}, {QStringLiteral("代理商名称")}},
        {"XMLB 0", "<XMLB>0</XMLB>" + kSuppliers + kProducts, {}, {}},   // no agent list: the content is not shown
        {"XMLB 00", "<XMLB>00</XMLB>" + kSuppliers + kProducts, {}, {QStringLiteral("代理商名称")}},   // read as 0
        {"brands", "<XMLB>1</XMLB>" + kSuppliers + kProducts, {}, {QStringLiteral("代理商名称"), QStringLiteral("代理品牌")}},
    };
    for (const Case& c : cases) {
        open(c.extra);
        EXPECT_EQ(prompter->messages(), c.message.isEmpty() ? QStringList() : QStringList(c.message)) << c.name;
        EXPECT_EQ(columns(), c.columns) << c.name;
        // cells() reads the grid, which isn't there in the cases without columns. The posted
        // answer holds only S1, so the name shown comes from the supplier list.
        if (!c.columns.isEmpty()) {
            EXPECT_EQ(cells(0), QStringList(QStringLiteral("甲公司"))) << c.name;
        }
    }

    open("<XMLB>1</XMLB>" + kSuppliers + kProducts);
    // Cleared first, so that only the choice below can set it again.
    form->ContentChanged = false;
    choose(QStringLiteral("经销商"));
    EXPECT_FALSE(grid());
    EXPECT_TRUE(form->ContentChanged);
    choose(QStringLiteral("厂商"));
    ASSERT_TRUE(grid());
    EXPECT_EQ(cells(0), QStringList(QStringLiteral("甲公司")));   // built again from the posted answer
}

TEST_F(AgentListWidget, AgentsAndBrandsChosenInTheDialogsAreWrittenAndShownAgain)
{
    open("<XMLB>1</XMLB>" + kSuppliers + kProducts);
    ASSERT_TRUE(grid());

    // A first brand choice on the posted agent.
    QStringList checked;
    // Records the brands already ticked before ticking one itself. The posted agent has none, so
    // the record must stay empty.
    pressCell(0, 1, [&checked](QDialog& dialog) {
        auto* tree = dialog.findChild<QTreeWidget*>(QStringLiteral("productTreeView"));
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            if ((*it)->checkState(0) == Qt::Checked)
                checked << (*it)->text(0);
            if ((*it)->text(0) == QStringLiteral("牌二"))
                (*it)->setCheckState(0, Qt::Checked);
        }
        pressOk(dialog);
    });
    EXPECT_TRUE(checked.isEmpty());
    // The cell joins the product and its brand by a colon and ends each product with a line break.
    EXPECT_EQ(cells(1), QStringList(QStringLiteral("品一:牌二\n")));

    // A second agent without brands.
    QStringList offered;
    press(QStringLiteral("添加行"));
    pressCell(1, 0, pickAgent("S2", &offered));
    // S1 is already in the list, so only the other two are offered.
    EXPECT_EQ(offered, QStringList({"S2", "S3"}));
    press(QStringLiteral("保存"));
    EXPECT_EQ(cells(0), QStringList({QStringLiteral("甲公司"), QStringLiteral("乙公司")}));
    EXPECT_TRUE(form->ContentChanged);

    // Writes the answer into the project. With a brand column, an agent without brands is left
    // out: the grid shows two agents, but only S1 is written, with product P1 and brand B2.
    form->editor().ActComfirm();
    expectWritten(QStringLiteral("concat(count(//CONTENT[ID='a']//DLSMD/DLSXX), '|', //DLSXX/ID, '|', "
                                 "//DLSXX/GHXXS/PMXH, '|', //DLSXX/GHXXS/PPXH)"),
                  QStringLiteral("1|S1|P1|B2"));

    // Shown again from what was written: the agent without brands is gone.
    form->editor().ShowContent(QString(), content::findDirectory(bid.gProject, "A"));
    EXPECT_EQ(cells(0), QStringList(QStringLiteral("甲公司")));
    EXPECT_EQ(cells(1), QStringList(QStringLiteral("品一:牌二\n")));

    // A deleted agent is offered again only once the list is built again.
    press(QStringLiteral("添加行"));
    pressCell(1, 0, pickAgent("S3", &offered));
    press(QStringLiteral("保存"));
    // "删除行" works on the current row, so the added agent is selected first.
    grid()->setCurrentIndex(grid()->model()->index(1, 0));
    press(QStringLiteral("删除行"));

    EXPECT_EQ(cells(0), QStringList(QStringLiteral("甲公司")));
    press(QStringLiteral("添加行"));
    pressCell(1, 0, pickAgent({}, &offered));
    // S1 is in use and the deleted S3 is still held back, which leaves S2.
    EXPECT_EQ(offered, QStringList({"S2"}));
    // Switching the type away and back removes the list and builds it from the written answer. It
    // then holds only S1, so the row added next is again row 1 and both others are offered.
    choose(QStringLiteral("经销商"));
    choose(QStringLiteral("厂商"));
    press(QStringLiteral("添加行"));
    pressCell(1, 0, pickAgent({}, &offered));
    EXPECT_EQ(offered, QStringList({"S2", "S3"}));
}

TEST_F(AgentListWidget, WithoutABrandColumnEveryNamedAgentIsWritten)
{
    // Without XMLB there is no brand column, so having no brands does not keep an agent from being
    // written, unlike in the test above.
    open(kSuppliers + kProducts);
    QStringList offered;
    press(QStringLiteral("添加行"));
    pressCell(1, 0, pickAgent("S3", &offered));
    press(QStringLiteral("添加行"));   // a row left without an agent
    // "保存" is not pressed here; ActComfirm takes the rows as they stand. Of the three rows, the
    // one without an agent is skipped, which leaves S1 and S3 with empty brand lists.
    form->editor().ActComfirm();
    expectWritten(QStringLiteral("concat(count(//CONTENT[ID='a']//DLSMD/DLSXX), '|', //DLSXX[1]/ID, '|', "
                                 "//DLSXX[2]/ID, '|', count(//GHXXS/*))"),
                  QStringLiteral("2|S1|S3|0"));
}

} // namespace

// A long agent name is read whole beside its button; a short one keeps the
// column's set width.
TEST_F(AgentListWidget, TheNameColumnHoldsTheWholeName)
{
    const QString longName = QStringLiteral("示例市光明城市照明设备代理销售有限责任公司第一分公司");
    for (const QString& name : {QStringLiteral("甲公司"), longName}) {
        SCOPED_TRACE(name.toStdString());
        // QString::replace changes the string in place, so each pass works on a copy of the
        // constant. The first pass puts in the name that is already there and so tests the
        // unchanged list.
        QString suppliers = kSuppliers;
        open(suppliers.replace(QStringLiteral("甲公司"), name) + kProducts);
        ASSERT_TRUE(grid());
        // Qt posts its layout requests as events, so widths are measured only after these have
        // been delivered.
        suite::test::deliverQueued();
        QWidget* editor = grid()->indexWidget(grid()->model()->index(0, 0));
        ASSERT_TRUE(editor);
        auto* text = editor->findChild<QLineEdit*>();
        ASSERT_TRUE(text);
        EXPECT_EQ(text->text(), name);
        // 200 is the least width for either name; a long one may widen the column but a short one
        // may not narrow it.
        EXPECT_GE(grid()->columnWidth(0), 200);
        // The text field itself is measured and not the column, because the button takes part of
        // the cell. The field must hold the drawn name and 8 pixels more.
        EXPECT_GE(text->width(), text->fontMetrics().horizontalAdvance(name) + 8)
            << text->width() << " for " << text->fontMetrics().horizontalAdvance(name);
    }
}
