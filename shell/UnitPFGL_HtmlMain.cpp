/*
 * Runs a frameless dialog in which two web pages and a PDF viewer work on one set of review items.
 * A script injected into both pages sends input changes and clicks over a web channel to one
 * bridge object, and the dialog hands its signals to m_logic. The logic acts back through the
 * TPfglView methods at the end, which run scripts in a page or call the viewer. A change is
 * answered within the same call, while a click is queued. The caller fills the public F fields
 * before showing; showEvent then queues the build, and done() has the logic save before the dialog
 * closes.
 */
#include "shell/UnitPFGL_HtmlMain.h"

#include "bid/forms/ProgramPage.h"
#include "common/log4me.h"
#include "common/web/ProgramWebPage.h"
#include "docgen/forms/PDFiumMainFrame.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMouseEvent>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QScreen>
#include <QShowEvent>
#include <QSizeGrip>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <exception>

namespace {

// The pages' script functions and the clicks the window reads. The choice
// handler is told whether its radio is now checked, which is what it acts on.
const char kPfglScript[] = R"JS(
(function () {
  if (typeof qt === "undefined" || !qt.webChannelTransport) return;
  var bridge = null;
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.pfgl;
    window.pfglReady = true;
  });
  function attr(el, name) { return (el && el.getAttribute && el.getAttribute(name)) || ""; }
  function toEnd(el, ctrl) {
    try {
      el.focus();
      var n = el.value.length;
      el.setSelectionRange(n, n);
      if (ctrl) el.scrollTop = el.scrollHeight;
    } catch (e) {}
  }
  function forward(name, el, value) {
    if (!bridge) return;
    bridge.change(name, attr(el, "BLID"), attr(el, "psxid"), attr(el, "value"), String(value), function (r) {
      if (r && r.write) { el.value = r.value; toEnd(el, r.ctrlEnd); }
    });
  }
  window.myFun = function () {};
  window.myChange_select_xzwj = function (el, v) { forward("myChange_select_xzwj", el, v); };
  window.myChange_edit_jy0 = function (el, v) { forward("myChange_edit_jy0", el, v); };
  window.myChange_edit_jy1 = function (el, v) { forward("myChange_edit_jy1", el, v); };
  window.myChange_radio_jy2 = function (el, v) { forward("myChange_radio_jy2", el, el.checked ? "true" : "false"); };
  window.myChange_textarea_jy3 = function (el, v) { forward("myChange_textarea_jy3", el, v); };
  window.myChange_edit_bcsm = function (el, v) { forward("myChange_edit_bcsm", el, v); };
  document.addEventListener("click", function (ev) {
    for (var el = ev.target; el && el.nodeType === 1; el = el.parentElement) {
      var name = attr(el, "name");
      if (name === "psxname" || name === "psxsm") {
        var block = name === "psxname" ? el.parentElement && el.parentElement.parentElement : el.parentElement;
        if (bridge && block)
          bridge.click("psx", {name: attr(block, "name"), id: block.id || "", psxid: attr(block, "psxid"),
                               psxbt: attr(block, "psxbt")});
        return;
      }
      if (name === "del_ym") {
        ev.preventDefault();
        if (bridge) bridge.click("del_ym", {psxid: attr(el, "psxid"), YM: attr(el, "YM")});
        return;
      }
      if (el.id === "top_dydw" || el.id === "top_qjdw" || el.id === "top_dwwc") {
        ev.preventDefault();
        if (bridge) bridge.click(el.id, {});
        return;
      }
      if (el.tagName === "A" && attr(el, "href").charAt(0) === "#") { ev.preventDefault(); return; }
    }
  }, true);
})();
)JS";


// A text as a script literal.
QString jsText(const QString& s)
{
    // The JSON writer does the escaping: the text goes in as the single element of an array and
    // the two brackets are cut off again, so a"b becomes ["a\"b"] and then "a\"b". The result
    // carries its own quotes, so callers put it into a script without adding any.
    const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}

QToolButton* glyphButton(const QString& name, const QString& glyph, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(glyph);
    b->setAutoRaise(true);
    // Without a focus policy a click on the button leaves the keyboard focus where it was, for
    // instance in an input of a page.
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(36, 28);
    return b;
}

} // namespace

// --- channel and pages -------------------------------------------------------

QVariantMap TPfglBridge::change(const QString& function, const QString& blid, const QString& psxid,
                                const QString& valueAttribute, const QString& value)
{
    // The slot fills this local map through the pointer while the emit runs, so the connection to
    // onChanged has to stay a direct one within one thread. A queued slot would write to a map
    // that is gone, and the script would get an empty answer.
    QVariantMap answer;
    Q_EMIT changed(function, blid, psxid, valueAttribute, value, &answer);
    return answer;
}

// The lambda copies kind and attributes, because the references have ended by the time it runs.
// Having the bridge as context drops a queued click when the bridge is destroyed first.
void TPfglBridge::click(const QString& kind, const QVariantMap& attributes)
{
    // As a program page's link: handled from the program's event loop, not
    // inside the web engine's call (a question box there stalls both pages).
    QMetaObject::invokeMethod(
        this, [this, kind, attributes] { Q_EMIT clicked(kind, attributes); }, Qt::QueuedConnection);
}

// Script, channel and page are tied together here once; later template loads reuse them, since the
// script collection belongs to the page and is run anew for each document.
TPfglPage::TPfglPage(TPfglBridge* bridge, QWidget* parent) : QWebEngineView(parent)
{
    m_page = new TProgramWebPage(this);
    setPage(m_page);
    setContextMenuPolicy(Qt::NoContextMenu);
    m_channel = new QWebChannel(this);
    // The name must match channel.objects.pfgl in kPfglScript. Both pages register the same
    // bridge, each in its own channel, so its signals do not tell which page they came from.
    m_channel->registerObject(QStringLiteral("pfgl"), bridge);
    m_page->setWebChannel(m_channel);

    QWebEngineScript script;
    script.setName(QStringLiteral("pfgl"));
    // The channel source comes first because kPfglScript constructs a QWebChannel as soon as it
    // runs.
    script.setSourceCode(webChannelScriptSource() + QString::fromUtf8(kPfglScript));
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    // The handlers are set on window for the page's own markup to call. In an isolated world the
    // page would not see them.
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    m_page->scripts().insert(script);

    // The load result is ignored, so scripts waiting for a page that failed to load are run as
    // well. The list is emptied in the same step that takes it, so no script is run twice.
    connect(this, &QWebEngineView::loadFinished, this, [this](bool) {
        m_ready = true;
        const QStringList pending = std::exchange(m_pending, {});
        for (const QString& s : pending)
            m_page->runJavaScript(s);
    });
}

void TPfglPage::setHtmlDir(const QString& htmlDir)
{
    m_page->setHtmlDir(htmlDir);
}

bool TPfglPage::loadTemplate(const QString& fileName)
{
    // Folder and name are joined without a separator, so htmlDir() has to end in a slash.
    const QString path = m_page->htmlDir() + fileName;
    if (!QFileInfo::exists(path))
        return false;
    // From here until loadFinished runScript() collects instead of running, so a caller may load a
    // template and fill its elements in the next line. Scripts still waiting for the previous page
    // are dropped, as they were meant for its elements. A missing file returns before this and
    // leaves the present page and its scripts alone.
    m_ready = false;
    m_pending.clear();
    load(QUrl::fromLocalFile(path));
    return true;
}

void TPfglPage::runScript(const QString& script)
{
    if (m_ready)
        m_page->runJavaScript(script);
    else
        m_pending << script;
}

// --- the window ----------------------------------------------------------------

TfrmPFGL_HtmlMain::TfrmPFGL_HtmlMain(QWidget* parent) : QDialog(parent), m_logic(*this)
{
    // m_logic was given this object as its view while both pages and the viewer were still null.
    // The view methods can be used once the code below has built them.
    setObjectName(QStringLiteral("frmPFGL_HtmlMain"));
    setWindowTitle(QStringLiteral("评分自查表"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint);
    gResPath = platform::programDir() + QStringLiteral("/res");

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);

    pnTitle = new QWidget(this);
    pnTitle->setObjectName(QStringLiteral("pnTitle"));
    pnTitle->setAutoFillBackground(true);
    pnTitle->installEventFilter(this);
    auto* bar = new QHBoxLayout(pnTitle);
    bar->setContentsMargins(10, 0, 0, 0);
    lbTitle = new QLabel(QStringLiteral("评分自查表"), pnTitle);
    lbTitle->setObjectName(QStringLiteral("lbTitle"));
    lbHint = new QLabel(QStringLiteral("温馨提示：请根据实际情况，进行关联并响应，否则可能会影响结果的准确性"), pnTitle);
    lbHint->setObjectName(QStringLiteral("lbHint"));
    MinButton = glyphButton(QStringLiteral("MinButton"), QStringLiteral("—"), pnTitle);
    MaxButton = glyphButton(QStringLiteral("MaxButton"), QStringLiteral("□"), pnTitle);
    CloseButton = glyphButton(QStringLiteral("CloseButton"), QStringLiteral("✕"), pnTitle);
    bar->addWidget(lbTitle);
    bar->addSpacing(24);
    bar->addWidget(lbHint, 1);
    bar->addWidget(MinButton);
    bar->addWidget(MaxButton);
    bar->addWidget(CloseButton);
    outer->addWidget(pnTitle);

    // The bridge must exist before the two pages, whose constructors register it.
    m_bridge = new TPfglBridge(this);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    leftHtml = new TPfglPage(m_bridge, splitter);
    leftHtml->setObjectName(QStringLiteral("leftHtml"));
    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    topHtml = new TPfglPage(m_bridge, right);
    topHtml->setObjectName(QStringLiteral("topHtml"));
    topHtml->setFixedHeight(120);
    psx_pdfViewer = new TPDFiumMainFrame(right);
    psx_pdfViewer->setObjectName(QStringLiteral("psx_pdfViewer"));
    rightLayout->addWidget(topHtml);
    rightLayout->addWidget(psx_pdfViewer, 1);
    splitter->addWidget(leftHtml);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    outer->addWidget(splitter, 1);
    m_grip = new QSizeGrip(this);
    outer->addWidget(m_grip, 0, Qt::AlignRight | Qt::AlignBottom);

    // Paired with frmUnInit() in the destructor.
    psx_pdfViewer->frmInit();
    const QString htmlDir = gResPath + QStringLiteral("/html/");
    leftHtml->setHtmlDir(htmlDir);
    topHtml->setHtmlDir(htmlDir);

    connect(m_bridge, &TPfglBridge::changed, this, &TfrmPFGL_HtmlMain::onChanged);
    connect(m_bridge, &TPfglBridge::clicked, this, &TfrmPFGL_HtmlMain::onClicked);
    connect(CloseButton, &QToolButton::clicked, this, [this] { close(); });
    connect(MaxButton, &QToolButton::clicked, this, &TfrmPFGL_HtmlMain::MaxButtonClick);
    connect(MinButton, &QToolButton::clicked, this, &TfrmPFGL_HtmlMain::MinButtonClick);

    resize(1100, 680);
    applyMinimumSize();
    applyColours();
}

TfrmPFGL_HtmlMain::~TfrmPFGL_HtmlMain()
{
    // The viewer is a child widget and is deleted later, by the base class destructor, so it can
    // still be called here.
    psx_pdfViewer->frmUnInit();
}

void TfrmPFGL_HtmlMain::setScreenScale(const ScreenScale& scale)
{
    setMinimumSize(0, 0);   // a scale change must not fight the old minimum
    m_scale = scale;
    applyMinimumSize();
}

void TfrmPFGL_HtmlMain::applyMinimumSize()
{
    setMinimumSize(m_scale.toScreen(880), m_scale.toScreen(450));
}

void TfrmPFGL_HtmlMain::applyColours()
{
    const bool active = isActiveWindow();
    const QColor frame = active ? QColor(43, 87, 154) : QColor(128, 128, 128);
    // pnTitle fills its own background, so the palette's Window colour paints it. The style sheet
    // names the dialog's class, and its background shows through the one-pixel outer margin as the
    // window's border.
    QPalette pal = pnTitle->palette();
    pal.setColor(QPalette::Window, frame);
    pnTitle->setPalette(pal);
    setStyleSheet(QStringLiteral("TfrmPFGL_HtmlMain { background: %1; }").arg(frame.name()));
    auto glyph = [](QToolButton* b, int alpha) {
        b->setStyleSheet(QStringLiteral("QToolButton { color: rgba(255,255,255,%1); border: none; font-size: 14px; }")
                             .arg(alpha));
    };
    glyph(CloseButton, active ? 255 : 150);
    glyph(MinButton, active ? 190 : 120);
    glyph(MaxButton, active ? 190 : 120);
    for (QLabel* l : {lbTitle, lbHint})
        l->setStyleSheet(QStringLiteral("color: white;"));
}

void TfrmPFGL_HtmlMain::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange)
        applyColours();
    if (event->type() == QEvent::WindowStateChange) {
        // The state can also change without MaxButton, through the window manager, so the glyph is
        // read from the window here and not set in MaxButtonClick. A maximised window hides the
        // size grip.
        const bool maximised = isMaximized();
        MaxButton->setText(maximised ? QStringLiteral("❐") : QStringLiteral("□"));
        m_grip->setVisible(!maximised);
    }
    QDialog::changeEvent(event);
}

bool TfrmPFGL_HtmlMain::eventFilter(QObject* watched, QEvent* event)
{
    // Only mouse events are read as such (the title panel gets others too).
    const bool mouse = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove;
    if (watched == pnTitle && !isMaximized()) {
        // Null for a release and a double click, so those two cases must not use it. While the
        // window is maximised the whole block is skipped and the title neither drags nor reacts to
        // a double click.
        auto* me = mouse ? static_cast<QMouseEvent*>(event) : nullptr;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (me->button() == Qt::LeftButton) {
                m_dragging = true;
                // The offset keeps the grabbed point under the mouse: with the window at (100,50)
                // and a press at (130,60) it is (30,10), and a move to (230,160) puts the window
                // at (200,150).
                m_dragOffset = me->globalPosition().toPoint() - frameGeometry().topLeft();
            }
            break;
        case QEvent::MouseMove:
            if (m_dragging)
                move(me->globalPosition().toPoint() - m_dragOffset);
            break;
        case QEvent::MouseButtonRelease:
            m_dragging = false;
            break;
        case QEvent::MouseButtonDblClick:
            MaxButtonClick();
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmPFGL_HtmlMain::MaxButtonClick()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void TfrmPFGL_HtmlMain::MinButtonClick()
{
    // The whole program goes down, as the main window's minimise does.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            w->showMinimized();
}

void TfrmPFGL_HtmlMain::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A restore from the task bar is no new showing: the build would drop
    // the answers not yet written.
    if (event->spontaneous())
        return;
    // The form's own scale: the screen it shows on.
    if (QScreen* shown = screen()) {
        ScreenScale scale;
        // 96 dpi is scale 1, so a screen with 144 dpi gives 1.5. It is worked out at each new
        // showing, since the window may come up on another screen.
        scale.ScaleFactor = static_cast<float>(shown->logicalDotsPerInch() / 96.0);
        setScreenScale(scale);
    }
    // The build waits until the window is on screen.
    QMetaObject::invokeMethod(this, &TfrmPFGL_HtmlMain::pfgl_ShowPsx, Qt::QueuedConnection);
}

void TfrmPFGL_HtmlMain::pfgl_ShowPsx()
{
    // The public fields are read here, in the queued call, and not when they are set. What the
    // caller changes after this point takes effect with the next build.
    m_logic.FPfglPdfFiles1 = FPfglPdfFiles1;
    m_logic.FPfglPdfFiles2 = FPfglPdfFiles2;
    m_logic.FPfglPdfFiles3 = FPfglPdfFiles3;
    m_logic.FPfglJsonFile = FPfglJsonFile;
    m_logic.FGltjJsonFile = FGltjJsonFile;
    m_logic.FBID = FBID;
    m_logic.Fbz_BJBZ = Fbz_BJBZ;
    // Set again although the constructor did it, because gResPath is public and may have been
    // changed since.
    const QString htmlDir = gResPath + QStringLiteral("/html/");
    leftHtml->setHtmlDir(htmlDir);
    topHtml->setHtmlDir(htmlDir);
    m_logic.pfgl_ShowPsx();
}

// The save has to come before QDialog::done(), which hides the window. A done() on a window that
// is not visible writes nothing, so closing twice saves once.
void TfrmPFGL_HtmlMain::done(int result)
{
    // Every way of closing saves: the close glyph, finishing, Esc.
    if (isVisible())
        m_logic.pfgl_SaveGljg();
    QDialog::done(result);
}

// --- the view the logic works on ---------------------------------------------

bool TfrmPFGL_HtmlMain::loadTemplate(pfgl::Panel panel, const QString& fileName)
{
    return pageOf(panel)->loadTemplate(fileName);
}

void TfrmPFGL_HtmlMain::setInnerHtml(pfgl::Panel panel, const QString& id, const QString& html)
{
    // An unknown id is passed over. The two-argument arg() fills both places in one pass, so a
    // percent sign with a digit inside the HTML is left as it is. The function wrapper keeps e out
    // of the page's globals.
    pageOf(panel)->runScript(QStringLiteral("(function(){var e=document.getElementById(%1);if(e)e.innerHTML=%2;})();")
                                 .arg(jsText(id), jsText(html)));
}

void TfrmPFGL_HtmlMain::clearPanel(pfgl::Panel panel)
{
    // Emptying the body in place, rather than loading a blank page, keeps the injected functions
    // and the click listener on the document.
    pageOf(panel)->runScript(QStringLiteral("if (document.body) document.body.innerHTML = '';"));
}

void TfrmPFGL_HtmlMain::setClass(pfgl::Panel panel, const QString& id, const QString& className)
{
    pageOf(panel)->runScript(QStringLiteral("(function(){var e=document.getElementById(%1);if(e)e.className=%2;})();")
                                 .arg(jsText(id), jsText(className)));
}

void TfrmPFGL_HtmlMain::repaint(pfgl::Panel panel)
{
    pageOf(panel)->update();
}

int TfrmPFGL_HtmlMain::currentPageIndex() const
{
    // The index counts from 0; -1 stands for no document or one without pages.
    QPdfDocument* doc = psx_pdfViewer->document();
    if (!doc || doc->pageCount() <= 0)
        return -1;
    return psx_pdfViewer->PDFium->pageNavigator()->currentPage();
}

void TfrmPFGL_HtmlMain::loadPdf(const QString& fileName)
{
    // A PDF that cannot be opened ends as a log line, and the logic is not told of it.
    try {
        psx_pdfViewer->LoadFile(fileName);
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("PSXGL pdf --- ") + QString::fromLocal8Bit(e.what()));
    }
}

bool TfrmPFGL_HtmlMain::askYesNo(const QString& caption, const QString& text)
{
    // The prompter takes the text first and the caption second, the reverse of this method.
    return platform::Prompter::instance().ask(text, caption);
}

void TfrmPFGL_HtmlMain::closeWindow()
{
    // close() ends in done(), so a close asked for by the logic calls pfgl_SaveGljg() too.
    close();
}

void TfrmPFGL_HtmlMain::onChanged(const QString& function, const QString& blid, const QString& psxid,
                                  const QString& valueAttribute, const QString& value, QVariantMap* answer)
{
    // The names compared below are the strings kPfglScript passes to forward(). The radio and
    // select handlers return nothing and leave back as constructed; myChange_edit_bcsm goes by
    // psxid where the other edits go by blid. The keys write, value and ctrlEnd are the ones the
    // script reads from the answer.
    pfgl::WriteBack back;
    if (function == QLatin1String("myChange_edit_jy0"))
        back = m_logic.myChange_edit_jy0(blid, value);
    else if (function == QLatin1String("myChange_edit_jy1"))
        back = m_logic.myChange_edit_jy1(blid, value);
    else if (function == QLatin1String("myChange_radio_jy2"))
        m_logic.myChange_radio_jy2(blid, valueAttribute, value);
    else if (function == QLatin1String("myChange_textarea_jy3"))
        back = m_logic.myChange_textarea_jy3(blid, value);
    else if (function == QLatin1String("myChange_edit_bcsm"))
        back = m_logic.myChange_edit_bcsm(psxid, value);
    else if (function == QLatin1String("myChange_select_xzwj"))
        m_logic.myChange_select_xzwj(value);
    if (answer) {
        answer->insert(QStringLiteral("write"), back.write);
        answer->insert(QStringLiteral("value"), back.value);
        answer->insert(QStringLiteral("ctrlEnd"), back.toEndOfText);
    }
}

void TfrmPFGL_HtmlMain::onClicked(const QString& kind, const QVariantMap& a)
{
    // An attribute the script did not send reads as an empty text. The names are case-sensitive
    // and must match the keys in kPfglScript, such as YM in capitals. Any other kind is the id of
    // a top link and is passed on as it is.
    auto text = [&](const char* name) { return a.value(QLatin1String(name)).toString(); };
    if (kind == QLatin1String("psx"))
        m_logic.psxClicked(text("name"), text("id"), text("psxid"), text("psxbt"));
    else if (kind == QLatin1String("del_ym"))
        m_logic.delYmClicked(text("psxid"), text("YM"));
    else
        m_logic.topLinkClicked(kind);
}
