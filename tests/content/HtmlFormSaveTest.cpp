// The directory save of HTML form contents: each content read from its own
// page, the check script's gate, and the pages without a browser.
#include "EditorFixture.h"
#include "content/LazyProgramPage.h"
#include "content/WebPages.h"
#include "bid/forms/PageBridge.h"
#include "content/formTbnr.h"
#include "content/htmlforms/HtmlFormPages.h"
#include "bid/OpenBidState.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QWebEngineView>

namespace editortest {
namespace {

using content::htmlforms::THtmlFormPage;
using content::htmlforms::THtmlFormPages;

// Runs the script and waits in the event loop for its result, since runJavaScript answers through
// a callback. The outcome of the wait is dropped, so after kPatienceMs without an answer the
// caller gets an invalid QVariant, whose text is empty. A call made for its side effect alone
// shows no failure here; the later comparisons do.
QVariant pageJs(THtmlFormPage* page, const QString& script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    (void)QTest::qWaitFor([&] { return done; }, suite::test::kPatienceMs);
    return result;
}

// The body is escaped so that its tags become the text of NR instead of child elements, while the
// columns go in as real XML. Both values are passed to one arg() call, which replaces the places
// in a single pass, so a "%2" inside the body would stay as it is.
QString htmlContent(const QString& id, const QString& kind, int sxh, const QString& body, const QString& columns)
{
    return content(id, kind, sxh, QStringLiteral("<BGFS>2</BGFS><NR>%1</NR><GRID>%2</GRID>").arg(body.toHtmlEscaped(), columns));
}

// ZDMC and ZDSM get the same text, as %2 stands twice. Further elements such as CD and XSW come
// through extra and land inside the COLUMN. The arguments are read as Latin-1, so non-ASCII text
// does not belong here.
QString col(const char* id, const char* zdmc, const char* sjlx, const char* extra = "")
{
    return QStringLiteral("<COLUMN><ID>%1</ID><ZDMC>%2</ZDMC><SJLX>%3</SJLX><ZDSM>%2</ZDSM>%4</COLUMN>")
        .arg(QLatin1String(id), QLatin1String(zdmc), QLatin1String(sjlx), QLatin1String(extra));
}

// The forms object reads perBrand through the captured fixture when it asks, not when it is
// constructed, so a test may switch the flag at its start.
class HtmlFormSave : public EditorPage {
protected:
    // Directory "D" gets two contents: "h" of kind 23 with a field of several types, and "g" of
    // kind 2 with a single input. Both have a field named C01, so a value taken from the wrong
    // page would show up in the saved text.
    void openForms()
    {
        const QString form23 = QStringLiteral(
            "<input type=\"text\" name=\"C01\"><textarea name=\"C02\"></textarea>"
            "<select name=\"C03\"><option value=\"\"></option><option value=\"乙\">乙</option></select>"
            "<input type=\"radio\" name=\"C04\" value=\"a\"><input type=\"radio\" name=\"C04\" value=\"b\">"
            "<input type=\"text\" name=\"C06\">");
        // C06 takes at most two decimals (XSW 2), which the failed-check test uses. IDs and names
        // run in step, and number 5 is left out.
        const QString columns = col("1", "C01", "C") + col("2", "C02", "C") + col("3", "C03", "C") + col("4", "C04", "R1")
                                + col("6", "C06", "N", "<CD>14</CD><XSW>2</XSW>");
        open(directory("D", "", "目录", "1", {},
                       htmlContent("h", "23", 1, form23, columns)
                           + htmlContent("g", "2", 2, QStringLiteral("<input type=\"text\" name=\"C01\">"), col("1", "C01", "C"))));
        // The context holds a plain pointer to the fixture's member. The tests call show() after
        // this, and the pages can be asked for from then on.
        core->context().htmlForms = &forms;
    }
    bool perBrand = false;
    THtmlFormPages forms{[] { return suite::test::stageDir() + QStringLiteral("/res/html"); }, [this] { return perBrand; }, {}};
};

TEST_F(HtmlFormSave, EachContentIsSavedFromItsOwnPage)
{
    SUITE_REQUIRE_TOOL("xmllint");
    openForms();
    show("D", "B1");
    ASSERT_TRUE(forms.page(1) && forms.page(2));
    EXPECT_TRUE(core->page().formPdfButton);
    // The first character lies outside the 16-bit range and takes two QChars, and the ampersand
    // needs escaping on the way to XML. C06 is left untouched on purpose of the expected text
    // below: an empty field gives no cell.
    pageJs(forms.page(1), "document.getElementsByName('C01')[0].value = '𠀀&x';"
                          "document.getElementsByName('C02')[0].value = '多行';"
                          "document.getElementsByName('C03')[0].value = '乙';"
                          "document.getElementsByName('C04')[1].checked = true;");
    pageJs(forms.page(2), "document.getElementsByName('C01')[0].value = '第二页';");
    // One call saves both contents of the directory.
    ASSERT_TRUE(core->SaveWordExecuteEx("D", "B1"));
    // The value is decoded as UTF-8 because it holds Chinese text; the ID and type are plain
    // ASCII.
    const auto cellOf = [](const char* id, const char* v, const char* t) {
        return QStringLiteral("<CELL><ID>%1</ID><ZDZ>%2</ZDZ><SJLX>%3</SJLX></CELL>").arg(QLatin1String(id), QString::fromUtf8(v), QLatin1String(t));
    };
    // The typed "&" is escaped once as a value, giving "&amp;", and once more when the XML is
    // written, giving "&amp;amp;". The radio cell holds the value of the checked button, "b", and
    // there is no cell 6.
    EXPECT_EQ(written("h"), QStringLiteral("<POSTDATA><POST><ID>h</ID><BBH>B1</BBH><XXNRS><XXNR><NRLB>23</NRLB><NRZ/><ROWDATA><ROW>")
                                + cellOf("1", "𠀀&amp;amp;x", "C") + cellOf("2", "多行", "C") + cellOf("3", "乙", "C")
                                + cellOf("4", "b", "R1") + QStringLiteral("</ROW></ROWDATA></XXNR></XXNRS></POST></POSTDATA>"));
    EXPECT_EQ(written("g"), QStringLiteral("<POSTDATA><POST><ID>g</ID><BBH>B1</BBH><XXNRS><XXNR><NRLB>2</NRLB><NRZ/><ROWDATA><ROW>")
                                + cellOf("1", "第二页", "C") + QStringLiteral("</ROW></ROWDATA></XXNR></XXNRS></POST></POSTDATA>"));

    // Shown back after a new build, the typed character intact.
    show("D", "B1");
    // Showing the directory again fills the page from the posted row, so this covers the way back:
    // the doubled escaping must be undone completely, and the radio chosen by its stored value.
    EXPECT_EQ(pageJs(forms.page(1), "document.getElementsByName('C01')[0].value + '|' + document.getElementsByName('C04')[1].checked")
                  .toString(),
              QStringLiteral("𠀀&x|true"));
}

// Two different outcomes are told apart here. A refused check returns false and leaves the answer,
// the changed flag and the log alone. A page without a browser runs no check, returns true and
// still writes nothing.
TEST_F(HtmlFormSave, FailedCheckWritesNothingAndNoBrowserIsTold)
{
    SUITE_REQUIRE_TOOL("xmllint");
    openForms();
    const QString before = written("h");
    show("D", "B1");
    // Set by hand so that the later expectation can tell whether the refused save cleared it.
    core->ContentChanged = true;
    // Three decimals against the two that C06 allows.
    pageJs(forms.page(1), "document.getElementsByName('C06')[0].value = '123.456';");
    prompter->clear();
    EXPECT_FALSE(core->SaveWordExecuteEx("D", "B1"));
    EXPECT_FALSE(core->lastSaveComplete());   // the confirm then says no "修改成功！"
    EXPECT_EQ(written("h"), before);
    EXPECT_TRUE(core->ContentChanged);
    EXPECT_EQ(prompter->messages().size(), 1);
    EXPECT_EQ(logEntries(), 0);

    // A page without browsers: no check, the message, and the posted
    // answers kept as they were.
    core->context().htmlForms = nullptr;
    // Shown again so that the page is built without the form pages.
    show("D", "B1");
    prompter->clear();
    const QString kept = written("h");
    EXPECT_TRUE(core->SaveWordExecuteEx("D", "B1"));
    // The message comes once for "h" and once for "g". The call above still returns true, so that
    // result alone does not mean an answer was written.
    EXPECT_EQ(prompter->messages(), QStringList({"保存时出错，请重新保存。", "保存时出错，请重新保存。"}));
    EXPECT_EQ(written("h"), kept);
}

TEST_F(HtmlFormSave, PerBrandRatesGoThroughTheBrandTable)
{
    SUITE_REQUIRE_TOOL("xmllint");
    perBrand = true;
    // The three lists belong together by position: the first PMXH, PPXH and YHL make one brand,
    // the second ones the next. That gives 灯/T1/5 and 杆/T9/8.5, with a mean of 6.75, the value
    // posted below.
    const QString lists = QStringLiteral("<GPPYHL><PMXH>灯</PMXH><PMXH>杆</PMXH><PPXH>T1</PPXH><PPXH>T9</PPXH>"
                                         "<YHL>5</YHL><YHL>8.5</YHL></GPPYHL>");
    const QString body = QStringLiteral("<input type=\"text\" name=\"C01\"><input type=\"text\" name=\"C02\">");
    open(directory("D", "", "目录", "1", {},
                   content("h", "23", 1,
                           QStringLiteral("<BGFS>2</BGFS><NR>%1</NR><GRID>%2</GRID>").arg(body.toHtmlEscaped(), col("1", "C01", "Y") + col("2", "C02", "C"))
                               + post("B1", QStringLiteral("<XXNR><NRLB>23</NRLB><ROWDATA><ROW><CELL><ID>1</ID><ZDZ>6.75</ZDZ>%1</CELL>"
                                                           "<CELL><ID>2</ID><ZDZ>x</ZDZ></CELL></ROW></ROWDATA></XXNR>").arg(lists)))));
    core->context().htmlForms = &forms;
    // T9 has no name, which shows as the empty third part in "杆/T9//8.5".
    core->page().forms.brandName = [](const QString& id) { return id == QLatin1String("T1") ? QStringLiteral("甲牌") : QString(); };
    show("D", "B1");
    // The rates fill the brand table, names looked up; the page gets nothing.
    QStringList table;
    for (const content::editor::BrandRate& b : core->page().forms.brandRates)
        table << b.PMXH + '/' + b.PPXH + '/' + b.PPMC + '/' + b.YHL;
    EXPECT_EQ(table, QStringList({"灯/T1/甲牌/5", "杆/T9//8.5"}));
    // Field C01 of type Y stays empty because its rate went to the table; the ordinary field C02
    // is filled as usual.
    EXPECT_EQ(pageJs(forms.page(1), "document.getElementsByName('C01')[0].value + '|' + document.getElementsByName('C02')[0].value").toString(),
              "|x");

    // The saved rate is the table's mean, whatever the page's field holds.
    core->page().forms.brandRates[1].YHL = QStringLiteral("9.5");
    // A rate that differs from the table's, to show that the page's field is not the source.
    pageJs(forms.page(1), "document.getElementsByName('C01')[0].value = '3'");
    ASSERT_TRUE(core->SaveWordExecuteEx("D", "B1"));
    // (5 + 9.5) / 2 = 7.25, not the typed 3. The lists are written grouped by element name, so
    // their order must stay the same across PMXH, PPXH and YHL.
    EXPECT_EQ(written("h"), QStringLiteral("<POSTDATA><POST><ID>x</ID><BBH>B1</BBH><XXNRS><XXNR><NRLB>23</NRLB><NRZ/><ROWDATA><ROW>"
                                           "<CELL><ID>1</ID><ZDZ>7.25</ZDZ><SJLX>Y</SJLX><GPPYHL><PMXH>灯</PMXH><PMXH>杆</PMXH>"
                                           "<PPXH>T1</PPXH><PPXH>T9</PPXH><YHL>5</YHL><YHL>9.5</YHL></GPPYHL></CELL>"
                                           "<CELL><ID>2</ID><ZDZ>x</ZDZ><SJLX>C</SJLX></CELL></ROW></ROWDATA></XXNR></XXNRS></POST></POSTDATA>"));

    // An empty table gives no rate cell.
    core->page().forms.brandRates.clear();
    // Without brands there is no mean to write, so the cell is left out instead of being saved as
    // zero or empty.
    ASSERT_TRUE(core->SaveWordExecuteEx("D", "B1"));
    EXPECT_FALSE(written("h").contains(QStringLiteral("<ID>1</ID>")));
}

// One lot and one HTML form directory "H" whose numeric field C06 keeps
// two decimals.
model::BIDDATA::IXMLPROJECT priceFormProject(const suite::test::ScratchDir& work)
{
    // Escaped here because the text is joined straight into the content's XML below.
    const QString body = QStringLiteral("<input type=\"text\" name=\"C06\">").toHtmlEscaped();
    return loadProject(work, "<PACKAGES>" + package("B1", "一标段", true) + "</PACKAGES><DIRECTORIES>"
                                 + directory("H", "", "报价", "0", {},
                                             contentXml("h", "23", "<SXH>1</SXH><NRMC>报价</NRMC><BGFS>2</BGFS><NR>" + body
                                                                       + "</NR><GRID>" + col("6", "C06", "N", "<CD>14</CD><XSW>2</XSW>")
                                                                       + "</GRID>"))
                                 + "</DIRECTORIES>");
}

class StatusHost : public TContentWorkbenchHost {
public:
    // Holds the latest text, not a list, so the test clears it before each step.
    QString status;
    void statusText(const QString& text) override { status = text; }
};

// The confirm on the workbench: a refused check says no "修改成功！" and
// keeps the edits; the corrected page saves.
TEST(HtmlFormConfirm, RefusedCheckKeepsTheEditsUntilCorrected)
{
    // The raw pointer is taken before the move, as the Prompter owns the object afterwards. It may
    // be used until setInstance(nullptr) at the end.
    auto p = std::make_unique<platform::ScriptedPrompter>();
    platform::ScriptedPrompter* prompter = p.get();
    platform::Prompter::setInstance(std::move(p));
    suite::test::ScratchDir work;
    opensave::OpenBidState bid;
    bid.gProject = priceFormProject(work);
    bid.gWorkDir = work.path();
    StatusHost host;
    {
        // The inner scope destroys the form while the project, the host and the scripted prompter
        // still exist.
        TfrmContent form;
        form.attach(&bid, suite::test::stageDir() + QStringLiteral("/res/html"), nullptr, &host);
        form.resize(900, 600);
        form.show();
        form.buildTrees();
        form.tv1()->setCurrentItem(content::selectTreeNode(form.tv1(), "H"));
        // The selected directory is opened by queued work; it has to run before the current ID and
        // the web view can be looked up.
        suite::test::deliverQueued();
        ASSERT_EQ(form.gCurDirectoryId, QStringLiteral("H"));
        auto* view = form.tp_form->findChild<QWebEngineView*>();
        ASSERT_TRUE(view);
        auto* page = qobject_cast<THtmlFormPage*>(view->page());
        ASSERT_TRUE(page);
        const xmlbind::IXMLNode saved = content::directoryContents(content::findDirectory(bid.gProject, "H")).front();
        // An empty status stands for a refused step, and the expectations below derive from it.
        // Both steps run on the same form and page, so the second one also shows that a refusal
        // does not block a later save.
        const struct {
            const char* typed;
            QString status;
        } steps[] = {{"123.456", QString()}, {"123.45", QStringLiteral("修改成功！")}};
        for (const auto& step : steps) {
            SCOPED_TRACE(step.typed);
            pageJs(page, QStringLiteral("document.getElementsByName('C06')[0].value = '%1'").arg(QLatin1String(step.typed)));
            prompter->clear();
            host.status.clear();
            form.ContentChanged = true;
            form.editor().ActComfirm();
            EXPECT_EQ(host.status, step.status);
            EXPECT_EQ(form.ContentChanged, step.status.isEmpty());
            EXPECT_EQ(prompter->messages().size(), step.status.isEmpty() ? 1 : 0) << prompter->messages().join('|').toStdString();
            EXPECT_EQ(form.lastPassingMessage() == QStringLiteral("修改成功！"), !step.status.isEmpty());
            // The closing tag matters: without it "123.456" would match as well.
            EXPECT_EQ(saved->xml().contains(QStringLiteral("<ZDZ>123.45</ZDZ>")), !step.status.isEmpty());
        }
    }
    platform::Prompter::setInstance(nullptr);
}

// A program that registered no web pages: the form page and the content
// list say what is missing instead of a browser, no web view is made, and
// the form's save is refused with the posted answer kept.
TEST(HtmlFormConfirm, WithoutRegisteredWebPagesThePlacesSayWhatIsMissing)
{
    // The makers are shared by the whole program, hence the restoring object below.
    content::SetWebPageMakers({});
    struct Restore {
        // Runs on an early return from a failed ASSERT too. Being declared before the form, it is
        // destroyed after it.
        ~Restore() { content::RegisterWebPages(); }
    } restore;
    auto p = std::make_unique<platform::ScriptedPrompter>();
    platform::ScriptedPrompter* prompter = p.get();
    platform::Prompter::setInstance(std::move(p));
    suite::test::ScratchDir work;
    opensave::OpenBidState bid;
    bid.gProject = priceFormProject(work);
    bid.gWorkDir = work.path();
    const xmlbind::IXMLNode saved = content::directoryContents(content::findDirectory(bid.gProject, "H")).front();
    const QString before = saved->xml();
    {
        TfrmContent form;
        form.attach(&bid, suite::test::stageDir() + QStringLiteral("/res/html/"), nullptr, nullptr);
        form.resize(900, 600);
        form.show();
        form.buildTrees();
        suite::test::deliverQueued();
        // A label takes the place where the web view would otherwise sit in the list's scroll
        // area.
        auto* list = qobject_cast<QLabel*>(form.tpLiHt_thpnl->view()->widget());
        ASSERT_TRUE(list);
        EXPECT_EQ(list->text(), QStringLiteral("本程序未带网页组件，程序页无法显示。"));

        form.tv1()->setCurrentItem(content::selectTreeNode(form.tv1(), "H"));
        suite::test::deliverQueued();
        ASSERT_EQ(form.gCurDirectoryId, QStringLiteral("H"));
        // Found by its object name, since the form page may hold other labels.
        auto* missing = form.tp_form->findChild<QLabel*>(QStringLiteral("htmlFormMissing"));
        ASSERT_TRUE(missing);
        EXPECT_EQ(missing->text(), QStringLiteral("本程序未带网页组件，HTML 表单无法显示。"));
        EXPECT_TRUE(form.findChildren<QWebEngineView*>().isEmpty());

        prompter->clear();
        form.ContentChanged = true;
        form.editor().ActComfirm();
        // Looks for the message among those shown, so further messages would not fail the test;
        // what counts is the unchanged XML below.
        EXPECT_TRUE(prompter->messages().join('|').contains(QStringLiteral("保存时出错，请重新保存。")))
            << prompter->messages().join('|').toStdString();
        EXPECT_EQ(saved->xml(), before);
    }
    platform::Prompter::setInstance(nullptr);
}

} // namespace
} // namespace editortest
