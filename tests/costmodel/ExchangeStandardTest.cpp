// The exchange-standard document: binding shapes and edge cases, value
// forms, refusals, the new-project header and the reading-order walk.

#include "cost/model/ExchangeForms.h"
#include "cost/model/ExchangeSection.h"
#include "cost/model/ExchangeWalk.h"

#include "model/XmlFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace cost::exchange;
using namespace suite::test;

namespace {

// Parses UTF-8 markup and binds its root as a 标段. Callers hold nothing but the returned interface:
// the document object is a temporary here, so the tree has to stay reachable through the bound
// root.
xs::IXML标段 parse(const char* markup)
{
    return xmlbind::XmlDocument::loadText(QString::fromUtf8(markup))->bindRoot<xs::TXML标段>("标段", false);
}

// Turns a throwing read into a comparable text. A read that does not throw gives "(no failure)",
// so a comparison with an expected message fails legibly; an exception of another type is not
// caught and fails the test itself.
QString failure(const std::function<void()>& read)
{
    try {
        read();
    } catch (const xmlbind::XmlError& e) {
        return e.message();
    }
    return QStringLiteral("(no failure)");
}

// Copies each step out of the callback so that a test can index them afterwards. The callers below
// pass a temporary root, so the elements inside the steps are used after that root handle is gone.
std::vector<ReadStep> walk(const xs::IXML标段& root)
{
    std::vector<ReadStep> steps;
    walkSection(root, [&](const ReadStep& s) { steps.push_back(s); });
    return steps;
}

} // namespace

TEST(ExchangeStandard, BindingShapesAndEdgeCases)
{
    // The same tags stand at several depths on purpose: 单位工程 twice inside 单项工程 and once under the
    // root, 清单 inside 分部 and beside it. A search through all descendants would give higher counts
    // than those expected below.
    const auto root = parse(
        "<标段 文件类型='x' 计税模式='3000000000'>"
        "<项目附加信息><附加信息项/><说明/><附加信息项/></项目附加信息>"
        "<单项工程><单位工程 单位工程名称='a'/><单位工程 单位工程名称='b'/></单项工程>"
        "<单位工程 单位工程名称='c'>"
        "<分部分项><分部><清单/><分部/><清单/></分部><清单 数量='12.500'><定额子目 设备单价='7'/></清单></分部分项>"
        "<措施项目><组织措施项/><措施项目标题 类别=''><组织措施项/><组织措施项/></措施项目标题></措施项目>"
        "<其他项目><其他列项 不计入合价标志='yes'/><计日工表><计日工项/>"
        "<计日工标题><计日工项/><备注/><计日工项/></计日工标题></计日工表></其他项目>"
        "<人材机汇总><人材机 主要材料标记='TRUE' 暂估材料标记='0'/></人材机汇总>"
        "</单位工程></标段>");

    // Lists and collections: a parent's own children of the item tag only.
    const auto direct = root->单位工程();
    ASSERT_EQ(direct->Count(), 1);
    EXPECT_EQ(direct->Item(0)->单位工程名称(), "c");
    // An item of this list is itself a collection: Item(0) is the one 单项工程, and its own Count and
    // Item run over the two 单位工程 inside it.
    EXPECT_EQ(root->单项工程()->Item(0)->Count(), 2);
    EXPECT_EQ(root->单项工程()->Item(0)->Item(1)->单位工程名称(), "b");
    // Three child elements stand here, but 说明 has another tag and is left out of the count.
    EXPECT_EQ(root->项目附加信息()->Count(), 2);
    const auto unit = direct->Item(0);
    // The outer 分部 holds 清单, 分部, 清单, so it counts one 分部 and two 清单, while 分部分项 above it counts
    // one of each.
    const auto division = unit->分部分项()->分部()->Item(0);
    EXPECT_EQ(unit->分部分项()->分部()->Count(), 1);
    EXPECT_EQ(unit->分部分项()->清单()->Count(), 1);
    EXPECT_EQ(division->分部()->Count(), 1);
    EXPECT_EQ(division->清单()->Count(), 2);
    EXPECT_EQ(unit->措施项目()->组织措施项()->Count(), 1);
    EXPECT_EQ(unit->措施项目()->措施项目标题()->Item(0)->组织措施项()->Count(), 2);
    const auto days = unit->其他项目()->计日工表();
    EXPECT_EQ(days->计日工项()->Count(), 1);
    EXPECT_EQ(days->计日工标题()->Item(0)->Count(), 2);
    // The bound is the number of items, not of child nodes: with 备注 in between there are three
    // nodes, yet index 2 is already outside.
    EXPECT_EQ(failure([&] { days->计日工标题()->Item(0)->Item(2); }), "List index out of bounds (2)");

    // Numbers are text: given back as written.
    EXPECT_EQ(unit->分部分项()->清单()->Item(0)->数量(), "12.500");

    // Reading the norm sub-item's own name of the equipment price adds it empty.
    const auto norm = unit->分部分项()->清单()->Item(0)->定额子目()->Item(0);
    // This read must come before the xml check, which sees the second attribute only because the
    // getter has just added it. The 7 stored under 设备单价 is not picked up.
    EXPECT_EQ(norm->设备费单价(), "");
    EXPECT_EQ(norm->xml(), QString::fromUtf8("<定额子目 设备单价=\"7\" 设备费单价=\"\"/>"));

    // Codes and flags fail with the binding's texts.
    const auto resource = unit->人材机汇总()->Item(0);
    // 'TRUE' in capitals and '0' are both accepted as flags; 'yes' is refused in the table below.
    EXPECT_TRUE(resource->主要材料标记());
    EXPECT_FALSE(resource->暂估材料标记());
    // Each read is wrapped in a function so that it runs inside failure() and not while the table
    // is being built.
    struct Case { std::function<void()> read; const char* message; };
    // 3000000000 is a number but lies above 2147483647, the largest 32-bit signed integer, so it
    // overflows where 'x' fails to convert. The empty 类别='' is reported as Null, just like the
    // absent 专业, and not as a bad string.
    const Case cases[] = {
        {[&] { root->文件类型(); }, "Could not convert variant of type (OleStr) into type (Integer)"},
        {[&] { root->计税模式(); }, "Overflow while converting variant of type (OleStr) into type (Integer)"},
        {[&] { unit->专业(); }, "Could not convert variant of type (Null) into type (Integer)"},
        {[&] { unit->措施项目()->措施项目标题()->Item(0)->类别(); },
         "Could not convert variant of type (Null) into type (Integer)"},
        {[&] { unit->其他项目()->其他列项()->Item(0)->不计入合价标志(); },
         "Could not convert variant of type (OleStr) into type (Boolean)"},
        {[&] { codeValue(unit, "单位工程编号"); }, "Could not convert variant of type (Null) into type (Integer)"},
        {[&] { flagValue(resource, "产地"); }, "Could not convert variant of type (Null) into type (Boolean)"},
    };
    for (const Case& c : cases) EXPECT_EQ(failure(c.read), QString::fromUtf8(c.message));
    // The value forms' code and flag reads leave an absent attribute absent.
    EXPECT_FALSE(unit->findAttribute(QStringLiteral("单位工程编号")).has_value());
    // These two checks mean something only after the loop has called codeValue and flagValue on
    // the same attributes. The getter for 设备费单价 above behaves the other way and leaves an empty
    // attribute behind.
    EXPECT_FALSE(resource->findAttribute(QStringLiteral("产地")).has_value());

    // Insert counts every child node of the holder, not only items.
    const auto headingItems = unit->措施项目()->措施项目标题()->Item(0);
    // The heading has no 技术措施项 yet, so index 1 would be out of range if only items of that tag
    // counted. Counted over child nodes, it falls between the two 组织措施项.
    headingItems->技术措施项()->Insert(1);
    EXPECT_EQ(headingItems->xml(),
              QString::fromUtf8("<措施项目标题 类别=\"\"><组织措施项/><技术措施项/><组织措施项/></措施项目标题>"));
    days->计日工标题()->Item(0)->Insert(2);
    EXPECT_EQ(days->计日工标题()->Item(0)->xml(),
              QString::fromUtf8("<计日工标题><计日工项/><备注/><计日工项/><计日工项/></计日工标题>"));
    // The holder has three child nodes, so 4 lies beyond even the position after the last one. The
    // count that follows shows that the refused call added no item.
    EXPECT_EQ(failure([&] { root->项目附加信息()->Insert(4); }), "List index out of bounds (4)");
    EXPECT_EQ(root->项目附加信息()->Count(), 2);
}

TEST(ExchangeStandard, ValueForms)
{
    struct DecimalCase { const char* text; double value; };
    // Surrounding blanks are dropped, and text that is not a number as a whole gives 0 without a
    // failure: "1.2.3" is not cut down to 1.2, and a comma is no decimal point.
    const DecimalCase decimals[] = {
        {" 12.5 ", 12.5}, {"12.500", 12.5}, {"-3", -3}, {"1,5", 0}, {"", 0}, {"abc", 0}, {"1.2.3", 0},
    };
    for (const auto& c : decimals) EXPECT_EQ(decimalValue(QString::fromUtf8(c.text)), c.value) << c.text;

    // A fixed clock makes the fallback predictable, and its date differs from the dates in the
    // table, so a fallback cannot be mistaken for a parsed value.
    const QDateTime now(QDate(2026, 1, 2), QTime(3, 4, 5));
    const Clock clock = [&] { return now; };
    struct DateCase { const char* text; QDateTime value; };
    // A date without a time means midnight, and one-digit months and a T separator are accepted.
    // An impossible part discards the whole value: "2023-07-15 25:00" gives the clock's time, not
    // midnight of that day.
    const DateCase dates[] = {
        {"2023-07-15", QDateTime(QDate(2023, 7, 15), QTime(0, 0))},
        {"2023-07-15 09:30:00", QDateTime(QDate(2023, 7, 15), QTime(9, 30))},
        {" 2023-7-5T09:30 ", QDateTime(QDate(2023, 7, 5), QTime(9, 30))},
        {"2023-13-01", now},
        {"2023-02-30", now},
        {"2023-07-15 25:00", now},
        {"2023/07/15", now},
        {"", now},
    };
    for (const auto& c : dates) EXPECT_EQ(dateValue(QString::fromUtf8(c.text), clock), c.value) << c.text;

    // One readable value, one absent and one unreadable. Both of the latter give nullopt, whereas
    // decimalValue turns unreadable text into 0.
    const auto root = parse("<标段><评审清单措施表>"
                            "<评审清单措施 成本价=' 20.5'/><评审清单措施/><评审清单措施 成本价='n/a'/>"
                            "</评审清单措施表></标段>");
    const auto table = root->评审清单措施表();
    EXPECT_EQ(optionalDecimal(table->Item(0), "成本价"), std::optional<double>(20.5));
    EXPECT_EQ(optionalDecimal(table->Item(1), "成本价"), std::nullopt);
    EXPECT_EQ(optionalDecimal(table->Item(2), "成本价"), std::nullopt);
    // The item began without attributes, so a count of 0 shows that optionalDecimal did not add
    // the one it looked for.
    EXPECT_EQ(table->Item(1)->attributeCount(), 0);
}

TEST(ExchangeStandard, RefusalFacts)
{
    struct ExtensionCase { ImportMode mode; const char* file; bool refused; };
    // Case is ignored and only the last suffix counts, so "a.tstb.xml" is refused for a bid. A
    // bare "tszb" has no dot and therefore no extension.
    const ExtensionCase extensions[] = {
        {ImportMode::ControlPrice, "/x/a.TSKZJ", false}, {ImportMode::ControlPrice, "a.tstb", true},
        {ImportMode::Bid, "a.TsTb", false}, {ImportMode::Bid, "a.tstb.xml", true},
        {ImportMode::Tender, "a.tszb", false}, {ImportMode::Tender, "tszb", true},
    };
    for (const auto& c : extensions) {
        const auto refusal = extensionRefusal(c.mode, QString::fromUtf8(c.file));
        EXPECT_EQ(refusal.has_value(), c.refused) << c.file;
        if (refusal) {
            EXPECT_EQ(*refusal, "选择的文件类型不对！不支持此格式文件。");
        }
    }

    struct DocumentCase { ImportMode mode; const char* markup; const char* refusal; };
    // The type is judged before the name: type 1 passes for a tender and then fails on the missing
    // 项目名称. ' 2 ' is read as 2, blanks and all, and refused as the wrong type. Names must be
    // unique only within one parent, so 'u' may stand in a, in b and under the root, but not twice
    // under the root, even with a 单项工程 between.
    const DocumentCase documents[] = {
        {ImportMode::Bid, "<标段 文件类型='2' 项目名称='p'/>", nullptr},
        {ImportMode::ControlPrice, "<标段 文件类型='2' 项目名称='p'/>", "导入失败！请选择控制价格式的文件。"},
        {ImportMode::Bid, "<标段 文件类型='3' 项目名称='p'/>", "导入失败！请选择投标格式的文件。"},
        {ImportMode::Tender, "<标段 文件类型=' 2 ' 项目名称='p'/>", "导入失败！请选择招标格式的文件。"},
        {ImportMode::Tender, "<标段 文件类型='1'/>", "导入的接口文件中的标段信息有误，不能导入！"},
        {ImportMode::Bid, "<标段 文件类型='2' 项目名称='p'><单项工程 单项工程名称='a'/><单项工程 单项工程名称='a'/></标段>",
         "接口数据中单项工程名称存在重复记录，不能导入！"},
        {ImportMode::Bid, "<标段 文件类型='2' 项目名称='p'><单项工程 单项工程名称='a'><单位工程 单位工程名称='u'/></单项工程>"
                          "<单项工程 单项工程名称='b'><单位工程 单位工程名称='u'/></单项工程><单位工程 单位工程名称='u'/></标段>",
         nullptr},
        {ImportMode::Bid, "<标段 文件类型='2' 项目名称='p'><单项工程 单项工程名称='a'><单位工程 单位工程名称='u'/>"
                          "<单位工程 单位工程名称='u'/></单项工程></标段>",
         "接口数据中单位工程名称存在重复记录，不能导入！"},
        {ImportMode::Bid, "<标段 文件类型='2' 项目名称='p'><单位工程 单位工程名称='u'/><单项工程 单项工程名称='a'/>"
                          "<单位工程 单位工程名称='u'/></标段>",
         "接口数据中单位工程名称存在重复记录，不能导入！"},
    };
    for (const auto& c : documents) {
        const auto root = parse(c.markup);
        // Taken before the check because reading can add attributes, as the first test shows. A
        // refusal check has to leave the document as it was loaded.
        const QString before = root->xml();
        const auto refusal = documentRefusal(c.mode, root);
        EXPECT_EQ(refusal.value_or(QString()), QString::fromUtf8(c.refusal ? c.refusal : "")) << c.markup;
        EXPECT_EQ(root->xml(), before) << c.markup;
    }
    // A missing 文件类型 is not answered with a refusal text but thrown as a conversion error, so a
    // caller has to be ready for both.
    EXPECT_EQ(failure([] { documentRefusal(ImportMode::Bid, parse("<标段 项目名称='p'/>")); }),
              "Could not convert variant of type (Null) into type (Integer)");
}

TEST(ExchangeStandard, NewProjectHeaderMatchesTheGolden)
{
    SUITE_REQUIRE_TOOL("xmllint");
    const auto root = newSectionHeader(QStringLiteral("河畔小学扩建"), QStringLiteral("河畔区教育局"));
    ScratchDir dir;
    const QString path = dir.file("header.xml");
    ASSERT_TRUE(xmlbind::saveXmlText(root->xml(), path, xmlbind::FileForm::compact(true)));
    // The canonical form evens out quoting and attribute order, so this comparison is about
    // content alone.
    const auto ours = runTool("xmllint", {"--c14n", path});
    const auto golden = runTool("xmllint", {"--c14n", fixturePath("exchange/new-header.xml")});
    // Checked before the outputs are compared, since two failed runs could both print nothing and
    // would then look equal.
    ASSERT_EQ(ours.exitCode, 0) << ours.err.toStdString();
    ASSERT_EQ(golden.exitCode, 0) << golden.err.toStdString();
    EXPECT_EQ(ours.out.toStdString(), golden.out.toStdString());
    // c14n sorts attributes; the golden's second line holds them in written order.
    const QByteArray goldenMarkup = readFile(fixturePath("exchange/new-header.xml")).split('\n').value(1);
    EXPECT_EQ(root->xml().toStdString(), goldenMarkup.toStdString());
}

TEST(ExchangeStandard, WalkReadsWithoutChangingTheDocument)
{
    const auto root = xs::Load标段(fixturePath("exchange/section.TSTB"));
    const QString before = root->xml();
    int steps = 0;
    walkSection(root, [&](const ReadStep&) { ++steps; });
    // Line ends are counted, so the last line of the dump needs one as well.
    EXPECT_EQ(steps, readFile(fixturePath("exchange/section.dump")).count('\n'));  // one line a step
    EXPECT_EQ(root->xml(), before);
    EXPECT_FALSE(root->ownerDocument()->modified());
}

TEST(ExchangeStandard, WalkOfSparseDocuments)
{
    // Only the root's attributes: a section with nothing below.
    auto steps = walk(parse("<标段 文件类型='2' 项目名称='p'/>"));
    // Even a bare section gives these two steps, which is why the checks further down begin at
    // index 2. The size is asserted first because the indexing below depends on it.
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].step, Step::FileType);
    EXPECT_EQ(steps[1].step, Step::Section);

    // A bid file with both blocks: both, tagged, in that order; the bid
    // block's cost consultant is its 招标咨询人.
    steps = walk(parse("<标段><投标信息 招标咨询人='青石'/><控制价信息 造价咨询人='蓝'/></标段>"));
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[2].element->nodeName(), "控制价信息");
    EXPECT_EQ(steps[2].number, 3);
    EXPECT_EQ(costConsultant(steps[2].element), "蓝");
    EXPECT_EQ(steps[3].element->nodeName(), "投标信息");
    EXPECT_EQ(steps[3].number, 2);
    EXPECT_EQ(costConsultant(steps[3].element), "青石");

    // Empty tables and lists yield nothing; a unit under the root makes one
    // unnamed project after the named ones.
    steps = walk(parse("<标段><单位工程><费用汇总表/><分部分项/><其他项目><暂估价/></其他项目></单位工程>"
                       "<单项工程 单项工程名称='a'/><评审清单措施表/></标段>"));
    // Two opening steps, the named project, the unnamed one and the unit make five; the empty
    // tables inside the unit and the empty 评审清单措施表 add none.
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[2].step, Step::SingleProject);
    EXPECT_TRUE(steps[2].element);
    EXPECT_EQ(steps[3].step, Step::SingleProject);
    // No XML element stands behind the unnamed project, so a reader of steps must test element
    // before using it. Its number is 2 because the named project took 1, although the unit comes
    // first in the markup.
    EXPECT_FALSE(steps[3].element);
    EXPECT_EQ(steps[3].number, 2);
    EXPECT_EQ(steps[4].step, Step::Unit);
    EXPECT_TRUE(steps[4].unitUnderSection);
    // The unit carries the number of the project made for it, which ties it to the step before.
    EXPECT_EQ(steps[4].project, 2);
}
