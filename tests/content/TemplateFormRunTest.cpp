// The node editor's driver over a template form: editors set by tag, quote
// rows added by table, the per-brand discounts with the tender's brand
// names, and the saved project checked with xmllint.

#include "ContentFixtures.h"

#include <gtest/gtest.h>

using namespace contenttest;

// A small project is built in memory, with one column for each editor type and an answer already
// posted, then loaded into a scratch directory. The editor program fills it in one run and writes
// a second file. The checks follow the values from the printed form layout and quote tables to the
// cells of the saved XML.
TEST(TemplateFormRun, SetTypedEditorsAndQuotesThenSave)
{
    SUITE_REQUIRE_TOOL("xmllint");
    suite::test::ScratchDir work;
    // The name goes into both ID and ZDMC, so column C05 has the id idC05; the posted cell and the
    // later lookups rely on this.
    const auto col = [](const char* zdmc, const char* sjlx, const char* cd, const char* xsw, const QString& extra = {}) {
        return QStringLiteral("<COLUMN><ID>id%1</ID><ZDMC>%1</ZDMC><ZDSM>说明</ZDSM><SJLX>%2</SJLX><CD>%3</CD><XSW>%4</XSW>%5</COLUMN>")
            .arg(QLatin1String(zdmc), QLatin1String(sjlx), QLatin1String(cd), QLatin1String(xsw), extra);
    };
    const QString bzs = QStringLiteral("<BZS><BZ><BZMC>人民币</BZMC><BZDM>CNY</BZDM></BZ><BZ><BZMC>美元</BZMC><BZDM>USD</BZDM></BZ></BZS>");
    const QString grid = col("C01", "Q", "10", "2") + col("C02", "G", "8", "2") + col("C03", "N", "6", "2") + col("C04", "82", "4", "0")
                         + col("C05", "Y", "5", "2") + col("C06", "C", "40", "0") + col("C07", "B", "10", "2", bzs)
                         + col("C08", "B", "10", "2", bzs);
    // The three lists in GPPYHL are matched by position: 灯 with T1 and 4, 杆 with T9 and 8. The
    // project defines no trademark T9, so its brand name is printed empty.
    const QString posted = QStringLiteral(
        "<POSTDATA><POST><ID>f</ID><BBH>B1</BBH><XXNRS><XXNR><NRLB>2</NRLB><ROWDATA><ROW>"
        "<CELL><ID>idC05</ID><SJLX>Y</SJLX><ZDZ>6</ZDZ><GPPYHL><PMXH>灯</PMXH><PMXH>杆</PMXH><PPXH>T1</PPXH><PPXH>T9</PPXH>"
        "<YHL>4</YHL><YHL>8</YHL></GPPYHL></CELL></ROW></ROWDATA></XXNR></XXNRS></POST></POSTDATA>");
    // The posted answer's BBH is B1, the same lot the editor is started on below, so the run
    // continues that answer.
    loadProject(work, QStringLiteral("<ZBJGBZ>2</ZBJGBZ><PRODUCTS><PTIME><ID>P1</ID><PMMC>灯具</PMMC><TRADEMARKS><TRADEMARK>"
                                     "<ID>T1</ID><PPBH>01</PPBH><PPMC>甲牌</PPMC></TRADEMARK></TRADEMARKS></PTIME></PRODUCTS>")
                          + "<PACKAGES>" + package("B1", "一标段", true) + "</PACKAGES><DIRECTORIES>"
                          + directory("F", "", "报价", "1", {},
                                      contentXml("f", "2", "<SXH>1</SXH><NRMC>报价函</NRMC><BGFS>1</BGFS>"
                                                           "<NR>投标总价{C01}元，其中{C02}\n数量{C03}{C04}，优惠{C05}\n说明{C06}\n报价{C07}{C08}</NR>"
                                                           "<GRID>" + grid + "</GRID>" + posted))
                          + "</DIRECTORIES>");
    const QString in = work.file(QStringLiteral("project.xml")), out = work.file(QStringLiteral("out.xml"));
    // Editor tags follow the column number: C01 is 10100, C02 is 10200, C06 is 10600. Prices name
    // the quote table instead, where 0 is C07 and 1 is C08, and give the currency by code.
    const auto r = suite::test::runTool(
        QStringLiteral(EDITOR_RUN),
        {in, QStringLiteral("F"), QStringLiteral("B1"), QStringLiteral("--set"), QStringLiteral("10100=1234.5"), QStringLiteral("--set"),
         QStringLiteral("10200=88"), QStringLiteral("--set"), QStringLiteral("10300=3.25"), QStringLiteral("--set"),
         QStringLiteral("10600=A<B"), QStringLiteral("--set"), QStringLiteral("10400=999999"), QStringLiteral("--price"),
         QStringLiteral("0=100;CNY"), QStringLiteral("--price"), QStringLiteral("0=200.5;USD"), QStringLiteral("--price"),
         QStringLiteral("1=7;USD"), QStringLiteral("--confirm"), QStringLiteral("--out"), out});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    const QString printed = QString::fromUtf8(r.out);
    // The first line of the template becomes one row. The amount in words takes the negated tag of
    // its amount, -10100 for 10100.
    EXPECT_TRUE(printed.contains(QStringLiteral("  row: \"投标总价\" | amount 10100 | \"元\" | words -10100 \"\" | \"，其中\" | amount 10200\n")))
        << r.out.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("brand 灯 T1 \"甲牌\" 4\nbrand 杆 T9 \"\" 8\n"))) << r.out.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("table 0 buttons 1000: 100(人民币,CNY) 200.5(美元,USD)\ntable 1 buttons 1001: 7(美元,USD)")))
        << r.out.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("save: true"))) << r.out.toStdString();

    // string() takes the first match and gives an empty string when there is none. The path does
    // not filter by lot, so the final count of one POST is what makes these lookups unambiguous.
    const auto value = [&](const char* id) {
        return xpath(out, QStringLiteral("string(//CONTENT[ID='f']/POSTDATA/POST/XXNRS/XXNR/ROWDATA/ROW/CELL[ID='%1']/ZDZ)").arg(QLatin1String(id)));
    };
    EXPECT_EQ(value("idC01"), QStringLiteral("1234.5"));
    EXPECT_EQ(value("idC02"), QStringLiteral("88"));
    EXPECT_EQ(value("idC03"), QStringLiteral("3.25"));
    // The column's length is 4, so 999999 does not get in and the value stays empty.
    EXPECT_EQ(value("idC04"), QString()) << "the mask refused six digits";
    EXPECT_EQ(value("idC05"), QStringLiteral("6"));
    EXPECT_EQ(value("idC06"), QStringLiteral("A&lt;B"));
    // The cell's text joins the quotes with semicolons and shows currency names, while the DBZBJ
    // entries beside it keep the codes, such as USD.
    EXPECT_EQ(value("idC07"), QStringLiteral("100(人民币);200.5(美元)"));
    EXPECT_EQ(value("idC08"), QStringLiteral("7(美元)"));
    EXPECT_EQ(xpath(out, QStringLiteral("count(//CELL[ID='idC07']/DBZBJS/DBZBJ)")), QStringLiteral("2"));
    EXPECT_EQ(xpath(out, QStringLiteral("string(//CELL[ID='idC07']/DBZBJS/DBZBJ[2]/BZDM)")), QStringLiteral("USD"));
    // No edit touches C05, so both brand entries have to come through the save.
    EXPECT_EQ(xpath(out, QStringLiteral("count(//CELL[ID='idC05']/GPPYHL/PPXH)")), QStringLiteral("2"));
    // Saving updates the posted answer for the lot and does not add another.
    EXPECT_EQ(xpath(out, QStringLiteral("count(//CONTENT[ID='f']/POSTDATA/POST)")), QStringLiteral("1"));
}
