/*
 * Turns the content of a generation run into PDF files, listed in m_files in the order they are
 * made. Text and picture blocks gather in m_body until Flush prints them as one page file, while
 * tables, forms and PDF attachments each add a file of their own. TablePage does not flush, so a
 * caller that wants document order must call Flush before it, and again after the last item. Each
 * page is written to the run folder, loaded from there and printed through one reused page, with
 * waitFor turning the browser's asynchronous steps into bounded waits. Form pages first pass
 * through a separate page where a script fills in the answers.
 */
#include "docgen/html/HtmlPrinter.h"

#include "common/ClientHelpers.h"
#include "common/sqlite/Connection.h"
#include "docgen/html/BrowserSupport.h"
#include "docgen/html/UnitContentToHtml.h"
#include "docgen/pdf/RunTempScope.h"
#include "model/NodeWalk.h"
#include "model/ProductTables.h"
#include "model/StoredPath.h"
#include "platform/Prompter.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPageSize>
#include <QPointer>
#include <QRegularExpression>
#include <QSizeF>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

#include <memory>

namespace docgen::html {

using xmlbind::childText;
using xmlbind::IXMLNode;

namespace {

const QString kPrintFailed = QStringLiteral("wkhtmltopdf转换PDF文件出错！");
const QString kUnsupportedTable = QStringLiteral("不支持的表格方式，不能转换PDF文件！");
const QString kCopyFailed = QStringLiteral("复制文件失败！！！！");
const QString kFieldMissing = QStringLiteral("查找文本框出错：");
const QString kPageTimedOut = QStringLiteral("网页加载超时，不能转换PDF文件！");

// The head is already closed here, so the form's markup follows directly and kFormTail ends the
// document. The charset must agree with the UTF-8 that writePage writes.
const QString kFormHead = QStringLiteral(
    "<html>\r\n  <head>\r\n    <meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n\r\n</head>\r\n");
const QString kFormTail = QStringLiteral("</html>\r\n");

// Only the run's own files and the work folder's load; no network, no other
// local file.
class RequestGuard : public QWebEngineUrlRequestInterceptor {
public:
    RequestGuard(const QStringList& roots, QObject* parent) : QWebEngineUrlRequestInterceptor(parent)
    {
        for (const QString& r : roots) {
            // Roots are compared in canonical form, and one that does not exist gives an empty
            // path and is left out. The added slash keeps a root "/x/run1" from also matching
            // "/x/run10/a.html".
            const QString real = QFileInfo(r).canonicalFilePath();
            if (!real.isEmpty())
                m_roots << real + QLatin1Char('/');
        }
    }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        const QString scheme = url.scheme();
        if (scheme == QLatin1String("data") || scheme == QLatin1String("about"))
            return;
        if (scheme == QLatin1String("file")) {
            // Resolving links and ".." first means the real location is tested, not the spelling
            // in the URL. A file that does not exist resolves to an empty path and is blocked.
            const QString real = QFileInfo(url.toLocalFile()).canonicalFilePath();
            for (const QString& root : m_roots)
                if (!real.isEmpty() && real.startsWith(root))
                    return;
        }
        info.block(true);
    }

private:
    QStringList m_roots;   // read on the engine's thread, fixed after construction
};

// Margins are 10 mm on each side. A wide size such as 560 x 297 becomes the upright size 297 x 560
// with Landscape, which turns it back to 560 wide; 210 x 297 stays as it is with Portrait.
QPageLayout layoutOf(const QSizeF& mm)
{
    // The size upright, the orientation turning it.
    const QPageSize size(QSizeF(qMin(mm.width(), mm.height()), qMax(mm.width(), mm.height())), QPageSize::Millimeter,
                         QString(), QPageSize::FuzzyMatch);
    return QPageLayout(size, mm.width() > mm.height() ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
}

// Runs the loop until finished() says so or the limit passes.
template <typename Start>
bool waitFor(int limitMs, Start start)
{
    QEventLoop loop;
    // The flag is shared and the loop guarded because start may hand finished to a signal or
    // callback that fires after the limit, when this call has returned.
    auto done = std::make_shared<bool>(false);
    QPointer<QEventLoop> guard(&loop);
    auto finished = [done, guard] {
        *done = true;
        if (guard)
            guard->quit();
    };
    start(finished);
    // When start finishes at once, quit() has run before exec() and would be lost, so the loop is
    // skipped. The timer has the loop as its context and cannot fire once the loop is destroyed.
    if (!*done) {
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return *done;
}

} // namespace

QPageLayout StandardLayout()
{
    return layoutOf(QSizeF(210, 297));
}

QPageLayout DefaultLayout()
{
    return layoutOf(QSizeF(210, 297));
}

QPageLayout GridLayout(int shownColumns)
{
    // Above 50 columns the width grows by 10 mm a column: 51 columns give 210 + 26 * 10 = 470 mm,
    // 60 give 560 mm. From 7 to 50 the page is A4 landscape, and up to 6 it is A4 portrait.
    if (shownColumns > 50)
        return layoutOf(QSizeF(210 + (shownColumns - 25) * 10, 297));
    if (shownColumns > 6)
        return layoutOf(QSizeF(297, 210));
    return StandardLayout();
}

QString CleanFormBody(QString body)
{
    // Drops a numeric width that is the table's first attribute, up to its closing quote: <table
    // width="650" border="1"> becomes <table border="1">. This pattern is case-sensitive, unlike
    // the spacing one below, which turns "letter-spacing: -0.5pt" into "LETTER-SPACING: 0".
    static const QRegularExpression tableWidth(QStringLiteral("<table width=\"(\\d)+.*?\""));
    // The whole negative value goes, number and unit.
    static const QRegularExpression negativeSpacing(QStringLiteral("LETTER-SPACING: -[\\d.]+(?:[a-z]+|%)?"),
                                                    QRegularExpression::CaseInsensitiveOption);
    body.replace(tableWidth, QStringLiteral("<table"));
    body.replace(negativeSpacing, QStringLiteral("LETTER-SPACING: 0"));
    // A CDATA wrapper is removed only when it opens the text, 9 characters in front and, if
    // present, the 3 of its end mark. Left in, it would be parsed as part of the form's HTML.
    if (body.startsWith(QLatin1String("<![CDATA["))) {
        body.remove(0, 9);
        if (body.endsWith(QLatin1String("]]>")))
            body.chop(3);
    }
    return body;
}

HtmlPrinter::HtmlPrinter(const QString& workDir, const QString& runDir, QObject* parent)
    : QObject(parent), m_workDir(workDir), m_runDir(runDir)
{
    m_profile = new QWebEngineProfile(this);   // off the record: nothing kept on disk
    // The profile does not take ownership of its interceptor, so the guard is made its child and
    // lives as long as it does.
    m_profile->setUrlRequestInterceptor(new RequestGuard({workDir, runDir}, m_profile));
    m_profile->setSpellCheckEnabled(false);
    QWebEngineSettings* s = m_profile->settings();
    // Scripts are off for the whole profile; fillForm switches them on for its own page alone.
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    // Page files lie in the run folder but may show pictures from the work folder, so file URLs
    // must be reachable; RequestGuard narrows which ones load.
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadImages, true);
}

HtmlPrinter::~HtmlPrinter()
{
    // The page has no parent, while the profile is a child of this object and is deleted later, by
    // the QObject destructor.
    delete m_printPage;   // pages go before their profile
}

void HtmlPrinter::say(const QString& text, const QString& caption, platform::Prompter::Icon icon)
{
    if (tell)
        tell(text, caption, icon);
    else
        platform::Prompter::instance().message(text, caption, icon);
}

void HtmlPrinter::fail(const QString& text)
{
    // The message is shown before the throw, so the exception carries no text and a handler has
    // nothing more to report.
    say(text, QStringLiteral("错误"), platform::Prompter::Icon::Error);
    throw docgen::pdf::SilentAbort();
}

QString HtmlPrinter::writePage(const QString& html, bool withBom)
{
    const QString file = ClientHelpers::NewTempFileName(m_runDir, QStringLiteral(".html"));
    ClientHelpers::WriteTextToFile(file, html, QStringLiteral("UTF-8"), withBom, true);
    m_lastPageFile = file;
    return file;
}

bool HtmlPrinter::loadPage(QWebEnginePage* page, const QString& file)
{
    // Connecting before load() means the signal cannot be missed, and the single-shot connection
    // keeps handlers from piling up on the reused print page. True says that loadFinished arrived
    // within the limit.
    return waitFor(m_timeLimitMs, [&](auto finished) {
        connect(page, &QWebEnginePage::loadFinished, page, finished, Qt::SingleShotConnection);
        page->load(QUrl::fromLocalFile(file));
    });
}

void HtmlPrinter::PrintPage(const QString& html, const QPageLayout& layout, bool withBom)
{
    const QString file = writePage(html, withBom);
    const QString out = ClientHelpers::NewTempFileName(m_runDir, QStringLiteral(".pdf"));
    // Created at the first print and kept for the following ones, so pages are printed strictly
    // one after another.
    if (!m_printPage) {
        m_printPage = new QWebEnginePage(m_profile);
        m_printPage->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    }
    if (!loadPage(m_printPage, file)) {
        // The page outlives this call, so a load still under way is stopped before the exception
        // leaves.
        m_printPage->triggerAction(QWebEnginePage::Stop);
        fail(kPageTimedOut);
    }
    const bool printed = waitFor(m_timeLimitMs, [&](auto finished) {
        connect(m_printPage, &QWebEnginePage::pdfPrintingFinished, m_printPage, finished, Qt::SingleShotConnection);
        m_printPage->printToPdf(out, layout);
    });
    // Success is judged by the result on disk: the signal must have come in time and the file must
    // exist and not be empty. Only then does it enter m_files, so a failed print leaves no entry
    // there.
    if (!printed || !QFileInfo(out).isFile() || QFileInfo(out).size() == 0)
        fail(kPrintFailed);
    QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_files << out;
}

void HtmlPrinter::append(const QString& block)
{
    m_body += block;
}

void HtmlPrinter::appendHeadings(AttachmentHeadings* headings)
{
    // The headings struct belongs to the caller and is passed again with each item of an
    // attachment. Clearing pending at the end makes the first item that shows something print the
    // headings and later ones skip them.
    if (!headings || !headings->pending)
        return;
    QString block;
    // The directory heading, level 1, is written only for the directory's first content; the
    // content title follows at level 2 each time.
    if (headings->firstContent) {
        content::HtmlHeadingBlock(headings->heading, 1, block);
        append(block);
    }
    content::HtmlHeadingBlock(headings->contentTitle, 2, block);
    append(block);
    headings->pending = false;
}

void HtmlPrinter::TextItem(const QString& NRZ, AttachmentHeadings* headings)
{
    appendHeadings(headings);
    QString block;
    content::HtmlHeadingBlock(NRZ, 3, block);
    append(block);
}

void HtmlPrinter::PictureItem(const QString& NRZ, bool wordConversion)
{
    if (wordConversion)
        return;
    QString block;
    content::HtmlImageBlock(m_workDir, NRZ, 1, block);
    append(block);
}

void HtmlPrinter::AttachmentItem(const QString& NRZ, AttachmentHeadings* headings)
{
    const QString file = xmlbind::resolveStoredPath(m_workDir, NRZ);
    // A missing file is skipped without a message, and the headings stay pending for the next
    // item. The same holds for a file type that neither branch below handles.
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    const QString ext = QFileInfo(file).suffix().toLower();
    if (ext == QLatin1String("bmp") || ext == QLatin1String("png") || ext == QLatin1String("jpg")
        || ext == QLatin1String("jpeg")) {
        appendHeadings(headings);
        QString block;
        content::HtmlImageBlock(m_workDir, NRZ, 1, block);
        append(block);
    } else if (ext == QLatin1String("pdf")) {
        // A PDF joins the output as it is, with no page to carry headings, so the debt is dropped
        // rather than passed on to a later item.
        if (headings)
            headings->pending = false;
        // The pending body comes before this attachment, so it must be printed before the copy is
        // added to m_files.
        Flush();
        const QString copy = ClientHelpers::NewTempFileName(m_runDir, QStringLiteral(".pdf"));
        // QFile::copy refuses to overwrite, so anything already at the temporary name has to go
        // first.
        QFile::remove(copy);
        if (!QFile::copy(file, copy))
            fail(kCopyFailed);
        // The copy takes over the source's permissions, and a read-only source would otherwise
        // leave a read-only file in the run folder.
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        m_files << copy;
    }
}

void HtmlPrinter::PicturePage(const QString& NRZ)
{
    // The first Flush closes what was pending and the second prints the picture, so neither
    // earlier nor later blocks share its page.
    Flush();
    QString block;
    content::HtmlImageBlock(m_workDir, NRZ, 1, block);
    append(block);
    Flush();
}

void HtmlPrinter::Flush()
{
    // An empty body prints nothing, so repeated calls add no blank PDF. The body is cleared after
    // PrintPage returns; if that throws, the text is still pending.
    if (m_body.isEmpty())
        return;
    QString page;
    content::WrapHtmlPage(m_body, page);
    PrintPage(page, StandardLayout(), false);
    m_body.clear();
}

void HtmlPrinter::TablePage(const TableItem& item)
{
    bool ok = false;
    int layout = childText(item.content, "BGFS").toInt(&ok);
    // A BGFS that is absent or not a number counts as 1, the text page.
    if (!ok)
        layout = 1;
    // Type 23 items must be form pages, so an item of that type without a readable BGFS also ends
    // here.
    if (item.itemType == 23 && layout != 2)
        fail(kUnsupportedTable);
    if (layout == 0 && !item.lotWise && item.contentType == 0)
        fail(kUnsupportedTable);
    const QString title =
        item.lotWise ? item.title + QStringLiteral("(标段:") + item.lotName + QLatin1Char(')') : item.title;
    const QString lot = item.lotWise ? item.lotId : QString();
    QString page;
    switch (layout) {
    case 0: {
        // As the bidder saw the table: rates by sub-section, products by name.
        content::RowTableShown shown;
        shown.lotPackage = item.lotWise ? item.lotPackage : nullptr;
        if (model::ProductTables* products = item.brands)
            shown.modelName = [products](const QString& id) {
                // An ID without a row in the table gives an empty name, not an error.
                const QVariant name =
                    products->db().scalar(QStringLiteral("SELECT CPMC FROM MODEL_MemTable WHERE ID = ?"), {id});
                return name.isValid() ? name.toString() : QString();
            };
        content::ContentGridToHtml(item.content, lot, title, page, shown);
        if (page.isEmpty())
            fail(kPrintFailed);
        // The columns are counted with the same lot and display settings the grid was built with,
        // so the paper width fits the table actually shown. Outside the lot-wise conversion the
        // page stays A4 portrait.
        PrintPage(page, item.lotWise ? GridLayout(content::ContentGridShownColumns(item.content, lot, shown)) : StandardLayout(),
                  false);
        return;
    }
    case 1:
        content::ContentTextToHtml(item.content, lot, title, page);
        if (page.isEmpty())
            fail(kPrintFailed);
        PrintPage(page, StandardLayout(), false);
        return;
    case 2:
        page = fillForm(item, true);
        PrintPage(page, item.itemType == 23 ? DefaultLayout() : StandardLayout(), true);
        return;
    default:
        fail(kUnsupportedTable);
    }
}

namespace {

// The brand lines of a cell: for each YHL its brand's name, then ":" and
// the rate.
QString brandLines(const IXMLNode& cell, model::ProductTables* brands)
{
    // Rates and brands are collected over all groups of the cell and paired by position, not group
    // by group. With rates 5 and 6 and one brand named X the result is "\n\tX:5:6\n": a rate
    // without a known brand still adds its colon and value. A cell without rates gives an empty
    // string.
    QStringList rates, models;
    for (const IXMLNode& g : xmlbind::children(cell, "GPPYHL")) {
        for (const IXMLNode& y : xmlbind::children(g, "YHL"))
            rates << QString::fromUtf8(y->dom().child_value());
        for (const IXMLNode& p : xmlbind::children(g, "PPXH"))
            models << QString::fromUtf8(p->dom().child_value());
    }
    QString out;
    for (qsizetype i = 0; i < rates.size(); ++i) {
        if (brands && i < models.size()) {
            const QVariant name = brands->db().scalar(
                QStringLiteral("SELECT PPMC FROM TRADEMARK_MemTable WHERE ID = ?"), {models[i]});
            if (name.isValid())
                out += QStringLiteral("\n\t") + name.toString();
        }
        out += QLatin1Char(':') + rates[i];
    }
    if (!rates.isEmpty())
        out += QLatin1Char('\n');
    return out;
}

// Fills the page and returns its markup plus the names not found. Values go into attributes and
// text content, not live properties, because innerHTML serialises only the former. Names match
// without regard to case; a radio field treats every radio of its name, while other fields take
// the first element that matches. The second placeholder decides whether the controls are then
// replaced by plain spans; it must run after the filling, since it reads the attributes set there.
const char kFillScript[] = R"JS((function () {
  const fields = %1;
  const missing = [];
  const same = (e, n) => (e.getAttribute('name') || '').toLowerCase() === n.toLowerCase();
  const named = Array.from(document.querySelectorAll('[name]'));
  const inputs = Array.from(document.getElementsByTagName('INPUT'));
  for (const f of fields) {
    if (f.radio) {
      if (!inputs.length) { missing.push(f.name); continue; }
      for (const e of inputs) {
        if (!same(e, f.name) || e.type !== 'radio') continue;
        if (e.value === f.value) e.setAttribute('checked', 'checked'); else e.removeAttribute('checked');
      }
      continue;
    }
    const e = named.find(x => same(x, f.name));
    if (!e) { missing.push(f.name); continue; }
    if (e.tagName === 'INPUT') {
      if (e.type === 'text' || e.type === 'password') e.setAttribute('value', f.value);
    } else if (e.tagName === 'TEXTAREA') {
      e.textContent = f.value;
    } else if (e.tagName === 'SELECT') {
      for (const o of e.options)
        if (o.value === f.value) o.setAttribute('selected', 'selected'); else o.removeAttribute('selected');
    }
  }
  // For the bid PDF the controls become what was entered: a paper form's
  // underlined values, marks for the choices, the chosen option's text.
  if (%2) {
    for (const e of Array.from(document.querySelectorAll('input, select, textarea'))) {
      const t = e.tagName === 'INPUT' ? (e.getAttribute('type') || 'text').toLowerCase() : '';
      if (['hidden', 'button', 'submit', 'reset', 'image', 'file'].includes(t)) { e.remove(); continue; }
      const span = document.createElement('span');
      span.className = 'filled-value';
      if (t === 'radio' || t === 'checkbox') {
        span.textContent = e.hasAttribute('checked') ? '■' : '□';
      } else if (t === 'password') {
        span.textContent = '●'.repeat((e.getAttribute('value') || '').trim().length);
        span.setAttribute('style', 'display:inline-block; min-width:4em; border-bottom:1px solid #000;');
      } else if (e.tagName === 'SELECT') {
        const o = Array.from(e.options).find(x => x.hasAttribute('selected'));
        span.textContent = o ? o.text : '';
        span.setAttribute('style', 'display:inline-block; min-width:4em; border-bottom:1px solid #000;');
      } else {
        span.textContent = e.tagName === 'TEXTAREA' ? e.textContent : (e.getAttribute('value') || '');
        span.setAttribute('style', 'display:inline-block; min-width:4em; border-bottom:1px solid #000; white-space:pre-wrap;');
      }
      e.replaceWith(span);
    }
  }
  return {missing: missing, html: document.documentElement ? document.documentElement.innerHTML : ''};
})())JS";

} // namespace

QString HtmlPrinter::FillFormPage(const TableItem& item)
{
    // The controls stay controls here, with the answers in their attributes, and nothing is
    // printed.
    return fillForm(item, false);
}

QString HtmlPrinter::fillForm(const TableItem& item, bool printed)
{
    const QString page = kFormHead + CleanFormBody(childText(item.content, "NR")) + kFormTail;
    const QString file = writePage(page, true);

    // The answers of every column, as data.
    const std::vector<IXMLNode> rows = xmlbind::items(item.answer, "ROWDATA", "ROW");
    QJsonArray fields;
    for (const IXMLNode& col : xmlbind::items(item.content, "GRID", "COLUMN")) {
        const QString id = childText(col, "ID");
        const QString kind = childText(col, "SJLX");
        // A column without an answer is still sent, with a single space that replaces whatever the
        // form held in that field.
        QString value = QStringLiteral(" ");
        for (const IXMLNode& row : rows)
            for (const IXMLNode& cell : xmlbind::children(row, "CELL"))
                if (childText(cell, "ID") == id) {
                    value = ClientHelpers::XmlUnescape(childText(cell, "ZDZ"));
                    if (kind == QLatin1String("Y") && (item.zbjgbz == 2 || item.zbjgbz == 3))
                        value += brandLines(cell, item.brands);
                    // This leaves only the current row's cells. If two rows both answer the
                    // column, the value from the later row is the one kept.
                    break;
                }
        // Radio handling needs both type 23 and kind R1; in other items an R1 column is filled
        // like an ordinary field.
        fields.append(QJsonObject{{QStringLiteral("name"), childText(col, "ZDMC")},
                                  {QStringLiteral("value"), value},
                                  {QStringLiteral("radio"), item.itemType == 23 && kind == QLatin1String("R1")}});
    }

    // The form's scripts run only here, behind the same guard, with no
    // window opening; the page goes whatever happens.
    std::unique_ptr<QWebEnginePage> form(new QWebEnginePage(m_profile));
    form->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    form->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    if (!loadPage(form.get(), file)) {
        // Ends the page and its scripts before the message is shown, as showing it may keep the
        // user waiting here.
        form.reset();
        fail(kPageTimedOut);
    }
    QVariant result;
    const bool filled = waitFor(m_timeLimitMs, [&](auto finished) {
        // The filling script runs in its own world: it shares the document with the form's scripts
        // but not their global variables. Both placeholders are replaced in one arg() call, so
        // inserted text is not searched for placeholders again.
        form->runJavaScript(QString::fromUtf8(kFillScript)
                                .arg(content::ScriptData(fields), printed ? QStringLiteral("true") : QStringLiteral("false")),
                            QWebEngineScript::ApplicationWorld, [&result, finished](const QVariant& v) {
                                result = v;
                                finished();
                            });
    });
    // An unanswered callback may still be called while the page is destroyed, and it writes to
    // result by reference. The page therefore has to go while result is alive.
    form.reset();
    if (!filled)
        fail(kPageTimedOut);
    const QVariantMap answer = result.toMap();
    // A field the form lacks brings one warning and does not stop the run; the other fields remain
    // filled.
    for (const QVariant& name : answer.value(QStringLiteral("missing")).toList())
        say(kFieldMissing + name.toString(), QStringLiteral("提示"), platform::Prompter::Icon::Warning);
    QString markup = answer.value(QStringLiteral("html")).toString();
    const qsizetype headEnd = markup.indexOf(QLatin1String("</head>"), 0, Qt::CaseInsensitive);
    // The returned markup starts with the document's own head. It is cut through the 7 characters
    // of "</head>", and the fixed head takes its place, so the result has one head and a known
    // charset.
    if (headEnd >= 0)
        markup = markup.mid(headEnd + 7);
    markup.remove(QStringLiteral("<head></head>"), Qt::CaseInsensitive);
    return kFormHead + markup + kFormTail;
}

} // namespace docgen::html
