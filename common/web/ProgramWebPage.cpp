#include "common/web/ProgramWebPage.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QWebEngineSettings>

namespace {

bool underFolder(const QString& file, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QString cleanFolder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString cleanFile = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    return cleanFile.startsWith(cleanFolder + QLatin1Char('/'));
}

// setHtml percent-encodes the page into a data: address, which Qt refuses
// above 2 MB; a margin leaves room for the address's own text.
bool fitsDataUrl(const QByteArray& utf8)
{
    constexpr qsizetype kLimit = 2 * 1024 * 1024 - 4096;
    if (utf8.size() * 3 < kLimit)
        return true;
    return utf8.size() < kLimit && utf8.toPercentEncoding().size() < kLimit;
}

// A page loaded from elsewhere finds its styles and pictures in the
// template folder, as the data: page does through its base address.
QByteArray withBase(const QByteArray& utf8, const QString& htmlDir)
{
    const QByteArray base = "<base href=\"" + QUrl::fromLocalFile(htmlDir).toEncoded() + "\">";
    static const QRegularExpression head(QStringLiteral("<head(\\s[^>]*)?>"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = head.match(QString::fromLatin1(utf8.left(4096)));
    QByteArray out = utf8;
    out.insert(m.hasMatch() ? m.capturedEnd() : 0, base);
    return out;
}

} // namespace

TProgramWebPage::TProgramWebPage(QObject* parent) : QWebEnginePage(parent)
{
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
}

TProgramWebPage::~TProgramWebPage() = default;

QString TProgramWebPage::generatedFile() const
{
    return m_generated ? m_generated->fileName() : QString();
}

void TProgramWebPage::showGenerated(const QString& html)
{
    const QUrl base = QUrl::fromLocalFile(m_htmlDir + QStringLiteral("index.html"));
    const QByteArray utf8 = html.toUtf8();
    if (fitsDataUrl(utf8)) {
        m_generated.reset();
        setHtml(html, base);
        return;
    }
    auto file = std::make_unique<QTemporaryFile>(platform::privateTempDir() + QStringLiteral("page-XXXXXX.html"));
    // QTemporaryFile makes the file 0600; it is removed with the object.
    const QByteArray page = withBase(utf8, m_htmlDir);
    if (!file->open() || file->write(page) != page.size() || !file->flush()) {
        m_generated.reset();
        setHtml(html, base);   // shows what fits rather than nothing
        return;
    }
    file->close();
    m_generated = std::move(file);
    load(QUrl::fromLocalFile(m_generated->fileName()));
}

bool TProgramWebPage::isProgramUrl(const QUrl& url, const QString& htmlDir)
{
    if (url.scheme() == QLatin1String("data") || url.toString() == QLatin1String("about:blank"))
        return true;
    // Generated HTML shown with setHtml gets the template folder as base.
    if (url.isLocalFile())
        return underFolder(url.toLocalFile(), htmlDir);
    return false;
}

bool TProgramWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // Generated HTML comes from the program itself (a typed load), never
    // from a link on a page.
    const bool generated = url.scheme() == QLatin1String("data")
        || (m_generated && url.isLocalFile() && url.toLocalFile() == m_generated->fileName());
    const bool allowed = isProgramUrl(url, m_htmlDir) || generated;
    if (allowed && (!generated || type == NavigationTypeTyped))
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    Q_EMIT outsideNavigationRefused(url);
    return false;
}

QWebEnginePage* TProgramWebPage::createWindow(WebWindowType)
{
    return nullptr;   // no pop-ups from the program's pages
}

TReadOnlyPage::TReadOnlyPage(QWidget* parent) : QWebEngineView(parent)
{
    m_page = new TProgramWebPage(this);
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    setPage(m_page);
    setContextMenuPolicy(Qt::NoContextMenu);
}
