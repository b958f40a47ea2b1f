// The tender HTML form pages in the real web engine: the page built and
// filled from a posted row, the field list, isolation, the check script and
// the values read back.
#include "content/htmlforms/HtmlForm.h"
#include "content/htmlforms/HtmlFormText.h"
#include "ContentFixtures.h"
#include "model/NodeWalk.h"
#include "platform/Prompter.h"
#include "tests/support/TestSupport.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace content::htmlforms;
using xmlbind::childText;

// The HTML head with the check scripts, read from the staged resources. It is empty when they are
// not staged, which SetUp turns into a clear failure.
QString header()
{
    return ReadJSFiles(suite::test::stageDir() + QStringLiteral("/res/html"));
}

// JS in the page's own world.
QVariant js(THtmlFormPage& page, const QString& script)
{
    // The answer comes through a callback, so the helper spins the event loop until it arrives or
    // kPatienceMs runs out. Without an answer the result is an invalid QVariant, which reads as an
    // empty text or 0 in the comparisons.
    QVariant result;
    bool done = false;
    page.runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    (void)QTest::qWaitFor([&] { return done; }, suite::test::kPatienceMs);
    return result;
}

// The CDATA marks are plain characters here: the whole text is escaped into NR, and the page
// builder has to strip them. C06 and C08 start with contents of their own, so a test can tell
// whether filling with an empty value keeps or clears them.
const char kBody[] = R"(<![CDATA[<table width="600"><tr><td>
<input type="text" name="C01">
<textarea name="C02"></textarea>
<select name="C03"><option value="">-</option><option value="甲">甲</option><option value="乙">乙</option></select>
<input type="radio" name="C04" value="a"><input type="radio" name="C04" value="b">
<input type="text" name="C05">
<input type="text" name="C06" value="预设">
<input type="text" name="C07">
<textarea name="C08">原文</textarea>
</td></tr></table>]]>)";

// The description is the name followed by 项. The page's alerts may add their own 项 after it, which
// is why field F is reported as "F项项..." in some expected texts below.
QString column(const char* id, const char* zdmc, const char* sjlx, const char* extra = "")
{
    return QStringLiteral("<COLUMN><ID>%1</ID><ZDMC>%2</ZDMC><SJLX>%3</SJLX><ZDSM>%2项</ZDSM>%4</COLUMN>")
        .arg(QString::fromUtf8(id), QString::fromUtf8(zdmc), QString::fromUtf8(sjlx), QString::fromUtf8(extra));
}

// The value goes in unescaped, so the caller must pass valid XML text.
QString cell(const char* id, const QString& zdz)
{
    return QStringLiteral("<CELL><ID>%1</ID><ZDZ>%2</ZDZ></CELL>").arg(QString::fromUtf8(id), zdz);
}

// A form content with seven fields and a posted row for lot L1.
xmlbind::DocumentPtr formDocument(const QString& nrlb, const QString& body = QString::fromUtf8(kBody),
                                  const QString& moreCells = {})
{
    // One column for each kind of value: plain text, a radio group (R1), a fixed list (R), a
    // number (N) and an identity number (SFZ). The list of C05 has a blank before its second part,
    // and that blank counts when values are compared.
    const QString grid = column("1", "C01", "C", "<CD>10</CD>") + column("2", "C02", "C") + column("3", "C03", "C")
                         + column("4", "C04", "R1") + column("5", "C05", "R", "<SJXX>是| 否</SJXX>")
                         + column("6", "C06", "N", "<CD>14</CD><XSW>2</XSW>") + column("7", "C07", "SFZ")
                         + column("8", "C08", "C");
    // The XML parser turns "A&amp;amp;B" into "A&amp;B", the escaped form in which values are
    // stored. 也许 is not in the list of C05, cells 6 and 8 are empty, and field 7 has no cell
    // unless a test passes one in moreCells.
    const QString row = cell("1", QStringLiteral("A&amp;amp;B")) + cell("2", QStringLiteral("说明")) + cell("3", QStringLiteral("乙"))
                        + cell("4", QStringLiteral("b")) + cell("5", QStringLiteral("也许")) + cell("6", QString())
                        + cell("8", QString()) + moreCells;
    QString nr = body.toHtmlEscaped();
    // The kind stands twice, in the content and in the posted XXNR, so that the row belongs to the
    // kind being filled. The ROW is also tied to lot L1 by its BBH.
    const QString xml = QStringLiteral("<CONTENT><ID>K</ID><NRLB>%1</NRLB><BGFS>2</BGFS><NR>%2</NR><GRID>%3</GRID>"
                                       "<POSTDATA><POST><ID>K</ID><BBH>L1</BBH><XXNRS><XXNR><NRLB>%1</NRLB>"
                                       "<ROWDATA><ROW>%4</ROW></ROWDATA></XXNR></XXNRS></POST></POSTDATA></CONTENT>")
                            .arg(nrlb, nr, grid, row);
    return xmlbind::XmlDocument::loadText(xml);
}

// Messages arrive on two ways: those from the C++ side through hooks.message into the list here,
// and alerts from the page's scripts through the prompter. Tests check the one that fits the
// origin.
class HtmlFormTest : public contenttest::PromptedTest {
protected:
    void SetUp() override
    {
        PromptedTest::SetUp();
        // A missing header would make the script tests fail in confusing ways, so it stops the
        // test here.
        ASSERT_FALSE(header().isEmpty()) << "JSFiles.html not staged";
        hooks.message = [this](const QString& t) { messages << t; };
    }

    QStringList messages;
    FormHooks hooks;
};

TEST(HtmlFormText, BodyPreparationAndFieldList)
{
    // The CDATA marks go only as a pair; a lone end mark stays. The full width is removed just
    // where it directly follows a lower-case "<table ". Upper case, another attribute in between
    // or another width leave the text as it was.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"<![CDATA[<p>x</p>]]>", "<p>x</p>"},
        {"<p>x</p>]]>", "<p>x</p>]]>"},
        {"<table width=\"100%\"><tr>", "<table><tr>"},
        {"<TABLE WIDTH=\"100%\">", "<TABLE WIDTH=\"100%\">"},
        {"<table border=\"1\" width=\"100%\">", "<table border=\"1\" width=\"100%\">"},
        {"<table width=\"auto\">", "<table width=\"auto\">"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrepareFormBody(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // The line ends here are "\n\r", in that order, unlike the "\r\n" of the header.
    EXPECT_TRUE(FormPageText("H", "B").endsWith("B\n\r</BODY>\n\r</html>\n\r"));
    EXPECT_TRUE(header().contains("<meta http-equiv=Content-Type content=\"text/html; charset=gb2312\">\r\n"));
    EXPECT_TRUE(header().startsWith("<html>\r\n") && header().endsWith("<body>\r\n"));

    const auto one = xmlbind::XmlDocument::loadText("<GRID><COLUMN><ID>1</ID><ZDMC>A</ZDMC><X><Y>2</Y></X></COLUMN></GRID>");
    // A single COLUMN becomes an object, nested elements become nested objects, and the keys come
    // out sorted (X before ZDMC) whatever their order in the XML.
    EXPECT_EQ(FieldList(one->documentElement()), QStringLiteral("[{\"COLUMN\":{\"ID\":\"1\",\"X\":{\"Y\":\"2\"},\"ZDMC\":\"A\"}}]"));
    const auto two = xmlbind::XmlDocument::loadText("<GRID><COLUMN><ID>1</ID></COLUMN><COLUMN><ID>2</ID></COLUMN></GRID>");
    // Repeated elements of one name become an array. Scripts that read the list must therefore
    // cope with both shapes, and in both the outer array has one entry.
    EXPECT_EQ(FieldList(two->documentElement()), QStringLiteral("[{\"COLUMN\":[{\"ID\":\"1\"},{\"ID\":\"2\"}]}]"));
}

// The field list is handed to the page's initPage as a string. The test catches that string inside
// the page and compares it with what FieldList produced, so any loss in quoting would show.
TEST_F(HtmlFormTest, FieldListArrivesExactly)
{
    // Texts that would end a script string or the script element.
    const QString nasty = QStringLiteral("a'b\"c\\d\re\nf</script><script>window.ran=1</script>");
    // The body's own script wraps initPage: it stores the parsed argument in window.got and then
    // calls the original, so the page is still set up. The carriage return is written as "&#13;"
    // because an XML parser turns a literal one into a line feed.
    auto doc = xmlbind::XmlDocument::loadText(QStringLiteral("<CONTENT><NRLB>23</NRLB><NR>%1</NR><GRID>%2</GRID></CONTENT>")
        .arg(QStringLiteral("<input name=\"A\"><script>var o = initPage; initPage = function (s) { window.got = JSON.parse(s); return o(s); };</script>").toHtmlEscaped(),
             column("1", "A", "C").replace(QStringLiteral("<ZDSM>A项</ZDSM>"), QStringLiteral("<ZDSM>") + nasty.toHtmlEscaped().replace('\r', QStringLiteral("&#13;")) + QStringLiteral("</ZDSM>"))));
    const xmlbind::IXMLNode content = doc->documentElement();
    // Makes sure that the text survived the XML parser, so that a difference found later comes
    // from the way into the page.
    ASSERT_EQ(childText(xmlbind::child(content, "GRID")->childElements().front(), "ZDSM"), nasty);
    THtmlFormPage page;
    BuildHtmlForm(page, header(), content, "L1", "23", false, hooks);
    // Both sides are brought to compact JSON, which removes differences in white space and
    // escaping style.
    EXPECT_EQ(js(page, "JSON.stringify(window.got)").toString(),
              QString::fromUtf8(QJsonDocument::fromJson(FieldList(xmlbind::child(content, "GRID")).toUtf8()).toJson(QJsonDocument::Compact)));
    // One entry in listBdzd, an object for the single column, and no window.ran: the script
    // element inside the description was never executed.
    EXPECT_EQ(js(page, "JSON.stringify([listBdzd.length, Array.isArray(window.got[0].COLUMN), window.ran === undefined])").toString(),
              "[1,false,true]");
}

// Covers the way in and back: posted row to page, typed values through the check, then the page
// read into ID and value pairs.
TEST_F(HtmlFormTest, FillsKind23AndReadsItBack)
{
    auto doc = formDocument("23");
    const xmlbind::IXMLNode content = doc->documentElement();
    THtmlFormPage page;
    BuildHtmlForm(page, header(), content, "L1", "23", false, hooks);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    // The text fields come first, then the checked state of both radio buttons. C06 has lost its
    // preset 预设, while the textarea C08 still shows 原文.
    const QString shown = js(page, "['C01','C02','C03','C05','C06','C08'].map(n => document.getElementsByName(n)[0].value).join('|')"
                                   " + '|' + [...document.getElementsByName('C04')].map(e => e.checked).join(',')").toString();
    // The ampersand shows plain; "R" outside its list is emptied, also in the
    // bid; empty values leave fields as initPage left them.
    EXPECT_EQ(shown, QStringLiteral("A&B|说明|乙|||原文|false,true"));
    EXPECT_EQ(childText(xmlbind::child(PostedRow(content, "L1", "23"), "CELL"), "ID"), "1");
    // Filling changes the project too: the posted 也许, which the list does not offer, is emptied in
    // the cell itself.
    EXPECT_TRUE(content->selectNode("POSTDATA/POST/XXNRS/XXNR/ROWDATA/ROW/CELL[ID='5']/ZDZ")->text().isEmpty());

    // Blanks around the values are there to be trimmed, while the one inside "𠀀 &x" must stay.
    // Checking the first radio button unchecks the second, as they share a name.
    js(page, "document.getElementsByName('C01')[0].value = ' 𠀀 &x ';"
             "document.getElementsByName('C05')[0].value = ' 是 ';"
             "document.getElementsByName('C04')[0].checked = true;"
             "document.getElementsByName('C06')[0].value = '123.45';");
    EXPECT_TRUE(CheckHtmlForm(page)) << prompter->messages().join('|').toStdString();
    QStringList read;
    // The values come in column order. Field 7 is empty and gives no entry; field 8 gives the text
    // the page showed from the start, though its posted cell was empty.
    for (const FormValue& v : ReadHtmlForm(page, content, "23", false, hooks))
        read << v.ID + '=' + v.value;
    EXPECT_EQ(read, QStringList({"1=𠀀 &x", "2=说明", "3=乙", "4=a", "5=是", "6=123.45", "8=原文"}));

    // A value outside the list gives nothing and is emptied in the page.
    js(page, "document.getElementsByName('C05')[0].value = '不';");
    // The same page is read a second time, so the list has to be emptied first.
    read.clear();
    for (const FormValue& v : ReadHtmlForm(page, content, "23", false, hooks))
        read << v.ID;
    EXPECT_FALSE(read.contains("5"));
    EXPECT_EQ(js(page, "document.getElementsByName('C05')[0].value").toString(), "");
}

// The same form under kind 2 takes a simpler path: it works on INPUT elements, whatever the
// column's type says.
TEST_F(HtmlFormTest, Kind2FillsAndReadsInputsOnly)
{
    auto doc = formDocument("2");
    const xmlbind::IXMLNode content = doc->documentElement();
    THtmlFormPage page;
    BuildHtmlForm(page, header(), content, "L1", "2", false, hooks);
    // "R1" writes the first INPUT of the name; TEXTAREA and SELECT stay empty.
    EXPECT_EQ(js(page, "[document.getElementsByName('C02')[0].value, document.getElementsByName('C03')[0].value,"
                       " document.getElementsByName('C04')[0].value, document.getElementsByName('C05')[0].value].join('|')").toString(),
              "||b|也许");
    // Typed into a TEXTAREA, so it must not turn up among the values read.
    js(page, "document.getElementsByName('C02')[0].value = 'typed'");
    QStringList read;
    for (const FormValue& v : ReadHtmlForm(page, content, "2", false, hooks))
        read << v.ID;
    // Fields 2, 3 and 8 are no inputs, and 6 and 7 are empty.
    EXPECT_EQ(read, QStringList({"1", "4", "5"}));
}

TEST_F(HtmlFormTest, MissingElementsAndRadioNames)
{
    // Lower-case ZDMC matches no radio on read; a missing field gives its
    // message when filled and when read.
    QString body = QString::fromUtf8(kBody);
    // Takes field C07 out of the page while its column remains in the grid.
    body.replace(QStringLiteral("<input type=\"text\" name=\"C07\">"), QString());
    // The extra cell gives C07 a value, so that filling really looks for the missing input.
    auto doc = formDocument("23", body, cell("7", QStringLiteral("11010519491231002X")));
    const xmlbind::IXMLNode content = doc->documentElement();
    // Changes the column's name to lower case while the page keeps C04, to set the lookups of
    // filling and reading against each other.
    content->selectNode("GRID/COLUMN[ID='4']/ZDMC")->dom().text().set("c04");
    THtmlFormPage page;
    BuildHtmlForm(page, header(), content, "L1", "23", false, hooks);
    // Filling finds the radio group in spite of the different case and checks "b".
    EXPECT_EQ(js(page, "[...document.getElementsByName('C04')].map(e => e.checked).join(',')").toString(), "false,true");
    // This one is an alert of the page's script and therefore goes to the prompter; the missing
    // C07 is reported through the hook.
    EXPECT_TRUE(prompter->messages().contains("c04没有设置对应的输入框"));
    EXPECT_EQ(messages, QStringList({"文件错误,查找输入框错误：C07"}));
    messages.clear();
    QStringList read;
    for (const FormValue& v : ReadHtmlForm(page, content, "23", false, hooks))
        read << v.ID;
    // Reading compares the radio name exactly, so "c04" finds nothing and the value is left out,
    // though a button is checked.
    EXPECT_FALSE(read.contains("4"));
    EXPECT_EQ(messages, QStringList({"文件有问题，未找到指定的输入框：C07"}));

    // A radio column on a page without INPUT elements names its description.
    auto bare = xmlbind::XmlDocument::loadText(QStringLiteral("<CONTENT><NR>%1</NR><GRID>%2</GRID></CONTENT>")
        .arg(QStringLiteral("<textarea name=\"C04\"></textarea>").toHtmlEscaped(), column("4", "C04", "R1")));
    THtmlFormPage barePage;
    BuildHtmlForm(barePage, header(), bare->documentElement(), "L1", "23", false, hooks);
    messages.clear();
    // With no INPUT on the page the radio search has nothing to go through. It reports the
    // column's description, C04项, not its name, and no value is returned.
    EXPECT_TRUE(ReadHtmlForm(barePage, bare->documentElement(), "23", false, hooks).empty());
    EXPECT_EQ(messages, QStringList({"文件错误,查找单选按钮错误：C04项"}));
}

TEST_F(HtmlFormTest, PageIsIsolated)
{
    // A server on this machine the page's requests would reach; it must see none.
    QTcpServer server;
    // Listens on the loopback address with a port chosen by the system, so parallel runs do not
    // collide.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] { ++connections; });
    const QString near = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    // The page tries several ways out: images and scripts from a remote and a local address and a
    // fetch of a local file. It also replaces the DOM lookup functions with ones that find
    // nothing, to see whether the C++ side's lookups depend on the page's versions.
    const QString body = QStringLiteral(
        "<input id=\"Mixed\" name=\"Field\" value=\"v\"><img id=\"pic\" src=\"https://example.invalid/x\" onerror=\"window.imgFailed = true\">"
        "<img src=\"%1/pic.png\" onerror=\"window.nearFailed = true\">"
        "<script src=\"https://example.invalid/remote.js\"></script><script src=\"%1/remote.js\"></script>"
        "<script>document.getElementsByName = () => []; HTMLDocument.prototype.getElementsByTagName = () => [];"
        "Element.prototype.getElementsByTagName = () => []; window.marker = 1;"
        "fetch('file:///etc/passwd').then(() => window.fetched = 'read', () => window.fetched = 'refused');</script>").arg(near);
    THtmlFormPage page;
    ASSERT_TRUE(page.loadForm(FormPageText(header(), body)));
    const QUrl url = page.url();
    // Neither the web channel's object nor a host object may be visible to the form's scripts.
    EXPECT_TRUE(js(page, "typeof qt === 'undefined' && typeof hostLinker === 'undefined'").toBool());
    // Waits until the image requests have failed and the fetch has settled. Without that, a count
    // of zero connections could simply mean that nothing had been tried yet.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return js(page, "window.imgFailed === true && window.nearFailed === true && window.fetched !== undefined").toBool();
    }, suite::test::kPatienceMs));
    EXPECT_EQ(js(page, "window.fetched").toString(), "refused");
    // The element is named "Field" and is still found, so the lookup ignores case and is not
    // misled by the replaced functions. The ID below is matched the same way.
    const auto byName = page.GetElementByName("field");
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->value, "v");
    ASSERT_TRUE(page.GetElementById("MIXED"));
    EXPECT_EQ(page.GetElementByName_Ex("img").size(), 2u);
    // Two more ways out, a new window and a navigation, tried after the page has loaded.
    js(page, QStringLiteral("window.open('%1/w'); location.href = '%1/away';").arg(near));
    // A later script still sees the page: nothing navigated away.
    EXPECT_EQ(js(page, "window.marker").toInt(), 1);
    EXPECT_EQ(page.url(), url);
    // Lets a connection that has already arrived reach the counter before it is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(connections + int(server.hasPendingConnections()), 0);
}

TEST_F(HtmlFormTest, CheckFormRules)
{
    // CD is the total number of digits and XSW the decimals among them, so 14 and 2 leave 12
    // before the point and 1234567890123 with 13 is refused. The minus sign of -123 does not count
    // against CD 3. For text a Chinese character counts as two: "ab中" makes 4 and passes, 中文字
    // makes 6 and fails. In 19491331 the month would be 13.
    const struct {
        const char* sjlx;
        const char* extra;
        const char* value;
        bool passes;
        const char* alert;   // start of the alert, when failing
    } cases[] = {
        {"N", "<CD>14</CD><XSW>2</XSW>", "123.45", true, ""},
        {"N", "<CD>14</CD><XSW>2</XSW>", "123.456", false, "F项项输入数字报错，输入数字整数位：12位；小数位：2位；共：14位有效数字"},
        {"N", "<CD>14</CD><XSW>2</XSW>", "1234567890123", false, "F项项输入数字报错"},
        {"N", "<CD>14</CD><XSW>2</XSW>", "12a", false, "F项项必须输入数字，请检查！"},
        {"N", "", "1.5", false, "F项项填写必须输入整数，请检查！"},
        {"N", "<CD>3</CD>", "-123", true, ""},
        {"N", "<CD>3</CD>", "1234", false, "F项项输入整数长度不能超过3，请检查！"},
        {"Y", "", "100", true, ""},
        {"Y", "", "5.5", false, "F项项必须是0-100以内的数，小数位最多为0位，请检查！"},
        {"Y", "<XSW>2</XSW>", "5.55", true, ""},
        {"C", "<CD>4</CD>", "ab中", true, ""},
        {"C", "<CD>4</CD>", "中文字", false, "F项超过最大长度，允许的最大长度是4个字符(2个汉字)！"},
        {"SFZ", "", "11010519491231002X", true, ""},
        {"SFZ", "", "110105491231002", true, ""},
        {"SFZ", "", "11010519491231002x", false, "身份证里面的出生年份不对或者最后一位必须是大写X"},
        {"SFZ", "", "110105194913310021", false, "输入的身份证号 110105194913310021 里出生日期(19491331)不对！"},
        {"SFZ", "", "1234", false, "身份证号码输入的数字长度不对！"},
        {"R", "<SJXX>是|否</SJXX>", "否", true, ""},
        {"R", "<SJXX>是|否</SJXX>", "不", false, "F项输入内容不合法"},
        {"R", "<SJXX>是| 否</SJXX>", "否", false, "F项输入内容不合法"},   // the list's parts as written
    };
    for (const auto& c : cases) {
        auto doc = xmlbind::XmlDocument::loadText(QStringLiteral("<CONTENT><NR>%1</NR><GRID>%2</GRID></CONTENT>")
            .arg(QStringLiteral("<input type=\"text\" name=\"F\">").toHtmlEscaped(), column("1", "F", c.sjlx, c.extra)));
        // A new page for each case, so no value or mark from an earlier one remains.
        THtmlFormPage page;
        BuildHtmlForm(page, header(), doc->documentElement(), "L1", "23", false, hooks);
        js(page, QStringLiteral("document.getElementsByName('F')[0].value = '%1'").arg(QString::fromUtf8(c.value)));
        // Drops what was shown while the page was built; the count below covers the check alone.
        prompter->clear();
        EXPECT_EQ(CheckHtmlForm(page), c.passes) << c.sjlx << " " << c.value;
        const QStringList shown = prompter->messages();
        // A passing value must be silent, and a failing one shows exactly one alert. Comparing
        // just the start lets the table shorten long texts.
        if (c.passes)
            EXPECT_TRUE(shown.isEmpty()) << c.value << shown.join('|').toStdString();
        else
            EXPECT_TRUE(shown.size() == 1 && shown.front().startsWith(QString::fromUtf8(c.alert)))
                << c.value << " " << shown.join('|').toStdString();
    }

    // A field whose element is missing: the alert, then the question decides.
    auto doc = xmlbind::XmlDocument::loadText(QStringLiteral("<CONTENT><NR>x</NR><GRID>%1</GRID></CONTENT>").arg(column("1", "NOPE", "C")));
    // Yes to the question means ignoring the field, so the check goes on and passes; No makes it
    // fail.
    for (const bool answer : {false, true}) {
        THtmlFormPage page;
        BuildHtmlForm(page, header(), doc->documentElement(), "L1", "23", false, hooks);
        prompter->clear();
        // Queued before the check starts, because the question is asked while CheckHtmlForm runs.
        prompter->queueAnswer(answer ? platform::Prompter::Answer::Yes : platform::Prompter::Answer::No);
        EXPECT_EQ(CheckHtmlForm(page), answer);
        // The alert and the question come in this order with either answer.
        EXPECT_EQ(prompter->messages(), QStringList({"NOPE项发生异常错误，请检查！", "忽略NOPE项的错误吗？可能会造成数据不完整或者错误！"}));
    }
}

TEST_F(HtmlFormTest, FurtherChecksForTenderScripts)
{
    // What the tender's own script may call, run in the real page: the
    // script, its JSON result and the alert it shows (none when empty).
    const QString body = QStringLiteral(
        "<input type=\"text\" name=\"A\"><input type=\"text\" name=\"B\" id=\"bid\"><textarea name=\"T\"></textarea>"
        "<select name=\"S\"><option value=\"x1\">x1</option></select>"
        "<input type=\"radio\" name=\"R\" value=\"1\"><input type=\"radio\" name=\"R\" value=\"2\">"
        "<span id=\"L\"> </span><span id=\"L2\">有</span><button id=\"test\">检查</button>");
    THtmlFormPage page;
    // Loaded directly, without a content or a column list. The case that clicks "test" therefore
    // sets listBdzd itself.
    ASSERT_TRUE(page.loadForm(FormPageText(header(), body)));
    // Short names for the scripts below. A call of set() with one argument leaves the text
    // "undefined" in B, so cases that look at B pass both values.
    js(page, "window.A = document.getElementsByName('A')[0]; window.B = document.getElementsByName('B')[0];"
             "window.T = document.getElementsByName('T')[0]; window.S = document.getElementsByName('S')[0];"
             "window.set = (a, b) => { A.value = a; B.value = b; };");
    const struct {
        // The body of a function, hence the "return". The cases share one page and run in order:
        // checkEdit('R') must fail before a later script checks a button. In checkFormItem the
        // marks add up: 3 is required with a maximum, so "ab" passes for 4, while 0 asks for the
        // exact length and refuses "abc". With 6, a maximum and no negatives, "-12" is refused.
        const char* script;
        // The returned value as JSON, so that arrays, booleans and null can be compared as one
        // text.
        const char* result;
        // The complete alert, unlike the starts of texts in CheckFormRules.
        const char* alert;
    } cases[] = {
        // Length marks: 1 refuses empty, 2 a maximum (else a fixed length), 4 refuses negatives.
        {"set('abcd'); return checkFormItem(A, 'C', 4, 0, 0, 'F')", "true", ""},
        {"set('abc'); return checkFormItem(A, 'C', 4, 0, 0, 'F')", "false", "F的长度必须是4个字符！"},
        {"set('ab'); return checkFormItem(A, 'C', 4, 0, 3, 'F')", "true", ""},
        {"set(''); return checkFormItem(A, 'C', 4, 0, 1, 'F')", "false", "F不能为空，请检查！"},
        {"set(''); return checkFormItem(A, 'N', 3, 0, 5, 'F')", "false", "F不能为空，请检查！"},
        {"set(''); return checkFormItem(A, 'C', 4, 0, 2, 'F')", "true", ""},
        {"set('-12'); return checkFormItem(A, 'N', 3, 0, 6, 'F')", "false", "F项不能为负数，请检查！"},
        {"set('-12'); return checkFormItem(A, 'N', 3, 0, 2, 'F')", "true", ""},
        {"set('12'); return checkFormItem(A, 'N', 3, 0, 0, 'F')", "false", "F项必须输入3位数字，请检查！"},
        {"set('12.25'); return checkFormItem(A, 'N', 4, 2, 0, 'F')", "true", ""},
        {"set(' ab '); return [checkFormItem(A, 'M', 10, 0, 2, 'F'), A.value]", "[true,\"ab\"]", ""},
        {"set('ab1'); return checkFormItem(A, 'M', 0, 0, 2, 'F')", "false", "F项只能输入英文字母，请检查！"},
        {"set('abc'); return checkFormItem(A, 'M', 2, 0, 2, 'F')", "false", "F超过最大长度，允许的最大长度是2个字符(1个汉字)！"},
        {"set('2008/2/29'); return checkFormItem(A, 'D', 0, 0, 2, 'F')", "true", ""},
        {"set('2009-02-29'); return checkFormItem(A, 'D', 0, 0, 2, 'F')", "false", "F项必须是正确的日期(如2008-08-08)，请检查！"},
        {"set('20080808'); return checkFormItem(A, 'D', 0, 0, 2, 'F')", "false", "F项必须是正确的日期(如2008-08-08)，请检查！"},
        // A failure marks the field, a later pass takes the mark off; a SELECT turns red.
        {"set('1'); checkFormItem(A, 'M', 0, 0, 2, 'F'); const red = A.style.borderLeftColor;"
         "set('a'); checkFormItem(A, 'M', 0, 0, 2, 'F'); return [red, A.style.borderLeftColor, A.hasAttribute('bl_color')]",
         "[\"red\",\"\",true]", "F项只能输入英文字母，请检查！"},
        {"S.value = 'x1'; return [checkFormItem(S, 'M', 0, 0, 2, 'F'), S.style.backgroundColor]", "[false,\"red\"]",
         "F项只能输入英文字母，请检查！"},
        // Items by name or id.
        {"set('123.456'); return checkFormEdit('A', 'N', 14, 2, 2, 'F')", "false", "F项输入数字报错，输入数字整数位：12位；小数位：2位；共：14位有效数字"},
        {"return checkFormEdit('NOPE', 'C', 0, 0, 2, 'F')", "false", "F没有设置对应的输入框"},
        {"set('', ''); return checkFormEdit('bid', 'C', 0, 0, 1, 'F')", "false", "F不能为空，请检查！"},
        {"set('', ''); return checkEdit('A', 'F')", "false", "F不能为空，请检查！"},
        {"set('x'); return checkEdit(A, 'F')", "true", ""},
        {"return checkEdit('R', 'F')", "false", "F不能为空，请检查！"},
        {"document.getElementsByName('R')[1].checked = true; return checkEdit('R', 'F')", "true", ""},
        {"return [checkFormLabel('L2', 'F'), checkFormLabel('L', 'F')]", "[true,false]", "F不能为空，请检查！"},
        {"set('x.PDF'); return checkFile('A', 'F', 'pdf|doc')", "true", ""},
        {"set('x.txt'); return checkFile('A', 'F', 'pdf|doc')", "false", "F的文件类型只能是pdf|doc！"},
        {"set(''); return checkFile('A', 'F', 'pdf')", "false", "F不能为空，请检查！"},
        {"return [fileIsMatched('a.Docx', '*.doc;*.docx'), fileIsMatched('adoc', 'doc'), fileIsMatched('a.pdf', '')]",
         "[true,false,true]", ""},
        {"T.value = '中文字'; return [CheckTextarea(T, 6, 'F'), CheckTextarea('T', 4, 'F')]", "[true,false]",
         "F超过最大长度，允许的最大长度是4个字符(2个汉字)！"},
        // Fields filled together, or at most one of them.
        {"set('x', ''); return checkNotEmptySameTime('A|B', 'F')", "false", "F必须同时填写！"},
        {"set('x', 'y'); return checkNotEmptySameTime([A, B], 'F')", "true", ""},
        {"set('', ''); return checkNotEmptySameTime('A,B', 'F')", "true", ""},
        {"set('x', 'y'); return checkWriteOneSameTime('A|B', 'F')", "false", "F只能填写其中一项！"},
        {"set('', 'y'); return checkWriteOneSameTime('A|B', 'F')", "true", ""},
        // Text helpers.
        {"return [removeSpace(' a b\\t'), getDelLeftZeroStr('007'), getDelLeftZeroStr('000'), getDelLeftZeroStr('00.5')]",
         "[\"ab\",\"7\",\"0\",\"0.5\"]", ""},
        {"return ['ａ', '　', 'a', 'ｱ'].map(haveQuanjiao)", "[true,true,false,false]", ""},
        {"return [CheckEamil('a.b@c.cn'), CheckEamil('a@b'), CheckMobile('13800138000'), CheckMobile('2380013800'),"
         " isPhone('010-12345678'), isPhone('12ab'), checkIdcard('11010519491231002X')]",
         "[true,false,true,false,true,false,true]", ""},
        // The click on "test" runs checkForm.
        {"listBdzd = [{ZDMC: 'A', charType: 'N', CD: '3', XSW: 0, ZDSM: 'F'}]; set('1234');"
         "document.getElementById('test').click(); return null",
         "null", "F项输入整数长度不能超过3，请检查！"},
        // Old jQuery calls.
        {"window.hits = 0; $('.late').live('click', () => hits++); $('body').append('<b class=\"late\"></b>');"
         "$('.late').click(); return [$('input').size(), hits]",
         "[4,1]", ""},
    };
    for (const auto& c : cases) {
        // The page lives on from case to case, but each one must answer for its own alerts.
        prompter->clear();
        const QString script = QString::fromUtf8(c.script);
        // The wrapping function keeps a script's const names out of the page's global scope, so
        // cases cannot clash over them.
        EXPECT_EQ(js(page, QStringLiteral("JSON.stringify((function () { %1 })())").arg(script)).toString(),
                  QString::fromUtf8(c.result)) << c.script;
        // An empty text expects an empty list, so an alert shown by a passing case fails the test.
        const QStringList expected = *c.alert ? QStringList{QString::fromUtf8(c.alert)} : QStringList{};
        EXPECT_EQ(prompter->messages(), expected) << c.script;
    }
}

} // namespace
