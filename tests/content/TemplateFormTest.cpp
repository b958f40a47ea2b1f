// Template forms of table-defined contents: the lines against the labels
// and editors they give, the editors' properties, posted values, the quote
// tables and the per-brand rates, and the directory save checked with
// xmllint on the written project.

#include "ContentFixtures.h"
#include "common/RmbConvert.h"
#include "content/DirectoryTrees.h"
#include "content/EditorPage.h"
#include "content/editor/ColumnRules.h"
#include "content/editor/TemplateForm.h"
#include "platform/Prompter.h"

#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace contenttest;
using namespace content::editor;

namespace {

// The ID is "id" plus ZDMC and the ZDSM is "说明" plus ZDMC, so a test can predict hints and match
// cells from the name alone. CD is a string so that text which is no number can be passed too.
// extra takes further child elements, such as the currency list or presets of a quote column.
QString column(const QString& zdmc, const QString& sjlx, const QString& cd = QStringLiteral("10"),
               const QString& xsw = QStringLiteral("2"), const QString& extra = {})
{
    return QStringLiteral("<COLUMN><ID>id%1</ID><ZDMC>%1</ZDMC><ZDSM>说明%1</ZDSM><SJLX>%2</SJLX><CD>%3</CD><XSW>%4</XSW>%5</COLUMN>")
        .arg(zdmc, sjlx, cd, xsw, extra);
}

// The ID follows the same "id" + ZDMC pattern as column(), which is how a posted cell finds its
// column. zdz and extra are inserted as raw XML, so the caller escapes its own text.
QString cell(const QString& zdmc, const QString& zdz, const QString& extra = {})
{
    return QStringLiteral("<CELL><ID>id%1</ID><ZDZ>%2</ZDZ>%3</CELL>").arg(zdmc, zdz, extra);
}

// A post of the lot holding a form answer (one ROW of cells).
QString answer(const QString& lot, const QString& cells)
{
    // NRLB 2 marks the entry as a form answer; the loading test puts an entry with NRLB 0 in front
    // of one to check that it is passed over.
    return QStringLiteral("<POST><ID>x</ID><BBH>%1</BBH><XXNRS><XXNR><NRLB>2</NRLB><ROWDATA><ROW>%2</ROW></ROWDATA></XXNR></XXNRS></POST>")
        .arg(lot, cells);
}

// sxh decides the editor tags: SXH x 10000 + column number x 100, so SXH 3 with C02 gives 30200.
// In these fixtures a column's place in the GRID and the digits of its ZDMC agree. BGFS is fixed
// at 1, the layout for which editors are built; the last test of the file covers other values.
QString form(const QString& id, int sxh, const QString& nr, const QString& columns, const QString& posts = {},
             const QString& extra = {})
{
    // The last arg() call fills its four markers in one pass, so a percent sign with digits inside
    // a fragment is not taken for a marker.
    return contentXml(id, QStringLiteral("2"),
                      QStringLiteral("<NRMC>名%1</NRMC><SXH>%2</SXH><BGFS>1</BGFS><NR>%3</NR>%4<GRID>%5</GRID><POSTDATA>%6</POSTDATA>")
                          .arg(id)
                          .arg(sxh)
                          .arg(nr, extra, columns, posts));
}

// The order matters: dbzComboBoxChange takes an index into this list, 0 for 人民币 and 1 for 美元.
QString currencies()
{
    return QStringLiteral("<BZS><BZ><BZMC>人民币</BZMC><BZDM>CNY</BZDM></BZ><BZ><BZMC>美元</BZMC><BZDM>USD</BZDM></BZ></BZS>");
}

// A test calls open() to build a project and a core, show() to build the form for a lot, then acts
// on forms() through the editor functions, and may end with save() and written(). core is null
// until open() has run, so open() has to come first.
class TemplateForm : public contenttest::PromptedTest {
protected:

    void open(const QString& contents, const QString& projectExtra = {}, const QString& mbtg = QStringLiteral("1"))
    {
        // Two lots are declared so that a test can post answers for both and check that they are
        // kept apart.
        project = loadProject(work, projectExtra + QStringLiteral("<PACKAGES>") + package("B1", "一标段", true)
                                        + package("B2", "二标段", true) + QStringLiteral("</PACKAGES><DIRECTORIES>")
                                        + directory("D", "", "目录", mbtg, {}, contents) + QStringLiteral("</DIRECTORIES>"));
        // A second open() within a test gets a new core, so no element, value or flag is left over
        // from the form before.
        core = std::make_unique<content::TEditorCore>(host, content::EditorContext{project, work.path(), nullptr});
        // The callback belongs to the page's forms and is therefore set again on each new core. T1
        // has a name; any other ID gives an empty string, which the per-brand test relies on for
        // T9.
        core->page().forms.brandName = [](const QString& id) {
            return id == QLatin1String("T1") ? QStringLiteral("甲牌") : QString();
        };
    }
    void show(const QString& lot = QStringLiteral("B1"))
    {
        // Cleared before the form is built, so a later check of messages() covers ShowContent and
        // what follows it.
        prompter->clear();
        core->ShowContent(lot, content::findDirectory(project, QStringLiteral("D")));
    }
    FormPage& forms() { return core->page().forms; }
    FormElement& at(int tag)
    {
        FormElement* e = forms().element(tag);
        EXPECT_NE(e, nullptr) << tag;
        // A missing tag fails the test above, but a shared blank element is returned so that the
        // remaining checks run instead of dereferencing null.
        static FormElement none;
        return e ? *e : none;
    }
    // The written project's POSTDATA of the content, through xmllint.
    QString written(const QString& contentId = QStringLiteral("f"))
    {
        return contenttest::writtenPostData(project, work, contentId);
    }
    bool save(const QString& lot = QStringLiteral("B1"))
    {
        prompter->clear();
        return core->SaveWordExecuteEx(QStringLiteral("D"), lot);
    }

    suite::test::ScratchDir work;
    content::EditorHost host;
    model::BIDDATA::IXMLPROJECT project;
    // Declared last and so destroyed first, before the project and host it was built with.
    std::unique_ptr<content::TEditorCore> core;
};

} // namespace

// Each case gives an NR text and the rows expected from describe(), where "---" separates rows and
// a words field carries its amount's tag negated. The tag follows the column and not the place in
// the text: in "{C01}甲{C03}乙" the second editor is 10300.
TEST_F(TemplateForm, LinesGiveLabelsAndEditorsInTextOrder)
{
    const QString columns = column("C01", "C", "20") + column("C02", "Q") + column("C03", "N") + column("C04", "X", "8");
    struct Case {
        const char* nr;
        const char* rows;
    };
    // A marker without a column, such as {C99}, gives no element, and the texts on its two sides
    // stay separate labels. Blank lines give no row, and \r\n ends a line like \n. For the words
    // field, compare "{C02}元整", where it stands before the whole label "元整", with "合计{C02}元整",
    // where the label is split and it stands between "元" and "整". With no "元" behind the amount it
    // follows the amount directly.
    const Case cases[] = {
        {"{C01}甲{C03}乙", "  row: text 10100 \"\" | \"甲\" | number 10300 \"\" | \"乙\"\n"},
        {"前{C01}{C04}后", "  row: \"前\" | text 10100 \"\" | text 10400 \"\" | \"后\"\n"},
        {"{C01}{C04}", "  row: text 10100 \"\" | text 10400 \"\"\n"},
        {"甲{C99}乙", "  row: \"甲\" | \"乙\"\n"},
        {"{C98}只有文字", "  row: \"只有文字\"\n"},
        {"甲\n\n乙\r\n丙\n", "  row: \"甲\"\n  ---\n  row: \"乙\"\n  ---\n  row: \"丙\"\n"},
        // the words of an amount come after its "元" only when it opens the line
        {"{C02}元整", "  row: amount 10200 | words -10200 \"\" | \"元整\"\n"},
        {"合计{C02}元整", "  row: \"合计\" | amount 10200 | \"元\" | words -10200 \"\" | \"整\"\n"},
        {"合计{C02}{C03}", "  row: \"合计\" | amount 10200 | words -10200 \"\" | number 10300 \"\"\n"},
    };
    for (const Case& c : cases) {
        open(form("f", 1, QString::fromUtf8(c.nr), columns));
        show();
        EXPECT_EQ(forms().describe(), QStringLiteral("form 1\n") + QString::fromUtf8(c.rows)) << c.nr;
    }
    // The group carries the append toolbar; the editor list only the editors.
    open(form("f", 3, QStringLiteral("{C02}元{C03}{C01}"), columns, {}, QStringLiteral("<ZJWZ>1</ZJWZ><ZJFJ>1</ZJFJ>")));
    show();
    // ZJWZ and ZJFJ set to 1 bring the buttons 301 and 303; the numbers start from the group's SXH
    // 3.
    EXPECT_EQ(core->page().describe(work.path()),
              QStringLiteral("page tp_form\ngroup 3 \"名f\"\n  button 300 删除内容\n  button 301 追加文字\n  button 303 追加附件\n"));
    // The list follows the text, C02, C03, C01, and leaves out the words field -30200. The words
    // are kept in a map whose key is "A" plus the amount's tag.
    EXPECT_EQ(forms().editorList, (std::vector<int>{30200, 30300, 30100}));
    EXPECT_EQ(forms().amountWords.count(QStringLiteral("A30200")), 1u);
}

// One column for each rule. Amounts get a length of CD + 1, leaving room for the decimal point (10
// gives 11). Text gets CD div 2 characters, so 21 gives 10. Numbers, rates and text are CD x 8
// pixels wide but at least 40: 21 gives 168, while 4 would give 32 and becomes 40.
TEST_F(TemplateForm, EditorsTakeTheirPropertiesFromTheDataType)
{
    open(form("f", 1, QStringLiteral("{C01}{C02}{C03}{C04}{C05}{C06}{C07}{C08}{C09}"),
              column("C01", "A", "10", "2") + column("C02", "J", "2", "2") + column("C03", "S", "8", "0")
                  + column("C04", "N", "10", "2") + column("C05", "82", "6", "0") + column("C06", "C", "21")
                  + column("C07", "a", "abc") + column("C08", "Y", "4", "0") + column("C09", "q", "4")));
    // Wide enough that the page limit of 1000 - 400 = 600 pixels does not touch any of the widths
    // expected below.
    forms().pageWidth = 1000;
    show();
    struct Expect {
        int tag;
        ElementKind kind;
        int maxLength;
        const char *format, *hint;
        int width;
        bool showHint;
    };
    // C02 has CD 2 and XSW 2, which leaves no digits before the point; its bound is then 22 nines
    // and not zero.
    const QString nines22(22, QLatin1Char('9'));
    const Expect expects[] = {
        {10100, ElementKind::Amount, 11, "￥,0.00", "说明C01", 0, false},
        {10200, ElementKind::Amount, 3, "￥,0.00", "说明C02", 0, false},
        {10300, ElementKind::Amount, 9, "￥,0", "说明C03", 0, false},
        {10400, ElementKind::Number, 0, "", "说明C04(请输入数值,长度:10,小数位数:2)", 80, true},
        {10500, ElementKind::Number, 0, "", "说明C05(请输入数值,长度:6,小数位数:0)", 48, true},
        {10600, ElementKind::Text, 10, "", "说明C06(字符型，限制长度10个字)", 168, true},
        {10700, ElementKind::Text, 0, "", "说明C07(字符型，限制长度0个字)", 40, true},   // CD not a number counts as 1
        {10800, ElementKind::Rate, 0, "", "说明C08", 40, true},
        {10900, ElementKind::Text, 2, "", "说明C09(字符型，限制长度2个字)", 40, true},   // codes keep their case
    };
    for (const Expect& x : expects) {
        const FormElement& e = at(x.tag);
        EXPECT_EQ(e.kind, x.kind) << x.tag;
        EXPECT_EQ(e.maxLength, x.maxLength) << x.tag;
        EXPECT_EQ(e.displayFormat, QString::fromUtf8(x.format)) << x.tag;
        EXPECT_EQ(e.hint, QString::fromUtf8(x.hint)) << x.tag;
        EXPECT_EQ(e.width, x.width) << x.tag;
        EXPECT_EQ(e.showHint, x.showHint) << x.tag;
    }
    // CD 10 less XSW 2 leaves eight digits before the point, hence eight nines and .99. With XSW
    // 0, as in C03 below, the bound has no decimal part.
    EXPECT_EQ(at(10100).maxValueText, QStringLiteral("99999999.99"));
    EXPECT_DOUBLE_EQ(at(10100).maxValue, 99999999.99);
    EXPECT_EQ(at(10200).maxValueText, nines22 + QStringLiteral(".99"));   // each column its own bound
    EXPECT_EQ(at(10300).maxValueText, QStringLiteral("99999999"));
    // Compared with numberMask itself, so this checks that the column's type, CD and XSW reach the
    // mask, not the pattern.
    EXPECT_EQ(at(10400).mask, numberMask(QStringLiteral("N"), 10, 2));
    EXPECT_EQ(at(10800).mask, QStringLiteral("(\\d{1,2}|100|100\\.0|100\\.00)"));
    EXPECT_FALSE(at(10800).readOnly);
    EXPECT_FALSE(core->page().autoCalcYHL);

    // A page narrower than 400 + CD x 8 pixels gives the page width less 400.
    forms().pageWidth = 450;
    show();
    // 450 - 400 = 50 is less than the 21 x 8 = 168 the column asks for.
    EXPECT_EQ(at(10600).width, 50);
}

// Two kinds of bad input are told apart. Text that does not fit the column's format is refused and
// setEditorText returns false. A well-formed number above the bound is taken, returns true, and is
// then answered with a message and an emptied value.
TEST_F(TemplateForm, AmountsKeepTheirBoundsAndRewriteTheirWords)
{
    open(form("f", 2, QStringLiteral("合计{C01}元，{C02}"), column("C01", "Q", "10", "2") + column("C02", "A", "4", "0")));
    show();
    EXPECT_TRUE(setEditorText(forms(), 20100, QStringLiteral("1234.5")));
    EXPECT_EQ(forms().amountWords.at(QStringLiteral("A20100")), RmbConvert::CurrencyToChineseUpper(1234.5));
    EXPECT_TRUE(prompter->messages().isEmpty());

    // The bound for CD 10 and XSW 2 is 99999999.99, so this is the next whole number above it.
    EXPECT_TRUE(setEditorText(forms(), 20100, QStringLiteral("100000000")));
    EXPECT_EQ(prompter->messages(), QStringList{QStringLiteral("所填的值超出范围！")});
    EXPECT_FALSE(at(20100).value.has_value());
    // The words go with the value; otherwise the form would still show the words of 1234.5 beside
    // an empty amount.
    EXPECT_EQ(forms().amountWords.at(QStringLiteral("A20100")), QString());

    EXPECT_FALSE(setEditorText(forms(), 20100, QStringLiteral("1.234"))) << "more decimals than the column has";
    EXPECT_FALSE(setEditorText(forms(), 20200, QStringLiteral("12a")));
    // Exactly the bound of CD 4 and XSW 0, which is still allowed.
    EXPECT_TRUE(setEditorText(forms(), 20200, QStringLiteral("9999")));
    EXPECT_EQ(at(20200).value, 9999.0);
    EXPECT_FALSE(setEditorText(forms(), -20100, QStringLiteral("x"))) << "the words field is read-only";
}

// SFZDJS 1 on the content makes its rate column read-only, replaces the input hint and records the
// editor's tag in yhlTextEdit. The second half opens the same column without the flag, where
// typing works and the mask limits the rate to 100.
TEST_F(TemplateForm, RatesComputedByTheSystemAreReadOnly)
{
    open(form("f", 1, QStringLiteral("{C01}"), column("C01", "Y", "5", "2"), {}, QStringLiteral("<SFZDJS>1</SFZDJS>")));
    show();
    EXPECT_TRUE(core->page().autoCalcYHL);
    EXPECT_TRUE(at(10100).readOnly);
    EXPECT_EQ(at(10100).hint, QStringLiteral("说明C01(系统自动计算)"));
    EXPECT_EQ(forms().yhlTextEdit, 10100);
    EXPECT_FALSE(setEditorText(forms(), 10100, QStringLiteral("5")));

    open(form("f", 1, QStringLiteral("{C01}"), column("C01", "Y", "5", "2")));
    show();
    EXPECT_FALSE(core->page().autoCalcYHL);
    EXPECT_TRUE(setEditorText(forms(), 10100, QStringLiteral("12.5")));
    EXPECT_FALSE(setEditorText(forms(), 10100, QStringLiteral("101")));
    // The refused 101 leaves the earlier text in place.
    EXPECT_EQ(at(10100).text, QStringLiteral("12.5"));
}

// For a lot, the first post that holds a form answer is used: the B1 post with NRLB 0 is skipped
// and the second B1 answer is ignored. Content g takes its value from its own POSTDATA although
// its columns have the same IDs as those of f.
TEST_F(TemplateForm, PostedValuesLoadByTypeEachContentFromItsOwnPost)
{
    const QString columns = column("C01", "Q") + column("C02", "N") + column("C03", "C", "20") + column("C04", "S");
    const QString noForm = QStringLiteral("<POST><BBH>B1</BBH><XXNRS><XXNR><NRLB>0</NRLB><NRZ>文字</NRZ></XXNR></XXNRS></POST>");
    // The text in C03 is escaped twice. Reading the XML takes off one level and leaves "A&lt;B";
    // loading the value takes off the other, so the editor shows "A<B".
    open(form("f", 1, QStringLiteral("{C01}{C02}{C03}{C04}"), columns,
              answer("B2", cell("C03", "别的标段")) + noForm
                  + answer("B1", cell("C01", "1200.5") + cell("C02", "7.25") + cell("C03", "A&amp;lt;B") + cell("C04", "abc"))
                  + answer("B1", cell("C03", "第二个")))
         + form("g", 2, QStringLiteral("{C03}"), columns, answer("B1", cell("C03", "自己的"))));
    show();
    // "abc" in the amount column C04 loads as 0. That S column has no words field, while the Q
    // column C01 has one.
    EXPECT_EQ(forms().describe(),
              QStringLiteral("form 1\n  row: amount 10100=1200.5 | words -10100 \"%1\" | number 10200 \"7.25\" | text 10300 \"A<B\""
                             " | amount 10400=0\n"
                             "form 2\n  row: text 20300 \"自己的\"\n")
                  .arg(RmbConvert::CurrencyToChineseUpper(1200.5)));
    show(QStringLiteral("B2"));
    EXPECT_EQ(at(10300).text, QStringLiteral("别的标段"));
    // The B2 post has no cell for C01, which leaves the amount without a value; this differs from
    // the 0 that unreadable text gives.
    EXPECT_FALSE(at(10100).value.has_value());
}

// ZBJGBZ 2 in the project turns the rate column into a table of brands. The three lists are paired
// by position, so the second row is 杆, T9, 8.5. The posted mean 6.75 is not shown.
TEST_F(TemplateForm, PerBrandRatesShowTheBrandNames)
{
    const QString lists = QStringLiteral("<GPPYHL><PMXH>灯</PMXH><PMXH>杆</PMXH><PPXH>T1</PPXH><PPXH>T9</PPXH>"
                                         "<YHL>5</YHL><YHL>8.5</YHL></GPPYHL>");
    open(form("f", 1, QStringLiteral("优惠{C01}"), column("C01", "Y", "5", "2"), answer("B1", cell("C01", "6.75", lists)),
              QStringLiteral("<SFZDJS>1</SFZDJS>")),
         QStringLiteral("<ZBJGBZ>2</ZBJGBZ>"));
    show();
    EXPECT_EQ(forms().describe(), QStringLiteral("form 1\n  row: \"优惠\" | brands 10100 readonly\n"
                                                 "brand 灯 T1 \"甲牌\" 5\nbrand 杆 T9 \"\" 8.5\n"));
    EXPECT_TRUE(core->page().autoCalcYHL);
    EXPECT_FALSE(forms().brandRatesAutoEdit);
    // The brand table is no single editor, so its tag does not enter the list.
    EXPECT_TRUE(forms().editorList.empty());
    EXPECT_FALSE(setBrandRate(forms(), 0, QStringLiteral("9"))) << "computed by the system";
}

// A quote column can start from posted quotes, from the presets in YTSJ (used here with SFYT 1) or
// empty. The tables are numbered in text order and the buttons of table n carry 1000 + n.
TEST_F(TemplateForm, QuoteTablesTakePostedQuotesOverPresets)
{
    // A preset reads amount;code;name. The second one stops after the code, so its name stays
    // empty and it shows as "5(,USD)".
    const QString presets = QStringLiteral("<SFYT>1</SFYT><YTSJ><YTZ>100;CNY;人民币</YTZ><YTZ>5;USD</YTZ></YTSJ>") + currencies();
    const QString posted = cell("C01", "9(美元)", QStringLiteral("<DBZBJS><DBZBJ><BZMC>美元</BZMC><BZDM>USD</BZDM><BJ>9</BJ></DBZBJ></DBZBJS>"));
    const QString emptyValue = cell("C02", "", QStringLiteral("<DBZBJS><DBZBJ><BZMC>欧元</BZMC><BZDM>EUR</BZDM><BJ>1</BJ></DBZBJ></DBZBJS>"));
    open(form("f", 1, QStringLiteral("{C01}\n{C02}\n{C03}"),
              column("C01", "B", "10", "2", presets) + column("C02", "B", "10", "2", presets) + column("C03", "B", "10", "2", currencies()),
              answer("B1", posted + emptyValue)));
    show();
    // Posted quotes win; an empty posted value loads nothing and keeps the
    // presets out only when it has quotes; a short preset fills what it has.
    EXPECT_EQ(forms().describe(), QStringLiteral("form 1\n  row: quotes 10100 table 0\n  ---\n  row: quotes 10200 table 1\n  ---\n"
                                                 "  row: quotes 10300 table 2\n"
                                                 "table 0 buttons 1000: 9(美元,USD)\n"
                                                 "table 1 buttons 1001: 请添加行\n"
                                                 "table 2 buttons 1002: 请添加行\n"));
    // The same presets without any post: now both of them fill the table.
    open(form("f", 1, QStringLiteral("{C01}"), column("C01", "B", "10", "2", presets)));
    show();
    EXPECT_EQ(forms().describe(), QStringLiteral("form 1\n  row: quotes 10100 table 0\ntable 0 buttons 1000: 100(人民币,CNY) 5(,USD)\n"));
    EXPECT_EQ(forms().priceTables[0].mask, numberMask(QStringLiteral("B"), 10, 2));
}

// Buttons are addressed by 1000 + table, while setQuoteAmount takes table and row, and
// dbzComboBoxChange takes table and currency index. Two tables are open so that an action landing
// on the wrong one would show.
TEST_F(TemplateForm, QuoteButtonsActOnTheirOwnTable)
{
    open(form("f", 1, QStringLiteral("{C01}{C02}"), column("C01", "B", "10", "2", currencies()) + column("C02", "B", "10", "2", currencies())));
    show();
    EXPECT_FALSE(dbz_DelGridRowClick(forms(), 1000)) << "nothing to delete";
    EXPECT_FALSE(dbz_SaveGridClick(forms(), 1000)) << "nothing pending";
    dbz_AddGridRowClick(forms(), 1001);
    EXPECT_TRUE(forms().priceTables[0].rows.empty());
    ASSERT_EQ(forms().priceTables[1].rows.size(), 1u);
    EXPECT_TRUE(setQuoteAmount(forms(), 1, 0, QStringLiteral("12.5")));
    EXPECT_FALSE(setQuoteAmount(forms(), 1, 0, QStringLiteral("12.50"))) << "the mask refuses a closing zero";
    EXPECT_TRUE(dbz_SaveGridClick(forms(), 1001));
    // The first save cleared the pending state, so a second one has nothing to do.
    EXPECT_FALSE(dbz_SaveGridClick(forms(), 1001));
    // Currency 1 of table 1 is 美元. Name and code are written to the row together; storing one
    // without the other would break the pair that is saved.
    EXPECT_TRUE(dbzComboBoxChange(forms(), 1, 1));
    EXPECT_EQ(forms().priceTables[1].rows[0].DBZ_BZDM, QStringLiteral("USD"));
    EXPECT_EQ(forms().priceTables[1].rows[0].DBZ_BJBZ, QStringLiteral("美元"));
    EXPECT_FALSE(dbzComboBoxChange(forms(), 0, 0)) << "no row to write";
    // One message in all since show(), although several calls above returned false, so most
    // refusals here are silent.
    EXPECT_EQ(prompter->messages(), QStringList{QStringLiteral("保存多币种报价出错！")});
    EXPECT_TRUE(dbz_DelGridRowClick(forms(), 1001));
    EXPECT_TRUE(forms().priceTables[1].rows.empty());

    // Computed by the system: amounts and currencies are read-only, the
    // buttons still work.
    open(form("f", 1, QStringLiteral("{C01}"), column("C01", "B", "10", "2", currencies()), {}, QStringLiteral("<SFZDJS>1</SFZDJS>")));
    show();
    dbz_AddGridRowClick(forms(), 1000);
    EXPECT_FALSE(setQuoteAmount(forms(), 0, 0, QStringLiteral("1")));
    // The row exists this time, so the refusal comes from the read-only state and not from a
    // missing row.
    EXPECT_FALSE(dbzComboBoxChange(forms(), 0, 0));
    EXPECT_TRUE(dbz_SaveGridClick(forms(), 1000));
    EXPECT_TRUE(dbz_DelGridRowClick(forms(), 1000));
}

// Covers the stored form of each column type, then a second show() and save() without edits, which
// has to write the same POSTDATA again. C05 and C09 are left empty on purpose: they get no CELL at
// all in the expected row.
TEST_F(TemplateForm, SaveStoresEachTypeAndKeepsAnUneditedAnswer)
{
    SUITE_REQUIRE_TOOL("xmllint");
    const QString columns = column("C01", "Q") + column("C02", "A") + column("C03", "J", "6", "0") + column("C04", "N")
                            + column("C05", "81", "4", "0") + column("C06", "C", "40") + column("C07", "Y", "5", "2")
                            + column("C08", "B", "10", "2", currencies()) + column("C09", "X");
    open(form("f", 1, QStringLiteral("{C01}{C02}{C03}\n{C04}{C05}{C06}{C07}\n{C08}{C09}"), columns,
              answer("B2", cell("C06", "别的标段"))),
         {}, QStringLiteral("1"));
    show();
    EXPECT_TRUE(setEditorText(forms(), 10100, QStringLiteral("1234.5")));
    EXPECT_TRUE(setEditorText(forms(), 10200, QStringLiteral("0.05")));
    EXPECT_TRUE(setEditorText(forms(), 10300, QStringLiteral("300")));
    EXPECT_TRUE(setEditorText(forms(), 10400, QStringLiteral("-3.5")));
    EXPECT_TRUE(setEditorText(forms(), 10600, QStringLiteral("A<B&C")));
    EXPECT_TRUE(setEditorText(forms(), 10700, QStringLiteral("12.5")));
    // The new row is the one the next currency choice applies to, so each row gets its amount and
    // currency before another is added. The grid's save button is not pressed; the directory save
    // takes the rows as they are.
    dbz_AddGridRowClick(forms(), 1000);
    setQuoteAmount(forms(), 0, 0, QStringLiteral("100"));
    dbzComboBoxChange(forms(), 0, 0);
    dbz_AddGridRowClick(forms(), 1000);
    setQuoteAmount(forms(), 0, 1, QStringLiteral("200.5"));
    dbzComboBoxChange(forms(), 0, 1);
    EXPECT_TRUE(save());
    // Cells stand in column order with the type code added. The typed "A<B&C" is escaped once as a
    // value and once more as XML, giving "A&amp;lt;B&amp;amp;C". The quote cell has a readable
    // ZDZ, the quotes joined by ";", and the same data in DBZBJS.
    const QString row = QStringLiteral(
        "<ROW><CELL><ID>idC01</ID><SJLX>Q</SJLX><ZDZ>1234.5</ZDZ></CELL>"
        "<CELL><ID>idC02</ID><SJLX>A</SJLX><ZDZ>0.05</ZDZ></CELL>"
        "<CELL><ID>idC03</ID><SJLX>J</SJLX><ZDZ>300</ZDZ></CELL>"
        "<CELL><ID>idC04</ID><SJLX>N</SJLX><ZDZ>-3.5</ZDZ></CELL>"
        "<CELL><ID>idC06</ID><SJLX>C</SJLX><ZDZ>A&amp;lt;B&amp;amp;C</ZDZ></CELL>"
        "<CELL><ID>idC07</ID><SJLX>Y</SJLX><ZDZ>12.5</ZDZ></CELL>"
        "<CELL><ID>idC08</ID><SJLX>B</SJLX><ZDZ>100(人民币);200.5(美元)</ZDZ><DBZBJS>"
        "<DBZBJ><BZMC>人民币</BZMC><BZDM>CNY</BZDM><BJ>100</BJ></DBZBJ>"
        "<DBZBJ><BZMC>美元</BZMC><BZDM>USD</BZDM><BJ>200.5</BJ></DBZBJ></DBZBJS></CELL></ROW>");
    const QString saved = written();
    EXPECT_TRUE(saved.contains(row)) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("<BBH>B2</BBH>"))) << "the other lot's post stays";

    // Built again from what was saved and saved without edits: the same.
    show();
    EXPECT_EQ(at(10600).text, QStringLiteral("A<B&C"));
    EXPECT_TRUE(save());
    EXPECT_EQ(written(), saved);
}

// The stored ZDZ is worked out from the rates, so the posted 1 is replaced. The third posted rate
// is "x", no number, and is set to 1 first; the refused 101 must not change it. The existing post
// is rewritten in place and keeps its ID.
TEST_F(TemplateForm, PerBrandMeanIsStoredWithItsLists)
{
    SUITE_REQUIRE_TOOL("xmllint");
    const QString lists = QStringLiteral("<GPPYHL><PMXH>灯</PMXH><PMXH>杆</PMXH><PMXH>线</PMXH><PPXH>T1</PPXH><PPXH>T2</PPXH>"
                                         "<PPXH>T3</PPXH><YHL>5</YHL><YHL>8.5</YHL><YHL>x</YHL></GPPYHL>");
    open(form("f", 1, QStringLiteral("{C01}"), column("C01", "Y", "5", "2"), answer("B1", cell("C01", "1", lists))),
         QStringLiteral("<ZBJGBZ>3</ZBJGBZ>"));
    show();
    EXPECT_TRUE(setBrandRate(forms(), 2, QStringLiteral("1")));
    EXPECT_FALSE(setBrandRate(forms(), 2, QStringLiteral("101")));
    EXPECT_TRUE(save());
    // (5 + 8.5 + 1) / 3 = 4.8333 -> 4.83
    EXPECT_EQ(written(),
              QStringLiteral("<POSTDATA><POST><ID>x</ID><BBH>B1</BBH><XXNRS><XXNR><NRLB>2</NRLB><NRZ/><ROWDATA><ROW>"
                             "<CELL><ID>idC01</ID><SJLX>Y</SJLX><ZDZ>4.83</ZDZ><GPPYHL><PMXH>灯</PMXH><PMXH>杆</PMXH>"
                             "<PMXH>线</PMXH><PPXH>T1</PPXH><PPXH>T2</PPXH><PPXH>T3</PPXH><YHL>5</YHL><YHL>8.5</YHL><YHL>1</YHL>"
                             "</GPPYHL></CELL></ROW></ROWDATA></XXNR></XXNRS></POST></POSTDATA>"));
}

// Without posted lists the brand table has no rows and so no mean to store. The text column beside
// it is still written, which shows that the missing cell does not stop the rest of the answer.
TEST_F(TemplateForm, AnEmptyBrandTableGivesNoCell)
{
    SUITE_REQUIRE_TOOL("xmllint");
    open(form("f", 1, QStringLiteral("{C01}{C02}"), column("C01", "Y", "5", "2") + column("C02", "C", "20")),
         QStringLiteral("<ZBJGBZ>2</ZBJGBZ>"));
    show();
    setEditorText(forms(), 10200, QStringLiteral("文字"));
    EXPECT_TRUE(save());
    const QString saved = written();
    EXPECT_FALSE(saved.contains(QStringLiteral("idC01")));
    EXPECT_TRUE(saved.contains(QStringLiteral("<ZDZ>文字</ZDZ>")));
}

// Under a German locale 99.25 would be formatted as "99,25". The whole project XML is compared
// between two runs that differ in the default locale alone, covering a loaded amount, a typed one
// and a quote.
TEST_F(TemplateForm, AmountsAreWrittenAlikeUnderADecimalCommaLocale)
{
    const auto run = [&] {
        open(form("f", 1, QStringLiteral("{C01}{C02}"), column("C01", "Q") + column("C02", "B", "10", "2", currencies()),
                  answer("B1", cell("C01", "1234.56"))));
        show();
        dbz_AddGridRowClick(forms(), 1000);
        setQuoteAmount(forms(), 0, 0, QStringLiteral("7.5"));
        dbzComboBoxChange(forms(), 0, 0);
        EXPECT_TRUE(setEditorText(forms(), 10100, QStringLiteral("99.25")));
        save();
        return project->ownerDocument()->xml();
    };
    // A default-constructed QLocale copies the current default. It is put back below because the
    // default is process-wide and would reach later tests.
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    const QString plain = run();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString german = run();
    QLocale::setDefault(before);
    EXPECT_EQ(german, plain);
    // Equal output alone would also hold if neither run had written the amount.
    EXPECT_TRUE(plain.contains(QStringLiteral("<ZDZ>99.25</ZDZ>")));
}

// With BGFS 2, empty or 3 no form is built, so there are no editors to read at save time. The save
// must then leave the posted answer as it was instead of replacing it with an empty one.
TEST_F(TemplateForm, LayoutsWithoutBuiltEditorsKeepTheirAnswers)
{
    SUITE_REQUIRE_TOOL("xmllint");
    const QString posted = answer("B1", cell("C01", "原值"));
    QString contents;
    for (const char* bgfs : {"2", "", "3"})
        contents += contentXml(QStringLiteral("k%1").arg(QLatin1String(bgfs)), QStringLiteral("2"),
                               QStringLiteral("<SXH>%1</SXH><BGFS>%2</BGFS><NR>{C01}</NR><GRID>%3</GRID><POSTDATA>%4</POSTDATA>")
                                   .arg(contents.count(QStringLiteral("<CONTENT>")) + 1)
                                   .arg(QLatin1String(bgfs), column("C01", "C"), posted));
    open(contents);
    show();
    EXPECT_TRUE(forms().contents.empty());
    // Taken before the save and in the same order as the loop at the end, which removes one entry
    // per content.
    QStringList before;
    for (const char* bgfs : {"2", "", "3"})
        before << written(QStringLiteral("k%1").arg(QLatin1String(bgfs)));
    EXPECT_TRUE(save());
    for (const char* bgfs : {"2", "", "3"})
        EXPECT_EQ(written(QStringLiteral("k%1").arg(QLatin1String(bgfs))), before.takeFirst()) << bgfs;
}
