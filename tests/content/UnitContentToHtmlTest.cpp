// The content-to-HTML builders against hand-written pages, and the pages
// printed through the suite's HTML printer (WebEngine) and read back.

#include "ContentFixtures.h"
#include "content/DirectoryTrees.h"
#include "docgen/html/UnitContentToHtml.h"
#include "model/NodeWalk.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>

#include <gtest/gtest.h>

using namespace contenttest;
using xmlbind::IXMLNode;

namespace {

// Both full-page builders and WrapHtmlPage open with exactly this text, CR LF line ends included.
// It stops after the meta line because the pages differ from there on: the fill-in page has a live
// style block, the other two a commented-out one.
const QString kHead = QStringLiteral(
    "<html>\r\n<head>\r\n    <title></title>\r\n"
    "    <meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />\r\n");
// The font is named by CSS escapes, so the backslashes are doubled here to reach the page as
// single ones.
const QString kRules = QStringLiteral(
    "        .main{line-height:25px;font-size:1rem;font-family:\\5b8b\\4f53;}\r\n"
    "        .main p{text-indent:2em;font-size:1rem;font-family:\\5b8b\\4f53;}\r\n");
// Stands where a placeholder's column exists but the lot has no answer for it. A placeholder that
// matches no column is not blanked and stays in the text.
const QString kBlank = QStringLiteral("<u>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</u>");

// The arguments go in as raw XML, so a caller escapes markup itself. Passing all four to one arg()
// call replaces them in a single pass, and a value holding a percent sign and a digit is not
// expanded again. With "0" for shown the column is left out of the page.
QString column(const QString& id, const QString& field, const QString& caption, const QString& shown = "1")
{
    return QStringLiteral("<COLUMN><ID>%1</ID><ZDMC>%2</ZDMC><ZDSM>%3</ZDSM><SFXS>%4</SFXS></COLUMN>").arg(id, field, caption, shown);
}

// A cell is tied to its column by the ID alone. A row may leave a cell out, which the table tests
// use to get an empty one.
QString cell(const QString& id, const QString& value)
{
    return QStringLiteral("<CELL><ID>%1</ID><ZDZ>%2</ZDZ></CELL>").arg(id, value);
}

// One content element of a one-directory project.
IXMLNode loadContent(const suite::test::ScratchDir& dir, const QString& inner)
{
    // The project holds one directory with one content item, so both front() calls below find an
    // element. The tests go on using the returned node after this local project handle is gone.
    const auto project = loadProject(dir, "<DIRECTORIES>" + directory("D1", "", "d", "1", {}, contentXml("C1", "2", inner))
                                              + "</DIRECTORIES>");
    return content::directoryContents(content::projectDirectories(project).front()).front();
}

// The text uses three kinds of line break, CR LF, LF CR and a lone CR, and each must end one
// paragraph, giving four. They are written as character references because an XML parser turns
// literal line breaks into LF. The column name with parentheses and the value $1\2 would both go
// wrong if the placeholder were replaced as a regular expression. The answer of lot B0 comes
// first, so taking the first POST instead of matching BBH would show its value.
const QString kFillIn = QStringLiteral(
    "<BGFS>1</BGFS><NR>甲方{名称}&#13;&#10;金额：{金额(元)}&#10;&#13;备注{备注}&#13;{未知}</NR><GRID>")
    + column("c1", "名称", "名称") + column("c2", "金额(元)", "金额") + column("c3", "备注", "备注")
    + QStringLiteral("</GRID><POSTDATA><POST><BBH>B0</BBH><XXNRS><XXNR><NRLB>2</NRLB><ROWDATA><ROW>")
    + cell("c1", "错") + QStringLiteral("</ROW></ROWDATA></XXNR></XXNRS></POST>"
                                        "<POST><BBH>B1</BBH><XXNRS><XXNR><NRLB>2</NRLB><ROWDATA><ROW>")
    + cell("c1", "A&lt;B&amp;C") + cell("c2", "$1\\2")
    // As the form stores what the bidder typed ("A&B<C>"): escaped once more.
    + cell("c3", "A&amp;amp;B&amp;lt;C&amp;gt;") + QStringLiteral("</ROW></ROWDATA></XXNR></XXNRS></POST></POSTDATA>");

// Four columns cover the header rules: a caption escaped twice, a plain one, a hidden one and one
// without an ID. The last gets a heading but no cell in the rows. The answers go in as a parameter
// so that a test can post one answer item or two for the same lot.
QString tableContent(const QString& answers)
{
    return QStringLiteral("<BGFS>0</BGFS><GRID>") + column("c1", "名称", "名&amp;amp;称") + column("c2", "数量", "数量")
           + column("c3", "隐藏", "隐藏", "0") + column("", "备注", "备注") + QStringLiteral("</GRID><POSTDATA><POST><BBH>B1</BBH><XXNRS>")
           + answers + QStringLiteral("</XXNRS></POST></POSTDATA>");
}

// The second row has no cell for c1, so its value must still land under the second heading, after
// an empty cell. The first value is escaped twice in the XML and therefore reaches the builder as
// text with entities in it.
const QString kTableAnswer = QStringLiteral("<XXNR><NRLB>2</NRLB><ROWDATA><ROW>") + cell("c1", "A&amp;lt;B&amp;amp;C") + cell("c2", "3")
                             + QStringLiteral("</ROW><ROW>") + cell("c2", "5") + QStringLiteral("</ROW></ROWDATA></XXNR>");

} // namespace

// Compares the whole page, so a change of one line end or space in the builder fails here. Both
// ways of storing a value must come out escaped exactly once: c1 reaches the builder as A<B&C, c3
// as text that already has entities.
TEST(ContentToHtml, FillInTextPage)
{
    suite::test::ScratchDir dir;
    // The old text must be gone afterwards: the builder replaces the string and does not append to
    // it.
    QString html = "old";
    content::ContentTextToHtml(loadContent(dir, kFillIn), "B1", "一、承诺书", html);
    // The unknown placeholder keeps its braces, and the last paragraph has a line break before its
    // closing tag, unlike the three before it.
    const QString expected = kHead + "    <style type=\"text/css\">\r\n" + kRules + "    </style>\r\n"
                             "</head>\r\n<body>\r\n<div class=\"main\">\r\n"
                             "<center><b>一、承诺书</b></center>\r\n<br>"
                             "<P>甲方<u>A&lt;B&amp;C</u></P>\r\n<P>金额：<u>$1\\2</u></P>\r\n<P>备注"
                             "<u>A&amp;B&lt;C&gt;</u></P>\r\n<P>{未知}\r\n</P>\r\n</div>\r\n</body>\r\n</html>";
    EXPECT_EQ(html, expected);

    // A quote in the subpackage id neither breaks the query nor finds another answer.
    content::ContentTextToHtml(loadContent(dir, kFillIn), "B1' or BBH='B0", "", html);
    // Pasted into a quoted condition, this id would also match lot B0 and show its value. The
    // blank shows that it was compared as one plain string, which no POST has.
    EXPECT_TRUE(html.contains("<P>甲方" + kBlank + "</P>"));

    // Contents that are no fill-in text give nothing.
    for (const QString& inner : {QString("<BGFS>0</BGFS><NR>x</NR>"), QString("<BGFS>1</BGFS><NR></NR>")}) {
        // The first content has text but the table form, the second the text form but no text. On
        // the first pass html still holds the page built above, so the empty result also shows
        // that a refusal clears the output.
        content::ContentTextToHtml(loadContent(dir, inner), "B1", "", html);
        EXPECT_TRUE(html.isEmpty());
    }
}

// Checks the grid page from its header to its closing tags, then the same page with rows that
// can't be chosen. Each row of the answer gives one table row, with cells in the order of the
// shown columns that have an ID.
TEST(ContentToHtml, TablePage)
{
    suite::test::ScratchDir dir;
    QString html;
    content::ContentGridToHtml(loadContent(dir, tableContent(kTableAnswer)), "B1", "表一", html);
    // The .main rules sit inside an HTML comment here, so the only rule in force is the one that
    // breaks long words in cells. The hidden column has no heading. The first caption loses one
    // level of escaping and is written with a bare ampersand.
    const QString start = kHead + "    <!--style type=\"text/css\">\r\n" + kRules + "    </style-->\r\n"
                          "    <style type=\"text/css\">\r\n        table td {word-break: break-all;}\r\n    </style>\r\n"
                          "</head>\r\n<body>\r\n<div class=\"main\">\r\n<center><b>表一</b></center>\r\n<br>\r\n"
                          "<table cellspacing=0 cellpadding=0 border=1 width=100%>\r\n<tr>\r\n"
                          "<td align=center>名&称</td>\r\n<td align=center>数量</td>\r\n<td align=center>备注</td>\r\n</tr>\r\n";
    // Kept apart from the start so that the page without rows can be compared as the two joined.
    const QString end = "</table>\r\n<P>\r\n</P>\r\n</div>\r\n</body>\r\n</html>";
    EXPECT_EQ(html, start
                        + "<tr>\r\n<td align=center>A&lt;B&amp;C</td>\r\n<td align=center>3</td>\r\n</tr>\r\n"
                          "<tr>\r\n<td align=center></td>\r\n<td align=center>5</td>\r\n</tr>\r\n"
                        + end);

    // Two answer items: the header alone.
    content::ContentGridToHtml(loadContent(dir, tableContent(kTableAnswer + kTableAnswer)), "B1", "表一", html);
    EXPECT_EQ(html, start + end);
}

// A row table of a lot as its grid shows it: the rate column split by the
// lot's sub-sections with the rates posted for each row, the product by
// its model's name; without the lot the rate column is the stored text.
TEST(ContentToHtml, RowTablePageShowsRatesBySubsectionAndProductsByName)
{
    suite::test::ScratchDir dir;
    // The sub-sections sit under the lot's catalog, and their order here is the order of the rate
    // columns in the page. Their IDs are what the posted rates refer to.
    const QString lot = QStringLiteral(
        "<PACKAGES><PACKAGE><ID>B1</ID><CATALOGS><CATALOG><PMBH>PT01</PMBH><SUBSECTIONS>"
        "<SUBSECTION><ID>S1</ID><MC>东区</MC></SUBSECTION><SUBSECTION><ID>S2</ID><MC>西区</MC></SUBSECTION>"
        "</SUBSECTIONS></CATALOG></CATALOGS></PACKAGE></PACKAGES>");
    // The columns of type R and P have no SFXS at all and are still expected in the page. The
    // row's own cell in the R column holds the model, and a rate belongs to the row whose model
    // equals its SPXH and to the column whose sub-section equals its ID. For M01 that gives 5 and
    // 8; for M02 only S1 has a rate, 6.5.
    const QString grid = QStringLiteral("<BGFS>0</BGFS><GRID>") + column("c1", "MC", "货物名称")
                         + QStringLiteral("<COLUMN><ID>r</ID><ZDMC>YHL</ZDMC><ZDSM>优惠率</ZDSM><SJLX>R</SJLX></COLUMN>"
                                          "<COLUMN><ID>p</ID><ZDMC>CP</ZDMC><ZDSM>投标型号</ZDSM><SJLX>P</SJLX></COLUMN>")
                         + QStringLiteral("</GRID><POSTDATA><POST><BBH>B1</BBH><XXNRS><XXNR><NRLB>2</NRLB><ROWDATA><ROW>")
                         + cell("c1", "路灯") + cell("r", "M01") + cell("p", "M01") + QStringLiteral("</ROW><ROW>")
                         + cell("c1", "灯杆") + cell("r", "M02") + cell("p", "M02")
                         + QStringLiteral("</ROW></ROWDATA><DISCOUNTS>"
                                          "<DISCOUNT><ID>S1</ID><YHL>5</YHL><SPXH>M01</SPXH></DISCOUNT>"
                                          "<DISCOUNT><ID>S2</ID><YHL>8</YHL><SPXH>M01</SPXH></DISCOUNT>"
                                          "<DISCOUNT><ID>S1</ID><YHL>6.5</YHL><SPXH>M02</SPXH></DISCOUNT>"
                                          "</DISCOUNTS></XXNR></XXNRS></POST></POSTDATA>");
    const auto project =
        loadProject(dir, lot + "<DIRECTORIES>" + directory("D1", "", "d", "1", {"B1"}, contentXml("C1", "2", grid)) + "</DIRECTORIES>");
    const IXMLNode table = content::directoryContents(content::projectDirectories(project).front()).front();
    // Carries what the content element itself can't tell: the lot's package, from which the
    // sub-sections are read, and a lookup from model ID to name.
    content::RowTableShown shown;
    shown.lotPackage = content::projectPackages(project).front();
    // Returns an empty string for an ID it doesn't know, which makes the builder fall back to the
    // ID itself. M02 takes that path below.
    shown.modelName = [](const QString& id) { return id == QLatin1String("M01") ? QStringLiteral("MX-120") : QString(); };
    QString html;
    content::ContentGridToHtml(table, "B1", "", html, shown);
    // The single stored rate column becomes one heading per sub-section, with the sub-section's
    // name on a second line. The product column moves one place to the right.
    EXPECT_TRUE(html.contains("<td align=center>货物名称</td>\r\n<td align=center>优惠率<br>(东区)</td>\r\n"
                              "<td align=center>优惠率<br>(西区)</td>\r\n<td align=center>投标型号</td>\r\n</tr>"));
    EXPECT_TRUE(html.contains("<tr>\r\n<td align=center>路灯</td>\r\n<td align=center>5</td>\r\n<td align=center>8</td>\r\n"
                              "<td align=center>MX-120</td>\r\n</tr>"))
        << html.toStdString();
    // A model the tender does not list keeps its ID; a rate not posted stays empty.
    EXPECT_TRUE(html.contains("<tr>\r\n<td align=center>灯杆</td>\r\n<td align=center>6.5</td>\r\n<td align=center></td>\r\n"
                              "<td align=center>M02</td>\r\n</tr>"));
    // Four is the name, two rates and the product. The count has to follow the split columns of
    // the page, not the three stored in the grid.
    EXPECT_EQ(content::ContentGridShownColumns(table, "B1", shown), 4);

    // Answered once for all lots the rate column is a column of its own.
    content::ContentGridToHtml(table, "B1", "", html, {});
    // Without the lookup the product also falls back to its ID, so M01 appears twice: once as the
    // stored rate text and once as the product.
    EXPECT_TRUE(html.contains("<td align=center>路灯</td>\r\n<td align=center>M01</td>\r\n<td align=center>M01</td>"));
    EXPECT_EQ(content::ContentGridShownColumns(table, "B1"), 3);
}

// The heading and image builders give a block to be put into a page, and WrapHtmlPage adds the
// page around such blocks. Whatever a block builder refuses must leave an empty string, not the
// text of the call before.
TEST(ContentToHtml, Fragments)
{
    suite::test::ScratchDir dir;
    QString html = "old";
    content::HtmlHeadingBlock("第一章", 2, html);
    EXPECT_EQ(html, "<div class=\"main\">\r\n<div align=\"left\"><b><font style=\"font-size:16pt;font-family:\\5b8b\\4f53;"
                    "font-weight:bold\">第一章</font></b></div>\r\n<br>\r\n</div>\r\n");
    // Level 2 gives a 16pt heading, while level 4 gives no block.
    content::HtmlHeadingBlock("第一章", 4, html);
    EXPECT_TRUE(html.isEmpty());

    QDir(dir.path()).mkpath("resources/tb");
    suite::test::writeFile(dir.file("resources/tb/a.png"), "png");
    // The stored path uses backslashes, yet the file must be found under the work folder and come
    // out as a file URL with forward slashes.
    content::HtmlImageBlock(dir.path(), "resources\\tb\\a.png", 1, html);
    EXPECT_EQ(html, "<div>\r\n<div align=\"center\"><b><img src=\"" + QUrl::fromLocalFile(dir.file("resources/tb/a.png")).toString()
                        + "\" style=\"max-width:780px; max-height:1000px\" /></b></div>\r\n<br>\r\n</div>\r\n");
    // Each pair breaks one condition: another type for a good file, a path that leaves the folder,
    // an absolute path even though it points at the existing image, and a file that isn't there.
    // The first pair names its type so that the list can be deduced.
    for (const auto& [path, type] : {std::pair<QString, int>{"resources/tb/a.png", 2}, {"../a.png", 1},
                                     {dir.file("resources/tb/a.png"), 1}, {"resources/tb/none.png", 1}}) {
        content::HtmlImageBlock(dir.path(), path, type, html);
        EXPECT_TRUE(html.isEmpty()) << path.toStdString();
    }

    // The body is taken over unescaped and gets no .main block of its own, since HtmlHeadingBlock
    // already brings one.
    content::WrapHtmlPage("<p>x</p>", html);
    EXPECT_EQ(html, kHead + "    <!--style type=\"text/css\">\r\n" + kRules + "    </style-->\r\n"
                        "</head>\r\n<body>\r\n<p>x</p>\r\n</body>\r\n</html>");
}

// The pages as the PDF shows them: values as typed, placeholders replaced.
TEST(ContentToHtml, PrintedPagesShowTheValuesAsTyped)
{
    // The printed text can only be read back with this tool, so the need for it is stated before
    // any page is built.
    SUITE_REQUIRE_TOOL("pdftotext");
    suite::test::ScratchDir dir;
    QString fillIn, table;
    content::ContentTextToHtml(loadContent(dir, kFillIn), "B1", "", fillIn);
    content::ContentGridToHtml(loadContent(dir, tableContent(kTableAnswer)), "B1", "", table);
    for (const auto& [name, html] : {std::pair<QString, QString>{"fillin", fillIn}, {"table", table}}) {
        QWebEnginePage page;
        // The spy has to exist before setHtml, or a signal sent early would be lost. The same
        // order holds for the printing below.
        QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
        page.setHtml(html);
        // Loading and printing both finish later, in the event loop that wait() runs. Printing
        // before the load is done could give an empty PDF.
        ASSERT_TRUE(loaded.wait(30000));
        QSignalSpy printed(&page, &QWebEnginePage::pdfPrintingFinished);
        const QString pdf = dir.file(name + ".pdf");
        page.printToPdf(pdf);
        ASSERT_TRUE(printed.wait(30000));
        // The dash sends the text to standard output, where it is read as UTF-8 below.
        const auto result = suite::test::runTool("pdftotext", {pdf, "-"});
        ASSERT_EQ(result.exitCode, 0);
        const QString text = QString::fromUtf8(result.out);
        if (name == "fillin") {
            EXPECT_TRUE(text.contains("A<B&C")) << text.toStdString();
            EXPECT_TRUE(text.contains("$1\\2")) << text.toStdString();
            // These parentheses occur only in the placeholder's name, not in the text around it,
            // so finding them would mean that the placeholder was not replaced.
            EXPECT_FALSE(text.contains("(元)")) << text.toStdString();
            EXPECT_TRUE(text.contains("{未知}")) << text.toStdString();
            EXPECT_TRUE(text.contains("A&B<C>")) << text.toStdString();
            // An entity visible in print would mean that a value was escaped once too often, which
            // comparing the HTML source alone doesn't show as a reader sees it.
            EXPECT_FALSE(text.contains("&amp;") || text.contains("&lt;")) << text.toStdString();
        } else {
            EXPECT_TRUE(text.contains("A<B&C")) << text.toStdString();
        }
    }
}
