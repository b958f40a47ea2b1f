// Priced bill rows: the checker's build from tagged sheets and the merge of
// hand-overs into gclqd.xml, checked with xmllint.

#include "model/sheets/PricedBill.h"
#include "model/sheets/SheetCaptionLists.h"

#include "model/XmlText.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace model::sheets;
using namespace model::gclqd411;
using namespace model::SheetInfo;
using namespace suite::test;

namespace {

using Leaves = std::vector<std::pair<const char*, QString>>;

// Adds one sheet record to the file. The tags go in row order, one per worksheet row with the
// heading row included, so tag i describes row i of the matching SheetCells.
void addSheet(const IXMLSheetInfo_File& file, int kind, const Leaves& leaves, const QStringList& rowTags)
{
    auto sheet = file->Add();
    sheet->setQDType(QString::number(kind));
    auto layout = sheetLayout(sheet, kind);
    // Kinds without a layout, such as 3 and 9 in these tests, get no column settings; their leaves
    // are skipped.
    for (const auto& [leaf, value] : leaves)
        if (layout) layout->setString(xmlbind::ItemForm::TextChild, leaf, value);
    for (const QString& tag : rowTags) sheet->FirstColumnInfo()->Add(tag);
}

// Column numbers count from 1 and are stored as text: GCSLSZL "6" reads the sixth cell, index 5,
// which holds "100" in WorksBill. ZHJZ is left out because it is an amount and not a column.
const Leaves kWorksColumns = {{"XHSZL", "1"}, {"XMBMSZL", "2"}, {"XMMCSZL", "3"}, {"XMTZSZL", "4"},
                              {"JLDWSZL", "5"}, {"GCSLSZL", "6"}, {"ZHDJSZL", "7"}, {"HJSZL", "8"}};

// Takes the list by value, so the shared kWorksColumns stays unchanged.
Leaves with(Leaves leaves, const char* leaf, const QString& value)
{
    leaves.emplace_back(leaf, value);
    return leaves;
}

// A bill of sub-item works only.
struct WorksBill {
    // Keep info before file: members are initialized in the order they are declared, and file is
    // made from info.
    IXMLSheetInfo info = NewSheetInfo();
    IXMLSheetInfo_File file = info->File()->Add();
    std::vector<SheetCells> cells;
    explicit WorksBill(const QString& name)
    {
        // The 500 in ZHJZ is there to be replaced: the row tagged 合计 carries 1250, and that is the
        // total the bill ends up with.
        addSheet(file, 0, with(kWorksColumns, "ZHJZ", "500"), {"无效", "有效数据", "有效数据", "合计"});
        // The second data row has no quantity, price or amount, which gives the merge test one row
        // per bill without GCSL.
        cells.push_back({{"序号", "项目编码", "项目名称"},
                         {"1", "010101", name, "特征", "m3", "100", "12.5", "1250"},
                         {"2", "010102", "回填", "", "m3", "", "", ""},
                         {"", "", "合计", "", "", "", "", "1250"}});
    }
};

// Materials then measures, no sub-item works.
struct MaterialsAndMeasuresBill {
    // As in WorksBill, file is built from info and must stay below it. The cells hold one entry
    // per sheet, in the order of the addSheet calls.
    IXMLSheetInfo info = NewSheetInfo();
    IXMLSheetInfo_File file = info->File()->Add();
    std::vector<SheetCells> cells;
    MaterialsAndMeasuresBill()
    {
        // Neither a ZHJZ nor a total row, so this section has no known total and its HJZ stays -1.
        // The unit price cell is empty while the amount is filled.
        addSheet(file, 1,
                 {{"XHSZL", "1"}, {"CLBMSZL", "2"}, {"CLMCSZL", "3"}, {"GGSZL", "4"}, {"DWSZL", "5"},
                  {"SLSZL", "6"}, {"DJSZL", "7"}, {"HJSZL", "8"}},
                 {"无效", "有效数据"});
        cells.push_back({{}, {"1", "C01", "钢筋", "HRB400", "t", "2", "", "8000"}});
        addSheet(file, 2,
                 {{"XHSZL", "1"}, {"XMMCSZL", "2"}, {"JSSMSZL", "3"}, {"FLSZL", "4"}, {"JESZL", "5"},
                  {"ZHJZ", "不是数"}},
                 {"无效", "有效数据", "有效数据"});
        cells.push_back({{}, {"1", "安全文明施工费", "人工费", "3.5", "700"}, {"2", "夜间施工", "", "", ""}});
    }
};

class PricedBill : public ::testing::Test {
protected:
    // The caption lists must be set up before a build and released after it. Each test gets a
    // fresh fixture, and with it a fresh checker.
    void SetUp() override { checker.InitSheetCaptionLists(); }
    void TearDown() override { checker.DoneSheetCaptionLists(); }
    SheetChecker checker;

    static BillHeader header(const QString& id, const QString& bbh)
    {
        return {"XM-1", "GYS-9", id, "1", "C:\\bid\\qd.xlsx", bbh};
    }
    // Builds the XML text that mergeHandOver takes. The header values X and Y differ from those of
    // target(), so a merge that kept the hand-over's own ID or BBH would fail the tests.
    static QString handOver(const IXMLSheetInfo_File& file, const std::vector<SheetCells>& cells)
    {
        IXMLGCLQDS doc = NewGCLQDS();
        fillPricedBill(doc, file, cells, header("X", "Y"));
        return doc->xml();
    }
    // In the merged file content becomes the entry's ID and package its BBH. Together the two
    // identify an entry.
    static BillTarget target(const QString& content, const QString& package)
    {
        return {"P-001", "S-42", content, "2", "resources\\tb\\qd.xlsx", package};
    }
    // Returns the result of the expression as text, so it serves name() and string() as well as
    // count(). Expected values are therefore strings, such as "2".
    static QString count(const QString& file, const QString& xpath)
    {
        const auto r = runTool("xmllint", {"--xpath", xpath, file});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QString::fromUtf8(r.out.trimmed());
    }
};

} // namespace

TEST_F(PricedBill, BuildFromTaggedSheets)
{
    IXMLSheetInfo info = NewSheetInfo();
    IXMLSheetInfo_File file = info->File()->Add();
    // Tags pair with rows by index: row 0 is the heading, rows 1 to 4 are data, rows 5 and 6
    // totals, and row 7 is tagged 无效 and skipped. Row 8 has no tag at all and is not read either.
    addSheet(file, 0, with(kWorksColumns, "ZHJZ", "999"),
             {"无效", "有效数据", "有效数据", "有效数据", "有效数据", "合计", "合计", "无效"});
    addSheet(file, 9, {}, {"有效数据"});   // summary sheet: not part of the bill
    std::vector<SheetCells> cells(2);
    cells[0] = {{"序号"},
                {"1", "010101", "土方&开挖", "<特征>", "m3", "100", "12.5", "1250"},
                {"1.5", "010102", "回填"},
                {"", "010103", "垫层", "", "m3", "3", "", ""},
                {" 4 ", "010104", "模板"},
                {"", "", "合计", "", "", "", "", "1300"},
                {"", "", "合计", "", "", "", "", "见附表"},
                {"9", "", "untagged row is not read"},
                {"10", "beyond the tags"}};
    cells[1] = {{"1", "x"}};

    // Returns the XML text and also leaves the document in checker.GCLQDS, which the checks below
    // use.
    const QString text = BuildGCLQDS(checker, file, cells, header("C1", "P1"));
    ASSERT_TRUE(checker.GCLQDS);
    // Keeps the text of the last total row even when it is no number, whereas HJZ further down
    // stays at the 1300 of the row before.
    EXPECT_EQ(checker.TotalRowAmount, "见附表");
    ASSERT_EQ(checker.GCLQDS->Count(), 1);
    EXPECT_EQ(checker.GCLQDS->XMBH(), "XM-1");
    EXPECT_EQ(checker.GCLQDS->GYSBH(), "GYS-9");
    const IXMLGCLQD bill = checker.GCLQDS->Item(0);
    EXPECT_EQ(bill->ID(), "C1");
    EXPECT_EQ(bill->BBH(), "P1");
    EXPECT_EQ(bill->WJMC(), "C:\\bid\\qd.xlsx");

    const auto works = bill->DATA()->FBFX();
    // Replaces the 999 that the sheet record gave in ZHJZ.
    EXPECT_EQ(works->HJZ(), 1300);   // the last total row that holds a number
    ASSERT_EQ(works->Count(), 4);
    // Serial cells "1", "1.5", "" and " 4 ": blanks around a number are ignored, and a fraction or
    // an empty cell gives -1. The row itself is kept.
    const std::vector<int> serials = {1, -1, -1, 4};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(works->Item(i)->XH(), serials[size_t(i)]) << i;
    // Cell text is escaped once when it is stored in the field. Writing the document escapes it
    // again, hence &amp;amp; in the XML text below.
    EXPECT_EQ(works->Item(0)->XMMC(), "土方&amp;开挖");
    EXPECT_EQ(works->Item(0)->XMTZ(), "&lt;特征&gt;");
    EXPECT_EQ(works->Item(0)->GCSL(), "100");
    // This row ends after three cells. Missing cells count as empty ones, and by default an empty
    // quantity, price or amount gets no attribute.
    EXPECT_FALSE(works->Item(1)->findAttribute("GCSL"));
    EXPECT_FALSE(works->Item(2)->findAttribute("ZHDJ"));
    EXPECT_EQ(works->Item(2)->findAttribute("GCSL").value_or(""), "3");
    EXPECT_TRUE(text.contains("XMMC=\"土方&amp;amp;开挖\"")) << text.toStdString();
    EXPECT_FALSE(bill->DATA()->findChild("ZYCL"));

    // A rebuild starts from scratch; the data view writes empty attributes too.
    fillPricedBill(checker.GCLQDS, file, cells, header("C1", "P1"), true);
    EXPECT_EQ(checker.GCLQDS->Count(), 1);
    EXPECT_EQ(checker.GCLQDS->Item(0)->DATA()->FBFX()->Count(), 4);
    // The fallback "absent" tells an attribute that is missing from one that is present but empty.
    EXPECT_EQ(checker.GCLQDS->Item(0)->DATA()->FBFX()->Item(1)->findAttribute("GCSL").value_or("absent"), "");
}

TEST_F(PricedBill, DataFirstAndTheWalkFollowsTheWorksheets)
{
    SUITE_REQUIRE_TOOL("xmllint");
    ScratchDir dir;
    const QString file = dir.file("bill.xml");
    // Overwrites the same file on every call, so each check sees just the XML passed to it.
    auto lint = [&](const QString& xml, const QString& xpath) {
        EXPECT_TRUE(writeFile(file, xml.toUtf8()));
        return count(file, xpath);
    };

    // Tags past the sheet's last row add no rows.
    WorksBill works("土方");
    // Now there are six tags for four rows. The two extra data tags must neither add rows nor read
    // past the end of the sheet, so the count below stays 2.
    works.file->Item(0)->FirstColumnInfo()->Add("有效数据");
    works.file->Item(0)->FirstColumnInfo()->Add("有效数据");
    IXMLGCLQDS doc = NewGCLQDS();
    fillPricedBill(doc, works.file, works.cells, header("C1", "P1"));
    const QString text = doc->xml();
    EXPECT_EQ(lint(text, "name(/GCLQDS/GCLQD/*[1])"), "DATA");
    // DATA comes first and the four header values follow, which puts BBH fifth. Without DATA four
    // children are left, as checked further down.
    EXPECT_EQ(lint(text, "name(/GCLQDS/GCLQD/*[5])"), "BBH");
    EXPECT_EQ(lint(text, "count(//FBFX/ROWDATA)"), "2");

    // Sheets of no bill kind: no DATA at all, the header only.
    IXMLSheetInfo info = NewSheetInfo();
    IXMLSheetInfo_File other = info->File()->Add();
    addSheet(other, 3, {}, {"有效数据"});
    // The same document is filled again: each fill replaces the earlier bill, so one GCLQD
    // remains.
    fillPricedBill(doc, other, {{{"1", "x"}}}, header("C1", "P1"));
    EXPECT_EQ(lint(doc->xml(), "count(/GCLQDS/GCLQD/DATA)"), "0");
    EXPECT_EQ(lint(doc->xml(), "count(/GCLQDS/GCLQD/*)"), "4");

    // The walk takes the worksheets: a record without a worksheet is not
    // read, a worksheet without a record fails the build.
    addSheet(other, 0, kWorksColumns, {"有效数据"});
    fillPricedBill(doc, other, {{{"1", "x"}}}, header("C1", "P1"));
    EXPECT_EQ(lint(doc->xml(), "count(/GCLQDS/GCLQD/DATA)"), "0");
    // Two worksheets but one sheet record: reading the second record goes out of range. Callers
    // must supply a record for each worksheet.
    EXPECT_THROW(fillPricedBill(doc, works.file, {works.cells[0], {{"1"}}}, header("C1", "P1")), std::out_of_range);
}

TEST_F(PricedBill, MaterialsAndMeasuresOnly)
{
    SUITE_REQUIRE_TOOL("xmllint");
    MaterialsAndMeasuresBill b;
    IXMLGCLQDS doc = NewGCLQDS();
    fillPricedBill(doc, b.file, b.cells, header("C9", "P1"));
    const auto data = doc->Item(0)->DATA();
    // -1 stands for a total that is not known; the merge below leaves the attribute out for it.
    EXPECT_EQ(data->ZYCL()->HJZ(), -1);
    EXPECT_EQ(data->CSXM()->HJZ(), 0);   // ZHJZ not a number
    ASSERT_EQ(data->ZYCL()->Count(), 1);
    EXPECT_FALSE(data->ZYCL()->Item(0)->findAttribute("DJ"));
    EXPECT_FALSE(data->ZYCL()->Item(0)->findAttribute("HJ"));   // the checker never writes it
    EXPECT_FALSE(data->CSXM()->Item(1)->findAttribute("JE"));
    // The XMSM value is read from the column that JSSMSZL names, here the third.
    EXPECT_EQ(data->CSXM()->Item(0)->XMSM(), "人工费");

    ScratchDir work;
    ASSERT_TRUE(mergeHandOver(work.path(), target("C9", "P1"), doc->xml()));
    const QString file = work.file("gclqd.xml");
    EXPECT_EQ(count(file, "name(/GCLQDS/GCLQD/DATA/*[1])"), "ZYCL");
    EXPECT_EQ(count(file, "name(/GCLQDS/GCLQD/DATA/*[2])"), "CSXM");
    EXPECT_EQ(count(file, "count(/GCLQDS/GCLQD/DATA/FBFX)"), "0");
    // The unknown total of -1 is not written to gclqd.xml, but the 0 of the measures is a real
    // value and must appear there.
    EXPECT_EQ(count(file, "count(//ZYCL/@HJZ)"), "0");
    EXPECT_EQ(count(file, "string(//CSXM/@HJZ)"), "0");
    EXPECT_EQ(count(file, "count(//ZYCL/ROWDATA/@HJ)"), "0");
}

TEST_F(PricedBill, MergeCopiesOnlyFilledOptionalValues)
{
    SUITE_REQUIRE_TOOL("xmllint");
    ScratchDir work;
    // Written by hand to hold what a build would not give: sections out of order, a section with a
    // total but no rows, and empty strings for both texts and numbers.
    const QString handOver =
        "<GCLQDS XMBH=\"x\" GYSBH=\"y\"><GCLQD><ID>x</ID><DATA>"
        "<ZYCL HJZ=\"-1\"><ROWDATA XH=\"3\" CLBM=\"c\" CLMC=\"m\" GG=\"\" DW=\"t\" SL=\"\" DJ=\"7\" HJ=\"14\"/></ZYCL>"
        "<FBFX HJZ=\"1234.5\"><ROWDATA XH=\"-1\" XMBH=\"\" XMMC=\"a\" XMTZ=\"\" JLDW=\"\" GCSL=\"\" ZHDJ=\"2\" HJ=\"\"/></FBFX>"
        "<CSXM HJZ=\"0\"/></DATA></GCLQD></GCLQDS>";
    ASSERT_TRUE(mergeHandOver(work.path(), target("C1", "P1"), handOver));
    const QString file = work.file("gclqd.xml");
    EXPECT_EQ(count(file, "name(/GCLQDS/GCLQD/DATA/*[1])"), "FBFX");   // copied in a fixed order
    EXPECT_EQ(count(file, "count(/GCLQDS/GCLQD/DATA/*)"), "2");         // no rows, no CSXM
    EXPECT_EQ(count(file, "string(//FBFX/@HJZ)"), "1234.5");
    // The empty GCSL and HJ are dropped, while empty texts such as XMBH stay as empty attributes.
    EXPECT_EQ(count(file, "count(//FBFX/ROWDATA/@*)"), "6");             // XH, four texts, ZHDJ
    EXPECT_EQ(count(file, "string(//ZYCL/ROWDATA/@HJ)"), "14");
    EXPECT_EQ(count(file, "count(//ZYCL/ROWDATA/@SL)"), "0");
    EXPECT_EQ(count(file, "string(//ZYCL/ROWDATA/@GG)"), "");
    // string() gives empty text for a missing attribute too, so this count is what proves that GG
    // was written.
    EXPECT_EQ(count(file, "count(//ZYCL/ROWDATA/@GG)"), "1");
}

// Totals of any size reach gclqd.xml as plain decimal text.
TEST_F(PricedBill, MergedTotalsAreWrittenWithoutAnExponent)
{
    SUITE_REQUIRE_TOOL("xmllint");
    // Values that a default number format would spoil: with six significant digits 20000000
    // becomes 2e+07, 0.0000001 becomes 1e-07, and 123456789012.35 loses its last digits.
    const struct {
        const char* given;
        const char* written;
    } totals[] = {{"100000", "100000"},
                  {"20000000", "20000000"},
                  {"123456789012.35", "123456789012.35"},
                  {"0.0000001", "0.0000001"},
                  {"-2500000", "-2500000"}};
    for (const auto& t : totals) {
        SCOPED_TRACE(t.given);
        // A new directory for each total, so every merge creates gclqd.xml anew and //FBFX finds
        // one section.
        ScratchDir work;
        // Both places marked %1 are filled by the single arg call, so the two sections carry the
        // same total.
        const QString handOver = QStringLiteral("<GCLQDS XMBH=\"x\" GYSBH=\"y\"><GCLQD><ID>x</ID><DATA>"
                                                "<FBFX HJZ=\"%1\"><ROWDATA XH=\"1\" XMBH=\"\" XMMC=\"a\" XMTZ=\"\" "
                                                "JLDW=\"\"/></FBFX><CSXM HJZ=\"%1\"><ROWDATA XH=\"1\" XMMC=\"m\" "
                                                "XMSM=\"\" FL=\"\"/></CSXM></DATA></GCLQD></GCLQDS>")
                                     .arg(QLatin1String(t.given));
        ASSERT_TRUE(mergeHandOver(work.path(), target("C1", "P1"), handOver));
        const QString file = work.file("gclqd.xml");
        EXPECT_EQ(count(file, "string(//FBFX/@HJZ)"), t.written);
        EXPECT_EQ(count(file, "string(//CSXM/@HJZ)"), t.written);
    }
}

TEST_F(PricedBill, MergeKeepsOneEntryPerContentAndSubpackage)
{
    SUITE_REQUIRE_TOOL("xmllint");
    ScratchDir work;
    const QString file = work.file("gclqd.xml");
    WorksBill first("土方&开挖");
    WorksBill second("砌体");
    const QString a = handOver(first.file, first.cells);
    const QString b = handOver(second.file, second.cells);

    // Three merges, two entries: C1/P1 from a, C1/P2 from b, then C1/P1 again from b. The last one
    // replaces the first and goes to the end, so the file holds P2 and then P1.
    ASSERT_TRUE(mergeHandOver(work.path(), target("C1", "P1"), a));
    EXPECT_EQ(count(file, "count(/GCLQDS/GCLQD)"), "1");
    ASSERT_TRUE(mergeHandOver(work.path(), target("C1", "P2"), b));
    BillTarget later = target("C1", "P1");
    later.projectId = "changed";   // the header stays as the file was created
    ASSERT_TRUE(mergeHandOver(work.path(), later, b));

    const auto lint = runTool("xmllint", {"--noout", file});
    EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();
    EXPECT_EQ(count(file, "count(/GCLQDS/GCLQD)"), "2");
    for (const char* lot : {"P1", "P2"})
        EXPECT_EQ(count(file, QString("count(/GCLQDS/GCLQD[ID='C1' and BBH='%1'])").arg(lot)), "1") << lot;
    EXPECT_EQ(count(file, "string(/GCLQDS/GCLQD[2]/BBH)"), "P1");   // the re-merged entry is last
    EXPECT_EQ(count(file, "string(/GCLQDS/@XMBH)"), "P-001");
    EXPECT_EQ(count(file, "string(/GCLQDS/@GYSBH)"), "S-42");
    // The backslashes of the target's path are stored as forward slashes.
    EXPECT_EQ(count(file, "string(/GCLQDS/GCLQD[1]/WJMC)"), "resources/tb/qd.xlsx");
    EXPECT_EQ(count(file, "string(/GCLQDS/GCLQD[1]/GFLX)"), "2");
    // The first entry is now P2, built from the second bill, whose total row says 1250.
    EXPECT_EQ(count(file, "string(//GCLQD[1]//FBFX/@HJZ)"), "1250");
    // One such row in each of the two bills.
    EXPECT_EQ(count(file, "count(//FBFX/ROWDATA[not(@GCSL)])"), "2");   // the empty quantity cells

    // Brings back the first bill as a third entry, since its text with & was replaced above. It is
    // appended, so it is Item(2) after loading.
    ASSERT_TRUE(mergeHandOver(work.path(), target("C1", "P3"), a));
    const QByteArray bytes = readFile(file);
    EXPECT_TRUE(bytes.contains("XMMC=\"土方&amp;amp;开挖\""));
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<GCLQDS"));
    IXMLGCLQDS again = LoadGCLQDS(file);
    // Loading removes one of the two layers of escaping; the caller has to undo the other with
    // unescapeEntities to get the original text.
    const QString stored = again->Item(2)->DATA()->FBFX()->Item(0)->XMMC();
    EXPECT_EQ(stored, "土方&amp;开挖");
    EXPECT_EQ(xmlbind::unescapeEntities(stored), "土方&开挖");

    // Looks for the content ID alone, whatever the subpackage, whereas removal needs both: taking
    // out P2 leaves P1 and P3.
    EXPECT_TRUE(hasBillEntry(work.path(), "C1"));
    EXPECT_FALSE(hasBillEntry(work.path(), "C2"));
    ASSERT_TRUE(removeBillEntry(work.path(), "C1", "P2"));
    EXPECT_EQ(count(file, "count(/GCLQDS/GCLQD[BBH='P2'])"), "0");
    EXPECT_EQ(count(file, "count(/GCLQDS/GCLQD)"), "2");
}

TEST_F(PricedBill, FailedMergeLeavesTheFile)
{
    ScratchDir work;
    const QString file = work.file("gclqd.xml");
    WorksBill bill("土方");
    const QString good = handOver(bill.file, bill.cells);

    // Either the existing file is bad and the hand-over good, or there is no file and the
    // hand-over is bad.
    struct Case {
        const char* what;
        QByteArray existing;   // empty: no file yet
        QString handOver;
    };
    // Note the last case: a serial number that cannot be read makes the merge fail, while the
    // build from sheets turns one into -1 and goes on.
    const std::vector<Case> cases = {
        {"damaged gclqd.xml", "<GCLQDS XMBH=\"P\"><GCLQD>", good},
        {"gclqd.xml of another document", "<SheetInfo/>", good},
        {"hand-over that is no XML", "", "<GCLQDS><GCLQD>"},
        {"hand-over with a bad serial number", "", "<GCLQDS><GCLQD><DATA><FBFX HJZ=\"1\"><ROWDATA XH=\"x\"/></FBFX></DATA></GCLQD></GCLQDS>"},
    };
    for (const Case& c : cases) {
        // Clears what the previous case wrote, so that a case with no existing file really starts
        // without one.
        QFile::remove(file);
        if (!c.existing.isEmpty()) {
            ASSERT_TRUE(writeFile(file, c.existing));
        }
        QString error;
        EXPECT_FALSE(mergeHandOver(work.path(), target("C1", "P1"), c.handOver, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        if (c.existing.isEmpty()) {
            // A failed merge must not create the file either; a file that was there keeps its
            // exact bytes.
            EXPECT_FALSE(QFileInfo::exists(file)) << c.what;
        } else {
            EXPECT_EQ(readFile(file), c.existing) << c.what;
        }
    }
    EXPECT_FALSE(hasBillEntry(work.path(), "C1"));   // damaged or other file counts as missing

    QFile::remove(file);
    EXPECT_TRUE(removeBillEntry(work.path(), "C1", "P1"));   // nothing to remove, no file made
    EXPECT_FALSE(QFileInfo::exists(file));
    // A hand-over without any bill still records the entry.
    ASSERT_TRUE(mergeHandOver(work.path(), target("C1", "P1"), "<GCLQDS/>"));
    EXPECT_TRUE(hasBillEntry(work.path(), "C1"));
}
