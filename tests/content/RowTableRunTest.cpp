// The node editor's driver over a row table: cells set by row and field,
// the directory save checked on the written project with xmllint, and a
// second build and save of that project leaving its answer as it was.

#include "ContentFixtures.h"

#include <gtest/gtest.h>

using namespace contenttest;

namespace {

// Starts the editor driver as a separate process on directory T for lot B1, with the arguments
// that set cells, confirm and name the output file. The test below writes a project, lets the
// driver edit and save it, then reads the saved file with XPath and the driver's printed state as
// text. Since the driver is a process of its own, the project file, the arguments and the printed
// text are the only links between test and editor. A second run takes the first run's output as
// its input, so the order of the two runs matters.
suite::test::ToolResult editorRun(const QString& in, const QStringList& extra)
{
    return suite::test::runTool(QStringLiteral(EDITOR_RUN), QStringList{in, QStringLiteral("T"), QStringLiteral("B1")} + extra);
}

} // namespace

TEST(RowTableRun, SetCellsSaveAndSaveAgainUnchanged)
{
    SUITE_REQUIRE_TOOL("xmllint");
    suite::test::ScratchDir work;
    const auto col = [](const char* id, const char* type, const QString& extra = {}) {
        return QStringLiteral("<COLUMN><ID>%1</ID><ZDSM>列%1</ZDSM><SJLX>%2</SJLX>%3</COLUMN>")
            .arg(QLatin1String(id), QLatin1String(type), extra);
    };
    // A's two preset values give the table two rows before any edit. One column can become several
    // fields: R1 of type R gives R1|S1 and R1|S2, one per sub-section of the lot, and X of type P
    // gives P_X and M_X.
    const QString grid = col("A", "T", QStringLiteral("<CD>20</CD><SFYT>1</SFYT><YTSJ><YTZ>p1</YTZ><YTZ>p2</YTZ></YTSJ>"))
                         + col("N", "T", QStringLiteral("<CD>20</CD>")) + col("R1", "R", QStringLiteral("<CD>6</CD>"))
                         + col("R10", "T", QStringLiteral("<CD>6</CD>")) + col("X", "P", QStringLiteral("<CD>36</CD>"));
    // The other lot's answer stays as it is.
    const QString posted = QStringLiteral("<POSTDATA><POST><ID>t</ID><BBH>B2</BBH><XXNRS><XXNR><NRLB>2</NRLB></XXNR></XXNRS></POST></POSTDATA>");
    loadProject(work, QStringLiteral("<PACKAGES><PACKAGE><ID>B1</ID><BMC>一标段</BMC><SFXY>1</SFXY><CATALOGS><CATALOG><PMBH>P1</PMBH>"
                                     "<SUBSECTIONS><SUBSECTION><ID>S1</ID><MC>一段</MC></SUBSECTION><SUBSECTION><ID>S2</ID><MC>二段</MC>"
                                     "</SUBSECTION></SUBSECTIONS></CATALOG></CATALOGS></PACKAGE></PACKAGES><DIRECTORIES>")
                          + directory("T", "", "明细", "1", {},
                                      contentXml("t", "2", "<SXH>1</SXH><NRMC>明细表</NRMC><BGFS>0</BGFS><GRID>" + grid + "</GRID>" + posted))
                          + "</DIRECTORIES>");
    const QString in = work.file(QStringLiteral("project.xml")), out = work.file(QStringLiteral("out.xml"));
    // Each entry reads content number, row from 0, field and value, and they are applied in this
    // order. Naming row 3 or 4 makes the table grow to five rows, and the last entry decides which
    // row is current at the save.
    const QStringList cells = {
        "1:0:P_X=M1", "1:0:R1|S1=10", "1:0:R1|S2=20", "1:0:N=a&b", "1:0:R10=c",  // R10 is no rate field of R1
        "1:1:P_X=M2",                                                            // a preset row with its product
        "1:2:N=no product",                                                      // left out
        "1:3:P_X=M3", "1:3:R1|S1=5",                                             // only product and rate
        "1:0:A=changed",                                                         // preset cells are locked
        "1:4:N=fifth",                                                           // left out too
        "1:2:N=still none",                                                      // the current row: the third of five
    };
    QStringList args;
    for (const QString& c : cells)
        args << QStringLiteral("--cell") << c;
    const auto r = editorRun(in, args + QStringList{QStringLiteral("--confirm"), QStringLiteral("--out"), out});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    const QString printed = QString::fromUtf8(r.out);
    // The state before the edits: two preset rows with the first one current, and the fields in
    // grid order.
    EXPECT_TRUE(printed.contains(QStringLiteral("rowtable 1 rows 2 current 0 buttons: M_YTZS A N R1|S1 R1|S2 R10 P_X M_X\n")))
        << r.out.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("refused: preset cell 1:0:A"))) << r.out.toStdString();
    // Only the text after the save line counts here. The table on screen still has all five rows;
    // the rows without a product are dropped from the written answer, not from the editor.
    EXPECT_TRUE(printed.section(QStringLiteral("save: true\n"), 1).contains(QStringLiteral("rowtable 1 rows 5 current 2 buttons")))
        << r.out.toStdString();

    const QString answer = QStringLiteral("//CONTENT[ID='t']/POSTDATA/POST[BBH='B1']/XXNRS/XXNR[NRLB='2']");
    // Rows 0, 1 and 3 have a product and become ROW 1 to 3. A rate column's cell holds the
    // product, here M1, while the rates go to DISCOUNTS with one entry per row and sub-section: 3
    // rows by 2 sub-sections make 6, including those without a rate. So entry 2 is S2 of the first
    // row with 20, and entry 5 is S1 of the third row with 5.
    const struct {
        QString expression, expected;
    } checks[] = {
        {"count(" + answer + "/ROWDATA/ROW)", "3"},
        {"string(" + answer + "/ROWDATA/ROW[1]/CELL[ID='A']/ZDZ)", "p1"},
        {"string(" + answer + "/ROWDATA/ROW[1]/CELL[ID='N']/ZDZ)", "a&amp;b"},   // escaped once more on disk
        {"string(" + answer + "/ROWDATA/ROW[1]/CELL[ID='R1']/ZDZ)", "M1"},
        {"string(" + answer + "/ROWDATA/ROW[1]/CELL[ID='R1']/SJLX)", "R"},
        {"string(" + answer + "/ROWDATA/ROW[1]/CELL[ID='X']/ZDZ)", "M1"},
        {"string(" + answer + "/ROWDATA/ROW[2]/CELL[ID='A']/ZDZ)", "p2"},
        {"count(" + answer + "/ROWDATA/ROW[3]/CELL)", "2"},
        {"string(" + answer + "/ROWDATA/ROW[3]/CELL[ID='X']/ZDZ)", "M3"},
        {"count(" + answer + "/DISCOUNTS/DISCOUNT)", "6"},
        {"concat(" + answer + "/DISCOUNTS/DISCOUNT[2]/ID, '/', " + answer + "/DISCOUNTS/DISCOUNT[2]/YHL, '/', " + answer
             + "/DISCOUNTS/DISCOUNT[2]/SPXH)", "S2/20/M1"},
        {"concat(" + answer + "/DISCOUNTS/DISCOUNT[5]/ID, '/', " + answer + "/DISCOUNTS/DISCOUNT[5]/YHL, '/', " + answer
             + "/DISCOUNTS/DISCOUNT[5]/SPXH)", "S1/5/M3"},
        {"string(" + answer + "/DISCOUNTS/DISCOUNT[6]/ID)", "S2"},
        {"count(//CONTENT[ID='t']/POSTDATA/POST)", "2"},
        {"count(//CONTENT[ID='t']/POSTDATA/POST[BBH='B2']/XXNRS/XXNR)", "1"},
    };
    for (const auto& c : checks)
        EXPECT_EQ(xpath(out, c.expression), c.expected) << c.expression.toStdString();

    // Built from what it saved and saved without edits: the same answer.
    const QString again = work.file(QStringLiteral("again.xml"));
    const auto second = editorRun(out, {QStringLiteral("--confirm"), QStringLiteral("--out"), again});
    ASSERT_EQ(second.exitCode, 0) << second.out.toStdString();
    // Three rows now, because the file has only the rows that were kept, and the first is current
    // again.
    EXPECT_TRUE(QString::fromUtf8(second.out).section(QStringLiteral("save: true\n"), 1).contains(QStringLiteral("rowtable 1 rows 3 current 0 buttons")))
        << second.out.toStdString();
    // The text reads a&b again, so loading undoes the extra escaping and a further save does not
    // add another layer.
    EXPECT_TRUE(QString::fromUtf8(second.out).contains(QStringLiteral("row 0: A | p1 | a&b | 10 | 20 | c | M1 | \n")))
        << second.out.toStdString();
    const QString postdata = QStringLiteral("//CONTENT[ID='t']/POSTDATA");
    // Compares the whole POSTDATA, so the untouched answer of lot B2 is covered as well.
    EXPECT_EQ(xpath(again, postdata), xpath(out, postdata));
}
