// The workbook check over small workbooks, as a table: each case's sheets
// (kind, column tags and row tags beside the rows), its template and
// switches, and every finding written by hand.

#include "tests/workbook/BillFixture.h"

#include "boq/workbook/WorkbookCheck.h"
#include "common/workbook/CellText.h"

#include <functional>

using namespace workbook_test;
using namespace boq::workbook;

namespace {

// The two finding kinds decide the result differently: an error makes the check fail, while a
// workbook with nothing but warnings still passes.
const QString E = QStringLiteral("错误");
const QString W = QStringLiteral("警告");
// Findings name a sheet by its name, an underscore and its SheetXH.
const QString kWorks = QStringLiteral("分部分项_1");

// Builds the text that findingLines is expected to return for one finding, so the order of the
// parts and the separator must stay the same in both.
QString line(const QString& kind, const QString& sheet, const QString& NR, const QString& SM)
{
    return kind + u'|' + sheet + u'|' + NR + u'|' + SM;
}

// One row of the table. The findings are compared as a whole list, so their order counts as well
// as their text. A case that leaves out messages expects the user to see none.
struct CheckCase {
    const char* name;
    std::function<void(BillForm&)> setUp;
    bool passed;
    QStringList findings;
    QStringList messages = {};
};

// Bill items as the template has them, with their template.
void standard(BillForm& f, BillSheet works = worksSheet(), std::vector<BillSheet> more = {})
{
    // The works sheet goes first and so gets number 1, which kWorks relies on; the extra sheets
    // follow from 2.
    std::vector<BillSheet> sheets{works};
    sheets.insert(sheets.end(), more.begin(), more.end());
    f.load(sheets);
    // The template gets the unchanged works sheet whatever the case did to its own, so each change
    // a case makes is a difference from the template. Materials sheets are replaced by the
    // standard one in the same way, while sheets of other kinds are passed on as they are.
    std::vector<BillSheet> tender{worksSheet()};
    for (const BillSheet& s : more)
        tender.push_back(s.kind == u"1" ? materialsSheet() : s);
    f.setTemplate(tender);
}

} // namespace

TEST(WorkbookCheck, CasesAsATable)
{
    // Most cases change one thing in a sheet that would otherwise pass. Rows in the findings count
    // from 1 with the header as row 1, so rows[1] in a case is row 2 in its findings.
    const std::vector<CheckCase> cases = {
        {"a workbook as the template has it", [](BillForm& f) { standard(f); f.props.FqdJYBZ = 1; }, true, {}},
        {"only a measures sheet: nothing is checked",
         [](BillForm& f) {
             // A measures sheet alone is not enough: the check stops with a message and a failed
             // result, and the list of findings stays empty.
             f.load({measuresSheet(), {QStringLiteral("说明"), QStringLiteral("3"), {}, {}, {{"说明"}}}});
         },
         false, {}, {kNoBillSheet}},
        {"two columns with one tag: the rightmost is read",
         [](BillForm& f) {
             // The serial number in the first column is still a good 1, yet row 2 is reported. The
             // value read must therefore be the "x" in the added ninth column. The added amounts
             // equal the first ones and cause no finding.
             BillSheet s = worksSheet();
             s.columnTags << QStringLiteral("序号") << QStringLiteral("合价");
             s.rows[1].insert(s.rows[1].end(), {"x", 1250});
             s.rows[2].insert(s.rows[2].end(), {2, 1500});
             standard(f, s);
         },
         false,
         {line(E, kWorks, "序号 所在列被重复选择！", "请将无效列设置为无效！"),
          line(E, kWorks, "合价 所在列被重复选择！", "请将无效列设置为:无效！"),
          line(E, kWorks, "第2行选择为有效行，但是序号 必须为数值型数据！", "请确认是否有误！")}},
        {"a missing required column reads as empty",
         [](BillForm& f) {
             // The missing column gives one finding for the sheet and then two for each item,
             // because an empty value is both not a number and empty.
             BillSheet s = worksSheet();
             s.columnTags[0] = X;
             standard(f, s);
             f.props.FqdJYBZ = 1;
         },
         false,
         {line(E, kWorks, "不存在：序号 数据列！", "请设置:序号 所在的列！"),
          line(E, kWorks, "第2行选择为有效行，但是序号 必须为数值型数据！", "请确认是否有误！"),
          line(E, kWorks, "第2行选择为有效行，但是序号 数据值为空！", "请确认是否有误！"),
          line(E, kWorks, "第3行选择为有效行，但是序号 必须为数值型数据！", "请确认是否有误！"),
          line(E, kWorks, "第3行选择为有效行，但是序号 数据值为空！", "请确认是否有误！")}},
        {"two empty key cells repeat",
         [](BillForm& f) {
             // Five findings from two empty codes: one repeat, two items the template does not
             // know, and the two template codes that no item has claimed.
             BillSheet s = worksSheet();
             s.rows[1][1] = Cv();
             s.rows[2][1] = Cv();
             standard(f, s);
         },
         false,
         {line(E, kWorks, "项目编码列不能有重复行，第3行和第2行重复。", "请确认是否有误！"),
          line(E, kWorks, "第2行选择为有效行。请确认是否需要添加项目编码为： 的项！", "不能增加、删除、修改项目编码！"),
          line(E, kWorks, "第3行选择为有效行。请确认是否需要添加项目编码为： 的项！", "不能增加、删除、修改项目编码！"),
          line(E, kWorks, "不存在项目编码为：010101001001 的项！", "不能缺少或者增加项！"),
          line(E, kWorks, "不存在项目编码为：010101002001 的项！", "不能缺少或者增加项！")}},
        {"outer blanks and line breaks are equal, inner blanks and case are not",
         [](BillForm& f) {
             // The name with outer blanks and the characteristic with a carriage return and a last
             // line break are accepted. M2 against m2 and a blank inside the name are not, so each
             // row gives one finding.
             BillSheet s = worksSheet();
             s.rows[1][2] = "  平整场地 ";
             s.rows[1][3] = "1.土壤类别：三类\r\n2.弃土运距：5km\n";
             s.rows[1][4] = "M2";
             s.rows[2][2] = "挖一般 土方";
             standard(f, s);
         },
         false,
         {line(E, kWorks, "第2行选择为有效行。项目编码为：010101001001所在行的“计量单位”有误！", "不能修改“计量单位”内容。"),
          line(E, kWorks, "第3行选择为有效行。项目编码为：010101002001所在行的“项目名称”有误！", "不能修改“项目名称”内容。")}},
        {"a template row with an empty name is compared on the other two",
         [](BillForm& f) {
             // The name differs too, but the template has none to compare it with, so the unit
             // alone is reported. The sheets are loaded by hand because standard() would put the
             // unchanged template in place.
             BillSheet s = worksSheet();
             s.rows[1][2] = "别的名称";
             s.rows[1][4] = "m3";
             f.load({s});
             BillSheet tender = worksSheet();
             tender.rows[1][2] = Cv();
             f.setTemplate({tender});
         },
         false,
         {line(E, kWorks, "第2行选择为有效行。项目编码为：010101001001所在行的“计量单位”有误！", "不能修改“计量单位”内容。")}},
        {"a characteristic the sheet has no column for",
         [](BillForm& f) {
             // Besides the finding for the sheet, both items are reported, since the template has
             // a characteristic for each that cannot be compared.
             BillSheet s = worksSheet();
             s.columnTags[3] = X;
             standard(f, s);
         },
         false,
         {line(E, kWorks, "不存在：项目特征 数据列！", "请设置:项目特征 所在的列！"),
          line(E, kWorks, "第2行选择为有效行。不存在项目特征列。", "请选择项目特征所在列。"),
          line(E, kWorks, "第3行选择为有效行。不存在项目特征列。", "请选择项目特征所在列。")}},
        {"a code not in the template, a template code missing",
         [](BillForm& f) {
             // The finding quotes the code as it stands in the cell, with its leading blank. The
             // second item no longer matches, so its template code is reported as missing as well.
             BillSheet s = worksSheet();
             s.rows[2][1] = " 010101009999";
             standard(f, s);
         },
         false,
         {line(E, kWorks, "第3行选择为有效行。请确认是否需要添加项目编码为： 010101009999 的项！",
               "不能增加、删除、修改项目编码！"),
          line(E, kWorks, "不存在项目编码为：010101002001 的项！", "不能缺少或者增加项！")}},
        {"two total rows: the later one counts",
         [](BillForm& f) {
             // The finding names the later row first. Both totals are 2750, so whichever is used
             // agrees with the sum and no second finding follows.
             BillSheet s = worksSheet();
             s.rowTags << T;
             s.rows.push_back({Cv(), Cv(), "合计", Cv(), Cv(), Cv(), Cv(), 2750});
             standard(f, s);
             f.props.FqdJYBZ = 1;
         },
         false, {line(E, kWorks, "合计行重复，第5行4行都选择为合计", "只能有一行为合计行！")}},
        {"a total that is not a number",
         [](BillForm& f) {
             // Text cannot equal the sum of 2750, so the same row is reported twice, first for its
             // type and then for its value. An empty total behaves the same way in the next case.
             BillSheet s = worksSheet();
             s.rows[3][7] = "见附表";
             standard(f, s);
             f.props.FqdJYBZ = 1;
         },
         false,
         {line(E, kWorks, "第4行选择为合计，但是合价 数据不是数值型数据！", "请将数据改为有效数值！"),
          line(E, kWorks, "第4行选择为合计，但是合计值与有效行的合计值的和不相等！", "请校验合计值是否有误！")}},
        {"an empty total with the switch on",
         [](BillForm& f) {
             BillSheet s = worksSheet();
             s.rows[3][7] = Cv();
             standard(f, s);
             f.props.FqdJYBZ = 1;
         },
         false,
         {line(E, kWorks, "第4行选择为合计，但是合价 数据值为空！", "请确认是否有误！"),
          line(E, kWorks, "第4行选择为合计，但是合计值与有效行的合计值的和不相等！", "请校验合计值是否有误！")}},
        {"a total of 100 against a sum of 100.000004",
         [](BillForm& f) {
             // The sum is 100.000004, which rounds to 100.00000 at five places, so the total is
             // accepted. What remains is the finding that 40.000004 has more than four decimal
             // places.
             BillSheet s = worksSheet();
             s.rows[1][7] = 60;
             s.rows[2][7] = 40.000004;
             s.rows[3][7] = 100;
             standard(f, s);
             f.props.FqdJYBZ = 1;
         },
         false,
         {line(E, kWorks, "第3行选择为有效行，但是[合价] 数据为数值型，并且最大整数位为14位，最大小数位为4位",
               "请确认是否有误！")}},
        {"a total of 100 against a sum of 100.00001",
         [](BillForm& f) {
             // One more unit in the fifth place: 100.00001 against 100.00000 is a difference that
             // rounding keeps, so the total is reported too.
             BillSheet s = worksSheet();
             s.rows[1][7] = 60;
             s.rows[2][7] = 40.00001;
             s.rows[3][7] = 100;
             standard(f, s);
             f.props.FqdJYBZ = 1;
         },
         false,
         {line(E, kWorks, "第3行选择为有效行，但是[合价] 数据为数值型，并且最大整数位为14位，最大小数位为4位",
               "请确认是否有误！"),
          line(E, kWorks, "第4行选择为合计，但是合计值与有效行的合计值的和不相等！", "请校验合计值是否有误！")}},
        {"no total row with the switch off",
         [](BillForm& f) {
             BillSheet s = worksSheet();
             s.rowTags[3] = X;
             standard(f, s, {measuresSheet()});
             // Takes the tag of the total row away from the measures sheet. It is done after
             // standard(), so the template files already written are not touched.
             f.record(1)->FirstColumnInfo()->Delete(2);
         },
         true, {}},
        {"no total row with the switch on",
         [](BillForm& f) {
             BillSheet s = worksSheet();
             s.rowTags[3] = X;
             standard(f, s, {measuresSheet()});
             f.record(1)->FirstColumnInfo()->Delete(2);
             // The same sheets as in the case before. The switch alone turns the missing totals
             // into errors, one for each of the two sheets.
             f.props.FqdJYBZ = 1;
         },
         false,
         {line(E, kWorks, "没有找到有效的合计行！", "请添加合计行数值！"),
          line(E, QStringLiteral("措施项目_2"), "没有找到有效的合计行！", "请添加合计行数值！")}},
        {"client mode: main-material findings are warnings",
         [](BillForm& f) {
             // The changed code gives two findings, one for C02, which the template does not have,
             // and one for C01, which the bid no longer has. As warnings they let the check pass.
             BillSheet m = materialsSheet();
             m.rows[1][2] = "C02";
             standard(f, worksSheet(), {m});
             f.props.FqdJYBZ = 1;
             f.props.FIsZAV = 1;
         },
         true,
         {line(W, QStringLiteral("主要材料_2"), "第2行选择为有效行。请确认是否需要添加材料编码为：C02 的项！",
               "不能缺少或者增加项！"),
          line(W, QStringLiteral("主要材料_2"), "不存在项目编码为：C01 的项！", "不能缺少或者增加项！")}},
        {"main materials are not compared outside client mode",
         [](BillForm& f) {
             BillSheet m = materialsSheet();
             m.rows[1][2] = "C02";
             standard(f, worksSheet(), {m});
         },
         true, {}},
        {"a content without template: every item is new, nothing is left over",
         [](BillForm& f) {
             standard(f);
             // A first check with the template fills form.templates. Once the paths are cleared,
             // its rows must not be used again: if they were, the two items would match and
             // nothing would be reported.
             ASSERT_TRUE(checkBidData(f.checker, f.shown.book, f.props, f.templates, f.results));
             f.props.FmbXlsFile.clear();
             f.props.FmbXmlFile.clear();
         },
         false,
         {line(E, kWorks, "第2行选择为有效行。请确认是否需要添加项目编码为：010101001001 的项！",
               "不能增加、删除、修改项目编码！"),
          line(E, kWorks, "第3行选择为有效行。请确认是否需要添加项目编码为：010101002001 的项！",
               "不能增加、删除、修改项目编码！")}},
        {"a template whose sheet counts differ",
         [](BillForm& f) {
             standard(f);
             // The template workbook has one sheet but this map has two records, so loading it
             // fails with two messages. The check still goes on with empty tables, which makes
             // each item look new.
             f.props.FmbXmlFile = f.dir.file(QStringLiteral("two.xml"));
             EXPECT_TRUE(xmlbind::saveXmlText(sheetMap({worksSheet(), materialsSheet()})->xml(),
                                              f.props.FmbXmlFile, xmlbind::FileForm::readable()));
         },
         false,
         {line(E, kWorks, "第2行选择为有效行。请确认是否需要添加项目编码为：010101001001 的项！",
               "不能增加、删除、修改项目编码！"),
          line(E, kWorks, "第3行选择为有效行。请确认是否需要添加项目编码为：010101002001 的项！",
               "不能增加、删除、修改项目编码！")},
         {kTemplateMismatch, kTemplateReadError}},
        {"a worksheet without its record",
         [](BillForm& f) {
             BillSheet s = worksSheet();
             s.rows[1][0] = "一";
             standard(f, s, {materialsSheet()});
             // The second worksheet now has no record. The finding already made for the first
             // sheet is kept, and the check ends with a message and a failed result.
             f.checker.SheetFileEntry->Delete(1);
         },
         false, {line(E, kWorks, "第2行选择为有效行，但是序号 必须为数值型数据！", "请确认是否有误！")}, {kCheckFailed}},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new form for each case, so that no template, record or finding is carried into the
        // next one.
        BillForm form;
        c.setUp(form);
        // Setting up a case may already load a template or run a check, so messages from that
        // stage are dropped before the run that counts.
        form.prompts->clear();
        EXPECT_EQ(checkBidData(form.checker, form.shown.book, form.props, form.templates, form.results), c.passed);
        EXPECT_EQ(findingLines(form.results), c.findings);
        EXPECT_EQ(form.prompts->messages(), c.messages);
    }
}

TEST(WorkbookCheck, SheetRecordsGetWhatTheCheckWorkedOut)
{
    BillForm form;
    BillSheet works = worksSheet();
    works.columnTags[1] = QStringLiteral("编码");   // the second name of the code column
    // Two equal column tags and a total row would be looked at on a bill sheet; on a sheet of kind
    // 3 they must cause no finding.
    BillSheet other = {QStringLiteral("说明"), QStringLiteral("3"), {"序号", "序号"}, {V, T}, {{1, 2, 3}, {4}}};
    standard(form, works, {other});
    form.props.FqdJYBZ = 1;
    // A column number left from earlier. No column has the tag for it, so the check has to
    // overwrite it with 0.
    form.record(0)->FBFXInfo()->setZGJSZL(QStringLiteral("7"));
    ASSERT_TRUE(checkBidData(form.checker, form.shown.book, form.props, form.templates, form.results))
        << findingLines(form.results).join(u'\n').toStdString();

    const auto works0 = form.record(0);
    EXPECT_EQ(works0->ColumnsCount(), "8");
    EXPECT_EQ(works0->RowsCount(), "4");
    const auto layout = works0->FBFXInfo();
    // Column and row numbers are stored counting from 1: the total stands in row 4 and its value
    // is kept beside it. The code column is found as 2 although it carries its other tag.
    const std::vector<std::pair<QString, QString>> columns = {
        {layout->XHSZL(), "1"},   {layout->XMBMSZL(), "2"}, {layout->XMMCSZL(), "3"}, {layout->XMTZSZL(), "4"},
        {layout->JLDWSZL(), "5"}, {layout->GCSLSZL(), "6"}, {layout->ZHDJSZL(), "7"}, {layout->HJSZL(), "8"},
        {layout->ZGJSZL(), "0"},  {layout->ZHJSZH(), "4"},  {layout->ZHJZ(), "2750"}};
    for (size_t i = 0; i < columns.size(); ++i)
        EXPECT_EQ(columns[i].first, columns[i].second) << i;

    // A sheet of kind 3 only gets its counts.
    const auto notes = form.record(1);
    // Counted from the cells, not from the tags: there are two column tags, but the longest row
    // has three cells.
    EXPECT_EQ(notes->ColumnsCount(), "3");
    EXPECT_EQ(notes->RowsCount(), "2");
    EXPECT_FALSE(notes->FBFXInfo()->XHSZL() == "1");
    const std::vector<TemplateRow> rows = form.templates.rows(TemplateTable::Fbfx);
    ASSERT_EQ(rows.size(), 2u);
    // Both template rows were found in the bid, and each now carries the mark 1.
    EXPECT_EQ(rows[0].fld6, "1");
    EXPECT_EQ(rows[1].fld6, "1");
}

TEST(WorkbookCheck, TotalsRoundHalfToEven)
{
    struct Row {
        double a, b;
        bool same;
    };
    // Both values are rounded to five places before they are compared. 0.000015 lies halfway
    // between 0.00001 and 0.00002 and goes to the even 2, while 0.1 + 0.2 differs from 0.3 only by
    // its binary remainder, far below the fifth place.
    for (const Row& r : std::vector<Row>{{100.000004, 100, true},
                                         {100.00001, 100, false},
                                         {0.1 + 0.2, 0.3, true},
                                         {0.000005, 0, true},    // half of the fifth place goes to the even 0
                                         {0.000015, 0.00002, true},
                                         {-12.345674, -12.34567, true}})
        EXPECT_EQ(sameTotal(r.a, r.b), r.same) << r.a << " " << r.b;
}

class RecalculatedCheck : public OfficeSuite {};

TEST_F(RecalculatedCheck, AnEditedWorkbookIsCheckedWithItsFormulasComputed)
{
    BillForm form;
    // Gives the form the suite's office bridge, which is needed to compute the formulas.
    form.office.setBridge(bridge.get());
    BillSheet works = worksSheet();
    // The second value is the stored result, right for the old quantity. A check that did not
    // recalculate would read this 1250.
    works.rows[1][7] = Cv::formula(QStringLiteral("F2*G2"), 1250);
    works.rows[2][7] = Cv::formula(QStringLiteral("F3*G3"), 1500);
    // With F2 at 200 the first amount is 200 * 12.5 = 2500, and 2500 + 1500 = 4000. The stored
    // results add up to 2750, so the check can pass only on computed values.
    works.rows[3][7] = 4000;   // what the total will be once F2 is 200
    standard(form, works);
    form.props.FqdJYBZ = 1;
    const QString read = form.shown.package;
    // setNumber takes the row before the column, both from 0, so this is F2. GetCellData further
    // down takes them the other way round.
    form.shown.book.worksheet(0)->setNumber(1, 5, 200);

    auto context = form.context();
    // The form that takes the context is the one that recalculates; the tests above pass the book
    // in directly.
    EXPECT_TRUE(checkBidData(context)) << findingLines(form.results).join(u'\n').toStdString();
    EXPECT_TRUE(form.results.sjjyMemTable.empty());
    EXPECT_NE(form.shown.package, read) << "a recalculated working copy";
    // The recalculated copy has taken the place of the edited book, so nothing is pending any
    // more.
    EXPECT_FALSE(form.shown.edited());
    EXPECT_EQ(::workbook::GetCellData(*form.shown.book.worksheet(0), 7, 1), "2500");
    // The edit itself has to survive the recalculation, not just the amounts computed from it.
    EXPECT_EQ(::workbook::GetCellData(*form.shown.book.worksheet(0), 5, 1), "200");
}
