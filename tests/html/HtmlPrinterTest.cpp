// The HTML page printer offscreen: page sizes, the pending body, table and
// form pages, the browser wait's limit and what a tender page may load;
// results read back with pdfinfo, pdftotext, pdfimages, qpdf and cmp.

#include "HtmlTestSupport.h"
#include "docgen/html/HtmlPrinter.h"
#include "docgen/pdf/RunTempScope.h"
#include "model/ProductTables.h"
#include "model/XmlBinding.h"
#include "platform/Prompter.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

using docgen::html::HtmlPrinter;
using docgen::html::TableItem;
using docgen::pdf::SilentAbort;
using namespace htmltest;

namespace {

// Feeds an HtmlPrinter small XML items and checks the PDFs it writes with outside tools. column()
// and cell() build fragments that belong together by ID: the column names the field and the cell
// carries the value, which goes in unescaped and so must be valid XML text. The fixture gives each
// test its own work folder, run folder, printer and scripted prompter, so the files and messages
// seen are that test's alone. TablePage and PrintPage give a file at once, while text and pictures
// wait in the pending body until Flush or a PDF attachment.
QString column(const QString& id, const QString& field, const QString& kind = "C", const QString& shown = "1")
{
    return QStringLiteral("<COLUMN><ID>%1</ID><ZDMC>%2</ZDMC><ZDSM>%2</ZDSM><SJLX>%3</SJLX><SFXS>%4</SFXS></COLUMN>")
        .arg(id, field, kind, shown);
}

QString cell(const QString& id, const QString& xmlValue, const QString& extra = {})
{
    return QStringLiteral("<CELL><ID>%1</ID><ZDZ>%2</ZDZ>%3</CELL>").arg(id, xmlValue, extra);
}

class HtmlPrinterTest : public ::testing::Test {
protected:
    // The prompter is handed to Prompter::setInstance, and prompts keeps a plain pointer to it for
    // reading the messages. The run scope must exist before the printer, which is built with its
    // path.
    void SetUp() override
    {
        if (!suite::test::haveTool("pdfinfo") || !suite::test::haveTool("pdftotext") || !suite::test::haveTool("pdfimages"))
            SUITE_MISSING_PIECE("poppler-utils missing");
        auto prompter = std::make_unique<platform::ScriptedPrompter>();
        prompts = prompter.get();
        platform::Prompter::setInstance(std::move(prompter));
        QDir().mkpath(work.file("work/pics"));
        run = std::make_unique<docgen::pdf::RunTempScope>(work.path());
        printer = std::make_unique<HtmlPrinter>(work.file("work"), run->path());
    }
    // Takes things down in the reverse order: the printer goes before the run scope whose folder
    // it was given. Replacing the prompter comes last, and prompts must not be used after it.
    void TearDown() override
    {
        printer.reset();
        run.reset();
        platform::Prompter::setInstance(nullptr);
    }

    // A picture in the work folder under name.
    void picture(const QString& name, QColor colour)
    {
        // The size of 120 by 80 is also what the pdfimages check on tender pages looks for, so
        // change both together.
        QImage img(120, 80, QImage::Format_RGB32);
        img.fill(colour);
        ASSERT_TRUE(img.save(work.file("work/" + name)));
    }

    // Parses the text and keeps the document in docs until the test ends, so the node returned
    // stays usable after this method returns.
    xmlbind::IXMLNode node(const QString& xml)
    {
        docs.push_back(xmlbind::XmlDocument::loadText(xml));
        return docs.back()->documentElement();
    }

    QString last() const { return printer->files().isEmpty() ? QString() : printer->files().last(); }

    suite::test::ScratchDir work;
    std::unique_ptr<docgen::pdf::RunTempScope> run;
    std::unique_ptr<HtmlPrinter> printer;
    platform::ScriptedPrompter* prompts = nullptr;
    std::vector<xmlbind::DocumentPtr> docs;
};

TEST_F(HtmlPrinterTest, PageSizesFollowTheShownColumns)
{
    struct Case {
        int columns;
        // Six columns still fit a portrait A4 page and the seventh turns it to landscape. At 51
        // columns the page is 1332.3 points wide, which is 470 mm, and 297 mm high.
        double width, height;   // points
    } cases[] = {{6, 595.3, 841.9}, {7, 841.9, 595.3}, {51, 1332.3, 841.9}};
    for (const Case& c : cases) {
        QString grid, cells;
        for (int i = 0; i < c.columns; ++i) {
            grid += column(QString::number(i), "F" + QString::number(i));
            cells += cell(QString::number(i), "v" + QString::number(i));
        }
        // In the six-column case this would be the seventh column, so counting it would turn the
        // page to landscape and fail the size check.
        grid += column("h", "hidden", "C", "0");   // not shown: not counted
        TableItem item;
        item.content = node("<CONTENT><NRLB>2</NRLB><BGFS>0</BGFS><GRID>" + grid
                            + "</GRID><POSTDATA><POST><BBH>L1</BBH><XXNRS><XXNR><NRLB>2</NRLB><ROWDATA><ROW>" + cells
                            + "</ROW></ROWDATA></XXNR></XXNRS></POST></POSTDATA></CONTENT>");
        item.lotWise = true;
        item.lotId = "L1";
        item.title = "表格" + QString::number(c.columns);
        printer->TablePage(item);
        const QSizeF size = pdfPageSize(last());
        EXPECT_NEAR(size.width(), c.width, 1.5) << c.columns;
        EXPECT_NEAR(size.height(), c.height, 1.5) << c.columns;
        // The last column's value, v50 in the widest case, shows that the table reaches the page
        // to its right edge.
        EXPECT_TRUE(pdfText(last()).contains("v" + QString::number(c.columns - 1))) << c.columns;
        EXPECT_TRUE(qpdfCheckOk(last()));
    }
    // A standard page of the pending body.
    printer->TextItem("标准页面", nullptr);
    // TextItem only adds to the pending body; the file that last() names here exists because of
    // Flush, which also leaves the body empty.
    printer->Flush();
    EXPECT_EQ(pdfPageSize(last()).toSize(), QSizeF(595.3, 841.9).toSize());
    EXPECT_TRUE(printer->pendingBody().isEmpty());
}

TEST_F(HtmlPrinterTest, PendingBodyGathersItemsAndAPdfAttachmentFollowsIt)
{
    picture("pics/a.png", Qt::red);
    picture("pics/b.jpg", Qt::blue);
    const QString attachment = work.file("work/pics/c.pdf");
    {
        QPdfWriter writer(attachment);
        QPainter p(&writer);
        p.drawText(200, 200, "attachment page");
    }
    docgen::html::AttachmentHeadings headings{true, true, "第一章 附件", "资质证书"};
    printer->TextItem("方文字段落", &headings);
    EXPECT_FALSE(headings.pending);
    // A path with a backslash must find the same picture as one with a slash.
    printer->PictureItem("pics\\a.png", false);
    printer->PictureItem("pics/a.png", true);             // Word conversion on: not here
    printer->PictureItem("../outside.png", false);        // outside the work folder: missing
    printer->AttachmentItem("pics/b.jpg", &headings);
    printer->AttachmentItem("pics/none.png", &headings);  // missing: nothing
    printer->AttachmentItem("pics/c.pdf", &headings);
    // Five calls that bring text or pictures end in one file. The PDF attachment makes the printer
    // write the pending body first, so the body is files()[0] and the attachment files()[1].
    ASSERT_EQ(printer->files().size(), 2);
    const QString page = printer->files()[0];
    const QString text = pdfText(page);
    for (const char* want : {"第一章 附件", "资质证书", "方文字段落"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want << text.toStdString();
    // The two are a.png from the first PictureItem call and b.jpg. The Word conversion call, the
    // path outside the folder and the missing file add none.
    EXPECT_EQ(pdfImageCount(page), 2);
    // An attached PDF is passed on byte for byte, not printed again.
    EXPECT_EQ(suite::test::runTool("cmp", {attachment, printer->files()[1]}).exitCode, 0);
    EXPECT_TRUE(printer->pendingBody().isEmpty());
    EXPECT_TRUE(prompts->messages().isEmpty());
}

TEST_F(HtmlPrinterTest, UnknownLayoutsAbortAndCdataFormsPrintWithoutMarkers)
{
    struct Case {
        int itemType;
        const char* bgfs;
    } refused[] = {{2, "7"}, {23, "1"}, {23, "x"}};
    for (const Case& c : refused) {
        // Clearing the messages for each case lets the exact list comparison below prove that one
        // refusal shows one message.
        prompts->clear();
        TableItem item;
        item.itemType = c.itemType;
        item.content = node(QStringLiteral("<CONTENT><NRLB>2</NRLB><BGFS>%1</BGFS><NR>x</NR></CONTENT>").arg(c.bgfs));
        EXPECT_THROW(printer->TablePage(item), SilentAbort) << c.bgfs;
        EXPECT_EQ(prompts->messages(), QStringList{"不支持的表格方式，不能转换PDF文件！"}) << c.bgfs;
    }
    EXPECT_TRUE(printer->files().isEmpty());

    prompts->clear();
    TableItem item;
    // The markers are escaped, so the XML parser hands them over as plain text instead of
    // consuming them as a CDATA section. The printer itself has to strip them.
    item.content = node("<CONTENT><NRLB>2</NRLB><BGFS>2</BGFS><NR>&lt;![CDATA[&lt;p style=\"LETTER-SPACING: -1.5pt\"&gt;"
                        "表单正文ABC&lt;/p&gt;&lt;table width=\"600\" border=\"1\"&gt;&lt;tr&gt;&lt;td&gt;格&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;"
                        "]]&gt;</NR></CONTENT>");
    const QString filled = printer->FillFormPage(item);
    // The form's layout is adjusted on the way: the negative letter spacing becomes 0, and the
    // table keeps its border but loses the width of 600.
    EXPECT_TRUE(filled.contains("style=\"LETTER-SPACING: 0\"")) << filled.toStdString();
    EXPECT_TRUE(filled.contains("<table border=\"1\">")) << filled.toStdString();
    printer->TablePage(item);
    const QString text = pdfText(last());
    EXPECT_TRUE(text.contains("表单正文ABC")) << text.toStdString();
    EXPECT_FALSE(text.contains("CDATA"));
    EXPECT_FALSE(text.contains("]]>"));
    EXPECT_TRUE(prompts->messages().isEmpty());
}

// Counts every connection made to it.
class CountingServer : public QTcpServer {
public:
    // Port 0 lets the system pick a free port, which url() reads back. A connection counts as soon
    // as it is accepted, before any request is read, so even an attempt that fetches nothing
    // shows.
    CountingServer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Loops until no connection is waiting, so several that arrive together are all
            // counted.
            while (QTcpSocket* s = nextPendingConnection()) {
                ++connections;
                s->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\nSERVED-MARKER");
                s->disconnectFromHost();
            }
        });
    }
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(serverPort()).arg(path); }
    int connections = 0;
};

TEST_F(HtmlPrinterTest, TenderFormIsFilledFromItsAnswers)
{
    CountingServer server;
    ASSERT_TRUE(server.isListening());
    auto tables = std::make_unique<model::ProductTables>();
    // Brand B7 is the one that the PPXH of cell 8 refers to. Its name and the cell's 15% come out
    // joined as 长城牌:15%.
    tables->db().execute("INSERT INTO TRADEMARK_MemTable (PTIME_ID, ID, PPBH, PPMC) VALUES ('p', 'B7', 'b', '长城牌')");
    const QString form =
        "<form><input type=\"text\" name=\"XM\">"
        "<input type=\"password\" name=\"Pwd\">"
        "<textarea name=\"BZ\" cols=\"80\" rows=\"4\"></textarea>"
        "<select name=\"Sel\"><option value=\"1\">选项一</option><option value=\"2\">选项二</option></select>"
        "<input type=\"radio\" name=\"SEX\" value=\"男\" checked><input type=\"radio\" name=\"Sex\" value=\"女\">"
        "<input type=\"text\" name=\"kong\" value=\"旧值\">"
        "<textarea name=\"PP\" cols=\"40\" rows=\"4\"></textarea>"
        "<img src=\"" + server.url("form.png") + "\">"
        "<script>document.write('<p>表单脚本运行</p>')</script></form>";
    // Once parsed, this holds double quotes, a backslash, a closing script tag and a line break,
    // which all have to reach the page as plain text.
    const QString tricky = "他说&quot;好&quot;\\路径&lt;/script&gt;第一行&#10;第二行";
    TableItem item;
    item.itemType = 23;
    item.zbjgbz = 2;
    item.brands = tables.get();
    QString escaped = form.toHtmlEscaped();
    item.content = node("<CONTENT><NRLB>2</NRLB><BGFS>2</BGFS><NR>" + escaped + "</NR><GRID>" + column("1", "xm")
                        + column("2", "pwd") + column("3", "bz") + column("4", "SEL") + column("5", "sex", "R1")
                        + column("6", "KONG") + column("7", "nosuch") + column("8", "pp", "Y") + "</GRID></CONTENT>");
    // Of the two rows the later one fills the form: 张三丰 is printed and 旧姓名 is not. Column 6 has no
    // cell, and column 7 has no control in the form.
    item.answer = node("<XXNR><ROWDATA><ROW>" + cell("1", "旧姓名") + "</ROW><ROW>" + cell("1", "张三丰") + cell("2", "密码值")
                       + cell("3", tricky) + cell("4", "2") + cell("5", "女")
                       + cell("8", "品牌", "<GPPYHL><PPXH>B7</PPXH><YHL>15%</YHL></GPPYHL>")
                       + "</ROW></ROWDATA></XXNR>");
    const QString filled = printer->FillFormPage(item);
    EXPECT_TRUE(filled.startsWith("<html>\r\n  <head>\r\n    <meta http-equiv=\"Content-Type\" "
                                  "content=\"text/html; charset=utf-8\">\r\n\r\n</head>\r\n"))
        << filled.toStdString();
    EXPECT_TRUE(filled.endsWith("</body></html>\r\n"));
    // The grid says pwd and the form says Pwd: fields are matched without regard to case, and the
    // form's own spelling stays in the output.
    EXPECT_TRUE(filled.contains("name=\"Pwd\" value=\"密码值\""));
    EXPECT_TRUE(filled.contains("value=\"男\">")) << "the radio of another value is unchecked";
    EXPECT_TRUE(filled.contains("name=\"Sex\" value=\"女\" checked=\"checked\""));
    EXPECT_TRUE(filled.contains("<option value=\"2\" selected=\"selected\">"));
    // A column without a cell clears the control: the form's 旧值 is replaced by a single space.
    EXPECT_TRUE(filled.contains("name=\"kong\" value=\" \""));
    // A column that the form has no control for is reported by name, and filling goes on.
    EXPECT_EQ(prompts->messages(), QStringList{"查找文本框出错：nosuch"});

    printer->TablePage(item);
    const QString text = pdfText(last());
    for (const char* want : {"张三丰", "他说\"好\"\\路径</script>第一行", "第二行", "选项二", "表单脚本运行",
                             "品牌", "长城牌:15%"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("旧姓名"));
    // The PDF shows what was entered, not the controls: underlined values,
    // marks for the choices, the password as dots.
    const QString printed = QString::fromUtf8(suite::test::readFile(printer->lastPageFile()));
    // The HTML behind the PDF is checked here because a control left in place would not be visible
    // as a tag in the PDF's text.
    EXPECT_FALSE(printed.contains(QRegularExpression("<(input|select|textarea)\\b", QRegularExpression::CaseInsensitiveOption)))
        << printed.toStdString();
    EXPECT_TRUE(printed.contains("<span class=\"filled-value\"") && printed.contains(">张三丰</span>")) << printed.toStdString();
    // U+25A1 is the empty square and U+25A0 the filled one. Both must appear, since the form has
    // chosen and unchosen options.
    EXPECT_TRUE(text.contains(QStringLiteral("\u25A1")) && text.contains(QStringLiteral("\u25A0"))) << text.toStdString();
    EXPECT_FALSE(text.contains("密码值"));
    // The password has three characters, so three dots stand in its place.
    EXPECT_TRUE(text.contains(QStringLiteral("\u25CF\u25CF\u25CF")));
    EXPECT_EQ(server.connections, 0);
    EXPECT_TRUE(qpdfCheckOk(last()));
}

TEST_F(HtmlPrinterTest, TenderPagesLoadNothingButTheirOwnFiles)
{
    CountingServer server;
    ASSERT_TRUE(server.isListening());
    picture("pics/ok.png", Qt::green);
    const QString html =
        "<html><body><p>页面正文</p>"
        "<script>document.write('SCRIPT-MARKER')</script>"
        "<img src=\"file:///etc/hostname\"><iframe src=\"file:///etc/hostname\"></iframe>"
        "<img src=\"" + server.url("a.png") + "\"><iframe src=\"" + server.url("frame") + "\"></iframe>"
        "<img src=\"" + QUrl::fromLocalFile(work.file("work/pics/ok.png")).toString() + "\">"
        "</body></html>";
    // Unlike the form page, whose script output is expected in the PDF, this page must print
    // without what its script writes.
    printer->PrintPage(html, docgen::html::StandardLayout(), false);
    const QString text = pdfText(last());
    EXPECT_TRUE(text.contains("页面正文"));
    EXPECT_FALSE(text.contains("SCRIPT-MARKER"));
    EXPECT_FALSE(text.contains("SERVED-MARKER"));
    const QString host = QString::fromUtf8(suite::test::readFile("/etc/hostname")).trimmed();
    // An empty host name is skipped because every text contains the empty string, and the check
    // would then fail for no reason.
    if (!host.isEmpty()) {
        EXPECT_FALSE(text.contains(host)) << text.toStdString();
    }
    EXPECT_EQ(server.connections, 0);
    const QString images = QString::fromUtf8(suite::test::runTool("pdfimages", {"-list", last()}).out);
    // Exactly one image of 120 by 80 is expected: ok.png, the only source in the page that lies in
    // the work folder.
    EXPECT_EQ(images.count(QRegularExpression("image\\s+120\\s+80 ")), 1) << images.toStdString();
}

TEST_F(HtmlPrinterTest, FormThatNeverFinishesLoadingHitsTheLimit)
{
    // The script loops without end, so only the time limit can finish the wait. A low value keeps
    // the test short.
    printer->setTimeLimit(1500);
    TableItem item;
    item.content = node("<CONTENT><NRLB>2</NRLB><BGFS>2</BGFS><NR>&lt;p&gt;x&lt;/p&gt;&lt;script&gt;for(;;){}&lt;/script&gt;"
                        "</NR></CONTENT>");
    EXPECT_THROW(printer->TablePage(item), SilentAbort);
    EXPECT_EQ(prompts->messages(), QStringList{"网页加载超时，不能转换PDF文件！"});
    EXPECT_TRUE(printer->files().isEmpty());
    // The hung page is gone: the run's printer still prints.
    printer->setTimeLimit(30000);
    printer->TextItem("之后的页面", nullptr);
    printer->Flush();
    EXPECT_TRUE(pdfText(last()).contains("之后的页面"));
}

} // namespace
