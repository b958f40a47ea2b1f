/*
 * Runs a named script function in a loaded page and waits for its answer, and turns document
 * completions into one signal with a top-level flag. A call packs name and argument into a script
 * as data, then spins a local event loop until the answer or the timer comes. Frames have no
 * completion signal here, so an injected script reports them through the console, where
 * BrowserPage picks its own messages out. BrowserLoadState keeps just the latest completion's
 * flag.
 */
#include "docgen/html/BrowserSupport.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <memory>

namespace content {

QString ScriptData(const QJsonValue& data)
{
    // The array wrapper lets a bare string or number form a JSON document, and [0] in the script
    // takes it off again. atob yields one character per byte, so TextDecoder is needed to rebuild
    // UTF-8 text beyond ASCII.
    const QByteArray json = QJsonDocument(QJsonArray{data}).toJson(QJsonDocument::Compact);
    return QStringLiteral("JSON.parse(new TextDecoder().decode(Uint8Array.from(atob('%1'), c => c.charCodeAt(0))))[0]")
        .arg(QString::fromLatin1(json.toBase64()));
}

void InvokeScriptFunction(QWebEnginePage* doc, const QString& FuncName, QVariant& Result, const QString& Arg,
                          int timeoutMs)
{
    if (!doc)
        return;
    const QString script =
        QStringLiteral("(function () { const d = ") + ScriptData(QJsonArray{FuncName, Arg})
        + QStringLiteral(";\n"
                         "  const f = window[d[0]];\n"
                         "  if (typeof f !== 'function') return {found: false};\n"
                         "  try { const v = f(d[1]); return v === undefined ? {found: true} : {found: true, value: v}; }\n"
                         "  catch (e) { return {found: true, error: String(e && e.message !== undefined ? e.message : e)}; }\n"
                         "})()");
    struct Answer {
        bool done = false;
        QVariant value;
    };
    // Shared with the callback, which may still run after a timeout has ended this function; the
    // QPointer likewise keeps it from touching a loop that is gone.
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QPointer<QEventLoop> loopGuard(&loop);
    doc->runJavaScript(script, QWebEngineScript::MainWorld, [answer, loopGuard](const QVariant& v) {
        answer->done = true;
        answer->value = v;
        if (loopGuard)
            loopGuard->quit();
    });
    timer.start(timeoutMs);
    // An answer that came before exec() has already spent its quit(), so entering the loop then
    // would wait out the whole timer.
    if (!answer->done)
        loop.exec();
    if (!answer->done)
        throw ScriptError("script function " + FuncName.toStdString() + ": no answer in time");
    const QVariantMap map = answer->value.toMap();
    if (!map.value(QStringLiteral("found")).toBool())
        return;
    if (map.contains(QStringLiteral("error")))
        throw ScriptError(map.value(QStringLiteral("error")).toString().toStdString());
    Result = map.value(QStringLiteral("value"));
}

BrowserPage::BrowserPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent), m_token(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    QWebEngineScript frameDone;
    frameDone.setName(QStringLiteral("frame-complete"));
    frameDone.setInjectionPoint(QWebEngineScript::DocumentReady);
    frameDone.setWorldId(QWebEngineScript::ApplicationWorld);
    frameDone.setRunsOnSubFrames(true);
    // The token differs for each page object and marks the line as this page's own report.
    // Sub-frames alone log it, since loadFinished covers the top document.
    frameDone.setSourceCode(QStringLiteral("if (window !== window.top) console.log('%1 ' + location.href);").arg(m_token));
    scripts().insert(frameDone);
    connect(this, &QWebEnginePage::loadFinished, this, [this] { emit documentComplete(true, url()); });
}

void BrowserPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                           int lineNumber, const QString& sourceID)
{
    const QString prefix = m_token + QLatin1Char(' ');
    if (message.startsWith(prefix)) {
        // What follows the token and the space is the frame's address. The message is consumed
        // here and does not reach the base class.
        emit documentComplete(false, QUrl(message.mid(prefix.size())));
        return;
    }
    QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
}

void BrowserLoadState::BrowserReadyStateChange(bool topLevel, const QUrl& URL)
{
    Q_UNUSED(URL);
    WebIsLoadOK = topLevel;
}

void BrowserLoadState::attach(BrowserPage* page)
{
    connect(page, &BrowserPage::documentComplete, this, &BrowserLoadState::BrowserReadyStateChange);
}

} // namespace content
