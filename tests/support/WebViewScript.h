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

// What the page's tables cut: a caption broken over lines, a cell whose text
// runs past it, a cell lifted out of its row (a float makes it a block), a
// button outside its cell or a cell's buttons on more than one line. Empty
// when nothing is cut.
inline QString cutCells(QWebEngineView* view)
{
    // The page's style sheets may come after its rows.
    if (!waitJs(view, QStringLiteral("document.readyState === 'complete'")))
        return QStringLiteral("the page did not finish loading");
    const QVariant answer = js(view, QStringLiteral(R"((() => { try {
        const bad = [];
        const lines = (el) => { const r = document.createRange(); r.selectNodeContents(el);
            return new Set([...r.getClientRects()].map(b => Math.round(b.top))).size; };
        document.querySelectorAll('th').forEach(h => { if (h.textContent.trim() && lines(h) > 1) bad.push('broken caption ' + h.textContent.trim()); });
        document.querySelectorAll('td').forEach(c => {
            if (c.scrollWidth > c.clientWidth + 1) bad.push('runs past ' + c.textContent.trim());
            const cell = c.getBoundingClientRect();
            const row = c.parentElement.getBoundingClientRect();
            if (getComputedStyle(c).display !== 'table-cell' || Math.abs(cell.top - row.top) > 1
                || Math.abs(cell.bottom - row.bottom) > 1)
                bad.push('out of its row ' + c.textContent.trim());
            const shown = [...c.querySelectorAll('a.btn')].filter(a => a.offsetParent !== null);
            shown.forEach(a => { const b = a.getBoundingClientRect();
                if (b.left < cell.left - 1 || b.right > cell.right + 1 || b.top < cell.top - 1 || b.bottom > cell.bottom + 1)
                    bad.push('outside its cell ' + a.textContent.trim()); });
            if (new Set(shown.map(a => Math.round(a.getBoundingClientRect().top))).size > 1) bad.push('buttons on two lines ' + c.textContent.trim());
        });
        return bad.join('|'); } catch (e) { return 'script failed: ' + e; } })())"));
    return answer.isValid() ? answer.toString() : QStringLiteral("no answer from the page");
}

} // namespace suite::test
