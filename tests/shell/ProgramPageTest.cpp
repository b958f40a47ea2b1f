// The program's own pages reach the program (and hostLinker) through their
// web channel; tender pages and outside addresses never do.
#include "ShellTestSupport.h"

#include "bid/forms/ProgramPage.h"
#include "bid/forms/hostLinker.h"

#include "platform/Paths.h"

#include "common/RmbConvert.h"
#include "bid/forms/frmRMB.h"

#include "tests/support/WebViewScript.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <gtest/gtest.h>

using suite::test::js;
using suite::test::waitJs;

namespace {

// Loads small pages into real web views and checks which of them get the web channel: templates
// and generated HTML do, a tender view showing the same file does not. The fixture writes kPage
// into a scratch html folder before each test, and a program page must be given that folder with
// setHtmlDir before it loads anything. kPage sets window.ready on the orlindeready event, so
// waiting for that flag means waiting for the channel. Effects inside the page are read back with
// js and waitJs, effects in the program through signal spies.
const char kPage[] =
    "<!DOCTYPE html><html><head><meta charset='utf-8'></head><body>"
    "<a href='#' id='lnk' data-act='open' mlid='D1' bid='B1'>打开</a>"
    "<script>document.addEventListener('orlindeready', function () { window.ready = true; });</script>"
    "</body></html>";

class ProgramPageTest : public ::testing::Test {
protected:
    // The trailing slash on htmlDir is needed: the tests build names by plain concatenation, as in
    // htmlDir + "t.html".
    void SetUp() override
    {
        QDir().mkpath(m_dir.file(QStringLiteral("html")));
        htmlDir = m_dir.file(QStringLiteral("html")) + QLatin1Char('/');
        suite::test::writeFile(htmlDir + QStringLiteral("t.html"), kPage);
    }

    // The spy exists before the load starts, so the signal cannot be missed. False means either no
    // loadFinished within 30 seconds or one that reported failure.
    static bool load(QWebEngineView& view, const QUrl& url)
    {
        QSignalSpy finished(&view, &QWebEngineView::loadFinished);
        view.load(url);
        return finished.wait(30000) && finished.first().first().toBool();
    }

    // Parent of the html folder, so a test can put a file beside that folder and have it count as
    // outside.
    suite::test::ScratchDir m_dir;
    QString htmlDir;   // the program paths' HtmlDir of this test
};

} // namespace

TEST_F(ProgramPageTest, LinksAndHostLinkerReachTheProgram)
{
    auto* frmRMB = new TfrmRMB;
    ThostLinker::setRmbWindow(frmRMB);
    // Answers Accepted at once in place of a modal window, so the page's call does not wait for a
    // user. The setting is static and outlives the page, hence the empty function set at the end.
    ThostLinker::setModalShow([] { return int(QDialog::Accepted); });

    TProgramPage page;
    page.setHtmlDir(htmlDir);
    ASSERT_TRUE(page.loadTemplate(QStringLiteral("t.html")));
    // Made after loadTemplate, this spy relies on loadFinished arriving only once wait runs the
    // event loop.
    QSignalSpy finished(&page, &QWebEngineView::loadFinished);
    ASSERT_TRUE(finished.wait(30000));
    ASSERT_TRUE(waitJs(page, QStringLiteral("window.ready === true")));

    QSignalSpy clicks(page.bridge(), &TPageBridge::linkActivated);
    // The closing true makes the script's value a plain boolean instead of whatever the call
    // before it returns.
    js(page, QStringLiteral("document.getElementById('lnk').click(); true"));
    // The click crosses the channel asynchronously. Argument 0 is then the element's id, argument
    // 1 a map of its attributes under their names in the markup.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicks.size() == 1; }, suite::test::kPatienceMs));
    EXPECT_EQ(clicks.first().at(0).toString(), QStringLiteral("lnk"));
    const QVariantMap attrs = clicks.first().at(1).toMap();
    EXPECT_EQ(attrs.value(QStringLiteral("data-act")).toString(), QStringLiteral("open"));
    EXPECT_EQ(attrs.value(QStringLiteral("mlid")).toString(), QStringLiteral("D1"));

    // A channel call hands its result to a callback, not back to the caller, so the script stores
    // it in window.rmbResult for polling. 0 means success.
    js(page, QStringLiteral("hostLinker.ShowRmb2Big('12.5', function (r) { window.rmbResult = r; }); true"));
    ASSERT_TRUE(waitJs(page, QStringLiteral("window.rmbResult === 0")));
    EXPECT_EQ(frmRMB->edtBig->text(), RmbConvert::CurrencyToChineseUpper(12.5));

    ThostLinker::setModalShow({});
    delete frmRMB;
}

// A click made as soon as the page is shown, while its channel is still
// connecting, reaches the program once the channel is up, once.
TEST_F(ProgramPageTest, AClickBeforeTheChannelIsUpIsNotLost)
{
    TProgramPage page;
    page.setHtmlDir(htmlDir);
    // Runs right after the page's own start script, before the channel can
    // have answered.
    QWebEngineScript early;
    early.setName(QStringLiteral("early click"));
    // Records that window.orlinde did not exist yet at the click. Without that proof the test
    // could pass with a channel that was already up.
    early.setSourceCode(QStringLiteral("window.earlyClick = (window.orlinde === undefined);"
                                       "document.getElementById('lnk').click();"));
    // At this point the document is parsed, so lnk can be found; at document creation there would
    // be no element to click.
    early.setInjectionPoint(QWebEngineScript::DocumentReady);
    // The page's own world: in an isolated one the script would not see the page's window.orlinde,
    // and it would look undefined at any time.
    early.setWorldId(QWebEngineScript::MainWorld);
    // Has to come before loadTemplate, since the script runs when a document loads.
    page.page()->scripts().insert(early);
    QSignalSpy clicks(page.bridge(), &TPageBridge::linkActivated);
    ASSERT_TRUE(page.loadTemplate(QStringLiteral("t.html")));
    ASSERT_TRUE(waitJs(page, QStringLiteral("window.ready === true")));
    EXPECT_TRUE(js(page, QStringLiteral("window.earlyClick === true")).toBool());
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicks.size() == 1; }, suite::test::kPatienceMs));
    EXPECT_EQ(clicks.first().at(0).toString(), QStringLiteral("lnk"));
    EXPECT_EQ(clicks.first().at(1).toMap().value(QStringLiteral("mlid")).toString(), QStringLiteral("D1"));
    // The wait above ends at the first click, so a second delivery needs this extra time to show
    // up.
    QTest::qWait(100);
    EXPECT_EQ(clicks.size(), 1);
}

TEST_F(ProgramPageTest, GeneratedHtmlGetsTheChannelButPageLinksToDataDoNot)
{
    TProgramPage page;
    page.setHtmlDir(htmlDir);
    QSignalSpy loaded(&page, &QWebEngineView::loadFinished);
    page.showHtml(QString::fromUtf8(kPage));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.size() >= 1; }, suite::test::kPatienceMs));
    ASSERT_TRUE(waitJs(page, QStringLiteral("window.ready === true")));

    js(page, QStringLiteral("location.href = 'data:text/html,<p>x</p>'; true"));
    // Success here means that nothing happens, so the test gives a navigation a fixed time to
    // replace the document.
    QTest::qWait(1500);
    // window.ready belongs to the old document; after a navigation its type would be "undefined".
    EXPECT_EQ(js(page, QStringLiteral("typeof window.ready")).toString(), QStringLiteral("boolean"));
}

TEST_F(ProgramPageTest, GeneratedPagesOverTwoMegabytesShowWholeWithTheirStyles)
{
    // A large tender's page: far above what a data: address can carry once
    // its Chinese text is percent-encoded.
    suite::test::writeFile(htmlDir + QStringLiteral("big.css"), "#end { color: rgb(1, 2, 3); }");
    QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset='utf-8'>"
                                  "<link rel='stylesheet' href='big.css'></head><body><table>");
    for (int i = 0; i < 10000; ++i)
        html += QStringLiteral("<tr><td>%1</td><td>投标内容投标内容投标内容投标内容投标内容</td></tr>").arg(i);
    html += QStringLiteral("</table><p id='end'>完</p>"
                           "<script>document.addEventListener('orlindeready', function () { window.ready = true; });"
                           "</script></body></html>");
    // Each of the 20 Chinese characters in a row takes 3 UTF-8 bytes, or 9 characters once
    // encoded. That is 180 a row and 1.8 million for 10000 rows; the encoded tags and numbers add
    // about 60 a row, which passes 2097152.
    ASSERT_GT(html.toUtf8().toPercentEncoding().size(), 2 * 1024 * 1024);

    // Declared outside the block so the path can still be checked after the view is destroyed.
    QString file;
    {
        TProgramPage page;
        page.setHtmlDir(htmlDir);
        page.showHtml(html);
        ASSERT_TRUE(waitJs(page, QStringLiteral("window.ready === true")));
        EXPECT_EQ(js(page, QStringLiteral("document.querySelectorAll('tr').length")).toInt(), 10000);
        // big.css lies in htmlDir while the generated file lies in the private temp folder, so
        // this colour appears only if relative links still resolve against htmlDir.
        EXPECT_EQ(js(page, QStringLiteral("getComputedStyle(document.getElementById('end')).color")).toString(),
                  QStringLiteral("rgb(1, 2, 3)"));

        // An unchecked cast: it holds only while TProgramPage uses a TProgramWebPage as its page.
        auto* webPage = static_cast<TProgramWebPage*>(page.page());
        file = webPage->generatedFile();
        ASSERT_FALSE(file.isEmpty());
        EXPECT_TRUE(file.startsWith(platform::privateTempDir())) << qPrintable(file);
        // Masks out reading and writing for the owner, which Qt reports under both Owner and User.
        // Any bit left over, such as group read, fails the test.
        EXPECT_EQ(QFileInfo(file).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser
                                                    | QFile::WriteUser),
                  QFile::Permissions());

        // A small page after it goes back to a data: address; the file goes.
        page.showHtml(QString::fromUtf8(kPage));
        // No event loop runs in between, so showHtml itself has to drop the old file.
        EXPECT_TRUE(webPage->generatedFile().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(file));
        // Makes a generated file again, so that one exists when the view is destroyed.
        page.showHtml(html);
        file = webPage->generatedFile();
        ASSERT_TRUE(QFileInfo::exists(file));
    }
    EXPECT_FALSE(QFileInfo::exists(file));   // gone with the view
}

TEST_F(ProgramPageTest, WithoutTheConverterShowRmb2BigAnswersAnError)
{
    ThostLinker linker;
    EXPECT_NE(linker.ShowRmb2Big(QStringLiteral("1")), 0);
}

TEST_F(ProgramPageTest, TenderPagesAndOutsideAddressesGetNoChannel)
{
    TTenderPage tender;
    ASSERT_TRUE(load(tender, QUrl::fromLocalFile(htmlDir + QStringLiteral("t.html"))));
    // Either form of absence counts. The typeof test comes first because reading a member of an
    // undeclared qt would throw.
    EXPECT_EQ(js(tender, QStringLiteral("typeof qt === 'undefined' || !qt.webChannelTransport")).toBool(), true);
    EXPECT_EQ(js(tender, QStringLiteral("typeof hostLinker")).toString(), QStringLiteral("undefined"));

    // A program page refuses to leave its template folder.
    const QString outside = m_dir.file(QStringLiteral("outside.html"));
    suite::test::writeFile(outside, kPage);
    EXPECT_TRUE(TProgramWebPage::isProgramUrl(QUrl::fromLocalFile(htmlDir + QStringLiteral("t.html")), htmlDir));
    EXPECT_FALSE(TProgramWebPage::isProgramUrl(QUrl::fromLocalFile(outside), htmlDir));
    // This address begins with htmlDir as text yet leads out of it, so a bare prefix comparison
    // would wrongly accept it.
    EXPECT_FALSE(TProgramWebPage::isProgramUrl(QUrl::fromLocalFile(htmlDir + QStringLiteral("../outside.html")), htmlDir));
    EXPECT_FALSE(TProgramWebPage::isProgramUrl(QUrl(QStringLiteral("https://example.com/")), htmlDir));

    TProgramPage page;
    page.setHtmlDir(htmlDir);
    ASSERT_TRUE(page.loadTemplate(QStringLiteral("t.html")));
    QSignalSpy loaded(&page, &QWebEngineView::loadFinished);
    ASSERT_TRUE(loaded.wait(30000));
    // page() returns a plain QWebEnginePage pointer, which does not declare this signal, so it is
    // connected by name and a misspelling would show only at run time.
    QSignalSpy refused(page.page(), SIGNAL(outsideNavigationRefused(QUrl)));
    js(page, QStringLiteral("location.href = '%1'; true").arg(QUrl::fromLocalFile(outside).toString()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return refused.size() >= 1; }, suite::test::kPatienceMs));
    // The first refusal came from a script in the page, this one from the program's own load call;
    // both must leave t.html in place.
    page.load(QUrl::fromLocalFile(outside));
    EXPECT_TRUE(QTest::qWaitFor([&] { return refused.size() >= 2; }, suite::test::kPatienceMs));
    EXPECT_TRUE(page.url().toLocalFile().endsWith(QStringLiteral("t.html")));
}
