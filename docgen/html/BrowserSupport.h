#pragma once
// What the workbench's browser pages share: calling a script function of a
// loaded page, and the document-complete notices (top level or a frame)
// behind WebIsLoadOK.

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>

#include <stdexcept>

class QWebEngineProfile;

namespace content {

// A script expression that evaluates to the data (JSON carried as base64
// text, so nothing in a value can end a string or a script).
QString ScriptData(const QJsonValue& data);

// A page function that threw, or a call that got no answer in time.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Calls the page's global function FuncName with the one string Arg and
// puts its return value into Result (an undefined return gives an invalid
// QVariant). A page without a function of that name leaves Result as the
// caller prepared it. The name and the argument reach the page as data.
// Raises ScriptError when the function throws or no answer comes within
// timeoutMs; the event loop turns meanwhile.
void InvokeScriptFunction(QWebEnginePage* doc, const QString& FuncName, QVariant& Result, const QString& Arg,
                          int timeoutMs = 30000);

// A page that reports each document completion: its own top-level document
// (loadFinished) and every frame's (a script in our isolated world, run in
// sub-frames only, tells the console hook with a token the page cannot see).
class BrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit BrowserPage(QWebEngineProfile* profile, QObject* parent = nullptr);

signals:
    void documentComplete(bool topLevel, const QUrl& url);

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceID) override;

private:
    QString m_token;
};

// The workbench's load flag: true when the last completion was a page's
// top-level document, false after a frame's. Nothing waits on it.
class BrowserLoadState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool WebIsLoadOK = false;

    void BrowserReadyStateChange(bool topLevel, const QUrl& URL);
    // Routes the page's completions to BrowserReadyStateChange.
    void attach(BrowserPage* page);
};

} // namespace content
