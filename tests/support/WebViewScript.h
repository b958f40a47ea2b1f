#pragma once
// Running script in a web view from a test: waits for the answer while the
// event loop turns. Header-only so tests without web views need no WebEngine.

#include "tests/support/TestSupport.h"

#include <QString>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace suite::test {

// The script's result, or an invalid QVariant when none came in time.
inline QVariant js(QWebEngineView& view, const QString& script, int timeoutMs = kPatienceMs)
{
    // The answer may come after the wait gave up (a loaded machine): it
    // must land in something that still exists then.
    struct Answer {
        QVariant value;
        bool done = false;
    };
    auto answer = std::make_shared<Answer>();
    view.page()->runJavaScript(script, [answer](const QVariant& v) {
        answer->value = v;
        answer->done = true;
    });
    (void)QTest::qWaitFor([&] { return answer->done; }, timeoutMs);
    return answer->value;
}
inline QVariant js(QWebEngineView* view, const QString& script, int timeoutMs = kPatienceMs)
{
    return js(*view, script, timeoutMs);
}

// Waits until the condition evaluates to true in the page.
inline bool waitJs(QWebEngineView& view, const QString& condition, int timeoutMs = kPatienceMs)
{
    return QTest::qWaitFor([&] { return js(view, condition).toBool(); }, timeoutMs);
}
inline bool waitJs(QWebEngineView* view, const QString& condition, int timeoutMs = kPatienceMs)
{
    return waitJs(*view, condition, timeoutMs);
}

} // namespace suite::test
