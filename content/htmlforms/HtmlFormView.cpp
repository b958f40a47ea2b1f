/*
 * Runs a tender's HTML in a web engine page that is served from memory, and gives the program
 * blocking lookups and setters on its elements. Loading puts the text into a table shared by the
 * process under a fresh address; the scheme handler serves it from there and the interceptor
 * blocks requests to other schemes. Lookups and setters send one script to an isolated world and
 * wait in a local event loop, so other events are handled while a caller waits. The scheme has to
 * be registered before the shared profile is first made.
 */
#include "content/htmlforms/HtmlFormView.h"

#include "docgen/html/BrowserSupport.h"
#include "platform/Prompter.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <memory>

namespace content::htmlforms {

namespace {

const char kScheme[] = "tenderform";

void registerFormScheme()
{
    QWebEngineUrlScheme scheme(kScheme);
    // Path syntax suits an address without a host, such as tenderform:form.html. LocalScheme makes
    // the pages local content, which the LocalContentCanAccess settings in the page's constructor
    // then restrict.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

// The pages being served, by address.
QHash<QString, QByteArray>& servedPages()
{
    // The handler is given only an address, so the text must be found without knowing the page. An
    // entry lives until its page loads again or is destroyed.
    static QHash<QString, QByteArray> pages;
    return pages;
}

class FormSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        // The whole address must match, query included. loadForm makes its key with QUrl::toString
        // as well, so both are spelled alike.
        const auto it = servedPages().constFind(job->requestUrl().toString());
        if (it == servedPages().constEnd()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // The job is the buffer's parent because the engine reads from it after this method has
        // returned. The buffer shares the bytes, so the entry may leave the table during the
        // reply.
        auto* buffer = new QBuffer(job);
        buffer->setData(*it);
        buffer->open(QIODevice::ReadOnly);
        job->reply("text/html;charset=utf-8", buffer);
    }
};

// Only our own pages load; tender pages reach nothing else.
class FormRequestGuard : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (info.requestUrl().scheme() != QLatin1String(kScheme))
            info.block(true);
    }
};

QWebEngineProfile* formProfile()
{
    // One profile serves all form pages and belongs to the application. The QPointer turns null
    // when it is destroyed, so a later call makes a new one and does not use a dead pointer.
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        profile = new QWebEngineProfile(QCoreApplication::instance());   // off the record
        profile->setHttpCacheType(QWebEngineProfile::NoCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        // The profile does not take ownership of its interceptor or scheme handler, so both get it
        // as their parent.
        profile->setUrlRequestInterceptor(new FormRequestGuard(profile));
        profile->installUrlSchemeHandler(kScheme, new FormSchemeHandler(profile));
    }
    return profile;
}

// The program's lookups, run in the isolated world: the DOM is shared, the
// script objects are not, so the page cannot replace what they call.
const char kLookups[] = R"JS((function (d) {
  const op = d[0], a = d[1];
  if (!(document instanceof HTMLDocument) || !(document.documentElement instanceof HTMLHtmlElement))
    return {error: 'Invalid HTML document'};
  const body = document.body;
  if (!body) return {error: "Can't find <body> element"};
  const all = Array.prototype.slice.call(body.getElementsByTagName('*'));
  const up = s => String(s || '').replace(/[a-z]/g, c => c.toUpperCase());
  const show = e => ({index: all.indexOf(e), tag: e.tagName.toUpperCase(), type: String(e.type || '').toLowerCase(),
                      name: e.getAttribute('name') || '', id: e.id || '',
                      value: e.value === undefined ? '' : String(e.value), checked: !!e.checked});
  if (op === 'id') {
    const want = String(a[0]).toLocaleUpperCase();
    const e = all.find(e => String(e.id).toLocaleUpperCase() === want);
    return {found: e ? show(e) : null};
  }
  if (op === 'name') {
    const want = up(a[0]);
    const e = all.find(e => ['INPUT', 'SELECT', 'TEXTAREA'].includes(up(e.tagName)) && up(e.getAttribute('name')) === want);
    return {found: e ? show(e) : null};
  }
  if (op === 'tag') {
    const want = up(a[0]);
    return {list: all.filter(e => up(e.tagName) === want).map(show)};
  }
  const e = all[a[0]];
  if (!e || up(e.tagName) !== a[1]) return {error: 'the page changed under the form'};
  if (op === 'value') e.value = a[2];
  else if (op === 'checked') e.checked = a[2];
  return {};
}))JS";

FormElement elementOf(const QVariant& v)
{
    // A snapshot of what show() in the script returned; later changes in the page do not reach it.
    const QVariantMap m = v.toMap();
    FormElement e;
    e.index = m.value(QStringLiteral("index")).toInt();
    e.tag = m.value(QStringLiteral("tag")).toString();
    e.type = m.value(QStringLiteral("type")).toString();
    e.name = m.value(QStringLiteral("name")).toString();
    e.id = m.value(QStringLiteral("id")).toString();
    e.value = m.value(QStringLiteral("value")).toString();
    e.checked = m.value(QStringLiteral("checked")).toBool();
    return e;
}

} // namespace

THtmlFormPage::THtmlFormPage(QObject* parent) : QWebEnginePage(formProfile(), parent)
{
    QWebEngineSettings* s = settings();
    // Script must stay on: the form's own functions, such as initPage and checkForm, are called on
    // this page.
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
}

THtmlFormPage::~THtmlFormPage()
{
    // A page that never loaded has an empty m_url, and removing an absent key does nothing.
    servedPages().remove(m_url);
}

QUrl THtmlFormPage::formUrl()
{
    return QUrl(QStringLiteral("tenderform:form.html"));
}

bool THtmlFormPage::loadForm(const QString& pageText, int timeoutMs)
{
    servedPages().remove(m_url);
    // The UUID in the query gives each load its own key, so several pages can be served at once
    // although they share the base address.
    const QUrl url(formUrl().toString() + QStringLiteral("?") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    m_url = url.toString();
    servedPages().insert(m_url, pageText.toUtf8());
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool finished = false;
    bool ok = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The lambda writes to locals, so the connection must not outlive this call. It is cut by hand
    // below, which also covers a load that finishes after the timeout.
    const QMetaObject::Connection c = connect(this, &QWebEnginePage::loadFinished, &loop, [&](bool good) {
        finished = true;
        ok = good;
        loop.quit();
    });
    // Must be set before load: acceptNavigationRequest refuses even our own page while it is
    // false. It is cleared after a timeout too.
    m_loading = true;
    load(url);
    timer.start(timeoutMs);
    // If the signal already came, its quit had no running loop to end, and exec would sit until
    // the timer fires.
    if (!finished)
        loop.exec();
    m_loading = false;
    disconnect(c);
    // After a timeout finished is still false, so a slow page counts as not loaded.
    return finished && ok;
}

// The conditions hold together: a navigation inside a frame is refused even during the load, and a
// link or script redirect after it is refused even under our scheme.
bool THtmlFormPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    (void)type;
    // Only the load of our own page; tender script cannot leave it.
    return m_loading && isMainFrame && url.scheme() == QLatin1String(kScheme);
}

QWebEnginePage* THtmlFormPage::createWindow(WebWindowType type)
{
    (void)type;
    // Null tells the engine that no window was made, so window.open and links with a new target
    // open nothing.
    return nullptr;
}

void THtmlFormPage::javaScriptAlert(const QUrl& securityOrigin, const QString& msg)
{
    (void)securityOrigin;
    platform::Prompter::instance().message(msg, QStringLiteral("提示"));
}

bool THtmlFormPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& msg)
{
    (void)securityOrigin;
    return platform::Prompter::instance().ask(msg, QStringLiteral("询问"));
}

bool THtmlFormPage::javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                                     QString* result)
{
    (void)securityOrigin, (void)msg, (void)defaultValue, (void)result;
    // False acts as Cancel: the script's prompt() gets null and the user is not asked.
    return false;
}

QVariant THtmlFormPage::runIsolated(const QString& op, const QVariantList& args)
{
    // kLookups is a function expression in parentheses; the added text calls it with one array,
    // such as ["name",["PRICE"]], which it reads as d[0] for the operation and d[1] for its
    // arguments.
    const QString script = QString::fromUtf8(kLookups) + QStringLiteral("(")
                           + ScriptData(QJsonArray{op, QJsonArray::fromVariantList(args)}) + QStringLiteral(")");
    // Shared with the callback, which may come after the timeout when this call is gone; by then
    // guard is null and only the shared answer is written. The optional tells no answer yet from
    // an answer that is an invalid QVariant.
    auto answer = std::make_shared<std::optional<QVariant>>();
    QEventLoop loop;
    QPointer<QEventLoop> guard(&loop);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    runJavaScript(script, QWebEngineScript::ApplicationWorld, [answer, guard](const QVariant& v) {
        *answer = v;
        if (guard)
            guard->quit();
    });
    timer.start(10000);
    // Skips the wait when the callback has already run, as its quit would have had no effect.
    if (!answer->has_value())
        loop.exec();
    if (!answer->has_value())
        throw FormDocumentError("Invalid HTML document");
    const QVariantMap m = answer->value().toMap();
    // The script reports its failures as an error member, for instance when a setter's element is
    // no longer in place; here they become exceptions, so callers see only good answers.
    if (m.contains(QStringLiteral("error")))
        throw FormDocumentError(m.value(QStringLiteral("error")).toString().toStdString());
    return answer->value();
}

std::optional<FormElement> THtmlFormPage::GetElementById(const QString& ID)
{
    // A null found means the script ran and nothing matched. A broken page or a timeout has thrown
    // before this point.
    const QVariant found = runIsolated(QStringLiteral("id"), {ID}).toMap().value(QStringLiteral("found"));
    if (found.isNull() || !found.isValid())
        return std::nullopt;
    return elementOf(found);
}

std::optional<FormElement> THtmlFormPage::GetElementByName(const QString& ElemName)
{
    const QVariant found = runIsolated(QStringLiteral("name"), {ElemName}).toMap().value(QStringLiteral("found"));
    if (found.isNull() || !found.isValid())
        return std::nullopt;
    return elementOf(found);
}

std::vector<FormElement> THtmlFormPage::GetElementByName_Ex(const QString& ElemName)
{
    std::vector<FormElement> out;
    for (const QVariant& v : runIsolated(QStringLiteral("tag"), {ElemName}).toMap().value(QStringLiteral("list")).toList())
        out.push_back(elementOf(v));
    return out;
}

void THtmlFormPage::setElementValue(const FormElement& e, const QString& value)
{
    // The element is addressed by its place in the body at lookup time, and the script refuses if
    // the tag there differs. Look it up again when the page may have changed. Assigning the value
    // this way fires no input or change event in the page.
    runIsolated(QStringLiteral("value"), {e.index, e.tag, value});
}

void THtmlFormPage::setElementChecked(const FormElement& e, bool checked)
{
    // Checking a radio makes the browser uncheck the others of its group.
    runIsolated(QStringLiteral("checked"), {e.index, e.tag, checked});
}

// The view is the page's parent here, so both go together, unlike pages kept by THtmlFormPages,
// which outlast the widgets that show them.
THtmlFormView::THtmlFormView(QWidget* parent) : QWebEngineView(parent), m_page(new THtmlFormPage(this))
{
    setPage(m_page);
}

} // namespace content::htmlforms

namespace {
// Schemes are registered before the web engine starts.
void registerTenderFormScheme()
{
    content::htmlforms::registerFormScheme();
}
} // namespace
// Qt runs this while the application object is constructed, which is before formProfile can be
// called with that object as its parent.
Q_COREAPP_STARTUP_FUNCTION(registerTenderFormScheme)

// The views' meta objects stay in this unit, with the web engine they need:
// the library's shared moc unit is linked by programs that show no web page.
#include "moc_HtmlFormView.cpp"
