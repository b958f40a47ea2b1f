// The tender project document on the sample tender: round trip under
// xmllint --c14n, the saved file form, GBK input, the typed tree of every
// part of the document, packed copies and the posted-data rules.

#include "model/BIDDATARules.h"

#include "model/XmlFile.h"
#include "model/XmlText.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QStringDecoder>

#include <gtest/gtest.h>

using namespace model::BIDDATA;
using namespace suite::test;
using xmlbind::FileForm;
using xmlbind::XmlError;

namespace {

QString sample() { return fixturePath("model/tender/zbxm.xml"); }

QByteArray c14n(const QString& path)
{
    const auto r = runTool("xmllint", {"--c14n", path});
    // A failed run is reported with the tool's own error text, but the test goes on and compares
    // whatever output there was.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return r.out;
}

// Returns the first directory with this ID in document order, or nullptr when none has it.
IXMLDIRECTORY directory(const IXMLPROJECT& p, const QString& id)
{
    auto dirs = p->DIRECTORIES();
    for (int i = 0; i < dirs->Count(); ++i)
        if (dirs->Item(i)->ID() == id)
            return dirs->Item(i);
    return nullptr;
}

// The directory must exist, since the result of the lookup is dereferenced unchecked; only its
// first CONTENT is returned.
IXMLCONTENT content(const IXMLPROJECT& p, const QString& dirId)
{
    return directory(p, dirId)->CONTENTS()->Item(0);
}

// Keeps document order, so comparing the result checks the order of the directories as well as
// which ones are left.
QStringList ids(const IXMLDIRECTORIES& dirs)
{
    QStringList out;
    for (int i = 0; i < dirs->Count(); ++i)
        out << dirs->Item(i)->ID();
    return out;
}

} // namespace

TEST(TenderProjectFile, RoundTripAfterReadsIsUnchanged)
{
    SUITE_REQUIRE_TOOL("xmllint");
    ScratchDir dir;
    // A getter creates the element it does not find, so a read below of something the sample lacks
    // would change the tree and break the comparison with the sample after saving. Keep new reads
    // to what the fixture holds.
    IXMLPROJECT p = LoadPROJECT(sample());
    // Header, lots, catalogue, agents, directories, grids, posts, sheet map,
    // HTML tables, version and scoring links: only elements the file has.
    EXPECT_EQ(p->XMMC(), "市第一中学教学楼改造及设备采购项目");
    EXPECT_EQ(p->CXBZ(), "DUNMERE");
    EXPECT_EQ(p->BDS()->Item(0)->MC(), "第一标段");
    auto lots = p->PACKAGES();
    ASSERT_EQ(lots->Count(), 2);
    EXPECT_EQ(lots->Item(0)->SFXY(), 0);
    EXPECT_EQ(lots->Item(0)->BGLPM()->Count(), 2);
    EXPECT_EQ(lots->Item(0)->BGLPM()->Item(1)->PMBH(), "PM-09");
    EXPECT_EQ(lots->Item(0)->CATALOGS()->Item(0)->SUBSECTIONS()->Item(1)->MC(), "安装");
    EXPECT_EQ(lots->Item(0)->MUSTRESPONEITEMS()->Item(1), "CT-TABLE");
    EXPECT_EQ(p->PMCSDY()->Count(), 1);
    EXPECT_EQ(p->POSTPMXYWJ()->Item(0)->BXH(), "LOT-1");
    auto model = p->PRODUCTS()->Item(0)->TRADEMARKS()->Item(0)->MODELS()->Item(0);
    EXPECT_EQ(model->BZ(), 0);
    EXPECT_EQ(model->PARAMETERS()->Item(0)->CSZ(), "350");
    EXPECT_EQ(p->PRODUCTS()->Item(0)->PM_PARAMETERS()->Item(0)->CSSM(), "亮度");
    EXPECT_EQ(xmlbind::unescapeEntities(p->XYZBGHS()->Item(0)->GYSMC()), "启明科技&贸易公司");
    auto table = content(p, "D-1-2");
    EXPECT_EQ(table->GRID()->Item(0)->XSW(), 2);
    EXPECT_EQ(table->GRID()->Item(2)->BZS()->Item(1)->BZDM(), "USD");
    EXPECT_EQ(table->GRID()->Item(1)->YTSJ()->Item(0), "一体机");
    // A row is itself the list of its cells, hence the two Item calls in a row: the first picks
    // the row, the second the cell.
    auto cell = table->POSTDATA()->Item(0)->XXNRS()->Item(0)->ROWDATA()->Item(0)->Item(1);
    EXPECT_EQ(cell->ZDZ(), "12800.5");
    EXPECT_EQ(cell->MZDZS()->MZDZ()->Item(0), "resources/tb/0F1E2D3C4B5A69788796A5B4C3D2E1F0.pdf");
    EXPECT_EQ(table->JHTMLS()->Item(0)->HTITLE(), "开标一览表");
    EXPECT_EQ(table->JHTMLS()->Item(0)->JTABLES()->Item(0)->JROWS()->Item(0)->Item(0)->JNAME(), "C01");
    auto gclqd = content(p, "D-2")->DATA()->GCLQD();
    EXPECT_EQ(gclqd->GFLX(), "2016");
    EXPECT_EQ(gclqd->FBFX()->HJLIE(), 8);
    EXPECT_EQ(gclqd->ZYCL()->GE()->LIE(), 4);
    EXPECT_EQ(directory(p, "D-1")->GLPSXS()->Item(0)->FZSX(), "5");
    EXPECT_EQ(directory(p, "D-1-2")->SYBDS()->Item(1), "LOT-2");
    EXPECT_EQ(p->VERSION()->FILE_VERSION(), "3");
    EXPECT_EQ(p->glpszls()->Item(0)->wjm(), "LOT-1_FBKB_0.pdf");
    EXPECT_EQ(p->POSTFBXXS()->Count(), 0);
    EXPECT_EQ(xmlbind::unescapeEntities(
                  content(p, "D-1-1")->POSTDATA()->Item(0)->XXNRS()->Item(0)->NRZ()),
              "我方承诺：质保期 5 年 & 免费上门。");

    const QString out = dir.file("zbxm.xml");
    ASSERT_TRUE(xmlbind::saveXmlText(p->xml(), out, FileForm::readable()));
    // Canonical XML keeps the white space between elements, so this holds the indentation to the
    // sample's too. It drops the declaration, and CRLF is read as LF, which is why the raw bytes
    // are checked separately below.
    EXPECT_EQ(c14n(out), c14n(sample()));
    const QByteArray bytes = readFile(out);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PROJECT>\r\n\t<ID>"));
    EXPECT_TRUE(bytes.contains("\r\n\t\t<PACKAGE>\r\n\t\t\t<ID>LOT-1</ID>"));
    // Equal counts mean that no line feed stands without its carriage return.
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
    // Loading the saved file again gives the same tree.
    EXPECT_EQ(LoadPROJECT(out)->xml(), p->xml());
}

TEST(TenderProjectFile, MissingHeaderItemIsAppendedEmpty)
{
    IXMLPROJECT p = LoadPROJECT(sample());
    // findChild only looks and creates nothing, so it has to come before the getter on the next
    // line, which appends the element.
    EXPECT_EQ(p->findChild("SFAB"), nullptr);
    EXPECT_EQ(p->SFAB(), "");
    // The new element goes behind the last child the root has, here glpszls, and not to some fixed
    // place among the header items.
    EXPECT_TRUE(p->xml().endsWith("</glpszls><SFAB/></PROJECT>"));
}

TEST(TenderProjectFile, OtherRootIsRefused)
{
    try {
        LoadPROJECT(fixturePath("model/tender/filelist.xml"));
        // Reached only when the load did not throw; an exception of another type is not caught
        // here and fails the test by itself.
        FAIL() << "loaded";
    } catch (const XmlError& e) {
        EXPECT_EQ(e.kind(), xmlbind::ErrorKind::InterfaceNotSupported);
        EXPECT_EQ(e.message(), "Interface not supported");
    }
}

TEST(TenderProjectLots, ResponseMarks)
{
    IXMLPROJECT p = LoadPROJECT(sample());
    EXPECT_FALSE(anyLotChosen(p));
    EXPECT_FALSE(chooseSingleLot(p));     // two lots: the bidder chooses
    // A lot the tender does not have changes nothing, not even the mark.
    const QString xmlBefore = p->xml();
    EXPECT_FALSE(setLotChosen(p, "LOT-9", true));
    EXPECT_EQ(p->xml(), xmlBefore);
    setLotChosen(p, "LOT-2", true);
    EXPECT_TRUE(anyLotChosen(p));
    EXPECT_EQ(p->PACKAGES()->Item(1)->SFXY(), 1);
    EXPECT_EQ(p->PACKAGES()->Item(1)->findChildText("SFXY"), "1");
    // Choosing a lot that exists leaves CZWCQK at 10 on the project, besides the SFXY of the lot
    // itself.
    EXPECT_EQ(p->CZWCQK(), "10");
    // An empty lot id is not treated as unknown the way LOT-9 is: it clears LOT-2 without naming
    // it.
    setLotChosen(p, "", false);
    EXPECT_FALSE(anyLotChosen(p));

    // A single lot is chosen at open.
    auto copy = makePackedCopy(p, "LOT-1", "").project;
    copy->PACKAGES()->Item(0)->setSFXY(0);
    EXPECT_TRUE(chooseSingleLot(copy));
    EXPECT_EQ(copy->PACKAGES()->Item(0)->SFXY(), 1);
    // A lot without SFXY reads 0 and gains the element at its end.
    auto lot = copy->PACKAGES()->Item(0);
    lot->removeChild(lot->findChild("SFXY"));
    EXPECT_EQ(lot->SFXY(), 0);
    EXPECT_TRUE(lot->xml().endsWith("<SFXY/></PACKAGE>"));
}

TEST(TenderProjectOpen, RegionAndVersionChecks)
{
    IXMLPROJECT p = LoadPROJECT(sample());
    // An empty string means accepted; otherwise the result is the message for the user. The
    // comparison minds case, as the lower-case mark below is refused.
    EXPECT_EQ(checkRegionMark(p), "");
    p->setCXBZ("dunmere");
    EXPECT_EQ(checkRegionMark(p), "请正确使用项目所在区域投标客户端！");
    EXPECT_EQ(checkProgramVersion(p, "1.0"), "");
    EXPECT_EQ(checkProgramVersion(p, "0.9.5"),
              "您的程序版本比较低，该招标文件需要版本为:1.0 及以上的客户端程序才能打开,请登录业务系统，"
              "在“组件下载”中下载最新投标文件制作系统。");
    // A required version of nothing but blanks switches the check off, so even 0.1 passes.
    p->VERSION()->setEXE_VERSION("  ");
    EXPECT_EQ(checkProgramVersion(p, "0.1"), "");
    struct V { const char* a; const char* b; int cmp; } cases[] = {
        {"1.2.3", "1.2.4", -1}, {"2.0", "1.9.9.9", 1}, {"1.0", "1.0.0.5", 0},
        {"1.x.9", "1.y.1", 0}, {"1.2.3.4.9", "1.2.3.4.1", 0}, {"10.0", "9.0", 1},
    };
    for (const V& v : cases)
        EXPECT_EQ(compareVersions(v.a, v.b), v.cmp) << v.a << " vs " << v.b;
}

TEST(TenderProjectPacking, PackedCopies)
{
    IXMLPROJECT p = LoadPROJECT(sample());
    // Taken before any packing, to show afterwards that making a copy adds or removes nothing in
    // the source, although getters can create elements.
    const QString before = p->xml();

    auto lot1 = makePackedCopy(p, "LOT-1", "");
    ASSERT_EQ(lot1.error, "");
    EXPECT_EQ(lot1.project->PACKAGES()->Count(), 1);
    // D-2 is missing because it belongs to LOT-2 alone; the copy for LOT-2 below has it.
    EXPECT_EQ(ids(lot1.project->DIRECTORIES()), QStringList({"D-1", "D-1-1", "D-1-2", "D-1-3"}));
    auto d12 = directory(lot1.project, "D-1-2");
    // A shared directory stays, but its lot list is cut to the packed lot: in the source item 1
    // was LOT-2. The posts are cut the same way.
    EXPECT_EQ(d12->SYBDS()->Count(), 1);
    EXPECT_EQ(d12->SYBDS()->Item(0), "LOT-1");
    auto posts = d12->CONTENTS()->Item(0)->POSTDATA();
    ASSERT_EQ(posts->Count(), 1);
    EXPECT_EQ(posts->Item(0)->BBH(), "LOT-1");
    ASSERT_EQ(lot1.project->POSTFBXXS()->Count(), 1);
    // POSTFBXX records what the copy was packed for: the lot in BID and the part in WJLB, each
    // left as an empty element when not given.
    EXPECT_EQ(lot1.project->POSTFBXXS()->Item(0)->xml(), "<POSTFBXX><BID>LOT-1</BID><WJLB/></POSTFBXX>");
    EXPECT_NE(lot1.project->ownerDocument(), p->ownerDocument());
    EXPECT_EQ(p->xml(), before);

    // A copy of a copy still holds exactly one POSTFBXX.
    auto again = makePackedCopy(lot1.project, "LOT-1", "");
    EXPECT_EQ(again.project->POSTFBXXS()->Count(), 1);

    auto lot2 = makePackedCopy(p, "LOT-2", "");
    EXPECT_EQ(ids(lot2.project->DIRECTORIES()), QStringList({"D-1", "D-1-1", "D-1-2", "D-1-3", "D-2"}));

    auto part3 = makePackedCopy(p, "", "3");
    EXPECT_EQ(ids(part3.project->DIRECTORIES()), QStringList({"D-2"}));
    // Without a lot id both lots stay; only the directories are filtered, by the part.
    EXPECT_EQ(part3.project->PACKAGES()->Count(), 2);
    EXPECT_EQ(part3.project->POSTFBXXS()->Item(0)->xml(), "<POSTFBXX><BID/><WJLB>3</WJLB></POSTFBXX>");

    auto lot2part0 = makePackedCopy(p, "LOT-2", "0");
    // Lot and part filter together: LOT-2 alone would keep D-2, but D-2 is in part 3 and not in
    // part 0.
    EXPECT_EQ(ids(lot2part0.project->DIRECTORIES()), QStringList({"D-1", "D-1-1", "D-1-2", "D-1-3"}));

    EXPECT_EQ(makePackedCopy(p, "LOT-9", "").error, "导出文件出错，没有包信息！！");
    // Both the lot and the part exist, but no directory has both, since D-2 belongs to LOT-2. With
    // a part given, this ends in the package message and not in the directories' message used
    // below.
    EXPECT_EQ(makePackedCopy(p, "LOT-1", "3").error, "导出文件出错，没有包信息！！");
    EXPECT_EQ(makePackedCopy(p, "", "4").error, "导出文件出错，没有包信息！！");
    // Lot only, nothing left: the directories' message.
    auto noDirs = makePackedCopy(p, "LOT-1", "").project;
    noDirs->DIRECTORIES()->Clear();
    EXPECT_EQ(makePackedCopy(noDirs, "LOT-1", "").error, "导出文件出错，没有文件信息！！");
}

TEST(TenderProjectPosts, OneEntryPerLotOnConfirm)
{
    IXMLPROJECT p = LoadPROJECT(sample());
    auto c = content(p, "D-1-2");
    auto posts = c->POSTDATA();
    posts->Insert(0)->setBBH("");           // an entry outside any lot
    auto dup = posts->Add();                 // a second entry of LOT-1, last
    dup->setID("CT-TABLE");
    dup->setBBH("LOT-1");
    // Gives the duplicate an item, so that the count of 0 after the confirm proves that the kept
    // entry was emptied.
    dup->XXNRS()->Add()->setNRLB("0");

    IXMLPOST kept = entryForConfirm(c, "1", "LOT-1");
    EXPECT_EQ(kept, dup);                    // the last in document order stays
    // Gone are the entry with the empty BBH and the earlier one of LOT-1; entries of other lots
    // are left alone.
    ASSERT_EQ(posts->Count(), 2);
    EXPECT_EQ(posts->Item(0)->BBH(), "LOT-2");
    EXPECT_EQ(kept->XXNRS()->Count(), 0);

    // Not per lot: only one entry with an empty BBH remains, new when none.
    IXMLPOST whole = entryForConfirm(c, "0", "");
    EXPECT_EQ(posts->Count(), 1);
    // A new entry takes its ID from the content and already has an empty XXNRS.
    EXPECT_EQ(whole->xml(), "<POST><ID>CT-TABLE</ID><BBH/><XXNRS/></POST>");
    // A second call finds the entry made by the first and returns that one, so repeated confirms
    // do not pile up entries.
    EXPECT_EQ(entryForConfirm(c, "0", ""), whole);
}

TEST(TenderProjectPosts, RowsCellsAndValues)
{
    IXMLPROJECT p = LoadPROJECT(sample());
    IXMLPOST post = entryForConfirm(content(p, "D-1-2"), "1", "LOT-1");
    auto item = post->XXNRS()->Add();
    item->setNRLB("2");
    auto rows = item->ROWDATA();
    // Cells without a value are left out, and a row that would have no cells is not added at all:
    // the result is nullptr.
    EXPECT_EQ(addRow(rows, {{"COL-NAME", "C", ""}, {"COL-PRICE", "Q", ""}}, false), nullptr);
    // With the last argument true the row is added even so, and stays without cells.
    auto form = addRow(rows, {{"COL-NAME", "C", ""}}, true);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Count(), 0);
    auto row = addRow(rows, {{"COL-NAME", "C", "A&B <型号>"}, {"COL-PRICE", "Q", ""},
                             {"COL-R", "R", "", true, false}}, false);
    ASSERT_NE(row, nullptr);
    // Two of three cells remain: COL-PRICE is empty and dropped, while COL-R is just as empty but
    // kept because of its fourth field. Item 1 is therefore COL-R.
    ASSERT_EQ(row->Count(), 2);
    EXPECT_EQ(row->Item(0)->ZDZ(), "A&amp;B &lt;型号&gt;");
    EXPECT_EQ(row->Item(1)->xml(), "<CELL><ID>COL-R</ID><SJLX>R</SJLX><ZDZ/></CELL>");
    // Saved, the escaped text is escaped once more by the file.
    EXPECT_TRUE(p->xml().contains("<ZDZ>A&amp;amp;B &amp;lt;型号&amp;gt;</ZDZ>"));
    // The getter returns the text with one level of escaping still on it, and unescapeAnswer takes
    // that off to give what was typed.
    EXPECT_EQ(unescapeAnswer(row->Item(0)->ZDZ()), "A&B <型号>");

    EXPECT_EQ(amountCellValue(12800.50), "12800.5");
    EXPECT_EQ(amountCellValue(3), "3");
    EXPECT_EQ(amountCellValue(100000), "100000");      // never "1e+05"
    EXPECT_EQ(amountCellValue(20000000.5), "20000000.5");
    // A rate that is no number counts as 0 and still counts in the divisor: 5 and abc give 5 / 2 =
    // 2.5. An empty list gives 0 and does not divide by zero.
    struct M { QStringList rates; const char* mean; } means[] = {
        {{"10", "20.25"}, "15.12"},          // 15.125: the half goes to the even neighbour
        {{"10", "20.35"}, "15.18"},          // 15.175 is no exact half in binary
        {{"5", "abc"}, "2.5"},
        {{"12.5"}, "12.5"},
        {{}, "0"},
    };
    for (const M& m : means)
        EXPECT_EQ(brandRateMeanValue(m.rates), m.mean) << m.rates.join(",").toStdString();
    EXPECT_EQ(multiCurrencyValue({{"100", "人民币"}, {"20.5", "美元"}}), "100(人民币);20.5(美元)");
    EXPECT_EQ(multiCurrencyValue({}), "");
}

TEST(TenderProjectPosts, AgentsOfASingleChoice)
{
    IXMLPROJECT p = LoadPROJECT(sample());
    IXMLPOST post = entryForConfirm(content(p, "D-1-1"), "0", "");
    auto item = post->XXNRS()->Add();
    item->setNRLB("11");
    item->setNRZ("0");
    // GYS-9 has no pairs and is left out of the result, so DLSMD holds one agent.
    writeAgents(item, {{"GYS-8", {{"PM-01", "PP-1"}, {"PM-02", "PP-7"}}}, {"GYS-9", {}}});
    ASSERT_EQ(item->DLSMD()->Count(), 1);
    EXPECT_EQ(item->DLSMD()->xml(), "<DLSMD><DLSXX><ID>GYS-8</ID><GHXXS><PMXH>PM-01</PMXH><PPXH>PP-1</PPXH>"
                                    "<PMXH>PM-02</PMXH><PPXH>PP-7</PPXH></GHXXS></DLSXX></DLSMD>");
    auto g = item->DLSMD()->Item(0)->GHXXS();
    // The pairs are written flat, PMXH and PPXH in turn under one GHXXS, and belong together only
    // by index: item 1 of each is PM-02 with PP-7. Adding to one list alone would shift the pairs
    // after it.
    EXPECT_EQ(g->PMXH()->Count(), 2);
    EXPECT_EQ(g->PPXH()->Item(1), "PP-7");
}

TEST(TenderProjectPosts, XPathLookupsTakeValuesAsVariables)
{
    IXMLPROJECT p = LoadPROJECT(sample());
    auto c = content(p, "D-1-2");
    EXPECT_EQ(lotTableCellValue(c, "LOT-1", "COL-PRICE"), "12800.5");
    // A cell that is not found gives nullopt, which a caller can tell from a cell with an empty
    // value.
    EXPECT_EQ(lotTableCellValue(c, "LOT-2", "COL-PRICE"), std::nullopt);
    // Quotes in a tender value stay a value.
    EXPECT_EQ(lotTableCellValue(c, "x' or '1'='1", "COL-PRICE"), std::nullopt);
    // The cell id is bound as a value too: pasted into the expression, this one would close the
    // string and select every ZDZ.
    EXPECT_EQ(lotTableCellValue(c, "LOT-1", "x\"]|//ZDZ|//*[\""), std::nullopt);
    auto row = c->POSTDATA()->Item(0)->XXNRS()->Item(0)->ROWDATA()->Item(0);
    EXPECT_EQ(rowCellValue(row, "COL-NAME"), "启明 QM-86 一体机");
    // The search stays inside the node it is given.
    EXPECT_EQ(lotTableCellValue(content(p, "D-1-1"), "LOT-1", "COL-PRICE"), std::nullopt);
    EXPECT_TRUE(hasAnswerItems(directory(p, "D-1-2"), "LOT-1"));
    // LOT-2 has an entry of its own in this directory, so an entry alone does not count as an
    // answer.
    EXPECT_FALSE(hasAnswerItems(directory(p, "D-1-2"), "LOT-2"));
    EXPECT_TRUE(hasAnswerItems(directory(p, "D-1-1"), ""));
    EXPECT_FALSE(hasAnswerItems(directory(p, "D-1-3"), ""));
}

TEST(TenderProjectSheetMap, CreatedOnReadAndLieRules)
{
    IXMLPROJECT p = LoadPROJECT(sample());
    auto c = content(p, "D-1-3");
    EXPECT_EQ(c->findChild("DATA"), nullptr);
    // The chain creates DATA and GCLQD on the way, and the GFLX read after it adds its own empty
    // element, which gives the markup expected below.
    auto g = c->DATA()->GCLQD();
    EXPECT_EQ(g->GFLX(), "");
    EXPECT_EQ(c->DATA()->xml(), "<DATA><GCLQD><GFLX/></GCLQD></DATA>");
    EXPECT_EQ(g->CSXM()->XH()->LIE(), 0);
    EXPECT_EQ(g->ZYCL()->HJ()->LIE(), 0);
    // The same attribute is strict here: under CSXM and ZYCL a missing LIE reads 0, under FBFX it
    // throws.
    EXPECT_THROW(g->FBFX()->XH()->LIE(), XmlError);
    EXPECT_THROW(g->FBFX()->HJLIE(), XmlError);
    EXPECT_THROW(g->YZQK(), XmlError);
    // The failed read leaves the attribute it created.
    EXPECT_EQ(g->FBFX()->XH()->xml(), "<XH LIE=\"\"/>");
    // Product BZ: empty fails as well.
    auto model = p->PRODUCTS()->Item(0)->TRADEMARKS()->Item(0)->MODELS()->Item(0);
    // Written through the untyped setter, as the aim is a BZ element that is present but has no
    // text.
    model->setString(xmlbind::ItemForm::TextChild, "BZ", "");
    EXPECT_THROW(model->BZ(), XmlError);
}

TEST(TenderProjectHtmlTables, TwoFamiliesByParent)
{
    IXMLPROJECT p = LoadPROJECT(sample());
    auto c = content(p, "D-1-2");
    IXMLJHTML underContent = c->JHTMLS()->Item(0);
    EXPECT_EQ(underContent->ZHBZ(), "0");
    // The same JHTML tag has two types, chosen by where it stands: this one, below an answer item,
    // carries ZHWJ, the one below the content ZHBZ.
    IXMLPOSTJHTML underItem = c->POSTDATA()->Item(0)->XXNRS()->Item(0)->JHTMLS()->Add();
    underItem->setZHWJ("resources/tb/a.pdf");
    // The last Add makes the JCOLUMN, for a row is directly the list of its columns with no
    // wrapper between. JVALUE is stored as an attribute, whereas ZHWJ above is a child element.
    auto col = underItem->JTABLES()->Add()->JROWS()->Add()->Add();
    col->setJVALUE("1");
    EXPECT_EQ(underItem->xml(), "<JHTML><ZHWJ>resources/tb/a.pdf</ZHWJ><JTABLES><JTABLE><JROWS><JROW>"
                                "<JCOLUMN JVALUE=\"1\"/></JROW></JROWS></JTABLE></JTABLES></JHTML>");
}
