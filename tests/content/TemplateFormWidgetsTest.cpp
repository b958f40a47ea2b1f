// A template form on the workbench form: its widgets in text order, typing
// an amount beyond its bound and within it, the words field, a quote table's
// buttons and currency list, and the confirm writing what was typed.

#include "ContentFixtures.h"
#include "content/formTbnr.h"
#include "content/editor/FormWidgets.h"
#include "model/NodeWalk.h"
#include "model/ProductTables.h"
#include "platform/Prompter.h"
#include "bid/OpenBidState.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace contenttest;

namespace {

// The workbench form shown over the project with its directory F selected.
struct FormOnF {
    explicit FormOnF(opensave::OpenBidState& bid)
    {
        form.attach(&bid, QString(), nullptr, &host);
        form.resize(900, 600);
        form.show();
        // The trees are built from the attached bid, so attach() has to come first, and there is
        // no item to select before this call.
        form.buildTrees();
        form.tv1()->setCurrentItem(content::selectTreeNode(form.tv1(), "F"));
        // Runs the queued events, so that the page for F stands ready when the constructor
        // returns.
        suite::test::deliverQueued();
    }
    // Looked up on each call and not stored; the tests assert that the result is not null before
    // using it.
    QWidget* rows() const
    {
        return form.tp_form->findChild<QScrollArea*>("lcMain")->widget()->findChild<QWidget*>("templateForm");
    }
    TContentWorkbenchHost host;
    TfrmContent form;
};

} // namespace

TEST(TemplateFormWidgets, TypeAmountsAndQuotesThenConfirm)
{
    auto p = std::make_unique<platform::ScriptedPrompter>();
    // The raw pointer is kept because ownership moves into setInstance(), and the messages are
    // read through it later.
    platform::ScriptedPrompter* prompter = p.get();
    platform::Prompter::setInstance(std::move(p));
    suite::test::ScratchDir work;
    opensave::OpenBidState bid;
    // The columns have no ZDSM, so their hints start directly with the bracket. Their IDs have
    // nothing to do with the tags, which come out as 10100 and 10200 here as in the other tests.
    const QString columns =
        QStringLiteral("<COLUMN><ID>je</ID><ZDMC>C01</ZDMC><SJLX>Q</SJLX><CD>6</CD><XSW>2</XSW></COLUMN>"
                       "<COLUMN><ID>sl</ID><ZDMC>C02</ZDMC><SJLX>N</SJLX><CD>4</CD><XSW>0</XSW></COLUMN>"
                       "<COLUMN><ID>bj</ID><ZDMC>C03</ZDMC><SJLX>B</SJLX><CD>10</CD><XSW>2</XSW><BZS>"
                       "<BZ><BZMC>人民币</BZMC><BZDM>CNY</BZDM></BZ><BZ><BZMC>美元</BZMC><BZDM>USD</BZDM></BZ></BZS></COLUMN>");
    bid.gProject = loadProject(work, "<PACKAGES>" + package("B1", "一标段", true) + "</PACKAGES><DIRECTORIES>"
                                         + directory("F", "", "报价", "0", {},
                                                     contentXml("f", "2", "<SXH>1</SXH><NRMC>报价函</NRMC><BGFS>1</BGFS>"
                                                                          "<NR>总价{C01}元，数量{C02}\n报价{C03}</NR><GRID>" + columns + "</GRID>"))
                                         + "</DIRECTORIES>");
    bid.gWorkDir = work.path();
    {
        // The inner block destroys the form before the prompter is removed at the end and before
        // the bid it shows goes away.
        FormOnF shown(bid);
        TfrmContent& form = shown.form;
        ASSERT_EQ(form.pcContent()->currentWidget(), form.tp_form);
        QWidget* rows = shown.rows();
        ASSERT_TRUE(rows);
        QStringList labels;
        // Hidden labels are left out. The words of the amount do not appear in the list because
        // they are in a line edit, and the last entry is the notice of the still empty quote
        // table.
        for (QLabel* l : rows->findChildren<QLabel*>())
            if (l->isVisible())
                labels << l->text();
        EXPECT_EQ(labels, QStringList({"总价", "元", "，数量", "报价", "请添加行"}));

        // Editors are found by their "tag" property, the same number the form elements use; the
        // words field has the negated one. A missing editor gives null, which the assertion below
        // catches.
        auto edit = [&](int tag) -> QLineEdit* {
            for (QLineEdit* e : rows->findChildren<QLineEdit*>())
                if (e->property("tag").toInt() == tag)
                    return e;
            return nullptr;
        };
        QLineEdit* amount = edit(10100);
        QLineEdit* words = edit(-10100);
        ASSERT_TRUE(amount && words && edit(10200));
        EXPECT_TRUE(words->isReadOnly());
        // CD 6 + 1, just enough for the largest value 9999.99.
        EXPECT_EQ(amount->maxLength(), 7);
        EXPECT_EQ(edit(10200)->toolTip(), QStringLiteral("(请输入数值,长度:4,小数位数:0)"));

        amount->setFocus();
        // The bound is 9999.99, so the first four digits pass and the fifth goes over it. The
        // field is emptied with a single message, which is why 12.5 can be typed next without
        // clearing anything.
        QTest::keyClicks(amount, "10000");
        EXPECT_EQ(prompter->messages(), QStringList{QStringLiteral("所填的值超出范围！")});
        EXPECT_EQ(amount->text(), QString());
        QTest::keyClicks(amount, "12.5");
        EXPECT_EQ(words->text(), QStringLiteral("壹拾贰元伍角整"));
        EXPECT_TRUE(form.ContentChanged);

        QTest::keyClicks(edit(10200), "12a34");   // the mask takes the digits only
        EXPECT_EQ(edit(10200)->text(), QStringLiteral("1234"));

        auto* quotes = rows->findChild<QTableWidget*>("dbz_grid");
        ASSERT_TRUE(quotes);
        // There is one quote table on the form, so one button with this text is expected; its tag
        // 1000 stands for table 0.
        QPushButton* add = nullptr;
        for (QPushButton* b : rows->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("添加行"))
                add = b;
        ASSERT_TRUE(add);
        EXPECT_EQ(add->property("tag").toInt(), 1000);
        add->click();
        ASSERT_EQ(quotes->rowCount(), 1);
        // Setting the item's text raises the table's change signal, which stands in for typing
        // into the cell.
        quotes->item(0, 0)->setText(QStringLiteral("88.8"));
        auto* currency = qobject_cast<QComboBox*>(quotes->cellWidget(0, 1));
        ASSERT_TRUE(currency);
        currency->setCurrentIndex(1);
        // setCurrentIndex() does not emit activated(), which Qt sends when the user picks an
        // entry, so the signal is raised by hand.
        emit currency->activated(1);

        form.editor().ActComfirm();
        // Read from the project in memory after the confirm, with no file involved.
        const xmlbind::IXMLNode f = content::directoryContents(content::findDirectory(bid.gProject, "F")).front();
        const QString xml = f->xml();
        EXPECT_TRUE(xml.contains(QStringLiteral("<ZDZ>12.5</ZDZ>"))) << xml.toStdString();
        EXPECT_TRUE(xml.contains(QStringLiteral("<ZDZ>1234</ZDZ>"))) << xml.toStdString();
        // The quote is stored with its amount and currency although the grid's save button was not
        // pressed.
        EXPECT_TRUE(xml.contains(QStringLiteral("<ZDZ>88.8(美元)</ZDZ>"))) << xml.toStdString();
        // Still the one message from the amount that was too large; the confirm itself raised
        // none.
        EXPECT_EQ(prompter->messages().size(), 1) << prompter->messages().join("|").toStdString();
    }
    platform::Prompter::setInstance(nullptr);
}

// A list column ("L") of a template form is a text editor like any column
// of a type outside the table of editors: CD div 2 characters, the 字符型
// hint, a stored value outside SJXX shown as it is; what is typed is what
// the confirm writes.
TEST(TemplateFormWidgets, AListColumnIsATextEditor)
{
    auto p = std::make_unique<platform::ScriptedPrompter>();
    platform::Prompter::setInstance(std::move(p));
    suite::test::ScratchDir work;
    opensave::OpenBidState bid;
    const QString columns = QStringLiteral("<COLUMN><ID>xb</ID><ZDMC>C01</ZDMC><ZDSM>性别</ZDSM><SJLX>L</SJLX><CD>4</CD>"
                                           "<SJXX>男|女</SJXX></COLUMN>"
                                           "<COLUMN><ID>gq</ID><ZDMC>C02</ZDMC><ZDSM>工期</ZDSM><SJLX>L</SJLX><CD>9</CD>"
                                           "<SJXX>30天|60天</SJXX></COLUMN>");
    // The post has an empty BBH and is still loaded: the directory is created with "0" here, where
    // the other fixture passes "1" and posts per lot.
    const QString posted = QStringLiteral("<POSTDATA><POST><BBH></BBH><XXNRS><XXNR><NRLB>2</NRLB><ROWDATA><ROW>"
                                          "<CELL><ID>gq</ID><ZDZ>45天</ZDZ></CELL></ROW></ROWDATA></XXNR></XXNRS></POST></POSTDATA>");
    bid.gProject = loadProject(work, "<PACKAGES>" + package("B1", "一标段", true) + "</PACKAGES><DIRECTORIES>"
                                         + directory("F", "", "人员", "0", {},
                                                     contentXml("f", "2", "<SXH>1</SXH><NRMC>项目经理</NRMC><BGFS>1</BGFS>"
                                                                          "<NR>性别{C01}\n工期{C02}</NR><GRID>" + columns + "</GRID>" + posted))
                                         + "</DIRECTORIES>");
    bid.gWorkDir = work.path();
    {
        FormOnF shown(bid);
        TfrmContent& form = shown.form;
        QWidget* rows = shown.rows();
        ASSERT_TRUE(rows);
        EXPECT_TRUE(rows->findChildren<QComboBox*>().isEmpty()) << "no drop-down";
        QLineEdit* sex = nullptr;
        QLineEdit* period = nullptr;
        // Any editor without the tag 10100 counts as the period, which works because the form has
        // exactly two line edits.
        for (QLineEdit* e : rows->findChildren<QLineEdit*>())
            (e->property("tag").toInt() == 10100 ? sex : period) = e;
        ASSERT_TRUE(sex && period);
        EXPECT_EQ(sex->maxLength(), 2);
        EXPECT_EQ(period->maxLength(), 4);
        EXPECT_EQ(sex->toolTip(), QStringLiteral("性别(字符型，限制长度2个字)"));
        EXPECT_EQ(period->toolTip(), QStringLiteral("工期(字符型，限制长度4个字)"));
        // With nothing posted the field stays empty; the first entry of SJXX is not filled in.
        EXPECT_EQ(sex->text(), QString());
        EXPECT_EQ(period->text(), QStringLiteral("45天")) << "a stored value outside SJXX, as it is";
        sex->setFocus();
        // Typed as an input method gives it: one key event with the text.
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("未知"));
        // sendEvent() delivers at once, so the result can be checked on the next line. 未知 is two
        // characters, just the maximum length, and is not among the SJXX entries.
        QApplication::sendEvent(sex, &typed);
        EXPECT_TRUE(form.ContentChanged);
        form.editor().ActComfirm();
        const QString xml = content::directoryContents(content::findDirectory(bid.gProject, "F")).front()->xml();
        EXPECT_TRUE(xml.contains(QStringLiteral("<ID>xb</ID><SJLX>L</SJLX><ZDZ>未知</ZDZ>"))) << xml.toStdString();
        // The field that was not touched is written back with the value it was loaded with.
        EXPECT_TRUE(xml.contains(QStringLiteral("<ZDZ>45天</ZDZ>"))) << xml.toStdString();
    }
    platform::Prompter::setInstance(nullptr);
}

// Checks the lookup that turns a brand ID into its name, the role the lambda in the TemplateForm
// fixture plays. The ID column is the key and PPMC the result; an unknown ID gives an empty
// string.
TEST(TemplateFormWidgets, BrandNamesComeFromTheTendersBrandTable)
{
    model::ProductTables tables;
    tables.db().execute(QStringLiteral("INSERT INTO TRADEMARK_MemTable (PTIME_ID, ID, PPBH, PPMC) VALUES ('P', 'T1', '01', '甲牌')"));
    const auto names = content::editor::trademarkNames(tables);
    EXPECT_EQ(names(QStringLiteral("T1")), QStringLiteral("甲牌"));
    EXPECT_EQ(names(QStringLiteral("T9")), QString());
}
