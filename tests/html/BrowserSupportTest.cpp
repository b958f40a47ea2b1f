// Script calls into a loaded page and the document-complete notices of
// top-level documents and frames.

#include "docgen/html/BrowserSupport.h"
#include "tests/support/TestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

using content::BrowserLoadState;
using content::BrowserPage;
using content::InvokeScriptFunction;

namespace {

// Loads small pages into a web engine page and checks what InvokeScriptFunction leaves in its
// result and in which order documentComplete reports frames and the top document. loadHtml sets up
// its spy before setHtml, so the signal can't be missed, and waits up to 20 seconds for it; its
// return value says that loadFinished came.
bool loadHtml(QWebEnginePage& page, const QString& html)
{
    QSignalSpy done(&page, &QWebEnginePage::loadFinished);
    page.setHtml(html);
    return done.wait(20000);
}

TEST(BrowserSupport, InvokeScriptFunctionCallsThePagesFunction)
{
    struct Case {
        const char* script;
        // A result that is still "unset" shows the call left it alone, which is required when
        // checkForm is absent, is not a function or throws.
        QVariant expected;   // Result after the call (prepared as "unset")
        bool raises;
    } cases[] = {
        {"function checkForm(a) { return true; }", true, false},
        {"function checkForm(a) { return false; }", false, false},
        {"var checkForm = 3;", "unset", false},
        {"", "unset", false},
        {"function checkForm(a) { throw new Error('表单未填完'); }", "unset", true},
        {"function checkForm(a) { return a; }", "引号\"反斜杠\\</script>\n换行'", false},
    };
    QWebEngineProfile profile;
    for (const Case& c : cases) {
        BrowserPage page(&profile);
        ASSERT_TRUE(loadHtml(page, QStringLiteral("<html><body><script>%1</script></body></html>").arg(c.script)));
        QVariant result = QStringLiteral("unset");
        // Holds the characters that would end a script string or a script block early. The last
        // case returns the argument, so any change made on the way in or out shows up.
        const QString arg = QStringLiteral("引号\"反斜杠\\</script>\n换行'");
        if (c.raises) {
            EXPECT_THROW(InvokeScriptFunction(&page, "checkForm", result, arg), content::ScriptError) << c.script;
        } else {
            InvokeScriptFunction(&page, "checkForm", result, arg);
        }
        EXPECT_EQ(result, c.expected) << c.script;
    }
}

TEST(BrowserSupport, FramesReportFalseAndTheTopLevelTrue)
{
    suite::test::ScratchDir dir;
    for (const char* f : {"a.html", "b.html"})
        suite::test::writeFile(dir.file(f), "<html><body>frame</body></html>");
    suite::test::writeFile(dir.file("top.html"),
                           "<html><body><iframe src=\"a.html\"></iframe><iframe src=\"b.html\"></iframe></body></html>");
    QWebEngineProfile profile;
    BrowserPage page(&profile);
    BrowserLoadState state;
    state.attach(&page);
    QList<bool> seen;
    QObject::connect(&page, &BrowserPage::documentComplete, [&](bool top, const QUrl&) {
        seen << top;
        // Compared inside the notice, so the flag must already be right while the handler runs:
        // false for each frame, true for the top document.
        EXPECT_EQ(state.WebIsLoadOK, top);
    });
    page.load(QUrl::fromLocalFile(dir.file("top.html")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 3; }, suite::test::kPatienceMs)) << seen.size();
    EXPECT_EQ(seen, (QList<bool>{false, false, true}));
    EXPECT_TRUE(state.WebIsLoadOK);
}

} // namespace
