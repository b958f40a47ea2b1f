// The bid's data checks: the whole-bid check's findings against tables
// written by hand, and the completion check of one directory.

#include "CheckFixtures.h"
#include "ContentFixtures.h"
#include "content/checks/BidCheck.h"
#include "model/NodeWalk.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace checkfx;
using content::checks::BillFeeTotals;
using content::checks::CheckRow;
using content::checks::IBillChecks;
using content::checks::SheetRules;
using content::checks::TJyMemTable;

namespace content::checks {
// GoogleTest finds this printer by argument-dependent lookup, so it has to sit in the namespace of
// CheckRow, not in the anonymous one below. It makes a failed comparison of row lists show the
// four texts of a row.
void PrintTo(const CheckRow& r, std::ostream* os)
{
    *os << "(" << r.dirname.toStdString() << " | " << r.pkgname.toStdString() << " | " << r.nr.toStdString() << " | "
        << r.SM.toStdString() << ")";
}
} // namespace content::checks

namespace {

// A bill database passes its checks and gives these totals.
class FixedBills : public IBillChecks {
public:
    // Handed out unchanged for whatever bill file is asked about, so a test sets it before it runs
    // the check.
    BillFeeTotals totals;
    // Paths in the order of the calls, from both methods below; BillSeamAndFilledBid reads it to
    // see which answers reached the bill check.
    QStringList files;
    // Adds no finding and does not open the file. A fee row in a result therefore comes from the
    // checker comparing these totals with the bid's own figures, and the bill files need not exist
    // on disk.
    bool checkPricedBill(const QString& file, std::vector<Finding>&, std::optional<BillFeeTotals>& t) override
    {
        files << file;
        t = totals;
        return true;
    }
    bool checkWorkbook(const QString& file, const SheetRules&, bool, std::vector<Finding>&) override
    {
        files << file;
        return true;
    }
};

// One bid, as a folder on disk and as a loaded document. The folder is declared first, so it is
// created before the project is loaded and removed after the project is released.
struct Bid {
    suite::test::ScratchDir work;
    model::BIDDATA::IXMLPROJECT project;

    explicit Bid(const QString& body, const QStringList& files = {})
    {
        // Made even when no files are given, so an answer naming an absent file meets a missing
        // file and not a missing folder.
        QDir(work.path()).mkpath(QStringLiteral("resources/tb"));
        // The content is a single letter. These tests can tell whether a file exists and what its
        // extension is, not whether its content is readable.
        for (const QString& f : files)
            suite::test::writeFile(work.file(f), "x");
        project = contenttest::loadProject(work, body);
    }
    // Runs the whole-bid check and returns the rows in the table's order, since the tests compare
    // complete lists and not sets.
    std::vector<CheckRow> check(IBillChecks& bills) const
    {
        TJyMemTable table;
        // A row left from an earlier run. The check has to clear the table first, or this row
        // would turn up in the returned list and break the comparisons, including the one that
        // expects no rows.
        table.append("stale", "", "", "");
        const bool found = content::checks::checkBidData(project, work.path(), bills, table);
        // Ties the return value to the table on every call made through this helper: true goes
        // with at least one row, false with none.
        EXPECT_EQ(found, table.RecordCount() > 0);
        return table.rows();
    }
    std::vector<CheckRow> check() const
    {
        FixedBills bills;
        // The values are positional, so a new order of the fields in BillFeeTotals would give 1000
        // to another fee without a compile error.
        bills.totals = {QStringLiteral("1000"), QStringLiteral("0"), QStringLiteral("0")};
        return check(bills);
    }
    // True means that something is still missing. An empty lot asks about the directory as a
    // whole: with A answered and B not, "" gives true and "A" gives false.
    bool missing(const QString& dirId, const QString& lot) const
    {
        return content::checks::tbhwzxJY(project, work.path(), dirId, lot);
    }
};

// The project name becomes the directory column of the bid-wide fee rows. RuleEdges swaps the
// exact text <XMLB>1</XMLB> for its 0 case, so a change in how it is written here would leave that
// replacement without effect.
QString packages(const QString& list)
{
    return QStringLiteral("<XMLB>1</XMLB><XMMC>测试项目</XMMC><PACKAGES>") + list + QStringLiteral("</PACKAGES>");
}

QString directories(const QString& list)
{
    return QStringLiteral("<DIRECTORIES>") + list + QStringLiteral("</DIRECTORIES>");
}

// Both lots get the default SFXY of 1, which makes them chosen; a directory that lists A and B is
// expected to be answered for both.
const QString kAB = packages(pkg("A", "一标段") + pkg("B", "二标段"));

} // namespace

// One bid in which each rule fires once, in the list's order.
TEST(BidCheck, FindingsOfTheFixtureBid)
{
    // 120 characters, while the expected row holds the first 100, so the name has to be cut in the
    // finding.
    const QString longName(120, QChar(0x957F));
    // Several items are here to stay silent. Lot C has SFXY 0 and X is no package, so neither is
    // reported as unanswered. C2 has LX 0. F3 stands in its layout without double quotes and T3
    // has no placeholder in the template, so their empty values are not reported, while the quoted
    // F5 and the placeholder of T2 are. K3 is empty, but its SFWK is true, which makes it
    // optional. C12 accepts letters as a quote because its kind is 23, while the same sort of
    // value in F1, kind 2, is an error.
    const QString body =
        packages(pkg("A", "一标段") + pkg("B", "二标段") + pkg("C", "三标段", "0"))
        + directories(
            dir("D1", "商务部分", {"A", "B", "C", "X"},
                item("C1", "0", "投标函",
                        post("A", xxnr("0", "同意")) + post("C", xxnr("6", "resources/tb/c.docx")))
                    + item("C2", "0", "不查", QString(), "<LX>0</LX>")
                    + item("C3", "10", "招标PDF", QString())
                    + item("C4", "11", "供应商类型",
                              post("A", xxnr("11", "0"))
                                  + post("B", xxnr("11", "0", QString(),
                                                   "<DLSMD><DLSXX><ID>G1</ID></DLSXX></DLSMD>"))))
            + dir("D2", "通用部分", {},
                  item("C5", "11", "选择", QString())
                      + item("C6", "20", "附件", post("", xxnr("20", "resources/tb/gone.pdf", "资质证明")))
                      + item("C7", "3", "文件", post("", xxnr("3", "resources/tb/a.pdf", "a")))
                      + item("C8", "6", "Word文档", post("", xxnr("6", "resources/tb/../../../etc/passwd"))))
            + dir("D3", "报价", {},
                  item("C9", "2", "开标一览表",
                          post("", grid("2", {{"K1=1,5", "K2=1000.51"}, {"K2=1000.51"}})),
                          layout(0) + columns({"K1|报价|投标报价|false|Q", "K2|安全费|安全文明施工费|false|93",
                                               "K3|备注|备注|true|X"}))
                      + item("C10", "17", "清单", post("", xxnr("17", "resources/tb/bill.sdb"))))
            + dir("D4", "表单", {"A"},
                  item("C11", "2", "投标报价表",
                          post("A", grid("2", {{"F1=abc", "F2=50", "F4=张"}})),
                          layout(2, R"(<td>"总价"</td><td>"税金"</td><td>规费</td><td>"联系人"</td><td>"工期"</td>)")
                              + columns({"F1|总价|投标总价|false|Q", "F2|税金|税金额|false|94",
                                         "F3|规费|规费额|false|95", "F4|联系人|联系人|false|X",
                                         "F5|工期|工期天数|false|X"}))
                      + item("C12", "23", "网页表单", post("A", grid("23", {{"H1=letters"}})),
                                layout(2, R"("报价2")") + columns({"H1|报价2|网页报价|false|Q"}))
                      + item("C13", "2", "模板", post("A", grid("2", {{"T1=x"}})),
                                layout(1, "{甲}{乙}") + columns({"T1|甲|甲方|false|X", "T2|乙|乙方|false|X",
                                                                 "T3|丙|丙方|false|X"})))
            + dir("D5", "清单目录", {"A"},
                  item("C14", "7", "工程量清单项", post("A", xxnr("7", "resources/tb/q.xlsx")))
                      + item("C15", "8", "表格文件", post("A", xxnr("8", ""))))
            + dir("D6", longName, {}, item("C16", "0", "内容", QString())));
    // Just these two files exist. c.docx and gone.pdf are absent and lead to rows of the file
    // pass; bill.sdb is absent too, but FixedBills answers for it without looking at the disk.
    const Bid bid(body, {"resources/tb/a.pdf", "resources/tb/q.xlsx"});
    // The project is a handle to a shared tree, so a const Bid does not stop a lookup from
    // creating nodes. Comparing the text before and after does show it.
    const QString before = bid.project->xml();

    // The order is part of the expectation. First come the answers, directory by directory; within
    // a directory the lot is the outer loop, so C4 of lot A precedes C1 of lot B. Then the stored
    // files are gone through from the first directory again, with an empty lot column; c.docx is
    // reported there although its lot C is not chosen. The fee comparisons for the whole bid come
    // last, under the project name: K2 against 1000 and F2 with 50 against 0.
    const std::vector<CheckRow> expected = {
        {"商务部分", "一标段", "代理商信息", "代理商缺录"},
        {"商务部分", "二标段", "投标函", "未录入"},
        {"通用部分", "", "附件", "内容缺录"},
        {"报价", "", "开标一览表", "报价数值有误！"},
        {"报价", "", "开标一览表-投标报价", "字段缺录"},
        {"表单", "一标段", "投标报价表", "报价数值有误！"},
        {"表单", "一标段", "投标报价表-工期天数", "内容缺录"},
        {"表单", "一标段", "模板-乙方", "内容缺录"},
        {"清单目录", "一标段", "工程量清单", "内容缺录"},
        {"表格文件", "一标段", "内容缺录", ""},
        {longName.left(100), "", "内容", "未录入"},
        {"商务部分", "", "投标函", "内容缺录"},
        {"通用部分", "", "附件", "附件文件不存在，请删除后重新上传附件：资质证明"},
        {"通用部分", "", "Word文档", "内容缺录"},
        {"清单目录", "", "表格文件", "内容缺录"},
        {"测试项目", "", "开标一览表中的安全文明施工措施费与清单工程中的安全文明施工措施费不一致！", "安全文明施工措施费不一致！"},
        {"测试项目", "", "开标一览表中的税金与清单工程中的税金不一致！", "税金不一致！"},
    };
    EXPECT_EQ(bid.check(), expected);
    EXPECT_EQ(bid.project->xml(), before);   // the check adds nothing
}

// Small bids, each showing one rule's edge.
TEST(BidCheck, RuleEdges)
{
    // SFWK false makes the column mandatory and SJLX Q makes it a quote, so an empty value breaks
    // two rules and yields two rows.
    const QString quoteCols = columns({"K1|报价|投标报价|false|Q"});
    // The id serves twice, as the item's ID and as the end of its name: "1" becomes 表1. An empty
    // value still writes the cell, with an empty ZDZ, which differs from having no cell.
    const auto table = [&](const QString& id, const QString& value) {
        return item(id, "2", "表" + id, post("", grid("2", {{"K1=" + value}})), layout(0) + quoteCols);
    };
    // Gives the checker bill totals to compare with. Both cases with a fee column of type 93
    // include it.
    const auto bill = item("CB", "17", "清单", post("", xxnr("17", "resources/tb/bill.sdb")));
    struct Case {
        const char* name;
        // Built without files, so these cases rest on the answers in the XML and on the totals of
        // FixedBills.
        QString body;
        // The complete list in order, duplicates included: the case with empty rows expects the
        // same row twice. An empty list means that the bid passes this check.
        std::vector<CheckRow> rows;
    };
    // The quote rule looks at the first quote: 12.5 in 表1 is valid, so 1,5 in 表2 goes unreported.
    // The fee limit includes its edge: 1000.50 against 1000 passes, 2000 does not. Field IDs are
    // compared whole, so abc in field 1 is not taken for the quote in field 11, which holds 5. In
    // the lot table case A has rows and still gets 表格缺录, because the POST of B has no ROWDATA and
    // the structure is examined across the lots. A template in a common directory counts as filled
    // once one of its POSTs has a value.
    const std::vector<Case> cases = {
        {"no directories", kAB, {}},
        {"empty first quote", kAB + directories(dir("D", "报价", {}, table("1", ""))),
         {{"报价", "", "表1", "报价数值有误！"}, {"报价", "", "表1-投标报价", "字段缺录"}}},
        {"a wrong quote after a valid one",
         kAB + directories(dir("D", "报价", {}, table("1", "12.5") + table("2", "1,5"))), {}},
        {"fee 0.5 apart passes",
         kAB + directories(dir("D", "报价", {},
                               item("F", "2", "一览表", post("", grid("2", {{"Q1=10", "S1=1000.50"}})),
                                       layout(2, R"("价" "安")")
                                           + columns({"Q1|价|报价|false|Q", "S1|安|安全费|false|93"}))
                                   + bill)),
         {}},
        {"field 1 is no quote field 11",
         kAB + directories(dir("D", "表单", {},
                               item("F", "2", "一览表", post("", grid("2", {{"1=abc", "11=5"}})),
                                       layout(2, R"("名称" "报价")")
                                           + columns({"1|名称|名称|false|X", "11|报价|报价|false|Q"})))),
         {}},
        {"lot table: every mandatory column, every missing structure",
         kAB + directories(dir("D", "明细", {"A", "B"},
                               item("T", "2", "明细表",
                                       post("A", grid("2", {{"X1=1"}})) + post("B", xxnr("2", "")),
                                       layout(0) + columns({"X1|名|名称|false|X", "X2|量|数量|false|N"})))),
         {{"明细", "一标段", "明细表-数量", "字段缺录"},
          {"明细", "一标段", "明细表", "表格缺录"},
          {"明细", "二标段", "明细表", "表格缺录"}}},
        {"empty rows",
         kAB + directories(dir("D", "明细", {"A"},
                               item("T", "2", "明细表", post("A", grid("2", {})),
                                       layout(0) + columns({"X1|名|名称|false|X", "X2|量|数量|false|N"})))),
         {{"明细", "一标段", "明细表", "表格无数据"}, {"明细", "一标段", "明细表", "表格无数据"}}},
        {"form fields of a common directory",
         kAB + directories(dir("D", "表单", {},
                               item("F", "2", "承诺", post("", grid("2", {{"A1=x"}})),
                                       layout(2, R"("甲" "乙")")
                                           + columns({"A1|甲|甲项|false|X", "A2|乙|乙项|false|X"})))),
         {{"表单", "", "承诺-乙项", "内容缺录"}}},
        {"template in a common directory: any POST fills",
         kAB + directories(dir("D", "模板", {},
                               item("M", "2", "模板",
                                       post("", grid("2", {{"T1="}})) + post("", grid("2", {{"T1=v"}})),
                                       layout(5, "{甲}") + columns({"T1|甲|甲项|false|X"})))),
         {}},
        {"form page: letters in the quote pass, fees and fields are checked",
         kAB + directories(dir("D", "网页", {},
                               item("H", "23", "网页表", post("", grid("23", {{"Q1=abc", "S1=2000"}})),
                                    layout(2, R"("价" "安" "人")")
                                        + columns({"Q1|价|报价|false|Q", "S1|安|安全费|false|93", "P1|人|联系人|false|X"}))
                                   + item("H2", "23", "另一页", post("", xxnr("23", "")), layout(0))
                                   + bill)),
         {{"网页", "", "网页表-联系人", "内容缺录"},
          {"测试项目", "", "开标一览表中的安全文明施工措施费与清单工程中的安全文明施工措施费不一致！",
           "安全文明施工措施费不一致！"}}},
        {"a form saved empty is no answer, with or without mandatory fields",
         kAB + directories(dir("D", "表单", {"A"},
                               item("H", "23", "投标函", post("A", grid("23", {{"C1="}})),
                                    layout(2, R"("C1" "C2")") + columns({"C1|C1|名称|true|X", "C2|C2|期限|true|X"}))
                                   + item("G", "2", "承诺", post("A", xxnr("2", "")), layout(2, R"("C3")")
                                                                                          + columns({"C3|C3|承诺|true|X"}))
                                   + item("K", "23", "回执", post("A", grid("23", {{"C4=已阅"}})),
                                          layout(2, R"("C4")") + columns({"C4|C4|回执|true|X"})))),
         {{"表单", "一标段", "投标函", "内容缺录"}, {"表单", "一标段", "承诺", "内容缺录"}}},
        {"choice with XMLB 0 needs a value",
         packages(pkg("A", "一标段")).replace("<XMLB>1</XMLB>", "<XMLB>0</XMLB>")
             + directories(dir("D", "资格", {"A"}, item("S", "11", "类型", post("A", xxnr("11", ""))))),
         {{"资格", "一标段", "类型", "内容缺录"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bid bid(c.body);
        // New for each case, so neither totals nor recorded paths carry over.
        FixedBills bills;
        // Just this total is set, which is enough because no case here has a column of type 94 or
        // 95.
        bills.totals.aqwmfhj = QStringLiteral("1000");
        EXPECT_EQ(bid.check(bills), c.rows);
    }
}

// Without the bill pages a bill answer never passes unchecked; a bid
// where everything is filled gives no finding.
TEST(BidCheck, BillSeamAndFilledBid)
{
    // Two answers name a bill file and one has an empty NRZ. The directory is common, yet the
    // answers marked A and B are examined too.
    const QString body =
        kAB + directories(dir("D", "清单", {}, item("C", "17", "清单", post("A", xxnr("17", "resources/tb/a.sdb"))
                                                                       + post("B", xxnr("17", "resources/tb/b.sdb"))
                                                                       + post("", xxnr("17", "")))));
    const Bid bid(body);
    content::checks::TUncheckedBills unchecked;
    // The two named files give 检查数据异常！ because nothing vouches for them; the empty answer gives
    // 内容缺录 and does not depend on the bill check.
    EXPECT_EQ(bid.check(unchecked), (std::vector<CheckRow>{{"清单", "", "检查数据异常！", ""},
                                                           {"清单", "", "检查数据异常！", ""},
                                                           {"清单", "", "内容缺录", ""}}));
    FixedBills bills;
    // The rows are dropped on purpose; this run matters for the paths that bills records.
    bid.check(bills);
    // Document order, with full paths below the work folder. The empty answer is not in the list,
    // so an implementation of IBillChecks is not asked about an empty path here.
    EXPECT_EQ(bills.files, (QStringList{bid.work.file("resources/tb/a.sdb"), bid.work.file("resources/tb/b.sdb")}));

    // The lots may answer one item in different kinds: for C1 lot A gives text and lot B a
    // picture. The quote 12.5 is a valid number, and there is no fee column to compare.
    const QString filled =
        kAB
        + directories(
            dir("D1", "商务", {"A", "B"},
                item("C1", "0", "函", post("A", xxnr("0", "t")) + post("B", xxnr("1", "resources/tb/p.png")))
                    + item("C2", "11", "类型", post("A", xxnr("11", "1")) + post("B", xxnr("11", "1")))
                    + item("C3", "6", "Word", post("A", xxnr("6", "resources/tb/w.docx"))
                                                     + post("B", xxnr("6", "resources/tb/w.docx"))))
            + dir("D2", "附件", {},
                  item("C4", "20", "附件", post("", xxnr("20", "resources/tb/f.pdf", "f")))
                      + item("C5", "2", "表", post("", grid("2", {{"K1=12.5"}})),
                                layout(0) + columns({"K1|价|报价|false|Q"}))));
    // The three files named by the answers above; w.docx serves both lots. Without it or f.pdf the
    // file pass would add rows as it does in the fixture bid.
    const Bid complete(filled, {"resources/tb/p.png", "resources/tb/w.docx", "resources/tb/f.pdf"});
    EXPECT_TRUE(complete.check().empty());
}

// An attached file the bid PDF has no route for is named, in the whole
// check and in the directory's completion; a picture, a PDF and an Office
// file are taken; the lot-wise conversion takes no ".wps".
TEST(BidCheck, AttachedFileTheBidPdfCannotTakeIsNamed)
{
    // All five exist, so a finding here is due to the extension and not to an absent file.
    const QStringList files{"resources/tb/a.pdf", "resources/tb/s.jpg", "resources/tb/d.docx", "resources/tb/z.zip",
                            "resources/tb/k.wps"};
    // One common item holds all five answers. Just z.zip is expected to be named, so k.wps is
    // accepted in this directory.
    const QString common = dir("D1", "资格", {},
                               item("F", "3", "证书", post("", xxnr("3", files[0], "营业执照") + xxnr("3", files[1], "扫描件")
                                                                  + xxnr("3", files[2], "说明") + xxnr("3", files[3], "压缩包")
                                                                  + xxnr("3", files[4], "文字"))));
    // The same k.wps as above, now in a directory with a lot, where it is expected to be refused.
    // Its row still has an empty lot column, as it comes from the file pass.
    const QString lot = dir("D2", "业绩", {"A"}, item("G", "3", "合同", post("A", xxnr("3", files[4], "合同"))));
    const Bid bid(kAB + directories(common + lot), files);
    EXPECT_EQ(bid.check(), (std::vector<CheckRow>{
                               {"资格", "", "证书", "附件文件不能转换为PDF文件，请删除后重新上传附件：压缩包"},
                               {"业绩", "", "合同", "附件文件不能转换为PDF文件，请删除后重新上传附件：合同"}}));
    // Both directories are answered and their files are present, so the unsuitable file alone
    // makes them incomplete.
    EXPECT_TRUE(bid.missing("D1", ""));
    EXPECT_TRUE(bid.missing("D2", "A"));
}

// Covers tbhwzxJY, which answers yes or no for one directory. The table holds fixed documents; the
// parts after it change a loaded document between calls, where an answer remembered from an
// earlier state would be wrong.
TEST(DirectoryCheck, MissingAsATable)
{
    // Both columns are mandatory, so a row with X1 alone is incomplete.
    const QString twoCols = columns({"X1|名|名称|false|X", "X2|量|数量|false|N"});
    struct Case {
        const char* name;
        QString directory;
        QStringList files;
        // The lot to ask about. Empty means all chosen lots of the directory.
        QString lot;
        bool missing;
    };
    // Completion is about being filled, not about being right: a quote of abc counts as filled
    // here, while the whole check reports it for a form of kind 2. A Word file is looked for on
    // disk even though its item is skipped for a lot. With two POSTs for a priced bill the first
    // decides: ZHWJ in the first gives complete, in the second does not help. An answer of B
    // without ROWDATA makes A incomplete too.
    const std::vector<Case> cases = {
        {"lot A complete, lot B's table without ROWDATA",
         dir("D", "明细", {"A", "B"},
             item("T", "2", "表", post("A", grid("2", {{"X1=1", "X2=2"}})) + post("B", xxnr("2", "")),
                     layout(0) + twoCols)),
         {}, "A", true},
        {"lot table, second column empty",
         dir("D", "明细", {"A"}, item("T", "2", "表", post("A", grid("2", {{"X1=1"}})), layout(0) + twoCols)),
         {}, "A", true},
        {"form with a quote in letters, fields filled",
         dir("D", "表单", {"A"},
             item("F", "2", "表", post("A", grid("2", {{"Q1=abc"}})),
                     layout(2, R"("价")") + columns({"Q1|价|报价|false|Q"}))),
         {}, "A", false},
        {"Word item skipped in lot mode, file present",
         dir("D", "文档", {"A"}, item("W", "6", "Word", post("A", xxnr("6", "resources/tb/w.docx")))),
         {"resources/tb/w.docx"}, "A", false},
        {"Word item skipped in lot mode, file deleted",
         dir("D", "文档", {"A"}, item("W", "6", "Word", post("A", xxnr("6", "resources/tb/w.docx")))),
         {}, "A", true},
        {"priced-bill file: a POST without ZHWJ first",
         dir("D", "清单", {"A"},
             item("Q", "18", "计价", post("A", xxnr("18", "")) + post("A", xxnr("18", "", "", "<ZHWJ>x.pdf</ZHWJ>")))),
         {}, "A", true},
        {"priced-bill file: converted first",
         dir("D", "清单", {"A"},
             item("Q", "18", "计价", post("A", xxnr("18", "", "", "<ZHWJ>x.pdf</ZHWJ>")) + post("A", xxnr("18", "")))),
         {}, "A", false},
        {"bill workbook without NRZ", dir("D", "清单", {"A"}, item("Q", "7", "清单", post("A", xxnr("7", "")))),
         {}, "A", true},
        {"empty lot id: B misses",
         dir("D", "函", {"A", "B"}, item("C", "0", "函", post("A", xxnr("0", "t")))), {}, "", true},
        {"empty lot id: both filled",
         dir("D", "函", {"A", "B"}, item("C", "0", "函", post("A", xxnr("0", "t")) + post("B", xxnr("0", "u")))),
         {}, "", false},
        {"lot A filled, B not asked",
         dir("D", "函", {"A", "B"}, item("C", "0", "函", post("A", xxnr("0", "t")))), {}, "A", false},
        {"unknown directory", dir("U", "函", {"A"}, item("C", "0", "函", QString())), {}, "A", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bid bid(kAB + directories(c.directory), c.files);
        // The question is about D in every case. The last case holds just the unanswered directory
        // U, so an ID that is not found gives false.
        EXPECT_EQ(bid.missing("D", c.lot), c.missing);
    }
    const Bid bid(kAB + directories(dir("D", "函", {}, item("C", "0", "函", QString()))));
    // A blank directory ID gives false although the bid has an unanswered directory; the next line
    // shows that D itself is incomplete.
    EXPECT_FALSE(bid.missing("  ", "A"));
    EXPECT_TRUE(bid.missing("D", ""));
    // Answers follow the document as it changes: a renamed, an added and a
    // removed directory.
    const Bid edited(kAB + directories(dir("D", "函", {}, item("C", "0", "函", QString()))));
    EXPECT_TRUE(edited.missing("D", ""));
    // The node is a handle into the tree of the project, so changing it changes the document that
    // the next call reads, although edited is const.
    xmlbind::IXMLNode d = xmlbind::items(edited.project, "DIRECTORIES", "DIRECTORY").front();
    d->setString(xmlbind::ItemForm::TextChild, "ID", "E");
    // The old ID has to stop matching at once and the new one has to match, so a directory found
    // by ID before the rename cannot be reused unchecked.
    EXPECT_FALSE(edited.missing("D", ""));
    EXPECT_TRUE(edited.missing("E", ""));
    xmlbind::IXMLNode added = xmlbind::child(edited.project, "DIRECTORIES")->addChild("DIRECTORY");
    added->setString(xmlbind::ItemForm::TextChild, "ID", "N");
    // The least that makes a directory incomplete: one content of kind 0 without a POST. It has no
    // LX, and is examined all the same.
    added->addChild("CONTENTS")->addChild("CONTENT")->setString(xmlbind::ItemForm::TextChild, "NRLB", "0");
    EXPECT_TRUE(edited.missing("N", ""));
    // Takes out the node while added still holds a handle to it; the next answer has to come from
    // the tree and not from a node found earlier.
    xmlbind::child(edited.project, "DIRECTORIES")->removeChild(added);
    EXPECT_FALSE(edited.missing("N", ""));
    // And the subpackages as they change: one given up and chosen again, its
    // ID changed, one added, in one project and in a second one checked in
    // between. A change that keeps their number is seen as well.
    const Bid lotEdits(kAB + directories(dir("D", "函", {"A", "B"}, item("C", "0", "函", post("A", xxnr("0", "t"))))));
    // Its one package B is not chosen, so nothing is asked and the answer stays false. Lot B is
    // chosen in lotEdits at times, so mixing up the two projects would turn this answer to true.
    const Bid other(packages(pkg("B", "二标段", "0")) + directories(dir("D", "函", {"B"}, item("C", "0", "函", QString()))));
    // A is answered and B is not, which makes B the lot that decides each of the following
    // answers.
    EXPECT_TRUE(lotEdits.missing("D", ""));
    // Index 1 is lot B, in document order. The handles are taken once and stay in use for the
    // edits below.
    std::vector<xmlbind::IXMLNode> lotNodes = xmlbind::items(lotEdits.project, "PACKAGES", "PACKAGE");
    // Giving up B leaves A as the one chosen lot, and A is answered.
    lotNodes[1]->setString(xmlbind::ItemForm::TextChild, "SFXY", "0");
    EXPECT_FALSE(lotEdits.missing("D", ""));
    EXPECT_FALSE(other.missing("D", ""));
    lotNodes[1]->setString(xmlbind::ItemForm::TextChild, "SFXY", "1");
    EXPECT_TRUE(lotEdits.missing("D", ""));
    // The directory still lists B, but no package has that ID any more, so B is not asked for. The
    // number of packages stays two, so comparing counts would miss this change.
    lotNodes[1]->setString(xmlbind::ItemForm::TextChild, "ID", "C");
    EXPECT_FALSE(lotEdits.missing("D", ""));
    // A new package with the ID B, chosen and without a name, brings the demand for B back.
    xmlbind::IXMLNode addedLot = xmlbind::child(lotEdits.project, "PACKAGES")->addChild("PACKAGE");
    addedLot->setString(xmlbind::ItemForm::TextChild, "ID", "B");
    addedLot->setString(xmlbind::ItemForm::TextChild, "SFXY", "1");
    // Asked between the edit and the next question, so that lotEdits is answered after another
    // project was looked at.
    EXPECT_FALSE(other.missing("D", ""));
    EXPECT_TRUE(lotEdits.missing("D", ""));

    // The all-lots form examines only tables, forms and templates of a lot directory.
    const Bid lots(kAB + directories(dir("D", "函", {"A"}, item("C", "0", "函", QString()))
                                     + dir("E", "表", {"A"}, item("T", "2", "表", QString(), layout(0)))));
    EXPECT_FALSE(content::checks::tbhwzxJY(lots.project, lots.work.path(), "D"));
    EXPECT_TRUE(content::checks::tbhwzxJY(lots.project, lots.work.path(), "E"));
    // The same unanswered text in D that the form without a lot passes over counts as missing once
    // lot A is named.
    EXPECT_TRUE(lots.missing("D", "A"));
}
