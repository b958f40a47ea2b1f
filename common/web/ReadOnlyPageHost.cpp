/*
 * Puts a page of generated HTML into a plain widget whose view comes from a module loaded at run
 * time. showHtml keeps the text and marks it pending; it is handed on at once when the host is
 * visible, otherwise by the next showEvent. Both ways meet in showPending, which finds the module
 * through pagesModule, makes the view once and then passes it the folder and the text.
 */
#include "common/web/ReadOnlyPageHost.h"

#include "common/web/WebPagesModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QVBoxLayout>

namespace {

struct PagesModule {
    webpages::MakeReadOnlyPage make = nullptr;
    webpages::ShowReadOnlyPage show = nullptr;
};

// The module beside the program; a program of the build tree (the tests and
// their drivers) finds it in the build's stage, beside quarvel.
QStringList moduleFolders()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    QStringList folders{programDir};
    const QString buildDir = QDir::cleanPath(QStringLiteral(SUITE_BUILD_DIR));
    // The added slash keeps a sibling folder such as "build2" from passing as inside "build".
    if (QDir::cleanPath(programDir).startsWith(buildDir + QLatin1Char('/')))
        folders << QStringLiteral(SUITE_WEBPAGES_STAGE_DIR);
    return folders;
}

// Loaded once, and kept for the rest of the process (its views use its code).
const PagesModule& pagesModule()
{
    // A failed search is kept as well: the module is not looked for again in this process.
    static const PagesModule module = [] {
        PagesModule m;
        for (const QString& folder : moduleFolders()) {
            const QString file = folder + QLatin1Char('/') + QLatin1String(webpages::kModuleFile);
            if (!QFileInfo::exists(file))
                continue;
            // QLibrary's destructor does not unload the library, so the resolved addresses stay
            // valid after this local object is gone.
            QLibrary library(file);
            if (!library.load()) {
                qWarning("cannot load the web pages module %s: %s", qPrintable(file), qPrintable(library.errorString()));
                continue;
            }
            m.make = reinterpret_cast<webpages::MakeReadOnlyPage>(library.resolve(webpages::kMakeReadOnlyPage));
            m.show = reinterpret_cast<webpages::ShowReadOnlyPage>(library.resolve(webpages::kShowReadOnlyPage));
            if (m.make && m.show)
                return m;
            // Drops a half-resolved pair: showPending tests make alone and would otherwise call a
            // null show.
            m = {};
        }
        qWarning("no web pages module (%s) beside the program: pages are not shown", webpages::kModuleFile);
        return m;
    }();
    return module;
}

} // namespace

TReadOnlyPageHost::TReadOnlyPageHost(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

QString TReadOnlyPageHost::templateText(const QString& fileName) const
{
    QFile f(m_htmlDir + fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

void TReadOnlyPageHost::showHtml(const QString& html)
{
    // A later page replaces one still waiting, so the host shows just the newest when it appears.
    m_shown = html;
    m_pending = true;
    if (isVisible())
        showPending();
}

void TReadOnlyPageHost::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_pending)
        showPending();
}

void TReadOnlyPageHost::showPending()
{
    m_pending = false;
    const PagesModule& module = pagesModule();
    if (!module.make)
        return;
    if (!m_view) {
        m_view = module.make(this);
        layout()->addWidget(m_view);
    }
    module.show(m_view, m_htmlDir, m_shown);
}
