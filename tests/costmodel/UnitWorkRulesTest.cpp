// The unit-work rules: position codes, the content rule, the summary's
// reading and rebuilding, the fee kinds of other items and day works, the
// rebuilt lists, resource kinds, main-material prices, fees and taxes.

#include "cost/model/UnitWorkRules.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace cost::unitwork;
using suite::test::fixturePath;
using suite::test::ScratchDir;
using suite::test::writeFile;

namespace {

// Writes the markup to unit.xml in the scratch directory and loads it back, so a test gets its
// tree through the real loader. Another call with the same directory overwrites that file.
// EXPECT_TRUE does not stop the run, so the load is attempted even after a failed write.
IXMLUnitWorks unitFrom(const ScratchDir& dir, const QString& markup)
{
    const QString path = dir.file(QStringLiteral("unit.xml"));
    EXPECT_TRUE(writeFile(path, markup.toUtf8()));
    return LoadUnitWorks(path);
}

// Tests that rebuild parts of the sample call this again for each case, so changes made to one
// tree are not carried into the next check.
IXMLUnitWorks sampleUnit()
{
    return LoadUnitWorks(fixturePath(QStringLiteral("cost/interface/units/u1.xml")));
}

// Flattens a walk into lines of position code, space and the element's own Code. The three
// callbacks append to one list, so the result also pins the visiting order across element types.
// intoNested becomes the norm callback's return value, which tells the walker whether to go on
// into what the norm holds.
QStringList codesOf(const std::function<void(const PositionWalker&)>& walk, bool intoNested = true)
{
    QStringList codes;
    walk({[&](const IXMLDivisionalWorks& d, const QString& c) { codes << c + QLatin1Char(' ') + d->Code(); },
          [&](const IXMLListProjects& i, const QString& c) { codes << c + QLatin1Char(' ') + i->Code(); },
          [&](const IXMLNorm& n, const QString& c) {
              codes << c + QLatin1Char(' ') + n->Code();
              return intoNested;
          }});
    return codes;
}

} // namespace

TEST(UnitWorkRules, PositionCodes)
{
    // Indices start at 0 and restart under each parent, and each letter counts on its own: 1F1
    // holds both an F0 and a Q0. In "1F0;Q1;D0;D0;" the last part is the entry nested inside the
    // norm 1-1. The leading digit changes to 2 for the item that stands outside the F branches.
    const IXMLUnitWorks unit = sampleUnit();
    // Taken before the first walk, so the check at the end covers all three walks together.
    const QString before = unit->xml();
    EXPECT_EQ(codesOf([&](const PositionWalker& w) { walkBillTable(unit->BillTable(), w); }),
              (QStringList{"1F0; 01", "1F0;Q0; 010101001", "1F0;Q1; 010101002", "1F0;Q1;D0; 1-1",
                           "1F0;Q1;D0;D0; 1-1-1", "1F1; 02", "1F1;F0; 0201", "1F1;Q0; 010501001",
                           "1F1;Q0;D0; 5-1", "1F1;Q0;D1; 5-2", "2Q0; 011701001"}));
    // A norm without a row leaves its ResElements alone.
    EXPECT_FALSE(codesOf([&](const PositionWalker& w) { walkBillTable(unit->BillTable(), w); }, false)
                     .contains(QStringLiteral("1F0;Q1;D0;D0; 1-1-1")));
    // The letters depend on the table. Here D0 carries the item 011701001 and O0 the norm 17-1,
    // while in the bill table D0 carries the norm 1-1. A code can therefore be read only together
    // with its leading digit.
    EXPECT_EQ(codesOf([&](const PositionWalker& w) { walkByPrice(unit->PreliminariesTable()->PreliminariesByPrice(), w); }),
              (QStringList{"4E0; P1", "4E0;D0; 011701001", "4E0;D0;O0; 17-1", "4D0; 011702001"}));
    EXPECT_EQ(unit->xml().size(), before.size() + 0) << "apart from the Code reads, a walk adds nothing";
}

// Type 0 takes the content from Quantity, type 1 from Quantitys. A missing or unreadable QtType
// counts as 1, and blanks around the digit are ignored, so " 0 " still selects Quantity.
TEST(UnitWorkRules, ContentByQtType)
{
    ScratchDir dir;
    const struct {
        const char* attributes;
        int qtType;
        const char* content;
    } cases[] = {
        {R"(QtType="0" Quantity="1.5" Quantitys="2")", 0, "1.5"},
        {R"(QtType="1" Quantity="1.5" Quantitys="2")", 1, "2"},
        {R"(Quantity="1.5" Quantitys="2")", 1, "2"},
        {R"(QtType="x" Quantity="1.5" Quantitys="2")", 1, "2"},
        {R"(QtType=" 0 " Quantity="1.5" Quantitys="2")", 0, "1.5"},
    };
    for (const auto& c : cases) {
        const auto unit = unitFrom(dir, QStringLiteral("<UnitWorks><Resource><ResourceItem><ResElementItem %1/>"
                                                       "</ResourceItem></Resource></UnitWorks>").arg(QString::fromUtf8(c.attributes)));
        const IXMLResElementItem e = unit->Resource()->Item(0)->Item(0);
        EXPECT_EQ(effectiveQtType(e), c.qtType) << c.attributes;
        EXPECT_EQ(contentText(e), QString::fromUtf8(c.content)) << c.attributes;
    }
    // The price make-up table reaches the attributes it names.
    const auto unit = unitFrom(dir, QStringLiteral("<UnitWorks/>"));
    const IXMLPriceCost cost = unit->BillTable()->ListProjects()->Add()->PriceCost();
    // Each setter writes its own field name as the value, so a setter paired with the wrong
    // attribute shows up as a mismatched string in the next loop. The call goes through get()
    // because standard smart pointers have no ->* operator.
    for (const auto& f : kPriceMakeUp)
        (cost.get()->*f.set)(QString::fromLatin1(f.field));
    for (const auto& f : kPriceMakeUp)
        EXPECT_EQ(cost->findAttribute(QString::fromLatin1(f.attribute)), QString::fromLatin1(f.field));
    // Pins how many attributes the element holds after the writes, which the loop over the table
    // would not notice.
    EXPECT_EQ(cost->attributeCount(), 13);
}

TEST(UnitWorkRules, ReadingTheSummary)
{
    const QList<SummaryRow> rows = readSummary(sampleUnit()->Summary());
    QStringList seen;
    for (const SummaryRow& r : rows)
        seen << QStringLiteral("%1 %2 %3 %4 %5 %6").arg(r.sequence).arg(QLatin1String(r.kind->code), QLatin1String(r.kind->marker))
                    .arg(r.kind->category).arg(r.name, r.total);
    // The sequence is not a running number over the result: the four rows carry 1, 1, 1 and 3.
    EXPECT_EQ(seen, (QStringList{"1 100201 FBFX 10 分部分项工程费 1000", "1 10020101 RGF_10 1 人工费 300",
                                 "1 101001 ZHGR_10 1 综合工日 12", "3 101199 QT_30 1 其他 5"}));
    // Known siblings side by side: 1 and 2; nested ones count from 1 again.
    ScratchDir dir;
    // A parent is listed before its children, and numbering follows document order, not code
    // order. 100803 stands before 100801 and so gets 1, and 1009 gets 2 as the second sibling of
    // 1008.
    const auto unit = unitFrom(dir, QStringLiteral(
        "<UnitWorks><Summary><SummaryItem KindCode=\"1008\"><SummaryItem KindCode=\"100803\"/>"
        "<SummaryItem KindCode=\"100801\"/></SummaryItem><SummaryItem KindCode=\"1009\"/></Summary></UnitWorks>"));
    QStringList positions;
    for (const SummaryRow& r : readSummary(unit->Summary()))
        positions << QStringLiteral("%1:%2").arg(QLatin1String(r.kind->marker)).arg(r.sequence);
    EXPECT_EQ(positions, (QStringList{"GF:1", "GCPWF:1", "SHBZF:2", "SJ:2"}));
    // The lookup does not trim, so a leading blank already misses. A miss gives a null pointer,
    // which callers must test before using the kind.
    EXPECT_EQ(feeKindByCode(QStringLiteral(" 1008")), nullptr);
    EXPECT_EQ(feeKindByCode(QString()), nullptr);
}

TEST(UnitWorkRules, RebuildingTheSummary)
{
    ScratchDir dir;
    // Rate and total are the same for each row, since the outlines compare only kinds and nesting.
    // The number is passed separately because it ends up in OrdCode.
    auto row = [](const char* marker, const char* number) {
        return FeeRow{QString::fromLatin1(marker), QString::fromLatin1(number), QStringLiteral("名") + QLatin1String(marker),
                      QStringLiteral("3"), QStringLiteral("9.5")};
    };
    // The second case shows that a doubled marker is treated as ambiguous: neither GF row is
    // written, and GCPWF goes with its parent. The third gives its rows from 7 downwards, yet the
    // outline starts with 100201 and ends with 1001, so the output order is fixed and does not
    // follow the input. QT_30 is recognised when reading but is not written back.
    const struct {
        const char* name;
        QList<FeeRow> rows;
        const char* outline;   // kind codes, nesting in brackets
    } cases[] = {
        {"no FBFX row: CSXM first", {row("RGF_10", "1.2"), row("CSXM", "2"), row("QDAWF", "2.2"), row("ZHGR_22", "2.1.1")},
         "100204[10020201]"},
        {"two GF rows: no GF nor its children", {row("GF", "4"), row("GF", "4"), row("GCPWF", "4.1"), row("SJ", "6")},
         "1009"},
        {"all top kinds, QT_30 never", {row("GCZJ", "7"), row("SJ", "6"), row("SQZJHJ", "5"), row("GF", "4"),
          row("QTXM", "3"), row("QT_30", "3.8"), row("ZLJE", "3.1"), row("CSXM", "2"), row("JSCS", "2.1"),
          row("LR_22", "2.1.6"), row("FBFX", "1"), row("LR_10", "1.6"), row("RGF_10", "1.2")},
         "100201[10020101 10020105] 100204[100203[10020305]] 1011[101101] 1008 100101 1009 1001"},
    };
    for (const auto& c : cases) {
        // The sample already has summary rows, so an outline with only the expected kinds also
        // proves that the old rows were cleared.
        const auto unit = sampleUnit();
        rebuildSummary(unit->Summary(), c.rows);
        // A std::function is needed because the lambda calls itself by name. It takes the general
        // node type so that the summary and its items can both be passed in.
        std::function<QString(const xmlbind::IXMLNode&)> outline = [&](const xmlbind::IXMLNode& holder) {
            QStringList parts;
            for (const auto& child : holder->childElements()) {
                // The recursion relies on each child being a summary item, as the cast gives null
                // for anything else.
                const auto item = std::dynamic_pointer_cast<TXMLSummaryItem>(child);
                const QString inner = outline(item);
                parts << item->KindCode() + (inner.isEmpty() ? QString() : QLatin1Char('[') + inner + QLatin1Char(']'));
            }
            return parts.join(QLatin1Char(' '));
        };
        EXPECT_EQ(outline(unit->Summary()), QString::fromLatin1(c.outline)) << c.name;
    }
    const auto unit = sampleUnit();
    // The single row shows where each value comes from: OrdCode is the row's number, KindCode
    // follows from the marker, and CalcVariable "A" is supplied by the rebuild. Attributes without
    // a value are written as empty strings, not left out.
    rebuildSummary(unit->Summary(), {row("FBFX", "1")});
    EXPECT_EQ(unit->Summary()->xml(),
              QStringLiteral("<Summary><SummaryItem OrdCode=\"1\" CalcVariable=\"A\" Name=\"名FBFX\" KindCode=\"100201\" "
                             "CalcBasis=\"\" Formula=\"\" Rate=\"3\" Total=\"9.5\" Remark=\"\"/></Summary>"));
}

TEST(UnitWorkRules, FeeKindsOfOtherItemsAndDayWorks)
{
    // Outer blanks are dropped for the names shown, but an inner blank is accepted only in some: "
    // 暂列 金额 " gives 31 while "计 日工" gives 0. Full-width and ASCII brackets are equal in the
    // material name. 0 means no fee kind.
    const struct {
        const char* name;
        int kind;
    } names[] = {
        {"暂列金额", 31}, {" 暂列 金额 ", 31}, {"暂估价", 32}, {"材料（工程）设备暂估价", 321}, {"材料(工程)设备 暂估价", 321},
        {"专业工程暂估价 ", 322}, {"专业工程(暂估价)", 0}, {"计日工 ", 33}, {"总承包服务费", 34}, {"索赔与现场签证", 35},
        {"计 日工", 0}, {"其他", 0}, {"", 0},
    };
    for (const auto& n : names)
        EXPECT_EQ(extraItemFeeKind(QString::fromUtf8(n.name)), n.kind) << n.name;

    // A code that is itself a day-work kind wins over the name, so 331 with "机械" stays 331.
    // Otherwise the name decides, with material tested before labour: "材料人工" gives 332. Without a
    // name match the number in the code is used, as with 7, and text that is no number gives 0.
    const struct {
        const char* code;
        const char* name;
        int kind;
    } groups[] = {
        {"331", "机械", 331}, {"1", "人工费", 331}, {"", "材料", 332}, {"x", "施工机械", 333},
        {"7", "其他", 7}, {"x", "其他", 0}, {"1", "材料人工", 332},
    };
    for (const auto& g : groups)
        EXPECT_EQ(dayWorkGroupKind(QString::fromUtf8(g.code), QString::fromUtf8(g.name)), g.kind) << g.code << g.name;

    QStringList entries;
    for (const DayWorkEntry& e : dayWorkEntries(sampleUnit()->DayWorks()))
        entries << QStringLiteral("%1 %2").arg(e.kind).arg(e.item->Name());
    // The two 332 entries stay apart with a 331 between them, so entries are not sorted or grouped
    // by kind.
    EXPECT_EQ(entries, (QStringList{"332 水泥", "331 普工", "332 砂"}));
}

TEST(UnitWorkRules, RebuiltLists)
{
    const auto unit = sampleUnit();
    // Read before the rebuild and put into the expected text, so the test demands that the mark is
    // preserved, whatever its value. The dereference needs the attribute to be present in the
    // fixture.
    const QString sourceFromSummary = *unit->ExtraTable()->findAttribute(QStringLiteral("SourceFromSummary"));
    // The fee kind goes into CalcVariable and also settles Kind: 0 for 31, 1 for 321. Rate is 100
    // in both rows, even where the price is empty.
    rebuildExtraTable(unit->ExtraTable(), {{"1", "31", "暂列金额", "项", "1", "F1", "100", "100"},
                                           {"2", "321", "材料暂估", "", "", "", "", "0"}});
    EXPECT_EQ(unit->ExtraTable()->xml(), QStringLiteral(
        "<ExtraTable SourceFromSummary=\"%1\">"
        "<ExtraItem Code=\"1\" CalcVariable=\"31\" Name=\"暂列金额\" Kind=\"0\" Unit=\"项\" Quantity=\"1\" CalcBasis=\"F1\" "
        "Formula=\"\" Price=\"100\" Rate=\"100\" Total=\"100\" Remark=\"\"/>"
        "<ExtraItem Code=\"2\" CalcVariable=\"321\" Name=\"材料暂估\" Kind=\"1\" Unit=\"\" Quantity=\"\" CalcBasis=\"\" "
        "Formula=\"\" Price=\"\" Rate=\"100\" Total=\"0\" Remark=\"\"/></ExtraTable>").arg(sourceFromSummary));

    // Rows with quantities, totals and prices of their own, and rows
    // without them: a material estimate goes out as its price alone, a
    // specialty estimate at the unit price 1.
    const QList<FeeDetailRow> rows{
        {"31", "1", "Z1", "暂列", "项", "", "100", "100", "备"},
        {"31", "2", "", "暂列二", "项", "", "5", "5", ""},
        {"321", "1", "C1", "石材", "m2", "20", "300", "6000", ""},
        {"321", "2", "C2", "砖", "块", "", "1", "", ""},
        {"322", "1", "S1", "幕墙", "", "1", "50000", "50000", ""},
        {"322", "2", "S2", "门窗", "", "1", "", "7", ""},
        {"333", "1", "J1", "挖机", "台班", "1", "800.123456", "800.123456", ""},
        {"331", "1", "L1", "普工", "工日", "2", "100", "200.000004", ""},
        {"331", "2", "L2", "技工", "工日", "1", "150", "150.000002", ""},
        {"34", "1", "F1", "总包服务", "", "1", "2", "10", "配合"},
    };
    // One mixed list feeds several tables; the kind in the first column decides where each row
    // goes.
    rebuildFeeDetails(unit, rows);
    // The second row has no code of its own and falls back to its number, 2. An empty quantity
    // becomes 1, and the remark of the first row is not carried over.
    EXPECT_EQ(unit->ProvisionalSums()->xml(), QStringLiteral(
        "<ProvisionalSums><ProvisionalItem Code=\"Z1\" Name=\"暂列\" Content=\"\" Unit=\"项\" Quantity=\"1\" Formula=\"\" "
        "Price=\"100\" Rate=\"100\" Total=\"100\" Remark=\"\"/><ProvisionalItem Code=\"2\" Name=\"暂列二\" Content=\"\" "
        "Unit=\"项\" Quantity=\"1\" Formula=\"\" Price=\"5\" Rate=\"100\" Total=\"5\" Remark=\"\"/></ProvisionalSums>"));
    EXPECT_EQ(unit->MaterialAppraisals()->xml(), QStringLiteral(
        "<MaterialAppraisals><MaterialAppraisalItem Code=\"C1\" Name=\"石材\" Specification=\"\" Unit=\"m2\" Quantity=\"0\" "
        "Price=\"300\" Total=\"0\" Remark=\"\"/><MaterialAppraisalItem Code=\"C2\" Name=\"砖\" Specification=\"\" "
        "Unit=\"块\" Quantity=\"0\" Price=\"1\" Total=\"0\" Remark=\"\"/></MaterialAppraisals>"));
    EXPECT_EQ(unit->SpecialtyAppraisals()->Item(0)->Price(), QStringLiteral("1"));
    EXPECT_EQ(unit->SpecialtyAppraisals()->Item(1)->Price(), QStringLiteral("1"));
    // For kind 34 the price column is written as Rate, and the remark becomes Content, leaving
    // Remark empty.
    EXPECT_EQ(unit->ServiceCosts()->xml(), QStringLiteral(
        "<ServiceCosts><ServiceCostItem Code=\"F1\" Name=\"总包服务\" Content=\"配合\" Unit=\"\" Quantity=\"1\" Formula=\"\" "
        "CalcBasis=\"\" Rate=\"2\" Total=\"10\" Remark=\"\"/></ServiceCosts>"));
    const auto groups = unit->DayWorks()->DayWorkGroup();
    // An assertion that ends the test, because the checks below index both groups. The groups come
    // out as 331, then 333, although the machine row precedes the labour rows in the input.
    ASSERT_EQ(groups->Count(), 2) << "no material rows, no material group";
    EXPECT_EQ(unit->DayWorks()->DayWorkItem()->Count(), 0);
    EXPECT_EQ(groups->Item(0)->findAttribute(QStringLiteral("Code")), QStringLiteral("331"));
    EXPECT_EQ(groups->Item(0)->Name(), QStringLiteral("人工"));
    // The sum is rounded to five decimals only at the end: 200.000004 + 150.000002 = 350.000006
    // gives 350.00001. Rounding each row first would give 350.
    EXPECT_EQ(groups->Item(0)->Total(), QStringLiteral("350.00001"));
    EXPECT_EQ(groups->Item(0)->DayWorkItem()->Count(), 2);
    // Rounding applies to the group total alone; the item keeps its 150.000002.
    EXPECT_EQ(groups->Item(0)->DayWorkItem()->Item(1)->xml(), QStringLiteral(
        "<DayWorkItem Code=\"L2\" Name=\"技工\" Specification=\"\" Unit=\"工日\" Quantity=\"1\" CalcBasis=\"\" Rate=\"\" "
        "Formula=\"\" Price=\"150\" Total=\"150.000002\" Remark=\"\"/>"));
    EXPECT_EQ(groups->Item(1)->Name(), QStringLiteral("机械"));
    EXPECT_EQ(groups->Item(1)->Total(), QStringLiteral("800.12346"));
    // Kept as loaded.
    EXPECT_EQ(unit->ClaimsCosts()->Item(0)->Count(), 1);
    EXPECT_EQ(unit->PreliminariesTable()->PreliminariesByTotal()->ListProjects()->Count(), 1);
}

TEST(UnitWorkRules, ResourcesFeesAndTaxes)
{
    const struct {
        int kind;
        int category;
    } kinds[] = {{2, 3}, {3, 5}, {5, 6}, {6, 2}, {4, 4}, {1, 1}, {0, 0}};
    for (const auto& k : kinds)
        EXPECT_EQ(resourceCategory(k.kind), k.category) << k.kind;
    ScratchDir dir;
    // An unreadable Kind and a missing one both end in category 0, the same as kind 0.
    const auto kindsUnit = unitFrom(dir, QStringLiteral(
        "<UnitWorks><Resource><ResourceItem Kind=\"2\"/><ResourceItem Kind=\"x\"/><ResourceItem/></Resource></UnitWorks>"));
    EXPECT_EQ(resourceCategoryOf(kindsUnit->Resource()->Item(0)), 3);
    EXPECT_EQ(resourceCategoryOf(kindsUnit->Resource()->Item(1)), 0);
    EXPECT_EQ(resourceCategoryOf(kindsUnit->Resource()->Item(2)), 0);

    // A number counts as set when it is not zero, negative values included; the words true and
    // false are matched without regard to case. Empty or other text means not set.
    const struct {
        const char* text;
        bool mark;
    } marks[] = {{"1", true}, {"TRUE", true}, {"-2.5", true}, {"0", false}, {"abc", false}, {"", false}, {"False", false}};
    for (const auto& m : marks)
        EXPECT_EQ(provisionalPriceMark(QString::fromLatin1(m.text)), m.mark) << m.text;

    const auto unit = unitFrom(dir, QStringLiteral(
        "<UnitWorks><Resource>"
        "<ResourceItem ResID=\" A \" MainMaterial=\"true\" Quantity=\"9\" OrgPrice=\"9\" Price=\"9\"/>"
        "<ResourceItem ResID=\"B\" MainMaterial=\"1\" Quantity=\"9\"/>"
        "<ResourceItem ResID=\"C\" MainMaterial=\"false\" Quantity=\"9\"/>"
        "<ResourceItem MainMaterial=\"true\"/>"
        "</Resource><TaxTable SourceFromSummary=\"true\"><TaxItem OrdCode=\"6\"><TaxItem/></TaxItem></TaxTable>"
        "</UnitWorks>"));
    // Ids are compared without outer blanks, so " A " takes the row for A, and 1.234567 is written
    // as 1.23457. B is named by two rows once blanks are dropped, so it stays unchanged. C is not
    // a main material, and the last element has no id to match.
    updateMainMaterials(unit->Resource(), {{"A", 2.5, 3, 1.234567}, {"B ", 1, 1, 1}, {"B", 2, 2, 2}, {"C", 1, 1, 1}});
    EXPECT_EQ(unit->Resource()->xml(), QStringLiteral(
        "<Resource><ResourceItem ResID=\" A \" MainMaterial=\"true\" Quantity=\"2.5\" OrgPrice=\"3\" Price=\"1.23457\"/>"
        "<ResourceItem ResID=\"B\" MainMaterial=\"1\" Quantity=\"9\"/>"
        "<ResourceItem ResID=\"C\" MainMaterial=\"false\" Quantity=\"9\"/>"
        "<ResourceItem MainMaterial=\"true\"/></Resource>"));

    // The SJ row stands between the two GF rows, so each rebuild has to pick its rows by marker
    // and not by place.
    const QList<FeeRow> fees{{"GF", "4.1", "社会保险费", "3.2", "100"}, {"SJ", "6", "增值税", "9", "90"}, {"GF", "4.2", "住房公积金", "1", "10"}};
    // The old item and its nested child are replaced by the one SJ row, and the mark loaded as
    // true turns false.
    rebuildTaxTable(unit->TaxTable(), fees);
    EXPECT_EQ(unit->TaxTable()->xml(), QStringLiteral(
        "<TaxTable SourceFromSummary=\"false\"><TaxItem OrdCode=\"6\" CalcVariable=\"\" Name=\"增值税\" KindCode=\"1009\" "
        "CalcBasis=\"\" Formula=\"\" Rate=\"9\" Total=\"90\" Remark=\"\"/></TaxTable>"));
    rebuildStatutoryFees(unit->StatutoryFees(), fees);
    // Repeated GF rows are all kept here, each as its own item, whereas the summary drops GF when
    // it occurs twice.
    EXPECT_EQ(unit->StatutoryFees()->Count(), 2);
    EXPECT_EQ(unit->StatutoryFees()->Item(1)->KindCode(), QStringLiteral("1008"));
    EXPECT_FALSE(unit->StatutoryFees()->SourceFromSummary());

    const auto sample = sampleUnit();
    rebuildStatutoryFees(sample->StatutoryFees(), {{"SJ", "6", "增值税", "9", "90"}});
    EXPECT_EQ(sample->StatutoryFees()->xml(), QStringLiteral("<StatutoryFees SourceFromSummary=\"true\"/>"))
        << "no GF row: emptied, the mark as loaded";
}
