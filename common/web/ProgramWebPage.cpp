#include "common/web/ProgramWebPage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

} // namespace

TProgramWebPage::TProgramWebPage(QObject* parent) : QWebEnginePage(parent)
{
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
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
    const bool generated = url.scheme() == QLatin1String("data");
    if (isProgramUrl(url, m_htmlDir) && (!generated || type == NavigationTypeTyped))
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

QString TReadOnlyPage::templateText(const QString& fileName) const
{
    QFile f(htmlDir() + fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

void TReadOnlyPage::showHtml(const QString& html)
{
    m_shown = html;
    setHtml(html, QUrl::fromLocalFile(htmlDir() + QStringLiteral("index.html")));
}
