#include "bid/forms/ProgramPage.h"

#include "bid/forms/hostLinker.h"

#include <QFile>
#include <QFileInfo>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace {

// Connects the page to the channel, then forwards clicks on links, check
// boxes and elements with data-act to the program with the element's
// attributes (for a box, "checked" is its state after the click). A click
// made while the channel is still connecting goes to the program once it
// is up, not lost.
const char kBootstrap[] = R"JS(
(function () {
  if (typeof qt === "undefined" || !qt.webChannelTransport) return;
  var early = [];
  new QWebChannel(qt.webChannelTransport, function (channel) {
    window.orlinde = channel.objects.orlinde;
    window.hostLinker = channel.objects.hostLinker;
    var clicks = early;
    early = null;
    for (var i = 0; i < clicks.length; i++)
      window.orlinde.linkClicked(clicks[i][0], clicks[i][1]);
    document.dispatchEvent(new Event("orlindeready"));
  });
  document.addEventListener("click", function (ev) {
    var el = ev.target;
    while (el && el.nodeType === 1 && el.tagName !== "A" && !el.hasAttribute("data-act")
           && !(el.tagName === "INPUT" && (el.type === "checkbox" || el.type === "radio")))
      el = el.parentElement;
    if (!el || el.nodeType !== 1) return;
    var attrs = {};
    for (var i = 0; i < el.attributes.length; i++)
      attrs[el.attributes[i].name] = el.attributes[i].value;
    if (el.type === "checkbox" || el.tagName === "INPUT") attrs.checked = el.checked ? "true" : "false";
    var href = el.getAttribute("href");
    if (el.tagName === "A" && (href === null || href === "" || href.charAt(0) === "#" || el.hasAttribute("data-act")))
      ev.preventDefault();
    if (window.orlinde)
      window.orlinde.linkClicked(el.id || "", attrs);
    else
      early.push([el.id || "", attrs]);
  }, true);
})();
)JS";

} // namespace

QString webChannelScriptSource()
{
    QFile f(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

TProgramPage::TProgramPage(QWidget* parent) : QWebEngineView(parent)
{
    auto* page = new TProgramWebPage(this);
    m_page = page;
    setPage(page);
    setContextMenuPolicy(Qt::NoContextMenu);

    m_bridge = new TPageBridge(this);
    m_bridge->setObjectName(QStringLiteral("orlinde"));
    m_hostLinker = new ThostLinker(this);
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("orlinde"), m_bridge);
    m_channel->registerObject(QStringLiteral("hostLinker"), m_hostLinker);
    page->setWebChannel(m_channel);

    QWebEngineScript channelJs;
    channelJs.setName(QStringLiteral("qwebchannel"));
    channelJs.setSourceCode(webChannelScriptSource() + QString::fromUtf8(kBootstrap));
    channelJs.setInjectionPoint(QWebEngineScript::DocumentReady);
    channelJs.setWorldId(QWebEngineScript::MainWorld);
    channelJs.setRunsOnSubFrames(false);
    page->scripts().insert(channelJs);
}

QString TProgramPage::htmlDir() const
{
    return m_page->htmlDir();
}

void TProgramPage::setHtmlDir(const QString& htmlDir)
{
    m_page->setHtmlDir(htmlDir);
}

QString TProgramPage::templateText(const QString& fileName) const
{
    QFile f(htmlDir() + fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

bool TProgramPage::loadTemplate(const QString& fileName)
{
    const QString path = htmlDir() + fileName;
    if (!QFileInfo::exists(path))
        return false;
    load(QUrl::fromLocalFile(path));
    return true;
}

void TProgramPage::showHtml(const QString& html)
{
    m_page->showGenerated(html);
}

void TProgramPage::runScript(const QString& script, std::function<void(const QVariant&)> done)
{
    if (done)
        page()->runJavaScript(script, std::move(done));
    else
        page()->runJavaScript(script);
}

void TProgramPage::whenLoaded(QObject* context, std::function<void(bool ok)> loaded)
{
    connect(this, &QWebEngineView::loadFinished, context, std::move(loaded));
}

TTenderPage::TTenderPage(QWidget* parent) : QWebEngineView(parent)
{
    // A page of the tender: no channel, no access to the program.
    auto* page = new QWebEnginePage(this);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    setPage(page);
}

// The views' meta objects stay in this unit, with the web engine they need:
// the library's shared moc unit is linked by programs that show no web page.
#include "moc_ProgramPage.cpp"
